// Writing and reading a Release 2000 DWG drawing of many entities (LINE, CIRCLE, ARC and POINT
// over four layers) through the engine's own save and load, in memory.
//
// The drawing is made once per size from a small Release 12 DXF text; the benchmarks write it
// as DWG and read that DWG back.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "KvDbDatabase.h"
#include "KvError.h"
#include "KvMemoryStream.h"
#include "KvqServices.h"

namespace {

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

void group(std::string& out, int code, const std::string& value) {
  out += std::to_string(code) + "\n" + value + "\n";
}

void point(std::string& out, int code, double x, double y, double z) {
  group(out, code, number(x));
  group(out, code + 10, number(y));
  group(out, code + 20, number(z));
}

const char* const kLayers[] = {"WALLS", "DOORS", "FURNITURE", "TEXT"};

std::string sourceText(int entities) {
  std::string out;
  group(out, 0, "SECTION");
  group(out, 2, "TABLES");
  group(out, 0, "TABLE");
  group(out, 2, "LAYER");
  group(out, 70, "4");
  for (int l = 0; l < 4; ++l) {
    group(out, 0, "LAYER");
    group(out, 2, kLayers[l]);
    group(out, 70, "0");
    group(out, 62, std::to_string(l + 1));
    group(out, 6, "CONTINUOUS");
  }
  group(out, 0, "ENDTAB");
  group(out, 0, "ENDSEC");
  group(out, 0, "SECTION");
  group(out, 2, "ENTITIES");
  for (int i = 0; i < entities; ++i) {
    const double x = double(i % 1000) * 1.25 + 1.0 / 3.0;
    const double y = double(i / 1000) * 0.75 + 1.0 / 7.0;
    const std::string layer = kLayers[i % 4];
    switch (i % 4) {
      case 0:
        group(out, 0, "LINE");
        group(out, 8, layer);
        point(out, 10, x, y, 1.0 / 9.0);
        point(out, 11, x + 3.5 / 3.0, y + 1.25 / 7.0, 2.0 / 9.0);
        break;
      case 1:
        group(out, 0, "CIRCLE");
        group(out, 8, layer);
        point(out, 10, x, y, 0);
        group(out, 40, number(0.5 + (i % 13) / 9.0));
        break;
      case 2:
        group(out, 0, "ARC");
        group(out, 8, layer);
        point(out, 10, x, y, 0);
        group(out, 40, number(1.5));
        group(out, 50, number((i % 360) / 1.1));
        group(out, 51, number(((i + 135) % 360) / 1.1));
        break;
      default:
        group(out, 0, "POINT");
        group(out, 8, layer);
        point(out, 10, x, y, 1.0 / 3.0);
        break;
    }
  }
  group(out, 0, "ENDSEC");
  group(out, 0, "EOF");
  return out;
}

KvqServices& engine() {
  static KvqServices services;
  if (!services.isKitInitialized()) {
    services.initializeKit();
    if (!services.isKitInitialized()) std::abort();
  }
  return services;
}

KvSmartPtr<KvMemoryStream> saved(KvDbDatabase* database) {
  const KvSmartPtr<KvMemoryStream> out = KvMemoryStream::createNew(1u << 20);
  database->saveToStream(out.get(), 0, KvDb::kDwgAC1015, false, 16);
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
    const KvSmartPtr<KvMemoryStream> source = KvMemoryStream::createNew(1u << 20);
    source->writeBytes(text.data(), uint32_t(text.size()));
    source->moveTo(0, KvStreamBuf::kBegin);
    d->database = engine().loadDrawingStream(source.get(), false, false, KvString());
    d->dwg = saved(d->database.get());
  }
  return *d;
}

void BM_WriteDwg2000(benchmark::State& state) {
  Drawing& d = drawing(int(state.range(0)));
  uint64_t bytes = 0;
  for (auto _ : state) {
    const KvSmartPtr<KvMemoryStream> out = saved(d.database.get());
    bytes = out->size();
  }
  state.counters["file_MB"] = double(bytes) / 1e6;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteDwg2000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadDwg2000(benchmark::State& state) {
  Drawing& d = drawing(int(state.range(0)));
  for (auto _ : state) {
    d.dwg->moveTo(0, KvStreamBuf::kBegin);
    KvSmartPtr<KvDbDatabase> loaded =
        engine().loadDrawingStream(d.dwg.get(), false, false, KvString());
    benchmark::DoNotOptimize(loaded.get());
  }
  state.counters["file_MB"] = double(d.dwg->size()) / 1e6;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadDwg2000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
