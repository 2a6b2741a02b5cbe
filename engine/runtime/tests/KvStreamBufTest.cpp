#include "KvStreamBuf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvFlatMemStream.h"
#include "KvMemoryStream.h"
#include "KvRxClass.h"
#include "KvStreamTestSupport.h"
#include "KvTestSupport.h"

namespace kvstreambuftest {

using kvstreamtest::pattern;
using kvstreamtest::Sink;
using kvstreamtest::StreamClasses;

// Only what the interface cannot supply itself.
class Bare : public KvStreamBuf {};

// A stream over a vector that supplies the primitives alone; every other operation is the
// interface's default.
class VectorStream : public KvStreamBuf {
 public:
  explicit VectorStream(std::vector<uint8_t> initial) : bytes(std::move(initial)) {}

  uint64_t size() override { return bytes.size(); }
  uint64_t moveTo(int64_t offset, SeekOrigin origin) override {
    const uint64_t base = origin == kBegin ? 0 : origin == kCurrent ? at : bytes.size();
    const uint64_t target = base + static_cast<uint64_t>(offset);
    if (target > bytes.size()) kvThrowError(eEndOfFile);
    return at = target;
  }
  void readBytes(void* buffer, uint32_t count) override {
    if (count > bytes.size() - at) kvThrowError(eEndOfFile);
    std::memcpy(buffer, bytes.data() + at, count);
    at += count;
  }
  void writeBytes(const void* buffer, uint32_t count) override {
    if (at + count > bytes.size()) bytes.resize(at + count);
    std::memcpy(bytes.data() + at, buffer, count);
    at += count;
  }

  std::vector<uint8_t> bytes;
  uint64_t at = 0;
};

// Reports the size it is given and serves reads without storing or producing bytes, so that
// ranges of several GiB cost neither memory nor time for filling.
class HugeSource : public KvStreamBuf {
 public:
  explicit HugeSource(uint64_t size) : size_(size) {}
  uint64_t size() override { return size_; }
  uint64_t moveTo(int64_t offset, SeekOrigin origin) override {
    const uint64_t base = origin == kBegin ? 0 : origin == kCurrent ? at : size_;
    const uint64_t target = base + static_cast<uint64_t>(offset);
    if (target > size_) kvThrowError(eEndOfFile);
    return at = target;
  }
  void readBytes(void*, uint32_t count) override {
    if (count > size_ - at) kvThrowError(eEndOfFile);
    at += count;
  }
  uint64_t at = 0;

 private:
  uint64_t size_;
};

TEST(KvStreamBufTest, DefaultsOfABareStreamRaiseNotApplicable) {
  KvStaticRxObject<Bare> s;
  uint8_t buffer[4] = {};
  const struct {
    const char* name;
    std::function<void()> call;
  } cases[] = {
      {"size", [&] { s.size(); }},
      {"position", [&] { s.position(); }},
      {"atEnd", [&] { s.atEnd(); }},
      {"truncateHere", [&] { s.truncateHere(); }},
      {"toStart", [&] { s.toStart(); }},
      {"moveTo", [&] { s.moveTo(0, KvStreamBuf::kBegin); }},
      {"readByte", [&] { s.readByte(); }},
      {"readBytes", [&] { s.readBytes(buffer, 4); }},
      {"writeByte", [&] { s.writeByte(1); }},
      {"writeBytes", [&] { s.writeBytes(buffer, 4); }},
      {"copyRangeTo", [&] { s.copyRangeTo(&s, 0, 0); }},
  };
  for (const auto& c : cases)
    EXPECT_EQ(errorRaisedBy(c.call), eNotApplicable) << c.name;
  EXPECT_TRUE(s.sourceName().isEmpty());
  EXPECT_EQ(s.shareMode(), 0);
}

TEST(KvStreamBufTest, DefaultsWorkThroughThePrimitives) {
  KvStaticRxObject<VectorStream> s(pattern(0, 10));
  EXPECT_EQ(s.readByte(), pattern(0, 10)[0]);
  EXPECT_EQ(s.position(), 1u);
  EXPECT_FALSE(s.atEnd());
  s.moveTo(0, KvStreamBuf::kEnd);
  EXPECT_TRUE(s.atEnd());
  EXPECT_EQ(errorRaisedBy([&] { s.readByte(); }), eEndOfFile);
  s.writeByte(0xAB);
  ASSERT_EQ(s.bytes.size(), 11u);
  EXPECT_EQ(s.bytes[10], 0xAB);
  s.toStart();
  EXPECT_EQ(s.position(), 0u);
}

TEST(KvStreamBufTest, CopyRangeToCopiesTheRangeInPiecesOfAtMost4096Bytes) {
  constexpr uint64_t kSize = 10000;
  const struct {
    uint64_t position, start, end;
    uint64_t from, to;  // the bytes expected in the destination
    std::vector<uint32_t> pieces;
    uint64_t positionAfter;
  } cases[] = {
      {0, 0, 0, 0, kSize, {4096, 4096, 1808}, kSize},  // the whole stream
      {300, 0, 0, 300, kSize, {4096, 4096, 1508}, kSize},
      {9000, 100, 0, 100, kSize, {4096, 4096, 1708}, kSize},  // start given: to the size
      {0, 100, 5000, 100, 5000, {4096, 804}, 5000},
      {0, 9999, kSize, 9999, kSize, {1}, kSize},
      {0, 5000, 5000, 0, 0, {}, 5000},  // empty range
      {0, 6000, 5000, 0, 0, {}, 6000},  // end before start
  };
  const std::vector<uint8_t> data = pattern(0, kSize);
  for (const auto& c : cases) {
    KvStaticRxObject<VectorStream> source(data);
    KvStaticRxObject<Sink> sink(true);
    source.moveTo(static_cast<int64_t>(c.position), KvStreamBuf::kBegin);
    source.copyRangeTo(&sink, c.start, c.end);
    SCOPED_TRACE(testing::Message() << "start " << c.start << " end " << c.end);
    EXPECT_EQ(sink.pieces, c.pieces);
    EXPECT_EQ(sink.bytes, std::vector<uint8_t>(data.begin() + c.from, data.begin() + c.to));
    EXPECT_EQ(source.position(), c.positionAfter);
  }
}

TEST(KvStreamBufTest, CopyRangeToRaisesEndOfFileForARangePastTheSize) {
  KvStaticRxObject<VectorStream> source(pattern(0, 100));
  KvStaticRxObject<Sink> sink(false);
  source.moveTo(7, KvStreamBuf::kBegin);
  EXPECT_EQ(errorRaisedBy([&] { source.copyRangeTo(&sink, 101, 102); }), eEndOfFile);
  EXPECT_EQ(source.position(), 7u);
  EXPECT_EQ(errorRaisedBy([&] { source.copyRangeTo(&sink, 50, 101); }), eEndOfFile);
}

// Counts of 2^32 and more once wrapped to short copies (or none at all) when held in 32 bits.
TEST(KvStreamBufTest, CopyRangeToCopiesRangesOf4GiBAndMore) {
  constexpr uint64_t k4GiB = uint64_t(1) << 32;
  const struct {
    uint64_t start, end;
  } cases[] = {
      {5, 5 + k4GiB + 7},
      {2 * k4GiB, 3 * k4GiB},
  };
  for (const auto& c : cases) {
    KvStaticRxObject<HugeSource> source(4 * k4GiB);
    KvStaticRxObject<Sink> sink(false);
    source.copyRangeTo(&sink, c.start, c.end);
    EXPECT_EQ(sink.total, c.end - c.start) << c.start;
    EXPECT_LE(sink.largestPiece, KvStreamBuf::kCopyPieceSize);
    EXPECT_EQ(source.at, c.end);
  }
}

std::string nameOf(const KvRxClass* c) {
  if (!c) return "null";
  const std::u16string_view v = c->className().view();
  return std::string(v.begin(), v.end());
}

TEST(KvStreamBufTest, ClassesRegisterUnderTheirNamesAndParents) {
  {
    StreamClasses classes;
    const struct {
      KvRxClass* c;
      const char* name;
      KvRxClass* parent;
    } cases[] = {
        {KvStreamBuf::staticClass(), "KvStreamBuf", KvRxObject::staticClass()},
        {KvMemoryStream::staticClass(), "KvMemoryStream", KvStreamBuf::staticClass()},
        {KvFlatMemStream::staticClass(), "KvFlatMemStream", KvStreamBuf::staticClass()},
    };
    for (const auto& c : cases) {
      ASSERT_NE(c.c, nullptr) << c.name;
      EXPECT_EQ(nameOf(c.c), c.name);
      EXPECT_EQ(c.c->parentClass(), c.parent) << c.name;
      EXPECT_EQ(errorRaisedBy([&] { c.c->newInstance(); }), eNotApplicable) << c.name;
    }
    EXPECT_EQ(errorRaisedBy(&KvMemoryStream::registerClass), eExtendedError);

    KvMemoryStreamPtr memory = KvMemoryStream::createNew(1024);
    KvFlatMemStreamPtr flat = KvFlatMemStream::createNew(nullptr, 0, 0);
    EXPECT_TRUE(memory->isKindOf(KvStreamBuf::staticClass()));
    EXPECT_TRUE(flat->isKindOf(KvStreamBuf::staticClass()));
    EXPECT_EQ(nameOf(memory->dynamicClass()), "KvMemoryStream");
    EXPECT_EQ(nameOf(flat->dynamicClass()), "KvFlatMemStream");
    EXPECT_TRUE(KvFlatMemStream::query(memory.get()).isNull());
    EXPECT_TRUE(KvMemoryStream::query(flat.get()).isNull());
  }
  EXPECT_EQ(KvStreamBuf::staticClass(), nullptr);
  EXPECT_EQ(KvMemoryStream::staticClass(), nullptr);
  EXPECT_EQ(KvFlatMemStream::staticClass(), nullptr);
  EXPECT_EQ(errorRaisedBy(&KvFlatMemStream::unregisterClass), eNotInitializedYet);
}

}  // namespace kvstreambuftest
