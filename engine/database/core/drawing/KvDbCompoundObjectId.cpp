#include "KvDbCompoundObjectId.h"

#include "KvDbBaseProtocolExtensions.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbIdMapping.h"
#include "KvDbObject.h"
#include "KvError.h"

namespace {

KvRxObjectPtr constructPath() {
  return KvRxObjectImpl<KvDbImpBlockRefPathObjectId>::createObject();
}
KvRxObjectPtr constructHandle() { return KvDbCompoundObjectId::create(); }

KvRxClass* gCompoundImplClass = nullptr;
KvRxClass* gPathClass = nullptr;

// The DXF groups of a path.
constexpr int kVersionGroup = 90;
constexpr int kCountGroup = 91;
constexpr int kKindGroup = 281;
constexpr int kReferenceKindGroup = 280;
constexpr int kHandleGroup = 320;
constexpr int kForeignIdGroup = 341;
constexpr int kHostIdGroup = 332;

constexpr uint8_t kNoId = 0;
constexpr uint8_t kHostId = 1;
constexpr uint8_t kForeignId = 2;

// Takes the next group when it has the code; else puts it back.
bool takeGroup(KvDbDxfFiler& filer, int code) {
  const int next = filer.nextGroupCode();
  if (next == code) return true;
  if (next >= 0) filer.pushBackItem();
  return false;
}

}  // namespace

KV_RX_DEFINE_MEMBERS(KvDbParentTransformOfChildPE, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbCompoundObjectId, KvRxObject, &constructHandle)

// The two implementation classes are registered under names of their own.
KvRxClass* KvDbCompoundObjectIdImpl::staticClass() { return gCompoundImplClass; }
void KvDbCompoundObjectIdImpl::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(u"AcDbImpCompoundObjectId");
  d.parent = KvRxObject::staticClass();
  kvrxRegisterClassInto(gCompoundImplClass, d);
}
void KvDbCompoundObjectIdImpl::unregisterClass() { kvrxUnregisterClassFrom(gCompoundImplClass); }
KvRxClass* KvDbCompoundObjectIdImpl::dynamicClass() const { return gCompoundImplClass; }
KvRxObject* KvDbCompoundObjectIdImpl::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gCompoundImplClass)) return own;
  return KvRxObject::extensionFor(requested);
}

KvRxClass* KvDbImpBlockRefPathObjectId::staticClass() { return gPathClass; }
void KvDbImpBlockRefPathObjectId::registerClass() {
  KvRxClassDescription d;
  d.name = KvString(u"AcDbImpBlockRefPathObjectId");
  d.parent = KvDbCompoundObjectIdImpl::staticClass();
  d.constructor = &constructPath;
  kvrxRegisterClassInto(gPathClass, d);
}
void KvDbImpBlockRefPathObjectId::unregisterClass() { kvrxUnregisterClassFrom(gPathClass); }
KvRxClass* KvDbImpBlockRefPathObjectId::dynamicClass() const { return gPathClass; }
KvRxObject* KvDbImpBlockRefPathObjectId::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, gPathClass)) return own;
  return KvDbCompoundObjectIdImpl::extensionFor(requested);
}

// --- the path ---------------------------------------------------------------------------------

KvDbImpBlockRefPathObjectId::KvDbImpBlockRefPathObjectId()
    : path_(std::make_shared<std::vector<KvDbCompoundPathElement>>()) {}

std::vector<KvDbCompoundPathElement>& KvDbImpBlockRefPathObjectId::writable() {
  if (path_.use_count() > 1) path_ = std::make_shared<std::vector<KvDbCompoundPathElement>>(*path_);
  return *path_;
}

bool KvDbImpBlockRefPathObjectId::isEqualTo(const KvDbCompoundObjectIdImpl& other) const {
  std::vector<KvDbObjectId> ids;
  if (const auto* path = dynamic_cast<const KvDbImpBlockRefPathObjectId*>(&other))
    return *path_ == *path->path_;
  return false;
}

KvDbObjectId KvDbImpBlockRefPathObjectId::firstId() const {
  if (path_->empty()) throw KvError_InvalidIndex();
  return path_->front().id;
}

KvDbObjectId KvDbImpBlockRefPathObjectId::resolve(const KvDbCompoundPathElement& element) {
  if (element.referenceKind != kForeignId) return element.id;
  KvDbObjectPtr object;
  if (element.id.openCore(object, KvDb::openForReading) != eOk) return KvDbObjectId();
  const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::query(object.get());
  KvDbDatabase* referenced = block ? block->xrefDatabase() : nullptr;
  if (!referenced) return KvDbObjectId();
  return referenced->getObjectIdByHandle(element.handle, false);
}

KvDbObjectId KvDbImpBlockRefPathObjectId::leafId() const {
  if (path_->empty()) throw KvError_InvalidIndex();
  return resolve(path_->back());
}

void KvDbImpBlockRefPathObjectId::setId(KvDbObjectId id) {
  path_ = std::make_shared<std::vector<KvDbCompoundPathElement>>(
      1, KvDbCompoundPathElement{0, kHostId, KvDbHandle(), id});
}

void KvDbImpBlockRefPathObjectId::setPath(KvDbObjectId leaf,
                                          const std::vector<KvDbObjectId>& references,
                                          KvDbDatabase* host) {
  if (!host) host = leaf.database();
  auto path = std::make_shared<std::vector<KvDbCompoundPathElement>>();
  path->reserve(references.size() + 1);
  for (const KvDbObjectId& reference : references)
    path->push_back(
        {0, reference.database() == host ? kHostId : kForeignId, KvDbHandle(), reference});
  path->push_back({0, kHostId, KvDbHandle(), leaf});
  path_ = std::move(path);
}

void KvDbImpBlockRefPathObjectId::setPathFromIds(const std::vector<KvDbObjectId>& ids,
                                                 KvDbDatabase* host) {
  if (!host && !ids.empty()) host = ids.front().database();
  auto path = std::make_shared<std::vector<KvDbCompoundPathElement>>();
  path->reserve(ids.size());
  KvDbObjectId lastReferenceBlock;
  for (const KvDbObjectId& id : ids) {
    if (id.database() == host) {
      path->push_back({0, kHostId, KvDbHandle(), id});
      KvDbObjectPtr object;
      if (id.openCore(object, KvDb::openForReading) == eOk)
        if (const auto reference = KvDbBaseBlockRefPE::query(object.get()))
          lastReferenceBlock = reference->blockRecordId(object.get());
    } else {
      path->push_back({0, kForeignId, id.handleValue(), lastReferenceBlock});
    }
  }
  path_ = std::move(path);
}

void KvDbImpBlockRefPathObjectId::assignFrom(const KvDbCompoundObjectIdImpl& other,
                                             KvDbDatabase* host) {
  if (const auto* path = dynamic_cast<const KvDbImpBlockRefPathObjectId*>(&other)) {
    path_ = path->path_;
    return;
  }
  std::vector<KvDbObjectId> ids;
  other.fullPath(ids);
  setPathFromIds(ids, host);
}

void KvDbImpBlockRefPathObjectId::referencePath(std::vector<KvDbObjectId>& ids) const {
  ids.clear();
  if (path_->empty()) return;
  for (size_t i = 0; i + 1 < path_->size(); ++i)
    ids.push_back((*path_)[i].id);
}

void KvDbImpBlockRefPathObjectId::fullPath(std::vector<KvDbObjectId>& ids) const {
  referencePath(ids);
  if (!path_->empty()) ids.push_back(path_->back().id);
}

bool KvDbImpBlockRefPathObjectId::remap(const KvDbIdMapping& map) {
  bool changed = false;
  for (size_t i = 0; i < path_->size(); ++i) {
    KvDbCloneIdPair pair{(*path_)[i].id};
    if ((*path_)[i].id.isNull() || !map.lookup(pair) || pair.value == (*path_)[i].id) continue;
    writable()[i].id = pair.value;
    changed = true;
  }
  return changed;
}

void KvDbImpBlockRefPathObjectId::transform(KvGeMatrix3d& matrix) const {
  matrix = KvGeMatrix3d();
  const std::vector<KvDbCompoundPathElement>& path = *path_;
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    KvDbObjectPtr parent;
    if (resolve(path[i]).openCore(parent, KvDb::openForReading) != eOk) continue;
    const KvSmartPtr<KvDbParentTransformOfChildPE> extension =
        KvDbParentTransformOfChildPE::query(parent.get());
    if (!extension) continue;
    KvGeMatrix3d step;
    if (extension->parentTransformOfChild(parent.get(), path[i + 1].id, step) == eOk)
      matrix = matrix * step;
  }
}

// --- filing -------------------------------------------------------------------------------------

void KvDbImpBlockRefPathObjectId::writeDwg(KvDbDwgFiler& filer) const {
  filer.writeInt16(0);
  filer.writeInt32(int32_t(path_->size()));
  for (const KvDbCompoundPathElement& e : *path_) {
    filer.writeUInt8(e.kind);
    filer.writeUInt8(e.referenceKind);
    if (e.referenceKind == kForeignId) {
      filer.writeHandle(e.handle);
      filer.writeHardPointerRef(e.id);
    } else if (e.referenceKind == kHostId) {
      filer.writeSoftPointerRef(e.id);
    }
  }
}

KvResult KvDbImpBlockRefPathObjectId::readDwg(KvDbDwgFiler& filer) {
  filer.readInt16();
  const int32_t count = filer.readInt32();
  if (count < 0) return eDwgObjectImproperlyRead;
  std::vector<KvDbCompoundPathElement>& path = writable();
  // The count comes from the file: nothing is sized by it, and every element takes bytes of the
  // filer, which stops the loop at the end of its data by its status or by raising.
  for (int32_t i = 0; i < count; ++i) {
    KvDbCompoundPathElement e;
    e.kind = filer.readUInt8();
    e.referenceKind = filer.readUInt8();
    if (e.referenceKind == kForeignId) {
      e.handle = filer.readHandle();
      filer.readHardPointerRef(e.id);
    } else if (e.referenceKind == kHostId) {
      filer.readSoftPointerRef(e.id);
    }
    if (filer.status() != eOk) return filer.status();
    if (e.referenceKind != kNoId) path.push_back(e);
  }
  return eOk;
}

void KvDbImpBlockRefPathObjectId::writeDxf(KvDbDxfFiler& filer) const {
  filer.writeInt32(kVersionGroup, 0);
  filer.writeInt32(kCountGroup, int32_t(path_->size()));
  for (const KvDbCompoundPathElement& e : *path_) {
    filer.writeUInt8(kKindGroup, e.kind);
    filer.writeUInt8(kReferenceKindGroup, e.referenceKind);
    if (e.referenceKind == kForeignId) {
      filer.writeHandle(kHandleGroup, e.handle);
      filer.writeObjectId(kForeignIdGroup, e.id);
    } else if (e.referenceKind == kHostId) {
      filer.writeObjectId(kHostIdGroup, e.id);
    }
  }
}

KvResult KvDbImpBlockRefPathObjectId::readDxf(KvDbDxfFiler& filer) {
  if (!takeGroup(filer, kVersionGroup)) return eBadDxfSequence;
  filer.readInt32();
  if (!takeGroup(filer, kCountGroup)) return eBadDxfSequence;
  const int32_t count = filer.readInt32();
  std::vector<KvDbCompoundPathElement> read;
  // Each element takes at least two groups of the file, so the loop ends with the file.
  for (int32_t i = 0; i < count; ++i) {
    KvDbCompoundPathElement e;
    if (!takeGroup(filer, kKindGroup)) return eBadDxfSequence;
    e.kind = filer.readUInt8();
    if (!takeGroup(filer, kReferenceKindGroup)) return eBadDxfSequence;
    e.referenceKind = filer.readUInt8();
    const int next = filer.nextGroupCode();
    if (next == kHandleGroup) {
      e.handle = filer.readHandle();
      if (!takeGroup(filer, kForeignIdGroup)) return eBadDxfSequence;
      filer.readObjectId(e.id);
    } else if (next == kHostIdGroup) {
      filer.readObjectId(e.id);
    } else {
      if (next >= 0) filer.pushBackItem();
      // An element without id is written with nothing after its kinds.
      if (e.referenceKind == kNoId) continue;
      return eMakeMeProxy;
    }
    if (e.referenceKind != kNoId) read.push_back(e);
  }
  std::vector<KvDbCompoundPathElement>& path = writable();
  path.insert(path.end(), read.begin(), read.end());
  return eOk;
}

// --- the handle ---------------------------------------------------------------------------------

KvSmartPtr<KvDbCompoundObjectId> KvDbCompoundObjectId::create() {
  return KvSmartPtr<KvDbCompoundObjectId>(new KvDbCompoundObjectId(), kvAdopt);
}

KvDbCompoundObjectId::~KvDbCompoundObjectId() {
  if (impl_) impl_->release();
}

void KvDbCompoundObjectId::ensureImpl() const {
  if (impl_) return;
  KvRxClass* c = KvDbImpBlockRefPathObjectId::staticClass();
  if (!c) throw KvError(eNotInitializedYet);
  KvSmartPtr<KvDbCompoundObjectIdImpl> made =
      KvDbCompoundObjectIdImpl::cast(c->newInstance().get());
  impl_ = made.detach();
}

KvDbCompoundObjectIdImpl& KvDbCompoundObjectId::impl() const {
  ensureImpl();
  return *impl_;
}

void KvDbCompoundObjectId::addReference() const {
  ensureImpl();
  impl_->addReference();
}

int32_t KvDbCompoundObjectId::referenceCount() const { return impl_ ? impl_->referenceCount() : 1; }

void KvDbCompoundObjectId::release() const {
  if (referenceCount() == 1) {
    delete this;
    return;
  }
  impl_->release();
}

void kvdbRegisterCompoundIdClasses() {
  KvDbCompoundObjectId::registerClass();
  try {
    KvDbCompoundObjectIdImpl::registerClass();
    try {
      KvDbImpBlockRefPathObjectId::registerClass();
      try {
        KvDbParentTransformOfChildPE::registerClass();
      } catch (...) {
        KvDbImpBlockRefPathObjectId::unregisterClass();
        throw;
      }
    } catch (...) {
      KvDbCompoundObjectIdImpl::unregisterClass();
      throw;
    }
  } catch (...) {
    KvDbCompoundObjectId::unregisterClass();
    throw;
  }
}

void kvdbUnregisterCompoundIdClasses() {
  KvDbParentTransformOfChildPE::unregisterClass();
  KvDbImpBlockRefPathObjectId::unregisterClass();
  KvDbCompoundObjectIdImpl::unregisterClass();
  KvDbCompoundObjectId::unregisterClass();
}
