// The results of the booleans' reference pair tessellated by the B-rep renderer, milliseconds per
// pair: two spheres of radius 10 whose centres lie 12 apart united, and a 40-unit cube less a
// cylinder of radius 5 running through it, each read as it stands through the modeller bodies'
// B-rep adaptors and drawn shaded at a chord deviation of 0.04, 0.01 and 0.0025 (the argument, in
// ten-thousandths) and at most 0.5 rad per facet.
// A ring torus of radii 10 and 3, no boolean's result, has a row of its own.
// The booleans run once, outside the timing, and stop the row with an error when a result's
// volume is off, or when the triangulated mesh's area strays more than 1 % from the result's
// measured area. Each result also has a row of its own. The counters give the triangles and the
// largest distance of a triangle's points from the result's surfaces (sampled on a grid of
// eighths over each triangle), which must stay within the chord deviation.
#include <benchmark/benchmark.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvBrBrep.h"
#include "KvBrepRendererImpl.h"
#include "KvDbCoreModule.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbObjectsModule.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvGiModule.h"
#include "KvMdBodyMeasures.h"
#include "KvMdBoolean.h"
#include "KvMdOptionRecords.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvModelerGeometryModule.h"
#include "KvQuietSystemServices.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "ModelerGeometryMeshCollector.h"
#include "wrDrawContext.h"

namespace {

constexpr double kMaxAngleRadians = 0.5;

// The modeller module's load installs the checking services and the seam steps the booleans run.
bool tessRuntimeStarted() {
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

struct ReferenceResult {
  const char* what;
  std::unique_ptr<KvMdBody> body;
  std::string failure;  // empty when the boolean gave the expected volume
  // The distance of a point from the result's surfaces, from the shapes' own formulas.
  std::function<double(const KvGePoint3d&)> distance;
};

ReferenceResult booleanResult(const char* what, int32_t operation, std::unique_ptr<KvMdBody> a,
                              std::unique_ptr<KvMdBody> b, double volume) {
  ReferenceResult result{what, nullptr, {}, {}};
  KvMdBooleanSettings settings;
  settings.setOperation(operation);
  KvMdBoolean boolean(settings);
  boolean.setInputBody(0, a.release(), true);
  boolean.setInputBody(1, b.release(), true);
  const KvMdBoolean::ErrorCode code = boolean.run();
  result.body.reset(boolean.takeResultBody());
  if (code != KvMdBoolean::kSuccess || !result.body) {
    result.failure = std::string(what) + ": code " + std::to_string(int32_t(code));
    return result;
  }
  const double measured = kvmdtest::bodyVolume(*result.body);
  if (!(std::fabs(measured - volume) <= 1e-6 * volume))
    result.failure = std::string(what) + ": volume " + std::to_string(measured) + ", expected " +
                     std::to_string(volume);
  return result;
}

const ReferenceResult& sphereUnion() {
  const double pi = std::numbers::pi;
  static const ReferenceResult r = [&] {
    ReferenceResult made =
        booleanResult("spheres, union", 0, kvmdtest::makeSphere(10.0),
                      kvmdtest::makeSphere(10.0, KvGePoint3d(12.0, 0.0, 0.0)),
                      2.0 * (4.0 / 3.0) * pi * 1000.0 - pi * 52.0 * 64.0 / 12.0);
    made.distance = [](const KvGePoint3d& p) {
      return std::min(std::fabs(p.asVector().length() - 10.0),
                      std::fabs((p - KvGePoint3d(12.0, 0.0, 0.0)).length() - 10.0));
    };
    return made;
  }();
  return r;
}

const ReferenceResult& cubeMinusCylinder() {
  const double pi = std::numbers::pi;
  auto rod = kvmdtest::makeCylinder(5.0, 60.0);
  rod->transformBy(KvGeMatrix3d::translationMatrix(KvGeVector3d(20.0, 20.0, -10.0)));
  static const ReferenceResult r = [&] {
    ReferenceResult made =
        booleanResult("cube minus cylinder", 1, kvmdtest::makeBox(40.0, 40.0, 40.0),
                      std::move(rod), 64000.0 - 25.0 * pi * 40.0);
    // The box's corner at the origin; the rod's axis at x = y = 20.
    made.distance = [](const KvGePoint3d& p) {
      double nearest = std::fabs(std::hypot(p.x - 20.0, p.y - 20.0) - 5.0);
      for (const double c : {p.x, p.y, p.z})
        nearest = std::min(nearest, std::min(std::fabs(c), std::fabs(c - 40.0)));
      return nearest;
    };
    return made;
  }();
  return r;
}

// A ring torus of radii 10 and 3 about the z axis, no boolean: its one face closes both ways.
const ReferenceResult& ringTorus() {
  static const ReferenceResult r = [] {
    ReferenceResult made{"torus", kvmdtest::makeTorus(10.0, 3.0), {}, {}};
    made.distance = [](const KvGePoint3d& p) {
      return std::fabs(std::hypot(std::hypot(p.x, p.y) - 10.0, p.z) - 3.0);
    };
    return made;
  }();
  return r;
}

// One shaded draw of the body through a fresh renderer; the number of faces the renderer emits.
// With meshArea given, the faces are triangulated and their area summed into it.
// With a distance given, the largest distance of the triangles' points goes into *largest.
size_t tessellate(const KvMdBody& body, double deviation, double* meshArea = nullptr,
                  const std::function<double(const KvGePoint3d&)>* distance = nullptr,
                  double* largest = nullptr) {
  KvBrBrep brep;
  brep.setImplementation(const_cast<KvMdBrFile*>(&body.brFile));
  wrDrawContext context;
  context.deviation = deviation;
  context.maxAngle = kMaxAngleRadians * 180.0 / std::numbers::pi;
  // The path on a tree of parameter cells holds the chord deviation; the grid path follows the
  // surfaces' own steps.
  context.viewDependent = 1;
  KvBrepRendererImpl renderer;
  renderer.setBrep(&brep);
  renderer.setDrawContext(context);
  // Timed, faces go through untouched: what is measured is the renderer, not a triangulation
  // after it.
  ModelerGeometryUtilsVZ::MeshCollector_Dummy sink(
      meshArea ? 0u : ModelerGeometryUtilsVZ::MeshCollector_Dummy::kPassFacesThrough);
  if (!renderer.draw(sink.worldDraw(), KvBrepRenderer::kShaded, nullptr)) return 0;
  if (meshArea) {
    const KvArray<KvGePoint3d>& points = sink.collectedVertices();
    const KvArray<int32_t>& faces = sink.collectedFaces();
    *meshArea = 0.0;
    for (int32_t at = 0; at < faces.length(); at += faces[at] + 1)
      for (int32_t k = 2; k < faces[at]; ++k) {
        const KvGePoint3d& p0 = points[faces[at + 1]];
        const KvGeVector3d e1 = points[faces[at + k]] - p0, e2 = points[faces[at + k + 1]] - p0;
        *meshArea += 0.5 * e1.cross(e2).length();
        if (!distance || !largest) continue;
        constexpr int32_t kSteps = 8;
        for (int32_t i = 0; i <= kSteps; ++i)
          for (int32_t j = 0; i + j <= kSteps; ++j) {
            const KvGePoint3d q = p0 + e1 * (double(i) / kSteps) + e2 * (double(j) / kSteps);
            *largest = std::max(*largest, (*distance)(q));
          }
      }
  }
  return sink.collectedFaceCount();
}

void timeTessellation(benchmark::State& state, const std::vector<const ReferenceResult*>& pair) {
  const double deviation = double(state.range(0)) * 1e-4;
  if (!tessRuntimeStarted()) {
    state.SkipWithError("the modeller module did not load");
    return;
  }
  size_t faces = 0;
  double largestDeviation = 0.0;
  for (const ReferenceResult* r : pair) {
    if (!r->failure.empty()) {
      state.SkipWithError(r->failure.c_str());
      return;
    }
    // The triangles must cover the body: their area within 1 % of the faces' measured area (a
    // chord deviation of 0.04 on these radii leaves the mesh some 0.8 % short).
    double meshArea = 0.0;
    const size_t triangles = tessellate(*r->body, deviation, &meshArea, &r->distance, &largestDeviation);
    const double area = kvmdtest::bodyArea(*r->body);
    if (triangles == 0 || !(std::fabs(meshArea - area) <= 0.01 * area)) {
      const std::string failure = std::string(r->what) + ": " + std::to_string(triangles) +
                                  " triangles of area " + std::to_string(meshArea) +
                                  " for faces of area " + std::to_string(area);
      state.SkipWithError(failure.c_str());
      return;
    }
    faces += tessellate(*r->body, deviation);
    state.counters["triangles"] += double(triangles);
  }
  for (auto _ : state)
    for (const ReferenceResult* r : pair)
      benchmark::DoNotOptimize(tessellate(*r->body, deviation));
  state.counters["faces"] = double(faces);
  state.counters["deviation"] = largestDeviation;
  if (largestDeviation > deviation)
    state.SkipWithError(("a triangle strays " + std::to_string(largestDeviation) +
                         " from the surfaces").c_str());
}

void BM_TessellatedReferencePair(benchmark::State& state) {
  if (!tessRuntimeStarted()) {
    state.SkipWithError("the modeller module did not load");
    return;
  }
  timeTessellation(state, {&sphereUnion(), &cubeMinusCylinder()});
}

void BM_TessellatedSphereUnion(benchmark::State& state) {
  if (!tessRuntimeStarted()) {
    state.SkipWithError("the modeller module did not load");
    return;
  }
  timeTessellation(state, {&sphereUnion()});
}

void BM_TessellatedCubeMinusCylinder(benchmark::State& state) {
  if (!tessRuntimeStarted()) {
    state.SkipWithError("the modeller module did not load");
    return;
  }
  timeTessellation(state, {&cubeMinusCylinder()});
}

void BM_TessellatedTorus(benchmark::State& state) {
  if (!tessRuntimeStarted()) {
    state.SkipWithError("the modeller module did not load");
    return;
  }
  timeTessellation(state, {&ringTorus()});
}

}  // namespace

BENCHMARK(BM_TessellatedReferencePair)->Arg(400)->Arg(100)->Arg(25)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TessellatedSphereUnion)->Arg(400)->Arg(100)->Arg(25)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TessellatedCubeMinusCylinder)->Arg(400)->Arg(100)->Arg(25)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TessellatedTorus)->Arg(400)->Arg(100)->Arg(25)->Unit(benchmark::kMillisecond);
