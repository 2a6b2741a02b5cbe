#include "KvGePolyline2dImpl.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "KvError.h"
#include "KvGeAngle.h"
#include "KvGeBoundBlock2d.h"
#include "KvGeCircArc2dImpl.h"
#include "KvGeDenseLinearAlgebra.h"
#include "KvGeExtents2d.h"
#include "KvGeLine2dImpl.h"
#include "KvGeMatrix2d.h"
#include "KvGePolyline3dImpl.h"
#include "KvGeTolerance.h"
#include "KvGeVertexChain2d.h"

namespace {

constexpr double kDegenerateSpan = 1e-10;
constexpr double kZeroBulge = 1e-10;

// The parameter fraction of the point of the segment from a to b nearest to p, within [0, 1].
double segmentFraction(const KvGePoint2d& a, const KvGePoint2d& b, const KvGePoint2d& p) {
  const KvGeVector2d d = b - a;
  const double dd = d.dotProduct(d);
  if (!(dd > 0.0)) return 0.0;
  return std::clamp((p - a).dotProduct(d) / dd, 0.0, 1.0);
}

}  // namespace

KvGePolyline2dImpl::KvGePolyline2dImpl(const KvArray<KvGePoint2d>& points) : points_(points) {
  updateParameters();
}

KvGePolyline2dImpl::KvGePolyline2dImpl(const KvGeCurve2d& curve, double approxEps) {
  interval_ = KvGeParamInterval(0.0, 0.0);
  const KvGeCurve2dImpl& source = implOfCurve(curve);
  KvGeParamInterval range;
  source.getInterval(range);
  if (!range.isBounded()) {
    kvgeErrorHandler(eInvalidInput);
    return;
  }
  source.samplePointsBetween(range.lowerBound, range.upperBound, approxEps, points_, nullptr);
  updateParameters();
}

bool KvGePolyline2dImpl::isEqualTo(const KvGeEntity2dImpl& other, const KvGeTolerance& tol) const {
  if (other.kind() != kind()) return false;
  const auto& that = static_cast<const KvGePolyline2dImpl&>(other);
  if (that.points_.length() != points_.length()) return false;
  for (int32_t i = 0; i < points_.length(); ++i)
    if (!points_[i].isEqualTo(that.points_[i], tol)) return false;
  return true;
}

KvGeEntity2dImpl& KvGePolyline2dImpl::transformBy(const KvGeMatrix2d& m) {
  KvGePoint2d* p = points_.writableData();
  for (int32_t i = 0; i < points_.length(); ++i)
    p[i].applyMatrix(m);
  return *this;
}

void KvGePolyline2dImpl::getInterval(KvGeParamInterval& interval) const { interval = interval_; }

bool KvGePolyline2dImpl::setInterval(const KvGeParamInterval& interval) {
  interval_ = interval;
  return true;
}

void KvGePolyline2dImpl::reverseParam() {
  const int32_t n = points_.length();
  if (knotValues().length() == n && n > 2) {
    const KvArray<double> old = knotValues();
    double* k = knotValues().writableData();
    for (int32_t i = 1; i + 1 < n; ++i)
      k[i] = old[0] + old[n - 1] - old[n - 1 - i];
  }
  std::reverse(points_.beginWritable(), points_.endWritable());
}

void KvGePolyline2dImpl::evaluate(double param, int32_t count, KvGeVector2d* results) const {
  int32_t segment = 0;
  evaluateWithSegment(param, count, results, segment);
}

KvGePoint2d KvGePolyline2dImpl::evalPointAndSegment(double param, int32_t& segment) const {
  KvGeVector2d point;
  evaluateWithSegment(param, 0, &point, segment);
  return KvGePoint2d::kOrigin + point;
}

void KvGePolyline2dImpl::evaluateWithSegment(double t, int32_t count, KvGeVector2d* results,
                                             int32_t& segment) const {
  if (!results) return;
  const int32_t n = points_.length();
  if (n == 0) {
    kvgeErrorHandler(eDegenerateGeometry);
    return;
  }
  const double e = kvgeDefaultTolerance.equalPoint;
  const int32_t knotCount = std::min(n, knotValues().length());
  const auto degenerate = [&](int32_t i) {
    return !(std::fabs(knotValues()[i] - knotValues()[i - 1]) > kDegenerateSpan);
  };
  if (t < -e && (n == 1 || knotCount < 2 || degenerate(1))) kvgeErrorHandler(eInvalidInput);
  for (int32_t j = 0; j <= count; ++j)
    results[j] = KvGeVector2d(0.0, 0.0);
  double c = knotCount > 0 ? knotValues()[0] : 0.0;
  for (int32_t i = 1; i < knotCount; ++i) {
    const double span = knotValues()[i] - knotValues()[i - 1];
    const double d = c + span;
    if (!degenerate(i) && (t < d || i == knotCount - 1)) {
      const KvGeVector2d chord = points_[i] - points_[i - 1];
      results[0] = (points_[i - 1] + chord * ((t - c) / span)).asVector();
      if (count > 0) results[1] = chord * (1.0 / span);
      segment = i - 1;
      return;
    }
    c = d;
  }
  if (t > c + e && (n == 1 || knotCount < 2 || degenerate(knotCount - 1)))
    kvgeErrorHandler(eInvalidInput);
  segment = n - 2;
  results[0] = points_[n - 1].asVector();
}

double KvGePolyline2dImpl::paramOf(const KvGeCurve2d&, const KvGePoint2d& point,
                                   const KvGeParamInterval* range, const KvGeTolerance&) const {
  const int32_t n = points_.length();
  if (n < 2 || knotValues().length() < n) throw KvError(eInvalidIndex);
  const KvGeParamInterval r = range ? *range : interval_;
  int32_t s0 = 0, s1 = n - 2;
  KvGePoint2d lowPoint = points_[0], highPoint = points_[n - 1];
  if (range) {
    if (range->boundedBelow) lowPoint = evalPointAndSegment(range->lowerBound, s0);
    if (range->boundedAbove) highPoint = evalPointAndSegment(range->upperBound, s1);
    s0 = std::clamp(s0, 0, n - 2);
    s1 = std::clamp(s1, s0, n - 2);
  }
  double bestDistance = 0.0, best = knotValues()[0];
  bool found = false;
  for (int32_t j = s0; j <= s1; ++j) {
    const KvGePoint2d a = (range && range->boundedBelow && j == s0) ? lowPoint : points_[j];
    const KvGePoint2d b = (range && range->boundedAbove && j == s1) ? highPoint : points_[j + 1];
    const KvGePoint2d closest = a + (b - a) * segmentFraction(a, b, point);
    const double distance = (closest - point).lengthSqrd();
    if (found && !(distance < bestDistance)) continue;
    found = true;
    bestDistance = distance;
    // The parameter comes from the segment's own vertices; a zero-length segment answers its
    // start parameter.
    const double chord = points_[j].distanceTo(points_[j + 1]);
    best = chord > 0.0 ? knotValues()[j] + closest.distanceTo(points_[j]) / chord *
                                               (knotValues()[j + 1] - knotValues()[j])
                       : knotValues()[j];
  }
  if (r.boundedAbove && !(best < r.upperBound)) return r.upperBound;
  if (r.boundedBelow && !(best > r.lowerBound)) return r.lowerBound;
  return best;
}

bool KvGePolyline2dImpl::isClosedLoop(const KvGeTolerance& tol) const {
  if (points_.isEmpty()) return true;
  return points_.first().isEqualTo(points_.last(), tol);
}

bool KvGePolyline2dImpl::isStraight(KvGeLine2dImpl* line, const KvGeTolerance& tol) const {
  const int32_t n = points_.length();
  if (n == 0) return false;
  int32_t b = n - 1;
  while (b > 0 && points_[b].isEqualTo(points_[0], kvgeDefaultTolerance))
    --b;
  const KvGeLine2dImpl carrier(points_[0], points_[b] - points_[0]);
  if (line) *line = carrier;
  if (b == 0) return true;
  for (int32_t i = 1; i + 1 < n; ++i)
    if (!(carrier.distanceTo(points_[i]) <= tol.equalPoint)) return false;
  return true;
}

bool KvGePolyline2dImpl::areaBetween(const KvGeCurve2d&, double from, double to, double& value,
                                     const KvGeTolerance&) const {
  const KvArray<double> none;
  const KvArray<double>& bulges = chainBulges() ? *chainBulges() : none;
  KvGeParamInterval whole;
  getInterval(whole);
  if (to == from || (from == 0.0 && to == whole.upperBound)) {
    value = std::fabs(kvgePolygonArea2d(points_, bulges));
    return true;
  }
  KvArray<KvGePoint2d> piece;
  KvArray<double> pieceBulges;
  if (!kvgeExtractSubChain2d(points_, bulges, from, to, piece, pieceBulges)) return false;
  value = std::fabs(kvgePolygonArea2d(piece, pieceBulges));
  return true;
}

bool KvGePolyline2dImpl::startPointIfBounded(KvGePoint2d& point) const {
  if (points_.isEmpty()) return false;
  point = points_.first();
  return true;
}

bool KvGePolyline2dImpl::endPointIfBounded(KvGePoint2d& point) const {
  if (points_.isEmpty()) return false;
  point = points_.last();
  return true;
}

void KvGePolyline2dImpl::samplePointsBetween(double from, double to, double approxEps,
                                             KvArray<KvGePoint2d>& points,
                                             KvArray<double>* params) const {
  points.clear();
  if (params) params->clear();
  const KvArray<double> none;
  const bool closed = chainClosed() || (!chainBulges() && isClosedLoop(kvgeDefaultTolerance));
  KvGeParamInterval whole;
  getInterval(whole);
  // The whole chain is asked for when the range is the interval.
  if (from == whole.lowerBound && to == whole.upperBound) from = to;
  // A closed chain keeps its closing segment for a part of it too: the part may run into it.
  kvgeSampleVertexChain2d(points_, chainBulges() ? *chainBulges() : none, closed, from, to,
                          approxEps, points, params);
}

KvGeCurve3dImpl* KvGePolyline2dImpl::makeEmbedded3dCurve() const {
  // The polyline in space is parametrised by its chord lengths from 0 over [0, total length].
  // Knots or an interval of the caller's own (setKnotAt, setInterval, vertices moved after the
  // knots were measured) would give the embedding other parameters than this curve's, so such a
  // polyline rides on the XY plane as a surface curve instead, which keeps them.
  const int32_t n = points_.length();
  bool chordLengths = knotValues().length() == n;
  double sum = 0.0;
  for (int32_t i = 0; chordLengths && i < n; ++i) {
    if (i > 0) sum += points_[i].distanceTo(points_[i - 1]);
    chordLengths = std::fabs(knotValues()[i] - sum) <= 1e-12 * (1.0 + sum);
  }
  chordLengths = chordLengths && interval_.isBounded() &&
                 std::fabs(interval_.lowerBound) <= 1e-12 * (1.0 + sum) &&
                 std::fabs(interval_.upperBound - sum) <= 1e-12 * (1.0 + sum);
  if (!chordLengths) return KvGeCurve2dImpl::makeEmbedded3dCurve();
  auto embedded = std::make_unique<KvGePolyline3dImpl>();
  convertTo3d(*embedded);
  return embedded.release();
}

void KvGePolyline2dImpl::convertTo3d(KvGeCurve3dImpl& target) const {
  if (target.kind() != kPolyline3d) throw KvError(eNotThatKindOfClass);
  KvArray<KvGePoint3d> lifted;
  lifted.reserve(points_.length());
  for (int32_t i = 0; i < points_.length(); ++i)
    lifted.pushBack(KvGePoint3d(points_[i].x, points_[i].y, 0.0));
  static_cast<KvGePolyline3dImpl&>(target) = KvGePolyline3dImpl(lifted);
}

void KvGePolyline2dImpl::setKnotAt(int32_t i, double value) {
  if (i < 0 || i >= knotValues().length()) throw KvError(eInvalidIndex);
  knotValues().writableAt(i) = value;
}

void KvGePolyline2dImpl::setControlPointAt(int32_t i, const KvGePoint2d& point) {
  points_.writableAt(i) = point;
}

double KvGePolyline2dImpl::startParam() const {
  if (points_.isEmpty()) return 0.0;
  KvGeParamInterval range;
  getInterval(range);
  return range.lowerBound;
}

double KvGePolyline2dImpl::endParam() const {
  if (points_.isEmpty()) return 0.0;
  KvGeParamInterval range;
  getInterval(range);
  return range.upperBound;
}

void KvGePolyline2dImpl::setFitPointAt(int32_t i, const KvGePoint2d& point) {
  if (i < 0 || i >= points_.length()) {
    kvgeErrorHandler(eInvalidInput);
    throw KvError(eInvalidIndex);
  }
  points_.writableAt(i) = point;
}

void KvGePolyline2dImpl::updateParameters() {
  const int32_t n = points_.length();
  knotValues().clear();
  knotValues().reserve(n);
  double sum = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    if (i > 0) sum += points_[i].distanceTo(points_[i - 1]);
    knotValues().pushBack(sum);
  }
  interval_.lowerBound = 0.0;
  interval_.upperBound = sum;
  interval_.boundedBelow = interval_.boundedAbove = true;
}

// --- segment chain -----------------------------------------------------------------------------

namespace {

// One step of the chain's walk: segment i from vertices[i] to vertices[next].
struct ChainSegment {
  int32_t index;
  int32_t next;
  bool isArc;
};

// Visits the chain's segments in order, the closing one last; visit returns false to stop.
template <class Visit>
void walkChain(const KvArray<KvGePoint2d>& points, const KvArray<double>& bulges, bool closed,
               Visit&& visit) {
  const int32_t n = points.length();
  const int32_t segments = closed ? n : n - 1;
  for (int32_t i = 0; i < segments; ++i) {
    const int32_t next = i + 1 < n ? i + 1 : 0;
    if (!visit(ChainSegment{i, next, kvgeIsBulgedSegment2d(points, bulges, i, next, i)})) return;
  }
}

}  // namespace

bool KvGeSegmentChain2dImpl::isEqualTo(const KvGeEntity2dImpl& other,
                                       const KvGeTolerance& tol) const {
  if (other.kind() != kind()) return false;
  const auto& that = static_cast<const KvGeSegmentChain2dImpl&>(other);
  if (closed_ != that.closed_ || bulges_.length() != that.bulges_.length()) return false;
  for (int32_t i = 0; i < bulges_.length(); ++i)
    if (std::fabs(bulges_[i] - that.bulges_[i]) > tol.equalPoint) return false;
  return KvGePolyline2dImpl::isEqualTo(other, tol);
}

KvGeEntity2dImpl& KvGeSegmentChain2dImpl::transformBy(const KvGeMatrix2d& m) {
  KvGePolyline2dImpl::transformBy(m);
  const double turn = m.entry[0][0] * m.entry[1][1] - m.entry[1][0] * m.entry[0][1];
  if (turn < 0.0) {
    double* b = bulges_.writableData();
    for (int32_t i = 0; i < bulges_.length(); ++i)
      b[i] = -b[i];
  }
  return *this;
}

void KvGeSegmentChain2dImpl::getInterval(KvGeParamInterval& interval) const {
  double total = 0.0;
  KvGeCircArc2dImpl arc;
  walkChain(points_, bulges_, closed_, [&](const ChainSegment& s) {
    if (s.isArc) {
      arc.set(points_[s.index], points_[s.next], bulges_[s.index], false);
      total += (arc.endParam() - arc.startParam()) * arc.radius();
    } else {
      total += points_[s.index].distanceTo(points_[s.next]);
    }
    return true;
  });
  interval.lowerBound = 0.0;
  interval.upperBound = total;
  interval.boundedBelow = interval.boundedAbove = true;
}

void KvGeSegmentChain2dImpl::reverseParam() {
  const int32_t n = points_.length();
  std::reverse(points_.beginWritable(), points_.endWritable());
  // Segment i of the reversed chain is segment n - 2 - i run backwards; a closed chain keeps its
  // closing segment last.
  const int32_t segments = closed_ ? n : n - 1;
  if (segments <= 0 || bulges_.isEmpty()) return;
  KvArray<double> reversed;
  reversed.resize(std::max(bulges_.length(), segments), 0.0);
  for (int32_t i = 0; i < segments; ++i) {
    const int32_t source = (closed_ && i == segments - 1) ? n - 1 : n - 2 - i;
    reversed.writableAt(i) = source < bulges_.length() ? -bulges_[source] : 0.0;
  }
  // Extra entries beyond the segments carry nothing.
  reversed.resize(std::min(reversed.length(), std::max(bulges_.length(), segments)));
  bulges_ = reversed;
}

void KvGeSegmentChain2dImpl::evaluateWithSegment(double t, int32_t count, KvGeVector2d* results,
                                                 int32_t& segment) const {
  if (!results) return;
  const int32_t n = points_.length();
  if (n == 0) {
    kvgeErrorHandler(eDegenerateGeometry);
    return;
  }
  // The derivatives are taken by length along the chain, those of the segment that holds the
  // parameter: a unit tangent, and on an arc the curvature vector and its further derivatives.
  count = std::max(count, 0);
  for (int32_t k = 1; k <= count; ++k)
    results[k] = KvGeVector2d(0.0, 0.0);
  segment = 0;
  if (t < 0.0) {
    if (t < -kvgeDefaultTolerance.equalPoint) {
      kvgeErrorHandler(eInvalidInput);
      results[0] = KvGeVector2d(0.0, 0.0);
      return;
    }
    t = 0.0;
  }
  // One walk finds the segment; only a parameter past the end of a closed chain walks again,
  // after whole turns came off by the floating remainder (never by repeated walks).
  KvGeCircArc2dImpl arc;
  bool done = false;
  double consumed = 0.0;
  const auto walk = [&](double& remaining) {
    walkChain(points_, bulges_, closed_, [&](const ChainSegment& s) {
      const KvGePoint2d& a = points_[s.index];
      const KvGePoint2d& b = points_[s.next];
      if (s.isArc) {
        const double length = kvgeBulgeArcLength(a, b, bulges_[s.index]);
        if (remaining <= length) {
          arc.set(a, b, bulges_[s.index], false);
          const double radius = arc.radius();
          const double angle = arc.startParam() + remaining / radius;
          if (count == 0) {
            results[0] = arc.evalPoint(angle).asVector();
          } else {
            arc.evaluate(angle, count, results);
            double scale = 1.0;
            for (int32_t k = 1; k <= count; ++k) {
              scale /= radius;
              results[k] = results[k] * scale;
            }
          }
          done = true;
        } else {
          remaining -= length;
          consumed += length;
        }
      } else {
        const double length = a.distanceTo(b);
        if (length >= remaining) {
          results[0] = (length > 0.0 ? a + (b - a) * (remaining / length) : a).asVector();
          if (count > 0 && length > 0.0) results[1] = (b - a) * (1.0 / length);
          done = true;
        } else {
          remaining -= length;
          consumed += length;
        }
      }
      if (done) segment = s.index;
      return !done;
    });
  };
  const double asked = t;
  walk(t);
  if (!done && closed_ && t > 1e-10 && consumed > 1e-10) {
    // The first walk went round once: consumed is the total length.
    t = std::fmod(asked, consumed);
    walk(t);
  }
  if (done) return;
  // Rounding in the walk may leave a hair of the end parameter over.
  if (std::fabs(t) > 1e-10) kvgeErrorHandler(eInvalidInput);
  // The walk ends where its last segment ends: on the first vertex when the chain is closed.
  results[0] = (closed_ ? points_[0] : points_[n - 1]).asVector();
  segment = n - 1;
}

double KvGeSegmentChain2dImpl::paramOf(const KvGeCurve2d&, const KvGePoint2d& point,
                                       const KvGeParamInterval* range,
                                       const KvGeTolerance& tol) const {
  // The chain keeps no knots for the polyline's ranged search to read: the walk answers, then the
  // answer is held in the range as the polyline holds its own.
  const double param = chainParamOf(point, tol);
  if (range && range->boundedAbove && !(param < range->upperBound)) return range->upperBound;
  if (range && range->boundedBelow && !(param > range->lowerBound)) return range->lowerBound;
  return param;
}

double KvGeSegmentChain2dImpl::chainParamOf(const KvGePoint2d& point,
                                            const KvGeTolerance& tol) const {
  if (points_.isEmpty()) throw KvError(eInvalidIndex);
  double s = 0.0;
  bool found = false;
  double result = 0.0;
  KvGeCircArc2dImpl arc;
  walkChain(points_, bulges_, closed_, [&](const ChainSegment& seg) {
    const KvGePoint2d& a = points_[seg.index];
    const KvGePoint2d& b = points_[seg.next];
    if (seg.isArc) {
      arc.set(a, b, bulges_[seg.index], false);
      const double radius = arc.radius();
      const KvGeVector2d d = point - arc.center();
      const double angle = std::atan2(d.dotProduct(arc.minorAxis()), d.dotProduct(arc.majorAxis()));
      const double sweep = arc.endParam() - arc.startParam();
      // The angle from the arc's start, the wrap taken by the floating remainder.
      double h = std::fmod(angle - arc.startParam(), kvgeTwoPi);
      if (h < 0.0) h += kvgeTwoPi;
      if (h > sweep + 1e-12 && kvgeTwoPi - h < 1e-12) h -= kvgeTwoPi;
      if (std::fabs(d.length() - radius) <= tol.equalPoint && h <= sweep + tol.equalPoint / radius &&
          h >= -tol.equalPoint / radius) {
        result = s + radius * std::clamp(h, 0.0, sweep);
        found = true;
        return false;
      }
      s += sweep * radius;
    } else {
      const double length = a.distanceTo(b);
      const double f = segmentFraction(a, b, point);
      if ((a + (b - a) * f).distanceTo(point) <= tol.equalPoint) {
        result = s + length * f;
        found = true;
        return false;
      }
      s += length;
    }
    return true;
  });
  if (found) return result;
  if (!point.isEqualTo(points_.last(), kvgeDefaultTolerance)) kvgeErrorHandler(eInvalidInput);
  return s;
}

double KvGeSegmentChain2dImpl::length(double from, double to, const KvGeTolerance& tol) const {
  KvGeParamInterval whole;
  getInterval(whole);
  if (!(from == whole.lowerBound && to == whole.upperBound))
    return KvGePolyline2dImpl::length(from, to, tol);
  if (closed_ && points_.isEmpty()) throw KvError(eInvalidIndex);
  return whole.upperBound;
}

bool KvGeSegmentChain2dImpl::areaBetween(const KvGeCurve2d& owner, double from, double to,
                                         double& value, const KvGeTolerance& tol) const {
  return KvGePolyline2dImpl::areaBetween(owner, from, to, value, tol);
}

bool KvGeSegmentChain2dImpl::hasBulges() const {
  for (int32_t i = 0; i < bulges_.length(); ++i)
    if (std::fabs(bulges_[i]) > kZeroBulge) return true;
  return false;
}

KvArray<KvGePoint2d> KvGePolyline2dImpl::pointsWithin(const KvGeParamInterval* range) const {
  const KvGeParamInterval own = interval();
  const KvGeParamInterval r = range ? *range : own;
  if (!r.boundedBelow || !r.boundedAbove) throw KvError(eInfinite);
  const int32_t n = points_.length();
  if (r.lowerBound == own.lowerBound && r.upperBound == own.upperBound) return points_;
  KvArray<KvGePoint2d> points;
  int32_t s0 = 0, s1 = 0;
  points.append(evalPointAndSegment(r.lowerBound, s0));
  points.append(evalPointAndSegment(r.upperBound, s1));
  for (int32_t i = s0 + 1; i <= s1 && i < n; ++i)
    points.append(points_[i]);
  return points;
}

KvGeBoundBlock2d& KvGePolyline2dImpl::axisAlignedBlock(KvGeBoundBlock2d& result,
                                                       const KvGeParamInterval* range) const {
  const KvArray<KvGePoint2d> points = pointsWithin(range);
  KvGeExtents2d extents;
  for (int32_t i = 0; i < points.length(); ++i)
    extents.include(points[i]);
  result = KvGeBoundBlock2d();
  if (!extents.isValidExtents()) return result;
  result.set(extents.minPoint, extents.maxPoint);
  return result.grow(1e-8);
}

KvGeBoundBlock2d& KvGePolyline2dImpl::orientedBoundBlock(KvGeBoundBlock2d& result,
                                                         const KvGeParamInterval* range) const {
  const KvArray<KvGePoint2d> points = pointsWithin(range);
  KvGeVector2d axes[2];
  if (!kvgePrincipalAxes2d(points.data(), points.length(), axes[0], axes[1]))
    return axisAlignedBlock(result, range);
  double lowest[2], highest[2];
  for (int j = 0; j < 2; ++j) {
    lowest[j] = highest[j] = points[0].asVector().dotProduct(axes[j]);
    for (int32_t i = 1; i < points.length(); ++i) {
      const double t = points[i].asVector().dotProduct(axes[j]);
      lowest[j] = std::min(lowest[j], t);
      highest[j] = std::max(highest[j], t);
    }
  }
  // Sides too short to give the block a direction keep a trace of one, as a block grown from a
  // single point along its axes would.
  const KvGePoint2d base = KvGePoint2d::kOrigin + axes[0] * lowest[0] + axes[1] * lowest[1];
  result = KvGeBoundBlock2d(base, axes[0] * std::max(highest[0] - lowest[0], 1e-30),
                            axes[1] * std::max(highest[1] - lowest[1], 1e-30));
  return result.grow(1e-8);
}
