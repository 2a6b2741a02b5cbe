// The state of a dimension style record.
#ifndef KV_DB_DIM_STYLE_TABLE_RECORD_IMPL_H
#define KV_DB_DIM_STYLE_TABLE_RECORD_IMPL_H

#include <cstdint>
#include <utility>

#include "KvCmColor.h"
#include "KvDbDimVarSet.h"
#include "KvDbSymbolTableImpl.h"
#include "KvString.h"

class KvDbDimStyleTableRecord;

class KvDbDimStyleTableRecordImpl : public KvDbSymbolTableRecordImpl {
 public:
  static KvDbDimStyleTableRecordImpl* of(const KvDbObject* record);

  // Clearing the modified state also clears variablesChanged_.
  void setModified(bool modified) override;
  // The record checks, the variable set's checks, and DIMLFAC 0 (repaired to 1).
  void audit(KvDbObject* self, KvAuditInfo& info) override;
  // Parks what the target version cannot hold: per-variable extended data for R2000 to R2004,
  // round-trip lists in "ACAD_XREC_ROUNDTRIP" for R2007 and older (when the host keeps
  // round-trip data).
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  // The load's after-read conversion of the record: convertAfterLoad, lenient while a
  // recovering read (audit not null) will audit the drawing afterwards.
  void composeForLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version,
                      KvAuditInfo* audit) override;
  // Takes the parked values back (the round-trip lists, then the per-variable extended data of
  // R2000 to R2004 files), derives what old files do not carry (DIMLDRBLK up to R14, DIMLUNIT and
  // DIMFRAC from LUNITS up to R12, unless an R14 list came with the file), and opens the text
  // style. A text style that does not open is named to the host as a warning unless lenient.
  void convertAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version, bool lenient);
  // The same conversion for callers that reach the record directly (lenient).
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;

  // A file, copy or bag filer has read the fields, or a setter has run.
  void markChanged() {
    ++changeCount_;
    variablesChanged_ = true;
  }

  // The per-variable extended data of R2000 to R2004 files, one application each. A write
  // replaces the application's data when its value needs it; a read takes the value back and
  // removes the application's data.
  void writeTextFillXData(KvDbDimStyleTableRecord* self);
  void writeDimextEnabledXData(KvDbDimStyleTableRecord* self);
  void writeDimextLengthXData(KvDbDimStyleTableRecord* self);
  void writeArcLengthSymbolXData(KvDbDimStyleTableRecord* self);
  void writeJogAngleXData(KvDbDimStyleTableRecord* self);
  void writeDimLinetypeXData(KvDbDimStyleTableRecord* self);
  void writeDimExt1LinetypeXData(KvDbDimStyleTableRecord* self);
  void writeDimExt2LinetypeXData(KvDbDimStyleTableRecord* self);
  void readTextFillXData(KvDbDimStyleTableRecord* self);
  void readDimextEnabledXData(KvDbDimStyleTableRecord* self);
  void readDimextLengthXData(KvDbDimStyleTableRecord* self);
  void readArcLengthSymbolXData(KvDbDimStyleTableRecord* self);
  void readJogAngleXData(KvDbDimStyleTableRecord* self);
  void readDimLinetypeXData(KvDbDimStyleTableRecord* self);
  void readDimExt1LinetypeXData(KvDbDimStyleTableRecord* self);
  void readDimExt2LinetypeXData(KvDbDimStyleTableRecord* self);

  // The style's own texts and text fill colour, reached with no check of the record's open
  // state, no validation, no undo and no notice: callers that need any of that do it first. A
  // getter hands out a copy, which later changes on either side leave apart.
  void setDimapost(KvString value) { vars_.dimapost = std::move(value); }
  void setDimpost(KvString value) { vars_.dimpost = std::move(value); }
  KvCmColor dimtfillclr() const { return vars_.dimtfillclr; }
  KvString dimmzs() const { return vars_.dimmzs; }
  void setDimmzs(KvString value) { vars_.dimmzs = std::move(value); }
  KvString dimaltmzs() const { return vars_.dimaltmzs; }
  void setDimaltmzs(KvString value) { vars_.dimaltmzs = std::move(value); }

  KvDbDimVarSet vars_;
  // Grows with every setter call and every read of the fields from a file; not filed.
  int32_t changeCount_ = 0;
  bool variablesChanged_ = false;
};

#endif  // KV_DB_DIM_STYLE_TABLE_RECORD_IMPL_H
