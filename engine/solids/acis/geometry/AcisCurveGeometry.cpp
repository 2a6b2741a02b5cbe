#include "AcisCurveGeometry.h"

#include <algorithm>
#include <cmath>

#include "AcisBspline.h"
#include "AcisEntity.h"
#include "AcisNamedDefinition.h"
#include "KvGeCircArc3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGeTolerance.h"

namespace ACIS {

namespace {

// Field positions of the inline curve definitions.
enum : size_t { kStraightRoot = 0, kStraightDirection = 1, kStraightRange = 2 };
enum : size_t { kEllipseCentre = 0, kEllipseNormal = 1, kEllipseMajor = 2, kEllipseRatio = 3,
                kEllipseRange = 4 };
enum : size_t { kIntcurveReversal = 0, kIntcurveSubtype = 1, kIntcurveRange = 2 };

constexpr double kKnotTolerance = 1e-9;


KvGePoint3d pointOf(const double v[3]) { return KvGePoint3d(v[0], v[1], v[2]); }
KvGeVector3d vectorOf(const double v[3]) { return KvGeVector3d(v[0], v[1], v[2]); }

bool bounded(const Interval& range) {
  return range.boundedBelow && range.boundedAbove && std::isfinite(range.lower) &&
         std::isfinite(range.upper) && range.lower < range.upper;
}

}  // namespace

bool ellipseAxes(const double normal[3], const double major[3], double ratio, EllipseAxes& out) {
  const KvGeVector3d m = vectorOf(major);
  const KvGeVector3d across = vectorOf(normal).cross(m);
  const double radius = m.length();
  if (!(radius > 1e-10) || !(across.length() > 1e-10) || !std::isfinite(radius) ||
      !std::isfinite(across.length()) || !std::isfinite(ratio))
    return false;
  const double sign = ratio < 0.0 ? -1.0 : 1.0;
  out.major = m;
  out.minor = across * sign;
  out.normal = vectorOf(normal) * sign;
  out.majorRadius = radius;
  out.minorRadius = std::fabs(ratio) * radius;
  return true;
}

int32_t closureCodeOf(const KvGeCurve3d& curve, double tolerance) {
  double period = 0;
  if (curve.isPeriodic(period)) return 6;
  KvGeTolerance closure;
  closure.equalPoint = closure.equalVector = tolerance;
  return curve.isClosed(closure) ? 2 : 1;
}

std::unique_ptr<KvGeNurbCurve3d> nurbsOfBspline(const BS3_Curve& bspline, bool reversed) {
  if (bspline.isNull() || bspline.degree < 1) return nullptr;
  const int32_t count = bspline.numControlPoints();
  const size_t stride = bspline.rational() ? 4 : 3;
  if (count < bspline.degree + 1 || bspline.points.size() != size_t(count) * stride) return nullptr;
  std::vector<KvGePoint3d> points;
  std::vector<double> weights;
  for (int32_t k = 0; k < count; ++k) {
    const double* p = &bspline.points[size_t(reversed ? count - 1 - k : k) * stride];
    points.emplace_back(p[0], p[1], p[2]);
    if (stride == 4) weights.push_back(p[3]);
  }
  std::vector<double> knots(bspline.knots.begin(), bspline.knots.end());
  if (reversed) {
    std::reverse(knots.begin(), knots.end());
    for (double& k : knots)
      k = -k;
  }
  KvArray<KvGePoint3d> controlPoints;
  for (const KvGePoint3d& p : points)
    controlPoints.append(p);
  KvArray<double> controlWeights;
  for (double w : weights)
    controlWeights.append(w);
  return std::make_unique<KvGeNurbCurve3d>(
      bspline.degree,
      KvGeKnotSequence(knots.data(), int32_t(knots.size()), bspline.knotTolerance),
      controlPoints, controlWeights, false);
}

void bsplineOfNurbs(const KvGeNurbCurve3d& given, BS3_Curve& out) {
  // A curve whose interval lies inside its knot range is the part over that interval: the
  // B-spline data carry no interval of their own.
  KvGeNurbCurve3d curve(given);
  const KvGeKnotSequence& range = curve.knots();
  if (range.length() >= 2) {
    const double t = range.tolerance();
    const double first = range[0], last = range[range.length() - 1];
    KvGeParamInterval interval;
    curve.getInterval(interval);
    const double lower = interval.lowerBound, upper = interval.upperBound;
    const bool inside = lower >= first - t && upper <= last + t &&
                        std::max(first, lower) < std::min(last, upper);
    if (inside && (std::fabs(lower - first) > t || std::fabs(upper - last) > t)) {
      // The library trims from the curve's interval, which is already the part kept.
      curve.setInterval();
      curve.hardTrimByParams(std::max(first, lower), std::min(last, upper));
    }
  }
  int32_t degree = 0;
  bool rational = false, periodic = false;
  KvGeKnotSequence knots;
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  curve.getDefinition(degree, rational, periodic, knots, points, weights);
  out.name = rational ? "nurbs" : "nubs";
  out.degree = degree;
  out.form.setFromClosureCode(closureCodeOf(curve, 1e-6));
  out.knots.assign(knots.asArray().begin(), knots.asArray().end());
  out.points.clear();
  for (int32_t i = 0; i < points.length(); ++i) {
    out.points.push_back(points[i].x);
    out.points.push_back(points[i].y);
    out.points.push_back(points[i].z);
    if (rational) out.points.push_back(i < weights.length() ? weights[i] : 1.0);
  }
}

std::unique_ptr<KvGeCurve3d> geCurveOf(const NamedDefinition& definition) {
  const TableRecord* fields = definition.fields();
  if (!fields) return nullptr;
  const std::string& word = definition.word();
  Interval range;
  if (word == "straight") {
    // Point at t: root + t * direction; as a degree-1 B-spline only where it is bounded, not as
    // a library line: the callers take B-spline data of what this gives, and those that need a
    // straight's whole line (projection, tapers, profiles) take its root and direction.
    range = fields->field(kStraightRange).interval;
    if (!bounded(range)) return nullptr;
    const KvGePoint3d root = pointOf(fields->field(kStraightRoot).numbers);
    const KvGeVector3d direction = vectorOf(fields->field(kStraightDirection).numbers);
    const double knots[4] = {range.lower, range.lower, range.upper, range.upper};
    const KvGePoint3d ends[2] = {root + direction * range.lower, root + direction * range.upper};
    return std::make_unique<KvGeNurbCurve3d>(1, 4, knots, 2, ends, nullptr, false);
  } else if (word == "ellipse") {
    EllipseAxes axes;
    if (!ellipseAxes(fields->field(kEllipseNormal).numbers, fields->field(kEllipseMajor).numbers,
                     fields->field(kEllipseRatio).numbers[0], axes))
      return nullptr;
    range = fields->field(kEllipseRange).interval;
    const double start = bounded(range) ? range.lower : 0.0;
    const double end = bounded(range) ? range.upper : 2.0 * M_PI;
    const KvGePoint3d centre = pointOf(fields->field(kEllipseCentre).numbers);
    // Radii that agree make a circle, which the library knows as such.
    if (std::fabs(axes.majorRadius - axes.minorRadius) <= 1e-10)
      return std::make_unique<KvGeCircArc3d>(centre, axes.normal, axes.major, axes.majorRadius,
                                             start, end);
    return std::make_unique<KvGeEllipArc3d>(centre, axes.major, axes.minor, axes.majorRadius,
                                            axes.minorRadius, start, end);
  } else if (word == "intcurve") {
    const FieldValue& subtype = fields->field(kIntcurveSubtype);
    const BS3_Curve* approximation =
        subtype.extra && subtype.extra->subtype ? subtype.extra->subtype->approximation() : nullptr;
    // No subtype keeps a library curve of its own to fall back on: a curve on a surface is fitted
    // into the approximation when that is rebuilt.
    if (!approximation) return nullptr;
    // A reversed definition runs the approximation backwards, parameters negated.
    std::unique_ptr<KvGeNurbCurve3d> nurbs =
        nurbsOfBspline(*approximation, fields->field(kIntcurveReversal).logical);
    if (!nurbs) return nullptr;
    // A range inside the approximation's trims it; the library curve takes no other interval.
    range = fields->field(kIntcurveRange).interval;
    KvGeParamInterval domain;
    nurbs->getInterval(domain);
    if (bounded(range)) {
      const double lower = std::max(range.lower, domain.lowerBound);
      const double upper = std::min(range.upper, domain.upperBound);
      if (!(lower < upper)) return nullptr;
      if (lower > domain.lowerBound + kKnotTolerance || upper < domain.upperBound - kKnotTolerance)
        nurbs->hardTrimByParams(lower, upper);
    }
    return nurbs;
  }
  return nullptr;
}

std::unique_ptr<KvGeNurbCurve3d> joinComponents(
    const std::vector<std::unique_ptr<NamedDefinition>>& components,
    const std::vector<double>& offsets) {
  // The joined curve spans the components' shifted ranges: each is appended at the end.
  std::unique_ptr<KvGeNurbCurve3d> result;
  for (size_t i = 0; i < components.size(); ++i) {
    const std::unique_ptr<KvGeCurve3d> curve = geCurveOf(*components[i]);
    if (!curve) return nullptr;
    KvGeParamInterval range;
    curve->getInterval(range);
    if (!range.isBounded()) return nullptr;
    KvGeTolerance fit;
    fit.equalPoint = curve->length(KvGeTolerance{1e-10, 1e-10}) / 100.0;
    if (!(fit.equalPoint > 0.0)) fit.equalPoint = 1e-6;
    std::unique_ptr<KvGeNurbCurve3d> nurbs(kvgeCurveRangeToNurbs(&*curve, range, fit, true));
    if (!nurbs) return nullptr;
    int32_t degree = 0;
    bool rational = false, periodic = false;
    KvGeKnotSequence knots;
    KvArray<KvGePoint3d> points;
    KvArray<double> weights;
    nurbs->getDefinition(degree, rational, periodic, knots, points, weights);
    const double offset = i < offsets.size() ? offsets[i] : 0.0;
    KvArray<double> shifted;
    for (int32_t k = 0; k < knots.length(); ++k)
      shifted.append(knots[k] + offset);
    nurbs->set(degree, points, KvGeKnotSequence(shifted, kKnotTolerance), weights, false);
    if (!result) {
      result = std::move(nurbs);
    } else {
      nurbs->setControlPointAt(0, result->controlPointAt(result->numControlPoints() - 1));
      result->joinWith(nurbs.get(), KvGeTolerance{1e-10, 1e-10});
    }
  }
  return result;
}

}  // namespace ACIS
