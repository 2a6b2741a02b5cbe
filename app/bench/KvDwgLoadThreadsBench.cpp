// Reading a DWG drawing of 200,000 entities (LINE, CIRCLE, ARC and POINT over four layers),
// saved as 2018 and as 2000, with the object pass on 1, 2 and 4 threads; and the 2018 drawing
// at several sizes on 1 and 4 threads, which says from how many objects the workers repay
// their start. The engine's floor below which the converter keeps one thread is lifted here, so
// that every size is read on the threads asked for. Times are wall times; the CPU time is the
// whole process's, the workers' included.
//
// Then the whole conversion of the 2018 drawing to DXF 2018 as `qm` runs it (read, audit with
// fixing, save into memory) on 1 and 4 loading threads, at 200,000 entities and by size: the
// object pass may gain on its own and lose in the whole, where the audit and the writer run on
// the main thread after it.

#include <benchmark/benchmark.h>

#include <map>

#include "KvAppBenchSupport.h"
#include "KvAuditInfo.h"
#include "KvDbDatabase.h"
#include "KvDbIOModule.h"
#include "KvMemoryStream.h"
#include "KvRxDynamicLinker.h"
#include "KvThreadPool.h"

namespace {

void readWithThreads(benchmark::State& state, KvMemoryStream& dwg, int64_t entities) {
  KvqServices& engine = kvBenchEngine();
  const int threads = int(state.range(0));
  kvrxSetThreadPoolSize(threads);
  engine.assignMtMode(threads > 1 ? 1 : 0);
  engine.setThreadedLoadFloor(0);
  for (auto _ : state) {
    dwg.moveTo(0, KvStreamBuf::kBegin);
    KvSmartPtr<KvDbDatabase> loaded = engine.loadDrawingStream(&dwg, false, false, KvString());
    benchmark::DoNotOptimize(loaded.get());
  }
  engine.setThreadedLoadFloor(KvqServices::kThreadedLoadFloor);
  engine.assignMtMode(1);
  kvrxSetThreadPoolSize(0);
  state.counters["file_MB"] = double(dwg.size()) / 1e6;
  state.SetItemsProcessed(state.iterations() * entities);
}

// One, two and four loading threads, timed on the wall and as the whole process's CPU.
void loadThreadCounts(benchmark::internal::Benchmark* b) {
  b->Arg(1)
      ->Arg(2)
      ->Arg(4)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3)
      ->UseRealTime()
      ->MeasureProcessCPUTime();
}

void BM_ReadDwg2018Threads(benchmark::State& state) {
  readWithThreads(state, kvBenchLargeDwg2018(), kBenchLargeDrawing);
}
BENCHMARK(BM_ReadDwg2018Threads)->Apply(loadThreadCounts);

void BM_ReadDwg2000Threads(benchmark::State& state) {
  readWithThreads(state, kvBenchLargeDwg2000(), kBenchLargeDrawing);
}
BENCHMARK(BM_ReadDwg2000Threads)->Apply(loadThreadCounts);

// The whole conversion as `qm` runs it: read, audit with fixing, save as DXF 2018 into memory.
void convertWithThreads(benchmark::State& state, KvMemoryStream& dwg, int64_t entities) {
  KvqServices& engine = kvBenchEngine();
  const int threads = int(state.range(0));
  kvrxSetThreadPoolSize(threads);
  engine.assignMtMode(threads > 1 ? 1 : 0);
  engine.setThreadedLoadFloor(0);
  uint64_t written = 0;
  for (auto _ : state) {
    dwg.moveTo(0, KvStreamBuf::kBegin);
    KvSmartPtr<KvDbDatabase> loaded = engine.loadDrawingStream(&dwg, false, false, KvString());
    KvDbAuditInfo audit;
    audit.setFixErrors(true);
    loaded->runAudit(&audit);
    const KvSmartPtr<KvMemoryStream> out = KvMemoryStream::createNew(1u << 20);
    loaded->saveToStream(out.get(), kFileTypeAsciiDxf, KvDb::kDwgAC1032, false, 16);
    written = out->size();
    loaded = nullptr;
  }
  engine.setThreadedLoadFloor(KvqServices::kThreadedLoadFloor);
  engine.assignMtMode(1);
  kvrxSetThreadPoolSize(0);
  state.counters["file_MB"] = double(dwg.size()) / 1e6;
  state.counters["dxf_MB"] = double(written) / 1e6;
  state.SetItemsProcessed(state.iterations() * entities);
}

void BM_ConvertDwg2018ToDxfThreads(benchmark::State& state) {
  convertWithThreads(state, kvBenchLargeDwg2018(), kBenchLargeDrawing);
}
BENCHMARK(BM_ConvertDwg2018ToDxfThreads)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The 2018 drawing of that many entities, made once per size for the process.
KvMemoryStream& dwg2018Of(int64_t entities) {
  static std::map<int64_t, KvSmartPtr<KvMemoryStream>> made;
  KvSmartPtr<KvMemoryStream>& dwg = made[entities];
  if (!dwg)
    dwg = kvBenchSavedDwg(kvBenchDrawingOf(kvBenchDrawingText(int(entities))).get(),
                          KvDb::kDwgAC1032);
  return *dwg;
}

// Arguments: threads, entities.
void BM_ReadDwg2018BySize(benchmark::State& state) {
  readWithThreads(state, dwg2018Of(state.range(1)), state.range(1));
}
BENCHMARK(BM_ReadDwg2018BySize)
    ->ArgsProduct({{1, 4}, {1000, 2000, 5000, 10000, 20000, 30000, 40000, 50000, 100000}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The whole conversion at those sizes, which says from how many objects the workers repay their
// start once the audit and the writer have run after them: the converter's floor.
void BM_ConvertDwg2018ToDxfBySize(benchmark::State& state) {
  convertWithThreads(state, dwg2018Of(state.range(1)), state.range(1));
}
BENCHMARK(BM_ConvertDwg2018ToDxfBySize)
    ->ArgsProduct({{1, 4}, {20000, 50000, 100000, 200000}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}  // namespace
