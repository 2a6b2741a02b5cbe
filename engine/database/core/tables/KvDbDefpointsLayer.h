// The layer "Defpoints", which every program leaves unplotted: definition points of dimensions
// and hidden grid lines of tables go there.
#ifndef KV_DB_DEFPOINTS_LAYER_H
#define KV_DB_DEFPOINTS_LAYER_H

#include "KvDbObjectId.h"

class KvDbDatabase;

// The drawing's "Defpoints" layer, made when it has none (KvDbDatabase::defpointsLayerId);
// the null id without a database.
KvDbObjectId kvdbDefpointsLayerId(KvDbDatabase* database);

#endif  // KV_DB_DEFPOINTS_LAYER_H
