// The framing of the header-variables and classes sections against the format, read by the
// test's own code: the trailer behind the header variables of each version, the zero bytes that
// close the classes section of 2004 and later files, and the numbers under which the built-in
// classes that Release 2000 files list go into the records of later files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "KvDbEngineTest.h"
#include "KvDbFileType.h"
#include "KvDwgFileFormat.h"
#include "KvDwgPagedFileParts.h"
#include "KvMemoryStream.h"

namespace kvdwgsectionframingformattest {

namespace {

namespace fmt = KvDwgFileFormat;
using kvdwgpagedfileparts::PagedFileParts;

uint32_t le32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }

// The data of a framed section that starts at its begin sentinel (4-byte length).
std::vector<uint8_t> framedData(const uint8_t* section, size_t size) {
  if (size < 20) return {};
  const uint32_t length = le32(section + 16);
  if (20 + uint64_t(length) > size) return {};
  return std::vector<uint8_t>(section + 20, section + 20 + length);
}

bool bitAt(const std::vector<uint8_t>& data, size_t bit) {
  return (data[bit / 8] >> (7 - bit % 8)) & 1;
}

// The trailer's bits as they stand before the padding: four bit shorts -1 (code 00 and sixteen
// ones each), then for 2004 and later two bit longs 0 (code 10 each) and a bit 0. The content
// ends after the last 1 bit plus the trailing zero bits of the trailer; what follows is padding.
std::string holdTrailer(const std::vector<uint8_t>& data, bool longTail) {
  size_t last = 8 * data.size();
  while (last > 0 && !bitAt(data, last - 1)) --last;
  if (last == 0) return "the header data holds no set bit";
  std::string pattern;
  for (int i = 0; i < 4; ++i)
    pattern += "00" + std::string(16, '1');
  if (longTail) pattern += "101";
  if (last < pattern.size()) return "the header data is shorter than its trailer";
  std::string found;
  for (size_t bit = last - pattern.size(); bit < last; ++bit)
    found += bitAt(data, bit) ? '1' : '0';
  if (found != pattern) return "the header data ends with " + found;
  // A bit 0 and a code 0 of the last bit long may follow the last 1, then the padding.
  const size_t zeros = 8 * data.size() - last;
  const size_t tailZeros = longTail ? 2 : 0;
  if (zeros < tailZeros || zeros - tailZeros > 7)
    return "the header data has " + std::to_string(zeros) + " zero bits after its last 1";
  return std::string();
}

class KvDwgSectionFramingFormat : public KvDbDrawingEngineTest<> {};

}  // namespace

TEST_F(KvDwgSectionFramingFormat, TheHeaderVariablesEndWithTheTrailerOfTheirVersion) {
  {
    SCOPED_TRACE("Release 2000");
    const KvSmartPtr<KvMemoryStream> file =
        saveDrawing(database.get(), kFileTypeDwg, KvDb::kDwgAC1015);
    ASSERT_TRUE(file);
    const std::string bytes = contentsOf(file.get());
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    // Record 0 of the locators, right after their count at 21.
    ASSERT_EQ(b[25], 0);
    const uint32_t address = le32(b + 26), size = le32(b + 30);
    ASSERT_LE(uint64_t(address) + size, bytes.size());
    EXPECT_EQ(holdTrailer(framedData(b + address, size), false), "");
  }
  {
    // 2004 files keep the header variables as one plain bit stream, as Release 2000 files do.
    SCOPED_TRACE("2004");
    const KvSmartPtr<KvMemoryStream> file =
        saveDrawing(database.get(), kFileTypeDwg, KvDb::kDwgAC1018);
    ASSERT_TRUE(file);
    const PagedFileParts parts(file.get(), KvDb::kDwgAC1018);
    const std::vector<uint8_t> header = parts.sectionBytes("AcDb:Header");
    EXPECT_EQ(holdTrailer(framedData(header.data(), header.size()), true), "");
  }
}

TEST_F(KvDwgSectionFramingFormat, TheClassesSectionOfPagedFilesClosesWithEightZeroBytes) {
  const KvDb::DwgVersion versions[] = {KvDb::kDwgAC1018, KvDb::kDwgAC1021, KvDb::kDwgAC1024,
                                       KvDb::kDwgAC1027, KvDb::kDwgAC1032};
  for (const KvDb::DwgVersion version : versions) {
    SCOPED_TRACE("version " + std::to_string(int(version)));
    const KvSmartPtr<KvMemoryStream> file = saveDrawing(database.get(), kFileTypeDwg, version);
    ASSERT_TRUE(file);
    const std::string raw = contentsOf(file.get());
    const PagedFileParts parts(file.get(), version);
    const std::vector<uint8_t> classes = parts.sectionBytes("AcDb:Classes");
    ASSERT_GE(classes.size(), 20u);
    const uint32_t length = le32(classes.data() + 16);
    // 2018 files, and later 2010 and 2013 ones, give the length as two words.
    const bool wide = version == KvDb::kDwgAC1032 || (version > KvDb::kDwgAC1021 && uint8_t(raw[11]) > 3);
    const size_t framed = 16 + (wide ? 8 : 4) + length + 2 + 16;
    ASSERT_EQ(classes.size(), framed + 8);
    EXPECT_EQ(std::memcmp(classes.data() + framed - 16, fmt::kSentinels[fmt::kClassesEnd], 16), 0);
    EXPECT_EQ(std::vector<uint8_t>(classes.begin() + framed, classes.end()),
              std::vector<uint8_t>(8, 0));
  }
}

}  // namespace kvdwgsectionframingformattest
