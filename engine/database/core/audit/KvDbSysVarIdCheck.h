// Checks that the value of an id-valued header variable points into the container that holds
// such objects in the same drawing. A failed check throws the variable's invalid-value error
// ("Cannot set NAME to that value.") before the caller has changed anything.
#pragma once

#include "KvDbObjectId.h"
#include "KvString.h"

class KvDbDatabase;

class KvDbSysVarIdCheck {
 public:
  // database may be null: the id's own database is used then.
  KvDbSysVarIdCheck(const KvString& name, KvDbDatabase* database, KvDbObjectId id)
      : name_(name), database_(database), id_(id) {}

  const KvString& name() const { return name_; }
  KvDbObjectId id() const { return id_; }
  // The held database, else the id's; the invalid-value error when neither exists.
  KvDbDatabase* requireDatabase() const;

  // Passes when the dictionary (opened for read; KvError_NotThatKindOfClass when it is not a
  // KvDbDictionary) holds the id under some key.
  void requireEntryOf(KvDbObjectId dictionaryId) const;
  // Passes for the null id when allowNull is set; otherwise the table (opened for read;
  // KvError_NotThatKindOfClass when it is not a symbol table) must own the id as a record that
  // is not erased.
  void requireRecordOf(KvDbObjectId tableId, bool allowNull) const;

  // One check per variable; the null id passes where the variable can be unset.
  void checkTextStyle(bool allowNull) const;  // TEXTSTYLE
  void checkLayer(bool allowNull) const;      // CLAYER
  void checkLinetype(bool allowNull) const;   // CELTYPE
  void checkDimStyle() const;                 // DIMSTYLE; the null id fails
  void checkUcs() const;  // UCSNAME, PUCSNAME, UCSBASE, PUCSBASE; the null id (world) passes
  // The dictionaries below are made when missing, except the multiline style and plot style
  // name dictionaries, which only a new drawing's defaults make: without them no id passes.
  void checkMaterial() const;          // CMATERIAL; the null id passes
  void checkMlineStyle() const;        // CMLSTYLE
  void checkPlotStyleName() const;     // CEPSNID; the null id passes
  void checkTableStyle() const;        // CTABLESTYLE
  void checkMLeaderStyle() const;      // CMLEADERSTYLE
  void checkDetailViewStyle() const;   // CVIEWDETAILSTYLE
  void checkSectionViewStyle() const;  // CVIEWSECTIONSTYLE
  void checkVisualStyle() const;       // INTERFEREOBJVS, INTERFEREVPVS, DRAGVS; the null id passes
  // MLEADERSCALE (the check's id is unused): a negative value fails, and so does any value but 0
  // while the current multileader style (CMLEADERSTYLE as "AcDbMLeaderStyle") is annotative.
  void checkMLeaderScale(double value) const;

 private:
  [[noreturn]] void fail() const;
  KvString name_;
  KvDbDatabase* database_;
  KvDbObjectId id_;
};

// The same checks as free functions, for the dimension code and the layout setters.
void kvdbCheckIdInDictionary(const KvDbSysVarIdCheck& check, KvDbObjectId dictionaryId);
void kvdbCheckIdInTable(const KvDbSysVarIdCheck& check, KvDbObjectId tableId, bool allowNull);
