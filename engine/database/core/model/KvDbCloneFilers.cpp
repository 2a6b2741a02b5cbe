#include "KvDbCloneFilers.h"

#include "KvDbDatabase.h"
#include "KvDbIdMapping.h"
#include "KvDbObject.h"

namespace {

// Ids the finish of a copy leaves alone: nothing, the databases themselves (an object without
// owner names its database), and what the map already holds.
bool needsCopy(const KvDbObjectId& id, const KvDbIdMapping& map) {
  if (id.isNull()) return false;
  KvDbIdPair pair{id, KvDbObjectId()};
  return !map.compute(pair) || (!pair.cloned && pair.value.isNull());
}

// Opens what is to be copied; objects that cannot be opened, and databases, give null.
KvDbObjectPtr openToCopy(const KvDbObjectId& id) {
  KvDbObjectPtr object;
  if (id.openCore(object, KvDb::openForReading) != eOk) return KvDbObjectPtr();
  if (KvDbDatabase::query(object.get())) return KvDbObjectPtr();
  return object;
}

}  // namespace

KvDbDeepCloneFiler::KvDbDeepCloneFiler(KvDbIdMapping& map)
    : KvDbUndoXlateFiler(map.destinationDatabase()), map_(map) {}

KvSmartPtr<KvDbDeepCloneFiler> KvDbDeepCloneFiler::create(KvDbIdMapping& map) {
  return KvSmartPtr<KvDbDeepCloneFiler>(new KvRxObjectImpl<KvDbDeepCloneFiler>(map), kvAdopt);
}

void KvDbDeepCloneFiler::writeSoftOwnerRef(const KvDbObjectId& id) {
  KvDbUndoXlateFiler::writeSoftOwnerRef(id);
  if (!id.isNull()) owned_.push_back(id);
}

void KvDbDeepCloneFiler::writeHardOwnerRef(const KvDbObjectId& id) {
  KvDbUndoXlateFiler::writeHardOwnerRef(id);
  if (!id.isNull()) owned_.push_back(id);
}

void KvDbDeepCloneFiler::finish(KvDbObject* copy) {
  // Copying an owned object writes it into a filer of its own; this list does not grow meanwhile.
  for (const KvDbObjectId& id : owned_) {
    if (!needsCopy(id, map_)) continue;
    if (const KvDbObjectPtr object = openToCopy(id)) object->copyDeep(copy, map_, false);
  }
}

KvSmartPtr<KvDbWblockCloneFiler> KvDbWblockCloneFiler::create(KvDbIdMapping& map) {
  return KvSmartPtr<KvDbWblockCloneFiler>(new KvRxObjectImpl<KvDbWblockCloneFiler>(map), kvAdopt);
}

void KvDbWblockCloneFiler::writeHardPointerRef(const KvDbObjectId& id) {
  KvDbUndoXlateFiler::writeHardPointerRef(id);
  if (!id.isNull()) referenced_.push_back(id);
}

void KvDbWblockCloneFiler::finish(KvDbObject* copy) {
  for (const KvDbObjectId& id : owned_) {
    if (!needsCopy(id, map_)) continue;
    if (const KvDbObjectPtr object = openToCopy(id))
      object->copyForOtherDatabase(copy, map_, false);
  }
  for (const KvDbObjectId& id : referenced_) {
    if (!needsCopy(id, map_)) continue;
    if (const KvDbObjectPtr object = openToCopy(id))
      object->copyForOtherDatabase(nullptr, map_, false);
  }
}

int32_t kvdbCloneContextOf(const KvDbDwgFiler& filer) {
  const auto* copying = dynamic_cast<const KvDbDeepCloneFiler*>(&filer);
  return copying ? copying->idMapping().cloneContext() : 0;
}
