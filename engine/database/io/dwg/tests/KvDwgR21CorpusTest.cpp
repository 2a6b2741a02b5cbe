// Decodes every 2007-format drawing of the development corpus (when it is present): the header
// block, both maps, every page of every section, and the framing of the header-variables and
// classes sections; every stored CRC-64 and page checksum must be reproduced. Then each file is
// opened through the container and every section read through its paged stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "KvDwgCrc.h"
#include "KvDwgFileFormat.h"
#include "KvDwgR21Checks.h"
#include "KvDwgR21FileController.h"
#include "KvDwgR21PageCodec.h"
#include "KvDwgR21ReedSolomon.h"
#include "KvFlatMemStream.h"
#include "KvDwgR21PagedStream.h"
#include "KvError.h"
#include "KvMemoryStream.h"

namespace kvdwgr21corpustest {

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

fs::path corpusFolder() {
  const fs::path here = fs::path(__FILE__).parent_path();
  const fs::path beside = here / "../../../../../../shared/corpus-dev/dwg";
  if (fs::exists(beside)) return beside;
  return "/work/shared/corpus-dev/dwg";
}

// Begin sentinel, 32-bit length, data, CRC-16 over length and data, end sentinel.
std::string checkFramed(const Bytes& s, const uint8_t* begin, const uint8_t* end) {
  const size_t sentinel = KvDwgFileFormat::kSentinelSize;
  if (s.size() < 2 * sentinel + 6) return "too short";
  if (std::memcmp(s.data(), begin, sentinel) != 0) return "begin sentinel";
  const uint32_t length = uint32_t(s[16]) | uint32_t(s[17]) << 8 | uint32_t(s[18]) << 16 |
                          uint32_t(s[19]) << 24;
  if (length > s.size() - 2 * sentinel - 6) return "length";
  const size_t crcAt = sentinel + 4 + length;
  if (kvdbCrc16(0xC0C1, s.data() + sentinel, 4 + length) != uint16_t(s[crcAt] | s[crcAt + 1] << 8))
    return "crc";
  if (std::memcmp(s.data() + crcAt + 2, end, sentinel) != 0) return "end sentinel";
  return "";
}

uint64_t le64(const uint8_t* p) {
  uint64_t v = 0;
  for (int k = 7; k >= 0; --k) v = v << 8 | p[k];
  return v;
}

struct Result {
  std::string problem;
  size_t pages = 0;
  // Stored check values that the container's definitions reproduce, of those looked at.
  size_t checksVerified = 0;
  size_t checksSeen = 0;
};

// Decodes the container layer by layer with the controller's codes and codec, independently of
// the controller's own reading: the file's structure (sizes, offsets, the framed sections'
// CRC-16) says whether the decoding is right, and the stored check values are counted.
Result checkFile(const fs::path& path) {
  Result r;
  std::ifstream in(path, std::ios::binary);
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  KvDwgR21FileController c;
  KvDwgR21PageCodec codec;
  auto fail = [&](const std::string& what) {
    r.problem = what;
    return r;
  };
  auto count = [&](bool verified) {
    ++r.checksSeen;
    if (verified) ++r.checksVerified;
  };
  if (file.size() < 0x480 + 1024) return fail("too short");
  uint8_t image[717];
  kvdbR21DecodeInterleaved(image, file.data() + 0x80, sizeof image, 3, c.strongCode());
  const int32_t stored = int32_t(le64(image + 24));
  uint8_t record[272] = {};
  if (stored == -272) {
    std::memcpy(record, image + 32, 272);
  } else if (stored > 0 && stored <= 272) {
    if (codec.decompress(image + 32, size_t(stored), record, 272) != 272)
      return fail("header record short");
  } else {
    return fail("header record length");
  }
  count(kvdbR21HeaderCrc64(image + 32, stored < 0 ? 272 : size_t(stored), 0) == le64(image + 16));
  KvDwgR21FileHeader h;
  h.parse(record);
  std::memset(record + 264, 0, 8);
  count(kvdbR21HeaderCrc64(record, 272, 0) == h.headerCrc);
  if (h.fileSize != file.size()) return fail("file size field");
  if (h.trailerOffset + 0x480 + 1024 != file.size()) return fail("trailer offset");

  // A system page: the first copy of its stored data, decompressed.
  auto systemPage = [&](uint64_t offset, uint64_t size, uint64_t storedSize, uint64_t repeat,
                        uint64_t storedCrc, uint64_t crc, Bytes& out) {
    const uint64_t a = (storedSize + 7) & ~uint64_t(7);
    const uint64_t words = (a * repeat + 238) / 239;
    if (0x480 + offset + words * 255 > file.size() || size > file.size() * 64) return false;
    Bytes data(storedSize);
    kvdbR21DecodeInterleaved(data.data(), file.data() + 0x480 + offset, data.size(),
                             size_t(words), c.strongCode());
    out.assign(size, 0);
    if (storedSize == size) {
      out = data;
    } else if (codec.decompress(data.data(), data.size(), out.data(), out.size()) != size) {
      return false;
    }
    count(kvdbR21SeededCrc64(data.data(), data.size(), 0) == storedCrc);
    count(kvdbR21SeededCrc64(out.data(), out.size(), 0) == crc);
    return true;
  };
  Bytes pageMap;
  if (!systemPage(h.pageMapOffset, h.pageMapSize, h.pageMapStoredSize, h.pageMapRepeat,
                  h.pageMapStoredCrc, h.pageMapCrc, pageMap))
    return fail("page map");
  std::vector<std::pair<uint64_t, uint64_t>> pages(h.highestPageId + 1);
  uint64_t running = 0;
  for (size_t k = 0; k + 16 <= pageMap.size(); k += 16) {
    const int64_t size = int64_t(le64(&pageMap[k]));
    const int64_t id = int64_t(le64(&pageMap[k + 8]));
    const uint64_t index = uint64_t(id < 0 ? -id : id);
    if (index > h.highestPageId) return fail("page id " + std::to_string(id));
    pages[index] = {running, uint64_t(size)};
    running += uint64_t(size);
  }
  if (running != h.trailerOffset) return fail("pages do not reach the trailing header");
  if (h.sectionMapId > h.highestPageId) return fail("section map id");
  Bytes sectionMap;
  if (!systemPage(pages[h.sectionMapId].first, h.sectionMapSize, h.sectionMapStoredSize,
                  h.sectionMapRepeat, h.sectionMapStoredCrc, h.sectionMapCrc, sectionMap))
    return fail("section map");
  auto mapStream = KvFlatMemStream::createNew(sectionMap.data(), sectionMap.size(), 0);
  std::vector<KvDwgR21FileSectionPtr> sections;
  try {
    while (!mapStream->atEnd()) {
      sections.push_back(kvdbNewR21FileSection(&c));
      sections.back()->readSectionInfo(*mapStream);
    }
  } catch (const KvError& e) {
    return fail("section map descriptor: error " + std::to_string(int(e.resultCode())));
  }
  std::vector<std::string> names;
  for (const auto& s : sections) {
    names.push_back(s->name());
    if (s->name().empty()) continue;
    Bytes data;
    for (const auto& p : s->pages()) {
      if (p.gap) {
        data.resize(data.size() + p.uncompressedSize, 0);
        continue;
      }
      if (p.pageId > h.highestPageId) return fail(s->name() + ": page id");
      const uint64_t a = (p.storedSize + 7) & ~uint64_t(7);
      const uint64_t words = (a + 250) / 251;
      const uint64_t at = 0x480 + pages[p.pageId].first;
      const uint64_t coded = s->encoding() == 4 ? words * 255 : a + 4 * words;
      if (coded > pages[p.pageId].second || at + coded > file.size())
        return fail(s->name() + ": page outside the file");
      Bytes storedBytes(a);
      if (s->encoding() == 4) {
        kvdbR21DecodeInterleaved(storedBytes.data(), file.data() + at, a, words, c.lightCode());
      } else {
        std::memcpy(storedBytes.data(), file.data() + at, a);
      }
      storedBytes.resize(p.storedSize);
      Bytes plain(p.uncompressedSize);
      if (p.storedSize == p.uncompressedSize) {
        plain = storedBytes;
      } else if (codec.decompress(storedBytes.data(), storedBytes.size(), plain.data(),
                                  plain.size()) != plain.size()) {
        return fail(s->name() + ": page decompresses short");
      }
      count(kvdbR21PageChecksum(plain.data(), plain.size(), 0) == p.checksum);
      count(kvdbR21SeededCrc64(storedBytes.data(), storedBytes.size(), 0) == p.crc);
      data.insert(data.end(), plain.begin(), plain.end());
      ++r.pages;
    }
    if (data.size() != s->size()) return fail(s->name() + ": length");
    using namespace KvDwgFileFormat;
    std::string problem;
    if (s->name() == "AcDb:Header")
      problem = checkFramed(data, kSentinels[kHeaderBegin], kSentinels[kHeaderEnd]);
    if (s->name() == "AcDb:Classes")
      problem = checkFramed(data, kSentinels[kClassesBegin], kSentinels[kClassesEnd]);
    if (!problem.empty()) return fail(s->name() + ": " + problem);
  }
  for (const char* required : {"AcDb:Header", "AcDb:Classes", "AcDb:Handles", "AcDb:AcDbObjects"})
    if (std::find(names.begin(), names.end(), required) == names.end())
      return fail(std::string("missing ") + required);
  return r;
}

std::vector<fs::path> corpusFiles() {
  const fs::path folder = corpusFolder();
  std::vector<fs::path> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().rfind("AC1021", 0) == 0) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(KvDwgR21Corpus, DecodesEvery2007DrawingAndReproducesEveryCheckValue) {
  const std::vector<fs::path> files = corpusFiles();
  if (files.empty()) GTEST_SKIP() << "no 2007 drawings in the development corpus";
  for (const auto& path : files) {
    const Result r = checkFile(path);
    std::printf("%s %s: %zu pages; stored check values reproduced: %zu of %zu\n",
                r.problem.empty() ? "pass" : "FAIL", path.filename().string().c_str(), r.pages,
                r.checksVerified, r.checksSeen);
    EXPECT_EQ(r.problem, "") << path.filename();
    EXPECT_GT(r.checksSeen, 0u) << path.filename();
    EXPECT_EQ(r.checksVerified, r.checksSeen) << path.filename();
  }
}

// What the writer stores it computes with the container's own coding: applied to what a real
// file holds, that coding must give the file's bytes again. The header block's code words, the
// check record from its two random words, the maps' check values from their data, each system
// page from its stored data, and every data page's code words or parities, the pad bytes that
// complete short words included, once the random source is seeded as the file says.
TEST(KvDwgR21Corpus, TheWritersCodingGivesBackTheStoredBytesOfEvery2007Drawing) {
  const std::vector<fs::path> files = corpusFiles();
  if (files.empty()) GTEST_SKIP() << "no 2007 drawings in the development corpus";
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    std::ifstream in(path, std::ios::binary);
    Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto stream = KvFlatMemStream::createNew(file.data(), file.size(), 0);
    KvDwgR21FileController c;
    ASSERT_NO_THROW(c.openContainer(stream.get()));
    const KvDwgR21FileHeader& h = c.header();
    const uint8_t* pad = c.randomSource().padBuffer();

    uint8_t image[717];
    kvdbR21DecodeInterleaved(image, file.data() + 0x80, sizeof image, 3, c.strongCode());
    uint8_t coded[765];
    kvdbR21EncodeInterleaved(coded, image, sizeof image, c.strongCode(), pad);
    EXPECT_EQ(std::memcmp(coded, file.data() + 0x80, sizeof coded), 0);
    EXPECT_EQ(std::memcmp(file.data() + 0x80, file.data() + file.size() - 1024, 1024), 0);
    const KvDwgR21HeaderCheckData& stored = c.checkData();
    const KvDwgR21HeaderCheckData again =
        KvDwgR21HeaderCheckData::of(stored.randomA, stored.randomB, stored.scatteredFlags);
    EXPECT_EQ(again.firstCheck, stored.firstCheck);
    EXPECT_EQ(again.secondCheck, stored.secondCheck);

    // Each map: its CRC from its data, and its page from the stored data the file holds.
    struct Map {
      const char* name;
      uint64_t offset, storedSize, size, storedCrc, crc, repeat, seed;
    };
    const Map maps[] = {
        {"page map", h.pageMapOffset, h.pageMapStoredSize, h.pageMapSize, h.pageMapStoredCrc,
         h.pageMapCrc, h.pageMapRepeat, h.pageMapSeed},
        {"section map", c.pageFileOffset(h.sectionMapId) - 0x480, h.sectionMapStoredSize,
         h.sectionMapSize, h.sectionMapStoredCrc, h.sectionMapCrc, h.sectionMapRepeat,
         h.sectionMapSeed},
    };
    size_t samePackedMaps = 0;
    for (const Map& m : maps) {
      SCOPED_TRACE(m.name);
      const Bytes data =
          c.readSystemPage(m.offset, m.storedSize, m.size, m.storedCrc, m.crc, m.repeat, m.seed);
      auto mapStream = KvMemoryStreamImpl<>::createNew();
      mapStream->writeBytes(data.data(), uint32_t(data.size()));
      // The page's size: up to the next page in the file.
      uint64_t pageSize = 0;
      for (const auto& e : c.pageTable())
        if (e.size != 0 && e.offset == m.offset) pageSize = e.size;
      ASSERT_GT(pageSize, 0u);
      KvDwgR21SystemPageInfo info;
      const Bytes ours = c.encodeSystemPage(*mapStream, pageSize, m.seed, info);
      EXPECT_EQ(info.size, m.size);
      EXPECT_EQ(info.crc, m.crc);
      if (info.storedSize == m.storedSize && info.storedCrc == m.storedCrc) ++samePackedMaps;
      const uint64_t a = (m.storedSize + 7) & ~uint64_t(7);
      const uint64_t words = (a * m.repeat + 238) / 239;
      Bytes packed(static_cast<size_t>(a));
      kvdbR21DecodeInterleaved(packed.data(), file.data() + 0x480 + m.offset, packed.size(),
                               size_t(words), c.strongCode());
      uint64_t repeat = 0;
      const Bytes page = c.codeSystemPage(packed, pageSize, repeat);
      EXPECT_EQ(repeat, m.repeat);
      // The bytes after the code words are filler the file's writer left as they were.
      const size_t codedSize = size_t(words) * 255;
      ASSERT_LE(codedSize, page.size());
      EXPECT_TRUE(std::equal(page.begin(), page.begin() + std::ptrdiff_t(codedSize),
                             file.begin() + 0x480 + m.offset));
    }

    size_t pages = 0, samePacked = 0;
    for (const auto& s : c.sections()) {
      for (const auto& p : s->pages()) {
        if (p.gap) continue;
        const uint64_t at = c.pageFileOffset(p.pageId);
        const uint64_t a = (p.storedSize + 7) & ~uint64_t(7);
        const uint64_t words = (a + 250) / 251;
        Bytes packed(a);
        if (s->encoding() == 4) {
          kvdbR21DecodeInterleaved(packed.data(), file.data() + at, a, words, c.lightCode());
        } else {
          std::memcpy(packed.data(), file.data() + at, a);
        }
        // Up to the next multiple of 8 the file holds what its writer had in memory there, not
        // always zeros: given those bytes, the coding must give the page as stored.
        const Bytes page = kvdbR21CodeDataPage(packed, s->encoding(), c.lightCode(), pad);
        EXPECT_TRUE(std::equal(page.begin(), page.end(), file.begin() + at))
            << s->name() << " page " << p.pageId;
        packed.resize(size_t(p.storedSize));
        ++pages;
        if (s->encrypted() == 1 || p.storedSize == p.uncompressedSize) continue;
        // Whether the compressor chose the instructions the file's writer chose.
        Bytes plain(size_t(p.uncompressedSize));
        c.decompressPage(packed.data(), packed.size(), plain.data(), plain.size());
        Bytes again;
        c.compressPage(plain.data(), plain.size(), again);
        if (again == packed) ++samePacked;
      }
    }
    EXPECT_GT(pages, 4u);
    std::printf("%s: %zu data pages and 2 maps coded as stored; compressed alike: %zu pages, "
                "%zu maps\n",
                path.filename().string().c_str(), pages, samePacked, samePackedMaps);
  }
}

// The controller verifies every check value as it reads: the whole of every named section must
// come through its paged stream.
TEST(KvDwgR21Corpus, OpensEvery2007DrawingAndReadsEverySectionThroughItsStream) {
  const std::vector<fs::path> files = corpusFiles();
  if (files.empty()) GTEST_SKIP() << "no 2007 drawings in the development corpus";
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto stream = KvFlatMemStream::createNew(file.data(), file.size(), 0);
    KvDwgR21FileController c;
    try {
      c.openContainer(stream.get());
      size_t read = 0;
      for (const auto& s : c.sections()) {
        if (s->encrypted() == 1) continue;
        Bytes data(size_t(s->size()));
        s->toStart();
        if (!data.empty()) s->readBytes(data.data(), uint32_t(data.size()));
        ++read;
      }
      EXPECT_GE(read, 4u) << path.filename();
    } catch (const KvError& e) {
      ADD_FAILURE() << path.filename() << ": error " << int(e.resultCode());
    }
  }
}

}  // namespace

}  // namespace kvdwgr21corpustest
