// Reading and writing a large solid-model document in both encodings: a body of 500 boxes
// (42,000 records), as SAT text and as SAB binary. Bytes per second are of the encoded data.
#include <benchmark/benchmark.h>

#include <string>

#include "AcisFile.h"
#include "KvAcisFixtures.h"

namespace {

KvTimeStamp fixedClock() { return KvTimeStamp(); }

const std::string& encoded(bool binary) {
  static const std::string sat = kvacisfixtures::boxesSat(500);
  static const std::string sab = [] {
    ACIS::File file;
    file.clock = fixedClock;
    file.readFromBytes(reinterpret_cast<const uint8_t*>(sat.data()), sat.size(), nullptr, 1,
                       nullptr, false);
    std::string out;
    file.writeToBytes(out, ACIS::kWordBinary, 1, nullptr);
    return out;
  }();
  return binary ? sab : sat;
}

void readDocument(benchmark::State& state) {
  const std::string& bytes = encoded(state.range(0) != 0);
  for (auto _ : state) {
    ACIS::File file;
    const bool ok = file.readFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()),
                                       bytes.size(), nullptr, 1, nullptr, false);
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void writeDocument(benchmark::State& state) {
  const bool binary = state.range(0) != 0;
  const std::string& bytes = encoded(binary);
  ACIS::File file;
  file.clock = fixedClock;
  file.readFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), nullptr, 1,
                     nullptr, false);
  for (auto _ : state) {
    std::string out;
    file.writeToBytes(out, binary ? ACIS::kWordBinary : 0, 1, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

}  // namespace

BENCHMARK(readDocument)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(writeDocument)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
