// A face's loops linked into the parameter-space graph, coincident nodes merged, the side flags
// of loop edges, and long loop segments refined by the surface's steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

#include "KvGeCylinder.h"
#include "KvGeLineSeg2d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "stGraph.h"
#include "wrFaceTessellator.h"
#include "wrTestAdapters.h"

namespace wrfacegraphtest {

namespace {

// An adapter whose subdivision steps and singular sides the test sets.
template <class Surface>
class GraphAdapter : public wrtest::SharedAdapter<Surface> {
 public:
  using wrtest::SharedAdapter<Surface>::SharedAdapter;
  bool subdivisionGrid(const KvGeExtents2d*, wrGridLines* grid, wrRenderSettings) override {
    grid->uStep = stepU;
    grid->vStep = stepV;
    return false;
  }
  bool isDegenerateSide(uint32_t mask) override { return (mask & degenerate) != 0; }
  double stepU = 0.0, stepV = 0.0;
  uint32_t degenerate = 0;
};

using GraphPlane = GraphAdapter<KvGePlane>;

// Steps of a quarter of the box it is given, which it asks for first.
class GraphBoxPlane : public wrtest::SharedAdapter<KvGePlane> {
 public:
  GraphBoxPlane()
      : wrtest::SharedAdapter<KvGePlane>(
            new KvGePlane(KvGePoint3d(), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0))) {}
  bool subdivisionGrid(const KvGeExtents2d* box, wrGridLines* grid, wrRenderSettings) override {
    ++calls;
    if (box == nullptr) return true;
    given = *box;
    grid->uStep = (box->maxPoint.x - box->minPoint.x) / 4 + 1e-10;
    grid->vStep = (box->maxPoint.y - box->minPoint.y) / 4 + 1e-10;
    return false;
  }
  int calls = 0;
  KvGeExtents2d given;
};
using GraphCylinder = GraphAdapter<KvGeCylinder>;

std::unique_ptr<GraphPlane> graphPlane() {
  return std::make_unique<GraphPlane>(
      new KvGePlane(KvGePoint3d(), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0)));
}

struct GraphFace {
  explicit GraphFace(wrSurface* s) : tessellator(s, &points, &edges, &nodes) {}
  stNode* node(double u, double v, int32_t vertex = -1) {
    return nodes.allocateNode(KvGePoint2d(u, v), wrEdgeSample{vertex, 0, 0});
  }
  stLoop2d& loopOf(std::vector<stNode*> ns, uint32_t flags = stLoop2d::kCounterClockwise) {
    stLoop2d& loop = tessellator.beginLoop();
    for (stNode* n : ns)
      loop.nodes.pushBack(n);
    loop.flags = flags;
    return loop;
  }
  KvArray<KvGePoint3d> points;
  wrEdgePool edges;
  wrNodePool nodes;
  wrFaceTessellator tessellator;
};

bool graphJoined(const stNode* a, const stNode* b) {
  stEdge* e = nullptr;
  return a->findFanEdgeTo(b, e) && e->hasEnd(a) && e->hasEnd(b);
}

// Every consecutive pair of loop nodes, the closing one too, is one fan edge of both nodes.
void expectLoopLinked(const stLoop2d& loop) {
  const int32_t n = loop.nodes.length();
  for (int32_t i = 0; i < n; ++i) {
    const stNode* a = loop.nodes[i];
    const stNode* b = loop.nodes[(i + 1) % n];
    if (a == b) continue;
    EXPECT_TRUE(graphJoined(a, b)) << "nodes " << i << " and " << (i + 1) % n;
    stEdge* e = nullptr;
    if (a->findFanEdgeTo(b, e)) EXPECT_TRUE(b->fan.contains(e));
  }
}

// Whether p lies on the segment from a to b within 1e-12.
bool graphOnSegment(const KvGePoint2d& p, const KvGePoint2d& a, const KvGePoint2d& b) {
  const double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
  const double dot = (p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y);
  const double len2 = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
  return std::fabs(cross) <= 1e-12 * std::sqrt(len2) && dot >= -1e-12 && dot <= len2 + 1e-12;
}

}  // namespace

// Consecutive nodes joined, no closing edge from the last node (a closed loop repeats its first
// node), none between nodes at one position, the kind by the loop's boundary flag, and an edge
// already in a fan only takes the kind.
TEST(WrFaceGraph, LinkingJoinsConsecutiveNodes) {
  auto plane = graphPlane();
  GraphFace face(plane.get());
  stNode* a = face.node(0, 0);
  stNode* b = face.node(1, 0);
  stNode* b2 = face.node(1, 0);
  stNode* c = face.node(1, 1);
  face.loopOf({a, b, b2, c, a});
  stNode* p = face.node(3, 0);
  stNode* q = face.node(4, 0);
  stNode* r = face.node(4, 1);
  face.loopOf({p, q, r}, stLoop2d::kNotBoundary);
  stEdge* before = face.edges.allocate();
  before->connect(q, r, stEdge::kCrease);
  face.tessellator.linkLoopEdges();
  EXPECT_GE(face.edges.nextCapacity(), 2 + 8);
  EXPECT_TRUE(graphJoined(a, b));
  EXPECT_FALSE(graphJoined(b, b2)) << "one position, no edge";
  EXPECT_TRUE(graphJoined(b2, c));
  EXPECT_TRUE(graphJoined(c, a));
  EXPECT_EQ(a->fan.length(), 2) << "nothing more closes the loop";
  stEdge* e = nullptr;
  ASSERT_TRUE(a->findFanEdgeTo(b, e));
  EXPECT_EQ(e->kind, stEdge::kBoundary);
  EXPECT_TRUE(graphJoined(p, q));
  EXPECT_FALSE(graphJoined(r, p)) << "the last node is not joined back";
  ASSERT_TRUE(p->findFanEdgeTo(q, e));
  EXPECT_EQ(e->kind, stEdge::kUnclassified);
  EXPECT_EQ(before->kind, stEdge::kUnclassified);
  EXPECT_EQ(q->fan.length(), 2) << "the edge there was reused";
}

TEST(WrFaceGraph, MergingDropsRepeatsAndJoinsCoincidentNodes) {
  auto plane = graphPlane();
  {
    GraphFace face(plane.get());
    stNode* a = face.node(0, 0);
    stNode* b = face.node(1, 0);
    stNode* c = face.node(1, 1);
    face.loopOf({a, b, c, a});
    face.tessellator.linkLoopEdges();
    face.tessellator.mergeCoincidentLoopNodes();
    const KvArray<stNode*>& nodes = face.tessellator.loops[0].nodes;
    ASSERT_EQ(nodes.length(), 3);
    EXPECT_EQ(nodes[0], b);
    EXPECT_EQ(nodes[1], c);
    EXPECT_EQ(nodes[2], a);
  }
  {
    // b2 stands where b does: it leaves the loop, its edge to c moves to b, its edge to x is
    // dropped since b already reaches x.
    GraphFace face(plane.get());
    stNode* a = face.node(0, 0);
    stNode* b = face.node(1, 0);
    stNode* b2 = face.node(1, 0);
    stNode* c = face.node(1, 1);
    stNode* x = face.node(2, -1);
    face.loopOf({a, b, b2, c});
    face.tessellator.linkLoopEdges();
    stEdge* bx = face.edges.allocate();
    bx->connect(b, x, 0);
    stEdge* b2x = face.edges.allocate();
    b2x->connect(b2, x, 0);
    face.tessellator.mergeCoincidentLoopNodes();
    const KvArray<stNode*>& nodes = face.tessellator.loops[0].nodes;
    ASSERT_EQ(nodes.length(), 3);
    EXPECT_EQ(nodes[1], b);
    EXPECT_EQ(nodes[2], c);
    EXPECT_TRUE(graphJoined(b, c));
    EXPECT_TRUE(b2->released);
    EXPECT_TRUE(b2->fan.isEmpty());
    EXPECT_TRUE(b2x->rerouted);
    EXPECT_FALSE(x->fan.contains(b2x));
    EXPECT_TRUE(x->fan.contains(bx));
    for (const stEdge* f : b->fan)
      EXPECT_TRUE(f->hasEnd(b));
  }
}

// Where a node of the loop has an edge inside the loop besides its two loop edges, the side
// flags are the face's, not the running direction's: a star-shaped loop and the same loop read
// backwards flag the same sides of the same edges, one per edge. A loop of nodes with two edges
// each is flagged in its running direction.
TEST(WrFaceGraph, LoopSidesDoNotDependOnTheRunningDirection) {
  auto plane = graphPlane();
  std::mt19937 random(113);
  std::uniform_real_distribution<double> radius(0.5, 1.5);
  for (int round = 0; round < 20; ++round) {
    const int n = 3 + round % 6;
    std::vector<KvGePoint2d> star;
    for (int k = 0; k < n; ++k) {
      const double t = 2.0 * std::numbers::pi * k / n;
      const double r = radius(random);
      star.emplace_back(r * std::cos(t), r * std::sin(t));
    }
    std::vector<std::vector<std::pair<bool, bool>>> flags(2);
    for (int reversed = 0; reversed < 2; ++reversed) {
      GraphFace face(plane.get());
      std::vector<stNode*> ns;
      for (const KvGePoint2d& p : star)
        ns.push_back(face.node(p.x, p.y));
      std::vector<stNode*> order = ns;
      if (reversed) std::reverse(order.begin(), order.end());
      order.push_back(order.front());
      face.loopOf(order);
      face.tessellator.linkLoopEdges();
      stNode* centre = face.node(0, 0);
      const int pivot = round % n;
      face.edges.allocate()->connect(ns[pivot], centre, stEdge::kUnclassified);
      face.tessellator.markLoopSides();
      for (int k = 0; k < n; ++k) {
        stEdge* e = nullptr;
        ASSERT_TRUE(ns[k]->findFanEdgeTo(ns[(k + 1) % n], e));
        // Read from ns[k] towards its successor in the first order, whatever the edge's own.
        const bool along = e->sideFrom(ns[k]);
        const bool against = e->sideFrom(ns[(k + 1) % n]);
        EXPECT_NE(along, against) << "one side per edge";
        flags[reversed].emplace_back(along, against);
      }
    }
    EXPECT_EQ(flags[0], flags[1]) << "round " << round;
  }
  GraphFace face(plane.get());
  stNode* a = face.node(0, 0);
  stNode* b = face.node(1, 0);
  stNode* c = face.node(0, 1);
  face.loopOf({a, c, b, a});
  face.tessellator.linkLoopEdges();
  face.tessellator.markLoopSides();
  for (const auto& [from, to] : {std::pair{a, c}, std::pair{c, b}, std::pair{b, a}}) {
    stEdge* e = nullptr;
    ASSERT_TRUE(from->findFanEdgeTo(to, e));
    EXPECT_TRUE(e->sideFrom(from));
    EXPECT_FALSE(e->sideFrom(to));
  }
}

// Segments longer than the step are cut into equal pieces: a side of 1 with the step 0.25 into
// four, 0.25 + 1e-11 not at all; a zero step sets no limit. The steps are the grid's less 1e-10.
// The new nodes lie on the side, the loop stays linked, and without a triangle across no 3D points
// are made.
TEST(WrFaceGraph, RefinementCutsLongSegmentsIntoEqualPieces) {
  struct RefineCase {
    const char* name;
    double stepU, stepV;
    std::vector<KvGePoint2d> loop;
    int32_t nodesAfter;
  };
  const double quarter = 0.25 + 1e-10;
  const RefineCase cases[] = {
      {"unit square, 0.25 both ways", quarter, quarter, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 16},
      {"unit square, 0.25 in u only", quarter, 0.0, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 10},
      {"just over the step", quarter, quarter, {{0, 0}, {0.25 + 1e-11, 0}, {0.25 + 1e-11, 0.2}}, 3},
      // 0.6 / 0.3 + 1 = 3 points in u, 0.35 / 0.1 + 1 = 4.5, so 5 in v: 3 new nodes; the side
      // back along v = 0.35 takes 3 points (1 new), the side down 5 (3 new).
      {"diagonal, 0.3 and 0.1",
       0.3 + 1e-10,
       0.1 + 1e-10,
       {{0, 0}, {0.6, 0.35}, {0, 0.35}},
       3 + 3 + 1 + 3},
  };
  for (const RefineCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto plane = graphPlane();
    plane->stepU = c.stepU;
    plane->stepV = c.stepV;
    GraphFace face(plane.get());
    std::vector<stNode*> ns;
    for (const KvGePoint2d& p : c.loop)
      ns.push_back(face.node(p.x, p.y));
    std::vector<stNode*> closed = ns;
    closed.push_back(ns.front());
    face.loopOf(closed);
    face.tessellator.linkLoopEdges();
    face.tessellator.mergeCoincidentLoopNodes();
    KvGeLineSeg2d scratch;
    ASSERT_TRUE(face.tessellator.refineEdges(plane.get(), scratch));
    const stLoop2d& loop = face.tessellator.loops[0];
    EXPECT_EQ(loop.nodes.length(), c.nodesAfter);
    expectLoopLinked(loop);
    EXPECT_EQ(face.points.length(), 0);
    const double limitU = c.stepU > 0 ? c.stepU : std::numeric_limits<double>::infinity();
    const double limitV = c.stepV > 0 ? c.stepV : std::numeric_limits<double>::infinity();
    // The original corners keep their order, and the nodes between two of them lie evenly on
    // their side. The merging of the repeated first node leaves the loop starting elsewhere.
    for (size_t k = 0; k < ns.size() && ns.front() != loop.nodes[0]; ++k)
      std::rotate(ns.begin(), ns.begin() + 1, ns.end());
    int32_t corner = 0;
    std::vector<KvGePoint2d> between;
    const int32_t n = loop.nodes.length();
    for (int32_t i = 0; i <= n; ++i) {
      const stNode* at = loop.nodes[i % n];
      const stNode* next = loop.nodes[(i + 1) % n];
      EXPECT_LE(std::fabs(at->uv.x - next->uv.x), limitU + 1e-9);
      EXPECT_LE(std::fabs(at->uv.y - next->uv.y), limitV + 1e-9);
      if (i > 0 && at == ns[(corner + 1) % ns.size()]) {
        const KvGePoint2d a = ns[corner]->uv, b = at->uv;
        for (size_t k = 0; k < between.size(); ++k) {
          EXPECT_TRUE(graphOnSegment(between[k], a, b));
          const double t = (k + 1.0) / (between.size() + 1.0);
          EXPECT_NEAR(between[k].x, a.x + t * (b.x - a.x), 1e-12);
          EXPECT_NEAR(between[k].y, a.y + t * (b.y - a.y), 1e-12);
        }
        between.clear();
        corner = (corner + 1) % int32_t(ns.size());
      } else if (i > 0 && i < n) {
        between.push_back(at->uv);
      }
    }
  }
}

// A surface that needs the box for its steps is asked again with the loops' extents.
TEST(WrFaceGraph, RefinementAsksForStepsWithTheBoxWhenNeeded) {
  GraphBoxPlane plane;
  GraphFace face(&plane);
  std::vector<stNode*> ns{face.node(0, 0), face.node(2, 0), face.node(2, 1), face.node(0, 1)};
  ns.push_back(ns.front());
  face.loopOf(ns);
  face.tessellator.linkLoopEdges();
  face.tessellator.mergeCoincidentLoopNodes();
  KvGeLineSeg2d scratch;
  ASSERT_TRUE(face.tessellator.refineEdges(&plane, scratch));
  EXPECT_EQ(plane.calls, 2);
  EXPECT_EQ(plane.given.minPoint, KvGePoint2d(0, 0));
  EXPECT_EQ(plane.given.maxPoint, KvGePoint2d(2, 1));
  EXPECT_EQ(face.tessellator.loops[0].nodes.length(), 16) << "every side in four";
}

// A loop entry whose successor it has no graph edge to is followed by the far end of its first
// fan edge that does not lead back to the node before it.
TEST(WrFaceGraph, RefinementFollowsTheFanWhereTheLoopSkipsANode) {
  auto plane = graphPlane();
  GraphFace face(plane.get());
  stNode* a = face.node(0, 0);
  stNode* x = face.node(0.5, 0);
  stNode* b = face.node(1, 0);
  stNode* c = face.node(0, 1);
  for (const auto& [from, to] : {std::pair{a, x}, std::pair{x, b}, std::pair{b, c},
                                 std::pair{c, a}}) {
    stEdge* e = face.edges.allocate();
    e->connect(from, to, stEdge::kBoundary);
  }
  face.loopOf({a, b, c});
  KvGeLineSeg2d scratch;
  ASSERT_TRUE(face.tessellator.refineEdges(plane.get(), scratch));
  const KvArray<stNode*>& loop = face.tessellator.loops[0].nodes;
  EXPECT_EQ(std::vector<stNode*>(loop.begin(), loop.end()), (std::vector<stNode*>{a, x, b, c}));
}

// A segment along a singular side stands for one 3D point: its new nodes carry the sample of its
// start, and no points are made.
TEST(WrFaceGraph, RefinementAlongAPoleSharesTheVertex) {
  auto cylinder = std::make_unique<GraphCylinder>(
      new KvGeCylinder(1.0, KvGePoint3d(), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                       KvGeParamInterval(-5.0, 5.0), 0.0, 2.0 * std::numbers::pi));
  cylinder->stepU = 1.0 + 1e-10;
  cylinder->stepV = 0.5 + 1e-10;
  cylinder->degenerate = wrSurface::kLowerU;
  GraphFace face(cylinder.get());
  stNode* a = face.node(-5, 0, 7);
  stNode* b = face.node(-5, 2, 8);
  stNode* c = face.node(-4, 1, 9);
  face.loopOf({a, b, c, a});
  face.tessellator.linkLoopEdges();
  KvGeLineSeg2d scratch;
  ASSERT_TRUE(face.tessellator.refineEdges(cylinder.get(), scratch));
  const KvArray<stNode*>& nodes = face.tessellator.loops[0].nodes;
  ASSERT_EQ(nodes[0], a);
  int32_t onPole = 0;
  for (const stNode* x : nodes)
    if (x != a && x != b && x->uv.x == -5.0) {
      ++onPole;
      EXPECT_EQ(x->sample.vertexIndex, 7);
    }
  EXPECT_EQ(onPole, 3);
  EXPECT_EQ(face.points.length(), 0);
}

// With a triangle edge across from the segment, both are cut at the same fractions, the pairs
// joined, each pair sharing one new 3D point on the surface, and the pass repeats until the
// loop runs through the cut nodes of the far side too.
TEST(WrFaceGraph, RefinementCutsTheOppositeEdgeAlong) {
  auto plane = graphPlane();
  plane->stepU = 0.25 + 1e-10;
  GraphFace face(plane.get());
  stNode* a = face.node(0, 0);
  stNode* b = face.node(1, 0);
  stNode* y = face.node(1, 1);
  stNode* x = face.node(0, 1);
  face.loopOf({a, b, y, x, a});
  face.tessellator.linkLoopEdges();
  face.tessellator.mergeCoincidentLoopNodes();
  stEdge* ax = nullptr;
  stEdge* by = nullptr;
  ASSERT_TRUE(a->findFanEdgeTo(x, ax));
  ASSERT_TRUE(b->findFanEdgeTo(y, by));
  a->addSegment(ax);
  x->addSegment(ax);
  b->addSegment(by);
  y->addSegment(by);
  KvGeLineSeg2d scratch;
  ASSERT_TRUE(face.tessellator.refineEdges(plane.get(), scratch));
  ASSERT_EQ(face.points.length(), 3);
  const KvArray<stNode*>& nodes = face.tessellator.loops[0].nodes;
  EXPECT_EQ(nodes.length(), 10);
  expectLoopLinked(face.tessellator.loops[0]);
  // Whichever side was cut first made the points; the two cut nodes of one fraction share one.
  int32_t cut = 0;
  for (const stNode* n : nodes) {
    if (n == a || n == b || n == x || n == y) continue;
    ++cut;
    ASSERT_GE(n->sample.vertexIndex, 0);
    ASSERT_LT(n->sample.vertexIndex, face.points.length());
    const KvGePoint3d p = face.points[n->sample.vertexIndex];
    EXPECT_NEAR(p.x, n->uv.x, 1e-12);
    EXPECT_NEAR(p.z, 0.0, 1e-12);
    EXPECT_TRUE(p.y == 0.0 || p.y == 1.0);
    ASSERT_EQ(n->segmentCount(), 1);
    const stNode* across = n->segmentAt(0)->other(n);
    EXPECT_NEAR(across->uv.x, n->uv.x, 1e-12);
    EXPECT_EQ(across->uv.y, 1.0 - n->uv.y);
    EXPECT_EQ(across->sample.vertexIndex, n->sample.vertexIndex);
    EXPECT_TRUE(nodes.contains(const_cast<stNode*>(across)));
  }
  EXPECT_EQ(cut, 6);
}

// A segment to split whose ends have no graph edge: false.
TEST(WrFaceGraph, RefinementWithoutGraphEdgesFails) {
  auto plane = graphPlane();
  plane->stepU = 0.25;
  GraphFace face(plane.get());
  face.loopOf({face.node(0, 0), face.node(1, 0), face.node(1, 1)});
  KvGeLineSeg2d scratch;
  EXPECT_FALSE(face.tessellator.refineEdges(plane.get(), scratch));
}

// Hostile steps and coordinates end: a tiny step caps the pieces of a segment, coordinates
// that are no numbers are passed over.
TEST(WrFaceGraph, RefinementEndsOnHostileSteps) {
  for (const double step : {1e-300, 1e-12, std::numeric_limits<double>::quiet_NaN(), -1.0,
                            std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(step);
    auto plane = graphPlane();
    plane->stepU = step;
    plane->stepV = step;
    GraphFace face(plane.get());
    stNode* a = face.node(0, 0);
    face.loopOf({a, face.node(1, 0), face.node(std::nan(""), 1), face.node(0, 1e300), a});
    face.tessellator.linkLoopEdges();
    KvGeLineSeg2d scratch;
    face.tessellator.refineEdges(plane.get(), scratch);
    EXPECT_LE(face.tessellator.loops[0].nodes.length(), 5 + 3 * 4096);
  }
}

}  // namespace wrfacegraphtest
