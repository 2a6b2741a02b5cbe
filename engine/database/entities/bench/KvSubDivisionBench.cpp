// Smoothing a subdivision mesh is what drawing it costs at its level: a grid of 10,000
// quadrilaterals (its border edges creased) smoothed three times, counted in smoothed faces.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "KvDbSubDivision.h"

namespace {

struct Grid {
  std::vector<KvGePoint3d> vertices;
  std::vector<int32_t> faces, edges;
  std::vector<double> creases;
  std::vector<int32_t> origins;
};

Grid grid(int32_t n) {
  Grid g;
  for (int32_t r = 0; r <= n; ++r)
    for (int32_t c = 0; c <= n; ++c)
      g.vertices.emplace_back(c, r, std::sin(c * 0.1) * std::cos(r * 0.1));
  for (int32_t r = 0; r < n; ++r)
    for (int32_t c = 0; c < n; ++c) {
      const int32_t a = r * (n + 1) + c;
      g.faces.insert(g.faces.end(), {4, a, a + 1, a + n + 2, a + n + 1});
    }
  for (int32_t c = 0; c < n; ++c) {
    g.edges.insert(g.edges.end(), {c, c + 1});
    g.creases.push_back(2.0);
    g.origins.push_back(c + 1);
  }
  return g;
}

void BM_SubdivideGrid(benchmark::State& state) {
  const Grid g = grid(100);
  const int32_t level = int32_t(state.range(0));
  size_t faces = 0;
  for (auto _ : state) {
    KvDbSubdividedMesh out;
    kvdbSubdivideMesh(g.vertices, g.faces, g.edges, g.creases, g.origins, level, out);
    faces = out.faceOrigins.size();
    benchmark::DoNotOptimize(out.vertices.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(faces));
}
BENCHMARK(BM_SubdivideGrid)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace
