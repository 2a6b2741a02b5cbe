// A block record taking entities over from the blocks that own them, the last entity appended to
// a layout, and the undo steps of the record's own entity and reference lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvDbAttributeDefinition.h"
#include "KvDbBlockBegin.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseLoadState.h"
#include "KvDbDictionary.h"
#include "KvDbLine.h"
#include "KvDbScaleTestSupport.h"
#include "KvDbSubentPath.h"
#include "KvDbSymbolTable.h"
#include "KvDbSymbolTableImpl.h"
#include "KvDbViewport.h"
#include "KvRuntimeInterfaces.h"

namespace kvdbblocktablerecordmovetest {

namespace {

template <class T>
KvSmartPtr<T> openMoveTarget(KvDbObjectId id, KvDb::OpenMode mode = KvDb::openForWriting) {
  return KvSmartPtr<T>::queryFrom(id.openOrThrow(mode, true).get());
}

std::vector<KvDbObjectId> listOf(KvDbObjectId block) {
  const auto record = openMoveTarget<KvDbBlockTableRecord>(block, KvDb::openForReading);
  std::vector<KvDbObjectId> ids;
  for (KvDbObjectId id = record->nextEntityId(KvDbObjectId()); !id.isNull();
       id = record->nextEntityId(id))
    ids.push_back(id);
  return ids;
}

KvDbObjectId ownerOfEntity(KvDbObjectId entity) {
  return entity.openOrThrow(KvDb::openForReading, true)->ownerObjectId();
}

bool hasAttributeFlag(KvDbObjectId block) {
  return openMoveTarget<KvDbBlockTableRecord>(block, KvDb::openForReading)
      ->hasAttributeDefinitions();
}

KvDbObjectId newBlock(KvDbDatabase* drawing, const KvChar* name) {
  const auto part = KvDbBlockTableRecord::createInstance();
  part->putName(KvString(name));
  return openMoveTarget<KvDbSymbolTable>(drawing->blockTableId())->addRecord(part.get());
}

KvDbObjectId appendTo(KvDbObjectId block, KvDbEntity* entity) {
  return openMoveTarget<KvDbBlockTableRecord>(block)->addEntity(entity);
}

KvDbObjectId appendLine(KvDbObjectId block, double x) {
  const auto line = KvDbLine::createInstance();
  line->putEndPoint(KvGePoint3d(x, 0, 0));
  return appendTo(block, line.get());
}

// A graphics-cache node that notes every move it is told of.
class MoveNotices : public KvGsCache, public KvDbGsEntityMoveTarget {
 public:
  void entityMoved(KvDbObjectId entity, KvDbObjectId from, KvDbObjectId to) override {
    heard.push_back({entity, from, to});
  }
  struct Notice {
    KvDbObjectId entity, from, to;
  };
  std::vector<Notice> heard;
};

}  // namespace

class BlockMoveEntities : public KvDbDrawingTest {
 protected:
  void SetUp() override {
    KvDbDrawingTest::SetUp();
    newDrawing(0);
    door = newBlock(database.get(), u"DOOR");
    window = newBlock(database.get(), u"WINDOW");
    target = newBlock(database.get(), u"TARGET");
  }
  KvDbObjectId door, window, target;
};

TEST_F(BlockMoveEntities, ARefusedEntityLeavesEveryBlockAsItWas) {
  KvSmartPtr<KvDbDatabase> other = newDatabase();
  other->createDefaultObjects(0);
  const KvDbObjectId foreign = appendLine(other->modelSpaceBlockId(), 9);
  const KvDbObjectId begin =
      openMoveTarget<KvDbBlockTableRecord>(window, KvDb::openForReading)->blockBeginId();
  KvDbObjectId viewport;
  {
    const auto v = KvDbViewport::createInstance();
    viewport = appendTo(database->paperSpaceBlockId(), v.get());
  }
  // A line owned by a dictionary rather than a block.
  const KvDbObjectId dictionary = database->namedObjectsDictionaryId();
  KvDbObjectId stray;
  {
    const auto line = KvDbLine::createInstance();
    stray = database->addObject(line.get(), dictionary);
  }
  const KvDbObjectId erased = appendLine(window, 7);
  erased.openOrThrow(KvDb::openForWriting)->setErased(true);
  const struct {
    const char* what;
    KvDbObjectId bad;
    KvResult expected;
  } kCases[] = {
      {"from another drawing", foreign, eWrongDatabase}, {"block begin", begin, eIllegalEntityType},
      {"viewport", viewport, eIllegalEntityType},        {"a dictionary", dictionary, eNotAnEntity},
      {"a null id", KvDbObjectId(), eNotAnEntity},       {"an erased entity", erased, eNotAnEntity},
      {"owned by a dictionary", stray, eNotInBlock},
  };
  const KvDbObjectId good = appendLine(door, 1);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    KvArray<KvDbObjectId> ids;
    ids.pushBack(good);
    ids.pushBack(c.bad);
    EXPECT_EQ(openMoveTarget<KvDbBlockTableRecord>(target)->moveEntitiesIn(ids), c.expected);
    EXPECT_EQ(ownerOfEntity(good), door);
    EXPECT_EQ(listOf(door), std::vector<KvDbObjectId>{good});
    EXPECT_TRUE(listOf(target).empty());
  }
  KvArray<KvDbObjectId> ids;
  ids.pushBack(good);
  const auto loose = KvDbBlockTableRecord::createInstance();
  EXPECT_EQ(loose->moveEntitiesIn(ids), eMustFirstAddBlockToDb);
  EXPECT_EQ(ownerOfEntity(good), door);
}

TEST_F(BlockMoveEntities, EntitiesMoveInArrayOrderAsOneUndoStep) {
  const KvDbObjectId d1 = appendLine(door, 1);
  const KvDbObjectId d2 = appendLine(door, 2);
  KvDbObjectId tag;
  {
    const auto definition = KvDbAttributeDefinition::createInstance();
    definition->putTag(KvString(u"NUMBER"));
    tag = appendTo(door, definition.get());
  }
  const KvDbObjectId w1 = appendLine(window, 3);
  const KvDbObjectId kept = appendLine(target, 4);
  ASSERT_FALSE(hasAttributeFlag(target));

  KvStaticRxObject<MoveNotices> notices;
  openMoveTarget<KvDbBlockTableRecord>(target)->attachGsNode(&notices);
  database->startUndoStep();
  KvArray<KvDbObjectId> ids;
  for (const KvDbObjectId& id : {tag, w1, d1})
    ids.pushBack(id);
  ASSERT_EQ(openMoveTarget<KvDbBlockTableRecord>(target)->moveEntitiesIn(ids), eOk);
  EXPECT_EQ(listOf(target), (std::vector<KvDbObjectId>{kept, tag, w1, d1}));
  EXPECT_EQ(listOf(door), std::vector<KvDbObjectId>{d2});
  EXPECT_TRUE(listOf(window).empty());
  for (const KvDbObjectId& id : {tag, w1, d1})
    EXPECT_EQ(ownerOfEntity(id), target);
  EXPECT_TRUE(hasAttributeFlag(target));
  ASSERT_EQ(notices.heard.size(), 3u);
  const KvDbObjectId fromOf[] = {door, window, door};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(notices.heard[i].entity, ids[int32_t(i)]);
    EXPECT_EQ(notices.heard[i].from, fromOf[i]);
    EXPECT_EQ(notices.heard[i].to, target);
  }

  database->undo();
  EXPECT_EQ(listOf(door), (std::vector<KvDbObjectId>{d1, d2, tag}));
  EXPECT_EQ(listOf(window), std::vector<KvDbObjectId>{w1});
  EXPECT_EQ(listOf(target), std::vector<KvDbObjectId>{kept});
  EXPECT_FALSE(hasAttributeFlag(target));

  database->redo();
  EXPECT_EQ(listOf(target), (std::vector<KvDbObjectId>{kept, tag, w1, d1}));
  EXPECT_TRUE(hasAttributeFlag(target));
  openMoveTarget<KvDbBlockTableRecord>(target)->attachGsNode(nullptr);
}

TEST_F(BlockMoveEntities, TheNoticeGoesToTheNodeOfTheOldOwnerOrOfTheEntity) {
  const struct {
    const char* what;
    bool onOldOwner;
  } kCases[] = {{"old owner", true}, {"entity", false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const KvDbObjectId line = appendLine(door, 1);
    const KvDbObjectId holder = c.onOldOwner ? door : line;
    KvStaticRxObject<MoveNotices> notices;
    holder.openOrThrow(KvDb::openForWriting)->attachGsNode(&notices);
    KvArray<KvDbObjectId> ids;
    ids.pushBack(line);
    ASSERT_EQ(openMoveTarget<KvDbBlockTableRecord>(target)->moveEntitiesIn(ids), eOk);
    holder.openOrThrow(KvDb::openForWriting)->attachGsNode(nullptr);
    ASSERT_EQ(notices.heard.size(), 1u);
    EXPECT_EQ(notices.heard[0].entity, line);
    EXPECT_EQ(notices.heard[0].from, door);
    EXPECT_EQ(notices.heard[0].to, target);
  }
}

TEST_F(BlockMoveEntities, TheLastEntityAppendedToALayoutIsKeptUntilUndoneOrAnUnerase) {
  const KvDbObjectId model = database->modelSpaceBlockId();
  const KvDbObjectId first = appendLine(model, 1);
  EXPECT_EQ(kvdbLastEntityId(database.get()), first);
  // A block that belongs to no layout leaves it alone.
  appendLine(door, 2);
  EXPECT_EQ(kvdbLastEntityId(database.get()), first);
  database->startUndoStep();
  const KvDbObjectId second = appendLine(model, 3);
  EXPECT_EQ(kvdbLastEntityId(database.get()), second);
  database->undo();
  EXPECT_TRUE(kvdbLastEntityId(database.get()).isNull());
  const KvDbObjectId third = appendLine(model, 4);
  third.openOrThrow(KvDb::openForWriting)->setErased(true);
  EXPECT_EQ(kvdbLastEntityId(database.get()), third);
  EXPECT_EQ(first.openOrThrow(KvDb::openForWriting)->setErased(true), eOk);
  EXPECT_EQ(first.openOrThrow(KvDb::openForWriting, true)->setErased(false), eOk);
  EXPECT_TRUE(kvdbLastEntityId(database.get()).isNull());
}

TEST_F(BlockMoveEntities, TheRecordedEntityListComesBackOnUndoAndGoesAgainOnRedo) {
  const KvDbObjectId a = appendLine(door, 1);
  const KvDbObjectId b = appendLine(door, 2);
  database->startUndoStep();
  {
    const auto record = openMoveTarget<KvDbBlockTableRecord>(door);
    record->recordEntityListUndo();
    record->blockImpl()->removeEntityId(a);
  }
  EXPECT_EQ(listOf(door), std::vector<KvDbObjectId>{b});
  database->undo();
  EXPECT_EQ(listOf(door), (std::vector<KvDbObjectId>{a, b}));
  database->redo();
  EXPECT_EQ(listOf(door), std::vector<KvDbObjectId>{b});
}

TEST_F(BlockMoveEntities, ChangingTheReferenceListOrUndoingItMarksTheDrawingModified) {
  const KvDbObjectId reference = appendLine(target, 1);
  const auto addIt = [&] {
    openMoveTarget<KvDbBlockTableRecord>(door)->addBlockReferenceId(reference);
  };
  const auto removeIt = [&] {
    openMoveTarget<KvDbBlockTableRecord>(door)->removeBlockReferenceId(reference);
  };
  const struct {
    const char* what;
    bool startAdded;
    bool adding;
    bool undo;
  } kCases[] = {
      {"adding", false, true, false},
      {"removing", true, false, false},
      {"undoing an addition", false, true, true},
      {"undoing a removal", true, false, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    if (c.startAdded) addIt();
    database->startUndoStep();
    database->databaseImpl()->setModified(false);
    c.adding ? addIt() : removeIt();
    EXPECT_TRUE(database->databaseImpl()->hasState(KvDbObjectState::kModified));
    if (c.undo) {
      database->databaseImpl()->setModified(false);
      database->undo();
      EXPECT_TRUE(database->databaseImpl()->hasState(KvDbObjectState::kModified));
    }
    if (!c.adding || !c.undo) removeIt();
  }
}

}  // namespace kvdbblocktablerecordmovetest
