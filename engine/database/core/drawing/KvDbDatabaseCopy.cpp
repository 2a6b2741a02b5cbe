// Copies of sets of objects: a deep copy within a database, a copy into another database and
// the import of a whole block. Every operation announces itself to the application's event
// reactors and runs inside a transaction of the destination, which a failure rolls back.
#include <vector>

#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbEntity.h"
#include "KvDbIdMapping.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbObjectImpl.h"
#include "KvDbSortentsTable.h"
#include "KvDbSymbolTable.h"
#include "KvError.h"
#include "KvGeMatrix3d.h"
#include "KvResBuf.h"
#include "KvRxDynamicLinker.h"
#include "KvRxEvent.h"
#include "KvRxSystemServices.h"

namespace {

KvSmartPtr<KvRxEventImpl> events() { return KvRxEventImpl::query(kvrxEventService().get()); }

// The map as the copy operations keep their phase in it.
KvDbIdMappingImpl& phaseOf(KvDbIdMapping& map) { return *KvDbIdMappingImpl::cast(&map); }

void beginCopy(KvDbIdMapping& map, KvDbDatabase* destination) {
  if (const auto e = events()) e->fireCloneStarting(destination, map);
  destination->startTransaction();
  phaseOf(map).setCopyStarted(true);
}

// The abort announcement and the rollback of the transaction the copy began, for every way the
// copy can fail after it started.
template <class Work>
void runCopy(KvDbIdMapping& map, Work&& work) {
  try {
    work();
  } catch (...) {
    if (const auto e = events()) e->fireCloneAborted(map);
    KvDbDatabase* destination = map.destinationDatabase();
    if (phaseOf(map).copyStarted() && destination) {
      phaseOf(map).setCopyStarted(false);
      destination->abortTransaction();
    }
    throw;
  }
}

void translateAndFinish(KvDbIdMapping& map) {
  const auto e = events();
  if (e) e->fireCloneTranslationStarting(map);
  kvdbTranslateClones(map);
  if (phaseOf(map).copyStarted()) {
    phaseOf(map).setCopyStarted(false);
    map.destinationDatabase()->endTransaction();
  }
  if (e) e->fireCloneFinished(map);
}

KvDbObjectPtr openOwner(KvDbObjectId ownerId) {
  KvDbObjectPtr owner;
  ownerId.openCore(owner, KvDb::openForReading);
  return owner;
}

bool acceptedPolicy(int32_t policy) {
  return policy == 1 || policy == 2 || policy == 4 || policy == 5;
}

const KvChar kEnhancedBlock[] = u"ACAD_ENHANCEDBLOCK";
const KvChar kAssocNetwork[] = u"ACAD_ASSOCNETWORK";
const KvChar kLayerStates[] = u"ACAD_LAYERSTATES";
const KvChar kTrueNameApp[] = u"AcDbDynamicBlockTrueName";
const KvChar kGuidApp[] = u"AcDbDynamicBlockGUID";
const KvChar kPurgePreventerKey[] = u"AcDbDynamicBlockRoundTripPurgePreventer";

KvDbDictionaryPtr openDictionary(KvDbObjectId id, KvDb::OpenMode mode) {
  return KvDbDictionary::cast(id.openOrThrow(mode).get());
}

// The dictionary under the key of the given dictionary, made when missing.
KvDbObjectId ensureSubDictionary(KvDbObjectId parent, const KvString& key) {
  const KvDbDictionaryPtr dictionary = openDictionary(parent, KvDb::openForWriting);
  const KvDbObjectId found = dictionary->idFor(key);
  if (!found.isNull()) return found;
  return dictionary->store(key, KvDbDictionary::createInstance().get());
}

void recordPlaced(KvDbIdMapping& map, KvDbObjectId source, KvDbObjectId destination) {
  KvDbCloneIdPair pair{source, destination, true, true};
  map.record(pair);
}

// Copies the entries of the source dictionary the destination lacks (or all but one key) into
// the destination dictionary, not primary.
void copyDictionaryEntries(KvDbIdMapping& map, KvDbObjectId from, KvDbObjectId to,
                           const KvChar* skippedKey, bool keepExisting) {
  const KvDbDictionaryPtr source = openDictionary(from, KvDb::openForReading);
  const KvDbDictionaryPtr destination = openDictionary(to, KvDb::openForReading);
  for (const KvSmartPtr<KvDbDictionaryIterator> it = source->createIterator(1); !it->atEnd();
       it->advance()) {
    const KvString key = it->key();
    if (skippedKey && key == skippedKey) continue;
    if (keepExisting && !destination->idFor(key).isNull()) continue;
    const KvDbObjectPtr entry = it->object();
    if (!entry) continue;
    entry->copyForOtherDatabase(destination.get(), map, false);
    KvDbCloneIdPair pair{it->id()};
    if (!map.lookup(pair) || !pair.cloned || pair.value.isNull()) continue;
    KvDbObjectPtr copy;
    if (pair.value.openCore(copy, KvDb::openForWriting, true) != eOk) continue;
    // The entry keeps its key: it enters the dictionary here, not by the owner translation.
    destination->upgradeToWrite();
    if (!destination->hasId(pair.value)) destination->store(key, copy.get());
    pair.ownerTranslated = true;
    map.record(pair);
  }
}

// Gives the record the extended data of one registered application holding one text.
void addAppText(KvDbDatabase* database, KvDbObject& record, const KvChar* app,
                const KvString& text) {
  database->ensureRegApp(KvString(app));
  const KvResBufPtr chain = KvResBuf::createWithString(1001, KvString(app));
  chain->linkNext(KvResBuf::createWithString(1000, text).get());
  record.setXData(chain.get());
}

// The block's entities from the start, erased ones left out.
std::vector<KvDbObjectId> entitiesOf(const KvDbBlockTableRecordPtr& block) {
  std::vector<KvDbObjectId> ids;
  for (const KvDbObjectIteratorPtr it = block->newEntityIterator(true, true); !it->done();
       it->step())
    ids.push_back(it->objectId());
  return ids;
}

}  // namespace

// --- copies of chosen objects -------------------------------------------------------------------

void KvDbDatabase::copyObjectsDeep(const KvArray<KvDbObjectId>& ids, KvDbObjectId ownerId,
                                   KvDbIdMapping& map, bool deferTranslation) {
  if (ownerId.isNull()) throw KvError(eOwnerNotSet);
  if (ownerId.database() != this) throw KvError(eWrongDatabase);
  if (map.sourceDatabase() && map.sourceDatabase() != this) throw KvError(eWrongDatabase);
  phaseOf(map);
  if (!map.sourceDatabase()) {
    map.setSourceDatabase(this);
    map.setDestinationDatabase(this);
    beginCopy(map, this);
  }
  runCopy(map, [&] {
    const KvDbObjectPtr owner = openOwner(ownerId);
    for (const KvDbObjectId& id : ids) {
      KvDbObjectPtr object;
      if (id.openCore(object, KvDb::openForReading) != eOk) continue;
      object->copyDeep(owner.get(), map, true);
    }
    if (!deferTranslation) translateAndFinish(map);
  });
}

void KvDbDatabase::copyObjectsForOtherDatabase(const KvArray<KvDbObjectId>& ids,
                                               KvDbObjectId ownerId, KvDbIdMapping& map,
                                               int32_t duplicatePolicy, bool deferTranslation) {
  KvDbDatabase* source = map.sourceDatabase();
  if (!source && !ids.isEmpty()) source = ids[0].database();
  if (!source) return;
  if (ownerId.isNull()) throw KvError(eOwnerNotSet);
  if (!acceptedPolicy(duplicatePolicy)) throw KvError(eInvalidInput);
  KvDbDatabase* ownerDatabase = ownerId.database();
  if (KvDbDatabase* destination = map.destinationDatabase()) {
    if (destination != ownerDatabase) throw KvError(eWrongDatabase);
  } else {
    map.setDestinationDatabase(ownerDatabase);
  }
  KvDbDatabase* destination = map.destinationDatabase();
  if (!destination) throw KvError(eNoDatabase);
  phaseOf(map);
  const bool starting = map.sourceDatabase() != source;
  if (!map.sourceDatabase()) {
    if (map.cloneContext() == KvDbCloneContext::kCopyObjects)
      map.setCloneContext(KvDbCloneContext::kCopyObjectsToOtherDatabase);
    map.setDuplicatePolicy(duplicatePolicy);
    map.setSourceDatabase(source);
    beginCopy(map, destination);
  }
  runCopy(map, [&] {
    source->mapStandardObjects(map);
    if (starting)
      if (const auto e = events()) e->fireOtherDatabaseCopyStarting(source, map);
    const KvDbObjectPtr owner = openOwner(ownerId);
    for (const KvDbObjectId& id : ids) {
      KvDbObjectPtr object;
      if (id.openCore(object, KvDb::openForReading) != eOk) continue;
      object->copyForOtherDatabase(owner.get(), map, true);
    }
    if (!deferTranslation) translateAndFinish(map);
  });
}

// --- block import -------------------------------------------------------------------------------

namespace {

// Announces the import; the abort goes out unless the import is marked complete.
class InsertEventScope {
 public:
  InsertEventScope(KvDbDatabase* destination, const KvString& name, KvDbDatabase* source)
      : destination_(destination) {
    if (const auto e = events()) e->fireInsertStarting(destination, name, source);
  }
  ~InsertEventScope() {
    if (const auto e = events()) {
      try {
        e->fireInsertEnded(destination_, complete_);
      } catch (...) {
      }
    }
  }
  InsertEventScope(const InsertEventScope&) = delete;
  InsertEventScope& operator=(const InsertEventScope&) = delete;
  void markComplete() { complete_ = true; }

 private:
  KvDbDatabase* destination_;
  bool complete_ = false;
};

}  // namespace

// The callers' keep-source flag would change nothing here (the source drawing is only read), so
// the operation takes none.
KvDbObjectId KvDbDatabase::importBlock(KvDbDatabase* source, const KvString& blockName,
                                       const KvString& newName) {
  if (!source) throw KvError(eNoDatabase);
  const KvDbObjectId sourceBlock =
      KvDbSymbolTable::cast(source->blockTableId().openOrThrow().get())->fetchRecordId(blockName);
  if (sourceBlock.isNull()) throw KvError(eInvalidBlockName);
  startTransaction();
  try {
    // A reactor refusing the start has heard the abort already.
    InsertEventScope scope(this, newName, source);
    const KvDbObjectId made = defineImportedBlock(source, sourceBlock, newName);
    endTransaction();
    scope.markComplete();
    return made;
  } catch (...) {
    abortTransaction();
    throw;
  }
}

KvDbObjectId KvDbDatabase::defineImportedBlock(KvDbDatabase* source, KvDbObjectId sourceBlockId,
                                               const KvString& newName) {
  const KvDbSymbolTablePtr sourceTable =
      KvDbSymbolTable::cast(source->blockTableId().openOrThrow().get());
  const KvDbBlockTableRecordPtr sourceBlock =
      KvDbBlockTableRecord::query(sourceBlockId.openOrThrow().get());
  if (!sourceBlock) throw KvError(eInvalidBlockName);
  const KvDbObjectId namesake = sourceTable->fetchRecordId(newName);
  // Code-unit comparison: a name that differs only in case is another name here. Every sheet
  // block is stored as "*Paper_Space" and numbered by its table, and sheets never come along
  // with an import, so the source's active sheet is no namesake of another sheet.
  if (!namesake.isNull() && !(newName == sourceBlock->fetchName()) &&
      !kvdbIsPaperSpaceName(newName))
    throw KvError(eSelfReference);

  const bool modelSpace = sourceBlockId == source->modelSpaceBlockId();
  KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::createInstance();
  record->putName(newName);
  if (!modelSpace) record->putOrigin(sourceBlock->fetchOrigin());
  record->putInsertUnits(sourceBlock->fetchInsertUnits());

  const KvDbSymbolTablePtr table =
      KvDbSymbolTable::cast(blockTableId().openOrThrow(KvDb::openForWriting).get());
  KvDbObjectId recordId;
  try {
    recordId = table->addRecord(record.get());
  } catch (const KvError& error) {
    if (error.resultCode() != eDuplicateRecordName) throw;
    // Importing under an existing name redefines that block in place: the new record takes the
    // existing record's identity and its references.
    const KvDbObjectId existingId = kvdbDuplicateRecordIdOf(error);
    const KvDbBlockTableRecordPtr existing =
        KvDbBlockTableRecord::query(existingId.openOrThrow(KvDb::openForWriting).get());
    if (!existing) throw;
    KvArray<KvDbObjectId> references;
    existing->blockReferenceIds(references);
    existing->passIdentityTo(record.get(), false, false);
    // The identity may bring part of the list along already; a reference is listed once.
    KvArray<KvDbObjectId> taken;
    record->blockReferenceIds(taken);
    for (const KvDbObjectId& reference : references)
      if (!taken.contains(reference)) record->addBlockReferenceId(reference);
    recordId = existingId;
  }

  KvGeMatrix3d transform;
  const KvGePoint3d base = source->databaseImpl()->header_.vars.INSBASE;
  if (modelSpace && !base.isEqualTo(KvGePoint3d()))
    transform = KvGeMatrix3d::translationMatrix(-base.asVector());
  copyBlockContents(record.get(), sourceBlock.get(), transform, true);

  if (const KvDbObjectId extension = record->extensionDictionaryId(); !extension.isNull()) {
    const KvDbDictionaryPtr dictionary = openDictionary(extension, KvDb::openForWriting);
    if (!dictionary->idFor(KvString(kEnhancedBlock)).isNull()) {
      // The class lives in an optional module; without it the block keeps its data unguarded.
      // Its own operation that takes the block's id is that module's too, so none is called.
      try {
        const KvRxObjectPtr preventer = dynamicBlockPurgePreventer();
        if (const KvSmartPtr<KvDbObject> object =
                KvSmartPtr<KvDbObject>::queryFrom(preventer.get()))
          dictionary->store(KvString(kPurgePreventerKey), object.get());
      } catch (const KvError&) {
      }
      record->upgradeToWrite();
      addAppText(this, *record, kTrueNameApp, newName);
      addAppText(this, *record, kGuidApp, kvrxSystemServices()->newGuidText());
    }
  }
  return recordId;
}

void KvDbDatabase::copyBlockContents(KvDbBlockTableRecord* destination,
                                     KvDbBlockTableRecord* source, const KvGeMatrix3d& transform,
                                     bool extras) {
  KvDbDatabase* from = source->owningDatabase();
  KvDbDatabase* to = destination->owningDatabase();
  if (!from || !to) throw KvError(eNoDatabase);
  KvStaticRxObject<KvDbIdMappingImpl> map(from, to, KvDbCloneContext::kObjectMove,
                                          KvDbDuplicateRecord::kIgnore);
  const auto e = events();
  if (e) e->fireCloneStarting(to, map);
  try {
    from->mapStandardObjects(map);
    from->mergeStandardContent(map);
    recordPlaced(map, source->id(), destination->id());

    if (extras && !source->extensionDictionaryId().isNull()) {
      if (!destination->isOpenForWrite()) destination->upgradeToWrite();
      destination->ensureExtensionDictionary();
      recordPlaced(map, source->extensionDictionaryId(), destination->extensionDictionaryId());
      copyDictionaryEntries(map, source->extensionDictionaryId(),
                            destination->extensionDictionaryId(), kAssocNetwork, false);
    }

    const bool identity = transform.isEqualTo(KvGeMatrix3d());
    const KvDbObjectPtr owner = openOwner(destination->id());
    std::vector<KvDbObjectId> moved;
    for (const KvDbObjectId& id : entitiesOf(KvDbBlockTableRecordPtr(source))) {
      KvDbObjectPtr entity;
      if (id.openCore(entity, KvDb::openForReading) != eOk) continue;
      entity->copyForOtherDatabase(identity ? owner.get() : nullptr, map, true);
      KvDbCloneIdPair pair{id};
      if (!map.lookup(pair) || !pair.cloned || pair.value.isNull()) continue;
      if (identity) {
        pair.value.stub()->setOwner(destination->id());
      } else {
        // Placed after the translation, under the transform.
        pair.value.stub()->setOwner(KvDbObjectId());
        pair.ownerTranslated = true;
        map.record(pair);
        moved.push_back(pair.value);
      }
    }

    // Every ordinary block of the source comes along, merged by the records' own rules.
    std::vector<KvDbObjectId> copiedBlocks;
    const KvDbSymbolTablePtr sourceBlocks =
        KvDbSymbolTable::cast(from->blockTableId().openOrThrow().get());
    const KvDbObjectPtr destinationBlocks = openOwner(to->blockTableId());
    for (const KvSmartPtr<KvDbSymbolTableIterator> it = sourceBlocks->newIterator(true, true);
         !it->done(); it->step()) {
      KvDbObjectPtr object;
      if (it->recordId().openCore(object, KvDb::openForReading) != eOk) continue;
      const KvDbBlockTableRecordPtr block = KvDbBlockTableRecord::query(object.get());
      if (!block || block->isLayout() || block->id() == source->id()) continue;
      block->copyForOtherDatabase(destinationBlocks.get(), map, true);
      KvDbCloneIdPair pair{block->id()};
      if (map.lookup(pair) && pair.cloned && !pair.value.isNull()) {
        pair.value.stub()->setOwner(to->blockTableId());
        copiedBlocks.push_back(block->id());
      }
    }

    copyLayerStates(map);

    if (e) {
      e->fireInsertObjectsCopied(to, map, from);
      e->fireCloneTranslationStarting(map);
    }
    kvdbTranslateClones(map);

    if (!identity) {
      if (!destination->isOpenForWrite()) destination->upgradeToWrite();
      for (const KvDbObjectId& id : moved) {
        KvDbObjectPtr object;
        if (id.openCore(object, KvDb::openForWriting) != eOk) continue;
        const KvSmartPtr<KvDbEntity> entity = KvSmartPtr<KvDbEntity>::queryFrom(object.get());
        if (!entity) continue;
        entity->transformByMatrix(transform);
        destination->addEntity(entity.get());
      }
      // No associative-network class exists here; finding none is the normal case.
      (void)to->assocNetCloneContext();
    }

    if (extras) {
      for (const KvDbObjectId& block : copiedBlocks)
        kvdbCopyDrawOrder(block, kvdbCloneIdOf(map, block), map);
      // The copied block itself keeps its order too, a layout's as much as an ordinary one's.
      kvdbCopyDrawOrder(source->id(), destination->id(), map);
    }
    if (e) e->fireCloneFinished(map);
  } catch (...) {
    if (e) e->fireCloneAborted(map);
    throw;
  }
}

void KvDbDatabase::copyLayerStates(KvDbIdMapping& map) {
  KvDbDatabase* from = map.sourceDatabase();
  KvDbDatabase* to = map.destinationDatabase();
  const KvDbObjectPtr sourceLayers = openOwner(from->layerTableId());
  if (!sourceLayers || sourceLayers->extensionDictionaryId().isNull()) return;
  const KvDbObjectId states =
      openDictionary(sourceLayers->extensionDictionaryId(), KvDb::openForReading)
          ->idFor(KvString(kLayerStates));
  if (states.isNull()) return;
  const KvDbObjectPtr destinationLayers = to->layerTableId().openOrThrow(KvDb::openForWriting);
  destinationLayers->ensureExtensionDictionary();
  const KvDbObjectId extension = destinationLayers->extensionDictionaryId();
  recordPlaced(map, sourceLayers->extensionDictionaryId(), extension);
  const KvDbObjectId destinationStates = ensureSubDictionary(extension, KvString(kLayerStates));
  recordPlaced(map, states, destinationStates);
  // Names the destination has win.
  copyDictionaryEntries(map, states, destinationStates, nullptr, true);
}

// --- draw order ---------------------------------------------------------------------------------

void kvdbCopyDrawOrder(KvDbObjectId sourceBlockId, KvDbObjectId destinationBlockId,
                       const KvDbIdMapping& map) {
  if (sourceBlockId.isNull() || destinationBlockId.isNull()) return;
  const KvDbBlockTableRecordPtr source =
      KvDbBlockTableRecord::query(sourceBlockId.openOrThrow().get());
  if (!source) return;
  const KvSmartPtr<KvDbSortentsTable> order = source->sortentsTable(false);
  if (!order) return;
  KvArray<KvDbObjectId> sorted;
  order->collectDrawOrder(sorted);
  if (sorted.isEmpty()) return;
  const std::vector<KvDbObjectId> natural = entitiesOf(source);
  // Only the stretch between the first and the last difference from the natural order matters.
  const size_t n = std::min(natural.size(), size_t(sorted.length()));
  size_t first = 0;
  while (first < n && natural[first] == sorted[int32_t(first)])
    ++first;
  if (first == n && natural.size() == size_t(sorted.length())) return;
  size_t last = size_t(sorted.length());
  while (last > first && last <= natural.size() && natural[last - 1] == sorted[int32_t(last - 1)])
    --last;
  KvArray<KvDbObjectId> clones;
  for (size_t i = first; i < last; ++i) {
    KvDbCloneIdPair pair{sorted[int32_t(i)]};
    if (!map.lookup(pair) || pair.value.isNull()) continue;
    if (pair.value.stub()->owner() == destinationBlockId) clones.pushBack(pair.value);
  }
  if (clones.isEmpty()) return;
  const KvDbBlockTableRecordPtr destination =
      KvDbBlockTableRecord::query(destinationBlockId.openOrThrow(KvDb::openForWriting).get());
  if (!destination) return;
  destination->sortentsTable(true, KvDb::openForWriting)->applyRelativeOrder(clones);
}
