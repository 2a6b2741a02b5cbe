#include "KvGiRenderSettingsTraitsImpl.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "KvGiMaterialTexture.h"
#include "KvGsTraitsTestRuntime.h"
#include "KvRxClass.h"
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

}  // namespace
}  // namespace kvgsrendersettingstraitstest
