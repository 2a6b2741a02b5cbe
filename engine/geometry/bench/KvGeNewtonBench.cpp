#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "KvGeLightNurbCurve.h"
#include "KvGeNewtonIteration.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeParametrizeNurbs.h"

namespace {

// A cubic with 20 spans through a wave, its light view and 1000 targets just off it.
struct Wave {
  KvGeNurbCurve3d curve;
  KvGeLightNurbCurve light;
  KvGePoint3d targets[1000];
  double starts[1000];
  Wave() {
    KvArray<KvGePoint3d> points;
    for (int32_t i = 0; i < 23; ++i)
      points.append(KvGePoint3d(i, std::sin(i * 0.6), 0.2 * std::cos(i * 0.9)));
    KvArray<double> knots;
    for (int32_t i = 0; i < 27; ++i) knots.append(std::clamp(i - 3, 0, 20));
    curve = KvGeNurbCurve3d(3, KvGeKnotSequence(knots, 1e-9), points, false);
    light.setViewOf(curve);
    for (int32_t i = 0; i < 1000; ++i) {
      const double u = 20.0 * (i + 0.5) / 1000;
      targets[i] = curve.evalPoint(u) + KvGeVector3d(0, 0, 1e-3);
      starts[i] = u + 0.05 * std::sin(i);
    }
  }
};

// The residual loop on the light view from a start near the answer: the per-query cost of the
// local stage of every parameter query.
void BM_NewtonLightCubic(benchmark::State& state) {
  const Wave wave;
  KvGeLightCurvePointProblem problem;
  int32_t i = 0;
  for (auto _ : state) {
    problem.set(wave.light, wave.targets[i % 1000], 0.0, 20.0, false);
    double u = 0.0;
    benchmark::DoNotOptimize(kvgeNewtonLightCurve(problem, wave.starts[i % 1000], u, 1e-2, 10));
    benchmark::DoNotOptimize(u);
    ++i;
  }
}
BENCHMARK(BM_NewtonLightCubic);

// The objective loop on the public curve, second derivatives included.
void BM_NewtonCubic(benchmark::State& state) {
  const Wave wave;
  KvGeCurvePointProblem problem;
  int32_t i = 0;
  for (auto _ : state) {
    problem.set(wave.curve, wave.targets[i % 1000], 0.0, 20.0, false);
    double u = 0.0;
    benchmark::DoNotOptimize(kvgeNewtonCurve(problem, wave.starts[i % 1000], u, 1e-4, 10));
    benchmark::DoNotOptimize(u);
    ++i;
  }
}
BENCHMARK(BM_NewtonCubic);

// The whole parametrisation of a point on the light cubic, without a guess.
void BM_ParametrizeCubic(benchmark::State& state) {
  const Wave wave;
  int32_t i = 0;
  for (auto _ : state) {
    KvGeParametrizeNurbsCurve solver;
    solver.set(wave.light, wave.targets[i % 1000], 1e-2, 0.0, 20.0, false);
    benchmark::DoNotOptimize(solver.solve());
    ++i;
  }
}
BENCHMARK(BM_ParametrizeCubic);

}  // namespace
