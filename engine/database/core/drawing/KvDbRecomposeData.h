// The annotative objects that a save for an older version decomposed, to be recomposed after a
// later load: what the loaders and writers do with the set the database keeps.
#ifndef KV_DB_RECOMPOSE_DATA_H
#define KV_DB_RECOMPOSE_DATA_H

#include "KvDbObjectId.h"

class KvDbDatabase;

// Keeps the set in the drawing as the "ACDB_RECOMPOSE_DATA" extended record of the named
// objects dictionary (group 90 = 1, then one group 330 per member); an empty set removes the
// record. Needs the named objects dictionary.
void kvdbStoreRecomposeData(KvDbDatabase* database);
// Takes the set back out of a loaded drawing: handles the drawing does not hold are ignored,
// and the record leaves the drawing. Nothing happens without a dictionary or record.
void kvdbCollectRecomposeIds(KvDbDatabase* database);
// Empties the set.
void kvdbClearRecomposeIds(KvDbDatabase* database);
// Adds an object of the drawing to the set (once).
void kvdbAddRecomposeId(KvDbDatabase* database, KvDbObjectId id);
// Whether the set holds the object: the after-read composition puts such an object back
// together, so its own after-load conversion leaves that to it. False without a database.
bool kvdbIsRecomposeId(const KvDbDatabase* database, KvDbObjectId id);

#endif  // KV_DB_RECOMPOSE_DATA_H
