// The extrusion of a closed lightweight polyline of 1,000 line segments (a regular polygon of
// radius 10) by one unit, in milliseconds per extrusion: the modeller's extrusion alone, and the
// whole operation of the solid operations, which adds the conversion of the body to solid-model
// data. The profile is checked once outside the timing; each row first extrudes once and stops
// with an error when the volume is not the polygon's area, so a fast wrong answer never shows as
// a figure.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>

#include "KvArray.h"
#include "KvBrBrep.h"
#include "KvDbPolyline.h"
#include "KvGeCurve3d.h"
#include "KvGePlane.h"
#include "KvGePoint2d.h"
#include "KvMdBodyMeasures.h"
#include "KvMdExtrusion.h"
#include "KvMdTopology.h"
#include "KvModelerGeometry.h"
#include "KvModelerProfileEntity.h"
#include "MdSolidOps.h"
#include "MdSolidOpsBenchRuntime.h"

namespace {

constexpr int32_t kSegments = 1000;
constexpr double kRadius = 10.0;

double polygonArea() {
  return 0.5 * kSegments * kRadius * kRadius * std::sin(2 * std::numbers::pi / kSegments);
}

// The checked record of the polygon; false when the check refuses it.
bool checkedPolygon(MdSolidOps::ExtrudeParams& record) {
  const KvSmartPtr<KvDbPolyline> polyline = KvDbPolyline::createInstance();
  for (int32_t n = 0; n < kSegments; ++n) {
    const double angle = 2 * std::numbers::pi * n / kSegments;
    polyline->insertVertex(uint32_t(n),
                           KvGePoint2d(kRadius * std::cos(angle), kRadius * std::sin(angle)));
  }
  polyline->putClosed(true);
  const KvModelerProfileEntity profile(polyline.get());
  return MdSolidOps::checkExtrudeInput(record, &profile, 1.0, 0.0, true) == eOk &&
         record.contours.size() == 1 && record.contours[0].size() == size_t(kSegments);
}

bool volumeIsTheArea(double volume) {
  return std::fabs(volume - polygonArea()) <= 1e-9 * polygonArea();
}

std::unique_ptr<KvMdBody> modellerExtrusion(const MdSolidOps::ExtrudeParams& record) {
  KvArray<KvArray<KvGeCurve3d*>> contours;
  KvArray<KvGeCurve3d*> curves;
  for (const auto& curve : record.contours[0])
    curves.pushBack(curve.get());
  contours.pushBack(curves);
  KvMdExtrusion extrusion(*record.plane, contours, record.direction, 0.0, record.distance, true, 0,
                          record.tolerance);
  KvMdBody* body = nullptr;
  if (extrusion.run(body) != eOk) {
    delete body;
    return nullptr;
  }
  return std::unique_ptr<KvMdBody>(body);
}

void BM_ModellerExtrusionOfPolygon(benchmark::State& state) {
  MdSolidOps::ExtrudeParams record;
  if (!mdsolidopsbench::startRuntimeOnce() || !checkedPolygon(record)) {
    state.SkipWithError("the runtime or the profile check failed");
    return;
  }
  const std::unique_ptr<KvMdBody> first = modellerExtrusion(record);
  if (!first || !volumeIsTheArea(kvmdtest::bodyVolume(*first))) {
    state.SkipWithError("the extrusion is wrong");
    return;
  }
  for (auto _ : state) {
    std::unique_ptr<KvMdBody> body = modellerExtrusion(record);
    benchmark::DoNotOptimize(body.get());
    state.PauseTiming();
    body.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ModellerExtrusionOfPolygon)->Unit(benchmark::kMillisecond);

void BM_SolidOpsExtrusionOfPolygon(benchmark::State& state) {
  MdSolidOps::ExtrudeParams record;
  if (!mdsolidopsbench::startRuntimeOnce() || !checkedPolygon(record)) {
    state.SkipWithError("the runtime or the profile check failed");
    return;
  }
  KvModelerGeometryPtr first;
  if (MdSolidOps::extrude(record, first) != eOk || !first) {
    state.SkipWithError("the extrusion failed");
    return;
  }
  KvBrBrep brep;
  first->attachBrep(brep);
  MdSolidOps::AcisToMdParams back;
  back.brep = &brep;
  KvMdBody* converted = nullptr;
  const KvResult r = MdSolidOps::convertAcisToMdBody(back, converted);
  const std::unique_ptr<KvMdBody> body(converted);
  if (r != eOk || !body || !volumeIsTheArea(kvmdtest::bodyVolume(*body))) {
    state.SkipWithError("the extruded solid is wrong");
    return;
  }
  for (auto _ : state) {
    KvModelerGeometryPtr solid;
    benchmark::DoNotOptimize(MdSolidOps::extrude(record, solid));
    state.PauseTiming();
    solid = KvModelerGeometryPtr();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SolidOpsExtrusionOfPolygon)->Unit(benchmark::kMillisecond);

}  // namespace
