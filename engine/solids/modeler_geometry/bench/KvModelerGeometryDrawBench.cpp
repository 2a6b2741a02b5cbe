// A solid of 1,002 plane faces (167 unit boxes in one body) drawn shaded through the drawing
// modeller's world draw, milliseconds per draw: once with the render cache emptied before every
// draw, so that each one tessellates, and once replaying the cache the first draw filled.
#include <benchmark/benchmark.h>

#include <string>

#include "KvAcisFixtures.h"
#include "KvBrepRendererImpl.h"
#include "KvDbCoreModule.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbObjectsModule.h"
#include "KvGiModule.h"
#include "KvModelerGeometryModule.h"
#include "KvModelerGeometryNRImpl.h"
#include "KvQuietSystemServices.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "ModelerGeometryMeshCollector.h"

namespace {

bool drawRuntimeStarted() {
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
    // The entities module brings the graphics module, whose classes the renderer's extents
    // calculator is made from.
    return kvrxStartRuntime(&services) &&
           kvrxLoadModuleByName(KvString(kvdbEntitiesModuleName)).get() != nullptr &&
           kvrxLoadModuleByName(KvString(kvModelerGeometryModuleName)).get() != nullptr;
  }();
  return started;
}

void drawThousandFaces(benchmark::State& state, bool emptyCacheFirst) {
  if (!drawRuntimeStarted()) {
    state.SkipWithError("the modeller module did not load");
    return;
  }
  static const std::string sat = kvacisfixtures::boxesSat(167);
  KvStaticRxObject<KvModelerGeometryImpl> modeller;
  if (modeller.readAcis(reinterpret_cast<const uint8_t*>(sat.data()), sat.size(), nullptr, 1) !=
      eOk) {
    state.SkipWithError("the solid did not read");
    return;
  }
  // Faces go through untouched: what is measured is the renderer, not a triangulation after it.
  ModelerGeometryUtilsVZ::MeshCollector_Dummy sink(
      ModelerGeometryUtilsVZ::MeshCollector_Dummy::kPassFacesThrough);
  for (auto _ : state) {
    if (emptyCacheFirst) modeller.invalidateDrawCache();
    const bool drawn =
        modeller.drawWithRenderer(&sink.worldDraw(), KvBrepRenderer::kShadedWithWires, nullptr);
    if (!drawn) {
      state.SkipWithError("the renderer failed");
      return;
    }
  }
  state.counters["faces"] = double(sink.collectedFaceCount()) / double(state.iterations());
}

void worldDrawTessellating(benchmark::State& state) { drawThousandFaces(state, true); }
void worldDrawFromCache(benchmark::State& state) { drawThousandFaces(state, false); }

}  // namespace

BENCHMARK(worldDrawTessellating)->Unit(benchmark::kMillisecond);
BENCHMARK(worldDrawFromCache)->Unit(benchmark::kMillisecond);
