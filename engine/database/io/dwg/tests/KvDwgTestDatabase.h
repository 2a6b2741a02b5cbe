// What the DWG tests that file objects of a real database share: the runtime with the core module
// loaded, a database, and a controller that attaches the database to the streams.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbFilerController.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvDwgFileStream.h"
#include "KvDwgStream.h"
#include "KvFakeSystemServices.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

// A database object with nothing but the object base.
class KvDwgTestThing : public KvDbObject {
 public:
  KvDwgTestThing() : KvDbObject(new KvDbObjectImpl()) {}
};

// A controller that loads nothing on demand.
class KvDwgTestController : public KvDbFilerController {
 public:
  static KvSmartPtr<KvDwgTestController> create() {
    return KvSmartPtr<KvDwgTestController>(new KvRxObjectImpl<KvDwgTestController>(), kvAdopt);
  }
  void loadObjectAt(int64_t) override {}
};

using KvDwgTestStream = KvStaticRxObject<KvDwgStream>;
using KvDwgTestFileStream = KvStaticRxObject<KvDwgFileStream>;

class KvDwgDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&services));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbCoreModuleName)).get(), nullptr);
    database = KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    controller = KvDwgTestController::create();
    controller->attachDatabase(database.get(), nullptr);
  }
  void TearDown() override {
    controller = nullptr;
    database = nullptr;
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  // A plain object made resident under the handle.
  KvDbObjectId add(uint64_t handle) {
    KvSmartPtr<KvDbObject> o(new KvDwgTestThing(), kvAdopt);
    return database->addObject(o.get(), KvDbObjectId(), KvDbHandle(handle));
  }

  static constexpr KvRxStaticModuleRecord kModules[] = {
      {kvdbCoreModuleName, kvdbCoreModuleEntry},
      {nullptr, nullptr},
  };
  KvFakeSystemServices services;
  KvSmartPtr<KvDbDatabase> database;
  KvSmartPtr<KvDwgTestController> controller;
};
