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
