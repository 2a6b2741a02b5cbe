#ifndef KV_GE_CURVE3D_IMPL_H
#define KV_GE_CURVE3D_IMPL_H

#include <cstdint>
#include <memory>
#include <vector>

#include "KvArray.h"
#include "KvGeEntityImpl.h"
#include "KvGeExtents3d.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvGeBoundBlock3d;
class KvGeCurve2dImpl;
class KvGeCurve3d;
class KvGeEntity3d;
class KvGeLine3dImpl;
class KvGeNurbCurve3d;
class KvGePlane;
class KvGePointOnCurve3d;

// The implementation base of every 3D curve. A concrete class supplies getInterval, evaluate
// (with at least two derivatives), copy and transformBy; the other queries have defaults built on
// those, which a class overrides where it has a closed form. An operation marked "not
// implemented" reports eNotImplementedYet through kvgeRaiseNotImplemented naming this class.
//
// owner is the public curve that holds the object. range may be null: the curve's own interval.
class KvGeCurve3dImpl : public KvGeEntity3dImpl {
 public:
  bool isOfKind(int32_t kind) const override {
    return kind == kCurve3d || KvGeEntity3dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kCurve3d; }
  KvGeEntity3dImpl* copy() const override;
  // The curve form with a scratch parameter.
  bool isOn(const KvGeEntity3d& owner, const KvGePoint3d& point,
            const KvGeTolerance& tol) const override;

  // --- interval ----------------------------------------------------------------------------
  // Not implemented.
  virtual void getInterval(KvGeParamInterval& interval) const;
  // The interval, then the point at each bounded end.
  virtual void getInterval(KvGeParamInterval& interval, KvGePoint3d& start, KvGePoint3d& end) const;
  // Not implemented.
  virtual void reverseParam();
  // Not implemented; false when a class refuses the interval's shape.
  virtual bool setInterval(const KvGeParamInterval& interval);
  virtual bool setInterval();

  // --- closest point and parameter ---------------------------------------------------------
  virtual double distanceTo(const KvGeCurve3d& owner, const KvGePoint3d& point,
                            const KvGeTolerance& tol) const;
  // The distance between the two points of the nearest pair (closestPointTo with a curve).
  virtual double distanceTo(const KvGeCurve3d& owner, const KvGeCurve3d& other,
                            const KvGeTolerance& tol) const;
  // The nearest point within the range (the interval when null) by the best-first search of the
  // generic closest point, within the point tolerance (at least 1e-12); param is its parameter.
  // An unbounded side is searched out to 1e100, by Newton alone. A point or bound that is not
  // finite (or beyond 1e299) reports eInvalidInput.
  virtual KvGePoint3d closestPointTo(const KvGeCurve3d& owner, const KvGePoint3d& point,
                                     double& param, const KvGeParamInterval* range,
                                     const KvGeTolerance& tol) const;
  // The previous form with a scratch parameter and no range.
  virtual KvGePoint3d closestPointTo(const KvGeCurve3d& owner, const KvGePoint3d& point,
                                     const KvGeTolerance& tol) const {
    double param = 0.0;
    return closestPointTo(owner, point, param, nullptr, tol);
  }
  virtual double paramOf(const KvGeCurve3d& owner, const KvGePoint3d& point,
                         const KvGeParamInterval* range, const KvGeTolerance& tol) const;
  virtual double paramOf(const KvGeCurve3d& owner, const KvGePoint3d& point,
                         const KvGeTolerance& tol) const;
  // The nearest pair of points of the two curves: returns the point on this curve, fills the
  // point on the other and both parameters (through getClosestPointTo).
  virtual KvGePoint3d closestPointTo(const KvGeCurve3d& owner, const KvGeCurve3d& other,
                                     KvGePoint3d& pointOnOther, double& param, double& otherParam,
                                     const KvGeTolerance& tol) const;
  // The point of the curve nearest to the line through point along direction: the curve is
  // projected onto the plane through the point across the direction, the projection's nearest
  // point is found and its parameter taken back to this curve (kvgeRecoverProjectedParam). A
  // zero direction gives the plain nearest point; KvError eGeneralModelingFailure when there is
  // no projection or the parameter cannot be taken back.
  virtual KvGePoint3d projClosestPointTo(const KvGeCurve3d& owner, const KvGePoint3d& point,
                                         const KvGeVector3d& direction, double& param,
                                         const KvGeTolerance& tol) const;
  // The pair of points nearest to each other seen along the direction.
  KvGePoint3d projClosestPointTo(const KvGeCurve3d& owner, const KvGeCurve3d& other,
                                 const KvGeVector3d& direction, KvGePoint3d& pointOnOther,
                                 double& param, double& otherParam, const KvGeTolerance& tol) const;
  // The points-on-curve receive the parameters of the nearest point or pair (the caller has
  // attached them to their curves); the projecting forms compare the two curves' projections
  // onto the plane across the direction and attach the points themselves.
  virtual void getClosestPointTo(const KvGeCurve3d& owner, const KvGePoint3d& point,
                                 KvGePointOnCurve3d& result, const KvGeTolerance& tol) const;
  // The pair search: a 22 x 22 grid over both intervals (a missing end read as -+1e21), Newton
  // steps within the brackets around the best grid pair, then a bracket end answered by the
  // other curve's nearest point. Against a straight curve only the stretch of its carrier near
  // the other curve's box (widened by its own length) is searched. A pair that is nowhere
  // finite reports eInvalidInput.
  virtual void getClosestPointTo(const KvGeCurve3d& owner, const KvGeCurve3d& other,
                                 KvGePointOnCurve3d& onThis, KvGePointOnCurve3d& onOther,
                                 const KvGeTolerance& tol) const;
  virtual void getProjClosestPointTo(const KvGeCurve3d& owner, const KvGePoint3d& point,
                                     const KvGeVector3d& direction, KvGePointOnCurve3d& result,
                                     const KvGeTolerance& tol) const;
  virtual void getProjClosestPointTo(const KvGeCurve3d& owner, const KvGeCurve3d& other,
                                     const KvGeVector3d& direction, KvGePointOnCurve3d& onThis,
                                     KvGePointOnCurve3d& onOther, const KvGeTolerance& tol) const;
  // Refines the parameters the points-on-curve already hold (both attached to their curves) to
  // a nearby pair of closest points by Newton steps on half the squared distance, kept within
  // the ranges (the curves' own intervals when null). Never fails on its own account: a step
  // pushed against a range end five times stops the search with the last unclamped pair.
  virtual void getLocalClosestPoints(const KvGeCurve3d& owner, const KvGeCurve3d& other,
                                     KvGePointOnCurve3d& onThis, KvGePointOnCurve3d& onOther,
                                     const KvGeParamInterval* range1,
                                     const KvGeParamInterval* range2,
                                     const KvGeTolerance& tol) const;
  // Refines the parameter result holds to a nearby closest point to point by Newton steps on
  // half the squared distance, kept within the range (the own interval when null); a start
  // outside the range begins at its nearer end.
  virtual void getLocalClosestPoints(const KvGePoint3d& point, KvGePointOnCurve3d& result,
                                     const KvGeParamInterval* range,
                                     const KvGeTolerance& tol) const;
  // The interval, bounded on both sides, from the smallest to the largest parameter of the
  // points nearest to the eight corners of the block.
  void paramRangeOverBlock(const KvGeCurve3d& owner, const KvGeBoundBlock3d& block,
                           KvGeParamInterval& result, const KvGeTolerance& tol) const;
  // Every sample within tol.equalPoint of the chord between the ends; line (when given)
  // receives the carrier. Not implemented for a curve not bounded on both sides.
  virtual bool isStraight(KvGeLine3dImpl* line, const KvGeTolerance& tol) const;
  // The plane of a planar curve into plane. A straight curve lies in many planes: plane then
  // receives the one through its start with normal (0, 0, 1) when the curve runs across z, or
  // one that holds the curve's direction otherwise.
  virtual bool liesInPlane(KvGePlane& plane, const KvGeTolerance& tol) const;
  // Both curves planar and their planes coplanar within tol; plane receives this curve's plane
  // then, and stays as it was otherwise.
  bool sharesPlaneWith(const KvGeCurve3d& other, KvGePlane& plane, const KvGeTolerance& tol) const;

  // --- projection and conversion ---------------------------------------------------------
  // A new entity owned by the caller: the curve moved along direction into the plane (the
  // conversion to NURBS with its control points projected; exact, since the projection is
  // affine). Null when the direction runs within the plane or the conversion gives no curve.
  virtual KvGeEntity3d* projectOnPlane(const KvGeCurve3d& owner, const KvGePlane& plane,
                                       const KvGeVector3d& direction,
                                       const KvGeTolerance& tol) const;
  virtual KvGeEntity3d* projectOnPlaneAlongNormal(const KvGeCurve3d& owner, const KvGePlane& plane,
                                                  const KvGeTolerance& tol) const;
  // A new 2D implementation of the curve's image in the XY plane (z dropped), owned by the
  // caller: by default the 2D NURBS curve of the curve's NURBS form; null when the curve has no
  // NURBS form (an interval not bounded on both sides). flag is not read.
  virtual KvGeCurve2dImpl* convertTo2d(const KvGeCurve3d& owner, int32_t flag,
                                       const KvGeTolerance& tol) const;

  // --- extents -----------------------------------------------------------------------------
  // The box of points sampled within 1e-5 over the interval clipped to the range, taken in the
  // matrix's frame when one is given (its inverse maps the points). A range that misses the
  // interval reports eInvalidInput.
  virtual KvGeExtents3d calcExtents(const KvGeParamInterval* range,
                                    const KvGeMatrix3d* matrix) const;

  // The box of calcExtents over the range (the own interval when null) grown by 1e-8 on every
  // side, so a straight or planar curve still gets a block with thickness; an empty block when
  // the curve has no extents there.
  virtual KvGeBoundBlock3d& axisAlignedBlock(KvGeBoundBlock3d& result,
                                             const KvGeParamInterval* range) const;
  // The same region as a parallelepiped (box mode off).
  virtual KvGeBoundBlock3d& orientedBoundBlock(KvGeBoundBlock3d& result,
                                               const KvGeParamInterval* range) const;

  // --- on-tests ------------------------------------------------------------------------------
  // Within the interval widened by its tolerance, or at a parameter whose point is an end point.
  virtual bool isOn(double param, const KvGeTolerance& tol) const;
  // param is the parameter searched for the point (whatever the answer).
  virtual bool isOn(const KvGeCurve3d& owner, const KvGePoint3d& point, double& param,
                    const KvGeTolerance& tol) const;

  // --- shape -------------------------------------------------------------------------------
  virtual bool isClosedLoop(const KvGeTolerance& tol) const;
  // Not implemented.
  virtual bool isPeriodic(double& period) const;
  // Not implemented for a curve that is not bounded on both sides.
  virtual double length(const KvGeTolerance& tol) const;
  // The polyline length of points sampled between the two parameters.
  virtual double length(double from, double to, const KvGeTolerance& tol) const;
  // The parameter reached from datum after the arc length; forward beyond the upper bound gives
  // the upper bound, backward beyond the lower bound by more than tol.equalPoint reports
  // eInvalidInput.
  virtual double paramAtLength(double datum, double length, bool forward,
                               const KvGeTolerance& tol) const;
  // The area enclosed by the piece between the parameters and its chord (the whole curve when
  // they are equal), measured on the polyline within tol.equalPoint of the curve; false when the
  // curve does not lie in a plane.
  virtual bool area(const KvGeCurve3d& owner, double start, double end, double& value,
                    const KvGeTolerance& tol) const;
  // type = kPosition3d when start, middle and end point coincide within tol.equalPoint.
  virtual bool isDegenerate(int32_t& type, const KvGeTolerance& tol) const;
  // Not implemented. entity receives a new entity the curve degenerates to, owned by the caller.
  virtual bool isDegenerate(KvGeEntity3d*& entity, const KvGeTolerance& tol) const;
  // Not implemented. The foot of the perpendicular from the point: its parameter goes into
  // pntOnCurve, false when there is none on the curve.
  virtual bool getNormalPoint(const KvGePoint3d& point, KvGePointOnCurve3d& pntOnCurve,
                              const KvGeTolerance& tol) const;
  // Not implemented. offsetCurves receives the curve moved by distance within the plane of the
  // normal, trimmed and extended as extensionType says.
  virtual void getTrimmedOffset(double distance, const KvGeVector3d& planeNormal,
                                std::vector<std::shared_ptr<KvGeCurve3d>>& offsetCurves,
                                int32_t extensionType, const KvGeTolerance& tol) const;
  // Not implemented. New curves owned by the caller; both null at an end or outside.
  virtual void getSplitCurves(double param, KvGeCurve3d*& piece1, KvGeCurve3d*& piece2) const;

  // --- points ------------------------------------------------------------------------------
  virtual bool startPointIfBounded(KvGePoint3d& point) const;
  virtual bool endPointIfBounded(KvGePoint3d& point) const;
  // False for t outside [0, 1] or a curve not bounded on both sides.
  bool pointAtFraction(KvGePoint3d& point, double t) const;
  // KvError eNotApplicable for t outside [0, 1], eCurveEndsMissed for an unbounded curve.
  KvGePoint3d pointAtFraction(double t) const;
  // Clears derivatives and appends up to three of them.
  KvGePoint3d evaluate(double param, int32_t count, KvArray<KvGeVector3d>& derivatives) const;
  // Allocation-free: the hot path of every caller.
  KvGePoint3d evalPoint(double param) const;
  // results[0] becomes the point (as a vector from the origin), results[1..count] the
  // derivatives; results holds count + 1 entries. Not implemented.
  virtual void evaluate(double param, int32_t count, KvGeVector3d* results) const;

  // --- sampling ------------------------------------------------------------------------------
  // Clears both arrays (params may be null) and appends the samples between the parameters.
  void samplePointsBetween(double from, double to, double approxEps, KvArray<KvGePoint3d>& points,
                           KvArray<double>* params) const;
  // Over the range (the own interval when null); nothing for a range not bounded on both sides.
  void samplePointsOver(const KvGeParamInterval* range, double approxEps,
                        KvArray<KvGePoint3d>& points, KvArray<double>* params) const;
  // Appends, without clearing, the samples over the range (the own interval when null) when it
  // is bounded on both sides; nothing otherwise.
  void appendSamplePointsOver(const KvGeParamInterval* range, double approxEps,
                              KvArray<KvGePoint3d>& points, KvArray<double>* params) const;
  // Clears both arrays, then appendSamplePoints; spare is not used.
  void resamplePointsBetween(double from, double to, double approxEps, KvArray<KvGePoint3d>& points,
                             KvArray<double>& params, KvArray<double>* spare) const;
  // Clears both arrays, then sampleUniform.
  void samplePoints(int32_t count, KvArray<KvGePoint3d>& points, KvArray<double>* params) const;
  // Appends count evenly spaced points; a closed curve whose ends join smoothly (or that is
  // periodic) leaves its repeated end point out.
  void sampleUniform(int32_t count, KvArray<KvGePoint3d>& points, KvArray<double>* params) const;
  // The point at from, points of a subdivision whose chords stay within approxEps of the curve
  // (0 counts as 1e-15), the point at to.
  virtual void appendSamplePoints(double from, double to, double approxEps,
                                  KvArray<KvGePoint3d>& points, KvArray<double>* params) const;
  // The box of the points appendSamplePoints(from, to, approxEps) gives, bit for bit. A kind may
  // find it without producing the points that lie well inside it.
  virtual KvGeExtents3d sampleExtents(double from, double to, double approxEps) const;

 protected:
  KvGeCurve3dImpl() = default;
  KvGeCurve3dImpl(const KvGeCurve3dImpl&) = default;
  KvGeCurve3dImpl& operator=(const KvGeCurve3dImpl&) = default;

  // The implementation a public curve holds, for classes built over other curves.
  static KvGeCurve3dImpl& implOfCurve(const KvGeCurve3d& curve);
  // plane becomes one that holds the line through point along direction: normal (0, 0, 1) when
  // the line runs across z, else a perpendicular of the direction.
  static void setPlaneHoldingLine(KvGePlane& plane, const KvGePoint3d& point,
                                  const KvGeVector3d& direction, const KvGeTolerance& tol);

  // The own interval into a fresh interval of default tolerance.
  KvGeParamInterval interval() const {
    KvGeParamInterval result;
    getInterval(result);
    return result;
  }
};

// The nearest pair in which one point is a bounded end of either curve: each end of curve1, then
// of curve2, against the other curve's nearest point; the strictly nearest pair wins. point1 and
// param1 belong to curve1. False when neither curve has a bounded end.
bool kvgeClosestEndPointPair(const KvGeCurve3d& curve1, const KvGeCurve3d& curve2,
                             KvGePoint3d& point1, KvGePoint3d& point2, double& param1,
                             double& param2, const KvGeTolerance& tol);

// Sets onCurve's parameter on curve for a point found on projection (curve projected along
// direction), param being its parameter there (+infinity when it has none). The parameter carries
// over where the projection keeps the curve's parameterisation (same kind for arcs, ellipses,
// NURBS and lines; a circle seen as an ellipse); otherwise the curve is met by the line through
// the point along the direction. KvError eGeneralModelingFailure when that line misses it.
void kvgeRecoverProjectedParam(const KvGePoint3d& projected, double param,
                               const KvGeVector3d& direction, KvGePointOnCurve3d& onCurve,
                               const KvGeTolerance& tol, const KvGeCurve3d& curve,
                               const KvGeEntity3d& projection);

// The adaptive sampler of every 3D curve that has none of its own: appends the point at from, the
// points of a recursive halving that stops where the curve lies within tolerance of the chord at
// the middle and at two places off it (0 counts as 1e-15; at most 20 levels), and the point at
// to; with their parameters when params is given. A parameter or point that is not finite
// reports eInvalidInput.
void kvgeAdaptiveSamples3d(KvArray<KvGePoint3d>& points, const KvGeCurve3dImpl& curve,
                           KvArray<double>* params, double from, double to, double tolerance);

#endif  // KV_GE_CURVE3D_IMPL_H
