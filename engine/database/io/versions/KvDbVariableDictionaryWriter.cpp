#include "KvDbDatabase.h"
#include "KvDbDatabaseDictionaries.h"
#include "KvDbDictionary.h"
#include "KvDbDictionaryVar.h"
#include "KvDbHeaderRoundTrip.h"
#include "KvDbVariableDictionary.h"
#include "KvDbVariableDictionaryRows.h"
#include "KvDbXrecord.h"
#include "KvGePoint2d.h"
#include "KvResBuf.h"

namespace {

using DictionaryRef = KvSmartPtr<KvDbDictionary>;

// The common path of the row writers: nothing is written (and a missing entry stays missing)
// when the value equals the stored one, read in the row's form, or the default when there is no
// entry or its text does not read.
template <class T, class Read, class Equal, class Write>
void putRow(KvDbDatabase* database, DictionaryRef& dictionary, const KvString& key, const T& value,
            const T& defaultValue, Read read, Equal equal, Write write) {
  T stored = defaultValue;
  if (const KvSmartPtr<KvDbDictionaryVar> entry =
          kvdbDictionaryVarFor(database, dictionary, key, false)) {
    T readValue = defaultValue;
    if (read(*entry, readValue)) stored = readValue;
  }
  if (equal(stored, value)) return;
  const KvSmartPtr<KvDbDictionaryVar> entry = kvdbDictionaryVarFor(database, dictionary, key, true);
  if (!entry) return;
  if (!entry->isOpenForWrite()) entry->upgradeToWrite();
  write(*entry, value);
}

KvSmartPtr<KvDbDictionary> openNamedObjects(KvDbDatabase* database) {
  return KvDbDictionary::cast(
      database->namedObjectsDictionaryId().openOrThrow(KvDb::openForReading).get());
}

// The variable dictionary of the named objects dictionary opened for write; null when absent.
DictionaryRef openVariables(const KvSmartPtr<KvDbDictionary>& named) {
  return KvDbDictionary::cast(
      named->openFor(KvString(kvdbVariableDictionaryKey), KvDb::openForWriting).get());
}

void writeRows(KvDbDatabase* database, DictionaryRef& variables, uint8_t list) {
  for (const KvDbVariableRow& row : kvdbVariableRows())
    if ((row.lists & list) && row.write) row.write(database, variables, KvString(row.key));
}

// An empty style dictionary leaves the drawing together with the variable that names its
// current style.
void dropEmptyStyleDictionary(const KvSmartPtr<KvDbDictionary>& named,
                              const DictionaryRef& variables, const KvChar* dictionaryKey,
                              const KvChar* variableKey) {
  const KvString key(dictionaryKey);
  const KvSmartPtr<KvDbDictionary> styles =
      KvDbDictionary::cast(named->openFor(key, KvDb::openForWriting).get());
  if (!styles || styles->entryCount() != 0) return;
  variables->removeKey(KvString(variableKey));
  named->upgradeToWrite();
  named->removeKey(key);
  named->downgradeToRead();
}

// A new variable under the key when there is none yet; null when the key already has one.
KvSmartPtr<KvDbDictionaryVar> storedAlways(KvDbDatabase* database, DictionaryRef& variables,
                                           const KvChar* key) {
  if (kvdbDictionaryVarFor(database, variables, KvString(key), false))
    return KvSmartPtr<KvDbDictionaryVar>();
  return kvdbDictionaryVarFor(database, variables, KvString(key), true);
}

bool opens(KvDbObjectId id) { return !id.isNull() && id.open(KvDb::openForReading); }

// A new xrecord whose data is one hard pointer to the dictionary.
void storePointerRecord(KvDbDatabase* database, const KvSmartPtr<KvDbDictionary>& roundTrip,
                        const KvChar* key, KvDbObjectId target) {
  const KvSmartPtr<KvDbXrecord> record = KvDbXrecord::createInstance();
  roundTrip->store(KvString(key), record.get());
  const KvResBufPtr pointer = KvResBuf::createWithObjectId(340, target);
  record->storeResBufChain(pointer.get(), database);
}

}  // namespace

void kvdbPutDictionaryVarText(KvDbDatabase* database, KvSmartPtr<KvDbDictionary>& dictionary,
                              const KvString& key, const KvString& value,
                              const KvString& defaultValue) {
  putRow(
      database, dictionary, key, value, defaultValue,
      [](const KvDbDictionaryVar& v, KvString& out) {
        out = v.valueText();
        return true;
      },
      [](const KvString& a, const KvString& b) { return a.compareCodeUnits(b) == 0; },
      [](KvDbDictionaryVar& v, const KvString& x) { v.setValueText(x); });
}

void kvdbPutDictionaryVarBool(KvDbDatabase* database, KvSmartPtr<KvDbDictionary>& dictionary,
                              const KvString& key, bool value, bool defaultValue) {
  putRow(
      database, dictionary, key, value, defaultValue,
      [](const KvDbDictionaryVar& v, bool& out) { return v.readBool(out); },
      [](bool a, bool b) { return a == b; }, [](KvDbDictionaryVar& v, bool x) { v.writeBool(x); });
}

void kvdbPutDictionaryVarInt(KvDbDatabase* database, KvSmartPtr<KvDbDictionary>& dictionary,
                             const KvString& key, int32_t value, int32_t defaultValue) {
  putRow(
      database, dictionary, key, value, defaultValue,
      [](const KvDbDictionaryVar& v, int32_t& out) { return v.readInt(out); },
      [](int32_t a, int32_t b) { return a == b; },
      [](KvDbDictionaryVar& v, int32_t x) { v.writeInt(x); });
}

void kvdbPutDictionaryVarDouble(KvDbDatabase* database, KvSmartPtr<KvDbDictionary>& dictionary,
                                const KvString& key, double value, double defaultValue) {
  putRow(
      database, dictionary, key, value, defaultValue,
      [](const KvDbDictionaryVar& v, double& out) { return v.readDouble(out); },
      [](double a, double b) { return a == b; },
      [](KvDbDictionaryVar& v, double x) { v.writeDouble(x); });
}

void kvdbPutDictionaryVarPoint2d(KvDbDatabase* database, KvSmartPtr<KvDbDictionary>& dictionary,
                                 const KvString& key, const KvGePoint2d& value,
                                 const KvGePoint2d& defaultValue) {
  putRow(
      database, dictionary, key, value, defaultValue,
      [](const KvDbDictionaryVar& v, KvGePoint2d& out) { return v.readPoint2d(out); },
      [](const KvGePoint2d& a, const KvGePoint2d& b) { return a.isEqualTo(b); },
      [](KvDbDictionaryVar& v, const KvGePoint2d& x) { v.writePoint2d(x); });
}

void kvdbWriteVariableDictionary(KvDbDatabase* database) {
  const KvSmartPtr<KvDbDictionary> named = openNamedObjects(database);
  {
    // The entries are recorded like every other change of a save, whose undo takes them back.
    DictionaryRef variables = openVariables(named);
    if (!variables) {
      variables = KvDbDictionary::createInstance();
      named->upgradeToWrite();
      named->store(KvString(kvdbVariableDictionaryKey), variables.get());
      named->downgradeToRead();
    }
    // The full list keeps the two obscured-line variables under short keys; the rows name them
    // by their header names.
    variables->renameKey(KvString(kvdbObscuredColorStoredKey), KvString(kvdbObscuredColorKey));
    variables->renameKey(KvString(kvdbObscuredLtypeStoredKey), KvString(kvdbObscuredLtypeKey));
    writeRows(database, variables, KvDbVariableRow::kFull);
    variables->renameKey(KvString(kvdbObscuredColorKey), KvString(kvdbObscuredColorStoredKey));
    variables->renameKey(KvString(kvdbObscuredLtypeKey), KvString(kvdbObscuredLtypeStoredKey));

    dropEmptyStyleDictionary(named, variables, KvDbWellKnownDictionaries::kTableStyle.key,
                             u"CTABLESTYLE");
    // DIMASSOC and HIDETEXT are always stored, defaults included.
    if (const KvSmartPtr<KvDbDictionaryVar> v = storedAlways(database, variables, u"DIMASSOC"))
      v->writeInt(database->fetchDIMASSOC());
    if (const KvSmartPtr<KvDbDictionaryVar> v = storedAlways(database, variables, u"HIDETEXT"))
      v->writeBool(database->fetchHIDETEXT());
    dropEmptyStyleDictionary(named, variables, KvDbWellKnownDictionaries::kDetailViewStyle.key,
                             u"CVIEWDETAILSTYLE");
    dropEmptyStyleDictionary(named, variables, KvDbWellKnownDictionaries::kSectionViewStyle.key,
                             u"CVIEWSECTIONSTYLE");
  }

  // The colour and material dictionaries travel by handle in the round-trip dictionary.
  const KvString roundTripKey(u"ACDBHEADERROUNDTRIPXREC");
  KvSmartPtr<KvDbDictionary> roundTrip =
      KvDbDictionary::cast(named->openFor(roundTripKey, KvDb::openForWriting).get());
  if (roundTrip) {
    roundTrip->removeKey(KvString(u"COLORDICT"));
    roundTrip->removeKey(KvString(u"MATERIALDICT"));
  }
  const KvDbObjectId colors = database->colorDictionaryId(false);
  const KvDbObjectId materials = database->materialDictionaryId(false);
  const bool colorsOpen = opens(colors);
  const bool materialsOpen = opens(materials);
  if (!colorsOpen && !materialsOpen) return;
  if (!roundTrip) {
    roundTrip = KvDbDictionary::createInstance();
    named->upgradeToWrite();
    named->store(roundTripKey, roundTrip.get());
  }
  if (colorsOpen) storePointerRecord(database, roundTrip, u"COLORDICT", colors);
  if (materialsOpen) storePointerRecord(database, roundTrip, u"MATERIALDICT", materials);
}

void kvdbWriteVariableDictionaryForSave(KvDbDatabase* database) {
  const KvSmartPtr<KvDbDictionary> named = openNamedObjects(database);
  DictionaryRef variables = openVariables(named);
  // Undo stays on, as for the full list: the save's undo takes these entries back as well.
  writeRows(database, variables, KvDbVariableRow::kLater);
}
