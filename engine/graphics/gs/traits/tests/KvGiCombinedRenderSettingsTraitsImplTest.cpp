#include "KvGiCombinedRenderSettingsTraitsImpl.h"

#include <gtest/gtest.h>

#include "KvGiBackgroundTraitsImpl.h"
#include "KvGiRenderTraits.h"
#include "KvRxObject.h"

#include <cstdint>
#include <string>
#include <vector>

#include "KvGsTraitsTestRuntime.h"
#include "KvRxClass.h"
#include "KvString.h"

namespace kvgscombinedrendertraitstest {
namespace {

using CombinedTraitsTest = kvgs_traits_test::TraitsTest;
using Combined = KvStaticRxObject<KvGiCombinedRenderSettingsTraitsImpl>;

// What a render-settings drawable does in its traits pass: asks the traits it is given for the
// interfaces of its family, by name: 'm' mental ray, 'r' RapidRT, 'p' the plain settings,
// 'd' drawable traits, 'x' a class neither family answers.
void askFor(const KvRxObject& traits, const std::string& sequence) {
  for (char c : sequence) {
    switch (c) {
      case 'm':
        EXPECT_TRUE(KvGiMentalRayRenderSettingsTraits::query(&traits));
        break;
      case 'r':
        EXPECT_TRUE(KvGiRapidRTRenderSettingsTraits::query(&traits));
        break;
      case 'p':
        EXPECT_TRUE(KvGiRenderSettingsTraits::query(&traits));
        break;
      case 'd':
        EXPECT_TRUE(KvGiDrawableTraits::query(&traits));
        break;
      case 'x':
        EXPECT_FALSE(traits.extensionFor(KvGiSolidBackgroundTraits::staticClass()));
        break;
    }
  }
}

const KvRxObject& mentalRayFace(Combined& c) {
  return static_cast<const KvGiMentalRayRenderSettingsTraits&>(c);
}
const KvRxObject& rapidRTFace(Combined& c) {
  return static_cast<const KvGiRapidRTRenderSettingsTraits&>(c);
}

TEST_F(CombinedTraitsTest, TheMaskRecordsTheFamilyTheDrawableAskedFor) {
  struct Case {
    std::string sequence;
    uint32_t mask;
  };
  const std::vector<Case> cases = {
      {"m", 0x1},  {"r", 0x2},  {"p", 0x0}, {"mp", 0x0}, {"mr", 0x3},
      {"pr", 0x2}, {"rm", 0x3}, {"d", 0x1}, {"", 0x0},  {"x", 0x0}, {"mx", 0x1}, {"rx", 0x2},
  };
  for (const Case& c : cases) {
    for (int face = 0; face < 2; ++face) {
      Combined traits;
      askFor(face == 0 ? mentalRayFace(traits) : rapidRTFace(traits), c.sequence);
      EXPECT_EQ(traits.data().rendererMask, c.mask) << c.sequence << " through face " << face;
    }
  }
}

TEST_F(CombinedTraitsTest, AnExtensionRegisteredOnAFamilysClassCountsAsThatFamily) {
  KvStaticRxObject<KvGiSolidBackgroundTraitsImpl> extension;
  const KvRxClass* wanted = KvGiSolidBackgroundTraits::staticClass();
  const struct {
    KvRxClass* family;
    uint32_t mask;
  } cases[] = {{KvGiMentalRayRenderSettingsTraits::staticClass(), 0x1},
               {KvGiRapidRTRenderSettingsTraits::staticClass(), 0x2}};
  for (const auto& c : cases) {
    c.family->addExtension(wanted, &extension);
    for (int face = 0; face < 2; ++face) {
      Combined traits;
      const KvRxObjectPtr answer(
          (face == 0 ? mentalRayFace(traits) : rapidRTFace(traits)).extensionFor(wanted),
          kvAdopt);
      EXPECT_EQ(answer.get(), static_cast<KvRxObject*>(&extension)) << c.mask;
      EXPECT_EQ(traits.data().rendererMask, c.mask) << "through face " << face;
    }
    c.family->removeExtension(wanted);
  }
}

TEST_F(CombinedTraitsTest, EachFaceAnswersAsItsOwnInterface) {
  Combined traits;
  const KvSmartPtr<KvGiMentalRayRenderSettingsTraits> mr =
      KvGiMentalRayRenderSettingsTraits::query(&rapidRTFace(traits));
  const KvSmartPtr<KvGiRapidRTRenderSettingsTraits> rr =
      KvGiRapidRTRenderSettingsTraits::query(&mentalRayFace(traits));
  const KvSmartPtr<KvGiRenderSettingsTraits> plain =
      KvGiRenderSettingsTraits::query(&rapidRTFace(traits));
  ASSERT_TRUE(mr && rr && plain);
  EXPECT_EQ(mr.get(), static_cast<KvGiMentalRayRenderSettingsTraits*>(&traits));
  EXPECT_EQ(rr.get(), static_cast<KvGiRapidRTRenderSettingsTraits*>(&traits));
  EXPECT_EQ(plain.get(), static_cast<KvGiRenderSettingsTraits*>(mr.get()));
  EXPECT_FALSE(KvGiSolidBackgroundTraits::query(&mentalRayFace(traits)));
  EXPECT_EQ(mentalRayFace(traits).referenceCount(), 1);
  EXPECT_EQ(rapidRTFace(traits).dynamicClass(), KvRxObject::staticClass());

  mr->setSampling(-3, 2);
  mr->setExportMIFileName(KvString(u"out.mi"));
  rr->setRenderLevel(5);
  rr->setFilterWidth(3.0f);
  const KvGiCombinedRenderSettingsTraitsData& d = traits.data();
  EXPECT_EQ(d.samplingMin, -3);
  EXPECT_EQ(d.samplingMax, 2);
  EXPECT_EQ(d.miFileName, KvString(u"out.mi"));
  EXPECT_EQ(d.renderLevel, 5);
  EXPECT_EQ(d.filterWidth, 3.0f);
}

TEST_F(CombinedTraitsTest, BothFacesShareOneRenderSettingsPart) {
  Combined traits;
  const KvSmartPtr<KvGiMentalRayRenderSettingsTraits> mr =
      KvGiMentalRayRenderSettingsTraits::query(&mentalRayFace(traits));
  const KvSmartPtr<KvGiRapidRTRenderSettingsTraits> rr =
      KvGiRapidRTRenderSettingsTraits::query(&mentalRayFace(traits));
  KvGiCombinedRapidRTFace& rapid = traits;
  KvGiCombinedMentalRayFace& ray = traits;
  mr->setDiagnosticBackgroundEnabled(true);
  EXPECT_TRUE(rapid.diagnosticBackgroundEnabled());
  rr->setModelScaleFactor(0.0254);
  EXPECT_EQ(ray.getUnitScale(), 0.0254);
  rr->setBackFacesEnabled(false);
  EXPECT_FALSE(ray.backFacesEnabled());
  EXPECT_TRUE(traits.data().diagnosticBackgroundEnabled);
  EXPECT_FALSE(traits.data().backFacesEnabled);
}

// Every setter of the combined object fills its own field of the one record, and its getter
// reads that field back: values chosen unlike each other and unlike the defaults.
TEST_F(CombinedTraitsTest, EverySetterAndGetterPairKeepsItsOwnField) {
  Combined traits;
  KvGiCombinedMentalRayFace& mr = traits;
  KvGiCombinedRapidRTFace& rr = traits;
  mr.assignMaterialsEnabled(false);
  mr.assignTextureSampling(false);
  rr.assignShadowsEnabled(false);
  rr.assignUnitScale(0.3048);
  mr.assignSampling(-2, 3);
  mr.assignSamplingFilter(4, 1.5, 2.5);
  mr.assignSamplingContrastColor(0.1f, 0.2f, 0.3f, 0.4f);
  mr.assignShadowMode(2);
  mr.assignShadowMapsEnabled(false);
  mr.assignRayTracingEnabled(false);
  mr.assignRayTraceDepth(7, 8, 9);
  mr.assignGlobalIlluminationEnabled(true);
  mr.assignGISampleCount(11);
  mr.assignGISampleRadiusEnabled(true);
  mr.assignGISampleRadius(12.5);
  mr.assignGIPhotonsPerLight(13);
  mr.assignPhotonTraceDepth(14, 15, 16);
  mr.assignFinalGatheringEnabled(true);
  mr.assignFGRayCount(17);
  mr.assignFGRadiusState(true, false, true);
  mr.assignFGSampleRadius(18.5, 19.5);
  mr.assignLightLuminanceScale(20.5);
  mr.assignDiagnosticMode(3);
  mr.assignDiagnosticGridMode(2, 21.5f);
  mr.assignDiagnosticPhotonMode(2);
  mr.assignDiagnosticBSPMode(1);
  mr.assignExportMIEnabled(true);
  mr.assignMIFileName(KvString(u"scene.mi"));
  mr.assignTileSize(22);
  mr.assignTileOrder(4);
  mr.assignMemoryLimit(23);
  mr.assignEnergyMultiplier(24.5f);
  mr.assignMrReservedValue(25);
  mr.assignExposureType(1);
  mr.assignFinalGatheringMode(1);
  mr.assignShadowSamplingMultiplier(26.5);
  mr.assignExportMIMode(2);
  rr.assignRenderTarget(2);
  rr.assignRenderLevel(27);
  rr.assignRenderTime(28);
  rr.assignLightingModel(0);
  rr.assignFilterType(3);
  rr.assignFilterWidth(29.5f);
  rr.assignFilterHeight(30.5f);

  EXPECT_FALSE(rr.materialsEnabled());
  EXPECT_FALSE(rr.textureSampling());
  EXPECT_TRUE(rr.backFacesEnabled());
  EXPECT_FALSE(mr.shadowsEnabled());
  EXPECT_FALSE(mr.diagnosticBackgroundEnabled());
  EXPECT_EQ(mr.getUnitScale(), 0.3048);
  int32_t i1 = 0, i2 = 0, i3 = 0;
  double d1 = 0, d2 = 0;
  float f1 = 0, f2 = 0, f3 = 0, f4 = 0;
  bool b1 = false, b2 = true, b3 = false;
  mr.getSampling(i1, i2);
  EXPECT_EQ(std::vector<int32_t>({i1, i2}), std::vector<int32_t>({-2, 3}));
  mr.getSamplingFilter(i1, d1, d2);
  EXPECT_EQ(i1, 4);
  EXPECT_EQ(std::vector<double>({d1, d2}), std::vector<double>({1.5, 2.5}));
  mr.getSamplingContrastColor(f1, f2, f3, f4);
  EXPECT_EQ(std::vector<float>({f1, f2, f3, f4}), std::vector<float>({0.1f, 0.2f, 0.3f, 0.4f}));
  EXPECT_EQ(mr.getShadowMode(), 2);
  EXPECT_FALSE(mr.shadowMapsEnabled());
  EXPECT_FALSE(mr.rayTracingEnabled());
  mr.getRayTraceDepth(i1, i2, i3);
  EXPECT_EQ(std::vector<int32_t>({i1, i2, i3}), std::vector<int32_t>({7, 8, 9}));
  EXPECT_TRUE(mr.globalIlluminationEnabled());
  EXPECT_EQ(mr.getGISampleCount(), 11);
  EXPECT_TRUE(mr.giSampleRadiusEnabled());
  EXPECT_EQ(mr.getGISampleRadius(), 12.5);
  EXPECT_EQ(mr.getGIPhotonsPerLight(), 13);
  mr.getPhotonTraceDepth(i1, i2, i3);
  EXPECT_EQ(std::vector<int32_t>({i1, i2, i3}), std::vector<int32_t>({14, 15, 16}));
  EXPECT_TRUE(mr.finalGatheringEnabled());
  EXPECT_EQ(mr.getFGRayCount(), 17);
  mr.getFGRadiusState(b1, b2, b3);
  EXPECT_EQ(std::vector<bool>({b1, b2, b3}), std::vector<bool>({true, false, true}));
  mr.getFGSampleRadius(d1, d2);
  EXPECT_EQ(std::vector<double>({d1, d2}), std::vector<double>({18.5, 19.5}));
  EXPECT_EQ(mr.getLightLuminanceScale(), 20.5);
  EXPECT_EQ(mr.getDiagnosticMode(), 3);
  mr.getDiagnosticGridMode(i1, f1);
  EXPECT_EQ(i1, 2);
  EXPECT_EQ(f1, 21.5f);
  EXPECT_EQ(mr.getDiagnosticPhotonMode(), 2);
  EXPECT_EQ(mr.getDiagnosticBSPMode(), 1);
  EXPECT_TRUE(mr.exportMIEnabled());
  EXPECT_EQ(mr.getMIFileName(), KvString(u"scene.mi"));
  EXPECT_EQ(mr.getTileSize(), 22);
  EXPECT_EQ(mr.getTileOrder(), 4);
  EXPECT_EQ(mr.getMemoryLimit(), 23);
  EXPECT_EQ(mr.getEnergyMultiplier(), 24.5f);
  EXPECT_EQ(mr.getMrReservedValue(), 25);
  EXPECT_EQ(mr.getExposureType(), 1);
  EXPECT_EQ(mr.getFinalGatheringMode(), 1);
  EXPECT_EQ(mr.getShadowSamplingMultiplier(), 26.5);
  EXPECT_EQ(mr.getExportMIMode(), 2);
  EXPECT_EQ(rr.getRenderTarget(), 2);
  EXPECT_EQ(rr.getRenderLevel(), 27);
  EXPECT_EQ(rr.getRenderTime(), 28);
  EXPECT_EQ(rr.getLightingModel(), 0);
  EXPECT_EQ(rr.getFilterType(), 3);
  EXPECT_EQ(rr.getFilterWidth(), 29.5f);
  EXPECT_EQ(rr.getFilterHeight(), 30.5f);
  // The string is the record's own copy.
  KvString name = mr.getMIFileName();
  name = KvString(u"other.mi");
  EXPECT_EQ(traits.data().miFileName, KvString(u"scene.mi"));
}

TEST_F(CombinedTraitsTest, AFreshRecordHoldsBothFamiliesDefaults) {
  Combined traits;
  const KvGiCombinedRenderSettingsTraitsData& d = traits.data();
  EXPECT_EQ(d.renderTarget, 0);
  EXPECT_EQ(d.renderLevel, 1);
  EXPECT_EQ(d.renderTime, 1);
  EXPECT_EQ(d.lightingModel, 1);
  EXPECT_EQ(d.filterType, 0);
  EXPECT_EQ(d.filterWidth, 1.0f);
  EXPECT_EQ(d.filterHeight, 1.0f);
  EXPECT_TRUE(d.materialsEnabled);
  EXPECT_TRUE(d.textureSampling);
  EXPECT_TRUE(d.backFacesEnabled);
  EXPECT_TRUE(d.shadowsEnabled);
  EXPECT_FALSE(d.diagnosticBackgroundEnabled);
  EXPECT_EQ(d.unitScale, 1.0);
  EXPECT_EQ(d.rendererMask, 0u);
  EXPECT_EQ(d.samplingMin, -1);
  EXPECT_EQ(d.giSampleCount, 500);
  EXPECT_EQ(d.finalGatheringMode, 2);

  KvGiCombinedRenderSettingsTraitsData used;
  used.rendererMask = 3;
  used.renderTime = 9;
  used.unitScale = 2.0;
  used.tileSize = 64;
  kvgiInitTraitsData(used);
  EXPECT_EQ(used.rendererMask, 0u);
  EXPECT_EQ(used.renderTime, 1);
  EXPECT_EQ(used.unitScale, 1.0);
  EXPECT_EQ(used.tileSize, 32);
}

}  // namespace
}  // namespace kvgscombinedrendertraitstest
