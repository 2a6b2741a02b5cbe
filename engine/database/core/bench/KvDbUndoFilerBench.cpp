// Recording and undoing 100,000 small changes: header variables through the database's own undo
// (partial records, plus the redo records the undo writes), and whole-object records of a small
// extended record through the filer directly.
#include <benchmark/benchmark.h>

#include "KvDbBenchRuntime.h"
#include "KvDbDatabase.h"
#include "KvDbUndoFiler.h"
#include "KvDbXrecord.h"
#include "KvResBuf.h"

namespace {

constexpr int kChanges = 100000;

void BM_RecordAndUndoHeaderChanges(benchmark::State& state) {
  KvSmartPtr<KvDbDatabase> db = kvdbBenchNewDatabase();
  for (auto _ : state) {
    db->startUndoStep();
    for (int i = 0; i < kChanges; ++i)
      db->assignFACETRES((i & 1) ? 0.75 : 0.5);
    db->undo();
  }
  state.SetItemsProcessed(state.iterations() * kChanges);
}
BENCHMARK(BM_RecordAndUndoHeaderChanges)->Unit(benchmark::kMillisecond);

void BM_RecordAndUndoWholeObjects(benchmark::State& state) {
  KvSmartPtr<KvDbDatabase> db = kvdbBenchNewDatabase();
  KvSmartPtr<KvDbXrecord> x = KvDbXrecord::createInstance();
  x->storeResBufChain(KvResBuf::createWithInt16(70, 1).get());
  const KvDbObjectId id = db->addObject(x.get(), KvDbObjectId());
  x = nullptr;
  for (auto _ : state) {
    KvSmartPtr<KvDbUndoFiler> filer = KvDbUndoFiler::create(db.get());
    filer->startUndoStep(0);
    {
      KvSmartPtr<KvDbObject> open = id.open(KvDb::openForWriting);
      for (int i = 0; i < kChanges; ++i)
        filer->writeObjectRecord(open.get(), true);
    }
    filer->undoToMark(0);
  }
  state.SetItemsProcessed(state.iterations() * kChanges);
}
BENCHMARK(BM_RecordAndUndoWholeObjects)->Unit(benchmark::kMillisecond);

}  // namespace
