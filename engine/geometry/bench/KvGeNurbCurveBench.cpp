#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include <vector>

#include "KvGeLightNurbCurve.h"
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

// A light cubic over 1,000 knots (996 control points, rational with arg 1) evaluated to order 2:
// the span search, the basis with its derivatives and the homogeneous points, once per call.
void BM_LightCurveEvaluateOrder2(benchmark::State& state) {
  const bool rational = state.range(0) != 0;
  const int32_t p = 3, numKnots = 1000, numPoints = numKnots - p - 1;
  std::vector<double> knots;
  for (int32_t i = 0; i < numKnots; ++i) knots.push_back(std::clamp(i - p, 0, numPoints - p));
  std::vector<KvGePoint3d> points;
  std::vector<double> weights;
  for (int32_t i = 0; i < numPoints; ++i) {
    points.emplace_back(i, std::sin(i * 0.3), 0.1 * std::cos(i * 0.7));
    weights.push_back(1.0 + 0.5 * std::sin(i * 0.11));
  }
  KvGeLightNurbCurve curve;
  curve.setView(knots.data(), numKnots, points.data(), numPoints,
                rational ? weights.data() : nullptr, rational ? numPoints : 0);
  const double end = curve.endParam();
  KvGeVector3d out[3];
  int32_t i = 0;
  for (auto _ : state) {
    // Parameters spread over the whole domain, so the span search does its full work.
    const double t = end * double((i++ * 7919) % 10007) / 10007.0;
    benchmark::DoNotOptimize(curve.evaluate(t, 2, out));
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_LightCurveEvaluateOrder2)->Arg(0)->Arg(1);

}  // namespace
