#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "KvError.h"
#include "KvGeArcLengthContext.h"
#include "KvGeBoundBlock3d.h"
#include "KvGeCurveSampling.h"
#include "KvGeExtents3d.h"
#include "KvGeAllocator.h"
#include "KvGeLightNurbCurve.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbCurve3dImpl.h"
#include "KvGePlanarity.h"
#include "KvGePlane.h"
#include "KvGePosition3d.h"

double KvGeNurbCurve3dImpl::controlPolygonSize() const {
  makeCurrent();
  KvGeExtents3d box;
  for (const KvGePoint3d& p : controlPoints_)
    box.include(p);
  if (!box.isValidExtents()) return 0.0;
  const KvGeVector3d d = box.maxPoint - box.minPoint;
  return std::max({d.x, d.y, d.z});
}

bool KvGeNurbCurve3dImpl::isPlanar(KvGePlane& plane, const KvGeTolerance& tol) const {
  if (!threeD_) {
    plane.set(KvGePoint3d::kOrigin, KvGeVector3d(0, 0, 1));
    return true;
  }
  makeCurrent();
  return kvgeFitPlaneToArray(controlPoints_, plane, tol, true) == KvGe::kOk;
}

bool KvGeNurbCurve3dImpl::isDegenerate(KvGeEntity3d*& entity, const KvGeTolerance& tol) const {
  entity = nullptr;
  makeCurrent();
  if (controlPoints_.isEmpty()) return true;
  if (!(controlPolygonSize() < tol.equalPoint)) return false;
  entity = new KvGePosition3d(controlPoints_[0]);
  return true;
}

double KvGeNurbCurve3dImpl::length(double from, double to, const KvGeTolerance& tol) const {
  makeCurrent();
  if (knots_.isEmpty()) return 0.0;
  runPendingChecks();
  if (!std::isfinite(from) || !std::isfinite(to)) {
    kvgeErrorHandler(eInvalidInput);
    return 0.0;
  }
  if (from > to) std::swap(from, to);
  if (to - from < knots_.tolerance()) return 0.0;
  const double relative = std::max(std::fabs(tol.equalVector), 1e-6);
  // The speed is smooth inside a knot span, so each span is integrated on its own.
  double sum = 0.0, a = from;
  for (double knot : knots_.asArray()) {
    if (!(knot > a) || !(knot < to)) continue;
    sum += kvgeIntegrateArcLength(*this, a, knot, relative);
    a = knot;
  }
  return sum + kvgeIntegrateArcLength(*this, a, to, relative);
}

namespace {

// The chord deviation the sampling works with (see appendSamplePoints).
double sampleDeviation(double approxEps, double size) {
  double e = std::fabs(approxEps);
  if (approxEps < 0.0) return e;
  if (e == 0.0)
    e = size / 1000.0;
  else if (e < size * 1e-8)
    e = size * 1e-8;
  return std::max(e, 5e-10);
}

// Levels of the halving taken breadth first before the rest: their middle points, all of them
// samples, make the box the stretches are held against nearly whole from the start.
constexpr int32_t kKnownLevels = 6;
// Stretches governed by more control points than this are halved without a look at their hull:
// near the top of the halving they reach the sides anyway.
constexpr int32_t kHullLimit = 64;
// Control points farther out than this may overflow the sampler's distances: such curves take
// the plain sampling.
constexpr double kTameCoordinate = 1e100;
// Flatness tests at most for one box. A stretch that never comes within the deviation of its
// chord (a range far past the knots, where the polynomial runs away) would otherwise be halved
// down all the levels, 2^20 stretches; past the limit a stretch counts as flat, as one at the
// last level does. Curves that flatten take a few hundred tests.
constexpr int32_t kMaxFlatnessTests = 1 << 14;

// The box of the adaptive samples of a polynomial, non-periodic curve (the halving of
// kvgeAppendAdaptiveSamplesOf over the curve as its base evaluates it), without the stretches
// whose control points lie inside the box of samples known to be taken by a margin far beyond
// what evaluation can stray from their hull. No point of such a stretch is on a side of the final
// box or equal to one, so leaving it out changes neither the box nor which sample first reached
// each side: the samples that remain are taken, and included, in the order the sampler takes
// them.
class SampleBox {
 public:
  SampleBox(const KvGeNurbCurve3dImpl& nurbs, double eps)
      : curve_(nurbs),
        eps_(eps),
        knots_(nurbs.knots_.asArray().data()),
        points_(nurbs.controlPoints_.data()),
        degree_(nurbs.degree_),
        count_(nurbs.controlPoints_.length()) {}

  // False when a distance turned out not to be finite; the plain sampling then reports it.
  bool run(double from, double to, KvGeExtents3d& box) {
    const KvGePoint3d p0 = curve_.evalPoint(from);
    const KvGePoint3d p1 = curve_.evalPoint(to);
    if (!kvge_detail::isFinitePoint(p0) || !kvge_detail::isFinitePoint(p1)) return false;
    known_.include(p0);
    known_.include(p1);
    box_.include(p0);
    if (from != to) {
      if (!takeKnownLevels(from, p0, to, p1)) return false;
      if (!halve(from, p0, to, p1, 0, 0)) return false;
    }
    box_.include(p1);
    box = box_;
    return true;
  }

 private:
  struct Piece {
    double a, b;
    KvGePoint3d pa, pb;
    int32_t index;
  };
  struct Step {
    kvge_detail::SampleStep step = kvge_detail::SampleStep::kFlat;
    double m = 0.0;
    KvGePoint3d pm;
    bool taken = false;
  };

  // The pieces of the first levels in heap order (the halves of piece i are 2i + 1 and 2i + 2),
  // their tests kept for the depth-first pass.
  bool takeKnownLevels(double from, const KvGePoint3d& p0, double to, const KvGePoint3d& p1) {
    steps_.resize((size_t(1) << (kKnownLevels + 1)) - 1);
    std::vector<Piece> level{{from, to, p0, p1, 0}}, next;
    for (int32_t depth = 0; depth <= kKnownLevels && !level.empty(); ++depth) {
      next.clear();
      for (const Piece& piece : level) {
        Step& s = steps_[size_t(piece.index)];
        s.step = kvge_detail::testSamplePiece(curve_, piece.a, piece.pa, piece.b, piece.pb, eps_,
                                              s.m, s.pm);
        s.taken = true;
        if (s.step == kvge_detail::SampleStep::kNotFinite) return false;
        if (s.step != kvge_detail::SampleStep::kHalve) continue;
        known_.include(s.pm);
        next.push_back({piece.a, s.m, piece.pa, s.pm, 2 * piece.index + 1});
        next.push_back({s.m, piece.b, s.pm, piece.pb, 2 * piece.index + 2});
      }
      std::swap(level, next);
    }
    return true;
  }

  // The sampler's recursion; index is the piece's place among the kept tests, -1 below them.
  bool halve(double a, const KvGePoint3d& pa, double b, const KvGePoint3d& pb, int32_t depth,
             int32_t index) {
    if (depth > kvge_detail::kMaxSampleDepth) return true;
    if (insideKnown(a, b)) return true;
    Step local;
    const bool kept = index >= 0 && size_t(index) < steps_.size() && steps_[size_t(index)].taken;
    Step& s = kept ? steps_[size_t(index)] : local;
    if (!kept) {
      if (tests_ >= kMaxFlatnessTests) return true;
      ++tests_;
      s.step = kvge_detail::testSamplePiece(curve_, a, pa, b, pb, eps_, s.m, s.pm);
    }
    if (s.step == kvge_detail::SampleStep::kNotFinite) return false;
    if (s.step != kvge_detail::SampleStep::kHalve) return true;
    const double m = s.m;
    const KvGePoint3d pm = s.pm;
    known_.include(pm);
    const bool below = index >= 0 && depth < kKnownLevels;
    if (!halve(a, pa, m, pm, depth + 1, below ? 2 * index + 1 : -1)) return false;
    box_.include(pm);
    return halve(m, pm, b, pb, depth + 1, below ? 2 * index + 2 : -1);
  }

  // The span holding t in the knot domain, as the evaluation finds it.
  int32_t spanOf(double t) const {
    const double* interior = knots_ + degree_ + 1;
    return degree_ + int32_t(std::upper_bound(interior, knots_ + count_, t) - interior);
  }

  // Whether every point the curve gives over [a, b] lies inside the known box by the margin in
  // each coordinate, or a coordinate is exactly 0 throughout, as it is in the box.
  bool insideKnown(double a, double b) const {
    if (!(a >= knots_[degree_] && b <= knots_[count_])) return false;
    // One control point more on each side than the spans of a and b use.
    const int32_t first = std::max(0, spanOf(a) - degree_ - 1);
    const int32_t last = std::min(count_ - 1, spanOf(b) + 1);
    if (last - first + 1 > kHullLimit) return false;
    KvGeExtents3d hull;
    for (int32_t i = first; i <= last; ++i) hull.include(points_[i]);
    const KvGePoint3d& lo = known_.minPoint;
    const KvGePoint3d& hi = known_.maxPoint;
    const double reach = std::max({std::fabs(lo.x), std::fabs(lo.y), std::fabs(lo.z),
                                   std::fabs(hi.x), std::fabs(hi.y), std::fabs(hi.z)});
    const double margin = 1e-9 * (1.0 + reach);
    const auto inside = [margin](double hullLo, double hullHi, double boxLo, double boxHi) {
      if (hullLo == 0.0 && hullHi == 0.0 && boxLo == 0.0 && boxHi == 0.0) return true;
      return hullLo - margin > boxLo && hullHi + margin < boxHi;
    };
    return inside(hull.minPoint.x, hull.maxPoint.x, lo.x, hi.x) &&
           inside(hull.minPoint.y, hull.maxPoint.y, lo.y, hi.y) &&
           inside(hull.minPoint.z, hull.maxPoint.z, lo.z, hi.z);
  }

  // Evaluated through the curve base, as the sampler evaluates.
  const KvGeCurve3dImpl& curve_;
  double eps_;
  const double* knots_;
  const KvGePoint3d* points_;
  int32_t degree_;
  int32_t count_;
  KvGeExtents3d known_;
  KvGeExtents3d box_;
  std::vector<Step> steps_;
  int32_t tests_ = 0;
};

}  // namespace

void KvGeNurbCurve3dImpl::appendSamplePoints(double from, double to, double approxEps,
                                             KvArray<KvGePoint3d>& points,
                                             KvArray<double>* params) const {
  makeCurrent();
  if (controlPoints_.isEmpty()) return;
  runPendingChecks();
  const double size = controlPolygonSize();
  const bool given = approxEps < 0.0;
  const double e = sampleDeviation(approxEps, size);
  const int32_t n = controlPoints_.length();
  if (!(knots_[n] - knots_[degree_] > 1e-10)) return;
  if (size == 0.0 && !given) {
    points.pushBack(evalPoint(from));
    points.pushBack(evalPoint(to));
    if (params) {
      params->pushBack(from);
      params->pushBack(to);
    }
    return;
  }
  const KvGeVector3d offset = controlPoints_[0].asVector();
  if (offset.lengthSqrd() <= 1e10) return kvgeAdaptiveSamples3d(points, *this, params, from, to, e);
  // Far from the origin the flatness tests lose their digits: a copy at the origin is sampled and
  // its points moved back.
  KvGeNurbCurve3dImpl moved(*this);
  moved.purgeFitData();
  moved.transformBy(KvGeMatrix3d::translationMatrix(-offset));
  const int32_t first = points.length();
  kvgeAdaptiveSamples3d(points, moved, params, from, to, e);
  for (int32_t i = first; i < points.length(); ++i)
    points.writableAt(i) = points[i] + offset;
}

KvGeExtents3d KvGeNurbCurve3dImpl::sampleExtents(double from, double to, double approxEps) const {
  makeCurrent();
  if (controlPoints_.isEmpty()) return KvGeExtents3d();
  runPendingChecks();
  const double size = controlPolygonSize();
  const int32_t n = controlPoints_.length();
  // Only what appendSamplePoints samples over the curve itself, near the origin, takes the short
  // way; everything else is its samples' box.
  bool plain = approxEps < 0.0 || size == 0.0 || periodic_ || !weights_.isEmpty() ||
               knots_.length() != n + degree_ + 1 || !(knots_[n] - knots_[degree_] > 1e-10) ||
               !(controlPoints_[0].asVector().lengthSqrd() <= 1e10) || !std::isfinite(from) ||
               !std::isfinite(to);
  for (int32_t i = 0; i < n && !plain; ++i) {
    const KvGePoint3d& p = controlPoints_[i];
    plain = !(std::fabs(p.x) <= kTameCoordinate && std::fabs(p.y) <= kTameCoordinate &&
              std::fabs(p.z) <= kTameCoordinate);
  }
  KvGeExtents3d box;
  if (!plain && SampleBox(*this, sampleDeviation(approxEps, size)).run(from, to, box)) return box;
  return KvGeCurve3dImpl::sampleExtents(from, to, approxEps);
}

KvGeExtents3d KvGeNurbCurve3dImpl::calcExtents(const KvGeParamInterval* range,
                                               const KvGeMatrix3d* matrix) const {
  makeCurrent();
  KvGeExtents3d box;
  if (controlPoints_.isEmpty()) return box;
  runPendingChecks();
  const KvGeParamInterval own = interval();
  const double first = own.boundedBelow ? own.lowerBound : -1e100;
  const double last = own.boundedAbove ? own.upperBound : 1e100;
  double lower = first, upper = last;
  if (range && range->isBounded()) {
    const auto clamp = [&](double t) {
      return t < first + 1e-12 ? first : (t > last - 1e-12 ? last : t);
    };
    lower = clamp(range->lowerBound);
    upper = clamp(range->upperBound);
  }
  // A part narrower than a few knot tolerances cannot be cut out apart from its ends.
  const double width = 5.0 * knots_.tolerance();
  if (upper - lower < width) {
    const double middle = 0.5 * (lower + upper);
    lower = std::max(first, middle - 0.5 * width);
    upper = std::min(last, lower + width);
    lower = std::max(first, upper - width);
  }
  KvGeLightNurbCurve light;
  light.setView(knots_.asArray().data(), knots_.length(), controlPoints_.data(),
                controlPoints_.length(), weights_.data(), weights_.length());
  KvGeLightNurbCurve part;
  part.allocator = &kvgeTheArrayBufferAllocator;
  const KvGePoint3d* points = controlPoints_.data();
  int32_t count = controlPoints_.length();
  if (light.getSubCurve(lower, upper, part, true, knots_.tolerance())) {
    points = part.controlPoints;
    count = part.numControlPoints;
  }
  if (!matrix) return box.addPoints({points, size_t(count)});
  const KvGeMatrix3d toFrame = matrix->inverted();
  for (int32_t i = 0; i < count; ++i) {
    KvGePoint3d p = points[i];
    p.applyMatrix(toFrame);
    box.include(p);
  }
  return box;
}

KvGeBoundBlock3d& KvGeNurbCurve3dImpl::orientedBoundBlock(KvGeBoundBlock3d& result,
                                                          const KvGeParamInterval* range) const {
  const KvGeParamInterval over = range ? *range : interval();
  if (!over.boundedBelow || !over.boundedAbove) throw KvError(eInfinite);
  KvArray<KvGePoint3d> points;
  samplePointsBetween(over.lowerBound, over.upperBound, 1e-6, points, nullptr);
  if (points.isEmpty()) throw KvError_InvalidIndex();
  result.set(points[0], points[0]);
  for (const KvGePoint3d& p : points)
    result.includePoint(p);
  return result;
}

void KvGeNurbCurve3dImpl::getSplitCurves(double param, KvGeCurve3d*& piece1,
                                         KvGeCurve3d*& piece2) const {
  piece1 = piece2 = nullptr;
  makeCurrent();
  if (knots_.isEmpty()) return;
  runPendingChecks();
  const int32_t p = degree_, n = controlPoints_.length();
  if (knots_.length() != n + p + 1) return;
  const double e = knots_.tolerance();
  const double lower = knots_[p], upper = knots_[n];
  if (!(param >= lower - e && param <= upper + e)) return kvgeErrorHandler(eInvalidInput);
  KvGeLightNurbCurve light;
  light.setView(knots_.asArray().data(), knots_.length(), controlPoints_.data(), n,
                weights_.data(), weights_.length());
  // At an end the whole curve lies on the other side.
  const auto whole = [&]() -> KvGeCurve3d* {
    KvGeNurbCurve3d* copy = light.makeNurbCurve3d(1e-9);
    if (copy && periodic_) static_cast<KvGeNurbCurve3dImpl&>(implOfCurve(*copy)).periodic_ = true;
    return copy;
  };
  if (std::fabs(param - lower) <= e) {
    piece2 = whole();
    return;
  }
  if (std::fabs(param - upper) <= e) {
    piece1 = whole();
    return;
  }
  // Each side as the part over its range: a curve broken at param (a stored one keeps its
  // breaks) is cut there as well.
  KvGeLightNurbCurve before, after;
  before.allocator = after.allocator = &kvgeTheArrayBufferAllocator;
  if (!light.getSubCurve(lower, param, before, false, e) ||
      !light.getSubCurve(param, upper, after, false, e))
    return;
  std::unique_ptr<KvGeCurve3d> first(before.releaseToNurbCurve3d(e));
  std::unique_ptr<KvGeCurve3d> second(after.releaseToNurbCurve3d(e));
  piece1 = first.release();
  piece2 = second.release();
}

namespace {

// t moved by whole periods to lie at or above lower, below lower + period.
double wrapIntoRange(double t, double lower, double period) {
  if (!(period > 0.0) || !std::isfinite(t)) return t;
  double r = std::fmod(t - lower, period);
  if (r < 0.0) r += period;
  return lower + r;
}

}  // namespace

bool KvGeNurbCurve3dImpl::projectParam(const KvGeCurve3d& owner, const KvGePoint3d& point,
                                       double& param, const KvGeParamInterval* range,
                                       const KvGeTolerance& tol) const {
  makeCurrent();
  runPendingChecks();
  param = 0.0;
  const int32_t p = degree_, n = controlPoints_.length();
  if (n == 0 || knots_.length() != n + p + 1) return false;
  const double lower = knots_[p], upper = knots_[n], period = upper - lower;
  const double e = knots_.tolerance();
  const auto nearestOn = [&](double a, double b, double& t) {
    const KvGeParamInterval over(a, b, 1e-12);
    return KvGeCurve3dImpl::closestPointTo(owner, point, t, &over, tol).distanceTo(point);
  };
  if (!range) return nearestOn(lower, upper, param) <= tol.equalPoint;
  if (!range->boundedBelow || !range->boundedAbove) {
    kvgeErrorHandler(eInvalidInput);
    return false;
  }
  if (range->upperBound - range->lowerBound >= period)
    return nearestOn(lower, upper, param) <= tol.equalPoint;
  const double a = wrapParam(range->lowerBound), b = wrapParam(range->upperBound);
  if (b < a) {
    // Across the seam: the stretch up to it and the stretch after it.
    double t1 = 0.0, t2 = 0.0;
    const double d1 = nearestOn(lower, b, t1);
    const double d2 = d1 < tol.equalPoint ? d1 : nearestOn(a, upper, t2);
    double best = t2, distance = d2;
    if (d1 < tol.equalPoint || (!(d2 < tol.equalPoint) && d1 < d2)) {
      best = t1;
      distance = d1;
    }
    param = wrapIntoRange(best, range->lowerBound, period);
    return distance < tol.equalPoint;
  }
  const bool on = nearestOn(a, b, param) <= tol.equalPoint;
  if ((range->lowerBound < lower - e || range->upperBound > upper + e) && endsCoincide())
    param = wrapIntoRange(param, range->lowerBound, period);
  return on;
}

double KvGeNurbCurve3dImpl::paramOf(const KvGeCurve3d& owner, const KvGePoint3d& point,
                                    const KvGeTolerance& tol) const {
  double param = 0.0;
  projectParam(owner, point, param, nullptr, tol);
  return param;
}

double KvGeNurbCurve3dImpl::paramOf(const KvGeCurve3d& owner, const KvGePoint3d& point,
                                    const KvGeParamInterval* range,
                                    const KvGeTolerance& tol) const {
  double param = 0.0;
  const KvGeParamInterval own = interval();
  projectParam(owner, point, param, range ? range : own.isBounded() ? &own : nullptr, tol);
  return param;
}

bool KvGeNurbCurve3dImpl::isOn(const KvGeCurve3d& owner, const KvGePoint3d& point, double& param,
                               const KvGeTolerance& tol) const {
  KvGeParamInterval own = interval();
  own.tolerance = 1e-12;
  return projectParam(owner, point, param, own.isBounded() ? &own : nullptr, tol);
}
