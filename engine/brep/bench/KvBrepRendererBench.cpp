// Wireframe drawing of B-reps by the renderer: the edges (mode 2) and four isolines each way
// (mode 0x10) of a body of 167 boxes (1,002 faces) made here, and of the largest
// solid of the development drawings, the SAB file named by KV_ACIS_BENCH_SAB (which the solids'
// conversion corpus test writes when KV_ACIS_LARGEST_SOLID names it; the drawings stay beside
// the project). Faces and primitives per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "AcisFile.h"
#include "KvAcisFixtures.h"
#include "KvBrBrep.h"
#include "KvBrTraverser.h"
#include "KvBrepRendererImpl.h"
#include "KvGiBaseVectorizer.h"
#include "KvGiPipelineTestSupport.h"

namespace {

class CountingSink : public KvGiEmptyGeometry {
 public:
  void polylineProc(int32_t, const KvGePoint3d*, const KvGeVector3d*, const KvGeVector3d*,
                    intptr_t) override {
    ++primitives;
  }
  void circleProc(const KvGePoint3d&, double, const KvGeVector3d&, const KvGeVector3d*) override {
    ++primitives;
  }
  void circle3ptProc(const KvGePoint3d&, const KvGePoint3d&, const KvGePoint3d&,
                     const KvGeVector3d*) override {
    ++primitives;
  }
  void circArc3ptProc(const KvGePoint3d&, const KvGePoint3d&, const KvGePoint3d&, int32_t,
                      const KvGeVector3d*) override {
    ++primitives;
  }
  void circArcProc(const KvGePoint3d&, double, const KvGeVector3d&, const KvGeVector3d&, double,
                   int32_t, const KvGeVector3d*) override {
    ++primitives;
  }
  void nurbsProc(const KvGeNurbCurve3d&) override { ++primitives; }
  void ellipArcProc(const KvGeEllipArc3d&, const KvGePoint3d*, int32_t,
                    const KvGeVector3d*) override {
    ++primitives;
  }
  int64_t primitives = 0;
};

bool readDocument(ACIS::File& document, const std::string& bytes) {
  return !bytes.empty() && document.readFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                  bytes.size(), nullptr, 1, nullptr, false);
}

std::string largestSolid() {
  const char* path = std::getenv("KV_ACIS_BENCH_SAB");
  if (!path) return {};
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void drawWireframe(benchmark::State& state, const std::string& bytes, uint32_t mode) {
  static kvgi_pipeline_test::Runtime runtime;
  ACIS::File document;
  if (!runtime.started() || !readDocument(document, bytes)) {
    state.SkipWithError("no runtime or no data (KV_ACIS_BENCH_SAB for the corpus solid)");
    return;
  }
  KvBrBrep brep;
  brep.setImplementation(document.brepFile());
  int64_t faces = 0;
  KvBrBrepFaceTraverser traverser;
  if (traverser.startOnBrep(brep) == kBrOk)
    for (; !traverser.isDone(); traverser.advance()) ++faces;
  KvBrepRendererImpl renderer;
  renderer.setBrep(&brep);
  KvGiBaseVectorizer vectorizer;
  CountingSink sink;
  vectorizer.outputFace().attachDestination(sink);
  for (auto _ : state) {
    vectorizer.beginDrawing();
    const uint32_t counts[2] = {4, 4};
    renderer.draw(vectorizer.worldDraw(), mode, counts);
    vectorizer.endDrawing();
  }
  state.counters["faces/s"] =
      benchmark::Counter(double(faces) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["primitives/s"] =
      benchmark::Counter(double(sink.primitives), benchmark::Counter::kIsRate);
}

void BM_WireframeBoxes(benchmark::State& state) {
  static const std::string boxes = kvacisfixtures::boxesSat(167);
  drawWireframe(state, boxes, uint32_t(state.range(0)));
}
BENCHMARK(BM_WireframeBoxes)->Arg(KvBrepRenderer::kEdges)->Arg(KvBrepRenderer::kIsolinesGiven);

void BM_WireframeLargestCorpusSolid(benchmark::State& state) {
  static const std::string solid = largestSolid();
  drawWireframe(state, solid, uint32_t(state.range(0)));
}
BENCHMARK(BM_WireframeLargestCorpusSolid)
    ->Arg(KvBrepRenderer::kEdges)
    ->Arg(KvBrepRenderer::kIsolinesGiven);

}  // namespace
