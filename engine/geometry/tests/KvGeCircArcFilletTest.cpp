#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "KvGeCircArc3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeLine3d.h"

namespace kvgecircarcfillettest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
constexpr double kPi = std::numbers::pi;

TEST(KvGeCircArcFillet, LineFilletsLieOnTheCornerSideTangentToBoth) {
  struct Case {
    const char* what;
    P origin1;
    V dir1;
    P origin2;
    V dir2;
    double hint1, hint2, radius;
    P corner;  // where the lines meet
  };
  const double s = std::sqrt(0.5);
  const Case cases[] = {
      {"x then y axis", P(0, 0, 0), V(1, 0, 0), P(0, 0, 0), V(0, 1, 0), 5, 5, 1, P(0, 0, 0)},
      {"y then x axis", P(0, 0, 0), V(0, 1, 0), P(0, 0, 0), V(1, 0, 0), 5, 5, 1, P(0, 0, 0)},
      {"sharp corner in a tilted plane", P(1, 2, 3), V(1, 0, 0), P(1, 2, 3), V(s, 0, s), 4, 4, 0.5,
       P(1, 2, 3)},
      {"obtuse corner, hints behind", P(0, 0, 0), V(-1, 0, 0), P(0, 0, 0), V(s, s, 0), -3, -3, 2,
       P(0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvGeLine3d line1(c.origin1, c.dir1), line2(c.origin2, c.dir2);
    KvGeCircArc3d arc;
    double param1 = c.hint1, param2 = c.hint2;
    bool success = false;
    arc.set(line1, line2, c.radius, param1, param2, success);
    ASSERT_TRUE(success);
    EXPECT_NEAR(arc.radius(), c.radius, 1e-12);
    const P t1 = line1.evalPoint(param1), t2 = line2.evalPoint(param2);
    P start, end;
    arc.pointAtStart(start);
    arc.pointAtEnd(end);
    // The arc runs from the tangent point on the first line to the one on the second.
    EXPECT_NEAR(start.distanceTo(t1), 0.0, 1e-12);
    EXPECT_NEAR(end.distanceTo(t2), 0.0, 1e-12);
    // Tangent to both: the centre is one radius from each line, and the arc's direction at each
    // end runs along its line (central differences of the arc's points).
    EXPECT_NEAR(line1.distanceTo(arc.center()), c.radius, 1e-12);
    EXPECT_NEAR(line2.distanceTo(arc.center()), c.radius, 1e-12);
    const double h = 1e-6;
    const V along1 = (arc.evalPoint(arc.startAng() + h) - arc.evalPoint(arc.startAng())) * (1 / h);
    const V along2 = (arc.evalPoint(arc.endAng()) - arc.evalPoint(arc.endAng() - h)) * (1 / h);
    EXPECT_NEAR(along1.cross(c.dir1).length(), 0.0, 1e-5);
    EXPECT_NEAR(along2.cross(c.dir2).length(), 0.0, 1e-5);
    // On the corner's side: less than half a turn, and every point of the arc is nearer to the
    // corner than the centre is.
    EXPECT_LT(arc.endAng() - arc.startAng(), kPi);
    const double centreToCorner = arc.center().distanceTo(c.corner);
    for (int i = 1; i < 20; ++i) {
      const double t = arc.startAng() + (arc.endAng() - arc.startAng()) * i / 20;
      EXPECT_LT(arc.evalPoint(t).distanceTo(c.corner), centreToCorner);
    }
  }
  // The perpendicular axes give a quarter turn about (1, 1, 0) for either order.
  KvGeCircArc3d arc;
  double p1 = 5, p2 = 5;
  bool success = false;
  arc.set(KvGeLine3d(P(0, 0, 0), V(0, 1, 0)), KvGeLine3d(P(0, 0, 0), V(1, 0, 0)), 1, p1, p2,
          success);
  ASSERT_TRUE(success);
  EXPECT_NEAR(arc.center().distanceTo(P(1, 1, 0)), 0.0, 1e-12);
  EXPECT_NEAR(arc.endAng() - arc.startAng(), kPi / 2, 1e-12);
  EXPECT_NEAR(p1, 1.0, 1e-12);
  EXPECT_NEAR(p2, 1.0, 1e-12);
}

TEST(KvGeCircArcFillet, ImpossibleFilletsChangeNothing) {
  const KvGeCircArc3d original(P(7, 7, 7), V(0, 0, 1), 3.0);
  struct Case {
    const char* what;
    KvGeLineSeg3d first, second;
  };
  const Case cases[] = {
      {"parallel", KvGeLineSeg3d(P(0, 0, 0), P(5, 0, 0)), KvGeLineSeg3d(P(0, 1, 0), P(5, 1, 0))},
      {"tangent point beyond a segment", KvGeLineSeg3d(P(0, 0, 0), P(0.5, 0, 0)),
       KvGeLineSeg3d(P(0, 0, 0), P(0, 5, 0))},
      {"skew", KvGeLineSeg3d(P(0, 0, 0), P(5, 0, 0)), KvGeLineSeg3d(P(1, -2, 1), P(1, 3, 1))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvGeCircArc3d arc(original);
    double p1 = 0.5, p2 = 0.5;
    bool success = true;
    arc.set(c.first, c.second, 1.0, p1, p2, success);
    EXPECT_FALSE(success);
    EXPECT_TRUE(arc.isEqualTo(original));
    EXPECT_EQ(p1, 0.5);
    EXPECT_EQ(p2, 0.5);
  }
  // A fillet between kinds not handled here reports no success either.
  KvGeCircArc3d arc(original);
  double p1 = 0, p2 = 0;
  bool success = true;
  arc.set(KvGeEllipArc3d(), KvGeLine3d(P(0, 2, 0), V(1, 0, 0)), 0.5, p1, p2, success);
  EXPECT_FALSE(success);
  EXPECT_TRUE(arc.isEqualTo(original));
}

// The tangent of a curve at a parameter by central differences of its points.
V tangentOf(const KvGeCurve3d& curve, double t) {
  const double h = 1e-6;
  return (curve.evalPoint(t + h) - curve.evalPoint(t - h)) * (0.5 / h);
}

TEST(KvGeCircArcFillet, ArcFilletsTouchBothCurvesAtTheRadius) {
  const KvGeCircArc3d big1(P(0, 0, 0), V(0, 0, 1), 5.0), big2(P(6, 0, 0), V(0, 0, 1), 5.0);
  const KvGeCircArc3d circle(P(0, 0, 0), V(0, 0, 1), 2.0);
  const KvGeLineSeg3d above(P(-5, 2.2, 0), P(5, 2.2, 0)), through(P(-5, 1, 0), P(5, 1, 0));
  // A circle in a tilted plane and a line in that plane.
  const V tiltN = V(0, 1, 1).unitCopy(), tiltX(1, 0, 0);
  const KvGeCircArc3d tilted(P(1, 1, 1), tiltN, 3.0);
  const KvGeLine3d tiltedLine(P(1, 1, 1) + tiltN.cross(tiltX) * 4.0, tiltX);
  struct Case {
    const char* what;
    const KvGeCurve3d& first;
    const KvGeCurve3d& second;
    double hint1, hint2, radius;
  };
  const Case cases[] = {
      {"two overlapping circles", big1, big2, 1.0, 2.0, 1.0},
      {"circle and a line outside it", circle, above, 0.8, 0.7, 0.5},
      {"line outside a circle, line first", above, circle, 0.7, 0.8, 0.5},
      {"line cutting a circle", circle, through, 0.3, 0.9, 0.3},
      {"tilted plane", tilted, tiltedLine, 1.0, 3.0, 0.75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvGeCircArc3d fillet;
    double param1 = c.hint1, param2 = c.hint2;
    bool success = false;
    fillet.set(c.first, c.second, c.radius, param1, param2, success);
    ASSERT_TRUE(success);
    EXPECT_NEAR(fillet.radius(), c.radius, 1e-12);
    const P t1 = c.first.evalPoint(param1), t2 = c.second.evalPoint(param2);
    P start, end;
    fillet.pointAtStart(start);
    fillet.pointAtEnd(end);
    EXPECT_NEAR(start.distanceTo(t1), 0.0, 1e-9);
    EXPECT_NEAR(end.distanceTo(t2), 0.0, 1e-9);
    // Tangent at both ends: the fillet's direction runs along each curve's there.
    const V along1 = tangentOf(fillet, fillet.startAng()),
            along2 = tangentOf(fillet, fillet.endAng());
    EXPECT_NEAR(along1.unitCopy().cross(tangentOf(c.first, param1).unitCopy()).length(), 0.0, 1e-6);
    EXPECT_NEAR(along2.unitCopy().cross(tangentOf(c.second, param2).unitCopy()).length(), 0.0,
                1e-6);
    // The fillet circle only touches each curve: no point of either comes nearer to its centre.
    for (const KvGeCurve3d* curve : {&c.first, &c.second}) {
      KvGeParamInterval range;
      curve->getInterval(range);
      const double lo = range.boundedBelow ? range.lowerBound : -20,
                   hi = range.boundedAbove ? range.upperBound : 20;
      for (int i = 0; i <= 4000; ++i)
        EXPECT_GE(curve->evalPoint(lo + (hi - lo) * i / 4000).distanceTo(fillet.center()),
                  c.radius - 1e-9);
    }
  }
  // Radius 1 between two circles of radius 5 whose discs overlap: inside both, 4 from each centre.
  KvGeCircArc3d fillet;
  double p1 = 1.0, p2 = 2.0;
  bool success = false;
  fillet.set(big1, big2, 1.0, p1, p2, success);
  ASSERT_TRUE(success);
  EXPECT_NEAR(fillet.center().distanceTo(big1.center()), 4.0, 1e-12);
  EXPECT_NEAR(fillet.center().distanceTo(big2.center()), 4.0, 1e-12);
  // Arcs in different planes have no fillet.
  const KvGeCircArc3d raised(P(6, 0, 1), V(0, 0, 1), 5.0);
  fillet.set(big1, raised, 1.0, p1, p2, success);
  EXPECT_FALSE(success);
}

TEST(KvGeCircArcFillet, TangentLinesAtPointsOfTheCircle) {
  const KvGeCircArc3d unit;
  struct Case {
    P point;
    bool on;
    KvGe::ErrorCondition status;
  };
  const Case cases[] = {
      {P(1, 0, 0), true, KvGe::kPointOnCircle},
      {P(0.5, 0, 0), false, KvGe::kPointInsideCircle},
      {P(2, 0, 0), false, KvGe::kPointOutsideCircle},
  };
  for (const Case& c : cases) {
    KvGeLine3d line(P(9, 9, 9), V(0, 0, 1));
    KvGe::ErrorCondition status = KvGe::kOk;
    EXPECT_EQ(unit.tangentAt(c.point, line, kvgeDefaultTolerance, status), c.on);
    EXPECT_EQ(status, c.status);
    const P origin = c.on ? c.point : P(9, 9, 9);
    EXPECT_NEAR(line.originPoint().distanceTo(origin), 0.0, 1e-15);
    const V direction = c.on ? V(0, 1, 0) : V(0, 0, 1);
    EXPECT_NEAR((line.unitDirection() - direction).length(), 0.0, 1e-15);
  }
  // Anywhere on a tilted circle the tangent is across the radius and within the plane.
  const KvGeCircArc3d tilted(P(1, 2, 3), V(1, 1, 1), 2.0);
  KvGeLine3d line;
  const P p = tilted.evalPoint(1.1);
  ASSERT_TRUE(tilted.tangentAt(p, line));
  EXPECT_NEAR(line.unitDirection().cross(tangentOf(tilted, 1.1).unitCopy()).length(), 0.0, 1e-8);
}

TEST(KvGeCircArcFillet, LineIntersectionsLieOnTheCircle) {
  struct Case {
    const char* what;
    KvGeCircArc3d arc;
    P origin;
    V direction;
    int32_t count;
  };
  const KvGeCircArc3d unit;
  const KvGeCircArc3d tilted(P(1, 2, 3), V(1, 1, 1), 2.5);
  const Case cases[] = {
      {"through the centre", unit, P(0, -2, 0), V(0, 1, 0), 2},
      {"touching", unit, P(-3, 1, 0), V(1, 0, 0), 1},
      {"missing", unit, P(-3, 2, 0), V(1, 0, 0), 0},
      {"quarter arc keeps its own point",
       KvGeCircArc3d(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 1.0, 0.0, kPi / 2), P(-2, 0.5, 0),
       V(1, 0, 0), 1},
      {"tilted circle, chord in its plane", tilted, P(1, 2, 3), V(1, -1, 0), 2},
      // Lines off the arc's plane meet the circle only where they pierce the plane on it: the
      // shadow of a line on the plane is no intersection.
      {"above the plane, shadow through the centre", unit, P(0, -2, 1), V(0, 1, 0), 0},
      {"piercing the plane on the circle", unit, P(0.6, 0.8, -1), V(0, 0, 3), 1},
      {"piercing the plane inside the circle", unit, P(0.5, 0, -1), V(0, 0, 1), 0},
      {"slanted, piercing on the circle", unit, P(-1, 2, 2), V(1, -1, -2), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvGeLine3d line(c.origin, c.direction);
    int32_t count = -1;
    P p1, p2;
    const bool found = c.arc.intersectWith(line, count, p1, p2);
    ASSERT_EQ(count, c.count);
    EXPECT_EQ(found, c.count > 0);
    for (int32_t i = 0; i < count; ++i) {
      const P& p = i == 0 ? p1 : p2;
      // On the circle: at the radius from the centre and in its plane; and on the line.
      EXPECT_NEAR(p.distanceTo(c.arc.center()), c.arc.radius(), 1e-12);
      EXPECT_NEAR((p - c.arc.center()).dotProduct(c.arc.normal()), 0.0, 1e-12);
      EXPECT_NEAR(line.distanceTo(p), 0.0, 1e-12);
      EXPECT_TRUE(c.arc.isOn(p));
    }
    if (count == 2)  // the first point lies further along the line's direction
      EXPECT_GT((p1 - p2).dotProduct(c.direction), 0.0);
  }
}

}  // namespace

}  // namespace kvgecircarcfillettest
