#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "KvDwgR18FileController.h"
#include "KvDwgR18PagedStream.h"
#include "KvDwgR18TestContainer.h"
#include "KvError.h"
#include "KvTestSupport.h"

namespace kvdwgr18mapstest {

namespace {

using namespace KvDwgR18Test;

Bytes entries(std::initializer_list<int64_t> values) {
  Bytes b;
  for (int64_t v : values)
    put32(b, uint32_t(v));
  return b;
}

KvResult readPageMapOf(const Crafted& c, KvDwgR18FileController& reader) {
  FilePtr f = c.file();
  c.attach(reader, f.get());
  return errorRaisedBy([&] { reader.readPageMap(); });
}

TEST(KvDwgR18PageMap, ReadsPagesAndGapsInFileOrder) {
  Crafted c;
  // A gap between pages 1 and 2 shifts everything behind it; free space after the last page;
  // the gap's stored tree links are nonsense and are not used.
  c.pageMap = entries(
      {1, 0xC0, -1, 0x40, 77, 88, 99, 0, 2, 0x100, 3, 0x200, 4, 0x100, -2, 0x20, 5, 5, 5, 0});
  KvDwgR18FileController reader;
  ASSERT_EQ(readPageMapOf(c, reader), eOk);
  const KvDwgR18FileInfo& i = *reader.fileInfo();
  ASSERT_EQ(i.pages.size(), 6u);
  EXPECT_EQ(i.pageIndex.size(), 4u);
  EXPECT_EQ(reader.pageFileOffset(1), 0x100u);
  EXPECT_EQ(reader.pageFileOffset(2), 0x200u);
  EXPECT_EQ(reader.pageFileOffset(3), 0x300u);
  EXPECT_EQ(reader.pageFileOffset(4), 0x500u);
  EXPECT_EQ(reader.pageFileSize(3), 0x200u);
  EXPECT_EQ(i.gaps.count(), 2u);
  EXPECT_EQ(i.gaps.root()->size, 0x40u);
  EXPECT_EQ(IncSaveNamespace::gapNumberOf(i.gaps.root()->left), -2);
  EXPECT_EQ(errorRaisedBy([&] { reader.pageFileOffset(5); }), eDwgNeedsRecovery);
}

struct BadPageMap {
  const char* name;
  std::function<void(Crafted&)> change;
};

TEST(KvDwgR18PageMap, RejectsInconsistentMaps) {
  const std::vector<BadPageMap> cases = {
      {"page above the highest number", [](Crafted& c) { c.maxPageNumber = 3; }},
      {"page listed twice",
       [](Crafted& c) {
         c.pageMap = entries({1, 0x100, 1, 0x100, 3, 0x200, 4, 0x100});
       }},
      {"entry of size 0",
       [](Crafted& c) {
         c.pageMap = entries({1, 0x100, 2, 0, 2, 0x100, 3, 0x200, 4, 0x100});
       }},
      {"page beyond the end of the file",
       [](Crafted& c) {
         c.pageMap = entries({1, 0x100, 2, 0x100, 3, 0x200, 4, 0x100, 9, 0x100});
         c.maxPageNumber = 9;
         c.lastPageNumber = 9;
         c.lastPageEnd = 0x600;
       }},
      {"last page number differs", [](Crafted& c) { c.lastPageNumber = 3; }},
      {"last page end differs", [](Crafted& c) { c.lastPageEnd = 0x520; }},
      {"no page at all",
       [](Crafted& c) {
         c.pageMap = entries({-1, 0x100, 0, 0, 0, 0});
       }},
      {"gap entry cut short",
       [](Crafted& c) {
         c.pageMap = entries({1, 0x100, 2, 0x100, 3, 0x200, 4, 0x100, -1, 0x20});
       }},
      {"entry cut short",
       [](Crafted& c) {
         c.pageMap = entries({1, 0x100, 2, 0x100, 3, 0x200, 4, 0x100});
         c.pageMap.resize(c.pageMap.size() + 4, 0);
       }},
  };
  for (const auto& b : cases) {
    Crafted c;
    b.change(c);
    KvDwgR18FileController reader;
    EXPECT_EQ(readPageMapOf(c, reader), eDwgNeedsRecovery) << b.name;
  }
}

TEST(KvDwgR18PageMap, RejectsDamagedSystemPages) {
  Crafted c;
  FilePtr f = c.file();
  KvDwgR18FileController reader;
  c.attach(reader, f.get());
  // A stored byte changed: the checksum fails before anything is decompressed.
  f->moveTo(0x500 + 22, KvStreamBuf::kBegin);
  const uint8_t b = f->readByte();
  f->moveTo(0x500 + 22, KvStreamBuf::kBegin);
  f->writeByte(uint8_t(b ^ 1));
  EXPECT_EQ(errorRaisedBy([&] { reader.readPageMap(); }), eDwgNeedsRecovery);
  // The section map where the page map should be: wrong type.
  reader.fileInfo()->pageMapAddress = 0x300;
  EXPECT_EQ(errorRaisedBy([&] { reader.readPageMap(); }), eDwgNeedsRecovery);
  // Outside the file.
  reader.fileInfo()->pageMapAddress = 0x5F0;
  EXPECT_EQ(errorRaisedBy([&] { reader.readPageMap(); }), eDwgNeedsRecovery);
  reader.fileInfo()->pageMapAddress = ~uint64_t(0) - 4;
  EXPECT_EQ(errorRaisedBy([&] { reader.readPageMap(); }), eDwgNeedsRecovery);
}

TEST(KvDwgR18PageMap, RejectsSizesThatDoNotFitTheStoredData) {
  // A header that claims far more data than its compressed bytes can hold, or more stored bytes
  // than the file has.
  Crafted c;
  FilePtr f = c.file();
  for (uint32_t field : {4u, 8u}) {
    FilePtr g = c.file();
    g->moveTo(0x500 + field, KvStreamBuf::kBegin);
    const uint8_t big[4] = {0x00, 0x00, 0x00, 0x40};
    g->writeBytes(big, 4);
    KvDwgR18FileController reader;
    c.attach(reader, g.get());
    EXPECT_EQ(errorRaisedBy([&] { reader.readPageMap(); }), eDwgNeedsRecovery) << field;
  }
}

// Reads the crafted file's page map and then its section map.
KvResult readMaps(const Crafted& c, KvDwgR18FileController& reader) {
  FilePtr f = c.file();
  c.attach(reader, f.get());
  return errorRaisedBy([&] {
    reader.readPageMap();
    reader.readSectionMap();
  });
}

Description section(const std::string& name, std::vector<Description::Entry> pages,
                    uint64_t dataSize) {
  Description d;
  d.name = name;
  d.entries = std::move(pages);
  d.dataSize = dataSize;
  return d;
}

TEST(KvDwgR18SectionMap, RegistersNamedSectionsOnly) {
  Crafted c;
  Description unnamed = section("", {}, 0);
  Description first = section("AcDb:Header", {{1, 0x40, 0}}, 0x100);
  Description empty = section("AcDb:Template", {}, 0);
  Description second = section("AcDb:Header", {{2, 0x40, 0}}, 0x7400 + 5);
  Description stored = section("AcDb:AppInfo", {}, 0);
  stored.compression = 1;
  stored.pageDataSize = 0x80;
  c.sectionMap = sectionMapOf({unnamed, first, empty, second, stored});
  KvDwgR18FileController reader;
  ASSERT_EQ(readMaps(c, reader), eOk);
  const KvDwgR18SectionList& sections = reader.fileInfo()->sections;
  EXPECT_EQ(sections.size(), 3u);
  // A later description of the same name takes the earlier one's place.
  KvDwgR18FileSection* header = reader.findSection("AcDb:Header");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(sections.at(0), header);
  EXPECT_EQ(header->size(), 0x7400u + 5);
  ASSERT_EQ(header->records().size(), 2u);
  EXPECT_EQ(header->records()[0].number, 2);
  EXPECT_EQ(header->records()[1].used, 5u);
  EXPECT_EQ(reader.findSection("AcDb:Template")->size(), 0u);
  EXPECT_EQ(reader.findSection("AcDb:AppInfo")->compression(), 1);
}

struct BadSectionMap {
  const char* name;
  std::function<Bytes()> map;
};

TEST(KvDwgR18SectionMap, RejectsInconsistentDescriptions) {
  auto one = [](Description d) { return sectionMapOf({d}); };
  const std::vector<BadSectionMap> cases = {
      {"page named twice in one section",
       [&] {
         return one(section("A", {{1, 0x40, 0}, {1, 0x40, 0x7400}}, 0x7400 * 2));
       }},
      {"page named by two sections",
       [&] {
         return sectionMapOf({section("A", {{1, 0x40, 0}}, 10), section("B", {{1, 0x40, 0}}, 10)});
       }},
      {"missing page",
       [&] {
         return one(section("A", {{9, 0x40, 0}}, 10));
       }},
      {"the section map's own page",
       [&] {
         return one(section("A", {{3, 0x40, 0}}, 10));
       }},
      {"stored bytes larger than the page",
       [&] {
         return one(section("A", {{1, 0xE1, 0}}, 10));
       }},
      {"start off the page grid",
       [&] {
         return one(section("A", {{1, 0x40, 0x100}}, 0x7400));
       }},
      {"start behind the data",
       [&] {
         return one(section("A", {{1, 0x40, 0x7400}}, 0x7400));
       }},
      {"starts out of order",
       [&] {
         return one(section("A", {{1, 0x40, 0x7400}, {2, 0x40, 0}}, 0x7400 * 2));
       }},
      {"more descriptions than the map holds", [&] { return sectionMapOf({}, 1000); }},
      {"more pages than the description holds",
       [&] {
         Description d = section("A", {}, 10);
         d.pageCountOverride = 1000;
         return one(d);
       }},
      {"compressed pages larger than the container's",
       [&] {
         Description d = section("A", {}, 10);
         d.pageDataSize = 0x8000;
         return one(d);
       }},
      {"data without a page size",
       [&] {
         Description d = section("A", {}, 10);
         d.pageDataSize = 0;
         return one(d);
       }},
      {"data far beyond what the file holds",
       [&] { return one(section("A", {}, uint64_t(1) << 40)); }},
      {"stored page data larger than its page",
       [&] {
         Description d = section("A", {{1, 0x40, 0}}, 10);
         d.compression = 1;
         d.pageDataSize = 0x200;
         return one(d);
       }},
  };
  for (const auto& b : cases) {
    Crafted c;
    c.sectionMap = b.map();
    KvDwgR18FileController reader;
    EXPECT_EQ(readMaps(c, reader), eDwgNeedsRecovery) << b.name;
  }
}

TEST(KvDwgR18SectionMap, RejectsASectionMapPageMissingFromThePageMap) {
  Crafted c;
  c.sectionMap = sectionMapOf({});
  c.sectionMapNumber = 7;
  KvDwgR18FileController reader;
  EXPECT_EQ(readMaps(c, reader), eDwgNeedsRecovery);
}

}  // namespace

}  // namespace kvdwgr18mapstest
