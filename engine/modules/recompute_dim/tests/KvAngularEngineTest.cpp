// The plane geometry of angular dimensions: which angle the arc point chooses, the directions of
// degenerate extension lines, the two-line engine's exchange of its lines, the short arcs
// beyond outside arrowheads and where the arc point is stored away from the text.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "KvAngularRecomputorEngine.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

namespace kvangularenginetest {

namespace {

constexpr double kTol = 1e-9;
constexpr double kPi = std::numbers::pi;

KvGePoint3d pt(double x, double y) { return KvGePoint3d(x, y, 0); }

void expectVector(const KvGeVector3d& v, double x, double y) {
  EXPECT_NEAR(v.x, x, kTol);
  EXPECT_NEAR(v.y, y, kTol);
}

Kv3PointAngularRecomputorEngine threePoint(const KvGePoint3d& o1, const KvGePoint3d& o2,
                                           const KvGePoint3d& arc) {
  Kv3PointAngularRecomputorEngine e;
  e.centre = pt(0, 0);
  e.extOrigin1 = o1;
  e.extOrigin2 = o2;
  e.arcPoint = arc;
  return e;
}

}  // namespace

// The arc point picks the angle: inside the quarter between the lines it is the quarter; on the
// other side the origins swap and the reflex angle is measured.
TEST(AngularEngine, TheArcPointChoosesTheMeasuredAngle) {
  const struct {
    KvGePoint3d arc;
    double angle;
    KvGePoint3d origin1;
  } cases[] = {{pt(5, 5), kPi / 2, pt(10, 0)}, {pt(-5, -5), 3 * kPi / 2, pt(0, 10)}};
  for (const auto& c : cases) {
    Kv3PointAngularRecomputorEngine e = threePoint(pt(10, 0), pt(0, 10), c.arc);
    EXPECT_NEAR(e.computeMeasurement(), c.angle, kTol);
    EXPECT_EQ(e.extOrigin1, c.origin1);
    EXPECT_NEAR(e.radius, std::sqrt(50.0), kTol);
    EXPECT_NEAR(e.originDistance, 10.0, kTol);
    e.computeDimensionArc();
    // The arc's middle lies on the measured side.
    EXPECT_GT((e.arcMiddle - pt(0, 0)).dotProduct(c.arc - pt(0, 0)), 0.0);
  }
}

// An extension line without length takes its direction from the other turned towards the arc
// point: three times the angle for the first, one and a half times for the second; without an
// arc point either, both point up.
TEST(AngularEngine, DirectionsOfExtensionLinesWithoutLength) {
  const KvGePoint3d at30 = pt(5 * std::cos(kPi / 6), 5 * std::sin(kPi / 6));
  const struct {
    const char* name;
    KvGePoint3d o1, o2, arc;
    KvGeVector3d dir1, dir2;
  } cases[] = {
      {"first on the vertex", pt(0, 0), pt(10, 0), at30, {0, 1, 0}, {1, 0, 0}},
      {"second on the vertex",
       pt(10, 0),
       pt(0, 0),
       at30,
       {1, 0, 0},
       {std::cos(kPi / 4), std::sin(kPi / 4), 0}},
      {"second on the vertex, arc point below",
       pt(10, 0),
       pt(0, 0),
       pt(5 * std::cos(kPi / 6), -5 * std::sin(kPi / 6)),
       {1, 0, 0},
       {std::cos(kPi / 4), -std::sin(kPi / 4), 0}},
      {"both on the vertex", pt(0, 0), pt(0, 0), at30, {0, 1, 0}, {0, 1, 0}},
      {"second and arc point on the vertex", pt(10, 0), pt(0, 0), pt(0, 0), {0, 1, 0}, {0, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Kv3PointAngularRecomputorEngine e = threePoint(c.o1, c.o2, c.arc);
    e.computeExtensionDirections();
    expectVector(e.extLineDir1, c.dir1.x, c.dir1.y);
    expectVector(e.extLineDir2, c.dir2.x, c.dir2.y);
  }
}

// A line whose far point lies within 1e-6 of the vertex is measured by its near point; an arc
// point outside the sweep from line 1 to line 2 exchanges the lines with everything of theirs.
TEST(AngularEngine, TwoLinesUseTheirNearPointsAndExchangeForTheArcPoint) {
  const struct {
    KvGePoint3d arc;
    bool exchanged;
    double angle;
  } cases[] = {{pt(3, 3), false, kPi / 2}, {pt(-3, -3), true, 3 * kPi / 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exchanged);
    Kv2LineAngularRecomputorEngine e;
    e.centre = pt(0, 0);
    e.extOrigin1 = pt(-4e-7, 5e-7);  // close to the vertex, and on the other side
    e.dimLineEnd1 = pt(5, 0);
    e.extOrigin2 = pt(0, 10);
    e.dimLineEnd2 = pt(0, 5);
    e.arcPoint = c.arc;
    e.radius = 5;
    e.startAngle = 0;
    e.endAngle = kPi / 2;
    e.drawExtLine1 = false;
    e.computeExtensionDirections();
    EXPECT_EQ(e.linesExchanged, c.exchanged);
    EXPECT_NEAR(e.totalAngle, c.angle, kTol);
    EXPECT_EQ(e.drawExtLine1, c.exchanged);
    EXPECT_EQ(e.drawExtLine2, !c.exchanged);
    expectVector(e.extLineDir1, c.exchanged ? 0 : 1, c.exchanged ? 1 : 0);
    EXPECT_EQ(e.arrowTip1, c.exchanged ? pt(0, 5) : pt(5, 0));
    EXPECT_NEAR(e.startAngle, c.exchanged ? kPi / 2 : 0.0, kTol);
    EXPECT_NEAR(e.originDistance, 2.5, kTol);
    // The arc's middle on the bisector of the two directions, at the radius.
    EXPECT_NEAR(e.arcMiddle.x, 5 / std::sqrt(2.0), kTol);
    EXPECT_NEAR(e.arcMiddle.y, 5 / std::sqrt(2.0), kTol);
  }
}

// Beyond outside arrowheads short arcs continue the dimension arc, past the arc each arrowhead
// takes up; arrowheads that take no room make none.
TEST(AngularEngine, OutsideArcsBeyondOutsideArrowheads) {
  const struct {
    double trim1, trim2;
    bool arc1, arc2;
  } cases[] = {{0, 0, false, false}, {0.18, 0.18, true, true}, {0.18, 0, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.trim1 << " " << c.trim2);
    Kv3PointAngularRecomputorEngine e = threePoint(pt(10, 0), pt(0, 10), pt(5, 5));
    e.computeDimensionArc();
    e.computeArcAngles();
    e.setArrowParams(c.trim1, c.trim2, 0.18, false, false);
    e.arrowsInside = false;
    e.resolveArrowInward();
    e.computeOutsideArcs(0.18, false);
    EXPECT_EQ(e.outsideArc1Valid, c.arc1);
    EXPECT_EQ(e.outsideArc2Valid, c.arc2);
    const double a = KvRecomputorEngine::chordAngle(0.18, e.radius);
    if (c.arc1) {
      EXPECT_NEAR(e.outsideArc1.end, e.startAngle - e.arrowAngle1, kTol);
      EXPECT_NEAR(e.outsideArc1.start, e.startAngle - e.arrowAngle1 - a, kTol);
    }
    if (c.arc2) {
      EXPECT_NEAR(e.outsideArc2.start, e.endAngle + e.arrowAngle2, kTol);
      EXPECT_NEAR(e.outsideArc2.end, e.endAngle + e.arrowAngle2 + a, kTol);
    }
    // With DIMSOXD only a text beyond the lines at its default place gets one, twice as long.
    Kv3PointAngularRecomputorEngine s = e;
    s.outsideArc1Valid = s.outsideArc2Valid = false;
    s.textInside = false;
    s.computeOutsideArcs(0.18, true);
    EXPECT_TRUE(s.outsideArc1Valid);
    EXPECT_FALSE(s.outsideArc2Valid);
    EXPECT_NEAR(s.outsideArc1.start, s.startAngle - 2 * a, kTol);
  }
}

// The arc point is stored a third of the angle in from the tip farther from the text; a text as
// far from both keeps the first.
TEST(AngularEngine, StoresTheArcPointAwayFromTheText) {
  const struct {
    KvGePoint3d text;
    KvGePoint3d arc;
  } cases[] = {
      {pt(9, 1), pt(5 * std::cos(kPi / 3), 5 * std::sin(kPi / 3))},
      {pt(1, 9), pt(5 * std::cos(kPi / 6), 5 * std::sin(kPi / 6))},
      {pt(4, 4), pt(5 * std::cos(kPi / 6), 5 * std::sin(kPi / 6))},
  };
  for (const auto& c : cases) {
    Kv3PointAngularRecomputorEngine e = threePoint(pt(10, 0), pt(0, 10), pt(5, 0));
    e.computeDimensionArc();
    e.textMiddle = c.text;
    e.storeArcPointAwayFromText();
    EXPECT_NEAR(e.arcPoint.x, c.arc.x, kTol);
    EXPECT_NEAR(e.arcPoint.y, c.arc.y, kTol);
  }
}

}  // namespace kvangularenginetest
