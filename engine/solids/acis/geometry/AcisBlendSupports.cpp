#include "AcisBlendSupports.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>

#include "AcisBspline.h"
#include "AcisCurveGeometry.h"
#include "AcisFile.h"
#include "AcisRecordGeometry.h"
#include "AcisSchemas.h"
#include "AcisSubtype.h"
#include "KvGeCurve3d.h"
#include "KvGeSurface.h"
#include "KvGeTolerance.h"

namespace ACIS {

const LogicalWords kBlendReverseWords = {"reversed", "forward"};

namespace {

const LogicalWords kCrossWords = {"cross", "non_cross"};
const LogicalWords kSmoothWords = {"smooth", "non_smooth"};
const LogicalWords kCalibratedWords = {"calibrated", "uncalibrated"};
const LogicalWords kSideWords = {"left", "right"};
const LogicalWords kRadiusWords = {"radius", "no_radius"};
const LogicalWords kTrueFalseWords = {"True", "False"};

const EnumEntry kSfTypeWords[] = {{"cylinder", 0}, {"torus", 1}, {"pipe", 2}, {"given_twist", 3}};
const EnumTable kSfType = {kSfTypeWords, 4};

// The first word of a value is the one written.
const EnumEntry kCrossSectionFormWords[] = {
    {"circular", 0},        {"thumbweights", 1}, {"rotated_ellipse", 2}, {"rot_ellipse", 2},
    {"rounded_chamfer", 3}, {"rnd_chamfer", 3},  {"g2_continuous", 4},   {"chamfer", 5}};
const EnumTable kCrossSectionForm = {kCrossSectionFormWords, 8};

[[noreturn]] void unknownName(File* document, const std::string& name) {
  if (document && document->auditSink() && document->auditSink()->strict)
    document->auditSink()->reportFixable("Unknown entity " + name);
  throw ABException(6, "Unknown entity " + name);
}

void writeLinePosition(AUXStreamOut& out, const double p[3]) { out.writePosition(p); }

// The approximating NURBS surface of a spline definition; null for another definition and for
// a spline without one.
std::unique_ptr<KvGeSurface> splineApproximation(const NamedDefinition& definition) {
  const TableRecord* fields = definition.fields();
  if (!fields || definition.word() != "spline") return nullptr;
  for (size_t i = 0; i < fields->schema().fields.size(); ++i) {
    const FieldValue& value = fields->field(i);
    if (!value.extra || !value.extra->subtype) continue;
    const BS3_Surface* approximation = value.extra->subtype->surfaceApproximation();
    return approximation ? nurbsOfBsplineSurface(*approximation) : nullptr;
  }
  return nullptr;
}

// An analytic definition as the record of its word, whose library surface the records know:
// its fields are the record's less those only a record carries. Null for a spline or an
// unknown word.
std::unique_ptr<KvGeSurface> analyticSurfaceOf(File* document, const NamedDefinition& definition) {
  const TableRecord* fields = definition.fields();
  if (!fields || definition.word() == "spline") return nullptr;
  const std::string recordName = definition.word() + "-surface";
  for (const RecordSchema& schema : geometrySchemas()) {
    if (schema.typeName != recordName) continue;
    TableRecord record(document, schema);
    size_t at = 0;
    for (size_t i = 0; i < schema.fields.size(); ++i) {
      const FieldKind kind = schema.fields[i].kind;
      if (kind == FieldKind::OptionInt || kind == FieldKind::ConstantInt) continue;
      if (at >= fields->schema().fields.size()) break;
      const FieldValue& from = fields->field(at++);
      FieldValue& to = record.field(i);
      to.integer = from.integer;
      std::copy(std::begin(from.numbers), std::end(from.numbers), to.numbers);
      to.text = from.text;
      to.logical = from.logical;
      to.interval = from.interval;
    }
    return surfaceOfRecord(record);
  }
  return nullptr;
}

// An enumeration word kept as its text: a word in text, a number in binary.
std::string readEnumAsText(AUXStreamIn& in) {
  if (!in.binary()) return in.readIdentifier();
  static const EnumEntry kNoWords[] = {{"0", 0}};
  return std::to_string(in.readEnum(EnumTable{kNoWords, 1}));
}

void writeEnumAsText(AUXStreamOut& out, const std::string& text) {
  int64_t value = 0;
  bool number = !text.empty() && text.size() < 10;
  for (char c : text) {
    if (c < '0' || c > '9') {
      number = false;
      break;
    }
    value = value * 10 + (c - '0');
  }
  out.writeEnumText(text, number ? int32_t(value) : 0);
}

}  // namespace

// ---- boundary geometries ---------------------------------------------------------------------

void BdyGeom::readFields(AUXStreamIn& in) {
  cross = smooth1 = smooth2 = false;
  direction[0] = direction[1] = direction[2] = 0.0;
  if (in.version() != 105) {
    cross = in.readLogical(kCrossWords);
    in.readPosition(direction);
    smooth1 = in.readLogical(kSmoothWords);
    smooth2 = in.readLogical(kSmoothWords);
  }
  prefixNumber = in.readDouble();
  readOwnFields(in);
}

void BdyGeom::writeFields(AUXStreamOut& out) const {
  if (out.version() != 105) {
    out.writeLogical(kCrossWords, cross);
    out.writeVector(direction);
    out.writeLogical(kSmoothWords, smooth1);
    out.writeLogical(kSmoothWords, smooth2);
  }
  out.writeDouble(prefixNumber);
  writeOwnFields(out);
}

void BdyGeom_PCurve::readOwnFields(AUXStreamIn& in) {
  surface.read(document_, in);
  curve.readFields(in);
  reversed = in.readLogical(kBlendReverseWords);
  number = in.readDouble();
}

void BdyGeom_PCurve::writeOwnFields(AUXStreamOut& out) const {
  surface.write(out);
  curve.writeFields(out);
  out.writeLogical(kBlendReverseWords, reversed);
  out.writeDouble(number);
}

void BdyGeom_Plane::readOwnFields(AUXStreamIn& in) {
  in.readPosition(normal);
  numbers[0] = in.readDouble();
  numbers[1] = in.readDouble();
  curve.read(document_, in);
}

void BdyGeom_Plane::writeOwnFields(AUXStreamOut& out) const {
  out.writeVector(normal);
  out.writeDouble(numbers[0]);
  out.writeDouble(numbers[1]);
  curve.write(out);
}

void BdyGeom_Circle::readOwnFields(AUXStreamIn& in) {
  const int32_t v = in.version();
  curve.read(document_, in);
  if (v == 106) {
    flag106 = in.readInt32();
    if (flag106 != 0) in.readPosition(position106);
    numbers[0] = in.readDouble();
    numbers[1] = in.readDouble();
    integer106 = in.readInt32();
    return;
  }
  // Below 200 a number stands for the kind and its data.
  if (v < 200) {
    surfaceType = in.readInt32();
    if (surfaceType < kCylinder || surfaceType > kGivenTwist)
      throw ABException(2, "circle boundary of surface kind " + std::to_string(surfaceType));
  } else {
    surfaceType = in.readEnum(kSfType);
    if (surfaceType == kTorus) {
      in.readPosition(torusCentre);
    } else if (surfaceType == kPipe) {
      pipeCurve.readFields(in);
      pipeReversed = in.readLogical(kBlendReverseWords);
      pipeNumber = in.readDouble();
    } else if (surfaceType == kGivenTwist) {
      in.readPosition(twist[0]);
      in.readPosition(twist[1]);
    }
  }
  numbers[0] = in.readDouble();
  numbers[1] = in.readDouble();
  reversed = in.readLogical(kBlendReverseWords);
}

namespace {

bool isZero(const double (&v)[3]) { return v[0] == 0 && v[1] == 0 && v[2] == 0; }

// What a circle boundary holds besides its kind that the forms below 200 have no place for;
// nothing when the kind holds none or its data are still those an older file reads.
const char* circleKindDataHeld(const BdyGeom_Circle& c) {
  switch (c.surfaceType) {
    case BdyGeom_Circle::kTorus:
      return isZero(c.torusCentre) ? nullptr : "torus centre";
    case BdyGeom_Circle::kPipe:
      return c.pipeCurve.isNull() && !c.pipeReversed && c.pipeNumber == 0
                 ? nullptr
                 : "pipe curve, reverse word and number";
    case BdyGeom_Circle::kGivenTwist:
      return isZero(c.twist[0]) && isZero(c.twist[1]) ? nullptr : "two twist vectors";
    default:
      return nullptr;
  }
}

}  // namespace

void BdyGeom_Circle::writeOwnFields(AUXStreamOut& out) const {
  const int32_t v = out.version();
  // The older forms have no place for the kind's data. Dropping it would change the blend's
  // surface while the write reports success, so the version is refused instead: the save then
  // keeps the solid in a version that holds it, and names it.
  if (const char* leftOut = v < 200 ? circleKindDataHeld(*this) : nullptr)
    throw ABException(10, "vertexblendsur circle boundary: its " + std::string(leftOut) +
                              " has no place at version " + std::to_string(v) + ", which holds " +
                              (v == 106 ? "no surface kind" : "only the surface kind"));
  curve.write(out);
  if (v == 106) {
    out.writeInt32(flag106);
    if (flag106 != 0) writeLinePosition(out, position106);
    out.writeDouble(numbers[0]);
    out.writeDouble(numbers[1]);
    out.writeInt32(integer106);
    return;
  }
  if (v < 200) {
    out.writeInt32(surfaceType);
  } else {
    out.writeEnum(kSfType, surfaceType);
    if (surfaceType == kTorus) {
      out.writePosition(torusCentre);
    } else if (surfaceType == kPipe) {
      pipeCurve.writeFields(out);
      out.writeLogical(kBlendReverseWords, pipeReversed);
      out.writeDouble(pipeNumber);
    } else if (surfaceType == kGivenTwist) {
      out.writeVector(twist[0]);
      out.writeVector(twist[1]);
    }
  }
  out.writeDouble(numbers[0]);
  out.writeDouble(numbers[1]);
  out.writeLogical(kBlendReverseWords, reversed);
}

void BdyGeom_DegPoint::readOwnFields(AUXStreamIn& in) {
  for (double* p : points)
    in.readPosition(p);
}

void BdyGeom_DegPoint::writeOwnFields(AUXStreamOut& out) const {
  for (const double* p : points)
    out.writeVector(p);
}

void BdyGeom_Exact::readOwnFields(AUXStreamIn& in) {
  curve1.read(document_, in);
  curve2.read(document_, in);
}

void BdyGeom_Exact::writeOwnFields(AUXStreamOut& out) const {
  curve1.write(out);
  out.newLine();
  curve2.write(out);
  out.newLine();
}

namespace {

template <class Kind, class Base>
std::unique_ptr<Base> makeValue(File* document) {
  return createObject<Kind>(document);
}

struct BdyGeomEntry {
  const char* name;
  std::unique_ptr<BdyGeom> (*make)(File*);
};

const BdyGeomEntry kBdyGeomCreators[] = {
    {"2", makeValue<BdyGeom_Circle, BdyGeom>},   {"circle", makeValue<BdyGeom_Circle, BdyGeom>},
    {"1", makeValue<BdyGeom_Plane, BdyGeom>},    {"plane", makeValue<BdyGeom_Plane, BdyGeom>},
    {"0", makeValue<BdyGeom_PCurve, BdyGeom>},   {"pcurve", makeValue<BdyGeom_PCurve, BdyGeom>},
    {"3", makeValue<BdyGeom_DegPoint, BdyGeom>}, {"deg", makeValue<BdyGeom_DegPoint, BdyGeom>},
    {"4", makeValue<BdyGeom_Exact, BdyGeom>},    {"exact", makeValue<BdyGeom_Exact, BdyGeom>},
};

struct BlendSupportEntry {
  const char* name;
  std::unique_ptr<BlendSupport> (*make)(File*);
};

const BlendSupportEntry kBlendSupportCreators[] = {
    {"blendsupsur", makeValue<BlendSupport_sur, BlendSupport>},
    {"blendsupcur", makeValue<BlendSupport_cur, BlendSupport>},
    {"blendsupzro", makeValue<BlendSupport_zro, BlendSupport>},
    {"blendsupcos", makeValue<BlendSupport_cos, BlendSupport>},
    {"blendsuppnt", makeValue<BlendSupport_pnt, BlendSupport>},
    {"blend_support_surface", makeValue<BlendSupport_sur, BlendSupport>},
    {"blend_support_curve", makeValue<BlendSupport_cur, BlendSupport>},
    {"blend_support_zero_curve", makeValue<BlendSupport_zro, BlendSupport>},
    {"blend_support_cos_curve", makeValue<BlendSupport_cos, BlendSupport>},
    {"blend_support_point_curve", makeValue<BlendSupport_pnt, BlendSupport>},
};

struct RadiusEntry {
  const char* name;
  std::unique_ptr<Var_Radius> (*make)(File*);
};

const RadiusEntry kVarRadiusCreators[] = {
    {"var_radius", makeValue<Var_Radius, Var_Radius>},
    {"two_ends", makeValue<Var_rad_two_ends, Var_Radius>},
    {"elliptical", makeValue<Var_rad_rot_ellipse, Var_Radius>},
    {"fixed_width", makeValue<Var_rad_fixed_width, Var_Radius>},
    {"functional", makeValue<Var_rad_functional, Var_Radius>},
    {"edge_offset", makeValue<Var_rad_edge_offset, Var_Radius>},
};

}  // namespace

std::unique_ptr<BdyGeom> readBdyGeomByName(File* document, AUXStreamIn& in) {
  const std::string name = in.readIdentifier();
  for (const BdyGeomEntry& entry : kBdyGeomCreators)
    if (equalsNoCase(name, entry.name)) {
      std::unique_ptr<BdyGeom> made = entry.make(document);
      made->readFields(in);
      return made;
    }
  unknownName(document, name);
}

// ---- blend supports ---------------------------------------------------------------------------

std::string BlendSupport::typeName(int32_t version) const {
  static const char* const kShort[] = {"blendsupsur", "blendsupcur", "blendsupzro", "blendsupcos",
                                       "blendsuppnt"};
  static const char* const kLong[] = {"blend_support_surface", "blend_support_curve",
                                      "blend_support_zero_curve", "blend_support_cos_curve",
                                      "blend_support_point_curve"};
  const size_t k = size_t(kind_);
  return version >= 21200 ? kLong[k] : kShort[k];
}

void BlendSupport::readFields(AUXStreamIn& in) {
  surface.assign("", nullptr);
  curve.assign("", nullptr);
  surface.read(document_, in);
  curve.read(document_, in);
  pcurve.readFields(in);
  in.readPosition(position);
  for (double& d : numbers)
    d = 1.0;
  flag = 0;
  logical = false;
  secondPcurve = BS2_Curve();
  thirdPcurve = BS2_Curve();
  if (in.version() < 21200) return;
  secondPcurve.readFields(in);
  flag = in.readInt32();
  if (flag != 0)
    for (double& d : numbers)
      d = in.readDouble();
  thirdPcurve.readFields(in);
  if (!thirdPcurve.isNull()) logical = in.readLogical(kTrueFalseWords);
}

void BlendSupport::writeFields(AUXStreamOut& out) const {
  surface.write(out);
  curve.write(out);
  pcurve.writeFields(out);
  out.writePosition(position);
  if (out.version() < 21200) return;
  secondPcurve.writeFields(out);
  out.writeInt32(flag);
  if (flag != 0)
    for (double d : numbers)
      out.writeDouble(d);
  thirdPcurve.writeFields(out);
  if (!thirdPcurve.isNull()) out.writeLogical(kTrueFalseWords, logical);
}

bool BlendSupport_cur::project(const KvGePoint3d& point, double, KvGePoint3d& out) const {
  const TableRecord* fields = curve.fields();
  if (fields && curve.word() == "straight") {
    // The straight's whole line, root + t * direction, whatever range the definition holds:
    // supports are mostly saved with none.
    const double* root = fields->field(0).numbers;
    const double* d = fields->field(1).numbers;
    const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (!(dd > 1e-20) || !std::isfinite(dd)) return false;
    const double t =
        ((point.x - root[0]) * d[0] + (point.y - root[1]) * d[1] + (point.z - root[2]) * d[2]) / dd;
    out = KvGePoint3d(root[0] + t * d[0], root[1] + t * d[1], root[2] + t * d[2]);
    return true;
  }
  const std::unique_ptr<KvGeCurve3d> line = geCurveOf(curve);
  if (!line) return false;
  const KvGeTolerance tolerance;
  out = line->evalPoint(line->parameterOf(point, tolerance));
  return true;
}

bool BlendSupport_sur::project(const KvGePoint3d& point, double, KvGePoint3d& out) const {
  const TableRecord* fields = surface.fields();
  if (fields && surface.word() == "plane") {
    // Root and normal: the foot along the normal.
    const double* root = fields->field(0).numbers;
    const double* n = fields->field(1).numbers;
    const double nn = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    if (!(nn > 1e-20) || !std::isfinite(nn)) return false;
    const double s =
        ((point.x - root[0]) * n[0] + (point.y - root[1]) * n[1] + (point.z - root[2]) * n[2]) / nn;
    out = KvGePoint3d(point.x - s * n[0], point.y - s * n[1], point.z - s * n[2]);
    return true;
  }
  if (const std::unique_ptr<KvGeSurface> spline = splineApproximation(surface)) {
    out = spline->closestPointTo(point, KvGeTolerance{1e-5, 1e-5});
    return true;
  }
  const std::unique_ptr<KvGeSurface> analytic = analyticSurfaceOf(document_, surface);
  if (!analytic) return false;
  out = analytic->closestPointTo(point);
  return true;
}

std::unique_ptr<BlendSupport> readBlendSupportByName(File* document, AUXStreamIn& in) {
  const std::string name = in.readString();
  for (const BlendSupportEntry& entry : kBlendSupportCreators)
    if (name == entry.name) {
      std::unique_ptr<BlendSupport> made = entry.make(document);
      made->readFields(in);
      return made;
    }
  unknownName(document, name);
}

void writeBlendSupport(const BlendSupport* support, AUXStreamOut& out) {
  if (!support) throw ABException(6, "blend without its support");
  out.writeString(support->typeName(out.version()));
  support->writeFields(out);
}

// ---- radius functions ---------------------------------------------------------------------------

void Var_Radius::readBaseFields(AUXStreamIn& in) {
  formText = in.version() >= 22300 ? readEnumAsText(in) : "0";
  calibrated = in.readLogical(kCalibratedWords);
  numbers[0] = in.readDouble();
  numbers[1] = in.readDouble();
}

void Var_Radius::writeBaseFields(AUXStreamOut& out) const {
  if (out.version() >= 22300) writeEnumAsText(out, formText);
  out.writeLogical(kCalibratedWords, calibrated);
  out.writeDouble(numbers[0]);
  out.writeDouble(numbers[1]);
}

void Var_Radius::readFields(AUXStreamIn& in) { readBaseFields(in); }
void Var_Radius::writeFields(AUXStreamOut& out) const { writeBaseFields(out); }

void Var_rad_two_ends::readFields(AUXStreamIn& in) {
  readBaseFields(in);
  ends[0] = in.readDouble();
  ends[1] = in.readDouble();
}

void Var_rad_two_ends::writeFields(AUXStreamOut& out) const {
  writeBaseFields(out);
  out.writeDouble(ends[0]);
  out.writeDouble(ends[1]);
}

void Var_rad_rot_ellipse::readFields(AUXStreamIn& in) {
  if (in.version() >= 200) readBaseFields(in);
  for (double& d : values)
    d = in.readDouble();
  left = in.readLogical(kSideWords);
}

void Var_rad_rot_ellipse::writeFields(AUXStreamOut& out) const {
  if (out.version() >= 200) writeBaseFields(out);
  for (double d : values)
    out.writeDouble(d);
  out.writeLogical(kSideWords, left);
}

void Var_rad_fixed_width::readFields(AUXStreamIn& in) {
  readBaseFields(in);
  width = in.readDouble();
}

void Var_rad_fixed_width::writeFields(AUXStreamOut& out) const {
  writeBaseFields(out);
  out.writeDouble(width);
}

void Var_rad_functional::readFields(AUXStreamIn& in) {
  readBaseFields(in);
  function.readFields(in);
}

void Var_rad_functional::writeFields(AUXStreamOut& out) const {
  writeBaseFields(out);
  function.writeFields(out);
}

void Var_rad_edge_offset::readFields(AUXStreamIn& in) {
  readBaseFields(in);
  offset = in.readDouble();
}

void Var_rad_edge_offset::writeFields(AUXStreamOut& out) const {
  if (out.version() < 20800) throw ABException(10, "edge_offset radius below 20800");
  writeBaseFields(out);
  out.writeDouble(offset);
}

std::unique_ptr<Var_Radius> readRadiusByName(File* document, AUXStreamIn& in) {
  const std::string name = in.readIdentifier();
  for (const RadiusEntry& entry : kVarRadiusCreators)
    if (equalsNoCase(name, entry.name)) {
      std::unique_ptr<Var_Radius> made = entry.make(document);
      made->readFields(in);
      return made;
    }
  unknownName(document, name);
}

void writeRadius(const Var_Radius& radius, AUXStreamOut& out) {
  out.writeIdentifier(radius.typeName(out.version()));
  radius.writeFields(out);
}

// ---- cross section ------------------------------------------------------------------------------

void Var_Cross_Section::readFields(AUXStreamIn& in) {
  form = in.readEnum(kCrossSectionForm);
  if (form == kThumbweights) {
    numbers[0] = in.readDouble();
    numbers[1] = in.readDouble();
  } else if (form == kRoundedChamfer) {
    hasRadius = in.readLogical(kRadiusWords);
    if (hasRadius) {
      radius.reset();
      radius = readRadiusByName(document_, in);
    }
  }
}

// Every form is written as it is read: the forms without data of their own (circular, rotated
// ellipse at any version, G2 continuous, chamfer) are their word alone, so that a solid holding
// one can still be saved.
void Var_Cross_Section::writeFields(AUXStreamOut& out) const {
  out.writeEnum(kCrossSectionForm, form);
  if (form == kThumbweights) {
    out.writeDouble(numbers[0]);
    out.writeDouble(numbers[1]);
  } else if (form == kRoundedChamfer) {
    const bool written = hasRadius && radius;
    out.writeLogical(kRadiusWords, written);
    if (written) writeRadius(*radius, out);
  }
}

}  // namespace ACIS
