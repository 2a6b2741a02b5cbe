// Page compression of the 2004 container over 4 MB of object-like data, page by page as the
// paged sections store it: the inner loop of every 2004-to-2018 read and write.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "KvDwgR18PageCodec.h"

namespace {

constexpr size_t kPage = 0x7400;
constexpr size_t kTotal = 4 << 20;

// Small integers, repeated class and layer names, handles and some noise, in roughly the mix of
// object records.
const std::vector<uint8_t>& sample() {
  static const std::vector<uint8_t> data = [] {
    std::mt19937 rng(2004);
    const std::string names[] = {"AcDbEntity", "AcDbLine", "AcDbBlockReference", "0",
                                 "Continuous", "ByLayer",  "AcDbText",           "Standard"};
    std::vector<uint8_t> b;
    b.reserve(kTotal);
    while (b.size() < kTotal) {
      switch (rng() % 5) {
        case 0: {
          const std::string& s = names[rng() % 8];
          b.insert(b.end(), s.begin(), s.end());
          break;
        }
        case 1:
          for (int k = 0; k < 12; ++k)
            b.push_back(uint8_t(rng() % 8));
          break;
        case 2:
          for (int k = 0; k < 8; ++k)
            b.push_back(uint8_t(rng()));
          break;
        case 3:
          b.insert(b.end(), 4 + rng() % 30, 0);
          break;
        default: {
          const uint32_t handle = 0x200 + rng() % 4000;
          b.push_back(0x40);
          b.push_back(uint8_t(handle));
          b.push_back(uint8_t(handle >> 8));
        }
      }
    }
    b.resize(kTotal);
    return b;
  }();
  return data;
}

void compressPages(benchmark::State& state) {
  const auto& data = sample();
  KvDwgR18PageCodec codec;
  std::vector<uint8_t> out;
  size_t packed = 0;
  for (auto _ : state) {
    packed = 0;
    for (size_t at = 0; at + kPage <= data.size(); at += kPage) {
      codec.compress(data.data() + at, kPage, out);
      packed += out.size();
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size() / kPage * kPage));
  state.counters["ratio"] = double(data.size() / kPage * kPage) / double(packed);
}
BENCHMARK(compressPages)->Unit(benchmark::kMillisecond);

void decompressPages(benchmark::State& state) {
  const auto& data = sample();
  KvDwgR18PageCodec codec;
  std::vector<std::vector<uint8_t>> pages;
  for (size_t at = 0; at + kPage <= data.size(); at += kPage) {
    pages.emplace_back();
    codec.compress(data.data() + at, kPage, pages.back());
  }
  std::vector<uint8_t> out(kPage);
  for (auto _ : state) {
    for (const auto& p : pages)
      codec.decompress(p.data(), p.size(), out.data(), out.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pages.size() * kPage));
}
BENCHMARK(decompressPages)->Unit(benchmark::kMillisecond);

}  // namespace
