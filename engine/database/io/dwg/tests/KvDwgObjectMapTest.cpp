#include "KvDwgObjectMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "KvDwgCrc.h"
#include "KvDwgFileFormat.h"
#include "KvDwgFileWriter.h"
#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvMemoryStream.h"
#include "KvRxRuntime.h"
#include "KvTestSupport.h"

namespace kvdwgobjectmaptest {

namespace {

std::vector<uint8_t> encodeSigned(int64_t v) {
  uint8_t b[10];
  const size_t n = kvdbEncodeModularChar(v, b);
  return {b, b + n};
}

std::vector<uint8_t> encodeUnsigned(uint64_t v) {
  uint8_t b[10];
  const size_t n = kvdbEncodeUnsignedModularChar(v, b);
  return {b, b + n};
}

std::vector<uint8_t> contentOf(KvMemoryStream& s) {
  std::vector<uint8_t> bytes(size_t(s.size()));
  s.moveTo(0, KvStreamBuf::kBegin);
  if (!bytes.empty()) s.readBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

KvSmartPtr<KvMemoryStream> streamOf(const std::vector<uint8_t>& bytes) {
  auto s = KvMemoryStream::createNew(512);
  if (!bytes.empty()) s->writeBytes(bytes.data(), uint32_t(bytes.size()));
  s->moveTo(0, KvStreamBuf::kBegin);
  return s;
}

// A page as the format frames it: big-endian length (entries + 2), entries, big-endian CRC.
std::vector<uint8_t> page(const std::vector<uint8_t>& entries) {
  std::vector<uint8_t> p;
  const size_t length = entries.size() + 2;
  p.push_back(uint8_t(length >> 8));
  p.push_back(uint8_t(length));
  p.insert(p.end(), entries.begin(), entries.end());
  const uint16_t crc = kvdbCrc16(KvDwgFileFormat::kSectionCrcSeed, p.data(), p.size());
  p.push_back(uint8_t(crc >> 8));
  p.push_back(uint8_t(crc));
  return p;
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

// Memory streams are runtime objects: the runtime runs for each test.
class KvDwgObjectMapTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(kvrxStartRuntime(&services)); }
  void TearDown() override { kvrxStopRuntime(); }
  KvFakeSystemServices services;
};

TEST_F(KvDwgObjectMapTest, ModularCharEncodings) {
  const struct {
    int64_t value;
    std::vector<uint8_t> bytes;
  } signedCases[] = {
      {0, {0x00}},
      {1, {0x01}},
      {63, {0x3F}},
      {64, {0xC0, 0x00}},
      {-1, {0x41}},
      {-63, {0x7F}},
      {-64, {0xC0, 0x40}},
      {8191, {0xFF, 0x3F}},
      {8192, {0x80, 0xC0, 0x00}},
      {-8192, {0x80, 0xC0, 0x40}},
      {100000, {0xA0, 0x8D, 0x06}},
  };
  for (const auto& c : signedCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(encodeSigned(c.value), c.bytes);
    int32_t back = 0;
    EXPECT_EQ(kvdbDecodeModularChar(c.bytes.data(), c.bytes.size(), back), c.bytes.size());
    EXPECT_EQ(back, c.value);
  }
  const struct {
    uint64_t value;
    std::vector<uint8_t> bytes;
  } unsignedCases[] = {
      {0, {0x00}},
      {127, {0x7F}},
      {128, {0x80, 0x01}},
      {0x3FFF, {0xFF, 0x7F}},
      {~uint64_t(0), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
  };
  for (const auto& c : unsignedCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(encodeUnsigned(c.value), c.bytes);
    uint64_t back = 0;
    EXPECT_EQ(kvdbDecodeUnsignedModularChar(c.bytes.data(), c.bytes.size(), back), c.bytes.size());
    EXPECT_EQ(back, c.value);
  }
}

TEST_F(KvDwgObjectMapTest, OverlongOrCutModularCharsNeedRecovery) {
  const std::vector<uint8_t> eleven(11, 0x80);
  const std::vector<uint8_t> seven(7, 0x80);
  uint64_t u = 0;
  int32_t s = 0;
  EXPECT_EQ(errorRaisedBy([&] { kvdbDecodeUnsignedModularChar(eleven.data(), 11, u); }),
            eDwgNeedsRecovery);
  EXPECT_EQ(errorRaisedBy([&] { kvdbDecodeModularChar(seven.data(), 7, s); }), eDwgNeedsRecovery);
  EXPECT_EQ(errorRaisedBy([&] { kvdbDecodeModularChar(seven.data(), 2, s); }), eDwgNeedsRecovery);
  const auto stream = streamOf(eleven);
  EXPECT_EQ(errorRaisedBy([&] { kvdbReadUnsignedModularChar(*stream, u); }), eDwgNeedsRecovery);
}

TEST_F(KvDwgObjectMapTest, ModularShortsUseAsManyWordsAsTheValueNeeds) {
  const struct {
    uint64_t value;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {0, {0x00, 0x00}},
      {0x7FFF, {0xFF, 0x7F}},
      {32768, {0x00, 0x80, 0x01, 0x00}},  // a record of 32768 bytes needs two words
      {0x3FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const auto s = KvMemoryStream::createNew(64);
    kvdbWriteModularShort(*s, c.value);
    EXPECT_EQ(contentOf(*s), c.bytes);
    s->moveTo(0, KvStreamBuf::kBegin);
    EXPECT_EQ(kvdbReadModularShort(*s, 2), c.value);
    uint8_t encoded[10];
    EXPECT_EQ(std::vector<uint8_t>(encoded, encoded + kvdbEncodeModularShort(c.value, encoded)),
              c.bytes);
  }
  // Up to version 27 a third word is never read: the continuation bit of the second is ignored.
  const auto s = streamOf({0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00});
  EXPECT_EQ(kvdbReadModularShort(*s, 2), 0x3FFFFFFFu);
  EXPECT_EQ(s->position(), 4u);
}

// The 256 MB limit on record data holds below version 29 only; from 2010 on, a record goes up to
// what one 32-bit write can carry.
TEST_F(KvDwgObjectMapTest, RecordSizeLimitsDependOnTheVersion) {
  const struct {
    int version;
    uint64_t bytes;
    KvResult result;
  } cases[] = {
      {19, 0x0FFFFFFF, eOk},           {19, 0x10000000, eDataTooLarge},
      {23, 0x10000000, eDataTooLarge}, {25, 0x10000000, eDataTooLarge},
      {27, 0x0FFFFFFF, eOk},           {27, 0x10000000, eDataTooLarge},
      {29, 0x10000000, eOk},           {29, 0x3FFFFFFF, eOk},
      {29, 0x40000000, eOutOfMemory},  {33, 0x10000000, eOk},
      {33, 0x40000000, eOutOfMemory},  {19, 0x40000000, eDataTooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + " " + std::to_string(c.bytes));
    EXPECT_EQ(kvdbObjectRecordSizeResult(c.version, c.bytes), c.result);
  }
}

// A writer's addresses come in the order of the records; the map wants them by handle, each
// once, and an object written again (an incremental save rewrites kept records) keeps its last
// address. Checked against a map filled the same way, with and without slots reserved for the
// handles of the drawing, and with addresses beyond 32 bits among them.
TEST_F(KvDwgObjectMapTest, RecordAddressesComeBackByHandleWithTheLastOfEach) {
  std::mt19937_64 rng(48);
  // Handles in order; shuffled among the first ones; shuffled over the whole 64 bits, each
  // drawn from a pool so that some come again.
  enum Order { kAscending, kShuffled, kWide };
  using Entries = std::vector<std::pair<uint64_t, uint64_t>>;
  for (const bool slotted : {false, true})
    for (const int count : {0, 1, 2, 50, 5000}) {
      std::vector<uint64_t> pool(static_cast<size_t>(count));
      for (uint64_t& h : pool)
        h = rng() | 1;
      for (const Order order : {kAscending, kShuffled, kWide}) {
        SCOPED_TRACE(testing::Message() << count << " order " << int(order) << " slotted "
                                        << slotted);
        KvDwgFileWriter::ObjectAddresses addresses;
        if (slotted) addresses.reserve(1, uint64_t(count) + 1, size_t(count));
        std::map<uint64_t, uint64_t> expected;
        for (int k = 0; k < count; ++k) {
          const uint64_t handle = order == kAscending  ? uint64_t(k) + 1
                                  : order == kShuffled ? rng() % uint64_t(count) + 1
                                                       : pool[rng() % pool.size()];
          // Every seventh record lies beyond 32 bits, and one just below.
          const uint64_t address = k % 7 == 3   ? (uint64_t(1) << 32) + uint64_t(k)
                                   : k % 7 == 5 ? 0xFFFFFFFDu
                                                : uint64_t(k) * 16 + 100;
          addresses.set(handle, address);
          expected[handle] = address;
        }
        const Entries want(expected.begin(), expected.end());
        Entries visited;
        addresses.forEachByHandle(
            [&visited](uint64_t handle, uint64_t address) { visited.emplace_back(handle, address); });
        EXPECT_EQ(visited, want);
        EXPECT_EQ(addresses.byHandle(), want);
        // Asking again, or after more records, goes on from the list as it stands.
        EXPECT_EQ(addresses.byHandle(), want);
        addresses.set(1, 7);
        expected[1] = 7;
        EXPECT_EQ(addresses.byHandle(), (Entries(expected.begin(), expected.end())));
        addresses.clear();
        EXPECT_TRUE(addresses.byHandle().empty());
      }
    }
}

// A handle whose address moves from a slot to the list and back keeps its last one; the map
// written from the slots is the map written from the sorted list.
TEST_F(KvDwgObjectMapTest, SlottedAddressesWriteTheMapOfTheList) {
  KvDwgFileWriter::ObjectAddresses slotted;
  slotted.reserve(1, 3000, 2000);
  std::map<uint64_t, uint64_t> expected;
  const auto set = [&](uint64_t handle, uint64_t address) {
    slotted.set(handle, address);
    expected[handle] = address;
  };
  for (uint64_t h = 2000; h >= 1; --h)
    set(h, h * 40);
  set(5, uint64_t(1) << 40);
  set(6, uint64_t(1) << 40);
  set(6, 12);
  set(4000, 99);
  set(0, 3);
  std::vector<std::pair<uint64_t, uint64_t>> list;
  slotted.forEachByHandle([&list](uint64_t h, uint64_t a) {
    if (h) list.emplace_back(h, a);
  });
  std::vector<std::pair<uint64_t, uint64_t>> want;
  for (const auto& [h, a] : expected)
    if (h) want.emplace_back(h, a);
  EXPECT_EQ(list, want);
  // Through the one-at-a-time writer and through the list: the same bytes.
  const auto written = [](const auto& fill) {
    KvSmartPtr<KvMemoryStream> out = KvMemoryStream::createNew(4096);
    fill(*out);
    std::vector<uint8_t> bytes(size_t(out->size()));
    out->moveTo(0, KvStreamBuf::kBegin);
    if (!bytes.empty()) out->readBytes(bytes.data(), uint32_t(bytes.size()));
    return bytes;
  };
  const auto fromList = written([&](KvStreamBuf& s) { kvdbWriteObjectMap(s, want.data(), want.size()); });
  const auto oneByOne = written([&](KvStreamBuf& s) {
    KvDwgObjectMapWriter map(s);
    for (const auto& [h, a] : list)
      map.add(h, a);
    map.finish();
  });
  EXPECT_EQ(oneByOne, fromList);
  // More than one page of entries.
  EXPECT_GT(fromList.size(), size_t(2032 + 8));
}

// A drawing's handles run from 1 to its seed: its million records' addresses took an entry of
// 16 bytes each and, for the map, a sorted copy as large.
TEST_F(KvDwgObjectMapTest, AddressesOfADrawingsHandlesTakeASlotOfFourBytesEach) {
  constexpr uint64_t kRecords = 100000;
  KvDwgFileWriter::ObjectAddresses addresses;
  addresses.reserve(1, kRecords + 10, kRecords);
  for (uint64_t h = kRecords; h >= 1; --h)
    addresses.set(h, h * 24);
  EXPECT_LE(addresses.heldBytes(), size_t(kRecords + 10) * 4);
  uint64_t next = 1;
  addresses.forEachByHandle([&next](uint64_t h, uint64_t a) {
    EXPECT_EQ(h, next);
    EXPECT_EQ(a, h * 24);
    ++next;
  });
  EXPECT_EQ(next, kRecords + 1);
}

TEST_F(KvDwgObjectMapTest, AHandMadeMapWithNegativeOffsetsReads) {
  // Handles 1, 2, 5 at 0x1000, 0x0F80 (back 128) and 0x0F40 (back 64); second page handle 9.
  const std::vector<uint8_t> first = {0x01, 0x80, 0x20,    // +1, +4096
                                      0x01, 0x80, 0x41,    // +1, -128
                                      0x03, 0xC0, 0x40};   // +3, -64
  const std::vector<uint8_t> second = {0x09, 0x90, 0x10};  // 9 at 0x810 from (0, 0)
  const auto stream = streamOf(page(first) + page(second) + page({}));
  const KvDwgMapEntries entries = kvdbReadObjectMap(*stream, stream->size(), true);
  const KvDwgMapEntries expected = {{1, 0x1000}, {2, 0x0F80}, {5, 0x0F40}, {9, 0x810}};
  EXPECT_EQ(entries, expected);
  EXPECT_EQ(stream->position(), stream->size());
}

TEST_F(KvDwgObjectMapTest, WrittenMapsReadBackWithPagesOfAtMost2032EntryBytes) {
  std::vector<KvDwgMapEntry> entries;
  uint64_t address = 0x2000;
  for (uint64_t h = 1; h <= 3000; ++h) {
    // Growing and shrinking addresses, gaps between handles.
    address = h % 7 == 0 ? address - 300 : address + 90 + h % 50;
    entries.push_back({h * 3 + (h % 5), address});
  }
  const auto stream = KvMemoryStream::createNew(4096);
  kvdbWriteObjectMap(*stream, entries);
  const std::vector<uint8_t> bytes = contentOf(*stream);
  // Walk the pages: every page's length is at most 2034, the last one is empty.
  size_t at = 0;
  int pages = 0;
  size_t lastLength = 0;
  while (at < bytes.size()) {
    const size_t length = size_t(bytes[at]) << 8 | bytes[at + 1];
    EXPECT_LE(length, 2034u);
    const uint16_t crc = kvdbCrc16(KvDwgFileFormat::kSectionCrcSeed, &bytes[at], length);
    EXPECT_EQ(crc, uint16_t(bytes[at + length] << 8 | bytes[at + length + 1]));
    at += length + 2;
    lastLength = length;
    ++pages;
  }
  EXPECT_EQ(at, bytes.size());
  EXPECT_GT(pages, 3);
  EXPECT_EQ(lastLength, 2u);
  stream->moveTo(0, KvStreamBuf::kBegin);
  const KvDwgMapEntries read = kvdbReadObjectMap(*stream, stream->size(), true);
  EXPECT_TRUE(std::equal(read.begin(), read.end(), entries.begin(), entries.end()));
}

TEST_F(KvDwgObjectMapTest, APageFilledToExactly2032BytesClosesThere) {
  // 1016 entries of two bytes each (handle +1, address +1) fill one page exactly.
  std::vector<KvDwgMapEntry> entries;
  for (uint64_t h = 1; h <= 1017; ++h)
    entries.push_back({h, h});
  const auto stream = KvMemoryStream::createNew(4096);
  kvdbWriteObjectMap(*stream, entries);
  const std::vector<uint8_t> bytes = contentOf(*stream);
  ASSERT_GT(bytes.size(), 2040u);
  EXPECT_EQ(size_t(bytes[0]) << 8 | bytes[1], 2034u);
  // The next page starts again from (0, 0): handle 1017 and address 1017 whole.
  const std::vector<uint8_t> second(bytes.begin() + 2036, bytes.end());
  EXPECT_EQ(second, page(encodeUnsigned(1017) + encodeSigned(1017)) + page({}));
}

TEST_F(KvDwgObjectMapTest, AnEmptyMapIsOneEmptyPage) {
  const auto stream = KvMemoryStream::createNew(64);
  kvdbWriteObjectMap(*stream, {});
  EXPECT_EQ(contentOf(*stream), page({}));
  stream->moveTo(0, KvStreamBuf::kBegin);
  EXPECT_TRUE(kvdbReadObjectMap(*stream, stream->size(), true).empty());
}

TEST_F(KvDwgObjectMapTest, DamagedMapsGiveErrors) {
  const std::vector<uint8_t> good = page({0x01, 0x80, 0x01}) + page({});
  std::vector<uint8_t> badCrc = good;
  badCrc[3] ^= 0x01;
  std::vector<uint8_t> tooLong = good;
  tooLong[1] = 0x40;  // the page claims more bytes than the map has
  std::vector<uint8_t> straddling = page({0x01, 0x80});  // an entry cut by its page's end
  const std::vector<uint8_t> cut(good.begin(), good.begin() + 5);
  const std::vector<uint8_t> noClose = page({0x01, 0x80, 0x01});
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    bool checkCrc;
    KvResult code;
  } cases[] = {
      {"good", good, true, eOk},
      {"bad CRC", badCrc, true, eDwgCRCError},
      {"bad CRC unchecked", badCrc, false, eOk},
      {"page longer than the map", tooLong, true, eDwgNeedsRecovery},
      {"entry straddles its page", straddling, false, eDwgNeedsRecovery},
      {"cut inside a page", cut, true, eDwgNeedsRecovery},
      {"no closing page", noClose, true, eDwgNeedsRecovery},
      {"page length below 2", {0x00, 0x01, 0x00, 0x00}, false, eDwgNeedsRecovery},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto stream = streamOf(c.bytes);
    EXPECT_EQ(errorRaisedBy([&] { kvdbReadObjectMap(*stream, stream->size(), c.checkCrc); }),
              c.code);
  }
}

}  // namespace kvdwgobjectmaptest
