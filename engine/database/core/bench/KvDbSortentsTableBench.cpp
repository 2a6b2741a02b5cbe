// Walking a large block in draw order: the order is computed from the table's entries and the
// block's entities when a walk starts on a changed block, then served from the cached order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "KvDbBenchRuntime.h"
#include "KvDbBlockTable.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseImpl.h"
#include "KvDbSortentsTable.h"
#include "KvDbSortentsTableImpl.h"
#include "KvDbTestEntity.h"

namespace {

constexpr int kEntities = 200000;
constexpr int kSortEntries = 50000;

// One block of kEntities entities of which kSortEntries carry a sort handle taken from another
// entity of the block (a shuffled "move above" of a quarter of the drawing).
struct Drawing {
  Drawing() {
    database = kvdbBenchNewDatabase();
    const KvDbObjectId tableId = database->addObject(KvDbBlockTable::createInstance().get());
    database->databaseImpl()->header_.ids.blockTable = tableId;
    const KvDbBlockTableRecordPtr record = KvDbBlockTableRecord::createInstance();
    record->putName(KvString(u"Big"));
    block = KvDbBlockTable::query(tableId.openOrThrow(KvDb::openForWriting).get())
                ->addRecord(record.get());
    std::vector<KvDbObjectId> ids;
    ids.reserve(kEntities);
    {
      const KvDbObjectPtr object = block.openOrThrow(KvDb::openForWriting);
      KvDbBlockTableRecord* space = KvDbBlockTableRecord::query(object.get()).get();
      for (int i = 0; i < kEntities; ++i)
        ids.push_back(space->addEntity(KvDbTestEntity::create().get()));
      table = space->sortentsTable(true, KvDb::openForWriting)->id();
    }
    std::mt19937_64 random(57);
    std::vector<KvDbObjectId> shuffled = ids;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    const KvDbSortentsTablePtr sorts =
        KvDbSortentsTable::query(table.openOrThrow(KvDb::openForWriting).get());
    for (int i = 0; i < kSortEntries; ++i)
      sorts->sortentsImpl()->assignSortHandle(shuffled[size_t(i) + kSortEntries].handle(),
                                              shuffled[size_t(i)]);
    sorts->sortentsImpl()->mapsValid = true;
  }
  int64_t walk() const {
    const KvDbObjectPtr object = block.openOrThrow(KvDb::openForReading);
    int64_t walked = 0;
    for (auto it = KvDbBlockTableRecord::query(object.get())->newEntityIterator(true, true, true);
         !it->done(); it->step(true, true))
      ++walked;
    return walked;
  }

  KvSmartPtr<KvDbDatabase> database;
  KvDbObjectId block;
  KvDbObjectId table;
};

Drawing& drawing() {
  static Drawing* made = new Drawing();
  return *made;
}

// The walk of a block whose order has to be computed first (as after a change of its entities).
void BM_DrawOrderWalkAfterChange(benchmark::State& state) {
  Drawing& d = drawing();
  for (auto _ : state) {
    state.PauseTiming();
    KvDbSortentsTable::query(d.table.openOrThrow(KvDb::openForWriting).get())
        ->sortentsImpl()
        ->drawOrder.clear();
    state.ResumeTiming();
    if (d.walk() != kEntities) state.SkipWithError("the walk missed entities");
  }
  state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_DrawOrderWalkAfterChange)->Unit(benchmark::kMillisecond);

// The walk served from the cached order.
void BM_DrawOrderWalkCached(benchmark::State& state) {
  Drawing& d = drawing();
  d.walk();
  for (auto _ : state)
    if (d.walk() != kEntities) state.SkipWithError("the walk missed entities");
  state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_DrawOrderWalkCached)->Unit(benchmark::kMillisecond);

}  // namespace
