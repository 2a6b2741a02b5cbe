#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "KvGeCone.h"
#include "KvGeNurbSurface.h"
#include "KvGeOffsetSurface.h"
#include "KvGeSphere.h"
#include "KvGeSurfaceImpl.h"
#include "KvGeTorus.h"

namespace {

struct ImplPeek : KvGeEntity3d {
  static const KvGeSurfaceImpl& of(const KvGeEntity3d& e) {
    return *static_cast<const KvGeSurfaceImpl*>(implOf(e));
  }
};

KvGeNurbSurface bicubic10() {
  KvArray<KvGePoint3d> net;
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j) net.append(KvGePoint3d(i, j, std::cos(0.7 * i) * std::sin(0.5 * j)));
  KvArray<double> k;
  for (double x : {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 7, 7, 7}) k.append(x);
  const KvGeKnotSequence knots(k, 1e-9);
  return KvGeNurbSurface(3, 3, 0, 0, 10, 10, net, KvArray<double>(), knots, knots);
}

// evaluate to order 2 (the point and the five derivatives) over a 32 x 32 walk of the envelope.
void evaluateOrder2(benchmark::State& state, const KvGeSurface& surface) {
  const KvGeSurfaceImpl& impl = ImplPeek::of(surface);
  KvGeParamInterval u, v;
  surface.getEnvelope(u, v);
  KvGeVector3d m[9];
  int32_t i = 0;
  for (auto _ : state) {
    const double a = (i & 31) / 31.0, b = ((i >> 5) & 31) / 31.0;
    ++i;
    impl.evaluate(KvGePoint2d((1 - a) * u.lowerBound + a * u.upperBound,
                              (1 - b) * v.lowerBound + b * v.upperBound),
                  2, m, nullptr);
    benchmark::DoNotOptimize(m);
  }
}

void BM_SphereEvaluate2(benchmark::State& state) { evaluateOrder2(state, KvGeSphere()); }
BENCHMARK(BM_SphereEvaluate2);
void BM_TorusEvaluate2(benchmark::State& state) { evaluateOrder2(state, KvGeTorus()); }
BENCHMARK(BM_TorusEvaluate2);
void BM_ConeEvaluate2(benchmark::State& state) { evaluateOrder2(state, KvGeCone()); }
BENCHMARK(BM_ConeEvaluate2);
void BM_NurbSurfaceEvaluate2(benchmark::State& state) { evaluateOrder2(state, bicubic10()); }
BENCHMARK(BM_NurbSurfaceEvaluate2);

void BM_OffsetTorusEvaluate2(benchmark::State& state) {
  const KvGeTorus torus(3.0, 1.0, KvGePoint3d(), KvGeVector3d(0, 0, 1));
  evaluateOrder2(state, KvGeOffsetSurface(&torus, 0.5));
}
BENCHMARK(BM_OffsetTorusEvaluate2);

// Projection of points above the bicubic 10 x 10 surface (foot-point refinement included).
void BM_NurbSurfaceProject(benchmark::State& state) {
  const KvGeNurbSurface surface = bicubic10();
  const KvGeTolerance tol{1e-3, 1e-3};
  int32_t i = 0;
  KvGePoint3d foot;
  for (auto _ : state) {
    const double x = 0.5 + (i % 17) * 0.5, y = 0.5 + (i / 17 % 17) * 0.5;
    ++i;
    benchmark::DoNotOptimize(surface.project(KvGePoint3d(x, y, 1.5), foot, tol));
  }
}
BENCHMARK(BM_NurbSurfaceProject)->Unit(benchmark::kMicrosecond);

// One knot inserted into the bicubic 10 x 10 surface (a fresh copy each time).
void BM_NurbSurfaceInsertKnot(benchmark::State& state) {
  const KvGeNurbSurface surface = bicubic10();
  for (auto _ : state) {
    KvGeNurbSurface copy(surface);
    copy.insertKnot(true, 3.5, 1);
    benchmark::DoNotOptimize(copy.numKnotsInU());
  }
}
BENCHMARK(BM_NurbSurfaceInsertKnot)->Unit(benchmark::kMicrosecond);

// Closest point on a sphere patch and a torus.
void BM_TorusClosestPoint(benchmark::State& state) {
  const KvGeTorus torus(3.0, 1.0, KvGePoint3d(), KvGeVector3d(0, 0, 1));
  int32_t i = 0;
  for (auto _ : state) {
    const double t = (i++ % 100) * 0.0628;
    benchmark::DoNotOptimize(torus.closestPointTo(KvGePoint3d(5 * std::cos(t), 5 * std::sin(t), 1)));
  }
}
BENCHMARK(BM_TorusClosestPoint);

}  // namespace
