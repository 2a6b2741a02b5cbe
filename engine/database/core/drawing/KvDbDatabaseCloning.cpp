// The database's side of cloning between drawings: the standard objects of the source stand for
// the destination's own, and the standard tables and dictionaries are carried across whole, so
// that clones refer to the destination's records instead of dragging copies along.
#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryWithDefault.h"
#include "KvDbIdMapping.h"
#include "KvDbObjectImpl.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableRecord.h"
#include "KvDbSymbolTables.h"
#include "KvDbObjectReactor.h"
#include "KvError.h"
#include "KvRxClass.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"

namespace {

using DictionaryIdOf = KvDbObjectId (KvDbDatabase::*)(bool);

// A standard object: it exists in the destination already, so it is not copied, and its owner is
// the destination's.
void enterStandard(KvDbIdMapping& map, KvDbObjectId source, KvDbObjectId destination) {
  if (source.isNull() || destination.isNull()) return;
  KvDbCloneIdPair pair{source, destination};
  pair.ownerTranslated = true;
  map.record(pair);
}

bool isLive(KvDbObjectId id) { return !id.isNull() && !id.objectErased(); }

KvDbObjectId recordOf(KvDbObjectId tableId, const KvString& name) {
  if (tableId.isNull()) return KvDbObjectId();
  return KvDbSymbolTable::cast(tableId.openOrThrow(KvDb::openForReading).get())
      ->fetchRecordId(name);
}

KvDbObjectId recordOf(KvDbObjectId tableId, const KvChar* name) {
  return recordOf(tableId, KvString(name));
}

// A standard dictionary: entered when the source has it; made in the destination when asked.
void enterDictionary(KvDbIdMapping& map, KvDbDatabase* source, KvDbDatabase* destination,
                     DictionaryIdOf dictionaryId, bool createInDestination) {
  const KvDbObjectId from = (source->*dictionaryId)(false);
  if (!isLive(from)) return;
  const KvDbObjectId to = (destination->*dictionaryId)(createInDestination);
  if (isLive(to)) enterStandard(map, from, to);
}

KvDbObjectId ownIdOf(KvDbDatabase* database) { return KvDbObjectImpl::of(database)->id_; }

// The source database's objects stand for themselves already when its own id is mapped.
bool alreadyMapped(const KvDbIdMapping& map, KvDbDatabase* source) {
  KvDbCloneIdPair pair{ownIdOf(source), KvDbObjectId()};
  return map.lookup(pair) && pair.cloned;
}

// The clone of a pair the map holds as cloned, placed under its destination owner.
KvDbObjectPtr clonedValue(const KvDbIdMapping& map, KvDbObjectId source, KvDbCloneIdPair& pair) {
  pair = KvDbCloneIdPair{source, KvDbObjectId()};
  if (!map.lookup(pair) || !pair.cloned || pair.value.isNull()) return KvDbObjectPtr();
  KvDbObjectPtr copy;
  if (pair.value.openCore(copy, KvDb::openForWriting, true) != eOk) return KvDbObjectPtr();
  return copy;
}

}  // namespace

void KvDbDatabase::mapStandardObjects(KvDbIdMapping& map) {
  KvDbDatabase* source = map.sourceDatabase();
  KvDbDatabase* destination = map.destinationDatabase();
  if (!source) throw KvError(eNoDatabase);
  if (!destination || destination == source) return;
  if (alreadyMapped(map, source)) return;

  enterStandard(map, source->layerTableId(), destination->layerTableId());
  const KvDbObjectId layerZero = recordOf(source->layerTableId(), u"0");
  if (isLive(layerZero))
    enterStandard(map, layerZero, recordOf(destination->layerTableId(), u"0"));
  const KvDbObjectId defpoints = source->defpointsLayerId(false);
  if (isLive(defpoints)) enterStandard(map, defpoints, destination->defpointsLayerId(true));

  enterStandard(map, source->blockTableId(), destination->blockTableId());
  enterStandard(map, source->modelSpaceBlockId(), destination->modelSpaceBlockId());
  if (map.cloneContext() != 11)
    enterStandard(map, source->paperSpaceBlockId(), destination->paperSpaceBlockId());

  enterStandard(map, source->linetypeTableId(), destination->linetypeTableId());
  enterStandard(map, source->continuousLinetypeId(), destination->continuousLinetypeId());
  enterStandard(map, source->byBlockLinetypeId(), destination->byBlockLinetypeId());
  enterStandard(map, source->byLayerLinetypeId(), destination->byLayerLinetypeId());

  enterStandard(map, source->dimStyleTableId(), destination->dimStyleTableId());
  enterStandard(map, source->regAppTableId(), destination->regAppTableId());
  enterStandard(map, recordOf(source->regAppTableId(), u"ACAD"),
                recordOf(destination->regAppTableId(), u"ACAD"));

  enterStandard(map, source->textStyleTableId(), destination->textStyleTableId());
  enterStandard(map, source->viewTableId(), destination->viewTableId());
  enterStandard(map, source->viewportTableId(), destination->viewportTableId());
  enterStandard(map, source->ucsTableId(), destination->ucsTableId());
  enterStandard(map, source->namedObjectsDictionaryId(), destination->namedObjectsDictionaryId());
  // A drawing still being built (no named objects yet) has no standard dictionaries to pair.
  if (!isLive(source->namedObjectsDictionaryId()) ||
      !isLive(destination->namedObjectsDictionaryId()))
    return;

  enterDictionary(map, source, destination, &KvDbDatabase::groupDictionaryId, true);
  enterDictionary(map, source, destination, &KvDbDatabase::layoutDictionaryId, true);
  enterDictionary(map, source, destination, &KvDbDatabase::plotSettingsDictionaryId, true);
  enterDictionary(map, source, destination, &KvDbDatabase::plotStyleNameDictionaryId, true);
  const KvDbObjectId styles = source->plotStyleNameDictionaryId(false);
  const KvDbObjectId stylesThere = destination->plotStyleNameDictionaryId(false);
  if (isLive(styles) && isLive(stylesThere)) {
    const KvDbObjectId from = KvDbDictionaryWithDefault::cast(styles.openOrThrow().get())->defaultId();
    if (isLive(from))
      enterStandard(map, from,
                    KvDbDictionaryWithDefault::cast(stylesThere.openOrThrow().get())->defaultId());
  }
  enterDictionary(map, source, destination, &KvDbDatabase::mlineStyleDictionaryId, true);

  const KvDbObjectId images = KvDbDatabase::imageDictionaryId(source);
  const KvDbObjectId imagesThere = KvDbDatabase::imageDictionaryId(destination);
  if (isLive(images) && isLive(imagesThere)) enterStandard(map, images, imagesThere);
  for (DictionaryIdOf dictionary :
       {&KvDbDatabase::colorDictionaryId, &KvDbDatabase::materialDictionaryId,
        &KvDbDatabase::tableStyleDictionaryId, &KvDbDatabase::mleaderStyleDictionaryId,
        &KvDbDatabase::scaleListDictionaryId, &KvDbDatabase::visualStyleDictionaryId})
    enterDictionary(map, source, destination, dictionary, false);
}

void KvDbDatabase::mergeStandardContent(KvDbIdMapping& map) {
  KvDbDatabase* source = map.sourceDatabase();
  KvDbDatabase* destination = map.destinationDatabase();
  if (!source) throw KvError(eNoDatabase);
  if (!destination || destination == source) return;
  using TableIdOf = KvDbObjectId (KvDbDatabase::*)() const;
  for (TableIdOf table : {&KvDbDatabase::layerTableId, &KvDbDatabase::linetypeTableId,
                          &KvDbDatabase::dimStyleTableId, &KvDbDatabase::regAppTableId,
                          &KvDbDatabase::textStyleTableId})
    cloneTableRecords((source->*table)(), (destination->*table)(), map);
  const int32_t context = map.cloneContext();
  const bool scales = context != KvDbCloneContext::kWholeDatabase &&
                      context != KvDbCloneContext::kObjectMove;
  for (DictionaryIdOf dictionary :
       {&KvDbDatabase::plotStyleNameDictionaryId, &KvDbDatabase::plotSettingsDictionaryId,
        &KvDbDatabase::mlineStyleDictionaryId, &KvDbDatabase::colorDictionaryId,
        &KvDbDatabase::materialDictionaryId, &KvDbDatabase::tableStyleDictionaryId,
        &KvDbDatabase::mleaderStyleDictionaryId, &KvDbDatabase::scaleListDictionaryId,
        &KvDbDatabase::visualStyleDictionaryId, &KvDbDatabase::groupDictionaryId}) {
    if (!scales && dictionary == &KvDbDatabase::scaleListDictionaryId) continue;
    cloneDictionaryEntries(map, dictionary);
  }
}

void KvDbDatabase::cloneTableRecords(KvDbObjectId sourceTable, KvDbObjectId destinationTable,
                                     KvDbIdMapping& map) {
  if (sourceTable.isNull() || destinationTable.isNull()) return;
  const KvDbSymbolTablePtr from =
      KvDbSymbolTable::cast(sourceTable.openOrThrow(KvDb::openForReading).get());
  const KvDbSymbolTablePtr to =
      KvDbSymbolTable::cast(destinationTable.openOrThrow(KvDb::openForReading).get());
  for (const KvSmartPtr<KvDbSymbolTableIterator> it = from->newIterator(true, true); !it->done();
       it->step()) {
    const KvDbObjectId recordId = it->recordId();
    KvDbObjectPtr object;
    if (recordId.openCore(object, KvDb::openForReading) != eOk) continue;
    const KvDbSymbolTableRecordPtr record = KvDbSymbolTableRecord::cast(object.get());
    // A record whose name the destination has stands for that record: the destination keeps
    // its own definition, as a merge that ignores duplicates does.
    const KvDbObjectId existing = to->fetchRecordId(record->fetchName());
    if (!existing.isNull()) {
      KvDbCloneIdPair held;
      if (KvDbObjectPtr orphan = clonedValue(map, recordId, held); orphan && held.value != existing)
        orphan->setErased(true);
      enterStandard(map, recordId, existing);
      continue;
    }
    record->copyForOtherDatabase(to.get(), map, true);
    KvDbCloneIdPair pair;
    const KvDbObjectPtr copy = clonedValue(map, recordId, pair);
    if (!copy) continue;
    copy->assignOwnerId(destinationTable);
    pair.ownerTranslated = true;
    map.record(pair);
    if (!to->containsId(pair.value)) {
      to->upgradeToWrite();
      to->addRecord(KvDbSymbolTableRecord::cast(copy.get()).get());
    }
  }
}

void KvDbDatabase::cloneDictionaryEntries(KvDbIdMapping& map, DictionaryIdOf dictionaryId) {
  KvDbDatabase* source = map.sourceDatabase();
  KvDbDatabase* destination = map.destinationDatabase();
  if (!source) throw KvError(eNoDatabase);
  if (!destination || destination == source) return;
  const KvDbObjectId sourceId = (source->*dictionaryId)(false);
  if (!isLive(sourceId)) return;
  KvDbObjectId destinationId = (destination->*dictionaryId)(false);
  if (!isLive(destinationId)) {
    destinationId = (destination->*dictionaryId)(true);
    if (!isLive(destinationId)) return;
    KvDbCloneIdPair pair{sourceId, destinationId};
    pair.cloned = true;
    pair.ownerTranslated = true;
    map.record(pair);
  }
  const KvDbDictionaryPtr from =
      KvDbDictionary::cast(sourceId.openOrThrow(KvDb::openForReading).get());
  const KvDbDictionaryPtr to =
      KvDbDictionary::cast(destinationId.openOrThrow(KvDb::openForReading).get());
  for (const KvSmartPtr<KvDbDictionaryIterator> it = from->createIterator(1); !it->atEnd();
       it->advance()) {
    const KvString key = it->key();
    const KvDbObjectId entryId = it->id();
    // An entry the destination has under the key stands for the source's.
    const KvDbObjectId existing = to->idFor(key);
    if (isLive(existing)) {
      enterStandard(map, entryId, existing);
      continue;
    }
    const KvDbObjectPtr entry = it->object();
    if (!entry) continue;
    entry->copyForOtherDatabase(to.get(), map, true);
    KvDbCloneIdPair pair;
    const KvDbObjectPtr copy = clonedValue(map, entryId, pair);
    if (!copy) continue;
    copy->detachPersistentReactor(sourceId);
    to->upgradeToWrite();
    if (!to->hasId(pair.value)) to->store(key, copy.get());
    copy->assignOwnerId(destinationId);
    pair.ownerTranslated = true;
    map.record(pair);
  }
}

KvSmartPtr<KvDbObject> KvDbDatabase::cloneObjectForOtherDatabase(KvDbObject* object,
                                                                 KvDbIdMapping& map,
                                                                 KvDbObjectId ownerId,
                                                                 KvArray<KvDbObjectId>* idStream,
                                                                 bool primary) {
  if (!object) return KvDbObjectPtr();
  KvDbObjectPtr owner;
  if (!ownerId.isNull()) ownerId.openCore(owner, KvDb::openForReading);
  KvDbObjectPtr clone = object->copyForOtherDatabase(owner.get(), map, primary);
  KvDbCloneIdPair pair;
  if (!clone) return clone;
  if (const KvDbObjectPtr copy = clonedValue(map, object->id(), pair)) {
    if (!ownerId.isNull()) copy->assignOwnerId(ownerId);
    pair.ownerTranslated = true;
    map.record(pair);
    if (idStream) idStream->pushBack(pair.value);
  }
  return clone;
}

void KvDbDatabase::deepCloneIds(const KvDbObjectId* first, const KvDbObjectId* last,
                                KvDbObjectId ownerId, KvDbIdMapping& map) {
  KvDbObjectPtr owner;
  if (!ownerId.isNull()) ownerId.openCore(owner, KvDb::openForReading);
  for (const KvDbObjectId* id = first; id != last; ++id) {
    KvDbObjectPtr object;
    if (id->openCore(object, KvDb::openForReading) != eOk) continue;
    object->copyDeep(owner.get(), map, true);
  }
}

void KvDbDatabase::wblockCloneIds(const KvDbObjectId* first, const KvDbObjectId* last,
                                  KvDbObjectId ownerId, KvDbIdMapping& map) {
  KvDbObjectPtr owner;
  if (!ownerId.isNull()) ownerId.openCore(owner, KvDb::openForReading);
  for (const KvDbObjectId* id = first; id != last; ++id) {
    KvDbObjectPtr object;
    if (id->openCore(object, KvDb::openForReading) != eOk) continue;
    object->copyForOtherDatabase(owner.get(), map, true);
  }
}

void KvDbDatabase::wblockCloneIdArray(const KvArray<KvDbObjectId>& ids, KvDbObjectId ownerId,
                                      KvDbIdMapping& map) {
  wblockCloneIds(ids.begin(), ids.end(), ownerId, map);
}

KvRxObjectPtr KvDbDatabase::dynamicBlockPurgePreventer() {
  return kvrxCreateObjectOfClass(KvString(u"AcDbDynamicBlockPurgePreventer"),
                                 KvString(u"VZ_DynBlock"));
}

KvSmartPtr<KvRxObject> KvDbDatabase::assocNetCloneContext() {
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  if (!classes) return KvSmartPtr<KvRxObject>();
  const KvRxObjectPtr found = classes->lookup(KvString(u"KvDbAssocNetCloneCtx"));
  if (!found) return KvSmartPtr<KvRxObject>();
  return KvSmartPtr<KvRxObject>(
      findTransientReactorOfClass(static_cast<const KvRxClass*>(found.get())));
}
