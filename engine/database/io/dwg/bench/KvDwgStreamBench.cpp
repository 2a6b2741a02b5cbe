// A million mixed values through the bit stream: the inner loop of every DWG read and write.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "KvDwgStream.h"
#include "KvRxObject.h"

namespace {

constexpr int kValues = 1000000;

struct Mixed {
  std::vector<uint8_t> kinds;
  std::vector<int64_t> ints;
  std::vector<double> doubles;
};

// Roughly the mix of object data: many small integers and flags, doubles, some handles.
const Mixed& mixed() {
  static const Mixed m = [] {
    Mixed r;
    std::mt19937_64 rng(7);
    for (int i = 0; i < kValues; ++i) {
      r.kinds.push_back(uint8_t(rng() % 8));
      r.ints.push_back(int64_t(rng() >> (rng() % 60)));
      r.doubles.push_back(rng() % 4 == 0 ? 0.0 : double(rng() % 100000) / 7.0);
    }
    return r;
  }();
  return m;
}

void writeAll(KvDwgStream& s, const Mixed& m) {
  for (int i = 0; i < kValues; ++i) {
    switch (m.kinds[i]) {
      case 0:
        s.writeBool(m.ints[i] & 1);
        break;
      case 1:
        s.writeInt16(int16_t(m.ints[i] % 300));
        break;
      case 2:
        s.writeInt32(int32_t(m.ints[i]));
        break;
      case 3:
        s.writeDouble(m.doubles[i]);
        break;
      case 4:
        s.writeHandleRef(5, KvDbHandle(uint64_t(m.ints[i]) & 0xFFFFF));
        break;
      case 5:
        s.writeUInt8(uint8_t(m.ints[i]));
        break;
      case 6:
        s.writeInt64(m.ints[i]);
        break;
      default:
        s.writeRawDouble(m.doubles[i]);
        break;
    }
  }
}

int64_t readAll(KvDwgStream& s, const Mixed& m) {
  int64_t sum = 0;
  uint8_t code;
  for (int i = 0; i < kValues; ++i) {
    switch (m.kinds[i]) {
      case 0:
        sum += s.readBool();
        break;
      case 1:
        sum += s.readInt16();
        break;
      case 2:
        sum += s.readInt32();
        break;
      case 3:
        sum += int64_t(s.readDouble());
        break;
      case 4:
        sum += int64_t(s.readHandleRef(code).value());
        break;
      case 5:
        sum += s.readUInt8();
        break;
      case 6:
        sum += s.readInt64();
        break;
      default:
        sum += int64_t(s.readRawDouble());
        break;
    }
  }
  return sum;
}

void BM_WriteMillionMixedValues(benchmark::State& state) {
  const Mixed& m = mixed();
  KvStaticRxObject<KvDwgStream> s;
  int64_t bytes = 0;
  for (auto _ : state) {
    KvArray<uint8_t> a;
    s.attachForWrite(a);
    writeAll(s, m);
    s.finishWrite();
    bytes = a.length();
    benchmark::DoNotOptimize(a.data());
  }
  state.SetItemsProcessed(state.iterations() * kValues);
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_WriteMillionMixedValues)->Unit(benchmark::kMillisecond);

void BM_ReadMillionMixedValues(benchmark::State& state) {
  const Mixed& m = mixed();
  KvStaticRxObject<KvDwgStream> s;
  KvArray<uint8_t> a;
  s.attachForWrite(a);
  writeAll(s, m);
  s.finishWrite();
  for (auto _ : state) {
    s.attachArrayForRead(a);
    benchmark::DoNotOptimize(readAll(s, m));
  }
  state.SetItemsProcessed(state.iterations() * kValues);
  state.SetBytesProcessed(state.iterations() * a.length());
}
BENCHMARK(BM_ReadMillionMixedValues)->Unit(benchmark::kMillisecond);

// The same reads through the filer interface, as objects make them.
void BM_ReadMillionMixedValuesThroughTheInterface(benchmark::State& state) {
  const Mixed& m = mixed();
  KvStaticRxObject<KvDwgStream> s;
  KvArray<uint8_t> a;
  s.attachForWrite(a);
  writeAll(s, m);
  s.finishWrite();
  KvDbDwgFiler& f = s;
  for (auto _ : state) {
    s.attachArrayForRead(a);
    int64_t sum = 0;
    for (int i = 0; i < kValues; ++i) {
      switch (m.kinds[i]) {
        case 0:
          sum += f.readBool();
          break;
        case 1:
          sum += f.readInt16();
          break;
        case 2:
          sum += f.readInt32();
          break;
        case 3:
          sum += int64_t(f.readDouble());
          break;
        case 4:
          sum += int64_t(f.readHandle().value());
          break;
        case 5:
          sum += f.readUInt8();
          break;
        case 6:
          sum += f.readInt64();
          break;
        default:
          sum += int64_t(s.readRawDouble());
          break;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_ReadMillionMixedValuesThroughTheInterface)->Unit(benchmark::kMillisecond);

}  // namespace
