#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "KvArray.h"
#include "KvGeCircArc3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeSweptSurfaceBuilder.h"

namespace {

// A quarter arc of radius 50 as the path; arg sections circles of radii 1 + sin(k / 10) / 2
// across it at even path parameters, lofted along the rotation-minimising frame.
void BM_SweptSurfaceThroughSections(benchmark::State& state) {
  const int32_t count = int32_t(state.range(0));
  const double quarter = std::numbers::pi / 2;
  const KvGeCircArc3d path(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                           50.0, 0.0, quarter);
  std::vector<std::unique_ptr<KvGeCircArc3d>> circles;
  KvArray<const KvGeCurve3d*> contours;
  KvGeSweptSurfaceSettings settings;
  for (int32_t k = 0; k < count; ++k) {
    circles.push_back(std::make_unique<KvGeCircArc3d>(KvGePoint3d(50, 0, 0), KvGeVector3d(0, 1, 0),
                                                      1.0 + std::sin(k / 10.0) / 2));
    contours.pushBack(circles.back().get());
    settings.sectionParams.pushBack(quarter * k / (count - 1));
  }
  int32_t rows = 0;
  for (auto _ : state) {
    KvGeSweptSurfaceBuilder builder(contours, &path, settings);
    std::unique_ptr<KvGeNurbSurface> surface(builder.takeSurface());
    rows = surface ? surface->numControlPointsInV() : 0;
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = rows;
}
BENCHMARK(BM_SweptSurfaceThroughSections)->Arg(100)->Unit(benchmark::kMillisecond);

// One circle along a space cubic that winds three quarters of a turn up a helix of radius 40:
// the cost of the adaptive frame sampling itself (samples: the sections it chose).
void BM_SweptSurfaceAlongASpaceCurve(benchmark::State& state) {
  std::vector<KvGePoint3d> points;
  std::vector<double> knots = {0, 0, 0, 0};
  const int32_t n = 10;
  for (int32_t i = 0; i < n; ++i)
    points.emplace_back(40 * std::cos(i * 0.5), 40 * std::sin(i * 0.5), 3.0 * i);
  for (int32_t i = 1; i < n - 3; ++i) knots.push_back(i);
  for (int32_t i = 0; i < 4; ++i) knots.push_back(n - 3);
  const KvGeNurbCurve3d path(3, int32_t(knots.size()), knots.data(), n, points.data(), nullptr);
  const KvGeCircArc3d circle(points[0], KvGeVector3d(0, 1, 0), 2.0);
  KvArray<const KvGeCurve3d*> contours;
  contours.pushBack(&circle);
  const KvGeSweptSurfaceSettings settings;
  int32_t samples = 0;
  for (auto _ : state) {
    KvGeSweptSurfaceBuilder builder(contours, &path, settings);
    std::unique_ptr<KvGeNurbSurface> surface(builder.takeSurface());
    samples = builder.samples() ? builder.samples()->count() : 0;
    benchmark::DoNotOptimize(surface);
  }
  state.counters["samples"] = samples;
}
BENCHMARK(BM_SweptSurfaceAlongASpaceCurve)->Unit(benchmark::kMillisecond);

}  // namespace
