// The self-crossing check of a sweep profile: a closed chain of line segments, a star whose
// radius wavers so that no two segments are parallel, which never crosses itself, so the whole
// chain is searched.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "KvArray.h"
#include "KvGeCurveDeviation.h"
#include "KvGeLine3d.h"
#include "KvGeTolerance.h"

namespace {

// Every other corner stands out by the step; a step that makes each segment turn more than the
// search's simple-cone angle from its neighbour leaves each segment a piece of its own.
void checkStar(benchmark::State& state, int32_t n, double step) {
  std::vector<KvGePoint3d> corners;
  for (int32_t i = 0; i < n; ++i) {
    const double angle = 2 * M_PI * i / n;
    const double r = 100 + 5 * std::sin(37.0 * angle) + (i % 2 ? step : 0.0);
    corners.emplace_back(r * std::cos(angle), r * std::sin(angle), 0);
  }
  std::vector<std::unique_ptr<KvGeLineSeg3d>> segments;
  KvArray<const KvGeCurve3d*> chain;
  for (int32_t i = 0; i < n; ++i) {
    segments.push_back(std::make_unique<KvGeLineSeg3d>(corners[size_t(i)],
                                                       corners[size_t((i + 1) % n)]));
    chain.append(segments.back().get());
  }
  bool crosses = false;
  for (auto _ : state) {
    crosses = kvgeCurveChainSelfIntersects(chain, KvGeTolerance());
    benchmark::DoNotOptimize(crosses);
  }
  state.SetLabel(crosses ? "crosses" : "simple");
}

// Up to 10,000 corners the segments of a step of 0.5 lean together in runs that the search
// takes whole; at 30,000 they zigzag past that angle and every segment is searched alone.
void BM_ProfileSelfCrossingCheck(benchmark::State& state) {
  checkStar(state, int32_t(state.range(0)), 0.5);
}
BENCHMARK(BM_ProfileSelfCrossingCheck)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Arg(30000)
    ->Unit(benchmark::kMillisecond);

// The same star with a step that grows as the segments shorten, so that at every size every
// segment is searched alone: the growth of the search itself, with no change of shape.
void BM_ProfileSelfCrossingCheckOfSegmentsAlone(benchmark::State& state) {
  const int32_t n = int32_t(state.range(0));
  checkStar(state, n, 15000.0 / n);
}
BENCHMARK(BM_ProfileSelfCrossingCheckOfSegmentsAlone)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Arg(30000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
