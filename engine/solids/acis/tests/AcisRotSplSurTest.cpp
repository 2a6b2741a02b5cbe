// A builder makes a surface of revolution anew from a profile, an axis and a v range: whatever the
// subtype held before is reset, u runs over the profile's range, and the surface is written and
// read back as that revolution.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "AcisCurve.h"
#include "AcisFile.h"
#include "AcisNamedDefinition.h"
#include "AcisRecordGeometry.h"
#include "AcisStreams.h"
#include "AcisSubtypeCores.h"
#include "AcisSurfaceAdapters.h"
#include "AcisTestFiles.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeSurface.h"

namespace acisrotsplsurtest {

using ACIS::File;
using ACIS::TableRecord;

constexpr double kHalfPi = 1.5707963267948966;

const std::string kHeaderOnly =
    "700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\nEnd-of-ACIS-data \r\n";

ACIS::NamedDefinition curveDefinition(File& file, const std::string& text) {
  ACIS::NamedDefinition definition(false);
  ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 700);
  definition.read(&file, in);
  return definition;
}

// The text's tokens joined by single spaces, wherever its line breaks and indents fall.
std::string tokensOf(const std::string& text) {
  std::istringstream in(text);
  std::string token, joined;
  while (in >> token)
    joined += (joined.empty() ? "" : " ") + token;
  return joined;
}

const TableRecord* firstSurface(const File& file) {
  for (int32_t i = 0; i < file.recordCount(); ++i)
    if (file.recordAt(i)->isA(ACIS::RecordClass::Surface))
      return dynamic_cast<const TableRecord*>(file.recordAt(i));
  return nullptr;
}

TEST(AcisRotSplSur, SetMakesTheSurfaceAnewAboutTheAxis) {
  File file;
  ASSERT_TRUE(acistestfiles::read(file, kHeaderOnly));
  ACIS::SUBTYPE_OBJECT* rotation = file.addSubtype(ACIS::createSubtype(&file, "rotsur"));
  ASSERT_NE(rotation, nullptr);
  // What the subtype held before: another profile and axis, saved with a summary, periodic and
  // singular.
  const std::string before =
      "ellipse 0 0 0 0 0 1 3 0 0 1 I I 5 5 5 1 0 0 summary 2 0 1 2 0 1 1e-06 PERIODIC "
      "PERIODIC SINGULAR_LOW SINGULAR_HIGH 1 0.5 0 0 0 0 0";
  ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(before.data()), before.size(), 700);
  rotation->readFields(in);

  // The line through (1, 0, 0) up z over [0, 2], turned half round the z axis.
  ASSERT_TRUE(ACIS::setRotSplSur(*rotation, curveDefinition(file, "straight 1 0 0 0 0 1 F 0 F 2"),
                                 {0, 0, 0}, {0, 0, 1}, ACIS::boundedInterval(0, 2 * kHalfPi)));
  ASSERT_NE(ACIS::Spline::create(file, rotation, false), nullptr);

  // Nothing of what was held before is left: no approximation, open and not singular, no
  // discontinuities.
  const std::string text = tokensOf(acistestfiles::write(file, 700 | ACIS::kWordText));
  EXPECT_NE(text.find("{ rotsur straight 1 0 0 0 0 1 F 0 F 2 0 0 0 0 0 1 none F 0 F 2 F 0 F "
                      "3.1415926535897931 OPEN OPEN NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0 }"),
            std::string::npos)
      << text;
  for (const int32_t word : {700 | ACIS::kWordText, 700 | ACIS::kWordBinary,
                             21800 | ACIS::kWordText, 21800 | ACIS::kWordBinary}) {
    SCOPED_TRACE(word);
    File back;
    ASSERT_TRUE(acistestfiles::read(back, acistestfiles::write(file, word)));
    const TableRecord* surface = firstSurface(back);
    ASSERT_NE(surface, nullptr);
    const std::unique_ptr<KvGeSurface> ge = ACIS::surfaceOfRecord(*surface);
    ASSERT_NE(ge, nullptr);
    struct Sample {
      double u, v;
      KvGePoint3d point;
    };
    for (const Sample& s : {Sample{0, 0, {1, 0, 0}}, Sample{1, kHalfPi, {0, 1, 1}},
                            Sample{2, 2 * kHalfPi, {-1, 0, 2}}}) {
      const KvGePoint3d p = ge->evalPoint(KvGePoint2d(s.u, s.v));
      EXPECT_LT(p.distanceTo(s.point), 1e-9)
          << s.u << " " << s.v << ": " << p.x << " " << p.y << " " << p.z;
    }
  }
}

TEST(AcisRotSplSur, SetLeavesASubtypeOfAnotherClassAsItIs) {
  File file;
  ASSERT_TRUE(acistestfiles::read(file, kHeaderOnly));
  const std::unique_ptr<ACIS::SUBTYPE_OBJECT> exact = ACIS::createSubtype(&file, "exactsur");
  EXPECT_FALSE(ACIS::setRotSplSur(*exact, curveDefinition(file, "straight 1 0 0 0 0 1 F 0 F 2"),
                                  {0, 0, 0}, {0, 0, 1}, ACIS::boundedInterval(0, 1)));
  EXPECT_EQ(exact->surfaceApproximation(), nullptr);
}

}  // namespace acisrotsplsurtest
