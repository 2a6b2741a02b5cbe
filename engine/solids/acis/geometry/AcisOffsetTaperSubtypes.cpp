#include "AcisOffsetTaperSubtypes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "AcisBlendSupports.h"
#include "AcisCurveGeometry.h"
#include "AcisFile.h"
#include "AcisRecordGeometry.h"
#include "AcisSubtypeFamilies.h"
#include "KvArray.h"
#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeOffsetSurface.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGeSurface.h"
#include "KvGeUvBox.h"

namespace ACIS {

namespace {

bool boundedBoth(const Interval& range) { return range.boundedBelow && range.boundedAbove; }

// The approximating B-spline of a spline surface definition; null for another definition.
const BS3_Surface* splineApproximationOf(const NamedDefinition& definition) {
  const TableRecord* fields = definition.fields();
  if (!fields || definition.word() != "spline") return nullptr;
  for (size_t i = 0; i < fields->schema().fields.size(); ++i) {
    const FieldValue& value = fields->field(i);
    if (value.extra && value.extra->subtype) {
      const BS3_Surface* made = value.extra->subtype->surfaceApproximation();
      return made && !made->isNull() ? made : nullptr;
    }
  }
  return nullptr;
}

// Maps the knots linearly onto the range when it is bounded at both ends.
void layKnotsOn(std::vector<double>& knots, const Interval& range) {
  if (knots.size() < 2 || !boundedBoth(range) || !(range.upper > range.lower)) return;
  const double k0 = knots.front(), k1 = knots.back();
  if (!(k1 > k0)) return;
  for (double& k : knots)
    k = range.lower + (k - k0) * (range.upper - range.lower) / (k1 - k0);
  knots.back() = range.upper;
}

// The kit surface of a cone definition, through the cone record it stands for (the record holds
// the definition's fields after its leading integer); null for another definition.
std::unique_ptr<KvGeSurface> coneSurfaceOf(const NamedDefinition& definition, File* document) {
  const TableRecord* fields = definition.fields();
  const RecordSchema* schema = findSchema("cone-surface");
  if (!fields || definition.word() != "cone" || !schema) return nullptr;
  TableRecord record(document, *schema);
  for (size_t i = 0; i < fields->schema().fields.size() && i + 1 < schema->fields.size(); ++i) {
    const FieldValue& from = fields->field(i);
    FieldValue& to = record.field(i + 1);
    std::copy(from.numbers, from.numbers + 3, to.numbers);
    to.integer = from.integer;
    to.logical = from.logical;
    to.text = from.text;
    to.interval = from.interval;
  }
  return surfaceOfRecord(record);
}

// The definition's own parameter ranges (its last two intervals).
bool definitionRanges(const NamedDefinition& definition, Interval& u, Interval& v) {
  const TableRecord* fields = definition.fields();
  if (!fields) return false;
  const RecordSchema& s = fields->schema();
  const size_t n = s.fields.size();
  if (n < 2 || s.fields[n - 2].kind != FieldKind::Interval ||
      s.fields[n - 1].kind != FieldKind::Interval)
    return false;
  u = fields->field(n - 2).interval;
  v = fields->field(n - 1).interval;
  return true;
}

// The surface moved along its normal by the distance, as B-spline data: over the box where one is
// given (false where it is not bounded or holds sizes the kit refuses), else over the surface's
// own envelope.
bool offsetBspline(const KvGeSurface& surface, double distance, BS3_Surface& out,
                   const Interval* u = nullptr, const Interval* v = nullptr) {
  const KvGeOffsetSurface offset(&surface, distance, false);
  const KvGeTolerance tol{1e-6, 1e-6};
  std::unique_ptr<KvGeNurbSurface> made;
  if (u && v) {
    if (!boundedBoth(*u) || !boundedBoth(*v) || !(u->upper > u->lower) || !(v->upper > v->lower))
      return false;
    for (double bound : {u->lower, u->upper, v->lower, v->upper})
      if (!(std::fabs(bound) < 1e300)) return false;
    const KvGeUvBox box{KvGeParamInterval(u->lower, u->upper),
                        KvGeParamInterval(v->lower, v->upper)};
    made.reset(kvgeSurfaceBoxToNurbs(&offset, box, tol, true));
  } else {
    made.reset(kvgeSurfaceToNurbs(&offset, tol, true));
  }
  return made && bsplineOfNurbsSurface(*made, out);
}

}  // namespace

// The u direction turned round: the points of every row mirrored (with their weights), the u
// knots reversed in order and negated.
void abcReverseNurbsInU(BS3_Surface& surface) {
  const size_t numU = surface.uKnots.size() > size_t(surface.uDegree) + 1
                          ? surface.uKnots.size() - size_t(surface.uDegree) - 1
                          : 0;
  const size_t stride = surface.name == "nurbs" ? 4 : 3;
  if (numU == 0 || surface.points.size() % (numU * stride) != 0) return;
  for (size_t row = 0; row < surface.points.size(); row += numU * stride)
    for (size_t i = 0, j = numU - 1; i < j; ++i, --j)
      std::swap_ranges(surface.points.begin() + std::ptrdiff_t(row + i * stride),
                       surface.points.begin() + std::ptrdiff_t(row + (i + 1) * stride),
                       surface.points.begin() + std::ptrdiff_t(row + j * stride));
  std::reverse(surface.uKnots.begin(), surface.uKnots.end());
  for (double& k : surface.uKnots)
    k = -k;
}

namespace {

// The closure word of one direction from the kit's property bits: open before periodic before
// closed.
int32_t closureOfProperties(int32_t properties) {
  if (properties & KvGe::kOpen) return 0;       // OPEN
  if (properties & KvGe::kPeriodic) return 2;   // PERIODIC
  if (properties & KvGe::kClosed) return 1;     // CLOSED
  return 3;                                     // CLOSURE_UNSET
}

int32_t singularityOfProperties(int32_t properties) {
  if (properties & KvGe::kNoPoles) return 0;     // NON_SINGULAR
  if (properties & KvGe::kPoleAtMin) return 1;   // SINGULAR_LOW
  if (properties & KvGe::kPoleAtMax) return 2;   // SINGULAR_HIGH
  if (properties & KvGe::kPoleAtBoth) return 3;  // SINGULAR_BOTH
  return 4;                                      // SINGULARITY_UNKNOWN
}

void readDirection(AUXStreamIn& in, double d[3], double& c, double& a) {
  in.readVector(d);
  c = in.readDouble();
  a = in.readDouble();
}

void writeDirection(AUXStreamOut& out, const double d[3], double c, double a) {
  out.writeVector(d);
  out.writeDouble(c);
  out.writeDouble(a);
  out.newLine();
}

}  // namespace

// ---- offset surface -----------------------------------------------------------------------

bool Off_spl_sur::baseEnvelope(Interval& u, Interval& v) const {
  if (const BS3_Surface* under = splineApproximationOf(surface)) {
    if (under->uKnots.empty() || under->vKnots.empty()) return false;
    u = under->range(true);
    v = under->range(false);
    return boundedBoth(u) && boundedBoth(v);
  }
  // An analytic base has a NURBS form over its natural ranges where those are bounded (a
  // sphere, a torus): they are its envelope.
  if (surface.word() == "spline" || surface.word() == "cone") return false;
  const std::unique_ptr<KvGeSurface> analytic = surfaceOfDefinition(document_, surface);
  if (!analytic) return false;
  KvGeParamInterval uEnvelope, vEnvelope;
  analytic->getEnvelope(uEnvelope, vEnvelope);
  if (!uEnvelope.isBounded() || !vEnvelope.isBounded()) return false;
  u = boundedInterval(uEnvelope.lowerBound, uEnvelope.upperBound);
  v = boundedInterval(vEnvelope.lowerBound, vEnvelope.upperBound);
  return true;
}

void Off_spl_sur::readFields(AUXStreamIn& in) {
  const int32_t v = in.version();
  dropApproximation();
  surface.assign("", nullptr);
  surface.read(document_, in);
  distance = in.readDouble();
  uRange = vRange = Interval();
  if (v < 500) {
    const double uLower = in.readDouble(), uUpper = in.readDouble();
    const double vLower = in.readDouble(), vUpper = in.readDouble();
    uRange = boundedInterval(uLower, uUpper);
    vRange = boundedInterval(vLower, vUpper);
  } else {
    // The base surface's own ranges, or its envelope where they are open.
    definitionRanges(surface, uRange, vRange);
    Interval u, w;
    if ((!boundedBoth(uRange) || !boundedBoth(vRange)) && baseEnvelope(u, w))
      uRange = u, vRange = w;
  }
  reversed1 = in.readLogical(kBlendReverseWords);
  normalFlipped_ = reversed1;
  reversed2 = v >= 202 ? in.readLogical(kBlendReverseWords) : true;
  flag1 = v >= 21500 ? in.readLogical(kLogicalTF) : false;
  flag2 = false;
  integer = 0;
  if (v >= 21600) {
    flag2 = in.readLogical(kLogicalTF);
    if (flag2 && in.readLogical(kLogicalTF))
      throw ABException(5, "offset surface with a form this reader does not hold");
  }
  if (v >= 500) {
    base.read(in, document_);
  } else {
    base = SplSurBase();
    base.uRange = uRange;
    base.vRange = vRange;
    takeOldClosures();
  }
}

void Off_spl_sur::takeOldClosures() {
  // The old form holds no closure words: they come from the shape of the approximation.
  const BS3_Surface* made = surfaceApproximation();
  if (!made) return;
  const std::unique_ptr<KvGeSurface> nurbs = nurbsOfBsplineSurface(*made);
  if (!nurbs || nurbs->kind() != kNurbSurface) return;
  const auto* library = static_cast<const KvGeNurbSurface*>(nurbs.get());
  int32_t degreeU = 0, degreeV = 0, propsU = 0, propsV = 0, numU = 0, numV = 0;
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  KvGeKnotSequence knotsU, knotsV;
  library->getDefinition(degreeU, degreeV, propsU, propsV, numU, numV, points, weights, knotsU,
                         knotsV);
  base.uClosure = closureOfProperties(propsU);
  base.vClosure = closureOfProperties(propsV);
  base.uSingularity = singularityOfProperties(propsU);
  base.vSingularity = singularityOfProperties(propsV);
}

void Off_spl_sur::writeFields(AUXStreamOut& out) {
  const int32_t v = out.version();
  surface.write(out);
  out.writeDouble(distance);
  out.newLine();
  if (v < 500) {
    Interval u = uRange, w = vRange;
    if (!boundedBoth(u) || !boundedBoth(w)) baseEnvelope(u, w);
    // Without a B-spline form of the base, the spline base's own ranges where they are bounded.
    if (!boundedBoth(u) && boundedBoth(base.uRange)) u = base.uRange;
    if (!boundedBoth(w) && boundedBoth(base.vRange)) w = base.vRange;
    out.writeDouble(u.lower);
    out.writeDouble(u.upper);
    out.writeDouble(w.lower);
    out.writeDouble(w.upper);
    out.newLine();
  }
  out.writeLogical(kBlendReverseWords, reversed1);
  if (v >= 202) out.writeLogical(kBlendReverseWords, reversed2);
  if (v >= 21500) out.writeLogical(kLogicalTF, flag1);
  if (v >= 21600) {
    out.writeLogical(kLogicalTF, flag2);
    if (flag2) {
      out.writeLogical(kLogicalTF, integer != 0);
      if (integer != 0) throw ABException(5, "offset surface with a form no version holds");
    }
  }
  out.newLine();
  if (v >= 500) base.write(out, document_);
}

bool Off_spl_sur::makeNurbs(BS3_Surface& target) const {
  if (base.level == Enum::kLevelFull && !base.approx.isNull()) {
    target = base.approx;
    return true;
  }
  try {
    BS3_Surface result;
    bool made = false;
    if (const BS3_Surface* under = splineApproximationOf(surface)) {
      const std::unique_ptr<KvGeSurface> nurbs = nurbsOfBsplineSurface(*under);
      if (!nurbs) return false;
      made = offsetBspline(*nurbs, distance, result);
      if (!made) return false;
    } else if (const std::unique_ptr<KvGeSurface> library = coneSurfaceOf(surface, document_)) {
      Interval u, v;
      if (definitionRanges(surface, u, v)) made = offsetBspline(*library, distance, result, &u, &v);
      // An elliptical cylinder runs without end along its axis: the summary tells how far the
      // offset spans it, the angle goes once round.
      if (!made && library->kind() == kEllipCylinder && base.level == Enum::kLevelSummary) {
        Interval summaryU, summaryV;
        base.summaryRanges(summaryU, summaryV);
        const Interval angles = boundedInterval(-3.141592653589793, 3.141592653589793);
        if (!offsetBspline(*library, distance, result, &summaryU, &angles)) return false;
        if (reversed1) abcReverseNurbsInU(result);
        layKnotsOn(result.uKnots, summaryU);
        made = true;
      }
    } else if (const std::unique_ptr<KvGeSurface> analytic =
                   surfaceOfDefinition(document_, surface)) {
      // A plane, sphere or torus over the definition's own ranges, or over the whole surface
      // where those are open (a plane then has none).
      Interval u, v;
      KvGeParamInterval uEnvelope, vEnvelope;
      analytic->getEnvelope(uEnvelope, vEnvelope);
      if (definitionRanges(surface, u, v) && boundedBoth(u) && boundedBoth(v))
        made = offsetBspline(*analytic, distance, result, &u, &v);
      else if (uEnvelope.isBounded() && vEnvelope.isBounded())
        made = offsetBspline(*analytic, distance, result);
    }
    if (!made) return false;
    // The offset's own ranges are the knots' ranges where it has both. Otherwise the ranges are
    // the made surface's envelope, which its knots span already: one range alone would stretch a
    // form made over more of the surface. The record keeps its own ranges either way.
    if (boundedBoth(uRange) && boundedBoth(vRange)) {
      layKnotsOn(result.uKnots, uRange);
      layKnotsOn(result.vKnots, vRange);
    }
    target = std::move(result);
    return true;
  } catch (const KvError&) {
    return false;
  }
}

// ---- tapers ---------------------------------------------------------------------------------

void Taper_spl_sur::readFields(AUXStreamIn& in) {
  const int32_t v = in.version();
  dropApproximation();
  curve.assign("", nullptr);
  surface.assign("", nullptr);
  direction[0] = direction[1] = direction[2] = 0.0;
  c = -1.0;
  a = 0.0;
  e = 0.0;
  base = SplSurBase();
  base.uClosure = 0;
  surface.read(document_, in);
  curve.read(document_, in);
  if (v < 300) readDirection(in, direction, c, a);
  pcurve = BS2_Curve();
  if (v >= 500) {
    pcurve.readFields(in);
    e = in.readDouble();
    // At level "summary" the base takes its ranges from the summary.
    base.read(in, document_);
  } else {
    base.uRange = in.readInterval();
    base.vRange = in.readInterval();
    base.uClosure = in.readInt32();
    if (v >= 300) {
      base.uDiscontinuities.readFields(in);
      base.vDiscontinuities.readFields(in);
    }
  }
}

void Taper_spl_sur::writeFields(AUXStreamOut& out) {
  const int32_t v = out.version();
  surface.write(out);
  out.newLine();
  curve.write(out);
  out.newLine();
  if (v < 300) writeDirection(out, direction, c, a);
  if (v >= 500) {
    pcurve.writeFields(out);
    out.writeDouble(e);
    out.newLine();
    base.write(out, document_);
  } else {
    out.writeInterval(base.uRange);
    out.writeInterval(base.vRange);
    out.writeInt32(base.uClosure);
    out.newLine();
    if (v >= 300) {
      base.uDiscontinuities.writeFields(out);
      base.vDiscontinuities.writeFields(out);
    }
  }
}

namespace {

// The surface a taper stands on as a library surface, where it has a NURBS form over its natural
// ranges: a plane, a spline with its approximation, a sphere or a torus; null for the others.
std::unique_ptr<KvGeSurface> taperSurfaceOf(File* document, const NamedDefinition& definition) {
  const TableRecord* fields = definition.fields();
  if (!fields) return nullptr;
  if (definition.word() == "plane") {
    // Root, normal, u direction; v = normal x u, negated for "reverse_v", as the records do.
    const double* r = fields->field(0).numbers;
    const double* n = fields->field(1).numbers;
    const double* d = fields->field(2).numbers;
    const KvGeVector3d normal(n[0], n[1], n[2]), u(d[0], d[1], d[2]);
    KvGeVector3d v = normal.cross(u);
    if (!(u.length() > 1e-10) || !(v.length() > 1e-10)) return nullptr;
    const bool reverseV = fields->field(3).logical;
    if (reverseV) v = -v;
    auto plane = std::make_unique<KvGePlane>(KvGePoint3d(r[0], r[1], r[2]), u, v);
    if (reverseV) plane->flipNormal();
    return plane;
  }
  if (const BS3_Surface* approximation = splineApproximationOf(definition))
    return nurbsOfBsplineSurface(*approximation);
  if (definition.word() == "spline") return nullptr;
  // Another analytic surface where it is bounded over its natural ranges (a sphere, a torus); an
  // endless cone has no NURBS form.
  std::unique_ptr<KvGeSurface> analytic = surfaceOfDefinition(document, definition);
  if (!analytic) return nullptr;
  KvGeParamInterval u, v;
  analytic->getEnvelope(u, v);
  return u.isBounded() && v.isBounded() ? std::move(analytic) : nullptr;
}

// The curve a taper is drawn from, as a library curve over the taper's u range: a straight is
// its whole line there, whatever range of its own it was saved with (mostly none).
std::unique_ptr<KvGeCurve3d> taperGuideOf(const NamedDefinition& definition, const Interval& u) {
  const TableRecord* fields = definition.fields();
  if (!fields || definition.word() != "straight") return geCurveOf(definition);
  const double* r = fields->field(0).numbers;
  const double* d = fields->field(1).numbers;
  const KvGePoint3d root(r[0], r[1], r[2]);
  const KvGeVector3d direction(d[0], d[1], d[2]);
  if (!(direction.length() > 1e-10) || !(u.upper > u.lower)) return nullptr;
  const double knots[4] = {u.lower, u.lower, u.upper, u.upper};
  const KvGePoint3d ends[2] = {root + direction * u.lower, root + direction * u.upper};
  return std::make_unique<KvGeNurbCurve3d>(1, 4, knots, 2, ends, nullptr, false);
}

// Most sample points a taper's curve is fitted through.
constexpr int32_t kMostTaperSamples = 10000;

}  // namespace

bool Taper_spl_sur::makeNurbs(BS3_Surface& target) const {
  const Interval& u = base.uRange;
  const Interval& v = base.vRange;
  if (!boundedBoth(u) || !boundedBoth(v) || !(u.upper > u.lower)) return false;
  const std::unique_ptr<KvGeCurve3d> guide = taperGuideOf(curve, u);
  const std::unique_ptr<KvGeSurface> face = taperSurfaceOf(document_, surface);
  if (!guide || !face) return false;
  try {
    KvArray<KvGePoint3d> samples;
    guide->getSamplePoints(u.lower, u.upper, 0.0, samples);
    if (samples.length() < 2 || samples.length() > kMostTaperSamples) return false;
    const double l = std::fabs(a) > 1e-10 ? 1.0 / a : a;
    const double b = std::fabs(a) > 1e-10 ? c / a : c;
    const KvGeVector3d d(direction[0], direction[1], direction[2]);
    BS3_Curve rows[2];
    const double ends[2] = {v.lower, v.upper};
    for (int row = 0; row < 2; ++row) {
      KvArray<KvGePoint3d> moved;
      for (int32_t i = 0; i < samples.length(); ++i) {
        KvGePoint2d uv;
        face->closestPointTo(samples[i], &uv, nullptr, KvGeTolerance());
        KvArray<KvGeVector3d> derivatives;
        KvGeVector3d normal;
        face->evalPoint(uv, 1, derivatives, normal);
        moved.pushBack(samples[i] + (d * l - normal * b) * ends[row]);
      }
      // The same parameters for both rows, so that their control points pair up.
      const KvGeNurbCurve3d fit(moved, KvGeVector3d(), KvGeVector3d(), false, false,
                                KvGe::kUniform);
      bsplineOfNurbs(fit, rows[row]);
    }
    if (rows[0].knots.size() < 2 || rows[0].knots != rows[1].knots ||
        rows[0].points.size() != rows[1].points.size() || rows[0].rational() || rows[1].rational())
      return false;
    BS3_Surface made;
    made.name = "nubs";
    made.uDegree = rows[0].degree;
    made.vDegree = 1;
    // The u knots laid on the u range.
    const double k0 = rows[0].knots.front(), k1 = rows[0].knots.back();
    if (!(k1 > k0)) return false;
    for (double k : rows[0].knots)
      made.uKnots.push_back(u.lower + (k - k0) * (u.upper - u.lower) / (k1 - k0));
    made.vKnots = {v.lower, v.lower, v.upper, v.upper};
    made.points = rows[0].points;
    made.points.insert(made.points.end(), rows[1].points.begin(), rows[1].points.end());
    target = std::move(made);
    return true;
  } catch (const KvError&) {
    return false;
  }
}

void Edge_taper_spl_sur::readFields(AUXStreamIn& in) {
  flag = false;
  Taper_spl_sur::readFields(in);
  const int32_t v = in.version();
  if (v >= 21500) flag = in.readLogical(kLogicalTF);
  if (v >= 300) readDirection(in, direction, c, a);
  readOwnTail(in);
}

void Edge_taper_spl_sur::writeFields(AUXStreamOut& out) {
  const int32_t v = out.version();
  if (v < 201) return writeExactFallback(out);
  Taper_spl_sur::writeFields(out);
  if (v >= 21500) out.writeLogical(kLogicalTF, flag);
  if (v >= 300) writeDirection(out, direction, c, a);
  writeOwnTail(out);
}

void Under_Taper_spl_sur::readFields(AUXStreamIn& in) {
  flag = false;
  Taper_spl_sur::readFields(in);
  const int32_t v = in.version();
  if (v >= 21500)
    formFlag = in.readLogical(kLogicalTF);
  else if (v >= 300)
    flag = in.readLogical(kLogicalTF);
}

void Under_Taper_spl_sur::writeFields(AUXStreamOut& out) {
  Taper_spl_sur::writeFields(out);
  const int32_t v = out.version();
  if (v >= 21500)
    out.writeLogical(kLogicalTF, formFlag);
  else if (v >= 300)
    out.writeLogical(kLogicalTF, flag);
}

namespace {

template <class Kind>
std::unique_ptr<SUBTYPE_OBJECT> makeOffsetTaperSubtype(File* document) {
  return std::make_unique<Kind>(document);
}

constexpr SubtypeClassEntry kOffsetTaperSubtypes[] = {
    {{"offsur", "off_spl_sur", nullptr}, makeOffsetTaperSubtype<Off_spl_sur>},
    {{"tapersur", "orthosur", "ortho_spl_sur"}, makeOffsetTaperSubtype<Under_Taper_spl_sur>},
    {{"swepttapersur", "swept_tpr_spl_sur", nullptr}, makeOffsetTaperSubtype<Swept_taper_spl_sur>},
    {{"ruledtapersur", "ruled_tpr_spl_sur", nullptr}, makeOffsetTaperSubtype<Ruled_taper_spl_sur>},
};

}  // namespace

std::span<const SubtypeClassEntry> offsetTaperSubtypes() { return kOffsetTaperSubtypes; }

}  // namespace ACIS
