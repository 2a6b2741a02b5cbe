// The runtime for the objects library's tests: the objects module loaded (which loads the
// database core module) and the DXF filer and controller classes registered as the I/O module
// registers them.
#ifndef KV_DB_OBJECTS_TEST_RUNTIME_H
#define KV_DB_OBJECTS_TEST_RUNTIME_H

#include <gtest/gtest.h>

#include "KvDbCoreModule.h"
#include "KvDbDxfFilerClasses.h"
#include "KvDbObjectsModule.h"
#include "KvFakeSystemServices.h"
#include "KvGiClasses.h"
#include "KvGiModule.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

class KvDbObjectsTestRuntime : public ::testing::Test {
 protected:
  static constexpr KvRxStaticModuleRecord kModules[] = {
      {kvdbCoreModuleName, kvdbCoreModuleEntry},
      {kKvGiModuleName, kvgiModuleEntry},
      {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
      {nullptr, nullptr},
  };

  static void SetUpTestSuite() { kvgiInstallClassRegistration(); }
  void SetUp() override {
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&services));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbObjectsModuleName)).get(), nullptr);
    kvdbRegisterDxfFilerClasses();
  }
  void TearDown() override {
    kvdbUnregisterDxfFilerClasses();
    unloadModule();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  // Unloads the objects module, and with it the core module it kept loaded.
  void unloadModule() { kvrxDynamicLinker()->closeModule(KvString(kvdbObjectsModuleName)); }

  KvFakeSystemServices services;
};

#endif  // KV_DB_OBJECTS_TEST_RUNTIME_H
