#include "KvDbLayoutDuplicate.h"

#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbIdMapping.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbLayout.h"
#include "KvDbLayoutImpl.h"
#include "KvDbLayoutManager.h"
#include "KvRaise.h"
#include "KvRxEvent.h"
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

// Follows the copy of a layout's block into another database: when the copy is complete and
// its references are about to be translated, the layout itself is copied into the destination's
// layout dictionary under the new name; when the copy has ended, the copied block is tied to the
// copied layout. Lives on the stack of one duplication.
class KvCloneEventReactor : public KvRxEventReactor {
 public:
  KvCloneEventReactor(KvDbObjectId sourceLayout, const KvString& newName, int32_t newTabOrder)
      : sourceLayout_(sourceLayout), newName_(newName), newTabOrder_(newTabOrder) {}

  void cloneTranslationStarting(KvDbIdMapping& map) override { onDeepCloneTranslation(map); }
  void cloneFinished(KvDbIdMapping& map) override { onDeepCloneEnded(map); }

  void onDeepCloneTranslation(KvDbIdMapping& map) {
    KvDbDatabase* destination = map.destinationDatabase();
    // Within one drawing copyWithinDatabase names the copy itself, with the map at hand.
    if (!layoutId_.isNull() || !destination || map.sourceDatabase() != sourceLayout_.database() ||
        map.sourceDatabase() == destination)
      return;
    const KvSmartPtr<KvDbDictionary> dictionary = KvDbDictionary::cast(
        destination->layoutDictionaryId(true).openOrThrow(KvDb::openForWriting).get());
    // Checked before anything is copied, so that a refused name leaves the map as it was.
    if (!kvdbIsValidLayoutName(newName_, destination)) kvThrowError(eRenameInvalidLayoutName);
    if (dictionary->hasKey(newName_)) kvThrowError(eRenameLayoutAlreadyExists);
    {
      const KvDbObjectPtr source = sourceLayout_.openOrThrow(KvDb::openForReading);
      KvDbLayout::cast(source.get());
      source->copyForOtherDatabase(dictionary.get(), map, true);
    }
    KvDbCloneIdPair pair{sourceLayout_};
    if (!map.lookup(pair) || !pair.cloned || pair.value.isNull()) return;
    const KvDbLayoutPtr copy =
        KvDbLayout::cast(pair.value.openOrThrow(KvDb::openForWriting, true).get());
    // The copy enters the dictionary under its own name here; left to the owner translation it
    // would take the source's key, which may name a layout of the destination.
    dictionary->store(newName_, copy.get());
    pair.ownerTranslated = true;
    map.record(pair);
    copy->layoutImpl()->layoutName = newName_;
    if (newTabOrder_ != 0) copy->putTabOrder(int16_t(newTabOrder_));
    layoutId_ = pair.value;
  }

  void onDeepCloneEnded(KvDbIdMapping& map) {
    if (layoutId_.isNull() || !layoutId_.canLoad() ||
        map.sourceDatabase() == map.destinationDatabase())
      return;
    KvDbObjectId blockId;
    {
      const KvDbLayoutPtr layout =
          KvDbLayout::cast(layoutId_.openOrThrow(KvDb::openForReading).get());
      blockId = layout->spaceBlockId();
    }
    const KvSmartPtr<KvDbBlockTableRecord> block = KvSmartPtr<KvDbBlockTableRecord>::fromObject(
        blockId.openOrThrow(KvDb::openForWriting).get());
    block->putLayoutId(layoutId_);
  }

  KvDbObjectId layoutId() const { return layoutId_; }

 private:
  KvDbObjectId sourceLayout_;
  KvString newName_;
  int32_t newTabOrder_;
  KvDbObjectId layoutId_;
};

// Detaches the reactor however the copy ends.
class CloneEventScope {
 public:
  explicit CloneEventScope(KvRxEventReactor* reactor)
      : events_(kvrxEventService()), reactor_(reactor) {
    if (events_) events_->addReactor(reactor_);
  }
  ~CloneEventScope() {
    if (events_) events_->removeReactor(reactor_);
  }
  CloneEventScope(const CloneEventScope&) = delete;
  CloneEventScope& operator=(const CloneEventScope&) = delete;

 private:
  KvSmartPtr<KvRxEvent> events_;
  KvRxEventReactor* reactor_;
};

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
  KvStaticRxObject<KvCloneEventReactor> reactor(layoutId, newName, newTabOrder);
  try {
    const CloneEventScope scope(&reactor);
    if (target && source == target) {
      result = copyWithinDatabase(target, layoutId, blockId, newName, newTabOrder);
    } else if (target && source) {
      KvString blockName;
      {
        const KvSmartPtr<KvDbBlockTableRecord> block =
            KvSmartPtr<KvDbBlockTableRecord>::fromObject(blockId.openOrThrow().get());
        blockName = block->fetchName();
      }
      // Imported as a sheet of its own: the target numbers its sheets itself.
      target->importBlock(source, blockName, KvString(u"*Paper_Space"));
      result = reactor.layoutId();
    }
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
