#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGeCurve3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeParamInterval.h"
#include "KvGeVector3d.h"
#include "KvMdAttrib.h"
#include "KvMdAttribs.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBooleanBodyModifier.h"
#include "KvMdBooleanImpl.h"
#include "KvMdCheckingServices.h"
#include "KvMdIntersectionElements.h"
#include "KvMdIntersectionGraph.h"
#include "KvMdIntersectionGraphBuilder.h"
#include "KvMdOptionRecords.h"
#include "KvMdSplitRunTestSupport.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyValidationError.h"
#include "KvRxRuntime.h"
#include "KvTimelineTracer.h"

namespace kvmdsubdivisiontest {
namespace {

using kvmdsplitrun::boxAt;
using kvmdsplitrun::codeOf;
using kvmdsplitrun::cylinderAt;
using kvmdsplitrun::firstLineOf;
using kvmdsplitrun::solidFindings;
using kvmdsplitrun::SplitRun;

constexpr double kPi = std::numbers::pi;

// What a split left, element by element, in the maps' own order: the same on every run.
std::string splitSignature(const KvMdBooleanBodyModifier& m) {
  std::string text;
  auto id = [](const KvMdTopology* t) { return t ? std::to_string(t->id) : std::string("-"); };
  for (const auto& entry : m.m_edgePieces) {
    text += "E" + id(entry.key) + ":";
    for (const KvMdEdge* piece : entry.value)
      text += " " + id(piece);
    text += "\n";
  }
  for (const auto& entry : m.m_facePieces) {
    text += "F" + id(entry.key) + ":";
    for (const KvMdFace* piece : entry.value)
      text += " " + id(piece);
    text += "\n";
  }
  for (const KvMdPtrHashMap::Pair& pair : m.m_pointVertices.pairs())
    text += "p" + std::to_string(static_cast<const KvMdIntersectionElement*>(pair.key)->elemId) +
            "=" + id(static_cast<const KvMdVertex*>(pair.value)) + "\n";
  for (const KvMdPtrHashMap::Pair& pair : m.m_curveEdges.pairs())
    text += "c" + std::to_string(static_cast<const KvMdIntersectionElement*>(pair.key)->elemId) +
            "=" + id(static_cast<const KvMdEdge*>(pair.value)) + "\n";
  for (const KvMdPtrHashMap::Pair& pair : m.m_overlapPartners.pairs())
    text += "o" + id(static_cast<const KvMdFace*>(pair.key)) + "=" +
            id(static_cast<const KvMdFace*>(pair.value)) + "\n";
  return text;
}

// The maps obey their invariants: pieces and origins are inverse, originals are not pieces,
// graph points and curves name attached topology at their places.
void expectSoundMaps(const KvMdBooleanBodyModifier& m, const KvMdIntersectionGraph& graph) {
  for (const auto& entry : m.m_edgePieces) {
    ASSERT_FALSE(entry.value.isEmpty());
    EXPECT_TRUE(m.m_originalEdges.contains(entry.key));
    double length = 0.0;
    for (KvMdEdge* piece : entry.value) {
      EXPECT_EQ(m.m_edgeOrigins.valueOr(piece), entry.key);
      EXPECT_FALSE(m.m_originalEdges.contains(piece));
      length += piece->length();
    }
    EXPECT_NEAR(length, entry.key->length(), 1e-9);
  }
  for (const auto& entry : m.m_edgeOrigins)
    EXPECT_TRUE(m.m_edgePieces.contains(entry.value));
  for (const auto& entry : m.m_facePieces) {
    ASSERT_FALSE(entry.value.isEmpty());
    EXPECT_TRUE(m.m_originalFaces.contains(entry.key));
    EXPECT_FALSE(entry.key->isAttachedToBody());
    for (KvMdFace* piece : entry.value) {
      EXPECT_EQ(m.m_faceOrigins.valueOr(piece), entry.key);
      EXPECT_TRUE(piece->isAttachedToBody());
    }
  }
  for (const auto& entry : m.m_faceOrigins)
    EXPECT_TRUE(m.m_facePieces.contains(entry.value));
  // What the callbacks read agrees with the maps.
  KvArray<KvMdTopology*> listed;
  for (const auto& entry : m.m_facePieces) {
    m.piecesOf(listed, entry.key);
    ASSERT_EQ(listed.length(), entry.value.length());
    for (int32_t k = 0; k < listed.length(); ++k) {
      EXPECT_EQ(listed[k], entry.value[k]);
      EXPECT_EQ(m.originalOf(listed[k]), entry.key);
      EXPECT_TRUE(m.isSplitPiece(listed[k]));
    }
  }
  for (KvMdEdge* edge : m.m_body->collectEdges()) {
    if (m.m_originalEdges.contains(edge) || m.m_edgeOrigins.contains(edge)) continue;
    // Made along a graph curve across a face: no original, no pieces.
    EXPECT_NE(m.graphElementOf(edge), nullptr);
    EXPECT_EQ(m.originalOf(edge), nullptr);
    EXPECT_FALSE(m.isSplitPiece(edge));
    m.piecesOf(listed, edge);
    ASSERT_EQ(listed.length(), 1);
    EXPECT_EQ(listed[0], edge);
  }
  for (const KvMdPtrHashMap::Pair& pair : m.m_pointVertices.pairs()) {
    const auto* point = static_cast<const KvMdIntersectionPoint*>(pair.key);
    EXPECT_EQ(point->kind(), 'p');
    const auto* vertex = static_cast<const KvMdVertex*>(pair.value);
    if (!vertex) continue;
    EXPECT_TRUE(vertex->point.isEqualTo(point->position, KvGeTolerance{1e-9, 1e-9}));
    EXPECT_TRUE(vertex->isAttachedToBody());
  }
  for (const KvMdPtrHashMap::Pair& pair : m.m_curveEdges.pairs()) {
    const auto* curve = static_cast<const KvMdIntersectionCurve*>(pair.key);
    EXPECT_EQ(curve->kind(), 'c');
    const auto* edge = static_cast<const KvMdEdge*>(pair.value);
    ASSERT_NE(edge, nullptr);
    EXPECT_TRUE(edge->isAttachedToBody());
    // The edge runs between the vertices of the curve's end points.
    for (const KvMdIntersectionPoint* end : curve->endpoints) {
      if (!end) continue;
      const auto* v = static_cast<const KvMdVertex*>(m.m_pointVertices.lookup(end));
      EXPECT_TRUE(v == edge->start || v == edge->end);
    }
  }
  (void)graph;
}

struct Counts {
  int32_t faces, edges, vertices, splitFaces, facePieces, splitEdges, edgePieces;
};

Counts countsOf(const KvMdBooleanBodyModifier& m) {
  Counts c{m.m_body->collectFaces().length(),
           m.m_body->collectEdges().length(),
           m.m_body->collectVertices().length(),
           m.m_facePieces.size(),
           0,
           m.m_edgePieces.size(),
           0};
  for (const auto& entry : m.m_facePieces)
    c.facePieces += entry.value.length();
  for (const auto& entry : m.m_edgePieces)
    c.edgePieces += entry.value.length();
  return c;
}

void expectCounts(const Counts& got, const Counts& want, const std::string& what) {
  EXPECT_EQ(got.faces, want.faces) << what;
  EXPECT_EQ(got.edges, want.edges) << what;
  EXPECT_EQ(got.vertices, want.vertices) << what;
  EXPECT_EQ(got.splitFaces, want.splitFaces) << what;
  EXPECT_EQ(got.facePieces, want.facePieces) << what;
  EXPECT_EQ(got.splitEdges, want.splitEdges) << what;
  EXPECT_EQ(got.edgePieces, want.edgePieces) << what;
}

TEST(KvMdBodySubdivision, SplitsBothSolidsAlongTheGraphAndKeepsThemSound) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<KvMdBody>()> a, b;
    Counts counts[2];
    double volumes[2], areas[2];
  };
  const Case cases[] = {
      // Three faces of each box meet the other box in two lines that end on one point inside
      // the face: each such face becomes two; the three edges through the other box are cut
      // once each.
      {"overlapping boxes",
       [] { return boxAt(0, 0, 0, 2, 2, 2); },
       [] { return boxAt(1, 1, 1, 2, 2, 2); },
       {{9, 21, 14, 3, 6, 3, 6}, {9, 21, 14, 3, 6, 3, 6}},
       {8, 8},
       {24, 24}},
      // The cylinder pierces the top and bottom of the box: each becomes the disc and the
      // square around it; the cylinder's side is cut by both circles into three bands, its
      // seam at both points.
      {"box and cylinder through it",
       [] { return boxAt(0, 0, 0, 2, 2, 2); },
       [] { return cylinderAt(1, 1, -1, 0.5, 4); },
       {{8, 14, 10, 2, 4, 0, 0}, {5, 7, 4, 1, 3, 1, 3}},
       {8, 0.25 * kPi * 4},
       {24, 2 * 0.25 * kPi + 2 * kPi * 0.5 * 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SplitRun run(c.a(), c.b());
    ASSERT_TRUE(run.graph.isUsable());
    run.subdivide();
    for (int32_t i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(run.codes[i], 0);
      EXPECT_EQ(solidFindings(run.bodies[i].get()), "");
      expectCounts(countsOf(run.modifiers[i]), c.counts[i], c.name);
      expectSoundMaps(run.modifiers[i], run.graph);
      EXPECT_NEAR(kvmdtest::bodyVolume(*run.bodies[i]), c.volumes[i], 1e-9 * c.volumes[i]);
      EXPECT_NEAR(kvmdtest::bodyArea(*run.bodies[i]), c.areas[i], 1e-9 * c.areas[i]);
      // Every graph point and curve has its topology in both bodies.
      for (int32_t k = 0; k < run.graph.pointElementCount(); ++k)
        EXPECT_NE(run.modifiers[i].topologyOf(run.graph.pointElement(k)), nullptr);
      for (int32_t k = 0; k < run.graph.curveElementCount(); ++k)
        EXPECT_NE(run.modifiers[i].topologyOf(run.graph.curveElement(k)), nullptr);
    }
  }
}

TEST(KvMdBodySubdivision, RepeatedRunsGiveTheSameMapsAndPieces) {
  std::string first[2];
  for (int32_t attempt = 0; attempt < 3; ++attempt) {
    // Some garbage between the runs, so the heap hands out other addresses.
    std::vector<std::unique_ptr<KvMdBody>> spacers;
    for (int32_t k = 0; k <= attempt; ++k)
      spacers.push_back(kvmdtest::makeBox(1, 1, 1));
    SplitRun run(boxAt(0, 0, 0, 2, 2, 2), boxAt(1, 1, 1, 2, 2, 2));
    run.subdivideAndRestore();
    for (int32_t i = 0; i < 2; ++i) {
      const std::string signature = splitSignature(run.modifiers[i]);
      EXPECT_FALSE(signature.empty());
      if (attempt == 0)
        first[i] = signature;
      else
        EXPECT_EQ(signature, first[i]) << "body " << i << ", run " << attempt;
    }
  }
}

TEST(KvMdBodySubdivision, CurveAlongAWholeEdgeKeepsTheEdge) {
  // The boxes share the rectangle z = 2 whole: its four edges carry the graph's curves end to
  // end and are not cut.
  SplitRun run(boxAt(0, 0, 0, 2, 2, 2), boxAt(0, 0, 2, 2, 2, 1));
  run.subdivide();
  for (int32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const KvMdBooleanBodyModifier& m = run.modifiers[i];
    EXPECT_EQ(run.codes[i], 0);
    EXPECT_TRUE(m.m_edgePieces.isEmpty());
    EXPECT_TRUE(m.m_facePieces.isEmpty());
    ASSERT_EQ(m.m_curveEdges.count(), 4);
    for (const KvMdPtrHashMap::Pair& pair : m.m_curveEdges.pairs()) {
      const auto* edge = static_cast<const KvMdEdge*>(pair.value);
      EXPECT_TRUE(m.m_originalEdges.contains(const_cast<KvMdEdge*>(edge)));
      EXPECT_NEAR(edge->start->point.z, 2.0, 1e-12);
      EXPECT_NEAR(edge->end->point.z, 2.0, 1e-12);
    }
    EXPECT_EQ(solidFindings(run.bodies[i].get()), "");
  }
}

TEST(KvMdBodySubdivision, TracesItsScopeOncePerBody) {
  TimelineTracer::Buffer buffer;
  TimelineTracer::Buffer* previous = TimelineTracer::setCurrentThreadBuffer(&buffer);
  {
    SplitRun run(boxAt(0, 0, 0, 2, 2, 2), boxAt(1, 1, 1, 2, 2, 2));
    run.subdivide();
  }
  TimelineTracer::setCurrentThreadBuffer(previous);
  int32_t scopes = 0;
  for (const auto& record : buffer.records())
    scopes += record.tag == TimelineTracer::Buffer::kBeginTag && record.text == "subdivide";
  EXPECT_EQ(scopes, 2);
}

TEST(KvMdBodySubdivision, CurveAcrossAFaceWithoutAnEndPointIsRefused) {
  SplitRun run(boxAt(0, 0, 0, 2, 2, 2), boxAt(1, 1, 1, 2, 2, 2));
  KvMdIntersectionCurve* cut = nullptr;
  for (int32_t k = 0; k < run.graph.curveElementCount() && !cut; ++k)
    if (run.graph.curveElement(k)->typeLetterOf(0) == 'F') cut = run.graph.curveElement(k);
  ASSERT_NE(cut, nullptr);
  cut->endpoints[1] = nullptr;
  try {
    run.modifiers[0].subdivide(&run.graph, run.tol);
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(codeOf(e), eGeneralModelingFailure);
    EXPECT_EQ(firstLineOf(e), "endPoint");
  }
}

TEST(KvMdBodySubdivision, CheckFindsGraphTopologyOutsideTheBody) {
  struct Case {
    const char* name;
    std::function<void(KvMdBooleanBodyModifier&)> spoil;
    int32_t code;
  };
  const Case cases[] = {
      {"sound", [](KvMdBooleanBodyModifier&) {}, 0},
      {"curve without edge",
       [](KvMdBooleanBodyModifier& m) {
         m.m_curveEdges.insert(m.m_curveEdges.pairs()[0].key) = nullptr;
       },
       11},
      {"edge outside the body",
       [](KvMdBooleanBodyModifier& m) {
         auto* edge = static_cast<KvMdEdge*>(m.m_curveEdges.pairs()[1].value);
         KvMdEdge* loose = m.m_factory.createEdge(edge->curve3d->copyCurve().release(), false,
                                                  edge->domain, edge->start, edge->end);
         m.m_curveEdges.insert(m.m_curveEdges.pairs()[1].key) = loose;
       },
       11},
      {"edge missing a coedge",
       [](KvMdBooleanBodyModifier& m) {
         auto* edge = static_cast<KvMdEdge*>(m.m_curveEdges.pairs()[0].value);
         edge->copairs.writableAt(0)[1] = nullptr;
       },
       11},
      {"vertex without edges",
       [](KvMdBooleanBodyModifier& m) {
         m.m_pointVertices.insert(m.m_pointVertices.pairs()[0].key) =
             m.m_factory.createVertex(KvGePoint3d(5, 5, 5));
       },
       11},
      // A point inside a face that no curve uses has no vertex and passes.
      {"point without vertex",
       [](KvMdBooleanBodyModifier& m) {
         m.m_pointVertices.insert(m.m_pointVertices.pairs()[0].key) = nullptr;
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SplitRun run(boxAt(0, 0, 0, 2, 2, 2), boxAt(1, 1, 1, 2, 2, 2));
    run.subdivide();
    ASSERT_EQ(run.codes[0], 0);
    c.spoil(run.modifiers[0]);
    EXPECT_EQ(run.modifiers[0].checkSubdivision(), c.code);
  }
  SplitRun run(boxAt(0, 0, 0, 2, 2, 2), boxAt(1, 1, 1, 2, 2, 2));
  run.subdivide();
  run.modifiers[0].m_curveEdges.remove(run.modifiers[0].m_curveEdges.pairs()[0].key);
  try {
    run.modifiers[0].checkSubdivision();
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(codeOf(e), eDeletedEntry);
  }
}

TEST(KvMdBodySubdivision, OnlyASolidIsCheckedAgainstTheGraph) {
  struct Case {
    int32_t bodyType;
    int32_t code;
  };
  for (const Case c : {Case{1, 11}, Case{2, 0}}) {
    SCOPED_TRACE(c.bodyType);
    SplitRun run(boxAt(0, 0, 0, 2, 2, 2), boxAt(1, 1, 1, 2, 2, 2));
    // A graph point whose vertex lies outside the body: the check of a solid finds it.
    KvMdIntersectionPoint stray;
    stray.elemType[0] = 'p';
    KvMdBooleanBodyModifier& m = run.modifiers[0];
    m.m_pointVertices.insert(static_cast<KvMdIntersectionElement*>(&stray)) =
        m.m_factory.createVertex(KvGePoint3d(7, 7, 7));
    run.bodies[0]->bodyTypeCache = c.bodyType;
    EXPECT_EQ(m.subdivide(&run.graph, run.tol), c.code);
  }
}

TEST(KvMdBodySubdivision, EdgeDomainsAreFittedIntoTheirCurvesAfterTheSplit) {
  // An edge of the box far from the other box, its domain run past the end of its curve: once
  // the body is split, it covers only what the curve has.
  SplitRun run(boxAt(0, 0, 0, 2, 2, 2), boxAt(1, 1, 1, 2, 2, 2));
  KvMdEdge* far = nullptr;
  for (KvMdEdge* edge : run.bodies[0]->collectEdges())
    if (edge->start->point.z == 0.0 && edge->end->point.z == 0.0 && edge->start->point.y == 0.0 &&
        edge->end->point.y == 0.0)
      far = edge;
  ASSERT_NE(far, nullptr);
  ASSERT_NE(far->curve3d, nullptr);
  KvGeParamInterval range;
  far->curve3d->getInterval(range);
  ASSERT_TRUE(range.isBounded());
  const double length = range.upperBound - range.lowerBound;
  far->domain = KvGeParamInterval(range.lowerBound, range.upperBound + length);
  run.subdivide();
  EXPECT_EQ(run.codes[0], 0);
  EXPECT_NEAR(far->domain.lowerBound, range.lowerBound, 1e-12);
  EXPECT_NEAR(far->domain.upperBound, range.upperBound, 1e-12);
}

TEST(KvMdBodySubdivision, EdgeCrossedTwiceIsCutOnceIntoThreePiecesInOrder) {
  // The slab x in [0.5, 1.5] crosses the lower front edge of the box, (x, 0, 0) for x in
  // [0, 2], at x = 0.5 and x = 1.5.
  SplitRun run(boxAt(0, 0, 0, 2, 2, 2), boxAt(0.5, -1, -1, 1, 2, 2));
  KvMdEdge* edge = nullptr;
  for (KvMdEdge* e : run.bodies[0]->collectEdges())
    if (e->start->point.distanceTo(e->end->point) > 1.5 && std::abs(e->start->point.y) < 1e-12 &&
        std::abs(e->end->point.y) < 1e-12 && std::abs(e->start->point.z) < 1e-12 &&
        std::abs(e->end->point.z) < 1e-12)
      edge = e;
  ASSERT_NE(edge, nullptr);
  const KvGePoint3d from = edge->start->point;
  run.subdivide();
  EXPECT_EQ(run.codes[0], 0);
  EXPECT_EQ(solidFindings(run.bodies[0].get()), "");
  const KvArray<KvMdEdge*>* pieces = run.modifiers[0].m_edgePieces.find(edge);
  ASSERT_NE(pieces, nullptr);
  ASSERT_EQ(pieces->length(), 3);
  // Consecutive along the edge, each ending where the next starts, at the two crossings.
  const double direction = from.x < 1.0 ? 1.0 : -1.0;
  const double ends[3] = {1.0 - 0.5 * direction, 1.0 + 0.5 * direction, 1.0 + direction};
  EXPECT_TRUE((*pieces)[0]->start->point.isEqualTo(from));
  for (int32_t k = 0; k < 3; ++k) {
    EXPECT_NEAR((*pieces)[k]->end->point.x, ends[k], 1e-12) << k;
    if (k > 0) EXPECT_EQ((*pieces)[k]->start, (*pieces)[k - 1]->end);
  }
  expectSoundMaps(run.modifiers[0], run.graph);
}

TEST(KvMdBodySubdivision, PointWhereACornerTouchesAFaceChangesNeitherBody) {
  // A unit cube turned so that its main diagonal runs along +x, its corner at the origin then
  // lying furthest towards -x, moved onto the middle of the box's face x = 2.
  std::unique_ptr<KvMdBody> corner = kvmdtest::makeBox(1, 1, 1);
  const KvGeVector3d axis(0, 1, -1);
  corner->transformBy(KvGeMatrix3d::rotationMatrix(std::acos(1.0 / std::sqrt(3.0)), axis));
  corner->transformBy(KvGeMatrix3d::translationMatrix(KvGeVector3d(2, 1, 1)));
  SplitRun run(boxAt(0, 0, 0, 2, 2, 2), std::move(corner));
  ASSERT_EQ(run.graph.pointElementCount(), 1);
  ASSERT_EQ(run.graph.curveElementCount(), 0);
  const KvMdIntersectionPoint* touch = run.graph.pointElement(0);
  EXPECT_EQ(touch->typeLetterOf(0), 'F');
  EXPECT_EQ(touch->typeLetterOf(1), 'V');
  run.subdivide();
  for (int32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(run.codes[i], 0);
    expectCounts(countsOf(run.modifiers[i]), {6, 12, 8, 0, 0, 0, 0}, "touching corner");
  }
  // In the box the point stays inside its face without a vertex; in the cube it is the corner.
  EXPECT_EQ(run.modifiers[0].m_pointVertices.count(), 1);
  EXPECT_EQ(run.modifiers[0].topologyOf(touch), nullptr);
  EXPECT_EQ(run.modifiers[1].topologyOf(touch), touch->generatorOf(1));
}

TEST(KvMdBodySubdivision, SeamlessFacesStaySeamlessUnlessTheBooleanOnlySplits) {
  struct Case {
    int32_t mode;
    bool seamless;
  };
  for (const Case c : {Case{kMdBooleanOnSolids, true}, Case{kMdBooleanSplit, false}}) {
    SCOPED_TRACE(c.mode);
    std::unique_ptr<KvMdBody> band = kvmdtest::makeSeamlessCylinder(0.5, 4);
    band->transformBy(KvGeMatrix3d::translationMatrix(KvGeVector3d(1, 1, -1)));
    KvMdBooleanSettings settings;
    settings.setMode(c.mode);
    KvMdBooleanImpl boolean(settings);
    SplitRun run(boxAt(0, 0, 0, 2, 2, 2), std::move(band));
    for (int32_t i = 0; i < 2; ++i)
      run.modifiers[i].setInput(i, run.bodies[i].get(), &run.graph, &run.modifiers[1 - i],
                                &boolean);
    run.subdivide();
    EXPECT_EQ(run.codes[1], 0);
    if (c.seamless) EXPECT_EQ(solidFindings(run.bodies[1].get()), "");
    const KvMdBooleanBodyModifier& m = run.modifiers[1];
    ASSERT_EQ(m.m_facePieces.size(), 1);
    const auto& split = *m.m_facePieces.begin();
    EXPECT_TRUE(split.key->seamless);
    EXPECT_EQ(split.value.length(), 3);
    for (const KvMdFace* piece : split.value)
      EXPECT_EQ(piece->seamless, c.seamless);
  }
}

class KvMdBodySubdivisionAttribs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    KvMdAttrib::registerClass();
    KvMdBxAttrib::registerClass();
    KvMdAcisColorAttrib::registerClass();
  }
  void TearDown() override {
    KvMdAcisColorAttrib::unregisterClass();
    KvMdBxAttrib::unregisterClass();
    KvMdAttrib::unregisterClass();
    kvrxStopRuntime();
  }
  KvFakeSystemServices services_;
};

int32_t countOfClass(const KvMdTopology* element, const KvRxClass* c) {
  int32_t n = 0;
  for (const KvMdAttribPtr& attrib : element->attribs)
    n += attrib && attrib->dynamicClass() == c;
  return n;
}

TEST_F(KvMdBodySubdivisionAttribs, FirstPieceTakesTheOriginalsAttributesTheOthersBySplitPolicy) {
  // A colour (copied to every further piece) and a plain attribute (kept by the first piece
  // only) on every input edge and face; the overlapping boxes cut three faces and three edges
  // of each box. Whatever the cutting itself does with attributes, each piece ends with the
  // original's colour once, and only the first with the plain one.
  SplitRun run(boxAt(0, 0, 0, 2, 2, 2), boxAt(1, 1, 1, 2, 2, 2));
  for (const auto& body : run.bodies) {
    for (KvMdEdge* edge : body->collectEdges()) {
      edge->attribs.add(KvMdAcisColorAttrib::createInstance());
      edge->attribs.add(KvMdBxAttrib::createInstance());
    }
    for (KvMdFace* face : body->collectFaces()) {
      face->attribs.add(KvMdAcisColorAttrib::createInstance());
      face->attribs.add(KvMdBxAttrib::createInstance());
    }
  }
  run.subdivide();
  for (int32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(run.codes[i], 0);
    const KvMdBooleanBodyModifier& m = run.modifiers[i];
    KvArray<KvMdTopology*> split;
    m.collectOriginals(split, true, 0);
    ASSERT_EQ(split.length(), 6);
    KvArray<KvMdTopology*> pieces;
    for (const KvMdTopology* original : split) {
      m.piecesOf(pieces, const_cast<KvMdTopology*>(original));
      ASSERT_GE(pieces.length(), 2);
      for (int32_t k = 0; k < pieces.length(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(countOfClass(pieces[k], KvMdAcisColorAttrib::staticClass()), 1);
        EXPECT_EQ(countOfClass(pieces[k], KvMdBxAttrib::staticClass()), k == 0 ? 1 : 0);
      }
    }
    // Edges made across faces had no original to inherit from.
    for (const KvMdPtrHashMap::Pair& pair : m.m_curveEdges.pairs()) {
      const auto* edge = static_cast<const KvMdEdge*>(pair.value);
      if (!m.originalOf(edge)) EXPECT_TRUE(edge->attribs.isEmpty());
    }
  }
}

}  // namespace
}  // namespace kvmdsubdivisiontest
