// Where a radial dimension's text goes when the user placed it: a chord flatter than 5.625
// degrees leaves horizontal text and its landing where they are; between that and 15 degrees
// DIMTMOVE 0 counts as 1 and the text is not pulled beside the landing; steeper, the text is
// pulled to half its width and the gap (and an arrowhead under DIMTAD 0) beside the crossing;
// aligned text is kept its width and arrows from the chord point; the arrowheads of a moved text
// under DIMATFIT 2 go inside exactly when the radius exceeds the arrowhead.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <utility>

#include "KvRadialRecomputorEngine.h"

namespace kvradialusertexttest {

namespace {

constexpr double kPi = std::numbers::pi;

KvGePoint3d pt(double x, double y) { return KvGePoint3d(x, y, 0.0); }

bool near(const KvGePoint3d& a, const KvGePoint3d& b, double tol = 1e-9) {
  return a.distanceTo(b) <= tol;
}

std::string str(const KvGePoint3d& p) {
  return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
}

// A radius 10 dimension about the origin whose chord point lies at the angle; text 2 wide and
// 1 high, gap 0.5, arrowheads 1 long, DIMTOH and DIMTIH on.
KvRadialRecomputorEngine radial(double chordAngle) {
  KvRadialRecomputorEngine e;
  e.isRadial = true;
  e.centre = pt(0, 0);
  e.radius = 10.0;
  e.extOrigin1 = e.centre;
  e.extOrigin2 = pt(10.0 * std::cos(chordAngle), 10.0 * std::sin(chordAngle));
  e.arrowTip1 = e.extOrigin2;
  e.arrowTip2 = e.extOrigin1;
  e.chordDirection = KvGeVector3d(std::cos(chordAngle), std::sin(chordAngle), 0.0);
  e.textExtents.include(pt(-1.0, -0.5));
  e.textExtents.include(pt(1.0, 0.5));
  e.gap = 0.5;
  e.arrowLength = 1.0;
  e.arrowTrim2 = 1.0;
  e.textInsideHorizontal = e.textOutsideHorizontal = true;
  e.fitMode = 3;
  e.userPositioned = true;
  return e;
}

// The point of the chord line at the distance from the centre.
KvGePoint3d onChord(double angle, double distance) {
  return pt(distance * std::cos(angle), distance * std::sin(angle));
}

}  // namespace

TEST(RadialUserText, HorizontalTextFollowsTheChordsSlope) {
  const struct {
    const char* name;
    double angle;
    int16_t mode;
    KvGePoint3d given;
    KvGePoint3d text, landing;
  } kCases[] = {
      // Within pi/32 of horizontal: both stay at the user's point.
      {"flat chord", 0.05, 0, pt(16, 3), pt(16, 3), pt(16, 3)},
      // Between pi/32 and pi/12 under DIMTMOVE 0: the landing is where the horizontal through the
      // text meets the chord, and the text is not pulled beside it.
      {"gentle chord", 0.2, 0, onChord(0.2, 15) + KvGeVector3d(1, 0, 0),
       onChord(0.2, 15) + KvGeVector3d(1, 0, 0), onChord(0.2, 15)},
      // Steeper: a text within half its width, the gap and an arrowhead (DIMTAD 0) of the
      // crossing goes to exactly that distance, on its side away from the centre.
      {"steep chord", 0.5, 0, onChord(0.5, 15) + KvGeVector3d(1, 0, 0),
       onChord(0.5, 15) + KvGeVector3d(2.5, 0, 0), onChord(0.5, 15)},
      // Under DIMTMOVE 1 the text stays where it was put.
      {"steep chord, leader", 0.5, 1, onChord(0.5, 15) + KvGeVector3d(1, 0, 0),
       onChord(0.5, 15) + KvGeVector3d(1, 0, 0), onChord(0.5, 15)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    KvRadialRecomputorEngine e = radial(c.angle);
    e.moveMode = e.moveModeInput = c.mode;
    e.textPosition = c.given;
    e.placeUserText(c.mode);
    EXPECT_FALSE(e.textInside);
    EXPECT_TRUE(e.textHorizontal);
    EXPECT_TRUE(near(e.textPosition, c.text)) << str(e.textPosition) << " for " << str(c.text);
    EXPECT_TRUE(near(e.landingPoint, c.landing))
        << str(e.landingPoint) << " for " << str(c.landing);
  }
  // The flatness limits themselves.
  EXPECT_TRUE(radial(kPi / 32 - 1e-6).isFlatterThan(kPi / 32));
  EXPECT_FALSE(radial(kPi / 32 + 1e-6).isFlatterThan(kPi / 32));
}

TEST(RadialUserText, AlignedTextNearTheChordPointIsKeptItsWidthAndArrowsAway) {
  // Aligned (neither horizontal nor rotated) outside text; its foot on the chord line lies 1
  // beyond the chord point, nearer it than the centre: it goes to half its width, the gap and two
  // arrowheads from the chord point (one under DIMTMOVE 0 with DIMATFIT 2).
  const double angle = 0.7;
  for (const auto& [fit, reach] : {std::pair<int16_t, double>{3, 1.0 + 0.5 + 2.0},
                                   std::pair<int16_t, double>{2, 1.0 + 0.5 + 1.0}}) {
    SCOPED_TRACE(fit);
    KvRadialRecomputorEngine e = radial(angle);
    e.textInsideHorizontal = e.textOutsideHorizontal = false;
    e.fitMode = fit;
    e.moveMode = e.moveModeInput = 0;
    e.textPosition = onChord(angle, 11) + KvGeVector3d(-std::sin(angle), std::cos(angle), 0) * 0.3;
    e.placeUserText(0);
    EXPECT_FALSE(e.textInside);
    const KvGePoint3d expected = onChord(angle, 10 + reach);
    EXPECT_TRUE(near(e.textPosition, expected)) << str(e.textPosition) << " for " << str(expected);
    EXPECT_TRUE(near(e.landingPoint, e.textPosition));
  }
  // Far enough out, the text keeps the foot of its perpendicular.
  KvRadialRecomputorEngine far = radial(angle);
  far.textInsideHorizontal = far.textOutsideHorizontal = false;
  far.textPosition = onChord(angle, 20) + KvGeVector3d(-std::sin(angle), std::cos(angle), 0) * 0.3;
  far.placeUserText(0);
  EXPECT_TRUE(near(far.textPosition, onChord(angle, 20))) << str(far.textPosition);
}

TEST(RadialUserText, MovedTextUnderBestFitPutsArrowsInsideByTheRadiusAlone) {
  for (const auto& [radius, inside] :
       {std::pair<double, bool>{10.0, true}, std::pair<double, bool>{0.5, false}}) {
    SCOPED_TRACE(radius);
    KvRadialRecomputorEngine e = radial(0.5);
    e.radius = radius;
    e.extOrigin2 = onChord(0.5, radius);
    e.arrowTip1 = e.extOrigin2;
    e.fitMode = 2;
    e.moveMode = e.moveModeInput = 0;
    e.textPosition = onChord(0.5, radius + 8) + KvGeVector3d(0, 3, 0);
    e.placeUserText(0);
    e.placeMovedText(0, 1.0, 0.0);
    EXPECT_EQ(e.arrowsInside, inside);
  }
}

}  // namespace kvradialusertexttest
