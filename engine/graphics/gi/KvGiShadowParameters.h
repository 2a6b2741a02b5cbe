// The shadow settings that lights and the sun keep and hand whole to the light traits.
#ifndef KV_GI_SHADOW_PARAMETERS_H
#define KV_GI_SHADOW_PARAMETERS_H

#include <cstdint>

struct KvGiShadowParameters {
  // Shadow types: ray traced, shadow map, sampled (the default).
  enum ShadowType : int32_t { kShadowsRayTraced = 0, kShadowMaps = 1, kAreaSampled = 2 };
  // Shapes of an extended light source.
  enum ExtendedLightShape : int32_t {
    kLinear = 0,
    kRectangle = 1,
    kDisk = 2,
    kCylinder = 3,
    kSphere = 4
  };

  bool shadowsOn = true;
  uint8_t shadowSoftness = 1;
  // Whether the extended light shape is shown.
  bool shapeVisibility = false;
  int32_t shadowType = kAreaSampled;
  // A power of two from 64 to 4096 wherever a file gives it.
  uint16_t shadowMapSize = 256;
  uint16_t shadowSamples = 16;
  int32_t extendedLightShape = kSphere;
  double extendedLightLength = 0.0;
  double extendedLightWidth = 0.0;
  double extendedLightRadius = 0.0;

  bool operator==(const KvGiShadowParameters& other) const = default;
};

#endif  // KV_GI_SHADOW_PARAMETERS_H
