// Arrowheads of dimensions and leaders are named blocks: a dimension variable holds the id of a
// block table record whose name is the arrowhead's name. The standard arrowheads are blocks
// named with a leading "_" ("_Closed", "_Dot", ...); files name them with or without it.
#ifndef KV_DB_ARROWHEADS_H
#define KV_DB_ARROWHEADS_H

#include "KvDbObjectId.h"
#include "KvString.h"

class KvDbDatabase;

// Whether a dimension line keeps its full length under this arrowhead (no room is made for the
// arrow). The name is reduced to its part after the last "|" (an external-reference prefix),
// then after the last "$", and loses one leading "_"; then it is compared without regard to case
// with "None", "Oblique", "ArchTick", "DotSmall", "Integral" and "Small".
bool kvdbArrowKeepsLineLength(const KvString& name);

// The block of the arrowhead name in the database's block table: the record of that name, else,
// for a name without a leading "_", the record of "_" followed by the name; null when neither
// exists. An empty name or "." is the default arrowhead and gives the null id without touching
// the database. A null database raises eNoDatabase.
KvDbObjectId kvdbFindArrowBlockId(const KvString& name, KvDbDatabase* database);

// The arrowhead name of a block: the record's name with one leading "_" removed; empty for the
// null id or a record that cannot be read.
KvString kvdbArrowNameOfBlock(KvDbObjectId blockId);

// As kvdbFindArrowBlockId, but a standard arrowhead whose block is missing gets its block made
// by the entities module ("VZ_DbEntities", loaded when needed); a name that is neither in the
// block table nor a standard arrowhead gives the null id. A block table of another class and an
// entities module of another class raise KvError_NotThatKindOfClass. In multi-threaded mode the
// lookup and the creation run under the block table's pool lock, so that two threads asking for
// the same missing arrowhead make one block.
KvDbObjectId kvdbArrowBlockId(const KvString& name, KvDbDatabase* database);

#endif  // KV_DB_ARROWHEADS_H
