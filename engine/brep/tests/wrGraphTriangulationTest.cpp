// Face loops cut into triangles: a traced polygon through the polygon decomposer, planar loops
// grouped into outer loops with their holes, the graph route that traces the polygons of a
// face's graph, and triangle neighbours across split loop edges.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <set>
#include <utility>
#include <vector>

#include "KvGeCylinder.h"
#include "KvGeLineSeg2d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "stGraph.h"
#include "wrAnalyticSurfaces.h"
#include "wrDrawContext.h"
#include "wrFaceTessellator.h"
#include "wrGraphTriangulation.h"
#include "wrGridCrossing.h"
#include "wrGridLineSet.h"
#include "wrPolygonTriangulation.h"
#include "wrTestAdapters.h"

namespace wrgraphtriangulationtest {

namespace {

using TriPlane = wrtest::SharedAdapter<KvGePlane>;

struct TriFace {
  TriFace()
      : plane(new KvGePlane(KvGePoint3d(), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0))),
        tessellator(&plane, &points, &edges, &nodes) {}
  stNode* node(double u, double v) { return nodes.allocateNode(KvGePoint2d(u, v), wrEdgeSample{}); }
  stLoop2d polygon(const std::vector<KvGePoint2d>& pts) {
    stLoop2d p;
    for (const KvGePoint2d& q : pts)
      p.nodes.pushBack(node(q.x, q.y));
    return p;
  }
  // A closed loop of the tessellator (first node repeated) with the given flags.
  void loop(const std::vector<KvGePoint2d>& pts, uint32_t flags) {
    KvArray<KvGePoint2d> a;
    for (const KvGePoint2d& q : pts)
      a.pushBack(q);
    a.pushBack(pts.front());
    tessellator.setLoop(a, flags);
  }
  TriPlane plane;
  KvArray<KvGePoint3d> points;
  wrEdgePool edges;
  wrNodePool nodes;
  wrFaceTessellator tessellator;
};

double triArea2d(const stLoop2d& t) {
  const KvGePoint2d& a = t.nodes[0]->uv;
  const KvGePoint2d& b = t.nodes[1]->uv;
  const KvGePoint2d& c = t.nodes[2]->uv;
  return 0.5 * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
}

stEdge* triEdge(const stNode* a, const stNode* b) {
  stEdge* e = nullptr;
  return a->findFanEdgeTo(b, e) ? e : nullptr;
}

// Every triangle has three nodes, and each of its sides is a graph edge of both end fans that
// names the triangle.
void expectSidesLinked(const KvArray<stLoop2d>& triangles) {
  for (int32_t t = 0; t < triangles.length(); ++t) {
    ASSERT_EQ(triangles[t].nodes.length(), 3);
    for (int32_t k = 0; k < 3; ++k) {
      const stNode* a = triangles[t].nodes[k];
      const stNode* b = triangles[t].nodes[(k + 1) % 3];
      stEdge* e = triEdge(a, b);
      ASSERT_NE(e, nullptr) << "triangle " << t << " side " << k;
      EXPECT_TRUE(b->fan.contains(e));
      EXPECT_TRUE(e->firstTriangle == t || e->secondTriangle == t) << "triangle " << t;
    }
  }
}

std::vector<KvGePoint2d> circlePoints(double cx, double cy, double r, int n, bool clockwise) {
  std::vector<KvGePoint2d> p;
  for (int i = 0; i < n; ++i) {
    const double a = 2.0 * std::numbers::pi * i / n * (clockwise ? -1.0 : 1.0);
    p.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
  }
  return p;
}

}  // namespace

TEST(WrGraphTriangulation, DegenerateTriangleTestUsesTheSquaredVectorTolerance) {
  struct Row {
    KvGePoint2d a, b, c;
    KvGeTolerance tol;
    bool kept;
  };
  const Row rows[] = {
      {{0, 0}, {1, 0}, {0, 1}, kvgeDefaultTolerance, true},
      {{0, 0}, {1, 0}, {2, 0}, kvgeDefaultTolerance, false},
      // Area 0.5e-20 against 1e-20, and 2e-20 against it.
      {{0, 0}, {1e-10, 0}, {0, 1e-10}, kvgeDefaultTolerance, false},
      {{0, 0}, {2e-10, 0}, {0, 2e-10}, kvgeDefaultTolerance, true},
      // Clockwise counts by magnitude.
      {{0, 0}, {0, 1}, {1, 0}, kvgeDefaultTolerance, true},
      {{0, 0}, {1, 0}, {0, 1}, KvGeTolerance{1.0, 1e-10}, false},
  };
  for (const Row& r : rows)
    EXPECT_EQ(isNonDegenerateTriangle(r.a, r.b, r.c, r.tol), r.kept)
        << r.b.x << "," << r.c.y << " tol " << r.tol.equalVector;
}

TEST(WrGraphTriangulation, ConvexQuadrilateralGivesTwoTrianglesSharingOneEdge) {
  TriFace f;
  const stLoop2d quad = f.polygon({{0, 0}, {2, 0}, {2, 1}, {0, 1}});
  KvArray<stLoop2d> triangles;
  quad.triangulate(triangles, f.edges);
  ASSERT_EQ(triangles.length(), 2);
  expectSidesLinked(triangles);
  double area = 0.0;
  for (const stLoop2d& t : triangles)
    area += std::fabs(triArea2d(t));
  EXPECT_NEAR(area, 2.0, 1e-12);
  int shared = 0, outer = 0;
  std::set<stEdge*> seen;
  for (const stLoop2d& t : triangles)
    for (int k = 0; k < 3; ++k)
      seen.insert(triEdge(t.nodes[k], t.nodes[(k + 1) % 3]));
  for (stEdge* e : seen) {
    if (e->firstTriangle != -1 && e->secondTriangle != -1) ++shared;
    if (e->secondTriangle == -1) ++outer;
    EXPECT_TRUE(e->startSide && e->endSide);
    EXPECT_EQ(e->kind, stEdge::kUnclassified);
  }
  for (const stLoop2d& t : triangles) {
    EXPECT_EQ(t.flags, 0u);
    EXPECT_EQ(t.area, 0.0);
    EXPECT_EQ(t.brepLoopIndex, -1);
  }
  EXPECT_EQ(shared, 1);
  EXPECT_EQ(outer, 4);
  EXPECT_EQ(seen.size(), 5u);
}

TEST(WrGraphTriangulation, FlatPolygonGivesNothing) {
  TriFace f;
  const stLoop2d flat = f.polygon({{0, 0}, {1, 0}, {2, 0}});
  KvArray<stLoop2d> triangles;
  flat.triangulate(triangles, f.edges);
  EXPECT_EQ(triangles.length(), 0);
  for (const stNode* n : flat.nodes)
    EXPECT_TRUE(n->fan.isEmpty());
}

TEST(WrGraphTriangulation, EdgePoolIsGrownAheadForThePolygonsSides) {
  // The next chunk of the edge pool holds three sides per triangle the polygon appended, so a
  // polygon's sides come from one chunk.
  for (const int n : {40, 200}) {
    TriFace f;
    const stLoop2d ring = f.polygon(circlePoints(0.0, 0.0, 1.0, n, false));
    KvArray<stLoop2d> triangles;
    triangles.pushBack(stLoop2d());
    ring.triangulate(triangles, f.edges);
    const int32_t added = triangles.length() - 1;
    EXPECT_EQ(added, n - 2);
    ASSERT_EQ(f.edges.chunks().size(), 1u) << n << " nodes";
    EXPECT_GE(f.edges.chunks().front().size, 3 * added) << n << " nodes";
  }
}

TEST(WrGraphTriangulation, SideOfANeighbouringPolygonIsReused) {
  TriFace f;
  stNode* a = f.node(0, 0);
  stNode* b = f.node(1, 0);
  stNode* c = f.node(0, 1);
  stNode* d = f.node(1, 1);
  stLoop2d first, second;
  for (stNode* n : {a, b, c})
    first.nodes.pushBack(n);
  for (stNode* n : {b, d, c})
    second.nodes.pushBack(n);
  KvArray<stLoop2d> triangles;
  first.triangulate(triangles, f.edges);
  stEdge* diagonal = triEdge(b, c);
  ASSERT_NE(diagonal, nullptr);
  EXPECT_EQ(diagonal->secondTriangle, -1);
  // A side found in the graph keeps its kind and its traced sides as they are.
  diagonal->kind = stEdge::kCrease;
  diagonal->startSide = diagonal->endSide = false;
  second.triangulate(triangles, f.edges);
  EXPECT_EQ(diagonal->kind, stEdge::kCrease);
  EXPECT_FALSE(diagonal->startSide || diagonal->endSide);
  ASSERT_EQ(triangles.length(), 2);
  EXPECT_EQ(triEdge(b, c), diagonal);
  EXPECT_EQ(diagonal->firstTriangle, 0);
  EXPECT_EQ(diagonal->secondTriangle, 1);
  EXPECT_EQ(b->fan.length(), 3);
  EXPECT_EQ(c->fan.length(), 3);
}

TEST(WrGraphTriangulation, PlanarRingCoversItsAreaAndReusesLoopEdges) {
  TriFace f;
  f.loop({{0, 0}, {0, 4}, {4, 4}, {4, 0}}, stLoop2d::kClockwise);
  f.loop({{1, 1}, {3, 1}, {3, 3}, {1, 3}}, stLoop2d::kCounterClockwise);
  f.tessellator.linkLoopEdges();
  std::vector<stEdge*> loopEdges;
  for (const stLoop2d& l : f.tessellator.loops)
    for (int32_t i = 0; i + 1 < l.nodes.length(); ++i)
      loopEdges.push_back(triEdge(l.nodes[i], l.nodes[i + 1]));
  KvArray<stLoop2d> triangles;
  f.tessellator.triangulatePlanar(triangles, f.edges);
  ASSERT_GE(triangles.length(), 8);
  expectSidesLinked(triangles);
  double area = 0.0;
  for (const stLoop2d& t : triangles)
    area += std::fabs(triArea2d(t));
  EXPECT_NEAR(area, 16.0 - 4.0, 1e-9);
  // Loop edges are reused, never doubled: a side between two loop nodes is the loop's own edge.
  int32_t reused = 0;
  for (stEdge* e : loopEdges) {
    ASSERT_NE(e, nullptr);
    if (e->firstTriangle != -1) ++reused;
    EXPECT_EQ(e->secondTriangle, -1);
  }
  EXPECT_GE(reused, 6);
  for (const stLoop2d& l : f.tessellator.loops)
    for (const stNode* a : l.nodes)
      for (const stNode* b : l.nodes) {
        int32_t joining = 0;
        for (const stEdge* e : a->fan)
          if (a != b && e->hasEnd(b)) ++joining;
        EXPECT_LE(joining, 1);
      }
}

TEST(WrGraphTriangulation, PlanarGroupsFollowTheLoopFlags) {
  struct Row {
    std::vector<uint32_t> flags;
    double area;  // of the squares that are outer loops less their holes
  };
  // Loop k is a square of side 4 at x = 10 k for an outer loop, of side 2 inside the previous
  // outer loop for a hole.
  const Row rows[] = {
      {{1, 2}, 0.0},
      {{2, 1, 2, 1}, 2 * (16.0 - 4.0)},
      {{2, 2}, 32.0},
      // A loop of other flags is left out and the next hole still counts.
      {{2, 4, 1}, 12.0},
  };
  for (const Row& r : rows) {
    TriFace f;
    double x = 0.0;
    for (uint32_t fl : r.flags) {
      if (fl == 4) {
        f.loop({{x + 0.5, 0.5}, {x + 0.5, 0.7}, {x + 0.7, 0.7}}, fl);
      } else if (fl == stLoop2d::kClockwise) {
        x = 10.0 * double(f.tessellator.loops.length());
        f.loop({{x, 0}, {x, 4}, {x + 4, 4}, {x + 4, 0}}, fl);
      } else {
        f.loop({{x + 1, 1}, {x + 3, 1}, {x + 3, 3}, {x + 1, 3}}, fl);
      }
    }
    KvArray<stLoop2d> triangles;
    f.tessellator.triangulatePlanar(triangles, f.edges);
    double area = 0.0;
    for (const stLoop2d& t : triangles)
      area += std::fabs(triArea2d(t));
    EXPECT_NEAR(area, r.area, 1e-9) << "flags " << r.flags.size() << " first " << r.flags[0];
    if (r.area == 0.0) EXPECT_EQ(triangles.length(), 0);
  }
}

TEST(WrGraphTriangulation, PlanarTrianglesAreAppendedOverNewSmoothEdges) {
  // No loop edges are linked, so every side is a new edge: of kind 2, running from the first
  // node of the triangle side that made it to the second. The list already holds a triangle,
  // which stays first; the new ones are numbered after it.
  TriFace f;
  f.loop({{0, 0}, {0, 4}, {4, 4}, {4, 0}}, stLoop2d::kClockwise);
  KvArray<stLoop2d> triangles;
  stLoop2d earlier;
  stNode* keep = f.node(9, 9);
  earlier.nodes.pushBack(keep);
  triangles.pushBack(earlier);
  f.tessellator.triangulatePlanar(triangles, f.edges);
  ASSERT_EQ(triangles.length(), 3);
  EXPECT_EQ(triangles[0].nodes.length(), 1);
  EXPECT_EQ(triangles[0].nodes[0], keep);
  for (int32_t t = 1; t < triangles.length(); ++t) {
    for (int32_t k = 0; k < 3; ++k) {
      const stNode* a = triangles[t].nodes[k];
      const stNode* b = triangles[t].nodes[(k + 1) % 3];
      stEdge* e = triEdge(a, b);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->kind, stEdge::kSmooth);
      EXPECT_TRUE(e->firstTriangle == t || e->secondTriangle == t) << "triangle " << t;
      EXPECT_NE(e->firstTriangle, 0);
      EXPECT_NE(e->secondTriangle, 0);
      if (e->firstTriangle == t) {
        EXPECT_EQ(e->start, a);
        EXPECT_EQ(e->end, b);
      }
    }
  }
}

TEST(WrGraphTriangulation, PlanarFanDropsDegenerateTriangles) {
  struct Row {
    std::vector<KvGePoint2d> outer;  // clockwise
    double area;
    int32_t most;   // triangles at most
    int32_t least;  // triangles at least
  };
  const Row rows[] = {
      // A convex pentagon is one piece of five vertices: three fan triangles.
      {{{0, 0}, {-1, 1}, {0, 2}, {2, 2}, {2, 0}}, 5.0, 3, 3},
      // Collinear runs give flat fan triangles, which are left out.
      {{{0, 0}, {0, 2}, {2, 2}, {2, 1}, {2, 0}, {1, 0}}, 4.0, 4, 2},
  };
  for (const Row& r : rows) {
    TriFace f;
    f.loop(r.outer, stLoop2d::kClockwise);
    f.tessellator.mergeCoincidentLoopNodes();
    KvArray<stLoop2d> triangles;
    f.tessellator.triangulatePlanar(triangles, f.edges);
    double area = 0.0;
    for (const stLoop2d& t : triangles) {
      EXPECT_TRUE(isNonDegenerateTriangle(t.nodes[0]->uv, t.nodes[1]->uv, t.nodes[2]->uv));
      area += std::fabs(triArea2d(t));
    }
    EXPECT_NEAR(area, r.area, 1e-12);
    EXPECT_LE(triangles.length(), r.most);
    EXPECT_GE(triangles.length(), r.least);
    expectSidesLinked(triangles);
  }
}

TEST(WrGraphTriangulation, SquareWithCircularHoleHasTheAnalyticArea) {
  // The hole is sampled at a chord deviation; the mesh area lies between the square less the
  // circle and the square less the inscribed polygon.
  const double side = 10.0, r = 3.0, deviation = 1e-3;
  const int n = int(std::ceil(std::numbers::pi / std::acos(1.0 - deviation / r)));
  TriFace f;
  f.loop({{0, 0}, {0, side}, {side, side}, {side, 0}}, stLoop2d::kClockwise);
  f.loop(circlePoints(5, 5, r, n, false), stLoop2d::kCounterClockwise);
  f.tessellator.linkLoopEdges();
  KvArray<stLoop2d> triangles;
  f.tessellator.triangulatePlanar(triangles, f.edges);
  double area = 0.0;
  for (const stLoop2d& t : triangles)
    area += std::fabs(triArea2d(t));
  const double exact = side * side - std::numbers::pi * r * r;
  // The circle's area outside the inscribed polygon is at most its perimeter times the deviation.
  EXPECT_GE(area, exact - 1e-9);
  EXPECT_LE(area, exact + 2.0 * std::numbers::pi * r * deviation);
  expectSidesLinked(triangles);
}

TEST(WrGraphTriangulation, TracingSkipsMarkedNodesAndTracedSides) {
  TriFace f;
  stNode* a = f.node(0, 0);
  stNode* b = f.node(1, 0);
  stNode* c = f.node(0, 1);
  stEdge* ab = f.edges.allocate();
  ab->connect(a, b, 0);
  stEdge* bc = f.edges.allocate();
  bc->connect(b, c, 0);
  stEdge* ca = f.edges.allocate();
  ca->connect(c, a, 0);
  KvArray<stLoop2d> polygons;
  a->mark();
  wrGraphTriangulation::traceNodeFaces(a, polygons);
  EXPECT_EQ(polygons.length(), 0);
  // Both sides of a triangle of three edges: the inside and the outside polygon.
  wrGraphTriangulation::traceNodeFaces(b, polygons);
  ASSERT_EQ(polygons.length(), 2);
  for (const stLoop2d& p : polygons) {
    ASSERT_EQ(p.nodes.length(), 3);
    EXPECT_EQ(p.nodes[2], b);
  }
  EXPECT_TRUE(b->marked);
  for (stEdge* e : {ab, bc, ca})
    EXPECT_TRUE(e->startSide && e->endSide);
  // Every side taken: c yields nothing.
  wrGraphTriangulation::traceNodeFaces(c, polygons);
  EXPECT_EQ(polygons.length(), 2);
}

TEST(WrGraphTriangulation, GraphRouteTracesLiveGridNodesAndLoopNodes) {
  // A triangle of edges reached only through one grid node: a released node is passed over, as
  // are empty slots of a row; the nodes of the tessellator's loops are traced as well.
  for (const bool released : {false, true}) {
    TriFace f;
    stNode* a = f.node(0, 0);
    stNode* b = f.node(1, 0);
    stNode* c = f.node(0, 1);
    f.edges.allocate()->connect(a, b, 0);
    f.edges.allocate()->connect(b, c, 0);
    f.edges.allocate()->connect(c, a, 0);
    a->released = released;
    KvArray<KvArray<stNode*>> grid;
    KvArray<stNode*> row;
    row.pushBack(nullptr);
    row.pushBack(a);
    grid.pushBack(row);
    KvArray<stLoop2d> triangles;
    wrGraphTriangulation::triangulateGraphFaces(grid, f.tessellator, triangles, f.edges);
    EXPECT_EQ(a->marked, !released);
    if (released)
      EXPECT_EQ(triangles.length(), 0);
    else
      EXPECT_GE(triangles.length(), 1);
  }
  TriFace f;
  f.loop({{0, 0}, {0, 4}, {4, 4}, {4, 0}}, stLoop2d::kClockwise);
  f.tessellator.linkLoopEdges();
  KvArray<stLoop2d> triangles;
  wrGraphTriangulation::triangulateGraphFaces({}, f.tessellator, triangles, f.edges);
  EXPECT_GE(triangles.length(), 2);
  for (const stNode* n : f.tessellator.loops[0].nodes)
    EXPECT_TRUE(n->marked);
}

TEST(WrGraphTriangulation, WalkIntoATracedSideKeepsOnlyItsFirstFlag) {
  TriFace f;
  stNode* a = f.node(0, 0);
  stNode* b = f.node(1, 0);
  stNode* c = f.node(1, 1);
  stNode* d = f.node(0, 1);
  std::vector<stEdge*> ring;
  stNode* ns[] = {a, b, c, d};
  for (int i = 0; i < 4; ++i) {
    stEdge* e = f.edges.allocate();
    e->connect(ns[i], ns[(i + 1) % 4], 0);
    ring.push_back(e);
  }
  // Trace from a once to find which way its first walk runs, then set up the same graph with a
  // blocked side further along that walk.
  KvArray<stLoop2d> probe;
  wrGraphTriangulation::traceNodeFaces(a, probe);
  ASSERT_EQ(probe.length(), 2);
  const stLoop2d& firstWalk = probe[0];
  ASSERT_EQ(firstWalk.nodes.length(), 4);
  for (stEdge* e : ring)
    e->startSide = e->endSide = false;
  a->marked = false;
  // Block the third step of the first walk.
  stNode* from = firstWalk.nodes[1];
  stNode* to = firstWalk.nodes[2];
  stEdge* blocked = triEdge(from, to);
  ASSERT_NE(blocked, nullptr);
  blocked->setSide(from, to, true);
  stEdge* firstEdge = triEdge(a, firstWalk.nodes[0]);
  stEdge* secondEdge = triEdge(firstWalk.nodes[0], firstWalk.nodes[1]);
  KvArray<stLoop2d> polygons;
  wrGraphTriangulation::traceNodeFaces(a, polygons);
  // The other walk still closes; the blocked one leaves its first side set only.
  EXPECT_EQ(polygons.length(), 1);
  EXPECT_TRUE(firstEdge->sideFrom(a) || firstEdge->startSide || firstEdge->endSide);
  bool secondSet =
      secondEdge->start == firstWalk.nodes[0] ? secondEdge->startSide : secondEdge->endSide;
  EXPECT_FALSE(secondSet);
}

TEST(WrGraphTriangulation, SplitLoopEdgeNeighboursAreLinked) {
  // The loop segments p-q and n-m stand for one loop edge the grid split apart: the fan edge p-n
  // carries triangle 0 and q-m triangle 1; afterwards each sees the other triangle across.
  struct Row {
    int32_t pn[2], qm[2];
    int32_t expectPn[2], expectQm[2];
  };
  const Row rows[] = {
      {{0, -1}, {1, -1}, {0, 1}, {0, 1}},
      {{-1, 0}, {-1, 1}, {0, 1}, {0, 1}},
      // An edge with both triangles already is left alone, and so is its partner.
      {{0, 2}, {1, -1}, {0, 2}, {1, -1}},
  };
  for (const Row& r : rows) {
    TriFace f;
    stNode* p = f.node(0, 0);
    stNode* q = f.node(2, 0);
    stNode* n = f.node(0, 1);
    stNode* m = f.node(2, 1);
    stEdge* pq = f.edges.allocate();
    pq->set(p, q, stEdge::kBoundary);
    p->addSegment(pq);
    q->addSegment(pq);
    stEdge* nm = f.edges.allocate();
    nm->set(n, m, stEdge::kBoundary);
    n->addSegment(nm);
    m->addSegment(nm);
    stEdge* pn = f.edges.allocate();
    pn->connect(p, n, 0);
    stEdge* qm = f.edges.allocate();
    qm->connect(q, m, 0);
    pn->setTriangles(r.pn[0], r.pn[1]);
    qm->setTriangles(r.qm[0], r.qm[1]);
    KvArray<stLoop2d> triangles;
    stLoop2d t;
    t.nodes.pushBack(p);
    t.nodes.pushBack(n);
    t.nodes.pushBack(f.node(-1, 0.5));
    triangles.pushBack(t);
    wrGraphTriangulation::linkSplitEdges(triangles);
    int32_t a, b, c, d;
    pn->triangles(a, b);
    qm->triangles(c, d);
    EXPECT_EQ(a, r.expectPn[0]);
    EXPECT_EQ(b, r.expectPn[1]);
    EXPECT_EQ(c, r.expectQm[0]);
    EXPECT_EQ(d, r.expectQm[1]);
  }
}

TEST(WrGraphTriangulation, CylinderSideThroughTheGraphHasTheAnalyticArea) {
  const double radius = 2.0, height = 5.0;
  auto* cylinder =
      new KvGeCylinder(radius, KvGePoint3d(), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                       KvGeParamInterval(0.0, height), 0.0, 2.0 * std::numbers::pi);
  wrCylinder surface(cylinder);
  wrDrawContext context;
  context.maxAngle = 15.0;
  context.maxEdgeLength = 1.0;
  context.viewDependent = 0;
  surface.settings = &context;
  KvArray<KvGePoint3d> points;
  wrEdgePool edges;
  wrNodePool nodes;
  wrFaceTessellator tessellator(&surface, &points, &edges, &nodes);
  KvGeParamInterval iu, iv;
  cylinder->getEnvelope(iu, iv);
  const double u0 = iu.lowerBound, u1 = iu.upperBound, v0 = iv.lowerBound, v1 = iv.upperBound;
  tessellator.setLoop(KvArray<KvGePoint2d>{{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}, {u0, v0}},
                      stLoop2d::kCounterClockwise);
  tessellator.linkLoopEdges();
  tessellator.mergeCoincidentLoopNodes();
  KvGeLineSeg2d scratch;
  ASSERT_TRUE(tessellator.refineEdges(&surface, scratch));
  wrGridLineSet uLines(edges, nodes), vLines(edges, nodes);
  wrGridEndSet ends(edges, nodes);
  surface.addGridStrokes(tessellator, uLines, vLines, ends);
  ASSERT_FALSE(uLines.lines.isEmpty() && vLines.lines.isEmpty());
  KvArray<KvArray<stNode*>> crossings;
  crossGridLines(crossings, uLines, vLines, ends, edges, nodes, tessellator);
  tessellator.markLoopSides();
  KvArray<stLoop2d> triangles;
  wrGraphTriangulation::triangulateGraphFaces(crossings, tessellator, triangles, edges);
  wrGraphTriangulation::linkSplitEdges(triangles);
  ASSERT_GT(triangles.length(), 0);
  double paramArea = 0.0, area = 0.0;
  for (const stLoop2d& t : triangles) {
    paramArea += std::fabs(triArea2d(t));
    const KvGePoint3d a = cylinder->evalPoint(t.nodes[0]->uv);
    const KvGePoint3d b = cylinder->evalPoint(t.nodes[1]->uv);
    const KvGePoint3d c = cylinder->evalPoint(t.nodes[2]->uv);
    area += 0.5 * (b - a).cross(c - a).length();
  }
  // The triangles tile the parameter rectangle.
  EXPECT_NEAR(paramArea, (u1 - u0) * (v1 - v0), 1e-9 * (u1 - u0) * (v1 - v0));
  // Inscribed in the side: chords of at most 15 degrees keep sin(x)/x of the exact area.
  const double exact = 2.0 * std::numbers::pi * radius * height;
  const double half = 7.5 * std::numbers::pi / 180.0;
  EXPECT_LE(area, exact * (1.0 + 1e-9));
  EXPECT_GE(area, exact * std::sin(half) / half);
}

TEST(WrGraphTriangulation, HostileLoopsStayBounded) {
  using clock = std::chrono::steady_clock;
  // A star of 10,000 vertices winding over itself, and a polygon with NaN and huge coordinates.
  {
    TriFace f;
    std::vector<KvGePoint2d> star;
    for (int i = 0; i < 10000; ++i) {
      const double a = 2.0 * std::numbers::pi * double(i) * 4999.0 / 10000.0;
      star.emplace_back(std::cos(a), std::sin(a));
    }
    const auto start = clock::now();
    const stLoop2d p = f.polygon(star);
    KvArray<stLoop2d> triangles;
    p.triangulate(triangles, f.edges);
    for (const stLoop2d& t : triangles)
      EXPECT_EQ(t.nodes.length(), 3);
    f.loop(star, stLoop2d::kClockwise);
    KvArray<stLoop2d> planar;
    f.tessellator.triangulatePlanar(planar, f.edges);
    EXPECT_LT(clock::now() - start, std::chrono::seconds(60));
  }
  {
    TriFace f;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const stLoop2d p = f.polygon({{0, 0}, {nan, 1}, {1e300, 1e300}, {-inf, 0}, {0, 1}});
    KvArray<stLoop2d> triangles;
    p.triangulate(triangles, f.edges);
    for (const stLoop2d& t : triangles) {
      ASSERT_EQ(t.nodes.length(), 3);
      EXPECT_TRUE(isNonDegenerateTriangle(t.nodes[0]->uv, t.nodes[1]->uv, t.nodes[2]->uv));
    }
  }
  {
    // A face of 10,000 holes.
    TriFace f;
    f.loop({{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}}, stLoop2d::kClockwise);
    for (int i = 0; i < 100; ++i)
      for (int j = 0; j < 100; ++j) {
        const double x = 10.0 * i + 2.0, y = 10.0 * j + 2.0;
        f.loop({{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}}, stLoop2d::kCounterClockwise);
      }
    const auto start = clock::now();
    KvArray<stLoop2d> triangles;
    f.tessellator.triangulatePlanar(triangles, f.edges);
    EXPECT_LT(clock::now() - start, std::chrono::seconds(120));
    double area = 0.0;
    for (const stLoop2d& t : triangles)
      area += std::fabs(triArea2d(t));
    if (!triangles.isEmpty()) EXPECT_NEAR(area, 1e6 - 1e4, 1e-3);
  }
}

}  // namespace wrgraphtriangulationtest
