#include "KvGePosition3d.h"

#include "KvGePointOnImpl.h"

bool KvGePosition3dImpl::isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const {
  if (other.kind() != kPosition3d) return false;
  return point_.isEqualTo(static_cast<const KvGePosition3dImpl&>(other).point_, tol);
}

KvGePosition3d::KvGePosition3d() : KvGeEntity3d(new KvGePosition3dImpl) {}

KvGePosition3d::KvGePosition3d(const KvGePoint3d& point)
    : KvGeEntity3d(new KvGePosition3dImpl(point)) {}

KvGePosition3d::KvGePosition3d(double x, double y, double z)
    : KvGePosition3d(KvGePoint3d(x, y, z)) {}

KvGePosition3d::KvGePosition3d(const KvGePosition3d& other)
    : KvGeEntity3d(
          new KvGePosition3dImpl(implAs<KvGePosition3dImpl>(other, kPosition3d).point3d())) {}

KvGePosition3d& KvGePosition3d::operator=(const KvGePosition3d& other) {
  KvGeEntity3d::operator=(other);
  return *this;
}

KvGePoint3d KvGePosition3d::point3d() const {
  return implAs<KvGePosition3dImpl>(*this, kPosition3d).point3d();
}

KvGePosition3d& KvGePosition3d::set(const KvGePoint3d& point) {
  implAs<KvGePosition3dImpl>(*this, kPosition3d).set(point);
  return *this;
}
