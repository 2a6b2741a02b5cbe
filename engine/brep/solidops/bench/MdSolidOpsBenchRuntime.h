// The runtime with the database and modeller-geometry modules, started once for the whole
// benchmark process: every benchmark of the solid operations shares it, since the runtime
// cannot be started a second time while it runs.
#ifndef MD_SOLID_OPS_BENCH_RUNTIME_H
#define MD_SOLID_OPS_BENCH_RUNTIME_H

#include "KvDbCoreModule.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbObjectsModule.h"
#include "KvGiModule.h"
#include "KvModelerGeometryModule.h"
#include "KvQuietSystemServices.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

namespace mdsolidopsbench {

inline bool startRuntimeOnce() {
  static KvQuietSystemServices services;
  static constexpr KvRxStaticModuleRecord kModules[] = {
      {kvdbCoreModuleName, kvdbCoreModuleEntry},
      {kKvGiModuleName, kvgiModuleEntry},
      {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
      {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
      {kvModelerGeometryModuleName, kvModelerGeometryModuleEntry},
      {nullptr, nullptr},
  };
  static const bool started = [] {
    kvrxSetStaticModuleTable(kModules);
    if (!kvrxStartRuntime(&services)) return false;
    for (const KvChar* name : {kKvGiModuleName, kvdbObjectsModuleName, kvdbEntitiesModuleName,
                               kvModelerGeometryModuleName})
      if (!kvrxLoadModuleByName(KvString(name))) return false;
    return true;
  }();
  return started;
}

}  // namespace mdsolidopsbench

#endif  // MD_SOLID_OPS_BENCH_RUNTIME_H
