#include "KvEntityContainer.h"

#include <algorithm>

#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDwgFiler.h"
#include "KvDbDxfFiler.h"
#include "KvDbEntity.h"
#include "KvDbEntityChain.h"
#include "KvDbEntityImpl.h"
#include "KvDbHostAppServices.h"
#include "KvDbObjectImpl.h"
#include "KvError.h"
#include "KvRaise.h"

namespace {

constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgRepaired = 567;
constexpr int32_t kMsgLastEntityMismatch = 738;

// Ids read from a file are reserved in slices of this many, so that a damaged count fails on
// the references that are really there before it sizes anything.
constexpr int32_t kReserveSlice = 4096;

bool isLive(const KvDbObjectId& id) { return !id.isNull() && !id.objectErased(); }

// The links of the chain's entities, taken out of each entity as the walk passes it.
class TakingLinks : public KvDbEntityLinkSource {
 public:
  bool takeNextLink(const KvDbObjectId& id, KvDbObjectId& next) override {
    KvDbObjectPtr object;
    if (id.openCore(object, KvDb::openForReading, true) != eOk) return false;
    KvDbEntity* entity = KvDbEntity::cast(object.get()).get();
    if (!entity)
      throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbEntity::staticClass());
    KvDbEntityImpl* impl = KvDbEntityImpl::of(entity);
    if (impl->hasNoLinks()) return false;
    next = impl->takeEntityLinks().next;
    return true;
  }
};

}  // namespace

KvEntityContainer::~KvEntityContainer() = default;

KvDbDatabase* KvEntityContainer::ownerDatabase() const {
  const KvDbObjectImpl* owner = ownerImpl();
  return owner ? owner->database_ : nullptr;
}

KvDbObjectId KvEntityContainer::ownerId() const {
  const KvDbObjectImpl* owner = ownerImpl();
  return owner ? owner->id_ : KvDbObjectId();
}

void KvEntityContainer::warnHost(KvResult code, KvDbObjectId id) const {
  KvDbDatabase* database = ownerDatabase();
  KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  if (host) host->reportWarningText(host->messageText(code) + KvString(u"\n") + id.handleText());
}

KvDbObjectId KvEntityContainer::prepareEntityId(KvDbEntity* entity, bool& held) {
  held = false;
  if (!entity) kvThrowError(eNullObjectPointer);
  if (!isAllowedEntityClass(entity->dynamicClass())) kvThrowError(eIllegalEntityType);
  KvDbObjectId id = entity->id();
  const KvDbObjectId owner = ownerId();
  if (owner.isNull()) {
    if (!id.isNull()) kvThrowError(eOwnerNotInDatabase);
    held = true;
    return KvDbObjectId();
  }
  if (id.isNull()) return ownerDatabase()->addObject(entity, owner);
  const KvDbObjectId current = entity->ownerObjectId();
  if (!current.isNull()) {
    if (current == owner) return id;
    KvDbDatabase* database = ownerDatabase();
    if (!database || !database->isLoading()) kvThrowError(eAlreadyInDb);
    entity->assignOwnerId(owner);
    return id;
  }
  if (!entity->isOpenForWrite()) entity->upgradeToWrite();
  entity->assignOwnerId(owner);
  return id;
}

KvDbObjectId KvEntityContainer::appendEntity(KvDbEntity* entity) {
  resolveLinkedList();
  if (ownerId().isNull() && holdsIds() && !ids_.empty()) kvThrowError(eNotInDatabase);
  bool held = false;
  const KvDbObjectId id = prepareEntityId(entity, held);
  if (held)
    held_.push_back(KvSmartPtr<KvDbEntity>(entity));
  else
    ids_.push_back(id);
  return ownerId().isNull() ? KvDbObjectId() : id;
}

KvDbObjectId KvEntityContainer::insertEntityAfter(KvDbEntity* after, KvDbEntity* entity) {
  resolveLinkedList();
  const bool resident = !ownerId().isNull();
  if (!resident && holdsIds() && !ids_.empty()) kvThrowError(eNotInDatabase);
  size_t position = 0;
  if (after) {
    if (!resident) {
      if (after->hasId()) kvThrowError(eOwnerNotInDatabase);
      const auto found =
          std::find_if(held_.begin(), held_.end(), [&](const auto& e) { return e.get() == after; });
      position = found == held_.end() ? held_.size() : size_t(found - held_.begin()) + 1;
    } else {
      if (!after->hasId()) kvThrowError(eNotInDatabase);
      const auto found = std::find(ids_.begin(), ids_.end(), after->id());
      position = found == ids_.end() ? ids_.size() : size_t(found - ids_.begin()) + 1;
    }
  }
  bool held = false;
  const KvDbObjectId id = prepareEntityId(entity, held);
  if (held)
    held_.insert(held_.begin() + std::ptrdiff_t(std::min(position, held_.size())),
                 KvSmartPtr<KvDbEntity>(entity));
  else
    ids_.insert(ids_.begin() + std::ptrdiff_t(std::min(position, ids_.size())), id);
  cursor_ = 0;
  return resident ? id : KvDbObjectId();
}

void KvEntityContainer::removeEntityId(KvDbObjectId id) {
  resolveLinkedList();
  cursor_ = 0;
  const auto found = std::find(ids_.begin(), ids_.end(), id);
  if (id.isNull() || found == ids_.end()) kvThrowError(eInvalidIndex);
  ids_.erase(found);
}

KvDbObjectId KvEntityContainer::firstEntityId() const {
  if (isUnresolved()) return unresolvedFirst_;
  if (ownerId().isNull()) return KvDbObjectId();
  for (const KvDbObjectId& id : ids_)
    if (isLive(id)) return id;
  return KvDbObjectId();
}

KvDbObjectId KvEntityContainer::nextEntityId(KvDbObjectId previous) {
  resolveLinkedList();
  size_t i = 0;
  if (!previous.isNull()) {
    if (cursor_ < ids_.size() && ids_[cursor_] == previous) {
      i = cursor_ + 1;
    } else {
      const auto found = std::find(ids_.begin(), ids_.end(), previous);
      i = found == ids_.end() ? ids_.size() : size_t(found - ids_.begin()) + 1;
    }
  }
  while (i < ids_.size() && !isLive(ids_[i]))
    ++i;
  cursor_ = i;
  return i < ids_.size() ? ids_[i] : KvDbObjectId();
}

const std::vector<KvDbObjectId>& KvEntityContainer::ownedIds() {
  resolveLinkedList();
  return ids_;
}

int32_t KvEntityContainer::indexAmongLive(KvDbObjectId id) {
  resolveLinkedList();
  int32_t live = 0;
  for (const KvDbObjectId& entry : ids_) {
    if (entry == id) return live;
    if (isLive(entry)) ++live;
  }
  return -1;
}

void KvEntityContainer::moveToDatabase() {
  KvDbDatabase* database = ownerDatabase();
  if (held_.empty()) {
    if (!ids_.empty() && !ids_.front().isNull() && ids_.front().database() != database)
      kvThrowError(eIllegalReplacement);
    return;
  }
  const KvDbObjectId owner = ownerId();
  for (const KvSmartPtr<KvDbEntity>& entity : held_) {
    KvDbObjectImpl* impl = KvDbObjectImpl::of(entity.get());
    if (!entity->hasId()) {
      database->addObject(entity.get(), owner);
      impl->clearState(KvDbObjectState::kNew);
    } else {
      if (!entity->isOpenForWrite()) entity->upgradeToWrite();
      entity->assignOwnerId(owner);
    }
    if (!impl->hasState(KvDbObjectState::kOnTransactionList) && entity->isOpenForWrite())
      entity->downgradeToRead();
    ids_.push_back(entity->id());
  }
  held_.clear();
}

void KvEntityContainer::releaseHeldObjects() { held_.clear(); }

// --- filing ----------------------------------------------------------------------------------

void KvEntityContainer::writeDwgEntityList(KvDbDwgFiler& filer) {
  resolveLinkedList();
  const KvDb::FilerKind kind = filer.filerKind();
  if (kind == KvDb::kFileFiler && filer.dwgVersion() <= KvDb::kDwgAC1015) {
    writeR15EntityList(filer);
    return;
  }
  if (kind == KvDb::kUndoFiler) {
    if (!filer.usesSplitStreams()) return;
    filer.writeBool(true);
    filer.writeInt32(int32_t(ids_.size()));
    for (const KvDbObjectId& id : ids_)
      filer.writeHardOwnerRef(id);
    return;
  }
  if (!held_.empty()) {
    filer.writeInt32(0);
    return;
  }
  const bool erasedToo = kind == KvDb::kIdTranslationFiler;
  int32_t count = 0;
  for (const KvDbObjectId& id : ids_)
    if (erasedToo ? !id.isNull() : isLive(id)) ++count;
  filer.writeInt32(count);
  for (const KvDbObjectId& id : ids_)
    if (erasedToo ? !id.isNull() : isLive(id)) filer.writeHardOwnerRef(id);
}

void KvEntityContainer::readDwgEntityList(KvDbDwgFiler& filer) {
  const KvDb::FilerKind kind = filer.filerKind();
  if (kind == KvDb::kFileFiler && filer.dwgVersion() <= KvDb::kDwgAC1015) {
    readR15EntityList(filer);
    return;
  }
  if (kind == KvDb::kUndoFiler) {
    if (!filer.usesSplitStreams() || !filer.readBool()) return;
  }
  const int32_t count = filer.readInt32();
  if (count < 0) kvThrowError(eDwgObjectImproperlyRead);
  std::vector<KvDbObjectId> read;
  // Each reference is read before the list grows for it: a count beyond the data fails on the
  // data's end, not on an allocation.
  for (int32_t i = 0; i < count; ++i) {
    if (i % kReserveSlice == 0) read.reserve(size_t(std::min(count, i + kReserveSlice)));
    KvDbObjectId id;
    filer.readHardOwnerRef(id);
    read.push_back(id);
  }
  if (kind == KvDb::kCopyFiler) return;
  ids_ = std::move(read);
  cursor_ = 0;
  unresolvedFirst_ = unresolvedLast_ = KvDbObjectId();
}

void KvEntityContainer::writeR15EntityList(KvDbDwgFiler& filer) {
  std::vector<KvDbObjectId> live;
  for (const KvDbObjectId& id : ids_)
    if (isLive(id)) live.push_back(id);
  filer.writeSoftPointerRef(live.empty() ? KvDbObjectId() : live.front());
  filer.writeSoftPointerRef(live.empty() ? KvDbObjectId() : live.back());
  for (size_t i = 0; i < live.size(); ++i) {
    KvDbObjectPtr object = live[i].openOrThrow(KvDb::openForReading);
    KvDbEntity* entity = KvDbEntity::cast(object.get()).get();
    if (!entity) continue;
    KvDbEntityImpl* impl = KvDbEntityImpl::of(entity);
    if (!impl->hasNoLinks()) warnHost(eSelfReference, live[i]);
    KvDbEntityLinks links;
    if (i > 0) links.previous = live[i - 1];
    if (i + 1 < live.size()) links.next = live[i + 1];
    impl->putEntityLinks(links);
    filer.addReference(live[i], KvDb::kHardOwnershipRef);
  }
}

void KvEntityContainer::readR15EntityList(KvDbDwgFiler& filer) {
  KvDbObjectId first, last;
  filer.readSoftPointerRef(first);
  filer.readSoftPointerRef(last);
  ids_.clear();
  cursor_ = 0;
  unresolvedFirst_ = first;
  unresolvedLast_ = last;
  resolveListAfterLoad(filer);
}

void KvEntityContainer::resolveListAfterLoad(KvDbDwgFiler& filer) {
  if (unresolvedFirst_.isNull()) {
    unresolvedLast_ = KvDbObjectId();
    return;
  }
  if (KvDbAuditInfo* audit = filer.auditInfo())
    resolveLinkedListAudited(audit);
  else
    resolveLinkedList();
}

void KvEntityContainer::resolveLinkedList() {
  if (!isUnresolved()) return;
  const KvDbEntityChainLinks links{unresolvedFirst_, unresolvedLast_};
  unresolvedFirst_ = unresolvedLast_ = KvDbObjectId();
  cursor_ = 0;
  TakingLinks source;
  kvdbWalkEntityChain(links, source, nullptr, ids_);
  if (ids_.empty() || ids_.back() != links.last) warnHost(eInvalidInput, ownerId());
}

void KvEntityContainer::resolveLinkedListAudited(KvDbAuditInfo* audit) {
  if (!isUnresolved()) return;
  if (!audit) {
    resolveLinkedList();
    return;
  }
  const KvDbEntityChainLinks links{unresolvedFirst_, unresolvedLast_};
  unresolvedFirst_ = unresolvedLast_ = KvDbObjectId();
  cursor_ = 0;
  TakingLinks source;
  kvdbWalkEntityChain(links, source, audit, ids_);
  const KvDbObjectId reached = ids_.empty() ? KvDbObjectId() : ids_.back();
  if (reached == links.last) return;

  KvDbDatabase* database = ownerDatabase();
  KvDbHostAppServices* host = database ? database->hostServices() : nullptr;
  KvDbObjectPtr owner;
  if (!ownerId().isNull()) ownerId().openCore(owner, KvDb::openForReading);
  const KvString reachedText = reached.handleText();
  const KvString lastText = links.last.handleText();
  audit->printError(
      owner.get(),
      host ? host->formatMessageText(kMsgLastEntityMismatch, reachedText.c_str(), lastText.c_str())
           : KvString(),
      host ? host->messageText(kMsgInvalid) : KvString(),
      host ? host->messageText(kMsgRepaired) : KvString());
  audit->addErrorsFound(1);
  audit->addErrorsFixed(1);

  // The tail, from the recorded last entity back along the previous links. Every entity is
  // taken at most once, so that a cycle in a damaged file ends the walk.
  std::vector<KvDbObjectId> tail;
  std::vector<const KvDbStub*> seen;
  for (const KvDbObjectId& id : ids_)
    seen.push_back(id.stub());
  std::sort(seen.begin(), seen.end());
  KvDbObjectId current = links.last;
  while (!current.isNull() && !std::binary_search(seen.begin(), seen.end(), current.stub())) {
    seen.insert(std::upper_bound(seen.begin(), seen.end(), current.stub()), current.stub());
    KvDbObjectPtr object;
    try {
      if (current.openCore(object, KvDb::openForReading, true) != eOk) break;
    } catch (const KvError&) {
      break;
    }
    KvDbEntity* entity = KvDbEntity::cast(object.get()).get();
    if (!entity) break;
    tail.push_back(current);
    current = KvDbEntityImpl::of(entity)->takeEntityLinks().previous;
  }
  ids_.insert(ids_.end(), tail.rbegin(), tail.rend());
}

void KvEntityContainer::writeEntitiesDxf(KvDbDxfFiler& filer) {
  if (filer.filerKind() != KvDb::kFileFiler) return;
  for (const KvDbObjectId& id : ownedIds()) {
    if (!isLive(id)) continue;
    id.openOrThrow(KvDb::openForReading)->writeDxf(filer);
  }
}

// --- sequence-end containers -------------------------------------------------------------------

KvDbObjectId KvEntitySeqEndContainer::nextEntityId(KvDbObjectId previous) {
  if (!previous.isNull() && previous == sequenceEnd_) return KvDbObjectId();
  const KvDbObjectId next = KvEntityContainer::nextEntityId(previous);
  return next.isNull() ? sequenceEnd_ : next;
}

void KvEntitySeqEndContainer::writeDwgEntityList(KvDbDwgFiler& filer) {
  KvEntityContainer::writeDwgEntityList(filer);
  filer.writeHardOwnerRef(sequenceEnd_);
}

void KvEntitySeqEndContainer::readDwgEntityList(KvDbDwgFiler& filer) {
  KvEntityContainer::readDwgEntityList(filer);
  KvDbObjectId end;
  filer.readHardOwnerRef(end);
  sequenceEnd_ = filer.filerKind() == KvDb::kCopyFiler ? KvDbObjectId() : end;
}
