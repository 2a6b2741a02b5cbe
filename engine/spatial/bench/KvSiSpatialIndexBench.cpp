#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "KvSiSpatialIndex.h"

namespace {

struct BoxEntity : KvSiEntity {
  KvGeExtents3d extents;
  bool boundingBox(KvGeExtents3d& out) const override {
    out = extents;
    return true;
  }
};

struct Counter : KvSiVisitor {
  void acceptEntity(KvSiEntity*, bool) override { ++count; }
  size_t count = 0;
};

// Small boxes scattered over a square kilometre of drawing, like the entities of a plan.
std::vector<BoxEntity> makeBoxes(size_t count) {
  std::mt19937 random(142);
  std::uniform_real_distribution<double> where(0, 1000), size(0.1, 5);
  std::vector<BoxEntity> boxes(count);
  for (BoxEntity& b : boxes) {
    const double x = where(random), y = where(random), z = where(random) * 0.01;
    b.extents = KvGeExtents3d({x, y, z}, {x + size(random), y + size(random), z + 0.1});
  }
  return boxes;
}

constexpr size_t kBoxes = 100000;

// Gathering the boxes, then the one-pass build the first question triggers.
void BM_SpatialIndexInsertAndBuild(benchmark::State& state) {
  std::vector<BoxEntity> boxes = makeBoxes(kBoxes);
  for (auto _ : state) {
    KvSiSpatialIndexPtr index = kvsiCreateIndex(0, 0, 30, 20, 1e-10);
    for (BoxEntity& b : boxes)
      index->addEntity(&b);
    Counter c;
    index->visitEntities(kvsiNoSpace(), c);
    benchmark::DoNotOptimize(c.count);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBoxes));
}
BENCHMARK(BM_SpatialIndexInsertAndBuild)->Unit(benchmark::kMillisecond);

// Placing each box into an already built tree, the root growing as needed.
void BM_SpatialIndexInsertIntoBuiltTree(benchmark::State& state) {
  std::vector<BoxEntity> boxes = makeBoxes(kBoxes);
  for (auto _ : state) {
    KvSiSpatialIndexPtr index = kvsiCreateIndex(0, 0, 30, 20, 1e-10);
    index->addEntity(&boxes[0]);
    Counter c;
    index->visitEntities(kvsiNoSpace(), c);
    for (size_t i = 1; i < boxes.size(); ++i)
      index->addEntity(&boxes[i]);
    benchmark::DoNotOptimize(index.get());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBoxes));
}
BENCHMARK(BM_SpatialIndexInsertIntoBuiltTree)->Unit(benchmark::kMillisecond);

// Window queries over the built index, each covering about 0.25 % of the area.
void BM_SpatialIndexBoxQuery(benchmark::State& state) {
  std::vector<BoxEntity> boxes = makeBoxes(kBoxes);
  KvSiSpatialIndexPtr index = kvsiCreateIndex(0, 0, 30, 20, 1e-10);
  for (BoxEntity& b : boxes)
    index->addEntity(&b);
  Counter warm;
  index->visitEntities(kvsiNoSpace(), warm);
  std::mt19937 random(7);
  std::uniform_real_distribution<double> where(0, 950);
  size_t found = 0;
  for (auto _ : state) {
    const double x = where(random), y = where(random);
    const KvSi::Extent3d window(KvGePoint3d(x, y, -1), KvGePoint3d(x + 50, y + 50, 20));
    Counter c;
    index->visitEntities(window, c);
    found += c.count;
  }
  state.counters["found_per_query"] =
      benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SpatialIndexBoxQuery);

}  // namespace
