#include <benchmark/benchmark.h>

#include <cmath>

#include "KvGeCircArc3d.h"
#include "KvGeClosestPointSearch.h"
#include "KvGeGenericClosestPoint.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeOffsetSurface.h"
#include "KvGeRevolvedSurface.h"

namespace {

using P = KvGePoint3d;

KvGeKnotSequence clampedUniform(int32_t count, int32_t degree) {
  KvArray<double> values;
  for (int32_t i = 0; i <= degree; ++i) values.append(0.0);
  for (int32_t i = 1; i < count - degree; ++i) values.append(double(i));
  for (int32_t i = 0; i <= degree; ++i) values.append(double(count - degree));
  return KvGeKnotSequence(values, 1e-9);
}

// A wavy cubic of 100 spans along x.
KvGeNurbCurve3d cubic100() {
  KvArray<P> points;
  for (int32_t i = 0; i < 103; ++i) points.append(P(i, std::sin(i * 0.3), 0.1 * std::cos(i * 0.7)));
  return KvGeNurbCurve3d(3, clampedUniform(103, 3), points, KvArray<double>());
}

// A bicubic of 10 x 10 patches over [0, 12]^2 with a rolling height.
KvGeNurbSurface bicubic10() {
  KvArray<P> points;
  for (int32_t i = 0; i < 13; ++i)
    for (int32_t j = 0; j < 13; ++j) points.append(P(i, j, std::sin(0.7 * i) * std::cos(0.5 * j)));
  return KvGeNurbSurface(3, 3, 1, 1, 13, 13, points, KvArray<double>(), clampedUniform(13, 3),
                         clampedUniform(13, 3));
}

// Targets spread over the geometry and above it, so that no search repeats the last one.
void BM_BestFirstClosestPointCubic100Spans(benchmark::State& state) {
  const KvGeNurbCurve3d curve = cubic100();
  const KvGeClosestPointBoundData data{1e-10};
  int32_t i = 0;
  for (auto _ : state) {
    const double x = 0.73 * (i++ % 137);
    KvGeCurveClosestPointSearch search;
    search.setCurve(curve, false);
    search.setTarget(P(x, 2.0 * std::cos(x), 1.0), &data, kvgeClosestPointBoundPlain);
    search.solve();
    benchmark::DoNotOptimize(search.bestParam());
  }
}
BENCHMARK(BM_BestFirstClosestPointCubic100Spans)->Unit(benchmark::kMicrosecond);

void BM_BestFirstClosestPointBicubic10x10(benchmark::State& state) {
  const KvGeNurbSurface surface = bicubic10();
  const KvGeClosestPointBoundData data{1e-10};
  int32_t i = 0;
  for (auto _ : state) {
    const double a = 0.37 * (i % 31), b = 0.41 * (i % 29);
    ++i;
    KvGeSurfaceClosestPointSearch search;
    search.setSurface(surface, false, false);
    search.setTarget(P(a, b, 1.5), &data, kvgeClosestPointBoundPlain);
    search.solve();
    benchmark::DoNotOptimize(search.bestParam());
  }
}
BENCHMARK(BM_BestFirstClosestPointBicubic10x10)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// A wavy cubic profile in the xz plane, spun a full turn about z: a surface the search sees only
// through its evaluator, without an enclosing net.
KvGeSpunSurf spunWave() {
  KvArray<P> points;
  for (int32_t i = 0; i < 9; ++i) points.append(P(2.0 + 0.4 * std::sin(1.1 * i), 0.0, 0.5 * i));
  return KvGeSpunSurf(KvGeNurbCurve3d(3, clampedUniform(9, 3), points, KvArray<double>()), P(),
                      KvGeVector3d(0, 0, 1));
}

// Targets around and inside the spun surface, no two alike.
P spunTarget(int32_t i) {
  const double a = 0.61 * (i % 41), h = 0.13 * (i % 31), r = 0.5 + 0.11 * (i % 37);
  return P(r * std::cos(a), r * std::sin(a), h);
}

void BM_SurfaceDefaultClosestPointSpun(benchmark::State& state) {
  const KvGeSpunSurf surface = spunWave();
  int32_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(surface.closestPointTo(spunTarget(i++)));
}
BENCHMARK(BM_SurfaceDefaultClosestPointSpun)->Unit(benchmark::kMicrosecond);

void BM_SurfaceDefaultClosestPointOffset(benchmark::State& state) {
  const KvGeNurbSurface base = bicubic10();
  const KvGeOffsetSurface surface(&base, 0.25, true);
  int32_t i = 0;
  for (auto _ : state) {
    const double a = 0.37 * (i % 31), b = 0.41 * (i % 29);
    ++i;
    benchmark::DoNotOptimize(surface.closestPointTo(P(a, b, 1.5)));
  }
}
BENCHMARK(BM_SurfaceDefaultClosestPointOffset)->Unit(benchmark::kMicrosecond);

// The best-first search itself, with its passes and how often it ended on a limit.
void BM_BestFirstClosestPointSpun(benchmark::State& state) {
  const KvGeSpunSurf surface = spunWave();
  const KvGeClosestPointBoundData data{1e-10};
  int32_t i = 0;
  double passes = 0.0, cut = 0.0;
  for (auto _ : state) {
    KvGeSurfaceClosestPointSearch search;
    search.setSurface(surface, false, true);
    search.setTarget(spunTarget(i++), &data, kvgeClosestPointBoundPlain);
    search.solve();
    passes += search.passCount();
    cut += search.done() ? 0.0 : 1.0;
    benchmark::DoNotOptimize(search.bestParam());
  }
  state.counters["passes"] = benchmark::Counter(passes, benchmark::Counter::kAvgIterations);
  state.counters["cut"] = benchmark::Counter(cut, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BestFirstClosestPointSpun)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// A sphere of radius 2 as a half circle turned about its chord, with a unit reference across
// the axis (the profile frame is the world's) or a tilted, longer one (the meridian is searched
// in world distances).
KvGeRevolvedSurface revolvedSphere(const KvGeVector3d& ref) {
  const KvGeCircArc3d half(P(), KvGeVector3d(0, 1, 0), KvGeVector3d(0, 0, 1), 2.0, 0.0,
                           3.141592653589793);
  return KvGeRevolvedSurface(half, P(), KvGeVector3d(0, 0, 1), ref);
}

void BM_RevolvedClosestPointUnitReference(benchmark::State& state) {
  const KvGeRevolvedSurface surface = revolvedSphere(KvGeVector3d(1, 0, 0));
  int32_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(surface.closestPointTo(spunTarget(i++)));
}
BENCHMARK(BM_RevolvedClosestPointUnitReference)->Unit(benchmark::kMicrosecond);

void BM_RevolvedClosestPointTiltedReference(benchmark::State& state) {
  const KvGeRevolvedSurface surface = revolvedSphere(KvGeVector3d(1.5, 0, 0.7));
  int32_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(surface.closestPointTo(spunTarget(i++)));
}
BENCHMARK(BM_RevolvedClosestPointTiltedReference)->Unit(benchmark::kMicrosecond);

// The wavy cubic profile of the spun surface, revolved with a tilted, longer reference.
void BM_RevolvedClosestPointTiltedNurbsProfile(benchmark::State& state) {
  KvArray<P> points;
  for (int32_t i = 0; i < 9; ++i) points.append(P(2.0 + 0.4 * std::sin(1.1 * i), 0.0, 0.5 * i));
  const KvGeRevolvedSurface surface(
      KvGeNurbCurve3d(3, clampedUniform(9, 3), points, KvArray<double>()), P(),
      KvGeVector3d(0, 0, 1), KvGeVector3d(1.5, 0, 0.7));
  int32_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(surface.closestPointTo(spunTarget(i++)));
}
BENCHMARK(BM_RevolvedClosestPointTiltedNurbsProfile)->Unit(benchmark::kMicrosecond);

}  // namespace
