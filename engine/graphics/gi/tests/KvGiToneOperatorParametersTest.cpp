#include "KvGiToneOperatorParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "KvError.h"
#include "KvGiClasses.h"
#include "KvRxRuntime.h"

namespace kvgitoneoperatorparameterstest {

namespace {

using Photographic = KvStaticRxObject<KvGiPhotographicExposureParameters>;
using Plain = KvGiToneOperatorParametersStatic;

void expectGeneralDefaults(const KvGiToneOperatorParameters& p) {
  EXPECT_TRUE(p.option1());
  EXPECT_FALSE(p.option2());
  EXPECT_FALSE(p.option3());
  EXPECT_EQ(p.colour().colorMethod(), KvCmEntityColor::kByColor);
  EXPECT_EQ(p.colour().red(), 255);
  EXPECT_EQ(p.colour().green(), 255);
  EXPECT_EQ(p.colour().blue(), 255);
  EXPECT_FALSE(p.option4());
  EXPECT_EQ(p.brightness(), 65.0);
  EXPECT_EQ(p.level2(), 50.0);
  EXPECT_EQ(p.level3(), 1.0);
  EXPECT_EQ(p.exteriorDaylightMode(), KvGiToneOperatorParameters::kDaylightAuto);
}

// Every general field away from its default.
void changeGeneralFields(KvGiToneOperatorParameters& p) {
  p.setOption1(false);
  p.setOption2(true);
  p.setOption3(true);
  p.setColour(KvCmEntityColor(0xC2102030));
  p.setOption4(true);
  ASSERT_TRUE(p.setBrightness(120.25));
  ASSERT_TRUE(p.setLevel2(12.5));
  ASSERT_TRUE(p.setLevel3(3.75));
  ASSERT_TRUE(p.setExteriorDaylightMode(KvGiToneOperatorParameters::kDaylightOn));
}

TEST(KvGiToneOperatorParametersTest, NewParametersCarryTheDefaults) {
  Plain plain;
  expectGeneralDefaults(plain);
  Photographic photographic;
  expectGeneralDefaults(photographic);
  EXPECT_EQ(photographic.exposure(), 8.8);
  EXPECT_EQ(photographic.temperature(), 6500.0);
}

TEST(KvGiToneOperatorParametersTest, RangedSettersKeepTheOldValueForARefusedOne) {
  struct Case {
    const char* name;
    std::function<bool(KvGiPhotographicExposureParameters&, double)> set;
    std::function<double(const KvGiPhotographicExposureParameters&)> get;
    double low, high, below, above;
  };
  const Case cases[] = {
      {"brightness", [](auto& p, double v) { return p.setBrightness(v); },
       [](const auto& p) { return p.brightness(); }, 0.0, 200.0, -0.0001, 200.0001},
      {"level2", [](auto& p, double v) { return p.setLevel2(v); },
       [](const auto& p) { return p.level2(); }, 0.0, 100.0, -0.0001, 100.0001},
      {"level3", [](auto& p, double v) { return p.setLevel3(v); },
       [](const auto& p) { return p.level3(); }, 0.01, 20.0, 0.009, 20.0001},
      {"exposure", [](auto& p, double v) { return p.setExposure(v); },
       [](const auto& p) { return p.exposure(); }, -6.0, 21.0, -6.0001, 21.0001},
      {"temperature", [](auto& p, double v) { return p.setTemperature(v); },
       [](const auto& p) { return p.temperature(); }, 1000.0, 20000.0, 999.99, 20000.01},
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Photographic p;
    EXPECT_TRUE(c.set(p, c.low));
    EXPECT_EQ(c.get(p), c.low);
    EXPECT_TRUE(c.set(p, c.high));
    EXPECT_EQ(c.get(p), c.high);
    EXPECT_FALSE(c.set(p, c.below));
    EXPECT_FALSE(c.set(p, c.above));
    EXPECT_FALSE(c.set(p, nan));
    EXPECT_EQ(c.get(p), c.high);
  }

  Plain plain;
  EXPECT_TRUE(plain.setExteriorDaylightMode(KvGiToneOperatorParameters::kDaylightOff));
  EXPECT_FALSE(plain.setExteriorDaylightMode(KvGiToneOperatorParameters::ExteriorDaylightMode(3)));
  EXPECT_EQ(plain.exteriorDaylightMode(), KvGiToneOperatorParameters::kDaylightOff);
}

TEST(KvGiToneOperatorParametersTest, PhotographicBrightnessMovesTheExposure) {
  struct Case {
    double brightness;
    double exposure;
  };
  const Case cases[] = {
      {0.0, 21.0}, {200.0, -6.0}, {155.55556, 0.0}, {88.465996, 7.5}, {1.768994, 20.5}};
  for (const Case& c : cases) {
    Photographic p;
    ASSERT_TRUE(p.setBrightness(c.brightness)) << c.brightness;
    EXPECT_EQ(p.brightness(), c.brightness);
    EXPECT_NEAR(p.exposure(), c.exposure, 1e-9) << c.brightness;
  }

  Photographic p;
  ASSERT_TRUE(p.setBrightness(100.0));
  const double exposure = p.exposure();
  EXPECT_FALSE(p.setBrightness(250.0));
  EXPECT_EQ(p.exposure(), exposure);
  EXPECT_EQ(p.brightness(), 100.0);
  ASSERT_TRUE(p.setExposure(3.0));
  EXPECT_EQ(p.brightness(), 100.0);
}

TEST(KvGiToneOperatorParametersTest, BrightnessToExposureFollowsTheTable) {
  // The default brightness lies between the rows (68.44148, 8.5) and (62.788857, 9).
  const double t = double(
      float((double(65.0f) - double(62.788857f)) / (double(68.44148f) - double(62.788857f))));
  EXPECT_DOUBLE_EQ(kvgiBrightnessToExposure(65.0), 9.0 + t * (8.5 - 9.0));
  EXPECT_NEAR(kvgiBrightnessToExposure(65.0), 8.8, 0.01);
  // On the straight part, brightness = 200 / 27 * (21 - exposure).
  EXPECT_NEAR(kvgiBrightnessToExposure(200.0 / 27.0 * 18.0), 3.0, 1e-5);
  EXPECT_NEAR(kvgiBrightnessToExposure(200.0 / 27.0 * 14.25), 6.75, 1e-5);
  // Clamped ends and a value that is not a number.
  EXPECT_EQ(kvgiBrightnessToExposure(-5.0), 21.0);
  EXPECT_EQ(kvgiBrightnessToExposure(900.0), -6.0);
  EXPECT_EQ(kvgiBrightnessToExposure(std::numeric_limits<double>::quiet_NaN()), 8.8);
  // The exposure never rises with the brightness.
  double previous = kvgiBrightnessToExposure(0.0);
  for (double b = 0.25; b <= 200.0; b += 0.25) {
    const double e = kvgiBrightnessToExposure(b);
    EXPECT_LE(e, previous) << b;
    previous = e;
  }
}

TEST(KvGiToneOperatorParametersTest, ComparisonAndCopyingFollowTheKinds) {
  Plain plain;
  Photographic photographic;
  EXPECT_TRUE(plain == photographic);  // the general comparison sees nine fields only
  EXPECT_FALSE(kvgiSameToneOperatorParameters(plain, photographic));
  EXPECT_FALSE(kvgiSameToneOperatorParameters(photographic, plain));

  changeGeneralFields(plain);
  EXPECT_FALSE(plain == Plain());
  Plain copy;
  copy = plain;
  EXPECT_TRUE(copy == plain);
  EXPECT_TRUE(kvgiSameToneOperatorParameters(copy, plain));

  // Through the general operator a photographic target keeps its own fields.
  Photographic target;
  ASSERT_TRUE(target.setExposure(2.0));
  ASSERT_TRUE(target.setTemperature(3000.0));
  kvgiCopyToneOperatorParameters(target, plain);
  EXPECT_TRUE(static_cast<const KvGiToneOperatorParameters&>(target) == plain);
  EXPECT_EQ(target.exposure(), 2.0);
  EXPECT_EQ(target.temperature(), 3000.0);

  // Between photographic objects all eleven fields travel.
  Photographic source;
  changeGeneralFields(source);
  ASSERT_TRUE(source.setExposure(-1.5));
  ASSERT_TRUE(source.setTemperature(15000.0));
  kvgiCopyToneOperatorParameters(target, source);
  EXPECT_TRUE(target == source);
  EXPECT_TRUE(kvgiSameToneOperatorParameters(target, source));
  ASSERT_TRUE(target.setTemperature(15001.0));
  EXPECT_FALSE(target == source);
  EXPECT_TRUE(static_cast<const KvGiToneOperatorParameters&>(target) == source);

  // A plain target takes the general fields of a photographic source.
  Plain plainTarget;
  kvgiCopyToneOperatorParameters(plainTarget, source);
  EXPECT_TRUE(plainTarget == source);
}

class KvGiToneOperatorClassesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KvRxModule::registerClass();
    KvRxOverrule::registerClass();
    kvgiRegisterClasses();
  }
  void TearDown() override {
    kvgiUnregisterClasses();
    KvRxOverrule::unregisterClass();
    KvRxModule::unregisterClass();
  }
};

TEST_F(KvGiToneOperatorClassesTest, ClassObjectsMakeCountedParametersWithTheDefaults) {
  const KvRxObjectPtr plain = KvGiToneOperatorParameters::staticClass()->newInstance();
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->referenceCount(), 1);
  EXPECT_EQ(plain->dynamicClass(), KvGiToneOperatorParameters::staticClass());
  const KvSmartPtr<KvGiToneOperatorParameters> general =
      KvGiToneOperatorParameters::cast(plain.get());
  ASSERT_TRUE(general);
  expectGeneralDefaults(*general);
  EXPECT_EQ(kvgiPhotographicParameters(general.get()), nullptr);

  const KvRxObjectPtr made = KvGiPhotographicExposureParameters::staticClass()->newInstance();
  ASSERT_TRUE(made);
  EXPECT_EQ(made->referenceCount(), 1);
  EXPECT_TRUE(made->isKindOf(KvGiToneOperatorParameters::staticClass()));
  const KvSmartPtr<KvGiPhotographicExposureParameters> photographic =
      KvGiPhotographicExposureParameters::cast(made.get());
  ASSERT_TRUE(photographic);
  expectGeneralDefaults(*photographic);
  EXPECT_EQ(photographic->exposure(), 8.8);
  EXPECT_EQ(photographic->temperature(), 6500.0);

  // The uncounted form belongs to the general class and ignores references.
  Plain uncounted;
  uncounted.addReference();
  uncounted.release();
  uncounted.release();
  EXPECT_EQ(uncounted.referenceCount(), 1);
  EXPECT_EQ(uncounted.dynamicClass(), KvGiToneOperatorParameters::staticClass());

  // The other classes of the start-up have no pseudo-constructor.
  try {
    KvGiViewportTraits::staticClass()->newInstance();
    ADD_FAILURE() << "the viewport traits were made";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotApplicable);
  }
}

}  // namespace

}  // namespace kvgitoneoperatorparameterstest
