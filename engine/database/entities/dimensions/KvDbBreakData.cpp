#include "KvDbBreakData.h"

#include "KvDbDictionary.h"
#include "KvDbDimension.h"
#include "KvDbDwgFiler.h"
#include "KvDbDwgRecords.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntitiesClassTable.h"
#include "KvError.h"
#include "KvTableFormat.h"

namespace {

KvRxClass* gBreakPointRefClass = nullptr;
KvRxClass* gBreakDataClass = nullptr;

const KvChar kRefClassName[] = u"AcDbBreakPointRef";
const KvChar kDataClassName[] = u"AcDbBreakData";

// The fewest bits one record can take in a bit-coded stream, for bounding counts read from it.
constexpr int64_t kMinimumRefBits = 16;
constexpr int64_t kMinimumIdBits = 2;
constexpr int64_t kMinimumHandleBits = 2;

void registerFromRow(KvRxClass*& slot, const KvChar* className, KvRxObjectPtr (*constructor)()) {
  kvdbRegisterEntitiesClass(slot, className, KvDbObject::staticClass(), constructor);
}

}  // namespace

// --- the break point reference ----------------------------------------------------------------------

KvRxClass* KvDbBreakPointRef::staticClass() { return gBreakPointRefClass; }

void KvDbBreakPointRef::registerClass() {
  registerFromRow(gBreakPointRefClass, kRefClassName, &KvDbBreakPointRef::pseudoConstructor);
}

void KvDbBreakPointRef::unregisterClass() { kvrxUnregisterClassFrom(gBreakPointRefClass); }

KvRxClass* KvDbBreakPointRef::dynamicClass() const { return gBreakPointRefClass; }

KvRxObject* KvDbBreakPointRef::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gBreakPointRefClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvRxObjectPtr KvDbBreakPointRef::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbBreakPointRef(), kvAdopt);
}

KvSmartPtr<KvDbBreakPointRef> KvDbBreakPointRef::createInstance() {
  if (!gBreakPointRefClass) throw KvError(eNotInitializedYet);
  const KvRxObjectPtr made = gBreakPointRefClass->newInstance();
  const KvDbBreakPointRefPtr ref = query(made.get());
  if (!ref)
    throw KvError_NotThatKindOfClass(made ? made->dynamicClass() : nullptr, gBreakPointRefClass);
  return ref;
}

KvDbBreakPointRef::KvDbBreakPointRef() : KvDbObject(new KvDbBreakPointRefImpl()) {}

int32_t KvDbBreakPointRef::fetchRefType() const {
  requireOpenForRead();
  return refImpl()->breakType;
}

void KvDbBreakPointRef::putRefType(int32_t type) {
  requireOpenForWrite();
  refImpl()->breakType = type;
}

KvGePoint3d KvDbBreakPointRef::fetchBreakPoint1() const {
  requireOpenForRead();
  return refImpl()->point1;
}

void KvDbBreakPointRef::putPoint1(const KvGePoint3d& point) {
  requireOpenForWrite();
  refImpl()->point1 = point;
}

KvGePoint3d KvDbBreakPointRef::fetchBreakPoint2() const {
  requireOpenForRead();
  return refImpl()->point2;
}

void KvDbBreakPointRef::putPoint2(const KvGePoint3d& point) {
  requireOpenForWrite();
  refImpl()->point2 = point;
}

int32_t KvDbBreakPointRef::fetchLineIndex() const {
  requireOpenForRead();
  return refImpl()->targetIndex;
}

void KvDbBreakPointRef::putTargetIndex(int32_t index) {
  requireOpenForWrite();
  refImpl()->targetIndex = index;
}

KvDbBreakSubentPath KvDbBreakPointRef::fetchSubentPath() const {
  requireOpenForRead();
  return refImpl()->subentPath;
}

void KvDbBreakPointRef::putSubentPath(const KvDbBreakSubentPath& path) {
  requireOpenForWrite();
  refImpl()->subentPath = path;
}

void KvDbBreakPointRef::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbObject::writeDwgFields(filer);
  const KvDbBreakPointRefImpl* r = refImpl();
  filer.writeInt16(int16_t(r->breakType));
  filer.writeInt16(0);
  filer.writeInt32(r->targetIndex);
  filer.writePoint3d(r->point1);
  filer.writePoint3d(r->point2);
  const KvDbBreakSubentPath& path = r->subentPath;
  filer.writeInt32(int32_t(path.ids.size()));
  if (path.ids.empty()) return;
  for (const KvDbObjectId& id : path.ids) filer.writeSoftPointerRef(id);
  filer.writeInt32(path.subentType);
  filer.writeInt32(path.subentIndex);
  filer.writeInt32(int32_t(path.xrefHandles.size()));
  for (const KvDbHandle& h : path.xrefHandles) filer.writeString(h.toHexText());
}

void KvDbBreakPointRef::readDwgFields(KvDbDwgFiler& filer) {
  KvDbObject::readDwgFields(filer);
  KvDbBreakPointRefImpl* r = refImpl();
  r->breakType = filer.readInt16();
  filer.readInt16();
  r->targetIndex = filer.readInt32();
  r->point1 = filer.readPoint3d();
  r->point2 = filer.readPoint3d();
  KvDbBreakSubentPath path;
  const int32_t ids = filer.readInt32();
  kvdbRequireDwgRecords(filer, ids, kMinimumIdBits);
  if (ids > 0) {
    for (int32_t i = 0; i < ids; ++i) {
      KvDbObjectId id;
      filer.readSoftPointerRef(id);
      path.ids.push_back(id);
    }
    path.subentType = filer.readInt32();
    path.subentIndex = filer.readInt32();
    const int32_t handles = filer.readInt32();
    kvdbRequireDwgRecords(filer, handles, kMinimumHandleBits);
    for (int32_t i = 0; i < handles; ++i) {
      const KvString text = filer.readString();
      path.xrefHandles.push_back(KvDbHandle::fromHexText(text.view()));
    }
  }
  r->subentPath = std::move(path);
}

void KvDbBreakPointRef::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbObject::writeDxfFields(filer);
  writeEmbeddedDxf(filer);
}

KvResult KvDbBreakPointRef::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  return readEmbeddedDxf(filer);
}

void KvDbBreakPointRef::writeEmbeddedDxf(KvDbDxfFiler& filer) const {
  const KvDbBreakPointRefImpl* r = refImpl();
  filer.writeSubclassMarker(KvString(kRefClassName));
  filer.writeInt16(71, int16_t(r->breakType));
  filer.writeInt16(72, 0);
  filer.writeInt32(91, r->targetIndex);
  filer.writePoint3d(10, r->point1);
  filer.writePoint3d(11, r->point2);
  const KvDbBreakSubentPath& path = r->subentPath;
  for (const KvDbObjectId& id : path.ids) filer.writeObjectId(331, id);
  if (path.ids.empty()) return;
  filer.writeInt16(73, int16_t(path.subentType));
  filer.writeInt32(92, path.subentIndex);
  for (const KvDbHandle& h : path.xrefHandles) filer.writeString(301, h.toHexText());
}

KvResult KvDbBreakPointRef::readEmbeddedDxf(KvDbDxfFiler& filer) {
  if (!filer.atSubclassMarker(KvString(kRefClassName))) return eOk;
  return readEmbeddedGroups(filer);
}

KvResult KvDbBreakPointRef::readEmbeddedGroups(KvDbDxfFiler& filer) {
  KvDbBreakPointRefImpl* r = refImpl();
  KvDbBreakSubentPath path;
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 10:
        filer.readPoint3d(r->point1);
        break;
      case 11:
        filer.readPoint3d(r->point2);
        break;
      case 71:
        r->breakType = filer.readInt16();
        break;
      case 73:
        path.subentType = filer.readInt16();
        break;
      case 91:
        r->targetIndex = filer.readInt32();
        break;
      case 92:
        path.subentIndex = filer.readInt32();
        break;
      case 331: {
        KvDbObjectId id;
        filer.readObjectId(id);
        path.ids.push_back(id);
        break;
      }
      case 301: {
        KvString text;
        filer.readString(text);
        path.xrefHandles.push_back(KvDbHandle::fromHexText(text.view()));
        break;
      }
      default:
        // 72 carries nothing; unknown groups are passed over.
        break;
    }
  }
  r->subentPath = std::move(path);
  return eOk;
}

// --- the break data ------------------------------------------------------------------------------

KvRxClass* KvDbBreakData::staticClass() { return gBreakDataClass; }

void KvDbBreakData::registerClass() {
  registerFromRow(gBreakDataClass, kDataClassName, &KvDbBreakData::pseudoConstructor);
}

void KvDbBreakData::unregisterClass() { kvrxUnregisterClassFrom(gBreakDataClass); }

KvRxClass* KvDbBreakData::dynamicClass() const { return gBreakDataClass; }

KvRxObject* KvDbBreakData::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gBreakDataClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvRxObjectPtr KvDbBreakData::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbBreakData(), kvAdopt);
}

KvSmartPtr<KvDbBreakData> KvDbBreakData::createInstance() {
  if (!gBreakDataClass) throw KvError(eNotInitializedYet);
  const KvRxObjectPtr made = gBreakDataClass->newInstance();
  const KvDbBreakDataPtr data = query(made.get());
  if (!data) throw KvError_NotThatKindOfClass(made ? made->dynamicClass() : nullptr, gBreakDataClass);
  return data;
}

KvDbBreakData::KvDbBreakData() : KvDbObject(new KvDbBreakDataImpl()) {}

KvDbObjectId KvDbBreakData::fetchDimensionId() const {
  requireOpenForRead();
  return dataImpl()->dimensionId;
}

void KvDbBreakData::putDimensionId(const KvDbObjectId& id) {
  requireOpenForWrite();
  dataImpl()->dimensionId = id;
}

const std::vector<KvDbBreakPointRefPtr>& KvDbBreakData::fetchPointRefs() const {
  requireOpenForRead();
  return dataImpl()->pointRefs;
}

void KvDbBreakData::addPointRef(const KvDbBreakPointRefPtr& ref) {
  requireOpenForWrite();
  if (ref) dataImpl()->pointRefs.push_back(ref);
}

void KvDbBreakData::removePointRefAt(size_t index) {
  requireOpenForWrite();
  std::vector<KvDbBreakPointRefPtr>& refs = dataImpl()->pointRefs;
  if (index >= refs.size()) throw KvError(eInvalidIndex);
  refs.erase(refs.begin() + std::ptrdiff_t(index));
}

bool KvDbBreakData::formsBreakCycle(const KvDbObjectId& dimension,
                                    std::vector<KvDbObjectId>& visited) {
  // Each dimension is entered once: the visited list bounds the walk.
  std::vector<KvDbObjectId> pending{dimension};
  while (!pending.empty()) {
    const KvDbObjectId current = pending.back();
    pending.pop_back();
    const KvDbObjectPtr opened = current.open();
    const KvDbBreakDataPtr data = kvdbBreakDataOf(opened.get());
    if (!data) continue;
    for (const KvDbBreakPointRefPtr& ref : data->fetchPointRefs()) {
      const std::vector<KvDbObjectId>& ids = ref->refImpl()->subentPath.ids;
      if (ids.empty()) continue;
      const KvDbObjectId first = ids.front();
      if (!first.objectClass() || !first.objectClass()->derivesFrom(KvDbDimension::staticClass()))
        continue;
      for (const KvDbObjectId& seen : visited)
        if (seen == first) return true;
      visited.push_back(first);
      pending.push_back(first);
    }
  }
  return false;
}

void KvDbBreakData::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbObject::writeDwgFields(filer);
  const KvDbBreakDataImpl* d = dataImpl();
  filer.writeInt16(0);
  filer.writeSoftPointerRef(d->dimensionId);
  filer.writeInt32(int32_t(d->pointRefs.size()));
  for (const KvDbBreakPointRefPtr& ref : d->pointRefs) ref->writeDwgFields(filer);
}

void KvDbBreakData::readDwgFields(KvDbDwgFiler& filer) {
  KvDbObject::readDwgFields(filer);
  KvDbBreakDataImpl* d = dataImpl();
  d->pointRefs.clear();
  filer.readInt16();
  filer.readSoftPointerRef(d->dimensionId);
  const int32_t count = filer.readInt32();
  kvdbRequireDwgRecords(filer, count, kMinimumRefBits);
  for (int32_t i = 0; i < count; ++i) {
    const KvDbBreakPointRefPtr ref = KvDbBreakPointRef::createInstance();
    ref->readDwgFields(filer);
    d->pointRefs.push_back(ref);
  }
}

void KvDbBreakData::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbObject::writeDxfFields(filer);
  const KvDbBreakDataImpl* d = dataImpl();
  filer.writeSubclassMarker(KvString(kDataClassName));
  filer.writeInt16(70, 0);
  filer.writeObjectId(330, d->dimensionId);
  filer.writeInt32(90, int32_t(d->pointRefs.size()));
  for (const KvDbBreakPointRefPtr& ref : d->pointRefs) ref->writeEmbeddedDxf(filer);
}

KvResult KvDbBreakData::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kDataClassName))) return eOk;
  KvDbBreakDataImpl* d = dataImpl();
  d->pointRefs.clear();
  int64_t count = 0;
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case 330:
        filer.readObjectId(d->dimensionId);
        break;
      case 90:
        count = filer.readInt32();
        break;
      default:
        break;
    }
  }
  // Each reference starts at its own marker, so the count cannot run past the record.
  for (int64_t i = 0; i < count; ++i) {
    if (!filer.atSubclassMarker(KvString(kRefClassName))) break;
    const KvDbBreakPointRefPtr ref = KvDbBreakPointRef::createInstance();
    const KvResult status = ref->readEmbeddedGroups(filer);
    if (status != eOk) return status;
    d->pointRefs.push_back(ref);
  }
  return eOk;
}

KvDbBreakDataPtr kvdbBreakDataOf(const KvDbObject* dimension) {
  if (!dimension || !kvdbDimBreakDataEnabled()) return KvDbBreakDataPtr();
  const KvDbObjectId dictionaryId = dimension->extensionDictionaryId();
  if (dictionaryId.isNull()) return KvDbBreakDataPtr();
  const KvSmartPtr<KvDbDictionary> dictionary =
      KvSmartPtr<KvDbDictionary>::queryFrom(dictionaryId.open().get());
  if (!dictionary) return KvDbBreakDataPtr();
  return KvDbBreakData::query(dictionary->openFor(KvString(kvdbBreakDataKey)).get());
}
