// Topology records made new: every link empty and the words of a new record, for each version's
// fields; and the numbers the primitive builders put into their SAT text.
#include "AcisTopologyBuilder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "AcisFile.h"
#include "AcisStreams.h"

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
