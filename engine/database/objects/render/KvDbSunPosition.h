// Where the sun stands for a local date and time at the drawing's location: the solar position
// algorithm of the NOAA solar calculator (after Meeus). Angles are degrees unless named radians.
#ifndef KV_DB_SUN_POSITION_H
#define KV_DB_SUN_POSITION_H

#include <cstdint>

#include "KvDbDate.h"
#include "KvGeVector3d.h"

struct KvDbSunAngles {
  // Degrees in [-180, 180).
  double azimuth = 0.0;
  // Degrees above the horizon, corrected for refraction.
  double altitude = 0.0;
  // Unit vector towards the sun.
  KvGeVector3d direction;
};

// The local date-time moved to universal time by the time zone code (hours * 1000 + minutes * 10).
// Codes with hours outside -12..13 or minutes other than 0 and 30 leave it unchanged.
KvDbDate kvdbSunLocalToUniversal(const KvDbDate& local, int32_t timeZone);
// The Julian day at 0:00 of a calendar date.
double kvdbJulianDay(int32_t year, int32_t month, int32_t day);
// The steps of the position, in Julian centuries since J2000.0 where they take T.
double kvdbSunMeanLongitude(double t);
double kvdbSunEquationOfCenter(double t, double meanAnomaly);
double kvdbObliquityCorrected(double t);
double kvdbSunDeclination(double t, double meanLongitude, double equationOfCenter);
// Minutes.
double kvdbEquationOfTime(double t, double meanLongitude, double meanAnomaly);
// Minutes after local midnight of the day; a negative value stays negative.
double kvdbTrueSolarTime(int32_t hour, int32_t minute, int32_t second, double equationOfTime,
                         double longitude);
double kvdbSolarZenith(double latitude, double declination, double hourAngle);
double kvdbRefractionCorrection(double zenith);
// The solar azimuth in [0, 360), from the zenith without refraction.
double kvdbSolarAzimuth(double latitude, double zenith, double declination, double hourAngle);

// The whole computation for a local date-time; north is the drawing's NORTHDIRECTION (radians).
KvDbSunAngles kvdbSunPosition(const KvDbDate& local, bool daylightSaving, double longitude,
                              double latitude, int32_t timeZone, double north);
// The unit vector towards the sun for angles in degrees and north in radians.
KvGeVector3d kvdbSunDirectionVector(double altitude, double azimuth, double north);
// The inverse of kvdbSunDirectionVector: azimuth and altitude in degrees.
void kvdbSunAnglesFromDirection(const KvGeVector3d& direction, double north, double& azimuth,
                                double& altitude);

#endif  // KV_DB_SUN_POSITION_H
