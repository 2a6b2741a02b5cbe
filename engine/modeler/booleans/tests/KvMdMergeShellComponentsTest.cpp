#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeMatrix3d.h"
#include "KvGeVector3d.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBooleanBodyModifier.h"
#include "KvMdBooleanImpl.h"
#include "KvMdCheckingServices.h"
#include "KvMdFaceComponents.h"
#include "KvMdIntersectionGraph.h"
#include "KvMdIntersectionGraphBuilder.h"
#include "KvMdOptionRecords.h"
#include "KvMdStorageManipulator.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyEditing.h"
#include "KvMdTopologyFactory.h"
#include "KvMdTopologyValidator.h"
#include "KvTimelineTracer.h"

namespace {

std::unique_ptr<KvMdBody> mergeBoxAt(const KvGePoint3d& corner, double a, double b, double c) {
  KvMdTopologyFactory factory;
  KvMdShell* shell = kvmdtest::makeBoxShell(factory, corner, a, b, c);
  return std::unique_ptr<KvMdBody>(
      factory.createBodyFromComplex(factory.createComplexFromShell(shell)));
}

KvGePoint3d mergeCentreOf(const KvMdTopology& element) {
  const KvGeExtents3d box = element.getExtents();
  return KvGePoint3d((box.minPoint.x + box.maxPoint.x) / 2, (box.minPoint.y + box.maxPoint.y) / 2,
                     (box.minPoint.z + box.maxPoint.z) / 2);
}

// Which faces of a split body go into the result.
using KeepFace = std::function<bool(KvMdFace& face)>;

// By where the centre of the face's box lies.
KeepFace byCentre(std::function<bool(const KvGePoint3d& centre)> test) {
  return [test](KvMdFace& face) { return test(mergeCentreOf(face)); };
}

// By where a point inside the face lies against the other body, as the selection decides for
// an operation: kept when it lies there (kMdInside or kMdOutside).
KeepFace byPlaceIn(const KvMdBody& other, int32_t place) {
  return [&other, place](KvMdFace& face) {
    KvGePoint3d point;
    EXPECT_TRUE(face.generateInnerPoint(point));
    return other.classifyPoint(point, KvGeTolerance{1e-9, 1e-9}) == place;
  };
}

// Two bodies and their modifiers in the state the component stages leave them in, filled by
// hand: the bodies already carry every cut a graph would make, and elements that coincide in
// both bodies stand for one graph point or graph curve.
class MergeFixture {
 public:
  // Along the graph: the bodies are whole and are split along their real intersection graph
  // by the subdivision, their coincident faces paired; otherwise they come cut already.
  // Along the graph for the stages: nothing more is filled by hand, the component stages
  // follow.
  enum Split { kCutAlready, kAlongGraph, kAlongGraphForTheStages };

  MergeFixture(std::unique_ptr<KvMdBody> first, std::unique_ptr<KvMdBody> second, int32_t operation,
               bool allowIncomplete = false, Split split = kCutAlready) {
    settings.operation = operation;
    settings.allowIncomplete = allowIncomplete;
    boolean = std::make_unique<KvMdBooleanImpl>(settings);
    bodies[0] = std::move(first);
    bodies[1] = std::move(second);
    if (split != kCutAlready) {
      graph = std::make_unique<KvMdIntersectionGraph>();
      KvMdIntersectionGraphBuilder builder;
      builder.setTolerance(settings.tolerance);
      builder.addTopology(0, bodies[0].get());
      builder.addTopology(1, bodies[1].get());
      builder.setGraph(graph.get());
      builder.run();
    }
    for (int32_t i = 0; i < 2; ++i)
      modifiers[i] = std::make_unique<KvMdBooleanBodyModifier>(nullptr);
    for (int32_t i = 0; i < 2; ++i)
      modifiers[i]->setInput(i, bodies[i].get(), graph.get(), modifiers[1 - i].get(),
                             boolean.get());
    if (split != kCutAlready) {
      for (int32_t i = 0; i < 2; ++i)
        EXPECT_EQ(m(i).subdivide(graph.get(), settings.tolerance), 0);
      EXPECT_EQ(m(0).restoreOverlaps(graph.get(), settings.tolerance), 0);
      if (split == kAlongGraphForTheStages) return;
      for (int32_t i = 0; i < 2; ++i) {
        m(i).m_curveEdges.compact();
        for (const KvMdPtrHashMap::Pair& pair : m(i).m_curveEdges.pairs())
          if (pair.value) m(i).m_edgeCurves.insert(pair.value) = const_cast<void*>(pair.key);
      }
    } else {
      pairCoincidentElements();
    }
    for (int32_t i = 0; i < 2; ++i)
      collectElements(*modifiers[i]);
  }

  ~MergeFixture() { settle(); }

  // The result shares geometry with body 1 until the two storages are sorted out, as the
  // boolean's finalisation does: what the result reaches moves into its storage, the rest and
  // body 1 go.
  void settle() {
    if (!bodies[1]) return;
    modifiers[0].reset();
    modifiers[1].reset();
    KvMdStorageManipulator manipulator;
    manipulator.adoptBody(bodies[0].get(), false);
    manipulator.adoptBody(bodies[1].release(), false);
    manipulator.rebuild(bodies[0].get());
  }

  KvMdBooleanBodyModifier& m(int32_t i) { return *modifiers[i]; }

  // The subtracted body is turned inside out by the selection stage, and its shells count as
  // inner shells from then on.
  void reverseSecond() {
    for (KvMdShell* shell : bodies[1]->collectShells())
      kvmdReverseShell(shell);
    KvArray<KvMdFaceComponent>& records = m(1).m_connectedShells;
    for (int32_t i = 0; i < records.length(); ++i)
      records.writableAt(i).state = !records[i].state;
  }

  // The kept marks and transition edges as the selection stages set them, then the hand-over
  // of intersection edges to body 0 and the removal of what is not kept.
  void keep(const KeepFace& first, const KeepFace& second) {
    const KeepFace* choice[2] = {&first, &second};
    for (int32_t i = 0; i < 2; ++i) {
      KvMdBooleanBodyModifier& modifier = m(i);
      for (KvMdFace* face : modifier.m_faces) {
        const bool kept = (*choice[i])(*face);
        modifier.m_keptFaces[face] = kept;
        for (KvMdLoop* loop : face->loops)
          for (KvMdCoedge* coedge : loop->coedges)
            modifier.m_keptCoedges[coedge] = kept;
      }
      for (KvMdEdge* edge : modifier.m_edges) {
        int32_t n = 0;
        for (const KvMdCopair& pair : edge->copairs)
          for (int32_t s = 0; s < 2; ++s)
            if (pair[s] && modifier.m_keptCoedges.valueOr(pair[s], false)) ++n;
        modifier.m_keptEdges[edge] = i == 0 ? n > 0 : n == 2 * edge->copairs.length();
        if (n % 2 == 1) kvmdAppendUnique(modifier.m_transitionEdges, edge);
      }
    }
    for (KvMdEdge* edge : m(0).m_edges) {
      if (m(0).m_keptEdges.valueOr(edge, false)) continue;
      const void* curve = m(0).m_edgeCurves.lookup(edge);
      auto* other = curve ? m(1).m_curveEdges.lookupAs<KvMdEdge>(curve) : nullptr;
      if (!other || !m(1).m_keptEdges.valueOr(other, false)) continue;
      m(0).m_keptEdges[edge] = true;
      m(1).m_keptEdges[other] = false;
      bool keptCoedge = false;
      for (const KvMdCopair& pair : edge->copairs)
        for (int32_t s = 0; s < 2; ++s)
          keptCoedge = keptCoedge || (pair[s] && m(0).m_keptCoedges.valueOr(pair[s], false));
      if (!keptCoedge) kvmdAppendUnique(m(0).m_transitionEdges, edge);
    }
    for (int32_t i = 0; i < 2; ++i) {
      KvMdBooleanBodyModifier& modifier = m(i);
      for (KvMdVertex* vertex : modifier.m_vertices) {
        int32_t k = 0;
        for (KvMdEdge* edge : vertex->incidentEdges)
          k += modifier.m_keptEdges.valueOr(edge, false);
        const bool atPoint = pointOf(modifier, vertex) != nullptr;
        if (k > 0 && (i == 0 || !atPoint || k == vertex->incidentEdges.length()))
          modifier.m_keptVertices[vertex] = true;
      }
      for (KvMdFace* face : modifier.m_faces) {
        if (modifier.m_keptFaces.valueOr(face, false)) continue;
        const KvArray<KvMdLoop*> loops = face->loops;
        kvmdUnlinkTopology(face, 15);
        for (KvMdLoop* loop : loops) {
          const KvArray<KvMdCoedge*> coedges = loop->coedges;
          kvmdUnlinkTopology(loop, 15);
          for (KvMdCoedge* coedge : coedges)
            kvmdUnlinkTopology(coedge, 15);
        }
      }
    }
  }

  KvMdBody& result() { return *bodies[0]; }

  KvMdBooleanSettings settings;
  std::unique_ptr<KvMdBooleanImpl> boolean;
  std::unique_ptr<KvMdBody> bodies[2];
  // The modifiers and the subdivided bodies refer to it: it goes after the modifiers.
  std::unique_ptr<KvMdIntersectionGraph> graph;
  std::unique_ptr<KvMdBooleanBodyModifier> modifiers[2];
  // Stand-ins for graph elements: only their addresses are used.
  std::vector<std::unique_ptr<int>> graphElements;

 private:
  static const void* pointOf(KvMdBooleanBodyModifier& modifier, const KvMdVertex* vertex) {
    modifier.m_pointVertices.compact();
    for (const KvMdPtrHashMap::Pair& pair : modifier.m_pointVertices.pairs())
      if (pair.value == vertex) return pair.key;
    return nullptr;
  }

  void pairCoincidentElements() {
    const KvArray<KvMdVertex*> vertices1 = bodies[1]->collectVertices();
    for (KvMdVertex* v : bodies[0]->collectVertices())
      for (KvMdVertex* w : vertices1)
        if (v->point.isEqualTo(w->point)) {
          graphElements.push_back(std::make_unique<int>(0));
          m(0).m_pointVertices.insert(graphElements.back().get()) = v;
          m(1).m_pointVertices.insert(graphElements.back().get()) = w;
        }
    const KvArray<KvMdEdge*> edges1 = bodies[1]->collectEdges();
    for (KvMdEdge* e : bodies[0]->collectEdges())
      for (KvMdEdge* f : edges1) {
        const bool same =
            e->start->point.isEqualTo(f->start->point) && e->end->point.isEqualTo(f->end->point);
        const bool crossed =
            e->start->point.isEqualTo(f->end->point) && e->end->point.isEqualTo(f->start->point);
        if (!same && !crossed) continue;
        graphElements.push_back(std::make_unique<int>(0));
        const void* curve = graphElements.back().get();
        m(0).m_curveEdges.insert(curve) = e;
        m(1).m_curveEdges.insert(curve) = f;
        m(0).m_edgeCurves.insert(e) = const_cast<void*>(curve);
        m(1).m_edgeCurves.insert(f) = const_cast<void*>(curve);
      }
  }

  static void collectElements(KvMdBooleanBodyModifier& modifier) {
    KvMdBody& body = *modifier.m_body;
    modifier.m_faces = body.collectFaces();
    modifier.m_edges = body.collectEdges();
    modifier.m_vertices = body.collectVertices();
    for (KvMdShell* shell : body.collectShells()) {
      KvMdFaceComponent record;
      record.faces = shell->faces;
      record.state = shell->complex && shell->complex->shells[0] == shell;
      for (KvMdFace* face : shell->faces)
        modifier.m_faceShellIndex[face] = modifier.m_connectedShells.length();
      modifier.m_connectedShells.pushBack(record);
    }
  }
};

// A body of boxes, each a shell in a complex of its own.
struct BoxSpec {
  KvGePoint3d corner;
  double a, b, c;
};
std::unique_ptr<KvMdBody> mergeBoxesBody(const std::vector<BoxSpec>& boxes) {
  KvMdTopologyFactory factory;
  KvArray<KvMdComplex*> complexes;
  for (const BoxSpec& box : boxes)
    complexes.pushBack(factory.createComplexFromShell(
        kvmdtest::makeBoxShell(factory, box.corner, box.a, box.b, box.c)));
  return std::unique_ptr<KvMdBody>(factory.createBody(complexes));
}

bool mergedBodyValidates(KvMdBody& body) {
  KvMdValidatorOptions options;
  options.setBodyType(1);
  return body.complexes.isEmpty() || KvMdTopologyValidator(&body, options).run();
}

// Every loop of the body is a chain: each coedge ends, by the slot it holds on its edge, at the
// vertex where the next one starts.
bool mergedLoopsChain(const KvMdBody& body) {
  const auto endOf = [](const KvMdCoedge* coedge, int32_t end) {
    const bool along = !coedge->isSecondInCopair();
    return (end == 0) == along ? coedge->edge->start : coedge->edge->end;
  };
  for (const KvMdFace* face : body.collectFaces())
    for (const KvMdLoop* loop : face->loops)
      for (int32_t k = 0; k < loop->coedges.length(); ++k) {
        const KvMdCoedge* coedge = loop->coedges[k];
        const KvMdCoedge* next = loop->coedges[(k + 1) % loop->coedges.length()];
        if (!coedge->edge || !next->edge || endOf(coedge, 1) != endOf(next, 0)) return false;
      }
  return true;
}

// The edge runs the other way; its coedges change slots and so keep their own ways.
void turnEdgeRound(KvMdEdge* edge) {
  edge->reversed = !edge->reversed;
  std::swap(edge->start, edge->end);
  for (int32_t i = 0; i < edge->copairs.length(); ++i) {
    KvMdCopair& copair = edge->copairs.writableAt(i);
    std::swap(copair[0], copair[1]);
  }
}

const KeepFace kKeepAll = [](KvMdFace&) { return true; };
const KeepFace kKeepNone = [](KvMdFace&) { return false; };

struct KnownMerge {
  const char* name;
  std::vector<BoxSpec> first, second;
  int32_t operation;
  bool subtracted;  // body 1 turned inside out by the selection
  KeepFace keepFirst, keepSecond;
  int32_t complexes;
  std::vector<int32_t> shellsPerComplex;
  double volume, area;
  std::vector<KvGePoint3d> inside, outside;
};

class KvMdMergeShellComponentsTest : public ::testing::Test {
 protected:
  void SetUp() override { kvmdInstallCheckingServices(); }
};

// Given the components the selection keeps, the merge joins both bodies' kept faces along the
// intersection into one body whose shells, volume and area are those of the combined solid.
TEST_F(KvMdMergeShellComponentsTest, KeptComponentsBecomeTheCombinedSolid) {
  const std::vector<KnownMerge> cases = {
      {"boxes touching face to face, united",
       {{KvGePoint3d(0, 0, 0), 1, 1, 1}},
       {{KvGePoint3d(1, 0, 0), 1, 1, 1}},
       0,
       false,
       byCentre([](const KvGePoint3d& c) { return c.x < 0.9; }),
       byCentre([](const KvGePoint3d& c) { return c.x > 1.1; }),
       1,
       {1},
       2.0,
       10.0,
       {KvGePoint3d(0.5, 0.5, 0.5), KvGePoint3d(1.0, 0.5, 0.5), KvGePoint3d(1.5, 0.5, 0.5)},
       {KvGePoint3d(2.5, 0.5, 0.5), KvGePoint3d(1.0, 1.5, 0.5)}},
      {"disjoint boxes united",
       {{KvGePoint3d(0, 0, 0), 1, 1, 1}},
       {{KvGePoint3d(2, 0, 0), 1, 1, 1}},
       0,
       false,
       kKeepAll,
       kKeepAll,
       2,
       {1, 1},
       2.0,
       12.0,
       {KvGePoint3d(0.5, 0.5, 0.5), KvGePoint3d(2.5, 0.5, 0.5)},
       {KvGePoint3d(1.5, 0.5, 0.5)}},
      {"box inside a box subtracted: a void",
       {{KvGePoint3d(0, 0, 0), 3, 3, 3}},
       {{KvGePoint3d(1, 1, 1), 1, 1, 1}},
       1,
       true,
       kKeepAll,
       kKeepAll,
       1,
       {2},
       26.0,
       60.0,
       {KvGePoint3d(0.5, 0.5, 0.5), KvGePoint3d(2.5, 1.5, 1.5)},
       {KvGePoint3d(1.5, 1.5, 1.5), KvGePoint3d(3.5, 1.5, 1.5)}},
      {"two voids side by side in one box",
       {{KvGePoint3d(0, 0, 0), 5, 3, 3}},
       {{KvGePoint3d(1, 1, 1), 1, 1, 1}, {KvGePoint3d(3, 1, 1), 1, 1, 1}},
       1,
       true,
       kKeepAll,
       kKeepAll,
       1,
       {3},
       43.0,
       90.0,
       {KvGePoint3d(2.5, 1.5, 1.5)},
       {KvGePoint3d(1.5, 1.5, 1.5), KvGePoint3d(3.5, 1.5, 1.5)}},
      {"boxes sharing an edge united",
       {{KvGePoint3d(0, 0, 0), 1, 1, 1}},
       {{KvGePoint3d(1, 1, 0), 1, 1, 1}},
       0,
       false,
       kKeepAll,
       kKeepAll,
       1,
       {1},
       2.0,
       12.0,
       {KvGePoint3d(0.5, 0.5, 0.5), KvGePoint3d(1.5, 1.5, 0.5)},
       {KvGePoint3d(1.5, 0.5, 0.5), KvGePoint3d(0.5, 1.5, 0.5)}},
  };
  for (const KnownMerge& c : cases) {
    SCOPED_TRACE(c.name);
    MergeFixture fixture(mergeBoxesBody(c.first), mergeBoxesBody(c.second), c.operation);
    if (c.subtracted) fixture.reverseSecond();
    fixture.keep(c.keepFirst, c.keepSecond);
    EXPECT_TRUE(fixture.m(0).mergeShellComponents(c.operation, false));
    fixture.settle();
    KvMdBody& result = fixture.result();
    ASSERT_EQ(result.complexes.length(), c.complexes);
    std::vector<int32_t> shells;
    for (const KvMdComplex* complex : result.complexes) {
      shells.push_back(complex->shells.length());
      EXPECT_EQ(complex->ownerBody, &result);
    }
    EXPECT_EQ(shells, c.shellsPerComplex);
    EXPECT_NEAR(kvmdtest::bodyVolume(result), c.volume, 1e-9 * c.volume);
    EXPECT_NEAR(kvmdtest::bodyArea(result), c.area, 1e-9 * c.area);
    EXPECT_TRUE(mergedBodyValidates(result));
    EXPECT_TRUE(mergedLoopsChain(result));
    const KvGeTolerance tol{1e-9, 1e-9};
    for (const KvGePoint3d& p : c.inside)
      EXPECT_EQ(result.classifyPoint(p, tol), kMdInside);
    for (const KvGePoint3d& p : c.outside)
      EXPECT_EQ(result.classifyPoint(p, tol), kMdOutside);
  }
}

// The two cubes keep their own wedges of material at the edge they share: each copair of that
// edge joins two faces of one cube, one coedge running each way.
// Also when the second cube's edge runs the other way: its coedges move over in swapped slots
// and keep their parameter curves' directions, so the faces stay valid.
TEST_F(KvMdMergeShellComponentsTest, AnEdgeTwoCubesShareKeepsOneCopairPerCube) {
  for (const bool turned : {false, true}) {
    SCOPED_TRACE(turned ? "second cube's edge turned round" : "edges alike");
    MergeFixture fixture(mergeBoxAt(KvGePoint3d(0, 0, 0), 1, 1, 1),
                         mergeBoxAt(KvGePoint3d(1, 1, 0), 1, 1, 1), 0);
    if (turned)
      for (const KvMdPtrHashMap::Pair& pair : fixture.m(1).m_curveEdges.pairs())
        turnEdgeRound(static_cast<KvMdEdge*>(pair.value));
    fixture.keep(kKeepAll, kKeepAll);
    ASSERT_TRUE(fixture.m(0).mergeShellComponents(0, false));
    fixture.settle();
    EXPECT_TRUE(mergedBodyValidates(fixture.result()));
    EXPECT_TRUE(mergedLoopsChain(fixture.result()));
    KvMdEdge* shared = nullptr;
    for (KvMdEdge* edge : fixture.result().collectEdges())
      if (edge->copairs.length() > 1) {
        EXPECT_EQ(shared, nullptr);
        shared = edge;
      }
    ASSERT_NE(shared, nullptr);
    ASSERT_EQ(shared->copairs.length(), 2);
    for (const KvMdCopair& pair : shared->copairs) {
      ASSERT_NE(pair[0], nullptr);
      ASSERT_NE(pair[1], nullptr);
      const KvGePoint3d a = mergeCentreOf(*pair[0]->owningFace());
      const KvGePoint3d b = mergeCentreOf(*pair[1]->owningFace());
      // The first cube's faces lie below x = 1 and y = 1, the second's above.
      EXPECT_EQ(a.x + a.y < 2.0, b.x + b.y < 2.0);
    }
    EXPECT_NE(mergeCentreOf(*shared->copairs[0][0]->owningFace()).x +
                      mergeCentreOf(*shared->copairs[0][0]->owningFace()).y <
                  2.0,
              mergeCentreOf(*shared->copairs[1][0]->owningFace()).x +
                      mergeCentreOf(*shared->copairs[1][0]->owningFace()).y <
                  2.0);
  }
}

struct UnsoundMerge {
  const char* name;
  std::vector<BoxSpec> first, second;
  int32_t operation;
  bool subtracted;
  KeepFace keepFirst, keepSecond;
  // Applied to the hand-filled state before the merge.
  std::function<void(MergeFixture&)> spoil;
  int32_t complexes;
  double volume;
};

// What the merge cannot make whole it reports; the result body it installs holds only what is
// sound, and nothing is dereferenced that is not there.
TEST_F(KvMdMergeShellComponentsTest, UnsoundMergesReportFalse) {
  const KeepFace faceToFace = byCentre([](const KvGePoint3d& c) { return c.x < 0.9; });
  const KeepFace faceToFaceSecond = byCentre([](const KvGePoint3d& c) { return c.x > 1.1; });
  // Body 1's edges on the shared square, by their graph curves.
  const auto curveEdgesOfSecond = [](MergeFixture& f) {
    KvArray<const void*> curves;
    f.m(1).m_curveEdges.compact();
    for (const KvMdPtrHashMap::Pair& pair : f.m(1).m_curveEdges.pairs())
      curves.pushBack(pair.key);
    return curves;
  };
  const std::vector<UnsoundMerge> cases = {
      {"a void inside no outer shell",
       {{KvGePoint3d(0, 0, 0), 1, 1, 1}},
       {{KvGePoint3d(5, 5, 5), 1, 1, 1}},
       1,
       true,
       kKeepAll,
       kKeepAll,
       nullptr,
       1,
       1.0},
      {"every shell a void",
       {{KvGePoint3d(0, 0, 0), 1, 1, 1}},
       {{KvGePoint3d(5, 5, 5), 1, 1, 1}},
       1,
       true,
       kKeepNone,
       kKeepAll,
       nullptr,
       0,
       0.0},
      // Its container is the other void, not the box: only that void's direct content, it
      // joins no complex, and the box's complex holds the outer void alone.
      {"a void inside another void",
       {{KvGePoint3d(0, 0, 0), 5, 5, 5}},
       {{KvGePoint3d(1, 1, 1), 3, 3, 3}, {KvGePoint3d(2, 2, 2), 1, 1, 1}},
       1,
       true,
       kKeepAll,
       kKeepAll,
       nullptr,
       1,
       98.0},
      {"an intersection edge body 0 does not hand over",
       {{KvGePoint3d(0, 0, 0), 1, 1, 1}},
       {{KvGePoint3d(1, 0, 0), 1, 1, 1}},
       0,
       false,
       faceToFace,
       faceToFaceSecond,
       [](MergeFixture& f) { f.m(0).m_transitionEdges.clear(); },
       1,
       2.0},
      {"a graph curve with no edge in body 0",
       {{KvGePoint3d(0, 0, 0), 1, 1, 1}},
       {{KvGePoint3d(1, 0, 0), 1, 1, 1}},
       0,
       false,
       faceToFace,
       faceToFaceSecond,
       [curveEdgesOfSecond](MergeFixture& f) {
         f.m(0).m_curveEdges.remove(curveEdgesOfSecond(f)[0]);
       },
       1,
       -1.0},
      {"a partner edge neither kept nor on a curve",
       {{KvGePoint3d(0, 0, 0), 1, 1, 1}},
       {{KvGePoint3d(1, 0, 0), 1, 1, 1}},
       0,
       false,
       faceToFace,
       faceToFaceSecond,
       [](MergeFixture& f) {
         for (KvMdEdge* edge : f.m(1).m_edges)
           if (!f.m(1).m_edgeCurves.lookup(edge)) {
             f.m(1).m_keptEdges[edge] = false;
             break;
           }
       },
       1,
       -1.0},
  };
  for (const UnsoundMerge& c : cases) {
    SCOPED_TRACE(c.name);
    MergeFixture fixture(mergeBoxesBody(c.first), mergeBoxesBody(c.second), c.operation);
    if (c.subtracted) fixture.reverseSecond();
    fixture.keep(c.keepFirst, c.keepSecond);
    if (c.spoil) c.spoil(fixture);
    EXPECT_FALSE(fixture.m(0).mergeShellComponents(c.operation, false));
    fixture.settle();
    EXPECT_EQ(fixture.result().complexes.length(), c.complexes);
    // A negative volume: the result is open where the coedge was left out, so it has none.
    if (c.volume >= 0.0) {
      EXPECT_NEAR(kvmdtest::bodyVolume(fixture.result()), c.volume, 1e-9);
      EXPECT_TRUE(mergedBodyValidates(fixture.result()));
    }
  }
}

// An edge left with more than one copair may have moved coedges whose parameter curves no longer
// fit their faces: every coedge of the result is given a curve projected anew. A manifold
// result keeps the curves it has.
TEST_F(KvMdMergeShellComponentsTest, ANonManifoldResultGetsEveryParameterCurveProjectedAnew) {
  struct Case {
    const char* name;
    KvGePoint3d second;
    bool projected;
  };
  const Case cases[] = {
      {"cubes sharing an edge", KvGePoint3d(1, 1, 0), true},
      {"cubes apart", KvGePoint3d(3, 0, 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MergeFixture fixture(mergeBoxAt(KvGePoint3d(0, 0, 0), 1, 1, 1), mergeBoxAt(c.second, 1, 1, 1),
                         0);
    fixture.keep(kKeepAll, kKeepAll);
    std::vector<std::pair<KvMdCoedge*, const KvGeCurve2d*>> before;
    for (KvMdFace* face : fixture.bodies[0]->collectFaces())
      for (KvMdLoop* loop : face->loops)
        for (KvMdCoedge* coedge : loop->coedges)
          before.emplace_back(coedge, coedge->curve2d);
    ASSERT_EQ(before.size(), 24u);
    ASSERT_TRUE(fixture.m(0).mergeShellComponents(0, false));
    for (const auto& [coedge, curve] : before) {
      ASSERT_NE(coedge->curve2d, nullptr);
      EXPECT_EQ(coedge->curve2d != curve, c.projected);
    }
    fixture.settle();
    EXPECT_TRUE(mergedBodyValidates(fixture.result()));
  }
}

// Voids are placed by a point inside the first face of each shell that lies on no other shell.
// Two voids stacked on one square: the upper one's first face (its bottom) lies wholly on the
// lower one's top, so no such point exists and the merge gives up with a modelling failure.
TEST_F(KvMdMergeShellComponentsTest, AVoidWhoseFirstFaceLiesOnAnotherShellCannotBePlaced) {
  MergeFixture fixture(mergeBoxesBody({{KvGePoint3d(0, 0, 0), 3, 3, 4}}),
                       mergeBoxesBody({{KvGePoint3d(1, 1, 2), 1, 1, 1},
                                       {KvGePoint3d(1, 1, 1), 1, 1, 1}}),
                       1);
  fixture.reverseSecond();
  fixture.keep(kKeepAll, kKeepAll);
  try {
    fixture.m(0).mergeShellComponents(1, false);
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    const KvResult code =
        e.context()->previous() ? e.context()->previous()->resultCode() : e.resultCode();
    EXPECT_EQ(code, eGeneralModelingFailure);
    const std::string full(e.fullText().toAnsi());
    EXPECT_EQ(full.substr(0, full.find('\n')), "Inner params generation failed");
  }
}

// The merge runs in its own traced scope and notes when the result has an edge shared by
// several faces pairs.
TEST_F(KvMdMergeShellComponentsTest, TraceNotesANonManifoldResult) {
  struct Case {
    const char* name;
    KvGePoint3d secondCorner;
    bool nonManifold;
  };
  const Case cases[] = {
      {"boxes sharing an edge", KvGePoint3d(1, 1, 0), true},
      {"disjoint boxes", KvGePoint3d(3, 0, 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TimelineTracer::Buffer buffer;
    TimelineTracer::Buffer* previous = TimelineTracer::setCurrentThreadBuffer(&buffer);
    {
      MergeFixture fixture(mergeBoxAt(KvGePoint3d(0, 0, 0), 1, 1, 1),
                           mergeBoxAt(c.secondCorner, 1, 1, 1), 0);
      fixture.keep(kKeepAll, kKeepAll);
      EXPECT_TRUE(fixture.m(0).mergeShellComponents(0, false));
    }
    TimelineTracer::setCurrentThreadBuffer(previous);
    int32_t scopes = 0, notes = 0;
    for (const auto& record : buffer.records()) {
      if (record.tag == TimelineTracer::Buffer::kBeginTag && record.text == "mergeShellComponents")
        ++scopes;
      if (record.tag == TimelineTracer::Buffer::kNoteTag && record.text == "non-manifold") ++notes;
    }
    EXPECT_EQ(scopes, 1);
    EXPECT_EQ(notes, c.nonManifold ? 1 : 0);
  }
}

struct CutBoxesMerge {
  const char* name;
  int32_t operation;
  int32_t keepFirstWhere, keepSecondWhere;  // kMdInside or kMdOutside of the other body
  double volume, area;
  std::vector<KvGePoint3d> inside, outside;
};

// [0, 2]^3 and [1, 3]^3, cut where they meet as the subdivision cuts them, with the faces each
// operation keeps: the merge gives the known solids, whole and valid.
TEST_F(KvMdMergeShellComponentsTest, CornerCutBoxesGiveTheKnownSolids) {
  const std::vector<CutBoxesMerge> cases = {
      {"union",
       0,
       kMdOutside,
       kMdOutside,
       15.0,
       42.0,
       {KvGePoint3d(0.5, 0.5, 0.5), KvGePoint3d(1.5, 1.5, 1.5), KvGePoint3d(2.5, 2.5, 2.5)},
       {KvGePoint3d(2.5, 0.5, 0.5), KvGePoint3d(0.5, 2.5, 2.5)}},
      {"intersection",
       2,
       kMdInside,
       kMdInside,
       1.0,
       6.0,
       {KvGePoint3d(1.5, 1.5, 1.5)},
       {KvGePoint3d(0.5, 0.5, 0.5), KvGePoint3d(2.5, 2.5, 2.5)}},
      {"subtraction",
       1,
       kMdOutside,
       kMdInside,
       7.0,
       24.0,
       {KvGePoint3d(0.5, 0.5, 0.5), KvGePoint3d(1.5, 1.5, 0.5)},
       {KvGePoint3d(1.5, 1.5, 1.5), KvGePoint3d(2.5, 2.5, 2.5)}},
  };
  for (const CutBoxesMerge& c : cases)
    for (const bool turned : {false, true}) {
      SCOPED_TRACE(std::string(c.name) +
                   (turned ? ", body 1's intersection edges turned round" : ""));
      MergeFixture fixture(kvmdtest::makeCornerCutBox(false), kvmdtest::makeCornerCutBox(true),
                           c.operation);
      const std::unique_ptr<KvMdBody> first = kvmdtest::makeCornerCutBox(false);
      const std::unique_ptr<KvMdBody> second = kvmdtest::makeCornerCutBox(true);
      // The same edges running the other way.
      if (turned)
        for (const KvMdPtrHashMap::Pair& pair : fixture.m(1).m_curveEdges.pairs())
          turnEdgeRound(static_cast<KvMdEdge*>(pair.value));
      fixture.keep(byPlaceIn(*second, c.keepFirstWhere), byPlaceIn(*first, c.keepSecondWhere));
      if (c.operation == 1) fixture.reverseSecond();
      EXPECT_TRUE(fixture.m(0).mergeShellComponents(c.operation, false));
      fixture.settle();
      KvMdBody& result = fixture.result();
      ASSERT_EQ(result.complexes.length(), 1);
      EXPECT_EQ(result.complexes[0]->shells.length(), 1);
      EXPECT_NEAR(kvmdtest::bodyVolume(result), c.volume, 1e-9 * c.volume);
      EXPECT_NEAR(kvmdtest::bodyArea(result), c.area, 1e-9 * c.area);
      EXPECT_TRUE(mergedBodyValidates(result));
      EXPECT_TRUE(mergedLoopsChain(result));
      const KvGeTolerance tol{1e-9, 1e-9};
      for (const KvGePoint3d& p : c.inside)
        EXPECT_EQ(result.classifyPoint(p, tol), kMdInside);
      for (const KvGePoint3d& p : c.outside)
        EXPECT_EQ(result.classifyPoint(p, tol), kMdOutside);
    }
}

// Nothing in the merge follows where the heap put an element: two runs on equal inputs give
// the same faces in the same order, each with the same topology id.
TEST_F(KvMdMergeShellComponentsTest, RepeatedRunsGiveTheSameResultInTheSameOrder) {
  const auto run = [] {
    // Elements of an earlier run may be freed and their addresses handed out again; the
    // allocation below moves this run's elements elsewhere.
    std::vector<std::unique_ptr<KvMdBody>> ballast;
    ballast.push_back(kvmdtest::makeBox(1, 1, 1));
    MergeFixture fixture(kvmdtest::makeCornerCutBox(false), kvmdtest::makeCornerCutBox(true), 0);
    const std::unique_ptr<KvMdBody> first = kvmdtest::makeCornerCutBox(false);
    const std::unique_ptr<KvMdBody> second = kvmdtest::makeCornerCutBox(true);
    fixture.keep(byPlaceIn(*second, kMdOutside), byPlaceIn(*first, kMdOutside));
    EXPECT_TRUE(fixture.m(0).mergeShellComponents(0, false));
    std::vector<std::pair<std::vector<double>, int32_t>> faces;
    for (KvMdFace* face : fixture.result().collectFaces()) {
      const KvGePoint3d c = mergeCentreOf(*face);
      faces.push_back({{c.x, c.y, c.z}, fixture.boolean->topologyId(face)});
    }
    return faces;
  };
  const auto once = run();
  EXPECT_EQ(once.size(), 12u);
  EXPECT_EQ(run(), once);
}

// An open result shell is unsound unless the settings allow an incomplete result; then it is
// kept as its votes make it, without asking rays that need a closed shell.
TEST_F(KvMdMergeShellComponentsTest, AnOpenShellIsSoundOnlyWhereIncompleteResultsAreAllowed) {
  for (const bool allowIncomplete : {false, true}) {
    SCOPED_TRACE(allowIncomplete ? "incomplete allowed" : "complete result wanted");
    MergeFixture fixture(mergeBoxAt(KvGePoint3d(0, 0, 0), 1, 1, 1),
                         mergeBoxAt(KvGePoint3d(3, 0, 0), 1, 1, 1), 0, allowIncomplete);
    fixture.keep(byCentre([](const KvGePoint3d& c) { return c.z < 0.9; }), kKeepAll);
    EXPECT_EQ(fixture.m(0).mergeShellComponents(0, false), allowIncomplete);
    ASSERT_EQ(fixture.result().complexes.length(), 2);
    EXPECT_EQ(fixture.result().complexes[0]->shells[0]->faces.length(), 5);
    EXPECT_EQ(fixture.result().complexes[1]->shells[0]->faces.length(), 6);
  }
}

// A box moved to the corner, in a body of its own.
std::unique_ptr<KvMdBody> mergeMoved(std::unique_ptr<KvMdBody> body, const KvGeVector3d& by) {
  body->transformBy(KvGeMatrix3d::translationMatrix(by));
  return body;
}

struct GraphMerge {
  const char* name;
  std::function<std::unique_ptr<KvMdBody>()> first, second;
  int32_t operation;
  int32_t keepFirstWhere, keepSecondWhere;
  int32_t complexes;
  double volume, area;
};

// Whole bodies split along their real intersection graph, the faces each operation keeps
// chosen by where they lie against the other body: the merge gives the known solids.
TEST_F(KvMdMergeShellComponentsTest, BodiesSplitAlongTheirGraphGiveTheKnownSolids) {
  constexpr double pi = 3.14159265358979323846;
  const auto box02 = [] { return kvmdtest::makeBox(2, 2, 2); };
  const auto box13 = [] { return mergeMoved(kvmdtest::makeBox(2, 2, 2), KvGeVector3d(1, 1, 1)); };
  const auto rod = [] {
    return mergeMoved(kvmdtest::makeCylinder(0.5, 4), KvGeVector3d(1, 1, -1));
  };
  const auto box24 = [] { return mergeMoved(kvmdtest::makeBox(2, 2, 2), KvGeVector3d(2, 0, 0)); };
  const auto box35 = [] { return mergeMoved(kvmdtest::makeBox(2, 2, 2), KvGeVector3d(3, 0, 0)); };
  const std::vector<GraphMerge> cases = {
      {"boxes: union", box02, box13, 0, kMdOutside, kMdOutside, 1, 15.0, 42.0},
      {"disjoint boxes: union", box02, box35, 0, kMdOutside, kMdOutside, 2, 16.0, 48.0},
      {"boxes face to face: union", box02, box24, 0, kMdOutside, kMdOutside, 1, 16.0, 40.0},
      {"boxes face to face: intersection", box02, box24, 2, kMdInside, kMdInside, 0, 0.0, 0.0},
      {"boxes: intersection", box02, box13, 2, kMdInside, kMdInside, 1, 1.0, 6.0},
      {"boxes: subtraction", box02, box13, 1, kMdOutside, kMdInside, 1, 7.0, 24.0},
      {"box and rod: subtraction", box02, rod, 1, kMdOutside, kMdInside, 1, 8.0 - 0.5 * pi,
       24.0 + 1.5 * pi},
      {"box and rod: union", box02, rod, 0, kMdOutside, kMdOutside, 1, 8.0 + 0.5 * pi,
       24.0 + 2.0 * pi},
      {"box and rod: intersection", box02, rod, 2, kMdInside, kMdInside, 1, 0.5 * pi, 2.5 * pi},
  };
  for (const GraphMerge& c : cases)
    for (const bool stages : {false, true}) {
      SCOPED_TRACE(std::string(c.name) +
                   (stages ? ", kept by the component stages" : ", kept by hand"));
      MergeFixture fixture(
          c.first(), c.second(), c.operation, false,
          stages ? MergeFixture::kAlongGraphForTheStages : MergeFixture::kAlongGraph);
      const std::unique_ptr<KvMdBody> first = c.first();
      const std::unique_ptr<KvMdBody> second = c.second();
      if (stages) {
        // As the driver runs them for two solids.
        for (int32_t i = 0; i < 2; ++i)
          fixture.m(i).findShellComponents();
        for (int32_t i = 0; i < 2; ++i)
          fixture.m(i).filterShellComponents(c.operation);
        for (int32_t i = 0; i < 2; ++i)
          fixture.m(i).prepareTransitionCoedges();
        for (int32_t i = 0; i < 2; ++i)
          fixture.m(i).prepareTransitionData();
      } else {
        fixture.keep(byPlaceIn(*second, c.keepFirstWhere), byPlaceIn(*first, c.keepSecondWhere));
        if (c.operation == 1) fixture.reverseSecond();
      }
      EXPECT_TRUE(fixture.m(0).mergeShellComponents(c.operation, false));
      fixture.settle();
      KvMdBody& result = fixture.result();
      ASSERT_EQ(result.complexes.length(), c.complexes);
      EXPECT_NEAR(kvmdtest::bodyVolume(result), c.volume, 1e-9 * c.volume);
      EXPECT_NEAR(kvmdtest::bodyArea(result), c.area, 1e-9 * c.area);
      EXPECT_TRUE(mergedBodyValidates(result));
      EXPECT_TRUE(mergedLoopsChain(result));
      // Over a grid through both operands, the result holds a point exactly where the operation
      // says it should; points on an operand's boundary are left out.
      const KvGeTolerance tol{1e-9, 1e-9};
      int32_t compared = 0;
      for (int32_t i = 0; i < 5; ++i)
        for (int32_t j = 0; j < 5; ++j)
          for (int32_t k = 0; k < 5; ++k) {
            const KvGePoint3d p(-0.3 + 0.83 * i, -0.3 + 0.83 * j, -0.7 + 0.97 * k);
            const int32_t a = first->classifyPoint(p, tol), b = second->classifyPoint(p, tol);
            if (a == kMdOnBoundary || b == kMdOnBoundary) continue;
            const bool inA = a == kMdInside, inB = b == kMdInside;
            const bool expected = c.operation == 0   ? inA || inB
                                  : c.operation == 2 ? inA && inB
                                                     : inA && !inB;
            EXPECT_EQ(result.classifyPoint(p, tol), expected ? kMdInside : kMdOutside)
                << p.x << " " << p.y << " " << p.z;
            ++compared;
          }
      EXPECT_GT(compared, 100);
    }
}

}  // namespace
