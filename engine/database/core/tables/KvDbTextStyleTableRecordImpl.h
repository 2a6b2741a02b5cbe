// The state of a text style record.
#ifndef KV_DB_TEXT_STYLE_TABLE_RECORD_IMPL_H
#define KV_DB_TEXT_STYLE_TABLE_RECORD_IMPL_H

#include <cstdint>

#include "KvDbFileDependencyLink.h"
#include "KvDbFontFileNames.h"
#include "KvDbSymbolTableImpl.h"
#include "KvGiTextStyle.h"

// Bits of the text style's record flags byte beside the base's.
namespace KvDbTextStyleFlags {
inline constexpr uint8_t kShapeFile = 0x01;
inline constexpr uint8_t kVertical = 0x04;
}  // namespace KvDbTextStyleFlags

// Bits of the generation flags (DWG byte, DXF group 71).
namespace KvDbTextGeneration {
inline constexpr uint8_t kBackwards = 0x02;
inline constexpr uint8_t kUpsideDown = 0x04;
}  // namespace KvDbTextGeneration

// The record's properties are those of its drawing-interface style, except the TrueType
// description: the style's typeface setter also drops the font file names, so the record keeps
// typeface and descriptor itself and hands them to the styles it fills.
class KvDbTextStyleTableRecordImpl : public KvDbSymbolTableRecordImpl, public KvGiTextStyle {
 public:
  static KvDbTextStyleTableRecordImpl* of(const KvDbObject* record);
  KvDbTextStyleTableRecordImpl();

  bool isShapeFile() const { return (flags_ & KvDbTextStyleFlags::kShapeFile) != 0; }

  // Shape files go without a name: DXF gets an empty one and any name is accepted.
  KvString nameForDxf() const override;
  int32_t findInvalidNameChar(const KvString& name, bool allowAsterisk) const override;
  // A shape file's empty name is its normal state, not a finding.
  void auditName(KvDbObject* self, KvAuditInfo& info) override {
    if (!isShapeFile()) KvDbSymbolTableRecordImpl::auditName(self, info);
  }
  bool composeXrefName(int32_t contextKind, int32_t mode, const KvString& baseName, int32_t number,
                       const KvString& xrefName) override;
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  // A shape file has no name to find its external reference by: one that depends on an external
  // reference and was not given its block by the linetypes that use it belongs to none, and its
  // id is marked erased.
  void resolveXrefBlockFromName(const KvDbSymbolTable* blockTable) override;
  // The last height must be positive, the width factor within 0.01 to 100 and a fixed text size
  // 0 or positive; each finding is counted and, when fixing, repaired.
  void audit(KvDbObject* self, KvAuditInfo& info) override;

  // Replaces the "ACAD" extended data by the TrueType description, or removes it when there is
  // none.
  void syncTrueTypeXData(KvDbObject* self);
  // Takes typeface (1000) and descriptor (1071) from the "ACAD" extended data; the last of each
  // wins.
  void applyTrueTypeXData(const KvDbObject* self);
  void applyPendingTrueTypeXData(const KvDbObject* self) {
    if (trueTypeXDataPending_) applyTrueTypeXData(self);
  }
  uint8_t generationFlags() const;
  void putGenerationFlags(uint8_t flags);

  // The fonts as the record names them.
  KvDbFontDescription fontDescription() const {
    return {fontFileName(), typeface_, bigFontFileName(), descriptor_};
  }
  // Brings both dependency links to the files the fonts name now, registered with the database
  // (nothing without one).
  void updateFontDependencies(KvDbDatabase* database);

  // What text in the style measures by: the fonts and their description, the fixed height,
  // width factor, slant and the vertical, backwards and upside-down flags, as one text.
  KvString metricsKey(const KvDbObject* self);
  // Called before anything the key holds may change while the record is open: the first call
  // of an opening keeps the key as it was for the close to compare.
  void noteMetricsBefore(const KvDbObject* self) {
    if (!metricsNoted_) metricsBefore_ = metricsKey(self);
    metricsNoted_ = true;
  }

  KvString typeface_;
  uint32_t descriptor_ = 0;
  double priorSize_ = 0.2;
  int32_t changeCount_ = 0;
  // Raised by a close whose record measures text otherwise than when it was opened (never
  // while a drawing is read): text aligned under an older stamp is aligned again before it is
  // drawn. Not filed: a record read from a file starts at 0, like the text read with it.
  int32_t metricsStamp_ = 0;
  KvString metricsBefore_;
  bool metricsNoted_ = false;
  // A file's DWG fields were read; the extended data that follows them holds the TrueType
  // description.
  bool trueTypeXDataPending_ = false;
  // The font files' entries in the drawing's file dependencies, under the font feature.
  KvDbFileDependencyLink fontDependency_;
  KvDbFileDependencyLink bigFontDependency_;
};

#endif  // KV_DB_TEXT_STYLE_TABLE_RECORD_IMPL_H
