// Two rules of the arc-length engine of its own: a missing second extension direction is
// rebuilt from three times the angle to the arc point, and a text beside an extension line sits
// on the dimension arc clear of the arrowhead.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "KvAngularRecomputorEngine.h"
#include "KvGeExtents3d.h"
#include "KvGePoint3d.h"

namespace kvarclenenginerulestest {

namespace {

constexpr double kTol = 1e-9;
constexpr double kPi = std::numbers::pi;

KvGePoint3d pt(double x, double y) { return KvGePoint3d(x, y, 0); }

}  // namespace

TEST(ArcLenEngineRules, AMissingSecondDirectionTurnsThreeTimesTheAngle) {
  KvArcLenRecomputorEngine e;
  e.centre = pt(0, 0);
  e.extOrigin1 = pt(10, 0);
  e.extOrigin2 = pt(0, 0);
  e.arcPoint = pt(5 * std::cos(kPi / 12), 5 * std::sin(kPi / 12));
  e.computeExtensionDirections();
  EXPECT_NEAR(e.extLineDir1.x, 1.0, kTol);
  EXPECT_NEAR(e.extLineDir2.x, std::cos(kPi / 4), kTol);
  EXPECT_NEAR(e.extLineDir2.y, std::sin(kPi / 4), kTol);
}

// A half turn of radius 10 with the dimension arc at 12: justification 1 puts the text next to
// the arc's end, 2 next to its start, both on the arc and inside the sweep.
TEST(ArcLenEngineRules, TextBesideAnExtensionLineStaysOnTheArc) {
  for (const int16_t just : {1, 2}) {
    KvArcLenRecomputorEngine e;
    e.centre = pt(0, 0);
    e.extOrigin1 = pt(10, 0);
    e.extOrigin2 = pt(-10, 0);
    e.arcPoint = pt(0, 12);
    e.computeDimensionArc();
    e.computeArcAngles();
    e.setTextParams(just, 0, 0.09);
    e.setArrowParams(0.18, 0.18, 0.18, false, false);
    e.textMiddle = e.arcMiddle;
    e.textExtents = KvGeExtents3d(pt(-1, 11.75), pt(1, 12.25));
    e.placeTextAtDefault(0.18);
    EXPECT_NEAR(e.textMiddle.distanceTo(pt(0, 0)), 12.0, kTol) << just;
    const double angle = std::atan2(e.textMiddle.y, e.textMiddle.x);
    const double fromEnd = KvRecomputorEngine::chordAngle(1.09, 12) + 0.18 / 12 +
                           KvRecomputorEngine::chordAngle(0.18, 12);
    EXPECT_NEAR(angle, just == 1 ? kPi - fromEnd : fromEnd, kTol) << just;
    EXPECT_NEAR(e.offsetDirection.x, std::cos(angle), kTol);
    EXPECT_NEAR(e.offsetDirection.y, std::sin(angle), kTol);
  }
}

}  // namespace kvarclenenginerulestest
