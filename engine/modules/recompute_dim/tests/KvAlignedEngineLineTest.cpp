// The last shaping of a linear dimension line by the engine: the pieces the line is drawn in, the
// direction of each arrowhead and the jog symbol, checked on a horizontal 10-unit line.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "KvAlignedRecomputorEngine.h"

namespace {

constexpr double kLineTol = 1e-9;

// Extension-line origins at x 0 and x 10 on the x axis, the dimension line at y 1.
void layTenUnitLine(KvAlignedRecomputorEngine& engine, double arrow) {
  engine.extOrigin1 = KvGePoint3d(0, 0, 0);
  engine.extOrigin2 = KvGePoint3d(10, 0, 0);
  engine.dimLinePoint = KvGePoint3d(10, 1, 0);
  engine.computeDimLineGeometry(0.0, false, 0.0);
  engine.setArrowParams(arrow, arrow, arrow, false, false);
}

void expectPointNear(const KvGePoint3d& got, double x, double y) {
  EXPECT_NEAR(got.x, x, kLineTol);
  EXPECT_NEAR(got.y, y, kLineTol);
}

TEST(AlignedEngineLine, InwardTrimmedArrowheadsShortenBothPieces) {
  struct Row {
    int16_t layout;
    bool inside;
    double start, end;  // expected x of dimLineStart and dimLineEnd
  };
  // Outward arrowheads sit beyond the tips, so the line runs tip to tip.
  const Row rows[] = {{2, true, 0.18, 9.82}, {1, true, 0.18, 9.82}, {2, false, 0.0, 10.0}};
  for (const Row& r : rows) {
    KvAlignedRecomputorEngine engine;
    layTenUnitLine(engine, 0.18);
    ASSERT_NEAR(engine.dimLineEnd1.distanceTo(engine.dimLineEnd2), 10.0, kLineTol);
    engine.arrowsInside = r.inside;
    engine.dimLineLayout = r.layout;
    engine.breakStart = KvGePoint3d(4, 1, 0);
    engine.breakEnd = KvGePoint3d(6, 1, 0);
    engine.computeArrowDirections();
    engine.computeDimLineSegments();
    expectPointNear(engine.dimLineStart, r.start, 1);
    expectPointNear(engine.dimLineEnd, r.end, 1);
    if (r.layout == 2) {
      expectPointNear(engine.breakStart, 4, 1);
      expectPointNear(engine.breakEnd, 6, 1);
    } else {
      // Both pieces run the whole length, the second one backwards.
      expectPointNear(engine.breakStart, r.end, 1);
      expectPointNear(engine.breakEnd, r.start, 1);
    }
    // Inward heads point from the tip into the line, outward heads away from it.
    EXPECT_NEAR(engine.arrowDir1.x, r.inside ? 1.0 : -1.0, kLineTol);
    EXPECT_NEAR(engine.arrowDir2.x, r.inside ? -1.0 : 1.0, kLineTol);
  }
}

TEST(AlignedEngineLine, AFlippedTickIsTurnedAcrossTheLine) {
  KvAlignedRecomputorEngine engine;
  layTenUnitLine(engine, 0.0);
  engine.setArrowParams(0.0, 0.18, 0.18, true, false);
  engine.arrowsInside = true;
  engine.computeArrowDirections();
  EXPECT_FALSE(engine.arrowInward1);
  // -x turned a quarter turn counter-clockwise is -y.
  EXPECT_NEAR(engine.arrowDir1.x, 0.0, kLineTol);
  EXPECT_NEAR(engine.arrowDir1.y, -1.0, kLineTol);
  EXPECT_NEAR(engine.arrowDir2.x, -1.0, kLineTol);
}

// Text height 0.18 and factor 1.5 give a symbol 0.27 long, reaching 0.135 to either side.
TEST(AlignedEngineLine, JogSymbolSizeAndWhereItMayGo) {
  struct Row {
    double jx, jy;  // jog point handed in
    bool made;
    double px;  // where the symbol is centred when made
  };
  const Row rows[] = {
      {4.0, 1.0, true, 4.0},    // on the line
      {4.0, 3.5, true, 4.0},    // off the line: projected onto it
      {-2.0, 1.0, false, 0.0},  // beyond the first end
      {12.0, 0.0, false, 0.0},  // beyond the second end
      {0.3, 1.0, false, 0.0},   // nearer than h/2 + arrow length (0.315) to an end: dropped
      {9.7, 1.0, false, 0.0},  {0.32, 1.0, true, 0.32},  // just beyond that distance it fits
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.jx);
    KvAlignedRecomputorEngine engine;
    layTenUnitLine(engine, 0.18);
    engine.arrowsInside = true;
    engine.dimLineLayout = 1;
    engine.computeArrowDirections();
    engine.computeDimLineSegments();
    engine.mainTextHeight = 0.18;
    KvGePoint3d jog(r.jx, r.jy, 0);
    std::vector<KvGePoint3d> points;
    const bool made = engine.computeJogSymbol(jog, 1.5, points, nullptr, false, false);
    EXPECT_EQ(made, r.made);
    if (!made) {
      EXPECT_TRUE(points.empty());
      continue;
    }
    ASSERT_EQ(points.size(), 4u);
    expectPointNear(jog, r.px, 1);
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const KvGePoint3d& p : points) {
      minX = std::fmin(minX, p.x);
      maxX = std::fmax(maxX, p.x);
      minY = std::fmin(minY, p.y);
      maxY = std::fmax(maxY, p.y);
    }
    EXPECT_NEAR(maxX - minX, 0.27, kLineTol);
    EXPECT_NEAR(maxY - 1.0, 0.135, kLineTol);
    EXPECT_NEAR(1.0 - minY, 0.135, kLineTol);
    // The zigzag starts and ends on the line, at either side of the jog point.
    expectPointNear(points.front(), r.px + 0.135, 1);
    expectPointNear(points.back(), r.px - 0.135, 1);
  }
}

TEST(AlignedEngineLine, JogInsideTheTextGapMovesToTheGapsEdge) {
  KvAlignedRecomputorEngine engine;
  layTenUnitLine(engine, 0.18);
  engine.arrowsInside = true;
  engine.dimLineLayout = 2;
  engine.breakStart = KvGePoint3d(4.5, 1, 0);
  engine.breakEnd = KvGePoint3d(5.5, 1, 0);
  engine.textMiddle = KvGePoint3d(5, 1, 0);
  engine.computeArrowDirections();
  engine.computeDimLineSegments();
  engine.mainTextHeight = 0.18;
  KvGePoint3d jog(4.8, 1, 0);
  std::vector<KvGePoint3d> points;
  ASSERT_TRUE(engine.computeJogSymbol(jog, 1.5, points, nullptr, false, false));
  ASSERT_EQ(points.size(), 4u);
  // The symbol ends where the gap begins; the piece before it now stops at the symbol's start.
  expectPointNear(points.front(), 4.5, 1);
  expectPointNear(points.back(), 4.5 - 0.27, 1);
  expectPointNear(engine.breakStart, 4.5 - 0.27, 1);
  expectPointNear(engine.breakEnd, 5.5, 1);
  expectPointNear(jog, 4.5 - 0.135, 1);
  EXPECT_FALSE(engine.hasJogPiece);
}

TEST(AlignedEngineLine, SuppressedHalfNearTheJogGivesNoJog) {
  struct Row {
    double jx;
    bool sd1, sd2, made;
  };
  // After the whole-line layout, breakStart lies at end 2 and breakEnd at end 1.
  const Row rows[] = {{3.0, false, true, false},
                      {3.0, true, false, true},
                      {7.0, true, false, false},
                      {7.0, false, true, true},
                      {3.0, true, true, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.jx);
    KvAlignedRecomputorEngine engine;
    layTenUnitLine(engine, 0.18);
    engine.arrowsInside = true;
    engine.dimLineLayout = 1;
    engine.computeArrowDirections();
    engine.computeDimLineSegments();
    engine.mainTextHeight = 0.18;
    KvGePoint3d jog(r.jx, 1, 0);
    std::vector<KvGePoint3d> points;
    EXPECT_EQ(engine.computeJogSymbol(jog, 1.5, points, nullptr, r.sd1, r.sd2), r.made);
  }
}

// A horizontal text beyond a sloped line gets a line under it only when the slope exceeds 15
// degrees.
TEST(AlignedEngineLine, OutsideHorizontalTextOnASlopedLine) {
  struct Row {
    double degrees;
    int16_t just;
    bool line;
  };
  const Row rows[] = {{15.0, 0, false}, {15.1, 0, true}, {40.0, 1, true}, {10.0, 1, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.degrees);
    KvAlignedRecomputorEngine engine;
    const double a = r.degrees * std::acos(-1.0) / 180.0;
    engine.dimLineDir = KvGeVector3d(std::cos(a), std::sin(a), 0);
    engine.arrowTip1 = KvGePoint3d(0, 0, 0);
    engine.arrowTip2 = KvGePoint3d(10 * std::cos(a), 10 * std::sin(a), 0);
    engine.setArrowParams(0.18, 0.18, 0.18, false, false);
    engine.justification = r.just;
    engine.gap = 0.09;
    engine.arrowsInside = true;
    engine.placeTextOutsideHorizontal();
    EXPECT_EQ(engine.hasOutsideLine, r.line);
    // The stub runs one arrow length beyond the tip on the text's side, along the line.
    const KvGePoint3d& tip = r.just == 1 ? engine.arrowTip1 : engine.arrowTip2;
    const KvGePoint3d& start = r.just == 1 ? engine.outsideStub1Start : engine.outsideStub2Start;
    const KvGePoint3d& end = r.just == 1 ? engine.outsideStub1End : engine.outsideStub2End;
    EXPECT_TRUE(r.just == 1 ? engine.hasOutsideStub1 : engine.hasOutsideStub2);
    expectPointNear(start, tip.x, tip.y);
    const double sign = r.just == 1 ? -1.0 : 1.0;
    expectPointNear(end, tip.x + sign * 0.18 * std::cos(a), tip.y + sign * 0.18 * std::sin(a));
    if (r.line) {
      // With DIMTAD 0 the line under the text is one gap long and carries on along the line.
      expectPointNear(engine.outsideLineStart, end.x, end.y);
      expectPointNear(engine.outsideLineEnd, end.x + sign * 0.09 * std::cos(a),
                      end.y + sign * 0.09 * std::sin(a));
    }
  }
}

TEST(AlignedEngineLine, ReadableTextDirection) {
  struct Row {
    double x, y, ex, ey;
  };
  const Row rows[] = {{-1, 0, 1, 0},
                      {1, 0, 1, 0},
                      {1e-6, -1, -1e-6, 1},
                      {-1e-6, 1, -1e-6, 1},
                      {-0.6, -0.8, 0.6, 0.8}};
  for (const Row& r : rows) {
    KvAlignedRecomputorEngine engine;
    engine.textDirection = KvGeVector3d(r.x, r.y, 0);
    engine.makeTextReadable();
    EXPECT_NEAR(engine.textDirection.x, r.ex, kLineTol);
    EXPECT_NEAR(engine.textDirection.y, r.ey, kLineTol);
  }
}

}  // namespace
