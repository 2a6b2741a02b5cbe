#include "KvGeSurfaceCurve2dTo3d.h"

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurveOnSurfaceDerivatives.h"
#include "KvGeEntity2d.h"
#include "KvGeSurface.h"
#include "KvGeSurfaceCurve2dTo3dImpl.h"

KvGeSurfaceCurve2dTo3dImpl::KvGeSurfaceCurve2dTo3dImpl(KvGeEntity2d* curve, KvGeEntity3d* surface,
                                                       int32_t ownership) {
  const int32_t curveMode = ownership & 3;
  const int32_t surfaceMode = ownership & 12;
  if ((ownership & ~15) != 0 || curveMode == 0 || surfaceMode == 0) throw KvError(eInvalidInput);
  if (!curve || !surface) throw KvError(eNullPtr);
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
  std::unique_ptr<KvGeEntity2d> curve;
  std::unique_ptr<KvGeEntity3d> surface;
  if (other.ownsCurve_ && !(curve = other.curve_->copy())) throw KvError(eNullPtr);
  if (other.ownsSurface_ && !(surface = other.surface_->copy())) throw KvError(eNullPtr);
  release();
  curve_ = other.ownsCurve_ ? curve.release() : other.curve_;
  surface_ = other.ownsSurface_ ? surface.release() : other.surface_;
  ownsCurve_ = other.ownsCurve_;
  ownsSurface_ = other.ownsSurface_;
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
  if (count > 2) {
    kvgeErrorHandler(eNotImplementedYet);
    count = 2;
  }
  const auto* curve = static_cast<const KvGeCurve2d*>(curve_);
  const auto* surface = static_cast<const KvGeSurface*>(surface_);
  KvGeVector2d c[3];
  KvGePoint2d uv;
  curve->evaluate(uv, param, count, c + 1);
  c[0] = uv - KvGePoint2d::kOrigin;
  const int32_t order = count < 0 ? 0 : count;
  KvGeDerivativeMatrix s(order + 1, order + 1);
  kvgeSurfaceDerivativeMatrix(*surface, uv, order, s);
  kvgeComposeCurveOnSurfaceDerivatives(order, s, c, results);
}
