#ifndef KV_GI_MODULE_NAME_H
#define KV_GI_MODULE_NAME_H

#include "KvString.h"

// The name under which the graphics interface module is loaded. The database loads it by this
// name alone, from the host's table of static modules, as it loads its I/O and entities: it links
// nothing of the module.
inline constexpr const KvChar* kKvGiModuleName = u"VZ_Gi.dll";

#endif  // KV_GI_MODULE_NAME_H
