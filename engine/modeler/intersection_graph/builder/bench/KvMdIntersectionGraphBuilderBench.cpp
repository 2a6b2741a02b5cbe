// The graph of two grids of unit boxes, each box of the second overlapping one box of the first
// by half a unit on every axis: about 2,000 faces per body at 7 x 7 x 7 boxes. The box-pair search
// visits only pairs whose boxes are near, so the time per face stays flat as the grids grow; a
// double loop over the two lists would grow with the product of the face counts.
#include <benchmark/benchmark.h>

#include <memory>

#include "KvGeVector3d.h"
#include "KvMdIntersectionGraph.h"
#include "KvMdIntersectionGraphBuilder.h"
#include "KvMdTestBodies.h"
#include "KvMdTopology.h"
#include "KvMdTopologyFactory.h"

namespace {

std::unique_ptr<KvMdBody> gridOfBoxes(int32_t perAxis, double offset) {
  KvMdTopologyFactory factory;
  KvArray<KvMdShell*> shells;
  for (int32_t i = 0; i < perAxis; ++i)
    for (int32_t j = 0; j < perAxis; ++j)
      for (int32_t k = 0; k < perAxis; ++k)
        shells.pushBack(kvmdtest::makeBoxShell(
            factory, KvGePoint3d(2.0 * i + offset, 2.0 * j + offset, 2.0 * k + offset), 1, 1, 1));
  return std::unique_ptr<KvMdBody>(factory.createBodyFromComplex(factory.createComplex(shells)));
}

void BM_GraphOfTwoBoxGrids(benchmark::State& state) {
  const int32_t perAxis = int32_t(state.range(0));
  const auto a = gridOfBoxes(perAxis, 0.0);
  const auto b = gridOfBoxes(perAxis, 0.5);
  const int64_t faces = a->collectFaces().length();
  int64_t points = 0, curves = 0;
  for (auto _ : state) {
    KvMdIntersectionGraph graph;
    KvMdIntersectionGraphBuilder builder;
    builder.setTolerance(KvGeTolerance{1e-10, 1e-6});
    builder.addTopology(0, a.get());
    builder.addTopology(1, b.get());
    builder.setGraph(&graph);
    builder.run();
    points = graph.pointElementCount();
    curves = graph.curveElementCount();
    benchmark::DoNotOptimize(points);
  }
  state.counters["faces"] = double(faces);
  state.counters["points"] = double(points);
  state.counters["curves"] = double(curves);
  state.counters["faces/s"] =
      benchmark::Counter(double(faces), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_GraphOfTwoBoxGrids)->Arg(3)->Arg(5)->Arg(7)->Unit(benchmark::kMillisecond);

}  // namespace
