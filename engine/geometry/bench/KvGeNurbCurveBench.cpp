#include <benchmark/benchmark.h>

#include <cmath>

#include "KvGeNurbCurve3d.h"

namespace {

KvArray<KvGePoint3d> wave(int32_t count) {
  KvArray<KvGePoint3d> points;
  for (int32_t i = 0; i < count; ++i)
    points.append(KvGePoint3d(i, std::sin(i * 0.3), 0.1 * std::cos(i * 0.7)));
  return points;
}

// A cubic through 64 fit points, evaluated (point and first derivative) along its length.
void BM_NurbEvaluate(benchmark::State& state) {
  KvGeNurbCurve3d curve;
  curve.setFitData(wave(64), KvGeVector3d(), KvGeVector3d(), kvgeDefaultTolerance);
  const double start = curve.startParam();
  const double step = (curve.endParam() - start) / 1000.0;
  int32_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(curve.evaluate(start + step * (i++ % 1000), 1));
  }
}
BENCHMARK(BM_NurbEvaluate);

// Interpolation of the cubic through n fit points (the lazy build of a fit spline).
void BM_NurbInterpolate(benchmark::State& state) {
  const KvArray<KvGePoint3d> points = wave(int32_t(state.range(0)));
  for (auto _ : state) {
    KvGeNurbCurve3d curve;
    curve.setFitData(points, KvGeVector3d(1, 0, 0), KvGeVector3d(1, 0, 0), kvgeDefaultTolerance);
    benchmark::DoNotOptimize(curve.numControlPoints());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NurbInterpolate)->Arg(16)->Arg(1024)->Arg(4096);

}  // namespace
