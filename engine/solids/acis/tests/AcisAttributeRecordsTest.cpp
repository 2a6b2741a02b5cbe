#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AcisFile.h"
#include "AcisSystemAttributes.h"
#include "AcisTestFiles.h"
#include "KvError.h"

namespace acisattributerecordstest {

using ACIS::ABAuditInfo;
using ACIS::ABException;
using ACIS::ENTITY;
using ACIS::File;
using ACIS::TableRecord;
using acistestfiles::fixedTime;
using acistestfiles::read;
using acistestfiles::write;

// Records after the leading ones (the asmheader from 20800, then the body) are numbered from 1
// in the cases: "%k" stands for a link to the k-th of them, "%0" for the body.
int32_t offset(int32_t version) { return version >= 20800 ? 1 : 0; }

std::string links(std::string text, int32_t version) {
  for (size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at)) {
    const int k = text[at + 1] - '0';
    text.replace(at, 2, "$" + std::to_string(k + offset(version)));
  }
  return text;
}

// A body whose first attribute is the first record given.
std::string document(int32_t version, const std::string& records) {
  std::string out = std::to_string(version) + " 0 1 0 \r\n";
  if (version >= 200)
    out += (version >= 700 ? "@1 a @1 b @1 c \r\n" : "1 a 1 b 1 c \r\n") +
           std::string("1 1e-07 1e-10 \r\n");
  if (version >= 20800) out += "asmheader $-1 -1 @12 208.0.4.7009 #\r\n";
  out += version >= 700 ? "body %1 -1 $-1 $-1 $-1 $-1 #\r\n" : "body %1 $-1 $-1 $-1 #\r\n";
  return links(out + records + "\r\nEnd-of-ACIS-data \r\n", version);
}

// The attribute fields in front of a record's own: link, history integer from 700, next,
// previous, owner (the body).
std::string base(int32_t version) {
  return version >= 700 ? "$-1 -1 $-1 $-1 %0 " : "$-1 $-1 $-1 %0 ";
}

// The line of the text document that starts with the record's name.
std::string recordLine(const std::string& text, const std::string& name) {
  for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1))
    if (at >= 2 && text.compare(at - 2, 2, "\r\n") == 0)
      return text.substr(at, text.find(" #", at) + 2 - at);
  return {};
}

// In memory every document leads with its asmheader record.
TableRecord* attributeAt(File& file, int32_t k = 1) {
  return dynamic_cast<TableRecord*>(file.recordAt(k + 1));
}

// The document written at the version in SAB reads back to the same SAT, and that SAT back to
// the same SAB.
void expectBothEncodingsAgree(File& file, int32_t version) {
  const std::string text = write(file, version);
  const std::string binary = write(file, ACIS::kWordBinary | version);
  File fromBinary, fromText;
  ASSERT_TRUE(read(fromBinary, binary));
  EXPECT_EQ(write(fromBinary, version), text);
  ASSERT_TRUE(read(fromText, text));
  EXPECT_EQ(write(fromText, ACIS::kWordBinary | version), binary);
}

struct Conversion {
  const char* name;
  int32_t from;
  const char* fields;  // own fields as read
  int32_t to;
  const char* written;  // own fields as written at `to`
};

void runConversions(const std::vector<Conversion>& cases) {
  for (const Conversion& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.fields + " at " + std::to_string(c.from));
    File file;
    ASSERT_TRUE(read(file, document(c.from, std::string(c.name) + " " + base(c.from) + c.fields +
                                                " #")));
    TableRecord* record = attributeAt(file);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->recordClass(), ACIS::RecordClass::Attrib);
    EXPECT_TRUE(!record->unknownPart || !record->unknownPart->holdsTokens());
    const std::string name = record->typeName(c.to);
    const std::string own = c.written;
    EXPECT_EQ(recordLine(write(file, c.to), name),
              links(name + " " + base(c.to) + own + (own.empty() ? "#" : " #"), c.to));
    expectBothEncodingsAgree(file, c.to);
    expectBothEncodingsAgree(file, c.from);
  }
}

TEST(AcisAttributeRecords, IdentifierAndSplineDataFieldsFollowTheVersion) {
  runConversions({
      // Names of the oldest files: a count and character codes, seven kept.
      {"pid_name-sg-attrib", 106, "3 65 66 67 5 1 2", 700, "@3 ABC 5 1 2"},
      {"pid_name-sg-attrib", 106, "3 65 66 67 5 1 2", 106, "3 65 66 67 5 1 2"},
      {"pid_name-sg-attrib", 106, "9 65 66 67 68 69 70 71 72 73 5 1 2", 700,
       "@7 ABCDEFG 5 1 2"},
      // A code 0 (or no integer) means the name stands as a string.
      {"pid_name-sg-attrib", 106, "3 abc 5 1 2", 400, "3 abc 5 1 2"},
      {"pid_name-sg-attrib", 106, "4 0 cd 8 1 2", 700, "@4 0 cd 8 1 2"},
      {"pid_name-sg-attrib", 700, "@2 xy 9 3 4", 106, "2 120 121 9 3 4"},
      // Character codes are signed bytes.
      {"pid_name-sg-attrib", 700, "@2 x\xe9 9 3 4", 106, "2 120 -23 9 3 4"},
      // The id is 64 bits from 21500.
      {"pid_name-sg-attrib", 700, "@2 xy 7 3 4", 21500, "@2 xy 7 3 4"},
      {"pid_name-sg-attrib", 21500, "@2 xy 7 3 4", 700, "@2 xy 7 3 4"},
      {"Spline_Data-adesk-attrib", 700, "2 0 0 0 1 2 3 1 0 0 0 1 0 0.5", 400,
       "2 0 0 0 1 2 3 1 0 0 0 1 0 0.5"},
      {"spline_data-adesk-attrib", 700, "0 1 0 0 0 1 0 2", 700, "0 1 0 0 0 1 0 2"},
      {"id_attribute-st-attrib-attrib", 700, "7", 700, "7"},
      // A colour index keeps its low 16 bits; a packed colour of method 0xC2 (RGB 255, 128, 0)
      // goes through as it is.
      {"color-adesk-attrib", 700, "70000", 400, "4464"},
      {"truecolor-adesk-attrib", 700, "-1023442944", 21800, "-1023442944"},
      {"truecolor-adesk-attrib", 700, "-1073741824", 700, "-1073741824"},  // 0xC0000000
      {"truecolor-adesk-attrib", 700, "-939524096", 700, "-939524096"},    // 0xC8000000
      {"material-adesk-attrib", 700, "2 1", 106, "2 1"},
      // Packed colours of no colour method go through as they are.
      {"truecolor-adesk-attrib", 700, "5", 700, "5"},
      {"truecolor-adesk-attrib", 700, "-973078528", 400, "-973078528"},  // 0xC6000000
      {"truecolor-adesk-attrib", 700, "-922746880", 21800, "-922746880"},  // 0xC9000000
      {"display_attribute-st-attrib-attrib", 700, "1", 21800, "1"},
      {"entityId-bsi-attrib", 700, "3 4", 400, "3 4"},
      {"entityid-bsi-attrib", 700, "3 4", 21800, "3 4"},
      {"named_attribute-st-attrib", 700, "@4 name", 400, "4 name"},
      {"named_string_attribute-named_attribute-st-attrib", 700, "@1 n @5 value", 21800,
       "@1 n @5 value"},
      {"ole_attribute-st-attrib", 700, "", 400, ""},
      {"rgb_color-st-attrib", 700, "1 0.5 0", 400, "1 0.5 0"},
      {"colour-tsl-attrib", 700, "5", 21800, "5"},
      // Projection, tiling, auto-transform, then the matrix row by row.
      {"materialmapper-adesk-attrib", 700, "1 2 0 1 0 0 5 0 1 0 6 0 0 1 7 0 0 0 1", 400,
       "1 2 0 1 0 0 5 0 1 0 6 0 0 1 7 0 0 0 1"},
  });
  // An SG id below 21500 is sign-extended into its 64 bits.
  File sg;
  ASSERT_TRUE(read(sg, document(700, "pid_name-sg-attrib " + base(700) + "@2 xy -5 3 4 #")));
  EXPECT_EQ(attributeAt(sg)->field(4).integer, -5);
  // The entity id's name is written with its capital whichever way it was read.
  File bsi;
  ASSERT_TRUE(read(bsi, document(700, "entityid-bsi-attrib " + base(700) + "3 4 #")));
  EXPECT_NE(write(bsi, 700).find("\r\nentityId-bsi-attrib "), std::string::npos);
  // Both spellings of the spline data are one class, written with its capitals.
  File file;
  ASSERT_TRUE(read(file, document(700, "spline_data-adesk-attrib " + base(700) +
                                           "1 1 2 3 0 0 1 0 1 0 4 #")));
  EXPECT_EQ(attributeAt(file)->typeName(700), "Spline_Data-adesk-attrib");
  EXPECT_EQ(attributeAt(file)->field(3).more().reals, (std::vector<double>{1, 2, 3}));
}

TEST(AcisAttributeRecords, SystemAndBlendFieldsFollowTheVersion) {
  runConversions({
      {"tag-sys-attrib", 700, "origin_lost 42", 400, "origin_lost 42"},
      {"tag-sys-attrib", 700, "origin_live %0", 21800, "origin_live %0"},
      {"tag-sys-attrib", 106, "0 %0", 700, "origin_live %0"},
      // Null links read give their place to the next; flags from 21200.
      {"vertedge-sys-attrib", 21200, "3 %0 2 $-1 5 %1 7", 21200, "3 %0 2 %1 7 $-1 2"},
      {"vertedge-sys-attrib", 21200, "3 %0 1 %1 1 $-1 9", 21200, "3 %0 1 %1 1 $-1 9"},
      {"vertedge-sys-attrib", 700, "3 %0 %1 %0", 21200, "3 %0 2 %1 2 %0 2"},
      {"vertedge-sys-attrib", 21500, "2 %0 4 %1 6", 700, "2 %0 %1"},
      {"vblend-blend-sys-attrib", 106, "0.5 2", 700, "0.5 slope_continuous bl_v_auto_unset"},
      {"vblend-blend-sys-attrib", 700, "0.5 CURVATURE_continuous BL_V_AUTO_LINEAR", 106,
       "0.5 3"},
      {"vblend-blend-sys-attrib", 700, "0.5 1 1", 700, "0.5 position_continuous bl_v_auto_linear"},
      // The oldest blends have no setbacks, no way of blending and no trailing integers.
      {"const_round-ffblend-blend-sys-attrib", 106, "1 $-1 $-1 0.25 0.5 null_surface 2", 700,
       "convex $-1 $-1 0.25 0.5 0 0 set set 0 0 default null_surface 0 0 2"},
      {"const_chamfer-ffblend-blend-sys-attrib", 700,
       "concave_cusp %0 $-1 1 2 3 4 free set 5 6 roll_on plane 0 0 0 0 0 1 1 0 0 forward_v I I "
       "I I 7 8 0.125 0.375",
       106, "7 %0 $-1 1 2 plane 0 0 0 0 0 1 1 0 0 0 0 0 0 0 0.125 0.375"},
      {"const_blend-ffblend-blend-sys-attrib", 700,
       "smooth $-1 %0 1 2 3 4 set free 5 6 cap cone 0 0 0 0 0 1 1 0 0 1 I I 0 1 2 forward I I "
       "I I 7 8",
       700,
       "smooth $-1 %0 1 2 3 4 set free 5 6 cap cone 0 0 0 0 0 1 1 0 0 1 I I 0 1 2 forward I I "
       "I I 7 8"},
      // The blend's surface is any of the definitions written in line.
      {"const_blend-ffblend-blend-sys-attrib", 700,
       "convex $-1 $-1 1 2 3 4 set set 5 6 default sphere 1 2 3 4 1 0 0 0 0 1 forward_v I I I I "
       "7 8",
       21800,
       "convex $-1 $-1 1 2 3 4 set set 5 6 default sphere 1 2 3 4 1 0 0 0 0 1 forward_v I I I I "
       "7 8"},
      {"const_blend-ffblend-blend-sys-attrib", 700,
       "convex $-1 $-1 1 2 3 4 set set 5 6 default torus 0 0 0 0 0 1 5 1 1 0 0 forward_v I I I I "
       "7 8",
       700,
       "convex $-1 $-1 1 2 3 4 set set 5 6 default torus 0 0 0 0 0 1 5 1 1 0 0 forward_v I I I I "
       "7 8"},
      {"const_round-const_blend-ffblend-blend-sys-attrib", 500,
       "undefined $-1 $-1 1 2 3 4 set set 5 6 error null_surface 7 8 9", 400,
       "undefined $-1 $-1 1 2 3 4 set set error null_surface 9"},
  });
}

TEST(AcisAttributeRecords, GenericAttributesFollowTheVersion) {
  runConversions({
      // The copy action is written from 6.00; the actions are integers below 1.06 and words in
      // any letter case from it.
      {"name_attrib-gen-attrib", 500, "keep keep_all apply 3 abc", 600,
       "keep keep_all apply lose 3 abc"},
      {"name_attrib-gen-attrib", 600, "KEEP Keep_One IGNORE Copy 3 abc", 500,
       "keep keep_one ignore 3 abc"},
      {"name_attrib-gen-attrib", 105, "1 4 2 3 abc", 700, "keep keep_all apply lose @3 abc"},
      {"name_attrib-gen-attrib", 700, "custom custom custom custom @1 n", 105, "3 5 3 1 n"},
      {"string_attrib-name_attrib-gen-attrib", 700, "lose lose lose keep @1 n @5 value", 400,
       "lose lose lose 1 n 5 value"},
      {"integer_attrib-name_attrib-gen-attrib", 700, "lose lose lose lose @1 n -7", 21800,
       "lose lose lose lose @1 n -7"},
      {"position_attrib-name_attrib-gen-attrib", 700, "lose lose lose lose @1 n 1 2 3", 600,
       "lose lose lose lose 1 n 1 2 3"},
      {"real_attrib-name_attrib-gen-attrib", 700, "lose lose lose lose @1 n 0.5", 700,
       "lose lose lose lose @1 n 0.5"},
      {"vector_attrib-name_attrib-gen-attrib", 700, "lose lose lose lose @1 n 0 0 1", 21800,
       "lose lose lose lose @1 n 0 0 1"},
      {"int64_attrib-name_attrib-gen-attrib", 21200, "lose lose lose lose @1 n 7", 21800,
       "lose lose lose lose @1 n 7"},
      {"int64_attrib-name_attrib-gen-attrib", 21800, "lose lose lose lose @1 n -7", 21200,
       "lose lose lose lose @1 n -7"},
      {"entity_attrib-name_attrib-gen-attrib", 700, "lose lose lose lose @1 n %0", 21800,
       "lose lose lose lose @1 n %0"},
      {"pointer_attrib-name_attrib-gen-attrib", 21800, "lose lose lose lose @1 n %0", 700,
       "lose lose lose lose @1 n %0"},
  });
}

// Binary files below 21500 hold a 64-bit value as its low and its high word: both come back,
// and a file that holds the low word alone reads it sign-extended.
TEST(AcisAttributeRecords, ASixtyFourBitGenericValueComesBackWholeFromBinary) {
  const std::string name = "int64_attrib-name_attrib-gen-attrib";
  for (const int32_t version : {21200, 21500, 21800}) {
    for (const int64_t value : {int64_t(7), int64_t(-7), (int64_t(5) << 32) | 2,
                                int64_t(0x80000000u)}) {
      SCOPED_TRACE(std::to_string(version) + " " + std::to_string(value));
      File file;
      ASSERT_TRUE(read(file, document(version, name + " " + base(version) +
                                                   "lose lose lose lose @1 n 0 #")));
      attributeAt(file)->field(8).integer = value;
      const std::string binary = write(file, ACIS::kWordBinary | version);
      File back;
      ASSERT_TRUE(read(back, binary));
      TableRecord* record = attributeAt(back);
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(record->field(8).integer, value);
      EXPECT_TRUE(!record->unknownPart || !record->unknownPart->holdsTokens());
      EXPECT_EQ(write(back, ACIS::kWordBinary | version), binary);
    }
  }
}

TEST(AcisAttributeRecords, ExchangeAndUnfoldFieldsFollowTheVersion) {
  const std::string identity = "1 0 0 0 1 0 0 0 1 0 0 0 1 no_rotate no_reflect no_shear ";
  const std::string moved = "0 1 0 -1 0 0 0 0 1 5 6 7 2 rotate no_reflect no_shear ";
  const std::string track = identity + moved + "3 T F T ";
  runConversions({
      {"DXID-attrib", 700, "@8 STEP Id# @2 12", 400, "8 STEP Id# 2 12"},
      // Whatever label the file holds, the writer's is STEP's.
      {"DXID-attrib", 700, "@3 xyz @1 4", 700, "@8 STEP Id# @1 4"},
      {"ufld_surf_simp_attrib-ufld_pos_track_attrib-at_ufld-attrib", 700,
       (track + "%0 0.5 0.25 1 2").c_str(), 21800, (track + "%0 0.5 0.25 1 2").c_str()},
  });
  File file;
  ASSERT_TRUE(read(file, document(700, "DXID-attrib " + base(700) + "@8 STEP Id# @2 12 #")));
  EXPECT_EQ(attributeAt(file)->field(4).text, "12");
}

// Every mesh name reads in both of its forms and is written in the form of the version; what
// followed its fields goes back only into the version it was read in. Every healing name is a
// record of its own with its flag.
TEST(AcisAttributeRecords, EveryMeshAndHealingNameIsARecordOfItsOwn) {
  for (const char* word : {"fmesh", "ptlist", "f_body", "fface", "copar", "epar"}) {
    for (const int32_t from : {106, 700}) {
      const std::string name = std::string(word) + (from <= 106 ? "-lwd-attrib" : "-eye-attrib");
      SCOPED_TRACE(name);
      File file;
      ASSERT_TRUE(read(file, document(from, name + " " + base(from) + "5 6 #")));
      TableRecord* record = attributeAt(file);
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(record->schema().typeName, std::string(word) + "-eye-attrib");
      for (const int32_t version : {106, 700}) {
        const std::string written =
            std::string(word) + (version <= 106 ? "-lwd-attrib" : "-eye-attrib");
        EXPECT_EQ(record->typeName(version), written);
        EXPECT_EQ(recordLine(write(file, version), written),
                  links(written + " " + base(version) + (version == from ? "5 6 #" : "#"),
                        version));
      }
    }
  }
  const char* const healing[] = {
      "aggregate_analytic_solver_attribute-aggregate_geombuild_base_attribute-"
      "aggregate_body_attribute-attrib_HH-attrib",
      "aggregate_advspl_attribute-aggregate_geombuild_base_attribute-aggregate_body_attribute-"
      "attrib_HH-attrib",
      "aggregate_isospline_attribute-aggregate_geombuild_base_attribute-aggregate_body_attribute-"
      "attrib_HH-attrib",
      "aggregate_sharped_attribute-aggregate_geombuild_base_attribute-aggregate_body_attribute-"
      "attrib_HH-attrib",
      "aggregate_secndry_attribute-aggregate_geombuild_base_attribute-aggregate_body_attribute-"
      "attrib_HH-attrib",
      "aggregate_simgeom_attribute-aggregate_simgeom_base_attribute-aggregate_body_attribute-"
      "attrib_HH-attrib",
      "attrib_hh_coedge_geombuild-attrib_entity_geombuild-individual_entity_attribute-attrib_HH-"
      "attrib",
      "attrib_hh_curve_geombuild-attrib_entity_geombuild-individual_entity_attribute-attrib_HH-"
      "attrib",
      "attrib_hh_edge_geombuild-attrib_entity_geombuild-individual_entity_attribute-attrib_HH-"
      "attrib",
      "attrib_hh_face_geombuild-attrib_entity_geombuild-individual_entity_attribute-attrib_HH-"
      "attrib",
      "attrib_hh_loop_geombuild-attrib_entity_geombuild-individual_entity_attribute-attrib_HH-"
      "attrib",
      "attrib_hh_lump_geombuild-attrib_entity_geombuild-individual_entity_attribute-attrib_HH-"
      "attrib",
      "attrib_hh_pcurve_geombuild-attrib_entity_geombuild-individual_entity_attribute-attrib_HH-"
      "attrib",
      "attrib_hh_shell_geombuild-attrib_entity_geombuild-individual_entity_attribute-attrib_HH-"
      "attrib",
      "attrib_hh_surface_geombuild-attrib_entity_geombuild-individual_entity_attribute-attrib_HH-"
      "attrib",
      "attrib_hh_vertex_geombuild-attrib_entity_geombuild-individual_entity_attribute-attrib_HH-"
      "attrib",
      "individual_simgeom_attribute-simgeom_base_entity_attribute-individual_entity_attribute-"
      "attrib_HH-attrib",
  };
  for (const char* name : healing) {
    SCOPED_TRACE(name);
    File file;
    ASSERT_TRUE(read(file, document(700, std::string(name) + " " + base(700) + "T #")));
    TableRecord* record = attributeAt(file);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(std::string(record->schema().typeName), name);
    EXPECT_TRUE(record->field(3).logical);
    EXPECT_EQ(recordLine(write(file, 21800), name),
              links(std::string(name) + " " + base(21800) + "T #", 21800));
  }
}

TEST(AcisAttributeRecords, HealingFlagsFollowTheVersionAndToleratePlainTokens) {
  const std::string name =
      "attrib_hh_face_geombuild-attrib_entity_geombuild-individual_entity_attribute-attrib_HH-"
      "attrib";
  runConversions({
      {name.c_str(), 400, "", 500, "F"},
      {name.c_str(), 700, "T", 400, ""},
      {name.c_str(), 21800, "T", 21800, "T"},
  });
  // Another token where the flag stands: the flag is false and the token stays with the record.
  File file;
  ASSERT_TRUE(read(file, document(700, name + " " + base(700) + "17 #")));
  TableRecord* record = attributeAt(file);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->schema().typeName, name);
  EXPECT_FALSE(record->field(3).logical);
  EXPECT_EQ(recordLine(write(file, 700), name), links(name + " " + base(700) + "F 17 #", 700));
}

// The simplify and stitch marks also come under a name without the aggregate level; they are
// the same marks and are written back under their full names.
TEST(AcisAttributeRecords, HealingMarksWithoutTheAggregateLevelAreTheSameMarks) {
  const struct {
    const char* shortName;
    const char* fullName;
  } cases[] = {
      {"aggregate_simgeom_attribute-aggregate_simgeom_base_attribute-attrib_hh-attrib",
       "aggregate_simgeom_attribute-aggregate_simgeom_base_attribute-aggregate_body_attribute-"
       "attrib_HH-attrib"},
      {"aggregate_stitch_attribute-aggregate_stitch_base_attribute-attrib_hh-attrib",
       "aggregate_stitch_attribute-aggregate_stitch_base_attribute-aggregate_body_attribute-"
       "attrib_HH-attrib"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shortName);
    File file;
    ASSERT_TRUE(read(file, document(700, std::string(c.shortName) + " " + base(700) + "T #")));
    TableRecord* record = attributeAt(file);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->schema().typeName, std::string(c.fullName));
    EXPECT_TRUE(record->field(3).logical);
    EXPECT_EQ(recordLine(write(file, 700), c.fullName),
              links(std::string(c.fullName) + " " + base(700) + "T #", 700));
    // Below 5.00 the mark has no flag to keep.
    EXPECT_EQ(recordLine(write(file, 400), c.fullName),
              links(std::string(c.fullName) + " " + base(400) + "#", 400));
  }
}

TEST(AcisAttributeRecords, NamesTheFactoryDoesNotKnowKeepTheirTokens) {
  // Another spelling of the identifier, the base blend and the unfold base are kept as plain
  // attributes with their name and every token after the attribute fields.
  const char* const records[] = {
      "dxid-attrib $-1 -1 $-1 $-1 %0 @8 STEP Id# @2 12 #",
      "ffblend-blend-sys-attrib $-1 -1 $-1 $-1 %0 convex $-1 $-1 1 2 3 4 set set 5 6 default "
      "null_surface 7 8 #",
      "ufld_pos_track_attrib-at_ufld-attrib $-1 -1 $-1 $-1 %0 1 0 0 0 1 0 0 0 1 0 0 0 1 "
      "no_rotate no_reflect no_shear 3 #",
  };
  for (const char* record : records) {
    SCOPED_TRACE(record);
    File file;
    ASSERT_TRUE(read(file, document(700, record)));
    TableRecord* attribute = attributeAt(file);
    ASSERT_NE(attribute, nullptr);
    EXPECT_EQ(attribute->schema().typeName, std::string("attrib"));
    ASSERT_TRUE(attribute->unknownPart);
    EXPECT_TRUE(attribute->unknownPart->holdsTokens());
    const std::string name = std::string(record).substr(0, std::string(record).find(' '));
    EXPECT_EQ(recordLine(write(file, 700), name), links(record, 700));
    expectBothEncodingsAgree(file, 700);
  }
}

TEST(AcisAttributeRecords, DamagedCountsAndUnknownSurfacesFailTheRead) {
  struct Case {
    int32_t version;
    const char* record;
    const char* message;  // reported to the sink, when any
  } cases[] = {
      {700, "Spline_Data-adesk-attrib $-1 -1 $-1 $-1 %0 1000000 0 0 0 #", ""},
      {700, "Spline_Data-adesk-attrib $-1 -1 $-1 $-1 %0 -1 #", ""},
      {21200, "vertedge-sys-attrib $-1 -1 $-1 $-1 %0 99999999 %0 2 #", ""},
      {21200, "vertedge-sys-attrib $-1 -1 $-1 $-1 %0 -3 #", ""},
      {106, "pid_name-sg-attrib $-1 $-1 $-1 %0 2000000000 65 #", ""},
      {700,
       "const_round-ffblend-blend-sys-attrib $-1 -1 $-1 $-1 %0 convex $-1 $-1 1 2 3 4 set set 5 "
       "6 default blob 1 2 3 #",
       "Unknown entity blob"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    File file;
    ABAuditInfo sink;
    file.clock = fixedTime;
    const std::string bytes = document(c.version, c.record);
    EXPECT_FALSE(file.readFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                    nullptr, 1, &sink, false));
    EXPECT_EQ(file.recordCount(), 0);
    if (*c.message) {
      ASSERT_EQ(sink.messages.size(), 1u);
      EXPECT_EQ(sink.messages[0], c.message);
    }
  }
}

TEST(AcisAttributeRecords, ANullUnfoldSurfaceIsReportedAndAStrictSinkRefusesIt) {
  const std::string record =
      "ufld_surf_simp_attrib-ufld_pos_track_attrib-at_ufld-attrib $-1 -1 $-1 $-1 %0 "
      "1 0 0 0 1 0 0 0 1 0 0 0 1 no_rotate no_reflect no_shear "
      "1 0 0 0 1 0 0 0 1 0 0 0 1 no_rotate no_reflect no_shear 0 F F F $-1 0 0 0 0 #";
  const std::string bytes = document(700, record);
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  File quiet;
  ASSERT_TRUE(read(quiet, bytes));
  for (const bool strict : {false, true}) {
    SCOPED_TRACE(strict);
    File file;
    ABAuditInfo sink;
    sink.strict = strict;
    if (strict) {
      try {
        file.readFromBytes(data, bytes.size(), nullptr, 1, &sink, false);
        FAIL() << "a strict sink took a null surface";
      } catch (const ABException& e) {
        EXPECT_EQ(e.code(), 11);
      }
      EXPECT_EQ(file.recordCount(), 0);
    } else {
      EXPECT_TRUE(file.readFromBytes(data, bytes.size(), nullptr, 1, &sink, false));
    }
    ASSERT_FALSE(sink.messages.empty());
    EXPECT_EQ(sink.messages[0],
              "ufld_surf_simp_attrib-ufld_pos_track_attrib-at_ufld-attrib: Bad entity id: "
              "Object discarded");
  }
}

TEST(AcisAttributeRecords, WritingATslColourIsReportedAndAStrictSinkRefusesIt) {
  File file;
  ASSERT_TRUE(read(file, document(700, "colour-tsl-attrib $-1 -1 $-1 $-1 %0 5 #")));
  file.clock = fixedTime;
  // Without a sink it is written as read.
  EXPECT_EQ(recordLine(write(file, 700), "colour-tsl-attrib"),
            "colour-tsl-attrib $-1 -1 $-1 $-1 $0 5 #");
  const std::string before = write(file, 700);
  for (const bool strict : {false, true}) {
    SCOPED_TRACE(strict);
    ABAuditInfo sink;
    sink.strict = strict;
    std::string out;
    if (strict) {
      try {
        file.writeToBytes(out, 700, 1, &sink);
        FAIL() << "a strict sink let a TSL colour be written";
      } catch (const ABException& e) {
        EXPECT_EQ(e.code(), 11);
      }
      EXPECT_TRUE(out.empty());
    } else {
      file.writeToBytes(out, 700, 1, &sink);
      EXPECT_EQ(out, before);
    }
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0], "colour-tsl-attrib: Bad entity id: Object discarded");
    EXPECT_EQ(write(file, 700), before);
  }
}

TEST(AcisAttributeRecords, BinaryFilesHoldIdsDisplayValuesAndRgbColoursAsText) {
  struct Case {
    const char* record;
    const char* text;  // the value's text inside the block
  } cases[] = {
      {"id_attribute-st-attrib $-1 -1 $-1 $-1 %0 77 #", "77 "},
      {"display_attribute-st-attrib $-1 -1 $-1 $-1 %0 3 #", "3 "},
      {"rgb_color-st-attrib $-1 -1 $-1 $-1 %0 1 0.5 0 #", "1 0.5 0 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    File file;
    ASSERT_TRUE(read(file, document(700, c.record)));
    const std::string binary = write(file, ACIS::kWordBinary | 700);
    const std::string block = std::string(1, char(ACIS::kTagTextBlock)) +
                              char(std::string(c.text).size()) + std::string(3, '\0') + c.text;
    EXPECT_NE(binary.find(block), std::string::npos);
    expectBothEncodingsAgree(file, 700);
  }
}

const char kEdge[] = "edge $-1 -1 $-1 $-1 0 $-1 1 $-1 $-1 forward @7 unknown #";

TEST(AcisAttributeRecords, AVertexEdgeListAnswersItsEdgesAndTakesNewOnes) {
  // Entry 0 an edge, 1 the body (no edge), 2 a null link read last.
  File file;
  ASSERT_TRUE(read(file, document(21200, "vertedge-sys-attrib " + base(21200) +
                                             "3 %2 4 %0 5 $-1 6 #\r\n" + kEdge + "\r\n" +
                                             kEdge)));
  TableRecord& list = *attributeAt(file);
  ENTITY* first = file.recordAt(3);
  ENTITY* second = file.recordAt(4);
  ASSERT_EQ(ACIS::vertedgeEdgeCount(list), 3);
  EXPECT_EQ(ACIS::vertedgeEdgeAt(list, 0), first);
  try {
    ACIS::vertedgeEdgeAt(list, 1);
    FAIL() << "the body answered as an edge";
  } catch (const ABException& e) {
    EXPECT_EQ(e.code(), 13);
  }
  EXPECT_EQ(ACIS::vertedgeEdgeAt(list, 2), nullptr);
  for (const int32_t outside : {-1, 3}) {
    try {
      ACIS::vertedgeEdgeAt(list, outside);
      FAIL() << outside;
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eInvalidIndex);
    }
  }
  // The new edge takes the null entry, the next one a new entry of flag 2.
  ACIS::vertedgeAddEdge(list, second);
  ACIS::vertedgeAddEdge(list, first);
  EXPECT_EQ(ACIS::vertedgeEdgeCount(list), 4);
  EXPECT_EQ(recordLine(write(file, 21200), "vertedge"),
            links("vertedge-sys-attrib " + base(21200) + "4 %2 4 %0 5 %3 6 %2 2 #", 21200));
  // An empty list grows to four entries at once.
  File empty;
  ASSERT_TRUE(read(empty, document(700, "vertedge-sys-attrib " + base(700) + "0 #\r\n" + kEdge)));
  ACIS::vertedgeAddEdge(*attributeAt(empty), empty.recordAt(3));
  EXPECT_EQ(recordLine(write(empty, 21200), "vertedge"),
            links("vertedge-sys-attrib " + base(21200) + "4 %2 2 $-1 2 $-1 2 $-1 2 #", 21200));
  // Another kind of record has no list.
  EXPECT_THROW(ACIS::vertedgeEdgeCount(*dynamic_cast<TableRecord*>(file.recordAt(1))), ABException);
}

TEST(AcisAttributeRecords, AuditsFlagTslColoursAndUnfoldTracksWithoutASurface) {
  const std::string track =
      "ufld_surf_simp_attrib-ufld_pos_track_attrib-at_ufld-attrib $-1 -1 $-1 $-1 %0 "
      "1 0 0 0 1 0 0 0 1 0 0 0 1 no_rotate no_reflect no_shear "
      "1 0 0 0 1 0 0 0 1 0 0 0 1 no_rotate no_reflect no_shear 0 F F F ";
  const std::string plane = "plane-surface $-1 -1 $-1 0 0 0 0 0 1 1 0 0 forward_v I I I I #";
  struct Case {
    std::string records;
    const char* message;  // empty: nothing reported
    int32_t checked;
  } cases[] = {
      {track + "%2 0 0 0 0 #\r\n" + plane, "", 1},
      {track + "$-1 0 0 0 0 #", "Bad entity id", 1},
      {track + "%0 0 0 0 0 #", "Bad entity id", 1},
      {"colour-tsl-attrib $-1 -1 $-1 $-1 %0 5 #", "Attribute: colour-tsl-attrib isn't allowed", 0},
      {"color-adesk-attrib $-1 -1 $-1 $-1 %0 5 #", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    File file;
    ASSERT_TRUE(read(file, document(700, c.records)));
    ABAuditInfo sink;
    attributeAt(file)->audit(sink);
    EXPECT_EQ(sink.checked, c.checked);
    if (*c.message) {
      ASSERT_EQ(sink.messages.size(), 1u);
      EXPECT_NE(sink.messages[0].find(c.message), std::string::npos) << sink.messages[0];
      EXPECT_EQ(sink.errors, 1);
      EXPECT_TRUE(sink.errorFlag);
    } else {
      EXPECT_TRUE(sink.messages.empty());
      EXPECT_EQ(sink.errors, 0);
    }
  }
}

}  // namespace acisattributerecordstest
