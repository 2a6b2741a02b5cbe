#include "KvGiRenderSettingsTraitsImpl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "KvCmEntityColor.h"
#include "KvGiMaterialTexture.h"
#include "KvGsTraitsTestRuntime.h"
#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvString.h"

namespace kvgsrendersettingstraitstest {
namespace {

using RenderTraitsTest = kvgs_traits_test::TraitsTest;

template <class T>
KvSmartPtr<T> madeRender(const char16_t* name) {
  return T::cast(kvrxCreateInstanceByName(KvString(name)).get());
}

template <class T>
void expectCommonDefaults(const T& traits) {
  EXPECT_TRUE(traits.materialsEnabled());
  EXPECT_TRUE(traits.textureSampling());
  EXPECT_TRUE(traits.backFacesEnabled());
  EXPECT_TRUE(traits.shadowsEnabled());
  EXPECT_FALSE(traits.diagnosticBackgroundEnabled());
  EXPECT_EQ(traits.getUnitScale(), 1.0);
}

TEST_F(RenderTraitsTest, ANewMentalRaySettingHoldsTheRenderersDefaults) {
  const auto mr =
      madeRender<KvGiMentalRayRenderSettingsTraitsImpl>(u"KvGiMentalRayRenderSettingsTraitsImpl");
  ASSERT_TRUE(mr);
  expectCommonDefaults(*mr);
  int32_t a = 7, b = 7, c = 7;
  mr->getSampling(a, b);
  EXPECT_EQ(a, -1);
  EXPECT_EQ(b, 0);
  double w = 0, h = 0;
  mr->getSamplingFilter(a, w, h);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(w, 1.0);
  EXPECT_EQ(h, 1.0);
  float r = 0, g = 0, bl = 0, al = 0;
  mr->getSamplingContrastColor(r, g, bl, al);
  EXPECT_FLOAT_EQ(r, 0.1f);
  EXPECT_FLOAT_EQ(g, 0.1f);
  EXPECT_FLOAT_EQ(bl, 0.1f);
  EXPECT_FLOAT_EQ(al, 0.1f);
  mr->getRayTraceDepth(a, b, c);
  EXPECT_EQ(a * 100 + b * 10 + c, 224);
  EXPECT_EQ(mr->getGISampleCount(), 500);
  EXPECT_EQ(mr->getGIPhotonsPerLight(), 10000);
  mr->getPhotonTraceDepth(a, b, c);
  EXPECT_EQ(a * 100 + b * 10 + c, 555);
  EXPECT_EQ(mr->getFGRayCount(), 1000);
  EXPECT_EQ(mr->getTileSize(), 32);
  EXPECT_EQ(mr->getMemoryLimit(), 1048);
  EXPECT_EQ(mr->getFinalGatheringMode(), 2);
  EXPECT_TRUE(mr->shadowMapsEnabled());
  EXPECT_TRUE(mr->rayTracingEnabled());
  EXPECT_FALSE(mr->globalIlluminationEnabled());
  EXPECT_FALSE(mr->finalGatheringEnabled());
  int32_t gridMode = 9;
  float gridSize = 0;
  mr->getDiagnosticGridMode(gridMode, gridSize);
  EXPECT_EQ(gridMode, 0);
  EXPECT_EQ(gridSize, 10.0f);
  EXPECT_EQ(mr->getEnergyMultiplier(), 1.0f);
  EXPECT_EQ(mr->getShadowSamplingMultiplier(), 1.0);
  EXPECT_TRUE(mr->getMIFileName().isEmpty());
}

TEST_F(RenderTraitsTest, AMentalRayDrawableFillsTheRecordThroughItsInterface) {
  const auto mr =
      madeRender<KvGiMentalRayRenderSettingsTraitsImpl>(u"KvGiMentalRayRenderSettingsTraitsImpl");
  const KvSmartPtr<KvGiMentalRayRenderSettingsTraits> face =
      KvGiMentalRayRenderSettingsTraits::query(mr.get());
  ASSERT_TRUE(face);
  face->setMaterialEnabled(false);
  face->setModelScaleFactor(0.001);
  face->setSampling(-2, 1);
  face->setSamplingFilter(3, 2.0, 4.0);
  face->setRayTraceDepth(3, 4, 9);
  face->setFGRadiusState(true, false, true);
  face->setFGRadius(0.5, 8.0);
  face->setExportMIFileName(KvString(u"scene.mi"));
  face->setShadowSamplingMultiplier(0.125);
  face->setDiagnosticGridMode(2, 5.5f);
  EXPECT_FALSE(mr->materialsEnabled());
  EXPECT_EQ(mr->getUnitScale(), 0.001);
  const KvGiMentalRayRenderSettingsTraitsData& d = mr->data();
  EXPECT_EQ(d.samplingMin, -2);
  EXPECT_EQ(d.samplingMax, 1);
  EXPECT_EQ(d.samplingFilterType, 3);
  EXPECT_EQ(d.samplingFilterHeight / d.samplingFilterWidth, 2.0);
  EXPECT_EQ(d.rayTraceDepth[2], 9);
  bool mn = false, mx = true, px = false;
  mr->getFGRadiusState(mn, mx, px);
  EXPECT_TRUE(mn);
  EXPECT_FALSE(mx);
  EXPECT_TRUE(px);
  double r0 = 0, r1 = 0;
  mr->getFGSampleRadius(r0, r1);
  EXPECT_EQ(r1 / r0, 16.0);
  KvString name = mr->getMIFileName();
  name = KvString(u"changed");
  EXPECT_EQ(mr->getMIFileName(), KvString(u"scene.mi")) << "the getter hands out a copy";
  EXPECT_EQ(d.shadowSamplingMultiplier, 0.125);
  EXPECT_EQ(d.diagnosticGridSize, 5.5f);
}

TEST_F(RenderTraitsTest, ARapidRTSettingStartsAndFillsAsItsInterfaceSays) {
  const auto rr =
      madeRender<KvGiRapidRTRenderSettingsTraitsImpl>(u"KvGiRapidRTRenderSettingsTraitsImpl");
  ASSERT_TRUE(rr);
  expectCommonDefaults(*rr);
  EXPECT_EQ(rr->getRenderTarget(), 0);
  EXPECT_EQ(rr->getRenderLevel(), 1);
  EXPECT_EQ(rr->getRenderTime(), 1);
  EXPECT_EQ(rr->getLightingModel(), 1);
  EXPECT_EQ(rr->getFilterType(), 0);
  EXPECT_EQ(rr->getFilterWidth(), 1.0f);
  EXPECT_EQ(rr->getFilterHeight(), 1.0f);
  const KvSmartPtr<KvGiRapidRTRenderSettingsTraits> face =
      KvGiRapidRTRenderSettingsTraits::query(rr.get());
  face->setRenderLevel(7);
  face->setFilterHeight(2.5f);
  face->setShadowsEnabled(false);
  EXPECT_EQ(rr->getRenderLevel(), 7);
  EXPECT_EQ(rr->getFilterHeight(), 2.5f);
  EXPECT_FALSE(rr->shadowsEnabled());
  EXPECT_FALSE(KvGiMentalRayRenderSettingsTraits::query(rr.get()));

  const auto plain = madeRender<KvGiRenderSettingsTraitsImpl>(u"KvGiRenderSettingsTraitsImpl");
  expectCommonDefaults(*plain);
}

TEST_F(RenderTraitsTest, ANewRenderEnvironmentHasNoFogAndNoMap) {
  const auto env = madeRender<KvGiRenderEnvironmentTraitsImpl>(u"KvGiRenderEnvironmentTraitsImpl");
  ASSERT_TRUE(env);
  EXPECT_FALSE(env->fogEnabled());
  EXPECT_FALSE(env->fogBackgroundEnabled());
  KvCmEntityColor fog;
  env->getFogColor(fog);
  EXPECT_EQ(fog.colorMethod(), 0xC2);
  EXPECT_EQ(fog.red(), 128);
  EXPECT_EQ(fog.green(), 128);
  EXPECT_EQ(fog.blue(), 128);
  EXPECT_EQ(env->getNearDistance(), 0.0);
  EXPECT_EQ(env->getFarDistance(), 100.0);
  EXPECT_EQ(env->getNearPercentage(), 0.0);
  EXPECT_EQ(env->getFarPercentage(), 100.0);
  EXPECT_EQ(env->getEnvironmentMap(), nullptr);
  const KvSmartPtr<KvGiRenderEnvironmentTraits> face =
      KvGiRenderEnvironmentTraits::query(env.get());
  face->setFogDensityNear(15.0);
  face->setFogDensityFar(85.0);
  EXPECT_EQ(env->getNearPercentage(), 15.0);
  EXPECT_EQ(env->getFarPercentage(), 85.0);
}

// A texture whose copy comes out as an object of another class.
class CopiedAsSomethingElse : public KvGiImageFileTexture {
 public:
  KvRxObjectPtr duplicate() const override {
    return kvrxCreateInstanceByName(KvString(u"KvGiRenderSettingsTraitsImpl"));
  }
};

TEST_F(RenderTraitsTest, AMapWhoseCopyIsNoTextureLeavesNone) {
  const auto env = madeRender<KvGiRenderEnvironmentTraitsImpl>(u"KvGiRenderEnvironmentTraitsImpl");
  KvSmartPtr<KvGiImageFileTexture> texture = KvGiImageFileTexture::createInstance();
  env->assignEnvironmentMap(texture.get());
  ASSERT_NE(env->getEnvironmentMap(), nullptr);
  KvStaticRxObject<CopiedAsSomethingElse> odd;
  env->assignEnvironmentMap(&odd);
  EXPECT_EQ(env->getEnvironmentMap(), nullptr) << "the earlier map is released, none taken";
}

TEST_F(RenderTraitsTest, TheEnvironmentKeepsItsOwnCopyOfTheMapAndNullRemovesIt) {
  const auto env = madeRender<KvGiRenderEnvironmentTraitsImpl>(u"KvGiRenderEnvironmentTraitsImpl");
  KvSmartPtr<KvGiImageFileTexture> texture = KvGiImageFileTexture::createInstance();
  texture->setSourceFileName(KvString(u"env.jpg"));
  env->setEnvironmentMap(texture.get());
  const KvGiMaterialTexture* kept = env->getEnvironmentMap();
  ASSERT_NE(kept, nullptr);
  EXPECT_NE(kept, texture.get());
  EXPECT_EQ(texture->referenceCount(), 1) << "no reference to the caller's texture is kept";
  texture->setSourceFileName(KvString(u"other.jpg"));
  const KvSmartPtr<KvGiImageFileTexture> keptFile = KvGiImageFileTexture::query(kept);
  ASSERT_TRUE(keptFile);
  EXPECT_EQ(keptFile->sourceFileName(), KvString(u"env.jpg"));
  env->assignEnvironmentMap(nullptr);
  EXPECT_EQ(env->getEnvironmentMap(), nullptr);
}

// The fields the first test leaves out start as their table says, and every setter stores what
// it is given, each field apart from the others.
TEST_F(RenderTraitsTest, EveryMentalRayFieldStartsAtItsDefaultAndKeepsWhatIsAssigned) {
  using Mr = KvGiMentalRayRenderSettingsTraitsImpl;
  const auto mr = madeRender<Mr>(u"KvGiMentalRayRenderSettingsTraitsImpl");
  ASSERT_TRUE(mr);
  bool mn = true, mx = true, px = true;
  mr->getFGRadiusState(mn, mx, px);
  EXPECT_FALSE(mn || mx || px);
  double r0 = 0, r1 = 0;
  mr->getFGSampleRadius(r0, r1);
  EXPECT_EQ(r0, 1.0);
  EXPECT_EQ(r1, 1.0);
  struct Field {
    const char* name;
    double initial;
    std::function<double(const Mr&)> get;
    std::function<void(Mr&)> assign;
    double assigned;
  };
  const Field fields[] = {
      {"shadowMode", 0, [](const Mr& t) { return t.getShadowMode(); },
       [](Mr& t) { t.assignShadowMode(2); }, 2},
      {"shadowMapsEnabled", 1, [](const Mr& t) { return t.shadowMapsEnabled(); },
       [](Mr& t) { t.assignShadowMapsEnabled(false); }, 0},
      {"giSampleRadiusEnabled", 0, [](const Mr& t) { return t.giSampleRadiusEnabled(); },
       [](Mr& t) { t.assignGISampleRadiusEnabled(true); }, 1},
      {"giSampleRadius", 1.0, [](const Mr& t) { return t.getGISampleRadius(); },
       [](Mr& t) { t.assignGISampleRadius(2.5); }, 2.5},
      {"giSampleCount", 500, [](const Mr& t) { return t.getGISampleCount(); },
       [](Mr& t) { t.assignGISampleCount(64); }, 64},
      {"giPhotonsPerLight", 10000, [](const Mr& t) { return t.getGIPhotonsPerLight(); },
       [](Mr& t) { t.assignGIPhotonsPerLight(3); }, 3},
      {"globalIlluminationEnabled", 0, [](const Mr& t) { return t.globalIlluminationEnabled(); },
       [](Mr& t) { t.assignGlobalIlluminationEnabled(true); }, 1},
      {"finalGatheringEnabled", 0, [](const Mr& t) { return t.finalGatheringEnabled(); },
       [](Mr& t) { t.assignFinalGatheringEnabled(true); }, 1},
      {"fgRayCount", 1000, [](const Mr& t) { return t.getFGRayCount(); },
       [](Mr& t) { t.assignFGRayCount(11); }, 11},
      {"lightLuminanceScale", 1.0, [](const Mr& t) { return t.getLightLuminanceScale(); },
       [](Mr& t) { t.assignLightLuminanceScale(0.75); }, 0.75},
      {"diagnosticMode", 0, [](const Mr& t) { return t.getDiagnosticMode(); },
       [](Mr& t) { t.assignDiagnosticMode(3); }, 3},
      {"diagnosticPhotonMode", 0, [](const Mr& t) { return t.getDiagnosticPhotonMode(); },
       [](Mr& t) { t.assignDiagnosticPhotonMode(2); }, 2},
      {"diagnosticBSPMode", 0, [](const Mr& t) { return t.getDiagnosticBSPMode(); },
       [](Mr& t) { t.assignDiagnosticBSPMode(1); }, 1},
      {"exportMIEnabled", 0, [](const Mr& t) { return t.exportMIEnabled(); },
       [](Mr& t) { t.assignExportMIEnabled(true); }, 1},
      {"tileSize", 32, [](const Mr& t) { return t.getTileSize(); },
       [](Mr& t) { t.assignTileSize(16); }, 16},
      {"tileOrder", 0, [](const Mr& t) { return t.getTileOrder(); },
       [](Mr& t) { t.assignTileOrder(4); }, 4},
      {"memoryLimit", 1048, [](const Mr& t) { return t.getMemoryLimit(); },
       [](Mr& t) { t.assignMemoryLimit(2096); }, 2096},
      {"energyMultiplier", 1.0, [](const Mr& t) { return t.getEnergyMultiplier(); },
       [](Mr& t) { t.assignEnergyMultiplier(0.5f); }, 0.5},
      {"mrReservedValue", 0, [](const Mr& t) { return t.getMrReservedValue(); },
       [](Mr& t) { t.assignMrReservedValue(9); }, 9},
      {"exposureType", 0, [](const Mr& t) { return t.getExposureType(); },
       [](Mr& t) { t.assignExposureType(1); }, 1},
      {"finalGatheringMode", 2, [](const Mr& t) { return t.getFinalGatheringMode(); },
       [](Mr& t) { t.assignFinalGatheringMode(0); }, 0},
      {"shadowSamplingMultiplier", 1.0,
       [](const Mr& t) { return t.getShadowSamplingMultiplier(); },
       [](Mr& t) { t.assignShadowSamplingMultiplier(0.25); }, 0.25},
      {"exportMIMode", 0, [](const Mr& t) { return t.getExportMIMode(); },
       [](Mr& t) { t.assignExportMIMode(1); }, 1},
  };
  for (const Field& f : fields)
    EXPECT_EQ(f.get(*mr), f.initial) << f.name;
  for (const Field& f : fields) {
    f.assign(*mr);
    EXPECT_EQ(f.get(*mr), f.assigned) << f.name;
  }
  // Each setter touched its own field alone.
  for (const Field& f : fields)
    EXPECT_EQ(f.get(*mr), f.assigned) << f.name;
  mr->assignFGSampleRadius(0.25, 4.0);
  mr->getFGSampleRadius(r0, r1);
  EXPECT_EQ(r0, 0.25);
  EXPECT_EQ(r1, 4.0);
  mr->assignSamplingContrastColor(0.2f, 0.3f, 0.4f, 0.5f);
  float c[4] = {};
  mr->getSamplingContrastColor(c[0], c[1], c[2], c[3]);
  EXPECT_EQ(c[0], 0.2f);
  EXPECT_EQ(c[3], 0.5f);
  mr->assignPhotonTraceDepth(1, 2, 3);
  int32_t d[3] = {};
  mr->getPhotonTraceDepth(d[0], d[1], d[2]);
  EXPECT_EQ(d[0] * 100 + d[1] * 10 + d[2], 123);
}

TEST_F(RenderTraitsTest, TheRenderEnvironmentKeepsWhatIsAssigned) {
  const auto env = madeRender<KvGiRenderEnvironmentTraitsImpl>(u"KvGiRenderEnvironmentTraitsImpl");
  ASSERT_TRUE(env);
  env->assignFogEnabled(true);
  env->assignFogBackgroundEnabled(true);
  env->assignFogColor(KvCmEntityColor(0xC2102030u));
  env->assignNearDistance(2.0);
  env->assignFarDistance(50.0);
  env->assignNearPercentage(10.0);
  env->assignFarPercentage(90.0);
  EXPECT_TRUE(env->fogEnabled());
  EXPECT_TRUE(env->fogBackgroundEnabled());
  KvCmEntityColor fog;
  env->getFogColor(fog);
  EXPECT_EQ(fog, KvCmEntityColor(0xC2102030u));
  EXPECT_EQ(env->getNearDistance(), 2.0);
  EXPECT_EQ(env->getFarDistance(), 50.0);
  EXPECT_EQ(env->getNearPercentage(), 10.0);
  EXPECT_EQ(env->getFarPercentage(), 90.0);
}

}  // namespace
}  // namespace kvgsrendersettingstraitstest
