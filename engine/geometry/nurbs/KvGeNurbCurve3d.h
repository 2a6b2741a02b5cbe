#ifndef KV_GE_NURB_CURVE3D_H
#define KV_GE_NURB_CURVE3D_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeKnotSequence.h"
#include "KvGeParamInterval.h"
#include "KvGePoint3d.h"
#include "KvGeSplineEnt3d.h"
#include "KvGeVector3d.h"

class KvGeEllipArc3d;
class KvGeNurbCurve3dImpl;
class KvGePlane;

namespace KvGe {
// How the parameters of fit points are spaced when a curve is interpolated through them.
enum KvGeKnotParameterization : int32_t {
  kChord = 0,
  kSqrtChord = 1,
  kUniform = 2,
  kCustomParameterization = 15,
  kNotDefinedKnotParam = 16,
};
}  // namespace KvGe

// A 3D NURBS curve, defined either by its definition (degree, knots, control points, optional
// weights, periodic flag) or by fit data (fit points, end tangents, fit tolerance, knot
// parameterisation) from which a cubic definition is interpolated on first need. Both may be
// present at once: a curve read from a file keeps exactly what it was given.
//
// Structural errors of a definition (counts, decreasing knots) go to kvgeErrorHandler with
// eInvalidInput; the default handler throws. Element accessors throw eInvalidIndex.
//
// Every edit of the definition or of the fit data is recorded for replay when the recorder asks
// for it (families "curve2d3dmodification" and "setfitinfo"): the operator gets a copy of the
// curve as it was and refers to the live curve afterwards. The edit itself never depends on it.
class KvGeNurbCurve3d : public KvGeSplineEnt3d {
 public:
  // No knots, no control points, no fit data.
  KvGeNurbCurve3d();
  KvGeNurbCurve3d(int32_t degree, const KvGeKnotSequence& knots,
                  const KvArray<KvGePoint3d>& controlPoints, const KvArray<double>& weights,
                  bool periodic = false);
  KvGeNurbCurve3d(int32_t degree, const KvGeKnotSequence& knots,
                  const KvArray<KvGePoint3d>& controlPoints, bool periodic);
  // The definition from plain arrays; weights may be null (non-rational).
  KvGeNurbCurve3d(int32_t degree, int32_t numKnots, const double* knots, int32_t numControlPoints,
                  const KvGePoint3d* controlPoints, const double* weights, bool periodic = false);
  // Fit data as setFitData form 1 stores it; a tangent counts only when it is defined and not of
  // zero length.
  KvGeNurbCurve3d(const KvArray<KvGePoint3d>& fitPoints, const KvGeVector3d& startTangent,
                  const KvGeVector3d& endTangent, bool startDefined, bool endDefined,
                  KvGe::KvGeKnotParameterization parameterization,
                  const KvGeTolerance& fitTolerance = kvgeDefaultTolerance);
  KvGeNurbCurve3d(const KvGeNurbCurve3d& other);
  // Converted from any 3D curve over its interval with the default tolerance (see
  // kvgeCurveRangeToNurbs), not recorded; the curve stays empty when the conversion gives none
  // (an unbounded curve), and a kind that cannot be evaluated reports eNotImplementedYet.
  explicit KvGeNurbCurve3d(const KvGeCurve3d& other);
  // Copies in place from another NURBS curve; any other kind takes the generic entity copy.
  KvGeNurbCurve3d& operator=(const KvGeNurbCurve3d& other);
  KvGeNurbCurve3d& operator=(const KvGeCurve3d& other);

  using KvGeCurve3d::evalPoint;
  using KvGeCurve3d::evaluate;
  using KvGeCurve3d::getInterval;

  // --- definition -----------------------------------------------------------------------------
  // Knot count n + degree + 1 (stored as given), n (the inner knots knots[degree]..knots[n-2]
  // between clamped ends) or, periodic, n + 1 (one period: the last degree points are repeated
  // in front). Drops the fit data. Weights are empty (non-rational) or one per control point.
  KvGeNurbCurve3d& set(int32_t degree, const KvArray<KvGePoint3d>& controlPoints,
                       const KvGeKnotSequence& knots, const KvArray<double>& weights,
                       bool periodic = false);
  // A stored curve: the definition (may be empty) and the fit data, nothing recomputed.
  KvGeNurbCurve3d& setDefinitionAndFitData(
      int32_t degree, const KvArray<KvGePoint3d>& controlPoints, const KvGeKnotSequence& knots,
      const KvArray<double>& weights, const KvArray<KvGePoint3d>& fitPoints,
      const KvGeVector3d& startTangent, const KvGeVector3d& endTangent, bool startDefined,
      bool endDefined, bool periodic, const KvGeTolerance& fitTolerance);
  // setDefinitionAndFitData with the periodic flag after the weights.
  KvGeNurbCurve3d& setWithFitData(int32_t degree, const KvGeKnotSequence& knots,
                                  const KvArray<KvGePoint3d>& controlPoints,
                                  const KvArray<double>& weights, bool periodic,
                                  const KvArray<KvGePoint3d>& fitPoints,
                                  const KvGeVector3d& startTangent, const KvGeVector3d& endTangent,
                                  bool startDefined, bool endDefined,
                                  const KvGeTolerance& fitTolerance) {
    return setDefinitionAndFitData(degree, controlPoints, knots, weights, fitPoints, startTangent,
                                   endTangent, startDefined, endDefined, periodic, fitTolerance);
  }
  // Derives the fit data an edit of the definition dropped (not recorded); a curve that keeps
  // its fit data, or had it purged for good, is left as it is.
  void syncFitData();
  // periodic is the stored flag; a curve without knots reports degree 0 and empty arrays.
  void getDefinition(int32_t& degree, bool& rational, bool& periodic, KvGeKnotSequence& knots,
                     KvArray<KvGePoint3d>& controlPoints, KvArray<double>& weights) const;
  int32_t degree() const;
  bool isRational() const;
  int32_t numKnots() const;
  const KvGeKnotSequence& knots() const;
  double knotAt(int32_t i) const;
  // Drops the fit data (derivable again); the value is not checked against its neighbours.
  KvGeNurbCurve3d& setKnotAt(int32_t i, double value);
  int32_t numControlPoints() const;
  KvGePoint3d controlPointAt(int32_t i) const;
  // The spline entity's form with an output point stays reachable beside the one above.
  using KvGeSplineEnt3d::controlPointAt;
  KvGeNurbCurve3d& setControlPointAt(int32_t i, const KvGePoint3d& point);
  int32_t numWeights() const;
  int32_t weightCount() const { return numWeights(); }
  double weightAt(int32_t i) const;
  // KvError eInvalidIndex outside the control points; a non-rational curve becomes rational
  // with weight 1 elsewhere.
  KvGeNurbCurve3d& setWeightAt(int32_t i, double weight);
  KvGeNurbCurve3d& assignWeightAt(int32_t i, double weight) { return setWeightAt(i, weight); }
  // The same as getDefinition.
  void queryDefinition(int32_t& degree, bool& rational, bool& periodic, KvGeKnotSequence& knots,
                       KvArray<KvGePoint3d>& controlPoints, KvArray<double>& weights) const {
    getDefinition(degree, rational, periodic, knots, controlPoints, weights);
  }
  KvGePoint3d& pointAtStartParam(KvGePoint3d& point) const;
  KvGePoint3d& pointAtEndParam(KvGePoint3d& point) const;
  bool evalMode() const;

  // --- recorded edits of the definition ("curve2d3dmodification") ---------------------------
  // Knot insertion keeping the shape; a value outside the open domain, or one whose multiplicity
  // would exceed the degree, changes nothing.
  KvGeNurbCurve3d& addKnot(double value);
  KvGeNurbCurve3d& insertKnot(double value);
  KvGeNurbCurve3d& makeRational(double weight = 1.0);
  KvGeNurbCurve3d& setEvalMode(bool mode = false);
  // The part between the parameters; eInvalidInput unless start < end within the domain.
  KvGeNurbCurve3d& hardTrimByParams(double newStart, double newEnd);
  // Raises the degree keeping the shape (each distinct knot gains increment copies);
  // eInvalidInput for a negative increment or a degree above 100.
  KvGeNurbCurve3d& elevateDegree(int32_t increment);
  // Inserts point beside the control points of newKnot's span and newKnot into the knots, then
  // redefines the curve (its shape changes); the weight is kept only by a rational curve. False,
  // nothing changed, for a knot outside the open knot range.
  bool addControlPointAt(double newKnot, const KvGePoint3d& point, double weight = 1.0);
  // Removes the control point and the knot degree + 1 + index (degree + 1 for the first two
  // points); the curve changes shape. False for an index outside the points or when only
  // degree + 1 points are left.
  bool deleteControlPointAt(int32_t index);
  // Appends other where an end of this curve meets an end of other within tol.equalPoint
  // (other reversed or put in front as needed; this curve keeps its parameters), in the higher
  // degree and rational when either is. A null or detached curve reports eInvalidInput and
  // changes nothing. Recorded as "joinwith".
  KvGeNurbCurve3d& joinWith(const KvGeNurbCurve3d* other,
                            const KvGeTolerance& tol = kvgeDefaultTolerance);
  // The interior parameters where the first derivative (G1: its direction) jumps; true when
  // there is one. Only knots of multiplicity at least the degree are candidates.
  bool getParamsOfC1Discontinuity(KvArray<double>& params,
                                  const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  bool getParamsOfG1Discontinuity(KvArray<double>& params,
                                  const KvGeTolerance& tol = kvgeDefaultTolerance) const;

  // --- queries ----------------------------------------------------------------------------------
  double startParam() const;
  double endParam() const;
  KvGeParamInterval getInterval() const;
  KvGePoint3d startPoint() const;
  KvGePoint3d endPoint() const;
  bool isClosed(const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // Whether the control points lie on one plane within tol; plane receives it.
  bool isPlanar(KvGePlane& plane, const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // The periodic flag with ends that meet; period is the length of the interval (0 otherwise).
  bool isPeriodic(double& period) const;
  // The point at t; outside the domain an open curve answers its end point there, one whose end
  // control points coincide wraps t by whole periods.
  KvGePoint3d evalPoint(double t) const;
  // The point (as a vector from the origin) and count derivatives at t (clamped as evalPoint);
  // empty for a curve without knots.
  KvArray<KvGeVector3d> evaluate(double t, int32_t count) const;

  // --- fit data ---------------------------------------------------------------------------------
  bool hasFitData() const;
  int32_t numFitPoints() const;
  const KvArray<KvGePoint3d>& fitPoints() const;
  bool getFitPointAt(int32_t i, KvGePoint3d& point) const;
  bool queryFitTolerance(KvGeTolerance& tol) const { return getFitTolerance(tol); }
  // True when either tangent is defined.
  bool queryFitTangents(KvGeVector3d& start, KvGeVector3d& end) const;
  // True when fit points exist; tangentsExist is always set true.
  bool queryFitData(KvArray<KvGePoint3d>& fitPoints, KvGeTolerance& tol, bool& tangentsExist,
                    KvGeVector3d& start, KvGeVector3d& end) const;

  // --- recorded fit-data edits ("setfitinfo"); false without fit points or for a bad index -----
  // Each drops the definition, which is interpolated again on first need.
  bool setFitPointAt(int32_t i, const KvGePoint3d& point);
  // i may equal the count (appends).
  bool addFitPointAt(int32_t i, const KvGePoint3d& point);
  bool deleteFitPointAt(int32_t i);
  bool setFitTolerance(const KvGeTolerance& tol);
  // True when fit points exist.
  bool getFitTolerance(KvGeTolerance& tol) const;
  // True when either tangent is defined.
  bool getFitTangents(KvGeVector3d& start, KvGeVector3d& end, bool& startDefined,
                      bool& endDefined) const;
  bool getFitKnotParameterization(KvGe::KvGeKnotParameterization& value) const;
  // Fit points (consecutive duplicates dropped), tangents (defined when longer than the default
  // tolerance) and tolerance; the definition is rebuilt from them on first need.
  KvGeNurbCurve3d& setFitData(const KvArray<KvGePoint3d>& fitPoints,
                              const KvGeVector3d& startTangent, const KvGeVector3d& endTangent,
                              const KvGeTolerance& fitTolerance);
  // Form 1, then the knot parameterisation.
  KvGeNurbCurve3d& setFitData(const KvArray<KvGePoint3d>& fitPoints,
                              const KvGeVector3d& startTangent, const KvGeVector3d& endTangent,
                              KvGe::KvGeKnotParameterization parameterization,
                              const KvGeTolerance& fitTolerance);
  // Form 1 with given knots, kept as a custom parameterisation; there must be six more of them
  // than fit points, else eInvalidInput and nothing changes. periodic marks the fit curve
  // closed.
  KvGeNurbCurve3d& setFitData(const KvGeKnotSequence& knots, const KvArray<KvGePoint3d>& fitPoints,
                              const KvGeVector3d& startTangent, const KvGeVector3d& endTangent,
                              const KvGeTolerance& fitTolerance, bool periodic);
  // Fit points and tolerance only; tangents and parameterisation stay. The degree of fit curves
  // is always 3: the first argument is not used.
  KvGeNurbCurve3d& setFitData(int32_t degree, const KvArray<KvGePoint3d>& fitPoints,
                              const KvGeTolerance& fitTolerance);
  // False, nothing changed, without fit points.
  bool setFitTangents(const KvGeVector3d& start, const KvGeVector3d& end, bool startDefined,
                      bool endDefined);
  bool setFitTangents(const KvGeVector3d& start, const KvGeVector3d& end);
  // False, value not stored, without fit points.
  bool setFitKnotParameterization(KvGe::KvGeKnotParameterization value);
  // Drops the fit data and keeps the definition (not recorded). True when there was fit data.
  bool purgeFitData();
  // Fit data derived from the definition: one fit point per distinct knot and the end
  // derivatives as tangents; the definition is unchanged. False without knots.
  bool buildFitData(KvGe::KvGeKnotParameterization value);
  // Sets the periodic flag of a curve whose ends meet. A fit curve is closed by repeating its
  // first fit point, with one tangent at the seam; an open control-point curve, raised to a cubic
  // first, gains one cubic span from its end back to its start, tangent to the curve at both. Not recorded.
  KvGeNurbCurve3d& makeClosed();
  // No periodic flag, and a closed curve opened: while its ends meet, its last control point
  // (or, with fit data, its last fit point) goes, as long as more than two control points (three
  // fit points) are left.
  KvGeNurbCurve3d& makeOpen();
  // The exact rational quadratic form of the elliptical arc, its parameters the arc's angles;
  // the fit data goes (derivable again). An arc that gives no curve (an empty range) reports
  // eInvalidInput and leaves the curve as it was.
  KvGeNurbCurve3d& setFromEllipse(const KvGeEllipArc3d& ellipse);
  // The piecewise cubic through each point at its parameter with its tangent there (first
  // derivative), joined with continuous tangents; knots take tol.equalPoint as their tolerance
  // and the fit data goes. False, the curve unchanged, without at least two points, with
  // tangents or parameters not one per point, or parameters not finite and strictly increasing.
  bool setFromPoints(const KvArray<KvGePoint3d>& points, const KvArray<KvGeVector3d>& tangents,
                     const KvArray<double>& params,
                     const KvGeTolerance& tol = kvgeDefaultTolerance);
  KvGeNurbCurve3d& makeNonPeriodic();
  // A closed curve (closed first by makeClosed when open) evaluated periodically; the points
  // stay.
  KvGeNurbCurve3d& makePeriodic();
  // The closed cubic through the fit points (the first repeated at the end when the list is
  // open) with continuous first and second derivatives across the seam; the end tangents and
  // the fit tolerance go. A curve without fit data is left alone.
  KvGeNurbCurve3d& interpolatePeriodic();
  // interpolatePeriodic for a fit curve; an open control-point curve instead becomes periodic
  // over its control points (the last degree ones repeated in front, knots 0, 1, ..., n).
  KvGeNurbCurve3d& makePeriodicDefinition();
  // Marks a curve defined by fit data as closed and periodic; the fit points stay as they are.
  KvGeNurbCurve3d& closeFitCurve();
  // The same points traversed the other way over the same interval.
  KvGeNurbCurve3d& reverseParam();

 private:
  KvGeNurbCurve3dImpl& nurb() const;
};

#endif  // KV_GE_NURB_CURVE3D_H
