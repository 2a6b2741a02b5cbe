#ifndef KV_GE_NURB_CURVE3D_IMPL_H
#define KV_GE_NURB_CURVE3D_IMPL_H

#include <cstdint>
#include <vector>

#include "KvArray.h"
#include "KvGeHeapPool.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"
#include "KvGeSplineEntImpl.h"
#include "KvGeVector3d.h"

// The fit data of one piece of a curve between two kinks, with the piece's knots.
struct KvGeNurbCurve3dSegmentFit {
  KvArray<KvGePoint3d> fitPoints;
  KvGeVector3d startTangent;
  KvGeVector3d endTangent;
  KvGeTolerance fitTolerance{1e-10, 1e-10};
  bool tangentsGiven = false;
  KvGeKnotSequence knots{1e-9};
};

// The data behind KvGeNurbCurve3d. The definition (degree, knots, control points, weights) and
// the fit data live side by side; when fit points exist without control points, every query of
// the definition first interpolates one (the lazy rule, makeCurrent).
class KvGeNurbCurve3dImpl : public KvGeSplineEnt3dImpl,
                            public KvGePooledObject<KvGeNurbCurve3dImpl> {
 public:
  using KvGePooledObject<KvGeNurbCurve3dImpl>::operator new;
  using KvGePooledObject<KvGeNurbCurve3dImpl>::operator delete;

  KvGeNurbCurve3dImpl() = default;
  // dimension 2 marks the curve that a 2D NURBS curve carries in the plane z = 0; only its
  // lowest bit is kept (3 and 2 are the values in use).
  explicit KvGeNurbCurve3dImpl(int32_t dimension) : threeD_((dimension & 1) != 0) {}
  KvGeNurbCurve3dImpl(const KvGeNurbCurve3dImpl&) = default;
  KvGeNurbCurve3dImpl& operator=(const KvGeNurbCurve3dImpl&) = default;

  bool isOfKind(int32_t kind) const override {
    return kind == kNurbCurve3d || KvGeSplineEnt3dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kNurbCurve3d; }
  KvGeEntity3dImpl* copy() const override { return new KvGeNurbCurve3dImpl(*this); }
  // 3 for a curve of space, 2 for the one a 2D curve carries.
  int32_t dimension() const { return threeD_ ? 3 : 2; }
  void setDimension(int32_t dimension) { threeD_ = (dimension & 1) != 0; }
  // Kind, dimension, periodic flag, evaluation mode, interval, degree, control points (default
  // tolerance), weights (exact) and knots (tol.equalPoint); fit data takes no part.
  bool isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const override;
  KvGeEntity3dImpl& transformBy(const KvGeMatrix3d& m) override;
  // Through transformBy: the control points move and the fit data follows.
  KvGeEntity3dImpl& moveBy(const KvGeVector3d& v) override;

  // The curve operations every 3D curve answers.
  using KvGeSplineEnt3dImpl::getInterval;
  void getInterval(KvGeParamInterval& interval) const override;
  // The knot domain, bounded on both sides; false without a definition.
  bool setInterval() override;
  // Copied whole when bounded on both sides and inside the knot domain (within the knot
  // tolerance), or anywhere when the ends coincide (evaluation wraps by whole periods); false,
  // nothing changed, otherwise. Bounds that are not finite or run backwards are refused.
  bool setInterval(const KvGeParamInterval& interval) override;
  using KvGeSplineEnt3dImpl::isOn;
  using KvGeSplineEnt3dImpl::paramOf;
  // Through projectParam: without a range over the knot domain, with one over it (the own
  // interval when null).
  double paramOf(const KvGeCurve3d& owner, const KvGePoint3d& point,
                 const KvGeTolerance& tol) const override;
  double paramOf(const KvGeCurve3d& owner, const KvGePoint3d& point, const KvGeParamInterval* range,
                 const KvGeTolerance& tol) const override;
  bool isOn(const KvGeCurve3d& owner, const KvGePoint3d& point, double& param,
            const KvGeTolerance& tol) const override;
  // The parameter of the point's nearest point within the range (the knot domain when null) and
  // whether that point lies within tol.equalPoint. A range that crosses the seam of a closed
  // curve is searched on both sides of it and the parameter given back within the range. A
  // range not bounded on both sides reports eInvalidInput and gives false.
  bool projectParam(const KvGeCurve3d& owner, const KvGePoint3d& point, double& param,
                    const KvGeParamInterval* range, const KvGeTolerance& tol) const;
  // Two new curves before and after the parameter, through the light curve's split; a parameter
  // within the knot tolerance of an end gives the whole curve on the other side only, and one
  // outside the knot domain reports eInvalidInput.
  void getSplitCurves(double param, KvGeCurve3d*& piece1, KvGeCurve3d*& piece2) const override;
  // A control polygon smaller than tol.equalPoint collapses to a new position at the first
  // control point (the caller's); a curve without control points is degenerate with no entity.
  using KvGeSplineEnt3dImpl::isDegenerate;
  bool isDegenerate(KvGeEntity3d*& entity, const KvGeTolerance& tol) const override;
  // Parameters are clamped (or wrapped) as evalPoint does; derivatives beyond the degree are 0.
  void evaluate(double param, int32_t count, KvGeVector3d* results) const override;
  bool isPeriodic(double& period) const override;
  bool isClosedLoop(const KvGeTolerance& tol) const override { return isClosed(tol); }
  // Integrated over the knot spans between the parameters (relative tolerance tol.equalVector,
  // at least 1e-6); 0 without a definition.
  double length(double from, double to, const KvGeTolerance& tol) const override;
  // The chord deviation is read from approxEps: a negative value is taken as it is (its size);
  // 0 becomes a thousandth of the control polygon's size; anything else at least 1e-8 of that
  // size and never below 5e-10. A curve whose control points all coincide gives its two ends.
  void appendSamplePoints(double from, double to, double approxEps, KvArray<KvGePoint3d>& points,
                          KvArray<double>* params) const override;
  // The box of those samples. A polynomial curve near the origin leaves out every stretch whose
  // control points lie well inside the box of the samples known to be taken: no point of such a
  // stretch can reach a side of the box or tie with one.
  KvGeExtents3d sampleExtents(double from, double to, double approxEps) const override;
  // The box of the control points of the part over the range (the interval when the range is
  // not bounded on both sides; clamped into the interval within 1e-12, and no shorter than five
  // knot tolerances), all control points when that part cannot be cut out; in the matrix's
  // frame when one is given. The control polygon encloses the curve, so the box is not tight:
  // a caller that needs the curve's own box asks for the sampled one (boundingBlock).
  KvGeExtents3d calcExtents(const KvGeParamInterval* range,
                            const KvGeMatrix3d* matrix) const override;
  // The box of the samples within 1e-6 over the range; a range not bounded on both sides throws
  // KvError eInfinite.
  KvGeBoundBlock3d& orientedBoundBlock(KvGeBoundBlock3d& result,
                                       const KvGeParamInterval* range) const override;
  // The largest side of the axis-aligned box of the control points.
  double controlPolygonSize() const;

  // The spline operations.
  int32_t degree() const override;
  int32_t numKnots() const override;
  double knotAt(int32_t i) const override;
  int32_t numControlPoints() const override;
  KvGePoint3d controlPointAt(int32_t i) const override;
  bool hasFitData() const override { return !fitPoints_.isEmpty(); }

  // --- definition edits (the shape is kept unless the name says otherwise) ----------------------
  // Knot insertion (Boehm): false, nothing changed, when value lies outside the open domain or
  // its multiplicity would exceed the degree.
  bool insertKnot(double value);
  // insertKnot, except that a value already among the knots (within the knot tolerance) changes
  // nothing.
  bool addKnot(double value);
  // Every weight becomes weight when the curve is not rational yet; a rational curve is kept.
  void makeRational(double weight);
  // Drops the fit data (derivable again); the value is not checked against its neighbours.
  void setKnotAt(int32_t i, double value) override;
  // KvError eInvalidIndex outside the control points.
  void setControlPointAt(int32_t i, const KvGePoint3d& point) override;
  // A non-rational curve becomes rational with weight 1 elsewhere.
  void setWeightAt(int32_t i, double weight);

  // --- what the public curves forward (KvGeNurbForwarding.h) ---------------------------------
  // The fit data's end tangents, derived first where an edit left them derivable; true when
  // either is defined.
  bool fitEndTangents(KvGeVector3d& start, KvGeVector3d& end) const;
  // The definition after the fit data was interpolated where it had to be; degree 0 and empty
  // arrays without one.
  void nurbsDefinition(int32_t& degree, bool& rational, bool& periodic, KvGeKnotSequence& knots,
                       KvArray<KvGePoint3d>& controlPoints, KvArray<double>& weights) const;
  int32_t weightCount() const;
  // KvError eInvalidIndex outside the weights.
  double pointWeight(int32_t i) const;
  void setPointWeight(int32_t i, double weight) { setWeightAt(i, weight); }
  // The part between the two parameters, its knots clamped at the new ends. eInvalidInput
  // unless start < end within the domain.
  void hardTrimByParams(double start, double end);

  // Degree elevation keeping the shape: every distinct knot gains increment copies. False for a
  // curve without a definition; eInvalidInput for a negative increment or a degree beyond the
  // limit.
  bool elevateDegree(int32_t increment);
  // Inserts newKnot (as insertKnot) and moves the new control point nearest to it to point
  // with the weight. False, nothing changed, where insertKnot refuses the knot.
  bool addControlPointAt(double newKnot, const KvGePoint3d& point, double weight);
  // Removes the control point and the interior knot under it. False for an index outside the
  // control points or when the degree would exceed what the points left can carry.
  bool deleteControlPointAt(int32_t index);
  // Appends other where an end of this curve meets an end of other within tol.equalPoint (other
  // is reversed or put in front as needed; this curve keeps its parameters). Degrees are raised
  // to the higher one and a non-rational curve becomes rational when the other is. False and
  // eInvalidInput for a null or a detached curve.
  bool joinWith(const KvGeNurbCurve3dImpl* other, const KvGeTolerance& tol);
  // The interior knots where the first derivative (tangentOnly: its direction) jumps; true when
  // there is one.
  bool paramsOfDiscontinuity(bool tangentOnly, KvArray<double>& params,
                             const KvGeTolerance& tol) const;
  // Knots clamped at the ends of the domain, the shape kept (the stored periodic form is one).
  void clampToDomain();
  // Keep the points; the periodic flag goes (makeNonPeriodic) or is set on a closed curve
  // (makePeriodic, which closes an open curve first).
  void makeNonPeriodic();
  void makePeriodic();
  // Not periodic, and no longer closed: while the ends meet and more than two control points (or
  // at least three fit points) are left, the last one goes, with its weight and the knot before
  // the end knots.
  void makeOpen();
  // A closed curve becomes periodic. An open fit curve repeats its first fit point with one
  // tangent at the seam; an open control-point curve gains a straight closing piece.
  void makeClosed();
  // The closed cubic through the fit points (the first appended again when the list is open),
  // with continuous second derivative across the seam; the tangents and the fit tolerance are
  // given up. Fit points that cannot make one leave the curve as it was.
  void interpolatePeriodic();
  // A fit curve through interpolatePeriodic; an open control-point curve takes the periodic form
  // of its control points over the knots 0, 1, ..., n.
  void makePeriodicDefinition();
  // The homogeneous point (w x, w y, w z, w) at t within the domain.
  void homogeneousAt(double t, double* out) const;

  // --- fit-data edits (see the public curve) -------------------------------------------------
  bool setFitPointAt(int32_t i, const KvGePoint3d& point);
  bool addFitPointAt(int32_t i, const KvGePoint3d& point);
  bool deleteFitPointAt(int32_t i);
  bool setFitTolerance(const KvGeTolerance& tol);
  bool setFitTangents(const KvGeVector3d& start, const KvGeVector3d& end, bool startDefined,
                      bool endDefined);
  bool setFitKnotParameterization(KvGe::KvGeKnotParameterization value);
  // Forms 1 and 3 of the public setFitData; setFitPoints is form 4.
  void setFitData(const KvArray<KvGePoint3d>& points, const KvGeVector3d& start,
                  const KvGeVector3d& end, const KvGeTolerance& tol);
  void setFitData(const KvGeKnotSequence& knots, const KvArray<KvGePoint3d>& points,
                  const KvGeVector3d& start, const KvGeVector3d& end, const KvGeTolerance& tol,
                  bool periodic);
  void setFitPoints(const KvArray<KvGePoint3d>& points, const KvGeTolerance& tol);

  // Builds the definition from the fit data when the lazy rule asks for it.
  void makeCurrent() const;
  // Validates and stores a definition (see KvGeNurbCurve3d::set). Unless normalise is false,
  // surplus knot multiplicities are removed, an unclamped knot vector is clamped and a periodic
  // definition whose ends do not meet is closed; without it the definition is stored as given
  // (a stored spline keeps what it was written with).
  void set(int32_t degree, const KvGeKnotSequence& knots, const KvArray<KvGePoint3d>& points,
           const KvArray<double>& weights, bool periodic, bool purgeFit, bool normalise = true);
  void setRaw(int32_t degree, const KvArray<double>& knots, double tolerance,
              const KvArray<KvGePoint3d>& points, const KvArray<double>& weights, bool periodic,
              bool purgeFit, bool normalise = true);
  void clearDefinition();
  void setFitPointsUnique(const KvArray<KvGePoint3d>& points);
  void setFitDataCore(const KvArray<KvGePoint3d>& points, const KvGeVector3d& start,
                      const KvGeVector3d& end, const KvGeTolerance& tol);
  // Plain form: the fit data goes and cannot be derived again.
  void purgeFitData();
  // The form every edit of the definition uses: the shape is kept, the fit data can be derived.
  void dropFitDataDerivable();
  // Derives fit data when it was dropped by an edit.
  void deriveFitDataIfNeeded() const;
  void buildFromFitData();
  // The tolerance step of the interpolation over its knots u.
  void fitWithinTolerance(const std::vector<double>& u, bool periodic);
  bool buildFitData(KvGe::KvGeKnotParameterization value);
  // The records of the pieces between the kinks (none for a curve without them).
  void buildSegmentFits();
  // The definition replaced by cubics within 1e-6 of each span, joined with kinks at the
  // distinct knots; false, the definition partly replaced, when a span has none.
  bool replaceByCubicPieces();
  // The definition joined from the records' pieces; false when a piece gives none.
  bool buildFromSegmentFits();
  void reverseParam() override;

  double startParam() const override;
  double endParam() const override;
  KvGePoint3d startPoint() const;
  KvGePoint3d endPoint() const;
  bool isClosed(const KvGeTolerance& tol) const;
  // A curve of dimension 2 always (plane: the XY plane); otherwise whether the control points
  // lie on one plane within tol, plane receiving it.
  bool isPlanar(KvGePlane& plane, const KvGeTolerance& tol) const;
  // First and last control points within the fit tolerance's equal-point value.
  bool endsCoincide() const;
  double wrapParam(double t) const;
  double clampParam(double t) const;
  // The point at t after clampParam (the origin without a definition).
  KvGePoint3d evalPoint(double t) const;
  // count + 1 vectors at t without clamping; empty without knots. fromLeft takes the limit from
  // below at a knot.
  KvArray<KvGeVector3d> evaluateAt(double t, int32_t count, bool fromLeft = false) const;
  // The same into out (count + 1 vectors) without allocating; false, out untouched, without a
  // definition.
  bool evaluateInto(double t, int32_t count, KvGeVector3d* out, bool fromLeft = false) const;

  // knots_, interval_ and periodic_ are the spline base's.
  bool threeD_ = true;
  bool startDefined_ = false;
  bool endDefined_ = false;
  bool evalMode_ = false;
  bool fitDataDerivable_ = false;
  int32_t degree_ = 0;
  KvArray<KvGePoint3d> controlPoints_;
  KvArray<double> weights_;
  KvArray<KvGePoint3d> fitPoints_;
  KvGeVector3d startTangent_;
  KvGeVector3d endTangent_;
  KvGeTolerance fitTolerance_{1e-10, 1e-10};
  KvGe::KvGeKnotParameterization knotParameterization_ = KvGe::kChord;
  // The fit data of each piece between the kinks of a cubic (interior knots of multiplicity 3),
  // derived with the curve's own knots: a C2 interpolation through the whole curve's fit points
  // would round the kinks off, so under kCustomParameterization the definition is rebuilt piece
  // by piece. Emptied by every change of the fit data.
  std::vector<KvGeNurbCurve3dSegmentFit> segmentFits_;
  // Checks a knot edit deferred to the next operation that depends on the knots (KvGeNurbsChecks
  // bits). A check that fails leaves them set, so every later operation fails the same way until
  // the knots are put right.
  mutable uint32_t pendingChecks_ = 0;

  // The deferred checks, when there are any, through kvgeValidateNurbsData over the definition;
  // cleared once they pass. Throws KvError eInvalidInput with the first failure's message.
  void runPendingChecks() const;
  void runPendingChecks(uint32_t checks) const;
};

// Whether set would accept the definition: degree 1 to 100, the knot count one of the three forms
// (full, short, periodic), finite non-decreasing knots, finite points, one positive weight per
// point or none.
bool kvgeIsAcceptableNurbsDefinition(int32_t degree, const KvArray<double>& knots,
                                     const KvArray<KvGePoint3d>& points,
                                     const KvArray<double>& weights, bool periodic);


#endif  // KV_GE_NURB_CURVE3D_IMPL_H
