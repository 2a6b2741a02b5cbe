#include "KvDbProxyEntityData.h"

#include "KvDbDictionary.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntity.h"
#include "KvDbObjectImpl.h"
#include "KvDbProxyEntity.h"
#include "KvError.h"
#include "KvRaise.h"

namespace {

KvRxClass* gClass = nullptr;

const KvChar kSubclassName[] = u"AcDbProxyEntityData";
const KvChar kDictionaryKey[] = u"ACAD_PROXY_DATA";
// Element (row, column) is filed under 41 + 4 * row + column; from 50 on the codes are angles.
constexpr int kFirstCode = 41;
constexpr int kFirstAngleCode = 50;

class KvDbProxyEntityDataImpl : public KvDbObjectImpl {
 public:
  KvGeMatrix3d matrix;
};

KvDbProxyEntityDataImpl* implOf(const KvDbProxyEntityData* data) {
  return static_cast<KvDbProxyEntityDataImpl*>(KvDbObjectImpl::of(data));
}

}  // namespace

KvRxClass* KvDbProxyEntityData::staticClass() { return gClass; }

void KvDbProxyEntityData::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(u"AcDbProxyEntityData");
  d.parent = KvDbObject::staticClass();
  d.constructor = &KvDbProxyEntityData::pseudoConstructor;
  d.dwgVersion = 23;
  d.maintenanceVersion = 0;
  d.proxyFlags = 0;
  d.dxfClassName = KvString(u"ACDB_PROXY_ENTITY_DATA");
  d.applicationName = KvString(u"AutoCAD 2000");
  // Includes the concurrent-loading flag 0x80.
  d.customFlags = 0x180;
  kvrxRegisterClassInto(gClass, d);
}

void KvDbProxyEntityData::unregisterClass() { kvrxUnregisterClassFrom(gClass); }

KvRxClass* KvDbProxyEntityData::dynamicClass() const { return gClass; }

KvRxObject* KvDbProxyEntityData::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvRxObjectPtr KvDbProxyEntityData::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbProxyEntityData(), kvAdopt);
}

KvDbProxyEntityData::KvDbProxyEntityData() : KvDbObject(new KvDbProxyEntityDataImpl()) {}

KvDbProxyEntityData::~KvDbProxyEntityData() = default;

KvGeMatrix3d KvDbProxyEntityData::matrix() const {
  requireOpenForRead();
  return implOf(this)->matrix;
}

void KvDbProxyEntityData::setMatrix(const KvGeMatrix3d& matrix) {
  requireOpenForWrite();
  implOf(this)->matrix = matrix;
}

void KvDbProxyEntityData::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbObject::writeDwgFields(filer);
  for (const auto& row : implOf(this)->matrix.entry)
    for (const double e : row)
      filer.writeDouble(e);
}

void KvDbProxyEntityData::readDwgFields(KvDbDwgFiler& filer) {
  KvDbObject::readDwgFields(filer);
  KvGeMatrix3d read;
  for (auto& row : read.entry)
    for (double& e : row)
      e = filer.readDouble();
  implOf(this)->matrix = read;
}

void KvDbProxyEntityData::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbObject::writeDxfFields(filer);
  filer.writeSubclassMarker(KvString(kSubclassName));
  const KvGeMatrix3d& m = implOf(this)->matrix;
  for (int i = 0; i < 16; ++i) {
    const int code = kFirstCode + i;
    const double e = m.entry[i / 4][i % 4];
    if (code < kFirstAngleCode)
      filer.writeDouble(code, e);
    else
      filer.writeAngle(code, e);
  }
}

KvResult KvDbProxyEntityData::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclassName))) return eOk;
  KvGeMatrix3d& m = implOf(this)->matrix;
  while (!filer.atSubclassDataEnd()) {
    const int code = filer.nextGroupCode();
    if (code < kFirstCode || code >= kFirstCode + 16) continue;
    const int i = code - kFirstCode;
    m.entry[i / 4][i % 4] = code < kFirstAngleCode ? filer.readDouble() : filer.readAngle();
  }
  return eOk;
}

void kvdbApplyProxyEntityData(KvDbEntity* entity) {
  if (!entity || KvSmartPtr<KvDbProxyEntity>::queryFrom(entity)) return;
  const KvDbObjectId dictionaryId = entity->extensionDictionaryId();
  if (dictionaryId.isNull()) return;
  const KvSmartPtr<KvDbDictionary> dictionary =
      KvDbDictionary::castByBuiltinClass(dictionaryId.open(KvDb::openForReading).get());
  if (!dictionary || !dictionary->hasKey(KvString(kDictionaryKey))) return;
  const KvDbObjectPtr entry = dictionary->openFor(KvString(kDictionaryKey), KvDb::openForWriting);
  if (!entry) return;
  const KvSmartPtr<KvDbProxyEntityData> data =
      KvSmartPtr<KvDbProxyEntityData>::queryFrom(entry.get());
  if (!data) kvrxThrowNotThatKindOfClass(entry->dynamicClass(), KvDbProxyEntityData::staticClass());
  const KvResult transformed = entity->transformEntity(data->matrix());
  if (transformed != eOk) kvThrowError(transformed);
  const KvResult erased = data->setErased(true);
  if (erased != eOk) kvThrowError(erased);
  entity->dropEmptyExtensionDictionary();
}

void kvdbRecordProxyEntityTransform(KvDbEntity* entity, const KvGeMatrix3d& matrix) {
  if (!entity) kvThrowError(eNullObjectPointer);
  entity->ensureExtensionDictionary();
  const KvSmartPtr<KvDbDictionary> dictionary = KvDbDictionary::castByBuiltinClass(
      entity->extensionDictionaryId().openOrThrow(KvDb::openForWriting).get());
  if (!dictionary) kvThrowError(eNotThatKindOfClass);
  const KvString key(kDictionaryKey);
  if (const KvDbObjectPtr entry = dictionary->openFor(key, KvDb::openForWriting)) {
    const KvSmartPtr<KvDbProxyEntityData> data =
        KvSmartPtr<KvDbProxyEntityData>::queryFrom(entry.get());
    if (!data)
      kvrxThrowNotThatKindOfClass(entry->dynamicClass(), KvDbProxyEntityData::staticClass());
    // The new transform follows those before it: matrix x stored (stored x matrix would apply
    // it first, and a move after a rotation would land the restored entity elsewhere).
    data->setMatrix(matrix * data->matrix());
    return;
  }
  if (!gClass) kvThrowError(eNotInitializedYet);
  const KvSmartPtr<KvDbProxyEntityData> data =
      KvSmartPtr<KvDbProxyEntityData>::queryFrom(gClass->newInstance().get());
  if (!data) kvThrowError(eNotInitializedYet);
  data->setMatrix(matrix);
  dictionary->store(key, data.get());
}
