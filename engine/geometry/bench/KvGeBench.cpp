#include <benchmark/benchmark.h>

#include "KvGeHeapPool.h"
#include "KvGeMatrix3d.h"

namespace {

void BM_TransformPoint(benchmark::State& state) {
  const KvGeMatrix3d m = KvGeMatrix3d::rotationMatrix(0.3, {1, 2, 3}, {4, 5, 6});
  KvGePoint3d p(1, 2, 3);
  for (auto _ : state) {
    p.applyMatrix(m);
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_TransformPoint);

void BM_VectorLength(benchmark::State& state) {
  KvGeVector3d v(1.5, -2.25, 3.125);
  for (auto _ : state) {
    benchmark::DoNotOptimize(v);
    benchmark::DoNotOptimize(v.length());
  }
}
BENCHMARK(BM_VectorLength);

void BM_PoolAllocateRelease(benchmark::State& state) {
  KvGeHeapPool pool(96);
  for (auto _ : state) {
    void* p = pool.allocate(96);
    benchmark::DoNotOptimize(p);
    pool.release(p);
  }
}
BENCHMARK(BM_PoolAllocateRelease);

}  // namespace
