#include "KvDbHeaderAuditRecord.h"

#include <functional>
#include <optional>

#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbDictionary.h"
#include "KvDbDwgClassMap.h"
#include "KvDbLayerTableRecordImpl.h"
#include "KvDbMessageText.h"
#include "KvDbSymbolTable.h"
#include "KvDbSysVarIdCheck.h"
#include "KvDbTextStyleTableRecord.h"
#include "KvError.h"
#include "KvRaise.h"
#include "KvRxDynamicLinker.h"
#include "KvSysvarErrors.h"

namespace {

// Message numbers of the header audit's reports.
constexpr int32_t kMsgDatabaseHeader = 500;
constexpr int32_t kMsgSystemVariable = 525;
constexpr int32_t kMsgNotInTable = 529;
constexpr int32_t kMsgShapeFile = 530;
constexpr int32_t kMsgInvalid = 546;
constexpr int32_t kMsgSetToNull = 562;
constexpr int32_t kMsgPlainText = 575;
constexpr int32_t kMsgSetToByLayer = 600;

// DWG type numbers of the record classes the checks expect.
constexpr uint16_t kLayerRecordType = 51;
constexpr uint16_t kTextStyleRecordType = 53;
constexpr uint16_t kLinetypeRecordType = 57;
constexpr uint16_t kUcsRecordType = 63;
constexpr uint16_t kDimStyleRecordType = 69;
constexpr uint16_t kMlineStyleType = 73;

using Record = KvDbHeaderAuditRecord<KvDbObjectId>;

KvString message(const KvDbDatabase* database, int32_t id) {
  return kvdbDatabaseMessageText(database, id);
}

template <class T>
void reportAndFix(KvDbHeaderAuditRecord<T>& record, const KvString& validation,
                  const KvString& defaultText, bool canFix = true) {
  KvDbAuditInfo* info = record.auditInfo;
  info->addErrorsFound(1);
  info->printErrorText(record.reportName, record.reportValue, validation, defaultText);
  if (!info->isFixing() || !canFix) return;
  info->addErrorsFixed(1);
  *record.target = record.defaultValue;
}

KvRxClass* registeredClass(const KvChar* name) {
  const KvRxDictionaryPtr classes = kvrxClassDictionary();
  if (!classes) return nullptr;
  const KvRxObjectPtr found = classes->lookup(KvString(name));
  return dynamic_cast<KvRxClass*>(found.get());
}

// Runs the variable's id check, then opens the id and requires the class. Returns the error that
// either raised, or nothing.
std::optional<KvError> problemOf(const Record& record, bool nullValid,
                                 const std::function<void(const KvDbSysVarIdCheck&)>& validate,
                                 const KvRxClass* expected,
                                 KvSmartPtr<KvDbObject>* opened = nullptr) {
  if (nullValid && record.value.isNull()) return std::nullopt;
  try {
    validate(KvDbSysVarIdCheck(record.variableName, record.database, record.value));
    KvSmartPtr<KvDbObject> object = record.value.openOrThrow(KvDb::openForReading);
    if (!expected || !object->dynamicClass() || !object->dynamicClass()->derivesFrom(expected))
      kvrxThrowNotThatKindOfClass(object->dynamicClass(), expected);
    if (opened) *opened = object;
  } catch (const KvError& e) {
    return e;
  }
  return std::nullopt;
}

// The checks whose default the header audit gives: any problem is "Invalid".
void checkGivenDefault(Record& record, bool nullValid,
                       const std::function<void(const KvDbSysVarIdCheck&)>& validate,
                       const KvRxClass* expected, int32_t defaultText) {
  if (problemOf(record, nullValid, validate, expected))
    reportAndFix(record, message(record.database, kMsgInvalid),
                 message(record.database, defaultText));
}

// The checks whose default is a standard record: it is found only when a repair needs it, and
// a repair without one to store reports without counting a fix.
void checkStandardDefault(Record& record, bool nullValid,
                          const std::function<void(const KvDbSysVarIdCheck&)>& validate,
                          const KvRxClass* expected, const KvString& defaultText,
                          const std::function<KvDbObjectId()>& findDefault) {
  if (!problemOf(record, nullValid, validate, expected)) return;
  bool canFix = true;
  if (record.auditInfo->isFixing()) {
    record.defaultValue = findDefault();
    canFix = !record.defaultValue.isNull();
  }
  reportAndFix(record, message(record.database, kMsgInvalid), defaultText, canFix);
}

KvDbObjectId recordNamed(KvDbObjectId tableId, const KvChar* name) {
  if (tableId.isNull()) return KvDbObjectId();
  const KvDbSymbolTablePtr table =
      KvDbSymbolTable::cast(tableId.openOrThrow(KvDb::openForReading).get());
  return table->fetchRecordId(KvString(name));
}

bool isMetric(const KvDbDatabase* database) {
  return database->databaseImpl()->header_.vars.MEASUREMENT != 0;
}

}  // namespace

KvDbHeaderAuditReport::KvDbHeaderAuditReport(const KvString& name, KvDbDatabase* database,
                                             KvDbAuditInfo* info, const KvDbObject* object)
    : variableName(name), database(database), auditInfo(info) {
  if (object) {
    reportName = kvdbObjectDescription(object);
    reportValue = kvdbDatabaseMessageText(database, kMsgPlainText, name.c_str());
  } else {
    reportName = message(database, kMsgDatabaseHeader);
    reportValue = kvdbDatabaseMessageText(database, kMsgSystemVariable, name.c_str());
  }
}

void kvdbReportAndFixReal(KvDbHeaderAuditRecord<double>& record, const KvString& validation,
                          const KvString& defaultText) {
  reportAndFix(record, validation, defaultText);
}
void kvdbReportAndFixBool(KvDbHeaderAuditRecord<bool>& record, const KvString& validation,
                          const KvString& defaultText) {
  reportAndFix(record, validation, defaultText);
}
void kvdbReportAndFixInt16(KvDbHeaderAuditRecord<int16_t>& record, const KvString& validation,
                           const KvString& defaultText) {
  reportAndFix(record, validation, defaultText);
}
void kvdbReportAndFixColor(KvDbHeaderAuditRecord<KvCmColor>& record, const KvString& validation,
                           const KvString& defaultText) {
  reportAndFix(record, validation, defaultText);
}
void kvdbReportAndFixId(KvDbHeaderAuditRecord<KvDbObjectId>& record, const KvString& validation,
                        const KvString& defaultText) {
  reportAndFix(record, validation, defaultText);
}

KvDbObjectId kvdbStandardTextStyleId(KvDbDatabase* database) {
  return recordNamed(database->textStyleTableId(), u"Standard");
}

KvDbObjectId kvdbStandardDimStyleId(KvDbDatabase* database) {
  return recordNamed(database->dimStyleTableId(), isMetric(database) ? u"ISO-25" : u"Standard");
}

void kvdbCheckTextStyleVar(Record& record, bool allowNull) {
  KvSmartPtr<KvDbObject> opened;
  KvString problem;
  if (std::optional<KvError> e = problemOf(
          record, allowNull, [&](const KvDbSysVarIdCheck& c) { c.checkTextStyle(allowNull); },
          kvdbBuiltinClass(kTextStyleRecordType), &opened)) {
    if (dynamic_cast<const KvInvalidSysvarValueDefErrCtx*>(e->context().get()))
      problem = message(record.database, kMsgNotInTable);
    else
      problem = e->description();
  } else if (opened) {
    const KvSmartPtr<KvDbTextStyleTableRecord> style =
        KvDbTextStyleTableRecord::query(opened.get());
    if (style && style->isShapeFile()) problem = message(record.database, kMsgShapeFile);
  }
  if (problem.isEmpty()) return;
  bool canFix = true;
  if (record.auditInfo->isFixing()) {
    record.defaultValue = kvdbStandardTextStyleId(record.database);
    canFix = !record.defaultValue.isNull();
  }
  reportAndFix(record, problem, KvString(u"Standard"), canFix);
}

void kvdbCheckLayerVar(Record& record, bool allowNull) {
  checkStandardDefault(
      record, allowNull, [&](const KvDbSysVarIdCheck& c) { c.checkLayer(allowNull); },
      kvdbBuiltinClass(kLayerRecordType), KvString(u"0"),
      [&] { return kvdbZeroLayerId(record.database); });
}

void kvdbCheckLinetypeVar(Record& record, bool allowNull) {
  checkStandardDefault(
      record, allowNull, [&](const KvDbSysVarIdCheck& c) { c.checkLinetype(allowNull); },
      kvdbBuiltinClass(kLinetypeRecordType), KvString(u"ByLayer"),
      [&] { return record.database->byLayerLinetypeId(); });
}

void kvdbCheckDimStyleVar(Record& record) {
  checkStandardDefault(
      record, false, [](const KvDbSysVarIdCheck& c) { c.checkDimStyle(); },
      kvdbBuiltinClass(kDimStyleRecordType),
      KvString(isMetric(record.database) ? u"ISO-25" : u"Standard"),
      [&] { return kvdbStandardDimStyleId(record.database); });
}

void kvdbCheckMaterialVar(Record& record) {
  checkGivenDefault(
      record, true, [](const KvDbSysVarIdCheck& c) { c.checkMaterial(); },
      registeredClass(u"AcDbMaterial"), kMsgSetToByLayer);
}

void kvdbCheckUcsVar(Record& record) {
  checkGivenDefault(
      record, true, [](const KvDbSysVarIdCheck& c) { c.checkUcs(); },
      kvdbBuiltinClass(kUcsRecordType), kMsgSetToNull);
}

void kvdbCheckMlineStyleVar(Record& record) {
  checkStandardDefault(
      record, false, [](const KvDbSysVarIdCheck& c) { c.checkMlineStyle(); },
      kvdbBuiltinClass(kMlineStyleType), KvString(u"Standard"),
      [&]() -> KvDbObjectId {
        const KvDbObjectId dictionaryId =
            record.database->databaseImpl()->header_.ids.mlineStyleDictionary;
        if (dictionaryId.isNull()) return KvDbObjectId();
        const KvDbDictionaryPtr styles =
            KvDbDictionary::cast(dictionaryId.openOrThrow(KvDb::openForReading).get());
        // The multiline style class that would make a missing "Standard" is not part of the
        // core; without the style there is nothing to repair with.
        return styles->idFor(KvString(u"Standard"));
      });
}

void kvdbCheckTableStyleVar(Record& record) {
  checkGivenDefault(
      record, true, [](const KvDbSysVarIdCheck& c) { c.checkTableStyle(); },
      registeredClass(u"AcDbTableStyle"), kMsgSetToNull);
}

void kvdbCheckMLeaderStyleVar(Record& record) {
  checkGivenDefault(
      record, true, [](const KvDbSysVarIdCheck& c) { c.checkMLeaderStyle(); },
      registeredClass(u"AcDbMLeaderStyle"), kMsgSetToNull);
}

void kvdbCheckDetailViewStyleVar(Record& record) {
  checkGivenDefault(
      record, true, [](const KvDbSysVarIdCheck& c) { c.checkDetailViewStyle(); },
      registeredClass(u"AcDbDetailViewStyle"), kMsgSetToNull);
}

void kvdbCheckSectionViewStyleVar(Record& record) {
  checkGivenDefault(
      record, true, [](const KvDbSysVarIdCheck& c) { c.checkSectionViewStyle(); },
      registeredClass(u"AcDbSectionViewStyle"), kMsgSetToNull);
}

void kvdbCheckVisualStyleVar(Record& record) {
  checkGivenDefault(
      record, true, [](const KvDbSysVarIdCheck& c) { c.checkVisualStyle(); },
      registeredClass(u"AcDbVisualStyle"), kMsgSetToNull);
}
