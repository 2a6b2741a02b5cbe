#include "AcisFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <string>

#include "AcisEntity.h"

namespace acisrecordfactorytest {

using ACIS::File;

std::string document(const std::string& record) {
  return "700 0 1 0 \r\n@1 a @1 b @1 c \r\n1 1e-07 1e-10 \r\n" + record +
         "\r\nEnd-of-ACIS-data \r\n";
}

bool read(File& file, const std::string& bytes, ACIS::ABAuditInfo* sink) {
  return file.readFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), nullptr,
                            1, sink, false);
}

std::string written(File& file, const std::string& startOfLine) {
  std::string out;
  file.writeToBytes(out, 0, 1, nullptr);
  const size_t at = out.find("\r\n" + startOfLine);
  if (at == std::string::npos) return "(no line " + startOfLine + ")";
  const size_t from = at + 2;
  return out.substr(from, out.find("\r\n", from) - from);
}

TEST(AcisRecordFactory, NamesAreLookedUpInLowerCaseAndUnknownOnesFallBackToTheirSuffix) {
  struct Case {
    const char* record;
    ACIS::RecordClass recordClass;
    const char* writtenAs;  // the written record's line
    bool reportedWhenStrict;
  } cases[] = {
      {"BODY $-1 -1 $-1 $-1 $-1 $-1 #", ACIS::RecordClass::Body, "body $-1 -1 $-1 $-1 $-1 $-1 #",
       false},
      {"Body $-1 -1 $-1 $-1 $-1 $-1 #", ACIS::RecordClass::Body, "body $-1 -1 $-1 $-1 $-1 $-1 #",
       false},
      // An unknown word in front of a known name: the known record, its full name and the
      // tokens after its fields kept.
      {"bumpy-plane-surface $-1 -1 $-1 0 0 0 0 0 1 1 0 0 forward_v I I I I 7 #",
       ACIS::RecordClass::Surface,
       "bumpy-plane-surface $-1 -1 $-1 0 0 0 0 0 1 1 0 0 forward_v I I I I 7 #", true},
      {"no_such_thing $-1 -1 5 #", ACIS::RecordClass::Unknown, "no_such_thing $-1 -1 5 #", true},
      // The DXID record is made only under its own spelling; in lower case the suffix lookup
      // gives a plain attribute under the full name.
      {"dxid-attrib $-1 -1 $-1 $-1 $-1 #", ACIS::RecordClass::Attrib,
       "dxid-attrib $-1 -1 $-1 $-1 $-1 #", true},
      // The integer after the attribute link is written as read, and so are the tokens after
      // the known fields.
      {"body $-1 7 $-1 $-1 $-1 $-1 99 #", ACIS::RecordClass::Body, "body $-1 7 $-1 $-1 $-1 $-1 99 #",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    for (const bool strict : {false, true}) {
      ACIS::ABAuditInfo sink;
      sink.strict = strict;
      File file;
      ASSERT_TRUE(read(file, document(c.record), &sink));
      ASSERT_GE(file.recordCount(), 1);
      const ACIS::ENTITY* record = file.recordAt(file.recordCount() - 1);
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(record->recordClass(), c.recordClass);
      // The record checks its own data as strictly as the sink asks.
      EXPECT_EQ(record->auditFlag(), strict ? 1 : 0);
      const std::string name = std::string(c.record).substr(0, std::string(c.record).find(' '));
      bool reported = false;
      for (const std::string& m : sink.messages)
        reported = reported || m == "Reading unknown ENTITY " + name;
      EXPECT_EQ(reported, strict && c.reportedWhenStrict);
      EXPECT_EQ(written(file, std::string(c.writtenAs).substr(0, 6)), c.writtenAs);
    }
  }
}

TEST(AcisRecordFactory, EveryRegisteredNameMakesItsOwnRecord) {
  // Each name read as written is taken by its own class, not by a suffix or as unknown.
  static const char* const kNames[] = {
      "ole_attribute-st-attrib",
      "rgb_color-st-attrib",
      "id_attribute-st-attrib",
      "id_attribute-st-attrib-attrib",
      "display_attribute-st-attrib",
      "display_attribute-st-attrib-attrib",
      "named_attribute-st-attrib",
      "named_string_attribute-named_attribute-st-attrib",
      "pid_name-sg-attrib",
      "name_attrib-gen-attrib",
      "string_attrib-name_attrib-gen-attrib",
      "integer_attrib-name_attrib-gen-attrib",
      "entity_attrib-name_attrib-gen-attrib",
      "pointer_attrib-name_attrib-gen-attrib",
      "position_attrib-name_attrib-gen-attrib",
      "real_attrib-name_attrib-gen-attrib",
      "vector_attrib-name_attrib-gen-attrib",
      "int64_attrib-name_attrib-gen-attrib",
      "fmesh-eye-attrib",
      "fmesh-lwd-attrib",
      "ptlist-eye-attrib",
      "ptlist-lwd-attrib",
      "ref_vt-eye-attrib",
      "ref_vt-lwd-attrib",
      "f_body-eye-attrib",
      "f_body-lwd-attrib",
      "fface-eye-attrib",
      "fface-lwd-attrib",
      "copar-eye-attrib",
      "copar-lwd-attrib",
      "epar-eye-attrib",
      "epar-lwd-attrib",
      "persubent-acadsolidhistory-attrib",
      "color-adesk-attrib",
      "truecolor-adesk-attrib",
      "material-adesk-attrib",
      "materialmapper-adesk-attrib",
      "spline_data-adesk-attrib",
      "entityid-bsi-attrib",
      "colour-tsl-attrib",
      "render-rbase-attrib",
      "vertedge-sys-attrib",
      "tag-sys-attrib",
      "const_chamfer-ffblend-blend-sys-attrib",
      "const_round-ffblend-blend-sys-attrib",
      "const_blend-ffblend-blend-sys-attrib",
      "const_round-const_blend-ffblend-blend-sys-attrib",
      "vblend-blend-sys-attrib",
      "DXID-attrib",  // taken only as its class spells it
      "attrib",
      "body",
      "transform",
      "eye_refinement",
      "refinement",
      "vertex_template",
      "lump",
      "shell",
      "subshell",
      "coedge",
      "edge",
      "loop",
      "face",
      "vertex",
      "wire",
      "rh_entity",
      "rh_background-rh_entity",
      "rh_material-rh_entity",
      "rh_light-rh_entity",
      "point",
      "plane-surface",
      "cone-surface",
      "sphere-surface",
      "torus-surface",
      "straight-curve",
      "ellipse-curve",
      "intcurve-curve",
      "spline-surface",
      "pcurve",
      "tcoedge-coedge",
      "tedge-edge",
      "tvertex-vertex",
      "aggregate_simgeom_attribute-aggregate_simgeom_base_attribute-aggregate_body_attribute-attrib_hh-attrib",
      "aggregate_simgeom_attribute-aggregate_simgeom_base_attribute-attrib_hh-attrib",
      "aggregate_analytic_solver_attribute-aggregate_geombuild_base_attribute-aggregate_body_attribute-attrib_hh-attrib",
      "aggregate_advspl_attribute-aggregate_geombuild_base_attribute-aggregate_body_attribute-attrib_hh-attrib",
      "aggregate_isospline_attribute-aggregate_geombuild_base_attribute-aggregate_body_attribute-attrib_hh-attrib",
      "aggregate_sharped_attribute-aggregate_geombuild_base_attribute-aggregate_body_attribute-attrib_hh-attrib",
      "aggregate_stitch_attribute-aggregate_stitch_base_attribute-attrib_hh-attrib",
      "aggregate_secndry_attribute-aggregate_geombuild_base_attribute-aggregate_body_attribute-attrib_hh-attrib",
      "attrib_hh_coedge_geombuild-attrib_entity_geombuild-individual_entity_attribute-attrib_hh-attrib",
      "attrib_hh_curve_geombuild-attrib_entity_geombuild-individual_entity_attribute-attrib_hh-attrib",
      "attrib_hh_edge_geombuild-attrib_entity_geombuild-individual_entity_attribute-attrib_hh-attrib",
      "attrib_hh_face_geombuild-attrib_entity_geombuild-individual_entity_attribute-attrib_hh-attrib",
      "attrib_hh_loop_geombuild-attrib_entity_geombuild-individual_entity_attribute-attrib_hh-attrib",
      "attrib_hh_lump_geombuild-attrib_entity_geombuild-individual_entity_attribute-attrib_hh-attrib",
      "attrib_hh_pcurve_geombuild-attrib_entity_geombuild-individual_entity_attribute-attrib_hh-attrib",
      "attrib_hh_shell_geombuild-attrib_entity_geombuild-individual_entity_attribute-attrib_hh-attrib",
      "attrib_hh_surface_geombuild-attrib_entity_geombuild-individual_entity_attribute-attrib_hh-attrib",
      "attrib_hh_vertex_geombuild-attrib_entity_geombuild-individual_entity_attribute-attrib_hh-attrib",
      "individual_simgeom_attribute-simgeom_base_entity_attribute-individual_entity_attribute-attrib_hh-attrib",
      "ufld_surf_simp_attrib-ufld_pos_track_attrib-at_ufld-attrib",
      "annotation",
      "split_annotation-annotation",
      "asmheader",
  };
  EXPECT_EQ(std::size(kNames), 104u);
  for (const char* name : kNames) {
    SCOPED_TRACE(name);
    File file;
    ACIS::ABAuditInfo sink;
    sink.strict = true;
    // The record's fields are not there; the name alone decides what the reader makes, and a
    // name the factory lacks is reported before any field is read.
    const std::string input = document(std::string(name) + " #");
    read(file, input, &sink);
    for (const std::string& m : sink.messages)
      EXPECT_NE(m.rfind("Reading unknown ENTITY", 0), 0u) << m;
  }
}

TEST(AcisRecordFactory, AnUnknownRecordReadsTheEntityFieldsAndKeepsItsPointersOnTheirRecords) {
  File file;
  ASSERT_TRUE(read(file, document("body $-1 -1 $-1 $-1 $-1 $-1 #\r\nmystery $2 9 $0 5 #\r\n"
                                  "attrib $-1 -1 $-1 $-1 $1 #"),
                   nullptr));
  ASSERT_EQ(file.recordCount(), 4);
  ACIS::ENTITY* mystery = file.recordAt(2);
  ASSERT_EQ(mystery->recordClass(), ACIS::RecordClass::Unknown);
  EXPECT_EQ(mystery->attributes.get(), file.recordAt(3));
  EXPECT_EQ(mystery->historyNumber, 9);
  // Written with the header record in front, every index one on: the kept pointer follows the
  // body it named.
  std::string out;
  file.writeToBytes(out, 21800, 1, nullptr);
  EXPECT_NE(out.find("\r\nmystery $3 9 $1 5 #\r\n"), std::string::npos) << out;
}

TEST(AcisRecordFactory, TrailingTokensOfAKnownRecordGoOutOnlyAtTheVersionRead) {
  File file;
  ASSERT_TRUE(read(file, document("body $-1 7 $-1 $-1 $-1 $-1 99 #"), nullptr));
  for (const int32_t version : {700, 21800}) {
    std::string out;
    file.writeToBytes(out, version, 1, nullptr);
    const bool kept = out.find("\r\nbody $-1 7 $-1 $-1 $-1 $-1 99 #\r\n") != std::string::npos;
    const bool dropped = out.find("\r\nbody $-1 7 $-1 $-1 $-1 $-1 #\r\n") != std::string::npos;
    EXPECT_EQ(kept, version == 700) << out;
    EXPECT_EQ(dropped, version != 700) << out;
  }
}

TEST(AcisRecordFactory, RecordsOfOlderVersionsTakeTheIntegerAfterTheirAttributeLinkAsMinusOne) {
  File file;
  ASSERT_TRUE(read(file, "400 0 1 0 \r\n1 a 1 b 1 c \r\n1 1e-07 1e-10 \r\nbody $-1 $-1 $-1 $-1 #\r\n"
                         "End-of-ACIS-data \r\n",
                   nullptr));
  std::string out;
  file.writeToBytes(out, 700, 1, nullptr);
  EXPECT_NE(out.find("\r\nbody $-1 -1 $-1 $-1 $-1 $-1 #\r\n"), std::string::npos) << out;
}

TEST(AcisRecordFactory, LinksHoldIndexesUntilResolvedThroughTheirDocument) {
  File file;
  ASSERT_TRUE(read(file, document("body $-1 -1 $-1 $-1 $-1 $-1 #"), nullptr));
  ASSERT_EQ(file.recordCount(), 2);
  struct Case {
    int32_t index;
    ACIS::ENTITY* target;
  } cases[] = {{-1, nullptr}, {1, file.recordAt(1)}, {2, nullptr}, {99, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    ACIS::EntityRef link;
    link.setIndex(c.index);
    EXPECT_FALSE(link.resolved());
    try {
      link.get();
      ADD_FAILURE() << "an unresolved link answered";
    } catch (const ACIS::ABException& e) {
      EXPECT_EQ(e.code(), 6);
    }
    // Unresolved, the index read is the one written.
    EXPECT_EQ(link.indexForWrite(), c.index);
    link.resolve(file);
    EXPECT_TRUE(link.resolved());
    EXPECT_EQ(link.get(), c.target);
    EXPECT_EQ(link.indexForWrite(), c.target ? 1 : -1);
  }
  // A target that belongs to no document cannot be written as an index.
  ACIS::Attrib_Unknown_AsmHeader loose(nullptr);
  ACIS::EntityRef link(&loose);
  try {
    link.indexForWrite();
    ADD_FAILURE() << "written";
  } catch (const ACIS::ABException& e) {
    EXPECT_EQ(e.code(), 6);
  }
}

}  // namespace acisrecordfactorytest
