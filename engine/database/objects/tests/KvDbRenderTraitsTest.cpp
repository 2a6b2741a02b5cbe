// Lights, render presets and backgrounds hand their values to the graphics system through the
// traits interfaces of their kind, in the interfaces' order; traits objects of another kind get
// nothing, or, for lights, a class error after the common values.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "KvDbBackground.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbExtensionRecords.h"
#include "KvDbLight.h"
#include "KvDbLightWebData.h"
#include "KvDbObjectsFilingTest.h"
#include "KvDbRenderEnvironment.h"
#include "KvDbRenderSettings.h"
#include "KvDbSun.h"
#include "KvError.h"
#include "KvGiLightTraits.h"
#include "KvGiMaterialTexture.h"
#include "KvGiRenderTraits.h"
#include "KvMemoryStream.h"
#include "KvResBuf.h"

namespace kvdbrendertraitstest {

namespace {

using Notes = std::vector<std::string>;

std::string num(double value) { return std::to_string(value); }
std::string point(const KvGePoint3d& p) { return num(p.x) + "," + num(p.y) + "," + num(p.z); }

template <class Base>
class NotingLight : public Base {
 public:
  void setOn(bool on) override { notes.push_back("on " + std::to_string(on)); }
  void setIntensity(double intensity) override { notes.push_back("intensity " + num(intensity)); }
  void setColor(const KvCmEntityColor& color) override {
    notes.push_back("color " + std::to_string(color.color()));
  }
  void setShadowParameters(const KvGiShadowParameters& p) override {
    notes.push_back("shadow map " + std::to_string(p.shadowMapSize));
  }
  void setPhysicalIntensity(double candela) override { notes.push_back("candela " + num(candela)); }
  void setLampColor(const KvGiLampColor& c) override {
    notes.push_back("lamp " + num(c[0]) + "," + num(c[1]) + "," + num(c[2]));
  }
  Notes notes;
};

template <class Base>
class NotingPointLike : public NotingLight<Base> {
 public:
  void setPosition(const KvGePoint3d& p) override { this->notes.push_back("at " + point(p)); }
  void setAttenuation(const KvGiLightAttenuation& a) override {
    this->notes.push_back("attenuation " + std::to_string(a.attenuationType) + " " +
                          std::to_string(a.useLimits) + " " + num(a.startLimit) + " " +
                          num(a.endLimit));
  }
  void setHasTarget(bool has) override { this->notes.push_back("has target " + std::to_string(has)); }
  void setTargetLocation(const KvGePoint3d& p) override {
    this->notes.push_back("target " + point(p));
  }
};

class NotingPoint : public NotingPointLike<KvGiPointLightTraits> {};

class NotingWeb : public NotingPointLike<KvGiWebLightTraits> {
 public:
  void setWebFile(const KvString& name) override { notes.push_back("web " + std::string(name.toAnsi())); }
  void setWebRotation(const KvGeVector3d& r) override {
    notes.push_back("rotation " + point(KvGePoint3d(r.x, r.y, r.z)));
  }
  void setWebPeakValue(double candela) override { notes.push_back("peak " + num(candela)); }
  void setWebPhotometricType(int32_t type) override {
    notes.push_back("type " + std::to_string(type));
  }
  void setWebSymmetry(int32_t symmetry) override {
    notes.push_back("symmetry " + std::to_string(symmetry));
  }
  void setWebHorizontal90To270(bool from90) override {
    notes.push_back("from 90 " + std::to_string(from90));
  }
};

class NotingSpot : public NotingLight<KvGiSpotLightTraits> {
 public:
  void setPosition(const KvGePoint3d& p) override { notes.push_back("at " + point(p)); }
  void setTargetLocation(const KvGePoint3d& p) override { notes.push_back("target " + point(p)); }
  void setAttenuation(const KvGiLightAttenuation& a) override {
    notes.push_back("attenuation " + std::to_string(a.attenuationType));
  }
  void setHotspotAndFalloff(double hotspot, double falloff) override {
    notes.push_back("cone " + num(hotspot) + " " + num(falloff));
  }
};

class NotingDistant : public NotingLight<KvGiDistantLightTraits> {
 public:
  void setDirection(const KvGeVector3d& d) override {
    notes.push_back("towards " + point(KvGePoint3d(d.x, d.y, d.z)));
  }
  void setIsSunlight(bool sun) override { notes.push_back("sunlight " + std::to_string(sun)); }
};

class RenderTraits : public KvDbObjectsFilingTest {
 protected:
  KvSmartPtr<KvDbLight> light(const KvDbLightValues& values) {
    const KvSmartPtr<KvDbLight> l = KvDbLight::createInstance();
    database->addObject(l.get(), drawing->modelSpace);
    l->setValues(values);
    return l;
  }
};

KvDbLightValues lightOf(int32_t type, bool photometric) {
  KvDbLightValues v;
  v.lightType = type;
  v.intensity = 0.5;
  v.position = KvGePoint3d(1, 2, 3);
  v.target = KvGePoint3d(1, 2, 0);
  v.attenuationType = 2;
  v.useAttenuationLimits = true;
  v.attenuationStartLimit = 4;
  v.attenuationEndLimit = 8;
  v.hasPhotometricData = photometric;
  v.intensityMethod = 0;
  v.photometricIntensity = 1500;
  v.lampColorType = 2;  // the custom colour
  v.customLampColor = {0.25, 0.5, 0.75};
  v.hasTarget = true;
  v.webFileName = KvString(u"lamp.ies");
  v.webRotation = {10, 20, 30};
  return v;
}

TEST_F(RenderTraits, LightsHandTheValuesOfTheirKind) {
  const Notes common = {"on 1", "color " + std::to_string(KvDbLightValues().color.entityColor().color()),
                        "intensity " + num(0.5), "shadow map 256"};
  auto with = [&](Notes more) {
    Notes all = common;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  {
    KvStaticRxObject<NotingSpot> spot;
    EXPECT_EQ(light(lightOf(KvDbLightValues::kSpotLight, true))->onApplyTraits(&spot) & 0x1800,
              0x1800u);
    EXPECT_EQ(spot.notes,
              with({"at " + point({1, 2, 3}), "target " + point({1, 2, 0}), "attenuation 2",
                    "cone " + num(KvDbLightValues().hotspotAngle) + " " +
                        num(KvDbLightValues().falloffAngle),
                    "candela " + num(1500), "lamp " + num(0.25) + "," + num(0.5) + "," + num(0.75)}));
  }
  {
    // Without photometric data no physical values, target or web values.
    KvStaticRxObject<NotingPoint> plain;
    light(lightOf(KvDbLightValues::kPointLight, false))->onApplyTraits(&plain);
    EXPECT_EQ(plain.notes, with({"at " + point({1, 2, 3}),
                                 "attenuation 2 1 " + num(4) + " " + num(8)}));
  }
  {
    KvStaticRxObject<NotingWeb> web;
    light(lightOf(KvDbLightValues::kWebLight, true))->onApplyTraits(&web);
    EXPECT_EQ(web.notes,
              with({"at " + point({1, 2, 3}), "attenuation 2 1 " + num(4) + " " + num(8),
                    "candela " + num(1500), "lamp " + num(0.25) + "," + num(0.5) + "," + num(0.75),
                    "has target 1", "target " + point({1, 2, 0}), "web lamp.ies",
                    "rotation " + point({10, 20, 30})}));
    // A web light handed plain point traits gets the point values only.
    KvStaticRxObject<NotingPoint> point;
    light(lightOf(KvDbLightValues::kWebLight, true))->onApplyTraits(&point);
    EXPECT_EQ(point.notes.size(), web.notes.size() - 2);
  }
  {
    KvStaticRxObject<NotingDistant> distant;
    light(lightOf(KvDbLightValues::kDistantLight, true))->onApplyTraits(&distant);
    EXPECT_EQ(distant.notes, with({"towards " + point({0, 0, -3}), "sunlight 0",
                                   "candela " + num(1500),
                                   "lamp " + num(0.25) + "," + num(0.5) + "," + num(0.75)}));
  }
  {
    // Traits of another kind: the common values, then the class error.
    KvStaticRxObject<NotingPoint> point;
    KvResult raised = eOk;
    try {
      light(lightOf(KvDbLightValues::kSpotLight, true))->onApplyTraits(&point);
    } catch (const KvError& e) {
      raised = e.resultCode();
    }
    EXPECT_EQ(raised, eNotThatKindOfClass);
    EXPECT_EQ(point.notes, common);
  }
  {
    // A light type of no kind hands the common values only, even to traits of a kind.
    KvStaticRxObject<NotingSpot> spot;
    EXPECT_EQ(light(lightOf(5, true))->onApplyTraits(&spot) & 0x1800, 0x1800u);
    EXPECT_EQ(spot.notes, common);
  }
}

// Every render preset: the four flags, the fifth and a drawing unit in metres.
template <class Base>
class NotingSettings : public Base {
 public:
  void setMaterialEnabled(bool b) override { notes.push_back("materials " + std::to_string(b)); }
  void setTextureSampling(bool b) override { notes.push_back("sampling " + std::to_string(b)); }
  void setBackFacesEnabled(bool b) override { notes.push_back("back " + std::to_string(b)); }
  void setShadowsEnabled(bool b) override { notes.push_back("shadows " + std::to_string(b)); }
  void setDiagnosticBackgroundEnabled(bool b) override {
    notes.push_back("fifth " + std::to_string(b));
  }
  void setModelScaleFactor(double m) override { notes.push_back("metres " + num(m)); }
  Notes notes;
};

class NotingRapid : public NotingSettings<KvGiRapidRTRenderSettingsTraits> {
 public:
  void setRenderTarget(int32_t v) override { notes.push_back("target " + std::to_string(v)); }
  void setRenderLevel(int32_t v) override { notes.push_back("level " + std::to_string(v)); }
  void setRenderTime(int32_t v) override { notes.push_back("time " + std::to_string(v)); }
  void setLightingModel(int32_t v) override { notes.push_back("lighting " + std::to_string(v)); }
  void setFilterType(int32_t v) override { notes.push_back("filter " + std::to_string(v)); }
  void setFilterWidth(float v) override { notes.push_back("width " + num(v)); }
  void setFilterHeight(float v) override { notes.push_back("height " + num(v)); }
};

#define KV_NOTE(Name, ...) \
  void Name(__VA_ARGS__) override { notes.push_back(#Name); }

// The mental ray properties by name, in the order they arrive.
class NotingMentalRay : public NotingSettings<KvGiMentalRayRenderSettingsTraits> {
 public:
  KV_NOTE(setSampling, int32_t, int32_t)
  KV_NOTE(setSamplingFilter, int16_t, double, double)
  KV_NOTE(setSamplingContrastColor, float, float, float, float)
  KV_NOTE(setShadowMode, int16_t)
  KV_NOTE(setShadowMapsEnabled, bool)
  KV_NOTE(setRayTracingEnabled, bool)
  KV_NOTE(setRayTraceDepth, int32_t, int32_t, int32_t)
  KV_NOTE(setGlobalIlluminationEnabled, bool)
  KV_NOTE(setGISampleCount, int32_t)
  KV_NOTE(setGISampleRadiusEnabled, bool)
  KV_NOTE(setGISampleRadius, double)
  KV_NOTE(setGIPhotonsPerLight, int32_t)
  KV_NOTE(setPhotonTraceDepth, int32_t, int32_t, int32_t)
  KV_NOTE(setFinalGatheringEnabled, bool)
  KV_NOTE(setFGRayCount, int32_t)
  KV_NOTE(setFGRadiusState, bool, bool, bool)
  KV_NOTE(setFGRadius, double, double)
  KV_NOTE(setLightLuminanceScale, double)
  KV_NOTE(setDiagnosticMode, int16_t)
  KV_NOTE(setDiagnosticGridMode, int16_t, float)
  KV_NOTE(setDiagnosticPhotonMode, int16_t)
  KV_NOTE(setDiagnosticBSPMode, int16_t)
  KV_NOTE(setExportMIEnabled, bool)
  KV_NOTE(setExportMIFileName, const KvString&)
  KV_NOTE(setTileSize, int32_t)
  KV_NOTE(setTileOrder, int16_t)
  KV_NOTE(setMemoryLimit, int32_t)
  KV_NOTE(setEnergyMultiplier, float)
  void setExposureType(int16_t type) override {
    notes.push_back("exposure " + std::to_string(type));
  }
  void setFinalGatheringMode(int16_t mode) override {
    notes.push_back("gathering " + std::to_string(mode));
  }
  void setShadowSamplingMultiplier(double factor) override {
    notes.push_back("multiplier " + num(factor));
  }
  void setExportMIMode(int16_t mode) override { notes.push_back("export " + std::to_string(mode)); }
};

#undef KV_NOTE

TEST_F(RenderTraits, RenderPresetsHandTheirSettings) {
  database->assignINSUNITS(4);  // millimetres
  const KvSmartPtr<KvDbRapidRTRenderSettings> rapid = KvDbRapidRTRenderSettings::createInstance();
  database->addObject(rapid.get());
  KvDbRenderSettingsValues common;
  common.backFacesEnabled = false;
  common.fifthDisplayFlag = true;
  rapid->setCommonValues(common);
  KvDbRapidRTRenderSettingsValues r;
  r.renderTarget = 1;
  r.renderLevel = 7;
  r.renderTime = 30;
  r.lightingModel = 2;
  r.filterType = 3;
  r.filterWidth = 2.5f;
  r.filterHeight = 0.75f;
  rapid->setRapidRTValues(r);
  const Notes commonNotes = {"materials 1", "sampling 1", "back 0", "shadows 1", "fifth 1",
                             "metres " + num(0.001)};
  {
    KvStaticRxObject<NotingRapid> t;
    EXPECT_EQ(rapid->onApplyTraits(&t), 0u);
    Notes want = commonNotes;
    for (const char* n : {"target 1", "level 7", "time 30", "lighting 2", "filter 3"})
      want.push_back(n);
    want.push_back("width " + num(2.5f));
    want.push_back("height " + num(0.75f));
    EXPECT_EQ(t.notes, want);
  }
  {
    // Target 2 runs until stopped: no level and no time. A drawing without units counts metres
    // as one unit.
    database->assignINSUNITS(0);
    r.renderTarget = 2;
    rapid->setRapidRTValues(r);
    KvStaticRxObject<NotingRapid> t;
    rapid->onApplyTraits(&t);
    ASSERT_GE(t.notes.size(), 9u);
    EXPECT_EQ(t.notes[5], "metres " + num(1.0));
    EXPECT_EQ(Notes(t.notes.begin() + 6, t.notes.begin() + 9),
              (Notes{"target 0", "level 0", "time 0"}));
  }
  {
    // Mental ray traits handed to a RapidRT preset get nothing beyond the common values.
    KvStaticRxObject<NotingMentalRay> t;
    rapid->onApplyTraits(&t);
    EXPECT_EQ(t.notes.size(), 6u);
  }
  const KvSmartPtr<KvDbMentalRayRenderSettings> ray = KvDbMentalRayRenderSettings::createInstance();
  database->addObject(ray.get());
  {
    KvStaticRxObject<NotingMentalRay> t;
    ray->onApplyTraits(&t);
    // Six common values, 28 mental ray ones, then exposure (no render global object: 0), the
    // xrecord's defaults: final gathering 2, multiplier code 4 (1.0), export 0.
    ASSERT_EQ(t.notes.size(), 6u + 28u + 4u);
    const Notes order = {"setSampling", "setSamplingFilter", "setSamplingContrastColor",
                         "setShadowMode", "setShadowMapsEnabled", "setRayTracingEnabled",
                         "setRayTraceDepth", "setGlobalIlluminationEnabled", "setGISampleCount",
                         "setGISampleRadiusEnabled", "setGISampleRadius", "setGIPhotonsPerLight",
                         "setPhotonTraceDepth", "setFinalGatheringEnabled", "setFGRayCount",
                         "setFGRadiusState", "setFGRadius", "setLightLuminanceScale",
                         "setDiagnosticMode", "setDiagnosticGridMode", "setDiagnosticPhotonMode",
                         "setDiagnosticBSPMode", "setExportMIEnabled", "setExportMIFileName",
                         "setTileSize", "setTileOrder", "setMemoryLimit", "setEnergyMultiplier"};
    EXPECT_EQ(Notes(t.notes.begin() + 6, t.notes.begin() + 34), order);
    EXPECT_EQ(Notes(t.notes.end() - 4, t.notes.end()),
              (Notes{"exposure 0", "gathering 2", "multiplier " + num(1.0), "export 0"}));
  }
  {
    // A multiplier code outside 0-5 leaves the property unset.
    KvResBufPtr chain = KvResBuf::createWithInt16(70, 1);
    chain->linkNext(KvResBuf::createWithInt16(71, 6).get());
    kvdbExtensionRecord(ray.get(), KvString(u"ADSK_XREC_MENTALRAYSETTINGSINFO"), true)
        ->storeResBufChain(chain.get());
    KvStaticRxObject<NotingMentalRay> t;
    ray->onApplyTraits(&t);
    EXPECT_EQ(Notes(t.notes.end() - 3, t.notes.end()),
              (Notes{"exposure 0", "gathering 1", "export 0"}));
  }
}

// The exposure type a mental ray preset hands on is the drawing's render global object's, from
// its xrecord; a drawing without one, a render global without the xrecord and an object of
// another class under the key all give 0.
TEST_F(RenderTraits, MentalRayExposureComesFromTheRenderGlobalObject) {
  database->databaseImpl()->header_.ids.namedObjectsDictionary =
      database->addObject(KvDbDictionary::createInstance().get());
  const KvSmartPtr<KvDbMentalRayRenderSettings> ray = KvDbMentalRayRenderSettings::createInstance();
  database->addObject(ray.get());
  const auto exposure = [&] {
    KvStaticRxObject<NotingMentalRay> t;
    ray->onApplyTraits(&t);
    return t.notes.size() >= 4 ? t.notes[t.notes.size() - 4] : std::string();
  };
  const auto storeGlobal = [&](KvDbObject* object) {
    const KvDbDictionaryPtr root = KvDbDictionary::cast(
        database->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get());
    if (!root->idFor(KvString(u"ACAD_RENDER_GLOBAL")).isNull())
      root->removeKey(KvString(u"ACAD_RENDER_GLOBAL"));
    root->store(KvString(u"ACAD_RENDER_GLOBAL"), object);
  };
  EXPECT_EQ(exposure(), "exposure 0");
  const KvSmartPtr<KvDbRenderGlobal> global = KvDbRenderGlobal::createInstance();
  storeGlobal(global.get());
  EXPECT_EQ(exposure(), "exposure 0");
  kvdbExtensionRecord(global.get(), KvString(u"ADSK_XREC_RENDERGLOBALINFO"), true)
      ->storeResBufChain(KvResBuf::createWithInt16(70, 3).get());
  EXPECT_EQ(exposure(), "exposure 3");
  storeGlobal(KvDbRenderEntry::createInstance().get());
  EXPECT_EQ(exposure(), "exposure 0");
}

class NotingSolid : public KvGiSolidBackgroundTraits {
 public:
  void setColorSolid(const KvCmEntityColor& c) override { notes.push_back(std::to_string(c.color())); }
  Notes notes;
};

class NotingGround : public KvGiGroundPlaneBackgroundTraits {
 public:
  void note(const char* what, const KvCmEntityColor& c) {
    notes.push_back(std::string(what) + " " + std::to_string(c.color()));
  }
  void setColorSkyZenith(const KvCmEntityColor& c) override { note("zenith", c); }
  void setColorSkyHorizon(const KvCmEntityColor& c) override { note("horizon", c); }
  void setColorUndergroundHorizon(const KvCmEntityColor& c) override { note("under", c); }
  void setColorUndergroundAzimuth(const KvCmEntityColor& c) override { note("azimuth", c); }
  void setColorGroundPlaneNear(const KvCmEntityColor& c) override { note("near", c); }
  void setColorGroundPlaneFar(const KvCmEntityColor& c) override { note("far", c); }
  Notes notes;
};

class NotingSky : public KvGiSkyBackgroundTraits {
 public:
  void setSkyParameters(const KvGiSkyParameters& p) override { records.push_back(p); }
  std::vector<KvGiSkyParameters> records;
};

class NotingIBL : public KvGiIBLBackgroundTraits {
 public:
  void setEnable(bool on) override { notes.push_back("enabled " + std::to_string(on)); }
  void setIBLImageName(const KvString& name) override { notes.push_back("image " + std::string(name.toAnsi())); }
  void setRotation(double degrees) override { notes.push_back("rotation " + num(degrees)); }
  void setDisplayImage(bool show) override { notes.push_back("display " + std::to_string(show)); }
  void setSecondaryBackground(KvGiObjectId id) override { secondary = id; }
  Notes notes;
  KvGiObjectId secondary = nullptr;
};

TEST_F(RenderTraits, BackgroundsHandTheirValuesToTheirOwnTraits) {
  const KvSmartPtr<KvDbSolidBackground> solid = KvDbSolidBackground::createInstance();
  database->addObject(solid.get());
  solid->setValues({KvCmEntityColor(0xC2102030u)});
  {
    KvStaticRxObject<NotingSolid> t;
    EXPECT_EQ(solid->onApplyTraits(&t), 0u);
    EXPECT_EQ(t.notes, Notes{std::to_string(0xC2102030u)});
    // Traits of another background get nothing.
    KvStaticRxObject<NotingGround> other;
    solid->onApplyTraits(&other);
    EXPECT_TRUE(other.notes.empty());
  }
  const KvSmartPtr<KvDbGroundPlaneBackground> ground = KvDbGroundPlaneBackground::createInstance();
  database->addObject(ground.get());
  KvDbGroundPlaneBackgroundValues g;
  g.skyZenithColor = KvCmEntityColor(0xC2000001u);
  g.skyHorizonColor = KvCmEntityColor(0xC2000002u);
  g.undergroundHorizonColor = KvCmEntityColor(0xC2000003u);
  g.undergroundAzimuthColor = KvCmEntityColor(0xC2000004u);
  g.nearGroundColor = KvCmEntityColor(0xC2000005u);
  g.farGroundColor = KvCmEntityColor(0xC2000006u);
  ground->setValues(g);
  {
    KvStaticRxObject<NotingGround> t;
    ground->onApplyTraits(&t);
    Notes want;
    const char* names[] = {"zenith", "horizon", "under", "azimuth", "near", "far"};
    for (uint32_t i = 0; i < 6; ++i)
      want.push_back(std::string(names[i]) + " " + std::to_string(0xC2000001u + i));
    EXPECT_EQ(t.notes, want);
  }
  const KvSmartPtr<KvDbSkyBackground> sky = KvDbSkyBackground::createInstance();
  database->addObject(sky.get());
  {
    // Without a sun the traits get nothing; with one, the record the sun fills.
    KvStaticRxObject<NotingSky> t;
    sky->onApplyTraits(&t);
    EXPECT_TRUE(t.records.empty());
    const KvSmartPtr<KvDbSun> sun = KvDbSun::createInstance();
    const KvDbObjectId sunId = database->addObject(sun.get());
    sky->setValues({sunId});
    sky->onApplyTraits(&t);
    ASSERT_EQ(t.records.size(), 1u);
    KvGiSkyParameters filled;
    sun->fillSkyParameters(filled);
    EXPECT_TRUE(t.records[0] == filled);
  }
  const KvSmartPtr<KvDbIBLBackground> ibl = KvDbIBLBackground::createInstance();
  database->addObject(ibl.get());
  KvDbIBLBackgroundValues i;
  i.enabled = true;
  i.imageFileName = KvString(u"studio.hdr");
  i.rotation = -90;
  i.displayImage = false;
  i.secondaryBackground = solid->id();
  ibl->setValues(i);
  {
    KvStaticRxObject<NotingIBL> t;
    ibl->onApplyTraits(&t);
    EXPECT_EQ(t.notes, (Notes{"enabled 1", "image studio.hdr", "rotation " + num(-90), "display 0"}));
    EXPECT_EQ(t.secondary, solid->id().stub());
  }
}

// The one web file there is, "/webs/lamp.ies", opened as a memory stream: type 1, horizontal
// angles 90 to 270 (bilateral from 90), peak 40.
class WebFileServices : public KvFakeSystemServices {
 public:
  KvSmartPtr<KvStreamBuf> createFile(const KvString& name, uint32_t, uint32_t, uint32_t) override {
    const auto more = others.find(std::string(name.toAnsi()));
    if (name != KvString(u"/webs/lamp.ies") && more == others.end()) return {};
    ++opened;
    const std::string text =
        more != others.end()
            ? more->second
            : "IESNA:LM-63-1995\r\n[TEST] lamp\r\nTILT=NONE\r\n1 1000 1 2 3 1 2 0 0 0\r\n"
              "1 1 40\r\n0 90\r\n90 180 270\r\n10 5\r\n40 20\r\n30 0\r\n";
    const KvSmartPtr<KvMemoryStream> file = KvMemoryStream::createNew(256);
    file->writeBytes(text.data(), uint32_t(text.size()));
    file->moveTo(0, KvStreamBuf::kBegin);
    return KvSmartPtr<KvStreamBuf>(file.get());
  }
  int opened = 0;
  // Further files by their found path.
  std::map<std::string, std::string> others;
};

// Finds "lamp.ies" in "/webs/", nothing else.
class WebFileHost : public KvTestHostAppServices {
 public:
  KvString findFile(const KvString& name, const KvDbBaseDatabase*, int32_t kind) override {
    ++searches;
    kinds.push_back(kind);
    if (name == KvString(u"lamp.ies")) return KvString(u"/webs/lamp.ies");
    for (const char16_t* other : {u"tilted.ies", u"lamp.tlt", u"lost.ies"})
      if (name == KvString(other)) return KvString(u"/webs/") + name;
    return KvString();
  }
  int searches = 0;
  std::vector<int32_t> kinds;
};

// The base fixture's drawing, with system services that open the web file and a host that
// finds it.
class WebLightTraits : public RenderTraits {
 protected:
  void SetUp() override {
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&files));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbObjectsModuleName)).get(), nullptr);
    kvdbRegisterDxfFilerClasses();
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    database->databaseImpl()->hostServices_ = &webHost;
    drawing = std::make_unique<KvDbTestDrawing>(database.get());
  }
  WebFileServices files;
  WebFileHost webHost;
};

// A web light reads its web file once, through the host's file search, and hands the
// distribution's photometric type, peak, symmetry and 90-to-270 flag after its other values; a
// file that cannot be had hands none of them, and a new file name is looked for anew.
TEST_F(WebLightTraits, WebLightsHandWhatTheirWebFileGives) {
  const KvSmartPtr<KvDbLight> web = light(lightOf(KvDbLightValues::kWebLight, true));
  const Notes before = {"has target 1", "target " + point({1, 2, 0}), "web lamp.ies",
                        "rotation " + point({10, 20, 30})};
  const auto last = [](const Notes& notes, size_t n) {
    return Notes(notes.end() - std::ptrdiff_t(std::min(n, notes.size())), notes.end());
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    KvStaticRxObject<NotingWeb> traits;
    web->onApplyTraits(&traits);
    Notes expected = before;
    for (const std::string& note : Notes{"type 1", "peak " + num(40), "symmetry 1", "from 90 1"})
      expected.push_back(note);
    EXPECT_EQ(last(traits.notes, 8), expected);
  }
  EXPECT_EQ(webHost.searches, 1) << "the file is read once";
  // Searched for as a web file.
  EXPECT_EQ(webHost.kinds, std::vector<int32_t>{11});
  EXPECT_EQ(files.opened, 1);

  KvDbLightValues other = lightOf(KvDbLightValues::kWebLight, true);
  other.webFileName = KvString(u"missing.ies");
  web->setValues(other);
  KvStaticRxObject<NotingWeb> missing;
  web->onApplyTraits(&missing);
  Notes expected = before;
  expected[2] = "web missing.ies";
  EXPECT_EQ(last(missing.notes, 4), expected);
  EXPECT_EQ(webHost.searches, 2) << "a new name is looked for";
}

// A tilt file named on the TILT line is looked for through the host's search as a web file and
// read; one the search cannot find fails the whole file.
TEST_F(WebLightTraits, ATiltFileIsFoundAsAWebFileAndAMissingOneFailsTheRead) {
  const std::string body = "1 1000 1 2 1 1 2 0 0 0\n1 1 40\n0 90\n0\n10 5\n";
  files.others["/webs/tilted.ies"] = "IESNA91\nTILT=lamp.tlt\n" + body;
  files.others["/webs/lamp.tlt"] = "2\n2\n0 90\n1 0.5\n";
  files.others["/webs/lost.ies"] = "IESNA91\nTILT=gone.tlt\n" + body;
  KvIesFileData record;
  ASSERT_TRUE(kvdbReadIesFile(KvString(u"tilted.ies"), &webHost, database.get(), record));
  EXPECT_EQ(record.lampToLuminaireGeometry, 2);
  EXPECT_EQ(record.tiltFactors, (std::vector<float>{1, 0.5f}));
  EXPECT_EQ(record.candela, (std::vector<std::vector<float>>{{10, 5}}));
  EXPECT_EQ(webHost.kinds, (std::vector<int32_t>{11, 11}));
  KvIesFileData lost;
  EXPECT_FALSE(kvdbReadIesFile(KvString(u"lost.ies"), &webHost, database.get(), lost));
  EXPECT_TRUE(lost.candela.empty());
  KvIesFileData absent;
  EXPECT_FALSE(kvdbReadIesFile(KvString(u"absent.ies"), &webHost, database.get(), absent));
}

class NotingEnvironment : public KvGiRenderEnvironmentTraits {
 public:
  void setFogEnabled(bool b) override { notes.push_back("fog " + std::to_string(b)); }
  void setFogBackgroundEnabled(bool b) override {
    notes.push_back("background " + std::to_string(b));
  }
  void setFogColor(const KvCmEntityColor& c) override {
    notes.push_back("color " + std::to_string(c.color()));
  }
  void setNearDistance(double d) override { notes.push_back("near " + num(d)); }
  void setFarDistance(double d) override { notes.push_back("far " + num(d)); }
  void setFogDensityNear(double d) override { notes.push_back("density near " + num(d)); }
  void setFogDensityFar(double d) override { notes.push_back("density far " + num(d)); }
  void setEnvironmentMap(const KvGiMaterialTexture* map) override {
    const KvGiImageFileTexturePtr file = KvGiImageFileTexture::query(map);
    notes.push_back(map ? "map " + std::string(file ? file->sourceFileName().toAnsi() : "other")
                        : std::string("no map"));
  }
  Notes notes;
};

// The render environment hands its fog in the interface's order and, only while the image is
// enabled, an image-file texture of the environment image.
// Traits that are no light traits get nothing from a light, and the flags are the light's still.
TEST_F(RenderTraits, LightsHandNothingToOtherTraits) {
  KvStaticRxObject<NotingSolid> solid;
  EXPECT_EQ(light(lightOf(KvDbLightValues::kSpotLight, true))->onApplyTraits(&solid) & 0x1800,
            0x1800u);
  EXPECT_TRUE(solid.notes.empty());
}

TEST_F(RenderTraits, TheRenderEnvironmentHandsItsFogAndItsImage) {
  const KvSmartPtr<KvDbRenderEnvironment> environment = KvDbRenderEnvironment::createInstance();
  database->addObject(environment.get());
  KvDbRenderEnvironmentValues v;
  v.fogEnabled = true;
  v.fogColor = KvCmEntityColor(0xC2102030u);
  v.nearDistance = 5;
  v.farDistance = 50;
  v.fogDensityNear = 10;
  v.fogDensityFar = 90;
  v.environmentImageFileName = KvString(u"sky.png");
  const Notes fog = {"fog 1",
                     "background 0",
                     "color " + std::to_string(0xC2102030u),
                     "near " + num(5),
                     "far " + num(50),
                     "density near " + num(10),
                     "density far " + num(90)};
  for (const bool enabled : {false, true}) {
    SCOPED_TRACE(enabled);
    v.environmentImageEnabled = enabled;
    environment->setValues(v);
    KvStaticRxObject<NotingEnvironment> traits;
    EXPECT_EQ(environment->onApplyTraits(&traits), 0u);
    Notes expected = fog;
    expected.push_back(enabled ? "map sky.png" : "no map");
    EXPECT_EQ(traits.notes, expected);
  }
  // Traits of another kind get nothing.
  KvStaticRxObject<NotingSolid> solid;
  EXPECT_EQ(environment->onApplyTraits(&solid), 0u);
  EXPECT_TRUE(solid.notes.empty());
  // Without the image texture class the enabled image makes no map: the traits fail.
  KvGiImageFileTexture::unregisterClass();
  struct Restore {
    ~Restore() { KvGiImageFileTexture::registerClass(); }
  } restore;
  KvStaticRxObject<NotingEnvironment> traits;
  try {
    environment->onApplyTraits(&traits);
    ADD_FAILURE() << "a map was made without its class";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotInitializedYet);
  }
}

}  // namespace

}  // namespace kvdbrendertraitstest
