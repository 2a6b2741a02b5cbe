// ANSI31 at scale 0.01 over a boundary of 10,000 edges: the dashes (counted per second) and the
// fill of the same boundary (triangles per second); the dashes also over 1,000 to 100,000 edges,
// for their growth with the boundary.
#include <benchmark/benchmark.h>

#include <cmath>

#include "KvGeHatchStrokes.h"
#include "KvGeRegionCutter.h"

namespace {

// A wavy ring of n edges about the origin, radius about 10.
void wavyRing(int32_t n, KvArray<KvGeLineSeg2d>& segments, KvArray<int32_t>& segmentLoop,
              KvArray<int32_t>& loopTypes) {
  loopTypes.pushBack(1);
  const auto at = [n](int32_t k) {
    const double a = 2.0 * M_PI * double(k % n) / double(n);
    const double r = 10.0 + 0.5 * std::sin(37.0 * a);
    return KvGePoint2d(r * std::cos(a), r * std::sin(a));
  };
  for (int32_t k = 0; k < n; ++k) {
    segments.pushBack(KvGeLineSeg2d(at(k), at(k + 1)));
    segmentLoop.pushBack(0);
  }
}

class CountingTaker : public KvGeHatchDashTaker {
 public:
  bool addDash(const KvGePoint2d&, const KvGePoint2d&) override {
    ++count;
    return true;
  }
  int64_t count = 0;
};

void BM_HatchDashesAnsi31OverManyEdges(benchmark::State& state) {
  KvArray<KvGeLineSeg2d> segments;
  KvArray<int32_t> segmentLoop, loopTypes;
  wavyRing(int32_t(state.range(0)), segments, segmentLoop, loopTypes);
  // ANSI31: lines at 45 degrees, 0.125 apart, here at scale 0.01.
  KvHatchPatternLine ansi31;
  ansi31.angle = M_PI / 4.0;
  ansi31.offset = KvGeVector2d(-0.125 * 0.01 * std::sqrt(0.5), 0.125 * 0.01 * std::sqrt(0.5));
  const KvArray<KvHatchPatternLine> lines{ansi31};
  int64_t dashes = 0;
  for (auto _ : state) {
    CountingTaker taker;
    kvgeGenerateHatchDashes(lines, segments, segmentLoop, loopTypes, kvgeDefaultTolerance, 0,
                            100000000u, &taker, false, false);
    dashes += taker.count;
  }
  state.counters["dashes/s"] = benchmark::Counter(double(dashes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HatchDashesAnsi31OverManyEdges)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

void BM_HatchFillOverManyEdges(benchmark::State& state) {
  KvArray<KvGeLineSeg2d> segments;
  KvArray<int32_t> segmentLoop, loopTypes;
  wavyRing(int32_t(state.range(0)), segments, segmentLoop, loopTypes);
  int64_t triangles = 0;
  for (auto _ : state) {
    KvGeHatchFillShell shell;
    KvGeEqualStepHatchStrokes unused(0.0, 1.0);
    kvgeCutRegionByLinesX(segments, segmentLoop, loopTypes, unused, 0, true, nullptr,
                          kvgeDefaultTolerance, nullptr, &shell, false);
    triangles += shell.faces.length() / 4;
  }
  state.counters["triangles/s"] = benchmark::Counter(double(triangles), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HatchFillOverManyEdges)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
