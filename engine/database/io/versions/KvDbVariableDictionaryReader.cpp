#include <vector>

#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseDictionaries.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryVar.h"
#include "KvDbHeaderConversion.h"
#include "KvDbHeaderRoundTrip.h"
#include "KvDbHeaderValueAudit.h"
#include "KvDbHostAppServices.h"
#include "KvDbMessageText.h"
#include "KvDbRawHeader.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvDbVariableDictionary.h"
#include "KvDbVariableDictionaryRows.h"
#include "KvDbXrecord.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvResBuf.h"

namespace {

using DictionaryPtr = KvSmartPtr<KvDbDictionary>;

// Audit information on the loader's controller counts as the recovery's own: the read entry
// gives a loader audit information only when it recovers.
bool recovering(KvDbDatabase* database) { return kvdbRoundTripAuditInfo(database) != nullptr; }

// Each row on its own: a KvError of the conversion or of the setter is reported with the stored
// variable and the next row follows. Absent entries and entries of another class are skipped.
void readRows(KvDbDatabase* database, const KvDbDictionary& variables, uint8_t list) {
  const bool mleaderStyles = kvdbMLeaderStyleClassRegistered();
  for (const KvDbVariableRow& row : kvdbVariableRows()) {
    if (!(row.lists & list)) continue;
    if ((row.lists & KvDbVariableRow::kNeedsMLeaderStyles) && !mleaderStyles) continue;
    const KvString key(row.key);
    const KvSmartPtr<KvDbDictionaryVar> stored = KvSmartPtr<KvDbDictionaryVar>::queryFrom(
        variables.openFor(key, KvDb::openForWriting).get());
    if (!stored) continue;
    try {
      row.read(database, *stored);
    } catch (const KvError&) {
      kvdbReportInvalidVariable(database, key, stored.get());
    }
  }
}

// "%ls Dictionary" in the message table.
constexpr int32_t kDictionaryMessage = 503;
// "Repaired".
constexpr int32_t kRepairedMessage = 567;

// A recorded handle that cannot be given back (zero, or already taken by another object) is
// replaced by a fresh one, and the replacement is reported: through the audit information of a
// recovering read, else to the host as a warning.
void reportReplacedHandle(KvDbDatabase* database, const KvString& dictionaryKey, KvResult why) {
  const KvString dictionaryText =
      kvdbDatabaseMessageText(database, kDictionaryMessage, dictionaryKey.c_str());
  if (KvAuditInfo* audit = kvdbRoundTripAuditInfo(database)) {
    audit->printErrorText(kvdbDatabaseMessageText(database, KvDbAuditMsg::kDatabaseHeader),
                          dictionaryText, kvdbDatabaseMessageText(database, why),
                          kvdbDatabaseMessageText(database, kRepairedMessage));
    audit->addErrorsFound(1);
    // The dictionary comes back whether or not the audit fixes: leaving it out would lose it.
    if (audit->isFixing()) audit->addErrorsFixed(1);
    return;
  }
  if (KvDbHostAppServices* host = database->hostServices())
    host->reportWarningText(kvdbDatabaseMessageText(database, why) + u"\n" + dictionaryText);
}

// A dictionary that the older file could not keep comes back under its key, empty, with the
// handle the round-trip xrecord recorded; the xrecord goes. Nothing happens when the key is
// already there or there is no such xrecord. An xrecord without data has no handle to give and
// is left as it is (it goes with the round-trip dictionary).
void restoreDictionary(KvDbDatabase* database, const DictionaryPtr& named,
                       const DictionaryPtr& roundTrip, const KvChar* dictionaryKey,
                       const KvChar* recordKey) {
  const KvString key(dictionaryKey);
  if (named->hasKey(key)) return;
  const KvSmartPtr<KvDbXrecord> record = KvSmartPtr<KvDbXrecord>::queryFrom(
      roundTrip->openFor(KvString(recordKey), KvDb::openForWriting).get());
  if (!record) return;
  const KvResBufPtr chain = record->dataChain(database);
  if (!chain) return;
  KvDbHandle handle = chain->handleValue();
  // Any stub under the handle, resident or only referred to, would make the handle tree refuse
  // the new dictionary halfway through making it resident.
  KvResult clash = eOk;
  if (handle.isNull())
    clash = eNullHandle;
  else if (!database->getObjectIdByHandle(handle, false).isNull())
    clash = eHandleInUse;
  if (clash != eOk) {
    reportReplacedHandle(database, key, clash);
    handle = KvDbHandle();
  }
  const DictionaryPtr restored = KvDbDictionary::createInstance();
  database->addObject(restored.get(), named->id(), handle);
  named->store(key, restored.get());
  record->setErased(true);
}

void renameKeys(KvDbDictionary& variables, bool toHeaderNames) {
  const KvString color(kvdbObscuredColorKey), colorStored(kvdbObscuredColorStoredKey);
  const KvString ltype(kvdbObscuredLtypeKey), ltypeStored(kvdbObscuredLtypeStoredKey);
  if (toHeaderNames) {
    variables.renameKey(colorStored, color);
    variables.renameKey(ltypeStored, ltype);
  } else {
    variables.renameKey(color, colorStored);
    variables.renameKey(ltype, ltypeStored);
  }
}

}  // namespace

void kvdbReadR2004VariableDictionary(KvDbDatabase* database) {
  const bool recover = recovering(database);
  KvSmartPtr<KvDbObject> namedObject;
  if (database->namedObjectsDictionaryId().openCore(namedObject, KvDb::openForWriting) != eOk) {
    if (recover) return;
    kvThrowError(eDwgNeedsRecovery);
  }
  const DictionaryPtr named = KvDbDictionary::cast(namedObject.get());
  const KvDbObjectPtr entry =
      named->openFor(KvString(kvdbVariableDictionaryKey), KvDb::openForWriting);
  // A recovering read takes a variable dictionary of another class as absent.
  const DictionaryPtr variables =
      recover ? DictionaryPtr::queryFrom(entry.get()) : KvDbDictionary::cast(entry.get());
  if (variables) readRows(database, *variables, KvDbVariableRow::kLater);

  // TEXTSIZE follows the current text style's last height used, stored as it is. Deliberately
  // not the style's fixed height: that is 0 for every style of free height, no text size at all.
  const KvDbObjectId styleId = database->fetchTEXTSTYLE();
  if (styleId.isNull()) return;
  const KvSmartPtr<KvDbTextStyleTableRecord> style =
      KvSmartPtr<KvDbTextStyleTableRecord>::queryFrom(styleId.open(KvDb::openForReading).get());
  if (style) kvdbRawHeader(database).vars.TEXTSIZE = style->fetchPriorSize();
}

void kvdbReadVariableDictionary(KvDbDatabase* database) {
  const DictionaryPtr named = KvDbDictionary::cast(
      database->namedObjectsDictionaryId().openOrThrow(KvDb::openForWriting).get());
  const DictionaryPtr variables = KvDbDictionary::cast(
      named->openFor(KvString(kvdbVariableDictionaryKey), KvDb::openForWriting).get());
  if (variables) {
    renameKeys(*variables, true);
    // Only the two low bits of INDEXCTL are a setting.
    if (const KvDbObjectPtr indexObject =
            variables->openFor(KvString(u"INDEXCTL"), KvDb::openForWriting)) {
      // An entry of another class is no INDEXCTL, as for every other row.
      const KvSmartPtr<KvDbDictionaryVar> index =
          KvSmartPtr<KvDbDictionaryVar>::queryFrom(indexObject.get());
      int32_t value = 0;
      if (index && index->readInt(value)) index->writeInt(value & 3);
    }
    readRows(database, *variables, KvDbVariableRow::kFull);
    renameKeys(*variables, false);
    // The entries taken out are erased as well: left live without a key, each would stay in
    // the drawing unseen, and its handle could never be given back.
    for (const KvChar* key : {u"PSOLHEIGHT", u"PSOLWIDTH", u"CANNOSCALE"})
      kvdbEraseObjectById(variables->removeKey(KvString(key)));
  }

  const DictionaryPtr roundTrip = KvDbDictionary::cast(
      named->openFor(KvString(u"ACDBHEADERROUNDTRIPXREC"), KvDb::openForWriting).get());
  if (roundTrip) {
    restoreDictionary(database, named, roundTrip, KvDbWellKnownDictionaries::kColor.key,
                      u"COLORDICT");
    restoreDictionary(database, named, roundTrip, KvDbWellKnownDictionaries::kMaterial.key,
                      u"MATERIALDICT");
    // Its entries go with it (one the drawing had a dictionary for is still there): erasing a
    // dictionary leaves its entries live, unowned, and their handles spent for good.
    std::vector<KvDbObjectId> entries;
    for (const KvSmartPtr<KvDbDictionaryIterator> it = roundTrip->createIterator(); !it->atEnd();
         it->advance())
      entries.push_back(it->id());
    for (const KvDbObjectId id : entries) kvdbEraseObjectById(id);
    roundTrip->setErased(true);
  }
  // The closing step: the document properties the older file kept in its own xrecord.
  kvdbReadDwgPropsXrecord(database);
}
