#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "KvCodePageEntry.h"
#include "KvCodePageTable.h"
#include "KvFakeSystemServices.h"
#include "KvFlatMemStream.h"
#include "KvRxRuntime.h"
#include "KvString.h"

namespace kvcodepageentrytest {

namespace {

// A mapping file whose block for one row starts at offset + 256: the count, the codes, then the
// UTF-16 units, all little-endian. A declared count larger than the pairs given makes a block
// that is cut short.
std::vector<uint8_t> mappingFile(int32_t offset, const std::vector<KvCodePageExtraPair>& pairs,
                                 int declaredCount = -1) {
  std::vector<uint8_t> file(size_t(offset) + 256, 0xEE);
  auto put = [&](uint16_t v) {
    file.push_back(uint8_t(v));
    file.push_back(uint8_t(v >> 8));
  };
  put(uint16_t(declaredCount < 0 ? pairs.size() : declaredCount));
  for (const auto& p : pairs)
    put(p.code);
  for (const auto& p : pairs)
    put(p.unicode);
  return file;
}

KvSmartPtr<KvFlatMemStream> streamOver(std::vector<uint8_t>& bytes) {
  return KvFlatMemStream::createNew(bytes.data(), bytes.size(), 0);
}

KvCodePageEntry emptyRow() {
  static constexpr uint16_t zeros[128] = {};
  return KvCodePageEntry(KvCodePage(39), u"test", 0, zeros, false);
}

// Serves the mapping file to the runtime under one name; every other file is missing.
class MappingFileServices : public KvFakeSystemServices {
 public:
  KvSmartPtr<KvStreamBuf> createFile(const KvString& fileName, uint32_t access, uint32_t share,
                                     uint32_t creation) override {
    requests.push_back({access, share, creation});
    if (fileName != KvString(u"map.bin")) return {};
    return KvFlatMemStream::createNew(file.data(), file.size(), 0);
  }
  std::vector<uint8_t> file;
  std::vector<std::vector<uint32_t>> requests;
};

}  // namespace

TEST(KvCodePageEntry, LoadsTheRowsBlockSortedByCode) {
  KvCodePageEntry row = emptyRow();
  row.extraOffset = 12;
  // Codes out of order in the file still end up searchable.
  std::vector<uint8_t> file =
      mappingFile(12, {{0x4E00, 0x9000}, {0x3000, 0x8140}, {0x3001, 0x8141}});
  ASSERT_EQ(row.loadExtraMapping(streamOver(file).get()), eOk);
  EXPECT_TRUE(row.extraLoaded);
  const KvArray<KvCodePageExtraPair> expected{{0x3000, 0x8140}, {0x3001, 0x8141}, {0x4E00, 0x9000}};
  EXPECT_EQ(row.extraPairs, expected);
  // Loaded once: later calls neither need a stream nor change the pairs.
  EXPECT_EQ(row.loadExtraMapping(nullptr), eOk);
  EXPECT_EQ(row.extraPairs, expected);
}

TEST(KvCodePageEntry, BlocksThatCannotBeReadLeaveTheRowUnloaded) {
  struct Case {
    const char* what;
    int32_t rowOffset;
    std::vector<uint8_t> file;
    bool withStream;
  };
  const std::vector<KvCodePageExtraPair> two{{0x3000, 0x8140}, {0x3001, 0x8141}};
  std::vector<uint8_t> truncatedCount = mappingFile(4, {});
  truncatedCount.pop_back();
  const Case cases[] = {
      {"row without a block", 0, mappingFile(0, two), true},
      {"negative offset", -200, mappingFile(0, two), true},
      {"no stream", 4, mappingFile(4, two), false},
      {"count beyond the data", 4, mappingFile(4, two, 3), true},
      {"count cut in half", 4, truncatedCount, true},
      {"block past the end", 4000, mappingFile(4, two), true},
  };
  for (const Case& c : cases) {
    KvCodePageEntry row = emptyRow();
    row.extraOffset = c.rowOffset;
    std::vector<uint8_t> file = c.file;
    const KvSmartPtr<KvFlatMemStream> stream = streamOver(file);
    EXPECT_EQ(row.loadExtraMapping(c.withStream ? stream.get() : nullptr), eCodepageNotFound)
        << c.what;
    EXPECT_FALSE(row.extraLoaded) << c.what;
    EXPECT_TRUE(row.extraPairs.isEmpty()) << c.what;
  }
}

TEST(KvCodePageEntry, EmptyBlockCountsAsLoaded) {
  KvCodePageEntry row = emptyRow();
  row.extraOffset = 1;
  std::vector<uint8_t> file = mappingFile(1, {});
  EXPECT_EQ(row.loadExtraMapping(streamOver(file).get()), eOk);
  EXPECT_TRUE(row.extraLoaded);
  EXPECT_TRUE(row.extraPairs.isEmpty());
}

TEST(KvCodePageTable, HostBigFontsAreSearchedFirst) {
  KvCodePageTable& table = KvCodePageTable::instance();
  table.addUserBigFont(KvString(u"MyCjk.shx"), 5);
  table.addUserBigFont(KvString(u"bigfont.shx"), 2);
  table.addUserBigFont(KvString(u"whgtxt.shx"), -1);
  struct Case {
    const KvChar* file;
    KvCodePage expected;
  };
  const Case cases[] = {
      {u"C:\\fonts\\mycjk", KvCodePage(39)},   // the host's font, found without folder or extension
      {u"fonts/BIGFONT.SHX", KvCodePage(41)},  // the host's kind wins over the built-in one
      {u"whgtxt.shx", KvCodePage(40)},         // -1 hands the name on to the built-in list
      {u"gbcbig", KvCodePage(39)},
      {u"unknown.shx", kvCodePageUndefined},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kvrxCodePageOfBigFont(KvString(c.file)), c.expected) << KvString(c.file).toAnsi();
  EXPECT_EQ(table.bigFontKind(KvString(u"nothing.shx")), -1);

  // Releasing the table drops the host's fonts with the rows.
  kvrxReleaseCodePages();
  EXPECT_FALSE(table.isBuilt());
  EXPECT_TRUE(table.userBigFonts().isEmpty());
  EXPECT_EQ(kvrxCodePageOfBigFont(KvString(u"mycjk")), kvCodePageUndefined);
  EXPECT_EQ(kvrxCodePageOfBigFont(KvString(u"bigfont")), KvCodePage(38));
}

TEST(KvCodePageTable, BuildingKeepsExistingRowsAndReleaseStartsAfresh) {
  kvrxBuildCodePageTable();
  KvCodePageTable& table = KvCodePageTable::instance();
  KvCodePageEntry* before = &table.row(KvCodePage(38));
  kvrxBuildCodePageTable();
  EXPECT_EQ(&table.row(KvCodePage(38)), before);
  const KvArray<uint16_t> shiftJisLeads{0x9F81, 0xFCE0};
  EXPECT_EQ(before->leadByteRanges, shiftJisLeads);
  EXPECT_EQ(table.row(KvCodePage(45)).extraLoaded, false);
  EXPECT_EQ(table.row(KvCodePage(44)).extraLoaded, true);
  EXPECT_EQ(table.row(KvCodePage(99)).id, KvCodePage(0));

  table.row(KvCodePage(39)).extraOffset = 8;
  kvrxReleaseCodePages();
  EXPECT_FALSE(table.isBuilt());
  // A conversion after the shutdown builds the rows again, with their initial values.
  KvChar unit = 0;
  EXPECT_EQ(kvrxMultiByteCodeToWide(0xE9, KvCodePage(2), unit), eOk);
  EXPECT_EQ(unit, 0xE9);
  EXPECT_TRUE(table.isBuilt());
  EXPECT_EQ(table.row(KvCodePage(39)).extraOffset, 0);
}

TEST(KvCodePageTable, ConversionsFallBackToTheNamedMappingFile) {
  // 0x81 0x7F is no character of code page 936 (0x7F is never a trail byte), so only the extra
  // mapping can give it a meaning.
  constexpr uint16_t code = 0x817F;
  constexpr KvChar unit = 0xFFFD;
  MappingFileServices services;
  services.file = mappingFile(32, {{0x2603, 0x8140}, {unit, code}});
  ASSERT_TRUE(kvrxStartRuntime(&services));
  KvChar out = 0;
  uint16_t back = 0;
  EXPECT_EQ(kvrxMultiByteCodeToWide(code, KvCodePage(39), out), eCodepageNotFound);

  KvCodePageTable::instance().row(KvCodePage(39)).extraOffset = 32;
  kvrxSetCodePageMappingFile(KvString(u"map.bin"));
  EXPECT_EQ(kvrxMultiByteCodeToWide(code, KvCodePage(31), out), eOk);  // gb2312 reads as 936
  EXPECT_EQ(out, unit);
  EXPECT_EQ(kvrxWideCharToMultiByteCode(unit, KvCodePage(39), back, false), eOk);
  EXPECT_EQ(back, code);
  EXPECT_EQ(kvrxMultiByteCodeToWide(0x827F, KvCodePage(39), out),
            eCodepageNotFound);  // not in the file
  ASSERT_FALSE(services.requests.empty());
  EXPECT_EQ(services.requests.front(), (std::vector<uint32_t>{0x80000000u, 0x40, 3}));

  // A named file that cannot be opened leaves rows without an extra mapping.
  kvrxSetCodePageMappingFile(KvString(u"missing.bin"));
  KvCodePageTable::instance().row(KvCodePage(41)).extraOffset = 32;
  EXPECT_EQ(kvrxMultiByteCodeToWide(0x817F, KvCodePage(41), out), eCodepageNotFound);
  // The failure is remembered: later lookups do not try to open the file again.
  const size_t requestsAfterFailure = services.requests.size();
  EXPECT_EQ(kvrxMultiByteCodeToWide(0x817F, KvCodePage(41), out), eCodepageNotFound);
  EXPECT_EQ(services.requests.size(), requestsAfterFailure);
  // Naming a file again lets the row try once more.
  kvrxSetCodePageMappingFile(KvString(u"map.bin"));
  EXPECT_EQ(kvrxMultiByteCodeToWide(code, KvCodePage(41), out), eOk);
  EXPECT_EQ(out, unit);

  kvrxSetCodePageMappingFile(KvString());
  kvrxStopRuntime();
  EXPECT_FALSE(KvCodePageTable::instance().isBuilt());
}

}  // namespace kvcodepageentrytest
