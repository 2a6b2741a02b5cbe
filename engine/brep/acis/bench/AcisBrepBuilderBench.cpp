// The ACIS build of a 10,000-face sheet (a 100 x 100 grid of planar quadrilaterals sharing their
// edges and corners) described through the builder interface; faces per second of the build.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "AcisBrepBuilderRX.h"
#include "AcisFile.h"
#include "KvGeLine3d.h"
#include "KvGePlane.h"
#include "KvRxVoidStore.h"

namespace {

constexpr int kGridSide = 100;

struct GridInput {
  KvGePlane plane{KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1)};
  std::vector<std::unique_ptr<KvGeLineSeg3d>> lines;
};

void describeGrid(GridInput& grid, KvIBrepBuilder& b) {
  const int n = kGridSide;
  std::vector<KvBrepBuilderId> vertices;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i)
      vertices.push_back(b.addVertex(KvGePoint3d(i, j, 0)));
  auto vertex = [&](int i, int j) { return vertices[size_t(j * (n + 1) + i)]; };
  auto edge = [&](int i0, int j0, int i1, int j1) {
    grid.lines.push_back(
        std::make_unique<KvGeLineSeg3d>(KvGePoint3d(i0, j0, 0), KvGePoint3d(i1, j1, 0)));
    return b.addEdge(grid.lines.back().get(), vertex(i0, j0), vertex(i1, j1));
  };
  // Horizontal edges (i, j)-(i+1, j), then vertical (i, j)-(i, j+1).
  std::vector<KvBrepBuilderId> horizontal, vertical;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i < n; ++i)
      horizontal.push_back(edge(i, j, i + 1, j));
  for (int j = 0; j < n; ++j)
    for (int i = 0; i <= n; ++i)
      vertical.push_back(edge(i, j, i, j + 1));
  const KvBrepBuilderId shell = b.addShell(b.addComplex());
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const KvBrepBuilderId face = b.addFace(&grid.plane, false, shell);
      const KvBrepBuilderId loop = b.addLoop(face);
      b.addCoedge(loop, horizontal[size_t(j * n + i)], false, nullptr);
      b.addCoedge(loop, vertical[size_t(j * (n + 1) + i + 1)], false, nullptr);
      b.addCoedge(loop, horizontal[size_t((j + 1) * n + i)], true, nullptr);
      b.addCoedge(loop, vertical[size_t(j * (n + 1) + i)], true, nullptr);
    }
  }
}

void BM_AcisBuildOfTenThousandFaces(benchmark::State& state) {
  for (auto _ : state) {
    GridInput grid;
    AcisBrepBuilderRX builder(0);
    describeGrid(grid, builder);
    KvRxObjectPtr result = builder.build();
    std::unique_ptr<ACIS::File> document(
        static_cast<ACIS::File*>(static_cast<KvRxVoidStore*>(result.get())->data()));
    if (document->faceIds().size() != size_t(kGridSide * kGridSide))
      state.SkipWithError("faces missing");
    benchmark::DoNotOptimize(document.get());
  }
  state.SetItemsProcessed(state.iterations() * kGridSide * kGridSide);
  state.SetLabel("faces");
}
BENCHMARK(BM_AcisBuildOfTenThousandFaces)->Unit(benchmark::kMillisecond);

}  // namespace
