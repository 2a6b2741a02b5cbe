#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "AcisEntity.h"
#include "AcisFile.h"
#include "AcisRecordGeometry.h"
#include "AcisTestFiles.h"
#include "KvGeNurbCurve2d.h"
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

}  // namespace acisparametercurvestest
