#include "KvDxfStreamReader.h"

#include <gtest/gtest.h>

#include <string>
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
