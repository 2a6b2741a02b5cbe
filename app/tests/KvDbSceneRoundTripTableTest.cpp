// The rows of the render settings, backgrounds, render environment, render global and render
// entry objects, lights and light lists in the class x format x version round trip
// (KvDbRoundTripTable.h). Release 14 DWG keeps them all; Release 13 and 14 DXF leave lights out
// and carry the render objects as proxies that reading turns back into them; image-based lighting
// travels in DXF as a proxy in every version.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "KvDbBackground.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDictionary.h"
#include "KvDbLight.h"
#include "KvDbRenderEnvironment.h"
#include "KvDbRenderSettings.h"
#include "KvDbRoundTripTable.h"

namespace kvdbsceneroundtriptabletest {

namespace {

std::string number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.12g", v);
  return text;
}

std::string text(const KvString& s) { return std::string(s.toAnsi()); }

std::string point(const KvGePoint3d& p) {
  return "(" + number(p.x) + "," + number(p.y) + "," + number(p.z) + ")";
}

std::string color(KvCmEntityColor c) { return std::to_string(c.color()); }

template <class T>
KvSmartPtr<T> openAs(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
  if (id.isNull()) return {};
  return KvSmartPtr<T>::queryFrom(id.openOrThrow(mode).get());
}

KvSmartPtr<KvDbDictionary> namedObjects(KvDbDatabase* drawing, KvDb::OpenMode mode) {
  return openAs<KvDbDictionary>(drawing->namedObjectsDictionaryId(), mode);
}

// A row whose object lives under a key of the named objects dictionary; find gives it only when
// it is of its class (a proxy in its place is not it).
template <class T>
KvDbRoundTripRow namedRow(const char* record, const KvChar* key,
                          std::function<KvSmartPtr<T>()> make,
                          std::function<std::string(const T*)> fields) {
  KvDbRoundTripRow row;
  row.record = record;
  row.make = [key, make](KvDbDatabase* drawing) {
    namedObjects(drawing, KvDb::openForWriting)->store(KvString(key), make().get());
  };
  row.find = [key](KvDbDatabase* drawing) {
    const auto named = namedObjects(drawing, KvDb::openForReading);
    const KvDbObjectId id = named ? named->idFor(KvString(key)) : KvDbObjectId();
    return openAs<T>(id) ? id : KvDbObjectId();
  };
  row.fields = [fields](KvDbObjectId id) { return fields(openAs<T>(id).get()); };
  return row;
}

std::string commonText(const KvDbRenderSettingsValues& v) {
  return text(v.name) + "|" + text(v.description) + "|" + std::to_string(v.classVersion) + "|" +
         std::to_string(v.displayIndex) + "|" + std::to_string(v.materialsEnabled) +
         std::to_string(v.textureSampling) + std::to_string(v.backFacesEnabled) +
         std::to_string(v.shadowsEnabled) + "|" + text(v.previewImageFileName) + "|" +
         std::to_string(v.rapidRTExtraFlag);
}

KvDbRenderSettingsValues commonValues() {
  KvDbRenderSettingsValues v;
  v.name = KvString(u"Presentation");
  v.description = KvString(u"Final, high quality");
  v.displayIndex = 3;
  v.textureSampling = false;
  v.shadowsEnabled = false;
  v.previewImageFileName = KvString(u"preview.png");
  return v;
}

KvDbMentalRayRenderSettingsValues mentalRayValues() {
  KvDbMentalRayRenderSettingsValues v;
  v.minSamples = -3;
  v.maxSamples = 2;
  v.samplingFilterType = 2;
  v.filterWidth = 2.5;
  v.contrastGreen = 0.3f;
  v.shadowMode = 1;
  v.rayTracingEnabled = false;
  v.rayTraceDepthMaximum = 9;
  v.globalIlluminationEnabled = true;
  v.illuminationSampleRadius = 0.125;
  v.photonTraceDepthRefractions = 7;
  v.finalGatheringRadiiInPixels = true;
  v.lightLuminanceScale = 1234.5;
  v.diagnosticGridSize = 12.5f;
  v.miStatisticsFileName = KvString(u"mi stats.txt");
  v.tileOrder = 3;
  v.diagnosticSamplesMode = true;
  v.energyMultiplier = 0.5f;
  return v;
}

std::vector<KvDbRoundTripRow> renderRows() {
  std::vector<KvDbRoundTripRow> rows;
  rows.push_back(namedRow<KvDbRenderSettings>(
      "RENDERSETTINGS", u"KV_TEST_RENDER_SETTINGS",
      [] {
        const auto s = KvDbRenderSettings::createInstance();
        s->setCommonValues(commonValues());
        return s;
      },
      [](const KvDbRenderSettings* s) { return commonText(s->commonValues()); }));
  rows.push_back(namedRow<KvDbMentalRayRenderSettings>(
      "MENTALRAYRENDERSETTINGS", u"KV_TEST_MENTAL_RAY",
      [] {
        const auto s = KvDbMentalRayRenderSettings::createInstance();
        s->setCommonValues(commonValues());
        s->setMentalRayValues(mentalRayValues());
        return s;
      },
      // Every field compared through the values record's equality, a few shown.
      [](const KvDbMentalRayRenderSettings* s) {
        const KvDbMentalRayRenderSettingsValues v = s->mentalRayValues();
        return commonText(s->commonValues()) + "|" + std::to_string(v.minSamples) + "," +
               number(v.contrastGreen) + "," + text(v.miStatisticsFileName) + "," +
               number(v.energyMultiplier) + "|same " + std::to_string(v == mentalRayValues());
      }));
  rows.push_back(namedRow<KvDbRapidRTRenderSettings>(
      "RAPIDRTRENDERSETTINGS", u"KV_TEST_RAPIDRT",
      [] {
        const auto s = KvDbRapidRTRenderSettings::createInstance();
        KvDbRenderSettingsValues common = commonValues();
        common.rapidRTExtraFlag = true;
        s->setCommonValues(common);
        KvDbRapidRTRenderSettingsValues v;
        v.renderTarget = 1;
        v.renderLevel = 12;
        v.renderTime = 45;
        v.lightingModel = 0;
        v.filterType = 4;
        v.filterWidth = 3.5f;
        v.filterHeight = 1.5f;
        s->setRapidRTValues(v);
        return s;
      },
      [](const KvDbRapidRTRenderSettings* s) {
        const KvDbRapidRTRenderSettingsValues v = s->rapidRTValues();
        return commonText(s->commonValues()) + "|" + std::to_string(v.classVersion) + "," +
               std::to_string(v.renderTarget) + "," + std::to_string(v.renderLevel) + "," +
               std::to_string(v.renderTime) + "," + std::to_string(v.lightingModel) + "," +
               std::to_string(v.filterType) + "," + number(v.filterWidth) + "," +
               number(v.filterHeight);
      }));
  rows.push_back(namedRow<KvDbRenderEnvironment>(
      "RENDERENVIRONMENT", u"KV_TEST_ENVIRONMENT",
      [] {
        const auto e = KvDbRenderEnvironment::createInstance();
        KvDbRenderEnvironmentValues v;
        v.fogEnabled = true;
        v.fogColor = KvCmEntityColor(0xC2112233u);
        v.fogDensityFar = 80;
        v.nearDistance = 2.5;
        v.environmentImageEnabled = true;
        v.environmentImageFileName = KvString(u"sky.hdr");
        e->setValues(v);
        return e;
      },
      [](const KvDbRenderEnvironment* e) {
        const KvDbRenderEnvironmentValues v = e->values();
        return std::to_string(v.classVersion) + std::to_string(v.fogEnabled) +
               std::to_string(v.fogBackgroundEnabled) + "|" + color(v.fogColor) + "|" +
               number(v.fogDensityNear) + "," + number(v.fogDensityFar) + "," +
               number(v.nearDistance) + "," + number(v.farDistance) + "|" +
               std::to_string(v.environmentImageEnabled) + text(v.environmentImageFileName);
      }));
  rows.push_back(namedRow<KvDbRenderGlobal>(
      "RENDERGLOBAL", u"KV_TEST_GLOBAL",
      [] {
        const auto g = KvDbRenderGlobal::createInstance();
        KvDbRenderGlobalValues v;
        v.procedure = 2;
        v.destination = 1;
        v.saveEnabled = true;
        v.saveFileName = KvString(u"out/render.png");
        v.imageWidth = 1920;
        v.imageHeight = 1080;
        v.highLevelInformation = false;
        g->setValues(v);
        return g;
      },
      [](const KvDbRenderGlobal* g) {
        const KvDbRenderGlobalValues v = g->values();
        return std::to_string(v.classVersion) + "," + std::to_string(v.procedure) + "," +
               std::to_string(v.destination) + "," + std::to_string(v.saveEnabled) + "," +
               text(v.saveFileName) + "," + std::to_string(v.imageWidth) + "x" +
               std::to_string(v.imageHeight) + "," + std::to_string(v.predefinedPresetsFirst) +
               std::to_string(v.highLevelInformation);
      }));
  KvDbRoundTripRow entry = namedRow<KvDbRenderEntry>(
      "RENDERENTRY", u"KV_TEST_ENTRY",
      [] {
        const auto e = KvDbRenderEntry::createInstance();
        KvDbRenderEntryValues v;
        v.imageFileName = KvString(u"r1.png");
        v.presetName = KvString(u"Medium");
        v.viewName = KvString(u"Front");
        v.startTime.setDate(3, 14, 2015);
        v.startTime.setTime(9, 26, 53, 589);
        v.endTime.setDate(3, 14, 2015);
        v.endTime.setTime(10, 1, 2, 3);
        v.renderTime = 2.25f;
        v.memoryAmount = 512;
        v.materialCount = 4;
        v.lightCount = 2;
        v.triangleCount = 100000;
        v.displayIndex = 1;
        e->setValues(v);
        return e;
      },
      [](const KvDbRenderEntry* e) {
        const KvDbRenderEntryValues v = e->values();
        return text(v.imageFileName) + text(v.presetName) + text(v.viewName) + "|" +
               std::to_string(v.imageWidth) + "x" + std::to_string(v.imageHeight) + "|" +
               std::to_string(v.startTime.julianDay()) + ":" +
               std::to_string(v.startTime.msecPastMidnight()) + "-" +
               std::to_string(v.endTime.julianDay()) + ":" +
               std::to_string(v.endTime.msecPastMidnight()) + "|" + number(v.renderTime) + "|" +
               std::to_string(v.memoryAmount) + "," + std::to_string(v.materialCount) + "," +
               std::to_string(v.lightCount) + "," + std::to_string(v.triangleCount) + "," +
               std::to_string(v.displayIndex);
      });
  rows.push_back(entry);
  // Release 13 and 14 DXF files hold proxies of them, which reading turns back into the objects.
  for (KvDbRoundTripRow& row : rows)
    if (row.record != "RENDERENTRY") row.firstAsciiRecord = KvDb::kDwgAC1015;
  return rows;
}

std::vector<KvDbRoundTripRow> backgroundRows() {
  std::vector<KvDbRoundTripRow> rows;
  rows.push_back(namedRow<KvDbSolidBackground>(
      "SOLID_BACKGROUND", u"KV_TEST_SOLID",
      [] {
        const auto b = KvDbSolidBackground::createInstance();
        b->setValues({KvCmEntityColor(0xC2FF8000u)});
        return b;
      },
      [](const KvDbSolidBackground* b) { return color(b->values().color); }));
  rows.push_back(namedRow<KvDbGradientBackground>(
      "GRADIENT_BACKGROUND", u"KV_TEST_GRADIENT",
      [] {
        const auto b = KvDbGradientBackground::createInstance();
        KvDbGradientBackgroundValues v;
        v.topColor = KvCmEntityColor(0xC2000080u);
        v.middleColor = KvCmEntityColor(0xC3000003u);
        v.bottomColor = KvCmEntityColor(0xC2808080u);
        v.horizon = 0.3;
        v.height = 0.6;
        v.rotation = 0.125;
        b->setValues(v);
        return b;
      },
      [](const KvDbGradientBackground* b) {
        const KvDbGradientBackgroundValues v = b->values();
        return color(v.topColor) + "," + color(v.middleColor) + "," + color(v.bottomColor) +
               "|" + number(v.horizon) + "," + number(v.height) + "," + number(v.rotation);
      }));
  rows.push_back(namedRow<KvDbImageBackground>(
      "IMAGE_BACKGROUND", u"KV_TEST_IMAGE",
      [] {
        const auto b = KvDbImageBackground::createInstance();
        KvDbImageBackgroundValues v;
        v.imageFileName = KvString(u"backdrop.jpg");
        v.maintainAspectRatio = true;
        v.useTiling = true;
        v.xOffset = -0.5;
        v.yScale = 2;
        b->setValues(v);
        return b;
      },
      [](const KvDbImageBackground* b) {
        const KvDbImageBackgroundValues v = b->values();
        return text(v.imageFileName) + "|" + std::to_string(v.fitToScreen) +
               std::to_string(v.maintainAspectRatio) + std::to_string(v.useTiling) + "|" +
               number(v.xOffset) + "," + number(v.yOffset) + "," + number(v.xScale) + "," +
               number(v.yScale);
      }));
  rows.push_back(namedRow<KvDbGroundPlaneBackground>(
      "GROUNDPLANE_BACKGROUND", u"KV_TEST_GROUND",
      [] {
        const auto b = KvDbGroundPlaneBackground::createInstance();
        KvDbGroundPlaneBackgroundValues v;
        v.skyZenithColor = KvCmEntityColor(0xC2010203u);
        v.skyHorizonColor = KvCmEntityColor(0xC2040506u);
        v.undergroundHorizonColor = KvCmEntityColor(0xC3000001u);
        v.undergroundAzimuthColor = KvCmEntityColor(0xC2070809u);
        v.nearGroundColor = KvCmEntityColor(0xC20A0B0Cu);
        v.farGroundColor = KvCmEntityColor(0xC20D0E0Fu);
        b->setValues(v);
        return b;
      },
      [](const KvDbGroundPlaneBackground* b) {
        const KvDbGroundPlaneBackgroundValues v = b->values();
        return color(v.skyZenithColor) + color(v.skyHorizonColor) +
               color(v.undergroundHorizonColor) + color(v.undergroundAzimuthColor) +
               color(v.nearGroundColor) + color(v.farGroundColor);
      }));
  // The sun reference of a sky is filed as a handle; a drawing whose sun a file of its version
  // leaves out would lose it, so the row's sky has none (the objects' tests file it).
  rows.push_back(namedRow<KvDbSkyBackground>(
      "SKYLIGHT_BACKGROUND", u"KV_TEST_SKY", [] { return KvDbSkyBackground::createInstance(); },
      [](const KvDbSkyBackground* b) { return std::string(b->values().sunId.handleText().toAnsi()); }));
  KvDbRoundTripRow ibl = namedRow<KvDbIBLBackground>(
      "RAPIDRTRENDERENVIRONMENT", u"KV_TEST_IBL",
      [] {
        const auto b = KvDbIBLBackground::createInstance();
        b->setEnabled(true);
        b->setImageFileName(KvString(u"studio.exr"));
        b->setRotation(-45);
        b->setDisplayImage(false);
        return b;
      },
      [](const KvDbIBLBackground* b) {
        return std::to_string(b->isEnabled()) + text(b->imageFileName()) + number(b->rotation()) +
               std::to_string(b->displaysImage()) + b->secondaryBackground().handleText().toAnsi();
      });
  // DXF files hold a proxy in its place, whatever their version; reading turns it back.
  ibl.firstAsciiRecord = KvDb::kDwgUnknown;
  rows.push_back(ibl);
  return rows;
}

std::vector<KvDbRoundTripRow> lightRows() {
  std::vector<KvDbRoundTripRow> rows;
  KvDbRoundTripRow light;
  light.record = "LIGHT";
  light.make = [](KvDbDatabase* drawing) {
    const auto made = KvDbLight::createInstance();
    KvDbLightValues v;
    v.name = KvString(u"Spot 1");
    v.lightType = KvDbLightValues::kWebLight;
    v.on = false;
    v.plotGlyph = true;
    // An index colour: files up to 2000 keep no more.
    v.color.setIndexColor(30);
    v.intensity = 2.5;
    v.position = KvGePoint3d(1, 2, 3);
    v.target = KvGePoint3d(4, 5, 0);
    v.attenuationType = 2;
    v.useAttenuationLimits = true;
    v.attenuationStartLimit = 2;
    v.attenuationEndLimit = 20;
    v.hotspotAngle = 0.5;
    v.falloffAngle = 0.75;
    v.shadow.shadowsOn = false;
    v.shadow.shadowType = 1;
    v.shadow.shadowMapSize = 1024;
    v.shadow.shadowSoftness = 4;
    // Without photometric values: each save makes their xrecord anew, with handles of its own,
    // so the files would not repeat byte for byte (the values through files: the conversion
    // tests).
    v.intensityMethod = 1;
    v.photometricIntensity = 900;
    v.illuminanceDistance = 3;
    v.lampColorType = 0;
    v.colorTemperature = 4500;
    v.lampColorPreset = 5;
    v.webFileName = KvString(u"lamp.ies");
    v.webRotation = {5, 10, 15};
    v.shadow.extendedLightShape = 2;
    v.shadow.extendedLightRadius = 0.25;
    v.shadow.shadowSamples = 64;
    v.shadow.shapeVisibility = true;
    v.hasTarget = true;
    v.planDirectionY = 0.6;
    v.planDirectionNegatedX = -0.8;
    v.glyphDisplay = 1;
    made->setValues(v);
    openAs<KvDbBlockTableRecord>(drawing->modelSpaceBlockId(), KvDb::openForWriting)
        ->addEntity(made.get());
  };
  light.find = [](KvDbDatabase* drawing) {
    const std::vector<KvDbObjectId> lights = modelSpaceEntitiesOf<KvDbLight>(drawing);
    return lights.empty() ? KvDbObjectId() : lights.front();
  };
  light.fields = [](KvDbObjectId id) {
    const auto l = openAs<KvDbLight>(id);
    const KvDbLightValues v = l->values();
    const KvGiShadowParameters& s = v.shadow;
    std::string out = text(v.name) + "|" + std::to_string(v.lightType) + std::to_string(v.on) +
                      std::to_string(v.plotGlyph) + "|" + std::to_string(v.color.packedColor()) +
                      "|" + number(v.intensity) + point(v.position) + point(v.target) + "|" +
                      std::to_string(v.attenuationType) + std::to_string(v.useAttenuationLimits) +
                      number(v.attenuationStartLimit) + "," + number(v.attenuationEndLimit) +
                      "|" + number(v.hotspotAngle) + "," + number(v.falloffAngle) + "|" +
                      std::to_string(s.shadowsOn) + std::to_string(s.shadowType) + "," +
                      std::to_string(s.shadowMapSize) + "," + std::to_string(s.shadowSoftness);
    // Photometric values are filed only with the light's photometric flag.
    out += "|photometric " + std::to_string(v.hasPhotometricData);
    if (v.hasPhotometricData)
      out += "," +
           std::to_string(v.intensityMethod) + "," + number(v.photometricIntensity) + "," +
           number(v.illuminanceDistance) + "," + std::to_string(v.lampColorType) + "," +
           number(v.colorTemperature) + "," + std::to_string(v.lampColorPreset) + "," +
           text(v.webFileName) + "," + number(v.webRotation[0]) + number(v.webRotation[1]) +
           number(v.webRotation[2]) + "," + std::to_string(s.extendedLightShape) +
           number(s.extendedLightRadius) + "," + std::to_string(s.shadowSamples) +
           std::to_string(s.shapeVisibility) + std::to_string(v.hasTarget) + "," +
           number(v.planDirectionY) + number(v.planDirectionNegatedX) + "," +
           std::to_string(v.glyphDisplay);
    // The file's round-trip marks leave with the reading.
    out += "|xdata " + std::to_string(l->xDataFor(KvString(u"ACAD")).get() != nullptr);
    out += "|dictionary " + std::to_string(l->extensionDictionaryId().isNull());
    return out;
  };
  light.oldestDxf = KvDb::kDwgAC1015;
  rows.push_back(light);
  rows.push_back(namedRow<KvDbLightList>(
      "LIGHTLIST", u"KV_TEST_LIGHTS",
      [] {
        const auto list = KvDbLightList::createInstance();
        list->setEntries({{KvDbHandle(0x1F0), KvString(u"Key")},
                          {KvDbHandle(0x1F1), KvString(u"Fill light")}});
        return list;
      },
      [](const KvDbLightList* list) {
        std::string out = std::to_string(list->classVersion());
        for (const KvDbLightList::Entry& e : list->entries())
          out += "|" + std::to_string(uint64_t(e.handle)) + "=" + text(e.name);
        return out;
      }));
  return rows;
}

TEST_F(KvDbRoundTripTableTest, RenderObjectsRoundTrip) { runRoundTripTable(renderRows()); }

TEST_F(KvDbRoundTripTableTest, BackgroundsRoundTrip) { runRoundTripTable(backgroundRows()); }

TEST_F(KvDbRoundTripTableTest, LightsRoundTrip) { runRoundTripTable(lightRows()); }

}  // namespace

}  // namespace kvdbsceneroundtriptabletest
