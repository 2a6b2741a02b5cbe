#include "KvGeCurvePiece.h"

#include <algorithm>
#include <cmath>

#include "KvError.h"
#include "KvGeAllocator.h"
#include "KvGeBsplineKernels.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeDirectionCone.h"
#include "KvGeEntityKind.h"
#include "KvGeKnotSequence.h"
#include "KvGeMatrix3d.h"
#include "KvGeNewtonIteration.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve2dImpl.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeParametrizeNurbs.h"
#include "KvGePieceControlPoints.h"

namespace {

// The share of the knot range within which a parameter snaps onto a knot.
constexpr double kSnapFraction = 0.001;

KvGeAllocator* orHeap(KvGeAllocator* allocator) {
  return allocator ? allocator : &kvgeTheMallocAllocator;
}

double knotToleranceOf(const KvGeNurbCurve3d& curve) { return curve.knots().tolerance(); }
double knotToleranceOf(const KvGeNurbCurve2d& curve) {
  const auto* impl = curve.implOfKind<KvGeNurbCurve2dImpl>(kNurbCurve2d);
  return impl ? impl->core.knots().tolerance() : 1e-9;
}

// The part of the view over the range into piece.nurbs through allocator.
void cutPiece(KvGeCurvePiece& piece, const KvGeLightNurbCurve& whole, KvGeAllocator* allocator,
              bool borrow, double tolerance) {
  piece.nurbs.allocator = orHeap(allocator);
  if (!whole.getSubCurve(piece.interval.lowerBound, piece.interval.upperBound, piece.nurbs, borrow,
                         tolerance)) {
    piece.nurbs.clear();
    throw KvError(eInvalidInput, "Failed to cut NURBS curve on interval [%0.15g; %0.15g]",
                  piece.interval.lowerBound, piece.interval.upperBound);
  }
}

// A half of a split takes its arrays from allocator.
void prepareHalf(KvGeCurvePiece& half, const KvGeRange& range, KvGeAllocator* allocator) {
  half.nurbs.clear();
  half.nurbs.allocator = allocator;
  half.interval = range;
}

// Squared distance between two points in the plane or in space, through their common members.
double squared(const KvGeVector3d& v) { return v.lengthSqrd(); }
double squared(const KvGeVector2d& v) { return v.x * v.x + v.y * v.y; }

}  // namespace

KvGeParamInterval kvgeRangeInterval(const KvGeRange& range) {
  const double bounds[2] = {range.lowerBound, range.upperBound};
  KvGeParamInterval interval;
  interval.tolerance = 1e-12;
  interval.lowerBound = bounds[0];
  interval.upperBound = bounds[1];
  interval.boundedBelow = bounds[0] >= -KvGeParamInterval::kUnboundedParam;
  interval.boundedAbove = bounds[1] <= KvGeParamInterval::kUnboundedParam;
  return interval;
}

KvGeCurvePiece::KvGeCurvePiece(const KvGeCurve3d& curve, const KvGeRange& range,
                               KvGeAllocator* allocator, bool borrow) {
  interval = range;
  if (curve.kind() != kNurbCurve3d) return;
  const auto& nurb = static_cast<const KvGeNurbCurve3d&>(curve);
  KvGeLightNurbCurve whole;
  try {
    whole.setViewOf(nurb);
  } catch (const KvError&) {
    // A curve without a usable definition has no part either: the error below names the range.
  }
  cutPiece(*this, whole, allocator, borrow, knotToleranceOf(nurb));
}

KvGeCurvePiece::KvGeCurvePiece(const KvGeCurve2d& curve, const KvGeRange& range,
                               KvGeAllocator* allocator, bool borrow) {
  interval = range;
  if (curve.kind() != kNurbCurve2d) return;
  const auto& nurb = static_cast<const KvGeNurbCurve2d&>(curve);
  KvGeLightNurbCurve whole;
  try {
    whole.setViewOf(nurb);
  } catch (const KvError&) {
  }
  cutPiece(*this, whole, allocator, borrow, knotToleranceOf(nurb));
}

KvGeCurvePiece& KvGeCurvePiece::operator=(const KvGeCurvePiece& other) {
  if (&other == this) return *this;
  interval = other.interval;
  // The copy borrows (allocator null) instead of sharing the allocator: pieces give their arrays
  // back when dropped, and two owners of one block would give it back twice.
  nurbs.setView(other.nurbs.knots, other.nurbs.numKnots, other.nurbs.controlPoints,
                other.nurbs.numControlPoints, other.nurbs.weights, other.nurbs.numWeights);
  return *this;
}

int32_t KvGeCurvePiece::split(double t, KvGeCurvePiece& lowerPiece, KvGeCurvePiece& upperPiece,
                              KvGeAllocator* allocator, double tol) const {
  const double lo = interval.lowerBound, hi = interval.upperBound;
  const double c = std::clamp(t, std::min(lo, hi), std::max(lo, hi));
  const bool lowerUsable = c > lo + tol, upperUsable = c < hi - tol;
  KvGeAllocator* own = orHeap(allocator ? allocator : nurbs.allocator);
  prepareHalf(lowerPiece, KvGeRange{lo, c}, own);
  prepareHalf(upperPiece, KvGeRange{c, hi}, own);
  if (isExact()) return int32_t(lowerUsable) + 2 * int32_t(upperUsable);
  try {
    nurbs.split(t, lowerPiece.nurbs, upperPiece.nurbs, tol);
  } catch (const KvError& e) {
    if (e.resultCode() != eGeneralModelingFailure) throw;
    throw KvError(eGeneralModelingFailure,
                  "Failed to split NURBS curve at internal param: deg=%d #points=%d with "
                  "param=%0.15g in [%0.15g %0.15g]",
                  int(nurbs.degree()), int(nurbs.numControlPoints), t, nurbs.startParam(),
                  nurbs.endParam());
  }
  return int32_t(lowerUsable && lowerPiece.nurbs.knots) +
         2 * int32_t(upperUsable && upperPiece.nurbs.knots);
}

int32_t KvGeCurvePiece::cutOut(double t1, double t2, KvGeCurvePiece& before, KvGeCurvePiece& after,
                               KvGeAllocator* allocator, double tol) const {
  const double lo = interval.lowerBound, hi = interval.upperBound;
  const double c1 = std::clamp(t1, lo, std::max(lo, hi));
  const double c2 = std::clamp(t2, lo, std::max(lo, hi));
  bool beforeEmpty = lo + tol >= c1, afterEmpty = c2 >= hi - tol;
  if (isExact()) {
    before = KvGeCurvePiece();
    after = KvGeCurvePiece();
    before.interval = {lo, c1};
    after.interval = {c2, hi};
    return int32_t(!beforeEmpty) + 2 * int32_t(!afterEmpty);
  }
  KvGeCurvePiece rest, middle;
  split(t1, before, rest, allocator, tol);
  rest.interval = {c1, hi};
  rest.split(t2, middle, after, allocator, tol);
  before.interval = {lo, c1};
  after.interval = {c2, hi};
  beforeEmpty = beforeEmpty || !before.nurbs.knots;
  afterEmpty = afterEmpty || !after.nurbs.knots;
  return int32_t(!beforeEmpty) + 2 * int32_t(!afterEmpty);
}

double KvGeCurvePiece::snapToKnot(double t) const {
  if (isExact() || !nurbs.isWellFormed()) return t;
  const double* knots = nurbs.knots;
  const int32_t p = nurbs.degree(), n = nurbs.numControlPoints;
  const int32_t span = kvgeFindSpan(t, p, knots, nurbs.numKnots, 0.0, false);
  const double width = (knots[nurbs.numKnots - 1] - knots[0]) * kSnapFraction;
  const int32_t s = std::clamp(span, p, n - 1);
  if (std::fabs(knots[s] - t) <= width) return knots[s];
  if (std::fabs(knots[s + 1] - t) <= width) return knots[s + 1];
  return t;
}

bool KvGeCurvePiece::evaluate(const KvGeCurve3d& curve, double t, KvGeVector3d* out, int32_t n,
                              double tol) const {
  if (!(t >= interval.lowerBound - tol && t <= interval.upperBound + tol) || n < 1) return false;
  if (!isExact()) return nurbs.evaluate(t, n - 1, out, false, 1e-9);
  const KvGePoint3d point = curve.evaluate(t, n - 1, out + 1);
  out[0] = point - KvGePoint3d::kOrigin;
  return true;
}

bool KvGeCurvePiece::evaluate(const KvGeCurve2d& curve, double t, KvGeVector2d* out, int32_t n,
                              double tol) const {
  if (!(t >= interval.lowerBound - tol && t <= interval.upperBound + tol) || n < 1) return false;
  if (!isExact()) {
    KvGeVector3d local[4];
    // Up to the third derivative, the most any search asks of a planar piece.
    if (n > 4) return false;
    if (!nurbs.evaluate(t, n - 1, local, false, 1e-9)) return false;
    for (int32_t i = 0; i < n; ++i) out[i] = KvGeVector2d(local[i].x, local[i].y);
    return true;
  }
  KvGePoint2d point;
  curve.evaluate(point, t, n - 1, out + 1);
  out[0] = KvGeVector2d(point.x, point.y);
  return true;
}

KvGePoint3d KvGeCurvePiece::endPoint(const KvGeCurve3d& curve, bool atEnd) const {
  if (!isExact() && nurbs.numControlPoints > 0)
    return nurbs.controlPoints[atEnd ? nurbs.numControlPoints - 1 : 0];
  return curve.evalPoint(atEnd ? interval.upperBound : interval.lowerBound);
}

KvGePoint2d KvGeCurvePiece::endPoint(const KvGeCurve2d& curve, bool atEnd) const {
  if (!isExact() && nurbs.numControlPoints > 0) {
    const KvGePoint3d& p = nurbs.controlPoints[atEnd ? nurbs.numControlPoints - 1 : 0];
    return KvGePoint2d(p.x, p.y);
  }
  return curve.evalPoint(atEnd ? interval.upperBound : interval.lowerBound);
}

double KvGeCurvePiece::length(const KvGeCurve3d& curve) const {
  const double lo = interval.lowerBound, hi = interval.upperBound;
  if (!isExact()) {
    double sum = 0.0;
    for (int32_t i = 1; i < nurbs.numControlPoints; ++i)
      sum += nurbs.controlPoints[i].distanceTo(nurbs.controlPoints[i - 1]);
    return sum;
  }
  const int32_t kind = curve.kind();
  if (kind == kCircArc3d || kind == kLine3d || kind == kLineSeg3d)
    return curve.length(lo, hi, kvgeDefaultTolerance);
  double sum = 0.0;
  KvGePoint3d previous = curve.evalPoint(lo);
  for (int i = 1; i <= 3; ++i) {
    const KvGePoint3d next = curve.evalPoint(i == 3 ? hi : lo + i * (hi - lo) / 3.0);
    sum += next.distanceTo(previous);
    previous = next;
  }
  return sum;
}

double KvGeCurvePiece::length(const KvGeCurve2d& curve) const {
  const double lo = interval.lowerBound, hi = interval.upperBound;
  if (!isExact()) {
    double sum = 0.0;
    for (int32_t i = 1; i < nurbs.numControlPoints; ++i)
      sum += nurbs.controlPoints[i].distanceTo(nurbs.controlPoints[i - 1]);
    return sum;
  }
  const int32_t kind = curve.kind();
  if (kind == kCircArc2d || kind == kLine2d || kind == kLineSeg2d)
    return curve.length(lo, hi, kvgeDefaultTolerance);
  double sum = 0.0;
  KvGePoint2d previous = curve.evalPoint(lo);
  for (int i = 1; i <= 3; ++i) {
    const KvGePoint2d next = curve.evalPoint(i == 3 ? hi : lo + i * (hi - lo) / 3.0);
    sum += next.distanceTo(previous);
    previous = next;
  }
  return sum;
}

namespace {

// A cut piece's parameter of the point: Newton on its NURBS from the given start with mode free
// iterations; a negative mode allows 10 and, when they fail, searches the whole piece.
bool lightClosestParam(const KvGeCurvePiece& piece, const KvGePoint3d& target, double tol,
                       double& param, int32_t mode) {
  const double lo = std::max(piece.interval.lowerBound, piece.nurbs.startParam());
  const double hi = std::min(piece.interval.upperBound, piece.nurbs.endParam());
  const double start = param >= lo && param <= hi ? param : lo;
  KvGeLightCurvePointProblem problem;
  problem.set(piece.nurbs, target, lo, hi, false);
  if (kvgeNewtonLightCurve(problem, start, param, tol, mode < 0 ? 10 : mode)) return true;
  if (mode >= 0) return false;
  KvGeParametrizeNurbsCurve solver;
  solver.set(piece.nurbs, target, tol, lo, hi, false);
  solver.setStartParam(start);
  const bool found = solver.solve();
  param = solver.bestParam;
  return found;
}

}  // namespace

bool KvGeCurvePiece::closestParam(const KvGeCurve3d& curve, const KvGePoint3d& point,
                                  const KvGeTolerance& tol, double& param, int32_t mode) const {
  if (!isExact()) return lightClosestParam(*this, point, tol.equalPoint, param, mode);
  param = curve.paramOf(point, kvgeRangeInterval(interval), tol);
  return curve.evalPoint(param).distanceTo(point) <= tol.equalPoint;
}

bool KvGeCurvePiece::closestParam(const KvGeCurve2d& curve, const KvGePoint2d& point,
                                  const KvGeTolerance& tol, double& param, int32_t mode) const {
  // A planar piece's NURBS lies in z = 0.
  if (!isExact())
    return lightClosestParam(*this, KvGePoint3d(point.x, point.y, 0.0), tol.equalPoint, param,
                             mode);
  param = curve.paramOf(point, kvgeRangeInterval(interval), tol);
  return curve.evalPoint(param).distanceTo(point) <= tol.equalPoint;
}

KvGeExtents3d KvGeCurvePiece::boundingBox(const KvGeCurve3d& curve) const {
  if (!isExact()) return nurbs.controlPointsExtents();
  const KvGeParamInterval range = kvgeRangeInterval(interval);
  return curve.calcExtents(&range);
}

KvGeExtents3d KvGeCurvePiece::boundingBox(const KvGeCurve3d& curve,
                                          const KvGeMatrix3d& frame) const {
  if (isExact()) {
    const KvGeParamInterval range = kvgeRangeInterval(interval);
    return curve.calcExtents(&range, &frame);
  }
  const KvGeMatrix3d toFrame = frame.inverted();
  KvGeExtents3d box;
  for (int32_t i = 0; i < nurbs.numControlPoints; ++i) {
    KvGePoint3d p = nurbs.controlPoints[i];
    box.include(p.applyMatrix(toFrame));
  }
  return box;
}

KvGeExtents2d KvGeCurvePiece::boundingBox(const KvGeCurve2d& curve) const {
  if (!isExact()) return nurbs.controlPointsExtents2d();
  const KvGeParamInterval range = kvgeRangeInterval(interval);
  KvGeExtents2d box;
  curve.calcExtents(box, &range);
  return box;
}

bool KvGeCurvePiece::getPolygon(const KvGeCurve3d& curve, const KvGePoint3d*& points,
                                int32_t& count, KvGeAllocator& allocator) const {
  if (!isExact()) {
    points = nurbs.controlPoints;
    count = nurbs.numControlPoints;
    return count > 0;
  }
  KvGeControlPoints polygon;
  if (!kvgeCurvePieceControlPoints(curve, kvgeRangeInterval(interval), polygon, allocator))
    return false;
  points = polygon.points;
  count = polygon.count;
  return true;
}

bool KvGeCurvePiece::getTangentCone(const KvGeCurve3d& curve, KvGeDirectionCone& cone,
                                    KvGeAllocator& allocator, double tolerance) const {
  cone.clear();
  const KvGePoint3d* points = nullptr;
  int32_t count = 0;
  if (!getPolygon(curve, points, count, allocator)) return false;
  cone.setFromPolyline(points, count, tolerance);
  if (isExact()) allocator.release(const_cast<KvGePoint3d*>(points));
  return true;
}

void kvgeCurveSpanBoxes(const KvGeCurve3d& curve, const KvGeRange& interval,
                        KvArray<KvGeCurveSpanBox>& spans, double tolerance) {
  if (curve.kind() != kNurbCurve3d) {
    const KvGeParamInterval range = kvgeRangeInterval(interval);
    spans.pushBack(KvGeCurveSpanBox{interval, curve.calcExtents(&range)});
    return;
  }
  const auto& nurb = static_cast<const KvGeNurbCurve3d&>(curve);
  KvGeLightNurbCurve view;
  view.setViewOf(nurb);
  const double tol = std::max(tolerance, knotToleranceOf(nurb));
  const int32_t p = view.degree();
  for (int32_t s = p; s < view.numControlPoints; ++s) {
    const double a = view.knots[s], b = view.knots[s + 1];
    if (!(b - a > tol)) continue;
    const double lo = std::max(a, interval.lowerBound), hi = std::min(b, interval.upperBound);
    if (!(hi - lo >= tol)) continue;
    KvGeExtents3d box;
    for (int32_t i = s - p; i <= s; ++i) box.include(view.controlPoints[i]);
    spans.pushBack(KvGeCurveSpanBox{{lo, hi}, box});
  }
}
