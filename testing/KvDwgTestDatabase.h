// What the DWG tests that file objects of a real database share: the runtime with the core module
// loaded, a database, and a controller that attaches the database to the streams.
#ifndef KV_DWG_TEST_DATABASE_H
#define KV_DWG_TEST_DATABASE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbFilerController.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"
#include "KvDwgFileStream.h"
#include "KvDwgStream.h"
#include "KvFakeSystemServices.h"
#include "KvGiModule.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvXDataStore.h"

// A database object with nothing but the object base.
class KvDwgTestThing : public KvDbObject {
 public:
  KvDwgTestThing() : KvDbObject(new KvDbObjectImpl()) {}
};

// Application names and their records, as the database's application table would keep them;
// each application gets a stand-in record.
class KvDwgTestAppRegistry : public KvXDataApplications {
 public:
  explicit KvDwgTestAppRegistry(KvDbDatabase* database) : database_(database) {}
  uint32_t keyOf(const KvString& name) const override {
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i].compareIgnoringCase(name) == 0) return uint32_t(i + 1);
    return 0;
  }
  KvString nameOf(uint32_t key) const override {
    return key >= 1 && key <= names.size() ? names[key - 1] : KvString();
  }
  uint32_t registerApplication(const KvString& name) override {
    if (uint32_t key = keyOf(name)) return key;
    names.push_back(name);
    records.push_back(
        database_->addObject(KvSmartPtr<KvDbObject>(new KvDwgTestThing(), kvAdopt).get()));
    return uint32_t(names.size());
  }
  KvDbObjectId recordOf(uint32_t key) const override {
    return key >= 1 && key <= records.size() ? records[key - 1] : KvDbObjectId();
  }
  uint32_t keyOfRecord(KvDbObjectId record) const override {
    for (size_t i = 0; i < records.size(); ++i)
      if (records[i] == record) return uint32_t(i + 1);
    return 0;
  }
  KvDbHandle layerHandleOf(const KvString&) const override { return KvDbHandle(); }
  KvString layerNameOf(KvDbHandle) const override { return KvString(); }

  std::vector<KvString> names;
  std::vector<KvDbObjectId> records;

 private:
  KvDbDatabase* database_;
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
      {kKvGiModuleName, kvgiModuleEntry},
      {nullptr, nullptr},
  };
  KvFakeSystemServices services;
  KvSmartPtr<KvDbDatabase> database;
  KvSmartPtr<KvDwgTestController> controller;
};

#endif  // KV_DWG_TEST_DATABASE_H
