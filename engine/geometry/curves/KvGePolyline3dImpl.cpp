#include "KvGePolyline3dImpl.h"

#include "KvGePolyline2dImpl.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "KvError.h"
#include "KvGeBoundBlock3d.h"
#include "KvGeDenseLinearAlgebra.h"
#include "KvGeLine3dImpl.h"
#include "KvGeMatrix3d.h"
#include "KvGePlane.h"
#include "KvGePolyline2dImpl.h"
#include "KvGePolyline3d.h"

namespace {

// Segments whose knots differ by no more than this have no direction and are skipped.
constexpr double kSegmentTolerance = 1e-10;

}  // namespace

KvGePolyline3dImpl::KvGePolyline3dImpl(const KvArray<KvGePoint3d>& vertices) : vertices_(vertices) {
  rebuildKnots();
}

void KvGePolyline3dImpl::rebuildKnots() {
  const int32_t n = vertices_.length();
  knotValues().resize(n, 0.0);
  double sum = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    if (i > 0) sum += vertices_[i].distanceTo(vertices_[i - 1]);
    knotValues().writableAt(i) = sum;
  }
  interval_ = KvGeParamInterval(0.0, sum);
}

void KvGePolyline3dImpl::replaceVertex(int32_t index, const KvGePoint3d& point) {
  vertices_.writableAt(index) = point;
  // The parameter is the chord length: a moved vertex changes every knot after it.
  rebuildKnots();
}

void KvGePolyline3dImpl::setPointAt(int32_t index, const KvGePoint3d& point) {
  if (index < 0 || index >= vertices_.length()) return kvgeErrorHandler(eInvalidInput);
  replaceVertex(index, point);
}

KvGePoint3d KvGePolyline3dImpl::evalPointOnSegment(int32_t index, double t) const {
  const KvGePoint3d& start = vertices_.checkedAt(index);
  const KvGePoint3d& end = vertices_.checkedAt(index + 1);
  return start + (end - start) * t;
}

void KvGePolyline3dImpl::evaluateOnSegment(double param, int32_t count, KvGeVector3d* results,
                                           int32_t& segment) const {
  if (!results) return;
  const int32_t n = vertices_.length();
  if (n == 0) return kvgeErrorHandler(eDegenerateGeometry);
  // Before the start the polyline goes on along its first segment that has a length, even where
  // a doubled start point puts one of no length before it; a single point has nowhere to go.
  if (param < -kSegmentTolerance && n == 1) return kvgeErrorHandler(eInvalidInput);
  for (int32_t k = 0; k <= count; ++k)
    results[k] = KvGeVector3d();
  int32_t taken = -1;
  for (int32_t i = 1; i < n; ++i) {
    const double d = knotValues()[i] - knotValues()[i - 1];
    if (std::fabs(d) <= kSegmentTolerance) continue;
    taken = i;
    if (param < knotValues()[i - 1] + d) break;
  }
  if (taken < 0) {
    // No segment with length: a single point.
    if (param > knotValues()[n - 1] + kSegmentTolerance || param < -kSegmentTolerance)
      return kvgeErrorHandler(eInvalidInput);
    results[0] = vertices_[n - 1].asVector();
    segment = std::max(n - 2, 0);
    return;
  }
  // Past the end the polyline goes on along its last segment that has a length, even where a
  // doubled end point adds one of no length after it: the shape and its parameters are the same
  // as without that point, and so is every point reached.
  const double c = knotValues()[taken - 1], d = knotValues()[taken] - c;
  const KvGeVector3d along = (vertices_[taken] - vertices_[taken - 1]) * (1.0 / d);
  results[0] = vertices_[taken - 1].asVector() + along * (param - c);
  if (count >= 1) results[1] = along;
  segment = taken - 1;
}

void KvGePolyline3dImpl::evaluate(double param, int32_t count, KvGeVector3d* results) const {
  int32_t segment = 0;
  evaluateOnSegment(param, count, results, segment);
}

bool KvGePolyline3dImpl::isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const {
  if (other.kind() != kind()) return false;
  const auto& that = static_cast<const KvGePolyline3dImpl&>(other);
  if (knotValues().length() != that.knotValues().length() ||
      vertices_.length() != that.vertices_.length())
    return false;
  for (int32_t i = 0; i < vertices_.length(); ++i)
    if (!vertices_[i].isEqualTo(that.vertices_[i], tol)) return false;
  for (int32_t i = 0; i < knotValues().length(); ++i)
    if (std::fabs(knotValues()[i] - that.knotValues()[i]) > tol.equalVector) return false;
  return true;
}

KvGeEntity3dImpl& KvGePolyline3dImpl::transformBy(const KvGeMatrix3d& m) {
  for (int32_t i = 0; i < vertices_.length(); ++i)
    vertices_.writableAt(i) = m * vertices_[i];
  // A scaled polyline is longer: its chord-length parameters follow.
  rebuildKnots();
  return *this;
}

KvGeEntity3dImpl& KvGePolyline3dImpl::moveBy(const KvGeVector3d& v) {
  return transformBy(KvGeMatrix3d::translationMatrix(v));
}

KvGeEntity3dImpl& KvGePolyline3dImpl::rotateAbout(double angle, const KvGeVector3d& axis,
                                                  const KvGePoint3d& point) {
  return transformBy(KvGeMatrix3d::rotationMatrix(angle, axis, point));
}

KvGeEntity3dImpl& KvGePolyline3dImpl::reflectIn(const KvGePlane& plane) {
  return transformBy(KvGeMatrix3d::mirrorMatrix(plane));
}

KvGeEntity3dImpl& KvGePolyline3dImpl::scaleAbout(double factor, const KvGePoint3d& point) {
  return transformBy(KvGeMatrix3d::uniformScaleMatrix(factor, point));
}

void KvGePolyline3dImpl::reverseParam() {
  const KvGeParamInterval kept = interval_;
  const int32_t n = vertices_.length();
  for (int32_t i = 0, j = n - 1; i < j; ++i, --j) {
    const KvGePoint3d swap = vertices_[i];
    vertices_.writableAt(i) = vertices_[j];
    vertices_.writableAt(j) = swap;
  }
  rebuildKnots();
  interval_ = kept;
}

bool KvGePolyline3dImpl::setInterval(const KvGeParamInterval& interval) {
  interval_ = interval;
  return true;
}

// Each segment's foot is found in closed form rather than through a temporary public segment,
// so no closestpoint operation is recorded per segment; the parameter is the same.
KvGePoint3d KvGePolyline3dImpl::closestPointTo(const KvGeCurve3d&, const KvGePoint3d& point,
                                               double& param, const KvGeParamInterval* range,
                                               const KvGeTolerance&) const {
  const int32_t n = vertices_.length();
  if (n < 2) throw KvError_InvalidIndex();
  const KvGeParamInterval over = range ? *range : interval_;
  const double lo = over.boundedBelow ? over.lowerBound : -std::numeric_limits<double>::infinity();
  const double hi = over.boundedAbove ? over.upperBound : std::numeric_limits<double>::infinity();
  double best = std::numeric_limits<double>::max();
  double bestParam = std::clamp(0.0, lo, std::max(lo, hi));
  bool found = false;
  for (int32_t i = 1; i < n; ++i) {
    const double k0 = knotValues()[i - 1], d = knotValues()[i] - k0;
    // A segment of no length has no direction to project along; its vertex is also the end of
    // a neighbouring segment.
    if (std::fabs(d) <= kSegmentTolerance) continue;
    const double a = std::max(k0, lo), b = std::min(k0 + d, hi);
    if (a > b) continue;
    const KvGeVector3d along = (vertices_[i] - vertices_[i - 1]) * (1.0 / d);
    const double t = std::clamp(k0 + (point - vertices_[i - 1]).dotProduct(along), a, b);
    const double distance = (vertices_[i - 1] + along * (t - k0) - point).lengthSqrd();
    if (distance < best) {
      best = distance;
      bestParam = t;
      found = true;
    }
  }
  if (!found) {
    // Every vertex in one place, or a range beside the polyline: its nearest end.
    bestParam = std::clamp(0.0, lo, std::max(lo, hi));
  }
  param = bestParam;
  return evalPoint(param);
}

double KvGePolyline3dImpl::paramOf(const KvGeCurve3d& owner, const KvGePoint3d& point,
                                   const KvGeParamInterval* range, const KvGeTolerance& tol) const {
  double param = 0.0;
  closestPointTo(owner, point, param, range, tol);
  return param;
}

double KvGePolyline3dImpl::paramOf(const KvGeCurve3d& owner, const KvGePoint3d& point,
                                   const KvGeTolerance& tol) const {
  return paramOf(owner, point, nullptr, tol);
}

bool KvGePolyline3dImpl::isOn(double param, const KvGeTolerance& tol) const {
  const double e = interval_.tolerance;
  if ((!interval_.boundedBelow || param >= interval_.lowerBound - e) &&
      (!interval_.boundedAbove || param <= interval_.upperBound + e))
    return true;
  if (vertices_.isEmpty()) return false;
  const KvGePoint3d p = evalPoint(param);
  return p.isEqualTo(vertices_.first(), tol) || p.isEqualTo(vertices_.last(), tol);
}

bool KvGePolyline3dImpl::liesInPlane(KvGePlane& plane, const KvGeTolerance& tol) const {
  const int32_t n = vertices_.length();
  if (n == 0) return false;
  KvGeVector3d normal, sum;
  for (int32_t i = 1; i + 1 < n; ++i) {
    sum += (vertices_[i] - vertices_[i - 1]).cross(vertices_[i + 1] - vertices_[i]);
    if (sum.lengthSqrd() > normal.lengthSqrd()) normal = sum;
  }
  const KvGePoint3d& origin = vertices_[0];
  if (normal.length() <= tol.equalVector) {
    for (int32_t i = 1; i < n; ++i)
      if (!vertices_[i].isEqualTo(origin, tol)) {
        plane.set(origin, (vertices_[i] - origin).anyPerpendicular());
        return true;
      }
    plane.set(origin, KvGeVector3d::kZAxis);
    return true;
  }
  plane.set(origin, normal);
  for (int32_t i = 1; i + 1 < n; ++i)
    if (!plane.isOnPlane(vertices_[i], tol)) return false;
  return true;
}

bool KvGePolyline3dImpl::isStraight(KvGeLine3dImpl* line, const KvGeTolerance& tol) const {
  const int32_t n = vertices_.length();
  if (n == 0) return false;
  const KvGePoint3d& origin = vertices_[0];
  KvGePoint3d far = origin;
  for (int32_t i = n - 1; i > 0; --i)
    if (!vertices_[i].isEqualTo(origin, kvgeDefaultTolerance)) {
      far = vertices_[i];
      break;
    }
  const KvGeVector3d direction = far - origin;
  const double length = direction.length();
  for (int32_t i = 1; i + 1 < n; ++i) {
    const KvGeVector3d offset = vertices_[i] - origin;
    const double across =
        length > 0.0 ? direction.cross(offset).length() / length : offset.length();
    if (across > tol.equalPoint) return false;
  }
  if (line) line->set(origin, direction);
  return true;
}

bool KvGePolyline3dImpl::isPeriodic(double& period) const {
  period = 0.0;
  return false;
}

double KvGePolyline3dImpl::length(double from, double to, const KvGeTolerance& tol) const {
  if (!std::isfinite(from) || !std::isfinite(to) || to + tol.equalPoint < from) {
    kvgeErrorHandler(eInvalidInput);
    return 0.0;
  }
  return to - from;
}

double KvGePolyline3dImpl::paramAtLength(double datum, double length, bool forward,
                                         const KvGeTolerance&) const {
  return forward ? datum + length : datum - length;
}

bool KvGePolyline3dImpl::startPointIfBounded(KvGePoint3d& point) const {
  if (vertices_.isEmpty()) return false;
  point = vertices_.first();
  return true;
}

bool KvGePolyline3dImpl::endPointIfBounded(KvGePoint3d& point) const {
  if (vertices_.isEmpty()) return false;
  point = vertices_.last();
  return true;
}

void KvGePolyline3dImpl::getSplitCurves(double param, KvGeCurve3d*& piece1,
                                        KvGeCurve3d*& piece2) const {
  piece1 = piece2 = nullptr;
  const int32_t n = vertices_.length();
  const auto make = [](const KvArray<KvGePoint3d>& points) -> KvGeCurve3d* {
    return points.length() < 2 ? nullptr : new KvGePolyline3d(points);
  };
  if (!(param > 0.0)) {
    piece2 = make(vertices_);
    return;
  }
  KvArray<KvGePoint3d> first, second;
  for (int32_t i = 1; i < n; ++i) {
    first.append(vertices_[i - 1]);
    const double c = knotValues()[i - 1], d = knotValues()[i] - c;
    if (std::fabs(d) <= kSegmentTolerance) continue;
    const bool last = i == n - 1;
    if (!(param < c + d) && !(last && std::fabs(param - (c + d)) <= kSegmentTolerance)) continue;
    const double t = param - c;
    if (std::fabs(t) <= kSegmentTolerance) {
      second.append(vertices_[i - 1]);
    } else if (std::fabs(t - d) <= kSegmentTolerance) {
      first.append(vertices_[i]);
    } else {
      const KvGePoint3d split = vertices_[i - 1] + (vertices_[i] - vertices_[i - 1]) * (t / d);
      first.append(split);
      second.append(split);
    }
    for (int32_t j = i; j < n; ++j)
      second.append(vertices_[j]);
    std::unique_ptr<KvGeCurve3d> before(make(first));
    piece2 = make(second);
    piece1 = before.release();
    return;
  }
  piece1 = make(vertices_);
}

void KvGePolyline3dImpl::appendSamplePoints(double from, double to, double,
                                            KvArray<KvGePoint3d>& points,
                                            KvArray<double>* params) const {
  if (!std::isfinite(from) || !std::isfinite(to)) return kvgeErrorHandler(eInvalidInput);
  const int32_t n = vertices_.length();
  const auto append = [&](const KvGePoint3d& p, double t) {
    points.pushBack(p);
    if (params) params->pushBack(t);
  };
  for (int32_t i = 1; i < n; ++i) {
    const double c = knotValues()[i - 1], d = knotValues()[i] - c;
    if (c <= from && from <= c + d)
      append(evalPoint(from), from);
    else if (from <= c && c <= to)
      append(vertices_[i - 1], c);
    if (c < to && to < c + d) append(evalPoint(to), to);
  }
  if (n > 0 && !(knotValues()[n - 1] > to)) append(vertices_[n - 1], knotValues()[n - 1]);
}

KvGeExtents3d KvGePolyline3dImpl::calcExtents(const KvGeParamInterval* range,
                                              const KvGeMatrix3d* matrix) const {
  KvGeParamInterval over = interval_;
  if (range && !interval_.clipTo(*range, over)) throw KvError(eInvalidInput);
  const KvGeMatrix3d toFrame = matrix ? matrix->inverted() : KvGeMatrix3d();
  KvGeExtents3d extents;
  const auto add = [&](KvGePoint3d p) {
    if (matrix) p.applyMatrix(toFrame);
    extents.include(p);
  };
  const int32_t n = vertices_.length();
  if (n == 0) return extents;
  const double lo = over.boundedBelow ? over.lowerBound : knotValues()[0];
  const double hi = over.boundedAbove ? over.upperBound : knotValues()[n - 1];
  add(evalPoint(lo));
  add(evalPoint(hi));
  for (int32_t i = 0; i < n; ++i)
    if (knotValues()[i] > lo && knotValues()[i] < hi) add(vertices_[i]);
  return extents;
}

KvGeBoundBlock3d& KvGePolyline3dImpl::axisAlignedBlock(KvGeBoundBlock3d& result,
                                                       const KvGeParamInterval* range) const {
  const KvGeParamInterval over = range ? *range : interval_;
  if (!over.isBounded()) throw KvError(eInfinite);
  const KvGeExtents3d extents = calcExtents(&over, nullptr);
  result = KvGeBoundBlock3d();
  if (!extents.isValidExtents()) return result;
  result.set(extents.minPoint, extents.maxPoint);
  return result.grow(1e-8);
}

KvGeBoundBlock3d& KvGePolyline3dImpl::orientedBoundBlock(KvGeBoundBlock3d& result,
                                                         const KvGeParamInterval* range) const {
  const KvGeParamInterval r = range ? *range : interval_;
  if (!r.isBounded()) throw KvError(eInfinite);
  const int32_t n = vertices_.length();
  if (n == 0) return axisAlignedBlock(result, range);
  // The points of the piece: the whole polyline, or the ends of the range and the vertices
  // between them.
  KvArray<KvGePoint3d> points;
  if (r.lowerBound == knotValues()[0] && r.upperBound == knotValues()[n - 1]) {
    points = vertices_;
  } else {
    KvGeVector3d at[1];
    int32_t s0 = 0, s1 = 0;
    evaluateOnSegment(r.lowerBound, 0, at, s0);
    points.append(KvGePoint3d::kOrigin + at[0]);
    evaluateOnSegment(r.upperBound, 0, at, s1);
    for (int32_t i = s0 + 1; i <= s1 && i < n; ++i)
      points.append(vertices_[i]);
    points.append(KvGePoint3d::kOrigin + at[0]);
  }
  KvGeVector3d axes[3];
  kvgePrincipalAxes3d(points.data(), points.length(), axes);
  double lowest[3], highest[3];
  for (int j = 0; j < 3; ++j) {
    lowest[j] = std::numeric_limits<double>::max();
    highest[j] = -lowest[j];
    for (int32_t i = 0; i < points.length(); ++i) {
      const double t = points[i].asVector().dotProduct(axes[j]);
      lowest[j] = std::min(lowest[j], t);
      highest[j] = std::max(highest[j], t);
    }
  }
  constexpr double kGrow = 1e-8;
  KvGePoint3d base = KvGePoint3d::kOrigin;
  KvGeVector3d sides[3];
  for (int j = 0; j < 3; ++j) {
    base = base + axes[j] * (lowest[j] - kGrow);
    sides[j] = axes[j] * (highest[j] - lowest[j] + 2 * kGrow);
  }
  result = KvGeBoundBlock3d(base, sides[0], sides[1], sides[2]);
  return result;
}

bool KvGePolyline3dImpl::area(const KvGeCurve3d&, double start, double end, double& value,
                              const KvGeTolerance& tol) const {
  KvGePlane plane;
  if (!liesInPlane(plane, tol)) return false;
  const int32_t n = vertices_.length();
  const bool whole =
      start == end || (n > 0 && start == knotValues()[0] && end == knotValues()[n - 1]);
  // Twice the area of a point list closed by its chord: the length of the sum of the cross
  // products of consecutive spokes from the first point.
  KvGeVector3d sum;
  KvGePoint3d first, previous;
  int32_t count = 0;
  const auto add = [&](const KvGePoint3d& p) {
    if (count == 0)
      first = p;
    else if (count >= 2)
      sum = sum + (previous - first).cross(p - first);
    previous = p;
    ++count;
  };
  if (whole) {
    for (int32_t i = 0; i < n; ++i)
      add(vertices_[i]);
  } else {
    const double lower = std::min(start, end), upper = std::max(start, end);
    KvGeVector3d at[1];
    int32_t s0 = 0, s1 = 0;
    evaluateOnSegment(lower, 0, at, s0);
    add(KvGePoint3d::kOrigin + at[0]);
    evaluateOnSegment(upper, 0, at, s1);
    for (int32_t i = s0 + 1; i <= s1 && i < n; ++i)
      add(vertices_[i]);
    add(KvGePoint3d::kOrigin + at[0]);
  }
  value = 0.5 * sum.length();
  return true;
}

KvGeCurve2dImpl* KvGePolyline3dImpl::convertTo2d(const KvGeCurve3d&, int32_t,
                                                 const KvGeTolerance&) const {
  KvArray<KvGePoint2d> flat;
  flat.reserve(vertices_.length());
  for (int32_t i = 0; i < vertices_.length(); ++i)
    flat.append(KvGePoint2d(vertices_[i].x, vertices_[i].y));
  return new KvGePolyline2dImpl(flat);
}
