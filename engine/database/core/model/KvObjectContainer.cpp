#include "KvObjectContainer.h"

#include "KvDbDatabase.h"
#include "KvDbDwgFiler.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvRxObject.h"

KvObjectContainer::KvObjectContainer(uint32_t pageSize) : KvObjectEntryList(pageSize) {}

KvObjectContainer::~KvObjectContainer() {
  releaseHeldObjects();
  dropCursor();
}

KvDbDatabase* KvObjectContainer::ownerDatabase() const {
  const KvDbObjectImpl* owner = ownerImpl();
  return owner ? owner->database_ : nullptr;
}

KvDbObjectId KvObjectContainer::ownerId() const {
  const KvDbObjectImpl* owner = ownerImpl();
  return owner ? owner->id_ : KvDbObjectId();
}

void KvObjectContainer::releaseHeldObjects() {
  if (holdsIds_) return;
  dropCursor();
  for (Position p = begin(); !isEnd(p); advance(p)) {
    KvObjectEntry& entry = at(p);
    if (entry.held) entry.held->release();
    entry.held = nullptr;
  }
  clear();
  holdsIds_ = true;
}

void KvObjectContainer::clearEntries() {
  releaseHeldObjects();
  dropCursor();
  forgetUnresolved();
  clear();
}

void KvObjectContainer::moveToDatabase() {
  KvDbDatabase* database = ownerDatabase();
  if (holdsIds_) {
    // A copy placed before its references are translated still names the source's objects;
    // the translation replaces them.
    const KvDbObjectImpl* owner = ownerImpl();
    const bool untranslatedCopy = owner && owner->hasState(KvDbObjectState::kUndoOff);
    if (!isEmpty() && !untranslatedCopy) {
      const KvDbObjectId first = at(begin()).id;
      if (!first.isNull() && first.database() != database) kvThrowError(eIllegalReplacement);
    }
    return;
  }
  const KvDbObjectId owner = ownerId();
  if (owner.isNull() || !database) kvThrowError(eNotInDatabase);
  dropCursor();
  for (Position p = begin(); !isEnd(p); advance(p)) {
    KvObjectEntry& entry = at(p);
    KvDbObject* object = entry.held;
    if (!object) continue;
    KvDbObjectImpl* impl = KvDbObjectImpl::of(object);
    if (!object->hasId()) {
      database->addObject(object, owner);
      impl->clearState(KvDbObjectState::kNew);
    } else {
      if (!object->isOpenForWrite()) object->upgradeToWrite();
      object->assignOwnerId(owner);
    }
    if (!impl->hasState(KvDbObjectState::kOnTransactionList) && object->isOpenForWrite())
      object->downgradeToRead();
    entry.id = object->id();
    entry.held = nullptr;
    object->release();
  }
  holdsIds_ = true;
}

// The list is part of the container itself, so no container lacks one and eNullObjectPointer
// has no case to answer here.
KvDbObjectIteratorPtr KvObjectContainer::newIterator(bool atStart, bool skipErased) const {
  const KvObjectEntryList* entries = this;
  KvDbObjectIteratorPtr it;
  if (isUnresolved())
    it = KvRxObjectImpl<KvDbAc15ListObjectIteratorImpl>::createObject(unresolvedFirst_,
                                                                      unresolvedLast_);
  else if (holdsIds_)
    it = KvRxObjectImpl<KvDbObjectIteratorImpl>::createObject(entries);
  else
    it = KvRxObjectImpl<KvDbNonDBROObjectIteratorImpl>::createObject(entries);
  it->start(atStart, skipErased);
  return it;
}

std::vector<KvDbObjectId> KvObjectContainer::ownedIds() {
  resolveLinkedList();
  std::vector<KvDbObjectId> ids;
  ids.reserve(count());
  for (Position p = begin(); !isEnd(p); advance(p))
    ids.push_back(at(p).id);
  return ids;
}

int32_t KvObjectContainer::indexAmongLive(KvDbObjectId id) {
  resolveLinkedList();
  int32_t live = 0;
  for (Position p = begin(); !isEnd(p); advance(p)) {
    const KvDbObjectId& entry = at(p).id;
    if (entry == id) return live;
    if (!entry.objectErased()) ++live;
  }
  return -1;
}

void KvObjectContainer::restoreAt(int32_t liveIndex, KvDbObjectId id) {
  resolveLinkedList();
  dropCursor();
  int32_t live = 0;
  for (Position p = begin(); !isEnd(p); advance(p)) {
    const KvDbObjectId& entry = at(p).id;
    if (live == liveIndex) {
      if (!entry.isNull() && !id.isNull() && entry.handle() == id.handle()) return;
      insertAt(p, KvObjectEntry{id, nullptr});
      return;
    }
    if (!entry.objectErased()) ++live;
  }
  pushBack(KvObjectEntry{id, nullptr});
}

void KvObjectContainer::putBackAt(int32_t liveIndex, KvDbObjectId id) {
  if (id.isNull()) return;
  if (indexAmongLive(id) != liveIndex) {
    const Position listed = find(KvObjectEntry{id, nullptr});
    if (!isEnd(listed)) removeAt(listed);
    restoreAt(liveIndex, id);
  }
  noteEntryRestoredByUndo();
}

void KvObjectContainer::writeIdsForUndo(KvDbDwgFiler& filer) {
  resolveLinkedList();
  filer.writeInt32(int32_t(count()));
  for (Position p = begin(); !isEnd(p); advance(p))
    filer.writeHardOwnerRef(at(p).id);
}

void KvObjectContainer::readIdsForUndo(KvDbDwgFiler& filer) {
  const int32_t n = filer.readInt32();
  if (n < 0) kvThrowError(eDwgObjectImproperlyRead);
  replaceEntries(n, [&] {
    KvDbObjectId id;
    filer.readHardOwnerRef(id);
    return id;
  });
}
