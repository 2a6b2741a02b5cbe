#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "KvArray.h"
#include "KvGeCurveSurfaceGenericIntersector.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"

namespace {

std::vector<double> clampedKnots(int32_t spans) {
  std::vector<double> knots = {0, 0, 0, 0};
  for (int32_t i = 1; i < spans; ++i)
    knots.push_back(i);
  for (int32_t i = 0; i < 4; ++i)
    knots.push_back(spans);
  return knots;
}

// A 50-span cubic curve that runs across a 10 x 10 bicubic height field (13 x 13 control
// points over [0, 10]^2, heights alternating by 0.5) and up and down through it on every span:
// the engine's whole path of span boxes, candidate pairs, subdivision, Newton and widths runs.
void BM_Nurbs50SpansAgainstBicubic10x10(benchmark::State& state) {
  const std::vector<double> k = clampedKnots(10);
  KvArray<double> knotList;
  for (const double x : k)
    knotList.append(x);
  const KvGeKnotSequence knots(knotList, 1e-9);
  KvArray<KvGePoint3d> net;
  for (int32_t i = 0; i < 13; ++i)
    for (int32_t j = 0; j < 13; ++j)
      net.append(KvGePoint3d(10.0 * i / 12, 10.0 * j / 12, (i + j) % 2 ? 0.5 : -0.5));
  const KvGeNurbSurface surface(3, 3, 0, 0, 13, 13, net, KvArray<double>(), knots, knots);
  std::vector<KvGePoint3d> poles;
  for (int32_t i = 0; i < 53; ++i) {
    const double s = 0.3 + 9.4 * i / 52;
    poles.emplace_back(s, 0.5 + 9.0 * (0.5 + 0.5 * std::sin(0.37 * i)), i % 2 ? 1.5 : -1.5);
  }
  const std::vector<double> ck = clampedKnots(50);
  const KvGeNurbCurve3d curve(3, int32_t(ck.size()), ck.data(), 53, poles.data(), nullptr);
  int64_t found = 0;
  for (auto _ : state) {
    KvGeCurveSurfaceGenericIntersector engine;
    engine.setTolerance(KvGeTolerance{1e-10, 1e-10}, 1e-9);
    engine.setCurve(&curve, {0.0, 50.0});
    engine.setSurface(&surface, KvGeParamInterval(0.0, 10.0), KvGeParamInterval(0.0, 10.0),
                      nullptr);
    engine.run();
    found = engine.pointResultCount();
  }
  state.counters["points"] = double(found);
}
BENCHMARK(BM_Nurbs50SpansAgainstBicubic10x10)->Unit(benchmark::kMicrosecond);

}  // namespace
