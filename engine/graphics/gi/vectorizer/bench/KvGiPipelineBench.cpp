// Throughput of the drawing pipeline: primitives through the base vectorizer into a simplifier
// whose outputs only count, and the extents calculator on the same primitives.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "KvGiBaseVectorizer.h"
#include "KvGiConveyorClasses.h"
#include "KvGiExtCalc.h"
#include "KvGiGeometrySimplifier.h"
#include "KvGiModelToViewProcImpl.h"
#include "KvGiPipelineTestSupport.h"

namespace {

class Counter : public KvGiGeometrySimplifier {
 public:
  void polylineOut(int32_t, const KvGePoint3d*) override { ++outputs; }
  void facePolygonOut(int32_t, const KvGePoint3d*, const KvGeVector3d*) override { ++outputs; }
  size_t outputs = 0;
};

kvgi_pipeline_test::Runtime& runtime() {
  static kvgi_pipeline_test::Runtime r;
  static bool installed = (kvgiInstallConveyorClasses(), kvgiInstallModelToViewProc(), true);
  (void)installed;
  return r;
}

struct Pipeline {
  Pipeline() {
    KvArray<double> d;
    d.resize(5, 0.01);
    counter.setDeviationValues(d);
    v.outputFace().attachDestination(counter);
    v.beginDrawing();
    counter.attachDrawContext(&v);
  }
  // The runtime comes up before the vectorizer, which makes its nodes by class.
  bool ready = (runtime(), true);
  KvGiBaseVectorizer v;
  Counter counter;
};

void BM_Lines(benchmark::State& state) {
  Pipeline p;
  for (auto _ : state) {
    for (int i = 0; i < 100000; ++i) {
      const KvGePoint3d line[2] = {{double(i), 0, 0}, {double(i), 1, 0}};
      p.v.worldGeometry().emitPolyline(2, line, nullptr, -1);
    }
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_Lines)->Unit(benchmark::kMillisecond);

void BM_Circles(benchmark::State& state) {
  Pipeline p;
  for (auto _ : state)
    for (int i = 0; i < 100000; ++i)
      p.v.worldGeometry().emitCircle(KvGePoint3d(i, 0, 0), 1.0, KvGeVector3d(0, 0, 1));
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_Circles)->Unit(benchmark::kMillisecond);

void BM_Shell(benchmark::State& state) {
  Pipeline p;
  p.v.traitsFace().assignFillType(1);
  const int n = 224;  // a grid of 2 x 223 x 224 = 99904 triangles
  std::vector<KvGePoint3d> vertices;
  for (int r = 0; r <= n; ++r)
    for (int c = 0; c < n; ++c) vertices.emplace_back(c, r, std::sin(c * 0.1));
  std::vector<int32_t> faces;
  for (int r = 0; r < n; ++r)
    for (int c = 0; c + 1 < n; ++c) {
      const int32_t a = r * n + c;
      faces.insert(faces.end(), {3, a, a + 1, a + n, 3, a + 1, a + n + 1, a + n});
    }
  for (auto _ : state)
    p.v.worldGeometry().emitShell(int32_t(vertices.size()), vertices.data(), int32_t(faces.size()),
                                  faces.data(), nullptr, nullptr, nullptr);
  state.SetItemsProcessed(state.iterations() * int64_t(faces.size() / 4));
}
BENCHMARK(BM_Shell)->Unit(benchmark::kMillisecond);

void BM_ExtentsOfLines(benchmark::State& state) {
  runtime();
  KvGiExtCalc calc;
  calc.beginDrawing();
  for (auto _ : state) {
    calc.resetExtents();
    for (int i = 0; i < 100000; ++i) {
      const KvGePoint3d line[2] = {{double(i), 0, 0}, {double(i), 1, 0}};
      calc.worldGeometry().emitPolyline(2, line, nullptr, -1);
    }
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_ExtentsOfLines)->Unit(benchmark::kMillisecond);

}  // namespace
