// The filler's topology completion on records made here: boundary loops of loopless faces, faces
// split by their outer loops, shells regrouped by shared edges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "KvBrepFillerCollector.h"
#include "KvGeCircArc3d.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeNurbSurface.h"
#include "KvGePlane.h"
#include "KvGeSphere.h"

namespace {

// A bilinear patch over [u0, u0 + 1] x [0, 1] with the given corners (u-major order).
std::shared_ptr<KvGeSurface> topologyPatch(const KvGePoint3d (&corners)[4], double u0) {
  KvArray<KvGePoint3d> points;
  for (const KvGePoint3d& p : corners)
    points.pushBack(p);
  const double uKnots[] = {u0, u0, u0 + 1, u0 + 1};
  const double vKnots[] = {0, 0, 1, 1};
  return std::make_shared<KvGeNurbSurface>(1, 1, 0, 0, 2, 2, points, KvArray<double>(),
                                           KvGeKnotSequence(uKnots, 4, 1e-12),
                                           KvGeKnotSequence(vKnots, 4, 1e-12));
}

struct TopologyCollector {
  explicit TopologyCollector(uint32_t flags = 0) { params.flags = flags; }
  KvBrepBuilderFillerParams params;
  KvBrepFillerCollector collector{params, nullptr};
};

// The edges a face's loops use, in loop order.
std::vector<int32_t> topologyEdgesOf(const KvBrepFillerFaceRecord& face) {
  std::vector<int32_t> edges;
  for (const KvBrepFillerLoop& loop : face.loops)
    for (const KvBrepFillerCoedgeRecord& c : loop)
      edges.push_back(c.edgeIndex);
  return edges;
}

}  // namespace

TEST(KvBrepFillerTopology, LooplessPatchGetsItsBoundaryLoop) {
  TopologyCollector t;
  KvBrepFillerFaceRecord face;
  const KvGePoint3d corners[4] = {KvGePoint3d(0, 0, 0), KvGePoint3d(0, 1, 0), KvGePoint3d(1, 0, 0),
                                  KvGePoint3d(1, 1, 0)};
  face.surface = topologyPatch(corners, 0.0);
  ASSERT_EQ(t.collector.closeLoopLessFace(face), eOk);
  ASSERT_EQ(face.loops.length(), 1);
  const KvBrepFillerLoop& loop = face.loops[0];
  ASSERT_EQ(loop.length(), 4);
  ASSERT_EQ(t.collector.model.edges.length(), 4);
  // Sides 0 and 1 run with the loop, 2 and 3 against it; each has its parameter curve, and the
  // loop comes round: each side's end is the next side's start.
  for (int32_t i = 0; i < 4; ++i) {
    const KvBrepFillerCoedgeRecord& c = loop[i];
    EXPECT_EQ(c.reversed, i >= 2);
    ASSERT_NE(c.paramCurve, nullptr);
    const KvGeCurve3d& curve = *t.collector.model.edges[c.edgeIndex].curve;
    KvGePoint3d s, e;
    ASSERT_TRUE(curve.hasStartPoint(s));
    ASSERT_TRUE(curve.hasEndPoint(e));
    if (c.reversed) std::swap(s, e);
    const KvBrepFillerCoedgeRecord& next = loop[(i + 1) % 4];
    const KvGeCurve3d& nextCurve = *t.collector.model.edges[next.edgeIndex].curve;
    KvGePoint3d ns, ne;
    ASSERT_TRUE(nextCurve.hasStartPoint(ns));
    ASSERT_TRUE(nextCurve.hasEndPoint(ne));
    EXPECT_LE(e.distanceTo(next.reversed ? ne : ns), 1e-9) << i;
    // The parameter curve lies under its side.
    KvGeParamInterval range;
    c.paramCurve->getInterval(range);
    for (int32_t k = 0; k <= 4; ++k) {
      const KvGePoint3d on = face.surface->evalPoint(c.paramCurve->evalPoint(
          range.lowerBound + (range.upperBound - range.lowerBound) * k / 4));
      EXPECT_LE(curve.distanceTo(on), 1e-6);
    }
  }
}

TEST(KvBrepFillerTopology, CollapsedSideIsLeftOutAndSharedSidesAreOneEdge) {
  TopologyCollector t;
  // Left patch over u in [0, 1], its far side collapsed to a point; right patch over [1, 2].
  const KvGePoint3d left[4] = {KvGePoint3d(0, 0, 0), KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0),
                               KvGePoint3d(1, 1, 0)};
  const KvGePoint3d right[4] = {KvGePoint3d(1, 0, 0), KvGePoint3d(1, 1, 0), KvGePoint3d(2, 0, 0),
                                KvGePoint3d(2, 1, 0)};
  KvBrepFillerFaceRecord a, b;
  a.surface = topologyPatch(left, 0.0);
  b.surface = topologyPatch(right, 1.0);
  ASSERT_EQ(t.collector.closeLoopLessFace(a), eOk);
  ASSERT_EQ(t.collector.closeLoopLessFace(b), eOk);
  ASSERT_EQ(a.loops.length(), 1);
  EXPECT_EQ(a.loops[0].length(), 3);
  ASSERT_EQ(b.loops.length(), 1);
  EXPECT_EQ(b.loops[0].length(), 4);
  // Three edges of the first face, and the second adds three of its own: the side along x = 1
  // is found again by its length and samples.
  EXPECT_EQ(t.collector.model.edges.length(), 6);
  const std::vector<int32_t> ea = topologyEdgesOf(a), eb = topologyEdgesOf(b);
  int32_t shared = 0;
  for (int32_t x : ea)
    for (int32_t y : eb)
      shared += x == y;
  EXPECT_EQ(shared, 1);
  // Grouped with a third patch far away: two shells, the neighbours together.
  const KvGePoint3d far[4] = {KvGePoint3d(9, 0, 0), KvGePoint3d(9, 1, 0), KvGePoint3d(10, 0, 0),
                              KvGePoint3d(10, 1, 0)};
  KvBrepFillerFaceRecord c;
  c.surface = topologyPatch(far, 5.0);
  ASSERT_EQ(t.collector.closeLoopLessFace(c), eOk);
  KvBrepFillerShell shell;
  shell.pushBack(a);
  shell.pushBack(c);
  shell.pushBack(b);
  KvArray<KvBrepFillerShell> groups;
  t.collector.groupFaces(shell, groups);
  ASSERT_EQ(groups.length(), 2);
  ASSERT_EQ(groups[0].length(), 2);
  EXPECT_EQ(groups[0][0].surface, a.surface);
  EXPECT_EQ(groups[0][1].surface, b.surface);
  ASSERT_EQ(groups[1].length(), 1);
  EXPECT_EQ(groups[1][0].surface, c.surface);
}

TEST(KvBrepFillerTopology, AFaceWithoutCoedgesKeepsAShellOfItsOwnWhenItsShellIsRegrouped) {
  TopologyCollector t;
  const KvGePoint3d near[4] = {KvGePoint3d(0, 0, 0), KvGePoint3d(0, 1, 0), KvGePoint3d(1, 0, 0),
                               KvGePoint3d(1, 1, 0)};
  const KvGePoint3d far[4] = {KvGePoint3d(9, 0, 0), KvGePoint3d(9, 1, 0), KvGePoint3d(10, 0, 0),
                              KvGePoint3d(10, 1, 0)};
  KvBrepFillerFaceRecord a, sphere, c;
  a.surface = topologyPatch(near, 0.0);
  c.surface = topologyPatch(far, 5.0);
  // A whole sphere needs no loop; it shares no edge with anything and stays a face of the body.
  sphere.surface = std::make_shared<KvGeSphere>(1.0, KvGePoint3d(20, 0, 0), KvGeVector3d(0, 0, 1),
                                                KvGeVector3d(1, 0, 0), -std::numbers::pi / 2,
                                                std::numbers::pi / 2, 0.0, 2 * std::numbers::pi);
  ASSERT_EQ(t.collector.closeLoopLessFace(a), eOk);
  ASSERT_EQ(t.collector.closeLoopLessFace(sphere), eOk);
  ASSERT_EQ(t.collector.closeLoopLessFace(c), eOk);
  ASSERT_EQ(sphere.loops.length(), 0);
  const struct {
    const char* order;
    std::vector<const KvBrepFillerFaceRecord*> faces;
  } cases[] = {
      {"sphere in the middle", {&a, &sphere, &c}},
      {"sphere first", {&sphere, &a, &c}},
      {"sphere last", {&a, &c, &sphere}},
  };
  for (const auto& k : cases) {
    KvBrepFillerShell shell;
    for (const KvBrepFillerFaceRecord* f : k.faces)
      shell.pushBack(*f);
    KvArray<KvBrepFillerShell> groups;
    t.collector.groupFaces(shell, groups);
    ASSERT_EQ(groups.length(), 3) << k.order;
    // Every face comes out once, each in a shell of its own, in the order of the shell.
    for (int32_t g = 0; g < 3; ++g) {
      ASSERT_EQ(groups[g].length(), 1) << k.order;
      EXPECT_EQ(groups[g][0].surface, k.faces[size_t(g)]->surface) << k.order << " " << g;
    }
  }
}

TEST(KvBrepFillerTopology, ClosedSphereNeedsNoLoopAndUnboundedSurfacesGetNone) {
  TopologyCollector t;
  KvBrepFillerFaceRecord sphere;
  sphere.surface = std::make_shared<KvGeSphere>(2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                                                KvGeVector3d(1, 0, 0), -std::numbers::pi / 2,
                                                std::numbers::pi / 2, 0.0, 2 * std::numbers::pi);
  EXPECT_EQ(t.collector.closeLoopLessFace(sphere), eOk);
  EXPECT_TRUE(sphere.loops.isEmpty());
  EXPECT_TRUE(t.collector.model.edges.isEmpty());
  KvBrepFillerFaceRecord plane;
  plane.surface = std::make_shared<KvGePlane>(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  EXPECT_EQ(t.collector.closeLoopLessFace(plane), eNotApplicable);
  EXPECT_TRUE(plane.loops.isEmpty());
}

TEST(KvBrepFillerTopology, EachHoleGoesWithTheOuterLoopThatHoldsIt) {
  TopologyCollector t(KvBrepBuilderFillerParams::kSplitMultipleOuterLoops);
  KvBrepFillerFaceRecord face;
  face.surface = std::make_shared<KvGePlane>(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  face.hasColor = true;
  face.color = KvCmEntityColor(0xC3000004u);
  KvBrepFillerModel& model = t.collector.model;
  // A counter-clockwise square loop at x0, and a clockwise circle inside the one at x0 = 10.
  auto square = [&](double x0) {
    const KvGePoint3d p[4] = {KvGePoint3d(x0, 0, 0), KvGePoint3d(x0 + 4, 0, 0),
                              KvGePoint3d(x0 + 4, 4, 0), KvGePoint3d(x0, 4, 0)};
    KvBrepFillerLoop loop;
    for (int32_t i = 0; i < 4; ++i) {
      KvBrepFillerEdgeRecord e;
      e.curve = std::make_shared<KvGeLineSeg3d>(p[i], p[(i + 1) % 4]);
      KvBrepFillerCoedgeRecord c;
      c.edgeIndex = model.edges.length();
      model.edges.pushBack(e);
      loop.pushBack(c);
    }
    return loop;
  };
  auto hole = [&](double x0) {
    KvBrepFillerEdgeRecord e;
    e.curve =
        std::make_shared<KvGeCircArc3d>(KvGePoint3d(x0 + 2, 2, 0), KvGeVector3d(0, 0, 1), 1.0);
    KvBrepFillerCoedgeRecord c;
    c.edgeIndex = model.edges.length();
    c.reversed = true;
    model.edges.pushBack(e);
    KvBrepFillerLoop loop;
    loop.pushBack(c);
    return loop;
  };
  face.loops.pushBack(square(0));
  face.loops.pushBack(square(10));
  face.loops.pushBack(hole(10));
  face.loops.pushBack(hole(0));
  KvBrepFillerShell shell;
  int32_t outer = 0;
  ASSERT_EQ(t.collector.checkOuterLoops(face, shell, outer), eOk);
  EXPECT_EQ(outer, 2);
  // The first face keeps the first square with the hole inside it; the second square takes the
  // other hole.
  ASSERT_EQ(face.loops.length(), 2);
  EXPECT_EQ(face.loops[0][0].edgeIndex, 0);
  EXPECT_EQ(face.loops[1][0].edgeIndex, 9);
  ASSERT_EQ(shell.length(), 1);
  const KvBrepFillerFaceRecord& split = shell[0];
  ASSERT_EQ(split.loops.length(), 2);
  EXPECT_EQ(split.loops[0][0].edgeIndex, 4);
  EXPECT_EQ(split.loops[1][0].edgeIndex, 8);
  EXPECT_EQ(split.surface, face.surface);
  EXPECT_TRUE(split.hasColor);
  EXPECT_EQ(split.color.color(), 0xC3000004u);
  EXPECT_FALSE(split.hasTag);
  // One outer loop and a hole: nothing moves.
  KvBrepFillerFaceRecord plain;
  plain.surface = face.surface;
  plain.loops.pushBack(square(20));
  plain.loops.pushBack(hole(20));
  KvBrepFillerShell none;
  ASSERT_EQ(t.collector.checkOuterLoops(plain, none, outer), eOk);
  EXPECT_EQ(outer, 1);
  EXPECT_EQ(plain.loops.length(), 2);
  EXPECT_TRUE(none.isEmpty());
}

TEST(KvBrepFillerTopology, BoundaryEdgesAreNewColouredAndKeyedAndFollowAReversedFace) {
  const KvGePoint3d corners[4] = {KvGePoint3d(0, 0, 0), KvGePoint3d(0, 1, 0), KvGePoint3d(1, 0, 0),
                                  KvGePoint3d(1, 1, 0)};
  // Side 0 runs from its start to its end as the loop goes; on the plain face it is the side at
  // v = 0 along u, on a reversed face the side at u = 0 along v.
  const struct {
    bool reversed;
    KvGePoint3d firstStart, firstEnd;
  } cases[] = {
      {false, KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0)},
      {true, KvGePoint3d(0, 0, 0), KvGePoint3d(0, 1, 0)},
  };
  for (const auto& k : cases) {
    TopologyCollector t;
    KvBrepFillerFaceRecord face;
    face.surface = topologyPatch(corners, 0.0);
    face.reversed = k.reversed;
    face.hasColor = true;
    face.color = KvCmEntityColor(0xC3000005u);
    ASSERT_EQ(t.collector.closeLoopLessFace(face), eOk) << k.reversed;
    ASSERT_EQ(face.loops.length(), 1);
    ASSERT_EQ(face.loops[0].length(), 4);
    const KvBrepFillerCoedgeRecord& first = face.loops[0][0];
    EXPECT_FALSE(first.reversed);
    const KvGeCurve3d& curve = *t.collector.model.edges[first.edgeIndex].curve;
    KvGePoint3d s, e;
    ASSERT_TRUE(curve.hasStartPoint(s));
    ASSERT_TRUE(curve.hasEndPoint(e));
    EXPECT_LE(s.distanceTo(k.firstStart), 1e-9) << k.reversed;
    EXPECT_LE(e.distanceTo(k.firstEnd), 1e-9) << k.reversed;
    ASSERT_EQ(t.collector.model.edges.length(), 4);
    for (int32_t i = 0; i < 4; ++i) {
      const KvBrepFillerEdgeRecord& edge = t.collector.model.edges[i];
      EXPECT_EQ(edge.startVertex, -5) << i;
      EXPECT_EQ(edge.endVertex, -5) << i;
      EXPECT_FALSE(edge.hasTag) << i;
      EXPECT_TRUE(edge.hasColor) << i;
      EXPECT_EQ(edge.color.color(), 0xC3000005u) << i;
      // Each new edge is found again by its curve's address.
      const auto key = t.collector.edgeIndexByKey.find(
          uint64_t(int64_t(intptr_t(edge.curve.get()))));
      ASSERT_NE(key, t.collector.edgeIndexByKey.end()) << i;
      EXPECT_EQ(key->second, i);
    }
    EXPECT_EQ(t.collector.boundaryEdges.size(), 4u);
  }
}

TEST(KvBrepFillerTopology, AFlippedSurfaceGetsNoLoopAndAnAnalyticPatchNoParameterCurves) {
  TopologyCollector t;
  const KvGePoint3d corners[4] = {KvGePoint3d(0, 0, 0), KvGePoint3d(0, 1, 0), KvGePoint3d(1, 0, 0),
                                  KvGePoint3d(1, 1, 0)};
  KvBrepFillerFaceRecord flipped;
  flipped.surface = topologyPatch(corners, 0.0);
  flipped.surface->flipNormal();
  EXPECT_EQ(t.collector.closeLoopLessFace(flipped), eNotApplicable);
  EXPECT_TRUE(flipped.loops.isEmpty());
  EXPECT_TRUE(t.collector.model.edges.isEmpty());
  // A bounded piece of a sphere: four sides, none with a parameter curve.
  KvBrepFillerFaceRecord piece;
  piece.surface = std::make_shared<KvGeSphere>(2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                                               KvGeVector3d(1, 0, 0), 0.0, 0.5, 0.0, 1.0);
  ASSERT_EQ(t.collector.closeLoopLessFace(piece), eOk);
  ASSERT_EQ(piece.loops.length(), 1);
  ASSERT_EQ(piece.loops[0].length(), 4);
  for (const KvBrepFillerCoedgeRecord& c : piece.loops[0])
    EXPECT_EQ(c.paramCurve, nullptr);
}
