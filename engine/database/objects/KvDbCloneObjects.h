// The clone driver: copies a list of objects within a database (deep clone) or into another
// database (wblock clone) through one id mapping, then translates every reference the copies
// hold through it.
#pragma once

#include "KvArray.h"
#include "KvDbObjectId.h"

class KvDbIdMapping;

// Copies the objects of the mapping's source database under the owner (in the destination),
// each as a primary object. Ids that do not open (erased ones among them) are left out and get
// no pair. The source's standard tables, records and dictionaries stand for the destination's
// own; a record a copy drags along joins the destination's table, or stands for the
// destination's record of its name. eNoDatabase without a source database.
void kvdbWblockCloneObjects(const KvArray<KvDbObjectId>& ids, KvDbObjectId ownerId,
                            KvDbIdMapping& map);
// The same within the source database; the owned objects of each copy are copied with it.
void kvdbDeepCloneObjects(const KvArray<KvDbObjectId>& ids, KvDbObjectId ownerId,
                          KvDbIdMapping& map);
