#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "KvAuditInfo.h"
#include "KvDbObjectImpl.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbObjectsFilingTest.h"
#include "KvDbRasterImageDef.h"
#include "KvDbRasterVariables.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvFileDependencyManager.h"
#include "KvGiRasterImage.h"
#include "KvMemoryStream.h"
#include "KvRuntimeInterfaces.h"
#include "KvRxClass.h"
#include "KvRxDynamicLinker.h"
#include "KvRxModuleSteps.h"

namespace kvdbrasterimagedeftest {

namespace {

bool same(const KvGeVector2d& a, const KvGeVector2d& b) { return a.x == b.x && a.y == b.y; }

// An image of 40 x 30 pixels stating the resolution given.
class StatedImage : public KvGiRasterImageDesc {
 public:
  int32_t unitResolution(double& x, double& y) const override {
    x = perUnit;
    y = perUnit;
    return unit;
  }
  double perUnit = 0.0;
  int32_t unit = 0;
};

KvSmartPtr<StatedImage> stated(double perUnit, int32_t unit, int32_t width = 40) {
  KvSmartPtr<StatedImage> image(KvRxObjectImpl<StatedImage>::createObject());
  image->setPixelWidth(uint32_t(width));
  image->setPixelHeight(30);
  image->perUnit = perUnit;
  image->unit = unit;
  return image;
}

// A host that finds the files it is told of and counts the searches.
class FindingHost : public KvWarningRecordingHost {
 public:
  KvString findFile(const KvString& name, const KvDbBaseDatabase*, int32_t hint) override {
    ++searches;
    lastHint = hint;
    return name == known ? KvString(u"/drawings/found.png") : KvString();
  }
  KvString known;
  int searches = 0;
  int32_t lastHint = -1;
};

constexpr KvRxClassRegistration kClasses[] = {
    kvrxRegistrationOf<KvDbRasterImageDef>(),
    kvrxRegistrationOf<KvDbRasterImageDefReactor>(),
    kvrxRegistrationOf<KvDbRasterVariablesObject>(),
};

}  // namespace

class RasterImageDef : public KvDbObjectsFilingTest {
 protected:
  void SetUp() override {
    KvDbObjectsFilingTest::SetUp();
    classes_.registerClasses(kClasses);
    database->databaseImpl()->hostServices_ = &finder;
  }
  void TearDown() override {
    drawing.reset();
    database = nullptr;
    loadedInto.clear();
    std::exchange(classes_, {}).unwind();
    KvDbObjectsFilingTest::TearDown();
  }
  KvDbRasterImageDefPtr addDefinition() {
    const KvDbRasterImageDefPtr def = KvDbRasterImageDef::createInstance();
    database->addObject(def.get());
    return def;
  }

  FindingHost finder;

 private:
  KvRxModuleSteps classes_;
};

TEST_F(RasterImageDef, NewDefinitionAndItsDxfGroups) {
  const KvDbRasterImageDefPtr def = addDefinition();
  EXPECT_TRUE(same(def->fetchSize(), KvGeVector2d(1, 1)));
  EXPECT_TRUE(same(def->fetchPixelSize(), KvGeVector2d(1, 1)));
  EXPECT_EQ(def->fetchResolutionUnits(), 0);
  EXPECT_TRUE(def->isImageLoaded());
  EXPECT_EQ(def->fetchClassVersion(), 0);
  def->downgradeToRead();
  const Groups groups =
      subclassGroups(dxfGroups(writeDxf(def->id(), KvDb::kDwgAC1032)), "AcDbRasterImageDef");
  std::vector<std::string> codes;
  for (const auto& [code, value] : groups)
    codes.push_back(std::to_string(code) + "=" + value);
  ASSERT_GE(codes.size(), 9u);
  EXPECT_EQ(codes[1], "90=0");
  EXPECT_EQ(codes[codes.size() - 2], "280=1");
  EXPECT_EQ(codes.back(), "281=0");
}

// The file name goes through DWG of every version and through DXF; the path found for it is the
// host's business and is not filed.
TEST_F(RasterImageDef, FileNameAndSizesGoThroughDwgAndDxf) {
  const KvDbRasterImageDefPtr def = addDefinition();
  finder.known = KvString(u"maps\\site plan.tif");
  // Found by the host, but not readable for the system here: the name is kept all the same.
  EXPECT_EQ(def->putSourceFileName(finder.known), eFileAccessErr);
  def->putImage(stated(300, 5).get());
  def->putPixelSize(KvGeVector2d(0.5, 0.25));
  def->putResolutionUnits(2);
  def->downgradeToRead();
  for (const KvDb::DwgVersion version : dwgVersions()) {
    if (version < KvDb::kDwgAC1014) continue;
    SCOPED_TRACE(int(version));
    const KvDbObjectId back =
        readDwg(KvDbRasterImageDef::staticClass(), writeDwg(def->id(), version), version);
    const KvDbRasterImageDefPtr read = KvDbRasterImageDef::cast(back.openOrThrow().get());
    EXPECT_EQ(read->fetchSourceFileName(), finder.known);
    EXPECT_TRUE(same(read->fetchSize(), KvGeVector2d(40, 30)));
    EXPECT_TRUE(same(read->fetchPixelSize(), KvGeVector2d(0.5, 0.25)));
    EXPECT_EQ(read->fetchResolutionUnits(), 2);
    EXPECT_EQ(read->fetchActiveFileName(), finder.known);
    for (const bool binary : {false, true}) {
      const KvSmartPtr<KvDbObject> loaded = loadDxf(writeDxf(def->id(), version, binary), version,
                                                    binary, KvDbRasterImageDef::staticClass());
      ASSERT_TRUE(loaded);
      const KvDbRasterImageDefPtr fromDxf = KvDbRasterImageDef::cast(loaded.get());
      EXPECT_EQ(fromDxf->fetchSourceFileName(), finder.known);
      EXPECT_TRUE(same(fromDxf->fetchPixelSize(), KvGeVector2d(0.5, 0.25)));
    }
  }
}

// An image stating 300 pixels per inch gives pixels of 25.4 / 300 mm; one without a resolution
// is one drawing unit wide; one of width 0 gives 0.
TEST_F(RasterImageDef, PixelSizeFollowsTheImagesResolution) {
  const struct {
    double perUnit;
    int32_t unit;
    int32_t width;
    double pixel;
    int32_t units;
  } cases[] = {{300, 5, 40, 25.4 / 300, 5},
               {0, 0, 40, 1.0 / 40, 0},
               {200, 2, 40, 10.0 / 200, 2},
               {0, 0, 0, 0.0, 0}};
  for (const auto& c : cases) {
    const KvDbRasterImageDefPtr def = addDefinition();
    def->putImage(stated(c.perUnit, c.unit, c.width).get());
    EXPECT_EQ(def->fetchPixelSize().x, c.pixel) << c.unit;
    EXPECT_EQ(def->fetchResolutionUnits(), c.units);
    EXPECT_TRUE(same(def->fetchSize(), KvGeVector2d(c.width, 30)));
  }
}

// A file the host cannot find fails once, with a word naming it, and is not looked for again
// until the definition is unloaded or names another file; the stored values stay.
TEST_F(RasterImageDef, AFailedLoadIsReportedAndNotRetriedUntilCleared) {
  const KvDbRasterImageDefPtr def = addDefinition();
  EXPECT_EQ(def->putSourceFileName(KvString(u"missing.png")), eFileAccessErr);
  EXPECT_EQ(def->fetchSourceFileName(), KvString(u"missing.png"));
  finder.warnings.clear();
  finder.searches = 0;
  EXPECT_EQ(def->loadImage(), eFileNotFound);
  EXPECT_EQ(finder.lastHint, 4);
  ASSERT_EQ(finder.warnings.size(), 1u);
  EXPECT_NE(finder.warnings[0].find("missing.png"), std::string::npos);
  EXPECT_FALSE(def->fetchImage(true));
  EXPECT_FALSE(def->fetchImage(true));
  EXPECT_EQ(finder.searches, 1);
  EXPECT_TRUE(same(def->fetchSize(), KvGeVector2d(1, 1)));
  // The same name again keeps the failure; another clears it.
  def->putSourceFileName(KvString(u"missing.png"));
  EXPECT_FALSE(def->fetchImage(true));
  EXPECT_EQ(finder.searches, 2);
  def->putSourceFileName(KvString(u"other.png"));
  EXPECT_FALSE(def->fetchImage(true));
  EXPECT_EQ(finder.searches, 4);
  def->unloadImage();
  EXPECT_FALSE(def->isImageLoaded());
  // A file the host finds, but no raster services to read it: invalid input.
  finder.known = KvString(u"other.png");
  EXPECT_EQ(def->loadImage(), eInvalidInput);
}

// Under a host that opens no referenced files on its own, asking for the image to draw it loads
// nothing: no search, no word, the stored size kept, and nothing marked failed. loadImage, which
// a caller asks for itself, still looks for the file.
namespace {

// Reads every file as an image of 40 x 30 pixels without a resolution.
class StatingRasterServices : public KvRxRasterServices {
 public:
  void onLoad() override {}
  void onUnload() override {}
  bool isFormatSupported(uint32_t) const override { return true; }
  KvSmartPtr<KvGiRasterImage> loadImage(KvStreamBuf*) override {
    return KvSmartPtr<KvGiRasterImage>(stated(0.0, 0).get());
  }
  bool saveImage(KvGiRasterImage*, KvStreamBuf*, uint32_t) override { return false; }
};

}  // namespace

// An image read from the definition's file says so: it comes from a file (origin kind 0).
TEST_F(RasterImageDef, ALoadedImageIsMarkedAsReadFromAFile) {
  static constexpr KvRxStaticModuleRecord kWithRaster[] = {
      kModules[0],
      kModules[1],
      kModules[2],
      {u"RxRasterServices", KvRxStaticModule<StatingRasterServices>::entry},
      {nullptr, nullptr},
  };
  kvrxSetStaticModuleTable(kWithRaster);
  services.onAccessFile = [](const KvString&, uint32_t) { return true; };
  services.onCreateFile = [](const KvString&, uint32_t, uint32_t, uint32_t) {
    return KvSmartPtr<KvStreamBuf>(KvMemoryStream::createNew(64).get());
  };
  const KvDbRasterImageDefPtr def = addDefinition();
  finder.known = KvString(u"photo.png");
  def->putSourceFileName(KvString(u"photo.png"));
  // The load looks for the path the name was found at.
  finder.known = KvString(u"/drawings/found.png");
  def->unloadImage();
  EXPECT_EQ(def->loadImage(), eOk);
  const KvSmartPtr<KvGiRasterImage> image = def->fetchImage(false);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->originKind(), 0);
  EXPECT_TRUE(same(def->fetchSize(), KvGeVector2d(40, 30)));
  services.onAccessFile = nullptr;
  services.onCreateFile = nullptr;
}

TEST_F(RasterImageDef, AHostThatOpensNoReferencedFilesHasNoImageLoadedForDrawing) {
  const KvDbRasterImageDefPtr def = addDefinition();
  def->putSourceFileName(KvString(u"other.png"));
  ASSERT_TRUE(def->isImageLoaded());
  finder.known = KvString(u"other.png");
  finder.setOpensReferencedFiles(false);
  finder.warnings.clear();
  finder.searches = 0;
  EXPECT_FALSE(def->fetchImage(true));
  EXPECT_FALSE(def->fetchImage(true));
  EXPECT_EQ(finder.searches, 0);
  EXPECT_TRUE(finder.warnings.empty());
  EXPECT_TRUE(same(def->fetchSize(), KvGeVector2d(1, 1)));
  EXPECT_EQ(def->loadImage(), eInvalidInput);
  EXPECT_EQ(finder.searches, 1);
  EXPECT_EQ(finder.lastHint, 4);
}

TEST_F(RasterImageDef, AuditResetsAClassVersionAbove127) {
  const KvDbRasterImageDefPtr def = addDefinition();
  def->downgradeToRead();
  Groups groups = dxfGroups(writeDxf(def->id(), KvDb::kDwgAC1032));
  for (auto& [code, value] : groups)
    if (code == 90) value = "400";
  const KvSmartPtr<KvDbObject> loaded =
      loadDxf(dxfText(groups), KvDb::kDwgAC1032, false, KvDbRasterImageDef::staticClass());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(KvDbRasterImageDef::cast(loaded.get())->fetchClassVersion(), 400);
  KvDbAuditInfo info;
  info.setFixErrors(true);
  loaded->upgradeToWrite();
  loaded->auditObject(info);
  EXPECT_EQ(info.numErrors(), 1);
  EXPECT_EQ(info.numFixes(), 1);
  EXPECT_EQ(KvDbRasterImageDef::cast(loaded.get())->fetchClassVersion(), 0);
}

TEST_F(RasterImageDef, BothClassesAreRegisteredWithTheirRows) {
  const struct {
    KvRxClass* cls;
    const char* name;
    const char* dxf;
    int proxy;
  } rows[] = {
      {KvDbRasterImageDef::staticClass(), "AcDbRasterImageDef", "IMAGEDEF", 0x8000},
      {KvDbRasterImageDefReactor::staticClass(), "AcDbRasterImageDefReactor", "IMAGEDEF_REACTOR",
       0x8001},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_NE(row.cls, nullptr);
    EXPECT_EQ(std::string(row.cls->className().toAnsi()), row.name);
    EXPECT_EQ(std::string(row.cls->dxfClassName().toAnsi()), row.dxf);
    EXPECT_EQ(std::string(row.cls->applicationName().toAnsi()), "ISM");
    EXPECT_EQ(row.cls->parentClass(), KvDbObject::staticClass());
    uint16_t maintenance = 9;
    EXPECT_EQ(row.cls->classVersion(&maintenance), 21);
    EXPECT_EQ(maintenance, 0);
    EXPECT_EQ(row.cls->proxyBits(), row.proxy);
    EXPECT_EQ(row.cls->customBits(), 384u);
  }
}

// The file is listed with the drawing's dependencies once the definition has a name; erasing
// gives the listing back, and an object taking the definition's place takes it away too.
TEST_F(RasterImageDef, TheFileIsListedWhileTheDefinitionStands) {
  const KvString feature(u"Acad:Image");
  const KvString name(u"plan.png");
  const auto listed = [&] {
    return kvdbFileDependencies(database.get()).registrationCount(feature, name);
  };
  KvDbObjectId id;
  {
    const KvDbRasterImageDefPtr def = addDefinition();
    def->putSourceFileName(name);
    id = def->id();
  }
  EXPECT_EQ(listed(), 1);
  id.openOrThrow(KvDb::openForWriting)->setErased(true);
  EXPECT_EQ(listed(), 0);
  {
    const KvDbRasterImageDefPtr def = addDefinition();
    def->putSourceFileName(name);
    id = def->id();
  }
  EXPECT_EQ(listed(), 1);
  const KvSmartPtr<KvDbXrecord> taker = KvDbXrecord::createInstance();
  taker->handOverTo(id);
  EXPECT_EQ(listed(), 0);
}

TEST_F(RasterImageDef, AnInaccessiblePathIsRefusedAsTheActiveFile) {
  const KvDbRasterImageDefPtr def = addDefinition();
  services.onAccessFile = [](const KvString& path, uint32_t) {
    return path == KvString(u"/here/a.png");
  };
  EXPECT_EQ(def->putActiveFileName(KvString(u"/here/a.png")), eOk);
  EXPECT_EQ(def->fetchActiveFileName(), KvString(u"/here/a.png"));
  EXPECT_EQ(def->putActiveFileName(KvString(u"/gone/b.png")), eInvalidInput);
  EXPECT_EQ(def->fetchActiveFileName(), KvString(u"/here/a.png"));
  services.onAccessFile = nullptr;
}

// A reactor files its class version (2 when new) and its owner; one read from DXF that has an
// owner keeps it.
TEST_F(RasterImageDef, AReactorKeepsTheOwnerItHas) {
  const KvSmartPtr<KvDbRasterImageDefReactor> reactor = KvDbRasterImageDefReactor::createInstance();
  const KvDbObjectId ownerA = database->addObject(KvDbXrecord::createInstance().get());
  const KvDbObjectId ownerB = database->addObject(KvDbXrecord::createInstance().get());
  const KvDbObjectId id = database->addObject(reactor.get(), ownerA);
  reactor->downgradeToRead();
  const Groups groups =
      subclassGroups(dxfGroups(writeDxf(id, KvDb::kDwgAC1032)), "AcDbRasterImageDefReactor");
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[1], std::make_pair(90, std::string("2")));
  EXPECT_EQ(groups[2].first, 330);
  EXPECT_EQ("(" + groups[2].second + ")", std::string(ownerA.handleText().toAnsi()));
  // The reactor's own 330, after its marker, names another owner.
  Groups other = dxfGroups(writeDxf(id, KvDb::kDwgAC1032));
  ASSERT_EQ(other.back().first, 330);
  other.back().second = ownerB.handleText().toAnsi();
  other.back().second = other.back().second.substr(1, other.back().second.size() - 2);
  const KvDbObjectId owned = database->addObject(KvDbRasterImageDefReactor::createInstance().get(), ownerA);
  ASSERT_EQ(readDxfInto(owned, dxfText(other), KvDb::kDwgAC1032), eOk);
  EXPECT_EQ(owned.openOrThrow()->ownerObjectId(), ownerA);
}

TEST_F(RasterImageDef, RasterVariablesStartWithFramesShownAndReadGroupsInAnyOrder) {
  KvRxClass* cls = KvDbRasterVariablesObject::staticClass();
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(cls->className(), KvString(u"AcDbRasterVariables"));
  EXPECT_EQ(cls->dxfClassName(), KvString(u"RASTERVARIABLES"));
  EXPECT_EQ(cls->applicationName(), KvString(u"ISM"));
  EXPECT_EQ(cls->parentClass(), KvDbObject::staticClass());
  uint16_t maintenance = 9;
  EXPECT_EQ(cls->classVersion(&maintenance), 21);
  EXPECT_EQ(maintenance, 0);
  EXPECT_EQ(cls->proxyBits(), 0x8000);
  EXPECT_EQ(cls->customBits(), 384u);
  const KvSmartPtr<KvDbRasterVariablesObject> vars = KvDbRasterVariablesObject::createInstance();
  database->addObject(vars.get());
  EXPECT_EQ(vars->fetchImageFrame(), 1);
  EXPECT_EQ(vars->fetchImageQuality(), 1);
  EXPECT_EQ(vars->fetchUnits(), 0);
  // No range beyond -1.
  vars->putImageFrame(7);
  EXPECT_EQ(vars->fetchImageFrame(), 7);
  vars->downgradeToRead();
  Groups groups = dxfGroups(writeDxf(vars->id(), KvDb::kDwgAC1032));
  // The record's own groups backwards, with one the reader passes over.
  Groups reordered;
  Groups own;
  bool inOwn = false;
  for (const auto& g : groups) {
    if (g == std::make_pair(100, std::string("AcDbRasterVariables"))) {
      reordered.push_back(g);
      inOwn = true;
      continue;
    }
    (inOwn ? own : reordered).push_back(g);
  }
  for (auto& g : own) {
    if (g.first == 70) g.second = "2";
    if (g.first == 71) g.second = "0";
    if (g.first == 72) g.second = "5";
    if (g.first == 90) g.second = "3";
  }
  reordered.emplace_back(40, "1.5");
  reordered.insert(reordered.end(), own.rbegin(), own.rend());
  const KvDbObjectId read = database->addObject(KvDbRasterVariablesObject::createInstance().get());
  ASSERT_EQ(readDxfInto(read, dxfText(reordered), KvDb::kDwgAC1032), eOk);
  const auto back = KvDbRasterVariablesObject::cast(read.openOrThrow().get());
  EXPECT_EQ(back->fetchImageFrame(), 2);
  EXPECT_EQ(back->fetchImageQuality(), 0);
  EXPECT_EQ(back->fetchUnits(), 5);
  // The class version read goes out again.
  const Groups again =
      subclassGroups(dxfGroups(writeDxf(read, KvDb::kDwgAC1032)), "AcDbRasterVariables");
  ASSERT_GE(again.size(), 2u);
  EXPECT_EQ(again[1], std::make_pair(90, std::string("3")));
}

TEST_F(RasterImageDef, RasterVariablesFileTheirSettings) {
  const KvSmartPtr<KvDbRasterVariablesObject> vars = KvDbRasterVariablesObject::createInstance();
  database->addObject(vars.get());
  vars->putImageFrame(7);
  vars->putImageQuality(0);
  vars->putUnits(6);
  try {
    vars->putImageFrame(-1);
    ADD_FAILURE() << "-1 taken";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidInput);
  }
  EXPECT_EQ(vars->fetchImageFrame(), 7);
  vars->downgradeToRead();
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1014, KvDb::kDwgAC1032}) {
    const auto back = KvDbRasterVariablesObject::cast(
        readDwg(KvDbRasterVariablesObject::staticClass(), writeDwg(vars->id(), version), version)
            .openOrThrow()
            .get());
    EXPECT_EQ(back->fetchImageFrame(), 7);
    EXPECT_EQ(back->fetchImageQuality(), 0);
    EXPECT_EQ(back->fetchUnits(), 6);
  }
  EXPECT_EQ(
      subclassGroups(dxfGroups(writeDxf(vars->id(), KvDb::kDwgAC1018)), "AcDbRasterVariables"),
      (Groups{{100, "AcDbRasterVariables"}, {90, "0"}, {70, "7"}, {71, "0"}, {72, "6"}}));
}

}  // namespace kvdbrasterimagedeftest
