// Reading a DWG drawing of 200,000 entities (LINE, CIRCLE, ARC and POINT over four layers),
// saved as 2018 and as 2000, with the object pass on 1, 2 and 4 threads. The thread pool
// module is adopted into the engine for these benchmarks only; the converter's own table has
// none.

#include <benchmark/benchmark.h>

#include "KvAppBenchSupport.h"
#include "KvDbDatabase.h"
#include "KvDbIOModule.h"
#include "KvMemoryStream.h"
#include "KvRxDynamicLinker.h"
#include "KvThreadPool.h"

namespace {

// The pool joins the engine once, as a host that offers one would list it, after the drawing
// is made.
KvMemoryStream& withPool(KvMemoryStream& dwg) {
  static const bool adopted = [] {
    kvrxDynamicLinker()->adoptModule(
        kvrxThreadPoolModuleEntry(KvString(kvrxThreadPoolModuleName)), true);
    return true;
  }();
  (void)adopted;
  return dwg;
}

void readWithThreads(benchmark::State& state, KvMemoryStream& dwg) {
  KvqServices& engine = kvBenchEngine();
  const int threads = int(state.range(0));
  kvrxSetThreadPoolSize(threads);
  engine.assignMtMode(threads > 1 ? 1 : 0);
  for (auto _ : state) {
    dwg.moveTo(0, KvStreamBuf::kBegin);
    KvSmartPtr<KvDbDatabase> loaded = engine.loadDrawingStream(&dwg, false, false, KvString());
    benchmark::DoNotOptimize(loaded.get());
  }
  engine.assignMtMode(0);
  kvrxSetThreadPoolSize(0);
  state.counters["file_MB"] = double(dwg.size()) / 1e6;
  state.SetItemsProcessed(state.iterations() * kBenchLargeDrawing);
}

void BM_ReadDwg2018Threads(benchmark::State& state) {
  readWithThreads(state, withPool(kvBenchLargeDwg2018()));
}
BENCHMARK(BM_ReadDwg2018Threads)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadDwg2000Threads(benchmark::State& state) {
  readWithThreads(state, withPool(kvBenchLargeDwg2000()));
}
BENCHMARK(BM_ReadDwg2000Threads)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
