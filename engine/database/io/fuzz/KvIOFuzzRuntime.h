#ifndef KV_IOFUZZ_RUNTIME_H
#define KV_IOFUZZ_RUNTIME_H

// The runtime with the core and I/O modules, started once for the whole fuzzing process.

#include <cstdlib>

#include "KvDbCoreModule.h"
#include "KvDbIOModule.h"
#include "KvDbIOModuleImpl.h"
#include "KvQuietSystemServices.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

inline void kvFuzzStartIOModule() {
  static constexpr KvRxStaticModuleRecord kModules[] = {
      {kvdbCoreModuleName, kvdbCoreModuleEntry},
      {kvdbIOModuleName, kvdbIOModuleEntry},
      {nullptr, nullptr},
  };
  static KvQuietSystemServices services;
  static const bool started = [] {
    kvrxSetStaticModuleTable(kModules);
    return kvrxStartRuntime(&services) && kvrxLoadModuleByName(KvString(kvdbCoreModuleName)) &&
           kvrxLoadModuleByName(KvString(kvdbIOModuleName));
  }();
  if (!started) std::abort();
}

#endif  // KV_IOFUZZ_RUNTIME_H
