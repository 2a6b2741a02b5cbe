// Loading a 2018 DWG drawing of 10,000 3D solids (SAT data of about 6 kB each): with the
// solids' records left in the file behind locators, as the loader does, against the same load
// with every record then read into its solid, as all records held in memory. Besides the time,
// heap_MB reports the heap in use once the load is done (mallinfo2), with the file's own bytes
// excluded.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

#include "KvAppBenchSupport.h"
#include "KvDb3dSolid.h"
#include "KvDbBlockTableRecord.h"
#include "KvDbDatabase.h"
#include "KvDbModelerGeometry.h"
#include "KvDbModelerTestData.h"
#include "KvDsRecordIndex.h"
#include "KvMemoryStream.h"

namespace {

constexpr int kSolids = 10000;


KvSmartPtr<KvMemoryStream>& file() {
  static KvSmartPtr<KvMemoryStream> made;
  if (made) return made;
  std::string empty;
  kvBenchGroup(empty, 0, "EOF");
  KvSmartPtr<KvDbDatabase> database = kvBenchDrawingOf(empty);
  {
    KvSmartPtr<KvDbBlockTableRecord> space = KvSmartPtr<KvDbBlockTableRecord>::queryFrom(
        database->modelSpaceBlockId().openOrThrow(KvDb::openForWriting).get());
    for (int i = 0; i < kSolids; ++i) {
      KvSmartPtr<KvDb3dSolid> solid = KvDb3dSolid::createInstance();
      kvdbSetModelerData(*solid, kvSampleSatOfSize(6000, i));
      space->addEntity(solid.get());
    }
  }
  made = kvBenchSavedDwg(database.get(), KvDb::kDwgAC1032);
  return made;
}

double heapMB() {
  const struct mallinfo2 m = mallinfo2();
  return double(m.uordblks + m.hblkhd) / 1e6;
}

void load(benchmark::State& state, bool everyRecordInMemory) {
  KvMemoryStream* dwg = file().get();
  double heap = 0;
  for (auto _ : state) {
    dwg->moveTo(0, KvStreamBuf::kBegin);
    const double before = heapMB();
    KvSmartPtr<KvDbDatabase> loaded =
        kvBenchEngine().loadDrawingStream(dwg, false, false, KvString());
    if (everyRecordInMemory) {
      KvSmartPtr<KvDbBlockTableRecord> space = KvSmartPtr<KvDbBlockTableRecord>::queryFrom(
          loaded->modelSpaceBlockId().openOrThrow(KvDb::openForReading).get());
      for (KvDbObjectId id = space->nextEntityId(KvDbObjectId()); !id.isNull();
           id = space->nextEntityId(id)) {
        KvSmartPtr<KvDbEntity> e =
            KvSmartPtr<KvDbEntity>::queryFrom(id.openOrThrow(KvDb::openForReading).get());
        benchmark::DoNotOptimize(kvdbModelerFormatOf(*e));
      }
    }
    heap = heapMB() - before;
    state.PauseTiming();
    loaded = nullptr;
    state.ResumeTiming();
  }
  state.counters["heap_MB"] = heap;
  state.counters["file_MB"] = double(dwg->size()) / 1e6;
}

void BM_LoadDwg2018SolidsWithLocators(benchmark::State& state) { load(state, false); }
BENCHMARK(BM_LoadDwg2018SolidsWithLocators)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadDwg2018SolidsAllInMemory(benchmark::State& state) { load(state, true); }
BENCHMARK(BM_LoadDwg2018SolidsAllInMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
