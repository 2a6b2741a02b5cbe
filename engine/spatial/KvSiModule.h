#ifndef KV_SI_MODULE_H
#define KV_SI_MODULE_H

#include "KvRxDynamicLinker.h"
#include "KvString.h"

inline constexpr char16_t kvsiModuleName[] = u"VZ_SpatialIndex.dll";

// The module of the spatial index: it registers the class "KvSiSpatialIndex" while loaded.
class KvSiModuleObject : public KvRxModule {
 public:
  // eExtendedError when the class is registered already; onUnload raises eNotInitializedYet when
  // it is not.
  void onLoad() override;
  void onUnload() override;
};

KvRxModule* kvsiModuleEntry(const KvString& name);

// Loads the module on first use and adds one reference to it on every call; kvsiReleaseModule
// gives one back and closes the module with the last (eNotInitializedYet when it is not loaded).
KvRxModule* kvsiLoadModule();
void kvsiReleaseModule();
// The loaded module object, or null.
KvSiModuleObject* kvsiModule();

#endif  // KV_SI_MODULE_H
