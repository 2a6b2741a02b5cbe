#ifndef KV_GE_CURVE2D_H
#define KV_GE_CURVE2D_H

#include <cstdint>
#include <memory>

#include "KvArray.h"
#include "KvGeEntity2d.h"
#include "KvGeEntityKind.h"
#include "KvGeExtents2d.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGeVector2d.h"

class KvGeBoundBlock2d;
class KvGeCurve2dImpl;
class KvGeCurve3d;
class KvGeLine2d;
class KvGePointOnCurve2d;

// Base of the public 2D curves. Every method forwards to the implementation (KvGeCurve2dImpl);
// a query the curve's class does not answer reports eNotImplementedYet.
class KvGeCurve2d : public KvGeEntity2d {
 public:
  // --- interval ------------------------------------------------------------------------------
  KvGeParamInterval& getInterval(KvGeParamInterval& interval) const;
  // False (curve unchanged) when the curve's class cannot take the interval.
  bool setInterval(const KvGeParamInterval& interval);
  KvGeCurve2d& reverseParam();
  // False at an unbounded end.
  bool startPointIfBounded(KvGePoint2d& point) const;
  bool endPointIfBounded(KvGePoint2d& point) const;

  // --- evaluation ----------------------------------------------------------------------------
  KvGePoint2d evalPoint(double param) const;
  KvGePoint2d& evalPoint(KvGePoint2d& point, double param) const;
  // The point and up to three derivatives (count clamped to 0..3) into derivatives[0..count-1].
  KvGePoint2d& evaluate(KvGePoint2d& point, double param, int32_t count,
                        KvGeVector2d* derivatives) const;
  // KvError eNotApplicable for a fraction outside [0, 1], eCurveEndsMissed for a curve that is
  // not bounded on both sides.
  KvGePoint2d& pointAtFraction(KvGePoint2d& point, double fraction) const;

  // --- closest point and parameter ---------------------------------------------------------
  double paramOf(const KvGePoint2d& point, const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // Kept within the range.
  double paramOf(const KvGePoint2d& point, const KvGeParamInterval& range,
                 const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  double distanceTo(const KvGePoint2d& point,
                    const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  using KvGeEntity2d::isOn;
  bool isOn(const KvGePoint2d& point, double& param,
            const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  KvGePoint2d closestPointTo(const KvGePoint2d& point,
                             const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // param receives the parameter of the nearest point within the range (the curve's interval
  // when range is null).
  KvGePoint2d closestPointTo(const KvGePoint2d& point, double& param,
                             const KvGeParamInterval* range,
                             const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // The nearest pair of points of the two curves: the point on this curve, and the one on the
  // other into pointOnOther.
  KvGePoint2d closestPointTo(const KvGeCurve2d& other, KvGePoint2d& pointOnOther,
                             const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // result is bound to this curve and receives the parameter of the nearest point.
  void getClosestPointTo(const KvGePoint2d& point, KvGePointOnCurve2d& result,
                         const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // onThis is bound to this curve and onOther to the other; they receive the parameters of the
  // nearest pair.
  void getClosestPointTo(const KvGeCurve2d& other, KvGePointOnCurve2d& onThis,
                         KvGePointOnCurve2d& onOther,
                         const KvGeTolerance& tol = kvgeDefaultTolerance) const;

  // Refine the parameters the points-on-curve already hold to a nearby closest pair (both bound
  // to their curves first); eNotImplementedYet for the curves without a local search of their
  // own.
  void getLocalClosestPoints(const KvGeCurve2d& other, KvGePointOnCurve2d& onThis,
                             KvGePointOnCurve2d& onOther,
                             const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  void getLocalClosestPoints(const KvGePoint2d& point, KvGePointOnCurve2d& result,
                             const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // The same searches kept to the intervals given; a null interval is the curve's own.
  void getLocalClosestPoints(const KvGeCurve2d& other, KvGePointOnCurve2d& onThis,
                             KvGePointOnCurve2d& onOther, const KvGeParamInterval* range,
                             const KvGeParamInterval* otherRange,
                             const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  void getLocalClosestPoints(const KvGePoint2d& point, KvGePointOnCurve2d& result,
                             const KvGeParamInterval* range,
                             const KvGeTolerance& tol = kvgeDefaultTolerance) const;

  // --- shape and measures --------------------------------------------------------------------
  bool isClosedLoop(const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // line receives the carrier of a straight curve.
  bool isStraight(KvGeLine2d& line, const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  bool isPeriodic(double& period) const;
  double length(const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  double length(double from, double to, const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  double paramAtLength(double datum, double length, bool forward = true,
                       const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // True when the curve collapses; type then receives the kind it collapses to (kPosition2d or
  // kLineSeg2d).
  bool isDegenerate(int32_t& type, const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // entity receives a new entity (owned by the caller) the curve collapses to.
  bool isDegenerate(KvGeEntity2d*& entity, const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  bool areaBetween(double from, double to, double& value,
                   const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // The same query under its short name.
  bool area(double start, double end, double& value,
            const KvGeTolerance& tol = kvgeDefaultTolerance) const {
    return areaBetween(start, end, value, tol);
  }
  // New curves owned by the caller.
  void getSplitCurves(double param, KvGeCurve2d*& piece1, KvGeCurve2d*& piece2) const;
  // A new 3D curve of the same points in the plane z = 0, owned by the caller; null when the
  // curve's class cannot embed itself.
  KvGeCurve3d* makeEmbedded3dCurve() const;

  // --- extents and samples -------------------------------------------------------------------
  // Over the range (the own interval when null).
  KvGeExtents2d& calcExtents(KvGeExtents2d& extents,
                             const KvGeParamInterval* range = nullptr) const;
  // The block over the interval or the range: axisAlignedBlock a box grown by 1e-8 on every side,
  // boundingBlock the tightest parallelogram the curve's class knows.
  KvGeBoundBlock2d& boundingBlock(KvGeBoundBlock2d& block) const;
  KvGeBoundBlock2d& boundingBlock(KvGeBoundBlock2d& block, const KvGeParamInterval& range) const;
  KvGeBoundBlock2d& axisAlignedBlock(KvGeBoundBlock2d& block) const;
  KvGeBoundBlock2d& axisAlignedBlock(KvGeBoundBlock2d& block, const KvGeParamInterval& range) const;
  void sampleUniform(int32_t count, KvArray<KvGePoint2d>& points) const;
  void samplePointsBetween(double from, double to, double approxEps, KvArray<KvGePoint2d>& points,
                           KvArray<double>* params = nullptr) const;

  KvGeCurve2d& operator=(const KvGeCurve2d& other);
  // A new curve of its own with a copy of the implementation, owned by the caller; null when
  // the implementation cannot copy itself and the error handler returned.
  std::unique_ptr<KvGeCurve2d> copyCurve() const;

 protected:
  using KvGeEntity2d::KvGeEntity2d;
  KvGeCurve2dImpl& curveImpl() const { return curveImplOf(*this); }
  static KvGeCurve2dImpl& curveImplOf(const KvGeEntity2d& entity);

 private:
  friend class KvGeCurve2dImpl;
  friend KvGeCurve2d* kvgeWrapImpl(KvGeCurve2dImpl* impl);
};

// A new public curve holding the implementation, owned by the caller; null for null. The
// implementation belongs to the result (to the caller again when the allocation throws).
KvGeCurve2d* kvgeWrapImpl(KvGeCurve2dImpl* impl);

#endif  // KV_GE_CURVE2D_H
