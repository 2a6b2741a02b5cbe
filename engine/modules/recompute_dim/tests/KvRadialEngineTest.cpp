// The radial engine's shared rules: the leader length as a text position, the fit of a
// diameter's text, arrowheads that look at the other arrowhead's trim, the pieces of a line
// broken at a default text, and the extension arc.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "KvGeExtents3d.h"
#include "KvGePoint3d.h"
#include "KvRadialRecomputorEngine.h"

namespace kvradialenginetest {

namespace {

constexpr double kTol = 1e-9;
constexpr double kPi = std::numbers::pi;

KvGePoint3d pt(double x, double y) { return KvGePoint3d(x, y, 0); }

// A circle of radius 10 about the origin measured to the chord point at the given angle; a text
// 2 wide and 0.5 high at the origin; arrowheads 0.18, gap 0.09.
KvRadialRecomputorEngine circle(double angle, bool radial = true) {
  KvRadialRecomputorEngine e;
  e.isRadial = radial;
  e.extOrigin2 = pt(10 * std::cos(angle), 10 * std::sin(angle));
  e.extOrigin1 = radial ? pt(0, 0) : pt(-e.extOrigin2.x, -e.extOrigin2.y);
  e.computeCenter();
  e.chordDirection = kvUnit(e.extOrigin2 - e.extOrigin1);
  e.setTextParams(0, 0, 0.09);
  e.setArrowParams(0.18, 0.18, 0.18, false, false);
  e.textExtents = KvGeExtents3d(pt(-1, -0.25), pt(1, 0.25));
  return e;
}

}  // namespace

// A leader length within 1e-10 of zero is none; otherwise it places the text along the chord,
// past the landing when the chord is steeper than 15 degrees, beside it when flatter.
TEST(RadialEngine, ALeaderLengthBecomesTheTextPosition) {
  const struct {
    double angle, length;
    bool placed;
    double past;  // how far the text goes on along the horizontal axis
  } cases[] = {
      {kPi / 4, 1e-10, false, 0},  {kPi / 4, -1e-10, false, 0}, {kPi / 4, 2.0, true, 1.09},
      {kPi / 4, -2.0, true, 1.09}, {kPi / 18, 2.0, true, 0},    {3 * kPi / 4, 2.0, true, -1.09},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.angle << " " << c.length);
    KvRadialRecomputorEngine e = circle(c.angle);
    e.textMiddle = pt(-50, -50);
    e.leaderLength = c.length;
    e.placeTextByLeaderLength();
    if (!c.placed) {
      EXPECT_EQ(e.textMiddle, pt(-50, -50));
      EXPECT_EQ(e.leaderLength, c.length);
      continue;
    }
    EXPECT_EQ(e.leaderLength, 0.0);
    const KvGePoint3d landing = e.extOrigin2 + e.chordDirection * std::fabs(c.length);
    EXPECT_NEAR(e.textPosition.x, landing.x + c.past, kTol);
    EXPECT_NEAR(e.textPosition.y, landing.y, kTol);
    EXPECT_EQ(e.textMiddle, e.textPosition);
    EXPECT_EQ(e.landingPoint, e.textPosition);
  }
}

// A diameter's text and arrowheads go outside together when the text with two gaps and two
// arrowheads is wider than the diameter; a negative leader length under DIMTMOVE 1 puts both
// inside.
TEST(RadialEngine, FitOfADiameterAndOfALeaderLength) {
  const struct {
    double width;
    bool inside;
  } cases[] = {{19.4, true}, {19.5, false}};
  for (const auto& c : cases) {
    KvRadialRecomputorEngine e = circle(0.3, false);
    e.textExtents = KvGeExtents3d(pt(-c.width / 2 + 0.09, -0.25), pt(c.width / 2 - 0.09, 0.25));
    e.decideFit(0, 0, false, false);
    EXPECT_EQ(e.textInside, c.inside) << c.width;
    EXPECT_EQ(e.arrowsInside, c.inside) << c.width;
    EXPECT_EQ(e.drawSecondArrow, c.inside) << c.width;
  }
  for (const double length : {-1.0, 1.0}) {
    KvRadialRecomputorEngine e = circle(0.3);
    e.leaderLength = length;
    e.decideFit(1, 0, false, false);
    EXPECT_EQ(e.textInside, length < 0);
    EXPECT_EQ(e.arrowsInside, length < 0);
  }
}

// A flipped arrowhead turns across the line when the other arrowhead takes no room.
TEST(RadialEngine, AFlippedArrowheadLooksAtTheOtherTrim) {
  const struct {
    double trim1, trim2;
    bool across1, across2;
  } cases[] = {{0.18, 0.0, true, false}, {0.0, 0.18, false, true}, {0.18, 0.18, false, false}};
  for (const auto& c : cases) {
    KvRadialRecomputorEngine e = circle(0.0);
    e.setArrowParams(c.trim1, c.trim2, 0.18, true, true);
    e.arrowsInside = true;
    e.computeArrowDirections();
    EXPECT_NEAR(std::fabs(e.arrowDir1.y), c.across1 ? 1.0 : 0.0, kTol);
    EXPECT_NEAR(std::fabs(e.arrowDir2.y), c.across2 ? 1.0 : 0.0, kTol);
  }
}

// A default inside text on the line breaks it at its frame: two pieces while the frame stays more
// than an arrow length from the chord point; moved off the line (DIMTAD 1) one unbroken piece
// ends an arrowhead short of the chord point.
TEST(RadialEngine, PiecesOfALineWithADefaultText) {
  const struct {
    int16_t tad;
    int pieces;
  } cases[] = {{0, 2}, {1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tad);
    KvRadialRecomputorEngine e = circle(0.0);
    e.setTextParams(0, c.tad, 0.09);
    e.decideFit(0, 1, false, false);
    ASSERT_TRUE(e.textInside);
    ASSERT_TRUE(e.arrowsInside);
    e.placeDefaultText(0, 0.0);
    e.completeDefaultLayout(false);
    EXPECT_EQ(e.dimLineLayout, c.pieces);
    if (c.pieces == 2) {
      // Piece 1 from the centre to the frame, piece 2 from the frame to the arrowhead's base.
      EXPECT_NEAR(e.dimLineEnd1.x, e.textMiddle.x - 1.09, kTol);
      EXPECT_NEAR(e.extOrigin1.x, 0.0, kTol);
      EXPECT_NEAR(e.dimLineEnd2.x, e.textMiddle.x + 1.09, kTol);
      EXPECT_NEAR(e.extOrigin2.x, 10 - 0.18, kTol);
    } else {
      EXPECT_NEAR(e.dimLineEnd1.x, 0.0, kTol);
      EXPECT_NEAR(e.extOrigin1.x, 10 - 0.18, kTol);
      EXPECT_GT(e.textMiddle.y, 0.0);
    }
  }
}

// No extension arc for an empty sweep or one that already reaches the chord point; otherwise the
// arc from its nearer end on past the chord point by the extension.
TEST(RadialEngine, ExtensionArcToAChordPointBeyondTheArc) {
  const struct {
    double start, end;
    bool made;
  } cases[] = {{1.0, 1.0 + 1e-11, false}, {-0.5, 0.5, false}, {0.5, 1.0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    KvRadialRecomputorEngine e = circle(0.0);
    e.arrowTip1 = e.extOrigin2;
    EXPECT_EQ(e.computeExtensionArc(c.start, c.end, 1.0, 0.5), c.made);
    if (!c.made) continue;
    // From the start at 0.5 back past the chord point at 0 by the extension, and in from 0.5 by
    // the offset (the chord point lies farther away than it).
    EXPECT_NEAR(e.extArcStart, 0.5 - 0.5 - KvRecomputorEngine::chordAngle(1.0, 10), kTol);
    EXPECT_NEAR(e.extArcEnd, 0.5 - KvRecomputorEngine::chordAngle(0.5, 10), kTol);
  }
}

}  // namespace kvradialenginetest
