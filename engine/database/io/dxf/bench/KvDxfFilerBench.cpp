// Writing and reading 10 million DXF groups through the ASCII and binary filers, in memory.

#include <benchmark/benchmark.h>

#include "KvDbAsciiDxfFilerImpl.h"
#include "KvDbBinaryDxfFilerImpl.h"
#include "KvGePoint3d.h"
#include "KvMemoryStream.h"
#include "KvQuietSystemServices.h"
#include "KvRxRuntime.h"

namespace {

constexpr int64_t kGroups = 10'000'000;
constexpr int64_t kGroupsPerRecord = 8;  // handle, layer, flags, real, point (3), angle

// Memory streams are runtime classes: the runtime runs for the whole benchmark process.
void startRuntime() {
  static KvQuietSystemServices services;
  static const bool started = kvrxStartRuntime(&services);
  (void)started;
}

KvSmartPtr<KvMemoryStream> newStream() {
  startRuntime();
  return KvMemoryStream::createNew(1 << 20);
}

template <class Filer>
KvSmartPtr<Filer> newFiler(KvStreamBuf* stream) {
  KvSmartPtr<Filer> filer = KvRxObjectImpl<Filer>::createObject();
  filer->attachStream(stream);
  filer->setFileVersion(KvDb::kDwgAC1032, 0);
  return filer;
}

template <class Filer>
void writeGroups(Filer& filer) {
  const KvString layer(u"Walls");
  for (int64_t i = 0; i < kGroups / kGroupsPerRecord; ++i) {
    const double x = double(i) * 0.25;
    filer.writeHandle(5, KvDbHandle(uint64_t(i + 0x100)));
    filer.writeString(8, layer);
    filer.writeInt16(70, int16_t(i & 0x7FFF));
    filer.writeDouble(40, x + 0.1);
    filer.writePoint3d(10, KvGePoint3d(x, -x, 1.5));
    filer.writeAngle(50, 0.5);
  }
}

template <class Filer>
KvSmartPtr<KvMemoryStream> writtenFile() {
  KvSmartPtr<KvMemoryStream> stream = newStream();
  writeGroups(*newFiler<Filer>(stream.get()));
  return stream;
}

template <class Filer>
void BM_WriteGroups(benchmark::State& state) {
  int64_t bytes = 0;
  for (auto _ : state) {
    KvSmartPtr<KvMemoryStream> stream = newStream();
    writeGroups(*newFiler<Filer>(stream.get()));
    bytes = int64_t(stream->size());
  }
  state.SetItemsProcessed(state.iterations() * kGroups);
  state.SetBytesProcessed(state.iterations() * bytes);
}

template <class Filer>
void BM_ReadGroups(benchmark::State& state) {
  KvSmartPtr<KvMemoryStream> stream = writtenFile<Filer>();
  double sum = 0;
  for (auto _ : state) {
    stream->moveTo(0, KvStreamBuf::kBegin);
    KvSmartPtr<Filer> filer = newFiler<Filer>(stream.get());
    KvString text;
    KvGePoint3d p;
    for (int64_t i = 0; i < kGroups / kGroupsPerRecord; ++i) {
      filer->nextGroupCode();
      sum += double(filer->readHandle().value());
      filer->nextGroupCode();
      filer->readString(text);
      filer->nextGroupCode();
      sum += filer->readInt16();
      filer->nextGroupCode();
      sum += filer->readDouble();
      filer->nextGroupCode();
      filer->readPoint3d(p);
      sum += p.x;
      filer->nextGroupCode();
      sum += filer->readAngle();
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kGroups);
  state.SetBytesProcessed(state.iterations() * int64_t(stream->size()));
}

BENCHMARK_TEMPLATE(BM_WriteGroups, KvDbAsciiDxfFilerImpl)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ReadGroups, KvDbAsciiDxfFilerImpl)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_WriteGroups, KvDbBinaryDxfFilerImpl)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ReadGroups, KvDbBinaryDxfFilerImpl)->Unit(benchmark::kMillisecond);

}  // namespace
