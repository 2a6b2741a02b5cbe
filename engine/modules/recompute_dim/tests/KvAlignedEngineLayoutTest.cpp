// The layout decisions of the linear engine before any line is cut: where the dimension line
// lies for aligned, slanted and rotated dimensions, whether text and arrowheads fit, and where a
// text at its default position goes.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "KvAlignedRecomputorEngine.h"
#include "KvGeExtents3d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

namespace kvalignedenginelayouttest {

namespace {

constexpr double kTol = 1e-9;
constexpr double kPi = std::numbers::pi;

void expectPoint(const KvGePoint3d& p, double x, double y) {
  EXPECT_NEAR(p.x, x, kTol);
  EXPECT_NEAR(p.y, y, kTol);
  EXPECT_NEAR(p.z, 0.0, kTol);
}

void expectVector(const KvGeVector3d& v, double x, double y) {
  EXPECT_NEAR(v.x, x, kTol);
  EXPECT_NEAR(v.y, y, kTol);
}

// A horizontal line from (0, 1) to (length, 1), arrowheads 0.18 long trimming the line by as
// much, a text whose frame is frameWidth wide with a gap of 0.09, centred on the line.
KvAlignedRecomputorEngine onLine(double length, double frameWidth) {
  KvAlignedRecomputorEngine e;
  e.extOrigin1 = KvGePoint3d(0, 0, 0);
  e.extOrigin2 = KvGePoint3d(length, 0, 0);
  e.dimLinePoint = KvGePoint3d(length, 1, 0);
  e.setTextParams(0, 0, 0.09);
  e.setArrowParams(0.18, 0.18, 0.18, false, false);
  e.computeDimLineGeometry(0.0, false, 0.0);
  e.textMiddle = e.dimLineMiddle;
  const double half = frameWidth / 2.0 - 0.09;
  e.textExtents = KvGeExtents3d(KvGePoint3d(e.textMiddle.x - half, 0.75, 0),
                                KvGePoint3d(e.textMiddle.x + half, 1.25, 0));
  return e;
}

}  // namespace

TEST(AlignedEngineLayout, DimensionLineFromTheDefinitionPoints) {
  const double slant = std::tan(kPi / 6.0) * 5.0;  // how far the 60-degree lines lean over 5
  const struct {
    const char* name;
    KvGePoint3d o1, o2, point;
    double oblique;
    bool rotated;
    double rotation;
    KvGePoint3d end1, end2, middle, movedPoint;
    KvGeVector3d dimDir, extDir;
  } cases[] = {
      {"aligned",
       {0, 0, 0},
       {10, 0, 0},
       {3, 5, 0},
       0.0,
       false,
       0.0,
       {0, 5, 0},
       {10, 5, 0},
       {5, 5, 0},
       {10, 5, 0},
       {1, 0, 0},
       {0, 1, 0}},
      {"aligned, oblique 60 degrees",
       {0, 0, 0},
       {10, 0, 0},
       {3, 5, 0},
       kPi / 3.0,
       false,
       0.0,
       {slant, 5, 0},
       {10 + slant, 5, 0},
       {5 + slant, 5, 0},
       {10 + slant, 5, 0},
       {1, 0, 0},
       {std::sin(kPi / 6.0), std::cos(kPi / 6.0), 0}},
      {"rotated a quarter",
       {0, 0, 0},
       {0, 10, 0},
       {5, 3, 0},
       0.0,
       true,
       kPi / 2.0,
       {5, 0, 0},
       {5, 10, 0},
       {5, 5, 0},
       {5, 10, 0},
       {0, 1, 0},
       {1, 0, 0}},
      {"aligned, origins together",
       {2, 2, 0},
       {2, 2, 0},
       {4, 7, 0},
       0.0,
       false,
       0.0,
       {4, 7, 0},
       {4, 7, 0},
       {4, 7, 0},
       {4, 7, 0},
       {1, 0, 0},
       {0.4 / std::sqrt(1.16), 1 / std::sqrt(1.16), 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvAlignedRecomputorEngine e;
    e.extOrigin1 = c.o1;
    e.extOrigin2 = c.o2;
    e.dimLinePoint = c.point;
    e.computeDimLineGeometry(c.oblique, c.rotated, c.rotation);
    expectPoint(e.dimLineEnd1, c.end1.x, c.end1.y);
    expectPoint(e.dimLineEnd2, c.end2.x, c.end2.y);
    expectPoint(e.dimLineMiddle, c.middle.x, c.middle.y);
    expectPoint(e.dimLinePoint, c.movedPoint.x, c.movedPoint.y);
    expectPoint(e.arrowTip1, c.end1.x, c.end1.y);
    expectPoint(e.arrowTip2, c.end2.x, c.end2.y);
    expectVector(e.dimLineDir, c.dimDir.x, c.dimDir.y);
    expectVector(e.extLineDir, c.extDir.x, c.extDir.y);
  }
}

// A frame 2.0 wide, arrowheads trimming 0.18 each, a line 2.3 long: text and arrowheads do not
// fit together (0.36 + 2.0 + two gaps), so a text beside an extension line is centred instead;
// each alone fits.
TEST(AlignedEngineLayout, TextAndArrowheadsThatDoNotFitTogether) {
  KvAlignedRecomputorEngine e = onLine(2.3, 2.0);
  e.computeFit(true, true, true);
  EXPECT_FALSE(e.bothFit);
  EXPECT_FALSE(e.justifiedTextFits);
  EXPECT_TRUE(e.arrowsFit);
  EXPECT_TRUE(e.textFits);
  EXPECT_TRUE(e.preferTextInside);

  e.justification = 1;
  e.placeTextAtDefault(0.18);
  expectPoint(e.textMiddle, 1.15, 1);

  // On a longer line the text goes beside extension line 1: one arrowhead, half the frame and a
  // gap from the line's end.
  KvAlignedRecomputorEngine wide = onLine(5.0, 2.0);
  wide.computeFit(true, true, true);
  EXPECT_TRUE(wide.bothFit);
  EXPECT_TRUE(wide.justifiedTextFits);
  wide.justification = 1;
  wide.placeTextAtDefault(0.18);
  expectPoint(wide.textMiddle, 0.18 + 1.0 + 0.09, 1);
  wide.justification = 2;
  wide.placeTextAtDefault(0.18);
  expectPoint(wide.textMiddle, 5.0 - 0.18 - 1.0 - 0.09, 1);
}

// The fit flags are only ever raised: a later measure on a shorter line keeps them.
TEST(AlignedEngineLayout, FitMeasuresOnlyRaiseTheirFlags) {
  KvAlignedRecomputorEngine e = onLine(2.3, 2.0);
  e.bothFit = e.textFits = e.arrowsFit = true;
  e.dimLineEnd2 = KvGePoint3d(0.1, 1, 0);
  e.computeFit(true, true, true);
  EXPECT_TRUE(e.bothFit);
  EXPECT_TRUE(e.textFits);
  EXPECT_TRUE(e.arrowsFit);
}

// DIMTVP 0.7 takes the text off the line for the fit test, so the gaps around the text are not
// counted; once placed, the text still counts as on the line (DIMTVP not above 0.7). With a
// line one gap too short for text, arrowheads and gaps, the text still fits inside.
TEST(AlignedEngineLayout, AnOffsetOfSevenTenthsFitsWithoutTheGap) {
  const struct {
    double tvp;
    bool inside;
    bool onLine;
  } cases[] = {{0.7, true, true}, {0.0, false, false}, {0.8, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tvp);
    KvAlignedRecomputorEngine e = onLine(2.5, 2.0);
    e.textVerticalOffset = c.tvp;
    e.decideFit(0, false);
    EXPECT_EQ(e.bothFit, c.inside);
    EXPECT_EQ(e.textInside, c.inside);
    EXPECT_EQ(e.arrowsInside, c.inside);
    if (!c.inside) continue;
    e.placeDefaultText(0, 0.18);
    EXPECT_EQ(e.textOnLine, c.onLine);
    // The text moves up by DIMTVP text heights (0.5 high).
    expectPoint(e.textPosition, 1.25, 1 + 0.5 * c.tvp);
  }
}

// Unequal arrowheads centre the text in the free part of the line.
TEST(AlignedEngineLayout, CentredTextMovesAwayFromTheLongerArrowhead) {
  KvAlignedRecomputorEngine e = onLine(10.0, 2.0);
  e.setArrowParams(0.0, 0.18, 0.18, false, false);
  e.placeTextAtDefault(0.18);
  expectPoint(e.textMiddle, 5 - 0.09, 1);
  e.setArrowParams(0.18, 0.0, 0.18, false, false);
  e.placeTextAtDefault(0.18);
  expectPoint(e.textMiddle, 5 + 0.09, 1);
  expectVector(e.textDirection, 1, 0);
}

// Over an extension line the text runs along it, beyond the line's end by half the frame and
// the extension; the dimension line is then drawn in two pieces.
TEST(AlignedEngineLayout, TextOverAnExtensionLine) {
  KvAlignedRecomputorEngine e = onLine(10.0, 2.0);
  e.justification = 4;
  e.placeTextAtDefault(0.18);
  expectPoint(e.textMiddle, 10, 1 + 1.0 + 0.18);
  expectVector(e.textDirection, 0, 1);
  EXPECT_EQ(e.dimLineLayout, 1);
}

}  // namespace kvalignedenginelayouttest
