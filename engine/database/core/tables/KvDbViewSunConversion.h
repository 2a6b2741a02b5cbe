// The sun of a view, viewport record or viewport converts with the object that holds it: a save
// for an older version and a load of one run the sun's own conversion through its holder.
#ifndef KV_DB_VIEW_SUN_CONVERSION_H
#define KV_DB_VIEW_SUN_CONVERSION_H

#include <cstdint>

#include "KvDbDwgVersion.h"
#include "KvDbObjectId.h"

class KvDbObject;

// Nothing happens for a null id or a sun that does not open (erased or missing).
void kvdbDowngradeSunForSave(KvDbObjectId sun, int32_t format, KvDb::DwgVersion version);
// Once per load, as KvDbObject::upgradeOnce.
void kvdbUpgradeSunAfterLoad(KvDbObjectId sun, int32_t format, KvDb::DwgVersion version);

// Hands the sun (open for write) to another owner as a recorded change, so that the rollback
// after a save gives it back to its holder.
void kvdbPassSunTo(KvDbObject* sun, KvDbObjectId owner);

#endif  // KV_DB_VIEW_SUN_CONVERSION_H
