#include <gtest/gtest.h>

#include <string>

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDxfLoader.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLayerTableRecordImpl.h"
#include "KvDbLinetypeDxfLoadResolver.h"
#include "KvDbLinetypeTable.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTables.h"
#include "KvDbXrecord.h"
#include "KvDxfTestFiles.h"
#include "KvTestHostAppServices.h"
#include "KvTestSupport.h"

namespace kvdblayerlinetypeordertest {

namespace {

// The two tables as a file holds them, each from the group after its "0 TABLE".
const std::string kLayerTable =
    "  2\nLAYER\n  5\n10\n330\n0\n100\nAcDbSymbolTable\n 70\n3\n"
    "  0\nLAYER\n  5\n20\n330\n10\n100\nAcDbSymbolTableRecord\n100\nAcDbLayerTableRecord\n"
    "  2\nWalls\n 70\n0\n 62\n1\n  6\nDashed\n"
    "  0\nLAYER\n  5\n21\n330\n10\n100\nAcDbSymbolTableRecord\n100\nAcDbLayerTableRecord\n"
    "  2\nAxes\n 70\n0\n 62\n2\n  6\nCenter\n"
    "  0\nLAYER\n  5\n22\n330\n10\n100\nAcDbSymbolTableRecord\n100\nAcDbLayerTableRecord\n"
    "  2\nGhost\n 70\n0\n 62\n3\n  6\nNowhere\n"
    "  0\nENDTAB\n";
const std::string kLinetypeTable =
    "  2\nLTYPE\n  5\n11\n330\n0\n100\nAcDbSymbolTable\n 70\n3\n"
    "  0\nLTYPE\n  5\n30\n330\n11\n100\nAcDbSymbolTableRecord\n100\nAcDbLinetypeTableRecord\n"
    "  2\nContinuous\n 70\n0\n  3\nSolid line\n 72\n65\n 73\n0\n 40\n0.0\n"
    "  0\nLTYPE\n  5\n31\n330\n11\n100\nAcDbSymbolTableRecord\n100\nAcDbLinetypeTableRecord\n"
    "  2\nDashed\n 70\n0\n  3\n__ __\n 72\n65\n 73\n2\n 40\n0.75\n 49\n0.5\n 74\n0\n 49\n-0.25\n"
    " 74\n0\n"
    "  0\nLTYPE\n  5\n32\n330\n11\n100\nAcDbSymbolTableRecord\n100\nAcDbLinetypeTableRecord\n"
    "  2\nCenter\n 70\n0\n  3\n____ _ ____\n 72\n65\n 73\n0\n 40\n0.0\n"
    "  0\nENDTAB\n";

// The runtime and the core module run for the whole test program (KvDxfTestFiles.cpp).
class LayerLinetypeOrder : public ::testing::Test {
 protected:
  void SetUp() override { fresh(); }
  void TearDown() override { loader = nullptr; }
  void fresh() {
    loader = nullptr;
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    database->databaseImpl()->hostServices_ = &host;
  }
  // Reads the tables of the text in order, each into a table made as its "0 TABLE" is met, as
  // a loader of the whole file does.
  void readTables(const std::string& text) {
    const KvSmartPtr<KvMemoryStream> stream = kvTestStreamOf(text + "  0\nEOF\n");
    loader = KvDbDxfLoader::createInstance();
    loader->setStream(stream.get());
    loader->attachDatabase(database.get(), nullptr);
    loader->setVersion(KvDb::kDwgAC1015, 0);
    KvSmartPtr<KvDbAsciiDxfFilerImpl> filer = KvDbAsciiDxfFilerImpl::createInstance();
    filer->setController(loader.get());
    KvDbDatabaseImpl* impl = database->databaseImpl();
    impl->isLoadingFlag_ = true;
    for (;;) {
      ASSERT_EQ(filer->nextGroupCode(), 0);
      const std::string record = filer->readStringValue().toAnsi();
      if (record == "EOF") break;
      ASSERT_EQ(record, "TABLE");
      ASSERT_EQ(filer->nextGroupCode(), 2);
      const std::string name = filer->readStringValue().toAnsi();
      filer->pushBackItem();
      KvDbObjectId table;
      if (name == "LAYER") {
        table = impl->header_.ids.layerTable =
            database->addObject(KvDbLayerTable::createInstance().get(), {}, KvDbHandle(0x10));
      } else {
        table = impl->header_.ids.linetypeTable =
            database->addObject(KvDbLinetypeTable::createInstance().get(), {}, KvDbHandle(0x11));
      }
      loader->setCurrentObjectId(table);
      ASSERT_EQ(table.openOrThrow(KvDb::openForWriting)->readDxf(*filer), eOk);
    }
    impl->isLoadingFlag_ = false;
  }
  // The id the load stored: a reader takes "Continuous" for an unset one.
  KvDbObjectId linetypeOfLayer(const KvChar* layer) const {
    const KvDbSymbolTablePtr layers =
        KvDbSymbolTable::cast(database->layerTableId().openOrThrow().get());
    return KvDbLayerTableRecord::cast(layers->openRecord(layer).get())->layerImpl()->linetypeId_;
  }
  KvDbObjectId linetype(const KvChar* name) const {
    return KvDbSymbolTable::cast(database->linetypeTableId().openOrThrow().get())
        ->fetchRecordId(name);
  }

  KvTestHostAppServices host;
  KvSmartPtr<KvDbDatabase> database;
  KvSmartPtr<KvDbDxfLoader> loader;
};

TEST_F(LayerLinetypeOrder, LayersGetTheirLinetypesWhateverTheTableOrder) {
  struct Case {
    const char* name;
    std::string text;
  };
  for (const Case& c : {Case{"LTYPE first", kLinetypeTable + "  0\nTABLE\n" + kLayerTable},
                        Case{"LAYER first", kLayerTable + "  0\nTABLE\n" + kLinetypeTable}}) {
    SCOPED_TRACE(c.name);
    fresh();
    readTables("  0\nTABLE\n" + c.text);
    loader->endLoad();
    ASSERT_FALSE(linetype(u"Dashed").isNull());
    EXPECT_EQ(linetypeOfLayer(u"Walls"), linetype(u"Dashed"));
    EXPECT_EQ(linetypeOfLayer(u"Axes"), linetype(u"Center"));
    // A name the table lacks leaves the layer without a linetype of its own: it reads as
    // "Continuous".
    EXPECT_TRUE(linetypeOfLayer(u"Ghost").isNull());
    EXPECT_EQ(KvDbLayerTableRecord::cast(
                  KvDbSymbolTable::cast(database->layerTableId().openOrThrow().get())
                      ->openRecord(u"Ghost")
                      .get())
                  ->fetchLinetypeId(),
              linetype(u"Continuous"));
  }
}

TEST_F(LayerLinetypeOrder, TheNamesWaitForTheEndOfTheLoad) {
  readTables("  0\nTABLE\n" + kLayerTable + "  0\nTABLE\n" + kLinetypeTable);
  // The linetypes exist now, but the layers learn of them only when the load ends.
  EXPECT_TRUE(linetypeOfLayer(u"Walls").isNull());
  loader->endLoad();
  EXPECT_EQ(linetypeOfLayer(u"Walls"), linetype(u"Dashed"));
  // The resolvers run once: a later end of load leaves a changed layer alone.
  KvDbLayerTableRecord::cast(KvDbSymbolTable::cast(database->layerTableId().openOrThrow().get())
                                 ->openRecord(u"Walls", KvDb::openForWriting)
                                 .get())
      ->layerImpl()
      ->putLinetypeIdImpl(linetype(u"Center"));
  loader->endLoad();
  EXPECT_EQ(linetypeOfLayer(u"Walls"), linetype(u"Center"));
}

TEST_F(LayerLinetypeOrder, WithoutALoaderTheNameIsDropped) {
  const KvDbObjectId layerId =
      database->addObject(KvDbLayerTableRecord::createInstance().get(), {}, KvDbHandle(0x40));
  const KvSmartPtr<KvMemoryStream> stream = kvTestStreamOf(
      "100\nAcDbSymbolTableRecord\n100\nAcDbLayerTableRecord\n  2\nLone\n 70\n0\n  6\nDashed\n"
      "  0\nEOF\n");
  KvSmartPtr<KvDbAsciiDxfFilerImpl> filer =
      kvTestFiler<KvDbAsciiDxfFilerImpl>(stream.get(), KvDb::kDwgAC1015);
  ASSERT_EQ(layerId.openOrThrow(KvDb::openForWriting)->readDxfFields(*filer), eOk);
  EXPECT_TRUE(KvDbLayerTableRecord::cast(layerId.openOrThrow().get())
                  ->layerImpl()
                  ->linetypeIdImpl()
                  .isNull());
}

TEST_F(LayerLinetypeOrder, TheResolverNeedsALayer) {
  readTables("  0\nTABLE\n" + kLinetypeTable);
  const KvDbObjectId other = database->addObject(KvDbXrecord::createInstance().get());
  // A null layer id does nothing.
  EXPECT_EQ(
      errorRaisedBy([&] {
        LinetypeDxfLoadResolver::createInstance(KvDbObjectId(), u"Dashed")->resolve(database.get());
      }),
      eOk);
  EXPECT_EQ(errorRaisedBy([&] {
              LinetypeDxfLoadResolver::createInstance(other, u"Dashed")->resolve(database.get());
            }),
            eNotThatKindOfClass);
}

}  // namespace

}  // namespace kvdblayerlinetypeordertest
