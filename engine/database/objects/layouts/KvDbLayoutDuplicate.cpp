#include "KvDbLayoutDuplicate.h"

#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbLayout.h"
#include "KvDbLayoutImpl.h"
#include "KvDbLayoutManager.h"
#include "KvRaise.h"
#include "KvRxObject.h"

namespace {

KvDbObjectId copyWithinDatabase(KvDbDatabase* database, KvDbObjectId layoutId,
                                KvDbObjectId blockId, const KvString& newName,
                                int32_t newTabOrder) {
  KvStaticRxObject<KvDbIdMappingImpl> map(database, database, KvDbCloneContext::kDeepCopy);
  database->copyObjectsDeep({blockId}, database->blockTableId(), map, true);
  database->copyObjectsDeep({layoutId}, database->layoutDictionaryId(true), map, false);
  KvDbCloneIdPair pair;
  pair.key = layoutId;
  if (!map.lookup(pair) || pair.value.isNull()) return KvDbObjectId();
  const KvDbLayoutPtr copy = KvDbLayout::cast(pair.value.openOrThrow(KvDb::openForWriting).get());
  // The copy's entry carries a key of the copy's own making, while its name is still the
  // source's: the entry is renamed by its key, never by the name, which is the source's key.
  if (!kvdbIsValidLayoutName(newName, database)) kvThrowError(eRenameInvalidLayoutName);
  const KvSmartPtr<KvDbDictionary> dictionary = KvDbDictionary::cast(
      database->layoutDictionaryId(true).openOrThrow(KvDb::openForWriting).get());
  const KvString key = dictionary->keyOfId(pair.value);
  if (key.isEmpty()) {
    if (dictionary->hasKey(newName)) kvThrowError(eRenameLayoutAlreadyExists);
    dictionary->store(newName, copy.get());
  } else if (key != newName && !dictionary->renameKey(key, newName)) {
    kvThrowError(eRenameLayoutAlreadyExists);
  }
  copy->layoutImpl()->layoutName = newName;
  if (newTabOrder != 0) copy->putTabOrder(int16_t(newTabOrder));
  return pair.value;
}

}  // namespace

KvDbObjectId kvdbDuplicateLayout(KvDbDatabase* target, KvDbObjectId layoutId,
                                 const KvString& newName, int32_t newTabOrder) {
  if (layoutId.isNull()) return KvDbObjectId();
  KvString name;
  KvDbObjectId blockId;
  KvDbDatabase* source = nullptr;
  {
    const KvDbLayoutPtr layout = KvDbLayout::cast(layoutId.openOrThrow(KvDb::openForReading).get());
    name = layout->nameText();
    blockId = layout->spaceBlockId();
    source = layout->owningDatabase();
  }
  kvdbBroadcastLayoutEvent(
      target, [&](KvDbLayoutManagerReactor& r) { r.onLayoutToBeDuplicated(name, layoutId); });
  KvDbObjectId result;
  try {
    if (target && source == target)
      result = copyWithinDatabase(target, layoutId, blockId, newName, newTabOrder);
  } catch (...) {
    // A failed copy is reported to the reactors as aborted, and the caller gets the null id.
    result = KvDbObjectId();
  }
  if (result.isNull()) {
    kvdbBroadcastLayoutEvent(target, [&](KvDbLayoutManagerReactor& r) {
      r.onLayoutDuplicateAborted(name, layoutId);
    });
    return result;
  }
  kvdbBroadcastLayoutEvent(target, [&](KvDbLayoutManagerReactor& r) {
    r.onLayoutDuplicated(name, layoutId, newName, result);
  });
  return result;
}
