// The state of the dimension style table.
#pragma once

#include "KvArray.h"
#include "KvDbBuiltinTableImpl.h"
#include "KvDbObjectId.h"

class KvDbDimStyleTableImpl : public KvDbBuiltinTableImpl {
 public:
  KvDbDimStyleTableImpl();
  static KvDbDimStyleTableImpl* of(const KvDbObject* table);

  KvArray<KvDbObjectId> dimStyleIds_;
};
