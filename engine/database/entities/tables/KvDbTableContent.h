// The table data objects, one class per level: the linked data (a name and a description), the
// linked table data (the grid of columns, rows, cells and contents), the formatted table data
// (the table-level format and merged ranges) and the table content ("TABLECONTENT", the table
// style the cell style ids refer to). Each level files its parent's part first, in DWG and DXF.
//
// Addressing: rows and columns are 0-based; the number of columns is the number of cells of
// row 0 (0 without rows).
#ifndef KV_DB_TABLE_CONTENT_H
#define KV_DB_TABLE_CONTENT_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvRuntimeTypes.h"
#include "KvTableData.h"

class KvDbFormattedTableData;
class KvDbLinkedTableData;
class KvDbTableStyle;

class KvDbLinkedDataImpl : public KvDbObjectImpl {
 public:
  KvString name;
  KvString description;
};

class KvDbLinkedTableDataImpl : public KvDbLinkedDataImpl {
 public:
  // One row of one cell and one column.
  KvDbLinkedTableDataImpl();

  // Before a write for an older version: the drawing gets its field list (made when missing),
  // and every cell's format carries its fields in the file.
  void downgradeForSave(KvDbObject* self, int32_t format, KvDb::DwgVersion version) override;

  int32_t numColumns() const { return rows.isEmpty() ? 0 : rows[0].cells.length(); }
  KvTableCellData* cellAt(int32_t row, int32_t column);
  const KvTableCellData* cellAt(int32_t row, int32_t column) const;
  // Every field content's id, row by row, cell by cell, content by content.
  void collectFieldIds();
  // Makes every row hold as many cells as there are columns (and the columns as many records
  // as row 0 has cells when there are no column records); the number of changes made.
  int32_t evenOutGrid();

  // Whether the content holds a formula field.
  bool isFormulaContent(const KvCellContentData& content) const;
  // Every formula field of fieldIds and its children evaluate on every occasion (63): DXF
  // readers leave formulas with options that never evaluate.
  void enableFormulaFieldEvaluation();
  // The references of the formulas in content 0 of every cell, after count rows (columns) were
  // inserted at index (removed, for a negative count).
  void adjustFormulas(int32_t index, int32_t count, bool rows);

  // Grid changes with their merged ranges carried along. A range reaching across an insertion
  // point grows; ranges beyond it move. Removing moves ranges beyond the removed span back,
  // cuts overlapping ones to what is left and drops those left empty.
  void resize(int32_t rowCount, int32_t columnCount);

  int32_t insertRows(int32_t index, int32_t count);
  int32_t insertColumns(int32_t index, int32_t count);
  void removeRows(int32_t index, int32_t count);
  void removeColumns(int32_t index, int32_t count);
  // Whether a row (column) may be inserted at the index: not inside a linked range whose anchor
  // lies above (left of) it.
  bool canInsertAt(int32_t index, bool rows) const;
  // The anchor of the linked range that holds the cell, moving row and column to it; null
  // when the cell lies in no linked range.
  const KvTableCellData* findLinkAnchor(int32_t& row, int32_t& column) const;
  bool isMergedCell(int32_t row, int32_t column) const;
  // The first range holding the cell when it lies inside the grid; -1 in all four otherwise.
  KvCellRange fetchMergedRange(int32_t row, int32_t column) const;
  // Removes, from the last to the first, every range with the same top, bottom and left whose
  // right column is at least the argument's.
  void removeMergedRange(const KvCellRange& range);
  // False for a missing cell or one with a format lock (state 0x10, 0x20); a linked cell asked
  // to be marked gets state 0x40.
  bool canModifyFormat(int32_t row, int32_t column, bool markLinked);
  // No query of whether a row or column is free of locks and contents: no operation asks it. The
  // clear-range checks of data link updates live with those updates.
  // The database of the table style; null without one.
  KvDbDatabase* tableStyleDatabase() const;
  // The name of the cell style of a column (row -1), a row (column -1) or a cell (its own, else
  // its column's, else its row's) in the table style; empty without a style.
  KvString cellStyleNameAt(int32_t row, int32_t column) const;
  // (-1, -1) the table format, (r, -1) a row's, (-1, c) a column's, (r, c) the cell's, or the
  // content's when content lies below the cell's count; null outside the grid.
  KvTableFormat* formatAt(int32_t row, int32_t column, int32_t content = -1);
  // The grid format of one edge kind in the record formatAt (row, column) names.
  KvGridFormat* gridFormatAt(int32_t row, int32_t column, int32_t edgeKind);
  // Copies a source range into the range whose top-left cell is target's (Part of copyFrom);
  // owner, when given, grows its grid for the copy by inserting rows and columns with formats.
  void copyFrom(const KvDbLinkedTableDataImpl& source, uint32_t options, const KvCellRange& from,
                const KvCellRange& target, KvCellRange* output, KvDbFormattedTableData* owner,
                KvDbLinkedTableData* self);

  // The linked table block alone; embedded: the data stands inside a table entity's record,
  // whose field ids travel only to files after R2010 and through copies.
  void writeDwgData(KvDbDwgFiler& filer, bool embedded) const;
  void readDwgData(KvDbDwgFiler& filer);
  void writeDxfData(KvDbDxfFiler& filer) const;
  void readDxfData(KvDbDxfFiler& filer);

  KvDbObjectId tableStyleId;
  KvArray<KvTableRowData> rows;
  KvArray<KvTableColumnData> columns;
  mutable KvArray<KvDbObjectId> fieldIds;
  KvTableFormat tableFormat;
  KvArray<KvCellRange> mergedRanges;
  // Formula fields being evaluated; never filed.
  KvArray<KvDbObjectId> evaluationStack;
};

class KvDbFormattedTableDataImpl : public KvDbLinkedTableDataImpl {
 public:
  // The table format serves the table level (record kind 4).
  KvDbFormattedTableDataImpl() { tableFormat.recordKind = 4; }
  // The formatted table block: the table-level format and the merged ranges.
  void writeDwgFormatted(KvDbDwgFiler& filer) const;
  void readDwgFormatted(KvDbDwgFiler& filer);
  void writeDxfFormatted(KvDbDxfFiler& filer) const;
  void readDxfFormatted(KvDbDxfFiler& filer);
};

class KvDbTableContentImpl : public KvDbFormattedTableDataImpl {};

// The custom data map in DXF: "DATAMAP_BEGIN", 90 count, per entry 300 key and 301
// "DATAMAP_VALUE" with the value, "DATAMAP_END". The reader is entered before "DATAMAP_BEGIN".
void kvdbWriteDataMapDxf(KvDbDxfFiler& filer, const KvTableDataMap& map);
void kvdbReadDataMapDxf(KvDbDxfFiler& filer, KvTableDataMap& map);
// The map in DWG: the count, then per entry the key and the value.
void kvdbWriteDataMapDwg(KvDbDwgFiler& filer, const KvTableDataMap& map);
void kvdbReadDataMapDwg(KvDbDwgFiler& filer, KvTableDataMap& map);

class KvDbLinkedData : public KvDbObject {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvRxObjectPtr pseudoConstructor();

  KvDbLinkedData();

  KvString fetchName() const;
  void putName(const KvString& name);
  KvString fetchDescription() const;
  void putDescription(const KvString& description);

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;

 protected:
  explicit KvDbLinkedData(KvDbLinkedDataImpl* impl);
};

class KvDbLinkedTableData : public KvDbLinkedData {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbLinkedTableData> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbLinkedTableData>::queryFrom(object);
  }

  KvDbLinkedTableData();
  KvDbLinkedTableDataImpl* tableDataImpl() const;

  int32_t numRows() const;
  int32_t numColumns() const;
  // The name of a column record; empty (and nothing set) for a column without one.
  KvString fetchColumnName(int32_t column) const;
  void putColumnName(int32_t column, const KvString& name);
  // Appends count fresh rows (columns) and answers the count before; a count below 1 raises
  // eInvalidInput. Merged ranges and formulas stay as they are.
  int32_t appendRows(int32_t count);
  int32_t appendColumns(int32_t count);
  // Whether rows (columns) may be inserted at the index: not inside a linked range whose anchor
  // lies above (left of) it. Indexes at or beyond the ends are always allowed.
  bool canInsert(int32_t index, bool rows) const;
  // False for a table of one row (column), and for a span that holds a linked cell.
  bool canRemove(int32_t index, int32_t count, bool rows) const;
  // eInvalidInput for a count below 1 or an index where a linked range forbids it; a negative
  // index or one past the end appends. The index of the first new row (column).
  int32_t insertRows(int32_t index, int32_t count);
  int32_t insertColumns(int32_t index, int32_t count);
  // eInvalidInput for an index outside the grid or a removal of every row (column).
  void removeRows(int32_t index, int32_t count);
  void removeColumns(int32_t index, int32_t count);
  void resize(int32_t rowCount, int32_t columnCount);

  // Cells. Queries answer a missing cell with a neutral value; changes raise eInvalidInput for a
  // missing cell or content and eIsWriteProtected for a cell with a content lock (state 0x1,
  // 0x2). A linked cell (0x4) whose content changes gets 0x8.
  bool isContentEditable(int32_t row, int32_t column) const;
  uint32_t fetchCellState(int32_t row, int32_t column) const;
  // The linked bit stays as the cell has it.
  void putCellState(int32_t row, int32_t column, uint32_t state);
  KvString fetchToolTip(int32_t row, int32_t column) const;
  void putToolTip(int32_t row, int32_t column, const KvString& tip);

  // Custom data of a column (row -1), a row (column -1) or a cell. The map is searched by exact
  // key; a null value removes the entry; records that do not exist are ignored by the map
  // setter and raise eInvalidInput elsewhere.
  int32_t fetchCustomData(int32_t row, int32_t column) const;
  void putCustomData(int32_t row, int32_t column, int32_t data);
  KvValue fetchCustomDataValue(int32_t row, int32_t column, const KvString& key) const;
  void putCustomDataValue(int32_t row, int32_t column, const KvString& key, const KvValue* value);

  // Contents. eInvalidInput for a missing cell (numContents too).
  int32_t numContents(int32_t row, int32_t column) const;
  // Index -1 or past the end appends; the index of the new default content. Below -1:
  // eInvalidIndex.
  int32_t insertContent(int32_t row, int32_t column, int32_t index);
  // Moves one content past its neighbours; from and to must differ and lie in the cell.
  void moveContent(int32_t row, int32_t column, int32_t from, int32_t to);
  // Locked and missing cells of the range are skipped.
  void removeAllContents(const KvCellRange& range);
  void removeAllContents(int32_t row, int32_t column);
  // A missing or locked cell raises eIsWriteProtected; an index past the end does nothing.
  void removeContent(int32_t row, int32_t column, int32_t index);
  // 1 value, 2 field, 4 block; past the end 1 for index 0 and 0 otherwise; 0 for no cell.
  int32_t fetchContentType(int32_t row, int32_t column, int32_t index) const;
  int32_t fetchContentType(int32_t row, int32_t column) const;
  // 512 and 0 past the end; eInvalidInput for a missing cell.
  void fetchDataType(int32_t row, int32_t column, int32_t index, int32_t& dataType,
                     int32_t& unitType) const;
  // A cell without contents first gets one (kept even when the index then fails).
  void putDataType(int32_t row, int32_t column, int32_t index, int32_t dataType, int32_t unitType);
  KvString fetchDataFormat(int32_t row, int32_t column, int32_t index) const;
  // eIsWriteProtected for a format lock; a cell without contents first gets one.
  void putDataFormat(int32_t row, int32_t column, int32_t index, const KvString& format);

  // The first content's value: a field's value when it holds data, else the stored one.
  KvValue fetchValue(int32_t row, int32_t column) const;
  // A string holding field codes becomes a field owned by this table data when a table style
  // is set; otherwise the value is stored (a field content keeps its field).
  void putValue(int32_t row, int32_t column, int32_t index, const KvValue& value);
  // The parse option changes nothing: values are stored as putValue stores them.
  void putValue(int32_t row, int32_t column, int32_t index, const KvValue& value,
                uint32_t /*parseOption*/) {
    putValue(row, column, index, value);
  }
  void putValue(int32_t row, int32_t column, const KvValue& value) {
    putValue(row, column, 0, value);
  }
  // The display text of a value, of a field's value; empty for blocks and missing contents.
  KvString fetchText(int32_t row, int32_t column, int32_t index) const;
  KvString fetchText(int32_t row, int32_t column) const { return fetchText(row, column, 0); }
  // Options 0x1/0x2 format a value without format string; option exactly 8 strips multiline
  // text markup.
  KvString fetchText(int32_t row, int32_t column, int32_t index, uint32_t option) const;
  // An index past the end appends a content. The text becomes a string value of data type 4,
  // or a field as putValue makes one.
  void putText(int32_t row, int32_t column, int32_t index, const KvString& text);
  void putText(int32_t row, int32_t column, const KvString& text) { putText(row, column, 0, text); }

  // The object id of a content that is not a block.
  KvDbObjectId fetchFieldId(int32_t row, int32_t column, int32_t index) const;
  void putFieldId(int32_t row, int32_t column, int32_t index, const KvDbObjectId& field);
  void putFieldId(int32_t row, int32_t column, const KvDbObjectId& field) {
    putFieldId(row, column, 0, field);
  }
  KvDbObjectPtr openField(int32_t row, int32_t column, int32_t index, KvDb::OpenMode mode) const;

  KvDbObjectId fetchBlockTableRecordId(int32_t row, int32_t column, int32_t index) const;
  // The content becomes a block content with an attribute entry per attribute definition of the
  // block that is not constant. The block is opened first: an id that does not open as a block
  // table record raises and changes nothing. Only the short form accepts a null id.
  void putBlockTableRecordId(int32_t row, int32_t column, int32_t index,
                             const KvDbObjectId& block) {
    putBlockTableRecordId(row, column, index, block, true);
  }
  void putBlockTableRecordId(int32_t row, int32_t column, const KvDbObjectId& block) {
    putBlockTableRecordId(row, column, 0, block, false);
  }
  // The content's own attribute text, else the definition's default text.
  KvString fetchBlockAttributeValue(int32_t row, int32_t column, int32_t index,
                                    const KvDbObjectId& definition) const;
  // eNotApplicable when the content is not a block.
  void putBlockAttributeValue(int32_t row, int32_t column, int32_t index,
                              const KvDbObjectId& definition, const KvString& text);
  bool isLinked(int32_t row, int32_t column) const;

  // Ranges of cells tied to a data link (KvDbTableDataLinks.cpp). The anchor, the range's
  // top-left cell, holds the link and the range's size; every cell of the range is linked
  // (state 0x4), and after an update from the source locked as well (0x5).
  // The link ids of the range's linked cells, row by row, appended; the array's length.
  int32_t fetchDataLinkIds(const KvCellRange& range, KvArray<KvDbObjectId>& ids) const;
  KvDbObjectId fetchDataLinkId(int32_t row, int32_t column) const;
  KvDbObjectPtr openDataLink(int32_t row, int32_t column, KvDb::OpenMode mode) const;
  // -1 in all four for a cell outside every linked range.
  KvCellRange fetchDataLinkRange(int32_t row, int32_t column) const;
  // eInvalidInput for a null id or a missing cell, eNotThatKindOfClass for an object that is no
  // data link. A cell inside another link's range is left alone.
  void putDataLink(int32_t row, int32_t column, const KvDbObjectId& link, bool update);
  void putDataLink(const KvCellRange& range, const KvDbObjectId& link, bool update);
  // eInvalidInput for a cell outside every linked range; the range's size stays on the anchor.
  void removeDataLink(int32_t row, int32_t column);
  void removeAllDataLinks();
  // Direction 1 fills the range from the link's data (the table grows or shrinks with the
  // source), 2 writes the range back to the link; the link updates itself either way.
  void updateDataLink(int32_t row, int32_t column, int32_t direction, int32_t options);
  // Every anchor, the last first.
  void updateAllDataLinks(int32_t direction, int32_t options);
  // Empties rows, columns, field ids and merged ranges.
  void clearAll();

  // Copies the source range into this table data with its top-left cell at the target's; the
  // option bits say what travels (KvTableCopyOptions). Without kCopyMakeRoom a target of
  // another size, or one the grid cannot hold, copies nothing. Ranges outside either grid raise
  // eInvalidInput. output, when given, receives the target range.
  void copyFrom(const KvDbLinkedTableData* source, uint32_t options, const KvCellRange& from,
                const KvCellRange& target, KvCellRange* output = nullptr);
  // The table format, the table style and the whole grid of the source.
  void copyAllFrom(const KvDbLinkedTableData* source, uint32_t options);

  // Formulas: a content of kind 2 whose field (owned by this table data) has the code
  // "%<\_FldIdx 0>%" and one child "\AcExpr (expression)". A text that does not begin with
  // "=", or a table data without a table style, is stored as plain text instead. The cell must
  // exist and the index lie below its content count (eInvalidInput); a locked cell raises
  // eIsWriteProtected.
  void putFormula(int32_t row, int32_t column, int32_t index, const KvString& text);
  // The expression with its parentheses, as "(A1+B2)"; empty for a content without formula.
  KvString fetchFormula(int32_t row, int32_t column, int32_t index) const;
  bool hasFormula(int32_t row, int32_t column, int32_t index) const;
  // The content's value. Option 0x2 evaluates a field first, guarded against formulas that
  // reach themselves: such a fetch marks the cell (evaluation state 3) and raises eInvalidInput,
  // and the next evaluating fetch of the cell clears the mark and raises once more. With 0x2, a
  // "," in a numeric text becomes ".".
  KvValue fetchValue(int32_t row, int32_t column, int32_t index, uint32_t options) const;

  // The grid block after the parent's: columns, rows with their cells, the field ids. After a
  // read, rows of unequal length are evened out to the column count and reported.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;

  // Erases the field a content named when this table data owns it and kept is another id.
  void releaseOwnedField(const KvDbObjectId& previous, const KvDbObjectId& kept);

 protected:
  explicit KvDbLinkedTableData(KvDbLinkedTableDataImpl* impl);
  // A field owned by this table data for a text with field codes; null without codes, without a
  // table style or outside a database.
  KvDbObjectId fieldFromText(const KvString& text);
  void putBlockTableRecordId(int32_t row, int32_t column, int32_t index, const KvDbObjectId& block,
                             bool requireBlock);
};

class KvDbFormattedTableData : public KvDbLinkedTableData {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvRxObjectPtr pseudoConstructor();

  KvDbFormattedTableData();

  // Inserts rows (columns) as insertRows does and gives them the height (width), formats, cell
  // styles and content formats of the source row (column), addressed in the grid after the
  // insertion; merges one row high (column wide) in the source are repeated. The first new
  // index; a count below 1 raises eInvalidInput.
  int32_t insertRowsCopyingFormat(int32_t index, int32_t source, int32_t count);
  int32_t insertColumnsCopyingFormat(int32_t index, int32_t source, int32_t count);
  // The content becomes a field content; with applyFormat the field takes the cell's value
  // format. eInvalidInput for a missing cell or content.
  void putFieldContent(int32_t row, int32_t column, int32_t content, const KvDbObjectId& field,
                       bool applyFormat);
  void putFieldContent(int32_t row, int32_t column, const KvDbObjectId& field, bool applyFormat) {
    putFieldContent(row, column, 0, field, applyFormat);
  }
  bool isCellFormatEditable(int32_t row, int32_t column) const;

  // Formats. A level is (row, column) as the grid addresses it: -1 as row a column, -1 as
  // column a row, both -1 the table; the forms with a content index address a cell's content.
  // Getters resolve content, cell, row, the table style's cell style of the level, then the
  // default; setters store an override bit only where the value differs from what the level
  // inherits (rows: from their cell style). A missing level raises eInvalidInput, a cell with a
  // format lock eIsWriteProtected.
  double fetchRotation(int32_t row, int32_t column, int32_t content) const;
  double fetchRotation(int32_t row, int32_t column) const;
  void putRotation(int32_t row, int32_t column, int32_t content, double value);
  void putRotation(int32_t row, int32_t column, double value);
  double fetchBlockScale(int32_t row, int32_t column, int32_t content) const;
  double fetchBlockScale(int32_t row, int32_t column) const;
  void putBlockScale(int32_t row, int32_t column, int32_t content, double value);
  void putBlockScale(int32_t row, int32_t column, double value);
  bool fetchAutoScale(int32_t row, int32_t column, int32_t content) const;
  bool fetchAutoScale(int32_t row, int32_t column) const;
  void putAutoScale(int32_t row, int32_t column, int32_t content, bool value);
  void putAutoScale(int32_t row, int32_t column, bool value);
  int32_t fetchAlignment(int32_t row, int32_t column) const;
  void putAlignment(int32_t row, int32_t column, int32_t value);
  KvCmColor fetchContentColor(int32_t row, int32_t column, int32_t content) const;
  KvCmColor fetchContentColor(int32_t row, int32_t column) const;
  void putContentColor(int32_t row, int32_t column, int32_t content, const KvCmColor& value);
  void putContentColor(int32_t row, int32_t column, const KvCmColor& value);
  // The null id for a missing level; setters refuse a null id or one that cannot load.
  KvDbObjectId fetchTextStyle(int32_t row, int32_t column, int32_t content) const;
  KvDbObjectId fetchTextStyle(int32_t row, int32_t column) const;
  void putTextStyle(int32_t row, int32_t column, int32_t content, const KvDbObjectId& value);
  void putTextStyle(int32_t row, int32_t column, const KvDbObjectId& value);
  // Heights must be above 0.
  double fetchTextHeight(int32_t row, int32_t column, int32_t content) const;
  double fetchTextHeight(int32_t row, int32_t column) const;
  void putTextHeight(int32_t row, int32_t column, int32_t content, double value);
  void putTextHeight(int32_t row, int32_t column, double value);
  // A missing level raises eIsWriteProtected here.
  KvCmColor fetchBackgroundColor(int32_t row, int32_t column) const;
  void putBackgroundColor(int32_t row, int32_t column, const KvCmColor& color);
  // Cells only: 1 flow, 2 stacked horizontally, 4 stacked vertically.
  int32_t fetchContentLayout(int32_t row, int32_t column) const;
  void putContentLayout(int32_t row, int32_t column, int32_t layout);
  // 0 down, 1 up; the table style's unless the table overrides it.
  int32_t fetchFlowDirection() const;
  void putFlowDirection(int32_t direction);
  // Margin kinds 1 top, 2 left, 4 bottom, 8 right, 16 horizontal, 32 vertical spacing; the
  // setter takes a set of kinds.
  double fetchMargin(int32_t row, int32_t column, int32_t kind) const;
  void putMargin(int32_t row, int32_t column, int32_t kinds, double value);
  // Grid lines by edge kind (1 top, 2 horizontal inside, 4 bottom, 8 left, 16 vertical inside,
  // 32 right); an outer edge shares its value with the neighbour across it. Setters take a set
  // of kinds.
  int32_t fetchGridLineStyle(int32_t row, int32_t column, int32_t edge) const;
  void putGridLineStyle(int32_t row, int32_t column, int32_t edges, const int32_t& value);
  int32_t fetchGridLineweight(int32_t row, int32_t column, int32_t edge) const;
  void putGridLineweight(int32_t row, int32_t column, int32_t edges, const int32_t& value);
  KvDbObjectId fetchGridLinetype(int32_t row, int32_t column, int32_t edge) const;
  void putGridLinetype(int32_t row, int32_t column, int32_t edges, const KvDbObjectId& value);
  KvCmColor fetchGridColor(int32_t row, int32_t column, int32_t edge) const;
  void putGridColor(int32_t row, int32_t column, int32_t edges, const KvCmColor& value);
  // 0 visible, 1 invisible: a line between two cells is drawn when either side shows it.
  int32_t fetchGridVisibility(int32_t row, int32_t column, int32_t edge) const;
  void putGridVisibility(int32_t row, int32_t column, int32_t edges, const int32_t& value);
  double fetchGridDoubleLineSpacing(int32_t row, int32_t column, int32_t edge) const;
  void putGridDoubleLineSpacing(int32_t row, int32_t column, int32_t edges, const double& value);
  // The properties the record's mask names, resolved; nothing for a missing grid format.
  void fetchGridProperty(int32_t row, int32_t column, int32_t edge, KvGridProperty& property) const;
  void putGridProperty(int32_t row, int32_t column, int32_t edges, const KvGridProperty& property);
  // Outer edges of the range, and the inside edges between its cells.
  void putGridPropertyOnRange(const KvCellRange& range, int32_t edges,
                              const KvGridProperty& property);
  uint32_t fetchGridOverrides(int32_t row, int32_t column, int32_t edge) const;
  uint32_t fetchCellOverrides(int32_t row, int32_t column, int32_t content) const;
  void addGridOverrides(int32_t row, int32_t column, int32_t edges, uint32_t bits);
  void addCellOverrides(int32_t row, int32_t column, int32_t content, uint32_t bits);
  // Every override bit of the level (and of a cell's contents); stored values stay.
  void clearOverrides(int32_t row, int32_t column);

  // Appends the range as given.
  void addMergedRange(const KvCellRange& range);
  // Removes, from the last to the first, every range with the same top, bottom and left whose
  // right column is at least the argument's.
  void removeMergedRange(const KvCellRange& range);
  bool isMergedCell(int32_t row, int32_t column) const;
  // The first range holding the cell when it lies inside the grid; -1 in all four otherwise.
  KvCellRange fetchMergedRange(int32_t row, int32_t column) const;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;

 protected:
  explicit KvDbFormattedTableData(KvDbFormattedTableDataImpl* impl);
};

class KvDbTableContent : public KvDbFormattedTableData {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbTableContent> createInstance();
  static KvSmartPtr<KvDbTableContent> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbTableContent>::queryFrom(object);
  }

  KvDbTableContent();

  KvDbObjectId fetchTableStyle() const;
  void putTableStyle(const KvDbObjectId& id);
  // The cell style name of a column (row -1), a row (column -1) or a cell; empty without a
  // table style.
  KvString fetchCellStyle(int32_t row, int32_t column) const;
  // By the table style's id of the name (0 for a name it does not have; a row then takes
  // "_DATA"). eNotApplicable without a table style, eInvalidInput for a missing cell or row.
  void putCellStyle(int32_t row, int32_t column, const KvString& name);
  // 0.0 for a missing row (column); setters store as given and raise eInvalidIndex for one.
  double fetchRowHeight(int32_t row) const;
  void putRowHeight(int32_t row, double height);
  double fetchColumnWidth(int32_t column) const;
  void putColumnWidth(int32_t column, double width);

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;

 protected:
  explicit KvDbTableContent(KvDbTableContentImpl* impl);
};

// The option bits of copyFrom.
namespace KvTableCopyOptions {
inline constexpr uint32_t kMakeRoom = 0x1;
inline constexpr uint32_t kSkipContents = 0x2;
inline constexpr uint32_t kSkipValues = 0x4;
inline constexpr uint32_t kFieldFormatOnly = 0x8;
inline constexpr uint32_t kSameFieldId = 0x10;
inline constexpr uint32_t kBlockFormatOnly = 0x20;
inline constexpr uint32_t kSkipLinks = 0x40;
inline constexpr uint32_t kSkipTitleAndHeader = 0x80;
inline constexpr uint32_t kSkipData = 0x100;
inline constexpr uint32_t kSkipCellFormat = 0x200;
inline constexpr uint32_t kSkipCellStyle = 0x400;
inline constexpr uint32_t kSkipCellState = 0x1000;
inline constexpr uint32_t kSkipContentFormat = 0x2000;
inline constexpr uint32_t kSkipMerges = 0x10000;
inline constexpr uint32_t kOverwriteChangedFormat = 0x200000;
inline constexpr uint32_t kOverwriteChangedContent = 0x400000;
inline constexpr uint32_t kCopyRowHeights = 0x1000000;
inline constexpr uint32_t kCopyColumnWidths = 0x2000000;
}  // namespace KvTableCopyOptions

// The table style a table data names, open for read; null for a null id or one that does not
// open, eNotThatKindOfClass for another class.
KvSmartPtr<KvDbTableStyle> kvdbOpenTableStyleOf(const KvDbObjectId& id);

// The text without multiline text markup; a text without "\" or "{" comes back as it is.
KvString kvdbTablePlainText(const KvString& text, KvDbDatabase* database);

#endif  // KV_DB_TABLE_CONTENT_H
