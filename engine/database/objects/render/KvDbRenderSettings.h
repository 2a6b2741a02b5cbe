// Render settings: named render presets a drawing keeps. KvDbRenderSettings holds what every
// renderer shares ("AcDbRenderSettings", DXF "RENDERSETTINGS"); KvDbMentalRayRenderSettings adds
// a mental ray renderer's settings ("MENTALRAYRENDERSETTINGS"), three of them in the
// "ADSK_XREC_MENTALRAYSETTINGSINFO" xrecord of its extension dictionary; KvDbRapidRTRenderSettings
// adds a RapidRT renderer's ("RAPIDRTRENDERSETTINGS").
//
// The objects are read and written whole through a values record. Older files: Release 12 leaves
// them out; Release 13 and 14 leave them out without round-trip data (SAVEROUNDTRIP off), else
// keep them in DWG and as proxies in DXF; later versions keep them.
#ifndef KV_DB_RENDER_SETTINGS_H
#define KV_DB_RENDER_SETTINGS_H

#include <cstdint>

#include "KvDbObject.h"
#include "KvRxClass.h"
#include "KvString.h"

// The settings every renderer shares.
struct KvDbRenderSettingsValues {
  KvString name;
  KvString description;
  int32_t classVersion = 2;
  int32_t displayIndex = 0;
  bool materialsEnabled = true;
  bool textureSampling = true;
  bool backFacesEnabled = true;
  bool shadowsEnabled = true;
  KvString previewImageFileName;
  // Kept in memory only: never filed.
  bool fifthDisplayFlag = false;
  // Filed for RapidRT settings only, in one of two places by the file's release.
  bool rapidRTExtraFlag = false;
  bool operator==(const KvDbRenderSettingsValues&) const = default;
};

// The mental ray settings, in their filing order.
struct KvDbMentalRayRenderSettingsValues {
  int32_t classVersion = 2;
  int32_t minSamples = -1;
  int32_t maxSamples = 0;
  int16_t samplingFilterType = 0;
  double filterWidth = 1.0;
  double filterHeight = 1.0;
  float contrastRed = 0.1f;
  float contrastGreen = 0.1f;
  float contrastBlue = 0.1f;
  float contrastAlpha = 0.1f;
  int16_t shadowMode = 0;
  bool shadowMapsEnabled = true;
  bool rayTracingEnabled = true;
  int32_t rayTraceDepthReflections = 2;
  int32_t rayTraceDepthRefractions = 2;
  int32_t rayTraceDepthMaximum = 4;
  bool globalIlluminationEnabled = false;
  int32_t illuminationSampleCount = 500;
  bool illuminationSampleRadiusUsed = false;
  double illuminationSampleRadius = 1.0;
  int32_t photonsPerLight = 10000;
  int32_t photonTraceDepthReflections = 5;
  int32_t photonTraceDepthRefractions = 5;
  int32_t photonTraceDepthMaximum = 5;
  bool finalGatheringEnabled = false;
  int32_t finalGatheringRays = 1000;
  bool finalGatheringMinRadiusUsed = false;
  bool finalGatheringMaxRadiusUsed = false;
  bool finalGatheringRadiiInPixels = false;
  double finalGatheringMinRadius = 1.0;
  double finalGatheringMaxRadius = 1.0;
  double lightLuminanceScale = 1500.0;
  int16_t diagnosticMode = 0;
  int16_t diagnosticGridMode = 0;
  float diagnosticGridSize = 10.0f;
  int16_t diagnosticPhotonMode = 0;
  int16_t diagnosticBSPMode = 0;
  bool exportMIStatistics = false;
  KvString miStatisticsFileName;
  int32_t tileSize = 32;
  int16_t tileOrder = 0;
  int32_t memoryLimit = 1048;
  bool diagnosticSamplesMode = false;
  float energyMultiplier = 1.0f;
  bool operator==(const KvDbMentalRayRenderSettingsValues&) const = default;
};

// The RapidRT settings, in their filing order.
struct KvDbRapidRTRenderSettingsValues {
  int32_t classVersion = 3;
  int32_t renderTarget = 0;
  int32_t renderLevel = 1;
  int32_t renderTime = 1;
  int32_t lightingModel = 1;
  int32_t filterType = 0;
  float filterWidth = 1.0f;
  float filterHeight = 1.0f;
  bool operator==(const KvDbRapidRTRenderSettingsValues&) const = default;
};

class KvDbRenderSettings : public KvDbObject {
  KV_RX_DECLARE_MEMBERS(KvDbRenderSettings)
 public:
  static KvRxObjectPtr pseudoConstructor();
  // eNotInitializedYet while the class is not registered.
  static KvSmartPtr<KvDbRenderSettings> createInstance();
  KvDbRenderSettings();
  ~KvDbRenderSettings() override;

  KvDbRenderSettingsValues commonValues() const;
  void setCommonValues(const KvDbRenderSettingsValues& values);

  // Name, description, preview file name, display index, the four flags and the memory-only
  // flag; not the class version nor the RapidRT flag.
  virtual bool hasSameSettings(const KvDbRenderSettings* other) const;

  // DWG and DXF: class version, name, the four flags, preview file name, description, display
  // index. A RapidRT object in an AC1027 file of maintenance release 57 carries the class version
  // plus one and its extra flag after the display index; reading a version 3 takes that flag
  // and keeps version 2. DXF groups must come in order (eBadDxfSequence at the first that does
  // not); without the subclass marker nothing is read.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;

  // No attribute flags: render settings draw nothing. A traits object with
  // KvGiRenderSettingsTraits gets the four flags, the fifth display flag and the length of a
  // drawing unit in metres (INSUNITS; 1.0 outside 1-24).
  uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override;

 protected:
  explicit KvDbRenderSettings(KvDbObjectImpl* impl);
};

class KvDbMentalRayRenderSettings : public KvDbRenderSettings {
  KV_RX_DECLARE_MEMBERS(KvDbMentalRayRenderSettings)
 public:
  // A multiplier code 0-5 of the xrecord stands for these factors.
  enum ShadowSamplingMultiplier : int16_t {
    kSamplingMultiplierZero = 0,
    kSamplingMultiplierOneEighth = 1,
    kSamplingMultiplierOneFourth = 2,
    kSamplingMultiplierOneHalf = 3,
    kSamplingMultiplierOne = 4,
    kSamplingMultiplierTwo = 5,
  };
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbMentalRayRenderSettings> createInstance();
  KvDbMentalRayRenderSettings();
  ~KvDbMentalRayRenderSettings() override;

  KvDbMentalRayRenderSettingsValues mentalRayValues() const;
  void setMentalRayValues(const KvDbMentalRayRenderSettingsValues& values);
  // The xrecord settings (defaults without the xrecord): final gathering mode (70, default 2),
  // shadow sampling multiplier (71, 4), MI export mode (72, 0).
  int16_t xrecordSetting(int code) const;
  // The factor of a multiplier code; false for a code outside 0-5.
  static bool shadowSamplingFactor(int16_t code, double& factor);

  // The common traits, then, for KvGiMentalRayRenderSettingsTraits, every value but the
  // diagnostic samples mode, with the exposure type of the drawing's render global object (0
  // without one) and the three xrecord settings; a multiplier code outside 0-5 leaves that
  // property unset.
  uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override;

  // The common comparison, every mental ray field but the class version (reals exactly), then
  // the three xrecord settings.
  bool hasSameSettings(const KvDbRenderSettings* other) const override;

  // The common fields, then the 44 mental ray fields in order (DXF subclass
  // "AcDbMentalRayRenderSettings").
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

class KvDbRapidRTRenderSettings : public KvDbRenderSettings {
  KV_RX_DECLARE_MEMBERS(KvDbRapidRTRenderSettings)
 public:
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbRapidRTRenderSettings> createInstance();
  KvDbRapidRTRenderSettings();
  ~KvDbRapidRTRenderSettings() override;

  KvDbRapidRTRenderSettingsValues rapidRTValues() const;
  void setRapidRTValues(const KvDbRapidRTRenderSettingsValues& values);

  // The common traits, then, for KvGiRapidRTRenderSettingsTraits, target, level and time (all
  // three 0 for render target 2), lighting model, filter type, width and height.
  uint32_t onApplyTraits(KvGiDrawableTraits* traits) const override;

  // The common comparison, then target, level, time, lighting model, filter type and size.
  bool hasSameSettings(const KvDbRenderSettings* other) const override;

  // The common fields, then class version, target, level, time, lighting model, filter type,
  // filter width and height, and the extra flag except in AC1027 files of maintenance release 57,
  // which carry the class version minus one and the flag in the common fields. Reading a class
  // version 2 keeps 3 and reads no flag here.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

#endif  // KV_DB_RENDER_SETTINGS_H
