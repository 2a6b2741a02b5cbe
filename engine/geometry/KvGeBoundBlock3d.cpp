#include "KvGeBoundBlock3d.h"

#include "KvGeBoundBlockImpl.h"

KvGeBoundBlock3d::KvGeBoundBlock3d() : KvGeEntity3d(new KvGeBoundBlock3dImpl) {}

KvGeBoundBlock3d::KvGeBoundBlock3d(const KvGeBoundBlock3d& other)
    : KvGeEntity3d(implOf(other)->copy()) {}

KvGeBoundBlock3d::KvGeBoundBlock3d(const KvGePoint3d& point1, const KvGePoint3d& point2)
    : KvGeBoundBlock3d() {
  implAs<KvGeBoundBlock3dImpl>(*this, kBoundBlock3d).set(point1, point2);
}

KvGeBoundBlock3d::KvGeBoundBlock3d(const KvGePoint3d& base, const KvGeVector3d& edge1,
                                   const KvGeVector3d& edge2, const KvGeVector3d& edge3)
    : KvGeBoundBlock3d() {
  implAs<KvGeBoundBlock3dImpl>(*this, kBoundBlock3d).setParallelepiped(base, edge1, edge2, edge3);
}

KvGeBoundBlock3d& KvGeBoundBlock3d::operator=(const KvGeBoundBlock3d& other) {
  assignSameKind<KvGeBoundBlock3dImpl>(other, kBoundBlock3d);
  return *this;
}

KvGePoint3d KvGeBoundBlock3d::lowerCorner() const {
  return implAs<KvGeBoundBlock3dImpl>(*this, kBoundBlock3d).lowerCorner();
}
KvGePoint3d KvGeBoundBlock3d::upperCorner() const {
  return implAs<KvGeBoundBlock3dImpl>(*this, kBoundBlock3d).upperCorner();
}
KvGePoint3d KvGeBoundBlock3d::centerPoint() const {
  return implAs<KvGeBoundBlock3dImpl>(*this, kBoundBlock3d).centerPoint();
}
void KvGeBoundBlock3d::getBaseAndEdges(KvGePoint3d& base, KvGeVector3d& edge1, KvGeVector3d& edge2,
                                       KvGeVector3d& edge3) const {
  implAs<KvGeBoundBlock3dImpl>(*this, kBoundBlock3d).getBaseAndEdges(base, edge1, edge2, edge3);
}

KvGeBoundBlock3d& KvGeBoundBlock3d::setParallelepiped(const KvGePoint3d& base,
                                                      const KvGeVector3d& edge1,
                                                      const KvGeVector3d& edge2,
                                                      const KvGeVector3d& edge3) {
  implAs<KvGeBoundBlock3dImpl>(*this, kBoundBlock3d).setParallelepiped(base, edge1, edge2, edge3);
  return *this;
}

KvGeBoundBlock3d& KvGeBoundBlock3d::set(const KvGePoint3d& point1, const KvGePoint3d& point2) {
  implAs<KvGeBoundBlock3dImpl>(*this, kBoundBlock3d).set(point1, point2);
  return *this;
}

KvGeBoundBlock3d& KvGeBoundBlock3d::includePoint(const KvGePoint3d& point) {
  implAs<KvGeBoundBlock3dImpl>(*this, kBoundBlock3d).includePoint(point);
  return *this;
}

KvGeBoundBlock3d& KvGeBoundBlock3d::enlargeBy(double distance) {
  implAs<KvGeBoundBlock3dImpl>(*this, kBoundBlock3d).enlargeBy(distance);
  return *this;
}

bool KvGeBoundBlock3d::isApartFrom(const KvGeBoundBlock3d& other, const KvGeTolerance& tol) const {
  return implAs<KvGeBoundBlock3dImpl>(*this, kBoundBlock3d)
      .isApartFrom(implAs<KvGeBoundBlock3dImpl>(other, kBoundBlock3d), tol);
}

bool KvGeBoundBlock3d::isBox() const {
  return implAs<KvGeBoundBlock3dImpl>(*this, kBoundBlock3d).isBox();
}

KvGeBoundBlock3d& KvGeBoundBlock3d::setBoxMode(bool box) {
  implAs<KvGeBoundBlock3dImpl>(*this, kBoundBlock3d).setBoxMode(box);
  return *this;
}
