// Recording and replay of 100,000 mixed primitives (polylines, circles, arcs, shells, text)
// through the geometry recorder, with the bytes each primitive takes in the stream.
#include <benchmark/benchmark.h>

#include <vector>

#include "KvGiGeometryRecorder.h"

namespace {

constexpr int kPrimitives = 100000;

void drawMixed(KvGiConveyorGeometry& g) {
  const KvGePoint3d p[6] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 2, 0}, {3, 1, 0}};
  const int32_t faces[5] = {4, 0, 1, 2, 3};
  const KvGeVector3d z(0, 0, 1), x(1, 0, 0);
  for (int i = 0; i < kPrimitives; i += 5) {
    g.polylineProc(6, p, nullptr, nullptr, -1);
    g.circleProc(p[1], 1.0 + i, z, nullptr);
    g.circArcProc(p[2], 2.0, z, x, 1.5, 0, nullptr);
    g.shellProc(4, p, 5, faces, nullptr, nullptr, nullptr);
    g.textProc(p[3], x, KvGeVector3d(0, 1, 0), u"Label", 5, false, nullptr, nullptr);
  }
}

void BM_Record(benchmark::State& state) {
  uint64_t bytes = 0;
  for (auto _ : state) {
    KvGiGeometryRecorder recorder;
    drawMixed(recorder);
    bytes = recorder.size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes_per_primitive"] = double(bytes) / kPrimitives;
  state.counters["primitives_per_s"] =
      benchmark::Counter(double(kPrimitives) * double(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Record)->Unit(benchmark::kMillisecond);

void BM_Replay(benchmark::State& state) {
  KvGiGeometryRecorder recorder;
  drawMixed(recorder);
  const auto end = uint32_t(recorder.size());
  KvGiEmptyGeometry sink;
  for (auto _ : state) {
    recorder.toStart();
    KvGiGeometryRecorderReader reader(&recorder, &sink);
    benchmark::DoNotOptimize(reader.replay(end));
  }
  state.counters["primitives_per_s"] =
      benchmark::Counter(double(kPrimitives) * double(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Replay)->Unit(benchmark::kMillisecond);

}  // namespace
