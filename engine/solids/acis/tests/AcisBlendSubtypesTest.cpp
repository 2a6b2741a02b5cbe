#include "AcisBlendSubtypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "AcisBlendSupportAdapter.h"
#include "AcisBlendSupports.h"
#include "AcisBspline.h"
#include "AcisFile.h"
#include "AcisOffsetTaperSubtypes.h"
#include "AcisStreams.h"
#include "AcisSubtype.h"
#include "AcisSurfaceAdapters.h"
#include "AcisTestFiles.h"
#include "KvGeEntityKind.h"
#include "KvGeNotImplemented.h"
#include "KvGeParamInterval.h"
#include "KvGePointOnSurface.h"
#include "KvGeTolerance.h"

namespace acisblendsubtypestest {

using ACIS::ABException;
using ACIS::File;
using acistestfiles::read;
using acistestfiles::write;

std::string blendTokens(const std::string& text) {
  const size_t start = text.find("body");
  std::istringstream in(text.substr(start == std::string::npos ? 0 : start));
  std::string token, all;
  while (in >> token)
    all += (all.empty() ? "" : " ") + token;
  return all;
}

std::string blendDocument(int32_t version, const std::string& subtype) {
  std::string header = std::to_string(version) + " 0 1 0 \r\n" +
                       (version >= 700 ? "@1 a @1 b @1 c \r\n" : "1 a 1 b 1 c \r\n") +
                       "1 1e-07 1e-10 \r\n";
  if (version >= 20800) header += "asmheader $-1 -1 @12 208.0.4.7009 #\r\n";
  return header + "body $-1 -1 $-1 $-1 $-1 $-1 #\r\nspline-surface $-1 -1 $-1 forward { " +
         subtype + " } I I I I #\r\n" +
         (version >= 21800 ? "End-of-ASM-data \r\n" : "End-of-ACIS-data \r\n");
}

// The subtype's tokens in a written document: from its name to its closing brace.
std::string blendSubtype(const std::string& text) {
  const std::string tokens = blendTokens(text);
  const size_t open = tokens.find("{ ");
  const size_t close = tokens.rfind(" }");
  if (open == std::string::npos || close == std::string::npos) return "(no subtype) " + tokens;
  return tokens.substr(open + 2, close - open - 2);
}

ACIS::SUBTYPE_OBJECT* blendSubtypeObject(const File& file) {
  for (int32_t i = 0; i < file.recordCount(); ++i) {
    const auto* record = dynamic_cast<const ACIS::TableRecord*>(file.recordAt(i));
    if (!record) continue;
    for (size_t f = 0; f < record->schema().fields.size(); ++f) {
      const ACIS::FieldValue& v = record->field(f);
      if (v.extra && v.extra->subtype) return v.extra->subtype;
    }
  }
  return nullptr;
}

// Reads the text, writes it in the binary form of the same version, reads that and writes text
// again: the object's writer must give the text back token for token.
void expectBinaryRoundTrip(int32_t version, const std::string& subtype) {
  const std::string text = blendDocument(version, subtype);
  File file;
  ASSERT_TRUE(read(file, text)) << subtype;
  ASSERT_TRUE(file.subtypesUnderstood());
  File binary;
  ASSERT_TRUE(read(binary, write(file, ACIS::kWordBinary | version)));
  EXPECT_EQ(blendSubtype(write(binary, version)), blendSubtype(text));
}

const std::string kPatch =
    "full nubs 1 1 open open none none 2 2 0 1 1 1 0 1 1 1 0 0 0 1 0 0 0 1 0 1 1 0 0 0 0 0 0 0 0";
const std::string kNoApprox =
    "none F 0 F 1 F 0 F 2 OPEN OPEN NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0";
const std::string kPlaneZ = "plane 0 0 0 0 0 1 1 0 0 forward_v I I I I";
const std::string kPlaneX = "plane 0 0 0 1 0 0 0 1 0 forward_v I I I I";
const std::string kSpineY = "straight 0 0 0 0 1 0 I I";

std::string support(bool longName, const std::string& plane, const std::string& tail) {
  return (longName ? "@21 blend_support_surface " : "@11 blendsupsur ") + plane +
         " null_curve nullbs 0 0 0" + tail;
}

// A rolling-ball blend between the planes z = 0 and x = 0 along the y axis, at 21500.
std::string rbBlend21500(const std::string& count, const std::string& base) {
  return "rb_blend_spl_sur 20900 " + support(true, kPlaneZ, " nullbs 0 nullbs") + " " +
         support(true, kPlaneX, " nullbs 1 2 3 4 5 6 nullbs") + " " + kSpineY + " 1 -1 " + count +
         " F 0 F 1 F 0 F 2 7 0.5 0.25 8 " + base + " T 1 2 3";
}

TEST(AcisBlendSubtypes, RadiusCountsCarryTheirRadiiAndTheOneRadiusWordIsWrittenSingle) {
  struct Case {
    const char* count;
    const char* written;
    const ACIS::Var_Radius* (*first)(const ACIS::Blend_spl_sur&);
    bool hasFirst, hasSecond;
  } cases[] = {
      {"no_radius", "no_radius", nullptr, false, false},
      {"one_radius two_ends uncalibrated 0 0 1 1 circular",
       "single_radius two_ends uncalibrated 0 0 1 1 circular", nullptr, true, false},
      {"single_radius fixed_width calibrated 1 2 0.5 thumbweights 0.25 0.75",
       "single_radius fixed_width calibrated 1 2 0.5 thumbweights 0.25 0.75", nullptr, true, false},
      {"two_radii TWO_ENDS uncalibrated 0 0 1 2 two_ends uncalibrated 0 0 3 4 rnd_chamfer radius "
       "two_ends uncalibrated 0 0 5 6",
       "two_radii two_ends uncalibrated 0 0 1 2 two_ends uncalibrated 0 0 3 4 rounded_chamfer "
       "radius two_ends uncalibrated 0 0 5 6",
       nullptr, true, true},
      {"single_radius elliptical uncalibrated 0 0 1 2 3 4 5 6 right rot_ellipse",
       "single_radius elliptical uncalibrated 0 0 1 2 3 4 5 6 right rotated_ellipse", nullptr, true,
       false},
      {"single_radius functional uncalibrated 0 0 nullbs g2_continuous",
       "single_radius functional uncalibrated 0 0 nullbs g2_continuous", nullptr, true, false},
      {"single_radius edge_offset uncalibrated 0 0 0.5 chamfer",
       "single_radius edge_offset uncalibrated 0 0 0.5 chamfer", nullptr, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    File file;
    ASSERT_TRUE(read(file, blendDocument(21500, rbBlend21500(c.count, kNoApprox))));
    const auto* blend = dynamic_cast<const ACIS::Rb_Blend_spl_sur*>(blendSubtypeObject(file));
    ASSERT_NE(blend, nullptr);
    EXPECT_EQ(blend->radius() != nullptr, c.hasFirst);
    EXPECT_EQ(blend->secondRadius() != nullptr, c.hasSecond);
    EXPECT_EQ(blend->support1->offsetDistance, 1.0);
    EXPECT_EQ(blend->support2->offsetDistance, 1.0);
    // Through the binary form and back the words are the written ones.
    File binary;
    ASSERT_TRUE(read(binary, write(file, ACIS::kWordBinary | 21500)));
    EXPECT_EQ(blendSubtype(write(binary, 21500)), rbBlend21500(c.written, kNoApprox));
  }
}

TEST(AcisBlendSubtypes, TheBlendIsWrittenForEachVersionRow) {
  File file;
  ASSERT_TRUE(read(file, blendDocument(21500, rbBlend21500("no_radius", kPatch))));
  struct Case {
    int32_t version;
    std::string body;
  } cases[] = {
      {21200, "rb_blend_spl_sur 20900 " + support(true, kPlaneZ, " nullbs 0 nullbs") + " " +
                  support(true, kPlaneX, " nullbs 1 2 3 4 5 6 nullbs") + " " + kSpineY +
                  " 1 -1 no_radius F 0 F 1 F 0 F 2 7 0.5 0.25 8 " + kPatch + " 1 2 3"},
      {20800, "rbblnsur " + support(false, kPlaneZ, "") + " " + support(false, kPlaneX, "") + " " +
                  kSpineY + " 1 -1 no_radius F 0 F 1 F 0 F 2 7 0.5 0.25 8 " + kPatch},
      // Below 500 the base's ranges stand round the cross range, with the closures.
      {400,
       "rbblnsur 11 blendsupsur plane 0 0 0 0 0 1 1 0 0 forward_v I I I I null_curve nullbs "
       "0 0 0 11 blendsupsur plane 0 0 0 1 0 0 0 1 0 forward_v I I I I null_curve nullbs 0 0 "
       "0 " +
           kSpineY + " 1 -1 no_radius F 0 F 1 F 0 F 1 F 0 F 1 0 0 F 0 F 2 7 0.5 0.25 8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    const std::string written = write(file, c.version);
    EXPECT_EQ(blendSubtype(written), c.body);
    // What was written reads back and writes the same again.
    File back;
    ASSERT_TRUE(read(back, written));
    EXPECT_EQ(blendSubtype(write(back, ACIS::kWordBinary | c.version).empty() ? "" : written),
              blendSubtype(written));
    File binary;
    ASSERT_TRUE(read(binary, write(back, ACIS::kWordBinary | c.version)));
    EXPECT_EQ(blendSubtype(write(binary, c.version)), c.body);
  }
}

TEST(AcisBlendSubtypes, OldVersionsTakeTheSpineRangeFromTheSpine) {
  // Nothing bounded: spine, v range and the ellipse's own range; the ellipse runs 0 to 2 pi.
  const std::string body =
      "rb_blend_spl_sur 20900 " + support(true, kPlaneZ, " nullbs 0 nullbs") + " " +
      support(true, kPlaneX, " nullbs 0 nullbs") +
      " ellipse 0 0 0 0 0 1 1 0 0 1 I I 1 1 no_radius I I I I 0 0 0 0 none F 0 F 1 I I OPEN OPEN "
      "NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0 F 0 0 0";
  File file;
  ASSERT_TRUE(read(file, blendDocument(21500, body)));
  ASSERT_TRUE(file.subtypesUnderstood());
  const std::string at400 = blendSubtype(write(file, 400));
  // u range (from the cross range, itself from u), cross range, v range, closures, spine range.
  EXPECT_NE(at400.find("no_radius F 0 F 1 F 0 F 1 F 0 F 6.2831853071795862 0 0 F 0 F "
                       "6.2831853071795862 0 0 0 0"),
            std::string::npos)
      << at400;
  // The blend keeps its own ranges: a later write of the newer version is unchanged.
  File binary;
  ASSERT_TRUE(read(binary, write(file, ACIS::kWordBinary | 21500)));
  EXPECT_EQ(blendSubtype(write(binary, 21500)), body);
}

TEST(AcisBlendSubtypes, SupportNamesAreCaseSensitiveAndRadiusWordsAreNot) {
  File upper;
  std::string body = rbBlend21500("no_radius", kNoApprox);
  body.replace(body.find("blend_support_surface"), 21, "BLEND_SUPPORT_SURFACE");
  // The document keeps the subtype as its tokens: no object could read it.
  ASSERT_TRUE(read(upper, blendDocument(21500, body)));
  EXPECT_FALSE(upper.subtypesUnderstood());
  // Read as an object alone the unknown support throws code 6.
  const std::string fields = body.substr(body.find("@21"));
  std::string prefixed = fields;
  ACIS::Rb_Blend_spl_sur blend(nullptr);
  ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(prefixed.data()), prefixed.size(),
                             21500);
  try {
    blend.readFields(in);
    FAIL() << "read";
  } catch (const ABException& e) {
    EXPECT_EQ(e.code(), 6);
  }
  File radius;
  ASSERT_TRUE(read(radius, blendDocument(21500, rbBlend21500("single_radius FIXED_WIDTH "
                                                             "calibrated 1 2 0.5 circular",
                                                             kNoApprox))));
  EXPECT_TRUE(radius.subtypesUnderstood());
}

TEST(AcisBlendSubtypes, NamesByVersion) {
  // One row per class: the subtype read at 21500, its name written at each version.
  const std::string blendFields =
      support(true, kPlaneZ, " nullbs 0 nullbs") + " " +
      support(true, kPlaneX, " nullbs 0 nullbs") + " " + kSpineY +
      " 1 1 single_radius edge_offset uncalibrated 0 0 0.5 circular F 0 F 1 F 0 "
      "F 2 0 0 0 0 " +
      kPatch + " F 0 0 0";
  std::string twoEndsFields = blendFields;
  twoEndsFields.replace(twoEndsFields.find("edge_offset uncalibrated 0 0 0.5"), 32,
                        "two_ends uncalibrated 0 0 0.5 1");
  struct Case {
    std::string body;
    std::vector<std::pair<int32_t, const char*>> names;
  } cases[] = {
      {"VBL_SURF 20900 1 deg non_cross 0 0 0 non_smooth non_smooth 0 0 0 0 1 0 0 0 1 0 5 0.001",
       {{21500, "VBL_SURF"},
        {21200, "VBL_SURF"},
        {20800, "vertexblendsur"},
        {700, "vertexblendsur"}}},
      {"g2_blend_spl_sur 21700 1.5 2.5 " + blendFields,
       {{21500, "g2_blend_spl_sur"},
        {21200, "g2_blend_spl_sur"},
        {20800, "exactsur"},
        {700, "exactsur"}}},
      {"sum_spl_sur 20900 " + kSpineY + " straight 0 0 0 1 0 0 I I 0 0 0 " + kPatch + " F",
       {{21500, "sum_spl_sur"}, {21200, "sum_spl_sur"}, {20800, "sumsur"}, {400, "sumsur"}}},
      {"sub_spl_sur 20900 F 0 F 1 F 0 F 1 " + kPlaneZ, {{21500, "sub_spl_sur"}, {20800, "subsur"}}},
      // An edge-offset radius has no form below 20800: the surface-surface blend is exact there.
      {"srf_srf_v_bl_spl_sur 20900 " + blendFields +
           " null_curve convex rb_envelope I I nullbs nullbs",
       {{21500, "srf_srf_v_bl_spl_sur"},
        {21200, "srf_srf_v_bl_spl_sur"},
        {20800, "exactsur"},
        {700, "exactsur"}}},
      {"srf_srf_v_bl_spl_sur 20900 " + twoEndsFields +
           " null_curve convex rb_envelope I I nullbs nullbs",
       {{21500, "srf_srf_v_bl_spl_sur"}, {20800, "srfsrfblndsur"}, {700, "srfsrfblndsur"}}},
      {"varblendsplsur 20900 " + blendFields + " null_curve concave rb_snapshot I I nullbs nullbs",
       {{21500, "varblendsplsur"}, {20800, "varblendsplsur"}}},
      {"sss_blend_spl_sur 21200 " + blendFields + " @19 blend_support_curve null_surface " +
           kSpineY + " nullbs 0 0 0 nullbs 0 nullbs",
       {{21500, "sss_blend_spl_sur"}, {21200, "sss_blend_spl_sur"}, {20800, "exactsur"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 30));
    File file;
    ASSERT_TRUE(read(file, blendDocument(21500, c.body)));
    ASSERT_TRUE(file.subtypesUnderstood());
    for (const auto& [version, name] : c.names) {
      SCOPED_TRACE(version);
      const std::string written = write(file, version);
      const std::string subtype = blendSubtype(written);
      EXPECT_EQ(subtype.substr(0, subtype.find(' ')), name);
      File back;
      EXPECT_TRUE(read(back, written));
    }
    expectBinaryRoundTrip(21500, c.body);
  }
}

TEST(AcisBlendSubtypes, AnEdgeOffsetRadiusIsRefusedBelowItsVersionByOtherBlends) {
  const std::string body =
      "varblendsplsur 20900 " + support(true, kPlaneZ, " nullbs 0 nullbs") + " " +
      support(true, kPlaneX, " nullbs 0 nullbs") + " " + kSpineY +
      " 1 1 single_radius edge_offset uncalibrated 0 0 0.5 circular F 0 F 1 F 0 F 2 0 0 0 0 " +
      kPatch + " F 0 0 0 null_curve convex rb_envelope I I nullbs nullbs";
  File file;
  ASSERT_TRUE(read(file, blendDocument(21500, body)));
  const auto* blend = dynamic_cast<const ACIS::Blend_spl_sur*>(blendSubtypeObject(file));
  ASSERT_NE(blend, nullptr);
  // The blend says so before anything is written: below 20801 it cannot stand as it is.
  EXPECT_TRUE(blend->collectMatching(20800));
  EXPECT_FALSE(blend->collectMatching(21200));
  try {
    write(file, 700);
    FAIL() << "written";
  } catch (const ABException& e) {
    EXPECT_EQ(e.code(), 10);
  }
  // The document is unchanged: it still writes at its own version.
  File binary;
  ASSERT_TRUE(read(binary, write(file, ACIS::kWordBinary | 21500)));
  EXPECT_EQ(blendSubtype(write(binary, 21500)), body);
}

TEST(AcisBlendSubtypes, TheSurfaceSurfaceBlendFallsBackWithNothingToTakeBack) {
  const std::string body =
      "srf_srf_v_bl_spl_sur 20900 " + support(true, kPlaneZ, " nullbs 0 nullbs") + " " +
      support(true, kPlaneX, " nullbs 0 nullbs") + " " + kSpineY +
      " 1 1 single_radius edge_offset uncalibrated 0 0 0.5 circular F 0 F 1 F 0 F 2 0 0 0 0 " +
      kPatch + " F 0 0 0 null_curve convex rb_envelope I I nullbs nullbs";
  File file;
  ASSERT_TRUE(read(file, blendDocument(21500, body)));
  // It can stand at any version, as itself or as an exact surface.
  const auto* blend = dynamic_cast<const ACIS::Blend_spl_sur*>(blendSubtypeObject(file));
  ASSERT_NE(blend, nullptr);
  EXPECT_FALSE(blend->collectMatching(700));
  EXPECT_TRUE(blend->partsNeedNewer(700, 0));
  const std::string at700 = write(file, 700);
  // Exactly an exact surface on the blend's approximation, as an old reader reads it.
  EXPECT_EQ(blendSubtype(at700), "exactsur " + kPatch + " F 0 F 1 F 0 F 1");
  File back;
  ASSERT_TRUE(read(back, at700));
  ASSERT_NE(blendSubtypeObject(back), nullptr);
  EXPECT_NE(blendSubtypeObject(back)->surfaceApproximation(), nullptr);
  // 20800 is still below the versions that hold edge offsets; 21200 holds them.
  EXPECT_EQ(blendSubtype(write(file, 20800)), "exactsur " + kPatch + " F 0 F 1 F 0 F 1");
  EXPECT_EQ(blendSubtype(write(file, 21200)).substr(0, 21), "srf_srf_v_bl_spl_sur ");
}

TEST(AcisBlendSubtypes, CrossSectionFormsWithoutDataAreTheirWordAlone) {
  // Every form a solid can hold is written, none refused.
  for (const char* form : {"circular", "rot_ellipse", "g2_continuous", "chamfer"}) {
    for (const int32_t version : {106, 200, 700}) {
      SCOPED_TRACE(std::string(form) + " " + std::to_string(version));
      ACIS::Var_Cross_Section section(nullptr);
      const std::string text = form;
      ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                 version);
      section.readFields(in);
      std::string out;
      ACIS::AUXStreamOutTextKV writer(out, version, 1e-7);
      section.writeFields(writer);
      const std::string expected = std::string(form) == "rot_ellipse" ? "rotated_ellipse" : form;
      EXPECT_EQ(blendTokens("body " + out), "body " + expected);
    }
  }
}

TEST(AcisBlendSubtypes, BoundaryGeometriesByVersion) {
  // The vertex blend's boundaries: numeric names below 200, no prefix flags at 105, the circle's
  // integer tail at 106.
  struct Case {
    int32_t version;
    std::string body;
  } cases[] = {
      {21500,
       "VBL_SURF 20900 5 CIRCLE cross 0 0 1 smooth non_smooth 0.5 straight 0 0 0 1 0 0 "
       "I I torus 1 2 3 0.5 0.25 forward plane non_cross 1 0 0 non_smooth smooth 0.25 0 0 1 "
       "3 4 null_curve pcurve cross 0 0 0 smooth smooth 1 " +
           kPlaneZ +
           " nullbs reversed 2 deg non_cross 0 0 0 non_smooth non_smooth 0 1 2 3 4 5 6 7 8 9 "
           "exact cross 0 1 0 smooth smooth 3 null_curve " +
           kSpineY + " 7 0.001"},
      {700,
       "vertexblendsur 2 circle cross 0 0 1 smooth non_smooth 0.5 straight 0 0 0 1 0 0 "
       "I I pipe nullbs forward 4 0.5 0.25 reversed circle cross 0 0 1 smooth non_smooth 0.5 "
       "straight 0 0 0 1 0 0 I I given_twist 1 2 3 4 5 6 0.5 0.25 forward 0 0.001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    std::string expected = c.body;
    const size_t capital = expected.find("CIRCLE");
    if (capital != std::string::npos) expected.replace(capital, 6, "circle");
    File file;
    ASSERT_TRUE(read(file, blendDocument(c.version, c.body)));
    File binary;
    ASSERT_TRUE(read(binary, write(file, ACIS::kWordBinary | c.version)));
    EXPECT_EQ(blendSubtype(write(binary, c.version)), expected);
    const auto* vbl = dynamic_cast<const ACIS::Vbl_spl_sur*>(blendSubtypeObject(binary));
    ASSERT_NE(vbl, nullptr);
    EXPECT_EQ(vbl->base.fitTolerance, 0.001);
  }
  // At 106 the circle has its integer tail in place of the surface kind and the reverse word;
  // below 200 the names are numbers (and the logicals 1 and 0). The kinds' own data have no
  // place there, so they are those an older file reads.
  File file;
  ASSERT_TRUE(read(file, blendDocument(700,
                                       "vertexblendsur 2 circle cross 0 0 1 smooth non_smooth 0.5 "
                                       "straight 0 0 0 1 0 0 I I pipe nullbs forward 0 0.5 0.25 "
                                       "reversed circle cross 0 0 1 smooth non_smooth 0.5 straight "
                                       "0 0 0 1 0 0 I I given_twist 0 0 0 0 0 0 0.5 0.25 forward 0 "
                                       "0.001")));
  const std::string at106 = write(file, 106);
  const std::string body106 =
      "vertexblendsur 2 2 1 0 0 1 1 0 0.5 straight 0 0 0 1 0 0 0 0 0 0.5 0.25 0 2 1 0 0 1 1 0 0.5 "
      "straight 0 0 0 1 0 0 0 0 0 0.5 0.25 0 0 0.001";
  EXPECT_EQ(blendSubtype(at106), body106);
  File old;
  ASSERT_TRUE(read(old, at106));
  ASSERT_TRUE(old.subtypesUnderstood());
  File binary;
  ASSERT_TRUE(read(binary, write(old, ACIS::kWordBinary | 106)));
  EXPECT_EQ(blendSubtype(write(binary, 106)), body106);
}

TEST(AcisBlendSubtypes, TheAuditJudgesRangesOfSurfacesThatHoldThemAndLeavesTheVertexBlend) {
  // The vertex blend holds no ranges at all, so it has none that could be invalid; a sub-range
  // surface is its ranges, and the audit judges them.
  struct Case {
    const char* what;
    std::string body;
    int32_t errors;
  } cases[] = {
      {"a vertex blend",
       "VBL_SURF 20900 1 deg non_cross 0 0 0 non_smooth non_smooth 0 0 0 0 1 0 0 0 1 0 5 0.001",
       0},
      {"a vertex blend without boundaries", "VBL_SURF 20900 0 5 0.001", 0},
      {"a bounded sub-range surface", "sub_spl_sur 20900 F 0.25 F 0.5 F 0 F 0.5 " + kPlaneZ, 0},
      {"an unbounded sub-range surface", "sub_spl_sur 20900 I I F 0 F 0.5 " + kPlaneZ, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    File file;
    ASSERT_TRUE(read(file, blendDocument(21500, c.body)));
    ASSERT_TRUE(file.subtypesUnderstood());
    ACIS::ABAuditInfo sink;
    file.auditAndFix(sink);
    EXPECT_EQ(sink.errors, c.errors);
    EXPECT_EQ(sink.messages.size(), size_t(c.errors));
  }
}

// A surface holding a curve that no version up to 7.0 can hold (a law curve the modeller marks
// as a trail) says so, whichever curve or definition of it holds that one: the old-version
// writer then converts its face.
TEST(AcisBlendSubtypes, SurfacesDefinedByCurvesAskTheirCurvesWhetherAVersionHoldsThem) {
  const std::string trail =
      "intcurve forward { lawintcur full nubs 1 open 2 0 1 1 1 0 0 0 0 1 0 0 null_surface "
      "null_surface nullbs nullbs F 0 F 1 0 0 0 @6 MTRAIL 0 0 } F 0 F 1";
  const std::string line = "straight 0 0 0 0 1 0 I I";
  const auto sum = [&](const std::string& first, const std::string& second) {
    return "sumsur " + first + " " + second + " 0 0 0 " + kNoApprox;
  };
  const auto blend = [&](const std::string& spine) {
    return "rbblnsur " + support(false, kPlaneZ, "") + " " + support(false, kPlaneX, "") + " " +
           spine + " 1 -1 no_radius F 0 F 1 F 0 F 2 7 0.5 0.25 8 " + kPatch;
  };
  struct Case {
    const char* what;
    std::string body;
    bool matches;
  } cases[] = {
      {"a sum of lines", sum(line, line), false},
      {"a sum of a trail first", sum(trail, line), true},
      {"a sum of a trail second", sum(line, trail), true},
      {"a sub-range of a sum of lines",
       "subsur F 0 F 1 F 0 F 1 spline forward { " + sum(line, line) + " } I I I I", false},
      {"a sub-range of a sum of a trail",
       "subsur F 0 F 1 F 0 F 1 spline forward { " + sum(line, trail) + " } I I I I", true},
      {"a tube about a line", "tubesur " + kNoApprox + " 0.5 " + line, false},
      {"a tube about a trail", "tubesur " + kNoApprox + " 0.5 " + trail, true},
      {"a pipe along a line", "pipesur 0.5 " + line + " " + line + " I I " + kNoApprox, false},
      {"a pipe along a trail", "pipesur 0.5 " + trail + " " + line + " I I " + kNoApprox, true},
      {"a pipe of a trail reference", "pipesur 0.5 " + line + " " + trail + " I I " + kNoApprox,
       true},
      {"a blend along a line", blend(line), false},
      {"a blend along a trail", blend(trail), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    File file;
    ASSERT_TRUE(read(file, blendDocument(700, c.body)));
    ASSERT_TRUE(file.subtypesUnderstood());
    const ACIS::SUBTYPE_OBJECT* subtype = blendSubtypeObject(file);
    ASSERT_NE(subtype, nullptr);
    EXPECT_EQ(subtype->collectMatching(700), c.matches);
  }
}

TEST(AcisBlendSubtypes, ABoundaryCountBeyondTheInputIsRefused) {
  File file;
  ASSERT_TRUE(read(file, blendDocument(21500,
                                       "VBL_SURF 20900 2000000000 deg non_cross 0 0 0 "
                                       "non_smooth non_smooth 0 0 0 0 1 0 0 0 1 0 5 0.001")));
  EXPECT_FALSE(file.subtypesUnderstood());
  ACIS::Vbl_spl_sur vbl(nullptr);
  const std::string text = "2000000000 deg";
  ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 21500);
  try {
    vbl.readFields(in);
    FAIL() << "read";
  } catch (const ABException& e) {
    EXPECT_EQ(e.code(), 2);
  }
}

TEST(AcisBlendSubtypes, SupportsGainTheirNewFieldsFrom21200) {
  // Read at 20800 the support ends after its position; at 21200 it has the 2D curves, flag 0.
  const std::string body20800 = "rbblnsur " + support(false, kPlaneZ, "") + " " +
                                support(false, kPlaneX, "") + " " + kSpineY +
                                " 1 -1 no_radius F 0 F 1 F 0 F 2 7 0.5 0.25 8 " + kPatch;
  File file;
  ASSERT_TRUE(read(file, blendDocument(20800, body20800)));
  EXPECT_EQ(blendSubtype(write(file, 21200)),
            "rb_blend_spl_sur 20900 " + support(true, kPlaneZ, " nullbs 0 nullbs") + " " +
                support(true, kPlaneX, " nullbs 0 nullbs") + " " + kSpineY +
                " 1 -1 no_radius F 0 F 1 F 0 F 2 7 0.5 0.25 8 " + kPatch + " 0 0 0");
  const auto* blend = dynamic_cast<const ACIS::Blend_spl_sur*>(blendSubtypeObject(file));
  ASSERT_NE(blend, nullptr);
  for (double d : blend->support1->numbers)
    EXPECT_EQ(d, 1.0);
}

// ---- sum surfaces ------------------------------------------------------------------------

// The B-spline surface's point at (u, v), by de Boor in each direction, as the oracle.
double sumBasis(const std::vector<double>& k, int i, int p, double t) {
  if (p == 0) {
    const bool last =
        t == k.back() && k[size_t(i + 1)] == k.back() && k[size_t(i)] < k[size_t(i + 1)];
    return (k[size_t(i)] <= t && t < k[size_t(i + 1)]) || last ? 1.0 : 0.0;
  }
  double a = 0, b = 0;
  const double d1 = k[size_t(i + p)] - k[size_t(i)], d2 = k[size_t(i + p + 1)] - k[size_t(i + 1)];
  if (d1 > 0) a = (t - k[size_t(i)]) / d1 * sumBasis(k, i, p - 1, t);
  if (d2 > 0) b = (k[size_t(i + p + 1)] - t) / d2 * sumBasis(k, i + 1, p - 1, t);
  return a + b;
}

KvGePoint3d sumSurfacePoint(const ACIS::BS3_Surface& s, double u, double v) {
  const size_t stride = s.name == "nurbs" ? 4 : 3;
  const int nu = int(s.uKnots.size()) - s.uDegree - 1, nv = int(s.vKnots.size()) - s.vDegree - 1;
  double x[4] = {0, 0, 0, 0};
  for (int j = 0; j < nv; ++j)
    for (int i = 0; i < nu; ++i) {
      const double* p = &s.points[(size_t(j) * size_t(nu) + size_t(i)) * stride];
      const double w = stride == 4 ? p[3] : 1.0;
      const double b =
          sumBasis(s.uKnots, i, s.uDegree, u) * sumBasis(s.vKnots, j, s.vDegree, v) * w;
      for (int k = 0; k < 3; ++k)
        x[k] += b * p[k];
      x[3] += b;
    }
  return {x[0] / x[3], x[1] / x[3], x[2] / x[3]};
}

TEST(AcisBlendSubtypes, TheSumSurfaceIsExactlyTheSumOfItsCurves) {
  // Each surface as a condition on its points (the NURBS's parameters need not be the angles):
  // how far the point is from satisfying it.
  struct Case {
    const char* what;
    std::string first, second;
    double u0, u1, v0, v1;
    double (*residual)(const KvGePoint3d& p);
    bool made;
  } cases[] = {
      // (2 cos u, 2 sin u, 0) + (0, 0, v) - (1, 2, 3), v in [0, 3].
      {"circle plus a segment", "ellipse 0 0 0 0 0 1 2 0 0 1 I I", "straight 0 0 0 0 0 1 F 0 F 3",
       0, 6.2831853071795862, 0, 3,
       [](const KvGePoint3d& p) {
         return std::fabs(std::hypot(p.x + 1, p.y + 2) - 2) +
                std::max(0.0, std::max(-3 - p.z, p.z));
       },
       true},
      // (1, u, 0) + (0, -0.5 sin v, cos v) - (1, 2, 3), u in [-1, 1].
      {"a segment plus an ellipse", "straight 1 0 0 0 1 0 F -1 F 1",
       "ellipse 0 0 0 1 0 0 0 0 1 0.5 I I", -1, 1, 0, 6.2831853071795862,
       [](const KvGePoint3d& p) { return std::fabs(p.x) + std::max(0.0, std::fabs(p.z + 3) - 1); },
       true},
      // (cos a, sin a, 0) + (0, cos b, sin b) - (1, 2, 3).
      {"two circles", "ellipse 0 0 0 0 0 1 1 0 0 1 I I", "ellipse 0 0 0 1 0 0 0 1 0 1 I I", 0,
       6.2831853071795862, 0, 6.2831853071795862,
       [](const KvGePoint3d& p) {
         const double cosA = p.x + 1, sinB = p.z + 3;
         const double sinA = std::sqrt(std::max(0.0, 1 - cosA * cosA));
         double best = 1e300;
         for (const double s : {sinA, -sinA}) {
           const double cosB = p.y + 2 - s;
           best = std::min(best, std::fabs(cosB * cosB + sinB * sinB - 1));
         }
         return best + std::max(0.0, std::fabs(cosA) - 1);
       },
       true},
      {"two lines", "straight 0 0 0 1 0 0 F 0 F 1", "straight 0 0 0 0 1 0 F 0 F 1", 0, 1, 0, 1,
       nullptr, false},
      // A polyline through (0,0,0), (1,0,0), (1,1,0) is of degree 1 but not straight: the
      // surface is the L it sweeps along z, not the strip between its ends.
      {"a polyline plus a segment",
       "intcurve forward { exact_int_cur 21500 full nubs 1 open 3 0 1 1 1 2 1 0 0 0 1 0 0 1 1 0 "
       "0 null_surface null_surface nullbs nullbs I I 0 0 0 0 I I UNEXTENDED UNEXTENDED } I I",
       "straight 0 0 0 0 0 1 F 0 F 3", 0, 2, 0, 3,
       [](const KvGePoint3d& p) {
         const double x = p.x + 1, y = p.y + 2;
         const double onFirst = std::fabs(y) + std::max(0.0, std::max(-x, x - 1));
         const double onSecond = std::fabs(x - 1) + std::max(0.0, std::max(-y, y - 1));
         return std::min(onFirst, onSecond) + std::max(0.0, std::max(-3 - p.z, p.z));
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string ranges = "F " + ACIS::formatDouble17(c.u0) + " F " +
                               ACIS::formatDouble17(c.u1) + " F " + ACIS::formatDouble17(c.v0) +
                               " F " + ACIS::formatDouble17(c.v1);
    const std::string body = "sum_spl_sur 20900 " + c.first + " " + c.second + " 1 2 3 none " +
                             ranges + " OPEN OPEN NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0 F";
    File file;
    ASSERT_TRUE(read(file, blendDocument(21500, body)));
    const auto* sum = dynamic_cast<const ACIS::Sum_spl_sur*>(blendSubtypeObject(file));
    ASSERT_NE(sum, nullptr);
    ACIS::BS3_Surface nurbs;
    ASSERT_EQ(sum->makeNurbs(nurbs), c.made);
    // Below 500 the sum surface holds its ranges and discontinuities after the point (the
    // curves are written in their own old forms).
    const std::string at400 = blendSubtype(write(file, 400));
    const std::string tail = " 1 2 3 " + ranges + " 0 0 0 0 0 0";
    EXPECT_EQ(at400.substr(0, 7), "sumsur ");
    ASSERT_GE(at400.size(), tail.size());
    EXPECT_EQ(at400.substr(at400.size() - tail.size()), tail);
    expectBinaryRoundTrip(21500, body);
    if (!c.made) continue;
    std::mt19937 random(122);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double u0 = nurbs.uKnots.front(), u1 = nurbs.uKnots.back();
    const double v0 = nurbs.vKnots.front(), v1 = nurbs.vKnots.back();
    for (int k = 0; k < 60; ++k) {
      const double u = u0 + (u1 - u0) * unit(random), v = v0 + (v1 - v0) * unit(random);
      EXPECT_LE(c.residual(sumSurfacePoint(nurbs, u, v)), 1e-9) << u << " " << v;
    }
  }
}

// The ball of radius 1 rolling between z = 0 and x = 0 with its centre on (1, t, 1): a quarter
// of the cylinder about that line, between its feet on the two planes.
TEST(AcisBlendSubtypes, TheRollingBallBlendIsTheBallsSweep) {
  struct Case {
    const char* what;
    std::string spine;
    std::string spineRange, vRange;  // the blend's spine range and the surface's v range
    double y0, y1;                   // the span the surface covers along the spine
  } cases[] = {
      // A straight spine runs over the surface's v range where that is bounded, else over
      // the spine range, and only without either over a range of its own.
      {"bounded straight spine", "straight 1 0 1 0 1 0 F 0 F 2", "F 0 F 2", "F 0 F 1", 0, 1},
      {"spine over the surface's v range", "straight 1 0 1 0 1 0 I I", "F -1 F 3", "F 0 F 1", 0,
       1},
      {"spine over the blend's range", "straight 1 0 1 0 1 0 F 0 F 2", "F -1 F 3", "I I", -1, 3},
      {"spine over its own range", "straight 1 0 1 0 1 0 F 0 F 2", "I I", "I I", 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The supports in the order that puts the ball's side clockwise seen along the spine.
    const std::string body = "rb_blend_spl_sur 20900 " +
                             support(true, kPlaneX, " nullbs 0 nullbs") + " " +
                             support(true, kPlaneZ, " nullbs 0 nullbs") + " " + c.spine +
                             " 1 1 single_radius two_ends uncalibrated 0 0 1 1 circular I I " +
                             c.spineRange + " 0 0 0 0 none I I " + c.vRange +
                             " OPEN OPEN NON_SINGULAR NON_SINGULAR 0 0 "
                             "0 0 0 0 F 0 0 0";
    File file;
    ASSERT_TRUE(read(file, blendDocument(21500, body)));
    ASSERT_TRUE(file.subtypesUnderstood());
    const auto* blend = dynamic_cast<const ACIS::Rb_Blend_spl_sur*>(blendSubtypeObject(file));
    ASSERT_NE(blend, nullptr);
    ACIS::BS3_Surface nurbs;
    ASSERT_TRUE(blend->makeNurbs(nurbs));
    std::mt19937 random(34122);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double u0 = nurbs.uKnots.front(), u1 = nurbs.uKnots.back();
    const double v0 = nurbs.vKnots.front(), v1 = nurbs.vKnots.back();
    double lowY = 1e300, highY = -1e300;
    for (int k = 0; k < 80; ++k) {
      const KvGePoint3d p =
          sumSurfacePoint(nurbs, u0 + (u1 - u0) * unit(random), v0 + (v1 - v0) * unit(random));
      EXPECT_NEAR(std::hypot(p.x - 1, p.z - 1), 1.0, 1e-6);
      EXPECT_LE(p.x, 1 + 1e-9);
      EXPECT_LE(p.z, 1 + 1e-9);
      lowY = std::min(lowY, p.y), highY = std::max(highY, p.y);
    }
    EXPECT_GE(lowY, c.y0 - 1e-9);
    EXPECT_LE(highY, c.y1 + 1e-9);
    // The corners are the feet on the planes at the span's ends.
    const KvGePoint3d corners[2] = {sumSurfacePoint(nurbs, u0, v0), sumSurfacePoint(nurbs, u1, v1)};
    for (const KvGePoint3d& p : corners)
      EXPECT_TRUE(std::fabs(p.z) < 1e-9 || std::fabs(p.x) < 1e-9) << p.x << " " << p.z;
    EXPECT_NEAR(std::min(corners[0].y, corners[1].y), c.y0, 1e-9);
    EXPECT_NEAR(std::max(corners[0].y, corners[1].y), c.y1, 1e-9);
  }
  // Without a spine there is no form.
  ACIS::Rb_Blend_spl_sur empty(nullptr);
  ACIS::BS3_Surface none;
  EXPECT_FALSE(empty.makeNurbs(none));
}

TEST(AcisBlendSubtypes, TheSupportAdapterAnswersOnlyTheFoot) {
  File file;
  ASSERT_TRUE(read(file, blendDocument(21500, rbBlend21500("no_radius", kNoApprox))));
  const auto* blend = dynamic_cast<const ACIS::Blend_spl_sur*>(blendSubtypeObject(file));
  ASSERT_NE(blend, nullptr);
  ACIS::blendSupportExternalImpl adapter(blend->support1.get());
  EXPECT_TRUE(adapter.isDefined());
  EXPECT_FALSE(ACIS::blendSupportExternalImpl().isDefined());
  EXPECT_EQ(adapter.kind(), 48);
  EXPECT_TRUE(adapter.isOfKind(kExternalSurface));
  EXPECT_FALSE(adapter.isNurbs());
  EXPECT_TRUE(adapter.reverseNormal());
  EXPECT_FALSE(adapter.reverseNormal());
  // The support z = 0 drops the point straight down.
  KvGePoint3d foot;
  ASSERT_TRUE(adapter.project(KvGePoint3d(3, 4, 5), foot, KvGeTolerance()));
  EXPECT_EQ(foot, KvGePoint3d(3, 4, 0));
  // A copy wraps the same support with the same flags.
  adapter.reverseNormal();
  const std::unique_ptr<KvIGeExtSurface> copy(adapter.copy());
  EXPECT_TRUE(copy->isNormalFlipped());
  ASSERT_TRUE(copy->project(KvGePoint3d(1, 1, 1), foot, KvGeTolerance()));
  EXPECT_EQ(foot, KvGePoint3d(1, 1, 0));
  KvGeSurface* ge = nullptr;
  EXPECT_FALSE(adapter.getGeSurface(ge));
  struct Case {
    std::function<void()> call;
    const char16_t* description;
  } cases[] = {
      {[&] { (void)adapter.isPlane(); },
       u"Not implemented yet method ACIS::blendSupportExternalImpl::isPlane for Ge type "
       u"kExternalSurface"},
      {[&] { (void)adapter.isTorus(); },
       u"Not implemented yet method ACIS::blendSupportExternalImpl::isTorus for Ge type "
       u"kExternalSurface"},
      {[&] { (void)adapter.evalPoint(KvGePoint2d(0, 0)); },
       u"Not implemented yet method ACIS::blendSupportExternalImpl::evalPoint for Ge type "
       u"kExternalSurface"},
      {[&] { (void)adapter.closestPointTo(KvGePoint3d(), KvGeTolerance()); },
       u"Not implemented yet method ACIS::blendSupportExternalImpl::closestPointTo for Ge type "
       u"kExternalSurface"},
      {[&] { adapter.set(nullptr, nullptr, true); },
       u"Not implemented yet method ACIS::blendSupportExternalImpl::set for Ge type "
       u"kExternalSurface"},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << "expected the not-implemented error";
    } catch (const KvError_GeNotImplemted& e) {
      EXPECT_EQ(e.description(), KvString(c.description));
    }
  }
}

TEST(AcisBlendSubtypes, VariableBlendsByVersion) {
  const std::string supports = support(true, kPlaneZ, " nullbs 0 nullbs") + " " +
                               support(true, kPlaneX, " nullbs 0 nullbs") + " " + kSpineY;
  const std::string oldSupports =
      support(false, kPlaneZ, "") + " " + support(false, kPlaneX, "") + " " + kSpineY;
  const std::string body =
      "varblendsplsur 20900 " + supports +
      " 1 1 single_radius two_ends calibrated 0 0 0.5 1 circular F 0 F 1 F 0 F 2 0 0 0 0 " +
      kPatch + " F 0 0 0 " + kSpineY + " concave rb_snapshot F 0 F 1 nullbs nullbs";
  File file;
  ASSERT_TRUE(read(file, blendDocument(21500, body)));
  ASSERT_TRUE(file.subtypesUnderstood());
  struct Case {
    int32_t version;
    std::string body;
  } cases[] = {
      // Below 21200 no range and 2D curves after the envelope word.
      {700, "varblendsplsur " + oldSupports +
                " 1 1 single_radius two_ends calibrated 0 0 0.5 1 circular F 0 F 1 F 0 F 2 0 0 0 "
                "0 " +
                kPatch + " " + kSpineY + " concave rb_snapshot"},
      // Below 400 no envelope word either; the base's ranges stand round the cross range.
      {300,
       "varblendsplsur 11 blendsupsur plane 0 0 0 0 0 1 1 0 0 forward_v I I I I null_curve "
       "nullbs 0 0 0 11 blendsupsur plane 0 0 0 1 0 0 0 1 0 forward_v I I I I null_curve "
       "nullbs 0 0 0 " +
           kSpineY +
           " 1 1 single_radius two_ends calibrated 0 0 0.5 1 "
           "circular F 0 F 1 F 0 F 1 F 0 F 1 0 0 F 0 F 2 0 0 0 0 " +
           kSpineY + " concave"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    const std::string written = write(file, c.version);
    EXPECT_EQ(blendSubtype(written), c.body);
    File back;
    ASSERT_TRUE(read(back, written));
    ASSERT_TRUE(back.subtypesUnderstood());
    File binary;
    ASSERT_TRUE(read(binary, write(back, ACIS::kWordBinary | c.version)));
    EXPECT_EQ(blendSubtype(write(binary, c.version)), c.body);
  }
  // A blend of a file without the envelope word is an envelope.
  File old;
  ASSERT_TRUE(read(old, write(file, 300)));
  const std::string at400 = blendSubtype(write(old, 400));
  EXPECT_EQ(at400.substr(at400.size() - 19), "concave rb_envelope") << at400;
}

TEST(AcisBlendSubtypes, RadiusFunctionsCarryTheirFormWordFrom22300) {
  const std::string body = rbBlend21500(
      "single_radius two_ends custom_form uncalibrated 0 0 1 1 "
      "circular",
      kNoApprox);
  File file;
  ASSERT_TRUE(read(file, blendDocument(22300, body)));
  ASSERT_TRUE(file.subtypesUnderstood());
  const auto* blend = dynamic_cast<const ACIS::Blend_spl_sur*>(blendSubtypeObject(file));
  ASSERT_NE(blend, nullptr);
  ASSERT_NE(blend->radius(), nullptr);
  EXPECT_EQ(blend->radius()->formText, "custom_form");
  // The word goes below 22300 and is "0" when read back; the rest stays.
  const std::string at21800 = blendSubtype(write(file, 21800));
  EXPECT_EQ(at21800,
            rbBlend21500("single_radius two_ends uncalibrated 0 0 1 1 circular", kNoApprox));
  File older;
  ASSERT_TRUE(read(older, blendDocument(21800, at21800)));
  const std::string back = blendSubtype(write(older, 22300));
  EXPECT_NE(back.find("two_ends 0 uncalibrated"), std::string::npos) << back;
}

TEST(AcisBlendSubtypes, TheSubRangeSurfaceIsItsWholeUnderlyingApproximation) {
  struct Case {
    const char* what;
    std::string underlying;
    bool made;
  } cases[] = {
      {"a spline",
       "spline forward { exact_spl_sur 20900 " + kPatch + " F I I I I UNEXTENDED } I I I I", true},
      {"a plane", kPlaneZ, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string body = "sub_spl_sur 20900 F 0.25 F 0.5 F 0 F 0.5 " + c.underlying;
    File file;
    ASSERT_TRUE(read(file, blendDocument(21500, body)));
    ASSERT_TRUE(file.subtypesUnderstood());
    expectBinaryRoundTrip(21500, body);
    const auto* sub = dynamic_cast<const ACIS::Sub_spl_sur*>(blendSubtypeObject(file));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->base.uRange.lower, 0.25);
    EXPECT_EQ(sub->base.vRange.upper, 0.5);
    ACIS::BS3_Surface nurbs;
    ASSERT_EQ(sub->makeNurbs(nurbs), c.made);
    if (!c.made) continue;
    // Not cut to the sub-range: the patch over [0, 1] x [0, 1] as it is.
    EXPECT_EQ(nurbs.uKnots, (std::vector<double>{0, 0, 1, 1}));
    EXPECT_EQ(nurbs.vKnots, (std::vector<double>{0, 0, 1, 1}));
    EXPECT_EQ(nurbs.points.size(), 12u);
  }
  ACIS::Vbl_spl_sur vbl(nullptr);
  ACIS::BS3_Surface none;
  EXPECT_FALSE(vbl.makeNurbs(none));
}

TEST(AcisBlendSubtypes, SurfaceSupportsProjectThroughTheirOwnSurface) {
  // Each support's foot of (3, 4, 5); the support's surface alone decides it.
  struct Case {
    const char* what;
    const char* surface;
    KvGePoint3d foot;
  } cases[] = {
      {"a plane", "plane 0 0 1 0 0 1 1 0 0 forward_v I I I I", {3, 4, 1}},
      {"a sphere",
       "sphere 0 0 0 5 1 0 0 0 0 1 forward_v I I I I",
       {3 * 5 / std::sqrt(50.0), 4 * 5 / std::sqrt(50.0), 5 * 5 / std::sqrt(50.0)}},
      {"a cylinder", "cone 0 0 0 0 0 1 2 0 0 1 I I 0 1 2 forward I I I I", {1.2, 1.6, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string fields = std::string(c.surface) + " null_curve nullbs 0 0 0 nullbs 0 nullbs";
    ACIS::BlendSupport_sur support(nullptr);
    ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(fields.data()), fields.size(),
                               21500);
    support.readFields(in);
    KvGePoint3d foot;
    ASSERT_TRUE(support.project(KvGePoint3d(3, 4, 5), 0.0, foot));
    EXPECT_LE(foot.distanceTo(c.foot), 1e-6) << foot.x << " " << foot.y << " " << foot.z;
  }
  // Supports without a surface of their own answer false.
  ACIS::BlendSupport_zro zero(nullptr);
  ACIS::BlendSupport_cos cosine(nullptr);
  ACIS::BlendSupport_pnt point(nullptr);
  KvGePoint3d foot;
  EXPECT_FALSE(zero.project(KvGePoint3d(), 0.0, foot));
  EXPECT_FALSE(cosine.project(KvGePoint3d(), 0.0, foot));
  EXPECT_FALSE(point.project(KvGePoint3d(), 0.0, foot));
}

TEST(AcisBlendSubtypes, ACurveSupportOnAStraightProjectsOntoItsWholeLine) {
  // The foot of (3, 4, 5) on the line through (0, 0, 2) along x, whatever range the straight
  // holds; a straight without direction has no line.
  struct Case {
    const char* what;
    const char* straight;
    bool projects;
  } cases[] = {
      {"bounded round the foot", "straight 0 0 2 1 0 0 F -10 F 10", true},
      {"unbounded", "straight 0 0 2 1 0 0 I I", true},
      {"bounded short of the foot", "straight 0 0 2 1 0 0 F -10 F 1", true},
      {"a parameter speed of 2", "straight 0 0 2 2 0 0 I I", true},
      {"no direction", "straight 0 0 2 0 0 0 I I", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string fields =
        "null_surface " + std::string(c.straight) + " nullbs 0 0 0 nullbs 0 nullbs";
    ACIS::BlendSupport_cur curve(nullptr);
    ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(fields.data()), fields.size(),
                               21500);
    curve.readFields(in);
    KvGePoint3d foot(9, 9, 9);
    ASSERT_EQ(curve.project(KvGePoint3d(3, 4, 5), 0.0, foot), c.projects);
    if (c.projects) EXPECT_LE(foot.distanceTo(KvGePoint3d(3, 0, 2)), 1e-9);
  }
}

}  // namespace acisblendsubtypestest
namespace acisblendsubtypestest {

TEST(AcisBlendSubtypes, BelowVersion200ACircleBoundaryHoldsItsSurfaceKindAsAnIntegerAlone) {
  // A pipe and a torus circle at 700 without data of their kind; below 200 each kind is its
  // number, without the pipe's curve or the torus's centre.
  File file;
  ASSERT_TRUE(read(file, blendDocument(700,
                                       "vertexblendsur 2 circle cross 0 0 1 smooth non_smooth 0.5 "
                                       "straight 0 0 0 1 0 0 I I pipe nullbs forward 0 0.5 0.25 "
                                       "reversed circle cross 0 0 1 smooth non_smooth 0.5 straight "
                                       "0 0 0 1 0 0 I I torus 0 0 0 0.5 0.25 forward 0 0.001")));
  const std::string body150 =
      "vertexblendsur 2 2 1 0 0 1 1 0 0.5 straight 0 0 0 1 0 0 0 0 2 0.5 0.25 1 2 1 0 0 1 1 0 0.5 "
      "straight 0 0 0 1 0 0 0 0 1 0.5 0.25 0 0 0.001";
  const std::string at150 = write(file, 150);
  EXPECT_EQ(blendSubtype(at150), body150);
  File old;
  ASSERT_TRUE(read(old, at150));
  ASSERT_TRUE(old.subtypesUnderstood());
  File binary;
  ASSERT_TRUE(read(binary, write(old, ACIS::kWordBinary | 150)));
  EXPECT_EQ(blendSubtype(write(binary, 150)), body150);
  // A number of no kind is no circle boundary.
  std::string unknownKind = at150;
  unknownKind.replace(unknownKind.find(" 0 0 2 0.5 "), 11, " 0 0 7 0.5 ");
  File unknown;
  ASSERT_TRUE(read(unknown, unknownKind));
  EXPECT_FALSE(unknown.subtypesUnderstood());
  // Read back, the kinds are kept.
  const std::string again = blendSubtype(write(binary, 700));
  EXPECT_NE(again.find("I I pipe nullbs forward 0 0.5 0.25 reversed"), std::string::npos) << again;
  EXPECT_NE(again.find("I I torus 0 0 0 0.5 0.25 forward"), std::string::npos) << again;
}

}  // namespace acisblendsubtypestest
namespace acisblendsubtypestest {

TEST(AcisBlendSubtypes, ACircleBoundaryBelowVersion200RefusesTheVersionWhenItsKindHoldsData) {
  // A pipe and a torus boundary hold data the forms below 200 have no place for; a cylinder
  // boundary holds none and is written there.
  const std::string pipe =
      "circle cross 0 0 1 smooth non_smooth 0.5 straight 0 0 0 1 0 0 I I pipe nullbs forward 4 "
      "0.5 0.25 reversed";
  const std::string torus =
      "circle cross 0 0 1 smooth non_smooth 0.5 straight 0 0 0 1 0 0 I I torus 1 2 3 0.5 0.25 "
      "forward";
  const std::string cylinder =
      "circle cross 0 0 1 smooth non_smooth 0.5 straight 0 0 0 1 0 0 I I cylinder 0.5 0.25 "
      "forward";
  struct Case {
    const char* what;
    std::string boundaries;
    const char* refusal;  // nullptr: every version writes it
  };
  const Case cases[] = {
      {"pipe", pipe + " " + cylinder + " " + cylinder, "its pipe curve, reverse word and number"},
      {"torus", cylinder + " " + torus + " " + cylinder, "its torus centre"},
      {"cylinders", cylinder + " " + cylinder + " " + cylinder, nullptr},
  };
  for (const Case& c : cases) {
    File file;
    ASSERT_TRUE(read(file, blendDocument(700, "vertexblendsur 3 " + c.boundaries + " 0 0.001")))
        << c.what;
    file.clock = acistestfiles::fixedTime;
    for (const int32_t word : {150, ACIS::kWordBinary | 150, 106, ACIS::kWordBinary | 106, 200,
                               ACIS::kWordBinary | 700}) {
      const int32_t version = word & ACIS::kWordVersionMask;
      std::string out;
      if (c.refusal && version < 200) {
        try {
          file.writeToBytes(out, word, 1, nullptr);
          ADD_FAILURE() << c.what << " written at " << word;
        } catch (const ABException& e) {
          EXPECT_EQ(e.code(), 10) << c.what << " " << word;
          EXPECT_NE(e.message().find(std::string(c.refusal) + " has no place at version " +
                                     std::to_string(version)),
                    std::string::npos)
              << e.message();
        }
        continue;
      }
      EXPECT_NO_THROW(file.writeToBytes(out, word, 1, nullptr)) << c.what << " " << word;
      EXPECT_FALSE(out.empty()) << c.what << " " << word;
    }
  }
}

}  // namespace acisblendsubtypestest
namespace acisblendsubtypestest {

// A surface-surface blend whose curve is an offset curve of an offset law that is no number:
// nothing above the law knows that it cannot be written below 202.
std::string blendOverOffsetLaw(const std::string& law) {
  const std::string core =
      "21500 full nubs 3 open 2 0 3 1 3 0 0 0 1 0 0 2 0 0 3 0 0 0 null_surface null_surface "
      "nullbs nullbs I I 0 0 0 0";
  return "srf_srf_v_bl_spl_sur 20900 " + support(true, kPlaneZ, " nullbs 0 nullbs") + " " +
         support(true, kPlaneX, " nullbs 0 nullbs") + " " + kSpineY +
         " 1 1 single_radius two_ends uncalibrated 0 0 0.5 1 circular F 0 F 1 F 0 F 2 0 0 0 0 " +
         kPatch + " F 0 0 0 intcurve forward { offset_int_cur " + core +
         " straight 0 0 0 1 0 0 I I 0.5 0.25 0 0 1 " + law +
         " 0 @8 null_law } I I convex rb_envelope I I nullbs nullbs";
}

TEST(AcisBlendSubtypes, ASurfaceSurfaceBlendAPartOfWhichFailsDeeperDownIsWrittenExactInstead) {
  // A second surface shares the blend: its reference tells which number the blend was given.
  std::string text = blendDocument(21500, blendOverOffsetLaw("@3 X*2"));
  text.insert(text.find("End-of-ACIS-data"),
              "spline-surface $-1 -1 $-1 forward { ref 0 } I I I I #\r\n");
  File file;
  ASSERT_TRUE(read(file, text));
  ASSERT_TRUE(file.subtypesUnderstood());
  const auto* blend = dynamic_cast<const ACIS::Blend_spl_sur*>(blendSubtypeObject(file));
  ASSERT_NE(blend, nullptr);
  ASSERT_FALSE(blend->partsNeedNewer(201, 0));
  const std::string patch201 =
      "nubs 1 1 open open none none 2 2 0 1 1 1 0 1 1 1 0 0 0 1 0 0 0 1 0 1 1 0 0";
  for (const int32_t form : {0, ACIS::kWordBinary}) {
    SCOPED_TRACE(form);
    ACIS::ABAuditInfo sink;
    std::string at201;
    file.clock = acistestfiles::fixedTime;
    file.writeToBytes(at201, form | 201, 1, &sink);
    File back;
    ASSERT_TRUE(read(back, at201));
    // Only the exact surface on the blend's approximation, nothing of the attempt, and the
    // blend numbered as the first subtype written.
    const std::string tokens = blendTokens(write(back, 201));
    EXPECT_NE(tokens.find("{ exactsur " + patch201 + " F 0 F 1 F 0 F 1 }"), std::string::npos)
        << tokens;
    EXPECT_NE(tokens.find("{ ref 0 }"), std::string::npos) << tokens;
    EXPECT_EQ(tokens.find("offset"), std::string::npos) << tokens;
  }
  // A law that is a plain number can go below 202: the blend stays itself.
  File plain;
  ASSERT_TRUE(read(plain, blendDocument(21500, blendOverOffsetLaw("@1 2"))));
  EXPECT_EQ(blendSubtype(write(plain, 201)).substr(0, 14), "srfsrfblndsur ");
  // At its own version the document is as it came.
  EXPECT_EQ(blendTokens(write(file, ACIS::kWordText | 21500)), blendTokens(text));
}

}  // namespace acisblendsubtypestest

namespace acisblendsubtypestest {

// The subtype as the objects write it at the document's own version: through the binary form,
// since a text write at the version read gives back the kept tokens.
std::string rewritten(File& file, int32_t version) {
  File binary;
  EXPECT_TRUE(read(binary, write(file, ACIS::kWordBinary | version)));
  return blendSubtype(write(binary, version));
}

// The sum surface read at 21500 with its form logical true, written at each version: the base
// fields from 500, below that the ranges and (from 300) the discontinuities after the point; the
// logical only from 21500.
TEST(AcisBlendSubtypes, TheSumSurfaceFieldsFollowTheVersion) {
  const std::string curves = kSpineY + " straight 0 0 0 1 0 0 I I 1 2 3 ";
  const std::string body = "sum_spl_sur 20900 " + curves + kNoApprox + " T";
  File file;
  ASSERT_TRUE(read(file, blendDocument(21500, body)));
  ASSERT_TRUE(file.subtypesUnderstood());
  struct Case {
    int32_t version;
    std::string written;
  } cases[] = {
      {21200, "sum_spl_sur 20900 " + curves + kNoApprox},
      {500, "sumsur " + curves + kNoApprox},
      {400, "sumsur " + curves + "F 0 F 1 F 0 F 2 0 0 0 0 0 0"},
      {200, "sumsur " + curves + "F 0 F 1 F 0 F 2"},
  };
  File binary;
  ASSERT_TRUE(read(binary, write(file, ACIS::kWordBinary | 21500)));
  EXPECT_EQ(blendSubtype(write(binary, 21500)), body);
  // The fields start on a line of their own.
  EXPECT_NE(write(binary, 21500).find("sum_spl_sur 20900 \r\n"), std::string::npos);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    const std::string written = write(file, c.version);
    EXPECT_EQ(blendSubtype(written), c.written);
    EXPECT_NE(written.find(c.version >= 21200 ? "sum_spl_sur 20900 \r\n" : "sumsur \r\n"),
              std::string::npos);
    // Read back at its own version, the old form gives the same ranges.
    File back;
    ASSERT_TRUE(read(back, written));
    const auto* sum = dynamic_cast<const ACIS::Sum_spl_sur*>(blendSubtypeObject(back));
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(sum->base.vRange.upper, 2.0);
    EXPECT_EQ(sum->offsetPoint[2], 3.0);
    File again;
    ASSERT_TRUE(read(again, write(back, ACIS::kWordBinary | c.version)));
    EXPECT_EQ(blendSubtype(write(again, c.version)), c.written);
  }
  // A version without a subtype version of its own gives each class's default.
  File old;
  ASSERT_TRUE(read(old, blendDocument(700, "sumsur " + curves + kNoApprox)));
  EXPECT_EQ(blendSubtype(write(old, 21200)), "sum_spl_sur 20900 " + curves + kNoApprox);
}

TEST(AcisBlendSubtypes, SumSubAndVertexBlendNamesAreReadWithoutRegardToCase) {
  struct Case {
    std::string body;
    bool (*isClass)(const ACIS::SUBTYPE_OBJECT*);
    const char* written;
  } cases[] = {
      {"SUMSUR " + kSpineY + " " + kSpineY + " 0 0 0 " + kNoApprox,
       [](const ACIS::SUBTYPE_OBJECT* s) { return !!dynamic_cast<const ACIS::Sum_spl_sur*>(s); },
       "sumsur"},
      {"Sum_Spl_Sur 20900 " + kSpineY + " " + kSpineY + " 0 0 0 " + kNoApprox,
       [](const ACIS::SUBTYPE_OBJECT* s) { return !!dynamic_cast<const ACIS::Sum_spl_sur*>(s); },
       "sumsur"},
      {"SUBSUR F 0 F 1 F 0 F 1 " + kPlaneZ,
       [](const ACIS::SUBTYPE_OBJECT* s) { return !!dynamic_cast<const ACIS::Sub_spl_sur*>(s); },
       "subsur"},
      {"SUB_SPL_SUR 20900 F 0 F 1 F 0 F 1 " + kPlaneZ,
       [](const ACIS::SUBTYPE_OBJECT* s) { return !!dynamic_cast<const ACIS::Sub_spl_sur*>(s); },
       "subsur"},
      {"vbl_surf 20900 0 5 0.001",
       [](const ACIS::SUBTYPE_OBJECT* s) { return !!dynamic_cast<const ACIS::Vbl_spl_sur*>(s); },
       "vertexblendsur"},
      {"VERTEXBLENDSUR 0 5 0.001",
       [](const ACIS::SUBTYPE_OBJECT* s) { return !!dynamic_cast<const ACIS::Vbl_spl_sur*>(s); },
       "vertexblendsur"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const bool versioned = c.body.find(" 20900 ") != std::string::npos;
    File file;
    ASSERT_TRUE(read(file, blendDocument(versioned ? 21200 : 700, c.body)));
    ASSERT_TRUE(file.subtypesUnderstood());
    EXPECT_TRUE(c.isClass(blendSubtypeObject(file)));
    const std::string subtype = rewritten(file, 700);
    EXPECT_EQ(subtype.substr(0, subtype.find(' ')), c.written);
  }
}

// A vertex blend without boundaries is its count, its integer and its tolerance; each boundary
// word has a numeric form, and a word of neither kind is refused.
TEST(AcisBlendSubtypes, VertexBlendBoundariesByCountAndName) {
  File empty;
  ASSERT_TRUE(read(empty, blendDocument(21500, "VBL_SURF 20900 0 5 0.001")));
  ASSERT_TRUE(empty.subtypesUnderstood());
  EXPECT_EQ(blendSubtype(write(empty, 21200)), "VBL_SURF 20900 0 5 0.001");
  EXPECT_EQ(blendSubtype(write(empty, 700)), "vertexblendsur 0 5 0.001");
  const auto* none = dynamic_cast<const ACIS::Vbl_spl_sur*>(blendSubtypeObject(empty));
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(none->boundaries.empty());
  EXPECT_EQ(none->blendInteger, 5);

  const std::string words =
      "VBL_SURF 20900 5 circle cross 0 0 1 smooth non_smooth 0.5 straight 0 0 0 1 0 0 "
      "I I torus 1 2 3 0.5 0.25 forward plane non_cross 1 0 0 non_smooth smooth 0.25 0 0 1 "
      "3 4 null_curve pcurve cross 0 0 0 smooth smooth 1 " +
      kPlaneZ +
      " nullbs reversed 2 deg non_cross 0 0 0 non_smooth non_smooth 0 1 2 3 4 5 6 7 8 9 "
      "exact cross 0 1 0 smooth smooth 3 null_curve " +
      kSpineY + " 7 0.001";
  std::string numbers = words;
  for (const auto& [word, number] : std::vector<std::pair<std::string, std::string>>{
           {"5 circle ", "5 2 "},
           {"forward plane ", "forward 1 "},
           {"null_curve pcurve ", "null_curve 0 "},
           {"reversed 2 deg ", "reversed 2 3 "},
           {"9 exact ", "9 4 "}})
    numbers.replace(numbers.find(word), word.size(), number);
  File numeric;
  ASSERT_TRUE(read(numeric, blendDocument(21500, numbers)));
  ASSERT_TRUE(numeric.subtypesUnderstood());
  EXPECT_EQ(rewritten(numeric, 21500), words);

  std::string strange = words;
  strange.replace(strange.find("deg non_cross"), 3, "odd");
  ACIS::ABAuditInfo sink;
  sink.strict = true;
  File file;
  file.clock = acistestfiles::fixedTime;
  const std::string bytes = blendDocument(21500, strange);
  ASSERT_TRUE(file.readFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                 nullptr, 1, &sink, false));
  EXPECT_FALSE(file.subtypesUnderstood());
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_EQ(sink.messages[0], "Unknown entity odd");
  const std::string fields = strange.substr(strange.find(" 5 circle") + 1);
  ACIS::Vbl_spl_sur vbl(nullptr);
  ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(fields.data()), fields.size(), 21500);
  try {
    vbl.readFields(in);
    FAIL() << "read";
  } catch (const ABException& e) {
    EXPECT_EQ(e.code(), 6);
  }
}

// The sum surface's exact form: a curve run the other way is reversed onto its range, and where
// one curve is straight the other must have a form. A refusal leaves the target as it was.
TEST(AcisBlendSubtypes, TheSumSurfaceFormNeedsTheCurvesItSweeps) {
  // Of degree 1 between two points: straight, with a form of its own.
  const std::string segment =
      "intcurve forward { exact_int_cur 21500 full nubs 1 open 2 0 1 1 1 0 0 0 1 0 0 0 "
      "null_surface null_surface nullbs nullbs I I 0 0 0 0 I I UNEXTENDED UNEXTENDED } I I";
  struct Case {
    const char* what;
    std::string first, second;
    std::string ranges;
    bool made;
  } cases[] = {
      {"a straight first and no second", segment, "null_curve", "F 0 F 1 F 0 F 1", false},
      {"no first and a straight second", "null_curve", segment, "F 0 F 1 F 0 F 1", false},
      {"a circle and no second", "ellipse 0 0 0 0 0 1 1 0 0 1 I I", "null_curve",
       "F 0 F 6.2831853071795862 F 0 F 1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string body = "sum_spl_sur 20900 " + c.first + " " + c.second + " 0 0 0 none " +
                             c.ranges + " OPEN OPEN NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0 F";
    File file;
    ASSERT_TRUE(read(file, blendDocument(21500, body)));
    ASSERT_TRUE(file.subtypesUnderstood());
    const auto* sum = dynamic_cast<const ACIS::Sum_spl_sur*>(blendSubtypeObject(file));
    ASSERT_NE(sum, nullptr);
    ACIS::BS3_Surface target;
    target.uDegree = 7;
    EXPECT_EQ(sum->makeNurbs(target), c.made);
    EXPECT_EQ(target.uDegree, 7);
    EXPECT_TRUE(target.points.empty());
  }
  // The polyline (0,0,0) (1,0,0) (1,1,0) over [0, 2], asked for over [-2, 0]: run the other
  // way, so that u = -2 is its far end.
  const std::string polyline =
      "intcurve forward { exact_int_cur 21500 full nubs 1 open 3 0 1 1 1 2 1 0 0 0 1 0 0 1 1 0 "
      "0 null_surface null_surface nullbs nullbs I I 0 0 0 0 I I UNEXTENDED UNEXTENDED } I I";
  const std::string body = "sum_spl_sur 20900 " + polyline +
                           " straight 0 0 0 0 0 1 F 0 F 3 0 0 0 none F -2 F 0 F 0 F 3"
                           " OPEN OPEN NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0 F";
  File file;
  ASSERT_TRUE(read(file, blendDocument(21500, body)));
  const auto* sum = dynamic_cast<const ACIS::Sum_spl_sur*>(blendSubtypeObject(file));
  ASSERT_NE(sum, nullptr);
  ACIS::BS3_Surface nurbs;
  ASSERT_TRUE(sum->makeNurbs(nurbs));
  EXPECT_EQ(nurbs.uKnots.front(), -2.0);
  EXPECT_EQ(nurbs.uKnots.back(), 0.0);
  const KvGePoint3d farEnd = sumSurfacePoint(nurbs, -2, 0);
  EXPECT_NEAR(farEnd.x, 1, 1e-12);
  EXPECT_NEAR(farEnd.y, 1, 1e-12);
  const KvGePoint3d nearEnd = sumSurfacePoint(nurbs, 0, 3);
  EXPECT_NEAR(nearEnd.x, 0, 1e-12);
  EXPECT_NEAR(nearEnd.y, 0, 1e-12);
  EXPECT_NEAR(nearEnd.z, 3, 1e-12);
}

}  // namespace acisblendsubtypestest

namespace acisblendsubtypestest {

// Where each field of a blend lands: the double stored second is the one the file holds first,
// the logical and the three integers close the fields, and below 201 the spine range and the
// extra numbers have no place.
TEST(AcisBlendSubtypes, TheBlendFieldsLandInTheirMembersAndOldVersionsLackTheSpinePart) {
  // A G2 blend starts with its two numbers at 1 and its own subtype version.
  ACIS::G2_Blend_spl_sur g2(nullptr);
  EXPECT_EQ(g2.leading[0], 1.0);
  EXPECT_EQ(g2.leading[1], 1.0);
  EXPECT_EQ(g2.subtypeVersion, 21700);
  EXPECT_EQ(ACIS::Rb_Blend_spl_sur(nullptr).defaultSubtypeVersion(), 20900);
  File file;
  ASSERT_TRUE(read(file, blendDocument(21500, rbBlend21500("no_radius", kNoApprox))));
  const auto* blend = dynamic_cast<const ACIS::Rb_Blend_spl_sur*>(blendSubtypeObject(file));
  ASSERT_NE(blend, nullptr);
  EXPECT_EQ(blend->offset1, 1.0);
  EXPECT_EQ(blend->offset2, -1.0);
  EXPECT_EQ(blend->crossRange.upper, 1.0);
  EXPECT_EQ(blend->spineRange.upper, 2.0);
  EXPECT_EQ(blend->extraInteger1, 7);
  EXPECT_EQ(blend->extraDouble2, 0.5);
  EXPECT_EQ(blend->extraDouble1, 0.25);
  EXPECT_EQ(blend->extraInteger2, 8);
  EXPECT_TRUE(blend->formFlag);
  EXPECT_EQ(blend->trailing[0], 1);
  EXPECT_EQ(blend->trailing[2], 3);
  const std::string at200 = blendSubtype(write(file, 200));
  const std::string tail = "no_radius F 0 F 1 F 0 F 1 F 0 F 2 0 0";
  ASSERT_GE(at200.size(), tail.size());
  EXPECT_EQ(at200.substr(at200.size() - tail.size()), tail) << at200;
  File old;
  ASSERT_TRUE(read(old, write(file, 200)));
  const auto* back = dynamic_cast<const ACIS::Rb_Blend_spl_sur*>(blendSubtypeObject(old));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->extraInteger1, 0);
  EXPECT_EQ(back->extraDouble2, 0.0);
  EXPECT_FALSE(back->spineRange.boundedAbove);
  EXPECT_EQ(back->base.vRange.upper, 2.0);
}

// At level "summary" the surface's ranges come from the summary's knots, and a closed or
// periodic direction sets the blend's closure flag.
TEST(AcisBlendSubtypes, ASummaryGivesTheBlendItsRangesAndClosures) {
  struct Case {
    const char* closures;
    int32_t uClosed, vClosed;
  } cases[] = {
      {"CLOSED PERIODIC", 1, 1},
      {"OPEN CLOSED", 0, 1},
      {"PERIODIC OPEN", 1, 0},
      {"OPEN OPEN", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.closures);
    const std::string base = std::string("summary 2 0 3 2 1 4 0.001 ") + c.closures +
                             " NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0";
    File file;
    ASSERT_TRUE(read(file, blendDocument(21500, rbBlend21500("no_radius", base))));
    ASSERT_TRUE(file.subtypesUnderstood());
    const auto* blend = dynamic_cast<const ACIS::Rb_Blend_spl_sur*>(blendSubtypeObject(file));
    ASSERT_NE(blend, nullptr);
    EXPECT_EQ(blend->base.uRange.lower, 0.0);
    EXPECT_EQ(blend->base.uRange.upper, 3.0);
    EXPECT_EQ(blend->base.vRange.lower, 1.0);
    EXPECT_EQ(blend->base.vRange.upper, 4.0);
    EXPECT_EQ(blend->uClosed, c.uClosed);
    EXPECT_EQ(blend->vClosed, c.vClosed);
  }
}

TEST(AcisBlendSubtypes, AnUnknownRadiusWordIsReportedAndRefused) {
  const std::string body =
      rbBlend21500("single_radius wobbly uncalibrated 0 0 1 1 circular", kNoApprox);
  ACIS::ABAuditInfo sink;
  sink.strict = true;
  File file;
  file.clock = acistestfiles::fixedTime;
  const std::string bytes = blendDocument(21500, body);
  ASSERT_TRUE(file.readFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                 nullptr, 1, &sink, false));
  EXPECT_FALSE(file.subtypesUnderstood());
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_EQ(sink.messages[0], "Unknown entity wobbly");
  const std::string fields = body.substr(body.find("@21"));
  ACIS::Rb_Blend_spl_sur blend(nullptr);
  ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(fields.data()), fields.size(),
                             21500);
  try {
    blend.readFields(in);
    FAIL() << "read";
  } catch (const ABException& e) {
    EXPECT_EQ(e.code(), 6);
  }
}

// A geometry error handler that returns: the not-implemented questions go on with their neutral
// answers.
void returningHandler(KvResult) {}

TEST(AcisBlendSupportAdapter, EveryOtherQuestionIsNotImplementedByName) {
  File file;
  ASSERT_TRUE(read(file, blendDocument(21500, rbBlend21500("no_radius", kNoApprox))));
  const auto* blend = dynamic_cast<const ACIS::Blend_spl_sur*>(blendSubtypeObject(file));
  ASSERT_NE(blend, nullptr);
  ACIS::blendSupportExternalImpl adapter(blend->support1.get());
  EXPECT_EQ(adapter.externalSurfaceKind(), 0);
  KvGeParamInterval u, v;
  KvGePoint2d uv(7, 7);
  KvArray<KvGeVector3d> derivatives;
  KvGeVector3d normal;
  KvGePointOnSurface on;
  const ACIS::ABSurface_ExternalImpl foreign;
  struct Case {
    const KvChar* method;
    std::function<void()> call;
    std::function<bool()> neutral;  // what the question answers when the handler returns
  } cases[] = {
      {u"isPlane", [&] { (void)adapter.isPlane(); }, [&] { return !adapter.isPlane(); }},
      {u"isSphere", [&] { (void)adapter.isSphere(); }, [&] { return !adapter.isSphere(); }},
      {u"isCylinder", [&] { (void)adapter.isCylinder(); }, [&] { return !adapter.isCylinder(); }},
      {u"isCone", [&] { (void)adapter.isCone(); }, [&] { return !adapter.isCone(); }},
      {u"isEllipCylinder", [&] { (void)adapter.isEllipCylinder(); },
       [&] { return !adapter.isEllipCylinder(); }},
      {u"isEllipCone", [&] { (void)adapter.isEllipCone(); },
       [&] { return !adapter.isEllipCone(); }},
      {u"isTorus", [&] { (void)adapter.isTorus(); }, [&] { return !adapter.isTorus(); }},
      {u"isOwnerOfSurface", [&] { (void)adapter.isOwnerOfSurface(); },
       [&] { return !adapter.isOwnerOfSurface(); }},
      {u"getEnvelope", [&] { adapter.getEnvelope(u, v); },
       [&] {
         u = KvGeParamInterval(1.0, 2.0);
         adapter.getEnvelope(u, v);
         return u.isBounded() && u.lowerBound == 1 && v.isUnbounded();
       }},
      {u"isClosedInU", [&] { (void)adapter.isClosedInU(KvGeTolerance()); },
       [&] { return !adapter.isClosedInU(KvGeTolerance()); }},
      {u"isClosedInV", [&] { (void)adapter.isClosedInV(KvGeTolerance()); },
       [&] { return !adapter.isClosedInV(KvGeTolerance()); }},
      {u"evalPoint", [&] { (void)adapter.evalPoint(uv, 1, derivatives, normal); },
       [&] { return adapter.evalPoint(uv, 1, derivatives, normal) == KvGePoint3d(); }},
      {u"evalPoint", [&] { (void)adapter.evalPoint(uv, 1, derivatives); },
       [&] { return adapter.evalPoint(uv, 1, derivatives) == KvGePoint3d(); }},
      {u"evalPoint", [&] { (void)adapter.evalPoint(uv); },
       [&] { return adapter.evalPoint(uv) == KvGePoint3d(); }},
      {u"paramOf", [&] { (void)adapter.paramOf(KvGePoint3d(1, 2, 3), KvGeTolerance()); },
       [&] { return adapter.paramOf(KvGePoint3d(1, 2, 3), KvGeTolerance()) == KvGePoint2d(); }},
      {u"isOn", [&] { (void)adapter.isOn(KvGePoint3d(), uv, KvGeTolerance()); },
       [&] { return !adapter.isOn(KvGePoint3d(), uv, KvGeTolerance()); }},
      {u"closestPointTo", [&] { (void)adapter.closestPointTo(KvGePoint3d(1, 2, 3), KvGeTolerance()); },
       [&] {
         return adapter.closestPointTo(KvGePoint3d(1, 2, 3), KvGeTolerance()) == KvGePoint3d();
       }},
      {u"distanceTo", [&] { (void)adapter.distanceTo(KvGePoint3d(1, 2, 3), KvGeTolerance()); },
       [&] { return adapter.distanceTo(KvGePoint3d(1, 2, 3), KvGeTolerance()) == -1.0; }},
      {u"getClosestPointTo", [&] { adapter.getClosestPointTo(KvGePoint3d(), on, KvGeTolerance()); },
       [&] {
         adapter.getClosestPointTo(KvGePoint3d(), on, KvGeTolerance());
         return true;
       }},
      {u"operator =", [&] { adapter = foreign; },
       [&] {
         adapter = foreign;
         return adapter.support() == blend->support1.get();
       }},
      {u"set", [&] { adapter.setToOwnSurface(); },
       [&] {
         ACIS::blendSupportExternalImpl other;
         other.set(const_cast<ACIS::BlendSupport*>(blend->support2.get()), nullptr, true);
         return other.support() == blend->support2.get();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KvString(c.method).toAnsi());
    try {
      c.call();
      ADD_FAILURE() << "expected the not-implemented error";
    } catch (const KvError_GeNotImplemted& e) {
      EXPECT_EQ(e.description(),
                KvString(u"Not implemented yet method ACIS::blendSupportExternalImpl::") +
                    KvString(c.method) + KvString(u" for Ge type kExternalSurface"));
    }
    const KvGeErrorHandlerFunc previous = kvgeSetErrorHandler(returningHandler);
    const bool neutral = c.neutral();
    kvgeSetErrorHandler(previous);
    EXPECT_TRUE(neutral);
  }
  // From another adapter: its support and both flags.
  ACIS::blendSupportExternalImpl source(blend->support2.get());
  source.reverseNormal();
  static_cast<KvIGeExternalSurface&>(adapter) = source;
  EXPECT_EQ(adapter.support(), blend->support2.get());
  EXPECT_TRUE(adapter.isNormalFlipped());
  // A borrowed support is stored as it is.
  adapter.set(const_cast<ACIS::BlendSupport*>(blend->support1.get()), nullptr, false);
  EXPECT_EQ(adapter.support(), blend->support1.get());
}

}  // namespace acisblendsubtypestest

namespace acisblendsubtypestest {

// Written for 400 or older, a range left open is filled from its neighbour: the spine range
// from the v range or the spine's own, the v range from the spine range, the u and cross ranges
// from each other.
TEST(AcisBlendSubtypes, OldVersionsFillOpenRangesFromTheirNeighbours) {
  struct Case {
    const char* what;
    std::string spine, cross, along, u, v;
    std::string at400;  // u, cross, v, the closures, the spine range
  } cases[] = {
      {"the spine range from the v range", kSpineY, "F 0 F 1", "I I", "F 0 F 1", "F 0 F 5",
       "F 0 F 1 F 0 F 1 F 0 F 5 0 0 F 0 F 5"},
      {"the spine range and the v range from the spine", "straight 0 0 0 0 1 0 F 1 F 4",
       "F 0 F 1", "I I", "F 0 F 1", "I I", "F 0 F 1 F 0 F 1 F 1 F 4 0 0 F 1 F 4"},
      {"the v range from the spine range", kSpineY, "F 0 F 1", "F 0 F 2", "F 0 F 1", "I I",
       "F 0 F 1 F 0 F 1 F 0 F 2 0 0 F 0 F 2"},
      {"the u range from the cross range", kSpineY, "F 0 F 1", "F 0 F 2", "I I", "F 0 F 2",
       "F 0 F 1 F 0 F 1 F 0 F 2 0 0 F 0 F 2"},
      {"the cross range from the u range", kSpineY, "I I", "F 0 F 2", "F 0 F 3", "F 0 F 2",
       "F 0 F 3 F 0 F 3 F 0 F 2 0 0 F 0 F 2"},
      {"nothing to fill from without a spine", "null_curve", "F 0 F 1", "I I", "F 0 F 1", "I I",
       "F 0 F 1 F 0 F 1 I I 0 0 I I"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string body = "rb_blend_spl_sur 20900 " +
                             support(true, kPlaneZ, " nullbs 0 nullbs") + " " +
                             support(true, kPlaneX, " nullbs 0 nullbs") + " " + c.spine +
                             " 1 -1 no_radius " + c.cross + " " + c.along + " 7 0.5 0.25 8 none " +
                             c.u + " " + c.v +
                             " OPEN OPEN NON_SINGULAR NON_SINGULAR 0 0 0 0 0 0 F 0 0 0";
    File file;
    ASSERT_TRUE(read(file, blendDocument(21500, body)));
    ASSERT_TRUE(file.subtypesUnderstood());
    const std::string at400 = blendSubtype(write(file, 400));
    const std::string tail = "no_radius " + c.at400 + " 7 0.5 0.25 8";
    ASSERT_GE(at400.size(), tail.size()) << at400;
    EXPECT_EQ(at400.substr(at400.size() - tail.size()), tail);
    // At 500 the ranges are the blend's own again.
    const std::string at500 = blendSubtype(write(file, 500));
    EXPECT_NE(at500.find("no_radius " + c.cross + " " + c.along + " 7"), std::string::npos)
        << at500;
  }
}

}  // namespace acisblendsubtypestest

namespace acisblendsubtypestest {

// At 105 a boundary has its number without the cross and smooth words; 106 has both.
TEST(AcisBlendSubtypes, BoundariesOf105HaveTheirNumberWithoutTheFlags) {
  File file;
  ASSERT_TRUE(read(file, blendDocument(700,
                                       "vertexblendsur 1 deg cross 0 0 1 smooth non_smooth 0.5 "
                                       "1 2 3 4 5 6 7 8 9 5 0.001")));
  ASSERT_TRUE(file.subtypesUnderstood());
  struct Case {
    int32_t version;
    const char* body;
  } cases[] = {
      {105, "vertexblendsur 1 3 0.5 1 2 3 4 5 6 7 8 9 5 0.001"},
      {106, "vertexblendsur 1 3 1 0 0 1 1 0 0.5 1 2 3 4 5 6 7 8 9 5 0.001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    const std::string written = write(file, c.version);
    EXPECT_EQ(blendSubtype(written), c.body);
    File back;
    ASSERT_TRUE(read(back, written));
    ASSERT_TRUE(back.subtypesUnderstood());
    const auto* vbl = dynamic_cast<const ACIS::Vbl_spl_sur*>(blendSubtypeObject(back));
    ASSERT_NE(vbl, nullptr);
    ASSERT_EQ(vbl->boundaries.size(), 1u);
    EXPECT_EQ(vbl->boundaries[0]->prefixNumber, 0.5);
    EXPECT_EQ(vbl->boundaries[0]->cross, c.version != 105);
  }
}

// Each support kind by its short and long name; from 21200 a support whose last curve is not
// the null curve ends with a logical.
TEST(AcisBlendSubtypes, SupportKindsByNameAndTheirLastLogical) {
  const char* const names[][2] = {{"blendsupsur", "blend_support_surface"},
                                  {"blendsupcur", "blend_support_curve"},
                                  {"blendsupzro", "blend_support_zero_curve"},
                                  {"blendsupcos", "blend_support_cos_curve"},
                                  {"blendsuppnt", "blend_support_point_curve"}};
  for (const auto& name : names) {
    for (const char* spelling : name) {
      SCOPED_TRACE(spelling);
      const std::string text = "@" + std::to_string(std::string(spelling).size()) + " " +
                               spelling + " null_surface null_curve nullbs 0 0 0";
      ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                 20800);
      const std::unique_ptr<ACIS::BlendSupport> support =
          ACIS::readBlendSupportByName(nullptr, in);
      ASSERT_NE(support, nullptr);
      EXPECT_EQ(support->typeName(20800), name[0]);
      EXPECT_EQ(support->typeName(21200), name[1]);
    }
  }
  const std::string curve = "nubs 1 open 2 0 1 1 1 0 0 1 1";
  const std::string fields = "null_surface null_curve nullbs 1 2 3 nullbs 1 2 3 4 5 6 " + curve;
  for (const char* logical : {"True", "False"}) {
    SCOPED_TRACE(logical);
    const std::string text = fields + " " + logical + " 9";
    ACIS::BlendSupport_sur support(nullptr);
    ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 21500);
    support.readFields(in);
    EXPECT_EQ(support.logical, std::string(logical) == "True");
    EXPECT_EQ(support.numbers[4], 6.0);
    EXPECT_EQ(in.readInt32(), 9);
    std::string out;
    ACIS::AUXStreamOutTextKV writer(out, 21500, 1e-10);
    support.writeFields(writer);
    EXPECT_EQ(blendTokens("body " + out), "body " + fields + " " + logical);
  }
}

// The elliptical radius has the calibration and its two numbers from 200 only.
TEST(AcisBlendSubtypes, AnEllipticalRadiusHasItsBaseFieldsFrom200) {
  struct Case {
    int32_t version;
    const char* text;
  } cases[] = {
      {200, "calibrated 1 2 3 4 5 6 7 8 left"},
      {106, "3 4 5 6 7 8 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    const std::string text = std::string("elliptical ") + c.text + " 9";
    ACIS::AUXStreamInTextKV in(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                               c.version);
    const std::unique_ptr<ACIS::Var_Radius> radius = ACIS::readRadiusByName(nullptr, in);
    ASSERT_NE(radius, nullptr);
    EXPECT_EQ(in.readInt32(), 9);
    std::string out;
    ACIS::AUXStreamOutTextKV writer(out, c.version, 1e-10);
    radius->writeFields(writer);
    EXPECT_EQ(blendTokens("body " + out), std::string("body ") + c.text);
  }
}

}  // namespace acisblendsubtypestest

namespace acisblendsubtypestest {

// Of the variable blends, offsets and tapers only the three-support blend stands for 21200
// where a file carries no subtype version; the others stand for 20900.
TEST(AcisBlendSubtypes, VariableBlendOffsetAndTaperDefaultSubtypeVersions) {
  struct Case {
    const char* what;
    std::unique_ptr<ACIS::SplSurSubtype> subtype;
    int32_t version;
  };
  Case cases[] = {
      {"three supports", std::make_unique<ACIS::Sss_blend_spl_sur>(nullptr), 21200},
      {"variable", std::make_unique<ACIS::Var_blend_spl_sur>(nullptr), 20900},
      {"surface-surface", std::make_unique<ACIS::Srf_srf_v_bl_spl_sur>(nullptr), 20900},
      {"offset", std::make_unique<ACIS::Off_spl_sur>(nullptr), 20900},
      {"swept taper", std::make_unique<ACIS::Swept_taper_spl_sur>(nullptr), 20900},
      {"ruled taper", std::make_unique<ACIS::Ruled_taper_spl_sur>(nullptr), 20900},
      {"under taper", std::make_unique<ACIS::Under_Taper_spl_sur>(nullptr), 20900},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.subtype->defaultSubtypeVersion(), c.version);
    EXPECT_EQ(c.subtype->subtypeVersion, c.version);
    c.subtype->prepareOldVersion();
    EXPECT_EQ(c.subtype->subtypeVersion, c.version);
  }
}

}  // namespace acisblendsubtypestest

namespace acisblendsubtypestest {

// A circle boundary of 106 whose flag is set holds a position before its numbers.
TEST(AcisBlendSubtypes, ACircleOf106WithItsFlagHoldsAPosition) {
  File source;
  ASSERT_TRUE(read(source, blendDocument(700,
                                         "vertexblendsur 1 circle cross 0 0 1 smooth non_smooth 0.5 "
                                         "straight 0 0 0 1 0 0 I I cylinder 0.5 0.25 forward 0 "
                                         "0.001")));
  std::string text = write(source, 106);
  // The record on one line, then the flag after the curve set, with the position it brings.
  const size_t from = text.find("spline-surface"), to = text.find('#', from);
  ASSERT_NE(to, std::string::npos);
  for (size_t i = from; i < to; ++i)
    if (text[i] == '\r' || text[i] == '\n' || text[i] == '\t') text[i] = ' ';
  for (size_t twice; (twice = text.find("  ")) != std::string::npos;)
    text.erase(twice, 1);
  const std::string plain = " 0 0.5 0.25 0 0 0.001";
  ASSERT_NE(text.find(plain), std::string::npos) << text;
  text.replace(text.find(plain), plain.size(), " 1 7 8 9 0.5 0.25 4 0 0.001");
  File file;
  ASSERT_TRUE(read(file, text));
  ASSERT_TRUE(file.subtypesUnderstood());
  File binary;
  ASSERT_TRUE(read(binary, write(file, ACIS::kWordBinary | 106)));
  EXPECT_EQ(blendSubtype(write(binary, 106)), blendSubtype(text));
  const auto* vbl = dynamic_cast<const ACIS::Vbl_spl_sur*>(blendSubtypeObject(binary));
  ASSERT_NE(vbl, nullptr);
  ASSERT_EQ(vbl->boundaries.size(), 1u);
  const auto* circle = dynamic_cast<const ACIS::BdyGeom_Circle*>(vbl->boundaries[0].get());
  ASSERT_NE(circle, nullptr);
  EXPECT_EQ(circle->flag106, 1);
  EXPECT_EQ(circle->position106[2], 9.0);
  EXPECT_EQ(circle->integer106, 4);
}

}  // namespace acisblendsubtypestest
