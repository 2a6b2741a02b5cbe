// The traits through which a light hands itself to the graphics system. A traits object that
// takes light values offers KvGiStandardLightTraits (asked for through the runtime's class
// query); one for a distant light, the sun among them, is a KvGiDistantLightTraits as well, and
// those of point, spot and web lights are KvGiPointLightTraits, KvGiSpotLightTraits and
// KvGiWebLightTraits.
#ifndef KV_GI_LIGHT_TRAITS_H
#define KV_GI_LIGHT_TRAITS_H

#include <array>
#include <cstdint>

#include "KvCmEntityColor.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvGiShadowParameters.h"
#include "KvGiSubEntityTraits.h"
#include "KvRxClass.h"
#include "KvString.h"

class KvGiLightTraits : public KvGiDrawableTraits {
  KV_RX_DECLARE_MEMBERS(KvGiLightTraits)
 public:
  virtual void setOn(bool on) = 0;
  virtual void setIntensity(double intensity) = 0;
  virtual void setColor(const KvCmEntityColor& color) = 0;
  // The whole record at once.
  virtual void setShadowParameters(const KvGiShadowParameters& parameters) = 0;
};

class KvGiStandardLightTraits : public KvGiLightTraits {
  KV_RX_DECLARE_MEMBERS(KvGiStandardLightTraits)
};

// How a point or spot light fades with distance.
struct KvGiLightAttenuation {
  enum AttenuationType : int32_t { kNone = 0, kInverseLinear = 1, kInverseSquare = 2 };
  int32_t attenuationType = kNone;
  bool useLimits = false;
  // Drawing units.
  double startLimit = 1.0;
  double endLimit = 10.0;

  bool operator==(const KvGiLightAttenuation& other) const = default;
};

// Red, green and blue of a lamp, each in 0-1.
using KvGiLampColor = std::array<double, 3>;

class KvGiDistantLightTraits : public KvGiStandardLightTraits {
  KV_RX_DECLARE_MEMBERS(KvGiDistantLightTraits)
 public:
  // Towards the light.
  virtual void setDirection(const KvGeVector3d& direction) = 0;
  virtual void setIsSunlight(bool sunlight) = 0;
  // Photometric lights only: the intensity in candela and the lamp's colour.
  virtual void setPhysicalIntensity(double candela) = 0;
  virtual void setLampColor(const KvGiLampColor& color) = 0;
};

class KvGiPointLightTraits : public KvGiStandardLightTraits {
  KV_RX_DECLARE_MEMBERS(KvGiPointLightTraits)
 public:
  virtual void setPosition(const KvGePoint3d& position) = 0;
  // The whole record at once.
  virtual void setAttenuation(const KvGiLightAttenuation& attenuation) = 0;
  // Photometric lights only.
  virtual void setPhysicalIntensity(double candela) = 0;
  virtual void setLampColor(const KvGiLampColor& color) = 0;
  virtual void setHasTarget(bool hasTarget) = 0;
  // Given only when the light has a target.
  virtual void setTargetLocation(const KvGePoint3d& target) = 0;
};

// A photometric web light: a point light whose distribution comes from a photometric web file.
class KvGiWebLightTraits : public KvGiPointLightTraits {
  KV_RX_DECLARE_MEMBERS(KvGiWebLightTraits)
 public:
  virtual void setWebFile(const KvString& fileName) = 0;
  // Rotations about X, Y and Z as the light keeps them.
  virtual void setWebRotation(const KvGeVector3d& rotation) = 0;
  // What the web file gives, when it could be read: the peak candela, the file's photometric
  // type, its symmetry (0 none, 1 bilateral, 2 quadrant, 3 one horizontal angle) and whether its
  // horizontal angles run from 90 to 270 degrees.
  virtual void setWebPeakValue(double candela) = 0;
  virtual void setWebPhotometricType(int32_t type) = 0;
  virtual void setWebSymmetry(int32_t symmetry) = 0;
  virtual void setWebHorizontal90To270(bool from90) = 0;
};

class KvGiSpotLightTraits : public KvGiStandardLightTraits {
  KV_RX_DECLARE_MEMBERS(KvGiSpotLightTraits)
 public:
  virtual void setPosition(const KvGePoint3d& position) = 0;
  virtual void setTargetLocation(const KvGePoint3d& target) = 0;
  virtual void setAttenuation(const KvGiLightAttenuation& attenuation) = 0;
  // Radians; together, since the falloff never lies inside the hotspot.
  virtual void setHotspotAndFalloff(double hotspot, double falloff) = 0;
  // Photometric lights only.
  virtual void setPhysicalIntensity(double candela) = 0;
  virtual void setLampColor(const KvGiLampColor& color) = 0;
};

#endif  // KV_GI_LIGHT_TRAITS_H
