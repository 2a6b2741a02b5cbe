#ifndef KV_DB_KIT_H
#define KV_DB_KIT_H

// Start and stop of the drawing-database engine for a host. Every module is linked into the
// program and loaded by name; no module file is ever looked for.

#include <cstdint>

#include "KvString.h"

class KvRxSystemServices;

// The name of the drawing module, whose loading pulls in the entity, I/O and object modules.
inline constexpr const KvChar* kvdbDrawingModuleName = u"VZ_Db.dll";
// The name under which the kit loads and holds the core module.
inline constexpr const KvChar* kvdbKitCoreModuleName = u"VZ_DbCore.dll";

// Starts the kit once and counts every call. The first start runs the runtime start-up with the
// services, loads the core module (KvError eLoadFailed when it cannot be had) and then the
// drawing module. Null services raise eNullObjectPointer. The static module table must list the
// core module ("VZ_DbCore"), since the engine's own modules ask for it by that name. A failed first
// start leaves the runtime stopped.
void kvdbInitializeKit(KvRxSystemServices* services);

// Ends one start; the last unloads the modules and shuts the runtime down. KvError
// eNotInitializedYet when the kit is not started.
void kvdbUninitializeKit();

// Starts not yet matched by a stop.
int32_t kvdbKitStartCount();

// The names of the modules the drawing module loads, in the order it loads them. Each module
// the program links is found by its entry function or by its name in the static module table;
// the others stay missing and their place stays empty.
inline constexpr const KvChar* kvdbDrawingModuleParts[] = {
    u"VZ_DbEntities.vx", u"SCENEOE.vx", u"ACCAMERA.vx", u"VZ_DbIO.vx",         u"ISM.vx",
    u"WipeOut.vx",       u"RText.vx",   u"ATEXT.vx",    u"AcMPolygonObj15.vx",
};

#endif  // KV_DB_KIT_H
