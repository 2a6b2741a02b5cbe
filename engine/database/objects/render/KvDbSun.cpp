#include "KvDbSun.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDwgFiler.h"
#include "KvDbDwgVersion.h"
#include "KvDbDxfFiler.h"
#include "KvDbExtensionRecords.h"
#include "KvDbFileType.h"
#include "KvDbObjectImpl.h"
#include "KvDbSunPosition.h"
#include "KvError.h"
#include "KvGiLightTraits.h"
#include "KvRaise.h"
#include "KvResBuf.h"

namespace {

KvRxClass* gClass = nullptr;

const KvChar kSubclassName[] = u"AcDbSun";
const KvChar kSkyKey[] = u"ADSK_XREC_SKYINFO";
constexpr int32_t kClassVersion = 1;
constexpr uint32_t kLastMillisecond = 86399999;
// Versions that know the class only by name, as a class of the file's class section.
constexpr KvDb::DwgVersion kFirstNamedOnly = KvDb::kDwgAC1012;
constexpr KvDb::DwgVersion kLastNamedOnly = KvDb::kDwgAC1018;

// The inputs of the last computation and what it gave; see KvDbSun::azimuth.
struct KvDbSunPositionCache {
  double azimuth = 0.0;
  double altitude = 0.0;
  KvGeVector3d direction{0.0, 0.0, 0.0};
  bool valid = false;
  KvDbDate keyDateTime;
  bool keyDaylightSaving = false;
  double keyLongitude = 0.0;
  double keyLatitude = 0.0;
  int32_t keyTimeZone = 0;
  double keyNorth = 0.0;
};

class KvDbSunImpl : public KvDbObjectImpl {
 public:
  KvDbSunImpl() {
    color.assignRgb(255, 255, 255);
    dateTime.setJulianDayAndMs(2455826, 54000000);
  }
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;

  // Takes the inputs from the sun and its drawing; true when they differ from the last ones.
  bool refreshKey();
  void recompute();
  void refreshPosition() {
    if (refreshKey()) recompute();
  }

  bool on = false;
  double intensity = 1.0;
  KvCmColor color;
  KvGiShadowParameters shadow;
  KvDbDate dateTime;
  bool daylightSaving = false;
  KvDbSunPositionCache cache;
};

KvDbSunImpl* implOf(const KvDbSun* sun) {
  return static_cast<KvDbSunImpl*>(KvDbObjectImpl::of(sun));
}

bool KvDbSunImpl::refreshKey() {
  if (!database_) kvThrowError(eNoDatabase);
  const double longitude = database_->fetchLONGITUDE();
  const double latitude = database_->fetchLATITUDE();
  const int32_t timeZone = database_->fetchTIMEZONE();
  const double north = database_->fetchNORTHDIRECTION();
  if (cache.valid && cache.keyDateTime == dateTime && cache.keyDaylightSaving == daylightSaving &&
      cache.keyLongitude == longitude && cache.keyLatitude == latitude &&
      cache.keyTimeZone == timeZone && cache.keyNorth == north)
    return false;
  cache.keyDateTime = dateTime;
  cache.keyDaylightSaving = daylightSaving;
  cache.keyLongitude = longitude;
  cache.keyLatitude = latitude;
  cache.keyTimeZone = timeZone;
  cache.keyNorth = north;
  cache.valid = true;
  return true;
}

void KvDbSunImpl::recompute() {
  const KvDbSunAngles angles =
      kvdbSunPosition(cache.keyDateTime, cache.keyDaylightSaving, cache.keyLongitude,
                      cache.keyLatitude, cache.keyTimeZone, cache.keyNorth);
  cache.azimuth = angles.azimuth;
  cache.altitude = angles.altitude;
  cache.direction = angles.direction;
}

void KvDbSunImpl::downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) {
  // Once per save: the extended data below must not be appended twice.
  if (KvDbStub* stub = id_.stub(); stub && stub->hasFlag(KvDbStubFlags::kConvertedForSave)) return;
  // Release 12 has no objects of named classes, and DXF files up to 2004 (ASCII or binary alike)
  // no SUN records.
  if (version <= KvDb::kDwgAC1009 || (version <= kLastNamedOnly && format != kFileTypeDwg)) {
    self->setErased(true);
    return;
  }
  KvDbObjectImpl::downgradeForSave(self, format, version);
  if (version >= kFirstNamedOnly && version <= kLastNamedOnly) {
    self->requireOpenForWrite(false, true);
    kvdbAppendSavedByObjectVersion(self);
  }
}

void KvDbSunImpl::upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) {
  KvDbObjectImpl::upgradeAfterLoad(self, format, version);
  if (version > kLastNamedOnly || !self->xDataFor(KvString(u"ACAD"))) return;
  self->requireOpenForWrite(false, true);
  kvdbRemoveSavedByObjectVersion(self);
}

bool isMapSize(int32_t size) { return size >= 64 && size <= 4096 && (size & (size - 1)) == 0; }

// --- sky settings as xrecord items ---------------------------------------------------------------

// The groups KvCmColor::writeDxfGroups gives a packed colour at the offset.
void appendColor(KvResBufPtr& head, KvResBufPtr& tail, KvCmEntityColor packed, int offset) {
  KvCmColor color;
  color.setPackedColor(packed.color());
  tail = kvdbAppendItem(head, tail, KvResBuf::createWithInt16(62 + offset, color.indexValue()));
  if (!color.isRgb()) return;
  tail = kvdbAppendItem(head, tail,
                        KvResBuf::newWithInt32(420 + offset, int32_t(packed.color() & 0xFFFFFF)));
}

// Reads the items of a stored sky record in their fixed order; every step fails at an item of
// another code or at the end.
class SkyItems {
 public:
  explicit SkyItems(KvResBufPtr first) : item_(std::move(first)) {}
  bool at(int code) const { return item_ && item_->groupCode() == code; }
  KvResBufPtr take(int code) {
    if (!at(code)) return KvResBufPtr();
    KvResBufPtr taken = item_;
    item_ = item_->nextInChain();
    return taken;
  }
  bool real(int code, double& value) {
    const KvResBufPtr item = take(code);
    if (item) value = item->doubleValue();
    return bool(item);
  }
  bool flag(int code, bool& value) {
    const KvResBufPtr item = take(code);
    if (item) value = item->boolValue();
    return bool(item);
  }
  // 62, then 420 and 430 when they stand there, as KvCmColor::readDxfGroups reads them: an index
  // out of range is repaired to ByLayer and reported for the sun.
  bool color(int offset, KvCmEntityColor& value, const KvDbObject* sun) {
    KvCmColor read;
    if (const KvResBufPtr index = take(62 + offset)) {
      int16_t code = index->int16Value();
      kvcmFixColorIndex(code, nullptr, sun);
      read.setIndexColor(code);
    }
    if (const KvResBufPtr rgb = take(420 + offset))
      read.setPackedColor(0xC2000000u | (uint32_t(rgb->intValue()) & 0xFFFFFFu));
    if (const KvResBufPtr names = take(430 + offset)) read.assignNamesFromKey(names->stringValue());
    value = read.entityColor();
    return true;
  }

 private:
  KvResBufPtr item_;
};

// The sun's extension dictionary opened in the mode; null without one, eNotThatKindOfClass
// when it is of another class.
KvDbDictionaryPtr extensionDictionary(const KvDbSun* sun, KvDb::OpenMode mode) {
  const KvDbObjectId id = sun->extensionDictionaryId();
  if (id.isNull()) return KvDbDictionaryPtr();
  const KvDbObjectPtr object = id.openOrThrow(mode);
  KvDbDictionaryPtr dictionary = KvDbDictionary::cast(object.get());
  if (!dictionary)
    kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbDictionary::staticClass());
  return dictionary;
}

}  // namespace

// --- class ---------------------------------------------------------------------------------------

KvRxClass* KvDbSun::staticClass() { return gClass; }

void KvDbSun::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(kSubclassName);
  d.parent = KvDbObject::staticClass();
  d.constructor = &KvDbSun::pseudoConstructor;
  d.dwgVersion = 27;
  d.maintenanceVersion = 1;
  d.proxyFlags = 0x481;
  d.dxfClassName = KvString(u"SUN");
  d.applicationName = KvString(u"SCENEOE");
  d.customFlags = 0x180;
  kvrxRegisterClassInto(gClass, d);
}

void KvDbSun::unregisterClass() { kvrxUnregisterClassFrom(gClass); }

KvRxClass* KvDbSun::dynamicClass() const { return gClass; }

KvRxObject* KvDbSun::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvRxObjectPtr KvDbSun::pseudoConstructor() { return KvRxObjectPtr(new KvDbSun(), kvAdopt); }

KvSmartPtr<KvDbSun> KvDbSun::createInstance() {
  if (!gClass) kvThrowError(eNotInitializedYet);
  return cast(gClass->newInstance().get());
}

KvDbSun::KvDbSun() : KvDbObject(new KvDbSunImpl()) {}

KvDbSun::~KvDbSun() = default;

// --- properties ----------------------------------------------------------------------------------

bool KvDbSun::isOn() const {
  requireOpenForRead();
  return implOf(this)->on;
}

void KvDbSun::setOn(bool on) {
  requireOpenForWrite();
  implOf(this)->on = on;
}

double KvDbSun::intensity() const {
  requireOpenForRead();
  return implOf(this)->intensity;
}

void KvDbSun::setIntensity(double intensity) {
  requireOpenForWrite();
  implOf(this)->intensity = intensity;
}

KvCmColor KvDbSun::sunColor() const {
  requireOpenForRead();
  return implOf(this)->color;
}

void KvDbSun::setSunColor(const KvCmColor& color) {
  requireOpenForWrite();
  implOf(this)->color = color;
}

KvGiShadowParameters KvDbSun::shadowParameters() const {
  requireOpenForRead();
  return implOf(this)->shadow;
}

void KvDbSun::setShadowParameters(const KvGiShadowParameters& parameters) {
  requireOpenForWrite();
  implOf(this)->shadow = parameters;
}

void KvDbSun::setDateTime(const KvDbDate& local) {
  requireOpenForWrite();
  implOf(this)->dateTime = local;
}

KvDbDate KvDbSun::dateTime() const {
  requireOpenForRead();
  return implOf(this)->dateTime;
}

void KvDbSun::setDaylightSaving(bool on) {
  requireOpenForWrite();
  implOf(this)->daylightSaving = on;
}

bool KvDbSun::isDaylightSaving() const {
  requireOpenForRead();
  return implOf(this)->daylightSaving;
}

// --- position ------------------------------------------------------------------------------------

double KvDbSun::azimuth() const {
  requireOpenForRead();
  KvDbSunImpl* impl = implOf(this);
  impl->refreshPosition();
  return impl->cache.azimuth;
}

double KvDbSun::altitude() const {
  requireOpenForRead();
  KvDbSunImpl* impl = implOf(this);
  impl->refreshPosition();
  return impl->cache.altitude;
}

KvGeVector3d KvDbSun::sunDirection() const {
  requireOpenForRead();
  KvDbSunImpl* impl = implOf(this);
  impl->refreshPosition();
  return impl->cache.direction;
}

KvResult KvDbSun::setAzimuth(double azimuth) {
  if (azimuth > std::numbers::pi || azimuth < -std::numbers::pi) return eInvalidInput;
  requireOpenForWrite();
  KvDbSunImpl* impl = implOf(this);
  impl->refreshKey();
  impl->cache.azimuth = azimuth;
  impl->cache.direction =
      kvdbSunDirectionVector(impl->cache.altitude, azimuth, impl->cache.keyNorth);
  return eOk;
}

KvResult KvDbSun::setAltitude(double altitude) {
  if (altitude > std::numbers::pi / 2 || altitude < -std::numbers::pi / 2) return eInvalidInput;
  requireOpenForWrite();
  KvDbSunImpl* impl = implOf(this);
  impl->refreshKey();
  impl->cache.altitude = altitude;
  impl->cache.direction =
      kvdbSunDirectionVector(altitude, impl->cache.azimuth, impl->cache.keyNorth);
  return eOk;
}

void KvDbSun::setSunDirection(const KvGeVector3d& direction) {
  requireOpenForWrite();
  KvDbSunImpl* impl = implOf(this);
  impl->refreshKey();
  impl->cache.direction = direction;
  kvdbSunAnglesFromDirection(direction, impl->cache.keyNorth, impl->cache.azimuth,
                             impl->cache.altitude);
}

// --- sky -----------------------------------------------------------------------------------------

void KvDbSun::storeSkyParameters(const KvGiSkyParameters& sky) {
  requireOpenForWrite();
  setSunDirection(sky.sunDirection);
  if (extensionDictionary(this, KvDb::openForWriting))
    kvdbRemoveExtensionRecord(this, KvString(kSkyKey));
  KvResBufPtr head, tail;
  tail = kvdbAppendItem(head, tail, KvResBuf::createWithInt16(70, sky.illumination ? 1 : 0));
  tail = kvdbAppendItem(head, tail, KvResBuf::createWithReal(40, sky.intensityFactor));
  tail = kvdbAppendItem(head, tail, KvResBuf::createWithReal(41, sky.haze));
  tail = kvdbAppendItem(head, tail, KvResBuf::createWithReal(42, sky.horizonHeight));
  tail = kvdbAppendItem(head, tail, KvResBuf::createWithReal(43, sky.horizonBlur));
  appendColor(head, tail, sky.groundColor, 0);
  tail = kvdbAppendItem(head, tail, KvResBuf::createWithBool(291, false));
  appendColor(head, tail, sky.nightColor, 1);
  tail = kvdbAppendItem(head, tail, KvResBuf::createWithBool(293, false));
  tail = kvdbAppendItem(head, tail, KvResBuf::createWithInt16(71, sky.aerialPerspective ? 1 : 0));
  tail = kvdbAppendItem(head, tail, KvResBuf::createWithReal(44, sky.visibilityDistance));
  tail = kvdbAppendItem(head, tail, KvResBuf::createWithReal(45, sky.diskScale));
  tail = kvdbAppendItem(head, tail, KvResBuf::createWithReal(46, sky.glowIntensity));
  tail = kvdbAppendItem(head, tail, KvResBuf::createWithReal(47, sky.diskIntensity));
  kvdbAppendItem(head, tail, KvResBuf::createWithInt16(72, sky.solarDiskSamples));
  if (const KvSmartPtr<KvDbXrecord> record = kvdbExtensionRecord(this, KvString(kSkyKey), true))
    record->storeResBufChain(head.get(), owningDatabase());
}

void KvDbSun::fillSkyParameters(KvGiSkyParameters& sky) const {
  requireOpenForRead();
  KvGiSkyParameters read;
  read.sunDirection = sunDirection();
  const KvDbDictionaryPtr dictionary = extensionDictionary(this, KvDb::openForReading);
  const KvDbObjectId recordId = dictionary ? dictionary->idFor(KvString(kSkyKey)) : KvDbObjectId();
  KvDbObjectPtr object;
  if (!recordId.isNull()) recordId.openCore(object, KvDb::openForReading);
  const KvSmartPtr<KvDbXrecord> record = KvSmartPtr<KvDbXrecord>::queryFrom(object.get());
  KvResBufPtr first = record ? record->dataChain(owningDatabase()) : KvResBufPtr();
  while (first && first->groupCode() != 70)
    first = first->nextInChain();
  if (!first) {
    sky = read;
    return;
  }
  SkyItems items(first);
  bool ground = false, night = false;
  const bool complete = items.flag(70, read.illumination) && items.real(40, read.intensityFactor) &&
                        items.real(41, read.haze) && items.real(42, read.horizonHeight) &&
                        items.real(43, read.horizonBlur) && items.color(0, read.groundColor, this) &&
                        items.flag(291, ground) && items.color(1, read.nightColor, this) &&
                        items.flag(293, night) && items.flag(71, read.aerialPerspective) &&
                        items.real(44, read.visibilityDistance) && items.real(45, read.diskScale) &&
                        items.real(46, read.glowIntensity) && items.real(47, read.diskIntensity) &&
                        items.at(72);
  if (!complete) return;
  read.solarDiskSamples = items.take(72)->int16Value();
  sky = read;
}

// --- drawing -------------------------------------------------------------------------------------

KvGiDrawable::DrawableType KvDbSun::drawableKind() const {
  requireOpenForRead();
  // The light kind a distant light reports: 1.
  return DrawableType(1);
}

uint32_t KvDbSun::onApplyTraits(KvGiDrawableTraits* traits) const {
  requireOpenForRead();
  const KvSmartPtr<KvGiStandardLightTraits> light = KvGiStandardLightTraits::query(traits);
  if (!light) return 0;
  const KvDbSunImpl* impl = implOf(this);
  light->setOn(impl->on);
  light->setColor(impl->color.entityColor());
  light->setIntensity(impl->intensity);
  light->setShadowParameters(impl->shadow);
  const KvSmartPtr<KvGiDistantLightTraits> distant = KvGiDistantLightTraits::cast(traits);
  distant->setIsSunlight(true);
  distant->setDirection(sunDirection());
  return 0;
}

// --- filing --------------------------------------------------------------------------------------

void KvDbSun::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDwgFields(filer);
  const KvDbSunImpl* impl = implOf(this);
  filer.writeInt32(kClassVersion);
  filer.writeBool(impl->on);
  impl->color.writeDwg(filer);
  filer.writeDouble(impl->intensity);
  filer.writeBool(impl->shadow.shadowsOn);
  impl->dateTime.writeDwg(filer);
  filer.writeBool(impl->daylightSaving);
  filer.writeInt32(impl->shadow.shadowType);
  filer.writeInt16(int16_t(impl->shadow.shadowMapSize));
  filer.writeUInt8(impl->shadow.shadowSoftness);
}

void KvDbSun::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbObject::readDwgFields(filer);
  KvDbSunImpl* impl = implOf(this);
  if (filer.readInt32() <= 0) return;
  impl->on = filer.readBool();
  impl->color.readDwg(filer);
  impl->intensity = filer.readDouble();
  impl->shadow.shadowsOn = filer.readBool();
  impl->dateTime.readDwg(filer);
  impl->daylightSaving = filer.readBool();
  impl->shadow.shadowType = filer.readInt32();
  const int16_t mapSize = filer.readInt16();
  if (isMapSize(mapSize)) impl->shadow.shadowMapSize = uint16_t(mapSize);
  impl->shadow.shadowSoftness = filer.readUInt8();
}

void KvDbSun::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDxfFields(filer);
  const KvDbSunImpl* impl = implOf(this);
  filer.writeSubclassMarker(KvString(kSubclassName));
  filer.writeInt32(90, kClassVersion);
  filer.writeBool(290, impl->on);
  impl->color.writeDxfGroups(filer, 1);
  filer.writeDouble(40, impl->intensity);
  filer.writeBool(291, impl->shadow.shadowsOn);
  filer.writeInt32(91, int32_t(impl->dateTime.julianDay()));
  filer.writeInt32(92, int32_t(impl->dateTime.msecPastMidnight()));
  filer.writeBool(292, impl->daylightSaving);
  filer.writeInt16(70, int16_t(impl->shadow.shadowType));
  filer.writeInt16(71, int16_t(impl->shadow.shadowMapSize));
  filer.writeUInt8(280, impl->shadow.shadowSoftness);
}

KvResult KvDbSun::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclassName))) return eOk;
  KvDbSunImpl* impl = implOf(this);
  uint32_t day = impl->dateTime.julianDay();
  uint32_t ms = impl->dateTime.msecPastMidnight();
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 40:
        impl->intensity = filer.readDouble();
        break;
      case 63:
        filer.pushBackItem();
        impl->color.readDxfGroups(filer, 1);
        break;
      case 70:
        impl->shadow.shadowType = filer.readInt16();
        break;
      case 71: {
        const int16_t size = filer.readInt16();
        if (isMapSize(size)) impl->shadow.shadowMapSize = uint16_t(size);
        break;
      }
      case 91: {
        const int32_t read = filer.readInt32();
        if (read >= 0) day = uint32_t(read);
        break;
      }
      case 92: {
        // As in DWG files, a time past the day's end is the day's last millisecond.
        const int32_t read = filer.readInt32();
        if (read >= 0) ms = std::min(uint32_t(read), kLastMillisecond);
        break;
      }
      case 280:
        impl->shadow.shadowSoftness = filer.readUInt8();
        break;
      case 290:
        impl->on = filer.readBool();
        break;
      case 291:
        impl->shadow.shadowsOn = filer.readBool();
        break;
      case 292:
        impl->daylightSaving = filer.readBool();
        break;
      default:
        break;
    }
  }
  impl->dateTime.setJulianDayAndMs(day, ms);
  return eOk;
}
