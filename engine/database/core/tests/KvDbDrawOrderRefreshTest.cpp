#include <gtest/gtest.h>

#include <vector>

#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbLoadedCore.h"
#include "KvDbSortentsTable.h"
#include "KvDbTestEntity.h"

namespace kvdbdraworderrefreshtest {

namespace {

class DrawOrderRefresh : public KvDbLoadedCore {
 protected:
  void SetUp() override {
    KvDbLoadedCore::SetUp();
    const KvDbObjectId table = database->addObject(KvDbBlockTable::createInstance().get());
    database->databaseImpl()->header_.ids.blockTable = table;
    const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::createInstance();
    record->putName(KvString(u"Part"));
    block = KvDbBlockTable::query(table.openOrThrow(KvDb::openForWriting).get())
                ->addRecord(record.get());
  }
  // The opened object is held: the record stays open in the mode as long as the pointer.
  KvDbObjectPtr open(KvDb::OpenMode mode = KvDb::openForReading) {
    return block.openOrThrow(mode);
  }
  static KvDbBlockTableRecord* record(const KvDbObjectPtr& object) {
    return KvDbBlockTableRecord::query(object.get()).get();
  }
  // Appends one entity with the block opened for it alone, as an editing session does.
  KvDbObjectId append() {
    const KvDbObjectPtr object = open(KvDb::openForWriting);
    return record(object)->addEntity(KvDbTestEntity::create().get());
  }
  std::vector<KvDbObjectId> sortedWalk() {
    std::vector<KvDbObjectId> ids;
    const KvDbObjectPtr object = open();
    for (auto it = record(object)->newEntityIterator(true, true, true); !it->done(); it->step(true, true))
      ids.push_back(it->objectId());
    return ids;
  }

  KvDbObjectId block;
};

// Appending one entity at a time to a block with a draw-order table costs the entity alone: the
// table is brought up to date where it is read, once, and then holds every appended entity
// after the reordered ones.
TEST_F(DrawOrderRefresh, AppendsOneAtATimeAreAllInTheOrderReadAfterThem) {
  const KvDbObjectId first = append();
  const KvDbObjectId second = append();
  const KvDbObjectId third = append();
  {
    const KvDbObjectPtr object = open(KvDb::openForWriting);
    const KvDbSortentsTablePtr table = record(object)->sortentsTable(true, KvDb::openForWriting);
    ASSERT_NE(table.get(), nullptr);
    KvArray<KvDbObjectId> reversed;
    reversed.pushBack(third);
    reversed.pushBack(first);
    table->applyRelativeOrder(reversed);
  }
  const std::vector<KvDbObjectId> reordered = sortedWalk();
  ASSERT_EQ(reordered, (std::vector<KvDbObjectId>{third, second, first}));

  constexpr int kAppended = 4000;
  std::vector<KvDbObjectId> expected = reordered;
  for (int i = 0; i < kAppended; ++i)
    expected.push_back(append());

  // Read through the table opened directly as well as through the block's sorted walk.
  const KvDbObjectId tableId = record(open())->sortentsTable()->id();
  EXPECT_EQ(sortedWalk(), expected);
  {
    const KvDbSortentsTablePtr table = KvDbSortentsTable::query(tableId.openOrThrow().get());
    KvArray<KvDbObjectId> collected;
    table->collectDrawOrder(collected);
    ASSERT_EQ(size_t(collected.length()), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
      ASSERT_EQ(collected[int32_t(i)], expected[i]) << i;
    KvDbHandle moved;
    EXPECT_TRUE(table->sortHandleOf(third, moved));
    EXPECT_FALSE(table->sortHandleOf(expected.back(), moved));
  }

  // An append after a read is caught up with too, by the table's next reader.
  const KvDbObjectId last = append();
  KvArray<KvDbObjectId> collected;
  KvDbSortentsTable::query(tableId.openOrThrow().get())->collectDrawOrder(collected);
  ASSERT_EQ(size_t(collected.length()), expected.size() + 1);
  EXPECT_EQ(collected[collected.length() - 1], last);
}

}  // namespace

}  // namespace kvdbdraworderrefreshtest
