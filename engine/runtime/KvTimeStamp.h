#ifndef KV_TIME_STAMP_H
#define KV_TIME_STAMP_H

#include <cstdint>

class KvString;

// A date and time: a Julian day number (2440588 is 1 January 1970) and the milliseconds since
// midnight. Whether it is local or universal time is the caller's knowledge.
class KvTimeStamp {
 public:
  enum Kind { kZero = 0, kLocalNow = 2, kUniversalNow = 3 };
  explicit KvTimeStamp(int kind = kZero);

  uint32_t julianDay() const { return julianDay_; }
  uint32_t msecPastMidnight() const { return msec_; }
  void setJulianDayAndMs(uint32_t day, uint32_t ms);
  double julianFraction() const;
  // A negative value, or one that no day number can hold, leaves the value unchanged.
  void setJulianFraction(double value);

  bool operator==(const KvTimeStamp& o) const {
    return julianDay_ == o.julianDay_ && msec_ == o.msec_;
  }
  bool operator<(const KvTimeStamp& o) const;

  void getDate(int16_t& month, int16_t& day, int16_t& year) const;
  int16_t month() const;
  int16_t day() const;
  int16_t year() const;
  // Month 1..12, day 1..31, year above 0, else eOutOfRange; the day is not checked against the
  // month's length.
  void setDate(int month, int day, int year);

  void getTime(int16_t& hour, int16_t& minute, int16_t& second, int16_t& millisecond) const;
  int16_t hour() const { return int16_t(msec_ / 3600000); }
  int16_t minute() const { return int16_t(msec_ / 60000 % 60); }
  int16_t second() const { return int16_t(msec_ / 1000 % 60); }
  int16_t millisecond() const { return int16_t(msec_ % 1000); }
  // Applied in the order hour, minute, second, millisecond, each checked just before it is
  // applied: a failure keeps the components applied before it.
  void setTime(int hour, int minute, int second, int millisecond);
  void setHour(int hour);
  void setMinute(int minute);
  void setSecond(int second);
  void setMillisecond(int millisecond);
  int16_t dayOfWeek() const { return int16_t((julianDay_ + 1) % 7); }  // 0 is Sunday

  KvTimeStamp& operator+=(const KvTimeStamp& other);
  KvTimeStamp& operator-=(const KvTimeStamp& other);

  void setToLocalNow();
  void setToUniversalNow();
  void localToUniversal();
  void universalToLocal();

  // -1 and times before 1970 leave the value unchanged.
  void setFromUnixSeconds(int64_t seconds);
  // -1 for a day before 1 January 1970.
  int64_t toUnixSeconds() const;
  // strftime patterns in the "C" locale; an empty pattern or result leaves out unchanged.
  void format(const KvString& pattern, KvString& out) const;
  void ctimeText(KvString& out) const;

 private:
  void setFromCalendar(int64_t year, int month, int day, int hour, int minute, int second, int ms);
  uint32_t julianDay_ = 0;
  uint32_t msec_ = 0;
};

#endif  // KV_TIME_STAMP_H
