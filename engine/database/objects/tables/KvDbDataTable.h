// A data table (DXF "DATATABLE"): a named grid of typed values held as columns, each with a
// name, a value type and one cell per row. Columns and cells are counted runtime objects that
// live only inside their table and are filed with it.
//
// Cell and column types share one numbering: 0 none, 1 integer, 2 real, 3 text, 4 point, 5 to 9
// object ids (5 soft pointer, 6 hard owner, 7 soft owner, 8 hard pointer, 9 soft pointer), 10
// boolean, 11 vector.
#ifndef KV_DB_DATA_TABLE_H
#define KV_DB_DATA_TABLE_H

#include <array>
#include <cstdint>

#include "KvArray.h"
#include "KvDbObject.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvRxObject.h"
#include "KvString.h"
#include "KvFieldVariant.h"

class KvDbDwgFiler;
class KvDbDxfFiler;

class KvDbDataCell : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbDataCell)

 public:
  enum CellType : int32_t {
    kUnknown = 0,
    kInteger = 1,
    kDouble = 2,
    kCharPtr = 3,
    kPoint = 4,
    kObjectId = 5,
    kHardOwnerId = 6,
    kSoftOwnerId = 7,
    kHardPointerId = 8,
    kSoftPointerId = 9,
    kBool = 10,
    kVector = 11,
  };
  static KvRxObjectPtr pseudoConstructor();
  // A new counted cell of type 0 without value.
  static KvSmartPtr<KvDbDataCell> createObject();

  void clearType() { type_ = kUnknown; }
  void setSoftPointerId(KvDbObjectId id) { setId(id, kSoftPointerId); }
  void setHardPointerId(KvDbObjectId id) { setId(id, kHardPointerId); }
  void setSoftOwnerId(KvDbObjectId id) { setId(id, kSoftOwnerId); }
  void setHardOwnerId(KvDbObjectId id) { setId(id, kHardOwnerId); }
  void setObjectId(KvDbObjectId id) { setId(id, kObjectId); }
  void setVector(const KvGeVector3d& v);
  void setPoint(const KvGePoint3d& p);
  void setText(const KvString& text);
  void setReal(double value);
  void setInteger(int32_t value);
  void setBool(bool value);
  // Each raises KvError_InvalidVariantType when the value is of another kind.
  KvDbObjectId softPointerId() const { return value_.asObjectId(); }
  KvDbObjectId hardPointerId() const { return value_.asObjectId(); }
  KvDbObjectId softOwnerId() const { return value_.asObjectId(); }
  KvDbObjectId hardOwnerId() const { return value_.asObjectId(); }
  KvDbObjectId objectId() const { return value_.asObjectId(); }
  KvGeVector3d vector() const;
  KvGePoint3d point() const;
  KvString text() const { return value_.stringValue(); }
  double real() const { return value_.doubleValue(); }
  // Any integer or boolean kind.
  int32_t integer() const;
  bool boolValue() const { return value_.boolValue(); }
  int32_t cellType() const { return type_; }
  const KvFieldVariant& value() const { return value_; }

 private:
  void setId(KvDbObjectId id, CellType type);
  KvFieldVariant value_;
  int32_t type_ = kUnknown;
};
using KvDbDataCellPtr = KvSmartPtr<KvDbDataCell>;

class KvDbDataColumn : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvDbDataColumn)

 public:
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbDataColumn> createObject();

  int32_t capacity() const { return cells_.physicalLength(); }
  int32_t growLength() const { return cells_.growLength(); }
  // Reserves room for n cells; adds none.
  void setCapacity(int32_t n);
  // 0 is ignored.
  void setGrowLength(int32_t n);
  void setColumnType(int32_t type) { type_ = type; }
  int32_t columnType() const { return type_; }
  void setColumnName(const KvString& name) { name_ = name; }
  KvString columnName() const { return name_; }
  // Null out of range.
  KvDbDataCellPtr cellAt(int32_t index) const;
  // Out of range does nothing.
  void setCellAt(int32_t index, const KvDbDataCellPtr& cell);
  void appendCell(const KvDbDataCellPtr& cell) { cells_.pushBack(cell); }
  // Only an index below the cell count inserts.
  void insertCellAt(int32_t index, const KvDbDataCellPtr& cell);
  void removeCellAt(int32_t index);
  int32_t numCells() const { return cells_.length(); }

 private:
  KvArray<KvDbDataCellPtr> cells_;
  int32_t type_ = 0;
  KvString name_;
};
using KvDbDataColumnPtr = KvSmartPtr<KvDbDataColumn>;

class KvDbDataTable : public KvDbObject {
 public:
  // Registered as "AcDbDataTable" (DXF "DATATABLE", "ObjectDBX Classes", version 23/20, proxy
  // flags 0, class flags 0x180).
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbDataTable> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbDataTable>::fromObject(object);
  }
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbDataTable> createInstance();

  // Flags 2, no name, no columns.
  KvDbDataTable();
  ~KvDbDataTable() override;

  // Queries need the table open for read, changes open for write. Index errors raise
  // eInvalidInput where noted.
  int32_t numColumns() const;
  // The cells of the first column; 0 without columns.
  int32_t numRows() const;
  void setRowCapacity(int32_t n);
  void setRowGrowLength(int32_t n);
  int32_t rowCapacity() const;
  int32_t rowGrowLength() const;
  void setColumnCapacity(int32_t n);
  void setColumnGrowLength(int32_t n);
  int32_t columnCapacity() const;
  int32_t columnGrowLength() const;
  KvString tableName() const;
  void setTableName(const KvString& name);
  uint16_t flags() const;
  void setFlags(uint16_t flags);
  // Null out of range.
  KvDbDataColumnPtr columnAt(int32_t index) const;
  KvString columnNameAt(int32_t index) const;
  int32_t columnTypeAt(int32_t index) const;
  int32_t lookupIndex(int32_t) const { return 0; }
  // The new column gets as many empty cells (type 0) as the first column has.
  void appendColumn(int32_t type, const KvString& name);
  void insertColumnAt(int32_t index, int32_t type, const KvString& name);
  void removeColumnAt(int32_t index);
  // Appends the row's cells in column order to cells (not cleared first).
  void rowAt(int32_t row, KvArray<KvDbDataCellPtr>& cells) const;
  void setRowAt(int32_t row, const KvArray<KvDbDataCellPtr>& cells);
  void appendRow(const KvArray<KvDbDataCellPtr>& cells);
  void insertRowAt(int32_t row, const KvArray<KvDbDataCellPtr>& cells);
  void removeRowAt(int32_t row);
  KvDbDataCellPtr cellAt(int32_t row, int32_t column) const;
  void setCellAt(int32_t row, int32_t column, const KvDbDataCellPtr& cell);

  // DWG: flags, column and row counts, name, per column type and name, then per column its
  // cells by the column type. DXF: 100, 70, 90, 91, 1, then per column 92, 2 and one group per
  // cell. A cell that does not hold its column's kind is written as the kind's neutral value and
  // reported; the save goes on.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;
};

#endif  // KV_DB_DATA_TABLE_H
