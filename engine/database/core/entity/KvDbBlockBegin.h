// The marker entities that open ("BLOCK") and close ("ENDBLK") a block definition in files.
#ifndef KV_DB_BLOCK_BEGIN_H
#define KV_DB_BLOCK_BEGIN_H

#include "KvDbEntity.h"

// Entry 4. It carries no geometry: in DXF files the block's name, flags, base point, path and
// description travel in it; in DWG files it holds the full name of an anonymous block. Its
// fields are read into and written from the owning block table record.
class KvDbBlockBegin : public KvDbEntity {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbBlockBegin> createInstance();
  static KvSmartPtr<KvDbBlockBegin> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbBlockBegin>::queryFrom(object);
  }
  KvDbBlockBegin();

  // The name a multi-threaded DWG load kept for the record to take after the load.
  KvString beginName() const;

  // DWG: the entity's fields, and for file filers the record's full name.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // DXF subclass "AcDbBlockBegin": 2, 70, 71, 10, 3, 1, 4 of the owning record. Reading finds
  // or creates the record of the name (reported as missing), becomes its entity and gives it
  // the fields read.
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
  // Release 12: 67, 8, 2, 70, 10, and from "AC1006" on 3 and 1, without the entity's groups. A
  // block begin read without owner creates its record; a name the table holds already erases it
  // and answers eWasErased.
  void writeR12DxfFields(KvDbDxfFiler& filer) const override;
  KvResult readR12DxfFields(KvDbDxfFiler& filer) override;
  // The object's reader: the entity's would first move the marker into model space.
  KvResult readDxf(KvDbDxfFiler& filer) override;
};

// Entry 5. Only the common entity data.
class KvDbBlockEnd : public KvDbEntity {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbBlockEnd> createInstance();
  KvDbBlockEnd();

  // DXF: the entity's groups and 100 "AcDbBlockEnd".
  void writeDxfFields(KvDbDxfFiler& filer) const override;
  KvResult readDxfFields(KvDbDxfFiler& filer) override;
};

#endif  // KV_DB_BLOCK_BEGIN_H
