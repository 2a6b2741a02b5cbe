#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCylinder.h"
#include "KvGeEntityKind.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeLinearCurves.h"
#include "KvGeMatrix2d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"

namespace kvgelinearcurvestest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;

TEST(KvGeLinearCurves, TheIntervalsBoundsChooseTheClassAndKeepTheParametrisation) {
  struct Case {
    KvGeParamInterval interval;
    int32_t kind;
    double probe;  // a parameter inside the interval on segments and lines
  };
  const P origin(1, 2, 3);
  const V direction(2, 0, -1);
  const Case cases[] = {
      {KvGeParamInterval(-1.0, 4.0), kLineSeg3d, 2.5},
      {KvGeParamInterval(true, 1.5), kRay3d, 0.0},
      {KvGeParamInterval(false, 1.5), kRay3d, 0.0},
      {KvGeParamInterval(), kLine3d, -7.0},
  };
  for (const Case& c : cases) {
    std::unique_ptr<KvGeCurve3d> curve(kvgeMakeLinearCurve3d(origin, direction, c.interval));
    ASSERT_TRUE(curve);
    EXPECT_EQ(curve->kind(), c.kind);
    KvGeParamInterval got;
    curve->getInterval(got);
    EXPECT_EQ(got.boundedBelow, c.interval.boundedBelow);
    EXPECT_EQ(got.boundedAbove, c.interval.boundedAbove);
    if (c.kind != kRay3d) {
      EXPECT_LT(curve->evalPoint(c.probe).distanceTo(origin + direction * c.probe), 1e-12);
    }
  }
}

TEST(KvGeLinearCurves, RayBoundedAboveStartsAtTheUpperEndAndRunsInTheDirection) {
  const P origin(0, 0, 0);
  const V direction(1, 0, 0);
  std::unique_ptr<KvGeCurve3d> ray(
      kvgeMakeLinearCurve3d(origin, direction, KvGeParamInterval(false, 3.0)));
  KvGeParamInterval range;
  ray->getInterval(range);
  ASSERT_TRUE(range.boundedAbove);
  EXPECT_FALSE(range.boundedBelow);
  // The bounded end is the point at upper * direction, reached as the parameter grows.
  EXPECT_LT(ray->evalPoint(range.upperBound).distanceTo(P(3, 0, 0)), 1e-12);
  const P before = ray->evalPoint(range.upperBound - 1.0);
  EXPECT_LT(before.distanceTo(P(2, 0, 0)), 1e-12);
  // Below only: starts at lower * direction, away from the origin.
  std::unique_ptr<KvGeCurve3d> up(
      kvgeMakeLinearCurve3d(origin, direction, KvGeParamInterval(true, -2.0)));
  KvGeParamInterval upRange;
  up->getInterval(upRange);
  EXPECT_LT(up->evalPoint(upRange.lowerBound).distanceTo(P(-2, 0, 0)), 1e-12);
}

// A ray starts at its bounded end and, as its parameter grows, moves along the given direction:
// away from that end when bounded below, towards it when bounded above.
TEST(KvGeLinearCurves, RaysOfBothDimensionsRunInTheGivenDirection) {
  struct Case {
    bool boundedBelow;
    double bound;
  };
  const Case cases[] = {{true, -2.0}, {true, 1.5}, {false, 3.0}, {false, -0.5}};
  const P origin3(1, -1, 2);
  const V direction3(0.5, 2, -1);
  const KvGePoint2d origin2(-1, 3);
  const KvGeVector2d direction2(2, -0.5);
  for (const Case& c : cases) {
    const KvGeParamInterval interval(c.boundedBelow, c.bound);
    std::unique_ptr<KvGeCurve3d> ray3(kvgeMakeLinearCurve3d(origin3, direction3, interval));
    std::unique_ptr<KvGeCurve2d> ray2(kvgeMakeLinearCurve2d(origin2, direction2, interval));
    ASSERT_EQ(ray3->kind(), kRay3d);
    ASSERT_EQ(ray2->kind(), kRay2d);
    KvGeParamInterval range3, range2;
    ray3->getInterval(range3);
    ray2->getInterval(range2);
    EXPECT_EQ(range3.boundedBelow, c.boundedBelow);
    EXPECT_EQ(range2.boundedBelow, c.boundedBelow);
    const double end3 = c.boundedBelow ? range3.lowerBound : range3.upperBound;
    const double end2 = c.boundedBelow ? range2.lowerBound : range2.upperBound;
    const double inside = c.boundedBelow ? 1.0 : -1.0;
    EXPECT_LT(ray3->evalPoint(end3).distanceTo(origin3 + direction3 * c.bound), 1e-12) << c.bound;
    EXPECT_LT(ray2->evalPoint(end2).distanceTo(origin2 + direction2 * c.bound), 1e-12) << c.bound;
    EXPECT_LT(ray3->evalPoint(end3 + inside)
                  .distanceTo(origin3 + direction3 * (c.bound + inside)), 1e-12) << c.bound;
    EXPECT_LT(ray2->evalPoint(end2 + inside)
                  .distanceTo(origin2 + direction2 * (c.bound + inside)), 1e-12) << c.bound;
  }
}

TEST(KvGeLinearCurves, TwoDimensionalFormsMatchTheThreeDimensionalOnes) {
  const KvGePoint2d origin(1, 1);
  const KvGeVector2d direction(0, 2);
  std::unique_ptr<KvGeCurve2d> segment(
      kvgeMakeLinearCurve2d(origin, direction, KvGeParamInterval(1.0, 2.0)));
  EXPECT_EQ(segment->kind(), kLineSeg2d);
  EXPECT_LT(segment->evalPoint(1.5).distanceTo(KvGePoint2d(1, 4)), 1e-12);
  std::unique_ptr<KvGeCurve2d> ray(
      kvgeMakeLinearCurve2d(origin, direction, KvGeParamInterval(false, 1.0)));
  EXPECT_EQ(ray->kind(), kRay2d);
  std::unique_ptr<KvGeCurve2d> line(kvgeMakeLinearCurve2d(origin, direction, {}));
  EXPECT_EQ(line->kind(), kLine2d);
  EXPECT_LT(line->evalPoint(-1).distanceTo(KvGePoint2d(1, -1)), 1e-12);
}

TEST(KvGeLinearCurves, ThroughPointsSegmentTakesTheGivenParameters) {
  const P p0(1, 1, 1), p1(5, 3, 1);
  std::unique_ptr<KvGeLineSeg3d> s(kvgeMakeLinearCurveThroughPoints3d(p0, p1, 2.0, 4.0));
  KvGeParamInterval range;
  s->getInterval(range);
  EXPECT_DOUBLE_EQ(range.lowerBound, 2.0);
  EXPECT_DOUBLE_EQ(range.upperBound, 4.0);
  EXPECT_LT(s->evalPoint(2.0).distanceTo(p0), 1e-12);
  EXPECT_LT(s->evalPoint(4.0).distanceTo(p1), 1e-12);
  // The origin of the parametrisation lies at 0: two steps back from p0.
  EXPECT_LT(s->evalPoint(0.0).distanceTo(P(-3, -1, 1)), 1e-12);
  std::unique_ptr<KvGeLineSeg2d> s2(
      kvgeMakeLinearCurveThroughPoints2d(KvGePoint2d(0, 0), KvGePoint2d(2, 2), -1.0, 1.0));
  EXPECT_LT(s2->evalPoint(0.0).distanceTo(KvGePoint2d(1, 1)), 1e-12);
  EXPECT_LT(s2->evalPoint(-1.0).distanceTo(KvGePoint2d(0, 0)), 1e-12);
  EXPECT_LT(s2->evalPoint(1.0).distanceTo(KvGePoint2d(2, 2)), 1e-12);
  KvGeParamInterval range2;
  s2->getInterval(range2);
  EXPECT_DOUBLE_EQ(range2.lowerBound, -1.0);
  EXPECT_DOUBLE_EQ(range2.upperBound, 1.0);
}

TEST(KvGeLinearCurves, IsoLinesOfACylinderRunAlongItsAxis) {
  // Cylinder: u runs along the axis (straight), v around.
  const KvGeCylinder cylinder(2.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), KvGeParamInterval(0.0, 5.0),
                              -3.0, 3.0);
  std::unique_ptr<KvGeLineSeg3d> segment(
      kvgeMakeSurfaceIsoLineSegment(cylinder, false, 0.5, KvGeParamInterval(1.0, 4.0)));
  for (double u : {1.0, 2.5, 4.0})
    EXPECT_LT(segment->evalPoint(u).distanceTo(cylinder.evalPoint(KvGePoint2d(u, 0.5))), 1e-12);
  std::unique_ptr<KvGeLine3d> line(kvgeMakeSurfaceIsoLine(cylinder, false, 0.5));
  EXPECT_LT(line->evalPoint(7.0).distanceTo(cylinder.evalPoint(KvGePoint2d(7.0, 0.5))), 1e-12);
  // A plane is straight both ways: along v at u = 2.
  const KvGePlane plane(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0));
  std::unique_ptr<KvGeLine3d> alongV(kvgeMakeSurfaceIsoLine(plane, true, 2.0));
  EXPECT_LT(alongV->evalPoint(3.0).distanceTo(P(2, 3, 0)), 1e-12);
  // The segment form along v takes the interval given: from u = 2, v = -1 to u = 2, v = 5.
  std::unique_ptr<KvGeLineSeg3d> alongVSegment(
      kvgeMakeSurfaceIsoLineSegment(plane, true, 2.0, KvGeParamInterval(-1.0, 5.0)));
  KvGeParamInterval alongVRange;
  alongVSegment->getInterval(alongVRange);
  EXPECT_DOUBLE_EQ(alongVRange.lowerBound, -1.0);
  EXPECT_DOUBLE_EQ(alongVRange.upperBound, 5.0);
  EXPECT_LT(alongVSegment->evalPoint(-1.0).distanceTo(P(2, -1, 0)), 1e-12);
  EXPECT_LT(alongVSegment->evalPoint(5.0).distanceTo(P(2, 5, 0)), 1e-12);
}

}  // namespace

}  // namespace kvgelinearcurvestest

TEST(KvGeLinearCurves, BothEndsOfASegmentAtOnceAreTheBitsOfItsStartAndEndPoints) {
  const auto sameBits = [](const KvGePoint2d& p, const KvGePoint2d& q) {
    return std::memcmp(&p.x, &q.x, sizeof(double)) == 0 &&
           std::memcmp(&p.y, &q.y, sizeof(double)) == 0;
  };
  // Segments whose ends come back rounded, with a negative zero, over another range, reversed
  // and moved: in every one the two reads agree to the bit.
  const std::function<KvGeLineSeg2d()> cases[] = {
      [] { return KvGeLineSeg2d(KvGePoint2d(0.1, 0.7), KvGePoint2d(-0.3, 1e17)); },
      [] { return KvGeLineSeg2d(KvGePoint2d(-0.0, 2.0), KvGePoint2d(-0.0, -0.0)); },
      [] { return KvGeLineSeg2d(KvGePoint2d(3.0, -1.0), KvGeVector2d(1.0 / 3.0, 2.0 / 7.0)); },
      [] {
        KvGeLineSeg2d s(KvGePoint2d(1.0, 1.0), KvGeVector2d(0.1, -0.2));
        s.setInterval(KvGeParamInterval(-2.5, 7.25));
        return s;
      },
      [] {
        KvGeLineSeg2d s(KvGePoint2d(0.3, 0.6), KvGePoint2d(0.9, -0.4));
        s.reverseParam();
        return s;
      },
      [] {
        KvGeLineSeg2d s(KvGePoint2d(0.3, 0.6), KvGePoint2d(0.9, -0.4));
        s.transformBy(KvGeMatrix2d::rotationMatrix(0.7));
        return s;
      },
  };
  for (const auto& make : cases) {
    const KvGeLineSeg2d s = make();
    KvGePoint2d start, end, expectedStart, expectedEnd;
    s.endPoints(start, end);
    s.pointAtStart(expectedStart);
    s.pointAtEnd(expectedEnd);
    EXPECT_TRUE(sameBits(start, expectedStart)) << start.x << " " << start.y;
    EXPECT_TRUE(sameBits(end, expectedEnd)) << end.x << " " << end.y;
  }
}
