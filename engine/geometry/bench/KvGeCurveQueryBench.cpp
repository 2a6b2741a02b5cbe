#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "KvGeCircArc3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve3d.h"

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
constexpr double kPi = std::numbers::pi;

KvGeKnotSequence uniformKnots(int32_t count, int32_t degree) {
  KvArray<double> values;
  const int32_t spans = count - degree;
  for (int32_t i = 0; i <= degree; ++i)
    values.append(0.0);
  for (int32_t i = 1; i < spans; ++i)
    values.append(double(i));
  for (int32_t i = 0; i <= degree; ++i)
    values.append(double(spans));
  return KvGeKnotSequence(values, 1e-9);
}

KvArray<P> wavePoints(int32_t count) {
  KvArray<P> points;
  for (int32_t i = 0; i < count; ++i)
    points.append(P(i, std::sin(i * 0.3), 0.1 * std::cos(i * 0.7)));
  return points;
}

KvGeNurbCurve3d cubic(int32_t count) {
  return KvGeNurbCurve3d(3, uniformKnots(count, 3), wavePoints(count), KvArray<double>());
}

KvGeNurbCurve3d rational(int32_t count) {
  KvArray<double> weights;
  for (int32_t i = 0; i < count; ++i)
    weights.append(1.0 + 0.5 * std::sin(i));
  return KvGeNurbCurve3d(3, uniformKnots(count, 3), wavePoints(count), weights);
}

// Points along the interval, so that no evaluation is answered from the previous one.
template <class Curve>
void evalAlong(benchmark::State& state, const Curve& curve) {
  KvGeParamInterval interval;
  curve.getInterval(interval);
  const double start = interval.lowerBound;
  const double step = (interval.upperBound - start) / 997.0;
  int32_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(curve.evalPoint(start + step * (i++ % 997)));
}

void BM_EvalPointSegment(benchmark::State& state) {
  evalAlong(state, KvGeLineSeg3d(P(0, 0, 0), P(3, 4, 5)));
}
BENCHMARK(BM_EvalPointSegment);

void BM_EvalPointArc(benchmark::State& state) {
  evalAlong(state, KvGeCircArc3d(P(1, 2, 3), V(0, 0, 1), 2.0));
}
BENCHMARK(BM_EvalPointArc);

void BM_EvalPointEllipse(benchmark::State& state) {
  evalAlong(state, KvGeEllipArc3d(P(1, 2, 3), V(1, 0, 0), V(0, 1, 0), 3.0, 1.0));
}
BENCHMARK(BM_EvalPointEllipse);

void BM_EvalPointCubicNurbs(benchmark::State& state) { evalAlong(state, cubic(64)); }
BENCHMARK(BM_EvalPointCubicNurbs);

void BM_EvalPointRationalNurbs(benchmark::State& state) { evalAlong(state, rational(64)); }
BENCHMARK(BM_EvalPointRationalNurbs);

template <class Curve>
void closestAlong(benchmark::State& state, const Curve& curve) {
  int32_t i = 0;
  for (auto _ : state) {
    const double a = 0.37 * (i++ % 101);
    benchmark::DoNotOptimize(curve.closestPointTo(P(3 * std::cos(a), 3 * std::sin(a), 1)));
  }
}

void BM_ClosestPointArc(benchmark::State& state) {
  closestAlong(state, KvGeCircArc3d(P(0, 0, 0), V(0, 0, 1), 2.0));
}
BENCHMARK(BM_ClosestPointArc)->Unit(benchmark::kMicrosecond);

void BM_ClosestPointNurbs(benchmark::State& state) { closestAlong(state, cubic(16)); }
BENCHMARK(BM_ClosestPointNurbs)->Unit(benchmark::kMicrosecond);

// The generic search between two curves (sampled seeds and refinement on both sides).
void BM_ClosestPairEllipses(benchmark::State& state) {
  const KvGeEllipArc3d a(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 3.0, 1.0);
  const KvGeEllipArc3d b(P(5, 1, 0.5), V(1, 1, 0), V(-1, 1, 0.2), 2.0, 0.7);
  for (auto _ : state) {
    P other;
    benchmark::DoNotOptimize(a.closestPointTo(b, other));
  }
}
BENCHMARK(BM_ClosestPairEllipses)->Unit(benchmark::kMicrosecond);

// Adaptive sampling of a spline (its own tolerance rule) and of an ellipse.
void BM_SampleNurbs(benchmark::State& state) {
  const KvGeNurbCurve3d curve = cubic(64);
  const double eps = state.range(0) == 0 ? 0.0 : 1e-3;
  KvArray<P> points;
  for (auto _ : state) {
    curve.getSamplePoints(curve.startParam(), curve.endParam(), eps, points);
    benchmark::DoNotOptimize(points.length());
  }
  state.counters["points"] = points.length();
}
BENCHMARK(BM_SampleNurbs)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_SampleEllipse(benchmark::State& state) {
  const KvGeEllipArc3d ellipse(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 30.0, 10.0);
  const double eps = state.range(0) == 0 ? 0.0 : 1e-3;
  KvArray<P> points;
  for (auto _ : state) {
    ellipse.getSamplePoints(0.0, 2 * kPi, eps, points);
    benchmark::DoNotOptimize(points.length());
  }
  state.counters["points"] = points.length();
}
BENCHMARK(BM_SampleEllipse)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_InsertKnot(benchmark::State& state) {
  const KvGeNurbCurve3d start = cubic(1000);
  for (auto _ : state) {
    state.PauseTiming();
    KvGeNurbCurve3d curve(start);
    state.ResumeTiming();
    curve.insertKnot(498.5);
    benchmark::DoNotOptimize(curve.numControlPoints());
  }
}
BENCHMARK(BM_InsertKnot)->Unit(benchmark::kMicrosecond);

void BM_ElevateDegree(benchmark::State& state) {
  const KvGeNurbCurve3d start = cubic(1000);
  for (auto _ : state) {
    state.PauseTiming();
    KvGeNurbCurve3d curve(start);
    state.ResumeTiming();
    curve.elevateDegree(1);
    benchmark::DoNotOptimize(curve.numControlPoints());
  }
}
BENCHMARK(BM_ElevateDegree)->Unit(benchmark::kMicrosecond);

void BM_EllipseLength(benchmark::State& state) {
  const KvGeEllipArc3d ellipse(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 3.0, 1.0);
  for (auto _ : state)
    benchmark::DoNotOptimize(ellipse.length());
}
BENCHMARK(BM_EllipseLength)->Unit(benchmark::kMicrosecond);

// The closed forms of an arc's nearest pair: a line parallel to its plane and a coplanar circle.
void BM_ClosestPairEllipseLine(benchmark::State& state) {
  const KvGeEllipArc3d a(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 3.0, 1.0);
  const KvGeLineSeg3d line(P(-5, 4, 1), P(5, 2, 1));
  for (auto _ : state) {
    P other;
    benchmark::DoNotOptimize(a.closestPointTo(line, other));
  }
}
BENCHMARK(BM_ClosestPairEllipseLine)->Unit(benchmark::kMicrosecond);

void BM_ClosestPairCircles(benchmark::State& state) {
  const KvGeCircArc3d a(P(0, 0, 0), V(0, 0, 1), 2.0), b(P(5, 1, 0), V(0, 0, 1), 1.5);
  for (auto _ : state) {
    P other;
    benchmark::DoNotOptimize(a.closestPointTo(b, other));
  }
}
BENCHMARK(BM_ClosestPairCircles)->Unit(benchmark::kMicrosecond);

// Splitting a 1000-point cubic in the middle through the light curve.
void BM_SplitNurbs(benchmark::State& state) {
  const KvGeNurbCurve3d curve = cubic(1000);
  for (auto _ : state) {
    KvGeCurve3d *a = nullptr, *b = nullptr;
    curve.getSplitCurves(498.5, a, b);
    delete a;
    delete b;
  }
}
BENCHMARK(BM_SplitNurbs)->Unit(benchmark::kMicrosecond);

// The parameter of a point on a 64-point cubic.
void BM_ParamOfNurbs(benchmark::State& state) {
  const KvGeNurbCurve3d curve = cubic(64);
  const P point = curve.evalPoint(23.4) + V(0, 0.05, 0);
  for (auto _ : state)
    benchmark::DoNotOptimize(curve.parameterOf(point));
}
BENCHMARK(BM_ParamOfNurbs)->Unit(benchmark::kMicrosecond);

}  // namespace
