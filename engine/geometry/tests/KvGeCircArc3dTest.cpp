#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "KvGeCircArc3d.h"
#include "KvGeCurveTestSupport.h"
#include "KvGeEllipArc3d.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvTestSupport.h"

namespace kvgecircarc3dtest {

using namespace kvgecurvetest;

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
constexpr double kPi = std::numbers::pi;

// Arcs in tilted planes, both ways round, partial and full.
struct ArcCase {
  P center;
  V normal, refVec;
  double radius, start, end;
};
const ArcCase kArcs[] = {
    {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 1, 0, 2 * kPi},
    {{1, 2, 3}, {1, 1, 1}, {1, -1, 0}, 2.5, 0.3, 2.0},
    {{-4, 0, 1}, {0, 0, -1}, {0, 1, 0}, 3, 1.0, 5.5},
    {{0, 5, 0}, {0.2, -1, 0.4}, {1, 0.2, 0}, 0.75, -1.0, 0.5},
};

KvGeCircArc3d makeArc(const ArcCase& c) {
  return KvGeCircArc3d(c.center, c.normal, c.refVec, c.radius, c.start, c.end);
}

}  // namespace

TEST(KvGeCircArc3d, DefaultIsTheUnitCircle) {
  const KvGeCircArc3d arc;
  EXPECT_EQ(arc.kind(), kCircArc3d);
  EXPECT_TRUE(arc.isOfKind(kCurve3d));
  expectNear(arc.evalPoint(0), {1, 0, 0});
  expectNear(arc.evalPoint(kPi / 2), {0, 1, 0});
  KvGeParamInterval range;
  arc.getInterval(range);
  EXPECT_EQ(range.lowerBound, 0.0);
  EXPECT_EQ(range.upperBound, 2 * kPi);
  double period = 0;
  EXPECT_TRUE(arc.isClosed());
  EXPECT_TRUE(arc.isPeriodic(period));
  EXPECT_EQ(period, 2 * kPi);
  EXPECT_NEAR(arc.length(), 2 * kPi, 1e-15);
}

TEST(KvGeCircArc3d, ConstructionStoresAPositiveRadiusAndANormalisedFrame) {
  const KvGeCircArc3d negative(P{0, 0, 0}, V{0, 0, 1}, V{1, 0, 0}, -2, 0, kPi);
  EXPECT_EQ(negative.radius(), 2.0);
  // Turned by half a turn: the point of angle 0 lies at -refVec.
  expectNear(negative.evalPoint(0), {-2, 0, 0});
  const KvGeCircArc3d full(P{1, 1, 1}, V{0, 0, 5}, -3);
  EXPECT_EQ(full.radius(), 3.0);
  expectNear(full.normal(), {0, 0, 1});
  EXPECT_NEAR(full.refVec().length(), 1.0, 1e-15);
  EXPECT_NEAR(full.refVec().dotProduct(V{0, 0, 1}), 0.0, 1e-15);
  // An end below the start is raised by whole turns.
  const KvGeCircArc3d wrapped(P{}, V{0, 0, 1}, V{1, 0, 0}, 1, 5, 1);
  EXPECT_EQ(wrapped.startAng(), 5.0);
  EXPECT_NEAR(wrapped.endAng(), 1 + 2 * kPi, 1e-15);
}

TEST(KvGeCircArc3d, ThroughThreePoints) {
  const KvGeCircArc3d ccw(P{1, 0, 0}, P{0, 1, 0}, P{-1, 0, 0});
  expectNear(ccw.center(), {0, 0, 0});
  EXPECT_NEAR(ccw.radius(), 1, 1e-15);
  expectNear(ccw.normal(), {0, 0, 1});
  EXPECT_EQ(ccw.startAng(), 0.0);
  EXPECT_NEAR(ccw.endAng(), kPi, 1e-15);
  const KvGeCircArc3d cw(P{-1, 0, 0}, P{0, 1, 0}, P{1, 0, 0});
  expectNear(cw.normal(), {0, 0, -1});
  // Any three points in space: the arc starts at the first, passes the second, ends at the third.
  const P p1{1, 2, 3}, p2{2, 4, 1}, p3{-1, 0, 2};
  const KvGeCircArc3d general(p1, p2, p3);
  KvGePoint3d start, end;
  ASSERT_TRUE(general.hasStartPoint(start) && general.hasEndPoint(end));
  expectNear(start, p1);
  expectNear(end, p3);
  EXPECT_TRUE(general.isOn(p2));
  // Collinear points: the half circle over the first and last.
  const KvGeCircArc3d half(P{0, 0, 0}, P{1, 0, 0}, P{2, 0, 0});
  expectNear(half.center(), {1, 0, 0});
  EXPECT_NEAR(half.radius(), 1, 1e-15);
  expectNear(half.evalPoint(half.startAng()), {0, 0, 0});
  expectNear(half.evalPoint(half.endAng()), {2, 0, 0});
  // set refuses them and keeps the arc.
  KvGeCircArc3d kept = ccw;
  EXPECT_EQ(errorRaisedBy([&] { kept.set(P{0, 0, 0}, P{1, 1, 1}, P{2, 2, 2}); }), eInvalidInput);
  EXPECT_TRUE(kept.isEqualTo(ccw));
}

TEST(KvGeCircArc3d, EvaluationMatchesItsDefinitionAndDifferences) {
  for (const ArcCase& c : kArcs) {
    const KvGeCircArc3d arc = makeArc(c);
    const V n = arc.normal();
    const V x = arc.refVec(), y = n.cross(x);
    EXPECT_NEAR(n.length(), 1, 1e-15);
    for (double t = c.start; t <= c.end; t += 0.37) {
      const P expected = c.center + x * (c.radius * std::cos(t)) + y * (c.radius * std::sin(t));
      V d[3];
      expectNear(arc.evaluate(t, 3, d), expected, 1e-12);
      expectNear(d[0], differenceQuotient(arc, t), 1e-8);
      EXPECT_NEAR(d[0].length(), c.radius, 1e-12);
      expectNear(d[1], (c.center - expected) * 1.0, 1e-12);
      expectNear(d[2], d[0] * -1.0, 1e-12);
      EXPECT_NEAR((arc.evalPoint(t) - c.center).dotProduct(n), 0, 1e-12);
    }
    // Counter-clockwise about the normal.
    V d[1];
    const P at = arc.evaluate(c.start, 1, d);
    EXPECT_GT((at - c.center).cross(d[0]).dotProduct(n), 0.0);
  }
}

TEST(KvGeCircArc3d, NearestPointParameterAndOnTests) {
  for (const ArcCase& c : kArcs) {
    const KvGeCircArc3d arc = makeArc(c);
    const V n = arc.normal();
    const V x = arc.refVec(), y = n.cross(x);
    // Points around the circle, off the plane, inside and outside, in the gap and on the axis.
    for (double a = -3.0; a <= 9.0; a += 0.45) {
      for (double scale : {0.3, 1.0, 1.8}) {
        const P p = c.center + x * (scale * c.radius * std::cos(a)) +
                    y * (scale * c.radius * std::sin(a)) + n * (0.4 * (scale - 1.0));
        double param = 0;
        const P nearest = arc.closestPointTo(p, param, nullptr);
        EXPECT_GE(param, c.start - 1e-12);
        EXPECT_LE(param, c.end + 1e-12);
        expectNear(nearest, arc.evalPoint(param), 1e-12);
        expectNearest(arc, p, nearest, c.start, c.end, c.radius);
        // A point of the arc is on it at its own parameter.
        double onParam = 0;
        EXPECT_TRUE(arc.isOn(nearest, onParam));
        expectNear(arc.evalPoint(onParam), nearest, 1e-9);
        EXPECT_EQ(arc.isOn(p), p.distanceTo(nearest) <= 1e-10);
      }
    }
    // The normal through the centre has parameter 0 (brought into the arc).
    const double axisParam = arc.parameterOf(c.center + n * 2.0);
    EXPECT_NEAR(std::remainder(axisParam - 0.0, 2 * kPi), 0.0, 1e-12);
  }
}

TEST(KvGeCircArc3d, ParameterTestsOfAPartialArc) {
  const KvGeCircArc3d arc(P{}, V{0, 0, 1}, V{1, 0, 0}, 1, 0.5, 2.0);
  struct Case {
    double param;
    bool on;
  };
  const Case cases[] = {{1.0, true}, {1.0 + 2 * kPi, true}, {-5.0, true},
                        {3.0, false}, {0.5 - 1e-9, false}, {2.0 + 1e-13, true}};
  for (const Case& c : cases) EXPECT_EQ(arc.isOn(c.param), c.on) << c.param;
}

TEST(KvGeCircArc3d, LengthAndParamAtLength) {
  const KvGeCircArc3d arc(P{}, V{0, 0, 1}, 3);
  EXPECT_NEAR(arc.length(2, 1), -3.0, 1e-15);
  EXPECT_NEAR(arc.length(), 6 * kPi, 1e-14);
  EXPECT_NEAR(arc.paramAtLength(0, 3, false), -1.0, 1e-15);
  EXPECT_NEAR(arc.paramAtLength(1, 1.5), 1.5, 1e-15);
}

TEST(KvGeCircArc3d, SamplesKeepTheirDeviation) {
  KvArray<P> points;
  KvArray<double> params;
  const KvGeCircArc3d unit;
  unit.getSamplePoints(0, 2 * kPi, 0.0, points, &params);
  EXPECT_EQ(points.length(), 33);  // steps of pi/16
  EXPECT_EQ(params.length(), 33);
  for (double deviation : {1e-3, 1e-2, 0.2}) {
    for (const ArcCase& c : kArcs) {
      const KvGeCircArc3d arc = makeArc(c);
      arc.getSamplePoints(c.start, c.end, deviation, points, &params);
      ASSERT_GE(points.length(), 2);
      EXPECT_NEAR(params[0], c.start, 0);
      EXPECT_NEAR(params.last(), c.end, 1e-12);
      for (int32_t i = 0; i < points.length(); ++i) expectNear(points[i], arc.evalPoint(params[i]), 1e-12);
      // The middle of each chord stays within the deviation of the circle.
      for (int32_t i = 1; i < points.length(); ++i) {
        const P middle = points[i - 1] + (points[i] - points[i - 1]) * 0.5;
        EXPECT_LE(c.radius - middle.distanceTo(c.center), deviation + 1e-12);
      }
    }
  }
  const KvGeCircArc3d zero(P{1, 1, 1}, V{0, 0, 1}, 0.0);
  zero.getSamplePoints(0, 2 * kPi, 0.1, points);
  EXPECT_EQ(points.length(), 1);
  // A deviation far below the rounding of the radius asks for a bounded number of steps.
  unit.getSamplePoints(0, 2 * kPi, 1e-300, points);
  EXPECT_GT(points.length(), 33);
  EXPECT_LE(points.length(), 1501);
  expectNear(points.last(), unit.evalPoint(2 * kPi), 1e-12);
}

TEST(KvGeCircArc3d, ExtentsAreTheTightBoxOfTheArc) {
  const KvGeExtents3d unit = KvGeCircArc3d().calcExtents();
  expectNear(unit.minPoint, {-1, -1, 0});
  expectNear(unit.maxPoint, {1, 1, 0});
  for (const ArcCase& c : kArcs) {
    const KvGeCircArc3d arc = makeArc(c);
    const KvGeExtents3d box = arc.calcExtents();
    const KvGeExtents3d sampled = sampledBox(arc, c.start, c.end);
    expectNear(box.minPoint, sampled.minPoint, 1e-8);
    expectNear(box.maxPoint, sampled.maxPoint, 1e-8);
    EXPECT_TRUE(box.containsWithin(sampled));
    // A part of the arc, and the box in a rotated frame.
    const KvGeParamInterval part(c.start + 0.1, c.start + 0.9);
    const KvGeMatrix3d frame = KvGeMatrix3d::rotationMatrix(0.5, V{0, 1, 1});
    const KvGeExtents3d inFrame = arc.calcExtents(&part, &frame);
    KvGeExtents3d expected;
    const KvGeMatrix3d toFrame = frame.inverted();
    for (int i = 0; i <= 20000; ++i) {
      P p = arc.evalPoint(part.lowerBound + 0.8 * i / 20000);
      expected.include(p.applyMatrix(toFrame));
    }
    expectNear(inFrame.minPoint, expected.minPoint, 1e-8);
    expectNear(inFrame.maxPoint, expected.maxPoint, 1e-8);
  }
}

TEST(KvGeCircArc3d, ReverseKeepsThePointsInTheOtherOrder) {
  KvGeCircArc3d unit;
  unit.reverseParam();
  expectNear(unit.refVec(), {-1, 0, 0});
  EXPECT_NEAR(unit.startAng() - 0.0, -kPi, 1e-15);  // offset pi - 0 - 2pi - 0
  for (const ArcCase& c : kArcs) {
    const KvGeCircArc3d before = makeArc(c);
    KvGeCircArc3d arc = before;
    arc.reverseParam();
    expectNear(arc.normal(), before.normal() * -1.0, 1e-12);
    for (double t = c.start; t <= c.end; t += 0.3)
      expectNear(arc.evalPoint(c.start + c.end - t), before.evalPoint(t), 1e-12);
    arc.reverseParam();
    for (double t = c.start; t <= c.end; t += 0.3)
      expectNear(arc.evalPoint(t), before.evalPoint(t), 1e-12);
  }
}

TEST(KvGeCircArc3d, IntervalsAndSplits) {
  KvGeCircArc3d arc;
  ASSERT_TRUE(arc.setInterval(KvGeParamInterval(5.0, 1.0)));
  KvGeParamInterval range;
  arc.getInterval(range);
  EXPECT_EQ(range.lowerBound, 5.0);
  EXPECT_NEAR(range.upperBound, 1 + 2 * kPi, 1e-15);
  EXPECT_FALSE(arc.setInterval(KvGeParamInterval(true, 1.0)));

  const KvGeCircArc3d half(P{1, 1, 0}, V{0, 0, 1}, V{1, 0, 0}, 2, 0, kPi);
  KvGeCurve3d* a = nullptr;
  KvGeCurve3d* b = nullptr;
  half.getSplitCurves(kPi / 2, a, b);
  std::unique_ptr<KvGeCurve3d> first(a), second(b);
  ASSERT_TRUE(first && second);
  ASSERT_EQ(first->kind(), kCircArc3d);
  const auto& left = static_cast<const KvGeCircArc3d&>(*first);
  const auto& right = static_cast<const KvGeCircArc3d&>(*second);
  EXPECT_EQ(left.startAng(), 0.0);
  EXPECT_NEAR(left.endAng(), kPi / 2, 1e-15);
  EXPECT_NEAR(right.startAng(), kPi / 2, 1e-15);
  EXPECT_NEAR(right.endAng(), kPi, 1e-15);
  expectNear(right.center(), {1, 1, 0});
  // A split parameter a turn away names the same point.
  half.getSplitCurves(kPi / 2 + 2 * kPi, a, b);
  first.reset(a);
  second.reset(b);
  ASSERT_TRUE(first);
  EXPECT_NEAR(static_cast<const KvGeCircArc3d&>(*first).endAng(), kPi / 2, 1e-12);
  for (double at : {0.0, kPi, 4.0, -1.0}) {
    half.getSplitCurves(at, a, b);
    EXPECT_EQ(a, nullptr) << at;
    EXPECT_EQ(b, nullptr) << at;
  }
}

TEST(KvGeCircArc3d, TransformsMoveItsPoints) {
  const KvGeMatrix3d moves[] = {
      KvGeMatrix3d::translationMatrix(V{1, -2, 3}),
      KvGeMatrix3d::rotationMatrix(1.1, V{1, 2, -1}, P{3, 0, 0}),
      KvGeMatrix3d::uniformScaleMatrix(2.5, P{1, 1, 1}),
      KvGeMatrix3d::mirrorMatrix(KvGePlane(P{0, 0, 1}, V{1, 0, 1})),
  };
  for (const KvGeMatrix3d& m : moves) {
    for (const ArcCase& c : kArcs) {
      const KvGeCircArc3d before = makeArc(c);
      KvGeCircArc3d arc = before;
      arc.transformBy(m);
      for (double t = c.start; t <= c.end; t += 0.4) {
        P expected = before.evalPoint(t);
        expectNear(arc.evalPoint(t), expected.applyMatrix(m), 1e-11);
      }
    }
  }
  KvGeCircArc3d moved;
  moved.moveBy(V{0, 0, 4});
  expectNear(moved.center(), {0, 0, 4});
}

TEST(KvGeCircArc3d, DegenerateArcs) {
  int32_t type = -1;
  EXPECT_FALSE(KvGeCircArc3d().isDegenerate(type));
  EXPECT_TRUE(KvGeCircArc3d(P{}, V{0, 0, 1}, V{1, 0, 0}, 1, 1, 1).isDegenerate(type));
  EXPECT_EQ(type, kPosition3d);
  type = -1;
  EXPECT_TRUE(KvGeCircArc3d(P{}, V{0, 0, 1}, 0.0).isDegenerate(type));
  EXPECT_EQ(type, kPosition3d);
}

TEST(KvGeCircArc3d, AnEllipticalArcOfTheCircleRunsThroughTheSamePoints) {
  for (const ArcCase& c : kArcs) {
    KvGeCircArc3d arc = makeArc(c);
    arc.reverseParam();  // a non-zero offset travels along
    const KvGeEllipArc3d ellipse(arc);
    EXPECT_EQ(ellipse.majorRadius(), arc.radius());
    EXPECT_EQ(ellipse.minorRadius(), arc.radius());
    EXPECT_EQ(ellipse.startAng(), arc.startAng());
    for (double t = c.start; t <= c.end; t += 0.5)
      expectNear(ellipse.evalPoint(t), arc.evalPoint(t), 1e-12);
  }
}

}  // namespace kvgecircarc3dtest

namespace kvgecircarc3dtest {

TEST(KvGeCircArc3d, CircleTangentToThreeCurvesLeavesTheArc) {
  KvGeCircArc3d arc(P(1, 2, 3), V(0, 0, 1), 4.0);
  const KvGeLineSeg3d a(P(0, 0, 0), P(10, 0, 0)), b(P(0, 0, 0), P(0, 10, 0)),
      c(P(10, 0, 0), P(0, 10, 0));
  double p1 = 0.25, p2 = 0.5, p3 = 0.75;
  bool success = true;
  arc.set(a, b, c, p1, p2, p3, success);
  EXPECT_FALSE(success);
  expectNear(arc.center(), P(1, 2, 3));
  EXPECT_EQ(arc.radius(), 4.0);
  EXPECT_EQ(p1, 0.25);
  EXPECT_EQ(p2, 0.5);
  EXPECT_EQ(p3, 0.75);
}

}  // namespace kvgecircarc3dtest
