// Regenerating the block of a table of 100 rows by 10 columns, a text in every cell: each cell
// measured into an MText, rows and columns fitted, fills, contents and grid lines appended
// (giving the block's old entities' ids to the new ones), in cells per second.
#include <benchmark/benchmark.h>

#include <string>

#include "../fuzz/KvEntitiesFuzzSupport.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbTable.h"

namespace {

constexpr int32_t kRows = 100;
constexpr int32_t kColumns = 10;

void BM_RegenerateA100By10Table(benchmark::State& state) {
  KvDbDatabase* database = kvFuzzDrawing<true>();
  KvDbObjectId id;
  {
    const KvDbTablePtr table = KvDbTable::createInstance();
    id = KvDbBlockTableRecord::query(
             database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get())
             ->addEntity(table.get());
    table->putTableStyleId(database->tableStyleIdLoaded());
    table->putSize(kRows, kColumns);
    for (int32_t r = 0; r < kRows; ++r)
      for (int32_t c = 0; c < kColumns; ++c)
        table->putTextString(
            r, c, KvString(("cell " + std::to_string(r) + "/" + std::to_string(c)).c_str()));
  }
  for (auto _ : state) {
    const KvDbTablePtr table = KvDbTable::cast(id.openOrThrow(KvDb::openForWriting).get());
    benchmark::DoNotOptimize(table->recomputeTableBlock(true));
  }
  state.SetItemsProcessed(state.iterations() * kRows * kColumns);
  state.counters["cells/s"] =
      benchmark::Counter(double(state.iterations()) * kRows * kColumns, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RegenerateA100By10Table)->Unit(benchmark::kMillisecond);

}  // namespace
