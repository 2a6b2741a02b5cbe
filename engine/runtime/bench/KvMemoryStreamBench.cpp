// A memory stream as the DWG filers use it: write 1 MB, go back to the start, read it again, in
// pieces of a few fields (64 bytes) or of a block (4 KB); and the byte-at-a-time path beside them.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "KvMemoryStream.h"

namespace {

constexpr uint32_t kTotal = 1 << 20;

// A new stream per iteration, so page allocation is part of the figure.
void writeThenRead(benchmark::State& state) {
  const auto piece = static_cast<uint32_t>(state.range(0));
  std::vector<uint8_t> in(piece, 0x5A);
  std::vector<uint8_t> out(piece);
  for (auto _ : state) {
    auto s = KvMemoryStreamImpl<>::createNew();
    for (uint32_t done = 0; done < kTotal; done += piece)
      s->writeBytes(in.data(), piece);
    s->toStart();
    for (uint32_t done = 0; done < kTotal; done += piece)
      s->readBytes(out.data(), piece);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 2 * kTotal);
}
BENCHMARK(writeThenRead)->Arg(64)->Arg(4096);

// The same stream rewritten each time: the copies alone, without allocation.
void rewriteThenRead(benchmark::State& state) {
  const auto piece = static_cast<uint32_t>(state.range(0));
  std::vector<uint8_t> in(piece, 0x5A);
  std::vector<uint8_t> out(piece);
  auto s = KvMemoryStreamImpl<>::createNew();
  for (auto _ : state) {
    s->toStart();
    for (uint32_t done = 0; done < kTotal; done += piece)
      s->writeBytes(in.data(), piece);
    s->toStart();
    for (uint32_t done = 0; done < kTotal; done += piece)
      s->readBytes(out.data(), piece);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 2 * kTotal);
}
BENCHMARK(rewriteThenRead)->Arg(64)->Arg(4096);

void bytewise(benchmark::State& state) {
  auto s = KvMemoryStreamImpl<>::createNew();
  for (auto _ : state) {
    s->toStart();
    for (uint32_t done = 0; done < kTotal; ++done)
      s->writeByte(static_cast<uint8_t>(done));
    s->toStart();
    uint32_t sum = 0;
    for (uint32_t done = 0; done < kTotal; ++done)
      sum += s->readByte();
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 2 * kTotal);
}
BENCHMARK(bytewise);

}  // namespace
