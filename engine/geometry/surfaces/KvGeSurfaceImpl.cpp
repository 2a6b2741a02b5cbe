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
#include "KvGeNewtonIteration.h"
#include "KvGeNotImplemented.h"
#include "KvGeParamBoxRoutines.h"
#include "KvGePointOnSurface.h"
#include "KvGeSurface.h"
#include "KvGeSurfaceCurve2dTo3d.h"
#include "KvGeSurfacePoleFinder.h"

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

bool KvGeSurfaceImpl::isLeftHanded() const { return kvgeSurfaceNormalOpposesUv(*this); }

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

KvGePoint3d KvGeSurfaceImpl::closestPointWithHint(const KvGeSurface& owner,
                                                  const KvGePoint3d& point,
                                                  const KvGePoint2d& hint, KvGePoint2d& uv,
                                                  const KvGeTolerance& tol) const {
  if (!kvgeCheckQueryPoint(point)) {
    uv = KvGePoint2d(0.0, 0.0);
    return KvGePoint3d::kOrigin;
  }
  KvGeParamInterval uRange, vRange;
  getEnvelope(uRange, vRange);
  const KvGeParamInterval u = searchRange(uRange, nullptr);
  const KvGeParamInterval v = searchRange(vRange, nullptr);
  // An open side is searched as far as the generic search goes.
  const double lowerU = u.boundedBelow ? u.lowerBound : -1e100;
  const double upperU = u.boundedAbove ? u.upperBound : 1e100;
  const double lowerV = v.boundedBelow ? v.lowerBound : -1e100;
  const double upperV = v.boundedAbove ? v.upperBound : 1e100;
  if (!std::isfinite(hint.x) || !std::isfinite(hint.y))
    return closestPointTo(owner, point, &uv, nullptr, tol);
  const KvGePoint2d start(std::clamp(hint.x, lowerU, upperU), std::clamp(hint.y, lowerV, upperV));
  KvGeSurfacePointProblem problem;
  problem.set(*this, point, lowerU, upperU, lowerV, upperV, u.isBounded() && isClosedInU(tol),
              v.isBounded() && isClosedInV(tol));
  KvGePoint2d param = start, best = start;
  double objective = 0.0;
  constexpr int32_t kHintSteps = 50;
  const uint32_t status =
      kvgeNewtonObjectiveLoop(problem, param, best, objective, 0.0, kHintSteps, 2);
  if (status & (kNewtonEvalFailed | kNewtonStopped))
    return closestPointTo(owner, point, &uv, nullptr, tol);
  uv = best;
  return evalPoint(best);
}

void KvGeSurfaceImpl::getClosestPointTo(const KvGeSurface& owner, const KvGePoint3d& point,
                                        KvGePointOnSurface& result,
                                        const KvGeTolerance& tol) const {
  KvGePoint2d uv(0.0, 0.0);
  closestPointTo(owner, point, &uv, nullptr, tol);
  result.setParameter(uv);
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

KvGePoint3d KvGeSurfaceImpl::evalFirstOrder(const KvGePoint2d& uv, KvGeVector3d& su,
                                            KvGeVector3d& sv, KvArray<KvGeVector3d>* room) const {
  if (!evaluatesThroughMatrix()) {
    KvArray<KvGeVector3d> own;
    KvArray<KvGeVector3d>& derivatives = room ? *room : own;
    const KvGePoint3d point = evalPoint(uv, 1, derivatives, nullptr);
    su = derivatives.length() > 0 ? derivatives[0] : KvGeVector3d();
    sv = derivatives.length() > 1 ? derivatives[1] : KvGeVector3d();
    return point;
  }
  KvGeVector3d m[4];
  evaluate(uv, 1, m, nullptr);
  su = m[2];
  sv = m[1];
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

bool KvGeSurfaceImpl::getDegenerateBoundaries(KvArray<double>* uParams, KvArray<double>* vParams,
                                              KvArray<KvGePoint3d>* uPoints,
                                              KvArray<KvGePoint3d>* vPoints,
                                              const KvGeTolerance& tol) const {
  // The finder calls back into the surface through a public object over this one.
  const KvGeBorrowedOwner<KvGeSurface, KvGeSurfaceImpl> owner(*this);
  KvGeSurfacePoles poles;
  KvGeSurfacePoleFinder finder;
  finder.attach(&owner, &poles);
  KvGeParamInterval u, v;
  getEnvelope(u, v);
  // A corner exists only where both ranges are bounded on that side; an open side has no
  // boundary that could collapse.
  if (u.boundedBelow && v.boundedBelow)
    finder.testPoles(KvGePoint2d(u.lowerBound, v.lowerBound), tol.equalPoint, 3);
  if (u.boundedAbove && v.boundedAbove)
    finder.testPoles(KvGePoint2d(u.upperBound, v.upperBound), tol.equalPoint, 3);
  if (poles.uCount == 0 && poles.vCount == 0) return false;
  for (int32_t i = 0; i < poles.uCount; ++i) {
    if (uParams) uParams->append(poles.uPoles[i].param);
    if (uPoints) uPoints->append(poles.uPoles[i].centre);
  }
  for (int32_t i = 0; i < poles.vCount; ++i) {
    if (vParams) vParams->append(poles.vPoles[i].param);
    if (vPoints) vPoints->append(poles.vPoles[i].centre);
  }
  return true;
}

namespace {

struct SurfaceImplAccess : KvGeEntity3d {
  static const KvGeEntity3dImpl* of(const KvGeEntity3d& e) { return implOf(e); }
};

}  // namespace

const KvGeSurfaceImpl& kvgeSurfaceImplOf(const KvGeSurface& surface) {
  return *static_cast<const KvGeSurfaceImpl*>(SurfaceImplAccess::of(surface));
}
