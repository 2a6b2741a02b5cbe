#ifndef KV_GE_LINE2D_IMPL_H
#define KV_GE_LINE2D_IMPL_H

#include <memory>
#include <vector>

#include "KvGeCurve2dImpl.h"
#include "KvGeHeapPool.h"
#include "KvGePoint2d.h"

class KvGeCurve3dImpl;

// The data of every 2D linear entity: an origin and a direction as it was given; the unit
// direction is normalised on demand (a zero direction then reports eInvalidInput). The point of
// parameter t is origin + t * direction; the parameter range is the concrete class's. Two are
// equal when they lie on one line (segments and rays also compare their ranges).
class KvGeLinearEnt2dImpl : public KvGeCurve2dImpl {
 public:
  using KvGeCurve2dImpl::closestPointTo;
  using KvGeCurve2dImpl::isDegenerate;
  using KvGeCurve2dImpl::isOn;
  using KvGeCurve2dImpl::length;

  bool isOfKind(int32_t kind) const override {
    return kind == kLinearEnt2d || KvGeCurve2dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kLinearEnt2d; }
  // The box of the ends of the own interval clipped to the range; KvError eInvalidInput when
  // they have no common part bounded on both sides.
  KvGeExtents2d calcExtents(const KvGeParamInterval* range) const override;
  bool isEqualTo(const KvGeEntity2dImpl& other, const KvGeTolerance& tol) const override;
  KvGeEntity2dImpl& transformBy(const KvGeMatrix2d& m) override;
  KvGeEntity2dImpl& moveBy(const KvGeVector2d& v) override;
  // A thin parallelogram along the piece over the range (the own interval when null), 1e-8
  // beyond it on every side; KvError eInfinite when the range is not bounded on both sides.
  KvGeBoundBlock2d& orientedBoundBlock(KvGeBoundBlock2d& result,
                                       const KvGeParamInterval* range) const override;
  // The box of the two end points; a range open on either side has no box (eInfinite).
  KvGeBoundBlock2d& axisAlignedBlock(KvGeBoundBlock2d& result,
                                     const KvGeParamInterval* range) const override;
  // A direction no longer than the vector tolerance leaves a single point.
  bool isDegenerate(int32_t& type, const KvGeTolerance& tol) const override;
  KvGeEntity2dImpl& rotateAbout(double angle, const KvGePoint2d& point) override;
  KvGeEntity2dImpl& reflectIn(const KvGeLine2d& line) override;
  KvGeEntity2dImpl& scaleAbout(double factor, const KvGePoint2d& point) override;
  // containsPoint.
  bool isOn(const KvGeEntity2d& owner, const KvGePoint2d& point,
            const KvGeTolerance& tol) const override;

  // --- curve queries in closed form ----------------------------------------------------------
  void evaluate(double param, int32_t count, KvGeVector2d* results) const override;
  // The foot of the perpendicular clamped into the range (the own interval when null).
  KvGePoint2d closestPointTo(const KvGeCurve2d& owner, const KvGePoint2d& point, double& param,
                             const KvGeParamInterval* range,
                             const KvGeTolerance& tol) const override;
  bool isOn(const KvGeCurve2d& owner, const KvGePoint2d& point, double& param,
            const KvGeTolerance& tol) const override;
  bool isClosedLoop(const KvGeTolerance&) const override { return false; }
  bool isPeriodic(double&) const override { return false; }
  bool isStraight(KvGeLine2dImpl* line, const KvGeTolerance& tol) const override;
  // Signed: (to - from) |direction|.
  double length(double from, double to, const KvGeTolerance& tol) const override;
  // datum +- length / |direction|; datum for a zero direction.
  double paramAtLength(double datum, double length, bool forward,
                       const KvGeTolerance& tol) const override;
  void samplePointsBetween(double from, double to, double approxEps, KvArray<KvGePoint2d>& points,
                           KvArray<double>* params) const override;
  // (point - origin) . direction / |direction|^2; 0 for a zero direction.
  double projectionParam(const KvGePoint2d& point) const;
  // Within tol.equalPoint of the carrier and within the range (a zero direction: the origin
  // only).
  bool containsPoint(const KvGePoint2d& point, const KvGeTolerance& tol) const;
  // The point's projection lies in the interval, or the point is an end point within
  // tol.equalPoint.
  virtual bool withinRange(const KvGePoint2d& point, const KvGeTolerance& tol) const;
  // |d1 . d2| / (|d1| |d2|) within tol.equalVector.
  bool isPerpendicularTo(const KvGeLinearEnt2dImpl& other, const KvGeTolerance& tol) const;
  // A copy moved by distance to the left of the direction (a zero direction: eInvalidInput).
  void getTrimmedOffset(double distance, std::vector<std::shared_ptr<KvGeCurve2d>>& offsetCurves,
                        const KvGeTolerance& tol) const;
  // The same entity at z = 0 into a 3D line, segment or ray of the matching kind; KvError
  // eNotThatKindOfClass for another target.
  virtual void convertTo3d(KvGeCurve3dImpl& target) const;

  const KvGePoint2d& originPoint() const { return origin_; }
  // Only a direction of no length at all (at most 1e-300) comes back as stored.
  KvGeVector2d unitDirection() const {
    KvGeVector2d u = direction_;
    u.normalizeReturnLength(1e-300);
    return u;
  }
  const KvGeVector2d& direction() const { return direction_; }
  KvGeLinearEnt2dImpl& set(const KvGePoint2d& point, const KvGeVector2d& vector);
  KvGeLinearEnt2dImpl& set(const KvGePoint2d& p1, const KvGePoint2d& p2) {
    return set(p1, p2 - p1);
  }

  double distanceTo(const KvGePoint2d& point) const;
  // Unit directions equal or opposite within t.
  bool isParallelTo(const KvGeLinearEnt2dImpl& other, double t) const;
  // The crossing of the two carriers, written to point once they are not parallel; true when
  // it lies within both entities' ranges.
  bool intersectWith(const KvGeLinearEnt2dImpl& other, KvGePoint2d& point,
                     const KvGeTolerance& tol) const;
  // The direction of the line through a point perpendicular to this entity: (d.y, -d.x) of the
  // unit direction d.
  KvGeVector2d perpendicularDirection() const;
  // isParallelTo under tol.equalVector.
  bool isParallelToAlso(const KvGeLinearEnt2dImpl& other, const KvGeTolerance& tol) const {
    return isParallelTo(other, tol.equalVector);
  }
  // lineOut through the point along the stored direction turned by -90 degrees (not
  // normalised).
  void perpendicularLine(const KvGePoint2d& point, KvGeLinearEnt2dImpl& lineOut) const {
    lineOut.set(point, KvGeVector2d(direction_.y, -direction_.x));
  }
  // lineOut takes the stored origin and direction.
  void infiniteLine(KvGeLinearEnt2dImpl& lineOut) const { lineOut.set(origin_, direction_); }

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
  // Unbounded on both sides.
  void getInterval(KvGeParamInterval& interval) const override;
  void reverseParam() override;
  bool withinRange(const KvGePoint2d&, const KvGeTolerance&) const override { return true; }
  KvGeCurve3dImpl* makeEmbedded3dCurve() const override;
};

// The segment over [startParam, endParam]: 0 to 1 when made from two points, so that the points
// are its ends.
class KvGeLineSeg2dImpl final : public KvGeLinearEnt2dImpl,
                                public KvGePooledObject<KvGeLineSeg2dImpl> {
 public:
  using KvGePooledObject<KvGeLineSeg2dImpl>::operator new;
  using KvGePooledObject<KvGeLineSeg2dImpl>::operator delete;

  // From the origin to (1, 0).
  KvGeLineSeg2dImpl() = default;
  KvGeLineSeg2dImpl(const KvGePoint2d& origin, const KvGeVector2d& direction)
      : KvGeLinearEnt2dImpl(origin, direction) {}
  KvGeLineSeg2dImpl(const KvGeLineSeg2dImpl&) = default;
  KvGeLineSeg2dImpl& operator=(const KvGeLineSeg2dImpl&) = default;

  bool isOfKind(int32_t kind) const override {
    return kind == kLineSeg2d || KvGeLinearEnt2dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kLineSeg2d; }
  KvGeEntity2dImpl* copy() const override { return new KvGeLineSeg2dImpl(*this); }
  // The carrier test, then both end points within tol.equalPoint.
  bool isEqualTo(const KvGeEntity2dImpl& other, const KvGeTolerance& tol) const override;
  void getInterval(KvGeParamInterval& interval) const override;
  // The bounds as given (the flags are not read); true.
  bool setInterval(const KvGeParamInterval& interval) override;
  // The range stays and the end points swap.
  void reverseParam() override;

  double startParam() const { return startParam_; }
  double endParam() const { return endParam_; }
  KvGeCurve3dImpl* makeEmbedded3dCurve() const override;
  void convertTo3d(KvGeCurve3dImpl& target) const override;
  // The point at the fraction t of the range.
  KvGePoint2d pointAtRatio(double t) const {
    return evalPoint(startParam_ + t * (endParam_ - startParam_));
  }
  // The perpendicular line through the middle of the range.
  void bisectorLine(KvGeLine2dImpl& line) const;
  // Base point = start, direction = end - start, range 0 to 1.
  KvGeLineSeg2dImpl& set(const KvGePoint2d& start, const KvGePoint2d& end);
  KvGeLineSeg2dImpl& set(const KvGePoint2d& origin, const KvGeVector2d& direction);

 private:
  double startParam_ = 0.0;
  double endParam_ = 1.0;
};

// The half line from its bound along the direction or, reversed, ending there.
class KvGeRay2dImpl : public KvGeLinearEnt2dImpl, public KvGePooledObject<KvGeRay2dImpl> {
 public:
  using KvGePooledObject<KvGeRay2dImpl>::operator new;
  using KvGePooledObject<KvGeRay2dImpl>::operator delete;

  // From the origin along the x axis.
  KvGeRay2dImpl() = default;
  KvGeRay2dImpl(const KvGePoint2d& origin, const KvGeVector2d& direction)
      : KvGeLinearEnt2dImpl(origin, direction) {}
  KvGeRay2dImpl(const KvGeRay2dImpl&) = default;
  KvGeRay2dImpl& operator=(const KvGeRay2dImpl&) = default;

  bool isOfKind(int32_t kind) const override {
    return kind == kRay2d || KvGeLinearEnt2dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kRay2d; }
  KvGeEntity2dImpl* copy() const override { return new KvGeRay2dImpl(*this); }
  bool isEqualTo(const KvGeEntity2dImpl& other, const KvGeTolerance& tol) const override;
  void getInterval(KvGeParamInterval& interval) const override;
  // Moves the bound. The interval must be bounded on the side the ray is bounded and open on the
  // other; any other is refused and nothing changes.
  bool setInterval(const KvGeParamInterval& interval) override;
  // Direction and bound negated, the reversed flag toggled: the same point set.
  void reverseParam() override;

  // Bound 0, not reversed.
  KvGeRay2dImpl& set(const KvGePoint2d& origin, const KvGeVector2d& direction);
  // From the first point through the second: direction = second - first.
  KvGeRay2dImpl& set(const KvGePoint2d& first, const KvGePoint2d& second) {
    return set(first, second - first);
  }
  KvGeCurve3dImpl* makeEmbedded3dCurve() const override;
  void convertTo3d(KvGeCurve3dImpl& target) const override;

 private:
  double boundParam_ = 0.0;
  bool reversed_ = false;
};

#endif  // KV_GE_LINE2D_IMPL_H
