// Reading and writing a large solid-model document in both encodings: a body of 500 boxes
// (42,000 records), as SAT text and as SAB binary; and a document of 2,000 procedural curves
// (1,000 exact B-spline subtypes of 40 points, each used twice) read in both encodings and
// converted between them and between versions; and the largest solid of the development
// drawings, read and written in both encodings. Bytes per second are of the encoded records read
// or written.
//
// The development solid is the SAB file named by KV_ACIS_BENCH_SAB, which the corpus test of the
// solids' conversion writes when KV_ACIS_LARGEST_SOLID names it (the drawings stay beside the
// project, never in it); without it those benchmarks are skipped.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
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

struct DevelopmentSolid {
  std::string sab, sat;
  int32_t records = 0;
};

const DevelopmentSolid& developmentSolid() {
  static const DevelopmentSolid solid = [] {
    DevelopmentSolid s;
    const char* path = std::getenv("KV_ACIS_BENCH_SAB");
    if (!path) return s;
    std::ifstream in(path, std::ios::binary);
    s.sab.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ACIS::File file;
    file.clock = fixedClock;
    if (!file.readFromBytes(reinterpret_cast<const uint8_t*>(s.sab.data()), s.sab.size(), nullptr,
                            1, nullptr, false))
      return DevelopmentSolid();
    s.records = file.recordCount();
    file.writeToBytes(s.sat, 0, 1, nullptr);
    return s;
  }();
  return solid;
}

// Arg 0: its SAT text, arg 1: its SAB data as the drawing holds them.
const std::string* developmentBytes(benchmark::State& state) {
  const DevelopmentSolid& solid = developmentSolid();
  if (solid.sab.empty()) {
    state.SkipWithError("no development solid (KV_ACIS_BENCH_SAB)");
    return nullptr;
  }
  state.counters["records"] = double(solid.records);
  return state.range(0) != 0 ? &solid.sab : &solid.sat;
}

void readDevelopmentSolid(benchmark::State& state) {
  const std::string* bytes = developmentBytes(state);
  if (!bytes) return;
  for (auto _ : state) {
    ACIS::File file;
    const bool ok = file.readFromBytes(reinterpret_cast<const uint8_t*>(bytes->data()),
                                       bytes->size(), nullptr, 1, nullptr, false);
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes->size()));
}

void writeDevelopmentSolid(benchmark::State& state) {
  const std::string* bytes = developmentBytes(state);
  if (!bytes) return;
  const bool binary = state.range(0) != 0;
  ACIS::File file;
  file.clock = fixedClock;
  file.readFromBytes(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size(), nullptr, 1,
                     nullptr, false);
  for (auto _ : state) {
    std::string out;
    file.writeToBytes(out, binary ? ACIS::kWordBinary : 0, 1, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes->size()));
}

}  // namespace

BENCHMARK(readDevelopmentSolid)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(writeDevelopmentSolid)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(readProcedural)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(convertProcedural)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(readDocument)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(writeDocument)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
