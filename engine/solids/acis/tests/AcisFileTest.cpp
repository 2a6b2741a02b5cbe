#include "AcisFile.h"
#include "AcisBrepViews.h"
#include "AcisStreams.h"
#include "AcisVertexEdges.h"
#include "ISATConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <sstream>
#include <tuple>
#include <utility>
#include <string>
#include <vector>

#include "KvAcisFixtures.h"
#include "KvError.h"

namespace acisfiletest {

using ACIS::ABException;
using ACIS::File;

KvTimeStamp fixedTime() {
  KvTimeStamp t;
  t.setDate(5, 5, 2004);
  t.setTime(14, 46, 44, 0);
  return t;
}

bool read(File& file, const std::string& bytes, int32_t* word = nullptr,
          ACIS::ABAuditInfo* sink = nullptr, bool singleBody = false) {
  file.clock = fixedTime;
  return file.readFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), word, 1,
                            sink, singleBody);
}

std::string write(File& file, int32_t word) {
  file.clock = fixedTime;
  std::string out;
  file.writeToBytes(out, word, 1, nullptr);
  return out;
}

// The records of a text document, one per line, header lines excluded.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    out.push_back(text.substr(at, end == std::string::npos ? end : end - at));
    if (end == std::string::npos) break;
    at = end + 2;
  }
  return out;
}

TEST(AcisFile, WritesTheHeaderOfAnEmptyDocument) {
  File file;
  const std::string out = write(file, 400);
  EXPECT_EQ(out,
            "400 0 1 0 \r\n33 Kestrel Vector Guild ACIS Builder 12 ACIS 4.00 NT 24 Wed May 05 "
            "14:46:44 2004 \r\n1 9.9999999999999995e-008 1e-010 \r\nEnd-of-ACIS-data \r\n");
  const std::string v700 = write(file, 700);
  EXPECT_NE(v700.find("@33 Kestrel Vector Guild ACIS Builder @12 ACIS 7.00 NT @24 Wed May"),
            std::string::npos);
  File back;
  ASSERT_TRUE(read(back, out));
  EXPECT_EQ(back.header.firstTolerance, 1e-7);
  EXPECT_EQ(back.header.secondTolerance, 1e-10);
  EXPECT_EQ(back.header.date, "Wed May 05 14:46:44 2004");
}

TEST(AcisFile, FourthHeaderIntegerAndMarkersByTarget) {
  File file;
  ASSERT_TRUE(read(file, kvacisfixtures::boxesSat()));
  struct Case {
    int32_t version;
    int32_t fourth;
    int32_t bodies;
    bool asmHeader;
    const char* marker;
  } cases[] = {{700, 0, 1, false, "End-of-ACIS-data"},   {20800, 0, 2, true, "End-of-ACIS-data"},
               {21200, 26, 2, true, "End-of-ACIS-data"},
               {21500, 24, 2, true, "End-of-ACIS-data"}, {21600, 8, 2, true, "End-of-ACIS-data"},
               {21700, 4, 2, true, "End-of-ACIS-data"},  {21800, 12, 2, true, "End-of-ASM-data"},
               {22300, 4, 2, true, "End-of-ASM-data"}};
  for (const Case& c : cases) {
    const std::vector<std::string> l = lines(write(file, c.version));
    const std::string first = std::to_string(c.version) + " " +
                              std::to_string(c.asmHeader ? 86 : 85) + " " +
                              std::to_string(c.bodies) + " " + std::to_string(c.fourth) + " ";
    EXPECT_EQ(l[0], first);
    EXPECT_EQ(l[3].rfind("asmheader", 0) == 0, c.asmHeader) << c.version;
    EXPECT_EQ(l.back(), std::string(c.marker) + " ");
  }
  const std::string binary = write(file, ACIS::kWordBinary | 22300);
  EXPECT_EQ(binary.substr(0, 15), "ASM BinaryFile4");
  // The four header integers follow the tag as plain 32-bit little-endian words.
  const std::string sab = write(file, ACIS::kWordBinary | 21800);
  ASSERT_GT(sab.size(), 31u);
  const auto word = [&](size_t k) {
    uint32_t v = 0;
    for (int b = 3; b >= 0; --b)
      v = (v << 8) | uint8_t(sab[15 + 4 * k + size_t(b)]);
    return v;
  };
  EXPECT_EQ(word(0), 21800u);
  EXPECT_EQ(word(1), 0u);
  EXPECT_EQ(word(2), 2u);
  EXPECT_EQ(word(3), 12u);
  // A version of 21200 or later without its own code takes that of 21200.
  const std::pair<int32_t, int32_t> fourth[] = {{20800, 0}, {21199, 0}, {21200, 26}, {21900, 26},
                                                {22400, 26}, {30000, 26}};
  for (const auto& [version, code] : fourth)
    EXPECT_EQ(ACIS::AUXStreamOut::fourthHeaderInteger(version), code) << version;
  EXPECT_EQ(write(file, ACIS::kWordBinary | 21800).substr(0, 15), "ACIS BinaryFile");
}

TEST(AcisFile, ReadsBothFormsAndRoundTripsByteForByte) {
  File text;
  int32_t word = 0;
  ASSERT_TRUE(read(text, kvacisfixtures::boxesSat(2, true), &word));
  EXPECT_EQ(word, ACIS::kWordText | 700);
  for (int32_t version : {400, 700, 21500, 21800, 22300}) {
    const std::string sab = write(text, ACIS::kWordBinary | version);
    File binary;
    ASSERT_TRUE(read(binary, sab, &word)) << version;
    EXPECT_EQ(word, ACIS::kWordBinary | version);
    EXPECT_EQ(binary.recordCount(), text.recordCount());
    // The same records, whichever form they went through.
    EXPECT_EQ(write(binary, version), write(text, version)) << version;
    EXPECT_EQ(write(binary, ACIS::kWordBinary | version), sab) << version;
  }
}

TEST(AcisFile, ReadingEdgeCases) {
  File file;
  int32_t word = 77;
  EXPECT_TRUE(read(file, "700 0 1 0 ", &word));
  EXPECT_EQ(word, 77);  // 15 bytes or fewer: an empty document, no word
  EXPECT_EQ(file.recordCount(), 0);

  struct Case {
    std::string input;
    bool ok;
    int32_t records;  // asmheader included
  } cases[] = {
      {"  700 4 1 0 \r\n@1 a @1 b @1 c 1 1e-7 1e-10 \r\nbody $-1 -1 $-1 $-1 $-1 $-1 #\r\n"
       "End-of-ACIS-data ",
       true, 2},
      // The version in front may carry a sign, as any integer may.
      {"+700 4 1 0 \r\n@1 a @1 b @1 c 1 1e-7 1e-10 \r\nbody $-1 -1 $-1 $-1 $-1 $-1 #\r\n"
       "End-of-ACIS-data ",
       true, 2},
      {"-700 0 1 0 1 1 1 1 1 1 1 1 ", false, 0},
      {"letters 700 0 1 0 1 1 1 ", false, 0},
      {"1101 0 1 0 1 1 1 1 1 1 1 1 ", false, 0},
      // Record count 3 reads three records of five.
      {"150 3 1 0 body $-1 $-1 $-1 $-1 # body $-1 $-1 $-1 $-1 # lump $-1 $-1 $-1 $-1 # "
       "lump $-1 $-1 $-1 $-1 # lump $-1 $-1 $-1 $-1 # End-of-ACIS-data ",
       true, 4},
      {"150 0 1 0 body $-1 $-1 $-1 $-1 # END-OF-ACIS-DATA ", true, 2},
      // A document that ends without its marker is damaged.
      {"150 0 1 0 body $-1 $-1 $-1 $-1 # lump $-1 $-1 ", false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read(file, c.input), c.ok) << c.input.substr(0, 20);
    EXPECT_EQ(file.recordCount(), c.records) << c.input.substr(0, 20);
  }
}

TEST(AcisFile, FormTagsMarkersAndTheWordOfARead) {
  File box;
  ASSERT_TRUE(read(box, kvacisfixtures::boxesSat(1)));
  const std::string sab = write(box, ACIS::kWordBinary | 700);
  // A short stream still clears what the document held.
  File file;
  ASSERT_TRUE(read(file, kvacisfixtures::boxesSat(1)));
  int32_t word = 77;
  EXPECT_TRUE(read(file, "700 0 1 0 ", &word));
  EXPECT_EQ(file.recordCount(), 0);
  EXPECT_EQ(word, 77);

  std::string lowerTag = sab;
  lowerTag.replace(0, 4, "acis");
  std::string unsupported = sab;
  unsupported.replace(15, 4, std::string("\x4d\x04\x00\x00", 4));  // 1101
  struct Case {
    const char* what;
    std::string input;
    bool ok;
    int32_t records;  // asmheader included
  } cases[] = {
      // The tags are exact: in another case they are no tag and the bytes no text header.
      {"lower-case tag", lowerTag, false, 0},
      {"binary 1101", unsupported, false, 0},
      // Every marker ends the records in every version, in any case.
      {"asm marker at 150", "150 0 1 0 body $-1 $-1 $-1 $-1 # End-of-ASM-data lump $-1 $-1 $-1 $-1 # ", true, 2},
      {"lower-case marker", "150 0 1 0 body $-1 $-1 $-1 $-1 # end-of-acis-data lump $-1 $-1 $-1 $-1 # ", true, 2},
      {"lower-case history", "150 0 1 0 body $-1 $-1 $-1 $-1 # begin-of-acis-history-data lump $-1 $-1 $-1 $-1 # ", true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(read(file, kvacisfixtures::boxesSat(1)));
    word = 77;
    EXPECT_EQ(read(file, c.input, &word), c.ok);
    EXPECT_EQ(file.recordCount(), c.records);
    EXPECT_EQ(word, c.ok ? ACIS::kWordText | 150 : 77);
  }

  // After a read with a sink: no sink held, every index its position.
  ACIS::ABAuditInfo sink;
  sink.strict = true;
  ASSERT_TRUE(read(file, kvacisfixtures::boxesSat(1), nullptr, &sink));
  EXPECT_EQ(file.auditSink(), nullptr);
  for (int32_t i = 0; i < file.recordCount(); ++i)
    EXPECT_EQ(file.recordAt(i)->index(), i);
}

TEST(AcisFile, BodiesComeFirstInTheirOwnOrderBehindALeadingAsmHeader) {
  File file;
  // Lump 0 belongs to body 3 and lump 2 to body 1.
  ASSERT_TRUE(read(file, "21800 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n"
                         "asmheader $-1 -1 @5 first #\r\n"
                         "lump $-1 -1 $-1 $-1 $-1 $4 #\r\nbody $-1 -1 $-1 $3 $-1 $-1 #\r\n"
                         "lump $-1 -1 $-1 $-1 $-1 $2 #\r\nbody $-1 -1 $-1 $1 $-1 $-1 #\r\n"
                         "End-of-ASM-data \r\n"));
  ASSERT_EQ(file.recordCount(), 5);
  auto* header = dynamic_cast<ACIS::Attrib_Unknown_AsmHeader*>(file.recordAt(0));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->text, "first");  // the header that leads is kept, no new one
  const ACIS::RecordClass order[] = {ACIS::RecordClass::AsmHeader, ACIS::RecordClass::Body,
                                     ACIS::RecordClass::Body, ACIS::RecordClass::Lump,
                                     ACIS::RecordClass::Lump};
  for (int32_t i = 0; i < 5; ++i)
    EXPECT_EQ(file.recordAt(i)->recordClass(), order[i]) << i;
  auto* first = dynamic_cast<ACIS::TableRecord*>(file.recordAt(1));
  auto* second = dynamic_cast<ACIS::TableRecord*>(file.recordAt(2));
  ASSERT_TRUE(first && second);
  // The body read first stays first, and the lumps keep their order too.
  EXPECT_EQ(first->link(ACIS::field::kBodyLump), file.recordAt(4));
  EXPECT_EQ(second->link(ACIS::field::kBodyLump), file.recordAt(3));
}

TEST(AcisFile, RecordNumbersPlaceRecordsAndDamagedOnesFail) {
  const std::string head = "150 0 1 0 ";
  File file;
  // Out of order: "$1" names the record numbered 1 wherever it stands.
  ASSERT_TRUE(read(file, head + "-1 lump $-1 $-1 $-1 $0 # -0 body $-1 $1 $-1 $-1 # End-of-ACIS-data "));
  ASSERT_EQ(file.recordCount(), 3);
  auto* body = dynamic_cast<ACIS::TableRecord*>(file.recordAt(1));
  ASSERT_TRUE(body && body->recordClass() == ACIS::RecordClass::Body);
  EXPECT_EQ(body->link(ACIS::field::kBodyLump), file.recordAt(2));
  // A gap: "$2" names no record, and no empty position is left.
  ASSERT_TRUE(read(file, head + "-0 body $-1 $3 $-1 $-1 # -1 lump $-1 $-1 $-1 $0 # -3 lump $-1 $2 $-1 $0 # End-of-ACIS-data "));
  EXPECT_EQ(file.recordCount(), 4);
  auto* last = dynamic_cast<ACIS::TableRecord*>(file.recordAt(3));
  ASSERT_TRUE(last);
  EXPECT_EQ(last->link(ACIS::field::kLumpShell), nullptr);

  for (const char* damaged :
       {"-0 body $-1 $-1 $-1 $-1 # -0 lump $-1 $-1 $-1 $-1 # End-of-ACIS-data ",
        "-0 body $-1 $-1 $-1 $-1 # -999999 lump $-1 $-1 $-1 $-1 # End-of-ACIS-data ",
        "-0 body $-1 $-1 $-1 $-1 # - lump $-1 $-1 $-1 $-1 # End-of-ACIS-data "}) {
    EXPECT_FALSE(read(file, head + damaged)) << damaged;
    EXPECT_EQ(file.recordCount(), 0);  // a failed read clears the document
  }
}

TEST(AcisFile, SingleBodyRule) {
  const std::string two = "150 0 1 0 lump $-1 $-1 $-1 $-1 # body $-1 $-1 $-1 $-1 # body $-1 $-1 $-1 $-1 # End-of-ACIS-data ";
  File file;
  EXPECT_FALSE(read(file, two, nullptr, nullptr, true));
  EXPECT_EQ(file.recordCount(), 0);
  ASSERT_TRUE(read(file, two));
  EXPECT_EQ(file.recordAt(1)->recordClass(), ACIS::RecordClass::Body);
  EXPECT_EQ(file.recordAt(2)->recordClass(), ACIS::RecordClass::Body);
  EXPECT_EQ(file.recordAt(3)->recordClass(), ACIS::RecordClass::Lump);
  EXPECT_EQ(file.bodyKind(), 2);
}

TEST(AcisFile, UnknownRecordsAndSubtypesRoundTrip) {
  const std::string input =
      "700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n"
      "body $-1 -1 $-1 $-1 $-1 $-1 #\r\n"
      "mystery_thing $-1 -1 $0 7 2.5 @3 abc { future_sub 1 { inner 2 } 3 } forward #\r\n"
      "extra_kind-attrib $-1 -1 $-1 $-1 $0 99 $1 #\r\n"
      "intcurve-curve $-1 -1 $-1 forward { exactcur full 1 } I I #\r\n"
      "intcurve-curve $-1 -1 $-1 reversed { ref 0 } I I #\r\n"
      // Known by its suffix, every field the base's: still its own kind.
      "polish_mark-attrib $-1 -1 $-1 $-1 $0 #\r\n"
      "End-of-ACIS-data \r\n";
  File file;
  ASSERT_TRUE(read(file, input));
  ASSERT_EQ(file.recordCount(), 7);
  const std::vector<std::string> out = lines(write(file, 0));
  EXPECT_EQ(out[4], "mystery_thing $-1 -1 $0 7 2.5 @3 abc { future_sub 1 { inner 2 } 3 } forward #");
  EXPECT_EQ(out[5], "extra_kind-attrib $-1 -1 $-1 $-1 $0 99 $1 #");
  EXPECT_EQ(out[6], "intcurve-curve $-1 -1 $-1 forward { exactcur full 1 } I I #");
  EXPECT_EQ(out[7], "intcurve-curve $-1 -1 $-1 reversed { ref 0 } I I #");
  EXPECT_EQ(out[8], "polish_mark-attrib $-1 -1 $-1 $-1 $0 #");
  // Through the binary form and back the same text.
  File binary;
  ASSERT_TRUE(read(binary, write(file, ACIS::kWordBinary | 700)));
  EXPECT_EQ(write(binary, 0), write(file, 0));
  // A kept string holding a bracket cannot go into text of 4.0, whose strings are unmarked: the
  // write fails and the document stays as it was.
  File bracket;
  ASSERT_TRUE(read(bracket, "700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n"
                            "body $-1 -1 $-1 $-1 $-1 $-1 #\r\nmystery $-1 -1 $0 @3 }ab #\r\n"
                            "End-of-ACIS-data \r\n"));
  const std::string kept = write(bracket, 0);
  EXPECT_THROW(write(bracket, 400), ABException);
  EXPECT_EQ(write(bracket, 0), kept);
  File again;
  ASSERT_TRUE(read(again, write(bracket, ACIS::kWordBinary | 400)));
  ASSERT_TRUE(read(again, write(bracket, 21800)));
  EXPECT_NE(write(again, 21800).find("mystery $-1 -1 $1 @3 }ab #"), std::string::npos);
  // Before 7.0 "@" marks no string: an unknown record named so, or a kept word so written, would
  // be read by newer text as a counted string. Such text refuses the write; binary holds them.
  for (const char* record : {"@mystery $-1 $0 7 #", "mystery $-1 $0 @33 #"}) {
    SCOPED_TRACE(record);
    File at;
    ASSERT_TRUE(read(at, std::string("400 0 1 0 \r\n1 a 1 b 1 c \r\n1 1e-07 1e-10 \r\n"
                                     "body $-1 $-1 $-1 $-1 #\r\n") +
                             record + "\r\nEnd-of-ACIS-data \r\n"));
    const std::string own = write(at, 0);
    EXPECT_NE(own.find(record), std::string::npos) << own;
    try {
      write(at, 700);
      ADD_FAILURE() << "written into 7.0 text";
    } catch (const ABException& e) {
      EXPECT_EQ(e.code(), 10);
    }
    EXPECT_EQ(write(at, 0), own);
    File binary;
    ASSERT_TRUE(read(binary, write(at, ACIS::kWordBinary | 700)));
    EXPECT_EQ(binary.recordCount(), at.recordCount());
  }
  // Subtypes kept as tokens belong to their version: another one cannot be written.
  try {
    write(file, 400);
    FAIL() << "a subtype of 7.0 written as 4.0";
  } catch (const ABException& e) {
    EXPECT_EQ(e.code(), 10);
  }
}

TEST(AcisFile, VersionRulesOfRecords) {
  struct Case {
    std::string record;  // read at 700
    int32_t version;
    std::string written;
  } cases[] = {
      {"coedge $-1 -1 $-1 $-1 $-1 $-1 $-1 reversed $-1 $-1 #", 201,
       "coedge $-1 $-1 $-1 $-1 $-1 1 $-1 $-1 #"},
      {"coedge $-1 -1 $-1 $-1 $-1 $-1 $-1 reversed $-1 $-1 #", 202,
       "coedge $-1 $-1 $-1 $-1 $-1 reversed $-1 $-1 #"},
      {"coedge $-1 -1 $-1 $-1 $-1 $-1 $-1 reversed $-1 $-1 #", 21800,
       "coedge $-1 -1 $-1 $-1 $-1 $-1 $-1 reversed $-1 0 $-1 #"},
      {"straight-curve $-1 -1 $-1 0 0 0 1 0 0 I I #", 105, "straight-curve $-1 0 0 0 1 0 0 #"},
      // Below 200 logicals are integers, the interval's "I" words too.
      {"straight-curve $-1 -1 $-1 0 0 0 1 0 0 I I #", 106, "straight-curve $-1 0 0 0 1 0 0 0 0 #"},
      {"straight-curve $-1 -1 $-1 0 0 0 1 0 0 I I #", 200, "straight-curve $-1 0 0 0 1 0 0 I I #"},
      {"cone-surface $-1 -1 $-1 0 0 0 0 0 1 2 0 0 1 I I 0 1 2 forward I I I I #", 300,
       "cone-surface $-1 0 0 0 0 0 1 2 0 0 1 I I 0 1 forward I I I I #"},
      {"cone-surface $-1 -1 $-1 0 0 0 0 0 1 2 0 0 1 I I 0 1 2 forward I I I I #", 400,
       "cone-surface $-1 0 0 0 0 0 1 2 0 0 1 I I 0 1 2 forward I I I I #"},
      {"plane-surface $-1 -1 $-1 0 0 0 0 0 1 1 0 0 forward_v I I I I #", 105,
       "plane-surface $-1 0 0 0 0 0 1 1 0 0 0 #"},
      {"edge $-1 -1 $-1 $-1 0 $-1 2 $-1 $-1 forward @7 unknown #", 400,
       "edge $-1 $-1 $-1 $-1 $-1 forward #"},
      {"edge $-1 -1 $-1 $-1 0 $-1 2 $-1 $-1 forward @7 unknown #", 21500,
       "edge $-1 -1 $-1 $-1 0 $-1 2 $-1 $-1 forward @7 unknown #"},
      {"tedge-edge $-1 -1 $-1 $-1 0 $-1 2 $-1 $-1 forward @7 unknown 0.001 #", 21500,
       "tedge-edge $-1 -1 $-1 $-1 0 $-1 2 $-1 $-1 forward @7 unknown 0.001 21301 #"},
      // Without a point there is nothing to estimate the later tolerances from: they stay
      // pending.
      {"tvertex-vertex $-1 -1 $-1 $-1 $-1 0.001 #", 21500,
       "tvertex-vertex $-1 -1 $-1 $-1 2 $-1 0.001 -1 -1 #"},
      {"vertex $-1 -1 $-1 $-1 $-1 #", 21200, "vertex $-1 -1 $-1 $-1 2 $-1 #"},
      {"wire $-1 -1 $-1 $-1 $-1 $-1 $-1 in #", 106, "wire $-1 $-1 $-1 $-1 #"},
      {"wire $-1 -1 $-1 $-1 $-1 $-1 $-1 IN #", 700, "wire $-1 -1 $-1 $-1 $-1 $-1 $-1 in #"},
      {"wire $-1 -1 $-1 $-1 $-1 $-1 $-1 1 #", 150, "wire $-1 $-1 $-1 $-1 $-1 1 #"},
      // A tolerant coedge holds its curve from 21200 and its 2D curve from 21800.
      {"tcoedge-coedge $-1 -1 $-1 $-1 $-1 $-1 $-1 forward $-1 $-1 0 1 #", 21200,
       "tcoedge-coedge $-1 -1 $-1 $-1 $-1 $-1 $-1 forward $-1 $-1 0 1 $-1 #"},
      {"tcoedge-coedge $-1 -1 $-1 $-1 $-1 $-1 $-1 forward $-1 $-1 0 1 #", 21500,
       "tcoedge-coedge $-1 -1 $-1 $-1 $-1 $-1 $-1 forward $-1 $-1 0 1 $-1 #"},
      {"tcoedge-coedge $-1 -1 $-1 $-1 $-1 $-1 $-1 forward $-1 $-1 0 1 #", 21800,
       "tcoedge-coedge $-1 -1 $-1 $-1 $-1 $-1 $-1 forward $-1 0 $-1 0 1 $-1 0 null_curve #"},
      {"tcoedge-coedge $-1 -1 $-1 $-1 $-1 $-1 $-1 forward $-1 $-1 0 1 #", 700,
       "tcoedge-coedge $-1 -1 $-1 $-1 $-1 $-1 $-1 forward $-1 $-1 0 1 #"},
      // A double-sided face keeps the containment word it reads; the sided word stands in
      // every version.
      {"face $-1 -1 $-1 $-1 $-1 $-1 $-1 $-1 forward double in #", 700,
       "face $-1 -1 $-1 $-1 $-1 $-1 $-1 $-1 forward double in #"},
      {"face $-1 -1 $-1 $-1 $-1 $-1 $-1 $-1 reversed double out #", 700,
       "face $-1 -1 $-1 $-1 $-1 $-1 $-1 $-1 reversed double out #"},
      {"face $-1 -1 $-1 $-1 $-1 $-1 $-1 $-1 forward double in #", 105,
       "face $-1 $-1 $-1 $-1 $-1 $-1 0 1 1 #"},
      // Shells and subshells hold a wire link from 1.07; a subshell has no pattern link.
      {"shell $-1 -1 $-1 $-1 $-1 $-1 $-1 $-1 #", 106, "shell $-1 $-1 $-1 $-1 $-1 #"},
      {"subshell $-1 -1 $-1 $-1 $-1 $-1 $-1 #", 106, "subshell $-1 $-1 $-1 $-1 $-1 #"},
      {"subshell $-1 -1 $-1 $-1 $-1 $-1 $-1 #", 700, "subshell $-1 -1 $-1 $-1 $-1 $-1 $-1 #"},
      // Mesh marks take "lwd" up to 1.06; healing marks hold their flag from 5.00.
      {"fmesh-eye-attrib $-1 -1 $-1 $-1 $-1 #", 106, "fmesh-lwd-attrib $-1 $-1 $-1 $-1 #"},
      {"fmesh-lwd-attrib $-1 -1 $-1 $-1 $-1 #", 107, "fmesh-eye-attrib $-1 $-1 $-1 $-1 #"},
      {"ref_vt-eye-attrib $-1 -1 $-1 $-1 $-1 $0 $0 #", 106,
       "ref_vt-lwd-attrib $-1 $-1 $-1 $-1 $0 $0 #"},
      {"attrib_hh_edge_geombuild-attrib_entity_geombuild-individual_entity_attribute-attrib_hh-"
       "attrib $-1 -1 $-1 $-1 $-1 T #",
       400,
       "attrib_hh_edge_geombuild-attrib_entity_geombuild-individual_entity_attribute-attrib_HH-"
       "attrib $-1 $-1 $-1 $-1 #"},
      {"aggregate_stitch_attribute-aggregate_stitch_base_attribute-aggregate_body_attribute-"
       "attrib_HH-attrib $-1 -1 $-1 $-1 $-1 T #",
       21800,
       "aggregate_stitch_attribute-aggregate_stitch_base_attribute-aggregate_body_attribute-"
       "attrib_HH-attrib $-1 -1 $-1 $-1 $-1 T #"},
  };
  for (const Case& c : cases) {
    File file;
    ASSERT_TRUE(read(file, "700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n" + c.record +
                               "\r\nEnd-of-ACIS-data \r\n"))
        << c.record;
    const std::vector<std::string> out = lines(write(file, c.version));
    const size_t at = c.version >= 20800 ? 4 : c.version >= 200 ? 3 : 1;
    ASSERT_GT(out.size(), at);
    EXPECT_EQ(out[at], c.written) << c.record << " at " << c.version;
  }
  // An edge of 4.0 holds no parameter range; without a curve 5.0 and later files get (0, 0).
  File file;
  ASSERT_TRUE(read(file, "400 0 1 0 \r\n1 a 1 b 1 c \r\n1 1e-07 1e-10 \r\n"
                         "edge $-1 $-1 $-1 $-1 $-1 forward #\r\nEnd-of-ACIS-data \r\n"));
  EXPECT_EQ(lines(write(file, 700))[3], "edge $-1 -1 $-1 $-1 0 $-1 0 $-1 $-1 forward @7 unknown #");
}

TEST(AcisFile, EdgesOfOlderFilesGetTheirRangeFromTheirVertices) {
  const double pi = 3.141592653589793;
  struct Case {
    const char* what;
    std::string curve;
    const char* sense;
    const char* first;   // the start vertex's point
    const char* second;  // the end vertex's point; empty: the start vertex again
    double start, end;
  } cases[] = {
      {"straight", "straight-curve $-1 0 0 0 2 0 0 I I", "forward", "1 0 0", "4 0 0", 0.5, 2},
      {"reversed straight", "straight-curve $-1 0 0 0 1 0 0 I I", "reversed", "5 0 0", "2 0 0",
       -5, -2},
      {"arc", "ellipse-curve $-1 0 0 0 0 0 1 2 0 0 0.5 I I", "forward", "0 0.5 0", "-2 0 0",
       pi / 2, pi},
      // Closed on a circle: a whole period, shifted into the natural range 0 to 2pi.
      {"closed at 0", "ellipse-curve $-1 0 0 0 0 0 1 1 0 0 1 I I", "forward", "1 0 0", "", 0,
       2 * pi},
      {"closed at 1", "ellipse-curve $-1 0 0 0 0 0 1 1 0 0 1 I I", "forward",
       "0.54030230586813977 0.8414709848078965 0", "", 1 - 2 * pi, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string end = *c.second ? "$3" : "$2";
    const std::string input = "400 0 1 0 \r\n1 a 1 b 1 c \r\n1 1e-07 1e-10 \r\n"
                              "body $-1 $-1 $-1 $-1 #\r\n"
                              "edge $-1 $2 " + end + " $-1 $6 " + c.sense + " #\r\n"
                              "vertex $-1 $1 $4 #\r\nvertex $-1 $1 $5 #\r\n"
                              "point $-1 " + c.first + " #\r\npoint $-1 " +
                              (*c.second ? c.second : c.first) + " #\r\n" + c.curve +
                              " #\r\nEnd-of-ACIS-data \r\n";
    File file;
    ASSERT_TRUE(read(file, input));
    for (const int32_t target : {500, 700, 21800}) {
      File back;
      ASSERT_TRUE(read(back, write(file, target)));
      auto* edge = dynamic_cast<ACIS::TableRecord*>(back.recordAt(2));
      ASSERT_TRUE(edge && edge->isA(ACIS::RecordClass::Edge));
      EXPECT_NEAR(edge->field(1).numbers[0], c.start, 1e-12) << target;
      EXPECT_NEAR(edge->field(3).numbers[0], c.end, 1e-12) << target;
    }
    // Written at its own version it has no range still.
    EXPECT_EQ(write(file, 400), write(file, 0));
  }
  // A curve whose parameters are not computed here cannot give 5.0 its range.
  File other;
  ASSERT_TRUE(read(other, "400 0 1 0 \r\n1 a 1 b 1 c \r\n1 1e-07 1e-10 \r\n"
                          "edge $-1 $-1 $-1 $-1 $1 forward #\r\npoint $-1 0 0 0 #\r\n"
                          "End-of-ACIS-data \r\n"));
  EXPECT_THROW(write(other, 700), ABException);
}

TEST(AcisFile, EdgesOfOlderFilesOnIntersectionCurvesTakeTheirRangeFromTheApproximation) {
  // The approximation runs straight from (0, 0, 0) at parameter 0 to (4, 0, 0) at 4; a reversed
  // curve runs it backwards, from -4 to 0.
  auto curveOf = [](const char* sense) {
    return std::string("intcurve-curve $-1 -1 $-1 ") + sense +
           " { exactcur full nubs 1 open 2 0 1 4 1 0 0 0 4 0 0 0 "
           "null_surface null_surface nullbs nullbs I I 0 0 0 I I } I I #\r\n";
  };
  struct Case {
    const char* sense;
    const char* first;
    const char* second;
    double start, end;
    const char* curveSense = "forward";
  } cases[] = {
      {"forward", "1 0 0", "3 0 0", 1, 3},
      {"reversed", "3 0 0", "1 0 0", -3, -1},
      {"forward", "0.5 2 0", "3.5 -1 0", 0.5, 3.5},  // vertices off the curve: nearest points
      {"forward", "3 0 0", "1 0 0", -3, -1, "reversed"},
      {"reversed", "1 0 0", "3 0 0", 1, 3, "reversed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sense) + " " + c.first + " on a " + c.curveSense + " curve");
    const std::string curve = curveOf(c.curveSense);
    const std::string input = std::string("700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n") +
                              "body $-1 -1 $-1 $-1 $-1 $-1 #\r\n"
                              "edge $-1 -1 $-1 $2 0 $3 1 $-1 $6 " + c.sense + " @7 unknown #\r\n"
                              "vertex $-1 -1 $-1 $1 $4 #\r\nvertex $-1 -1 $-1 $1 $5 #\r\n"
                              "point $-1 -1 $-1 " + c.first + " #\r\npoint $-1 -1 $-1 " +
                              c.second + " #\r\n" + curve + "End-of-ACIS-data \r\n";
    File modern;
    ASSERT_TRUE(read(modern, input));
    // Version 4.00 holds no range: what later versions write comes from the vertices again.
    File old;
    ASSERT_TRUE(read(old, write(modern, 400)));
    for (const int32_t target : {500, 700, 21800}) {
      File back;
      ASSERT_TRUE(read(back, write(old, target)));
      auto* edge = dynamic_cast<ACIS::TableRecord*>(back.recordAt(2));
      ASSERT_TRUE(edge && edge->isA(ACIS::RecordClass::Edge));
      // The nearest point of a point off the curve is found by iteration, to about 1e-8.
      EXPECT_NEAR(edge->field(1).numbers[0], c.start, 1e-7) << target;
      EXPECT_NEAR(edge->field(3).numbers[0], c.end, 1e-7) << target;
    }
  }
  // An intersection curve whose subtype holds no approximation in full cannot give one.
  File kept;
  ASSERT_TRUE(read(kept, "400 0 1 0 \r\n1 a 1 b 1 c \r\n1 1e-07 1e-10 \r\n"
                         "edge $-1 $-1 $-1 $-1 $1 forward #\r\n"
                         "intcurve-curve $-1 forward { ref 0 } I I #\r\n"
                         "End-of-ACIS-data \r\n"));
  EXPECT_THROW(write(kept, 700), ABException);
}

TEST(AcisFile, SubentityIdsOfABlock) {
  File file;
  ASSERT_TRUE(read(file, kvacisfixtures::boxesSat()));
  ASSERT_EQ(file.faceIds().size(), 6u);
  ASSERT_EQ(file.edgeIds().size(), 12u);
  ASSERT_EQ(file.vertexIds().size(), 8u);
  // Faces in shell order; every id names a record of its kind.
  for (size_t k = 0; k < 6; ++k)
    EXPECT_EQ(file.faceIds()[k], int32_t(k) + 4);
  for (int32_t index : file.edgeIds())
    EXPECT_TRUE(file.recordAt(index)->isA(ACIS::RecordClass::Edge));
  for (int32_t index : file.vertexIds())
    EXPECT_TRUE(file.recordAt(index)->isA(ACIS::RecordClass::Vertex));
  EXPECT_EQ(file.bodyKind(), 2);
}

TEST(AcisFile, SubentityIdsInTheOrderTheWalkMeetsThem) {
  File file;
  ASSERT_TRUE(read(file, kvacisfixtures::boxesSat()));
  // Face 1's loop, from its ring start, meets four new edges and four new vertices: each edge
  // then its start vertex and, when new, its end vertex take the next ids.
  ACIS::ENTITY* loop = ACIS::linkOf(file.entityOfSubentId(1, 1), ACIS::field::kFaceLoop);
  ACIS::ENTITY* first = ACIS::loopRingStart(loop);
  ASSERT_NE(first, nullptr);
  int32_t nextEdge = 1, nextVertex = 1;
  std::vector<ACIS::ENTITY*> met;
  ACIS::ENTITY* c = first;
  for (int k = 0; k < 4; ++k) {
    ACIS::ENTITY* edge = ACIS::linkOf(c, ACIS::field::kCoedgeEdge);
    EXPECT_EQ(file.subentityIdOf(edge), nextEdge++) << k;
    for (size_t end : {size_t(ACIS::field::kEdgeStart), size_t(ACIS::field::kEdgeEnd)}) {
      ACIS::ENTITY* v = ACIS::linkOf(edge, end);
      if (std::find(met.begin(), met.end(), v) != met.end()) continue;
      met.push_back(v);
      EXPECT_EQ(file.subentityIdOf(v), nextVertex++) << k << " " << end;
    }
    c = ACIS::linkOf(c, ACIS::field::kCoedgeNext);
  }
  EXPECT_EQ(c, first);

  // The faces of the shell's subshells come before the shell's own; a child subshell's are not
  // walked.
  ASSERT_TRUE(read(file, "700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n"
                         "body $-1 -1 $-1 $1 $-1 $-1 #\r\n"
                         "lump $-1 -1 $-1 $-1 $2 $0 #\r\n"
                         "shell $-1 -1 $-1 $-1 $3 $5 $-1 $1 #\r\n"
                         "subshell $-1 -1 $2 $-1 $4 $6 $-1 #\r\n"
                         "subshell $-1 -1 $3 $-1 $-1 $7 $-1 #\r\n"
                         "face $-1 -1 $-1 $-1 $-1 $2 $-1 $-1 forward single #\r\n"
                         "face $-1 -1 $-1 $-1 $-1 $2 $3 $-1 forward single #\r\n"
                         "face $-1 -1 $-1 $-1 $-1 $2 $4 $-1 forward single #\r\n"
                         "End-of-ACIS-data \r\n"));
  EXPECT_EQ(file.faceIds(), (std::vector<int32_t>{7, 6}));
}

TEST(AcisFile, EveryFaceTakesTheSidedFlag) {
  File file;
  ASSERT_TRUE(read(file, kvacisfixtures::boxesSat()));
  for (bool doubleSided : {true, false}) {
    file.setDoubleSided(doubleSided);
    for (int32_t id = 1; id <= 6; ++id)
      EXPECT_EQ(dynamic_cast<ACIS::TableRecord*>(file.entityOfSubentId(1, id))->field(6).logical,
                doubleSided);
    // A double-sided face on a surface is open.
    EXPECT_EQ(file.bodyKind(), doubleSided ? 4 : 2);
  }
}

TEST(AcisFile, BodyKindOfOneFaceByItsEdgesAndLoops) {
  // One body, lump, shell and a single-sided face without surface (so no planar region), whose
  // loops and coedges each case gives; records 7 to 9 are two vertices on one point.
  const std::string head =
      "700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n"
      "body $-1 -1 $-1 $1 $-1 $-1 #\r\n"
      "lump $-1 -1 $-1 $-1 $2 $0 #\r\n"
      "shell $-1 -1 $-1 $-1 $-1 $3 $-1 $1 #\r\n"
      "face $-1 -1 $-1 $-1 $4 $2 $-1 $-1 forward single #\r\n";
  const std::string points =
      "vertex $-1 -1 $-1 $6 $9 #\r\nvertex $-1 -1 $-1 $6 $9 #\r\npoint $-1 -1 $-1 0 0 0 #\r\n";
  struct Case {
    const char* what;
    std::string records;  // records 4 to 6, then 10 on
    int32_t kind;
  } cases[] = {
      {"an edge used by its one coedge",
       "loop $-1 -1 $-1 $-1 $5 $3 #\r\ncoedge $-1 -1 $-1 $5 $5 $-1 $6 forward $4 $-1 #\r\n"
       "edge $-1 -1 $-1 $7 0 $8 1 $5 $-1 forward @7 unknown #\r\n" + points,
       4},
      {"an edge whose coedge link is empty is used by no coedge",
       "loop $-1 -1 $-1 $-1 $5 $3 #\r\ncoedge $-1 -1 $-1 $5 $5 $-1 $6 forward $4 $-1 #\r\n"
       "edge $-1 -1 $-1 $7 0 $8 1 $-1 $-1 forward @7 unknown #\r\n" + points,
       4},
      {"an edge used by two coedges",
       "loop $-1 -1 $-1 $-1 $5 $3 #\r\ncoedge $-1 -1 $-1 $10 $10 $10 $6 forward $4 $-1 #\r\n"
       "edge $-1 -1 $-1 $7 0 $8 1 $5 $-1 forward @7 unknown #\r\n" + points +
           "coedge $-1 -1 $-1 $5 $5 $5 $6 reversed $4 $-1 #\r\n",
       2},
      {"a coedge without edge in the first loop ends the face's test before an open second loop",
       "loop $-1 -1 $-1 $10 $5 $3 #\r\ncoedge $-1 -1 $-1 $5 $5 $-1 $-1 forward $4 $-1 #\r\n"
       "edge $-1 -1 $-1 $7 0 $8 1 $11 $-1 forward @7 unknown #\r\n" + points +
           "loop $-1 -1 $-1 $-1 $11 $3 #\r\ncoedge $-1 -1 $-1 $11 $11 $-1 $6 forward $10 $-1 #\r\n",
       2},
      {"the loop's first coedge leads into a cycle of degenerate edges it is not part of",
       "loop $-1 -1 $-1 $-1 $5 $3 #\r\ncoedge $-1 -1 $-1 $10 $-1 $-1 $6 forward $4 $-1 #\r\n"
       "edge $-1 -1 $-1 $7 0 $8 1 $5 $-1 forward @7 unknown #\r\n" + points +
           "coedge $-1 -1 $-1 $11 $11 $-1 $12 forward $4 $-1 #\r\n"
           "coedge $-1 -1 $-1 $10 $10 $-1 $12 forward $4 $-1 #\r\n"
           "edge $-1 -1 $-1 $7 0 $7 1 $10 $-1 forward @7 unknown #\r\n",
       2},
  };
  for (const Case& c : cases) {
    File file;
    ASSERT_TRUE(read(file, head + c.records + "End-of-ACIS-data \r\n")) << c.what;
    ASSERT_EQ(file.faceIds().size(), 1u) << c.what;
    EXPECT_EQ(file.bodyKind(), c.kind) << c.what;
  }
}

TEST(AcisFile, ARegionIsABodyOfLumpsEachOneShellOfOnePlanarFace) {
  const std::string head = "700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n";
  const std::string plane = "plane-surface $-1 -1 $-1 0 0 0 0 0 1 1 0 0 forward_v I I I I #\r\n";
  struct Case {
    const char* what;
    std::string records;
    int32_t kind;
  } cases[] = {
      {"one planar face",
       "body $-1 -1 $-1 $1 $-1 $-1 #\r\nlump $-1 -1 $-1 $-1 $2 $0 #\r\n"
       "shell $-1 -1 $-1 $-1 $-1 $3 $-1 $1 #\r\nface $-1 -1 $-1 $-1 $-1 $2 $-1 $4 forward single #\r\n" +
           plane,
       3},
      {"two lumps of one planar face each",
       "body $-1 -1 $-1 $1 $-1 $-1 #\r\nlump $-1 -1 $-1 $5 $2 $0 #\r\n"
       "shell $-1 -1 $-1 $-1 $-1 $3 $-1 $1 #\r\nface $-1 -1 $-1 $-1 $-1 $2 $-1 $4 forward single #\r\n" +
           plane +
           "lump $-1 -1 $-1 $-1 $6 $0 #\r\nshell $-1 -1 $-1 $-1 $-1 $7 $-1 $5 #\r\n"
           "face $-1 -1 $-1 $-1 $-1 $6 $-1 $4 forward single #\r\n",
       3},
      {"a shell of two planar faces",
       "body $-1 -1 $-1 $1 $-1 $-1 #\r\nlump $-1 -1 $-1 $-1 $2 $0 #\r\n"
       "shell $-1 -1 $-1 $-1 $-1 $3 $-1 $1 #\r\nface $-1 -1 $-1 $5 $-1 $2 $-1 $4 forward single #\r\n" +
           plane + "face $-1 -1 $-1 $-1 $-1 $2 $-1 $4 forward single #\r\n",
       2},
      {"a lump of two shells",
       "body $-1 -1 $-1 $1 $-1 $-1 #\r\nlump $-1 -1 $-1 $-1 $2 $0 #\r\n"
       "shell $-1 -1 $-1 $5 $-1 $3 $-1 $1 #\r\nface $-1 -1 $-1 $-1 $-1 $2 $-1 $4 forward single #\r\n" +
           plane +
           "shell $-1 -1 $-1 $-1 $-1 $6 $-1 $1 #\r\n"
           "face $-1 -1 $-1 $-1 $-1 $5 $-1 $4 forward single #\r\n",
       2},
      {"one cylindrical face",
       "body $-1 -1 $-1 $1 $-1 $-1 #\r\nlump $-1 -1 $-1 $-1 $2 $0 #\r\n"
       "shell $-1 -1 $-1 $-1 $-1 $3 $-1 $1 #\r\nface $-1 -1 $-1 $-1 $-1 $2 $-1 $4 forward single #\r\n"
       "cone-surface $-1 -1 $-1 0 0 0 0 0 1 2 0 0 1 I I 0 1 2 forward I I I I #\r\n",
       2},
      {"a body without lumps", "body $-1 -1 $-1 $-1 $-1 $-1 #\r\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    File file;
    ASSERT_TRUE(read(file, head + c.records + "End-of-ACIS-data \r\n"));
    EXPECT_EQ(file.bodyKind(), c.kind);
  }
}

TEST(AcisFile, ConsistencyMessagesFromTheirFixtures) {
  const std::string box = kvacisfixtures::boxesSat(1, true);
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = box;
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  // The box with one more record at its end; where names the text to change so that the
  // record is used (the header's count, or a link of the shell to a subshell).
  auto withRecord = [&](const std::string& where, const std::string& record) {
    std::string text = box;
    text.replace(text.find("700 86 1 0"), 10, "700 87 1 0");
    if (where != "700 86 1 0") text.replace(text.find(where), where.size(), "shell $-1 -1 $-1 $-1 $86 $3 ");
    text.insert(text.find("End-of-ACIS-data"), record + "\r\n");
    return text;
  };
  struct Case {
    std::string input;
    const char* message;  // null: consistent
  } cases[] = {
      {box, nullptr},
      // The first face's next link back to itself: the shell's walk comes back to its start.
      {replaced("face $85 -1 $-1 $4 ", "face $85 -1 $-1 $3 "), "Next pointers form a loop"},
      // The second face's next link back to itself: a chain that repeats a member.
      {replaced("face $-1 -1 $-1 $5 ", "face $-1 -1 $-1 $4 "), "Next pointers do not form simple loop or chain"},
      // A vertex naming an edge that neither starts nor ends at it.
      {replaced("vertex $-1 -1 $-1 $39 $59 #", "vertex $-1 -1 $-1 $40 $59 #"),
       "Vertex doesn't belong to edge 40"},
      // A shell of the lump that the lump's shell chain does not hold (and that is empty).
      {withRecord("700 86 1 0", "shell $-1 -1 $-1 $-1 $-1 $-1 $-1 $1 #"), "Invalid child entity"},
      // A subshell with no child, face or wire.
      {withRecord("shell $-1 -1 $-1 $-1 $-1 $3 ", "subshell $-1 -1 $-1 $-1 $-1 $-1 $-1 #"),
       "Start of chain is null"},
      // The shell also names a wire.
      {replaced("shell $-1 -1 $-1 $-1 $-1 $3 $-1 ", "shell $-1 -1 $-1 $-1 $-1 $3 $0 "), "Shell has face and wire"},
      // The second coedge of the first loop names another previous coedge.
      {replaced("coedge $-1 -1 $-1 $17 $15 ", "coedge $-1 -1 $-1 $17 $18 "), "Inconsistent prev/next pointers on coedges"},
      // The attribute names another owner.
      {replaced("color-adesk-attrib $-1 -1 $-1 $-1 $3 ", "color-adesk-attrib $-1 -1 $-1 $-1 $4 "), "Unexpected owner"},
  };
  for (const Case& c : cases) {
    File file;
    ACIS::ABAuditInfo sink;
    sink.strict = true;
    if (!c.message) {
      EXPECT_TRUE(read(file, c.input, nullptr, &sink));
      EXPECT_EQ(sink.errors, 0);
      continue;
    }
    try {
      read(file, c.input, nullptr, &sink);
      ADD_FAILURE() << "no code 11 for " << c.message;
    } catch (const ABException& e) {
      EXPECT_EQ(e.code(), 11);
    }
    ASSERT_FALSE(sink.messages.empty()) << c.message;
    EXPECT_NE(sink.messages.back().find(c.message), std::string::npos) << sink.messages.back();
    EXPECT_EQ(file.recordCount(), 0);
    // Without the check the same data read, and their walks end.
    File lax;
    EXPECT_TRUE(read(lax, c.input));
  }
}

TEST(AcisFile, AVertexThatCannotReachItsEdgeIsReportedAndTheCheckGoesOn) {
  // Two wires of one edge each; the vertex between them lists the second edge, from which no
  // coedge leads to the first.
  const std::string input =
      "700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n"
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
      "point $-1 -1 $-1 0 0 0 #\r\n"
      "End-of-ACIS-data \r\n";
  File file;
  ACIS::ABAuditInfo sink;
  sink.strict = true;
  ASSERT_TRUE(read(file, input, nullptr, &sink));
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_EQ(sink.messages[0], "5 edge: Bad_vertex_edge_connection");
  EXPECT_EQ(file.edgeIds().size(), 2u);
}

TEST(AcisFile, CyclicChainsNeverHang) {
  // Every chain of the document runs in a circle.
  const std::string input =
      "700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n"
      "body $-1 -1 $-1 $1 $-1 $-1 #\r\n"
      "lump $-1 -1 $-1 $1 $2 $0 #\r\n"
      "shell $-1 -1 $-1 $2 $-1 $3 $-1 $1 #\r\n"
      "face $-1 -1 $-1 $3 $4 $2 $-1 $-1 forward single #\r\n"
      "loop $-1 -1 $-1 $4 $5 $3 #\r\n"
      "coedge $-1 -1 $-1 $5 $5 $5 $6 forward $4 $-1 #\r\n"
      "edge $-1 -1 $-1 $-1 0 $-1 1 $5 $-1 forward @7 unknown #\r\n"
      "End-of-ACIS-data \r\n";
  const auto start = std::chrono::steady_clock::now();
  File file;
  ASSERT_TRUE(read(file, input));
  EXPECT_EQ(file.faceIds().size(), 1u);
  EXPECT_EQ(file.edgeIds().size(), 1u);
  file.bodyKind();
  ACIS::ABAuditInfo sink;
  sink.strict = true;
  EXPECT_THROW(read(file, input, nullptr, &sink), ABException);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(AcisFile, AFailedWriteLeavesTheDocumentAsItWas) {
  File file;
  ASSERT_TRUE(read(file, kvacisfixtures::boxesSat()));
  const std::string before = write(file, 0);
  EXPECT_THROW(write(file, 1101), ABException);
  std::string out = "kept";
  file.clock = fixedTime;
  // A record that cannot be written at 4.0 fails the write after the header.
  ASSERT_TRUE(read(file, "700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\nbody $-1 -1 $-1 $-1 $-1 $-1 #\r\n"
                         "spline-surface $-1 -1 $-1 forward { exactsur 1 } I I I I #\r\nEnd-of-ACIS-data \r\n"));
  const std::string spline = write(file, 0);
  EXPECT_THROW(file.writeToBytes(out, 400, 1, nullptr), ABException);
  EXPECT_EQ(out, "kept");
  EXPECT_EQ(write(file, 0), spline);
  for (int32_t i = 0; i < file.recordCount(); ++i)
    EXPECT_EQ(file.recordAt(i)->index(), i);
  (void)before;
}

// A body whose one shell holds only a wire, lump and shell with an attribute each.
std::string wireBody(const std::string& more = "") {
  return "700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n"
         "body $-1 -1 $-1 $1 $-1 $-1 #\r\n"
         "lump $5 -1 $-1 $-1 $2 $0 #\r\n"
         "shell $6 -1 $-1 $-1 $-1 $-1 $3 $1 #\r\n"
         "wire $-1 -1 $-1 $-1 $4 $2 $-1 out #\r\n"
         "coedge $-1 -1 $-1 $4 $4 $-1 $-1 forward $3 $-1 #\r\n"
         "color-adesk-attrib $-1 -1 $-1 $-1 $1 3 #\r\n"
         "color-adesk-attrib $-1 -1 $-1 $-1 $2 4 #\r\n" +
         more + "End-of-ACIS-data \r\n";
}

TEST(AcisFile, OldVersionsHoldAShellOfWiresAsTheBodysWire) {
  File file;
  ASSERT_TRUE(read(file, wireBody()));
  const std::string before = write(file, 0);
  const std::vector<std::string> old = lines(write(file, 106));
  // No lump, no shell and none of their attributes: the wire is the body's own.
  ASSERT_EQ(old.size(), 5u);
  EXPECT_EQ(old[0], "106 3 1 0 ");
  EXPECT_EQ(old[1], "body $-1 $-1 $1 $-1 #");
  EXPECT_EQ(old[2], "wire $-1 $-1 $2 $0 #");
  EXPECT_EQ(old[3], "coedge $-1 $2 $2 $-1 $-1 0 $1 $-1 #");
  EXPECT_EQ(write(file, 0), before);
  // From 1.07 the shell holds its wire again.
  EXPECT_EQ(lines(write(file, 107)).size(), 9u);
  File back;
  ASSERT_TRUE(read(back, write(file, 106)));
  auto* body = dynamic_cast<ACIS::TableRecord*>(back.firstBody());
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->link(ACIS::field::kBodyLump), nullptr);
  auto* wire = dynamic_cast<ACIS::TableRecord*>(body->link(ACIS::field::kBodyWire));
  ASSERT_NE(wire, nullptr);
  EXPECT_EQ(wire->link(ACIS::field::kWireOwner), body);
  // A write that fails half-way gives the document back its links too.
  File failing;
  ASSERT_TRUE(read(failing, wireBody("intcurve-curve $-1 -1 $-1 forward { future_cur 1 } I I #\r\n")));
  const std::string kept = write(failing, 0);
  EXPECT_THROW(write(failing, 106), ABException);
  EXPECT_EQ(write(failing, 0), kept);
  for (int32_t i = 0; i < failing.recordCount(); ++i)
    EXPECT_EQ(failing.recordAt(i)->index(), i);
}

TEST(AcisFile, AnAttributeChainOfAWireShellHoldingAnotherRecordFailsTheOldWrite) {
  File file;
  // The lump's attribute link names the coedge.
  std::string text = wireBody();
  const size_t lump = text.find("lump $5 ");
  ASSERT_NE(lump, std::string::npos);
  text.replace(lump, 8, "lump $4 ");
  ASSERT_TRUE(read(file, text));
  const std::string kept = write(file, 0);
  try {
    write(file, 106);
    ADD_FAILURE() << "written";
  } catch (const ABException& e) {
    EXPECT_EQ(e.code(), 13);
  }
  EXPECT_EQ(write(file, 0), kept);
}

TEST(AcisFile, HeaderCountsOfAWriteWithoutABodyAndNoSinkKept) {
  File file;
  ASSERT_TRUE(read(file, "700 0 5 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n"
                         "lump $-1 -1 $-1 $-1 $-1 $-1 #\r\nEnd-of-ACIS-data \r\n"));
  // No body among the records: the body count read stands.
  EXPECT_EQ(lines(write(file, 700))[0], "700 1 5 0 ");
  EXPECT_EQ(lines(write(file, 21800))[0], "21800 2 5 12 ");
  ACIS::ABAuditInfo sink;
  std::string out;
  file.writeToBytes(out, 700, 1, &sink);
  EXPECT_EQ(file.auditSink(), nullptr);
}

// Records of versions older than any document this system reads, through the record's own
// fields at the stream's version.
TEST(AcisFile, RecordsOfTheOldestVersionsGainTheirLaterFields) {
  struct Case {
    const char* name;
    int32_t from;
    const char* fields;
    int32_t to;
    const char* written;
  } cases[] = {
      // Root and normal only: later versions get the u direction (1, 0, 0) and "forward_v".
      {"plane-surface", 102, "$-1 0 0 0 0 0 1", 700,
       "$-1 -1 $-1 0 0 0 0 0 1 1 0 0 forward_v I I I I "},
      {"plane-surface", 102, "$-1 1 2 3 0 1 0", 102, "$-1 1 2 3 0 1 0 "},
      // A zero u direction becomes a perpendicular of the normal.
      {"plane-surface", 700, "$-1 -1 $-1 0 0 0 1 0 0 0 0 0 forward_v I I I I", 700,
       "$-1 -1 $-1 0 0 0 1 0 0 0 1 0 forward_v I I I I "},
      // "reverse" and "forward" stand for the v-direction words; the normal stays as read.
      {"plane-surface", 700, "$-1 -1 $-1 0 0 0 0 0 2 1 0 0 reverse I I I I", 700,
       "$-1 -1 $-1 0 0 0 0 0 2 1 0 0 reverse_v I I I I "},
      {"plane-surface", 700, "$-1 -1 $-1 0 0 0 0 0 1 1 0 0 forward I I I I", 700,
       "$-1 -1 $-1 0 0 0 0 0 1 1 0 0 forward_v I I I I "},
      // No origin direction and no v-direction word; later a perpendicular of the axis.
      {"torus-surface", 102, "$-1 0 0 0 0 0 1 5 1", 102, "$-1 0 0 0 0 0 1 5 1 "},
      {"torus-surface", 102, "$-1 0 0 0 0 0 1 5 1", 700,
       "$-1 -1 $-1 0 0 0 0 0 1 5 1 1 0 0 forward_v I I I I "},
      // The axis is written of unit length.
      {"torus-surface", 700, "$-1 -1 $-1 0 0 0 2 0 0 5 1 0 0 0 reverse_v I I I I", 700,
       "$-1 -1 $-1 0 0 0 1 0 0 5 1 0 1 0 reverse_v I I I I "},
      // A tolerant coedge of 21800 keeps the 2D curve its integer announces and drops one
      // announced as absent.
      {"tcoedge-coedge", 21800,
       "$-1 -1 $-1 $-1 $-1 $-1 $-1 forward $-1 0 $-1 0 1 $-1 1 straight 0 0 0 1 0 0 I I", 21800,
       "$-1 -1 $-1 $-1 $-1 $-1 $-1 forward $-1 0 $-1 0 1 $-1 1 straight 0 0 0 1 0 0 I I "},
      {"tcoedge-coedge", 21800,
       "$-1 -1 $-1 $-1 $-1 $-1 $-1 forward $-1 0 $-1 0 1 $-1 0 straight 0 0 0 1 0 0 I I", 21800,
       "$-1 -1 $-1 $-1 $-1 $-1 $-1 forward $-1 0 $-1 0 1 $-1 0 null_curve "},
      // Up to 2.01 a coedge's sense is an integer: any but 0 is reversed.
      {"coedge", 201, "$-1 $-1 $-1 $-1 $-1 2 $-1 $-1", 202, "$-1 $-1 $-1 $-1 $-1 reversed $-1 $-1 "},
      {"coedge", 201, "$-1 $-1 $-1 $-1 $-1 -1 $-1 $-1", 201, "$-1 $-1 $-1 $-1 $-1 1 $-1 $-1 "},
      {"coedge", 201, "$-1 $-1 $-1 $-1 $-1 0 $-1 $-1", 202, "$-1 $-1 $-1 $-1 $-1 forward $-1 $-1 "},
      // A sphere of radius and centre alone: reference axis x, pole z.
      {"sphere-surface", 102, "$-1 1 2 3 4", 700,
       "$-1 -1 $-1 1 2 3 4 1 0 0 0 0 1 forward_v I I I I "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.fields);
    File document;
    ACIS::TableRecord record(&document, *ACIS::findSchema(c.name));
    const std::string in = std::string(c.fields) + " #";
    ACIS::AUXStreamInTextKV reader(reinterpret_cast<const uint8_t*>(in.data()), in.size(), c.from);
    record.readFields(reader);
    std::string out;
    ACIS::AUXStreamOutTextKV writer(out, c.to, 1e-7);
    record.writeFields(writer);
    EXPECT_EQ(out, c.written);
  }
}

// The box's text with token t (0: the type name) of record k set to value; with extra, one
// record more at the end (the header's count follows).
std::string boxWith(std::vector<std::tuple<int, int, std::string>> changes,
                    const std::string& extra = "") {
  std::vector<std::string> all = lines(kvacisfixtures::boxesSat(1, true));
  for (const auto& change : changes) {
    std::string& line = all[size_t(3 + std::get<0>(change))];
    std::vector<std::string> tokens;
    std::istringstream in(line);
    for (std::string token; in >> token;)
      tokens.push_back(token);
    tokens.at(size_t(std::get<1>(change))) = std::get<2>(change);
    line.clear();
    for (const std::string& token : tokens)
      line += (line.empty() ? "" : " ") + token;
  }
  if (!extra.empty()) {
    all.insert(all.end() - 1, extra);
    all[0] = "700 0 1 0 ";
  }
  std::string text;
  for (const std::string& line : all)
    text += line + "\r\n";
  return text.substr(0, text.size() - 2);
}

// The token of record k of the box.
std::string boxToken(int k, int t) {
  std::istringstream in(lines(kvacisfixtures::boxesSat(1, true))[size_t(3 + k)]);
  std::string token;
  for (int i = 0; i <= t; ++i)
    in >> token;
  return token;
}

TEST(AcisFile, EveryRingAndLinkMessageFromItsFixture) {
  // Box records: lump 1, shell 2, faces 3-8, loops 9-14, coedges 15-38 (next, previous,
  // partner, edge, sense at tokens 4-8), edges 39-50 (start 4, end 6, coedge 8).
  const int partner = std::stoi(boxToken(15, 6).substr(1));
  const int edge = std::stoi(boxToken(15, 7).substr(1));
  std::string partnerEdge = lines(kvacisfixtures::boxesSat(1, true))[size_t(3 + edge)];
  struct Case {
    std::string input;
    const char* message;
    bool fatal;
  } cases[] = {
      {boxWith({{15, 4, "$-1"}}), "Next pointers do not form a loop", true},
      {boxWith({{15, 8, boxToken(15, 8) == "forward" ? "reversed" : "forward"}}),
       "don't share vertex", true},
      {boxWith({{partner, 6, "$-1"}}), "Coedge doesn't has the partner", true},
      // The partner's edge a copy of the coedge's own: the loops still close.
      {boxWith({{partner, 7, "$86"}}, partnerEdge), "Edge of coedge and it's partners doesn't match",
       true},
      {boxWith({{edge, 8, "$17"}}), "Reference from coedge to edge and back doesn't match", true},
      // An edge no coedge uses, naming a coedge of another edge.
      {boxWith({}, "edge $-1 -1 $-1 $51 0 $52 1 $15 $-1 forward @7 unknown #"),
       "Reference from edge to coedge and back doesn't match", true},
      // A second shell of the lump with nothing in it: reported, and the read goes on.
      {boxWith({{2, 4, "$86"}}, "shell $-1 -1 $-1 $-1 $-1 $-1 $-1 $1 #"), "Empty shell", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    File lax;
    ASSERT_TRUE(read(lax, c.input));
    File file;
    ACIS::ABAuditInfo sink;
    sink.strict = true;
    if (c.fatal) {
      try {
        read(file, c.input, nullptr, &sink);
        ADD_FAILURE() << "no code 11";
      } catch (const ABException& e) {
        EXPECT_EQ(e.code(), 11);
      }
      EXPECT_EQ(file.recordCount(), 0);
    } else {
      EXPECT_TRUE(read(file, c.input, nullptr, &sink));
      EXPECT_GT(file.recordCount(), 0);
    }
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_NE(sink.messages[0].find(c.message), std::string::npos) << sink.messages[0];
  }
}

// Each walk of the check, from a box with one link changed or records added: the whole report
// (the record's number after the leading header, its type name, the message), or, for a next
// link to a record that is no attribute, code 11 without a report.
TEST(AcisFile, EveryWalkOfTheCheckReportsAgainstItsRecord) {
  struct Case {
    std::string input;
    const char* report;  // null: no report
    bool fatal;
  } cases[] = {
      // Lump and loop without a first member.
      {boxWith({{1, 5, "$-1"}}), "1 lump: Start of chain is null", true},
      {boxWith({{9, 5, "$-1"}}), "9 loop: Start of chain is null", true},
      // A member naming another owner: the body's lump, a face's loop, a wire's coedge.
      {boxWith({{1, 6, "$-1"}}), "0 body: Unexpected owner", true},
      {boxWith({{9, 6, "$4"}}), "3 face: Unexpected owner", true},
      {boxWith({{0, 5, "$86"}}, "wire $-1 -1 $-1 $-1 $87 $0 $-1 out #\r\n"
                                "coedge $-1 -1 $-1 $87 $87 $-1 $-1 forward $-1 $-1 #"),
       "86 wire: Unexpected owner", true},
      // A wire's coedges that run into a circle past their first end the walk unreported.
      {boxWith({{0, 5, "$86"}}, "wire $-1 -1 $-1 $-1 $87 $0 $-1 out #\r\n"
                                "coedge $-1 -1 $-1 $88 $88 $-1 $-1 forward $86 $-1 #\r\n"
                                "coedge $-1 -1 $-1 $88 $87 $-1 $-1 forward $86 $-1 #"),
       nullptr, false},
      // A partner ring that repeats a member before it comes back to the coedge.
      {boxWith({{35, 6, "$35"}}), "15 coedge: Next pointers do not form simple loop or chain", true},
      // A tolerant coedge is checked as a coedge.
      {boxWith({{15, 0, "tcoedge-coedge"}, {15, 11, "0 1 #"}, {35, 6, "$35"}}),
       "15 tcoedge-coedge: Next pointers do not form simple loop or chain", true},
      // Attribute chains: back to the first, a repeat further on, a record that is no attribute.
      {boxWith({{85, 3, "$85"}}), "3 face: Next pointers form a loop", true},
      {boxWith({{85, 3, "$86"}}, "color-adesk-attrib $-1 -1 $86 $85 $3 2 #"),
       "3 face: Next pointers do not form simple loop or chain", true},
      {boxWith({{85, 3, "$4"}}), nullptr, true},
      // Children their owner does not hold, reported against the owner: a coedge of the loop
      // outside its ring, a face of the shell outside its chain, a wire of the body outside its.
      {boxWith({}, "coedge $-1 -1 $-1 $86 $86 $-1 $-1 forward $9 $-1 #"), "9 loop: Invalid child entity",
       true},
      {boxWith({}, "face $-1 -1 $-1 $-1 $-1 $2 $-1 $67 forward single #"),
       "2 shell: Invalid child entity", true},
      {boxWith({}, "wire $-1 -1 $-1 $-1 $-1 $0 $-1 out #"), "0 body: Invalid child entity", true},
      // A wire whose owner is neither body nor shell passes.
      {boxWith({}, "wire $-1 -1 $-1 $-1 $-1 $3 $-1 out #"), nullptr, false},
      // An edge without its end vertex: reported, and the check goes on.
      {"700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n"
       "body $-1 -1 $-1 $-1 $1 $-1 #\r\nwire $-1 -1 $-1 $-1 $2 $0 $-1 out #\r\n"
       "coedge $-1 -1 $-1 $2 $2 $-1 $3 forward $1 $-1 #\r\n"
       "edge $-1 -1 $-1 $4 0 $-1 1 $2 $-1 forward @7 unknown #\r\n"
       "vertex $-1 -1 $-1 $3 $5 #\r\npoint $-1 -1 $-1 0 0 0 #\r\nEnd-of-ACIS-data \r\n",
       "3 edge: Bad_vertex_edge_connection", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report ? c.report : "no report");
    File lax;
    ASSERT_TRUE(read(lax, c.input));
    File file;
    ACIS::ABAuditInfo sink;
    sink.strict = true;
    bool threw = false;
    try {
      read(file, c.input, nullptr, &sink);
    } catch (const ABException& e) {
      threw = true;
      EXPECT_EQ(e.code(), 11);
    }
    EXPECT_EQ(threw, c.fatal);
    if (!c.report) {
      EXPECT_EQ(sink.errors, 0) << sink.messages.front();
      continue;
    }
    EXPECT_EQ(sink.errors, 1);
    if (sink.messages.empty()) {
      ADD_FAILURE() << "no report";
      continue;
    }
    EXPECT_EQ(sink.messages.front(), c.report);
  }
}

TEST(AcisFile, RecordNumbersCountFromTheLeadingHeaderAndRingNumbersAreIndexes) {
  // The first coedge turned round: it and the next one share no vertex.
  const std::string input = boxWith({{15, 8, "reversed"}});
  File file;
  ACIS::ABAuditInfo sink;
  sink.strict = true;
  EXPECT_THROW(read(file, input, nullptr, &sink), ABException);
  // In memory the loop sits at 10 and its coedges at 16 and 17, after the header.
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_EQ(sink.messages[0], "9 loop: Adjacent coedges (16 and 17) don't share vertex");
  // Without the header record the numbers are the indexes.
  File headless;
  ASSERT_TRUE(read(headless, input));
  ASSERT_TRUE(headless.recordAt(0)->isA(ACIS::RecordClass::AsmHeader));
  headless.deleteRecord(headless.recordAt(0));
  ACIS::ABAuditInfo audit;
  headless.auditAndFix(audit);
  ASSERT_FALSE(audit.messages.empty());
  EXPECT_EQ(audit.messages[0], "9 loop: Adjacent coedges (15 and 16) don't share vertex");
}

TEST(AcisFile, EveryCornerOfABoxMeetsThreeEdgesAndSixCoedges) {
  File file;
  ASSERT_TRUE(read(file, kvacisfixtures::boxesSat()));
  int corners = 0;
  for (int32_t i = 0; i < file.recordCount(); ++i) {
    ACIS::ENTITY* vertex = file.recordAt(i);
    if (!vertex->isA(ACIS::RecordClass::Vertex)) continue;
    ++corners;
    std::vector<ACIS::ENTITY*> edges, coedges;
    ACIS::collectEdgesAndCoedges(*vertex, edges, coedges);
    EXPECT_EQ(edges.size(), 3u);
    EXPECT_EQ(coedges.size(), 6u);
    for (ACIS::ENTITY* e : edges) {
      auto* edge = dynamic_cast<ACIS::TableRecord*>(e);
      EXPECT_TRUE(edge->link(ACIS::field::kEdgeStart) == vertex ||
                  edge->link(ACIS::field::kEdgeEnd) == vertex);
    }
  }
  EXPECT_EQ(corners, 8);
}

TEST(AcisFile, AVertexWithoutAnEdgeLinkTakesTheEdgesItsAttributeLists) {
  // Vertex 51 loses its edge link and lists its edge, then a null, in an attribute.
  const std::string own = boxToken(51, 4);
  int other = 39;
  while (boxToken(other, 4) == "$51" || boxToken(other, 6) == "$51")
    ++other;
  struct Case {
    std::string list;
    int32_t count;
    const char* message;  // null: consistent
  } cases[] = {
      {"2 " + own + " $-1", 1, nullptr},
      {"1 $" + std::to_string(other), 1, "Vertex doesn't belong to edge"},
      {"0", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    const std::string input =
        boxWith({{51, 1, "$86"}, {51, 4, "$-1"}},
                "vertedge-sys-attrib $-1 -1 $-1 $-1 $51 " + c.list + " #");
    File file;
    ASSERT_TRUE(read(file, input));
    ACIS::ENTITY* vertex = file.recordAt(52);
    ASSERT_TRUE(vertex->isA(ACIS::RecordClass::Vertex));
    EXPECT_EQ(ACIS::vertexEdgeCount(*vertex), c.count);
    std::vector<ACIS::ENTITY*> edges, coedges;
    ACIS::collectEdgesAndCoedges(*vertex, edges, coedges);
    EXPECT_EQ(edges.size(), c.message || c.count == 0 ? 0u : 3u);
    File checked;
    ACIS::ABAuditInfo sink;
    sink.strict = true;
    if (!c.message) {
      EXPECT_TRUE(read(checked, input, nullptr, &sink));
      EXPECT_EQ(sink.errors, 0) << (sink.messages.empty() ? "" : sink.messages[0]);
      continue;
    }
    EXPECT_THROW(read(checked, input, nullptr, &sink), ABException);
    // The three edges at the corner cannot reach it through the edge listed (reported, the
    // check goes on); then the listed edge does not end at it.
    ASSERT_EQ(sink.messages.size(), 4u);
    for (size_t k = 0; k < 3; ++k)
      EXPECT_NE(sink.messages[k].find("Bad_vertex_edge_connection"), std::string::npos);
    EXPECT_NE(sink.messages[3].find(c.message), std::string::npos) << sink.messages[3];
  }
  // A null in the middle of the list is passed over and the entries after it still count.
  // Reading packs the list, so the null is put in front of the edge afterwards.
  File gap;
  ASSERT_TRUE(read(gap, boxWith({{51, 1, "$86"}, {51, 4, "$-1"}},
                                "vertedge-sys-attrib $-1 -1 $-1 $-1 $51 2 " + own + " $-1 #")));
  ACIS::ENTITY* vertex = gap.recordAt(52);
  auto* list = dynamic_cast<ACIS::TableRecord*>(gap.recordAt(gap.recordCount() - 1));
  ASSERT_NE(list, nullptr);
  bool inserted = false;
  for (size_t i = 0; i < list->schema().fields.size(); ++i)
    if (list->schema().fields[i].kind == ACIS::FieldKind::VertedgeList) {
      std::vector<ACIS::EntityRef>& refs = list->field(i).more().refs;
      refs.insert(refs.begin(), ACIS::EntityRef());
      list->field(i).more().integers.insert(list->field(i).more().integers.begin(), 2);
      inserted = true;
    }
  ASSERT_TRUE(inserted);
  EXPECT_EQ(ACIS::vertexEdgeCount(*vertex), 2);
  std::vector<ACIS::ENTITY*> edges, coedges;
  ACIS::collectEdgesAndCoedges(*vertex, edges, coedges);
  EXPECT_EQ(edges.size(), 3u);
  EXPECT_EQ(coedges.size(), 6u);
  // The check names the missing edge -1.
  ACIS::ABAuditInfo audit;
  gap.auditAndFix(audit);
  EXPECT_NE(std::find(audit.messages.begin(), audit.messages.end(),
                      "51 vertex: Vertex doesn't belong to edge -1"),
            audit.messages.end());
}

TEST(AcisFile, TheNumberingBitPrefixesTextRecordsOnly) {
  File file;
  ASSERT_TRUE(read(file, kvacisfixtures::boxesSat(1, true)));
  const int32_t numbered = int32_t(ACIS::kWordNumbers | 700u);
  const std::vector<std::string> plain = lines(write(file, 700));
  const std::vector<std::string> out = lines(write(file, numbered));
  ASSERT_EQ(out.size(), plain.size());
  // Header lines as they were; every record after them "-n " in written order, the asmheader
  // that 7.0 leaves out taking no number.
  for (size_t k = 0; k < 3; ++k)
    EXPECT_EQ(out[k], plain[k]);
  for (size_t k = 3; k + 1 < out.size(); ++k)
    EXPECT_EQ(out[k], "-" + std::to_string(k - 3) + " " + plain[k]);
  EXPECT_EQ(out.back(), plain.back());
  // At 21800 the asmheader is written first and numbered 0.
  const std::vector<std::string> modern = lines(write(file, int32_t(ACIS::kWordNumbers | 21800u)));
  EXPECT_EQ(modern[3].rfind("-0 asmheader ", 0), 0u) << modern[3];
  EXPECT_EQ(modern[4].rfind("-1 body ", 0), 0u) << modern[4];
  // Binary output has no record numbers.
  EXPECT_EQ(write(file, int32_t(ACIS::kWordNumbers | ACIS::kWordBinary | 700u)),
            write(file, ACIS::kWordBinary | 700));
  // The numbered text reads back to the same document.
  File back;
  ASSERT_TRUE(read(back, write(file, numbered)));
  EXPECT_EQ(write(back, 700), write(file, 700));
}

TEST(AcisFile, BinaryTagsMarkersAndAsmHeadersAsTheyCome) {
  File box;
  ASSERT_TRUE(read(box, kvacisfixtures::boxesSat(1, true)));
  // Either binary tag goes with any version.
  struct Tagged {
    int32_t version;
    const char* tag;
  } tags[] = {{700, "ASM BinaryFile4"}, {22300, "ACIS BinaryFile"}};
  for (const Tagged& t : tags) {
    SCOPED_TRACE(t.version);
    std::string bytes = write(box, ACIS::kWordBinary | t.version);
    bytes.replace(0, 15, t.tag);
    File file;
    int32_t word = 0;
    ASSERT_TRUE(read(file, bytes, &word));
    EXPECT_EQ(word, ACIS::kWordBinary | t.version);
    EXPECT_EQ(write(file, t.version), write(box, t.version));
  }
  // A binary 1.05 file counts its records: without its end marker it reads whole, also when the
  // data end right after the last record.
  const std::string counted = write(box, ACIS::kWordBinary | 105);
  const size_t marker = counted.rfind(std::string(1, char(ACIS::kTagIdentMore)) + char(3) + "End");
  ASSERT_NE(marker, std::string::npos);
  for (const std::string& cut : {counted.substr(0, marker), counted.substr(0, marker) + "xyz"}) {
    File file;
    ASSERT_TRUE(read(file, cut)) << cut.size();
    EXPECT_EQ(write(file, 105), write(box, 105));
  }
  // An asmheader record after the body stays where it was, and a new one leads.
  File file;
  ASSERT_TRUE(read(file, "21800 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n"
                         "body $-1 -1 $-1 $-1 $-1 $-1 #\r\n"
                         "asmheader $-1 -1 @11 old.version #\r\n"
                         "lump $-1 -1 $-1 $-1 $-1 $0 #\r\nEnd-of-ASM-data \r\n"));
  ASSERT_EQ(file.recordCount(), 4);
  const ACIS::RecordClass order[] = {ACIS::RecordClass::AsmHeader, ACIS::RecordClass::Body,
                                     ACIS::RecordClass::AsmHeader, ACIS::RecordClass::Lump};
  for (int32_t i = 0; i < 4; ++i)
    EXPECT_EQ(file.recordAt(i)->recordClass(), order[i]) << i;
  EXPECT_EQ(dynamic_cast<ACIS::Attrib_Unknown_AsmHeader*>(file.recordAt(0))->text, "208.0.4.7009");
  EXPECT_EQ(dynamic_cast<ACIS::Attrib_Unknown_AsmHeader*>(file.recordAt(2))->text, "old.version");
  // Each writes its entity fields, then its string, under the one name of every version.
  const std::vector<std::string> out = lines(write(file, 21800));
  ASSERT_GE(out.size(), 7u);
  EXPECT_EQ(out[3], "asmheader $-1 -1 @12 208.0.4.7009 #");
  EXPECT_EQ(out[5], "asmheader $-1 -1 @11 old.version #");
  EXPECT_EQ(file.recordAt(0)->typeName(700), "asmheader");
  EXPECT_EQ(file.recordAt(0)->typeName(22300), "asmheader");
}

TEST(AcisFile, ATolerantCoedgeWithAnUnknownCurveWordIsReportedToAStrictSink) {
  auto input = [](const std::string& curve) {
    return "21800 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n"
           "tcoedge-coedge $-1 -1 $-1 $0 $0 $-1 $-1 forward $-1 0 $-1 0 1 $-1 " + curve +
           " #\r\nEnd-of-ASM-data \r\n";
  };
  File known;
  ASSERT_TRUE(read(known, input("0 null_curve")));
  for (const bool strict : {true, false}) {
    File file;
    ACIS::ABAuditInfo sink;
    sink.strict = strict;
    try {
      EXPECT_FALSE(read(file, input("1 wobbly_curve"), nullptr, &sink));
    } catch (const ABException& e) {
      EXPECT_EQ(e.code(), 6);
    }
    if (strict) {
      ASSERT_EQ(sink.messages.size(), 1u);
      EXPECT_EQ(sink.messages[0], "Unknown entity wobbly_curve");
      EXPECT_EQ(sink.errors, 1);
    } else {
      EXPECT_TRUE(sink.messages.empty());
    }
  }
}

TEST(AcisFile, ADoubleSidedFaceKeepsItsContainmentWord) {
  for (const std::string word : {"in", "out"}) {
    File file;
    ASSERT_TRUE(read(file, "700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n"
                           "face $-1 -1 $-1 $-1 $-1 $-1 $-1 $-1 forward double " + word +
                               " #\r\nEnd-of-ACIS-data \r\n"));
    const std::vector<std::string> out = lines(write(file, 700));
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(out[3], "face $-1 -1 $-1 $-1 $-1 $-1 $-1 $-1 forward double " + word + " #");
  }
}

TEST(AcisFile, SubentitiesAndWhatMeetsThem) {
  File file;
  ASSERT_TRUE(read(file, kvacisfixtures::boxesSat(1, true)));
  for (int32_t k = 1; k <= 6; ++k)
    EXPECT_EQ(file.entityOfSubentId(1, k), file.recordAt(file.faceIds()[size_t(k - 1)]));
  EXPECT_TRUE(file.entityOfSubentId(2, 12)->isA(ACIS::RecordClass::Edge));
  EXPECT_TRUE(file.entityOfSubentId(3, 8)->isA(ACIS::RecordClass::Vertex));
  const int32_t none[][2] = {{1, 0}, {1, 7}, {2, 13}, {3, 9}, {4, 1}, {0, 1}, {1, -1}};
  for (const auto& id : none)
    EXPECT_EQ(file.entityOfSubentId(id[0], id[1]), nullptr) << id[0] << " " << id[1];

  ACIS::ENTITY* face = file.entityOfSubentId(1, 1);
  ACIS::ENTITY* edge = file.entityOfSubentId(2, 1);
  ACIS::ENTITY* vertex = file.entityOfSubentId(3, 1);
  ACIS::ENTITY* loop = dynamic_cast<ACIS::TableRecord*>(face)->link(ACIS::field::kFaceLoop);
  struct Around {
    const char* what;
    ACIS::ENTITY* record;
    size_t coedges, faces, edges;
    int32_t facesResult, edgesResult;
  } cases[] = {
      {"edge", edge, 2, 2, 0, eOk, eNotImplementedYet},
      {"loop", loop, 4, 0, 0, eNotImplementedYet, eNotImplementedYet},
      {"face", face, 4, 0, 0, eNotImplementedYet, eNotImplementedYet},
      {"vertex", vertex, 6, 3, 3, eOk, eOk},
      {"body", file.firstBody(), 0, 0, 0, eNotImplementedYet, eNotImplementedYet},
  };
  for (const Around& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ACIS::ENTITY*> coedges, faces, edges;
    file.collectCoedgesAround(c.record, coedges);
    EXPECT_EQ(coedges.size(), c.coedges);
    for (ACIS::ENTITY* coedge : coedges)
      EXPECT_TRUE(coedge->isA(ACIS::RecordClass::Coedge));
    // Asked again, the lists gain nothing.
    file.collectCoedgesAround(c.record, coedges);
    EXPECT_EQ(coedges.size(), c.coedges);
    EXPECT_EQ(file.collectFacesAround(c.record, faces), c.facesResult);
    EXPECT_EQ(faces.size(), c.faces);
    for (ACIS::ENTITY* f : faces)
      EXPECT_TRUE(f->isA(ACIS::RecordClass::Face));
    EXPECT_EQ(file.collectVertexEdges(c.record, edges), c.edgesResult);
    EXPECT_EQ(edges.size(), c.edges);
  }
  EXPECT_FALSE(file.hasSeveralBodies());
  EXPECT_FALSE(file.hasMaterials());
  File marked;
  ASSERT_TRUE(read(marked, boxWith({{3, 1, "$86"}},
                                   "material-adesk-attrib $-1 -1 $-1 $-1 $3 2 1 #")));
  EXPECT_TRUE(marked.hasMaterials());
  File two;
  ASSERT_TRUE(read(two, "700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n"
                        "body $-1 -1 $-1 $-1 $-1 $-1 #\r\nbody $-1 -1 $-1 $-1 $-1 $-1 #\r\n"
                        "End-of-ACIS-data \r\n"));
  EXPECT_TRUE(two.hasSeveralBodies());
}

TEST(AcisFile, SupportedVersions) {
  struct Case {
    int32_t version;
    bool supported;
  } cases[] = {{104, false},  {105, true},    {700, true},    {1100, true},   {1101, false},
               {20700, false}, {20799, false}, {20800, true},  {20900, false}, {21200, true},
               {21500, true},  {21600, true},  {21700, true},  {21800, true},  {22300, true},
               {22400, false}, {0, false},     {-400, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(File::isSupportedVersion(c.version), c.supported) << c.version;
    File file;
    // Header lines 2 and 3 from 200 only.
    const std::string text = std::to_string(c.version) + " 0 1 0 \r\n" +
                             (c.version >= 200 ? "@1 a @1 b @1 c \r\n1 1e-7 1e-10 \r\n" : "") +
                             "End-of-ACIS-data \r\n";
    EXPECT_EQ(read(file, text), c.supported) << c.version;
  }
}

TEST(AcisFile, HeaderLinesAndCountsByVersion) {
  File file;
  file.header.unitsScale = 5;
  file.header.firstTolerance = 1e-3;
  ASSERT_TRUE(read(file, "150 0 1 0 body $-1 $-1 $-1 $-1 # End-of-ACIS-data "));
  EXPECT_EQ(file.header.unitsScale, 1.0);
  EXPECT_EQ(file.header.firstTolerance, 1e-7);
  EXPECT_EQ(file.header.secondTolerance, 1e-10);
  EXPECT_TRUE(file.header.product.empty());
  EXPECT_EQ(lines(write(file, 150))[0], "150 1 1 0 ");
  EXPECT_EQ(lines(write(file, 150))[1].rfind("body ", 0), 0u);

  // The fourth integer read is kept but the writer gives its own for the target.
  ASSERT_TRUE(read(file, "700 0 1 99 \r\n@1 a @1 b @1 c \r\n1 1e-7 1e-10 \r\n"
                         "body $-1 -1 $-1 $-1 $-1 $-1 #\r\nEnd-of-ACIS-data \r\n"));
  EXPECT_EQ(file.headerFlag, 99);
  EXPECT_EQ(file.header.product, "a");
  struct Case {
    int32_t version;
    const char* first;
    const char* second;
  } cases[] = {
      {700, "700 1 1 0 ", "@33 Kestrel Vector Guild ACIS Builder @12 ACIS 7.00 NT @24 "},
      {21700, "21700 2 2 4 ", "@33 Kestrel Vector Guild ACIS Builder @14 ACIS 217.00 NT @24 "},
      {21800, "21800 2 2 12 ", "@33 Kestrel Vector Guild ACIS Builder @14 ACIS 218.00 NT @24 "},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> l = lines(write(file, c.version));
    EXPECT_EQ(l[0], c.first);
    EXPECT_EQ(l[1], std::string(c.second) + "Wed May 05 14:46:44 2004 ");
  }
  // What was read stays in the document.
  EXPECT_EQ(file.header.product, "a");
  EXPECT_EQ(file.headerFlag, 99);

  EXPECT_EQ(file.recordAt(-1), nullptr);
  EXPECT_EQ(file.recordAt(file.recordCount()), nullptr);
  ASSERT_NE(file.recordAt(file.recordCount() - 1), nullptr);
}

TEST(AcisFile, TheModellerSideAnswersInItsResult) {
  File file;
  ISATConverter& converter = file;
  EXPECT_EQ(converter.unitsScale(), 1.0);
  file.clock = fixedTime;
  const std::string inches = "700 0 1 0 \r\n@1 a @1 b @1 c \r\n25.399999999999999 1e-7 1e-10 \r\n"
                             "body $-1 -1 $-1 $-1 $-1 $-1 #\r\nEnd-of-ACIS-data \r\n";
  int32_t word = 0;
  ASSERT_TRUE(converter.read(reinterpret_cast<const uint8_t*>(inches.data()), inches.size(), &word, 1));
  EXPECT_EQ(word, ACIS::kWordText | 700);
  EXPECT_EQ(converter.unitsScale(), 25.399999999999999);
  EXPECT_EQ(converter.bodyKind(), file.bodyKind());
  ASSERT_NE(converter.brepView(), nullptr);
  EXPECT_EQ(converter.brepView(), file.brepFile());

  std::string out = "kept";
  EXPECT_TRUE(converter.write(out, ACIS::kWordText | 700, 1));
  EXPECT_EQ(out, "kept" + write(file, 700));
  // An unsupported target throws below; here it is a plain false with nothing written.
  out = "kept";
  EXPECT_FALSE(converter.write(out, ACIS::kWordText | 1101, 1));
  EXPECT_EQ(out, "kept");

  const std::string damaged = "150 0 1 0 body $-1 $-1 $-1 $-1 # lump $-1 $-1 ";
  EXPECT_FALSE(converter.read(reinterpret_cast<const uint8_t*>(damaged.data()), damaged.size(),
                              nullptr, 1));
  const std::string unsupported = "1101 0 1 0 1 1 1 1 1 1 1 1 ";
  EXPECT_FALSE(converter.read(reinterpret_cast<const uint8_t*>(unsupported.data()),
                              unsupported.size(), nullptr, 1));
  // The modeller's read knows no single-body rule.
  const std::string two = "150 0 1 0 body $-1 $-1 $-1 $-1 # body $-1 $-1 $-1 $-1 # End-of-ACIS-data ";
  EXPECT_TRUE(converter.read(reinterpret_cast<const uint8_t*>(two.data()), two.size(), nullptr, 1));
  EXPECT_EQ(file.recordCount(), 3);
}

TEST(AcisFile, ReadingWithoutDataKeepsTheDocumentAndStopsAtTheHistory) {
  File file;
  ASSERT_TRUE(read(file, "21800 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n"
                         "body $-1 -1 $-1 $-1 $-1 $-1 #\r\nEnd-of-ASM-data \r\n"));
  ASSERT_EQ(file.recordCount(), 2);
  int32_t word = 0;
  EXPECT_TRUE(file.readFromBytes(nullptr, 0, &word, 1, nullptr, false));
  EXPECT_EQ(word, 21800);
  EXPECT_EQ(file.recordCount(), 2);
  EXPECT_EQ(file.header.product, "a");

  // The history section is left in the data unread, and the document keeps none of it.
  const std::string text = "150 0 1 0 body $-1 $-1 $-1 $-1 # Begin-of-ACIS-History-Data "
                           "history_stream $-1 7 # End-of-ACIS-History-Section ";
  size_t consumed = 0;
  ASSERT_TRUE(file.readFromBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                 &word, 1, nullptr, false, &consumed));
  EXPECT_EQ(word, ACIS::kWordText | 150);
  EXPECT_EQ(file.recordCount(), 2);
  EXPECT_GE(consumed, text.find("Begin-of-ACIS-History-Data") + 26);
  EXPECT_LE(consumed, text.find("history_stream"));
  EXPECT_EQ(file.recordAt(1)->recordClass(), ACIS::RecordClass::Body);
}

TEST(AcisFile, BinaryHeadersCountTheirRecordsAt105Only) {
  File box;
  ASSERT_TRUE(read(box, kvacisfixtures::boxesSat()));
  auto countRead = [&](int32_t word) {
    File back;
    EXPECT_TRUE(read(back, write(box, word))) << word;
    return back.recordCountRead;
  };
  const int32_t text105 = countRead(105);
  EXPECT_GT(text105, 0);
  struct Case {
    int32_t word;
    int32_t count;
  } cases[] = {{700, 85},
               {ACIS::kWordBinary | 700, 0},
               {ACIS::kWordBinary | 21800, 0},
               {ACIS::kWordBinary | 105, text105},
               {21800, 86}};
  for (const Case& c : cases)
    EXPECT_EQ(countRead(c.word), c.count) << std::hex << c.word;
}

TEST(AcisFile, SubentityIdsOfTheFirstBodyOnlyOfAWireAndWithoutBody) {
  File one, two, file;
  ASSERT_TRUE(read(one, kvacisfixtures::boxesSat(1)));
  ASSERT_TRUE(read(two, kvacisfixtures::boxesSat(2)));
  ASSERT_TRUE(file.mergeFiles({&one, &two}));
  ASSERT_TRUE(file.hasSeveralBodies());
  EXPECT_EQ(file.faceIds().size(), 6u);
  EXPECT_EQ(file.edgeIds().size(), 12u);
  EXPECT_EQ(file.vertexIds().size(), 8u);
  int32_t unnumbered = 0;
  for (int32_t i = 0; i < file.recordCount(); ++i)
    if (file.recordAt(i)->isA(ACIS::RecordClass::Face) && file.subentityIdOf(file.recordAt(i)) == 0)
      ++unnumbered;
  EXPECT_EQ(unnumbered, 12) << "the second body's faces";
  const std::pair<int32_t, int32_t> none[] = {{1, 0}, {1, 7}, {2, 13}, {3, 9}, {4, 1}, {0, 1}, {1, -1}};
  for (const auto& [type, id] : none)
    EXPECT_EQ(file.entityOfSubentId(type, id), nullptr) << type << " " << id;
  ASSERT_NE(file.entityOfSubentId(1, 6), nullptr);
  EXPECT_EQ(file.subentityIdOf(file.entityOfSubentId(1, 6)), 6);

  // A wire body: its edge and both vertices from the body's wire, no faces.
  const std::string head = "700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n";
  const std::string segment = "vertex $-1 -1 $-1 $3 $6 #\r\nvertex $-1 -1 $-1 $3 $7 #\r\n"
                              "point $-1 -1 $-1 0 0 0 #\r\npoint $-1 -1 $-1 1 0 0 #\r\n";
  ASSERT_TRUE(read(file, head + "body $-1 -1 $-1 $-1 $1 $-1 #\r\n"
                                "wire $-1 -1 $-1 $-1 $2 $0 $-1 out #\r\n"
                                "coedge $-1 -1 $-1 $2 $2 $-1 $3 forward $1 $-1 #\r\n"
                                "edge $-1 -1 $-1 $4 0 $5 1 $2 $-1 forward @7 unknown #\r\n" +
                                segment + "End-of-ACIS-data \r\n"));
  EXPECT_TRUE(file.faceIds().empty());
  EXPECT_EQ(file.edgeIds().size(), 1u);
  EXPECT_EQ(file.vertexIds().size(), 2u);
  EXPECT_EQ(file.bodyKind(), 1);

  // Without a body only the edges have ids, in record order.
  ASSERT_TRUE(read(file, head + "edge $-1 -1 $-1 $2 0 $3 1 $-1 $-1 forward @7 unknown #\r\n"
                                "edge $-1 -1 $-1 $3 0 $2 1 $-1 $-1 forward @7 unknown #\r\n"
                                "vertex $-1 -1 $-1 $0 $4 #\r\nvertex $-1 -1 $-1 $1 $5 #\r\n"
                                "point $-1 -1 $-1 0 0 0 #\r\npoint $-1 -1 $-1 1 0 0 #\r\n"
                                "End-of-ACIS-data \r\n"));
  ASSERT_EQ(file.edgeIds().size(), 2u);
  EXPECT_LT(file.edgeIds()[0], file.edgeIds()[1]);
  EXPECT_TRUE(file.vertexIds().empty());
  EXPECT_TRUE(file.faceIds().empty());
  EXPECT_EQ(file.bodyKind(), 0);
}

TEST(AcisFile, ClearGivesBackEveryDefaultButTheBorrowedRecords) {
  File earlier;
  ASSERT_TRUE(read(earlier, kvacisfixtures::boxesSat(1)));
  File file;
  ASSERT_TRUE(read(file, "21800 7 3 99 \r\n@1 a @1 b @1 c \r\n25.4 1e-3 1e-5 \r\n"
                         "body $-1 -1 $-1 $-1 $-1 $-1 #\r\nEnd-of-ASM-data \r\n"));
  ASSERT_EQ(file.headerFlag, 99);
  // Line 3 holds the first tolerance before the second, and both come back from a write.
  EXPECT_EQ(file.header.firstTolerance, 1e-3);
  EXPECT_EQ(file.header.secondTolerance, 1e-5);
  File back;
  ASSERT_TRUE(read(back, write(file, 0)));
  EXPECT_EQ(back.header.unitsScale, 25.4);
  EXPECT_EQ(back.header.firstTolerance, 1e-3);
  EXPECT_EQ(back.header.secondTolerance, 1e-5);
  file.streamOption = 0;
  file.referenceRecords.push_back(earlier.recordAt(1));
  file.clear();
  EXPECT_EQ(file.recordCount(), 0);
  EXPECT_EQ(file.version, 400);
  EXPECT_EQ(file.recordCountRead, 0);
  EXPECT_EQ(file.bodyCountRead, 1);
  EXPECT_EQ(file.headerFlag, 0);
  EXPECT_EQ(file.streamOption, 1);
  EXPECT_TRUE(file.header.product.empty());
  EXPECT_TRUE(file.header.versionText.empty());
  EXPECT_TRUE(file.header.date.empty());
  EXPECT_EQ(file.header.unitsScale, 1.0);
  EXPECT_EQ(file.header.firstTolerance, 1e-7);
  EXPECT_EQ(file.header.secondTolerance, 1e-10);
  EXPECT_EQ(file.auditSink(), nullptr);
  // The records of the earlier state are borrowed: clear neither frees nor forgets them.
  ASSERT_EQ(file.referenceRecords.size(), 1u);
  EXPECT_EQ(file.referenceRecords[0], earlier.recordAt(1));
}

TEST(AcisFile, RecordsJoinAtTheEndAndLeaveWithoutMovingAnyId) {
  File file, other;
  ASSERT_TRUE(read(file, kvacisfixtures::boxesSat(1)));
  ASSERT_TRUE(read(other, kvacisfixtures::boxesSat(1)));
  const int32_t count = file.recordCount();
  ACIS::ENTITY* face = file.entityOfSubentId(1, 6);
  const int32_t position = file.addRecord(std::make_unique<ACIS::Attrib_Unknown_AsmHeader>(&file));
  EXPECT_EQ(position, count);
  ASSERT_EQ(file.recordCount(), count + 1);
  EXPECT_EQ(file.recordAt(position)->index(), position);
  EXPECT_EQ(file.recordAt(position)->document(), &file);
  // Nothing for no record or one of another document.
  file.deleteRecord(nullptr);
  file.deleteRecord(other.recordAt(1));
  EXPECT_EQ(file.recordCount(), count + 1);
  EXPECT_EQ(other.recordCount(), count);
  // A record before the faces leaves: every later record moves down, every id keeps its record.
  file.deleteRecord(file.recordAt(1));
  EXPECT_EQ(file.recordCount(), count);
  for (int32_t i = 0; i < file.recordCount(); ++i)
    EXPECT_EQ(file.recordAt(i)->index(), i);
  EXPECT_EQ(file.entityOfSubentId(1, 6), face);
}

TEST(AcisFile, TheHeaderDateIsTheLocalTimeWhenNoClockIsGiven) {
  const auto local = [] {
    const std::time_t now = std::time(nullptr);
    char text[64];
    std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y", std::localtime(&now));
    return std::string(text);
  };
  File file;
  const std::string before = local();
  std::string out;
  file.writeToBytes(out, 700, 1, nullptr);
  const std::string after = local();
  const std::vector<std::string> l = lines(out);
  ASSERT_GE(l.size(), 2u);
  const std::string prefix = "@33 Kestrel Vector Guild ACIS Builder @12 ACIS 7.00 NT @24 ";
  ASSERT_EQ(l[1].rfind(prefix, 0), 0u) << l[1];
  const std::string date = l[1].substr(prefix.size(), 24);
  EXPECT_TRUE(date == before || date == after) << date << " / " << before;
}

}  // namespace acisfiletest
