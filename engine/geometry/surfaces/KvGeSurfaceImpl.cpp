#include "KvGeSurfaceImpl.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "KvError.h"
#include "KvGeAnalyticSurfaceSupport.h"
#include "KvGeAngle.h"
#include "KvGeBorrowedOwner.h"
#include "KvGeGenericClosestPoint.h"
#include "KvGeLineSeg2d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNotImplemented.h"
#include "KvGePointOnSurface.h"
#include "KvGeSurface.h"
#include "KvGeSurfaceCurve2dTo3d.h"

namespace {

// The largest order evalPoint serves; its scratch matrix holds (order + 1)^2 vectors.
constexpr int32_t kMaxEvalOrder = 2;
constexpr int32_t kScratchSize = (kMaxEvalOrder + 1) * (kMaxEvalOrder + 1);

// The part of box within the envelope, direction by direction (the envelope where box is null
// or open); a box beyond the envelope keeps its side nearest to it.
KvGeParamInterval searchRange(const KvGeParamInterval& envelope, const KvGeParamInterval* box) {
  KvGeParamInterval range = envelope;
  if (range.boundedBelow && range.boundedAbove && range.upperBound < range.lowerBound)
    std::swap(range.lowerBound, range.upperBound);
  if (box) {
    if (box->boundedBelow && (!range.boundedBelow || box->lowerBound > range.lowerBound)) {
      range.lowerBound = box->lowerBound;
      range.boundedBelow = true;
    }
    if (box->boundedAbove && (!range.boundedAbove || box->upperBound < range.upperBound)) {
      range.upperBound = box->upperBound;
      range.boundedAbove = true;
    }
  }
  if (range.boundedBelow && range.boundedAbove)
    range.upperBound = std::max(range.lowerBound, range.upperBound);
  return range;
}

}  // namespace

KvGePoint3d kvgeSurfaceDefaultClosestPoint(const KvGeSurface& owner, const KvGePoint3d& point,
                                           KvGePoint2d& uv, const KvGeUvBox* box,
                                           const KvGeTolerance& tol) {
  // A point that is not finite has no nearest point; the error handler hears of it.
  if (!kvgeCheckQueryPoint(point)) {
    uv = KvGePoint2d(0.0, 0.0);
    return KvGePoint3d::kOrigin;
  }
  KvGeParamInterval uEnvelope, vEnvelope;
  owner.getEnvelope(uEnvelope, vEnvelope);
  const KvGeUvBox searched{searchRange(uEnvelope, box ? &box->u : nullptr),
                           searchRange(vEnvelope, box ? &box->v : nullptr)};
  // A point tolerance of 0 would ask the search for more than rounding allows.
  const KvGeTolerance searchTolerance{tol.equalVector, std::max(std::fabs(tol.equalPoint), 1e-12)};
  return kvgeSurfaceClosestPoint(owner, point, &searched, false, searchTolerance, uv);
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

bool kvgeIsLeftHandedSurface(const KvGeSurfaceImpl& surface) {
  // The interior samples and the keep-the-best rule avoid the seams and poles where Su x Sv
  // vanishes.
  static constexpr double kSamples[5][2] = {{0.61695324047886, 0.42991253516824},
                                            {0.49538134002008, 0.458926038553608},
                                            {0.588252313691587, 0.720884815828878},
                                            {0.484376226056007, 0.720667761924444},
                                            {0.498524688421029, 0.383856774569213}};
  KvGeParamInterval uRange, vRange;
  surface.getEnvelope(uRange, vRange);
  const auto at = [](const KvGeParamInterval& range, double a) {
    return range.boundedBelow && range.boundedAbove
               ? (1.0 - a) * range.lowerBound + a * range.upperBound
               : a;
  };
  double bestWeight = -1.0;
  double bestDot = 0.0;
  for (const auto& sample : kSamples) {
    KvGeVector3d m[4];
    KvGeVector3d normal;
    surface.evaluate(KvGePoint2d(at(uRange, sample[0]), at(vRange, sample[1])), 1, m, &normal);
    const KvGeVector3d n = m[2].cross(m[1]);
    const double weight = n.dotProduct(n) * normal.dotProduct(normal);
    if (weight > bestWeight) {
      bestWeight = weight;
      bestDot = n.dotProduct(normal);
    }
  }
  return bestDot < 0.0;
}

bool KvGeSurfaceImpl::isLeftHanded() const { return kvgeIsLeftHandedSurface(*this); }

KvGePoint2d KvGeSurfaceImpl::paramOf(const KvGeSurface& owner, const KvGePoint3d& point,
                                     const KvGeUvBox* box, const KvGeTolerance& tol) const {
  if (!box) return paramOf(owner, point, tol);
  KvGePoint2d uv(0.0, 0.0);
  kvgeSurfaceDefaultClosestPoint(owner, point, uv, box, tol);
  return uv;
}

KvGePoint2d KvGeSurfaceImpl::paramOf(const KvGeSurface& owner, const KvGePoint3d& point,
                                     const KvGeTolerance& tol) const {
  KvGePoint2d uv(0.0, 0.0);
  kvgeSurfaceDefaultClosestPoint(owner, point, uv, nullptr, tol);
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

KvGePoint3d KvGeSurfaceImpl::closestPointTo(const KvGeSurface& owner, const KvGePoint3d& point,
                                            KvGePoint2d* uv, const KvGeUvBox* box,
                                            const KvGeTolerance& tol) const {
  KvGePoint2d found(0.0, 0.0);
  const KvGePoint3d result = kvgeSurfaceDefaultClosestPoint(owner, point, found, box, tol);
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

KvGeExtents3d& kvgeSampledSurfaceExtents(KvGeExtents3d& extents, const KvGeSurfaceImpl& surface,
                                         const KvGeUvBox& box, const KvGeMatrix3d* matrix) {
  extents = KvGeExtents3d();
  KvGeParamInterval uEnvelope, vEnvelope;
  surface.getEnvelope(uEnvelope, vEnvelope);
  // A direction in which the surface closes over a bounded envelope repeats with the envelope's
  // width: a range beyond it, or across its seam, is taken modulo that period rather than cut
  // away. Any other range is cut to the envelope.
  struct Direction {
    KvGeParamInterval range;
    double period = 0.0;
    double low = 0.0, high = 0.0;
    double at(int32_t i) const {
      const double a = i / 10.0;
      const double t = (1.0 - a) * range.lowerBound + a * range.upperBound;
      return period > 0.0 ? kvgeShiftIntoPeriod(low, high, t, period) : t;
    }
  };
  const auto direction = [](const KvGeParamInterval& range, const KvGeParamInterval& envelope,
                            bool closed) {
    Direction d;
    const double width = envelope.upperBound - envelope.lowerBound;
    if (closed && envelope.isBounded() && width > 0.0 && std::isfinite(width)) {
      d.range = range.isBounded() && std::isfinite(range.lowerBound) &&
                        std::isfinite(range.upperBound) &&
                        range.upperBound - range.lowerBound < width
                    ? range
                    : envelope;
      d.period =
          d.range.lowerBound == envelope.lowerBound && d.range.upperBound == envelope.upperBound
              ? 0.0
              : width;
      d.low = envelope.lowerBound;
      d.high = envelope.upperBound;
      return d;
    }
    if (!range.overlapWith(envelope, d.range) || !d.range.isBounded()) throw KvError(eInvalidInput);
    return d;
  };
  const Direction u = direction(box.u, uEnvelope, surface.isClosedInU(kvgeDefaultTolerance));
  const Direction v = direction(box.v, vEnvelope, surface.isClosedInV(kvgeDefaultTolerance));
  KvGeMatrix3d inverse;
  if (matrix) inverse = matrix->inverted();
  for (int32_t i = 0; i <= 10; ++i) {
    for (int32_t j = 0; j <= 10; ++j) {
      KvGePoint3d p = surface.evalPoint(KvGePoint2d(u.at(i), v.at(j)));
      if (matrix) p.applyMatrix(inverse);
      extents.include(p);
    }
  }
  return extents;
}

KvGeExtents3d KvGeSurfaceImpl::calcExtents(const KvGeUvBox& box, const KvGeMatrix3d* matrix) const {
  KvGeExtents3d extents;
  return kvgeSampledSurfaceExtents(extents, *this, box, matrix);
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
