// The multi-threading mode of a database passed on to the databases its external references have
// loaded.
#ifndef KV_DB_XREF_THREAD_MODE_H
#define KV_DB_XREF_THREAD_MODE_H

#include <cstdint>

class KvDbDatabase;

// Sets the mode on the database of every block record of the block table that holds one. A
// database without a block table (not yet made or read) has none to pass it to.
void kvdbPassMultiThreadModeToXrefs(KvDbDatabase* database, int32_t mode);

#endif  // KV_DB_XREF_THREAD_MODE_H
