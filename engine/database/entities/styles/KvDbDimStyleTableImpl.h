// The state of the dimension style table.
#ifndef KV_DB_DIM_STYLE_TABLE_IMPL_H
#define KV_DB_DIM_STYLE_TABLE_IMPL_H

#include "KvArray.h"
#include "KvDbBuiltinTableImpl.h"
#include "KvDbObjectId.h"

class KvDbDimStyleTableImpl : public KvDbBuiltinTableImpl {
 public:
  KvDbDimStyleTableImpl();
  static KvDbDimStyleTableImpl* of(const KvDbObject* table);

  KvArray<KvDbObjectId> dimStyleIds_;
};

#endif  // KV_DB_DIM_STYLE_TABLE_IMPL_H
