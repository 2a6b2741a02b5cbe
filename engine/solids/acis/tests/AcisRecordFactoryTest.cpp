#include "AcisFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "AcisEntity.h"

namespace acisrecordfactorytest {

using ACIS::File;

std::string document(const std::string& record) {
  return "700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n" + record +
         "\r\nEnd-of-ACIS-data \r\n";
}

bool read(File& file, const std::string& bytes, ACIS::ABAuditInfo* sink) {
  return file.readFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), nullptr,
                            1, sink, false);
}

std::string written(File& file, const std::string& startOfLine) {
  std::string out;
  file.writeToBytes(out, 0, 1, nullptr);
  const size_t at = out.find("\r\n" + startOfLine);
  if (at == std::string::npos) return "(no line " + startOfLine + ")";
  const size_t from = at + 2;
  return out.substr(from, out.find("\r\n", from) - from);
}

TEST(AcisRecordFactory, NamesAreLookedUpInLowerCaseAndUnknownOnesFallBackToTheirSuffix) {
  struct Case {
    const char* record;
    ACIS::RecordClass recordClass;
    const char* writtenAs;  // the written record's line
    bool reportedWhenStrict;
  } cases[] = {
      {"BODY $-1 -1 $-1 $-1 $-1 $-1 #", ACIS::RecordClass::Body, "body $-1 -1 $-1 $-1 $-1 $-1 #",
       false},
      {"Body $-1 -1 $-1 $-1 $-1 $-1 #", ACIS::RecordClass::Body, "body $-1 -1 $-1 $-1 $-1 $-1 #",
       false},
      // An unknown word in front of a known name: the known record, its full name and the
      // tokens after its fields kept.
      {"bumpy-plane-surface $-1 -1 $-1 0 0 0 0 0 1 1 0 0 forward_v I I I I 7 #",
       ACIS::RecordClass::Surface,
       "bumpy-plane-surface $-1 -1 $-1 0 0 0 0 0 1 1 0 0 forward_v I I I I 7 #", true},
      {"no_such_thing $-1 -1 5 #", ACIS::RecordClass::Unknown, "no_such_thing $-1 -1 5 #", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    for (const bool strict : {false, true}) {
      ACIS::ABAuditInfo sink;
      sink.strict = strict;
      File file;
      ASSERT_TRUE(read(file, document(c.record), &sink));
      ASSERT_GE(file.recordCount(), 1);
      const ACIS::ENTITY* record = file.recordAt(file.recordCount() - 1);
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(record->recordClass(), c.recordClass);
      // The record checks its own data as strictly as the sink asks.
      EXPECT_EQ(record->auditFlag(), strict ? 1 : 0);
      const std::string name = std::string(c.record).substr(0, std::string(c.record).find(' '));
      bool reported = false;
      for (const std::string& m : sink.messages)
        reported = reported || m == "Reading unknown ENTITY " + name;
      EXPECT_EQ(reported, strict && c.reportedWhenStrict);
      EXPECT_EQ(written(file, std::string(c.writtenAs).substr(0, 6)), c.writtenAs);
    }
  }
}

}  // namespace acisrecordfactorytest
