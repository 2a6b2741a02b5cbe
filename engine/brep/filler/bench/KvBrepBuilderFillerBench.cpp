// The filler's copy of a 10,000-face sheet (a 100 x 100 grid of planar quadrilaterals sharing
// their edges and corners) from its ACIS document into a second ACIS builder, with that build;
// faces per second of copy and build together.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "AcisBrepBuilderRX.h"
#include "AcisFile.h"
#include "KvBrBrep.h"
#include "KvBrepBuilderFiller.h"
#include "KvBrepBuilderHandle.h"
#include "KvGeLine3d.h"
#include "KvGePlane.h"
#include "KvRxVoidStore.h"

namespace {

constexpr int kFillerGridSide = 100;

std::unique_ptr<ACIS::File> fillerBenchDocument(const KvRxObjectPtr& result) {
  auto* store = static_cast<KvRxVoidStore*>(result.get());
  return std::unique_ptr<ACIS::File>(static_cast<ACIS::File*>(store ? store->data() : nullptr));
}

// The grid as an ACIS document: the source every iteration copies.
std::unique_ptr<ACIS::File> fillerBenchGrid() {
  const int n = kFillerGridSide;
  KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  std::vector<std::unique_ptr<KvGeLineSeg3d>> lines;
  AcisBrepBuilderRX b(0);
  std::vector<KvBrepBuilderId> vertices;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i)
      vertices.push_back(b.addVertex(KvGePoint3d(i, j, 0)));
  auto vertex = [&](int i, int j) { return vertices[size_t(j * (n + 1) + i)]; };
  auto edge = [&](int i0, int j0, int i1, int j1) {
    lines.push_back(
        std::make_unique<KvGeLineSeg3d>(KvGePoint3d(i0, j0, 0), KvGePoint3d(i1, j1, 0)));
    return b.addEdge(lines.back().get(), vertex(i0, j0), vertex(i1, j1));
  };
  std::vector<KvBrepBuilderId> horizontal, vertical;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i < n; ++i)
      horizontal.push_back(edge(i, j, i + 1, j));
  for (int j = 0; j < n; ++j)
    for (int i = 0; i <= n; ++i)
      vertical.push_back(edge(i, j, i, j + 1));
  const KvBrepBuilderId shell = b.addShell(b.addComplex());
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const KvBrepBuilderId loop = b.addLoop(b.addFace(&plane, false, shell));
      b.addCoedge(loop, horizontal[size_t(j * n + i)], false, nullptr);
      b.addCoedge(loop, vertical[size_t(j * (n + 1) + i + 1)], false, nullptr);
      b.addCoedge(loop, horizontal[size_t((j + 1) * n + i)], true, nullptr);
      b.addCoedge(loop, vertical[size_t(j * (n + 1) + i)], true, nullptr);
    }
  return fillerBenchDocument(b.build());
}

void BM_FillerCopyAndAcisBuildOfTenThousandFaces(benchmark::State& state) {
  const std::unique_ptr<ACIS::File> source = fillerBenchGrid();
  KvBrBrep brep;
  brep.setImplementation(source->brepFile());
  for (auto _ : state) {
    KvBrepBuilderFiller filler;
    filler.params.setKinds(kDbKindDrawing, kDbKindModeler);
    KvBrepBuilderHandle builder(std::make_unique<AcisBrepBuilderRX>(0));
    if (filler.fillBuilder(builder, brep, nullptr) != eOk) state.SkipWithError("fill failed");
    const std::unique_ptr<ACIS::File> copy = fillerBenchDocument(builder.build());
    if (copy->faceIds().size() != size_t(kFillerGridSide * kFillerGridSide))
      state.SkipWithError("faces missing");
    benchmark::DoNotOptimize(copy.get());
  }
  state.SetItemsProcessed(state.iterations() * kFillerGridSide * kFillerGridSide);
  state.SetLabel("faces");
}
BENCHMARK(BM_FillerCopyAndAcisBuildOfTenThousandFaces)->Unit(benchmark::kMillisecond);

// The copy alone: the walk through the access handles and the calls into the builder.
void BM_FillerCopyOfTenThousandFaces(benchmark::State& state) {
  const std::unique_ptr<ACIS::File> source = fillerBenchGrid();
  KvBrBrep brep;
  brep.setImplementation(source->brepFile());
  for (auto _ : state) {
    KvBrepBuilderFiller filler;
    filler.params.setKinds(kDbKindDrawing, kDbKindModeler);
    KvBrepBuilderHandle builder(std::make_unique<AcisBrepBuilderRX>(0));
    if (filler.fillBuilder(builder, brep, nullptr) != eOk) state.SkipWithError("fill failed");
    benchmark::DoNotOptimize(builder.builder());
  }
  state.SetItemsProcessed(state.iterations() * kFillerGridSide * kFillerGridSide);
  state.SetLabel("faces");
}
BENCHMARK(BM_FillerCopyOfTenThousandFaces)->Unit(benchmark::kMillisecond);

}  // namespace
