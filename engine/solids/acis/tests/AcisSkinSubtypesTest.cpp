#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AcisFile.h"
#include "AcisSubtype.h"
#include "AcisSubtypeRoundTrip.h"
#include "AcisTestFiles.h"

namespace acisskinsubtypestest {

using acissubtyperoundtrip::convertSubtype;
using acissubtyperoundtrip::document;
using acissubtyperoundtrip::surfaceRecord;

const std::string kSkinLine = "straight 0 0 0 1 0 0 F 0 F 1";
const std::string kSkinPlane = "plane 0 0 0 0 0 1 1 0 0 forward_v I I I I";
// A parameter curve on the plane: the segment (0,0)-(1,1).
const std::string kSkinPcurve =
    "pcurve forward { exppc nubs 1 open 2 0 1 1 1 0 0 1 1 0 " + kSkinPlane + " } 0 0";
const std::string kSkinPcurveLong =
    "pcurve forward { exp_par_cur nubs 1 open 2 0 1 1 1 0 0 1 1 0 " + kSkinPlane + " } 0 0";

// A section curve as a file of the version holds it: the five values (d1 .. d4, d0), the
// section (below 21200 its curve alone), the vector, the surface below 21200, the value, the
// law from 400 and the parameter curve from 600.
std::string skinSectionCurve(int32_t version, const std::string& surface = kSkinPlane,
                             const std::string& pcurve = "") {
  std::string text = "1 2 3 4 5 ";
  if (version < 21200)
    text += kSkinLine;
  else if (version < 21500)
    text += "1 " + kSkinLine + " 211 0 0 0 0 0 0 0 null_curve 0";
  else
    text += "1 1 " + kSkinLine + " null_surface nullbs F 211 0 0 0 0 0 0 0 null_curve 0 -1";
  text += " 0 0 1";
  if (version < 21200) text += " " + surface;
  text += " 0.5";
  // Strings carry their "@" from 7.0.
  if (version >= 400) text += version >= 700 ? " @3 X*2 0" : " 3 X*2 0";
  if (version >= 600)
    text += " " + (!pcurve.empty() ? pcurve : version >= 21200 ? kSkinPcurveLong : kSkinPcurve);
  return text;
}

struct SkinCase {
  const char* what;
  int32_t from;
  std::string subtype;  // at version from
  int32_t to;
  std::string written;  // the subtype at version to
};

TEST(AcisSkinSubtypes, FieldsFollowTheVersion) {
  const std::string ranges = "F 0 F 1 F 0 F 6";
  const std::string none = "none " + ranges + " OPEN PERIODIC NON_SINGULAR NON_SINGULAR";
  const std::string discontinuities = " 0 0 0 0 0 0";
  const std::string definitions = " 1 straight 0 0 0 0 1 0 F 0 F 2 ";
  const SkinCase cases[] = {
      {"a 2.01 skin has no flags; at 2.02 it gains them", 201,
       "skinsur 1 " + skinSectionCurve(201) + " " + ranges, 202,
       "{ skinsur FALSE ISO SKIN 1 " + skinSectionCurve(201) + " " + ranges + " }"},
      {"flags, law and definitions at 4.0", 400,
       "skinsur TRUE ARC PERPENDICULAR 1 " + skinSectionCurve(400) + definitions + ranges +
           discontinuities,
       400,
       "{ skinsur TRUE ARC PERPENDICULAR 1 " + skinSectionCurve(400) + definitions + ranges +
           discontinuities + " }"},
      {"down to 3.0 the law and definitions go", 400,
       "skinsur TRUE ISO SKIN 1 " + skinSectionCurve(400) + definitions + ranges + discontinuities,
       300,
       "{ skinsur TRUE ISO SKIN 1 " + skinSectionCurve(300) + " " + ranges + discontinuities +
           " }"},
      {"from 6.0 the section's parameter curve, from 5.0 the base", 700,
       "skinsur FALSE ARC SKIN 1 " + skinSectionCurve(700) + definitions + none + discontinuities,
       700,
       "{ skinsur FALSE ARC SKIN 1 " + skinSectionCurve(700) + definitions + none +
           discontinuities + " }"},
      {"up to 21200 the section drops its surface", 700,
       "skinsur FALSE ARC SKIN 1 " + skinSectionCurve(700) + definitions + none + discontinuities,
       21200,
       "{ skin_spl_sur 20900 FALSE ARC SKIN 1 " + skinSectionCurve(21200) + definitions + none +
           discontinuities + " }"},
      {"a null surface of 21200 written to 20800", 21200,
       "skin_spl_sur 20900 FALSE ARC SKIN 1 " + skinSectionCurve(21200) + definitions + none +
           discontinuities,
       20800,
       "{ skinsur FALSE ARC SKIN 1 " + skinSectionCurve(20800, "null_surface") + definitions +
           none + discontinuities + " }"},
      {"the form flag from 21500", 21500,
       "skin_spl_sur 20900 TRUE ISO SKIN 1 " + skinSectionCurve(21500) + definitions + none +
           discontinuities + " T",
       22300,
       "{ skin_spl_sur 20900 TRUE ISO SKIN 1 " + skinSectionCurve(21500) + definitions + none +
           discontinuities + " T }"},
      {"the parameter-curve word in any case", 700,
       "skinsur FALSE ISO SKIN 1 " + skinSectionCurve(700, kSkinPlane, "NULL_PCurve") + " 0 " +
           none + discontinuities,
       21800,
       "{ skin_spl_sur 20900 FALSE ISO SKIN 1 " +
           skinSectionCurve(21800, kSkinPlane, "null_pcurve") + " 0 " + none + discontinuities +
           " F }"},
  };
  for (const SkinCase& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      EXPECT_EQ(convertSubtype(c.from, surfaceRecord(c.subtype, c.from), c.to), c.written);
    } catch (const ACIS::ABException& e) {
      ADD_FAILURE() << "code " << e.code() << " " << e.message();
    }
  }
}

// What a file cannot hold is refused, and the subtype is then kept as its tokens: a count of
// section curves or definitions beyond the bytes that remain (or negative), an unknown
// parameter-curve word.
TEST(AcisSkinSubtypes, RefusesCountsAndWordsTheFileCannotHold) {
  const std::string base =
      " none F 0 F 1 F 0 F 6 OPEN PERIODIC NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0";
  const struct {
    const char* what;
    std::string subtype;
    bool understood;
  } cases[] = {
      {"a plain skin", "skinsur FALSE ISO SKIN 1 " + skinSectionCurve(700) + " 0" + base, true},
      {"sections beyond the bytes",
       "skinsur FALSE ISO SKIN 2000000000 " + skinSectionCurve(700) + " 0" + base, false},
      {"negative sections", "skinsur FALSE ISO SKIN -1 0" + base, false},
      {"definitions beyond the bytes",
       "skinsur FALSE ISO SKIN 1 " + skinSectionCurve(700) + " 2147483647" + base, false},
      {"an unknown parameter-curve word",
       "skinsur FALSE ISO SKIN 1 " + skinSectionCurve(700, kSkinPlane, "ppcurve") + " 0" + base,
       false},
      {"an unknown flag word", "skinsur MAYBE ISO SKIN 0 0" + base, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ACIS::File file;
    EXPECT_TRUE(acistestfiles::read(file, document(700, surfaceRecord(c.subtype))));
    EXPECT_EQ(file.subtypesUnderstood(), c.understood);
  }
}

// A law whose text holds a record or subtype bound is kept from 7.0, where strings are marked;
// an older file could not be read back, so writing one there is refused.
TEST(AcisSkinSubtypes, ALawTextWithBoundsIsNotWrittenBefore700) {
  std::string curve = skinSectionCurve(700);
  curve.replace(curve.find("@3 X*2"), 6, "@3 #{}");
  const std::string subtype = "skinsur FALSE ISO SKIN 1 " + curve +
                              " 0 none F 0 F 1 F 0 F 6 OPEN PERIODIC NON_SINGULAR NON_SINGULAR "
                              "0 0 0 0 0 0";
  EXPECT_EQ(convertSubtype(700, surfaceRecord(subtype), 700), "{ " + subtype + " }");
  ACIS::File file;
  ASSERT_TRUE(acistestfiles::read(file, document(700, surfaceRecord(subtype))));
  for (const int32_t version : {400, 600}) {
    try {
      acistestfiles::write(file, version);
      ADD_FAILURE() << "written at " << version;
    } catch (const ACIS::ABException& e) {
      EXPECT_EQ(e.code(), 10);
    }
  }
  EXPECT_NE(acistestfiles::write(file, 21800).find("@3 #{}"), std::string::npos);
}

// The spring curve's edge side: a word of three from 21200, before it "left" or "right", where
// "middle" becomes "left".
TEST(AcisSkinSubtypes, SpringSideBelow21200HasTwoWords) {
  const std::string core =
      "none F 0 F 2 OPEN null_surface null_surface nullbs nullbs F 0 F 2 0 0 0";
  const auto record = [&](const std::string& subtype) {
    return "intcurve-curve $-1 -1 $-1 forward { " + subtype + " } I I #";
  };
  const struct {
    const char* side;
    const char* old;
    const char* back;
  } cases[] = {{"left", "left", "left"}, {"middle", "left", "left"}, {"right", "right", "right"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.side);
    const std::string now = "spring_int_cur " + core + " 0 " + c.side;
    EXPECT_EQ(convertSubtype(21200, record(now), 21200), "{ " + now + " }");
    const std::string old = "blndsprngcur " + core + " " + c.old;
    EXPECT_EQ(convertSubtype(21200, record(now), 20800), "{ " + old + " }");
    EXPECT_EQ(convertSubtype(20800, record(old), 21200),
              "{ spring_int_cur " + core + " 0 " + c.back + " }");
  }
}

// The intersection curves of the same Part: short names below 21200, long ones from it, and the
// fields each adds after the core.
TEST(AcisSkinSubtypes, SilhouetteAndSurfaceCurvesKeepTheirFields) {
  const std::string core =
      "none F 0 F 2 OPEN null_surface null_surface nullbs nullbs F 0 F 2 0 0 0";
  const auto record = [&](const std::string& subtype) {
    return "intcurve-curve $-1 -1 $-1 forward { " + subtype + " } I I #";
  };
  const SkinCase cases[] = {
      {"a silhouette's vector and value", 21200, "para_silh_int_cur " + core + " 0 0 1 0 2.5",
       20800, "{ parasil " + core + " 0 1 0 2.5 }"},
      {"and back", 20800, "parasil " + core + " 0 1 0 2.5", 21500,
       "{ para_silh_int_cur 21500 " + core + " 0 0 1 0 2.5 }"},
      {"a surface curve on the first surface", 700, "surfcur " + core + " surf1", 21200,
       "{ surf_int_cur " + core + " 0 surf1 }"},
      {"on the second", 21200, "surf_int_cur " + core + " 0 surf2", 700,
       "{ surfcur " + core + " surf2 }"},
  };
  for (const SkinCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(convertSubtype(c.from, record(c.subtype), c.to), c.written);
  }
}

}  // namespace acisskinsubtypestest
namespace acisskinsubtypestest {

// A subtype of a name no table holds has no fields and keeps its name for every version; an
// unknown parameter-curve word of a section is reported to a strict sink.
TEST(AcisSkinSubtypes, UnknownNamesAreKeptOrReported) {
  const std::unique_ptr<ACIS::SUBTYPE_OBJECT> unknown = ACIS::createSubtype(nullptr, "mystery_cur");
  ASSERT_NE(dynamic_cast<ACIS::SubUnknown*>(unknown.get()), nullptr);
  for (const int32_t version : {700, 21200, 22300})
    EXPECT_EQ(unknown->subtypeName(version), "mystery_cur");
  const std::string record = "intcurve-curve $-1 -1 $-1 forward { mystery_cur } I I #";
  ACIS::File file;
  ASSERT_TRUE(acistestfiles::read(file, document(700, record)));
  const std::string tokens =
      acissubtyperoundtrip::recordTokens(acistestfiles::write(file, 21800));
  EXPECT_NE(tokens.find("{ mystery_cur }"), std::string::npos) << tokens;

  const std::string skin = "skinsur FALSE ISO SKIN 1 " +
                           skinSectionCurve(700, kSkinPlane, "PPcurve") +
                           " 0 none F 0 F 1 F 0 F 6 OPEN PERIODIC NON_SINGULAR NON_SINGULAR "
                           "0 0 0 0 0 0";
  const std::string bytes = document(700, surfaceRecord(skin));
  ACIS::File strict;
  strict.clock = acistestfiles::fixedTime;
  ACIS::ABAuditInfo sink;
  sink.strict = true;
  ASSERT_TRUE(strict.readFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                   nullptr, 1, &sink, false));
  EXPECT_EQ(sink.messages, std::vector<std::string>{"Unknown entity PPcurve"});
}

}  // namespace acisskinsubtypestest
