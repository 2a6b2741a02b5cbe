// Reading a 2018 DWG drawing of 200,000 entities (LINE, CIRCLE, ARC and POINT over four layers)
// with the object pass on 1, 2 and 4 threads. The thread pool module is adopted into the
// engine for these benchmarks only; the converter's own table has none.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "KvAppBenchSupport.h"
#include "KvDbDatabase.h"
#include "KvDbIOModule.h"
#include "KvMemoryStream.h"
#include "KvRxDynamicLinker.h"
#include "KvThreadPool.h"

namespace {

constexpr int kEntities = 200000;

std::string sourceText() {
  std::string out;
  kvBenchLayerTables(out);
  kvBenchGroup(out, 0, "SECTION");
  kvBenchGroup(out, 2, "ENTITIES");
  for (int i = 0; i < kEntities; ++i) {
    const double x = double(i % 1000) * 1.25 + 1.0 / 3.0;
    const double y = double(i / 1000) * 0.75 + 1.0 / 7.0;
    const char* kinds[] = {"LINE", "CIRCLE", "ARC", "POINT"};
    kvBenchGroup(out, 0, kinds[i % 4]);
    kvBenchGroup(out, 8, kBenchLayers[i % 4]);
    kvBenchPoint(out, 10, x, y, 0);
    if (i % 4 == 0) kvBenchPoint(out, 11, x + 1.5, y + 0.25, 0);
    if (i % 4 == 1 || i % 4 == 2) kvBenchGroup(out, 40, kvBenchNumber(0.5 + (i % 13) / 9.0));
    if (i % 4 == 2) {
      kvBenchGroup(out, 50, kvBenchNumber((i % 360) / 1.1));
      kvBenchGroup(out, 51, kvBenchNumber(((i + 135) % 360) / 1.1));
    }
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
    // The pool joins the engine once, as a host that offers one would list it.
    kvrxDynamicLinker()->adoptModule(
        kvrxThreadPoolModuleEntry(KvString(kvrxThreadPoolModuleName)), true);
  }
  return *dwg;
}

void BM_ReadDwg2018Threads(benchmark::State& state) {
  KvMemoryStream& dwg = drawing2018();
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
  state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_ReadDwg2018Threads)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
