// The runtime as the entities library's tests start it: the database core, objects and entities
// modules in the static module table, the runtime started with the test's services and the
// modules the test names loaded in its order (an order some tests depend on); stopped again with
// every module closed. Call the start through ASSERT_NO_FATAL_FAILURE.
#ifndef KV_DB_ENTITIES_TEST_RUNTIME_H
#define KV_DB_ENTITIES_TEST_RUNTIME_H

#include <gtest/gtest.h>

#include <initializer_list>

#include "KvDbCoreModule.h"
#include "KvDbEntitiesModule.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbObjectsModule.h"
#include "KvGiModule.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

inline constexpr KvRxStaticModuleRecord kKvDbEntitiesTestModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
    {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
    {nullptr, nullptr},
};

inline void kvdbStartEntitiesTestRuntime(KvRxSystemServices* services,
                                         std::initializer_list<const KvChar*> modules) {
  kvrxSetStaticModuleTable(kKvDbEntitiesTestModules);
  ASSERT_TRUE(kvrxStartRuntime(services));
  for (const KvChar* name : modules)
    ASSERT_NE(kvrxLoadModuleByName(KvString(name)).get(), nullptr) << KvString(name).toAnsi();
}

inline void kvdbStopEntitiesTestRuntime() {
  kvrxDynamicLinker()->closeUnusedModules();
  kvrxStopRuntime();
  kvrxSetStaticModuleTable(nullptr);
}

#endif  // KV_DB_ENTITIES_TEST_RUNTIME_H
