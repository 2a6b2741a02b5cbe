// What the recompute extension does to the block around the kind's own build: the scale it
// builds at, the direction of the text, the layer of the entities and the variables that an
// annotation-scale representation overrides.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "KvDbAnnotationScale.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDimStyleOverrideList.h"
#include "KvDbDimStyleTableRecord.h"
#include "KvDbDimVarSet.h"
#include "KvDbDimension.h"
#include "KvDbDimensionKinds.h"
#include "KvDbDimensionObjectContextData.h"
#include "KvDbDimensionRecomputePE.h"
#include "KvDbEntityImpl.h"
#include "KvDbEntity.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbMText.h"
#include "KvDbObjectContext.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbObjectContextPE.h"
#include "KvDbScaleList.h"
#include "KvDbPoint.h"
#include "KvDbSymbolTable.h"
#include "KvDimBlockTestHelpers.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvRecomputeDimTestSupport.h"

namespace kvdimrecomputeextensiontest {

namespace {

using namespace kvdimblocktesthelpers;

class DimRecomputeExtension : public KvRecomputeDimTest {
 protected:
  KvDbObjectId addDimension() {
    return addRotated(KvGePoint3d(0, 0, 0), KvGePoint3d(10, 0, 0), KvGePoint3d(5, 4, 0), 0.0);
  }
  static KvSmartPtr<KvDbMText> textOfBlock(KvDbObjectId dimension) {
    const auto texts = ofKind<KvDbMText>(blockEntities(dimension));
    return texts.empty() ? KvSmartPtr<KvDbMText>() : texts.front();
  }
};

}  // namespace

TEST_F(DimRecomputeExtension, AStyleScaleOfZeroBuildsAtScaleOne) {
  // A text height of its own, apart from every default of the drawing.
  const double dimtxt = 0.7;
  struct Case {
    double dimscale;
    double textHeight;
  };
  const Case cases[] = {{1.0, dimtxt}, {0.0, dimtxt}, {2.0, 2.0 * dimtxt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dimscale);
    const KvDbObjectId id = addDimension();
    // Built through the extension while the dimension is open: closing it would give it a
    // DIMSCALE of 1 of its own first.
    const KvSmartPtr<KvDbDimension> d = KvDbDimension::cast(id.openOrThrow(KvDb::openForWriting).get());
    const KvDbDimStyleTableRecordPtr record = KvDbDimStyleTableRecord::createInstance();
    d->fetchEffectiveStyle(*record);
    KvDbDimVarSet vars = record->storedDimVars();
    vars.dimscale = c.dimscale;
    vars.dimtxt = dimtxt;
    record->storeDimVars(vars);
    kvdbWriteDimStyleOverrides(d->fetchDimensionStyle(), *d, *record);
    KvDbDimensionRecomputePE::extensionOf(d.get())->recomputeDimBlock(d.get(), nullptr);
    const KvDbBlockTableRecordPtr block =
        KvDbBlockTableRecordPtr::fromObject(d->fetchDimBlockId().openOrThrow().get());
    KvSmartPtr<KvDbMText> text;
    for (KvDbObjectId e = block->nextEntityId(KvDbObjectId()); !e.isNull() && !text;
         e = block->nextEntityId(e))
      if (!e.objectErased()) text = KvSmartPtr<KvDbMText>::queryFrom(e.openOrThrow().get());
    ASSERT_TRUE(text);
    EXPECT_NEAR(text->fetchTextHeight(), c.textHeight, 1e-12);
  }
}

TEST_F(DimRecomputeExtension, ReversedTextDirectionTurnsTheTextAround) {
  const KvDbObjectId id = addDimension();
  rebuild(id);
  const KvSmartPtr<KvDbMText> forward = textOfBlock(id);
  ASSERT_TRUE(forward);
  const KvGeVector3d along = forward->fetchDirection();
  ASSERT_GT(along.length(), 0.5);
  override(id, [](KvDbDimVarSet& v) { v.dimtxtdirection = 1; });
  rebuild(id);
  const KvSmartPtr<KvDbMText> reversed = textOfBlock(id);
  ASSERT_TRUE(reversed);
  const KvGeVector3d back = reversed->fetchDirection();
  EXPECT_NEAR(back.x, -along.x, 1e-12);
  EXPECT_NEAR(back.y, -along.y, 1e-12);
  EXPECT_NEAR(back.z, -along.z, 1e-12);
}

TEST_F(DimRecomputeExtension, TheDimensionsLayerGoesToAllButTheDefinitionPoints) {
  {
    const KvSmartPtr<KvDbLayerTableRecord> layer = KvDbLayerTableRecord::createInstance();
    layer->putName(KvString(u"Dims"));
    KvSmartPtr<KvDbSymbolTable>::fromObject(
        database->layerTableId().openOrThrow(KvDb::openForWriting).get())
        ->addRecord(layer.get());
  }
  const KvDbObjectId id = addDimension();
  ASSERT_EQ(KvDbDimension::cast(id.openOrThrow(KvDb::openForWriting).get())
                ->setLayerByName(KvString(u"Dims")),
            eOk);
  rebuild(id);
  const std::vector<KvSmartPtr<KvDbEntity>> entities = blockEntities(id);
  size_t points = 0;
  for (const KvSmartPtr<KvDbEntity>& e : entities) {
    const bool point = bool(KvSmartPtr<KvDbPoint>::queryFrom(e.get()));
    points += point ? 1 : 0;
    EXPECT_EQ(std::string(e->fetchLayerName().toAnsi()), point ? "Defpoints" : "Dims")
        << e->dynamicClass()->className().toAnsi();
  }
  EXPECT_EQ(points, trailingPoints(entities).size());
  EXPECT_GT(points, 0u);
  EXPECT_GT(entities.size(), points);
}

}  // namespace kvdimrecomputeextensiontest

namespace kvdimrecomputeextensiontest {

TEST_F(DimRecomputeExtension, ADimensionOpenForReadIsUpgradedAndRebuilt) {
  const KvDbObjectId id = addDimension();
  rebuild(id);
  ASSERT_FALSE(blockEntities(id).empty());
  {
    const KvSmartPtr<KvDbDimension> d = KvDbDimension::cast(id.openOrThrow().get());
    const KvDbBlockTableRecordPtr block =
        KvDbBlockTableRecordPtr::fromObject(d->fetchDimBlockId().openOrThrow().get());
    for (KvDbObjectId e = block->nextEntityId(KvDbObjectId()); !e.isNull();
         e = block->nextEntityId(e))
      e.openOrThrow(KvDb::openForWriting)->setErased(true);
  }
  ASSERT_TRUE(blockEntities(id).empty());
  host.warnings.clear();
  {
    const KvSmartPtr<KvDbDimension> d = KvDbDimension::cast(id.openOrThrow().get());
    KvDbDimensionRecomputePE::extensionOf(d.get())->recomputeDimBlock(d.get(), nullptr);
    EXPECT_TRUE(d->isOpenForWrite());
  }
  EXPECT_TRUE(host.warnings.empty());
  EXPECT_EQ(textOf(blockEntities(id)), "10.0000");
}

}  // namespace kvdimrecomputeextensiontest

namespace kvdimrecomputeextensiontest {

// A short dimension whose text does not fit between its extension lines: the representation at
// half scale keeps it inside by its own DIMTIX, the dimension's own block puts it outside.
TEST_F(DimRecomputeExtension, ARepresentationBuildsWithTheVariablesItOverrides) {
  kvdbPrepareScaleListAfterRead(database.get(), nullptr);
  auto scale = [&](const KvChar* name) {
    return kvdbAnnotationScales(database.get())->fetchContext(KvString(name)).get();
  };
  ASSERT_NE(scale(u"1:1"), nullptr);
  ASSERT_NE(scale(u"6\" = 1'-0\""), nullptr);
  KvDbObjectId id;
  {
    const KvSmartPtr<KvDbRotatedDimension> made = KvDbRotatedDimension::createInstance();
    made->putXLine1Point(KvGePoint3d(0, 0, 0));
    made->putXLine2Point(KvGePoint3d(0.3, 0, 0));
    made->putDimLinePoint(KvGePoint3d(0.15, 1, 0));
    KvDbEntityImpl::of(made.get())->createContextDataManager();
    id = addToModelSpace(made.get());
    const KvDbObjectContextPEPtr pe = kvdbObjectContextPE(made.get());
    ASSERT_EQ(pe->attachContext(made.get(), scale(u"1:1")), eOk);
    ASSERT_EQ(pe->attachContext(made.get(), scale(u"6\" = 1'-0\"")), eOk);
  }
  {
    const KvSmartPtr<KvDbDimension> d = KvDbDimension::cast(id.openOrThrow(KvDb::openForWriting).get());
    KvDbContextDataSubManager* scales =
        KvDbEntityImpl::of(d.get())->contextDataManager()->subManager(
            kvdbAnnotationScalesCollection);
    ASSERT_EQ(scales->entries().size(), 2u);
    const auto half = KvDbDimensionObjectContextData::cast(scales->entries()[1].data.get());
    half->putDimtix(true);
    half->setOverridden(KvDbDimensionContextOverride::kDimtix, true);
  }
  rebuild(id);
  const KvSmartPtr<KvDbDimension> d = KvDbDimension::cast(id.openOrThrow().get());
  const KvDbContextDataSubManager* scales =
      KvDbEntityImpl::of(d.get())->contextDataManager()->subManager(kvdbAnnotationScalesCollection);
  auto textX = [](KvDbObjectId blockId) {
    const KvDbBlockTableRecordPtr block =
        KvDbBlockTableRecordPtr::fromObject(blockId.openOrThrow().get());
    for (KvDbObjectId e = block->nextEntityId(KvDbObjectId()); !e.isNull();
         e = block->nextEntityId(e))
      if (const auto text = KvSmartPtr<KvDbMText>::queryFrom(e.openOrThrow().get()))
        return text->fetchLocation().x;
    return -1e9;
  };
  const KvDbObjectId halfBlock =
      KvDbDimensionObjectContextData::cast(scales->entries()[1].data.get())->fetchBlockId();
  ASSERT_FALSE(halfBlock.isNull());
  EXPECT_NEAR(textX(halfBlock), 0.15, 1e-9);
  EXPECT_GT(std::fabs(textX(d->fetchDimBlockId()) - 0.15), 0.1);
}

}  // namespace kvdimrecomputeextensiontest
