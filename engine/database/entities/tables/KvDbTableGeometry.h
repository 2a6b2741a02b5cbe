// The table geometry ("TABLEGEOMETRY", class "AcDbTableGeometry"): one geometry record per cell
// of a table with one entry per cell content. The values are kept as read and written back.
#ifndef KV_DB_TABLE_GEOMETRY_H
#define KV_DB_TABLE_GEOMETRY_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvGeVector3d.h"
#include "KvRuntimeTypes.h"

struct KvTableContentGeometry {
  KvGeVector3d firstVector;
  KvGeVector3d secondVector;
  double extents[4] = {0.0, 0.0, 0.0, 0.0};
  // Kept in DWG only.
  int32_t contentNumber = 0;

  bool operator==(const KvTableContentGeometry& other) const;
};

struct KvTableCellGeometry {
  int32_t flags = 0;
  double firstExtent = 0.0;
  double secondExtent = 0.0;
  KvDbObjectId reference;
  KvArray<KvTableContentGeometry> contents;

  bool operator==(const KvTableCellGeometry& other) const;

  // One cell record of the DWG and DXF forms; a table content's cells carry the same.
  void writeDwg(KvDbDwgFiler& filer) const;
  void readDwg(KvDbDwgFiler& filer);
  void writeDxf(KvDbDxfFiler& filer) const;
  // Reads group by group until the content count (94) and its contents have been read.
  void readDxf(KvDbDxfFiler& filer);
};

class KvDbTableGeometryImpl : public KvDbObjectImpl {
 public:
  int32_t rowCount = 0;
  int32_t columnCount = 0;
  // Row-major.
  KvArray<KvArray<KvTableCellGeometry>> cells;
};

class KvDbTableGeometry : public KvDbObject {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbTableGeometry> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbTableGeometry>::queryFrom(object);
  }
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbTableGeometry> createInstance();

  KvDbTableGeometry();
  KvDbTableGeometryImpl* tableGeometryImpl() const;
  // Fresh cell records for rows by columns; eInvalidInput for a negative count.
  void resize(int32_t rows, int32_t columns);

  // DWG: rows, columns, their product, then the cell records row by row. DXF: 90 rows, 91
  // columns, 92 product, then the cell records.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

#endif  // KV_DB_TABLE_GEOMETRY_H
