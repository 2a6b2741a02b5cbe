#pragma once

#include "KvGeEntityImpl.h"
#include "KvGeHeapPool.h"
#include "KvGePoint2d.h"

// The data of every 2D linear entity: an origin and a direction as it was given; the unit
// direction is normalised on demand (a zero direction then reports eInvalidInput). Entities of
// this family are curves. Two are equal when they lie on one line.
class KvGeLinearEnt2dImpl : public KvGeEntity2dImpl {
 public:
  bool isOfKind(int32_t kind) const override {
    return kind == kLinearEnt2d || kind == kCurve2d || KvGeEntity2dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kLinearEnt2d; }
  bool isEqualTo(const KvGeEntity2dImpl& other, const KvGeTolerance& tol) const override;
  KvGeEntity2dImpl& transformBy(const KvGeMatrix2d& m) override;
  KvGeEntity2dImpl& moveBy(const KvGeVector2d& v) override;
  KvGeEntity2dImpl& rotateAbout(double angle, const KvGePoint2d& point) override;
  KvGeEntity2dImpl& reflectIn(const KvGeLine2d& line) override;
  KvGeEntity2dImpl& scaleAbout(double factor, const KvGePoint2d& point) override;
  // Within tol.equalPoint of the unbounded line.
  bool isOn(const KvGeEntity2d& owner, const KvGePoint2d& point,
            const KvGeTolerance& tol) const override;

  const KvGePoint2d& originPoint() const { return origin_; }
  KvGeVector2d unitDirection() const { return direction_.unitCopy(); }
  const KvGeVector2d& direction() const { return direction_; }
  KvGeLinearEnt2dImpl& set(const KvGePoint2d& point, const KvGeVector2d& vector);
  KvGeLinearEnt2dImpl& set(const KvGePoint2d& p1, const KvGePoint2d& p2) {
    return set(p1, p2 - p1);
  }

  double distanceTo(const KvGePoint2d& point) const;
  // Unit directions equal or opposite within t.
  bool isParallelTo(const KvGeLinearEnt2dImpl& other, double t) const;
  // The single common point of two unbounded lines: false when their directions are parallel
  // within tol.equalVector. Bounded entities report eNotImplementedYet.
  bool intersectWith(const KvGeLinearEnt2dImpl& other, KvGePoint2d& point,
                     const KvGeTolerance& tol) const;
  // The direction of the line through a point perpendicular to this entity: (d.y, -d.x) of the
  // unit direction d.
  KvGeVector2d perpendicularDirection() const;

 protected:
  KvGeLinearEnt2dImpl() = default;
  KvGeLinearEnt2dImpl(const KvGePoint2d& origin, const KvGeVector2d& direction)
      : origin_(origin), direction_(direction) {}
  KvGeLinearEnt2dImpl(const KvGeLinearEnt2dImpl&) = default;
  KvGeLinearEnt2dImpl& operator=(const KvGeLinearEnt2dImpl&) = default;

 private:
  KvGePoint2d origin_;
  KvGeVector2d direction_ = KvGeVector2d::kXAxis;
};

// The unbounded line (kind kLine2d).
class KvGeLine2dImpl : public KvGeLinearEnt2dImpl, public KvGePooledObject<KvGeLine2dImpl> {
 public:
  using KvGePooledObject<KvGeLine2dImpl>::operator new;
  using KvGePooledObject<KvGeLine2dImpl>::operator delete;

  // The x axis.
  KvGeLine2dImpl() = default;
  KvGeLine2dImpl(const KvGePoint2d& origin, const KvGeVector2d& direction)
      : KvGeLinearEnt2dImpl(origin, direction) {}
  // The unbounded line through any linear entity.
  explicit KvGeLine2dImpl(const KvGeLinearEnt2dImpl& linear) : KvGeLinearEnt2dImpl(linear) {}
  KvGeLine2dImpl(const KvGeLine2dImpl&) = default;
  KvGeLine2dImpl& operator=(const KvGeLine2dImpl&) = default;

  bool isOfKind(int32_t kind) const override {
    return kind == kLine2d || KvGeLinearEnt2dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kLine2d; }
  KvGeEntity2dImpl* copy() const override { return new KvGeLine2dImpl(*this); }
};
