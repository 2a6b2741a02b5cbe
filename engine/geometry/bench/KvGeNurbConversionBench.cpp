#include <benchmark/benchmark.h>

#include <memory>
#include <numbers>

#include "KvGeNurbConversion.h"
#include "KvGeNurbSurface.h"
#include "KvGeTorus.h"

namespace {

// The whole torus and a quarter patch of it to their exact rational forms (9 x 9 and 3 x 3
// points), through the conversion entry.
void torusToNurbs(benchmark::State& state, double uSpan, double vSpan) {
  const double pi = std::numbers::pi;
  const KvGeTorus torus(5.0, 1.5, KvGePoint3d(1, 2, 3), KvGeVector3d(0, 0, 1),
                        KvGeVector3d(1, 0, 0), -pi, -pi + uSpan, -pi, -pi + vSpan);
  for (auto _ : state) {
    std::unique_ptr<KvGeNurbSurface> nurbs(kvgeSurfaceToNurbs(&torus, kvgeDefaultTolerance, false));
    benchmark::DoNotOptimize(nurbs.get());
  }
}

void BM_TorusToNurbs(benchmark::State& state) {
  torusToNurbs(state, 2 * std::numbers::pi, 2 * std::numbers::pi);
}
BENCHMARK(BM_TorusToNurbs)->Unit(benchmark::kMicrosecond);

void BM_TorusPatchToNurbs(benchmark::State& state) {
  torusToNurbs(state, std::numbers::pi / 2, std::numbers::pi / 2);
}
BENCHMARK(BM_TorusPatchToNurbs)->Unit(benchmark::kMicrosecond);

}  // namespace
