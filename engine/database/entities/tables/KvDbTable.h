// The table entity ("ACAD_TABLE", class "AcDbTable"): a block reference whose block draws a grid
// of cells. Its cells live in an owned table content (rows, columns, contents, cell styles,
// merges, formats), the model every operation here works on; the older model of files before
// R2010 and of DXF is kept beside it (KvDbTableImpl.h).
//
// Rows and columns are 0-based; a row's kind comes from the cell style name of the row: "_TITLE"
// 2, "_HEADER" 4, "_DATA" 1, compared exactly. Getters require the table open for read, setters
// open for write; bad indices of changing operations raise eInvalidInput.
//
// The generated block ("*T") is read and written with the table and regenerated from the
// content when a changed table is closed (KvDbTableBlock.cpp): fills, contents and grid lines,
// keeping the handles of the entities it held.
#ifndef KV_DB_TABLE_H
#define KV_DB_TABLE_H

#include <cstdint>

#include "KvCmColor.h"
#include "KvDbBlockReference.h"
#include "KvString.h"

class KvDbTableContent;
class KvDbTableImpl;
class KvDbTableTemplate;
class KvGiWorldDraw;
struct KvDbFullSubentPath;
struct KvCellRange;

class KvDbTable : public KvDbBlockReference {
 public:
  static KvRxClass* staticClass();
  // "AcDbTable" under "ObjectDBX Classes", DXF "ACAD_TABLE": a second registration raises
  // eExtendedError, unregistering without one eNotInitializedYet.
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbTable> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbTable>::fromObject(object);
  }
  static KvSmartPtr<KvDbTable> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbTable>::queryFrom(object);
  }
  static KvRxObjectPtr pseudoConstructor();
  // eNotInitializedYet while the class is not registered.
  static KvSmartPtr<KvDbTable> createInstance();

  KvDbTable();
  ~KvDbTable() override;

  KvDbTableImpl* tableImpl() const;
  // Write access for an edit of what the table shows: the close hook then brings the older
  // model and the generated block up to date.
  void requireOpenForChange();
  // The owned content with a new reference.
  KvSmartPtr<KvDbTableContent> tableContent() const;

  KvDbObjectId fetchTableStyleId() const;
  // eInvalidInput for an id that does not open.
  void putTableStyleId(const KvDbObjectId& id);
  KvGeVector3d fetchDirection() const;
  // Stored at unit length; a zero vector raises eInvalidInput.
  void putDirection(const KvGeVector3d& direction);
  int32_t fetchRowCount() const;
  int32_t fetchColumnCount() const;
  // Both non-zero, else eInvalidInput.
  void putSize(int32_t rows, int32_t columns);
  double fetchRowHeight(int32_t row) const;
  double fetchColumnWidth(int32_t column) const;
  // Above 0, else eInvalidInput; a missing row or column raises eInvalidIndex.
  void putRowHeight(int32_t row, double height);
  void putColumnWidth(int32_t column, double width);

  // The cell style name of a cell (column -1: of the row; row -1: of the column); empty for
  // none. Without a table style the default ids name "_TITLE" (1), "_HEADER" (2), "_DATA" (3).
  KvString fetchCellStyleName(int32_t row, int32_t column) const;
  // The row's (column -1) or cell's cell style by name: the id the table style gives the name.
  void putCellStyleName(int32_t row, int32_t column, const KvString& name);
  int32_t titleRowIndex() const;
  int32_t headerRowIndex() const;
  int32_t firstDataRowIndex() const;
  // 2 title, 4 header, 1 data; -1 for other kinds or when there is no such row.
  int32_t rowIndexOfKind(int32_t kind) const;
  bool isTitleSuppressed() const;
  bool isHeaderSuppressed() const;
  // Restyle rows 0 and 1 between "_TITLE", "_HEADER" and "_DATA"; rows are never inserted or
  // deleted, and a table without rows is left as it is.
  void suppressTitleRow(bool suppress);
  void suppressHeaderRow(bool suppress);

  // 1 for a cell outside merges; the span at the top-left cell of a merge; 0 elsewhere in one.
  int32_t mergedRowSpan(int32_t row, int32_t column) const;
  int32_t mergedColumnSpan(int32_t row, int32_t column) const;
  bool isCoveredByMerge(int32_t row, int32_t column) const;
  // eInvalidInput for a range outside the grid or one that cuts an existing merge.
  void mergeCells(int32_t top, int32_t bottom, int32_t left, int32_t right);

  // 1 text (also without contents), 2 block, 3 multiple contents, 0 unknown.
  int32_t fetchCellKind(int32_t row, int32_t column) const;
  // The first content's text: a value's text, a field's value; empty otherwise.
  KvString fetchTextString(int32_t row, int32_t column) const;
  // A cell without contents gets one; the first content becomes a value content with the text.
  void putTextString(int32_t row, int32_t column, const KvString& text);
  // The first content becomes a field content of the field; eInvalidInput for a cell without
  // contents.
  void putFieldId(int32_t row, int32_t column, const KvDbObjectId& field);

  // One count changed, the other kept; 0 raises eInvalidInput.
  void putRowCount(int32_t rows);
  void putColumnCount(int32_t columns);
  // Sums of every column's width / every row's height.
  double fetchWidth() const;
  double fetchHeight() const;
  // Above 0, else eInvalidInput. Every column (row) is scaled by one factor; when they add up
  // to nothing, each gets an even share.
  void putWidth(double width);
  void putHeight(double height);
  // Above 0, else eInvalidInput.
  void putAllColumnWidths(double width);
  void putAllRowHeights(double height);
  // The table's left (top) margin; the setter gives left and right (top and bottom) the value.
  double fetchHorizontalCellMargin() const;
  void putHorizontalCellMargin(double margin);
  double fetchVerticalCellMargin() const;
  void putVerticalCellMargin(double margin);
  // 0 top to bottom, 1 bottom to top. Turning moves the position by the table's height across
  // the direction, so that the first row stays where it was drawn.
  int32_t fetchFlowDirection() const;
  void putFlowDirection(int32_t direction);
  // 2 title, 4 header, 1 data from the row's own cell style name; 0 for any other.
  int32_t rowKind(int32_t row) const;

  // Cell formats through the content, resolved as the content resolves them. The row-kind
  // forms read the row of the kind (the value a table without that row shows when there is
  // none) and set, in a mask of kinds, the title row, the header row and every "_DATA" row of
  // the data region.
  int32_t fetchAlignment(int32_t row, int32_t column) const;
  int32_t fetchAlignmentOfRowKind(int32_t kind) const;
  void putAlignment(int32_t row, int32_t column, int32_t alignment);
  void putAlignmentOfRowKinds(int32_t alignment, int32_t kinds);
  bool isBackgroundNone(int32_t row, int32_t column) const;
  bool isBackgroundNoneOfRowKind(int32_t kind) const;
  // False gives the background the indexed colour it had (by block when it had none).
  void putBackgroundNone(int32_t row, int32_t column, bool none);
  void putBackgroundNoneOfRowKinds(bool none, int32_t kinds);
  KvCmColor fetchBackgroundColor(int32_t row, int32_t column) const;
  KvCmColor fetchBackgroundColorOfRowKind(int32_t kind) const;
  void putBackgroundColor(int32_t row, int32_t column, const KvCmColor& color);
  void putBackgroundColorOfRowKinds(const KvCmColor& color, int32_t kinds);
  KvCmColor fetchContentColor(int32_t row, int32_t column) const;
  KvCmColor fetchContentColorOfRowKind(int32_t kind) const;
  void putContentColor(int32_t row, int32_t column, const KvCmColor& color);
  void putContentColorOfRowKinds(const KvCmColor& color, int32_t kinds);
  KvDbObjectId fetchTextStyle(int32_t row, int32_t column) const;
  KvDbObjectId fetchTextStyleOfRowKind(int32_t kind) const;
  void putTextStyle(int32_t row, int32_t column, const KvDbObjectId& style);
  void putTextStyleOfRowKinds(const KvDbObjectId& style, int32_t kinds);
  double fetchTextHeight(int32_t row, int32_t column) const;
  double fetchTextHeightOfRowKind(int32_t kind) const;
  void putTextHeight(int32_t row, int32_t column, double height);
  void putTextHeightOfRowKinds(double height, int32_t kinds);

  // Grid lines of a cell by the edge mask of cells (1 top, 2 right, 4 bottom, 8 left); a getter
  // answers for the first edge of the mask. The row-kind forms take grid edge kinds (1 top, 2
  // inside horizontal, 4 bottom, 8 left, 16 inside vertical, 32 right); a kind without a row
  // answers with the table style's value.
  int32_t fetchGridLineweight(int32_t row, int32_t column, int32_t edges) const;
  int32_t fetchGridLineweightOfRowKind(int32_t edgeKind, int32_t rowKind) const;
  void putGridLineweight(int32_t row, int32_t column, int32_t edges, int32_t lineweight);
  void putGridLineweightOfRowKinds(int32_t lineweight, int32_t edgeKinds, int32_t rowKinds);
  KvCmColor fetchGridColor(int32_t row, int32_t column, int32_t edges) const;
  KvCmColor fetchGridColorOfRowKind(int32_t edgeKind, int32_t rowKind) const;
  void putGridColor(int32_t row, int32_t column, int32_t edges, const KvCmColor& color);
  void putGridColorOfRowKinds(const KvCmColor& color, int32_t edgeKinds, int32_t rowKinds);
  // 0 visible, 1 hidden.
  int32_t fetchGridVisibility(int32_t row, int32_t column, int32_t edges) const;
  int32_t fetchGridVisibilityOfRowKind(int32_t edgeKind, int32_t rowKind) const;
  void putGridVisibility(int32_t row, int32_t column, int32_t edges, int32_t visibility);
  void putGridVisibilityOfRowKinds(int32_t visibility, int32_t edgeKinds, int32_t rowKinds);

  // A cell without contents gets one content: 2 a block content without block, 1 an empty
  // text; a cell with contents is left as it is.
  void putCellKind(int32_t row, int32_t column, int32_t kind);
  // eIsWriteProtected for a locked cell.
  void clearCellContents(int32_t row, int32_t column);
  // The first content's field (any object of a content that is not a block); null otherwise.
  KvDbObjectId fetchFieldId(int32_t row, int32_t column) const;
  // Quarter turns: 0, 1 (pi/2), 2 (pi, also -pi), 3 (3 pi/2); any other rotation reads as 0.
  int32_t fetchTextRotation(int32_t row, int32_t column) const;
  void putTextRotation(int32_t row, int32_t column, int32_t quarterTurns);
  bool isAutoScale(int32_t row, int32_t column) const;
  void putAutoScale(int32_t row, int32_t column, bool autoScale);
  KvDbObjectId fetchBlockTableRecordId(int32_t row, int32_t column) const;
  // A cell without contents gets one; the first content becomes a block content of the block
  // table record (a null id leaves it without block), with the auto-scale flag.
  void putBlockTableRecordId(int32_t row, int32_t column, const KvDbObjectId& block,
                             bool autoScale);
  double fetchBlockScale(int32_t row, int32_t column) const;
  void putBlockScale(int32_t row, int32_t column, double scale);
  // Radians.
  double fetchBlockRotation(int32_t row, int32_t column) const;
  void putBlockRotation(int32_t row, int32_t column, double rotation);
  KvString fetchBlockAttributeValue(int32_t row, int32_t column,
                                    const KvDbObjectId& definition) const;
  void putBlockAttributeValue(int32_t row, int32_t column, const KvDbObjectId& definition,
                              const KvString& text);

  // New columns (rows) get the width (height); within 1e-10 of 0 raises eInvalidInput.
  void insertColumns(int32_t column, double width, int32_t count);
  void deleteColumns(int32_t column, int32_t count);
  void insertRows(int32_t row, double height, int32_t count);
  void deleteRows(int32_t row, int32_t count);
  // Every merge that holds a cell of the range goes; eInvalidInput for an index off the grid.
  void unmergeCells(int32_t top, int32_t bottom, int32_t left, int32_t right);
  // The bounds of the merge that holds the cell (each output optional).
  bool isMergedCell(int32_t row, int32_t column, int32_t* top = nullptr, int32_t* bottom = nullptr,
                    int32_t* left = nullptr, int32_t* right = nullptr) const;

  // The sub-selection: a range of cells widened to the merges its cells lie in, with a tag kept
  // as given. eSubSelectionSetEmpty (and -1 in all four) without one.
  KvResult fetchSubSelection(int32_t& top, int32_t& bottom, int32_t& left, int32_t& right,
                             int32_t* tag = nullptr) const;
  // eInvalidInput for an index below 0 or off the grid (the previous sub-selection is gone).
  KvResult putSubSelection(int32_t top, int32_t bottom, int32_t left, int32_t right, int32_t tag);
  KvResult putSubSelectionRange(const KvCellRange& range, int32_t tag);
  void clearSubSelection();
  bool hasSubSelection() const;

  // The content's margin of one kind (1 top, 2 left, 4 bottom, 8 right) of a cell, a row
  // (column -1), a column (row -1) or the table (both -1).
  double fetchCellMargin(int32_t row, int32_t column, int32_t kind) const;
  // The older model's ids of what the cell overrides in the content: 130 alignment, 132
  // background, 133 content colour, 134 text style, 135 text height, then per edge top, right,
  // bottom, left its colour (136 + e), lineweight (140 + e) and visibility (144 + e). True when
  // any was listed.
  bool listCellOverrides(int32_t row, int32_t column, KvArray<int32_t>& ids) const;
  // Kind 0 or 1: the table-level overrides of both models (the override lists and the formats
  // of the table and its rows); kind 2: those of every cell and row. Stored values stay.
  void clearOverrides(int32_t kind);

  // A deep copy notes (state 0x04) whether the table's block was copied along with it: the
  // close hook keeps the block then instead of having a new one generated.
  KvSmartPtr<KvDbObject> copyDeep(KvDbObject* owner, KvDbIdMapping& map, bool primary) override;
  // A copy of chosen objects into another database does not take the table's block along: the
  // copy's block id is emptied and its block generated anew there.
  KvSmartPtr<KvDbObject> copyForOtherDatabase(KvDbObject* owner, KvDbIdMapping& map,
                                              bool primary) override;
  // Erasing ends the highlight.
  KvResult eraseHook(bool erasing) override;
  // A table without a table style takes the drawing's current one (CTABLESTYLE), where a
  // table's own defaults would otherwise be none: a table lays out only by the cell styles of a
  // style.
  KvResult databaseDefaultsHook(KvDbDatabase* database, bool subEntities) override;
  // Kept in the table's state as well, for drawing.
  void highlightDefault(const KvDbFullSubentPath* path, bool highlight) const override;

  // The whole template copied into the content with the copy options (KvTableCopyOptions); the
  // rows keep the template's cell styles at the next close.
  void copyFromTemplate(const KvDbTableTemplate* source, uint32_t options);

  // The table properties that the table overrides in the older model, in list order (the own
  // grid rebuilt from the content first); false and empty without a table style.
  bool listTableOverrides(KvArray<int32_t>& ids) const;

  // The older model and the generated block brought up to date at close (KvDbTableConversion.cpp);
  // a new table, or a copy whose block stayed behind, gets a block of its own.
  void beforeClose() override;
  // As a persistent reactor of its table style (KvDbTableWatcher.cpp): a change of the style
  // whose table-update flag is set reaches the table's watcher extension, outside loading,
  // conversion and undo; changes of other objects are not the table's to follow here.
  void reactToChanged(const KvDbObject* object) override;

  // --- layout, block, drawing and picking ----------------------------------------------------
  // What the widest (tallest) content of the column (row) needs; beyond the table, the table's
  // text height with its margins.
  virtual double fetchMinimumColumnWidth(int32_t column) const;
  virtual double fetchMinimumRowHeight(int32_t row) const;
  // The sums of every column's (row's) minimum.
  double fetchMinimumWidth() const;
  double fetchMinimumHeight() const;
  // Lays the table out (rows and columns only grow) and fills its "*T" block, reusing the ids
  // of the entities it held; unforced, only a changed table. eInvalidInput when the table style
  // cannot be reached.
  virtual KvResult recomputeTableBlock(bool force);
  // The height of manual break entry i (0 without one) and the gap between fragments.
  double fetchManualBreakHeight(int32_t index) const;
  double fetchBreakSpacing() const;
  // The corners of the table, of every fragment when it breaks.
  KvResult geometricExtents(KvGeExtents3d& extents) const override;
  // Folded into position, direction, normal and flow; a uniform scale goes into every stored
  // size. eCannotScaleNonUniformly, nothing changed, for any other matrix.
  KvResult transformByMatrix(const KvGeMatrix3d& matrix) override;
  KvResult transformBy(const KvGeMatrix3d& matrix) override { return transformByMatrix(matrix); }
  // Through the generated block; a table outside a database draws a block made for it alone.
  bool onDrawWorld(KvGiWorldDraw* worldDraw) const override;
  // World corners top-left, top-right, bottom-left, bottom-right (inner: less the cell margins);
  // eInvalidInput for a cell outside the table.
  void fetchCellCorners(int32_t row, int32_t column, bool outer, KvGePoint3d corners[4]) const;
  KvGePoint3d fetchCellAttachmentPoint(int32_t row, int32_t column) const;
  // The cell under a pick ray (the top-left cell of a merge).
  bool hitTest(const KvGePoint3d& pick, const KvGeVector3d& view, double dx, double dy,
               int32_t& row, int32_t& column, int32_t* fragment = nullptr) const;
  // Kind 0 nothing, 1 cell (content: which one), 2 row indicator, 4 column indicator, 8 grid
  // line.
  bool hitTestItem(const KvGePoint3d& pick, const KvGeVector3d& view, double dx, double dy,
                   int32_t& row, int32_t& column, int32_t& content, int32_t& kind,
                   int32_t* fragment = nullptr) const;
  KvResult selectAt(const KvGePoint3d& pick, const KvGeVector3d& view, double dx, double dy,
                    bool fallBackToFirstCell, int32_t& row, int32_t& column,
                    KvArray<KvDbFullSubentPath>* paths = nullptr) const;
  KvResult selectWindow(const KvGePoint3d& first, const KvGePoint3d& second,
                        const KvGeVector3d& view, double dx, double dy, int32_t& minRow,
                        int32_t& maxRow, int32_t& minColumn, int32_t& maxColumn,
                        KvArray<KvDbFullSubentPath>* paths = nullptr) const;
  bool reportSubSelection(KvArray<KvDbFullSubentPath>& paths) const;
  // 3 back, 4 down, 5 up, other codes forward; eInvalidInput at the table's end.
  KvResult moveCurrentCell(int32_t code, int32_t& row, int32_t& column,
                           KvArray<KvDbFullSubentPath>* paths = nullptr) const;

  // Reserved operations of the row-kind interface: each checks the open state (getters for
  // read, setters for write with undo) and does nothing else; the forms without a mask address
  // every row kind (7). Derived classes may give them a meaning.
  virtual void fetchReservedCellData(int32_t row, int32_t column, int32_t& first,
                                     int32_t& second) const;
  virtual void putReservedRowKindData(int32_t first, int32_t second, int32_t rowKinds);
  void putReservedData(int32_t first, int32_t second);
  virtual KvString fetchReservedCellText(int32_t row, int32_t column) const;
  virtual void putReservedRowKindText(const KvString& text, int32_t rowKinds);
  void putReservedText(const KvString& text);

  // Up to version 27 the own grid; from 28 the content inline with the break settings.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // The own grid in every version; the content is built from it after loading.
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

using KvDbTablePtr = KvSmartPtr<KvDbTable>;

#endif  // KV_DB_TABLE_H
