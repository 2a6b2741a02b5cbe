// The entity-building steps every dimension kind shares: the text and its settings, extension
// lines with their offsets, arrowheads, the frame around the text, the part-index tags and the
// crossings of a segment with a text box.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "KvAlignedDimRecomputor.h"
#include "KvDbArrowheads.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDimStyleTableRecord.h"
#include "KvDbDimVarSet.h"
#include "KvDbLine.h"
#include "KvDbMText.h"
#include "KvDbSolid.h"
#include "KvDbSymbolTable.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvGeExtents3d.h"
#include "KvGePoint3d.h"
#include "KvRecomputeDimTestSupport.h"

namespace kvdimsharedblockbuildingtest {

namespace {

constexpr double kTol = 1e-9;
constexpr double kPi = std::numbers::pi;

void expectPoint(const KvGePoint3d& p, double x, double y) {
  EXPECT_NEAR(p.x, x, kTol);
  EXPECT_NEAR(p.y, y, kTol);
}

class SharedBlockBuilding : public KvRecomputeDimTest {
 protected:
  void SetUp() override {
    KvRecomputeDimTest::SetUp();
    recomputor.database = database.get();
    recomputor.linetypeScale = 1.0;
    recomputor.measurement = 10.0;
  }
  // A style record holding the drawing's dimension variables as changed by the case.
  KvDbDimStyleTableRecordPtr style(const std::function<void(KvDbDimVarSet&)>& change) {
    const KvDbDimStyleTableRecordPtr record = KvDbDimStyleTableRecord::createInstance();
    KvDbDimVarSet v = record->storedDimVars();
    v.dimscale = 1.0;
    v.dimexo = 0.0625;
    v.dimexe = 0.18;
    v.dimasz = 0.18;
    v.dimgap = 0.09;
    v.dimtxt = 0.18;
    v.dimtolj = 0;
    v.dimdec = 2;
    change(v);
    record->storeDimVars(v);
    return record;
  }
  KvDbObjectId addTextStyle(const char16_t* name, double fixedHeight) {
    const KvSmartPtr<KvDbTextStyleTableRecord> record = KvDbTextStyleTableRecord::createInstance();
    record->putName(KvString(name));
    record->putTextSize(fixedHeight);
    return KvDbSymbolTable::cast(
               database->textStyleTableId().openOrThrow(KvDb::openForWriting).get())
        ->addRecord(record.get());
  }
  KvAlignedDimRecomputor recomputor;
};

KvSmartPtr<KvDbLine> lineAt(const KvDbEntityArray& entities, size_t i) {
  return KvSmartPtr<KvDbLine>::fromObject(entities.at(i).get());
}

}  // namespace

TEST_F(SharedBlockBuilding, ASingleSpaceOverrideMeansNoText) {
  const KvDbDimStyleTableRecordPtr s = style([](auto&) {});
  KvSmartPtr<KvDbMText> text;
  recomputor.textOverride = KvString(u" ");
  recomputor.createDimensionText(text, *s);
  EXPECT_FALSE(text);
  recomputor.textOverride = KvString(u"  ");
  recomputor.createDimensionText(text, *s);
  ASSERT_TRUE(text);
  EXPECT_EQ(std::string(text->fetchContents().toAnsi()), "  ");
  // An override's underline and overline codes become format codes.
  recomputor.textOverride = KvString(u"%%u<>");
  recomputor.textPosition = KvGePoint3d(3, 4, 7);
  recomputor.createDimensionText(text, *s);
  ASSERT_TRUE(text);
  EXPECT_EQ(std::string(text->fetchContents().toAnsi()), "\\L10.00");
  EXPECT_EQ(text->fetchLocation(), KvGePoint3d(3, 4, 0));
  EXPECT_EQ(text->fetchAttachment(), KvDbMText::kMiddleCenter);
}

// A fixed height of the text style wins over DIMTXT and is scaled only for a representation
// whose text position comes from its annotation context.
TEST_F(SharedBlockBuilding, TextHeightFromTheStyleOrDimtxt) {
  const KvDbObjectId fixed = addTextStyle(u"Fixed", 0.2);
  const KvDbObjectId free = addTextStyle(u"Free", 0.0);
  const struct {
    KvDbObjectId textStyle;
    bool fromContext;
    double height;
  } cases[] = {{fixed, false, 0.2}, {fixed, true, 2.0}, {free, false, 1.8}, {free, true, 1.8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    const KvDbDimStyleTableRecordPtr s = style([&](KvDbDimVarSet& v) {
      v.dimscale = 10.0;
      v.dimtxsty = c.textStyle;
    });
    recomputor.textPositionFromContext = c.fromContext;
    KvSmartPtr<KvDbMText> text;
    recomputor.setupDimensionText(text, *s);
    ASSERT_TRUE(text);
    EXPECT_NEAR(text->fetchTextHeight(), c.height, kTol);
    EXPECT_EQ(text->fetchTextStyle(), c.textStyle);
  }
}

// DIMTFILL 1 fills with the drawing's background, 2 with DIMTFILLCLR (given last, so it wins
// when both bits are set); the border is 1.1 in a metric drawing and 1.25 in an imperial one.
TEST_F(SharedBlockBuilding, TextFillByDimtfillAndTheMeasurementSystem) {
  KvCmColor red;
  red.setIndexColor(1);
  const struct {
    int16_t fill;
    int32_t measurement;
    bool useBackground;
    double scale;
  } cases[] = {{1, 1, true, 1.1}, {2, 0, false, 1.25}, {3, 1, false, 1.1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fill);
    database->assignMEASUREMENT(c.measurement);
    recomputor.textFill = c.fill;
    recomputor.textFillColor = red;
    KvSmartPtr<KvDbMText> text;
    recomputor.setupDimensionText(text, *style([](auto&) {}));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->fetchBackgroundFill());
    EXPECT_EQ(text->fetchUseBackgroundColor(), c.useBackground);
    EXPECT_NEAR(text->fetchBackgroundScaleFactor(), c.scale, kTol);
    if (c.fill & 2) EXPECT_EQ(text->fetchBackgroundFillColor().indexValue(), 1);
  }
  recomputor.textFill = 0;
  KvSmartPtr<KvDbMText> text;
  recomputor.setupDimensionText(text, *style([](auto&) {}));
  EXPECT_FALSE(text->fetchBackgroundFill());
}

// DIMEXO 0.0625 and DIMEXE 0.18 at DIMSCALE 1, the origin at (0, 0).
TEST_F(SharedBlockBuilding, ExtensionLineOffsets) {
  const struct {
    const char* name;
    KvGePoint3d to;
    bool fixed;
    double oblique;
    KvGeVector3d fallback;
    KvGePoint3d start, end;
  } cases[] = {
      {"plain", {0, 5, 0}, false, 0.0, {1, 0, 0}, {0, 0.0625, 0}, {0, 5.18, 0}},
      {"fixed length 1 of 5", {0, 5, 0}, true, 0.0, {1, 0, 0}, {0, 4, 0}, {0, 5.18, 0}},
      {"fixed length 1 of 1", {0, 1, 0}, true, 0.0, {1, 0, 0}, {0, 0.0625, 0}, {0, 1.18, 0}},
      {"oblique a quarter turn",
       {0, 5, 0},
       false,
       kPi / 2,
       {1, 0, 0},
       {0, 0.0625, 0},
       {0, 5.18, 0}},
      {"oblique 30 degrees", {0, 5, 0}, false, kPi / 6, {1, 0, 0}, {0, 0.125, 0}, {0, 5.36, 0}},
      {"oblique 210 degrees",
       {0, 5, 0},
       false,
       7 * kPi / 6,
       {1, 0, 0},
       {0, 0.125, 0},
       {0, 5.36, 0}},
      {"no length", {0, 0, 0}, false, 0.0, {1, 0, 0}, {0.0625, 0, 0}, {0.18, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    recomputor.fixedExtLineOn = c.fixed;
    recomputor.fixedExtLineLength = 1.0;
    KvDbEntityArray entities;
    ASSERT_TRUE(recomputor.buildExtensionLine(KvGePoint3d(0, 0, 0), c.to, entities,
                                              *style([](auto&) {}), 0.0, c.fallback, c.oblique));
    ASSERT_EQ(entities.size(), 1u);
    expectPoint(lineAt(entities, 0)->fetchStartPoint(), c.start.x, c.start.y);
    expectPoint(lineAt(entities, 0)->fetchEndPoint(), c.end.x, c.end.y);
  }
}

// A text over extension line 1 with DIMTAD 1 lengthens the line by two gaps and the extra.
TEST_F(SharedBlockBuilding, ExtensionLineRunsOnUnderATextAboveIt) {
  const struct {
    int16_t just, tad;
    double end;
  } cases[] = {{3, 1, 5.18 + 0.18 + 1.0}, {3, 0, 5.18}, {0, 1, 5.18}, {4, 1, 5.18}};
  for (const auto& c : cases) {
    KvDbEntityArray entities;
    ASSERT_TRUE(recomputor.addExtensionLine1(KvGePoint3d(0, 0, 0), KvGePoint3d(0, 5, 0), entities,
                                             *style([&](KvDbDimVarSet& v) {
                                               v.dimjust = c.just;
                                               v.dimtad = c.tad;
                                             }),
                                             1.0, KvGeVector3d(1, 0, 0)));
    expectPoint(lineAt(entities, 0)->fetchEndPoint(), 0, c.end);
  }
}

// A suppressed extension line adds nothing and gives its linetype to no other entity; an
// unsuppressed one takes the linetype of its own side.
TEST_F(SharedBlockBuilding, SuppressedExtensionLineAddsNothing) {
  const KvDbObjectId continuous = database->continuousLinetypeId();
  const KvDbObjectId byBlock = database->byBlockLinetypeId();
  recomputor.extLine1LinetypeId = continuous;
  recomputor.extLine2LinetypeId = byBlock;
  KvDbEntityArray entities;
  const KvSmartPtr<KvDbLine> before = KvDbLine::createInstance();
  const KvDbObjectId ownLinetype = before->fetchLinetypeId();
  entities.push_back(KvSmartPtr<KvDbEntity>(before.get()));
  const KvDbDimStyleTableRecordPtr suppressed = style([](KvDbDimVarSet& v) {
    v.dimse1 = 1;
    v.dimse2 = 1;
  });
  EXPECT_FALSE(recomputor.addExtensionLine1(KvGePoint3d(0, 0, 0), KvGePoint3d(0, 5, 0), entities,
                                            *suppressed, 0.0, KvGeVector3d(1, 0, 0)));
  EXPECT_FALSE(recomputor.addExtensionLine2(KvGePoint3d(0, 0, 0), KvGePoint3d(0, 5, 0), entities,
                                            *suppressed, 0.0, KvGeVector3d(1, 0, 0)));
  EXPECT_EQ(entities.size(), 1u);
  EXPECT_EQ(before->fetchLinetypeId(), ownLinetype);
  const KvDbDimStyleTableRecordPtr shown = style([](auto&) {});
  EXPECT_TRUE(recomputor.addExtensionLine1(KvGePoint3d(0, 0, 0), KvGePoint3d(0, 5, 0), entities,
                                           *shown, 0.0, KvGeVector3d(1, 0, 0)));
  EXPECT_TRUE(recomputor.addExtensionLine2(KvGePoint3d(4, 0, 0), KvGePoint3d(4, 5, 0), entities,
                                           *shown, 0.0, KvGeVector3d(1, 0, 0)));
  ASSERT_EQ(entities.size(), 3u);
  EXPECT_EQ(lineAt(entities, 1)->fetchLinetypeId(), continuous);
  EXPECT_EQ(lineAt(entities, 2)->fetchLinetypeId(), byBlock);
  EXPECT_EQ(before->fetchLinetypeId(), ownLinetype);
}

// No size or the "_None" block (in any case) adds no arrowhead; another block is inserted at the
// tip, scaled by the size and turned against the direction; no block gives a solid triangle a
// third of the size wide.
TEST_F(SharedBlockBuilding, ArrowheadsByBlockAndSize) {
  const KvDbDimStyleTableRecordPtr s = style([](auto&) {});
  const KvSmartPtr<KvDbSymbolTable> table = KvSmartPtr<KvDbSymbolTable>::fromObject(
      database->blockTableId().openOrThrow(KvDb::openForWriting).get());
  const KvSmartPtr<KvDbBlockTableRecord> none = KvDbBlockTableRecord::createInstance();
  none->putName(KvString(u"_nOnE"));
  const KvDbObjectId noneId = table->addRecord(none.get());
  const KvDbObjectId dot = kvdbArrowBlockId(KvString(u"_Dot"), database.get());
  ASSERT_FALSE(dot.isNull());

  KvDbEntityArray entities;
  recomputor.addArrowhead(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), entities, *s, noneId);
  recomputor.addArrowhead(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), entities,
                          *style([](KvDbDimVarSet& v) { v.dimasz = 0.0; }), dot);
  EXPECT_TRUE(entities.empty());

  recomputor.addArrowhead(KvGePoint3d(2, 3, 0), KvGeVector3d(0, 1, 0), entities, *s, dot);
  ASSERT_EQ(entities.size(), 1u);
  const auto reference = KvSmartPtr<KvDbBlockReference>::fromObject(entities[0].get());
  EXPECT_EQ(reference->blockRecordId(), dot);
  EXPECT_EQ(reference->fetchPosition(), KvGePoint3d(2, 3, 0));
  EXPECT_NEAR(reference->fetchRotation(), 3 * kPi / 2, kTol);
  EXPECT_NEAR(reference->fetchScaleFactors()[0], 0.18, kTol);

  recomputor.addArrowhead(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), entities, *s,
                          KvDbObjectId());
  ASSERT_EQ(entities.size(), 2u);
  const auto solid = KvSmartPtr<KvDbSolid>::fromObject(entities[1].get());
  expectPoint(solid->pointAt(0), 0.18, 0.03);
  expectPoint(solid->pointAt(1), 0.18, -0.03);
  expectPoint(solid->pointAt(2), 0, 0);
  expectPoint(solid->pointAt(3), 0, 0);
}

// Only a negative DIMGAP frames the text: the upright extents grown by |DIMGAP| x DIMSCALE,
// turned with the text about its location.
TEST_F(SharedBlockBuilding, TextFrameOnlyForANegativeGap) {
  KvSmartPtr<KvDbMText> text;
  recomputor.textOverride = KvString(u"12");
  recomputor.createDimensionText(text, *style([](auto&) {}));
  ASSERT_TRUE(text);
  text->putLocation(KvGePoint3d(5, 5, 0));
  KvGeExtents3d extents;
  ASSERT_EQ(text->geometricExtents(extents), eOk);
  KvDbEntityArray entities;
  recomputor.addTextFrame(*style([](auto&) {}), text.get(), entities);
  EXPECT_TRUE(entities.empty());

  recomputor.addTextFrame(*style([](KvDbDimVarSet& v) {
    v.dimgap = -0.09;
    v.dimscale = 2;
  }),
                          text.get(), entities);
  ASSERT_EQ(entities.size(), 4u);
  expectPoint(lineAt(entities, 0)->fetchStartPoint(), extents.minPoint.x - 0.18,
              extents.minPoint.y - 0.18);
  expectPoint(lineAt(entities, 1)->fetchStartPoint(), extents.maxPoint.x + 0.18,
              extents.minPoint.y - 0.18);
  expectPoint(lineAt(entities, 2)->fetchStartPoint(), extents.maxPoint.x + 0.18,
              extents.maxPoint.y + 0.18);
  expectPoint(lineAt(entities, 3)->fetchStartPoint(), extents.minPoint.x - 0.18,
              extents.maxPoint.y + 0.18);
  expectPoint(lineAt(entities, 3)->fetchEndPoint(), extents.minPoint.x - 0.18,
              extents.minPoint.y - 0.18);

  // Turned a quarter, the frame's first corner goes round the location.
  entities.clear();
  text->putDirection(KvGeVector3d(0, 1, 0));
  recomputor.addTextFrame(*style([](KvDbDimVarSet& v) {
    v.dimgap = -0.09;
    v.dimscale = 2;
  }),
                          text.get(), entities);
  ASSERT_EQ(entities.size(), 4u);
  expectPoint(lineAt(entities, 0)->fetchStartPoint(), 5 + (5 - (extents.minPoint.y - 0.18)),
              5 + ((extents.minPoint.x - 0.18) - 5));
  EXPECT_TRUE(text->fetchDirection().equalsComponentwiseByDefault(KvGeVector3d(0, 1, 0)));
}

// The part index is written only while the block's entities are to be tagged, read back, and
// removed again.
TEST_F(SharedBlockBuilding, PartIndexTags) {
  const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
  database->addObject(line.get());
  recomputor.tagWithIndex(line.get(), 3);
  EXPECT_EQ(KvDimRecomputor::readIndexTag(line.get()), -1);
  recomputor.tagEntities = true;
  recomputor.tagWithIndex(line.get(), 3);
  EXPECT_EQ(KvDimRecomputor::readIndexTag(line.get()), 3);
  KvDimRecomputor::removeIndexTag(line.get());
  EXPECT_EQ(KvDimRecomputor::readIndexTag(line.get()), -1);
}

// The box from (0, 0) to (4, 2): edges x = 0, x = 4, y = 0, y = 2 in that order; a corner found
// on a vertical edge is not found again on a horizontal one.
TEST(DimSegmentToBox, CrossingsInEdgeOrder) {
  const KvGeExtents3d box(KvGePoint3d(0, 0, 0), KvGePoint3d(4, 2, 0));
  const struct {
    const char* name;
    KvGePoint3d a, b;
    std::vector<KvGePoint3d> crossings;
  } cases[] = {
      {"across", {-1, 1, 0}, {5, 1, 0}, {{0, 1, 0}, {4, 1, 0}}},
      {"from inside up", {2, 1, 0}, {2, 5, 0}, {{2, 2, 0}}},
      {"from inside right and down", {2, 1, 0}, {6, -1, 0}, {{4, 0, 0}}},
      {"through a corner", {3, 1, 0}, {5, 3, 0}, {{4, 2, 0}}},
      {"both ways through corners", {-1, -0.5, 0}, {5, 2.5, 0}, {{0, 0, 0}, {4, 2, 0}}},
      {"short of the box", {5, 1, 0}, {6, 1, 0}, {}},
      {"along an edge", {-1, 0, 0}, {5, 0, 0}, {{0, 0, 0}, {4, 0, 0}}},
      {"the other way", {5, 1, 0}, {-1, 1, 0}, {{0, 1, 0}, {4, 1, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<KvGePoint3d> out;
    KvDimRecomputor::clipSegmentToBox(c.a, c.b, box, out);
    ASSERT_EQ(out.size(), c.crossings.size());
    for (size_t i = 0; i < out.size(); ++i)
      expectPoint(out[i], c.crossings[i].x, c.crossings[i].y);
  }
  // Counted once per edge, a corner is met twice: once on each of its edges.
  std::vector<KvGePoint3d> twice;
  KvDimRecomputor::clipSegmentToBox(KvGePoint3d(3, 1, 0), KvGePoint3d(5, 3, 0), box, twice, true);
  ASSERT_EQ(twice.size(), 2u);
  expectPoint(twice[0], 4, 2);
  expectPoint(twice[1], 4, 2);
}

}  // namespace kvdimsharedblockbuildingtest
