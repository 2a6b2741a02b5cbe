// The traits through which a light hands itself to the graphics system. A traits object that
// takes light values offers KvGiStandardLightTraits (asked for through the runtime's class
// query); one for a distant light, the sun among them, is a KvGiDistantLightTraits as well.
#pragma once

#include "KvCmEntityColor.h"
#include "KvGeVector3d.h"
#include "KvGiShadowParameters.h"
#include "KvGiSubEntityTraits.h"
#include "KvRxClass.h"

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

class KvGiDistantLightTraits : public KvGiStandardLightTraits {
  KV_RX_DECLARE_MEMBERS(KvGiDistantLightTraits)
 public:
  // Towards the light.
  virtual void setDirection(const KvGeVector3d& direction) = 0;
  virtual void setIsSunlight(bool sunlight) = 0;
};
