#include <benchmark/benchmark.h>

#include "KvGePlane.h"
#include "KvGeReplayHooks.h"

namespace {

// What every recording site pays while recording is off: one call and one test.
void BM_ReplayShouldRecordOff(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(kvReplayShouldRecord("ProjectPoint", nullptr));
}
BENCHMARK(BM_ReplayShouldRecordOff);

// A query of a recording site, to weigh the hook's share in it.
void BM_PlaneClosestPointRecorderOff(benchmark::State& state) {
  const KvGePlane plane(KvGePoint3d(0, 0, 2), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  KvGePoint3d point(3, 4, 7);
  for (auto _ : state) {
    benchmark::DoNotOptimize(point);
    benchmark::DoNotOptimize(plane.closestPointTo(point));
  }
}
BENCHMARK(BM_PlaneClosestPointRecorderOff);

}  // namespace
