#include "KvBaseFileBuf.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "ExSystemServices.h"
#include "KvAppTestSupport.h"
#include "KvRxRuntime.h"

namespace kvbasefilebuftest {

namespace {

using Rd = KvStaticRxObject<KvRdFileBuf>;
using Wr = KvStaticRxObject<KvWrFileBuf>;

constexpr uint32_t kRead = KvBaseFileBuf::kRead;
constexpr uint32_t kWrite = KvBaseFileBuf::kWrite;
constexpr uint32_t kReadAhead = KvRdFileBuf::kReadAheadSize;
constexpr uint32_t kBuffer = KvWrFileBuf::kBufferSize;

// A destination that keeps what it is given.
class Collector : public KvStaticRxObject<KvStreamBuf> {
 public:
  void writeBytes(const void* buffer, uint32_t count) override {
    const auto* p = static_cast<const uint8_t*>(buffer);
    bytes.insert(bytes.end(), p, p + count);
  }
  std::vector<uint8_t> bytes;
};

class KvFileBufTest : public ::testing::Test {
 protected:
  // A file of the pattern's first size bytes.
  std::string patternFile(const std::string& entry, uint64_t size) {
    const std::string path = temp.path(entry);
    writeWholeFile(path, patternBytes(0, size));
    return path;
  }

  KvTempFolder temp;
};

// --- reading ---------------------------------------------------------------------------------

TEST_F(KvFileBufTest, EmptyFileHasNothingToRead) {
  patternFile("empty", 0);
  Rd in;
  in.open(temp.name("empty"), 0x40, kRead, KvBaseFileBuf::kOpenExisting);
  EXPECT_EQ(in.size(), 0u);
  EXPECT_EQ(in.position(), 0u);
  EXPECT_TRUE(in.atEnd());
  uint8_t byte = 0;
  EXPECT_NO_THROW(in.readBytes(&byte, 0));
  const KvRaised r = raisedBy([&] { in.readByte(); });
  EXPECT_TRUE(r.fileException);
  EXPECT_EQ(r.code, eEndOfFile);
  EXPECT_NE(r.text.find(temp.path("empty")), std::string::npos) << r.text;
  Collector copy;
  in.copyRangeTo(&copy);
  EXPECT_TRUE(copy.bytes.empty());
}

// Reads that start, end or lie across the read-ahead block's edges, the pages inside it, and
// the end of the file; each from a fresh seek, then continuing from where the last one ended.
TEST_F(KvFileBufTest, ReadsAcrossReadAheadBoundaries) {
  const uint64_t size = 2 * uint64_t(kReadAhead) + 123;
  patternFile("data", size);
  struct Case {
    uint64_t at;
    uint32_t count;
  };
  const Case cases[] = {
      {0, 1},
      {0, kReadAhead},
      {1, kReadAhead},
      {kReadAhead - 1, 2},
      {kReadAhead - 5, 10},
      {kReadAhead, 1},
      {kReadAhead + 1, kReadAhead - 1},
      {4095, 2},
      {8191, 8194},
      {kReadAhead - 100, kReadAhead + 200},
      {size - 1, 1},
      {size - 3, 3},
      {size - kReadAhead, kReadAhead},
      {size - kReadAhead - 1, kReadAhead + 1},
      {size, 0},
  };
  Rd in;
  in.open(temp.name("data"), 0x40, kRead, KvBaseFileBuf::kOpenExisting);
  ASSERT_EQ(in.size(), size);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "at " << c.at << " count " << c.count);
    EXPECT_EQ(in.moveTo(int64_t(c.at), KvStreamBuf::kBegin), c.at);
    std::vector<uint8_t> got(c.count);
    in.readBytes(got.data(), c.count);
    EXPECT_EQ(got, patternBytes(c.at, c.count));
    EXPECT_EQ(in.position(), c.at + c.count);
    const uint64_t next = c.at + c.count;
    if (next < size) {
      EXPECT_EQ(in.readByte(), patternByte(next));
    }
  }
}

// Reading on and on widens the read-ahead up to the whole block; the bytes stay right.
TEST_F(KvFileBufTest, ReadsAWholeFileInSmallChunks) {
  const uint64_t size = 6 * uint64_t(kReadAhead) + 17;
  patternFile("long", size);
  for (uint32_t chunk : {1u, 1000u, 4097u}) {
    SCOPED_TRACE(chunk);
    Rd in;
    in.open(temp.name("long"), 0x40, kRead, KvBaseFileBuf::kOpenExisting);
    std::vector<uint8_t> got(size);
    for (uint64_t at = 0; at < size; at += chunk) {
      const auto n = uint32_t(std::min<uint64_t>(chunk, size - at));
      if (n == 1)
        got[at] = in.readByte();
      else
        in.readBytes(got.data() + at, n);
    }
    EXPECT_TRUE(in.atEnd());
    EXPECT_TRUE(got == patternBytes(0, size));
  }
}

// A reproducible walk of seeks from every origin and reads of every size, checked byte for
// byte; it steps back into and out of the block as a loader does.
TEST_F(KvFileBufTest, RandomSeeksAndReadsMatchTheFile) {
  const uint64_t size = 3 * uint64_t(kReadAhead) + 4321;
  patternFile("walk", size);
  Rd in;
  in.open(temp.name("walk"), 0x40, kRead, KvBaseFileBuf::kOpenAlways);
  uint64_t state = 12345;
  auto next = [&state](uint64_t bound) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return (state >> 33) % bound;
  };
  uint64_t expected = 0;
  for (int step = 0; step < 3000; ++step) {
    switch (next(4)) {
      case 0:
        expected = next(size);
        ASSERT_EQ(in.moveTo(int64_t(expected), KvStreamBuf::kBegin), expected);
        break;
      case 1: {
        const int64_t delta = int64_t(next(20000)) - 10000;
        if (int64_t(expected) + delta < 0 || expected + delta > size) break;
        expected += delta;
        ASSERT_EQ(in.moveTo(delta, KvStreamBuf::kCurrent), expected);
        break;
      }
      case 2: {
        const int64_t back = int64_t(next(size));
        expected = size - back;
        ASSERT_EQ(in.moveTo(-back, KvStreamBuf::kEnd), expected);
        break;
      }
      default: {
        const uint32_t sizes[] = {1, 2, 7, 64, 4096, kReadAhead - 1, kReadAhead + 3};
        const uint32_t count = uint32_t(std::min<uint64_t>(sizes[next(7)], size - expected));
        std::vector<uint8_t> got(count);
        in.readBytes(got.data(), count);
        ASSERT_EQ(got, patternBytes(expected, count)) << "step " << step;
        expected += count;
      }
    }
    ASSERT_EQ(in.position(), expected);
    ASSERT_EQ(in.atEnd(), expected >= size);
  }
}

TEST_F(KvFileBufTest, ReadsPastTheEndRaiseAndKeepThePosition) {
  patternFile("ten", 10);
  Rd in;
  in.open(temp.name("ten"), 0x40, kRead, KvBaseFileBuf::kOpenExisting);
  uint8_t buffer[16];
  in.moveTo(8, KvStreamBuf::kBegin);
  EXPECT_EQ(raisedBy([&] { in.readBytes(buffer, 3); }).code, eEndOfFile);
  EXPECT_EQ(in.position(), 8u);
  in.readBytes(buffer, 2);
  EXPECT_EQ(buffer[1], patternByte(9));
  EXPECT_EQ(raisedBy([&] { in.readByte(); }).code, eEndOfFile);
  EXPECT_EQ(in.position(), 10u);

  // A position below 0 is refused; one past the end is taken, and reading there fails.
  const KvRaised below = raisedBy([&] { in.moveTo(-1, KvStreamBuf::kBegin); });
  EXPECT_TRUE(below.fileException);
  EXPECT_EQ(below.code, eFileInternalErr);
  EXPECT_EQ(raisedBy([&] { in.moveTo(-11, KvStreamBuf::kEnd); }).code, eFileInternalErr);
  EXPECT_EQ(raisedBy([&] { in.moveTo(INT64_MAX, KvStreamBuf::kCurrent); }).code, eFileInternalErr);
  EXPECT_EQ(in.position(), 10u);
  EXPECT_EQ(in.moveTo(5, KvStreamBuf::kEnd), 15u);
  EXPECT_TRUE(in.atEnd());
  EXPECT_EQ(raisedBy([&] { in.readByte(); }).code, eEndOfFile);
  // An unknown origin counts as the beginning.
  EXPECT_EQ(in.moveTo(3, KvStreamBuf::SeekOrigin(7)), 3u);
}

TEST_F(KvFileBufTest, ReadStreamRefusesToWrite) {
  patternFile("input", 100);
  Rd in;
  in.open(temp.name("input"), 0x40, kRead, KvBaseFileBuf::kOpenExisting);
  const uint8_t byte = 1;
  for (auto attempt : {+[](Rd&s, const uint8_t*b) { s.writeByte(*b); },
                       +[](Rd&s, const uint8_t*b) { s.writeBytes(b, 1); },
                       +[](Rd&s, const uint8_t*) { s.truncateHere(); }}) {
    const KvRaised r = raisedBy([&] { attempt(in, &byte); });
    EXPECT_TRUE(r.fileException);
    EXPECT_EQ(r.code, eFileWriteError);
  }
  in.close();
  EXPECT_EQ(readWholeFile(temp.path("input")), patternBytes(0, 100));
}

// The descriptor itself must be read-only: the flag is checked by the system, not only by us.
TEST_F(KvFileBufTest, ReadStreamHoldsAReadOnlyDescriptor) {
  patternFile("input", 10);
  Rd in;
  in.open(temp.name("input"), 0x40, kRead, KvBaseFileBuf::kOpenExisting);
  int found = 0;
  for (int fd = 0; fd < 1024; ++fd) {
    char target[4096] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    if (readlink(link.c_str(), target, sizeof target - 1) <= 0) continue;
    if (std::string(target) != temp.path("input")) continue;
    ++found;
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_ACCMODE, O_RDONLY);
  }
  EXPECT_EQ(found, 1);
}

TEST_F(KvFileBufTest, CopiesRangesToAnotherStream) {
  const uint64_t size = kReadAhead + 5000;
  patternFile("source", size);
  struct Case {
    uint64_t position, start, end;
    uint64_t from, to;  // the bytes expected
  };
  const Case cases[] = {
      {100, 0, 0, 100, size},  // from the position to the end
      {0, 10, 0, 10, size},    // from start to the end
      {0, kReadAhead - 7, kReadAhead + 9, kReadAhead - 7, kReadAhead + 9},
      {0, 1, size, 1, size},
      {0, 50, 50, 0, 0},  // an empty range
      {0, 60, 50, 0, 0},
  };
  Rd in;
  in.open(temp.name("source"), 0x40, kRead, KvBaseFileBuf::kOpenExisting);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
    in.moveTo(int64_t(c.position), KvStreamBuf::kBegin);
    Collector out;
    in.copyRangeTo(&out, c.start, c.end);
    EXPECT_EQ(out.bytes, patternBytes(c.from, c.to - c.from));
    EXPECT_EQ(in.position(), c.to > c.from ? c.to : c.position);
  }
  in.moveTo(3, KvStreamBuf::kBegin);
  Collector out;
  const KvRaised past = raisedBy([&] { in.copyRangeTo(&out, 10, size + 1); });
  EXPECT_EQ(past.code, eEndOfFile);
  EXPECT_TRUE(out.bytes.empty());
  EXPECT_EQ(in.position(), 3u);
  const KvRaised null = raisedBy([&] { in.copyRangeTo(nullptr, 0, 10); });
  EXPECT_TRUE(null.fileException);
  EXPECT_EQ(null.code, eNullObjectPointer);
}

TEST_F(KvFileBufTest, FileTruncatedByAnotherProcessGivesEndOfFile) {
  const uint64_t size = 4 * uint64_t(kReadAhead);
  patternFile("shrinking", size);
  Rd in;
  in.open(temp.name("shrinking"), 0x40, kRead, KvBaseFileBuf::kOpenExisting);
  uint8_t first[100];
  in.readBytes(first, sizeof first);
  ASSERT_EQ(truncate(temp.path("shrinking").c_str(), 1000), 0);

  // The size stays the one seen at open; the missing bytes are reported, never touched.
  EXPECT_EQ(in.size(), size);
  std::vector<uint8_t> buffer(2 * kReadAhead);
  struct Case {
    uint64_t at;
    uint32_t count;
  };
  const Case gone[] = {{kReadAhead + 10, 1},
                       {2 * kReadAhead, 10},
                       {0, 2 * kReadAhead},
                       {3 * kReadAhead, kReadAhead}};
  for (const Case& c : gone) {
    in.moveTo(int64_t(c.at), KvStreamBuf::kBegin);
    const KvRaised r = raisedBy([&] { in.readBytes(buffer.data(), c.count); });
    EXPECT_TRUE(r.fileException) << c.at;
    EXPECT_EQ(r.code, eEndOfFile) << c.at;
    EXPECT_EQ(in.position(), c.at);
  }
  Collector out;
  EXPECT_EQ(raisedBy([&] { in.copyRangeTo(&out, 0, size); }).code, eEndOfFile);
  // What is still there reads as before.
  in.moveTo(500, KvStreamBuf::kBegin);
  in.readBytes(buffer.data(), 500);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 500), patternBytes(500, 500));
}

// The stream reads the file as it was at open: bytes appended later lie past its end.
TEST_F(KvFileBufTest, FileGrownByAnotherProcessKeepsItsSizeAtOpen) {
  const uint64_t size = 3 * uint64_t(kReadAhead);
  patternFile("growing", size);
  Rd in;
  in.open(temp.name("growing"), 0x40, kRead, KvBaseFileBuf::kOpenExisting);
  {
    std::ofstream more(temp.path("growing"), std::ios::binary | std::ios::app);
    const std::vector<uint8_t> tail = patternBytes(size, 2 * kReadAhead);
    more.write(reinterpret_cast<const char*>(tail.data()), std::streamsize(tail.size()));
  }
  EXPECT_EQ(in.size(), size);
  std::vector<uint8_t> buffer(kReadAhead);
  for (uint64_t at : {size - 1, size, size + 10}) {
    in.moveTo(int64_t(at), KvStreamBuf::kBegin);
    EXPECT_EQ(raisedBy([&] { in.readBytes(buffer.data(), kReadAhead); }).code, eEndOfFile) << at;
    EXPECT_EQ(raisedBy([&] { in.readBytes(buffer.data(), 2); }).code, eEndOfFile) << at;
  }
  in.moveTo(int64_t(size - 1), KvStreamBuf::kBegin);
  EXPECT_EQ(in.readByte(), patternByte(size - 1));
  EXPECT_EQ(raisedBy([&] { in.readByte(); }).code, eEndOfFile);
}

// --- writing ---------------------------------------------------------------------------------

// The 8192-byte buffer's edges: what has reached the file before the stream is closed, and the
// bytes after it is.
TEST_F(KvFileBufTest, WriteBufferBoundaries) {
  struct Case {
    const char* what;
    uint32_t before;    // bytes written first, one writeBytes
    uint32_t count;     // then one writeBytes of this many
    int64_t onDisk;     // file size before close
    uint32_t buffered;  // bytes still in the buffer
  };
  const Case cases[] = {
      {"ten bytes", 0, 10, 0, 10},
      {"one short of the buffer", 0, kBuffer - 1, 0, kBuffer - 1},
      {"exactly the buffer", 0, kBuffer, 0, kBuffer},
      {"one more than the buffer goes straight out", 0, kBuffer + 1, kBuffer + 1, 0},
      {"fills the buffer to the brim", 1, kBuffer - 1, 0, kBuffer},
      {"the buffer's size behind one byte flushes the byte", 1, kBuffer, 1, kBuffer},
      {"more than the buffer behind one byte", 1, kBuffer + 1, kBuffer + 2, 0},
      {"a byte behind a full buffer flushes it", kBuffer, 1, kBuffer, 1},
      {"a full buffer behind a full buffer", kBuffer, kBuffer, kBuffer, kBuffer},
      {"nothing at all", 0, 0, 0, 0},
      {"nothing behind a full buffer keeps it", kBuffer, 0, 0, kBuffer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = temp.path("out");
    const std::vector<uint8_t> all = patternBytes(0, uint64_t(c.before) + c.count);
    {
      Wr out;
      out.open(temp.name("out"), 0x40, kWrite, KvBaseFileBuf::kCreateAlways);
      out.writeBytes(all.data(), c.before);
      out.writeBytes(all.data() + c.before, c.count);
      EXPECT_EQ(sizeOnDisk(path), c.onDisk);
      EXPECT_EQ(out.bufferedCount(), c.buffered);
      EXPECT_EQ(out.position(), all.size());
      EXPECT_EQ(out.size(), all.size());
      EXPECT_TRUE(out.atEnd());
      out.close();
    }
    EXPECT_EQ(readWholeFile(path), all);
  }
}

TEST_F(KvFileBufTest, BytesOneByOneFlushAtTheBufferSize) {
  const std::string path = temp.path("bytes");
  Wr out;
  out.open(temp.name("bytes"), 0x40, kWrite, KvBaseFileBuf::kCreateNew);
  for (uint32_t i = 0; i < kBuffer; ++i)
    out.writeByte(patternByte(i));
  EXPECT_EQ(sizeOnDisk(path), 0);
  EXPECT_EQ(out.position(), kBuffer);
  out.writeByte(patternByte(kBuffer));
  EXPECT_EQ(sizeOnDisk(path), int64_t(kBuffer));
  EXPECT_EQ(out.position(), kBuffer + 1u);
  out.close();
  EXPECT_EQ(readWholeFile(path), patternBytes(0, kBuffer + 1));
}

// Seeking, reading and truncating keep the buffered bytes where they belong.
TEST_F(KvFileBufTest, WriteStreamSeeksReadsAndTruncates) {
  const std::string path = temp.path("rw");
  Wr out;
  out.open(temp.name("rw"), 0x40, kRead | kWrite, KvBaseFileBuf::kCreateAlways);
  const std::vector<uint8_t> first = patternBytes(0, 100);
  out.writeBytes(first.data(), 100);
  EXPECT_EQ(out.moveTo(10, KvStreamBuf::kBegin), 10u);
  EXPECT_EQ(sizeOnDisk(path), 100);
  EXPECT_EQ(out.readByte(), patternByte(10));
  const uint8_t patch[3] = {0xA1, 0xA2, 0xA3};
  out.writeBytes(patch, 3);  // at 11, buffered
  EXPECT_EQ(out.position(), 14u);
  uint8_t back[2];
  out.readBytes(back, 2);  // flushes, then reads 14 and 15
  EXPECT_EQ(back[0], patternByte(14));
  // A short read at the end raises and leaves the position where it was.
  out.moveTo(-1, KvStreamBuf::kEnd);
  const KvRaised shortRead = raisedBy([&] { out.readBytes(back, 2); });
  EXPECT_TRUE(shortRead.fileException);
  EXPECT_EQ(shortRead.code, eEndOfFile);
  EXPECT_EQ(out.position(), 99u);
  EXPECT_EQ(out.readByte(), patternByte(99));
  EXPECT_EQ(raisedBy([&] { out.readByte(); }).code, eEndOfFile);
  out.moveTo(50, KvStreamBuf::kBegin);
  out.writeBytes(patch, 2);  // 50 and 51, buffered
  out.truncateHere();
  EXPECT_EQ(out.size(), 52u);
  EXPECT_TRUE(out.atEnd());
  out.close();

  std::vector<uint8_t> expected = patternBytes(0, 52);
  std::memcpy(expected.data() + 11, patch, 3);
  std::memcpy(expected.data() + 50, patch, 2);
  EXPECT_EQ(readWholeFile(path), expected);
}

TEST_F(KvFileBufTest, WriteStreamCopiesItsRangeAfterFlushing) {
  Wr out;
  out.open(temp.name("copy"), 0x40, kRead | kWrite, KvBaseFileBuf::kCreateAlways);
  const std::vector<uint8_t> bytes = patternBytes(0, 3 * KvBaseFileBuf::kCopyBlockSize + 17);
  out.writeBytes(bytes.data(), 5000);
  out.writeBytes(bytes.data() + 5000, uint32_t(bytes.size() - 5000));
  Collector all;
  out.copyRangeTo(&all, 1, 0);
  EXPECT_EQ(all.bytes, std::vector<uint8_t>(bytes.begin() + 1, bytes.end()));
  EXPECT_EQ(out.position(), bytes.size());
  out.moveTo(3, KvStreamBuf::kBegin);
  Collector rest;
  out.copyRangeTo(&rest);
  EXPECT_EQ(rest.bytes, std::vector<uint8_t>(bytes.begin() + 3, bytes.end()));
  EXPECT_EQ(raisedBy([&] { out.copyRangeTo(nullptr); }).code, eNullObjectPointer);
}

// The position asked between any two steps is where the next byte goes, and the file ends up
// as a plain array given the same steps would: the stream remembers its handle's position
// across writes, so every step that moves the handle in another way must make it ask again.
TEST_F(KvFileBufTest, WriteStreamPositionFollowsEverySortOfStep) {
  enum Step {
    kSmallWrite,
    kLargeWrite,
    kOneByte,
    kToAThird,
    kBackBy20,
    kNearTheEnd,
    kTenRead,
    kCopied,
    kCutHere
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"writes of every size", {kSmallWrite, kLargeWrite, kOneByte, kSmallWrite, kLargeWrite}},
      {"a seek back, then writes over",
       {kLargeWrite, kToAThird, kSmallWrite, kLargeWrite, kOneByte}},
      {"a relative seek", {kSmallWrite, kSmallWrite, kBackBy20, kSmallWrite}},
      {"a seek from the end", {kLargeWrite, kToAThird, kOneByte, kNearTheEnd, kSmallWrite}},
      {"a read moves the handle",
       {kLargeWrite, kToAThird, kTenRead, kSmallWrite, kTenRead, kOneByte}},
      {"a copy moves the handle", {kLargeWrite, kSmallWrite, kCopied, kSmallWrite, kLargeWrite}},
      {"a cut where the buffer ends", {kLargeWrite, kToAThird, kSmallWrite, kCutHere, kSmallWrite}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = temp.path("steps");
    std::vector<uint8_t> model;
    uint64_t at = 0;
    uint64_t next = 0;  // the pattern offset of the next bytes written
    Wr out;
    out.open(temp.name("steps"), 0x40, kRead | kWrite, KvBaseFileBuf::kCreateAlways);
    const auto write = [&](uint32_t count) {
      const std::vector<uint8_t> bytes = patternBytes(next, count);
      next += count;
      if (count == 1)
        out.writeByte(bytes[0]);
      else
        out.writeBytes(bytes.data(), count);
      if (model.size() < at + count) model.resize(at + count);
      std::memcpy(model.data() + at, bytes.data(), count);
      at += count;
    };
    for (const Step step : c.steps) {
      // Asked before each step too, so that a stale answer would be kept and shown afterwards.
      ASSERT_EQ(out.position(), at);
      switch (step) {
        case kSmallWrite:
          write(37);
          break;
        case kLargeWrite:
          write(kBuffer + 300);
          break;
        case kOneByte:
          write(1);
          break;
        case kToAThird:
          at = model.size() / 3;
          EXPECT_EQ(out.moveTo(int64_t(at), KvStreamBuf::kBegin), at);
          break;
        case kBackBy20:
          at -= 20;
          EXPECT_EQ(out.moveTo(-20, KvStreamBuf::kCurrent), at);
          break;
        case kNearTheEnd:
          at = model.size() - 5;
          EXPECT_EQ(out.moveTo(-5, KvStreamBuf::kEnd), at);
          break;
        case kTenRead: {
          uint8_t read[10];
          out.readBytes(read, 10);
          EXPECT_EQ(std::vector<uint8_t>(read, read + 10),
                    std::vector<uint8_t>(model.begin() + ptrdiff_t(at),
                                         model.begin() + ptrdiff_t(at) + 10));
          at += 10;
          break;
        }
        case kCopied: {
          Collector copy;
          out.copyRangeTo(&copy, 5, 50);
          EXPECT_EQ(copy.bytes, std::vector<uint8_t>(model.begin() + 5, model.begin() + 50));
          at = 50;  // a copy ends where its range ends
          break;
        }
        case kCutHere:
          out.truncateHere();
          model.resize(at);
          break;
      }
      ASSERT_EQ(out.position(), at);
    }
    out.close();
    EXPECT_EQ(readWholeFile(path), model);
  }
}

// A stream opened again starts at the new file's beginning, whatever it knew of the first.
TEST_F(KvFileBufTest, WriteStreamOpenedAgainStartsAtTheBeginning) {
  writeWholeFile(temp.path("second"), patternBytes(0, 500));
  Wr out;
  out.open(temp.name("first"), 0x40, kWrite, KvBaseFileBuf::kCreateAlways);
  const std::vector<uint8_t> bytes = patternBytes(7, kBuffer + 10);
  out.writeBytes(bytes.data(), uint32_t(bytes.size()));
  EXPECT_EQ(out.position(), bytes.size());
  out.open(temp.name("second"), 0x40, kWrite, KvBaseFileBuf::kOpenExisting);
  EXPECT_EQ(out.position(), 0u);
  out.writeBytes("ab", 2);
  EXPECT_EQ(out.position(), 2u);
  out.close();
  std::vector<uint8_t> expected = patternBytes(0, 500);
  expected[0] = 'a';
  expected[1] = 'b';
  EXPECT_EQ(readWholeFile(temp.path("second")), expected);
}

TEST_F(KvFileBufTest, WriteOnlyStreamCannotRead) {
  Wr out;
  out.open(temp.name("wo"), 0x40, kWrite, KvBaseFileBuf::kCreateAlways);
  out.writeByte(1);
  out.toStart();
  const KvRaised r = raisedBy([&] { out.readByte(); });
  EXPECT_TRUE(r.fileException);
  EXPECT_EQ(r.code, eFileInternalErr);
  EXPECT_EQ(out.position(), 0u);
}

TEST_F(KvFileBufTest, DispositionsKeepOrEmptyTheFile) {
  struct Case {
    uint32_t disposition;
    bool existed;
    std::vector<uint8_t> after;  // the file after writing "xy" at the start
  };
  const std::vector<uint8_t> old = {'a', 'b', 'c', 'd'};
  const Case cases[] = {
      {KvBaseFileBuf::kCreateNew, false, {'x', 'y'}},
      {KvBaseFileBuf::kCreateAlways, false, {'x', 'y'}},
      {KvBaseFileBuf::kCreateAlways, true, {'x', 'y'}},
      {KvBaseFileBuf::kOpenExisting, true, {'x', 'y', 'c', 'd'}},
      {KvBaseFileBuf::kOpenAlways, false, {'x', 'y'}},
      {KvBaseFileBuf::kOpenAlways, true, {'x', 'y', 'c', 'd'}},
      {KvBaseFileBuf::kTruncateExisting, true, {'x', 'y'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "disposition " << c.disposition << " existed " << c.existed);
    const std::string path = temp.path("d");
    unlink(path.c_str());
    if (c.existed) writeWholeFile(path, old);
    Wr out;
    out.open(temp.name("d"), 0x40, kWrite, c.disposition);
    EXPECT_EQ(out.size(), c.existed && c.after.size() == 4 ? 4u : 0u);
    out.writeBytes("xy", 2);
    out.close();
    EXPECT_EQ(readWholeFile(path), c.after);
  }
}

// --- opening ---------------------------------------------------------------------------------

TEST_F(KvFileBufTest, OpenErrorsNameTheFile) {
  mkdir(temp.path("folder").c_str(), 0755);
  writeWholeFile(temp.path("exists"), {1, 2, 3});
  struct Case {
    const char* what;
    bool writeStream;
    std::string entry;
    uint32_t access, disposition;
    KvResult code;
  };
  const Case cases[] = {
      {"missing file", false, "missing", kRead, 3, eFileNotFound},
      {"missing file, write stream", true, "missing", kWrite, 3, eFileNotFound},
      {"truncating a missing file", true, "missing", kWrite, 5, eFileNotFound},
      {"in a missing folder", true, "nowhere/new", kWrite, 2, eFileNotFound},
      {"a folder read as a file", false, "folder", kRead, 3, eCantOpenFile},
      {"a folder written as a file", true, "folder", kWrite, 4, eCantOpenFile},
      {"creating a new file that exists", true, "exists", kWrite, 1, eCantOpenFile},
      {"creating a new file that exists, reading", false, "exists", kRead, 1, eCantOpenFile},
      {"a read stream asked to write", false, "exists", kRead | kWrite, 3, eCantOpenFile},
      {"a read stream asked to write a new file", false, "fresh", kWrite, 2, eCantOpenFile},
      {"a read stream asked to empty the file", false, "exists", kRead, 2, eCantOpenFile},
      {"a read stream asked to truncate", false, "exists", kRead, 5, eCantOpenFile},
      {"a write stream asked to read alone", true, "exists", kRead, 3, eCantOpenFile},
      {"an unknown disposition", true, "exists", kWrite, 0, eCantOpenFile},
      {"another unknown disposition", false, "exists", kRead, 6, eCantOpenFile},
      {"a path through a file", true, "exists/inner", kWrite, 2, eCantOpenFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const KvString name = temp.name(c.entry);
    const KvRaised r = raisedBy([&] {
      if (c.writeStream) {
        Wr s;
        s.open(name, 0x40, c.access, c.disposition);
      } else {
        Rd s;
        s.open(name, 0x40, c.access, c.disposition);
      }
    });
    EXPECT_TRUE(r.fileException);
    EXPECT_EQ(r.code, c.code);
    EXPECT_NE(r.text.find("\"" + temp.path(c.entry) + "\""), std::string::npos) << r.text;
  }
  // None of the refused requests changed or made anything.
  EXPECT_EQ(readWholeFile(temp.path("exists")), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(sizeOnDisk(temp.path("missing")), -1);
  EXPECT_EQ(sizeOnDisk(temp.path("fresh")), -1);

  Rd s;
  const KvRaised empty = raisedBy([&] { s.open(KvString(), 0x40, kRead, 3); });
  EXPECT_FALSE(empty.fileException);
  EXPECT_EQ(empty.code, eNoFileName);
  const KvChar withZero[] = {u'a', 0, u'b'};
  EXPECT_EQ(raisedBy([&] { s.open(KvString(withZero, 3), 0x40, kRead, 3); }).code, eCantOpenFile);
}

// Root passes every permission check, so the denied open runs in a child that has given root
// up; without the right to do so the test is skipped.
TEST_F(KvFileBufTest, OpenWithoutPermissionIsAnAccessError) {
  const std::string path = temp.path("secret");
  writeWholeFile(path, {1});
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  ASSERT_EQ(chmod(temp.folder().c_str(), 0755), 0);
  auto attempt = [&]() -> int {
    const KvRaised r = raisedBy([&] {
      Rd s;
      s.open(temp.name("secret"), 0x40, kRead, 3);
    });
    if (!r.fileException) return 2;
    if (r.code != eFileAccessErr) return 3;
    if (r.text.find(path) == std::string::npos) return 4;
    return 0;
  };
  if (geteuid() != 0) {
    EXPECT_EQ(attempt(), 0);
    return;
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
    _exit(attempt());
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 10) GTEST_SKIP() << "running as root without the right to drop it";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no file exception, 3: another code, 4: no name";
}

// Neither a pipe without a partner nor a device may make the converter wait for ever.
TEST_F(KvFileBufTest, PipesNeverBlockAnOpen) {
  const std::string fifo = temp.path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  Rd in;
  EXPECT_EQ(raisedBy([&] { in.open(temp.name("fifo"), 0x40, kRead, 3); }).code, eCantOpenFile);
  Wr out;
  EXPECT_EQ(raisedBy([&] { out.open(temp.name("fifo"), 0x40, kWrite, 3); }).code, eCantOpenFile);
}

TEST_F(KvFileBufTest, NonAsciiNameOpens) {
  const std::string entry =
      "Zeichnung \xC3\xA4\xC3\xB6\xC3\xBC \xE5\x9B\xB3\xE9\x9D\xA2 \xF0\x9F\x93\x90.dwg";
  const KvString name = temp.name(entry);
  {
    Wr out;
    out.open(name, 0x40, kWrite, KvBaseFileBuf::kCreateNew);
    out.writeBytes("abc", 3);
    EXPECT_EQ(out.sourceName(), name);
  }
  EXPECT_EQ(readWholeFile(temp.path(entry)), (std::vector<uint8_t>{'a', 'b', 'c'}));
  Rd in;
  in.open(name, 0x40, kRead, KvBaseFileBuf::kOpenExisting);
  EXPECT_EQ(in.size(), 3u);
  EXPECT_EQ(in.readByte(), 'a');
}

TEST_F(KvFileBufTest, BackslashesSeparateFolders) {
  ASSERT_EQ(mkdir(temp.path("sub").c_str(), 0755), 0);
  KvString name = wideOf(temp.folder() + "\\sub\\drawing.dxf");
  Wr out;
  out.open(name, 0x40, kWrite, KvBaseFileBuf::kCreateNew);
  out.writeByte('z');
  out.close();
  EXPECT_EQ(readWholeFile(temp.path("sub/drawing.dxf")), std::vector<uint8_t>{'z'});
}

TEST_F(KvFileBufTest, ReportsWhatItWasOpenedWith) {
  patternFile("f", 3);
  Rd in;
  EXPECT_FALSE(in.isOpen());
  in.open(temp.name("f"), 0x20, kRead, 3);
  EXPECT_EQ(in.sourceName(), temp.name("f"));
  EXPECT_EQ(in.shareMode(), 0x20);
  EXPECT_EQ(in.accessFlags(), kRead);
  in.close();
  EXPECT_FALSE(in.isOpen());
  EXPECT_TRUE(in.sourceName().isEmpty());
  EXPECT_EQ(in.shareMode(), 0);
}

TEST_F(KvFileBufTest, ReopeningClosesTheFirstFileWithItsData) {
  Wr out;
  out.open(temp.name("one"), 0x10, kWrite, KvBaseFileBuf::kCreateAlways);
  out.writeBytes("first", 5);
  out.open(temp.name("two"), 0x10, kWrite, KvBaseFileBuf::kCreateAlways);
  out.writeBytes("second", 6);
  EXPECT_EQ(readWholeFile(temp.path("one")), (std::vector<uint8_t>{'f', 'i', 'r', 's', 't'}));
  // The first file's lock went with it.
  Wr again;
  EXPECT_NO_THROW(again.open(temp.name("one"), 0x10, kWrite, KvBaseFileBuf::kOpenExisting));
}

TEST_F(KvFileBufTest, DeleteOnCloseRemovesOnlyItsOwnFile) {
  Wr out;
  out.open(temp.name("scratch"), 0x40, kWrite | KvBaseFileBuf::kDeleteOnClose, 2);
  out.writeBytes("tmp", 3);
  out.close();
  EXPECT_EQ(sizeOnDisk(temp.path("scratch")), -1);

  // Someone put another file under the name meanwhile: it stays.
  out.open(temp.name("scratch"), 0x40, kWrite | KvBaseFileBuf::kDeleteOnClose, 2);
  writeWholeFile(temp.path("other"), {7, 7});
  ASSERT_EQ(rename(temp.path("other").c_str(), temp.path("scratch").c_str()), 0);
  out.close();
  EXPECT_EQ(readWholeFile(temp.path("scratch")), (std::vector<uint8_t>{7, 7}));
}

// --- share modes ----------------------------------------------------------------------------

TEST_F(KvFileBufTest, ShareModesKeepWritersAwayFromLockedFiles) {
  struct Side {
    bool writes;
    uint32_t share;
  };
  struct Case {
    const char* what;
    Side first, second;
    bool secondOpens;
  };
  const Case cases[] = {
      {"a writer denying all, then a writer", {true, 0x10}, {true, 0x40}, false},
      {"a writer denying writing, then a writer", {true, 0x20}, {true, 0x20}, false},
      {"a writer denying nothing, then a writer", {true, 0x40}, {true, 0x40}, false},
      {"a reader denying writing, then a writer", {false, 0x20}, {true, 0x40}, false},
      {"a reader denying all, then a writer", {false, 0x10}, {true, 0x40}, false},
      {"a writer, then a reader denying writing", {true, 0x40}, {false, 0x20}, false},
      {"two readers denying writing", {false, 0x20}, {false, 0x20}, true},
      {"a reader denying nothing, then a writer", {false, 0x40}, {true, 0x20}, true},
      {"a writer denying writing, then a reader", {true, 0x20}, {false, 0x40}, true},
      {"readers never keep out readers, even one denying reading",
       {false, 0x30},
       {false, 0x40},
       true},
  };
  const std::vector<uint8_t> data = {'k', 'e', 'e', 'p'};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = temp.path("shared");
    writeWholeFile(path, data);
    auto openSide = [&](const Side& side) -> KvSmartPtr<KvBaseFileBuf> {
      if (side.writes) {
        KvSmartPtr<KvWrFileBuf> s = KvRxObjectImpl<KvWrFileBuf>::createObject();
        s->open(temp.name("shared"), side.share, kWrite, KvBaseFileBuf::kOpenExisting);
        return s;
      }
      KvSmartPtr<KvRdFileBuf> s = KvRxObjectImpl<KvRdFileBuf>::createObject();
      s->open(temp.name("shared"), side.share, kRead, KvBaseFileBuf::kOpenExisting);
      return s;
    };
    KvSmartPtr<KvBaseFileBuf> first = openSide(c.first);
    if (c.secondOpens) {
      EXPECT_NO_THROW(openSide(c.second));
      continue;
    }
    const KvRaised r = raisedBy([&] { openSide(c.second); });
    EXPECT_TRUE(r.fileException);
    EXPECT_EQ(r.code, eFileSharingViolation);
    EXPECT_NE(r.text.find(path), std::string::npos) << r.text;
    // Once the first stream is gone the second opens.
    first = nullptr;
    EXPECT_NO_THROW(openSide(c.second));
  }
}

// "Create always" must not empty a file before it knows that no other writer has it.
TEST_F(KvFileBufTest, RefusedWriterLeavesTheOtherWritersDataAlone) {
  Wr first;
  first.open(temp.name("locked"), 0x10, kWrite, KvBaseFileBuf::kCreateNew);
  const std::vector<uint8_t> data = patternBytes(0, 3 * kBuffer);
  first.writeBytes(data.data(), uint32_t(data.size()));
  for (uint32_t disposition : {KvBaseFileBuf::kCreateAlways, KvBaseFileBuf::kTruncateExisting}) {
    Wr second;
    EXPECT_EQ(raisedBy([&] { second.open(temp.name("locked"), 0x40, kWrite, disposition); }).code,
              eFileSharingViolation);
  }
  EXPECT_EQ(readWholeFile(temp.path("locked")), data);
  first.close();
  EXPECT_EQ(readWholeFile(temp.path("locked")), data);
}

// The lock holds between processes too, which is what a second converter run is.
TEST_F(KvFileBufTest, AnotherProcessCannotWriteALockedFile) {
  Wr first;
  first.open(temp.name("locked"), 0x10, kWrite, KvBaseFileBuf::kCreateNew);
  first.writeBytes("data", 4);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Wr second;
    const KvRaised r = raisedBy([&] { second.open(temp.name("locked"), 0x40, kWrite, 2); });
    _exit(r.code == eFileSharingViolation ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  first.close();
  EXPECT_EQ(readWholeFile(temp.path("locked")), (std::vector<uint8_t>{'d', 'a', 't', 'a'}));
}

// --- failing writes and closing -------------------------------------------------------------

class RecordingServices : public KvStaticRxObject<ExSystemServices> {
 public:
  using KvRxSystemServices::reportWarning;
  void reportWarning(int32_t code, const KvString& text) override {
    codes.push_back(code);
    texts.push_back(utf8Of(text));
  }
  std::vector<int32_t> codes;
  std::vector<std::string> texts;
};

TEST_F(KvFileBufTest, CloseReportsAFailedFlushOnceAndTheDestructorStaysSilent) {
  Wr out;
  out.open(KvString(u"/dev/full"), 0x40, kWrite, KvBaseFileBuf::kOpenExisting);
  out.writeBytes("0123456789", 10);  // buffered: nothing fails yet
  EXPECT_FALSE(out.writeFailed());
  const KvRaised r = raisedBy([&] { out.close(); });
  EXPECT_TRUE(r.raised);
  EXPECT_FALSE(r.fileException);  // a write error is the base error type
  EXPECT_EQ(r.code, eFileWriteError);
  EXPECT_NE(r.text.find("\"/dev/full\""), std::string::npos) << r.text;
  EXPECT_FALSE(out.isOpen());
  EXPECT_FALSE(raisedBy([&] { out.close(); }).raised);
}

TEST_F(KvFileBufTest, AfterAFailedWriteCloseRaisesNothingAndLaterWritesFail) {
  Wr out;
  out.open(KvString(u"/dev/full"), 0x40, kWrite, KvBaseFileBuf::kOpenExisting);
  const std::vector<uint8_t> big(kBuffer + 1, 0x55);
  const KvRaised r = raisedBy([&] { out.writeBytes(big.data(), uint32_t(big.size())); });
  EXPECT_EQ(r.code, eFileWriteError);
  EXPECT_FALSE(r.fileException);
  EXPECT_NE(r.text.find("/dev/full"), std::string::npos);
  EXPECT_TRUE(out.writeFailed());
  // Nothing written after the failure can vanish without an error.
  EXPECT_EQ(raisedBy([&] { out.writeByte(1); }).code, eFileWriteError);
  EXPECT_EQ(raisedBy([&] { out.writeBytes("ab", 2); }).code, eFileWriteError);
  EXPECT_EQ(raisedBy([&] { out.writeBytes("", 0); }).code, eFileWriteError);
  EXPECT_EQ(out.bufferedCount(), 0u);
  EXPECT_FALSE(raisedBy([&] { out.close(); }).raised);
}

TEST_F(KvFileBufTest, DestructorNeverRaisesAndReportsTheFailure) {
  RecordingServices services;
  ASSERT_TRUE(kvrxStartRuntime(&services));
  {
    // A raising destructor would end the process here.
    KvSmartPtr<KvStreamBuf> out = services.createFile(u"/dev/full", kWrite, 0x40, 3);
    out->writeBytes("lost", 4);
  }
  {
    Wr failedEarlier;
    failedEarlier.open(KvString(u"/dev/full"), 0x40, kWrite, 3);
    failedEarlier.writeBytes("x", 1);
    EXPECT_EQ(raisedBy([&] { failedEarlier.moveTo(0, KvStreamBuf::kBegin); }).code,
              eFileWriteError);
  }
  kvrxStopRuntime();
  ASSERT_EQ(services.codes.size(), 1u);  // the second stream had reported its failure already
  EXPECT_EQ(services.codes[0], eFileWriteError);
  EXPECT_NE(services.texts[0].find("/dev/full"), std::string::npos) << services.texts[0];
}

TEST_F(KvFileBufTest, DevicesAreWrittenWithoutLocksOrSync) {
  // Two writers on one device at once, and a close that has nothing to sync.
  Wr a, b;
  a.open(KvString(u"/dev/null"), 0x10, kWrite, 3);
  b.open(KvString(u"/dev/null"), 0x10, kWrite, 3);
  a.writeBytes("abc", 3);
  b.writeBytes("def", 3);
  EXPECT_NO_THROW(a.close());
  EXPECT_NO_THROW(b.close());
}

}  // namespace

}  // namespace kvbasefilebuftest
