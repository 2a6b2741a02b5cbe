#include "KvGeSurfaceCurve2dTo3d.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurveOnSurfaceDerivatives.h"
#include "KvGeEntity2d.h"
#include "KvGeExtents2d.h"
#include "KvGePeriodicParams.h"
#include "KvGeSurface.h"
#include "KvGeSurfaceCurve2dTo3dImpl.h"

KvGeSurfaceCurve2dTo3dImpl::KvGeSurfaceCurve2dTo3dImpl(KvGeEntity2d* curve, KvGeEntity3d* surface,
                                                       int32_t ownership) {
  const int32_t curveMode = ownership & 3;
  const int32_t surfaceMode = ownership & 12;
  if (!curve || !surface) throw KvError(eNullPtr);
  // Bits above the four handling bits have no meaning, so they are refused rather than ignored.
  if ((ownership & ~15) != 0 || curveMode == 0 || surfaceMode == 0) throw KvError(eInvalidInput);
  // Copies first: a copy that fails must not leave an adopted object behind.
  std::unique_ptr<KvGeEntity2d> curveCopy;
  std::unique_ptr<KvGeEntity3d> surfaceCopy;
  if (curveMode == KvGeSurfaceCurve2dTo3d::kCopyCurve) {
    curveCopy = curve->copy();
    if (!curveCopy) throw KvError(eNullPtr);
  }
  if (surfaceMode == KvGeSurfaceCurve2dTo3d::kCopySurface) {
    surfaceCopy = surface->copy();
    if (!surfaceCopy) throw KvError(eNullPtr);
  }
  // Adopted objects give up their implementation to plain objects of the base class, which this
  // class can delete; the emptied objects are the caller's to delete through their own class.
  if (curveMode == KvGeSurfaceCurve2dTo3d::kAdoptCurve)
    curveCopy = KvGeEntity2d::takeImplementation(*curve);
  if (surfaceMode == KvGeSurfaceCurve2dTo3d::kAdoptSurface)
    surfaceCopy = KvGeEntity3d::takeImplementation(*surface);
  curve_ = curveCopy ? curveCopy.release() : curve;
  surface_ = surfaceCopy ? surfaceCopy.release() : surface;
  ownsCurve_ = curveMode != KvGeSurfaceCurve2dTo3d::kReferCurve;
  ownsSurface_ = surfaceMode != KvGeSurfaceCurve2dTo3d::kReferSurface;
}

void KvGeSurfaceCurve2dTo3dImpl::copyFrom(const KvGeSurfaceCurve2dTo3dImpl& other) {
  // Both become owned copies, referred ones included: a copy may outlive whatever kept the
  // original's referred objects alive.
  std::unique_ptr<KvGeEntity2d> curve;
  std::unique_ptr<KvGeEntity3d> surface;
  if (other.curve_ && !(curve = other.curve_->copy())) throw KvError(eNullPtr);
  if (other.surface_ && !(surface = other.surface_->copy())) throw KvError(eNullPtr);
  release();
  curve_ = curve.release();
  surface_ = surface.release();
  ownsCurve_ = curve_ != nullptr;
  ownsSurface_ = surface_ != nullptr;
}

KvGeEntity2d& KvGeSurfaceCurve2dTo3dImpl::ownCurveForWrite() {
  if (!curve_) throw KvError(eNullObjectPointer);
  if (!ownsCurve_) {
    std::unique_ptr<KvGeEntity2d> copied = curve_->copy();
    if (!copied) throw KvError(eNullPtr);
    curve_ = copied.release();
    ownsCurve_ = true;
  }
  return *curve_;
}

KvGeEntity3d& KvGeSurfaceCurve2dTo3dImpl::ownSurfaceForWrite() {
  if (!surface_) throw KvError(eNullObjectPointer);
  if (!ownsSurface_) {
    std::unique_ptr<KvGeEntity3d> copied = surface_->copy();
    if (!copied) throw KvError(eNullPtr);
    surface_ = copied.release();
    ownsSurface_ = true;
  }
  return *surface_;
}

KvGeSurfaceCurve2dTo3dImpl::KvGeSurfaceCurve2dTo3dImpl(const KvGeSurfaceCurve2dTo3dImpl& other)
    : KvGeCurve3dImpl(other) {
  copyFrom(other);
}

KvGeSurfaceCurve2dTo3dImpl& KvGeSurfaceCurve2dTo3dImpl::operator=(
    const KvGeSurfaceCurve2dTo3dImpl& other) {
  if (this == &other) return *this;
  KvGeCurve3dImpl::operator=(other);
  copyFrom(other);
  return *this;
}

void KvGeSurfaceCurve2dTo3dImpl::release() {
  if (ownsCurve_) delete curve_;
  if (ownsSurface_) delete surface_;
  curve_ = nullptr;
  surface_ = nullptr;
  ownsCurve_ = ownsSurface_ = false;
}

KvGeSurfaceCurve2dTo3dImpl::~KvGeSurfaceCurve2dTo3dImpl() { release(); }

KvGeSurfaceCurve2dTo3d::KvGeSurfaceCurve2dTo3d(const KvGeEntity2d& paramCurve,
                                               const KvGeSurface& surface)
    : KvGeSurfaceCurve2dTo3d(const_cast<KvGeEntity2d*>(&paramCurve),
                             const_cast<KvGeSurface*>(&surface), kCopyCurve | kCopySurface) {}

KvGeSurfaceCurve2dTo3d::KvGeSurfaceCurve2dTo3d(KvGeEntity2d* paramCurve, KvGeSurface* surface,
                                               int32_t ownership, Taken)
    : KvGeCurve3d(new KvGeSurfaceCurve2dTo3dImpl(paramCurve, surface, ownership)) {}

KvGeSurfaceCurve2dTo3d::KvGeSurfaceCurve2dTo3d(const KvGeSurfaceCurve2dTo3d& other)
    : KvGeCurve3d(new KvGeSurfaceCurve2dTo3dImpl(
          implAs<KvGeSurfaceCurve2dTo3dImpl>(other, kSurfaceCurve2dTo3d))) {}

KvGeSurfaceCurve2dTo3d& KvGeSurfaceCurve2dTo3d::operator=(const KvGeSurfaceCurve2dTo3d& other) {
  KvGeEntity3d::operator=(other);
  return *this;
}

const KvGeEntity2d* KvGeSurfaceCurve2dTo3d::paramCurve() const {
  return implAs<KvGeSurfaceCurve2dTo3dImpl>(*this, kSurfaceCurve2dTo3d).curve();
}

const KvGeEntity3d* KvGeSurfaceCurve2dTo3d::baseSurface() const {
  return implAs<KvGeSurfaceCurve2dTo3dImpl>(*this, kSurfaceCurve2dTo3d).surface();
}

void KvGeSurfaceCurve2dTo3dImpl::getInterval(KvGeParamInterval& interval) const {
  static_cast<const KvGeCurve2d*>(curve_)->getInterval(interval);
}

bool KvGeSurfaceCurve2dTo3dImpl::isPeriodic(double& period) const {
  return static_cast<const KvGeCurve2d*>(curve_)->isPeriodic(period);
}

void KvGeSurfaceCurve2dTo3dImpl::evaluate(double param, int32_t count,
                                          KvGeVector3d* results) const {
  if (!results) return;
  if (count > kKvGeMaxSurfaceCurveOrder) {
    kvgeErrorHandler(eNotImplementedYet);
    // The caller's array holds count + 1 vectors: the orders not composed read as zero, not as
    // whatever the array held.
    for (int32_t k = kKvGeMaxSurfaceCurveOrder + 1; k <= count; ++k) results[k] = KvGeVector3d();
    count = kKvGeMaxSurfaceCurveOrder;
  }
  const auto* curve = static_cast<const KvGeCurve2d*>(curve_);
  const auto* surface = static_cast<const KvGeSurface*>(surface_);
  KvGeVector2d c[kKvGeMaxSurfaceCurveOrder + 1];
  KvGePoint2d uv;
  curve->evaluate(uv, param, count, c + 1);
  c[0] = uv - KvGePoint2d::kOrigin;
  const int32_t order = count < 0 ? 0 : count;
  KvGeDerivativeMatrix s(order + 1, order + 1);
  kvgeSurfaceDerivativeMatrix(*surface, uv, order, s);
  kvgeComposeCurveOnSurfaceDerivatives(order, s, c, results);
}

namespace {

const KvGeCurve2d& paramCurveOf(const KvGeEntity2d* curve) {
  if (!curve) throw KvError(eNullObjectPointer);
  return *static_cast<const KvGeCurve2d*>(curve);
}

const KvGeSurface& surfaceOf(const KvGeEntity3d* surface) {
  if (!surface) throw KvError(eNullObjectPointer);
  return *static_cast<const KvGeSurface*>(surface);
}

// The whole periods k for which value + k period lies within [lower, upper] widened by a tenth of
// the period; at most kMaxShifts of them from the first, so a stretch of many periods cannot make
// the search run away. Empty (first > last) when none. A stretch without finite bounds (an
// unbounded curve) leaves k = 0 alone.
constexpr int64_t kSurfaceCurveMaxShifts = 64;

void periodShifts(double value, double period, double lower, double upper, int64_t& first,
                  int64_t& last) {
  const double a = std::ceil((lower - value - period / 10) / period);
  const double b = std::floor((upper + period / 10 - value) / period);
  if (!std::isfinite(a) || !std::isfinite(b) || std::fabs(a) > 1e9 || std::fabs(b) > 1e9) {
    first = last = 0;
    return;
  }
  if (!(a <= b)) {
    first = 1;
    last = 0;
    return;
  }
  first = int64_t(a);
  last = std::min(int64_t(b), first + kSurfaceCurveMaxShifts - 1);
}

}  // namespace

bool KvGeSurfaceCurve2dTo3dImpl::isEqualTo(const KvGeEntity3dImpl& other,
                                           const KvGeTolerance& tol) const {
  if (other.kind() != kind()) return false;
  const auto& o = static_cast<const KvGeSurfaceCurve2dTo3dImpl&>(other);
  if (!curve_ || !surface_ || !o.curve_ || !o.surface_) return false;
  return curve_->isEqualTo(*o.curve_, tol) && surface_->isEqualTo(*o.surface_, tol);
}

KvGeEntity3dImpl& KvGeSurfaceCurve2dTo3dImpl::transformBy(const KvGeMatrix3d& m) {
  ownSurfaceForWrite().transformBy(m);
  return *this;
}

void KvGeSurfaceCurve2dTo3dImpl::reverseParam() {
  static_cast<KvGeCurve2d&>(ownCurveForWrite()).reverseParam();
}

bool KvGeSurfaceCurve2dTo3dImpl::setInterval(const KvGeParamInterval& interval) {
  return static_cast<KvGeCurve2d&>(ownCurveForWrite()).setInterval(interval);
}

KvGeExtents3d KvGeSurfaceCurve2dTo3dImpl::calcExtents(const KvGeParamInterval* range,
                                                      const KvGeMatrix3d* matrix) const {
  const KvGeCurve2d& curve = paramCurveOf(curve_);
  const KvGeSurface& surface = surfaceOf(surface_);
  KvGeExtents2d flat;
  curve.calcExtents(flat, range);
  if (!flat.isValidExtents()) throw KvError(eInvalidInput);
  KvGeUvBox box;
  box.u = KvGeParamInterval(flat.minPoint.x, flat.maxPoint.x, 1e-12);
  box.v = KvGeParamInterval(flat.minPoint.y, flat.maxPoint.y, 1e-12);
  KvGeExtents3d result;
  surface.calcExtents(result, box, matrix);
  return result;
}

double KvGeSurfaceCurve2dTo3dImpl::searchParam(const KvGePoint3d& point,
                                               const KvGeParamInterval* range, bool* onCurve,
                                               const KvGeTolerance& tol) const {
  const KvGeCurve2d& curve = paramCurveOf(curve_);
  const KvGeSurface& surface = surfaceOf(surface_);
  const KvGePoint2d projected = surface.parameterOf(point, tol);
  double periodU = 0.0, periodV = 0.0;
  const bool periodicU = kvgeIsSurfacePeriodic(true, &surface, tol.equalVector, &periodU) &&
                         periodU > 1e-50 && std::isfinite(periodU);
  const bool periodicV = kvgeIsSurfacePeriodic(false, &surface, tol.equalVector, &periodV) &&
                         periodV > 1e-50 && std::isfinite(periodV);
  // The curve's stretch of parameters bounds the whole-period moves; a curve without end has no
  // such stretch, and keeps to the surface's own parameters.
  KvGeParamInterval over;
  if (range)
    over = *range;
  else
    curve.getInterval(over);
  const bool bounded = over.isBounded();
  KvGeExtents2d stretch;
  if ((periodicU || periodicV) && bounded) curve.calcExtents(stretch, range);

  double best = 0.0;
  if (range) {
    if (range->boundedAbove)
      best = range->upperBound;
    else if (range->boundedBelow)
      best = range->lowerBound;
  }
  int64_t firstU = 0, lastU = 0, firstV = 0, lastV = 0;
  if (periodicU && bounded)
    periodShifts(projected.x, periodU, stretch.minPoint.x, stretch.maxPoint.x, firstU, lastU);
  if (periodicV && bounded)
    periodShifts(projected.y, periodV, stretch.minPoint.y, stretch.maxPoint.y, firstV, lastV);
  const bool searched = firstU <= lastU && firstV <= lastV;
  double bestSquared = std::numeric_limits<double>::max();
  if (searched) {
    double bestPlanar = std::numeric_limits<double>::max();
    KvGePoint2d bestUv = projected;
    bool found = false;
    for (int64_t ku = firstU; ku <= lastU && !found; ++ku) {
      for (int64_t kv = firstV; kv <= lastV; ++kv) {
        const KvGePoint2d candidate(projected.x + double(ku) * (periodicU ? periodU : 0.0),
                                    projected.y + double(kv) * (periodicV ? periodV : 0.0));
        const double t =
            range ? curve.paramOf(candidate, *range, tol) : curve.paramOf(candidate, tol);
        const KvGePoint2d onParamCurve = curve.evalPoint(t);
        const double planar = onParamCurve.distanceTo(candidate);
        if (planar < bestPlanar) {
          bestPlanar = planar;
          best = t;
          bestUv = onParamCurve;
        }
        if (planar < 1e-11) {
          found = true;
          break;
        }
      }
    }
    bestSquared = (surface.evalPoint(bestUv) - point).lengthSqrd();
  }
  const double limit = tol.equalVector * tol.equalVector;
  bool on = true;
  if (!searched || !(bestSquared < limit)) {
    on = searched && bestSquared < limit;
    const auto tryEnd = [&](double t, const KvGePoint2d& uv) {
      const double squared = (surface.evalPoint(uv) - point).lengthSqrd();
      if (!(squared < bestSquared)) return;
      bestSquared = squared;
      best = t;
      on = squared < limit;
    };
    if (range) {
      if (range->boundedBelow) tryEnd(range->lowerBound, curve.evalPoint(range->lowerBound));
      if (range->boundedAbove) tryEnd(range->upperBound, curve.evalPoint(range->upperBound));
    } else {
      KvGeParamInterval own;
      curve.getInterval(own);
      KvGePoint2d end;
      if (curve.startPointIfBounded(end)) tryEnd(own.lowerBound, end);
      if (curve.endPointIfBounded(end)) tryEnd(own.upperBound, end);
    }
  }
  if (onCurve) *onCurve = on;
  return best;
}

bool KvGeSurfaceCurve2dTo3dImpl::isOn(const KvGeCurve3d&, const KvGePoint3d& point, double& param,
                                      const KvGeTolerance& tol) const {
  bool on = false;
  param = searchParam(point, nullptr, &on, tol);
  return on;
}

double KvGeSurfaceCurve2dTo3dImpl::paramOf(const KvGeCurve3d&, const KvGePoint3d& point,
                                           const KvGeParamInterval* range,
                                           const KvGeTolerance& tol) const {
  return searchParam(point, range, nullptr, tol);
}

double KvGeSurfaceCurve2dTo3dImpl::paramOf(const KvGeCurve3d&, const KvGePoint3d& point,
                                           const KvGeTolerance& tol) const {
  return searchParam(point, nullptr, nullptr, tol);
}

bool KvGeSurfaceCurve2dTo3dImpl::isClosedLoop(const KvGeTolerance& tol) const {
  const KvGeParamInterval own = interval();
  if (!own.isBounded()) return false;
  return evalPoint(own.lowerBound).isEqualTo(evalPoint(own.upperBound), tol);
}

bool KvGeSurfaceCurve2dTo3dImpl::isDegenerate(int32_t& type, const KvGeTolerance& tol) const {
  KvGeParamInterval own = interval();
  double lower = 0.0, upper = 1.0;
  if (own.isBounded()) {
    lower = own.lowerBound;
    upper = own.upperBound;
  }
  const KvGePoint3d start = evalPoint(lower);
  static constexpr double kFractions[] = {0.3395766778, 0.5, 0.694827501, 1.0};
  // A straight parameter curve maps to one point everywhere once it does at one place off its
  // start: its image runs along a single parameter line.
  const int32_t tested = curve_ && curve_->isOfKind(kLinearEnt2d) ? 1 : 4;
  for (int32_t i = 0; i < tested; ++i) {
    const double f = kFractions[i];
    if (!evalPoint((1.0 - f) * lower + f * upper).isEqualTo(start, tol)) return false;
  }
  type = kPosition3d;
  return true;
}

double KvGeSurfaceCurve2dTo3dImpl::defaultDeviation() const {
  KvArray<KvGePoint3d> samples;
  sampleUniform(10, samples, nullptr);
  KvGeExtents3d box;
  for (int32_t i = 0; i < samples.length(); ++i)
    box.include(samples[i]);
  double side = 0.0;
  if (box.isValidExtents())
    for (int32_t k = 0; k < 3; ++k)
      side = std::max(side, box.maxPoint[k] - box.minPoint[k]);
  return std::max(side / 100.0, 5e-10);
}

void KvGeSurfaceCurve2dTo3dImpl::appendSamplePoints(double from, double to, double approxEps,
                                                    KvArray<KvGePoint3d>& points,
                                                    KvArray<double>* params) const {
  if (std::fabs(approxEps) <= 1e-10) approxEps = defaultDeviation();
  KvGeCurve3dImpl::appendSamplePoints(from, to, approxEps, points, params);
}
