#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGePoint3d.h"
#include "KvGeSurface.h"
#include "KvGeVector3d.h"
#include "KvMdBooleanBodyModifier.h"
#include "KvMdBooleanImpl.h"
#include "KvMdCoedgeProcessor.h"
#include "KvMdIntersectionElements.h"
#include "KvMdIntersectionGraph.h"
#include "KvMdPtrHashSet.h"
#include "KvMdSplitRunTestSupport.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvTimelineTracer.h"

namespace kvmdrestoreoverlapstest {
namespace {

using kvmdsplitrun::boxAt;
using kvmdsplitrun::solidFindings;
using kvmdsplitrun::SplitRun;

KvMdFace* partnerOf(const KvMdBooleanBodyModifier& m, const KvMdFace* face) {
  return static_cast<KvMdFace*>(m.m_overlapPartners.lookup(face));
}

// The pairs recorded by modifier 0, each checked against modifier 1's record of it.
std::vector<std::pair<KvMdFace*, KvMdFace*>> pairsOf(const SplitRun& run) {
  std::vector<std::pair<KvMdFace*, KvMdFace*>> pairs;
  for (const KvMdPtrHashMap::Pair& pair : run.modifiers[0].m_overlapPartners.pairs()) {
    auto* a = const_cast<KvMdFace*>(static_cast<const KvMdFace*>(pair.key));
    auto* b = static_cast<KvMdFace*>(pair.value);
    if (!b) continue;
    EXPECT_EQ(partnerOf(run.modifiers[1], b), a);
    pairs.emplace_back(a, b);
  }
  return pairs;
}

// Both faces lie in the plane z = at and share the inner point of the first.
void expectCoincidentAt(KvMdFace* a, KvMdFace* b, double at) {
  KvGePoint3d inner;
  ASSERT_TRUE(a->generateInnerPoint(inner));
  EXPECT_NEAR(inner.z, at, 1e-12);
  EXPECT_EQ(b->containsPoint(inner, KvGeTolerance{1e-10, 1e-10}), kMdInside);
  for (const KvMdFace* face : {a, b})
    for (const KvMdVertex* v : face->collectVertices())
      EXPECT_NEAR(v->point.z, at, 1e-12);
}

void expectCoincidentSurfaces(const SplitRun& run, KvMdFace* a, KvMdFace* b) {
  const KvMdPtrHashSet* ofA = run.modifiers[0].m_coincidentSurfaces.find(a->surface);
  const KvMdPtrHashSet* ofB = run.modifiers[1].m_coincidentSurfaces.find(b->surface);
  ASSERT_NE(ofA, nullptr);
  ASSERT_NE(ofB, nullptr);
  EXPECT_TRUE(ofA->contains(b->surface));
  EXPECT_TRUE(ofB->contains(a->surface));
}

TEST(KvMdRestoreOverlaps, PairsFacesOnACommonOverlapElementTopologically) {
  struct Case {
    const char* name;
    double x0, y0;  // corner of the upper box, which spans 2 x 2 x 1 from z = 2
    int32_t piecesEach;
  };
  // The whole top of the lower box, then a quarter of it: the overlap region's faces are cut
  // along its boundary and only the common pieces pair.
  const Case cases[] = {{"whole face", 0, 0, 1}, {"corner square", 1, 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SplitRun run(boxAt(0, 0, 0, 2, 2, 2), boxAt(c.x0, c.y0, 2, 2, 2, 1));
    ASSERT_EQ(run.graph.surfaceElementCount(), 1);
    KvMdIntersectionElement* overlap = run.graph.surfaceElement(0);
    run.subdivide();
    for (int32_t i = 0; i < 2; ++i) {
      EXPECT_EQ(run.codes[i], 0);
      EXPECT_EQ(solidFindings(run.bodies[i].get()), "");
      // A split face leaves its record and no face on the overlap element; an unsplit one
      // keeps its entry for the pairing.
      const KvMdBooleanBodyModifier& m = run.modifiers[i];
      ASSERT_EQ(m.m_surfaceFaces.size(), 1);
      if (c.piecesEach > 1) {
        EXPECT_EQ(m.m_surfaceFaces.valueOr(overlap), nullptr);
        ASSERT_EQ(m.m_overlapFaceRecords.length(), 1);
        EXPECT_EQ(m.m_overlapFaceRecords[0].pieces.length(), c.piecesEach);
        EXPECT_EQ(m.m_overlapFaceRecords[0].surfaceElements.length(), 1);
      } else {
        EXPECT_NE(m.m_surfaceFaces.valueOr(overlap), nullptr);
        EXPECT_TRUE(m.m_overlapFaceRecords.isEmpty());
      }
    }
    EXPECT_EQ(run.modifiers[0].restoreOverlaps(&run.graph, run.tol), 0);

    const auto pairs = pairsOf(run);
    ASSERT_EQ(pairs.size(), 1u);
    auto [a, b] = pairs[0];
    expectCoincidentAt(a, b, 2.0);
    EXPECT_EQ(run.modifiers[1].m_overlapPartners.count(), 1);
    // The element that brought the faces together is known on both sides, split or not.
    EXPECT_EQ(run.modifiers[0].graphElementOf(a), overlap);
    EXPECT_EQ(run.modifiers[1].graphElementOf(b), overlap);
    expectCoincidentSurfaces(run, a, b);
    for (const KvMdBooleanBodyModifier& m : run.modifiers) {
      EXPECT_TRUE(m.m_surfaceFaces.isEmpty());
      EXPECT_TRUE(m.m_overlapFaceRecords.isEmpty());
    }
  }
}

TEST(KvMdRestoreOverlaps, PairsFacesBoundedByTheSameCurvesGeometrically) {
  struct Case {
    const char* name;
    double x0, y0;
    // Applied to the split run before the pairing.
    std::function<void(SplitRun&)> change;
    bool paired;
    bool sameSurface;
  };
  auto forgetOverlap = [](SplitRun& run) {
    for (KvMdBooleanBodyModifier& m : run.modifiers) {
      m.m_surfaceFaces.clear();
      m.m_overlapFaceRecords.clear();
    }
  };
  const Case cases[] = {
      {"whole face", 0, 0, forgetOverlap, true, false},
      {"corner square", 1, 1, forgetOverlap, true, false},
      // Both faces on one surface object: paired, no coincident surfaces.
      {"one surface", 0, 0,
       [&](SplitRun& run) {
         forgetOverlap(run);
         KvMdFace* top = nullptr;
         for (KvMdFace* f : run.bodies[0]->collectFaces())
           if (f->getExtents().minPoint.z > 1.5) top = f;
         for (KvMdFace* f : run.bodies[1]->collectFaces())
           if (f->getExtents().maxPoint.z < 2.5) f->surface = top->surface;
       },
       true, true},
      // A vertex more on one of the upper box's bottom edges: five edges against four.
      {"different edge counts", 0, 0,
       [&](SplitRun& run) {
         forgetOverlap(run);
         KvMdEdge* edge = nullptr;
         for (KvMdEdge* e : run.bodies[1]->collectEdges())
           if (e->start->point.z < 2.5 && e->end->point.z < 2.5) edge = e;
         KvMdCoedgeProcessor processor;
         processor.setBody(run.bodies[1].get());
         KvMdEdgeSplitList splits;
         const double mid = 0.5 * (edge->domain.lowerBound + edge->domain.upperBound);
         processor.addSplitVertexAt(edge, mid, edge->curve3d->evalPoint(mid), splits);
         KvMdCoedgeProcessor::sortSplitPoints(splits);
         processor.splitEdge(edge, splits, true);
       },
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SplitRun run(boxAt(0, 0, 0, 2, 2, 2), boxAt(c.x0, c.y0, 2, 2, 2, 1));
    run.subdivide();
    c.change(run);
    EXPECT_EQ(run.modifiers[0].restoreOverlaps(&run.graph, run.tol), 0);
    const auto pairs = pairsOf(run);
    ASSERT_EQ(pairs.size(), c.paired ? 1u : 0u);
    if (!c.paired) continue;
    auto [a, b] = pairs[0];
    expectCoincidentAt(a, b, 2.0);
    // Geometric pairs name no overlap element.
    EXPECT_TRUE(run.modifiers[0].m_faceSurfaceElements.isEmpty());
    EXPECT_TRUE(run.modifiers[1].m_faceSurfaceElements.isEmpty());
    if (c.sameSurface) {
      EXPECT_EQ(run.modifiers[0].m_coincidentSurfaces.count(), 0);
      EXPECT_EQ(run.modifiers[1].m_coincidentSurfaces.count(), 0);
    } else {
      expectCoincidentSurfaces(run, a, b);
    }
  }
}

// The face of the body whose vertices all lie at height z.
KvMdFace* faceAtHeight(KvMdBody* body, double z) {
  for (KvMdFace* face : body->collectFaces()) {
    bool flat = true;
    for (const KvMdVertex* v : face->collectVertices())
      flat &= std::abs(v->point.z - z) < 1e-12;
    if (flat) return face;
  }
  return nullptr;
}

TEST(KvMdRestoreOverlaps, FaceOnSeveralOverlapElementsKeepsTheFirstCommonOne) {
  // The boxes share the rectangle z = 2 whole, one overlap element; a second element on the
  // same two faces gives each face two records, and the pairing runs once per record. The
  // element kept is the first, in creation order, that lies on both faces, whichever record
  // made the last pairing.
  struct Case {
    const char* name;
    int32_t extraId;  // the added element's id: -1 sorts it first, a large one last
    bool extraFirst;
  };
  const Case cases[] = {{"added element first", -1, true}, {"added element last", 1000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SplitRun run(boxAt(0, 0, 0, 2, 2, 2), boxAt(0, 0, 2, 2, 2, 1));
    ASSERT_EQ(run.graph.surfaceElementCount(), 1);
    KvMdIntersectionElement* overlap = run.graph.surfaceElement(0);
    run.subdivide();
    KvMdIntersectionSurface extra;
    extra.elemType[0] = 's';
    extra.elemId = c.extraId;
    for (KvMdBooleanBodyModifier& m : run.modifiers) {
      ASSERT_EQ(m.m_surfaceFaces.size(), 1);
      KvMdFace* face = m.m_surfaceFaces.valueOr(overlap);
      ASSERT_NE(face, nullptr);
      m.m_surfaceFaces[&extra] = face;
    }
    EXPECT_EQ(run.modifiers[0].restoreOverlaps(&run.graph, run.tol), 0);
    const auto pairs = pairsOf(run);
    ASSERT_EQ(pairs.size(), 1u);
    KvMdIntersectionElement* first = c.extraFirst ? &extra : overlap;
    EXPECT_EQ(run.modifiers[0].graphElementOf(pairs[0].first), first);
    EXPECT_EQ(run.modifiers[1].graphElementOf(pairs[0].second), first);
  }
}

TEST(KvMdRestoreOverlaps, GeometricPairNeedsEachInnerPointStrictlyInsideTheOtherFace) {
  // The top of the lower box, A, against the bottom of an upper box 1 wide, B, whose edges
  // are made to run along the same graph curves as A's: only the inner-point tests can keep
  // the faces apart. With B's side x = x0 through A's inner point, that point is on B's
  // boundary, not inside it.
  KvGePoint3d innerA;
  {
    const std::unique_ptr<KvMdBody> probe = boxAt(0, 0, 0, 2, 2, 2);
    ASSERT_TRUE(faceAtHeight(probe.get(), 2.0)->generateInnerPoint(innerA));
  }
  ASSERT_GT(innerA.x, 0.6);
  ASSERT_LT(innerA.x, 1.4);
  struct Case {
    const char* name;
    double x0;
    bool paired;
  };
  const Case cases[] = {{"inner point well inside", innerA.x - 0.5, true},
                        {"inner point on the boundary", innerA.x, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SplitRun run(boxAt(0, 0, 0, 2, 2, 2), boxAt(c.x0, 0, 2, 1, 2, 1));
    KvMdFace* a = faceAtHeight(run.bodies[0].get(), 2.0);
    KvMdFace* b = faceAtHeight(run.bodies[1].get(), 2.0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    KvGePoint3d innerB;
    ASSERT_TRUE(b->generateInnerPoint(innerB));
    ASSERT_EQ(a->containsPoint(innerB, run.tol), kMdInside);
    ASSERT_EQ(b->containsPoint(innerA, run.tol), c.paired ? kMdInside : kMdOnBoundary);
    const KvArray<KvMdEdge*> edgesA = a->collectEdges();
    const KvArray<KvMdEdge*> edgesB = b->collectEdges();
    ASSERT_EQ(edgesA.length(), edgesB.length());
    std::vector<std::unique_ptr<KvMdIntersectionCurve>> curves;
    for (int32_t k = 0; k < edgesA.length(); ++k) {
      curves.push_back(std::make_unique<KvMdIntersectionCurve>());
      curves.back()->elemType[0] = 'c';
      run.modifiers[0].m_curveEdges.insert(curves.back().get()) = edgesA[k];
      run.modifiers[1].m_curveEdges.insert(curves.back().get()) = edgesB[k];
    }
    EXPECT_EQ(run.modifiers[0].restoreOverlaps(&run.graph, run.tol), 0);
    const auto pairs = pairsOf(run);
    ASSERT_EQ(pairs.size(), c.paired ? 1u : 0u);
    if (c.paired) {
      EXPECT_EQ(pairs[0].first, a);
      EXPECT_EQ(pairs[0].second, b);
    }
  }
}

TEST(KvMdRestoreOverlaps, AFaceWithoutAnInnerPointStopsEitherPassWithAModellingFailure) {
  // The boxes share the rectangle z = 2 whole. Body 0's face there loses its surface, so no
  // point inside it can be found: the topological pass meets it through the overlap element,
  // the geometric pass, with the element forgotten, through the boxes.
  struct Case {
    const char* name;
    bool forgetOverlap;
  };
  const Case cases[] = {{"topological pass", false}, {"geometric pass", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SplitRun run(boxAt(0, 0, 0, 2, 2, 2), boxAt(0, 0, 2, 2, 2, 1));
    run.subdivide();
    if (c.forgetOverlap)
      for (KvMdBooleanBodyModifier& m : run.modifiers) {
        m.m_surfaceFaces.clear();
        m.m_overlapFaceRecords.clear();
      }
    KvMdFace* top = faceAtHeight(run.bodies[0].get(), 2.0);
    ASSERT_NE(top, nullptr);
    // The storage keeps owning the surface; the face gets it back before the bodies go.
    KvGeSurface* surface = top->surface;
    top->surface = nullptr;
    try {
      run.modifiers[0].restoreOverlaps(&run.graph, run.tol);
      ADD_FAILURE() << "no error";
    } catch (const KvError& e) {
      EXPECT_EQ(kvmdsplitrun::codeOf(e), eGeneralModelingFailure);
      EXPECT_EQ(kvmdsplitrun::firstLineOf(e), "Inner point generation failed");
    }
    top->surface = surface;
    EXPECT_TRUE(pairsOf(run).empty());
  }
}

TEST(KvMdRestoreOverlaps, GeometricPassPairsAFaceWithEveryCoincidentFaceAndKeepsTheLast) {
  // Body 1 is a flat pillow on the top of the box: two faces, facing up and down, on the
  // square z = 2 and bounded by the same four edges. Each of them coincides with the box's top
  // and is bounded by the same curves, so the top pairs with both; its own partner names the
  // last one.
  const std::vector<KvGePoint3d> square{KvGePoint3d(0, 0, 2), KvGePoint3d(2, 0, 2),
                                        KvGePoint3d(2, 2, 2), KvGePoint3d(0, 2, 2)};
  std::unique_ptr<KvMdBody> bodies[2] = {
      boxAt(0, 0, 0, 2, 2, 2),
      kvmdtest::makePolygonBody({{kvmdtest::PolygonFace{KvGeVector3d(0, 0, 1), {square}},
                                  kvmdtest::PolygonFace{KvGeVector3d(0, 0, -1), {square}}}})};
  KvMdBooleanSettings settings;
  KvMdBooleanImpl boolean(settings);
  KvMdBooleanBodyModifier modifiers[2] = {KvMdBooleanBodyModifier(nullptr),
                                          KvMdBooleanBodyModifier(nullptr)};
  for (int32_t i = 0; i < 2; ++i)
    modifiers[i].setInput(i, bodies[i].get(), nullptr, &modifiers[1 - i], &boolean);

  KvMdFace* top = faceAtHeight(bodies[0].get(), 2.0);
  ASSERT_NE(top, nullptr);
  const KvArray<KvMdFace*> pillow = bodies[1]->collectFaces();
  ASSERT_EQ(pillow.length(), 2);
  const KvArray<KvMdEdge*> rim = bodies[1]->collectEdges();
  ASSERT_EQ(rim.length(), 4);
  // One graph curve for each side of the square, on the top's edge and the pillow's.
  std::vector<std::unique_ptr<KvMdIntersectionCurve>> curves;
  for (KvMdEdge* edge : top->collectEdges())
    for (KvMdEdge* other : rim)
      if ((edge->start->point == other->start->point && edge->end->point == other->end->point) ||
          (edge->start->point == other->end->point && edge->end->point == other->start->point)) {
        curves.push_back(std::make_unique<KvMdIntersectionCurve>());
        curves.back()->elemType[0] = 'c';
        modifiers[0].m_curveEdges.insert(curves.back().get()) = edge;
        modifiers[1].m_curveEdges.insert(curves.back().get()) = other;
      }
  ASSERT_EQ(curves.size(), 4u);

  EXPECT_EQ(modifiers[0].restoreOverlaps(nullptr, settings.tolerance), 0);
  EXPECT_EQ(partnerOf(modifiers[0], top), pillow[1]);
  EXPECT_EQ(modifiers[0].m_overlapPartners.count(), 1);
  for (KvMdFace* face : pillow) {
    EXPECT_EQ(partnerOf(modifiers[1], face), top);
    const KvMdPtrHashSet* coincident = modifiers[1].m_coincidentSurfaces.find(face->surface);
    ASSERT_NE(coincident, nullptr);
    EXPECT_TRUE(coincident->contains(top->surface));
  }
  const KvMdPtrHashSet* ofTop = modifiers[0].m_coincidentSurfaces.find(top->surface);
  ASSERT_NE(ofTop, nullptr);
  for (KvMdFace* face : pillow)
    EXPECT_TRUE(ofTop->contains(face->surface));
}

TEST(KvMdRestoreOverlaps, BoxesThatOnlyCrossPairNothing) {
  SplitRun run(boxAt(0, 0, 0, 2, 2, 2), boxAt(1, 1, 1, 2, 2, 2));
  run.subdivideAndRestore();
  EXPECT_TRUE(pairsOf(run).empty());
  EXPECT_EQ(run.modifiers[0].m_coincidentSurfaces.count(), 0);
}

TEST(KvMdRestoreOverlaps, TracesItsPassesWithCutFaceNumbers) {
  TimelineTracer::Buffer buffer;
  TimelineTracer::Buffer* previous = TimelineTracer::setCurrentThreadBuffer(&buffer);
  std::string expectedPair;
  {
    SplitRun run(boxAt(0, 0, 0, 2, 2, 2), boxAt(0, 0, 2, 2, 2, 1));
    run.subdivideAndRestore();
    const auto pairs = pairsOf(run);
    ASSERT_EQ(pairs.size(), 1u);
    expectedPair = "F" + std::to_string(pairs[0].first->id % 100000) + " F" +
                   std::to_string(pairs[0].second->id % 100000);
  }
  TimelineTracer::setCurrentThreadBuffer(previous);
  // Scope names in opening order, and each scope's notes.
  std::vector<std::string> opened;
  std::map<uint32_t, size_t> scopeAt;
  std::vector<std::vector<std::string>> notes;
  bool marked = false;
  for (const auto& record : buffer.records()) {
    if (record.tag == TimelineTracer::Buffer::kBeginTag &&
        record.text.rfind("restoreOverlaps", 0) == 0) {
      scopeAt[record.id] = opened.size();
      opened.push_back(record.text);
      notes.emplace_back();
    }
    if (record.tag == TimelineTracer::Buffer::kNoteTag && scopeAt.count(record.id))
      notes[scopeAt[record.id]].push_back(record.text);
    marked |= record.tag == TimelineTracer::Buffer::kInstantTag &&
              record.text == "restoreOverlaps: geometric detection starts";
  }
  // The one topological comparison is the pair that was recorded; the geometric pass compares
  // what is left.
  ASSERT_GE(opened.size(), 2u);
  EXPECT_EQ(opened[0], "restoreOverlaps");
  EXPECT_EQ(notes[0], std::vector<std::string>{"#sfMap=1,1"});
  EXPECT_EQ(opened[1], "restoreOverlaps:FFTopo");
  EXPECT_EQ(notes[1], std::vector<std::string>{expectedPair});
  EXPECT_TRUE(marked);
  for (size_t k = 2; k < opened.size(); ++k) {
    EXPECT_EQ(opened[k], "restoreOverlaps:FFGeom");
    ASSERT_EQ(notes[k].size(), 1u);
    EXPECT_EQ(notes[k][0][0], 'F');
  }
}

}  // namespace
}  // namespace kvmdrestoreoverlapstest
