// What older DWG versions cannot hold of entities, layers and blocks travels in round-trip records
// through real saves and loads of the whole engine, and comes back on reading; the drawing that
// was saved is left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "KvDbAnnotationScaleFromReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbDictionary.h"
#include "KvDbEngineTest.h"
#include "KvDbEntity.h"
#include "KvDbEntityImpl.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLine.h"
#include "KvDbMaterial.h"
#include "KvDbObjectImpl.h"
#include "KvDbPlaceHolder.h"
#include "KvDbSymbolTable.h"
#include "KvDbVisualStyle.h"
#include "KvDbXrecord.h"
#include "KvGiMapper.h"
#include "KvMemoryStream.h"
#include "KvResBuf.h"

namespace kvdbroundtriprecordsfiletest {

namespace {

// Keeps every warning, whichever way the engine sends it.
class WarningHost : public KvTestHostAppServices {
 public:
  void reportWarningTextInGroup(const char*, const KvString& text) override {
    warnings.push_back(text.toAnsi());
  }
  std::vector<std::string> warnings;
};

using Items = std::vector<std::pair<int, std::string>>;

// The groups of a chain after its first item, values as text (ids as their handles).
Items itemsAfterFirst(const KvResBufPtr& chain) {
  Items items;
  for (KvResBufPtr rb = chain ? chain->nextInChain() : nullptr; rb; rb = rb->nextInChain()) {
    std::string value;
    const int code = rb->groupCode();
    if (code == 1005 || code == 340)
      value = rb->handleValue().toHexText().toAnsi();
    else if (code == 1000 || code == 1 || code == 2 || code == 102)
      value = rb->stringValue().toAnsi();
    else if (code == 1071 || code == 90)
      value = std::to_string(rb->intValue());
    else if (code == 280)
      value = std::to_string(int(rb->int8Value()));
    else
      value = std::to_string(rb->int16Value());
    items.emplace_back(code, value);
  }
  return items;
}

std::vector<std::string> recordNames(const Items& items) {
  std::vector<std::string> names;
  for (const auto& [code, value] : items)
    if (code == 1000 && value.starts_with("RT")) names.push_back(value);
  return names;
}

KvCmColor trueColor(uint8_t r, uint8_t g, uint8_t b) {
  KvCmColor c;
  c.assignRgb(r, g, b);
  return c;
}

constexpr uint8_t kIndexOf030 = 8;  // 0.30 mm in the lineweight list

class RoundTripRecords : public KvDbDrawingEngineTest<WarningHost> {
 protected:
  KvDbObjectId addMaterial(const KvChar* key) {
    const KvSmartPtr<KvDbMaterial> material = KvDbMaterial::createInstance();
    return openAs<KvDbDictionary>(database->materialDictionaryId(true))
        ->store(KvString(key), material.get());
  }
  KvDbObjectId addVisualStyle(const KvChar* key) {
    const KvSmartPtr<KvDbVisualStyle> style = KvDbVisualStyle::createInstance();
    style->setDescription(KvString(key));
    return openAs<KvDbDictionary>(database->visualStyleDictionaryId(true))
        ->store(KvString(key), style.get());
  }
  KvDbObjectId addToModelSpace(KvDbEntity* entity) {
    return openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId())->addEntity(entity);
  }
  KvDbObjectId addRecord(KvDbObjectId tableId, KvDbSymbolTableRecord* record) {
    return openAs<KvDbSymbolTable>(tableId)->addRecord(record);
  }

  // A line with every property the older versions lack.
  struct Styled {
    KvDbObjectId line, material, full, face, edge;
    KvCmColor color = trueColor(200, 30, 90);
  };
  Styled addStyledLine() {
    Styled s;
    s.material = addMaterial(u"Tiles");
    s.full = addVisualStyle(u"Full");
    s.face = addVisualStyle(u"Face");
    s.edge = addVisualStyle(u"Edge");
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putEndPoint(KvGePoint3d(10, 5, 0));
    s.line = addToModelSpace(line.get());
    line->putLineWeight(30);
    line->setColorValue(s.color);
    line->putMaterialId(s.material);
    line->putCastsShadows(false);
    EXPECT_EQ(line->putVisualStyleId(s.full, 0), eOk);
    EXPECT_EQ(line->putVisualStyleId(s.face, 1), eOk);
    EXPECT_EQ(line->putVisualStyleId(s.edge, 2), eOk);
    return s;
  }

  // The key under which the dictionary holds the id, empty when it holds it under none.
  static std::string keyOf(KvDbObjectId dictionaryId, KvDbObjectId id) {
    if (dictionaryId.isNull() || id.isNull()) return std::string();
    const auto dictionary = openAs<KvDbDictionary>(dictionaryId, KvDb::openForReading);
    for (auto it = dictionary->createIterator(); !it->atEnd(); it->advance())
      if (it->id() == id) return it->key().toAnsi();
    return std::string();
  }

  KvSmartPtr<KvDbDatabase> saveAndLoad(int32_t fileType, KvDb::DwgVersion version) {
    const KvSmartPtr<KvMemoryStream> stream = saveDrawing(database.get(), fileType, version);
    if (!stream) return nullptr;
    return loadDrawing(stream.get());
  }
};

}  // namespace

TEST_F(RoundTripRecords, EntityRecordsStandInTheirChainOrder) {
  const std::vector<std::string> all = {"RTEdgeStyle",   "RTFaceStyle", "RTVisualStyle",
                                        "RTShadowFlags", "RTMaterial",  "RTTcAl",
                                        "RTLwPs"};
  const struct {
    int32_t format;
    KvDb::DwgVersion version;
    bool roundTrip;
    size_t first;  // the records written are all[first..]; all.size() for none
    size_t last;
  } cases[] = {
      {0, KvDb::kDwgAC1014, true, 0, 7}, {0, KvDb::kDwgAC1015, true, 0, 6},
      {0, KvDb::kDwgAC1018, true, 0, 5}, {0, KvDb::kDwgAC1021, true, 0, 3},
      {0, KvDb::kDwgAC1032, true, 0, 0}, {0, KvDb::kDwgAC1014, false, 0, 0},
      {1, KvDb::kDwgAC1014, true, 0, 0}, {0, KvDb::kDwgAC1009, true, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "format " << c.format << " version " << c.version
                                      << (c.roundTrip ? " on" : " off"));
    host.assignSAVEROUNDTRIP(c.roundTrip);
    database = newDatabase();
    database->createDefaultObjects(0);
    const Styled s = addStyledLine();
    {
      const KvDbObjectPtr o = s.line.openOrThrow(KvDb::openForWriting);
      KvDbObjectImpl::of(o.get())->downgradeForSave(o.get(), c.format, c.version);
    }
    const Items items = itemsAfterFirst(
        openAs<KvDbEntity>(s.line, KvDb::openForReading)->xDataFor(KvString(u"ACAD")));
    EXPECT_EQ(recordNames(items),
              std::vector<std::string>(all.begin() + c.first, all.begin() + c.last));
    // The values behind the names.
    auto after = [&](const char* name) {
      Items rest;
      for (size_t i = 0; i < items.size(); ++i)
        if (items[i].second == name) return Items(items.begin() + i + 1, items.end());
      return rest;
    };
    if (c.last == 7) {
      ASSERT_FALSE(after("RTLwPs").empty());
      EXPECT_EQ(after("RTLwPs")[0], (std::pair<int, std::string>{1070, "136"}));
    }
    if (c.last >= 5) {
      EXPECT_EQ(after("RTMaterial")[0].first, 1005);
      EXPECT_EQ(after("RTMaterial")[0].second, s.material.handleValue().toHexText().toAnsi());
      EXPECT_EQ(after("RTShadowFlags")[0], (std::pair<int, std::string>{1070, "2"}));
    }
    if (c.last >= 3) {
      EXPECT_EQ(after("RTEdgeStyle")[0].second, s.edge.handleValue().toHexText().toAnsi());
      EXPECT_EQ(after("RTFaceStyle")[0].second, s.face.handleValue().toHexText().toAnsi());
      EXPECT_EQ(after("RTVisualStyle")[0].second, s.full.handleValue().toHexText().toAnsi());
    }
  }
}

// The DWG versions that keep these properties in round-trip records, with SAVEROUNDTRIP on and off.
struct OlderDwgCase {
  KvDb::DwgVersion version;
  bool roundTrip;
};
constexpr OlderDwgCase kOlderDwgCases[] = {
    {KvDb::kDwgAC1014, true},  {KvDb::kDwgAC1014, false}, {KvDb::kDwgAC1015, true},
    {KvDb::kDwgAC1015, false}, {KvDb::kDwgAC1018, true},  {KvDb::kDwgAC1018, false},
};

TEST_F(RoundTripRecords, EntityPropertiesComeBackFromOlderDwg) {
  for (const OlderDwgCase& c : kOlderDwgCases) {
    SCOPED_TRACE(::testing::Message() << c.version << (c.roundTrip ? " on" : " off"));
    host.assignSAVEROUNDTRIP(c.roundTrip);
    database = newDatabase();
    database->createDefaultObjects(0);
    const Styled s = addStyledLine();
    const KvSmartPtr<KvDbDatabase> loaded = saveAndLoad(0, c.version);
    ASSERT_TRUE(loaded);

    // The saved drawing leaves the save as it came: no records stay on the line.
    EXPECT_FALSE(openAs<KvDbEntity>(s.line, KvDb::openForReading)->xDataFor(KvString(u"ACAD")));

    const auto lines = modelSpaceEntitiesOf<KvDbLine>(loaded.get());
    ASSERT_EQ(lines.size(), 1u);
    const auto line = openAs<KvDbEntity>(lines[0], KvDb::openForReading);
    // What the file holds comes back whatever the setting; the rest only through the records.
    const bool lineweight = c.roundTrip || c.version >= KvDb::kDwgAC1015;
    const bool color = c.roundTrip || c.version >= KvDb::kDwgAC1018;
    EXPECT_EQ(line->fetchLineWeight(), lineweight ? 30 : -1);
    EXPECT_EQ(line->fetchEntityColor().isByColor(), color);
    if (color) {
      EXPECT_EQ(line->colorValue().packedColor(), s.color.packedColor());
    }
    // Without its record the line is ByLayer again, which reads as the standard material.
    EXPECT_EQ(keyOf(loaded->materialDictionaryId(false), line->fetchMaterialId()),
              c.roundTrip ? "Tiles" : "ByLayer");
    EXPECT_EQ(line->fetchCastsShadows(), !c.roundTrip);
    const char* styles[3] = {"Full", "Face", "Edge"};
    for (int kind = 0; kind < 3; ++kind)
      EXPECT_EQ(keyOf(loaded->visualStyleDictionaryId(false), line->fetchVisualStyleId(kind)),
                c.roundTrip ? styles[kind] : "")
          << kind;
    // Restored records are taken out.
    EXPECT_FALSE(line->xDataFor(KvString(u"ACAD")));
  }
}

// The properties nearly every entity leaves at their defaults (plot style by name, colour object,
// visual styles, stored graphics, material mapper, reactors) are held apart from the entity's
// other data; a copy, an undo step and the files of the current version must each bring all of
// them back.
TEST_F(RoundTripRecords, RarelySetPropertiesTravelThroughCopiesUndoAndFiles) {
  database = newDatabase();
  database->createDefaultObjects(0);
  database->databaseImpl()->header_.vars.PSTYLEMODE = false;
  const Styled s = addStyledLine();
  KvDbObjectId wide;
  {
    const KvSmartPtr<KvDbPlaceHolder> entry = KvDbPlaceHolder::createInstance();
    wide = openAs<KvDbDictionary>(database->plotStyleNameDictionaryId(true))
               ->store(KvString(u"Wide"), entry.get());
  }
  KvCmColor named = trueColor(10, 120, 240);
  named.assignNames(KvString(u"Sky"), KvString(u"Book"));
  KvGiMapper mapper;
  mapper.projection = 2;
  mapper.uTiling = 2;
  mapper.vTiling = 3;
  mapper.autoTransform = 2;
  mapper.transform.setTranslationPart(KvGeVector3d(1, 2, 3));
  const std::vector<uint8_t> graphics = {7, 0, 255, 19, 3};
  {
    const auto line = openAs<KvDbEntity>(s.line);
    line->setColorValue(named);
    ASSERT_EQ(line->assignPlotStyleName(3, wide), eOk);
    line->putMaterialMapper(&mapper);
    line->attachPersistentReactor(wide);
    std::copy(graphics.begin(), graphics.end(), line->entityImpl()->graphicsBuffer(graphics.size()));
  }

  // Stored graphics travel only with copies and undo records: a file keeps them for classes
  // that are not built in. DXF keeps only the full visual style of an entity (group 348): it has
  // no group for the face and edge styles.
  // The original line is a reactor of the plot style entry; its copy need not be.
  struct Kept {
    bool graphics;
    int styles;  // how many of the full, face and edge styles
    bool reactor;
  };
  auto expectAll = [&](KvDbDatabase* drawing, KvDbObjectId id, Kept kept) {
    const bool withGraphics = kept.graphics;
    const auto line = openAs<KvDbEntity>(id, KvDb::openForReading);
    ASSERT_TRUE(line);
    EXPECT_FALSE(line->fetchColorId().isNull());
    const KvCmColor color = line->colorValue();
    EXPECT_EQ(color.packedColor() & 0xFFFFFFu, named.packedColor() & 0xFFFFFFu);
    EXPECT_EQ(std::string(color.colorNameValue().toAnsi()), "Sky");
    EXPECT_EQ(std::string(color.bookNameValue().toAnsi()), "Book");
    EXPECT_EQ(line->fetchPlotStyleNameType(), 3);
    EXPECT_EQ(keyOf(drawing->plotStyleNameDictionaryId(false), line->fetchPlotStyleNameId()),
              "Wide");
    const char* styles[3] = {"Full", "Face", "Edge"};
    for (int kind = 0; kind < 3; ++kind)
      EXPECT_EQ(keyOf(drawing->visualStyleDictionaryId(false), line->fetchVisualStyleId(kind)),
                kind < kept.styles ? styles[kind] : "")
          << kind;
    const std::shared_ptr<const KvGiMapper> back = line->fetchMaterialMapper();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->projection, mapper.projection);
    EXPECT_EQ(back->uTiling, mapper.uTiling);
    EXPECT_EQ(back->vTiling, mapper.vTiling);
    EXPECT_EQ(back->autoTransform, mapper.autoTransform);
    EXPECT_TRUE(back->transform.isEqualTo(mapper.transform, 1e-12));
    const KvArray<uint8_t>& stored = line->entityImpl()->graphicsData();
    EXPECT_EQ(std::vector<uint8_t>(stored.data(), stored.data() + stored.length()),
              withGraphics ? graphics : std::vector<uint8_t>());
    const KvArray<KvDbObjectId> reactors = line->persistentReactorIds();
    if (kept.reactor) {
      ASSERT_EQ(reactors.length(), 1);
      EXPECT_EQ(keyOf(drawing->plotStyleNameDictionaryId(false), reactors[0]), "Wide");
    }
  };
  {
    SCOPED_TRACE("the line itself");
    expectAll(database.get(), s.line, {true, 3, true});
  }
  {
    SCOPED_TRACE("a copy");
    KvStaticRxObject<KvDbIdMappingImpl> map;
    database->copyObjectsDeep({s.line}, database->modelSpaceBlockId(), map);
    const KvDbObjectId copy = kvdbCloneIdOf(map, s.line);
    ASSERT_FALSE(copy.isNull());
    expectAll(database.get(), copy, {true, 3, false});
  }
  {
    SCOPED_TRACE("undo");
    database->startUndoStep();
    {
      const auto line = openAs<KvDbEntity>(s.line);
      line->putColorIndex(3);
      ASSERT_EQ(line->assignPlotStyleName(1, KvDbObjectId()), eOk);
      for (int kind = 0; kind < 3; ++kind)
        ASSERT_EQ(line->putVisualStyleId(KvDbObjectId(), kind), eOk);
      line->putMaterialMapper(nullptr);
      line->entityImpl()->graphicsBuffer(0);
      line->detachPersistentReactor(wide);
      EXPECT_TRUE(line->persistentReactorIds().isEmpty());
      EXPECT_TRUE(line->fetchColorId().isNull());
      EXPECT_TRUE(line->entityImpl()->plotStyleId().isNull());
      EXPECT_FALSE(line->fetchMaterialMapper());
    }
    database->undo();
    expectAll(database.get(), s.line, {true, 3, true});
  }
  KvDxfAuditBatch probe("rare-properties");
  for (const int32_t fileType : {0, 1, 2}) {
    SCOPED_TRACE(::testing::Message() << "file type " << fileType);
    const KvSmartPtr<KvMemoryStream> stream =
        saveDrawing(database.get(), fileType, KvDb::kDwgAC1032);
    ASSERT_TRUE(stream);
    if (fileType == 1) probe.add("rare-properties", contentsOf(stream.get()));
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(stream.get());
    ASSERT_TRUE(loaded);
    const auto lines = modelSpaceEntitiesOf<KvDbLine>(loaded.get());
    ASSERT_EQ(lines.size(), 2u);
    for (const KvDbObjectId id : lines)
      expectAll(loaded.get(), id, {false, fileType == 0 ? 3 : 1, id == lines[0]});
  }
  probe.check();
}

// An entity read from a file without any of those properties carries no block for them; the
// chain links of the older files are taken when the entity list is resolved.
TEST_F(RoundTripRecords, PlainEntitiesReadFromFilesHoldNoRareBlock) {
  database = newDatabase();
  database->createDefaultObjects(0);
  for (int i = 0; i < 3; ++i) {
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putEndPoint(KvGePoint3d(i + 1, 2, 0));
    line->putColorIndex(int16_t(i + 1));
    addToModelSpace(line.get());
  }
  const struct {
    int32_t fileType;
    KvDb::DwgVersion version;
  } cases[] = {{0, KvDb::kDwgAC1032}, {1, KvDb::kDwgAC1032}, {2, KvDb::kDwgAC1032},
               {0, KvDb::kDwgAC1015}, {0, KvDb::kDwgAC1014}, {1, KvDb::kDwgAC1015},
               {1, KvDb::kDwgAC1009}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.fileType << " " << c.version);
    const KvSmartPtr<KvDbDatabase> loaded = saveAndLoad(c.fileType, c.version);
    ASSERT_TRUE(loaded);
    const auto lines = modelSpaceEntitiesOf<KvDbLine>(loaded.get());
    ASSERT_EQ(lines.size(), 3u);
    for (size_t i = 0; i < lines.size(); ++i) {
      const auto line = openAs<KvDbEntity>(lines[i], KvDb::openForReading);
      EXPECT_EQ(line->fetchColorIndex(), int16_t(i + 1));
      EXPECT_TRUE(line->entityImpl()->hasNoLinks());
      EXPECT_EQ(line->entityImpl()->rareFieldsIfAny(), nullptr) << i;
      EXPECT_EQ(line->entityImpl()->objectRareFieldsIfAny(), nullptr) << i;
    }
  }
}

TEST_F(RoundTripRecords, DamagedRecordWarnsOnceAndTheLaterRecordsAreRestored) {
  const KvDbObjectId style = addVisualStyle(u"Kept");
  KvDbObjectId lineId;
  {
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putEndPoint(KvGePoint3d(1, 1, 0));
    lineId = addToModelSpace(line.get());
    const KvResBufPtr chain = KvResBuf::createWithString(1001, u"ACAD");
    chain->linkNext(KvResBuf::createWithString(1000, u"RTMaterial").get())
        ->linkNext(KvResBuf::createWithInt16(1070, 5).get())
        ->linkNext(KvResBuf::createWithString(1000, u"RTVisualStyle").get())
        ->linkNext(KvResBuf::createWithObjectId(1005, style).get());
    line->setXData(chain.get());
  }
  // Release 2004 holds no visual styles: only the record brings it back. The line has nothing
  // for the save to add records of its own.
  const KvSmartPtr<KvMemoryStream> stream = saveDrawing(database.get(), 0, KvDb::kDwgAC1018);
  ASSERT_TRUE(stream);
  host.warnings.clear();
  const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(stream.get());
  ASSERT_TRUE(loaded);
  const auto lines = modelSpaceEntitiesOf<KvDbLine>(loaded.get());
  ASSERT_EQ(lines.size(), 1u);
  const auto back = openAs<KvDbEntity>(lines[0], KvDb::openForReading);
  EXPECT_EQ(keyOf(loaded->visualStyleDictionaryId(false), back->fetchVisualStyleId(0)), "Kept");
  // The damaged record stays as it was, reported once with the line's handle.
  EXPECT_EQ(itemsAfterFirst(back->xDataFor(KvString(u"ACAD"))),
            (Items{{1000, "RTMaterial"}, {1070, "5"}}));
  const std::string handle = lineId.handleValue().toHexText().toAnsi();
  int reports = 0;
  for (const std::string& w : host.warnings)
    if (w.find(handle) != std::string::npos) ++reports;
  EXPECT_EQ(reports, 1) << ::testing::PrintToString(host.warnings);
}

TEST_F(RoundTripRecords, LayerPropertiesComeBackFromOlderDwg) {
  for (const OlderDwgCase& c : kOlderDwgCases) {
    SCOPED_TRACE(::testing::Message() << c.version << (c.roundTrip ? " on" : " off"));
    host.assignSAVEROUNDTRIP(c.roundTrip);
    database = newDatabase();
    database->createDefaultObjects(0);
    const KvDbObjectId material = addMaterial(u"Brick");
    KvCmColor color = trueColor(10, 120, 240);
    color.assignNames(KvString(u"Sky"), KvString());
    KvDbObjectId layerId;
    {
      const KvSmartPtr<KvDbLayerTableRecord> layer = KvDbLayerTableRecord::createInstance();
      layer->putName(KvString(u"Walls"));
      layerId = addRecord(database->layerTableId(), layer.get());
      layer->putLineweight(30);
      layer->putColor(color);
      layer->putPlottable(false);
      layer->putMaterialId(material);
    }

    const KvSmartPtr<KvDbDatabase> loaded = saveAndLoad(0, c.version);
    ASSERT_TRUE(loaded);
    // The saved drawing's layer has no round-trip xrecord left.
    EXPECT_TRUE(openAs<KvDbLayerTableRecord>(layerId, KvDb::openForReading)
                    ->extensionDictionaryId()
                    .isNull());
    const KvDbObjectId backId =
        openAs<KvDbSymbolTable>(loaded->layerTableId(), KvDb::openForReading)
            ->fetchRecordId(KvString(u"Walls"));
    ASSERT_FALSE(backId.isNull());
    const auto back = openAs<KvDbLayerTableRecord>(backId, KvDb::openForReading);
    const bool held = c.version >= KvDb::kDwgAC1015;
    EXPECT_EQ(back->fetchLineweight(), c.roundTrip || held ? 30 : -3);
    EXPECT_EQ(back->isPlottable(), !(c.roundTrip || held));
    const KvCmColor got = back->fetchColor();
    if (c.roundTrip || c.version >= KvDb::kDwgAC1018) {
      EXPECT_EQ(got.methodCode(), KvCmEntityColor::kByColor);
      EXPECT_EQ(got.packedColor() & 0xFFFFFFu, color.packedColor() & 0xFFFFFFu);
      EXPECT_EQ(std::string(got.colorNameValue().toAnsi()), "Sky");
    } else {
      EXPECT_NE(got.methodCode(), KvCmEntityColor::kByColor);
    }
    // Without the record the layer has the default material.
    EXPECT_EQ(keyOf(loaded->materialDictionaryId(false), back->fetchMaterialId()),
              c.roundTrip ? "Brick" : "Global");
    // The xrecord is gone once everything was restored.
    EXPECT_TRUE(back->extensionDictionaryId().isNull());
  }
}

TEST_F(RoundTripRecords, LayerChainForRelease14) {
  const struct {
    const KvChar* what;
    int32_t lineweight;
    bool plottable;
    bool trueColor;
    Items expected;
  } cases[] = {
      {u"lineweight only", 70, true, false, {{102, "LINEWEIGHT"}, {280, "14"}}},
      {u"defaults", -3, true, false, {}},
      {u"everything",
       30,
       false,
       true,
       {{102, "LINEWEIGHT"},
        {280, "8"},
        {102, "PLOTBIT"},
        {280, "0"},
        {102, "COLORACI"},
        {70, "1"},
        {102, "COLORTRUE"},
        {90, std::to_string(int32_t(0xC2FF0000u))}}},
  };
  for (const auto& c : cases)
    try {
      SCOPED_TRACE(KvString(c.what).toAnsi());
      KvDbObjectId id;
      {
        const KvSmartPtr<KvDbLayerTableRecord> layer = KvDbLayerTableRecord::createInstance();
        layer->putName(KvString(c.what));
        id = addRecord(database->layerTableId(), layer.get());
        layer->putLineweight(c.lineweight);
        layer->putPlottable(c.plottable);
        if (c.trueColor) layer->putColor(trueColor(255, 0, 0));
        KvDbObjectImpl::of(layer.get())->downgradeForSave(layer.get(), 0, KvDb::kDwgAC1014);
      }
      const auto record = openAs<KvDbLayerTableRecord>(id, KvDb::openForReading);
      Items items;
      if (!record->extensionDictionaryId().isNull()) {
        const auto dictionary =
            openAs<KvDbDictionary>(record->extensionDictionaryId(), KvDb::openForReading);
        const auto xrecord = KvSmartPtr<KvDbXrecord>::queryFrom(
            dictionary->openFor(KvString(u"ACAD_XREC_ROUNDTRIP"), KvDb::openForReading).get());
        ASSERT_TRUE(xrecord);
        const KvResBufPtr chain = xrecord->dataChain(database.get());
        // The record base's long-name entry comes first; ours follow it.
        const KvResBufPtr head = KvResBuf::createWithString(1001, u"x");
        head->linkNext(chain.get());
        for (const auto& item : itemsAfterFirst(head))
          if (!items.empty() || item.second == "LINEWEIGHT" || item.second == "PLOTBIT" ||
              item.second == "COLORACI" || item.second == "PLOTSTYLENAMESTR")
            items.push_back(item);
      }
      EXPECT_EQ(items, c.expected);
    } catch (const KvError& e) {
      ADD_FAILURE() << e.fullText().toAnsi();
    }
}

TEST_F(RoundTripRecords, HiddenLightsLayerTakesANumberedNameInOlderFiles) {
  for (const KvChar* name : {u"*ADSK_SYSTEM_LIGHTS", u"ADSK_SYSTEM_LIGHTS", u"*Private",
                             u"*temporary_system_cameras_layer"}) {
    const KvSmartPtr<KvDbLayerTableRecord> layer = KvDbLayerTableRecord::createInstance();
    layer->putName(KvString(name));
    addRecord(database->layerTableId(), layer.get());
  }
  auto names = [](KvDbDatabase* drawing) {
    std::vector<std::string> found;
    const auto table = openAs<KvDbSymbolTable>(drawing->layerTableId(), KvDb::openForReading);
    for (auto it = table->newIterator(); !it->done(); it->step()) {
      const auto record = it->openRecord();
      const std::string n = record->fetchName().toAnsi();
      if (n.find("ADSK") != std::string::npos || n.find("Private") != std::string::npos ||
          n.find("cameras") != std::string::npos)
        found.push_back(n);
    }
    return found;
  };
  const std::vector<std::string> original = {"*ADSK_SYSTEM_LIGHTS", "ADSK_SYSTEM_LIGHTS",
                                             "*Private", "*temporary_system_cameras_layer"};
  // Sorted as the loaded names are compared. DXF keeps the hidden names in the round-trip record
  // as DWG does, so every hidden layer gets its name back from both.
  const std::vector<std::string> back = {"*ADSK_SYSTEM_LIGHTS", "*Private",
                                         "*temporary_system_cameras_layer", "ADSK_SYSTEM_LIGHTS"};
  const struct {
    int32_t fileType;
    KvDb::DwgVersion version;
    bool renamed;
  } cases[] = {
      {1, KvDb::kDwgAC1018, true},
      {2, KvDb::kDwgAC1018, true},
      {1, KvDb::kDwgAC1015, true},
      {1, KvDb::kDwgAC1014, true},
      {0, KvDb::kDwgAC1018, true},
      {0, KvDb::kDwgAC1015, true},
      {1, KvDb::kDwgAC1021, false},
  };
  KvDxfAuditBatch probe("lights-layer");
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.fileType << " " << c.version);
    const KvSmartPtr<KvMemoryStream> stream = saveDrawing(database.get(), c.fileType, c.version);
    ASSERT_TRUE(stream);
    EXPECT_EQ(names(database.get()), original);
    if (c.fileType == 1) {
      const std::string text = contentsOf(stream.get());
      EXPECT_EQ(text.find("ADSK_SYSTEM_LIGHTS1") != std::string::npos, c.renamed);
      // As a layer's name (group 2); the round-trip record holds the hidden name as a text.
      EXPECT_EQ(text.find("  2\r\n*ADSK_SYSTEM_LIGHTS\r\n") != std::string::npos, !c.renamed);
      EXPECT_EQ(text.find("  2\r\n*temporary_system_cameras_layer\r\n") != std::string::npos,
                !c.renamed);
      EXPECT_EQ(text.find("HIDDENNAME") != std::string::npos, c.renamed);
      if (c.renamed) {
        EXPECT_NE(text.find("Special layer for Autodesk lights, do not use"), std::string::npos);
      }
      probe.add("lights-" + std::to_string(c.version), text);
    }
    // Reading gives the lights layer its hidden name back and leaves the drawing's own layer of
    // that name alone.
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(stream.get());
    ASSERT_TRUE(loaded);
    std::vector<std::string> loadedNames = names(loaded.get());
    std::sort(loadedNames.begin(), loadedNames.end());
    EXPECT_EQ(loadedNames, back);
  }
  probe.check();
}

TEST_F(RoundTripRecords, BlockDataThroughRelease2000AndBack) {
  const struct {
    bool roundTrip;
    bool explodable;
    int16_t units;
  } cases[] = {{true, false, 4}, {false, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.roundTrip ? "on" : "off");
    host.assignSAVEROUNDTRIP(c.roundTrip);
    database = newDatabase();
    database->createDefaultObjects(0);
    {
      const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
      block->putName(KvString(u"Door"));
      addRecord(database->blockTableId(), block.get());
      // Only reading and the conversions set it.
      static_cast<KvDbBlockTableRecordImpl*>(KvDbObjectImpl::of(block.get()))->explodable_ = false;
      block->putInsertUnits(4);
      const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
      line->putEndPoint(KvGePoint3d(1, 2, 0));
      block->addEntity(line.get());
    }
    const KvSmartPtr<KvDbDatabase> loaded = saveAndLoad(0, KvDb::kDwgAC1015);
    ASSERT_TRUE(loaded);
    const KvDbObjectId id = openAs<KvDbSymbolTable>(loaded->blockTableId(), KvDb::openForReading)
                                ->fetchRecordId(KvString(u"Door"));
    ASSERT_FALSE(id.isNull());
    const auto back = openAs<KvDbBlockTableRecord>(id, KvDb::openForReading);
    EXPECT_EQ(back->isExplodable(), c.explodable);
    EXPECT_EQ(back->fetchInsertUnits(), c.units);
  }
}

TEST_F(RoundTripRecords, AnnotationScaleFromTheReferenceAnObjectKeeps) {
  const auto scales =
      openAs<KvDbDictionary>(database->scaleListDictionaryId(true), KvDb::openForReading);
  auto it = scales->createIterator();
  ASSERT_FALSE(it->atEnd());
  const KvDbObjectId scaleId = it->id();
  const KvSmartPtr<KvDbLine> plain = KvDbLine::createInstance();
  const KvDbObjectId plainId = addToModelSpace(plain.get());
  const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
  const KvDbObjectId lineId = addToModelSpace(line.get());
  {
    const KvSmartPtr<KvDbXrecord> x =
        line->openExtensionXrecord(KvString(u"ASDK_XREC_ANNO_SCALE_INFO"), 1);
    const KvResBufPtr chain = KvResBuf::createWithObjectId(340, scaleId);
    chain->linkNext(KvResBuf::createWithObjectId(340, plainId).get());
    x->storeResBufChain(chain.get(), database.get());
  }
  line->downgradeToRead();
  plain->downgradeToRead();
  KvDbObjectId second;
  const KvDbAnnotationScalePtr scale = kvdbAnnotationScaleFromReference(lineId, &second);
  ASSERT_TRUE(scale);
  EXPECT_EQ(scale->data().scaleId, scaleId);
  EXPECT_FALSE(scale->fetchRecordFlag());
  EXPECT_EQ(second, plainId);
  // The name is read through the scale object the context stands for.
  EXPECT_FALSE(scale->fetchName().isEmpty());
  EXPECT_FALSE(kvdbAnnotationScaleFromReference(plainId));
}

// A layer that a save for an older version made for one annotation scale keeps the scale and the
// layer its entities were on before, framed by 70 items; read back it retires, and the current
// layer goes to that former layer, never to the scale object.
TEST_F(RoundTripRecords, PerScaleLayerRetiresAndHandsCurrentLayerBack) {
  const struct {
    int32_t fileType;
    KvDb::DwgVersion version;
  } cases[] = {{0, KvDb::kDwgAC1015}, {0, KvDb::kDwgAC1018}, {1, KvDb::kDwgAC1015}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << c.fileType << " version " << c.version);
    database = newDatabase();
    database->createDefaultObjects(0);
    KvDbObjectId perScaleId;
    {
      KvDbObjectId scaleId;
      {
        const auto scales =
            openAs<KvDbDictionary>(database->scaleListDictionaryId(true), KvDb::openForReading);
        auto it = scales->createIterator();
        ASSERT_FALSE(it->atEnd());
        scaleId = it->id();
      }
      const KvSmartPtr<KvDbLayerTableRecord> notes = KvDbLayerTableRecord::createInstance();
      notes->putName(KvString(u"Notes"));
      const KvDbObjectId notesId = addRecord(database->layerTableId(), notes.get());
      const KvSmartPtr<KvDbLayerTableRecord> perScale = KvDbLayerTableRecord::createInstance();
      perScale->putName(KvString(u"Notes @ 5"));
      perScaleId = addRecord(database->layerTableId(), perScale.get());
      const KvSmartPtr<KvDbXrecord> x =
          perScale->openExtensionXrecord(KvString(u"ASDK_XREC_ANNO_SCALE_INFO"), 1);
      const KvResBufPtr chain = KvResBuf::createWithInt16(70, 1);
      chain->linkNext(KvResBuf::createWithObjectId(340, scaleId).get())
          ->linkNext(KvResBuf::createWithObjectId(340, notesId).get())
          ->linkNext(KvResBuf::createWithInt16(70, -1).get());
      ASSERT_EQ(x->storeResBufChain(chain.get(), database.get()), eOk);
    }
    database->assignCLAYER(perScaleId);

    const KvSmartPtr<KvDbDatabase> loaded = saveAndLoad(c.fileType, c.version);
    ASSERT_TRUE(loaded);
    const auto layers = openAs<KvDbSymbolTable>(loaded->layerTableId(), KvDb::openForReading);
    const KvDbObjectId notesBack = layers->fetchRecordId(KvString(u"Notes"));
    ASSERT_FALSE(notesBack.isNull());
    EXPECT_EQ(loaded->fetchCLAYER(), notesBack);
    EXPECT_TRUE(layers->fetchRecordId(KvString(u"Notes @ 5")).isNull());
  }
}

}  // namespace kvdbroundtriprecordsfiletest
