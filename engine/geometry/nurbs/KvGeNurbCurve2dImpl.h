#ifndef KV_GE_NURB_CURVE2D_IMPL_H
#define KV_GE_NURB_CURVE2D_IMPL_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeHeapPool.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbCurve3dImpl.h"
#include "KvGePoint2d.h"
#include "KvGeSplineEntImpl.h"
#include "KvGeVector2d.h"

// The data behind KvGeNurbCurve2d: a planar spline kept as a 3D one in the plane z = 0, so that
// evaluation, knot insertion and trimming exist once for both.
class KvGeNurbCurve2dImpl : public KvGeSplineEnt2dImpl,
                            public KvGePooledObject<KvGeNurbCurve2dImpl> {
 public:
  using KvGePooledObject<KvGeNurbCurve2dImpl>::operator new;
  using KvGePooledObject<KvGeNurbCurve2dImpl>::operator delete;

  KvGeNurbCurve2dImpl() = default;
  KvGeNurbCurve2dImpl(const KvGeNurbCurve2dImpl&) = default;
  KvGeNurbCurve2dImpl& operator=(const KvGeNurbCurve2dImpl&) = default;

  bool isOfKind(int32_t kind) const override {
    return kind == kNurbCurve2d || KvGeSplineEnt2dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kNurbCurve2d; }
  KvGeEntity2dImpl* copy() const override { return new KvGeNurbCurve2dImpl(*this); }
  bool isEqualTo(const KvGeEntity2dImpl& other, const KvGeTolerance& tol) const override;

  void getInterval(KvGeParamInterval& interval) const override { core.getInterval(interval); }
  void reverseParam() override { core.reverseParam(); }
  void evaluate(double param, int32_t count, KvGeVector2d* results) const override;
  bool isPeriodic(double& period) const override { return core.isPeriodic(period); }
  bool isClosedLoop(const KvGeTolerance& tol) const override { return core.isClosed(tol); }
  // A curve of space (dimension 3) equal to the carried one.
  KvGeCurve3dImpl* makeEmbedded3dCurve() const override;
  bool setInterval(const KvGeParamInterval& interval) override;

  // The matrix lifted to space with z kept: the control points move, the fit data follows.
  KvGeEntity2dImpl& transformBy(const KvGeMatrix2d& m) override;
  KvGeEntity2dImpl& moveBy(const KvGeVector2d& v) override;

  // --- queries answered by the curve at z = 0 ------------------------------------------------
  using KvGeSplineEnt2dImpl::closestPointTo;
  using KvGeSplineEnt2dImpl::getLocalClosestPoints;
  using KvGeSplineEnt2dImpl::isOn;
  using KvGeSplineEnt2dImpl::length;
  double paramOf(const KvGeCurve2d& owner, const KvGePoint2d& point, const KvGeParamInterval* range,
                 const KvGeTolerance& tol) const override;
  double distanceTo(const KvGeCurve2d& owner, const KvGePoint2d& point,
                    const KvGeTolerance& tol) const override;
  // The pair search of the curve at z = 0 against the other curve's embedding in space; a curve
  // that gives none is searched in the plane instead.
  KvGePoint2d closestPointTo(const KvGeCurve2d& owner, const KvGeCurve2d& other,
                             KvGePoint2d& pointOnOther, double& param, double& otherParam,
                             const KvGeTolerance& tol) const override;
  bool isOn(const KvGeCurve2d& owner, const KvGePoint2d& point, double& param,
            const KvGeTolerance& tol) const override;
  // The local search of the curve at z = 0 against the other curve's embedding in space, started
  // from the parameters the two points hold; a curve with no embedding is not searched.
  void getLocalClosestPoints(const KvGeCurve2d& owner, const KvGeCurve2d& other,
                             KvGePointOnCurve2d& onThis, KvGePointOnCurve2d& onOther,
                             const KvGeParamInterval* range1, const KvGeParamInterval* range2,
                             const KvGeTolerance& tol) const override;
  // The curve in space has no local search from a point: its error.
  void getLocalClosestPoints(const KvGePoint2d& point, KvGePointOnCurve2d& result,
                             const KvGeParamInterval* range,
                             const KvGeTolerance& tol) const override;
  bool startPointIfBounded(KvGePoint2d& point) const override;
  bool endPointIfBounded(KvGePoint2d& point) const override;
  KvGePoint2d closestPointTo(const KvGeCurve2d& owner, const KvGePoint2d& point, double& param,
                             const KvGeParamInterval* range,
                             const KvGeTolerance& tol) const override;
  double length(double from, double to, const KvGeTolerance& tol) const override;
  double paramAtLength(double datum, double length, bool forward,
                       const KvGeTolerance& tol) const override;
  // The signed area (counter-clockwise positive) of the polygon of samples within
  // tol.equalPoint between the parameters, closed by the chord; false without a definition.
  bool areaBetween(const KvGeCurve2d& owner, double from, double to, double& value,
                   const KvGeTolerance& tol) const override;
  // The 3D answer with its kinds taken to 2D (kPosition2d, kLineSeg2d).
  bool isDegenerate(int32_t& type, const KvGeTolerance& tol) const override;
  // The curve in space's answer with its position taken to the plane (a KvGePosition2d).
  bool isDegenerate(KvGeEntity2d*& entity, const KvGeTolerance& tol) const override;
  // Two new 2D NURBS curves; a split at an end gives no piece on that side.
  void getSplitCurves(double param, KvGeCurve2d*& piece1, KvGeCurve2d*& piece2) const override;
  KvGeExtents2d calcExtents(const KvGeParamInterval* range) const override;
  void samplePointsBetween(double from, double to, double approxEps, KvArray<KvGePoint2d>& points,
                           KvArray<double>* params) const override;

  // Rational when the curve carries weights, as the public curve answers.
  bool isRational() const override { return core.weightCount() > 0; }
  // The curve in space answers (its not-implemented error names the 3D spline base).
  int32_t continuityAtKnot(int32_t index, const KvGeTolerance& tol) const override {
    return core.continuityAtKnot(index, tol);
  }
  int32_t degree() const override { return core.degree(); }
  int32_t numKnots() const override { return core.numKnots(); }
  double knotAt(int32_t i) const override { return core.knotAt(i); }
  void setKnotAt(int32_t i, double value) override { core.setKnotAt(i, value); }
  int32_t numControlPoints() const override { return core.numControlPoints(); }
  KvGePoint2d controlPointAt(int32_t i) const override {
    const KvGePoint3d p = core.controlPointAt(i);
    return KvGePoint2d(p.x, p.y);
  }
  void setControlPointAt(int32_t i, const KvGePoint2d& point) override {
    core.setControlPointAt(i, KvGePoint3d(point.x, point.y, 0.0));
  }
  double startParam() const override { return core.startParam(); }
  double endParam() const override { return core.endParam(); }
  bool hasFitData() const override { return core.hasFitData(); }

  // --- what the public curve forwards (KvGeNurbForwarding.h), as the curve in space answers --
  bool fitEndTangents(KvGeVector2d& start, KvGeVector2d& end) const;
  void nurbsDefinition(int32_t& degree, bool& rational, bool& periodic, KvGeKnotSequence& knots,
                       KvArray<KvGePoint2d>& controlPoints, KvArray<double>& weights) const;
  int32_t weightCount() const { return core.weightCount(); }
  double pointWeight(int32_t i) const { return core.pointWeight(i); }
  void setPointWeight(int32_t i, double weight) { core.setWeightAt(i, weight); }

  // --- definition from the plane ---------------------------------------------------------------
  // The definition from 2D control points (stored at z = 0); the fit data goes.
  void set(int32_t degree, const KvGeKnotSequence& knots, const KvArray<KvGePoint2d>& points,
           const KvArray<double>& weights, bool periodic);
  // set, then the fit points and end tangents stored as given, neither interpolated nor checked,
  // so that a stored boundary edge comes back with both forms exactly as written. A tangent
  // counts as defined when it is longer than the default tolerance.
  void setWithFitData(int32_t degree, const KvGeKnotSequence& knots,
                      const KvArray<KvGePoint2d>& points, const KvArray<double>& weights,
                      bool periodic, const KvArray<KvGePoint2d>& fitPoints,
                      const KvGeVector2d& startTangent, const KvGeVector2d& endTangent);
  // The second half of setWithFitData: only the fit data is replaced.
  void replaceFitData(const KvArray<KvGePoint2d>& fitPoints, const KvGeVector2d& startTangent,
                      const KvGeVector2d& endTangent);
  // The other's curve, definition and fit data; nothing for the object itself.
  void assign(const KvGeNurbCurve2dImpl& other) {
    if (&other != this) core = other.core;
  }

  // --- filling from and into space ------------------------------------------------------------
  // The definition from 3D control points, each stored at z = 0 (a curve of the plane keeps no
  // height, whatever the caller's points carry). The fit data goes.
  void set3d(int32_t degree, const KvGeKnotSequence& knots, const KvArray<KvGePoint3d>& points,
             const KvArray<double>& weights, bool periodic);
  void setRaw3d(int32_t degree, const KvArray<double>& knots, double knotTolerance,
                const KvArray<KvGePoint3d>& points, const KvArray<double>& weights, bool periodic);
  // target, which must be a 3D NURBS curve (else KvError eNotThatKindOfClass), becomes this
  // curve at z = 0 with its definition and fit data.
  void convertTo3d(KvGeCurve3dImpl& target) const;

  KvGeNurbCurve3dImpl core{2};
};

#endif  // KV_GE_NURB_CURVE2D_IMPL_H
