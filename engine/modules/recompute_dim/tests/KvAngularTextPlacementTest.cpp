// Where the text of an angular dimension goes: by DIMTAD off the arc, by DIMJUST beside or along
// an extension line, and where the user moved it, with or without a leader.
#include <gtest/gtest.h>

#include <cmath>

#include "KvAngularRecomputorEngine.h"
#include "KvGeExtents3d.h"
#include "KvGePoint3d.h"

namespace kvangulartextplacementtest {

namespace {

constexpr double kTol = 1e-9;

KvGePoint3d pt(double x, double y) { return KvGePoint3d(x, y, 0); }

// A quarter from (10, 0) to (0, 10) about the origin through the arc point (5, 5), or the
// quarter below from (0, -10) to (10, 0); a text 1 wide and 0.5 high, gap 0.09.
Kv3PointAngularRecomputorEngine quarter(bool below = false,
                                        const KvGePoint3d& origin1 = pt(10, 0)) {
  Kv3PointAngularRecomputorEngine e;
  e.centre = pt(0, 0);
  e.extOrigin1 = below ? pt(0, -10) : origin1;
  e.extOrigin2 = below ? pt(10, 0) : pt(0, 10);
  e.arcPoint = below ? pt(5, -5) : pt(5, 5);
  e.computeDimensionArc();
  e.computeArcAngles();
  e.setTextParams(0, 0, 0.09);
  e.setArrowParams(0.18, 0.18, 0.18, false, false);
  return e;
}

void putTextAt(KvRecomputorEngine& e, const KvGePoint3d& at) {
  e.textMiddle = at;
  e.textExtents = KvGeExtents3d(pt(at.x - 0.5, at.y - 0.25), pt(at.x + 0.5, at.y + 0.25));
}

}  // namespace

// DIMTAD 0 keeps the text on the arc and marks it as cutting the arc; DIMTAD above 4 changes
// nothing at all; DIMTAD 1 lifts it off the arc by half its height and a gap.
TEST(AngularTextPlacement, VerticalPlacementByDimtad) {
  const struct {
    int16_t tad;
    bool onLine;
    double lift;
  } cases[] = {{0, true, 0.0}, {5, false, 0.0}, {1, false, 0.25 + 0.09}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tad);
    Kv3PointAngularRecomputorEngine e = quarter();
    putTextAt(e, e.arcMiddle);
    e.placeTextAtDefault(0.18);
    const KvGePoint3d before = e.textMiddle;
    e.textOnLine = false;
    e.verticalPosition = c.tad;
    e.applyVerticalPlacement();
    EXPECT_EQ(e.textOnLine, c.onLine);
    EXPECT_NEAR(e.textMiddle.distanceTo(before), c.lift, kTol);
    EXPECT_NEAR(e.textMiddle.distanceTo(pt(0, 0)), e.radius + c.lift, kTol);
  }
}

// Justification 1 puts the text next to the end of the arc, 2 next to its start.
TEST(AngularTextPlacement, BesideAnExtensionLine) {
  for (const int16_t just : {1, 2}) {
    Kv3PointAngularRecomputorEngine e = quarter();
    putTextAt(e, e.arcMiddle);
    e.justification = just;
    e.placeTextAtDefault(0.18);
    const double toEnd = e.textMiddle.distanceTo(e.dimLineEnd2);
    const double toStart = e.textMiddle.distanceTo(e.dimLineEnd1);
    EXPECT_EQ(just == 1, toEnd < toStart) << just;
    EXPECT_NEAR(e.textMiddle.distanceTo(pt(0, 0)), e.radius, kTol);
    // Inside the quarter, clear of the arrowhead.
    const double angle = std::atan2(e.textMiddle.y, e.textMiddle.x);
    EXPECT_GT(angle, e.arrowAngle2) << just;
    EXPECT_LT(angle, std::acos(-1.0) / 2 - e.arrowAngle2) << just;
  }
}

// Along an extension line the text goes outward, unless the line's origin lies beyond the arc;
// then inward. The 2-line engine asks the second line's far point for justification 3 and never
// turns inward for justification 4.
TEST(AngularTextPlacement, AlongAnExtensionLine) {
  const double reach = 0.59 + 0.18;  // half the framed width and the extension
  {
    Kv3PointAngularRecomputorEngine far = quarter();
    putTextAt(far, far.arcMiddle);
    far.justification = 3;
    far.placeTextAtDefault(0.18);
    EXPECT_NEAR(far.textMiddle.x, far.radius - reach, kTol);
    EXPECT_NEAR(far.textMiddle.y, 0, kTol);
    EXPECT_EQ(far.dimLineLayout, 1);
    Kv3PointAngularRecomputorEngine near = quarter(false, pt(3, 0));
    putTextAt(near, near.arcMiddle);
    near.justification = 3;
    near.placeTextAtDefault(0.18);
    EXPECT_NEAR(near.textMiddle.x, near.radius + reach, kTol);
  }
  const struct {
    int16_t just;
    KvGePoint3d origin1, origin2;
    KvGePoint3d middle;
  } cases[] = {
      {3, pt(3, 0), pt(0, 10), pt(5 - reach, 0)},
      {3, pt(10, 0), pt(0, 3), pt(5 + reach, 0)},
      {4, pt(10, 0), pt(0, 10), pt(0, 5 + reach)},
  };
  for (const auto& c : cases) {
    Kv2LineAngularRecomputorEngine e;
    e.arcCentre = e.centre = pt(0, 0);
    e.radius = 5;
    e.extOrigin1 = c.origin1;
    e.extOrigin2 = c.origin2;
    e.dimLineEnd1 = pt(5, 0);
    e.dimLineEnd2 = pt(0, 5);
    e.arcMiddle = pt(5 / std::sqrt(2.0), 5 / std::sqrt(2.0));
    e.setTextParams(c.just, 0, 0.09);
    putTextAt(e, e.arcMiddle);
    e.placeTextAtDefault(0.18);
    EXPECT_NEAR(e.textMiddle.x, c.middle.x, kTol) << c.just;
    EXPECT_NEAR(e.textMiddle.y, c.middle.y, kTol) << c.just;
  }
}

// Horizontal text with DIMTAD 3 (JIS) goes down from an arc whose middle lies below the centre,
// up from one above it.
TEST(AngularTextPlacement, JisTextGoesDownBelowTheCentre) {
  for (const bool below : {false, true}) {
    Kv3PointAngularRecomputorEngine e = quarter(below);
    putTextAt(e, e.arcMiddle);
    e.textHorizontal = true;
    e.textDirection = KvGeVector3d(1, 0, 0);
    e.verticalPosition = 3;
    const double y = e.textMiddle.y;
    e.applyVerticalPlacement();
    EXPECT_EQ(e.textMiddle.y < y, below);
    EXPECT_NEAR(e.textMiddle.x, e.arcMiddle.x, kTol);
  }
}

// Moved alone onto the arc's centre, the text turns horizontal.
TEST(AngularTextPlacement, AFreeTextOnTheCentreIsHorizontal) {
  Kv3PointAngularRecomputorEngine e = quarter();
  putTextAt(e, pt(0, 0));
  e.moveTextFree(0.18);
  EXPECT_TRUE(e.textHorizontal);
  EXPECT_TRUE(e.textDirection.equalsComponentwiseByDefault(KvGeVector3d(1, 0, 0)));
  Kv3PointAngularRecomputorEngine away = quarter();
  putTextAt(away, pt(0, 12));
  away.moveTextFree(0.18);
  EXPECT_FALSE(away.textHorizontal);
  EXPECT_TRUE(away.textDirection.equalsComponentwiseByDefault(KvGeVector3d(1, 0, 0)));
}

// A leader ends at the text frame as measured, on the side towards the arc; a text over the arc
// gets none.
TEST(AngularTextPlacement, LeaderToAMovedText) {
  Kv3PointAngularRecomputorEngine e = quarter();
  e.textMiddle = pt(20, 0);
  e.textExtents = KvGeExtents3d(pt(18, -0.5), pt(21, 0.5));
  e.moveTextWithLeader(0.18, 0.18);
  EXPECT_TRUE(e.hasLeader);
  EXPECT_NEAR(e.leaderTextEnd.x, 18 - 0.09, kTol);
  EXPECT_NEAR(e.leaderElbow.x, 18 - 0.09 - 0.18, kTol);
  EXPECT_NEAR(e.leaderTextEnd.y, 0, kTol);
  EXPECT_EQ(e.leaderAnchor, e.arcMiddle);
  EXPECT_FALSE(e.textOnLine);

  Kv3PointAngularRecomputorEngine over = quarter();
  putTextAt(over, over.arcMiddle);
  over.moveTextWithLeader(0.18, 0.18);
  EXPECT_FALSE(over.hasLeader);
}

}  // namespace kvangulartextplacementtest
