// What files of each version and kind make of the scene objects, with the host's round-trip
// setting (SAVEROUNDTRIP) on and off: the object itself, a proxy in its place, or nothing; and
// that a save leaves the drawing as it was before it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbBackground.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDictionary.h"
#include "KvDbEngineTest.h"
#include "KvDbExtensionRecords.h"
#include "KvDbLight.h"
#include "KvDbRenderEnvironment.h"
#include "KvDbRenderSettings.h"
#include "KvDbSceneModule.h"
#include "KvDbSun.h"
#include "KvDbXrecord.h"
#include "KvMemoryStream.h"

namespace kvdbsceneconversionfiletest {

namespace {

using DwgVersion = KvDb::DwgVersion;

// What a file holds in an object's place.
enum Held { kNothing, kItself, kProxy };

const char* heldName(Held h) { return h == kNothing ? "nothing" : h == kItself ? "itself" : "proxy"; }

class SceneConversion : public KvDbDrawingEngineTest<> {
 protected:
  void SetUp() override {
    KvDbDrawingEngineTest<>::SetUp();
    ASSERT_NE(kvrxLoadModuleOrEntry(KvString(kvdbSceneModuleName), kvdbSceneModuleEntry),
              nullptr);
  }
  KvDbObjectId store(const KvChar* key, KvDbObject* object) {
    return openAs<KvDbDictionary>(database->namedObjectsDictionaryId())
        ->store(KvString(key), object);
  }
  KvDbObjectId addLight(bool photometric) {
    const KvSmartPtr<KvDbLight> light = KvDbLight::createInstance();
    KvDbLightValues v;
    v.name = KvString(u"Lamp");
    v.hasPhotometricData = photometric;
    v.photometricIntensity = 750;
    v.webFileName = KvString(u"web.ies");
    v.glyphDisplay = 2;
    light->setValues(v);
    return openAs<KvDbBlockTableRecord>(database->modelSpaceBlockId())->addEntity(light.get());
  }
  // What the file of the drawing holds in the place of the object of the handle. Reading turns
  // a proxy whose class is known back into the object, so a DXF file is searched for the record
  // itself: an object read back without its record in the file came as a proxy.
  Held heldIn(KvMemoryStream* file, int32_t fileType, KvDbHandle handle, KvRxClass* c) {
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(file);
    if (!loaded) return kNothing;
    const KvDbObjectId id = loaded->getObjectIdByHandle(handle);
    KvDbObjectPtr object;
    if (id.isNull() || id.objectErased() || id.openCore(object, KvDb::openForReading) != eOk)
      return kNothing;
    if (object->dynamicClass() != c) return kProxy;
    if (fileType == 0) return kItself;
    const std::string bytes = contentsOf(file);
    const std::string name = c->dxfClassName().toAnsi();
    const bool record = fileType == 1 ? bytes.find("0\n" + name + "\n") != std::string::npos ||
                                            bytes.find("0\r\n" + name + "\r\n") != std::string::npos
                                      : bytes.find(std::string(2, '\0') + name + '\0') !=
                                            std::string::npos;
    return record ? kItself : kProxy;
  }
};

struct Expected {
  int32_t fileType;
  DwgVersion version;
  bool roundTrip;
  Held renderObject;  // render settings, environment, global object
  Held imageBasedLighting;
  Held light;
  Held lightList;
  Held sun;
};

// The rules of each class, by file kind (0 DWG, 1 ASCII DXF, 2 binary DXF), version and setting.
const Expected kTable[] = {
    {1, KvDb::kDwgAC1009, true, kNothing, kNothing, kNothing, kNothing, kNothing},
    {2, KvDb::kDwgAC1009, false, kNothing, kNothing, kNothing, kNothing, kNothing},
    {0, KvDb::kDwgAC1014, true, kItself, kItself, kItself, kItself, kItself},
    {0, KvDb::kDwgAC1014, false, kNothing, kItself, kItself, kNothing, kItself},
    {1, KvDb::kDwgAC1014, true, kProxy, kProxy, kNothing, kItself, kNothing},
    {2, KvDb::kDwgAC1014, true, kProxy, kProxy, kNothing, kItself, kNothing},
    {1, KvDb::kDwgAC1014, false, kNothing, kNothing, kNothing, kNothing, kNothing},
    {2, KvDb::kDwgAC1012, false, kNothing, kNothing, kNothing, kNothing, kNothing},
    {0, KvDb::kDwgAC1015, false, kItself, kItself, kItself, kNothing, kItself},
    {1, KvDb::kDwgAC1015, true, kItself, kProxy, kItself, kItself, kNothing},
    {2, KvDb::kDwgAC1018, false, kItself, kNothing, kItself, kItself, kNothing},
    {1, KvDb::kDwgAC1021, true, kItself, kProxy, kItself, kItself, kItself},
    {0, KvDb::kDwgAC1032, false, kItself, kItself, kItself, kItself, kItself},
    {2, KvDb::kDwgAC1032, true, kItself, kProxy, kItself, kItself, kItself},
    {1, KvDb::kDwgAC1032, false, kItself, kNothing, kItself, kItself, kItself},
};

TEST_F(SceneConversion, EachFileHoldsWhatItsVersionKindAndSettingAllow) {
  const KvDbObjectId settings =
      store(u"KV_SETTINGS", KvDbMentalRayRenderSettings::createInstance().get());
  const KvDbObjectId environment =
      store(u"KV_ENVIRONMENT", KvDbRenderEnvironment::createInstance().get());
  const KvDbObjectId global = store(u"KV_GLOBAL", KvDbRenderGlobal::createInstance().get());
  const KvDbObjectId ibl = store(u"KV_IBL", KvDbIBLBackground::createInstance().get());
  const KvDbObjectId list = store(u"KV_LIGHTS", KvDbLightList::createInstance().get());
  const KvDbObjectId sun = store(u"KV_SUN", KvDbSun::createInstance().get());
  const KvDbObjectId light = addLight(false);
  for (const Expected& e : kTable) {
    SCOPED_TRACE(std::to_string(e.fileType) + " " + std::to_string(int(e.version)) +
                 (e.roundTrip ? " round trip" : " no round trip"));
    host.assignSAVEROUNDTRIP(e.roundTrip);
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), e.fileType, e.version);
    ASSERT_TRUE(file);
    const struct {
      KvDbObjectId id;
      KvRxClass* c;
      Held expected;
    } objects[] = {
        {settings, KvDbMentalRayRenderSettings::staticClass(), e.renderObject},
        {environment, KvDbRenderEnvironment::staticClass(), e.renderObject},
        {global, KvDbRenderGlobal::staticClass(), e.renderObject},
        {ibl, KvDbIBLBackground::staticClass(), e.imageBasedLighting},
        {light, KvDbLight::staticClass(), e.light},
        {list, KvDbLightList::staticClass(), e.lightList},
        {sun, KvDbSun::staticClass(), e.sun},
    };
    for (const auto& o : objects) {
      SCOPED_TRACE(o.c->className().toAnsi());
      EXPECT_STREQ(heldName(heldIn(file.get(), e.fileType, o.id.handle(), o.c)), heldName(o.expected));
      // The drawing keeps the object as it was: the save's conversion is taken back.
      EXPECT_FALSE(o.id.objectErased());
      EXPECT_EQ(o.id.openOrThrow()->dynamicClass(), o.c);
      EXPECT_EQ(o.id.openOrThrow()->xDataFor(KvString(u"ACAD")).get(), nullptr);
    }
  }
}

// Files up to 2004 mark lights with their object version, and reading takes the mark away; the
// photometric values travel in an xrecord that reading takes back into the light.
TEST_F(SceneConversion, LightsCarryTheirMarkAndPhotometricValuesThroughFiles) {
  const KvDbObjectId light = addLight(true);
  const KvDbLightValues before = openAs<KvDbLight>(light, KvDb::openForReading)->values();
  for (const auto& [fileType, version] :
       {std::pair{1, KvDb::kDwgAC1015}, {1, KvDb::kDwgAC1018}, {1, KvDb::kDwgAC1032},
        {0, KvDb::kDwgAC1014}, {0, KvDb::kDwgAC1018}, {2, KvDb::kDwgAC1024}}) {
    SCOPED_TRACE(std::to_string(fileType) + " " + std::to_string(int(version)));
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), fileType, version);
    ASSERT_TRUE(file);
    if (fileType == 1) {
      const std::string text = contentsOf(file.get());
      EXPECT_EQ(text.find("AcDbSavedByObjectVersion") != std::string::npos,
                version <= KvDb::kDwgAC1018);
      EXPECT_NE(text.find("ADSK_XREC_PHOTOMETRICLIGHTINFO"), std::string::npos);
    }
    const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(file.get());
    ASSERT_TRUE(loaded);
    const auto read = openAs<KvDbLight>(loaded->getObjectIdByHandle(light.handle()),
                                        KvDb::openForReading);
    ASSERT_TRUE(read);
    KvDbLightValues values = read->values();
    // Files up to 2000 keep colours as indices.
    if (version <= KvDb::kDwgAC1015) {
      EXPECT_EQ(values.color.indexValue(), before.color.indexValue());
      values.color = before.color;
    }
    EXPECT_EQ(values, before);
    EXPECT_EQ(read->xDataFor(KvString(u"ACAD")).get(), nullptr);
    EXPECT_TRUE(read->extensionDictionaryId().isNull());
  }
  // The drawing itself got no xrecord.
  EXPECT_TRUE(openAs<KvDbLight>(light, KvDb::openForReading)->extensionDictionaryId().isNull());
}

// A light without photometric values drops a stale xrecord of the key when it is saved.
TEST_F(SceneConversion, SavingALightWithoutPhotometricValuesDropsAStaleXrecord) {
  const KvDbObjectId light = addLight(false);
  kvdbExtensionRecord(openAs<KvDbLight>(light).get(),
                      KvString(u"ADSK_XREC_PHOTOMETRICLIGHTINFO"), true)
      ->storeResBufChain(KvResBuf::createWithInt16(70, 1).get());
  const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), 1, KvDb::kDwgAC1032);
  ASSERT_TRUE(file);
  EXPECT_EQ(contentsOf(file.get()).find("ADSK_XREC_PHOTOMETRICLIGHTINFO"), std::string::npos);
  const KvSmartPtr<KvDbDatabase> loaded = loadDrawing(file.get());
  ASSERT_TRUE(loaded);
  const auto read =
      openAs<KvDbLight>(loaded->getObjectIdByHandle(light.handle()), KvDb::openForReading);
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->values().hasPhotometricData);
}

}  // namespace

}  // namespace kvdbsceneconversionfiletest
