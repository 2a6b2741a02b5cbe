// Recording and undoing 100,000 small changes: header variables through the database's own undo
// (partial records, plus the redo records the undo writes), and whole-object records of a small
// extended record through the filer directly. And one step that changes one value of each of
// 10,000 objects, recorded as whole states or as differences, then undone.
#include <benchmark/benchmark.h>

#include <vector>

#include "KvDbBenchRuntime.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbUndoFiler.h"
#include "KvDbUndoObjFiler.h"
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

constexpr int kModifiedObjects = 10000;
constexpr int kItemsPerObject = 24;

// Of an object's values only the one at changed differs from the stored chain.
KvResBufPtr chainOf(int object, int changed, double shift) {
  KvResBufPtr head = KvResBuf::createWithString(1, KvString(u"VALUES"));
  KvResBufPtr last = head;
  for (int i = 0; i < kItemsPerObject; ++i)
    last = last->linkNext(
        KvResBuf::createWithReal(40, object + i * 0.5 + (i == changed ? shift : 0.0)).get());
  return head;
}

// state.range(0): 0 whole-object records, 1 differences. Each iteration is one undo step in
// which every object changes one value, and its undo; the recording and the replay are timed.
void BM_UndoOf10000ModifiedObjects(benchmark::State& state) {
  const bool differential = state.range(0) != 0;
  kvdbSetDiffUndoEnabled(differential);
  KvSmartPtr<KvDbDatabase> db = kvdbBenchNewDatabase();
  std::vector<KvDbObjectId> ids;
  ids.reserve(kModifiedObjects);
  for (int i = 0; i < kModifiedObjects; ++i) {
    KvSmartPtr<KvDbXrecord> x = KvDbXrecord::createInstance();
    x->storeResBufChain(chainOf(i, -1, 0.0).get());
    ids.push_back(db->addObject(x.get(), KvDbObjectId()));
  }
  uint64_t bytes = 0;
  int round = 0;
  for (auto _ : state) {
    ++round;
    db->startUndoStep();
    for (int i = 0; i < kModifiedObjects; ++i) {
      const KvSmartPtr<KvDbXrecord> x =
          KvDbXrecord::cast(ids[size_t(i)].open(KvDb::openForWriting).get());
      x->storeResBufChain(chainOf(i, (i + round) % kItemsPerObject, 1.0).get());
    }
    const KvDbUndoFiler* filer = kvdbExistingUndoFiler(db.get());
    bytes = filer ? filer->streamSize() : 0;
    db->undo();
  }
  kvdbSetDiffUndoEnabled(false);
  state.counters["undo bytes"] = double(bytes);
  state.SetItemsProcessed(state.iterations() * kModifiedObjects);
}
BENCHMARK(BM_UndoOf10000ModifiedObjects)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
