// Throughput of hidden-line removal: the lines of a grid under a tessellated sphere, and the worst
// case of segments behind a stack of coplanar triangles that all overlap them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "KvGiConveyorGeometry.h"
#include "KvGiHLRemoverImpl.h"
#include "KvGiPipelineTestSupport.h"

namespace {

struct Shell {
  std::vector<KvGePoint3d> vertices;
  std::vector<int32_t> faces;
  int32_t triangles = 0;
};

// A sphere of radius 4 over the middle of the grid, in rings x sectors quads of two triangles.
Shell sphere(int rings, int sectors) {
  Shell s;
  const double pi = 3.14159265358979323846;
  for (int r = 0; r <= rings; ++r) {
    const double a = pi * r / rings;
    for (int k = 0; k <= sectors; ++k) {
      const double b = 2.0 * pi * k / sectors;
      s.vertices.emplace_back(5 + 4 * std::sin(a) * std::cos(b), 5 + 4 * std::sin(a) * std::sin(b),
                              5 + 4 * std::cos(a));
    }
  }
  const int row = sectors + 1;
  for (int r = 0; r < rings; ++r) {
    for (int k = 0; k < sectors; ++k) {
      const int v = r * row + k;
      s.faces.insert(s.faces.end(), {3, v, v + 1, v + row + 1, 3, v, v + row + 1, v + row});
      s.triangles += 2;
    }
  }
  return s;
}

// Faces are drawn without their edges: the figures are those of the segments alone.
KvSmartPtr<KvGiHLRemoverImpl> makeNode(bool drawHidden, kvgi_pipeline_test::Context& context) {
  context.traits_.data.drawFlags = KvGiGeometrySimplifier::kDrawNoEdges;
  KvSmartPtr<KvGiHLRemoverImpl> node = KvRxObjectImpl<KvGiHLRemoverImpl>::createObject();
  node->setDrawContext(&context);
  node->setDrawHidden(drawHidden);
  node->enable(true);
  return node;
}

// 10,000 segments (100 lines each way, 50 segments a line) under a 20,000-triangle sphere.
void hiddenLinesSphereOverGrid(benchmark::State& state) {
  const Shell s = sphere(100, 100);
  std::vector<std::vector<KvGePoint3d>> lines;
  for (int i = 0; i < 100; ++i) {
    std::vector<KvGePoint3d> across, along;
    for (int j = 0; j <= 50; ++j) {
      across.emplace_back(0.2 * j, 0.1 * i + 0.05, 0.0);
      along.emplace_back(0.1 * i + 0.05, 0.2 * j, 0.0);
    }
    lines.push_back(across);
    lines.push_back(along);
  }
  int64_t pieces = 0;
  kvgi_pipeline_test::Context context;
  for (auto _ : state) {
    KvSmartPtr<KvGiHLRemoverImpl> node = makeNode(state.range(0) != 0, context);
    KvGiConveyorGeometry& g = *node;
    g.shellProc(int32_t(s.vertices.size()), s.vertices.data(), int32_t(s.faces.size()),
                s.faces.data(), nullptr, nullptr, nullptr);
    for (const auto& l : lines) g.polylineProc(int32_t(l.size()), l.data(), nullptr, nullptr, -1);
    node->process();
    KvSmartPtr<KvGiHLRemoverImpl::DataIterator> it = node->results(nullptr);
    pieces = 0;
    while (const KvGiHLRemoverImpl::Entry* e = it->next()) pieces += e->visible.length() / 2;
  }
  state.counters["triangles"] = s.triangles;
  state.counters["visiblePieces"] = double(pieces);
}
BENCHMARK(hiddenLinesSphereOverGrid)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 1,000 random segments behind 50,000 copies of one square (100,000 coplanar triangles).
void hiddenLinesBehindStackedTriangles(benchmark::State& state) {
  Shell s;
  s.vertices = {{0, 0, 1}, {10, 0, 1}, {10, 10, 1}, {0, 10, 1}};
  for (int i = 0; i < 50000; ++i) s.faces.insert(s.faces.end(), {3, 0, 1, 2, 3, 0, 2, 3});
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> xy(0.5, 9.5);
  std::vector<KvGePoint3d> segments;
  for (int i = 0; i < 1000; ++i) {
    segments.emplace_back(xy(rng), xy(rng), 0.0);
    segments.emplace_back(xy(rng), xy(rng), 0.0);
  }
  kvgi_pipeline_test::Context context;
  for (auto _ : state) {
    KvSmartPtr<KvGiHLRemoverImpl> node = makeNode(state.range(0) != 0, context);
    KvGiConveyorGeometry& g = *node;
    g.shellProc(4, s.vertices.data(), int32_t(s.faces.size()), s.faces.data(), nullptr, nullptr,
                nullptr);
    for (size_t i = 0; i < segments.size(); i += 2)
      g.polylineProc(2, &segments[i], nullptr, nullptr, -1);
    node->process();
  }
}
BENCHMARK(hiddenLinesBehindStackedTriangles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
