// More of a radial dimension's text placed by the user: the horizontal line through the text
// meeting the chord at a definition point, a dimension without text, a free text near a
// definition point, and what DIMTMOVE 2 and a text kept inside leave to the layout.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "KvGeExtents3d.h"
#include "KvGePoint3d.h"
#include "KvRadialRecomputorEngine.h"

namespace kvradialmovedtexttest {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTol = 1e-9;

KvGePoint3d pt(double x, double y) { return KvGePoint3d(x, y, 0.0); }

// Radius 10 about the origin to the chord point at the angle (a diameter through the origin
// when not radial); text 2 wide and 1 high at `at`, gap 0.5, arrowheads 1.
KvRadialRecomputorEngine placed(double angle, const KvGePoint3d& at, bool radial = true,
                                bool withText = true) {
  KvRadialRecomputorEngine e;
  e.isRadial = radial;
  e.extOrigin2 = pt(10 * std::cos(angle), 10 * std::sin(angle));
  e.extOrigin1 = radial ? pt(0, 0) : pt(-e.extOrigin2.x, -e.extOrigin2.y);
  e.computeCenter();
  e.chordDirection = kvUnit(e.extOrigin2 - e.extOrigin1);
  e.arrowTip1 = e.extOrigin2;
  e.arrowTip2 = e.extOrigin1;
  e.setTextParams(0, 0, 0.5);
  e.setArrowParams(1.0, 1.0, 1.0, false, false);
  e.textPosition = e.textMiddle = at;
  if (withText) e.textExtents = KvGeExtents3d(pt(at.x - 1, at.y - 0.5), pt(at.x + 1, at.y + 0.5));
  e.userPositioned = true;
  e.fitMode = 3;
  return e;
}

}  // namespace

// The horizontal line through a horizontal text crosses the chord segment, its ends included.
TEST(RadialMovedText, TheLineThroughTheTextCrossesTheChordAtItsEnds) {
  const double y2 = 10 * std::sin(kPi / 4);
  const struct {
    double y;
    bool crossed;
  } cases[] = {{y2, true}, {0.0, true}, {y2 / 2, true}, {y2 + 0.5, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.y);
    KvRadialRecomputorEngine e = placed(kPi / 4, pt(-3, c.y));
    e.textInsideHorizontal = e.textOutsideHorizontal = true;
    e.placeUserText(1);
    EXPECT_TRUE(e.textHorizontal);
    EXPECT_EQ(e.chordCrossed, c.crossed);
    // Where it meets the chord line, unless that is within two arrowheads of the chord point.
    if (std::fabs(c.y - y2) * std::sqrt(2.0) >= 2.0) {
      EXPECT_NEAR(e.landingPoint.y, c.y, kTol);
      EXPECT_NEAR(e.landingPoint.x, c.y, kTol);
    }
  }
}

// Without a text the line runs from an arrowhead's length beyond the chord point to the text's
// position, which stays.
TEST(RadialMovedText, WithoutTextTheLineRunsToTheTextPosition) {
  KvRadialRecomputorEngine e = placed(0.0, pt(20, 3), true, false);
  e.placeMovedText(0, 1.0, 0.0);
  EXPECT_TRUE(e.hasOutsideLine);
  EXPECT_EQ(e.outsideLineStart, pt(11, 0));
  EXPECT_EQ(e.outsideLineEnd, pt(20, 3));
  EXPECT_EQ(e.textPosition, pt(20, 3));
}

// A free text outside within half its length along the chord of exactly one definition point
// puts the arrowheads outside; of neither, they stay inside.
TEST(RadialMovedText, AFreeTextNearOneDefinitionPointPutsTheArrowheadsOut) {
  const struct {
    KvGePoint3d at;
    bool inside;
  } cases[] = {{pt(11, 0), false}, {pt(30, 0), true}, {pt(-1, 0), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at.x);
    KvRadialRecomputorEngine e = placed(0.0, c.at);
    e.textInside = false;
    e.moveTextFree(0.0);
    EXPECT_EQ(e.arrowsInside, c.inside);
    EXPECT_FALSE(e.textOnLine);
    EXPECT_EQ(e.hasFlipLineA, !c.inside);
  }
}

// Under DIMTMOVE 2 a diameter always draws its second arrowhead, with or without text.
TEST(RadialMovedText, AFreeDiameterDrawsBothArrowheads) {
  for (const bool withText : {true, false}) {
    KvRadialRecomputorEngine e = placed(0.5, pt(3, 12), false, withText);
    e.placeUserText(2);
    EXPECT_TRUE(e.drawSecondArrow) << withText;
  }
}

// A text inside kept in place (DIMATFIT below 3, DIMTMOVE 0) is laid out by the user-text step;
// the moved-text step then changes nothing.
TEST(RadialMovedText, AnInsideTextKeptInPlaceIsNotMovedAgain) {
  KvRadialRecomputorEngine e = placed(0.0, pt(5, 0.2));
  e.fitMode = 1;
  e.placeUserText(0);
  ASSERT_TRUE(e.textInside);
  const KvGePoint3d middle = e.textMiddle, position = e.textPosition;
  const int16_t layout = e.dimLineLayout;
  const bool outside = e.hasOutsideLine, flipA = e.hasFlipLineA;
  e.placeMovedText(0, 1.0, 0.0);
  EXPECT_EQ(e.textMiddle, middle);
  EXPECT_EQ(e.textPosition, position);
  EXPECT_EQ(e.dimLineLayout, layout);
  EXPECT_EQ(e.hasOutsideLine, outside);
  EXPECT_EQ(e.hasFlipLineA, flipA);
  EXPECT_GT(layout, 0);
}

}  // namespace kvradialmovedtexttest
