#include "KvMemoryStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGuid.h"
#include "KvStreamTestSupport.h"
#include "KvTestSupport.h"

namespace kvmemorystreamtest {

using kvstreamtest::pattern;
using kvstreamtest::patternByte;
using kvstreamtest::Sink;
using kvstreamtest::StreamClasses;

using Stream = KvMemoryStreamImpl<>;
using StreamPtr = KvSmartPtr<Stream>;
constexpr uint64_t kPage = 8192;

// A new stream holding the pattern's first size bytes, written in one piece.
StreamPtr streamOf(uint64_t size, uint64_t reserved = 0) {
  StreamPtr s = Stream::createNew();
  s->reserve(reserved);
  const std::vector<uint8_t> data = pattern(0, size);
  s->writeBytes(data.data(), static_cast<uint32_t>(size));
  return s;
}

// Whether the stream's current page is the one the position calls for: the page holding it, or
// none on the boundary behind the last page.
void expectCurrentPageFits(const Stream& s, uint64_t position) {
  const KvMemoryStreamData& d = s.data();
  if (position == d.pageCount() * d.pageSize()) {
    EXPECT_FALSE(d.hasCurrentPage()) << "at " << position;
  } else {
    ASSERT_TRUE(d.hasCurrentPage()) << "at " << position;
    EXPECT_EQ(d.currentPageStart(), position - position % d.pageSize()) << "at " << position;
  }
}

TEST(KvMemoryStreamTest, NewStreamIsEmpty) {
  StreamPtr s = Stream::createNew();
  EXPECT_EQ(s->size(), 0u);
  EXPECT_EQ(s->position(), 0u);
  EXPECT_TRUE(s->atEnd());
  EXPECT_EQ(s->pageSize(), kPage);
  EXPECT_EQ(s->data().pageCount(), 0u);
  EXPECT_EQ(errorRaisedBy([&] { s->readByte(); }), eEndOfFile);
  uint8_t b = 0;
  EXPECT_EQ(errorRaisedBy([&] { s->readBytes(&b, 1); }), eEndOfFile);
  s->readBytes(nullptr, 0);
  s->writeBytes(nullptr, 0);
  EXPECT_EQ(s->data().pageCount(), 0u);
  EXPECT_EQ(s->reserve(0), 0u);
}

enum class Style { whole, byteByByte, pieces };

void writeIn(Stream& s, const std::vector<uint8_t>& data, Style style) {
  switch (style) {
    case Style::whole:
      s.writeBytes(data.data(), static_cast<uint32_t>(data.size()));
      break;
    case Style::byteByByte:
      for (uint8_t b : data)
        s.writeByte(b);
      break;
    case Style::pieces:
      for (size_t i = 0; i < data.size(); i += 1000)
        s.writeBytes(data.data() + i,
                     static_cast<uint32_t>(std::min<size_t>(1000, data.size() - i)));
      break;
  }
}

std::vector<uint8_t> readIn(Stream& s, size_t size, Style style) {
  std::vector<uint8_t> out(size);
  switch (style) {
    case Style::whole:
      s.readBytes(out.data(), static_cast<uint32_t>(size));
      break;
    case Style::byteByByte:
      for (uint8_t& b : out)
        b = s.readByte();
      break;
    case Style::pieces:
      for (size_t i = 0; i < size; i += 1000)
        s.readBytes(out.data() + i, static_cast<uint32_t>(std::min<size_t>(1000, size - i)));
      break;
  }
  return out;
}

TEST(KvMemoryStreamTest, WritesAndReadsAcrossPageBoundaries) {
  const struct {
    uint64_t size;
    uint64_t pages;
  } cases[] = {{1, 1}, {8191, 1}, {8192, 1}, {8193, 2}, {16384, 2}, {20000, 3}};
  for (const auto& c : cases) {
    for (Style style : {Style::whole, Style::byteByByte, Style::pieces}) {
      SCOPED_TRACE(testing::Message() << c.size << " bytes, style " << int(style));
      StreamPtr s = Stream::createNew();
      const std::vector<uint8_t> data = pattern(0, c.size);
      writeIn(*s, data, style);
      EXPECT_EQ(s->position(), c.size);
      EXPECT_EQ(s->size(), c.size);
      EXPECT_TRUE(s->atEnd());
      EXPECT_EQ(s->data().pageCount(), c.pages);
      expectCurrentPageFits(*s, c.size);

      s->toStart();
      EXPECT_EQ(readIn(*s, c.size, style), data);
      EXPECT_EQ(s->position(), c.size);
      expectCurrentPageFits(*s, c.size);
      EXPECT_EQ(errorRaisedBy([&] { s->readByte(); }), eEndOfFile);
    }
  }
}

TEST(KvMemoryStreamTest, AByteBehindAFullPageGoesToANewPage) {
  StreamPtr s = streamOf(kPage);
  ASSERT_FALSE(s->data().hasCurrentPage());
  s->writeByte(0x5A);
  EXPECT_EQ(s->data().pageCount(), 2u);
  EXPECT_EQ(s->data().currentPageStart(), kPage);
  s->moveTo(static_cast<int64_t>(kPage) - 1, KvStreamBuf::kBegin);
  uint8_t two[2];
  s->readBytes(two, 2);
  EXPECT_EQ(two[0], patternByte(kPage - 1));
  EXPECT_EQ(two[1], 0x5A);
}

// Every seek between positions around the page boundaries, from each origin; the rows with
// reserved pages behind the data once lost the current page when seeking to the end.
TEST(KvMemoryStreamTest, MoveToReachesEveryPositionFromEveryPosition) {
  const struct {
    uint64_t size;
    uint64_t reserved;
  } cases[] = {{20000, 0}, {24576, 0}, {20000, 40000}, {10, 20000}, {8192, 16385}};
  const uint64_t positions[] = {0,     1,     8191,  8192,  8193,  16383,
                                16384, 19999, 20000, 24575, 24576, 10};
  for (const auto& c : cases) {
    StreamPtr s = streamOf(c.size, c.reserved);
    for (uint64_t from : positions) {
      if (from > c.size) continue;
      for (uint64_t to : positions) {
        if (to > c.size) continue;
        for (auto origin : {KvStreamBuf::kBegin, KvStreamBuf::kCurrent, KvStreamBuf::kEnd}) {
          SCOPED_TRACE(testing::Message()
                       << "size " << c.size << " reserved " << c.reserved << " from " << from
                       << " to " << to << " origin " << origin);
          s->moveTo(static_cast<int64_t>(from), KvStreamBuf::kBegin);
          const uint64_t base = origin == KvStreamBuf::kBegin     ? 0
                                : origin == KvStreamBuf::kCurrent ? from
                                                                  : c.size;
          EXPECT_EQ(s->moveTo(static_cast<int64_t>(to - base), origin), to);
          EXPECT_EQ(s->position(), to);
          expectCurrentPageFits(*s, to);
          if (to < c.size)
            EXPECT_EQ(s->readByte(), patternByte(to));
          else
            EXPECT_EQ(errorRaisedBy([&] { s->readByte(); }), eEndOfFile);
        }
      }
    }
  }
}

TEST(KvMemoryStreamTest, MoveToRefusesBadTargetsAndKeepsThePosition) {
  const struct {
    int64_t offset;
    KvStreamBuf::SeekOrigin origin;
    KvResult error;
  } cases[] = {
      {20001, KvStreamBuf::kBegin, eEndOfFile},
      {-1, KvStreamBuf::kBegin, eEndOfFile},
      {-101, KvStreamBuf::kCurrent, eEndOfFile},
      {19901, KvStreamBuf::kCurrent, eEndOfFile},
      {1, KvStreamBuf::kEnd, eEndOfFile},
      {-20001, KvStreamBuf::kEnd, eEndOfFile},
      {std::numeric_limits<int64_t>::min(), KvStreamBuf::kEnd, eEndOfFile},
      {0, KvStreamBuf::SeekOrigin(3), eInvalidInput},
      {-1, KvStreamBuf::SeekOrigin(-1), eInvalidInput},
  };
  StreamPtr s = streamOf(20000);
  for (const auto& c : cases) {
    s->moveTo(100, KvStreamBuf::kBegin);
    EXPECT_EQ(errorRaisedBy([&] { s->moveTo(c.offset, c.origin); }), c.error)
        << c.offset << " from " << c.origin;
    EXPECT_EQ(s->position(), 100u);
    EXPECT_EQ(s->readByte(), patternByte(100));
  }
}

TEST(KvMemoryStreamTest, SeekingToTheEndAmongReservedPagesKeepsWritesInPlace) {
  StreamPtr s = Stream::createNew();
  s->reserve(20000);
  const std::vector<uint8_t> data = pattern(0, 15);
  s->writeBytes(data.data(), 10);
  s->moveTo(5, KvStreamBuf::kBegin);
  EXPECT_EQ(s->moveTo(0, KvStreamBuf::kEnd), 10u);
  s->writeBytes(data.data() + 10, 5);
  EXPECT_EQ(s->data().pageCount(), 3u);
  s->toStart();
  EXPECT_EQ(readIn(*s, 15, Style::whole), data);
}

TEST(KvMemoryStreamTest, TruncateHereFreesThePagesBehindTheCurrentOne) {
  const struct {
    uint64_t size;
    uint64_t at;
    uint64_t pagesAfter;
  } cases[] = {
      {20000, 100, 1},   {20000, 0, 1},   {20000, 8192, 2},
      {20000, 20000, 3}, {8192, 8192, 1},  // the last: no current page, nothing changes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes, truncated at " << c.at);
    StreamPtr s = streamOf(c.size);
    s->moveTo(static_cast<int64_t>(c.at), KvStreamBuf::kBegin);
    s->truncateHere();
    EXPECT_EQ(s->size(), c.at);
    EXPECT_EQ(s->position(), c.at);
    EXPECT_TRUE(s->atEnd());
    EXPECT_EQ(s->data().pageCount(), c.pagesAfter);
    EXPECT_EQ(s->reserve(0), c.pagesAfter * kPage);
    EXPECT_EQ(errorRaisedBy([&] { s->readByte(); }), eEndOfFile);
    EXPECT_EQ(
        errorRaisedBy([&] { s->moveTo(static_cast<int64_t>(c.at) + 1, KvStreamBuf::kBegin); }),
        eEndOfFile);

    const std::vector<uint8_t> tail = pattern(1000000, 9000);
    s->writeBytes(tail.data(), static_cast<uint32_t>(tail.size()));
    std::vector<uint8_t> expected = pattern(0, c.at);
    expected.insert(expected.end(), tail.begin(), tail.end());
    s->toStart();
    EXPECT_EQ(readIn(*s, expected.size(), Style::whole), expected);
  }
}

TEST(KvMemoryStreamTest, ReserveAppendsWholePagesAndNeverShrinks) {
  StreamPtr s = Stream::createNew();
  EXPECT_EQ(s->reserve(20000), 24576u);
  EXPECT_EQ(s->data().pageCount(), 3u);
  EXPECT_EQ(s->size(), 0u);
  EXPECT_EQ(s->reserve(100), 24576u);
  EXPECT_EQ(s->reserve(24576), 24576u);
  EXPECT_EQ(s->reserve(24577), 32768u);
  const std::vector<uint8_t> data = pattern(0, 30000);
  s->writeBytes(data.data(), 30000);
  EXPECT_EQ(s->data().pageCount(), 4u);
  s->toStart();
  EXPECT_EQ(readIn(*s, 30000, Style::pieces), data);
}

TEST(KvMemoryStreamTest, ReserveBehindAFullLastPageMakesTheNewPageCurrent) {
  StreamPtr s = streamOf(kPage);
  EXPECT_EQ(s->reserve(kPage + 1), 2 * kPage);
  EXPECT_EQ(s->data().currentPageStart(), kPage);
  s->writeByte(0x77);
  EXPECT_EQ(s->data().pageCount(), 2u);
  s->moveTo(-1, KvStreamBuf::kEnd);
  EXPECT_EQ(s->readByte(), 0x77);
}

TEST(KvMemoryStreamTest, ReserveRefusesSizesNoAddressSpaceHolds) {
  StreamPtr s = streamOf(100);
  for (uint64_t size : {std::numeric_limits<uint64_t>::max(), uint64_t(1) << 63}) {
    EXPECT_EQ(errorRaisedBy([&] { s->reserve(size); }), eOutOfMemory) << size;
    EXPECT_EQ(s->data().pageCount(), 1u);
  }
  EXPECT_EQ(s->size(), 100u);
}

TEST(KvMemoryStreamTest, CreateNewUsesTheGivenPageSize) {
  StreamClasses classes;
  for (uint32_t pageSize : {256u, 1024u, 2048u, 8192u}) {
    KvMemoryStreamPtr s = KvMemoryStream::createNew(pageSize);
    EXPECT_EQ(s->pageSize(), pageSize);
    const std::vector<uint8_t> data = pattern(0, 3 * pageSize + 1);
    s->writeBytes(data.data(), static_cast<uint32_t>(data.size()));
    EXPECT_EQ(s->reserve(0), 4u * pageSize) << pageSize;
    s->moveTo(pageSize, KvStreamBuf::kBegin);
    EXPECT_EQ(s->readByte(), patternByte(pageSize));
    std::vector<uint8_t> back(data.size());
    s->toStart();
    s->readBytes(back.data(), static_cast<uint32_t>(back.size()));
    EXPECT_EQ(back, data) << pageSize;
  }
}

TEST(KvMemoryStreamTest, PageSizeIsFixedOncePagesExist) {
  StreamClasses classes;
  EXPECT_EQ(errorRaisedBy([] { KvMemoryStream::createNew(0); }), eInvalidInput);
  StreamPtr s = Stream::createNew();
  EXPECT_EQ(errorRaisedBy([&] { s->setPageSize(0); }), eInvalidInput);
  s->setPageSize(512);
  s->writeByte(1);
  EXPECT_EQ(errorRaisedBy([&] { s->setPageSize(1024); }), eInvalidOpenState);
  s->setPageSize(512);
  EXPECT_EQ(s->pageSize(), 512u);
}

// Random operations on a stream with small pages against a vector with the same contents.
TEST(KvMemoryStreamTest, BehavesLikeAVectorUnderRandomOperations) {
  constexpr uint32_t kSmallPage = 64;
  StreamPtr s = Stream::createNew();
  s->setPageSize(kSmallPage);
  std::vector<uint8_t> model;
  uint64_t at = 0;
  std::mt19937 rng(7);
  auto below = [&](uint64_t n) { return std::uniform_int_distribution<uint64_t>(0, n)(rng); };
  for (int step = 0; step < 4000; ++step) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    switch (below(6)) {
      case 0: {  // write a piece
        const std::vector<uint8_t> piece = pattern(below(1 << 20), below(3 * kSmallPage));
        s->writeBytes(piece.data(), static_cast<uint32_t>(piece.size()));
        if (at + piece.size() > model.size()) model.resize(at + piece.size());
        std::copy(piece.begin(), piece.end(), model.begin() + static_cast<ptrdiff_t>(at));
        at += piece.size();
        break;
      }
      case 1: {  // write a byte
        const uint8_t b = static_cast<uint8_t>(below(255));
        s->writeByte(b);
        if (at == model.size())
          model.push_back(b);
        else
          model[at] = b;
        ++at;
        break;
      }
      case 2: {  // read a piece, possibly past the end
        const uint64_t n = below(3 * kSmallPage);
        std::vector<uint8_t> got(n, 0xEE);
        if (at + n > model.size()) {
          EXPECT_EQ(errorRaisedBy([&] { s->readBytes(got.data(), uint32_t(n)); }), eEndOfFile);
          EXPECT_EQ(got, std::vector<uint8_t>(n, 0xEE));
        } else {
          s->readBytes(got.data(), static_cast<uint32_t>(n));
          EXPECT_TRUE(std::equal(got.begin(), got.end(), model.begin() + ptrdiff_t(at)));
          at += n;
        }
        break;
      }
      case 3: {  // seek, sometimes out of range
        const auto origin = static_cast<KvStreamBuf::SeekOrigin>(below(2));
        const uint64_t base = origin == KvStreamBuf::kBegin     ? 0
                              : origin == KvStreamBuf::kCurrent ? at
                                                                : model.size();
        const uint64_t target = below(model.size() + 2);
        const auto offset = static_cast<int64_t>(target - base);
        if (target > model.size()) {
          EXPECT_EQ(errorRaisedBy([&] { s->moveTo(offset, origin); }), eEndOfFile);
        } else {
          EXPECT_EQ(s->moveTo(offset, origin), target);
          at = target;
        }
        break;
      }
      case 4: {  // read a byte
        if (at == model.size()) {
          EXPECT_EQ(errorRaisedBy([&] { s->readByte(); }), eEndOfFile);
        } else {
          EXPECT_EQ(s->readByte(), model[at]);
          ++at;
        }
        break;
      }
      case 5:  // truncate, rarely, to let the stream grow over many pages
        if (below(10) == 0) {
          s->truncateHere();
          model.resize(at);
        }
        break;
      case 6:
        s->reserve(below(model.size() + 4 * kSmallPage));
        break;
    }
    ASSERT_EQ(s->position(), at);
    ASSERT_EQ(s->size(), model.size());
    ASSERT_EQ(s->atEnd(), at == model.size());
    ASSERT_GE(s->reserve(0), model.size());
    expectCurrentPageFits(*s, at);
  }
  s->toStart();
  EXPECT_EQ(readIn(*s, model.size(), Style::whole), model);
}

TEST(KvMemoryStreamTest, SourceNameIsANewTemporaryNameOnEveryCall) {
  StreamPtr s = Stream::createNew();
  const KvString first = s->sourceName();
  const KvString second = s->sourceName();
  EXPECT_NE(first, second);
  for (const KvString& name : {first, second}) {
    const std::u16string_view v = name.view();
    ASSERT_EQ(v.size(), 13u + 36u + 4u) << testing::PrintToString(name);
    EXPECT_EQ(v.substr(0, 13), u"MemoryStream_");
    EXPECT_EQ(v.substr(49), u".TMP");
    const std::string guidText(v.begin() + 13, v.begin() + 49);
    EXPECT_EQ(KvGuid::fromString(guidText.c_str()).toString(1), KvString(v.substr(13, 36)));
  }
}

TEST(KvMemoryStreamTest, CopyRangeToCopiesTheWholeStreamInPieces) {
  StreamPtr s = streamOf(20000);
  s->toStart();
  KvStaticRxObject<Sink> sink(true);
  s->copyRangeTo(&sink, 0, 0);
  EXPECT_EQ(sink.pieces, (std::vector<uint32_t>{4096, 4096, 4096, 4096, 3616}));
  EXPECT_EQ(sink.bytes, pattern(0, 20000));
  EXPECT_TRUE(s->atEnd());

  // A memory stream over the bare interface as the destination.
  KvSmartPtr<KvMemoryStreamImpl<KvStreamBuf>> copy = KvMemoryStreamImpl<KvStreamBuf>::createNew();
  s->copyRangeTo(copy.get(), 8000, 12000);
  EXPECT_EQ(s->position(), 12000u);
  EXPECT_EQ(copy->size(), 4000u);
  copy->toStart();
  std::vector<uint8_t> back(4000);
  copy->readBytes(back.data(), 4000);
  EXPECT_EQ(back, pattern(8000, 4000));
}

}  // namespace kvmemorystreamtest
