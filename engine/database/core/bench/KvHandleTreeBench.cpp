#include <benchmark/benchmark.h>

#include "KvDbObjectId.h"
#include "KvHandleTree.h"

namespace {

constexpr uint64_t kHandles = 1000000;

// Handles as loaders give them: ascending, with gaps.
void BM_CreateMillionHandles(benchmark::State& state) {
  for (auto _ : state) {
    KvHandleTree tree(kvdbNewStubExtFactory());
    for (uint64_t h = 1; h <= kHandles; ++h)
      tree.createStub(nullptr, KvDbHandle(h * 3));
    benchmark::DoNotOptimize(tree.count());
  }
  state.SetItemsProcessed(state.iterations() * kHandles);
}
BENCHMARK(BM_CreateMillionHandles)->Unit(benchmark::kMillisecond);

void BM_FindMillionHandles(benchmark::State& state) {
  KvHandleTree tree(kvdbNewStubExtFactory());
  for (uint64_t h = 1; h <= kHandles; ++h)
    tree.createStub(nullptr, KvDbHandle(h * 3));
  uint64_t x = 12345;
  for (auto _ : state) {
    for (uint64_t i = 0; i < kHandles; ++i) {
      x = x * 6364136223846793005ull + 1442695040888963407ull;
      benchmark::DoNotOptimize(tree.findStub(KvDbHandle(3 * (1 + (x >> 11) % kHandles))));
    }
  }
  state.SetItemsProcessed(state.iterations() * kHandles);
}
BENCHMARK(BM_FindMillionHandles)->Unit(benchmark::kMillisecond);

}  // namespace
