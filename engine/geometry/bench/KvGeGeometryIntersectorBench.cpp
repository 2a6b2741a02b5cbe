#include <benchmark/benchmark.h>

#include <cstdint>

#include "KvGeGeometryIntersector.h"
#include "KvGeLine3d.h"
#include "KvGeTorus.h"

namespace {

// A line through a ring torus that crosses the tube four times, through the closed form:
// dispatch, the quartic and the four recordings (curve and surface parameters, the face and
// duplicate tests) of one intersector run.
void BM_LineAgainstTorus(benchmark::State& state) {
  const KvGeTorus torus(3.0, 1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  const KvGeLine3d line(KvGePoint3d(-5, 0.3, 0.2), KvGeVector3d(1, 0.01, 0.02));
  int64_t found = 0;
  for (auto _ : state) {
    KvGeGeometryIntersector intersector;
    intersector.setCurve(&line, KvGeRange{-1e100, 1e100}, false);
    intersector.setSurface(&torus, KvGeRange{-1e100, 1e100}, KvGeRange{-1e100, 1e100}, nullptr);
    intersector.run();
    found += intersector.results().length();
    benchmark::DoNotOptimize(found);
  }
  state.counters["points"] = benchmark::Counter(double(found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LineAgainstTorus)->Unit(benchmark::kMicrosecond);

// The same line through the subdivision path (closed forms off).
void BM_LineAgainstTorusGeneric(benchmark::State& state) {
  const KvGeTorus torus(3.0, 1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  const KvGeLine3d line(KvGePoint3d(-5, 0.3, 0.2), KvGeVector3d(1, 0.01, 0.02));
  int64_t found = 0;
  for (auto _ : state) {
    KvGeGeometryIntersector intersector;
    intersector.setAnalyticCases(false);
    intersector.setCurve(&line, KvGeRange{-1e100, 1e100}, false);
    intersector.setSurface(&torus, KvGeRange{-1e100, 1e100}, KvGeRange{-1e100, 1e100}, nullptr);
    intersector.run();
    found += intersector.results().length();
    benchmark::DoNotOptimize(found);
  }
  state.counters["points"] = benchmark::Counter(double(found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LineAgainstTorusGeneric)->Unit(benchmark::kMicrosecond);

}  // namespace
