#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "KvGeCurve2d.h"
#include "KvGeCurveOnSurface.h"
#include "KvGeCylinder.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeTorus.h"

namespace {

// A cubic spline of spans spans (50 unless given) whose control points lie on the surface: a
// winding curve close to it, so the projection interpolates its nearest-point image. It winds
// 7 * laps times across u while v runs from v0 to v1.
KvGeNurbCurve3d spanCurveOn(const KvGeSurface& surface, double u0, double u1, double v0, double v1,
                            int spans = 50, int laps = 1) {
  const int degree = 3, count = spans + degree;
  KvArray<KvGePoint3d> points;
  for (int i = 0; i < count; ++i) {
    const double f = double(i) / (count - 1);
    const double u = u0 + (u1 - u0) * (0.5 + 0.4 * std::sin(7.0 * laps * f));
    const double v = v0 + (v1 - v0) * f;
    points.pushBack(surface.evalPoint(KvGePoint2d(u, v)));
  }
  KvArray<double> knots;
  for (int i = 0; i <= degree; ++i) knots.pushBack(0.0);
  for (int i = 1; i < spans; ++i) knots.pushBack(double(i));
  for (int i = 0; i <= degree; ++i) knots.pushBack(double(spans));
  return KvGeNurbCurve3d(degree, KvGeKnotSequence(knots, 1e-9), points, false);
}

void project(benchmark::State& state, const KvGeSurface& surface, const KvGeNurbCurve3d& curve) {
  KvGeParamInterval interval;
  curve.getInterval(interval);
  const KvGeTolerance tol{1e-6, 1e-6};
  int32_t points = 0;
  for (auto _ : state) {
    std::unique_ptr<KvGeCurve2d> image;
    KvGeParamInterval imageRange;
    const bool ok = kvgeProjectCurveOnSurface(curve, interval, surface, image, imageRange, tol, 0);
    benchmark::DoNotOptimize(ok);
    points = ok ? 1 : 0;
  }
  state.counters["ok"] = points;
}

void BM_ProjectNurbsOntoCylinder(benchmark::State& state) {
  const KvGeCylinder cylinder(3.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                              KvGeVector3d(1, 0, 0), KvGeParamInterval(-10.0, 10.0), 0.0,
                              2.0 * std::numbers::pi);
  const KvGeNurbCurve3d curve =
      spanCurveOn(cylinder, -3.0, 3.0, 0.2, 6.0, state.range(0) ? int(state.range(0)) : 50);
  project(state, cylinder, curve);
}
// No argument is the 50 spans of the figures before; the others show the growth with the curve.
BENCHMARK(BM_ProjectNurbsOntoCylinder)
    ->Arg(0)
    ->Arg(200)
    ->Arg(800)
    ->Arg(3200)
    ->Unit(benchmark::kMicrosecond);

void BM_ProjectNurbsOntoTorus(benchmark::State& state) {
  const KvGeTorus torus(5.0, 1.5, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  const KvGeNurbCurve3d curve =
      spanCurveOn(torus, -2.5, 2.5, 0.2, 6.0, state.range(0) ? int(state.range(0)) : 50);
  project(state, torus, curve);
}
BENCHMARK(BM_ProjectNurbsOntoTorus)
    ->Arg(0)
    ->Arg(200)
    ->Arg(800)
    ->Arg(3200)
    ->Unit(benchmark::kMicrosecond);

// The same winding repeated laps times round the closed direction v, with 50 spans a lap: the
// image grows with laps, and so should the cost, in proportion.
void BM_ProjectLapsOntoCylinder(benchmark::State& state) {
  const KvGeCylinder cylinder(3.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                              KvGeVector3d(1, 0, 0), KvGeParamInterval(-10.0, 10.0), 0.0,
                              2.0 * std::numbers::pi);
  const int laps = int(state.range(0));
  const KvGeNurbCurve3d curve =
      spanCurveOn(cylinder, -3.0, 3.0, 0.2, 0.2 + 5.8 * laps, 50 * laps, laps);
  project(state, cylinder, curve);
}
BENCHMARK(BM_ProjectLapsOntoCylinder)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);

void BM_ProjectLapsOntoTorus(benchmark::State& state) {
  const KvGeTorus torus(5.0, 1.5, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  const int laps = int(state.range(0));
  const KvGeNurbCurve3d curve =
      spanCurveOn(torus, -2.5, 2.5, 0.2, 0.2 + 5.8 * laps, 50 * laps, laps);
  project(state, torus, curve);
}
BENCHMARK(BM_ProjectLapsOntoTorus)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);

}  // namespace
