#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "KvCollectingAudit.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbBlockTableRecordImpl.h"
#include "KvDbLoadedCore.h"
#include "KvDbSortentsTable.h"
#include "KvDbSortentsTableImpl.h"
#include "KvDbTestEntity.h"
#include "KvDbTestFilers.h"
#include "KvError.h"
#include "KvMutexPool.h"
#include "KvResBuf.h"
#include "KvRxClass.h"
#include "KvThreadRegistry.h"

namespace kvdbsortentstabletest {

namespace {

class SortentsTable : public KvDbLoadedCore {
 protected:
  void SetUp() override {
    KvDbLoadedCore::SetUp();
    blockTable = database->addObject(KvDbBlockTable::createInstance().get());
    database->databaseImpl()->header_.ids.blockTable = blockTable;
    block = newBlock();
  }
  KvDbObjectId newBlock() {
    const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::createInstance();
    record->putName(KvString(u"Part") + KvChar(u'A' + ++blocks));
    return KvDbBlockTable::query(blockTable.openOrThrow(KvDb::openForWriting).get())
        ->addRecord(record.get());
  }
  std::vector<KvDbObjectId> append(int count) {
    std::vector<KvDbObjectId> ids;
    const KvDbObjectPtr object = block.openOrThrow(KvDb::openForWriting);
    for (int i = 0; i < count; ++i)
      ids.push_back(
          KvDbBlockTableRecord::query(object.get())->addEntity(KvDbTestEntity::create().get()));
    return ids;
  }
  KvDbSortentsTablePtr table(KvDb::OpenMode mode = KvDb::openForWriting) {
    const KvDbObjectPtr object = block.openOrThrow(KvDb::openForWriting);
    return KvDbBlockTableRecord::query(object.get())->sortentsTable(true, mode);
  }
  std::vector<KvDbObjectId> walk() {
    std::vector<KvDbObjectId> ids;
    const KvDbObjectPtr object = block.openOrThrow(KvDb::openForReading);
    const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::query(object.get());
    for (auto it = record->newEntityIterator(true, true, true); !it->done(); it->step(true, true))
      ids.push_back(it->objectId());
    return ids;
  }
  static uint64_t own(KvDbObjectId id) { return id.handle().value(); }

  KvDbObjectId blockTable;
  KvDbObjectId block;
  int blocks = 0;
};

// Entities that share one sort handle come in the order their entries were recorded; an entity
// whose own handle is that sort handle comes before them, and the rest by their own handles.
TEST_F(SortentsTable, TiesKeepTheOrderInWhichTheyWereRecorded) {
  const std::vector<KvDbObjectId> e = append(4);
  {
    const KvDbSortentsTablePtr t = table();
    KvDbSortentsTableImpl* impl = t->sortentsImpl();
    impl->assignSortHandle(KvDbHandle(own(e[0])), e[3]);
    impl->assignSortHandle(KvDbHandle(own(e[0])), e[2]);
  }
  EXPECT_EQ(walk(), (std::vector<KvDbObjectId>{e[0], e[3], e[2], e[1]}));

  // Sorting a list into draw order keeps the given order among equal keys.
  const KvDbSortentsTablePtr t = table(KvDb::openForReading);
  for (const auto& given :
       {std::vector<KvDbObjectId>{e[2], e[3], e[1]}, std::vector<KvDbObjectId>{e[3], e[2], e[1]}}) {
    KvArray<KvDbObjectId> ids;
    for (const KvDbObjectId& id : given)
      ids.pushBack(id);
    t->sortIntoDrawOrder(ids);
    std::vector<KvDbObjectId> sorted(ids.begin(), ids.end());
    EXPECT_EQ(sorted, given);
  }
}

// Handles order as unsigned 64-bit numbers: a sort handle with the top bit set is the largest.
TEST_F(SortentsTable, SortHandlesCompareUnsigned) {
  const std::vector<KvDbObjectId> e = append(3);
  table()->sortentsImpl()->assignSortHandle(KvDbHandle(0x8000000000000000ull), e[0]);
  EXPECT_EQ(walk(), (std::vector<KvDbObjectId>{e[1], e[2], e[0]}));
}

// The audit numbers on the later places of a run of equal sort handles, keeping the order.
TEST_F(SortentsTable, TheAuditRenumbersDuplicateKeys) {
  struct Case {
    std::vector<uint64_t> given;
    bool fixing;
    std::vector<uint64_t> after;
    int32_t errors;
  };
  // Above every handle of the entities, so that no own handle takes part in the runs.
  const Case cases[] = {
      {{0x505, 0x505, 0x505}, true, {0x505, 0x506, 0x507}, 1},
      {{0x505, 0x505, 0x506}, true, {0x505, 0x506, 0x507}, 1},
      {{0x505, 0x505, 0x505}, false, {0x505, 0x505, 0x505}, 1},
      {{0x505, 0x506, 0x507}, true, {0x505, 0x506, 0x507}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.given[0] << c.given[1] << c.given[2] << c.fixing);
    block = newBlock();
    const std::vector<KvDbObjectId> e = append(3);
    KvCollectingAudit info;
    info.setFixErrors(c.fixing);
    {
      const KvDbSortentsTablePtr t = table();
      for (size_t i = 0; i < e.size(); ++i)
        t->sortentsImpl()->assignSortHandle(KvDbHandle(c.given[i]), e[i]);
      t->auditObject(info);
    }
    EXPECT_EQ(info.numErrors(), c.errors);
    EXPECT_EQ(info.numFixes(), c.fixing ? c.errors : 0);
    if (c.errors) {
      ASSERT_EQ(info.findings.size(), 1u);
      EXPECT_NE(info.findings[0].find("|(505)|Duplicate keys were found|(505)"), std::string::npos)
          << info.findings[0];
    }
    const KvDbSortentsTablePtr t = table(KvDb::openForReading);
    for (size_t i = 0; i < e.size(); ++i) {
      KvDbHandle handle;
      ASSERT_TRUE(t->sortHandleOf(e[i], handle));
      EXPECT_EQ(handle.value(), c.after[i]);
    }
  }
}

// A block link that names no block record is repaired from the owner of the table's
// dictionary; without a block record there the error stays and the order is not examined.
TEST_F(SortentsTable, TheAuditRepairsABrokenBlockLink) {
  const std::vector<KvDbObjectId> e = append(2);
  {
    const KvDbSortentsTablePtr t = table();
    t->sortentsImpl()->owningBlock = e[0];
    t->sortentsImpl()->assignSortHandle(KvDbHandle(5), e[0]);
    t->sortentsImpl()->assignSortHandle(KvDbHandle(5), e[1]);
    KvCollectingAudit info;
    info.setFixErrors(true);
    t->auditObject(info);
    ASSERT_GE(info.findings.size(), 1u);
    EXPECT_NE(info.findings[0].find("|BlockTableRecord (" +
                                    std::string(e[0].handle().toHexText().toAnsi()) +
                                    ")|Invalid|Repaired"),
              std::string::npos)
        << info.findings[0];
    EXPECT_EQ(info.numErrors(), 2) << "the link, then the duplicate keys";
    EXPECT_EQ(info.numFixes(), 2);
    EXPECT_EQ(t->owningBlockId(), block);
  }

  const KvDbObjectId loose = addDictionary();
  KvDbObjectId strayId;
  {
    const KvDbSortentsTablePtr stray = KvDbSortentsTable::createInstance();
    strayId =
        openDictionary(loose, KvDb::openForWriting)->store(KvString(u"ACAD_SORTENTS"), stray.get());
  }
  const KvDbSortentsTablePtr opened =
      KvDbSortentsTable::query(strayId.openOrThrow(KvDb::openForWriting).get());
  opened->sortentsImpl()->assignSortHandle(KvDbHandle(5), e[0]);
  opened->sortentsImpl()->assignSortHandle(KvDbHandle(5), e[1]);
  KvCollectingAudit info;
  info.setFixErrors(true);
  opened->auditObject(info);
  EXPECT_EQ(info.numErrors(), 1);
  EXPECT_EQ(info.numFixes(), 0);
  ASSERT_EQ(info.findings.size(), 1u);
  EXPECT_NE(info.findings[0].find("|BlockTableRecord (0)|Invalid|Repaired"), std::string::npos)
      << info.findings[0];
}

// Deep-clone and wblock filers carry the block alone, so that a copy starts without entries; a
// file carries every entry in the order of the entities' own handles.
TEST_F(SortentsTable, ACloneFilerWritesCountZero) {
  const std::vector<KvDbObjectId> e = append(3);
  const KvDbSortentsTablePtr t = table();
  t->sortentsImpl()->assignSortHandle(KvDbHandle(own(e[0])), e[2]);
  t->sortentsImpl()->assignSortHandle(KvDbHandle(own(e[2])), e[0]);
  for (KvDb::FilerKind kind : {KvDb::kDeepCloneFiler, KvDb::kOtherDatabaseCopyFiler}) {
    SCOPED_TRACE(int(kind));
    KvRecordingDwgFiler filer(kind, KvDb::kDwgAC1032, database.get());
    t->writeDwgFields(filer);
    ASSERT_GE(filer.values.size(), 2u);
    EXPECT_EQ(std::get<int64_t>(filer.values[filer.values.size() - 2]), 0);
    EXPECT_EQ(std::get<KvDbObjectId>(filer.values.back()), block);
  }
  KvRecordingDwgFiler file(KvDb::kFileFiler, KvDb::kDwgAC1032, database.get());
  t->writeDwgFields(file);
  ASSERT_GE(file.values.size(), 6u);
  const size_t n = file.values.size();
  EXPECT_EQ(std::get<int64_t>(file.values[n - 6]), 2);
  EXPECT_EQ(std::get<KvDbObjectId>(file.values[n - 5]), block);
  EXPECT_EQ(std::get<KvDbHandle>(file.values[n - 4]), KvDbHandle(own(e[2])));
  EXPECT_EQ(std::get<KvDbObjectId>(file.values[n - 3]), e[0]);
  EXPECT_EQ(std::get<KvDbHandle>(file.values[n - 2]), KvDbHandle(own(e[0])));
  EXPECT_EQ(std::get<KvDbObjectId>(file.values[n - 1]), e[2]);
}

// Without entries the draw order is the order of the entities' own handles, whatever their list
// order; the skip flag decides whether erased entities keep their place, from either end.
TEST_F(SortentsTable, WalksFollowOwnHandlesAndTheSkipFlagFromEitherEnd) {
  std::vector<KvDbObjectId> e = append(3);
  {
    // A fourth entity with the highest handle, put first in the block's list.
    const KvDbObjectPtr object = block.openOrThrow(KvDb::openForWriting);
    const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::query(object.get());
    const KvSmartPtr<KvDbTestEntity> first = KvDbTestEntity::create();
    e.push_back(KvDbBlockTableRecordImpl::of(record.get())
                    ->entities()
                    .insertEntityAfter(nullptr, first.get()));
    ASSERT_EQ(record->nextEntityId(KvDbObjectId()), e[3]);
  }
  ASSERT_TRUE(table());
  e[1].openOrThrow(KvDb::openForWriting)->setErased();
  const struct {
    bool forward, skipErased;
    std::vector<int> expected;
  } cases[] = {
      {true, true, {0, 2, 3}},
      {true, false, {0, 1, 2, 3}},
      {false, true, {3, 2, 0}},
      {false, false, {3, 2, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.forward << c.skipErased);
    std::vector<KvDbObjectId> expected;
    for (int i : c.expected)
      expected.push_back(e[size_t(i)]);
    std::vector<KvDbObjectId> walked;
    const KvDbObjectPtr object = block.openOrThrow(KvDb::openForReading);
    const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::query(object.get());
    for (auto it = record->newEntityIterator(c.forward, c.skipErased, true); !it->done();
         it->step(c.forward, c.skipErased))
      walked.push_back(it->objectId());
    EXPECT_EQ(walked, expected);
  }

  // An empty block's walk is done at once from either end.
  block = newBlock();
  ASSERT_TRUE(table());
  const KvDbObjectPtr object = block.openOrThrow(KvDb::openForReading);
  const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::query(object.get());
  for (bool forward : {true, false})
    EXPECT_TRUE(record->newEntityIterator(forward, true, true)->done()) << forward;
}

// An entity of another block has no place in this block's order: the request is refused before
// anything changes.
TEST_F(SortentsTable, RelativeOrderRefusesAnEntityOfAnotherBlock) {
  const std::vector<KvDbObjectId> e = append(2);
  const KvDbObjectId home = block;
  block = newBlock();
  const std::vector<KvDbObjectId> stranger = append(1);
  block = home;
  KvArray<KvDbObjectId> order;
  order.pushBack(e[1]);
  order.pushBack(stranger[0]);
  try {
    table()->applyRelativeOrder(order);
    ADD_FAILURE() << "no error";
  } catch (const KvError& error) {
    EXPECT_EQ(error.resultCode(), eKeyNotFound);
  }
  EXPECT_EQ(walk(), e);
  EXPECT_EQ(table(KvDb::openForReading)->entryCount(), 0);
}

// An entity given a second sort handle keeps only the later one: the earlier handle leaves the
// reverse view with the entity, and the order puts the entity under the later handle alone.
TEST_F(SortentsTable, ALaterSortHandleReplacesTheEarlierInBothViews) {
  const std::vector<KvDbObjectId> e = append(3);
  {
    KvDbSortentsTableImpl* impl = table()->sortentsImpl();
    impl->assignSortHandle(KvDbHandle(own(e[1])), e[0]);
    impl->assignSortHandle(KvDbHandle(own(e[2])), e[0]);
    EXPECT_EQ(impl->sortHandleToEntities.count(KvDbHandle(own(e[1]))), 0u);
    ASSERT_EQ(impl->sortHandleToEntities.count(KvDbHandle(own(e[2]))), 1u);
    EXPECT_EQ(impl->sortHandleToEntities.at(KvDbHandle(own(e[2]))),
              (std::vector<KvDbObjectId>{e[0]}));
  }
  KvDbHandle handle;
  ASSERT_TRUE(table(KvDb::openForReading)->sortHandleOf(e[0], handle));
  EXPECT_EQ(handle, KvDbHandle(own(e[2])));
  EXPECT_EQ(walk(), (std::vector<KvDbObjectId>{e[1], e[2], e[0]}));
}

// While several threads run, building the maps and the cached order waits for the table's pool
// lock: every thread that draws the block holds the table open and may be the first to need them.
TEST_F(SortentsTable, BuildingTheOrderWaitsForTheTablesPoolLock) {
  const std::vector<KvDbObjectId> e = append(3);
  KvDbObjectId tableId;
  {
    const KvDbSortentsTablePtr t = table();
    tableId = t->id();
    t->sortentsImpl()->assignSortHandle(KvDbHandle(own(e[0])), e[2]);
  }
  const struct {
    const char* what;
    // What the call has to build: the maps from the order, or else the order.
    bool maps;
    std::function<void(KvDbSortentsTable*)> call;
  } cases[] = {
      {"iterator in draw order", false,
       [](KvDbSortentsTable* t) { KvDbSortedEntitiesIterator::create(t, nullptr, true, true); }},
      {"order collected", false,
       [](KvDbSortentsTable* t) { t->sortentsImpl()->rebuildDrawOrder(); }},
      {"maps from the order", true,
       [](KvDbSortentsTable* t) { t->sortentsImpl()->ensureHandleMaps(); }},
  };
  database->setMultiThreadMode(2);
  KvThreadRegistry& threads = kvrxActiveThreads();
  threads.activeCount.fetch_add(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      KvDbSortentsTableImpl* impl = table()->sortentsImpl();
      impl->ensureHandleMaps();
      impl->rebuildDrawOrder();
      if (c.maps) {
        impl->entityToSortHandle.clear();
        impl->sortHandleToEntities.clear();
        impl->mapsValid = false;
      } else {
        impl->drawOrder.clear();
      }
    }
    const KvDbSortentsTablePtr opened = table(KvDb::openForReading);
    std::atomic<bool> done{false};
    KvMutexPool* pool = database->databaseImpl()->mutexPool_.get();
    ASSERT_TRUE(pool);
    KvMutexPoolLock held(tableId.stub(), pool);
    ASSERT_TRUE(held.isLocked());
    std::thread caller([&] {
      c.call(opened.get());
      done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done.load());
    held.unlock();
    caller.join();
    EXPECT_TRUE(done.load());
  }
  threads.activeCount.fetch_sub(1);
  database->setMultiThreadMode(0);
  EXPECT_EQ(walk(), (std::vector<KvDbObjectId>{e[0], e[2], e[1]}));
}

// The listed entities take the places they occupy among themselves in the listed order, each
// under the sort handle of its new place; the others stay where they were.
TEST_F(SortentsTable, ARelativeOrderSwapsTheListedEntitiesIntoTheirPlaces) {
  const std::vector<KvDbObjectId> e = append(4);
  KvArray<KvDbObjectId> order;
  order.pushBack(e[3]);
  order.pushBack(e[0]);
  ASSERT_EQ(walk(), e);
  table()->applyRelativeOrder(order);
  EXPECT_EQ(walk(), (std::vector<KvDbObjectId>{e[3], e[1], e[2], e[0]}));
  KvDbHandle handle;
  const KvDbSortentsTablePtr t = table(KvDb::openForReading);
  ASSERT_TRUE(t->sortHandleOf(e[3], handle));
  EXPECT_EQ(handle, KvDbHandle(own(e[0])));
  ASSERT_TRUE(t->sortHandleOf(e[0], handle));
  EXPECT_EQ(handle, KvDbHandle(own(e[3])));
  EXPECT_FALSE(t->sortHandleOf(e[1], handle));
}

// The collected order is the walk without erased entities; a list without entries of the table
// sorts by the entities' own handles.
TEST_F(SortentsTable, CollectingAndSortingFollowTheDrawOrder) {
  const std::vector<KvDbObjectId> e = append(4);
  table()->sortentsImpl()->assignSortHandle(KvDbHandle(own(e[3]) + 1), e[0]);
  e[2].openOrThrow(KvDb::openForWriting)->setErased();
  KvArray<KvDbObjectId> collected;
  collected.pushBack(e[2]);
  table(KvDb::openForReading)->collectDrawOrder(collected);
  EXPECT_EQ(std::vector<KvDbObjectId>(collected.begin(), collected.end()),
            (std::vector<KvDbObjectId>{e[1], e[3], e[0]}));
  KvArray<KvDbObjectId> plain;
  for (const int k : {3, 1, 2})
    plain.pushBack(e[size_t(k)]);
  table(KvDb::openForReading)->sortIntoDrawOrder(plain);
  EXPECT_EQ(std::vector<KvDbObjectId>(plain.begin(), plain.end()),
            (std::vector<KvDbObjectId>{e[1], e[2], e[3]}));
  KvArray<KvDbObjectId> mixed;
  for (const int k : {0, 3, 1})
    mixed.pushBack(e[size_t(k)]);
  table(KvDb::openForReading)->sortIntoDrawOrder(mixed);
  EXPECT_EQ(std::vector<KvDbObjectId>(mixed.begin(), mixed.end()),
            (std::vector<KvDbObjectId>{e[1], e[3], e[0]}));
}

// Seeking an entity puts the walk on it, a null id on the first entry; the walk goes on from
// there in its direction.
TEST_F(SortentsTable, SeekingPutsTheWalkOnTheEntity) {
  const std::vector<KvDbObjectId> e = append(4);
  table()->sortentsImpl()->assignSortHandle(KvDbHandle(own(e[3]) + 1), e[0]);
  const KvDbObjectPtr object = block.openOrThrow(KvDb::openForReading);
  const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::query(object.get());
  const auto it = record->newEntityIterator(true, true, true);
  EXPECT_TRUE(it->seekId(e[3]));
  EXPECT_EQ(it->objectId(), e[3]);
  it->step(true, true);
  EXPECT_EQ(it->objectId(), e[0]);
  EXPECT_TRUE(it->seekId(KvDbObjectId()));
  EXPECT_EQ(it->objectId(), e[1]);
  EXPECT_TRUE(it->seekId(e[0]));
  it->step(true, true);
  EXPECT_TRUE(it->done());
}

// In DXF each entry is a 331 entity followed by a 5 sort handle, after the 330 block; a file
// leaves out the entries of erased entities, and a read takes them back in order.
TEST_F(SortentsTable, DxfGroupsCarryTheBlockAndEachEntitysSortHandle) {
  const std::vector<KvDbObjectId> e = append(3);
  {
    KvDbSortentsTableImpl* impl = table()->sortentsImpl();
    impl->assignSortHandle(KvDbHandle(own(e[2]) + 1), e[0]);
    impl->assignSortHandle(KvDbHandle(own(e[0])), e[1]);
    impl->assignSortHandle(KvDbHandle(own(e[0])), e[2]);
  }
  e[2].openOrThrow(KvDb::openForWriting)->setErased();
  KvRecordingDxfFiler out(KvDb::kFileFiler, KvDb::kDwgAC1032, database.get());
  table(KvDb::openForReading)->writeDxfFields(out);
  size_t marker = 0;
  while (marker < out.items.size() &&
         !(out.items[marker]->groupCode() == 100 &&
           out.items[marker]->stringValue() == KvString(u"AcDbSortentsTable")))
    ++marker;
  ASSERT_LT(marker, out.items.size());
  std::vector<int> codes;
  for (size_t i = marker + 1; i < out.items.size(); ++i)
    codes.push_back(out.items[i]->groupCode());
  EXPECT_EQ(codes, (std::vector<int>{330, 331, 5, 331, 5}));
  EXPECT_EQ(out.items[marker + 1]->objectIdValue(database.get()), block);
  EXPECT_EQ(out.items[marker + 2]->objectIdValue(database.get()), e[0]);
  EXPECT_EQ(out.items[marker + 3]->handleValue(), KvDbHandle(own(e[2]) + 1));
  EXPECT_EQ(out.items[marker + 4]->objectIdValue(database.get()), e[1]);

  // Read back into a table of its own, from the table's subclass on; a second 5 for one entity
  // keeps the later handle.
  KvRecordingDxfFiler in(KvDb::kFileFiler, KvDb::kDwgAC1032, database.get());
  in.items.assign(out.items.begin() + long(marker), out.items.end());
  const KvResBufPtr again = KvResBuf::create(5);
  again->storeHandle(KvDbHandle(own(e[0]) + 7));
  in.items.push_back(again);
  // The record ends where the next one begins.
  const KvResBufPtr end = KvResBuf::createWithString(0, KvString(u"EOF"));
  in.items.push_back(end);
  const KvDbSortentsTablePtr read = KvDbSortentsTable::createInstance();
  database->addObject(read.get());
  ASSERT_EQ(read->readDxfFields(in), eOk);
  KvDbHandle handle;
  ASSERT_TRUE(read->sortHandleOf(e[0], handle));
  EXPECT_EQ(handle, KvDbHandle(own(e[2]) + 1));
  ASSERT_TRUE(read->sortHandleOf(e[1], handle));
  EXPECT_EQ(handle, KvDbHandle(own(e[0]) + 7));
  EXPECT_FALSE(read->sortHandleOf(e[2], handle));
  EXPECT_EQ(read->entryCount(), 2);
  EXPECT_EQ(read->sortentsImpl()->owningBlock, block);

  // Without the subclass marker the table keeps what it holds.
  KvRecordingDxfFiler unmarked(KvDb::kFileFiler, KvDb::kDwgAC1032, database.get());
  unmarked.items.assign(out.items.begin() + long(marker) + 1, out.items.end());
  unmarked.items.push_back(end);
  ASSERT_EQ(read->readDxfFields(unmarked), eOk);
  EXPECT_EQ(read->entryCount(), 2);
}

TEST_F(SortentsTable, TheClassIsRegisteredWithItsRow) {
  KvRxClass* c = KvDbSortentsTable::staticClass();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->className(), KvString(u"AcDbSortentsTable"));
  EXPECT_EQ(c->dxfClassName(), KvString(u"SORTENTSTABLE"));
  EXPECT_EQ(c->applicationName(), KvString(u"ObjectDBX Classes"));
  EXPECT_EQ(c->parentClass(), KvDbObject::staticClass());
  uint16_t maintenance = 7;
  EXPECT_EQ(c->classVersion(&maintenance), 20);
  EXPECT_EQ(maintenance, 0);
  EXPECT_EQ(c->proxyBits(), 0x8000);
  EXPECT_EQ(c->customBits(), 384u);
  try {
    KvDbSortentsTable::registerClass();
    ADD_FAILURE() << "registered twice";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eExtendedError);
  }
}

}  // namespace

}  // namespace kvdbsortentstabletest
