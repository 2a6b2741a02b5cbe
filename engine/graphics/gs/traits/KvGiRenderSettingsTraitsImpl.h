#ifndef KV_GI_RENDER_SETTINGS_TRAITS_IMPL_H
#define KV_GI_RENDER_SETTINGS_TRAITS_IMPL_H

#include <cstdint>

#include "KvCmEntityColor.h"
#include "KvGiBackgroundTraitsImpl.h"
#include "KvGiMaterialTexture.h"
#include "KvGiRenderTraits.h"
#include "KvRxClass.h"
#include "KvRxObject.h"
#include "KvString.h"

// What every render preset says. The renderer records derive from it virtually, so a record
// that serves both renderers holds it once.
class KvGiRenderSettingsTraitsData {
 public:
  virtual ~KvGiRenderSettingsTraitsData() = default;

  bool materialsEnabled = true;
  bool textureSampling = true;
  bool backFacesEnabled = true;
  bool shadowsEnabled = true;
  // While set, the render-settings properties draw a diagnostic test background.
  bool diagnosticBackgroundEnabled = false;
  // Metres per drawing unit.
  double unitScale = 1.0;
};

class KvGiMentalRayRenderSettingsTraitsData : public virtual KvGiRenderSettingsTraitsData {
 public:
  int32_t samplingMin = -1;
  int32_t samplingMax = 0;
  int32_t samplingFilterType = 0;
  double samplingFilterWidth = 1.0;
  double samplingFilterHeight = 1.0;
  // Red, green, blue, alpha.
  float samplingContrastColor[4] = {0.1f, 0.1f, 0.1f, 0.1f};
  int32_t shadowMode = 0;
  bool shadowMapsEnabled = true;
  bool rayTracingEnabled = true;
  // Reflection, refraction, total.
  int32_t rayTraceDepth[3] = {2, 2, 4};
  bool globalIlluminationEnabled = false;
  int32_t giSampleCount = 500;
  bool giSampleRadiusEnabled = false;
  double giSampleRadius = 1.0;
  int32_t giPhotonsPerLight = 10000;
  // Reflection, refraction, total.
  int32_t photonTraceDepth[3] = {5, 5, 5};
  bool finalGatheringEnabled = false;
  int32_t fgRayCount = 1000;
  // Minimum radius used, maximum radius used, radii in pixels.
  bool fgRadiusState[3] = {false, false, false};
  double fgMinRadius = 1.0;
  double fgMaxRadius = 1.0;
  double lightLuminanceScale = 1.0;
  int32_t diagnosticMode = 0;
  int32_t diagnosticGridMode = 0;
  float diagnosticGridSize = 10.0f;
  int32_t diagnosticPhotonMode = 0;
  int32_t diagnosticBSPMode = 0;
  bool exportMIEnabled = false;
  KvString miFileName;
  int32_t tileSize = 32;
  int32_t tileOrder = 0;
  int32_t memoryLimit = 1048;
  float energyMultiplier = 1.0f;
  int32_t mrReservedValue = 0;
  int32_t exposureType = 0;
  int32_t finalGatheringMode = 2;
  double shadowSamplingMultiplier = 1.0;
  int32_t exportMIMode = 0;
};

class KvGiRapidRTRenderSettingsTraitsData : public virtual KvGiRenderSettingsTraitsData {
 public:
  int32_t renderTarget = 0;
  int32_t renderLevel = 1;
  int32_t renderTime = 1;
  int32_t lightingModel = 1;
  int32_t filterType = 0;
  float filterWidth = 1.0f;
  float filterHeight = 1.0f;
};

struct KvGiRenderEnvironmentTraitsData {
  bool fogEnabled = false;
  bool fogBackgroundEnabled = false;
  KvCmEntityColor fogColor{0xC2808080u};
  double nearDistance = 0.0;
  double farDistance = 100.0;
  // Fog density in percent at the near and the far distance.
  double nearPercentage = 0.0;
  double farPercentage = 100.0;
  // The traits' own duplicate; null for none.
  KvSmartPtr<KvGiMaterialTexture> environmentMap;
};

void kvgiInitTraitsData(KvGiRenderSettingsTraitsData& data);
void kvgiInitTraitsData(KvGiMentalRayRenderSettingsTraitsData& data);
void kvgiInitTraitsData(KvGiRapidRTRenderSettingsTraitsData& data);
void kvgiInitTraitsData(KvGiRenderEnvironmentTraitsData& data);

// The operations every render preset shares, over a holder whose record derives from
// KvGiRenderSettingsTraitsData.
template <class Holder>
class KvGiRenderSettingsTraitsImplBase : public Holder {
 public:
  void setMaterialEnabled(bool v) override { assignMaterialsEnabled(v); }
  void setTextureSampling(bool v) override { assignTextureSampling(v); }
  void setBackFacesEnabled(bool v) override { assignBackFacesEnabled(v); }
  void setShadowsEnabled(bool v) override { assignShadowsEnabled(v); }
  void setDiagnosticBackgroundEnabled(bool v) override { assignDiagnosticBackgroundEnabled(v); }
  void setModelScaleFactor(double metres) override { assignUnitScale(metres); }

  virtual void assignMaterialsEnabled(bool v) { this->data_.materialsEnabled = v; }
  virtual bool materialsEnabled() const { return this->data_.materialsEnabled; }
  virtual void assignTextureSampling(bool v) { this->data_.textureSampling = v; }
  virtual bool textureSampling() const { return this->data_.textureSampling; }
  virtual void assignBackFacesEnabled(bool v) { this->data_.backFacesEnabled = v; }
  virtual bool backFacesEnabled() const { return this->data_.backFacesEnabled; }
  virtual void assignShadowsEnabled(bool v) { this->data_.shadowsEnabled = v; }
  virtual bool shadowsEnabled() const { return this->data_.shadowsEnabled; }
  virtual void assignDiagnosticBackgroundEnabled(bool v) {
    this->data_.diagnosticBackgroundEnabled = v;
  }
  virtual bool diagnosticBackgroundEnabled() const {
    return this->data_.diagnosticBackgroundEnabled;
  }
  virtual void assignUnitScale(double metres) { this->data_.unitScale = metres; }
  virtual double getUnitScale() const { return this->data_.unitScale; }
};

template <class Base>
class KvGiMentalRayRenderSettingsTraitsImplBase : public Base {
 public:
  void setSampling(int32_t mn, int32_t mx) override { assignSampling(mn, mx); }
  void setSamplingFilter(int16_t type, double w, double h) override {
    assignSamplingFilter(type, w, h);
  }
  void setSamplingContrastColor(float r, float g, float b, float a) override {
    assignSamplingContrastColor(r, g, b, a);
  }
  void setShadowMode(int16_t mode) override { assignShadowMode(mode); }
  void setShadowMapsEnabled(bool v) override { assignShadowMapsEnabled(v); }
  void setRayTracingEnabled(bool v) override { assignRayTracingEnabled(v); }
  void setRayTraceDepth(int32_t a, int32_t b, int32_t c) override { assignRayTraceDepth(a, b, c); }
  void setGlobalIlluminationEnabled(bool v) override { assignGlobalIlluminationEnabled(v); }
  void setGISampleCount(int32_t n) override { assignGISampleCount(n); }
  void setGISampleRadiusEnabled(bool v) override { assignGISampleRadiusEnabled(v); }
  void setGISampleRadius(double r) override { assignGISampleRadius(r); }
  void setGIPhotonsPerLight(int32_t n) override { assignGIPhotonsPerLight(n); }
  void setPhotonTraceDepth(int32_t a, int32_t b, int32_t c) override {
    assignPhotonTraceDepth(a, b, c);
  }
  void setFinalGatheringEnabled(bool v) override { assignFinalGatheringEnabled(v); }
  void setFGRayCount(int32_t n) override { assignFGRayCount(n); }
  void setFGRadiusState(bool a, bool b, bool c) override { assignFGRadiusState(a, b, c); }
  void setFGRadius(double mn, double mx) override { assignFGSampleRadius(mn, mx); }
  void setLightLuminanceScale(double s) override { assignLightLuminanceScale(s); }
  void setDiagnosticMode(int16_t m) override { assignDiagnosticMode(m); }
  void setDiagnosticGridMode(int16_t m, float size) override { assignDiagnosticGridMode(m, size); }
  void setDiagnosticPhotonMode(int16_t m) override { assignDiagnosticPhotonMode(m); }
  void setDiagnosticBSPMode(int16_t m) override { assignDiagnosticBSPMode(m); }
  void setExportMIEnabled(bool v) override { assignExportMIEnabled(v); }
  void setExportMIFileName(const KvString& name) override { assignMIFileName(name); }
  void setTileSize(int32_t n) override { assignTileSize(n); }
  void setTileOrder(int16_t o) override { assignTileOrder(o); }
  void setMemoryLimit(int32_t n) override { assignMemoryLimit(n); }
  void setEnergyMultiplier(float f) override { assignEnergyMultiplier(f); }
  void setExposureType(int16_t t) override { assignExposureType(t); }
  void setFinalGatheringMode(int16_t m) override { assignFinalGatheringMode(m); }
  void setShadowSamplingMultiplier(double f) override { assignShadowSamplingMultiplier(f); }
  void setExportMIMode(int16_t m) override { assignExportMIMode(m); }

  virtual void assignSampling(int32_t mn, int32_t mx) {
    this->data_.samplingMin = mn;
    this->data_.samplingMax = mx;
  }
  virtual void getSampling(int32_t& mn, int32_t& mx) const {
    mn = this->data_.samplingMin;
    mx = this->data_.samplingMax;
  }
  virtual void assignSamplingFilter(int32_t type, double w, double h) {
    this->data_.samplingFilterType = type;
    this->data_.samplingFilterWidth = w;
    this->data_.samplingFilterHeight = h;
  }
  virtual void getSamplingFilter(int32_t& type, double& w, double& h) const {
    type = this->data_.samplingFilterType;
    w = this->data_.samplingFilterWidth;
    h = this->data_.samplingFilterHeight;
  }
  virtual void assignSamplingContrastColor(float r, float g, float b, float a) {
    float* c = this->data_.samplingContrastColor;
    c[0] = r, c[1] = g, c[2] = b, c[3] = a;
  }
  virtual void getSamplingContrastColor(float& r, float& g, float& b, float& a) const {
    const float* c = this->data_.samplingContrastColor;
    r = c[0], g = c[1], b = c[2], a = c[3];
  }
  virtual void assignShadowMode(int32_t m) { this->data_.shadowMode = m; }
  virtual int32_t getShadowMode() const { return this->data_.shadowMode; }
  virtual void assignShadowMapsEnabled(bool v) { this->data_.shadowMapsEnabled = v; }
  virtual bool shadowMapsEnabled() const { return this->data_.shadowMapsEnabled; }
  virtual void assignRayTracingEnabled(bool v) { this->data_.rayTracingEnabled = v; }
  virtual bool rayTracingEnabled() const { return this->data_.rayTracingEnabled; }
  virtual void assignRayTraceDepth(int32_t reflection, int32_t refraction, int32_t total) {
    int32_t* d = this->data_.rayTraceDepth;
    d[0] = reflection, d[1] = refraction, d[2] = total;
  }
  virtual void getRayTraceDepth(int32_t& reflection, int32_t& refraction, int32_t& total) const {
    const int32_t* d = this->data_.rayTraceDepth;
    reflection = d[0], refraction = d[1], total = d[2];
  }
  virtual void assignGlobalIlluminationEnabled(bool v) {
    this->data_.globalIlluminationEnabled = v;
  }
  virtual bool globalIlluminationEnabled() const { return this->data_.globalIlluminationEnabled; }
  virtual void assignGISampleCount(int32_t n) { this->data_.giSampleCount = n; }
  virtual int32_t getGISampleCount() const { return this->data_.giSampleCount; }
  virtual void assignGISampleRadiusEnabled(bool v) { this->data_.giSampleRadiusEnabled = v; }
  virtual bool giSampleRadiusEnabled() const { return this->data_.giSampleRadiusEnabled; }
  virtual void assignGISampleRadius(double r) { this->data_.giSampleRadius = r; }
  virtual double getGISampleRadius() const { return this->data_.giSampleRadius; }
  virtual void assignGIPhotonsPerLight(int32_t n) { this->data_.giPhotonsPerLight = n; }
  virtual int32_t getGIPhotonsPerLight() const { return this->data_.giPhotonsPerLight; }
  virtual void assignPhotonTraceDepth(int32_t reflection, int32_t refraction, int32_t total) {
    int32_t* d = this->data_.photonTraceDepth;
    d[0] = reflection, d[1] = refraction, d[2] = total;
  }
  virtual void getPhotonTraceDepth(int32_t& reflection, int32_t& refraction, int32_t& total) const {
    const int32_t* d = this->data_.photonTraceDepth;
    reflection = d[0], refraction = d[1], total = d[2];
  }
  virtual void assignFinalGatheringEnabled(bool v) { this->data_.finalGatheringEnabled = v; }
  virtual bool finalGatheringEnabled() const { return this->data_.finalGatheringEnabled; }
  virtual void assignFGRayCount(int32_t n) { this->data_.fgRayCount = n; }
  virtual int32_t getFGRayCount() const { return this->data_.fgRayCount; }
  virtual void assignFGRadiusState(bool minEnabled, bool maxEnabled, bool inPixels) {
    bool* s = this->data_.fgRadiusState;
    s[0] = minEnabled, s[1] = maxEnabled, s[2] = inPixels;
  }
  virtual void getFGRadiusState(bool& minEnabled, bool& maxEnabled, bool& inPixels) const {
    const bool* s = this->data_.fgRadiusState;
    minEnabled = s[0], maxEnabled = s[1], inPixels = s[2];
  }
  virtual void assignFGSampleRadius(double mn, double mx) {
    this->data_.fgMinRadius = mn;
    this->data_.fgMaxRadius = mx;
  }
  virtual void getFGSampleRadius(double& mn, double& mx) const {
    mn = this->data_.fgMinRadius;
    mx = this->data_.fgMaxRadius;
  }
  virtual void assignLightLuminanceScale(double s) { this->data_.lightLuminanceScale = s; }
  virtual double getLightLuminanceScale() const { return this->data_.lightLuminanceScale; }
  virtual void assignDiagnosticMode(int32_t m) { this->data_.diagnosticMode = m; }
  virtual int32_t getDiagnosticMode() const { return this->data_.diagnosticMode; }
  virtual void assignDiagnosticGridMode(int32_t m, float size) {
    this->data_.diagnosticGridMode = m;
    this->data_.diagnosticGridSize = size;
  }
  virtual void getDiagnosticGridMode(int32_t& m, float& size) const {
    m = this->data_.diagnosticGridMode;
    size = this->data_.diagnosticGridSize;
  }
  virtual void assignDiagnosticPhotonMode(int32_t m) { this->data_.diagnosticPhotonMode = m; }
  virtual int32_t getDiagnosticPhotonMode() const { return this->data_.diagnosticPhotonMode; }
  virtual void assignDiagnosticBSPMode(int32_t m) { this->data_.diagnosticBSPMode = m; }
  virtual int32_t getDiagnosticBSPMode() const { return this->data_.diagnosticBSPMode; }
  virtual void assignExportMIEnabled(bool v) { this->data_.exportMIEnabled = v; }
  virtual bool exportMIEnabled() const { return this->data_.exportMIEnabled; }
  virtual void assignMIFileName(const KvString& name) { this->data_.miFileName = name; }
  virtual KvString getMIFileName() const { return this->data_.miFileName; }
  virtual void assignTileSize(int32_t n) { this->data_.tileSize = n; }
  virtual int32_t getTileSize() const { return this->data_.tileSize; }
  virtual void assignTileOrder(int32_t o) { this->data_.tileOrder = o; }
  virtual int32_t getTileOrder() const { return this->data_.tileOrder; }
  virtual void assignMemoryLimit(int32_t n) { this->data_.memoryLimit = n; }
  virtual int32_t getMemoryLimit() const { return this->data_.memoryLimit; }
  virtual void assignEnergyMultiplier(float f) { this->data_.energyMultiplier = f; }
  virtual float getEnergyMultiplier() const { return this->data_.energyMultiplier; }
  virtual void assignMrReservedValue(int32_t v) { this->data_.mrReservedValue = v; }
  virtual int32_t getMrReservedValue() const { return this->data_.mrReservedValue; }
  virtual void assignExposureType(int32_t t) { this->data_.exposureType = t; }
  virtual int32_t getExposureType() const { return this->data_.exposureType; }
  virtual void assignFinalGatheringMode(int32_t m) { this->data_.finalGatheringMode = m; }
  virtual int32_t getFinalGatheringMode() const { return this->data_.finalGatheringMode; }
  virtual void assignShadowSamplingMultiplier(double f) {
    this->data_.shadowSamplingMultiplier = f;
  }
  virtual double getShadowSamplingMultiplier() const {
    return this->data_.shadowSamplingMultiplier;
  }
  virtual void assignExportMIMode(int32_t m) { this->data_.exportMIMode = m; }
  virtual int32_t getExportMIMode() const { return this->data_.exportMIMode; }
};

template <class Base>
class KvGiRapidRTRenderSettingsTraitsImplBase : public Base {
 public:
  void setRenderTarget(int32_t v) override { assignRenderTarget(v); }
  void setRenderLevel(int32_t v) override { assignRenderLevel(v); }
  void setRenderTime(int32_t v) override { assignRenderTime(v); }
  void setLightingModel(int32_t v) override { assignLightingModel(v); }
  void setFilterType(int32_t v) override { assignFilterType(v); }
  void setFilterWidth(float v) override { assignFilterWidth(v); }
  void setFilterHeight(float v) override { assignFilterHeight(v); }

  virtual void assignRenderTarget(int32_t v) { this->data_.renderTarget = v; }
  virtual int32_t getRenderTarget() const { return this->data_.renderTarget; }
  virtual void assignRenderLevel(int32_t v) { this->data_.renderLevel = v; }
  virtual int32_t getRenderLevel() const { return this->data_.renderLevel; }
  virtual void assignRenderTime(int32_t v) { this->data_.renderTime = v; }
  virtual int32_t getRenderTime() const { return this->data_.renderTime; }
  virtual void assignLightingModel(int32_t v) { this->data_.lightingModel = v; }
  virtual int32_t getLightingModel() const { return this->data_.lightingModel; }
  virtual void assignFilterType(int32_t v) { this->data_.filterType = v; }
  virtual int32_t getFilterType() const { return this->data_.filterType; }
  virtual void assignFilterWidth(float v) { this->data_.filterWidth = v; }
  virtual float getFilterWidth() const { return this->data_.filterWidth; }
  virtual void assignFilterHeight(float v) { this->data_.filterHeight = v; }
  virtual float getFilterHeight() const { return this->data_.filterHeight; }
};

class KvGiRenderSettingsTraitsImpl
    : public KvGiRenderSettingsTraitsImplBase<
          KvGiBackgroundTraitsImpl<KvGiRenderSettingsTraits, KvGiRenderSettingsTraitsData>> {
  KV_RX_DECLARE_MEMBERS(KvGiRenderSettingsTraitsImpl)
};

class KvGiMentalRayRenderSettingsTraitsImpl
    : public KvGiMentalRayRenderSettingsTraitsImplBase<
          KvGiRenderSettingsTraitsImplBase<KvGiBackgroundTraitsImpl<
              KvGiMentalRayRenderSettingsTraits, KvGiMentalRayRenderSettingsTraitsData>>> {
  KV_RX_DECLARE_MEMBERS(KvGiMentalRayRenderSettingsTraitsImpl)
};

class KvGiRapidRTRenderSettingsTraitsImpl
    : public KvGiRapidRTRenderSettingsTraitsImplBase<
          KvGiRenderSettingsTraitsImplBase<KvGiBackgroundTraitsImpl<
              KvGiRapidRTRenderSettingsTraits, KvGiRapidRTRenderSettingsTraitsData>>> {
  KV_RX_DECLARE_MEMBERS(KvGiRapidRTRenderSettingsTraitsImpl)
};

class KvGiRenderEnvironmentTraitsImpl
    : public KvGiBackgroundTraitsImpl<KvGiRenderEnvironmentTraits,
                                      KvGiRenderEnvironmentTraitsData> {
  KV_RX_DECLARE_MEMBERS(KvGiRenderEnvironmentTraitsImpl)
 public:
  void setFogEnabled(bool v) override { assignFogEnabled(v); }
  void setFogBackgroundEnabled(bool v) override { assignFogBackgroundEnabled(v); }
  void setFogColor(const KvCmEntityColor& c) override { assignFogColor(c); }
  void setNearDistance(double d) override { assignNearDistance(d); }
  void setFarDistance(double d) override { assignFarDistance(d); }
  void setFogDensityNear(double p) override { assignNearPercentage(p); }
  void setFogDensityFar(double p) override { assignFarPercentage(p); }
  void setEnvironmentMap(const KvGiMaterialTexture* map) override { assignEnvironmentMap(map); }

  virtual void assignFogEnabled(bool v) { data_.fogEnabled = v; }
  virtual bool fogEnabled() const { return data_.fogEnabled; }
  virtual void assignFogBackgroundEnabled(bool v) { data_.fogBackgroundEnabled = v; }
  virtual bool fogBackgroundEnabled() const { return data_.fogBackgroundEnabled; }
  virtual void assignFogColor(const KvCmEntityColor& c) { data_.fogColor = c; }
  virtual void getFogColor(KvCmEntityColor& c) const { c = data_.fogColor; }
  virtual void assignNearDistance(double d) { data_.nearDistance = d; }
  virtual double getNearDistance() const { return data_.nearDistance; }
  virtual void assignFarDistance(double d) { data_.farDistance = d; }
  virtual double getFarDistance() const { return data_.farDistance; }
  virtual void assignNearPercentage(double p) { data_.nearPercentage = p; }
  virtual double getNearPercentage() const { return data_.nearPercentage; }
  virtual void assignFarPercentage(double p) { data_.farPercentage = p; }
  virtual double getFarPercentage() const { return data_.farPercentage; }
  // Keeps a duplicate of the texture, so the caller's may change or go; null, or a texture
  // that cannot be duplicated into a texture, leaves no map.
  virtual void assignEnvironmentMap(const KvGiMaterialTexture* map);
  virtual const KvGiMaterialTexture* getEnvironmentMap() const {
    return data_.environmentMap.get();
  }
};

#endif  // KV_GI_RENDER_SETTINGS_TRAITS_IMPL_H
