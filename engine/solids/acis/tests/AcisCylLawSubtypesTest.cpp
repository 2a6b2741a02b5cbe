#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "AcisBspline.h"
#include "AcisFile.h"
#include "AcisRecordGeometry.h"
#include "AcisStreams.h"
#include "AcisSubtype.h"
#include "AcisSubtypeRoundTrip.h"
#include "AcisTestFiles.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeSurface.h"

namespace aciscyllawtest {

using acissubtyperoundtrip::convertSubtype;
using acissubtyperoundtrip::document;
using acissubtyperoundtrip::recordTokens;
using acissubtyperoundtrip::subtypeTokens;
using acissubtyperoundtrip::surfaceRecord;

const std::string kCylLawSquare =
    "nubs 1 1 open open none none 2 2 0 1 1 1 0 1 1 1 0 0 0 1 0 0 0 1 0 1 1 0 0 0 0 0 0 0 0";
const std::string kCylLawFull = "full " + kCylLawSquare;
const std::string kCylLawNone =
    "none F 0 F 1 F 0 F 6 OPEN PERIODIC NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0";
const std::string kCylLawCircle = "ellipse 0 0 0 0 0 1 1 0 0 1 I I";
const std::string kCylLawTransform = "1 0 0 0 1 0 0 0 1 0 0 0 1 no_rotate no_reflect no_shear";

struct CylLawCase {
  const char* what;
  int32_t from;
  std::string subtype;
  int32_t to;
  std::string written;
};

void runCylLawCases(const CylLawCase* begin, const CylLawCase* end) {
  for (const CylLawCase* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->what);
    EXPECT_EQ(convertSubtype(c->from, surfaceRecord(c->subtype, c->from), c->to), c->written);
  }
}

TEST(AcisCylLawSubtypes, CylinderNamesFollowTheVersion) {
  const std::string fields = kCylLawCircle + " 0 0 1 1 2 3 " + kCylLawFull;
  const CylLawCase cases[] = {
      {"21200 to 21500", 21200, "cyl_spl_sur 21201 " + fields, 21500,
       "{ cyl_spl_sur 21201 " + fields + " F }"},
      {"21500 to 20800", 21500, "cyl_spl_sur 21201 " + fields + " T", 20800,
       "{ cylsur " + fields + " }"},
      {"20800 to 21200 takes the default subtype version", 20800, "cylsur " + fields, 21200,
       "{ cyl_spl_sur 21201 " + fields + " }"},
  };
  runCylLawCases(std::begin(cases), std::end(cases));

  // Below 20800 the sum of the curve and the line through the point along the direction; read
  // back it is a sum surface, whose class is another's.
  ACIS::File file;
  ASSERT_TRUE(acistestfiles::read(
      file, document(21200, surfaceRecord("cyl_spl_sur 21201 " + fields, 21200))));
  ASSERT_TRUE(file.subtypesUnderstood());
  EXPECT_EQ(subtypeTokens(recordTokens(acistestfiles::write(file, 700))),
            "{ sumsur " + kCylLawCircle + " straight 1 2 3 0 0 1 I I 1 2 3 " + kCylLawFull + " }");
  EXPECT_EQ(subtypeTokens(recordTokens(acistestfiles::write(file, 400))),
            "{ sumsur " + kCylLawCircle +
                " straight 1 2 3 0 0 1 I I 1 2 3 F 0 F 1 F 0 F 1 0 0 0 0 0 0 }");
}

// Without an approximation of its own the cylinder surface has the sum surface's exact form:
// the unit circle moved along the direction.
TEST(AcisCylLawSubtypes, TheCylinderHasTheSumSurfacesExactForm) {
  const std::string none =
      "none F 0 F 6.2831853071795862 F 0 F 2 PERIODIC OPEN NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0";
  ACIS::File file;
  ASSERT_TRUE(acistestfiles::read(
      file, document(21200, surfaceRecord("cyl_spl_sur 21201 " + kCylLawCircle + " 0 0 1 1 2 3 " +
                                              none, 21200))));
  const ACIS::SUBTYPE_OBJECT* subtype = nullptr;
  for (int32_t i = 0; i < file.recordCount() && !subtype; ++i)
    if (const auto* r = dynamic_cast<const ACIS::TableRecord*>(file.recordAt(i)))
      for (size_t f = 0; f < r->schema().fields.size() && !subtype; ++f)
        if (r->field(f).extra && r->field(f).extra->subtype) subtype = r->field(f).extra->subtype;
  ASSERT_NE(subtype, nullptr);
  const ACIS::BS3_Surface* form = subtype->surfaceApproximation();
  ASSERT_NE(form, nullptr);
  // Points of the form over its whole net lie on the unit cylinder between heights 0 and 2,
  // reaching both ends.
  const std::unique_ptr<KvGeSurface> surface = ACIS::nurbsOfBsplineSurface(*form);
  ASSERT_NE(surface, nullptr);
  const double u0 = form->uKnots.front(), u1 = form->uKnots.back();
  const double v0 = form->vKnots.front(), v1 = form->vKnots.back();
  double lowest = 1e300, highest = -1e300;
  for (int i = 0; i <= 16; ++i)
    for (int j = 0; j <= 4; ++j) {
      const KvGePoint3d p =
          surface->evalPoint(KvGePoint2d(u0 + (u1 - u0) * i / 16, v0 + (v1 - v0) * j / 4));
      EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, 1e-9) << i << " " << j;
      lowest = std::min(lowest, p.z);
      highest = std::max(highest, p.z);
    }
  EXPECT_NEAR(lowest, 0.0, 1e-9);
  EXPECT_NEAR(highest, 2.0, 1e-9);
}

TEST(AcisCylLawSubtypes, LawSurfaceRangesBefore500AndItsLaws) {
  const std::string laws700 = "@3 X+Y 0 1 @3 2*X 0 ";
  const std::string laws400 = "3 X+Y 0 1 3 2*X 0 ";
  const CylLawCase cases[] = {
      // 4.x files carry the base ranges before the laws; 5.0 and later do not.
      {"7.0 to 4.0", 700, "lawsur " + laws700 + kCylLawFull, 400,
       "{ lawsur 0 1 0 1 " + laws400 + kCylLawSquare + " }"},
      {"4.0 to 7.0", 400, "lawsur 0 1 0 1 " + laws400 + kCylLawSquare, 700,
       "{ lawsur " + laws700 + kCylLawFull + " }"},
      {"long name, no further laws", 21500, "law_spl_sur 20900 @1 X 0 0 " + kCylLawNone + " T",
       21800, "{ lawsur 20900 @1 X 0 0 " + kCylLawNone + " T }"},
      {"below 4.0 the exact surface", 700, "lawsur " + laws700 + kCylLawFull, 300,
       "{ exactsur " + kCylLawSquare + " F 0 F 1 F 0 F 1 }"},
  };
  runCylLawCases(std::begin(cases), std::end(cases));
  // The ranges of a 4.0 file are its base's.
  ACIS::File file;
  ASSERT_TRUE(acistestfiles::read(
      file, document(400, surfaceRecord("lawsur 0 2 -1 3 " + laws400 + kCylLawSquare, 400))));
  ACIS::File binary;
  ASSERT_TRUE(acistestfiles::read(binary, acistestfiles::write(file, ACIS::kWordBinary | 400)));
  EXPECT_EQ(subtypeTokens(recordTokens(acistestfiles::write(binary, 400))),
            "{ lawsur 0 2 -1 3 " + laws400 + kCylLawSquare + " }");
}

TEST(AcisCylLawSubtypes, DeformedSurfaceFlagFrom21500) {
  const std::string twist = "7 0 0 0 0 0 1 0.5 0.25 " + kCylLawTransform;
  const std::string fields = "null_surface " + twist + " 1 0.5 0.25 0.75 " + kCylLawFull;
  const CylLawCase cases[] = {
      {"21200 to 21500 gains F", 21200, "defm_spl_sur 21200 " + fields, 21500,
       "{ defm_spl_sur 21200 " + fields + " F }"},
      {"T and its doubles", 21500, "defm_spl_sur 21200 " + fields + " T 1.5 2.5", 21800,
       "{ defm_spl_sur 21200 " + fields + " T 1.5 2.5 }"},
      {"21500 to 21200 loses the flag", 21500, "defm_spl_sur 21200 " + fields + " T 1.5 2.5", 21200,
       "{ defm_spl_sur 21200 " + fields + " }"},
      {"below 21200 the exact surface", 21500, "defm_spl_sur 21200 " + fields + " F", 20800,
       "{ exactsur " + kCylLawFull + " F 0 F 1 F 0 F 1 }"},
  };
  runCylLawCases(std::begin(cases), std::end(cases));
}

TEST(AcisCylLawSubtypes, TSplineSurfaceAndItsSubtransform) {
  const std::string fields = kCylLawFull +
                             " F 0 F 1 I I True 0.5 3 { t_spl_subtrans_object @2 ab False @3 cde "
                             "} 4";
  const CylLawCase cases[] = {
      {"22300 through its binary form", 22300, "t_spl_sur 20900 " + fields, 22300,
       "{ t_spl_sur 20900 " + fields + " }"},
      {"below 22300 the exact surface", 22300, "t_spl_sur 20900 " + fields, 21800,
       "{ exactsur 20900 " + kCylLawFull + " F F 0 F 1 F 0 F 1 UNEXTENDED }"},
  };
  runCylLawCases(std::begin(cases), std::end(cases));
}

TEST(AcisCylLawSubtypes, DamagedFieldsFailWithTheirCodes) {
  const struct {
    const char* name;
    std::string fields;
    int32_t version;
    int code;
  } cases[] = {
      {"defm_spl_sur", "null_surface 99 1 2 3", 21500, 6},
      {"defm_spl_sur", "null_surface 7 0 0 0 0 0 1 0.5 0.25 " + kCylLawTransform + " 900000000",
       21500, 2},
      {"lawsur", "@1 X 0 -4", 21500, 2},
      {"lawsur", "@1 X 0 123456789", 21500, 2},
      {"t_spl_sur", kCylLawNone + " I I I I True 0.5 3 { no_such_subtype } 4", 22300, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields);
    ACIS::File file;
    std::unique_ptr<ACIS::SUBTYPE_OBJECT> subtype = ACIS::createSubtype(&file, c.name);
    ASSERT_TRUE(subtype);
    ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(c.fields.data()), c.fields.size(),
                               c.version);
    if (c.code == 0) {
      // An unknown subtransform is kept by name: it writes back as it came.
      subtype->readFields(in);
      std::string out;
      ACIS::AUXStreamOutTextKV writer(out, c.version, 1e-7);
      subtype->writeFields(writer);
      EXPECT_NE(recordTokens("body " + out).find("{ no_such_subtype } 4"), std::string::npos)
          << out;
      continue;
    }
    try {
      subtype->readFields(in);
      FAIL() << "read";
    } catch (const ACIS::ABException& e) {
      EXPECT_EQ(e.code(), c.code);
    }
  }
}

}  // namespace aciscyllawtest
namespace aciscyllawtest {

// Only the deformed surface asks for a newer version than 21100; files without subtype versions
// give each class its own.
TEST(AcisCylLawSubtypes, WhatVersionsHoldAndTheDefaultSubtypeVersions) {
  ACIS::File file;
  const std::unique_ptr<ACIS::SUBTYPE_OBJECT> deformed = ACIS::createSubtype(&file, "defm_spl_sur");
  ASSERT_NE(deformed, nullptr);
  EXPECT_TRUE(deformed->collectMatching(21100));
  EXPECT_FALSE(deformed->collectMatching(21200));
  for (const char* name : {"cyl_spl_sur", "lawsur", "t_spl_sur"}) {
    SCOPED_TRACE(name);
    const std::unique_ptr<ACIS::SUBTYPE_OBJECT> subtype = ACIS::createSubtype(&file, name);
    ASSERT_NE(subtype, nullptr);
    EXPECT_FALSE(subtype->collectMatching(700));
  }
  const std::string twist = "7 0 0 0 0 0 1 0.5 0.25 " + kCylLawTransform;
  const std::string deformedFields = "null_surface " + twist + " 1 0.5 0.25 0.75 " + kCylLawFull;
  const CylLawCase cases[] = {
      {"a law surface of 7.0", 700, "lawsur @1 X 0 0 " + kCylLawFull, 21200,
       "{ lawsur 20900 @1 X 0 0 " + kCylLawFull + " }"},
      {"a deformed surface of a file without subtype versions", 20800,
       "defm_spl_sur " + deformedFields, 21500, "{ defm_spl_sur 21200 " + deformedFields + " F }"},
  };
  runCylLawCases(std::begin(cases), std::end(cases));
}

}  // namespace aciscyllawtest
