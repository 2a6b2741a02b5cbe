// Erasing and restoring a paper-space viewport takes its per-viewport overrides off every layer.
#include <string>
#include <vector>

#include "KvDbLayerTableRecord.h"
#include "KvDbLayerViewportOverrides.h"
#include "KvDbLayoutEntitiesTestSupport.h"
#include "KvDbViewport.h"
#include "KvDbXrecord.h"
#include "KvDbXrecordImpl.h"
#include "KvLayerOverrideTestSupport.h"
#include "KvResBuf.h"

namespace kvdbviewporterasetest {

namespace {

const KvDbLayerOverrideEntry& kColor = kvdbLayerOverrideEntry(KvDbLayerOverrideKind::kColor);
const KvDbLayerOverrideEntry& kLineweight =
    kvdbLayerOverrideEntry(KvDbLayerOverrideKind::kLineweight);

// Hears the warnings of every group.
class WarningHost : public KvTestHostAppServices {
 public:
  void reportWarningTextInGroup(const char*, const KvString& text) override {
    warnings.push_back(text.toAnsi());
  }
  std::vector<std::string> warnings;
};

class KvDbViewportEraseTest : public KvDbLayoutEntitiesTest {
 protected:
  KvDbObjectId addViewport() {
    const auto owner =
        KvDbBlockTableRecord::query(paperBlock().openOrThrow(KvDb::openForWriting).get());
    return owner->addEntity(KvDbViewport::createInstance().get());
  }
  KvDbObjectId addLayer(const KvChar* name) {
    const auto layer = KvDbLayerTableRecord::createInstance();
    layer->putName(KvString(name));
    return KvDbSymbolTable::cast(database->layerTableId().openOrThrow(KvDb::openForWriting).get())
        ->addRecord(layer.get());
  }
  static KvDbLayerTableRecordPtr openLayer(KvDbObjectId id) {
    return KvDbLayerTableRecord::cast(id.openOrThrow().get());
  }
  static void writeRecord(KvDbObjectId layer, const KvChar* key, const KvTestItems& items) {
    const KvSmartPtr<KvDbXrecord> x =
        kvdbXrecordAtKey(layer.openOrThrow(KvDb::openForWriting).get(), KvString(key), true);
    EXPECT_EQ(x->storeResBufChain(kvTestChainOf(items).get()), eOk);
  }
  static KvTestItems colorBlock(KvDbObjectId viewport, int32_t index) {
    return kvTestOverrideBlock(kColor.tag, viewport,
                               KvResBuf::newWithInt32(420, int32_t(0xC3000000u | index)));
  }
  static KvTestItems lineweightBlock(KvDbObjectId viewport, int16_t lineweight) {
    return kvTestOverrideBlock(kLineweight.tag, viewport,
                               KvResBuf::createWithInt16(370, lineweight));
  }
  static std::vector<std::string> recordOf(KvDbObjectId layer, const KvChar* key) {
    const KvSmartPtr<KvDbXrecord> x = kvdbLayerOverrideXrecord(openLayer(layer).get(), key);
    return x ? kvTestOverrideTexts(x->dataChain(nullptr)) : std::vector<std::string>();
  }
  static KvResult setErased(KvDbObjectId id, bool erasing) {
    return id.openOrThrow(KvDb::openForWriting, true)->setErased(erasing);
  }
};

TEST_F(KvDbViewportEraseTest, ErasingTakesTheViewportsBlocksOffEveryLayer) {
  const KvDbObjectId a = addViewport(), b = addViewport();
  // Only a's records: the dictionary goes with them.
  const KvDbObjectId walls = addLayer(u"Walls");
  writeRecord(walls, kColor.key, colorBlock(a, 1));
  writeRecord(walls, kLineweight.key, lineweightBlock(a, 50));
  // Blocks of both viewports: b's stay.
  const KvDbObjectId doors = addLayer(u"Doors");
  writeRecord(doors, kColor.key, colorBlock(a, 2) + colorBlock(b, 3));
  writeRecord(doors, kLineweight.key, lineweightBlock(b, 70));
  // Something else in the dictionary: it stays, only the record goes.
  const KvDbObjectId glass = addLayer(u"Glass");
  writeRecord(glass, kColor.key, colorBlock(a, 4));
  writeRecord(glass, u"OTHER_DATA", {KvResBuf::createWithInt16(70, 1)});
  // Only b's blocks: the layer is left as it is.
  const KvDbObjectId roof = addLayer(u"Roof");
  writeRecord(roof, kLineweight.key, lineweightBlock(b, 35));
  const std::vector<std::string> roofBefore = recordOf(roof, kLineweight.key);
  const std::vector<std::string> doorsLineweights = recordOf(doors, kLineweight.key);

  EXPECT_EQ(setErased(a, true), eOk);
  EXPECT_TRUE(a.objectErased());

  EXPECT_TRUE(openLayer(walls)->extensionDictionaryId().isNull());
  EXPECT_FALSE(openLayer(walls)->hasAnyViewportOverrides());
  EXPECT_EQ(recordOf(doors, kColor.key), kvTestOverrideTexts(kvTestChainOf(colorBlock(b, 3))));
  EXPECT_EQ(recordOf(doors, kLineweight.key), doorsLineweights);
  EXPECT_FALSE(openLayer(doors)->hasViewportOverrides(a));
  EXPECT_EQ(openLayer(doors)->fetchViewportColor(b).indexValue(), 3);
  EXPECT_FALSE(openLayer(glass)->extensionDictionaryId().isNull());
  EXPECT_TRUE(recordOf(glass, kColor.key).empty());
  EXPECT_EQ(recordOf(glass, u"OTHER_DATA").size(), 1u);
  EXPECT_EQ(recordOf(roof, kLineweight.key), roofBefore);
}

TEST_F(KvDbViewportEraseTest, RestoringRunsTheSameCleanUp) {
  database->startUndoStep();  // keeps the erased viewport restorable
  const KvDbObjectId a = addViewport();
  ASSERT_EQ(setErased(a, true), eOk);
  // Blocks that name the erased viewport, as a drawing may hold them.
  const KvDbObjectId walls = addLayer(u"Walls");
  writeRecord(walls, kColor.key, colorBlock(a, 1));
  ASSERT_TRUE(openLayer(walls)->hasViewportOverrides(a));

  EXPECT_EQ(setErased(a, false), eOk);
  EXPECT_FALSE(a.objectErased());
  EXPECT_FALSE(openLayer(walls)->hasViewportOverrides(a));
  EXPECT_TRUE(openLayer(walls)->extensionDictionaryId().isNull());
}

TEST_F(KvDbViewportEraseTest, ADamagedRecordDoesNotStopTheErase) {
  const KvDbObjectId a = addViewport();
  const KvDbObjectId broken = addLayer(u"Broken");
  writeRecord(broken, kColor.key, colorBlock(a, 1));
  {
    // The handle item loses half its bytes, as a damaged file may give it.
    const KvSmartPtr<KvDbXrecord> x = kvdbXrecordAtKey(
        broken.openOrThrow(KvDb::openForWriting).get(), KvString(kColor.key), false);
    x->upgradeToWrite();
    KvArray<uint8_t>& data = static_cast<KvDbXrecordImpl*>(x->impl())->data_;
    const int32_t tagItem = 2 + 2 + 2 * KvString(kColor.tag).length();
    data.eraseRange(tagItem + 2 + 4, data.length());
  }
  EXPECT_THROW(openLayer(broken)->hasViewportOverrides(a), KvError);
  const KvDbObjectId walls = addLayer(u"Walls");
  writeRecord(walls, kColor.key, colorBlock(a, 2));

  WarningHost warned;
  database->databaseImpl()->hostServices_ = &warned;
  EXPECT_EQ(setErased(a, true), eOk);
  database->databaseImpl()->hostServices_ = &host;
  EXPECT_TRUE(a.objectErased());
  EXPECT_TRUE(openLayer(walls)->extensionDictionaryId().isNull());
  // The host hears which layer holds the damaged record.
  ASSERT_EQ(warned.warnings.size(), 1u);
  EXPECT_NE(warned.warnings[0].find(std::string(broken.handleText().toAnsi())), std::string::npos)
      << warned.warnings[0];
}

}  // namespace

}  // namespace kvdbviewporterasetest
