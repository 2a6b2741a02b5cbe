#ifndef KV_GE_CURVE2D_IMPL_H
#define KV_GE_CURVE2D_IMPL_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeEntityImpl.h"
#include "KvGeExtents2d.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGeVector2d.h"

class KvGeBoundBlock2d;
class KvGeCurve2d;
class KvGeCurve3dImpl;
class KvGeEntity2d;
class KvGeLine2dImpl;
class KvGePointOnCurve2d;

// The implementation base of every 2D curve, the counterpart of KvGeCurve3dImpl. A concrete
// class supplies getInterval, evaluate (point and derivatives) and copy; the queries below have
// defaults built on those for curves bounded on both sides, which a class overrides where it has
// a closed form. An operation marked "not implemented" reports eNotImplementedYet through
// kvgeRaiseNotImplemented naming this class and returns its neutral value.
//
// owner is the public curve that holds the object. range may be null: the curve's own interval.
class KvGeCurve2dImpl : public KvGeEntity2dImpl {
 public:
  bool isOfKind(int32_t kind) const override {
    return kind == kCurve2d || KvGeEntity2dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kCurve2d; }
  bool isOn(const KvGeEntity2d& owner, const KvGePoint2d& point,
            const KvGeTolerance& tol) const override;

  // --- interval ----------------------------------------------------------------------------
  // Not implemented.
  virtual void getInterval(KvGeParamInterval& interval) const;
  // Not implemented; false when the class refuses the interval.
  virtual bool setInterval(const KvGeParamInterval& interval);
  // Not implemented.
  virtual void reverseParam();
  // False at an unbounded end; else the point there.
  virtual bool startPointIfBounded(KvGePoint2d& point) const;
  virtual bool endPointIfBounded(KvGePoint2d& point) const;

  // --- evaluation ----------------------------------------------------------------------------
  // results[0] becomes the point (as a vector from the origin), results[1..count] the
  // derivatives. Not implemented.
  virtual void evaluate(double param, int32_t count, KvGeVector2d* results) const;
  KvGePoint2d evalPoint(double param) const;

  // --- closest point and parameter ---------------------------------------------------------
  // The nearest point within the range (the interval when null) by the space curves' default
  // search on the curve's embedding in z = 0; a curve that cannot be embedded reports
  // eNotImplementedYet.
  virtual KvGePoint2d closestPointTo(const KvGeCurve2d& owner, const KvGePoint2d& point,
                                     double& param, const KvGeParamInterval* range,
                                     const KvGeTolerance& tol) const;
  // The nearest pair of points of the two curves: returns the point on this curve, fills the
  // point on the other and both parameters (kvgeAlternateClosest).
  virtual KvGePoint2d closestPointTo(const KvGeCurve2d& owner, const KvGeCurve2d& other,
                                     KvGePoint2d& pointOnOther, double& param, double& otherParam,
                                     const KvGeTolerance& tol) const;
  // Sets the point-on-curve's parameter to that of the nearest point (the caller has bound it).
  void getClosestPointTo(const KvGeCurve2d& owner, const KvGePoint2d& point,
                         KvGePointOnCurve2d& result, const KvGeTolerance& tol) const;
  // The two-curve form: both points-on-curve receive the parameters of the nearest pair.
  void getClosestPointTo(const KvGeCurve2d& owner, const KvGeCurve2d& other,
                         KvGePointOnCurve2d& onThis, KvGePointOnCurve2d& onOther,
                         const KvGeTolerance& tol) const;
  virtual double paramOf(const KvGeCurve2d& owner, const KvGePoint2d& point,
                         const KvGeParamInterval* range, const KvGeTolerance& tol) const;
  virtual double distanceTo(const KvGeCurve2d& owner, const KvGePoint2d& point,
                            const KvGeTolerance& tol) const;
  // param is the parameter searched for the point, whatever the answer.
  virtual bool isOn(const KvGeCurve2d& owner, const KvGePoint2d& point, double& param,
                    const KvGeTolerance& tol) const;

  // --- shape -------------------------------------------------------------------------------
  // The two ends coincide within tol.equalPoint.
  virtual bool isClosedLoop(const KvGeTolerance& tol) const;
  // Every sample within tol.equalPoint of the chord; line (when given) receives the carrier.
  virtual bool isStraight(KvGeLine2dImpl* line, const KvGeTolerance& tol) const;
  // Not implemented.
  virtual bool isPeriodic(double& period) const;
  // The polyline length of adaptive samples within tol.equalPoint.
  virtual double length(double from, double to, const KvGeTolerance& tol) const;
  double length(const KvGeTolerance& tol) const;
  // The parameter the given length away from datum along the polyline of adaptive samples
  // within tol.equalPoint; the end of the interval when the curve is shorter.
  virtual double paramAtLength(double datum, double length, bool forward,
                               const KvGeTolerance& tol) const;
  // The unsigned area between the curve from `from` to `to` and the chord closing it, from
  // sample points within tol.equalPoint; from == to (or a closed curve's whole interval) gives the
  // area the whole curve encloses. Not implemented for an unbounded curve.
  virtual bool areaBetween(const KvGeCurve2d& owner, double from, double to, double& value,
                           const KvGeTolerance& tol) const;
  // Not implemented. True when the curve collapses, type then the kind of what it collapses to
  // (kPosition2d or kLineSeg2d).
  virtual bool isDegenerate(int32_t& type, const KvGeTolerance& tol) const;
  // Not implemented. entity receives a new entity the curve collapses to, owned by the caller.
  virtual bool isDegenerate(KvGeEntity2d*& entity, const KvGeTolerance& tol) const;
  // Not implemented. New curves owned by the caller.
  virtual void getSplitCurves(double param, KvGeCurve2d*& piece1, KvGeCurve2d*& piece2) const;
  // A new 3D implementation of the same points in the plane z = 0, or null when the class cannot
  // embed itself.
  virtual KvGeCurve3dImpl* makeEmbedded3dCurve() const;

  // The 3D searches (see KvGeCurve3dImpl) over the curves embedded in the plane z = 0; not
  // implemented for a curve that cannot embed itself.
  virtual void getLocalClosestPoints(const KvGeCurve2d& owner, const KvGeCurve2d& other,
                                     KvGePointOnCurve2d& onThis, KvGePointOnCurve2d& onOther,
                                     const KvGeParamInterval* range1,
                                     const KvGeParamInterval* range2,
                                     const KvGeTolerance& tol) const;
  virtual void getLocalClosestPoints(const KvGePoint2d& point, KvGePointOnCurve2d& result,
                                     const KvGeParamInterval* range,
                                     const KvGeTolerance& tol) const;

  // --- extents and samples -----------------------------------------------------------------
  // The box of samples within 1e-5 over the range (the own interval when null).
  virtual KvGeExtents2d calcExtents(const KvGeParamInterval* range) const;
  // The box of calcExtents over the range grown by 1e-8 on every side (empty when there are no
  // extents), and the same region as a parallelogram.
  virtual KvGeBoundBlock2d& axisAlignedBlock(KvGeBoundBlock2d& result,
                                             const KvGeParamInterval* range) const;
  virtual KvGeBoundBlock2d& orientedBoundBlock(KvGeBoundBlock2d& result,
                                               const KvGeParamInterval* range) const;
  // Appends count evenly spaced points over the bounded interval, the end left out of a closed
  // curve (count - 1 points then); nothing for count < 2 or an unbounded interval.
  void sampleUniform(int32_t count, KvArray<KvGePoint2d>& points) const;
  // Clears both arrays (params may be null), then the point at from, the points of a halving
  // whose chords stay within approxEps of the curve, the point at to.
  virtual void samplePointsBetween(double from, double to, double approxEps,
                                   KvArray<KvGePoint2d>& points, KvArray<double>* params) const;

 protected:
  KvGeCurve2dImpl() = default;
  KvGeCurve2dImpl(const KvGeCurve2dImpl&) = default;
  KvGeCurve2dImpl& operator=(const KvGeCurve2dImpl&) = default;

  // The implementation a public curve holds, for classes built over other curves.
  static KvGeCurve2dImpl& implOfCurve(const KvGeCurve2d& curve);

  KvGeParamInterval interval() const {
    KvGeParamInterval result;
    getInterval(result);
    return result;
  }
};

#endif  // KV_GE_CURVE2D_IMPL_H
