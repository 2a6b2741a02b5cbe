#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "KvError.h"
#include "KvGeBoundBlock3d.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurveTestSupport.h"
#include "KvGeErrorRecorder.h"
#include "KvGeEllipArc3d.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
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
      {0, {0, 0, 0}, {0.6, 0.8, 0}}, {2.5, {1.5, 2, 0}, {0.6, 0.8, 0}},
      {5, {3, 4, 0}, {0, 0, 1}},     {10, {3, 4, 5}, {0, 0, 1}},
      {17, {3, 4, 12}, {0, 0, 1}},   {-1, {-0.6, -0.8, 0}, {0.6, 0.8, 0}},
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

// Doubled end points (first or last segments of no length) change neither the shape nor the
// parameters: beyond either end the polyline goes on along its outermost segment that has a
// length, as the same polyline without them does. A single point still has nowhere to go.
TEST(KvGePolyline3d, DoubledEndPointsEvaluateBeyondTheEndsLikeTheEndsThemselves) {
  const P corners[] = {P(0, 0, 0), P(3, 4, 0), P(3, 4, 12)};
  const P doubledCorners[] = {P(0, 0, 0), P(0, 0, 0), P(3, 4, 0),
                              P(3, 4, 12), P(3, 4, 12), P(3, 4, 12)};
  const KvGePolyline3d plain(3, corners), doubled(6, doubledCorners);
  for (double t : {-1e6, -3.0, -5e-11, 0.0, 17.0, 17.0 + 5e-11, 20.0, 1e6}) {
    SCOPED_TRACE(t);
    KvArray<V> expected, got;
    const P p = plain.evaluate(t, 1, expected);
    expectNear(doubled.evaluate(t, 1, got), p);
    ASSERT_EQ(got.length(), 1);
    expectNear(got[0], expected[0]);
  }
  const P point[] = {P(1, 2, 3), P(1, 2, 3)};
  const KvGePolyline3d single(2, point);
  EXPECT_EQ(errorRaisedBy([&] { (void)single.evalPoint(1.0); }), eInvalidInput);
  EXPECT_EQ(errorRaisedBy([&] { (void)single.evalPoint(-1.0); }), eInvalidInput);
  expectNear(single.evalPoint(0.0), P(1, 2, 3));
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
                                 KvArray<P>{through[0], through[1], through[2]}, KvArray<double>());
    for (const KvGeCurve3d* curve :
         {static_cast<const KvGeCurve3d*>(&segment), static_cast<const KvGeCurve3d*>(&polyline),
          static_cast<const KvGeCurve3d*>(&spline)}) {
      KvGePlane plane;
      ASSERT_TRUE(curve->liesInPlane(plane));
      for (int i = 0; i <= 10; ++i)
        EXPECT_TRUE(plane.isOnPlane(start + d * (i / 10.0)));
    }
  }
}

TEST(KvGePolyline3d, AreasOfPiecesClosedByTheirChords) {
  // A square of side 2 turned into a tilted plane: knots 0, 2, 4, 6 (and 8 back at the start).
  const KvGeMatrix3d turn =
      KvGeMatrix3d::rotationMatrix(0.7, KvGeVector3d(1, 2, 3).unitCopy(), KvGePoint3d(1, 1, 1));
  KvArray<KvGePoint3d> corners;
  for (const KvGePoint3d& p : {KvGePoint3d(0, 0, 0), KvGePoint3d(2, 0, 0), KvGePoint3d(2, 2, 0),
                               KvGePoint3d(0, 2, 0), KvGePoint3d(0, 0, 0)})
    corners.append(turn * p);
  const KvGePolyline3d square(corners);
  struct Case {
    double start, end, area;
  };
  // [1, 5] keeps (1,0), (2,0), (2,2), (1,2): a 1 x 2 rectangle; [3, 3] is the whole square.
  const Case cases[] = {{0, 8, 4.0}, {3, 3, 4.0}, {1, 5, 2.0}, {0, 4, 2.0}, {1, 3, 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    double value = -1.0;
    ASSERT_TRUE(square.area(c.start, c.end, value));
    EXPECT_NEAR(value, c.area, 1e-12);
  }
  KvArray<KvGePoint3d> warped;
  for (const KvGePoint3d& p :
       {KvGePoint3d(0, 0, 0), KvGePoint3d(2, 0, 0), KvGePoint3d(2, 2, 0), KvGePoint3d(0, 2, 1)})
    warped.append(p);
  double value = -1.0;
  EXPECT_FALSE(KvGePolyline3d(warped).area(0, 0, value));
  EXPECT_EQ(value, -1.0);
}

TEST(KvGePolyline3d, OrientedBlocksFollowThePrincipalAxes) {
  // A 4 x 1 rectangle turned out of every coordinate plane: its block is the rectangle itself,
  // 1e-8 thick, whatever the turn.
  const KvGeMatrix3d turn =
      KvGeMatrix3d::rotationMatrix(1.1, KvGeVector3d(3, -1, 2).unitCopy(), KvGePoint3d(5, 0, 2));
  KvArray<KvGePoint3d> corners;
  for (const KvGePoint3d& p :
       {KvGePoint3d(0, 0, 0), KvGePoint3d(4, 0, 0), KvGePoint3d(4, 1, 0), KvGePoint3d(0, 1, 0)})
    corners.append(turn * p);
  const KvGePolyline3d rectangle(corners);
  KvGeBoundBlock3d block;
  rectangle.boundingBlock(block);
  EXPECT_FALSE(block.isBox());
  KvGePoint3d base;
  KvGeVector3d sides[3];
  block.getBaseAndSides(base, sides[0], sides[1], sides[2]);
  std::vector<double> lengths = {sides[0].length(), sides[1].length(), sides[2].length()};
  std::sort(lengths.begin(), lengths.end());
  EXPECT_NEAR(lengths[0], 2e-8, 1e-12);
  EXPECT_NEAR(lengths[1], 1 + 2e-8, 1e-12);
  EXPECT_NEAR(lengths[2], 4 + 2e-8, 1e-12);
  for (int i = 0; i <= 100; ++i)
    EXPECT_TRUE(block.containsPoint(rectangle.evalPoint(9.0 * i / 100)));
  // A piece: from the middle of the first side to the middle of the second.
  KvGeParamInterval piece(2.0, 4.5);
  rectangle.boundingBlock(block, piece);
  block.getBaseAndSides(base, sides[0], sides[1], sides[2]);
  lengths = {sides[0].length(), sides[1].length(), sides[2].length()};
  std::sort(lengths.begin(), lengths.end());
  EXPECT_NEAR(lengths[0], 2e-8, 1e-9);
  EXPECT_TRUE(block.containsPoint(rectangle.evalPoint(2.0)));
  EXPECT_TRUE(block.containsPoint(rectangle.evalPoint(4.5)));
  EXPECT_FALSE(block.containsPoint(rectangle.evalPoint(0.5)));
  EXPECT_EQ(errorRaisedBy([&] {
              KvGeParamInterval open(true, 0.0);
              rectangle.boundingBlock(block, open);
            }),
            eInfinite);
}

TEST(KvGePolyline3d, OrientedBlocksHoldNearlySquareRings) {
  // Rings whose two spreads in their plane nearly coincide, turned at random: the block still
  // holds every vertex (its axes must be a frame for its corners to enclose what was measured
  // along them).
  std::mt19937_64 random(3177);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int trial = 0; trial < 240; ++trial) {
    const double eps = std::pow(10.0, -1 - trial % 12);
    const KvGeMatrix3d turn = KvGeMatrix3d::rotationMatrix(
        3.0 * unit(random), KvGeVector3d(unit(random), unit(random), unit(random)).unitCopy(),
        KvGePoint3d(unit(random), unit(random), unit(random)));
    KvArray<KvGePoint3d> corners;
    for (const KvGePoint3d& p : {KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0),
                                 KvGePoint3d(1, 1 + eps, 0), KvGePoint3d(0, 1 + eps, 0)})
      corners.append(turn * p);
    const KvGePolyline3d ring(corners);
    KvGeBoundBlock3d block;
    ring.boundingBlock(block);
    SCOPED_TRACE(trial);
    for (const KvGePoint3d& p : corners) EXPECT_TRUE(block.containsPoint(p));
  }
}

TEST(KvGePolyline3d, CurveAreasThroughTheirPolylines) {
  constexpr double kPi = 3.14159265358979323846;
  const KvGeCircArc3d circle(KvGePoint3d(1, 2, 3), KvGeVector3d(1, 1, 0), 2.0);
  const KvGeEllipArc3d ellipse(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                               3.0, 1.0);
  struct Case {
    const char* what;
    const KvGeCurve3d& curve;
    double start, end, area;
  };
  // Closed forms: a disc, a half disc, an elliptic segment (quarter sector less its triangle).
  const Case cases[] = {
      {"circle", circle, 0.0, 0.0, 4 * kPi},
      {"half circle", circle, 0.0, kPi, 2 * kPi},
      {"quarter ellipse and chord", ellipse, 0.0, kPi / 2, 3 * kPi / 4 - 1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double value = -1.0;
    ASSERT_TRUE(c.curve.area(c.start, c.end, value));
    EXPECT_NEAR(value, c.area, 1e-4 * c.area);
  }
}

}  // namespace

TEST(KvGePolyline3d, PlanViewIsThePolylineOfTheVerticesXAndY) {
  // (0,0,0), (3,4,0), (3,4,12), then (6,8,12): the rise vanishes from the plan.
  const P corners[] = {P(0, 0, 0), P(3, 4, 0), P(3, 4, 12), P(6, 8, 12)};
  const KvGePolyline3d polyline(4, corners);
  std::unique_ptr<KvGeCurve2d> plan(polyline.convertTo2d());
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ(plan->kind(), kPolyline2d);
  KvGeParamInterval range;
  plan->getInterval(range);
  EXPECT_NEAR(range.upperBound, 10.0, 1e-12);
  for (int i = 0; i <= 100; ++i) {
    const KvGePoint2d p = plan->evalPoint(10.0 * i / 100);
    // Every plan point lies on the line y = 4x/3 between the plan's ends.
    EXPECT_NEAR(p.y, 4.0 * p.x / 3.0, 1e-12);
    EXPECT_NEAR(std::hypot(p.x, p.y), 10.0 * i / 100, 1e-12);
  }
}

TEST(KvGePolyline3d, SetPointAtChecksTheIndexBeforeWriting) {
  const KvGePoint3d corners[] = {KvGePoint3d(0, 0, 0), KvGePoint3d(3, 4, 0), KvGePoint3d(3, 4, 12)};
  KvGePolyline3d polyline(3, corners);
  for (int32_t bad : {-1, 3, 1000000}) {
    EXPECT_EQ(kvgecurvetest::errorRaisedBy([&] { polyline.setPointAt(bad, KvGePoint3d(9, 9, 9)); }),
              eInvalidInput);
  }
  for (int32_t i = 0; i < 3; ++i)
    kvgecurvetest::expectNear(polyline.vertexAtIndex(i), corners[i]);
  EXPECT_NEAR(polyline.length(), 17.0, 1e-12);
  // A moved vertex moves the knots after it: the parameter stays the chord length.
  polyline.setPointAt(2, KvGePoint3d(3, 4, 5));
  EXPECT_NEAR(polyline.length(), 10.0, 1e-12);
  kvgecurvetest::expectNear(polyline.evalPoint(7.5), KvGePoint3d(3, 4, 2.5), 1e-12);
}

}  // namespace kvgepolyline3dtest

namespace kvgepolyline3dtest {

TEST(KvGePolyline3d, PointerAndCountAreCheckedBeforeReading) {
  const KvGePoint3d corners[] = {KvGePoint3d(0, 0, 0), KvGePoint3d(3, 4, 0)};
  struct Case {
    int32_t count;
    const KvGePoint3d* points;
    KvResult code;
    int32_t vertices;
  };
  const Case cases[] = {{2, corners, eOk, 2},
                        {0, nullptr, eOk, 0},
                        {3, nullptr, eInvalidInput, 0},
                        {-1, corners, eInvalidInput, 0}};
  for (const Case& c : cases) {
    std::unique_ptr<KvGePolyline3d> polyline;
    EXPECT_EQ(kvgecurvetest::errorRaisedBy(
                  [&] { polyline = std::make_unique<KvGePolyline3d>(c.count, c.points); }),
              c.code)
        << c.count;
    if (c.code != eOk) continue;
    EXPECT_EQ(polyline->numFitPoints(), c.vertices);
  }
  // A handler that returns leaves the polyline empty.
  KvGeErrorRecorder recorder;
  const KvGePolyline3d empty(5, nullptr);
  EXPECT_EQ(empty.numFitPoints(), 0);
  ASSERT_EQ(KvGeErrorRecorder::codes().size(), 1u);
}

}  // namespace kvgepolyline3dtest
