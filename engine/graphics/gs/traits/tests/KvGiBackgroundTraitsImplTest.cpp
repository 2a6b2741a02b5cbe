#include "KvGiBackgroundTraitsImpl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "KvGsTraitsTestRuntime.h"
#include "KvRxClass.h"
#include "KvString.h"

namespace kvgsbackgroundtraitstest {
namespace {

using kvgs_traits_test::fakeId;
using BackgroundTraitsTest = kvgs_traits_test::TraitsTest;

constexpr uint32_t kBlack = 0xC2000000u;

template <class T>
KvSmartPtr<T> made(const char16_t* name) {
  return T::cast(kvrxCreateInstanceByName(KvString(name)).get());
}

TEST_F(BackgroundTraitsTest, EachClassMakesItsKindAndAnswersItsInterface) {
  struct Row {
    const char16_t* name;
    KvRxClass* (*interfaceClass)();
    int32_t kind;
    int32_t (*kindOf)(const KvRxObject*);
  };
  const std::vector<Row> rows = {
      {u"KvGiSolidBackgroundTraitsImpl", &KvGiSolidBackgroundTraits::staticClass, 5,
       [](const KvRxObject* o) { return KvGiSolidBackgroundTraitsImpl::cast(o)->data().kind; }},
      {u"KvGiGradientBackgroundTraitsImpl", &KvGiGradientBackgroundTraits::staticClass, 6,
       [](const KvRxObject* o) { return KvGiGradientBackgroundTraitsImpl::cast(o)->data().kind; }},
      {u"KvGiImageBackgroundTraitsImpl", &KvGiImageBackgroundTraits::staticClass, 7,
       [](const KvRxObject* o) { return KvGiImageBackgroundTraitsImpl::cast(o)->data().kind; }},
      {u"KvGiGroundPlaneBackgroundTraitsImpl", &KvGiGroundPlaneBackgroundTraits::staticClass, 8,
       [](const KvRxObject* o) {
         return KvGiGroundPlaneBackgroundTraitsImpl::cast(o)->data().kind;
       }},
      {u"KvGiSkyBackgroundTraitsImpl", &KvGiSkyBackgroundTraits::staticClass, 11,
       [](const KvRxObject* o) { return KvGiSkyBackgroundTraitsImpl::cast(o)->data().kind; }},
      {u"KvGiIBLBackgroundTraitsImpl", &KvGiIBLBackgroundTraits::staticClass, 12,
       [](const KvRxObject* o) { return KvGiIBLBackgroundTraitsImpl::cast(o)->data().kind; }},
  };
  for (const Row& row : rows) {
    const KvRxObjectPtr object = kvrxCreateInstanceByName(KvString(row.name));
    ASSERT_TRUE(object) << "kind " << row.kind;
    EXPECT_EQ(object->referenceCount(), 1);
    EXPECT_TRUE(object->isKindOf(row.interfaceClass()));
    EXPECT_EQ(object->dynamicClass()->parentClass(), row.interfaceClass());
    EXPECT_EQ(row.kindOf(object.get()), row.kind);
  }
}

TEST_F(BackgroundTraitsTest, ANewGradientIsBlackWithNoHorizonHeightOrRotation) {
  const auto traits = made<KvGiGradientBackgroundTraitsImpl>(u"KvGiGradientBackgroundTraitsImpl");
  KvCmEntityColor top(1), middle(1), bottom(1);
  traits->getColorTop(top);
  traits->getColorMiddle(middle);
  traits->getColorBottom(bottom);
  EXPECT_EQ(top.color(), kBlack);
  EXPECT_EQ(middle.color(), kBlack);
  EXPECT_EQ(bottom.color(), kBlack);
  EXPECT_EQ(traits->getHorizon(), 0.0);
  EXPECT_EQ(traits->getHeight(), 0.0);
  EXPECT_EQ(traits->getRotation(), 0.0);

  const KvSmartPtr<KvGiGradientBackgroundTraits> face =
      KvGiGradientBackgroundTraits::query(traits.get());
  face->setColorTop(KvCmEntityColor(0xC2FF0000u));
  face->setColorMiddle(KvCmEntityColor(0xC200FF00u));
  face->setColorBottom(KvCmEntityColor(0xC20000FFu));
  face->setHorizon(0.25);
  face->setHeight(0.5);
  face->setRotation(30.0);
  traits->getColorTop(top);
  traits->getColorMiddle(middle);
  traits->getColorBottom(bottom);
  EXPECT_EQ(top.red(), 255);
  EXPECT_EQ(middle.green(), 255);
  EXPECT_EQ(bottom.blue(), 255);
  EXPECT_EQ(traits->getHorizon(), 0.25);
  EXPECT_EQ(traits->getHeight(), 0.5);
  EXPECT_EQ(traits->getRotation(), 30.0);
}

TEST_F(BackgroundTraitsTest, ANewImageHasNoFileNoFlagsAndZeroPlacement) {
  const auto traits = made<KvGiImageBackgroundTraitsImpl>(u"KvGiImageBackgroundTraitsImpl");
  EXPECT_TRUE(traits->getImageFileName().isEmpty());
  EXPECT_FALSE(traits->fitToScreen());
  EXPECT_FALSE(traits->maintainAspectRatio());
  EXPECT_FALSE(traits->useTiling());
  EXPECT_EQ(traits->getXOffset(), 0.0);
  EXPECT_EQ(traits->getYOffset(), 0.0);
  EXPECT_EQ(traits->getXScale(), 0.0);
  EXPECT_EQ(traits->getYScale(), 0.0);

  const KvSmartPtr<KvGiImageBackgroundTraits> face = KvGiImageBackgroundTraits::query(traits.get());
  face->setImageFilename(KvString(u"sky.png"));
  face->setFitToScreen(true);
  face->setUseTiling(true);
  face->setXOffset(1.5);
  face->setYOffset(-2.0);
  face->setXScale(3.0);
  face->setYScale(4.0);
  EXPECT_EQ(traits->getImageFileName(), KvString(u"sky.png"));
  EXPECT_TRUE(traits->fitToScreen());
  EXPECT_FALSE(traits->maintainAspectRatio());
  EXPECT_TRUE(traits->useTiling());
  EXPECT_EQ(traits->getXOffset() + traits->getYOffset(), -0.5);
  EXPECT_EQ(traits->getXScale() * traits->getYScale(), 12.0);
}

TEST_F(BackgroundTraitsTest, GroundPlaneColoursLandInTheirOwnFields) {
  const auto traits =
      made<KvGiGroundPlaneBackgroundTraitsImpl>(u"KvGiGroundPlaneBackgroundTraitsImpl");
  const KvSmartPtr<KvGiGroundPlaneBackgroundTraits> face =
      KvGiGroundPlaneBackgroundTraits::query(traits.get());
  face->setColorSkyZenith(KvCmEntityColor(0xC2000001u));
  face->setColorSkyHorizon(KvCmEntityColor(0xC2000002u));
  face->setColorUndergroundHorizon(KvCmEntityColor(0xC2000003u));
  face->setColorUndergroundAzimuth(KvCmEntityColor(0xC2000004u));
  face->setColorGroundPlaneNear(KvCmEntityColor(0xC2000005u));
  face->setColorGroundPlaneFar(KvCmEntityColor(0xC2000006u));
  using Getter = void (KvGiGroundPlaneBackgroundTraitsImpl::*)(KvCmEntityColor&) const;
  const Getter inOrder[] = {&KvGiGroundPlaneBackgroundTraitsImpl::getColorSkyZenith,
                            &KvGiGroundPlaneBackgroundTraitsImpl::getColorSkyHorizon,
                            &KvGiGroundPlaneBackgroundTraitsImpl::getColorUndergroundHorizon,
                            &KvGiGroundPlaneBackgroundTraitsImpl::getColorUndergroundAzimuth,
                            &KvGiGroundPlaneBackgroundTraitsImpl::getColorGroundPlaneNear,
                            &KvGiGroundPlaneBackgroundTraitsImpl::getColorGroundPlaneFar};
  for (uint32_t i = 0; i < 6; ++i) {
    KvCmEntityColor c;
    (traits.get()->*inOrder[i])(c);
    EXPECT_EQ(c.blue(), i + 1) << i;
  }
}

TEST_F(BackgroundTraitsTest, SkyParametersStartAtZeroAndComeBackAsTheyWereGiven) {
  const auto traits = made<KvGiSkyBackgroundTraitsImpl>(u"KvGiSkyBackgroundTraitsImpl");
  KvGiSkyParameters fresh;
  traits->getSkyParameters(fresh);
  EXPECT_EQ(fresh.intensityFactor, 0.0);
  EXPECT_EQ(fresh.horizonBlur, 0.0);
  EXPECT_EQ(fresh.visibilityDistance, 0.0);
  EXPECT_EQ(fresh.diskScale + fresh.glowIntensity + fresh.diskIntensity + fresh.saturation, 0.0);
  EXPECT_EQ(fresh.solarDiskSamples, 0);
  EXPECT_EQ(fresh.sunDirection.length(), 0.0);
  EXPECT_EQ(fresh.groundColor.color(), kBlack);
  EXPECT_EQ(fresh.nightColor.color(), kBlack);

  KvGiSkyParameters p;
  p.illumination = true;
  p.intensityFactor = 2.5;
  p.haze = 0.3;
  p.horizonHeight = -0.1;
  p.horizonBlur = 0.4;
  p.groundColor = KvCmEntityColor(0xC2203040u);
  p.nightColor = KvCmEntityColor(0xC2050607u);
  p.aerialPerspective = true;
  p.visibilityDistance = 5000.0;
  p.diskScale = 3.0;
  p.glowIntensity = 0.7;
  p.diskIntensity = 0.9;
  p.solarDiskSamples = 12;
  p.sunDirection = KvGeVector3d(0.1, -0.2, 0.97);
  p.redBlueShift = -0.5;
  p.saturation = 1.7;
  KvGiSkyBackgroundTraits::query(traits.get())->setSkyParameters(p);
  KvGiSkyParameters back;
  traits->getSkyParameters(back);
  EXPECT_TRUE(back == p);
  EXPECT_FALSE(back == fresh);
}

TEST_F(BackgroundTraitsTest, ImageBasedLightingKeepsWhatItIsGiven) {
  const auto traits = made<KvGiIBLBackgroundTraitsImpl>(u"KvGiIBLBackgroundTraitsImpl");
  EXPECT_FALSE(traits->isEnabled());
  EXPECT_TRUE(traits->getIBLImageName().isEmpty());
  EXPECT_EQ(traits->getRotation(), 0.0);
  EXPECT_FALSE(traits->displayImage());
  EXPECT_EQ(traits->getSecondaryBackground(), nullptr);
  const KvSmartPtr<KvGiIBLBackgroundTraits> face = KvGiIBLBackgroundTraits::query(traits.get());
  face->setEnable(true);
  face->setIBLImageName(KvString(u"studio.hdr"));
  face->setRotation(45.0);
  face->setDisplayImage(true);
  face->setSecondaryBackground(fakeId(3));
  EXPECT_TRUE(traits->isEnabled());
  EXPECT_EQ(traits->getIBLImageName(), KvString(u"studio.hdr"));
  EXPECT_EQ(traits->getRotation(), 45.0);
  EXPECT_TRUE(traits->displayImage());
  EXPECT_EQ(traits->getSecondaryBackground(), fakeId(3));

  const auto solid = made<KvGiSolidBackgroundTraitsImpl>(u"KvGiSolidBackgroundTraitsImpl");
  KvGiSolidBackgroundTraits::query(solid.get())->setColorSolid(KvCmEntityColor(0xC2123456u));
  KvCmEntityColor c;
  solid->getColor(c);
  EXPECT_EQ(c.color(), 0xC2123456u);
}

TEST_F(BackgroundTraitsTest, ANewSolidOrGroundPlaneHoldsOnlyBlack) {
  const auto solid = made<KvGiSolidBackgroundTraitsImpl>(u"KvGiSolidBackgroundTraitsImpl");
  KvCmEntityColor c(1);
  solid->getColor(c);
  EXPECT_EQ(c.color(), kBlack);

  const auto ground =
      made<KvGiGroundPlaneBackgroundTraitsImpl>(u"KvGiGroundPlaneBackgroundTraitsImpl");
  using Getter = void (KvGiGroundPlaneBackgroundTraitsImpl::*)(KvCmEntityColor&) const;
  const Getter all[] = {&KvGiGroundPlaneBackgroundTraitsImpl::getColorSkyZenith,
                        &KvGiGroundPlaneBackgroundTraitsImpl::getColorSkyHorizon,
                        &KvGiGroundPlaneBackgroundTraitsImpl::getColorUndergroundHorizon,
                        &KvGiGroundPlaneBackgroundTraitsImpl::getColorUndergroundAzimuth,
                        &KvGiGroundPlaneBackgroundTraitsImpl::getColorGroundPlaneNear,
                        &KvGiGroundPlaneBackgroundTraitsImpl::getColorGroundPlaneFar};
  for (uint32_t i = 0; i < 6; ++i) {
    KvCmEntityColor g(1);
    (ground.get()->*all[i])(g);
    EXPECT_EQ(g.color(), kBlack) << i;
  }

  // The aspect flag has a field of its own.
  const auto image = made<KvGiImageBackgroundTraitsImpl>(u"KvGiImageBackgroundTraitsImpl");
  KvGiImageBackgroundTraits::query(image.get())->setMaintainAspectRatio(true);
  EXPECT_TRUE(image->maintainAspectRatio());
  EXPECT_FALSE(image->fitToScreen());
  EXPECT_FALSE(image->useTiling());
}

TEST_F(BackgroundTraitsTest, TheInitialiserPutsAUsedRecordBackToItsDefaults) {
  KvGiIBLBackgroundTraitsData ibl;
  ibl.kind = 0;
  ibl.enable = true;
  ibl.iblImageName = KvString(u"x");
  ibl.secondaryBackground = fakeId(1);
  kvgiInitTraitsData(ibl);
  EXPECT_EQ(ibl.kind, 12);
  EXPECT_FALSE(ibl.enable);
  EXPECT_TRUE(ibl.iblImageName.isEmpty());
  EXPECT_EQ(ibl.secondaryBackground, nullptr);

  KvGiGradientBackgroundTraitsData gradient;
  gradient.kind = 99;
  gradient.colorMiddle = KvCmEntityColor(0xC2FFFFFFu);
  gradient.rotation = 90.0;
  kvgiInitTraitsData(gradient);
  EXPECT_EQ(gradient.kind, 6);
  EXPECT_EQ(gradient.colorMiddle.color(), kBlack);
  EXPECT_EQ(gradient.rotation, 0.0);
}

}  // namespace
}  // namespace kvgsbackgroundtraitstest
