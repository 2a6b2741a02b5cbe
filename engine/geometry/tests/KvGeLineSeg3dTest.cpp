#include <gtest/gtest.h>

#include <memory>

#include "KvGeCurveTestSupport.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvTestSupport.h"

namespace kvgelineseg3dtest {

using namespace kvgecurvetest;

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;

}  // namespace

TEST(KvGeLineSeg3d, TwoPointsSpanTheUnitRange) {
  const KvGeLineSeg3d seg(P{1, 2, 3}, P{4, 6, 3});
  KvGeParamInterval range;
  P start, end;
  seg.getInterval(range, start, end);
  EXPECT_TRUE(range.boundedBelow && range.boundedAbove);
  EXPECT_EQ(range.lowerBound, 0.0);
  EXPECT_EQ(range.upperBound, 1.0);
  EXPECT_EQ(seg.startPoint(), P(1, 2, 3));
  EXPECT_EQ(seg.endPoint(), P(4, 6, 3));
  expectNear(start, {1, 2, 3});
  expectNear(end, {4, 6, 3});
  expectNear(seg.midPoint(), {2.5, 4, 3});
  EXPECT_NEAR(seg.length(), 5.0, 1e-15);
  EXPECT_NEAR(seg.length(1.0, 0.5), -2.5, 1e-15);  // signed
  EXPECT_NEAR(seg.paramAtLength(0.2, 2.5), 0.7, 1e-15);
  EXPECT_NEAR(seg.paramAtLength(0.2, 2.5, false), -0.3, 1e-15);
  EXPECT_FALSE(seg.isClosed());
  double period = 7;
  EXPECT_FALSE(seg.isPeriodic(period));
}

TEST(KvGeLineSeg3d, EvaluateGivesTheDirectionThenZeros) {
  const KvGeLineSeg3d seg(P{1, 0, 0}, V{0, 2, 0});
  V d[3] = {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}};
  expectNear(seg.evaluate(0.5, 3, d), {1, 1, 0});
  expectNear(d[0], {0, 2, 0});
  expectNear(d[1], {0, 0, 0});
  expectNear(d[2], {0, 0, 0});
  KvArray<V> derivatives;
  derivatives.pushBack(V{5, 5, 5});
  expectNear(seg.evaluate(2.0, 0, derivatives), {1, 4, 0});
  EXPECT_TRUE(derivatives.isEmpty());
}

TEST(KvGeLineSeg3d, ReverseAndSetIntervalKeepTheCarrier) {
  KvGeLineSeg3d seg(P{0, 0, 0}, V{1, 0, 0});
  ASSERT_TRUE(seg.setInterval(KvGeParamInterval(2.0, 5.0)));
  EXPECT_EQ(seg.originPoint(), P(0, 0, 0));
  expectNear(seg.startPoint(), {2, 0, 0});
  expectNear(seg.endPoint(), {5, 0, 0});
  seg.reverseParam();
  KvGeParamInterval range;
  seg.getInterval(range);
  EXPECT_EQ(range.lowerBound, 2.0);
  EXPECT_EQ(range.upperBound, 5.0);
  expectNear(seg.startPoint(), {5, 0, 0});
  expectNear(seg.endPoint(), {2, 0, 0});
  for (double t = 2; t <= 5; t += 0.5) EXPECT_TRUE(seg.isOn(seg.evalPoint(t)));
  seg.set(P{1, 1, 1}, P{1, 1, 3});
  seg.getInterval(range);
  EXPECT_EQ(range.lowerBound, 0.0);
  EXPECT_EQ(range.upperBound, 1.0);
}

TEST(KvGeLineSeg3d, ParameterProjectionIsUnclampedClosestPointIsClamped) {
  const KvGeLineSeg3d seg(P{0, 0, 0}, P{2, 0, 0});
  struct Case {
    P point;
    double param;         // the foot of the perpendicular
    P closest;            // within the segment
    double distance;
    bool on;
  };
  const Case cases[] = {
      {{1, 1, 0}, 0.5, {1, 0, 0}, 1.0, false},
      {{3, 0, 0}, 1.5, {2, 0, 0}, 1.0, false},
      {{-1, 0, 1}, -0.5, {0, 0, 0}, std::sqrt(2.0), false},
      {{1.5, 0, 0}, 0.75, {1.5, 0, 0}, 0.0, true},
      {{2, 0, 0}, 1.0, {2, 0, 0}, 0.0, true},
      {{2, 1e-11, 0}, 1.0, {2, 0, 0}, 1e-11, true},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(seg.parameterOf(c.point), c.param, 1e-15);
    double param = -9;
    expectNear(seg.closestPointTo(c.point, param, nullptr), c.closest);
    EXPECT_NEAR(param, std::clamp(c.param, 0.0, 1.0), 1e-15);
    EXPECT_NEAR(seg.distanceTo(c.point), c.distance, 1e-15);
    EXPECT_EQ(seg.isOn(c.point), c.on);
  }
  EXPECT_NEAR(seg.parameterOf(P{5, 0, 0}, KvGeParamInterval(0.25, 0.75)), 0.75, 0);
}

TEST(KvGeLinearEnt3d, OnTestsOfLineRayAndSegment) {
  const KvGeLine3d line(P{0, 0, 0}, V{2, 0, 0});
  const KvGeRay3d ray(P{0, 0, 0}, V{2, 0, 0});
  const KvGeLineSeg3d seg(P{0, 0, 0}, V{2, 0, 0});
  struct Case {
    P point;
    bool onLine, onRay, onSeg;
  };
  const Case cases[] = {
      {{-1, 0, 0}, true, false, false},
      {{0, 0, 0}, true, true, true},
      {{1, 0, 0}, true, true, true},
      {{3, 0, 0}, true, true, false},
      {{1, 1e-3, 0}, false, false, false},
      {{2, 5e-11, 0}, true, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(line.isOn(c.point), c.onLine) << c.point.x;
    EXPECT_EQ(ray.isOn(c.point), c.onRay) << c.point.x;
    EXPECT_EQ(seg.isOn(c.point), c.onSeg) << c.point.x;
  }
  // Parameter tests: the segment's range widened by tol.equalVector, the ray from 0 on.
  EXPECT_TRUE(seg.isOn(1.0 + 5e-11));
  EXPECT_FALSE(seg.isOn(1.0 + 1e-9));
  EXPECT_TRUE(ray.isOn(1e9));
  EXPECT_FALSE(ray.isOn(-1e-9));
  EXPECT_TRUE(line.isOn(-1e9));
  double param = 9;
  EXPECT_FALSE(ray.isOn(P{-1, 0, 0}, param));
  EXPECT_EQ(param, 0.0);
  EXPECT_TRUE(ray.isOn(P{4, 0, 0}, param));
  EXPECT_EQ(param, 2.0);
}

TEST(KvGeLinearEnt3d, ZeroDirectionsAreDegenerate) {
  int32_t type = -1;
  EXPECT_TRUE(KvGeLineSeg3d(P{1, 1, 1}, V{1e-11, 1e-11, 1e-11}).isDegenerate(type));
  EXPECT_EQ(type, kPosition3d);
  type = -1;
  EXPECT_FALSE(KvGeLineSeg3d(P{1, 1, 1}, V{1e-9, 0, 0}).isDegenerate(type));
  EXPECT_EQ(type, -1);
  const KvGeLineSeg3d point(P{1, 2, 3}, P{1, 2, 3});
  EXPECT_EQ(point.parameterOf(P{5, 5, 5}), 0.0);
  EXPECT_TRUE(point.isOn(P{1, 2, 3}));
  EXPECT_FALSE(point.isOn(P{1, 2, 3.001}));
}

TEST(KvGeLinearEnt3d, SplitPieces) {
  KvGeCurve3d* a = nullptr;
  KvGeCurve3d* b = nullptr;
  const KvGeLineSeg3d seg(P{0, 0, 0}, P{4, 0, 0});
  seg.getSplitCurves(0.25, a, b);
  std::unique_ptr<KvGeCurve3d> first(a), second(b);
  ASSERT_TRUE(first && second);
  ASSERT_EQ(first->kind(), kLineSeg3d);
  expectNear(static_cast<KvGeLineSeg3d&>(*first).startPoint(), {0, 0, 0});
  expectNear(static_cast<KvGeLineSeg3d&>(*first).endPoint(), {1, 0, 0});
  expectNear(static_cast<KvGeLineSeg3d&>(*second).endPoint(), {4, 0, 0});
  for (double at : {0.0, 1.0, 1.0 + 5e-11, 1.5, -0.5}) {
    seg.getSplitCurves(at, a, b);
    EXPECT_EQ(a, nullptr) << at;
    EXPECT_EQ(b, nullptr) << at;
  }
  // A line splits into two rays that meet at the point, the first one running up to it.
  const KvGeLine3d line(P{0, 0, 0}, V{1, 0, 0});
  line.getSplitCurves(2.0, a, b);
  first.reset(a);
  second.reset(b);
  ASSERT_EQ(first->kind(), kRay3d);
  ASSERT_EQ(second->kind(), kRay3d);
  P end, start;
  EXPECT_FALSE(first->hasStartPoint(start));
  ASSERT_TRUE(first->hasEndPoint(end));
  ASSERT_TRUE(second->hasStartPoint(start));
  expectNear(end, {2, 0, 0});
  expectNear(start, {2, 0, 0});
  EXPECT_TRUE(first->isOn(P{-5, 0, 0}));
  EXPECT_FALSE(first->isOn(P{3, 0, 0}));
  EXPECT_TRUE(second->isOn(P{3, 0, 0}));
  // A ray: a segment from its origin and a ray onward.
  const KvGeRay3d ray(P{1, 1, 0}, V{0, 2, 0});
  ray.getSplitCurves(1.0, a, b);
  first.reset(a);
  second.reset(b);
  ASSERT_EQ(first->kind(), kLineSeg3d);
  expectNear(static_cast<KvGeLineSeg3d&>(*first).endPoint(), {1, 3, 0});
  ASSERT_EQ(second->kind(), kRay3d);
  expectNear(static_cast<KvGeRay3d&>(*second).originPoint(), {1, 3, 0});
}

TEST(KvGeRay3d, IntervalShapeReversalAndEquality) {
  KvGeRay3d ray(P{1, 0, 0}, V{0, 0, 3});
  EXPECT_FALSE(ray.setInterval(KvGeParamInterval(0.0, 1.0)));
  ray.reverseParam();
  KvGeParamInterval range;
  ray.getInterval(range);
  EXPECT_TRUE(range.boundedAbove);
  EXPECT_FALSE(range.boundedBelow);
  ray.reverseParam();
  ray.getInterval(range);
  EXPECT_TRUE(range.boundedBelow);
  EXPECT_FALSE(range.boundedAbove);
  EXPECT_TRUE(ray.isEqualTo(KvGeRay3d(P{1, 0, 0}, V{0, 0, 3})));
  EXPECT_TRUE(ray.setInterval(KvGeParamInterval(true, 2.0)));
  // The start parameter takes no part in equality.
  EXPECT_TRUE(ray.isEqualTo(KvGeRay3d(P{1, 0, 0}, V{0, 0, 3})));
  // Segments compare their ranges exactly.
  KvGeLineSeg3d seg(P{0, 0, 0}, V{1, 0, 0});
  const KvGeLineSeg3d other(seg);
  EXPECT_TRUE(seg.isEqualTo(other));
  seg.setInterval(KvGeParamInterval(0.0, 1 + 1e-15));
  EXPECT_FALSE(seg.isEqualTo(other));
}

TEST(KvGeLinearEnt3d, ExtentsOfTheEnds) {
  const KvGeLine3d line(P{1, 2, 3}, V{1, 1, 1});
  const KvGeExtents3d point = line.calcExtents();
  EXPECT_EQ(point.minPoint, P(1, 2, 3));
  EXPECT_EQ(point.maxPoint, P(1, 2, 3));
  const KvGeParamInterval range(-1.0, 2.0);
  const KvGeExtents3d box = line.calcExtents(&range);
  EXPECT_EQ(box.minPoint, P(0, 1, 2));
  EXPECT_EQ(box.maxPoint, P(3, 4, 5));
  const KvGeLineSeg3d seg(P{3, 0, 0}, P{0, 4, -1});
  const KvGeMatrix3d frame = KvGeMatrix3d::uniformScaleMatrix(2.0);
  const KvGeExtents3d inFrame = seg.calcExtents(nullptr, &frame);
  expectNear(inFrame.minPoint, {0, 0, -0.5});
  expectNear(inFrame.maxPoint, {1.5, 2, 0});
}

TEST(KvGeLineSeg3d, TransformsAsItsPoints) {
  KvGeLineSeg3d seg(P{1, 0, 0}, P{1, 2, 0});
  seg.setInterval(KvGeParamInterval(-1.0, 3.0));
  const KvGeMatrix3d m = KvGeMatrix3d::rotationMatrix(0.7, V{1, 1, 1}, P{2, 0, 1}) *
                         KvGeMatrix3d::uniformScaleMatrix(1.5, P{0, 1, 0});
  const P before[] = {seg.startPoint(), seg.evalPoint(0.3), seg.endPoint()};
  seg.transformBy(m);
  const double params[] = {-1, 0.3, 3};
  for (int i = 0; i < 3; ++i) {
    P expected = before[i];
    expectNear(seg.evalPoint(params[i]), expected.applyMatrix(m), 1e-12);
  }
}

}  // namespace kvgelineseg3dtest
