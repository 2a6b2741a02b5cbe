#include "KvGeBoundBlock2d.h"

#include "KvGeBoundBlockImpl.h"

KvGeBoundBlock2d::KvGeBoundBlock2d() : KvGeEntity2d(new KvGeBoundBlock2dImpl) {}

KvGeBoundBlock2d::KvGeBoundBlock2d(const KvGePoint2d& point1, const KvGePoint2d& point2)
    : KvGeBoundBlock2d() {
  implAs<KvGeBoundBlock2dImpl>(*this, kBoundBlock2d).setCorners(point1, point2);
}

KvGeBoundBlock2d::KvGeBoundBlock2d(const KvGePoint2d& base, const KvGeVector2d& edge1,
                                   const KvGeVector2d& edge2)
    : KvGeBoundBlock2d() {
  implAs<KvGeBoundBlock2dImpl>(*this, kBoundBlock2d).setParallelogram(base, edge1, edge2);
}

KvGeBoundBlock2d::KvGeBoundBlock2d(const KvGeBoundBlock2d& other)
    : KvGeEntity2d(implOf(other)->copy()) {}

KvGeBoundBlock2d& KvGeBoundBlock2d::operator=(const KvGeBoundBlock2d& other) {
  KvGeEntity2d::operator=(other);
  return *this;
}

void KvGeBoundBlock2d::cornerPoints(KvGePoint2d& lower, KvGePoint2d& upper) const {
  implAs<KvGeBoundBlock2dImpl>(*this, kBoundBlock2d).cornerPoints(lower, upper);
}

void KvGeBoundBlock2d::getBaseAndEdges(KvGePoint2d& base, KvGeVector2d& edge1,
                                       KvGeVector2d& edge2) const {
  implAs<KvGeBoundBlock2dImpl>(*this, kBoundBlock2d).getBaseAndEdges(base, edge1, edge2);
}

KvGeBoundBlock2d& KvGeBoundBlock2d::setCorners(const KvGePoint2d& point1,
                                               const KvGePoint2d& point2) {
  implAs<KvGeBoundBlock2dImpl>(*this, kBoundBlock2d).setCorners(point1, point2);
  return *this;
}

KvGeBoundBlock2d& KvGeBoundBlock2d::includePoint(const KvGePoint2d& point) {
  implAs<KvGeBoundBlock2dImpl>(*this, kBoundBlock2d).includePoint(point);
  return *this;
}

KvGeBoundBlock2d& KvGeBoundBlock2d::enlargeBy(double distance) {
  implAs<KvGeBoundBlock2dImpl>(*this, kBoundBlock2d).enlargeBy(distance);
  return *this;
}

bool KvGeBoundBlock2d::isAxisAligned() const {
  return implAs<KvGeBoundBlock2dImpl>(*this, kBoundBlock2d).isAxisAligned();
}

KvGeBoundBlock2d& KvGeBoundBlock2d::setAxisAligned(bool box) {
  implAs<KvGeBoundBlock2dImpl>(*this, kBoundBlock2d).setAxisAligned(box);
  return *this;
}
