#include "KvGeOffsetCurve2d.h"

#include "KvGeOffsetCurve2dImpl.h"

KvGeOffsetCurve2d::KvGeOffsetCurve2d(const KvGeCurve2d& baseCurve, double offsetDistance,
                                     bool makeCopy)
    : KvGeCurve2d(new KvGeOffsetCurve2dImpl(baseCurve, offsetDistance, makeCopy)) {}

KvGeOffsetCurve2d::KvGeOffsetCurve2d(const KvGeOffsetCurve2d& other)
    : KvGeCurve2d(new KvGeOffsetCurve2dImpl(implAs<KvGeOffsetCurve2dImpl>(other, kOffsetCurve2d))) {
}

KvGeOffsetCurve2d& KvGeOffsetCurve2d::operator=(const KvGeOffsetCurve2d& other) {
  assignSameKind<KvGeOffsetCurve2dImpl>(other, kOffsetCurve2d);
  return *this;
}

double KvGeOffsetCurve2d::offsetDistance() const {
  return implAs<KvGeOffsetCurve2dImpl>(*this, kOffsetCurve2d).offsetDistance();
}

const KvGeCurve2d* KvGeOffsetCurve2d::baseCurve() const {
  return implAs<KvGeOffsetCurve2dImpl>(*this, kOffsetCurve2d).baseCurve();
}

bool KvGeOffsetCurve2d::isParamReversed() const {
  return implAs<KvGeOffsetCurve2dImpl>(*this, kOffsetCurve2d).isParamReversed();
}

bool KvGeOffsetCurve2d::paramReversed() const {
  return implAs<KvGeOffsetCurve2dImpl>(*this, kOffsetCurve2d).paramReversed();
}

KvGeOffsetCurve2d& KvGeOffsetCurve2d::setParamReversed(bool reversed) {
  implAs<KvGeOffsetCurve2dImpl>(*this, kOffsetCurve2d).setParamReversed(reversed);
  return *this;
}

KvGeOffsetCurve2d& KvGeOffsetCurve2d::setBaseCurve(const KvGeCurve2d& baseCurve, bool makeCopy) {
  implAs<KvGeOffsetCurve2dImpl>(*this, kOffsetCurve2d).setBaseCurve(baseCurve, makeCopy);
  return *this;
}

KvGeOffsetCurve2d& KvGeOffsetCurve2d::setOffsetDistance(double offsetDistance) {
  implAs<KvGeOffsetCurve2dImpl>(*this, kOffsetCurve2d).setOffsetDistance(offsetDistance);
  return *this;
}

KvGeMatrix2d KvGeOffsetCurve2d::getTransformation() const {
  return implAs<KvGeOffsetCurve2dImpl>(*this, kOffsetCurve2d).transformation();
}

KvGeOffsetCurve2d& KvGeOffsetCurve2d::setTransformation(const KvGeMatrix2d& m) {
  implAs<KvGeOffsetCurve2dImpl>(*this, kOffsetCurve2d).setTransformation(m);
  return *this;
}
