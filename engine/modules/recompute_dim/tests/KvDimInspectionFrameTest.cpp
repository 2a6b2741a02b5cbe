// The frame of an inspection dimension: where the label, the value and the rate go along the text
// direction, and the lines and arcs that enclose them.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "KvAlignedDimRecomputor.h"
#include "KvAlignedRecomputorEngine.h"
#include "KvDbArc.h"
#include "KvDbDimStyleTableRecord.h"
#include "KvDbLine.h"
#include "KvRecomputeDimTestSupport.h"

namespace kvdiminspectionframetest {

namespace {

constexpr double kFramePi = std::numbers::pi;
constexpr double kFrameTol = 1e-9;

class InspectionFrame : public KvRecomputeDimTest {
 protected:
  // Value 2 x 1, label 1 x 1 and rate 1.5 x 1, all centred on (5, 5); gap 0.1.
  void layOut(KvAlignedRecomputorEngine& engine, const KvGeVector3d& direction, double gap) {
    engine.gap = std::fabs(gap);
    engine.setInspectionParams(true, true, true);
    engine.textExtents = KvGeExtents3d(KvGePoint3d(4, 4.5, 0), KvGePoint3d(6, 5.5, 0));
    engine.labelExtents = KvGeExtents3d(KvGePoint3d(4.5, 4.5, 0), KvGePoint3d(5.5, 5.5, 0));
    engine.rateExtents = KvGeExtents3d(KvGePoint3d(4.25, 4.5, 0), KvGePoint3d(5.75, 5.5, 0));
    engine.textMiddle = KvGePoint3d(5, 5, 0);
    engine.textDirection = direction;
    style = KvDbDimStyleTableRecord::createInstance();
    KvDbDimVarSet v = style->storedDimVars();
    v.dimgap = gap;
    v.dimscale = 1.0;
    style->storeDimVars(v);
  }
  KvDbDimStyleTableRecordPtr style;
};

void expectAt(const KvGePoint3d& p, double x, double y) {
  EXPECT_NEAR(p.x, x, kFrameTol);
  EXPECT_NEAR(p.y, y, kFrameTol);
}

// Widths 1 + 2 + 1.5 and a gap on each side of label and rate: the row is 4.9 long from x 2.55;
// the frame is the tallest text plus a gap above and below, 1.2.
TEST_F(InspectionFrame, RoundEndsAroundLabelValueAndRate) {
  KvAlignedRecomputorEngine engine;
  layOut(engine, KvGeVector3d(1, 0, 0), 0.1);
  KvAlignedDimRecomputor recomputor;
  recomputor.isInspection = true;
  recomputor.inspectionFlags = 0x31;
  KvDbEntityArray entities;
  recomputor.addInspectionFrame(*style, engine, entities);

  expectAt(engine.labelPosition, 3.05, 5);
  expectAt(engine.textMiddle, 4.75, 5);
  expectAt(engine.ratePosition, 6.7, 5);
  ASSERT_EQ(entities.size(), 6u);
  const double lines[4][4] = {{2.55, 5.6, 7.45, 5.6},
                              {2.55, 4.4, 7.45, 4.4},
                              {3.65, 5.6, 3.65, 4.4},
                              {5.85, 5.6, 5.85, 4.4}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const KvSmartPtr<KvDbLine> line = KvDbLine::cast(entities[i].get());
    ASSERT_TRUE(line);
    expectAt(line->fetchStartPoint(), lines[i][0], lines[i][1]);
    expectAt(line->fetchEndPoint(), lines[i][2], lines[i][3]);
  }
  const double arcs[2][3] = {{2.55, kFramePi / 2, 3 * kFramePi / 2},
                             {7.45, 3 * kFramePi / 2, kFramePi / 2}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const KvSmartPtr<KvDbArc> arc = KvDbArc::cast(entities[4 + i].get());
    ASSERT_TRUE(arc);
    expectAt(arc->fetchCenter(), arcs[i][0], 5);
    EXPECT_NEAR(arc->fetchRadius(), 0.6, kFrameTol);
    EXPECT_NEAR(arc->fetchStartAngle(), arcs[i][1], kFrameTol);
    EXPECT_NEAR(arc->fetchEndAngle(), arcs[i][2], kFrameTol);
  }
}

// Turned a quarter turn: every place is the upright one turned about the middle (5, 5).
TEST_F(InspectionFrame, FollowsTheTextDirection) {
  KvAlignedRecomputorEngine engine;
  layOut(engine, KvGeVector3d(0, 1, 0), 0.1);
  KvAlignedDimRecomputor recomputor;
  recomputor.isInspection = true;
  recomputor.inspectionFlags = 0x32;
  KvDbEntityArray entities;
  recomputor.addInspectionFrame(*style, engine, entities);
  expectAt(engine.labelPosition, 5, 3.05);
  expectAt(engine.ratePosition, 5, 6.7);
  // Top, bottom, two separators and two lines to each pointed end.
  ASSERT_EQ(entities.size(), 8u);
  const KvSmartPtr<KvDbLine> top = KvDbLine::cast(entities[0].get());
  ASSERT_TRUE(top);
  expectAt(top->fetchStartPoint(), 5 - 0.6, 2.55);
  const KvSmartPtr<KvDbLine> tip = KvDbLine::cast(entities[4].get());
  ASSERT_TRUE(tip);
  expectAt(tip->fetchStartPoint(), 5, 2.55 - 0.6);
}

TEST_F(InspectionFrame, WithoutShapedEndsOnlyANegativeGapFramesTheRow) {
  struct Row {
    double gap;
    size_t lines;
  };
  for (const Row r : {Row{0.1, 0u}, Row{-0.1, 4u}}) {
    KvAlignedRecomputorEngine engine;
    layOut(engine, KvGeVector3d(1, 0, 0), r.gap);
    KvAlignedDimRecomputor recomputor;
    recomputor.isInspection = true;
    recomputor.inspectionFlags = 0x30;
    KvDbEntityArray entities;
    recomputor.addInspectionFrame(*style, engine, entities);
    ASSERT_EQ(entities.size(), r.lines);
    if (r.lines == 0) continue;
    // The rectangle reaches one gap beyond the row at each side: x 2.45 to 7.55.
    const KvSmartPtr<KvDbLine> top = KvDbLine::cast(entities[0].get());
    const KvSmartPtr<KvDbLine> right = KvDbLine::cast(entities[3].get());
    ASSERT_TRUE(top && right);
    expectAt(top->fetchStartPoint(), 2.45, 5.6);
    expectAt(top->fetchEndPoint(), 7.55, 5.6);
    expectAt(right->fetchStartPoint(), 7.55, 5.6);
    expectAt(right->fetchEndPoint(), 7.55, 4.4);
  }
}

}  // namespace

}  // namespace kvdiminspectionframetest
