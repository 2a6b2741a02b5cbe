// Cost of a progressive mesh over a 100,000-triangle shell with corner normals, colours, mapping
// coordinates, two face colours and edge bytes: the simplifier and the build together, and level
// changes over the whole range. The build's label holds the digest of the collapses.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "KvCmEntityColor.h"
#include "KvGiCollapseDigest.h"
#include "KvGiFullMesh.h"
#include "KvGiMeshSimplifier.h"
#include "KvGiProgressiveMeshCore.h"

namespace {

// 224 x 224 quads of two triangles each: 100,352 triangles.
constexpr int32_t kSide = 225;

// side x side vertices, (side - 1)^2 quads of two triangles each.
void fillAttributedGrid(KvGiFullMesh& m, int32_t side = kSide) {
  std::vector<KvGeVector3d> normals;
  std::vector<KvCmEntityColor> colors;
  std::vector<KvGePoint3d> mappings;
  for (int32_t j = 0; j < side; ++j)
    for (int32_t i = 0; i < side; ++i) {
      m.addVertex(j * side + i + 1,
                  KvGePoint3d(i, j, 3.0 * std::sin(0.05 * i) * std::cos(0.07 * j)));
      normals.emplace_back(0.1 * std::cos(0.05 * i), 0.1 * std::sin(0.07 * j), 1.0);
      colors.push_back(KvCmEntityColor(0xC2000000u | uint32_t((i % 256) << 16 | (j % 256) << 8)));
      mappings.emplace_back(i / double(side), j / double(side), 0.0);
    }
  auto v = [&](int32_t i, int32_t j) { return m.vertexById(j * side + i + 1); };
  int32_t face = 1;
  std::vector<KvCmEntityColor> faceColors;
  std::vector<uint8_t> bytes;
  for (int32_t j = 0; j + 1 < side; ++j)
    for (int32_t i = 0; i + 1 < side; ++i) {
      m.addFace(face++, {v(i, j), v(i + 1, j), v(i + 1, j + 1)});
      m.addFace(face++, {v(i, j), v(i + 1, j + 1), v(i, j + 1)});
      for (int half = 0; half < 2; ++half) {
        faceColors.push_back(KvCmEntityColor(i < side / 2 ? 0xC2FF0000u : 0xC20000FFu));
        for (int k = 0; k < 3; ++k)
          bytes.push_back(uint8_t((i + j + k) % 4));
      }
    }
  m.setFaceData(&faceColors, nullptr);
  m.setEdgeData(&bytes);
  m.setVertexData(&normals, &colors, &mappings);
}

void simplifyAndBuild(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto m = std::make_unique<KvGiFullMesh>();
    fillAttributedGrid(*m, int32_t(state.range(0)));
    state.ResumeTiming();
    KvGiMeshSimplifier simplifier(*m);
    simplifier.simplify();
    state.PauseTiming();
    // Before the build, which undoes every collapse on the mesh.
    const std::string digest = KvGiCollapseDigest::of(simplifier, *m);
    state.ResumeTiming();
    std::unique_ptr<KvGiProgressiveMeshCore> core = simplifier.buildProgressiveMesh();
    benchmark::DoNotOptimize(core->splitCount());
    state.SetLabel(digest);
  }
}
// The side: about 25,000, 50,000, 100,000 and 200,000 triangles, for the growth with the mesh.
BENCHMARK(simplifyAndBuild)
    ->Arg(113)
    ->Arg(159)
    ->Arg(kSide)
    ->Arg(318)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void levelChanges(benchmark::State& state) {
  KvGiFullMesh m;
  fillAttributedGrid(m);
  KvGiMeshSimplifier simplifier(m);
  simplifier.simplify();
  std::unique_ptr<KvGiProgressiveMeshCore> core = simplifier.buildProgressiveMesh();
  const uint32_t n = core->splitCount();
  uint64_t changes = 0;
  bool up = true;
  for (auto _ : state) {
    core->setLevel(up ? n : 0);
    up = !up;
    changes += n;
  }
  state.counters["levels/s"] = benchmark::Counter(double(changes), benchmark::Counter::kIsRate);
}
BENCHMARK(levelChanges)->Unit(benchmark::kMillisecond);

}  // namespace
