#include "KvDbEnsureDefaults.h"

#include <cstdarg>

#include "KvAuditInfo.h"
#include "KvDbBuiltinClassTable.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseDictionaries.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbDimVarHolder.h"
#include "KvDbDimVarSet.h"
#include "KvDbDwgClassMap.h"
#include "KvDbHostAppServices.h"
#include "KvDbLinetypeTable.h"
#include "KvDbLinetypeTableRecord.h"
#include "KvDbMessageText.h"
#include "KvDbNameChecks.h"
#include "KvDbRegAppTable.h"
#include "KvDbStandardMlineStyle.h"
#include "KvDbStandardRecordRepair.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbViewportTable.h"
#include "KvDbViewportTableRecord.h"
#include "KvError.h"
#include "KvRaise.h"

namespace {

// Message numbers of the reports.
constexpr int32_t kMsgDatabase = 499;
constexpr int32_t kMsgContinuousIndex = 508;
constexpr int32_t kMsgTextStyleMissing = 512;
constexpr int32_t kMsgDimStyleMissing = 513;
constexpr int32_t kMsgMlineStyleMissing = 514;
constexpr int32_t kMsgActiveViewportMissing = 515;
constexpr int32_t kMsgNamedObjectsMissing = 520;
constexpr int32_t kMsgDictionaryMissing = 521;
constexpr int32_t kMsgNot = 535;
constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgSetTo = 552;
constexpr int32_t kMsgCreated = 564;
constexpr int32_t kMsgRepaired = 567;

class Ensure {
 public:
  Ensure(KvDbDatabaseImpl* db, KvDbDatabase* database, KvAuditInfo* info, bool fix,
         bool afterLoad)
      : db_(db),
        database_(database),
        info_(info),
        fix_(info ? info->isFixing() : fix),
        afterLoad_(afterLoad) {}

  bool fixing() const { return fix_; }
  KvAuditInfo* info() const { return info_; }
  // After a load a header variable left without its standard record takes the record quietly,
  // and the registered application ACAD is made sure of. Inside the header audit the variable's
  // own check reports and repairs it, and the audit of the application table checks ACAD.
  bool afterLoad() const { return afterLoad_; }
  bool repairsHeader() const { return fix_ && afterLoad_; }
  bool metric() const { return db_->header_.vars.MEASUREMENT != 0; }
  KvDbDatabaseImpl* db() const { return db_; }
  KvDbDatabase* database() const { return database_; }

  template <class... Args>
  KvString text(int32_t id, Args... args) const {
    return kvdbDatabaseMessageText(database_, id, args...);
  }
  void report(const KvString& name, const KvString& value, const KvString& validation,
              const KvString& defaultText) const {
    if (!info_) return;
    info_->addErrorsFound(1);
    info_->printErrorText(name, value, validation, defaultText);
  }
  void reportAbout(const KvDbObject* object, const KvString& value, const KvString& validation,
                   const KvString& defaultText) const {
    if (!info_) return;
    info_->addErrorsFound(1);
    info_->printError(object, value, validation, defaultText);
  }
  void countFixed() const {
    if (info_) info_->addErrorsFixed(1);
  }

  // The table under the slot, opened for write; a missing one (or one of another class) is
  // reported, and made when fixing.
  KvDbSymbolTablePtr table(KvDbObjectId& slot, uint16_t number) const {
    const KvDbSymbolTablePtr table = kvdbVerifySymbolTable(
        database_, info_, fix_, database_->hostServices(), slot, kvdbBuiltinClass(number));
    // Only a table class that is not registered leaves nothing to verify against or make.
    if (!table) throw KvError(eMissingSymbolTable);
    return table;
  }

  KvDbObjectId linetype(const KvDbSymbolTablePtr& table, const KvChar* name,
                        const KvChar* description) const {
    return kvdbCreateMissingLinetype(info_, fix_, database_->hostServices(), table.get(),
                                     KvString(name), KvString(description));
  }

 private:
  KvDbDatabaseImpl* db_;
  KvDbDatabase* database_;
  KvAuditInfo* info_;
  bool fix_;
  bool afterLoad_;
};

bool isLive(KvDbObjectId id) { return !id.isNull() && !id.objectErased(); }

void ensureLinetypes(const Ensure& e) {
  KvDbHeader::DatabaseIds& ids = e.db()->header_.ids;
  const KvDbSymbolTablePtr table = e.table(ids.linetypeTable, KvDbBuiltinType::kLinetypeTable);
  const KvSmartPtr<KvDbLinetypeTable> linetypes = KvDbLinetypeTable::query(table.get());
  // The table keeps the two special records in slots of its own: a slot already filled is not
  // missing, whatever the database's cache says. A cached record of another table (the one a
  // missing table was made in place of) is not this table's: the header would be repaired to it
  // and still name no record of the table.
  const KvDbObjectId tableId = table->id();
  auto ofThisTable = [&](KvDbObjectId id) {
    KvDbObjectPtr record;
    return isLive(id) && id.openCore(record, KvDb::openForReading) == eOk &&
           record->ownerObjectId() == tableId;
  };
  if (!ofThisTable(ids.byBlockLinetype) && (!linetypes || linetypes->byBlockIdRef().isNull()))
    e.linetype(table, u"ByBlock", u"");
  if (!ofThisTable(ids.byLayerLinetype) && (!linetypes || linetypes->byLayerIdRef().isNull()))
    e.linetype(table, u"ByLayer", u"");
  if (linetypes) {
    if (isLive(linetypes->byBlockIdRef())) ids.byBlockLinetype = linetypes->byBlockIdRef();
    if (isLive(linetypes->byLayerIdRef())) ids.byLayerLinetype = linetypes->byLayerIdRef();
  }

  // "Continuous" belongs at the front of the ordinary records.
  KvDbSymbolTableImpl* items = table->tableImpl();
  KvDbObjectId continuous;
  int32_t first = -1;
  for (int32_t i = 0; i < int32_t(items->items_.size()); ++i) {
    const KvDbObjectId id = items->items_[size_t(i)];
    if (!isLive(id)) continue;
    first = i;
    break;
  }
  if (first >= 0 &&
      kvdbRecordNameOf(items->items_[size_t(first)]).compareIgnoringCase(KvString(u"Continuous")) ==
          0) {
    continuous = items->items_[size_t(first)];
  } else if (!(continuous = table->fetchRecordId(KvString(u"Continuous"))).isNull()) {
    const int32_t index = items->indexOfId(continuous);
    e.reportAbout(table.get(), e.text(kMsgContinuousIndex, int(index)), e.text(kMsgNot, 0),
                  e.text(kMsgSetTo, 0));
    if (e.fixing()) {
      table->moveRecordToFront(continuous);
      e.countFixed();
    }
  } else {
    continuous = e.linetype(table, u"Continuous", u"Solid line");
  }
  if (e.fixing() && !continuous.isNull() && ids.continuousLinetype != continuous)
    ids.continuousLinetype = continuous;
}

void ensureTextStyle(const Ensure& e) {
  KvDbHeader::DatabaseIds& ids = e.db()->header_.ids;
  const KvDbSymbolTablePtr table = e.table(ids.textStyleTable, KvDbBuiltinType::kTextStyleTable);
  KvDbObjectId standard = table->fetchRecordId(KvString(u"Standard"));
  if (standard.isNull()) {
    e.report(e.text(kMsgDatabase), e.text(kMsgTextStyleMissing), KvString(), e.text(kMsgCreated));
    if (!e.fixing()) return;
    const KvSmartPtr<KvDbTextStyleTableRecord> style = KvDbTextStyleTableRecord::createInstance();
    style->applyDefaults(e.metric());
    style->putName(KvString(u"Standard"));
    style->putFileName(KvString(u"txt"));
    standard = table->addRecord(style.get());
    e.countFixed();
  }
  if (!e.repairsHeader()) return;
  KvDbHeader::Variables& vars = e.db()->header_.vars;
  if (!isLive(vars.TEXTSTYLE)) vars.TEXTSTYLE = standard;
  if (!isLive(e.db()->header_.dim.dimtxsty)) e.db()->header_.dim.dimtxsty = standard;
}

KvDbObjectId standardOrFirstDimStyle(const KvDbSymbolTable& table, bool metric) {
  const KvDbObjectId named = table.fetchRecordId(KvString(metric ? u"ISO-25" : u"Standard"));
  if (!named.isNull()) return named;
  const KvSmartPtr<KvDbSymbolTableIterator> it = table.newIterator();
  return it->done() ? KvDbObjectId() : it->recordId();
}

void ensureDimStyle(const Ensure& e) {
  // As the default contents do, a drawing goes without the dimension style table while its
  // class is not registered: nothing could make it.
  if (!kvdbBuiltinClass(KvDbBuiltinType::kDimStyleTable)) return;
  KvDbHeader::DatabaseIds& ids = e.db()->header_.ids;
  const KvDbSymbolTablePtr table = e.table(ids.dimStyleTable, KvDbBuiltinType::kDimStyleTable);
  KvDbObjectId standard = standardOrFirstDimStyle(*table, e.metric());
  if (standard.isNull()) {
    e.reportAbout(table.get(), e.text(kMsgDimStyleMissing), KvString(), e.text(kMsgCreated));
    // The dimension style record class is not part of the core: without it registered there
    // is nothing to make the record with, and the finding stays reported only.
    if (!e.fixing() || !kvdbBuiltinClass(KvDbBuiltinType::kDimStyleTableRecord)) return;
    const KvDbSymbolTableRecordPtr record = KvDbSymbolTableRecord::cast(
        kvdbCreateBuiltinInstance(KvDbBuiltinType::kDimStyleTableRecord).get());
    record->putName(KvString(e.metric() ? u"ISO-25" : u"Standard"));
    if (KvDbDimVarHolder* holder = dynamic_cast<KvDbDimVarHolder*>(record.get())) {
      KvDbDimVarSet vars;
      vars.setDefaults(e.metric() ? 1 : 0);
      vars.dimtxsty = kvdbDefaultTextStyleId(e.database());
      holder->storeDimVars(vars);
    }
    standard = table->addRecord(record.get());
    e.countFixed();
  }
  if (e.repairsHeader() && !isLive(e.db()->header_.vars.DIMSTYLE))
    e.db()->header_.vars.DIMSTYLE = standard;
}

void ensureActiveViewport(const Ensure& e) {
  KvDbHeader::DatabaseIds& ids = e.db()->header_.ids;
  const KvDbSymbolTablePtr table = e.table(ids.viewportTable, KvDbBuiltinType::kViewportTable);
  const KvSmartPtr<KvDbViewportTable> viewports = KvDbViewportTable::query(table.get());
  if (!viewports || !viewports->activeViewportId().isNull()) return;
  e.reportAbout(table.get(), e.text(kMsgActiveViewportMissing), KvString(), e.text(kMsgCreated));
  if (!e.fixing()) return;
  const KvSmartPtr<KvDbViewportTableRecord> active = KvDbViewportTableRecord::createInstance();
  KvDbViewportTableRecord::applyNewDrawingDefaults(active.get(), e.metric());
  active->putName(KvString(u"*Active"));
  table->addRecord(active.get());
  e.countFixed();
}

KvDbDictionaryPtr openDictionary(KvDbObjectId id, KvDb::OpenMode mode) {
  return KvDbDictionary::cast(id.openOrThrow(mode).get());
}

// Whether the id names a live multiline style of the database's multiline style dictionary.
bool validMlineStyle(KvDbDatabase* database, KvDbObjectId id) {
  if (!isLive(id)) return false;
  const KvDbObjectId styles = database->mlineStyleDictionaryId(false);
  if (styles.isNull() || !openDictionary(styles, KvDb::openForReading)->hasId(id)) return false;
  KvDbObjectPtr object;
  return id.openCore(object, KvDb::openForReading) == eOk && kvdbIsMlineStyle(object.get());
}

void ensureRecords(KvDbDatabase* database, KvAuditInfo* info, bool fix, bool afterLoad) {
  if (!database) kvThrowError(eNoDatabase);
  const Ensure e(database->databaseImpl(), database, info, fix, afterLoad);
  KvDbHeader::DatabaseIds& ids = e.db()->header_.ids;
  ensureLinetypes(e);
  ensureTextStyle(e);
  ensureDimStyle(e);
  ensureActiveViewport(e);
  e.table(ids.layerTable, KvDbBuiltinType::kLayerTable);
  e.table(ids.regAppTable, KvDbBuiltinType::kRegAppTable);
  if (e.afterLoad() && (info || e.fixing()))
    KvDbRegAppTable::ensureAcadRegApp(ids.regAppTable, info);
  e.table(ids.viewTable, KvDbBuiltinType::kViewTable);
  e.table(ids.ucsTable, KvDbBuiltinType::kUCSTable);
}

// The dictionary that owns a well-known dictionary the header keeps, when it is a dictionary of
// its own (no owner) that holds it under its key: the drawing's named objects dictionary, which
// a damaged header reference no longer names.
KvDbObjectId ownerOfWellKnownDictionaries(const KvDbHeader::DatabaseIds& ids) {
  for (const KvDbWellKnownDictionary* which : KvDbWellKnownDictionaries::kAll) {
    const KvDbObjectId cached = ids.*which->cache;
    KvDbObjectPtr entry, owner;
    if (!isLive(cached) || cached.openCore(entry, KvDb::openForReading) != eOk || !entry)
      continue;
    const KvDbObjectId ownerId = entry->ownerObjectId();
    if (!isLive(ownerId) || ownerId == ids.namedObjectsDictionary ||
        ownerId.openCore(owner, KvDb::openForReading) != eOk || !owner)
      continue;
    const KvDbDictionaryPtr dictionary = KvDbDictionary::castByBuiltinClass(owner.get());
    if (dictionary && owner->ownerObjectId().isNull() &&
        dictionary->idFor(KvString(which->key)) == cached)
      return ownerId;
  }
  return KvDbObjectId();
}

// A header reference to the named objects dictionary that names an object of another class (a
// damaged file) is mended before anything opens the dictionary through it: to the drawing's own
// dictionary when it is found, else to a new one that takes in the well-known dictionaries the
// header keeps. The line names the object it named and the dictionary it names now.
void mendNamedObjectsReference(const Ensure& e, const KvDbObject* named) {
  KvDbDatabase* database = e.database();
  KvDbHeader::DatabaseIds& ids = e.db()->header_.ids;
  const KvString value = KvString(u"Named objects dictionary ") + kvdbObjectDescription(named);
  const KvDbObjectId own = ownerOfWellKnownDictionaries(ids);
  KvDbObjectId now = own;
  if (e.fixing()) {
    if (now.isNull()) {
      const KvDbDictionaryPtr made = KvDbDictionary::createInstance();
      now = database->addObject(made.get());
      for (const KvDbWellKnownDictionary* which : KvDbWellKnownDictionaries::kAll) {
        const KvDbObjectId cached = ids.*which->cache;
        KvDbObjectPtr entry;
        if (!isLive(cached) || cached.openCore(entry, KvDb::openForWriting) != eOk || !entry ||
            !KvDbDictionary::castByBuiltinClass(entry.get()))
          continue;
        made->store(KvString(which->key), entry.get());
      }
    }
    ids.namedObjectsDictionary = now;
  }
  KvString repair = own.isNull() ? e.text(kMsgCreated) : KvString(u"Set to");
  KvDbObjectPtr shown;
  if (!now.isNull() && now.openCore(shown, KvDb::openForReading) == eOk && shown)
    repair += KvString(u" ") + kvdbObjectDescription(shown.get());
  if (e.info()) {
    e.report(e.text(kMsgDatabase), value, e.text(kMsgInvalid), repair);
  } else if (KvDbHostAppServices* host = database->hostServices()) {
    host->reportWarningText(e.text(kMsgDatabase) + KvString(u": ") + value + KvString(u" ") +
                            e.text(kMsgInvalid) + KvString(u", ") + repair);
  }
  if (e.fixing()) e.countFixed();
}

// A well-known dictionary that the header's id names but the named objects dictionary keeps
// under another key (a damaged one) or not at all: the drawing uses it, but a later read finds
// the dictionaries by their keys only, and what names its entries (CMATERIAL, a layer's
// material) would name nothing there. The entry gets its key back, or the dictionary is filed
// under it.
void refileKnownDictionaries(const Ensure& e) {
  KvDbHeader::DatabaseIds& ids = e.db()->header_.ids;
  for (const KvDbWellKnownDictionary* which : KvDbWellKnownDictionaries::kAll) {
    const KvDbObjectId cached = ids.*which->cache;
    if (!isLive(cached)) continue;
    const KvString key(which->key);
    const KvDbDictionaryPtr nod =
        openDictionary(ids.namedObjectsDictionary, KvDb::openForReading);
    if (nod->hasKey(key)) continue;
    // Only a dictionary the named objects dictionary owns: another owner keeps what it owns.
    KvDbObjectPtr object;
    if (cached.openCore(object, KvDb::openForReading) != eOk ||
        !KvDbDictionary::query(object.get()) ||
        object->ownerObjectId() != ids.namedObjectsDictionary)
      continue;
    e.report(e.text(kMsgDatabase), e.text(kMsgDictionaryMissing, which->key), KvString(),
             e.text(kMsgRepaired));
    if (!e.fixing()) continue;
    nod->upgradeToWrite();
    const KvString oldKey = nod->keyOfId(cached);
    bool filed = false;
    if (!oldKey.isEmpty()) {
      filed = nod->renameKey(oldKey, key);
    } else {
      object->upgradeToWrite();
      filed = !nod->store(key, object.get()).isNull();
    }
    if (filed) e.countFixed();
  }
}

void ensureDictionaries(KvDbDatabase* database, KvAuditInfo* info, bool fix,
                        bool afterLoad) {
  if (!database) kvThrowError(eNoDatabase);
  const Ensure e(database->databaseImpl(), database, info, fix, afterLoad);
  KvDbHeader::DatabaseIds& ids = e.db()->header_.ids;
  KvDbObjectPtr named;
  if (ids.namedObjectsDictionary.isNull() ||
      ids.namedObjectsDictionary.openCore(named, KvDb::openForReading) != eOk) {
    e.report(e.text(kMsgDatabase), e.text(kMsgNamedObjectsMissing), KvString(),
             e.text(kMsgCreated));
    if (!e.fixing()) return;
    ids.namedObjectsDictionary = database->addObject(KvDbDictionary::createInstance().get());
    e.countFixed();
  } else if (!KvDbDictionary::castByBuiltinClass(named.get())) {
    mendNamedObjectsReference(e, named.get());
    if (!e.fixing()) return;
  }
  named = nullptr;

  // Asked without creation first: a dictionary made on the way would never be reported. A load
  // makes sure of them quietly, as it brings a drawing of a version without them up to the
  // later ones; in the audit a drawing lacking one is repaired, and says so.
  const struct {
    const KvChar* key;
    KvDbObjectId (KvDbDatabase::*id)(bool);
  } made[] = {{KvDbWellKnownDictionaries::kGroup.key, &KvDbDatabase::groupDictionaryId},
              {KvDbWellKnownDictionaries::kPlotSettings.key,
               &KvDbDatabase::plotSettingsDictionaryId},
              {KvDbWellKnownDictionaries::kPlotStyleName.key,
               &KvDbDatabase::plotStyleNameDictionaryId}};
  auto ensureMade = [&](const auto& dictionary) {
    if (isLive((database->*dictionary.id)(false))) return;
    if (!e.afterLoad())
      e.report(e.text(kMsgDatabase), e.text(kMsgDictionaryMissing, dictionary.key), KvString(),
               e.text(kMsgCreated));
    if (e.fixing() && isLive((database->*dictionary.id)(true)) && !e.afterLoad())
      e.countFixed();
  };
  // A missing "ACAD_GROUP" is made as groupDictionaryId makes it, owning its groups softly, not
  // with hard ownership: the group dictionaries of drawings written elsewhere carry no hard-owner
  // flag, and a drawing read without one (every Release 12 file) would be written with it.
  ensureMade(made[0]);

  const KvString mlineKey(KvDbWellKnownDictionaries::kMlineStyle.key);
  KvDbObjectId styles =
      openDictionary(ids.namedObjectsDictionary, KvDb::openForReading)->idFor(mlineKey);
  KvDbObjectPtr stylesObject;
  if (styles.isNull() || styles.openCore(stylesObject, KvDb::openForReading) != eOk ||
      !KvDbDictionary::query(stylesObject.get())) {
    e.report(e.text(kMsgDatabase), e.text(kMsgDictionaryMissing, mlineKey.c_str()), KvString(),
             e.text(kMsgCreated));
    if (!e.fixing()) return;
    const KvDbDictionaryPtr nod = openDictionary(ids.namedObjectsDictionary, KvDb::openForWriting);
    // Storing erases whatever object held the key.
    styles = nod->store(mlineKey, KvDbDictionary::createInstance().get());
    e.countFixed();
  }
  ids.mlineStyleDictionary = styles;
  stylesObject = nullptr;

  const KvDbDictionaryPtr styleDictionary = openDictionary(styles, KvDb::openForReading);
  const KvDbObjectId standard = styleDictionary->idFor(KvString(u"Standard"));
  KvDbObjectPtr standardObject;
  const bool present = !standard.isNull() &&
                       standard.openCore(standardObject, KvDb::openForReading) == eOk &&
                       kvdbIsMlineStyle(standardObject.get());
  standardObject = nullptr;
  if (!present) {
    e.reportAbout(styleDictionary.get(), e.text(kMsgMlineStyleMissing), KvString(),
                  e.text(kMsgCreated));
    // While the multiline style class is not loaded no style can be made: the finding then
    // stays reported and unrepaired.
    if (e.fixing()) {
      const KvDbObjectId made = kvdbEnsureStandardMlineStyle(styleDictionary.get());
      if (!made.isNull()) {
        e.countFixed();
        // With audit information the header audit repairs CMLSTYLE.
        if (!info && !validMlineStyle(database, database->fetchCMLSTYLE()))
          database->assignCMLSTYLE(made);
      }
    }
  }

  ensureMade(made[1]);
  ensureMade(made[2]);
  if (!e.afterLoad()) refileKnownDictionaries(e);
}

}  // namespace

void kvdbEnsureDefaultRecords(KvDbDatabase* database, KvAuditInfo* info, bool fix) {
  ensureRecords(database, info, fix, true);
}

void kvdbEnsureDefaultDictionaries(KvDbDatabase* database, KvAuditInfo* info, bool fix) {
  ensureDictionaries(database, info, fix, true);
}

void kvdbEnsureDefaultContents(KvDbDatabaseImpl* db, KvAuditInfo* info, bool fix) {
  const KvDbObjectId blockTable = db->header_.ids.blockTable;
  if (blockTable.isNull()) throw KvError(eMissingSymbolTable);
  KvDbDatabase* database = blockTable.database();
  ensureRecords(database, info, fix, false);
  ensureDictionaries(database, info, fix, false);
}

KvDbObjectId kvdbStandardOrFirstDimStyle(KvDbDatabase* database) {
  if (!database) kvThrowError(eNoDatabase);
  const KvDbObjectId tableId = database->dimStyleTableId();
  KvDbObjectPtr object;
  if (tableId.isNull() || tableId.openCore(object, KvDb::openForReading) != eOk) return {};
  const KvDbSymbolTablePtr table = KvDbSymbolTable::query(object.get());
  return table ? standardOrFirstDimStyle(*table, database->fetchMEASUREMENT() != 0)
               : KvDbObjectId();
}
