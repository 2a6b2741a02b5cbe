#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "KvDwgR18Bytes.h"
#include "KvDwgR21FileController.h"
#include "KvDwgR21Format.h"
#include "KvDwgR21PageCodec.h"
#include "KvDwgR21PagedStream.h"
#include "KvDwgR21TestContainer.h"
#include "KvError.h"
#include "KvTestSupport.h"

namespace kvdwgr21containertest {

namespace {

using namespace KvDwgR21Test;
using KvDwgR18Bytes::get64;
using KvDwgR18Bytes::put64;

Bytes randomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = uint8_t(rng());
  return b;
}

Bytes textBytes(size_t n) {
  std::string s;
  for (size_t i = 0; s.size() < n; ++i) s += "AcDbEntity " + std::to_string(i % 113) + "\n";
  return Bytes(s.begin(), s.begin() + std::ptrdiff_t(n));
}

Bytes readAll(KvStreamBuf& s) { return contentOf(s); }

std::vector<SectionSpec> sampleSections() {
  return {
      {"AcDb:Header", textBytes(3000), 0x800, 4, true},
      {"AcDb:AcDbObjects", textBytes(0x7400 * 2 + 1), 0x7400, 4, true},
      {"AcDb:Preview", randomBytes(700, 1), 0x400, 1, false},
      {"AcDb:Handles", randomBytes(5000, 2), 0x1000, 4, true},
      {"AcDb:AppInfo", textBytes(600), 0x300, 1, true},
  };
}

TEST(KvDwgR21ContainerTest, SectionsReadBackAsWritten) {
  for (uint64_t seed : {uint64_t(0), uint64_t(0x1234)}) {
    Options o;
    o.dataSeed = seed;
    // Map seeds count only with a data seed: a reader takes them as 0 without one.
    o.pageMapSeed = seed ? 0x155 : 0;
    o.sectionMapSeed = seed ? 0x2AA : 0;
    const auto specs = sampleSections();
    const FilePtr file = buildFile(specs, o);
    KvDwgR21FileController reader;
    const KvDwgR18PlainHeader plain = reader.openContainer(file.get());
    EXPECT_EQ(plain.versionNumber, 27);
    EXPECT_EQ(plain.maintenanceRelease, 1);
    EXPECT_EQ(reader.header().dataSeed, seed);
    // Map seeds come back from their scattered words.
    EXPECT_EQ(reader.header().pageMapSeed, seed ? 0x155u : 0u);
    EXPECT_EQ(reader.header().sectionMapSeed, seed ? 0x2AAu : 0u);
    EXPECT_EQ(reader.header().fileSize, file->size());
    EXPECT_EQ(reader.header().trailerOffset + KvDwgR21::kFirstPageOffset, file->size() - 1024);
    ASSERT_EQ(reader.sections().size(), specs.size());
    for (const SectionSpec& spec : specs) {
      KvDwgR21FileSection* s = reader.findSection(spec.name.c_str());
      ASSERT_NE(s, nullptr) << spec.name;
      EXPECT_EQ(s->pageSize(), spec.pageSize);
      EXPECT_EQ(s->encoding(), spec.encoding);
      EXPECT_EQ(s->hash(), spec.name.size());
      EXPECT_EQ(readAll(*s), spec.data) << spec.name;
    }
    EXPECT_EQ(reader.findSection("AcDb:Template"), nullptr);
  }
}

TEST(KvDwgR21ContainerTest, PagesSplitAtThePageSize) {
  const FilePtr file = buildFile(sampleSections());
  KvDwgR21FileController reader;
  reader.openContainer(file.get());
  const auto& pages = reader.findSection("AcDb:AcDbObjects")->pages();
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].offset, 0u);
  EXPECT_EQ(pages[1].offset, 0x7400u);
  EXPECT_EQ(pages[2].offset, 0xE800u);
  EXPECT_EQ(pages[2].uncompressedSize, 1u);
  // Text compresses; random bytes are stored plain and read back by copying.
  EXPECT_LT(pages[0].storedSize, pages[0].uncompressedSize);
  const auto& preview = reader.findSection("AcDb:Preview")->pages();
  ASSERT_EQ(preview.size(), 1u);
  EXPECT_EQ(preview[0].storedSize, preview[0].uncompressedSize);
  // Every page occupies a multiple of 32 bytes.
  for (const auto& entry : reader.pageTable()) EXPECT_EQ(entry.size % 32, 0u);
}

TEST(KvDwgR21ContainerTest, SeeksFollowPagesAndLength) {
  const FilePtr file = buildFile(sampleSections());
  KvDwgR21FileController reader;
  reader.openContainer(file.get());
  const SectionSpec objects = sampleSections()[1];
  KvDwgR21FileSection& s = *reader.findSection("AcDb:AcDbObjects");
  for (uint64_t at : {uint64_t(0x7400), uint64_t(5), uint64_t(0xE800), uint64_t(0x73FF)}) {
    EXPECT_EQ(s.moveTo(int64_t(at), KvStreamBuf::kBegin), at);
    EXPECT_EQ(s.position(), at);
    EXPECT_EQ(s.readByte(), objects.data[at]) << at;
  }
  EXPECT_EQ(s.moveTo(-2, KvStreamBuf::kEnd), objects.data.size() - 2);
  EXPECT_EQ(s.moveTo(1, KvStreamBuf::kCurrent), objects.data.size() - 1);
  EXPECT_EQ(errorRaisedBy([&] { s.moveTo(2, KvStreamBuf::kCurrent); }), eEndOfFile);
  EXPECT_EQ(errorRaisedBy([&] { s.moveTo(0, KvStreamBuf::SeekOrigin(3)); }), eInvalidInput);
  // The last page (1 byte of 0x7400) is not full: the end stays on it.
  s.moveTo(0, KvStreamBuf::kEnd);
  EXPECT_TRUE(s.atEnd());
  EXPECT_EQ(errorRaisedBy([&] { s.readByte(); }), eEndOfFile);
  // A section whose last page is full: the end is past the last page.
  KvDwgR21FileSection& header = *reader.findSection("AcDb:Handles");
  header.moveTo(0, KvStreamBuf::kEnd);
  EXPECT_EQ(header.position(), header.size());
  EXPECT_EQ(errorRaisedBy([&] { header.readByte(); }), eEndOfFile);
  uint8_t two[2];
  header.moveTo(-1, KvStreamBuf::kEnd);
  EXPECT_EQ(errorRaisedBy([&] { header.readBytes(two, 2); }), eEndOfFile);
  // A failed read leaves the position.
  EXPECT_EQ(header.position(), header.size() - 1);
}

// Bytes j, j + 3, j + 6, ... of the header block's coded part belong to code word j mod 3.
void damageHeaderWord(Bytes& file, size_t word, size_t count) {
  for (size_t e = 0; e < count; ++e) file[KvDwgR21::kHeaderBlockOffset + word + 3 * (e * 25)] ^= 0xA5;
}

TEST(KvDwgR21ContainerTest, HeaderBlockSurvivesEightDamagedBytesPerWord) {
  Bytes bytes = bytesOf(*buildFile(sampleSections()));
  for (size_t word = 0; word < 3; ++word) damageHeaderWord(bytes, word, 8);
  KvDwgR21FileController reader;
  EXPECT_EQ(errorRaisedBy([&] { reader.openContainer(memoryFile(bytes).get()); }), eOk);
  // Nine in one word are beyond the code: a check value catches it.
  Bytes nine = bytesOf(*buildFile(sampleSections()));
  // Word 0 carries the image's prefix and the start of the record.
  damageHeaderWord(nine, 0, 9);
  KvDwgR21FileController second;
  const KvResult r = errorRaisedBy([&] { second.openContainer(memoryFile(nine).get()); });
  EXPECT_TRUE(r == eDwgCRCError || r == eInvalidInput) << r;
}

TEST(KvDwgR21ContainerTest, HeaderRecordIsReadStoredPlainOrCompressed) {
  Bytes bytes = bytesOf(*buildFile(sampleSections()));
  KvDwgR21FileController codes;
  uint8_t image[KvDwgR21::kHeaderImageSize];
  kvdbR21DecodeInterleaved(image, bytes.data() + KvDwgR21::kHeaderBlockOffset, sizeof image, 3,
                           codes.strongCode());
  // The writer stores an ordinary record compressed.
  const int32_t stored = int32_t(KvDwgR18Bytes::get32(image + 24));
  ASSERT_GT(stored, 0);
  ASSERT_LT(stored, 272);
  EXPECT_EQ(int32_t(KvDwgR18Bytes::get32(image + 28)), 0);
  // The same record stored plain, with the length pair (-272, -1) and its data CRC, in a block
  // coded again: the reader takes it the same.
  uint8_t record[272];
  KvDwgR21PageCodec codec;
  ASSERT_EQ(codec.decompress(image + 32, size_t(stored), record, sizeof record), 272u);
  uint8_t plain[KvDwgR21::kHeaderImageSize] = {};
  std::copy(image, image + 16, plain);
  put64(plain + 16, kvdbR21HeaderCrc64(record, 272, 0));
  KvDwgR18Bytes::put32(plain + 24, uint32_t(-272));
  KvDwgR18Bytes::put32(plain + 28, uint32_t(-1));
  std::copy(record, record + 272, plain + 32);
  const Bytes filler = randomBytes(512, 9);
  kvdbR21EncodeInterleaved(bytes.data() + KvDwgR21::kHeaderBlockOffset, plain, sizeof plain,
                           codes.strongCode(), filler.data());
  KvDwgR21FileController compressed;
  compressed.openContainer(buildFile(sampleSections()).get());
  KvDwgR21FileController reader;
  reader.openContainer(memoryFile(bytes).get());
  EXPECT_EQ(reader.header().sectionMapId, compressed.header().sectionMapId);
  EXPECT_EQ(reader.header().pageMapStoredCrc, get64(record + 0x10));
  EXPECT_EQ(readAll(*reader.findSection("AcDb:Header")), sampleSections()[0].data);
  // A length pair that is neither form is refused.
  KvDwgR18Bytes::put32(plain + 28, uint32_t(-2));
  kvdbR21EncodeInterleaved(bytes.data() + KvDwgR21::kHeaderBlockOffset, plain, sizeof plain,
                           codes.strongCode(), filler.data());
  KvDwgR21FileController refused;
  EXPECT_EQ(errorRaisedBy([&] { refused.openContainer(memoryFile(bytes).get()); }),
            eInvalidInput);
}

TEST(KvDwgR21ContainerTest, PreReleaseFilesReadTheirOwnHeaderLayout) {
  // A 2007 file made over into the pre-release form: version string "AC701a", the 232-byte
  // record in its own field order, stored plain, with that form's check values.
  Bytes bytes = bytesOf(*buildFile(sampleSections()));
  KvDwgR21FileController original;
  original.openContainer(memoryFile(bytes).get());
  const KvDwgR21FileHeader& h = original.header();
  const uint64_t fields[29] = {h.headerSize,
                               h.fileSize,
                               0,
                               0,
                               0,
                               0,
                               0,
                               h.pageMapId,
                               h.pageMapOffset,
                               h.pageMapSecondId,
                               h.pageMapSecondOffset,
                               h.trailerOffset,
                               h.pageMapSize,
                               h.pageMapStoredSize,
                               h.pageMapEntries,
                               h.highestPageId,
                               0,
                               0,
                               h.pageMapRepeat,
                               h.pageMapStoredCrc,
                               h.pageMapCrc,
                               h.sectionMapId,
                               h.sectionMapSecondId,
                               h.sectionMapCrc,
                               h.sectionMapSize,
                               h.sectionMapStoredCrc,
                               h.sectionMapStoredSize,
                               0,
                               h.sectionMapRepeat};
  uint8_t record[232];
  for (int k = 0; k < 29; ++k) put64(record + 8 * k, fields[k]);
  put64(record + 48, kvdbR21SeededCrc64Ecma(record, 232, 0));
  uint8_t image[KvDwgR21::kHeaderImageSize] = {};
  const uint64_t key = 0x0123456789ABCDEFull;
  uint8_t keys[16];
  put64(keys, key);
  put64(keys + 8, key);
  put64(image, key);
  put64(image + 8, kvdbR21SeededCrc64(keys, 16, 0));
  KvDwgR18Bytes::put32(image + 16, uint32_t(-232));
  KvDwgR18Bytes::put32(image + 20, uint32_t(-1));
  put64(image + 24, kvdbR21SeededCrc64Ecma(record, 232, 0));
  std::copy(record, record + 232, image + 32);
  const Bytes filler(512, 0x5A);
  kvdbR21EncodeInterleaved(bytes.data() + KvDwgR21::kHeaderBlockOffset, image, sizeof image,
                           original.strongCode(), filler.data());
  std::copy_n("AC701a", 6, bytes.begin());
  KvDwgR21FileController reader;
  const KvDwgR18PlainHeader plain = reader.openContainer(memoryFile(bytes).get());
  EXPECT_EQ(plain.versionNumber, 26);
  EXPECT_EQ(reader.version(), 26);
  EXPECT_EQ(reader.header().sectionMapId, h.sectionMapId);
  EXPECT_EQ(reader.header().trailerOffset, h.trailerOffset);
  for (const SectionSpec& spec : sampleSections())
    EXPECT_EQ(readAll(*reader.findSection(spec.name.c_str())), spec.data) << spec.name;
  // The 2007 reading of the same block fails its prefix check.
  std::copy_n("AC1021", 6, bytes.begin());
  KvDwgR21FileController released;
  EXPECT_EQ(errorRaisedBy([&] { released.openContainer(memoryFile(bytes).get()); }),
            eDwgCRCError);
}

// The file offset of the first page of a section.
uint64_t firstPageOffset(const Bytes& bytes, const char* name) {
  KvDwgR21FileController reader;
  reader.openContainer(memoryFile(bytes).get());
  return reader.pageFileOffset(reader.findSection(name)->pages()[0].pageId);
}

TEST(KvDwgR21ContainerTest, DataPageParitiesRepairTwoBytesPerBlock) {
  for (uint64_t version : {uint64_t(0x60100), uint64_t(0x60000)}) {
    Options o;
    o.streamVersion = version;
    Bytes bytes = bytesOf(*buildFile(sampleSections(), o));
    const uint64_t at = firstPageOffset(bytes, "AcDb:Preview");
    bytes[at + 3] ^= 0x11;
    bytes[at + 200] ^= 0x22;
    KvDwgR21FileController reader;
    reader.openContainer(memoryFile(bytes).get());
    KvDwgR21FileSection& s = *reader.findSection("AcDb:Preview");
    if (version > KvDwgR21::kLastVersionWithoutParities) {
      EXPECT_EQ(readAll(s), sampleSections()[2].data);
    } else {
      EXPECT_EQ(errorRaisedBy([&] { readAll(s); }), eDwgCRCError);
    }
  }
}

TEST(KvDwgR21ContainerTest, InterleavedDataPageRepairsTwoBytesPerWord) {
  Bytes bytes = bytesOf(*buildFile(sampleSections()));
  const uint64_t at = firstPageOffset(bytes, "AcDb:Header");
  KvDwgR21FileController probe;
  probe.openContainer(memoryFile(bytes).get());
  const auto& page = probe.findSection("AcDb:Header")->pages()[0];
  const size_t words = size_t(((page.storedSize + 7) / 8 * 8 + 250) / 251);
  // Word 0 owns bytes 0, n, 2n, ...; two damaged bytes in it are repaired, three are not.
  bytes[at] ^= 1;
  bytes[at + 5 * words] ^= 2;
  KvDwgR21FileController reader;
  reader.openContainer(memoryFile(bytes).get());
  EXPECT_EQ(readAll(*reader.findSection("AcDb:Header")), sampleSections()[0].data);
  bytes[at + 9 * words] ^= 4;
  KvDwgR21FileController damaged;
  damaged.openContainer(memoryFile(bytes).get());
  EXPECT_EQ(errorRaisedBy([&] { readAll(*damaged.findSection("AcDb:Header")); }),
            eDwgCRCError);
}

TEST(KvDwgR21ContainerTest, CutFilesFailCleanlyOrReadTheSameData) {
  const Bytes whole = bytesOf(*buildFile(sampleSections()));
  const auto specs = sampleSections();
  for (size_t cut : {size_t(0), size_t(0x40), size_t(0x47F), size_t(0x480), size_t(0x500),
                     whole.size() / 2, whole.size() - 1025, whole.size() - 1}) {
    const Bytes part(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
    KvDwgR21FileController reader;
    const KvResult r = errorRaisedBy([&] {
      reader.openContainer(memoryFile(part).get());
      for (const SectionSpec& spec : specs)
        if (readAll(*reader.findSection(spec.name.c_str())) != spec.data) ADD_FAILURE() << cut;
    });
    if (r != eOk) {
      EXPECT_TRUE(r == eDwgNeedsRecovery || r == eEndOfFile || r == eInvalidIndex)
          << cut << " " << r;
    }
  }
}

TEST(KvDwgR21ContainerTest, FlippedBytesBeyondCorrectionFailTheirChecks) {
  const Bytes whole = bytesOf(*buildFile(sampleSections()));
  const auto specs = sampleSections();
  std::mt19937 rng(4);
  for (int trial = 0; trial < 40; ++trial) {
    Bytes bytes = whole;
    // A burst of 40 flipped bytes somewhere after the plain header.
    const size_t start = 0x80 + rng() % (bytes.size() - 0x80 - 40);
    for (size_t k = 0; k < 40; ++k) bytes[start + k] ^= uint8_t(1 + rng() % 255);
    KvDwgR21FileController reader;
    const KvResult r = errorRaisedBy([&] {
      reader.openContainer(memoryFile(bytes).get());
      for (const SectionSpec& spec : specs) {
        KvDwgR21FileSection* s = reader.findSection(spec.name.c_str());
        if (!s || readAll(*s) != spec.data) ADD_FAILURE() << "silently wrong at " << start;
      }
    });
    EXPECT_TRUE(r == eOk || r == eDwgCRCError || r == eInvalidInput || r == eDwgNeedsRecovery)
        << start << " " << r;
  }
}

TEST(KvDwgR21ContainerTest, PageMapIdsIndexTheTableAndSignsDoNotStopOffsets) {
  // The page map's own page marked unused (negative id): the pages after it still start
  // behind it.
  Options o;
  o.editPageMap = [](const Bytes& map) {
    Bytes m = map;
    put64(m.data() + 8, uint64_t(-int64_t(get64(m.data() + 8))));
    return m;
  };
  const FilePtr file = buildFile(sampleSections(), o);
  KvDwgR21FileController reader;
  reader.openContainer(file.get());
  EXPECT_EQ(reader.pageTable()[1].id, -1);
  EXPECT_EQ(reader.pageTable()[2].offset, 1024u);
  EXPECT_EQ(readAll(*reader.findSection("AcDb:Header")), sampleSections()[0].data);

  // An id above the highest page id is damage.
  Options high;
  high.editPageMap = [](const Bytes& map) {
    Bytes m = map;
    const size_t last = m.size() - 8;
    put64(m.data() + last, get64(m.data() + last) + 1);
    return m;
  };
  const FilePtr bad = buildFile(sampleSections(), high);
  KvDwgR21FileController second;
  EXPECT_EQ(errorRaisedBy([&] { second.openContainer(bad.get()); }), eDwgNeedsRecovery);
}

TEST(KvDwgR21ContainerTest, SectionGapsReadAsZeros) {
  // The only page of a section moved to offset 0x7400 and the section grown by as much: it
  // reads as 0x7400 zero bytes and then the page's data.
  const auto specs = std::vector<SectionSpec>{{"AcDb:Classes", textBytes(900), 0x400, 4, true}};
  Options o;
  o.editSectionMap = [](const Bytes& map) {
    Bytes m = map;
    put64(m.data(), get64(m.data()) + 0x7400);
    // The page size bounds the data: raise it too.
    put64(m.data() + 8, 0x8000);
    const size_t name = size_t(get64(m.data() + 32));
    for (size_t record = 0; record < get64(m.data() + 56); ++record) {
      uint8_t* r = m.data() + 64 + name + 56 * record;
      put64(r, get64(r) + 0x7400);
    }
    return m;
  };
  const FilePtr file = buildFile(specs, o);
  KvDwgR21FileController reader;
  reader.openContainer(file.get());
  KvDwgR21FileSection& s = *reader.findSection("AcDb:Classes");
  Bytes expected(0x7400, 0);
  expected.insert(expected.end(), specs[0].data.begin(), specs[0].data.end());
  EXPECT_EQ(readAll(s), expected);
  EXPECT_TRUE(s.pages()[0].gap);
}

TEST(KvDwgR21ContainerTest, ImpossibleDescriptorsAreDamage) {
  struct Case {
    const char* what;
    size_t field;
    uint64_t value;
  };
  // Fields of the first descriptor, by index of its 64-bit words.
  const Case cases[] = {
      {"data size past the pages", 0, 0x100000},
      {"page size of zero", 1, 0},
      {"name longer than the map", 4, 1u << 20},
      {"more page records than the map holds", 7, 1000},
  };
  for (const Case& c : cases) {
    Options o;
    o.editSectionMap = [&](const Bytes& map) {
      Bytes m = map;
      put64(m.data() + 8 * c.field, c.value);
      return m;
    };
    const FilePtr file = buildFile(sampleSections(), o);
    KvDwgR21FileController reader;
    EXPECT_EQ(errorRaisedBy([&] { reader.openContainer(file.get()); }), eDwgNeedsRecovery)
        << c.what;
  }
}

TEST(KvDwgR21ContainerTest, SystemPageRepeatsTheMapAsRoomAllows) {
  KvDwgR21FileController c;
  auto map = KvMemoryStreamImpl<>::createNew();
  const Bytes data = randomBytes(100, 3);
  map->writeBytes(data.data(), 100);
  KvDwgR21SystemPageInfo info;
  const Bytes page = c.encodeSystemPage(*map, 1024, 0, info);
  EXPECT_EQ(page.size(), 1024u);
  EXPECT_EQ(info.storedSize, 100u);
  EXPECT_EQ(info.repeat, 9u);
  // writePageData pads to 32 bytes.
  const FilePtr file = memoryFile(Bytes(KvDwgR21::kFirstPageOffset, 0));
  c.setFileStream(file.get());
  EXPECT_EQ(c.writePageData(Bytes(1000, 7)), 1u);
  EXPECT_EQ(c.pageFileSize(1), 1024u);
  EXPECT_EQ(file->size(), KvDwgR21::kFirstPageOffset + 1024);
  EXPECT_EQ(errorRaisedBy([&] { c.pageFileOffset(2); }), eInvalidIndex);
}

}  // namespace

}  // namespace kvdwgr21containertest
