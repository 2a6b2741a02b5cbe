// Reading and writing a large solid-model document in both encodings: a body of 500 boxes
// (42,000 records), as SAT text and as SAB binary; and a document of 2,000 procedural curves
// (1,000 exact B-spline subtypes of 40 points, each used twice) read in both encodings and
// converted between them and between versions. Bytes per second are of the encoded data read.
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

const std::string& curves(bool binary) {
  static const std::string sat = kvacisfixtures::curvesSat(2000);
  static const std::string sab = [] {
    ACIS::File file;
    file.clock = fixedClock;
    file.readFromBytes(reinterpret_cast<const uint8_t*>(sat.data()), sat.size(), nullptr, 1,
                       nullptr, false);
    std::string out;
    file.writeToBytes(out, ACIS::kWordBinary | 21800, 1, nullptr);
    return out;
  }();
  return binary ? sab : sat;
}

void readProcedural(benchmark::State& state) {
  const std::string& bytes = curves(state.range(0) != 0);
  for (auto _ : state) {
    ACIS::File file;
    const bool ok = file.readFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()),
                                       bytes.size(), nullptr, 1, nullptr, false);
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// Arg 0: SAB of 21800 read and written as SAT of 400 (what a Release 2000 file takes); arg 1:
// SAT of 700 read and written as SAB of the same version (what a 2004 file takes).
void convertProcedural(benchmark::State& state) {
  const bool fromSab = state.range(0) == 0;
  const std::string& bytes = curves(fromSab);
  for (auto _ : state) {
    ACIS::File file;
    file.clock = fixedClock;
    file.readFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), nullptr, 1,
                       nullptr, false);
    std::string out;
    file.writeToBytes(out, fromSab ? 400 : ACIS::kWordBinary, 1, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

}  // namespace

BENCHMARK(readProcedural)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(convertProcedural)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(readDocument)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(writeDocument)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
