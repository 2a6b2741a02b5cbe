#include "KvGeOffsetCurve3d.h"

#include "KvGeCurveWrappersImpl.h"

KvGeOffsetCurve3d::KvGeOffsetCurve3d() : KvGeCurve3d(new KvGeOffsetCurve3dImpl) {}

KvGeOffsetCurve3d::KvGeOffsetCurve3d(const KvGeCurve3d& baseCurve, const KvGeVector3d& planeNormal,
                                     double offsetDistance, bool makeCopy)
    : KvGeCurve3d(new KvGeOffsetCurve3dImpl(baseCurve, planeNormal, offsetDistance, makeCopy)) {}

KvGeOffsetCurve3d::KvGeOffsetCurve3d(const KvGeOffsetCurve3d& other)
    : KvGeCurve3d(new KvGeOffsetCurve3dImpl(implAs<KvGeOffsetCurve3dImpl>(other, kOffsetCurve3d))) {
}

KvGeOffsetCurve3d& KvGeOffsetCurve3d::operator=(const KvGeOffsetCurve3d& other) {
  KvGeEntity3d::operator=(other);
  return *this;
}

KvGeVector3d KvGeOffsetCurve3d::offsetNormal() const {
  return implAs<KvGeOffsetCurve3dImpl>(*this, kOffsetCurve3d).offsetNormal();
}

double KvGeOffsetCurve3d::offsetDistance() const {
  return implAs<KvGeOffsetCurve3dImpl>(*this, kOffsetCurve3d).offsetDistance();
}

const KvGeEntity3d* KvGeOffsetCurve3d::baseCurve() const {
  return implAs<KvGeOffsetCurve3dImpl>(*this, kOffsetCurve3d).baseCurve();
}

bool KvGeOffsetCurve3d::isParamReversed() const {
  return implAs<KvGeOffsetCurve3dImpl>(*this, kOffsetCurve3d).isParamReversed();
}

KvGeOffsetCurve3d& KvGeOffsetCurve3d::setNormal(const KvGeVector3d& normal) {
  implAs<KvGeOffsetCurve3dImpl>(*this, kOffsetCurve3d).setNormal(normal);
  return *this;
}

KvGeOffsetCurve3d& KvGeOffsetCurve3d::setOffset(double distance) {
  implAs<KvGeOffsetCurve3dImpl>(*this, kOffsetCurve3d).setOffset(distance);
  return *this;
}

KvGeOffsetCurve3d& KvGeOffsetCurve3d::setBase(const KvGeCurve3d& curve, bool makeCopy) {
  implAs<KvGeOffsetCurve3dImpl>(*this, kOffsetCurve3d).setBase(curve, makeCopy);
  return *this;
}

KvGeMatrix3d KvGeOffsetCurve3d::transformMatrix() const {
  return implAs<KvGeOffsetCurve3dImpl>(*this, kOffsetCurve3d).transformMatrix();
}

KvGeOffsetCurve3d& KvGeOffsetCurve3d::setParamReversed(bool reversed) {
  implAs<KvGeOffsetCurve3dImpl>(*this, kOffsetCurve3d).setParamReversed(reversed);
  return *this;
}

KvGeOffsetCurve3d& KvGeOffsetCurve3d::setTransformMatrix(const KvGeMatrix3d& m) {
  implAs<KvGeOffsetCurve3dImpl>(*this, kOffsetCurve3d).setTransformMatrix(m);
  return *this;
}
