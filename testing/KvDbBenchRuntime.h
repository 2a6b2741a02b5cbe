#ifndef KV_DB_BENCH_RUNTIME_H
#define KV_DB_BENCH_RUNTIME_H

// The runtime with the core module, started on first use and kept for the whole benchmark
// process: databases and their classes are runtime objects.

#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvGiClasses.h"
#include "KvGiModule.h"
#include "KvQuietSystemServices.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

inline bool kvdbBenchStartCore() {
  static KvQuietSystemServices services;
  static constexpr KvRxStaticModuleRecord kModules[] = {
      {kvdbCoreModuleName, kvdbCoreModuleEntry},
      {kKvGiModuleName, kvgiModuleEntry},
      {nullptr, nullptr},
  };
  static const bool started = [] {
    kvgiInstallClassRegistration();
    kvrxSetStaticModuleTable(kModules);
    return kvrxStartRuntime(&services) &&
           kvrxLoadModuleByName(KvString(kvdbCoreModuleName)).get() != nullptr;
  }();
  return started;
}

// A new database, or null when the runtime could not start.
inline KvSmartPtr<KvDbDatabase> kvdbBenchNewDatabase() {
  if (!kvdbBenchStartCore()) return {};
  return KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
}

#endif  // KV_DB_BENCH_RUNTIME_H
