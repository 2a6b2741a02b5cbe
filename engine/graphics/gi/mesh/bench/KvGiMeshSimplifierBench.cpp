// Throughput of the mesh simplifier on a wavy grid of about 100,000 triangles with face colours
// and vertex normals: faces it takes away per second, with and without the normal term. The
// label holds the digest of the collapses, which a change meant only for speed keeps.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "KvCmEntityColor.h"
#include "KvGiCollapseDigest.h"
#include "KvGiFullMesh.h"
#include "KvGiMeshSimplifier.h"

namespace {

// side x side vertices: 224 gives 2 x 223^2 = 99,458 triangles.
void buildWavyGrid(KvGiFullMesh& m, int32_t side) {
  const auto id = [side](int32_t i, int32_t j) { return j * side + i + 1; };
  std::vector<KvGeVector3d> normals;
  for (int32_t j = 0; j < side; ++j)
    for (int32_t i = 0; i < side; ++i) {
      const double z = 0.5 * std::sin(i * 0.11) * std::cos(j * 0.07);
      m.addVertex(id(i, j), KvGePoint3d(i, j, z));
      normals.emplace_back(-0.5 * 0.11 * std::cos(i * 0.11) * std::cos(j * 0.07),
                           0.5 * 0.07 * std::sin(i * 0.11) * std::sin(j * 0.07), 1.0);
    }
  int32_t face = 1;
  std::vector<KvCmEntityColor> colors;
  for (int32_t j = 0; j + 1 < side; ++j)
    for (int32_t i = 0; i + 1 < side; ++i) {
      m.addFace(face++, {m.vertexById(id(i, j)), m.vertexById(id(i + 1, j)),
                         m.vertexById(id(i + 1, j + 1))});
      m.addFace(face++, {m.vertexById(id(i, j)), m.vertexById(id(i + 1, j + 1)),
                         m.vertexById(id(i, j + 1))});
      // Two colour regions: a seam down the middle.
      const KvCmEntityColor c(i < side / 2 ? 0xC2FF0000u : 0xC20000FFu);
      colors.push_back(c);
      colors.push_back(c);
    }
  m.setFaceData(&colors, nullptr);
  m.setVertexData(&normals, nullptr, nullptr);
}

void simplifyHundredThousandFaces(benchmark::State& state) {
  int64_t removed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    KvGiFullMesh mesh;
    buildWavyGrid(mesh, int32_t(state.range(1)));
    const int64_t before = int64_t(mesh.faces().size());
    KvGiMeshSimplifier simplifier(mesh);
    KvGiProgressiveMeshOptions options;
    options.flags = uint32_t(state.range(0));
    options.targetFaceCount = int32_t(before / 10);
    simplifier.setOptions(options);
    simplifier.setSeed(5);
    state.ResumeTiming();
    simplifier.simplify();
    removed += before - int64_t(mesh.faces().size());
    state.PauseTiming();
    state.SetLabel(KvGiCollapseDigest::of(simplifier, mesh));
    state.ResumeTiming();
  }
  state.counters["faces removed/s"] =
      benchmark::Counter(double(removed), benchmark::Counter::kIsRate);
}

// Flags, then the side: 224 without and with the normal term, then the growth with the mesh on
// about 25,000, 50,000, 100,000 and 200,000 triangles.
BENCHMARK(simplifyHundredThousandFaces)
    ->Args({0, 224})
    ->Args({1, 113})
    ->Args({1, 159})
    ->Args({1, 224})
    ->Args({1, 317})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
