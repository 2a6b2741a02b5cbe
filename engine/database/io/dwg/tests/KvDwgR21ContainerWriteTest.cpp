// The writing half of the 2007 container as the 2007 writer drives it: the kept pages, the
// sections, the section map and the page map (each stored twice), the header block; what it
// writes must open and read back through the container's reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "KvDwgR18Bytes.h"
#include "KvDwgR18PageHeaders.h"
#include "KvDwgR21FileController.h"
#include "KvDwgR21Format.h"
#include "KvDwgR21PagedStream.h"
#include "KvDwgR21TestContainer.h"
#include "KvError.h"
#include "KvFlatMemStream.h"
#include "KvMemoryStream.h"

namespace kvdwgr21containerwritetest {

namespace {

using KvDwgR21Test::Bytes;
using KvDwgR21Test::SectionSpec;

Bytes pattern(size_t n, uint32_t seed) {
  Bytes b(n);
  for (size_t k = 0; k < n; ++k) b[k] = uint8_t((k * 7 + seed) % 251 ^ (k >> 9));
  return b;
}

// The sections written through the controller's own writing sequence, into a stream that
// holds `before` to begin with.
Bytes writeContainer(KvDwgR21FileController& w, const std::vector<SectionSpec>& specs,
                     const Bytes& before = Bytes()) {
  auto file = KvMemoryStreamImpl<>::createNew();
  if (!before.empty()) file->writeBytes(before.data(), uint32_t(before.size()));
  w.beginWriting(file.get());
  for (const SectionSpec& spec : specs) {
    KvDwgR21FileSection* s = w.addSection(spec.name);
    s->setPageSize(spec.pageSize);
    s->setEncoding(spec.encoding);
    s->setCompress(spec.compress);
    s->resetForWriting();
    if (!spec.data.empty()) s->writeBytes(spec.data.data(), uint32_t(spec.data.size()));
    s->truncateHere();
  }
  w.header().sectionCountPlusOne = specs.size() + 1;
  w.writeSectionMap();
  w.writePageMap();
  w.writeFileHeader();
  KvDwgR18PlainHeader plain;
  std::memcpy(plain.versionString, "AC1021", 7);
  plain.versionNumber = 27;
  plain.write(*file);
  w.setFileStream(nullptr);
  return KvDwgR21Test::contentOf(*file);
}

struct Reader {
  Bytes bytes;
  KvSmartPtr<KvFlatMemStream> stream;
  KvDwgR21FileController c;
  explicit Reader(Bytes b) : bytes(std::move(b)) {
    stream = KvFlatMemStream::createNew(bytes.data(), bytes.size(), 0);
    c.openContainer(stream.get());
  }
};

}  // namespace

// The page map goes into the two pages kept at the start when its system page needs no more
// than their 1024 bytes; else those pages are marked unused and the map takes two pages at the
// end. Its ids are the count of pages before it + 3 and + 4 (+ 5 and + 6 when appended).
TEST(KvDwgR21ContainerWrite, PageMapTakesTheKeptPagesOnlyWhenItFitsThem) {
  const struct {
    size_t dataPages;  // of one section
    bool fits;
  } cases[] = {{1, true}, {6, true}, {26, false}, {90, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dataPages);
    const Bytes data = pattern(c.dataPages * 0x100, uint32_t(c.dataPages));
    SectionSpec spec;
    spec.name = "AcDb:AcDbObjects";
    spec.data = data;
    spec.pageSize = 0x100;
    KvDwgR21FileController w;
    const Bytes file = writeContainer(w, {spec});
    // The kept pages, the data pages, the two copies of the section map.
    const uint64_t b = 2 + c.dataPages + 2;
    Reader r(file);
    const KvDwgR21FileHeader& h = r.c.header();
    const uint64_t first = c.fits ? b + 3 : b + 5;
    EXPECT_EQ(h.pageMapId, first);
    EXPECT_EQ(h.pageMapSecondId, first + 1);
    EXPECT_EQ(h.highestPageId, first + 1);
    EXPECT_EQ(h.pageMapEntries, c.fits ? b : b + 2);
    const auto& table = r.c.pageTable();
    ASSERT_EQ(table.size(), first + 2);
    if (c.fits) {
      EXPECT_EQ(h.pageMapOffset, 0u);
      EXPECT_EQ(h.pageMapSecondOffset, uint64_t(KvDwgR21::kReservedPageSize));
    } else {
      EXPECT_EQ(table[b + 3].id, -int64_t(b + 3));
      EXPECT_EQ(table[b + 4].id, -int64_t(b + 4));
      EXPECT_EQ(h.pageMapSecondOffset, h.pageMapOffset + table[first].size);
      EXPECT_GT(table[first].size, uint64_t(KvDwgR21::kReservedPageSize));
    }
    // Both copies hold the same bytes.
    const uint64_t size = table[first].size;
    EXPECT_TRUE(std::equal(file.begin() + 0x480 + h.pageMapOffset,
                           file.begin() + 0x480 + h.pageMapOffset + size,
                           file.begin() + 0x480 + h.pageMapSecondOffset));
    KvDwgR21FileSection* s = r.c.findSection("AcDb:AcDbObjects");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->pages().size(), c.dataPages);
    EXPECT_EQ(KvDwgR21Test::contentOf(*s), data);
  }
}

// Every coding of sections a writer uses reads back; an empty section stays out of the map.
TEST(KvDwgR21ContainerWrite, SectionsOfEveryCodingReadBackAndEmptyOnesAreLeftOut) {
  std::vector<SectionSpec> specs(4);
  specs[0].name = "AcDb:Header";
  specs[0].data = pattern(5000, 1);
  specs[0].pageSize = 0x800;
  specs[1].name = "AcDb:Preview";
  specs[1].data = pattern(700, 2);
  specs[1].pageSize = 0x400;
  specs[1].encoding = 1;
  specs[1].compress = false;
  specs[2].name = "AcDb:VBAProject";
  specs[2].pageSize = 0x100;
  specs[2].encoding = 1;
  specs[2].compress = false;
  specs[3].name = "AcDb:Handles";
  specs[3].data = Bytes(70000, 0x41);
  specs[3].pageSize = KvDwgR21::kLargePageSize;
  KvDwgR21FileController w;
  const Bytes file = writeContainer(w, specs);
  Reader r(file);
  EXPECT_EQ(r.c.findSection("AcDb:VBAProject"), nullptr);
  for (const SectionSpec& spec : specs) {
    if (spec.data.empty()) continue;
    SCOPED_TRACE(spec.name);
    KvDwgR21FileSection* s = r.c.findSection(spec.name.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->encoding(), spec.encoding);
    EXPECT_EQ(s->pageSize(), spec.pageSize);
    EXPECT_EQ(KvDwgR21Test::contentOf(*s), spec.data);
  }
  // A plain page holds its data where the page starts.
  const uint64_t previewAt = r.c.pageFileOffset(r.c.findSection("AcDb:Preview")->pages()[0].pageId);
  EXPECT_TRUE(std::equal(specs[1].data.begin(), specs[1].data.end(), file.begin() + previewAt));
  // The section map ends with the unnamed descriptor of the large page size.
  const KvDwgR21FileHeader& h = r.c.header();
  const Bytes map = r.c.readSystemPage(r.c.pageFileOffset(h.sectionMapSecondId) - 0x480,
                                       h.sectionMapStoredSize, h.sectionMapSize,
                                       h.sectionMapStoredCrc, h.sectionMapCrc,
                                       h.sectionMapRepeat, h.sectionMapSeed);
  ASSERT_GE(map.size(), 64u);
  const uint8_t* closing = map.data() + map.size() - 64;
  EXPECT_EQ(KvDwgR18Bytes::get64(closing + 8), KvDwgR21::kLargePageSize);
  EXPECT_EQ(KvDwgR18Bytes::get64(closing + 32), 0u);
  EXPECT_EQ(KvDwgR18Bytes::get64(closing + 48), KvDwgR21::kInterleavedEncoding);
}

// The header block at 0x80 and its copy closing the file; the header's file size and trailer
// offset say so. One controller writes the same bytes for the same sections every time, also
// over a stream that held a longer file.
TEST(KvDwgR21ContainerWrite, HeaderBlockOpensAndClosesTheFileAndWritesRepeat) {
  SectionSpec spec;
  spec.name = "AcDb:Classes";
  spec.data = pattern(3000, 9);
  KvDwgR21FileController w;
  const Bytes file = writeContainer(w, {spec});
  EXPECT_EQ(writeContainer(w, {spec}), file);
  EXPECT_EQ(writeContainer(w, {spec}, pattern(file.size() + 5000, 3)), file);
  Reader r(file);
  EXPECT_EQ(r.c.header().fileSize, file.size());
  EXPECT_EQ(r.c.header().trailerOffset + 0x480 + 1024, file.size());
  EXPECT_TRUE(std::equal(file.begin() + 0x80, file.begin() + 0x480, file.end() - 1024));
  EXPECT_EQ(r.c.header().sectionCountPlusOne, 2u);
  // The reader finds the writer's random seeds in the header.
  EXPECT_EQ(r.c.randomSource().seedA(), w.randomSource().seedA());
  EXPECT_EQ(r.c.randomSource().seedB(), w.randomSource().seedB());
}

}  // namespace kvdwgr21containerwritetest
