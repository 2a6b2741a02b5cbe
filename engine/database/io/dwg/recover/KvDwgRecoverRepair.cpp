// The recovering loader's repairs: every symbol table must open and be the database's, its
// records must be of its record class, and the records and dictionaries every drawing needs must
// exist.
#include <utility>

#include "KvAuditInfo.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableImpl.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseDictionaries.h"
#include "KvDbDefaultLayouts.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryWithDefault.h"
#include "KvDbEntity.h"
#include "KvDbFileType.h"
#include "KvDbHeaderValueAudit.h"
#include "KvDbLayerTableRecord.h"
#include "KvDbLinetypeTable.h"
#include "KvDbLinetypeTableImpl.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbLoadSteps.h"
#include "KvDbMessageText.h"
#include "KvDbObject.h"
#include "KvDbRawHeader.h"
#include "KvDbRegAppTable.h"
#include "KvRxClass.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvDbStandardMlineStyle.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbSymbolTableRecord.h"
#include "KvDwgRecover.h"
#include "KvError.h"
#include "KvRaise.h"

namespace {

// DWG object types of the tables and their records, in the catalogue's row order.
constexpr uint16_t kTableTypes[KvDwgRecover::kTableRows] = {48, 50, 52, 56, 60,
                                                            62, 64, 66, 68, 70};

template <class T>
KvSmartPtr<T> openAs(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForReading) {
  if (id.isNull()) return KvSmartPtr<T>();
  return KvSmartPtr<T>::queryFrom(id.open(mode).get());
}

bool opens(KvDbObjectId id) { return !id.isNull() && id.open(); }

// Whether the id opens as an object of the named class. A damaged handle may name a live object
// of another kind, which keeps its id: the repair makes a new object instead of replacing it.
bool opensAs(KvDbObjectId id, const KvString& className) {
  if (id.isNull()) return false;
  const KvDbObjectPtr object = id.open();
  return object && kvdbIsOfNamedClassIfKnown(object.get(), className);
}

KvString created() { return KvString(u"Created"); }

}  // namespace

KvDbObjectId& KvDwgRecover::tableIdOf(int row) {
  KvDbHeader::DatabaseIds& ids = kvdbRawHeader(database_).ids;
  KvDbObjectId* slots[kTableRows] = {&ids.blockTable,   &ids.layerTable,    &ids.textStyleTable,
                                     &ids.linetypeTable, &ids.viewTable,     &ids.ucsTable,
                                     &ids.viewportTable, &ids.regAppTable,   &ids.dimStyleTable,
                                     &ids.vxTable};
  return *slots[row];
}

KvRxClass* KvDwgRecover::tableClassOf(int row) const {
  try {
    return classForType(kTableTypes[row]);
  } catch (const KvError&) {
    return nullptr;
  }
}

KvRxClass* KvDwgRecover::recordClassOf(int row) const {
  try {
    return classForType(uint16_t(kTableTypes[row] + 1));
  } catch (const KvError&) {
    return nullptr;
  }
}

int KvDwgRecover::rowOfRecordClass(const KvRxClass* c) const {
  for (int row = 0; row < kTableRows; ++row)
    if (c && recordClassOf(row) == c) return row;
  return -1;
}

KvDbObjectId KvDwgRecover::createRootObject(KvDbObjectId id, KvRxClass* c) {
  const KvSmartPtr<KvDbObject> object =
      KvSmartPtr<KvDbObject>::queryFrom(c ? c->newInstance().get() : nullptr);
  if (!object) kvThrowError(eRecoveryFailed);
  if (id.isNull()) {
    id = database_->addObject(object.get());
  } else {
    releaseResolver(id);
    id.stub()->setObject(object.get());
  }
  KvString text;
  text.setFormatted(u"Root object %ls", c->className().c_str());
  reportError(text, created());
  return id;
}

void KvDwgRecover::recoverRootTables(int first, int last) {
  for (int row = first; row <= last; ++row) {
    KvRxClass* tableClass = tableClassOf(row);
    if (!tableClass) continue;
    const int32_t entry = slots_[row].entry;
    const KvDbObjectId fileId = entry >= 0 ? entries_[size_t(entry)].id : KvDbObjectId();
    KvDbObjectId& cached = tableIdOf(row);
    loadingRootTable_ = true;
    struct Clear {
      bool& flag;
      ~Clear() { flag = false; }
    } clear{loadingRootTable_};
    // The class of the object the header names, without loading it: a load here would queue its
    // references as this table's records.
    const KvRxClass* named = nullptr;
    if (!cached.isNull() && cached.stub()) {
      if (!cached.stub()->isUnread()) {
        if (const KvDbObject* object = cached.stub()->object()) named = object->dynamicClass();
      } else {
        for (const KvDwgRecoverEntry& e : entries_)
          if (e.id == cached && !e.error) named = e.objectClass;
      }
    }
    // The table the file holds takes the place of the one the header names.
    const auto takeFilesTable = [&] {
      if (fileId.isNull() || fileId == cached || !opens(fileId)) return false;
      cached = fileId;
      KvString text;
      text.setFormatted(u"Root object %ls", tableClass->className().c_str());
      reportError(text, created());
      return true;
    };
    // A damaged header names an object of another kind, which keeps its id; the table the file
    // holds, with its records, takes the slot, else a new one.
    if (named && !named->derivesFrom(tableClass) && !takeFilesTable())
      cached = createRootObject(KvDbObjectId(), tableClass);
    if (!opens(cached)) {
      if (!cached.isNull()) {
        if (!takeFilesTable()) createRootObject(cached, tableClass);
      } else if (!fileId.isNull()) {
        if (!opens(fileId)) createRootObject(fileId, tableClass);
        cached = fileId;
      } else {
        cached = createRootObject(KvDbObjectId(), tableClass);
      }
      if (!opens(cached)) {
        reportError(KvString(u"Unable to recover root tables"), KvString(u"Failed"));
        kvThrowError(eRecoveryFailed);
      }
    }
    loadingRootTable_ = false;
    std::vector<KvDbObjectId>& records = slots_[row].records;
    if (entry >= 0 && entries_[size_t(entry)].loaded && !entries_[size_t(entry)].error &&
        cached == fileId) {
      KvDbTypedId next;
      while (takeQueuedReference(next) && !next.id.isNull())
        records.push_back(next.id);
    } else {
      KvRxClass* recordClass = recordClassOf(row);
      for (const KvDwgRecoverEntry& e : entries_)
        if (!e.error && recordClass && e.objectClass == recordClass) records.push_back(e.id);
      dropQueuedReferences();
    }
  }
  for (int row = first; row <= last; ++row) {
    try {
      if (const KvDbObjectPtr table = tableIdOf(row).open(KvDb::openForWriting))
        table->upgradeOnce(kFileTypeDwg, version_);
    } catch (const KvError&) {
      // A table that cannot finish its load is still a table; the audit looks at it again.
    }
  }
  loadPendingObjects();
}

void KvDwgRecover::checkRecordClasses(int row) {
  KvRxClass* recordClass = recordClassOf(row);
  if (!recordClass) return;
  const int32_t entry = slots_[row].entry;
  const KvDbObjectId owner = entry >= 0 ? entries_[size_t(entry)].id : tableIdOf(row);
  for (const KvDbObjectId& id : slots_[row].records) {
    const KvSmartPtr<KvDbObject> object = id.open(KvDb::openForReading, true);
    auto* record = dynamic_cast<KvDbSymbolTableRecord*>(object.get());
    if (!record || object->dynamicClass() == recordClass) continue;
    KvString text;
    text.setFormatted(u"Invalid class type of %ls", describe(id, object.get()).c_str());
    reportError(text, recordClass->className(), recordClass->className());
    const KvString name = kvdbRecordNameOf(id);
    const KvSmartPtr<KvDbSymbolTableRecord> replacement =
        KvSmartPtr<KvDbSymbolTableRecord>::queryFrom(recordClass->newInstance().get());
    if (!replacement) continue;
    KvDbSymbolTableRecordImpl::of(replacement.get())->assignName(name);
    id.stub()->setObject(replacement.get());
    replacement->assignOwnerId(owner);
  }
  loadPendingObjects();
}

void KvDwgRecover::repairTables() {
  checkRecordClasses(7);
  repairRegApps();
  for (int row : {2, 5, 6, 4})
    checkRecordClasses(row);
  checkRecordClasses(3);
  repairLinetypes();
  checkRecordClasses(1);
  repairLayers();
  checkRecordClasses(0);
  repairBlocks();
  checkRecordClasses(8);
}

void KvDwgRecover::repairRegApps() {
  const auto table = openAs<KvDbSymbolTable>(tableIdOf(7), KvDb::openForWriting);
  if (!table || table->containsName(KvString(u"ACAD"))) return;
  reportError(KvString(u"RegApp ACAD"), created());
  const auto record = KvDbRegAppTableRecord::createInstance();
  record->putName(KvString(u"ACAD"));
  KvDbSymbolTableImpl* items = KvDbSymbolTableImpl::of(table.get());
  // A first item that names no handle has no references to hold again: the record is added.
  if (!items->items_.empty() && !items->items_.front().isNull() &&
      !opens(items->items_.front())) {
    // References to the first record's id hold again.
    const KvDbObjectId first = items->items_.front();
    releaseResolver(first);
    first.stub()->setObject(record.get());
    record->assignOwnerId(table->id());
  } else {
    table->addRecord(record.get());
  }
  items->sorted_ = false;
}

void KvDwgRecover::repairLinetypes() {
  const auto table = openAs<KvDbLinetypeTable>(tableIdOf(3), KvDb::openForWriting);
  if (!table) return;
  KvDbHeader::DatabaseIds& ids = kvdbRawHeader(database_).ids;
  struct Special {
    KvDbObjectId& cached;
    KvDbObjectId slot;
    const char16_t* name;
    const char16_t* report;
    bool byBlock;
  } specials[] = {
      {ids.byBlockLinetype, table->byBlockIdRef(), u"ByBlock", u"LineType ByBlock", true},
      {ids.byLayerLinetype, table->byLayerIdRef(), u"ByLayer", u"LineType ByLayer", false},
  };
  for (Special& s : specials) {
    if (opens(s.cached)) continue;
    if (opens(s.slot)) {
      s.cached = s.slot;
      continue;
    }
    reportError(KvString(s.report), created());
    const auto record = KvDbLinetypeTableRecord::createInstance();
    record->putName(KvString(s.name));
    // References to the database's dead id hold again: the record takes it.
    const KvDbObjectId dead = s.cached;
    if (!dead.isNull() && dead.stub()) {
      releaseResolver(dead);
      dead.stub()->setObject(record.get());
    }
    // The table keeps the record in its slot and the database's cache takes its id; the slot
    // that named the dead id is given up first.
    KvDbLinetypeTableImpl* t = KvDbLinetypeTableImpl::of(table.get());
    (s.byBlock ? t->byBlockId_ : t->byLayerId_) = KvDbObjectId();
    s.cached = KvDbObjectId();
    table->addRecord(record.get());
  }
  if (opens(ids.continuousLinetype)) return;
  const KvDbObjectId named = table->fetchRecordId(KvString(u"Continuous"));
  if (!named.isNull()) {
    ids.continuousLinetype = named;
    return;
  }
  reportError(KvString(u"LineType Continuous"), created());
  const auto record = KvDbLinetypeTableRecord::createInstance();
  record->putName(KvString(u"Continuous"));
  record->putDescription(KvString(u"Solid line"));
  const KvDbObjectId dead = ids.continuousLinetype;
  if (!dead.isNull() && dead.stub()) {
    // References to the dead id hold again.
    releaseResolver(dead);
    dead.stub()->setObject(record.get());
    record->assignOwnerId(table->id());
    if (!table->containsId(dead)) KvDbSymbolTableImpl::of(table.get())->appendLoadedItem(dead);
  } else {
    ids.continuousLinetype = table->addRecord(record.get());
  }
}

void KvDwgRecover::repairLayers() {
  const auto table = openAs<KvDbSymbolTable>(tableIdOf(1), KvDb::openForWriting);
  if (!table || table->openRecord(KvString(u"0"))) return;
  reportError(KvString(u"Layer Zero"), created());
  const auto layer = KvDbLayerTableRecord::createInstance();
  layer->putName(KvString(u"0"));
  table->addRecord(layer.get());
}

void KvDwgRecover::repairBlocks() {
  const auto table = openAs<KvDbBlockTable>(tableIdOf(0), KvDb::openForWriting);
  if (!table) return;
  KvDbHeader::DatabaseIds& ids = kvdbRawHeader(database_).ids;
  if (!openAs<KvDbBlockTableRecord>(database_->paperSpaceBlockId())) {
    reportError(KvString(u"Paper Space"), created());
    const auto record = KvDbBlockTableRecord::createInstance();
    record->putName(KvString(u"*Paper_Space"));
    const KvDbObjectId slot = table->paperSpaceIdRef();
    if (slot.isNull() || !slot.stub()) {
      ids.paperSpaceBlock = table->addRecord(record.get());
    } else {
      releaseResolver(slot);
      slot.stub()->setObject(record.get());
      record->assignOwnerId(table->id());
      ids.paperSpaceBlock = slot;
    }
  } else if (version_ > KvDb::kDwgAC1014) {
    const auto space = openAs<KvDbBlockTableRecord>(database_->paperSpaceBlockId());
    if (space->owningLayoutId().isNull())
      reportError(KvString(u"Paper Space has no Layout"), created());
  }
  const auto model = openAs<KvDbBlockTableRecord>(database_->modelSpaceBlockId());
  if (!model) {
    reportError(KvString(u"Model Space"), created());
    if (openAs<KvDbBlockTableRecord>(table->modelSpaceIdRef())) {
      ids.modelSpaceBlock = table->modelSpaceIdRef();
    } else {
      const auto record = KvDbBlockTableRecord::createInstance();
      record->putName(KvString(u"*Model_Space"));
      const KvDbObjectId dead = ids.modelSpaceBlock;
      if (!dead.isNull() && dead.stub()) {
        releaseResolver(dead);
        dead.stub()->setObject(record.get());
        record->assignOwnerId(table->id());
      } else {
        ids.modelSpaceBlock = table->addRecord(record.get());
      }
    }
  } else if (version_ > KvDb::kDwgAC1014 && model->owningLayoutId().isNull()) {
    reportError(KvString(u"Model Space has no Layout"), created());
  }
  // The table's slot follows the drawing's model space, also when the record was there and the
  // slot named nothing or another record; a listing of the record among the others is dropped by
  // the table's audit.
  KvDbBlockTableImpl::of(table.get())->modelSpaceId_ = ids.modelSpaceBlock;
}

KvDbObjectId KvDwgRecover::ensureDictionaryEntry(KvDbObject* namedObject, const KvString& key,
                                                 KvDbObjectId& cached, const KvString& className) {
  auto* named = static_cast<KvDbDictionary*>(namedObject);
  if (opens(cached) && !opensAs(cached, className)) {
    reportError(KvString(u"Dictionary ") + key + u": " + describe(cached, cached.open().get()),
                KvString(u"Replaced"));
    if (named->idFor(key) == cached) named->removeKey(key);
    cached = KvDbObjectId();
  }
  if (opens(cached)) {
    if (!named->openFor(key)) {
      const KvDbObjectId old = named->idFor(key);
      if (!old.isNull() && old != cached) named->removeKey(key);
      if (named->idFor(key) != cached) {
        const KvSmartPtr<KvDbObject> object = cached.open(KvDb::openForWriting);
        named->store(key, object.get());
      }
    }
    return cached;
  }
  if (const KvDbObjectPtr entry = named->openFor(key)) {
    if (kvdbIsOfNamedClassIfKnown(entry.get(), className)) {
      cached = named->idFor(key);
      return cached;
    }
    // The entry is a live object of another kind: it keeps its id, and the key a new object.
    reportError(KvString(u"Dictionary ") + key + u": " + describe(named->idFor(key), entry.get()),
                KvString(u"Replaced"));
    named->removeKey(key);
  }
  KvString text;
  text.setFormatted(u"%ls (%ls)", className.c_str(), key.c_str());
  reportError(text, created());
  const KvSmartPtr<KvDbObject> object =
      KvSmartPtr<KvDbObject>::queryFrom(kvrxCreateInstanceByName(className).get());
  if (!object) kvThrowError(eRecoveryFailed);
  // References to the dead id the header or the entry held hold again: the object takes it.
  const KvDbObjectId dead = !cached.isNull() ? cached : named->idFor(key);
  if (named->hasKey(key)) named->removeKey(key);
  if (!dead.isNull() && dead.stub()) {
    releaseResolver(dead);
    dead.stub()->setObject(object.get());
  }
  cached = named->store(key, object.get());
  return cached;
}

void KvDwgRecover::repairDictionaries() {
  KvDbHeader::DatabaseIds& ids = kvdbRawHeader(database_).ids;
  if (opens(ids.namedObjectsDictionary) &&
      !opensAs(ids.namedObjectsDictionary, KvString(u"AcDbDictionary"))) {
    reportError(KvString(u"Named objects dictionary: ") +
                    describe(ids.namedObjectsDictionary, ids.namedObjectsDictionary.open().get()),
                KvString(u"Replaced"));
    ids.namedObjectsDictionary = KvDbObjectId();
  }
  if (!opens(ids.namedObjectsDictionary)) {
    ids.namedObjectsDictionary =
        createRootObject(ids.namedObjectsDictionary, KvDbDictionary::staticClass());
  } else {
    loadPendingObjects();
  }
  const KvSmartPtr<KvDbDictionary> named =
      KvDbDictionary::cast(ids.namedObjectsDictionary.openOrThrow(KvDb::openForWriting).get());
  const KvString dictionary(u"AcDbDictionary");
  ensureDictionaryEntry(named.get(), KvString(KvDbWellKnownDictionaries::kGroup.key),
                        ids.groupDictionary, dictionary);
  ensureDictionaryEntry(named.get(), KvString(KvDbWellKnownDictionaries::kMlineStyle.key),
                        ids.mlineStyleDictionary, dictionary);
  const KvSmartPtr<KvDbDictionary> styles =
      KvDbDictionary::cast(ids.mlineStyleDictionary.openOrThrow(KvDb::openForWriting).get());
  if (!styles->hasKey(KvString(u"Standard"))) {
    const KvDbObjectPtr standard = kvdbCreateStandardMlineStyle(database_->byLayerLinetypeId());
    if (standard) {
      reportError(KvString(u"MLineStyle Standard"), created());
      styles->store(KvString(u"Standard"), standard.get());
    }
  }
  const bool newer = version_ > KvDb::kDwgAC1014;
  repairPlotStyleNames(named.get(), newer);
  for (const KvDbWellKnownDictionary* optional :
       {&KvDbWellKnownDictionaries::kPlotSettings, &KvDbWellKnownDictionaries::kLayout}) {
    const KvString key(optional->key);
    KvDbObjectId& cached = ids.*optional->cache;
    if (newer || !cached.isNull() || named->hasKey(key))
      ensureDictionaryEntry(named.get(), key, cached, dictionary);
  }
  loadPendingObjects();
}

void KvDwgRecover::repairPlotStyleNames(KvDbObject* namedObject, bool newer) {
  KvDbHeader::DatabaseIds& ids = kvdbRawHeader(database_).ids;
  auto* named = static_cast<KvDbDictionary*>(namedObject);
  const KvString key(KvDbWellKnownDictionaries::kPlotStyleName.key);
  if (!newer && ids.plotStyleNameDictionary.isNull() && !named->hasKey(key)) return;
  const KvString withDefault(u"AcDbDictionaryWithDefault");
  ensureClassRegistered(withDefault);
  ensureDictionaryEntry(namedObject, key, ids.plotStyleNameDictionary, withDefault);
  const KvDbObjectPtr object = ids.plotStyleNameDictionary.openOrThrow(KvDb::openForWriting);
  const KvSmartPtr<KvDbDictionaryWithDefault> names =
      KvSmartPtr<KvDbDictionaryWithDefault>::queryFrom(object.get());
  if (!names) kvThrowError(eNotThatKindOfClass);
  const KvString normal(u"Normal");
  const KvDbObjectId current = names->defaultId();
  if (!opens(current)) {
    reportError(KvString(u"PlotStyle Normal"), created());
    const KvSmartPtr<KvDbObject> holder = KvSmartPtr<KvDbObject>::queryFrom(
        kvrxCreateInstanceByName(KvString(u"AcDbPlaceHolder")).get());
    if (!holder) kvThrowError(eRecoveryFailed);
    if (names->hasKey(normal)) names->removeKey(normal);
    names->setDefaultId(names->store(normal, holder.get()));
    return;
  }
  // A default that lost its entry would not reach the file, which holds the dictionary's objects
  // only as its entries, while every layer without a plot style of its own names it.
  if (names->hasId(current)) return;
  KvString entry = normal;
  for (int32_t n = 1; names->hasKey(entry); ++n)
    entry.setFormatted(u"Normal%d", int(n));
  reportError(KvString(u"PlotStyle ") + entry, KvString(u"Repaired"));
  const KvDbObjectPtr held = current.openOrThrow(KvDb::openForWriting);
  names->store(entry, held.get());
}

void KvDwgRecover::repairBlockMarkers() {
  const auto table = openAs<KvDbSymbolTable>(tableIdOf(0));
  if (!table) return;
  std::vector<KvDbObjectId> records;
  for (auto it = table->newIterator(true, false); !it->done(); it->step(true, false))
    records.push_back(it->recordId());
  for (const KvDbObjectId& id : records) {
    const auto record = openAs<KvDbBlockTableRecord>(id, KvDb::openForWriting);
    if (!record) continue;
    KvDbBlockTableRecordImpl* impl = record->blockImpl();
    // A block whose begin or end record was lost gets new ones: every block is written between
    // the two. A damaged handle may name an object of another kind, which stays where it is.
    const std::pair<KvDbObjectId*, KvDbBuiltinType> markers[] = {
        {&impl->blockBeginId_, KvDbBuiltinType::kBlockBegin},
        {&impl->blockEndId_, KvDbBuiltinType::kBlockEnd}};
    for (const auto& [marker, type] : markers) {
      if (marker->isNull()) continue;
      const KvDbObjectPtr object = marker->open();
      if (object && object->isKindOf(kvdbBuiltinClass(type))) continue;
      KvString text;
      if (object)
        text = KvString(u"Block marker of ") + describe(id, record.get()) + u": " +
               describe(*marker, object.get());
      else
        text.setFormatted(u"Object %ls", marker->handle().toHexText().c_str());
      reportError(text, created());
      *marker = KvDbObjectId();
    }
    record->openBlockBegin();
    record->openBlockEnd();
  }
}

void KvDwgRecover::repairPaperSpaceLayouts() {
  // The layouts are a library above the formats: the maker of the default layouts, found by its
  // class, makes them. Without the layout classes there is nothing to repair with.
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  const KvRxObjectPtr makerClass =
      classes ? classes->lookup(KvString(kvdbDefaultLayoutsClass)) : KvRxObjectPtr();
  if (!makerClass) return;
  const KvRxObjectPtr made = static_cast<KvRxClass*>(makerClass.get())->newInstance();
  auto* maker = dynamic_cast<KvDbDefaultLayouts*>(made.get());
  if (!maker) return;
  constexpr int32_t kMsgLayoutName = 497;  // "Layout%d"
  const KvDbObjectId paperSpace = database_->paperSpaceBlockId();
  for (const KvDbObjectId& blockId : paperSpaceBlocks_) {
    if (blockId == paperSpace) continue;
    int32_t number = 0;
    {
      // Closed again before the maker opens them for the new layout.
      const auto block = openAs<KvDbBlockTableRecord>(blockId);
      if (!block) continue;
      const auto layouts =
          openAs<KvDbDictionary>(database_->layoutDictionaryId(true), KvDb::openForReading);
      if (!layouts) return;
      const KvDbObjectId layoutId = block->owningLayoutId();
      const KvDbObjectPtr layout = opens(layoutId) ? layoutId.open() : KvDbObjectPtr();
      if (layout && kvdbDerivesFromBuiltin(layout->dynamicClass(), KvDbBuiltinType::kLayout) &&
          layouts->hasId(layoutId))
        continue;
      // Of the count + 1 numbers from the count on, the entries can take no more than the count.
      number = layouts->entryCount();
      const int32_t last = number + layouts->entryCount();
      while (number < last &&
             layouts->hasKey(kvdbDatabaseMessageText(database_, kMsgLayoutName, number)))
        ++number;
    }
    maker->createPaperLayout(database_, blockId, number);
  }
}
