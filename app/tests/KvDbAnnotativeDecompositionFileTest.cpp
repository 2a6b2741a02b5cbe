// Annotative objects through whole files of versions without annotation scaling: the save
// replaces a multiline text of two scales by a reference to an anonymous block of per-scale
// copies on per-scale layers, marked and listed for recomposition; reading the file puts the
// text back together with both representations on its own layer. Versions that hold
// annotation scaling keep the text as it is, SAVEFIDELITY off keeps one entity, and every DXF
// file passes the independent reader's audit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbAnnotativeDecomposition.h"
#include "KvDbAttribute.h"
#include "KvDbAttributeDefinition.h"
#include "KvDbBlkRefObjectContextData.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbCircle.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDimAssoc.h"
#include "KvDbDimension.h"
#include "KvDbDimensionKinds.h"
#include "KvDbDimensionObjectContextData.h"
#include "KvDbDimensionWatchers.h"
#include "KvDbEngineTest.h"
#include "KvDbEntitiesModule.h"
#include "KvDbEntityExtensions.h"
#include "KvDbEntityImpl.h"
#include "KvDbFcf.h"
#include "KvDbFileType.h"
#include "KvDbHatch.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLeader.h"
#include "KvDbLine.h"
#include "KvDbMText.h"
#include "KvDbMTextObjectContextData.h"
#include "KvDbObjectContext.h"
#include "KvDbObjectContextDataManager.h"
#include "KvDbObjectContextPE.h"
#include "KvDbPointRef.h"
#include "KvDbProxyEntity.h"
#include "KvDbRecomposeData.h"
#include "KvDbRoundTripValues.h"
#include "KvDbSymbolTable.h"
#include "KvDbText.h"
#include "KvDbTextObjectContextData.h"
#include "KvDbXrecord.h"
#include "KvIndependentReader.h"
#include "KvMemoryStream.h"
#include "KvRecomputeDimBlockModule.h"
#include "KvResBuf.h"
#include "KvRxDynamicLinker.h"
#include "KvTestPaths.h"
#include "KvqServices.h"

namespace kvdbannotativedecompositionfiletest {

namespace {

using Groups = std::vector<std::pair<int, std::string>>;

// The group pairs of an ASCII DXF file, values without their surrounding blanks.
Groups groupsOf(const std::string& text) {
  Groups groups;
  size_t at = 0;
  auto line = [&] {
    const size_t end = text.find('\n', at);
    std::string l = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    while (!l.empty() && (l.back() == '\r' || l.back() == ' '))
      l.pop_back();
    l.erase(0, l.find_first_not_of(' '));
    return l;
  };
  while (at < text.size()) {
    const std::string code = line();
    if (at >= text.size() && code.empty()) break;
    groups.push_back({std::stoi(code), line()});
  }
  return groups;
}

// Each record from its 0 group up to the next.
std::vector<Groups> recordsOf(const Groups& groups) {
  std::vector<Groups> records;
  for (const auto& g : groups) {
    if (g.first == 0) records.emplace_back();
    if (!records.empty()) records.back().push_back(g);
  }
  return records;
}

std::string valueOf(const Groups& record, int code) {
  for (const auto& g : record)
    if (g.first == code) return g.second;
  return std::string();
}

bool hasGroup(const Groups& record, int code, const std::string& value) {
  return std::find(record.begin(), record.end(), std::pair<int, std::string>{code, value}) !=
         record.end();
}

// One representation of an annotative multiline text, as the comparisons need it.
struct Representation {
  std::string scale;
  bool isDefault = false;
  double width = 0;
  double height = 0;
  KvGePoint3d location;
  bool operator==(const Representation& o) const {
    return scale == o.scale && isDefault == o.isDefault && std::fabs(width - o.width) < 1e-9 &&
           std::fabs(height - o.height) < 1e-9 && location.isEqualTo(o.location);
  }
};

std::ostream& operator<<(std::ostream& out, const Representation& r) {
  return out << r.scale << (r.isDefault ? " (default)" : "") << " width " << r.width << " height "
             << r.height << " at (" << r.location.x << ", " << r.location.y << ")";
}

// What a model space shows of annotative multiline texts: each text's layer, whether it is
// annotative, and its representations in scale-name order.
struct Text {
  std::string layer;
  bool annotative = false;
  bool dimensionOverrides = false;
  std::vector<Representation> representations;
};

class AnnotativeDecompositionFile : public KvDbDrawingEngineTest<> {
 protected:
  void SetUp() override {
    KvDbDrawingEngineTest<>::SetUp();
    // A metric drawing: its default scale list has 1:50.
    database = newDatabase();
    database->createDefaultObjects(1);
    addLayer(u"Dims");
    const KvSmartPtr<KvDbMText> mtext = KvDbMText::createInstance();
    mtext->putContents(KvString(u"Clearance 40"));
    mtext->putLocation(KvGePoint3d(2, 3, 0));
    mtext->putWidth(10);
    mtext->putDefinedHeight(4);
    mtext->putTextHeight(2.5);
    textId = openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId())->addEntity(mtext.get());
    ASSERT_EQ(mtext->setLayerByName(KvString(u"Dims")), eOk);
    one = kvdbAnnotationScaleByName(KvString(u"1:1"), database.get());
    fifty = kvdbAnnotationScaleByName(KvString(u"1:50"), database.get());
    ASSERT_TRUE(one && fifty);
    ASSERT_EQ(database->currentAnnotationScale()->uniqueIdentifier(), one->uniqueIdentifier());
    const auto annotative = KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(mtext.get());
    ASSERT_TRUE(annotative);
    ASSERT_EQ(annotative->setAnnotative(mtext.get(), true), eOk);
    ASSERT_EQ(kvdbObjectContextPE(mtext.get())->attachContext(mtext.get(), fifty.get()), eOk);
  }

  // The dimension-block rebuild loaded besides the engine's modules, as the program loads it.
  static void loadTheRebuild() {
    static constexpr KvRxStaticModuleRecord kWithRebuild[] = {
        kModules[0],        kModules[1],
        kModules[2],        kModules[3],
        kModules[4],        {kvdbRecomputeDimBlockModuleName, createRecomputeDimBlockModule},
        {nullptr, nullptr},
    };
    kvrxSetStaticModuleTable(kWithRebuild);
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbRecomputeDimBlockModuleName)).get(), nullptr);
  }

  KvDbObjectId addLayer(const KvChar* name) {
    const KvSmartPtr<KvDbLayerTableRecord> layer = KvDbLayerTableRecord::createInstance();
    layer->putName(KvString(name));
    return openAs<KvDbSymbolTable>(database->layerTableId())->addRecord(layer.get());
  }

  // The annotative texts of the drawing's model space, and the count of its other entities.
  static std::vector<Text> textsOf(KvDbDatabase* drawing, int* others = nullptr) {
    std::vector<Text> texts;
    if (others) *others = 0;
    forEachModelSpaceEntity(drawing, [&](KvDbObjectId id) {
      if (id.objectErased()) return;
      const KvSmartPtr<KvDbMText> mtext = openAs<KvDbMText>(id, KvDb::openForReading);
      if (!mtext) {
        if (others) ++*others;
        return;
      }
      Text text;
      text.layer = mtext->fetchLayerName().toAnsi();
      for (KvResBufPtr item = mtext->xDataFor(KvString(u"ACAD")); item; item = item->nextInChain())
        if (item->groupCode() == 1000 && item->stringValue() == KvString(u"DSTYLE"))
          text.dimensionOverrides = true;
      const auto annotative = KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(mtext.get());
      text.annotative = annotative && annotative->isAnnotative(mtext.get());
      const KvDbObjectContextDataManager* manager =
          KvDbEntityImpl::of(mtext.get())->contextDataManager();
      const KvDbContextDataSubManager* scales =
          manager ? manager->subManager(KvString(u"ACDB_ANNOTATIONSCALES")) : nullptr;
      for (const KvDbContextDataEntry& entry :
           scales ? scales->entries() : std::vector<KvDbContextDataEntry>()) {
        const auto data = KvDbMTextObjectContextData::cast(entry.data.get());
        if (!data) continue;
        Representation r;
        r.scale = data->context() ? data->context()->fetchName().toAnsi() : "no scale";
        r.isDefault = data->isDefaultRepresentation();
        r.width = data->fetchWidth();
        r.height = data->fetchDefinedHeight();
        r.location = data->fetchLocation();
        text.representations.push_back(r);
      }
      std::sort(text.representations.begin(), text.representations.end(),
                [](const Representation& a, const Representation& b) { return a.scale < b.scale; });
      texts.push_back(text);
    });
    return texts;
  }

  // The text as it was made: two representations, the 1:50 one fifty times the size.
  std::vector<Representation> madeRepresentations() const {
    return {{"1:1", true, 10, 4, KvGePoint3d(2, 3, 0)},
            {"1:50", false, 500, 200, KvGePoint3d(2, 3, 0)}};
  }

  void expectOneTextAsMade(KvDbDatabase* drawing) {
    int others = 0;
    const std::vector<Text> texts = textsOf(drawing, &others);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(others, 0);
    EXPECT_EQ(texts[0].layer, "Dims");
    EXPECT_FALSE(texts[0].dimensionOverrides);
    EXPECT_TRUE(texts[0].annotative);
    EXPECT_EQ(texts[0].representations, madeRepresentations());
  }

  // The drawing saved as the file type and version and read again; null when either fails.
  KvSmartPtr<KvDbDatabase> readBack(int32_t fileType, KvDb::DwgVersion version) {
    const KvSmartPtr<KvMemoryStream> stream = saveDrawing(database.get(), fileType, version);
    return stream ? loadDrawing(stream.get()) : nullptr;
  }

  static std::string savedText(KvDbDatabase* drawing, int32_t fileType, KvDb::DwgVersion version) {
    const KvSmartPtr<KvMemoryStream> stream = saveDrawing(drawing, fileType, version);
    return stream ? contentsOf(stream.get()) : std::string();
  }

  KvDbObjectId textId;
  KvDbObjectContextPtr one;
  KvDbObjectContextPtr fifty;
};

// The 2004 DXF file shows what the save made: the reference in the text's place, its block of
// copies on per-scale layers that record their scale and former layer, and the recompose list.
TEST_F(AnnotativeDecompositionFile, A2004FileHoldsPerScaleCopiesInAnAnonymousBlock) {
  const std::string dxf = savedText(database.get(), 1, KvDb::kDwgAC1018);
  ASSERT_FALSE(dxf.empty());
  const std::vector<Groups> records = recordsOf(groupsOf(dxf));
  const std::string textHandle = textId.handleValue().toHexText().toAnsi();

  // The reference took the text's handle and is marked.
  const Groups* reference = nullptr;
  for (const Groups& r : records)
    if (valueOf(r, 0) == "INSERT" && valueOf(r, 5) == textHandle) reference = &r;
  ASSERT_NE(reference, nullptr) << "no INSERT with the text's handle " << textHandle;
  EXPECT_TRUE(hasGroup(*reference, 1001, "AcadAnnotativeMTextDecomposition"));
  EXPECT_EQ(valueOf(*reference, 8), "Dims");
  const std::string blockName = valueOf(*reference, 2);
  ASSERT_EQ(blockName.rfind("*U", 0), 0u) << blockName;

  // The block holds one copy per scale, on that scale's layer, without annotative data.
  std::vector<std::string> copyLayers;
  bool inBlock = false;
  for (const Groups& r : records) {
    if (valueOf(r, 0) == "BLOCK") inBlock = valueOf(r, 2) == blockName;
    if (valueOf(r, 0) == "ENDBLK") inBlock = false;
    if (inBlock && valueOf(r, 0) == "MTEXT") {
      copyLayers.push_back(valueOf(r, 8));
      EXPECT_FALSE(hasGroup(r, 1001, "AcadAnnotative"));
      // Only dimensions and tolerances take a DIMSCALE for their scale.
      EXPECT_FALSE(hasGroup(r, 1000, "DSTYLE"));
      EXPECT_EQ(valueOf(r, 41), copyLayers.size() == 1 ? "10.0" : "500.0");
    }
  }
  EXPECT_EQ(copyLayers, (std::vector<std::string>{"Dims @ 1", "Dims @ 50"}));

  // Each per-scale layer is marked and records its scale and the layer the text was on.
  std::string dimsHandle;
  for (const Groups& r : records)
    if (valueOf(r, 0) == "LAYER" && valueOf(r, 2) == "Dims") dimsHandle = valueOf(r, 5);
  ASSERT_FALSE(dimsHandle.empty());
  for (const char* name : {"Dims @ 1", "Dims @ 50"}) {
    SCOPED_TRACE(name);
    const Groups* layer = nullptr;
    for (const Groups& r : records)
      if (valueOf(r, 0) == "LAYER" && valueOf(r, 2) == name) layer = &r;
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(hasGroup(*layer, 1001, "AcadAnnotativeDecomposition"));
    const std::string dictionary = valueOf(*layer, 360);
    ASSERT_FALSE(dictionary.empty());
    std::string infoHandle;
    for (const Groups& r : records)
      if (valueOf(r, 0) == "DICTIONARY" && valueOf(r, 5) == dictionary)
        for (size_t i = 0; i + 1 < r.size(); ++i)
          if (r[i] == std::pair<int, std::string>{3, "ASDK_XREC_ANNO_SCALE_INFO"})
            infoHandle = r[i + 1].second;
    ASSERT_FALSE(infoHandle.empty());
    for (const Groups& r : records)
      if (valueOf(r, 0) == "XRECORD" && valueOf(r, 5) == infoHandle) {
        Groups items;
        bool data = false;
        for (const auto& g : r) {
          if (g == std::pair<int, std::string>{100, "AcDbXrecord"})
            data = true;
          else if (data && g.first != 280)
            items.push_back(g);
        }
        ASSERT_EQ(items.size(), 4u);
        EXPECT_EQ(items[0], (std::pair<int, std::string>{70, "1"}));
        EXPECT_EQ(items[1].first, 340);
        EXPECT_EQ(items[2], (std::pair<int, std::string>{340, dimsHandle}));
        EXPECT_EQ(items[3], (std::pair<int, std::string>{70, "-1"}));
      }
  }

  // The recompose list names the reference.
  bool listed = false;
  for (size_t i = 0; i < records.size(); ++i)
    if (valueOf(records[i], 0) == "DICTIONARY")
      for (size_t k = 0; k + 1 < records[i].size(); ++k)
        if (records[i][k] == std::pair<int, std::string>{3, "ACDB_RECOMPOSE_DATA"}) {
          const std::string handle = records[i][k + 1].second;
          for (const Groups& r : records)
            if (valueOf(r, 0) == "XRECORD" && valueOf(r, 5) == handle) {
              listed = true;
              EXPECT_TRUE(hasGroup(r, 90, "1"));
              EXPECT_TRUE(hasGroup(r, 330, textHandle));
            }
        }
  EXPECT_TRUE(listed) << "no ACDB_RECOMPOSE_DATA";

  // The save leaves the drawing as it was.
  expectOneTextAsMade(database.get());

  KvDxfAuditBatch folder("annodecomposed");
  folder.add("decomposed-2004.dxf", dxf);
  folder.check();
}

// Read back, the copies become the text again, with both representations on its own layer, and
// nothing of the decomposition stays: no reference, no per-scale layer.
TEST_F(AnnotativeDecompositionFile, FilesOfOlderVersionsReadBackAsTheAnnotativeText) {
  // What another application keeps in the text's extension dictionary comes back with it.
  {
    const KvSmartPtr<KvDbMText> mtext = openAs<KvDbMText>(textId);
    mtext->ensureExtensionDictionary();
    const KvSmartPtr<KvDbXrecord> own = KvDbXrecord::createInstance();
    KvDbDictionary::castByBuiltinClass(
        mtext->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get())
        ->store(KvString(u"OWN"), own.get());
    ASSERT_EQ(own->storeResBufChain(KvResBuf::createWithString(1, u"kept").get(), database.get()),
              eOk);
  }
  const struct {
    int32_t fileType;
    KvDb::DwgVersion version;
  } kCases[] = {{0, KvDb::kDwgAC1018},
                {0, KvDb::kDwgAC1015},
                {0, KvDb::kDwgAC1021},
                {1, KvDb::kDwgAC1018},
                {2, KvDb::kDwgAC1015}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "file type " << c.fileType << " version " << c.version);
    const KvSmartPtr<KvDbDatabase> loaded = readBack(c.fileType, c.version);
    ASSERT_TRUE(loaded);
    expectOneTextAsMade(loaded.get());
    const KvSmartPtr<KvDbMText> back =
        openAs<KvDbMText>(loaded->getObjectIdByHandle(textId.handleValue()), KvDb::openForReading);
    ASSERT_TRUE(back);
    const KvDbDictionaryPtr dictionary = KvDbDictionary::castByBuiltinClass(
        back->extensionDictionaryId().openOrThrow(KvDb::openForReading).get());
    ASSERT_TRUE(dictionary);
    const KvSmartPtr<KvDbXrecord> own =
        KvDbXrecord::cast(dictionary->openFor(KvString(u"OWN")).get());
    ASSERT_TRUE(own);
    KvResult status = eOk;
    const KvResBufPtr data = own->dataChain(loaded.get(), &status);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->stringValue(), KvString(u"kept"));
    const auto layers = openAs<KvDbSymbolTable>(loaded->layerTableId(), KvDb::openForReading);
    EXPECT_TRUE(layers->fetchRecordId(KvString(u"Dims @ 1")).isNull());
    EXPECT_TRUE(layers->fetchRecordId(KvString(u"Dims @ 50")).isNull());
  }
}

// 2010 and later hold annotation scaling: the text travels as it is.
TEST_F(AnnotativeDecompositionFile, VersionsWithAnnotationScalingKeepTheTextAsItIs) {
  KvDxfAuditBatch folder("annokept");
  const struct {
    int32_t fileType;
    KvDb::DwgVersion version;
  } kCases[] = {{0, KvDb::kDwgAC1024},
                {0, KvDb::kDwgAC1032},
                {1, KvDb::kDwgAC1024},
                {1, KvDb::kDwgAC1032},
                {2, KvDb::kDwgAC1027}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "file type " << c.fileType << " version " << c.version);
    const std::string bytes = savedText(database.get(), c.fileType, c.version);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.find("Decomposition"), std::string::npos);
    EXPECT_EQ(bytes.find("Dims @ "), std::string::npos);
    if (c.fileType == 1) {
      for (const Groups& r : recordsOf(groupsOf(bytes)))
        if (valueOf(r, 0) == "MTEXT") {
          EXPECT_EQ(valueOf(r, 8), "Dims");
          EXPECT_TRUE(hasGroup(r, 1001, "AcadAnnotative"));
        }
      folder.add("kept-" + std::to_string(c.version) + ".dxf", bytes);
    }
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(stream.get());
    ASSERT_TRUE(loaded);
    expectOneTextAsMade(loaded.get());
  }
  folder.check();
}

// Turning and moving the drawing's annotative texts moves every representation with them, and
// each file brings the moved representations back: the multiline text's at its new location
// and direction, the single-line text's 1:50 one at its own new place and rotation.
TEST_F(AnnotativeDecompositionFile, TransformedTextsBringTheirMovedRepresentationsBack) {
  constexpr double kPi = 3.14159265358979323846;
  const KvSmartPtr<KvDbText> text = KvDbText::createInstance();
  text->putTextString(KvString(u"Gap 3"));
  text->putPosition(KvGePoint3d(10, 0, 0));
  text->putHeight(2.5);
  const KvDbObjectId singleId =
      openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId())->addEntity(text.get());
  ASSERT_EQ(
      KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(text.get())->setAnnotative(text.get(), true),
      eOk);
  ASSERT_EQ(kvdbObjectContextPE(text.get())->attachContext(text.get(), fifty.get()), eOk);
  {
    const auto atFifty = KvDbTextObjectContextData::query(
        kvdbObjectContextPE(text.get())->contextDataFor(text.get(), fifty.get()).get());
    ASSERT_TRUE(atFifty);
    atFifty->putPosition(KvGePoint2d(20, 5));
    atFifty->putRotation(0.5);
  }
  const KvGeMatrix3d turn = KvGeMatrix3d::translationMatrix(KvGeVector3d(1, 2, 0)) *
                            KvGeMatrix3d::rotationMatrix(kPi / 2, KvGeVector3d(0, 0, 1));
  ASSERT_EQ(text->transformBy(turn), eOk);
  text->downgradeToRead();
  ASSERT_EQ(openAs<KvDbMText>(textId)->transformBy(turn), eOk);

  KvDxfAuditBatch folder("annomoved");
  const struct {
    int32_t fileType;
    KvDb::DwgVersion version;
  } kCases[] = {{0, KvDb::kDwgAC1032},
                {1, KvDb::kDwgAC1032},
                {0, KvDb::kDwgAC1024},
                {1, KvDb::kDwgAC1024},
                {2, KvDb::kDwgAC1027}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "file type " << c.fileType << " version " << c.version);
    const KvSmartPtr<KvMemoryStream> stream = saveDrawing(database.get(), c.fileType, c.version);
    ASSERT_TRUE(stream);
    if (c.fileType == 1)
      folder.add("moved-" + std::to_string(c.version) + ".dxf", contentsOf(stream.get()));
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(stream.get());
    ASSERT_TRUE(loaded);

    bool sawMText = false, sawText = false;
    forEachModelSpaceEntity(loaded.get(), [&](KvDbObjectId id) {
      const KvDbObjectPtr object = id.open();
      const KvDbObjectContextDataManager* manager =
          object ? KvDbEntityImpl::of(static_cast<KvDbEntity*>(object.get()))->contextDataManager()
                 : nullptr;
      const KvDbContextDataSubManager* scales =
          manager ? manager->subManager(KvString(u"ACDB_ANNOTATIONSCALES")) : nullptr;
      ASSERT_TRUE(scales);
      if (const auto mtext = KvDbMText::query(object.get())) {
        sawMText = true;
        EXPECT_TRUE(mtext->fetchLocation().isEqualTo(KvGePoint3d(-2, 4, 0)));
        ASSERT_EQ(scales->entries().size(), 2u);
        for (const KvDbContextDataEntry& entry : scales->entries()) {
          const auto data = KvDbMTextObjectContextData::cast(entry.data.get());
          ASSERT_TRUE(data);
          EXPECT_TRUE(data->fetchLocation().isEqualTo(KvGePoint3d(-2, 4, 0)))
              << data->fetchLocation().x << "," << data->fetchLocation().y;
          EXPECT_LT((data->fetchDirection() - KvGeVector3d(0, 1, 0)).length(), 1e-9);
        }
      } else if (const auto single = KvDbText::query(object.get())) {
        sawText = true;
        EXPECT_TRUE(single->fetchPosition().isEqualTo(KvGePoint3d(1, 12, 0)));
        EXPECT_NEAR(single->fetchRotation(), kPi / 2, 1e-9);
        ASSERT_EQ(scales->entries().size(), 2u);
        for (const KvDbContextDataEntry& entry : scales->entries()) {
          const auto data = KvDbTextObjectContextData::cast(entry.data.get());
          ASSERT_TRUE(data && data->context());
          const bool atFifty = data->context()->fetchName() == KvString(u"1:50");
          const KvGePoint2d expected = atFifty ? KvGePoint2d(-4, 22) : KvGePoint2d(1, 12);
          EXPECT_TRUE(data->fetchPosition().isEqualTo(expected))
              << data->fetchPosition().x << "," << data->fetchPosition().y;
          EXPECT_NEAR(data->fetchRotation(), atFifty ? 0.5 + kPi / 2 : kPi / 2, 1e-9);
        }
      }
    });
    EXPECT_TRUE(sawMText && sawText);
  }
  folder.check();
  (void)singleId;
}

// SAVEFIDELITY off: the text stays one entity on its layer, with the current scale's state as
// its default; with one representation only, it moves to its scale's layer and comes back.
TEST_F(AnnotativeDecompositionFile, WithoutFidelityOrASecondScaleTheTextStaysOneEntity) {
  host.assignSAVEFIDELITY(0);
  const std::string dxf = savedText(database.get(), 1, KvDb::kDwgAC1018);
  ASSERT_FALSE(dxf.empty());
  int texts = 0;
  for (const Groups& r : recordsOf(groupsOf(dxf))) {
    EXPECT_NE(valueOf(r, 0), "INSERT");
    if (valueOf(r, 0) == "MTEXT") {
      ++texts;
      EXPECT_EQ(valueOf(r, 8), "Dims");
    }
  }
  EXPECT_EQ(texts, 1);
  EXPECT_EQ(dxf.find("Dims @ "), std::string::npos);
  KvDxfAuditBatch folder("annofidelity");
  folder.add("no-fidelity-2004.dxf", dxf);
  const KvSmartPtr<KvMemoryStream> dwg = saveDrawing(database.get(), 0, KvDb::kDwgAC1018);
  ASSERT_TRUE(dwg);
  const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(dwg.get());
  ASSERT_TRUE(loaded);
  expectOneTextAsMade(loaded.get());

  // One representation, fidelity on: the text itself goes to "Dims @ 1" in the file.
  host.assignSAVEFIDELITY(1);
  {
    const KvSmartPtr<KvDbMText> mtext = openAs<KvDbMText>(textId);
    ASSERT_EQ(kvdbObjectContextPE(mtext.get())->detachContext(mtext.get(), fifty.get()), eOk);
  }
  const std::string single = savedText(database.get(), 1, KvDb::kDwgAC1018);
  int singles = 0;
  for (const Groups& r : recordsOf(groupsOf(single)))
    if (valueOf(r, 0) == "MTEXT") {
      ++singles;
      EXPECT_EQ(valueOf(r, 8), "Dims @ 1");
      EXPECT_EQ(valueOf(r, 5), textId.handleValue().toHexText().toAnsi());
    }
  EXPECT_EQ(singles, 1);
  folder.add("single-scale-2004.dxf", single);
  const KvSmartPtr<KvMemoryStream> back = KvMemoryStream::createNew(4096);
  back->writeBytes(single.data(), uint32_t(single.size()));
  back->moveTo(0, KvStreamBuf::kBegin);
  const KvSmartPtr<KvDbDatabase> reread = loadDrawing(back.get());
  ASSERT_TRUE(reread);
  const std::vector<Text> textsBack = textsOf(reread.get());
  ASSERT_EQ(textsBack.size(), 1u);
  EXPECT_EQ(textsBack[0].layer, "Dims");
  EXPECT_TRUE(textsBack[0].annotative);
  EXPECT_EQ(textsBack[0].representations,
            std::vector<Representation>{madeRepresentations().front()});
  folder.check();
}

// Per-scale layer names: a second text of the same layer and scale shares the layer made for
// the first; a layer of the drawing's own that happens to have a per-scale name keeps it, and
// the copies take a numbered name instead.
TEST_F(AnnotativeDecompositionFile, PerScaleLayersAreSharedAndNeverTakeTheDrawingsOwnNames) {
  const KvDbObjectId own = addLayer(u"Dims @ 50");
  {
    const KvSmartPtr<KvDbMText> second = KvDbMText::createInstance();
    second->putContents(KvString(u"Gap 2"));
    second->putLocation(KvGePoint3d(20, 3, 0));
    second->putWidth(6);
    second->putTextHeight(2.5);
    openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId())->addEntity(second.get());
    ASSERT_EQ(second->setLayerByName(KvString(u"Dims")), eOk);
    ASSERT_EQ(KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(second.get())
                  ->setAnnotative(second.get(), true),
              eOk);
    ASSERT_EQ(kvdbObjectContextPE(second.get())->attachContext(second.get(), fifty.get()), eOk);
  }
  const std::string dxf = savedText(database.get(), 1, KvDb::kDwgAC1018);
  ASSERT_FALSE(dxf.empty());
  std::vector<std::string> layers;
  std::vector<std::string> copyLayers;
  std::string ownName;
  for (const Groups& r : recordsOf(groupsOf(dxf))) {
    if (valueOf(r, 0) == "LAYER") {
      layers.push_back(valueOf(r, 2));
      if (valueOf(r, 5) == own.handleValue().toHexText().toAnsi()) {
        ownName = valueOf(r, 2);
        EXPECT_FALSE(hasGroup(r, 1001, "AcadAnnotativeDecomposition"));
      }
    }
    if (valueOf(r, 0) == "MTEXT") copyLayers.push_back(valueOf(r, 8));
  }
  EXPECT_EQ(ownName, "Dims @ 50");
  std::sort(layers.begin(), layers.end());
  EXPECT_EQ(std::count(layers.begin(), layers.end(), "Dims @ 1"), 1);
  EXPECT_EQ(std::count(layers.begin(), layers.end(), "Dims @ 50 (1)"), 1);
  std::sort(copyLayers.begin(), copyLayers.end());
  EXPECT_EQ(copyLayers,
            (std::vector<std::string>{"Dims @ 1", "Dims @ 1", "Dims @ 50 (1)", "Dims @ 50 (1)"}));
  KvDxfAuditBatch folder("annolayers");
  folder.add("shared-layers-2004.dxf", dxf);
  folder.check();

  // Both texts come back whole; the drawing's own layer stays.
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
  stream->writeBytes(dxf.data(), uint32_t(dxf.size()));
  stream->moveTo(0, KvStreamBuf::kBegin);
  const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(stream.get());
  ASSERT_TRUE(loaded);
  int others = 0;
  const std::vector<Text> texts = textsOf(loaded.get(), &others);
  EXPECT_EQ(others, 0);
  ASSERT_EQ(texts.size(), 2u);
  for (const Text& t : texts) {
    EXPECT_EQ(t.layer, "Dims");
    EXPECT_EQ(t.representations.size(), 2u);
  }
  EXPECT_FALSE(openAs<KvDbSymbolTable>(loaded->layerTableId(), KvDb::openForReading)
                   ->fetchRecordId(KvString(u"Dims @ 50"))
                   .isNull());
}

// The DIMSCALE a DIMENSION record overrides, or a negative value when it overrides none.
double dimscaleOf(const Groups& record) {
  for (size_t i = 0; i + 1 < record.size(); ++i)
    if (record[i] == std::pair<int, std::string>{1070, "40"} && record[i + 1].first == 1040)
      return std::stod(record[i + 1].second);
  return -1;
}

// An annotative dimension of two scales is copied per scale like any annotative object, each copy
// with its scale's DIMSCALE, and comes back as the annotative dimension with both representations
// on its own layer: each representation keeps a block of its own and no other dimension block, and
// no block of copies, stays in the drawing.
TEST_F(AnnotativeDecompositionFile, AnAnnotativeDimensionComesBackWhole) {
  // The program loads the rebuild when a drawing needs it: here each scale's block is built.
  ASSERT_NO_FATAL_FAILURE(loadTheRebuild());
  KvDbObjectId dimensionId;
  {
    const KvSmartPtr<KvDbRotatedDimension> d = KvDbRotatedDimension::createInstance();
    d->putXLine1Point(KvGePoint3d(0, 0, 0));
    d->putXLine2Point(KvGePoint3d(30, 0, 0));
    d->putDimLinePoint(KvGePoint3d(15, 8, 0));
    dimensionId = openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId())->addEntity(d.get());
    ASSERT_EQ(d->setLayerByName(KvString(u"Dims")), eOk);
    ASSERT_EQ(KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(d.get())->setAnnotative(d.get(), true),
              eOk);
    ASSERT_EQ(kvdbObjectContextPE(d.get())->attachContext(d.get(), fifty.get()), eOk);
  }
  const std::string dxf = savedText(database.get(), 1, KvDb::kDwgAC1018);
  ASSERT_FALSE(dxf.empty());
  const std::vector<Groups> records = recordsOf(groupsOf(dxf));
  const Groups* reference = nullptr;
  for (const Groups& r : records) {
    if (valueOf(r, 0) == "INSERT" &&
        valueOf(r, 5) == dimensionId.handleValue().toHexText().toAnsi())
      reference = &r;
    // No dimension stays in model space: the copies are all in the block.
    if (valueOf(r, 0) == "DIMENSION") EXPECT_NE(valueOf(r, 8), "Dims");
  }
  ASSERT_NE(reference, nullptr) << "no INSERT took the dimension's handle";
  EXPECT_TRUE(hasGroup(*reference, 1001, "AcadAnnotativeDecomposition"));
  EXPECT_EQ(valueOf(*reference, 8), "Dims");
  const std::string blockName = valueOf(*reference, 2);
  ASSERT_EQ(blockName.rfind("*U", 0), 0u) << blockName;
  std::vector<std::pair<std::string, double>> copies;
  bool inBlock = false;
  for (const Groups& r : records) {
    if (valueOf(r, 0) == "BLOCK") inBlock = valueOf(r, 2) == blockName;
    if (valueOf(r, 0) == "ENDBLK") inBlock = false;
    if (inBlock && valueOf(r, 0) == "DIMENSION") {
      copies.emplace_back(valueOf(r, 8), dimscaleOf(r));
      EXPECT_FALSE(hasGroup(r, 1001, "AcadAnnotative"));
      // Each copy draws through a block of its own.
      EXPECT_EQ(valueOf(r, 2).rfind("*D", 0), 0u) << valueOf(r, 2);
    }
  }
  EXPECT_EQ(copies,
            (std::vector<std::pair<std::string, double>>{{"Dims @ 1", 1.0}, {"Dims @ 50", 50.0}}));
  KvDxfAuditBatch folder("annodimension");
  folder.add("dimension-2004.dxf", dxf);
  folder.check();

  for (int32_t fileType : {0, 1}) {
    SCOPED_TRACE(fileType);
    const KvSmartPtr<KvMemoryStream> stream =
        saveDrawing(database.get(), fileType, KvDb::kDwgAC1018);
    ASSERT_TRUE(stream);
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(stream.get());
    ASSERT_TRUE(loaded);
    const std::vector<KvDbObjectId> dimensions = modelSpaceEntitiesOf<KvDbDimension>(loaded.get());
    ASSERT_EQ(dimensions.size(), 1u);
    EXPECT_EQ(dimensions[0].handleValue(), dimensionId.handleValue());
    EXPECT_TRUE(modelSpaceEntitiesOf<KvDbBlockReference>(loaded.get()).empty());
    const KvSmartPtr<KvDbDimension> back =
        openAs<KvDbDimension>(dimensions[0], KvDb::openForReading);
    EXPECT_EQ(back->fetchLayerName(), KvString(u"Dims"));
    const auto annotative = KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(back.get());
    EXPECT_TRUE(annotative && annotative->isAnnotative(back.get()));
    const KvDbContextDataSubManager* scales = KvDbEntityImpl::of(back.get())
                                                  ->contextDataManager()
                                                  ->subManager(KvString(u"ACDB_ANNOTATIONSCALES"));
    ASSERT_NE(scales, nullptr);
    std::vector<std::string> names;
    std::vector<KvDbObjectId> blocks;
    for (const KvDbContextDataEntry& e : scales->entries()) {
      names.push_back(e.data && e.data->context() ? e.data->context()->fetchName().toAnsi() : "?");
      const auto data = KvDbDimensionObjectContextData::cast(e.data.get());
      ASSERT_TRUE(data);
      const KvDbObjectId block = data->fetchBlockId();
      ASSERT_FALSE(block.isNull()) << names.back();
      EXPECT_FALSE(block.objectErased()) << names.back();
      EXPECT_EQ(std::count(blocks.begin(), blocks.end(), block), 0) << names.back();
      blocks.push_back(block);
      if (data->isDefaultRepresentation()) EXPECT_EQ(back->fetchDimBlockId(), block);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"1:1", "1:50"}));
    const KvSmartPtr<KvDbSymbolTable> table =
        openAs<KvDbSymbolTable>(loaded->blockTableId(), KvDb::openForReading);
    for (KvSmartPtr<KvDbSymbolTableIterator> it = table->newIterator(); !it->done(); it->step()) {
      if (it->recordId().objectErased()) continue;
      const KvSmartPtr<KvDbBlockTableRecord> block =
          openAs<KvDbBlockTableRecord>(it->recordId(), KvDb::openForReading);
      const std::string name = block->fetchName().toAnsi();
      EXPECT_NE(name.rfind("*U", 0), 0u) << "a block of copies stayed: " << name;
      if (name.rfind("*D", 0) == 0)
        EXPECT_EQ(std::count(blocks.begin(), blocks.end(), it->recordId()), 1)
            << "a dimension block no representation names: " << name;
    }
  }
}

// What a drawing read back holds of its blocks and of its dimensions' blocks: every live block
// but the spaces with its entities by class, the block of each dimension and of each of its
// representations by name, and every *D block that neither a dimension nor a representation
// names.
struct DimensionBlocks {
  std::vector<std::string> blocks;
  std::vector<std::string> dimensions;
  std::vector<std::string> unreferenced;
};

DimensionBlocks dimensionBlocksOf(KvDbDatabase* drawing) {
  DimensionBlocks found;
  auto nameOf = [](KvDbObjectId id) {
    if (id.isNull() || id.objectErased()) return std::string("none");
    const KvSmartPtr<KvDbBlockTableRecord> block =
        KvDbBlockTableRecord::query(id.openOrThrow(KvDb::openForReading).get());
    return block ? block->fetchName().toAnsi() : std::string("?");
  };
  std::vector<std::string> named;
  forEachModelSpaceEntity(drawing, [&](KvDbObjectId id) {
    if (id.objectErased()) return;
    const KvSmartPtr<KvDbDimension> dimension =
        KvDbDimension::query(id.openOrThrow(KvDb::openForReading).get());
    if (!dimension) return;
    std::string line = nameOf(dimension->fetchDimBlockId());
    named.push_back(line);
    const KvDbObjectContextDataManager* manager =
        KvDbEntityImpl::of(dimension.get())->contextDataManager();
    if (const KvDbContextDataSubManager* scales =
            manager ? manager->subManager(KvString(u"ACDB_ANNOTATIONSCALES")) : nullptr)
      for (const KvDbContextDataEntry& e : scales->entries()) {
        const auto data = KvDbDimensionObjectContextData::cast(e.data.get());
        if (!data) continue;
        const std::string block = nameOf(data->fetchBlockId());
        named.push_back(block);
        line += std::string(" | ") + (data->context() ? data->context()->fetchName().toAnsi() : "?") +
                (data->isDefaultRepresentation() ? " (default) " : " ") + block;
      }
    found.dimensions.push_back(line);
  });
  const KvSmartPtr<KvDbSymbolTable> table = KvSmartPtr<KvDbSymbolTable>::queryFrom(
      drawing->blockTableId().openOrThrow(KvDb::openForReading).get());
  for (KvSmartPtr<KvDbSymbolTableIterator> it = table->newIterator(); !it->done(); it->step()) {
    if (it->recordId().objectErased()) continue;
    const KvSmartPtr<KvDbBlockTableRecord> block =
        KvDbBlockTableRecord::query(it->recordId().openOrThrow(KvDb::openForReading).get());
    std::string name = block->fetchName().toAnsi();
    if (name.rfind("*Model_Space", 0) == 0 || name.rfind("*Paper_Space", 0) == 0) continue;
    std::map<std::string, int> counts;
    for (KvDbObjectIteratorPtr e = block->newEntityIterator(); !e->done(); e->step())
      if (!e->objectId().objectErased())
        ++counts[e->objectId().openOrThrow(KvDb::openForReading)->dynamicClass()->dxfClassName().toAnsi()];
    std::string line = name + ":";
    for (const auto& [kind, count] : counts)
      line += " " + std::to_string(count) + " " + kind;
    found.blocks.push_back(line);
    if (name.rfind("*D", 0) == 0 && std::count(named.begin(), named.end(), name) == 0)
      found.unreferenced.push_back(name);
  }
  return found;
}

// A file of 2000 to 2007 holds an annotative dimension of two scales as per-scale copies, each
// drawing through a *D block of its own; reading it back puts the dimension together with those
// blocks as its representations'. Whether the dimension-block module is loaded in the process
// makes no difference: the read rebuilds nothing, and no *D block is left that nothing names.
TEST_F(AnnotativeDecompositionFile, ARecomposedDimensionKeepsTheBlocksOfItsFileWithOrWithoutTheRebuild) {
  ASSERT_NO_FATAL_FAILURE(loadTheRebuild());
  const KvString rebuild(kvdbRecomputeDimBlockModuleName);
  {
    const KvSmartPtr<KvDbLine> line = KvDbLine::createInstance();
    line->putStartPoint(KvGePoint3d(0, 0, 0));
    line->putEndPoint(KvGePoint3d(30, 0, 0));
    const KvDbObjectId lineId =
        openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId())->addEntity(line.get());
    const KvSmartPtr<KvDbRotatedDimension> d = KvDbRotatedDimension::createInstance();
    d->putXLine1Point(KvGePoint3d(0, 0, 0));
    d->putXLine2Point(KvGePoint3d(30, 0, 0));
    d->putDimLinePoint(KvGePoint3d(15, 8, 0));
    const KvDbObjectId id =
        openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId())->addEntity(d.get());
    ASSERT_EQ(d->setLayerByName(KvString(u"Dims")), eOk);
    ASSERT_EQ(KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(d.get())->setAnnotative(d.get(), true),
              eOk);
    ASSERT_EQ(kvdbObjectContextPE(d.get())->attachContext(d.get(), fifty.get()), eOk);
    // Associated with the line, as a drawn dimension is: the read hands the association from the
    // first copy over to the dimension it puts together, which changes that copy.
    const KvDbDimAssocPtr association = KvDbDimAssoc::createInstance();
    association->setDimensionId(id);
    const KvSmartPtr<KvDbOsnapPointRef> end = KvDbOsnapPointRef::createInstance();
    end->snapType = KvDbOsnapPointRef::kEndPoint;
    end->mainPath.ids = {lineId};
    association->setPointRef(0, end.get());
    d->ensureExtensionDictionary();
    const KvSmartPtr<KvDbDictionary> dictionary =
        openAs<KvDbDictionary>(d->extensionDictionaryId());
    const KvDbObjectId associationId =
        dictionary->store(KvString(kvdbDimAssocKey), association.get());
    d->attachPersistentReactor(associationId);
    lineId.openOrThrow(KvDb::openForWriting)->attachPersistentReactor(associationId);
  }
  struct Case {
    const char* name;
    int32_t fileType;
    KvDb::DwgVersion version;
  };
  const Case cases[] = {
      {"DXF 2000", kFileTypeAsciiDxf, KvDb::kDwgAC1015},
      {"binary DXF 2000", kFileTypeBinaryDxf, KvDb::kDwgAC1015},
      {"DXF 2007", kFileTypeAsciiDxf, KvDb::kDwgAC1021},
  };
  std::vector<KvSmartPtr<KvMemoryStream>> files;
  for (const Case& c : cases) {
    files.push_back(saveDrawing(database.get(), c.fileType, c.version));
    ASSERT_TRUE(files.back()) << c.name;
  }
  auto readAll = [&](const char* how) -> std::vector<DimensionBlocks> {
    std::vector<DimensionBlocks> read;
    for (size_t i = 0; i < files.size(); ++i) {
      SCOPED_TRACE(std::string(cases[i].name) + ", " + how);
      files[i]->moveTo(0, KvStreamBuf::kBegin);
      const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(files[i].get());
      EXPECT_TRUE(loaded);
      read.push_back(loaded ? dimensionBlocksOf(loaded.get()) : DimensionBlocks());
      const DimensionBlocks& back = read.back();
      EXPECT_EQ(back.dimensions.size(), 1u);
      // The dimension's own block and one block for each of the two scales.
      for (const std::string& dimension : back.dimensions)
        EXPECT_EQ(std::count(dimension.begin(), dimension.end(), '|'), 2) << dimension;
      EXPECT_EQ(back.unreferenced, std::vector<std::string>()) << "a *D block nothing names";
    }
    return read;
  };
  const std::vector<DimensionBlocks> loaded = readAll("the rebuild loaded");
  ASSERT_TRUE(kvrxDynamicLinker()->closeModule(rebuild));
  ASSERT_EQ(kvrxDynamicLinker()->findModule(rebuild).get(), nullptr);
  const std::vector<DimensionBlocks> unloaded = readAll("the rebuild not loaded");
  ASSERT_EQ(loaded.size(), unloaded.size());
  for (size_t i = 0; i < loaded.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(loaded[i].dimensions, unloaded[i].dimensions);
    EXPECT_EQ(loaded[i].blocks, unloaded[i].blocks);
  }
}

// One representation of an annotative block reference or of one of its attributes.
struct Placement {
  std::string scale;
  bool isDefault = false;
  KvGePoint3d position;
  double factor = 0;  // the reference's x scale; 0 for an attribute
  bool operator==(const Placement& o) const {
    return scale == o.scale && isDefault == o.isDefault && position.isEqualTo(o.position) &&
           std::fabs(factor - o.factor) < 1e-9;
  }
};

std::ostream& operator<<(std::ostream& out, const Placement& p) {
  return out << p.scale << (p.isDefault ? " (default)" : "") << " at (" << p.position.x << ", "
             << p.position.y << ") x" << p.factor;
}

// What a drawing shows of its block references in model space: each one's block, layer,
// annotative state and representations, and the same of its attributes.
struct Reference {
  std::string block;
  std::string layer;
  bool annotative = false;
  std::vector<Placement> placements;
  std::vector<std::string> attributes;  // tag=text on layer
  std::vector<std::vector<Placement>> attributePlacements;
  bool operator==(const Reference& o) const {
    return block == o.block && layer == o.layer && annotative == o.annotative &&
           placements == o.placements && attributes == o.attributes &&
           attributePlacements == o.attributePlacements;
  }
};

std::ostream& operator<<(std::ostream& out, const Reference& r) {
  out << r.block << " on " << r.layer << (r.annotative ? " annotative" : "") << ":";
  for (const Placement& p : r.placements)
    out << " [" << p << "]";
  for (size_t i = 0; i < r.attributes.size(); ++i) {
    out << " " << r.attributes[i] << ":";
    for (const Placement& p : r.attributePlacements[i])
      out << " [" << p << "]";
  }
  return out;
}

const KvDbContextDataSubManager* annotationScalesOf(const KvDbEntity* entity) {
  const KvDbObjectContextDataManager* manager = KvDbEntityImpl::of(entity)->contextDataManager();
  return manager ? manager->subManager(KvString(u"ACDB_ANNOTATIONSCALES")) : nullptr;
}

template <class Data, class Fn>
std::vector<Placement> placementsOf(const KvDbEntity* entity, Fn&& fill) {
  std::vector<Placement> out;
  if (const KvDbContextDataSubManager* scales = annotationScalesOf(entity))
    for (const KvDbContextDataEntry& e : scales->entries()) {
      const auto data = Data::cast(e.data.get());
      if (!data) continue;
      Placement p;
      p.scale = data->context() ? data->context()->fetchName().toAnsi() : "no scale";
      p.isDefault = data->isDefaultRepresentation();
      fill(*data, p);
      out.push_back(p);
    }
  std::sort(out.begin(), out.end(),
            [](const Placement& a, const Placement& b) { return a.scale < b.scale; });
  return out;
}

std::vector<Reference> referencesOf(KvDbDatabase* drawing) {
  std::vector<Reference> found;
  forEachModelSpaceEntity(drawing, [&](KvDbObjectId id) {
    if (id.objectErased()) return;
    const KvSmartPtr<KvDbBlockReference> insert =
        KvDbBlockReference::query(id.openOrThrow(KvDb::openForReading).get());
    if (!insert) return;
    Reference r;
    const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::query(
        insert->blockRecordId().openOrThrow(KvDb::openForReading).get());
    r.block = block ? block->fetchName().toAnsi() : "?";
    r.layer = insert->fetchLayerName().toAnsi();
    const auto annotative = KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(insert.get());
    r.annotative = annotative && annotative->isAnnotative(insert.get());
    r.placements = placementsOf<KvDbBlkRefObjectContextData>(
        insert.get(), [](const KvDbBlkRefObjectContextData& d, Placement& p) {
          p.position = d.fetchPosition();
          p.factor = d.fetchScaleFactors()[0];
        });
    for (KvDbObjectIteratorPtr it = insert->attributeIterator(); !it->done(); it->step()) {
      const KvSmartPtr<KvDbAttribute> a = KvDbAttribute::query(it->entity().get());
      if (!a) continue;
      r.attributes.push_back(std::string(a->fetchTag().toAnsi()) + "=" +
                             std::string(a->fetchTextString().toAnsi()) + " on " +
                             std::string(a->fetchLayerName().toAnsi()));
      r.attributePlacements.push_back(placementsOf<KvDbTextObjectContextData>(
          a.get(), [](const KvDbTextObjectContextData& d, Placement& p) {
            p.position = KvGePoint3d(d.fetchPosition().x, d.fetchPosition().y, 0);
          }));
    }
    found.push_back(r);
  });
  return found;
}

// A reference to an annotative block is annotative through its block: saved for 2004 it becomes
// per-scale reference copies, each with its attribute where that scale places it, and it comes
// back from every older file as the one reference with its representations and its attribute's,
// on its own layer, with no block of copies left. Files that hold annotation scaling keep it.
TEST_F(AnnotativeDecompositionFile, AReferenceToAnAnnotativeBlockComesBackWithItsAttributes) {
  openAs<KvDbMText>(textId)->setErased(true);
  addLayer(u"Marks");
  KvDbObjectId blockId;
  {
    const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
    block->putName(KvString(u"Tag"));
    blockId = openAs<KvDbSymbolTable>(database->blockTableId())->addRecord(block.get());
    const KvSmartPtr<KvDbCircle> circle = KvDbCircle::createInstance();
    circle->putRadius(1);
    block->addEntity(circle.get());
    const KvSmartPtr<KvDbAttributeDefinition> definition =
        KvDbAttributeDefinition::createInstance();
    definition->putTag(KvString(u"NO"));
    definition->putPosition(KvGePoint3d(2, 0, 0));
    definition->putHeight(0.5);
    block->addEntity(definition.get());
    const KvSmartPtr<KvDbAttributeDefinition> note = KvDbAttributeDefinition::createInstance();
    note->putTag(KvString(u"NOTE"));
    note->putPosition(KvGePoint3d(0, -2, 0));
    note->putHeight(0.5);
    note->convertIntoMTextAttributeDefinition(true);
    block->addEntity(note.get());
  }
  KvDbObjectId referenceId;
  {
    const KvSmartPtr<KvDbBlockReference> insert = KvDbBlockReference::createInstance();
    insert->putBlockRecordId(blockId);
    insert->putPosition(KvGePoint3d(10, 20, 0));
    referenceId =
        openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId())->addEntity(insert.get());
    ASSERT_EQ(insert->setLayerByName(KvString(u"Marks")), eOk);
    const KvDbAttributePtr a = KvDbAttribute::createInstance();
    a->putTag(KvString(u"NO"));
    a->putTextString(KvString(u"7"));
    a->putPosition(KvGePoint3d(12, 20, 0));
    a->putHeight(0.5);
    insert->appendAttribute(a.get());
    ASSERT_EQ(a->setLayerByName(KvString(u"Marks")), eOk);
    if (!KvDbEntityImpl::of(a.get())->contextDataManager())
      KvDbEntityImpl::of(a.get())->createContextDataManager();
    // A multiline attribute, whose copies a save marks for the reader.
    const KvDbAttributePtr note = KvDbAttribute::createInstance();
    note->putTag(KvString(u"NOTE"));
    note->putPosition(KvGePoint3d(10, 18, 0));
    note->putHeight(0.5);
    note->convertIntoMTextAttribute(true);
    note->putTextString(KvString(u"two words"));
    insert->appendAttribute(note.get());
    ASSERT_EQ(note->setLayerByName(KvString(u"Marks")), eOk);
    if (!KvDbEntityImpl::of(note.get())->contextDataManager())
      KvDbEntityImpl::of(note.get())->createContextDataManager();
  }
  {
    const KvSmartPtr<KvDbBlockTableRecord> block = openAs<KvDbBlockTableRecord>(blockId);
    ASSERT_EQ(KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(block.get())
                  ->setAnnotative(block.get(), true),
              eOk);
  }
  {
    const KvSmartPtr<KvDbBlockReference> insert = openAs<KvDbBlockReference>(referenceId);
    ASSERT_EQ(kvdbObjectContextPE(insert.get())->attachContext(insert.get(), fifty.get()), eOk);
  }
  const std::vector<Reference> made = referencesOf(database.get());
  ASSERT_EQ(made.size(), 1u);
  // The attribute's 1:50 place is its definition's under the reference at fifty times the size.
  ASSERT_EQ(made[0].placements,
            (std::vector<Placement>{{"1:1", true, KvGePoint3d(10, 20, 0), 1},
                                    {"1:50", false, KvGePoint3d(10, 20, 0), 50}}))
      << made[0];
  ASSERT_EQ(
      made[0].attributePlacements,
      (std::vector<std::vector<Placement>>{
          {{"1:1", true, KvGePoint3d(12, 20, 0), 0}, {"1:50", false, KvGePoint3d(110, 20, 0), 0}},
          {{"1:1", true, KvGePoint3d(10, 18, 0), 0}, {"1:50", false, KvGePoint3d(10, -80, 0), 0}}}))
      << made[0];
  ASSERT_TRUE(made[0].annotative);

  // The 2004 file: the reference's place holds a marked reference to a block of two copies.
  const std::string dxf = savedText(database.get(), 1, KvDb::kDwgAC1018);
  ASSERT_FALSE(dxf.empty());
  const std::vector<Groups> records = recordsOf(groupsOf(dxf));
  const Groups* reference = nullptr;
  for (const Groups& r : records)
    if (valueOf(r, 0) == "INSERT" &&
        valueOf(r, 5) == referenceId.handleValue().toHexText().toAnsi())
      reference = &r;
  ASSERT_NE(reference, nullptr) << "no INSERT kept the reference's handle";
  EXPECT_TRUE(hasGroup(*reference, 1001, "AcadAnnotativeDecomposition"));
  EXPECT_EQ(valueOf(*reference, 8), "Marks");
  const std::string blockName = valueOf(*reference, 2);
  ASSERT_EQ(blockName.rfind("*U", 0), 0u) << blockName;
  std::vector<std::string> copies;
  std::vector<std::string> attributeCopies;
  bool inBlock = false;
  for (const Groups& r : records) {
    if (valueOf(r, 0) == "BLOCK") inBlock = valueOf(r, 2) == blockName;
    if (valueOf(r, 0) == "ENDBLK") inBlock = false;
    if (!inBlock) continue;
    if (valueOf(r, 0) == "INSERT") {
      EXPECT_EQ(valueOf(r, 2), "Tag");
      EXPECT_FALSE(hasGroup(r, 1001, "AcadAnnotative"));
      copies.push_back(valueOf(r, 8) + " x" + (valueOf(r, 41).empty() ? "1.0" : valueOf(r, 41)));
    }
    if (valueOf(r, 0) == "ATTRIB" && valueOf(r, 2) == "NO")
      attributeCopies.push_back(valueOf(r, 10) + "," + valueOf(r, 20));
  }
  EXPECT_EQ(copies, (std::vector<std::string>{"Marks @ 1 x1.0", "Marks @ 50 x50.0"}));
  EXPECT_EQ(attributeCopies, (std::vector<std::string>{"12.0,20.0", "110.0,20.0"}));
  EXPECT_EQ(referencesOf(database.get()), made) << "the save changed the drawing";
  {
    KvArray<KvDbObjectId> listed;
    openAs<KvDbBlockTableRecord>(blockId, KvDb::openForReading)->blockReferenceIds(listed);
    EXPECT_EQ(listed.length(), 1);
    EXPECT_TRUE(listed.length() == 1 && listed[0] == referenceId) << "the block lost its reference";
  }
  KvDxfAuditBatch folder("annoreference");
  folder.add("reference-2004.dxf", dxf);

  const struct {
    int32_t fileType;
    KvDb::DwgVersion version;
  } kCases[] = {{0, KvDb::kDwgAC1018}, {0, KvDb::kDwgAC1015}, {0, KvDb::kDwgAC1021},
                {1, KvDb::kDwgAC1018}, {2, KvDb::kDwgAC1015}, {0, KvDb::kDwgAC1024},
                {0, KvDb::kDwgAC1032}, {1, KvDb::kDwgAC1032}, {0, KvDb::kDwgAC1012},
                {0, KvDb::kDwgAC1014}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "file type " << c.fileType << " version " << c.version);
    const KvSmartPtr<KvMemoryStream> stream = saveDrawing(database.get(), c.fileType, c.version);
    ASSERT_TRUE(stream);
    if (c.version >= KvDb::kDwgAC1024) {
      const std::string bytes = contentsOf(stream.get());
      EXPECT_EQ(bytes.find("Decomposition"), std::string::npos);
      if (c.fileType == 1) folder.add("reference-" + std::to_string(c.version) + ".dxf", bytes);
      stream->moveTo(0, KvStreamBuf::kBegin);
    }
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(stream.get());
    ASSERT_TRUE(loaded);
    // Every layer the file's entities name is in it.
    {
      struct Findings : KvDbAuditInfo {
        void printErrorText(const KvString& name, const KvString& value,
                            const KvString& validation, const KvString&) override {
          text += std::string((name + u" | " + value + u" | " + validation).toAnsi()) + "\n";
        }
        std::string text;
      } audit;
      audit.setFixErrors(false);
      loaded->runAudit(&audit);
      EXPECT_EQ(audit.numErrors(), 0) << audit.text;
    }
    const std::vector<Reference> back = referencesOf(loaded.get());
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0], made[0]);
    EXPECT_EQ(modelSpaceEntitiesOf<KvDbBlockReference>(loaded.get()).front().handleValue(),
              referenceId.handleValue());
    // The reader's marks do not stay on what it put back together.
    const KvSmartPtr<KvDbBlockReference> whole = openAs<KvDbBlockReference>(
        loaded->getObjectIdByHandle(referenceId.handleValue()), KvDb::openForReading);
    for (KvDbObjectIteratorPtr it = whole->attributeIterator(); !it->done(); it->step())
      EXPECT_EQ(it->entity()->xDataFor(KvString(kvdbMAttdefDecompositionMark)), nullptr);
    EXPECT_EQ(whole->xDataFor(KvString(kvdbDecompositionMark)), nullptr);
    KvArray<KvDbObjectId> listed;
    openAs<KvDbBlockTableRecord>(whole->blockRecordId(), KvDb::openForReading)
        ->blockReferenceIds(listed);
    EXPECT_EQ(listed.length(), 1);
    EXPECT_TRUE(listed.length() == 1 && listed[0] == whole->id()) << "the block lists another";
    const KvSmartPtr<KvDbSymbolTable> table =
        openAs<KvDbSymbolTable>(loaded->blockTableId(), KvDb::openForReading);
    for (KvSmartPtr<KvDbSymbolTableIterator> it = table->newIterator(); !it->done(); it->step()) {
      if (it->recordId().objectErased()) continue;
      const std::string name =
          openAs<KvDbBlockTableRecord>(it->recordId(), KvDb::openForReading)->fetchName().toAnsi();
      EXPECT_NE(name.rfind("*U", 0), 0u) << "a block of copies stayed: " << name;
    }
  }
  folder.check();
}

// Another writer's form of an annotative reference with annotative attributes: the reference,
// marked "AcadAnnotativeAttributeDecomposition", shows a block that holds one reference per
// scale. Read back it is one reference to the annotative block again, with its own
// representations, extended data and extension dictionary, the block representation of the first
// nested reference, and each attribute with the representation every nested reference gave it.
// A block that holds anything but references stays as it is.
TEST_F(AnnotativeDecompositionFile, NestedPerScaleReferencesComeBackAsOneReference) {
  openAs<KvDbMText>(textId)->setErased(true);
  const KvDbObjectId marks = addLayer(u"Marks");
  KvDbObjectId tagId;
  {
    const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::createInstance();
    block->putName(KvString(u"Tag"));
    tagId = openAs<KvDbSymbolTable>(database->blockTableId())->addRecord(block.get());
    const KvSmartPtr<KvDbAttributeDefinition> definition =
        KvDbAttributeDefinition::createInstance();
    definition->putTag(KvString(u"NO"));
    definition->putPosition(KvGePoint3d(2, 0, 0));
    block->addEntity(definition.get());
    ASSERT_EQ(KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(block.get())
                  ->setAnnotative(block.get(), true),
              eOk);
  }
  // An anonymous block of one reference per scale (or, for the second case, a circle too), and
  // the marked reference that shows it.
  auto build = [&](bool withCircle, KvDbObjectId& outerId, KvDbObjectId& holderId) {
    const KvSmartPtr<KvDbBlockTableRecord> holder = KvDbBlockTableRecord::createInstance();
    holder->putName(KvString(u"*U"));
    holderId = openAs<KvDbSymbolTable>(database->blockTableId())->addRecord(holder.get());
    const struct {
      const KvDbObjectContext* scale;
      double factor;
      KvGePoint3d attribute;
    } kNested[] = {{one.get(), 1, KvGePoint3d(12, 20, 0)},
                   {fifty.get(), 50, KvGePoint3d(110, 20, 0)}};
    bool first = true;
    for (const auto& n : kNested) {
      const KvSmartPtr<KvDbBlockReference> nested = KvDbBlockReference::createInstance();
      nested->putBlockRecordId(tagId);
      nested->putPosition(KvGePoint3d(10, 20, 0));
      nested->putScaleFactors(n.factor, n.factor, n.factor);
      holder->addEntity(nested.get());
      const KvDbAttributePtr a = KvDbAttribute::createInstance();
      a->putTag(KvString(u"NO"));
      a->putTextString(KvString(u"7"));
      a->putPosition(n.attribute);
      nested->appendAttribute(a.get());
      ASSERT_EQ(a->putLayerId(marks), eOk);
      if (!KvDbEntityImpl::of(a.get())->contextDataManager())
        KvDbEntityImpl::of(a.get())->createContextDataManager();
      ASSERT_EQ(kvdbObjectContextPE(a.get())->attachContext(a.get(), n.scale), eOk);
      if (first) {
        nested->ensureExtensionDictionary();
        const KvSmartPtr<KvDbXrecord> representation = KvDbXrecord::createInstance();
        KvDbDictionary::castByBuiltinClass(
            nested->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get())
            ->store(KvString(u"AcDbBlockRepresentation"), representation.get());
      }
      first = false;
    }
    if (withCircle) {
      const KvSmartPtr<KvDbCircle> circle = KvDbCircle::createInstance();
      circle->putRadius(1);
      holder->addEntity(circle.get());
    }
    const KvSmartPtr<KvDbBlockReference> outer = KvDbBlockReference::createInstance();
    outer->putBlockRecordId(holderId);
    outerId = openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId())->addEntity(outer.get());
    ASSERT_EQ(outer->putLayerId(marks), eOk);
    const KvDbObjectContextPEPtr pe = kvdbObjectContextPE(outer.get());
    ASSERT_EQ(pe->attachContext(outer.get(), one.get()), eOk);
    ASSERT_EQ(pe->attachContext(outer.get(), fifty.get()), eOk);
    kvdbWriteDecompositionMark(outer.get(), kvdbAttributeDecompositionMark);
    database->ensureRegApp(u"OTHER");
    const KvResBufPtr other = KvResBuf::createWithString(1001, u"OTHER");
    other->linkNext(KvResBuf::createWithString(1000, u"kept").get());
    outer->setXData(other.get());
    outer->ensureExtensionDictionary();
    const KvSmartPtr<KvDbXrecord> own = KvDbXrecord::createInstance();
    KvDbDictionary::castByBuiltinClass(
        outer->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get())
        ->store(KvString(u"OWN"), own.get());
    kvdbAddRecomposeId(database.get(), outerId);
  };
  KvDbObjectId outerId, holderId, mixedId, mixedHolderId;
  build(false, outerId, holderId);
  build(true, mixedId, mixedHolderId);
  const std::vector<Reference> before = referencesOf(database.get());
  ASSERT_EQ(before.size(), 2u);
  // A save lists only what it decomposed itself: the file is given the list another writer
  // would have written. Nothing here is annotative to the save: the nested references keep no
  // representations, and the marked ones show a block that is not annotative.
  {
    Groups groups = groupsOf(savedText(database.get(), 1, KvDb::kDwgAC1018));
    std::string listHandle;
    for (size_t i = 0; i + 1 < groups.size(); ++i)
      if (groups[i] == std::pair<int, std::string>{3, "ACDB_RECOMPOSE_DATA"})
        listHandle = groups[i + 1].second;
    ASSERT_FALSE(listHandle.empty());
    bool listed = false;
    for (size_t i = 0; i + 1 < groups.size() && !listed; ++i)
      if (groups[i] == std::pair<int, std::string>{0, "XRECORD"} &&
          groups[i + 1] == std::pair<int, std::string>{5, listHandle})
        for (size_t k = i + 2; k < groups.size() && groups[k].first != 0; ++k)
          if (groups[k].first == 90) {
            groups.insert(groups.begin() + long(k) + 1,
                          {{330, outerId.handleValue().toHexText().toAnsi()},
                           {330, mixedId.handleValue().toHexText().toAnsi()}});
            listed = true;
            break;
          }
    ASSERT_TRUE(listed);
    std::string text;
    for (const auto& g : groups)
      text += std::to_string(g.first) + "\n" + g.second + "\n";
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(text.data(), uint32_t(text.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(stream.get());
    ASSERT_TRUE(loaded);
    auto reopened = [&](KvDbObjectId id) {
      return KvDbBlockReference::query(
          loaded->getObjectIdByHandle(id.handleValue()).openOrThrow(KvDb::openForReading).get());
    };
    const std::vector<Reference> back = referencesOf(loaded.get());
    ASSERT_EQ(back.size(), 2u);
    // Model space order: the recomposed one first, as it was.
    Reference expected = before[0];
    expected.block = "Tag";
    expected.annotative = true;
    expected.attributes = {"NO=7 on Marks"};
    expected.attributePlacements = {
        {{"1:1", true, KvGePoint3d(12, 20, 0), 0}, {"1:50", false, KvGePoint3d(110, 20, 0), 0}}};
    EXPECT_EQ(back[0], expected);
    EXPECT_EQ(back[1], before[1]) << "a block with a circle is no block of nested references";

    const KvSmartPtr<KvDbBlockReference> whole = reopened(outerId);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->xDataFor(KvString(kvdbAttributeDecompositionMark)), nullptr);
    const KvResBufPtr other = whole->xDataFor(KvString(u"OTHER"));
    ASSERT_TRUE(other && other->nextInChain());
    EXPECT_EQ(other->nextInChain()->stringValue(), KvString(u"kept"));
    const KvDbDictionaryPtr dictionary = KvDbDictionary::castByBuiltinClass(
        whole->extensionDictionaryId().openOrThrow(KvDb::openForReading).get());
    ASSERT_TRUE(dictionary);
    EXPECT_TRUE(dictionary->hasKey(KvString(u"OWN")));
    EXPECT_TRUE(dictionary->hasKey(KvString(u"AcDbBlockRepresentation")));
    EXPECT_TRUE(loaded->getObjectIdByHandle(holderId.handleValue()).objectErased());
    const KvSmartPtr<KvDbBlockReference> mixed = reopened(mixedId);
    ASSERT_TRUE(mixed);
    EXPECT_NE(mixed->xDataFor(KvString(kvdbAttributeDecompositionMark)), nullptr);
    EXPECT_FALSE(loaded->getObjectIdByHandle(mixedHolderId.handleValue()).objectErased());
  }
}

// A proxy as first copy is the object a writer could not decompose further: it comes back alone,
// as it was, in the reference's place and on the layer the copies were made from; the copies
// after it go with their block.
TEST_F(AnnotativeDecompositionFile, AProxyCopyComesBackAloneWithoutRepresentations) {
  const KvDbObjectId marks = addLayer(u"Marks");
  const KvSmartPtr<KvDbBlockTableRecord> holder = KvDbBlockTableRecord::createInstance();
  holder->putName(KvString(u"*U"));
  const KvDbObjectId holderId =
      openAs<KvDbSymbolTable>(database->blockTableId())->addRecord(holder.get());
  const KvSmartPtr<KvDbProxyEntity> proxy = KvDbProxyEntity::createInstance();
  const KvDbObjectId proxyId = holder->addEntity(proxy.get());
  // On its layer as a read puts it: a proxy of no known class refuses the layer setter.
  proxy->entityImpl()->putLayerId(marks, false);
  kvdbPlaceOnScaleLayer(proxy.get(), fifty->uniqueIdentifier());
  ASSERT_EQ(proxy->fetchLayerName(), KvString(u"Marks @ 50"));
  const KvSmartPtr<KvDbMText> later = KvDbMText::createInstance();
  const KvDbObjectId laterId = holder->addEntity(later.get());
  ASSERT_EQ(later->putLayerId(marks), eOk);
  kvdbPlaceOnScaleLayer(later.get(), one->uniqueIdentifier());
  proxy->downgradeToRead();
  later->downgradeToRead();
  holder->downgradeToRead();

  const KvSmartPtr<KvDbBlockReference> outer = KvDbBlockReference::createInstance();
  outer->putBlockRecordId(holderId);
  outer->putPosition(KvGePoint3d(5, 0, 0));
  const KvDbObjectId outerId =
      openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId())->addEntity(outer.get());
  kvdbWriteDecompositionMark(outer.get(), kvdbDecompositionMark);
  kvdbLoadEntitiesModule()->composeAnnotativeObject(outer.get());
  outer->downgradeToRead();

  const KvDbObjectPtr back = outerId.openOrThrow(KvDb::openForReading);
  ASSERT_TRUE(KvDbProxyEntity::cast(back.get())) << back->dynamicClass()->className().toAnsi();
  const KvSmartPtr<KvDbEntity> entity = KvDbEntity::cast(back.get());
  EXPECT_EQ(entity->fetchLayerName(), KvString(u"Marks"));
  EXPECT_EQ(back->xDataFor(KvString(kvdbDecompositionMark)), nullptr);
  const KvDbContextDataSubManager* scales = annotationScalesOf(entity.get());
  EXPECT_TRUE(!scales || scales->entries().empty());
  // The proxy copy may refuse to be erased (its edit flags say so); its block goes all the same.
  EXPECT_TRUE(holderId.objectErased());
  EXPECT_TRUE(laterId.objectErased());
  (void)proxyId;
  int proxies = 0;
  forEachModelSpaceEntity(database.get(), [&](KvDbObjectId id) {
    if (!id.objectErased() && KvSmartPtr<KvDbProxyEntity>::queryFrom(id.openOrThrow().get()))
      ++proxies;
  });
  EXPECT_EQ(proxies, 1);
}

// What a model space holds of its entities: kind, layer, annotative state and the scales of the
// representations with their default flags, in model space order.
std::vector<std::string> entitySummaryOf(KvDbDatabase* drawing) {
  std::vector<std::string> out;
  forEachModelSpaceEntity(drawing, [&](KvDbObjectId id) {
    if (id.objectErased()) return;
    const KvSmartPtr<KvDbEntity> entity = KvDbEntity::cast(id.openOrThrow().get());
    std::string line = std::string(entity->dynamicClass()->className().toAnsi()) + " on " +
                       std::string(entity->fetchLayerName().toAnsi());
    const auto annotative = KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(entity.get());
    if (annotative && annotative->isAnnotative(entity.get())) line += " annotative";
    std::vector<std::string> scales;
    if (const KvDbContextDataSubManager* sub = annotationScalesOf(entity.get()))
      for (const KvDbContextDataEntry& e : sub->entries())
        scales.push_back(std::string(e.data->dynamicClass()->className().toAnsi()) + " " +
                         (e.data->context() ? e.data->context()->fetchName().toAnsi() : "?") +
                         (e.data->isDefaultRepresentation() ? " (default)" : ""));
    std::sort(scales.begin(), scales.end());
    for (const std::string& scale : scales)
      line += " | " + scale;
    out.push_back(line);
  });
  return out;
}

// Every other annotative kind goes the same way as the multiline text: per-scale copies in the
// 2004 file, one annotative entity with both representations on its layer when read back from
// every older file. A text's 1:50 copy stands fifty times as tall.
TEST_F(AnnotativeDecompositionFile, EveryAnnotativeKindComesBackFromOlderFiles) {
  openAs<KvDbMText>(textId)->setErased(true);
  const struct {
    const char* what;
    const char* dxfName;
    KvSmartPtr<KvDbEntity> (*make)();
  } kKinds[] = {
      {"text", "TEXT",
       [] {
         const KvSmartPtr<KvDbText> text = KvDbText::createInstance();
         text->putTextString(KvString(u"Gap 3"));
         text->putPosition(KvGePoint3d(10, 4, 0));
         text->putHeight(2.5);
         return KvSmartPtr<KvDbEntity>(text.get());
       }},
      {"tolerance", "TOLERANCE",
       [] {
         const KvSmartPtr<KvDbFcf> frame = KvDbFcf::createInstance();
         frame->setText(KvString(u"{\\Fgdt;j}%%v0.1"));
         return KvSmartPtr<KvDbEntity>(frame.get());
       }},
      {"leader", "LEADER",
       [] {
         const KvSmartPtr<KvDbLeader> leader = KvDbLeader::createInstance();
         leader->appendVertex(KvGePoint3d(0, 0, 0));
         leader->appendVertex(KvGePoint3d(5, 5, 0));
         leader->appendVertex(KvGePoint3d(9, 5, 0));
         return KvSmartPtr<KvDbEntity>(leader.get());
       }},
      {"hatch", "HATCH",
       [] {
         const KvSmartPtr<KvDbHatch> hatch = KvDbHatch::createInstance();
         hatch->setPattern(KvDbHatch::kPreDefined, KvString(u"SOLID"));
         hatch->appendPolylineLoop(
             2, KvArray<KvGePoint2d>{KvGePoint2d(0, 0), KvGePoint2d(4, 0), KvGePoint2d(4, 3)},
             KvArray<double>{0, 0, 0});
         return KvSmartPtr<KvDbEntity>(hatch.get());
       }},
  };
  KvDxfAuditBatch folder("annokinds");
  std::vector<KvDbObjectId> made;
  for (const auto& kind : kKinds) {
    SCOPED_TRACE(kind.what);
    const KvSmartPtr<KvDbEntity> entity = kind.make();
    made.push_back(
        openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId())->addEntity(entity.get()));
    ASSERT_EQ(entity->setLayerByName(KvString(u"Dims")), eOk);
    const auto annotative = KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(entity.get());
    ASSERT_TRUE(annotative);
    ASSERT_EQ(annotative->setAnnotative(entity.get(), true), eOk);
    ASSERT_EQ(kvdbObjectContextPE(entity.get())->attachContext(entity.get(), fifty.get()), eOk);
  }
  const std::vector<std::string> before = entitySummaryOf(database.get());
  ASSERT_EQ(before.size(), std::size(kKinds));
  // Each kind annotative with its two representations, the 1:1 one the default.
  for (const std::string& line : before) {
    EXPECT_NE(line.find("annotative |"), std::string::npos) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '|'), 2) << line;
    EXPECT_NE(line.find("1:1 (default) | "), std::string::npos) << line;
  }

  // The 2004 file holds no entity of these kinds in model space, and two copies of each in blocks.
  const std::string dxf = savedText(database.get(), 1, KvDb::kDwgAC1018);
  ASSERT_FALSE(dxf.empty());
  folder.add("kinds-2004.dxf", dxf);
  std::vector<std::string> textHeights;
  std::string block;
  for (const Groups& r : recordsOf(groupsOf(dxf))) {
    if (valueOf(r, 0) == "BLOCK") block = valueOf(r, 2);
    if (valueOf(r, 0) == "ENDBLK") block.clear();
    for (const auto& kind : kKinds)
      if (valueOf(r, 0) == kind.dxfName) {
        EXPECT_EQ(block.rfind("*U", 0), 0u)
            << kind.what << " in " << (block.empty() ? "model space" : block);
        EXPECT_NE(valueOf(r, 8).find("Dims @ "), std::string::npos) << kind.what;
        if (std::string(kind.dxfName) == "TEXT") textHeights.push_back(valueOf(r, 40));
      }
  }
  EXPECT_EQ(textHeights, (std::vector<std::string>{"2.5", "125.0"}));
  EXPECT_EQ(entitySummaryOf(database.get()), before) << "the save changed the drawing";

  const struct {
    int32_t fileType;
    KvDb::DwgVersion version;
  } kCases[] = {
      {0, KvDb::kDwgAC1018}, {0, KvDb::kDwgAC1015}, {1, KvDb::kDwgAC1018}, {2, KvDb::kDwgAC1021}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "file type " << c.fileType << " version " << c.version);
    const KvSmartPtr<KvDbDatabase> loaded = readBack(c.fileType, c.version);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(entitySummaryOf(loaded.get()), before);
    for (const KvDbObjectId& id : made)
      EXPECT_FALSE(loaded->getObjectIdByHandle(id.handleValue()).isNull());
  }
  folder.check();
}

// A hatch another writer decomposed without its being annotative comes back with its
// representations but stays non-annotative; under the plain mark it is annotative again.
TEST_F(AnnotativeDecompositionFile, ANonAnnotativeHatchComesBackNonAnnotative) {
  openAs<KvDbMText>(textId)->setErased(true);
  const struct {
    const KvChar* mark;
    bool annotative;
  } kCases[] = {{kvdbDecompositionMark, true}, {kvdbNonAnnotativeHatchMark, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(KvString(c.mark).toAnsi());
    KvDbObjectId hatchId;
    {
      const KvSmartPtr<KvDbHatch> hatch = KvDbHatch::createInstance();
      hatch->setPattern(KvDbHatch::kPreDefined, KvString(u"SOLID"));
      hatch->appendPolylineLoop(
          2, KvArray<KvGePoint2d>{KvGePoint2d(0, 0), KvGePoint2d(4, 0), KvGePoint2d(4, 3)},
          KvArray<double>{0, 0, 0});
      hatchId = openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId())->addEntity(hatch.get());
      ASSERT_EQ(hatch->setLayerByName(KvString(u"Dims")), eOk);
      ASSERT_EQ(KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(hatch.get())
                    ->setAnnotative(hatch.get(), true),
                eOk);
      ASSERT_EQ(kvdbObjectContextPE(hatch.get())->attachContext(hatch.get(), fifty.get()), eOk);
      // The decomposition a 2004 save makes, kept in the drawing, under the case's mark.
      ASSERT_TRUE(kvdbDecomposeForSave(hatch.get(), 0, KvDb::kDwgAC1018));
    }
    KvDbObjectId blockId;
    {
      const KvSmartPtr<KvDbBlockReference> reference = openAs<KvDbBlockReference>(hatchId);
      ASSERT_TRUE(reference);
      blockId = reference->blockRecordId();
      reference->setXData(KvResBuf::createWithString(1001, kvdbDecompositionMark).get());
      kvdbWriteDecompositionMark(reference.get(), c.mark);
      kvdbLoadEntitiesModule()->composeAnnotativeObject(reference.get());
    }
    {
      const KvSmartPtr<KvDbHatch> back = openAs<KvDbHatch>(hatchId, KvDb::openForReading);
      ASSERT_TRUE(back);
      EXPECT_EQ(back->fetchLayerName(), KvString(u"Dims"));
      const auto annotative = KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(back.get());
      EXPECT_EQ(annotative->isAnnotative(back.get()), c.annotative);
      EXPECT_EQ(back->xDataFor(KvString(c.mark)), nullptr);
      const KvDbContextDataSubManager* scales = annotationScalesOf(back.get());
      ASSERT_TRUE(scales);
      std::vector<std::string> names;
      for (const KvDbContextDataEntry& e : scales->entries())
        names.push_back(std::string(e.data->context()->fetchName().toAnsi()) +
                        (e.data->isDefaultRepresentation() ? " (default)" : ""));
      std::sort(names.begin(), names.end());
      EXPECT_EQ(names, (std::vector<std::string>{"1:1 (default)", "1:50"}));
      EXPECT_TRUE(blockId.objectErased());
    }
    openAs<KvDbHatch>(hatchId)->setErased(true);
  }
}

// Release 12 has no annotative objects: a text saved to it carries no annotative data.
TEST_F(AnnotativeDecompositionFile, Release12LosesTheAnnotativeData) {
  const std::string dxf = savedText(database.get(), 1, KvDb::kDwgAC1009);
  ASSERT_FALSE(dxf.empty());
  EXPECT_EQ(dxf.find("AcadAnnotative"), std::string::npos);
  expectOneTextAsMade(database.get());
}

// The development corpus (never copied into the project): each drawing with annotative objects
// of any kind goes through 2004 DWG and comes back with the same objects, representations and
// layers.
TEST(AnnotativeDecompositionCorpus, AnnotativeObjectsOfTheCorpusSurvive2004Dwg) {
  const std::filesystem::path corpus =
      std::filesystem::path(kvDxfProbePath()).parent_path() / ".." / ".." / "shared" / "corpus-dev";
  std::vector<std::filesystem::path> files;
  for (const char* kind : {"dwg", "dxf"}) {
    const std::filesystem::path folder = corpus / kind;
    if (!std::filesystem::is_directory(folder)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().extension() == std::string(".") + kind) files.push_back(entry.path());
  }
  if (files.empty()) GTEST_SKIP() << "no development corpus";
  std::sort(files.begin(), files.end());
  KvqServices engine;
  engine.initializeKit();
  size_t withTexts = 0;
  for (const std::filesystem::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    KvSmartPtr<KvDbDatabase> drawing;
    try {
      drawing = engine.readDrawing(file.string());
    } catch (const KvError&) {
      continue;  // drawings the plain read refuses are other tests' business
    }
    // Each annotative object of model space: its kind, layer and number of scales.
    auto annotativeTexts = [](KvDbDatabase* d) {
      std::vector<std::tuple<std::string, std::string, size_t>> found;
      forEachModelSpaceEntity(d, [&](KvDbObjectId id) {
        if (id.objectErased()) return;
        const KvDbObjectPtr object = id.openOrThrow();
        const KvSmartPtr<KvDbEntity> entity = KvSmartPtr<KvDbEntity>::queryFrom(object.get());
        if (!entity) return;
        const auto annotative = KvSmartPtr<KvDbAnnotativeObjectPE>::queryFrom(entity.get());
        if (!annotative || !annotative->isAnnotative(entity.get())) return;
        const KvDbObjectContextDataManager* manager =
            KvDbEntityImpl::of(entity.get())->contextDataManager();
        const KvDbContextDataSubManager* scales =
            manager ? manager->subManager(KvString(u"ACDB_ANNOTATIONSCALES")) : nullptr;
        found.push_back({entity->dynamicClass()->className().toAnsi(),
                         entity->fetchLayerName().toAnsi(), scales ? scales->entries().size() : 0});
      });
      std::sort(found.begin(), found.end());
      return found;
    };
    const auto before = annotativeTexts(drawing.get());
    if (before.empty()) continue;
    ++withTexts;
    const KvSmartPtr<KvMemoryStream> saved = KvMemoryStream::createNew(4096);
    ASSERT_NO_THROW(drawing->saveToStream(saved.get(), 0, KvDb::kDwgAC1018, false, 16));
    saved->moveTo(0, KvStreamBuf::kBegin);
    KvSmartPtr<KvDbDatabase> loaded;
    ASSERT_NO_THROW(loaded = engine.loadDrawingStream(saved.get(), false, false, KvString()));
    EXPECT_EQ(annotativeTexts(loaded.get()), before);
  }
  if (withTexts == 0) GTEST_SKIP() << "no drawing of the corpus holds annotative objects";
  std::cout << "[ corpus   ] " << withTexts
            << " drawings with annotative objects kept through 2004 DWG" << std::endl;
}

}  // namespace

}  // namespace kvdbannotativedecompositionfiletest
