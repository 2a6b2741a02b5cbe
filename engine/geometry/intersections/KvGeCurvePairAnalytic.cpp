// The closed-form cases of the curve pair intersector: lines, circles and ellipses, and the
// overlap results of two curves known to lie on each other.

#include <algorithm>
#include <cmath>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeConicPrimitives.h"
#include "KvGeCurve3d.h"
#include "KvGeCurvePairInternal.h"
#include "KvGeCurvePairIntersector.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEntityKind.h"
#include "KvGeLine3d.h"
#include "KvGeLinearPrimitives.h"
#include "KvGeParamOf.h"
#include "KvGePeriodicParams.h"

namespace {

// Swaps the curves for a case that wants them the other way round, and back again however the
// case ends, so that an exception leaves the curves and ranges as they were set.
class SwappedCurves {
 public:
  explicit SwappedCurves(KvGeCurvePairIntersector& owner) : owner_(owner) { owner_.swapCurves(); }
  ~SwappedCurves() { owner_.swapCurves(); }
  SwappedCurves(const SwappedCurves&) = delete;
  SwappedCurves& operator=(const SwappedCurves&) = delete;

 private:
  KvGeCurvePairIntersector& owner_;
};

// The origin and unit direction of a line, segment or ray (the points at parameters 0 and 1),
// and the length of its stored direction. A direction of no length stays zero instead of
// raising the unit-vector error: such a segment is a point.
double linearFrame(const KvGeCurve3d& curve, KvGePoint3d& origin, KvGeVector3d& unit) {
  origin = curve.evalPoint(0.0);
  unit = curve.evalPoint(1.0) - origin;
  const double length = unit.length();
  if (length > 1e-300) unit = unit * (1.0 / length);
  return length;
}

// Geometry that is not finite (or so large that the closed forms overflow) cannot be decided
// here: the primitives would read it as "no intersection".
void requireTame(bool tame) {
  if (!tame) throw KvError(eInvalidInput, "Curve pair intersector: curve geometry is not finite");
}

bool inRange(double t, const KvGeRange& range, double slack) {
  return t >= range.lowerBound - slack && t <= range.upperBound + slack;
}

double periodOf(const KvGeCurve3d& curve) {
  double period = 0.0;
  if (!kvgeIsCurve3dPeriodic(&curve, &period) || !(period > 0.0)) return 0.0;
  return period;
}

// The plain parameter of a point (the range not applied); a periodic curve's parameter is moved
// by whole periods next to the middle of its range.
double plainParam(const KvGeCurve3d& curve, const KvGePoint3d& point, const KvGeRange& range,
                  double period, const KvGeTolerance& tol) {
  const KvGeParamInterval interval = kvgeCurvePairInterval(range);
  KvGeParamOfOptions options;
  options.flags = kParamOfUseParameterOf;
  options.range = &interval;
  double t = kvgeCurveParamOf(curve, point, tol, &options);
  if (period > 0.0 && kvgeIsSaneRange(range))
    t = kvgeWrapIntoRange(t, range.lowerBound, range.upperBound, period);
  return t;
}

KvGeVector3d tangentAt(const KvGeCurve3d& curve, double t) {
  KvGeVector3d d[1];
  curve.evaluate(t, 1, d);
  return d[0];
}

// Length of the five-segment polyline of the curve over [a, b].
double chordLength(const KvGeCurve3d& curve, double a, double b) {
  double length = 0.0;
  KvGePoint3d previous = curve.evalPoint(a);
  for (int32_t k = 1; k <= 5; ++k) {
    const KvGePoint3d next = curve.evalPoint(a + (b - a) * k / 5.0);
    length += previous.distanceTo(next);
    previous = next;
  }
  return length;
}

// How many of ten interior samples of from over [a, b] lie within twice the tolerance of onto
// (searched within ontoRange).
int32_t samplesOn(const KvGeCurve3d& from, double a, double b, const KvGeCurve3d& onto,
                  const KvGeRange& ontoRange, const KvGeTolerance& tol) {
  const KvGeParamInterval interval = kvgeCurvePairInterval(ontoRange);
  KvGeParamOfOptions options;
  options.range = &interval;
  int32_t count = 0;
  for (int32_t k = 1; k <= 10; ++k) {
    const KvGePoint3d p = from.evalPoint(a + (b - a) * k / 11.0);
    const double s = kvgeCurveParamOf(onto, p, tol, &options);
    if (p.distanceTo(onto.evalPoint(s)) <= 2.0 * tol.equalPoint) ++count;
  }
  return count;
}

// One validated common stretch: [a, b] on curve 0, [ua, ub] on curve 1 (ascending).
struct CoincidentStretch {
  double a, b, ua, ub;
  bool reversed;
};

// Whether u and v name the same point of a curve of the period (0: not periodic).
bool sameModuloPeriod(double u, double v, double period) {
  if (period > 1e-50) return std::fabs(kvgeWrapPeriodic(u - v, 0.0, period)) <= 1e-9;
  return std::fabs(u - v) <= 1e-9;
}

// Stretches in curve-0 order that continue each other are one overlap that a seam cut: the
// seam of curve 1 (the curve-1 end of one is the start of the next, modulo its period) or, for
// a curve 0 whose range is one whole period, the seam of curve 0 (the last stretch ends at the
// range's end and the first begins at its start). The joined curve-1 range keeps its lower end
// and runs on past the upper end of curve 1's range where it crosses the seam, and the curve-0
// range likewise past the end of curve 0's range.
void joinAcrossSeams(std::vector<CoincidentStretch>& stretches, const KvGeRange& range0,
                     double period0, double period1) {
  // The curve-1 end reached at the end (b) of a stretch and the one it starts from (at a).
  const auto endOn1 = [](const CoincidentStretch& t) { return t.reversed ? t.ua : t.ub; };
  const auto startOn1 = [](const CoincidentStretch& t) { return t.reversed ? t.ub : t.ua; };
  const auto join = [](const CoincidentStretch& first, const CoincidentStretch& second,
                       double shift0) {
    CoincidentStretch joined = first;
    joined.b = second.b + shift0;
    const double length1 = (first.ub - first.ua) + (second.ub - second.ua);
    if (first.reversed) {
      joined.ua = second.ua;
    } else {
      joined.ua = first.ua;
    }
    joined.ub = joined.ua + length1;
    return joined;
  };
  std::vector<CoincidentStretch> out;
  for (const CoincidentStretch& t : stretches) {
    if (!out.empty()) {
      const CoincidentStretch& last = out.back();
      if (last.reversed == t.reversed && std::fabs(last.b - t.a) <= 1e-10 &&
          sameModuloPeriod(endOn1(last), startOn1(t), period1)) {
        out.back() = join(last, t, 0.0);
        continue;
      }
    }
    out.push_back(t);
  }
  const bool wholePeriod0 =
      period0 > 0.0 && std::fabs(range0.upperBound - range0.lowerBound - period0) <= 1e-9;
  if (wholePeriod0 && out.size() >= 2) {
    const CoincidentStretch& first = out.front();
    const CoincidentStretch& last = out.back();
    if (last.reversed == first.reversed && std::fabs(last.b - range0.upperBound) <= 1e-10 &&
        std::fabs(first.a - range0.lowerBound) <= 1e-10 &&
        sameModuloPeriod(endOn1(last), startOn1(first), period1)) {
      const CoincidentStretch joined = join(last, first, period0);
      out.pop_back();
      out.front() = joined;
      std::sort(out.begin(), out.end(),
                [](const CoincidentStretch& x, const CoincidentStretch& y) { return x.a < y.a; });
    }
  }
  stretches = out;
}

void sortUnique(KvArray<double>& values) {
  std::vector<double> sorted(values.begin(), values.end());
  std::sort(sorted.begin(), sorted.end());
  KvArray<double> unique;
  for (const double v : sorted) {
    if (unique.isEmpty() || v - unique[unique.length() - 1] > 1e-10) unique.pushBack(v);
  }
  values = unique;
}

}  // namespace

bool KvGeCurvePairIntersector::dispatchAnalytic() {
  if (!analyticCases_) return false;
  const int32_t k0 = curves_[0]->kind();
  const int32_t k1 = curves_[1]->kind();
  const bool linear0 = kvgeCurvePairIsLinearKind(k0);
  const bool linear1 = kvgeCurvePairIsLinearKind(k1);
  if (k0 == kCompositeCrv3d) {
    SwappedCurves swapped(*this);
    return intersectComposite();
  }
  if (k1 == kCompositeCrv3d) return intersectComposite();
  if (k0 == kPolyline3d) {
    SwappedCurves swapped(*this);
    return intersectPolyline();
  }
  if (k1 == kPolyline3d) return intersectPolyline();
  if (k0 == kSurfaceCurve2dTo3d) {
    SwappedCurves swapped(*this);
    return intersectSurfaceCurve();
  }
  if (k1 == kSurfaceCurve2dTo3d) return intersectSurfaceCurve();
  if (linear0 && linear1) return intersectLines();
  if (k0 == kCircArc3d && k1 == kCircArc3d) return intersectCircles();
  if (k0 == kEllipArc3d && k1 == kEllipArc3d) return intersectEllipses();
  if (linear0 && k1 == kCircArc3d) return intersectLineCircle();
  if (linear1 && k0 == kCircArc3d) {
    SwappedCurves swapped(*this);
    return intersectLineCircle();
  }
  if (linear0 && k1 == kEllipArc3d) return intersectLineEllipse();
  if (linear1 && k0 == kEllipArc3d) {
    SwappedCurves swapped(*this);
    return intersectLineEllipse();
  }
  if (k0 == kCircArc3d && k1 == kEllipArc3d) return arcsApart();
  if (k0 == kEllipArc3d && k1 == kCircArc3d) {
    SwappedCurves swapped(*this);
    return arcsApart();
  }
  return false;
}

bool KvGeCurvePairIntersector::intersectLines() {
  KvGePoint3d origin[2];
  KvGeVector3d direction[2];
  double length[2];
  for (int32_t i = 0; i < 2; ++i) {
    length[i] = linearFrame(*curves_[i], origin[i], direction[i]);
    requireTame(kvgeIsTame(origin[i]) && kvgeIsTame(direction[i]) && kvgeIsTame(length[i]));
  }
  const double tol = tolerance_.equalPoint;

  // A segment of no length is a point: it lies on the other curve or meets nothing.
  for (int32_t i = 0; i < 2; ++i) {
    if (length[i] > 1e-10) continue;
    const int32_t j = 1 - i;
    const double t = curves_[j]->paramOf(origin[i], kvgeCurvePairInterval(ranges_[j]), tolerance_);
    if (!curves_[j]->evalPoint(t).isEqualTo(origin[i], tolerance_)) return true;
    KvGeRange found[2];
    found[i] = ranges_[i];
    found[j] = {t, t};
    results_.pushBack(KvGeCurvesIntersection::makeOverlap(found[0], found[1], false));
    return true;
  }

  bool coincident = false;
  KvGePoint3d point;
  if (!kvgeIntersectLines(origin[0], direction[0], origin[1], direction[1], {tol, tol}, coincident,
                          point))
    return true;
  const bool reversed = direction[0].dotProduct(direction[1]) < 0.0;
  if (unboundedMode_) {
    if (coincident)
      addCoincidence();
    else
      addPoint(point);
    return true;
  }

  if (!coincident) {
    const double slack = kvgeDefaultTolerance.equalPoint;
    double t[2];
    for (int32_t i = 0; i < 2; ++i) {
      const int32_t j = 1 - i;
      t[i] = curves_[i]->parameterOf(point);
      if (inRange(t[i], ranges_[i], slack)) continue;
      // Just beyond an end: the end stands in when it is the crossing within tolerance, or, for
      // one segment of a polyline, when it is close and still meets the other curve's range.
      bool replaced = false;
      for (int32_t end = 0; end < 2 && !replaced; ++end) {
        const double e = end == 0 ? ranges_[i].lowerBound : ranges_[i].upperBound;
        const KvGePoint3d ep = curves_[i]->evalPoint(e);
        const double distance = ep.distanceTo(point);
        bool take = distance <= tol;
        if (!take && polylineSegment_ && distance < 10.0 * tol) {
          take = inRange(curves_[j]->parameterOf(ep), ranges_[j], slack) ||
                 ep.distanceTo(curves_[j]->evalPoint(ranges_[j].lowerBound)) < tol ||
                 ep.distanceTo(curves_[j]->evalPoint(ranges_[j].upperBound)) < tol;
        }
        if (take) {
          t[i] = e;
          replaced = true;
        }
      }
      if (!replaced) return true;
    }
    results_.pushBack(KvGeCurvesIntersection::makePoint(t[0], t[1]));
    return true;
  }

  // Collinear: each range cut to the part that the other covers.
  KvGeRange clipped[2];
  bool touching = false;
  for (int32_t a = 0; a < 2; ++a) {
    const int32_t b = 1 - a;
    double first = curves_[a]->parameterOf(curves_[b]->evalPoint(ranges_[b].lowerBound));
    double second = curves_[a]->parameterOf(curves_[b]->evalPoint(ranges_[b].upperBound));
    if (reversed) std::swap(first, second);
    clipped[a] = {std::max(ranges_[a].lowerBound, first), std::min(ranges_[a].upperBound, second)};
    if (curves_[a]
            ->evalPoint(clipped[a].lowerBound)
            .isEqualTo(curves_[a]->evalPoint(clipped[a].upperBound), tolerance_))
      touching = true;
    else if (clipped[a].upperBound < clipped[a].lowerBound)
      return true;
  }
  if (touching) {
    results_.pushBack(
        KvGeCurvesIntersection::makePoint(0.5 * (clipped[0].lowerBound + clipped[0].upperBound),
                                          0.5 * (clipped[1].lowerBound + clipped[1].upperBound)));
  } else {
    results_.pushBack(KvGeCurvesIntersection::makeOverlap(clipped[0], clipped[1], reversed));
  }
  return true;
}

bool KvGeCurvePairIntersector::intersectCircles() {
  KvGeCircleFrame frames[2];
  for (int32_t i = 0; i < 2; ++i) {
    const auto& arc = static_cast<const KvGeCircArc3d&>(*curves_[i]);
    frames[i].center = arc.center();
    frames[i].normal = arc.normal();
    frames[i].xAxis = arc.refVec();
    frames[i].yAxis = frames[i].normal.cross(frames[i].xAxis);
    frames[i].radius = arc.radius();
    requireTame(kvgeIsTame(frames[i].center) && kvgeIsTame(frames[i].normal) &&
                kvgeIsTame(frames[i].xAxis) && kvgeIsTame(frames[i].radius));
  }
  KvGePoint3d points[2];
  int32_t count = 0;
  bool coincident = false;
  if (!kvgeIntersectCircles(frames[0], frames[1], tolerance_, points, count, coincident))
    return true;
  if (coincident) {
    addCoincidence();
    return true;
  }
  // The arcs' angular limits hold through addPoint, whose parameters keep to the ranges.
  for (int32_t k = 0; k < count && k < 2; ++k)
    addPoint(points[k]);
  return true;
}

bool KvGeCurvePairIntersector::intersectEllipses() {
  const auto& e0 = static_cast<const KvGeEllipArc3d&>(*curves_[0]);
  const auto& e1 = static_cast<const KvGeEllipArc3d&>(*curves_[1]);
  const double tol = tolerance_.equalPoint;
  requireTame(kvgeIsTame(e0.center()) && kvgeIsTame(e1.center()) && kvgeIsTame(e0.majorRadius()) &&
              kvgeIsTame(e1.majorRadius()) && kvgeIsTame(e0.minorRadius()) &&
              kvgeIsTame(e1.minorRadius()));
  if (!e0.center().isEqualTo(e1.center(), tolerance_)) return false;
  KvGe::ErrorCondition status;
  const auto parallel = [&](const KvGeVector3d& a, const KvGeVector3d& b) {
    return a.parallelWithin(b, kvgeDefaultTolerance, status);
  };
  const bool sameAxes = parallel(e0.majorAxis(), e1.majorAxis()) &&
                        parallel(e0.minorAxis(), e1.minorAxis()) &&
                        std::fabs(e0.minorRadius() - e1.minorRadius()) < tol &&
                        std::fabs(e0.majorRadius() - e1.majorRadius()) < tol;
  const bool crossAxes = parallel(e0.majorAxis(), e1.minorAxis()) &&
                         parallel(e0.minorAxis(), e1.majorAxis()) &&
                         std::fabs(e0.minorRadius() - e1.majorRadius()) < tol &&
                         std::fabs(e0.majorRadius() - e1.minorRadius()) < tol;
  if (!sameAxes && !crossAxes) return false;
  addCoincidence();
  return true;
}

bool KvGeCurvePairIntersector::intersectLineCircle() {
  const auto& arc = static_cast<const KvGeCircArc3d&>(*curves_[1]);
  const KvGeVector3d normal = arc.normal();
  const KvGeVector3d major = arc.refVec();
  return intersectLineConic(arc.center(), normal, major, normal.cross(major), arc.radius(),
                            arc.radius());
}

bool KvGeCurvePairIntersector::intersectLineEllipse() {
  const auto& arc = static_cast<const KvGeEllipArc3d&>(*curves_[1]);
  return intersectLineConic(arc.center(), arc.normal(), arc.majorAxis(), arc.minorAxis(),
                            arc.majorRadius(), arc.minorRadius());
}

bool KvGeCurvePairIntersector::intersectLineConic(const KvGePoint3d& centre,
                                                  const KvGeVector3d& normal,
                                                  const KvGeVector3d& majorAxis,
                                                  const KvGeVector3d& minorAxis, double majorRadius,
                                                  double minorRadius) {
  KvGePoint3d origin;
  KvGeVector3d direction;
  const double length = linearFrame(*curves_[0], origin, direction);
  requireTame(kvgeIsTame(origin) && kvgeIsTame(direction) && kvgeIsTame(length) &&
              kvgeIsTame(centre) && kvgeIsTame(normal) && kvgeIsTame(majorAxis) &&
              kvgeIsTame(minorAxis) && kvgeIsTame(majorRadius) && kvgeIsTame(minorRadius));
  // A flat conic has no closed form here; the general path decides it.
  if (!(majorRadius > 0.0) || !(minorRadius > 0.0)) return false;
  // A segment of no length is its one point.
  if (length <= 1e-10) {
    addPoint(origin);
    return true;
  }
  bool inPlane = false;
  KvGePoint3d piercing;
  if (!kvgeIntersectLinePlane(centre, normal, origin, direction, tolerance_, inPlane, piercing))
    return true;
  if (!inPlane) {
    addPoint(piercing);
    return true;
  }
  KvGePoint3d tangentPoint;
  bool tangent = false;
  KvGePoint3d points[2];
  int32_t count = 0;
  kvgeIntersectLineEllipse(origin, direction, centre, majorAxis, minorAxis, majorRadius,
                           majorRadius / minorRadius, tolerance_, &tangentPoint, tangent, points,
                           count);
  if (tangent) {
    addPoint(tangentPoint);
    if (results_.length() == 1) return true;
  }
  for (int32_t k = 0; k < count && k < 2; ++k)
    addPoint(points[k]);
  return true;
}

bool KvGeCurvePairIntersector::arcsApart() {
  const auto& circle = static_cast<const KvGeCircArc3d&>(*curves_[0]);
  const auto& ellipse = static_cast<const KvGeEllipArc3d&>(*curves_[1]);
  const double gap = circle.center().distanceTo(ellipse.center()) - 1e-10;
  return gap > std::fabs(circle.radius()) +
                   std::max(std::fabs(ellipse.majorRadius()), std::fabs(ellipse.minorRadius()));
}

void KvGeCurvePairIntersector::addCoincidence() {
  const KvGeCurve3d& c0 = *curves_[0];
  const KvGeCurve3d& c1 = *curves_[1];
  if (unboundedMode_) {
    const double middle = 0.5 * (ranges_[0].lowerBound + ranges_[0].upperBound);
    const KvGePoint3d p = c0.evalPoint(middle);
    const double s = c1.parameterOf(p, tolerance_);
    const bool reversed = tangentAt(c0, middle).dotProduct(tangentAt(c1, s)) < 0.0;
    results_.pushBack(
        KvGeCurvesIntersection::makeOverlap({-1e100, 1e100}, {-1e100, 1e100}, reversed));
    return;
  }
  const double period0 = periodOf(c0);
  const double period1 = periodOf(c1);
  const KvGeRange& r0 = ranges_[0];
  const KvGeRange& r1 = ranges_[1];
  const KvGePoint3d ends0[2] = {c0.evalPoint(r0.lowerBound), c0.evalPoint(r0.upperBound)};
  const KvGePoint3d ends1[2] = {c1.evalPoint(r1.lowerBound), c1.evalPoint(r1.upperBound)};

  bool close[2] = {false, false};
  bool inside[2] = {false, false};
  double onCurve0[2] = {0.0, 0.0};
  for (int32_t k = 0; k < 2; ++k) {
    close[k] = ends1[k].isEqualTo(ends0[0], tolerance_) || ends1[k].isEqualTo(ends0[1], tolerance_);
    if (close[k]) continue;
    onCurve0[k] = plainParam(c0, ends1[k], r0, period0, tolerance_);
    inside[k] = inRange(onCurve0[k], r0, 0.0);
  }
  KvArray<double> list;
  list.pushBack(r0.lowerBound);
  if (inside[0]) list.pushBack(onCurve0[0]);
  list.pushBack(r0.upperBound);
  if (inside[1]) list.pushBack(onCurve0[1]);
  sortUnique(list);

  for (int32_t k = 0; k < 2; ++k) {
    if (close[k]) addPoint(ends1[k]);
  }

  const bool bothArcs = period0 > 0.0 && period1 > 0.0 &&
                        (c0.kind() == kCircArc3d || c0.kind() == kEllipArc3d) &&
                        (c1.kind() == kCircArc3d || c1.kind() == kEllipArc3d);
  bool directionKnown = false;
  bool reversed = false;
  std::vector<CoincidentStretch> stretches;
  for (int32_t s = 0; s + 1 < list.length(); ++s) {
    const double a = list[s];
    const double b = list[s + 1];
    const double mid = plainParam(c1, c0.evalPoint(0.5 * (a + b)), r1, period1, tolerance_);
    if (!inRange(mid, r1, 0.0)) continue;
    const KvGePoint3d pa = c0.evalPoint(a);
    const KvGePoint3d pb = c0.evalPoint(b);
    double ua = plainParam(c1, pa, r1, period1, tolerance_);
    double ub = plainParam(c1, pb, r1, period1, tolerance_);
    bool uaFromEnd = false;
    bool ubFromEnd = false;
    if (period1 > 0.0 && pa.isEqualTo(ends1[0], tolerance_)) {
      ua = r1.lowerBound;
      uaFromEnd = true;
    }
    if (period1 > 0.0 && pb.isEqualTo(ends1[1], tolerance_)) {
      ub = r1.upperBound;
      ubFromEnd = true;
    }
    if (!directionKnown || !bothArcs) {
      reversed = tangentAt(c0, a).dotProduct(tangentAt(c1, ua)) < 0.0;
      directionKnown = true;
    }
    if (reversed) {
      std::swap(ua, ub);
      std::swap(uaFromEnd, ubFromEnd);
      // An end of curve 1's range taken for a shared point stands for the other end once the
      // curves run against each other (the two ends of a closed range are one point).
      if (uaFromEnd) ua = ua == r1.lowerBound ? r1.upperBound : r1.lowerBound;
      if (ubFromEnd) ub = ub == r1.lowerBound ? r1.upperBound : r1.lowerBound;
    }
    if (ub < ua) std::swap(ua, ub);
    if (samplesOn(c0, a, b, c1, r1, tolerance_) >= 6 &&
        samplesOn(c1, ua, ub, c0, r0, tolerance_) >= 6) {
      stretches.push_back({a, b, ua, ub, reversed});
      continue;
    }
    // Where a stretch parts, the curves still meet at curve 1's inside ends, also beside an
    // overlap found on another stretch (addPoint keeps each point once).
    for (int32_t k = 0; k < 2; ++k) {
      if (inside[k]) addPoint(ends1[k]);
    }
  }
  joinAcrossSeams(stretches, r0, period0, period1);
  for (const CoincidentStretch& t : stretches)
    results_.pushBack(KvGeCurvesIntersection::makeOverlap({t.a, t.b}, {t.ua, t.ub}, t.reversed));
}

void KvGeCurvePairIntersector::addCoincidenceWithin(const KvGeCurvesIntersection& overlap) {
  if (unboundedMode_) {
    addCoincidence();
    return;
  }
  const KvGeCurve3d& c0 = *curves_[0];
  const KvGeCurve3d& c1 = *curves_[1];
  const double period0 = periodOf(c0);
  const double period1 = periodOf(c1);
  const KvGeRange& r1 = ranges_[1];
  const KvGeRange within = overlap.range0;

  KvArray<double> list;
  list.pushBack(within.lowerBound);
  list.pushBack(within.upperBound);
  if (kvgeIsSaneRange(r1)) {
    for (const double end : {r1.lowerBound, r1.upperBound}) {
      const double t = plainParam(c0, c1.evalPoint(end), ranges_[0], period0, tolerance_);
      if (t > within.lowerBound && t < within.upperBound) list.pushBack(t);
    }
  }
  sortUnique(list);

  const double middle = 0.5 * (within.lowerBound + within.upperBound);
  const double middleOn1 = plainParam(c1, c0.evalPoint(middle), r1, period1, tolerance_);
  const bool reversed = tangentAt(c0, middle).dotProduct(tangentAt(c1, middleOn1)) < 0.0;

  for (int32_t s = 0; s + 1 < list.length(); ++s) {
    const double a = list[s];
    const double b = list[s + 1];
    const double mid = plainParam(c1, c0.evalPoint(0.5 * (a + b)), r1, period1, tolerance_);
    if (!inRange(mid, r1, 0.0)) continue;
    double ua = plainParam(c1, c0.evalPoint(a), r1, period1, tolerance_);
    double ub = plainParam(c1, c0.evalPoint(b), r1, period1, tolerance_);
    // In the direction of travel along curve 1 the pair must increase; across the seam of a
    // periodic curve (or around a whole period) the upper end lies one period on.
    double first = reversed ? ub : ua;
    double second = reversed ? ua : ub;
    if (period1 > 0.0) {
      const double along0 = chordLength(c0, a, b);
      if (second < first ||
          (along0 > tolerance_.equalPoint && chordLength(c1, first, second) < 0.5 * along0))
        second += period1;
    }
    if (samplesOn(c0, a, b, c1, r1, tolerance_) < 6 ||
        samplesOn(c1, first, second, c0, ranges_[0], tolerance_) < 6)
      continue;
    if (chordLength(c0, a, b) <= tolerance_.equalPoint ||
        chordLength(c1, first, second) <= tolerance_.equalPoint) {
      addPoint(c0.evalPoint(0.5 * (a + b)));
    } else {
      results_.pushBack(KvGeCurvesIntersection::makeOverlap({a, b}, {first, second}, reversed));
    }
  }
}
