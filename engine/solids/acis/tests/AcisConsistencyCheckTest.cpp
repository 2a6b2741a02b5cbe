#include "AcisFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "AcisStreams.h"

namespace acisconsistencychecktest {

using ACIS::ABException;
using ACIS::File;

// A body of one shell (record 2) with its subshell (record 3): the shell's face and wire links,
// the subshell's parent, next, child, face and wire links, and the records from 4 on.
std::string document(const std::string& shellMembers, const std::string& subshellLinks,
                     const std::string& record4, const std::string& record5,
                     const std::string& record6 = "point $-1 -1 $-1 0 0 0 #") {
  return "700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n"
         "body $-1 -1 $-1 $1 $-1 $-1 #\r\n"
         "lump $-1 -1 $-1 $-1 $2 $0 #\r\n"
         "shell $-1 -1 $-1 $-1 $3 " + shellMembers + " $1 #\r\n"
         "subshell $-1 -1 " + subshellLinks + " #\r\n" + record4 + "\r\n" + record5 + "\r\n" +
         record6 + "\r\nEnd-of-ACIS-data \r\n";
}

TEST(AcisConsistencyCheck, TheShellsWalksGoOnIntoTheFacesAndWiresOfItsSubshells) {
  const std::string face4 = "face $-1 -1 $-1 $-1 $-1 $2 $-1 $-1 forward single #";
  struct Case {
    const char* what;
    std::string input;
    const char* message;  // null: consistent
  } cases[] = {
      {"a subshell's face that names the shell",
       document("$4 $-1", "$-1 $-1 $-1 $5 $-1", face4, "face $-1 -1 $-1 $-1 $-1 $2 $3 $-1 forward single #"),
       nullptr},
      {"a subshell's face that names no shell",
       document("$4 $-1", "$-1 $-1 $-1 $5 $-1", face4, "face $-1 -1 $-1 $-1 $-1 $-1 $3 $-1 forward single #"),
       "2 shell: Unexpected owner"},
      {"the shell's only wire in its subshell, owned by the shell",
       document("$-1 $-1", "$-1 $-1 $-1 $-1 $5", "point $-1 -1 $-1 0 0 0 #",
                "wire $-1 -1 $-1 $-1 $-1 $2 $3 out #"),
       nullptr},
      {"the shell's only wire in its subshell, owned by nothing",
       document("$-1 $-1", "$-1 $-1 $-1 $-1 $5", "point $-1 -1 $-1 0 0 0 #",
                "wire $-1 -1 $-1 $-1 $-1 $-1 $3 out #"),
       "2 shell: Unexpected owner"},
      // The wires of a subshell end where the chain goes on into another subshell's.
      {"a subshell's wire chain that goes on into the next subshell's",
       document("$-1 $-1", "$-1 $4 $-1 $-1 $5", "subshell $-1 -1 $-1 $-1 $-1 $-1 $6 #",
                "wire $-1 -1 $-1 $6 $-1 $2 $3 out #", "wire $-1 -1 $-1 $-1 $-1 $2 $4 out #"),
       nullptr},
      // The subshell's own walks: a child, a face and a wire that name another subshell, and
      // children that come back to the first.
      {"a child subshell of no parent",
       document("$-1 $-1", "$-1 $-1 $4 $-1 $-1", "subshell $-1 -1 $-1 $-1 $-1 $-1 $5 #",
                "wire $-1 -1 $-1 $-1 $-1 $2 $4 out #"),
       "3 subshell: Unexpected owner"},
      {"child subshells in a circle",
       document("$-1 $-1", "$-1 $-1 $4 $-1 $-1", "subshell $-1 -1 $3 $4 $-1 $-1 $5 #",
                "wire $-1 -1 $-1 $-1 $-1 $2 $4 out #"),
       "3 subshell: Next pointers form a loop"},
      {"a subshell's face of no subshell",
       document("$-1 $-1", "$-1 $-1 $-1 $4 $-1", "face $-1 -1 $-1 $-1 $-1 $2 $-1 $-1 forward single #",
                "point $-1 -1 $-1 0 0 0 #"),
       "3 subshell: Unexpected owner"},
      {"a subshell's wire of no subshell",
       document("$-1 $-1", "$-1 $-1 $-1 $-1 $4", "wire $-1 -1 $-1 $-1 $-1 $2 $-1 out #",
                "point $-1 -1 $-1 0 0 0 #"),
       "3 subshell: Unexpected owner"},
      {"a shell's subshells that repeat",
       document("$-1 $-1", "$-1 $3 $-1 $-1 $4", "wire $-1 -1 $-1 $-1 $-1 $2 $3 out #",
                "point $-1 -1 $-1 0 0 0 #"),
       "2 shell: Next pointers do not form simple loop or chain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    File file;
    ACIS::ABAuditInfo sink;
    sink.strict = true;
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.input.data());
    if (!c.message) {
      EXPECT_TRUE(file.readFromBytes(bytes, c.input.size(), nullptr, 1, &sink, false));
      EXPECT_EQ(sink.errors, 0) << (sink.messages.empty() ? "" : sink.messages.front());
      continue;
    }
    try {
      file.readFromBytes(bytes, c.input.size(), nullptr, 1, &sink, false);
      ADD_FAILURE() << "no code 11";
    } catch (const ABException& e) {
      EXPECT_EQ(e.code(), 11);
    }
    ASSERT_FALSE(sink.messages.empty());
    // Reported against the shell or the subshell, the records after the header.
    EXPECT_EQ(sink.messages.back(), c.message);
  }
}

TEST(AcisConsistencyCheck, ALoopCoedgeWithoutAnEdgeHasNoVerticesToShareAndFailsTheCheck) {
  const std::string input =
      "700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n"
      "body $-1 -1 $-1 $1 $-1 $-1 #\r\n"
      "lump $-1 -1 $-1 $-1 $2 $0 #\r\n"
      "shell $-1 -1 $-1 $-1 $-1 $3 $-1 $1 #\r\n"
      "face $-1 -1 $-1 $-1 $4 $2 $-1 $-1 forward single #\r\n"
      "loop $-1 -1 $-1 $-1 $5 $3 #\r\n"
      "coedge $-1 -1 $-1 $5 $5 $-1 $-1 forward $4 $-1 #\r\n"
      "End-of-ACIS-data \r\n";
  const auto* bytes = reinterpret_cast<const uint8_t*>(input.data());
  File file;
  ACIS::ABAuditInfo sink;
  sink.strict = true;
  try {
    file.readFromBytes(bytes, input.size(), nullptr, 1, &sink, false);
    ADD_FAILURE() << "no code 11";
  } catch (const ABException& e) {
    EXPECT_EQ(e.code(), 11);
  }
  EXPECT_EQ(file.recordCount(), 0);
  // Read without the check, the same data is taken as it is.
  File lax;
  EXPECT_TRUE(lax.readFromBytes(bytes, input.size(), nullptr, 1, nullptr, false));
}

}  // namespace acisconsistencychecktest
