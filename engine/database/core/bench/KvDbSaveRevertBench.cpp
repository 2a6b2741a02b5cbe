// The revert after a save for an older version, for a drawing of 200,000 objects: the conversion
// runs in a transaction of its own and changes every object once (one whole-object record
// each), adds a few hundred objects and changes header variables; after the write the records
// are replayed with the database's own recording suspended, as the save does. Only the replay
// is timed.
#include <benchmark/benchmark.h>

#include <vector>

#include "KvDbBenchRuntime.h"
#include "KvDbDatabase.h"
#include "KvDbDatabaseFileState.h"
#include "KvDbObject.h"
#include "KvDbUndoFiler.h"
#include "KvDbXrecord.h"
#include "KvResBuf.h"

namespace {

constexpr int kObjects = 200000;
constexpr int kAdded = 500;

// An object of about the size of a simple entity's record: a text, a point and a few numbers.
KvResBufPtr entityLikeChain(int i, double shift) {
  KvResBufPtr head = KvResBuf::createWithString(1, KvString(u"LINE"));
  head->linkNext(KvResBuf::createWithPoint3d(10, KvGePoint3d(i, i + shift, 0)).get())
      ->linkNext(KvResBuf::createWithReal(40, 2.5 + shift).get())
      ->linkNext(KvResBuf::createWithInt16(62, int16_t(i & 255)).get());
  return head;
}

void convertForSave(KvDbDatabase* db, const std::vector<KvDbObjectId>& ids) {
  db->startUndoStep();
  db->startTransaction();
  int i = 0;
  for (const KvDbObjectId id : ids) {
    const KvSmartPtr<KvDbXrecord> x = KvDbXrecord::cast(id.open(KvDb::openForWriting).get());
    x->storeResBufChain(entityLikeChain(i++, 1.0).get());
  }
  for (int a = 0; a < kAdded; ++a) {
    KvSmartPtr<KvDbXrecord> x = KvDbXrecord::createInstance();
    x->storeResBufChain(entityLikeChain(a, 0.0).get());
    db->addObject(x.get(), KvDbObjectId());
  }
  db->assignCELWEIGHT(-3);
  db->assignLTSCALE(2.0);
  db->assignDIMLWD(211);
  db->endTransaction();
}

void BM_RevertAfterSaveOf200000Objects(benchmark::State& state) {
  KvSmartPtr<KvDbDatabase> db = kvdbBenchNewDatabase();
  std::vector<KvDbObjectId> ids;
  ids.reserve(kObjects);
  for (int i = 0; i < kObjects; ++i) {
    KvSmartPtr<KvDbXrecord> x = KvDbXrecord::createInstance();
    x->storeResBufChain(entityLikeChain(i, 0.0).get());
    ids.push_back(db->addObject(x.get(), KvDbObjectId()));
  }
  size_t records = 0;
  for (auto _ : state) {
    state.PauseTiming();
    convertForSave(db.get(), ids);
    KvDbUndoFiler* filer = kvdbExistingUndoFiler(db.get());
    records = filer ? filer->recordCount() : 0;
    state.ResumeTiming();
    db->suspendUndoRecording(true);
    if (filer) filer->undoToMark(0);
    db->suspendUndoRecording(false);
  }
  state.counters["records"] = double(records);
  state.SetItemsProcessed(state.iterations() * int64_t(records));
}
BENCHMARK(BM_RevertAfterSaveOf200000Objects)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
