#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "KvGeAllocator.h"
#include "KvGeLightNurbCurve.h"
#include "KvGeLightNurbSurface.h"
#include "KvGePoint3d.h"

namespace {

// A rational bicubic net of 20 x 20 points over [0, 17] x [0, 17], uniform inner knots.
struct BicubicNet {
  BicubicNet() {
    for (int k = 0; k < 24; ++k) knots.push_back(k < 4 ? 0.0 : k > 19 ? 17.0 : k - 3.0);
    for (int i = 0; i < 20; ++i)
      for (int j = 0; j < 20; ++j) {
        points.emplace_back(i, j, std::cos(0.7 * i) * std::sin(0.5 * j));
        weights.push_back(1.0 + 0.25 * std::sin(0.3 * (i + j)));
      }
  }
  KvGeLightNurbSurface view(bool rational) const {
    KvGeLightNurbSurface s;
    s.setView(knots.data(), 24, knots.data(), 24, points.data(), 20, 20,
              rational ? weights.data() : nullptr, rational ? 20 : 0, rational ? 20 : 0);
    return s;
  }
  std::vector<double> knots;
  std::vector<KvGePoint3d> points;
  std::vector<double> weights;
};

// getSubSurface over [2.5, 11.3] x [4.2, 9.7]: the net's window and four strided insertions.
void BM_LightSurfaceSubSurfaceStrided(benchmark::State& state) {
  const BicubicNet net;
  const KvGeLightNurbSurface s = net.view(state.range(0) != 0);
  for (auto _ : state) {
    KvGeLightNurbSurface part;
    part.allocator = &kvgeTheMallocAllocator;
    benchmark::DoNotOptimize(s.getSubSurface(2.5, 11.3, 4.2, 9.7, part, false, 1e-9, 1e-9));
    benchmark::DoNotOptimize(part.controlPoints);
  }
}
BENCHMARK(BM_LightSurfaceSubSurfaceStrided)->Arg(0)->Arg(1);

// The same part cut line by line as light curves (every u line, then every v line of that),
// the form the strided insertion replaced.
void BM_LightSurfaceSubSurfaceLineByLine(benchmark::State& state) {
  const BicubicNet net;
  const bool rational = state.range(0) != 0;
  const double lo[2] = {2.5, 4.2}, hi[2] = {11.3, 9.7};
  for (auto _ : state) {
    std::vector<double> knots[2] = {net.knots, net.knots};
    int32_t count[2] = {20, 20};
    std::vector<KvGePoint3d> points = net.points;
    std::vector<double> weights = rational ? net.weights : std::vector<double>();
    for (int d = 0; d < 2; ++d) {
      const int32_t lines = count[1 - d];
      std::vector<KvGePoint3d> cut, polygon;
      std::vector<double> cutWeights, polygonWeights, cutKnots;
      int32_t length = 0;
      for (int32_t line = 0; line < lines; ++line) {
        polygon.clear();
        polygonWeights.clear();
        for (int32_t m = 0; m < count[d]; ++m) {
          const size_t at = d == 0 ? size_t(m * count[1] + line) : size_t(line * count[1] + m);
          polygon.push_back(points[at]);
          if (rational) polygonWeights.push_back(weights[at]);
        }
        KvGeLightNurbCurve curve, part;
        curve.setView(knots[d].data(), int32_t(knots[d].size()), polygon.data(), count[d],
                      rational ? polygonWeights.data() : nullptr, rational ? count[d] : 0);
        part.allocator = &kvgeTheMallocAllocator;
        curve.getSubCurve(lo[d], hi[d], part, false, 1e-9);
        if (line == 0) {
          length = part.numControlPoints;
          cutKnots.assign(part.knots, part.knots + part.numKnots);
          cut.resize(size_t(length) * size_t(lines));
          cutWeights.resize(rational ? cut.size() : 0);
        }
        for (int32_t m = 0; m < length; ++m) {
          const size_t at = d == 0 ? size_t(m) * size_t(lines) + size_t(line)
                                   : size_t(line) * size_t(length) + size_t(m);
          cut[at] = part.controlPoints[m];
          if (rational) cutWeights[at] = part.weights[m];
        }
      }
      knots[d] = cutKnots;
      count[d] = length;
      points.swap(cut);
      weights.swap(cutWeights);
    }
    benchmark::DoNotOptimize(points.data());
  }
}
BENCHMARK(BM_LightSurfaceSubSurfaceLineByLine)->Arg(0)->Arg(1);

}  // namespace
