// Writing and reading a Release 2000 DWG drawing of many entities (LINE, CIRCLE, ARC and POINT
// over four layers) through the engine's own save and load, in memory, and writing it as a
// 2004, 2007, 2010 and 2018 DWG file (paged, compressed sections) and as a Release 12 DWG file.
//
// The drawing is made once per size from a small Release 12 DXF text; the benchmarks write it
// as DWG and read that DWG back.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "KvAppBenchSupport.h"
#include "KvDbDatabase.h"
#include "KvDbIOModule.h"
#include "KvError.h"
#include "KvMemoryStream.h"

namespace {

struct Drawing {
  KvSmartPtr<KvDbDatabase> database;
  KvSmartPtr<KvMemoryStream> dwg;
};

Drawing& drawing(int entities) {
  static std::map<int, std::unique_ptr<Drawing>> made;
  std::unique_ptr<Drawing>& d = made[entities];
  if (!d) {
    d = std::make_unique<Drawing>();
    d->database = kvBenchDrawingOf(kvBenchDrawingText(entities));
    d->dwg = kvBenchSavedDwg(d->database.get(), KvDb::kDwgAC1015);
  }
  return *d;
}

void writeDwg(benchmark::State& state, KvDb::DwgVersion version) {
  Drawing& d = drawing(int(state.range(0)));
  uint64_t bytes = 0;
  for (auto _ : state) {
    const KvSmartPtr<KvMemoryStream> out = kvBenchSavedDwg(d.database.get(), version);
    bytes = out->size();
  }
  state.counters["file_MB"] = double(bytes) / 1e6;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_WriteDwg2000(benchmark::State& state) { writeDwg(state, KvDb::kDwgAC1015); }
BENCHMARK(BM_WriteDwg2000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WriteDwg2004(benchmark::State& state) { writeDwg(state, KvDb::kDwgAC1018); }
BENCHMARK(BM_WriteDwg2004)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WriteDwg2007(benchmark::State& state) { writeDwg(state, KvDb::kDwgAC1021); }
BENCHMARK(BM_WriteDwg2007)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WriteDwg2010(benchmark::State& state) { writeDwg(state, KvDb::kDwgAC1024); }
BENCHMARK(BM_WriteDwg2010)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WriteDwg2018(benchmark::State& state) { writeDwg(state, KvDb::kDwgAC1032); }
BENCHMARK(BM_WriteDwg2018)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WriteDwgR12(benchmark::State& state) { writeDwg(state, KvDb::kDwgAC1009); }
BENCHMARK(BM_WriteDwgR12)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadDwg2000(benchmark::State& state) {
  Drawing& d = drawing(int(state.range(0)));
  for (auto _ : state) {
    d.dwg->moveTo(0, KvStreamBuf::kBegin);
    KvSmartPtr<KvDbDatabase> loaded =
        kvBenchEngine().loadDrawingStream(d.dwg.get(), false, false, KvString());
    benchmark::DoNotOptimize(loaded.get());
  }
  state.counters["file_MB"] = double(d.dwg->size()) / 1e6;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadDwg2000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
