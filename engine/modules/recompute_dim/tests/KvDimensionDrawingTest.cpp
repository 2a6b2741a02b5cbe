// Dimensions as drawables: a constraint dimension draws nothing or, on screen, a grey copy with
// closed blank arrowheads and stroke-font text 12 pixels high; an annotative dimension is drawn
// per viewport; a constraint dimension does not explode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbAnnotativeObjectPEImpl.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTable.h"
#include "KvDbLine.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbMText.h"
#include "KvDbObjectIterator.h"
#include "KvDbSymbolTable.h"
#include "KvDimBlockTestHelpers.h"
#include "KvGrDataLogDraw.h"
#include "KvRecomputeDimTestSupport.h"

namespace kvdimensiondrawingtest {

namespace {

using namespace kvdimblocktesthelpers;

KvGePoint3d pt(double x, double y) { return KvGePoint3d(x, y, 0.0); }

std::vector<KvSmartPtr<KvDbEntity>> entitiesOf(const KvDbObject* blockObject) {
  std::vector<KvSmartPtr<KvDbEntity>> out;
  const KvDbBlockTableRecordPtr block = KvDbBlockTableRecord::query(blockObject);
  if (!block) return out;
  for (KvDbObjectIteratorPtr it = block->newEntityIterator(); !it->done(); it->step())
    if (const auto e = KvSmartPtr<KvDbEntity>::queryFrom(it->entity().get())) out.push_back(e);
  return out;
}

size_t geometryEntries(const std::vector<kvgrdata_log::Entry>& log) {
  return kvgrdata_log::geometryOf(log).size();
}

}  // namespace

class DimensionDrawing : public KvRecomputeDimTest {
 protected:
  // A rotated dimension from (0,0) to (10,0) with its line at y = 5, on the constraints layer
  // when asked, its block built.
  KvDbObjectId addDimension(bool constraint, const KvChar* text = u"") {
    const KvDbObjectId id = addRotated(pt(0, 0), pt(10, 0), pt(0, 5), 0.0);
    const auto d = KvDbDimension::cast(id.openOrThrow(KvDb::openForWriting).get());
    if (constraint) d->putLayerId(constraintLayer(), true, true);
    d->putDimensionText(KvString(text));
    d->recomputeDimBlock(true);
    return id;
  }

  KvDbObjectId constraintLayer() {
    const auto table =
        KvDbSymbolTable::cast(database->layerTableId().openOrThrow(KvDb::openForWriting).get());
    const KvDbObjectId found = table->fetchRecordId(KvString(u"*ADSK_CONSTRAINTS"));
    if (!found.isNull()) return found;
    const auto layer = KvDbLayerTableRecord::createInstance();
    layer->putName(KvString(u"*ADSK_CONSTRAINTS"));
    return table->addRecord(layer.get());
  }
};

TEST_F(DimensionDrawing, AConstraintDimensionLooksAsOnScreenAnnotation) {
  const KvDbObjectId id = addDimension(true, u"d1=<>");
  const auto d = KvDbDimension::cast(id.openOrThrow().get());
  ASSERT_TRUE(d->isConstraintDimension());
  // Two pixels per unit: 12 pixels are 6 units.
  const KvSmartPtr<KvDbDimension> look = d->constraintLookCopy(2.0);
  ASSERT_TRUE(look);
  EXPECT_FALSE(look->hasId());
  const KvDbDimStyleTableRecordPtr effective = KvDbDimStyleTableRecord::createInstance();
  look->fetchEffectiveStyle(*effective);
  KvCmColor grey;
  grey.assignRgb(186, 186, 186);
  EXPECT_EQ(look->colorValue(), grey);
  const KvCmColor byBlock(KvCmEntityColor::kByBlock);
  EXPECT_EQ(effective->fetchDimclrd(), byBlock);
  EXPECT_EQ(effective->fetchDimclre(), byBlock);
  EXPECT_EQ(effective->fetchDimclrt(), byBlock);
  EXPECT_EQ(effective->fetchDimtad(), 1);
  EXPECT_FALSE(effective->fetchDimsah());
  EXPECT_EQ(effective->fetchDimatfit(), 2);
  ASSERT_FALSE(effective->fetchDimblk().isNull());
  EXPECT_EQ(std::string(kvdbArrowBlockName(effective->fetchDimblk()).toAnsi()), "ClosedBlank");
  EXPECT_NEAR(effective->fetchDimscale() * effective->fetchDimtxt(), 6.0, 1e-12);
  EXPECT_EQ(look->fetchDimensionText(), KvString(u"\\Fsimplex.shx;d1=<>"));
  // The rebuilt block carries the text at that height; the dimension itself is untouched.
  const auto mtexts = ofKind<KvDbMText>(entitiesOf(look->fetchInMemoryBlock().get()));
  ASSERT_EQ(mtexts.size(), 1u);
  EXPECT_NEAR(mtexts[0]->fetchTextHeight(), 6.0, 1e-9);
  EXPECT_EQ(d->fetchDimensionText(), KvString(u"d1=<>"));
  EXPECT_NE(d->colorValue(), grey);
  EXPECT_FALSE(d->constraintLookCopy(0.0));
  EXPECT_FALSE(d->constraintLookCopy(-1.0));
}

TEST_F(DimensionDrawing, ConstraintDimensionsDrawOnlyWhenTheDrawingShowsConstraints) {
  const KvDbObjectId id = addDimension(true);
  const auto d = KvDbDimension::cast(id.openOrThrow().get());
  database->assignDYNCONSTRAINTDISPLAY(false);
  {
    kvgrdata_log::LogDraw draw;
    EXPECT_TRUE(d->drawWorld(&draw));
    EXPECT_EQ(geometryEntries(draw.log), 0u);
  }
  database->assignDYNCONSTRAINTDISPLAY(true);
  kvgrdata_log::LogDraw draw;
  ASSERT_TRUE(draw.drawWhole(d.get()));
  EXPECT_GT(geometryEntries(draw.log), 0u);
  // The grey of the look reaches the traits.
  KvCmColor grey;
  grey.assignRgb(186, 186, 186);
  bool greyDrawn = false;
  for (const kvgrdata_log::Entry& e : draw.log)
    if (e.kind == "trait:truecolor" && !e.numbers.empty() &&
        uint32_t(e.numbers[0]) == grey.entityColor().color())
      greyDrawn = true;
  EXPECT_TRUE(greyDrawn);
  KvArray<KvDbObjectPtr> pieces;
  EXPECT_EQ(d->explodeEntity(pieces), eInvalidInput);
  EXPECT_TRUE(pieces.isEmpty());
}

TEST_F(DimensionDrawing, AnAnnotativeDimensionIsDrawnPerViewport) {
  const KvDbObjectId id = addDimension(false);
  {
    const auto w = KvDbDimension::cast(id.openOrThrow(KvDb::openForWriting).get());
    kvdbWriteAnnotativeXData(w.get(), true);
  }
  const auto d = KvDbDimension::cast(id.openOrThrow().get());
  kvgrdata_log::LogDraw display(2);
  EXPECT_FALSE(d->drawWorld(&display));
  EXPECT_EQ(geometryEntries(display.log), 0u);
  // Per viewport it draws its own block: no representation is kept for any scale.
  d->drawViewport(&display.viewportDraw);
  const size_t drawn = geometryEntries(display.log);
  EXPECT_GT(drawn, 0u);
  // Measuring extents takes it as it is.
  kvgrdata_log::LogDraw extents(7);
  EXPECT_TRUE(d->drawWorld(&extents));
  EXPECT_GT(geometryEntries(extents.log), 0u);
  // A dimension that is not annotative draws whole in the world drawing.
  const KvDbObjectId plain = addDimension(false);
  kvgrdata_log::LogDraw world(2);
  EXPECT_TRUE(KvDbDimension::cast(plain.openOrThrow().get())->drawWorld(&world));
  EXPECT_EQ(geometryEntries(world.log), drawn);
}

// A dimension cannot follow a stretch: its copy answers that it is to be exploded first, and a
// stretched block reference explodes it into its block's entities, stretched.
TEST_F(DimensionDrawing, AStretchedBlockExplodesItsDimensionsIntoTheirPieces) {
  KvGeMatrix3d stretch;
  stretch.entry[0][0] = 2.0;
  const KvDbObjectId id = addDimension(false);
  KvSmartPtr<KvDbEntity> copy;
  EXPECT_EQ(KvDbDimension::cast(id.openOrThrow().get())->transformedCopy(stretch, copy),
            eExplodeBeforeTransform);
  EXPECT_FALSE(copy);
  EXPECT_EQ(KvDbDimension::cast(id.openOrThrow().get())->transformedCopy(KvGeMatrix3d(), copy),
            eOk);
  EXPECT_TRUE(KvSmartPtr<KvDbDimension>::queryFrom(copy.get()));

  // The same dimension inside a block, inserted at twice the width.
  const auto block = KvDbBlockTableRecord::createInstance();
  block->putName(KvString(u"Measured"));
  const KvDbObjectId blockId =
      KvDbSymbolTable::cast(database->blockTableId().openOrThrow(KvDb::openForWriting).get())
          ->addRecord(block.get());
  {
    const auto moved = KvDbDimension::cast(id.openOrThrow(KvDb::openForWriting).get());
    const KvSmartPtr<KvDbEntity> inner = KvDbEntity::cast(moved->duplicate().get());
    KvDbBlockTableRecordPtr::fromObject(blockId.openOrThrow(KvDb::openForWriting).get())
        ->addEntity(inner.get());
    KvDbDimension::cast(inner.get())->recomputeDimBlock(true);
  }
  const auto reference = KvDbBlockReference::createInstance();
  reference->putBlockRecordId(blockId);
  reference->putScaleFactors(2.0, 1.0, 1.0);
  const KvDbObjectId referenceId = addToModelSpace(reference.get());
  KvArray<KvDbObjectPtr> pieces;
  ASSERT_EQ(KvDbEntity::cast(referenceId.openOrThrow().get())->explodeEntity(pieces), eOk);
  bool dimensionLine = false;
  for (const KvDbObjectPtr& piece : pieces) {
    EXPECT_FALSE(KvSmartPtr<KvDbDimension>::queryFrom(piece.get()));
    // The extension line at x = 10 lands at x = 20.
    if (const auto line = KvSmartPtr<KvDbLine>::queryFrom(piece.get()))
      if (std::fabs(line->fetchStartPoint().x - 20.0) < 1e-9 &&
          std::fabs(line->fetchEndPoint().x - 20.0) < 1e-9)
        dimensionLine = true;
  }
  EXPECT_TRUE(dimensionLine) << pieces.length() << " pieces";
}

}  // namespace kvdimensiondrawingtest
