// The data of a table entity: the block reference's, the table content that every edit changes,
// and the older table model that DWG files before R2010 and every DXF file carry: the table's own
// cell grid with widths, heights and property overrides at table and cell level. The two models
// are brought into agreement before an older-model write (rebuildFromContent) and after an
// older-model read (buildContentFromOwnGrid).
#ifndef KV_DB_TABLE_IMPL_H
#define KV_DB_TABLE_IMPL_H

#include <cstdint>
#include <vector>

#include "KvArray.h"
#include "KvCmColor.h"
#include "KvDbBlockReferenceImpl.h"
#include "KvDbObjectId.h"
#include "KvDbTableLayout.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeVector3d.h"
#include "KvTableVariant.h"
#include "KvValue.h"

class KvDbBlockReference;
class KvDbBlockTableRecord;
class KvDbDwgFiler;
class KvDbLine;
class KvDbDxfFiler;
class KvDbDatabase;
class KvDbTable;
class KvDbTableContent;
class KvDbLinkedTableDataImpl;
class KvDbTableStyle;
class KvTableFormat;
class KvDbSpatialFilter;
class KvResBuf;

// The property ids of the older model's override lists. Table-level grid edges are the 18
// combinations of a row group (0 title, 1 header, 2 data) and an edge kind (0 top, 1 inside
// horizontal, 2 bottom, 3 left, 4 inside vertical, 5 right): edge index = 6 x group + kind.
namespace KvTableProperty {
inline constexpr int32_t kTitleSuppressed = 1;
inline constexpr int32_t kHeaderSuppressed = 2;
inline constexpr int32_t kFlowDirection = 3;
inline constexpr int32_t kHorizontalMargin = 4;
inline constexpr int32_t kVerticalMargin = 5;
// Row properties: the title, header and data rows take id, id + 1, id + 2.
inline constexpr int32_t kContentColor = 6;
inline constexpr int32_t kBackgroundNone = 9;
inline constexpr int32_t kBackgroundColor = 12;
inline constexpr int32_t kAlignment = 15;
inline constexpr int32_t kTextStyle = 18;
inline constexpr int32_t kTextHeight = 21;
inline constexpr int32_t kValueFormat = 24;
inline constexpr int32_t kGridColor = 40;
inline constexpr int32_t kGridLineweight = 70;
inline constexpr int32_t kGridVisibility = 100;
// Cell properties: bit (id - 130) of a cell's override flags.
inline constexpr int32_t kCellAlignment = 130;
inline constexpr int32_t kCellBackgroundNone = 131;
inline constexpr int32_t kCellBackgroundColor = 132;
inline constexpr int32_t kCellContentColor = 133;
inline constexpr int32_t kCellTextStyle = 134;
inline constexpr int32_t kCellTextHeight = 135;
// Cell edges: top, right, bottom, left take id, id + 1, id + 2, id + 3.
inline constexpr int32_t kCellEdgeColor = 136;
inline constexpr int32_t kCellEdgeLineweight = 140;
inline constexpr int32_t kCellEdgeVisibility = 144;
inline constexpr int32_t kCellDataType = 148;
}  // namespace KvTableProperty

struct KvTablePropertyOverride {
  int32_t propertyId = 0;
  KvTableVariant value;
};

// At most one entry per property id: putting replaces the value of the entry with that id or
// appends one.
class KvTableOverrideList {
 public:
  bool fetch(int32_t id, KvTableVariant& value) const;
  bool has(int32_t id) const;
  void put(int32_t id, const KvTableVariant& value);
  void remove(int32_t id);
  void clear() { entries_.clear(); }
  int32_t length() const { return entries_.length(); }
  const KvTablePropertyOverride& at(int32_t i) const { return entries_[i]; }
  bool operator==(const KvTableOverrideList& other) const;

 private:
  KvArray<KvTablePropertyOverride> entries_;
};

struct KvTableCellAttribute {
  KvDbObjectId attributeDefinitionId;
  // 1-based position among the block's attribute definitions that are not constant.
  int16_t index = 0;
  KvString text;
};

// One cell of the own grid.
struct KvTableEntityCell {
  // 1 text cell, 2 block cell.
  int32_t cellType = 1;
  // Edges (1 top, 2 right, 4 bottom, 8 left) with grid data of their own.
  int32_t edgeFlags = 0;
  // Edges whose grid properties come from the neighbour's opposite edge.
  uint8_t sharedEdgeFlags = 0;
  // Inside a merged range and not its top-left cell.
  bool merged = false;
  bool autoFit = false;
  int32_t columnSpan = 1;
  int32_t rowSpan = 1;
  double rotation = 0.0;
  // Text cells: the field that supplies the text; block cells: the block table record.
  KvDbObjectId contentId;
  double blockScale = 1.0;
  KvArray<KvTableCellAttribute> attributes;
  // Bit n for property 130 + n; bits 18 and above are filed only from R2007 on.
  uint32_t overrideFlags = 0;
  int32_t extraFlags = 0;
  KvValue value;
  KvTableOverrideList overrides;

  bool fetchOverride(int32_t id, KvTableVariant& v) const { return overrides.fetch(id, v); }
  bool hasOverride(int32_t id) const { return overrides.has(id); }
  void removeOverride(int32_t id) { overrides.remove(id); }
  // Sets the bit of every entry of the list.
  void collectOverrideFlags();
  // The value's data type as property 148, which goes with every value a cell holds.
  void noteValueType();
  // The text of the value without a table style (the cell text of a text cell).
  KvString valueText() const;
  // The value of an older application's file put back: value and extra flags only when the
  // text checksum still matches (the text was not edited), the flags above bit 17 only when
  // the lower ones are unchanged.
  void restoreRoundTripValue(double checksum, uint32_t savedFlags, int32_t savedExtra,
                             const KvResBuf* chain);

  void readDwg(KvDbDwgFiler& filer);
  // legacyText, when given, is the cell's text in the form of files before R2007 (each piece in
  // the code page of its font) and stands for the value's text.
  void writeDwg(KvDbDwgFiler& filer, KvDbDatabase* database,
                const KvString* legacyText = nullptr) const;
  // True when it stopped at the group 171 of the next cell.
  bool readDxf(KvDbDxfFiler& filer, KvDbDatabase* database);
  // legacyText as for writeDwg, in the characters the DXF filer writes back to its bytes.
  void writeDxf(KvDbDxfFiler& filer, KvDbDatabase* database,
                const KvString* legacyText = nullptr) const;
};

struct KvTableBreakPosition {
  KvGeVector3d offset;
  double height = 0.0;
  // Bit 0: the offset is the part's manual position.
  int32_t flags = 2;
};

struct KvTableBreakRowRange {
  KvGeVector3d offset;
  int32_t firstRow = 0;
  int32_t lastRow = 0;
  // Not filed.
  double height = 0.0;
};

struct KvTableBreakData {
  // 0: not broken; 0x1 on, 0x2 repeat top label rows, 0x4 repeat bottom label rows, 0x8 manual
  // positions, 0x10 manual heights.
  int32_t breakOptions = 0;
  // 1 right, 2 down, 4 left.
  int32_t breakFlowDirection = 1;
  KvArray<KvTableBreakPosition> positions;
  double breakSpacing = 0.99;
  KvArray<KvTableBreakRowRange> rowRanges;
  // The tables split off for the second and later parts when saved for an older version.
  KvArray<KvDbObjectId> reserved;
  int32_t breakValue1 = 0;
  int32_t breakValue2 = 0;
};

// The checksum an older application's edit of a cell text is told by: the sum over the bytes of
// the narrow text of the 1-based position times the byte taken as signed.
double kvAnsiTextChecksum(const KvString& text);

class KvDbTableImpl : public KvDbBlockReferenceImpl {
 public:
  // The content comes from the registered table content class: eNotInitializedYet without it.
  KvDbTableImpl();
  ~KvDbTableImpl() override;

  static KvDbTableImpl* of(const KvDbTable* table);

  // --- own grid --------------------------------------------------------------------------------
  KvTableEntityCell* cellAt(int32_t row, int32_t column);
  const KvTableEntityCell* cellAt(int32_t row, int32_t column) const;
  // 1 data, 2 title, 4 header, from the effective title and header suppression.
  int32_t ownGridRowKind(int32_t row) const;
  // Across an edge (1 above, 2 right, 4 below, 8 left); null outside the grid.
  KvTableEntityCell* neighbourCell(int32_t row, int32_t column, int32_t edge);
  // numRows rows of numColumns default cells, widths and heights sized to match.
  void resetCellGrid();
  // Rows padded or cut to the counts, widths and heights too; the number of changes.
  int32_t evenOutOwnGrid();
  // The counts taken from the content after a size change, the own grid evened out to them, so
  // that its cells, widths and heights never lag behind the counts.
  void takeContentCounts();
  // The range (top, bottom, left, right) of the merge of the own grid that covers the cell.
  bool findMergeOf(int32_t row, int32_t column, int32_t range[4]) const;

  bool fetchTableOverride(int32_t id, KvTableVariant& value) const {
    return tableOverrides.fetch(id, value);
  }
  void putTableOverride(int32_t id, const KvTableVariant& value) { tableOverrides.put(id, value); }
  void removeTableOverride(int32_t id) { tableOverrides.remove(id); }

  // Effective values of the own grid: the override, else the table style.
  bool effectiveTitleSuppressed() const;
  bool effectiveHeaderSuppressed() const;
  int32_t effectiveFlowDirection() const;
  double effectiveHorizontalMargin() const;
  double effectiveVerticalMargin() const;
  // The text style of a cell: its own override, else its row group's, else the table style's for
  // the row kind; null when none of them names one.
  KvDbObjectId effectiveCellTextStyle(int32_t row, int32_t column) const;

  // --- the two models ----------------------------------------------------------------------------
  // The own grid from the content (nothing for an empty content); with limitRowsToBreaks only
  // the rows of the break parts.
  void rebuildFromContent(KvDbTable* owner, bool limitRowsToBreaks);
  // The content from the own grid.
  void buildContentFromOwnGrid(KvDbTable* owner);
  // The own grid's edge setters. edge: 0 top, 1 right, 2 bottom, 3 left; base: the property's
  // id on the top edge (KvTableProperty::kCellEdgeColor, kCellEdgeLineweight,
  // kCellEdgeVisibility). An edge the cell shares keeps its value in the neighbour's opposite
  // edge; an edge of its own marks that opposite edge as shared. eInvalidInput for a cell off
  // the grid.
  void putCellEdgeOverride(int32_t row, int32_t column, int32_t edge, int32_t base,
                           const KvTableVariant& value);
  // The cell's edge value: its own override, else the neighbour's opposite edge when the edge is
  // shared; false when neither holds one (the table level applies).
  bool fetchCellEdgeOverride(int32_t row, int32_t column, int32_t edge, int32_t base,
                             KvTableVariant& value) const;
  // The merge of the own grid anchored at the cell gets the border of the range: top and left
  // from the anchor, right from the top-right cell, bottom from the bottom-left cell, given to
  // every cell of the border through the edge setters (a corner without an override gives
  // nothing). Nothing for a covered cell.
  void mergeOwnGridCells(int32_t top, int32_t bottom, int32_t left, int32_t right);
  // A covered cell of a merge takes, on each edge that lies on the merge's border, the grid
  // overrides of the anchor's same edge (through the neighbour where the anchor shares it).
  void mergeEdgesToCoveredCell(int32_t row, int32_t column, KvTableFormat& format);
  // Flag words from the override lists; overrides of rows that do not exist dropped.
  void normaliseOverrides();
  // The table's style, the database's current one when the table has none; with neither, the
  // content keeps what it has.
  void useCurrentTableStyle(KvDbTable* owner);
  // Rows without a cell style become "_TITLE", "_HEADER" and "_DATA" from the top; a title row
  // whose cells after the first hold nothing is merged across the table. Open for write.
  void applyDefaultRowStyles(KvDbTable* owner);
  // Adds the table to (or removes it from) the persistent reactors of the style, which the caller
  // has open for write, with the style's table-update flag off: that change of the style sends no
  // table an update. The style tells its reactors of a change when it closes, so it is closed
  // here and the flag set again in an open for read. A style that is no table style keeps no flag.
  static void followStyle(KvSmartPtr<KvDbObject>& style, const KvDbObjectId& table, bool follow);

  // --- helpers of layout, breaking and drawing ------------------------------------------------
  // Heights of rows first to last, widths of columns first to last, inclusive; indices outside
  // the content count nothing.
  double sumRowHeights(int32_t first, int32_t last) const;
  double sumColumnWidths(int32_t first, int32_t last) const;
  // A title or header row none of whose merges reach a row of another kind.
  bool isLabelRow(const KvDbTable* owner, int32_t row) const;
  // The label rows a broken table repeats: from row 0 down with break option 0x2, from the last
  // row up with 0x4; 0 for an option that is clear.
  void countLabelRows(const KvDbTable* owner, int32_t& top, int32_t& bottom) const;
  void labelRowHeights(const KvDbTable* owner, double& top, double& bottom) const;
  // The last row that merges starting in the row, and those starting in the rows they cover,
  // reach; the row itself without such merges.
  int32_t lastRowOfMergeBlock(int32_t row) const;
  // Block coordinates to world coordinates for the flow (0 top to bottom, 1 bottom to top): the
  // table's direction turned about its normal, in the normal's frame, moved to the position.
  KvGeMatrix3d blockTransform(const KvDbTable* owner, int32_t flow) const;

  // --- measurement and layout (KvDbTableLayout.cpp) -----------------------------------------
  // One text or field content (content >= 0, natural size, no placement) or the whole cell
  // (content -1, placed inside width x height). Measuring writes to the table only when it is
  // open for write: a formula's value, a fitted block scale.
  static void layoutCellText(const KvDbTable* table, int32_t row, int32_t column, double width,
                             double height, KvCellContentGeometry& result, int32_t content);
  // The formulas of a table open for write evaluated into their cells' stored values, as
  // measuring does, where the block is to stay as it is.
  static void evaluateFormulas(const KvDbTable* table);
  static void layoutCellBlock(const KvDbTable* table, int32_t row, int32_t column, double width,
                              double height, KvCellContentGeometry& result, int32_t content);
  static KvGePoint3d blockOffsetInCell(const KvDbTable* table, int32_t row, int32_t column,
                                       double width, double height, const KvGeExtents3d& extents);
  // Height and width of a cell with several contents; no entity.
  static void measureMultipleContents(const KvDbTable* table, int32_t row, int32_t column,
                                      double width, double height, KvCellContentGeometry& result);
  static void placeStackedVertically(const KvDbTable* table, int32_t row, int32_t column,
                                     double width, double height,
                                     std::vector<KvCellContentGeometry>& records);
  static void placeStackedHorizontally(const KvDbTable* table, int32_t row, int32_t column,
                                       double width, double height,
                                       std::vector<KvCellContentGeometry>& records);
  static void placeFlowing(const KvDbTable* table, int32_t row, int32_t column,
                           std::vector<KvCellContentGeometry>& records);
  static void placeBlockReference(KvDbBlockReference* reference, double x, double y, double z,
                                  double scale);
  // Widths of the columns and heights of the rows the cell spans (its own when not merged).
  static void spannedSize(const KvDbTable* table, int32_t row, int32_t column, double& width,
                          double& height);
  void measureCells(const KvDbTable* table, KvTableLayoutGrid& grid);
  // The stored sizes only (the fast layout of a table being dragged): nothing is measured.
  void collectStoredCellSizes(const KvDbTable* table, KvTableLayoutGrid& grid);
  // Rows and columns grown (never shrunk) to what the grid needs; true when a size changed.
  bool fitRowsAndColumns(KvDbTable* table, const KvTableLayoutGrid& grid);
  // A cell with several contents becomes one "*U" block inserted into the cell.
  void layoutMultipleContents(const KvDbTable* table, int32_t row, int32_t column, double width,
                              double height, KvCellContentGeometry& result);
  // The largest first-content text height and the pick margin (3 in metric drawings).
  void updateTextHeightCache(const KvDbTable* table);

  // --- breaking and block generation (KvDbTableBlock.cpp) ----------------------------------
  // rowRanges recomputed from the break settings; nothing without breaking.
  void computeFragments(const KvDbTable* table);
  // The frame of the generated block in the table's object coordinate system.
  void blockFrame(const KvDbTable* table, KvGeVector3d& x, KvGeVector3d& y, double& rotation) const;

  // --- picking ----------------------------------------------------------------------------------
  // The common hit test: the cell under the ray in table coordinates, its fragment.
  bool hitTestPoint(const KvDbTable* table, const KvGePoint3d& pick, const KvGeVector3d& view,
                    double dx, double dy, int32_t& row, int32_t& column, int32_t& fragment);
  bool isNearGridLine(const KvDbTable* table, int32_t row, int32_t column, double dx, double dy,
                      int32_t fragment) const;
  int32_t hitContentIndex(const KvDbTable* table, int32_t row, int32_t column, double width,
                          double height, double left, double top) const;
  // Corners top-left, top-right, bottom-left, bottom-right of a cell in block coordinates; the
  // cell's fragment.
  int32_t cellCornersInBlock(const KvDbTable* table, int32_t row, int32_t column,
                             KvGePoint3d corners[4]);

  // The table's own transformed copy (direction, sizes and margins go with the matrix), not a
  // reference whose insertion matrix alone is changed: what exploding a block that holds the
  // table puts in its place.
  KvResult transformedCopyBody(const KvDbBlockReference* reference, const KvGeMatrix3d& matrix,
                               KvSmartPtr<KvDbEntity>& copy) const override;
  // The table's block is generated from its cells: a spatial filter in its extension
  // dictionary clips nothing.
  KvSmartPtr<KvDbSpatialFilter> activeSpatialFilter(const KvDbBlockReference* self) const override;
  // A table geometry of numRows x numColumns empty cell records added to the table's database
  // without an owner, its id kept in roundTripIds[1]; nothing when that id is set or the table
  // is in no database.
  void ensureTableGeometry();

  // A content table style that is missing or of another class is reported ("TableStyle (%ls)")
  // and, when fixing, replaced by the database's current one. eNoDatabase outside a database.
  void audit(KvDbObject* self, KvAuditInfo& info) override;
  // --- version conversion ------------------------------------------------------------------------
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  void upgradeAfterLoad(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;
  // The parts of the round-trip record that older files carry: the 2008 part (a content copy,
  // the break settings, a table geometry) and the pre-2007 part (row value formats and a data
  // table of every cell's value, flags and text checksum).
  void writeRoundTrip2008(KvDbTable* owner, int32_t format, KvDb::DwgVersion version);
  void writeRoundTripPre2007(KvDbTable* owner);
  // The fragments after the first as tables of their own beside the table (for files that know
  // no breaking); their ids go to the split-off list. NotThatKindOfClass unless the table
  // stands in a block.
  void splitBrokenTable(KvDbTable* table);
  // After the split, for the save: the table holds its first fragment (and the bottom label
  // rows) unbroken, its block drawn again.
  void keepFirstFragmentOnly(KvDbTable* table);
  void reencodeLegacyTexts(KvDbTable* owner);
  // After the content copy of an older file was taken back: cells whose formats are locked get
  // the formats the own grid holds for them (an older program edits only those).
  void applyLegacyCellFormats();
  void syncWithoutRoundTrip(KvDbTable* owner, int32_t version, int32_t format);
  // Walkers of the round-trip chain: each starts after its marker and returns the item where
  // it stopped (the next group 102 or null at the end).
  const KvResBuf* readRoundTrip2008(KvDbTable* owner, const KvResBuf* item, int32_t format,
                                    KvTableBreakData& breaks);
  // sameGrid: the part's first row and column counts are those of the own grid, so that its
  // cell data, one row per cell, stand for these cells.
  const KvResBuf* readRoundTripPre2007(KvDbTable* owner, const KvResBuf* item, bool& sameGrid);

  // --- filing parts ------------------------------------------------------------------------------
  void readLayoutA(KvDbTable* owner, KvDbDwgFiler& filer);
  void writeLayoutA(const KvDbTable* owner, KvDbDwgFiler& filer) const;
  void readLayoutB(KvDbDwgFiler& filer);
  void writeLayoutB(KvDbDwgFiler& filer) const;
  void readTableOverridesDwg(KvDbDwgFiler& filer);
  void writeTableOverridesDwg(KvDbDwgFiler& filer) const;
  void readGridOverridesDwg(KvDbDwgFiler& filer);
  void writeGridOverridesDwg(KvDbDwgFiler& filer) const;

  KvDbLinkedTableDataImpl* contentData() const;

  KvDbObjectId tableStyleId;
  KvGeVector3d horizontalDirection{1.0, 0.0, 0.0};
  int32_t tableValueFlags = 0;
  uint32_t numColumns = 0;
  uint32_t numRows = 0;
  KvArray<double> columnWidths;
  KvArray<double> rowHeights;
  uint32_t tableOverrideFlags = 0;
  uint32_t gridColorOverrideFlags = 0;
  uint32_t gridLineweightOverrideFlags = 0;
  uint32_t gridVisibilityOverrideFlags = 0;
  KvTableOverrideList tableOverrides;
  KvArray<KvArray<KvTableEntityCell>> cells;
  // [0] the content copy, [1] the table geometry of the round-trip data of older files.
  KvDbObjectId roundTripIds[2];
  KvTableBreakData breakData;
  KvSmartPtr<KvDbTableContent> content;
  // Values of R2010-and-later files kept as read.
  uint8_t preservedByte = 0;
  KvDbObjectId preservedId;
  int32_t preservedInt = 0;
  bool preservedFlag = true;
  int32_t preservedInt2013 = 0;
  uint16_t preservedShort = 38;
  // Top row, bottom row, left column, right column; -1 for none.
  int32_t subSelection[4] = {-1, -1, -1, -1};
  int32_t subSelectionExtra = 0;
  // 0x01 sub-selection, 0x02 restyle rows at close, 0x04 block copied with the table, 0x08
  // highlighted, 0x10 fast layout.
  uint8_t stateFlags = 2;
  double textHeightQuarter = 0.0;
  // The largest first-content text height (at least 1e-16) and the label / pick margin. Their
  // starting values differ from 0 on purpose: textHeightQuarter 0 has every reader recompute
  // both first, and a non-zero start keeps a division by them safe if one is read before.
  double maxTextHeight = 1e-16;
  double pickMargin = 0.12;
  // The last hit point in table coordinates, relative to its fragment.
  KvGePoint3d lastHitPoint;
  // The generated block of a table that has no database id.
  KvSmartPtr<KvDbObject> residentBlock;
  // The "*U" blocks of cells with several contents made during one regeneration: those the
  // final block does not insert are erased at its end.
  std::vector<KvDbObjectId> madeContentBlocks;
  bool dataLinksPending = false;
  // Not kept as fields: the overlay's five colours are worked out on each draw, the iterator
  // over the old block entities lives in the regeneration alone, and the reserved point that
  // is always zero has no reader.

 private:
  // The table style of the content (the table's own id when the content has none), open for
  // read; null when there is none or it does not open. A style that does not open is not
  // replaced by the drawing's current one here, as reading a table must not change it; the
  // audit and the older-model read put the current style in its place.
  KvSmartPtr<KvDbTableStyle> styleForRead() const;
  bool styleTitleSuppressed() const;
  bool styleHeaderSuppressed() const;
};

#endif  // KV_DB_TABLE_IMPL_H
