// Copying a block of 100,000 lines within its drawing (the copy a block-reference explode, a
// layout copy or a check-out makes): every line is filed into the copy filer, read back into a
// new line, paired in the id map and translated in one pass afterwards. The copy is erased
// between iterations outside the timing.
#include <benchmark/benchmark.h>

#include "../fuzz/KvEntitiesFuzzSupport.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbIdMappingImpl.h"
#include "KvDbLine.h"
#include "KvDbSymbolTable.h"

namespace {

constexpr int kLines = 100000;

KvDbObjectId newBlock(KvDbDatabase* database, const KvChar* name) {
  const KvDbBlockTableRecordPtr block = KvDbBlockTableRecord::createInstance();
  block->putName(KvString(name));
  const KvSmartPtr<KvDbSymbolTable> table =
      KvDbSymbolTable::cast(database->blockTableId().openOrThrow(KvDb::openForWriting).get());
  return table->addRecord(block.get());
}

void BM_DeepCopyOfABlockOf100000Lines(benchmark::State& state) {
  KvDbDatabase* database = kvFuzzDrawing<true>();
  const KvDbObjectId source = newBlock(database, u"BENCH_SOURCE");
  const KvDbObjectId target = newBlock(database, u"BENCH_TARGET");
  KvArray<KvDbObjectId> ids;
  ids.reserve(kLines);
  {
    const KvDbBlockTableRecordPtr block =
        KvDbBlockTableRecord::query(source.openOrThrow(KvDb::openForWriting).get());
    for (int i = 0; i < kLines; ++i) {
      const KvSmartPtr<KvDbLine> line(new KvDbLine(), kvAdopt);
      line->putStartPoint(KvGePoint3d(i, 0, 0));
      line->putEndPoint(KvGePoint3d(i, 1, 0));
      ids.pushBack(block->addEntity(line.get()));
    }
  }
  size_t copies = 0;
  for (auto _ : state) {
    KvStaticRxObject<KvDbIdMappingImpl> map(database, database, KvDbCloneContext::kDeepCopy);
    database->copyObjectsDeep(ids, target, map);
    state.PauseTiming();
    copies = 0;
    for (const KvDbCloneIdPair& pair : kvdbLivePairs(map)) {
      if (!pair.primary || pair.value.isNull()) continue;
      ++copies;
      pair.value.openOrThrow(KvDb::openForWriting)->setErased(true);
    }
    state.ResumeTiming();
  }
  state.counters["copies"] = double(copies);
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_DeepCopyOfABlockOf100000Lines)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
