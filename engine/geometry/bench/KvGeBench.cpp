#include <benchmark/benchmark.h>

#include "KvGeHeapPool.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"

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

// Every temporary line: pooled implementation in, pooled implementation out.
void BM_Line3dConstructDestroy(benchmark::State& state) {
  const KvGePoint3d p(1, 2, 3);
  const KvGeVector3d v(0, 1, 0);
  for (auto _ : state) {
    KvGeLine3d line(p, v);
    benchmark::DoNotOptimize(&line);
  }
}
BENCHMARK(BM_Line3dConstructDestroy);

void BM_Line3dKindMatchedAssign(benchmark::State& state) {
  KvGeLine3d line;
  const KvGeLine3d other(KvGePoint3d(1, 2, 3), KvGeVector3d(0, 1, 0));
  for (auto _ : state) {
    line = other;
    benchmark::DoNotOptimize(&line);
  }
}
BENCHMARK(BM_Line3dKindMatchedAssign);

void BM_MirrorInConstantPlane(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(KvGeMatrix3d::mirrorMatrix(KvGePlane::worldZXPlane));
  }
}
BENCHMARK(BM_MirrorInConstantPlane);

void BM_MirrorInGeneralPlane(benchmark::State& state) {
  const KvGePlane plane(KvGePoint3d(1, 2, 3), KvGeVector3d(1, 1, 1));
  for (auto _ : state) {
    benchmark::DoNotOptimize(KvGeMatrix3d::mirrorMatrix(plane));
  }
}
BENCHMARK(BM_MirrorInGeneralPlane);

}  // namespace
