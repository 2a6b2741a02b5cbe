#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "KvGeCircArc2d.h"
#include "KvGeLineSeg2d.h"
#include "KvGePlane.h"
#include "KvGeRegion.h"
#include "KvGeRegionIndicator.h"

namespace {

// A wavy loop of 100 edges round a circle of radius 10, every other edge a bulging arc.
struct HundredEdgeRegion {
  std::vector<std::unique_ptr<KvGeCurve2d>> curves;
  KvGeRegion region;
  HundredEdgeRegion() {
    constexpr int32_t kEdges = 100;
    std::vector<KvGePoint2d> vertices;
    for (int32_t i = 0; i < kEdges; ++i) {
      const double a = 2 * std::numbers::pi * i / kEdges;
      const double r = 10 + 0.5 * std::sin(7 * a);
      vertices.emplace_back(r * std::cos(a), r * std::sin(a));
    }
    KvArray<const KvGeCurve2d*> loop;
    for (int32_t i = 0; i < kEdges; ++i) {
      const KvGePoint2d a = vertices[size_t(i)], b = vertices[size_t((i + 1) % kEdges)];
      if (i % 2)
        curves.push_back(std::make_unique<KvGeCircArc2d>(a, b, 0.1));
      else
        curves.push_back(std::make_unique<KvGeLineSeg2d>(a, b));
      loop.pushBack(curves.back().get());
    }
    region.surface = &KvGePlane::worldXYPlane;
    region.curves2d.pushBack(loop);
  }
};

// Points spread over the loop's box, a third of them near the boundary.
void BM_RegionClassifyPoint100Edges(benchmark::State& state) {
  const HundredEdgeRegion r;
  KvGeRegionIndicator indicator;
  indicator.setRegion(&r.region);
  indicator.setTolerance2d(1e-9);
  int32_t k = 0;
  for (auto _ : state) {
    const double a = 0.37 * k, d = (k % 3 == 0) ? 9.8 + 0.01 * (k % 7) : 3.0 + 0.9 * (k % 9);
    benchmark::DoNotOptimize(indicator.classifyPoint(KvGePoint2d(d * std::cos(a), d * std::sin(a))));
    ++k;
  }
}
BENCHMARK(BM_RegionClassifyPoint100Edges)->Unit(benchmark::kMicrosecond);

}  // namespace
