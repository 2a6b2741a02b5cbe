// What a Release 12 save puts in the place of an entity that version does not have: an insert
// of a new anonymous block that holds simpler entities drawing the same.
#ifndef KV_DB_SAVE_REPLACEMENT_H
#define KV_DB_SAVE_REPLACEMENT_H

#include <vector>

#include "KvDbEntity.h"

class KvDbBlockReference;

// The entities go into a new block "*U" of the source's database; the insert takes the source's
// common properties. Null, with nothing added, without a database or without entities.
KvSmartPtr<KvDbBlockReference> kvdbInsertOfNewBlock(const KvDbEntity& source,
                                                    const std::vector<KvDbEntityPtr>& entities);

#endif  // KV_DB_SAVE_REPLACEMENT_H
