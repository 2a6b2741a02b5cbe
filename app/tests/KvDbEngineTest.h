#pragma once

// A test with the whole engine: the runtime and the core, objects, entities, I/O and root modules
// started for each test, and new drawings that answer to the test's host.

#include <gtest/gtest.h>

#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEntitiesModule.h"
#include "KvDbIOModule.h"
#include "KvDbIOModuleImpl.h"
#include "KvDbObjectsModule.h"
#include "KvDbRootModule.h"
#include "KvFakeSystemServices.h"
#include "KvGiClasses.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"

KvRxModule* kvdbEntitiesModuleEntry(const KvString& name);

template <class Host = KvTestHostAppServices>
class KvDbEngineTest : public ::testing::Test {
 protected:
  static constexpr KvRxStaticModuleRecord kModules[] = {
      {kvdbCoreModuleName, kvdbCoreModuleEntry},
      {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
      {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
      {kvdbIOModuleName, kvdbIOModuleEntry},
      {kvDbRootModuleName, kvDbRootModuleEntry},
      {nullptr, nullptr},
  };

  static void SetUpTestSuite() { kvgiInstallClassRegistration(); }
  void SetUp() override {
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&services));
    for (const KvChar* name : {kvdbObjectsModuleName, kvdbEntitiesModuleName, kvdbIOModuleName})
      ASSERT_NE(kvrxLoadModuleByName(KvString(name)).get(), nullptr);
  }
  void TearDown() override {
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  // The object of the id opened in the mode, as T; null when it is of another class.
  template <class T>
  static KvSmartPtr<T> openAs(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForWriting) {
    return KvSmartPtr<T>::queryFrom(id.openOrThrow(mode).get());
  }

  KvSmartPtr<KvDbDatabase> newDatabase() {
    KvSmartPtr<KvDbDatabase> drawing =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    drawing->databaseImpl()->hostServices_ = &host;
    return drawing;
  }

  KvFakeSystemServices services;
  Host host;
};

// The whole engine with one new drawing holding its default objects.
template <class Host = KvTestHostAppServices>
class KvDbEngineDrawingTest : public KvDbEngineTest<Host> {
 protected:
  void SetUp() override {
    KvDbEngineTest<Host>::SetUp();
    database = this->newDatabase();
    database->createDefaultObjects(0);
  }
  void TearDown() override {
    database = nullptr;
    KvDbEngineTest<Host>::TearDown();
  }

  KvSmartPtr<KvDbDatabase> database;
};
