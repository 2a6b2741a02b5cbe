#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "KvError.h"
#include "KvGeBoundBlock3d.h"
#include "KvGeCurve3dImpl.h"
#include "KvGeCircArc3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbTestSupport.h"
#include "KvTestSupport.h"

namespace kvgecurvepairclosesttest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
constexpr double kPi = std::numbers::pi;

std::vector<P> samples(const KvGeCurve3d& curve, int n) {
  KvGeParamInterval interval;
  curve.getInterval(interval);
  std::vector<P> points;
  points.reserve(size_t(n) + 1);
  for (int i = 0; i <= n; ++i)
    points.push_back(
        curve.evalPoint(interval.lowerBound + (interval.upperBound - interval.lowerBound) * i / n));
  return points;
}

// The nearest pair of a 2000 x 2000 grid of samples: an upper bound of the true distance that
// knows nothing of the search.
double gridDistance(const KvGeCurve3d& a, const KvGeCurve3d& b) {
  const std::vector<P> pa = samples(a, 2000), pb = samples(b, 2000);
  double best = std::numeric_limits<double>::max();
  for (const P& p : pa)
    for (const P& q : pb)
      best = std::min(best, (p - q).lengthSqrd());
  return std::sqrt(best);
}

using kvgenurbtest::knots;

TEST(KvGeCurvePairClosest, NoGridPairBeatsTheAnswer) {
  struct Case {
    const char* what;
    std::unique_ptr<KvGeCurve3d> a, b;
  };
  std::vector<Case> cases;
  cases.push_back({"segment and circle",
                   std::make_unique<KvGeLineSeg3d>(P(-3, 2.5, 1), P(4, 3, -1)),
                   std::make_unique<KvGeCircArc3d>(P(0, 0, 0), V(0, 0, 1), 2.0)});
  cases.push_back(
      {"two ellipses",
       std::make_unique<KvGeEllipArc3d>(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 3.0, 1.0),
       std::make_unique<KvGeEllipArc3d>(P(5, 1, 0.5), V(1, 1, 0), V(-1, 1, 0.2), 2.0, 0.7)});
  cases.push_back({"skew segments", std::make_unique<KvGeLineSeg3d>(P(-5, 0, 0), P(5, 0, 0)),
                   std::make_unique<KvGeLineSeg3d>(P(1, -5, 2), P(2, 5, 3))});
  cases.push_back({"parallel segments", std::make_unique<KvGeLineSeg3d>(P(0, 0, 0), P(4, 0, 0)),
                   std::make_unique<KvGeLineSeg3d>(P(1, 1, 1), P(7, 1, 1))});
  cases.push_back(
      {"segment and spline", std::make_unique<KvGeLineSeg3d>(P(0, 3, 0), P(6, 3.5, 0.5)),
       std::make_unique<KvGeNurbCurve3d>(
           3, knots({0, 0, 0, 0, 1, 2, 2, 2, 2}),
           KvArray<P>{P(0, 0, 0), P(1, 2, 0), P(3, -1, 1), P(4, 3, 0), P(6, 0, 0)},
           KvArray<double>())});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    P onOther;
    const P onThis = c.a->closestPointTo(*c.b, onOther);
    const double answer = onThis.distanceTo(onOther);
    // Both points lie on their curves.
    EXPECT_NEAR(c.a->distanceTo(onThis), 0.0, 1e-9);
    EXPECT_NEAR(c.b->distanceTo(onOther), 0.0, 1e-9);
    EXPECT_LE(answer, gridDistance(*c.a, *c.b) + 1e-9);
    // The same pair seen from the other curve.
    P back;
    const P fromOther = c.b->closestPointTo(*c.a, back);
    EXPECT_NEAR(fromOther.distanceTo(back), answer, 1e-7);
  }
}

TEST(KvGeCurvePairClosest, NonFinitePointsAreRefused) {
  const KvGeNurbCurve3d spline(3, knots({0, 0, 0, 0, 1, 1, 1, 1}),
                               KvArray<P>{P(0, 0, 0), P(1, 2, 0), P(3, -1, 1), P(4, 3, 0)},
                               KvArray<double>());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const P& bad : {P(nan, 0, 0), P(0, inf, 0), P(0, 0, -inf)}) {
    EXPECT_EQ(errorRaisedBy([&] { spline.closestPointTo(bad); }), eInvalidInput);
    EXPECT_EQ(errorRaisedBy([&] { spline.projClosestPointTo(bad, V(0, 0, 1)); }), eInvalidInput);
  }
  // Points beyond 1e299 are refused too: no search runs on them.
  EXPECT_EQ(errorRaisedBy([&] { spline.closestPointTo(P(1e300, 0, 0)); }), eInvalidInput);
  // Huge points within that give a point of the curve; where the differences themselves would
  // overflow when squared, the nearer end still wins.
  double param = 0.0;
  const P far = spline.closestPointTo(P(1e298, 0, 0), param, nullptr);
  EXPECT_TRUE(param >= 0.0 && param <= 1.0);
  EXPECT_NEAR(spline.evalPoint(param).distanceTo(far), 0.0, 1e-12);
  KvArray<P> huge;
  for (const P& p : {P(0, 0, 0), P(1, 2, 0), P(3, -1, 1), P(4, 3, 0)})
    huge.append(P(p.x * 1e200, p.y * 1e200, p.z * 1e200));
  const KvGeNurbCurve3d big(3, knots({0, 0, 0, 0, 1, 1, 1, 1}), huge, KvArray<double>());
  big.closestPointTo(P(5e200, 3e200, 0), param, nullptr);
  EXPECT_NEAR(param, 1.0, 1e-6);
}

TEST(KvGeCurvePairClosest, EndPointPairsUseOnlyBoundedEnds) {
  const KvGeLine3d xAxis(P(0, 0, 0), V(1, 0, 0));
  const KvGeLine3d other(P(0, 5, 1), V(0, 1, 1));
  P point1, point2;
  double param1 = -7, param2 = -7;
  EXPECT_FALSE(kvgeClosestEndPointPair(xAxis, other, point1, point2, param1, param2,
                                       kvgeDefaultTolerance));
  EXPECT_EQ(param1, -7);

  struct Case {
    const char* what;
    KvGeLineSeg3d segment;
    bool segmentFirst;
    P onSegment, onLine;
  };
  const Case cases[] = {
      {"start nearer, segment first", KvGeLineSeg3d(P(2, 0, 1), P(5, 0, 3)), true, P(2, 0, 1),
       P(2, 0, 0)},
      {"end nearer, line first", KvGeLineSeg3d(P(2, 4, 0), P(-1, 0, 0.5)), false, P(-1, 0, 0.5),
       P(-1, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvGeCurve3d& first = c.segmentFirst ? static_cast<const KvGeCurve3d&>(c.segment)
                                              : static_cast<const KvGeCurve3d&>(xAxis);
    const KvGeCurve3d& second = c.segmentFirst ? static_cast<const KvGeCurve3d&>(xAxis)
                                               : static_cast<const KvGeCurve3d&>(c.segment);
    ASSERT_TRUE(kvgeClosestEndPointPair(first, second, point1, point2, param1, param2,
                                        kvgeDefaultTolerance));
    const P& onSegment = c.segmentFirst ? point1 : point2;
    const P& onLine = c.segmentFirst ? point2 : point1;
    EXPECT_NEAR(onSegment.distanceTo(c.onSegment), 0.0, 1e-12);
    EXPECT_NEAR(onLine.distanceTo(c.onLine), 0.0, 1e-12);
    // Each parameter belongs to its own curve.
    EXPECT_NEAR(first.evalPoint(param1).distanceTo(point1), 0.0, 1e-12);
    EXPECT_NEAR(second.evalPoint(param2).distanceTo(point2), 0.0, 1e-12);
  }
}

TEST(KvGeCurvePairClosest, ParameterRangeOverABlock) {
  const KvGeLine3d xAxis(P(0, 0, 0), V(1, 0, 0));
  struct Case {
    P min, max;
    double lower, upper;
  };
  const Case cases[] = {
      {P(0, 0, 0), P(1, 1, 1), 0, 1},
      {P(-3, 2, 2), P(-2, 5, 4), -3, -2},
      {P(-1, -1, -1), P(4, 1, 1), -1, 4},
  };
  for (const Case& c : cases) {
    KvGeParamInterval range;
    xAxis.paramRangeOverBlock(KvGeBoundBlock3d(c.min, c.max), range);
    EXPECT_TRUE(range.isBounded());
    EXPECT_NEAR(range.lowerBound, c.lower, 1e-12);
    EXPECT_NEAR(range.upperBound, c.upper, 1e-12);
  }
  // A turned block: the extremes come from its corners.
  const KvGeBoundBlock3d turned(P(0, 0, 0), V(1, 1, 0), V(-1, 1, 0), V(0, 0, 1));
  KvGeParamInterval range;
  xAxis.paramRangeOverBlock(turned, range);
  EXPECT_NEAR(range.lowerBound, -1, 1e-12);
  EXPECT_NEAR(range.upperBound, 1, 1e-12);
}

}  // namespace

}  // namespace kvgecurvepairclosesttest
