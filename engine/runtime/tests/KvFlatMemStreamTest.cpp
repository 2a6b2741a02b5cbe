#include "KvFlatMemStream.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "KvError.h"
#include "KvMemoryStream.h"
#include "KvStreamTestSupport.h"
#include "KvTestSupport.h"

namespace kvflatmemstreamtest {

using kvstreamtest::pattern;
using kvstreamtest::Sink;

TEST(KvFlatMemStreamTest, PositionsAreOffsetsFromTheBlock) {
  std::vector<uint8_t> block = pattern(0, 20);
  KvFlatMemStreamPtr s = KvFlatMemStream::createNew(block.data(), 5, 10);
  EXPECT_EQ(s->position(), 10u);
  EXPECT_EQ(s->size(), 15u);
  EXPECT_FALSE(s->atEnd());

  std::vector<uint8_t> got(6, 0xEE);
  EXPECT_EQ(errorRaisedBy([&] { s->readBytes(got.data(), 6); }), eEndOfFile);
  EXPECT_EQ(got, std::vector<uint8_t>(6, 0xEE));
  EXPECT_EQ(s->position(), 10u);

  s->readBytes(got.data(), 5);
  EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 5), pattern(10, 5));
  EXPECT_TRUE(s->atEnd());
  EXPECT_EQ(errorRaisedBy([&] { s->readByte(); }), eEndOfFile);

  s->toStart();  // the block's first byte, before the start
  EXPECT_EQ(s->position(), 0u);
  EXPECT_EQ(s->readByte(), block[0]);
}

TEST(KvFlatMemStreamTest, MoveToStaysWithinTheEnd) {
  const struct {
    int64_t offset;
    KvStreamBuf::SeekOrigin origin;
    uint64_t target;  // unused when an error is expected
    KvResult error;
  } cases[] = {
      {0, KvStreamBuf::kBegin, 0, eOk},
      {60, KvStreamBuf::kBegin, 60, eOk},
      {61, KvStreamBuf::kBegin, 0, eEndOfFile},
      {-5, KvStreamBuf::kCurrent, 15, eOk},
      {40, KvStreamBuf::kCurrent, 60, eOk},
      {41, KvStreamBuf::kCurrent, 0, eEndOfFile},
      {-21, KvStreamBuf::kCurrent, 0, eEndOfFile},
      {-60, KvStreamBuf::kEnd, 0, eOk},
      {-1, KvStreamBuf::kEnd, 59, eOk},
      {1, KvStreamBuf::kEnd, 0, eEndOfFile},
      {-61, KvStreamBuf::kEnd, 0, eEndOfFile},
      {0, KvStreamBuf::SeekOrigin(3), 0, eInvalidInput},
  };
  std::vector<uint8_t> block = pattern(0, 100);
  KvFlatMemStreamPtr s = KvFlatMemStream::createNew(block.data(), 50, 10);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << " from " << c.origin);
    s->moveTo(20, KvStreamBuf::kBegin);
    const KvResult raised =
        errorRaisedBy([&] { EXPECT_EQ(s->moveTo(c.offset, c.origin), c.target); });
    EXPECT_EQ(raised, c.error);
    const uint64_t expected = c.error == eOk ? c.target : 20;
    EXPECT_EQ(s->position(), expected);
    if (expected < 60) {
      EXPECT_EQ(s->readByte(), block[expected]);
    }
  }
}

TEST(KvFlatMemStreamTest, WritesStayInsideTheEnd) {
  std::vector<uint8_t> block(32, 0);
  KvFlatMemStreamPtr s = KvFlatMemStream::createNew(block.data(), 16, 8);
  const std::vector<uint8_t> data = pattern(0, 17);
  EXPECT_EQ(errorRaisedBy([&] { s->writeBytes(data.data(), 17); }), eEndOfFile);
  EXPECT_EQ(block, std::vector<uint8_t>(32, 0));
  EXPECT_EQ(s->position(), 8u);

  s->writeBytes(data.data(), 15);
  s->writeByte(data[15]);
  EXPECT_TRUE(s->atEnd());
  EXPECT_EQ(errorRaisedBy([&] { s->writeByte(1); }), eEndOfFile);
  EXPECT_EQ(errorRaisedBy([&] { s->writeBytes(data.data(), 1); }), eEndOfFile);
  std::vector<uint8_t> expected(32, 0);
  std::copy(data.begin(), data.begin() + 16, expected.begin() + 8);
  EXPECT_EQ(block, expected);
}

TEST(KvFlatMemStreamTest, CopyRangeToWritesStraightOutOfTheBlock) {
  const struct {
    uint64_t position, start, end;
    KvResult error;
    uint64_t from, to;  // the bytes expected in the destination
    uint64_t positionAfter;
  } cases[] = {
      {30, 0, 0, eOk, 30, 60, 60},  // from the position to the end
      {30, 12, 40, eOk, 12, 40, 40},      {30, 0, 60, eOk, 0, 60, 60},
      {30, 40, 40, eOk, 0, 0, 30},  // empty range
      {30, 45, 40, eOk, 0, 0, 30},  // end before start
      {30, 45, 0, eOk, 0, 0, 30},   // only both 0 mean "to the end"
      {30, 61, 62, eEndOfFile, 0, 0, 30}, {30, 10, 61, eEndOfFile, 0, 0, 30},
  };
  std::vector<uint8_t> block = pattern(0, 100);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "start " << c.start << " end " << c.end);
    KvFlatMemStreamPtr s = KvFlatMemStream::createNew(block.data(), 50, 10);
    s->moveTo(static_cast<int64_t>(c.position), KvStreamBuf::kBegin);
    KvStaticRxObject<Sink> sink(true);
    EXPECT_EQ(errorRaisedBy([&] { s->copyRangeTo(&sink, c.start, c.end); }), c.error);
    EXPECT_EQ(sink.bytes, pattern(c.from, c.to - c.from));
    EXPECT_EQ(s->position(), c.positionAfter);
    if (c.to > c.from) {
      EXPECT_EQ(sink.pieceCount, 1u);
      EXPECT_EQ(sink.firstAddress, block.data() + c.from);
    }
  }
}

// A block of more than 4 GiB, reserved without backing memory: the destination only looks at
// the addresses and counts it is given.
TEST(KvFlatMemStreamTest, CopyRangeToSplitsRangesOf4GiBAndMore) {
  constexpr uint64_t k4GiB = uint64_t(1) << 32;
  constexpr size_t kMapped = size_t(5) << 30;
  void* area =
      mmap(nullptr, kMapped, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (area == MAP_FAILED) GTEST_SKIP() << "no address space for a 5 GiB block";
  auto* block = static_cast<uint8_t*>(area);
  const struct { uint64_t start, end; } cases[] = {{7, 7 + k4GiB + 100}, {0, k4GiB}, {1, kMapped}};
  for (const auto& c : cases) {
    KvFlatMemStreamPtr s = KvFlatMemStream::createNew(block, kMapped, 0);
    KvStaticRxObject<Sink> sink(false);
    s->copyRangeTo(&sink, c.start, c.end);
    EXPECT_EQ(sink.total, c.end - c.start) << c.start;
    EXPECT_EQ(sink.firstAddress, block + c.start);
    EXPECT_TRUE(sink.contiguous);
    EXPECT_EQ(s->position(), c.end);
  }
  munmap(area, kMapped);
}

TEST(KvFlatMemStreamTest, CreateNewRefusesBlocksThatCannotExist) {
  uint8_t byte = 0;
  const uint64_t beyondAddressSpace =
      std::numeric_limits<uintptr_t>::max() - reinterpret_cast<uintptr_t>(&byte) + 1;
  const struct {
    void* block;
    uint64_t length, start;
    KvResult error;
  } cases[] = {
      {&byte, std::numeric_limits<uint64_t>::max(), 1, eInvalidInput},  // start + length wraps
      {&byte, 1, std::numeric_limits<uint64_t>::max(), eInvalidInput},
      {&byte, beyondAddressSpace, 0, eInvalidInput},
      {&byte, 0, beyondAddressSpace, eInvalidInput},
      {nullptr, 5, 0, eInvalidInput},
      {nullptr, 0, 0, eOk},
      {&byte, 1, 0, eOk},
  };
  for (const auto& c : cases)
    EXPECT_EQ(errorRaisedBy([&] { KvFlatMemStream::createNew(c.block, c.length, c.start); }),
              c.error)
        << c.length << " from " << c.start;
}

TEST(KvFlatMemStreamTest, NeitherGrowsNorTruncates) {
  uint8_t block[4] = {1, 2, 3, 4};
  KvFlatMemStreamPtr s = KvFlatMemStream::createNew(block, 4, 0);
  EXPECT_EQ(errorRaisedBy([&] { s->resize(8); }), eNotOpenForWrite);
  EXPECT_EQ(errorRaisedBy([&] { s->truncateHere(); }), eNotApplicable);
  EXPECT_EQ(s->size(), 4u);
  EXPECT_TRUE(s->sourceName().isEmpty());
}

}  // namespace kvflatmemstreamtest
