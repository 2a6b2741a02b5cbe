// Reading only the header of a 2018 DWG drawing of 200,000 entities against reading the whole
// drawing, and reading its preview alone: what a file browser pays to show a drawing's header
// or thumbnail without loading it.

#include <benchmark/benchmark.h>

#include "KvAppBenchSupport.h"
#include "KvDbDatabase.h"
#include "KvDbIOModule.h"
#include "KvDbPreviewImage.h"
#include "KvMemoryStream.h"

namespace {

void BM_ReadDwg2018Full(benchmark::State& state) {
  KvMemoryStream& dwg = kvBenchLargeDwg2018();
  KvqServices& engine = kvBenchEngine();
  for (auto _ : state) {
    dwg.moveTo(0, KvStreamBuf::kBegin);
    KvSmartPtr<KvDbDatabase> loaded = engine.loadDrawingStream(&dwg, false, false, KvString());
    benchmark::DoNotOptimize(loaded.get());
  }
  state.counters["file_MB"] = double(dwg.size()) / 1e6;
}
BENCHMARK(BM_ReadDwg2018Full)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadDwg2018HeaderOnly(benchmark::State& state) {
  KvMemoryStream& dwg = kvBenchLargeDwg2018();
  KvqServices& engine = kvBenchEngine();
  const KvSmartPtr<KvDbIOModule> io = kvdbLoadIOModule();
  for (auto _ : state) {
    dwg.moveTo(0, KvStreamBuf::kBegin);
    KvSmartPtr<KvDbDatabase> header = io->readHeaderOnly(&dwg, &engine);
    benchmark::DoNotOptimize(header.get());
  }
  state.counters["file_MB"] = double(dwg.size()) / 1e6;
}
BENCHMARK(BM_ReadDwg2018HeaderOnly)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ReadDwg2018PreviewOnly(benchmark::State& state) {
  KvMemoryStream& dwg = kvBenchLargeDwg2018();
  kvBenchEngine();
  const KvSmartPtr<KvDbIOModule> io = kvdbLoadIOModule();
  KvDbPreviewImage holder;
  for (auto _ : state) {
    dwg.moveTo(0, KvStreamBuf::kBegin);
    io->readPreview(&dwg, holder);
    benchmark::DoNotOptimize(holder.png.length());
  }
}
BENCHMARK(BM_ReadDwg2018PreviewOnly)->Unit(benchmark::kMicrosecond)->Iterations(20);

}  // namespace
