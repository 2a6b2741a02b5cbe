#include "AcisFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace acisvertexrecordstest {

using ACIS::File;

std::string document(int32_t version, const std::string& records) {
  return std::to_string(version) + " 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n" + records +
         "End-of-ACIS-data \r\n";
}

// The written records whose line starts with the word, in order.
std::vector<std::string> recordsNamed(const std::string& text, const std::string& word) {
  std::vector<std::string> out;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find("\r\n", at);
    const std::string line = text.substr(at, end == std::string::npos ? end : end - at);
    if (line.rfind(word + " ", 0) == 0) out.push_back(line);
    if (end == std::string::npos) break;
    at = end + 2;
  }
  return out;
}

std::string roundTrip(const std::string& input, int32_t target) {
  File file;
  EXPECT_TRUE(file.readFromBytes(reinterpret_cast<const uint8_t*>(input.data()), input.size(),
                                 nullptr, 1, nullptr, false));
  std::string out;
  file.writeToBytes(out, target, 1, nullptr);
  return out;
}

TEST(AcisVertexRecords, TheEdgeEndAVertexClaimsIsMadeAgainFromItsEdgeWhenItIsWrong) {
  // The edge runs from the second vertex to the first; each vertex claims the other end, the
  // third claims neither.
  const std::string input = document(
      21200,
      "edge $-1 -1 $-1 $2 0 $1 1 $-1 $-1 forward @7 unknown #\r\n"
      "vertex $-1 -1 $-1 $0 0 $4 #\r\n"
      "vertex $-1 -1 $-1 $0 1 $5 #\r\n"
      "vertex $-1 -1 $-1 $0 2 $5 #\r\n"
      "point $-1 -1 $-1 0 0 0 #\r\n"
      "point $-1 -1 $-1 1 0 0 #\r\n");
  for (const int32_t target : {21200, 21800}) {
    SCOPED_TRACE(target);
    const std::vector<std::string> vertices = recordsNamed(roundTrip(input, target), "vertex");
    ASSERT_EQ(vertices.size(), 3u);
    // Indexes move by one for the header record that these versions begin with.
    EXPECT_EQ(vertices[0], "vertex $-1 -1 $-1 $1 1 $5 #");
    EXPECT_EQ(vertices[1], "vertex $-1 -1 $-1 $1 0 $6 #");
    EXPECT_EQ(vertices[2], "vertex $-1 -1 $-1 $1 2 $6 #");
  }
}

TEST(AcisVertexRecords, ATolerantVertexKeepsWhichOfItsTolerancesArePending) {
  const std::string input =
      document(21500, "tvertex-vertex $-1 -1 $-1 $-1 2 $-1 -1 0.001 -1 #\r\n");
  const std::vector<std::string> out = recordsNamed(roundTrip(input, 21500), "tvertex-vertex");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], "tvertex-vertex $-1 -1 $-1 $-1 2 $-1 -1 0.001 -1 #");
}

}  // namespace acisvertexrecordstest
