// Writing and reading a Release 2000 DWG drawing of many entities (LINE, CIRCLE, ARC and POINT
// over four layers) through the engine's own save and load, in memory, and writing it as a
// 2004, 2007, 2010 and 2018 DWG file (paged, compressed sections) and as a Release 12 DWG file.
//
// The drawing is made once per size from a small Release 12 DXF text; the benchmarks write it
// as DWG and read that DWG back.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "KvAppBenchSupport.h"
#include "KvDbDatabase.h"
#include "KvDbIOModule.h"
#include "KvError.h"
#include "KvMemoryStream.h"

namespace {

std::string sourceText(int entities) {
  std::string out;
  kvBenchLayerTables(out);
  kvBenchGroup(out, 0, "SECTION");
  kvBenchGroup(out, 2, "ENTITIES");
  for (int i = 0; i < entities; ++i) {
    const double x = double(i % 1000) * 1.25 + 1.0 / 3.0;
    const double y = double(i / 1000) * 0.75 + 1.0 / 7.0;
    const std::string layer = kBenchLayers[i % 4];
    switch (i % 4) {
      case 0:
        kvBenchGroup(out, 0, "LINE");
        kvBenchGroup(out, 8, layer);
        kvBenchPoint(out, 10, x, y, 1.0 / 9.0);
        kvBenchPoint(out, 11, x + 3.5 / 3.0, y + 1.25 / 7.0, 2.0 / 9.0);
        break;
      case 1:
        kvBenchGroup(out, 0, "CIRCLE");
        kvBenchGroup(out, 8, layer);
        kvBenchPoint(out, 10, x, y, 0);
        kvBenchGroup(out, 40, kvBenchNumber(0.5 + (i % 13) / 9.0));
        break;
      case 2:
        kvBenchGroup(out, 0, "ARC");
        kvBenchGroup(out, 8, layer);
        kvBenchPoint(out, 10, x, y, 0);
        kvBenchGroup(out, 40, kvBenchNumber(1.5));
        kvBenchGroup(out, 50, kvBenchNumber((i % 360) / 1.1));
        kvBenchGroup(out, 51, kvBenchNumber(((i + 135) % 360) / 1.1));
        break;
      default:
        kvBenchGroup(out, 0, "POINT");
        kvBenchGroup(out, 8, layer);
        kvBenchPoint(out, 10, x, y, 1.0 / 3.0);
        break;
    }
  }
  kvBenchGroup(out, 0, "ENDSEC");
  kvBenchGroup(out, 0, "EOF");
  return out;
}

KvSmartPtr<KvMemoryStream> saved(KvDbDatabase* database,
                                 KvDb::DwgVersion version = KvDb::kDwgAC1015) {
  const KvSmartPtr<KvMemoryStream> out = KvMemoryStream::createNew(1u << 20);
  database->saveToStream(out.get(), kFileTypeDwg, version, false, 16);
  return out;
}

struct Drawing {
  KvSmartPtr<KvDbDatabase> database;
  KvSmartPtr<KvMemoryStream> dwg;
};

Drawing& drawing(int entities) {
  static std::map<int, std::unique_ptr<Drawing>> made;
  std::unique_ptr<Drawing>& d = made[entities];
  if (!d) {
    d = std::make_unique<Drawing>();
    const std::string text = sourceText(entities);
    // The runtime's classes, the memory stream's among them, exist once the engine runs.
    KvqServices& engine = kvBenchEngine();
    const KvSmartPtr<KvMemoryStream> source = KvMemoryStream::createNew(1u << 20);
    source->writeBytes(text.data(), uint32_t(text.size()));
    source->moveTo(0, KvStreamBuf::kBegin);
    d->database = engine.loadDrawingStream(source.get(), false, false, KvString());
    d->dwg = saved(d->database.get());
  }
  return *d;
}

void writeDwg(benchmark::State& state, KvDb::DwgVersion version) {
  Drawing& d = drawing(int(state.range(0)));
  uint64_t bytes = 0;
  for (auto _ : state) {
    const KvSmartPtr<KvMemoryStream> out = saved(d.database.get(), version);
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
