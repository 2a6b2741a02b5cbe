#include "KvGeRay2d.h"

#include "KvGeLine2dImpl.h"

KvGeRay2d::KvGeRay2d() : KvGeLinearEnt2d(new KvGeRay2dImpl) {}

KvGeRay2d::KvGeRay2d(const KvGeRay2d& other)
    : KvGeLinearEnt2d(new KvGeRay2dImpl(other.rayImpl())) {}

KvGeRay2d::KvGeRay2d(const KvGePoint2d& origin, const KvGeVector2d& direction)
    : KvGeLinearEnt2d(new KvGeRay2dImpl(origin, direction)) {}

KvGeRay2dImpl& KvGeRay2d::rayImpl() const {
  return *static_cast<KvGeRay2dImpl*>(implOfFamily(*this, kRay2d));
}

KvGeRay2d& KvGeRay2d::set(const KvGePoint2d& origin, const KvGeVector2d& direction) {
  rayImpl().set(origin, direction);
  return *this;
}

KvGeRay2d& KvGeRay2d::operator=(const KvGeRay2d& other) {
  KvGeEntity2dImpl* mine = impl();
  const KvGeEntity2dImpl* theirs = implOf(other);
  if (mine->kind() == kRay2d && theirs->kind() == kRay2d) {
    *static_cast<KvGeRay2dImpl*>(mine) = *static_cast<const KvGeRay2dImpl*>(theirs);
  } else {
    KvGeEntity2d::operator=(other);
  }
  return *this;
}
