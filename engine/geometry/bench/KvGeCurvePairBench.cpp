#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>

#include "KvArray.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurvePairIntersector.h"
#include "KvGeEllipArc3d.h"
#include "KvGeLine3d.h"
#include "KvGePolyline3d.h"

namespace {

int64_t runPair(const KvGeCurve3d& a, const KvGeCurve3d& b) {
  KvGeCurvePairIntersector x;
  x.setCurve(0, &a, {-1e100, 1e100}, false);
  x.setCurve(1, &b, {-1e100, 1e100}, false);
  benchmark::DoNotOptimize(x.run());
  return x.results().length();
}

// The closed form: a segment through a circle, two crossings.
void BM_CurvePairLineCircle(benchmark::State& state) {
  const KvGeLineSeg3d line(KvGePoint3d(-5, 0.5, 0), KvGePoint3d(5, 0.5, 0));
  const KvGeCircArc3d circle(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 2.0);
  int64_t found = 0;
  for (auto _ : state) found = runPair(line, circle);
  state.counters["points"] = double(found);
}
BENCHMARK(BM_CurvePairLineCircle)->Unit(benchmark::kNanosecond);

// Two ellipses crossing four times: no closed form, the general path runs.
void BM_CurvePairEllipseEllipse(benchmark::State& state) {
  const KvGeEllipArc3d a(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0), 3.0,
                         1.0);
  const KvGeEllipArc3d b(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 1, 0), KvGeVector3d(-1, 0, 0), 2.5,
                         1.5);
  int64_t found = 0;
  for (auto _ : state) found = runPair(a, b);
  state.counters["points"] = double(found);
}
BENCHMARK(BM_CurvePairEllipseEllipse)->Unit(benchmark::kNanosecond);

// A 10,000-segment zigzag against a circle that it crosses on many segments: the polyline is
// taken segment by segment.
void BM_CurvePairPolyline10000Circle(benchmark::State& state) {
  KvArray<KvGePoint3d> vertices;
  for (int32_t i = 0; i <= 10000; ++i)
    vertices.pushBack(KvGePoint3d(-50.0 + i * 0.01, (i % 2) ? 30.0 : -30.0, 0.0));
  const KvGePolyline3d polyline(vertices);
  const KvGeCircArc3d circle(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 20.0);
  int64_t found = 0;
  for (auto _ : state) found = runPair(circle, polyline);
  state.counters["points"] = double(found);
}
BENCHMARK(BM_CurvePairPolyline10000Circle)->Unit(benchmark::kMicrosecond);

// Two wavy polylines of n segments each along the same stretch, crossing a few dozen times:
// only segments that come near each other can meet, so the pair costs about n log n, not n^2.
void BM_CurvePairPolylinePolyline(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  KvArray<KvGePoint3d> first;
  KvArray<KvGePoint3d> second;
  for (int32_t i = 0; i <= n; ++i) {
    const double x = 100.0 * i / n;
    first.pushBack(KvGePoint3d(x, std::sin(x), 0.0));
    second.pushBack(KvGePoint3d(x, 0.5 * std::sin(1.3 * x + 0.3), 0.0));
  }
  const KvGePolyline3d a(first);
  const KvGePolyline3d b(second);
  int64_t found = 0;
  for (auto _ : state) found = runPair(a, b);
  state.counters["points"] = double(found);
}
BENCHMARK(BM_CurvePairPolylinePolyline)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
