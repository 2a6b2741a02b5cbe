// A plane section of a solid of 1,000 faces, milliseconds per cut: a prism over a regular
// 998-gon of radius 10 and height 2 (998 side faces and its two caps) cut by the plane halfway
// up, which crosses every side face. The cut faces come back as a sheet whose area must be the
// polygon's; the row stops with an error otherwise.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "KvBrBrep.h"
#include "KvDbCoreModule.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbObjectsModule.h"
#include "KvGePlane.h"
#include "KvGiModule.h"
#include "KvMdBodyMeasures.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvModelerGeometryModule.h"
#include "KvModelerGeometryNRImpl.h"
#include "KvQuietSystemServices.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "MdSolidOps.h"

namespace {

constexpr int kSides = 998;
constexpr double kRadius = 10.0;
constexpr double kHeight = 2.0;

bool sectionRuntimeStarted() {
  static KvQuietSystemServices services;
  static constexpr KvRxStaticModuleRecord kModules[] = {
      {kvdbCoreModuleName, kvdbCoreModuleEntry},
      {kKvGiModuleName, kvgiModuleEntry},
      {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
      {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
      {kvModelerGeometryModuleName, kvModelerGeometryModuleEntry},
      {nullptr, nullptr},
  };
  static const bool started = [] {
    kvrxSetStaticModuleTable(kModules);
    return kvrxStartRuntime(&services) &&
           kvrxLoadModuleByName(KvString(kvdbEntitiesModuleName)).get() != nullptr &&
           kvrxLoadModuleByName(KvString(kvModelerGeometryModuleName)).get() != nullptr;
  }();
  return started;
}

// Faces counter-clockwise seen from outside: the bottom cap reversed, the top as it stands.
std::unique_ptr<KvMdBody> polygonPrism() {
  std::vector<KvGePoint3d> bottom, top;
  for (int k = 0; k < kSides; ++k) {
    const double a = 2.0 * std::numbers::pi * k / kSides;
    bottom.emplace_back(kRadius * std::cos(a), kRadius * std::sin(a), 0.0);
    top.emplace_back(kRadius * std::cos(a), kRadius * std::sin(a), kHeight);
  }
  std::vector<std::vector<KvGePoint3d>> faces;
  faces.emplace_back(bottom.rbegin(), bottom.rend());
  faces.push_back(top);
  for (int k = 0; k < kSides; ++k) {
    const int next = (k + 1) % kSides;
    faces.push_back({bottom[k], bottom[next], top[next], top[k]});
  }
  return kvmdtest::makePlanarPolyhedron(faces);
}

double sheetArea(const KvModelerGeometry& sheet) {
  KvBrBrep brep;
  sheet.attachBrep(brep);
  MdSolidOps::AcisToMdParams params;
  params.brep = &brep;
  KvMdBody* made = nullptr;
  if (MdSolidOps::convertAcisToMdBody(params, made) != eOk || !made) return -1.0;
  const std::unique_ptr<KvMdBody> body(made);
  return kvmdtest::bodyArea(*body);
}

void BM_PlaneSectionOfThousandFaceSolid(benchmark::State& state) {
  if (!sectionRuntimeStarted()) {
    state.SkipWithError("the modeller module did not load");
    return;
  }
  const std::unique_ptr<KvMdBody> prism = polygonPrism();
  MdSolidOps::MdToAcisParams toAcis;
  toAcis.body = prism.get();
  KvSmartPtr<KvModelerGeometry> solid;
  if (MdSolidOps::convertMdBodyToAcis(toAcis, solid) != eOk || !solid) {
    state.SkipWithError("the prism did not convert");
    return;
  }
  const auto* acis = dynamic_cast<const KvModelerGeometryNRImpl*>(solid.get());
  if (!acis) {
    state.SkipWithError("the prism is no modeller body");
    return;
  }
  const KvGePlane plane(KvGePoint3d(0, 0, 0.5 * kHeight), KvGeVector3d(0, 0, 1));
  const double polygonArea =
      0.5 * kSides * kRadius * kRadius * std::sin(2.0 * std::numbers::pi / kSides);
  KvModelerGeometryPtr section;
  if (acis->sectionByPlane(plane, section) != eOk || !section ||
      std::fabs(sheetArea(*section) - polygonArea) > 1e-9 * polygonArea) {
    state.SkipWithError("the cut is not the polygon");
    return;
  }
  for (auto _ : state) {
    KvModelerGeometryPtr cut;
    benchmark::DoNotOptimize(acis->sectionByPlane(plane, cut));
    benchmark::DoNotOptimize(cut.get());
  }
}
BENCHMARK(BM_PlaneSectionOfThousandFaceSolid)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
