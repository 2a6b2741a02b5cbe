// A text the user moved on a linear dimension: alone (move mode 2), away from the line or on it,
// and with the dimension line following it (move mode 0) beyond an extension line.
#include <gtest/gtest.h>

#include "KvAlignedRecomputorEngine.h"
#include "KvGeExtents3d.h"
#include "KvGePoint3d.h"

namespace kvalignedenginemovedtexttest {

namespace {

constexpr double kTol = 1e-9;

void expectPoint(const KvGePoint3d& p, double x, double y) {
  EXPECT_NEAR(p.x, x, kTol);
  EXPECT_NEAR(p.y, y, kTol);
}

// A 10-unit line from (0, 1) to (10, 1), arrowheads 0.18 long, gap 0.09, and a text 1 wide and
// 0.5 high placed by the user at (x, y).
KvAlignedRecomputorEngine movedTo(double x, double y, int32_t fitMode) {
  KvAlignedRecomputorEngine e;
  e.extOrigin1 = KvGePoint3d(0, 0, 0);
  e.extOrigin2 = KvGePoint3d(10, 0, 0);
  e.dimLinePoint = KvGePoint3d(10, 1, 0);
  e.setTextParams(0, 0, 0.09);
  e.setArrowParams(0.18, 0.18, 0.18, false, false);
  e.computeDimLineGeometry(0.0, false, 0.0);
  e.textMiddle = KvGePoint3d(x, y, 0);
  e.userPositioned = true;
  e.textExtents =
      KvGeExtents3d(KvGePoint3d(x - 0.5, y - 0.25, 0), KvGePoint3d(x + 0.5, y + 0.25, 0));
  e.fitMode = fitMode;
  return e;
}

}  // namespace

// Three units above the line the text is away from it (3 - 0.18 - 0.09 >= 0): outside, the line
// in two whole pieces, and with DIMATFIT 3 the arrowheads stay inside because they fit.
TEST(AlignedEngineMovedText, AFreeTextAwayFromTheLineLeavesItWhole) {
  KvAlignedRecomputorEngine e = movedTo(5, 4, 3);
  e.placeMovedText(2, 0.18, 0.18);
  EXPECT_EQ(e.moveMode, 2);
  EXPECT_FALSE(e.textInside);
  EXPECT_FALSE(e.textOnLine);
  EXPECT_EQ(e.dimLineLayout, 1);
  EXPECT_TRUE(e.arrowsInside);
  EXPECT_TRUE(e.arrowsFit);
  e.breakDimLineAtText();
  e.computeArrowDirections();
  e.computeDimLineSegments();
  expectPoint(e.dimLineStart, 0.18, 1);
  expectPoint(e.dimLineEnd, 9.82, 1);
  expectPoint(e.breakStart, 9.82, 1);
  expectPoint(e.breakEnd, 0.18, 1);
}

// On the line between the extension lines, with room for both arrowheads: the text sits in the
// line, which breaks at the frame's edges.
TEST(AlignedEngineMovedText, AFreeTextOnTheLineBreaksItAtTheFrame) {
  KvAlignedRecomputorEngine e = movedTo(5, 1, 3);
  e.placeMovedText(2, 0.18, 0.18);
  EXPECT_TRUE(e.textInside);
  EXPECT_TRUE(e.textOnLine);
  EXPECT_EQ(e.dimLineLayout, 2);
  EXPECT_TRUE(e.arrowsInside);
  e.breakDimLineAtText();
  EXPECT_EQ(e.dimLineLayout, 2);
  expectPoint(e.breakStart, 5 - 0.59, 1);
  expectPoint(e.breakEnd, 5 + 0.59, 1);
  e.computeArrowDirections();
  e.computeDimLineSegments();
  expectPoint(e.dimLineStart, 0.18, 1);
  expectPoint(e.dimLineEnd, 9.82, 1);
}

// Beyond extension line 2 and nearer to its tip than the arrowheads (outside, so twice their
// length) and half the framed text: the text is pushed out to exactly that distance.
TEST(AlignedEngineMovedText, ATextFollowedByTheLineIsPushedClearOfTheTip) {
  const struct {
    double x;
    double expected;
  } cases[] = {{10.3, 10 + 0.36 + 0.59}, {10.0, 10 + 0.95}, {12.0, 12.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    KvAlignedRecomputorEngine e = movedTo(c.x, 1, 0);
    e.placeMovedText(0, 0.18, 0.18);
    EXPECT_FALSE(e.textInside);
    EXPECT_FALSE(e.arrowsInside);
    expectPoint(e.textMiddle, c.expected, 1);
    expectPoint(e.textPosition, c.expected, 1);
  }
  // Lifted off the line, the dimension line follows the text up.
  KvAlignedRecomputorEngine e = movedTo(5, 3, 0);
  e.placeMovedText(0, 0.18, 0.18);
  expectPoint(e.dimLineEnd1, 0, 3);
  expectPoint(e.dimLineEnd2, 10, 3);
  EXPECT_TRUE(e.textInside);
}

}  // namespace kvalignedenginemovedtexttest
