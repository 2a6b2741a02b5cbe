#pragma once

#include "KvGeEntityImpl.h"
#include "KvGeHeapPool.h"
#include "KvGePoint3d.h"

// The data of every 3D linear entity: an origin and a direction as it was given; the unit
// direction is normalised on demand (a zero direction then reports eInvalidInput). Entities of
// this family are curves. Two are equal when they lie on one line.
class KvGeLinearEnt3dImpl : public KvGeEntity3dImpl {
 public:
  bool isOfKind(int32_t kind) const override {
    return kind == kLinearEnt3d || kind == kCurve3d || KvGeEntity3dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kLinearEnt3d; }
  bool isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const override;
  KvGeEntity3dImpl& transformBy(const KvGeMatrix3d& m) override;
  KvGeEntity3dImpl& moveBy(const KvGeVector3d& v) override;
  KvGeEntity3dImpl& rotateAbout(double angle, const KvGeVector3d& axis,
                                const KvGePoint3d& point) override;
  KvGeEntity3dImpl& reflectIn(const KvGePlane& plane) override;
  KvGeEntity3dImpl& scaleAbout(double factor, const KvGePoint3d& point) override;
  // Within tol.equalPoint of the unbounded line.
  bool isOn(const KvGeEntity3d& owner, const KvGePoint3d& point,
            const KvGeTolerance& tol) const override;

  const KvGePoint3d& originPoint() const { return origin_; }
  KvGeVector3d unitDirection() const { return direction_.unitCopy(); }
  const KvGeVector3d& direction() const { return direction_; }
  KvGeLinearEnt3dImpl& set(const KvGePoint3d& point, const KvGeVector3d& vector);
  KvGeLinearEnt3dImpl& set(const KvGePoint3d& p1, const KvGePoint3d& p2) {
    return set(p1, p2 - p1);
  }

  double distanceTo(const KvGePoint3d& point) const;
  bool isParallelTo(const KvGeLinearEnt3dImpl& other, const KvGeTolerance& tol) const;
  // The single common point of two unbounded lines: false when they are parallel or pass each
  // other farther apart than tol.equalPoint. Bounded entities report eNotImplementedYet.
  bool intersectWith(const KvGeLinearEnt3dImpl& other, KvGePoint3d& point,
                     const KvGeTolerance& tol) const;

 protected:
  KvGeLinearEnt3dImpl() = default;
  KvGeLinearEnt3dImpl(const KvGePoint3d& origin, const KvGeVector3d& direction)
      : origin_(origin), direction_(direction) {}
  KvGeLinearEnt3dImpl(const KvGeLinearEnt3dImpl&) = default;
  KvGeLinearEnt3dImpl& operator=(const KvGeLinearEnt3dImpl&) = default;

 private:
  KvGePoint3d origin_;
  KvGeVector3d direction_ = KvGeVector3d::kXAxis;
};

// The unbounded line (kind kLine3d).
class KvGeLine3dImpl : public KvGeLinearEnt3dImpl, public KvGePooledObject<KvGeLine3dImpl> {
 public:
  using KvGePooledObject<KvGeLine3dImpl>::operator new;
  using KvGePooledObject<KvGeLine3dImpl>::operator delete;

  // The x axis.
  KvGeLine3dImpl() = default;
  KvGeLine3dImpl(const KvGePoint3d& origin, const KvGeVector3d& direction)
      : KvGeLinearEnt3dImpl(origin, direction) {}
  // The unbounded line through any linear entity.
  explicit KvGeLine3dImpl(const KvGeLinearEnt3dImpl& linear) : KvGeLinearEnt3dImpl(linear) {}
  KvGeLine3dImpl(const KvGeLine3dImpl&) = default;
  KvGeLine3dImpl& operator=(const KvGeLine3dImpl&) = default;

  bool isOfKind(int32_t kind) const override {
    return kind == kLine3d || KvGeLinearEnt3dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kLine3d; }
  KvGeEntity3dImpl* copy() const override { return new KvGeLine3dImpl(*this); }
};
