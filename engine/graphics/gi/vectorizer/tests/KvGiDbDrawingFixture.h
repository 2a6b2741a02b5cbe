// The fixture of the tests that draw the entities of a real drawing: the runtime with the
// database modules loaded, a DXF text read into a database and the entities of its model space
// in order.
#ifndef KV_GI_DB_DRAWING_FIXTURE_H
#define KV_GI_DB_DRAWING_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbBlockTableRecord.h"
#include "KvDbCoreModule.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbEntitiesModule.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbEntity.h"
#include "KvDbIOModule.h"
#include "KvDbIOModuleImpl.h"
#include "KvDbObjectsModule.h"
#include "KvDbRootModule.h"
#include "KvFakeSystemServices.h"
#include "KvGiClasses.h"
#include "KvMemoryStream.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestHostAppServices.h"

class KvGiDbDrawingFixture : public ::testing::Test {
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
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    for (const KvChar* name : {kvdbObjectsModuleName, kvdbEntitiesModuleName, kvdbIOModuleName})
      ASSERT_NE(kvrxLoadModuleByName(KvString(name)).get(), nullptr);
  }
  void TearDown() override {
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  KvSmartPtr<KvDbDatabase> read(const std::string& bytes) {
    KvSmartPtr<KvDbDatabase> db =
        KvDbDatabase::cast(KvDbDatabase::staticClass()->newInstance().get());
    db->databaseImpl()->hostServices_ = &host_;
    const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(4096);
    stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
    stream->moveTo(0, KvStreamBuf::kBegin);
    db->loadFromStream(stream.get(), false, nullptr, KvString(), false);
    return db;
  }
  static std::vector<KvSmartPtr<KvDbEntity>> modelSpace(KvDbDatabase* db) {
    std::vector<KvSmartPtr<KvDbEntity>> found;
    const KvSmartPtr<KvDbBlockTableRecord> space =
        KvSmartPtr<KvDbBlockTableRecord>::fromObject(db->modelSpaceBlockId().openOrThrow().get());
    KvDbObjectId id = space->nextEntityId(KvDbObjectId());
    // The walk is bounded by the handle count, so a damaged chain cannot loop.
    for (uint64_t n = 0; !id.isNull() && n <= uint64_t(db->handleTreeCount()); ++n) {
      if (!id.objectErased())
        if (KvSmartPtr<KvDbEntity> e = KvSmartPtr<KvDbEntity>::queryFrom(id.openOrThrow().get()))
          found.push_back(e);
      id = space->nextEntityId(id);
    }
    return found;
  }

  KvFakeSystemServices services_;
  KvTestHostAppServices host_;
};

#endif  // KV_GI_DB_DRAWING_FIXTURE_H
