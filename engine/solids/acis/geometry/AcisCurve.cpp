#include "AcisCurve.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "AcisBspline.h"
#include "AcisCurveGeometry.h"
#include "AcisFile.h"
#include "AcisRecordGeometry.h"
#include "AcisTopologyBuilder.h"
#include "KvGeCircArc3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEntityKind.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeParamBoxEstimator.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeSurface.h"
#include "KvGeTolerance.h"

namespace ACIS {

namespace {

// Fields of the curve records, after the option integer.
constexpr size_t kStraightRoot = 1, kStraightDirection = 2;
constexpr size_t kEllipseCentre = 1, kEllipseNormal = 2, kEllipseMajor = 3, kEllipseRatio = 4;
constexpr size_t kIntcurveReversal = 1, kIntcurveSubtype = 2;

void store(double out[3], double x, double y, double z) { out[0] = x, out[1] = y, out[2] = z; }

// How far the record's angle runs ahead of the arc's parameter, and whether the record's axes
// can be turned to take it up (a circle's can: any two perpendicular diameters serve).
struct EllipseOffset {
  double offset = 0.0;
  bool turned = false;
};

EllipseOffset ellipseOffset(const KvGeEllipArc3d& arc) {
  KvGeParamInterval range;
  arc.getInterval(range);
  EllipseOffset out;
  out.offset = arc.startAng() - range.lowerBound;
  out.turned = out.offset != 0.0 && arc.minorRadius() == arc.majorRadius();
  return out;
}

// The record keeps the whole ellipse; its parameter is the angle from the major axis towards
// normal x major, which is the arc's minor axis.
TableRecord* ellipseRecord(File& document, const KvGeEllipArc3d& arc) {
  const double major = arc.majorRadius();
  if (!(major > 1e-10) || !std::isfinite(major) || !std::isfinite(arc.minorRadius()))
    return nullptr;
  TableRecord* record = makeRecord(document, "ellipse-curve");
  const KvGePoint3d c = arc.center();
  const KvGeVector3d n = arc.majorAxis().cross(arc.minorAxis()).unitCopy();
  KvGeVector3d m = arc.majorAxis().unitCopy() * major;
  // A reversed arc keeps its axes and runs its parameter ahead of its angle: a circle is written
  // with the axis its parameter 0 points along, so that the record answers the arc's own
  // parameters. An ellipse's turned axes are no longer perpendicular, so it keeps its own and
  // the offset stays with the edges on it (parameterShift).
  const EllipseOffset offset = ellipseOffset(arc);
  if (offset.turned)
    m = (arc.majorAxis().unitCopy() * std::cos(offset.offset) +
         arc.minorAxis().unitCopy() * std::sin(offset.offset)) *
        major;
  store(record->field(kEllipseCentre).numbers, c.x, c.y, c.z);
  store(record->field(kEllipseNormal).numbers, n.x, n.y, n.z);
  store(record->field(kEllipseMajor).numbers, m.x, m.y, m.z);
  record->field(kEllipseRatio).numbers[0] = arc.minorRadius() / major;
  return record;
}

TableRecord* intcurveRecord(File& document, const KvGeNurbCurve3d& nurbs, double fitTolerance) {
  SUBTYPE_OBJECT* subtype = makeExactIntCur(document, nurbs, fitTolerance);
  if (!subtype) throw ABException(1, "no exact curve from the NURBS curve");
  TableRecord* record = makeRecord(document, "intcurve-curve");
  record->field(kIntcurveReversal).logical = false;
  record->field(kIntcurveSubtype).more().subtype = subtype;
  return record;
}

TableRecord* fittedRecord(File& document, const KvGeCurve3d& curve, double tolerance) {
  double fitTolerance = 0.0;
  int32_t status = 0;
  const std::unique_ptr<KvGeNurbCurve3d> nurbs =
      Curve::fittedNurbs(curve, tolerance, fitTolerance, status);
  if (!nurbs)
    throw ABException(2, status == 20 ? "curve the NURBS fit refuses"
                                      : "curve without sample points");
  return intcurveRecord(document, *nurbs, fitTolerance);
}

}  // namespace

std::unique_ptr<KvGeNurbCurve3d> Curve::fittedNurbs(const KvGeCurve3d& curve, double tolerance,
                                                   double& fitTolerance, int32_t& status) {
  status = 0;
  fitTolerance = 0.0;
  KvGeParamInterval range;
  curve.getInterval(range);
  KvArray<KvGePoint3d> samples;
  if (range.isBounded()) curve.getSamplePoints(range.lowerBound, range.upperBound, 0.0, samples);
  if (samples.isEmpty()) {
    status = 5;
    return nullptr;
  }
  KvGePoint3d low(1e20, 1e20, 1e20), high(-1e20, -1e20, -1e20);
  for (int32_t i = 0; i < samples.length(); ++i) {
    const KvGePoint3d& p = samples[i];
    low = KvGePoint3d(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
    high = KvGePoint3d(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
  }
  KvGeTolerance fit;
  fit.equalPoint = std::min(tolerance, 0.001 * (high - low).length());
  // A single point or a non-positive tolerance leaves nothing to fit within.
  if (!(fit.equalPoint > 0.0)) fit.equalPoint = 1e-10;
  std::unique_ptr<KvGeNurbCurve3d> nurbs(kvgeCurveRangeToNurbs(&curve, range, fit, true));
  if (!nurbs) {
    status = 20;
    return nullptr;
  }
  // The record must answer on the curve's own parameters.
  KvGeParamInterval fitted;
  nurbs->getInterval(fitted);
  if (std::fabs(fitted.lowerBound - range.lowerBound) > 1e-10 ||
      std::fabs(fitted.upperBound - range.upperBound) > 1e-10) {
    KvGeKnotSequence knots = nurbs->knots();
    knots.setRange(range.lowerBound, range.upperBound);
    for (int32_t i = 0; i < knots.length(); ++i)
      nurbs->setKnotAt(i, knots[i]);
    nurbs->setInterval(range);
  }
  fitTolerance = fit.equalPoint;
  return nurbs;
}

TableRecord* Curve::createExact(File& document, const KvGeNurbCurve3d& nurbs,
                               double fitTolerance) {
  return intcurveRecord(document, nurbs, fitTolerance);
}

double Curve::parameterShift(const KvGeCurve3d& curve) {
  if (curve.kind() != kEllipArc3d) return 0.0;
  const EllipseOffset offset = ellipseOffset(static_cast<const KvGeEllipArc3d&>(curve));
  return offset.turned ? 0.0 : offset.offset;
}

TableRecord* Curve::createFromGe(File& document, const KvGeCurve3d& curve, double tolerance) {
  TableRecord* record = nullptr;
  switch (curve.kind()) {
    case kCircArc3d:
      record = ellipseRecord(document, KvGeEllipArc3d(static_cast<const KvGeCircArc3d&>(curve)));
      break;
    case kEllipArc3d:
      record = ellipseRecord(document, static_cast<const KvGeEllipArc3d&>(curve));
      break;
    case kLineSeg3d: {
      KvGeParamInterval range;
      curve.getInterval(range);
      KvGeVector3d speed;
      const double at = range.boundedBelow ? range.lowerBound : 0.0;
      const KvGePoint3d start = curve.evaluate(at, 1, &speed);
      // The point the segment has at parameter 0, so that the record's parameters are the
      // segment's.
      const KvGePoint3d root = start - speed * at;
      if (!(speed.length() > 0.0)) break;
      record = makeRecord(document, "straight-curve");
      store(record->field(kStraightRoot).numbers, root.x, root.y, root.z);
      store(record->field(kStraightDirection).numbers, speed.x, speed.y, speed.z);
      break;
    }
    case kNurbCurve3d:
      record = intcurveRecord(document, static_cast<const KvGeNurbCurve3d&>(curve), 0.0);
      break;
    default:
      record = fittedRecord(document, curve, tolerance);
  }
  if (!record) throw ABException(1, "no curve record from the library curve");
  return record;
}

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr size_t kStraightRange = 3;

bool named(const TableRecord& record, const char* typeName) {
  return std::string(record.schema().typeName) == typeName;
}

int32_t checkedKind(const TableRecord& curve) {
  const int32_t kind = Curve::curveKind(curve);
  if (kind < 0) throw ABException(13, "curve record of no known kind");
  return kind;
}

// The intersection curve's approximation as the curve runs; code 6 without one.
std::unique_ptr<KvGeNurbCurve3d> intcurveNurbs(const TableRecord& curve) {
  const FieldValue& held = curve.field(kIntcurveSubtype);
  const SUBTYPE_OBJECT* subtype = held.extra ? held.extra->subtype : nullptr;
  const BS3_Curve* bspline = subtype ? subtype->approximation() : nullptr;
  std::unique_ptr<KvGeNurbCurve3d> nurbs =
      bspline ? nurbsOfBspline(*bspline, curve.field(kIntcurveReversal).logical) : nullptr;
  if (!nurbs || nurbs->knots().length() < 2)
    throw ABException(6, "intersection curve without approximation");
  return nurbs;
}

double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

int32_t Curve::curveKind(const TableRecord& curve) {
  if (curve.recordClass() != RecordClass::Curve) throw ABException(13, "no curve record");
  if (named(curve, "straight-curve")) return 0;
  if (named(curve, "intcurve-curve")) return 3;
  if (!named(curve, "ellipse-curve")) return -1;
  const double* major = curve.field(kEllipseMajor).numbers;
  const double majorRadius = std::sqrt(dot(major, major));
  const double minorRadius = majorRadius * curve.field(kEllipseRatio).numbers[0];
  return std::fabs(std::fabs(majorRadius) - std::fabs(minorRadius)) <= 1e-10 ? 2 : 1;
}

double Curve::startParam(const TableRecord& curve) {
  switch (checkedKind(curve)) {
    case 0: {
      const Interval& range = curve.field(kStraightRange).interval;
      return range.boundedBelow ? range.lower : -std::numeric_limits<double>::infinity();
    }
    case 3: return intcurveNurbs(curve)->knots()[0];
    default: return 0.0;
  }
}

double Curve::fitTolerance(const TableRecord& curve) {
  if (curveKind(curve) != 3) return 0.0;
  const FieldValue& held = curve.field(kIntcurveSubtype);
  const SUBTYPE_OBJECT* subtype = held.extra ? held.extra->subtype : nullptr;
  const double fit = subtype ? subtype->approximationFitTolerance() : 0.0;
  // A tolerance the data spoil (negative, NaN) says nothing about the curve.
  return fit > 0.0 && fit < 1e99 ? fit : 0.0;
}

double Curve::endParam(const TableRecord& curve) {
  switch (checkedKind(curve)) {
    case 0: {
      const Interval& range = curve.field(kStraightRange).interval;
      return range.boundedAbove ? range.upper : std::numeric_limits<double>::infinity();
    }
    case 3: {
      const std::unique_ptr<KvGeNurbCurve3d> nurbs = intcurveNurbs(curve);
      return nurbs->knots()[nurbs->knots().length() - 1];
    }
    default: return kTwoPi;
  }
}

bool Curve::isPeriodic(const TableRecord& curve) {
  switch (checkedKind(curve)) {
    case 0: return false;
    case 3: {
      // The curve repeats when its approximation closes over its knots, periodic knots or not.
      std::unique_ptr<KvGeNurbCurve3d> nurbs = intcurveNurbs(curve);
      const KvGeKnotSequence& knots = nurbs->knots();
      nurbs->setInterval(KvGeParamInterval(knots[0], knots[knots.length() - 1], 1e-12));
      KvGeTolerance within;
      within.equalPoint = 1e-6;
      return nurbs->isClosed(within);
    }
    default: return true;
  }
}

double Curve::period(const TableRecord& curve) {
  switch (checkedKind(curve)) {
    case 0: return 0.0;
    case 3: {
      // The span of the approximation; a subtype that holds none repeats by nothing.
      const FieldValue& held = curve.field(kIntcurveSubtype);
      const SUBTYPE_OBJECT* subtype = held.extra ? held.extra->subtype : nullptr;
      if (subtype && !subtype->approximation()) return 0.0;
      const std::unique_ptr<KvGeNurbCurve3d> nurbs = intcurveNurbs(curve);
      return nurbs->knots()[nurbs->knots().length() - 1] - nurbs->knots()[0];
    }
    default: return kTwoPi;
  }
}

double Curve::paramOf(const TableRecord& curve, const KvGePoint3d& point) {
  const double p[3] = {point.x, point.y, point.z};
  double t = 0;
  switch (checkedKind(curve)) {
    case 0: {
      const double* root = curve.field(kStraightRoot).numbers;
      const double* d = curve.field(kStraightDirection).numbers;
      // The direction is the parameter speed, so it is not made unit.
      const double length2 = dot(d, d);
      if (!(length2 > 0) || !std::isfinite(length2)) throw ABException(5, "straight without direction");
      const double v[3] = {p[0] - root[0], p[1] - root[1], p[2] - root[2]};
      t = dot(v, d) / length2;
      break;
    }
    // A reversed curve is searched to the default tolerance too, not one widened by its net's
    // size: a point then answers the same parameter, negated, whichever way the curve runs.
    case 3: t = intcurveNurbs(curve)->parameterOf(point); break;
    default: {
      const double* c = curve.field(kEllipseCentre).numbers;
      const double* n = curve.field(kEllipseNormal).numbers;
      const double* major = curve.field(kEllipseMajor).numbers;
      const double ratio = curve.field(kEllipseRatio).numbers[0];
      // The minor axis direction: normal x major; a negative ratio turns the minor axis over
      // (ellipseAxes), which dividing by the ratio with its sign undoes.
      const double minor[3] = {n[1] * major[2] - n[2] * major[1], n[2] * major[0] - n[0] * major[2],
                               n[0] * major[1] - n[1] * major[0]};
      const double majorLength = std::sqrt(dot(major, major));
      const double minorLength = std::sqrt(dot(minor, minor));
      if (!(majorLength > 1e-10) || !(minorLength > 1e-10) || !(std::fabs(ratio) > 0) ||
          !std::isfinite(ratio))
        throw ABException(5, "ellipse of degenerate axes");
      const double v[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
      const double x = dot(v, major) / majorLength;
      const double y = dot(v, minor) / minorLength;
      t = std::atan2(y / ratio, x);
      if (t < 0) t += kTwoPi;
    }
  }
  if (!std::isfinite(t)) throw ABException(5, "point without curve parameter");
  return t;
}

BS2_Curve bs2OfNurbs(const KvGeNurbCurve2d& given, int32_t form) {
  // As for 3D curves: the part over the interval when it lies inside the knot range.
  constexpr double kWithin = 1e-10;
  KvGeNurbCurve2d curve(given);
  if (curve.numKnots() >= 2) {
    const double first = curve.knotAt(0), last = curve.knotAt(curve.numKnots() - 1);
    KvGeParamInterval interval;
    curve.getInterval(interval);
    const double lower = interval.lowerBound, upper = interval.upperBound;
    if (lower >= first - kWithin && upper <= last + kWithin && lower < upper &&
        (std::fabs(lower - first) > kWithin || std::fabs(upper - last) > kWithin)) {
      // The library trims from the curve's interval, which is already the part kept.
      curve.setInterval(KvGeParamInterval(curve.knotAt(curve.degree()),
                                          curve.knotAt(curve.numControlPoints()), 0.0));
      curve.hardTrimByParams(lower, upper);
    }
  }
  int32_t degree = 0;
  bool rational = false, periodic = false;
  KvGeKnotSequence knots;
  KvArray<KvGePoint2d> points;
  KvArray<double> weights;
  curve.getDefinition(degree, rational, periodic, knots, points, weights);
  BS2_Curve bspline;
  bspline.name = rational ? "nurbs" : "nubs";
  bspline.degree = degree;
  bspline.form = form;
  bspline.knots.assign(knots.asArray().begin(), knots.asArray().end());
  for (int32_t i = 0; i < points.length(); ++i) {
    bspline.points.push_back(points[i].x);
    bspline.points.push_back(points[i].y);
    if (rational) bspline.points.push_back(i < weights.length() ? weights[i] : 1.0);
  }
  if (points.isEmpty()) bspline.name = "nullbs";
  return bspline;
}

void PCurve::setFromNurbs(TableRecord& pcurve, bool reversed, const TableRecord* surface,
                          const KvGeNurbCurve2d& curve, int32_t form) {
  if (pcurve.recordClass() != RecordClass::PCurve) throw ABException(13, "no pcurve record");
  if (!pcurve.document()) throw ABException(1, "pcurve outside a document");
  SUBTYPE_OBJECT* subtype = makeExpParCur(*pcurve.document(), bs2OfNurbs(curve, form), surface);
  FieldValue& body = pcurve.field(0);
  body.integer = 0;
  body.ref.set(nullptr);
  body.numbers[0] = body.numbers[1] = 0.0;
  body.logical = reversed;
  body.more().subtype = subtype;
  body.more().raw = RawTokenList();
  pcurve.field(1).integer = 0;
}

void PCurve::copyDefinition(const TableRecord& from, TableRecord& to) {
  if (from.recordClass() != RecordClass::PCurve || to.recordClass() != RecordClass::PCurve)
    throw ABException(13, "no pcurve record");
  const FieldValue& source = from.field(0);
  FieldValue& target = to.field(0);
  target.logical = source.logical;
  target.numbers[0] = source.numbers[0];
  target.numbers[1] = source.numbers[1];
  target.more().subtype = source.extra ? source.extra->subtype : nullptr;
  target.more().raw = source.extra ? source.extra->raw : RawTokenList();
}

namespace {

constexpr size_t kSplineReversal = 2, kSplineSubtype = 3;

bool isSpline(const TableRecord& record) {
  return std::string(record.schema().typeName) == "spline-surface";
}

// The last two interval fields of a surface record are its u and v ranges.
bool rangeFields(const TableRecord& surface, size_t& u, size_t& v) {
  if (surface.recordClass() != RecordClass::Surface) return false;
  const std::vector<FieldSpec>& fields = surface.schema().fields;
  if (fields.size() < 2 || fields[fields.size() - 1].kind != FieldKind::Interval ||
      fields[fields.size() - 2].kind != FieldKind::Interval)
    return false;
  u = fields.size() - 2;
  v = fields.size() - 1;
  return true;
}

}  // namespace

TableRecord* Spline::create(File& document, SUBTYPE_OBJECT* subtype, bool reversed) {
  TableRecord* record = makeRecord(document, "spline-surface");
  record->field(kSplineReversal).logical = reversed;
  setSubtype(*record, subtype);
  return record;
}

void Spline::setSubtype(TableRecord& spline, SUBTYPE_OBJECT* subtype) {
  if (!isSpline(spline)) throw ABException(13, "no spline surface record");
  FieldValue& field = spline.field(kSplineSubtype);
  if ((field.extra && field.extra->subtype) || (field.extra && field.extra->raw.tokens.size()))
    throw ABException(6, "spline surface holding a subtype");
  field.more().subtype = subtype;
}

void Surface::setRanges(TableRecord& surface, const Interval& u, const Interval& v) {
  size_t ui = 0, vi = 0;
  if (!rangeFields(surface, ui, vi)) throw ABException(13, "no surface record");
  surface.field(ui).interval = u;
  surface.field(vi).interval = v;
}

void Surface::getRanges(const TableRecord& surface, Interval& u, Interval& v) {
  size_t ui = 0, vi = 0;
  if (!rangeFields(surface, ui, vi)) throw ABException(13, "no surface record");
  u = surface.field(ui).interval;
  v = surface.field(vi).interval;
}

namespace {

constexpr size_t kPlaneRoot = 1, kPlaneNormal = 2;
constexpr size_t kSphereCentre = 1, kSphereRadius = 2;
constexpr size_t kTorusCentre = 1, kTorusAxis = 2, kTorusMajor = 3, kTorusMinor = 4;
constexpr size_t kConeCentre = 1, kConeMajor = 3, kConeRatio = 4, kConeSine = 6, kConeCosine = 7,
                 kConeScale = 8;

KvGePoint3d pointOf(const double v[3]) { return KvGePoint3d(v[0], v[1], v[2]); }
KvGeVector3d vectorOf(const double v[3]) { return KvGeVector3d(v[0], v[1], v[2]); }

bool finite(const KvGePoint3d& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

int32_t coneKind(const TableRecord& cone) {
  constexpr double kTolerance = 1e-8;
  const double majorRadius = vectorOf(cone.field(kConeMajor).numbers).length();
  const double minorRadius = majorRadius * std::fabs(cone.field(kConeRatio).numbers[0]);
  // The minor axis is normal x major, so the axes are perpendicular and the radii decide.
  const bool circular = std::fabs(majorRadius - minorRadius) <= kTolerance;
  if (std::fabs(cone.field(kConeCosine).numbers[0]) <= kTolerance) return kPlane;
  if (std::fabs(cone.field(kConeSine).numbers[0]) > kTolerance)
    return circular ? kCone : kEllipCone;
  return circular ? kCylinder : kEllipCylinder;
}

}  // namespace

int32_t Surface::geKind(const TableRecord& surface) {
  if (surface.recordClass() != RecordClass::Surface) throw ABException(13, "no surface record");
  if (named(surface, "plane-surface")) return kPlane;
  if (named(surface, "sphere-surface")) return kSphere;
  if (named(surface, "torus-surface")) return kTorus;
  if (named(surface, "spline-surface")) return kNurbSurface;
  if (named(surface, "cone-surface")) return coneKind(surface);
  return kExternalBoundedSurface;
}

bool Surface::projectPoint(const TableRecord& surface, const KvGePoint3d& point, KvGePoint3d& out) {
  KvGePoint3d q;
  switch (geKind(surface)) {
    case kPlane:
      if (named(surface, "plane-surface")) {
        // A file's normal is kept as read, of any length; taken as unit, a longer one would
        // move the point off the plane.
        KvGeVector3d normal = vectorOf(surface.field(kPlaneNormal).numbers);
        if (normal.length() > 0.0) normal = normal * (1.0 / normal.length());
        q = point + normal * ((pointOf(surface.field(kPlaneRoot).numbers) - point).dotProduct(normal));
        break;
      }
      [[fallthrough]];
    case kCone:
    case kEllipCone:
    case kCylinder:
    case kEllipCylinder: {
      const std::unique_ptr<KvGeSurface> library = surfaceOfRecord(surface);
      if (!library) return false;
      if (named(surface, "cone-surface")) {
        // The library's cone of unbounded height runs from the base only to the apex; the
        // record's runs on past its base. The nearest point lies within the point's distance
        // from the base centre and the radius of it, so a range of that along the axis (in
        // units of the u scale, cut at the apex) holds it.
        const double scale = std::fabs(surface.field(kConeScale).numbers[0]);
        const double reach = (point - pointOf(surface.field(kConeCentre).numbers)).length() +
                             vectorOf(surface.field(kConeMajor).numbers).length();
        if (scale > 0.0 && std::isfinite(reach / scale))
          KvGeParamBoxEstimator::applyConeRange(
              *library, KvGeParamInterval(-2.0 * reach / scale, 2.0 * reach / scale));
      }
      q = library->closestPointTo(point);
      break;
    }
    case kSphere: {
      const KvGePoint3d centre = pointOf(surface.field(kSphereCentre).numbers);
      const KvGeVector3d v = point - centre;
      if (!(v.length() > kvgeDefaultTolerance.equalPoint)) return false;
      // A negative radius only turns the normal inward; the surface stays where it is.
      q = centre + v * (std::fabs(surface.field(kSphereRadius).numbers[0]) / v.length());
      break;
    }
    case kTorus: {
      const KvGePoint3d centre = pointOf(surface.field(kTorusCentre).numbers);
      const KvGeVector3d axis = vectorOf(surface.field(kTorusAxis).numbers);
      if (!(axis.length() > 1e-10)) return false;
      const KvGeVector3d unitAxis = axis * (1.0 / axis.length());
      const KvGeVector3d v = point - centre;
      const KvGeVector3d across = v - unitAxis * v.dotProduct(unitAxis);
      if (!(across.length() > 1e-6)) return false;
      const KvGePoint3d spine =
          centre + across * (surface.field(kTorusMajor).numbers[0] / across.length());
      const KvGeVector3d w = point - spine;
      if (!(w.length() > 1e-6)) return false;
      q = spine + w * (std::fabs(surface.field(kTorusMinor).numbers[0]) / w.length());
      break;
    }
    default:
      return false;
  }
  if (!finite(q)) return false;
  out = q;
  return true;
}

}  // namespace ACIS
