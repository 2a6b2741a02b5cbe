// Field tables of the geometry records: the analytic curves and surfaces, the procedural curve
// and surface records whose definitions stand in subtype brackets, parameter curves, points'
// transforms; and the curve definitions that stand inline after their word.
#include "AcisSchemas.h"

namespace ACIS {

namespace {

const LogicalWords kReversal = {"reversed", "forward"};
const LogicalWords kVDirection = {"reverse_v", "forward_v", true};

FieldSpec interval(int32_t from = 106) { return spec(FieldKind::Interval, from); }

constexpr double kXAxis[3] = {1, 0, 0};
constexpr double kZAxis[3] = {0, 0, 1};

// A direction of the surface's parameterisation, from version 1.03.
FieldSpec direction(const double* initial, int8_t perpendicularToFieldBack = 0,
                    bool unitOnWrite = false) {
  FieldSpec f = spec(FieldKind::Vector, 103);
  f.defaultNumbers = initial;
  f.perpendicularToFieldBack = perpendicularToFieldBack;
  f.unitOnWrite = unitOnWrite;
  return f;
}

// An axis of the geometry: written of unit length, as the modeller holds it.
FieldSpec unitVector() {
  FieldSpec f = spec(FieldKind::Vector);
  f.unitOnWrite = true;
  return f;
}

// The definitions' fields; the records put the extra integer of option 0 in front.
std::vector<FieldSpec> straightDef() {
  return {spec(FieldKind::Position), spec(FieldKind::Vector), interval()};
}
std::vector<FieldSpec> ellipseDef() {
  return {spec(FieldKind::Position), unitVector(), spec(FieldKind::Vector),
          spec(FieldKind::Double), interval()};
}
// Files before 1.03 hold no intersection curves: the reversal word comes, then the refusal.
std::vector<FieldSpec> intcurveDef() {
  FieldSpec subtype = spec(FieldKind::Subtype);
  subtype.refusedBelow = 103;
  return {logical(kReversal), subtype, interval()};
}

// The scale of the cone's u parameter, from version 4.00; older cones run in units of the base
// ellipse's major radius (the major axis five fields back).
FieldSpec coneScale() {
  FieldSpec f = spec(FieldKind::Double, 400);
  f.lengthOfFieldBack = 5;
  return f;
}

// Binary files hold the transform record's value as text.
FieldSpec placement() {
  FieldSpec f = spec(FieldKind::Transform);
  f.asText = true;
  return f;
}

// A pcurve holds 1 where a stream without the extra integer leaves it unread; one made from a
// library curve sets its own 0.
FieldSpec pcurveExtraCount() {
  FieldSpec f = spec(FieldKind::OptionInt);
  f.defaultInt = 1;
  return f;
}

std::vector<FieldSpec> record(std::vector<FieldSpec> definition) {
  definition.insert(definition.begin(), spec(FieldKind::OptionInt));
  return definition;
}

}  // namespace

const std::vector<RecordSchema>& geometrySchemas() {
  static const std::vector<RecordSchema> schemas = {
      {"straight-curve", RecordClass::Curve, true, record(straightDef())},
      {"ellipse-curve", RecordClass::Curve, true, record(ellipseDef()), true},
      {"intcurve-curve", RecordClass::Curve, true, record(intcurveDef())},
      {"plane-surface", RecordClass::Surface, true,
       record({spec(FieldKind::Position), spec(FieldKind::Vector), direction(kXAxis, 1),
               logical(kVDirection, 103), interval(), interval()})},
      {"cone-surface", RecordClass::Surface, true,
       record({spec(FieldKind::Position), unitVector(), spec(FieldKind::Vector),
               spec(FieldKind::Double), interval(), spec(FieldKind::Double),
               spec(FieldKind::Double), coneScale(), logical(kReversal, 103),
               interval(), interval()})},
      {"sphere-surface", RecordClass::Surface, true,
       record({spec(FieldKind::Position), spec(FieldKind::Double), direction(kXAxis, 0, true),
               direction(kZAxis, 0, true), logical(kVDirection, 103), interval(), interval()})},
      {"torus-surface", RecordClass::Surface, true,
       record({spec(FieldKind::Position), unitVector(), spec(FieldKind::Double),
               spec(FieldKind::Double), direction(nullptr, 3, true), logical(kVDirection, 103),
               interval(), interval()})},
      // The integer below 1.03 is written back as 0 rather than left out: that version's
      // readers expect it in front of the subtype.
      {"spline-surface", RecordClass::Surface, true,
       record({{FieldKind::ConstantInt, 0, 103}, logical(kReversal, 103), spec(FieldKind::Subtype),
               interval(), interval()})},
      {"pcurve", RecordClass::PCurve, true, {spec(FieldKind::PCurveBody), pcurveExtraCount()}},
      {"transform", RecordClass::Transform, false, {placement()}},
  };
  return schemas;
}

const std::vector<RecordSchema>& curveDefinitionSchemas() {
  static const std::vector<RecordSchema> schemas = [] {
    std::vector<RecordSchema> list = {
        {"straight", RecordClass::Curve, false, straightDef()},
        {"ellipse", RecordClass::Curve, false, ellipseDef()},
        {"intcurve", RecordClass::Curve, false, intcurveDef()},
        {"degenerate_curve", RecordClass::Curve, false, {spec(FieldKind::Position), interval()}},
        {"null_curve", RecordClass::Curve, false, {}},
    };
    for (RecordSchema& s : list)
      s.definitionOnly = true;
    return list;
  }();
  return schemas;
}

const std::vector<RecordSchema>& surfaceDefinitionSchemas() {
  // The surface records' fields without what only a record carries: the extra integer of
  // option 0 and the spline record's integer below version 103.
  static const std::vector<RecordSchema> schemas = [] {
    std::vector<RecordSchema> list;
    for (const RecordSchema& record : geometrySchemas()) {
      if (record.recordClass != RecordClass::Surface) continue;
      RecordSchema s = record;
      const std::string name = record.typeName;
      s.typeName = name == "plane-surface"    ? "plane"
                   : name == "cone-surface"   ? "cone"
                   : name == "sphere-surface" ? "sphere"
                   : name == "torus-surface"  ? "torus"
                                              : "spline";
      s.fields.clear();
      for (const FieldSpec& f : record.fields)
        if (f.kind != FieldKind::OptionInt && f.kind != FieldKind::ConstantInt) s.fields.push_back(f);
      s.definitionOnly = true;
      s.pattern = false;
      list.push_back(s);
    }
    list.push_back({"null_surface", RecordClass::Surface, false, {}});
    list.back().definitionOnly = true;
    return list;
  }();
  return schemas;
}

}  // namespace ACIS
