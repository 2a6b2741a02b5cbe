#include "KvGeSurfaceImpl.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "KvError.h"
#include "KvGeAnalyticSurfaceSupport.h"
#include "KvGeAngle.h"
#include "KvGeBorrowedOwner.h"
#include "KvGeLineSeg2d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNotImplemented.h"
#include "KvGeParamBoxRoutines.h"
#include "KvGePointOnSurface.h"
#include "KvGeSurface.h"
#include "KvGeSurfaceCurve2dTo3d.h"

namespace {

// The largest order evalPoint serves; its scratch matrix holds (order + 1)^2 vectors.
constexpr int32_t kMaxEvalOrder = 2;
constexpr int32_t kScratchSize = (kMaxEvalOrder + 1) * (kMaxEvalOrder + 1);

// The search window of one parameter direction: the envelope's range clipped by the box's.
// An unbounded side spans one unit from the other side (or from 0): the grid needs finite ends
// and a parameter far from the start is reached by the Newton steps.
struct SearchRange {
  double lower;
  double upper;
  bool clampLower;
  bool clampUpper;
};

SearchRange searchRange(const KvGeParamInterval& envelope, const KvGeParamInterval* box) {
  bool hasLower = envelope.boundedBelow, hasUpper = envelope.boundedAbove;
  double lower = envelope.lowerBound, upper = envelope.upperBound;
  if (hasLower && hasUpper && upper < lower) std::swap(lower, upper);
  if (box) {
    if (box->boundedBelow && (!hasLower || box->lowerBound > lower)) {
      lower = box->lowerBound;
      hasLower = true;
    }
    if (box->boundedAbove && (!hasUpper || box->upperBound < upper)) {
      upper = box->upperBound;
      hasUpper = true;
    }
  }
  if (hasLower && hasUpper) return {lower, std::max(lower, upper), true, true};
  if (hasLower) return {lower, lower + 1.0, true, false};
  if (hasUpper) return {upper - 1.0, upper, false, true};
  return {-1.0, 1.0, false, false};
}

double clampTo(const SearchRange& range, double value) {
  if (range.clampLower && value < range.lower) return range.lower;
  if (range.clampUpper && value > range.upper) return range.upper;
  return value;
}

}  // namespace

void kvgeSurfacePointSearch(KvGePoint3d& result, const KvGeSurfaceImpl& surface,
                            const KvGePoint3d& point, KvGePoint2d& uv, const KvGeUvBox* box,
                            const KvGeTolerance& tol) {
  // A point that is not finite would only feed NaN through the steps below.
  if (!kvgeCheckQueryPoint(point)) {
    uv = KvGePoint2d(0.0, 0.0);
    result = KvGePoint3d::kOrigin;
    return;
  }
  KvGeParamInterval uEnvelope, vEnvelope;
  surface.getEnvelope(uEnvelope, vEnvelope);
  const SearchRange ur = searchRange(uEnvelope, box ? &box->u : nullptr);
  const SearchRange vr = searchRange(vEnvelope, box ? &box->v : nullptr);
  const auto squaredDistanceAt = [&](const KvGePoint2d& at) {
    KvGeVector3d value;
    surface.evaluate(at, 0, &value, nullptr);
    const KvGeVector3d d = value - point.asVector();
    return d.dotProduct(d);
  };
  constexpr int32_t kGrid = 16;
  KvGePoint2d best(ur.lower, vr.lower);
  double bestDistance = squaredDistanceAt(best);
  for (int32_t i = 0; i <= kGrid; ++i) {
    for (int32_t j = 0; j <= kGrid; ++j) {
      const KvGePoint2d at(ur.lower + (ur.upper - ur.lower) * i / kGrid,
                           vr.lower + (vr.upper - vr.lower) * j / kGrid);
      const double d = squaredDistanceAt(at);
      if (d < bestDistance) {
        best = at;
        bestDistance = d;
      }
    }
  }
  // Newton steps on the gradient of the squared distance. A parameter held at a bound of the
  // window takes no step, and the other is solved alone (the minimum lies on that edge); a step
  // that brings the surface no nearer is halved a few times before the search ends.
  const double stopLength = std::fabs(tol.equalPoint) * 1e-3;
  const double slack = std::fabs(tol.equalPoint);
  KvGePoint2d at = best;
  for (int32_t iteration = 0; iteration < 50; ++iteration) {
    KvGeVector3d m[kScratchSize];
    surface.evaluate(at, 2, m, nullptr);
    const KvGeVector3d& su = m[3];
    const KvGeVector3d& sv = m[1];
    const KvGeVector3d r = m[0] - point.asVector();
    const double f = r.dotProduct(su), g = r.dotProduct(sv);
    const double j11 = su.dotProduct(su) + r.dotProduct(m[6]);
    const double j12 = su.dotProduct(sv) + r.dotProduct(m[4]);
    const double j22 = sv.dotProduct(sv) + r.dotProduct(m[2]);
    // At a bound with the gradient pointing out of the window the parameter stays.
    const bool holdU = (ur.clampLower && at.x <= ur.lower && f > 0.0) ||
                       (ur.clampUpper && at.x >= ur.upper && f < 0.0);
    const bool holdV = (vr.clampLower && at.y <= vr.lower && g > 0.0) ||
                       (vr.clampUpper && at.y >= vr.upper && g < 0.0);
    double stepU = 0.0, stepV = 0.0;
    if (!holdU && !holdV) {
      const double det = j11 * j22 - j12 * j12;
      if (!(std::fabs(det) > 1e-300)) break;
      stepU = -(f * j22 - g * j12) / det;
      stepV = -(j11 * g - j12 * f) / det;
    } else if (!holdU) {
      if (!(std::fabs(j11) > 1e-300)) break;
      stepU = -f / j11;
    } else if (!holdV) {
      if (!(std::fabs(j22) > 1e-300)) break;
      stepV = -g / j22;
    } else {
      break;
    }
    bool accepted = false;
    KvGePoint2d next;
    double nextDistance = 0.0;
    for (int32_t halving = 0; halving < 8 && !accepted; ++halving) {
      next = KvGePoint2d(clampTo(ur, at.x + stepU), clampTo(vr, at.y + stepV));
      if (!std::isfinite(next.x) || !std::isfinite(next.y)) break;
      nextDistance = squaredDistanceAt(next);
      // Rounding may raise the distance by a hair near the answer: only a real rise refuses.
      accepted = std::sqrt(nextDistance) <= std::sqrt(bestDistance) + slack;
      stepU *= 0.5;
      stepV *= 0.5;
    }
    if (!accepted) break;
    const double moved = (su * (next.x - at.x) + sv * (next.y - at.y)).length();
    // Near the answer the distance is flat to rounding, so the last accepted step is kept.
    at = next;
    best = next;
    bestDistance = std::min(bestDistance, nextDistance);
    if (moved <= stopLength) break;
  }
  uv = best;
  KvGeVector3d value;
  surface.evaluate(best, 0, &value, nullptr);
  result = KvGePoint3d::kOrigin + value;
}

KvGeEntity3dImpl* KvGeSurfaceImpl::copy() const {
  kvgeRaiseNotImplemented(u"KvGeSurfaceImpl::copy", kind());
  return nullptr;
}

bool KvGeSurfaceImpl::isOn(const KvGeEntity3d&, const KvGePoint3d& point,
                           const KvGeTolerance& tol) const {
  // owner may be a plain KvGeEntity3d, so the surface queries get a real surface over this
  // object.
  const KvGeBorrowedOwner<KvGeSurface, KvGeSurfaceImpl> surface(*this);
  return isOn(surface, point, nullptr, tol);
}

bool KvGeSurfaceImpl::isLeftHanded() const { return kvgeSurfaceNormalOpposesUv(*this); }

KvGePoint2d KvGeSurfaceImpl::paramOf(const KvGeSurface& owner, const KvGePoint3d& point,
                                     const KvGeUvBox* box, const KvGeTolerance& tol) const {
  if (!box) return paramOf(owner, point, tol);
  KvGePoint2d uv(0.0, 0.0);
  KvGePoint3d found;
  kvgeSurfacePointSearch(found, *this, point, uv, box, tol);
  return uv;
}

KvGePoint2d KvGeSurfaceImpl::paramOf(const KvGeSurface&, const KvGePoint3d& point,
                                     const KvGeTolerance& tol) const {
  KvGePoint2d uv(0.0, 0.0);
  KvGePoint3d found;
  kvgeSurfacePointSearch(found, *this, point, uv, nullptr, tol);
  return uv;
}

bool KvGeSurfaceImpl::isParamInEnvelope(const KvGePoint2d& uv, const KvGeTolerance& tol) const {
  KvGeParamInterval uRange, vRange;
  getEnvelope(uRange, vRange);
  KvGePoint2d clamped = uv;
  const auto clamp = [](const KvGeParamInterval& range, double& value) {
    if (range.boundedBelow && value < range.lowerBound) {
      value = range.lowerBound;
      return true;
    }
    if (range.boundedAbove && value > range.upperBound) {
      value = range.upperBound;
      return true;
    }
    return false;
  };
  const bool movedU = clamp(uRange, clamped.x);
  const bool movedV = clamp(vRange, clamped.y);
  if (!movedU && !movedV) return true;
  return evalPoint(uv).isEqualTo(evalPoint(clamped), tol);
}

bool KvGeSurfaceImpl::isOn(const KvGeSurface& owner, const KvGePoint3d& point, KvGePoint2d* uv,
                           const KvGeTolerance& tol) const {
  const KvGePoint2d found = paramOf(owner, point, tol);
  if (uv) *uv = found;
  return evalPoint(found).distanceTo(point) <= tol.equalPoint && isParamInEnvelope(found, tol);
}

KvGePoint3d KvGeSurfaceImpl::closestPointTo(const KvGeSurface& owner, const KvGePoint3d& point,
                                            const KvGeTolerance& tol) const {
  KvGePoint2d uv(0.0, 0.0);
  return closestPointTo(owner, point, &uv, nullptr, tol);
}

KvGePoint3d KvGeSurfaceImpl::closestPointTo(const KvGeSurface&, const KvGePoint3d& point,
                                            KvGePoint2d* uv, const KvGeUvBox* box,
                                            const KvGeTolerance& tol) const {
  KvGePoint2d found(0.0, 0.0);
  KvGePoint3d result;
  kvgeSurfacePointSearch(result, *this, point, found, box, tol);
  if (uv) *uv = found;
  return result;
}

void KvGeSurfaceImpl::getClosestPointTo(const KvGeSurface& owner, const KvGePoint3d& point,
                                        KvGePointOnSurface& result,
                                        const KvGeTolerance& tol) const {
  KvGePoint2d uv(0.0, 0.0);
  closestPointTo(owner, point, &uv, nullptr, tol);
  result.setUvParameter(uv);
}

double KvGeSurfaceImpl::distanceTo(const KvGeSurface& owner, const KvGePoint3d& point,
                                   const KvGeTolerance& tol) const {
  return point.distanceTo(closestPointTo(owner, point, tol));
}

void KvGeSurfaceImpl::getEnvelope(KvGeParamInterval&, KvGeParamInterval&) const {
  kvgeRaiseNotImplemented(u"KvGeSurfaceImpl::getEnvelope", kind());
}

bool KvGeSurfaceImpl::isClosedInU(const KvGeTolerance&) const {
  kvgeRaiseNotImplemented(u"KvGeSurfaceImpl::isClosedInU", kind());
  return false;
}

bool KvGeSurfaceImpl::isClosedInV(const KvGeTolerance&) const {
  kvgeRaiseNotImplemented(u"KvGeSurfaceImpl::isClosedInV", kind());
  return false;
}

KvGePoint3d KvGeSurfaceImpl::evalPoint(const KvGePoint2d& uv, int32_t order,
                                       KvArray<KvGeVector3d>& derivatives,
                                       KvGeVector3d* normal) const {
  derivatives.clear();
  if (order < 0 || order > kMaxEvalOrder) {
    kvgeRaiseNotImplemented(u"KvGeSurfaceImpl::evalPoint", kind());
    return KvGePoint3d();
  }
  KvGeVector3d m[kScratchSize];
  evaluate(uv, order, m, normal);
  // Entry (i, j) lies at i * (order + 1) + j.
  if (order == 1) {
    derivatives.reserve(2);
    derivatives.append(m[2]);  // Su
    derivatives.append(m[1]);  // Sv
  } else if (order == 2) {
    derivatives.reserve(5);
    derivatives.append(m[3]);  // Su
    derivatives.append(m[6]);  // Suu
    derivatives.append(m[1]);  // Sv
    derivatives.append(m[2]);  // Svv
    derivatives.append(m[4]);  // Suv
  }
  return KvGePoint3d::kOrigin + m[0];
}

KvGePoint3d KvGeSurfaceImpl::evalPoint(const KvGePoint2d& uv) const {
  KvGeVector3d point(0.0, 0.0, 0.0);
  evaluate(uv, 0, &point, nullptr);
  return KvGePoint3d::kOrigin + point;
}

void KvGeSurfaceImpl::evaluate(const KvGePoint2d&, int32_t order, KvGeVector3d* matrix,
                               KvGeVector3d*) const {
  kvgeRaiseNotImplemented(u"KvGeSurfaceImpl::evaluate", kind());
  // The neutral answer: zeros, so that no caller reads stale data.
  if (matrix && order >= 0)
    std::fill(matrix, matrix + (order + 1) * (order + 1), KvGeVector3d());
}

KvGeExtents3d KvGeSurfaceImpl::calcExtents(const KvGeUvBox& box, const KvGeMatrix3d* matrix) const {
  KvGeExtents3d extents;
  return kvgeSurfaceExtentsBySampling(extents, *this, box, matrix);
}

bool KvGeSurfaceImpl::project(const KvGeSurface& owner, const KvGePoint3d& point,
                              KvGePoint3d& result, const KvGeTolerance& tol) const {
  result = evalPoint(paramOf(owner, point, tol));
  return true;
}

bool KvGeSurfaceImpl::setEnvelope(const KvGeParamInterval&, const KvGeParamInterval&) {
  kvgeRaiseNotImplemented(u"KvGeSurfaceImpl::setEnvelope", kind());
  return false;
}

KvGeCurve3d* KvGeSurfaceImpl::makeIsoCurve(bool isU, double value,
                                           const KvGeParamInterval& range) const {
  if (!range.isBounded()) return nullptr;
  // u = value runs along v and the segment's parameter is v; v = value the reverse.
  auto segment = std::make_unique<KvGeLineSeg2d>(
      isU ? KvGePoint2d(value, 0.0) : KvGePoint2d(0.0, value),
      isU ? KvGePoint2d(value, 1.0) : KvGePoint2d(1.0, value));
  segment->setInterval(range);
  KvGeEntity3dImpl* copied = copy();
  if (!copied) return nullptr;
  auto surface = std::unique_ptr<KvGeSurface>(kvgeWrapSurfaceImpl(static_cast<KvGeSurfaceImpl*>(copied)));
  auto* curve = new KvGeSurfaceCurve2dTo3d(segment.get(), surface.get(),
                                           KvGeSurfaceCurve2dTo3d::kAdoptCurve |
                                               KvGeSurfaceCurve2dTo3d::kAdoptSurface);
  // The curve deleted both emptied objects.
  segment.release();
  surface.release();
  return curve;
}
