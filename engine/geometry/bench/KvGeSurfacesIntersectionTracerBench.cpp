#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "KvGeKnotSequence.h"
#include "KvGeLightNurbCurve.h"
#include "KvGeNurbSurface.h"
#include "KvGeSurfacesIntersectionTracer.h"
#include "KvGeSurfacesIntersector.h"

namespace {

using namespace KvGeZeroCurveTracerNamespace;

// A 10 x 10 bicubic net over the grid of indices with heights from the function.
template <class Height>
KvGeNurbSurface tracerBenchSurface(Height height) {
  KvArray<KvGePoint3d> net;
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j)
      net.append(KvGePoint3d(i, j, height(i, j)));
  KvArray<double> k;
  for (double x : {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 7, 7, 7})
    k.append(x);
  const KvGeKnotSequence knots(k, 1e-9);
  return KvGeNurbSurface(3, 3, 0, 0, 10, 10, net, KvArray<double>(), knots, knots);
}

// Two domes cut by a flat sheet at half their height: two closed loops, each traced from one
// seed found beforehand on the line v = 3.5 (both surfaces share their parameters).
void BM_TraceTwoBicubicLoops(benchmark::State& state) {
  const KvGeNurbSurface domes = tracerBenchSurface([](int i, int j) {
    const double a = (i - 2.2) * (i - 2.2) + (j - 4.5) * (j - 4.5);
    const double b = (i - 6.8) * (i - 6.8) + (j - 4.5) * (j - 4.5);
    return std::exp(-a / 3.0) + std::exp(-b / 3.0);
  });
  const KvGeNurbSurface sheet = tracerBenchSurface([](int, int) { return 0.5; });
  const double v = 3.5;
  auto height = [&](double u) { return domes.evalPoint(KvGePoint2d(u, v)).z - 0.5; };
  std::vector<KvGePoint2d> seeds;
  for (int k = 0; k < 400; ++k) {
    double lo = 7.0 * k / 400, hi = 7.0 * (k + 1) / 400;
    if (!(height(lo) < 0 && height(hi) >= 0)) continue;
    for (int it = 0; it < 60; ++it) {
      const double m = (lo + hi) / 2;
      (height(m) < 0 ? lo : hi) = m;
    }
    seeds.emplace_back(hi, v);
  }
  if (seeds.size() != 2) {
    state.SkipWithError("expected one entry into each dome");
    return;
  }
  static int owners[2];
  int64_t points = 0;
  for (auto _ : state) {
    SurfacesIntersectionTracer tracer;
    tracer.setTolerance(1e-6);
    tracer.setSurface(0, &domes, nullptr, nullptr);
    tracer.setSurface(1, &sheet, nullptr, nullptr);
    tracer.prepare();
    for (size_t i = 0; i < seeds.size(); ++i)
      tracer.addSeed(2, seeds[i], seeds[i], domes.evalPoint(seeds[i]), &owners[i]);
    tracer.run();
    if (tracer.curveCount() != 2) {
      state.SkipWithError("expected two loops");
      return;
    }
    for (int32_t i = 0; i < tracer.curveCount(); ++i) {
      KvGeLightNurbCurve spatial, uv1, uv2;
      tracer.getCurve(i, &spatial, &uv1, &uv2);
      points += tracer.curveAt(i).pointCount;
      benchmark::DoNotOptimize(spatial.controlPoints);
    }
  }
  state.counters["points"] = benchmark::Counter(double(points) / double(state.iterations()));
}
BENCHMARK(BM_TraceTwoBicubicLoops)->Unit(benchmark::kMillisecond);

// The same two domes and sheet through the whole intersector: the boundary hits and the seed
// search find the seeds that the tracer's own benchmark is given, then the loops are traced and
// projected onto both surfaces.
void BM_IntersectTwoBicubicLoops(benchmark::State& state) {
  const KvGeNurbSurface domes = tracerBenchSurface([](int i, int j) {
    const double a = (i - 2.2) * (i - 2.2) + (j - 4.5) * (j - 4.5);
    const double b = (i - 6.8) * (i - 6.8) + (j - 4.5) * (j - 4.5);
    return std::exp(-a / 3.0) + std::exp(-b / 3.0);
  });
  const KvGeNurbSurface sheet = tracerBenchSurface([](int, int) { return 0.5; });
  int64_t curves = 0;
  for (auto _ : state) {
    KvGeSurfacesIntersector intersector;
    intersector.setSurface(0, &domes, {-1e100, 1e100}, {-1e100, 1e100});
    intersector.setSurface(1, &sheet, {-1e100, 1e100}, {-1e100, 1e100});
    intersector.setTolerance(KvGeTolerance{1e-10, 1e-6});
    if (!intersector.run()) {
      state.SkipWithError("the intersector did not decide");
      return;
    }
    curves = 0;
    for (const KvGeSurfacesIntersection& r : intersector.results()) curves += r.isCurve() ? 1 : 0;
    if (curves != 2) {
      state.SkipWithError("expected two loops");
      return;
    }
    benchmark::DoNotOptimize(intersector.results().length());
  }
  state.counters["curves"] = double(curves);
}
BENCHMARK(BM_IntersectTwoBicubicLoops)->Unit(benchmark::kMillisecond);

}  // namespace
