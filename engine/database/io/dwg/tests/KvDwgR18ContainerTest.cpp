#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "KvDwgR18Checksums.h"
#include "KvDwgR18FileController.h"
#include "KvDwgR18PagedStream.h"
#include "KvDwgR18TestContainer.h"
#include "KvError.h"
#include "KvTestSupport.h"

namespace kvdwgr18containertest {

namespace {

using namespace KvDwgR18Test;

Bytes patterned(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (size_t k = 0; k < n; ++k)
    b[k] = uint8_t(k % 251 == 0 ? rng() : (k / 7) ^ (k % 13));
  return b;
}

const size_t kPage = 0x7400;

std::vector<SectionContent> sampleSections() {
  return {
      {"", {}, 0x7400, 2},
      {"AcDb:AppInfo", patterned(300, 1), 0x80, 1},
      {"AcDb:Zeros", Bytes(10, 0), 0x7400, 2},
      {"AcDb:Empty", {}, 0x7400, 2},
      {"AcDb:Classes", patterned(100, 2), 0x7400, 2},
      {"AcDb:Header", patterned(2 * kPage + 10, 3), 0x7400, 2},
  };
}

TEST(KvDwgR18Container, WrittenSectionsReadBackByteForByte) {
  const auto contents = sampleSections();
  const Built built = buildContainer(contents);
  KvDwgR18FileController reader;
  const KvDwgR18PlainHeader plain = reader.openContainer(built.file.get());
  EXPECT_STREQ(plain.versionString, "AC1018");
  // The empty name is listed in the section map but not kept.
  EXPECT_EQ(reader.findSection(""), nullptr);
  EXPECT_EQ(reader.fileInfo()->sections.size(), contents.size() - 1);
  for (size_t k = 1; k < contents.size(); ++k) {
    KvDwgR18FileSection* s = reader.findSection(contents[k].name.c_str());
    ASSERT_NE(s, nullptr) << contents[k].name;
    EXPECT_EQ(s->size(), contents[k].data.size()) << contents[k].name;
    EXPECT_EQ(s->pageDataSize(), contents[k].pageDataSize);
    EXPECT_EQ(s->compression(), contents[k].compression);
    EXPECT_EQ(s->sectionNumber(), int32_t(contents.size() - 1 - k));
    EXPECT_EQ(readAll(*s), contents[k].data) << contents[k].name;
  }
  EXPECT_EQ(reader.findSection("AcDb:Missing"), nullptr);
}

TEST(KvDwgR18Container, PagesRecordsAndHeaderFollowTheWriter) {
  const Built built = buildContainer(sampleSections());
  KvDwgR18FileController reader;
  reader.openContainer(built.file.get());
  const KvDwgR18FileInfo& i = *reader.fileInfo();

  // Three records for two pages and ten bytes; the last uses 10 bytes.
  const auto& header = reader.findSection("AcDb:Header")->records();
  ASSERT_EQ(header.size(), 3u);
  EXPECT_EQ(header[1].start, kPage);
  EXPECT_EQ(header[2].used, 10u);
  // Ten zero bytes are not stored: one record without a page.
  const auto& zeros = reader.findSection("AcDb:Zeros")->records();
  ASSERT_EQ(zeros.size(), 1u);
  EXPECT_EQ(zeros[0].number, 0);
  EXPECT_TRUE(reader.findSection("AcDb:Empty")->records().empty());

  // The maps' numbers: section map two above the sections' last page, page map two above that.
  EXPECT_EQ(i.sectionMapNumber, i.pageMapNumber - 2);
  EXPECT_EQ(i.pageMapNumber, i.maxPageNumber);
  EXPECT_EQ(i.lastPageNumber, i.pageMapNumber);
  EXPECT_EQ(i.pageIndex.count(i.pageMapNumber - 1), 0u);
  EXPECT_EQ(i.pageIndex.count(i.sectionMapNumber - 1), 0u);
  EXPECT_EQ(i.pageCount, i.pageIndex.size());
  EXPECT_EQ(i.gapCount, 0u);

  // Pages follow each other from 0x100 without holes, each a multiple of 32.
  uint64_t offset = 0x100;
  for (const auto& e : i.pages) {
    EXPECT_EQ(e->offset, offset);
    EXPECT_EQ(e->size % 32, 0u);
    offset += e->size;
  }
  EXPECT_EQ(offset, i.lastPageEnd + 0x100);

  // The header block at 0x80 and its copy at the end are identical; 0xEC holds mask bytes.
  const Bytes file = readAll(*built.file);
  ASSERT_GE(file.size(), i.headerCopyAddress + 0x6C);
  EXPECT_EQ(0, std::memcmp(file.data() + 0x80, file.data() + i.headerCopyAddress, 0x6C));
  EXPECT_EQ(0, std::memcmp(file.data() + 0xEC, i.mask + 236, 20));
  EXPECT_EQ(file.size(), i.headerCopyAddress + 0x6C);
}

TEST(KvDwgR18Container, AFullPageIsStoredAsSoonAsItIsWritten) {
  KvDwgR18FileController w;
  FilePtr file = newFile();
  w.setFileStream(file.get());
  file->writeBytes(w.fileInfo()->mask, 256);
  KvDwgR18FileSectionPtr s = kvdbNewR18FileSection(&w);
  s->setPageDataSize(kPage);
  s->resetForWriting();
  const Bytes page = patterned(kPage, 9);
  s->writeBytes(page.data(), uint32_t(page.size()));
  ASSERT_EQ(s->records().size(), 1u);
  EXPECT_NE(s->records()[0].number, 0);
  const uint64_t end = file->size();
  s->truncateHere();
  EXPECT_EQ(file->size(), end);
  EXPECT_EQ(s->size(), kPage);

  // Ten zero bytes store nothing; the description lists no page but the data size.
  KvDwgR18FileSectionPtr z = kvdbNewR18FileSection(&w);
  z->setPageDataSize(kPage);
  z->resetForWriting();
  const Bytes ten(10, 0);
  z->writeBytes(ten.data(), 10);
  z->truncateHere();
  EXPECT_EQ(file->size(), end);
  FilePtr map = newFile();
  z->writeSectionInfo(*map);
  const Bytes d = readAll(*map);
  ASSERT_EQ(d.size(), 0x60u);
  EXPECT_EQ(d[0], 10);
  EXPECT_EQ(d[8], 0);
}

TEST(KvDwgR18Container, APageWhoseChecksumIsZeroIsStillStored) {
  // Non-zero bytes whose page checksum (seed 0) is 0: both Adler sums are multiples of 65521.
  // A byte 1, k zeros (each adds 1 to the second sum), 256 bytes 0xFF and 240 make the first
  // sum 65521; k is chosen to make the second sum a multiple too.
  auto build = [](size_t k) {
    Bytes d = {1};
    d.insert(d.end(), k, 0);
    d.insert(d.end(), 256, 0xFF);
    d.push_back(240);
    return d;
  };
  const uint32_t s0 = kvdbR18PageChecksum(0, build(0).data(), build(0).size()) >> 16;
  const Bytes data = build((65521 - s0) % 65521);
  ASSERT_EQ(kvdbR18PageChecksum(0, data.data(), data.size()), 0u);

  KvDwgR18FileController w;
  FilePtr file = newFile();
  w.setFileStream(file.get());
  KvDwgR18FileSectionPtr s = kvdbNewR18FileSection(&w);
  s->setPageDataSize(uint32_t((data.size() + 31) / 32 * 32 + 32));
  s->setCompression(1);
  s->resetForWriting();
  s->writeBytes(data.data(), uint32_t(data.size()));
  s->truncateHere();
  ASSERT_EQ(s->records().size(), 1u);
  EXPECT_NE(s->records()[0].number, 0);
}

struct SeekCase {
  int64_t offset;
  KvStreamBuf::SeekOrigin origin;
  uint64_t expected;
};

TEST(KvDwgR18PagedStream, SeeksWithinAndAcrossPages) {
  const Bytes data = patterned(2 * kPage + 10, 3);
  const Built built = buildContainer({{"AcDb:Header", data}});
  KvDwgR18FileController reader;
  reader.openContainer(built.file.get());
  KvDwgR18FileSection& s = *reader.findSection("AcDb:Header");
  const SeekCase cases[] = {
      {0, KvStreamBuf::kBegin, 0},
      {1, KvStreamBuf::kBegin, 1},
      {int64_t(kPage) - 1, KvStreamBuf::kBegin, kPage - 1},
      {int64_t(kPage), KvStreamBuf::kBegin, kPage},
      {int64_t(2 * kPage) + 9, KvStreamBuf::kBegin, 2 * kPage + 9},
      {-1, KvStreamBuf::kEnd, 2 * kPage + 9},
      {-int64_t(kPage) - 10, KvStreamBuf::kEnd, kPage},
  };
  for (const auto& c : cases) {
    s.moveTo(int64_t(kPage / 2), KvStreamBuf::kBegin);
    EXPECT_EQ(s.moveTo(c.offset, c.origin), c.expected);
    EXPECT_EQ(s.position(), c.expected);
    EXPECT_EQ(s.readByte(), data[c.expected]) << c.expected;
    EXPECT_EQ(s.position(), c.expected + 1);
  }
  // A read across a page boundary after a relative seek.
  s.moveTo(int64_t(kPage) - 3, KvStreamBuf::kBegin);
  s.moveTo(-2, KvStreamBuf::kCurrent);
  uint8_t piece[10];
  s.readBytes(piece, 10);
  EXPECT_EQ(0, std::memcmp(piece, data.data() + kPage - 5, 10));

  // The end: position is the data size, nothing more to read.
  EXPECT_EQ(s.moveTo(0, KvStreamBuf::kEnd), data.size());
  EXPECT_EQ(s.position(), data.size());
  EXPECT_TRUE(s.atEnd());
  EXPECT_EQ(errorRaisedBy([&] { s.readByte(); }), eEndOfFile);
  EXPECT_EQ(errorRaisedBy([&] { s.moveTo(1, KvStreamBuf::kEnd); }), eEndOfFile);
  EXPECT_EQ(errorRaisedBy([&] { s.moveTo(0, KvStreamBuf::SeekOrigin(7)); }), eInvalidInput);
  EXPECT_EQ(errorRaisedBy([&] { s.moveTo(-1, KvStreamBuf::kBegin); }), eInvalidInput);

  // A read that would pass the end reads nothing and keeps the position.
  s.moveTo(-4, KvStreamBuf::kEnd);
  uint8_t five[5];
  EXPECT_EQ(errorRaisedBy([&] { s.readBytes(five, 5); }), eEndOfFile);
  EXPECT_EQ(s.position(), data.size() - 4);
}

// What a reader may take from a page in place: the bytes from the position to the end of its
// page, the same as the reads give, and a skip over them leaves the position where the reads
// would.
TEST(KvDwgR18PagedStream, PageBytesRunFromThePositionToTheEndOfItsPage) {
  const Bytes data = patterned(2 * kPage + 10, 3);
  const Built built = buildContainer({{"AcDb:Header", data}});
  KvDwgR18FileController reader;
  reader.openContainer(built.file.get());
  KvDwgR18FileSection& s = *reader.findSection("AcDb:Header");
  for (const uint64_t at : {uint64_t(0), uint64_t(1), uint64_t(kPage - 1), uint64_t(kPage),
                            uint64_t(2 * kPage), uint64_t(2 * kPage + 9)}) {
    SCOPED_TRACE(at);
    const uint64_t pageEnd = std::min<uint64_t>((at / kPage + 1) * kPage, data.size());
    for (const bool toPageEnd : {false, true}) {
      s.moveTo(int64_t(at), KvStreamBuf::kBegin);
      uint32_t available = 0;
      const uint8_t* bytes = s.bytesInPage(available);
      ASSERT_NE(bytes, nullptr);
      ASSERT_EQ(available, pageEnd - at);
      EXPECT_EQ(0, std::memcmp(bytes, data.data() + at, available));
      const uint32_t skipped = toPageEnd ? available : 1;
      s.skipInPage(skipped);
      EXPECT_EQ(s.position(), at + skipped);
      if (at + skipped < data.size()) EXPECT_EQ(s.readByte(), data[at + skipped]);
    }
  }
  s.moveTo(0, KvStreamBuf::kEnd);
  uint32_t available = 7;
  EXPECT_EQ(s.bytesInPage(available), nullptr);
  EXPECT_EQ(available, 0u);
}

// Which pages of a section hold their data in memory.
std::vector<bool> loadedPages(const KvDwgR18PagedStream& s) {
  std::vector<bool> loaded;
  for (const auto& r : s.records())
    loaded.push_back(r.buffer != nullptr);
  return loaded;
}

TEST(KvDwgR18PagedStream, ADroppedPageLoadsAgainFromTheFile) {
  const Bytes data = patterned(3 * kPage + 100, 5);
  const Built built = buildContainer({{"AcDb:AcDbObjects", data}});
  KvDwgR18FileController reader;
  reader.openContainer(built.file.get());
  KvDwgR18FileSection& s = *reader.findSection("AcDb:AcDbObjects");
  EXPECT_EQ(loadedPages(s), std::vector<bool>(4, false));
  EXPECT_EQ(readAll(s), data);
  EXPECT_EQ(loadedPages(s), std::vector<bool>(4, true));
  s.releasePageBuffer(1);
  s.releasePageBuffer(3);
  s.releasePageBuffer(4);  // past the records: nothing
  EXPECT_EQ(loadedPages(s), (std::vector<bool>{true, false, true, false}));
  // A read across the dropped page's edges sees the file's bytes again.
  s.moveTo(int64_t(kPage) - 7, KvStreamBuf::kBegin);
  Bytes across(kPage + 14);
  s.readBytes(across.data(), uint32_t(across.size()));
  EXPECT_TRUE(std::equal(across.begin(), across.end(), data.begin() + (kPage - 7)));
  EXPECT_EQ(loadedPages(s), (std::vector<bool>{true, true, true, false}));
  s.releasePageBuffers();
  EXPECT_EQ(loadedPages(s), std::vector<bool>(4, false));
  EXPECT_EQ(readAll(s), data);
}

TEST(KvDwgR18PagedStream, AWriterThatReleasesKeepsNoStoredPage) {
  for (const bool release : {false, true}) {
    KvDwgR18FileController w;
    FilePtr file = newFile();
    w.setFileStream(file.get());
    file->writeBytes(w.fileInfo()->mask, 256);
    KvDwgR18FileSectionPtr s = kvdbNewR18FileSection(&w);
    s->setPageDataSize(kPage);
    s->setReleaseAfterWrite(release);
    s->resetForWriting();
    const Bytes data = patterned(2 * kPage + 50, 6);
    for (size_t done = 0; done < data.size(); done += 1000)
      s->writeBytes(data.data() + done, uint32_t(std::min<size_t>(1000, data.size() - done)));
    // Two full pages are stored; the third is still being written and keeps its bytes.
    EXPECT_EQ(loadedPages(*s), (std::vector<bool>{!release, !release, true})) << release;
    s->truncateHere();
    EXPECT_EQ(loadedPages(*s), (std::vector<bool>{!release, !release, !release})) << release;
    for (const auto& r : s->records())
      EXPECT_NE(r.number, 0) << release;
  }
}

TEST(KvDwgR18PagedStream, AnEmptySectionHasNoData) {
  const Built built = buildContainer({{"AcDb:Empty", {}}});
  KvDwgR18FileController reader;
  reader.openContainer(built.file.get());
  KvDwgR18FileSection& s = *reader.findSection("AcDb:Empty");
  EXPECT_EQ(s.size(), 0u);
  EXPECT_EQ(s.position(), 0u);
  EXPECT_TRUE(s.atEnd());
  EXPECT_EQ(errorRaisedBy([&] { s.readByte(); }), eEndOfFile);
}

TEST(KvDwgR18PagedStream, PagesMissingFromTheDescriptionReadAsZeros) {
  const Bytes data = patterned(3 * kPage, 4);
  const Built built = buildContainer({{"AcDb:AcDbObjects", data}});
  KvDwgR18FileController reader;
  reader.openContainer(built.file.get());
  const auto& records = reader.findSection("AcDb:AcDbObjects")->records();
  ASSERT_EQ(records.size(), 3u);
  // A description that lists the first and the third page only.
  Description d;
  d.dataSize = 3 * kPage;
  d.name = "Holes";
  d.entries = {{records[0].number, records[0].storedSize, 0},
               {records[2].number, records[2].storedSize, 2 * kPage}};
  Bytes b;
  d.appendTo(b);
  FilePtr map = newFile();
  map->writeBytes(b.data(), uint32_t(b.size()));
  map->toStart();
  KvDwgR18FileSectionPtr s = kvdbNewR18FileSection(&reader);
  s->readSectionInfo(*map);
  ASSERT_EQ(s->records().size(), 3u);
  EXPECT_EQ(s->records()[1].number, 0);
  Bytes expected = data;
  std::fill(expected.begin() + kPage, expected.begin() + 2 * kPage, 0);
  EXPECT_EQ(readAll(*s), expected);
  // The hole never got a buffer of its own, and offers no bytes in place.
  EXPECT_FALSE(s->records()[1].buffer);
  s->moveTo(int64_t(kPage) + 5, KvStreamBuf::kBegin);
  uint32_t available = 7;
  EXPECT_EQ(s->bytesInPage(available), nullptr);
  EXPECT_EQ(available, 0u);
  EXPECT_EQ(s->position(), kPage + 5);
}

TEST(KvDwgR18PagedStream, DamagedPagesFailCleanlyAndCanBeRetried) {
  const Bytes data = patterned(2 * kPage, 5);
  const Built built = buildContainer({{"AcDb:Header", data}});
  KvDwgR18FileController reader;
  reader.openContainer(built.file.get());
  KvDwgR18FileSection& s = *reader.findSection("AcDb:Header");
  const int32_t second = s.records()[1].number;
  const uint64_t at = reader.pageFileOffset(second);
  // One stored byte of the second page changed: its checksum fails.
  built.file->moveTo(int64_t(at + 40), KvStreamBuf::kBegin);
  const uint8_t original = built.file->readByte();
  built.file->moveTo(int64_t(at + 40), KvStreamBuf::kBegin);
  built.file->writeByte(uint8_t(original ^ 0x40));
  s.moveTo(int64_t(kPage) - 2, KvStreamBuf::kBegin);
  uint8_t four[4];
  EXPECT_EQ(errorRaisedBy([&] { s.readBytes(four, 4); }), eDwgNeedsRecovery);
  EXPECT_EQ(s.position(), kPage - 2);
  EXPECT_FALSE(s.records()[1].buffer);
  // Repaired, the same read succeeds.
  built.file->moveTo(int64_t(at + 40), KvStreamBuf::kBegin);
  built.file->writeByte(original);
  s.readBytes(four, 4);
  EXPECT_EQ(0, std::memcmp(four, data.data() + kPage - 2, 4));
}

TEST(KvDwgR18PagedStream, RecoveryFreesAPageWhoseHeaderIsDamaged) {
  const Bytes data = patterned(2 * kPage, 6);
  const Built built = buildContainer({{"AcDb:Header", data}});
  KvDwgR18FileController reader;
  reader.openContainer(built.file.get());
  reader.setRecoveryMode(true);
  KvDwgR18FileSection& s = *reader.findSection("AcDb:Header");
  const int32_t first = s.records()[0].number;
  built.file->moveTo(int64_t(reader.pageFileOffset(first)), KvStreamBuf::kBegin);
  built.file->writeByte(0);
  EXPECT_EQ(errorRaisedBy([&] { s.readByte(); }), eDwgNeedsRecovery);
  EXPECT_EQ(reader.fileInfo()->pageIndex.count(first), 0u);
  EXPECT_EQ(reader.fileInfo()->gaps.count(), 1u);
  // The page is gone: reading it again fails instead of reading other data.
  EXPECT_EQ(errorRaisedBy([&] { s.readByte(); }), eDwgNeedsRecovery);
  s.moveTo(int64_t(kPage), KvStreamBuf::kBegin);
  EXPECT_EQ(s.readByte(), data[kPage]);
}

TEST(KvDwgR18Container, ReadsEveryVersionOfTheContainer) {
  for (const char* version : {"AC1018", "AC1024", "AC1027", "AC1032"}) {
    const Bytes data = patterned(5000, 7);
    const Built built = buildContainer({{"AcDb:Header", data}}, version);
    KvDwgR18FileController reader;
    EXPECT_STREQ(reader.openContainer(built.file.get()).versionString, version);
    EXPECT_EQ(readAll(*reader.findSection("AcDb:Header")), data);
  }
}

TEST(KvDwgR18Container, DamagedFilesRaiseErrorsAndNeverMore) {
  // Every cut length and a spread of changed bytes: opening and reading every section either
  // works or raises a KvError.
  const Built built = buildContainer(sampleSections());
  const Bytes good = readAll(*built.file);
  auto attempt = [](const Bytes& bytes) {
    FilePtr f = newFile();
    if (!bytes.empty()) f->writeBytes(bytes.data(), uint32_t(bytes.size()));
    KvDwgR18FileController reader;
    try {
      reader.openContainer(f.get());
      for (size_t k = 0; k < reader.fileInfo()->sections.size(); ++k)
        readAll(*reader.fileInfo()->sections.at(k));
      return true;
    } catch (const KvError&) {
      return false;
    }
  };
  EXPECT_TRUE(attempt(good));
  // Any cut before the page map's stored data ends loses a page or a map.
  const size_t mapEnd = size_t(built.info->pageMapAddress) + 20;
  for (size_t cut = 0; cut < mapEnd; cut += 97)
    EXPECT_FALSE(attempt(Bytes(good.begin(), good.begin() + long(cut)))) << cut;
  std::mt19937 rng(11);
  int failures = 0;
  for (int round = 0; round < 400; ++round) {
    Bytes bad = good;
    bad[rng() % bad.size()] ^= uint8_t(1 + rng() % 255);
    if (!attempt(bad)) ++failures;
  }
  // Most changes land in checked bytes.
  EXPECT_GT(failures, 200);
}

}  // namespace

namespace {

TEST(KvDwgR18Container, SignatureInputIsEveryStoredPageButTheHeaderSections) {
  using namespace KvDwgR18Test;
  // Numbered from the last down: "AcDb:Signature" 2, "AcDb:Classes" 1, "AcDb:Header" 0.
  const Built built = buildContainer({{"AcDb:Signature", patterned(50, 1)},
                                      {"AcDb:Classes", patterned(2 * kPage, 2)},
                                      {"AcDb:Header", patterned(70, 3)}});
  KvDwgR18FileController reader;
  reader.openContainer(built.file.get());
  std::vector<Bytes> fed;
  reader.hashPagesForSignature(2, [&](const uint8_t* p, size_t n) { fed.emplace_back(p, p + n); });
  // The two pages of "AcDb:Classes", as stored (compressed).
  const auto& classes = reader.findSection("AcDb:Classes")->records();
  ASSERT_EQ(fed.size(), 2u);
  EXPECT_EQ(fed[0].size(), classes[0].storedSize);
  EXPECT_EQ(fed[1].size(), classes[1].storedSize);
  std::vector<std::vector<uint8_t>> raw;
  EXPECT_EQ(reader.findSection("AcDb:Classes")->readRawPages(raw), 2u);
  EXPECT_EQ(raw[0], fed[0]);
  fed.clear();
  reader.hashPagesForSignature(-1, [&](const uint8_t* p, size_t n) { fed.emplace_back(p, p + n); });
  EXPECT_EQ(fed.size(), 3u);
}

}  // namespace

}  // namespace kvdwgr18containertest
