#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "KvGeBoxTree.h"
#include "KvGeConicPrimitives.h"

namespace {

// Lines through a unit circle in its plane, most of them crossing it.
void BM_LineCircle(benchmark::State& state) {
  std::mt19937 random(1);
  std::uniform_real_distribution<double> at(-1.5, 1.5), angle(0.0, 6.283185307179586);
  struct Line {
    KvGePoint3d point;
    KvGeVector3d direction;
  };
  std::vector<Line> lines;
  for (int i = 0; i < 1024; ++i) {
    const double a = angle(random);
    lines.push_back({{at(random), at(random), 0.0}, {std::cos(a), std::sin(a), 0.0}});
  }
  const KvGeTolerance tol;
  size_t i = 0;
  for (auto _ : state) {
    const Line& line = lines[i++ & 1023];
    KvGePoint3d points[2];
    int32_t count = 0;
    bool tangent = false;
    KvGePoint3d touch;
    benchmark::DoNotOptimize(kvgeIntersectLineEllipse(line.point, line.direction, {0, 0, 0},
                                                      {1, 0, 0}, {0, 1, 0}, 1.0, 1.0, tol,
                                                      &touch, tangent, points, count));
    benchmark::DoNotOptimize(points);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LineCircle);

// 100,000 small boxes scattered in a cube, paired with themselves.
void BM_BoxPairTree(benchmark::State& state) {
  std::mt19937 random(2);
  std::uniform_real_distribution<double> at(0.0, 1000.0), size(0.0, 4.0);
  KvArray<KvGeExtents3d> boxes;
  boxes.setCapacity(100000);
  for (int i = 0; i < 100000; ++i) {
    const KvGePoint3d low(at(random), at(random), at(random));
    boxes.pushBack(KvGeExtents3d(low, low + KvGeVector3d(size(random), size(random), size(random))));
  }
  size_t pairs = 0;
  for (auto _ : state) {
    KvArray<KvGeBoxPair> result;
    kvgeFindOverlappingBoxPairs(boxes, boxes, result, 1e-6);
    pairs = result.length();
    benchmark::DoNotOptimize(result);
  }
  state.counters["pairs"] = double(pairs);
}
BENCHMARK(BM_BoxPairTree)->Unit(benchmark::kMillisecond);

}  // namespace
