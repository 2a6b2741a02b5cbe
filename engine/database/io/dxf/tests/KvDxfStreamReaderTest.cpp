#include "KvDxfStreamReader.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "KvError.h"
#include "KvMemoryStream.h"

namespace kvdxfstreamreadertest {

namespace {

KvSmartPtr<KvMemoryStream> streamOf(const std::string& bytes) {
  const KvSmartPtr<KvMemoryStream> stream = KvMemoryStream::createNew(8192);
  stream->writeBytes(bytes.data(), uint32_t(bytes.size()));
  stream->moveTo(0, KvStreamBuf::kBegin);
  return stream;
}

// Every line of the bytes, each call cut at maxLength, until the reader reaches the end.
std::vector<std::string> linesOf(const std::string& bytes, size_t maxLength) {
  const KvSmartPtr<KvMemoryStream> stream = streamOf(bytes);
  KvDxfStreamReader reader;
  reader.attach(stream.get());
  std::vector<std::string> lines;
  while (!reader.atEnd()) {
    std::string line;
    const size_t stored = reader.readLine(line, maxLength);
    EXPECT_EQ(stored, line.size());
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

TEST(KvDxfStreamReader, LinesEndAtEachKindOfLineEnd) {
  const struct {
    std::string bytes;
    size_t maxLength;
    std::vector<std::string> lines;
  } cases[] = {
      {"0\r\nLINE\r\n", 255, {"0", "LINE"}},
      {"0\nLINE\n", 255, {"0", "LINE"}},
      {"0\n\rLINE\n\r", 255, {"0", "LINE"}},     // LF CR is one end too
      {"0\r\rLINE", 255, {"0", "", "LINE"}},     // CR CR ends two lines
      {"0\n\nLINE", 255, {"0", "", "LINE"}},     // and so does LF LF
      {"0\rLINE\n8", 255, {"0", "LINE", "8"}},   // the end of the stream ends the last line
      {"a\r\n\r\nb", 255, {"a", "", "b"}},
      {"abcdefgh\r\n", 3, {"abc", "def", "gh"}},  // a long line cut, its rest read next
      {"abc\r\n", 3, {"abc", ""}},               // cut just before its end: the end is left
      {"x y\tz\r\n", 255, {"x y\tz"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(linesOf(c.bytes, c.maxLength), c.lines);
  }
}

// Lines that run over the reader's block, and a CR LF split between two blocks.
TEST(KvDxfStreamReader, LinesRunAcrossBlocks) {
  const size_t block = KvDxfStreamReader::kBlockSize;
  for (const size_t before : {block - 1, block - 2, block - 3, block + 5}) {
    SCOPED_TRACE(before);
    const std::string first(before, 'x');
    const std::string bytes = first + "\r\n" + "tail\n" + std::string(block, 'y') + "\r";
    const std::vector<std::string> lines = linesOf(bytes, 4 * block);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], first);
    EXPECT_EQ(lines[1], "tail");
    EXPECT_EQ(lines[2], std::string(block, 'y'));
  }
}

// The lines of bytes by the reader's rules, one byte at a time.
std::vector<std::string> referenceLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < bytes.size()) {
    std::string line;
    while (i < bytes.size() && bytes[i] != '\r' && bytes[i] != '\n')
      line.push_back(bytes[i++]);
    if (i < bytes.size()) {
      const char end = bytes[i++];
      if (i < bytes.size() && bytes[i] == (end == '\r' ? '\n' : '\r')) ++i;
    }
    lines.push_back(line);
  }
  return lines;
}

// The lines as the DXF filer takes them: in place where the block holds them, else copied.
std::vector<std::string> takenLines(const std::string& bytes, size_t maxLength) {
  const KvSmartPtr<KvMemoryStream> stream = streamOf(bytes);
  KvDxfStreamReader reader;
  reader.attach(stream.get());
  std::vector<std::string> lines;
  while (!reader.atEnd()) {
    std::string_view view;
    if (maxLength > 64 && reader.takeShortLine(view)) {
      lines.emplace_back(view);
    } else if (reader.takeBufferedLine(view, maxLength)) {
      EXPECT_LT(view.size(), maxLength);
      lines.emplace_back(view);
    } else {
      std::string line;
      reader.readLine(line, maxLength);
      lines.push_back(line);
    }
  }
  return lines;
}

// Line ends at every place of the eight-byte steps and past the short-line scan, among bytes
// that differ from CR or LF in one bit or in the high bit only, and the other control bytes
// beside them (backspace to shift-in).
TEST(KvDxfStreamReader, LineEndsAreFoundAtEveryPlace) {
  const std::string fillers[] = {"a",
                                 std::string(1, '\x0B'),
                                 std::string(1, '\x0C'),
                                 std::string(1, '\x0E'),
                                 std::string(1, '\x8A'),
                                 std::string(1, '\x8D'),
                                 std::string(1, '\0'),
                                 "\xFF\x09",
                                 std::string(1, '\x08'),
                                 std::string(1, '\x0F'),
                                 "\t\x88"};
  const char* ends[] = {"\r\n", "\n", "\r", "\n\r", "\r\r", "\n\n"};
  for (const std::string& filler : fillers)
    for (const char* end : ends) {
      std::string bytes;
      for (size_t length = 0; length <= 150; ++length) {
        std::string line;
        while (line.size() < length)
          line += filler;
        bytes += line.substr(0, length) + end;
      }
      bytes += "last";
      SCOPED_TRACE(testing::PrintToString(filler) + testing::PrintToString(end));
      const std::vector<std::string> expected = referenceLines(bytes);
      EXPECT_EQ(linesOf(bytes, 4096), expected);
      EXPECT_EQ(takenLines(bytes, 4096), expected);
    }
}

// Taken in place or copied, across block ends and at the length bound, the lines are the same.
TEST(KvDxfStreamReader, LinesTakenInPlaceAreTheLinesRead) {
  const size_t block = KvDxfStreamReader::kBlockSize;
  std::string bytes;
  for (size_t i = 0; bytes.size() < 3 * block; ++i)
    bytes += std::string(i % 37, char('A' + i % 26)) + (i % 3 ? "\r\n" : "\n");
  for (const size_t maxLength : {size_t(1), size_t(8), size_t(20), size_t(36), size_t(4096)}) {
    SCOPED_TRACE(maxLength);
    EXPECT_EQ(takenLines(bytes, maxLength), linesOf(bytes, maxLength));
  }
}

// Lines of one to three characters ended by CR LF or by LF alone are peeked whole wherever the
// block holds five bytes from their start, and every other line (empty, longer, other ends, LF
// CR, cut by the block's end) is left to the other takes: read either way, the lines are the
// lines.
TEST(KvDxfStreamReader, ShortLinesArePeekedWhole) {
  const size_t block = KvDxfStreamReader::kBlockSize;
  const std::string shapes[] = {"  0\r\n", " 10\r\n", "100\r\n", "ab\r\n",    "abcd\r\n",
                                "abc\n",   "abc\r\r", "abc\r",   "a\r\n\r\n", "\r\n\r\n\r",
                                "  0\n",   " 10\n",   "abc\n\r", "\n\n\n\n",   "0\n",
                                "10\r\n",  "7\r\r",   "ab\n\r"};
  for (const size_t shift : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(4)}) {
    SCOPED_TRACE(shift);
    // Lines starting at every place, the block's end falling at each byte of a shape.
    std::string bytes(shift, 'x');
    bytes += "\r\n";
    for (size_t i = 0; bytes.size() < 2 * block + 64; ++i)
      bytes += shapes[i % std::size(shapes)];
    bytes += "end";
    // The places where a peek must answer: a line start followed by one to three bytes that are
    // no line end, then CR LF or an LF not followed by CR, five bytes from the start in one
    // block.
    size_t expectedPeeks = 0;
    for (size_t start = 0, i = 0; i < bytes.size();) {
      const bool lineEnd = bytes[i] == '\r' || bytes[i] == '\n';
      if (!lineEnd) {
        ++i;
        continue;
      }
      const bool fits = start + 5 <= bytes.size() && start / block == (start + 4) / block;
      const bool crLf = bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n';
      const bool lfAlone = bytes[i] == '\n' && i + 1 < bytes.size() && bytes[i + 1] != '\r';
      if (i - start >= 1 && i - start <= 3 && (crLf || lfAlone) && fits) ++expectedPeeks;
      const char end = bytes[i++];
      if (i < bytes.size() && bytes[i] == (end == '\r' ? '\n' : '\r')) ++i;
      start = i;
    }
    ASSERT_GT(expectedPeeks, 0u);

    const KvSmartPtr<KvMemoryStream> stream = streamOf(bytes);
    KvDxfStreamReader reader;
    reader.attach(stream.get());
    std::vector<std::string> lines;
    size_t peeks = 0;
    while (!reader.atEnd()) {
      KvDxfStreamReader::ShortLine line;
      if (reader.peekShortLine(line)) {
        std::string text;
        for (size_t k = 0; k < line.length; ++k)
          text += char(line.bytes >> (8 * k));
        reader.skipShortLine(line);
        lines.push_back(text);
        ++peeks;
        continue;
      }
      std::string_view view;
      if (reader.takeBufferedLine(view, 4096)) {
        lines.emplace_back(view);
      } else {
        std::string line;
        reader.readLine(line, 4096);
        lines.push_back(line);
      }
    }
    EXPECT_EQ(lines, referenceLines(bytes));
    EXPECT_EQ(peeks, expectedPeeks);
  }
}

TEST(KvDxfStreamReader, AnEmptyStreamHasNoLine) {
  const KvSmartPtr<KvMemoryStream> stream = streamOf("");
  KvDxfStreamReader reader;
  reader.attach(stream.get());
  std::string line;
  bool raised = false;
  try {
    reader.readLine(line, 255);
  } catch (const KvError& e) {
    raised = e.resultCode() == eEndOfFile;
  }
  EXPECT_TRUE(raised);
}

}  // namespace kvdxfstreamreadertest
