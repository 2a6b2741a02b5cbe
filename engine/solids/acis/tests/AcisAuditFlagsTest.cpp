// When a report flags the audit sink: problems a caller could repair only when it asks for
// repairs, those past repair always, and problems the check passes over never.
#include "AcisFile.h"

#include <gtest/gtest.h>

#include <string>

#include "AcisTestFiles.h"

namespace acisauditflagstest {

using ACIS::File;

std::string document(const std::string& records) {
  return "700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n" + records + "End-of-ACIS-data \r\n";
}

// Every chain runs in a circle: a fatal problem for the check.
const char* const kCyclic =
    "body $-1 -1 $-1 $1 $-1 $-1 #\r\n"
    "lump $-1 -1 $-1 $1 $2 $0 #\r\n"
    "shell $-1 -1 $-1 $2 $-1 $3 $-1 $1 #\r\n"
    "face $-1 -1 $-1 $3 $4 $2 $-1 $-1 forward single #\r\n"
    "loop $-1 -1 $-1 $4 $5 $3 #\r\n"
    "coedge $-1 -1 $-1 $5 $5 $5 $6 forward $4 $-1 #\r\n"
    "edge $-1 -1 $-1 $-1 0 $-1 1 $5 $-1 forward @7 unknown #\r\n";

// A vertex whose edge leads to no coedge of the other edge: reported, and the check goes on.
const char* const kLonelyVertex =
    "body $-1 -1 $-1 $-1 $1 $-1 #\r\n"
    "wire $-1 -1 $-1 $2 $3 $0 $-1 out #\r\n"
    "wire $-1 -1 $-1 $-1 $4 $0 $-1 out #\r\n"
    "coedge $-1 -1 $-1 $3 $3 $-1 $5 forward $1 $-1 #\r\n"
    "coedge $-1 -1 $-1 $4 $4 $-1 $6 forward $2 $-1 #\r\n"
    "edge $-1 -1 $-1 $7 0 $8 1 $3 $-1 forward @7 unknown #\r\n"
    "edge $-1 -1 $-1 $8 0 $9 1 $4 $-1 forward @7 unknown #\r\n"
    "vertex $-1 -1 $-1 $5 $10 #\r\n"
    "vertex $-1 -1 $-1 $6 $10 #\r\n"
    "vertex $-1 -1 $-1 $6 $10 #\r\n"
    "point $-1 -1 $-1 0 0 0 #\r\n";

// A surface of revolution whose profile names no curve definition: kept as its tokens.
const char* const kUnknownDefinition =
    "spline-surface $-1 -1 $-1 forward { rotsur strange 0 0 0 1 0 0 I I 0 0 0 0 0 1 none F 0 "
    "F 1 F 0 F 6 OPEN PERIODIC NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0 } I I I I #\r\n";

// A subtype of a name no table holds, without content.
const char* const kUnknownSubtype = "intcurve-curve $-1 -1 $-1 forward { mystery_int_cur } I I #\r\n";

TEST(AcisAuditFlags, ReportsFlagTheSinkAsTheirProblemAndTheRepairRequestSay) {
  struct Case {
    const char* what;
    const char* records;
    bool fixErrors;
    const char* message;
    bool flagged;
  };
  const Case cases[] = {
      {"fatal check problem", kCyclic, false, "Next pointers", false},
      {"fatal check problem, repairs asked", kCyclic, true, "Next pointers", true},
      {"check problem passed over", kLonelyVertex, false, "Bad_vertex_edge_connection", false},
      {"check problem passed over, repairs asked", kLonelyVertex, true,
       "Bad_vertex_edge_connection", false},
      {"unknown definition", kUnknownDefinition, false, "Unknown entity strange", false},
      {"unknown definition, repairs asked", kUnknownDefinition, true, "Unknown entity strange",
       true},
      {"unknown subtype", kUnknownSubtype, false, "Unknown SubEntity mystery_int_cur", true},
      {"unknown subtype, repairs asked", kUnknownSubtype, true, "Unknown SubEntity mystery_int_cur",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    File file;
    file.clock = acistestfiles::fixedTime;
    ACIS::ABAuditInfo sink;
    sink.strict = true;
    sink.fixErrors = c.fixErrors;
    const std::string bytes = document(c.records);
    try {
      file.readFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), nullptr, 1,
                         &sink, false);
    } catch (const ACIS::ABException& e) {
      // The check ends a strict read of inconsistent data with code 11.
      EXPECT_EQ(e.code(), 11);
    }
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_NE(sink.messages[0].find(c.message), std::string::npos) << sink.messages[0];
    EXPECT_EQ(sink.errors, 1);
    EXPECT_EQ(sink.errorFlag, c.flagged);
  }
}

}  // namespace acisauditflagstest
