#include <gtest/gtest.h>

#include <time.h>
#include <cmath>
#include <cstdlib>

#include "KvError.h"
#include "KvScopedEnvironment.h"
#include "KvString.h"
#include "KvTestSupport.h"
#include "KvTimeStamp.h"

namespace kvtimestamptest {

namespace {

KvTimeStamp dateOf(int month, int day, int year) {
  KvTimeStamp t;
  t.setDate(month, day, year);
  return t;
}

void expectDate(const KvTimeStamp& t, int month, int day, int year) {
  int16_t m, d, y;
  t.getDate(m, d, y);
  EXPECT_EQ(m, month);
  EXPECT_EQ(d, day);
  EXPECT_EQ(y, year);
}

// Pins the zone for tests that convert between local and universal time.
struct Zone {
  std::string saved;
  bool had;
  explicit Zone(const char* tz) {
    const char* old = getenv("TZ");
    had = old != nullptr;
    if (had) saved = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~Zone() {
    if (had)
      setenv("TZ", saved.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
};

std::string text(const KvString& s) { return s.toAnsi(); }

}  // namespace

TEST(KvTimeStamp, CalendarDates) {
  EXPECT_EQ(dateOf(1, 1, 1970).julianDay(), 2440588u);
  expectDate(dateOf(2, 30, 2001), 3, 2, 2001);  // the day is not checked against the month
  expectDate(dateOf(2, 29, 2000), 2, 29, 2000);
  expectDate(dateOf(12, 31, 1999), 12, 31, 1999);
  expectDate(KvTimeStamp(), 1, 1, 1990);  // a zero value
  KvTimeStamp old;
  old.setJulianDayAndMs(2378497, 0);
  expectDate(old, 1, 1, 1601);
  EXPECT_EQ(dateOf(1, 1, 2000).dayOfWeek(), 6);
  KvTimeStamp t;
  EXPECT_EQ(errorRaisedBy([&] { t.setDate(13, 1, 2001); }), eOutOfRange);
  EXPECT_EQ(errorRaisedBy([&] { t.setDate(1, 0, 2001); }), eOutOfRange);
  EXPECT_EQ(errorRaisedBy([&] { t.setDate(1, 1, 0); }), eOutOfRange);
}

TEST(KvTimeStamp, TimeComponents) {
  KvTimeStamp t;
  t.setTime(10, 20, 30, 456);
  EXPECT_EQ(t.msecPastMidnight(), 37230456u);
  t.setMinute(5);
  EXPECT_EQ(t.hour(), 10);
  EXPECT_EQ(t.minute(), 5);
  EXPECT_EQ(t.second(), 30);
  EXPECT_EQ(t.millisecond(), 456);
  KvTimeStamp partial;
  EXPECT_EQ(errorRaisedBy([&] { partial.setTime(10, 75, 0, 0); }), eOutOfRange);
  EXPECT_EQ(partial.hour(), 10);  // the hour was applied before the minute failed
  EXPECT_EQ(errorRaisedBy([&] { partial.setHour(24); }), eOutOfRange);
  EXPECT_EQ(errorRaisedBy([&] { partial.setMillisecond(1000); }), eOutOfRange);
}

TEST(KvTimeStamp, JulianFraction) {
  KvTimeStamp t;
  t.setJulianFraction(2440588.75);
  EXPECT_EQ(t.julianDay(), 2440588u);
  EXPECT_EQ(t.msecPastMidnight(), 64800000u);
  EXPECT_DOUBLE_EQ(t.julianFraction(), 2440588.75);
  // Values that no day number holds are ignored, as negative ones are.
  for (double bad : {-1.0, 1e300, std::nan(""), 4294967296.0}) {
    t.setJulianFraction(bad);
    EXPECT_EQ(t.julianDay(), 2440588u) << bad;
    EXPECT_EQ(t.msecPastMidnight(), 64800000u) << bad;
  }
}

TEST(KvTimeStamp, Arithmetic) {
  KvTimeStamp a;
  a.setJulianDayAndMs(10, 86399999);
  KvTimeStamp b;
  b.setJulianDayAndMs(1, 2);
  a += b;
  EXPECT_EQ(a.julianDay(), 12u);
  EXPECT_EQ(a.msecPastMidnight(), 1u);
  a -= b;
  EXPECT_EQ(a.julianDay(), 10u);
  EXPECT_EQ(a.msecPastMidnight(), 86399999u);
  EXPECT_TRUE(b < a);
  EXPECT_FALSE(a < a);
}

TEST(KvTimeStamp, UnixSeconds) {
  KvTimeStamp t;
  t.setFromUnixSeconds(86400);
  expectDate(t, 1, 2, 1970);
  EXPECT_EQ(t.msecPastMidnight(), 0u);
  EXPECT_EQ(t.toUnixSeconds(), 86400);
  t.setFromUnixSeconds(1700000000);
  EXPECT_EQ(t.toUnixSeconds(), 1700000000);
  const KvTimeStamp before = t;
  t.setFromUnixSeconds(-1);
  EXPECT_EQ(t, before);
  t.setFromUnixSeconds(-100);  // before 1970
  EXPECT_EQ(t, before);
  EXPECT_EQ(dateOf(12, 31, 1969).toUnixSeconds(), -1);
}

TEST(KvTimeStamp, LocalAndUniversalTime) {
  Zone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  KvTimeStamp summer = dateOf(7, 1, 2020);
  summer.setTime(12, 0, 0, 250);
  summer.localToUniversal();
  expectDate(summer, 7, 1, 2020);
  EXPECT_EQ(summer.hour(), 10);
  EXPECT_EQ(summer.millisecond(), 250);
  summer.universalToLocal();
  EXPECT_EQ(summer.hour(), 12);
  KvTimeStamp winter = dateOf(1, 1, 2020);
  winter.setTime(0, 30, 0, 0);
  winter.localToUniversal();
  expectDate(winter, 12, 31, 2019);
  EXPECT_EQ(winter.hour(), 23);
}

TEST(KvTimeStamp, NowIsTodayInBothZones) {
  Zone zone("UTC0");
  // A reproducible build's fixed instant would stand in for the clock.
  const KvScopedEnvironment clock("SOURCE_DATE_EPOCH", nullptr);
  const KvTimeStamp local(KvTimeStamp::kLocalNow);
  const KvTimeStamp utc(KvTimeStamp::kUniversalNow);
  const int64_t now = int64_t(time(nullptr));
  EXPECT_NEAR(double(utc.toUnixSeconds()), double(now), 5);
  EXPECT_NEAR(double(local.toUnixSeconds()), double(now), 5);
}

TEST(KvTimeStamp, TextForms) {
  KvTimeStamp t = dateOf(3, 4, 2021);
  t.setTime(5, 6, 7, 0);
  KvString out(u"unchanged");
  t.format(KvString(u"%Y-%m-%d %H:%M:%S %A %j"), out);
  EXPECT_EQ(text(out), "2021-03-04 05:06:07 Thursday 063");
  KvString keep(u"kept");
  t.format(KvString(), keep);
  EXPECT_EQ(text(keep), "kept");
  Zone zone("UTC0");
  KvString c;
  t.ctimeText(c);
  EXPECT_EQ(text(c), "Thu Mar  4 05:06:07 2021");
}

}  // namespace kvtimestamptest
