#include "KvGeBoundBlock2d.h"

#include "KvGeBoundBlockImpl.h"

KvGeBoundBlock2dImpl& KvGeBoundBlock2d::block() const {
  return implAs<KvGeBoundBlock2dImpl>(*this, kBoundBlock2d);
}

KvGeBoundBlock2d::KvGeBoundBlock2d() : KvGeEntity2d(new KvGeBoundBlock2dImpl) {}

KvGeBoundBlock2d::KvGeBoundBlock2d(const KvGePoint2d& point1, const KvGePoint2d& point2)
    : KvGeBoundBlock2d() {
  block().set(point1, point2);
}

KvGeBoundBlock2d::KvGeBoundBlock2d(const KvGePoint2d& base, const KvGeVector2d& side1,
                                   const KvGeVector2d& side2)
    : KvGeBoundBlock2d() {
  block().setParallelogram(base, side1, side2);
}

KvGeBoundBlock2d::KvGeBoundBlock2d(const KvGeBoundBlock2d& other)
    : KvGeEntity2d(implOf(other)->copy()) {}

KvGeBoundBlock2d& KvGeBoundBlock2d::operator=(const KvGeBoundBlock2d& other) {
  KvGeEntity2d::operator=(other);
  return *this;
}

void KvGeBoundBlock2d::minMaxCorners(KvGePoint2d& min, KvGePoint2d& max) const {
  block().minMaxCorners(min, max);
}

void KvGeBoundBlock2d::getBaseAndSides(KvGePoint2d& base, KvGeVector2d& side1,
                                       KvGeVector2d& side2) const {
  block().getBaseAndSides(base, side1, side2);
}

KvGeBoundBlock2d& KvGeBoundBlock2d::set(const KvGePoint2d& point1, const KvGePoint2d& point2) {
  block().set(point1, point2);
  return *this;
}

KvGeBoundBlock2d& KvGeBoundBlock2d::includePoint(const KvGePoint2d& point) {
  block().includePoint(point);
  return *this;
}

KvGeBoundBlock2d& KvGeBoundBlock2d::grow(double distance) {
  block().grow(distance);
  return *this;
}

bool KvGeBoundBlock2d::isBox() const { return block().isBox(); }

KvGeBoundBlock2d& KvGeBoundBlock2d::setBoxMode(bool box) {
  block().setBoxMode(box);
  return *this;
}
