#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "AcisFile.h"
#include "AcisStreams.h"
#include "AcisSubtype.h"
#include "AcisSubtypeRoundTrip.h"
#include "KvError.h"

namespace acissweeptest {

using acissubtyperoundtrip::convertSubtype;
using acissubtyperoundtrip::surfaceRecord;

const std::string kSweepSquare =
    "nubs 1 1 open open none none 2 2 0 1 1 1 0 1 1 1 0 0 0 1 0 0 0 1 0 1 1 0 0 0 0 0 0 0 0";
const std::string kSweepFull = "full " + kSweepSquare;
const std::string kSweepLine = "straight 0 0 0 1 0 0 F 0 F 1";
const std::string kSweepTransform = "1 0 0 0 1 0 0 0 1 0 0 0 1 no_rotate no_reflect no_shear";

// The flat sweep: orientations, curves, vectors (the second from 21200), root and axes, the u
// range below 5.0, two more ranges, three laws from 2.02, then the base.
std::string flatSweep(int32_t version, const std::string& laws,
                      const std::string& vector2 = "0 1 0 ") {
  std::string text = version >= 21200 ? "sweep_spl_sur 20900 " : "sweepsur ";
  text += "normal " + kSweepLine + " " + kSweepLine + " angled 0 0 1 ";
  if (version >= 21200) text += vector2;
  text += "0 0 0 1 0 0 0 1 0 0 0 1 ";
  if (version < 500) text += "0 1 ";
  text += "0 2 0 1 " + laws;
  if (version >= 500) return text + kSweepFull;
  // Discontinuities from 3.0 only.
  return text + (version >= 300 ? kSweepSquare : kSweepSquare.substr(0, kSweepSquare.size() - 12));
}

struct SweepCase {
  const char* what;
  int32_t from;
  std::string subtype;
  int32_t to;
  std::string written;
};

TEST(AcisSweepSubtypes, FlatSweepNamesAndFieldsFollowTheVersion) {
  const std::string laws700 = "@8 null_law @3 X*2 0 @8 null_law ";
  const std::string laws400 = "8 null_law 3 X*2 0 8 null_law ";
  // Below 2.02 the laws are the vector law of zero, the number 0 and the vector law of ones.
  const std::string defaults = "@10 VEC(0,0,0) 0 @1 0 0 @10 VEC(1,1,1) 0 ";
  // Read without a second vector: zero there.
  const std::string zeroVector = flatSweep(21200, laws700, "0 0 0 ");
  const SweepCase cases[] = {
      {"21200 to 4.0 keeps the u range", 21200, flatSweep(21200, laws700), 400,
       "{ " + flatSweep(400, laws400) + " }"},
      {"4.0 to 21200 gains the second vector", 400, flatSweep(400, laws400), 21200,
       "{ " + zeroVector + " }"},
      {"below 4.0 the exact surface", 21200, flatSweep(21200, laws700), 300,
       "{ exactsur " + kSweepSquare + " F 0 F 1 F 0 F 1 }"},
      {"laws of old files", 201, flatSweep(201, ""), 21200,
       "{ " + flatSweep(21200, defaults, "0 0 0 ") + " }"},
      // From 5.0 the u range is the approximation's u knots, written as such below 5.0.
      {"the u range of the approximation", 21200,
       "sweep_spl_sur 20900 normal " + kSweepLine + " " + kSweepLine +
           " angled 0 0 1 0 1 0 0 0 0 1 0 0 0 1 0 0 0 1 0 2 0 1 " + laws700 +
           "full nubs 1 1 open open none none 2 2 0 1 2.5 1 0 1 1 1 0 0 0 1 0 0 0 1 0 1 1 0 0 0 0 0 "
           "0 0 0",
       400,
       "{ sweepsur normal " + kSweepLine + " " + kSweepLine +
           " angled 0 0 1 0 0 0 1 0 0 0 1 0 0 0 1 0 2.5 0 2 0 1 " + laws400 +
           "nubs 1 1 open open none none 2 2 0 1 2.5 1 0 1 1 1 0 0 0 1 0 0 0 1 0 1 1 0 0 0 0 0 0 0 0 }"},
  };
  for (const SweepCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(convertSubtype(c.from, surfaceRecord(c.subtype, c.from), c.to), c.written);
  }
}

const std::string kPlainProfile21500 =
    "0 " + kSweepLine + " F 0 F 1 is_planar 0 0 0 0 0 1 5 6 7 1 0 0 0 1 0 0 0 1 ";
const std::string kPlainProfile21200 = "0 " + kSweepLine + " F 0 F 1 is_planar 0 0 0 0 0 1 ";
const std::string kCommonNoScale = "has_z " + kSweepLine + " F 0 F 1 0.5 no_scale ";

std::string sweepSurface(const std::string& profile, const std::string& path,
                         const std::string& base = kSweepFull) {
  return "sweep_sur 21201 not_on " + profile + path + base;
}

TEST(AcisSweepSubtypes, SweepSurfaceManagersFollowTheVersion) {
  const std::string lawPath21800 = "1 has_z " + kSweepLine +
                                   " F 0 F 1 0.5 has_scale @3 X*2 1 @5 TRANS " + kSweepTransform +
                                   " @1 X 0 yes_twist_periodic ";
  const std::string railPoint =
      "2 " + kCommonNoScale + "has_rail 1 2 3 yes_x_scaling no_y_scaling ";
  const std::string railCurve21500 = "2 " + kCommonNoScale + "no_rail " + kSweepLine +
                                     " F 0 F 1 1 3 0.25 0.5 0.75 1.5 2.5 periodic no_x_scaling "
                                     "yes_y_scaling ";
  const std::string railCurve21200 = "2 " + kCommonNoScale + "no_rail " + kSweepLine +
                                     " F 0 F 1 1 3 0.25 0.5 0.75 1.5 2.5 no_x_scaling "
                                     "yes_y_scaling ";
  const std::string normal21500 = "3 " + kCommonNoScale + "null_surface has_pcurve " + kSweepLine +
                                  " no_svec has_correction 1 0 0 0 1 0 ";
  const std::string normal22300 = "3 " + kCommonNoScale + "null_surface has_pcurve " + kSweepLine +
                                  " has_correction 1 0 0 0 1 0 ";
  const std::string draft21500 = "-2 " + kSweepLine +
                                 " F 0 F 1 not_planar 0 0 0 1 0 0 0 1 0 0 0 1 @5 X+0.1 1 "
                                 "@5 TRANS " +
                                 kSweepTransform + " F 0 F 2 0 0 1 ";
  const SweepCase cases[] = {
      // A law path read from a newer version than the one written: the exact surface.
      {"law path down from 21800", 21800, sweepSurface(kPlainProfile21500, lawPath21800) + " T",
       21500, "{ exactsur 21201 " + kSweepFull + " F F 0 F 1 F 0 F 1 UNEXTENDED }"},
      {"law path up to 22300 keeps scale and path laws apart", 21800,
       sweepSurface(kPlainProfile21500, lawPath21800) + " T", 22300,
       "{ " + sweepSurface(kPlainProfile21500, lawPath21800) + " T }"},
      {"below 21200 the exact surface", 21500, sweepSurface(kPlainProfile21500, railPoint) + " F",
       20800, "{ exactsur " + kSweepFull + " F 0 F 1 F 0 F 1 }"},
      {"rail point only with has_rail", 21500, sweepSurface(kPlainProfile21500, railPoint) + " F",
       21200, "{ " + sweepSurface(kPlainProfile21200, railPoint) + " }"},
      {"rail curve, counts and values with no_rail", 21500,
       sweepSurface(kPlainProfile21500, railCurve21500) + " F", 21200,
       "{ " + sweepSurface(kPlainProfile21200, railCurve21200) + " }"},
      {"rail curve back up", 21200, sweepSurface(kPlainProfile21200, railCurve21200), 21500,
       "{ " +
           sweepSurface("0 " + kSweepLine +
                            " F 0 F 1 is_planar 0 0 0 0 0 1 0 0 0 0 0 0 0 0 0 "
                            "0 0 0 ",
                        railCurve21200.substr(0, railCurve21200.find("no_x")) +
                            "not_periodic no_x_scaling yes_y_scaling ") +
           " F }"},
      {"normal path loses its svec word from 21900", 21500,
       sweepSurface(kPlainProfile21500, normal21500) + " F", 22300,
       "{ " + sweepSurface(kPlainProfile21500, normal22300) + " F }"},
      {"draft profile", 21500, sweepSurface(draft21500, railPoint) + " T", 21800,
       "{ " + sweepSurface(draft21500, railPoint) + " T }"},
      // A planar profile's normal is made unit on reading.
      {"a profile plane's normal of length 2", 21500,
       sweepSurface("0 " + kSweepLine + " F 0 F 1 is_planar 0 0 0 0 0 2 5 6 7 1 0 0 0 1 0 0 0 1 ",
                    railPoint) +
           " F",
       21500, "{ " + sweepSurface(kPlainProfile21500, railPoint) + " F }"},
  };
  for (const SweepCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(convertSubtype(c.from, surfaceRecord(c.subtype, c.from), c.to), c.written);
  }
}

// The flat sweep breaks its line after each field up to the axes (after each axis) and after
// its second range; the sweep surface after its flag, its profile, its path kind, and in its
// path after the flag and the curve.
TEST(AcisSweepSubtypes, SweepsBreakTheirLinesAfterTheirFields) {
  struct Case {
    const char* name;
    std::string fields;
    const char* head;  // what the writer gives up to the laws or the base fields
    const char* next;  // what follows it
  } cases[] = {
      {"sweep_spl_sur",
       "normal " + kSweepLine + " " + kSweepLine + " angled 0 0 1 0 1 0 0 0 0 1 0 0 0 1 0 0 0 1 "
           "0 2 0 1 @8 null_law @3 X*2 0 @8 null_law " + kSweepFull,
       "normal \r\nstraight 0 0 0 1 0 0 F 0 F 1 \r\nstraight 0 0 0 1 0 0 F 0 F 1 \r\nangled "
       "\r\n0 0 1 \r\n0 1 0 \r\n0 0 0 \r\n1 0 0 \r\n0 1 0 \r\n0 0 1 \r\n0 2 \r\n0 1 ",
       "@8 null_law"},
      {"sweep_sur",
       "not_on " + kPlainProfile21500 + "2 " + kCommonNoScale +
           "has_rail 1 2 3 yes_x_scaling no_y_scaling " + kSweepFull,
       "not_on \r\n0 straight 0 0 0 1 0 0 F 0 F 1 F 0 F 1 is_planar 0 0 0 0 0 1 5 6 7 1 0 0 0 "
       "1 0 0 0 1 \r\n\r\n2 \r\nhas_z \r\nstraight 0 0 0 1 0 0 F 0 F 1 \r\nF 0 F 1 0.5 "
       "no_scale has_rail 1 2 3 yes_x_scaling no_y_scaling ",
       "full "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ACIS::File file;
    std::unique_ptr<ACIS::SUBTYPE_OBJECT> subtype = ACIS::createSubtype(&file, c.name);
    ASSERT_TRUE(subtype);
    ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(c.fields.data()), c.fields.size(),
                               21500);
    subtype->readFields(in);
    std::string out;
    ACIS::AUXStreamOutTextKV writer(out, 21500, 1e-7);
    subtype->writeFields(writer);
    const std::string head = c.head;
    EXPECT_EQ(out.substr(0, head.size()), head) << out;
    EXPECT_EQ(out.substr(head.size(), std::string(c.next).size()), c.next) << out;
  }
}

void readSweepFields(const std::string& name, const std::string& fields, int32_t version) {
  ACIS::File file;
  std::unique_ptr<ACIS::SUBTYPE_OBJECT> subtype = ACIS::createSubtype(&file, name);
  ASSERT_TRUE(subtype);
  ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(fields.data()), fields.size(),
                             version);
  subtype->readFields(in);
}

TEST(AcisSweepSubtypes, DamagedSweepsFailWithTheirCodes) {
  const std::string railHead = "not_on " + kPlainProfile21500 + "2 " + kCommonNoScale + "no_rail " +
                               kSweepLine + " F 0 F 1 ";
  const struct {
    const char* what;
    std::string fields;
    int code;
  } cases[] = {
      {"path kind 4", "not_on " + kPlainProfile21500 + "4 " + kCommonNoScale, 5},
      {"path kind 0", "not_on " + kPlainProfile21500 + "0 ", 5},
      {"negative rail count", railHead + "-1 2 0 0", 2},
      {"second rail count below the first", railHead + "3 1 0 0", 2},
      {"rail values beyond the bytes", railHead + "0 90000000 0 0", 2},
      {"law data count beyond the bytes",
       "not_on -2 " + kSweepLine + " F 0 F 1 not_planar 0 0 0 1 0 0 0 1 0 0 0 1 @1 X 8000000", 2},
      // Law data names are compared exactly.
      {"law data name in lower case",
       "not_on " + kPlainProfile21500 + "1 has_z " + kSweepLine +
           " F 0 F 1 0.5 has_scale @1 X 1 @5 trans " + kSweepTransform,
       6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      readSweepFields("sweep_sur", c.fields, 21500);
      FAIL() << "read";
    } catch (const ACIS::ABException& e) {
      EXPECT_EQ(e.code(), c.code);
    } catch (const KvError& e) {
      ADD_FAILURE() << "KvError " << e.resultCode();
    }
  }
  // A flat sweep of 5.0 whose base range is unbounded.
  try {
    readSweepFields("sweepsur",
                    "normal " + kSweepLine + " " + kSweepLine +
                        " angled 0 0 1 0 0 0 1 0 0 0 1 0 0 0 1 0 2 0 1 @8 null_law @8 null_law "
                        "@8 null_law none I I I I OPEN OPEN NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0",
                    700);
    FAIL() << "read";
  } catch (const ACIS::ABException& e) {
    EXPECT_EQ(e.code(), 6);
  }
}

}  // namespace acissweeptest
