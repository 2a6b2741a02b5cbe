// Round trips of one procedural record through the subtype classes: read at one version, written
// at another as text and as binary, and read back, the texts compared exactly.
#ifndef ACIS_SUBTYPE_ROUND_TRIP_H
#define ACIS_SUBTYPE_ROUND_TRIP_H

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "AcisFile.h"
#include "AcisTestFiles.h"

namespace acissubtyperoundtrip {

// The tokens of a text document from its first record on: line breaks and indentation inside
// records are the writer's layout, not content.
inline std::string recordTokens(const std::string& text) {
  const size_t start = text.find("body");
  std::istringstream in(text.substr(start == std::string::npos ? 0 : start));
  std::string token, all;
  while (in >> token)
    all += (all.empty() ? "" : " ") + token;
  return all;
}

inline std::string document(int32_t version, const std::string& records) {
  const bool asm_ = version >= 20800;
  std::string header = std::to_string(version) + " 0 1 0 \r\n" +
                       (version >= 700 ? "@1 a @1 b @1 c \r\n" : "1 a 1 b 1 c \r\n") +
                       "1 1e-07 1e-10 \r\n";
  if (asm_) header += "asmheader $-1 -1 @12 208.0.4.7009 #\r\n";
  // Records carry their history integer from 7.0.
  const std::string body =
      version >= 700 ? "body $-1 -1 $-1 $-1 $-1 $-1 #\r\n" : "body $-1 $-1 $-1 $-1 #\r\n";
  return header + body + records + "\r\n" +
         (version >= 21800 ? "End-of-ASM-data \r\n" : "End-of-ACIS-data \r\n");
}

// A spline-surface record holding the subtype's fields.
inline std::string surfaceRecord(const std::string& subtype, int32_t version = 700) {
  return std::string(version >= 700 ? "spline-surface $-1 -1 $-1" : "spline-surface $-1") +
         " forward { " + subtype + " } I I I I #";
}

// The subtype's tokens from its opening brace to the matching close.
inline std::string subtypeTokens(const std::string& tokens) {
  const size_t open = tokens.find("{ ");
  if (open == std::string::npos) return "";
  int depth = 0;
  for (size_t i = open; i < tokens.size(); ++i) {
    if (tokens[i] == '{') ++depth;
    if (tokens[i] == '}' && --depth == 0) return tokens.substr(open, i + 1 - open);
  }
  return "";
}

// Reads the record at version `from` through the subtype objects and gives the subtype's tokens
// as written at `to`. A write in the encoding and version a document was read in gives back
// its kept tokens, so at its own version the text comes from the binary form. What was written
// reads back, and through the binary form once more gives the same bytes in both encodings;
// an exact form written for a version that names it otherwise reads back as the exact surface,
// which then writes its own name there.
inline std::string convertSubtype(int32_t from, const std::string& record, int32_t to) {
  ACIS::File file;
  EXPECT_TRUE(acistestfiles::read(file, document(from, record)));
  EXPECT_TRUE(file.subtypesUnderstood()) << record;
  std::string text;
  if (to != from) {
    text = acistestfiles::write(file, to);
  } else {
    ACIS::File fromBinary;
    EXPECT_TRUE(
        acistestfiles::read(fromBinary, acistestfiles::write(file, ACIS::kWordBinary | to)));
    EXPECT_TRUE(fromBinary.subtypesUnderstood());
    text = acistestfiles::write(fromBinary, to);
  }
  const std::string subtype = subtypeTokens(recordTokens(text));
  ACIS::File fromText;
  EXPECT_TRUE(acistestfiles::read(fromText, text));
  EXPECT_TRUE(fromText.subtypesUnderstood());
  const std::string binary = acistestfiles::write(fromText, ACIS::kWordBinary | to);
  ACIS::File fromBinary;
  EXPECT_TRUE(acistestfiles::read(fromBinary, binary));
  const std::string again = acistestfiles::write(fromBinary, to);
  if (to >= 21200 && subtype.rfind("{ exactsur ", 0) == 0) {
    std::string renamed = subtype;
    renamed.replace(2, 8, "exact_spl_sur");
    EXPECT_EQ(subtypeTokens(recordTokens(again)), renamed);
  } else {
    EXPECT_EQ(again, text);
  }
  ACIS::File last;
  EXPECT_TRUE(acistestfiles::read(last, again));
  EXPECT_EQ(acistestfiles::write(last, ACIS::kWordBinary | to),
            acistestfiles::write(fromBinary, ACIS::kWordBinary | to));
  return subtype;
}

}  // namespace acissubtyperoundtrip

#endif  // ACIS_SUBTYPE_ROUND_TRIP_H
