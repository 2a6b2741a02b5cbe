#include "KvGePointOnCurve2d.h"

#include "KvGeCurve2d.h"
#include "KvGeEntityImpl.h"
#include "KvGeHeapPool.h"

// The bound curve and the parameter; a copy refers to the same curve.
class KvGePointOnCurve2dImpl : public KvGeEntity2dImpl,
                               public KvGePooledObject<KvGePointOnCurve2dImpl> {
 public:
  using KvGePooledObject<KvGePointOnCurve2dImpl>::operator new;
  using KvGePooledObject<KvGePointOnCurve2dImpl>::operator delete;

  KvGePointOnCurve2dImpl() = default;
  KvGePointOnCurve2dImpl(const KvGePointOnCurve2dImpl&) = default;
  KvGePointOnCurve2dImpl& operator=(const KvGePointOnCurve2dImpl&) = default;

  bool isOfKind(int32_t kind) const override {
    return kind == kPointOnCurve2d || kind == kPointEnt2d || KvGeEntity2dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kPointOnCurve2d; }
  KvGeEntity2dImpl* copy() const override { return new KvGePointOnCurve2dImpl(*this); }

  const KvGeCurve2d* curve = nullptr;
  double param = 0.0;
};

KvGePointOnCurve2d::KvGePointOnCurve2d() : KvGeEntity2d(new KvGePointOnCurve2dImpl) {}

KvGePointOnCurve2d::KvGePointOnCurve2d(const KvGeCurve2d& curve, double param)
    : KvGeEntity2d(new KvGePointOnCurve2dImpl) {
  pointImpl().curve = &curve;
  pointImpl().param = param;
}

KvGePointOnCurve2d::KvGePointOnCurve2d(const KvGePointOnCurve2d& other)
    : KvGeEntity2d(new KvGePointOnCurve2dImpl(other.pointImpl())) {}

KvGePointOnCurve2dImpl& KvGePointOnCurve2d::pointImpl() const {
  return *static_cast<KvGePointOnCurve2dImpl*>(implOfFamily(*this, kPointOnCurve2d));
}

const KvGeCurve2d* KvGePointOnCurve2d::curve() const { return pointImpl().curve; }

double KvGePointOnCurve2d::parameter() const { return pointImpl().param; }

KvGePointOnCurve2d& KvGePointOnCurve2d::setCurve(const KvGeCurve2d& curve) {
  pointImpl().curve = &curve;
  return *this;
}

KvGePointOnCurve2d& KvGePointOnCurve2d::setParameter(double param) {
  pointImpl().param = param;
  return *this;
}

KvGePoint2d KvGePointOnCurve2d::point() const {
  const KvGePointOnCurve2dImpl& data = pointImpl();
  if (!data.curve) {
    kvgeErrorHandler(eNullPtr);
    return KvGePoint2d::kOrigin;
  }
  return data.curve->evalPoint(data.param);
}

KvGePointOnCurve2d& KvGePointOnCurve2d::operator=(const KvGePointOnCurve2d& other) {
  if (impl()->kind() == kPointOnCurve2d && implOf(other)->kind() == kPointOnCurve2d) {
    pointImpl() = other.pointImpl();
  } else {
    KvGeEntity2d::operator=(other);
  }
  return *this;
}
