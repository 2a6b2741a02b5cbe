#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "KvGeFaceOverlapTest.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbSurface.h"
#include "KvGePlane.h"
#include "KvGeSphere.h"
#include "KvGeSurfacesSeedSearch.h"

namespace {

// A 10 x 10 bicubic net over the grid of indices with heights from the function.
template <class Height>
KvGeNurbSurface seedBenchSurface(Height height) {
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

// Two domes cut by a tilted sheet: two closed loops, four turning points.
void BM_SeedSearchTwoBicubicLoops(benchmark::State& state) {
  const KvGeNurbSurface domes = seedBenchSurface([](int i, int j) {
    const double a = (i - 2.2) * (i - 2.2) + (j - 4.5) * (j - 4.5);
    const double b = (i - 6.8) * (i - 6.8) + (j - 4.5) * (j - 4.5);
    return std::exp(-a / 3.0) + std::exp(-b / 3.0);
  });
  const KvGeNurbSurface sheet =
      seedBenchSurface([](int i, int j) { return 0.5 + 0.01 * i + 0.005 * j; });
  int64_t seeds = 0;
  for (auto _ : state) {
    KvGeSurfacesSeedSearch search;
    search.setSurface(0, &domes, {0, 7}, {0, 7}, nullptr);
    search.setSurface(1, &sheet, {0, 7}, {0, 7}, nullptr);
    search.run();
    seeds = search.seeds(6).length();
    benchmark::DoNotOptimize(seeds);
  }
  state.counters["seeds"] = double(seeds);
}
BENCHMARK(BM_SeedSearchTwoBicubicLoops)->Unit(benchmark::kMillisecond);

// A sphere resting on a plane: one tangency at the end of 20 levels.
void BM_SeedSearchSphereOnPlane(benchmark::State& state) {
  const double pi = std::numbers::pi;
  const KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  const KvGeSphere sphere(1.0, KvGePoint3d(0.3, -0.2, 1.0), KvGeVector3d(1, 0, 0),
                          KvGeVector3d(0, 0, 1), -pi / 2, pi / 2, -pi, pi);
  int64_t seeds = 0;
  for (auto _ : state) {
    KvGeSurfacesSeedSearch search;
    search.setSurface(0, &plane, {-2, 2}, {-2, 2}, nullptr);
    search.setSurface(1, &sphere, {-pi / 2, pi / 2}, {-pi, pi}, nullptr);
    search.setFlags(2);
    search.run();
    seeds = search.seeds(6).length();
    benchmark::DoNotOptimize(seeds);
  }
  state.counters["seeds"] = double(seeds);
}
BENCHMARK(BM_SeedSearchSphereOnPlane)->Unit(benchmark::kMillisecond);

// Two crossing untrimmed faces of one NURBS sheet: the boundary graph, its loops and an inner
// point.
void BM_FaceOverlapCrossingSheetFaces(benchmark::State& state) {
  const KvGeNurbSurface sheet = seedBenchSurface([](int i, int j) { return 0.1 * i * j; });
  for (auto _ : state) {
    KvGeFaceOverlapTest test;
    test.setSide(0, &sheet, {0, 4}, {0, 3}, nullptr);
    test.setSide(1, &sheet, {2, 6}, {1, 5}, nullptr);
    test.run();
    benchmark::DoNotOptimize(test.overlaps());
  }
}
BENCHMARK(BM_FaceOverlapCrossingSheetFaces)->Unit(benchmark::kMillisecond);

}  // namespace
