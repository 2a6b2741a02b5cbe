// The VX table of R13 to R2000 DWG files: one record per paper-space viewport, chained in the
// layout's viewport order.
#ifndef KV_DB_VXTABLE_H
#define KV_DB_VXTABLE_H

#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableRecord.h"

// Entry 70. Names need not be unique and every record class is taken.
class KvDbVXTable : public KvDbSymbolTable {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbVXTable> createInstance();
  KvDbVXTable();

  // The second item is named "1" and added by the table base; every other record is appended
  // without a look at its name.
  KvDbObjectId addRecord(KvDbSymbolTableRecord* record) override;
};

// Entry 71 (DXF name "VX_TABLE_RECORD"): the viewport it stands for, the next record of the
// chain and, as record flag 0x01, whether the viewport is on. Any name is allowed.
class KvDbVXTableRecord : public KvDbSymbolTableRecord {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbVXTableRecord> createInstance();
  static KvSmartPtr<KvDbVXTableRecord> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbVXTableRecord>::queryFrom(object);
  }
  KvDbVXTableRecord();

  // Stores the name as it is: no character check, no duplicate test, no index update. A rename
  // through the record base's putName stores it the same way, empty names included.
  void putName(const KvString& name);
  bool isViewportOn() const;
  void setViewportOn(bool on);
  KvDbObjectId fetchViewportId() const;
  void putViewportId(KvDbObjectId id);
  KvDbObjectId fetchNextRecordId() const;
  void putNextRecordId(KvDbObjectId id);

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
};

#endif  // KV_DB_VXTABLE_H
