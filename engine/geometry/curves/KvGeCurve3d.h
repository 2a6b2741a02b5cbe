#ifndef KV_GE_CURVE3D_H
#define KV_GE_CURVE3D_H

#include <cstdint>
#include <memory>
#include <vector>

#include "KvArray.h"
#include "KvGeEntity3d.h"
#include "KvGeEntityKind.h"
#include "KvGeExtents3d.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvGeBoundBlock3d;
class KvGeCurve2d;
class KvGeCurve3dImpl;
class KvGeLine3d;
class KvGeMatrix3d;
class KvGeNurbCurve3d;
class KvGePlane;
class KvGePointOnCurve3d;

// Base of the public 3D curves. Every method forwards to the implementation (KvGeCurve3dImpl);
// a query the curve's class does not answer reports eNotImplementedYet.
class KvGeCurve3d : public KvGeEntity3d {
 public:
  // --- interval ------------------------------------------------------------------------------
  KvGeParamInterval& getInterval(KvGeParamInterval& interval) const;
  // The interval with the point at each bounded end (points unchanged at an unbounded end).
  void getInterval(KvGeParamInterval& interval, KvGePoint3d& start, KvGePoint3d& end) const;
  // False when the curve refuses the interval's shape.
  bool setInterval(const KvGeParamInterval& interval);
  KvGeCurve3d& reverseParam();
  // False at an unbounded end.
  bool hasStartPoint(KvGePoint3d& point) const;
  bool hasEndPoint(KvGePoint3d& point) const;
  bool startPointIfBounded(KvGePoint3d& point) const { return hasStartPoint(point); }
  bool endPointIfBounded(KvGePoint3d& point) const { return hasEndPoint(point); }
  // The curve's natural interval again (a full turn for an arc).
  KvGeCurve3d& setInterval();

  // --- evaluation ----------------------------------------------------------------------------
  KvGePoint3d evalPoint(double param) const;
  // The point and up to three derivatives (count clamped to 0..3) into derivatives[0..count-1];
  // nothing is allocated.
  KvGePoint3d evaluate(double param, int32_t count, KvGeVector3d* derivatives) const;
  // The same into a cleared array.
  KvGePoint3d evaluate(double param, int32_t count, KvArray<KvGeVector3d>& derivatives) const;
  // The output-reference form: point receives the curve's point at param.
  KvGePoint3d& evaluate(KvGePoint3d& point, double param, int32_t count,
                        KvArray<KvGeVector3d>& derivatives) const {
    return point = evaluate(param, count, derivatives);
  }
  // KvError eNotApplicable for t outside [0, 1], eCurveEndsMissed for an unbounded curve.
  KvGePoint3d pointAtFraction(double t) const;
  KvGePoint3d& pointAtFraction(KvGePoint3d& point, double t) const {
    return point = pointAtFraction(t);
  }
  KvGePoint3d& evalPoint(KvGePoint3d& point, double param) const {
    return point = evalPoint(param);
  }

  // --- closest point and parameter ---------------------------------------------------------
  KvGePoint3d closestPointTo(const KvGePoint3d& point,
                             const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // param receives the parameter of the nearest point within the range (the curve's interval
  // when range is null).
  KvGePoint3d closestPointTo(const KvGePoint3d& point, double& param,
                             const KvGeParamInterval* range,
                             const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // The nearest pair of points of the two curves: the point on this curve, the one on the other
  // into pointOnOther. Exact for straight curves; near the best of a row of seeds otherwise.
  KvGePoint3d closestPointTo(const KvGeCurve3d& other, KvGePoint3d& pointOnOther,
                             const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // The point of the curve nearest to the line through point along direction, distances measured
  // across the direction.
  KvGePoint3d projClosestPointTo(const KvGePoint3d& point, const KvGeVector3d& direction,
                                 const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // The pair of points of the two curves nearest to each other seen along the direction.
  KvGePoint3d projClosestPointTo(const KvGeCurve3d& other, const KvGeVector3d& direction,
                                 KvGePoint3d& pointOnOther,
                                 const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // result is attached to this curve and receives the parameter of the nearest point.
  void getClosestPointTo(const KvGePoint3d& point, KvGePointOnCurve3d& result,
                         const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // onThis is attached to this curve and onOther to the other; they receive the parameters of
  // the nearest pair.
  void getClosestPointTo(const KvGeCurve3d& other, KvGePointOnCurve3d& onThis,
                         KvGePointOnCurve3d& onOther,
                         const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // The same seen along the direction.
  void getProjClosestPointTo(const KvGePoint3d& point, const KvGeVector3d& direction,
                             KvGePointOnCurve3d& result,
                             const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  void getProjClosestPointTo(const KvGeCurve3d& other, const KvGeVector3d& direction,
                             KvGePointOnCurve3d& onThis, KvGePointOnCurve3d& onOther,
                             const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // Refine the parameters the points-on-curve already hold to a nearby closest pair (both are
  // attached to their curves first). The point form reports eNotImplementedYet for the curves
  // that have no local search of their own.
  void getLocalClosestPoints(const KvGeCurve3d& other, KvGePointOnCurve3d& onThis,
                             KvGePointOnCurve3d& onOther,
                             const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  void getLocalClosestPoints(const KvGePoint3d& point, KvGePointOnCurve3d& result,
                             const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // The same searches kept to the intervals given; a null interval is the curve's own.
  void getLocalClosestPoints(const KvGeCurve3d& other, KvGePointOnCurve3d& onThis,
                             KvGePointOnCurve3d& onOther, const KvGeParamInterval* range,
                             const KvGeParamInterval* otherRange,
                             const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  void getLocalClosestPoints(const KvGePoint3d& point, KvGePointOnCurve3d& result,
                             const KvGeParamInterval* range,
                             const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  double distanceTo(const KvGePoint3d& point,
                    const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // Between the two points of the nearest pair.
  double distanceTo(const KvGeCurve3d& other,
                    const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  double paramOf(const KvGePoint3d& point, const KvGeParamInterval& range,
                 const KvGeTolerance& tol = kvgeDefaultTolerance) const {
    return parameterOf(point, range, tol);
  }
  // The bounded interval of the parameters of the points nearest to the block's eight corners.
  KvGeParamInterval& paramRangeOverBlock(const KvGeBoundBlock3d& block, KvGeParamInterval& range,
                                         const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // line receives the carrier of a straight curve.
  bool isStraight(KvGeLine3d& line, const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // The parameter of the point's projection on the curve (a straight curve does not clamp it to
  // its ends).
  double parameterOf(const KvGePoint3d& point,
                     const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // The same, kept within the range.
  double parameterOf(const KvGePoint3d& point, const KvGeParamInterval& range,
                     const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  using KvGeEntity3d::isOn;
  bool isOn(const KvGePoint3d& point, double& param,
            const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  bool isOn(double param, const KvGeTolerance& tol = kvgeDefaultTolerance) const;

  // --- measures --------------------------------------------------------------------------------
  double length(const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // Signed for the curves with a closed form (negative when to < from).
  double length(double from, double to, const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  double paramAtLength(double datum, double length, bool forward = true,
                       const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  bool isClosed(const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  bool isPeriodic(double& period) const;
  // type receives the kind of entity the curve degenerates to.
  bool isDegenerate(int32_t& type, const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // entity receives a new entity (owned by the caller) the curve degenerates to.
  bool isDegenerate(KvGeEntity3d*& entity, const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // The foot of the perpendicular from the point: its parameter goes into pntOnCurve; false
  // when the foot is not on the curve.
  bool getNormalPoint(const KvGePoint3d& point, KvGePointOnCurve3d& pntOnCurve,
                      const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // offsetCurves receives the curve moved by distance within the plane of the normal, trimmed
  // and extended as extensionType says.
  void getTrimmedOffset(double distance, const KvGeVector3d& planeNormal,
                        std::vector<std::shared_ptr<KvGeCurve3d>>& offsetCurves,
                        int32_t extensionType,
                        const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // The axis-aligned box of the curve over the range (its interval when null), in the frame of
  // the matrix when one is given.
  KvGeExtents3d calcExtents(const KvGeParamInterval* range = nullptr,
                            const KvGeMatrix3d* matrix = nullptr) const;
  KvGeExtents3d& calcExtents(KvGeExtents3d& extents, const KvGeParamInterval* range,
                             const KvGeMatrix3d* matrix = nullptr) const {
    return extents = calcExtents(range, matrix);
  }

  // The block of the curve over its interval or the range: axisAlignedBlock a box grown by 1e-8
  // on every side, boundingBlock the tightest parallelepiped the curve's class knows (the same
  // region where it knows none). A range outside the interval reports eInvalidInput.
  KvGeBoundBlock3d& boundingBlock(KvGeBoundBlock3d& block) const;
  KvGeBoundBlock3d& boundingBlock(KvGeBoundBlock3d& block, const KvGeParamInterval& range) const;
  KvGeBoundBlock3d& axisAlignedBlock(KvGeBoundBlock3d& block) const;
  KvGeBoundBlock3d& axisAlignedBlock(KvGeBoundBlock3d& block, const KvGeParamInterval& range) const;

  // --- planes, projection, conversion ------------------------------------------------------
  // plane receives the curve's plane (for a straight curve one of the planes holding it).
  bool liesInPlane(KvGePlane& plane, const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // The area between the piece from start to end and its chord (the whole curve when the two are
  // equal), through a polyline within tol.equalPoint of the curve; false when the curve does not
  // lie in a plane.
  bool area(double start, double end, double& value,
            const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // Both curves planar in coplanar planes; plane then receives this curve's plane.
  bool isCoplanarWith(const KvGeCurve3d& other, KvGePlane& plane,
                      const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // New entities owned by the caller: the curve moved along the direction (or the plane's
  // normal) into the plane; null when the direction runs within the plane.
  KvGeEntity3d* projectOnPlane(const KvGePlane& plane, const KvGeVector3d& direction,
                               const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  KvGeEntity3d* projectOnPlaneAlongNormal(const KvGePlane& plane,
                                          const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // A new 2D curve of the curve's image in the XY plane (z dropped), owned by the caller; null
  // when the curve cannot be converted.
  KvGeCurve2d* convertTo2d(const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // A new NURBS curve of the curve over its interval, owned by the caller (recorded as
  // "Converttonurbs"); null for an interval that is not bounded on both sides.
  KvGeNurbCurve3d* toNurbsCurve(const KvGeTolerance& tol = kvgeDefaultTolerance,
                                bool sameParametrization = false) const;

  // --- pieces and samples --------------------------------------------------------------------
  // New curves owned by the caller; both null when param is at an end or outside.
  void getSplitCurves(double param, KvGeCurve3d*& piece1, KvGeCurve3d*& piece2) const;
  // count evenly spaced points over the interval (a smoothly closed curve repeats no point).
  void getSamplePoints(int32_t count, KvArray<KvGePoint3d>& points,
                       KvArray<double>* params = nullptr) const;
  // Points between two parameters whose chords stay within approxEps of the curve.
  void getSamplePoints(double from, double to, double approxEps, KvArray<KvGePoint3d>& points,
                       KvArray<double>* params = nullptr) const;
  // The sampling family under its own names. samplePoints and sampleUniform take count evenly
  // spaced points (sampleUniform appends, the others clear their arrays first); samplePointsOver
  // samples the range (the own interval when null) and gives nothing for a range not bounded on
  // both sides; samplePointsBetween is getSamplePoints between two parameters.
  void samplePoints(int32_t count, KvArray<KvGePoint3d>& points) const;
  void samplePointsOver(const KvGeParamInterval* range, double approxEps,
                        KvArray<KvGePoint3d>& points, KvArray<double>* params = nullptr) const;
  void samplePointsBetween(double from, double to, double approxEps, KvArray<KvGePoint3d>& points,
                           KvArray<double>* params = nullptr) const;
  void sampleUniform(int32_t count, KvArray<KvGePoint3d>& points,
                     KvArray<double>* params = nullptr) const;

  // A copy of this curve as a public curve of the base class holding a copy of the
  // implementation: copy() gives a plain entity, which may not be used as a curve.
  std::unique_ptr<KvGeCurve3d> copyCurve() const;

  KvGeCurve3d& operator=(const KvGeCurve3d& other);

 protected:
  using KvGeEntity3d::KvGeEntity3d;
  KvGeCurve3dImpl& curveImpl() const { return curveImplOf(*this); }
  static KvGeCurve3dImpl& curveImplOf(const KvGeEntity3d& entity);

 private:
  friend class KvGeCurve3dImpl;
  // The Newton problem evaluates the implementation directly, without allocating.
  friend class KvGeCurvePointProblem;
  friend KvGeCurve3d* kvgeWrapImpl(KvGeCurve3dImpl* impl);
};

// A new public curve holding the implementation, owned by the caller; null for null. The
// implementation belongs to the result (to the caller again when the allocation throws).
KvGeCurve3d* kvgeWrapImpl(KvGeCurve3dImpl* impl);

#endif  // KV_GE_CURVE3D_H
