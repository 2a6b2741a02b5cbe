#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "KvError.h"
#include "KvGeCircArc2d.h"
#include "KvGeCurveTestSupport.h"
#include "KvGeErrorRecorder.h"
#include "KvGeLine2d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNotImplemented.h"

namespace kvgecircarc2dtest {

namespace {

using P = KvGePoint2d;
using V = KvGeVector2d;
constexpr double kPi = std::numbers::pi;
using kvgecurvetest::expectNear;
using kvgecurvetest::rangeOf;

// The length of the polygon through n + 1 points at even parameters.
double chordLength(const KvGeCurve2d& curve, double from, double to, int n = 200000) {
  double sum = 0.0;
  P previous = curve.evalPoint(from);
  for (int i = 1; i <= n; ++i) {
    const P p = curve.evalPoint(from + (to - from) * i / n);
    sum += p.distanceTo(previous);
    previous = p;
  }
  return sum;
}

// Distance from a point to the infinite line through a with direction d.
double distanceToLine(const P& p, const P& a, const V& d) {
  return std::fabs((p - a).crossProduct(d)) / d.length();
}

}  // namespace

// --- construction --------------------------------------------------------------------------

TEST(KvGeCircArc2d, ThreePointsTable) {
  struct Case {
    P p1, p2, p3;
  };
  const Case cases[] = {
      {{1, 0}, {0, 1}, {-1, 0}},
      {{1, 0}, {0, -1}, {-1, 0}},
      {{3, 1}, {4.5, 2.2}, {2, 5}},
      {{-2, 0}, {0.3, -0.1}, {1, 7}},
      {{10, 10}, {10.001, 10.5}, {10, 11}},
  };
  for (const Case& c : cases) {
    KvGe::ErrorCondition status = KvGe::kLinearlyDependentPoints;
    KvGeCircArc2d arc;
    arc.set(c.p1, c.p2, c.p3, status);
    ASSERT_EQ(status, KvGe::kOk);
    // Every given point is at the radius from the centre; the arc starts at p1, ends at p3 and
    // passes through p2; it turns the way the three points turn.
    for (const P& p : {c.p1, c.p2, c.p3})
      EXPECT_NEAR(p.distanceTo(arc.center()), arc.radius(), 1e-10 * (1 + arc.radius()));
    P start, end;
    expectNear(arc.pointAtStart(start), c.p1, 1e-9);
    expectNear(arc.pointAtEnd(end), c.p3, 1e-9);
    double param = 0.0;
    EXPECT_TRUE(arc.isOn(c.p2, param, KvGeTolerance{1e-9, 1e-9}));
    EXPECT_EQ(arc.isClockwise(), (c.p2 - c.p1).crossProduct(c.p3 - c.p2) < 0);
  }
  KvGeCircArc2d upper(P(1, 0), P(0, 1), P(-1, 0));
  expectNear(upper.center(), P(0, 0));
  EXPECT_NEAR(upper.endAngle() - upper.startAngle(), kPi, 1e-14);
  EXPECT_FALSE(upper.isClockwise());
  EXPECT_TRUE(KvGeCircArc2d(P(1, 0), P(0, -1), P(-1, 0)).isClockwise());
}

TEST(KvGeCircArc2d, CollinearPointsFallBack) {
  KvGeCircArc2d arc(P(5, 5), 2.0, 0.5, 1.0);
  const KvGeCircArc2d before(arc);
  KvGe::ErrorCondition status = KvGe::kOk;
  arc.set(P(0, 0), P(1, 0), P(2, 0), status);
  EXPECT_EQ(status, KvGe::kLinearlyDependentPoints);
  EXPECT_TRUE(arc.isEqualTo(before));

  // Without a status: the counter-clockwise half circle over p1 and p3, starting at p1.
  arc.set(P(0, 0), P(1, 0), P(2, 0));
  expectNear(arc.center(), P(1, 0));
  EXPECT_NEAR(arc.radius(), 1.0, 1e-15);
  EXPECT_FALSE(arc.isClockwise());
  P start, end;
  expectNear(arc.pointAtStart(start), P(0, 0));
  expectNear(arc.pointAtEnd(end), P(2, 0));
  // p1 and p3 equal: over p1 and p2.
  arc.set(P(0, 0), P(0, 4), P(0, 0));
  expectNear(arc.center(), P(0, 2));
  // Three equal points: the unit circle.
  arc.set(P(3, 3), P(3, 3), P(3, 3));
  EXPECT_TRUE(arc.isEqualTo(KvGeCircArc2d()));
}

TEST(KvGeCircArc2d, LengthsAgainstChords) {
  EXPECT_NEAR(KvGeCircArc2d().length(), 2 * kPi, 1e-14);
  const KvGeCircArc2d arc(P(1, -2), 2.0, 0.3, 2.5, V(1, 1), true);
  EXPECT_NEAR(arc.length(kPi, 0.0), -2 * kPi, 1e-14);
  EXPECT_NEAR(arc.length(0.4, 1.9), chordLength(arc, 0.4, 1.9), 1e-9);
  for (const double length : {0.0, 0.7, 3.1}) {
    const double forward = arc.paramAtLength(0.5, length, true);
    EXPECT_NEAR(chordLength(arc, 0.5, forward), length, 1e-9);
    EXPECT_NEAR(arc.paramAtLength(forward, length, false), 0.5, 1e-14);
  }
}

TEST(KvGeCircArc2d, ComplementKeepsTheEndsAndTakesTheRest) {
  KvGeCircArc2d arc(P(0, 0), 1.0, 0.0, kPi / 2);
  arc.complement();
  const KvGeParamInterval range = rangeOf(arc);
  EXPECT_NEAR(range.lowerBound, 2 * kPi, 1e-14);
  EXPECT_NEAR(range.upperBound, 3.5 * kPi, 1e-14);
  EXPECT_TRUE(arc.isClockwise());
  P start, end;
  expectNear(arc.pointAtStart(start), P(1, 0));
  expectNear(arc.pointAtEnd(end), P(0, 1));
  // The middle of the rest of the circle, not the quarter's.
  expectNear(arc.evalPoint((range.lowerBound + range.upperBound) / 2),
             P(-std::sqrt(0.5), -std::sqrt(0.5)));
  EXPECT_FALSE(arc.isOn(P(std::sqrt(0.5), std::sqrt(0.5))));
}

TEST(KvGeCircArc2d, StartAngleFromWorldX) {
  const KvGeCircArc2d arc(P(0, 0), 1.0, 1.5 * kPi, 2 * kPi, V(0, 1));
  EXPECT_NEAR(arc.startAngleFromWorldX(), 0.0, 1e-14);
  EXPECT_NEAR(arc.endAngleFromWorldX(), kPi / 2, 1e-14);
}

// --- intersections and tangents --------------------------------------------------------------

TEST(KvGeCircArc2d, CircleCircleTable) {
  struct Case {
    P c1;
    double r1;
    P c2;
    double r2;
    int32_t count;
    P p1, p2;  // checked when count says so
  };
  const double h = std::sqrt(3.0) / 2;
  const Case cases[] = {
      {{0, 0}, 1, {1, 0}, 1, 2, {0.5, -h}, {0.5, h}},
      {{0, 0}, 1, {2, 0}, 1, 1, {1, 0}, {}},
      {{0, 0}, 1, {3, 0}, 1, 0, {}, {}},
      {{0, 0}, 1, {0, 0}, 1, 0, {}, {}},
      {{0, 0}, 2, {1, 0}, 1, 1, {2, 0}, {}},
      {{1, 0}, 1, {0, 0}, 2, 1, {2, 0}, {}},
      {{0, 0}, 3, {0.5, 0}, 1, 0, {}, {}},
      {{-1, 2}, 2.5, {1.5, 0.5}, 1.7, 2, {}, {}},
  };
  for (const Case& c : cases) {
    const KvGeCircArc2d a(c.c1, c.r1), b(c.c2, c.r2);
    int32_t count = -1;
    P p1, p2;
    EXPECT_EQ(a.intersectWith(b, count, p1, p2), c.count > 0);
    ASSERT_EQ(count, c.count);
    const P found[2] = {p1, p2};
    for (int32_t i = 0; i < count; ++i) {
      // Both circles' equations hold.
      EXPECT_NEAR(found[i].distanceTo(c.c1), c.r1, 1e-12);
      EXPECT_NEAR(found[i].distanceTo(c.c2), c.r2, 1e-12);
    }
    if (c.count >= 1 && (c.p1.x != 0 || c.p1.y != 0)) expectNear(p1, c.p1);
    if (c.count == 2 && (c.p2.x != 0 || c.p2.y != 0)) expectNear(p2, c.p2);
    int32_t named = -1;
    P n1, n2;
    EXPECT_EQ(a.intersectWithArc(b, named, n1, n2), c.count > 0);
    ASSERT_EQ(named, count);
    if (count >= 1) expectNear(n1, p1);
    if (count == 2) expectNear(n2, p2);
  }
  // Arcs keep only what lies on both: the upper half of the first circle keeps one point.
  const KvGeCircArc2d upperHalf(P(0, 0), 1.0, 0.0, kPi);
  int32_t count = 0;
  P p1, p2;
  ASSERT_TRUE(upperHalf.intersectWith(KvGeCircArc2d(P(1, 0), 1.0), count, p1, p2));
  EXPECT_EQ(count, 1);
  expectNear(p1, P(0.5, h));
}

TEST(KvGeCircArc2d, CircleLineTable) {
  struct Case {
    P origin;
    V direction;
    int32_t count;
    P p1, p2;
  };
  const Case cases[] = {
      {{0, 0}, {1, 0}, 2, {-1, 0}, {1, 0}},
      {{5, 0}, {-3, 0}, 2, {-1, 0}, {1, 0}},
      {{0, -7}, {0, 1}, 2, {0, 1}, {0, -1}},
      {{0, 1}, {1, 0}, 1, {0, 1}, {}},
      {{0, 1.5}, {1, 0}, 0, {}, {}},
      {{0, std::sqrt(0.5)},
       {1, 0},
       2,
       {-std::sqrt(0.5), std::sqrt(0.5)},
       {std::sqrt(0.5), std::sqrt(0.5)}},
  };
  const KvGeCircArc2d circle;
  for (const Case& c : cases) {
    int32_t count = -1;
    P p1, p2;
    EXPECT_EQ(circle.intersectWith(KvGeLine2d(c.origin, c.direction), count, p1, p2), c.count > 0);
    ASSERT_EQ(count, c.count) << c.origin.x << " " << c.origin.y;
    if (count >= 1) expectNear(p1, c.p1);
    if (count == 2) expectNear(p2, c.p2);
    int32_t named = -1;
    P n1, n2;
    EXPECT_EQ(circle.intersectWithLinear(KvGeLine2d(c.origin, c.direction), named, n1, n2),
              c.count > 0);
    ASSERT_EQ(named, count);
    if (count >= 1) expectNear(n1, c.p1);
    if (count == 2) expectNear(n2, c.p2);
  }
  // A slanted line and an arc off the origin: every point found satisfies both equations, and
  // a segment that stops short keeps only its own point.
  const KvGeCircArc2d arc(P(2, -1), 3.0, 0.0, 2 * kPi, V(1, 2), true);
  const P a(-4, -3), b(6, 2);
  int32_t count = 0;
  P p1, p2;
  ASSERT_TRUE(arc.intersectWith(KvGeLine2d(a, b - a), count, p1, p2));
  ASSERT_EQ(count, 2);
  for (const P& p : {p1, p2}) {
    EXPECT_NEAR(p.distanceTo(P(2, -1)), 3.0, 1e-12);
    EXPECT_NEAR(distanceToLine(p, a, b - a), 0.0, 1e-12);
  }
  EXPECT_LT(p1.x, p2.x);
  const KvGeLineSeg2d shortSegment(a, P(2, -1));
  ASSERT_TRUE(arc.intersectWith(shortSegment, count, p1, p2));
  EXPECT_EQ(count, 1);
  EXPECT_LT(p1.x, 2.0);
}

TEST(KvGeCircArc2d, TangentAtTable) {
  struct Case {
    P point;
    bool found;
    KvGe::ErrorCondition status;
  };
  const Case cases[] = {{{0, 1}, true, KvGe::kPointOnCircle},
                        {{0, 0.5}, false, KvGe::kPointInsideCircle},
                        {{0, 2}, false, KvGe::kPointOutsideCircle},
                        {{std::sqrt(0.5), -std::sqrt(0.5)}, true, KvGe::kPointOnCircle}};
  const KvGeCircArc2d circle;
  for (const Case& c : cases) {
    KvGeLine2d line(P(9, 9), V(0, 1));
    KvGe::ErrorCondition status = KvGe::kOk;
    EXPECT_EQ(circle.tangentAt(c.point, line, kvgeDefaultTolerance, status), c.found);
    EXPECT_EQ(status, c.status);
    if (!c.found) {
      expectNear(line.originPoint(), P(9, 9));
      continue;
    }
    // Through the point, perpendicular to the radius there.
    EXPECT_NEAR(distanceToLine(c.point, line.originPoint(), line.unitDirection()), 0.0, 1e-15);
    EXPECT_NEAR(line.unitDirection().dotProduct(c.point - P(0, 0)), 0.0, 1e-15);
  }
  KvGeLine2d line;
  ASSERT_TRUE(circle.tangentAt(P(0, 1), line));
  EXPECT_NEAR(line.unitDirection().x, -1.0, 1e-15);
}

// --- fillets ---------------------------------------------------------------------------------

namespace {

// The fillet arc is tangent to a curve at T when T is on both, the curve's point nearest to the
// fillet's centre is T, at the fillet's radius.
void expectTangent(const KvGeCircArc2d& fillet, const KvGeCurve2d& curve, const P& t) {
  EXPECT_TRUE(fillet.isOn(t, KvGeTolerance{1e-9, 1e-9}));
  EXPECT_TRUE(curve.isOn(t, KvGeTolerance{1e-9, 1e-9}));
  EXPECT_NEAR(curve.distanceTo(fillet.center()), fillet.radius(), 1e-9);
}

}  // namespace

TEST(KvGeCircArc2d, FilletOfTheAxesEitherWay) {
  const KvGeLine2d xAxis(P(0, 0), V(1, 0)), yAxis(P(0, 0), V(0, 1));
  struct Case {
    const KvGeLine2d* first;
    const KvGeLine2d* second;
    P start, end;
  };
  const Case cases[] = {{&xAxis, &yAxis, {1, 0}, {0, 1}}, {&yAxis, &xAxis, {0, 1}, {1, 0}}};
  for (const Case& c : cases) {
    KvGeCircArc2d fillet;
    double param1 = 5, param2 = 5;
    bool success = false;
    fillet.set(*c.first, *c.second, 1.0, param1, param2, success);
    ASSERT_TRUE(success);
    expectNear(fillet.center(), P(1, 1));
    P start, end;
    expectNear(fillet.pointAtStart(start), c.start);
    expectNear(fillet.pointAtEnd(end), c.end);
    expectNear(c.first->evalPoint(param1), c.start);
    expectNear(c.second->evalPoint(param2), c.end);
    // The quarter around the corner: its middle faces the origin.
    const KvGeParamInterval range = rangeOf(fillet);
    EXPECT_NEAR(range.upperBound - range.lowerBound, kPi / 2, 1e-14);
    expectNear(fillet.evalPoint((range.lowerBound + range.upperBound) / 2),
               P(1 - std::sqrt(0.5), 1 - std::sqrt(0.5)));
  }
}

TEST(KvGeCircArc2d, FilletTable) {
  // Lines at various corners, an arc and a line in both orders, two arcs: the fillet touches
  // both curves at the radius, runs from the first curve to the second and stays below a half
  // turn.
  const KvGeLine2d slanted(P(0, 0), V(std::cos(0.4), std::sin(0.4)));
  const KvGeLine2d steep(P(1, 0), V(std::cos(2.2), std::sin(2.2)));
  const KvGeLineSeg2d segment(P(-3, 2.2), P(3, 2.2));
  const KvGeCircArc2d circle(P(0, 0), 2.0);
  const KvGeCircArc2d left(P(0, 0), 1.0), right(P(3, 0), 1.0);
  struct Case {
    const KvGeCurve2d* first;
    const KvGeCurve2d* second;
    double radius, hint1, hint2;
  };
  const Case cases[] = {
      {&slanted, &steep, 0.5, 3.0, 1.0},    {&steep, &slanted, 0.5, 1.0, 3.0},
      {&slanted, &steep, 0.25, -3.0, -2.0}, {&circle, &segment, 0.5, 1.0, 0.8},
      {&segment, &circle, 0.5, 0.8, 1.0},   {&left, &right, 1.0, 0.5, 2.6},
      {&right, &left, 1.0, 2.6, 0.5},
  };
  for (const Case& c : cases) {
    KvGeCircArc2d fillet;
    double param1 = c.hint1, param2 = c.hint2;
    bool success = false;
    fillet.set(*c.first, *c.second, c.radius, param1, param2, success);
    ASSERT_TRUE(success);
    EXPECT_NEAR(fillet.radius(), c.radius, 1e-12);
    P start, end;
    fillet.pointAtStart(start);
    fillet.pointAtEnd(end);
    expectNear(c.first->evalPoint(param1), start, 1e-9);
    expectNear(c.second->evalPoint(param2), end, 1e-9);
    expectTangent(fillet, *c.first, start);
    expectTangent(fillet, *c.second, end);
    const KvGeParamInterval range = rangeOf(fillet);
    EXPECT_LT(range.upperBound - range.lowerBound, kPi);
  }
}

TEST(KvGeCircArc2d, NoFilletLeavesEverythingAlone) {
  const KvGeLine2d a(P(0, 0), V(1, 0)), b(P(0, 3), V(-2, 0));
  const KvGeCircArc2d far1(P(0, 0), 1.0), far2(P(10, 0), 1.0);
  struct Case {
    const KvGeCurve2d* first;
    const KvGeCurve2d* second;
    double radius;
  };
  const Case cases[] = {{&a, &b, 1.0}, {&far1, &far2, 0.5}, {&a, &b, 0.0}};
  for (const Case& c : cases) {
    KvGeCircArc2d fillet(P(7, 7), 3.0, 0.1, 0.2);
    const KvGeCircArc2d before(fillet);
    double param1 = 0.25, param2 = 0.75;
    bool success = true;
    fillet.set(*c.first, *c.second, c.radius, param1, param2, success);
    EXPECT_FALSE(success);
    EXPECT_TRUE(fillet.isEqualTo(before));
    EXPECT_EQ(param1, 0.25);
    EXPECT_EQ(param2, 0.75);
  }
}

}  // namespace kvgecircarc2dtest

namespace kvgecircarc2dtest {

TEST(KvGeCircArc2d, CircleTangentToThreeCurvesIsNotBuiltInThePlane) {
  KvGeCircArc2d arc(P(1, 2), 3.0);
  const KvGeLineSeg2d a(P(0, 0), P(10, 0)), b(P(0, 0), P(0, 10)), c(P(10, 0), P(0, 10));
  double p1 = 0.25, p2 = 0.5, p3 = 0.75;
  bool success = true;
  try {
    arc.set(a, b, c, p1, p2, p3, success);
    FAIL() << "the three-curve circle must report that it is not built";
  } catch (const KvError_GeNotImplemted& e) {
    EXPECT_EQ(
        e.description(),
        KvString(u"Not implemented yet method KvGeCircArc2dImpl::set for Ge type kCircArc2d"));
  }
  EXPECT_FALSE(success);
  {
    KvGeErrorRecorder recorder;  // a returning handler: the arc stays as it was
    success = true;
    arc.set(a, b, c, p1, p2, p3, success);
    EXPECT_EQ(KvGeErrorRecorder::codes().size(), 1u);
  }
  EXPECT_FALSE(success);
  expectNear(arc.center(), P(1, 2));
  EXPECT_EQ(arc.radius(), 3.0);
  EXPECT_EQ(p1, 0.25);
  EXPECT_EQ(p3, 0.75);
}

}  // namespace kvgecircarc2dtest

namespace kvgecircarc2dtest {

namespace {

// The point of angle t on the circle of a signed radius: a negative one reaches the opposite
// side, so the oracle needs no rule about axes.
P signedCirclePoint(const P& center, double radius, const V& refVec, bool clockwise, double t) {
  const V u = refVec * (1.0 / refVec.length());
  const V v = clockwise ? V(u.y, -u.x) : V(-u.y, u.x);
  return center + (u * std::cos(t) + v * std::sin(t)) * radius;
}

}  // namespace

TEST(KvGeCircArc2d, NegativeRadiusTurnsBothAxes) {
  struct Case {
    P center;
    double radius, start, end;
    V refVec;
    bool clockwise;
  };
  const Case cases[] = {
      {{0, 0}, -1.0, 0.0, kPi / 2, {1, 0}, false},
      {{2, -3}, -2.5, 0.3, 2.0, {1, 1}, true},
      {{-1, 4}, -0.75, -1.0, 5.0, {0, -3}, false},
      {{0, 0}, 1.5, 0.2, 1.2, {3, 4}, true},
  };
  for (const Case& c : cases) {
    const KvGeCircArc2d arc(c.center, c.radius, c.start, c.end, c.refVec, c.clockwise);
    EXPECT_NEAR(arc.radius(), std::fabs(c.radius), 1e-15);
    EXPECT_EQ(arc.isClockwise(), c.clockwise);
    const V unit = c.refVec * (1.0 / c.refVec.length());
    expectNear(arc.refVec(), c.radius < 0 ? -unit : unit, 1e-15);
    for (int i = 0; i <= 8; ++i) {
      const double t = c.start + (c.end - c.start) * i / 8;
      expectNear(arc.evalPoint(t), signedCirclePoint(c.center, c.radius, c.refVec, c.clockwise, t),
                 1e-12);
    }
  }
  // The full circle of a negative radius starts on the opposite side.
  KvGeCircArc2d circle;
  circle.setCircle(P(1, 1), -2.0);
  EXPECT_EQ(circle.radius(), 2.0);
  P start;
  expectNear(circle.pointAtStart(start), P(-1, 1));
  EXPECT_FALSE(circle.isClockwise());
}

TEST(KvGeCircArc2d, ReferenceVectorOfNoDirectionIsRefused) {
  for (const V& refVec : {V(0, 0), V(1e-11, -1e-11)}) {
    KvGeErrorRecorder recorder;
    const KvGeCircArc2d arc(P(0, 0), 1.0, 0.0, 1.0, refVec, false);
    ASSERT_EQ(KvGeErrorRecorder::codes().size(), 1u);
    EXPECT_EQ(KvGeErrorRecorder::codes()[0], eInvalidInput);
  }
  EXPECT_THROW(KvGeCircArc2d(P(0, 0), 1.0, 0.0, 1.0, V(0, 0), false), KvError);
  // The collinear fallback over two points only just apart still makes its half circle.
  KvGeErrorRecorder recorder;
  const P p1(0, 0), p3(1.5e-10, 0);
  const KvGeCircArc2d half(p1, P(0.75e-10, 0), p3);
  EXPECT_TRUE(KvGeErrorRecorder::codes().empty());
  EXPECT_NEAR(half.radius(), 0.75e-10, 1e-24);
  P start;
  EXPECT_NEAR(half.pointAtStart(start).distanceTo(p1), 0.0, 1e-24);
}

TEST(KvGeCircArc2d, LineIntersectionStartsFromNothing) {
  // An arc of no span and a segment of no direction meet nothing; whatever the outputs held
  // before, they come back as 0 and the origin.
  const KvGeCircArc2d noSpan(P(0, 0), 1.0, 1.0, 1.0);
  const KvGeCircArc2d circle;
  struct Case {
    const KvGeCircArc2d* arc;
    KvGeLineSeg2d segment;
  };
  const Case cases[] = {
      {&noSpan, KvGeLineSeg2d(P(-3, 0.5), P(3, 0.5))},
      {&circle, KvGeLineSeg2d(P(1, 0), P(1, 0))},
      {&circle, KvGeLineSeg2d(P(5, 5), P(5, 5))},
  };
  for (const Case& c : cases) {
    int32_t count = -1;
    P p1(9, 9), p2(-9, 9);
    EXPECT_FALSE(c.arc->intersectWith(c.segment, count, p1, p2));
    EXPECT_EQ(count, 0);
    expectNear(p1, P(0, 0));
    expectNear(p2, P(0, 0));
  }
}

}  // namespace kvgecircarc2dtest

namespace kvgecircarc2dtest {

TEST(KvGeCircArc2d, EqualAxesByTheLengthOfTheirDifference) {
  // Reference vectors at 45 degrees turned by delta differ by about delta along (-1, 1)/sqrt 2:
  // each component stays below 1e-10 while the difference is longer than that.
  struct Case {
    double delta;
    bool equal;
  };
  const Case cases[] = {{0.0, true}, {0.9e-10, true}, {1.13e-10, false}, {1.3e-10, false}};
  const double base = kPi / 4;
  const KvGeCircArc2d first(P(1, 2), 3.0, 0.5, 2.0, V(std::cos(base), std::sin(base)));
  for (const Case& c : cases) {
    const V turned(std::cos(base + c.delta), std::sin(base + c.delta));
    const KvGeCircArc2d second(P(1, 2), 3.0, 0.5, 2.0, turned);
    const V difference = first.refVec() - second.refVec();
    ASSERT_LE(std::fabs(difference.x), 1e-10);
    ASSERT_LE(std::fabs(difference.y), 1e-10);
    EXPECT_EQ(difference.length() <= 1e-10, c.equal);
    EXPECT_EQ(first.isEqualTo(second), c.equal) << c.delta;
    EXPECT_EQ(second.isEqualTo(first), c.equal) << c.delta;
  }
}

}  // namespace kvgecircarc2dtest
