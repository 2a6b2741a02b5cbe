// Field tables of the attribute records: the attribute base (next, previous, owner) and the
// generic, colour, material and identifier attributes, the solid-history entries of faces and
// edges, the bookkeeping a modeller hangs on entities (tags, the edges at a vertex, blends), and
// the marks that mesh generators, model healing, STEP exchange and sheet unfolding leave.
// Attributes of other kinds are read through the base and keep their name and the rest of their
// tokens.
#include "AcisSchemas.h"

namespace ACIS {

namespace {

const EnumEntry kSplitWords[] = {{"lose", 0}, {"keep", 1}, {"copy", 2}, {"custom", 3}};
const EnumEntry kMergeWords[] = {{"lose", 0},     {"keep_kept", 1}, {"keep_lost", 2},
                                 {"keep_one", 3}, {"keep_all", 4},  {"custom", 5}};
const EnumEntry kTransWords[] = {{"lose", 0}, {"ignore", 1}, {"apply", 2}, {"custom", 3}};
const EnumEntry kCopyWords[] = {{"lose", 0}, {"keep", 1}, {"copy", 2}, {"custom", 3}};
const EnumTable kSplitAction = {kSplitWords, 4};
const EnumTable kMergeAction = {kMergeWords, 6};
const EnumTable kTransAction = {kTransWords, 4};
const EnumTable kCopyAction = {kCopyWords, 4};

std::vector<FieldSpec> attrib(std::vector<FieldSpec> own = {}) {
  std::vector<FieldSpec> fields = {ptr(), ptr(), ptr()};
  fields.insert(fields.end(), own.begin(), own.end());
  return fields;
}

std::vector<FieldSpec> genName(std::vector<FieldSpec> value = {}) {
  std::vector<FieldSpec> own = {enumeration(kSplitAction), enumeration(kMergeAction),
                                enumeration(kTransAction), enumeration(kCopyAction, 600),
                                spec(FieldKind::String)};
  own.insert(own.end(), value.begin(), value.end());
  return attrib(own);
}

const LogicalWords kOriginLost = {"origin_lost", "origin_live"};
const LogicalWords kSetbackDifference = {"set", "free"};
const EnumEntry kContinuityWords[] = {{"unset_continuity", 0},
                                      {"position_continuous", 1},
                                      {"slope_continuous", 2},
                                      {"curvature_continuous", 3}};
const EnumEntry kVblendAutoWords[] = {{"bl_v_auto_unset", 0}, {"bl_v_auto_linear", 1}};
const EnumEntry kConvexityWords[] = {{"undefined", 0},   {"convex", 1},         {"concave", 2},
                                     {"convex_smooth", 3}, {"concave_smooth", 4}, {"smooth", 5},
                                     {"convex_cusp", 6},  {"concave_cusp", 7},  {"cusp", 8}};
const EnumEntry kBlendHowWords[] = {{"default", 0}, {"cap", 1}, {"roll_on", 2}, {"error", 3}};
const EnumTable kContinuity = {kContinuityWords, 4};
const EnumTable kVblendAuto = {kVblendAutoWords, 2};
const EnumTable kConvexity = {kConvexityWords, 9};
const EnumTable kBlendHow = {kBlendHowWords, 4};

// An enumeration that files before version 2.00 hold as a plain integer.
FieldSpec wordFrom200(const EnumTable& table) {
  FieldSpec f = enumeration(table);
  f.wordsFrom = 200;
  return f;
}

FieldSpec real(int32_t from = 0) { return spec(FieldKind::Double, from); }

// A value that binary files hold as text.
FieldSpec asText(FieldSpec f) {
  f.asText = true;
  return f;
}

// The face-to-face blend's fields, then those of the kind of blend.
std::vector<FieldSpec> ffblend(std::vector<FieldSpec> own) {
  std::vector<FieldSpec> fields = {
      wordFrom200(kConvexity),
      ptr(),
      ptr(),
      real(),
      real(),
      real(107),
      real(107),
      logical(kSetbackDifference, 107, 0, true),
      logical(kSetbackDifference, 107, 0, true),
      real(500),
      real(500),
      enumeration(kBlendHow, 108),
      spec(FieldKind::NamedSurface),
      spec(FieldKind::Int32, 500),
      spec(FieldKind::Int32, 500),
  };
  fields.insert(fields.end(), own.begin(), own.end());
  return attrib(fields);
}

std::vector<FieldSpec> unfoldTrack() {
  return {spec(FieldKind::Transform), spec(FieldKind::Transform), spec(FieldKind::Int32),
          logical(kLogicalTF),        logical(kLogicalTF),        logical(kLogicalTF)};
}

FieldSpec countedTransform() {
  FieldSpec f = asText(spec(FieldKind::Transform));
  f.onlyWhenPositiveFieldBack = 1;
  return f;
}

FieldSpec label(const char* text) {
  FieldSpec f = spec(FieldKind::ConstantString);
  f.defaultText = text;
  return f;
}

std::vector<FieldSpec> ints(int n) { return std::vector<FieldSpec>(size_t(n), spec(FieldKind::Int32)); }

struct EyeRecord {
  const char* name;
  const char* olderName;
  bool pointers;  // two links after the attribute fields
};
const EyeRecord kEyeRecords[] = {
    {"fmesh-eye-attrib", "fmesh-lwd-attrib", false},
    {"ptlist-eye-attrib", "ptlist-lwd-attrib", false},
    {"f_body-eye-attrib", "f_body-lwd-attrib", false},
    {"fface-eye-attrib", "fface-lwd-attrib", false},
    {"copar-eye-attrib", "copar-lwd-attrib", false},
    {"epar-eye-attrib", "epar-lwd-attrib", false},
    {"ref_vt-eye-attrib", "ref_vt-lwd-attrib", true},
};

#define KV_HH_AGGR_GEOMBUILD \
  "-aggregate_geombuild_base_attribute-aggregate_body_attribute-attrib_HH-attrib"
#define KV_HH_ENT_GEOMBUILD "-attrib_entity_geombuild-individual_entity_attribute-attrib_HH-attrib"
const char* const kHealingRecords[] = {
    "aggregate_analytic_solver_attribute" KV_HH_AGGR_GEOMBUILD,
    "aggregate_advspl_attribute" KV_HH_AGGR_GEOMBUILD,
    "aggregate_isospline_attribute" KV_HH_AGGR_GEOMBUILD,
    "aggregate_sharped_attribute" KV_HH_AGGR_GEOMBUILD,
    "aggregate_secndry_attribute" KV_HH_AGGR_GEOMBUILD,
    "aggregate_simgeom_attribute-aggregate_simgeom_base_attribute-aggregate_body_attribute-"
    "attrib_HH-attrib",
    "aggregate_stitch_attribute-aggregate_stitch_base_attribute-aggregate_body_attribute-"
    "attrib_HH-attrib",
    "attrib_hh_coedge_geombuild" KV_HH_ENT_GEOMBUILD,
    "attrib_hh_curve_geombuild" KV_HH_ENT_GEOMBUILD,
    "attrib_hh_edge_geombuild" KV_HH_ENT_GEOMBUILD,
    "attrib_hh_face_geombuild" KV_HH_ENT_GEOMBUILD,
    "attrib_hh_loop_geombuild" KV_HH_ENT_GEOMBUILD,
    "attrib_hh_lump_geombuild" KV_HH_ENT_GEOMBUILD,
    "attrib_hh_pcurve_geombuild" KV_HH_ENT_GEOMBUILD,
    "attrib_hh_shell_geombuild" KV_HH_ENT_GEOMBUILD,
    "attrib_hh_surface_geombuild" KV_HH_ENT_GEOMBUILD,
    "attrib_hh_vertex_geombuild" KV_HH_ENT_GEOMBUILD,
    "individual_simgeom_attribute-simgeom_base_entity_attribute-individual_entity_attribute-"
    "attrib_HH-attrib",
};
#undef KV_HH_AGGR_GEOMBUILD
#undef KV_HH_ENT_GEOMBUILD

}  // namespace

const std::vector<RecordSchema>& attributeSchemas() {
  static const std::vector<RecordSchema> schemas = [] {
    std::vector<FieldSpec> mapper = ints(3);
    for (int i = 0; i < 16; ++i)
      mapper.push_back(spec(FieldKind::Double));
    const RecordClass a = RecordClass::Attrib;
    std::vector<RecordSchema> list{
        {"attrib", a, false, attrib()},
        {"color-adesk-attrib", a, false, attrib({spec(FieldKind::ColorIndex)})},
        {"truecolor-adesk-attrib", a, false, attrib({spec(FieldKind::PackedColor)})},
        {"material-adesk-attrib", a, false, attrib(ints(2))},
        {"materialmapper-adesk-attrib", a, false, attrib(mapper)},
        {"named_attribute-st-attrib", a, false, attrib({spec(FieldKind::String)})},
        {"named_string_attribute-named_attribute-st-attrib", a, false,
         attrib({spec(FieldKind::String), spec(FieldKind::String)})},
        {"id_attribute-st-attrib", a, false, attrib({asText(spec(FieldKind::Int32))})},
        {"display_attribute-st-attrib", a, false, attrib({asText(spec(FieldKind::Int32))})},
        {"ole_attribute-st-attrib", a, false, attrib()},
        {"rgb_color-st-attrib", a, false, attrib({asText(spec(FieldKind::Vector))})},
        {"colour-tsl-attrib", a, false, attrib(ints(1))},
        {"entityId-bsi-attrib", a, false, attrib(ints(2))},
        {"pid_name-sg-attrib", a, false,
         attrib({spec(FieldKind::SgName), spec(FieldKind::SgId), spec(FieldKind::Int32),
                 spec(FieldKind::Int32)})},
        {"Spline_Data-adesk-attrib", a, false,
         attrib({spec(FieldKind::PointList), spec(FieldKind::Vector), spec(FieldKind::Vector),
                 real()})},
        {"tag-sys-attrib", a, false,
         attrib({logical(kOriginLost, 0, 0, true), spec(FieldKind::TagValue)})},
        {"vertedge-sys-attrib", a, false, attrib({spec(FieldKind::VertedgeList)})},
        // Ties an entity to render records: two links, an integer, a transform count and, when
        // the count is positive, the transform.
        {"render-rbase-attrib", a, false,
         attrib({ptr(), ptr(), spec(FieldKind::Int32), spec(FieldKind::Int32),
                 countedTransform()})},
        {"vblend-blend-sys-attrib", a, false,
         attrib({real(), wordFrom200(kContinuity), enumeration(kVblendAuto, 400)})},
        {"const_blend-ffblend-blend-sys-attrib", a, false, ffblend({})},
        {"const_round-ffblend-blend-sys-attrib", a, false, ffblend({real()})},
        {"const_chamfer-ffblend-blend-sys-attrib", a, false, ffblend({real(), real()})},
        {"const_round-const_blend-ffblend-blend-sys-attrib", a, false, ffblend({real()})},
        {"DXID-attrib", a, false, attrib({label("STEP Id#"), spec(FieldKind::String)})},
        {"ufld_surf_simp_attrib-ufld_pos_track_attrib-at_ufld-attrib", a, false, [] {
           std::vector<FieldSpec> own = unfoldTrack();
           own.push_back(spec(FieldKind::SurfacePointer));
           own.push_back(spec(FieldKind::DoublePair));
           own.push_back(spec(FieldKind::DoublePair));
           return attrib(own);
         }()},
        {"name_attrib-gen-attrib", a, false, genName()},
        {"string_attrib-name_attrib-gen-attrib", a, false, genName({spec(FieldKind::String)})},
        {"integer_attrib-name_attrib-gen-attrib", a, false, genName(ints(1))},
        {"position_attrib-name_attrib-gen-attrib", a, false, genName({spec(FieldKind::Position)})},
        {"real_attrib-name_attrib-gen-attrib", a, false, genName({spec(FieldKind::Double)})},
        {"vector_attrib-name_attrib-gen-attrib", a, false, genName({spec(FieldKind::Vector)})},
        {"int64_attrib-name_attrib-gen-attrib", a, false, genName({spec(FieldKind::Int64)})},
        {"entity_attrib-name_attrib-gen-attrib", a, false, genName({ptr()})},
        {"pointer_attrib-name_attrib-gen-attrib", a, false, genName({ptr()})},
        {"persubent-acadSolidHistory-attrib", a, false,
         attrib({spec(FieldKind::HistoryEntries)}), true},
    };
    for (RecordSchema& s : list) {
      const std::string name = s.typeName;
      if (name == "id_attribute-st-attrib") s.alsoReadAs = "id_attribute-st-attrib-attrib";
      if (name == "display_attribute-st-attrib")
        s.alsoReadAs = "display_attribute-st-attrib-attrib";
      // Drawing applications refuse this colour: writing it is reported.
      if (name == "colour-tsl-attrib") s.reportedOnWrite = true;
      if (name == "DXID-attrib") s.exactName = true;
    }
    // Mesh generator marks: "eye" after version 1.06, "lwd" up to it.
    for (const auto& eye : kEyeRecords) {
      RecordSchema mesh{eye.name, a, false, attrib(eye.pointers ? std::vector<FieldSpec>{ptr(), ptr()}
                                                                 : std::vector<FieldSpec>{})};
      mesh.olderTypeName = eye.olderName;
      mesh.olderUpTo = 106;
      list.push_back(mesh);
    }
    // Model healing marks: one "T"/"F" flag from version 5.00; another token there leaves the
    // flag false and stays with the rest of the record.
    for (const char* name : kHealingRecords) {
      FieldSpec flag = logical(kLogicalTF, 500);
      flag.optional = true;
      list.push_back({name, a, false, attrib({flag})});
      // Some writers leave the aggregate level out of these two names; such a record is the
      // same mark and is written back under its full name. The full stitch name is known too:
      // read through its suffix, a mark older than 5.00 would go back as a bare "attrib".
      const std::string full = name;
      if (full.starts_with("aggregate_simgeom_attribute-"))
        list.back().alsoReadAs = "aggregate_simgeom_attribute-aggregate_simgeom_base_attribute-attrib_hh-attrib";
      if (full.starts_with("aggregate_stitch_attribute-"))
        list.back().alsoReadAs = "aggregate_stitch_attribute-aggregate_stitch_base_attribute-attrib_hh-attrib";
    }
    return list;
  }();
  return schemas;
}

}  // namespace ACIS
