// Checks of the header variables that name a record or an object, and the report-and-repair
// step that the header audit's checkers of every value kind share.
#pragma once

#include <cstdint>

#include "KvCmColor.h"
#include "KvDbObjectId.h"
#include "KvString.h"

class KvDbAuditInfo;
class KvDbDatabase;
class KvDbObject;

// What one check of one header variable needs: the value found, where it is stored, what a
// repair stores, and the two texts that name the problem in the audit report. The texts come
// from the host's message table: for a variable kept by an object, the object's description and
// the variable's name; otherwise "Database header" and "System Variable "NAME"".
struct KvDbHeaderAuditReport {
  KvDbHeaderAuditReport(const KvString& name, KvDbDatabase* database, KvDbAuditInfo* info,
                        const KvDbObject* object = nullptr);
  KvString variableName;
  KvDbDatabase* database;
  KvDbAuditInfo* auditInfo;
  KvString reportName;
  KvString reportValue;
};

// The target must stay valid for the record's life; a repair writes it directly, without the
// setters' checks, notifications or undo.
template <class T>
struct KvDbHeaderAuditRecord : KvDbHeaderAuditReport {
  KvDbHeaderAuditRecord(const KvString& name, KvDbDatabase* database, KvDbAuditInfo* info,
                        T* target, T defaultValue, const KvDbObject* object = nullptr)
      : KvDbHeaderAuditReport(name, database, info, object),
        value(*target),
        target(target),
        defaultValue(defaultValue) {}
  T value;
  T* target;
  T defaultValue;
};

// Counts one error found, prints it (report name and value, the validation text, the default
// text) and, when the audit is fixing, counts it fixed and stores the default into the target.
void kvdbReportAndFixReal(KvDbHeaderAuditRecord<double>& record, const KvString& validation,
                          const KvString& defaultText);
void kvdbReportAndFixBool(KvDbHeaderAuditRecord<bool>& record, const KvString& validation,
                          const KvString& defaultText);
void kvdbReportAndFixInt16(KvDbHeaderAuditRecord<int16_t>& record, const KvString& validation,
                           const KvString& defaultText);
void kvdbReportAndFixColor(KvDbHeaderAuditRecord<KvCmColor>& record, const KvString& validation,
                           const KvString& defaultText);
void kvdbReportAndFixId(KvDbHeaderAuditRecord<KvDbObjectId>& record, const KvString& validation,
                        const KvString& defaultText);

// The checks of id-valued variables. Each validates the id against its table or dictionary of
// the record's database and checks the class of the object it opens; any KvError of that is
// reported (never passed on). Where the default is the drawing's standard record, the check
// finds it when fixing and stores it; errors finding that default pass through. allowNull lets
// the null id pass where the variable otherwise needs a record.
void kvdbCheckTextStyleVar(KvDbHeaderAuditRecord<KvDbObjectId>& record,
                           bool allowNull);                                           // TEXTSTYLE
void kvdbCheckLayerVar(KvDbHeaderAuditRecord<KvDbObjectId>& record, bool allowNull);  // CLAYER
void kvdbCheckLinetypeVar(KvDbHeaderAuditRecord<KvDbObjectId>& record, bool allowNull);  // CELTYPE
void kvdbCheckDimStyleVar(KvDbHeaderAuditRecord<KvDbObjectId>& record);                  // DIMSTYLE
void kvdbCheckMaterialVar(KvDbHeaderAuditRecord<KvDbObjectId>& record);      // CMATERIAL
void kvdbCheckUcsVar(KvDbHeaderAuditRecord<KvDbObjectId>& record);           // the UCS names
void kvdbCheckMlineStyleVar(KvDbHeaderAuditRecord<KvDbObjectId>& record);    // CMLSTYLE
void kvdbCheckTableStyleVar(KvDbHeaderAuditRecord<KvDbObjectId>& record);    // CTABLESTYLE
void kvdbCheckMLeaderStyleVar(KvDbHeaderAuditRecord<KvDbObjectId>& record);  // CMLEADERSTYLE
void kvdbCheckDetailViewStyleVar(KvDbHeaderAuditRecord<KvDbObjectId>& record);
void kvdbCheckSectionViewStyleVar(KvDbHeaderAuditRecord<KvDbObjectId>& record);
void kvdbCheckVisualStyleVar(KvDbHeaderAuditRecord<KvDbObjectId>& record);  // the *VS variables

// The drawing's standard records, looked up by name (null when missing): text style "Standard",
// and the dimension style "ISO-25" (MEASUREMENT metric) or "Standard". KvError_NotThatKindOfClass,
// or the open's error, when the table cannot be opened as one. Layer "0": kvdbZeroLayerId.
KvDbObjectId kvdbStandardTextStyleId(KvDbDatabase* database);
KvDbObjectId kvdbStandardDimStyleId(KvDbDatabase* database);
