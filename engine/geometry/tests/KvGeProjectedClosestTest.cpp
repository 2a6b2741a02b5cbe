#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurve3dImpl.h"
#include "KvGeCurveTestSupport.h"
#include "KvGeEllipArc3d.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbTestSupport.h"
#include "KvGePointOnCurve3d.h"
#include "KvGePosition3d.h"
#include "KvTestSupport.h"

namespace kvgeprojectedclosesttest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
using kvgecurvetest::expectNear;
constexpr double kPi = std::numbers::pi;

// The distance of b from a measured across the direction.
double across(const P& a, const P& b, const V& direction) {
  const V u = direction.unitCopy();
  const V d = b - a;
  return (d - u * d.dotProduct(u)).length();
}

// The smallest distance across the direction between the point and n + 1 samples of the curve.
double sampledAcross(const KvGeCurve3d& curve, const P& point, const V& direction, int n) {
  KvGeParamInterval interval;
  curve.getInterval(interval);
  double best = std::numeric_limits<double>::max();
  for (int i = 0; i <= n; ++i) {
    const double t = interval.lowerBound + (interval.upperBound - interval.lowerBound) * i / n;
    best = std::min(best, across(point, curve.evalPoint(t), direction));
  }
  return best;
}

using kvgenurbtest::knots;

TEST(KvGeProjectedClosest, NearestAlongADirectionBeatsEverySample) {
  struct Case {
    const char* what;
    std::unique_ptr<KvGeCurve3d> curve;
    P point;
    V direction;
    double maxSpeed;
  };
  std::vector<Case> cases;
  // The projection of a tilted circle is a NURBS ellipse: its parameter comes back through the
  // line along the direction.
  cases.push_back(
      {"tilted arc",
       std::make_unique<KvGeCircArc3d>(P(1, 2, 0), V(0.3, 0.2, 1), V(1, 0, -0.3), 2.0, 0.2, 4.0),
       P(4, 5, 7), V(0.1, 0.2, 1), 2.0});
  cases.push_back({"ellipse seen askew",
                   std::make_unique<KvGeEllipArc3d>(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0.5), 3.0, 1.0),
                   P(-5, 1, 3), V(1, 1, 1), 3.5});
  // A NURBS keeps its parameters under the projection.
  cases.push_back({"cubic",
                   std::make_unique<KvGeNurbCurve3d>(
                       3, knots({0, 0, 0, 0, 1, 2, 2, 2, 2}),
                       KvArray<P>{P(0, 0, 0), P(1, 2, 1), P(3, -1, 2), P(4, 3, 0), P(6, 0, -1)},
                       KvArray<double>()),
                   P(2, 5, 10), V(0, 0.5, 1), 8.0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvGePointOnCurve3d on;
    c.curve->getProjClosestPointTo(c.point, c.direction, on);
    EXPECT_EQ(on.curve(), c.curve.get());
    const P answer = c.curve->evalPoint(on.curveParameter());
    expectNear(c.curve->projClosestPointTo(c.point, c.direction), answer, 1e-9);
    KvGeParamInterval interval;
    c.curve->getInterval(interval);
    constexpr int kSamples = 20000;
    const double best = sampledAcross(*c.curve, c.point, c.direction, kSamples);
    const double got = across(c.point, answer, c.direction);
    EXPECT_LE(got, best + 1e-9);
    EXPECT_GE(got, best - c.maxSpeed * (interval.upperBound - interval.lowerBound) / kSamples);
  }
}

TEST(KvGeProjectedClosest, PairSeenAlongADirectionMeetsWhereTheShadowsCross) {
  // A circle in a slanted plane and a segment above it: seen from above their shadows cross, so
  // the pair found lies on one line along the direction.
  const KvGeCircArc3d circle(P(0, 0, 0), V(0, 0.5, 1), 2.0);
  const KvGeLineSeg3d segment(P(-5, 0.5, 10), P(5, 0.5, 12));
  const V down(0, 0, -1);
  KvGePointOnCurve3d onCircle, onSegment;
  circle.getProjClosestPointTo(segment, down, onCircle, onSegment);
  EXPECT_EQ(onCircle.curve(), &circle);
  EXPECT_EQ(onSegment.curve(), &segment);
  const P a = circle.evalPoint(onCircle.curveParameter());
  const P b = segment.evalPoint(onSegment.curveParameter());
  EXPECT_NEAR(across(a, b, down), 0.0, 1e-7);
  EXPECT_NEAR(b.y, 0.5, 1e-9);
}

TEST(KvGeProjectedClosest, AParameterThatCannotBeTakenBackIsAModelingFailure) {
  const KvGeCircArc3d circle(P(0, 0, 0), V(0, 0, 1), 1.0);
  KvGePointOnCurve3d on;
  on.attachCurve(circle);
  const double none = std::numeric_limits<double>::infinity();
  // A point whose line along the direction misses the circle.
  EXPECT_EQ(errorRaisedBy([&] {
              kvgeRecoverProjectedParam(P(10, 10, 10), none, V(0, 0, 1), on, kvgeDefaultTolerance,
                                        circle, KvGePosition3d(P(10, 10, 0)));
            }),
            eGeneralModelingFailure);
  // One that meets it takes the parameter of the meeting point.
  kvgeRecoverProjectedParam(P(0, 1, 5), none, V(0, 0, 1), on, kvgeDefaultTolerance, circle,
                            KvGePosition3d(P(0, 1, 0)));
  EXPECT_NEAR(on.curveParameter(), kPi / 2, 1e-8);
  // An arc seen as an ellipse keeps the parameter it was given.
  const KvGeEllipArc3d shadow(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 1.0, 0.5);
  kvgeRecoverProjectedParam(P(0, 0.5, 0), 1.25, V(0, 1, 1), on, kvgeDefaultTolerance, circle,
                            shadow);
  EXPECT_EQ(on.curveParameter(), 1.25);
}

TEST(KvGeProjectedClosest, ASegmentWhollyBeyondTheCurveIsAnsweredAtItsEnd) {
  // The carrier passes the circle at parameters about -100; the segment covers [0, 1] from
  // x = 100 on, so its start is the answer and the circle answers that point.
  const KvGeLineSeg3d segment(P(100, 0, 0), P(101, 0, 0));
  const KvGeCircArc3d circle(P(0, 0, 0), V(0, 0, 1), 1.0);
  for (bool segmentFirst : {true, false}) {
    SCOPED_TRACE(segmentFirst);
    KvGePointOnCurve3d onSegment, onCircle;
    if (segmentFirst)
      segment.getClosestPointTo(circle, onSegment, onCircle);
    else
      circle.getClosestPointTo(segment, onCircle, onSegment);
    EXPECT_EQ(onSegment.curveParameter(), 0.0);
    expectNear(onCircle.position(), P(1, 0, 0), 1e-9);
  }
  // Near the circle only the stretch over its box is searched, and the pair is still the best.
  const KvGeLineSeg3d across(P(-50, 3, 1), P(50, 3.5, -1));
  P onCircle;
  const P onAcross = across.closestPointTo(circle, onCircle);
  double best = std::numeric_limits<double>::max();
  for (int i = 0; i <= 4000; ++i)
    for (int j = 0; j <= 400; ++j)
      best = std::min(
          best,
          across.evalPoint(0.45 + 0.1 * i / 4000).distanceTo(circle.evalPoint(2 * kPi * j / 400)));
  EXPECT_LE(onAcross.distanceTo(onCircle), best + 1e-12);
}

TEST(KvGeProjectedClosest, UnboundedCurvesAndBadDirections) {
  // Two skew lines: the closed form answers the mutual perpendicular.
  const KvGeLine3d a(P(0, 0, 0), V(1, 0, 0));
  const KvGeLine3d b(P(3, -2, 4), V(0, 2, 0));
  P onB;
  const P onA = a.closestPointTo(b, onB);
  expectNear(onA, P(3, 0, 0));
  expectNear(onB, P(3, 0, 4));
  // A circle against an unbounded line searches the line's whole range.
  const KvGeCircArc3d circle(P(0, 0, 5), V(1, 0, 0), 1.0);
  P onLine;
  const P onCircle = circle.closestPointTo(a, onLine);
  EXPECT_NEAR(onCircle.distanceTo(onLine), 4.0, 1e-9);
  // A direction that is not finite is refused; a zero one gives the plain nearest point.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(errorRaisedBy([&] { circle.projClosestPointTo(P(0, 0, 0), V(nan, 0, 1)); }),
            eInvalidInput);
  expectNear(circle.projClosestPointTo(P(0, 0, 0), V(0, 0, 0)), P(0, 0, 4), 1e-9);
}

}  // namespace

}  // namespace kvgeprojectedclosesttest
