#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "KvMtAllocator.h"
#include "KvThreadRegistry.h"

namespace {

// A batch of small blocks of mixed sizes is taken, then given back: the pattern of the graphics
// caches that draw on these allocators.
constexpr int kBatch = 1000;

uint32_t sizeOf(int i) { return static_cast<uint32_t>(8 + (i * 7) % 57); }

template <class Front>
void allocateAndFree(benchmark::State& state) {
  Front front;
  std::vector<void*> blocks(kBatch);
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i)
      blocks[i] = front.alloc(sizeOf(i));
    benchmark::DoNotOptimize(blocks.data());
    for (int i = 0; i < kBatch; ++i)
      front.free(blocks[i]);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_MtAllocator(benchmark::State& state) { allocateAndFree<MtAllocator>(state); }
BENCHMARK(BM_MtAllocator);

void BM_MtEnhAllocator(benchmark::State& state) { allocateAndFree<MtEnhAllocator>(state); }
BENCHMARK(BM_MtEnhAllocator);

void BM_Malloc(benchmark::State& state) {
  std::vector<void*> blocks(kBatch);
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i)
      blocks[i] = std::malloc(sizeOf(i));
    benchmark::DoNotOptimize(blocks.data());
    for (int i = 0; i < kBatch; ++i)
      std::free(blocks[i]);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Malloc);

// The same through a thread set on the allocator: its own allocator, always locked.
void BM_MtAllocatorOwnThread(benchmark::State& state) {
  MtAllocator front;
  const uint32_t ids[] = {kvrxCurrentThreadId()};
  front.setThreads(1, ids);
  std::vector<void*> blocks(kBatch);
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i)
      blocks[i] = front.alloc(sizeOf(i));
    benchmark::DoNotOptimize(blocks.data());
    for (int i = 0; i < kBatch; ++i)
      front.free(blocks[i]);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_MtAllocatorOwnThread);

}  // namespace
