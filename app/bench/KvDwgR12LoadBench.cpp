// Reading a Release 12 DWG drawing of many entities (LINE, CIRCLE, ARC and POINT over four
// layers) through the engine's own load, in memory. The drawing is made once per size from a
// small Release 12 DXF text and written as a Release 12 DWG by the engine's own writer.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "KvAppBenchSupport.h"
#include "KvDbDatabase.h"
#include "KvDbIOModule.h"
#include "KvMemoryStream.h"

namespace {

KvSmartPtr<KvMemoryStream>& r12Dwg(int entities) {
  static std::map<int, KvSmartPtr<KvMemoryStream>> made;
  KvSmartPtr<KvMemoryStream>& dwg = made[entities];
  if (!dwg) {
    const KvSmartPtr<KvDbDatabase> drawing = kvBenchDrawingOf(kvBenchDrawingText(entities));
    dwg = kvBenchSavedDwg(drawing.get(), KvDb::kDwgAC1009);
  }
  return dwg;
}

void BM_ReadDwgR12(benchmark::State& state) {
  const KvSmartPtr<KvMemoryStream>& dwg = r12Dwg(int(state.range(0)));
  for (auto _ : state) {
    dwg->moveTo(0, KvStreamBuf::kBegin);
    KvSmartPtr<KvDbDatabase> loaded =
        kvBenchEngine().loadDrawingStream(dwg.get(), false, false, KvString());
    benchmark::DoNotOptimize(loaded.get());
  }
  state.counters["file_MB"] = double(dwg->size()) / 1e6;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadDwgR12)->Arg(20000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);

// For reference: the same drawing read from Release 12 DXF text, the path every Release 12 DWG
// record once took after being printed as text.
void BM_ReadDxfR12Text(benchmark::State& state) {
  static std::map<int, KvSmartPtr<KvMemoryStream>> made;
  KvSmartPtr<KvMemoryStream>& dxf = made[int(state.range(0))];
  if (!dxf) {
    const KvSmartPtr<KvDbDatabase> drawing =
        kvBenchDrawingOf(kvBenchDrawingText(int(state.range(0))));
    dxf = KvMemoryStream::createNew(1u << 20);
    drawing->saveToStream(dxf.get(), kFileTypeAsciiDxf, KvDb::kDwgAC1009, false, 16);
  }
  for (auto _ : state) {
    dxf->moveTo(0, KvStreamBuf::kBegin);
    KvSmartPtr<KvDbDatabase> loaded =
        kvBenchEngine().loadDrawingStream(dxf.get(), false, false, KvString());
    benchmark::DoNotOptimize(loaded.get());
  }
  state.counters["file_MB"] = double(dxf->size()) / 1e6;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadDxfR12Text)->Arg(20000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
