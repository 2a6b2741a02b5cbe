// Formatting and parsing of doubles next to std::to_chars / std::from_chars on the same
// inputs: random finite bit patterns, and coordinates as drawings hold them (a few digits).

#include <benchmark/benchmark.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "KvDoubleConversion.h"
#include "KvFormatDouble.h"

namespace {

constexpr size_t kCount = 4096;

std::vector<double> randomDoubles() {
  std::mt19937_64 rng(1);
  std::vector<double> v;
  while (v.size() < kCount) {
    double x = std::bit_cast<double>(rng());
    if (std::isfinite(x)) v.push_back(x);
  }
  return v;
}

std::vector<double> drawingDoubles() {
  std::mt19937_64 rng(2);
  std::vector<double> v;
  while (v.size() < kCount) {
    v.push_back(static_cast<double>(static_cast<int64_t>(rng() % 20000000) - 10000000) / 1000.0);
  }
  return v;
}

const std::vector<double>& inputs(int set) {
  static const std::vector<double> random = randomDoubles();
  static const std::vector<double> drawing = drawingDoubles();
  return set == 0 ? random : drawing;
}

const char* setName(int set) { return set == 0 ? "random" : "drawing"; }

// Texts of the inputs with 17 significant digits, the form the DXF writer produces.
const std::vector<std::string>& texts(int set) {
  static std::vector<std::string> t[2];
  if (t[set].empty()) {
    for (double x : inputs(set)) {
      char buffer[64];
      auto r = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, 17);
      t[set].emplace_back(buffer, r.ptr);
    }
  }
  return t[set];
}

void BM_DigitsShortest(benchmark::State& state) {
  const auto& in = inputs(static_cast<int>(state.range(0)));
  state.SetLabel(setName(static_cast<int>(state.range(0))));
  size_t i = 0;
  KvDigitBuffer buffer;
  for (auto _ : state) {
    int decpt;
    bool negative;
    const char* end;
    benchmark::DoNotOptimize(
        kvrxDoubleToDigits(buffer, in[i++ % kCount], 0, 0, &decpt, &negative, &end));
  }
}

void BM_StdToCharsShortest(benchmark::State& state) {
  const auto& in = inputs(static_cast<int>(state.range(0)));
  state.SetLabel(setName(static_cast<int>(state.range(0))));
  size_t i = 0;
  char buffer[64];
  for (auto _ : state) {
    auto r = std::to_chars(buffer, buffer + sizeof buffer, in[i++ % kCount]);
    benchmark::DoNotOptimize(r.ptr);
    benchmark::ClobberMemory();
  }
}

void BM_Digits17(benchmark::State& state) {
  const auto& in = inputs(static_cast<int>(state.range(0)));
  state.SetLabel(setName(static_cast<int>(state.range(0))));
  size_t i = 0;
  KvDigitBuffer buffer;
  for (auto _ : state) {
    int decpt;
    bool negative;
    const char* end;
    benchmark::DoNotOptimize(
        kvrxDoubleToDigits(buffer, in[i++ % kCount], 2, 17, &decpt, &negative, &end));
  }
}

void BM_StdToChars17g(benchmark::State& state) {
  const auto& in = inputs(static_cast<int>(state.range(0)));
  state.SetLabel(setName(static_cast<int>(state.range(0))));
  size_t i = 0;
  char buffer[64];
  for (auto _ : state) {
    auto r = std::to_chars(buffer, buffer + sizeof buffer, in[i++ % kCount],
                           std::chars_format::general, 17);
    benchmark::DoNotOptimize(r.ptr);
    benchmark::ClobberMemory();
  }
}

void BM_FormatF16(benchmark::State& state) {
  const auto& in = inputs(static_cast<int>(state.range(0)));
  state.SetLabel(setName(static_cast<int>(state.range(0))));
  size_t i = 0;
  char buffer[400];
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        kvrxFormatDoubleNarrow(buffer, sizeof buffer, in[i++ % kCount], 'f', 16, 0));
    benchmark::ClobberMemory();
  }
}

void BM_StdToCharsFixed16(benchmark::State& state) {
  const auto& in = inputs(static_cast<int>(state.range(0)));
  state.SetLabel(setName(static_cast<int>(state.range(0))));
  size_t i = 0;
  char buffer[400];
  for (auto _ : state) {
    auto r = std::to_chars(buffer, buffer + sizeof buffer, in[i++ % kCount],
                           std::chars_format::fixed, 16);
    benchmark::DoNotOptimize(r.ptr);
    benchmark::ClobberMemory();
  }
}

void BM_FormatG16(benchmark::State& state) {
  const auto& in = inputs(static_cast<int>(state.range(0)));
  state.SetLabel(setName(static_cast<int>(state.range(0))));
  size_t i = 0;
  char buffer[kvrxFormatDoubleBufferSize];
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        kvrxFormatDoubleNarrow(buffer, sizeof buffer, in[i++ % kCount], 'g', 16, 0));
    benchmark::ClobberMemory();
  }
}

void BM_StdToCharsGeneral16(benchmark::State& state) {
  const auto& in = inputs(static_cast<int>(state.range(0)));
  state.SetLabel(setName(static_cast<int>(state.range(0))));
  size_t i = 0;
  char buffer[64];
  for (auto _ : state) {
    auto r = std::to_chars(buffer, buffer + sizeof buffer, in[i++ % kCount],
                           std::chars_format::general, 16);
    benchmark::DoNotOptimize(r.ptr);
    benchmark::ClobberMemory();
  }
}

void BM_Parse(benchmark::State& state) {
  const auto& in = texts(static_cast<int>(state.range(0)));
  state.SetLabel(setName(static_cast<int>(state.range(0))));
  size_t i = 0;
  for (auto _ : state) {
    const std::string& s = in[i++ % kCount];
    const char* end;
    benchmark::DoNotOptimize(kvrxStrToDouble(s.data(), s.data() + s.size(), &end));
  }
}

void BM_ParseZeroTerminated(benchmark::State& state) {
  const auto& in = texts(static_cast<int>(state.range(0)));
  state.SetLabel(setName(static_cast<int>(state.range(0))));
  size_t i = 0;
  for (auto _ : state) {
    const std::string& s = in[i++ % kCount];
    const char* end;
    benchmark::DoNotOptimize(kvrxStrToDouble(s.c_str(), &end));
  }
}

void BM_StdFromChars(benchmark::State& state) {
  const auto& in = texts(static_cast<int>(state.range(0)));
  state.SetLabel(setName(static_cast<int>(state.range(0))));
  size_t i = 0;
  for (auto _ : state) {
    const std::string& s = in[i++ % kCount];
    double v;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    benchmark::DoNotOptimize(v);
    benchmark::DoNotOptimize(r.ptr);
  }
}

}  // namespace

BENCHMARK(BM_DigitsShortest)->Arg(0)->Arg(1);
BENCHMARK(BM_StdToCharsShortest)->Arg(0)->Arg(1);
BENCHMARK(BM_Digits17)->Arg(0)->Arg(1);
BENCHMARK(BM_StdToChars17g)->Arg(0)->Arg(1);
BENCHMARK(BM_FormatF16)->Arg(0)->Arg(1);
BENCHMARK(BM_StdToCharsFixed16)->Arg(0)->Arg(1);
BENCHMARK(BM_FormatG16)->Arg(0)->Arg(1);
BENCHMARK(BM_StdToCharsGeneral16)->Arg(0)->Arg(1);
BENCHMARK(BM_Parse)->Arg(0)->Arg(1);
BENCHMARK(BM_ParseZeroTerminated)->Arg(0)->Arg(1);
BENCHMARK(BM_StdFromChars)->Arg(0)->Arg(1);
