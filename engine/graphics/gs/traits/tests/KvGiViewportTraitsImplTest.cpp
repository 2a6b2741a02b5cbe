#include "KvGiViewportTraitsImpl.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "KvError.h"
#include "KvGiToneOperatorParameters.h"
#include "KvGiVariantValue.h"
#include "KvGiVisualStyle.h"
#include "KvGsTraitsTestRuntime.h"
#include "KvRxClass.h"
#include "KvString.h"

namespace kvgsviewporttraitstest {
namespace {

using kvgs_traits_test::fakeId;
using ViewportTraitsTest = kvgs_traits_test::TraitsTest;

// A style of no properties: the traits only carry its address.
class BareVisualStyle : public KvGiVisualStyle {
 public:
  bool configureForType(int32_t) override { return false; }
  int32_t styleType() const override { return 0; }
  bool assignProperty(uint32_t, const KvGiVariantValue&, int32_t) override { return false; }
  bool property(uint32_t, KvGiVariantValue&, int32_t*) const override { return false; }
  bool assignPropertyOperation(uint32_t, int32_t) override { return false; }
  int32_t propertyOperation(uint32_t) const override { return 0; }
};

KvSmartPtr<KvGiViewportTraitsImpl> newViewportTraits() {
  return KvGiViewportTraitsImpl::cast(
      kvrxCreateInstanceByName(KvString(u"KvGiViewportTraitsImpl")).get());
}

TEST_F(ViewportTraitsTest, ANewObjectMadeThroughItsClassHoldsTheDefaults) {
  const KvSmartPtr<KvGiViewportTraitsImpl> traits = newViewportTraits();
  ASSERT_TRUE(traits);
  const KvGiViewportTraitsData& d = traits->data();
  EXPECT_EQ(d.backgroundId, nullptr);
  EXPECT_FALSE(d.defaultLightingOn);
  EXPECT_EQ(d.defaultLightingType, 0);
  EXPECT_EQ(d.defaultLightDirection.x, 0.0);
  EXPECT_EQ(d.defaultLightDirection.y, 0.0);
  EXPECT_EQ(d.defaultLightDirection.z, 1.0);
  EXPECT_EQ(d.defaultLightIntensity, 0.5);
  EXPECT_EQ(d.defaultLightColor.colorMethod(), 0xC2);
  EXPECT_EQ(d.defaultLightColor.red(), 255);
  EXPECT_EQ(d.defaultLightColor.green(), 255);
  EXPECT_EQ(d.defaultLightColor.blue(), 255);
  const KvGiShadowParameters& s = d.defaultLightShadowParameters;
  EXPECT_FALSE(s.shadowsOn);
  EXPECT_EQ(s.shadowSoftness, 1);
  EXPECT_FALSE(s.shapeVisibility);
  EXPECT_EQ(s.shadowType, 0);
  EXPECT_EQ(s.shadowMapSize, 256);
  EXPECT_EQ(s.shadowSamples, 16);
  EXPECT_EQ(s.extendedLightShape, 4);
  EXPECT_EQ(s.extendedLightLength + s.extendedLightWidth + s.extendedLightRadius, 0.0);
  EXPECT_EQ(d.ambientLightColor.colorMethod(), 0xC2);
  EXPECT_EQ(d.ambientLightColor.red() + d.ambientLightColor.green() + d.ambientLightColor.blue(),
            0);
  EXPECT_EQ(d.brightness, 50.0);
  EXPECT_EQ(d.contrast, 50.0);
  EXPECT_EQ(d.renderEnvironmentId, nullptr);
  EXPECT_EQ(d.renderSettingsId, nullptr);
  EXPECT_EQ(d.visualStyleId, nullptr);
  ASSERT_TRUE(d.toneOperatorParameters);
  EXPECT_EQ(kvgiPhotographicParameters(d.toneOperatorParameters.get()), nullptr);
  EXPECT_TRUE(*d.toneOperatorParameters == *KvGiToneOperatorParameters::createInstance());
}

TEST_F(ViewportTraitsTest, WhatAViewportSetsThroughTheInterfaceIsReadBack) {
  const KvSmartPtr<KvGiViewportTraitsImpl> impl = newViewportTraits();
  const KvSmartPtr<KvGiViewportTraits> traits = KvGiViewportTraits::query(impl.get());
  ASSERT_TRUE(traits);
  traits->setVisualStyle(fakeId(1));
  traits->setBackground(fakeId(2));
  traits->setRenderEnvironment(fakeId(3));
  traits->setRenderSettings(fakeId(4));
  traits->setSun(fakeId(5));
  traits->setDefaultLightingOn(true);
  traits->setDefaultLightingType(KvGiViewportTraits::kBackLighting);
  traits->setAmbientLightColor(KvCmEntityColor(0xC2102030u));
  traits->setBrightness(61.5);
  traits->setContrast(12.25);
  EXPECT_EQ(impl->getVisualStyle(), fakeId(1));
  EXPECT_EQ(impl->getBackgroundId(), fakeId(2));
  EXPECT_EQ(impl->getRenderEnvironmentId(), fakeId(3));
  EXPECT_EQ(impl->getRenderSettingsId(), fakeId(4));
  EXPECT_EQ(impl->data().sunId, fakeId(5));
  EXPECT_TRUE(impl->defaultLightingOn());
  EXPECT_EQ(impl->defaultLightingType(), KvGiViewportTraits::kBackLighting);
  KvCmEntityColor ambient;
  impl->getAmbientLightColor(ambient);
  EXPECT_EQ(ambient.color(), 0xC2102030u);
  EXPECT_EQ(impl->getBrightness(), 61.5);
  EXPECT_EQ(impl->getContrast(), 12.25);

  impl->assignDefaultLightDirection(KvGeVector3d(1.0, -2.0, 0.5));
  impl->assignDefaultLightIntensity(0.75);
  impl->assignDefaultLightColor(KvCmEntityColor(0xC2FF0000u));
  KvGiShadowParameters shadows;
  shadows.shadowMapSize = 1024;
  shadows.shadowType = KvGiShadowParameters::kShadowMaps;
  impl->assignDefaultLightShadowParameters(shadows);
  KvGeVector3d direction;
  impl->getDefaultLightDirection(direction);
  EXPECT_EQ(direction.y, -2.0);
  EXPECT_EQ(impl->getDefaultLightIntensity(), 0.75);
  KvCmEntityColor lightColor;
  impl->getDefaultLightColor(lightColor);
  EXPECT_EQ(lightColor.red(), 255);
  EXPECT_EQ(lightColor.green(), 0);
  KvGiShadowParameters readShadows;
  impl->getDefaultLightShadowParameters(readShadows);
  EXPECT_TRUE(readShadows == shadows);
}

struct ComparisonCase {
  const char* what;
  std::function<void(KvGiViewportTraitsData&)> change;
  bool equal;
};

TEST_F(ViewportTraitsTest, RecordsCompareByTheirFieldsWithinTheirTolerances) {
  const std::vector<ComparisonCase> cases = {
      {"nothing changed", [](KvGiViewportTraitsData&) {}, true},
      {"brightness 50 + 1e-11", [](KvGiViewportTraitsData& d) { d.brightness = 50.0 + 1e-11; },
       true},
      {"brightness 50.1", [](KvGiViewportTraitsData& d) { d.brightness = 50.1; }, false},
      {"contrast 50 - 1e-11", [](KvGiViewportTraitsData& d) { d.contrast = 50.0 - 1e-11; }, true},
      {"contrast 49.9", [](KvGiViewportTraitsData& d) { d.contrast = 49.9; }, false},
      {"intensity within 1e-10",
       [](KvGiViewportTraitsData& d) { d.defaultLightIntensity = 0.5 + 5e-11; }, true},
      {"intensity beyond 1e-10",
       [](KvGiViewportTraitsData& d) { d.defaultLightIntensity = 0.5 + 3e-10; }, false},
      {"direction moved by 1e-11",
       [](KvGiViewportTraitsData& d) { d.defaultLightDirection = KvGeVector3d(1e-11, 0.0, 1.0); },
       true},
      {"direction moved by 1e-3",
       [](KvGiViewportTraitsData& d) { d.defaultLightDirection = KvGeVector3d(0.0, 1e-3, 1.0); },
       false},
      {"only the shadow settings",
       [](KvGiViewportTraitsData& d) {
         d.defaultLightShadowParameters.shadowsOn = true;
         d.defaultLightShadowParameters.shadowMapSize = 4096;
         d.defaultLightShadowParameters.extendedLightRadius = 3.0;
       },
       true},
      {"background", [](KvGiViewportTraitsData& d) { d.backgroundId = fakeId(1); }, false},
      {"visual style", [](KvGiViewportTraitsData& d) { d.visualStyleId = fakeId(2); }, false},
      {"render environment", [](KvGiViewportTraitsData& d) { d.renderEnvironmentId = fakeId(3); },
       false},
      {"render settings", [](KvGiViewportTraitsData& d) { d.renderSettingsId = fakeId(4); }, false},
      {"sun", [](KvGiViewportTraitsData& d) { d.sunId = fakeId(5); }, false},
      {"lighting on", [](KvGiViewportTraitsData& d) { d.defaultLightingOn = true; }, false},
      {"lighting type",
       [](KvGiViewportTraitsData& d) {
         d.defaultLightingType = KvGiViewportTraits::kTwoDistantLights;
       },
       false},
      {"light colour",
       [](KvGiViewportTraitsData& d) { d.defaultLightColor = KvCmEntityColor(0xC2FFFFFEu); },
       false},
      {"ambient colour",
       [](KvGiViewportTraitsData& d) { d.ambientLightColor = KvCmEntityColor(0xC2000001u); },
       false},
      {"tone operator of the photographic kind",
       [](KvGiViewportTraitsData& d) {
         d.toneOperatorParameters = KvGiPhotographicExposureParameters::createInstance();
       },
       false},
      {"tone operator level",
       [](KvGiViewportTraitsData& d) {
         KvSmartPtr<KvGiToneOperatorParameters> other =
             KvGiToneOperatorParameters::createInstance();
         other->setLevel2(other->level2() + 1.0);
         d.toneOperatorParameters = other;
       },
       false},
  };
  for (const ComparisonCase& c : cases) {
    KvGiViewportTraitsData a;
    KvGiViewportTraitsData b;
    initViewportTraitsData(a);
    initViewportTraitsData(b);
    c.change(b);
    EXPECT_EQ(equalViewportTraitsData(a, b), c.equal) << c.what;
    EXPECT_EQ(equalViewportTraitsData(b, a), c.equal) << c.what << " (swapped)";
  }
}

TEST_F(ViewportTraitsTest, ACopySharesTheToneOperatorObjectAndReleasesItsOwn) {
  KvGiViewportTraitsData source;
  KvGiViewportTraitsData target;
  initViewportTraitsData(source);
  initViewportTraitsData(target);
  source.brightness = 70.0;
  source.backgroundId = fakeId(7);
  const KvSmartPtr<KvGiToneOperatorParameters> old = target.toneOperatorParameters;
  ASSERT_EQ(old->referenceCount(), 2);
  copyViewportTraitsData(target, source);
  EXPECT_EQ(old->referenceCount(), 1);
  EXPECT_EQ(target.toneOperatorParameters.get(), source.toneOperatorParameters.get());
  EXPECT_EQ(source.toneOperatorParameters->referenceCount(), 2);
  EXPECT_EQ(target.brightness, 70.0);
  EXPECT_EQ(target.backgroundId, fakeId(7));
  EXPECT_TRUE(equalViewportTraitsData(target, source));
}

TEST_F(ViewportTraitsTest, ToneOperatorsChangeKindWithWhatIsSet) {
  const KvSmartPtr<KvGiViewportTraitsImpl> traits = newViewportTraits();
  KvSmartPtr<KvGiPhotographicExposureParameters> photographic =
      KvGiPhotographicExposureParameters::createInstance();
  ASSERT_TRUE(photographic->setExposure(3.5));
  ASSERT_TRUE(photographic->setLevel2(20.0));
  traits->setToneOperatorParameters(*photographic);
  const KvGiPhotographicExposureParameters* stored =
      kvgiPhotographicParameters(traits->data().toneOperatorParameters.get());
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->exposure(), 3.5);
  EXPECT_EQ(stored->level2(), 20.0);

  KvSmartPtr<KvGiPhotographicExposureParameters> out =
      KvGiPhotographicExposureParameters::createInstance();
  traits->getToneOperatorParameters(*out);
  EXPECT_EQ(out->exposure(), 3.5);
  EXPECT_EQ(out->level2(), 20.0);

  KvSmartPtr<KvGiToneOperatorParameters> plain = KvGiToneOperatorParameters::createInstance();
  ASSERT_TRUE(plain->setLevel2(80.0));
  traits->assignToneOperatorParameters(*plain);
  EXPECT_EQ(kvgiPhotographicParameters(traits->data().toneOperatorParameters.get()), nullptr);
  EXPECT_EQ(traits->data().toneOperatorParameters->level2(), 80.0);

  ASSERT_TRUE(out->setExposure(-2.0));
  traits->getToneOperatorParameters(*out);
  EXPECT_EQ(out->level2(), 80.0);
  EXPECT_EQ(out->exposure(), -2.0) << "a plain source leaves the photographic members";
}

TEST_F(ViewportTraitsTest, VisualStyleTraitsCarryTheStyleTheyAreGiven) {
  const KvSmartPtr<KvGiVisualStyleTraitsImpl> traits = KvGiVisualStyleTraitsImpl::createInstance();
  ASSERT_TRUE(traits);
  EXPECT_EQ(traits->getVisualStyle(), nullptr);
  KvStaticRxObject<BareVisualStyle> style;
  const KvSmartPtr<KvGiVisualStyleTraits> face = KvGiVisualStyleTraits::query(traits.get());
  ASSERT_TRUE(face);
  face->setVisualStyle(style);
  EXPECT_EQ(traits->getVisualStyle(), &style);
  EXPECT_EQ(traits->referenceCount(), 2) << "the traits object and its interface query";
}

TEST_F(ViewportTraitsTest, AsSubEntityTraitsItTakesOnlyTheVisualStyle) {
  const KvSmartPtr<KvGiViewportTraitsImpl> traits = newViewportTraits();
  const int32_t alone = traits->referenceCount();
  const KvSmartPtr<KvGiSubEntityTraits> sub = KvGiSubEntityTraits::query(traits.get());
  ASSERT_TRUE(sub);
  EXPECT_EQ(traits->referenceCount(), alone + 1) << "the face keeps its owner alive";
  sub->assignLayer(fakeId(1));
  sub->assignTrueColor(KvCmEntityColor(0xC2FFFFFFu));
  sub->assignLineTypeScale(4.0);
  sub->assignFillType(1);
  sub->assignVisualStyle(fakeId(2));
  EXPECT_EQ(traits->getVisualStyle(), fakeId(2));
  EXPECT_EQ(sub->getVisualStyle(), fakeId(2));
  EXPECT_EQ(sub->getLayer(), nullptr);
  EXPECT_EQ(sub->getTrueColor().color(), 0xC2000000u);
  EXPECT_EQ(sub->getLineTypeScale(), 0.0);
  EXPECT_EQ(sub->getFillType(), 2);
  EXPECT_EQ(sub->getPlotStyleType(), 1);
  EXPECT_EQ(sub->getLineWeight(), 0);
  EXPECT_EQ(sub->getTransparency().serializeOut(), 0u);
  KvGiViewportTraitsData untouched;
  initViewportTraitsData(untouched);
  untouched.visualStyleId = fakeId(2);
  EXPECT_TRUE(equalViewportTraitsData(traits->data(), untouched))
      << "nothing but the visual style reached the record";
  EXPECT_TRUE(KvGiViewportTraits::query(traits.get())) << "still a viewport's traits";
}

TEST_F(ViewportTraitsTest, CreatingThroughAnUnregisteredClassRaisesNotInitialized) {
  kvgsUnregisterTraitsClasses();
  try {
    (void)KvGiVisualStyleTraitsImpl::createInstance();
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotInitializedYet);
  }
}

KvRxObjectPtr makeSomethingElse() { return KvGiToneOperatorParameters::createInstance(); }
KvRxObjectPtr makeNothing() { return KvRxObjectPtr(); }

TEST_F(ViewportTraitsTest, AClassThatMakesAnotherKindOfObjectIsRefused) {
  const KvPseudoConstructor makers[] = {&makeSomethingElse, &makeNothing};
  for (KvPseudoConstructor maker : makers) {
    KvGiVisualStyleTraitsImpl::staticClass()->assignConstructor(maker);
    try {
      (void)KvGiVisualStyleTraitsImpl::createInstance();
      ADD_FAILURE() << "no error";
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eNotThatKindOfClass);
    }
  }
  KvGiVisualStyleTraitsImpl::staticClass()->assignConstructor(
      &kvrxConstructPlain<KvGiVisualStyleTraitsImpl>);
  EXPECT_TRUE(KvGiVisualStyleTraitsImpl::createInstance());
}

}  // namespace
}  // namespace kvgsviewporttraitstest
