// Text files read line by line: the encoding their first bytes name, the byte-order mark passed
// over once, and the line breaks of one or two characters.

#include "KvStringBuf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvError.h"
#include "KvMemoryStream.h"
#include "KvTestSupport.h"

namespace {

using Stream = KvSmartPtr<KvMemoryStreamImpl<>>;

Stream streamOf(const std::vector<uint8_t>& bytes) {
  const Stream s = KvMemoryStreamImpl<>::createNew();
  if (!bytes.empty()) s->writeBytes(bytes.data(), uint32_t(bytes.size()));
  s->moveTo(0, KvStreamBuf::kBegin);
  return s;
}

std::vector<uint8_t> utf16(std::u16string_view text, bool little) {
  std::vector<uint8_t> bytes;
  for (const char16_t u : text) {
    const uint8_t low = uint8_t(u & 0xFF), high = uint8_t(u >> 8);
    bytes.push_back(little ? low : high);
    bytes.push_back(little ? high : low);
  }
  return bytes;
}

std::vector<uint8_t> utf32(std::initializer_list<uint32_t> points, bool little) {
  std::vector<uint8_t> bytes;
  for (const uint32_t c : points)
    for (int i = 0; i < 4; ++i)
      bytes.push_back(uint8_t(c >> (8 * (little ? i : 3 - i))));
  return bytes;
}

}  // namespace

TEST(KvStringBufTest, TheFirstBytesNameTheEncodingAndEveryLineComesWithoutItsBreak) {
  using E = KvStringBuf::Encoding;
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    E encoding;
    std::vector<std::u16string> lines;
  } cases[] = {
      {"carriage return, line feed", {'A', '\r', '\n', 'B'}, E::kSystemCodePage, {u"A", u"B"}},
      {"line feed, carriage return", {'A', '\n', '\r', 'B'}, E::kSystemCodePage, {u"A", u"B"}},
      {"two line feeds are one break", {'A', '\n', '\n', 'B'}, E::kSystemCodePage, {u"A", u"B"}},
      {"a break of three", {'A', '\r', '\n', '\r', 'B'}, E::kSystemCodePage, {u"A", u"", u"B"}},
      {"a break at the end", {'A', 'B', '\n'}, E::kSystemCodePage, {u"AB"}},
      {"UTF-8", {0xEF, 0xBB, 0xBF, 'M', 'a', 0xC3, 0x9F, '\n', 'x'}, E::kUtf8, {u"Ma\u00df", u"x"}},
      {"UTF-16 little-endian, its mark once",
       [] {
         std::vector<uint8_t> b = utf16(u"\uFEFFA\r\n\uFEFFB", true);
         return b;
       }(),
       E::kUtf16LittleEndian,
       {u"A", u"\uFEFFB"}},
      {"UTF-16 big-endian", utf16(u"\uFEFF\u00e9t\u00e9\nZ", false), E::kUtf16BigEndian,
       {u"\u00e9t\u00e9", u"Z"}},
      {"UTF-32 little-endian, a pair of units",
       utf32({0xFEFF, 0x1F600, '\n', 'x'}, true), E::kUtf32LittleEndian,
       {u"\xD83D\xDE00", u"x"}},
      {"UTF-32 big-endian, code points it cannot give",
       utf32({0xFEFF, 0xFFFF, 0x110000, 'q'}, false), E::kUtf32BigEndian, {u"??q"}},
      // Taken byte for byte, the zeros too.
      {"bytes 01 00 00 00", {1, 0, 0, 0}, E::kDetect, {std::u16string(u"\u0001\0\0\0", 4)}},
      {"nothing", {}, E::kDetect, {}},
      {"UTF-16 cut inside a unit", {0xFF, 0xFE, 'A', 0, '\n', 0, 'B'}, E::kUtf16LittleEndian,
       {u"A"}},
      {"UTF-32 cut inside a unit", {0xFF, 0xFE, 0, 0, 'A', 0, 0, 0, 'B', 0}, E::kUtf32LittleEndian,
       {u"A"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Stream stream = streamOf(c.bytes);
    KvStaticRxObject<KvStringBuf> reader;
    reader.attach(stream.get());
    EXPECT_EQ(reader.encoding(), c.encoding);
    EXPECT_EQ(stream->position(), 0u);
    std::vector<std::u16string> lines;
    for (int guard = 0; !stream->atEnd() && guard < 16; ++guard) {
      const KvString line = reader.readLine();
      lines.emplace_back(line.wideText(), size_t(line.charCount()));
    }
    EXPECT_EQ(lines, c.lines);
  }
}

// A given encoding is taken as it stands; the mark's place is passed over at the start only.
TEST(KvStringBufTest, AGivenEncodingIsTakenWithoutLookingAtTheBytes) {
  const Stream stream = streamOf(utf16(u"\uFEFFAB\nCD", false));
  KvStaticRxObject<KvStringBuf> reader;
  reader.attach(stream.get(), KvStringBuf::kUtf16BigEndian);
  EXPECT_EQ(reader.readLine(), KvString(u"AB"));
  EXPECT_EQ(reader.readLine(), KvString(u"CD"));
  EXPECT_TRUE(stream->atEnd());
  EXPECT_EQ(reader.readLine(), KvString());
  KvStaticRxObject<KvStringBuf> unattached;
  EXPECT_EQ(errorRaisedBy([&] { unattached.readLine(); }), eNotApplicable);
}
