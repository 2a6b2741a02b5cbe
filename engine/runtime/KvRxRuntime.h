#ifndef KV_RX_RUNTIME_H
#define KV_RX_RUNTIME_H

#include "KvString.h"

class KvRxSystemServices;

// Starts the runtime with the host's services: the code pages, the base classes, the dynamic
// linker as root with the class and service dictionaries, the services the runtime publishes
// and the classes of the interfaces the engine's subsystems implement. True when this call
// started it; false when it was running already (each start then needs its own stop).
bool kvrxStartRuntime(KvRxSystemServices* services);

// Ends one start. The last one unloads every module and tears everything down; when modules are
// still held it raises KvError "Can't unload locked modules\n..." and the runtime stays running.
void kvrxStopRuntime();

// The classes of the graphics interface live above the runtime; the library that holds them
// installs its registration here before the runtime starts. Both are called at their place in the
// start-up and shutdown order; either may be null.
void kvrxSetGraphicsClassRegistration(void (*registerClasses)(), void (*unregisterClasses)());

// The key of the font services in the service dictionary while the runtime runs; else empty.
KvString kvrxFontServicesName();

#endif  // KV_RX_RUNTIME_H
