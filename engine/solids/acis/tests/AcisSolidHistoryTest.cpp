#include <gtest/gtest.h>

#include <string>

#include "AcisFile.h"
#include "AcisTestFiles.h"

namespace acissolidhistorytest {

using ACIS::File;
using acistestfiles::read;
using acistestfiles::write;

// A body carrying one history attribute whose own fields are the given text.
std::string document(const std::string& entries) {
  return "21800 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n"
         "asmheader $-1 -1 @12 208.0.4.7009 #\r\n"
         "body $2 -1 $-1 $-1 $-1 $-1 #\r\n"
         "persubent-acadSolidHistory-attrib $-1 -1 $-1 $-1 $1 " +
         entries + " #\r\nEnd-of-ASM-data \r\n";
}

// The history record's line of a text document.
std::string historyLine(const std::string& text) {
  const size_t at = text.find("persubent");
  return at == std::string::npos ? std::string() : text.substr(at, text.find('#', at) + 1 - at);
}

TEST(AcisSolidHistory, EntriesAndTheShortFormRoundTripInBothEncodings) {
  struct Case {
    const char* entries;
    const char* written;
  } cases[] = {
      {"1 1 5 20", "1 1 5 20"},
      {"3 1 5 20", "3 1 5 20"},              // the short form keeps its declared count
      {"2 1 5 20 1 6 30", "2 1 5 20 1 6 30"},
      {"0", "0"},
      {"-4", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    File text;
    ASSERT_TRUE(read(text, document(c.entries)));
    ASSERT_EQ(text.recordCount(), 3);
    EXPECT_NE(text.recordAt(2)->recordClass(), ACIS::RecordClass::Unknown);
    const std::string want = "persubent-acadSolidHistory-attrib $-1 -1 $-1 $-1 $1 " +
                             std::string(c.written) + " #";
    // Written in SAT from another version, so the fields are written rather than copied.
    EXPECT_EQ(historyLine(write(text, 21500)), want);
    // SAB to SAT to SAB: the same bytes as SAB written directly, integers in integer tags.
    const std::string sab = write(text, ACIS::kWordBinary);
    File binary;
    ASSERT_TRUE(read(binary, sab));
    File again;
    ASSERT_TRUE(read(again, write(binary, ACIS::kWordText)));
    EXPECT_EQ(historyLine(write(again, 0)), want);
    EXPECT_EQ(write(again, ACIS::kWordBinary), sab);
  }
}

// The name read in lower case is the same record, written with its capitals; it alone among the
// attributes answers the skip hint.
TEST(AcisSolidHistory, TheLowerCaseNameReadsAsTheRecordWrittenWithItsCapitals) {
  std::string lower = document("1 1 5 20");
  lower.replace(lower.find("persubent-acadSolidHistory"), 26, "persubent-acadsolidhistory");
  File file;
  ASSERT_TRUE(read(file, lower));
  ASSERT_EQ(file.recordCount(), 3);
  EXPECT_TRUE(file.recordAt(2)->skipHint());
  EXPECT_FALSE(file.recordAt(1)->skipHint());
  EXPECT_EQ(historyLine(write(file, 21500)),
            "persubent-acadSolidHistory-attrib $-1 -1 $-1 $-1 $1 1 1 5 20 #");
}

TEST(AcisSolidHistory, ATruncatedListFailsTheRead) {
  // Two triples declared, one and a half present: not the short form.
  File file;
  EXPECT_FALSE(read(file, document("2 1 5 20 1 6")));
}

}  // namespace acissolidhistorytest
