#include "KvUnitsFormatter.h"

#include <gtest/gtest.h>

#include <numbers>
#include <string>

#include "KvError.h"
#include "KvString.h"
#include "KvTestSupport.h"

namespace kvunitsformattertest {

namespace {

std::string utf8(const KvString& s) { return std::string(s.toAnsi()); }

constexpr double kPi = std::numbers::pi;

}  // namespace

TEST(UnitsFormatter, AnglesAreTakenWithinOneTurnBeforeTheyAreWritten) {
  const struct {
    double radians;
    int units, precision;
    const char* expected;
  } cases[] = {
      {-kPi / 2, 0, 0, "270"},  {5 * kPi / 2, 0, 0, "90"}, {0, 0, 0, "0"},
      {-1e-300, 0, 0, "0"},     {kPi, 2, 1, "200.0g"},     {-kPi / 4, 3, 4, "5.4978r"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(utf8(KvUnitsFormatter::angleToText(c.radians, c.units, c.precision)), c.expected)
        << c.radians << " units " << c.units;
}

TEST(UnitsFormatter, LengthsCountTwelveUnitsToTheFoot) {
  EXPECT_EQ(utf8(KvUnitsFormatter::lengthToText(18, 4, 0, 0, 0)), "1'-6\"");
  EXPECT_EQ(utf8(KvUnitsFormatter::lengthToText(14.25, 3, 2, 0, 1)), "1'2.25\"");
  EXPECT_EQ(utf8(KvUnitsFormatter::lengthToText(1234.5, 2, 1, 0, 0, u",", u" ")), "1 234,5");
}

TEST(UnitsFormatter, TextBecomesAnAngleWithinOneTurn) {
  const struct {
    const char16_t* text;
    double radians;
  } cases[] = {
      {u"-90", 3 * kPi / 2}, {u"450", kPi / 2}, {u"0", 0}, {u"S", 3 * kPi / 2}, {u"-360", 0},
  };
  for (const auto& c : cases) {
    const double angle = KvUnitsFormatter::textToAngle(KvString(c.text));
    EXPECT_NEAR(angle, c.radians, 1e-12) << utf8(KvString(c.text));
    EXPECT_GE(angle, 0);
    EXPECT_LT(angle, 2 * kPi);
  }
  EXPECT_EQ(errorRaisedBy([] { KvUnitsFormatter::textToAngle(KvString(u"45q")); }), eInvalidInput);
}

}  // namespace kvunitsformattertest
