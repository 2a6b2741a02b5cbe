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

bool KvDbObject::appendToOwner(KvDbIdPair&, KvDbObject* owner, KvDbIdMapping&) {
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

void kvdbTranslateCloneOwners(KvDbIdMapping& map) {
  KvDbDatabase* source = map.sourceDatabase();
  KvDbDatabase* destination = map.destinationDatabase();
  const KvDbObjectId sourceRoot = source ? KvDbObjectImpl::of(source)->id_ : KvDbObjectId();
  const KvDbObjectId destinationRoot =
      destination ? KvDbObjectImpl::of(destination)->id_ : KvDbObjectId();
  const std::vector<KvDbIdPair> pairs = map.pairs();
  for (KvDbIdPair pair : pairs) {
    if (!pair.cloned || pair.ownerTranslated || pair.value.isNull()) continue;
    KvDbObjectPtr clone;
    if (pair.value.openCore(clone, KvDb::openForWriting, true) != eOk) continue;
    const KvDbObjectId sourceOwner = pair.key.isNull() ? KvDbObjectId() : pair.key.stub()->owner();
    KvDbObjectId owner;
    if (!sourceOwner.isNull() && sourceOwner == sourceRoot)
      owner = destinationRoot;
    else if (!sourceOwner.isNull())
      owner = map.valueOf(sourceOwner);
    if (owner.isNull()) {
      // Nothing in the destination stands for the owner: the clone would be left without one.
      clone->setErased(true);
      pair.value = KvDbObjectId();
      pair.cloned = false;
      map.assign(pair);
      continue;
    }
    if (owner.database() != pair.value.database()) throw KvError(eInvalidOwnerObject);
    KvDbObjectPtr ownerObject;
    const KvResult opened = owner.openCore(ownerObject, KvDb::openForWriting, true);
    if (opened != eOk) throw KvError(opened);
    clone->appendToOwner(pair, ownerObject.get(), map);
    // The attachment may have mapped the source onto another record; keep what it stored.
    KvDbIdPair stored{pair.key, KvDbObjectId()};
    if (!map.compute(stored)) continue;
    stored.ownerTranslated = true;
    map.assign(stored);
  }
}
