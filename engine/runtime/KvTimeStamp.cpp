#include "KvTimeStamp.h"

#include <locale.h>
#include <time.h>
#include <wchar.h>

#include <cmath>

#include "KvRaise.h"
#include "KvSourceDateEpoch.h"
#include "KvString.h"

namespace {

constexpr uint32_t kMsPerDay = 86400000;
constexpr uint32_t kUnixEpochDay = 2440588;

void check(bool ok) {
  if (!ok) kvThrowError(eOutOfRange);
}

// The calendar fields of the value as the C library sees them.
struct tm toTm(const KvTimeStamp& t) {
  int16_t month, day, year;
  t.getDate(month, day, year);
  struct tm out = {};
  out.tm_sec = t.second();
  out.tm_min = t.minute();
  out.tm_hour = t.hour();
  out.tm_mday = day;
  out.tm_mon = month - 1;
  out.tm_year = year - 1900;
  out.tm_wday = t.dayOfWeek();
  out.tm_isdst = -1;
  return out;
}

// The system's real-time clock, or the fixed instant of a reproducible run.
timespec currentTime() {
  timespec now{};
  int64_t fixed = 0;
  if (kvrxSourceDateEpoch(fixed))
    now.tv_sec = time_t(fixed);
  else
    clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

}  // namespace

KvTimeStamp::KvTimeStamp(int kind) {
  if (kind == kLocalNow)
    setToLocalNow();
  else if (kind == kUniversalNow)
    setToUniversalNow();
}

void KvTimeStamp::setJulianDayAndMs(uint32_t day, uint32_t ms) {
  julianDay_ = day;
  msec_ = ms;
}

double KvTimeStamp::julianFraction() const { return julianDay_ + double(msec_) / kMsPerDay; }

void KvTimeStamp::setJulianFraction(double value) {
  // The value comes from drawing files: one that no day number can hold is ignored like a
  // negative one instead of being converted with undefined results.
  if (!(value >= 0) || value >= 4294967296.0) return;
  // Nearest millisecond, not the one below: the decimal text of a written date is a hair off
  // the exact value, and truncating it would lose a millisecond on every round trip.
  double day = std::trunc(value);
  double ms = std::round((value - day) * kMsPerDay);
  if (ms >= kMsPerDay) {
    day += 1;
    ms = 0;
  }
  if (day >= 4294967296.0) return;
  julianDay_ = uint32_t(day);
  msec_ = uint32_t(ms);
}

bool KvTimeStamp::operator<(const KvTimeStamp& o) const {
  return julianDay_ < o.julianDay_ || (julianDay_ == o.julianDay_ && msec_ < o.msec_);
}

void KvTimeStamp::getDate(int16_t& month, int16_t& day, int16_t& year) const {
  if (julianDay_ == 0) {
    month = 1, day = 1, year = 1990;
    return;
  }
  int64_t l = int64_t(julianDay_) + 68569;
  const int64_t n = 4 * l / 146097;
  l -= (146097 * n + 3) / 4;
  const int64_t i = 4000 * (l + 1) / 1461001;
  l += 31 - 1461 * i / 4;
  const int64_t j = 80 * l / 2447;
  const int64_t d = l - 2447 * j / 80;
  const int64_t k = j / 11;
  const int64_t m = j + 2 - 12 * k;
  const int64_t y = 100 * (n - 49) + i + k;
  if (y <= 1800 || y > 32767) {
    month = 1, day = 1, year = 1601;
    return;
  }
  month = int16_t(m), day = int16_t(d), year = int16_t(y);
}

int16_t KvTimeStamp::month() const {
  int16_t m, d, y;
  getDate(m, d, y);
  return m;
}
int16_t KvTimeStamp::day() const {
  int16_t m, d, y;
  getDate(m, d, y);
  return d;
}
int16_t KvTimeStamp::year() const {
  int16_t m, d, y;
  getDate(m, d, y);
  return y;
}

void KvTimeStamp::setDate(int month, int day, int year) {
  check(month >= 1 && month <= 12 && day >= 1 && day <= 31 && year > 0);
  const int64_t a = month - 14;
  const int64_t y = year;
  const int64_t jd = (367 * (a % 12) + 4404) / 12 + (1461 * (y + 4800 + a / 12)) / 4 + day -
                     (3 * ((y + 4900 + a / 12) / 100)) / 4 - 32075;
  julianDay_ = uint32_t(jd);
}

void KvTimeStamp::getTime(int16_t& h, int16_t& m, int16_t& s, int16_t& ms) const {
  h = hour(), m = minute(), s = second(), ms = millisecond();
}

void KvTimeStamp::setHour(int h) {
  check(h >= 0 && h <= 23);
  msec_ = msec_ % 3600000 + uint32_t(h) * 3600000;
}
void KvTimeStamp::setMinute(int m) {
  check(m >= 0 && m <= 59);
  msec_ = msec_ - uint32_t(minute()) * 60000 + uint32_t(m) * 60000;
}
void KvTimeStamp::setSecond(int s) {
  check(s >= 0 && s <= 59);
  msec_ = msec_ - uint32_t(second()) * 1000 + uint32_t(s) * 1000;
}
void KvTimeStamp::setMillisecond(int ms) {
  check(ms >= 0 && ms <= 999);
  msec_ = msec_ - uint32_t(millisecond()) + uint32_t(ms);
}

void KvTimeStamp::setTime(int h, int m, int s, int ms) {
  setHour(h);
  setMinute(m);
  setSecond(s);
  setMillisecond(ms);
}

KvTimeStamp& KvTimeStamp::operator+=(const KvTimeStamp& o) {
  const uint64_t total = (uint64_t(julianDay_) + o.julianDay_) * kMsPerDay + msec_ + o.msec_;
  julianDay_ = uint32_t(total / kMsPerDay);
  msec_ = uint32_t(total % kMsPerDay);
  return *this;
}

KvTimeStamp& KvTimeStamp::operator-=(const KvTimeStamp& o) {
  const int64_t diff =
      (int64_t(julianDay_) - int64_t(o.julianDay_)) * kMsPerDay + int64_t(msec_) - int64_t(o.msec_);
  julianDay_ = uint32_t(diff / int64_t(kMsPerDay));
  msec_ = uint32_t(diff % int64_t(kMsPerDay));
  return *this;
}

void KvTimeStamp::setFromCalendar(int64_t year, int month, int day, int h, int m, int s, int ms) {
  setDate(month, day, int(year));
  setTime(h, m, s, ms);
}

void KvTimeStamp::setToLocalNow() {
  const timespec now = currentTime();
  struct tm local;
  localtime_r(&now.tv_sec, &local);
  setFromCalendar(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec, int(now.tv_nsec / 1000000));
}

void KvTimeStamp::setToUniversalNow() {
  const timespec now = currentTime();
  struct tm utc;
  gmtime_r(&now.tv_sec, &utc);
  setFromCalendar(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                  utc.tm_sec > 59 ? 59 : utc.tm_sec, int(now.tv_nsec / 1000000));
}

void KvTimeStamp::localToUniversal() {
  struct tm t = toTm(*this);
  const int ms = millisecond();
  const time_t seconds = mktime(&t);  // the zone's rules at that date, daylight saving included
  struct tm utc;
  if (!gmtime_r(&seconds, &utc)) return;
  setFromCalendar(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                  utc.tm_sec > 59 ? 59 : utc.tm_sec, ms);
}

void KvTimeStamp::universalToLocal() {
  struct tm t = toTm(*this);
  const int ms = millisecond();
  const time_t seconds = timegm(&t);
  struct tm local;
  if (!localtime_r(&seconds, &local)) return;
  setFromCalendar(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec, ms);
}

void KvTimeStamp::setFromUnixSeconds(int64_t seconds) {
  if (seconds == -1) return;
  const int64_t days = seconds / 86400;
  const int64_t ms = (seconds - days * 86400) * 1000;
  if (ms < 0 || days > int64_t(UINT32_MAX - kUnixEpochDay)) return;
  julianDay_ = uint32_t(days);
  msec_ = uint32_t(ms);
  KvTimeStamp epoch;
  epoch.setJulianDayAndMs(kUnixEpochDay, 0);
  *this += epoch;
}

int64_t KvTimeStamp::toUnixSeconds() const {
  if (julianDay_ < kUnixEpochDay) return -1;
  const int64_t total = int64_t(julianDay_ - kUnixEpochDay) * kMsPerDay + msec_;
  return total / kMsPerDay * 86400 + total % kMsPerDay / 1000;
}

void KvTimeStamp::format(const KvString& pattern, KvString& out) const {
  if (pattern.isEmpty()) return;
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  std::wstring widePattern;
  for (KvChar c : pattern.view())
    widePattern.push_back(wchar_t(c));
  struct tm t = toTm(*this);
  t.tm_isdst = 0;
  int16_t month, day, year;
  getDate(month, day, year);
  // The true day of the year, not a fixed 0: a pattern with %j or %U would print a wrong date.
  KvTimeStamp first;
  first.setDate(1, 1, year);
  t.tm_yday = int(julianDay_) - int(first.julianDay_);
  wchar_t buffer[256];
  const size_t n = cLocale ? wcsftime_l(buffer, 256, widePattern.c_str(), &t, cLocale)
                           : wcsftime(buffer, 256, widePattern.c_str(), &t);
  if (n == 0) return;
  std::u16string text;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t c = uint32_t(buffer[i]);
    if (c > 0xFFFF) {
      text.push_back(KvChar(0xD7C0 + (c >> 10)));
      text.push_back(KvChar(0xDC00 | (c & 0x3FF)));
    } else {
      text.push_back(KvChar(c));
    }
  }
  out = KvString(std::u16string_view(text));
}

void KvTimeStamp::ctimeText(KvString& out) const {
  const time_t seconds = time_t(toUnixSeconds());
  char buffer[64];
  if (!ctime_r(&seconds, buffer)) return;
  std::u16string text;
  for (const char* p = buffer; *p && *p != '\n'; ++p)
    text.push_back(KvChar(uint8_t(*p)));
  out = KvString(std::u16string_view(text));
}
