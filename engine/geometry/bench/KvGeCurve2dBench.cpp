#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "KvGeCompositeCurve2d.h"
#include "KvGeEllipArc2d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbCurve2d.h"
#include "KvGePlane.h"
#include "KvGePolyline2d.h"
#include "KvGeVertexChain2d.h"

namespace {

using P2 = KvGePoint2d;
constexpr double kPi = std::numbers::pi;

// A closed loop of 1000 vertices on a wavy circle, every other segment bulged.
KvGeSegmentChain2d bulgedLoop() {
  KvGeSegmentChain2d chain;
  constexpr int32_t kCount = 1000;
  for (int32_t i = 0; i < kCount; ++i) {
    const double a = 2 * kPi * i / kCount;
    const double r = 100 + 5 * std::sin(7 * a);
    chain.vertices().append(P2(r * std::cos(a), r * std::sin(a)));
    chain.bulges().append(i % 2 ? 0.2 : 0.0);
  }
  chain.setClosed(true);
  return chain;
}

void BM_SegmentChainEvaluate(benchmark::State& state) {
  const KvGeSegmentChain2d chain = bulgedLoop();
  KvGeParamInterval range;
  chain.getInterval(range);
  double t = 0.0;
  const double step = range.upperBound / 97.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(chain.evalPoint(t));
    t += step;
    if (t > range.upperBound) t -= range.upperBound;
  }
}
BENCHMARK(BM_SegmentChainEvaluate)->Unit(benchmark::kMicrosecond);

void BM_SegmentChainSample(benchmark::State& state) {
  const KvGeSegmentChain2d chain = bulgedLoop();
  KvArray<P2> points;
  KvArray<double> params;
  const double eps = state.range(0) ? 1e-3 : 1e-1;
  for (auto _ : state) {
    chain.samplePointsBetween(0, 0, eps, points, &params);
    benchmark::DoNotOptimize(points.length());
  }
  state.counters["points"] = points.length();
}
BENCHMARK(BM_SegmentChainSample)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_VertexChainArea(benchmark::State& state) {
  const KvGeSegmentChain2d chain = bulgedLoop();
  for (auto _ : state)
    benchmark::DoNotOptimize(kvgePolygonArea2d(chain.vertices(), chain.bulges()));
}
BENCHMARK(BM_VertexChainArea)->Unit(benchmark::kMicrosecond);

void BM_EllipArc2dClosestPoint(benchmark::State& state) {
  const KvGeEllipArc2d ellipse(P2(1, 2), KvGeVector2d(1, 1), KvGeVector2d(-1, 1), 5.0, 2.0, 0.3,
                               5.0);
  int32_t i = 0;
  for (auto _ : state) {
    const double a = 0.37 * i++;
    benchmark::DoNotOptimize(ellipse.closestPointTo(P2(6 * std::cos(a), 4 * std::sin(a))));
  }
}
BENCHMARK(BM_EllipArc2dClosestPoint);

KvGeNurbCurve2d cubic2d(int32_t count) {
  KvArray<double> knots;
  const int32_t spans = count - 3;
  for (int32_t i = 0; i <= 3; ++i)
    knots.append(0.0);
  for (int32_t i = 1; i < spans; ++i)
    knots.append(double(i));
  for (int32_t i = 0; i <= 3; ++i)
    knots.append(double(spans));
  KvArray<P2> points;
  for (int32_t i = 0; i < count; ++i)
    points.append(P2(i, std::sin(i * 0.3)));
  return KvGeNurbCurve2d(3, KvGeKnotSequence(knots, 1e-9), points);
}

void BM_NurbCurve2dEvaluate(benchmark::State& state) {
  const KvGeNurbCurve2d curve = cubic2d(64);
  KvGeVector2d derivatives[2];
  P2 point;
  double t = 0.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(curve.evaluate(point, t, 2, derivatives));
    t += 0.61;
    if (t > 61.0) t -= 61.0;
  }
}
BENCHMARK(BM_NurbCurve2dEvaluate);

void BM_CompositeParamMapping(benchmark::State& state) {
  KvGeCurve2dList members;
  for (int32_t i = 0; i < 100; ++i)
    members.push_back(std::make_shared<KvGeLineSeg2d>(P2(i, 0), P2(i + 1, 0.1 * (i % 3))));
  const KvGeCompositeCurve2d composite(members);
  KvGeParamInterval range;
  composite.getInterval(range);
  double t = 0.0;
  const double step = (range.upperBound - range.lowerBound) / 113.0;
  for (auto _ : state) {
    int32_t index = 0;
    benchmark::DoNotOptimize(composite.globalToLocalParam(range.lowerBound + t, index));
    t += step;
    if (t > range.upperBound - range.lowerBound) t = 0.0;
  }
}
BENCHMARK(BM_CompositeParamMapping);

void BM_PlaneParamOfPoint(benchmark::State& state) {
  KvGePlane plane;
  plane.set(KvGePoint3d(1, 2, 3), KvGeVector3d(2, 0, 1), KvGeVector3d(1, 3, 0));
  int32_t i = 0;
  for (auto _ : state) {
    const double a = 0.1 * i++;
    benchmark::DoNotOptimize(plane.paramOfPoint(KvGePoint3d(a, 2 * a, -a)));
  }
}
BENCHMARK(BM_PlaneParamOfPoint);

}  // namespace
