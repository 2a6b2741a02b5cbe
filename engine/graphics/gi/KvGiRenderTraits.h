// The traits through which the drawing's render presets, render environment and view
// backgrounds hand their values to the graphics system. None of these objects draws geometry: a
// traits object that takes their values offers the interface (asked for through the runtime's
// class query) and receives them in the order the interface lists them.
#ifndef KV_GI_RENDER_TRAITS_H
#define KV_GI_RENDER_TRAITS_H

#include <cstdint>

#include "KvCmEntityColor.h"
#include "KvGiMaterialTexture.h"
#include "KvGiSkyParameters.h"
#include "KvGiSubEntityTraits.h"
#include "KvRxClass.h"
#include "KvString.h"

// What every render preset sets.
class KvGiRenderSettingsTraits : public KvGiDrawableTraits {
  KV_RX_DECLARE_MEMBERS(KvGiRenderSettingsTraits)
 public:
  virtual void setMaterialEnabled(bool enabled) = 0;
  virtual void setTextureSampling(bool sampling) = 0;
  virtual void setBackFacesEnabled(bool enabled) = 0;
  virtual void setShadowsEnabled(bool enabled) = 0;
  virtual void setDiagnosticBackgroundEnabled(bool enabled) = 0;
  // The length of one drawing unit in metres.
  virtual void setModelScaleFactor(double metres) = 0;
};

class KvGiMentalRayRenderSettingsTraits : public KvGiRenderSettingsTraits {
  KV_RX_DECLARE_MEMBERS(KvGiMentalRayRenderSettingsTraits)
 public:
  virtual void setSampling(int32_t minimum, int32_t maximum) = 0;
  virtual void setSamplingFilter(int16_t type, double width, double height) = 0;
  virtual void setSamplingContrastColor(float red, float green, float blue, float alpha) = 0;
  virtual void setShadowMode(int16_t mode) = 0;
  virtual void setShadowMapsEnabled(bool enabled) = 0;
  virtual void setRayTracingEnabled(bool enabled) = 0;
  virtual void setRayTraceDepth(int32_t reflections, int32_t refractions, int32_t maximum) = 0;
  virtual void setGlobalIlluminationEnabled(bool enabled) = 0;
  virtual void setGISampleCount(int32_t count) = 0;
  virtual void setGISampleRadiusEnabled(bool enabled) = 0;
  virtual void setGISampleRadius(double radius) = 0;
  virtual void setGIPhotonsPerLight(int32_t photons) = 0;
  virtual void setPhotonTraceDepth(int32_t reflections, int32_t refractions, int32_t maximum) = 0;
  virtual void setFinalGatheringEnabled(bool enabled) = 0;
  virtual void setFGRayCount(int32_t rays) = 0;
  virtual void setFGRadiusState(bool minimumUsed, bool maximumUsed, bool inPixels) = 0;
  virtual void setFGRadius(double minimum, double maximum) = 0;
  virtual void setLightLuminanceScale(double scale) = 0;
  virtual void setDiagnosticMode(int16_t mode) = 0;
  virtual void setDiagnosticGridMode(int16_t mode, float size) = 0;
  virtual void setDiagnosticPhotonMode(int16_t mode) = 0;
  virtual void setDiagnosticBSPMode(int16_t mode) = 0;
  virtual void setExportMIEnabled(bool enabled) = 0;
  virtual void setExportMIFileName(const KvString& fileName) = 0;
  virtual void setTileSize(int32_t size) = 0;
  virtual void setTileOrder(int16_t order) = 0;
  virtual void setMemoryLimit(int32_t limit) = 0;
  virtual void setEnergyMultiplier(float multiplier) = 0;
  virtual void setExposureType(int16_t type) = 0;
  virtual void setFinalGatheringMode(int16_t mode) = 0;
  virtual void setShadowSamplingMultiplier(double factor) = 0;
  virtual void setExportMIMode(int16_t mode) = 0;
};

class KvGiRapidRTRenderSettingsTraits : public KvGiRenderSettingsTraits {
  KV_RX_DECLARE_MEMBERS(KvGiRapidRTRenderSettingsTraits)
 public:
  virtual void setRenderTarget(int32_t target) = 0;
  virtual void setRenderLevel(int32_t level) = 0;
  virtual void setRenderTime(int32_t time) = 0;
  virtual void setLightingModel(int32_t model) = 0;
  virtual void setFilterType(int32_t type) = 0;
  virtual void setFilterWidth(float width) = 0;
  virtual void setFilterHeight(float height) = 0;
};

class KvGiSolidBackgroundTraits : public KvGiDrawableTraits {
  KV_RX_DECLARE_MEMBERS(KvGiSolidBackgroundTraits)
 public:
  virtual void setColorSolid(const KvCmEntityColor& color) = 0;
};

class KvGiGradientBackgroundTraits : public KvGiDrawableTraits {
  KV_RX_DECLARE_MEMBERS(KvGiGradientBackgroundTraits)
 public:
  virtual void setColorTop(const KvCmEntityColor& color) = 0;
  virtual void setColorMiddle(const KvCmEntityColor& color) = 0;
  virtual void setColorBottom(const KvCmEntityColor& color) = 0;
  virtual void setHorizon(double horizon) = 0;
  virtual void setHeight(double height) = 0;
  virtual void setRotation(double rotation) = 0;
};

class KvGiImageBackgroundTraits : public KvGiDrawableTraits {
  KV_RX_DECLARE_MEMBERS(KvGiImageBackgroundTraits)
 public:
  virtual void setImageFilename(const KvString& fileName) = 0;
  virtual void setFitToScreen(bool fit) = 0;
  virtual void setMaintainAspectRatio(bool keep) = 0;
  virtual void setUseTiling(bool tiling) = 0;
  virtual void setXOffset(double offset) = 0;
  virtual void setYOffset(double offset) = 0;
  virtual void setXScale(double scale) = 0;
  virtual void setYScale(double scale) = 0;
};

class KvGiGroundPlaneBackgroundTraits : public KvGiDrawableTraits {
  KV_RX_DECLARE_MEMBERS(KvGiGroundPlaneBackgroundTraits)
 public:
  virtual void setColorSkyZenith(const KvCmEntityColor& color) = 0;
  virtual void setColorSkyHorizon(const KvCmEntityColor& color) = 0;
  virtual void setColorUndergroundHorizon(const KvCmEntityColor& color) = 0;
  virtual void setColorUndergroundAzimuth(const KvCmEntityColor& color) = 0;
  virtual void setColorGroundPlaneNear(const KvCmEntityColor& color) = 0;
  virtual void setColorGroundPlaneFar(const KvCmEntityColor& color) = 0;
};

class KvGiSkyBackgroundTraits : public KvGiDrawableTraits {
  KV_RX_DECLARE_MEMBERS(KvGiSkyBackgroundTraits)
 public:
  // The whole record at once.
  virtual void setSkyParameters(const KvGiSkyParameters& parameters) = 0;
};

class KvGiIBLBackgroundTraits : public KvGiDrawableTraits {
  KV_RX_DECLARE_MEMBERS(KvGiIBLBackgroundTraits)
 public:
  virtual void setEnable(bool enabled) = 0;
  virtual void setIBLImageName(const KvString& fileName) = 0;
  virtual void setRotation(double rotation) = 0;
  virtual void setDisplayImage(bool display) = 0;
  // The background shown behind the image when it is not displayed; null for none.
  virtual void setSecondaryBackground(KvGiObjectId background) = 0;
};

// Fog and the environment image of a render environment.
class KvGiRenderEnvironmentTraits : public KvGiDrawableTraits {
  KV_RX_DECLARE_MEMBERS(KvGiRenderEnvironmentTraits)
 public:
  virtual void setFogEnabled(bool enabled) = 0;
  virtual void setFogBackgroundEnabled(bool enabled) = 0;
  virtual void setFogColor(const KvCmEntityColor& color) = 0;
  virtual void setNearDistance(double distance) = 0;
  virtual void setFarDistance(double distance) = 0;
  virtual void setFogDensityNear(double density) = 0;
  virtual void setFogDensityFar(double density) = 0;
  // Null for none; the traits keep their own reference.
  virtual void setEnvironmentMap(const KvGiMaterialTexture* map) = 0;
};

#endif  // KV_GI_RENDER_TRAITS_H
