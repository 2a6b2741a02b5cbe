// Per-viewport layer overrides live in xrecords of the layer's extension dictionary that name
// their viewports by handle: a DWG or DXF file must bring them back answering the same, and
// erasing a viewport of the loaded drawing must still take its overrides away.
#include <gtest/gtest.h>

#include <string>

#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDictionaryWithDefault.h"
#include "KvDbEngineTest.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLayerViewportOverrides.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbViewport.h"
#include "KvDbXrecord.h"
#include "KvLayerOverrideTestSupport.h"
#include "KvMemoryStream.h"

namespace kvdblayerviewportoverridefiletest {

namespace {

using Kind = KvDbLayerOverrideKind;

const KvChar* keyOf(Kind kind) { return kvdbLayerOverrideEntry(kind).key; }
const KvChar* tagOf(Kind kind) { return kvdbLayerOverrideEntry(kind).tag; }

// What the layer answers for one viewport, every field as text so that a failure names it.
struct Answers {
  std::string color, linetype, lineweight, plotStyle, transparency, found;
  bool operator==(const Answers&) const = default;
};
void PrintTo(const Answers& a, std::ostream* os) {
  *os << a.color << " / " << a.linetype << " / " << a.lineweight << " / " << a.plotStyle << " / "
      << a.transparency << " / " << a.found;
}

class KvDbLayerViewportOverrideFile : public KvDbDrawingEngineTest<> {
 protected:
  void SetUp() override {
    KvDbDrawingEngineTest<>::SetUp();
    const KvDbObjectId a = addViewport(KvGePoint3d(6, 4, 0));
    const KvDbObjectId b = addViewport(KvGePoint3d(20, 4, 0));
    const KvDbObjectId normal = openAs<KvDbDictionaryWithDefault>(
                                    database->plotStyleNameDictionaryId(true), KvDb::openForReading)
                                    ->defaultId();
    ASSERT_FALSE(normal.isNull());

    const KvDbObjectId walls = addLayer(u"Walls");
    writeRecord(walls, Kind::kColor,
                kvTestOverrideBlock(tagOf(Kind::kColor), a,
                                    KvResBuf::newWithInt32(420, int32_t(0xC2204060))));
    writeRecord(
        walls, Kind::kLinetype,
        kvTestOverrideBlock(tagOf(Kind::kLinetype), a,
                            KvResBuf::createWithObjectId(340, database->continuousLinetypeId())));
    writeRecord(
        walls, Kind::kLineweight,
        kvTestOverrideBlock(tagOf(Kind::kLineweight), b, KvResBuf::createWithInt16(370, 70)) +
            kvTestOverrideBlock(tagOf(Kind::kLineweight), a, KvResBuf::createWithInt16(370, 50)));
    writeRecord(
        walls, Kind::kPlotStyle,
        kvTestOverrideBlock(tagOf(Kind::kPlotStyle), a, KvResBuf::createWithObjectId(390, normal)));
    writeRecord(walls, Kind::kTransparency,
                kvTestOverrideBlock(tagOf(Kind::kTransparency), a,
                                    KvResBuf::newWithInt32(440, 0x02000033)));
    expected[0] = answersOf(database.get(), a);
    expected[1] = answersOf(database.get(), b);
    ASSERT_EQ(expected[0].found, "11111");
    ASSERT_EQ(expected[1].found, "00100");
  }

  KvDbObjectId addViewport(const KvGePoint3d& center) {
    const KvDbViewportPtr viewport = KvDbViewport::createInstance();
    viewport->putCenterPoint(center);
    viewport->putWidth(5);
    viewport->putHeight(3);
    return openAs<KvDbBlockTableRecord>(database->paperSpaceBlockId())->addEntity(viewport.get());
  }
  KvDbObjectId addLayer(const KvChar* name) {
    const auto layer = KvDbLayerTableRecord::createInstance();
    layer->putName(KvString(name));
    return openAs<KvDbSymbolTable>(database->layerTableId())->addRecord(layer.get());
  }
  void writeRecord(KvDbObjectId layer, Kind kind, const KvTestItems& items) {
    const KvSmartPtr<KvDbXrecord> x = kvdbXrecordAtKey(
        layer.openOrThrow(KvDb::openForWriting).get(), KvString(keyOf(kind)), true);
    EXPECT_EQ(x->storeResBufChain(kvTestChainOf(items).get()), eOk);
  }

  static KvDbObjectId layerOf(KvDbDatabase* drawing) {
    return openAs<KvDbSymbolTable>(drawing->layerTableId(), KvDb::openForReading)
        ->fetchRecordId(KvString(u"Walls"));
  }
  static KvDbObjectId viewportAt(KvDbDatabase* drawing, const KvGePoint3d& center) {
    const auto paper =
        openAs<KvDbBlockTableRecord>(drawing->paperSpaceBlockId(), KvDb::openForReading);
    for (KvDbObjectId id = paper->nextEntityId({}); !id.isNull(); id = paper->nextEntityId(id)) {
      const auto found = KvSmartPtr<KvDbViewport>::queryFrom(id.openOrThrow().get());
      if (found && found->fetchCenterPoint() == center) return id;
    }
    ADD_FAILURE() << "no viewport at the centre";
    return {};
  }
  static Answers answersOf(KvDbDatabase* drawing, KvDbObjectId viewport) {
    const auto layer = openAs<KvDbLayerTableRecord>(layerOf(drawing), KvDb::openForReading);
    bool found[5] = {};
    Answers a;
    a.color = std::to_string(layer->fetchViewportColor(viewport, &found[0]).packedColor());
    a.linetype = kvdbRecordNameOf(layer->fetchViewportLinetypeId(viewport, &found[1])).toAnsi();
    a.lineweight = std::to_string(layer->fetchViewportLineweight(viewport, &found[2]));
    const KvDbObjectId plotStyle = layer->fetchViewportPlotStyleNameId(viewport, &found[3]);
    a.plotStyle =
        openAs<KvDbDictionary>(drawing->plotStyleNameDictionaryId(false), KvDb::openForReading)
            ->keyOfId(plotStyle)
            .toAnsi();
    a.transparency = std::to_string(layer->fetchViewportTransparency(viewport, &found[4]));
    for (bool f : found)
      a.found += f ? "1" : "0";
    return a;
  }
  void expectSameAnswers(KvDbDatabase* drawing) {
    EXPECT_EQ(answersOf(drawing, viewportAt(drawing, KvGePoint3d(6, 4, 0))), expected[0]);
    EXPECT_EQ(answersOf(drawing, viewportAt(drawing, KvGePoint3d(20, 4, 0))), expected[1]);
  }

  Answers expected[2];
};

TEST_F(KvDbLayerViewportOverrideFile, Release2018FilesKeepTheOverridesOfEachViewport) {
  KvDxfAuditBatch probe("layer-overrides");
  for (int32_t fileType : {0, 1, 2}) {
    SCOPED_TRACE(::testing::Message() << "file type " << fileType);
    const KvSmartPtr<KvMemoryStream> stream =
        saveDrawing(database.get(), fileType, KvDb::kDwgAC1032);
    ASSERT_TRUE(stream);
    if (fileType == 1) probe.add("overrides.dxf", contentsOf(stream.get()));
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(stream.get());
    ASSERT_TRUE(loaded);
    expectSameAnswers(loaded.get());

    // The loaded drawing's viewport takes its blocks along when it is erased.
    const KvDbObjectId a = viewportAt(loaded.get(), KvGePoint3d(6, 4, 0));
    const KvDbObjectId b = viewportAt(loaded.get(), KvGePoint3d(20, 4, 0));
    EXPECT_EQ(a.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
    const auto layer = openAs<KvDbLayerTableRecord>(layerOf(loaded.get()), KvDb::openForReading);
    EXPECT_FALSE(layer->hasViewportOverrides(a));
    EXPECT_EQ(layer->fetchViewportLineweight(b), 70);
    EXPECT_FALSE(layer->extensionDictionaryId().isNull());
  }
  probe.check();
}

}  // namespace

}  // namespace kvdblayerviewportoverridefiletest
