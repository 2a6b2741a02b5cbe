#include "KvDbIdBuffer.h"

#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbFiler.h"
#include "KvDbObjectImpl.h"
#include "KvError.h"
#include "KvLinkedArray.h"
#include "KvRaise.h"

namespace {

KvRxClass* gClass = nullptr;

constexpr uint32_t kChunkSize = 128;
const KvChar kSubclassName[] = u"AcDbIdBuffer";
constexpr int kIdGroup = 330;

using IdList = KvLinkedArray<KvDbObjectId>;

class KvDbIdBufferImpl : public KvDbObjectImpl {
 public:
  IdList ids{kChunkSize};
  // Stored and filed, never interpreted.
  uint8_t value = 0;
};

KvDbIdBufferImpl* implOf(const KvDbIdBuffer* buffer) {
  return static_cast<KvDbIdBufferImpl*>(KvDbObjectImpl::of(buffer));
}

class KvDbIdBufferIteratorImpl : public KvDbIdBufferIterator {
 public:
  explicit KvDbIdBufferIteratorImpl(const KvDbIdBuffer* buffer)
      : buffer_(const_cast<KvDbIdBuffer*>(buffer)), impl_(implOf(buffer)) {
    start();
  }
  void start() override { position_ = impl_->ids.begin(); }
  bool done() const override { return impl_->ids.isEnd(position_); }
  void next() override { impl_->ids.advance(position_); }
  KvDbObjectId id() const override {
    if (done()) kvThrowError(eInvalidIndex);
    return impl_->ids.at(position_);
  }
  bool seek(KvDbObjectId id) override {
    position_ = impl_->ids.find(id);
    return done();
  }
  void removeCurrent() override {
    buffer_->requireOpenForWrite();
    impl_->ids.removeAt(position_, &position_);
  }

 private:
  KvSmartPtr<KvDbIdBuffer> buffer_;
  KvDbIdBufferImpl* impl_;
  IdList::Position position_;
};

}  // namespace

KV_RX_DEFINE_MEMBERS(KvDbIdBufferIterator, KvRxObject, nullptr)

KvRxClass* KvDbIdBuffer::staticClass() { return gClass; }

void KvDbIdBuffer::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(u"AcDbIdBuffer");
  d.parent = KvDbObject::staticClass();
  d.constructor = &KvDbIdBuffer::pseudoConstructor;
  d.dwgVersion = 20;
  d.maintenanceVersion = 0;
  d.proxyFlags = 0x8000;
  d.dxfClassName = KvString(u"IDBUFFER");
  d.applicationName = KvString(u"ObjectDBX Classes");
  d.customFlags = 384;
  kvrxRegisterClassInto(gClass, d);
}

void KvDbIdBuffer::unregisterClass() { kvrxUnregisterClassFrom(gClass); }

KvRxClass* KvDbIdBuffer::dynamicClass() const { return gClass; }

KvRxObject* KvDbIdBuffer::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gClass)) return own;
  return KvDbObject::extensionFor(requested);
}

KvRxObjectPtr KvDbIdBuffer::pseudoConstructor() {
  return KvRxObjectPtr(new KvDbIdBuffer(), kvAdopt);
}

KvDbIdBuffer::KvDbIdBuffer() : KvDbObject(new KvDbIdBufferImpl()) {}

KvDbIdBuffer::~KvDbIdBuffer() = default;

KvSmartPtr<KvDbIdBufferIterator> KvDbIdBuffer::newIterator() const {
  requireOpenForRead();
  return KvRxObjectImpl<KvDbIdBufferIteratorImpl>::createObject(this);
}

uint32_t KvDbIdBuffer::idCount() const {
  requireOpenForRead();
  return implOf(this)->ids.count();
}

void KvDbIdBuffer::appendId(KvDbObjectId id) {
  requireOpenForWrite();
  implOf(this)->ids.pushBack(id);
}

void KvDbIdBuffer::writeDwgFields(KvDbDwgFiler& filer) const {
  KvDbObject::writeDwgFields(filer);
  const KvDbIdBufferImpl* impl = implOf(this);
  const IdList& ids = impl->ids;
  filer.writeUInt8(impl->value);
  const bool file = filer.filerKind() == KvDb::kFileFiler;
  // A file keeps the ids of live objects only. The count is written before the ids: where the
  // handles go to a stream of their own the order makes no difference, and where they are
  // inline it is the order in which reading takes them.
  int32_t count = 0;
  for (IdList::Position p = ids.begin(); !ids.isEnd(p); ids.advance(p))
    if (!file || !ids.at(p).objectErased()) ++count;
  filer.writeInt32(count);
  for (IdList::Position p = ids.begin(); !ids.isEnd(p); ids.advance(p))
    if (!file || !ids.at(p).objectErased()) filer.writeSoftPointerRef(ids.at(p));
}

void KvDbIdBuffer::readDwgFields(KvDbDwgFiler& filer) {
  KvDbObject::readDwgFields(filer);
  KvDbIdBufferImpl* impl = implOf(this);
  const uint8_t value = filer.readUInt8();
  const int32_t count = filer.readInt32();
  if (count < 0) kvThrowError(eDwgObjectImproperlyRead);
  const bool file = filer.filerKind() == KvDb::kFileFiler;
  // Each reference is read before the list grows for it: a count beyond the data fails on the
  // data's end, and the buffer keeps its ids.
  IdList read(kChunkSize);
  for (int32_t i = 0; i < count; ++i) {
    KvDbObjectId id;
    filer.readHardPointerRef(id);
    if (!file || !id.isNull()) read.pushBack(id);
  }
  impl->ids.swapWith(read);
  impl->value = value;
}

void KvDbIdBuffer::writeDxfFields(KvDbDxfFiler& filer) const {
  KvDbObject::writeDxfFields(filer);
  filer.writeSubclassMarker(KvString(kSubclassName));
  const IdList& ids = implOf(this)->ids;
  for (IdList::Position p = ids.begin(); !ids.isEnd(p); ids.advance(p))
    filer.writeObjectId(kIdGroup, ids.at(p));
}

KvResult KvDbIdBuffer::readDxfFields(KvDbDxfFiler& filer) {
  const KvResult base = KvDbObject::readDxfFields(filer);
  if (base != eOk) return base;
  if (!filer.atSubclassMarker(KvString(kSubclassName))) return eOk;
  IdList& ids = implOf(this)->ids;
  while (!filer.atEndOfObject() && !filer.atExtendedData()) {
    if (filer.nextGroupCode() != kIdGroup) continue;
    KvDbObjectId id;
    filer.readObjectId(id);
    ids.pushBack(id);
  }
  return eOk;
}
