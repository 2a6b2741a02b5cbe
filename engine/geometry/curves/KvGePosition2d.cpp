#include "KvGePosition2d.h"

#include "KvGeHeapPool.h"
#include "KvGePointEntImpl.h"

namespace {

// It cannot be moved: the entity base reports transformBy as not implemented.
class KvGePosition2dImpl : public KvGePointEnt2dImpl, public KvGePooledObject<KvGePosition2dImpl> {
 public:
  using KvGePooledObject<KvGePosition2dImpl>::operator new;
  using KvGePooledObject<KvGePosition2dImpl>::operator delete;

  KvGePosition2dImpl() = default;
  explicit KvGePosition2dImpl(const KvGePoint2d& point) : point_(point) {}
  KvGePosition2dImpl(const KvGePosition2dImpl&) = default;
  KvGePosition2dImpl& operator=(const KvGePosition2dImpl&) = default;

  bool isOfKind(int32_t kind) const override {
    return kind == kPosition2d || KvGePointEnt2dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kPosition2d; }
  KvGeEntity2dImpl* copy() const override { return new KvGePosition2dImpl(*this); }
  // Other positions within tol.equalPoint.
  bool isEqualTo(const KvGeEntity2dImpl& other, const KvGeTolerance& tol) const override {
    if (other.kind() != kPosition2d) return false;
    return point_.isEqualTo(static_cast<const KvGePosition2dImpl&>(other).point_, tol);
  }

  // The stored point, as the 3D position answers: a curve that collapsed to this position hands
  // out where it collapsed.
  KvGePoint2d point2d() const override { return point_; }
  KvGePosition2dImpl& setXY(double x, double y) {
    point_ = KvGePoint2d(x, y);
    return *this;
  }
  KvGePosition2dImpl& set(const KvGePoint2d& point) {
    point_ = point;
    return *this;
  }

 private:
  KvGePoint2d point_;
};

}  // namespace

KvGePosition2d::KvGePosition2d() : KvGeEntity2d(new KvGePosition2dImpl) {}

KvGePosition2d::KvGePosition2d(const KvGePoint2d& point)
    : KvGeEntity2d(new KvGePosition2dImpl(point)) {}

KvGePosition2d::KvGePosition2d(double x, double y) : KvGePosition2d(KvGePoint2d(x, y)) {}

KvGePosition2d::KvGePosition2d(const KvGePosition2d& other)
    : KvGeEntity2d(
          new KvGePosition2dImpl(implAs<KvGePosition2dImpl>(other, kPosition2d).point2d())) {}

KvGePosition2d& KvGePosition2d::operator=(const KvGePosition2d& other) {
  KvGeEntity2d::operator=(other);
  return *this;
}

KvGePoint2d KvGePosition2d::point2d() const {
  return implAs<KvGePosition2dImpl>(*this, kPosition2d).point2d();
}

KvGePosition2d& KvGePosition2d::set(const KvGePoint2d& point) {
  implAs<KvGePosition2dImpl>(*this, kPosition2d).set(point);
  return *this;
}

KvGePosition2d& KvGePosition2d::set(double x, double y) {
  implAs<KvGePosition2dImpl>(*this, kPosition2d).setXY(x, y);
  return *this;
}
