// Distance and angle texts as the units formatter writes and reads them: each unit form over
// coordinates as drawings hold them.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "KvString.h"
#include "KvUnitsFormatting.h"

namespace {

constexpr size_t kCount = 4096;

std::vector<double> drawingValues() {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> value(-5000.0, 5000.0);
  std::vector<double> v(kCount);
  for (double& x : v)
    x = value(rng);
  return v;
}

void formatDistance(benchmark::State& state) {
  const std::vector<double> values = drawingValues();
  const int units = int(state.range(0));
  KvString text;
  size_t i = 0;
  for (auto _ : state) {
    kvrxFormatDistance(text, values[i++ % kCount], false, units, 4, 0, 0);
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(formatDistance)->DenseRange(1, 5)->ArgName("units");

void formatAngle(benchmark::State& state) {
  const std::vector<double> values = drawingValues();
  const int units = int(state.range(0));
  KvString text;
  size_t i = 0;
  for (auto _ : state) {
    kvrxFormatAngle(text, kvrxTurnOfAngle(values[i++ % kCount]), units, 4, 0, 0);
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(formatAngle)->DenseRange(0, 4)->ArgName("units");

void parseDistance(benchmark::State& state) {
  const std::vector<double> values = drawingValues();
  std::vector<KvString> texts(kCount);
  for (size_t i = 0; i < kCount; ++i)
    kvrxFormatDistance(texts[i], values[i], false, int(state.range(0)), 4, 0, 0);
  size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(kvrxParseDistance(texts[i++ % kCount]));
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(parseDistance)->DenseRange(1, 5)->ArgName("units");

}  // namespace
