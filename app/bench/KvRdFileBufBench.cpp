// Reading a 100 MB drawing-sized file through the read stream (pread into a read-ahead block)
// beside a stream over a memory map of the whole file, which costs a bounds check and a copy
// per read but dies with SIGBUS when the file is truncated while mapped. Each iteration opens,
// reads everything in chunks of one size (or seeks and reads at random places), and closes;
// the file stays in the page cache, as a batch run's input does after its first read.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "KvBaseFileBuf.h"
#include "KvError.h"

namespace {

constexpr uint64_t kFileSize = 100ull << 20;

// The file, made once and removed at exit.
class BenchFile {
 public:
  BenchFile() {
    std::string pattern = std::filesystem::temp_directory_path() / "kv_bench_XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    folder_ = pattern;
    path_ = folder_ + "/input.dwg";
    std::vector<uint8_t> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i)
      block[i] = uint8_t(i * 131 + (i >> 9));
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (uint64_t done = 0; done < kFileSize; done += block.size())
      if (::write(fd, block.data(), block.size()) != ssize_t(block.size())) std::abort();
    ::close(fd);
  }
  ~BenchFile() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string folder_, path_;
};

const BenchFile& benchFile() {
  static BenchFile file;
  return file;
}

// The mapped read stream as a memory map serves it: the comparison's baseline.
class MappedStream : public KvStaticRxObject<KvStreamBuf> {
 public:
  explicit MappedStream(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status;
    fstat(fd, &status);
    size_ = uint64_t(status.st_size);
    view_ = static_cast<const uint8_t*>(mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd, 0));
    ::close(fd);
  }
  ~MappedStream() override { munmap(const_cast<uint8_t*>(view_), size_); }
  uint64_t size() override { return size_; }
  uint64_t position() override { return position_; }
  uint64_t moveTo(int64_t offset, SeekOrigin origin) override {
    position_ = uint64_t((origin == kCurrent ? int64_t(position_) : 0) + offset);
    return position_;
  }
  uint8_t readByte() override {
    if (position_ >= size_) throw KvError(eEndOfFile);
    return view_[position_++];
  }
  void readBytes(void* buffer, uint32_t count) override {
    if (position_ + count > size_) throw KvError(eEndOfFile);
    std::memcpy(buffer, view_ + position_, count);
    position_ += count;
  }

 private:
  const uint8_t* view_ = nullptr;
  uint64_t size_ = 0;
  uint64_t position_ = 0;
};

struct PreadStream : KvStaticRxObject<KvRdFileBuf> {
  explicit PreadStream(const std::string& path) {
    open(KvString(path.c_str(), kvCodePageUtf8), 0x40, kRead, kOpenExisting);
  }
};

// Everything in chunks of range(0) bytes; chunks of 1 go through readByte.
template <class Stream>
void sequential(benchmark::State& state) {
  const std::string& path = benchFile().path();
  const auto chunk = uint32_t(state.range(0));
  std::vector<uint8_t> buffer(chunk);
  for (auto _ : state) {
    Stream stream(path);
    // Through the interface, as a loader calls it: the compiler must not see the class.
    KvStreamBuf* opaque = &stream;
    benchmark::DoNotOptimize(opaque);
    KvStreamBuf& s = *opaque;
    uint64_t sum = 0;
    if (chunk == 1) {
      for (uint64_t i = 0; i < kFileSize; ++i)
        sum += s.readByte();
    } else {
      for (uint64_t done = 0; done < kFileSize; done += chunk) {
        s.readBytes(buffer.data(), chunk);
        sum += buffer[0];
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(int64_t(state.iterations() * kFileSize));
}

// 100000 reads of 64 bytes at reproducible random places: objects found through an index.
template <class Stream>
void randomObjects(benchmark::State& state) {
  const std::string& path = benchFile().path();
  constexpr int kReads = 100000;
  uint8_t buffer[64];
  for (auto _ : state) {
    Stream stream(path);
    KvStreamBuf* opaque = &stream;
    benchmark::DoNotOptimize(opaque);
    KvStreamBuf& s = *opaque;
    uint64_t seed = 42, sum = 0;
    for (int i = 0; i < kReads; ++i) {
      seed = seed * 6364136223846793005u + 1442695040888963407u;
      s.moveTo(int64_t((seed >> 20) % (kFileSize - sizeof buffer)), KvStreamBuf::kBegin);
      s.readBytes(buffer, sizeof buffer);
      sum += buffer[0];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kReads);
}

// Objects in file order with gaps between them (up to range(0) bytes), as a loader walks an
// object map sorted by offset; 64 bytes each, until the end of the file.
template <class Stream>
void ascendingObjects(benchmark::State& state) {
  const std::string& path = benchFile().path();
  const auto maxGap = uint64_t(state.range(0));
  uint8_t buffer[64];
  int64_t reads = 0;
  for (auto _ : state) {
    Stream stream(path);
    KvStreamBuf* opaque = &stream;
    benchmark::DoNotOptimize(opaque);
    KvStreamBuf& s = *opaque;
    uint64_t seed = 7, sum = 0;
    for (uint64_t at = 0; at + sizeof buffer <= kFileSize;) {
      s.moveTo(int64_t(at), KvStreamBuf::kBegin);
      s.readBytes(buffer, sizeof buffer);
      sum += buffer[0];
      ++reads;
      seed = seed * 6364136223846793005u + 1442695040888963407u;
      at += sizeof buffer + (seed >> 33) % (maxGap + 1);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(reads);
}

BENCHMARK_TEMPLATE(sequential, PreadStream)
    ->Arg(1)
    ->Arg(8)
    ->Arg(64)
    ->Arg(4096)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(sequential, MappedStream)
    ->Arg(1)
    ->Arg(8)
    ->Arg(64)
    ->Arg(4096)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(ascendingObjects, PreadStream)
    ->Arg(256)
    ->Arg(4096)
    ->Arg(65536)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(ascendingObjects, MappedStream)
    ->Arg(256)
    ->Arg(4096)
    ->Arg(65536)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(randomObjects, PreadStream)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(randomObjects, MappedStream)->Unit(benchmark::kMillisecond);

}  // namespace
