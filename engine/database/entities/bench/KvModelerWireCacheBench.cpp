// Redrawing a solid whose isolines are cached: standard display replays the wire cache without
// the modeller, so a redraw costs one primitive per wire. A solid with 10,000 cached two-point
// wires drawn into a recording drawing emptied after each draw (its recording included), in
// microseconds per draw.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "../fuzz/KvEntitiesFuzzSupport.h"
#include "../tests/KvDbRecordingDraw.h"
#include "KvDb3dSolid.h"
#include "KvDbModelerGeometryImpl.h"

namespace {

// Data the on-demand modeller keeps unread; nothing here can draw them, so only the cache shows.
const char kCachedSat[] =
    "400 0 1 0\n8 Kv 12 ACIS 32.0 NT 24 Fri Jan 01 00:00:00 2027\n1 9.9999999999999995e-07 "
    "1e-10\nbody $-1 -1 $-1 $-1 $-1 $-1 #\nEnd-of-ACIS-data\n";

void BM_DrawCachedWires(benchmark::State& state) {
  kvFuzzDrawing<true>();
  const KvSmartPtr<KvDb3dSolid> solid = KvDb3dSolid::createInstance();
  KvDbModelerGeometryImpl* impl = KvDbModelerGeometryImpl::of(solid.get());
  impl->attachModelerData(reinterpret_cast<const uint8_t*>(kCachedSat), sizeof kCachedSat - 1);
  const int64_t count = state.range(0);
  impl->wires_.reserve(size_t(count));
  for (int64_t i = 0; i < count; ++i) {
    wrWire wire;
    wire.kind = 1;
    wire.subentity = -int32_t(i % 12 + 1);
    wire.color = 7;
    const double x = double(i % 100), y = double(i / 100);
    wire.points = {KvGePoint3d(x, y, 0), KvGePoint3d(x, y, 1)};
    impl->wires_.push_back(std::move(wire));
  }
  impl->isolineCount_ = 4;
  KvRecordingWorldDraw draw(2);
  size_t drawn = 0;
  for (auto _ : state) {
    solid->drawWorld(&draw);
    drawn += draw.primitives().size();
    draw.primitives().clear();
  }
  benchmark::DoNotOptimize(drawn);
  if (drawn != size_t(count) * size_t(state.iterations()))
    state.SkipWithError("the cache was not replayed");
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_DrawCachedWires)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
