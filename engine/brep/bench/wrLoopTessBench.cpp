// The parameter-loop stages of the cell tessellation: welding the vertices of a tessellated grid
// (each interior vertex met by several triangles), splitting a star loop of 10,000 vertices at its
// crossings, and triangulating a square with a grid of holes. Items per second.
#include <benchmark/benchmark.h>

#include <cmath>

#include "KvArray.h"
#include "wrLoopSplitting.h"
#include "wrLoopTriangulation.h"
#include "wrParamDomain.h"
#include "wrVertexMerger.h"

namespace {

void BM_VertexWeldGrid(benchmark::State& state) {
  const int side = int(state.range(0));
  for (auto _ : state) {
    wrVertexMerger merger(1e-9);
    for (int pass = 0; pass < 4; ++pass)
      for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
          const double u = i * 0.1, v = j * 0.1;
          benchmark::DoNotOptimize(merger.findOrAdd(KvGePoint3d(std::cos(u), std::sin(u), v),
                                                    KvGePoint2d(u, v), false, false,
                                                    KvGeVector3d(std::cos(u), std::sin(u), 0)));
        }
    benchmark::DoNotOptimize(merger.count());
  }
  state.SetItemsProcessed(state.iterations() * 4 * side * side);
}
BENCHMARK(BM_VertexWeldGrid)->Arg(50)->Arg(200);

wrLoopVertices starLoop(int samples) {
  wrLoopVertices loop;
  for (int i = 0; i < samples; ++i) {
    const double t = 2 * M_PI * 3 * i / samples;
    wrLoopVertex x;
    x.u = 5 * std::cos(t) + 7 * std::cos(5.0 / 3.0 * t);
    x.v = 5 * std::sin(t) - 7 * std::sin(5.0 / 3.0 * t);
    loop.pushBack(x);
  }
  return loop;
}

void BM_SplitStarLoop(benchmark::State& state) {
  const wrLoopVertices loop = starLoop(int(state.range(0)));
  wrParamDomain domain;
  domain.seamJumpU = domain.seamJumpV = INFINITY;
  for (auto _ : state) {
    wrLoopVertexLoops out;
    benchmark::DoNotOptimize(SrfTess::splitSelfIntersectingLoop(loop, out, KvGeParamInterval(),
                                                                KvGeParamInterval(), domain));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SplitStarLoop)->Arg(1000)->Arg(10000);

void BM_TriangulateSquareWithHoles(benchmark::State& state) {
  const int side = int(state.range(0));
  auto rectLoop = [](double u0, double v0, double u1, double v1, bool clockwise) {
    wrLoopVertices loop;
    const double us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    for (int k = 0; k < 4; ++k) {
      const int at = clockwise ? 3 - k : k;
      wrLoopVertex x;
      x.u = us[at];
      x.v = vs[at];
      loop.pushBack(x);
    }
    return loop;
  };
  for (auto _ : state) {
    wrLoopVertexLoops loops;
    loops.pushBack(rectLoop(0, 0, side, side, false));
    for (int i = 0; i < side; ++i)
      for (int j = 0; j < side; ++j)
        loops.pushBack(rectLoop(i + 0.25, j + 0.25, i + 0.75, j + 0.75, true));
    KvArray<int32_t> faces;
    wrLoopVertices vertices;
    benchmark::DoNotOptimize(wrTriangulateLoops(faces, vertices, loops, false));
  }
  state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_TriangulateSquareWithHoles)->Arg(10)->Arg(30);

}  // namespace
