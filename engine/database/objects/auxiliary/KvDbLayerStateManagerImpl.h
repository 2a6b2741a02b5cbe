// The state of a layer state manager.
#ifndef KV_DB_LAYER_STATE_MANAGER_IMPL_H
#define KV_DB_LAYER_STATE_MANAGER_IMPL_H

#include <set>

#include "KvArray.h"
#include "KvRxObject.h"
#include "KvString.h"

class KvDbDatabase;

class KvDbLayerStateManagerImpl {
 public:
  // Attached KvDbLayerStateManagerReactor objects.
  KvArray<KvRxObjectPtr> reactors;
  // The owning database; not counted and not set by construction.
  KvDbDatabase* database = nullptr;
  // Working text.
  KvString name;
  // Working set of names.
  std::set<KvString> entries;
};

#endif  // KV_DB_LAYER_STATE_MANAGER_IMPL_H
