#include "KvDbXrefResolve.h"

#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <unordered_set>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDatabaseUndo.h"
#include "KvDbDictionary.h"
#include "KvDbDxfValueKind.h"
#include "KvDbEntity.h"
#include "KvDbHostAppServices.h"
#include "KvDbIdMapping.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbLayerStateManager.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbObjectImpl.h"
#include "KvDbPathNames.h"
#include "KvDbPlaceHolder.h"
#include "KvDbStandardRecordRepair.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbSymbolTableRecord.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbXrecord.h"
#include "KvDbXrefGraph.h"
#include "KvDbXrefResolver.h"
#include "KvError.h"
#include "KvHandleTree.h"
#include "KvMutexPool.h"
#include "KvResBuf.h"
#include "KvRxDictionary.h"
#include "KvRxEvent.h"
#include "KvRxSystemServices.h"
#include "KvStreamBuf.h"

namespace {

constexpr int32_t kResolveOperation = 0;
constexpr uint32_t kReadAccess = 0x80000000u;
// Reading denies nobody else anything: the file is opened read-only and never locked.
constexpr uint32_t kShareDenyNone = 0x40;
constexpr uint32_t kOpenExisting = 3;

KvSmartPtr<KvRxEventImpl> events() {
  const KvSmartPtr<KvRxEvent> service = kvrxEventService();
  return service ? KvRxEventImpl::query(service.get()) : nullptr;
}

KvDbBlockTableRecordImpl* blockOf(const KvDbBlockTableRecord* record) {
  return KvDbBlockTableRecordImpl::of(record);
}

KvDbSymbolTableRecordImpl* recordOf(const KvDbObject* record) {
  return KvDbSymbolTableRecordImpl::of(record);
}

template <class T>
KvSmartPtr<T> openAs(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
  const KvDbObjectPtr object = id.openOrThrow(mode);
  const KvSmartPtr<T> typed = KvSmartPtr<T>::queryFrom(object.get());
  if (!typed) throw KvError_NotThatKindOfClass(object->dynamicClass(), T::staticClass());
  return typed;
}

KvDbBlockTableRecordPtr openBlock(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
  return openAs<KvDbBlockTableRecord>(id, mode);
}

KvDbSymbolTablePtr openTable(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
  return openAs<KvDbSymbolTable>(id, mode);
}

// The live records of a table, in table order, taken before a step changes the table.
std::vector<KvDbObjectId> recordIds(KvDbObjectId tableId) {
  std::vector<KvDbObjectId> ids;
  const KvDbSymbolTablePtr table = openTable(tableId);
  for (auto it = table->newIterator(); !it->done(); it->step())
    ids.push_back(it->recordId());
  return ids;
}

void recordPair(KvDbIdMapping& map, KvDbObjectId key, KvDbObjectId value, bool cloned,
                bool ownerTranslated) {
  if (key.isNull()) return;
  KvDbCloneIdPair pair;
  pair.key = key;
  pair.value = value;
  pair.cloned = cloned;
  pair.ownerTranslated = ownerTranslated;
  map.record(pair);
}

KvDbObjectId recordNamed(KvDbObjectId tableId, const KvChar* name) {
  if (tableId.isNull()) return KvDbObjectId();
  return openTable(tableId)->fetchRecordId(KvString(name));
}

KvString blockName(KvDbObjectId id) {
  KvDbObjectPtr object;
  if (id.openCore(object, KvDb::openForReading, true) != eOk) return KvString();
  const KvDbSymbolTableRecordPtr record = KvDbSymbolTableRecord::query(object.get());
  return record ? record->fetchName() : KvString();
}

KvDbDatabase* requireSource(const KvDbIdMapping& map) {
  KvDbDatabase* source = map.sourceDatabase();
  if (!source) kvThrowError(eNoDatabase);
  return source;
}

// --- the merge steps ---------------------------------------------------------------------------

void mapFixedObjects(KvDbIdMapping& map) {
  KvDbDatabase* source = requireSource(map);
  KvDbDatabase* host = map.destinationDatabase();
  if (!host || host == source) return;
  auto pairUp = [&](KvDbObjectId from, KvDbObjectId to) {
    if (!from.isNull() && !to.isNull()) recordPair(map, from, to, false, true);
  };
  pairUp(source->layerTableId(), host->layerTableId());
  const KvDbObjectId sourceZero = recordNamed(source->layerTableId(), u"0");
  if (!sourceZero.isNull() && !sourceZero.objectErased())
    pairUp(sourceZero, recordNamed(host->layerTableId(), u"0"));
  const KvDbObjectId sourceDefpoints = recordNamed(source->layerTableId(), u"Defpoints");
  if (!sourceDefpoints.isNull()) {
    KvDbObjectId hostDefpoints = recordNamed(host->layerTableId(), u"Defpoints");
    if (hostDefpoints.isNull()) {
      const KvSmartPtr<KvDbLayerTableRecord> layer = KvDbLayerTableRecord::createInstance();
      layer->putName(KvString(u"Defpoints"));
      hostDefpoints = openTable(host->layerTableId(), KvDb::openForWriting)->addRecord(layer.get());
    }
    pairUp(sourceDefpoints, hostDefpoints);
  }
  pairUp(source->blockTableId(), host->blockTableId());
  pairUp(source->linetypeTableId(), host->linetypeTableId());
  pairUp(source->continuousLinetypeId(), host->continuousLinetypeId());
  pairUp(source->byBlockLinetypeId(), host->byBlockLinetypeId());
  pairUp(source->byLayerLinetypeId(), host->byLayerLinetypeId());
  pairUp(source->regAppTableId(), host->regAppTableId());
  pairUp(source->textStyleTableId(), host->textStyleTableId());
  pairUp(source->dimStyleTableId(), host->dimStyleTableId());
  pairUp(source->viewTableId(), host->viewTableId());
  pairUp(source->viewportTableId(), host->viewportTableId());
  pairUp(source->ucsTableId(), host->ucsTableId());
  pairUp(source->namedObjectsDictionaryId(), host->namedObjectsDictionaryId());
}

void copyInto(KvDbObjectId sourceId, KvDbObject* owner, KvDbIdMapping& map) {
  KvDbObjectPtr object;
  if (sourceId.openCore(object, KvDb::openForReading) != eOk) return;
  object->copyForOtherDatabase(owner, map, false);
}

void mergeRegApps(KvDbIdMapping& map) {
  KvDbDatabase* source = requireSource(map);
  KvDbDatabase* host = map.destinationDatabase();
  // XREFREGAPPCTL 1: the host keeps only the applications it registered itself.
  if (const KvDbHostAppServices* services = host->hostServices())
    if (services->fetchXREFREGAPPCTL() == 1) return;
  const KvDbSymbolTablePtr table = openTable(host->regAppTableId(), KvDb::openForWriting);
  for (const KvDbObjectId& id : recordIds(source->regAppTableId()))
    copyInto(id, table.get(), map);
}

void mergePlotStyleNames(KvDbIdMapping& map) {
  KvDbDatabase* source = requireSource(map);
  KvDbDatabase* host = map.destinationDatabase();
  const KvDbObjectId sourceId = source->plotStyleNameDictionaryId(true);
  const KvDbObjectId hostId = host->plotStyleNameDictionaryId(true);
  if (sourceId.isNull() || hostId.isNull()) return;
  const KvSmartPtr<KvDbDictionary> from = openAs<KvDbDictionary>(sourceId);
  const KvSmartPtr<KvDbDictionary> to = openAs<KvDbDictionary>(hostId, KvDb::openForWriting);
  for (auto it = from->createIterator(); !it->atEnd(); it->advance()) {
    KvDbObjectId target = to->idFor(it->key());
    if (target.isNull()) {
      const KvSmartPtr<KvDbPlaceHolder> holder = KvDbPlaceHolder::createInstance();
      target = to->store(it->key(), holder.get());
    }
    recordPair(map, it->id(), target, false, true);
  }
}

void mergeMaterials(KvDbIdMapping& map) {
  KvDbDatabase* source = requireSource(map);
  KvDbDatabase* host = map.destinationDatabase();
  const KvDbObjectId sourceId = source->materialDictionaryId(false);
  if (sourceId.isNull() || sourceId.objectErased()) return;
  const KvDbObjectId hostId = host->materialDictionaryId(true);
  recordPair(map, sourceId, hostId, true, true);
  const KvSmartPtr<KvDbDictionary> from = openAs<KvDbDictionary>(sourceId);
  const KvSmartPtr<KvDbDictionary> to = openAs<KvDbDictionary>(hostId, KvDb::openForWriting);
  for (auto it = from->createIterator(); !it->atEnd(); it->advance()) {
    const KvDbObjectId existing = to->idFor(it->key());
    if (!existing.isNull()) {
      recordPair(map, it->id(), existing, false, true);
      continue;
    }
    const KvDbObjectPtr material = it->openCurrent(KvDb::openForReading);
    if (!material) continue;
    const KvDbObjectPtr copy = material->copyForOtherDatabase(to.get(), map, false);
    KvDbCloneIdPair pair;
    pair.key = it->id();
    if (!copy || !map.lookup(pair) || pair.value.isNull()) continue;
    if (!to->hasId(pair.value)) to->store(it->key(), copy.get());
    pair.ownerTranslated = true;
    map.record(pair);
  }
}

void mapShapeStyles(KvDbIdMapping& map, KvDbObjectId block) {
  KvDbDatabase* source = requireSource(map);
  KvDbDatabase* host = map.destinationDatabase();
  std::map<KvString, KvDbObjectId> byFile;
  for (const KvDbObjectId& id : recordIds(host->textStyleTableId())) {
    const auto style = openAs<KvDbTextStyleTableRecord>(id);
    if (!(recordOf(style.get())->flagBits() & KvDbRecordFlags::kShapeFile)) continue;
    byFile.emplace(style->fetchFileName(), id);
  }
  if (byFile.empty()) return;
  for (const KvDbObjectId& id : recordIds(source->textStyleTableId())) {
    const auto style = openAs<KvDbTextStyleTableRecord>(id);
    if (!(recordOf(style.get())->flagBits() & KvDbRecordFlags::kShapeFile)) continue;
    const auto found = byFile.find(style->fetchFileName());
    if (found == byFile.end()) continue;
    recordPair(map, id, found->second, false, true);
    const auto hostStyle = openAs<KvDbTextStyleTableRecord>(found->second, KvDb::openForWriting);
    KvDbSymbolTableRecordImpl* r = recordOf(hostStyle.get());
    if ((r->flagBits() & KvDbRecordFlags::kXrefDependent) && r->xrefBlockId_ == block)
      r->putFlagBits(uint8_t(r->flagBits() | KvDbRecordFlags::kXrefResolved));
  }
}

void copyDependentRecords(KvDbIdMapping& map, KvDbObjectId sourceTable, KvDbObjectId hostTable) {
  const KvDbSymbolTablePtr table = openTable(hostTable, KvDb::openForWriting);
  for (const KvDbObjectId& id : recordIds(sourceTable)) {
    const auto record = openAs<KvDbSymbolTableRecord>(id, KvDb::openForWriting);
    if (recordOf(record.get())->flagBits() & KvDbRecordFlags::kXrefDependent) continue;
    const KvDbObjectPtr copy = record->copyForOtherDatabase(table.get(), map, false);
    if (!copy) continue;
    copy->requireOpenForWrite();
    recordOf(copy.get())->putXrefBlockId(map.contextBlockId());
  }
}

void mergeLayerStates(KvDbIdMapping& map, const KvString& name) {
  KvDbDatabase* source = requireSource(map);
  KvDbDatabase* host = map.destinationDatabase();
  const KvDbObjectId sourceStates = kvdbLayerStatesDictionaryId(source, false);
  if (sourceStates.isNull()) return;
  const KvDbObjectId sourceExtension =
      openAs<KvDbSymbolTable>(source->layerTableId())->extensionDictionaryId();
  const KvDbObjectId hostStates = kvdbLayerStatesDictionaryId(host, true);
  const KvDbObjectId hostExtension =
      openAs<KvDbSymbolTable>(host->layerTableId())->extensionDictionaryId();
  recordPair(map, sourceExtension, hostExtension, false, true);
  recordPair(map, sourceStates, hostStates, false, true);
  const KvSmartPtr<KvDbDictionary> from = openAs<KvDbDictionary>(sourceStates);
  const KvSmartPtr<KvDbDictionary> to = openAs<KvDbDictionary>(hostStates, KvDb::openForWriting);
  for (auto it = from->createIterator(); !it->atEnd(); it->advance()) {
    const KvString key = name + u"__" + it->key();
    if (to->hasKey(key)) continue;
    const KvDbObjectPtr state = it->openCurrent(KvDb::openForReading);
    if (!state) continue;
    const KvDbObjectPtr copy = state->copyForOtherDatabase(to.get(), map, false);
    KvDbCloneIdPair pair;
    pair.key = it->id();
    if (!copy || !map.lookup(pair) || !pair.cloned || pair.value.isNull()) continue;
    // The copy keeps the referenced drawing's layer handles as they stand until they are named
    // (nameLayerStateLayers): translated, they would lose every layer the merge does not copy.
    if (const auto x = KvSmartPtr<KvDbXrecord>::queryFrom(copy.get())) {
      copy->requireOpenForWrite();
      x->setTranslatesReferences(false);
    }
    if (!to->hasId(pair.value)) to->store(key, copy.get());
    // The host keeps no set of the layer states merges copied into it: nothing here would read
    // it, and such a copy is known by its dictionary and its untranslated references.
  }
}

// The host's layer states taken from the referenced drawing name their layers: each layer handle
// of that drawing becomes the name of the layer's copy in the host, or of the layer itself when
// the merge gave it none; any other reference becomes the host's copy of what it named, or
// nothing. A state that translates references is the host's own (or named already) and stays as
// it is. A handle that names no layer of the drawing cannot be named and goes, so that the host
// never holds a handle of another drawing.
void nameLayerStateLayers(KvDbIdMapping& map) {
  KvDbDatabase* source = requireSource(map);
  KvDbDatabase* host = map.destinationDatabase();
  const KvDbObjectId statesId = kvdbLayerStatesDictionaryId(host, false);
  if (statesId.isNull()) return;
  std::vector<KvDbObjectId> entries;
  {
    const KvSmartPtr<KvDbDictionary> states = openAs<KvDbDictionary>(statesId);
    for (auto it = states->createIterator(); !it->atEnd(); it->advance())
      entries.push_back(it->id());
  }
  for (const KvDbObjectId& id : entries) {
    KvDbObjectPtr object;
    if (id.openCore(object, KvDb::openForWriting) != eOk) continue;
    // An entry of another class is no layer state this step knows how to name.
    const auto state = KvSmartPtr<KvDbXrecord>::queryFrom(object.get());
    if (!state || state->translatesReferences()) continue;
    std::vector<KvResBufPtr> items;
    for (KvResBufPtr b = state->dataChain(source); b; b = b->nextInChain()) {
      const int32_t code = b->groupCode();
      if (code != 330) {
        // Other references of the state name the host's copies of what they named, or nothing.
        if (kvdbIsReferenceKind(kvdbGroupCodeKind(code)) && code < 1000)
          b->storeObjectId(kvdbCloneIdOf(map, source->getObjectIdByHandle(b->handleValue())));
        items.push_back(b);
        continue;
      }
      const KvDbObjectId layer = source->getObjectIdByHandle(b->handleValue());
      const KvDbObjectId copy = kvdbCloneIdOf(map, layer);
      KvDbObjectPtr record;
      if ((copy.isNull() ? layer : copy).openCore(record, KvDb::openForReading, true) != eOk)
        continue;
      const KvDbSymbolTableRecordPtr named = KvDbSymbolTableRecord::query(record.get());
      if (!named) continue;
      items.push_back(KvResBuf::createWithString(8, named->fetchName()));
    }
    // The items are relinked into the new chain: each keeps its value, only its successor changes.
    for (size_t i = 0; i < items.size(); ++i)
      items[i]->linkNext(i + 1 < items.size() ? items[i + 1].get() : nullptr);
    state->storeResBufChain(items.empty() ? nullptr : items.front().get(), host);
    state->setTranslatesReferences(true);
  }
}

void mergeScaleList(KvDbIdMapping& map) {
  KvDbDatabase* source = requireSource(map);
  KvDbDatabase* host = map.destinationDatabase();
  const KvDbObjectId sourceId = source->scaleListDictionaryId(false);
  if (sourceId.isNull() || sourceId.objectErased()) return;
  const KvDbObjectId hostId = host->scaleListDictionaryId(true);
  if (hostId.isNull()) return;
  recordPair(map, sourceId, hostId, true, true);
  const KvSmartPtr<KvDbDictionary> from = openAs<KvDbDictionary>(sourceId);
  const KvSmartPtr<KvDbDictionary> to = openAs<KvDbDictionary>(hostId, KvDb::openForWriting);
  std::vector<KvDbObjectId> entries;
  for (auto it = from->createIterator(); !it->atEnd(); it->advance())
    entries.push_back(it->id());
  for (const KvDbObjectId& id : entries)
    copyInto(id, to.get(), map);
}

// Restores the map's duplicate policy however the lending step ends.
class DuplicatePolicyScope {
 public:
  DuplicatePolicyScope(KvDbIdMapping& map, int32_t policy)
      : map_(map), saved_(map.duplicatePolicy()) {
    map_.setDuplicatePolicy(policy);
  }
  ~DuplicatePolicyScope() { map_.setDuplicatePolicy(saved_); }
  DuplicatePolicyScope(const DuplicatePolicyScope&) = delete;
  DuplicatePolicyScope& operator=(const DuplicatePolicyScope&) = delete;

 private:
  KvDbIdMapping& map_;
  int32_t saved_;
};

// Lends one record of the referenced drawing to the host table under its mangled name.
void lendRecord(KvDbIdMapping& map, KvDbSymbolTableRecord* record, KvDbSymbolTable* hostTable) {
  record->requireOpenForWrite();
  KvDbCloneIdPair pair;
  pair.key = record->id();
  pair.value = record->id();
  pair.cloned = true;
  record->addCloneToOwner(pair, hostTable, map);
  map.forget(record->id());
}

void lendBlocks(KvDbIdMapping& map) {
  KvDbDatabase* source = requireSource(map);
  KvDbDatabase* host = map.destinationDatabase();
  const DuplicatePolicyScope policy(map, KvDbDuplicateRecord::kIgnore);
  const KvDbSymbolTablePtr hostTable = openTable(host->blockTableId(), KvDb::openForWriting);
  for (const KvDbObjectId& id : recordIds(source->blockTableId())) {
    const KvDbBlockTableRecordPtr block = openBlock(id, KvDb::openForWriting);
    if (block->isLayout() || block->isExternalReference()) continue;
    if (block->ownerObjectId() == hostTable->id()) continue;
    const KvString name = block->fetchName();
    if (name.isEmpty()) continue;
    block->putName(name);
    lendRecord(map, block.get(), hostTable.get());
  }
}

void lendRecords(KvDbIdMapping& map, KvDbObjectId sourceTable, KvDbObjectId hostTableId,
                 bool linetypes) {
  KvDbDatabase* source = requireSource(map);
  const DuplicatePolicyScope policy(map, KvDbDuplicateRecord::kIgnore);
  const KvDbSymbolTablePtr hostTable = openTable(hostTableId, KvDb::openForWriting);
  for (const KvDbObjectId& id : recordIds(sourceTable)) {
    if (linetypes && (id == source->continuousLinetypeId() || id == source->byBlockLinetypeId() ||
                      id == source->byLayerLinetypeId()))
      continue;
    KvDbCloneIdPair pair;
    pair.key = id;
    if (map.lookup(pair)) continue;
    const auto record = openAs<KvDbSymbolTableRecord>(id, KvDb::openForWriting);
    if (record->ownerObjectId() == hostTable->id() || record->fetchName().isEmpty()) continue;
    lendRecord(map, record.get(), hostTable.get());
  }
}

void forgetFixedObjects(KvDbIdMapping& map) {
  KvDbDatabase* source = requireSource(map);
  for (const KvDbObjectId& id :
       {source->blockTableId(), source->layerTableId(), source->linetypeTableId(),
        source->continuousLinetypeId(), source->byBlockLinetypeId(), source->byLayerLinetypeId(),
        source->regAppTableId(), source->textStyleTableId(), source->dimStyleTableId(),
        source->viewTableId(), source->viewportTableId(), source->ucsTableId(),
        source->namedObjectsDictionaryId()})
    if (!id.isNull()) map.forget(id);
}

void forgetLayerStateDictionaries(KvDbIdMapping& map) {
  KvDbDatabase* source = requireSource(map);
  const KvDbObjectId extension =
      openAs<KvDbSymbolTable>(source->layerTableId())->extensionDictionaryId();
  if (extension.isNull()) return;
  map.forget(extension);
  const KvDbObjectId states = kvdbLayerStatesDictionaryId(source, false);
  if (!states.isNull()) map.forget(states);
}

// Every source id the map pairs with a clone answers for the clone from now on.
void redirectPairs(const KvDbIdMapping& map) {
  for (const KvDbCloneIdPair& pair : kvdbLivePairs(map)) {
    if (pair.value.isNull() || pair.key == pair.value) continue;
    KvDbStub* stub = pair.key.stub();
    stub->setAttachedValue(KvDbStubFlags::kRedirectTarget, pair.value.stub());
    stub->setFlags(KvDbStubFlags::kRedirected);
  }
}

// The records lent to the host are renamed where the referenced drawing's own tables still list
// them, so those tables sort their names again on the next lookup.
void resortNameIndexes(KvDbDatabase* referenced) {
  for (const KvDbObjectId& table :
       {referenced->layerTableId(), referenced->linetypeTableId(), referenced->textStyleTableId()})
    KvDbSymbolTableImpl::of(openTable(table, KvDb::openForWriting).get())->sorted_ = false;
}

void clearRedirection(KvDbObjectId id) {
  if (KvDbStub* stub = id.stub()) stub->clearFlags(KvDbStubFlags::kRedirected);
}

// The depth of nested resolutions running on this thread; only resolution reads and writes it.
thread_local int32_t tResolutionDepth = 0;

class DepthScope {
 public:
  DepthScope() { ++tResolutionDepth; }
  ~DepthScope() { --tResolutionDepth; }
  DepthScope(const DepthScope&) = delete;
  DepthScope& operator=(const DepthScope&) = delete;
};

// Sends the aborted form of an operation unless told it completed.
class OperationScope {
 public:
  OperationScope(KvDbDatabase* host, KvDbObjectId block, const KvString& name, const KvString& path)
      : host_(host) {
    blocks_.pushBack(block);
    names_.pushBack(name);
    paths_.pushBack(path);
    if (const auto e = events()) {
      if (e->fireXrefOperationStarting(host, kResolveOperation, blocks_, names_, paths_)) {
        e->fireXrefOperationEnded(host, kResolveOperation, false, blocks_, names_, paths_);
        ended_ = true;
        kvThrowError(eVetoed);
      }
    }
  }
  ~OperationScope() {
    if (ended_) return;
    if (const auto e = events())
      e->fireXrefOperationEnded(host_, kResolveOperation, completed_, blocks_, names_, paths_);
  }
  void complete() { completed_ = true; }
  OperationScope(const OperationScope&) = delete;
  OperationScope& operator=(const OperationScope&) = delete;

 private:
  KvDbDatabase* host_;
  KvArray<KvDbObjectId> blocks_;
  KvArray<KvString> names_;
  KvArray<KvString> paths_;
  bool completed_ = false;
  bool ended_ = false;
};

class MergeScope {
 public:
  MergeScope(KvDbDatabase* host, const KvString& name, KvDbDatabase* referenced)
      : host_(host), referenced_(referenced) {
    if (const auto e = events()) e->fireXrefMergeStarting(host, name, referenced);
  }
  ~MergeScope() {
    if (const auto e = events()) e->fireXrefMergeEnded(host_, referenced_, completed_);
  }
  void complete() { completed_ = true; }
  MergeScope(const MergeScope&) = delete;
  MergeScope& operator=(const MergeScope&) = delete;

 private:
  KvDbDatabase* host_;
  KvDbDatabase* referenced_;
  bool completed_ = false;
};

class CloneScope {
 public:
  CloneScope(KvDbDatabase* host, KvDbIdMapping& map) : map_(map) {
    if (const auto e = events()) e->fireCloneStarting(host, map);
  }
  ~CloneScope() {
    if (const auto e = events()) {
      if (completed_)
        e->fireCloneFinished(map_);
      else
        e->fireCloneAborted(map_);
    }
  }
  void complete() { completed_ = true; }
  CloneScope(const CloneScope&) = delete;
  CloneScope& operator=(const CloneScope&) = delete;

 private:
  KvDbIdMapping& map_;
  bool completed_ = false;
};

void stage(int32_t code, const KvString& path) {
  if (const auto e = events()) e->fireXrefStage(code, path);
}

void warn(KvDbDatabase* host, const KvString& text) {
  if (KvDbHostAppServices* services = host ? host->hostServices() : nullptr)
    services->reportWarningText(text);
}

KvString findDrawing(KvDbDatabase* database, const KvString& path) {
  KvDbHostAppServices* services = database ? database->hostServices() : nullptr;
  if (!services || path.isEmpty()) return KvString();
  return services->findFile(path, database, kvFindXRefDrawing);
}

// The block shows the text "Xref " and the path in place of its contents.
void showMissing(KvDbBlockTableRecord* record, KvDbDatabase* host, const KvString& path) {
  if (!record->isExternalReference()) return;
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  const KvRxObjectPtr found =
      classes ? classes->lookup(KvString(kvdbXrefPlaceholderTextClass)) : nullptr;
  if (!found) return;
  const KvRxObjectPtr makerObject = static_cast<KvRxClass*>(found.get())->newInstance();
  auto* maker = dynamic_cast<KvDbXrefPlaceholderText*>(makerObject.get());
  if (!maker) return;
  KvDbObjectId style = host->fetchTEXTSTYLE();
  if (style.isNull()) {
    const std::vector<KvDbObjectId> styles = recordIds(host->textStyleTableId());
    if (!styles.empty()) style = styles.front();
  }
  double height = 1.0;
  if (!style.isNull()) {
    KvDbObjectPtr opened;
    if (style.openCore(opened, KvDb::openForReading) == eOk) {
      const auto textStyle = KvDbTextStyleTableRecord::query(opened.get());
      if (textStyle && std::abs(textStyle->fetchTextSize()) > 1e-10)
        height = textStyle->fetchTextSize();
    }
  }
  const KvSmartPtr<KvDbEntity> text =
      maker->makeText(host, KvString(u"Xref ") + path, height, style);
  if (!text) return;
  record->upgradeToWrite();
  std::vector<KvDbObjectId> old;
  for (auto it = record->newEntityIterator(); !it->done(); it->step())
    old.push_back(it->objectId());
  for (const KvDbObjectId& id : old) {
    KvDbObjectPtr entity;
    if (id.openCore(entity, KvDb::openForWriting) == eOk) entity->setErased(true);
  }
  record->addEntity(text.get());
  record->downgradeToRead();
}

void setStatusBits(KvDbBlockTableRecord* record, uint16_t set, uint16_t clear) {
  record->upgradeToWrite();
  KvDbBlockTableRecordImpl* r = blockOf(record);
  r->statusWord_ = uint16_t((r->statusWord_ & ~clear) | set);
}

// Reads the found file as a drawing; its errors pass on.
KvSmartPtr<KvDbDatabase> readDrawing(KvDbDatabase* host, const KvString& path) {
  KvRxSystemServices* system = kvrxSystemServices();
  KvDbHostAppServices* services = host->hostServices();
  if (!system || !services) kvThrowError(eNoDatabase);
  const KvSmartPtr<KvStreamBuf> stream =
      system->createFile(path, kReadAccess, kShareDenyNone, kOpenExisting);
  const KvSmartPtr<KvDbDatabase> database = services->newDatabase(false);
  database->loadFromStream(stream.get(), false, nullptr, KvString(), false);
  database->setFileName(path);
  return database;
}

// Clears the stub bits that mark a freshly read drawing's objects as converted.
void clearConversionMarks(KvDbDatabase* database) {
  KvDbDatabaseImpl* impl = database->databaseImpl();
  if (!impl->handleTree_) return;
  for (KvHandleTreeIterator it(*impl->handleTree_); !it.done(); it.next())
    it.current()->clearFlags(KvDbStubFlags::kConvertedForSave | 0x40);
}

KvResult resolve(KvDbBlockTableRecord* record) {
  KvDbBlockTableRecordImpl* r = blockOf(record);
  KvDbDatabase* host = record->id().database();
  if (!host) return eNoDatabase;
  // While several threads read the host, a resolution of the record under way on another thread
  // is waited for, and the drawing it attached is taken as it stands: a second attachment would
  // release the first drawing while the first resolution still merges it. The record's state and
  // the host's transaction are read under the lock too, since the first resolution writes them.
  // The lock is held to the end; it locks nothing while one thread is active.
  const KvMutexPoolLock lock(record->id().stub(), host->databaseImpl()->mutexPool_.get());
  if (!(r->statusWord_ & KvDbBlockStatus::kUnloaded) && r->xrefDatabase_) return eOk;
  if (host->transactionDepth() > 0) return eTransactionIsActive;
  setStatusBits(record, 0, KvDbBlockStatus::kUnloaded);
  if (r->xrefDatabase_) return eOk;
  if (tResolutionDepth >= kvdbMaxXrefNesting) {
    // A chain this deep is damaged or endless: the reference is left unresolved, with a word.
    setStatusBits(record, KvDbBlockStatus::kNoFurtherResolution, 0);
    const KvString path = record->fetchPathName();
    KvString tail;
    tail.setFormatted(u": nested deeper than %d references, not resolved",
                      int(kvdbMaxXrefNesting));
    warn(host, KvString(u"Xref ") + (path.isEmpty() ? record->fetchName() : path) + tail);
    return eInvalidInput;
  }
  const DepthScope depth;

  const KvDbObjectId blockId = record->id();
  kvdbRecordBlockXrefState(blockId);
  const KvString name = record->fetchName();
  const KvString storedPath = record->fetchPathName();
  KvString searchPath = storedPath.isEmpty() ? name : storedPath;
  const KvString found = findDrawing(host, searchPath);
  OperationScope operation(host, blockId, name, found.isEmpty() ? storedPath : found);
  stage(0, storedPath);

  KvResult result = eOk;
  bool transactionOpen = false;
  // The referenced drawing outlives the transaction: until the merge is complete, objects taken
  // into the host still name its records, and a rollback replays their additions through them.
  KvSmartPtr<KvDbDatabase> referenced;
  {
    // The merge is recorded inside the host transaction: a failure rolls it back, and its commit
    // joins it to the undo step that is open (a save's, which takes it back after the save), so
    // the whole resolution is one step. Recording is not suspended for a host that records
    // nothing otherwise: the rollback of a failed merge is made of these records.
    try {
      if (found.isEmpty()) {
        setStatusBits(record, KvDbBlockStatus::kFileNotFound, 0);
        showMissing(record, host, searchPath);
        if (KvDbHostAppServices* services = host->hostServices())
          warn(host,
               KvString(u"Xref ") + searchPath + u": " + services->messageText(eFileNotFound));
        result = eFileNotFound;
      } else {
        stage(2, found);
        host->startTransaction();
        transactionOpen = true;
        setStatusBits(record, 0, KvDbBlockStatus::kFileNotFound);
        referenced = readDrawing(host, found);
        clearConversionMarks(referenced.get());
        MergeScope merge(host, name, referenced.get());
        const KvSmartPtr<KvDbIdMappingImpl> map = KvRxObjectImpl<KvDbIdMappingImpl>::createObject();
        map->setSourceDatabase(referenced.get());
        map->setContextBlockId(blockId);
        map->setCloneContext(KvDbCloneContext::kXrefAttach);
        map->setDuplicatePolicy(host->fetchVISRETAIN() ? 1 : 2);
        map->setDestinationDatabase(host);
        CloneScope clone(host, *map);
        kvdbMergeXrefDatabase(*map, true);
        referenced->setPendingLongTransaction(map);
        redirectPairs(*map);
        resortNameIndexes(referenced.get());
        record->upgradeToWrite();
        record->setXrefDatabase(referenced.get());
        r->putFlagBits(uint8_t(r->flagBits() | KvDbRecordFlags::kXrefResolved));
        if (host->fetchVISRETAIN()) kvdbXrefEraseStaleDependents(host, blockId);
        host->endTransaction();
        transactionOpen = false;
        clone.complete();
        stage(3, found);
        merge.complete();
      }
    } catch (const KvError& error) {
      if (transactionOpen) {
        try {
          host->abortTransaction();
        } catch (...) {
        }
      }
      result = error.resultCode();
      uint16_t bits = KvDbBlockStatus::kNoFurtherResolution;
      if (result == eFileNotFound) bits |= KvDbBlockStatus::kFileNotFound;
      setStatusBits(record, bits, 0);
      warn(host, KvString(u"Xref ") + searchPath + u": " + error.fullText());
    }
  }
  stage(4, storedPath);
  if (result == eOk) operation.complete();
  return result;
}

class KvDbXrefResolverImpl : public KvDbXrefResolver {
  KV_RX_DECLARE_MEMBERS(KvDbXrefResolverImpl)
 public:
  KvResult resolveBlock(KvDbBlockTableRecord* block) override {
    return kvdbResolveXrefBlock(block);
  }
  void dropLayerStates(KvDbDatabase* host, KvDbDatabase* referenced) override {
    kvdbXrefDropLayerStates(host, referenced, false);
  }
};

KvRxObjectPtr constructResolver() { return KvRxObjectImpl<KvDbXrefResolverImpl>::createObject(); }

}  // namespace

KV_RX_DEFINE_MEMBERS(KvDbXrefResolverImpl, KvRxObject, &constructResolver)

void kvdbRegisterXrefResolver() { KvDbXrefResolverImpl::registerClass(); }
void kvdbUnregisterXrefResolver() { KvDbXrefResolverImpl::unregisterClass(); }

KvResult kvdbResolveXrefBlock(KvDbBlockTableRecord* record) {
  if (!record) return eNullObjectPointer;
  try {
    return resolve(record);
  } catch (const KvError& error) {
    // A veto or a failure before the attempt began leaves the record as it was.
    return error.resultCode();
  }
}

void kvdbMergeXrefDatabase(KvDbIdMapping& map, bool resolving) {
  KvDbDatabase* source = requireSource(map);
  KvDbDatabase* host = map.destinationDatabase();
  const KvDbObjectId block = map.contextBlockId();
  const KvString name = blockName(block);
  mapFixedObjects(map);
  mergeRegApps(map);
  mergePlotStyleNames(map);
  mergeMaterials(map);
  mapShapeStyles(map, block);
  copyDependentRecords(map, source->layerTableId(), host->layerTableId());
  copyDependentRecords(map, source->textStyleTableId(), host->textStyleTableId());
  mergeLayerStates(map, name);
  mergeScaleList(map);
  if (resolving)
    if (const auto e = events()) e->fireCloneTranslationStarting(map);
  kvdbTranslateClones(map);
  kvdbXrefResolveNested(map, block);
  // A re-merge may copy a state again; it is named like the first one.
  nameLayerStateLayers(map);
  lendBlocks(map);
  lendRecords(map, source->dimStyleTableId(), host->dimStyleTableId(), false);
  lendRecords(map, source->linetypeTableId(), host->linetypeTableId(), true);
  forgetFixedObjects(map);
  forgetLayerStateDictionaries(map);
}

// --- nested references -------------------------------------------------------------------------

void kvdbXrefWarnCircular(KvDbDatabase* host, const KvString& from, const KvString& to) {
  KvDbHostAppServices* services = host ? host->hostServices() : nullptr;
  if (!services) return;
  services->reportWarningText(
      services->formatMessageText(kvdbCircularXrefMessage, from.wideText(), to.wideText()));
}

void kvdbXrefLocateFile(KvString& path, KvString& foundPath, KvDbDatabase* referenced,
                        KvDbDatabase* host) {
  foundPath = findDrawing(referenced, path);
  if (path.indexOf(u':') >= 0 || kvdbIsUncPath(path)) return;
  if (foundPath.isEmpty()) {
    foundPath = findDrawing(host, path);
    return;
  }
  // Stored paths keep the drawing's own form: backslashes between folders.
  KvString hostName = host->fileName();
  hostName.replaceAll(u'/', u'\\');
  KvString found = foundPath;
  found.replaceAll(u'/', u'\\');
  KvString hostFolder = hostName.firstChars(hostName.findLast(u'\\') + 1);
  KvString foundFolder = found.firstChars(found.findLast(u'\\') + 1);
  KvString relative;
  if (kvdbNormalizePath(hostFolder) && kvdbNormalizePath(foundFolder) &&
      kvdbRelativeFolderPath(hostFolder, foundFolder, relative))
    path = relative + found.substring(found.findLast(u'\\') + 1);
  else
    path = foundPath;
}

namespace {

bool sameFile(const KvString& a, const KvString& b) {
  KvString x = a;
  KvString y = b;
  x.replaceAll(u'\\', u'/');
  y.replaceAll(u'\\', u'/');
  return x.compareIgnoringCase(y) == 0;
}

// Whether a block reference that is not erased inserts the block. A nested reference's block
// lists the inserts of the drawings that nest it, and those stay listed when such a drawing
// erases them: an erased insert is no use.
bool insertedAnywhere(const KvDbBlockTableRecord* block) {
  for (const KvDbObjectId& reference : blockOf(block)->blockReferenceIds_)
    if (!reference.isNull() && !reference.objectErased()) return true;
  return false;
}

}  // namespace

void kvdbXrefResolveNested(KvDbIdMapping& map, KvDbObjectId blockId) {
  KvDbDatabase* source = requireSource(map);
  KvDbDatabase* host = map.destinationDatabase();
  const KvDbSymbolTablePtr hostTable = openTable(host->blockTableId(), KvDb::openForWriting);
  const KvDbBlockTableRecordPtr block = openBlock(blockId, KvDb::openForWriting);
  KvArray<KvDbObjectId> oldList = block->nestedXrefIds();
  block->clearNestedXrefIds();
  // The host keeps one "*U" block for every nested reference it does not bring over, so that
  // merge after merge maps them onto the same block instead of growing the block table.
  KvDbObjectId placeholder;
  auto placeholderId = [&] {
    if (placeholder.isNull()) placeholder = kvdbReferenceGraphBlockId(host);
    return placeholder;
  };

  std::vector<KvDbObjectId> remembered;
  for (const KvDbObjectId& id : recordIds(source->blockTableId())) {
    const KvDbBlockTableRecordPtr nested = openBlock(id);
    if (!nested->isExternalReference()) continue;
    KvDbObjectId clone;
    if (nested->isOverlaidReference() || !nested->hasBlockReferences()) {
      clone = placeholderId();
    } else {
      KvString path = nested->fetchPathName();
      KvString found;
      kvdbXrefLocateFile(path, found, source, host);
      if (!found.isEmpty() && sameFile(found, host->fileName())) {
        clone = placeholderId();
        kvdbXrefWarnCircular(host, KvString(u"current drawing"), nested->fetchName());
      } else {
        KvDbBlockTableRecordPtr target;
        const KvDbObjectId existing = hostTable->fetchRecordId(nested->fetchName());
        if (!existing.isNull()) {
          target = openBlock(existing, KvDb::openForWriting);
          if (!target->isExternalReference()) throw KvError_DuplicateRecordName(existing);
          ++blockOf(target.get())->nestingCount_;
          oldList.remove(existing);
        } else {
          target = KvDbBlockTableRecord::createInstance();
          target->putName(nested->fetchName());
          hostTable->addRecord(target.get());
          KvDbBlockTableRecordImpl* t = blockOf(target.get());
          t->putFlagBits(uint8_t(t->flagBits() | KvDbBlockFlags::kExternalReference));
          t->nestingCount_ = 1;
          if (nested->isUnloaded()) t->statusWord_ |= KvDbBlockStatus::kUnloaded;
        }
        if (target->fetchPathName().compareCodeUnits(path) != 0 && !target->xrefDatabase()) {
          const bool keep =
              target->hasBlockReferences() && !findDrawing(host, target->fetchPathName()).isEmpty();
          if (!keep) target->putPathName(path);
        }
        clone = target->id();
      }
    }
    // Only a reference brought over is listed and remembered: the inserts of an overlay, of an
    // unused reference or of one leading back to the host do not make the placeholder used.
    if (clone != placeholder) {
      block->addNestedXrefId(clone);
      remembered.push_back(id);
    }
    recordPair(map, id, clone, true, true);
  }

  KvDbXrefGraph graph;
  KvDbXrefGraph::build(host, graph);
  KvDbXrefGraphNode* node = graph.findNodeByBlockId(blockId);
  if (graph.hasCycles() && node && !node->cycleOutgoing().isEmpty()) {
    std::set<KvDbStub*> cut;
    for (KvDbGraphNode* next : node->cycleOutgoing()) {
      auto* target = static_cast<KvDbXrefGraphNode*>(next);
      cut.insert(target->blockId().stub());
      kvdbXrefWarnCircular(host, node->name(), target->name());
    }
    for (const KvDbObjectId& id : remembered) {
      if (cut.empty()) break;
      KvDbCloneIdPair pair;
      pair.key = id;
      if (!map.lookup(pair) || !cut.count(pair.value.stub())) continue;
      block->removeNestedXrefId(pair.value);
      cut.erase(pair.value.stub());
      recordPair(map, id, placeholderId(), true, true);
    }
  }

  for (const KvDbObjectId& id : remembered) {
    KvDbCloneIdPair pair;
    pair.key = id;
    if (!map.lookup(pair) || pair.value.isNull()) continue;
    const KvDbBlockTableRecordPtr nested = openBlock(id);
    const KvDbBlockTableRecordPtr clone = openBlock(pair.value, KvDb::openForWriting);
    for (const KvDbObjectId& reference : blockOf(nested.get())->blockReferenceIds_)
      if (!reference.isNull()) blockOf(clone.get())->blockReferenceIds_.pushBack(reference);
  }

  for (int32_t i = oldList.length(); i-- > 0;) {
    KvDbObjectPtr stale;
    if (oldList[i].openCore(stale, KvDb::openForWriting) != eOk) continue;
    const KvDbBlockTableRecordPtr staleBlock = KvDbBlockTableRecord::query(stale.get());
    if (staleBlock && !insertedAnywhere(staleBlock.get())) stale->setErased(true);
  }
}

// --- separating and re-merging -----------------------------------------------------------------

KvString kvdbXrefUnmangledName(const KvString& name) {
  KvString result = name;
  if (result.indexOf(u'$') == 0) {
    const int32_t close = result.indexOf(u'$', 1);
    if (close > 0) result = result.substring(close + 1);
  }
  const int32_t bar = result.indexOf(u'|', 1);
  if (bar > 0) result = result.substring(bar + 1);
  return result;
}

namespace {

void reclaim(KvDbSymbolTableRecord* record, KvDbObjectId tableId) {
  record->requireOpenForWrite();
  record->assignOwnerId(tableId);
  KvDbSymbolTableRecordImpl* r = recordOf(record);
  r->putFlagBits(uint8_t(r->flagBits() & ~KvDbRecordFlags::kXrefDependent));
  const KvString name = kvdbXrefUnmangledName(r->fetchName());
  r->name_ = name;
  r->assignName(name);
}

}  // namespace

void kvdbXrefReclaimBlocks(KvDbObjectId blockTable) {
  for (const KvDbObjectId& id : recordIds(blockTable)) {
    const KvDbBlockTableRecordPtr block = openBlock(id, KvDb::openForWriting);
    if (block->isExternalReference() || block->isOverlaidReference() || block->isLayout()) continue;
    reclaim(block.get(), blockTable);
  }
}

void kvdbXrefReclaimRecords(KvDbObjectId table) {
  for (const KvDbObjectId& id : recordIds(table))
    reclaim(openAs<KvDbSymbolTableRecord>(id, KvDb::openForWriting).get(), table);
}

void kvdbXrefSeparateDatabase(KvDbDatabase* referenced) {
  if (!referenced) kvThrowError(eNoDatabase);
  if (!referenced->pendingLongTransaction()) return;
  kvdbFinishPendingLongTransaction(referenced);
  resortNameIndexes(referenced);
  kvdbXrefReclaimBlocks(referenced->blockTableId());
  kvdbXrefReclaimRecords(referenced->dimStyleTableId());
  kvdbXrefReclaimRecords(referenced->linetypeTableId());
  // The drawing's ids of its well-known objects need no new lookup: they name its own stubs,
  // which answer for themselves again now that the redirection is gone.
}

void kvdbXrefRemergeDatabase(KvDbDatabase* referenced) {
  if (!referenced) kvThrowError(eNoDatabase);
  const KvDbObjectId hostBlock = referenced->pendingLongTransactionId();
  KvDbDatabase* host = hostBlock.database();
  if (hostBlock.isNull() || !host) return;
  // Its undo lets the new map go again (and records the map for the redo).
  kvdbRecordLongTransactionEnd(referenced);
  host->startTransaction();
  try {
    const KvSmartPtr<KvDbIdMappingImpl> map = KvRxObjectImpl<KvDbIdMappingImpl>::createObject();
    map->setSourceDatabase(referenced);
    map->setContextBlockId(hostBlock);
    map->setCloneContext(KvDbCloneContext::kXrefAttach);
    map->setDuplicatePolicy(host->fetchVISRETAIN() ? 1 : 2);
    map->setDestinationDatabase(host);
    openBlock(hostBlock, KvDb::openForWriting);
    kvdbMergeXrefDatabase(*map, false);
    referenced->setPendingLongTransaction(map);
    redirectPairs(*map);
    // The model space block's stub gets no pair bit: the id maps keep their pairs themselves and
    // read no stub bits, so the bit would change nothing.
    resortNameIndexes(referenced);
    host->endTransaction();
  } catch (...) {
    host->abortTransaction();
    throw;
  }
}

// Without a set of merged layer states in the host (see mergeLayerStates) there is nothing to
// drop from one, so the operation takes no flag for it.
void kvdbXrefDropLayerStates(KvDbDatabase* host, KvDbDatabase* referenced, bool forgetPairs) {
  if (!host || !referenced) return;
  const KvDbObjectId states = kvdbLayerStatesDictionaryId(referenced, false);
  if (states.isNull()) return;
  const KvDbIdMappingPtr map = referenced->pendingLongTransaction();
  std::vector<KvDbObjectId> entries;
  {
    const KvSmartPtr<KvDbDictionary> dictionary = openAs<KvDbDictionary>(states);
    for (auto it = dictionary->createIterator(); !it->atEnd(); it->advance())
      entries.push_back(it->id());
  }
  for (const KvDbObjectId& id : entries) {
    KvDbObjectPtr state;
    if (id.openCore(state, KvDb::openForReading) != eOk) continue;
    if (forgetPairs && map) {
      map->forget(id);
      clearRedirection(id);
    }
    if (state->owningDatabase() == host) {
      state->upgradeToWrite();
      state->setErased(true);
    }
  }
}
