#include "KvSysVarValueCheck.h"

#include "KvDbDatabase.h"
#include "KvDbDictionary.h"
#include "KvDbMLeaderStyleValues.h"
#include "KvDbObject.h"
#include "KvDbSymbolTable.h"
#include "KvError.h"
#include "KvRxClass.h"
#include "KvSysvarErrors.h"

void KvSysVarValueCheck::refuse() const { throw kvdbInvalidSysvarValueError(name()); }

KvDbDatabase* KvSysVarValueCheck::requireDatabase() const {
  if (database_) return database_;
  if (KvDbDatabase* own = id_.owningDatabase()) return own;
  refuse();
}

void KvSysVarValueCheck::requireSymbolTableRecord(KvDbObjectId tableId, bool acceptNull) const {
  if (id_.isNull()) {
    if (acceptNull) return;
    refuse();
  }
  const KvDbObjectPtr object = tableId.openOrThrow(KvDb::openForReading);
  // A table is known by its registered class, which the table classes of a library above (the
  // dimension styles') derive from as well.
  if (kvrxCastToNamedClass(object.get(), KvString(u"AcDbSymbolTable")).isNull())
    throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbSymbolTable::staticClass());
  if (id_.objectErased()) refuse();
  const auto* table = dynamic_cast<const KvDbSymbolTable*>(object.get());
  if (table && table->containsId(id_)) return;
  // A record that is not listed (one made resident under the table but not added by name) still
  // belongs to the table that owns it.
  const KvDbObjectPtr record = id_.open(KvDb::openForReading);
  if (!record || record->ownerObjectId() != tableId) refuse();
}

void KvSysVarValueCheck::requireDictionaryEntry(KvDbObjectId dictionaryId) const {
  const KvDbObjectPtr object = dictionaryId.openOrThrow(KvDb::openForReading);
  const KvDbDictionaryPtr dictionary = KvDbDictionary::cast(object.get());
  if (!dictionary)
    throw KvError_NotThatKindOfClass(object->dynamicClass(), KvDbDictionary::staticClass());
  if (id_.isNull() || !dictionary->hasId(id_)) refuse();
}

void KvSysVarValueCheck::requireLayerRecord(bool acceptNull) const {
  requireSymbolTableRecord(requireDatabase()->layerTableId(), acceptNull);
}
void KvSysVarValueCheck::requireLinetypeRecord(bool acceptNull) const {
  requireSymbolTableRecord(requireDatabase()->linetypeTableId(), acceptNull);
}
void KvSysVarValueCheck::requireTextStyleRecord(bool acceptNull) const {
  requireSymbolTableRecord(requireDatabase()->textStyleTableId(), acceptNull);
}
void KvSysVarValueCheck::requireDimStyleRecord(bool acceptNull) const {
  requireSymbolTableRecord(requireDatabase()->dimStyleTableId(), acceptNull);
}

void KvSysVarValueCheck::requireUcsRecord() const {
  if (id_.isNull()) return;
  requireSymbolTableRecord(requireDatabase()->ucsTableId(), false);
}

void KvSysVarValueCheck::requireBlockRecordOrNull() const {
  if (id_.isNull()) return;
  requireSymbolTableRecord(requireDatabase()->blockTableId(), false);
}

void KvSysVarValueCheck::requireLayout() const {
  requireDictionaryEntry(requireDatabase()->layoutDictionaryId(true));
}

void KvSysVarValueCheck::requireMlineStyle() const {
  requireDictionaryEntry(requireDatabase()->mlineStyleDictionaryId(true));
}
void KvSysVarValueCheck::requireTableStyle() const {
  requireDictionaryEntry(requireDatabase()->tableStyleDictionaryId(true));
}
void KvSysVarValueCheck::requireMLeaderStyle() const {
  requireDictionaryEntry(requireDatabase()->mleaderStyleDictionaryId(true));
}
void KvSysVarValueCheck::requireDetailViewStyle() const {
  requireDictionaryEntry(requireDatabase()->detailViewStyleDictionaryId(true));
}
void KvSysVarValueCheck::requireSectionViewStyle() const {
  requireDictionaryEntry(requireDatabase()->sectionViewStyleDictionaryId(true));
}

void KvSysVarValueCheck::requirePlotStyleNameOrNull() const {
  if (id_.isNull()) return;
  // Without a named objects dictionary (or the placeholder class) nothing can hold the id.
  const KvDbObjectId dictionary = requireDatabase()->plotStyleNameDictionaryId(true);
  if (dictionary.isNull()) refuse();
  requireDictionaryEntry(dictionary);
}

void KvSysVarValueCheck::requireVisualStyleOrNull() const {
  if (id_.isNull()) return;
  // A drawing without styles gets the standard ones, which stay although this value may then
  // be refused.
  requireDictionaryEntry(requireDatabase()->visualStyleDictionaryId(true));
}

void KvSysVarValueCheck::requireMaterialOrNull() const {
  if (id_.isNull()) return;
  KvDbDatabase* database = requireDatabase();
  if (database->namedObjectsDictionaryId().isNull()) refuse();
  // Asked with the create flag: a drawing without materials gets its standard ones, which stay
  // although this value may then be refused.
  requireDictionaryEntry(database->materialDictionaryId(true));
}

void KvSysVarValueCheck::requireRealInRange(const KvChar* name, double value, double lower,
                                            double upper) {
  if (!(value >= lower && value <= upper))
    throw kvdbInvalidSysvarRealRangeError(KvString(name), lower, upper);
}

void KvSysVarValueCheck::requireAnnotativeDwgValue(const KvChar* name, const KvDbDatabase& database,
                                                   int32_t value) {
  if (database.annotativeDwgLockCount() > 0) throw kvdbInvalidSysvarValueError(KvString(name));
  if (value < 0 || value > 1) throw kvdbInvalidSysvarIntRangeError(KvString(name), 0, 1);
}

void KvSysVarValueCheck::requireMLeaderScale(const KvChar* name, KvDbDatabase* database,
                                             double value) {
  if (!database || !(value >= 0.0)) throw kvdbInvalidSysvarValueError(KvString(name));
  KvSmartPtr<KvDbObject> held;
  const KvDbMLeaderStyleValues* style =
      kvdbOpenMLeaderStyleValues(database->fetchCMLEADERSTYLE(), held);
  if (style && style->isAnnotative() && value != 0.0)
    throw kvdbInvalidSysvarValueError(KvString(name));
}
