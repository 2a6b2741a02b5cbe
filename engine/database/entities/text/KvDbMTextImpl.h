// The data of an MText: the layout parameter block, the column record and the entity's own
// fields. The layout outputs (actual sizes, extents) are kept exactly as files give them: no
// layout engine recomputes them here.
#ifndef KV_DB_MTEXT_IMPL_H
#define KV_DB_MTEXT_IMPL_H

#include <cstdint>
#include <memory>
#include <vector>

#include "KvArray.h"
#include "KvCmColor.h"
#include "KvDbEntityImpl.h"
#include "KvDbObjectId.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvString.h"

class KvAuditInfo;
class KvGeMatrix3d;
class KvGiViewport;
class KvDbMText;
class KvDbMTextObjectContextData;
struct TextProps;
class KvResBuf;
struct KvMTextLayoutCache;

// The parameters an MText hands to a layout, with the layout's outputs.
struct KvMTextRendererData {
  double referenceWidth = 0.0;  // 0: no wrapping
  double definedHeight = 0.0;
  double textHeight = 0.0;
  double lineSpacingFactor = 1.0;
  double actualHeight = 0.0;
  double actualWidth = 0.0;
  double topHeight = 0.0;
  double bottomDepth = 0.0;
  // Checksum of the contents as an older file stored them, kept while that file is upgraded.
  double contentsChecksum = 0.0;
  KvGePoint3d location;
  KvGePoint3d textExtents[2] = {KvGePoint3d(0, 0, 0), KvGePoint3d(0, 0, 0)};
  KvGeVector3d xDirection{1.0, 0.0, 0.0};
  KvGeVector3d normal{0.0, 0.0, 1.0};
  // No 8-bit copy of the contents rides along beside them: nothing in the engine reads one.
  KvString contents;
  // Per draw: the viewport whose axes orient paper-oriented annotative text, with TILEMODE.
  KvGiViewport* paperViewport = nullptr;
  uint8_t tileModeOn = 1;
  uint8_t paperOriented = 0;
  int32_t lastColumnIndex = 1;
  uint16_t lineSpacingStyle = 1;
  uint8_t attachment = 1;
  uint8_t flowDirection = 1;
  // Per draw: the contents hold the code text of the MText's field.
  uint8_t hasFieldContents = 0;
  uint8_t isVertical = 0;
  uint8_t insideTable = 0;
  uint8_t columnLayout = 0;

  // The text's axes (y = normal x x, unit unless about zero); paper-oriented text takes them
  // from the viewport. rotation, when given, receives the matrix that turns points of the
  // unrotated frame about the location into place.
  void computeAxes(KvGeVector3d& xAxis, KvGeVector3d& yAxis, KvGeVector3d& normalOut,
                   KvGeMatrix3d* rotation = nullptr) const;

  // Attachment rows and columns: 3 top, 2 middle, 1 bottom; 0 left, 1 centre, 2 right. A value
  // outside 1..9 counts as top left.
  int32_t verticalMode() const;
  int32_t horizontalMode() const;
  // Move the attachment within its row or column; other values raise eNotApplicable.
  void assignHorizontalMode(int32_t mode);
  void assignVerticalMode(int32_t mode);
  // A direction read from a file: not of unit length (within 1e-10) it is normalised, or
  // replaced by (1,0,0) when it is almost zero; the repair is reported to the audit information.
  void assignDirectionFromFile(const KvGeVector3d& direction, KvAuditInfo* audit, KvDbObjectId id);
  void assignNormalFromFile(const KvGeVector3d& normal, KvAuditInfo* audit, KvDbObjectId id);
};

// Column settings; copies share the arrays.
struct MTextColumnData {
  double gutter = 0.0;
  double columnWidth = 0.0;
  double lastColumnHeight = 0.0;
  KvArray<double> columnHeights;
  KvArray<double> columnActualWidths;
  KvArray<double> columnActualHeights;
  // While an MText split into several entities is saved: the entities of the later columns.
  KvArray<KvDbObjectId> columnEntityIds;
  // The contents of each column, as the column layout cuts them.
  KvArray<KvString> columnTexts;
  int32_t columnCount = 0;
  int32_t columnType = 0;  // 0 none, 1 static, 2 dynamic
  uint8_t autoHeight = 0;
  uint8_t flowReversed = 0;

  // The most columns an MText has; counts read from files are brought into 0..kMaxColumns
  // before anything is sized from them (0 stays: files write it for dynamic columns of
  // automatic height).
  static constexpr int32_t kMaxColumns = 100;
  static int32_t clampedCount(int64_t count) {
    return count < 0 ? 0 : count > kMaxColumns ? kMaxColumns : int32_t(count);
  }
};

// Background flag bits.
namespace KvMTextBackground {
inline constexpr uint8_t kFill = 0x01;
inline constexpr uint8_t kUseDrawingColor = 0x02;
inline constexpr uint8_t kTextFrame = 0x10;
}  // namespace KvMTextBackground

class KvDbMTextImpl : public KvDbEntityImpl {
 public:
  KvDbMTextImpl();
  ~KvDbMTextImpl() override;

  static KvDbMTextImpl* of(const KvDbMText* mtext);

  // True when the style is the database's first text style; a null style takes that one first.
  // eNoDatabase without a database.
  bool isFirstTextStyle();
  // The first record of the text style table; null without database or records.
  static KvDbObjectId firstTextStyleOf(KvDbDatabase* database);
  // The style's name, the first text style's when the id is null; empty when it cannot open.
  // The database stands in for the entity's while it has none (during a load).
  KvString styleName(KvDbDatabase* database = nullptr) const;
  // Every change of what the layout depends on drops the cached layout; the next drawing or
  // size query lays the text out again.
  void resetLayout() { layoutCache_.reset(); }
  // The column width sum of the total width with columns, else the reference width.
  double totalWidth() const;

  void audit(KvDbObject* self, KvAuditInfo& info) override;
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  // A representation of one scale (a multiline text's context data) gives its placement, frame
  // sizes and, when it has columns, its column settings; other data change nothing.
  void applyContextData(KvDbObject* self, KvDbObjectContextData* data) override;
  // Gives every representation the transformation the entity's own block is about to take:
  // each is loaded into the block, transformed there and takes the result back, and the block
  // is then as before. The text an attribute holds follows its attribute instead.
  void transformContextData(KvDbObject* self, const KvGeMatrix3d& matrix, bool mirrorText);
  // Lays the text out as a representation describes it: data (the entity's block, or a copy
  // of it) takes the representation's placement, frame and columns, at the height the current
  // scale gives the text, and receives the layout's sizes; the layout cache is left alone.
  // Dynamic columns with manual heights are counted afresh when data's last column index is 0.
  bool layoutForContext(const KvDbMText& self, const KvDbMTextObjectContextData& representation,
                        KvMTextRendererData& data, std::vector<TextProps>* fragments) const;
  // Before a save, the default scale's representation takes the entity's column settings (the
  // entity holds that scale's values; other scales keep their own); after a 2018 load the
  // entity takes them from it. Nothing happens without a default representation.
  void syncDefaultRepresentationColumns(KvDbObject* self);
  void takeDefaultRepresentationColumns();
  // Dynamic columns with manual heights claim no more columns than their contents fill: a file
  // may name more. Left-attached texts keep the count they were read with.
  void fitDynamicColumns(KvDbObject* self);

  // Contents read from a file before 2007 decoded again segment by segment, each in the code
  // page its font implies (the reader decoded them whole in DWGCODEPAGE).
  void refreshContentsAfterLoad();

  // Transforms one parameter block (the entity's own); mirrorText keeps mirrored text mirrored.
  void transformData(const KvGeMatrix3d& matrix, bool mirrorText);

  // Round-trip blocks of the "ACAD" extended data (see KvDbMTextConversion.cpp). The writers
  // append a block at the chain's end; the readers start on the begin marker and return the
  // item after the end marker (null at the chain's end), storing what they read when apply is
  // set. A block off its layout raises eInvalidResBuf.
  void writeLineSpacingRecord(KvResBuf* chain) const;
  void writeBackgroundRecord(KvResBuf* chain) const;
  void writeDefinedHeightRecord(KvResBuf* chain) const;
  void writeColumnInfoRecord(KvResBuf* chain) const;
  // The column settings block for an older version, and the columns as one MText each.
  void splitColumnsForSave(KvDbObject* self, KvResBuf* chain);
  // What the cut of the contents into columns depends on besides the contents: the column
  // settings, the sizes, the attachment and the style.
  KvString columnCutKey() const;
  KvSmartPtr<KvResBuf> readLineSpacingRecord(KvResBuf* begin, bool apply);
  KvSmartPtr<KvResBuf> readBackgroundRecord(KvResBuf* begin, bool apply);
  KvSmartPtr<KvResBuf> readDefinedHeightRecord(KvResBuf* begin, bool apply);
  KvSmartPtr<KvResBuf> readColumnInfoRecord(KvResBuf* begin, bool apply);
  KvSmartPtr<KvResBuf> readColumnsRecord(KvResBuf* begin, bool apply);
  KvSmartPtr<KvResBuf> readTextBordersRecord(KvResBuf* begin, bool apply);
  // A contents xrecord: the checksum (40) and the text in group 1 chunks of at least 250 code
  // units, cut between whole characters.
  static void writeContentsXrecord(KvDbObject* object, const KvString& key, const KvString& text,
                                   double checksum);
  // True when the xrecord's data was dealt with and the xrecord is to be erased. With the
  // MText and the xrecord given, a text field the xrecord owns (group 360) becomes the MText's
  // "TEXT" field when the contents are restored.
  // The file's version and kind decide whether the record is to be trusted at all.
  bool restoreFromContentsXrecord(const KvResBuf* data, bool& restored, KvDbObject* self = nullptr,
                                  KvDbObjectId xrecordId = KvDbObjectId(),
                                  KvDb::DwgVersion version = KvDb::kDwgAC1009, int32_t format = 0);

  KvMTextRendererData data_;
  KvDbObjectId textStyleId_;
  double backgroundScaleFactor_ = 1.5;
  KvCmColor backgroundColor_{KvCmEntityColor::kNone};
  uint32_t backgroundTransparency_ = 0;
  uint8_t backgroundFlags_ = 0;
  MTextColumnData columns_;
  // The contents in the simplified form last made for an older file version.
  KvString legacyContents_;
  // Carried through R2018 DWG files with the embedded representation.
  KvDbObjectId embeddedReferenceId_;
  uint16_t embeddedVersion_ = 4;
  uint8_t embeddedIsDefault_ = 1;
  uint8_t heldByAttribute_ = 0;
  uint8_t isColumnPart_ = 0;
  // The column settings (columnCutKey) under which columns_.columnTexts were cut, or taken from
  // an older file's column entities; texts cut under other settings are cut again.
  KvString columnTextsKey_;
  // The placed fragments and sizes of the last layout (KvDbMTextDrawing.cpp); null until a
  // drawing or a size query fills it. A cache once made is never changed, only replaced, so
  // copies of the data may share it.
  std::shared_ptr<const KvMTextLayoutCache> layoutCache_;
};

// Contents cut for DXF groups and xrecords: chunks that end at the first character boundary at
// which they hold at least 250 units (UTF-16 units, or the bytes of the code page's narrow form
// when one is given). An escape ("\U+XXXX", "\M+NXXXX") or a "%%" code is one character. The
// last chunk may be empty when the text ends exactly at a boundary; text shorter than 250 units
// is one chunk.
KvArray<KvString> kvdbMTextContentChunks(const KvString& text, KvCodePage narrowCodePage,
                                         bool narrow);

#endif  // KV_DB_MTEXT_IMPL_H
