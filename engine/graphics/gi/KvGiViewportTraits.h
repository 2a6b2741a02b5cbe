#ifndef KV_GI_VIEWPORT_TRAITS_H
#define KV_GI_VIEWPORT_TRAITS_H

#include <cstdint>

#include "KvCmEntityColor.h"
#include "KvGiSubEntityTraits.h"
#include "KvRxClass.h"
#include "KvRxObject.h"

class KvGiToneOperatorParameters;

// The traits of a view: how it lights and renders what it shows. Views and viewports hand their
// look to it before they are drawn; ids are those of database objects (null for none).
class KvGiViewportTraits : public KvGiDrawableTraits {
  KV_RX_DECLARE_MEMBERS(KvGiViewportTraits)
 public:
  enum DefaultLightingType : int32_t {
    kOneDistantLight = 0,
    kTwoDistantLights = 1,
    kBackLighting = 2,
  };

  virtual void setVisualStyle(KvGiObjectId visualStyle) = 0;
  virtual void setSun(KvGiObjectId sun) = 0;
  virtual void setBackground(KvGiObjectId background) = 0;
  virtual void setDefaultLightingOn(bool on) = 0;
  virtual void setDefaultLightingType(DefaultLightingType type) = 0;
  virtual void setAmbientLightColor(const KvCmEntityColor& color) = 0;
  virtual void setBrightness(double brightness) = 0;
  virtual void setContrast(double contrast) = 0;
  virtual void setRenderEnvironment(KvGiObjectId renderEnvironment) = 0;
  virtual void setRenderSettings(KvGiObjectId renderSettings) = 0;
  // The traits keep their own copy of the parameters.
  virtual void setToneOperatorParameters(const KvGiToneOperatorParameters& parameters) = 0;
};

#endif  // KV_GI_VIEWPORT_TRAITS_H
