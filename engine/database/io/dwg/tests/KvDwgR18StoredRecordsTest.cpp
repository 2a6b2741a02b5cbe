#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "KvDwgR18FileInfo.h"

namespace kvdwgr18storedrecordstest {

namespace {

using Entries = std::vector<std::pair<uint64_t, uint64_t>>;
using Sized = std::map<uint64_t, std::pair<uint64_t, uint64_t>>;

Sized sizedRecords(const Entries& entries, uint64_t dataSize) {
  KvDwgR18FileInfo info;
  info.storedRecords.assign({{999, {1, 1}}});  // left from an earlier sizing: must go
  kvdbSizeStoredRecords(info, entries, dataSize);
  Sized sized;
  for (const KvDwgR18StoredRecords::Entry& e : info.storedRecords.entries())
    sized[e.handle] = {e.record.offset, e.record.size};
  return sized;
}

// (handle, offset, size) of every record, by ascending handle.
std::vector<std::vector<uint64_t>> recordsOf(const KvDwgR18StoredRecords& records) {
  std::vector<std::vector<uint64_t>> out;
  for (const auto& e : records.entries())
    out.push_back({e.handle, e.record.offset, e.record.size});
  return out;
}

}  // namespace

// Each record reaches the next one by offset, the last one the end of the data, in whatever
// order the map lists them: in offset order, reversed, or mixed.
TEST(KvDwgR18StoredRecords, EachRecordReachesTheNextOneWhateverTheMapOrder) {
  const struct {
    Entries entries;
    uint64_t dataSize;
    Sized expected;
  } cases[] = {
      {{{1, 0}, {2, 10}, {3, 25}}, 40, {{1, {0, 10}}, {2, {10, 15}}, {3, {25, 15}}}},
      {{{7, 100}, {5, 0}, {6, 60}}, 120, {{5, {0, 60}}, {6, {60, 40}}, {7, {100, 20}}}},
      // A null handle marks no record but still bounds the one before it.
      {{{1, 0}, {0, 8}, {2, 20}}, 30, {{1, {0, 8}}, {2, {20, 10}}}},
      // Records at or past the end of the data are dropped; the one before ends at the end.
      {{{1, 0}, {2, 30}, {3, 50}}, 30, {{1, {0, 30}}}},
      {{}, 10, {}},
  };
  for (const auto& c : cases) {
    Entries entries = c.entries;
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.second < b.second; });
    std::vector<Entries> orders = {entries, Entries(entries.rbegin(), entries.rend())};
    if (entries.size() > 2) {
      Entries mixed = entries;
      std::swap(mixed[0], mixed[1]);
      orders.push_back(mixed);
    }
    for (const Entries& order : orders) {
      SCOPED_TRACE(testing::PrintToString(order));
      EXPECT_EQ(sizedRecords(order, c.dataSize), c.expected);
    }
  }
}

// A map of many interleaved runs of rising offsets, as writers leave them, and records that
// share an offset (a damaged map): each record reaches the next offset, those sharing one keep
// the map's order.
TEST(KvDwgR18StoredRecords, InterleavedRunsAndSharedOffsetsAreSizedInOffsetOrder) {
  for (const size_t runs : {size_t(2), size_t(3), size_t(7), size_t(64)}) {
    SCOPED_TRACE(runs);
    Entries entries;
    const size_t count = 1000;
    // Record k lies at offset 10 k; the map lists them run by run, run r holding k = r mod runs.
    for (size_t r = 0; r < runs; ++r)
      for (size_t k = r; k < count; k += runs)
        entries.emplace_back(k + 1, 10 * k);
    const Sized sized = sizedRecords(entries, 10 * count);
    ASSERT_EQ(sized.size(), count);
    for (const auto& [handle, record] : sized) {
      EXPECT_EQ(record.first, 10 * (handle - 1));
      EXPECT_EQ(record.second, 10u) << handle;
    }
  }
  // Two records at offset 10: the first listed reaches the second (size 0), which reaches 30.
  const Sized shared = sizedRecords({{3, 30}, {1, 0}, {4, 10}, {2, 10}}, 40);
  EXPECT_EQ(shared, (Sized{{1, {0, 10}}, {4, {10, 0}}, {2, {10, 20}}, {3, {30, 10}}}));
}

// Maps in ascending handle order, as files list them, with their records scattered through the
// data: each record reaches the next offset of any record (null handles and records past the
// data included), the last the end of the data, and at a shared offset the record listed last
// takes the distance; the same records listed in another order are sized alike.
TEST(KvDwgR18StoredRecords, MapsInHandleOrderAreSizedAsAnyOtherOrder) {
  std::mt19937 random(48);
  for (const size_t count : {size_t(1), size_t(2), size_t(10), size_t(5000)}) {
    SCOPED_TRACE(count);
    Entries map;
    std::vector<uint64_t> offsets;
    for (size_t k = 0; k < count; ++k)
      offsets.push_back(7 * k + random() % 5);
    std::shuffle(offsets.begin(), offsets.end(), random);
    uint64_t handle = 0;
    for (size_t k = 0; k < count; ++k) {
      handle += 1 + random() % 3;
      map.emplace_back(handle, offsets[k]);
    }
    // Some records past the end of the data.
    const uint64_t dataSize = 7 * count - 7 * (count / 10);
    const std::set<uint64_t> starts(offsets.begin(), offsets.end());
    Sized expected;
    for (const auto& [h, offset] : map) {
      if (offset >= dataSize) continue;
      const auto next = starts.upper_bound(offset);
      const uint64_t end = next == starts.end() ? dataSize : std::min(*next, dataSize);
      expected[h] = {offset, end - offset};
    }
    EXPECT_EQ(sizedRecords(map, dataSize), expected);
    Entries reversed(map.rbegin(), map.rend());
    EXPECT_EQ(sizedRecords(reversed, dataSize), expected);
  }
  const struct {
    const char* what;
    Entries map;
    uint64_t dataSize;
    Sized expected;
  } cases[] = {
      {"a shared offset", {{1, 10}, {2, 0}, {3, 10}}, 30,
       {{1, {10, 0}}, {2, {0, 10}}, {3, {10, 20}}}},
      {"the null handle first", {{0, 5}, {1, 0}, {2, 20}}, 30, {{1, {0, 5}}, {2, {20, 10}}}},
      {"the last record past the data", {{1, 40}, {2, 0}, {3, 90}}, 60,
       {{1, {40, 20}}, {2, {0, 40}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sizedRecords(c.map, c.dataSize), c.expected);
  }
}

TEST(KvDwgR18StoredRecords, RecordsAreSizedByTheNextOffsetAndFoundByHandle) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint64_t, uint64_t>> handleAndOffset;
    uint64_t dataSize;
    std::vector<std::vector<uint64_t>> expected;
  };
  const Case cases[] = {
      {"in file order", {{0x10, 0}, {0x11, 40}, {0x12, 100}}, 130,
       {{0x10, 0, 40}, {0x11, 40, 60}, {0x12, 100, 30}}},
      {"handles out of file order", {{0x30, 100}, {0x10, 0}, {0x20, 40}}, 150,
       {{0x10, 0, 40}, {0x20, 40, 60}, {0x30, 100, 50}}},
      // A handle named twice keeps the record at the later offset.
      {"a handle twice", {{0x10, 0}, {0x11, 40}, {0x10, 90}}, 120,
       {{0x10, 90, 30}, {0x11, 40, 50}}},
      {"the null handle and an offset past the data", {{0, 0}, {0x10, 10}, {0x11, 200}}, 50,
       {{0x10, 10, 40}}},
      {"nothing", {}, 10, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvDwgR18FileInfo info;
    kvdbSizeStoredRecords(info, c.handleAndOffset, c.dataSize);
    EXPECT_EQ(recordsOf(info.storedRecords), c.expected);
    EXPECT_EQ(info.storedRecords.size(), c.expected.size());
    for (const auto& e : c.expected) {
      const KvDwgR18StoredRecords::Record* found = info.storedRecords.find(e[0]);
      ASSERT_NE(found, nullptr) << e[0];
      EXPECT_EQ(found->offset, e[1]);
      EXPECT_EQ(found->size, e[2]);
    }
    EXPECT_FALSE(info.storedRecords.contains(0x0F));
    EXPECT_FALSE(info.storedRecords.contains(0x40));
  }
}

TEST(KvDwgR18StoredRecords, UpdatesReplaceAndAddAndErasuresTakeOut) {
  KvDwgR18StoredRecords records;
  records.assign({{0x20, {40, 10}}, {0x10, {0, 40}}, {0x30, {50, 5}}, {0x20, {60, 7}}});
  EXPECT_EQ(recordsOf(records),
            (std::vector<std::vector<uint64_t>>{{0x10, 0, 40}, {0x20, 60, 7}, {0x30, 50, 5}}));
  KvDwgR18StoredRecords written;
  written.assign({{0x05, {70, 3}}, {0x20, {80, 4}}, {0x40, {90, 2}}});
  records.update(written);
  EXPECT_EQ(recordsOf(records), (std::vector<std::vector<uint64_t>>{
                                    {0x05, 70, 3}, {0x10, 0, 40}, {0x20, 80, 4}, {0x30, 50, 5},
                                    {0x40, 90, 2}}));
  records.erase({0x40, 0x10, 0x99});
  EXPECT_EQ(recordsOf(records),
            (std::vector<std::vector<uint64_t>>{{0x05, 70, 3}, {0x20, 80, 4}, {0x30, 50, 5}}));
  EXPECT_EQ(records.find(0x10), nullptr);
  records.clear();
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(records.find(0x05), nullptr);
}

}  // namespace kvdwgr18storedrecordstest
