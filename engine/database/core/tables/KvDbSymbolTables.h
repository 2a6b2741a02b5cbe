// The layer, text style, view and UCS tables: built-in classes that add little to the table base.
#ifndef KV_DB_SYMBOL_TABLES_H
#define KV_DB_SYMBOL_TABLES_H

#include "KvDbAbstractViewTable.h"
#include "KvDbSymbolTable.h"

// Each class is the built-in class of its DWG entry, registered into the class map of the core
// module with the DXF name "TABLE"; registerClass raises eDuplicateKey for an entry in use.

// Entry 50, table name "LAYER", records of entry 51.
class KvDbLayerTable : public KvDbSymbolTable {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbLayerTable> createInstance();
  KvDbLayerTable();

  // The layer "0", made (open for write, with the database's default plot style name) when the
  // table lacks it. Every entity falls back to it, so a drawing without it is incomplete.
  KvDbObjectId layerZero();
};

// Entry 52, table name "STYLE", records of entry 53. Styles that stand for shape files stay out
// of the name index: name lookups never find them, iterators and files still list them.
class KvDbTextStyleTable : public KvDbSymbolTable {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbTextStyleTable> createInstance();
  KvDbTextStyleTable();

  // A non-style object raises KvError_NotThatKindOfClass.
  KvDbObjectId addRecord(KvDbSymbolTableRecord* record) override;
};

// Entry 60, table name "VIEW", records of entry 61.
class KvDbViewTable : public KvDbAbstractViewTable {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbViewTable> createInstance();
  KvDbViewTable();
};

// Entry 62, table name "UCS", records of entry 63.
class KvDbUCSTable : public KvDbSymbolTable {
 public:
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvRxObjectPtr pseudoConstructor();
  static KvSmartPtr<KvDbUCSTable> createInstance();
  KvDbUCSTable();
};

// Whether a text style record stands for a shape file (record flag 0x01).
bool kvdbIsShapeFileStyle(const KvDbSymbolTableRecord* record);

#endif  // KV_DB_SYMBOL_TABLES_H
