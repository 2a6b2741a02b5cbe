#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "KvPlatformCodePages.h"

namespace kvplatformcodepagestest {

namespace {

struct Page {
  uint32_t windowsCodePage;
  const char* iconvName;
};

// Pages of each kind: Windows, DOS, ISO and Mac single-byte pages of several scripts, and the
// four double-byte pages with their lead bytes.
constexpr Page kSingleBytePages[] = {{1252, "CP1252"}, {1251, "CP1251"},      {437, "CP437"},
                                     {864, "CP864"},   {28595, "ISO-8859-5"}, {10000, "MACINTOSH"}};
constexpr Page kDoubleBytePages[] = {
    {932, "CP932"}, {936, "CP936"}, {949, "CP949"}, {950, "CP950"}};

// The C library's own conversion of one sequence, asked directly: the bytes out, or nothing when
// the converter refuses the input or leaves part of it.
std::optional<std::string> convert(const char* to, const char* from, const std::string& in) {
  iconv_t cd = iconv_open(to, from);
  EXPECT_NE(cd, iconv_t(-1)) << from << " to " << to;
  if (cd == iconv_t(-1)) return std::nullopt;
  std::string copy = in;
  char out[16];
  char* ip = copy.data();
  char* op = out;
  size_t il = copy.size(), ol = sizeof out;
  const size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == size_t(-1) || il != 0) return std::nullopt;
  return std::string(out, size_t(op - out));
}

// The single UTF-16 unit that the bytes decode to, by the C library.
std::optional<KvChar> expectedUnit(const Page& page, const std::string& bytes) {
  const std::optional<std::string> out = convert("UTF-16LE", page.iconvName, bytes);
  if (!out || out->size() != 2) return std::nullopt;
  return KvChar(uint8_t((*out)[0]) | uint8_t((*out)[1]) << 8);
}

std::optional<KvChar> askedUnit(const Page& page, const std::string& bytes) {
  KvChar unit = 0;
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  if (!kvrxPlatformCharToWide(page.windowsCodePage, b, int(bytes.size()), unit))
    return std::nullopt;
  return unit;
}

std::string unitBytes(uint32_t u) { return std::string{char(u & 0xFF), char(u >> 8)}; }

// Compares the encoding of every unit from first to last (surrogates skipped) with the C
// library's; the count of units the page holds, so that a page that held none cannot pass.
int expectEncodesAsTheLibrary(const Page& page, uint32_t first, uint32_t last) {
  int held = 0;
  for (uint32_t u = first; u <= last; ++u) {
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    const std::optional<std::string> expected = convert(page.iconvName, "UTF-16LE", unitBytes(u));
    uint8_t bytes[2] = {};
    int count = 0;
    const bool asked = kvrxPlatformWideToChar(page.windowsCodePage, KvChar(u), bytes, count);
    const bool holds = expected && (expected->size() == 1 || expected->size() == 2);
    EXPECT_EQ(asked, holds) << page.iconvName << " unit " << std::hex << u;
    if (!asked || !holds) continue;
    ++held;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), size_t(count)), *expected)
        << page.iconvName << " unit " << std::hex << u;
  }
  return held;
}

}  // namespace

TEST(KvPlatformCodePages, EachByteDecodesAsTheLibraryDecodesIt) {
  for (const Page& page : kSingleBytePages) {
    ASSERT_TRUE(kvrxPlatformIsValidCodePage(page.windowsCodePage)) << page.iconvName;
    int mapped = 0;
    for (int b = 0; b < 256; ++b) {
      const std::string byte(1, char(b));
      const std::optional<KvChar> expected = expectedUnit(page, byte);
      EXPECT_EQ(askedUnit(page, byte), expected) << page.iconvName << " byte " << b;
      EXPECT_FALSE(kvrxPlatformIsLeadByte(page.windowsCodePage, uint8_t(b)));
      mapped += expected.has_value();
    }
    EXPECT_GT(mapped, 128) << page.iconvName;
  }
}

TEST(KvPlatformCodePages, EachPairDecodesAsTheLibraryDecodesIt) {
  for (const Page& page : kDoubleBytePages) {
    ASSERT_TRUE(kvrxPlatformIsValidCodePage(page.windowsCodePage)) << page.iconvName;
    int leads = 0, pairs = 0;
    // From the top down, so that the rows are not built in the order of their bytes.
    for (int lead = 255; lead >= 0x80; --lead) {
      const std::string alone(1, char(lead));
      const std::optional<KvChar> single = expectedUnit(page, alone);
      EXPECT_EQ(askedUnit(page, alone), single) << page.iconvName << " byte " << lead;
      if (!kvrxPlatformIsLeadByte(page.windowsCodePage, uint8_t(lead))) {
        EXPECT_TRUE(single.has_value() || !convert("UTF-16LE", page.iconvName, alone + char(0x40)))
            << page.iconvName << " byte " << lead << " leads a pair but is not told so";
        continue;
      }
      EXPECT_FALSE(single.has_value()) << page.iconvName << " lead byte " << lead;
      ++leads;
      for (int trail = 1; trail < 256; ++trail) {
        const std::string pair{char(lead), char(trail)};
        const std::optional<KvChar> expected = expectedUnit(page, pair);
        EXPECT_EQ(askedUnit(page, pair), expected)
            << page.iconvName << " pair " << std::hex << lead << " " << trail;
        pairs += expected.has_value();
      }
    }
    EXPECT_GT(leads, 30) << page.iconvName;
    EXPECT_GT(pairs, 5000) << page.iconvName;
  }
}

TEST(KvPlatformCodePages, EachUnitEncodesAsTheLibraryEncodesIt) {
  // Every unit of a single-byte and of a double-byte page, the rest by the rows that text
  // touches most (Latin, Greek, Cyrillic, Hebrew and Arabic, punctuation, CJK, half-width forms).
  // The Western page maps its bytes one to one: it holds exactly the units its bytes decode to.
  int decodable = 0;
  for (int b = 1; b < 256; ++b)
    decodable += expectedUnit(kSingleBytePages[0], std::string(1, char(b))).has_value();
  EXPECT_EQ(expectEncodesAsTheLibrary(kSingleBytePages[0], 1, 0xFFFF), decodable);
  EXPECT_GT(expectEncodesAsTheLibrary(kDoubleBytePages[0], 1, 0xFFFF), 7000);
  for (const Page& page : kSingleBytePages) {
    // Past the 127 ASCII units, each page holds some of these.
    EXPECT_GT(expectEncodesAsTheLibrary(page, 0x0001, 0x06FF) +
                  expectEncodesAsTheLibrary(page, 0x2000, 0x25FF),
              127 + 40)
        << page.iconvName;
  }
  for (const Page& page : kDoubleBytePages) {
    EXPECT_GT(expectEncodesAsTheLibrary(page, 0x4E00, 0x4FFF) +
                  expectEncodesAsTheLibrary(page, 0xFF00, 0xFFFF),
              200)
        << page.iconvName;
  }
}

TEST(KvPlatformCodePages, UnitZeroAndPagesTheSystemLacks) {
  uint8_t bytes[2] = {0xAA, 0xAA};
  int count = 0;
  ASSERT_TRUE(kvrxPlatformWideToChar(1252, 0, bytes, count));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(bytes[0], 0);
  // Not a Windows code page of the engine's list: every question is answered with no.
  for (uint32_t w : {0u, 3u, 1200u, 65001u, 99999u}) {
    EXPECT_FALSE(kvrxPlatformIsValidCodePage(w)) << w;
    EXPECT_FALSE(kvrxPlatformIsLeadByte(w, 0x81)) << w;
    KvChar unit = 0;
    const uint8_t b[1] = {0x41};
    EXPECT_FALSE(kvrxPlatformCharToWide(w, b, 1, unit)) << w;
    EXPECT_FALSE(kvrxPlatformWideToChar(w, u'A', bytes, count)) << w;
  }
  // A pair on a single-byte page, and lengths outside one or two bytes.
  KvChar unit = 0;
  const uint8_t pair[2] = {0x81, 0x40};
  EXPECT_FALSE(kvrxPlatformCharToWide(1252, pair, 2, unit));
  EXPECT_FALSE(kvrxPlatformCharToWide(932, pair, 0, unit));
  EXPECT_FALSE(kvrxPlatformCharToWide(932, pair, 3, unit));
}

TEST(KvPlatformCodePages, ThreadsBuildingTheSameRowsAgree) {
  // The Korean page's CJK rows, asked by several threads at once from a cold start in both
  // directions; each thread must see the rows complete.
  constexpr int kThreads = 4;
  std::vector<std::vector<uint16_t>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &seen] {
      std::vector<uint16_t>& out = seen[size_t(t)];
      for (uint32_t u = 0x5000; u < 0x5800; ++u) {
        uint8_t bytes[2] = {};
        int count = 0;
        if (!kvrxPlatformWideToChar(949, KvChar(u), bytes, count)) {
          out.push_back(0);
          continue;
        }
        KvChar back = 0;
        out.push_back(count == 2 && kvrxPlatformCharToWide(949, bytes, 2, back) ? back : 1);
      }
    });
  }
  for (std::thread& t : threads)
    t.join();
  int held = 0;
  for (size_t i = 0; i < seen[0].size(); ++i) {
    if (seen[0][i] > 1) {
      ++held;
      EXPECT_EQ(seen[0][i], 0x5000 + i);  // each held unit reads back as itself
    }
  }
  EXPECT_GT(held, 200);
  for (int t = 1; t < kThreads; ++t)
    EXPECT_EQ(seen[size_t(t)], seen[0]) << t;
}

}  // namespace kvplatformcodepagestest
