// The graphics system's database bridge over a real drawing: with the objects and entities
// modules loaded, the graphics-system module resolves the database's extension classes by name
// and its accessors answer what the extensions themselves answer.
#include <gtest/gtest.h>

#include <cstdint>

#include "KvDbBaseProtocolExtensions.h"
#include "KvDbBlockReference.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDxfFileTestSupport.h"
#include "KvDbLayout.h"
#include "KvDbLine.h"
#include "KvDbMInsertBlock.h"
#include "KvGsDbBridgeAccessors.h"
#include "KvGsModule.h"

namespace kvgsdbbridgedatabasetest {

namespace {

class GsDbBridgeOverADrawing : public KvDbDxfFileTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(KvDbDxfFileTest::SetUp());
    kvgsAcquireGsModule();
    database = emptyDatabase();
    database->createDefaultObjects(0);
  }
  void TearDown() override {
    database = nullptr;
    kvgsReleaseGsModule();
    KvDbDxfFileTest::TearDown();
  }
  KvDbObjectId addToModelSpace(KvDbEntity* entity) {
    return database->addObject(entity, database->modelSpaceBlockId());
  }

  KvSmartPtr<KvDbDatabase> database;
};

}  // namespace

TEST_F(GsDbBridgeOverADrawing, DatabaseOfAStoredEntityAndItsHostServices) {
  ASSERT_TRUE(kvgsDbBridge()[0].resolved);
  const KvRxObjectPtr attached =
      KvDbDatabase::staticClass()->getExtension(KvDbBaseDatabasePE::staticClass());
  ASSERT_TRUE(attached);
  EXPECT_EQ(kvgsDatabasePE(database.get()).get(), attached.get());
  EXPECT_EQ(kvgsDatabaseService(database.get()), static_cast<KvRxObject*>(&host));

  const KvDbObjectId lineId = addToModelSpace(KvDbLine::createInstance().get());
  const KvDbObjectPtr line = lineId.openOrThrow();
  KvRxObject* owner = nullptr;
  EXPECT_EQ(kvgsDatabasePEOfDrawable(line.get(), &owner).get(), attached.get());
  EXPECT_EQ(owner, static_cast<KvRxObject*>(database.get()));

  // An entity of no drawing has no database.
  const KvSmartPtr<KvDbLine> loose = KvDbLine::createInstance();
  owner = database.get();
  EXPECT_FALSE(kvgsDatabasePEOfDrawable(loose.get(), &owner));
  EXPECT_EQ(owner, nullptr);
  EXPECT_EQ(kvgsDatabaseService(line.get()), nullptr) << "an entity has no database extension";
}

TEST_F(GsDbBridgeOverADrawing, LayoutIdDiffersForALayoutWhoseBlockIsAnotherObject) {
  ASSERT_TRUE(kvgsDbBridge()[4].resolved);
  const KvDbObjectPtr space = database->modelSpaceBlockId().openOrThrow();
  const KvDbObjectId layoutId = KvDbBlockTableRecord::query(space.get())->owningLayoutId();
  ASSERT_FALSE(layoutId.isNull());
  const KvDbObjectPtr layout = layoutId.openOrThrow();
  const KvDbObjectId block = KvDbLayout::cast(layout.get())->spaceBlockId();
  ASSERT_FALSE(block.isNull());
  EXPECT_EQ(kvgsLayoutIdDiffers(layout.get()), block != layoutId);
  EXPECT_TRUE(kvgsLayoutIdDiffers(layout.get()));
  // The block record is no layout: no layout extension, no answer.
  EXPECT_FALSE(kvgsLayoutIdDiffers(space.get()));
}

TEST_F(GsDbBridgeOverADrawing, BlockRefTestFlagTellsMultipleInsertsFromPlainOnes) {
  ASSERT_TRUE(kvgsDbBridge()[7].resolved);
  struct Case {
    const char* what;
    KvSmartPtr<KvDbEntity> entity;
    bool answer;
    uint8_t flag;
  } const cases[] = {
      {"plain insert", KvSmartPtr<KvDbEntity>(KvDbBlockReference::createInstance().get()), true, 0},
      {"multiple insert", KvSmartPtr<KvDbEntity>(KvDbMInsertBlock::createInstance().get()), true,
       1},
      {"line", KvSmartPtr<KvDbEntity>(KvDbLine::createInstance().get()), false, 7},
  };
  for (const Case& c : cases) {
    const KvDbObjectPtr stored = addToModelSpace(c.entity.get()).openOrThrow();
    uint8_t flag = 7;
    EXPECT_EQ(kvgsBlockRefTestFlag(stored.get(), &flag), c.answer) << c.what;
    EXPECT_EQ(flag, c.flag) << c.what;
  }
}

}  // namespace kvgsdbbridgedatabasetest
