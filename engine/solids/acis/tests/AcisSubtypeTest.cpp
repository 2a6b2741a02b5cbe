#include "AcisBspline.h"
#include "AcisFile.h"
#include "AcisStreams.h"
#include "AcisSubtype.h"
#include "AcisTestFiles.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "KvError.h"

namespace acissubtypetest {

using ACIS::ABException;
using ACIS::File;
using acistestfiles::read;
using acistestfiles::write;

// The tokens of a text document from its first record on: line breaks and indentation inside
// records are the writer's layout, not content.
std::string recordTokens(const std::string& text) {
  const size_t start = text.find("body");
  std::istringstream in(text.substr(start == std::string::npos ? 0 : start));
  std::string token, all;
  while (in >> token)
    all += (all.empty() ? "" : " ") + token;
  return all;
}

std::string upperCase(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string document(int32_t version, const std::string& records) {
  const bool asm_ = version >= 20800;
  std::string header = std::to_string(version) + " 0 1 0 \r\n" +
                       (version >= 700 ? "@1 a @1 b @1 c \r\n" : "1 a 1 b 1 c \r\n") +
                       "1 1e-07 1e-10 \r\n";
  if (asm_) header += "asmheader $-1 -1 @12 208.0.4.7009 #\r\n";
  return header + "body $-1 -1 $-1 $-1 $-1 $-1 #\r\n" + records +
         (version >= 21800 ? "End-of-ASM-data \r\n" : "End-of-ACIS-data \r\n");
}

// A cubic from (0,0,0) to (3,0,0) as its B-spline: two knot values of end multiplicity 4.
const std::string kCubic = "nubs 3 open 2 0 3 1 3 0 0 0 1 0 0 2 0 0 3 0 0 0";

// An exact intersection curve and an exact spline surface of version 7.0, one curve sharing
// the first curve's subtype, and a pcurve on the surface.
std::string records700() {
  return "intcurve-curve $-1 -1 $-1 forward { exactcur full " + kCubic +
         " null_surface null_surface nullbs nullbs I I 0 0 0 I I } I I #\r\n"
         "intcurve-curve $-1 -1 $-1 reversed { ref 0 } I I #\r\n"
         "spline-surface $-1 -1 $-1 forward { exactsur full nubs 1 1 open open none none 2 2 "
         "0 1 1 1 0 1 1 1 0 0 0 1 0 0 0 1 0 1 1 0 0 0 0 0 0 0 0 I I I I } I I I I #\r\n"
         "pcurve $-1 -1 $-1 0 forward { exppc nubs 1 open 2 0 1 1 1 0 0 1 1 0 spline forward "
         "{ ref 1 } I I I I } 0 0 #\r\n";
}

// The same at version 21800: long names, the version tag and tail integer of the curve core,
// the extension words, the subtype version of the surface and its flag.
std::string records21800() {
  return "intcurve-curve $-1 -1 $-1 forward { exact_int_cur 21500 full " + kCubic +
         " null_surface null_surface nullbs nullbs I I 0 0 0 0 I I UNEXTENDED UNEXTENDED } I I "
         "#\r\n"
         "intcurve-curve $-1 -1 $-1 reversed { ref 0 } I I #\r\n"
         "spline-surface $-1 -1 $-1 forward { exact_spl_sur 20900 full nubs 1 1 open open none "
         "none 2 2 0 1 1 1 0 1 1 1 0 0 0 1 0 0 0 1 0 1 1 0 0 0 0 0 0 0 0 F I I I I UNEXTENDED } "
         "I I I I #\r\n"
         "pcurve $-1 -1 $-1 0 forward { exp_par_cur nubs 1 open 2 0 1 1 1 0 0 1 1 0 spline forward "
         "{ ref 1 } I I I I } 0 0 #\r\n";
}

TEST(AcisSubtype, ProceduralRecordsConvertBetweenVersionsBothWays) {
  File old;
  ASSERT_TRUE(read(old, document(700, records700())));
  ASSERT_TRUE(old.subtypesUnderstood());
  File expected;
  ASSERT_TRUE(read(expected, document(21800, records21800())));
  EXPECT_EQ(recordTokens(write(old, 21800)), recordTokens(write(expected, 0)));
  // Down again: the 7.0 text as it came, the document itself unchanged by either write.
  EXPECT_EQ(recordTokens(write(expected, 700)), recordTokens(document(700, records700())));
  EXPECT_EQ(recordTokens(write(old, 0)), recordTokens(document(700, records700())));
  // Through the binary form of another version and back.
  File binary;
  ASSERT_TRUE(read(binary, write(old, ACIS::kWordBinary | 21500)));
  EXPECT_EQ(binary.version, 21500);
  EXPECT_EQ(recordTokens(write(binary, 700)), recordTokens(document(700, records700())));
}

TEST(AcisSubtype, OldVersionsTakeTheFullApproximationOnly) {
  File file;
  ASSERT_TRUE(read(file, document(700, records700())));
  // 4.0 has no level words and no "@" strings; the exact forms stay.
  const std::string at400 = recordTokens(write(file, 400));
  EXPECT_NE(at400.find("{ exactcur nubs 3 open 2 0 3 1 3"), std::string::npos) << at400;
  EXPECT_NE(at400.find("{ exactsur nubs 1 1 open open none none"), std::string::npos) << at400;
  File back;
  ASSERT_TRUE(read(back, write(file, 400)));
  EXPECT_EQ(recordTokens(write(back, 700)), recordTokens(document(700, records700())));
  // A curve stored without its approximation needs the modeller below 5.0.
  File none;
  ASSERT_TRUE(read(none, document(700, "intcurve-curve $-1 -1 $-1 forward { surfintcur none "
                                       "F 0 F 1 OPEN null_surface null_surface nullbs nullbs "
                                       "I I 0 0 0 } I I #\r\n")));
  ASSERT_TRUE(none.subtypesUnderstood());
  try {
    write(none, 400);
    FAIL() << "a curve without approximation written at 4.0";
  } catch (const ABException& e) {
    EXPECT_EQ(e.code(), 10);
  }
  EXPECT_NE(recordTokens(write(none, 21200)).find("{ int_int_cur none F 0 F 1 OPEN"),
            std::string::npos);
}

TEST(AcisSubtype, MemberFieldsFollowTheVersion) {
  const std::string core =
      " none F 0 F 1 OPEN null_surface null_surface nullbs nullbs I I 0 0 0 ";
  struct Case {
    int32_t from;
    std::string record;  // at version from
    int32_t to;
    std::string written;  // the subtype as written at version to
  } cases[] = {
      {700, "intcurve-curve $-1 -1 $-1 forward { blndsprngcur" + core + "right } I I #", 21200,
       "{ spring_int_cur" + core + "0 right }"},
      // "middle" has no word before 21200: it goes out as "left".
      {21200, "intcurve-curve $-1 -1 $-1 forward { spring_int_cur" + core + "0 middle } I I #",
       700, "{ blndsprngcur" + core + "left }"},
      {700, "intcurve-curve $-1 -1 $-1 forward { parcur" + core + "surf2 } I I #", 21800,
       "{ par_int_cur 21500" + core + "0 surf2 F }"},
      {21800, "intcurve-curve $-1 -1 $-1 forward { par_int_cur 21500" + core + "0 surf2 T } I I #",
       700, "{ parcur" + core + "surf2 }"},
      {700,
       "intcurve-curve $-1 -1 $-1 forward { subsetintcur" + core +
           "tangent straight 0 0 0 1 0 0 F 0 F 2 } I I #",
       21200, "{ subset_int_cur" + core + "0 tangent straight 0 0 0 1 0 0 F 0 F 2 }"},
      {700, "intcurve-curve $-1 -1 $-1 forward { offintcur" + core + "0.5 0.25 } I I #", 21200,
       "{ off_int_cur" + core + "0 0.5 0.25 }"},
      {700, "intcurve-curve $-1 -1 $-1 forward { perspsil" + core + "1 2 3 } I I #", 21200,
       "{ persp_silh_int_cur" + core + "0 1 2 3 }"},
      {21200,
       "intcurve-curve $-1 -1 $-1 forward { off_surf_int_cur" + core +
           "0 F 0 F 1 F 0 F 2 straight 0 0 0 1 0 0 I I F 1 F 3 0.5 0.25 2 } I I #",
       700,
       "{ offsurfintcur" + core + "F 0 F 1 F 0 F 2 straight 0 0 0 1 0 0 I I F 1 F 3 0.5 0.25 2 }"},
      // A curve on a swept surface has no name before 21200: it goes out as an exact curve, its
      // second range once more.
      {21500,
       "intcurve-curve $-1 -1 $-1 forward { sss_int_cur 21500" + core +
           "0 plane 0 0 0 0 0 1 1 0 0 forward_v I I I I nullbs } I I #",
       20800, "{ exactcur" + core + "I I }"},
      // Below 21200 a projection carries the base curve's range once more.
      {700,
       "intcurve-curve $-1 -1 $-1 forward { projcur" + core +
           "straight 0 0 0 1 0 0 F 0 F 5 F 0 F 1 surf1 } I I #",
       21200, "{ proj_int_cur" + core + "0 straight 0 0 0 1 0 0 F 0 F 5 surf1 }"},
      {21200,
       "intcurve-curve $-1 -1 $-1 forward { proj_int_cur" + core +
           "0 straight 0 0 0 1 0 0 F 0 F 5 surf1 } I I #",
       700, "{ projcur" + core + "straight 0 0 0 1 0 0 F 0 F 5 F 0 F 5 surf1 }"},
      {700,
       "spline-surface $-1 -1 $-1 forward { rotsur straight 0 0 0 1 0 0 I I 0 0 0 0 0 1 none "
       "F 0 F 1 F 0 F 6 OPEN PERIODIC NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0 } I I I I #",
       21500,
       "{ rot_spl_sur 20900 straight 0 0 0 1 0 0 I I 0 0 0 0 0 1 none F 0 F 1 F 0 F 6 OPEN "
       "PERIODIC NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0 F }"},
      // Below 5.0 a surface of revolution holds its ranges without the approximation level.
      {700,
       "spline-surface $-1 -1 $-1 forward { rotsur straight 0 0 0 1 0 0 I I 0 0 0 0 0 1 none "
       "F 0 F 1 F 0 F 6 OPEN PERIODIC NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0 } I I I I #",
       400, "{ rotsur straight 0 0 0 1 0 0 I I 0 0 0 0 0 1 F 0 F 1 F 0 F 6 0 0 0 0 0 0 }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record + " to " + std::to_string(c.to));
    File file;
    ASSERT_TRUE(read(file, document(c.from, c.record + "\r\n")));
    ASSERT_TRUE(file.subtypesUnderstood());
    const std::string out = recordTokens(write(file, c.to));
    EXPECT_NE(out.find(c.written), std::string::npos) << out;
    // And back: what the older or newer file holds reads as the same subtype.
    File back;
    ASSERT_TRUE(read(back, write(file, c.to)));
    EXPECT_EQ(recordTokens(write(back, c.to)), out);
  }
}

// A parameter-space intersection curve holds its side from 1.05 and its flag from 21700; what a
// file lacks reads as "surf1" and "F".
TEST(AcisSubtype, AParameterSpaceIntersectionCurveDefaultsItsSideAndFlag) {
  const std::string core =
      "nubs 1 open 2 0 1 1 1 0 0 0 1 0 0 0 null_surface null_surface nullbs nullbs ";
  struct Case {
    int32_t version;
    std::string fields;
    const char* tail;  // written at 21800
  } cases[] = {
      {104, core, " surf1 F "},
      {105, core + "surf2 ", " surf2 F "},
      {21700, "21500 full " + core + "I I 0 0 0 0 surf2 T ", " surf2 T "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    File file;
    const std::unique_ptr<ACIS::SUBTYPE_OBJECT> subtype = ACIS::createSubtype(&file, "parcur");
    ASSERT_NE(subtype, nullptr);
    ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(c.fields.data()), c.fields.size(),
                               c.version);
    subtype->readFields(in);
    std::string out;
    ACIS::AUXStreamOutTextKV writer(out, 21800, 1e-7);
    subtype->writeFields(writer);
    std::string tokens;
    for (const char ch : out)
      if (ch != '\r' && ch != '\n' && (ch != ' ' || tokens.empty() || tokens.back() != ' '))
        tokens += ch;
    const std::string tail = c.tail;
    ASSERT_GE(tokens.size(), tail.size()) << tokens;
    EXPECT_EQ(tokens.substr(tokens.size() - tail.size()), tail) << tokens;
  }
}

// A surface of revolution: its profile, axis root and direction each on a line of their own,
// then below 5.00 its two ranges on one line and, from 3.00, its discontinuity lists.
TEST(AcisSubtype, ASurfaceOfRevolutionBefore500HoldsItsRanges) {
  const std::string fields = "straight 0 0 0 1 0 0 I I 0 0 0 0 0 1 F 0 F 1 F 0 F 6 ";
  struct Case {
    int32_t from;
    std::string read;
    int32_t to;
    const char* written;
  } cases[] = {
      {250, fields, 250,
       "\r\nstraight 0 0 0 1 0 0 I I \r\n0 0 0 \r\n0 0 1 \r\nF 0 F 1 F 0 F 6 \r\n"},
      {250, fields, 300,
       "\r\nstraight 0 0 0 1 0 0 I I \r\n0 0 0 \r\n0 0 1 \r\nF 0 F 1 F 0 F 6 \r\n0 \r\n0 "
       "\r\n0 \r\n0 \r\n0 \r\n0 \r\n"},
      {300, fields + "1 0.5 0 0 0 0 0 ", 250,
       "\r\nstraight 0 0 0 1 0 0 I I \r\n0 0 0 \r\n0 0 1 \r\nF 0 F 1 F 0 F 6 \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    File file;
    const std::unique_ptr<ACIS::SUBTYPE_OBJECT> rotsur = ACIS::createSubtype(&file, "rotsur");
    ASSERT_NE(rotsur, nullptr);
    ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(c.read.data()), c.read.size(),
                               c.from);
    rotsur->readFields(in);
    EXPECT_EQ(in.remaining(), 0u);
    std::string out;
    ACIS::AUXStreamOutTextKV writer(out, c.to, 1e-7);
    rotsur->writeFields(writer);
    EXPECT_EQ(out, c.written);
  }
}

// The intersection-curve core by version: its version integer from 21500, the level word from
// 5.00, its second range from 1.07, discontinuities from 3.00 and its last integer from 21200,
// with a line break after the approximation, each surface, each 2D curve and the second range;
// an exact curve adds its range from 2.01 and its two extension words from 21500, a blend curve
// its side from 1.05 ("surf2" when the file has none).
TEST(AcisSubtype, TheIntersectionCurveCoreFollowsTheVersion) {
  const std::string line = "nubs 1 open 2 0 1 1 1 0 0 0 1 0 0 ";
  const std::string lineText = "nubs 1 open 2 \r\n0 1 1 1 \r\n0 0 0 \r\n1 0 0 \r\n";
  struct Case {
    const char* name;
    int32_t from;
    std::string read;
    int32_t to;
    std::string written;
  } cases[] = {
      {"exactcur", 21500,
       "21500 full " + line + "0.5 null_surface null_surface nullbs nullbs F 0 F 1 0 0 0 7 "
       "F 0 F 1 EXTEND_G1 UNEXTENDED ",
       21500,
       "21500 full " + lineText + "0.5 \r\nnull_surface \r\nnull_surface \r\nnullbs \r\nnullbs "
       "\r\nF 0 F 1 \r\n0 \r\n0 \r\n0 \r\n7 F 0 F 1 EXTEND_G1 UNEXTENDED "},
      {"exactcur", 21500,
       "21500 full " + line + "0.5 null_surface null_surface nullbs nullbs F 0 F 1 0 0 0 7 "
       "F 0 F 1 EXTEND_G1 UNEXTENDED ",
       21200,
       "full " + lineText + "0.5 \r\nnull_surface \r\nnull_surface \r\nnullbs \r\nnullbs "
       "\r\nF 0 F 1 \r\n0 \r\n0 \r\n0 \r\n7 F 0 F 1 "},
      {"exactcur", 21500,
       "21500 full " + line + "0.5 null_surface null_surface nullbs nullbs F 0 F 1 0 0 0 7 "
       "F 0 F 1 EXTEND_G1 UNEXTENDED ",
       400,
       lineText + "0.5 \r\nnull_surface \r\nnull_surface \r\nnullbs \r\nnullbs \r\nF 0 F 1 "
       "\r\n0 \r\n0 \r\n0 \r\nF 0 F 1 "},
      {"exactcur", 200, line + "0.5 null_surface null_surface nullbs nullbs F 0 F 1 ", 200,
       lineText + "0.5 \r\nnull_surface \r\nnull_surface \r\nnullbs \r\nnullbs \r\nF 0 F 1 "
       "\r\n"},
      {"exactcur", 106, line + "0.5 null_surface null_surface nullbs nullbs ", 106,
       lineText + "0.5 \r\nnull_surface \r\nnull_surface \r\nnullbs \r\nnullbs \r\n"},
      // A composite curve breaks the line after its count, its offsets, its flag and each
      // component.
      {"comp_int_cur", 21500,
       "21500 none F 0 F 1 OPEN null_surface null_surface nullbs nullbs F 0 F 1 0 0 0 7 2 0 1 "
       "True straight 0 0 0 1 0 0 F 0 F 1 straight 1 0 0 0 1 0 F 0 F 1 ",
       21500,
       "21500 none F 0 F 1 OPEN \r\nnull_surface \r\nnull_surface \r\nnullbs \r\nnullbs \r\nF 0 "
       "F 1 \r\n0 \r\n0 \r\n0 \r\n7 2 \r\n0 1 \r\nTrue \r\nstraight 0 0 0 1 0 0 F 0 F 1 "
       "\r\nstraight 1 0 0 0 1 0 F 0 F 1 \r\n"},
      {"bldcur", 104, line + "0.5 null_surface null_surface nullbs nullbs ", 200,
       lineText + "0.5 \r\nnull_surface \r\nnull_surface \r\nnullbs \r\nnullbs \r\nI I \r\nsurf2 "},
      {"bldcur", 105, line + "0.5 null_surface null_surface nullbs nullbs surf1 ", 200,
       lineText + "0.5 \r\nnull_surface \r\nnull_surface \r\nnullbs \r\nnullbs \r\nI I \r\nsurf1 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.from) + " to " +
                 std::to_string(c.to));
    File file;
    const std::unique_ptr<ACIS::SUBTYPE_OBJECT> subtype = ACIS::createSubtype(&file, c.name);
    ASSERT_NE(subtype, nullptr);
    ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(c.read.data()), c.read.size(),
                               c.from);
    subtype->readFields(in);
    EXPECT_EQ(in.remaining(), 0u);
    std::string out;
    ACIS::AUXStreamOutTextKV writer(out, c.to, 1e-7);
    subtype->writeFields(writer);
    EXPECT_EQ(out, c.written);
  }
}

TEST(AcisSubtype, AReferenceWrittenTwiceKeepsItsNumber) {
  // Three curves, the third naming the second subtype: after conversion the numbers still
  // match, also when the document is written a second time.
  const std::string curve = " none F 0 F 1 OPEN null_surface null_surface nullbs nullbs I I 0 0 0 ";
  File file;
  ASSERT_TRUE(read(file, document(700, "intcurve-curve $-1 -1 $-1 forward { surfintcur" + curve +
                                           "} I I #\r\n"
                                           "intcurve-curve $-1 -1 $-1 forward { offintcur" +
                                           curve + "1 2 } I I #\r\n"
                                           "intcurve-curve $-1 -1 $-1 forward { ref 1 } I I #\r\n")));
  const std::string first = recordTokens(write(file, 21200));
  EXPECT_NE(first.find("forward { ref 1 } I I #"), std::string::npos) << first;
  EXPECT_EQ(recordTokens(write(file, 21200)), first);
}

TEST(AcisSubtype, SubtypesNotUnderstoodKeepTheirTokensAndTheirVersion) {
  struct Case {
    const char* why;
    std::string records;
  } cases[] = {
      {"a class kept as tokens",
       "spline-surface $-1 -1 $-1 forward { sweepsur 1 2 3 } I I I I #\r\n"},
      {"damaged knot counts",
       "intcurve-curve $-1 -1 $-1 forward { exactcur full nubs 3 open 99999999 0 3 } I I #\r\n"},
      {"an unknown subtype with content",
       "intcurve-curve $-1 -1 $-1 forward { future_cur 1 { inner 2 } } I I #\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    File file;
    const std::string input = document(700, c.records);
    ASSERT_TRUE(read(file, input));
    EXPECT_FALSE(file.subtypesUnderstood());
    EXPECT_EQ(recordTokens(write(file, 0)), recordTokens(input));
    File binary;
    ASSERT_TRUE(read(binary, write(file, ACIS::kWordBinary)));
    EXPECT_EQ(recordTokens(write(binary, ACIS::kWordText)), recordTokens(input));
    try {
      write(file, 21200);
      FAIL() << "kept tokens written in another version";
    } catch (const ABException& e) {
      EXPECT_EQ(e.code(), 10);
    }
  }
  // An empty subtype of an unknown name is an object of that name.
  File empty;
  ASSERT_TRUE(read(empty, document(700, "intcurve-curve $-1 -1 $-1 forward { future_cur } I I #\r\n")));
  EXPECT_TRUE(empty.subtypesUnderstood());
  EXPECT_NE(recordTokens(write(empty, 21200)).find("{ future_cur }"), std::string::npos);
}

// Reads a B-spline curve from SAT tokens of the version.
ACIS::BS3_Curve curveOf(const std::string& text, int32_t version = 700) {
  ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(text.data()), text.size(), version);
  ACIS::BS3_Curve curve;
  curve.readFields(in);
  return curve;
}

std::string textOf(const ACIS::BS3_Curve& curve, int32_t version = 700) {
  std::string out;
  ACIS::AUXStreamOutTextKV writer(out, version, 1e-7);
  curve.writeFields(writer);
  return recordTokens(out);
}

TEST(AcisSubtype, KnotsAreExpandedOnReadingAndCompressedOnWriting) {
  // A clamped quadratic with an interior knot of multiplicity 3 (degree + 1): the file holds it
  // as two entries, 2 and 1.
  const ACIS::BS3_Curve curve =
      curveOf("nubs 2 open 4 0 2 1 2 1 1 2 2 0 0 0 1 0 0 2 0 0 3 0 0 4 0 0 5 0 0 ");
  EXPECT_EQ(curve.knots, (std::vector<double>{0, 0, 0, 1, 1, 1, 2, 2, 2}));
  EXPECT_EQ(curve.numControlPoints(), 6);
  EXPECT_EQ(textOf(curve), "nubs 2 open 4 0 2 1 2 1 1 2 2 0 0 0 1 0 0 2 0 0 3 0 0 4 0 0 5 0 0");
  // Below 200 the form is a word token either way; below 103 nothing is written.
  EXPECT_EQ(textOf(curve, 106).substr(0, 14), "nubs 2 open 4 ");
  EXPECT_THROW(textOf(curve, 102), ABException);
  EXPECT_EQ(textOf(curveOf("nullbs ")), "nullbs");
}

TEST(AcisSubtype, DamagedBsplineCountsFailBeforeSizingAnything) {
  const char* cases[] = {
      "nubs 3 open 2000000000 0 3 1 3",           // more knot entries than bytes
      "nubs 3 open 2 0 2000000000 1 3 0 0 0",     // a multiplicity no input can fill
      "nubs 3 open 2 0 -1 1 3",                   // a negative multiplicity
      "nubs 0 open 2 0 1 1 1 0 0 0 1 1 1",        // degree 0
      "nubs 3 open 2 0 1 1 1 0 0 0 1 0 0 2 0 0",  // fewer control points than degree + 1
      "nurbs 2 open 2 0 2 1 2 0 0 0 1",           // the points run out
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    try {
      curveOf(text);
      FAIL() << "read";
    } catch (const ABException& e) {
      EXPECT_EQ(e.code(), 2);
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eEndOfFile);
    }
  }
}


// Every name of the subtype table is read into a class of its own, whatever its case: none is
// kept as tokens, none is unknown.
TEST(AcisSubtype, EveryNameOfTheTableHasItsClass) {
  const char* names[] = {
      "exactcur",
      "exact_int_cur",
      "surfintcur",
      "int_int_cur",
      "offsetintcur",
      "offset_int_cur",
      "lawintcur",
      "law_int_cur",
      "bldcur",
      "blend_int_cur",
      "parcur",
      "par_int_cur",
      "offintcur",
      "off_int_cur",
      "perspsil",
      "persp_silh_int_cur",
      "projcur",
      "proj_int_cur",
      "surfcur",
      "surf_int_cur",
      "comp_int_cur",
      "Helix_int_cur",
      "helixintcur",
      "blndsprngcur",
      "spring_int_cur",
      "subsetintcur",
      "subset_int_cur",
      "offsurfintcur",
      "off_surf_int_cur",
      "parasil",
      "para_silh_int_cur",
      "defm_int_cur",
      "sss_int_cur",
      "helix_spl_circ",
      "helix_spl_line",
      "cl_loft_spl_sur",
      "loft_spl_sur",
      "exactsur",
      "exact_spl_sur",
      "sweepsur",
      "sweep_spl_sur",
      "sweep_sur",
      "rotsur",
      "rot_spl_sur",
      "sumsur",
      "sum_spl_sur",
      "cylsur",
      "cyl_spl_sur",
      "VBL_SURF",
      "vertexblendsur",
      "g2_blend_spl_sur",
      "rbblnsur",
      "rb_blend_spl_sur",
      "skin_spl_sur",
      "skinsur",
      "pipe_spl_sur",
      "pipesur",
      "defm_spl_sur",
      "sss_blend_spl_sur",
      "tapersur",
      "orthosur",
      "ortho_spl_sur",
      "swepttapersur",
      "swept_tpr_spl_sur",
      "ruledtapersur",
      "ruled_tpr_spl_sur",
      "subsur",
      "sub_spl_sur",
      "tubesur",
      "tube_spl_sur",
      "srfsrfblndsur",
      "srf_srf_v_bl_spl_sur",
      "varblendsplsur",
      "var_blend_spl_sur",
      "offsur",
      "off_spl_sur",
      "netsur",
      "net_spl_sur",
      "lawsur",
      "law_spl_sur",
      "t_spl_sur",
      "t_spl_subtrans_object",
      "exp_par_cur",
      "exppc",
      "imp_par_cur",
      "imppc",
      "lawpc",
      "law_par_cur",
  };
  for (const char* name : names) {
    for (const std::string& spelling : {std::string(name), upperCase(name)}) {
      SCOPED_TRACE(spelling);
      const std::unique_ptr<ACIS::SUBTYPE_OBJECT> subtype = ACIS::createSubtype(nullptr, spelling);
      ASSERT_NE(subtype, nullptr);
      EXPECT_EQ(dynamic_cast<ACIS::SubUnknown*>(subtype.get()), nullptr);
    }
  }
}

}  // namespace acissubtypetest
namespace acissubtypetest {

// Each row of the name table makes one class: every spelling of the row gives an object that
// writes, for some version, one of the row's names.
TEST(AcisSubtype, EveryNameMakesTheClassOfItsRow) {
  const std::vector<std::vector<const char*>> rows = {
      {"exactcur", "exact_int_cur"},        {"surfintcur", "int_int_cur"},
      {"offsetintcur", "offset_int_cur"},   {"lawintcur", "law_int_cur"},
      {"bldcur", "blend_int_cur"},          {"parcur", "par_int_cur"},
      {"offintcur", "off_int_cur"},         {"perspsil", "persp_silh_int_cur"},
      {"projcur", "proj_int_cur"},          {"surfcur", "surf_int_cur"},
      {"comp_int_cur"},                     {"Helix_int_cur", "helixintcur"},
      {"blndsprngcur", "spring_int_cur"},   {"subsetintcur", "subset_int_cur"},
      {"offsurfintcur", "off_surf_int_cur"}, {"parasil", "para_silh_int_cur"},
      {"defm_int_cur"},                     {"sss_int_cur"},
      {"helix_spl_circ"},                   {"helix_spl_line"},
      {"cl_loft_spl_sur"},                  {"loft_spl_sur"},
      {"exactsur", "exact_spl_sur"},        {"sweepsur", "sweep_spl_sur"},
      {"sweep_sur"},                        {"rotsur", "rot_spl_sur"},
      {"sumsur", "sum_spl_sur"},            {"cylsur", "cyl_spl_sur"},
      {"VBL_SURF", "vertexblendsur"},       {"g2_blend_spl_sur"},
      {"rbblnsur", "rb_blend_spl_sur"},     {"skin_spl_sur", "skinsur"},
      {"pipe_spl_sur", "pipesur"},          {"defm_spl_sur"},
      {"sss_blend_spl_sur"},                {"tapersur", "orthosur", "ortho_spl_sur"},
      {"swepttapersur", "swept_tpr_spl_sur"}, {"ruledtapersur", "ruled_tpr_spl_sur"},
      {"subsur", "sub_spl_sur"},            {"tubesur", "tube_spl_sur"},
      {"srfsrfblndsur", "srf_srf_v_bl_spl_sur"}, {"varblendsplsur", "var_blend_spl_sur"},
      {"offsur", "off_spl_sur"},            {"netsur", "net_spl_sur"},
      {"lawsur", "law_spl_sur"},            {"t_spl_sur"},
      {"t_spl_subtrans_object"},            {"exp_par_cur", "exppc"},
      {"imp_par_cur", "imppc"},             {"lawpc", "law_par_cur"},
  };
  const auto sameWord = [](std::string a, std::string b) { return upperCase(a) == upperCase(b); };
  for (const auto& row : rows) {
    for (const char* name : row) {
      SCOPED_TRACE(name);
      const std::unique_ptr<ACIS::SUBTYPE_OBJECT> subtype = ACIS::createSubtype(nullptr, name);
      ASSERT_NE(subtype, nullptr);
      bool found = false;
      std::string written;
      for (const int32_t version : {22300, 21500, 21200, 20800, 700, 400, 300, 201}) {
        written += " " + subtype->subtypeName(version);
        for (const char* other : row)
          found = found || sameWord(subtype->subtypeName(version), other);
      }
      EXPECT_TRUE(found) << written;
      EXPECT_FALSE(subtype->formFlag);
    }
  }
}

// "ref" is a word of any case; the reference reads back the object first written.
TEST(AcisSubtype, AReferenceInCapitalsNamesTheFirstObject) {
  const std::string curve = " none F 0 F 1 OPEN null_surface null_surface nullbs nullbs I I 0 0 0 ";
  File file;
  ASSERT_TRUE(read(file, document(700, "intcurve-curve $-1 -1 $-1 forward { surfintcur" + curve +
                                           "} I I #\r\n"
                                           "intcurve-curve $-1 -1 $-1 forward { REF 0 } I I #\r\n")));
  ASSERT_TRUE(file.subtypesUnderstood());
  const std::string tokens = recordTokens(write(file, 21200));
  EXPECT_NE(tokens.find("forward { ref 0 } I I #"), std::string::npos) << tokens;
  // A missing subtype is the empty brackets.
  std::string out;
  ACIS::AUXStreamOutTextKV writer(out, 700, 1e-7);
  ACIS::writeSubtype(nullptr, writer);
  EXPECT_EQ(recordTokens("body " + out), "body { }");
}

}  // namespace acissubtypetest
