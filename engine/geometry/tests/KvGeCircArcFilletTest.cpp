#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "KvGeCircArc3d.h"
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
  arc.set(KvGeCircArc3d(), KvGeLine3d(P(0, 2, 0), V(1, 0, 0)), 0.5, p1, p2, success);
  EXPECT_FALSE(success);
  EXPECT_TRUE(arc.isEqualTo(original));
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
