// The render settings, backgrounds, render environment, render global and render entry objects,
// lights and light lists through the DWG and DXF filers: their layouts, their DXF fingerprints,
// the faults of damaged records, and the scene module that registers them.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "KvAuditInfo.h"
#include "KvBagFiler.h"
#include "KvDbBackground.h"
#include "KvDbExtensionRecords.h"
#include "KvDbLight.h"
#include "KvDbMotionPath.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbRenderObjects.h"
#include "KvDbObjectImpl.h"
#include "KvDbObjectsFilingTest.h"
#include "KvDbRenderEnvironment.h"
#include "KvDbRenderSettings.h"
#include "KvDbSceneModule.h"
#include "KvDbSun.h"
#include "KvError.h"
#include "KvRxClass.h"

namespace kvdbrenderobjectstest {

namespace {

// An audit information that counts what reading reports.
class CountingAudit : public KvDbAuditInfo {
 public:
  void printErrorText(const KvString&, const KvString& value, const KvString& validation,
                      const KvString&) override {
    texts.push_back(std::string(value.toAnsi()) + " / " + validation.toAnsi());
  }
  std::vector<std::string> texts;
};

class RenderObjects : public KvDbObjectsFilingTest {
 protected:
  // The DWG record of the id as a file of the version and maintenance release writes it.
  KvArray<uint8_t> writeDwgOf(KvDbObjectId id, KvDb::DwgVersion version, int32_t maintenance) {
    const KvSmartPtr<Controller> controller = Controller::create(database.get(), version);
    controller->setVersion(version, maintenance);
    KvStaticRxObject<KvDwgFileStream> out;
    out.setController(controller.get());
    out.setCurrentObject(id);
    KvArray<uint8_t> bytes;
    out.attachForWrite(bytes);
    id.openOrThrow()->writeToDwgFiler(out);
    out.finishWrite();
    return bytes;
  }
  // A new object of the class read from the record, the reading's reports going to audit.
  KvDbObjectId readDwgOf(KvRxClass* c, const KvArray<uint8_t>& bytes, KvDb::DwgVersion version,
                         int32_t maintenance, KvDbAuditInfo* audit = nullptr) {
    const KvDbObjectId id = database->addObject(KvDbObject::cast(c->newInstance().get()).get());
    KvDbFilerController::clearFilingMarks(database.get());
    const KvSmartPtr<Controller> controller = Controller::create(database.get(), version);
    controller->setVersion(version, maintenance);
    controller->setAuditInfo(audit);
    KvStaticRxObject<KvDwgFileStream> in;
    in.setController(controller.get());
    in.setCurrentObject(id);
    in.attachArrayForRead(bytes);
    id.openOrThrow(KvDb::openForWriting)->readFromDwgFiler(in);
    return id;
  }
  std::string writeDxfOf(KvDbObjectId id, KvDb::DwgVersion version, int32_t maintenance) {
    KvDbFilerController::clearFilingMarks(database.get());
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    const KvSmartPtr<KvDbDxfWriter> writer = KvDbDxfWriter::createInstance();
    writer->setStream(stream.get());
    writer->attachDatabase(database.get(), nullptr);
    writer->setVersion(version, maintenance);
    KvSmartPtr<KvDbDxfFiler> filer = newDxfFiler(false);
    filer->setController(writer.get());
    id.openOrThrow()->writeDxf(*filer);
    filer->writeString(0, KvString(u"EOF"));
    return bytesOf(*stream);
  }
  // Reads DXF text into the resident object, with an audit information on the loader.
  KvResult readDxfWithAudit(KvDbObjectId id, const std::string& text, KvDbAuditInfo* audit) {
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(text.data(), uint32_t(text.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDxfLoader> loader = KvDbDxfLoader::createInstance();
    loader->setStream(stream.get());
    loader->attachDatabase(database.get(), nullptr);
    loader->setVersion(KvDb::kDwgAC1032, 0);
    loader->setCurrentObjectId(id);
    loader->setAuditInfo(audit);
    KvSmartPtr<KvDbDxfFiler> filer = newDxfFiler(false);
    filer->setController(loader.get());
    filer->nextGroupCode();
    KvString name;
    filer->readString(name);
    return id.openOrThrow(KvDb::openForWriting)->readDxf(*filer);
  }
  static std::string asText(const Groups& groups) {
    std::string text;
    for (const auto& [code, value] : groups)
      text += std::to_string(code) + "=" + value + " ";
    return text;
  }
  // The groups of the class's own subclass data.
  std::string ownGroups(KvDbObjectId id, const std::string& marker,
                        KvDb::DwgVersion version = KvDb::kDwgAC1032, int32_t maintenance = 0) {
    return asText(subclassGroups(dxfGroups(writeDxfOf(id, version, maintenance)), marker));
  }
  KvDbObjectId addLight(const KvSmartPtr<KvDbLight>& light) {
    const KvDbObjectId id = database->addObject(light.get(), drawing->modelSpace);
    light->putLayerId(drawing->layer0);
    return id;
  }
  template <class T>
  KvDbObjectId add(const KvSmartPtr<T>& object) {
    return database->addObject(object.get());
  }
  // A root dictionary for the drawing, which the filing drawing does without.
  void addRootDictionary() {
    database->databaseImpl()->header_.ids.namedObjectsDictionary =
        database->addObject(KvDbDictionary::createInstance().get());
  }
};

KvDbRapidRTRenderSettingsValues rapidValues() {
  KvDbRapidRTRenderSettingsValues v;
  v.renderTarget = 2;
  v.renderLevel = 7;
  v.renderTime = 30;
  v.lightingModel = 2;
  v.filterType = 3;
  v.filterWidth = 2.5f;
  v.filterHeight = 0.75f;
  return v;
}

TEST_F(RenderObjects, SceneModuleRegistersItsTwentyRowsInOrder) {
  const struct {
    KvRxClass* (*c)();
    const char* name;
    const char* parent;
    int dwg, maintenance, proxy;
    const char* dxf;
    const char* application;
    uint32_t further;
  } rows[] = {
      {KvDbSun::staticClass, "AcDbSun", "AcDbObject", 27, 1, 0x481, "SUN", "SCENEOE", 384},
      {KvDbLight::staticClass, "AcDbLight", "AcDbEntity", 27, 1, 0x401, "LIGHT", "SCENEOE", 387},
      {KvDbLightList::staticClass, "AcDbLightList", "AcDbObject", 27, 0, 0, "LIGHTLIST",
       "SCENEOE", 384},
      {KvDbBackground::staticClass, "AcDbBackground", "AcDbObject", 0, 0, 0, "", "", 0},
      {KvDbSolidBackground::staticClass, "AcDbSolidBackground", "AcDbBackground", 25, 0, 0xFFF,
       "SOLID_BACKGROUND", "SCENEOE", 384},
      {KvDbGradientBackground::staticClass, "AcDbGradientBackground", "AcDbBackground", 25, 0,
       0xFFF, "GRADIENT_BACKGROUND", "SCENEOE", 384},
      {KvDbImageBackground::staticClass, "AcDbImageBackground", "AcDbBackground", 25, 0, 0xFFF,
       "IMAGE_BACKGROUND", "SCENEOE", 384},
      {KvDbGroundPlaneBackground::staticClass, "AcDbGroundPlaneBackground", "AcDbBackground", 25,
       0, 0xFFF, "GROUNDPLANE_BACKGROUND", "SCENEOE", 384},
      {KvDbSkyBackground::staticClass, "AcDbSkyBackground", "AcDbBackground", 27, 25, 0xFFF,
       "SKYLIGHT_BACKGROUND", "SCENEOE", 384},
      {KvDbIBLBackground::staticClass, "AcDbIBLBackground", "AcDbBackground", 31, 105, 0x400,
       "RAPIDRTRENDERENVIRONMENT", "SCENEOE", 384},
      {KvDbRenderSettings::staticClass, "AcDbRenderSettings", "AcDbObject", 27, 1, 0x400,
       "RENDERSETTINGS", "SCENEOE", 384},
      {KvDbMentalRayRenderSettings::staticClass, "AcDbMentalRayRenderSettings",
       "AcDbRenderSettings", 27, 1, 0x400, "MENTALRAYRENDERSETTINGS", "SCENEOE", 384},
      {KvDbRapidRTRenderSettings::staticClass, "AcDbRapidRTRenderSettings", "AcDbRenderSettings",
       31, 105, 0x400, "RAPIDRTRENDERSETTINGS", "ObjectDBX Classes", 384},
      {KvDbRenderEnvironment::staticClass, "AcDbRenderEnvironment", "AcDbObject", 27, 1, 0x400,
       "RENDERENVIRONMENT", "SCENEOE", 384},
      {KvDbRenderGlobal::staticClass, "AcDbRenderGlobal", "AcDbObject", 27, 1, 0x400,
       "RENDERGLOBAL", "SCENEOE", 384},
      {KvDbRenderEntry::staticClass, "AcDbRenderEntry", "AcDbObject", 27, 1, 0x400,
       "RENDERENTRY", "SCENEOE", 384},
      {KvDbNamedPath::staticClass, "KvDbNamedPath", "AcDbObject", 0, 0, 0, "", "", 0},
      {KvDbCurvePath::staticClass, "AcDbCurvePath", "KvDbNamedPath", 27, 0, 0, "ACDBCURVEPATH",
       "SCENEOE", 384},
      {KvDbPointPath::staticClass, "AcDbPointPath", "KvDbNamedPath", 27, 0, 0, "ACDBPOINTPATH",
       "SCENEOE", 384},
      {KvDbMotionPath::staticClass, "AcDbMotionPath", "AcDbObject", 27, 0, 0, "ACDBMOTIONPATH",
       "SCENEOE", 384},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const KvRxClass* c = row.c();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(std::string(c->className().toAnsi()), row.name);
    EXPECT_EQ(std::string(c->parentClass()->className().toAnsi()), row.parent);
    EXPECT_EQ(std::string(c->dxfClassName().toAnsi()), row.dxf);
    EXPECT_EQ(std::string(c->applicationName().toAnsi()), row.application);
    uint16_t maintenance = 0;
    EXPECT_EQ(int(c->classVersion(&maintenance)), row.dwg);
    EXPECT_EQ(int(maintenance), row.maintenance);
    EXPECT_EQ(c->proxyBits(), row.proxy);
    EXPECT_EQ(c->customBits(), row.further);
    // The abstract rows make no objects.
    if (row.dwg == 0)
      EXPECT_THROW(c->newInstance(), KvError);
    else
      EXPECT_NE(c->newInstance().get(), nullptr);
  }
}

TEST_F(RenderObjects, UnloadingTheSceneModuleRemovesEveryClass) {
  kvrxDynamicLinker()->closeModule(KvString(kvdbSceneModuleName));
  for (KvRxClass* (*c)() : {KvDbSun::staticClass, KvDbLight::staticClass,
                            KvDbBackground::staticClass, KvDbIBLBackground::staticClass,
                            KvDbRenderSettings::staticClass, KvDbRenderEntry::staticClass})
    EXPECT_EQ(c(), nullptr);
  ASSERT_NE(kvrxLoadModuleOrEntry(KvString(kvdbSceneModuleName), kvdbSceneModuleEntry), nullptr);
  EXPECT_NE(KvDbRenderEntry::staticClass(), nullptr);
}

// The render objects a drawing keeps in its root dictionary: made on the first call that asks,
// found again on the next, with the scene module loaded by name when its classes are missing.
TEST_F(RenderObjects, RenderObjectsAreMadeOnceUnderTheirKeysLoadingTheSceneModule) {
  static constexpr KvRxStaticModuleRecord kWithScene[] = {
      {kvdbCoreModuleName, kvdbCoreModuleEntry},
      {kKvGiModuleName, kvgiModuleEntry},
      {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
      {kvdbSceneModuleName, kvdbSceneModuleEntry},
      {nullptr, nullptr},
  };
  using Lookup = void (*)(KvDbObjectId&, KvDbDatabase*, bool);
  const struct {
    Lookup lookup;
    const KvChar* key;
    KvRxClass* (*c)();
  } cases[] = {
      {&kvdbCreateRenderGlobal, u"ACAD_RENDER_GLOBAL", KvDbRenderGlobal::staticClass},
      {&kvdbCreateRenderEnvironment, u"ACAD_RENDER_ENVIRONMENT",
       KvDbRenderEnvironment::staticClass},
      {&kvdbCreateMentalRayRenderSettings, u"ACAD_RENDER_ACTIVE_SETTINGS",
       KvDbMentalRayRenderSettings::staticClass},
      {&kvdbCreateRapidRTRenderSettings, u"ACAD_RENDER_ACTIVE_RAPIDRT_SETTINGS",
       KvDbRapidRTRenderSettings::staticClass},
  };
  kvrxSetStaticModuleTable(kWithScene);
  addRootDictionary();
  EXPECT_EQ(kvdbOpenRenderGlobal(KvDb::openForReading, database.get(), false).get(), nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(KvString(c.key).toAnsi()));
    KvDbObjectId id;
    c.lookup(id, database.get(), false);
    EXPECT_TRUE(id.isNull());
    kvrxDynamicLinker()->closeModule(KvString(kvdbSceneModuleName));
    ASSERT_EQ(c.c(), nullptr);
    c.lookup(id, database.get(), true);
    ASSERT_FALSE(id.isNull());
    ASSERT_NE(c.c(), nullptr);
    const KvDbObjectPtr made = id.openOrThrow();
    EXPECT_EQ(made->dynamicClass(), c.c());
    EXPECT_EQ(KvDbDictionary::cast(database->namedObjectsDictionaryId().openOrThrow().get())
                  ->idFor(KvString(c.key)),
              id);
    KvDbObjectId again;
    c.lookup(again, database.get(), true);
    EXPECT_EQ(again, id);
  }
  const KvDbObjectPtr global = kvdbOpenRenderGlobal(KvDb::openForReading, database.get(), false);
  ASSERT_NE(global.get(), nullptr);
  EXPECT_EQ(global->dynamicClass(), KvDbRenderGlobal::staticClass());
}

// Without a drawing every lookup gives the null id, even when asked to make the object; a root
// object that is no dictionary is refused.
TEST_F(RenderObjects, LookupsWithoutADrawingOrADictionaryRoot) {
  using Lookup = void (*)(KvDbObjectId&, KvDbDatabase*, bool);
  const Lookup lookups[] = {&kvdbCreateRenderGlobal, &kvdbCreateRenderEnvironment,
                            &kvdbCreateMentalRayRenderSettings, &kvdbCreateRapidRTRenderSettings};
  const KvDbObjectId some = add(KvDbRenderEntry::createInstance());
  database->databaseImpl()->header_.ids.namedObjectsDictionary = some;
  for (const Lookup lookup : lookups) {
    KvDbObjectId id = some;
    lookup(id, nullptr, true);
    EXPECT_TRUE(id.isNull());
    try {
      lookup(id, database.get(), true);
      ADD_FAILURE() << "a root of another class was taken";
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eNotThatKindOfClass);
    }
  }
}

// An entry under the render global key that is of another class is no render global object.
TEST_F(RenderObjects, OpeningTheRenderGlobalRefusesAnotherClass) {
  addRootDictionary();
  KvDbDictionary::cast(database->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get())
      ->store(KvString(u"ACAD_RENDER_GLOBAL"), KvDbRenderEntry::createInstance().get());
  EXPECT_EQ(kvdbOpenRenderGlobal(KvDb::openForReading, database.get(), true).get(), nullptr);
  EXPECT_EQ(kvdbOpenRenderGlobal(KvDb::openForReading, nullptr, true).get(), nullptr);
}

// The RapidRT flag travels in the common data of AC1027 files of maintenance release 57 and at
// the end of the RapidRT data of every other file; both read back to versions 2 and 3.
TEST_F(RenderObjects, RapidRTLayoutsByRelease) {
  const KvSmartPtr<KvDbRapidRTRenderSettings> made = KvDbRapidRTRenderSettings::createInstance();
  const KvDbObjectId id = add(made);
  KvDbRenderSettingsValues common;
  common.name = KvString(u"Draft");
  common.displayIndex = 4;
  common.rapidRTExtraFlag = true;
  made->setCommonValues(common);
  made->setRapidRTValues(rapidValues());
  made->downgradeToRead();
  const struct {
    KvDb::DwgVersion version;
    int32_t maintenance;
    const char* common;
    const char* rapid;
  } cases[] = {
      {KvDb::kDwgAC1027, 57,
       "100=AcDbRenderSettings 90=3 1=Draft 290=1 290=1 290=1 290=1 1= 1= 90=4 290=1 ",
       "100=AcDbRapidRTRenderSettings 90=2 70=2 90=7 90=30 70=2 70=3 40=2.5 40=0.75 "},
      {KvDb::kDwgAC1032, 0,
       "100=AcDbRenderSettings 90=2 1=Draft 290=1 290=1 290=1 290=1 1= 1= 90=4 ",
       "100=AcDbRapidRTRenderSettings 90=3 70=2 90=7 90=30 70=2 70=3 40=2.5 40=0.75 290=1 "},
      {KvDb::kDwgAC1027, 0,
       "100=AcDbRenderSettings 90=2 1=Draft 290=1 290=1 290=1 290=1 1= 1= 90=4 ",
       "100=AcDbRapidRTRenderSettings 90=3 70=2 90=7 90=30 70=2 70=3 40=2.5 40=0.75 290=1 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.version)) + "/" + std::to_string(c.maintenance));
    const Groups groups = dxfGroups(writeDxfOf(id, c.version, c.maintenance));
    const std::string all = asText(subclassGroups(groups, "AcDbRenderSettings"));
    const std::string rapid = asText(subclassGroups(groups, "AcDbRapidRTRenderSettings"));
    EXPECT_EQ(all, std::string(c.common) + c.rapid);
    EXPECT_EQ(rapid, c.rapid);
    // Read back through DXF and through DWG of the same release: versions 2 and 3, the flag kept.
    const KvDbObjectId fromDxf =
        database->addObject(KvDbRapidRTRenderSettings::createInstance().get());
    ASSERT_EQ(readDxfInto(fromDxf, writeDxfOf(id, c.version, c.maintenance), c.version), eOk);
    const KvDbObjectId fromDwg = readDwgOf(KvDbRapidRTRenderSettings::staticClass(),
                                           writeDwgOf(id, c.version, c.maintenance), c.version,
                                           c.maintenance);
    for (const KvDbObjectId back : {fromDxf, fromDwg}) {
      const auto read = KvDbRapidRTRenderSettings::cast(back.openOrThrow().get());
      EXPECT_EQ(read->commonValues(), common);
      EXPECT_EQ(read->rapidRTValues(), rapidValues());
      EXPECT_TRUE(read->hasSameSettings(made.get()));
    }
  }
  // A mental ray object is no RapidRT object: release 57 files carry no flag for it.
  const KvDbObjectId mental = add(KvDbMentalRayRenderSettings::createInstance());
  const std::string mentalGroups = ownGroups(mental, "AcDbRenderSettings", KvDb::kDwgAC1027, 57);
  EXPECT_EQ(mentalGroups.substr(0, mentalGroups.find("100=AcDbMentalRayRenderSettings")),
            "100=AcDbRenderSettings 90=2 1= 290=1 290=1 290=1 290=1 1= 1= 90=0 ");
}

TEST_F(RenderObjects, CommonVersion3WithoutItsFlagIsOutOfSequence) {
  const KvDbObjectId id = add(KvDbRenderSettings::createInstance());
  Groups groups = dxfGroups(writeDxf(id, KvDb::kDwgAC1032));
  for (auto& [code, value] : groups)
    if (code == 90 && value == "2") value = "3";
  const KvDbObjectId read = add(KvDbRenderSettings::createInstance());
  EXPECT_EQ(readDxfInto(read, dxfText(groups), KvDb::kDwgAC1032), eBadDxfSequence);
  // A group out of its place ends the reading, keeping what came before it.
  groups = dxfGroups(writeDxf(id, KvDb::kDwgAC1032));
  for (auto& [code, value] : groups)
    if (code == 1 && value.empty()) {
      value = "Kept";
      break;
    }
  for (auto& [code, value] : groups)
    if (code == 90 && value == "0") code = 91;
  const KvDbObjectId partial = add(KvDbRenderSettings::createInstance());
  EXPECT_EQ(readDxfInto(partial, dxfText(groups), KvDb::kDwgAC1032), eBadDxfSequence);
  EXPECT_EQ(std::string(KvDbRenderSettings::cast(partial.openOrThrow().get())->commonValues().name.toAnsi()),
            "Kept");
}

// New presets file the defaults of every field under its own group code, in the filing order.
TEST_F(RenderObjects, NewRenderSettingsDxfFingerprints) {
  const std::string common = "100=AcDbRenderSettings 90=2 1= 290=1 290=1 290=1 290=1 1= 1= 90=0 ";
  // Each is closed before it is written.
  const KvDbObjectId plain = add(KvDbRenderSettings::createInstance());
  const KvDbObjectId mentalId = add(KvDbMentalRayRenderSettings::createInstance());
  const KvDbObjectId rapidId = add(KvDbRapidRTRenderSettings::createInstance());
  EXPECT_EQ(ownGroups(plain, "AcDbRenderSettings"), common);
  const std::string mental = ownGroups(mentalId, "AcDbMentalRayRenderSettings");
  // The contrast colour is held in floats: 0.1f goes out widened, as it stands.
  const std::string tenth = "40=0.1000000014901161 ";
  EXPECT_EQ(mental,
            "100=AcDbMentalRayRenderSettings 90=2 90=-1 90=0 70=0 40=1.0 40=1.0 " + tenth + tenth +
            tenth + tenth + "70=0 290=1 290=1 90=2 90=2 90=4 290=0 90=500 290=0 40=1.0 90=10000 "
            "90=5 90=5 90=5 290=0 90=1000 290=0 290=0 290=0 40=1.0 40=1.0 40=1500.0 70=0 70=0 "
            "40=10.0 70=0 70=0 290=0 1= 90=32 70=0 90=1048 290=0 40=1.0 ");
  EXPECT_EQ(ownGroups(rapidId, "AcDbRapidRTRenderSettings"),
            "100=AcDbRapidRTRenderSettings 90=3 70=0 90=1 90=1 70=1 70=0 40=1.0 40=1.0 290=0 ");
}

// The comparison looks at every setting but the class versions and the RapidRT flag.
TEST_F(RenderObjects, PresetsCompareAllButTheirVersionsAndTheFlag) {
  struct Case {
    const char* name;
    void (*change)(KvDbRenderSettingsValues&, KvDbRapidRTRenderSettingsValues&,
                   KvDbMentalRayRenderSettingsValues&);
    bool same;
  };
  using C = KvDbRenderSettingsValues&;
  using R = KvDbRapidRTRenderSettingsValues&;
  using M = KvDbMentalRayRenderSettingsValues&;
  const Case cases[] = {
      {"nothing", [](C, R, M) {}, true},
      {"common version", [](C c, R, M) { c.classVersion = 7; }, true},
      {"RapidRT flag", [](C c, R, M) { c.rapidRTExtraFlag = true; }, true},
      {"RapidRT version", [](C, R r, M) { r.classVersion = 9; }, true},
      {"mental ray version", [](C, R, M m) { m.classVersion = 9; }, true},
      {"name", [](C c, R, M) { c.name = KvString(u"x"); }, false},
      {"description", [](C c, R, M) { c.description = KvString(u"x"); }, false},
      {"preview", [](C c, R, M) { c.previewImageFileName = KvString(u"x"); }, false},
      {"display index", [](C c, R, M) { c.displayIndex = 1; }, false},
      {"materials", [](C c, R, M) { c.materialsEnabled = false; }, false},
      {"texture sampling", [](C c, R, M) { c.textureSampling = false; }, false},
      {"back faces", [](C c, R, M) { c.backFacesEnabled = false; }, false},
      {"shadows", [](C c, R, M) { c.shadowsEnabled = false; }, false},
      {"fifth flag", [](C c, R, M) { c.fifthDisplayFlag = true; }, false},
      {"render target", [](C, R r, M) { r.renderTarget = 1; }, false},
      {"render level", [](C, R r, M) { r.renderLevel = 2; }, false},
      {"render time", [](C, R r, M) { r.renderTime = 2; }, false},
      {"lighting model", [](C, R r, M) { r.lightingModel = 2; }, false},
      {"filter type", [](C, R r, M) { r.filterType = 1; }, false},
      {"filter width", [](C, R r, M) { r.filterWidth = 1.0f + 1e-6f; }, false},
      {"filter height", [](C, R r, M) { r.filterHeight = 2.0f; }, false},
      {"minimum samples", [](C, R, M m) { m.minSamples = 0; }, false},
      {"sample radius", [](C, R, M m) { m.illuminationSampleRadius = 1.0 + 1e-12; }, false},
      {"diagnostic samples", [](C, R, M m) { m.diagnosticSamplesMode = true; }, false},
      {"energy", [](C, R, M m) { m.energyMultiplier = 2.0f; }, false},
  };
  const KvSmartPtr<KvDbRapidRTRenderSettings> rapidBase = KvDbRapidRTRenderSettings::createInstance();
  const KvSmartPtr<KvDbMentalRayRenderSettings> mentalBase =
      KvDbMentalRayRenderSettings::createInstance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvDbRenderSettingsValues common;
    KvDbRapidRTRenderSettingsValues rapid;
    KvDbMentalRayRenderSettingsValues mental;
    c.change(common, rapid, mental);
    const KvSmartPtr<KvDbRapidRTRenderSettings> r = KvDbRapidRTRenderSettings::createInstance();
    r->setCommonValues(common);
    r->setRapidRTValues(rapid);
    const KvSmartPtr<KvDbMentalRayRenderSettings> m = KvDbMentalRayRenderSettings::createInstance();
    m->setCommonValues(common);
    m->setMentalRayValues(mental);
    const bool commonChanged = !(common == KvDbRenderSettingsValues());
    const bool rapidChanged = !(rapid == KvDbRapidRTRenderSettingsValues());
    const bool mentalChanged = !(mental == KvDbMentalRayRenderSettingsValues());
    EXPECT_EQ(r->hasSameSettings(rapidBase.get()), c.same || !(commonChanged || rapidChanged));
    EXPECT_EQ(m->hasSameSettings(mentalBase.get()), c.same || !(commonChanged || mentalChanged));
  }
}

TEST_F(RenderObjects, MentalRaySettingsComeBackWithTheirXrecordOnes) {
  const KvSmartPtr<KvDbMentalRayRenderSettings> made =
      KvDbMentalRayRenderSettings::createInstance();
  const KvDbObjectId id = add(made);
  KvDbMentalRayRenderSettingsValues v;
  v.minSamples = -2;
  v.contrastBlue = 0.25f;
  v.shadowMapsEnabled = false;
  v.finalGatheringMaxRadius = 7.5;
  v.miStatisticsFileName = KvString(u"stats.txt");
  v.memoryLimit = 4096;
  v.energyMultiplier = 1.5f;
  made->setMentalRayValues(v);
  made->downgradeToRead();
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1021, KvDb::kDwgAC1032}) {
    const KvDbObjectId dwg =
        readDwg(KvDbMentalRayRenderSettings::staticClass(), writeDwg(id, version), version);
    EXPECT_EQ(KvDbMentalRayRenderSettings::cast(dwg.openOrThrow().get())->mentalRayValues(), v);
    const KvDbObjectId dxf = add(KvDbMentalRayRenderSettings::createInstance());
    ASSERT_EQ(readDxfInto(dxf, writeDxf(id, version), version), eOk);
    EXPECT_EQ(KvDbMentalRayRenderSettings::cast(dxf.openOrThrow().get())->mentalRayValues(), v);
  }
  // The xrecord settings: defaults without one; a differing final gathering mode is another
  // setting.
  const KvSmartPtr<KvDbMentalRayRenderSettings> other =
      KvDbMentalRayRenderSettings::createInstance();
  add(other);
  other->setMentalRayValues(v);
  EXPECT_TRUE(other->hasSameSettings(made.get()));
  EXPECT_EQ(other->xrecordSetting(70), 2);
  EXPECT_EQ(other->xrecordSetting(71), 4);
  EXPECT_EQ(other->xrecordSetting(72), 0);
  kvdbExtensionRecord(other.get(), KvString(u"ADSK_XREC_MENTALRAYSETTINGSINFO"), true)
      ->storeResBufChain(KvResBuf::createWithInt16(70, 1).get());
  EXPECT_EQ(other->xrecordSetting(70), 1);
  EXPECT_FALSE(other->hasSameSettings(made.get()));
  // An extension dictionary id of a damaged drawing that names no dictionary gives the defaults.
  KvDbObjectImpl::of(other.get())->setExtensionDictionary(add(KvDbRenderEntry::createInstance()));
  EXPECT_EQ(other->xrecordSetting(70), 2);
  EXPECT_EQ(other->xrecordSetting(71), 4);
  EXPECT_TRUE(other->hasSameSettings(made.get()));
  double factor = -1;
  EXPECT_TRUE(KvDbMentalRayRenderSettings::shadowSamplingFactor(5, factor));
  EXPECT_EQ(factor, 2.0);
  EXPECT_FALSE(KvDbMentalRayRenderSettings::shadowSamplingFactor(6, factor));
}

TEST_F(RenderObjects, NewRenderGlobalAndEntryDxfFingerprints) {
  const KvDbObjectId global = add(KvDbRenderGlobal::createInstance());
  const KvDbObjectId entry = add(KvDbRenderEntry::createInstance());
  EXPECT_EQ(ownGroups(global, "AcDbRenderGlobal"),
            "100=AcDbRenderGlobal 90=2 90=0 90=0 290=0 1= 90=640 90=480 290=1 290=1 ");
  EXPECT_EQ(ownGroups(entry, "AcDbRenderEntry"),
            "100=AcDbRenderEntry 90=2 1= 1= 1= 90=700 90=400 70=1990 70=1 70=1 70=0 70=0 70=0 "
            "70=0 70=1990 70=1 70=1 70=0 70=0 70=0 70=0 40=0.0 90=0 90=0 90=0 90=0 90=0 ");
}

TEST_F(RenderObjects, NewRenderEnvironmentDxfFingerprint) {
  const KvDbObjectId id = add(KvDbRenderEnvironment::createInstance());
  EXPECT_EQ(ownGroups(id, "AcDbRenderEnvironment"),
            "100=AcDbRenderEnvironment 90=1 290=0 290=0 280=128 280=128 280=128 40=0.0 40=100.0 "
            "40=0.0 40=100.0 290=0 1= ");
  // The fog bytes replace the colour's bytes and keep its method.
  Groups groups = dxfGroups(writeDxf(id, KvDb::kDwgAC1032));
  int byte = 0;
  for (auto& [code, value] : groups)
    if (code == 280) value = std::to_string(10 * ++byte);
  const KvDbObjectId read = add(KvDbRenderEnvironment::createInstance());
  ASSERT_EQ(readDxfInto(read, dxfText(groups), KvDb::kDwgAC1032), eOk);
  EXPECT_EQ(KvDbRenderEnvironment::cast(read.openOrThrow().get())->values().fogColor.color(),
            0xC20A141Eu);
}

TEST_F(RenderObjects, NewLightDxfFingerprint) {
  const KvDbObjectId id = addLight(KvDbLight::createInstance());
  EXPECT_EQ(ownGroups(id, "AcDbLight"),
            "100=AcDbLight 90=1 1= 70=3 290=1 63=7 421=16777215 291=0 40=1.0 10=0.0 20=0.0 "
            "30=0.0 11=1.0 21=1.0 31=1.0 72=0 292=0 41=1.0 42=10.0 50=45.0 51=50.0 293=1 73=0 "
            "91=256 280=1 ");
}

TEST_F(RenderObjects, LightShadowMapSizesAndMissingLimits) {
  const KvDbObjectId id = addLight(KvDbLight::createInstance());
  const Groups written = dxfGroups(writeDxf(id, KvDb::kDwgAC1032));
  const struct {
    int size;
    int kept;
  } cases[] = {{100, 256}, {8192, 256}, {64, 64}, {4096, 4096}, {-64, 256}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    Groups groups;
    for (auto [code, value] : written) {
      if (code == 91) value = std::to_string(c.size);
      if (code == 41 || code == 42) continue;
      groups.emplace_back(code, value);
    }
    const KvSmartPtr<KvDbLight> light = KvDbLight::createInstance();
    KvDbLightValues odd;
    odd.attenuationStartLimit = 3;
    odd.attenuationEndLimit = 30;
    light->setValues(odd);
    const KvDbObjectId read = addLight(light);
    light->downgradeToRead();
    ASSERT_EQ(readDxfInto(read, dxfText(groups), KvDb::kDwgAC1032), eOk);
    const KvDbLightValues v = KvDbLight::cast(read.openOrThrow().get())->values();
    EXPECT_EQ(v.shadow.shadowMapSize, c.kept);
    EXPECT_EQ(v.attenuationStartLimit, 1.0);
    EXPECT_EQ(v.attenuationEndLimit, 10.0);
  }
}

// A copy (not a file) carries the photometric block in DWG and DXF.
TEST_F(RenderObjects, PhotometricValuesTravelThroughCopies) {
  const KvSmartPtr<KvDbLight> light = KvDbLight::createInstance();
  KvDbLightValues v;
  v.lightType = KvDbLightValues::kWebLight;
  v.hasPhotometricData = true;
  v.intensityMethod = 2;
  v.photometricIntensity = 800;
  v.webFileName = KvString(u"lamp.ies");
  v.webRotation = {10, 20, 30};
  v.shadow.shadowSamples = 32;
  v.shadow.shapeVisibility = true;
  v.hasTarget = true;
  v.planDirectionY = 0.5;
  v.glyphDisplay = 2;
  light->setValues(v);
  const KvDbObjectId id = addLight(light);
  light->downgradeToRead();
  const KvDbObjectId copy = copyThroughDwg(id, KvDbLight::staticClass());
  EXPECT_EQ(KvDbLight::cast(copy.openOrThrow().get())->values(), v);
  // A file record has no block: the values travel in the xrecord made by the save's conversion.
  const KvDbObjectId fromFile =
      readDwg(KvDbLight::staticClass(), writeDwg(id, KvDb::kDwgAC1032), KvDb::kDwgAC1032);
  EXPECT_FALSE(KvDbLight::cast(fromFile.openOrThrow().get())->values().hasPhotometricData);
}

// A filer that is no file (the bag of an object's groups) carries the photometric block after
// the light's groups: 295, the web file name (300, or 290 without one), then the values by
// position.
TEST_F(RenderObjects, PhotometricBlockTravelsThroughABag) {
  for (const char16_t* web : {u"lamp.ies", u""}) {
    SCOPED_TRACE(std::u16string(web).size());
    const KvSmartPtr<KvDbLight> light = KvDbLight::createInstance();
    KvDbLightValues v;
    v.lightType = KvDbLightValues::kWebLight;
    v.hasPhotometricData = true;
    v.intensityMethod = 2;
    v.photometricIntensity = 800;
    v.webFileName = KvString(web);
    v.webRotation = {10, 20, 30};
    v.shadow.shadowSamples = 32;
    v.shadow.shapeVisibility = true;
    v.hasTarget = true;
    v.reservedAngle2 = 0.25;
    v.planDirectionY = 0.5;
    v.glyphDisplay = 2;
    light->setValues(v);
    addLight(light);
    light->downgradeToRead();
    const KvResBufPtr chain = kvdbObjectToResBufChain(light.get(), KvString());
    std::vector<int> codes;
    bool inBlock = false;
    for (KvResBufPtr b = chain; b; b = b->nextInChain()) {
      inBlock = inBlock || b->groupCode() == 295;
      if (inBlock) codes.push_back(b->groupCode());
    }
    const std::vector<int> expected = {295, web[0] ? 300 : 290, 70, 40, 41, 71, 42, 72, 43, 44,
                                       45, 73, 46, 47, 48, 74, 75, 76, 49, 50, 51, 53, 54, 55, 77};
    EXPECT_EQ(codes, expected);
    const KvSmartPtr<KvBagFiler> bag = KvBagFiler::createInstance();
    bag->init(database.get(), KvDb::kDwgAC1032, chain.get());
    const KvSmartPtr<KvDbLight> copy = KvDbLight::createInstance();
    KvDbLightValues stale;
    stale.webFileName = KvString(u"stale.ies");
    copy->setValues(stale);
    ASSERT_EQ(copy->readDxf(*bag), eOk);
    EXPECT_EQ(copy->values(), v);
  }
}

// A light's record without its own marker leaves the light as it was; with it, groups come in
// any order.
TEST_F(RenderObjects, LightDxfWithoutItsMarkerOrInAnotherOrder) {
  const KvSmartPtr<KvDbLight> light = KvDbLight::createInstance();
  KvDbLightValues v;
  v.name = KvString(u"Kept");
  v.intensity = 3;
  light->setValues(v);
  const KvDbObjectId id = addLight(light);
  light->downgradeToRead();
  const Groups other = {{0, "LIGHT"}, {5, "FF0"}, {100, "AcDbOther"}, {1, "Lost"}, {40, "9"}};
  EXPECT_EQ(readDxfInto(id, dxfText(other), KvDb::kDwgAC1032), eOk);
  EXPECT_EQ(ascii(KvDbLight::cast(id.openOrThrow().get())->values().name), "Kept");
  const Groups shuffled = {{0, "LIGHT"}, {5, "FF0"}, {100, "AcDbLight"}, {40, "9"},
                           {70, "2"}, {999, "x"}, {1, "Moved"}};
  EXPECT_EQ(readDxfInto(id, dxfText(shuffled), KvDb::kDwgAC1032), eOk);
  const KvDbLightValues read = KvDbLight::cast(id.openOrThrow().get())->values();
  EXPECT_EQ(ascii(read.name), "Moved");
  EXPECT_EQ(read.intensity, 9.0);
  EXPECT_EQ(read.lightType, KvDbLightValues::kPointLight);
}

TEST_F(RenderObjects, LightIntensityAndColours) {
  const struct {
    int32_t type;
    int32_t method;
    double expected;
  } cases[] = {{KvDbLightValues::kPointLight, 1, 1000 / (4 * std::numbers::pi)},
               {KvDbLightValues::kDistantLight, 1, 1000 / (2 * std::numbers::pi)},
               {KvDbLightValues::kPointLight, 2, 4.0 * 1000 / 1e6},
               {KvDbLightValues::kSpotLight, 0, 1000}};
  for (const auto& c : cases) {
    const KvSmartPtr<KvDbLight> light = KvDbLight::createInstance();
    KvDbLightValues v;
    v.lightType = c.type;
    v.intensityMethod = c.method;
    v.photometricIntensity = 1000;
    v.illuminanceDistance = 2;
    light->setValues(v);
    EXPECT_NEAR(light->effectiveIntensity(), c.expected, 1e-12) << c.type << "/" << c.method;
  }
  const std::array<double, 3> at1000 = kvdbKelvinToRgb(1000);
  EXPECT_NEAR(at1000[0], 1.0, 1e-6);
  EXPECT_NEAR(at1000[1], 0.75231, 1e-5);
  EXPECT_NEAR(at1000[2], 0.7467105, 1e-6);
  EXPECT_EQ(kvdbKelvinToRgb(500), at1000);
  // 3600 K lies a fifth of the way from row 5 to row 6, over rows 4 to 7.
  const double t = 0.2;
  const double green = (-0.836764 + 3 * 0.860438 - 3 * 0.882938 + 0.904141) / 6 * t * t * t +
                       (3 * 0.836764 - 6 * 0.860438 + 3 * 0.882938) / 6 * t * t +
                       (-3 * 0.836764 + 3 * 0.882938) / 6 * t +
                       (0.836764 + 4 * 0.860438 + 0.882938) / 6;
  EXPECT_NEAR(kvdbKelvinToRgb(3600)[1], green, 1e-12);
  const std::array<double, 3> hot = kvdbKelvinToRgb(25000);
  EXPECT_NEAR(hot[0], 0.853613, 1e-6);
  EXPECT_NEAR(hot[1], 0.879406, 1e-6);
  EXPECT_NEAR(hot[2], 1.0, 1e-6);
  EXPECT_EQ(kvdbLampPresetRgb(14, {0.1, 0.2, 0.3}), (std::array<double, 3>{0.1, 0.2, 0.3}));
  EXPECT_EQ(kvdbLampPresetRgb(15, {0.1, 0.2, 0.3}), (std::array<double, 3>{0, 0, 0}));
}

// The lamp presets are their table's colours; a colour temperature on a row of the table is the
// uniform cubic B-spline of that row and its two neighbours at t = 0, (P0 + 4 P1 + P2) / 6.
TEST_F(RenderObjects, LampPresetsAndTemperatureRowsFollowTheirTables) {
  const std::array<double, 3> presets[] = {
      {1.0, 1.0, 1.0},
      {1.0, 0.993047, 0.898936},
      {1.0, 0.993043, 0.898932},
      {1.0, 0.978353, 0.868331},
      {0.975703, 1.0, 0.975703},
      {1.0, 0.957703, 0.841648},
      {1.0, 0.989105, 1.0},
      {1.0, 0.970823, 0.860656},
      {1.0, 0.970819, 0.860652},
      {1.0, 0.982097, 0.882574},
      {0.917281, 1.0, 0.917281},
      {0.870988, 1.0, 0.870988},
      {1.0, 0.928827, 0.800875},
      {1.0, 0.903386, 0.8},
  };
  for (int32_t i = 0; i < int32_t(std::size(presets)); ++i)
    EXPECT_EQ(kvdbLampPresetRgb(i, {0.5, 0.5, 0.5}), presets[i]) << "preset " << i;
  EXPECT_EQ(kvdbLampPresetRgb(-1, {0.5, 0.5, 0.5}), (std::array<double, 3>{0, 0, 0}));
  // Rows at 500 K steps from 1000 K.
  const std::array<double, 3> rows[] = {
      {1.0, 0.75, 0.75},
      {1.0, 0.76386, 0.730263},
      {1.0, 0.787474, 0.710899},
      {1.0, 0.812225, 0.709929},
      {1.0, 0.836764, 0.720981},
      {1.0, 0.860438, 0.742646},
      {1.0, 0.882938, 0.77311},
      {1.0, 0.904141, 0.81058},
      {1.0, 0.924027, 0.853459},
      {1.0, 0.942648, 0.900401},
      {1.0, 0.961257, 0.95177},
      {0.997889, 0.976421, 1.0},
      {0.956737, 0.950378, 1.0},
      {0.926, 0.930236, 1.0},
      {0.902652, 0.914468, 1.0},
      {0.884705, 0.902022, 1.0},
      {0.870803, 0.892153, 1.0},
      {0.859997, 0.884317, 1.0},
      {0.851603, 0.878113, 1.0},
      {0.845123, 0.873234, 1.0},
      {0.840177, 0.869444, 1.0},
      {0.836483, 0.86656, 1.0},
      {0.833817, 0.864435, 1.0},
      {0.832007, 0.862953, 1.0},
      {0.830915, 0.862019, 1.0},
      {0.830431, 0.861556, 1.0},
      {0.830465, 0.861499, 1.0},
      {0.830944, 0.861797, 1.0},
      {0.831807, 0.862404, 1.0},
      {0.833005, 0.863283, 1.0},
      {0.834496, 0.864402, 1.0},
      {0.836243, 0.865733, 1.0},
      {0.838217, 0.867255, 1.0},
      {0.840393, 0.868945, 1.0},
      {0.842748, 0.870788, 1.0},
      {0.845262, 0.872768, 1.0},
      {0.847921, 0.874872, 1.0},
      {0.850708, 0.877088, 1.0},
      {0.853613, 0.879406, 1.0},
  };
  for (size_t k = 1; k + 1 < std::size(rows); ++k) {
    const double kelvin = 1000.0 + 500.0 * double(k);
    const std::array<double, 3> rgb = kvdbKelvinToRgb(kelvin);
    for (size_t c = 0; c < 3; ++c)
      EXPECT_NEAR(rgb[c], (rows[k - 1][c] + 4 * rows[k][c] + rows[k + 1][c]) / 6, 1e-12)
          << kelvin << " K, channel " << c;
  }
  // 20000 K reads the last row four times.
  for (size_t c = 0; c < 3; ++c)
    EXPECT_NEAR(kvdbKelvinToRgb(20000)[c], rows[38][c], 1e-12) << c;
}

// A save gives a light with photometric values the xrecord of its layout: the web file name or a
// 290 without one, the values in their order, and the glyph display only when it is not 0; a
// light without photometric values gets none.
TEST_F(RenderObjects, PhotometricXrecordLayoutOfASave) {
  const std::vector<int> body = {70, 40, 41, 71, 42, 72, 43, 44, 45, 73, 46, 47,
                                 48, 74, 75, 76, 49, 50, 51, 53, 54, 55};
  const struct {
    const char* name;
    bool photometric;
    const char16_t* web;
    int32_t glyphDisplay;
    int first;
    bool glyphGroup;
  } cases[] = {
      {"web file", true, u"lamp.ies", 0, 300, false},
      {"no web file, glyph shown always", true, u"", 3, 290, true},
      {"no photometric values", false, u"lamp.ies", 3, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KvSmartPtr<KvDbLight> light = KvDbLight::createInstance();
    const KvDbObjectId id = addLight(light);
    KvDbLightValues v;
    v.hasPhotometricData = c.photometric;
    v.webFileName = KvString(c.web);
    v.glyphDisplay = c.glyphDisplay;
    light->setValues(v);
    KvDbObjectImpl::of(light.get())->downgradeForSave(light.get(), 0, KvDb::kDwgAC1032);
    const auto record =
        kvdbExtensionRecord(light.get(), KvString(u"ADSK_XREC_PHOTOMETRICLIGHTINFO"), false);
    if (!c.photometric) {
      EXPECT_EQ(record.get(), nullptr);
      continue;
    }
    ASSERT_NE(record.get(), nullptr);
    std::vector<int> codes;
    for (KvResBufPtr b = record->dataChain(database.get()); b; b = b->nextInChain())
      codes.push_back(b->groupCode());
    std::vector<int> expected = {c.first};
    expected.insert(expected.end(), body.begin(), body.end());
    if (c.glyphGroup) expected.push_back(77);
    EXPECT_EQ(codes, expected);
  }
}

TEST_F(RenderObjects, LightTransformScalesAllButDistantLights) {
  for (const int32_t type : {KvDbLightValues::kDistantLight, KvDbLightValues::kPointLight}) {
    const KvSmartPtr<KvDbLight> light = KvDbLight::createInstance();
    KvDbLightValues v;
    v.lightType = type;
    v.shadow.extendedLightLength = 2;
    light->setValues(v);
    ASSERT_EQ(light->transformByMatrix(KvGeMatrix3d::uniformScaleMatrix(3.0)), eOk);
    const KvDbLightValues t = light->values();
    const double s = type == KvDbLightValues::kDistantLight ? 1.0 : 3.0;
    EXPECT_EQ(t.attenuationEndLimit, 10.0 * s);
    EXPECT_EQ(t.shadow.extendedLightLength, 2.0 * s);
    EXPECT_EQ(t.target, KvGePoint3d(3, 3, 3));
    EXPECT_NEAR(t.planDirectionY, std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(t.planDirectionNegatedX, -std::sqrt(0.5), 1e-12);
  }
}

TEST_F(RenderObjects, LightListEntriesAndTheirFaults) {
  const KvSmartPtr<KvDbLightList> list = KvDbLightList::createInstance();
  const KvDbObjectId id = add(list);
  list->setEntries({{KvDbHandle(0x2A), KvString(u"Key")}, {KvDbHandle(0x2B), KvString(u"Fill")}});
  list->downgradeToRead();
  EXPECT_EQ(asText(subclassGroups(dxfGroups(writeDxf(id, KvDb::kDwgAC1032)), "AcDbLightList")),
            "100=AcDbLightList 90=0 90=2 5=2A 1=Key 5=2B 1=Fill ");
  for (const KvDb::DwgVersion version : {KvDb::kDwgAC1015, KvDb::kDwgAC1032}) {
    const KvDbObjectId back = readDwg(KvDbLightList::staticClass(), writeDwg(id, version), version);
    EXPECT_EQ(KvDbLightList::cast(back.openOrThrow().get())->entries(), list->entries());
  }
  const struct {
    const char* name;
    Groups groups;
    KvResult expected;
    size_t entries;
  } cases[] = {
      {"entry before the count",
       {{100, "AcDbLightList"}, {90, "0"}, {5, "2A"}, {90, "1"}, {1, "Key"}},
       eBadDxfSequence, 0},
      {"entry beyond the count", {{100, "AcDbLightList"}, {90, "0"}, {90, "1"}, {5, "2A"},
        {1, "Key"}, {5, "2B"}, {1, "Fill"}}, eBadDxfSequence, 1},
      {"negative count", {{100, "AcDbLightList"}, {90, "0"}, {90, "-1"}}, eBadDxfSequence, 0},
      // A count far beyond the data sizes nothing: the list holds the entries there are.
      {"count beyond the data", {{100, "AcDbLightList"}, {90, "0"}, {90, "2000000000"},
        {5, "2A"}, {1, "Key"}}, eOk, 1},
      {"no marker", {{90, "0"}}, eBadDxfSequence, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Groups groups{{0, "LIGHTLIST"}, {5, "99"}};
    groups.insert(groups.end(), c.groups.begin(), c.groups.end());
    const KvDbObjectId read = add(KvDbLightList::createInstance());
    EXPECT_EQ(readDxfInto(read, dxfText(groups), KvDb::kDwgAC1032), c.expected);
    EXPECT_EQ(KvDbLightList::cast(read.openOrThrow().get())->entries().size(), c.entries);
  }
}

// A light list record of a damaged file with a negative entry count is refused as read wrongly,
// and the list keeps its entries.
TEST_F(RenderObjects, LightListDwgWithANegativeCountIsRefused) {
  // The object fields, class version 0 and a count of -1.
  class NegativeCount : public KvDbLightList {
   public:
    void writeDwgFields(KvDbDwgFiler& filer) const override {
      KvDbObject::writeDwgFields(filer);
      filer.writeInt32(0);
      filer.writeInt32(-1);
    }
  };
  KvSmartPtr<KvDbObject> hand(new NegativeCount(), kvAdopt);
  const KvArray<uint8_t> record = writeDwg(database->addObject(hand.get()), KvDb::kDwgAC1032);
  const KvSmartPtr<KvDbLightList> list = KvDbLightList::createInstance();
  const KvDbObjectId id = add(list);
  list->setEntries({{KvDbHandle(0x2A), KvString(u"Key")}});
  list->downgradeToRead();
  KvResult raised = eOk;
  try {
    readDwgInto(id, record, KvDb::kDwgAC1032);
  } catch (const KvError& e) {
    raised = e.resultCode();
  }
  EXPECT_EQ(raised, eDwgObjectImproperlyRead);
  EXPECT_EQ(KvDbLightList::cast(id.openOrThrow().get())->entries().size(), 1u);
}

TEST_F(RenderObjects, BackgroundsComeBackAndRefuseNewerVersions) {
  const KvSmartPtr<KvDbGradientBackground> gradient = KvDbGradientBackground::createInstance();
  const KvDbObjectId id = add(gradient);
  KvDbGradientBackgroundValues v;
  v.topColor = KvCmEntityColor(0xC2102030u);
  v.middleColor = KvCmEntityColor(0xC3000005u);
  v.horizon = 0.4;
  v.rotation = 1.25;
  gradient->setValues(v);
  gradient->downgradeToRead();
  EXPECT_EQ(ownGroups(id, "AcDbGradientBackground"),
            "100=AcDbGradientBackground 90=-1039130576 91=-1023410171 92=-1040187392 140=0.4 "
            "141=0.0 142=1.25 ");
  const KvDbObjectId dwg =
      readDwg(KvDbGradientBackground::staticClass(), writeDwg(id, KvDb::kDwgAC1032),
              KvDb::kDwgAC1032);
  EXPECT_EQ(KvDbGradientBackground::cast(dwg.openOrThrow().get())->values(), v);
  EXPECT_EQ(KvDbGradientBackground::cast(dwg.openOrThrow().get())->drawableKind(), 6);
  // A stored class version 2 (an image-based-lighting record's) is refused before any field of
  // the gradient is read.
  const KvSmartPtr<KvDbIBLBackground> newerObject = KvDbIBLBackground::createInstance();
  const KvDbObjectId newer = add(newerObject);
  newerObject->downgradeToRead();
  try {
    readDwg(KvDbGradientBackground::staticClass(), writeDwg(newer, KvDb::kDwgAC1032),
            KvDb::kDwgAC1032);
    ADD_FAILURE() << "a newer version was read";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eMakeMeProxy);
  }
  const KvSmartPtr<KvDbIBLBackground> written = KvDbIBLBackground::createInstance();
  const KvDbObjectId writtenId = add(written);
  written->downgradeToRead();
  Groups groups = dxfGroups(writeDxf(writtenId, KvDb::kDwgAC1032));
  for (auto& [code, value] : groups)
    if (code == 90 && value == "2") value = "3";
  const KvDbObjectId ibl = add(KvDbIBLBackground::createInstance());
  EXPECT_EQ(readDxfInto(ibl, dxfText(groups), KvDb::kDwgAC1032), eMakeMeProxy);
}

// Every kind of background: its own DXF groups (only image-based lighting files a version), its
// drawable kind, and its values back through DWG and DXF.
TEST_F(RenderObjects, EveryBackgroundFilesItsOwnLayoutAndKind) {
  auto handle = [](KvDbObjectId id) { return std::string(id.handleValue().toHexText().toAnsi()); };
  const KvSmartPtr<KvDbSolidBackground> solid = KvDbSolidBackground::createInstance();
  const KvDbObjectId solidId = add(solid);
  solid->setValues({KvCmEntityColor(0xC2102030u)});
  const KvSmartPtr<KvDbImageBackground> image = KvDbImageBackground::createInstance();
  const KvDbObjectId imageId = add(image);
  KvDbImageBackgroundValues iv;
  iv.imageFileName = KvString(u"sky.png");
  iv.fitToScreen = true;
  iv.useTiling = true;
  iv.xOffset = 0.5;
  iv.yOffset = -1.5;
  iv.xScale = 2;
  iv.yScale = 3;
  image->setValues(iv);
  const KvSmartPtr<KvDbGroundPlaneBackground> ground = KvDbGroundPlaneBackground::createInstance();
  const KvDbObjectId groundId = add(ground);
  KvDbGroundPlaneBackgroundValues gv;
  gv.skyZenithColor = KvCmEntityColor(0xC2000001u);
  gv.skyHorizonColor = KvCmEntityColor(0xC2000002u);
  gv.undergroundHorizonColor = KvCmEntityColor(0xC2000003u);
  gv.undergroundAzimuthColor = KvCmEntityColor(0xC2000004u);
  gv.nearGroundColor = KvCmEntityColor(0xC2000005u);
  gv.farGroundColor = KvCmEntityColor(0xC2000006u);
  ground->setValues(gv);
  const KvDbObjectId sunId = add(KvDbSun::createInstance());
  const KvSmartPtr<KvDbSkyBackground> sky = KvDbSkyBackground::createInstance();
  const KvDbObjectId skyId = add(sky);
  sky->setValues({sunId});
  const KvSmartPtr<KvDbIBLBackground> ibl = KvDbIBLBackground::createInstance();
  const KvDbObjectId iblId = add(ibl);
  KvDbIBLBackgroundValues bv;
  bv.enabled = true;
  bv.imageFileName = KvString(u"studio.hdr");
  bv.rotation = -90;
  bv.displayImage = false;
  bv.secondaryBackground = solidId;
  ibl->setValues(bv);
  for (const KvDbObjectId id : {solidId, imageId, groundId, skyId, iblId})
    id.openOrThrow()->downgradeToRead();
  const struct {
    const char* marker;
    KvDbObjectId id;
    int kind;
    std::string groups;
  } cases[] = {
      {"AcDbSolidBackground", solidId, 5, "100=AcDbSolidBackground 90=-1039130576 "},
      {"AcDbImageBackground", imageId, 7,
       "100=AcDbImageBackground 300=sky.png 290=1 291=0 292=1 140=0.5 141=-1.5 142=2.0 143=3.0 "},
      {"AcDbGroundPlaneBackground", groundId, 8,
       "100=AcDbGroundPlaneBackground 90=-1040187391 91=-1040187390 92=-1040187389 "
       "93=-1040187388 94=-1040187387 95=-1040187386 "},
      {"AcDbSkyBackground", skyId, 11, "100=AcDbSkyBackground 340=" + handle(sunId) + " "},
      {"AcDbIBLBackground", iblId, 12,
       "100=AcDbIBLBackground 90=2 290=1 1=studio.hdr 40=-90.0 290=0 340=" + handle(solidId) +
           " "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.marker);
    EXPECT_EQ(ownGroups(c.id, c.marker), c.groups);
    KvRxClass* cls = c.id.openOrThrow()->dynamicClass();
    EXPECT_EQ(int(KvDbBackground::cast(c.id.openOrThrow().get())->drawableKind()), c.kind);
    const KvDbObjectId dwg = readDwg(cls, writeDwg(c.id, KvDb::kDwgAC1032), KvDb::kDwgAC1032);
    EXPECT_EQ(ownGroups(dwg, c.marker), c.groups);
    const KvDbObjectId dxf = database->addObject(KvDbObject::cast(cls->newInstance().get()).get());
    ASSERT_EQ(readDxfInto(dxf, writeDxf(c.id, KvDb::kDwgAC1032), KvDb::kDwgAC1032), eOk);
    EXPECT_EQ(ownGroups(dxf, c.marker), c.groups);
  }
}

// New backgrounds file the defaults of their tables: black by RGB value for every colour, unit
// scales, the image of image-based lighting shown.
TEST_F(RenderObjects, NewBackgroundsDxfFingerprints) {
  const std::string black = std::to_string(int32_t(0xC2000000u));
  const struct {
    const char* marker;
    KvDbObjectId id;
    std::string groups;
  } cases[] = {
      {"AcDbSolidBackground", add(KvDbSolidBackground::createInstance()),
       "100=AcDbSolidBackground 90=" + black + " "},
      {"AcDbGradientBackground", add(KvDbGradientBackground::createInstance()),
       "100=AcDbGradientBackground 90=" + black + " 91=" + black + " 92=" + black +
           " 140=0.0 141=0.0 142=0.0 "},
      {"AcDbImageBackground", add(KvDbImageBackground::createInstance()),
       "100=AcDbImageBackground 300= 290=0 291=0 292=0 140=0.0 141=0.0 142=1.0 143=1.0 "},
      {"AcDbGroundPlaneBackground", add(KvDbGroundPlaneBackground::createInstance()),
       "100=AcDbGroundPlaneBackground 90=" + black + " 91=" + black + " 92=" + black + " 93=" +
           black + " 94=" + black + " 95=" + black + " "},
      {"AcDbSkyBackground", add(KvDbSkyBackground::createInstance()),
       "100=AcDbSkyBackground 340=0 "},
      {"AcDbIBLBackground", add(KvDbIBLBackground::createInstance()),
       "100=AcDbIBLBackground 90=2 290=0 1= 40=0.0 290=1 340=0 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.marker);
    EXPECT_EQ(ownGroups(c.id, c.marker), c.groups);
  }
}

// A background's DXF record without its marker keeps every value; a group out of its place ends
// reading with what came before kept; a 340 naming an erased object reads as no reference.
TEST_F(RenderObjects, BackgroundDxfRecordsOfOtherShapes) {
  auto handle = [](KvDbObjectId id) { return std::string(id.handleValue().toHexText().toAnsi()); };
  const KvDbObjectId sunId = add(KvDbSun::createInstance());
  const KvDbObjectId erasedSun = add(KvDbSun::createInstance());
  erasedSun.openOrThrow(KvDb::openForWriting)->setErased(true);
  const struct {
    const char* name;
    Groups groups;
    KvResult result;
    bool sunKept;
  } skyCases[] = {
      {"another marker", {{100, "AcDbSolidBackground"}, {340, handle(erasedSun)}}, eOk, true},
      {"an erased sun", {{100, "AcDbSkyBackground"}, {340, handle(erasedSun)}}, eOk, false},
      {"a group out of place", {{100, "AcDbSkyBackground"}, {90, "1"}}, eBadDxfSequence, true},
  };
  for (const auto& c : skyCases) {
    SCOPED_TRACE(c.name);
    const KvSmartPtr<KvDbSkyBackground> sky = KvDbSkyBackground::createInstance();
    const KvDbObjectId id = add(sky);
    sky->setValues({sunId});
    sky->downgradeToRead();
    Groups record = {{0, "SKYLIGHT_BACKGROUND"}, {5, "FF0"}};
    record.insert(record.end(), c.groups.begin(), c.groups.end());
    EXPECT_EQ(readDxfInto(id, dxfText(record), KvDb::kDwgAC1032), c.result);
    EXPECT_EQ(KvDbSkyBackground::cast(id.openOrThrow().get())->values().sunId,
              c.sunKept ? sunId : KvDbObjectId());
  }
  // The image's name and first flag read before the out-of-place group are kept.
  const KvDbObjectId image = add(KvDbImageBackground::createInstance());
  const Groups record = {{0, "IMAGE_BACKGROUND"}, {5, "FF0"}, {100, "AcDbImageBackground"},
                         {300, "a.png"}, {290, "1"}, {292, "1"}, {140, "5"}};
  EXPECT_EQ(readDxfInto(image, dxfText(record), KvDb::kDwgAC1032), eBadDxfSequence);
  const KvDbImageBackgroundValues v = KvDbImageBackground::cast(image.openOrThrow().get())->values();
  EXPECT_EQ(ascii(v.imageFileName), "a.png");
  EXPECT_TRUE(v.fitToScreen);
  EXPECT_FALSE(v.useTiling);
  EXPECT_EQ(v.xOffset, 0.0);
}

// A colour whose method byte no colour holds, in a file, is reported; the field keeps its value
// and the rest of the record is read.
TEST_F(RenderObjects, BadColourMethodIsReportedAndReadingGoesOn) {
  const KvSmartPtr<KvDbGroundPlaneBackground> ground = KvDbGroundPlaneBackground::createInstance();
  const KvDbObjectId id = add(ground);
  KvDbGroundPlaneBackgroundValues v;
  v.skyZenithColor = KvCmEntityColor(0x05FF0000u);
  v.farGroundColor = KvCmEntityColor(0xC2010203u);
  ground->setValues(v);
  ground->downgradeToRead();
  CountingAudit audit;
  const KvDbObjectId dwg = readDwgOf(KvDbGroundPlaneBackground::staticClass(),
                                     writeDwgOf(id, KvDb::kDwgAC1032, 0), KvDb::kDwgAC1032, 0,
                                     &audit);
  const KvDbGroundPlaneBackgroundValues read =
      KvDbGroundPlaneBackground::cast(dwg.openOrThrow().get())->values();
  EXPECT_EQ(read.skyZenithColor.color(), kvdbBackgroundDefaultColor);
  EXPECT_EQ(read.farGroundColor.color(), 0xC2010203u);
  EXPECT_EQ(audit.numErrors(), 1);
  EXPECT_EQ(audit.numFixes(), 1);
  ASSERT_EQ(audit.texts.size(), 1u);
  EXPECT_EQ(audit.texts[0].substr(0, 15), "Color method 5 ");
  // DXF alike.
  CountingAudit dxfAudit;
  const KvDbObjectId dxf = add(KvDbGroundPlaneBackground::createInstance());
  EXPECT_EQ(readDxfWithAudit(dxf, writeDxf(id, KvDb::kDwgAC1032), &dxfAudit), eOk);
  EXPECT_EQ(KvDbGroundPlaneBackground::cast(dxf.openOrThrow().get())->values().farGroundColor,
            v.farGroundColor);
  EXPECT_EQ(dxfAudit.numErrors(), 1);
}

TEST_F(RenderObjects, RenderEntryTimesAndAMonthThirteen) {
  const KvDbObjectId id = add(KvDbRenderEntry::createInstance());
  const std::string groups = ownGroups(id, "AcDbRenderEntry");
  EXPECT_NE(groups.find("90=400 70=1990 70=1 70=1 70=0 70=0 70=0 70=0 70=1990 70=1 70=1 70=0 "
                        "70=0 70=0 70=0 40=0.0"),
            std::string::npos)
      << groups;
  KvDbDate first;
  first.setDate(1, 1, 1990);
  const KvDbObjectId dwg =
      readDwg(KvDbRenderEntry::staticClass(), writeDwg(id, KvDb::kDwgAC1032), KvDb::kDwgAC1032);
  EXPECT_EQ(KvDbRenderEntry::cast(dwg.openOrThrow().get())->values().startTime.julianDay(),
            first.julianDay());
  // Month 13 in the start time: reported, the start date kept, the rest read.
  Groups g = dxfGroups(writeDxf(id, KvDb::kDwgAC1032));
  int seventies = 0;
  for (auto& [code, value] : g) {
    if (code == 70 && ++seventies == 2) value = "13";
    if (code == 90 && value == "0") value = "12";
  }
  CountingAudit audit;
  const KvDbObjectId read = add(KvDbRenderEntry::createInstance());
  EXPECT_EQ(readDxfWithAudit(read, dxfText(g), &audit), eOk);
  const KvDbRenderEntryValues v = KvDbRenderEntry::cast(read.openOrThrow().get())->values();
  EXPECT_EQ(v.startTime.julianDay(), 0u);
  EXPECT_EQ(v.endTime.julianDay(), first.julianDay());
  EXPECT_EQ(v.memoryAmount, 12);
  EXPECT_EQ(audit.numErrors(), 1);
  ASSERT_EQ(audit.texts.size(), 1u);
  EXPECT_EQ(audit.texts[0], "Month - 13 / Not 1..12");
}

TEST_F(RenderObjects, ImageBasedLightingRotationRange) {
  const struct {
    double in, out;
  } cases[] = {{540, -180}, {180, 180}, {-181, 179}, {190, -170}, {-190, 170}, {0, 0}};
  const KvSmartPtr<KvDbIBLBackground> ibl = KvDbIBLBackground::createInstance();
  for (const auto& c : cases) {
    ibl->setRotation(c.in);
    EXPECT_EQ(ibl->rotation(), c.out) << c.in;
  }
  try {
    ibl->copyFrom(nullptr);
    ADD_FAILURE() << "a null background was copied";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNullPtr);
  }
  // A copy takes all five settings.
  const KvDbObjectId solid = add(KvDbSolidBackground::createInstance());
  KvDbIBLBackgroundValues v;
  v.enabled = true;
  v.imageFileName = KvString(u"hall.hdr");
  v.rotation = 45;
  v.displayImage = false;
  v.secondaryBackground = solid;
  ibl->setValues(v);
  const KvSmartPtr<KvDbIBLBackground> copy = KvDbIBLBackground::createInstance();
  copy->copyFrom(ibl.get());
  EXPECT_EQ(copy->values(), v);
}

TEST_F(RenderObjects, AuditsOfSkyAndImageBasedLighting) {
  const KvDbObjectId sky = add(KvDbSkyBackground::createInstance());
  {
    KvDbAuditInfo info;
    info.setFixErrors(true);
    sky.openOrThrow(KvDb::openForWriting)->auditObject(info);
    EXPECT_EQ(info.numErrors(), 1);
    EXPECT_EQ(info.numFixes(), 1);
    EXPECT_TRUE(sky.objectErased());
  }
  const KvDbObjectId solid = add(KvDbSolidBackground::createInstance());
  const KvDbObjectId sun = add(KvDbSun::createInstance());
  const struct {
    KvDbObjectId secondary;
    double rotation;
    int errors;
  } cases[] = {{solid, 10, 0}, {sun, 10, 1}, {solid, 200, 1}, {sun, -400, 2}};
  for (const auto& c : cases) {
    const KvSmartPtr<KvDbIBLBackground> ibl = KvDbIBLBackground::createInstance();
    KvDbIBLBackgroundValues v;
    v.secondaryBackground = c.secondary;
    v.rotation = c.rotation;
    ibl->setValues(v);
    add(ibl);
    KvDbAuditInfo info;
    info.setFixErrors(true);
    ibl->auditObject(info);
    EXPECT_EQ(info.numErrors(), c.errors) << c.rotation;
    EXPECT_EQ(ibl->secondaryBackground(), c.secondary == solid ? solid : KvDbObjectId());
    EXPECT_EQ(ibl->rotation(), KvDbIBLBackground::inRange(c.rotation));
  }
}

}  // namespace

}  // namespace kvdbrenderobjectstest
