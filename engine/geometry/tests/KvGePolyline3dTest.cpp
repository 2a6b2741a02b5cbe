#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "KvError.h"
#include "KvGeBoundBlock3d.h"
#include "KvGeCurveTestSupport.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGePlane.h"
#include "KvGePolyline3d.h"
#include "KvTestSupport.h"

namespace kvgepolyline3dtest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
using kvgecurvetest::expectNear;

// (0,0,0) -> (3,4,0) -> (3,4,12): segments of length 5 and 12.
KvGePolyline3d bent() {
  const P points[] = {{0, 0, 0}, {3, 4, 0}, {3, 4, 12}};
  return KvGePolyline3d(3, points);
}

std::vector<P> verticesOf(const KvGeCurve3d* curve) {
  std::vector<P> points;
  const auto* polyline = static_cast<const KvGePolyline3d*>(curve);
  for (int32_t i = 0; i < polyline->numFitPoints(); ++i)
    points.push_back(polyline->vertexAtIndex(i));
  return points;
}

TEST(KvGePolyline3d, ParameterIsTheChordLength) {
  const KvGePolyline3d polyline = bent();
  KvGeParamInterval interval;
  polyline.getInterval(interval);
  EXPECT_TRUE(interval.isBounded());
  EXPECT_EQ(interval.lowerBound, 0.0);
  EXPECT_EQ(interval.upperBound, 17.0);
  struct Case {
    double t;
    P point;
    V tangent;
  };
  const Case cases[] = {
      {0, {0, 0, 0}, {0.6, 0.8, 0}},    {2.5, {1.5, 2, 0}, {0.6, 0.8, 0}},
      {5, {3, 4, 0}, {0, 0, 1}},         {10, {3, 4, 5}, {0, 0, 1}},
      {17, {3, 4, 12}, {0, 0, 1}},       {-1, {-0.6, -0.8, 0}, {0.6, 0.8, 0}},
      {20, {3, 4, 15}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    KvArray<V> derivatives;
    expectNear(polyline.evaluate(c.t, 2, derivatives), c.point);
    ASSERT_EQ(derivatives.length(), 2);
    expectNear(derivatives[0], c.tangent);
    expectNear(derivatives[1], V());
    // Away from the corner the first derivative is the difference quotient of the points.
    if (c.t != 5) expectNear(kvgecurvetest::differenceQuotient(polyline, c.t), c.tangent, 1e-9);
  }
  EXPECT_NEAR(polyline.length(), 17.0, 1e-12);
  EXPECT_NEAR(polyline.length(2.0, 10.0), 8.0, 1e-12);
  EXPECT_EQ(errorRaisedBy([&] { polyline.length(10.0, 2.0); }), eInvalidInput);
  EXPECT_EQ(polyline.paramAtLength(2.0, 3.0, true), 5.0);
  EXPECT_EQ(polyline.paramAtLength(2.0, 3.0, false), -1.0);
}

TEST(KvGePolyline3d, ScalingAndMovingVerticesMeasureTheKnotsAgain) {
  KvGePolyline3d polyline = bent();
  polyline.scaleAroundPoint(2.0, P(1, 1, 1));
  EXPECT_NEAR(polyline.length(), 34.0, 1e-12);
  expectNear(polyline.evalPoint(34.0), P(5, 7, 23));
  expectNear(polyline.evalPoint(10.0), P(5, 7, -1));
  polyline.replaceVertex(2, P(5, 7, -1));  // the second segment folds back to nothing
  EXPECT_NEAR(polyline.length(), 10.0, 1e-12);
  const std::unique_ptr<KvGePolyline3d> copy(new KvGePolyline3d(polyline));
  EXPECT_TRUE(copy->isEqualTo(polyline));
  copy->replaceVertex(0, P(-2, -1, -1));
  EXPECT_FALSE(copy->isEqualTo(polyline));
  EXPECT_EQ(polyline.vertexAtIndex(0), P(-1, -1, -1));  // the copy's change stays its own
}

TEST(KvGePolyline3d, SplitPiecesRestartAtZero) {
  const KvGePolyline3d polyline = bent();
  struct Case {
    double t;
    std::vector<P> first, second;
  };
  const Case cases[] = {
      {5, {{0, 0, 0}, {3, 4, 0}}, {{3, 4, 0}, {3, 4, 12}}},
      {10, {{0, 0, 0}, {3, 4, 0}, {3, 4, 5}}, {{3, 4, 5}, {3, 4, 12}}},
      {2.5, {{0, 0, 0}, {1.5, 2, 0}}, {{1.5, 2, 0}, {3, 4, 0}, {3, 4, 12}}},
      {0, {}, {{0, 0, 0}, {3, 4, 0}, {3, 4, 12}}},
      {17, {{0, 0, 0}, {3, 4, 0}, {3, 4, 12}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    KvGeCurve3d* raw1 = nullptr;
    KvGeCurve3d* raw2 = nullptr;
    polyline.getSplitCurves(c.t, raw1, raw2);
    const std::unique_ptr<KvGeCurve3d> piece1(raw1), piece2(raw2);
    ASSERT_EQ(piece1 != nullptr, !c.first.empty());
    ASSERT_EQ(piece2 != nullptr, !c.second.empty());
    if (piece1) {
      const std::vector<P> got = verticesOf(piece1.get());
      ASSERT_EQ(got.size(), c.first.size());
      for (size_t i = 0; i < got.size(); ++i)
        expectNear(got[i], c.first[i]);
    }
    if (piece2) {
      const std::vector<P> got = verticesOf(piece2.get());
      ASSERT_EQ(got.size(), c.second.size());
      for (size_t i = 0; i < got.size(); ++i)
        expectNear(got[i], c.second[i]);
      KvGeParamInterval interval;
      piece2->getInterval(interval);
      EXPECT_EQ(interval.lowerBound, 0.0);
      EXPECT_NEAR(interval.upperBound, 17.0 - c.t, 1e-12);
      // The second piece reproduces the curve from the split on.
      for (int i = 0; i <= 10; ++i) {
        const double s = interval.upperBound * i / 10;
        expectNear(piece2->evalPoint(s), polyline.evalPoint(c.t + s), 1e-12);
      }
    }
  }
}

TEST(KvGePolyline3d, SamplesAreTheExactVertices) {
  const KvGePolyline3d polyline = bent();
  KvArray<P> points;
  KvArray<double> params;
  polyline.getSamplePoints(2.0, 10.0, 0.5, points, &params);
  ASSERT_EQ(points.length(), 3);
  expectNear(points[0], P(1.2, 1.6, 0));
  expectNear(points[1], P(3, 4, 0));
  expectNear(points[2], P(3, 4, 5));
  EXPECT_EQ(params[0], 2.0);
  EXPECT_EQ(params[1], 5.0);
  EXPECT_EQ(params[2], 10.0);
  polyline.getSamplePoints(0.0, 17.0, 0.0, points, &params);
  ASSERT_EQ(points.length(), 3);
  expectNear(points[2], P(3, 4, 12));
  EXPECT_EQ(params[2], 17.0);
}

TEST(KvGePolyline3d, NearestPointsAgainstDenseSamplingAndZeroSegments) {
  // A repeated vertex makes a segment of no length, which the search must skip.
  const P points[] = {{0, 0, 0}, {3, 4, 0}, {3, 4, 0}, {3, 4, 12}, {-2, 4, 12}};
  const KvGePolyline3d polyline(5, points);
  const P probes[] = {{1, 1, 1}, {3, 4, 0}, {10, 10, 10}, {-5, -5, 0}, {0, 4, 13}, {3.5, 4.2, -1}};
  for (const P& probe : probes) {
    SCOPED_TRACE(probe.x);
    double param = 0.0;
    const P nearest = polyline.closestPointTo(probe, param, nullptr);
    EXPECT_TRUE(std::isfinite(param));
    expectNear(polyline.evalPoint(param), nearest, 1e-12);
    kvgecurvetest::expectNearest(polyline, probe, nearest, 0.0, 22.0, 1.0);
    const double byParamOf = polyline.parameterOf(probe);
    EXPECT_NEAR(byParamOf, param, 1e-12);
  }
  // A range keeps the answer inside it.
  double param = 0.0;
  const KvGeParamInterval middle(6.0, 9.0);
  polyline.closestPointTo(P(0, 0, 0), param, &middle);
  EXPECT_EQ(param, 6.0);
  // Every vertex in one place: the nearest point is that place, not a division by zero.
  const P same[] = {{1, 1, 1}, {1, 1, 1}};
  const KvGePolyline3d dot(2, same);
  EXPECT_EQ(dot.parameterOf(P(5, 5, 5)), 0.0);
}

TEST(KvGePolyline3d, PlaneStraightnessAndBlocks) {
  const KvGePolyline3d polyline = bent();
  KvGePlane plane;
  ASSERT_TRUE(polyline.liesInPlane(plane));
  for (double t = 0; t <= 17; t += 0.5)
    EXPECT_TRUE(plane.isOnPlane(polyline.evalPoint(t)));
  KvGeLine3d line;
  EXPECT_FALSE(polyline.isStraight(line));
  const P alongZ[] = {{1, 2, 0}, {1, 2, 3}, {1, 2, 7}};
  const KvGePolyline3d straight(3, alongZ);
  ASSERT_TRUE(straight.isStraight(line));
  EXPECT_TRUE(line.isOn(P(1, 2, -40)));
  EXPECT_FALSE(line.isOn(P(1, 2.1, 1)));
  ASSERT_TRUE(straight.liesInPlane(plane));
  for (const P& p : alongZ)
    EXPECT_TRUE(plane.isOnPlane(p));
  const P skew[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}};
  EXPECT_FALSE(KvGePolyline3d(4, skew).liesInPlane(plane));

  KvGeBoundBlock3d block;
  polyline.axisAlignedBlock(block, KvGeParamInterval(2.0, 10.0));
  expectNear(block.lowerCorner(), P(1.2 - 1e-8, 1.6 - 1e-8, -1e-8), 1e-12);
  expectNear(block.upperCorner(), P(3 + 1e-8, 4 + 1e-8, 5 + 1e-8), 1e-12);
  KvGeParamInterval open(0.0, 1.0);
  open.boundedBelow = false;
  EXPECT_EQ(errorRaisedBy([&] { polyline.axisAlignedBlock(block, open); }), eInfinite);
  EXPECT_EQ(errorRaisedBy([&] { polyline.boundingBlock(block, open); }), eInfinite);
  EXPECT_EQ(errorRaisedBy([&] { KvGePolyline3d().evalPoint(0.0); }), eDegenerateGeometry);
  // Only a bounded curve can be followed by a polyline.
  const KvGeLine3d unbounded(P(0, 0, 0), V(1, 0, 0));
  EXPECT_EQ(errorRaisedBy([&] { KvGePolyline3d(unbounded, 1e-3); }), eInvalidInput);
}

TEST(KvGePolyline3d, StraightCurvesOfEveryDirectionLieInAPlaneHoldingThem) {
  const V directions[] = {{0, 0, 1}, {0, 0, -3}, {1, 0, 0}, {1, 1, 1}, {0, 2, 5}};
  for (const V& d : directions) {
    SCOPED_TRACE(d.x * 100 + d.y * 10 + d.z);
    const P start(1, -2, 3);
    const KvGeLineSeg3d segment(start, start + d);
    const P through[] = {start, start + d * 0.5, start + d};
    const KvGePolyline3d polyline(3, through);
    KvArray<double> knotValues{0, 0, 0, 1, 1, 1};
    // A straight quadratic spline answers through the curve base's own search.
    const KvGeNurbCurve3d spline(2, KvGeKnotSequence(knotValues, 1e-9),
                                 KvArray<P>{through[0], through[1], through[2]},
                                 KvArray<double>());
    for (const KvGeCurve3d* curve : {static_cast<const KvGeCurve3d*>(&segment),
                                     static_cast<const KvGeCurve3d*>(&polyline),
                                     static_cast<const KvGeCurve3d*>(&spline)}) {
      KvGePlane plane;
      ASSERT_TRUE(curve->liesInPlane(plane));
      for (int i = 0; i <= 10; ++i)
        EXPECT_TRUE(plane.isOnPlane(start + d * (i / 10.0)));
    }
  }
}

}  // namespace

}  // namespace kvgepolyline3dtest
