// The common base of the view and viewport tables.
#ifndef KV_DB_ABSTRACT_VIEW_TABLE_H
#define KV_DB_ABSTRACT_VIEW_TABLE_H

#include "KvDbSymbolTable.h"

class KvDbSymbolTableImpl;

// A symbol table that takes every record class and lets code treat both tables alike.
class KvDbAbstractViewTable : public KvDbSymbolTable {
 public:
  // Registered as "AcDbAbstractViewTable" with parent AcDbSymbolTable and flag word 384.
  static KvRxClass* staticClass();
  static void registerClass();
  static void unregisterClass();
  KvRxClass* dynamicClass() const override;
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  static KvRxObjectPtr createInstance();

  KvDbAbstractViewTable();

 protected:
  explicit KvDbAbstractViewTable(KvDbSymbolTableImpl* impl);
};

#endif  // KV_DB_ABSTRACT_VIEW_TABLE_H
