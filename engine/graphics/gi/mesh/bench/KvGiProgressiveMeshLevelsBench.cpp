// A shell of about 100,000 triangles with vertex normals, colours and mapping coordinates through
// the shell holder's generation (simplification and progressive-mesh build, in ms), then level
// changes on the mesh it built: whole sweeps between the base and the finest level, and small
// steps around the middle, in levels per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "KvGiFaceData.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiProgressiveMeshImpl.h"

namespace {

// 224 x 224 squares of a wavy sheet, two triangles each: 100,352 faces.
constexpr int kSide = 224;

struct Sheet {
  std::vector<KvGePoint3d> vertices;
  std::vector<int32_t> faces;
  std::vector<KvGeVector3d> normals;
  std::vector<KvCmEntityColor> colors;
  std::vector<KvGePoint3d> mappings;
};

const Sheet& sheet() {
  static const Sheet s = [] {
    Sheet out;
    for (int j = 0; j <= kSide; ++j)
      for (int i = 0; i <= kSide; ++i) {
        const double x = i, y = j, z = 3.0 * std::sin(i * 0.07) * std::cos(j * 0.05);
        out.vertices.emplace_back(x, y, z);
        const double dx = 0.21 * std::cos(i * 0.07) * std::cos(j * 0.05);
        const double dy = -0.15 * std::sin(i * 0.07) * std::sin(j * 0.05);
        out.normals.push_back(KvGeVector3d(-dx, -dy, 1.0).unitCopy());
        out.colors.emplace_back(0xC2000000u | uint32_t(i) << 16 | uint32_t(j) << 8);
        out.mappings.emplace_back(x / kSide, y / kSide, 0.0);
      }
    auto at = [](int i, int j) { return j * (kSide + 1) + i; };
    for (int j = 0; j < kSide; ++j)
      for (int i = 0; i < kSide; ++i) {
        out.faces.insert(out.faces.end(), {3, at(i, j), at(i + 1, j), at(i + 1, j + 1)});
        out.faces.insert(out.faces.end(), {3, at(i, j), at(i + 1, j + 1), at(i, j + 1)});
      }
    return out;
  }();
  return s;
}

KvGiProgressiveMeshPtr build() {
  const Sheet& s = sheet();
  KvSmartPtr<KvGiProgressiveMeshExImpl> holder =
      KvRxObjectImpl<KvGiProgressiveMeshExImpl>::createObject();
  holder->setShell(int32_t(s.vertices.size()), s.vertices.data(), int32_t(s.faces.size()),
                   s.faces.data());
  KvGiVertexData vd;
  vd.normals = s.normals.data();
  vd.trueColors = s.colors.data();
  vd.mappingCoords = s.mappings.data();
  holder->generate(&vd, nullptr, nullptr);
  return holder->progressiveMesh();
}

void BM_GenerateFromShell(benchmark::State& state) {
  static kvgi_pipeline_test::Runtime runtime;
  for (auto _ : state) {
    KvGiProgressiveMeshPtr mesh = build();
    benchmark::DoNotOptimize(mesh.get());
  }
  state.counters["faces"] = double(sheet().faces.size() / 4);
}
BENCHMARK(BM_GenerateFromShell)->Unit(benchmark::kMillisecond)->Iterations(1);

const KvGiProgressiveMeshPtr& builtMesh() {
  static kvgi_pipeline_test::Runtime runtime;
  static const KvGiProgressiveMeshPtr mesh = build();
  return mesh;
}

void BM_SweepAllLevels(benchmark::State& state) {
  const KvGiProgressiveMeshPtr& mesh = builtMesh();
  const uint32_t n = mesh->levelCount();
  int64_t levels = 0;
  for (auto _ : state) {
    mesh->setLevel(0);
    mesh->setLevel(n);
    levels += 2 * int64_t(n);
  }
  state.counters["levels/s"] = benchmark::Counter(double(levels), benchmark::Counter::kIsRate);
  state.counters["splits"] = double(n);
}
BENCHMARK(BM_SweepAllLevels)->Unit(benchmark::kMillisecond);

void BM_StepAroundTheMiddle(benchmark::State& state) {
  const KvGiProgressiveMeshPtr& mesh = builtMesh();
  const uint32_t middle = mesh->levelCount() / 2;
  const uint32_t step = uint32_t(state.range(0));
  int64_t levels = 0;
  for (auto _ : state) {
    mesh->setLevel(middle + step);
    mesh->setLevel(middle);
    levels += 2 * int64_t(step);
  }
  state.counters["levels/s"] = benchmark::Counter(double(levels), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StepAroundTheMiddle)->Arg(1)->Arg(100)->Arg(10000);

}  // namespace
