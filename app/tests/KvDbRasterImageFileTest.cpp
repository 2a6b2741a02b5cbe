// Raster images, image definitions and their reactors, the raster variables, wipeouts and the
// wipeout variables through whole drawings: every DWG version from Release 14 and every DXF
// version from Release 12, ASCII and binary; the inverted clip through the versions without its
// field; and the development corpus's drawings that hold these records.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbEngineTest.h"
#include "KvDbFileType.h"
#include "KvDbFrameVariableObjects.h"
#include "KvDbRasterImage.h"
#include "KvDbRasterImageDef.h"
#include "KvDbRasterImageModule.h"
#include "KvDbRasterVariables.h"
#include "KvDbRoundTripTable.h"
#include "KvDbUnderlayDefinition.h"
#include "KvDbUnderlayReference.h"
#include "KvDbWipeout.h"
#include "KvDbWipeoutVariables.h"
#include "KvGiContextForDbDatabase.h"
#include "KvGiModuleClasses.h"
#include "KvGiRasterImage.h"
#include "KvRxRasterServicesModule.h"
#include "KvqDrawingSave.h"
#include "KvqProgramRun.h"
#include "KvqServices.h"

namespace kvdbrasterimagefiletest {

namespace {

using Points2d = KvArray<KvGePoint2d>;

struct Format {
  int32_t fileType;
  KvDb::DwgVersion version;
};

std::string nameOf(const Format& f) {
  const char* kind = f.fileType == kFileTypeDwg        ? "DWG"
                     : f.fileType == kFileTypeAsciiDxf ? "DXF"
                                                       : "binary DXF";
  return std::string(kind) + " " + std::to_string(int(f.version));
}

// Every format and version of the round trip.
std::vector<Format> allFormats() {
  std::vector<Format> formats;
  for (KvDb::DwgVersion v : {KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1018, KvDb::kDwgAC1021,
                             KvDb::kDwgAC1024, KvDb::kDwgAC1027, KvDb::kDwgAC1032})
    formats.push_back({kFileTypeDwg, v});
  for (int32_t type : {kFileTypeAsciiDxf, kFileTypeBinaryDxf})
    for (KvDb::DwgVersion v :
         {KvDb::kDwgAC1009, KvDb::kDwgAC1014, KvDb::kDwgAC1015, KvDb::kDwgAC1018, KvDb::kDwgAC1021,
          KvDb::kDwgAC1024, KvDb::kDwgAC1027, KvDb::kDwgAC1032})
      formats.push_back({type, v});
  return formats;
}

// A 40 x 30 image that states 300 pixels per inch.
class ResolvedImage : public KvGiRasterImageDesc {
 public:
  int32_t unitResolution(double& x, double& y) const override {
    x = 300.0;
    y = 300.0;
    return 5;
  }
};

KvSmartPtr<KvGiRasterImage> sampleImage() {
  KvSmartPtr<ResolvedImage> image(KvRxObjectImpl<ResolvedImage>::createObject());
  image->setPixelWidth(40);
  image->setPixelHeight(30);
  return KvSmartPtr<KvGiRasterImage>(image.get());
}

// The DXF records of the named kinds, each as its group lines (handles kept), by handle.
std::map<std::string, std::string> recordsOf(const std::string& dxf,
                                             const std::vector<std::string>& kinds) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < dxf.size()) {
    size_t end = dxf.find('\n', start);
    if (end == std::string::npos) end = dxf.size();
    std::string line = dxf.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
      line.pop_back();
    line.erase(0, line.find_first_not_of(' '));
    lines.push_back(line);
    start = end + 1;
  }
  std::map<std::string, std::string> records;
  for (size_t i = 0; i + 1 < lines.size(); i += 2) {
    if (lines[i] != "0" || std::find(kinds.begin(), kinds.end(), lines[i + 1]) == kinds.end())
      continue;
    std::string record = lines[i + 1] + "\n";
    std::string handle;
    size_t j = i + 2;
    for (; j + 1 < lines.size() && lines[j] != "0"; j += 2) {
      if (lines[j] == "5" && handle.empty()) handle = lines[j + 1];
      // An extension dictionary that a save for an older version makes gets a new handle in
      // each save: only that it is there counts.
      const bool madeBySave = j >= 2 && lines[j] == "360" && lines[j - 1] == "{ACAD_XDICTIONARY";
      record += lines[j] + " " + (madeBySave ? std::string("*") : lines[j + 1]) + "\n";
    }
    records[lines[i + 1] + " " + handle] = record;
  }
  return records;
}

const std::vector<std::string> kKinds = {"IMAGE",           "IMAGEDEF", "IMAGEDEF_REACTOR",
                                         "RASTERVARIABLES", "WIPEOUT",  "WIPEOUTVARIABLES"};

}  // namespace

namespace {

std::string text(double value) {
  // A zero's sign is no field of its own.
  if (value == 0.0) value = 0.0;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}
std::string text(const KvGePoint2d& p) { return "(" + text(p.x) + "," + text(p.y) + ")"; }
std::string text(const KvGePoint3d& p) {
  return "(" + text(p.x) + "," + text(p.y) + "," + text(p.z) + ")";
}
std::string text(const KvGeVector3d& v) { return text(KvGePoint3d(v.x, v.y, v.z)); }
std::string handle(KvDbObjectId id) { return id.isNull() ? "null" : id.handleText().toAnsi(); }

// The entry of the named objects dictionary (or of a dictionary under it), not made when absent.
KvDbObjectId namedEntry(KvDbDatabase* drawing, const char16_t* key,
                        const char16_t* inner = nullptr) {
  KvDbDictionaryPtr dictionary =
      KvDbDictionary::cast(drawing->namedObjectsDictionaryId().openOrThrow().get());
  if (!dictionary || !dictionary->hasKey(KvString(key))) return KvDbObjectId();
  const KvDbObjectPtr entry = dictionary->openFor(KvString(key));
  if (!inner) return entry->id();
  dictionary = KvDbDictionary::cast(entry.get());
  if (!dictionary || !dictionary->hasKey(KvString(inner))) return KvDbObjectId();
  return dictionary->openFor(KvString(inner))->id();
}

template <class T>
KvDbObjectId firstInModelSpace(KvDbDatabase* drawing, bool wipeout) {
  KvDbObjectId found;
  forEachModelSpaceEntity(drawing, [&](KvDbObjectId id) {
    if (!found.isNull() || id.objectErased()) return;
    const KvDbObjectPtr object = id.openOrThrow();
    if (T::query(object.get()) && bool(KvDbWipeout::query(object.get())) == wipeout) found = id;
  });
  return found;
}

std::string imageFields(KvDbObjectId id) {
  const KvDbRasterImagePtr image = KvDbRasterImage::cast(id.openOrThrow().get());
  KvGePoint3d origin;
  KvGeVector3d u, v;
  image->fetchPlacement(origin, u, v);
  std::string out =
      "origin " + text(origin) + " u " + text(u) + " v " + text(v) + " size " +
      text(KvGePoint2d(image->fetchImageSize(true).x, image->fetchImageSize(true).y)) + " clip";
  for (const KvGePoint2d& p : image->fetchClipOutline())
    out += " " + text(p);
  out += " inverted " + std::to_string(image->fetchClipInverted()) + " clipping " +
         std::to_string(image->fetchClipping()) + " b/c/f " +
         std::to_string(image->fetchBrightness()) + "/" + std::to_string(image->fetchContrast()) +
         "/" + std::to_string(image->fetchFade()) + " options " +
         std::to_string(image->hasDisplayOption(KvDbRasterImage::kTransparencyOn)) +
         std::to_string(image->hasDisplayOption(KvDbRasterImage::kShowImage)) + " version " +
         std::to_string(image->fetchClassVersion()) + " definition " +
         handle(image->fetchDefinitionId()) + " reactor " + handle(image->fetchReactorId());
  return out;
}

}  // namespace

class RasterImageFile : public KvDbDrawingEngineTest<KvWarningRecordingHost> {
 protected:
  static constexpr KvRxStaticModuleRecord kWithImages[] = {
      kModules[0],
      kModules[1],
      kModules[2],
      kModules[3],
      kModules[4],
      kModules[5],
      {kvdbRasterImageModuleName, kvdbRasterImageModuleEntry},
      {kvdbWipeoutModuleName, kvdbWipeoutModuleEntry},
      {kvgiRasterServicesModuleName, kvgiRasterServicesEntry},
      {nullptr, nullptr},
  };

  void SetUp() override {
    KvDbEngineTest<KvWarningRecordingHost>::SetUp();
    kvrxSetStaticModuleTable(kWithImages);
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbWipeoutModuleName)).get(), nullptr);
    database = newDatabase();
    database->createDefaultObjects(0);
    database->assignINSUNITS(4);
  }

  KvDbObjectId space() const { return database->modelSpaceBlockId(); }

  KvDbObjectId addToSpace(KvDbDatabase* drawing, KvDbEntity* entity) {
    const auto block = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
        drawing->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    entity->applyDatabaseDefaults(drawing);
    return block->addEntity(entity);
  }

  // The definition in "ACAD_IMAGE_DICT" with the sample image's size and resolution.
  KvDbObjectId addDefinition(const char* key, const char* file) {
    const KvDbDictionaryPtr named = KvDbDictionary::cast(
        database->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get());
    KvDbObjectId dictionaryId;
    if (named->hasKey(KvString(u"ACAD_IMAGE_DICT"))) {
      dictionaryId = named->openFor(KvString(u"ACAD_IMAGE_DICT"))->id();
    } else {
      const KvDbDictionaryPtr made = KvDbDictionary::createInstance();
      dictionaryId = named->store(KvString(u"ACAD_IMAGE_DICT"), made.get());
    }
    const KvDbDictionaryPtr images =
        KvDbDictionary::cast(dictionaryId.openOrThrow(KvDb::openForWriting).get());
    const KvDbRasterImageDefPtr def = KvDbRasterImageDef::createInstance();
    const KvDbObjectId id = images->store(KvString(key, kvCodePageUtf8), def.get());
    EXPECT_EQ(def->putSourceFileName(KvString(file, kvCodePageUtf8)), eFileAccessErr);
    def->putImage(sampleImage().get());
    return id;
  }

  KvDbObjectId addImage(KvDbObjectId def, const Points2d& clip, bool inverted) {
    const KvDbRasterImagePtr image = KvDbRasterImage::createInstance();
    const KvDbObjectId id = addToSpace(database.get(), image.get());
    image->putDefinitionId(def);
    EXPECT_TRUE(
        image->putPlacement(KvGePoint3d(1, 2, 0), KvGeVector3d(8, 0, 0), KvGeVector3d(0, 6, 0)));
    image->putClipOutline(clip);
    image->putClipInverted(inverted);
    EXPECT_EQ(image->putBrightness(70), eOk);
    EXPECT_EQ(image->putContrast(40), eOk);
    EXPECT_EQ(image->putFade(10), eOk);
    image->putDisplayOption(KvDbRasterImage::kTransparencyOn, true);
    return id;
  }

  KvDbObjectId addWipeout() {
    const KvDbWipeoutPtr wipeout = KvDbWipeout::createInstance();
    const KvDbObjectId id = addToSpace(database.get(), wipeout.get());
    wipeout->putBoundaryPoints(
        KvArray<KvGePoint3d>{{20, 0, 0}, {30, 0, 0}, {30, 5, 0}, {20, 5, 0}, {20, 0, 0}});
    return id;
  }

  // Every image and wipeout of model space, each as the text of its fields.
  static std::vector<std::string> imagesOf(KvDbDatabase* drawing);
  static std::vector<std::string> definitionsOf(KvDbDatabase* drawing) {
    std::vector<std::string> all;
    forEachModelSpaceEntity(drawing, [&](KvDbObjectId id) {
      if (id.objectErased()) return;
      const KvDbRasterImagePtr image = KvDbRasterImage::query(id.openOrThrow().get());
      if (!image || KvDbWipeout::query(image.get())) return;
      const KvDbRasterImageDefPtr def =
          KvDbRasterImageDef::cast(image->fetchDefinitionId().openOrThrow().get());
      const KvGeVector2d size = def->fetchSize();
      const KvGeVector2d pixel = def->fetchPixelSize();
      const KvDbObjectPtr reactor = image->fetchReactorId().openOrThrow();
      all.push_back(std::string(def->fetchSourceFileName().toAnsi()) + " " +
                    std::to_string(size.x) + "x" + std::to_string(size.y) + " pixel " +
                    std::to_string(pixel.x) + " units " +
                    std::to_string(def->fetchResolutionUnits()) + " loaded " +
                    std::to_string(def->isImageLoaded()) + " reactor of " +
                    std::to_string(reactor->ownerObjectId() == image->id()) + " attached " +
                    std::to_string(def->hasPersistentReactor(reactor->id())));
    });
    return all;
  }
  static std::string variablesOf(KvDbDatabase* drawing) {
    const auto raster = KvSmartPtr<KvDbRasterVariablesObject>::fromObject(
        kvdbOpenRasterVariables(drawing, KvDb::openForReading).get());
    const auto wipeout = kvdbOpenWipeoutVariables(drawing, KvDb::openForReading);
    return "frame " + std::to_string(raster->fetchImageFrame()) + " quality " +
           std::to_string(raster->fetchImageQuality()) + " units " +
           std::to_string(raster->fetchUnits()) + " wipeout frame " +
           (wipeout ? std::to_string(wipeout->displayFrame()) : std::string("none"));
  }

  // The standard drawing of these tests: an image clipped by a rectangle, one by an inverted
  // polygon, a wipeout, and both variables objects.
  void buildDrawing() {
    const KvDbObjectId def = addDefinition("photo", "photo.png");
    addImage(def, Points2d{{2, 3}, {30, 25}}, false);
    addImage(def, Points2d{{5, 5}, {20, 6}, {12, 20}, {5, 5}}, true);
    addWipeout();
    const auto raster = KvSmartPtr<KvDbRasterVariablesObject>::fromObject(
        kvdbOpenRasterVariables(database.get(), KvDb::openForWriting).get());
    raster->putImageFrame(2);
    raster->putImageQuality(0);
    kvdbOpenWipeoutVariables(database.get(), KvDb::openForWriting)->setDisplayFrame(false, true);
  }

  std::string writeTemporary(const std::string& bytes, const char* suffix) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("kv_raster_" + std::to_string(::getpid()) + "_" + std::to_string(++temporaries_) + suffix);
    std::ofstream(path, std::ios::binary) << bytes;
    paths_.push_back(path);
    return path.string();
  }
  void TearDown() override {
    for (const auto& path : paths_)
      std::filesystem::remove(path);
    KvDbDrawingEngineTest<KvWarningRecordingHost>::TearDown();
  }

  int temporaries_ = 0;
  std::vector<std::filesystem::path> paths_;
};

std::vector<std::string> RasterImageFile::imagesOf(KvDbDatabase* drawing) {
  std::vector<std::string> all;
  forEachModelSpaceEntity(drawing, [&](KvDbObjectId id) {
    if (!id.objectErased() && KvDbRasterImage::query(id.openOrThrow().get()))
      all.push_back(imageFields(id));
  });
  return all;
}

// Write, read back and compare field by field; write the read drawing again and compare the
// records; every DXF passes the independent reader's audit. Release 12 has no place for images
// and wipeouts: they are left out with a word. The drawing itself leaves every save as it was.
TEST_F(RasterImageFile, EveryFormatAndVersionKeepsTheRecords) {
  buildDrawing();
  const std::vector<std::string> images = imagesOf(database.get());
  const std::vector<std::string> definitions = definitionsOf(database.get());
  const std::string variables = variablesOf(database.get());
  ASSERT_EQ(images.size(), 3u);
  ASSERT_EQ(definitions.size(), 2u);
  EXPECT_EQ(
      definitions[0],
      "photo.png 40.000000x30.000000 pixel 0.084667 units 5 loaded 1 reactor of 1 attached 1");
  EXPECT_EQ(variables, "frame 2 quality 0 units 1 wipeout frame 0");
  std::vector<std::string> audited;
  for (const Format& format : allFormats()) {
    SCOPED_TRACE(nameOf(format));
    host.warnings.clear();
    const KvSmartPtr<KvMemoryStream> first =
        saveDrawing(database.get(), format.fileType, format.version);
    ASSERT_TRUE(first);
    // The save's conversion is taken back: the drawing is as it was.
    EXPECT_EQ(imagesOf(database.get()), images);
    const std::string firstBytes = contentsOf(first.get());
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(first.get());
    ASSERT_TRUE(loaded);
    if (format.fileType != kFileTypeDwg)
      audited.push_back(
          writeTemporary(firstBytes, format.fileType == kFileTypeAsciiDxf ? ".dxf" : "b.dxf"));
    if (format.version <= KvDb::kDwgAC1009) {
      EXPECT_TRUE(imagesOf(loaded.get()).empty());
      int words = 0;
      for (const std::string& warning : host.warnings)
        if (warning.rfind("left out: IMAGE", 0) == 0 || warning.rfind("left out: WIPEOUT", 0) == 0)
          ++words;
      EXPECT_EQ(words, 3);
      continue;
    }
    EXPECT_EQ(imagesOf(loaded.get()), images);
    EXPECT_EQ(definitionsOf(loaded.get()), definitions);
    EXPECT_EQ(variablesOf(loaded.get()), variables);
    // Written again from what was read, the records are the same.
    const KvSmartPtr<KvMemoryStream> second =
        saveDrawing(loaded.get(), format.fileType, format.version);
    ASSERT_TRUE(second);
    if (format.fileType == kFileTypeAsciiDxf) {
      const auto before = recordsOf(firstBytes, kKinds);
      EXPECT_EQ(before.size(), 8u);
      EXPECT_EQ(recordsOf(contentsOf(second.get()), kKinds), before);
    } else {
      const KvSmartPtr<KvDbDatabase> again = loadDrawing(second.get());
      ASSERT_TRUE(again);
      const auto render = [&](KvDbDatabase* drawing) {
        const KvSmartPtr<KvMemoryStream> dxf =
            saveDrawing(drawing, kFileTypeAsciiDxf, KvDb::kDwgAC1032);
        return dxf ? recordsOf(contentsOf(dxf.get()), kKinds)
                   : std::map<std::string, std::string>();
      };
      EXPECT_EQ(render(again.get()), render(loaded.get()));
    }
  }
  if (!kvHaveIndependentReader()) GTEST_SKIP() << "python3-ezdxf is not installed";
  const KvIndependentVerdict verdict = KvIndependentReader::instance().audit(audited);
  EXPECT_EQ(verdict.status, 0) << verdict.findings;
}

// The shared class x format x version table, with the rows of the raster classes.
class RasterRoundTrip : public KvDbRoundTripTableTest {
 protected:
  static constexpr KvRxStaticModuleRecord kWithImages[] = {
      kModules[0],
      kModules[1],
      kModules[2],
      kModules[3],
      kModules[4],
      kModules[5],
      {kvdbRasterImageModuleName, kvdbRasterImageModuleEntry},
      {kvdbWipeoutModuleName, kvdbWipeoutModuleEntry},
      {nullptr, nullptr},
  };
  void SetUp() override {
    KvDbRoundTripTableTest::SetUp();
    kvrxSetStaticModuleTable(kWithImages);
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbWipeoutModuleName)).get(), nullptr);
  }

  // A definition with a 40 x 30 image of 300 dpi, an image clipped by a polygon, a wipeout and
  // both variables objects.
  static void make(KvDbDatabase* drawing) {
    const KvDbDictionaryPtr named = KvDbDictionary::cast(
        drawing->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get());
    const KvDbDictionaryPtr images = KvDbDictionary::createInstance();
    named->store(KvString(u"ACAD_IMAGE_DICT"), images.get());
    const KvDbRasterImageDefPtr def = KvDbRasterImageDef::createInstance();
    const KvDbObjectId defId = images->store(KvString(u"photo"), def.get());
    def->putSourceFileName(KvString(u"images/photo.png"));
    def->putImage(sampleImage().get());
    def->putPixelSize(KvGeVector2d(0.25, 0.5));
    const auto space = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
        drawing->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    {
      const KvDbRasterImagePtr image = KvDbRasterImage::createInstance();
      image->applyDatabaseDefaults(drawing);
      space->addEntity(image.get());
      image->putDefinitionId(defId);
      image->putPlacement(KvGePoint3d(1.5, 2.25, 0.125), KvGeVector3d(8, 1, 0),
                          KvGeVector3d(-0.75, 6, 0));
      image->putClipOutline(Points2d{{5, 5}, {20, 6}, {12, 20}, {5, 5}});
      image->putBrightness(70);
      image->putContrast(40);
      image->putFade(10);
      image->putDisplayOption(KvDbRasterImage::kTransparencyOn, true);
    }
    {
      const KvDbWipeoutPtr wipeout = KvDbWipeout::createInstance();
      wipeout->applyDatabaseDefaults(drawing);
      space->addEntity(wipeout.get());
      wipeout->putBoundaryPoints(
          KvArray<KvGePoint3d>{{20, 0, 0}, {30, 0, 0}, {30, 5, 0}, {20, 5, 0}, {20, 0, 0}});
    }
    const auto raster = KvSmartPtr<KvDbRasterVariablesObject>::fromObject(
        kvdbOpenRasterVariables(drawing, KvDb::openForWriting).get());
    raster->putImageFrame(3);
    raster->putImageQuality(0);
    // WIPEOUTFRAME is the setting a save puts into the object: both say hidden.
    kvdbOpenWipeoutVariables(drawing, KvDb::openForWriting)->setDisplayFrame(false, true);
  }
};

TEST_F(RasterRoundTrip, EveryClassInEveryFormatAndVersion) {
  std::vector<KvDbRoundTripRow> rows;
  rows.push_back({"IMAGE", make,
                  [](KvDbDatabase* d) { return firstInModelSpace<KvDbRasterImage>(d, false); },
                  imageFields});
  rows.push_back({"WIPEOUT", make,
                  [](KvDbDatabase* d) { return firstInModelSpace<KvDbRasterImage>(d, true); },
                  imageFields, KvDb::kDwgAC1014, KvDb::kDwgAC1012});
  rows.push_back({"IMAGEDEF", make,
                  [](KvDbDatabase* d) { return namedEntry(d, u"ACAD_IMAGE_DICT", u"photo"); },
                  [](KvDbObjectId id) {
                    const KvDbRasterImageDefPtr def =
                        KvDbRasterImageDef::cast(id.openOrThrow().get());
                    return std::string(def->fetchSourceFileName().toAnsi()) + " size " +
                           text(KvGePoint2d(def->fetchSize().x, def->fetchSize().y)) + " pixel " +
                           text(KvGePoint2d(def->fetchPixelSize().x, def->fetchPixelSize().y)) +
                           " units " + std::to_string(def->fetchResolutionUnits()) + " loaded " +
                           std::to_string(def->isImageLoaded()) + " version " +
                           std::to_string(def->fetchClassVersion()) + " reactors " +
                           std::to_string(def->persistentReactorIds().length());
                  }});
  rows.push_back({"IMAGEDEF_REACTOR", make,
                  [](KvDbDatabase* d) {
                    const KvDbObjectId image = firstInModelSpace<KvDbRasterImage>(d, false);
                    return image.isNull()
                               ? image
                               : KvDbRasterImage::cast(image.openOrThrow().get())->fetchReactorId();
                  },
                  [](KvDbObjectId id) {
                    const auto reactor = KvDbRasterImageDefReactor::cast(id.openOrThrow().get());
                    return "version " + std::to_string(reactor->fetchClassVersion()) + " owner " +
                           handle(reactor->ownerObjectId());
                  }});
  rows.push_back({"RASTERVARIABLES", make,
                  [](KvDbDatabase* d) { return namedEntry(d, u"ACAD_IMAGE_VARS"); },
                  [](KvDbObjectId id) {
                    const auto vars = KvDbRasterVariablesObject::cast(id.openOrThrow().get());
                    return "frame " + std::to_string(vars->fetchImageFrame()) + " quality " +
                           std::to_string(vars->fetchImageQuality()) + " units " +
                           std::to_string(vars->fetchUnits());
                  }});
  rows.push_back(
      {"WIPEOUTVARIABLES", make,
       [](KvDbDatabase* d) { return namedEntry(d, u"ACAD_WIPEOUT_VARS"); },
       [](KvDbObjectId id) {
         return "show " +
                std::to_string(
                    KvDbWipeoutVariablesObject::cast(id.openOrThrow().get())->fetchShowFrame());
       }});
  runRoundTripTable(rows);
}

// Versions without the inverted-clip field hold the keyhole polygon as an ordinary clip and the
// inverted outline in "ACAD_XREC_ROUNDTRIP"; reading such a file gives the inverted clip back.
// A drawing whose image lost its definition (the definition is gone from the file; the image keeps
// its reactor): our DXF holds the image with a null definition reference and the reactor it owns,
// and our reader takes both back. The independent reader drops such an image while it reads,
// without a word, and then deletes the reactor for an owner it no longer holds though the file
// does: the probe lists that repair apart, as no finding of the file.
TEST_F(RasterImageFile, AnImageWithoutItsDefinitionKeepsItsReactorAndOwner) {
  const KvDbObjectId def = addDefinition("gone", "gone.png");
  const KvDbObjectId image = addImage(def, Points2d{{-0.5, -0.5}, {39.5, 29.5}}, false);
  KvDbObjectId reactor;
  {
    const KvDbRasterImagePtr opened =
        KvDbRasterImage::cast(image.openOrThrow(KvDb::openForWriting).get());
    reactor = opened->fetchReactorId();
    opened->putDefinitionId(KvDbObjectId());
  }
  ASSERT_FALSE(reactor.isNull());
  def.openOrThrow(KvDb::openForWriting)->setErased(true);

  const KvSmartPtr<KvMemoryStream> dxf = saveDrawing(database.get(), 1, KvDb::kDwgAC1032);
  ASSERT_TRUE(dxf);
  const std::string text = withoutCarriageReturns(contentsOf(dxf.get()));
  const std::string imageHandle(image.handle().toHexText().toAnsi());
  const std::string reactorHandle(reactor.handle().toHexText().toAnsi());
  EXPECT_NE(
      text.find("\n  0\nIMAGEDEF_REACTOR\n  5\n" + reactorHandle + "\n330\n" + imageHandle + "\n"),
      std::string::npos)
      << "the reactor names the image, which the file holds";
  const KvSmartPtr<KvDbDatabase> back = loadDrawing(dxf.get());
  ASSERT_TRUE(back);
  EXPECT_EQ(imagesOf(back.get()).size(), imagesOf(database.get()).size());
  {
    const KvDbObjectPtr read = back->getObjectIdByHandle(image.handle()).openOrThrow();
    const KvDbRasterImagePtr again = KvDbRasterImage::cast(read.get());
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->fetchDefinitionId().isNull());
    EXPECT_EQ(again->fetchReactorId().handle(), reactor.handle());
  }

  if (!kvHaveIndependentReader()) return;
  KvTempFolder temp;
  const std::string file = temp.path("lost-definition.dxf");
  writeText(file, text);
  const KvIndependentVerdict verdict = kvIndependentAudit({file});
  EXPECT_EQ(verdict.status, 0) << verdict.findings;
  EXPECT_EQ(verdict.findings, "");
  const ProgramRun pictured = runCommand(temp, {kPython, kvDxfProbePath(), file});
  EXPECT_EQ(pictured.status, 0) << pictured.err;
  EXPECT_NE(pictured.out.find("\"readers_own_fixes\": [\n   \"Deleted IMAGEDEF_REACTOR(#" +
                              reactorHandle + ") entity with invalid owner handle #" + imageHandle +
                              ".\""),
            std::string::npos)
      << pictured.out;
}

TEST_F(RasterImageFile, InvertedClipGoesThroughOlderVersionsAsItsKeyhole) {
  const KvDbObjectId def = addDefinition("photo", "photo.png");
  const KvDbObjectId id = addImage(def, Points2d{{5, 5}, {20, 6}, {12, 20}, {5, 5}}, true);
  for (const Format format :
       {Format{kFileTypeDwg, KvDb::kDwgAC1021}, Format{kFileTypeAsciiDxf, KvDb::kDwgAC1018}}) {
    SCOPED_TRACE(nameOf(format));
    const KvSmartPtr<KvMemoryStream> saved =
        saveDrawing(database.get(), format.fileType, format.version);
    ASSERT_TRUE(saved);
    if (format.fileType == kFileTypeAsciiDxf) {
      const std::string text = contentsOf(saved.get());
      EXPECT_NE(text.find("ACAD_INVERTEDCLIP_ROUNDTRIP_COMPARE"), std::string::npos);
      const auto images = recordsOf(text, {"IMAGE"});
      ASSERT_EQ(images.size(), 1u);
      const std::string& record = images.begin()->second;
      // 4 outline points give a keyhole of 4 + 7, an ordinary clip without the 290 flag.
      EXPECT_NE(record.find("\n71 2\n91 11\n"), std::string::npos) << record;
      EXPECT_EQ(record.find("\n290 "), std::string::npos) << record;
    }
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(saved.get());
    ASSERT_TRUE(loaded);
    const KvDbRasterImagePtr image =
        KvDbRasterImage::cast(loaded->getObjectIdByHandle(id.handleValue()).openOrThrow().get());
    EXPECT_TRUE(image->fetchClipInverted());
    EXPECT_EQ(image->fetchClipOutline().length(), 4);
    EXPECT_TRUE(image->extensionDictionaryId().isNull());
  }
  // The drawing still holds the inverted clip, without a round-trip record.
  const KvDbRasterImagePtr image = KvDbRasterImage::cast(id.openOrThrow().get());
  EXPECT_TRUE(image->fetchClipInverted());
  EXPECT_EQ(image->fetchClipOutline().length(), 4);
  EXPECT_TRUE(image->extensionDictionaryId().isNull());
}

// A program without inverted clips that edits the keyhole leaves a file whose compare points no
// longer match the stored clip: the edited polygon stays an ordinary clip and the record goes.
TEST_F(RasterImageFile, AnEditedKeyholeStaysAPlainClip) {
  const KvDbObjectId def = addDefinition("photo", "photo.png");
  const KvDbObjectId id = addImage(def, Points2d{{5, 5}, {20, 6}, {12, 20}, {5, 5}}, true);
  const KvSmartPtr<KvMemoryStream> saved =
      saveDrawing(database.get(), kFileTypeAsciiDxf, KvDb::kDwgAC1018);
  ASSERT_TRUE(saved);
  std::string text = contentsOf(saved.get());
  // The first clip point of the IMAGE record: its x value is the line after " 14".
  // The entity's subclass marker: the class section names the class too, under another code.
  size_t record = text.find("AcDbRasterImage");
  while (record != std::string::npos && text.rfind("100", record) + 6 < record)
    record = text.find("AcDbRasterImage", record + 1);
  ASSERT_NE(record, std::string::npos);
  const size_t code = text.find("\n 14", record);
  ASSERT_NE(code, std::string::npos);
  const size_t value = text.find('\n', code + 1) + 1;
  text.replace(value, text.find_first_of("\r\n", value) - value, "5.25");
  const KvSmartPtr<KvMemoryStream> edited = KvMemoryStream::createNew(4096);
  edited->writeBytes(text.data(), uint32_t(text.size()));
  edited->moveTo(0, KvStreamBuf::kBegin);
  const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(edited.get());
  ASSERT_TRUE(loaded);
  const KvDbRasterImagePtr image =
      KvDbRasterImage::cast(loaded->getObjectIdByHandle(id.handleValue()).openOrThrow().get());
  EXPECT_FALSE(image->fetchClipInverted());
  ASSERT_EQ(image->fetchClipOutline().length(), 11);
  EXPECT_EQ(image->fetchClipOutline()[0].x, 5.25);
  EXPECT_TRUE(image->extensionDictionaryId().isNull());
}

// The 2-point and polygon clip outlines as DXF holds them: 71 gives the kind, 91 the stored
// points with the closing one; 290 only from 2010 on.
TEST_F(RasterImageFile, ClipOutlinesInDxf) {
  const KvDbObjectId def = addDefinition("photo", "photo.png");
  addImage(def, Points2d{{2, 3}, {30, 25}}, false);
  addImage(def, Points2d{{5, 5}, {20, 6}, {12, 20}, {5, 5}}, false);
  for (KvDb::DwgVersion version : {KvDb::kDwgAC1021, KvDb::kDwgAC1024}) {
    const KvSmartPtr<KvMemoryStream> saved =
        saveDrawing(database.get(), kFileTypeAsciiDxf, version);
    ASSERT_TRUE(saved);
    std::vector<std::string> shapes;
    for (const auto& [key, record] : recordsOf(contentsOf(saved.get()), {"IMAGE"})) {
      std::string shape;
      size_t at = 0;
      while ((at = record.find('\n', at)) != std::string::npos) {
        ++at;
        for (const char* code : {"71 ", "91 ", "290 "})
          if (record.compare(at, std::strlen(code), code) == 0)
            shape += record.substr(at, record.find('\n', at) - at) + ";";
      }
      shapes.push_back(shape);
    }
    const std::string inverted = version >= KvDb::kDwgAC1024 ? "290 0;" : "";
    EXPECT_EQ(shapes, (std::vector<std::string>{"71 1;91 2;" + inverted, "71 2;91 4;" + inverted}));
  }
}

// Files up to 2010 keep WIPEOUTFRAME in the wipeout variables object: a hidden frame makes one
// for the file, and the read takes the value back into the header; the drawing saved keeps no
// object it did not have.
TEST_F(RasterImageFile, WipeoutFrameGoesThroughTheWipeoutVariables) {
  database->assignWIPEOUTFRAME(0);
  for (const Format format :
       {Format{kFileTypeDwg, KvDb::kDwgAC1018}, Format{kFileTypeAsciiDxf, KvDb::kDwgAC1024},
        Format{kFileTypeDwg, KvDb::kDwgAC1032}}) {
    SCOPED_TRACE(nameOf(format));
    const KvSmartPtr<KvMemoryStream> saved =
        saveDrawing(database.get(), format.fileType, format.version);
    ASSERT_TRUE(saved);
    EXPECT_EQ(namedEntry(database.get(), u"ACAD_WIPEOUT_VARS"), KvDbObjectId());
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(saved.get());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->fetchWIPEOUTFRAME(), 0);
    EXPECT_EQ(namedEntry(loaded.get(), u"ACAD_WIPEOUT_VARS").isNull(),
              format.version > KvDb::kDwgAC1024);
  }
}

// Raster variables made on demand take their unit from INSUNITS.
TEST_F(RasterImageFile, RasterVariablesMadeOnDemandTakeTheDrawingsUnit) {
  const struct {
    int16_t insUnits;
    int32_t units;
  } cases[] = {{1, 5}, {4, 1}, {10, 7}, {14, 14}, {21, 0}, {0, 0}};
  for (const auto& c : cases) {
    const KvSmartPtr<KvDbDatabase> drawing = newDatabase();
    drawing->createDefaultObjects(0);
    drawing->assignINSUNITS(c.insUnits);
    const auto raster = KvSmartPtr<KvDbRasterVariablesObject>::fromObject(
        kvdbOpenRasterVariables(drawing.get(), KvDb::openForReading).get());
    ASSERT_TRUE(raster);
    EXPECT_EQ(raster->fetchUnits(), c.units) << c.insUnits;
  }
}

// A host that finds no file and keeps what it was asked.
class SearchRecordingHost : public KvWarningRecordingHost {
 public:
  KvString findFile(const KvString& name, const KvDbBaseDatabase* database, int32_t hint) override {
    asked.push_back(std::string(name.toAnsi()) + " " + std::to_string(hint) +
                    (database ? " in drawing" : ""));
    return KvString();
  }
  std::vector<std::string> asked;
};

// The database's drawing context carries the raster image loader: the name goes through the
// host's file search with the caller's hint, and a name the host cannot find loads nothing.
// (Reading a found file through the raster services is RasterServices'
// FilesAreReadThroughTheSystemServices.)
TEST_F(RasterImageFile, TheDrawingContextLoadsImagesThroughTheHostsFileSearch) {
  SearchRecordingHost finder;
  database->databaseImpl()->hostServices_ = &finder;
  const KvRxObjectPtr made = KvGiContextForDbDatabase::staticClass()->newInstance();
  const KvSmartPtr<KvGiContextForDbDatabase> context = KvGiContextForDbDatabase::cast(made.get());
  context->attachDatabase(database.get(), false);
  const KvSmartPtr<KvGiRasterImageLoaderPE> loader =
      KvSmartPtr<KvGiRasterImageLoaderPE>::fromObject(context.get());
  EXPECT_FALSE(loader->loadRasterImage(KvString(u"textures/brick.png"), database.get(), 10));
  EXPECT_EQ(finder.asked, std::vector<std::string>{"textures/brick.png 10 in drawing"});
  // A host that opens no referenced files is not asked.
  finder.setOpensReferencedFiles(false);
  EXPECT_FALSE(loader->loadRasterImage(KvString(u"textures/wall.png"), database.get(), 10));
  EXPECT_EQ(finder.asked, std::vector<std::string>{"textures/brick.png 10 in drawing"});
  database->databaseImpl()->hostServices_ = &host;
}

// The drawings of the development corpus that hold these records read without recovery, their
// records as the classes here, and are written again.
TEST(RasterImageCorpus, DrawingsHoldingRasterRecordsConvertWithoutRecovery) {
  const std::filesystem::path corpus =
      std::filesystem::path(kvDxfProbePath()).parent_path() / ".." / ".." / "shared" / "corpus-dev";
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no development corpus at " << corpus;
  KvqServices engine;
  engine.initializeKit();
  int drawings = 0;
  int records = 0;
  for (const char* kind : {"dwg", "dxf"}) {
    const std::filesystem::path folder = corpus / kind;
    if (!std::filesystem::is_directory(folder)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      if (bytes.find("RASTERVARIABLES") == std::string::npos &&
          bytes.find("AcDbRasterVariables") == std::string::npos &&
          entry.path().filename().string() != "AC1024_autocad-lisps-Checking.dwg")
        continue;
      SCOPED_TRACE(entry.path().filename().string());
      ++drawings;
      const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
      stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
      stream->moveTo(0, KvStreamBuf::kBegin);
      KvSmartPtr<KvDbDatabase> drawing;
      ASSERT_NO_THROW(drawing = engine.loadDrawingStream(stream.get(), false, false, KvString()));
      int here = 0;
      if (kvdbOpenRasterVariables(drawing.get(), KvDb::openForReading)) ++here;
      forEachModelSpaceEntity(drawing.get(), [&](KvDbObjectId id) {
        if (KvDbRasterImage::query(id.openOrThrow().get())) ++here;
      });
      records += here;
      for (const Format format :
           {Format{kFileTypeDwg, KvDb::kDwgAC1032}, Format{kFileTypeAsciiDxf, KvDb::kDwgAC1018}}) {
        const KvSmartPtr<KvMemoryStream> saved = KvMemoryStream::createNew(4096);
        ASSERT_NO_THROW(
            drawing->saveToStream(saved.get(), format.fileType, format.version, false, 16));
      }
    }
  }
  if (drawings == 0) GTEST_SKIP() << "the corpus holds no drawing with raster records";
  std::cout << "[ corpus   ] " << drawings << " drawings with raster records, " << records
            << " raster objects read" << std::endl;
}

namespace {

// The converter with every file it is asked to find or open, and every warning it gives, kept.
class FileRecordingConverter : public KvqServices {
 public:
  KvString findFile(const KvString& name, const KvDbBaseDatabase* database, int32_t hint) override {
    found.push_back(utf8Of(name));
    return KvqServices::findFile(name, database, hint);
  }
  KvSmartPtr<KvStreamBuf> createFile(const KvString& name, uint32_t access, uint32_t shareMode,
                                     uint32_t creation) override {
    opened.push_back(utf8Of(name));
    return KvqServices::createFile(name, access, shareMode, creation);
  }
  void reportWarningTextInGroup(const char* group, const KvString& text) override {
    warnings.push_back(utf8Of(text));
    KvqServices::reportWarningTextInGroup(group, text);
  }
  void forget() {
    found.clear();
    opened.clear();
    warnings.clear();
  }
  // Every request and warning that names one of the drawing's referenced files.
  std::vector<std::string> aboutReferencedFiles() const {
    std::vector<std::string> named;
    for (const auto* list : {&found, &opened, &warnings})
      for (const std::string& line : *list)
        for (const char* file : {"present.png", "absent.png", "present.pdf", "absent.pdf"})
          if (line.find(file) != std::string::npos) {
            named.push_back(line);
            break;
          }
    return named;
  }

  std::vector<std::string> found;
  std::vector<std::string> opened;
  std::vector<std::string> warnings;
};

// An image of the named file, 40 x 30 pixels as its definition says, clipped and drawn by its
// clip; and a PDF underlay of the named document.
void addReferencedFiles(KvDbDatabase* drawing, const char* image, const char* document) {
  const KvDbDictionaryPtr named = KvDbDictionary::cast(
      drawing->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get());
  if (!named->hasKey(KvString(u"ACAD_IMAGE_DICT")))
    named->store(KvString(u"ACAD_IMAGE_DICT"), KvDbDictionary::createInstance().get());
  const KvDbDictionaryPtr images = KvDbDictionary::cast(
      named->openFor(KvString(u"ACAD_IMAGE_DICT"), KvDb::openForWriting).get());
  const KvDbRasterImageDefPtr def = KvDbRasterImageDef::createInstance();
  const KvDbObjectId defId = images->store(wideOf(image), def.get());
  def->putSourceFileName(wideOf(image));
  def->putImage(sampleImage().get());
  const auto space = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
      drawing->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
  const KvDbRasterImagePtr shown = KvDbRasterImage::createInstance();
  shown->applyDatabaseDefaults(drawing);
  space->addEntity(shown.get());
  shown->putDefinitionId(defId);
  EXPECT_TRUE(
      shown->putPlacement(KvGePoint3d(1, 2, 0), KvGeVector3d(8, 0, 0), KvGeVector3d(0, 6, 0)));
  shown->putClipOutline(Points2d{{2, 3}, {30, 25}});
  shown->putDisplayOption(KvDbRasterImage::kUseClipOutline, true);
  const KvSmartPtr<KvDbUnderlayDefinition> pdf = KvDbPdfDefinition::createInstance();
  pdf->setSourceFileName(wideOf(document));
  pdf->setItemName(KvString(u"1"));
  const KvDbObjectId pdfId = pdf->postToDatabase(drawing, wideOf(document));
  const KvSmartPtr<KvDbUnderlayReference> page = KvDbPdfReference::createInstance();
  page->applyDatabaseDefaults(drawing);
  page->setDefinitionId(pdfId);
  space->addEntity(page.get());
}

std::string definitionSizes(KvDbDatabase* drawing) {
  std::string sizes;
  forEachModelSpaceEntity(drawing, [&](KvDbObjectId id) {
    const KvDbRasterImagePtr image = KvDbRasterImage::query(id.openOrThrow().get());
    if (!image) return;
    const KvDbRasterImageDefPtr def =
        KvDbRasterImageDef::cast(image->fetchDefinitionId().openOrThrow().get());
    sizes += utf8Of(def->fetchSourceFileName()) + " " +
             text(KvGePoint2d(def->fetchSize().x, def->fetchSize().y)) + "; ";
  });
  return sizes;
}

}  // namespace

// A conversion reads no file but its input, the fonts it measures text with and its output: the
// image and the underlay document a drawing names are neither looked for nor opened, whether the
// file lies beside the drawing or nowhere, and nothing is said about them, in any output format.
// An image file at hand never changes what is written. The engine keeps its own loading: a
// caller that asks for the image has it looked for.
TEST(RasterImageReferencedFiles, AConversionNeitherLooksForNorOpensThem) {
  KvTempFolder temp;
  // Files of the names the drawing gives, which no raster reader takes for images, beside the
  // drawing and in the working folder.
  std::filesystem::create_directory(temp.path("drawings"));
  for (const char* name :
       {"present.png", "present.pdf", "drawings/present.png", "drawings/present.pdf"})
    writeWholeFile(temp.path(name), std::vector<uint8_t>(64, 0x5A));
  const std::filesystem::path working = std::filesystem::current_path();
  std::filesystem::current_path(temp.folder());
  struct BackTo {
    std::filesystem::path folder;
    ~BackTo() { std::filesystem::current_path(folder); }
  } back{working};
  FileRecordingConverter converter;
  converter.initializeKit();
  ASSERT_TRUE(converter.isKitInitialized());
  {
    const KvSmartPtr<KvDbDatabase> drawing = converter.newDatabase(true);
    addReferencedFiles(drawing.get(), "present.png", "present.pdf");
    addReferencedFiles(drawing.get(), "absent.png", "absent.pdf");
    saveDrawingFile(drawing.get(), temp.path("drawings/in.dwg"), kFileTypeDwg, KvDb::kDwgAC1032);
    saveDrawingFile(drawing.get(), temp.path("drawings/in.dxf"), kFileTypeAsciiDxf,
                    KvDb::kDwgAC1032);
  }
  const std::string sizes = "present.png (40,30); absent.png (40,30); ";
  const struct {
    const char* input;
    const char* output;
    int32_t type;
    int32_t versionIndex;  // into kvqOutputVersions
  } cases[] = {
      {"drawings/in.dwg", "drawings/out.dxf", kFileTypeAsciiDxf, 12},
      {"drawings/in.dwg", "drawings/out.dwg", kFileTypeDwg, 12},
      {"drawings/in.dwg", "drawings/r12.dwg", kFileTypeDwg, 4},
      {"drawings/in.dwg", "drawings/r2000.dwg", kFileTypeDwg, 7},
      {"drawings/in.dxf", "drawings/out.dxf", kFileTypeAsciiDxf, 12},
      {"drawings/in.dxf", "drawings/out.dwg", kFileTypeDwg, 12},
      {"drawings/in.dxf", "drawings/r12.dwg", kFileTypeDwg, 4},
      {"drawings/in.dxf", "drawings/r2000.dwg", kFileTypeDwg, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " to " + c.output);
    converter.forget();
    ASSERT_EQ(
        converter.convertOneFile(temp.path(c.input), temp.path(c.output), c.type, c.versionIndex),
        0)
        << converter.lastErrorText();
    EXPECT_EQ(converter.aboutReferencedFiles(), std::vector<std::string>{});
    if (c.versionIndex == 4) continue;  // Release 12 files hold no images
    const KvSmartPtr<KvDbDatabase> written = converter.readDrawing(temp.path(c.output));
    EXPECT_EQ(definitionSizes(written.get()), sizes);
    // Measuring a clipped image draws its outline, which would load its file.
    forEachModelSpaceEntity(written.get(), [&](KvDbObjectId id) {
      const KvDbObjectPtr object = id.openOrThrow();
      KvGeExtents3d box;
      if (KvDbRasterImage::query(object.get()))
        EXPECT_EQ(KvDbEntity::cast(object.get())->geometricExtents(box), eOk);
      if (const auto page = KvSmartPtr<KvDbUnderlayReference>::queryFrom(object.get())) {
        const auto pdf = KvSmartPtr<KvDbUnderlayDefinition>::fromObject(
            page->definitionId().openOrThrow().get());
        EXPECT_FALSE(pdf->underlayItem());
      }
    });
    EXPECT_EQ(converter.aboutReferencedFiles(), std::vector<std::string>{});
    EXPECT_EQ(definitionSizes(written.get()), sizes);
  }
  // Asked for, the image is looked for and read as the host finds files.
  const KvSmartPtr<KvDbDatabase> input = converter.readDrawing(temp.path("drawings/in.dwg"));
  converter.forget();
  forEachModelSpaceEntity(input.get(), [&](KvDbObjectId id) {
    const KvDbRasterImagePtr image = KvDbRasterImage::query(id.openOrThrow().get());
    if (!image) return;
    const KvDbRasterImageDefPtr def =
        KvDbRasterImageDef::cast(image->fetchDefinitionId().openOrThrow().get());
    EXPECT_NE(def->loadImage(false), eOk);
  });
  EXPECT_EQ(converter.found, (std::vector<std::string>{"present.png", "absent.png"}));
  ASSERT_EQ(converter.opened.size(), 1u);
  EXPECT_NE(converter.opened[0].find("present.png"), std::string::npos);
}

}  // namespace kvdbrasterimagefiletest
