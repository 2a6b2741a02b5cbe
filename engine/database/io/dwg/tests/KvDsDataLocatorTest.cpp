// Data-storage records left in the stream behind locators: the same bytes as a whole read, in
// the locator kind that the record's form asks for, none of their data read until a record is
// taken, and damaged positions and sizes refused when the record is registered.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "KvDsDataLocator.h"
#include "KvDsDataStorageReader.h"
#include "KvDsDataStorageTestSupport.h"
#include "KvDsDataStorageWriter.h"
#include "KvDsRecordIndex.h"
#include "KvDwgCountingFile.h"
#include "KvError.h"
#include "KvFlatFiler.h"

namespace kvdsdatalocatortest {

namespace {

using kvdstest::Bytes;
using Records = std::multimap<uint64_t, Bytes>;

constexpr uint64_t kThreshold = 0x40000;
constexpr uint64_t kPage = 0xFFFB0;

Bytes dataOf(size_t size, uint8_t seed) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i)
    b[i] = uint8_t(seed + i * 13 + (i >> 10));
  return b;
}

KvResult errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

KvDsRecordIndex indexOf(const Records& solids, const Records& thumbnails) {
  KvDsRecordIndex index;
  for (const auto& [handle, bytes] : solids)
    index.add(KvDsRecordIndex::kSolidSchema, KvDbHandle(handle), bytes);
  for (const auto& [handle, bytes] : thumbnails)
    index.add(KvDsRecordIndex::kThumbnailSchema, KvDbHandle(handle), bytes);
  return index;
}

// The stream read with its records left in it; the index keeps the stream for them.
KvResult readLocated(KvStreamBuf* stream, KvDsRecordIndex& index) {
  return errorOf([&] {
    index.retainSection(stream, nullptr);
    kvdsReadDataStorage(*stream, index, true);
  });
}

uint32_t word(const Bytes& s, size_t at) {
  uint32_t v;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}

void put32(Bytes& s, size_t at, uint32_t v) { std::memcpy(s.data() + at, &v, 4); }

// The start of segment n, from the stream header and segidx.
size_t segmentStart(const Bytes& s, uint32_t n) { return word(s, word(s, 24) + 48 + 12 * n); }

}  // namespace

TEST(KvDsDataLocator, LocatorsGiveTheBytesOfAWholeReadInTheKindOfTheRecordsForm) {
  struct Case {
    const char* what;
    Records solids, thumbnails;
  };
  const Case cases[] = {
      {"none", {}, {}},
      {"empty and small inline records", {{0x2F, {}}, {0x30, dataOf(5, 1)}}, {{0x22, dataOf(300, 2)}}},
      {"exactly the threshold stays inline", {{0x41, dataOf(kThreshold, 3)}}, {}},
      {"one byte more is a blob of one page", {{0x42, dataOf(kThreshold + 1, 4)}}, {}},
      {"a full page and a byte more are each one page",
       {{0x43, dataOf(kPage, 9)}, {0x44, dataOf(kPage + 1, 10)}}, {}},
      {"a blob of three pages among inline ones",
       {{0x10, dataOf(17, 5)}, {0x11, dataOf(2 * kPage + 5, 6)}, {0x12, dataOf(40, 7)}},
       {{0x13, dataOf(kThreshold + 9, 8)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes stream = kvdsDataStorageBytes(indexOf(c.solids, c.thumbnails));
    KvDsRecordIndex whole;
    ASSERT_EQ(errorOf([&] { kvdsReadDataStorage(*kvdstest::streamOf(stream), whole); }), eOk);
    KvDsRecordIndex located;
    ASSERT_EQ(readLocated(kvdstest::streamOf(stream).get(), located), eOk);
    for (int32_t schema : {KvDsRecordIndex::kSolidSchema, KvDsRecordIndex::kThumbnailSchema}) {
      const Records& want = schema == KvDsRecordIndex::kSolidSchema ? c.solids : c.thumbnails;
      EXPECT_EQ(located.records(schema), whole.records(schema));
      EXPECT_EQ(located.records(schema), want);
      for (const auto& [handle, locator] : located.locators(schema)) {
        const size_t size = want.find(handle)->second.size();
        EXPECT_EQ(locator->size(), size);
        if (size <= kThreshold) {
          EXPECT_NE(dynamic_cast<const KvDs::DataInFileAsRecord*>(locator.get()), nullptr);
        } else {
          const auto* blob = dynamic_cast<const KvDs::DataInFileAsBlob*>(locator.get());
          ASSERT_NE(blob, nullptr);
          EXPECT_EQ(blob->pages().size(), std::max<size_t>(1, size / kPage));
        }
      }
    }
    // Taking reads the record once, from the file; the written stream is the same again.
    for (const auto& [handle, bytes] : c.solids)
      EXPECT_EQ(located.take(KvDsRecordIndex::kSolidSchema, KvDbHandle(handle)), bytes);
    EXPECT_TRUE(located.empty(KvDsRecordIndex::kSolidSchema));
    EXPECT_EQ(kvdsDataStorageBytes(whole), stream);
  }
}

TEST(KvDsDataLocator, NothingOfTheDataIsReadUntilARecordIsTakenAndTheFileOnlyRead) {
  const Bytes big = dataOf(2 * kPage + 100, 9);
  const Bytes small = dataOf(4000, 10);
  const Bytes bytes = kvdsDataStorageBytes(indexOf({{0x51, big}, {0x52, small}}, {}));
  const KvSmartPtr<KvDwgTest::CountingFile> stream = KvDwgTest::CountingFile::create(bytes);
  KvDsRecordIndex index;
  ASSERT_EQ(readLocated(stream.get(), index), eOk);
  EXPECT_LT(stream->bytesRead.load(), 4000u) << "only the indexes and entry tables are read";
  // Reads after the stream's other reads, in any order and position, give the same bytes.
  stream->moveTo(0, KvStreamBuf::kEnd);
  const uint64_t before = stream->bytesRead;
  const KvDsRecordIndex copy = index;  // shares the locators and the stream
  EXPECT_EQ(index.take(KvDsRecordIndex::kSolidSchema, KvDbHandle(0x52)), small);
  EXPECT_EQ(stream->bytesRead - before, small.size());
  EXPECT_EQ(index.take(KvDsRecordIndex::kSolidSchema, KvDbHandle(0x51)), big);
  EXPECT_EQ(copy.records(KvDsRecordIndex::kSolidSchema),
            (Records{{0x51, big}, {0x52, small}}));
}

// Damage is refused alike whether the records are read now or left in the file.
TEST(KvDsDataLocator, DamagedPlacesAndSizesAreRefusedBeforeAnythingIsSizedFromThem) {
  const Bytes good = kvdsDataStorageBytes(
      indexOf({{0x2F, dataOf(5, 1)}, {0x30, dataOf(kThreshold + 1, 2)}}, {{0x22, dataOf(9, 3)}}));
  // Segments: 2 blob01, 3 and 4 _data_; the solids' first record is inline, the second a blob.
  const size_t solids = segmentStart(good, 3);
  const size_t dataArea = solids + 16 * size_t(word(good, solids + 36));
  const size_t blobRecord = dataArea + 4 + 5;
  ASSERT_EQ(word(good, blobRecord), 0xBB106BB1u);
  const size_t page = segmentStart(good, 2);
  const struct {
    const char* what;
    std::vector<std::pair<size_t, uint32_t>> puts;
    KvResult whole, located;
  } cases[] = {
      // The segment's size word lets the span pass any size: only the bytes really there bound it.
      {"an inline size past the stream",
       {{solids + 16, 0xFFFFFFC0}, {dataArea, 0x7FFFFFF0}},
       eDwgObjectImproperlyRead,
       eDwgObjectImproperlyRead},
      // A page's data are as many bytes as its segment says, whatever the page list says.
      {"a page list's size the page does not have", {{blobRecord + 40, 0x7FFFFFF0}}, eOk, eOk},
      {"a page larger than its segment", {{page + 72, 0x7FFFFFF0}}, eDwgObjectImproperlyRead,
       eDwgObjectImproperlyRead},
      {"a blob page in no segment", {{blobRecord + 36, 99}}, eInvalidIndex, eInvalidIndex},
      {"pages holding more than the blob", {{blobRecord + 4, 1}}, eDwgObjectImproperlyRead,
       eDwgObjectImproperlyRead},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes damaged = good;
    for (const auto& [at, value] : c.puts)
      put32(damaged, at, value);
    KvDsRecordIndex whole;
    EXPECT_EQ(errorOf([&] { kvdsReadDataStorage(*kvdstest::streamOf(damaged), whole); }),
              c.whole);
    KvDsRecordIndex located;
    EXPECT_EQ(readLocated(kvdstest::streamOf(damaged).get(), located), c.located);
    // Read either way, the same bytes.
    if (c.whole == eOk && c.located == eOk)
      for (int32_t schema : {KvDsRecordIndex::kSolidSchema, KvDsRecordIndex::kThumbnailSchema})
        EXPECT_EQ(located.records(schema), whole.records(schema));
  }
  // A located record needs the stream it lies in.
  KvDsRecordIndex index;
  EXPECT_EQ(errorOf([&] {
              index.registerLocatedRecord(KvDsRecordIndex::kSolidSchema, KvDbHandle(1), 0, 4);
            }),
            eNotApplicable);
  const KvDs::DataInFileAsRecord outside(good.size() - 2, 4);
  KvStaticRxObject<KvFlatFiler> filer;
  EXPECT_EQ(errorOf([&] { outside.data(&filer); }), eNotApplicable);
  filer.attachStream(kvdstest::streamOf(good).get(), KvDb::kDwgAC1032);
  EXPECT_EQ(errorOf([&] { outside.data(&filer); }), eDwgObjectImproperlyRead);
}

}  // namespace kvdsdatalocatortest
