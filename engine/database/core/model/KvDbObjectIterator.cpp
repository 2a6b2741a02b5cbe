#include "KvDbObjectIterator.h"

#include "KvDbEntity.h"
#include "KvDbObjectIteratorImpl.h"
#include "KvError.h"
#include "KvRaise.h"

KV_RX_DEFINE_MEMBERS(KvDbObjectIterator, KvRxObject, nullptr)

namespace {

constexpr uint32_t kStubLookAhead = 8;

bool isErasedEntry(const KvObjectEntry& entry) { return entry.id.objectErased(); }

KvDbObjectPtr openEntry(const KvDbObjectId& id, KvDb::OpenMode mode, bool openErased) {
  KvDbObjectPtr object;
  if (id.isNull() || id.openCore(object, mode, openErased) != eOk) return KvDbObjectPtr();
  return object;
}

}  // namespace

// --- ids of a resident container ---------------------------------------------------------------

KvDbObjectIteratorImpl::KvDbObjectIteratorImpl(const KvObjectEntryList* list) : list_(list) {
  if (!list) kvThrowError(eNullObjectPointer);
  position_ = list_->end();
}

void KvDbObjectIteratorImpl::start(bool atBeginning, bool skipErasedIds) {
  if (list_->isEmpty()) {
    position_ = list_->end();
    return;
  }
  if (atBeginning) {
    position_ = list_->begin();
  } else {
    position_ = list_->end();
    list_->retreat(position_);
  }
  if (skipErasedIds) skipErased(atBeginning);
}

bool KvDbObjectIteratorImpl::done() const { return list_->isEnd(position_); }

KvDbObjectId KvDbObjectIteratorImpl::objectId() const {
  return done() ? KvDbObjectId() : list_->at(position_).id;
}

KvDbObjectPtr KvDbObjectIteratorImpl::entity(KvDb::OpenMode mode, bool openErased) {
  return openEntry(objectId(), mode, openErased);
}

void KvDbObjectIteratorImpl::step(bool forward, bool skipErasedIds) {
  if (done()) return;
  if (forward) {
    list_->advance(position_);
    // Walks over a whole list read each entry's stub: asked for some entries ahead, it is there
    // when the walk comes to it.
    if (const auto* page = position_.page; page && position_.index + kStubLookAhead < page->count)
      __builtin_prefetch(page->slots()[position_.index + kStubLookAhead].id.stub());
  } else {
    list_->retreat(position_);
  }
  if (skipErasedIds) skipErased(forward);
}

void KvDbObjectIteratorImpl::skipErased(bool forward) {
  while (!done() && isErasedEntry(list_->at(position_))) {
    if (forward)
      list_->advance(position_);
    else
      list_->retreat(position_);
  }
}

bool KvDbObjectIteratorImpl::seekEntity(const KvDbEntity* entity) {
  return seekId(entity ? entity->id() : KvDbObjectId());
}

bool KvDbObjectIteratorImpl::seekId(KvDbObjectId id) {
  position_ = list_->find(KvObjectEntry{id, nullptr});
  return !done();
}

// --- objects held while the owner is not resident ----------------------------------------------

KvDbNonDBROObjectIteratorImpl::KvDbNonDBROObjectIteratorImpl(const KvObjectEntryList* list)
    : list_(list) {
  if (!list) kvThrowError(eNullObjectPointer);
  position_ = list_->end();
}

void KvDbNonDBROObjectIteratorImpl::start(bool atBeginning, bool) {
  if (atBeginning) {
    position_ = list_->begin();
  } else {
    position_ = list_->end();
    list_->retreat(position_);
  }
}

bool KvDbNonDBROObjectIteratorImpl::done() const { return list_->isEnd(position_); }

KvDbObjectId KvDbNonDBROObjectIteratorImpl::objectId() const { kvThrowError(eNotApplicable); }

KvDbObjectPtr KvDbNonDBROObjectIteratorImpl::entity(KvDb::OpenMode, bool) {
  return done() ? KvDbObjectPtr() : KvDbObjectPtr(list_->at(position_).held);
}

void KvDbNonDBROObjectIteratorImpl::step(bool forward, bool) {
  if (done()) return;
  if (forward)
    list_->advance(position_);
  else
    list_->retreat(position_);
}

bool KvDbNonDBROObjectIteratorImpl::seekEntity(const KvDbEntity* entity) {
  position_ = list_->find(KvObjectEntry{KvDbObjectId(), const_cast<KvDbEntity*>(entity)});
  return !done();
}

bool KvDbNonDBROObjectIteratorImpl::seekId(KvDbObjectId) { kvThrowError(eNotApplicable); }

// --- an unresolved chain -------------------------------------------------------------------------

KvDbAc15ListObjectIteratorImpl::KvDbAc15ListObjectIteratorImpl(KvDbObjectId first,
                                                               KvDbObjectId last)
    : first_(first), last_(last) {}

void KvDbAc15ListObjectIteratorImpl::start(bool atBeginning, bool skipErasedIds) {
  visited_.clear();
  current_ = atBeginning ? first_ : last_;
  if (!current_.isNull()) visited_.insert(current_.stub());
  if (skipErasedIds) skipErased(atBeginning);
}

bool KvDbAc15ListObjectIteratorImpl::done() const { return current_.isNull(); }

KvDbObjectId KvDbAc15ListObjectIteratorImpl::objectId() const { return current_; }

KvDbObjectPtr KvDbAc15ListObjectIteratorImpl::entity(KvDb::OpenMode mode, bool openErased) {
  return openEntry(current_, mode, openErased);
}

void KvDbAc15ListObjectIteratorImpl::move(bool forward) {
  if (current_.isNull()) return;
  const KvDbObjectPtr object = current_.openOrThrow(KvDb::openForReading, true);
  const KvDbEntity* entity = KvDbEntity::cast(object.get()).get();
  if (!entity) throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbEntity::staticClass());
  current_ = forward ? kvdbEntityNextLink(entity) : kvdbEntityPreviousLink(entity);
  if (!current_.isNull() && !visited_.insert(current_.stub()).second) current_ = KvDbObjectId();
}

void KvDbAc15ListObjectIteratorImpl::step(bool forward, bool skipErasedIds) {
  if (current_.isNull()) return;
  move(forward);
  if (skipErasedIds) skipErased(forward);
}

void KvDbAc15ListObjectIteratorImpl::skipErased(bool forward) {
  while (!current_.isNull() && current_.objectErased())
    move(forward);
}

bool KvDbAc15ListObjectIteratorImpl::seekEntity(const KvDbEntity* entity) {
  return seekId(entity ? entity->id() : KvDbObjectId());
}

bool KvDbAc15ListObjectIteratorImpl::seekId(KvDbObjectId id) {
  start(true, false);
  while (!current_.isNull() && current_ != id)
    move(true);
  return !current_.isNull();
}
