// Opens every paged-container drawing of the development corpus (when it is present), reads
// both maps and decompresses every section, and checks what the container lets one check:
// page checksums, the framing of the header-variables and classes sections and their CRCs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "KvDwgR18FileController.h"
#include "KvDwgR18PagedStream.h"
#include "KvDwgR18SmallSections.h"
#include "KvError.h"
#include "KvMemoryStream.h"

namespace kvdwgr18corpustest {

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

const uint8_t kHeaderBegin[16] = {0xCF, 0x7B, 0x1F, 0x23, 0xFD, 0xDE, 0x38, 0xA9,
                                  0x5F, 0x7C, 0x68, 0xB8, 0x4E, 0x6D, 0x33, 0x5F};
const uint8_t kHeaderEnd[16] = {0x30, 0x84, 0xE0, 0xDC, 0x02, 0x21, 0xC7, 0x56,
                                0xA0, 0x83, 0x97, 0x47, 0xB1, 0x92, 0xCC, 0xA0};
const uint8_t kClassesBegin[16] = {0x8D, 0xA1, 0xC4, 0xB8, 0xC4, 0xA9, 0xF8, 0xC5,
                                   0xC0, 0xDC, 0xF4, 0x5F, 0xE7, 0xCF, 0xB6, 0x8A};
const uint8_t kClassesEnd[16] = {0x72, 0x5E, 0x3B, 0x47, 0x3B, 0x56, 0x07, 0x3A,
                                 0x3F, 0x23, 0x0B, 0xA0, 0x18, 0x30, 0x49, 0x75};

// CRC-16/ARC from a seed, as the framed sections of DWG files use it.
uint16_t crc16(uint16_t crc, const uint8_t* p, size_t n) {
  for (size_t k = 0; k < n; ++k) {
    crc ^= p[k];
    for (int b = 0; b < 8; ++b)
      crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
  }
  return crc;
}

fs::path corpusFolder() {
  // The corpus sits beside the project's root; a worktree elsewhere finds the shared copy.
  const fs::path here = fs::path(__FILE__).parent_path();
  const fs::path beside = here / "../../../../../../shared/corpus-dev/dwg";
  if (fs::exists(beside)) return beside;
  return "/work/shared/corpus-dev/dwg";
}

// Checks begin sentinel, length (with the high half from 2013 maintenance 4 on and in 2018),
// data, CRC and end sentinel; returns an empty text or what failed.
std::string checkFramed(const Bytes& s, const uint8_t* begin, const uint8_t* end, bool wideLength) {
  const size_t lengthBytes = wideLength ? 8 : 4;
  if (s.size() < 16 + lengthBytes + 2 + 16) return "too short";
  if (std::memcmp(s.data(), begin, 16) != 0) return "begin sentinel";
  const uint32_t length =
      uint32_t(s[16]) | uint32_t(s[17]) << 8 | uint32_t(s[18]) << 16 | uint32_t(s[19]) << 24;
  if (length > s.size() - 16 - lengthBytes - 2 - 16) return "length";
  const size_t crcAt = 16 + lengthBytes + length;
  const uint16_t crc = crc16(0xC0C1, s.data() + 16, lengthBytes + length);
  if (crc != uint16_t(s[crcAt] | s[crcAt + 1] << 8)) return "crc";
  if (std::memcmp(s.data() + crcAt + 2, end, 16) != 0) return "end sentinel";
  return "";
}

std::string checkFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto file = KvMemoryStreamImpl<>::createNew();
  file->writeBytes(bytes.data(), uint32_t(bytes.size()));
  KvDwgR18FileController reader;
  try {
    const KvDwgR18PlainHeader plain = reader.openContainer(file.get());
    for (const char* required :
         {"AcDb:Header", "AcDb:Classes", "AcDb:Handles", "AcDb:AcDbObjects"}) {
      if (!reader.findSection(required) || reader.findSection(required)->size() == 0)
        return std::string("missing ") + required;
    }
    const KvDwgR18SectionList& sections = reader.fileInfo()->sections;
    for (size_t k = 0; k < sections.size(); ++k) {
      KvDwgR18FileSection& s = *sections.at(k);
      // Encrypted sections need the drawing's password; the corpus has none.
      if (s.encryption() == 1) return "encrypted section " + s.name();
      Bytes data(s.size());
      s.toStart();
      if (!data.empty()) s.readBytes(data.data(), uint32_t(data.size()));
      const bool wide =
          plain.versionNumber == 33 || (plain.versionNumber > 27 && plain.maintenanceRelease > 3);
      std::string problem;
      if (s.name() == "AcDb:Header") problem = checkFramed(data, kHeaderBegin, kHeaderEnd, wide);
      if (s.name() == "AcDb:Classes") problem = checkFramed(data, kClassesBegin, kClassesEnd, wide);
      if (!problem.empty()) return s.name() + ": " + problem;
    }
    // The small sections that every writer fills by the same layouts. (AcDb:AppInfo is not
    // among them: its layout follows the writing application, not the file version.)
    const KvDwgSectionTexts texts(plain.versionNumber, KvCodePage(plain.codePage));
    auto parse = [&](const char* section, const std::function<void(KvStreamBuf&)>& read) {
      KvDwgR18FileSection* s = reader.findSection(section);
      if (!s || s->size() == 0) return std::string();
      s->toStart();
      try {
        read(*s);
      } catch (const KvError& e) {
        return std::string(section) + " error " + std::to_string(int(e.resultCode()));
      }
      return std::string();
    };
    std::string problem;
    const int32_t version = plain.versionNumber;
    for (const std::string& p :
         {parse("AcDb:Template", [](KvStreamBuf& s) { kvdbReadTemplateSection(s); }),
          parse("AcDb:AuxHeader", [](KvStreamBuf& s) { KvDwgAuxHeaderRecord().read(s); }),
          parse("AcDb:ObjFreeSpace",
                [&](KvStreamBuf& s) { KvDwgObjFreeSpaceRecord().read(s, version); }),
          parse("AcDb:SummaryInfo",
                [&](KvStreamBuf& s) { KvDwgSummaryInfoRecord().read(s, texts); }),
          parse("AcDb:Preview",
                [&](KvStreamBuf& s) { KvDwgPreviewRecord().read(s, plain.previewAddress); }),
          parse("AcDb:FileDepList",
                [&](KvStreamBuf& s) { KvDwgFileDepListRecord().read(s, texts); })})
      if (!p.empty()) problem += (problem.empty() ? "" : "; ") + p;
    if (!problem.empty()) return problem;
  } catch (const KvError& e) {
    return "error " + std::to_string(int(e.resultCode()));
  }
  return "";
}

TEST(KvDwgR18Corpus, OpensEveryPagedDrawingAndReadsEverySection) {
  const fs::path folder = corpusFolder();
  if (!fs::exists(folder)) GTEST_SKIP() << "no development corpus at " << folder;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    for (const char* prefix : {"AC1018", "AC1024", "AC1027", "AC1032"})
      if (name.rfind(prefix, 0) == 0) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  for (const auto& path : files) {
    const std::string problem = checkFile(path);
    std::printf("%s %s\n", problem.empty() ? "pass" : "FAIL", path.filename().string().c_str());
    EXPECT_EQ(problem, "") << path.filename();
  }
}

}  // namespace

}  // namespace kvdwgr18corpustest
