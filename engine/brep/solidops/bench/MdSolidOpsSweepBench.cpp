// The sweep of a circle of radius 1 along a lightweight polyline of 100 segments (a polygon
// following a quarter circle of radius 50), so that the modeller makes 100 sections joined by
// mitres, in milliseconds per sweep, through the options sweep of the solid operations (which
// adds the conversion of the body to solid-model data). The first sweep must have the volume of
// the circle times the polyline's length (mitred joints keep it) to 1e-6, else the row stops with
// an error, so a fast wrong answer never shows as a figure.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>

#include "KvBrBrep.h"
#include "KvDbCircle.h"
#include "KvDbPolyline.h"
#include "KvGeCurve3d.h"
#include "KvGePlane.h"
#include "KvGePoint2d.h"
#include "KvMdBodyMeasures.h"
#include "KvMdTopology.h"
#include "KvModelerGeometry.h"
#include "KvModelerProfileEntity.h"
#include "MdSolidOps.h"
#include "MdSolidOpsBenchRuntime.h"

namespace {

constexpr int32_t kSections = 100;
constexpr double kPathRadius = 50.0;
constexpr double kProfileRadius = 1.0;

double pathLength() {
  const double step = 0.5 * std::numbers::pi / kSections;
  return kSections * 2 * kPathRadius * std::sin(step / 2);
}

// A prepared record of the sweep; false when the preparation refuses it.
bool preparedSweep(MdSolidOps::SweepParams& record, MdSolidOps::SweepOptions& options) {
  const KvSmartPtr<KvDbPolyline> path = KvDbPolyline::createInstance();
  for (int32_t n = 0; n <= kSections; ++n) {
    const double angle = 0.5 * std::numbers::pi * n / kSections;
    path->insertVertex(uint32_t(n), KvGePoint2d(kPathRadius * std::cos(angle) - kPathRadius,
                                                kPathRadius * std::sin(angle)));
  }
  const KvSmartPtr<KvDbCircle> circle = KvDbCircle::createInstance();
  circle->putRadius(kProfileRadius);
  KvModelerProfileEntity profile(circle.get(), nullptr);
  const KvModelerProfileEntity along(path.get());
  options.alignment = 1;
  return MdSolidOps::prepareSweepWithOptions(record, &profile, &along, options, true, false) ==
             eOk &&
         record.path.size() == size_t(kSections);
}

bool volumeIsRight(const KvModelerGeometry& geometry) {
  KvBrBrep brep;
  geometry.attachBrep(brep);
  MdSolidOps::AcisToMdParams back;
  back.brep = &brep;
  KvMdBody* converted = nullptr;
  const KvResult r = MdSolidOps::convertAcisToMdBody(back, converted);
  const std::unique_ptr<KvMdBody> body(converted);
  if (r != eOk || !body) return false;
  const double expected = std::numbers::pi * kProfileRadius * kProfileRadius * pathLength();
  // The mitre faces are ellipses whose solid-model data come back within the conversion's
  // 1e-6, not exactly.
  return std::fabs(kvmdtest::bodyVolume(*body) - expected) <= 1e-6 * expected;
}

void BM_SolidOpsSweepOfHundredSections(benchmark::State& state) {
  MdSolidOps::SweepParams record;
  MdSolidOps::SweepOptions options;
  if (!mdsolidopsbench::startRuntimeOnce() || !preparedSweep(record, options)) {
    state.SkipWithError("the runtime or the sweep preparation failed");
    return;
  }
  KvModelerGeometryPtr first;
  if (MdSolidOps::sweep(record, first) != eOk || !first || !volumeIsRight(*first)) {
    state.SkipWithError("the sweep is wrong");
    return;
  }
  for (auto _ : state) {
    KvModelerGeometryPtr solid;
    benchmark::DoNotOptimize(MdSolidOps::sweep(record, solid));
    state.PauseTiming();
    solid = KvModelerGeometryPtr();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SolidOpsSweepOfHundredSections)->Unit(benchmark::kMillisecond);

}  // namespace
