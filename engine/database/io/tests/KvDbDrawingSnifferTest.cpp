#include "KvDbDrawingSniffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "KvDbDwgReleases.h"
#include "KvDwgFileLoader.h"
#include "KvDwgR12FileLoader.h"
#include "KvDwgR12Recover.h"
#include "KvDwgR18FileLoader.h"
#include "KvDwgR18Recover.h"
#include "KvDwgR21PageCoder.h"
#include "KvDwgR21Recover.h"
#include "KvDwgR24FileLoader.h"
#include "KvDwgRecover.h"
#include "KvError.h"
#include "KvTestSupport.h"

namespace kvdbdrawingsniffertest {

namespace {

std::string bytes(const char* text, size_t length) { return std::string(text, length); }

KvDbDrawingSniff sniff(const std::string& head) {
  return kvdbSniffDrawing(reinterpret_cast<const uint8_t*>(head.data()), head.size());
}

// The loader the release table gives a sniffed DWG stream; null for any other.
KvDbControllerClass loaderOf(const KvDbDrawingSniff& s, bool recover) {
  if (!s.isDwg()) return nullptr;
  const KvDbDwgRelease* release = kvdbDwgReleaseReading(s.version);
  return release ? release->loaderFor(recover) : nullptr;
}

}  // namespace

TEST(KvDbDrawingSniffer, ChoosesTheLoaderByTheFirstBytes) {
  using F = KvDbDrawingFormat;
  const std::string binary2 = bytes("AutoCAD Binary DXF\r\n\x1a\0\0\0SECTION", 32);
  const std::string binary1 = bytes("autocad binary dxf\r\n\x1a\0\0SECTION", 31);
  const KvDbControllerClass none = nullptr;
  const struct {
    std::string head;
    bool recover;
    F format;
    int32_t version;
    KvDbControllerClass loader;
    int width;
  } cases[] = {
      {"AC1015\0\0\0\0\0\x0f", false, F::kDwg, 23, KvDwgFileLoader::staticClass, 0},
      {"AC1015", true, F::kDwg, 23, KvDwgRecover::staticClass, 0},
      {"AC1012", true, F::kDwg, 19, KvDwgRecover::staticClass, 0},
      {"AC1018", false, F::kDwg, 25, KvDwgR18FileLoader::staticClass, 0},
      {"AC1018", true, F::kDwg, 25, KvDwgR18Recover::staticClass, 0},
      {"AC1021", true, F::kDwg, 27, KvDwgR21Recover::staticClass, 0},
      {"AC1024", false, F::kDwg, 29, KvDwgR24FileLoader::staticClass, 0},
      {"AC1032", false, F::kDwg, 33, KvDwgR24FileLoader::staticClass, 0},
      {"AC1032", true, F::kDwg, 33, KvDwgR18Recover::staticClass, 0},
      {"AC1.40", false, F::kDwg, 0, KvDwgR12Loader::staticClass, 0},
      {"AC1009", true, F::kDwg, 16, KvDwgR12Recover::staticClass, 0},
      {"AC1099", false, F::kUnknownDwgVersion, 32766, none, 0},
      {"AC", false, F::kUnknownDwgVersion, 32766, none, 0},
      {binary2, false, F::kBinaryDxf, 33, none, 2},
      {binary1, true, F::kBinaryDxf, 33, none, 1},
      // A sentinel with nothing after it: the missing bytes read as two zero bytes.
      {bytes("AutoCAD Binary DXF\r\n\x1a\0", 22), false, F::kBinaryDxf, 33, none, 2},
      {"  0\r\nSECTION\r\n  2\r\nHEADER", false, F::kAsciiDxf, 33, none, 0},
      {"0\nSECTION\n", false, F::kAsciiDxf, 33, none, 0},
      {"\xEF\xBB\xBF  0\r\nSECTION", false, F::kAsciiDxf, 33, none, 0},
      {"999\r\ncomment", false, F::kAsciiDxf, 33, none, 0},
      // Text that is no group code still goes to the DXF reader, which says what is wrong.
      {"hello world\r\n", false, F::kAsciiDxf, 33, none, 0},
      {bytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), false, F::kNotADrawing, 33, none, 0},
      {bytes("PK\x03\x04\x14\0\0\0", 8), false, F::kNotADrawing, 33, none, 0},
      {bytes("\0\0\0\0", 4), false, F::kNotADrawing, 33, none, 0},
      {"", false, F::kNotADrawing, 33, none, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    const KvDbDrawingSniff s = sniff(c.head);
    EXPECT_EQ(int(s.format), int(c.format));
    EXPECT_EQ(int32_t(s.version), c.version);
    EXPECT_EQ(loaderOf(s, c.recover), c.loader);
    EXPECT_EQ(s.groupCodeWidth, c.width);
  }
}

TEST(KvDbDrawingSniffer, KeepsTheVersionTextOfDwgFiles) {
  EXPECT_STREQ(sniff("AC1015\x01\x02").versionText, "AC1015");
  EXPECT_STREQ(sniff(bytes("AC1.2\0\0\0", 8)).versionText, "AC1.2");
  EXPECT_STREQ(sniff("AC9999xyz").versionText, "AC9999");
  EXPECT_STREQ(sniff("  0\nSECTION").versionText, "");
}

TEST(KvDbDrawingSniffer, LooksAtNoMoreThanTheSniffLength) {
  // A control byte beyond the sniffed bytes does not make a long text line binary.
  std::string line(kvdbDrawingSniffLength, 'x');
  line += '\x01';
  EXPECT_EQ(int(sniff(line).format), int(KvDbDrawingFormat::kAsciiDxf));
  EXPECT_EQ(int(kvdbSniffDrawing(nullptr, 10).format), int(KvDbDrawingFormat::kNotADrawing));
}

TEST(KvDwgR21PageCoder, SizesPagesForTheirData) {
  const struct {
    uint32_t k;
    uint64_t n;
    uint64_t size;
  } cases[] = {
      {239, 0, 1024},    {239, 1, 1024},    {239, 472, 1024}, {239, 473, 1280},
      {239, 1000, 2304}, {251, 4096, 8416}, {1, 8, 4096},     {255, 1000000, 2000224},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "k " << c.k << " n " << c.n);
    EXPECT_EQ(KvDwgR21PageCoder(c.k).pageSize(c.n), c.size);
  }
}

TEST(KvDwgR21PageCoder, ResultsAreAlignedAndNeverBelowTheMinimum) {
  for (uint32_t k : {1u, 100u, 239u, 255u})
    for (uint64_t n = 0; n < 5000; n += 37) {
      const uint64_t size = KvDwgR21PageCoder(k).pageSize(n);
      ASSERT_GE(size, 1024u);
      ASSERT_EQ(size % 32, 0u);
      // Enough whole blocks for the doubled, rounded data.
      ASSERT_GE(size / 255 * k, 2 * ((n + 7) / 8 * 8));
    }
}

TEST(KvDwgR21PageCoder, RefusesBadParametersAndOverflow) {
  EXPECT_EQ(errorRaisedBy([] { KvDwgR21PageCoder(0); }), eInvalidInput);
  EXPECT_EQ(errorRaisedBy([] { KvDwgR21PageCoder(256); }), eInvalidInput);
  EXPECT_EQ(errorRaisedBy([] { KvDwgR21PageCoder(239).pageSize(~uint64_t(0)); }), eOutOfRange);
  EXPECT_EQ(errorRaisedBy([] { KvDwgR21PageCoder(1).pageSize(uint64_t(1) << 60); }), eOutOfRange);
}

}  // namespace kvdbdrawingsniffertest
