// The data-storage stream of 2013-and-later files as the writer lays it down: read back by the
// reader record for record, its segments where the format puts them, and, for the corpus
// drawings that hold one, the same stream again when made from the stored file's own records.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iostream>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "KvDsDataStorageReader.h"
#include "KvDsDataStorageTestSupport.h"
#include "KvDsDataStorageWriter.h"
#include "KvDsDatabaseStorage.h"
#include "KvDsPreparedSchemas.h"
#include "KvDsRecordIndex.h"
#include "KvError.h"

namespace kvdsdatastoragewritertest {

namespace {

using kvdstest::Bytes;
using kvdstest::storedSection;
using kvdstest::streamOf;
namespace fs = std::filesystem;

constexpr uint64_t kThreshold = 0x40000;
constexpr uint64_t kPage = 0xFFFB0;

uint32_t word(const Bytes& s, size_t at) {
  uint32_t v;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}

uint64_t word64(const Bytes& s, size_t at) {
  uint64_t v;
  std::memcpy(&v, s.data() + at, 8);
  return v;
}

Bytes dataOf(size_t size, uint8_t seed) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i)
    b[i] = uint8_t(seed + i * 7 + (i >> 9));
  return b;
}

KvResult readInto(const Bytes& bytes, KvDsRecordIndex& index) {
  try {
    kvdsReadDataStorage(*streamOf(bytes), index);
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

// A segment as segidx locates it.
struct Segment {
  std::string name;
  uint64_t offset = 0;
  uint32_t size = 0;
  uint32_t words[8] = {};  // the header's words from offset 8 to 36
  Bytes body;              // after the header, padding included
};

struct Stream {
  uint32_t header[14] = {};
  std::vector<Segment> segments;  // by segment index
};

Stream parse(const Bytes& s) {
  Stream out;
  for (int i = 0; i < 14; ++i)
    out.header[i] = word(s, size_t(i) * 4);
  const uint64_t segIdx = out.header[6];
  for (uint32_t i = 0; i < out.header[8]; ++i) {
    Segment seg;
    seg.offset = word64(s, segIdx + 48 + 12 * i);
    seg.size = word(s, segIdx + 48 + 12 * i + 8);
    if (seg.size != 0) {
      seg.name.assign(reinterpret_cast<const char*>(s.data() + seg.offset + 2), 6);
      for (int w = 0; w < 8; ++w)
        seg.words[w] = word(s, seg.offset + 8 + 4 * size_t(w));
      seg.body.assign(s.begin() + ptrdiff_t(seg.offset + 48),
                      s.begin() + ptrdiff_t(seg.offset + seg.size));
    }
    out.segments.push_back(seg);
  }
  return out;
}

// A schema as a file describes it, its attribute instances given by what they hold (first,
// second word, attribute schema name) rather than by their positions in the stream.
struct Instance {
  uint32_t first, second;
  std::string attributeSchema;
  bool operator==(const Instance&) const = default;
};
struct PropertyShape {
  uint32_t kind = 0, type = 0, extra = 0;
  std::string name;
  std::vector<Bytes> values;
  std::vector<Instance> instances;  // the values of a handle property refer to instances
  bool operator==(const PropertyShape&) const = default;
};
struct SchemaShape {
  std::vector<Instance> instances;
  std::vector<PropertyShape> properties;
  bool operator==(const SchemaShape&) const = default;
};

std::vector<std::string> nameTable(const Bytes& s, uint64_t segment) {
  size_t at = segment + 16 * size_t(word(s, segment + 32));
  const uint32_t count = word(s, at);
  at += 4;
  std::vector<std::string> names;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t end = size_t(std::find(s.begin() + ptrdiff_t(at), s.end(), 0) - s.begin());
    names.emplace_back(reinterpret_cast<const char*>(s.data() + at), end - at);
    at = end + 1;
  }
  return names;
}

// Every schema of the stream by name, read through schidx and the schdat segments it names.
std::map<std::string, SchemaShape> schemasOf(const Bytes& s) {
  const Stream stream = parse(s);
  const uint64_t schIdx = stream.segments.at(stream.header[9]).offset;
  const std::vector<std::string> schemaNames = nameTable(s, schIdx);
  size_t at = schIdx + 48;
  const uint32_t schemaCount = word(s, at);
  at += 8;
  std::vector<std::array<uint32_t, 3>> schemaEntries(schemaCount);
  for (auto& e : schemaEntries) {
    e = {word(s, at), word(s, at + 4), word(s, at + 8)};
    at += 12;
  }
  at += 8;
  const uint32_t attributeCount = word(s, at);
  at += 8;
  std::vector<Instance> instances;
  for (uint32_t i = 0; i < attributeCount; ++i, at += 12) {
    const uint64_t body = stream.segments.at(word(s, at)).offset + 48 + word(s, at + 4);
    const uint32_t attributeSchema = word(s, at + 8);
    instances.push_back({word(s, body), word(s, body + 4),
                         attributeSchema < schemaNames.size() ? schemaNames[attributeSchema] : ""});
  }
  std::map<std::string, SchemaShape> out;
  for (const auto& [nameAt, segment, offset] : schemaEntries) {
    const uint64_t segmentStart = stream.segments.at(segment).offset;
    const std::vector<std::string> propertyNames = nameTable(s, segmentStart);
    size_t p = segmentStart + 48 + offset;
    auto u16 = [&] {
      const uint32_t v = uint32_t(s[p]) | uint32_t(s[p + 1]) << 8;
      p += 2;
      return v;
    };
    auto u32 = [&] {
      const uint32_t v = word(s, p);
      p += 4;
      return v;
    };
    SchemaShape shape;
    for (uint32_t n = u16(), i = 0; i < n; ++i, p += 8)
      shape.instances.push_back(instances.at(size_t(word64(s, p))));
    for (uint32_t m = u16(), i = 0; i < m; ++i) {
      PropertyShape property;
      property.kind = u32();
      property.name = propertyNames.at(u32());
      if (!(property.kind & 4)) property.type = u32();
      if (property.kind == 1 || property.kind == 8) property.extra = u32();
      const uint32_t count = u16();
      const size_t size = property.kind & 4 ? 0 : property.type == 10 ? 8 : property.type == 7 ? 1 : 0;
      for (uint32_t k = 0; k < count; ++k, p += size) {
        if (property.type == 10)
          property.instances.push_back(instances.at(size_t(word64(s, p))));
        else
          property.values.emplace_back(s.begin() + ptrdiff_t(p), s.begin() + ptrdiff_t(p + size));
      }
      shape.properties.push_back(property);
    }
    out[schemaNames.at(nameAt)] = shape;
  }
  return out;
}

using Records = std::multimap<uint64_t, Bytes>;

KvDsRecordIndex indexOf(const Records& solids, const Records& thumbnails) {
  KvDsRecordIndex index;
  for (const auto& [handle, bytes] : solids)
    index.add(KvDsRecordIndex::kSolidSchema, KvDbHandle(handle), bytes);
  for (const auto& [handle, bytes] : thumbnails)
    index.add(KvDsRecordIndex::kThumbnailSchema, KvDbHandle(handle), bytes);
  return index;
}

TEST(KvDsDataStorageWriter, EveryRecordReadsBackByteForByteUnderItsHandleAndSchema) {
  const struct {
    const char* what;
    Records solids, thumbnails;
  } cases[] = {
      {"nothing", {}, {}},
      {"one small solid", {{0x2F, dataOf(5, 1)}}, {}},
      {"empty data", {{0x30, Bytes()}}, {}},
      {"inline up to the threshold", {{0x31, dataOf(kThreshold, 2)}}, {}},
      {"one byte more is a blob", {{0x32, dataOf(kThreshold + 1, 3)}}, {}},
      {"a blob of three pages", {{0x33, dataOf(3 * kPage + 5, 4)}}, {}},
      {"solids and thumbnails",
       {{0x40, dataOf(300, 5)}, {0x1234567890ULL, dataOf(kThreshold + 9, 6)}, {0x41, dataOf(7, 7)}},
       {{0x22, dataOf(64, 8)}, {0x23, dataOf(kThreshold * 2, 9)}}},
      {"thumbnails only", {}, {{0x22, dataOf(10, 10)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes stream = kvdsDataStorageBytes(indexOf(c.solids, c.thumbnails));
    KvDsRecordIndex back;
    ASSERT_EQ(readInto(stream, back), eOk);
    EXPECT_EQ(back.records(KvDsRecordIndex::kSolidSchema), c.solids);
    EXPECT_EQ(back.records(KvDsRecordIndex::kThumbnailSchema), c.thumbnails);
    // Written again from what was read: the same bytes.
    EXPECT_EQ(kvdsDataStorageBytes(back), stream);
  }
}

TEST(KvDsDataStorageWriter, AStreamWithoutRecordsHasEverySegmentInItsPlaceAndSegIdxLast) {
  const Bytes s = kvdsDataStorageBytes(KvDsRecordIndex());
  const Stream stream = parse(s);
  EXPECT_EQ(stream.header[0], 0x6472616Au);
  EXPECT_EQ(stream.header[1], 128u);
  EXPECT_EQ(stream.header[8], 8u);   // entries
  EXPECT_EQ(stream.header[9], 6u);   // schidx
  EXPECT_EQ(stream.header[10], 4u);  // datidx
  EXPECT_EQ(stream.header[11], 7u);  // search
  EXPECT_EQ(stream.header[13], s.size());
  EXPECT_EQ(Bytes(s.begin() + 56, s.begin() + 128), Bytes(72, 0));
  const char* names[] = {"", "segidx", "_data_", "_data_", "datidx", "schdat", "schidx", "search"};
  ASSERT_EQ(stream.segments.size(), 8u);
  EXPECT_EQ(stream.segments[0].offset, 0u);
  EXPECT_EQ(stream.segments[0].size, 0u);
  for (uint32_t i = 1; i < 8; ++i) {
    SCOPED_TRACE(i);
    const Segment& seg = stream.segments[i];
    EXPECT_EQ(seg.name, names[i]);
    EXPECT_EQ(seg.words[0], i);        // its index
    EXPECT_EQ(seg.words[2], seg.size);  // its size
    EXPECT_EQ(seg.offset % 64, 0u);
    EXPECT_EQ(seg.size % 64, 0u);
    EXPECT_EQ(word(s, seg.offset) & 0xFFFF, 0xD5ACu);
  }
  // segidx closes the stream: 8 entries of 12 bytes after the header, padded to 192.
  EXPECT_EQ(stream.segments[1].size, 192u);
  EXPECT_EQ(stream.segments[1].offset + 192, s.size());
  // An empty _data_ segment: 16 bytes of reserved entries, its data area at 64, size 64.
  EXPECT_EQ(stream.segments[2].size, 64u);
  EXPECT_EQ(stream.segments[2].words[7], 4u);
  EXPECT_EQ(Bytes(stream.segments[2].body.begin(), stream.segments[2].body.begin() + 16),
            Bytes(16, 'b'));
  // The search segment: one entry per data schema (solids first), no records, one empty table.
  const Bytes& search = stream.segments[7].body;
  EXPECT_EQ(word(search, 0), 2u);
  EXPECT_EQ(word(search, 4), 1u);
  EXPECT_EQ(word64(search, 8), 0u);
  EXPECT_EQ(word(search, 16), 1u);
  EXPECT_EQ(word(search, 28), 0u);
}

TEST(KvDsDataStorageWriter, RecordsGoInlineUpToTheThresholdAndIntoFullPagesBeyond) {
  const Bytes small = dataOf(5, 1), large = dataOf(3 * kPage + 5, 2);
  const Bytes s = kvdsDataStorageBytes(indexOf({{0x2F, small}, {0x30, large}}, {}));
  const Stream stream = parse(s);
  // The blob's three pages come first (indices 2 to 4), then the solids' _data_ (5).
  const uint64_t pageSizes[] = {kPage, kPage, kPage + 5};
  for (uint32_t page = 0; page < 3; ++page) {
    SCOPED_TRACE(page);
    const Segment& seg = stream.segments[2 + page];
    EXPECT_EQ(seg.name, "blob01");
    EXPECT_EQ(seg.words[1], 1u);   // blob flag
    EXPECT_EQ(seg.words[2], 48u);  // the size word of a blob page
    EXPECT_EQ(seg.words[7], page);
    EXPECT_EQ(word64(seg.body, 0), large.size());
    EXPECT_EQ(word64(seg.body, 8), page * kPage);
    EXPECT_EQ(word64(seg.body, 24), pageSizes[page]);
  }
  EXPECT_EQ(stream.segments[2].size, 0x100000u) << "a full page needs no padding";
  const Segment& data = stream.segments[5];
  ASSERT_EQ(data.name, "_data_");
  // Two entries: an entry area of 48 bytes; the data area at 96 from the segment's start.
  EXPECT_EQ(data.words[7], 6u);
  const size_t area = 96 - 48;
  EXPECT_EQ(word(data.body, 0), 20u);
  EXPECT_EQ(word64(data.body, 4 + 4), 0x2Fu);
  EXPECT_EQ(word(data.body, 16), 0u);
  EXPECT_EQ(word(data.body, area), 5u);
  EXPECT_EQ(Bytes(data.body.begin() + area + 4, data.body.begin() + area + 9), small);
  EXPECT_EQ(word(data.body, 20 + 16), 9u);
  const size_t blob = area + 9;
  EXPECT_EQ(word(data.body, blob), 0xBB106BB1u);
  EXPECT_EQ(word64(data.body, blob + 4), large.size());
  EXPECT_EQ(word(data.body, blob + 12), 3u);       // pages
  EXPECT_EQ(word(data.body, blob + 16), 8u * 3 + 32);
  EXPECT_EQ(word(data.body, blob + 20), kPage);     // regular page
  EXPECT_EQ(word(data.body, blob + 24), kPage + 5);  // last page
  for (uint32_t page = 0; page < 3; ++page) {
    EXPECT_EQ(word(data.body, blob + 36 + 8 * page), 2 + page);
    EXPECT_EQ(word(data.body, blob + 40 + 8 * page), pageSizes[page]);
  }
}

// The search segment carries the list it is given, whatever it holds, and a read that asks for
// it gives it back; an entry without handle tables takes its count, a reserved word and nothing
// more, and the next entry follows right after.
TEST(KvDsDataStorageWriter, TheSearchListGoesThroughTheStreamAsItIs) {
  using Entry = KvDs::SearchSchemaEntry;
  const KvDsRecordIndex index =
      indexOf({{0x2F, dataOf(5, 1)}, {0x30, dataOf(9, 2)}}, {{0x22, dataOf(3, 3)}});
  // The bytes of two entries, the first with one record number and no handle tables.
  Bytes twoWithoutTables;
  auto add = [&twoWithoutTables](uint64_t v, int n) {
    for (int i = 0; i < n; ++i)
      twoWithoutTables.push_back(uint8_t(v >> (8 * i)));
  };
  add(2, 4);
  using Words = std::vector<std::pair<uint64_t, int>>;  // value, size in bytes
  for (const auto& [value, size] : Words{{3, 4}, {1, 8}, {5, 8}, {0, 4}, {0, 4}})
    add(value, size);  // schema 3, one record number (5), no tables, reserved word
  for (const auto& [value, size] : Words{{4, 4}, {0, 8}, {0, 4}, {0, 4}})
    add(value, size);  // schema 4, no record numbers, no tables, reserved word
  twoWithoutTables.resize(128 - 48, 'p');
  const struct {
    const char* what;
    std::vector<Entry> list;
    Bytes body;  // the segment after its header, when checked
  } cases[] = {
      {"none", {}, {}},
      {"the list a save makes", KvDs::kvdsMakeSearchList(index), {}},
      {"entries without handle tables", {{3, {5}, {}}, {4, {}, {}}}, twoWithoutTables},
      {"two handle tables",
       {{1, {0, 1, 2}, {{{0x2F, {0}}, {0x30, {1, 2}}}, {{0x1234567890, {}}}}}, {0, {7}, {{}}}},
       {}},
  };
  std::vector<KvDs::SchemaPtr> schemas;
  std::vector<KvDs::AttributeInstance> instances;
  KvDs::kvdsMakeBuiltinSchemas(schemas, instances);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes s = kvdsDataStorageBytes(index, schemas, instances, c.list);
    const Stream stream = parse(s);
    const Segment& search = stream.segments.at(stream.header[11]);
    EXPECT_EQ(search.name, "search");
    if (!c.body.empty()) EXPECT_EQ(search.body, c.body);
    KvDsRecordIndex back;
    std::vector<Entry> list = {{9, {9}, {}}};
    kvdsReadDataStorage(*streamOf(s), back, false, nullptr, &list);
    EXPECT_EQ(list, c.list);
    EXPECT_EQ(back.records(KvDsRecordIndex::kSolidSchema),
              index.records(KvDsRecordIndex::kSolidSchema));
    EXPECT_EQ(kvdsDataStorageBytes(back, schemas, instances, list), s);
  }
}

void put32(Bytes& s, size_t at, uint32_t v) { std::memcpy(s.data() + at, &v, 4); }

TEST(KvDsDataStorageWriter, DamagedStreamsFailWithAReadErrorAndNeverReadPastTheirEnd) {
  const Bytes good = kvdsDataStorageBytes(
      indexOf({{0x2F, dataOf(5, 1)}, {0x30, dataOf(kThreshold + 1, 2)}}, {{0x22, dataOf(9, 3)}}));
  const Stream stream = parse(good);
  // Segments: 2 blob01, 3 and 4 _data_, 5 datidx, 6 schdat, 7 schidx, 8 search.
  const size_t segIdx = stream.header[6], datIdx = stream.segments[5].offset;
  const size_t schIdx = stream.segments[7].offset, solids = stream.segments[3].offset;
  const size_t blobRecord = solids + 16 * stream.segments[3].words[7] + 4 + 5;
  const struct {
    const char* what;
    size_t at;
    uint32_t value;
    KvResult code;
  } cases[] = {
      {"segidx beyond the end", 24, uint32_t(good.size()), eDwgObjectImproperlyRead},
      {"more segidx entries than bytes", 32, 0x10000000, eDwgObjectImproperlyRead},
      {"schidx names no segment", 36, 99, eInvalidIndex},
      {"datidx names no segment", 40, 99, eInvalidIndex},
      {"a segment beyond the end", segIdx + 48 + 12 * 5, uint32_t(good.size() + 64),
       eDwgObjectImproperlyRead},
      {"more datidx entries than bytes", datIdx + 48, 0x01000000, eDwgObjectImproperlyRead},
      {"a record in no segment", datIdx + 48 + 8, 99, eInvalidIndex},
      {"more schemas than bytes", schIdx + 48, 0x01000000, eDwgObjectImproperlyRead},
      {"a schema without a name", schIdx + 48 + 8, 77, eInvalidIndex},
      {"more blob pages than bytes", blobRecord + 12, 0x08000000, eDwgObjectImproperlyRead},
      {"a blob larger than the stream", blobRecord + 4, 0x7FFFFFFF, eDwgObjectImproperlyRead},
      {"a blob page in no segment", blobRecord + 36, 99, eInvalidIndex},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes damaged = good;
    put32(damaged, c.at, c.value);
    KvDsRecordIndex index;
    EXPECT_EQ(readInto(damaged, index), c.code);
  }
  // Cut anywhere: a read error or, cut only in the padding that ends the stream, every record.
  KvDsRecordIndex whole;
  ASSERT_EQ(readInto(good, whole), eOk);
  for (size_t cut = 0; cut < good.size(); cut += 61) {
    KvDsRecordIndex index;
    const KvResult code = readInto(Bytes(good.begin(), good.begin() + ptrdiff_t(cut)), index);
    if (code == eOk) {
      EXPECT_GT(cut, good.size() - 64) << "only segidx's padding may be missing";
      EXPECT_EQ(index.records(KvDsRecordIndex::kSolidSchema),
                whole.records(KvDsRecordIndex::kSolidSchema));
    } else {
      EXPECT_TRUE(code == eDwgObjectImproperlyRead || code == eInvalidIndex) << cut << " " << code;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The corpus

fs::path corpusFolder() {
  const fs::path here = fs::path(__FILE__).parent_path();
  const fs::path beside = here / "../../../../../../shared/corpus-dev/dwg";
  if (fs::exists(beside)) return beside;
  return "/work/shared/corpus-dev/dwg";
}

TEST(KvDsDataStorageCorpus, EachStoredStreamIsWrittenAgainFromItsOwnRecords) {
  const fs::path folder = corpusFolder();
  if (!fs::is_directory(folder)) GTEST_SKIP() << "no development corpus at " << folder;
  int streams = 0, schemas = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("AC1027_", 0) != 0 && name.rfind("AC1032_", 0) != 0) continue;
    SCOPED_TRACE(name);
    const Bytes stored = storedSection(entry.path());
    if (stored.empty()) continue;
    ++streams;
    KvDsRecordIndex index;
    ASSERT_EQ(readInto(stored, index), eOk);
    const Bytes written = kvdsDataStorageBytes(index);
    KvDsRecordIndex back;
    ASSERT_EQ(readInto(written, back), eOk);
    EXPECT_EQ(back.records(KvDsRecordIndex::kSolidSchema),
              index.records(KvDsRecordIndex::kSolidSchema));
    EXPECT_EQ(back.records(KvDsRecordIndex::kThumbnailSchema),
              index.records(KvDsRecordIndex::kThumbnailSchema));
    // Which segments a stream has and where depends on the saves that made it; the schemas
    // and their attributes do not, once the numbering of the attribute instances is resolved.
    const std::map<std::string, SchemaShape> storedSchemas = schemasOf(stored);
    const std::map<std::string, SchemaShape> ours = schemasOf(written);
    EXPECT_EQ(ours.size(), 6u);
    for (const auto& [schemaName, shape] : storedSchemas) {
      SCOPED_TRACE(schemaName);
      ASSERT_EQ(ours.count(schemaName), 1u);
      EXPECT_EQ(ours.at(schemaName), shape);
      ++schemas;
    }
    std::cout << "[ corpus   ] " << name << ": "
              << index.records(KvDsRecordIndex::kSolidSchema).size() << " solid records, "
              << index.records(KvDsRecordIndex::kThumbnailSchema).size() << " thumbnails, "
              << storedSchemas.size() << " schemas\n";
  }
  std::cout << "[ corpus   ] " << streams << " data-storage streams, " << schemas
            << " schemas the same as ours\n";
  EXPECT_GT(schemas, 0);
}

}  // namespace

}  // namespace kvdsdatastoragewritertest
