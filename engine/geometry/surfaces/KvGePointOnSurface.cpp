#include "KvGePointOnSurface.h"

#include <cmath>

#include "KvError.h"
#include "KvGeNotImplemented.h"
#include "KvGePointOnImpl.h"
#include "KvGeSurface.h"

namespace {

KvGePointOnSurfaceImpl& surfacePoint(const KvGeEntity3d&, KvGeEntity3dImpl* impl) {
  if (!impl || impl->kind() != kPointOnSurface) throw KvError(eNotThatKindOfClass);
  return *static_cast<KvGePointOnSurfaceImpl*>(impl);
}

}  // namespace

bool KvGePointOnSurfaceImpl::isEqualTo(const KvGeEntity3dImpl& other,
                                       const KvGeTolerance& tol) const {
  if (other.kind() != kPointOnSurface) return false;
  const auto& that = static_cast<const KvGePointOnSurfaceImpl&>(other);
  if (uv_.distanceTo(that.uv_) > tol.equalPoint) return false;
  // A detached point has no surface to compare.
  if (!surface_ || !that.surface_) return false;
  // The surfaces compare with the library's default tolerance whatever was passed.
  return surface_->isEqualTo(*that.surface_, kvgeDefaultTolerance);
}

KvGeVector3d KvGePointOnSurfaceImpl::normal() const {
  kvgeRaiseNotImplemented(u"KvGePointOnSurfaceImpl::normal", kind());
  return KvGeVector3d(0, 0, 0);
}

KvGeVector3d KvGePointOnSurfaceImpl::uDeriv(int32_t) const {
  kvgeRaiseNotImplemented(u"KvGePointOnSurfaceImpl::uDeriv", kind());
  return KvGeVector3d(0, 0, 0);
}

KvGeVector3d KvGePointOnSurfaceImpl::vDeriv(int32_t) const {
  kvgeRaiseNotImplemented(u"KvGePointOnSurfaceImpl::vDeriv", kind());
  return KvGeVector3d(0, 0, 0);
}

KvGeVector3d KvGePointOnSurfaceImpl::mixedPartial() const {
  kvgeRaiseNotImplemented(u"KvGePointOnSurfaceImpl::mixedPartial", kind());
  return KvGeVector3d(0, 0, 0);
}

KvGeVector3d KvGePointOnSurfaceImpl::tangentVector(const KvGeVector2d&) const {
  kvgeRaiseNotImplemented(u"KvGePointOnSurfaceImpl::tangentVector", kind());
  return KvGeVector3d(0, 0, 0);
}

KvGeVector2d KvGePointOnSurfaceImpl::inverseTangentVector(const KvGeVector3d&) const {
  kvgeRaiseNotImplemented(u"KvGePointOnSurfaceImpl::inverseTangentVector", kind());
  return KvGeVector2d(0, 0);
}

KvGePointOnSurface::KvGePointOnSurface() : KvGeEntity3d(new KvGePointOnSurfaceImpl) {}

KvGePointOnSurface::KvGePointOnSurface(const KvGePointOnSurface& other)
    : KvGeEntity3d(new KvGePointOnSurfaceImpl(surfacePoint(other, implOf(other)))) {}

KvGePointOnSurface& KvGePointOnSurface::operator=(const KvGePointOnSurface& other) {
  KvGeEntity3d::operator=(other);
  return *this;
}

KvGePoint2d KvGePointOnSurface::parameter() const {
  return surfacePoint(*this, impl()).parameter();
}

KvGePointOnSurface& KvGePointOnSurface::setSurface(const KvGeSurface* surface) {
  surfacePoint(*this, impl()).setSurface(surface);
  return *this;
}

KvGePointOnSurface& KvGePointOnSurface::setParameter(const KvGePoint2d& uv) {
  surfacePoint(*this, impl()).setParameter(uv);
  return *this;
}

KvGePoint2d KvGePointOnSurface::uvParameter() const { return parameter(); }

KvGePointOnSurface& KvGePointOnSurface::attachSurface(const KvGeSurface& surface) {
  return setSurface(&surface);
}

KvGePointOnSurface& KvGePointOnSurface::setUvParameter(const KvGePoint2d& uv) {
  return setParameter(uv);
}

const KvGeSurface* KvGePointOnSurface::surface() const {
  return surfacePoint(*this, impl()).surface();
}

KvGePoint3d KvGePointOnSurfaceImpl::point() const {
  if (!surface_) {
    kvgeErrorHandler(eNotInitializedYet);
    return KvGePoint3d::kOrigin;
  }
  return surface_->evalPoint(uv_);
}

KvGePoint3d KvGePointOnSurface::point() const { return surfacePoint(*this, impl()).point(); }

KvGePoint3d KvGePointOnSurface::point(const KvGeSurface& surface, const KvGePoint2d& uv) {
  attachSurface(surface);
  return point(uv);
}

KvGePoint3d KvGePointOnSurface::point(const KvGePoint2d& uv) {
  setUvParameter(uv);
  return point();
}

KvGeVector3d KvGePointOnSurface::normal() const { return surfacePoint(*this, impl()).normal(); }

KvGeVector3d KvGePointOnSurface::normal(const KvGeSurface& surface, const KvGePoint2d& uv) {
  attachSurface(surface);
  return normal(uv);
}

KvGeVector3d KvGePointOnSurface::normal(const KvGePoint2d& uv) {
  setUvParameter(uv);
  return normal();
}

KvGeVector3d KvGePointOnSurface::uDeriv(int32_t order) const {
  return surfacePoint(*this, impl()).uDeriv(order);
}

KvGeVector3d KvGePointOnSurface::uDeriv(int32_t order, const KvGeSurface& surface,
                                        const KvGePoint2d& uv) {
  attachSurface(surface);
  return uDeriv(order, uv);
}

KvGeVector3d KvGePointOnSurface::uDeriv(int32_t order, const KvGePoint2d& uv) {
  setUvParameter(uv);
  return uDeriv(order);
}

KvGeVector3d KvGePointOnSurface::vDeriv(int32_t order) const {
  return surfacePoint(*this, impl()).vDeriv(order);
}

KvGeVector3d KvGePointOnSurface::vDeriv(int32_t order, const KvGeSurface& surface,
                                        const KvGePoint2d& uv) {
  attachSurface(surface);
  return vDeriv(order, uv);
}

KvGeVector3d KvGePointOnSurface::vDeriv(int32_t order, const KvGePoint2d& uv) {
  setUvParameter(uv);
  return vDeriv(order);
}

KvGeVector3d KvGePointOnSurface::mixedPartial() const {
  return surfacePoint(*this, impl()).mixedPartial();
}

KvGeVector3d KvGePointOnSurface::mixedPartial(const KvGeSurface& surface, const KvGePoint2d& uv) {
  attachSurface(surface);
  return mixedPartial(uv);
}

KvGeVector3d KvGePointOnSurface::mixedPartial(const KvGePoint2d& uv) {
  setUvParameter(uv);
  return mixedPartial();
}

KvGeVector3d KvGePointOnSurface::tangentVector(const KvGeVector2d& paramVector) const {
  return surfacePoint(*this, impl()).tangentVector(paramVector);
}

KvGeVector3d KvGePointOnSurface::tangentVector(const KvGeVector2d& paramVector,
                                               const KvGeSurface& surface, const KvGePoint2d& uv) {
  attachSurface(surface);
  return tangentVector(paramVector, uv);
}

KvGeVector3d KvGePointOnSurface::tangentVector(const KvGeVector2d& paramVector,
                                               const KvGePoint2d& uv) {
  setUvParameter(uv);
  return tangentVector(paramVector);
}

KvGeVector2d KvGePointOnSurface::inverseTangentVector(const KvGeVector3d& spaceVector) const {
  return surfacePoint(*this, impl()).inverseTangentVector(spaceVector);
}

KvGeVector2d KvGePointOnSurface::inverseTangentVector(const KvGeVector3d& spaceVector,
                                                      const KvGeSurface& surface,
                                                      const KvGePoint2d& uv) {
  attachSurface(surface);
  return inverseTangentVector(spaceVector, uv);
}

KvGeVector2d KvGePointOnSurface::inverseTangentVector(const KvGeVector3d& spaceVector,
                                                      const KvGePoint2d& uv) {
  setUvParameter(uv);
  return inverseTangentVector(spaceVector);
}
