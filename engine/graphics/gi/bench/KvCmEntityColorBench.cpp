#include <benchmark/benchmark.h>

#include <cstdint>

#include "KvCmEntityColor.h"

namespace {

// The index of a true colour, as every DXF group 62 of a true-coloured entity asks for it.
void BM_IndexValueOfTrueColour(benchmark::State& state) {
  uint32_t rgb = 0x123456;
  for (auto _ : state) {
    KvCmEntityColor c(0xC2000000 | (rgb & 0xFFFFFF));
    benchmark::DoNotOptimize(c.indexValue());
    rgb = rgb * 1664525u + 1013904223u;
  }
}
BENCHMARK(BM_IndexValueOfTrueColour);

void BM_IndexValueOfIndexColour(benchmark::State& state) {
  int16_t i = 1;
  for (auto _ : state) {
    KvCmEntityColor c;
    c.assignColorIndex(i);
    benchmark::DoNotOptimize(c.indexValue());
    i = int16_t(i % 255 + 1);
  }
}
BENCHMARK(BM_IndexValueOfIndexColour);

}  // namespace
