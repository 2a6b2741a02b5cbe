// The entities test runtime with the objects module loaded too, so that databases can be given
// the standard contents of a new drawing (named objects, tables, layouts).
#ifndef KV_DB_SCALE_TEST_SUPPORT_H
#define KV_DB_SCALE_TEST_SUPPORT_H

#include "KvDbEntitiesTestSupport.h"
#include "KvDbObjectsModule.h"
#include "KvGiModule.h"

class KvDbDrawingTest : public KvDbEntitiesTest {
 protected:
  static constexpr KvRxStaticModuleRecord kDrawingModules[] = {
      {kvdbCoreModuleName, kvdbCoreModuleEntry},
      {kKvGiModuleName, kvgiModuleEntry},
      {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
      {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
      {nullptr, nullptr},
  };

  void SetUp() override {
    kvrxSetStaticModuleTable(kDrawingModules);
    ASSERT_TRUE(kvrxStartRuntime(&services));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbObjectsModuleName)).get(), nullptr);
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbEntitiesModuleName)).get(), nullptr);
    kvdbRegisterDxfFilerClasses();
    database = newDatabase();
  }
  void TearDown() override {
    database = nullptr;
    kvdbUnregisterDxfFilerClasses();
    kvrxDynamicLinker()->closeModule(KvString(kvdbEntitiesModuleName));
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  // A new database with the standard contents of the measurement.
  void newDrawing(int32_t measurement) {
    database = newDatabase();
    database->createDefaultObjects(measurement);
  }
};

#endif  // KV_DB_SCALE_TEST_SUPPORT_H
