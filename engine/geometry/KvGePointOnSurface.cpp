#include "KvGePointOnSurface.h"

#include <cmath>

#include "KvError.h"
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

KvGePointOnSurface::KvGePointOnSurface() : KvGeEntity3d(new KvGePointOnSurfaceImpl) {}

KvGePointOnSurface::KvGePointOnSurface(const KvGePointOnSurface& other)
    : KvGeEntity3d(new KvGePointOnSurfaceImpl(surfacePoint(other, implOf(other)))) {}

KvGePointOnSurface& KvGePointOnSurface::operator=(const KvGePointOnSurface& other) {
  KvGeEntity3d::operator=(other);
  return *this;
}

KvGePoint2d KvGePointOnSurface::uvParameter() const {
  return surfacePoint(*this, impl()).uvParameter();
}

KvGePointOnSurface& KvGePointOnSurface::attachSurface(const KvGeSurface& surface) {
  surfacePoint(*this, impl()).attachSurface(&surface);
  return *this;
}

KvGePointOnSurface& KvGePointOnSurface::setUvParameter(const KvGePoint2d& uv) {
  surfacePoint(*this, impl()).setUvParameter(uv);
  return *this;
}

const KvGeSurface* KvGePointOnSurface::surface() const {
  return surfacePoint(*this, impl()).surface();
}

KvGePoint3d KvGePointOnSurface::point() const {
  const KvGePointOnSurfaceImpl& mine = surfacePoint(*this, impl());
  if (!mine.surface()) throw KvError(eNullPtr);
  return mine.surface()->evalPoint(mine.uvParameter());
}
