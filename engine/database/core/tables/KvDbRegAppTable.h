// The registered application table ("APPID") and its records.
#ifndef KV_DB_REG_APP_TABLE_H
#define KV_DB_REG_APP_TABLE_H

#include <cstdint>

#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableRecord.h"

class KvAuditInfo;

// Entry 66: one record per application name that extended data uses. "ACAD" must exist, be
// the first item and cannot be erased.
class KvDbRegAppTable : public KvDbSymbolTable {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbRegAppTable> createInstance();
  KvDbRegAppTable();

  // Makes sure that "ACAD" exists and is the first item. With audit information the findings
  // are counted and printed (messages 510 and 511) and repaired only when it fixes; without it
  // the repairs are made silently.
  static void ensureAcadRegApp(KvDbObjectId tableId, KvAuditInfo* audit);
};

// Entry 67 (DXF name "APPID"): a name, the record flags and one byte that only DWG files carry.
// Applications never depend on an external reference: they keep their own names when one is
// attached or bound.
class KvDbRegAppTableRecord : public KvDbSymbolTableRecord {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbRegAppTableRecord> createInstance();
  KvDbRegAppTableRecord();

  // Erasing the database's "ACAD" application: eCannotBeErasedByCaller.
  KvResult eraseHook(bool erasing) override;

  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;

  uint8_t dwgByte() const;
};

#endif  // KV_DB_REG_APP_TABLE_H
