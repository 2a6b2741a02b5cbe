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

void BM_ProfileSelfCrossingCheck(benchmark::State& state) {
  const int32_t n = int32_t(state.range(0));
  std::vector<KvGePoint3d> corners;
  for (int32_t i = 0; i < n; ++i) {
    const double angle = 2 * M_PI * i / n;
    const double r = 100 + 5 * std::sin(37.0 * angle) + (i % 2 ? 0.5 : 0.0);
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
BENCHMARK(BM_ProfileSelfCrossingCheck)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Arg(30000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
