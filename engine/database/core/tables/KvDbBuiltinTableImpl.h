// The item-map answers shared by the built-in tables.
#ifndef KV_DB_BUILTIN_TABLE_IMPL_H
#define KV_DB_BUILTIN_TABLE_IMPL_H

#include <cstdint>

#include "KvDbDwgClassMap.h"
#include "KvDbSymbolTableImpl.h"

// A table that takes the records of one built-in class (and classes derived from it) and has a
// fixed DXF table name.
class KvDbBuiltinTableImpl : public KvDbSymbolTableImpl {
 public:
  KvDbBuiltinTableImpl(uint16_t recordType, const KvChar* dxfName)
      : recordType_(recordType), dxfName_(dxfName) {}
  bool acceptsRecordClass(const KvRxClass* recordClass) const override {
    const KvRxClass* accepted = kvdbBuiltinClass(recordType_);
    return recordClass && accepted && recordClass->derivesFrom(accepted);
  }
  KvString tableDxfName() const override { return KvString(dxfName_); }

 private:
  uint16_t recordType_;
  const KvChar* dxfName_;
};

#endif  // KV_DB_BUILTIN_TABLE_IMPL_H
