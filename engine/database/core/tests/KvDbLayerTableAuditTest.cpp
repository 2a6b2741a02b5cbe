// The layer table's audit: layer "0" exists and is the first record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbDictionaryWithDefault.h"
#include "KvDbLayerTableFixture.h"
#include "KvDbLayerTableRecordImpl.h"
#include "KvDbSymbolTableImpl.h"
#include "KvTestSupport.h"

namespace kvdblayertableaudittest {

namespace {

class LayerTableAudit : public KvDbLayerTableFixture {
 protected:
  void SetUp() override {
    KvDbLayerTableFixture::SetUp();
    styles = database->addObject(
        KvDbDictionaryWithDefault::cast(KvDbDictionaryWithDefault::newInstance().get()).get());
    database->databaseImpl()->header_.ids.plotStyleNameDictionary = styles;
    normal = database->addObject(KvDbDictionary::createInstance().get());
    KvDbDictionaryWithDefault::cast(styles.openOrThrow(KvDb::openForWriting).get())
        ->setDefaultId(normal);
  }
  std::vector<std::string> audit(bool fix) {
    KvDbRecordingAudit info;
    info.setFixErrors(fix);
    layers.openOrThrow(fix ? KvDb::openForWriting : KvDb::openForReading)->auditObject(info);
    if (fix) {
      EXPECT_EQ(info.numFixes(), info.numErrors());
    }
    return info.errors;
  }
  std::vector<KvDbObjectId> items() {
    return KvDbSymbolTable::cast(layers.openOrThrow().get())->tableImpl()->items_;
  }

  KvDbObjectId styles, normal;
};

TEST_F(LayerTableAudit, AMissingLayerZeroIsMadeFirstWithTheDefaultPlotStyle) {
  const KvDbObjectId walls = addLayer(u"Walls");
  // Looking changes nothing.
  ASSERT_EQ(audit(false).size(), 1u);
  EXPECT_EQ(items().size(), 1u);

  ASSERT_EQ(audit(true).size(), 2u) << "missing, then not first";
  const std::vector<KvDbObjectId> after = items();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(kvdbRecordNameOf(after[0]), KvString(u"0"));
  EXPECT_EQ(after[1], walls);
  EXPECT_EQ(open(after[0])->layerImpl()->plotStyleNameId_, normal);
  EXPECT_TRUE(audit(true).empty());
}

TEST_F(LayerTableAudit, LayerZeroBehindOthersComesToTheFront) {
  const KvDbObjectId walls = addLayer(u"Walls");
  const KvDbObjectId zero = addLayer(u"0");
  ASSERT_EQ(audit(false).size(), 1u);
  EXPECT_EQ(items()[0], walls);
  ASSERT_EQ(audit(true).size(), 1u);
  EXPECT_EQ(items()[0], zero);
  EXPECT_EQ(items().size(), 2u);
}

TEST_F(LayerTableAudit, LayerZeroIsMadeOnce) {
  const auto table =
      KvSmartPtr<KvDbLayerTable>::queryFrom(layers.openOrThrow(KvDb::openForWriting).get());
  ASSERT_NE(table.get(), nullptr);
  const KvDbObjectId made = table->layerZero();
  EXPECT_EQ(table->layerZero(), made);
  EXPECT_EQ(items().size(), 1u);

}

TEST_F(LayerTableAudit, APlotStyleDictionaryWithoutDefaultIsRefused) {
  database->databaseImpl()->header_.ids.plotStyleNameDictionary =
      database->addObject(KvDbDictionary::createInstance().get());
  const auto table =
      KvSmartPtr<KvDbLayerTable>::queryFrom(layers.openOrThrow(KvDb::openForWriting).get());
  EXPECT_EQ(errorRaisedBy([&] { table->layerZero(); }), eNotThatKindOfClass);
}

}  // namespace

}  // namespace kvdblayertableaudittest
