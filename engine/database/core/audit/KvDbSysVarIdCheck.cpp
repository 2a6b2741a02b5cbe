#include "KvDbSysVarIdCheck.h"

#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbMLeaderStyleValues.h"
#include "KvDbObject.h"
#include "KvRxClass.h"
#include "KvSysvarErrors.h"

namespace {

// The registered name of the symbol tables' common base class.
constexpr const KvChar* kSymbolTableClassName = u"AcDbSymbolTable";

// Whether the object is a symbol table. While that class is not registered no object is one.
bool isSymbolTable(const KvDbObject& object) {
  return !kvrxCastToNamedClass(&object, KvString(kSymbolTableClassName)).isNull();
}

}  // namespace

void KvDbSysVarIdCheck::fail() const { throw kvdbInvalidSysvarValueError(name_); }

KvDbDatabase* KvDbSysVarIdCheck::requireDatabase() const {
  if (database_) return database_;
  if (KvDbDatabase* own = id_.owningDatabase()) return own;
  fail();
}

void KvDbSysVarIdCheck::requireEntryOf(KvDbObjectId dictionaryId) const {
  const KvDbDictionaryPtr dictionary =
      KvDbDictionary::cast(dictionaryId.openOrThrow(KvDb::openForReading).get());
  if (id_.isNull() || !dictionary->hasId(id_)) fail();
}

void KvDbSysVarIdCheck::requireRecordOf(KvDbObjectId tableId, bool allowNull) const {
  if (id_.isNull()) {
    if (allowNull) return;
    fail();
  }
  const KvDbObjectPtr table = tableId.openOrThrow(KvDb::openForReading);
  if (!isSymbolTable(*table))
    kvrxThrowNotThatKindOfClass(table->dynamicClass(), KvDbObject::staticClass());
  // Records belong to their table: one owned by this table and not erased is one of its records.
  if (id_.objectErased()) fail();
  const KvDbObjectPtr record = id_.open(KvDb::openForReading);
  if (!record || record->ownerObjectId() != tableId) fail();
}

void KvDbSysVarIdCheck::checkTextStyle(bool allowNull) const {
  requireRecordOf(requireDatabase()->textStyleTableId(), allowNull);
}
void KvDbSysVarIdCheck::checkLayer(bool allowNull) const {
  requireRecordOf(requireDatabase()->layerTableId(), allowNull);
}
void KvDbSysVarIdCheck::checkLinetype(bool allowNull) const {
  requireRecordOf(requireDatabase()->linetypeTableId(), allowNull);
}
void KvDbSysVarIdCheck::checkDimStyle() const {
  requireRecordOf(requireDatabase()->dimStyleTableId(), false);
}
void KvDbSysVarIdCheck::checkUcs() const { requireRecordOf(requireDatabase()->ucsTableId(), true); }

void KvDbSysVarIdCheck::checkMaterial() const {
  KvDbDatabase* database = requireDatabase();
  if (id_.isNull()) return;
  requireEntryOf(database->materialDictionaryId(true));
}
// The dictionary (with its "Standard" style) is made when missing, and stays whatever the
// verdict.
void KvDbSysVarIdCheck::checkMlineStyle() const {
  requireEntryOf(requireDatabase()->mlineStyleDictionaryId(true));
}
void KvDbSysVarIdCheck::checkPlotStyleName() const {
  KvDbDatabase* database = requireDatabase();
  if (id_.isNull()) return;
  // Without a named objects dictionary there is no dictionary to hold the id.
  const KvDbObjectId dictionary = database->plotStyleNameDictionaryId(true);
  if (dictionary.isNull()) fail();
  requireEntryOf(dictionary);
}
void KvDbSysVarIdCheck::checkTableStyle() const {
  requireEntryOf(requireDatabase()->tableStyleDictionaryId(true));
}
void KvDbSysVarIdCheck::checkMLeaderStyle() const {
  requireEntryOf(requireDatabase()->mleaderStyleDictionaryId(true));
}
void KvDbSysVarIdCheck::checkDetailViewStyle() const {
  requireEntryOf(requireDatabase()->detailViewStyleDictionaryId(true));
}
void KvDbSysVarIdCheck::checkSectionViewStyle() const {
  requireEntryOf(requireDatabase()->sectionViewStyleDictionaryId(true));
}
void KvDbSysVarIdCheck::checkVisualStyle() const {
  KvDbDatabase* database = requireDatabase();
  if (id_.isNull()) return;
  requireEntryOf(database->visualStyleDictionaryId(true));
}

void kvdbCheckIdInDictionary(const KvDbSysVarIdCheck& check, KvDbObjectId dictionaryId) {
  check.requireEntryOf(dictionaryId);
}

void kvdbCheckIdInTable(const KvDbSysVarIdCheck& check, KvDbObjectId tableId, bool allowNull) {
  check.requireRecordOf(tableId, allowNull);
}

void KvDbSysVarIdCheck::checkMLeaderScale(double value) const {
  KvDbDatabase* database = requireDatabase();
  if (value < 0.0) fail();
  KvSmartPtr<KvDbObject> held;
  const KvDbMLeaderStyleValues* style =
      kvdbOpenMLeaderStyleValues(database->fetchCMLEADERSTYLE(), held);
  if (style && style->isAnnotative() && value != 0.0) fail();
}
