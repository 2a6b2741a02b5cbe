#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "AcisBspline.h"
#include "AcisCurveGeometry.h"
#include "AcisEntity.h"
#include "AcisFile.h"
#include "AcisNamedDefinition.h"
#include "AcisRecordGeometry.h"
#include "AcisStreams.h"
#include "AcisSubtype.h"
#include "AcisTestFiles.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"

namespace acisparametercurvestest {

using ACIS::File;
using acistestfiles::read;
using acistestfiles::write;

std::string parTokens(const std::string& text) {
  std::istringstream in(text.substr(text.find("body")));
  std::string token, all;
  while (in >> token)
    all += (all.empty() ? "" : " ") + token;
  return all;
}

std::string parDocument(int32_t version, const std::string& records) {
  std::string header = std::to_string(version) + " 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n";
  if (version >= 20800) header += "asmheader $-1 -1 @12 208.0.4.7009 #\r\n";
  return header + "body $-1 -1 $-1 $-1 $-1 $-1 #\r\n" + records +
         (version >= 21800 ? "End-of-ASM-data \r\n" : "End-of-ACIS-data \r\n");
}

// A law parameter curve: the segment (0,0)-(1,1) on a plane, its law and its range [0, 2].
std::string lawCurve(const char* name) {
  return std::string("pcurve $-1 -1 $-1 0 forward { ") + name +
         " nubs 1 open 2 0 1 1 1 0 0 1 1 0 plane 0 0 0 0 0 1 1 0 0 forward_v I I I I @3 X*2 0 0 "
         "2 } 0 0 #\r\n";
}

TEST(AcisParameterCurves, ALawParameterCurveKeepsItsCurveLawAndRange) {
  struct Case {
    int32_t version;
    const char* name;
  } cases[] = {{700, "lawpc"}, {21200, "law_par_cur"}, {21800, "law_par_cur"}};
  File file;
  ASSERT_TRUE(read(file, parDocument(700, lawCurve("lawpc"))));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    const std::string written = write(file, c.version);
    EXPECT_EQ(parTokens(written), parTokens(parDocument(c.version, lawCurve(c.name))));
    File binary;
    ASSERT_TRUE(read(binary, write(file, ACIS::kWordBinary | c.version)));
    EXPECT_EQ(parTokens(write(binary, c.version)), parTokens(written));
  }
  // The pcurve's 2D curve is the law curve's own.
  const auto* pcurve =
      dynamic_cast<const ACIS::TableRecord*>(file.recordAt(file.recordCount() - 1));
  ASSERT_NE(pcurve, nullptr);
  const std::unique_ptr<KvGeNurbCurve2d> curve = ACIS::pcurveOf(*pcurve);
  ASSERT_NE(curve, nullptr);
  const KvGePoint2d mid = curve->evalPoint(0.5);
  EXPECT_NEAR(mid.x, 0.5, 1e-12);
  EXPECT_NEAR(mid.y, 0.5, 1e-12);
}

// The parameter curve a pcurve record holds as its own definition; null for none.
const ACIS::SUBTYPE_OBJECT* parSubtypeOf(const File& file) {
  const auto* pcurve =
      dynamic_cast<const ACIS::TableRecord*>(file.recordAt(file.recordCount() - 1));
  if (!pcurve) return nullptr;
  const ACIS::FieldValue& body = pcurve->field(0);
  return body.extra ? body.extra->subtype : nullptr;
}

// A law parameter curve with the given bounds after its law.
std::string lawCurveOver(const char* name, const std::string& lower, const std::string& upper) {
  return std::string("pcurve $-1 -1 $-1 0 forward { ") + name +
         " nubs 1 open 2 0 1 1 1 0 0 1 1 0 plane 0 0 0 0 0 1 1 0 0 forward_v I I I I @3 X*2 0 " +
         lower + " " + upper + " } 0 0 #\r\n";
}

TEST(AcisParameterCurves, ALawParameterCurveReadFromAFileHasItsBoundsAsRange) {
  struct Case {
    int32_t version;
    const char* name;
    const char* lower;
    const char* upper;
    double lowerValue, upperValue;
  } cases[] = {
      {700, "lawpc", "0", "2", 0.0, 2.0},
      {700, "lawpc", "-1.5", "3.25", -1.5, 3.25},
      {21200, "law_par_cur", "0.125", "0.5", 0.125, 0.5},
      {21800, "law_par_cur", "-7", "-3", -7.0, -3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.lower + " " + c.upper);
    File file;
    ASSERT_TRUE(read(file, parDocument(c.version, lawCurveOver(c.name, c.lower, c.upper))));
    const ACIS::SUBTYPE_OBJECT* law = parSubtypeOf(file);
    ASSERT_NE(law, nullptr);
    const KvGeParamInterval range = law->parameterRange();
    EXPECT_TRUE(range.boundedBelow);
    EXPECT_TRUE(range.boundedAbove);
    EXPECT_EQ(range.lowerBound, c.lowerValue);
    EXPECT_EQ(range.upperBound, c.upperValue);
    EXPECT_EQ(range.tolerance, 1e-12);
    // The range goes with the curve into the binary form and back.
    File binary;
    ASSERT_TRUE(read(binary, write(file, ACIS::kWordBinary | c.version)));
    ASSERT_NE(parSubtypeOf(binary), nullptr);
    const KvGeParamInterval back = parSubtypeOf(binary)->parameterRange();
    EXPECT_TRUE(back.boundedBelow && back.boundedAbove);
    EXPECT_EQ(back.lowerBound, c.lowerValue);
    EXPECT_EQ(back.upperBound, c.upperValue);
  }
}

// Made rather than read, a law parameter curve has no range yet; other parameter curves have
// none of their own, read or not.
TEST(AcisParameterCurves, OnlyAReadLawParameterCurveHasARange) {
  File document;
  for (const char* name : {"lawpc", "law_par_cur", "exppc", "imppc"}) {
    SCOPED_TRACE(name);
    const std::unique_ptr<ACIS::SUBTYPE_OBJECT> made = ACIS::createSubtype(&document, name);
    ASSERT_NE(made, nullptr);
    const KvGeParamInterval range = made->parameterRange();
    EXPECT_FALSE(range.boundedBelow);
    EXPECT_FALSE(range.boundedAbove);
  }
  File file;
  const std::string explicitCurve =
      "pcurve $-1 -1 $-1 0 forward { exppc nubs 1 open 2 0 1 1 1 0 0 1 1 0 plane 0 0 0 0 0 1 1 0 "
      "0 forward_v I I I I } 0 0 #\r\n";
  ASSERT_TRUE(read(file, parDocument(700, explicitCurve)));
  ASSERT_NE(parSubtypeOf(file), nullptr);
  const KvGeParamInterval range = parSubtypeOf(file)->parameterRange();
  EXPECT_FALSE(range.boundedBelow || range.boundedAbove);
}

// An implicit parameter curve on the first or second surface of its intersection curve, the
// planes z = 0 and z = 1.
std::string implicitCurve(const char* side) {
  return std::string(
             "pcurve $-1 -1 $-1 0 forward { imppc forward { surfintcur none F 0 F 1 OPEN plane 0 0 "
             "0 0 0 1 1 0 0 forward_v I I I I plane 0 0 1 0 0 1 1 0 0 forward_v I I I I nubs 1 "
             "open 2 0 1 1 1 0 0 1 1 nubs 1 open 2 0 1 1 1 0 0 1 1 F 0 F 1 0 0 0 } I I ") +
         side + " } 0 0 #\r\n";
}

// The text's tokens joined by single spaces.
std::string subtypeTokens(const std::string& text) {
  std::istringstream in(text);
  std::string token, all;
  while (in >> token)
    all += (all.empty() ? "" : " ") + token;
  return all;
}

TEST(AcisParameterCurves, AParameterCurveAnswersTheSurfaceIts2DCurveLiesOn) {
  struct Case {
    const char* what;
    std::string pcurve;
    double rootZ;
  } cases[] = {
      {"explicit",
       "pcurve $-1 -1 $-1 0 forward { exppc nubs 1 open 2 0 1 1 1 0 0 1 1 0 plane 0 0 "
       "0 0 0 1 1 0 0 forward_v I I I I } 0 0 #\r\n",
       0},
      {"implicit on the first", implicitCurve("surf1"), 0},
      {"implicit on the second", implicitCurve("surf2"), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    File file;
    ASSERT_TRUE(read(file, parDocument(700, c.pcurve)));
    const ACIS::SUBTYPE_OBJECT* curve = parSubtypeOf(file);
    ASSERT_NE(curve, nullptr);
    const ACIS::NamedDefinition* surface = curve->parameterCurveSurface();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->word(), "plane");
    ASSERT_NE(surface->fields(), nullptr);
    EXPECT_EQ(surface->fields()->field(0).numbers[2], c.rootZ);
  }
}

TEST(AcisParameterCurves, AnExplicitCurveTakesItsSurfaceAndNumberFromABuilder) {
  File file;
  ASSERT_TRUE(read(file, parDocument(700, "")));
  ACIS::BS2_Curve line;
  line.name = "nubs";
  line.degree = 1;
  line.knots = {0, 0, 1, 1};
  line.points = {0, 0, 1, 1};
  for (const char* name : {"exppc", "lawpc"}) {
    SCOPED_TRACE(name);
    const std::unique_ptr<ACIS::SUBTYPE_OBJECT> made = ACIS::createSubtype(&file, name);
    EXPECT_EQ(made->parameterCurveSurface(), nullptr);
    ACIS::NamedDefinition plane(true);
    const std::string text = "plane 0 0 3 0 0 1 1 0 0 forward_v I I I I";
    ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 700);
    plane.read(&file, in);
    ASSERT_TRUE(ACIS::setParCurSurface(*made, std::move(plane)));
    ASSERT_TRUE(ACIS::setParCurDouble(*made, 0.25));
    // Written both ways and read back, the curve holds them.
    std::string sat, sab;
    ACIS::AUXStreamOutTextKV satOut(sat, 700, 1e-10);
    ACIS::AUXStreamOutBinaryKV sabOut(sab, 700, 1e-10);
    made->writeFields(satOut);
    made->writeFields(sabOut);
    EXPECT_NE(subtypeTokens(sat).find("0.25 plane 0 0 3 0 0 1 1 0 0 forward_v I I I I"),
              std::string::npos)
        << sat;
    ACIS::AUXStreamInBinaryKV sabIn(reinterpret_cast<const uint8_t*>(sab.data()), sab.size());
    sabIn.setVersion(700);
    const std::unique_ptr<ACIS::SUBTYPE_OBJECT> back = ACIS::createSubtype(&file, name);
    back->readFields(sabIn);
    std::string again;
    ACIS::AUXStreamOutTextKV againOut(again, 700, 1e-10);
    back->writeFields(againOut);
    EXPECT_EQ(again, sat);
    ASSERT_NE(back->parameterCurveSurface(), nullptr);
    EXPECT_EQ(back->parameterCurveSurface()->fields()->field(0).numbers[2], 3);
  }
  // Other subtypes take neither.
  const std::unique_ptr<ACIS::SUBTYPE_OBJECT> implicitCurve = ACIS::createSubtype(&file, "imppc");
  EXPECT_FALSE(ACIS::setParCurSurface(*implicitCurve, ACIS::NamedDefinition(true)));
  EXPECT_FALSE(ACIS::setParCurDouble(*implicitCurve, 1));
  const std::unique_ptr<ACIS::SUBTYPE_OBJECT> exact = ACIS::createSubtype(&file, "exactcur");
  EXPECT_FALSE(ACIS::setParCurDouble(*exact, 1));
}

}  // namespace acisparametercurvestest
