#include "KvDbRenderSettings.h"

#include "KvDbDatabase.h"
#include "KvDbDwgFiler.h"
#include "KvDbDwgVersion.h"
#include "KvDbDxfFiler.h"
#include "KvDbExtensionRecords.h"
#include "KvDbRenderEnvironment.h"
#include "KvDbRenderObjects.h"
#include "KvDbSceneObjectFields.h"
#include "KvDbSceneObjectSupport.h"
#include "KvDbUnitConversion.h"
#include "KvError.h"
#include "KvGiRenderTraits.h"
#include "KvRaise.h"

namespace {

const KvChar kCommonMarker[] = u"AcDbRenderSettings";
const KvChar kMentalRayMarker[] = u"AcDbMentalRayRenderSettings";
const KvChar kRapidRTMarker[] = u"AcDbRapidRTRenderSettings";
const KvChar kMentalRayKey[] = u"ADSK_XREC_MENTALRAYSETTINGSINFO";

// The release whose files carry the RapidRT flag among the common fields.
constexpr int32_t kFlagInCommonMaintenance = 57;

bool flagInCommonFields(const KvDbFiler& filer) {
  int32_t maintenance = 0;
  return filer.dwgVersion(&maintenance) == KvDb::kDwgAC1027 &&
         maintenance == kFlagInCommonMaintenance;
}

// The mental ray fields in their filing order, with their DXF group codes.
template <class Values, class Visit>
void mentalRayFields(Values& v, Visit&& f) {
  f(90, v.classVersion);
  f(90, v.minSamples);
  f(90, v.maxSamples);
  f(70, v.samplingFilterType);
  f(40, v.filterWidth);
  f(40, v.filterHeight);
  f(40, v.contrastRed);
  f(40, v.contrastGreen);
  f(40, v.contrastBlue);
  f(40, v.contrastAlpha);
  f(70, v.shadowMode);
  f(290, v.shadowMapsEnabled);
  f(290, v.rayTracingEnabled);
  f(90, v.rayTraceDepthReflections);
  f(90, v.rayTraceDepthRefractions);
  f(90, v.rayTraceDepthMaximum);
  f(290, v.globalIlluminationEnabled);
  f(90, v.illuminationSampleCount);
  f(290, v.illuminationSampleRadiusUsed);
  f(40, v.illuminationSampleRadius);
  f(90, v.photonsPerLight);
  f(90, v.photonTraceDepthReflections);
  f(90, v.photonTraceDepthRefractions);
  f(90, v.photonTraceDepthMaximum);
  f(290, v.finalGatheringEnabled);
  f(90, v.finalGatheringRays);
  f(290, v.finalGatheringMinRadiusUsed);
  f(290, v.finalGatheringMaxRadiusUsed);
  f(290, v.finalGatheringRadiiInPixels);
  f(40, v.finalGatheringMinRadius);
  f(40, v.finalGatheringMaxRadius);
  f(40, v.lightLuminanceScale);
  f(70, v.diagnosticMode);
  f(70, v.diagnosticGridMode);
  f(40, v.diagnosticGridSize);
  f(70, v.diagnosticPhotonMode);
  f(70, v.diagnosticBSPMode);
  f(290, v.exportMIStatistics);
  f(1, v.miStatisticsFileName);
  f(90, v.tileSize);
  f(70, v.tileOrder);
  f(90, v.memoryLimit);
  f(290, v.diagnosticSamplesMode);
  f(40, v.energyMultiplier);
}

// The RapidRT fields before the flag.
template <class Values, class Visit>
void rapidRTFields(Values& v, Visit&& f) {
  f(90, v.classVersion);
  f(70, v.renderTarget);
  f(90, v.renderLevel);
  f(90, v.renderTime);
  f(70, v.lightingModel);
  f(70, v.filterType);
  f(40, v.filterWidth);
  f(40, v.filterHeight);
}

}  // namespace

namespace {

// The unit code of the metre, in which the render traits measure a drawing unit.
constexpr int32_t kMetreUnits = 6;

}  // namespace

class KvDbRenderSettingsImpl : public KvSceneOEdecomposeForSaveHandler {
 public:
  static KvDbRenderSettingsImpl* of(const KvDbRenderSettings* settings) {
    return static_cast<KvDbRenderSettingsImpl*>(KvDbObjectImpl::of(settings));
  }
  virtual bool isRapidRT() const { return false; }
  KvDbRenderSettingsValues common;
};

namespace {

class MentalRayImpl : public KvDbRenderSettingsImpl, public KvDbRenderSettingsXdicHelper {
 public:
  KvString xrecordKey() const override { return KvString(kMentalRayKey); }
  KvResBufPtr defaultData() const override {
    KvResBufPtr head, tail;
    tail = kvdbAppendItem(head, tail, KvResBuf::createWithInt16(70, 2));
    tail = kvdbAppendItem(head, tail, KvResBuf::createWithInt16(71, 4));
    kvdbAppendItem(head, tail, KvResBuf::createWithInt16(72, 0));
    return head;
  }
  int16_t defaultOf(int code) const {
    for (KvResBufPtr item = defaultData(); item; item = item->nextInChain())
      if (item->groupCode() == code) return item->int16Value();
    return 0;
  }
  KvDbMentalRayRenderSettingsValues values;
};

class RapidRTImpl : public KvDbRenderSettingsImpl {
 public:
  bool isRapidRT() const override { return true; }
  KvDbRapidRTRenderSettingsValues values;
};

MentalRayImpl* mentalRayOf(const KvDbMentalRayRenderSettings* settings) {
  return static_cast<MentalRayImpl*>(KvDbRenderSettingsImpl::of(settings));
}

RapidRTImpl* rapidRTOf(const KvDbRapidRTRenderSettings* settings) {
  return static_cast<RapidRTImpl*>(KvDbRenderSettingsImpl::of(settings));
}

KvRxClass* gCommonClass = nullptr;
KvRxClass* gMentalRayClass = nullptr;
KvRxClass* gRapidRTClass = nullptr;

}  // namespace

// --- common settings ---------------------------------------------------------------------------

KvRxClass* KvDbRenderSettings::staticClass() { return gCommonClass; }

void KvDbRenderSettings::registerClass() {
  kvrxRegisterClassInto(gCommonClass,
                        kvdbSceneClassRow(u"AcDbRenderSettings", KvDbObject::staticClass(),
                                          &KvDbRenderSettings::pseudoConstructor, 27, 1, 0x400,
                                          u"RENDERSETTINGS"));
}

void KvDbRenderSettings::unregisterClass() { kvrxUnregisterClassFrom(gCommonClass); }

KvRxClass* KvDbRenderSettings::dynamicClass() const { return gCommonClass; }

KvRxObject* KvDbRenderSettings::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gCommonClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvRxObjectPtr KvDbRenderSettings::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbRenderSettings(), kvAdopt);
}

KvSmartPtr<KvDbRenderSettings> KvDbRenderSettings::createInstance() {
  if (!gCommonClass) kvThrowError(eNotInitializedYet);
  return cast(gCommonClass->newInstance().get());
}

KvDbRenderSettings::KvDbRenderSettings() : KvDbObject(new KvDbRenderSettingsImpl()) {}

KvDbRenderSettings::KvDbRenderSettings(KvDbObjectImpl* impl) : KvDbObject(impl) {}

KvDbRenderSettings::~KvDbRenderSettings() = default;

KvDbRenderSettingsValues KvDbRenderSettings::commonValues() const {
  requireOpenForRead();
  return KvDbRenderSettingsImpl::of(this)->common;
}

void KvDbRenderSettings::setCommonValues(const KvDbRenderSettingsValues& values) {
  requireOpenForWrite();
  KvDbRenderSettingsImpl::of(this)->common = values;
}

bool KvDbRenderSettings::hasSameSettings(const KvDbRenderSettings* other) const {
  requireOpenForRead();
  if (!other) return false;
  KvDbRenderSettingsValues mine = KvDbRenderSettingsImpl::of(this)->common;
  const KvDbRenderSettingsValues& theirs = KvDbRenderSettingsImpl::of(other)->common;
  mine.classVersion = theirs.classVersion;
  mine.rapidRTExtraFlag = theirs.rapidRTExtraFlag;
  return mine == theirs;
}

uint32_t KvDbRenderSettings::onApplyTraits(KvGiDrawableTraits* traits) const {
  requireOpenForRead();
  const KvSmartPtr<KvGiRenderSettingsTraits> settings = KvGiRenderSettingsTraits::query(traits);
  if (!settings) return 0;
  const KvDbRenderSettingsValues& v = KvDbRenderSettingsImpl::of(this)->common;
  settings->setMaterialEnabled(v.materialsEnabled);
  settings->setTextureSampling(v.textureSampling);
  settings->setBackFacesEnabled(v.backFacesEnabled);
  settings->setShadowsEnabled(v.shadowsEnabled);
  settings->setDiagnosticBackgroundEnabled(v.fifthDisplayFlag);
  double metres = 1.0;
  if (const KvDbDatabase* database = owningDatabase()) {
    const int32_t units = database->fetchINSUNITS();
    if (units >= 1 && units <= 24) metres = kvdbUnitConversionFactor(units, kMetreUnits);
  }
  settings->setModelScaleFactor(metres);
  return 0;
}

void KvDbRenderSettings::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDwgFields(filer);
  const KvDbRenderSettingsImpl* impl = KvDbRenderSettingsImpl::of(this);
  const KvDbRenderSettingsValues& v = impl->common;
  const bool flagHere = impl->isRapidRT() && flagInCommonFields(filer);
  filer.writeInt32(flagHere ? v.classVersion + 1 : v.classVersion);
  filer.writeString(v.name);
  filer.writeBool(v.materialsEnabled);
  filer.writeBool(v.textureSampling);
  filer.writeBool(v.backFacesEnabled);
  filer.writeBool(v.shadowsEnabled);
  filer.writeString(v.previewImageFileName);
  filer.writeString(v.description);
  filer.writeInt32(v.displayIndex);
  if (flagHere) filer.writeBool(v.rapidRTExtraFlag);
}

void KvDbRenderSettings::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbObject::readDwgFields(filer);
  KvDbRenderSettingsValues& v = KvDbRenderSettingsImpl::of(this)->common;
  v.classVersion = filer.readInt32();
  v.name = filer.readString();
  v.materialsEnabled = filer.readBool();
  v.textureSampling = filer.readBool();
  v.backFacesEnabled = filer.readBool();
  v.shadowsEnabled = filer.readBool();
  v.previewImageFileName = filer.readString();
  v.description = filer.readString();
  v.displayIndex = filer.readInt32();
  if (v.classVersion == 3) {
    v.classVersion = 2;
    v.rapidRTExtraFlag = filer.readBool();
  }
}

void KvDbRenderSettings::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDxfFields(filer);
  const KvDbRenderSettingsImpl* impl = KvDbRenderSettingsImpl::of(this);
  const KvDbRenderSettingsValues& v = impl->common;
  const bool flagHere = impl->isRapidRT() && flagInCommonFields(filer);
  filer.writeSubclassMarker(KvString(kCommonMarker));
  filer.writeInt32(90, flagHere ? v.classVersion + 1 : v.classVersion);
  filer.writeString(1, v.name);
  filer.writeBool(290, v.materialsEnabled);
  filer.writeBool(290, v.textureSampling);
  filer.writeBool(290, v.backFacesEnabled);
  filer.writeBool(290, v.shadowsEnabled);
  filer.writeString(1, v.previewImageFileName);
  filer.writeString(1, v.description);
  filer.writeInt32(90, v.displayIndex);
  if (flagHere) filer.writeBool(290, v.rapidRTExtraFlag);
}

KvResult KvDbRenderSettings::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kCommonMarker))) return eOk;
  KvDbRenderSettingsValues& v = KvDbRenderSettingsImpl::of(this)->common;
  KvDbOrderedDxfGroups groups(filer);
  int32_t version = v.classVersion;
  if (!groups.int32(90, version)) return groups.result();
  v.classVersion = version == 3 ? 2 : version;
  groups.text(1, v.name) && groups.flag(290, v.materialsEnabled) &&
      groups.flag(290, v.textureSampling) && groups.flag(290, v.backFacesEnabled) &&
      groups.flag(290, v.shadowsEnabled) && groups.text(1, v.previewImageFileName) &&
      groups.text(1, v.description) && groups.int32(90, v.displayIndex);
  if (version == 3) groups.flag(290, v.rapidRTExtraFlag);
  return groups.result();
}

// --- mental ray settings -------------------------------------------------------------------------

KvRxClass* KvDbMentalRayRenderSettings::staticClass() { return gMentalRayClass; }

void KvDbMentalRayRenderSettings::registerClass() {
  kvrxRegisterClassInto(
      gMentalRayClass,
      kvdbSceneClassRow(u"AcDbMentalRayRenderSettings", KvDbRenderSettings::staticClass(),
                        &KvDbMentalRayRenderSettings::pseudoConstructor, 27, 1, 0x400,
                        u"MENTALRAYRENDERSETTINGS"));
}

void KvDbMentalRayRenderSettings::unregisterClass() { kvrxUnregisterClassFrom(gMentalRayClass); }

KvRxClass* KvDbMentalRayRenderSettings::dynamicClass() const { return gMentalRayClass; }

KvRxObject* KvDbMentalRayRenderSettings::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gMentalRayClass)) return own;
  return KvDbRenderSettings::extensionFor(requested);
}

KvRxObjectPtr KvDbMentalRayRenderSettings::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbMentalRayRenderSettings(), kvAdopt);
}

KvSmartPtr<KvDbMentalRayRenderSettings> KvDbMentalRayRenderSettings::createInstance() {
  if (!gMentalRayClass) kvThrowError(eNotInitializedYet);
  return cast(gMentalRayClass->newInstance().get());
}

KvDbMentalRayRenderSettings::KvDbMentalRayRenderSettings()
    : KvDbRenderSettings(new MentalRayImpl()) {}

KvDbMentalRayRenderSettings::~KvDbMentalRayRenderSettings() = default;

KvDbMentalRayRenderSettingsValues KvDbMentalRayRenderSettings::mentalRayValues() const {
  requireOpenForRead();
  return mentalRayOf(this)->values;
}

void KvDbMentalRayRenderSettings::setMentalRayValues(
    const KvDbMentalRayRenderSettingsValues& values) {
  requireOpenForWrite();
  mentalRayOf(this)->values = values;
}

int16_t KvDbMentalRayRenderSettings::xrecordSetting(int code) const {
  requireOpenForRead();
  const MentalRayImpl* impl = mentalRayOf(this);
  return impl->readInt16(this, code, impl->defaultOf(code));
}

bool KvDbMentalRayRenderSettings::shadowSamplingFactor(int16_t code, double& factor) {
  static constexpr double kFactors[] = {0.0, 0.125, 0.25, 0.5, 1.0, 2.0};
  if (code < 0 || code > 5) return false;
  factor = kFactors[code];
  return true;
}

uint32_t KvDbMentalRayRenderSettings::onApplyTraits(KvGiDrawableTraits* traits) const {
  const uint32_t flags = KvDbRenderSettings::onApplyTraits(traits);
  const KvSmartPtr<KvGiMentalRayRenderSettingsTraits> ray =
      KvGiMentalRayRenderSettingsTraits::query(traits);
  if (!ray) return flags;
  const KvDbMentalRayRenderSettingsValues& v = mentalRayOf(this)->values;
  ray->setSampling(v.minSamples, v.maxSamples);
  ray->setSamplingFilter(v.samplingFilterType, v.filterWidth, v.filterHeight);
  ray->setSamplingContrastColor(v.contrastRed, v.contrastGreen, v.contrastBlue, v.contrastAlpha);
  ray->setShadowMode(v.shadowMode);
  ray->setShadowMapsEnabled(v.shadowMapsEnabled);
  ray->setRayTracingEnabled(v.rayTracingEnabled);
  ray->setRayTraceDepth(v.rayTraceDepthReflections, v.rayTraceDepthRefractions,
                        v.rayTraceDepthMaximum);
  ray->setGlobalIlluminationEnabled(v.globalIlluminationEnabled);
  ray->setGISampleCount(v.illuminationSampleCount);
  ray->setGISampleRadiusEnabled(v.illuminationSampleRadiusUsed);
  ray->setGISampleRadius(v.illuminationSampleRadius);
  ray->setGIPhotonsPerLight(v.photonsPerLight);
  ray->setPhotonTraceDepth(v.photonTraceDepthReflections, v.photonTraceDepthRefractions,
                           v.photonTraceDepthMaximum);
  ray->setFinalGatheringEnabled(v.finalGatheringEnabled);
  ray->setFGRayCount(v.finalGatheringRays);
  ray->setFGRadiusState(v.finalGatheringMinRadiusUsed, v.finalGatheringMaxRadiusUsed,
                        v.finalGatheringRadiiInPixels);
  ray->setFGRadius(v.finalGatheringMinRadius, v.finalGatheringMaxRadius);
  ray->setLightLuminanceScale(v.lightLuminanceScale);
  ray->setDiagnosticMode(v.diagnosticMode);
  ray->setDiagnosticGridMode(v.diagnosticGridMode, v.diagnosticGridSize);
  ray->setDiagnosticPhotonMode(v.diagnosticPhotonMode);
  ray->setDiagnosticBSPMode(v.diagnosticBSPMode);
  ray->setExportMIEnabled(v.exportMIStatistics);
  ray->setExportMIFileName(v.miStatisticsFileName);
  ray->setTileSize(v.tileSize);
  ray->setTileOrder(v.tileOrder);
  ray->setMemoryLimit(v.memoryLimit);
  ray->setEnergyMultiplier(v.energyMultiplier);
  // The exposure type belongs to the drawing's render global object, which is only read here.
  int16_t exposure = 0;
  KvDbDatabase* database = owningDatabase();
  if (database && !database->namedObjectsDictionaryId().isNull()) {
    const KvDbObjectPtr object = kvdbOpenRenderGlobal(KvDb::openForReading, database, false);
    if (const auto global = KvSmartPtr<KvDbRenderGlobal>::queryFrom(object.get()))
      exposure = global->exposureType();
  }
  ray->setExposureType(exposure);
  ray->setFinalGatheringMode(xrecordSetting(70));
  double factor = 0.0;
  if (shadowSamplingFactor(xrecordSetting(71), factor)) ray->setShadowSamplingMultiplier(factor);
  ray->setExportMIMode(xrecordSetting(72));
  return flags;
}

bool KvDbMentalRayRenderSettings::hasSameSettings(const KvDbRenderSettings* other) const {
  if (!KvDbRenderSettings::hasSameSettings(other)) return false;
  const KvSmartPtr<KvDbMentalRayRenderSettings> theirs = query(other);
  if (!theirs) return false;
  KvDbMentalRayRenderSettingsValues mine = mentalRayOf(this)->values;
  const KvDbMentalRayRenderSettingsValues& values = mentalRayOf(theirs.get())->values;
  mine.classVersion = values.classVersion;
  if (!(mine == values)) return false;
  for (const int code : {70, 71, 72})
    if (xrecordSetting(code) != theirs->xrecordSetting(code)) return false;
  return true;
}

void KvDbMentalRayRenderSettings::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbRenderSettings::writeDwgFields(filer);
  mentalRayFields(mentalRayOf(this)->values, KvDbDwgFieldWriter{filer});
}

void KvDbMentalRayRenderSettings::readDwgFields(KvDbDwgFiler& filer) {
  KvDbRenderSettings::readDwgFields(filer);
  mentalRayFields(mentalRayOf(this)->values, KvDbDwgFieldReader{filer});
}

void KvDbMentalRayRenderSettings::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbRenderSettings::writeDxfFields(filer);
  filer.writeSubclassMarker(KvString(kMentalRayMarker));
  mentalRayFields(mentalRayOf(this)->values, KvDbDxfFieldWriter{filer});
}

KvResult KvDbMentalRayRenderSettings::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult common = KvDbRenderSettings::readDxfFields(filer);
  if (common != eOk) return common;
  if (!filer.atSubclassMarker(KvString(kMentalRayMarker))) return eOk;
  KvDbOrderedDxfGroups groups(filer);
  mentalRayFields(mentalRayOf(this)->values, KvDbDxfFieldReader{groups});
  return groups.result();
}

// --- RapidRT settings ----------------------------------------------------------------------------

KvRxClass* KvDbRapidRTRenderSettings::staticClass() { return gRapidRTClass; }

void KvDbRapidRTRenderSettings::registerClass() {
  kvrxRegisterClassInto(
      gRapidRTClass,
      kvdbSceneClassRow(u"AcDbRapidRTRenderSettings", KvDbRenderSettings::staticClass(),
                        &KvDbRapidRTRenderSettings::pseudoConstructor, 31, 105, 0x400,
                        u"RAPIDRTRENDERSETTINGS", u"ObjectDBX Classes"));
}

void KvDbRapidRTRenderSettings::unregisterClass() { kvrxUnregisterClassFrom(gRapidRTClass); }

KvRxClass* KvDbRapidRTRenderSettings::dynamicClass() const { return gRapidRTClass; }

KvRxObject* KvDbRapidRTRenderSettings::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gRapidRTClass)) return own;
  return KvDbRenderSettings::extensionFor(requested);
}

KvRxObjectPtr KvDbRapidRTRenderSettings::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbRapidRTRenderSettings(), kvAdopt);
}

KvSmartPtr<KvDbRapidRTRenderSettings> KvDbRapidRTRenderSettings::createInstance() {
  if (!gRapidRTClass) kvThrowError(eNotInitializedYet);
  return cast(gRapidRTClass->newInstance().get());
}

KvDbRapidRTRenderSettings::KvDbRapidRTRenderSettings() : KvDbRenderSettings(new RapidRTImpl()) {}

KvDbRapidRTRenderSettings::~KvDbRapidRTRenderSettings() = default;

KvDbRapidRTRenderSettingsValues KvDbRapidRTRenderSettings::rapidRTValues() const {
  requireOpenForRead();
  return rapidRTOf(this)->values;
}

void KvDbRapidRTRenderSettings::setRapidRTValues(const KvDbRapidRTRenderSettingsValues& values) {
  requireOpenForWrite();
  rapidRTOf(this)->values = values;
}

uint32_t KvDbRapidRTRenderSettings::onApplyTraits(KvGiDrawableTraits* traits) const {
  const uint32_t flags = KvDbRenderSettings::onApplyTraits(traits);
  const KvSmartPtr<KvGiRapidRTRenderSettingsTraits> rapid =
      KvGiRapidRTRenderSettingsTraits::query(traits);
  if (!rapid) return flags;
  const KvDbRapidRTRenderSettingsValues& v = rapidRTOf(this)->values;
  // Target 2 renders until stopped: no level and no time apply.
  const bool open = v.renderTarget == 2;
  rapid->setRenderTarget(open ? 0 : v.renderTarget);
  rapid->setRenderLevel(open ? 0 : v.renderLevel);
  rapid->setRenderTime(open ? 0 : v.renderTime);
  rapid->setLightingModel(v.lightingModel);
  rapid->setFilterType(v.filterType);
  rapid->setFilterWidth(v.filterWidth);
  rapid->setFilterHeight(v.filterHeight);
  return flags;
}

bool KvDbRapidRTRenderSettings::hasSameSettings(const KvDbRenderSettings* other) const {
  if (!KvDbRenderSettings::hasSameSettings(other)) return false;
  const KvSmartPtr<KvDbRapidRTRenderSettings> theirs = query(other);
  if (!theirs) return false;
  KvDbRapidRTRenderSettingsValues mine = rapidRTOf(this)->values;
  const KvDbRapidRTRenderSettingsValues& values = rapidRTOf(theirs.get())->values;
  mine.classVersion = values.classVersion;
  return mine == values;
}

void KvDbRapidRTRenderSettings::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbRenderSettings::writeDwgFields(filer);
  const RapidRTImpl* impl = rapidRTOf(this);
  KvDbRapidRTRenderSettingsValues v = impl->values;
  const bool flagInCommon = flagInCommonFields(filer);
  if (flagInCommon) --v.classVersion;
  rapidRTFields(v, KvDbDwgFieldWriter{filer});
  if (!flagInCommon) filer.writeBool(impl->common.rapidRTExtraFlag);
}

void KvDbRapidRTRenderSettings::readDwgFields(KvDbDwgFiler& filer) {
  KvDbRenderSettings::readDwgFields(filer);
  RapidRTImpl* impl = rapidRTOf(this);
  rapidRTFields(impl->values, KvDbDwgFieldReader{filer});
  if (impl->values.classVersion == 2)
    impl->values.classVersion = 3;
  else
    impl->common.rapidRTExtraFlag = filer.readBool();
}

void KvDbRapidRTRenderSettings::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbRenderSettings::writeDxfFields(filer);
  const RapidRTImpl* impl = rapidRTOf(this);
  KvDbRapidRTRenderSettingsValues v = impl->values;
  const bool flagInCommon = flagInCommonFields(filer);
  if (flagInCommon) --v.classVersion;
  filer.writeSubclassMarker(KvString(kRapidRTMarker));
  rapidRTFields(v, KvDbDxfFieldWriter{filer});
  if (!flagInCommon) filer.writeBool(290, impl->common.rapidRTExtraFlag);
}

KvResult KvDbRapidRTRenderSettings::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult common = KvDbRenderSettings::readDxfFields(filer);
  if (common != eOk) return common;
  if (!filer.atSubclassMarker(KvString(kRapidRTMarker))) return eOk;
  RapidRTImpl* impl = rapidRTOf(this);
  KvDbOrderedDxfGroups groups(filer);
  rapidRTFields(impl->values, KvDbDxfFieldReader{groups});
  if (groups.failed()) return groups.result();
  if (impl->values.classVersion == 2)
    impl->values.classVersion = 3;
  else
    groups.flag(290, impl->common.rapidRTExtraFlag);
  return groups.result();
}
