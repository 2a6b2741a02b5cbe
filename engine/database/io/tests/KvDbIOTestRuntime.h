#ifndef KV_DB_IOTEST_RUNTIME_H
#define KV_DB_IOTEST_RUNTIME_H

// The engine as the I/O tests run it: the core and I/O modules, and an entities module that does
// nothing, so that loading and saving are tested without the entity classes' own repairs.

#include <gtest/gtest.h>

#include <memory>

#include "KvAuditInfo.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEntitiesModule.h"
#include "KvDbIOModule.h"
#include "KvDbIOModuleImpl.h"
#include "KvDbRecordingHost.h"
#include "KvFakeSystemServices.h"
#include "KvGiModule.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

class KvDbQuietEntitiesModule : public KvDbEntitiesModule {
 public:
  void onLoad() override {}
  void onUnload() override {}
  void auditDatabase(KvDbDatabase*, KvDbAuditInfo*) override {}
  std::unique_ptr<KvAuditInfo> newAuditInfo() override { return std::make_unique<KvAuditInfo>(); }
  void ensureCurrentMLeaderStyle(KvDbDatabase*, KvDbAuditInfo*) override {}
};

inline constexpr KvRxStaticModuleRecord kKvDbIOTestModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {kvdbIOModuleName, kvdbIOModuleEntry},
    {kvdbEntitiesModuleName, KvRxStaticModule<KvDbQuietEntitiesModule>::entry},
    {nullptr, nullptr},
};

// The runtime with the core and I/O modules loaded and one empty database whose host keeps the
// warnings it is given. A fixture deriving from it returns from its SetUp when this one failed.
class KvDbIOLoadedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvrxSetStaticModuleTable(kKvDbIOTestModules);
    ASSERT_TRUE(kvrxStartRuntime(&services));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbCoreModuleName)).get(), nullptr);
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbIOModuleName)).get(), nullptr);
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    database->databaseImpl()->hostServices_ = &host;
  }
  void TearDown() override {
    database = nullptr;
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }

  KvFakeSystemServices services;
  KvDbRecordingHost host;
  KvSmartPtr<KvDbDatabase> database;
};

#endif  // KV_DB_IOTEST_RUNTIME_H
