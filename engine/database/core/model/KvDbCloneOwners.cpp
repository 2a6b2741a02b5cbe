// The owner translation of a clone operation: each clone that was not placed yet is attached to
// the clone of its source's owner, in the way its class attaches itself.
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbEntity.h"
#include "KvDbIdMapping.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvError.h"

bool KvDbObject::addCloneToOwner(KvDbCloneIdPair&, KvDbObject* owner, KvDbIdMapping&) {
  if (!owner) return false;
  const KvDbObjectId ownerId = KvDbObjectImpl::of(owner)->id_;
  const KvSmartPtr<KvDbBlockTableRecord> block = KvDbBlockTableRecord::query(owner);
  const KvSmartPtr<KvDbEntity> entity = KvSmartPtr<KvDbEntity>::queryFrom(this);
  if (block && entity) {
    // Setting the owner alone would leave the clone outside the block's contents.
    requireOpenForWrite();
    if (impl_->ownerId() != ownerId) assignOwnerId(KvDbObjectId());
    if (!block->isOpenForWrite()) block->upgradeToWrite();
    block->addEntity(entity.get());
    return true;
  }
  assignOwnerId(ownerId);
  return true;
}

void kvdbTranslateCloneOwners(KvDbIdMapping& map, std::vector<KvDbObjectId>* dropped) {
  KvDbDatabase* source = map.sourceDatabase();
  KvDbDatabase* destination = map.destinationDatabase();
  const KvDbObjectId sourceRoot = source ? KvDbObjectImpl::of(source)->id_ : KvDbObjectId();
  const KvDbObjectId destinationRoot =
      destination ? KvDbObjectImpl::of(destination)->id_ : KvDbObjectId();
  const std::vector<KvDbCloneIdPair> pairs = kvdbLivePairs(map);
  if (dropped) {
    dropped->clear();
    dropped->reserve(pairs.size());
  }
  for (KvDbCloneIdPair pair : pairs) {
    if (!pair.cloned || pair.ownerTranslated || pair.value.isNull()) continue;
    KvDbObjectPtr clone;
    if (pair.value.openCore(clone, KvDb::openForWriting, true) != eOk) continue;
    const KvDbObjectId carried = pair.value.stub()->owner();
    if (carried.isNull()) {
      // The source had no owner either: there is nothing to translate.
      pair.ownerTranslated = true;
      map.record(pair);
      continue;
    }
    KvDbObjectId owner;
    if (!carried.isNull() && carried == sourceRoot)
      owner = destinationRoot;
    else if (!carried.isNull() && destination && carried.database() == destination)
      owner = carried;
    else if (!carried.isNull())
      owner = kvdbCloneIdOf(map, carried);
    if (owner.isNull()) {
      // Nothing in the destination stands for the owner: the clone would be left without one.
      if (dropped)
        dropped->push_back(pair.value);
      else
        clone->setErased(true);
      pair.value = KvDbObjectId();
      pair.cloned = false;
      pair.ownerTranslated = true;
      map.record(pair);
      continue;
    }
    if (owner.database() != pair.value.database()) throw KvError(eInvalidOwnerObject);
    KvDbObjectPtr ownerObject;
    const KvResult opened = owner.openCore(ownerObject, KvDb::openForWriting, true);
    if (opened != eOk) throw KvError(opened);
    const KvDbObjectId before = pair.value;
    clone->addCloneToOwner(pair, ownerObject.get(), map);
    // The attachment may have mapped the source onto another record; keep what it stored.
    KvDbCloneIdPair stored{pair.key};
    if (!map.lookup(stored)) continue;
    if (clone->id() != before || clone->id() != stored.value) {
      // The class handed the clone's identity on, or let another object stand for the source:
      // what is left of the clone goes.
      if (dropped && clone->id() != stored.value && !clone->id().isNull())
        dropped->push_back(clone->id());
      KvDbObjectPtr standing;
      if (stored.value.isNull() ||
          stored.value.openCore(standing, KvDb::openForReading, true) != eOk ||
          !KvDbObjectImpl::of(standing.get())->hasState(KvDbObjectState::kUndoOff))
        stored.cloned = false;
    }
    stored.ownerTranslated = true;
    map.record(stored);
  }
}
