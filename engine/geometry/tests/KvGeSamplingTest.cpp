#include <gtest/gtest.h>

#include <cmath>

#include "KvGeCircArc3d.h"
#include "KvGeCylinder.h"
#include "KvGeLine2d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGePlane.h"
#include "KvGeReplayOperators.h"
#include "KvGeSampling.h"

namespace kvgesamplingtest {

namespace {

using P = KvGePoint3d;
using P2 = KvGePoint2d;
using I = KvGeParamInterval;

std::vector<double> values(const KvArray<double>& a) { return {a.begin(), a.end()}; }

TEST(KvGeSampling, ParamsFillMissingBoundsFromOwnIntervalElseAThousand) {
  const I unbounded;
  const I own(2.0, 4.0);
  const I aboveOnly(false, 3.0);  // bounded above at 3
  const I belowOnly(true, 3.0);   // bounded below at 3
  const struct {
    I own, requested;
    int32_t count;
    std::vector<double> expected;
  } cases[] = {
      {unbounded, unbounded, 3, {-1000.0, 0.0, 1000.0}},
      {own, unbounded, 1, {3.0}},
      {unbounded, unbounded, 1, {0.0}},
      {own, aboveOnly, 3, {2.0, 2.5, 3.0}},
      {own, belowOnly, 3, {3.0, 3.5, 4.0}},
      {unbounded, aboveOnly, 2, {-1000.0, 3.0}},
      {own, I(0.0, 1.0), 5, {0.0, 0.25, 0.5, 0.75, 1.0}},
      {own, unbounded, 0, {}},
      {own, unbounded, -4, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(values(kvgeSampleParams(c.own, c.requested, c.count)), c.expected) << c.count;
  }
}

TEST(KvGeSampling, UvGridRunsUOuterAndVInner) {
  KvGeUvBox own;
  own.u = I(0.0, 1.0);
  own.v = I(10.0, 20.0);
  const KvArray<P2> grid = kvgeSampleUvGrid(own, KvGeUvBox(), 2, 3);
  const P2 expected[] = {P2(0, 10), P2(0, 15), P2(0, 20), P2(1, 10), P2(1, 15), P2(1, 20)};
  ASSERT_EQ(grid.length(), 6);
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(grid[i], expected[i]) << i;
  // One value per direction: the middle; an unbounded v takes -1000 .. 1000.
  KvGeUvBox open;
  open.u = I(0.0, 1.0);
  const KvArray<P2> middle = kvgeSampleUvGrid(open, KvGeUvBox(), 1, 1);
  ASSERT_EQ(middle.length(), 1);
  EXPECT_EQ(middle[0], P2(0.5, 0.0));
  EXPECT_TRUE(kvgeSampleUvGrid(own, KvGeUvBox(), 0, 5).isEmpty());
}

TEST(KvGeSampling, GeometrySamplesLieOnTheGeometry) {
  const KvGeLine3d line(P(0, 0, 0), KvGeVector3d(1, 0, 0));
  const KvArray<P> linePoints = kvgeSampleCurve3dPoints(&line, nullptr, 3);
  ASSERT_EQ(linePoints.length(), 3);
  EXPECT_EQ(linePoints[0], P(-1000, 0, 0));
  EXPECT_EQ(linePoints[2], P(1000, 0, 0));

  const KvGeCircArc3d circle(P(1, 1, 0), KvGeVector3d(0, 0, 1), 2.0);
  const I quarter(false, M_PI / 2);  // bounded above only: the lower bound is the circle's 0
  const KvArray<double> params = kvgeSampleCurveParams(&circle, &quarter, 3);
  EXPECT_EQ(values(params), (std::vector<double>{0.0, M_PI / 4, M_PI / 2}));
  for (const P& p : kvgeEvalCurve3dPoints(&circle, params)) {
    EXPECT_NEAR(p.distanceTo(P(1, 1, 0)), 2.0, 1e-12);
  }

  const KvGeLineSeg2d segment(P2(0, 0), P2(2, 4));
  const KvArray<P> lifted = kvgeLiftPoints2dTo3d(kvgeSampleCurve2dPoints(&segment, nullptr, 3));
  ASSERT_EQ(lifted.length(), 3);
  EXPECT_EQ(lifted[1], P(1, 2, 0));

  const KvGePlane plane(P(0, 0, 5), KvGeVector3d(0, 0, 1));
  KvGeUvBox box;
  box.u = I(-1.0, 1.0);
  box.v = I(-1.0, 1.0);
  const KvArray<P> planePoints = kvgeSampleSurfacePoints(&plane, &box, 4, 5);
  ASSERT_EQ(planePoints.length(), 20);
  for (const P& p : planePoints) EXPECT_EQ(p.z, 5.0);
}

// Without a request a bounded surface is sampled over its own envelope, a curve over its own
// interval; a requested range narrows a tagged curve's samples.
TEST(KvGeSampling, OwnEnvelopeAndRequestedRangeOfGeometries) {
  const double twoPi = 2.0 * M_PI;
  const KvGeCylinder cylinder(1.0, P(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                              I(0.0, 5.0), 0.0, twoPi);
  const KvArray<P2> grid = kvgeSampleSurfaceUvGrid(&cylinder, nullptr, 2, 3);
  const P2 expected[] = {P2(0, 0), P2(0, M_PI), P2(0, twoPi), P2(5, 0), P2(5, M_PI), P2(5, twoPi)};
  ASSERT_EQ(grid.length(), 6);
  for (int32_t i = 0; i < 6; ++i) {
    EXPECT_NEAR(grid[i].x, expected[i].x, 1e-12) << i;
    EXPECT_NEAR(grid[i].y, expected[i].y, 1e-12) << i;
  }
  KvGeReplayEntityRef surface;
  surface.setSurface(&cylinder, false);
  const KvArray<P> points = kvgeSampleGeometryHolder(surface, nullptr);
  ASSERT_EQ(points.length(), 10000);
  EXPECT_NEAR(points[0].distanceTo(P(1, 0, 0)), 0.0, 1e-12);
  EXPECT_NEAR(points[9999].distanceTo(P(1, 0, 5)), 0.0, 1e-12);

  const KvGeLineSeg3d segment(P(0, 0, 0), P(2, 2, 0));
  KvGeReplayEntityRef curve;
  curve.setCurve3d(&segment, false);
  KvGeUvBox half;
  half.u = I(0.0, 0.5);
  const KvArray<P> narrowed = kvgeSampleGeometryHolder(curve, &half);
  ASSERT_EQ(narrowed.length(), 100);
  EXPECT_EQ(narrowed[0], P(0, 0, 0));
  EXPECT_EQ(narrowed[99], P(1, 1, 0));
  EXPECT_EQ(kvgeSampleGeometryHolder(curve, nullptr)[99], P(2, 2, 0));
}

TEST(KvGeSampling, MissingGeometryGivesNothing) {
  const KvGeCurve3d* noCurve = nullptr;
  const KvGeCurve2d* noCurve2d = nullptr;
  EXPECT_TRUE(kvgeSampleCurveParams(noCurve, nullptr, 10).isEmpty());
  EXPECT_TRUE(kvgeSampleCurve2dPoints(noCurve2d, nullptr, 10).isEmpty());
  EXPECT_TRUE(kvgeSampleSurfacePoints(nullptr, nullptr, 3, 3).isEmpty());
  EXPECT_TRUE(kvgeEvalCurve3dPoints(nullptr, KvArray<double>{1.0}).isEmpty());
  const KvGeReplayEntityRef empty;
  EXPECT_TRUE(kvgeSampleGeometryHolder(empty, nullptr).isEmpty());
  EXPECT_FALSE(kvgeGeometryHoldersCoincide(empty, empty, 1e-9, nullptr, nullptr));
}

TEST(KvGeSampling, TaggedGeometries) {
  const KvGeLineSeg3d segment(P(0, 0, 0), P(1, 1, 0));
  const KvGeLineSeg3d reversed(P(1, 1, 0), P(0, 0, 0));
  const KvGeLineSeg3d moved(P(0, 0, 1e-6), P(1, 1, 1e-6));
  const KvGeLineSeg2d flat(P2(0, 0), P2(1, 1));
  const KvGePlane plane(P(0, 0, 0), KvGeVector3d(0, 0, 1));
  KvGeReplayEntityRef a, b, c, d, e;
  a.setCurve3d(&segment, false);
  b.setCurve3d(&reversed, false);
  c.setCurve3d(&moved, false);
  d.setCurve2d(&flat, false);
  e.setSurface(&plane, false);
  EXPECT_EQ(kvgeSampleGeometryHolder(a, nullptr).length(), 100);
  const KvArray<P> flatPoints = kvgeSampleGeometryHolder(d, nullptr);
  ASSERT_EQ(flatPoints.length(), 100);
  EXPECT_EQ(flatPoints[99], P(1, 1, 0));
  KvGeUvBox box;
  box.u = I(0.0, 1.0);
  box.v = I(0.0, 1.0);
  EXPECT_EQ(kvgeSampleGeometryHolder(e, &box).length(), 10000);

  EXPECT_TRUE(kvgeGeometryHoldersCoincide(a, b, 1e-9, nullptr, nullptr));
  EXPECT_FALSE(kvgeGeometryHoldersCoincide(a, c, 1e-9, nullptr, nullptr));
  EXPECT_TRUE(kvgeGeometryHoldersCoincide(a, c, 1e-5, nullptr, nullptr));
  // The same place, but a 2D and a 3D curve: different kinds never coincide.
  EXPECT_FALSE(kvgeGeometryHoldersCoincide(a, d, 1.0, nullptr, nullptr));
  EXPECT_TRUE(kvgeGeometryHoldersCoincide(d, d, 1e-9, nullptr, nullptr));
  EXPECT_TRUE(kvgeGeometryHoldersCoincide(e, e, 1e-9, &box, &box));
}

}  // namespace

}  // namespace kvgesamplingtest
