#ifndef KV_GE_LINE3D_IMPL_H
#define KV_GE_LINE3D_IMPL_H

#include <memory>
#include <vector>

#include "KvGeCurve3dImpl.h"
#include "KvGeHeapPool.h"
#include "KvGePoint3d.h"

class KvGeLinearEnt3d;

// The data of every 3D linear entity: the point set origin + t * direction, the direction kept as
// it was given (so t runs in units of its length); the unit direction is normalised on demand (a
// zero direction then reports eInvalidInput). The parameter range is the concrete class's.
class KvGeLinearEnt3dImpl : public KvGeCurve3dImpl {
 public:
  bool isOfKind(int32_t kind) const override {
    return kind == kLinearEnt3d || KvGeCurve3dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kLinearEnt3d; }
  KvGeEntity3dImpl* copy() const override;
  // The 2D line, segment or ray of the same parameters (z dropped); a zero 2D direction of an
  // entity not bounded on both sides gives the segment over [0, 1].
  KvGeCurve2dImpl* convertTo2d(const KvGeCurve3d& owner, int32_t flag,
                               const KvGeTolerance& tol) const override;
  // Same kind, origins within tol.equalPoint, directions component by component within
  // tol.equalVector.
  bool isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const override;
  KvGeEntity3dImpl& transformBy(const KvGeMatrix3d& m) override;
  KvGeEntity3dImpl& moveBy(const KvGeVector3d& v) override;
  KvGeEntity3dImpl& rotateAbout(double angle, const KvGeVector3d& axis,
                                const KvGePoint3d& point) override;
  KvGeEntity3dImpl& reflectIn(const KvGePlane& plane) override;
  KvGeEntity3dImpl& scaleAbout(double factor, const KvGePoint3d& point) override;
  // containsPoint.
  bool isOn(const KvGeEntity3d& owner, const KvGePoint3d& point,
            const KvGeTolerance& tol) const override;

  // --- curve queries -------------------------------------------------------------------------
  using KvGeCurve3dImpl::closestPointTo;
  using KvGeCurve3dImpl::evaluate;
  using KvGeCurve3dImpl::getInterval;
  using KvGeCurve3dImpl::isDegenerate;
  using KvGeCurve3dImpl::isOn;
  using KvGeCurve3dImpl::length;
  using KvGeCurve3dImpl::paramOf;
  using KvGeCurve3dImpl::setInterval;
  void reverseParam() override;
  KvGePoint3d closestPointTo(const KvGeCurve3d& owner, const KvGePoint3d& point, double& param,
                             const KvGeParamInterval* range,
                             const KvGeTolerance& tol) const override;
  // Closed form: the foot across the direction, clamped into the interval.
  KvGePoint3d projClosestPointTo(const KvGeCurve3d& owner, const KvGePoint3d& point,
                                 const KvGeVector3d& direction, double& param,
                                 const KvGeTolerance& tol) const override;
  // Always: the carrier is the unbounded line through the origin.
  bool isStraight(KvGeLine3dImpl* line, const KvGeTolerance& tol) const override;
  // The box of the points at the range's ends (the own interval unless the range is bounded on
  // both sides; an unbounded side contributes its stored bound).
  KvGeExtents3d calcExtents(const KvGeParamInterval* range,
                            const KvGeMatrix3d* matrix) const override;
  // Not implemented here: each concrete class knows its range.
  bool isOn(double param, const KvGeTolerance& tol) const override;
  // param is the foot of the perpendicular when the point is on the entity, else 0.
  bool isOn(const KvGeCurve3d& owner, const KvGePoint3d& point, double& param,
            const KvGeTolerance& tol) const override;
  // Clamped into the range.
  double paramOf(const KvGeCurve3d& owner, const KvGePoint3d& point, const KvGeParamInterval* range,
                 const KvGeTolerance& tol) const override;
  // The unclamped foot of the perpendicular, also for segments and rays.
  double paramOf(const KvGeCurve3d& owner, const KvGePoint3d& point,
                 const KvGeTolerance& tol) const override;
  bool isClosedLoop(const KvGeTolerance&) const override { return false; }
  bool isPeriodic(double&) const override { return false; }
  double paramAtLength(double datum, double length, bool forward,
                       const KvGeTolerance& tol) const override;
  // A direction that is zero component by component within tol.equalVector: kPosition3d.
  bool isDegenerate(int32_t& type, const KvGeTolerance& tol) const override;
  // Segments where the interval is bounded on both sides, else two rays meeting at the point.
  void getSplitCurves(double param, KvGeCurve3d*& piece1, KvGeCurve3d*& piece2) const override;
  void evaluate(double param, int32_t count, KvGeVector3d* results) const override;
  // A straight piece needs its two ends only.
  void appendSamplePoints(double from, double to, double approxEps, KvArray<KvGePoint3d>& points,
                          KvArray<double>* params) const override;
  // Always: plane receives one that holds the carrier (see setPlaneHoldingLine).
  bool liesInPlane(KvGePlane& plane, const KvGeTolerance& tol) const override;
  // A thin box along the piece over the range (the own interval when null), 1e-8 beyond it on
  // every side; KvError eInfinite when the range is not bounded on both sides.
  KvGeBoundBlock3d& orientedBoundBlock(KvGeBoundBlock3d& result,
                                       const KvGeParamInterval* range) const override;
  // The box of the two end points; a range open on either side has no box (eInfinite).
  KvGeBoundBlock3d& axisAlignedBlock(KvGeBoundBlock3d& result,
                                     const KvGeParamInterval* range) const override;
  // A copy of the same kind moved into the plane, parameters kept (the projection is affine); a
  // KvGePosition3d when the direction takes the whole entity to one point; null when the
  // direction runs within the plane.
  KvGeEntity3d* projectOnPlane(const KvGeCurve3d& owner, const KvGePlane& plane,
                               const KvGeVector3d& direction,
                               const KvGeTolerance& tol) const override;

  // (point - origin) . direction / |direction|^2; 0 for a direction not longer than
  // tol.equalVector.
  double projectionParam(const KvGePoint3d& point, const KvGeTolerance& tol) const;
  // projectionParam clamped into the range (the own interval when null); an inverted range gives
  // its lower bound.
  double nearestParamInRange(const KvGePoint3d& point, const KvGeParamInterval* range,
                             const KvGeTolerance& tol) const;
  // Whether the point lies on the infinite carrier within tol.equalPoint; a zero direction
  // accepts only the origin. The concrete classes narrow it to their range.
  virtual bool containsPoint(const KvGePoint3d& point, const KvGeTolerance& tol) const;

  // The point at nearestParamInRange, paramOut its parameter.
  KvGePoint3d nearestPointInRange(const KvGePoint3d& point, double& paramOut,
                                  const KvGeParamInterval* range, const KvGeTolerance& tol) const;
  KvGePoint3d nearestPoint(const KvGePoint3d& point, const KvGeTolerance& tol) const {
    double param = 0.0;
    return nearestPointInRange(point, param, nullptr, tol);
  }
  // The plane through the point square to the stored direction.
  void perpendicularPlane(const KvGePoint3d& point, KvGePlane& planeOut) const;
  // The unbounded carrier through the origin along the unit direction.
  void infiniteLine(KvGeLinearEnt3dImpl& lineOut) const { lineOut.set(origin_, unitDirection()); }
  void getOriginAndDirection(KvGePoint3d& originOut, KvGeVector3d& directionOut) const {
    originOut = origin_;
    directionOut = direction_;
  }

  const KvGePoint3d& originPoint() const { return origin_; }
  // A direction too short to normalise under the default tolerance comes back as stored.
  virtual KvGeVector3d unitDirection() const;
  const KvGeVector3d& direction() const { return direction_; }
  KvGeLinearEnt3dImpl& set(const KvGePoint3d& point, const KvGeVector3d& vector);
  KvGeLinearEnt3dImpl& set(const KvGePoint3d& p1, const KvGePoint3d& p2) {
    return set(p1, p2 - p1);
  }

  double distanceTo(const KvGePoint3d& point) const;
  bool isParallelTo(const KvGeLinearEnt3dImpl& other, const KvGeTolerance& tol) const;
  // The single common point: the middle of the mutual perpendicular when the carriers pass
  // within tol.equalPoint, kept when each entity holds it. Collinear entities meet only where
  // two bounded pieces touch end to end, pointing apart; they never meet otherwise. The owners
  // are the public entities: each takes the point's parameter through its own parameterOf, so
  // that the query is recorded for replay as every public projection is.
  bool intersectWith(const KvGeCurve3d& owner, const KvGeCurve3d& otherOwner,
                     const KvGeLinearEnt3dImpl& other, KvGePoint3d& point,
                     const KvGeTolerance& tol) const;
  // Closed form against another linear entity: the mutual perpendicular, or (outside either
  // range) the better of the two clamped feet; parallel entities by their bounded ends, else
  // from this origin. Other curves go to the general search.
  void getClosestPointTo(const KvGeCurve3d& owner, const KvGeCurve3d& other,
                         KvGePointOnCurve3d& onThis, KvGePointOnCurve3d& onOther,
                         const KvGeTolerance& tol) const override;
  // The common part of two collinear entities, a new segment, ray or line owned by the caller in
  // this entity's parameters; false and null when they are not collinear or do not meet.
  bool overlap(const KvGeLinearEnt3dImpl& other, KvGeLinearEnt3d*& result,
               const KvGeTolerance& tol) const;
  bool isParallelToPlane(const KvGeVector3d& planeNormal, const KvGeTolerance& tol) const;
  bool isPerpendicularToPlane(const KvGeVector3d& planeNormal, const KvGeTolerance& tol) const;
  bool isPerpendicularTo(const KvGeLinearEnt3dImpl& other, const KvGeTolerance& tol) const;
  // The other's origin on this carrier within tol; the directions parallel under the default
  // tolerance, whatever tol says.
  bool isCollinearWith(const KvGeLinearEnt3dImpl& other, const KvGeTolerance& tol) const;
  // A copy moved sideways by distance, to the left of the direction seen against the normal; the
  // list receives it alone. eInvalidInput for a normal along the direction.
  void getTrimmedOffset(double distance, const KvGeVector3d& planeNormal,
                        std::vector<std::shared_ptr<KvGeCurve3d>>& offsetCurves,
                        const KvGeTolerance& tol) const;
  // The same: a straight piece has no ends to trim or extend, so extensionType is not read.
  void getTrimmedOffset(double distance, const KvGeVector3d& planeNormal,
                        std::vector<std::shared_ptr<KvGeCurve3d>>& offsetCurves,
                        int32_t extensionType, const KvGeTolerance& tol) const override;
  // The foot of the perpendicular (projectionParam) into pntOnCurve, its curve unchanged; false,
  // pntOnCurve untouched, when the foot lies outside this entity's range.
  bool getNormalPoint(const KvGePoint3d& point, KvGePointOnCurve3d& pntOnCurve,
                      const KvGeTolerance& tol) const override;
  // Not implemented: a linear entity has no projected intersection of this form.
  bool projIntersectWith(const KvGeLinearEnt3d& other, const KvGeVector3d& projDir,
                         KvGePoint3d& pntOnThis, KvGePoint3d& pntOnOther,
                         const KvGeTolerance& tol) const;

 protected:
  KvGeLinearEnt3dImpl() = default;
  KvGeLinearEnt3dImpl(const KvGePoint3d& origin, const KvGeVector3d& direction)
      : origin_(origin), direction_(direction) {}
  KvGeLinearEnt3dImpl(const KvGeLinearEnt3dImpl&) = default;
  KvGeLinearEnt3dImpl& operator=(const KvGeLinearEnt3dImpl&) = default;

  void setOrigin(const KvGePoint3d& origin) { origin_ = origin; }
  void setDirection(const KvGeVector3d& direction) { direction_ = direction; }

 private:
  // Clamped as nearestParamInRange clamps: the upper bound first, then the lower.
  static double nearestInRange(double t, const KvGeParamInterval& range);

 private:
  KvGePoint3d origin_;
  KvGeVector3d direction_ = KvGeVector3d::kXAxis;
};

// The unbounded line (kind kLine3d).
class KvGeLine3dImpl : public KvGeLinearEnt3dImpl, public KvGePooledObject<KvGeLine3dImpl> {
 public:
  using KvGePooledObject<KvGeLine3dImpl>::operator new;
  using KvGePooledObject<KvGeLine3dImpl>::operator delete;
  using KvGeLinearEnt3dImpl::distanceTo;
  using KvGeLinearEnt3dImpl::getInterval;
  using KvGeLinearEnt3dImpl::isOn;
  using KvGeLinearEnt3dImpl::length;
  using KvGeLinearEnt3dImpl::setInterval;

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
  // Two unbounded lines are equal when they are one point set: parallel, and the other's origin
  // on this line.
  bool isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const override;
  // Unbounded on both sides.
  void getInterval(KvGeParamInterval& interval) const override;
  bool isOn(double, const KvGeTolerance&) const override { return true; }
  bool startPointIfBounded(KvGePoint3d&) const override { return false; }
  bool endPointIfBounded(KvGePoint3d&) const override { return false; }
  // Distance from the line through the unit direction; a zero direction reports eInvalidInput.
  bool containsPoint(const KvGePoint3d& point, const KvGeTolerance& tol) const override;
};

// The segment over [startParam, endParam] (0 to 1 when made from two points, so that the points
// are its ends).
class KvGeLineSeg3dImpl : public KvGeLinearEnt3dImpl, public KvGePooledObject<KvGeLineSeg3dImpl> {
 public:
  using KvGePooledObject<KvGeLineSeg3dImpl>::operator new;
  using KvGePooledObject<KvGeLineSeg3dImpl>::operator delete;
  using KvGeLinearEnt3dImpl::distanceTo;
  using KvGeLinearEnt3dImpl::getInterval;
  using KvGeLinearEnt3dImpl::isOn;
  using KvGeLinearEnt3dImpl::length;
  using KvGeLinearEnt3dImpl::setInterval;

  KvGeLineSeg3dImpl() = default;
  KvGeLineSeg3dImpl(const KvGePoint3d& origin, const KvGeVector3d& direction)
      : KvGeLinearEnt3dImpl(origin, direction) {}
  KvGeLineSeg3dImpl(const KvGeLineSeg3dImpl&) = default;
  KvGeLineSeg3dImpl& operator=(const KvGeLineSeg3dImpl&) = default;

  bool isOfKind(int32_t kind) const override {
    return kind == kLineSeg3d || KvGeLinearEnt3dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kLineSeg3d; }
  KvGeEntity3dImpl* copy() const override { return new KvGeLineSeg3dImpl(*this); }
  // The linear test, then both parameters exactly equal.
  bool isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const override;
  // The direction follows the matrix only when it is not a zero vector.
  KvGeEntity3dImpl& transformBy(const KvGeMatrix3d& m) override;
  void getInterval(KvGeParamInterval& interval) const override;
  // The range stays and the end points swap.
  void reverseParam() override;
  // Takes both bounds as they are (the bounded flags are not read).
  bool setInterval(const KvGeParamInterval& interval) override;
  bool setInterval() override;
  double distanceTo(const KvGeCurve3d& owner, const KvGePoint3d& point,
                    const KvGeTolerance& tol) const override;
  bool isOn(double param, const KvGeTolerance& tol) const override;
  double length(const KvGeTolerance& tol) const override;
  // Signed.
  double length(double from, double to, const KvGeTolerance& tol) const override;
  bool startPointIfBounded(KvGePoint3d& point) const override;
  bool endPointIfBounded(KvGePoint3d& point) const override;
  bool containsPoint(const KvGePoint3d& point, const KvGeTolerance& tol) const override;
  // A segment normalises any direction that is not exactly zero.
  KvGeVector3d unitDirection() const override;

  double startParam() const { return startParam_; }
  double endParam() const { return endParam_; }
  KvGePoint3d pointAtStart() const;
  KvGePoint3d pointAtEnd() const;
  // Range 0 to 1 afterwards.
  KvGeLineSeg3dImpl& set(const KvGePoint3d& start, const KvGePoint3d& end);
  KvGeLineSeg3dImpl& set(const KvGePoint3d& origin, const KvGeVector3d& direction);
  // To the nearer end point when the foot of the perpendicular lies outside the range.
  double distanceToPoint(const KvGePoint3d& point) const;
  // The union of two segments on one line that touch or overlap, running in this one's sense
  // over 0 to 1; false, nothing changed, for any other pair.
  bool joinWith(const KvGeLineSeg3dImpl& other, const KvGeTolerance& tol);

 private:
  double startParam_ = 0.0;
  double endParam_ = 1.0;
};

// The half line from startParam along the direction, or (reversed) ending there.
class KvGeRay3dImpl : public KvGeLinearEnt3dImpl, public KvGePooledObject<KvGeRay3dImpl> {
 public:
  using KvGePooledObject<KvGeRay3dImpl>::operator new;
  using KvGePooledObject<KvGeRay3dImpl>::operator delete;
  using KvGeLinearEnt3dImpl::distanceTo;
  using KvGeLinearEnt3dImpl::getInterval;
  using KvGeLinearEnt3dImpl::isOn;
  using KvGeLinearEnt3dImpl::length;
  using KvGeLinearEnt3dImpl::setInterval;

  KvGeRay3dImpl() = default;
  KvGeRay3dImpl(const KvGePoint3d& origin, const KvGeVector3d& direction)
      : KvGeLinearEnt3dImpl(origin, direction) {}
  KvGeRay3dImpl(const KvGeRay3dImpl&) = default;
  KvGeRay3dImpl& operator=(const KvGeRay3dImpl&) = default;

  bool isOfKind(int32_t kind) const override {
    return kind == kRay3d || KvGeLinearEnt3dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kRay3d; }
  KvGeEntity3dImpl* copy() const override { return new KvGeRay3dImpl(*this); }
  void getInterval(KvGeParamInterval& interval) const override;
  // Direction and start parameter negated, the reversed flag toggled: the same point set.
  void reverseParam() override;
  // Accepts only an interval bounded on the ray's own side alone.
  bool setInterval(const KvGeParamInterval& interval) override;
  // The ray's side of its start parameter, widened by tol.equalVector.
  bool isOn(double param, const KvGeTolerance& tol) const override;
  // The point of the start parameter is the start of a ray and the end of a reversed one.
  bool startPointIfBounded(KvGePoint3d& point) const override;
  bool endPointIfBounded(KvGePoint3d& point) const override;
  bool containsPoint(const KvGePoint3d& point, const KvGeTolerance& tol) const override;
  // A segment from the start and a ray onward (reversed: a ray up to the point and a segment to
  // the end).
  void getSplitCurves(double param, KvGeCurve3d*& piece1, KvGeCurve3d*& piece2) const override;

  KvGeRay3dImpl& set(const KvGePoint3d& origin, const KvGeVector3d& direction);

 private:
  double startParam_ = 0.0;
  bool reversed_ = false;
};

#endif  // KV_GE_LINE3D_IMPL_H
