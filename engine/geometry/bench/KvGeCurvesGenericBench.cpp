#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "KvGeCurvePairIntersector.h"
#include "KvGeNurbCurve3d.h"

namespace {

// A clamped cubic over the points with uniform knots: one span per point beyond the fourth.
KvGeNurbCurve3d clampedCubic(const std::vector<KvGePoint3d>& points) {
  const int32_t n = int32_t(points.size());
  std::vector<double> knots = {0, 0, 0, 0};
  for (int32_t i = 1; i < n - 3; ++i) knots.push_back(i);
  for (int32_t i = 0; i < 4; ++i) knots.push_back(n - 3);
  return KvGeNurbCurve3d(3, int32_t(knots.size()), knots.data(), n, points.data(), nullptr);
}

// Two cubic NURBS of 50 spans each: a wave along x, and a curve that swings back and forth
// across it in loops, crossing it 103 times (every crossing confirmed by dense sampling). No
// exact case applies: the whole general path of the curve pair intersector runs.
void BM_CubicNurbs50SpansCrossing103Times(benchmark::State& state) {
  std::vector<KvGePoint3d> wave, loops;
  for (int32_t i = 0; i < 53; ++i) {
    const double sign = i % 2 ? -1.0 : 1.0;
    wave.emplace_back(i, 3.0 * sign, 0.0);
    loops.emplace_back(i + 1.5 * sign, 2.0 * sign, 0.0);
  }
  const KvGeNurbCurve3d a = clampedCubic(wave), b = clampedCubic(loops);
  int64_t found = 0;
  for (auto _ : state) {
    KvGeCurvePairIntersector x;
    x.setCurve(0, &a, {-1e100, 1e100}, false);
    x.setCurve(1, &b, {-1e100, 1e100}, false);
    benchmark::DoNotOptimize(x.run());
    found = x.results().length();
  }
  state.counters["points"] = double(found);
}
BENCHMARK(BM_CubicNurbs50SpansCrossing103Times)->Unit(benchmark::kMicrosecond);

}  // namespace
