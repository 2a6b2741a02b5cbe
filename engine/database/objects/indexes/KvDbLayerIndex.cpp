#include "KvDbLayerIndex.h"

#include "KvDbAuditController.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbFiler.h"
#include "KvDbIdBuffer.h"
#include "KvDbIndexImpl.h"
#include "KvDbLayerFilter.h"
#include "KvError.h"
#include "KvRaise.h"

namespace {

KvRxClass* gClass = nullptr;

const KvChar kSubclassName[] = u"AcDbLayerIndex";
constexpr int kNameGroup = 8;
constexpr int kIdBufferGroup = 360;
constexpr int kCountGroup = 90;

KvDbLayerIndexImpl* implOf(const KvDbLayerIndex* index) {
  return static_cast<KvDbLayerIndexImpl*>(KvDbObjectImpl::of(index));
}

// Copies, undo and clones carry no entries; files and id scans do, and so does the audit, which
// must reach the id buffers to check that they belong to this index.
bool carriesEntries(const KvDbFiler& filer) {
  return filer.filerKind() == KvDb::kFileFiler || filer.filerKind() == KvDb::kIdScanFiler ||
         kvdbIsAuditFiler(filer);
}

}  // namespace

KvDbObjectId KvDbLayerIndexImpl::idBufferFor(const KvString& layerName) const {
  for (const KvDbLayerIndexEntry& entry : layerEntries)
    if (entry.layerName.compareIgnoringCase(layerName) == 0) return entry.idBuffer;
  return KvDbObjectId();
}

KvRxClass* KvDbLayerIndex::staticClass() { return gClass; }

void KvDbLayerIndex::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(u"AcDbLayerIndex");
  d.parent = KvDbIndex::staticClass();
  d.constructor = &KvDbLayerIndex::newInstanceForClass;
  d.dwgVersion = 20;
  d.maintenanceVersion = 0;
  d.proxyFlags = 0x8000;
  d.dxfClassName = KvString(u"LAYER_INDEX");
  d.applicationName = KvString(u"ObjectDBX Classes");
  d.customFlags = 384;
  kvrxRegisterClassInto(gClass, d);
}

void KvDbLayerIndex::unregisterClass() { kvrxUnregisterClassFrom(gClass); }

KvRxClass* KvDbLayerIndex::dynamicClass() const { return gClass; }

KvRxObject* KvDbLayerIndex::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gClass)) return own;
  return KvDbIndex::extensionFor(requested);
}

KvRxObjectPtr KvDbLayerIndex::newInstanceForClass() {
  return KvRxObjectPtr(createInstance().get());
}

KvSmartPtr<KvDbLayerIndex> KvDbLayerIndex::createInstance() {
  return KvSmartPtr<KvDbLayerIndex>(new KvDbLayerIndex(), kvAdopt);
}

KvDbLayerIndex::KvDbLayerIndex() : KvDbIndex(new KvDbLayerIndexImpl()) {}

KvDbLayerIndex::~KvDbLayerIndex() = default;

KvSmartPtr<KvDbFilteredBlockIterator> KvDbLayerIndex::newIterator(const KvDbFilter* filter) const {
  if (!filter) return {};
  if (!KvDbLayerFilter::query(filter))
    kvrxThrowNotThatKindOfClass(filter->dynamicClass(), KvDbLayerFilter::staticClass());
  if (!isUpToDate() || !KvDbLayerFilter::query(filter)->isValid(owningDatabase())) return {};
  return KvSmartPtr<KvDbFilteredBlockIterator>(KvDbLayerIndexIterator::create(this, filter).get());
}

int32_t KvDbLayerIndex::entryCount() const {
  requireOpenForRead();
  return int32_t(implOf(this)->layerEntries.size());
}

void KvDbLayerIndex::entryAt(int32_t index, KvString& layerName, int32_t& entityCount,
                             KvDbObjectId& idBuffer) const {
  requireOpenForRead();
  const auto& entries = implOf(this)->layerEntries;
  if (index < 0 || size_t(index) >= entries.size()) kvThrowError(eInvalidIndex);
  const KvDbLayerIndexEntry& entry = entries[size_t(index)];
  layerName = entry.layerName;
  entityCount = entry.entityCount;
  idBuffer = entry.idBuffer;
}

void KvDbLayerIndex::appendEntry(const KvString& layerName, int32_t entityCount,
                                 KvDbObjectId idBuffer) {
  requireOpenForWrite();
  implOf(this)->layerEntries.push_back({layerName, entityCount, idBuffer});
}

void KvDbLayerIndex::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbIndex::writeDwgFields(filer);
  if (!carriesEntries(filer)) return;
  const auto& entries = implOf(this)->layerEntries;
  filer.writeInt32(int32_t(entries.size()));
  for (const KvDbLayerIndexEntry& entry : entries) {
    filer.writeInt32(entry.entityCount);
    filer.writeString(entry.layerName);
    filer.writeHardOwnerRef(entry.idBuffer);
  }
}

void KvDbLayerIndex::readDwgFields(KvDbDwgFiler& filer) {
  KvDbIndex::readDwgFields(filer);
  auto& entries = implOf(this)->layerEntries;
  if (!carriesEntries(filer)) {
    entries.clear();
    return;
  }
  const int32_t count = filer.readInt32();
  if (count < 0) kvThrowError(eDwgObjectImproperlyRead);
  // Grown entry by entry: a count beyond the record ends on the data's end, not in a huge
  // allocation made up front.
  std::vector<KvDbLayerIndexEntry> read;
  for (int32_t i = 0; i < count; ++i) {
    KvDbLayerIndexEntry entry;
    entry.entityCount = filer.readInt32();
    entry.layerName = filer.readString();
    filer.readHardOwnerRef(entry.idBuffer);
    read.push_back(std::move(entry));
  }
  entries.swap(read);
}

void KvDbLayerIndex::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbIndex::writeDxfFields(filer);
  filer.writeSubclassMarker(KvString(kSubclassName));
  for (const KvDbLayerIndexEntry& entry : implOf(this)->layerEntries) {
    filer.writeString(kNameGroup, entry.layerName);
    filer.writeObjectId(kIdBufferGroup, entry.idBuffer);
    filer.writeInt32(kCountGroup, entry.entityCount);
  }
}

KvResult KvDbLayerIndex::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbIndex::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclassName))) return eOk;
  auto& entries = implOf(this)->layerEntries;
  KvDbLayerIndexEntry pending;
  while (!filer.atSubclassDataEnd()) {
    switch (filer.nextGroupCode()) {
      case kNameGroup:
        filer.readString(pending.layerName);
        break;
      case kIdBufferGroup:
        filer.readObjectId(pending.idBuffer);
        break;
      case kCountGroup:
        pending.entityCount = filer.readInt32();
        entries.push_back(pending);
        break;
      default:
        break;
    }
  }
  return eOk;
}

// --- the iterator -------------------------------------------------------------------------------

KV_RX_DEFINE_MEMBERS(KvDbLayerIndexIterator, KvDbFilteredBlockIterator, nullptr)

KvSmartPtr<KvDbLayerIndexIterator> KvDbLayerIndexIterator::create(const KvDbLayerIndex* index,
                                                                  const KvDbFilter* filter) {
  KvSmartPtr<KvDbLayerIndexIterator> made(new KvRxObjectImpl<KvDbLayerIndexIterator>(), kvAdopt);
  made->build(index, filter);
  return made;
}

void KvDbLayerIndexIterator::build(const KvDbLayerIndex* index, const KvDbFilter* filter) {
  index_ = KvSmartPtr<KvDbLayerIndex>(const_cast<KvDbLayerIndex*>(index));
  const KvDbLayerFilterPtr layers = KvDbLayerFilter::query(filter);
  if (index->isUpToDate() && layers) {
    const KvDbLayerIndexImpl* impl = implOf(index);
    const int32_t count = layers->layerCount();
    layers_.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
      const KvDbObjectPtr object =
          impl->idBufferFor(layers->layerName(i)).openOrThrow(KvDb::openForReading);
      const KvSmartPtr<KvDbIdBuffer> buffer = KvDbIdBuffer::cast(object.get());
      if (!buffer) kvrxThrowNotThatKindOfClass(object->dynamicClass(), KvDbIdBuffer::staticClass());
      layers_.push_back(buffer->newIterator());
    }
  }
  start();
}

void KvDbLayerIndexIterator::settleFrom(size_t place) {
  for (position_ = place; position_ < layers_.size(); ++position_) {
    layers_[position_]->start();
    if (!layers_[position_]->done()) return;
  }
}

void KvDbLayerIndexIterator::start() { settleFrom(0); }

KvDbObjectId KvDbLayerIndexIterator::currentId() const {
  return position_ < layers_.size() ? layers_[position_]->id() : KvDbObjectId();
}

KvDbObjectId KvDbLayerIndexIterator::nextId() {
  if (position_ >= layers_.size()) return KvDbObjectId();
  layers_[position_]->next();
  if (layers_[position_]->done()) settleFrom(position_ + 1);
  return currentId();
}

bool KvDbLayerIndexIterator::seekId(KvDbObjectId id) {
  for (position_ = 0; position_ < layers_.size(); ++position_)
    if (!layers_[position_]->seek(id)) return true;  // seek answers false when it found the id
  return false;
}
