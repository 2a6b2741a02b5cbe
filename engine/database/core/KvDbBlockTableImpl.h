// The state of the block table: the item map and the two space slots.
#pragma once

#include "KvDbBuiltinTableImpl.h"

class KvDbBlockTableImpl : public KvDbBuiltinTableImpl {
 public:
  KvDbBlockTableImpl();
  static KvDbBlockTableImpl* of(const KvDbObject* table);

  // Every listed record takes its numbered full name from its place in the item list; the name
  // index is sorted again at the next lookup.
  void renumberRecords();

  KvDbObjectId modelSpaceId_;
  KvDbObjectId paperSpaceId_;
};
