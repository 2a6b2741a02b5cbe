// What a sky background needs of the sun: the sky's look and the direction towards the sun.
#ifndef KV_GI_SKY_PARAMETERS_H
#define KV_GI_SKY_PARAMETERS_H

#include <cstdint>

#include "KvCmEntityColor.h"
#include "KvGeVector3d.h"

struct KvGiSkyParameters {
  bool illumination = false;
  double intensityFactor = 1.0;
  double haze = 0.0;
  double horizonHeight = 0.0;
  double horizonBlur = 0.1;
  KvCmEntityColor groundColor{0xC2808080u};
  KvCmEntityColor nightColor{0xC2010205u};
  bool aerialPerspective = false;
  double visibilityDistance = 10000.0;
  double diskScale = 4.0;
  double glowIntensity = 1.0;
  double diskIntensity = 1.0;
  int16_t solarDiskSamples = 8;
  KvGeVector3d sunDirection{0.35, 1.0, -0.25};
  double redBlueShift = 0.0;
  double saturation = 1.0;

  bool operator==(const KvGiSkyParameters& other) const;
};

// Exact, field by field.
inline bool KvGiSkyParameters::operator==(const KvGiSkyParameters& other) const {
  const KvGeVector3d& a = sunDirection;
  const KvGeVector3d& b = other.sunDirection;
  return illumination == other.illumination && intensityFactor == other.intensityFactor &&
         haze == other.haze && horizonHeight == other.horizonHeight &&
         horizonBlur == other.horizonBlur && groundColor == other.groundColor &&
         nightColor == other.nightColor && aerialPerspective == other.aerialPerspective &&
         visibilityDistance == other.visibilityDistance && diskScale == other.diskScale &&
         glowIntensity == other.glowIntensity && diskIntensity == other.diskIntensity &&
         solarDiskSamples == other.solarDiskSamples && a.x == b.x && a.y == b.y && a.z == b.z &&
         redBlueShift == other.redBlueShift && saturation == other.saturation;
}

#endif  // KV_GI_SKY_PARAMETERS_H
