// What a recomputor takes from its dimension before any kind's own work: the linear scale by
// where the dimension lies, the text rotation brought into one turn, the linetypes it falls
// back on and the inspection values of a dimension without them.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "KvAlignedDimRecomputor.h"
#include "KvDbAnnotationScale.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDimVarSet.h"
#include "KvDbDimension.h"
#include "KvDbDimensionKinds.h"
#include "KvDbDimensionObjectContextData.h"
#include "KvDbEntityImpl.h"
#include "KvDbObjectContext.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbObjectContextPE.h"
#include "KvDbScaleList.h"
#include "KvGePoint3d.h"
#include "KvRecomputeDimTestSupport.h"

namespace kvdimrecomputorparamstest {

namespace {

class DimRecomputorParams : public KvRecomputeDimTest {
 protected:
  static KvSmartPtr<KvDbRotatedDimension> makeDimension() {
    const KvSmartPtr<KvDbRotatedDimension> d = KvDbRotatedDimension::createInstance();
    d->putXLine1Point(KvGePoint3d(0, 0, 0));
    d->putXLine2Point(KvGePoint3d(10, 0, 0));
    d->putDimLinePoint(KvGePoint3d(5, 4, 0));
    return d;
  }
  // The dimension appended to the block, with the drawing's defaults and style.
  KvDbObjectId addTo(KvDbObjectId blockId, KvDbEntity* entity) {
    const KvDbBlockTableRecordPtr block =
        KvDbBlockTableRecordPtr::fromObject(blockId.openOrThrow(KvDb::openForWriting).get());
    entity->applyDatabaseDefaults(database.get());
    KvDbDimension::cast(entity)->putDimensionStyle(database->fetchDIMSTYLE());
    return block->addEntity(entity);
  }
  KvDbObjectId ordinaryBlock() {
    const KvDbBlockTableRecordPtr block = KvDbBlockTableRecord::createInstance();
    block->putName(KvString(u"Part"));
    KvDbBlockTablePtr::fromObject(database->blockTableId().openOrThrow(KvDb::openForWriting).get())
        ->addRecord(block.get());
    return block->id();
  }
  static std::unique_ptr<KvRotatedDimRecomputor> paramsOf(KvDbObjectId id) {
    auto recomputor = std::make_unique<KvRotatedDimRecomputor>();
    recomputor->getDimParams(KvDbDimension::cast(id.openOrThrow().get()).get(), nullptr);
    return recomputor;
  }
};

}  // namespace

TEST_F(DimRecomputorParams, ANegativeLinearScaleCountsOnlyOutsideModelSpace) {
  struct Case {
    const char* where;
    double dimlfac;
    double linearScale;
  };
  const Case cases[] = {
      {"model space", -2.0, 1.0},  {"model space", 2.0, 2.0},  {"paper space", -2.0, 2.0},
      {"a block", -2.0, 2.0},      {"a block", 0.5, 0.5},
  };
  const KvDbObjectId part = ordinaryBlock();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.where) + " " + std::to_string(c.dimlfac));
    const std::string where = c.where;
    const KvDbObjectId owner = where == "model space"   ? database->modelSpaceBlockId()
                               : where == "paper space" ? database->paperSpaceBlockId()
                                                        : part;
    const KvDbObjectId id = addTo(owner, makeDimension().get());
    override(id, [&](KvDbDimVarSet& v) { v.dimlfac = c.dimlfac; });
    EXPECT_DOUBLE_EQ(paramsOf(id)->linearScale, c.linearScale);
  }
}

TEST_F(DimRecomputorParams, TextRotationIsBroughtIntoOneTurnAndNearZeroIsZero) {
  constexpr double kTurn = 2.0 * std::numbers::pi;
  struct Case {
    double stored;
    double taken;
  };
  const Case cases[] = {{7.0, 7.0 - kTurn}, {0.000004, 0.0}, {-1.0, -1.0}, {1.0, 1.0},
                        {kTurn, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    const KvSmartPtr<KvDbRotatedDimension> d = makeDimension();
    d->putTextRotation(c.stored);
    const KvDbObjectId id = addToModelSpace(d.get());
    EXPECT_NEAR(paramsOf(id)->textRotation, c.taken, 1e-12);
  }
}

TEST_F(DimRecomputorParams, LinesWithoutLinetypesOfTheirOwnTakeTheDimensionsAndNoInspection) {
  const KvDbObjectId id = addToModelSpace(makeDimension().get());
  const std::unique_ptr<KvRotatedDimRecomputor> params = paramsOf(id);
  const KvRotatedDimRecomputor& taken = *params;
  const KvDbObjectId own = KvDbDimension::cast(id.openOrThrow().get())->fetchLinetypeId();
  ASSERT_FALSE(own.isNull());
  EXPECT_EQ(taken.dimLinetypeId, own);
  EXPECT_EQ(taken.extLine1LinetypeId, own);
  EXPECT_EQ(taken.extLine2LinetypeId, own);
  EXPECT_FALSE(taken.isInspection);
  EXPECT_EQ(taken.inspectionFlags, 0);
  EXPECT_TRUE(taken.inspectionLabel.isEmpty());
  EXPECT_TRUE(taken.inspectionRate.isEmpty());
}

}  // namespace kvdimrecomputorparamstest

namespace kvdimrecomputorparamstest {

TEST_F(DimRecomputorParams, FixedExtensionLinesOfARepresentationTakeItsScaleAlone) {
  kvdbPrepareScaleListAfterRead(database.get(), nullptr);
  KvDbObjectContext* half =
      kvdbAnnotationScales(database.get())->fetchContext(KvString(u"6\" = 1'-0\"")).get();
  ASSERT_NE(half, nullptr);
  const KvSmartPtr<KvDbRotatedDimension> made = makeDimension();
  KvDbEntityImpl::of(made.get())->createContextDataManager();
  const KvDbObjectId id = addToModelSpace(made.get());
  ASSERT_EQ(kvdbObjectContextPE(made.get())->attachContext(made.get(), half), eOk);
  override(id, [](KvDbDimVarSet& v) {
    v.dimfxl = 1.0;
    v.dimscale = 3.0;
  });
  const KvSmartPtr<KvDbDimension> d = KvDbDimension::cast(id.openOrThrow().get());
  const KvDbContextDataSubManager* scales =
      KvDbEntityImpl::of(d.get())->contextDataManager()->subManager(kvdbAnnotationScalesCollection);
  ASSERT_EQ(scales->entries().size(), 1u);
  const auto data = KvDbDimensionObjectContextData::cast(scales->entries()[0].data.get());
  KvRotatedDimRecomputor atHalf;
  atHalf.getDimParams(d.get(), data.get());
  EXPECT_DOUBLE_EQ(atHalf.fixedExtLineLength, 2.0);
  KvRotatedDimRecomputor own;
  own.getDimParams(d.get(), nullptr);
  EXPECT_DOUBLE_EQ(own.fixedExtLineLength, 3.0);
}

}  // namespace kvdimrecomputorparamstest
