#include "KvDbSpatialIndex.h"

#include <algorithm>

#include "KvDbDictionary.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbDxfValueKind.h"
#include "KvDbFiler.h"
#include "KvDbFilteredBlockIterator.h"
#include "KvDbIndexImpl.h"
#include "KvError.h"
#include "KvRaise.h"

namespace {

KvRxClass* gClass = nullptr;

const KvChar kSubclassName[] = u"AcDbSpatialIndex";
const KvChar kEndOfData[] = u"END ACDBSPATIALINDEX BINARY DATA";
constexpr int kRealGroup = 40;
constexpr int kCountGroup = 90;
constexpr int kIdGroup = 330;
constexpr int kBytesGroup = 310;
constexpr int kTextGroup = 1;
constexpr int kRealCount = 6;
// Bytes are read in pieces of this size: a count beyond the record ends on the data's end
// instead of in an allocation of the count.
constexpr uint32_t kByteChunk = 4096;

KvDbSpatialIndexImpl* implOf(const KvDbSpatialIndex* index) {
  return static_cast<KvDbSpatialIndexImpl*>(KvDbObjectImpl::of(index));
}

double realItem(KvDbDxfFiler& filer) {
  const KvDb::DxfValueKind kind = kvdbGroupCodeKind(filer.nextGroupCode());
  if (kind == KvDb::kReal) return filer.readDouble();
  if (kind == KvDb::kAngle) return filer.readAngle();
  throw KvError_InvalidResBuf();
}

int64_t integerItem(KvDbDxfFiler& filer) {
  switch (kvdbGroupCodeKind(filer.nextGroupCode())) {
    case KvDb::kInt8:
      return filer.readInt8();
    case KvDb::kInt16:
      return filer.readInt16();
    case KvDb::kInt32:
      return filer.readInt32();
    case KvDb::kInt64:
      return filer.readInt64();
    default:
      throw KvError_InvalidResBuf();
  }
}

KvDbObjectId idItem(KvDbDxfFiler& filer) {
  const KvDb::DxfValueKind kind = kvdbGroupCodeKind(filer.nextGroupCode());
  if (kind < KvDb::kObjectRef || kind > KvDb::kHardOwnerRef) throw KvError_InvalidResBuf();
  KvDbObjectId id;
  filer.readObjectId(id);
  return id;
}

}  // namespace

KvRxClass* KvDbSpatialIndex::staticClass() { return gClass; }

void KvDbSpatialIndex::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(u"AcDbSpatialIndex");
  d.parent = KvDbIndex::staticClass();
  d.constructor = &KvDbSpatialIndex::newInstanceForClass;
  d.dwgVersion = 20;
  d.maintenanceVersion = 0;
  d.proxyFlags = 0;
  d.dxfClassName = KvString(u"SPATIAL_INDEX");
  d.applicationName = KvString(u"AutoCAD 2000");
  d.customFlags = 0;
  kvrxRegisterClassInto(gClass, d);
}

void KvDbSpatialIndex::unregisterClass() { kvrxUnregisterClassFrom(gClass); }

KvRxClass* KvDbSpatialIndex::dynamicClass() const { return gClass; }

KvRxObject* KvDbSpatialIndex::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gClass)) return own;
  return KvDbIndex::extensionFor(requested);
}

KvRxObjectPtr KvDbSpatialIndex::newInstanceForClass() {
  return KvRxObjectPtr(createInstance().get());
}

KvSmartPtr<KvDbSpatialIndex> KvDbSpatialIndex::createInstance() {
  return KvSmartPtr<KvDbSpatialIndex>(new KvDbSpatialIndex(), kvAdopt);
}

KvDbSpatialIndex::KvDbSpatialIndex() : KvDbIndex(new KvDbSpatialIndexImpl()) {}

KvDbSpatialIndex::~KvDbSpatialIndex() = default;

KvSmartPtr<KvDbFilteredBlockIterator> KvDbSpatialIndex::newIterator(const KvDbFilter*) const {
  return {};
}

void KvDbSpatialIndex::putData(const double reals[6], const KvArray<uint8_t>& bytes,
                               const KvArray<KvDbObjectId>& entities) {
  requireOpenForWrite();
  KvDbSpatialIndexImpl* impl = implOf(this);
  std::copy(reals, reals + kRealCount, impl->indexReals);
  impl->indexBytes.assign(bytes.begin(), bytes.end());
  impl->indexedEntities.assign(entities.begin(), entities.end());
}

void KvDbSpatialIndex::getData(double reals[6], KvArray<uint8_t>& bytes,
                               KvArray<KvDbObjectId>& entities) const {
  requireOpenForRead();
  const KvDbSpatialIndexImpl* impl = implOf(this);
  std::copy(impl->indexReals, impl->indexReals + kRealCount, reals);
  bytes.clear();
  for (uint8_t b : impl->indexBytes)
    bytes.pushBack(b);
  entities.clear();
  for (const KvDbObjectId& id : impl->indexedEntities)
    entities.pushBack(id);
}

void KvDbSpatialIndex::dropFromFile() {
  KvDbObjectPtr owner;
  if (!ownerObjectId().isNull() && ownerObjectId().openCore(owner, KvDb::openForWriting) == eOk)
    if (const KvDbDictionaryPtr dictionary = KvDbDictionary::castByBuiltinClass(owner.get()))
      dictionary->removeId(id());
  setErased(true);
}

void KvDbSpatialIndex::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbIndex::writeDwgFields(filer);
  const KvDbSpatialIndexImpl* impl = implOf(this);
  for (double value : impl->indexReals)
    filer.writeDouble(value);
  filer.writeInt32(int32_t(impl->indexBytes.size()));
  if (!impl->indexBytes.empty())
    filer.writeBytes(impl->indexBytes.data(), uint32_t(impl->indexBytes.size()));
  const bool file = filer.filerKind() == KvDb::kFileFiler;
  int32_t count = 0;
  for (const KvDbObjectId& id : impl->indexedEntities)
    if (!file || !id.objectErased()) ++count;
  filer.writeInt32(count);
  for (const KvDbObjectId& id : impl->indexedEntities)
    if (!file || !id.objectErased()) filer.writeSoftPointerRef(id);
}

void KvDbSpatialIndex::readDwgFields(KvDbDwgFiler& filer) {
  KvDbIndex::readDwgFields(filer);
  KvDbSpatialIndexImpl* impl = implOf(this);
  for (double& value : impl->indexReals)
    value = filer.readDouble();
  const int32_t byteCount = filer.readInt32();
  if (byteCount < 0) kvThrowError(eDwgObjectImproperlyRead);
  std::vector<uint8_t> bytes;
  for (uint32_t done = 0; done < uint32_t(byteCount);) {
    const uint32_t n = std::min(uint32_t(byteCount) - done, kByteChunk);
    bytes.resize(done + n);
    filer.readBytes(bytes.data() + done, n);
    done += n;
  }
  impl->indexBytes.swap(bytes);
  const int32_t idCount = filer.readInt32();
  if (idCount < 0) kvThrowError(eDwgObjectImproperlyRead);
  const bool file = filer.filerKind() == KvDb::kFileFiler;
  std::vector<KvDbObjectId> ids;
  for (int32_t i = 0; i < idCount; ++i) {
    KvDbObjectId id;
    filer.readSoftPointerRef(id);
    if (!file || !id.isNull()) ids.push_back(id);
  }
  impl->indexedEntities.swap(ids);
  // Whatever follows the known fields is never written again: the index leaves the drawing. The
  // DWG read returns no result code, so the erased state, not eWasErased, tells the loader.
  if (file) dropFromFile();
}

void KvDbSpatialIndex::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbIndex::writeDxfFields(filer);
  const KvDbSpatialIndexImpl* impl = implOf(this);
  filer.writeSubclassMarker(KvString(kSubclassName));
  for (double value : impl->indexReals)
    filer.writeDouble(kRealGroup, value);
  filer.writeInt32(kCountGroup, int32_t(impl->indexedEntities.size()));
  for (const KvDbObjectId& id : impl->indexedEntities)
    filer.writeObjectId(kIdGroup, id);
  filer.writeInt32(kCountGroup, int32_t(impl->indexBytes.size()));
  if (!impl->indexBytes.empty())
    filer.writeBinaryChunk(kBytesGroup, impl->indexBytes.data(), uint32_t(impl->indexBytes.size()));
  filer.writeString(kTextGroup, KvString(kEndOfData));
}

KvResult KvDbSpatialIndex::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbIndex::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclassName))) return eOk;
  KvDbSpatialIndexImpl* impl = implOf(this);
  impl->indexBytes.clear();
  impl->indexedEntities.clear();
  if (!filer.atSubclassDataEnd()) {
    for (double& value : impl->indexReals) {
      if (filer.atSubclassDataEnd()) break;
      value = realItem(filer);
    }
    const int64_t idCount = filer.atSubclassDataEnd() ? 0 : integerItem(filer);
    // One item per id: the count cannot take the reading past the subclass data.
    for (int64_t i = 0; i < idCount && !filer.atSubclassDataEnd(); ++i)
      impl->indexedEntities.push_back(idItem(filer));
    if (!filer.atSubclassDataEnd()) integerItem(filer);  // the byte count; the chunks tell
    while (!filer.atSubclassDataEnd()) {
      const int code = filer.nextGroupCode();
      if (code == kBytesGroup) {
        KvBinaryData chunk;
        filer.readBinaryChunk(chunk);
        impl->indexBytes.insert(impl->indexBytes.end(), chunk.begin(), chunk.end());
        continue;
      }
      if (code == kTextGroup) {
        KvString text;
        filer.readString(text);
        if (text == KvString(kEndOfData)) break;
      }
      return eBadDxfSequence;
    }
  }
  dropFromFile();
  return eOk;
}
