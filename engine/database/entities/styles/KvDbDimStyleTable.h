// The dimension style table ("DIMSTYLE"): the generic symbol table plus a second list of its
// records' ids, filed after the table fields by R2000 and later files.
#ifndef KV_DB_DIM_STYLE_TABLE_H
#define KV_DB_DIM_STYLE_TABLE_H

#include <cstdint>

#include "KvArray.h"
#include "KvDbObjectId.h"
#include "KvDbSymbolTable.h"

class KvDbDimStyleTableImpl;

// Entry 68 of the DWG class map (DXF name "TABLE"); it takes dimension style records only.
class KvDbDimStyleTable : public KvDbSymbolTable {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbDimStyleTable> createInstance();
  static KvSmartPtr<KvDbDimStyleTable> cast(const KvRxObject* object) {
    return KvSmartPtr<KvDbDimStyleTable>::fromObject(object);
  }
  static KvSmartPtr<KvDbDimStyleTable> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbDimStyleTable>::queryFrom(object);
  }
  KvDbDimStyleTable();

  // A record of another class raises KvError_NotThatKindOfClass and adds nothing; the id added
  // is also appended to the table's own list.
  KvDbObjectId addRecord(KvDbSymbolTableRecord* record) override;
  // The table's own list of record ids, in the order of adding or as a file gave it.
  KvArray<KvDbObjectId> dimStyleIds() const;

  // After the table fields, R2000 and later files carry a count byte and that many references;
  // this program writes the count 0 and no references.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // R2000 and later: the subclass marker "AcDbDimStyleTable" (no 71 or 340 groups are written;
  // read ones fill the list).
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;

  KvDbDimStyleTableImpl* dimStyleTableImpl() const;
};

#endif  // KV_DB_DIM_STYLE_TABLE_H
