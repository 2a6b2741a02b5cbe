#include "KvGeBoundBlock3d.h"

#include "KvGeBoundBlockImpl.h"

KvGeBoundBlock3dImpl& KvGeBoundBlock3d::block() const {
  return implAs<KvGeBoundBlock3dImpl>(*this, kBoundBlock3d);
}

KvGeBoundBlock3d::KvGeBoundBlock3d() : KvGeEntity3d(new KvGeBoundBlock3dImpl) {}

KvGeBoundBlock3d::KvGeBoundBlock3d(const KvGeBoundBlock3d& other)
    : KvGeEntity3d(implOf(other)->copy()) {}

KvGeBoundBlock3d::KvGeBoundBlock3d(const KvGePoint3d& point1, const KvGePoint3d& point2)
    : KvGeEntity3d(new KvGeBoundBlock3dImpl(point1, point2)) {}

KvGeBoundBlock3d::KvGeBoundBlock3d(const KvGePoint3d& base, const KvGeVector3d& side1,
                                   const KvGeVector3d& side2, const KvGeVector3d& side3)
    : KvGeBoundBlock3d() {
  block().setParallelepiped(base, side1, side2, side3);
}

KvGeBoundBlock3d& KvGeBoundBlock3d::operator=(const KvGeBoundBlock3d& other) {
  assignSameKind<KvGeBoundBlock3dImpl>(other, kBoundBlock3d);
  return *this;
}

void KvGeBoundBlock3d::minMaxCorners(KvGePoint3d& min, KvGePoint3d& max) const {
  block().minMaxCorners(min, max);
}
KvGePoint3d KvGeBoundBlock3d::lowerCorner() const { return block().lowerCorner(); }
KvGePoint3d KvGeBoundBlock3d::upperCorner() const { return block().upperCorner(); }
KvGePoint3d KvGeBoundBlock3d::center() const { return block().center(); }
void KvGeBoundBlock3d::getBaseAndSides(KvGePoint3d& base, KvGeVector3d& side1, KvGeVector3d& side2,
                                       KvGeVector3d& side3) const {
  block().getBaseAndSides(base, side1, side2, side3);
}

KvGeBoundBlock3d& KvGeBoundBlock3d::setParallelepiped(const KvGePoint3d& base,
                                                      const KvGeVector3d& side1,
                                                      const KvGeVector3d& side2,
                                                      const KvGeVector3d& side3) {
  block().setParallelepiped(base, side1, side2, side3);
  return *this;
}

KvGeBoundBlock3d& KvGeBoundBlock3d::set(const KvGePoint3d& point1, const KvGePoint3d& point2) {
  block().set(point1, point2);
  return *this;
}

KvGeBoundBlock3d& KvGeBoundBlock3d::includePoint(const KvGePoint3d& point) {
  block().includePoint(point);
  return *this;
}

KvGeBoundBlock3d& KvGeBoundBlock3d::grow(double distance) {
  block().grow(distance);
  return *this;
}

bool KvGeBoundBlock3d::containsPoint(const KvGePoint3d& point, const KvGeTolerance& tol) const {
  return block().containsPoint(point, tol);
}

bool KvGeBoundBlock3d::isApartFrom(const KvGeBoundBlock3d& other, const KvGeTolerance& tol) const {
  return block().isApartFrom(other.block(), tol);
}

bool KvGeBoundBlock3d::isBox() const { return block().isBox(); }

KvGeBoundBlock3d& KvGeBoundBlock3d::setBoxMode(bool box) {
  block().setBoxMode(box);
  return *this;
}
