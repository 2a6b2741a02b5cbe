#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

#include "KvError.h"
#include "KvGeAngle.h"
#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurveTestSupport.h"
#include "KvGeEllipArc2d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEllipImpl.h"
#include "KvGeLine2d.h"
#include "KvGeLine3d.h"
#include "KvGePlane.h"

namespace kvgearcanglesradiitest {

using namespace kvgecurvetest;

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
using P2 = KvGePoint2d;
using V2 = KvGeVector2d;
constexpr double kPi = std::numbers::pi;

template <class F>
KvResult resultOf(F&& f) {
  try {
    f();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

void expectNear2(const P2& a, const P2& b, double tol = 1e-12) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
}

// --- end angles --------------------------------------------------------------------------------

TEST(KvGeArcAngles, EndAngleIsTheFirstEquivalentAtOrAfterTheStart) {
  struct Case {
    double start, end, expected;
  };
  const Case cases[] = {
      {1, 1, 1},
      {3, 1, 1 + 2 * kPi},
      {2 * kPi + 1, 1, 2 * kPi + 1},
      {3 * kPi / 2, kPi / 2, 5 * kPi / 2},
      {2 * kPi, 0, 2 * kPi},
      {0.5, 4, 4},
      {20, 1, 1 + 4 * 2 * kPi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " " << c.end);
    const double end = kvgeNextAngleAtOrAfter(c.start, c.end);
    EXPECT_NEAR(end, c.expected, 1e-12);
    EXPECT_GE(end, c.start);
    EXPECT_LT(end - c.start, 2 * kPi);
  }
}

// A value one step below the upper end stays where it is, although taking the period's count off
// it rounds past the lower end; a value whole periods away comes to the same representative.
TEST(KvGeArcAngles, ShiftIntoPeriodLandsInTheRangeDespiteRounding) {
  // Values are taken to [low, low + period): the upper end of a range of one whole period is its
  // lower end, which the drawing of arcs and faces relies on.
  const double turn = 2 * kPi;
  const double belowPi = std::nextafter(kPi, 0.0);
  struct Case {
    double low, high, value, expected;
  };
  const Case cases[] = {
      {-kPi, kPi, belowPi, belowPi},
      {-kPi, kPi, kPi, -kPi},
      {-kPi, kPi, -kPi, -kPi},
      {-kPi, kPi, belowPi - turn, belowPi},
      {0, turn, std::nextafter(turn, 0.0), std::nextafter(turn, 0.0)},
      {-kPi, kPi, 3 * kPi + 0.5, -kPi + 0.5},
      {0, turn, -1.0, turn - 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << c.low << " " << c.high << " " << c.value);
    const double shifted = kvgeShiftIntoPeriod(c.low, c.high, c.value, turn);
    EXPECT_GE(shifted, c.low);
    EXPECT_LE(shifted, c.high);
    EXPECT_NEAR(shifted, c.expected, 1e-12);
  }
}

TEST(KvGeArcAngles, ChangeAnglesStoresTheRaisedEndRelativeToTheOffset) {
  struct Case {
    double start, end, expectedEnd;
  };
  const Case cases[] = {
      {3 * kPi / 2, kPi / 2, 5 * kPi / 2},
      {2 * kPi, 0, 2 * kPi},
      {0.25, 1.5, 1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " " << c.end);
    KvGeCircArc2d arc(P2(1, 2), 3);
    arc.changeAngles(c.start, c.end);
    EXPECT_NEAR(arc.startAngle(), c.start, 1e-12);
    EXPECT_NEAR(arc.endAngle(), c.expectedEnd, 1e-12);
    // The angles are measured from the reference vector: the start point says where it is.
    P2 start;
    arc.pointAtStart(start);
    expectNear2(start, P2(1 + 3 * std::cos(c.start), 2 + 3 * std::sin(c.start)));

    KvGeCircArc3d arc3(P(1, 2, 0), V(0, 0, 1), V(1, 0, 0), 3, 0, kPi);
    arc3.setAngles(c.start, c.end);
    EXPECT_NEAR(arc3.endAngle(), c.expectedEnd, 1e-12);
  }
}

TEST(KvGeArcAngles, SetAnglesOnAnArcWithAnOffsetNamesTrueAngles) {
  // Reversing the parameter leaves an offset between parameters and angles; setAngles must still
  // put the start at the point of the given angle.
  KvGeEllipArc3d arc(P(1, 1, 0), V(1, 0, 0), V(0, 1, 0), 4, 2, 0.2, 1.0);
  arc.reverseParam();
  const V major = arc.majorAxis(), minor = arc.minorAxis();
  arc.setAngles(0.5, 2.5);
  EXPECT_NEAR(arc.startAngle(), 0.5, 1e-12);
  EXPECT_NEAR(arc.endAngle(), 2.5, 1e-12);
  P start, end;
  arc.pointAtStart(start);
  arc.pointAtEnd(end);
  expectNear(start, P(1, 1, 0) + major * (4 * std::cos(0.5)) + minor * (2 * std::sin(0.5)));
  expectNear(end, P(1, 1, 0) + major * (4 * std::cos(2.5)) + minor * (2 * std::sin(2.5)));
}

// --- radii ---------------------------------------------------------------------------------------

TEST(KvGeArcRadius, NegativeCircleRadiusTurnsBothAxesAndKeepsThePoints) {
  KvGeCircArc3d arc(P(1, 2, 3), V(0, 1, 1), V(1, 0, 0), 5, 0.3, 2.0);
  const V ref = arc.refVec(), normal = arc.normal();
  P before;
  arc.pointAtStart(before);
  arc.setRadius(-2);
  EXPECT_EQ(arc.radius(), 2.0);
  expectNear(arc.refVec(), -ref);
  expectNear(arc.normal(), normal);
  P after;
  arc.pointAtStart(after);
  // The start angle now names the point opposite the old one on the smaller circle.
  expectNear(after, P(1, 2, 3) + (before - P(1, 2, 3)) * (-2.0 / 5.0), 1e-12);
  // Every point lies on the circle of radius 2 about the same centre in the same plane.
  for (double t = 0.3; t <= 2.0; t += 0.1) {
    const P p = arc.evalPoint(t);
    EXPECT_NEAR(p.distanceTo(P(1, 2, 3)), 2.0, 1e-12);
    EXPECT_NEAR((p - P(1, 2, 3)).dotProduct(normal), 0.0, 1e-12);
  }
}

TEST(KvGeArcRadius, NegativeRadiusOf2dCircleKeepsItsSense) {
  KvGeCircArc2d arc(P2(0, 0), 1, 0, kPi / 2, V2(1, 0), true);
  ASSERT_TRUE(arc.isClockwise());
  arc.changeRadius(-2);
  EXPECT_EQ(arc.radius(), 2.0);
  EXPECT_TRUE(arc.isClockwise());
  P2 start;
  arc.pointAtStart(start);
  expectNear2(start, P2(-2, 0));
}

TEST(KvGeArcRadius, EllipseRadiiTurnOnlyTheirOwnAxis) {
  KvGeEllipArc3d arc(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 3, 2);
  arc.setMinorRadius(-1);
  EXPECT_EQ(arc.minorRadius(), 1.0);
  expectNear(arc.minorAxis(), V(0, -1, 0));
  expectNear(arc.majorAxis(), V(1, 0, 0));
  arc.setMajorRadius(-4);
  EXPECT_EQ(arc.majorRadius(), 4.0);
  expectNear(arc.majorAxis(), V(-1, 0, 0));
  expectNear(arc.minorAxis(), V(0, -1, 0));
}

// --- axes --------------------------------------------------------------------------------------

struct Snapshot {
  P center;
  V major, minor;
  double majorRadius, minorRadius, start, end;
  explicit Snapshot(const KvGeEllipArc3d& a)
      : center(a.center()),
        major(a.majorAxis()),
        minor(a.minorAxis()),
        majorRadius(a.majorRadius()),
        minorRadius(a.minorRadius()),
        start(a.startAngle()),
        end(a.endAngle()) {}
};

TEST(KvGeEllipArcAxes, OrderedPerpendicularAxesStayBitForBit) {
  const V major = V(1, 2, 2) * (1.0 / 3.0);
  const V minor = V(2, 1, -2) * (1.0 / 3.0);
  KvGeEllipArc3d arc(P(0.1, -7.3, 2.9), major, minor, 3.7, 1.3, 0.3, 2.9);
  arc.reverseParam();  // a non-zero offset must survive as well
  const Snapshot before(arc);
  KvGe::ErrorCondition status = KvGe::kDegenerateGeometry;
  arc.orthogonalizeAxes(kvgeDefaultTolerance, status);
  EXPECT_EQ(status, KvGe::kOk);
  const Snapshot after(arc);
  EXPECT_EQ(0, std::memcmp(&before, &after, sizeof before));
}

TEST(KvGeEllipArcAxes, ConjugateAxesBecomePrincipalWithoutMovingAnyPoint) {
  const double c60 = 0.5, s60 = std::sqrt(3.0) / 2;
  struct Case {
    const char* what;
    V major, minor;
    double majorRadius, minorRadius;
  };
  const Case cases[] = {
      {"oblique, unequal", V(1, 0, 0), V(c60, s60, 0), 2, 1},
      {"oblique, minor longer", V(1, 0, 0), V(-c60, s60, 0), 1, 3},
      {"oblique, equal radii", V(1, 0, 1), V(0, 1, 1), 1.5, 1.5},
      {"perpendicular, minor longer", V(0, 1, 0), V(0, 0, 1), 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvGeEllipArc3d arc(P(1, -2, 0.5), c.major, c.minor, c.majorRadius, c.minorRadius, 0.4, 4.0);
    V normal = arc.normal();
    normal.normalizeGetLength(0.0);
    double samples[9];
    P points[9];
    for (int i = 0; i < 9; ++i) {
      samples[i] = 0.4 + (4.0 - 0.4) * i / 8;
      points[i] = arc.evalPoint(samples[i]);
    }
    KvGe::ErrorCondition status = KvGe::kDegenerateGeometry;
    arc.orthogonalizeAxes(kvgeDefaultTolerance, status);
    ASSERT_EQ(status, KvGe::kOk);
    EXPECT_NEAR(arc.majorAxis().dotProduct(arc.minorAxis()), 0.0, 1e-12);
    EXPECT_NEAR(arc.majorAxis().length(), 1.0, 1e-12);
    EXPECT_NEAR(arc.minorAxis().length(), 1.0, 1e-12);
    EXPECT_GE(arc.majorRadius(), arc.minorRadius());
    expectNear(arc.normal(), normal, 1e-12);
    // The principal parameterisation differs from the conjugate one by a constant shift, which
    // the offset absorbs: each parameter keeps its point.
    for (int i = 0; i < 9; ++i)
      expectNear(arc.evalPoint(samples[i]), points[i], 1e-9);
    // The principal semi-axes are the longest and shortest radii of the curve.
    double longest = 0, shortest = 1e300;
    for (int i = 0; i <= 20000; ++i) {
      const double d = arc.evalPoint(2 * kPi * i / 20000).distanceTo(P(1, -2, 0.5));
      longest = std::max(longest, d);
      shortest = std::min(shortest, d);
    }
    EXPECT_NEAR(arc.majorRadius(), longest, 1e-6);
    EXPECT_NEAR(arc.minorRadius(), shortest, 1e-6);
  }
}

TEST(KvGeEllipArcAxes, ParallelAxesAreDegenerateAndLeaveTheArcAlone) {
  KvGeEllipArc3d arc(P(0, 0, 0), V(1, 0, 0), V(1, 0, 0), 2, 1);
  const Snapshot before(arc);
  KvGe::ErrorCondition status = KvGe::kOk;
  arc.orthogonalizeAxes(kvgeDefaultTolerance, status);
  EXPECT_EQ(status, KvGe::kDegenerateGeometry);
  EXPECT_EQ(resultOf([&] { arc.orthogonalizeAxes(); }), eDegenerateGeometry);
  const Snapshot after(arc);
  EXPECT_EQ(0, std::memcmp(&before, &after, sizeof before));
}

// --- point tests and tangents --------------------------------------------------------------------

TEST(KvGeEllipArcQueries, IsWithinEllipse) {
  const V major = V(1, 1, 0) * (1 / std::sqrt(2.0)), minor = V(-1, 1, 0) * (1 / std::sqrt(2.0));
  const P c(2, 3, 0);
  KvGeEllipArc3d arc(c, major, minor, 4, 1, 0, 1);  // the test is of the full ellipse
  const double e = kvgeDefaultTolerance.equalPoint;
  const auto onEllipse = [&](double t, double scale) {
    return c + (major * (4 * std::cos(t)) + minor * std::sin(t)) * scale;
  };
  struct Case {
    const char* what;
    P point;
    bool inside;
  };
  const Case cases[] = {
      {"centre", c, true},
      {"major axis beyond by 2E", c + major * (4 + 2 * e), false},
      {"major axis just inside", c + major * (4 - 1e-6), true},
      {"minor axis just outside", c + minor * (1 + 1e-6), false},
      {"oblique just inside", onEllipse(2.2, 1 - 1e-6), true},
      {"oblique just outside", onEllipse(2.2, 1 + 1e-6), false},
      {"oblique far side inside", onEllipse(5.0, 1 - 1e-6), true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(arc.isWithinEllipse(k.point), k.inside);
  }
}

TEST(KvGeEllipArcQueries, UnitTangentFollowsTheCurve) {
  KvGeEllipArc3d arc(P(0, 0, 1), V(0, 1, 0), V(0, 0, 1), 3, 1, 0, 5);
  arc.reverseParam();
  for (double t : {-1.0, 0.0, 0.7, 2.5, 4.9}) {
    SCOPED_TRACE(t);
    V tangent;
    arc.unitTangentAt(tangent, t);
    V numeric = arc.evalPoint(t + 1e-6) - arc.evalPoint(t - 1e-6);
    numeric.normalizeGetLength(0.0);
    expectNear(tangent, numeric, 1e-8);
    EXPECT_NEAR(tangent.length(), 1.0, 1e-12);
  }
}

TEST(KvGeArcQueries, PlaneAndExtents) {
  KvGeCircArc3d arc(P(1, 2, 3), V(1, 1, 1), V(1, -1, 0), 2.5, 0.3, 2.0);
  KvGePlane plane;
  arc.getPlane(plane);
  expectNear(plane.originPoint(), P(1, 2, 3));
  V n = arc.normal();
  n.normalizeGetLength(0.0);
  expectNear(plane.unitNormal(), n);

  KvGeExtents3d box;
  arc.includeInExtents(box);
  const KvGeExtents3d sampled = sampledBox(arc, 0.3, 2.0);
  expectNear(box.minPoint, sampled.minPoint, 1e-8);
  expectNear(box.maxPoint, sampled.maxPoint, 1e-8);

  // The arc widens a box that holds something already; only a point arc replaces it.
  KvGeExtents3d widened(P(-10, 7, 1), P(-10, 7, 1));
  arc.includeInExtents(widened);
  const P far(-10, 7, 1);
  expectNear(widened.minPoint,
             P(std::min(far.x, sampled.minPoint.x), std::min(far.y, sampled.minPoint.y),
               std::min(far.z, sampled.minPoint.z)),
             1e-8);
  expectNear(widened.maxPoint,
             P(std::max(far.x, sampled.maxPoint.x), std::max(far.y, sampled.maxPoint.y),
               std::max(far.z, sampled.maxPoint.z)),
             1e-8);

  KvGeEllipArc3d unit(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 1, 1, 0, 2 * kPi);
  KvGeExtents3d withCorner(P(5, 5, 5), P(5, 5, 5));
  unit.includeInExtents(withCorner);
  expectNear(withCorner.minPoint, P(-1, -1, 0), 1e-12);
  expectNear(withCorner.maxPoint, P(5, 5, 5), 1e-12);

  KvGeCircArc3d dot(P(4, 5, 6), V(0, 0, 1), 0.0);
  dot.includeInExtents(box);
  expectNear(box.minPoint, P(4, 5, 6), 0.0);
  expectNear(box.maxPoint, P(4, 5, 6), 0.0);
}

TEST(KvGeArcQueries, CircleMeetsLinearEntities) {
  // The upper half of the circle of radius 2 about the origin in the XY plane.
  KvGeCircArc3d arc(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 2, 0, kPi);
  const double h = std::sqrt(3.0);
  struct Case {
    const char* what;
    KvGeLineSeg3d line;
    int expectedCount;
    P first, second;
  };
  const Case cases[] = {
      // The point further along the line comes first.
      {"chord in the plane", KvGeLineSeg3d(P(-5, 1, 0), P(5, 1, 0)), 2, P(h, 1, 0), P(-h, 1, 0)},
      {"chord below the arc", KvGeLineSeg3d(P(-5, -1, 0), P(5, -1, 0)), 0, P(), P()},
      {"segment reaching one point", KvGeLineSeg3d(P(0, 1, 0), P(5, 1, 0)), 1, P(h, 1, 0), P()},
      {"tangent at the top", KvGeLineSeg3d(P(-5, 2, 0), P(5, 2, 0)), 1, P(0, 2, 0), P()},
      {"crossing the plane on the arc", KvGeLineSeg3d(P(0, 2, -1), P(0, 2, 1)), 1, P(0, 2, 0), P()},
      {"crossing the plane inside", KvGeLineSeg3d(P(0, 1, -1), P(0, 1, 1)), 0, P(), P()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t count = -1;
    P p1(9, 9, 9), p2(9, 9, 9);
    EXPECT_EQ(arc.intersectWith(c.line, count, p1, p2), c.expectedCount > 0);
    EXPECT_EQ(count, c.expectedCount);
    if (c.expectedCount >= 1) expectNear(p1, c.first, 1e-9);
    if (c.expectedCount == 2) expectNear(p2, c.second, 1e-9);
  }
}

// --- 2D arcs
// ---------------------------------------------------------------------------------------

TEST(KvGeCircArc2d, ThroughThreePointsInEitherSense) {
  struct Case {
    P2 start, middle, end;
    bool clockwise;
  };
  const Case cases[] = {
      {P2(2, 0), P2(0, 2), P2(-2, 0), false},
      {P2(-2, 0), P2(0, 2), P2(2, 0), true},
      {P2(3, 1), P2(1, 3), P2(1, -1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clockwise);
    KvGeCircArc2d arc(c.start, c.middle, c.end);
    EXPECT_EQ(arc.isClockwise(), c.clockwise);
    P2 start, end;
    arc.pointAtStart(start);
    arc.pointAtEnd(end);
    expectNear2(start, c.start);
    expectNear2(end, c.end);
    EXPECT_TRUE(arc.isOn(c.middle));
    EXPECT_NEAR(c.middle.distanceTo(arc.center()), arc.radius(), 1e-12);
  }
  // Collinear points give the half circle over the outer two, not an error.
  KvGeCircArc2d arc;
  EXPECT_EQ(resultOf([&] { arc.set(P2(0, 0), P2(1, 1), P2(2, 2)); }), eOk);
  EXPECT_NEAR(arc.radius(), std::sqrt(2.0), 1e-15);
  expectNear2(arc.center(), P2(1, 1));
}

TEST(KvGeCircArc2d, FromTwoEndsAndABulgeOrAHeight) {
  struct Case {
    const char* what;
    P2 start, end;
    double value;
    bool isHeight;
    P2 center;
    double radius, endParam;
    bool clockwise;
    P2 middle;  // the arc's point halfway
  };
  const Case cases[] = {
      {"half circle", P2(1, 0), P2(-1, 0), 1.0, false, P2(0, 0), 1, kPi, false, P2(0, 1)},
      {"the same clockwise", P2(1, 0), P2(-1, 0), -1.0, false, P2(0, 0), 1, kPi, true, P2(0, -1)},
      {"quarter", P2(1, 0), P2(0, 1), std::tan(kPi / 8), false, P2(0, 0), 1, kPi / 2, false,
       P2(std::sqrt(0.5), std::sqrt(0.5))},
      {"height of the half circle", P2(1, 0), P2(-1, 0), 1.0, true, P2(0, 0), 1, kPi, false,
       P2(0, 1)},
      // Chord (0,0)-(4,0), height 1 on the right of the chord (counter-clockwise): radius
      // (2^2 + 1) / 2 = 2.5 about (2, 1.5).
      {"flat arc by its height", P2(0, 0), P2(4, 0), 1.0, true, P2(2, 1.5), 2.5, 4 * std::atan(0.5),
       false, P2(2, -1)},
      // Bulge 3 from (2,0) to (0,2): the long way round, centre (7/3, 7/3) beyond the chord,
      // its middle 3 half-chords (3 sqrt 2) from the chord's middle.
      {"major arc", P2(2, 0), P2(0, 2), 3.0, false, P2(7.0 / 3, 7.0 / 3), 5 * std::sqrt(2.0) / 3,
       4 * std::atan(3.0), false, P2(4, 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvGeCircArc2d arc(c.start, c.end, c.value, c.isHeight);
    expectNear2(arc.center(), c.center);
    EXPECT_NEAR(arc.radius(), c.radius, 1e-12);
    EXPECT_NEAR(arc.endAngle() - arc.startAngle(), c.endParam, 1e-12);
    EXPECT_EQ(arc.isClockwise(), c.clockwise);
    P2 start, end;
    expectNear2(arc.pointAtStart(start), c.start);
    expectNear2(arc.pointAtEnd(end), c.end);
    P2 middle;
    arc.pointAtFraction(middle, 0.5);
    expectNear2(middle, c.middle);
    KvGeCircArc2d reset(P2(7, 7), 3.0, 1.0, 2.0);
    reset.setFromBulge(c.start, c.end, c.value, c.isHeight);
    expectNear2(reset.center(), arc.center(), 0.0);
    EXPECT_EQ(reset.radius(), arc.radius());
    EXPECT_EQ(reset.startAngle(), 0.0);
    EXPECT_EQ(reset.endAngle(), arc.endAngle());
  }
  // Equal ends and a vanishing bulge leave the arc as it was.
  KvGeCircArc2d arc(P2(5, 5), 2.0);
  EXPECT_EQ(resultOf([&] { arc.setFromBulge(P2(1, 1), P2(1, 1), 1.0); }), eInvalidInput);
  EXPECT_EQ(resultOf([&] { arc.setFromBulge(P2(0, 0), P2(1, 0), 1e-11); }), eInvalidInput);
  expectNear2(arc.center(), P2(5, 5));
  EXPECT_EQ(arc.radius(), 2.0);
}

TEST(KvGeCircArc2d, AnglesFromWorldX) {
  KvGeCircArc2d arc(P2(0, 0), 1, 3 * kPi / 2, 2 * kPi, V2(-1, 0));
  EXPECT_NEAR(arc.startAngleFromWorldX(), kPi / 2, 1e-12);
  EXPECT_NEAR(arc.endAngleFromWorldX(), kPi, 1e-12);
  P2 start;
  arc.pointAtStart(start);
  expectNear2(start, P2(0, 1));
}

TEST(KvGeCircArc2d, TangentOnlyAtPointsOfTheCircle) {
  KvGeCircArc2d arc(P2(1, 1), 2, 0, kPi);
  KvGeLine2d line;
  EXPECT_TRUE(arc.tangentAt(P2(1, -1), line));  // on the circle though not on the arc
  expectNear2(line.originPoint(), P2(1, -1));
  EXPECT_NEAR(std::fabs(line.unitDirection().x), 1.0, 1e-12);
  EXPECT_FALSE(arc.tangentAt(P2(1, 1.5), line));
}

TEST(KvGeCircArc2d, CopiesAndAssignmentsKeepTheArc) {
  KvGeCircArc2d arc(P2(1, 1), 2, 0.5, 2.0, V2(0, 1), true);
  const std::unique_ptr<KvGeEntity2d> copied = arc.copy();
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->kind(), kCircArc2d);
  EXPECT_TRUE(copied->isOn(arc.evalPoint(1.2)));
  KvGeCircArc2d other;
  other = arc;
  for (double t : {0.5, 1.0, 2.0})
    expectNear2(other.evalPoint(t), arc.evalPoint(t));
  // The ellipse measures its angles from the x axis: the same points at the same steps from the
  // start.
  KvGeEllipArc2d ellipse(arc);
  KvGeParamInterval range;
  ellipse.getInterval(range);
  for (double t : {0.5, 1.0, 2.0})
    expectNear2(ellipse.evalPoint(range.lowerBound + t - 0.5), arc.evalPoint(t));
}

TEST(KvGeEllipArc2d, BoundingBoxIsExact) {
  KvGeEllipArc2d arc(P2(1, -1), V2(1, 1), V2(-1, 1), 3, 1, 0.3, 4.5);
  KvGeExtents2d box;
  arc.boundingBox2d(box);
  KvGeExtents2d sampled;
  for (int i = 0; i <= 100000; ++i)
    sampled.include(arc.evalPoint(0.3 + 4.2 * i / 100000));
  expectNear2(box.minPoint, sampled.minPoint, 1e-8);
  expectNear2(box.maxPoint, sampled.maxPoint, 1e-8);
  EXPECT_LE(box.minPoint.x, sampled.minPoint.x);
  EXPECT_GE(box.maxPoint.y, sampled.maxPoint.y);
}

}  // namespace

}  // namespace kvgearcanglesradiitest
