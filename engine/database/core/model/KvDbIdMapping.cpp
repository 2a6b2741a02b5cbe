#include "KvDbIdMapping.h"

#include "KvDbCloneFilers.h"
#include "KvDbDatabase.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvDbUndoXlateFiler.h"
#include "KvError.h"

using namespace KvDbObjectState;

namespace {

KvRxObjectPtr constructIdMapping() {
  // The interface has no instances of its own: the pseudo-constructor makes the one map there is.
  return KvRxObjectImpl<KvDbIdMappingImpl>::createObject();
}

}  // namespace

KV_RX_DEFINE_MEMBERS(KvDbIdMapping, KvRxObject, &constructIdMapping)
KV_RX_DEFINE_MEMBERS(KvDbIdMappingImpl, KvDbIdMapping, &kvrxConstructPlain<KvDbIdMappingImpl>)
KV_RX_DEFINE_MEMBERS(KvDbIdMappingIter, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbIdMappingIterImpl, KvDbIdMappingIter,
                     &kvrxConstructPlain<KvDbIdMappingIterImpl>)

void KvDbIdMappingImpl::record(const KvDbCloneIdPair& pair) {
  if (pair.key.isNull()) throw KvError(eNullObjectId);
  const auto [at, added] = index_.emplace(pair.key.stub(), entries_.size());
  if (added)
    entries_.push_back(Entry{pair, true});
  else
    entries_[at->second] = Entry{pair, true};
}

bool KvDbIdMappingImpl::lookup(KvDbCloneIdPair& pair) const {
  if (pair.key.isNull()) return false;
  const auto found = index_.find(pair.key.stub());
  if (found == index_.end() || !entries_[found->second].live) return false;
  const KvDbObjectId key = pair.key;
  pair = entries_[found->second].pair;
  pair.key = key;
  return true;
}

bool KvDbIdMappingImpl::forget(KvDbObjectId sourceId) {
  if (sourceId.isNull()) return false;
  const auto found = index_.find(sourceId.stub());
  if (found == index_.end() || !entries_[found->second].live) return false;
  // The index entry stays: a later record reuses the position.
  entries_[found->second] = Entry{KvDbCloneIdPair{sourceId}, false};
  return true;
}

bool KvDbIdMappingImpl::entryAt(size_t position, KvDbCloneIdPair& pair) const {
  if (position >= entries_.size() || !entries_[position].live) return false;
  pair = entries_[position].pair;
  return true;
}

KvSmartPtr<KvDbIdMappingIter> KvDbIdMappingImpl::createIterator() const {
  return KvRxObjectImpl<KvDbIdMappingIterImpl>::createObject(this);
}

KvDbIdMappingIterImpl::KvDbIdMappingIterImpl(const KvDbIdMappingImpl* map) : map_(map) { rewind(); }

void KvDbIdMappingIterImpl::skipForgotten() {
  KvDbCloneIdPair pair;
  while (map_ && position_ < map_->entryCount() && !map_->entryAt(position_, pair))
    ++position_;
  hasCurrent_ = map_ && position_ < map_->entryCount();
}

void KvDbIdMappingIterImpl::rewind() {
  position_ = 0;
  skipForgotten();
}

bool KvDbIdMappingIterImpl::current(KvDbCloneIdPair& pair) const {
  // A pair forgotten since the iterator reached it reads as absent.
  return hasCurrent_ && map_->entryAt(position_, pair);
}

void KvDbIdMappingIterImpl::advance() {
  if (!hasCurrent_) {
    // Entries recorded after the end was reached are still found.
    if (!map_ || position_ >= map_->entryCount()) throw KvError(eOutOfRange);
    skipForgotten();
    return;
  }
  ++position_;
  skipForgotten();
}

bool KvDbIdMappingIterImpl::atEnd() const {
  if (hasCurrent_) return false;
  return !map_ || position_ >= map_->entryCount();
}

KvDbObjectId kvdbCloneIdOf(const KvDbIdMapping& map, KvDbObjectId key) {
  KvDbCloneIdPair pair{key};
  return map.lookup(pair) ? pair.value : KvDbObjectId();
}

std::vector<KvDbCloneIdPair> kvdbLivePairs(const KvDbIdMapping& map) {
  std::vector<KvDbCloneIdPair> live;
  const KvSmartPtr<KvDbIdMappingIter> it = map.createIterator();
  for (KvDbCloneIdPair pair; !it->atEnd(); it->advance())
    if (it->current(pair)) live.push_back(pair);
  return live;
}

void kvdbTranslateClones(KvDbIdMapping& map) {
  KvDbDatabase* destination = map.destinationDatabase();
  if (!destination) throw KvError(eNoDatabase);
  std::vector<KvDbObjectId> dropped;
  kvdbTranslateCloneOwners(map, &dropped);
  KvStaticRxObject<KvDbXlateFilerImpl> filer(map, true);
  filer.translateAll(map);
  while (!dropped.empty()) {
    const KvDbObjectId id = dropped.back();
    dropped.pop_back();
    KvDbObjectPtr copy;
    if (id.openCore(copy, KvDb::openForWriting, true) != eOk) continue;
    try {
      filer.translateObject(*copy);
      // What the dropped clone owns loses its owner with it.
      KvStaticRxObject<OwnerIdUpdateFiler> orphans(KvDbObjectId(), destination);
      copy->writeDwgFields(orphans);
    } catch (const KvError&) {
      KvDbObjectImpl* copyImpl = KvDbObjectImpl::of(copy.get());
      if (!copyImpl->persistentReactors().isEmpty()) copyImpl->persistentReactorsToChange().clear();
    }
    if (!copy->isMarkedErased()) copy->setErased(true);
  }
}
