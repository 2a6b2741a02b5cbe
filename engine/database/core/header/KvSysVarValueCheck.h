// The value checks of system and header variables that need more than the value: a record of
// one of the drawing's tables, an entry of one of its style dictionaries, a range with its own
// test. A check is made on the spot for one proposed value and thrown away; a refused value
// raises KvError_InvalidSysvarValue naming the variable ("Cannot set NAME to that value."),
// before the caller has changed anything.
#ifndef KV_SYS_VAR_VALUE_CHECK_H
#define KV_SYS_VAR_VALUE_CHECK_H

#include <cstdint>

#include "KvDbObjectId.h"
#include "KvString.h"

class KvDbDatabase;

class KvSysVarValueCheck {
 public:
  // The name must outlive the check (setters pass their constant text). The database may be
  // null: the id's own database is used then.
  KvSysVarValueCheck(const KvChar* name, KvDbDatabase* database, KvDbObjectId id)
      : text_(name), database_(database), id_(id) {}
  KvSysVarValueCheck(const KvString& name, KvDbDatabase* database, KvDbObjectId id)
      : owned_(name), text_(nullptr), database_(database), id_(id) {}

  KvString name() const { return text_ ? KvString(text_) : owned_; }
  KvDbObjectId id() const { return id_; }
  // The held database, else the id's; the invalid-value error when there is neither.
  KvDbDatabase* requireDatabase() const;
  [[noreturn]] void refuse() const;

  // The id must be a live record of the table, which is opened for read: a table that does not
  // open raises KvError_WithId, an object that is no symbol table KvError_NotThatKindOfClass.
  // The null id passes when acceptNull is set. An erased record is refused: a header variable
  // naming it would name nothing once the drawing is saved.
  void requireSymbolTableRecord(KvDbObjectId tableId, bool acceptNull) const;
  // The id must be the value of an entry of the dictionary, which is opened for read (does not
  // open: KvError_WithId; no dictionary: KvError_NotThatKindOfClass). The null id never is.
  void requireDictionaryEntry(KvDbObjectId dictionaryId) const;

  // Records of the database's tables. CLAYER, CELTYPE, TEXTSTYLE and DIMSTYLE pass false.
  void requireLayerRecord(bool acceptNull) const;
  void requireLinetypeRecord(bool acceptNull) const;
  void requireTextStyleRecord(bool acceptNull) const;
  void requireDimStyleRecord(bool acceptNull = false) const;
  // UCSNAME, PUCSNAME, UCSBASE, PUCSBASE: the null id (the world) or a UCS record.
  void requireUcsRecord() const;
  // The null id or a block record.
  void requireBlockRecordOrNull() const;

  // Entries of dictionaries that the lookup makes when they are missing; what it made stays,
  // whatever the verdict. The null id fails.
  void requireLayout() const;            // CTAB: "ACAD_LAYOUT"
  void requireMlineStyle() const;        // CMLSTYLE: "ACAD_MLINESTYLE", made with "Standard"
  void requireTableStyle() const;        // CTABLESTYLE: "ACAD_TABLESTYLE"
  void requireMLeaderStyle() const;      // CMLEADERSTYLE: "ACAD_MLEADERSTYLE"
  void requireDetailViewStyle() const;   // CVIEWDETAILSTYLE: "ACAD_DETAILVIEWSTYLE"
  void requireSectionViewStyle() const;  // CVIEWSECTIONSTYLE: "ACAD_SECTIONVIEWSTYLE"
  // The null id passes; any other must be an entry of the dictionary.
  void requirePlotStyleNameOrNull() const;  // CEPSNID: "ACAD_PLOTSTYLENAME", made when missing
  void requireVisualStyleOrNull() const;    // "ACAD_VISUALSTYLE", made when missing
  // CMATERIAL: the null id passes; any other must be an entry of "ACAD_MATERIAL", made when
  // missing (with the standard materials when the objects module is loaded), which stays although
  // the value may then be refused. Without a named objects dictionary only the null id passes.
  void requireMaterialOrNull() const;

  // Both bounds included, compared exactly; a value that is not a number lies in no range.
  static void requireRealInRange(const KvChar* name, double value, double lower, double upper);
  // ANNOTATIVEDWG: everything is refused while the database holds an ANNOTATIVEDWG lock, else
  // 0 or 1.
  static void requireAnnotativeDwgValue(const KvChar* name, const KvDbDatabase& database,
                                        int32_t value);
  // MLEADERSCALE: not negative, and only 0 while the current multileader style (CMLEADERSTYLE,
  // when it opens as "AcDbMLeaderStyle") is annotative. Without a database nothing passes.
  static void requireMLeaderScale(const KvChar* name, KvDbDatabase* database, double value);

 private:
  KvString owned_;
  const KvChar* text_;
  KvDbDatabase* database_;
  KvDbObjectId id_;
};

#endif  // KV_SYS_VAR_VALUE_CHECK_H
