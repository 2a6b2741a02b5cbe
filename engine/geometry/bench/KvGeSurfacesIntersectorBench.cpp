#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <numbers>

#include "KvGeCylinder.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbSurface.h"
#include "KvGePlane.h"
#include "KvGeSphere.h"
#include "KvGeSurfacesIntersector.h"

namespace {

constexpr double kSurfacesBenchPi = std::numbers::pi;

int64_t runSurfaces(const KvGeSurface& a, const KvGeSurface& b) {
  KvGeSurfacesIntersector x;
  x.setSurface(0, &a, {-1e100, 1e100}, {-1e100, 1e100});
  x.setSurface(1, &b, {-1e100, 1e100}, {-1e100, 1e100});
  benchmark::DoNotOptimize(x.run());
  return x.results().length();
}

// A plane along a cylinder's axis cutting it: two rulings, each clipped to the cylinder's
// height and given its uv curves on both surfaces.
void BM_SurfacesPlaneCylinder(benchmark::State& state) {
  const KvGePlane plane(KvGePoint3d(0, 1, 0), KvGeVector3d(0, 1, 0));
  const KvGeCylinder cylinder(2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                              KvGeVector3d(1, 0, 0), KvGeParamInterval(-5.0, 5.0),
                              -kSurfacesBenchPi, kSurfacesBenchPi);
  int64_t found = 0;
  for (auto _ : state)
    found = runSurfaces(plane, cylinder);
  state.counters["results"] = double(found);
}
BENCHMARK(BM_SurfacesPlaneCylinder)->Unit(benchmark::kMicrosecond);

// An oblique plane through a cylinder: one ellipse.
void BM_SurfacesObliquePlaneCylinder(benchmark::State& state) {
  const KvGePlane plane(KvGePoint3d(0, 0, 1), KvGeVector3d(1, 0, 1));
  const KvGeCylinder cylinder(1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                              KvGeVector3d(1, 0, 0), KvGeParamInterval(-5.0, 5.0),
                              -kSurfacesBenchPi, kSurfacesBenchPi);
  int64_t found = 0;
  for (auto _ : state)
    found = runSurfaces(plane, cylinder);
  state.counters["results"] = double(found);
}
BENCHMARK(BM_SurfacesObliquePlaneCylinder)->Unit(benchmark::kMicrosecond);

// Two equal cylinders crossing at right angles: two points and four half-ellipses.
void BM_SurfacesCylinderCylinder(benchmark::State& state) {
  const KvGeCylinder a(1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                       KvGeParamInterval(-5.0, 5.0), -kSurfacesBenchPi, kSurfacesBenchPi);
  const KvGeCylinder b(1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 1, 0), KvGeVector3d(0, 0, 1),
                       KvGeParamInterval(-5.0, 5.0), -kSurfacesBenchPi, kSurfacesBenchPi);
  int64_t found = 0;
  for (auto _ : state)
    found = runSurfaces(a, b);
  state.counters["results"] = double(found);
}
BENCHMARK(BM_SurfacesCylinderCylinder)->Unit(benchmark::kMicrosecond);

// Crossing cylinders of different radii have no closed form: the traced fallback, from the
// hits of each box's sides and the seed search, gives the two loops.
void BM_SurfacesTracedCylinders(benchmark::State& state) {
  const KvGeCylinder a(1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0),
                       KvGeParamInterval(-5.0, 5.0), -kSurfacesBenchPi, kSurfacesBenchPi);
  const KvGeCylinder b(0.5, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 1, 0), KvGeVector3d(0, 0, 1),
                       KvGeParamInterval(-5.0, 5.0), -kSurfacesBenchPi, kSurfacesBenchPi);
  int64_t found = 0;
  for (auto _ : state)
    found = runSurfaces(a, b);
  state.counters["results"] = double(found);
}
BENCHMARK(BM_SurfacesTracedCylinders)->Unit(benchmark::kMillisecond);

// Viviani's curve on NURBS forms of a sphere and of a cylinder with a slot about the double
// point: traced from the boundary hits.
void BM_SurfacesTracedViviani(benchmark::State& state) {
  const KvGeSphere sphere(2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          -kSurfacesBenchPi / 2, kSurfacesBenchPi / 2, -kSurfacesBenchPi,
                          kSurfacesBenchPi);
  const KvGeCylinder cylinder(1.0, KvGePoint3d(1, 0, 0), KvGeVector3d(0, 0, 1),
                              KvGeVector3d(1, 0, 0), KvGeParamInterval(-3.0, 3.0), 0.3,
                              2 * kSurfacesBenchPi - 0.3);
  const KvGeTolerance conversion{1e-10, 1e-10};
  const std::unique_ptr<KvGeNurbSurface> a(kvgeConvertSurfaceToNurbs(sphere, conversion, false));
  const std::unique_ptr<KvGeNurbSurface> b(
      kvgeConvertSurfaceToNurbs(cylinder, conversion, false));
  int64_t found = 0;
  for (auto _ : state) {
    KvGeSurfacesIntersector x;
    x.setSurface(0, a.get(), {-1e100, 1e100}, {-1e100, 1e100});
    x.setSurface(1, b.get(), {-1e100, 1e100}, {-1e100, 1e100});
    // The curve passes through the sphere's poles at the ends of its seam meridians, where
    // the curve/surface step needs a looser tolerance than the default.
    x.setTolerance(KvGeTolerance{1e-6, 1e-6});
    benchmark::DoNotOptimize(x.run());
    found = x.results().length();
  }
  state.counters["results"] = double(found);
}
BENCHMARK(BM_SurfacesTracedViviani)->Unit(benchmark::kMillisecond);

}  // namespace
