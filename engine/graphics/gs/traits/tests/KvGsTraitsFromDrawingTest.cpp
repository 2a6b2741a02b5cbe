// The database's own drawables fill the traits holders: a viewport record, render presets of
// both families and a background, in a drawing with its default contents (which the entity
// module makes).
#include <gtest/gtest.h>

#include <cstdint>

#include "KvDbBackground.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbObjectsModule.h"
#include "KvDbRenderSettings.h"
#include "KvDbViewportTableRecord.h"
#include "KvFakeSystemServices.h"
#include "KvGiBackgroundTraitsImpl.h"
#include "KvGiClasses.h"
#include "KvGiCombinedRenderSettingsTraitsImpl.h"
#include "KvGiModule.h"
#include "KvGiViewportTraitsImpl.h"
#include "KvGsTraitsClasses.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"

namespace kvgstraitsfromdrawingtest {
namespace {

class TraitsFromDrawingTest : public ::testing::Test {
 protected:
  static constexpr KvRxStaticModuleRecord kModules[] = {
      {kvdbCoreModuleName, kvdbCoreModuleEntry},
      {kKvGiModuleName, kvgiModuleEntry},
      {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
      {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
      {nullptr, nullptr},
  };
  static void SetUpTestSuite() { kvgiInstallClassRegistration(); }
  void SetUp() override {
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbObjectsModuleName)).get(), nullptr);
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbEntitiesModuleName)).get(), nullptr);
    kvgsRegisterTraitsClasses();
    database_ = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    database_->databaseImpl()->hostServices_ = &host_;
    database_->createDefaultObjects(0);
  }
  void TearDown() override {
    database_ = nullptr;
    kvgsUnregisterTraitsClasses();
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }

  // The combined traits as the drawable sees them: through their first face.
  static KvGiDrawableTraits* asTraits(KvGiCombinedRenderSettingsTraitsImpl& combined) {
    return &combined.mentalRay();
  }

  KvFakeSystemServices services_;
  KvTestHostAppServices host_;
  KvSmartPtr<KvDbDatabase> database_;
};

TEST_F(TraitsFromDrawingTest, TheActiveViewportRecordFillsTheViewportTraits) {
  const KvSmartPtr<KvDbViewportTableRecord> record =
      KvSmartPtr<KvDbViewportTableRecord>::fromObject(
          database_->activeViewportId().openOrThrow(KvDb::openForWriting).get());
  ASSERT_TRUE(record);
  record->putBrightness(70.0);
  record->putContrast(35.0);
  record->putDefaultLightingOn(true);
  record->putDefaultLightingType(1);

  const KvSmartPtr<KvGiViewportTraitsImpl> traits = KvGiViewportTraitsImpl::cast(
      kvrxCreateInstanceByName(KvString(u"KvGiViewportTraitsImpl")).get());
  ASSERT_TRUE(traits);
  record->applyTraits(traits.get());
  EXPECT_EQ(traits->getBrightness(), 70.0);
  EXPECT_EQ(traits->getContrast(), 35.0);
  EXPECT_TRUE(traits->defaultLightingOn());
  EXPECT_EQ(traits->defaultLightingType(), KvGiViewportTraits::kTwoDistantLights);
  ASSERT_TRUE(traits->data().toneOperatorParameters);

  // A second pass over the unchanged record gives an equal record; a change does not.
  const KvSmartPtr<KvGiViewportTraitsImpl> again = KvGiViewportTraitsImpl::cast(
      kvrxCreateInstanceByName(KvString(u"KvGiViewportTraitsImpl")).get());
  record->applyTraits(again.get());
  EXPECT_TRUE(equalViewportTraitsData(traits->data(), again->data()));
  record->putBrightness(70.1);
  const KvSmartPtr<KvGiViewportTraitsImpl> changed = KvGiViewportTraitsImpl::cast(
      kvrxCreateInstanceByName(KvString(u"KvGiViewportTraitsImpl")).get());
  record->applyTraits(changed.get());
  EXPECT_FALSE(equalViewportTraitsData(traits->data(), changed->data()));
}

TEST_F(TraitsFromDrawingTest, RenderPresetsOfEitherFamilyFillTheCombinedRecord) {
  database_->assignINSUNITS(4);  // millimetres
  const KvSmartPtr<KvDbMentalRayRenderSettings> ray = KvDbMentalRayRenderSettings::createInstance();
  database_->addObject(ray.get());
  KvDbMentalRayRenderSettingsValues mr;
  mr.minSamples = -2;
  mr.maxSamples = 1;
  mr.rayTraceDepthMaximum = 7;
  mr.photonsPerLight = 20000;
  ray->setMentalRayValues(mr);
  {
    KvStaticRxObject<KvGiCombinedRenderSettingsTraitsImpl> combined;
    ray->applyTraits(asTraits(combined));
    const KvGiCombinedRenderSettingsTraitsData& d = combined.data();
    EXPECT_EQ(d.rendererMask, kKvGiMentalRayRenderer);
    EXPECT_EQ(d.samplingMin, -2);
    EXPECT_EQ(d.samplingMax, 1);
    EXPECT_EQ(d.rayTraceDepth[2], 7);
    EXPECT_EQ(d.giPhotonsPerLight, 20000);
    EXPECT_DOUBLE_EQ(d.unitScale, 0.001);
    EXPECT_EQ(d.renderLevel, 1) << "the RapidRT part keeps its defaults";
  }

  const KvSmartPtr<KvDbRapidRTRenderSettings> rapid = KvDbRapidRTRenderSettings::createInstance();
  database_->addObject(rapid.get());
  KvDbRapidRTRenderSettingsValues rr;
  rr.renderLevel = 9;
  rr.filterWidth = 2.5f;
  rapid->setRapidRTValues(rr);
  KvDbRenderSettingsValues common;
  common.backFacesEnabled = false;
  rapid->setCommonValues(common);
  KvStaticRxObject<KvGiCombinedRenderSettingsTraitsImpl> combined;
  rapid->applyTraits(asTraits(combined));
  const KvGiCombinedRenderSettingsTraitsData& d = combined.data();
  EXPECT_EQ(d.rendererMask, kKvGiRapidRTRenderer);
  EXPECT_EQ(d.renderLevel, 9);
  EXPECT_EQ(d.filterWidth, 2.5f);
  EXPECT_FALSE(d.backFacesEnabled);
  EXPECT_EQ(d.samplingMin, -1) << "the mental ray part keeps its defaults";
}

TEST_F(TraitsFromDrawingTest, AGradientBackgroundFillsItsTraits) {
  const KvSmartPtr<KvDbGradientBackground> background = KvDbGradientBackground::createInstance();
  database_->addObject(background.get());
  KvDbGradientBackgroundValues v;
  v.topColor = KvCmEntityColor(0xC2FF0000u);
  v.middleColor = KvCmEntityColor(0xC200FF00u);
  v.bottomColor = KvCmEntityColor(0xC20000FFu);
  v.horizon = 0.25;
  v.height = 0.5;
  v.rotation = 15.0;
  background->setValues(v);
  const KvSmartPtr<KvGiGradientBackgroundTraitsImpl> traits =
      KvGiGradientBackgroundTraitsImpl::cast(
          kvrxCreateInstanceByName(KvString(u"KvGiGradientBackgroundTraitsImpl")).get());
  background->applyTraits(traits.get());
  const KvGiGradientBackgroundTraitsData& d = traits->data();
  EXPECT_EQ(d.kind, 6);
  EXPECT_EQ(d.colorTop.color(), v.topColor.color());
  EXPECT_EQ(d.colorMiddle.color(), v.middleColor.color());
  EXPECT_EQ(d.colorBottom.color(), v.bottomColor.color());
  EXPECT_EQ(d.horizon, 0.25);
  EXPECT_EQ(d.height, 0.5);
  EXPECT_EQ(d.rotation, 15.0);
}

}  // namespace
}  // namespace kvgstraitsfromdrawingtest
