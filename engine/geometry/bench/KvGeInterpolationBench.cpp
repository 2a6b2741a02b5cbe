#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "KvGeCircArc3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbsByInterpolation.h"

namespace {

// A curve to a cubic NURBS by adaptive Hermite interpolation within the tolerance (arg: its
// negative decimal exponent), the path the conversion takes when the parameters must be kept.
void interpolate(benchmark::State& state, const KvGeCurve3d& curve) {
  const double tolerance = std::pow(10.0, -double(state.range(0)));
  const KvGeTolerance tol{1e-10, tolerance};
  int32_t points = 0;
  for (auto _ : state) {
    std::unique_ptr<KvGeNurbCurve3d> result(
        kvgeCurveToNurbsByInterpolation(&curve, KvGeParamInterval(), tol));
    points = result ? result->numControlPoints() : 0;
    benchmark::DoNotOptimize(points);
  }
  state.counters["points"] = points;
}

void BM_CircleToNurbsByInterpolation(benchmark::State& state) {
  const KvGeCircArc3d circle(KvGePoint3d(1, 2, 0), KvGeVector3d(0, 0, 1), 10.0);
  interpolate(state, circle);
}
BENCHMARK(BM_CircleToNurbsByInterpolation)->Arg(6)->Arg(10)->Unit(benchmark::kMicrosecond);

void BM_EllipseToNurbsByInterpolation(benchmark::State& state) {
  const KvGeEllipArc3d ellipse(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                               10.0, 3.0, 0.0, 2.0 * std::numbers::pi);
  interpolate(state, ellipse);
}
BENCHMARK(BM_EllipseToNurbsByInterpolation)->Arg(6)->Arg(10)->Unit(benchmark::kMicrosecond);

}  // namespace
