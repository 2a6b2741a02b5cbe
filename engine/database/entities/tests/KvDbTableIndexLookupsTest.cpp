// Records by item index and back, plot styles by position, the standard plot scale lookup and the
// "ACAD" extended data appended to, on a new drawing with the real modules.
#include <gtest/gtest.h>

#include <string>

#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryWithDefault.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbEntitiesTestRuntime.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLine.h"
#include "KvDbObjectsModule.h"
#include "KvDbSymbolTable.h"
#include "KvDbTableIndexLookups.h"
#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGiClasses.h"
#include "KvResBuf.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

namespace kvdbtableindexlookupstest {

namespace {

TEST(StdScaleIndex, TheHighestMatchingEntryWithin1e5Answers) {
  const struct {
    double value;
    int32_t index;
  } cases[] = {
      {1.0, 16},       {0.125, 34},     {0.5, 17},        {0.25, 18},         {0.0625, 22},
      {1000.0, 33},    {1.0 / 1536, 1}, {1.0 + 9e-6, 16}, {0.125 - 9e-6, 34}, {1.0 + 2e-5, -1},
      {1.0 / 3.0, -1}, {0.0, -1},       {-1.0, -1},       {3.0, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kvdbStdScaleIndexOfValue(c.value), c.index) << c.value;
}

class TableIndexLookups : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kvgiInstallClassRegistration(); }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(
        kvdbStartEntitiesTestRuntime(&services, {kvdbEntitiesModuleName, kvdbObjectsModuleName}));
    db = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    db->createDefaultObjects(0);
    KvSmartPtr<KvDbLayerTableRecord> layer = KvDbLayerTableRecord::createInstance();
    layer->putName(KvString(u"Walls"));
    walls = layers(KvDb::openForWriting)->addRecord(layer.get());
  }
  void TearDown() override {
    db = nullptr;
    kvdbStopEntitiesTestRuntime();
  }
  KvSmartPtr<KvDbSymbolTable> layers(KvDb::OpenMode mode = KvDb::openForReading) {
    return KvDbSymbolTable::cast(db->layerTableId().openOrThrow(mode).get());
  }
  int32_t layerCount() {
    int32_t n = 0;
    for (auto it = layers()->newIterator(true, false); !it->done(); it->step())
      ++n;
    return n;
  }

  KvFakeSystemServices services;
  KvSmartPtr<KvDbDatabase> db;
  KvDbObjectId walls;
};

TEST_F(TableIndexLookups, IdsAndIndexesOfLayersAndLinetypesGoBothWays) {
  const KvDbObjectId fallback = db->layerTableId();
  const uint16_t index = kvdbLayerIndexOfId(walls, db.get());
  ASSERT_NE(index, kvdbNoTableIndex);
  EXPECT_EQ(kvdbLayerIdAtIndex(index, db.get(), fallback), walls);
  EXPECT_EQ(kvdbTableIndexOfId(layers().get(), walls), index);
  // Every item comes back at its own index.
  for (uint16_t i = 0; i < uint16_t(layerCount()); ++i) {
    const KvDbObjectId id = kvdbLayerIdAtIndex(i, db.get(), fallback);
    ASSERT_NE(id, fallback) << i;
    EXPECT_EQ(kvdbLayerIndexOfId(id, db.get()), i);
  }
  // One past the last item gives the default id.
  EXPECT_EQ(kvdbLayerIdAtIndex(uint16_t(layerCount()), db.get(), fallback), fallback);
  const KvDbObjectId continuous = db->continuousLinetypeId();
  const uint16_t lt = kvdbLinetypeIndexOfId(continuous, db.get());
  ASSERT_NE(lt, kvdbNoTableIndex);
  EXPECT_EQ(kvdbLinetypeIdAtIndex(lt, db.get(), KvDbObjectId()), continuous);
  EXPECT_EQ(kvdbLinetypeIdAtIndex(0xFFFE, db.get(), fallback), fallback);
}

TEST_F(TableIndexLookups, AnIdOutsideTheTableIsNoIndexOrAnError) {
  // A linetype is no layer.
  const KvDbObjectId stranger = db->continuousLinetypeId();
  EXPECT_EQ(kvdbLayerIndexOfId(stranger, db.get()), kvdbNoTableIndex);
  EXPECT_EQ(kvdbLinetypeIndexOfId(walls, db.get()), kvdbNoTableIndex);
  KvResult raised = eOk;
  try {
    kvdbTableIndexOfId(layers().get(), stranger);
  } catch (const KvError& e) {
    raised = e.resultCode();
  }
  EXPECT_EQ(raised, eInvalidKey);
}

TEST_F(TableIndexLookups, PlotStylesByPositionFallBackToTheDefaultEntry) {
  const KvDbObjectId dictionaryId = db->plotStyleNameDictionaryId(true);
  ASSERT_FALSE(dictionaryId.isNull());
  const KvSmartPtr<KvDbDictionaryWithDefault> dictionary =
      KvDbDictionaryWithDefault::cast(dictionaryId.openOrThrow().get());
  ASSERT_NE(dictionary.get(), nullptr);
  const int32_t count = dictionary->entryCount();
  ASSERT_GT(count, 0);
  int32_t position = 0;
  for (auto it = dictionary->createIterator(1); !it->atEnd(); it->advance(), ++position)
    EXPECT_EQ(kvdbPlotStyleIdAtIndex(uint32_t(position), db.get()), it->id()) << position;
  EXPECT_EQ(kvdbPlotStyleIdAtIndex(uint32_t(count), db.get()), dictionary->defaultId());
  EXPECT_EQ(kvdbPlotStyleIdAtIndex(0xFFFFFFFFu, db.get()), dictionary->defaultId());

  // A drawing without the dictionary gives the null id and makes none.
  const KvSmartPtr<KvDbDatabase> bare =
      KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
  EXPECT_TRUE(kvdbPlotStyleIdAtIndex(0, bare.get()).isNull());
  EXPECT_TRUE(bare->plotStyleNameDictionaryId(false).isNull());
}

TEST_F(TableIndexLookups, AcadExtendedDataIsStartedOrExtended) {
  const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
  const KvDbObjectId id = db->addObject(line.get());
  auto itemsOf = [&] {
    std::string items;
    const KvResBufPtr data = KvDbObject::cast(id.openOrThrow().get())->xDataFor(KvString(u"ACAD"));
    for (KvResBuf* rb = data.get(); rb; rb = rb->nextInChain().get())
      items += std::to_string(rb->groupCode()) + " ";
    return items;
  };
  {
    const KvDbObjectPtr object = id.openOrThrow(KvDb::openForWriting);
    kvdbAppendAcadXData(object.get(), KvResBuf::createWithString(1000, KvString(u"first")).get());
  }
  EXPECT_EQ(itemsOf(), "1001 1000 ");
  {
    const KvDbObjectPtr object = id.openOrThrow(KvDb::openForWriting);
    KvResBufPtr chain = KvResBuf::createWithInt16(1070, 5);
    chain->linkNext(KvResBuf::createWithString(1000, KvString(u"second")).get());
    kvdbAppendAcadXData(object.get(), chain.get());
  }
  EXPECT_EQ(itemsOf(), "1001 1000 1070 1000 ");
}

}  // namespace

}  // namespace kvdbtableindexlookupstest
