#include "KvDbIndex.h"

#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbFilteredBlockIterator.h"
#include "KvDbIndexImpl.h"
#include "KvError.h"
#include "KvRaise.h"

namespace {

KvRxClass* gClass = nullptr;

const KvChar kSubclassName[] = u"AcDbIndex";
const KvChar kIndexDictionaryKey[] = u"ACAD_INDEX";
constexpr int kTimeStampGroup = 40;
constexpr uint32_t kLastMillisecondOfDay = 86399999;

KvDbIndexImpl* implOf(const KvDbIndex* index) {
  return static_cast<KvDbIndexImpl*>(KvDbObjectImpl::of(index));
}

}  // namespace

KvRxClass* KvDbIndex::staticClass() { return gClass; }

void KvDbIndex::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(u"AcDbIndex");
  d.parent = KvDbObject::staticClass();
  d.constructor = &KvDbIndex::newInstanceForClass;
  d.dwgVersion = 20;
  d.maintenanceVersion = 0;
  d.proxyFlags = 0;
  d.dxfClassName = KvString(u"INDEX");
  d.applicationName = KvString(u"AutoCAD 2000");
  d.customFlags = 384;
  kvrxRegisterClassInto(gClass, d);
}

void KvDbIndex::unregisterClass() { kvrxUnregisterClassFrom(gClass); }

KvRxClass* KvDbIndex::dynamicClass() const { return gClass; }

KvRxObject* KvDbIndex::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvRxObjectPtr KvDbIndex::newInstanceForClass() { return KvRxObjectPtr(createInstance().get()); }

KvSmartPtr<KvDbIndex> KvDbIndex::createInstance() {
  return KvSmartPtr<KvDbIndex>(new KvDbIndex(), kvAdopt);
}

KvDbIndex::KvDbIndex() : KvDbObject(new KvDbIndexImpl()) {}

KvDbIndex::KvDbIndex(KvDbObjectImpl* impl) : KvDbObject(impl) {}

KvDbIndex::~KvDbIndex() = default;

KvSmartPtr<KvDbFilteredBlockIterator> KvDbIndex::newIterator(const KvDbFilter*) const {
  kvThrowError(eNotApplicable);
}

void KvDbIndex::rebuildAll(KvDbIndexChangeLog*) {}

void KvDbIndex::rebuildChanged(KvDbIndexChangeLog*) {}

bool KvDbIndex::isUpToDate() const {
  const KvDbDatabase* database = owningDatabase();
  if (!database) return false;
  requireOpenForRead();
  const KvDbDate& stamp = implOf(this)->lastUpdated;
  const KvTimeStamp updated = database->localUpdateTime();
  if (stamp.julianDay() != updated.julianDay()) return stamp.julianDay() > updated.julianDay();
  return stamp.msecPastMidnight() >= updated.msecPastMidnight();
}

KvDbDate KvDbIndex::lastUpdated() const {
  requireOpenForRead();
  return implOf(this)->lastUpdated;
}

void KvDbIndex::setLastUpdated(const KvDbDate& date) {
  requireOpenForWrite();
  implOf(this)->lastUpdated = date;
}

void KvDbIndex::writeDwgFields(KvDbDwgFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDwgFields(filer);
  const KvDbDate& stamp = implOf(this)->lastUpdated;
  filer.writeInt32(int32_t(stamp.julianDay()));
  filer.writeInt32(int32_t(stamp.msecPastMidnight()));
}

void KvDbIndex::readDwgFields(KvDbDwgFiler& filer) {
  requireOpenForWrite();
  KvDbObject::readDwgFields(filer);
  const uint32_t day = uint32_t(filer.readInt32());
  const uint32_t ms = uint32_t(filer.readInt32());
  implOf(this)->lastUpdated.setJulianDayAndMs(
      day, ms > kLastMillisecondOfDay ? kLastMillisecondOfDay : ms);
}

void KvDbIndex::writeDxfFields(KvDbDxfFiler& filer) const {
  requireOpenForRead();
  KvDbObject::writeDxfFields(filer);
  filer.writeSubclassMarker(KvString(kSubclassName));
  filer.writeDouble(kTimeStampGroup, implOf(this)->lastUpdated.julianFraction());
}

KvResult KvDbIndex::readDxfFields(KvDbDxfFiler& filer) {
  requireOpenForWrite();
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclassName))) return eOk;
  while (!filer.atSubclassDataEnd()) {
    if (filer.nextGroupCode() != kTimeStampGroup) continue;
    implOf(this)->lastUpdated.setJulianFraction(filer.readDouble());
  }
  return eOk;
}

int32_t kvdbBlockIndexCount(const KvDbBlockTableRecord* block) {
  if (!block) return 0;
  const KvDbObjectId extension = block->extensionDictionaryId();
  if (extension.isNull()) return 0;
  KvDbObjectPtr object;
  if (extension.openCore(object, KvDb::openForReading) != eOk) return 0;
  const KvDbDictionaryPtr dictionary = KvDbDictionary::castByBuiltinClass(object.get());
  if (!dictionary) return 0;
  const KvDbObjectId indexes = dictionary->idFor(KvString(kIndexDictionaryKey));
  if (indexes.isNull()) return 0;
  const KvDbObjectPtr found = indexes.openOrThrow(KvDb::openForReading);
  const KvDbDictionaryPtr list = KvDbDictionary::castByBuiltinClass(found.get());
  if (!list) kvrxThrowNotThatKindOfClass(found->dynamicClass(), KvDbDictionary::staticClass());
  return list->entryCount();
}
