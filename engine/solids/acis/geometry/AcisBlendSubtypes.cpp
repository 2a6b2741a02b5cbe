#include "AcisBlendSubtypes.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "AcisBlendSupportAdapter.h"
#include "AcisCurveGeometry.h"
#include "AcisFile.h"
#include "AcisRecordGeometry.h"
#include "AcisSubtypeFamilies.h"
#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeExternalSurface.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGeRollingBallBlend.h"

namespace ACIS {

namespace {

const EnumEntry kRadiusCountWords[] = {
    {"no_radius", -1}, {"single_radius", 0}, {"one_radius", 0}, {"two_radii", 1}};
const EnumTable kRadiusCount = {kRadiusCountWords, 4};
const LogicalWords kConvexWords = {"convex", "concave"};
const LogicalWords kEnvelopeWords = {"rb_envelope", "rb_snapshot"};

bool boundedBoth(const Interval& range) { return range.boundedBelow && range.boundedAbove; }

// The spline subtype of a spline surface definition; null for another definition.
const SUBTYPE_OBJECT* splineSubtypeOf(const NamedDefinition& definition) {
  const TableRecord* fields = definition.fields();
  if (!fields || definition.word() != "spline") return nullptr;
  for (size_t i = 0; i < fields->schema().fields.size(); ++i) {
    const FieldValue& value = fields->field(i);
    if (value.extra && value.extra->subtype) return value.extra->subtype;
  }
  return nullptr;
}

// The definition's curve as B-spline data: circles and ellipses in their exact rational form,
// whose parameters are not the angles; false for a definition that makes no curve.
bool bsplineOfDefinition(const NamedDefinition& definition, BS3_Curve& out) {
  const std::unique_ptr<KvGeCurve3d> curve = geCurveOf(definition);
  if (!curve) return false;
  const std::unique_ptr<KvGeNurbCurve3d> made(
      kvgeCurveToNurbs(curve.get(), KvGeTolerance{1e-10, 1e-10}, false));
  if (!made) return false;
  bsplineOfNurbs(*made, out);
  return !out.knots.empty();
}

size_t strideOf(const BS_2_3_Curve& curve) { return curve.rational() ? 4 : 3; }

// The point of B-spline data at t, by de Boor's algorithm on the homogeneous points.
bool bsplinePointAt(const BS3_Curve& curve, double t, double out[3]) {
  const int32_t p = curve.degree;
  const int32_t n = curve.numControlPoints();
  const size_t stride = strideOf(curve);
  if (p < 1 || n < p + 1 || curve.points.size() != size_t(n) * stride) return false;
  int32_t span = p;
  while (span < n - 1 && t >= curve.knots[size_t(span) + 1])
    ++span;
  double d[32][4];
  if (p >= 32) return false;
  for (int32_t j = 0; j <= p; ++j) {
    const double* q = &curve.points[size_t(span - p + j) * stride];
    const double w = stride == 4 ? q[3] : 1.0;
    d[j][0] = q[0] * w, d[j][1] = q[1] * w, d[j][2] = q[2] * w, d[j][3] = w;
  }
  for (int32_t r = 1; r <= p; ++r)
    for (int32_t j = p; j >= r; --j) {
      const size_t i = size_t(span - p + j);
      const double denominator = curve.knots[i + size_t(p - r) + 1] - curve.knots[i];
      const double a = denominator > 0.0 ? (t - curve.knots[i]) / denominator : 0.0;
      for (int k = 0; k < 4; ++k)
        d[j][k] = (1.0 - a) * d[j - 1][k] + a * d[j][k];
    }
  if (d[p][3] == 0.0) return false;
  for (int k = 0; k < 3; ++k)
    out[k] = d[p][k] / d[p][3];
  return true;
}

// One curve of a sum surface with its span: none for a straight definition.
struct SumCurve {
  bool straight = false;
  bool hasNurbs = false;
  BS3_Curve nurbs;
  double span[2] = {0, 0};
};

SumCurve sumCurveOf(const NamedDefinition& definition, const Interval& range) {
  SumCurve c;
  if (definition.word() == "straight") {
    c.straight = true;
    c.span[0] = range.lower;
    c.span[1] = range.upper;
    return c;
  }
  if (!bsplineOfDefinition(definition, c.nurbs)) return c;
  c.hasNurbs = true;
  const double start = c.nurbs.startParam(), end = c.nurbs.endParam();
  c.span[0] = range.boundedBelow ? range.lower : start;
  c.span[1] = range.boundedAbove ? range.upper : end;
  // The range of the reversed curve: the copy runs the other way with negated knots.
  if ((c.span[0] != start || c.span[1] != end) && c.span[0] == -end && c.span[1] == -start) {
    const size_t stride = strideOf(c.nurbs);
    const size_t n = c.nurbs.points.size() / stride;
    std::vector<double> reversed(c.nurbs.points.size());
    for (size_t i = 0; i < n; ++i)
      for (size_t k = 0; k < stride; ++k)
        reversed[i * stride + k] = c.nurbs.points[(n - 1 - i) * stride + k];
    c.nurbs.points = std::move(reversed);
    std::vector<double> knots(c.nurbs.knots.rbegin(), c.nurbs.knots.rend());
    for (double& k : knots)
      k = -k;
    c.nurbs.knots = std::move(knots);
  }
  return c;
}

// The two ends of a curve that is one straight segment, each less P. A polyline of more than
// one segment is not straight: extruding by its ends would cut its corners off.
bool straightEnds(const NamedDefinition& definition, const SumCurve& c, const double p[3],
                  double ends[2][3]) {
  if (c.straight) {
    const TableRecord* fields = definition.fields();
    if (!fields) return false;
    // A straight definition: root, direction (the first two vector fields).
    const double* root = nullptr;
    const double* direction = nullptr;
    for (size_t i = 0; i < fields->schema().fields.size() && !direction; ++i) {
      const FieldKind kind = fields->schema().fields[i].kind;
      if (kind != FieldKind::Position && kind != FieldKind::Vector) continue;
      (root ? direction : root) = fields->field(i).numbers;
    }
    if (!root || !direction) return false;
    for (int e = 0; e < 2; ++e)
      for (int k = 0; k < 3; ++k)
        ends[e][k] = root[k] + c.span[e] * direction[k] - p[k];
    return std::isfinite(c.span[0]) && std::isfinite(c.span[1]);
  }
  if (!c.hasNurbs || c.nurbs.degree != 1 || c.nurbs.numControlPoints() != 2) return false;
  for (int e = 0; e < 2; ++e) {
    if (!bsplinePointAt(c.nurbs, c.span[e], ends[e])) return false;
    for (int k = 0; k < 3; ++k)
      ends[e][k] -= p[k];
  }
  return true;
}

// The surface swept by the curve moved along the segment between the two vectors: the curve in
// one direction, the segment (degree 1) over the span in the other.
BS3_Surface extrusion(const BS3_Curve& curve, const double ends[2][3], const double span[2],
                      bool alongU) {
  BS3_Surface s;
  const bool rational = curve.rational();
  const size_t stride = rational ? 4 : 3;
  const size_t n = size_t(curve.numControlPoints());
  s.name = rational ? "nurbs" : "nubs";
  const std::vector<double> segment = {span[0], span[0], span[1], span[1]};
  (alongU ? s.uDegree : s.vDegree) = 1;
  (alongU ? s.vDegree : s.uDegree) = curve.degree;
  (alongU ? s.uKnots : s.vKnots) = segment;
  (alongU ? s.vKnots : s.uKnots) = curve.knots;
  (alongU ? s.vRational : s.uRational) = rational;
  const size_t nu = alongU ? 2 : n, nv = alongU ? n : 2;
  s.points.resize(nu * nv * stride);
  for (size_t v = 0; v < nv; ++v)
    for (size_t u = 0; u < nu; ++u) {
      const size_t j = alongU ? v : u;
      const size_t e = alongU ? u : v;
      const double* q = &curve.points[j * stride];
      double* out = &s.points[(v * nu + u) * stride];
      for (int k = 0; k < 3; ++k)
        out[k] = q[k] + ends[e][k];
      if (rational) out[3] = q[3];
    }
  return s;
}

// Control point (i, j) = P1_i + P2_j - P, weight w1_i w2_j: exactly C1(u) + C2(v) - P.
BS3_Surface sumSurface(const BS3_Curve& c1, const BS3_Curve& c2, const double p[3]) {
  BS3_Surface s;
  const bool rational = c1.rational() || c2.rational();
  const size_t stride = rational ? 4 : 3, s1 = strideOf(c1), s2 = strideOf(c2);
  const size_t nu = size_t(c1.numControlPoints()), nv = size_t(c2.numControlPoints());
  s.name = rational ? "nurbs" : "nubs";
  s.uDegree = c1.degree;
  s.vDegree = c2.degree;
  s.uRational = c1.rational();
  s.vRational = c2.rational();
  s.uKnots = c1.knots;
  s.vKnots = c2.knots;
  s.points.resize(nu * nv * stride);
  for (size_t v = 0; v < nv; ++v)
    for (size_t u = 0; u < nu; ++u) {
      const double* a = &c1.points[u * s1];
      const double* b = &c2.points[v * s2];
      double* out = &s.points[(v * nu + u) * stride];
      for (int k = 0; k < 3; ++k)
        out[k] = a[k] + b[k] - p[k];
      if (rational) out[3] = (s1 == 4 ? a[3] : 1.0) * (s2 == 4 ? b[3] : 1.0);
    }
  return s;
}

void writeNewLine(AUXStreamOut& out) { out.newLine(); }

}  // namespace

// ---- sum surface ------------------------------------------------------------------------------

void Sum_spl_sur::readFields(AUXStreamIn& in) {
  dropApproximation();
  curve1.assign("", nullptr);
  curve2.assign("", nullptr);
  curve1.read(document_, in);
  curve2.read(document_, in);
  in.readPosition(offsetPoint);
  if (in.version() >= 500)
    base.read(in, document_);
  else
    base.readOld(in);
}

void Sum_spl_sur::writeFields(AUXStreamOut& out) {
  writeNewLine(out);
  curve1.write(out);
  writeNewLine(out);
  curve2.write(out);
  writeNewLine(out);
  out.writePosition(offsetPoint);
  writeNewLine(out);
  if (out.version() >= 500)
    base.write(out, document_);
  else
    base.writeOld(out);
}

bool Sum_spl_sur::makeNurbs(BS3_Surface& target) const {
  const SumCurve first = sumCurveOf(curve1, base.uRange);
  const SumCurve second = sumCurveOf(curve2, base.vRange);
  if (!first.hasNurbs && !second.hasNurbs) return false;
  double ends[2][3];
  if (straightEnds(curve1, first, offsetPoint, ends)) {
    if (!second.hasNurbs) return false;
    target = extrusion(second.nurbs, ends, first.span, true);
    return true;
  }
  if (straightEnds(curve2, second, offsetPoint, ends)) {
    if (!first.hasNurbs) return false;
    target = extrusion(first.nurbs, ends, second.span, false);
    return true;
  }
  if (!first.hasNurbs || !second.hasNurbs) return false;
  target = sumSurface(first.nurbs, second.nurbs, offsetPoint);
  return true;
}

// ---- sub-range surface --------------------------------------------------------------------

void Sub_spl_sur::readFields(AUXStreamIn& in) {
  dropApproximation();
  base = SplSurBase();
  base.uRange = in.readInterval();
  base.vRange = in.readInterval();
  surface.assign("", nullptr);
  surface.read(document_, in);
}

void Sub_spl_sur::writeFields(AUXStreamOut& out) {
  out.writeInterval(base.uRange);
  out.writeInterval(base.vRange);
  writeNewLine(out);
  surface.write(out);
}

bool Sub_spl_sur::makeNurbs(BS3_Surface& target) const {
  const SUBTYPE_OBJECT* under = splineSubtypeOf(surface);
  const BS3_Surface* approximation = under ? under->surfaceApproximation() : nullptr;
  if (!approximation || approximation->isNull()) return false;
  target = *approximation;
  return true;
}

// ---- vertex blend ---------------------------------------------------------------------------

void Vbl_spl_sur::readFields(AUXStreamIn& in) {
  dropApproximation();
  boundaries.clear();
  // Each boundary holds at least its prefix number.
  const int32_t count = readCount(in, 8);
  boundaries.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i)
    boundaries.push_back(readBdyGeomByName(document_, in));
  blendInteger = in.readInt32();
  base.fitTolerance = in.readDouble();
}

void Vbl_spl_sur::writeFields(AUXStreamOut& out) {
  out.writeInt32(int32_t(boundaries.size()));
  writeNewLine(out);
  for (const auto& boundary : boundaries) {
    out.writeIdentifier(boundary->typeName(out.version()));
    boundary->writeFields(out);
    writeNewLine(out);
  }
  out.writeInt32(blendInteger);
  out.writeDouble(base.fitTolerance);
}

// ---- blends -----------------------------------------------------------------------------------

void Blend_spl_sur::readFields(AUXStreamIn& in) {
  const int32_t v = in.version();
  dropApproximation();
  support1.reset();
  support2.reset();
  radius1.reset();
  radius2.reset();
  spine.assign("", nullptr);
  support1 = readBlendSupportByName(document_, in);
  support2 = readBlendSupportByName(document_, in);
  spine.read(document_, in);
  offset1 = in.readDouble();
  offset2 = in.readDouble();
  support1->offsetDistance = std::fabs(offset1);
  support2->offsetDistance = std::fabs(offset2);
  radiusCount = in.readEnum(kRadiusCount);
  if (radiusCount != kNoRadius) {
    radius1 = readRadiusByName(document_, in);
    if (radiusCount == kTwoRadii) radius2 = readRadiusByName(document_, in);
    crossSection.readFields(in);
  }
  if (v >= 500) {
    crossRange = in.readInterval();
  } else {
    base = SplSurBase();
    base.uRange = in.readInterval();
    crossRange = in.readInterval();
    base.vRange = in.readInterval();
    uClosed = in.readInt32();
    vClosed = in.readInt32();
  }
  spineRange = Interval();
  extraInteger1 = extraInteger2 = 0;
  extraDouble1 = extraDouble2 = 0.0;
  if (v >= 201) {
    spineRange = in.readInterval();
    extraInteger1 = in.readInt32();
    extraDouble2 = in.readDouble();
    extraDouble1 = in.readDouble();
    extraInteger2 = in.readInt32();
  }
  if (v >= 500) {
    base.read(in, document_);
    // The base reads the summary's ranges into its own at level "summary".
    uClosed = base.uClosure == 1 || base.uClosure == 2;
    vClosed = base.vClosure == 1 || base.vClosure == 2;
  }
  formFlag = false;
  if (v >= 21500) formFlag = in.readLogical(kLogicalTF);
  trailing[0] = trailing[1] = trailing[2] = 0;
  if (v >= 21200)
    for (int32_t& t : trailing)
      t = in.readInt32();
}

void Blend_spl_sur::writeFields(AUXStreamOut& out) {
  const int32_t v = out.version();
  Interval uRange = base.uRange, vRange = base.vRange, cross = crossRange, along = spineRange;
  // Old readers need bounded ranges: fill those that are not from their neighbours. The blend
  // itself keeps its own, so that a later write for another version is unchanged.
  if (v <= 400) {
    if (!boundedBoth(along)) {
      if (boundedBoth(vRange)) {
        along = vRange;
      } else if (spine.fields()) {
        Interval own;
        if (spine.boundedRange(own)) {
          along = vRange = own;
        } else if (const std::unique_ptr<KvGeCurve3d> curve = geCurveOf(spine)) {
          KvGeParamInterval i;
          curve->getInterval(i);
          if (i.boundedBelow && i.boundedAbove)
            along = vRange = boundedInterval(i.lowerBound, i.upperBound);
        }
      }
    }
    if (!boundedBoth(vRange)) vRange = along;
    if (!boundedBoth(uRange)) uRange = cross;
    if (!boundedBoth(cross)) cross = uRange;
  }
  writeBlendSupport(support1.get(), out);
  writeNewLine(out);
  writeBlendSupport(support2.get(), out);
  writeNewLine(out);
  spine.write(out);
  out.writeDouble(offset1);
  out.writeDouble(offset2);
  writeNewLine(out);
  // A count without the radius it names is written as what is held.
  int32_t count = radiusCount;
  if (!radius1) count = kNoRadius;
  if (count == kTwoRadii && !radius2) count = kSingleRadius;
  out.writeEnum(kRadiusCount, count);
  if (count != kNoRadius) {
    writeRadius(*radius1, out);
    if (count == kTwoRadii) writeRadius(*radius2, out);
    crossSection.writeFields(out);
  }
  writeNewLine(out);
  if (v >= 500) {
    out.writeInterval(cross);
  } else {
    out.writeInterval(uRange);
    out.writeInterval(cross);
    out.writeInterval(vRange);
    out.writeInt32(uClosed);
    out.writeInt32(vClosed);
    writeNewLine(out);
  }
  if (v >= 201) {
    out.writeInterval(along);
    writeNewLine(out);
    out.writeInt32(extraInteger1);
    out.writeDouble(extraDouble2);
    out.writeDouble(extraDouble1);
    writeNewLine(out);
    out.writeInt32(extraInteger2);
    writeNewLine(out);
  }
  if (v >= 500) base.write(out, document_);
  if (v >= 21500) out.writeLogical(kLogicalTF, formFlag);
  if (v >= 21200)
    for (int32_t t : trailing)
      out.writeInt32(t);
}

bool Blend_spl_sur::partsNeedNewer(int32_t version, int32_t second) const {
  return (support1 && support1->collectMatching(version, second)) ||
         (support2 && support2->collectMatching(version, second)) ||
         spine.collectMatching(version) ||
         (radius1 && radius1->collectMatching(version, second)) ||
         (radius2 && radius2->collectMatching(version, second)) ||
         crossSection.collectMatching(version, second);
}

namespace {

// The spine as a library curve over its span: the reference range's bounded ends replace the
// curve's own (a full turn for an ellipse); a straight spine runs over the surface's v range
// where that is bounded, else over the reference range.
std::unique_ptr<KvGeCurve3d> spineCurve(const NamedDefinition& spine, const Interval& reference,
                                        const Interval& vRange) {
  const TableRecord* fields = spine.fields();
  if (!fields) return nullptr;
  if (spine.word() == "straight") {
    const auto usable = [](const Interval& r) { return boundedBoth(r) && r.upper > r.lower; };
    Interval range = usable(vRange) ? vRange : reference;
    // Where neither range is usable, the straight's own bounds still give the blend a form.
    if (!usable(range)) spine.boundedRange(range);
    if (!usable(range)) return nullptr;
    const double* root = fields->field(0).numbers;
    const double* d = fields->field(1).numbers;
    const double knots[4] = {range.lower, range.lower, range.upper, range.upper};
    const KvGePoint3d ends[2] = {
        {root[0] + d[0] * range.lower, root[1] + d[1] * range.lower, root[2] + d[2] * range.lower},
        {root[0] + d[0] * range.upper, root[1] + d[1] * range.upper, root[2] + d[2] * range.upper}};
    return std::make_unique<KvGeNurbCurve3d>(1, 4, knots, 2, ends, nullptr, false);
  }
  std::unique_ptr<KvGeCurve3d> curve = geCurveOf(spine);
  if (!curve) return nullptr;
  KvGeParamInterval own;
  curve->getInterval(own);
  double lower = own.boundedBelow ? own.lowerBound : 0.0;
  double upper = own.boundedAbove ? own.upperBound : 0.0;
  if (spine.word() == "ellipse") lower = 0.0, upper = 6.283185307179586;
  if (reference.boundedBelow) lower = reference.lower;
  if (reference.boundedAbove) upper = reference.upper;
  if (!(upper > lower) || !std::isfinite(upper - lower)) return nullptr;
  curve->setInterval(KvGeParamInterval(lower, upper));
  return curve;
}

}  // namespace

bool Rb_Blend_spl_sur::makeNurbs(BS3_Surface& target) const {
  if (!spine.fields() || !support1 || !support2) return false;
  const Interval& reference = boundedBoth(spineRange) ? spineRange : base.vRange;
  const std::unique_ptr<KvGeCurve3d> curve = spineCurve(spine, reference, base.vRange);
  if (!curve) return false;
  blendSupportExternalImpl first(support1.get()), second(support2.get());
  KvGeExternalBoundedSurface surface1(&first, 0, true), surface2(&second, 0, true);
  KvGeNurbSurface made;
  try {
    if (!kvgeRollingBallBlendSurface(made, curve.get(), &surface1, &surface2,
                                     support1->offsetDistance, false))
      return false;
  } catch (const KvError&) {
    // A spine that does not move, or a support the builder cannot ask: no exact form.
    return false;
  }
  BS3_Surface result;
  if (!bsplineOfNurbsSurface(made, result)) return false;
  target = std::move(result);
  return true;
}

void G2_Blend_spl_sur::readFields(AUXStreamIn& in) {
  leading[0] = leading[1] = 1.0;
  if (in.version() >= 21200) {
    leading[0] = in.readDouble();
    leading[1] = in.readDouble();
  }
  Blend_spl_sur::readFields(in);
}

void G2_Blend_spl_sur::writeFields(AUXStreamOut& out) {
  if (out.version() < 21200) return writeExactFallback(out);
  out.writeDouble(leading[0]);
  out.writeDouble(leading[1]);
  Blend_spl_sur::writeFields(out);
}

void Var_blend_spl_sur::readFields(AUXStreamIn& in) {
  Blend_spl_sur::readFields(in);
  secondCurve.assign("", nullptr);
  secondCurve.read(document_, in);
  convex = in.readLogical(kConvexWords);
  envelope = in.version() >= 400 ? in.readLogical(kEnvelopeWords) : true;
  range = Interval();
  curve2d1 = BS2_Curve();
  curve2d2 = BS2_Curve();
  if (in.version() >= 21200) {
    range = in.readInterval();
    curve2d1.readFields(in);
    curve2d2.readFields(in);
  }
}

void Var_blend_spl_sur::writeFields(AUXStreamOut& out) {
  Blend_spl_sur::writeFields(out);
  secondCurve.write(out);
  writeNewLine(out);
  out.writeLogical(kConvexWords, convex);
  writeNewLine(out);
  if (out.version() >= 400) {
    out.writeLogical(kEnvelopeWords, envelope);
    writeNewLine(out);
  }
  if (out.version() >= 21200) {
    out.writeInterval(range);
    curve2d1.writeFields(out);
    curve2d2.writeFields(out);
  }
}

// The attempt goes to bytes of its own, so the output never holds a part of it. The subtypes it
// numbers and what it tells the sink are taken back whichever way it ends: the write that
// follows numbers and tells them again.
void Srf_srf_v_bl_spl_sur::beforeWrite(AUXStreamOut& out) {
  exactAt_ = 0;
  if (partsNeedNewer(out.version(), 0)) return;
  std::string scratch;
  std::unique_ptr<AUXStreamOut> attempt;
  if (out.binary())
    attempt = std::make_unique<AUXStreamOutBinaryKV>(scratch, out.version(), out.tolerance());
  else
    attempt = std::make_unique<AUXStreamOutTextKV>(scratch, out.version(), out.tolerance());
  attempt->optionByte = out.optionByte;
  struct TakeBack {
    File* document;
    int32_t counter;
    ABAuditInfo* sink;
    ABAuditInfo told;
    ~TakeBack() {
      if (document) document->forgetWriteNumbersFrom(counter);
      if (sink) *sink = std::move(told);
    }
  } takeBack{document_, document_ ? document_->writeSubtypeCounter() : 0,
             document_ ? document_->auditSink() : nullptr, ABAuditInfo()};
  if (takeBack.sink) takeBack.told = *takeBack.sink;
  try {
    Var_blend_spl_sur::writeFields(*attempt);
  } catch (const ABException& e) {
    if (e.code() != 10) throw;
    exactAt_ = out.version();
  }
}

void Srf_srf_v_bl_spl_sur::writeFields(AUXStreamOut& out) {
  const bool exact = exactAt_ == out.version() || partsNeedNewer(out.version(), 0);
  exactAt_ = 0;
  if (exact) return writeExactFallback(out);
  Var_blend_spl_sur::writeFields(out);
}

void Sss_blend_spl_sur::readFields(AUXStreamIn& in) {
  support3.reset();
  Blend_spl_sur::readFields(in);
  support3 = readBlendSupportByName(document_, in);
}

void Sss_blend_spl_sur::writeFields(AUXStreamOut& out) {
  if (out.version() < 21200) return writeExactFallback(out);
  Blend_spl_sur::writeFields(out);
  writeNewLine(out);
  writeBlendSupport(support3.get(), out);
  writeNewLine(out);
}

namespace {

template <class Kind>
std::unique_ptr<SUBTYPE_OBJECT> makeBlendSubtype(File* document) {
  return std::make_unique<Kind>(document);
}

constexpr SubtypeClassEntry kBlendSubtypes[] = {
    {{"sumsur", "sum_spl_sur", nullptr}, makeBlendSubtype<Sum_spl_sur>},
    {{"subsur", "sub_spl_sur", nullptr}, makeBlendSubtype<Sub_spl_sur>},
    {{"VBL_SURF", "vertexblendsur", nullptr}, makeBlendSubtype<Vbl_spl_sur>},
    {{"g2_blend_spl_sur", nullptr, nullptr}, makeBlendSubtype<G2_Blend_spl_sur>},
    {{"rbblnsur", "rb_blend_spl_sur", nullptr}, makeBlendSubtype<Rb_Blend_spl_sur>},
    {{"sss_blend_spl_sur", nullptr, nullptr}, makeBlendSubtype<Sss_blend_spl_sur>},
    {{"srfsrfblndsur", "srf_srf_v_bl_spl_sur", nullptr}, makeBlendSubtype<Srf_srf_v_bl_spl_sur>},
    {{"varblendsplsur", "var_blend_spl_sur", nullptr}, makeBlendSubtype<Var_blend_spl_sur>},
};

}  // namespace

std::span<const SubtypeClassEntry> blendSubtypes() { return kBlendSubtypes; }

}  // namespace ACIS
