// The cell style map ("CELLSTYLEMAP", class "AcDbCellStyleMap"): a list of named cell styles that
// keeps the cell styles of a table style for files of older versions.
#ifndef KV_DB_CELL_STYLE_MAP_H
#define KV_DB_CELL_STYLE_MAP_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvRuntimeTypes.h"
#include "KvTableFormat.h"

class KvDbCellStyleMapImpl : public KvDbObjectImpl {
 public:
  KvArray<KvCellStyle> cellStyles;
};

class KvDbCellStyleMap : public KvDbObject {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvSmartPtr<KvDbCellStyleMap> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbCellStyleMap>::queryFrom(object);
  }
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbCellStyleMap> createInstance();

  KvDbCellStyleMap();
  KvDbCellStyleMapImpl* cellStyleMapImpl() const;

  // DWG: the count, then per style its format record, id, class and name. DXF: 90 count, then
  // for each style in the order 1, 2, 0, 3, ... a 300 "CELLSTYLE" with the format block and the
  // identity block. Reading puts the styles back at the positions that order gives them, so a
  // map comes back from DXF in the order DWG keeps and writes the same file again.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

// The positions of a list of cell styles in the order files carry them: title (1), header (2)
// and data (0) first, then the rest; a shorter list gives those it has.
KvArray<int32_t> kvdbCellStyleFileOrder(int32_t count);

#endif  // KV_DB_CELL_STYLE_MAP_H
