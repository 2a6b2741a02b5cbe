// Reading only the header of a 2018 DWG drawing of 200,000 lines against reading the whole
// drawing, and reading its preview alone: what a file browser pays to show a drawing's header
// or thumbnail without loading it.

#include <benchmark/benchmark.h>

#include <string>

#include "KvAppBenchSupport.h"
#include "KvDbDatabase.h"
#include "KvDbIOModule.h"
#include "KvDbPreviewImage.h"
#include "KvMemoryStream.h"

namespace {

constexpr int kLines = 200000;

std::string sourceText() {
  std::string out;
  kvBenchLayerTables(out);
  kvBenchGroup(out, 0, "SECTION");
  kvBenchGroup(out, 2, "ENTITIES");
  for (int i = 0; i < kLines; ++i) {
    const double x = double(i % 1000) * 1.25 + 1.0 / 3.0;
    const double y = double(i / 1000) * 0.75 + 1.0 / 7.0;
    kvBenchGroup(out, 0, "LINE");
    kvBenchGroup(out, 8, kBenchLayers[i % 4]);
    kvBenchPoint(out, 10, x, y, 0);
    kvBenchPoint(out, 11, x + 1.5, y + 0.25, 0);
  }
  kvBenchGroup(out, 0, "ENDSEC");
  kvBenchGroup(out, 0, "EOF");
  return out;
}

KvMemoryStream& drawing2018() {
  static KvSmartPtr<KvMemoryStream> dwg;
  if (!dwg) {
    KvqServices& engine = kvBenchEngine();
    const std::string text = sourceText();
    const KvSmartPtr<KvMemoryStream> source = KvMemoryStream::createNew(1u << 20);
    source->writeBytes(text.data(), uint32_t(text.size()));
    source->moveTo(0, KvStreamBuf::kBegin);
    const KvSmartPtr<KvDbDatabase> database =
        engine.loadDrawingStream(source.get(), false, false, KvString());
    dwg = KvMemoryStream::createNew(1u << 20);
    database->saveToStream(dwg.get(), kFileTypeDwg, KvDb::kDwgAC1032, false, 16);
  }
  return *dwg;
}

void BM_ReadDwg2018Full(benchmark::State& state) {
  KvMemoryStream& dwg = drawing2018();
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
  KvMemoryStream& dwg = drawing2018();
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
  KvMemoryStream& dwg = drawing2018();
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
