#include "KvDbBaseUnitsFormatter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "KvDbRootModule.h"
#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvRxRuntime.h"

namespace kvdbbaseunitsformattertest {

namespace {

constexpr double kPi = 3.14159265358979323846;

class KvDbBaseUnitsFormatterTest : public ::testing::Test {
 protected:
  static constexpr KvRxStaticModuleRecord kModules[] = {
      {kvDbRootModuleName, kvDbRootModuleEntry},
      {nullptr, nullptr},
  };
  void SetUp() override {
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&services));
    kvDbRootModuleAcquire();
    formatter =
        KvDbBaseUnitsFormatter::cast(KvDbBaseUnitsFormatter::staticClass()->newInstance().get());
    ASSERT_TRUE(formatter);
  }
  void TearDown() override {
    formatter = nullptr;
    kvDbRootModuleRelease();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  KvFakeSystemServices services;
  KvSmartPtr<KvDbBaseUnitsFormatter> formatter;
};

std::string text(const KvString& s) { return std::string(s.toAnsi()); }

}  // namespace

// Distances in decimal units to four places, angles in whole degrees within one turn; both read
// back.
TEST_F(KvDbBaseUnitsFormatterTest, DistancesAndAnglesInFixedUnits) {
  EXPECT_EQ(text(formatter->formatLinear(1.5)), "1.5000");
  EXPECT_EQ(text(formatter->formatLinear(-2.0)), "-2.0000");
  EXPECT_NEAR(formatter->unformatLinear(KvString(u"2.25")), 2.25, 1e-12);
  EXPECT_EQ(text(formatter->formatAngle(kPi / 2)), "90");
  EXPECT_EQ(text(formatter->formatAngle(-kPi / 2)), "270");
  EXPECT_NEAR(formatter->unformatAngle(KvString(u"90")), kPi / 2, 1e-12);
  EXPECT_NEAR(formatter->unformatAngle(KvString(u"-90")), 1.5 * kPi, 1e-12);
  try {
    formatter->unformatLinear(KvString(u"abc"));
    ADD_FAILURE() << "a word was read as a distance";
  } catch (const KvError& error) {
    EXPECT_EQ(error.resultCode(), eInvalidInput);
  }
}

// Only red, green and blue texts set the colour: anything else leaves black by colour; colours
// are never written.
TEST_F(KvDbBaseUnitsFormatterTest, ColoursAreReadAsRedGreenAndBlueOnly) {
  const KvCmColorBaseImpl rgb = formatter->unformatColor(KvString(u"rgb:10,20,30"));
  EXPECT_TRUE(rgb.isRgb());
  EXPECT_EQ(rgb.redValue(), 10);
  EXPECT_EQ(rgb.greenValue(), 20);
  EXPECT_EQ(rgb.blueValue(), 30);
  EXPECT_EQ(formatter->unformatColor(KvString(u"1,2,3")).blueValue(), 3);
  for (const char16_t* other : {u"BYLAYER", u"RED", u"7", u"."}) {
    const KvCmColorBaseImpl color = formatter->unformatColor(KvString(other));
    EXPECT_TRUE(color.isRgb()) << KvString(other).toAnsi();
    EXPECT_EQ(color.redValue() + color.greenValue() + color.blueValue(), 0);
  }
  try {
    formatter->unformatColor(KvString(u"10,20"));
    ADD_FAILURE() << "two parts were read as a colour";
  } catch (const KvError& error) {
    EXPECT_EQ(error.resultCode(), eInvalidInput);
  }
  try {
    formatter->formatColor(rgb);
    ADD_FAILURE() << "a colour was written";
  } catch (const KvError& error) {
    EXPECT_EQ(error.resultCode(), eNotImplementedYet);
  }
}

}  // namespace kvdbbaseunitsformattertest
