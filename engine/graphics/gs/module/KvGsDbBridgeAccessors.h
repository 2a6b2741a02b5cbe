// Operations of the drawing database that the graphics system reaches through its database
// bridge: each finds the database's protocol extension of the object by the bridge's class and
// calls it through the interface the extension implements (KvGsDbBridgeInterfaces.h). Every one
// answers null or false while the bridge is unresolved (no database module), for a null object,
// and for an object without the extension.
#ifndef KV_GS_DB_BRIDGE_ACCESSORS_H
#define KV_GS_DB_BRIDGE_ACCESSORS_H

#include <cstdint>

#include "KvRxObject.h"

class KvDbStub;
class KvGiDrawable;

// The database extension of the database that owns the drawable's stored id; database (when
// given) receives that database, null when the drawable is not stored.
KvRxObjectPtr kvgsDatabasePEOfDrawable(const KvGiDrawable* drawable, KvRxObject** database);
// The host services of the database object, through its database extension; not counted.
KvRxObject* kvgsDatabaseService(const KvRxObject* database);
// Takes the database into drawing on several threads at once, or one such request back, through
// its database extension; false when it refused or has no extension.
bool kvgsSwitchDatabaseMtRendering(KvRxObject* database, bool on);
// Marks the id of the database (on), through its database extension, so that opening its object
// while the database draws on several threads takes no per-object lock; or takes the mark back.
void kvgsMarkNoOpenLock(KvRxObject* database, KvDbStub* id, bool on);
// Whether the block the drawable's layout extension names for it is another object than the
// drawable itself.
bool kvgsLayoutIdDiffers(const KvGiDrawable* drawable);
// False when the block-reference extension's test refuses the reference; otherwise flag (when
// given) receives whether the reference is a multiple insert, and the answer is true.
bool kvgsBlockRefTestFlag(const KvRxObject* reference, uint8_t* flag);
// Whether the database that owns the drawable's stored id has the database extension.
bool kvgsDrawableHasDatabasePE(const KvGiDrawable* drawable);

#endif  // KV_GS_DB_BRIDGE_ACCESSORS_H
