// Topology records made new: every link empty and the words of a new record, for each version's
// fields; and the numbers the primitive builders put into their SAT text.
#include "AcisTopologyBuilder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "AcisFile.h"
#include "AcisStreams.h"
#include "AcisTestFiles.h"

namespace acistopologyrecordstest {

using ACIS::File;
using ACIS::TableRecord;

TEST(AcisTopologyRecords, NewRecordsHoldEmptyLinksAndTheWordsOfANewRecord) {
  struct Case {
    const char* name;
    int32_t version;
    const char* written;
  } cases[] = {
      {"body", 700, "$-1 -1 $-1 $-1 $-1 $-1 "},
      {"lump", 700, "$-1 -1 $-1 $-1 $-1 $-1 "},
      {"shell", 700, "$-1 -1 $-1 $-1 $-1 $-1 $-1 $-1 "},
      {"shell", 106, "$-1 $-1 $-1 $-1 $-1 "},
      // No pattern link.
      {"subshell", 700, "$-1 -1 $-1 $-1 $-1 $-1 $-1 "},
      {"wire", 700, "$-1 -1 $-1 $-1 $-1 $-1 $-1 out "},
      {"wire", 106, "$-1 $-1 $-1 $-1 "},
      // Forward and single-sided, so no containment word.
      {"face", 700, "$-1 -1 $-1 $-1 $-1 $-1 $-1 $-1 forward single "},
      {"loop", 700, "$-1 -1 $-1 $-1 $-1 $-1 "},
      {"coedge", 700, "$-1 -1 $-1 $-1 $-1 $-1 $-1 forward $-1 $-1 "},
      {"coedge", 21800, "$-1 -1 $-1 $-1 $-1 $-1 $-1 forward $-1 0 $-1 "},
      {"tcoedge-coedge", 700, "$-1 -1 $-1 $-1 $-1 $-1 $-1 forward $-1 $-1 0 0 "},
      {"tcoedge-coedge", 21800,
       "$-1 -1 $-1 $-1 $-1 $-1 $-1 forward $-1 0 $-1 0 0 $-1 0 null_curve "},
      // Range (0, 1) not yet valid: without a curve it comes out (0, 0); forward; "unknown".
      {"edge", 700, "$-1 -1 $-1 $-1 0 $-1 0 $-1 $-1 forward @7 unknown "},
      {"tedge-edge", 21500, "$-1 -1 $-1 $-1 0 $-1 0 $-1 $-1 forward @7 unknown 0 21301 "},
      // Edge end 2: neither end.
      {"vertex", 21200, "$-1 -1 $-1 $-1 2 $-1 "},
      {"tvertex-vertex", 21500, "$-1 -1 $-1 $-1 2 $-1 0 0 0 "},
      {"point", 700, "$-1 -1 $-1 0 0 0 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.version));
    File file;
    TableRecord* record = ACIS::makeRecord(file, c.name);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(file.recordCount(), 1);
    std::string out;
    ACIS::AUXStreamOutTextKV writer(out, c.version, 1e-7);
    record->writeFields(writer);
    EXPECT_EQ(out, c.written);
  }
}

TEST(AcisTopologyRecords, OnlyTheTolerantFormsAnswerTheSkipHint) {
  const struct {
    const char* name;
    bool hint;
  } cases[] = {{"coedge", false}, {"tcoedge-coedge", true}, {"edge", false},
               {"vertex", false}, {"face", false}, {"body", false}};
  for (const auto& c : cases) {
    File file;
    EXPECT_EQ(ACIS::makeRecord(file, c.name)->skipHint(), c.hint) << c.name;
  }
}

// An edge of 4.00 holds neither range nor qualifier: the range comes from its vertices on the
// line when a later version is written, with the qualifier of a new edge.
TEST(AcisTopologyRecords, AnEdgeOfFourGainsItsRangeFromItsVertices) {
  const std::string text =
      "400 0 1 0 \r\n1 a 1 b 1 c \r\n1 1e-07 1e-10 \r\n"
      "body $-1 $-1 $-1 $-1 #\r\n"
      "edge $-1 $2 $3 $-1 $6 forward #\r\n"
      "vertex $-1 $1 $4 #\r\n"
      "vertex $-1 $1 $5 #\r\n"
      "point $-1 2 0 0 #\r\n"
      "point $-1 5 0 0 #\r\n"
      "straight-curve $-1 0 0 0 1 0 0 I I #\r\n"
      "End-of-ACIS-data \r\n";
  File file;
  ASSERT_TRUE(acistestfiles::read(file, text));
  const std::string written = acistestfiles::write(file, 700);
  EXPECT_NE(written.find("edge $-1 -1 $-1 $2 2 $3 5 $-1 $6 forward @7 unknown #"),
            std::string::npos)
      << written;
}

// The point's tag stands in streams of option 0 only, and is read back the same way.
TEST(AcisTopologyRecords, APointHoldsItsTagInStreamsOfOptionZeroOnly) {
  for (const uint8_t option : {uint8_t(0), uint8_t(1)}) {
    SCOPED_TRACE(int(option));
    const std::string text = "700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n"
                             "body $-1 -1 $-1 $-1 $-1 $-1 #\r\npoint $-1 -1 $-1 1 2 3 " +
                             std::string(option == 0 ? "7 " : "") + "#\r\nEnd-of-ACIS-data \r\n";
    File file;
    file.clock = acistestfiles::fixedTime;
    ASSERT_TRUE(file.readFromBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                   nullptr, option, nullptr, false));
    for (const uint8_t to : {uint8_t(0), uint8_t(1)}) {
      std::string out;
      file.writeToBytes(out, 700, to, nullptr);
      const std::string expected = to == 1 ? "point $-1 -1 $-1 1 2 3 #"
                                   : option == 0 ? "point $-1 -1 $-1 1 2 3 7 #"
                                                 : "point $-1 -1 $-1 1 2 3 0 #";
      EXPECT_NE(out.find(expected), std::string::npos) << out;
    }
  }
}

TEST(AcisTopologyRecords, TemplateNumbersHoldSeventeenSignificantDigits) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {1.0, "1"},
      {-2.5, "-2.5"},
      {0.1, "0.10000000000000001"},
      {1.0 / 3.0, "0.33333333333333331"},
      {1e-20, "9.9999999999999995e-021"},
      {123456789012.0, "123456789012"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ACIS::formatDouble17(c.value), c.text) << c.text;
}

}  // namespace acistopologyrecordstest
