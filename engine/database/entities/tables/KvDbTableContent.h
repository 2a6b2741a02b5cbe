// The table data objects, one class per level: the linked data (a name and a description), the
// linked table data (the grid of columns, rows, cells and contents), the formatted table data
// (the table-level format and merged ranges) and the table content ("TABLECONTENT", the table
// style the cell style ids refer to). Each level files its parent's part first, in DWG and DXF.
//
// Addressing: rows and columns are 0-based; the number of columns is the number of cells of
// row 0 (0 without rows).
#pragma once

#include <cstdint>

#include "KvArray.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvRuntimeTypes.h"
#include "KvTableData.h"

class KvDbLinkedDataImpl : public KvDbObjectImpl {
 public:
  KvString name;
  KvString description;
};

class KvDbLinkedTableDataImpl : public KvDbLinkedDataImpl {
 public:
  // One row of one cell and one column.
  KvDbLinkedTableDataImpl();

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
  // eInvalidInput for a count below 1 or an index where a linked range forbids it; a negative
  // index or one past the end appends. The index of the first new row (column).
  int32_t insertRows(int32_t index, int32_t count);
  int32_t insertColumns(int32_t index, int32_t count);
  // eInvalidInput for an index outside the grid or a removal of every row (column).
  void removeRows(int32_t index, int32_t count);
  void removeColumns(int32_t index, int32_t count);
  void resize(int32_t rowCount, int32_t columnCount);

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

 protected:
  explicit KvDbLinkedTableData(KvDbLinkedTableDataImpl* impl);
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

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};
