#include "KvDbRenderEnvironment.h"

#include <array>

#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbSceneObjectFields.h"
#include "KvDbSceneObjectSupport.h"
#include "KvError.h"
#include "KvGiRenderTraits.h"
#include "KvRaise.h"

namespace {

const KvChar kEnvironmentMarker[] = u"AcDbRenderEnvironment";
const KvChar kGlobalMarker[] = u"AcDbRenderGlobal";
const KvChar kEntryMarker[] = u"AcDbRenderEntry";
const KvChar kGlobalKey[] = u"ADSK_XREC_RENDERGLOBALINFO";

// The fog colour's three bytes as fields of their own.
struct FogBytes {
  uint8_t red, green, blue;
  explicit FogBytes(KvCmEntityColor c) : red(c.red()), green(c.green()), blue(c.blue()) {}
  KvCmEntityColor into(KvCmEntityColor c) const {
    return KvCmEntityColor((c.color() & 0xFF000000u) | uint32_t(red) << 16 |
                           uint32_t(green) << 8 | blue);
  }
};

template <class V, class F>
void environmentFields(V& v, FogBytes& fog, F&& f) {
  f(90, v.classVersion);
  f(290, v.fogEnabled);
  f(290, v.fogBackgroundEnabled);
  f(280, fog.red);
  f(280, fog.green);
  f(280, fog.blue);
  f(40, v.fogDensityNear);
  f(40, v.fogDensityFar);
  f(40, v.nearDistance);
  f(40, v.farDistance);
  f(290, v.environmentImageEnabled);
  f(1, v.environmentImageFileName);
}

template <class V, class F>
void globalFields(V& v, F&& f) {
  f(90, v.classVersion);
  f(90, v.procedure);
  f(90, v.destination);
  f(290, v.saveEnabled);
  f(1, v.saveFileName);
  f(90, v.imageWidth);
  f(90, v.imageHeight);
  f(290, v.predefinedPresetsFirst);
  f(290, v.highLevelInformation);
}

// A time as its seven filed parts.
using TimeParts = std::array<int16_t, 7>;

TimeParts partsOf(const KvDbDate& t) {
  return {t.year(), t.month(), t.day(), t.hour(), t.minute(), t.second(), t.millisecond()};
}

// Takes the parts that are in range into the time: the date and the time of day each whole. A
// part out of range is reported and its half of the time keeps its value, where raising
// eOutOfRange would fail the whole drawing's read over one render statistic.
void takeParts(KvDbFiler& filer, const KvDbObject* self, const TimeParts& p, KvDbDate& t) {
  struct Range {
    const KvChar* name;
    int low, high;
  };
  static constexpr Range kRanges[7] = {{u"Year", 1, 32767},  {u"Month", 1, 12},
                                       {u"Day", 1, 31},      {u"Hour", 0, 23},
                                       {u"Minute", 0, 59},   {u"Second", 0, 59},
                                       {u"Millisecond", 0, 999}};
  bool good[2] = {true, true};
  for (size_t k = 0; k < p.size(); ++k) {
    if (p[k] >= kRanges[k].low && p[k] <= kRanges[k].high) continue;
    kvdbReportFiledValue(filer, self, KvString(kRanges[k].name), p[k], kRanges[k].low,
                         kRanges[k].high);
    good[k < 3 ? 0 : 1] = false;
  }
  if (good[0]) t.setDate(p[1], p[2], p[0]);
  if (good[1]) t.setTime(p[3], p[4], p[5], p[6]);
}

template <class V, class F>
void entryHead(V& v, F&& f) {
  f(90, v.classVersion);
  f(1, v.imageFileName);
  f(1, v.presetName);
  f(1, v.viewName);
  f(90, v.imageWidth);
  f(90, v.imageHeight);
}

template <class V, class F>
void entryTail(V& v, F&& f) {
  f(40, v.renderTime);
  f(90, v.memoryAmount);
  f(90, v.materialCount);
  f(90, v.lightCount);
  f(90, v.triangleCount);
  f(90, v.displayIndex);
}

class EnvironmentImpl : public KvSceneOEdecomposeForSaveHandler {
 public:
  KvDbRenderEnvironmentValues values;
};

class GlobalImpl : public KvSceneOEdecomposeForSaveHandler, public KvDbRenderSettingsXdicHelper {
 public:
  KvString xrecordKey() const override { return KvString(kGlobalKey); }
  KvResBufPtr defaultData() const override { return KvResBuf::createWithInt16(70, 0); }
  KvDbRenderGlobalValues values;
};

class EntryImpl : public KvDbObjectImpl {
 public:
  KvDbRenderEntryValues values;
};

EnvironmentImpl* environmentOf(const KvDbObject* o) {
  return static_cast<EnvironmentImpl*>(KvDbObjectImpl::of(o));
}
GlobalImpl* globalOf(const KvDbObject* o) { return static_cast<GlobalImpl*>(KvDbObjectImpl::of(o)); }
EntryImpl* entryOf(const KvDbObject* o) { return static_cast<EntryImpl*>(KvDbObjectImpl::of(o)); }

KvRxClass* gEnvironmentClass = nullptr;
KvRxClass* gGlobalClass = nullptr;
KvRxClass* gEntryClass = nullptr;

}  // namespace

// --- render environment --------------------------------------------------------------------------

KvRxClass* KvDbRenderEnvironment::staticClass() { return gEnvironmentClass; }

void KvDbRenderEnvironment::registerClass() {
  kvrxRegisterClassInto(gEnvironmentClass,
                        kvdbSceneClassRow(u"AcDbRenderEnvironment", KvDbObject::staticClass(),
                                          &KvDbRenderEnvironment::pseudoConstructor, 27, 1,
                                          0x400, u"RENDERENVIRONMENT"));
}

void KvDbRenderEnvironment::unregisterClass() { kvrxUnregisterClassFrom(gEnvironmentClass); }

KvRxClass* KvDbRenderEnvironment::dynamicClass() const { return gEnvironmentClass; }

KvRxObject* KvDbRenderEnvironment::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gEnvironmentClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvRxObjectPtr KvDbRenderEnvironment::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbRenderEnvironment(), kvAdopt);
}

KvSmartPtr<KvDbRenderEnvironment> KvDbRenderEnvironment::createInstance() {
  if (!gEnvironmentClass) kvThrowError(eNotInitializedYet);
  return cast(gEnvironmentClass->newInstance().get());
}

KvDbRenderEnvironment::KvDbRenderEnvironment() : KvDbObject(new EnvironmentImpl()) {}

KvDbRenderEnvironment::~KvDbRenderEnvironment() = default;

KvDbRenderEnvironmentValues KvDbRenderEnvironment::values() const {
  requireOpenForRead();
  return environmentOf(this)->values;
}

void KvDbRenderEnvironment::setValues(const KvDbRenderEnvironmentValues& values) {
  requireOpenForWrite();
  environmentOf(this)->values = values;
}

uint32_t KvDbRenderEnvironment::onApplyTraits(KvGiDrawableTraits* traits) const {
  requireOpenForRead();
  const KvSmartPtr<KvGiRenderEnvironmentTraits> environment =
      KvGiRenderEnvironmentTraits::query(traits);
  if (!environment) return 0;
  const KvDbRenderEnvironmentValues& v = environmentOf(this)->values;
  environment->setFogEnabled(v.fogEnabled);
  environment->setFogBackgroundEnabled(v.fogBackgroundEnabled);
  environment->setFogColor(v.fogColor);
  environment->setNearDistance(v.nearDistance);
  environment->setFarDistance(v.farDistance);
  environment->setFogDensityNear(v.fogDensityNear);
  environment->setFogDensityFar(v.fogDensityFar);
  // A name alone makes no map: the image is used only while it is enabled.
  KvGiImageFileTexturePtr map;
  if (v.environmentImageEnabled) {
    map = KvGiImageFileTexture::createInstance();
    map->setSourceFileName(v.environmentImageFileName);
  }
  environment->setEnvironmentMap(map.get());
  return 0;
}

void KvDbRenderEnvironment::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDwgFields(filer);
  const KvDbRenderEnvironmentValues& v = environmentOf(this)->values;
  FogBytes fog(v.fogColor);
  environmentFields(v, fog, KvDbDwgFieldWriter{filer});
}

void KvDbRenderEnvironment::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbObject::readDwgFields(filer);
  KvDbRenderEnvironmentValues& v = environmentOf(this)->values;
  FogBytes fog(v.fogColor);
  environmentFields(v, fog, KvDbDwgFieldReader{filer});
  v.fogColor = fog.into(v.fogColor);
}

void KvDbRenderEnvironment::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDxfFields(filer);
  const KvDbRenderEnvironmentValues& v = environmentOf(this)->values;
  FogBytes fog(v.fogColor);
  filer.writeSubclassMarker(KvString(kEnvironmentMarker));
  environmentFields(v, fog, KvDbDxfFieldWriter{filer});
}

KvResult KvDbRenderEnvironment::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kEnvironmentMarker))) return eOk;
  KvDbRenderEnvironmentValues& v = environmentOf(this)->values;
  FogBytes fog(v.fogColor);
  KvDbOrderedDxfGroups groups(filer);
  environmentFields(v, fog, KvDbDxfFieldReader{groups});
  v.fogColor = fog.into(v.fogColor);
  return groups.result();
}

// --- render global -------------------------------------------------------------------------------

KvRxClass* KvDbRenderGlobal::staticClass() { return gGlobalClass; }

void KvDbRenderGlobal::registerClass() {
  kvrxRegisterClassInto(gGlobalClass,
                        kvdbSceneClassRow(u"AcDbRenderGlobal", KvDbObject::staticClass(),
                                          &KvDbRenderGlobal::pseudoConstructor, 27, 1, 0x400,
                                          u"RENDERGLOBAL"));
}

void KvDbRenderGlobal::unregisterClass() { kvrxUnregisterClassFrom(gGlobalClass); }

KvRxClass* KvDbRenderGlobal::dynamicClass() const { return gGlobalClass; }

KvRxObject* KvDbRenderGlobal::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gGlobalClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvRxObjectPtr KvDbRenderGlobal::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbRenderGlobal(), kvAdopt);
}

KvSmartPtr<KvDbRenderGlobal> KvDbRenderGlobal::createInstance() {
  if (!gGlobalClass) kvThrowError(eNotInitializedYet);
  return cast(gGlobalClass->newInstance().get());
}

KvDbRenderGlobal::KvDbRenderGlobal() : KvDbObject(new GlobalImpl()) {}

KvDbRenderGlobal::~KvDbRenderGlobal() = default;

KvDbRenderGlobalValues KvDbRenderGlobal::values() const {
  requireOpenForRead();
  return globalOf(this)->values;
}

void KvDbRenderGlobal::setValues(const KvDbRenderGlobalValues& values) {
  requireOpenForWrite();
  globalOf(this)->values = values;
}

int16_t KvDbRenderGlobal::exposureType() const {
  requireOpenForRead();
  return globalOf(this)->readInt16(this, 70, 0);
}

void KvDbRenderGlobal::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDwgFields(filer);
  globalFields(globalOf(this)->values, KvDbDwgFieldWriter{filer});
}

void KvDbRenderGlobal::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbObject::readDwgFields(filer);
  globalFields(globalOf(this)->values, KvDbDwgFieldReader{filer});
}

void KvDbRenderGlobal::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDxfFields(filer);
  filer.writeSubclassMarker(KvString(kGlobalMarker));
  globalFields(globalOf(this)->values, KvDbDxfFieldWriter{filer});
}

KvResult KvDbRenderGlobal::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kGlobalMarker))) return eOk;
  KvDbOrderedDxfGroups groups(filer);
  globalFields(globalOf(this)->values, KvDbDxfFieldReader{groups});
  return groups.result();
}

// --- render entry --------------------------------------------------------------------------------

KvRxClass* KvDbRenderEntry::staticClass() { return gEntryClass; }

void KvDbRenderEntry::registerClass() {
  kvrxRegisterClassInto(gEntryClass,
                        kvdbSceneClassRow(u"AcDbRenderEntry", KvDbObject::staticClass(),
                                          &KvDbRenderEntry::pseudoConstructor, 27, 1, 0x400,
                                          u"RENDERENTRY"));
}

void KvDbRenderEntry::unregisterClass() { kvrxUnregisterClassFrom(gEntryClass); }

KvRxClass* KvDbRenderEntry::dynamicClass() const { return gEntryClass; }

KvRxObject* KvDbRenderEntry::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gEntryClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvRxObjectPtr KvDbRenderEntry::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbRenderEntry(), kvAdopt);
}

KvSmartPtr<KvDbRenderEntry> KvDbRenderEntry::createInstance() {
  if (!gEntryClass) kvThrowError(eNotInitializedYet);
  return cast(gEntryClass->newInstance().get());
}

KvDbRenderEntry::KvDbRenderEntry() : KvDbObject(new EntryImpl()) {}

KvDbRenderEntry::~KvDbRenderEntry() = default;

KvDbRenderEntryValues KvDbRenderEntry::values() const {
  requireOpenForRead();
  return entryOf(this)->values;
}

void KvDbRenderEntry::setValues(const KvDbRenderEntryValues& values) {
  requireOpenForWrite();
  entryOf(this)->values = values;
}

void KvDbRenderEntry::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDwgFields(filer);
  const KvDbRenderEntryValues& v = entryOf(this)->values;
  const KvDbDwgFieldWriter write{filer};
  entryHead(v, write);
  for (const KvDbDate* t : {&v.startTime, &v.endTime})
    for (const int16_t part : partsOf(*t))
      filer.writeInt16(part);
  entryTail(v, write);
}

void KvDbRenderEntry::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbObject::readDwgFields(filer);
  KvDbRenderEntryValues& v = entryOf(this)->values;
  const KvDbDwgFieldReader read{filer};
  entryHead(v, read);
  for (KvDbDate* t : {&v.startTime, &v.endTime}) {
    TimeParts parts;
    for (int16_t& part : parts)
      part = filer.readInt16();
    takeParts(filer, this, parts, *t);
  }
  entryTail(v, read);
}

void KvDbRenderEntry::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDxfFields(filer);
  const KvDbRenderEntryValues& v = entryOf(this)->values;
  filer.writeSubclassMarker(KvString(kEntryMarker));
  const KvDbDxfFieldWriter write{filer};
  entryHead(v, write);
  for (const KvDbDate* t : {&v.startTime, &v.endTime})
    for (const int16_t part : partsOf(*t))
      filer.writeInt16(70, part);
  entryTail(v, write);
}

KvResult KvDbRenderEntry::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kEntryMarker))) return eOk;
  KvDbRenderEntryValues& v = entryOf(this)->values;
  KvDbOrderedDxfGroups groups(filer);
  const KvDbDxfFieldReader read{groups};
  entryHead(v, read);
  for (KvDbDate* t : {&v.startTime, &v.endTime}) {
    TimeParts parts = partsOf(*t);
    for (int16_t& part : parts)
      groups.int16(70, part);
    if (groups.failed()) return groups.result();
    takeParts(filer, this, parts, *t);
  }
  entryTail(v, read);
  return groups.result();
}
