// Recording and playing the proxy graphics of 100,000 entities, each drawing what a typical
// custom entity draws: a few traits, a circle, an arc, a polyline with a normal and a text.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "KvDbBenchRuntime.h"
#include "KvDbEntity.h"
#include "KvDbEntityImpl.h"
#include "KvGiCommonDraw.h"
#include "KvGiGeometry.h"
#include "KvGrDataDrawer.h"
#include "KvGrDataLogDraw.h"
#include "KvGrDataSaver.h"

namespace kvgrdatabench {

constexpr int kEntities = 100000;

class Typical : public KvDbEntity {
 public:
  explicit Typical(int i) : KvDbEntity(new KvDbEntityImpl()), i_(i) {}

 protected:
  bool onDrawWorld(KvGiWorldDraw* w) const override {
    const double x = double(i_ % 1000);
    const KvGePoint3d points[4] = {{x, 0, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}, {x, 1, 0}};
    const KvGeVector3d up(0, 0, 1);
    KvGiWorldGeometry& g = w->worldGeometry();
    w->traits().assignColorIndex(int16_t(1 + i_ % 7));
    w->traits().assignSelectionMarker(1);
    g.emitCircle(points[0], 0.5, up);
    g.emitArc(points[1], 0.5, up, KvGeVector3d(1, 0, 0), 1.0, 0);
    g.emitPolyline(4, points, &up, -1);
    g.emitTextScaled(points[2], up, KvGeVector3d(1, 0, 0), 0.25, 1, 0, u"tag");
    return true;
  }

 private:
  int i_;
};

std::vector<KvSmartPtr<Typical>>& entities() {
  static std::vector<KvSmartPtr<Typical>> all = [] {
    std::vector<KvSmartPtr<Typical>> made;
    made.reserve(kEntities);
    for (int i = 0; i < kEntities; ++i) made.emplace_back(new Typical(i), kvAdopt);
    return made;
  }();
  return all;
}

void BM_RecordProxyGraphics(benchmark::State& state) {
  if (!kvdbBenchStartCore()) {
    state.SkipWithError("the runtime did not start");
    return;
  }
  const auto& all = entities();
  uint64_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    KvArray<uint8_t> out;
    for (const auto& e : all) {
      kvdbRecordProxyGraphics(e.get(), KvDb::kDwgAC1032, out, nullptr, true);
      bytes += uint64_t(out.length());
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kEntities);
  state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}
BENCHMARK(BM_RecordProxyGraphics)->Unit(benchmark::kMillisecond);

void BM_PlayProxyGraphics(benchmark::State& state) {
  if (!kvdbBenchStartCore()) {
    state.SkipWithError("the runtime did not start");
    return;
  }
  std::vector<KvArray<uint8_t>> streams(kEntities);
  uint64_t bytes = 0;
  for (int i = 0; i < kEntities; ++i) {
    kvdbRecordProxyGraphics(entities()[size_t(i)].get(), KvDb::kDwgAC1032, streams[size_t(i)],
                            nullptr, true);
    bytes += uint64_t(streams[size_t(i)].length());
  }
  // The primitives go into a log that is emptied after each entity (its storage kept).
  kvgrdata_log::LogDraw sink;
  for (auto _ : state) {
    for (const auto& s : streams) {
      GrDataDrawer drawer(s.data(), uint64_t(s.length()), nullptr);
      drawer.play(&sink);
      sink.log.clear();
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kEntities);
  state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}
BENCHMARK(BM_PlayProxyGraphics)->Unit(benchmark::kMillisecond);

}  // namespace kvgrdatabench
