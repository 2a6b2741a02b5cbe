// The shaded render of bodies built through the B-rep builder (a sphere, a torus of radii 2 and
// 0.5, a hemisphere closed by a disc, a trimmed bicubic NURBS face, a body of 167 boxes) at
// deviations of 1 % and 0.1 % of their diagonals on both tessellation paths, the largest corpus
// solid (the SAB file named by KV_ACIS_BENCH_SAB), and a redraw from the render cache against a new
// render. Triangles per second; the time per iteration is the time per body.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "AcisBrepBuilderRX.h"
#include "AcisFile.h"
#include "KvAcisFixtures.h"
#include "KvBrBrep.h"
#include "KvBrepBuilderShapes.h"
#include "KvBrepRenderCache.h"
#include "KvBrepRendererImpl.h"
#include "KvError.h"
#include "KvGiBaseVectorizer.h"
#include "KvGiConveyorGeometry.h"
#include "KvGiPipelineTestSupport.h"
#include "KvRxVoidStore.h"
#include "wrDrawContext.h"
#include "wrRenderBrep.h"

namespace {

class TriangleCounter : public KvGiEmptyGeometry {
 public:
  void shellProc(int32_t, const KvGePoint3d*, int32_t faceListSize, const int32_t*,
                 const KvGiEdgeData*, const KvGiFaceData*, const KvGiVertexData*) override {
    triangles += faceListSize / 4;
  }
  int64_t triangles = 0;
};

struct BenchBody {
  std::unique_ptr<ACIS::File> file;
  KvBrBrep brep;
  double diagonal = 1.0;
};

// flag 1 builds a solid, 0 an open sheet.
std::unique_ptr<BenchBody> buildBody(const std::function<void(KvIBrepBuilder&)>& describe,
                                     double diagonal, int32_t flag = 1) {
  auto body = std::make_unique<BenchBody>();
  AcisBrepBuilderRX builder(flag);
  describe(builder);
  try {
    const KvRxObjectPtr result = builder.build();
    auto* store = static_cast<KvRxVoidStore*>(result.get());
    body->file.reset(static_cast<ACIS::File*>(store ? store->data() : nullptr));
  } catch (const KvError&) {
    return nullptr;
  }
  if (!body->file) return nullptr;
  body->brep.setImplementation(body->file->brepFile());
  body->diagonal = diagonal;
  return body;
}

std::unique_ptr<BenchBody> readBody(const std::string& bytes, double diagonal) {
  auto body = std::make_unique<BenchBody>();
  body->file = std::make_unique<ACIS::File>();
  if (bytes.empty() ||
      !body->file->readFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                 nullptr, 1, nullptr, false))
    return nullptr;
  body->brep.setImplementation(body->file->brepFile());
  body->diagonal = diagonal;
  return body;
}

std::string benchLargestSolid() {
  const char* path = std::getenv("KV_ACIS_BENCH_SAB");
  if (!path) return {};
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

kvgi_pipeline_test::Runtime& benchRuntime() {
  static kvgi_pipeline_test::Runtime runtime;
  return runtime;
}

// range(0): 1 view-dependent; range(1): the deviation in thousandths of the diagonal.
void shade(benchmark::State& state, const BenchBody* body) {
  if (!benchRuntime().started() || !body) {
    state.SkipWithError("no runtime or no body (KV_ACIS_BENCH_SAB for the corpus solid)");
    return;
  }
  wrDrawContext context;
  context.viewDependent = uint8_t(state.range(0));
  context.deviation = body->diagonal * double(state.range(1)) / 1000.0;
  KvGiBaseVectorizer vectorizer;
  TriangleCounter counter;
  vectorizer.outputFace().attachDestination(counter);
  for (auto _ : state) {
    vectorizer.beginDrawing();
    wrRenderBrep render(context, nullptr, nullptr, nullptr);
    render.render(body->brep, &vectorizer.worldDraw(), false);
    vectorizer.endDrawing();
  }
  state.counters["triangles/s"] =
      benchmark::Counter(double(counter.triangles), benchmark::Counter::kIsRate);
  state.counters["triangles"] = double(counter.triangles) / double(state.iterations());
}

kvbrepshapes::AcisBuilderShapes& benchShapes() {
  static kvbrepshapes::AcisBuilderShapes shapes;
  return shapes;
}

void BM_ShadedSphere(benchmark::State& state) {
  static const auto body =
      buildBody([](KvIBrepBuilder& b) { benchShapes().sphere(b); }, 3 * std::sqrt(3.0));
  shade(state, body.get());
}

void BM_ShadedTorus(benchmark::State& state) {
  static const auto body =
      buildBody([](KvIBrepBuilder& b) { benchShapes().torusOfRadii(b, 2.0, 0.5); }, std::sqrt(26.0));
  shade(state, body.get());
}

// A curved face and a disc on the edge they share: the view-dependent path splits the edge's
// chords to the cells beside it before either face is drawn.
void BM_ShadedHemisphere(benchmark::State& state) {
  static const auto body =
      buildBody([](KvIBrepBuilder& b) { benchShapes().hemisphere(b); }, 1.5 * std::sqrt(5.0));
  shade(state, body.get());
}

void BM_ShadedTrimmedNurbs(benchmark::State& state) {
  static kvbrepshapes::AcisBuilderTrimmedNurbs patch;
  static const auto body = buildBody([](KvIBrepBuilder& b) { patch.describe(b); }, 1.5, 0);
  shade(state, body.get());
}

void BM_ShadedThousandFaces(benchmark::State& state) {
  static const auto body = readBody(kvacisfixtures::boxesSat(167), 100.0);
  shade(state, body.get());
}

void BM_ShadedLargestCorpusSolid(benchmark::State& state) {
  static const auto body = readBody(benchLargestSolid(), 100.0);
  shade(state, body.get());
}

void paths(benchmark::internal::Benchmark* b) {
  for (const int64_t viewDependent : {0, 1})
    for (const int64_t thousandths : {10, 1})
      b->Args({viewDependent, thousandths});
}

BENCHMARK(BM_ShadedSphere)->Apply(paths);
BENCHMARK(BM_ShadedTorus)->Apply(paths);
BENCHMARK(BM_ShadedHemisphere)->Apply(paths);
BENCHMARK(BM_ShadedTrimmedNurbs)->Apply(paths);
BENCHMARK(BM_ShadedThousandFaces)->Apply(paths);
BENCHMARK(BM_ShadedLargestCorpusSolid)->Apply(paths);

// range(0): 1 redraws from the cache the first render filled, 0 renders anew each time.
void BM_ShadedTorusRedraw(benchmark::State& state) {
  static const auto body =
      buildBody([](KvIBrepBuilder& b) { benchShapes().torusOfRadii(b, 2.0, 0.5); }, std::sqrt(26.0));
  if (!benchRuntime().started() || !body) {
    state.SkipWithError("no runtime or no body");
    return;
  }
  KvBrepRendererImpl renderer;
  renderer.setBrep(&body->brep);
  wrDrawContext context;
  context.viewDependent = 1;
  context.deviation = body->diagonal * 0.001;
  renderer.setDrawContext(context);
  if (state.range(0)) renderer.enableCache();
  KvGiBaseVectorizer vectorizer;
  TriangleCounter counter;
  vectorizer.outputFace().attachDestination(counter);
  for (auto _ : state) {
    vectorizer.beginDrawing();
    renderer.draw(vectorizer.worldDraw(), KvBrepRenderer::kShaded, nullptr);
    vectorizer.endDrawing();
  }
  state.counters["triangles/s"] =
      benchmark::Counter(double(counter.triangles), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ShadedTorusRedraw)->Arg(0)->Arg(1);

}  // namespace
