#include "KvDbSunPosition.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int64_t kMsPerDay = 86400000;
constexpr int64_t kMsPerHour = 3600000;

double rad(double degrees) { return degrees * kPi / 180.0; }
double deg(double radians) { return radians * 180.0 / kPi; }

// Moves a date-time by a signed number of milliseconds, carrying over midnight. Nothing goes
// before day 0, which the position reads as 1 January 1990 anyway.
KvDbDate shifted(const KvDbDate& date, int64_t ms) {
  int64_t total = int64_t(date.julianDay()) * kMsPerDay + int64_t(date.msecPastMidnight()) + ms;
  total = std::max<int64_t>(total, 0);
  KvDbDate moved;
  moved.setJulianDayAndMs(uint32_t(total / kMsPerDay), uint32_t(total % kMsPerDay));
  return moved;
}

}  // namespace

KvDbDate kvdbSunLocalToUniversal(const KvDbDate& local, int32_t timeZone) {
  const int32_t hours = timeZone / 1000;
  const int32_t tenths = timeZone / 10;
  const int32_t minutes = std::abs(tenths) % 100;
  if (hours < -12 || hours > 13 || (minutes != 0 && minutes != 30)) return local;
  const int64_t offset = int64_t(std::abs(hours)) * kMsPerHour + int64_t(minutes) * 60000;
  return shifted(local, tenths > 0 ? -offset : offset);
}

double kvdbJulianDay(int32_t year, int32_t month, int32_t day) {
  if (month <= 2) {
    year -= 1;
    month += 12;
  }
  const double a = std::floor(year / 100.0);
  return std::floor(365.25 * (year + 4716)) + std::floor(30.6001 * (month + 1)) + day +
         (2.0 - a + std::floor(a / 4.0)) - 1524.5;
}

double kvdbSunMeanLongitude(double t) {
  double l0 = 280.46646 + t * (36000.76983 + 0.0003032 * t);
  while (l0 > 360.0)
    l0 -= 360.0;
  while (l0 < 0.0)
    l0 += 360.0;
  return l0;
}

double kvdbSunEquationOfCenter(double t, double meanAnomaly) {
  const double m = rad(meanAnomaly);
  return std::sin(m) * (1.914602 - t * (0.004817 + 0.000014 * t)) +
         std::sin(2.0 * m) * (0.019993 - 0.000101 * t) + std::sin(3.0 * m) * 0.000289;
}

namespace {

double omegaOf(double t) { return 125.04 - 1934.136 * t; }

}  // namespace

double kvdbObliquityCorrected(double t) {
  const double e0 =
      23.0 + (26.0 + (21.448 - t * (46.815 + t * (0.00059 - t * 0.001813))) / 60.0) / 60.0;
  return e0 + 0.00256 * std::cos(rad(omegaOf(t)));
}

double kvdbSunDeclination(double t, double meanLongitude, double equationOfCenter) {
  const double omega = omegaOf(t);
  const double lambda = meanLongitude + equationOfCenter - 0.00569 - 0.00478 * std::sin(rad(omega));
  return deg(std::asin(std::sin(rad(kvdbObliquityCorrected(t))) * std::sin(rad(lambda))));
}

double kvdbEquationOfTime(double t, double meanLongitude, double meanAnomaly) {
  const double e = 0.016708634 - t * (0.000042037 + 0.0000001267 * t);
  const double half = std::tan(rad(kvdbObliquityCorrected(t)) / 2.0);
  const double y = half * half;
  const double l = rad(meanLongitude);
  const double m = rad(meanAnomaly);
  return 4.0 * deg(y * std::sin(2.0 * l) - 2.0 * e * std::sin(m) +
                   4.0 * e * y * std::sin(m) * std::cos(2.0 * l) - 0.5 * y * y * std::sin(4.0 * l) -
                   1.25 * e * e * std::sin(2.0 * m));
}

double kvdbTrueSolarTime(int32_t hour, int32_t minute, int32_t second, double equationOfTime,
                         double longitude) {
  double tst = hour * 60.0 + minute + second / 60.0 + equationOfTime + 4.0 * longitude;
  while (tst > 1440.0)
    tst -= 1440.0;
  return tst;
}

double kvdbSolarZenith(double latitude, double declination, double hourAngle) {
  const double c = std::sin(rad(latitude)) * std::sin(rad(declination)) +
                   std::cos(rad(latitude)) * std::cos(rad(declination)) * std::cos(rad(hourAngle));
  return deg(std::acos(std::clamp(c, -1.0, 1.0)));
}

double kvdbRefractionCorrection(double zenith) {
  const double a = 90.0 - zenith;
  if (a > 85.0) return 0.0;
  const double te = std::tan(rad(a));
  if (a > 5.0) return (58.1 / te - 0.07 / std::pow(te, 3) + 0.000086 / std::pow(te, 5)) / 3600.0;
  if (a > -0.575) return (1735.0 + a * (-518.2 + a * (103.4 + a * (-12.79 + a * 0.711)))) / 3600.0;
  return (-20.774 / te) / 3600.0;
}

double kvdbSolarAzimuth(double latitude, double zenith, double declination, double hourAngle) {
  const double d = std::cos(rad(latitude)) * std::sin(rad(zenith));
  if (std::fabs(d) <= 0.001) return latitude > 0.0 ? 180.0 : 0.0;
  const double c =
      std::clamp((std::sin(rad(latitude)) * std::cos(rad(zenith)) - std::sin(rad(declination))) / d,
                 -1.0, 1.0);
  double az = 180.0 - deg(std::acos(c));
  if (hourAngle > 0.0) az = -az;
  if (az < 0.0) az += 360.0;
  return az;
}

KvDbSunAngles kvdbSunPosition(const KvDbDate& local, bool daylightSaving, double longitude,
                              double latitude, int32_t timeZone, double north) {
  KvDbDate when = kvdbSunLocalToUniversal(local, timeZone);
  // The hour moves with the sign of the zone.
  if (daylightSaving) when = shifted(when, timeZone >= 0 ? kMsPerHour : -kMsPerHour);
  int16_t month = 1, day = 1, year = 1990;
  if (when.julianDay() != 0) when.getDate(month, day, year);
  const int32_t hour = when.hour();
  const int32_t minute = when.minute();
  const int32_t second = when.second();

  const double jd = kvdbJulianDay(year, month, day);
  const double t = (jd + (hour + minute / 60.0 + second / 3600.0) / 24.0 - 2451545.0) / 36525.0;
  const double l0 = kvdbSunMeanLongitude(t);
  const double m = 357.52911 + t * (35999.05029 - 0.0001537 * t);
  const double c = kvdbSunEquationOfCenter(t, m);
  const double declination = kvdbSunDeclination(t, l0, c);
  const double eot = kvdbEquationOfTime(t, l0, m);
  const double tst = kvdbTrueSolarTime(hour, minute, second, eot, longitude);
  double h = tst / 4.0 - 180.0;
  if (h < -180.0) h += 360.0;
  const double zenith = kvdbSolarZenith(latitude, declination, h);

  KvDbSunAngles angles;
  angles.altitude = 90.0 - (zenith - kvdbRefractionCorrection(zenith));
  angles.azimuth = kvdbSolarAzimuth(latitude, zenith, declination, h) - 360.0;
  if (angles.azimuth < -180.0) angles.azimuth += 360.0;
  angles.direction = kvdbSunDirectionVector(angles.altitude, angles.azimuth, north);
  return angles;
}

KvGeVector3d kvdbSunDirectionVector(double altitude, double azimuth, double north) {
  const KvGeVector3d xAxis(1.0, 0.0, 0.0);
  const KvGeVector3d zAxis(0.0, 0.0, 1.0);
  KvGeVector3d v(0.0, 1.0, 0.0);
  v.turnBy(rad(altitude), xAxis);
  v.turnBy(rad(azimuth), zAxis);
  v.turnBy(north, zAxis);
  v.x = -v.x;
  return v;
}

void kvdbSunAnglesFromDirection(const KvGeVector3d& direction, double north, double& azimuth,
                                double& altitude) {
  const KvGeVector3d zAxis(0.0, 0.0, 1.0);
  KvGeVector3d w(-direction.x, direction.y, direction.z);
  w.turnBy(-north, zAxis);
  azimuth = -deg(std::atan2(w.x, w.y));
  w.turnBy(-rad(azimuth), zAxis);
  altitude = deg(std::atan2(w.z, w.y));
}
