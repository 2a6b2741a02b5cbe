// A drawing that came with data-storage records (read from a 2013-or-later file) saved for
// Release 13 to 2010: the file carries the decomposed form of the schemas, the solids keep their
// data in their own records, and reading the file back gives every solid its data again, with
// the decomposed form taken out of the drawing.
#include <string>
#include <tuple>
#include <vector>

#include "KvDb3dSolid.h"
#include "KvDbBody.h"
#include "KvDbDictionary.h"
#include "KvDbEngineTest.h"
#include "KvDbModelerGeometry.h"
#include "KvDbModelerTestData.h"
#include "KvDbRegion.h"
#include "KvDbXrecord.h"
#include "KvDsDatabaseStorage.h"

namespace kvdsdecomposedformfiletest {

namespace {

constexpr int32_t kDwg = 0;
constexpr int32_t kDxf = 1;

// One solid-model entity as a file keeps it: handle, kind (0 solid, 1 region, 2 body), data.
using Solid = std::tuple<uint64_t, int, std::vector<uint8_t>>;

std::vector<Solid> solidsOf(KvDbDatabase* drawing) {
  std::vector<Solid> found;
  forEachModelSpaceEntity(drawing, [&](KvDbObjectId id) {
    const KvDbObjectPtr object = id.openOrThrow();
    const int kind = KvDb3dSolid::query(object.get())  ? 0
                     : KvDbRegion::query(object.get()) ? 1
                     : KvDbBody::query(object.get())   ? 2
                                                       : -1;
    if (kind < 0) return;
    found.emplace_back(uint64_t(id.handleValue()), kind,
                       kvdbModelerDataOf(*KvDbEntity::cast(object.get())));
  });
  return found;
}

KvDbDictionaryPtr namedObjects(KvDbDatabase* drawing) {
  return KvDbDictionary::cast(drawing->namedObjectsDictionaryId().openOrThrow().get());
}

class DecomposedFormFile : public KvDbDrawingEngineTest<> {
 protected:
  // Three solid-model entities, saved as a 2018 drawing and read back.
  KvSmartPtr<KvDbDatabase> drawingFrom2018() {
    KvSmartPtr<KvDbBlockTableRecord> space =
        openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId());
    KvSmartPtr<KvDbEntity> entities[] = {KvDb3dSolid::createInstance(),
                                         KvDbRegion::createInstance(), KvDbBody::createInstance()};
    int salt = 0;
    for (KvSmartPtr<KvDbEntity>& e : entities) {
      kvdbSetModelerData(*e, kvSampleSat(700, ++salt));
      space->addEntity(e.get());
    }
    space = nullptr;
    original = solidsOf(database.get());
    EXPECT_EQ(original.size(), 3u);
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), kDwg, KvDb::kDwgAC1032);
    if (!file) return {};
    return loadDrawing(file.get());
  }

  // The decomposed tree of a drawing that still holds it: the six schema names in key order.
  static std::vector<std::string> decomposedSchemaNames(KvDbDatabase* drawing) {
    std::vector<std::string> names;
    const KvDbDictionaryPtr named = namedObjects(drawing);
    if (!named->hasKey(u"AcDsDecomposeData")) return names;
    const KvDbDictionaryPtr tree =
        KvDbDictionary::cast(named->openFor(u"AcDsDecomposeData").get());
    const KvResBufPtr xdata = tree->xDataFor(KvString(u"ACAD"));
    EXPECT_TRUE(xdata && xdata->nextInChain() && xdata->nextInChain()->int16Value() == 2);
    EXPECT_TRUE(tree->hasKey(u"AcDsRecords"));
    const KvDbDictionaryPtr schemas = KvDbDictionary::cast(tree->openFor(u"AcDsSchemas").get());
    for (KvSmartPtr<KvDbDictionaryIterator> it = schemas->createIterator(); !it->atEnd();
         it->advance()) {
      const KvSmartPtr<KvDbXrecord> xrecord = KvDbXrecord::cast(it->object().get());
      const KvResBufPtr first = xrecord ? xrecord->dataChain(drawing) : KvResBufPtr();
      names.push_back(first && first->groupCode() == 1 ? first->stringValue().toAnsi() : "?");
    }
    return names;
  }

  std::vector<Solid> original;
};

const std::vector<std::string> kSchemaNames = {
    "AcDb_Thumbnail_Schema",         "AcDb3DSolid_ASM_Data",
    "AcDbDs::TreatedAsObjectDataSchema", "AcDbDs::LegacySchema",
    "AcDbDs::IndexedPropertySchema", "AcDbDs::HandleAttributeSchema"};

TEST_F(DecomposedFormFile, OlderTargetsCarryTheDecomposedFormAndEverySolidComesBack) {
  const KvSmartPtr<KvDbDatabase> source = drawingFrom2018();
  ASSERT_TRUE(source);
  ASSERT_EQ(solidsOf(source.get()), original);
  ASSERT_TRUE(kvdsDatabaseStorageOf(source.get()).holdsRecords);

  KvDxfAuditBatch audit("kv_decomposed_form");
  const struct {
    int32_t fileType;
    KvDb::DwgVersion version;
  } cases[] = {{kDwg, KvDb::kDwgAC1024}, {kDwg, KvDb::kDwgAC1015}, {kDwg, KvDb::kDwgAC1014},
               {kDxf, KvDb::kDwgAC1024}, {kDxf, KvDb::kDwgAC1015}, {kDxf, KvDb::kDwgAC1014}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.fileType) + " " + std::to_string(int(c.version)));
    // Every save of the one drawing writes the form afresh.
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(source.get(), c.fileType, c.version);
    ASSERT_TRUE(file);
    EXPECT_FALSE(namedObjects(source.get())->hasKey(u"AcDsDecomposeData"))
        << "the save leaves the drawing as it was";
    if (c.fileType == kDxf) {
      const std::string text = contentsOf(file.get());
      EXPECT_NE(text.find("AcDsDecomposeData"), std::string::npos);
      EXPECT_NE(text.find("{ATTRRECORD"), std::string::npos);
      EXPECT_EQ(text.find("ACDSDATA"), std::string::npos) << "no section before 2013";
      audit.add("v" + std::to_string(int(c.version)), text);
    }
    const KvSmartPtr<KvDbDatabase> back = loadDrawing(file.get());
    ASSERT_TRUE(back);
    EXPECT_EQ(solidsOf(back.get()), original);
    EXPECT_TRUE(decomposedSchemaNames(back.get()).empty()) << "a load takes the form out";

    // And up again to 2018.
    const KvSmartPtr<KvMemoryStream> again = saveDrawing(back.get(), kDwg, KvDb::kDwgAC1032);
    ASSERT_TRUE(again);
    const KvSmartPtr<KvDbDatabase> latest = loadDrawing(again.get());
    ASSERT_TRUE(latest);
    EXPECT_EQ(solidsOf(latest.get()), original);
  }
  audit.check();
}

TEST_F(DecomposedFormFile, ADrawingMadeHereOrSavedFor2013AndLaterGetsNoDecomposedForm) {
  const KvSmartPtr<KvDbDatabase> source = drawingFrom2018();
  ASSERT_TRUE(source);
  const KvSmartPtr<KvMemoryStream> latest = saveDrawing(source.get(), kDxf, KvDb::kDwgAC1027);
  ASSERT_TRUE(latest);
  const std::string text = contentsOf(latest.get());
  EXPECT_EQ(text.find("AcDsDecomposeData"), std::string::npos);
  EXPECT_NE(text.find("ACDSDATA"), std::string::npos);

  // The drawing the solids were made in never read a data-storage section.
  const KvSmartPtr<KvMemoryStream> made = saveDrawing(database.get(), kDxf, KvDb::kDwgAC1024);
  ASSERT_TRUE(made);
  EXPECT_EQ(contentsOf(made.get()).find("AcDsDecomposeData"), std::string::npos);
}

}  // namespace

}  // namespace kvdsdecomposedformfiletest
