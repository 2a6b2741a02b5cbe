// Reading, auditing and writing a 40 MB DXF drawing of 200,000 entities (LINE, CIRCLE, ARC,
// INSERT and POINT mixed over four layers and three blocks) through the converter's own load,
// audit and save.
//
// The drawing is made once: a small Release 12 text naming the tables and blocks and listing
// the entities is loaded, and our writer saves it as a 2018 DXF file; that file is what the
// benchmarks read, and the drawing read from it is what they write.
//
// Memory: every malloc/free of the process is counted (bytes as the allocator hands them out,
// malloc_usable_size), so the peak of live heap bytes during one load or save, above what was
// live before it, is that operation's own. The process's high-water mark (ru_maxrss) is shown
// beside it; it includes the set-up.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "KvAuditInfo.h"
#include "KvAppBenchSupport.h"
#include "KvBaseFileBuf.h"
#include "KvDbDatabase.h"
#include "KvDbIOModule.h"
#include "KvError.h"
#include "KvHostPath.h"

namespace {

std::atomic<int64_t> gLiveBytes{0};
std::atomic<int64_t> gPeakBytes{0};

void counted(void* p) {
  if (!p) return;
  const int64_t size = int64_t(malloc_usable_size(p));
  const int64_t live = gLiveBytes.fetch_add(size) + size;
  int64_t peak = gPeakBytes.load(std::memory_order_relaxed);
  while (live > peak && !gPeakBytes.compare_exchange_weak(peak, live)) {
  }
}

void uncounted(void* p) {
  if (p) gLiveBytes.fetch_sub(int64_t(malloc_usable_size(p)));
}

}  // namespace

// The C library's allocator under the standard names, counted: the runtime's heap, the standard
// library's operator new and everything else of the process allocate through these.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);

void* malloc(size_t size) {
  void* p = __libc_malloc(size);
  counted(p);
  return p;
}
void* calloc(size_t count, size_t size) {
  void* p = __libc_calloc(count, size);
  counted(p);
  return p;
}
void* realloc(void* old, size_t size) {
  uncounted(old);
  void* p = __libc_realloc(old, size);
  if (p)
    counted(p);
  else if (old && size)
    counted(old);  // a failed realloc leaves the old block
  return p;
}
void free(void* p) {
  uncounted(p);
  __libc_free(p);
}
void* memalign(size_t alignment, size_t size) {
  void* p = __libc_memalign(alignment, size);
  counted(p);
  return p;
}
void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
int posix_memalign(void** out, size_t alignment, size_t size) {
  void* p = memalign(alignment, size);
  if (!p) return 12;  // ENOMEM
  *out = p;
  return 0;
}
}

namespace {

constexpr int kDxfPrecision = 16;

// In kibibytes, as the kernel keeps it.
int64_t maxRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A drawing file of a number of entities, made once per size and removed at exit.
class LargeDrawing {
 public:
  explicit LargeDrawing(int entities) {
    kvBenchEngine();
    std::string pattern = std::filesystem::temp_directory_path() / "kv_dxf_bench_XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    folder_ = pattern;
    path_ = folder_ + "/large.dxf";
    KvSmartPtr<KvDbDatabase> database = kvBenchDrawingOf(kvBenchLargeDxfText(entities));
    save(database.get(), path_);
    fileBytes_ = int64_t(std::filesystem::file_size(path_));
  }
  ~LargeDrawing() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  KvSmartPtr<KvDbDatabase> load() {
    return kvBenchEngine().loadDrawingFile(kvHostText(path_.c_str()), false, false,
                                           KvBaseFileBuf::kDenyNone, KvString());
  }
  void save(KvDbDatabase* database, const std::string& path) {
    KvSmartPtr<KvWrFileBuf> output = KvRxObjectImpl<KvWrFileBuf>::createObject();
    output->open(kvHostText(path.c_str()), KvBaseFileBuf::kDenyNone, KvBaseFileBuf::kWrite,
                 KvBaseFileBuf::kCreateAlways);
    database->saveToStream(output.get(), kFileTypeAsciiDxf, KvDb::kDwgAC1032, false, kDxfPrecision);
    output->close();
  }
  std::string outputPath() const { return folder_ + "/written.dxf"; }
  int64_t fileBytes() const { return fileBytes_; }

 private:
  std::string folder_;
  std::string path_;
  int64_t fileBytes_ = 0;
};

LargeDrawing& drawing(int entities) {
  static std::map<int, std::unique_ptr<LargeDrawing>> made;
  std::unique_ptr<LargeDrawing>& d = made[entities];
  if (!d) d = std::make_unique<LargeDrawing>(entities);
  return *d;
}

void reportMemory(benchmark::State& state, const LargeDrawing& d, int64_t peakAbove) {
  state.counters["file_MB"] = double(d.fileBytes()) / 1e6;
  state.counters["heap_peak_MB"] = double(peakAbove) / 1e6;
  state.counters["maxrss_MB"] = double(maxRssKiB()) * 1024.0 / 1e6;
  state.SetBytesProcessed(state.iterations() * d.fileBytes());
}

// The argument is the number of entities; 200,000 make the 40 MB drawing, the smaller ones show
// that the time grows with the size alone.
void BM_ReadDxf(benchmark::State& state) {
  LargeDrawing& d = drawing(int(state.range(0)));
  int64_t peakAbove = 0;
  for (auto _ : state) {
    const int64_t before = gLiveBytes.load();
    gPeakBytes.store(before);
    KvSmartPtr<KvDbDatabase> database = d.load();
    peakAbove = std::max(peakAbove, gPeakBytes.load() - before);
    state.PauseTiming();
    database = nullptr;
    state.ResumeTiming();
  }
  reportMemory(state, d, peakAbove);
}
BENCHMARK(BM_ReadDxf)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WriteDxf(benchmark::State& state) {
  LargeDrawing& d = drawing(int(state.range(0)));
  KvSmartPtr<KvDbDatabase> database = d.load();
  int64_t peakAbove = 0;
  for (auto _ : state) {
    const int64_t before = gLiveBytes.load();
    gPeakBytes.store(before);
    d.save(database.get(), d.outputPath());
    peakAbove = std::max(peakAbove, gPeakBytes.load() - before);
  }
  reportMemory(state, d, peakAbove);
}
BENCHMARK(BM_WriteDxf)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The audit with fixing that every conversion runs after reading: each table, record, entity
// (common properties, block references with their scales and blocks) and dictionary.
void BM_AuditDxfWithFixing(benchmark::State& state) {
  LargeDrawing& d = drawing(int(state.range(0)));
  KvSmartPtr<KvDbDatabase> database = d.load();
  int32_t audited = 0;
  for (auto _ : state) {
    KvDbAuditInfo info;
    info.setFixErrors(true);
    database->runAudit(&info);
    audited = info.numAudited();
  }
  state.counters["objects_audited"] = double(audited);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AuditDxfWithFixing)
    ->Arg(50000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
