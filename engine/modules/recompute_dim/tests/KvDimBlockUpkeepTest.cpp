// When a dimension's block is rebuilt without being asked: on closing a changed dimension (never
// for a constraint dimension), and for each of its annotation-scale representations, whose
// blocks are built at their own scale.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "KvDbAnnotScaleObjectContextData.h"
#include "KvDbAnnotationScale.h"
#include "KvCodePageTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDimensionImpl.h"
#include "KvDbFileType.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbDimensionObjectContextData.h"
#include "KvDbEntityImpl.h"
#include "KvDbField.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbObjectContext.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbObjectContextPE.h"
#include "KvDbObjectImpl.h"
#include "KvDbScaleList.h"
#include "KvDbSymbolTable.h"
#include "KvDimBlockTestHelpers.h"
#include "KvGeExtents3d.h"
#include "KvMemoryStream.h"
#include "KvRecomputeDimTestSupport.h"

namespace kvdimblockupkeeptest {

namespace {

using namespace kvdimblocktesthelpers;

class DimBlockUpkeep : public KvRecomputeDimTest {
 protected:
  KvSmartPtr<KvDbRotatedDimension> openRotated(KvDbObjectId id,
                                               KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbRotatedDimension::cast(id.openOrThrow(mode).get());
  }
  // The entities of any block, in order.
  static std::vector<KvSmartPtr<KvDbEntity>> entitiesOf(KvDbObjectId blockId) {
    std::vector<KvSmartPtr<KvDbEntity>> out;
    const KvDbBlockTableRecordPtr block =
        KvDbBlockTableRecordPtr::fromObject(blockId.openOrThrow().get());
    for (KvDbObjectId id = block->nextEntityId(KvDbObjectId()); !id.isNull();
         id = block->nextEntityId(id))
      if (!id.objectErased()) out.push_back(KvDbEntity::cast(id.openOrThrow().get()));
    return out;
  }
  static double textHeightIn(const std::vector<KvSmartPtr<KvDbEntity>>& entities) {
    const auto texts = ofKind<KvDbMText>(entities);
    return texts.empty() ? -1.0 : texts.front()->fetchTextHeight();
  }
  static bool allFinite(const std::vector<KvSmartPtr<KvDbEntity>>& entities) {
    for (const auto& l : ofKind<KvDbLine>(entities))
      for (const KvGePoint3d& p : {l->fetchStartPoint(), l->fetchEndPoint()})
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    return true;
  }
  KvDbObjectContext* scale(const KvChar* name) {
    return kvdbAnnotationScales(database.get())->fetchContext(KvString(name)).get();
  }
  // A rotated dimension with representations at 1:1 (the default) and at half scale.
  KvDbObjectId addAnnotative() {
    kvdbPrepareScaleListAfterRead(database.get(), nullptr);
    const KvSmartPtr<KvDbRotatedDimension> made = KvDbRotatedDimension::createInstance();
    made->putXLine1Point(KvGePoint3d(0, 0, 0));
    made->putXLine2Point(KvGePoint3d(10, 0, 0));
    made->putDimLinePoint(KvGePoint3d(5, 4, 0));
    KvDbEntityImpl::of(made.get())->createContextDataManager();
    const KvDbObjectId id = addToModelSpace(made.get());
    const KvDbObjectContextPEPtr pe = kvdbObjectContextPE(made.get());
    EXPECT_EQ(pe->attachContext(made.get(), scale(u"1:1")), eOk);
    EXPECT_EQ(pe->attachContext(made.get(), scale(kHalf)), eOk);
    return id;
  }
  static constexpr const KvChar* kHalf = u"6\" = 1'-0\"";
};

}  // namespace

TEST_F(DimBlockUpkeep, ClosingAChangedDimensionRebuildsItsBlock) {
  const KvDbObjectId id = addRotated(KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0),
                                     KvGePoint3d(5, 4, 0), 0.0);
  // Added and closed: the new dimension already shows itself.
  std::vector<KvSmartPtr<KvDbEntity>> entities = blockEntities(id);
  ASSERT_FALSE(entities.empty());
  EXPECT_EQ(textOf(entities), "10.0000");
  EXPECT_EQ(openRotated(id)->fetchMeasurement(), 10.0);
  const KvDbObjectId firstEntity = entities.front()->id();

  // Moved and closed: measured and drawn again, in the same block with the same handles.
  openRotated(id, KvDb::openForWriting)->putXLine2Point(KvGePoint3d(12.5, 0, 0));
  entities = blockEntities(id);
  EXPECT_EQ(textOf(entities), "12.5000");
  EXPECT_EQ(openRotated(id)->fetchMeasurement(), 12.5);
  EXPECT_TRUE(trailingPoints(entities).size() >= 2 &&
              containsPoint(trailingPoints(entities), KvGePoint3d(12.5, 0, 0)));
  EXPECT_EQ(entities.front()->id(), firstEntity);

  // Opened for read, nothing is rebuilt.
  const KvDbObjectId before = blockEntities(id).back()->id();
  openRotated(id);
  EXPECT_EQ(blockEntities(id).back()->id(), before);
}

TEST_F(DimBlockUpkeep, ABlockRebuiltInThisOpeningIsNotRebuiltAgainOnClosing) {
  const KvDbObjectId id = addRotated(KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0),
                                     KvGePoint3d(5, 4, 0), 0.0);
  const size_t built = blockEntities(id).size();
  // A line of someone else's in the block: a rebuild would erase it as a left-over.
  auto addStranger = [&] {
    const KvDbObjectId blockId = openRotated(id)->fetchDimBlockId();
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putStartPoint(KvGePoint3d(0, -5, 0));
    line->putEndPoint(KvGePoint3d(1, -5, 0));
    KvDbBlockTableRecordPtr::fromObject(blockId.openOrThrow(KvDb::openForWriting).get())
        ->addEntity(line.get());
  };
  {
    const auto d = openRotated(id, KvDb::openForWriting);
    d->putXLine2Point(KvGePoint3d(11, 0, 0));
    d->recomputeDimBlock(true);
    addStranger();
  }
  // Closed right after its rebuild: the block stays as it was left.
  EXPECT_EQ(blockEntities(id).size(), built + 1);
  {
    const auto d = openRotated(id, KvDb::openForWriting);
    d->recomputeDimBlock(true);
    addStranger();
    d->putTextRotation(0.1);
  }
  // Changed after the rebuild: rebuilt on closing, the left-overs erased.
  EXPECT_EQ(blockEntities(id).size(), built);
}

TEST_F(DimBlockUpkeep, ANegativeMeasurementIsTakenWhenAskedForWithoutTouchingTheBlock) {
  const KvDbObjectId id = addRotated(KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0),
                                     KvGePoint3d(5, 4, 0), 0.0);
  std::vector<KvDbObjectId> before;
  for (const auto& e : blockEntities(id)) before.push_back(e->id());
  ASSERT_FALSE(before.empty());
  {
    const auto d = openRotated(id, KvDb::openForWriting);
    // As a file without group 42 leaves it; closed without upkeep (undo off), so it stays.
    d->putMeasurement(-1.0);
    d->putXLine2Point(KvGePoint3d(7.5, 0, 0));
    KvDbObjectImpl::of(d.get())->setState(KvDbObjectState::kUndoOff);
  }
  // A reader gets what is stored.
  EXPECT_EQ(openRotated(id)->fetchMeasurement(), -1.0);
  {
    const auto d = openRotated(id, KvDb::openForWriting);
    KvDbObjectImpl::of(d.get())->clearState(KvDbObjectState::kUndoOff);
    EXPECT_EQ(d->fetchMeasurement(), 7.5);
    // Measured, the block is as it was: same entities, the old text.
    std::vector<KvDbObjectId> now;
    for (const auto& e : blockEntities(id)) now.push_back(e->id());
    EXPECT_EQ(now, before);
    EXPECT_EQ(textOf(blockEntities(id)), "10.0000");
    // Kept from then on.
    EXPECT_EQ(d->fetchMeasurement(), 7.5);
  }
}

TEST_F(DimBlockUpkeep, ExtentsOfAChangedDimensionAreThoseOfItsNewBlock) {
  const KvDbObjectId id = addRotated(KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0),
                                     KvGePoint3d(5, 4, 0), 0.0);
  KvGeExtents3d closed;
  ASSERT_EQ(openRotated(id)->geometricExtents(closed), eOk);
  EXPECT_NEAR(closed.maxPoint.x, 10.0, 0.5);
  const auto d = openRotated(id, KvDb::openForWriting);
  d->putXLine2Point(KvGePoint3d(30, 0, 0));
  // Still open: the extents already reach the moved point.
  KvGeExtents3d moved;
  ASSERT_EQ(d->geometricExtents(moved), eOk);
  EXPECT_NEAR(moved.maxPoint.x, 30.0, 0.5);
  EXPECT_EQ(d->fetchMeasurement(), 30.0);
}

TEST_F(DimBlockUpkeep, AConstraintDimensionKeepsItsBlockOnClosing) {
  KvDbObjectId layerId;
  {
    const KvSmartPtr<KvDbLayerTableRecord> layer = KvDbLayerTableRecord::createInstance();
    layer->putName(KvString(u"*ADSK_CONSTRAINTS"));
    layerId =
        KvDbSymbolTable::cast(database->layerTableId().openOrThrow(KvDb::openForWriting).get())
            ->addRecord(layer.get());
  }
  KvDbObjectId id;
  {
    // Closed while open for write, as new and changed as a dimension can be.
    const KvSmartPtr<KvDbRotatedDimension> d = KvDbRotatedDimension::createInstance();
    d->putXLine1Point(KvGePoint3d(0, 0, 0));
    d->putXLine2Point(KvGePoint3d(10, 0, 0));
    d->putDimLinePoint(KvGePoint3d(5, 4, 0));
    d->applyDatabaseDefaults(database.get());
    d->putDimensionStyle(database->fetchDIMSTYLE());
    ASSERT_EQ(d->putLayerId(layerId, false, true), eOk);
    id = KvDbBlockTableRecordPtr::fromObject(
             database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
             ->addEntity(d.get());
    d->putTextRotation(0.25);
    ASSERT_TRUE(d->isConstraintDimension());
  }
  EXPECT_TRUE(blockEntities(id).empty());
  EXPECT_EQ(openRotated(id)->fetchMeasurement(), -1.0);
  // Rebuilding on request is refused as well.
  rebuild(id);
  EXPECT_TRUE(blockEntities(id).empty());
}

TEST_F(DimBlockUpkeep, EachAnnotationScaleGetsTheBlockOfItsScale) {
  kvdbPrepareScaleListAfterRead(database.get(), nullptr);
  ASSERT_NE(scale(u"1:1"), nullptr);
  ASSERT_NE(scale(u"6\" = 1'-0\""), nullptr);
  KvDbObjectId id;
  {
    const KvSmartPtr<KvDbRotatedDimension> made = KvDbRotatedDimension::createInstance();
    made->putXLine1Point(KvGePoint3d(0, 0, 0));
    made->putXLine2Point(KvGePoint3d(10, 0, 0));
    made->putDimLinePoint(KvGePoint3d(5, 4, 0));
    KvDbEntityImpl::of(made.get())->createContextDataManager();
    id = addToModelSpace(made.get());
    const KvDbObjectContextPEPtr pe = kvdbObjectContextPE(made.get());
    ASSERT_NE(pe.get(), nullptr);
    ASSERT_EQ(pe->attachContext(made.get(), scale(u"1:1")), eOk);
    ASSERT_EQ(pe->attachContext(made.get(), scale(u"6\" = 1'-0\"")), eOk);
  }
  rebuild(id);

  struct Seen {
    KvDbObjectId block;
    bool isDefault;
    double textHeight;
  };
  auto representations = [&] {
    std::vector<Seen> seen;
    const KvSmartPtr<KvDbRotatedDimension> d = openRotated(id);
    const KvDbContextDataSubManager* scales =
        KvDbEntityImpl::of(d.get())->contextDataManager()->subManager(
            kvdbAnnotationScalesCollection);
    for (const KvDbContextDataEntry& e : scales->entries()) {
      const auto data = KvDbDimensionObjectContextData::cast(e.data.get());
      const KvDbObjectId block = data->fetchBlockId();
      seen.push_back(
          {block, data->isDefaultRepresentation(), block.isNull() ? -1.0 : textHeightIn(entitiesOf(block))});
    }
    return seen;
  };
  const std::vector<Seen> seen = representations();
  ASSERT_EQ(seen.size(), 2u);
  const double dimtxt = database->fetchDIMTXT();
  // 1:1 is the default; its block is the dimension's own, at DIMSCALE 1.
  EXPECT_TRUE(seen[0].isDefault);
  EXPECT_FALSE(seen[1].isDefault);
  ASSERT_FALSE(seen[0].block.isNull());
  ASSERT_FALSE(seen[1].block.isNull());
  EXPECT_NE(seen[0].block, seen[1].block);
  EXPECT_EQ(openRotated(id)->fetchDimBlockId(), seen[0].block);
  EXPECT_NEAR(seen[0].textHeight, dimtxt, 1e-12);
  // 6" = 1'-0" (0.5): DIMSCALE is 1 over the scale, so the text is twice the height.
  EXPECT_NEAR(seen[1].textHeight, 2.0 * dimtxt, 1e-12);

  // A representation whose scale cannot be had is built at DIMSCALE 1, never at 1 / 0.
  {
    const KvSmartPtr<KvDbRotatedDimension> d = openRotated(id, KvDb::openForWriting);
    KvDbContextDataSubManager* scales =
        KvDbEntityImpl::of(d.get())->contextDataManager()->subManager(
            kvdbAnnotationScalesCollection);
    KvDbAnnotScaleObjectContextData::cast(scales->entries()[1].data.get())
        ->annotScaleImpl()
        ->scaleId = KvDbObjectId();
    // The representation also places its dimension line elsewhere.
    KvDbDimensionObjectContextData::cast(scales->entries()[1].data.get())
        ->putPoint(0, KvGePoint3d(5, 8, 0));
  }
  rebuild(id);
  const std::vector<Seen> unscaled = representations();
  ASSERT_EQ(unscaled.size(), 2u);
  EXPECT_EQ(unscaled[1].block, seen[1].block);
  EXPECT_NEAR(unscaled[1].textHeight, dimtxt, 1e-12);
  EXPECT_TRUE(allFinite(entitiesOf(unscaled[1].block)));
  // Each block draws its own dimension line: the representation's at y 8, the dimension's own
  // where the dimension puts it.
  const std::vector<KvGePoint3d> moved = arrowheadTips(entitiesOf(unscaled[1].block));
  EXPECT_TRUE(containsPoint(moved, KvGePoint3d(0, 8, 0)) && containsPoint(moved, KvGePoint3d(10, 8, 0)))
      << moved.size();
  const std::vector<KvGePoint3d> own = arrowheadTips(entitiesOf(unscaled[0].block));
  EXPECT_TRUE(containsPoint(own, KvGePoint3d(0, 4, 0)) && containsPoint(own, KvGePoint3d(10, 4, 0)))
      << own.size();
}

}  // namespace kvdimblockupkeeptest

namespace kvdimblockupkeeptest {

TEST_F(DimBlockUpkeep, AnAnnotativeDimensionKeepsItsZeroScaleOnClosing) {
  const KvDbObjectId id = addAnnotative();
  override(id, [](KvDbDimVarSet& v) { v.dimscale = 0.0; });
  EXPECT_EQ(openRotated(id)->fetchDimscale(), 0.0);
}

TEST_F(DimBlockUpkeep, SavedForR2010AnAnnotativeDimensionTakesTheScaleOfItsCurrentRepresentation) {
  const KvDbObjectId id = addAnnotative();
  database->assignCurrentAnnotationScale(scale(kHalf));
  struct Case {
    KvDb::DwgVersion version;
    double dimscale;
  };
  // 2013 files hold the representations themselves: nothing to do there.
  for (const Case& c : {Case{KvDb::kDwgAC1027, 0.0}, Case{KvDb::kDwgAC1024, 2.0},
                        Case{KvDb::kDwgAC1015, 2.0}}) {
    SCOPED_TRACE(int(c.version));
    override(id, [](KvDbDimVarSet& v) { v.dimscale = 0.0; });
    const auto d = openRotated(id, KvDb::openForWriting);
    KvDbObjectImpl::of(d.get())->downgradeForSave(d.get(), 0, c.version);
    EXPECT_EQ(d->fetchDimscale(), c.dimscale);
    KvDbObjectImpl::of(d.get())->setState(KvDbObjectState::kUndoOff);
  }

  // The representation's scale no longer to be had: DIMSCALE 1, never 1 / 0.
  override(id, [](KvDbDimVarSet& v) { v.dimscale = 0.0; });
  {
    const auto d = openRotated(id, KvDb::openForWriting);
    KvDbAnnotScaleObjectContextData::cast(KvDbEntityImpl::of(d.get())
                                              ->contextDataManager()
                                              ->subManager(kvdbAnnotationScalesCollection)
                                              ->entries()[1]
                                              .data.get())
        ->annotScaleImpl()
        ->scaleId = KvDbObjectId();
    KvDbObjectImpl::of(d.get())->setState(KvDbObjectState::kUndoOff);
  }
  const auto d = openRotated(id, KvDb::openForWriting);
  // Still the representation the drawing shows now, its scale no longer to be had.
  const KvDbObjectContextDataPtr current = KvDbEntityImpl::of(d.get())->currentContextData();
  ASSERT_EQ(current.get(), KvDbEntityImpl::of(d.get())
                               ->contextDataManager()
                               ->subManager(kvdbAnnotationScalesCollection)
                               ->entries()[1]
                               .data.get());
  double unused = 0.0;
  ASSERT_NE(current->getScale(unused), eOk);
  KvDbObjectImpl::of(d.get())->downgradeForSave(d.get(), 0, KvDb::kDwgAC1024);
  EXPECT_EQ(d->fetchDimscale(), 1.0);
  KvDbObjectImpl::of(d.get())->setState(KvDbObjectState::kUndoOff);
}

}  // namespace kvdimblockupkeeptest

namespace kvdimblockupkeeptest {

TEST_F(DimBlockUpkeep, TheBlocksTextShowsTheDimensionsTextField) {
  struct Case {
    const char* what;
    const KvChar* key;
    std::string code;  // of the block text's "TEXT" field; empty: none
  };
  const Case cases[] = {
      // The dimension's whole text, alignment code of DIMTOLJ in front.
      {"a TEXT field", u"TEXT", "\\A1;Length 10.0000"},
      {"a field under another key only", u"OTHER", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId id = addRotated(KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0),
                                       KvGePoint3d(5, 4, 0), 0.0);
    {
      const auto d = openRotated(id, KvDb::openForWriting);
      const KvDbFieldPtr field = KvDbField::createInstance();
      field->putFieldCode(KvString(u"Length <>"));
      d->putField(KvString(c.key), field.get());
      d->putTextRotation(0.0);
    }
    const std::vector<KvSmartPtr<KvDbEntity>> entities = blockEntities(id);
    const auto texts = ofKind<KvDbMText>(entities);
    ASSERT_FALSE(texts.empty());
    // Rebuilt all the same, left-overs and all.
    EXPECT_FALSE(trailingPoints(entities).empty());
    const KvDbFieldPtr shown =
        KvDbField::query(texts.front()->openField(KvString(u"TEXT"), KvDb::openForReading).get());
    if (c.code.empty()) {
      EXPECT_EQ(shown.get(), nullptr);
    } else {
      ASSERT_NE(shown.get(), nullptr);
      EXPECT_EQ(std::string(shown->fetchFieldCode().toAnsi()), c.code);
    }
  }
}

namespace {

KvDbDimensionObjectContextData* representationAt(KvDbDimension* d, size_t index) {
  KvDbContextDataSubManager* scales =
      KvDbEntityImpl::of(d)->contextDataManager()->subManager(kvdbAnnotationScalesCollection);
  return KvDbDimensionObjectContextData::cast(scales->entries()[index].data.get()).get();
}

KvDbObjectId idOf(const KvSmartPtr<KvDbBlockTableRecord>& block) {
  return block ? block->id() : KvDbObjectId();
}

}  // namespace

TEST_F(DimBlockUpkeep, TheDrawingBlockIsTheRepresentationsElseTheDimensionsOwn) {
  const KvDbObjectId id = addAnnotative();
  rebuild(id);
  const auto d = openRotated(id, KvDb::openForWriting);
  KvDbDimensionObjectContextData* half = representationAt(d.get(), 1);
  ASSERT_FALSE(half->isDefaultRepresentation());
  const KvDbObjectId own = KvDbDimensionImpl::of(d.get())->blockId_;
  ASSERT_FALSE(own.isNull());
  ASSERT_FALSE(half->fetchBlockId().isNull());
  EXPECT_NE(half->fetchBlockId(), own);
  EXPECT_EQ(idOf(d->fetchDrawingBlock()), own);
  EXPECT_EQ(idOf(d->fetchDrawingBlock(half)), half->fetchBlockId());
  // A representation without a block of its own yet shows the dimension's.
  half->putBlockId(KvDbObjectId());
  EXPECT_EQ(idOf(d->fetchDrawingBlock(half)), own);
}

TEST_F(DimBlockUpkeep, AMissingDrawingBlockIsBuiltOnlyForADimensionOpenForWrite) {
  const KvDbObjectId id = addRotated(KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0),
                                     KvGePoint3d(5, 4, 0), 0.0);
  {
    const auto d = openRotated(id, KvDb::openForWriting);
    d->putDimBlockId(KvDbObjectId(), true);
    // Closed without a block (as a drawing from a producer that writes none would bring it).
    KvDbDimensionImpl::of(d.get())->blockCurrent_ = true;
  }
  {
    const auto d = openRotated(id);
    EXPECT_EQ(d->fetchDrawingBlock().get(), nullptr);
    EXPECT_EQ(KvDbDimensionImpl::of(d.get())->ensureDrawingBlock(d.get(), true, nullptr).get(),
              nullptr);
  }
  const auto d = openRotated(id, KvDb::openForWriting);
  EXPECT_EQ(KvDbDimensionImpl::of(d.get())->ensureDrawingBlock(d.get(), false, nullptr).get(),
            nullptr);
  const KvSmartPtr<KvDbBlockTableRecord> built =
      KvDbDimensionImpl::of(d.get())->ensureDrawingBlock(d.get(), true, nullptr);
  ASSERT_NE(built.get(), nullptr);
  EXPECT_EQ(built->id(), d->fetchDimBlockId());
  EXPECT_EQ(textOf(entitiesOf(built->id())), "10.0000");

  // A dimension in no drawing draws its in-memory block.
  const KvSmartPtr<KvDbRotatedDimension> loose = KvDbRotatedDimension::createInstance();
  const KvSmartPtr<KvDbObject> memory = loose->fetchDimBlock(true);
  ASSERT_NE(memory.get(), nullptr);
  EXPECT_EQ(static_cast<KvDbObject*>(loose->fetchDrawingBlock().get()), memory.get());
}

TEST_F(DimBlockUpkeep, KindsKeepTheirDefinitionPointPerScaleExceptTheRadius) {
  const KvDbObjectId id = addAnnotative();
  const auto d = openRotated(id, KvDb::openForWriting);
  KvDbDimensionImpl* impl = KvDbDimensionImpl::of(d.get());
  KvDbDimensionObjectContextData* fullSize = representationAt(d.get(), 0);
  KvDbDimensionObjectContextData* half = representationAt(d.get(), 1);
  ASSERT_TRUE(fullSize->isDefaultRepresentation());
  const KvGePoint3d own = d->fetchDimLinePoint();
  impl->putContextPoint(half, KvGePoint3d(5, 9, 0));
  EXPECT_EQ(impl->fetchContextPoint(half), KvGePoint3d(5, 9, 0));
  EXPECT_EQ(d->fetchDimLinePoint(), own);
  // No representation, or the default one: the dimension's own point.
  impl->putContextPoint(nullptr, KvGePoint3d(5, 6, 0));
  EXPECT_EQ(d->fetchDimLinePoint(), KvGePoint3d(5, 6, 0));
  impl->putContextPoint(fullSize, KvGePoint3d(5, 7, 0));
  EXPECT_EQ(d->fetchDimLinePoint(), KvGePoint3d(5, 7, 0));
  EXPECT_EQ(impl->fetchContextPoint(nullptr), KvGePoint3d(5, 7, 0));
  EXPECT_EQ(impl->fetchContextPoint(half), KvGePoint3d(5, 9, 0));

  // The radius has one centre for every scale.
  const KvSmartPtr<KvDbRadialDimension> radial = KvDbRadialDimension::createInstance();
  KvDbDimensionImpl* radialImpl = KvDbDimensionImpl::of(radial.get());
  radialImpl->putContextPoint(half, KvGePoint3d(2, 3, 0));
  EXPECT_EQ(radial->fetchCenter(), KvGePoint3d(2, 3, 0));
  EXPECT_EQ(radialImpl->fetchContextPoint(half), KvGePoint3d(2, 3, 0));
  EXPECT_EQ(impl->fetchContextPoint(half), KvGePoint3d(5, 9, 0));
}

TEST_F(DimBlockUpkeep, TextFromAnOlderDwgTakesTheCodePageOfItsStylesBigFont) {
  // The drawing's code page is ANSI 1252; the style's big font names another, whose two bytes
  // here are one character. An older file holds that character as those two bytes, which read
  // as the drawing's code page would be two others: the read takes them in the big font's.
  database->databaseImpl()->header_.vars.DWGCODEPAGE = kvCodePageAnsi1252;
  const KvCodePage big = kvrxCodePageOfBigFont(KvString(u"gbcbig.shx"));
  ASSERT_NE(big, kvCodePageUndefined);
  ASSERT_NE(big, kvCodePageAnsi1252);
  {
    const KvDbObjectId textStyle =
        KvDbDimStyleTableRecord::cast(database->fetchDIMSTYLE().openOrThrow().get())
            ->fetchDimtxsty();
    const KvSmartPtr<KvDbTextStyleTableRecord> standard =
        KvDbTextStyleTableRecord::cast(textStyle.openOrThrow(KvDb::openForWriting).get());
    standard->putFileName(KvString(u"txt"));
    standard->putBigFontFileName(KvString(u"gbcbig.shx"));
  }
  const KvString narrow("\xD6\xD0", 2, kvCodePageAnsi1252);
  const KvString wide("\xD6\xD0", 2, big);
  ASSERT_NE(narrow, wide);
  const KvDbObjectId id = addRotated(KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0),
                                     KvGePoint3d(5, 4, 0), 0.0);
  openRotated(id, KvDb::openForWriting)->putDimensionText(wide);
  const struct {
    KvDb::DwgVersion version;
    int32_t fileType;
  } cases[] = {
      {KvDb::kDwgAC1018, kFileTypeDwg},
      {KvDb::kDwgAC1015, kFileTypeDwg},
      {KvDb::kDwgAC1021, kFileTypeDwg},
      {KvDb::kDwgAC1032, kFileTypeDwg},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version));
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    database->saveToStream(stream.get(), c.fileType, c.version, false, 16);
    stream->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDatabase> loaded =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    loaded->databaseImpl()->hostServices_ = &host;
    loaded->loadFromStream(stream.get(), false, nullptr, KvString(), false);
    const KvDbBlockTableRecordPtr space = KvDbBlockTableRecordPtr::fromObject(
        loaded->modelSpaceBlockId().openOrThrow().get());
    KvString text;
    for (KvDbObjectId e = space->nextEntityId(KvDbObjectId()); !e.isNull();
         e = space->nextEntityId(e))
      if (const auto dim = KvSmartPtr<KvDbDimension>::queryFrom(e.openOrThrow().get()))
        text = dim->fetchDimensionText();
    EXPECT_EQ(text, wide);
    EXPECT_NE(text, narrow);
  }
}

TEST_F(DimBlockUpkeep, ReadFromR2010OrOlderAnAnnotativeDimensionTakesItsZeroScaleBack) {
  const KvDbObjectId annotative = addAnnotative();
  const KvDbObjectId plain = addRotated(KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0),
                                        KvGePoint3d(5, 4, 0), 0.0);
  database->assignCurrentAnnotationScale(scale(kHalf));
  const struct {
    KvDbObjectId dimension;
    KvDb::DwgVersion version;
    double afterLoad;
  } cases[] = {
      {annotative, KvDb::kDwgAC1024, 0.0},
      {annotative, KvDb::kDwgAC1015, 0.0},
      // A 2013 file says what the drawing says.
      {annotative, KvDb::kDwgAC1027, 2.0},
      // Without representations DIMSCALE is the dimension's own at every version.
      {plain, KvDb::kDwgAC1024, 2.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version));
    // What a file that old holds for the dimension.
    override(c.dimension, [](KvDbDimVarSet& v) { v.dimscale = 2.0; });
    const auto d = openRotated(c.dimension, KvDb::openForWriting);
    KvDbObjectImpl::of(d.get())->upgradeAfterLoad(d.get(), 0, c.version);
    EXPECT_EQ(d->fetchDimscale(), c.afterLoad);
    // Saved for the same version again, the file gets what it held.
    KvDbObjectImpl::of(d.get())->downgradeForSave(d.get(), 0, c.version);
    EXPECT_EQ(d->fetchDimscale(), 2.0);
    KvDbObjectImpl::of(d.get())->setState(KvDbObjectState::kUndoOff);
  }

  // Through whole R2010 files: the annotative dimension comes back with its representations and
  // so takes its zero scale back, the plain one keeps the DIMSCALE its file holds; reading and
  // saving again changes nothing.
  override(annotative, [](KvDbDimVarSet& v) { v.dimscale = 0.0; });
  auto roundTrip = [&](KvDbDatabase* drawing) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    drawing->saveToStream(stream.get(), kFileTypeDwg, KvDb::kDwgAC1024, false, 16);
    stream->moveTo(0, KvStreamBuf::kBegin);
    KvSmartPtr<KvDbDatabase> loaded =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    loaded->databaseImpl()->hostServices_ = &host;
    loaded->loadFromStream(stream.get(), false, nullptr, KvString(), false);
    return loaded;
  };
  auto scalesIn = [](KvDbDatabase* drawing) {
    std::vector<double> scales;
    const KvDbBlockTableRecordPtr space =
        KvDbBlockTableRecordPtr::fromObject(drawing->modelSpaceBlockId().openOrThrow().get());
    for (KvDbObjectId e = space->nextEntityId(KvDbObjectId()); !e.isNull();
         e = space->nextEntityId(e))
      if (const auto dim = KvSmartPtr<KvDbDimension>::queryFrom(e.openOrThrow().get()))
        scales.push_back(dim->fetchDimscale());
    return scales;
  };
  const KvSmartPtr<KvDbDatabase> once = roundTrip(database.get());
  EXPECT_EQ(scalesIn(once.get()), (std::vector<double>{0.0, 2.0}));
  const KvSmartPtr<KvDbDatabase> twice = roundTrip(once.get());
  EXPECT_EQ(scalesIn(twice.get()), (std::vector<double>{0.0, 2.0}));
}

}  // namespace kvdimblockupkeeptest

namespace kvdimblockupkeeptest {

// A dimension's text size is what its block shows now, and no width its next block's text is
// held to: a copy, which comes with the size of the original's text, rebuilt with three times
// the text height keeps its words on one line, as does the original rebuilt so.
TEST_F(DimBlockUpkeep, TheTextSizeFollowsTheBlockAndNeverWrapsTheNextText) {
  const KvDbObjectId original =
      addRotated(KvGePoint3d(0, 0, 0), KvGePoint3d(40, 0, 0), KvGePoint3d(20, 6, 0), 0.0);
  openRotated(original, KvDb::openForWriting)->putDimensionText(KvString(u"<> TYP TWO PLACES"));
  rebuild(original);
  auto textOf = [](KvDbObjectId dimension) {
    const auto texts = ofKind<KvDbMText>(blockEntities(dimension));
    EXPECT_EQ(texts.size(), 1u);
    return texts.empty() ? KvSmartPtr<KvDbMText>() : texts.back();
  };
  auto sizeOf = [&](KvDbObjectId dimension) {
    double width = -1, height = -1;
    openRotated(dimension)->fetchTextSize(width, height);
    return std::make_pair(width, height);
  };
  const KvSmartPtr<KvDbMText> first = textOf(original);
  ASSERT_TRUE(first);
  const std::pair<double, double> size = sizeOf(original);
  ASSERT_GT(size.first, 0.0);
  EXPECT_EQ(size, std::make_pair(first->fetchActualWidth(), first->fetchActualHeight()));
  // One line: a wrapped text would be two text heights and more.
  const double lineHeight = size.second;
  EXPECT_LT(lineHeight, 1.5 * first->fetchTextHeight());

  KvDbObjectId copy;
  {
    const KvSmartPtr<KvDbRotatedDimension> made = KvDbRotatedDimension::createInstance();
    copy = addToModelSpace(made.get());
    made->assignFrom(openRotated(original).get());
    ASSERT_TRUE(made->fetchDimBlockId().isNull());
  }
  EXPECT_EQ(sizeOf(copy), size);
  const double dimtxt = openRotated(original)->fetchDimtxt();
  for (const KvDbObjectId id : {copy, original}) {
    SCOPED_TRACE(id == copy ? "copy" : "original");
    override(id, [&](KvDbDimVarSet& v) { v.dimtxt = 3.0 * dimtxt; });
    rebuild(id);
    const KvSmartPtr<KvDbMText> text = textOf(id);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->fetchWidth(), 0.0);
    const std::pair<double, double> grown = sizeOf(id);
    // One line three times as tall.
    EXPECT_LT(grown.second, 1.5 * text->fetchTextHeight());
    EXPECT_NEAR(grown.second, 3.0 * lineHeight, 1e-6 * lineHeight);
    EXPECT_NEAR(grown.first, 3.0 * size.first, 1e-6 * size.first);
  }
}

}  // namespace kvdimblockupkeeptest

namespace kvdimblockupkeeptest {

// A dimension whose style is erased takes the drawing's current style at its next rebuild, with
// overrides that keep the drawing's current values, and its block is built with them; a
// dimension whose style is still there keeps it and its values.
TEST_F(DimBlockUpkeep, ADimensionWhoseStyleIsErasedTakesTheCurrentStyleAndTheCurrentValues) {
  const KvDbDimStyleTableRecordPtr big = KvDbDimStyleTableRecord::createInstance();
  big->putName(KvString(u"Big"));
  big->putDimtxt(5.0);
  const KvDbObjectId bigId =
      KvSmartPtr<KvDbSymbolTable>::fromObject(
          database->dimStyleTableId().openOrThrow(KvDb::openForWriting).get())
          ->addRecord(big.get());
  const KvDbObjectId current = database->fetchDIMSTYLE();
  ASSERT_NE(bigId, current);
  const double standardText = KvDbDimStyleTableRecordPtr::fromObject(
                                  current.openOrThrow().get())->fetchDimtxt();
  const KvDbObjectId onBig =
      addRotated(KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0), KvGePoint3d(5, 4, 0), 0.0);
  openRotated(onBig, KvDb::openForWriting)->putDimensionStyle(bigId);
  rebuild(onBig);
  EXPECT_NEAR(textHeightIn(blockEntities(onBig)), 5.0, 1e-12);
  const KvDbObjectId onCurrent =
      addRotated(KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0), KvGePoint3d(5, -4, 0), 0.0);

  // The drawing's current text height is neither style's.
  const double drawingText = 3.0 * standardText;
  database->assignDIMTXT(drawingText);
  ASSERT_EQ(bigId.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
  rebuild(onBig);
  rebuild(onCurrent);
  const auto moved = openRotated(onBig);
  EXPECT_EQ(moved->fetchDimensionStyle(), current);
  EXPECT_NEAR(moved->fetchDimtxt(), drawingText, 1e-12);
  EXPECT_NEAR(textHeightIn(blockEntities(onBig)), drawingText, 1e-12);
  const auto kept = openRotated(onCurrent);
  EXPECT_EQ(kept->fetchDimensionStyle(), current);
  EXPECT_NEAR(kept->fetchDimtxt(), standardText, 1e-12);
  EXPECT_NEAR(textHeightIn(blockEntities(onCurrent)), standardText, 1e-12);
}

}  // namespace kvdimblockupkeeptest
