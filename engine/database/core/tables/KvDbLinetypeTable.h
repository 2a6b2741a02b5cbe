// The linetype table ("LTYPE") and its iterator.
#ifndef KV_DB_LINETYPE_TABLE_H
#define KV_DB_LINETYPE_TABLE_H

#include <cstdint>
#include <vector>

#include "KvDbSlottedTableIterator.h"
#include "KvDbSymbolTable.h"

class KvDbLinetypeTableImpl;

// Entry 56. "ByBlock" and "ByLayer" live in two slots of their own, outside the name index;
// every other linetype, "Continuous" included, is an ordinary item. Lookups, Release 12 index
// numbers (0x7FFF ByLayer, 0x7FFE ByBlock), files, the iterator and the audit know the slots.
class KvDbLinetypeTable : public KvDbSymbolTable {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbLinetypeTable> createInstance();
  static KvSmartPtr<KvDbLinetypeTable> query(const KvRxObject* object) {
    return KvSmartPtr<KvDbLinetypeTable>::queryFrom(object);
  }
  KvDbLinetypeTable();

  KvDbObjectId fetchRecordId(const KvString& name, bool allowErased = false) const override;
  KvDbSymbolTableRecordPtr openRecord(const KvString& name,
                                      KvDb::OpenMode mode = KvDb::openForReading,
                                      bool allowErased = false) const override;
  bool containsId(KvDbObjectId id) const override;
  bool containsName(const KvString& name) const override;
  // ByBlock, ByLayer, then the ordinary items.
  KvSmartPtr<KvDbSymbolTableIterator> newIterator(bool atBeginning = true,
                                                  bool skipErased = true) const override;
  // "ByBlock" and "ByLayer" go to their slots and the database's cache; a live one already there
  // raises KvError_DuplicateRecordName, an erased one is replaced. A record of another class
  // raises KvError_NotThatKindOfClass.
  KvDbObjectId addRecord(KvDbSymbolTableRecord* record) override;
  KvDbObjectId byLayerIdRef() const;
  KvDbObjectId byBlockIdRef() const;

  // DWG: the table fields, then the ByBlock and the ByLayer record as hard owners.
  void writeDwgFields(KvDbDwgFiler& filer) const override;
  void readDwgFields(KvDbDwgFiler& filer) override;
  // ByBlock and ByLayer first (never in Release 12 files), xref-dependent records whatever
  // VISRETAIN says, then "ENDTAB".
  void writeDxf(KvDbDxfFiler& filer) const override;

  KvDbLinetypeTableImpl* linetypeTableImpl() const;
};

// Phases: 0 ByBlock, 1 ByLayer, 2 the ordinary items, 3 before the start. It refers to the
// table's state: it must not outlive the table.
class KvDbLinetypeTableIterator : public KvDbSlottedTableIterator {
  KV_RX_DECLARE_MEMBERS(KvDbLinetypeTableIterator)
 public:
  explicit KvDbLinetypeTableIterator(const KvDbLinetypeTableImpl* table);
};

#endif  // KV_DB_LINETYPE_TABLE_H
