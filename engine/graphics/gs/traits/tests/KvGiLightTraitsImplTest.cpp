#include "KvGiLightTraitsImpl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "KvGsTraitsTestRuntime.h"
#include "KvRxClass.h"
#include "KvString.h"

namespace kvgslighttraitstest {
namespace {

using kvgs_traits_test::fakeId;
using LightTraitsTest = kvgs_traits_test::TraitsTest;

template <class T>
KvSmartPtr<T> madeLight(const char16_t* name) {
  return T::cast(kvrxCreateInstanceByName(KvString(name)).get());
}

void expectLightHead(const KvGiLightTraitsData& d, int32_t kind) {
  EXPECT_EQ(d.lightKind, kind);
  EXPECT_FALSE(d.on);
  EXPECT_EQ(d.intensity, 0.0);
  EXPECT_EQ(d.lightColor.color(), 0xC2000000u);
  EXPECT_TRUE(d.shadowParameters.shadowsOn);
  EXPECT_EQ(d.shadowParameters.shadowSoftness, 1);
  EXPECT_EQ(d.shadowParameters.shadowType, 0);
  EXPECT_EQ(d.shadowParameters.shadowMapSize, 256);
  EXPECT_EQ(d.shadowParameters.shadowSamples, 16);
  EXPECT_EQ(d.shadowParameters.extendedLightShape, 4);
  EXPECT_FALSE(d.shadowParameters.shapeVisibility);
  EXPECT_EQ(d.shadowParameters.extendedLightLength, 0.0);
  EXPECT_EQ(d.shadowParameters.extendedLightWidth, 0.0);
  EXPECT_EQ(d.shadowParameters.extendedLightRadius, 0.0);
}

TEST_F(LightTraitsTest, ANewPointLightIsAWhiteFifteenHundredCandelaLampWithShadows) {
  const auto light = madeLight<KvGiPointLightTraitsImpl>(u"KvGiPointLightTraitsImpl");
  ASSERT_TRUE(light);
  expectLightHead(light->data(), 2);
  EXPECT_EQ(light->getPhysicalIntensity(), 1500.0);
  KvGiLampColor lamp{};
  light->getLampColor(lamp);
  EXPECT_EQ(lamp[0] + lamp[1] + lamp[2], 3.0);
  EXPECT_EQ(lamp[0] * lamp[1] * lamp[2], 1.0);
  KvGiLightAttenuation attenuation;
  attenuation.startLimit = attenuation.endLimit = -1.0;
  light->getAttenuation(attenuation);
  EXPECT_EQ(attenuation.startLimit, 1.0);
  EXPECT_EQ(attenuation.endLimit, 10.0);
  EXPECT_FALSE(attenuation.useLimits);
  EXPECT_FALSE(light->hasTarget());
  EXPECT_FALSE(light->auxiliaryFlag());
}

TEST_F(LightTraitsTest, EveryKindReportsItsDrawableKind) {
  EXPECT_EQ(madeLight<KvGiSpotLightTraitsImpl>(u"KvGiSpotLightTraitsImpl")->data().lightKind, 3);
  EXPECT_EQ(madeLight<KvGiDistantLightTraitsImpl>(u"KvGiDistantLightTraitsImpl")->data().lightKind,
            1);
  const auto web = madeLight<KvGiWebLightTraitsImpl>(u"KvGiWebLightTraitsImpl");
  expectLightHead(web->data(), 10);
  EXPECT_EQ(web->getPhysicalIntensity(), 1500.0);
  EXPECT_EQ(web->getWebPhotometricType(), 3);
  EXPECT_EQ(web->getWebSymmetry(), 0);
  EXPECT_TRUE(web->getWebFile().isEmpty());
  const auto vp = madeLight<KvGiLightTraitsVpDepImpl>(u"KvGiLightTraitsVpDepImpl");
  EXPECT_EQ(vp->data().lightKind, -1);
  EXPECT_EQ(vp->getViewIndex(), 0);
  EXPECT_EQ(vp->getViewportId(), nullptr);
}

TEST_F(LightTraitsTest, EachKindStartsWithTheDefaultsOfItsRecord) {
  const KvGiLampColor white{1.0, 1.0, 1.0};
  const KvGiLightAttenuation noAttenuation;

  const auto spot = madeLight<KvGiSpotLightTraitsImpl>(u"KvGiSpotLightTraitsImpl");
  expectLightHead(spot->data(), 3);
  EXPECT_EQ(spot->getHotspot(), 0.0);
  EXPECT_EQ(spot->getFalloff(), 0.0);
  EXPECT_EQ(spot->getPhysicalIntensity(), 1500.0);
  KvGiLampColor lamp{};
  spot->getLampColor(lamp);
  EXPECT_EQ(lamp, white);
  KvGiLightAttenuation attenuation;
  attenuation.attenuationType = 2;
  spot->getAttenuation(attenuation);
  EXPECT_TRUE(attenuation == noAttenuation);
  KvGePoint3d p(9, 9, 9), t(9, 9, 9);
  spot->getPosition(p);
  spot->getTargetLocation(t);
  EXPECT_EQ(p, KvGePoint3d(0, 0, 0));
  EXPECT_EQ(t, KvGePoint3d(0, 0, 0));

  const auto distant = madeLight<KvGiDistantLightTraitsImpl>(u"KvGiDistantLightTraitsImpl");
  expectLightHead(distant->data(), 1);
  KvGeVector3d d(9, 9, 9);
  distant->getDirection(d);
  EXPECT_EQ(d.length(), 0.0);
  EXPECT_FALSE(distant->isSunlight());
  EXPECT_EQ(distant->getPhysicalIntensity(), 1500.0);
  lamp = {};
  distant->getLampColor(lamp);
  EXPECT_EQ(lamp, white);

  const auto web = madeLight<KvGiWebLightTraitsImpl>(u"KvGiWebLightTraitsImpl");
  KvGeVector3d r(9, 9, 9);
  web->getWebRotation(r);
  EXPECT_EQ(r.length(), 0.0);
  EXPECT_EQ(web->getWebFlux(), 0.0);
  EXPECT_FALSE(web->webAngleFlag());
  EXPECT_FALSE(web->hasTarget());
  EXPECT_FALSE(web->auxiliaryFlag());

  const auto vp = madeLight<KvGiLightTraitsVpDepImpl>(u"KvGiLightTraitsVpDepImpl");
  expectLightHead(vp->data(), -1);
  EXPECT_FALSE(vp->vpOverrideFlag());
  EXPECT_EQ(vp->getVpDouble(), 0.0);
  EXPECT_EQ(vp->getIntensity(), 0.0);
  KvCmEntityColor c(1);
  vp->getLightColor(c);
  EXPECT_EQ(c.color(), 0xC2000000u);
}

TEST_F(LightTraitsTest, APointLightKeepsEveryValueItsInterfaceGives) {
  const auto light = madeLight<KvGiPointLightTraitsImpl>(u"KvGiPointLightTraitsImpl");
  const KvSmartPtr<KvGiPointLightTraits> face = KvGiPointLightTraits::query(light.get());
  ASSERT_TRUE(face);
  KvGiLightAttenuation attenuation;
  attenuation.attenuationType = KvGiLightAttenuation::kInverseSquare;
  attenuation.useLimits = true;
  attenuation.startLimit = 2.0;
  attenuation.endLimit = 20.0;
  KvGiShadowParameters shadows;
  shadows.shadowsOn = false;
  shadows.shadowMapSize = 1024;
  shadows.extendedLightRadius = 0.5;
  face->setPosition(KvGePoint3d(1, 2, 3));
  face->setAttenuation(attenuation);
  face->setPhysicalIntensity(-5.0);  // stored as given: setters do not validate
  face->setLampColor({0.1, 0.2, 0.3});
  face->setHasTarget(true);
  face->setTargetLocation(KvGePoint3d(4, 5, 6));
  face->setShadowParameters(shadows);
  light->assignAuxiliaryFlag(true);

  KvGePoint3d p, t;
  light->getPosition(p);
  light->getTargetLocation(t);
  EXPECT_EQ(p, KvGePoint3d(1, 2, 3));
  EXPECT_EQ(t, KvGePoint3d(4, 5, 6));
  KvGiLightAttenuation back;
  light->getAttenuation(back);
  EXPECT_TRUE(back == attenuation);
  EXPECT_EQ(light->getPhysicalIntensity(), -5.0);
  KvGiLampColor lamp{};
  light->getLampColor(lamp);
  EXPECT_EQ(lamp, (KvGiLampColor{0.1, 0.2, 0.3}));
  EXPECT_TRUE(light->hasTarget());
  EXPECT_TRUE(light->auxiliaryFlag());
  KvGiShadowParameters shadowsBack;
  light->getShadowParameters(shadowsBack);
  EXPECT_TRUE(shadowsBack == shadows);

  const auto distant = madeLight<KvGiDistantLightTraitsImpl>(u"KvGiDistantLightTraitsImpl");
  const KvSmartPtr<KvGiDistantLightTraits> sun = KvGiDistantLightTraits::query(distant.get());
  ASSERT_TRUE(sun);
  sun->setDirection(KvGeVector3d(0, 0, -1));
  sun->setIsSunlight(true);
  KvGeVector3d d;
  distant->getDirection(d);
  EXPECT_EQ(d.z, -1.0);
  EXPECT_TRUE(distant->isSunlight());

  const auto vp = madeLight<KvGiLightTraitsVpDepImpl>(u"KvGiLightTraitsVpDepImpl");
  vp->assignLightColor(KvCmEntityColor(0xC2102030u));
  KvCmEntityColor c;
  vp->getLightColor(c);
  EXPECT_EQ(c.color(), 0xC2102030u);
}

TEST_F(LightTraitsTest, TheHotspotAndFalloffAreTakenOnlyAsAPlausibleCone) {
  struct Case {
    double hotspot;
    double falloff;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases = {{0.5, 0.4},  {0.1, 2.8},  {0.0, 0.0}, {0.2, 2.79},
                                   {0.2, 2.80}, {-0.1, 0.2}, {nan, 1.0}, {0.3, 0.3}};
  for (const Case& c : cases) {
    // What the rule says, reckoned in degrees as a user states a cone.
    const double hotspotDegrees = c.hotspot / std::atan(1.0) * 45.0;
    const double falloffDegrees = c.falloff / std::atan(1.0) * 45.0;
    const bool plausible = !(c.hotspot < 0.0) && !(c.hotspot > c.falloff) &&
                           !(hotspotDegrees > 160.0) && !(falloffDegrees > 160.0) &&
                           !std::isnan(c.hotspot) && !std::isnan(c.falloff);
    const auto spot = madeLight<KvGiSpotLightTraitsImpl>(u"KvGiSpotLightTraitsImpl");
    ASSERT_TRUE(spot->assignHotspotAndFalloff(0.25, 0.75));
    EXPECT_EQ(spot->assignHotspotAndFalloff(c.hotspot, c.falloff), plausible)
        << c.hotspot << ", " << c.falloff;
    if (plausible) {
      EXPECT_EQ(spot->getHotspot(), c.hotspot);
      EXPECT_EQ(spot->getFalloff(), c.falloff);
    } else {
      EXPECT_EQ(spot->getHotspot(), 0.25);
      EXPECT_EQ(spot->getFalloff(), 0.75);
    }
  }
  // The three cases every spot light must meet.
  const auto spot = madeLight<KvGiSpotLightTraitsImpl>(u"KvGiSpotLightTraitsImpl");
  EXPECT_FALSE(spot->assignHotspotAndFalloff(0.5, 0.4));
  EXPECT_FALSE(spot->assignHotspotAndFalloff(0.1, 2.8));
  EXPECT_TRUE(spot->assignHotspotAndFalloff(0.0, 0.0));
}

TEST_F(LightTraitsTest, ASpotLightSetThroughItsInterfaceKeepsAnImpossibleConeOut) {
  const auto spot = madeLight<KvGiSpotLightTraitsImpl>(u"KvGiSpotLightTraitsImpl");
  const KvSmartPtr<KvGiSpotLightTraits> face = KvGiSpotLightTraits::query(spot.get());
  ASSERT_TRUE(face);
  face->setHotspotAndFalloff(0.4, 0.6);
  face->setHotspotAndFalloff(0.7, 0.6);
  EXPECT_EQ(spot->getHotspot(), 0.4);
  EXPECT_EQ(spot->getFalloff(), 0.6);
  face->setPosition(KvGePoint3d(1, 2, 3));
  face->setTargetLocation(KvGePoint3d(4, 5, 6));
  face->setOn(true);
  face->setIntensity(0.8);
  face->setColor(KvCmEntityColor(0xC2FF8000u));
  KvGePoint3d p, t;
  spot->getPosition(p);
  spot->getTargetLocation(t);
  EXPECT_EQ(t.x - p.x, 3.0);
  EXPECT_TRUE(spot->isOn());
  EXPECT_EQ(spot->getIntensity(), 0.8);
  KvCmEntityColor c;
  spot->getLightColor(c);
  EXPECT_EQ(c.green(), 0x80);
}

TEST_F(LightTraitsTest, TheDistantLightsTrailingOperationsChangeNothing) {
  const auto light = madeLight<KvGiDistantLightTraitsImpl>(u"KvGiDistantLightTraitsImpl");
  light->assignDirection(KvGeVector3d(0.0, -1.0, 0.0));
  light->assignSunlight(true);
  light->assignPhysicalIntensity(900.0);
  light->assignLampColor({0.5, 0.6, 0.7});
  light->assignIntensity(0.3);
  const KvGiDistantLightTraitsData before = light->data();
  light->assignUnusedValue1(12.0);
  light->assignUnusedValue2(-4.0);
  const KvGiDistantLightTraitsData& after = light->data();
  EXPECT_EQ(after.direction.y, before.direction.y);
  EXPECT_EQ(after.isSunlight, before.isSunlight);
  EXPECT_EQ(after.physicalIntensity, before.physicalIntensity);
  EXPECT_EQ(after.lampColor, before.lampColor);
  EXPECT_EQ(after.intensity, before.intensity);
  EXPECT_TRUE(after.shadowParameters == before.shadowParameters);
  EXPECT_EQ(after.lightKind, 1);
}

TEST_F(LightTraitsTest, AWebLightTakesTheWebValuesOfItsInterface) {
  const auto web = madeLight<KvGiWebLightTraitsImpl>(u"KvGiWebLightTraitsImpl");
  const KvSmartPtr<KvGiWebLightTraits> face = KvGiWebLightTraits::query(web.get());
  ASSERT_TRUE(face);
  face->setWebFile(KvString(u"lamp.ies"));
  face->setWebRotation(KvGeVector3d(10, 20, 30));
  face->setWebPeakValue(1234.5);
  face->setWebPhotometricType(1);
  face->setWebSymmetry(2);
  face->setWebHorizontal90To270(true);
  face->setHasTarget(true);
  EXPECT_EQ(web->getWebFile(), KvString(u"lamp.ies"));
  KvGeVector3d r;
  web->getWebRotation(r);
  EXPECT_EQ(r.z, 30.0);
  EXPECT_EQ(web->getWebFlux(), 1234.5);
  EXPECT_EQ(web->getWebPhotometricType(), 1);
  EXPECT_EQ(web->getWebSymmetry(), 2);
  EXPECT_TRUE(web->webAngleFlag());
  EXPECT_TRUE(web->hasTarget());
  EXPECT_TRUE(KvGiPointLightTraits::query(web.get())) << "a web light is a point light";
}

TEST_F(LightTraitsTest, AViewportDependentLightReadsWhatTheLightNodeSet) {
  const auto vp = madeLight<KvGiLightTraitsVpDepImpl>(u"KvGiLightTraitsVpDepImpl");
  vp->assignViewIndex(3);
  vp->assignViewportId(fakeId(4));
  vp->assignVpOverrideFlag(true);
  vp->assignVpDouble(0.125);
  vp->assignIntensity(2.0);
  KvGiShadowParameters shadows;
  shadows.shadowSamples = 64;
  vp->assignShadowParameters(shadows);
  EXPECT_EQ(vp->getViewIndex(), 3);
  EXPECT_EQ(vp->getViewportId(), fakeId(4));
  EXPECT_TRUE(vp->vpOverrideFlag());
  EXPECT_EQ(vp->getVpDouble(), 0.125);
  EXPECT_EQ(vp->getIntensity(), 2.0);
  KvGiShadowParameters back;
  vp->getShadowParameters(back);
  EXPECT_EQ(back.shadowSamples, 64);
  EXPECT_FALSE(vp->data().on);
}

}  // namespace
}  // namespace kvgslighttraitstest
