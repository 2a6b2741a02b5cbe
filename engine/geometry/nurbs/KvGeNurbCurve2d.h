#ifndef KV_GE_NURB_CURVE2D_H
#define KV_GE_NURB_CURVE2D_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbCurve3d.h"
#include "KvGePoint2d.h"
#include "KvGeSplineEnt2d.h"
#include "KvGeTolerance.h"
#include "KvGeVector2d.h"

class KvGeLinearEnt2d;
class KvGeNurbCurve2dImpl;

// A planar NURBS curve given by its definition (degree, knots, control points, optional weights,
// periodic flag). Knot counts and structural errors follow KvGeNurbCurve3d. Edits of the
// definition are recorded for replay ("curve2d3dmodification") when the recorder asks for it.
class KvGeNurbCurve2d : public KvGeSplineEnt2d {
 public:
  KvGeNurbCurve2d();
  KvGeNurbCurve2d(const KvGeNurbCurve2d& other);
  KvGeNurbCurve2d(int32_t degree, const KvGeKnotSequence& knots,
                  const KvArray<KvGePoint2d>& controlPoints, bool periodic = false);
  KvGeNurbCurve2d(int32_t degree, const KvGeKnotSequence& knots,
                  const KvArray<KvGePoint2d>& controlPoints, const KvArray<double>& weights,
                  bool periodic = false);
  // Converted from another 2D curve as KvGeNurbCurve3d converts 3D ones (see
  // kvgeCurve2dRangeToNurbs).
  explicit KvGeNurbCurve2d(const KvGeCurve2d& other);
  // In place from another NURBS curve; any other kind takes the generic entity copy.
  KvGeNurbCurve2d& operator=(const KvGeNurbCurve2d& other);
  KvGeNurbCurve2d& operator=(const KvGeCurve2d& other);

  int32_t degree() const;
  int32_t numKnots() const;
  int32_t numControlPoints() const;
  double startParam() const;
  double endParam() const;
  KvGePoint2d& pointAtStart(KvGePoint2d& point) const;
  KvGePoint2d& pointAtEnd(KvGePoint2d& point) const;
  // KvError eInvalidIndex outside the knots.
  double knotAt(int32_t i) const;
  KvGeNurbCurve2d& setKnotAt(int32_t i, double value);
  // KvError eInvalidIndex outside the control points.
  KvGePoint2d& controlPointAt(int32_t i, KvGePoint2d& point) const;
  KvGeNurbCurve2d& setControlPointAt(int32_t i, const KvGePoint2d& point);
  // 0 for a non-rational curve.
  int32_t weightCount() const;
  double weightAt(int32_t i) const;
  KvGeNurbCurve2d& setWeightAt(int32_t i, double weight);
  bool evalMode() const;
  bool isRational() const { return weightCount() > 0; }

  // --- recorded edits -------------------------------------------------------------------------
  KvGeNurbCurve2d& set(int32_t degree, const KvArray<KvGePoint2d>& controlPoints,
                       const KvGeKnotSequence& knots, const KvArray<double>& weights,
                       bool periodic = false);
  KvGeNurbCurve2d& makeRational(double weight = 1.0);
  KvGeNurbCurve2d& addKnot(double value);
  KvGeNurbCurve2d& insertKnot(double value);
  KvGeNurbCurve2d& setEvalMode(bool mode = false);
  KvGeNurbCurve2d& hardTrimByParams(double newStart, double newEnd);
  // As the 3D curve's edits of the same names.
  KvGeNurbCurve2d& elevateDegree(int32_t increment);
  bool addControlPointAt(double newKnot, const KvGePoint2d& point, double weight = 1.0);
  bool deleteControlPointAt(int32_t index);
  // Ends meet within the default tolerance (the 2D join takes none).
  KvGeNurbCurve2d& joinWith(const KvGeNurbCurve2d* other);

  // The points where other crosses this curve within both intervals: their parameters on this
  // curve (and on other when otherParams is given), ordered along this curve; coincident
  // stretches are not counted. A curve that cannot be converted to NURBS form (an unbounded
  // one) gives none. Recorded ("curve2d3dmodification", "intersectWith") with other, the
  // tolerance, the parameters on this curve and the points there. Returns the number of points.
  int32_t intersectWith(const KvGeCurve2d& other, KvArray<double>& params,
                        const KvGeTolerance& tol = kvgeDefaultTolerance,
                        KvArray<double>* otherParams = nullptr) const;
  // The crossings with a line, ray or segment within both intervals: points (and, when params is
  // given, their parameters on this curve) replace what the arrays held, in the order of this
  // curve's parameter. True when there is at least one. Recorded ("curve2d3dmodification",
  // "intersectWith") with the line, the tolerance, the points and their parameters.
  bool intersectWith(const KvGeLinearEnt2d& line, KvArray<KvGePoint2d>& points,
                     const KvGeTolerance& tol = kvgeDefaultTolerance,
                     KvArray<double>* params = nullptr) const;

  // The definition after the fit data was interpolated where it had to be; degree 0 and empty
  // arrays without one.
  void getDefinition(int32_t& degree, bool& rational, bool& periodic, KvGeKnotSequence& knots,
                     KvArray<KvGePoint2d>& controlPoints, KvArray<double>& weights) const;

  // --- fit data, as the 3D curve keeps it
  // ----------------------------------------------------------
  // The fit points as stored: fit data an edit left derivable is not derived here.
  int32_t numFitPoints() const;
  // fitPoints replaced by the fit points (derived first where an edit left them derivable);
  // true when there are any. tangentsExist tells whether either tangent is defined.
  bool getFitData(KvArray<KvGePoint2d>& fitPoints, KvGeTolerance& fitTolerance,
                  bool& tangentsExist, KvGeVector2d& startTangent, KvGeVector2d& endTangent,
                  KvGe::KvGeKnotParameterization* parameterization = nullptr) const;
  bool getFitPointAt(int32_t i, KvGePoint2d& point) const;
  // True when fit points exist.
  bool getFitTolerance(KvGeTolerance& tol) const;
  // True when either tangent is defined.
  bool getFitTangents(KvGeVector2d& start, KvGeVector2d& end) const;
  // Recorded ("setfitinfo"); false without fit points or for a bad index.
  bool setFitPointAt(int32_t i, const KvGePoint2d& point);
  bool addFitPointAt(int32_t i, const KvGePoint2d& point);
  bool deleteFitPointAt(int32_t i);
  bool setFitTolerance(const KvGeTolerance& tol);
  bool setFitKnotParameterization(KvGe::KvGeKnotParameterization value);
  // A tangent counts as defined when it is longer than the default tolerance.
  bool setFitTangents(const KvGeVector2d& start, const KvGeVector2d& end);
  KvGeNurbCurve2d& setFitData(const KvArray<KvGePoint2d>& fitPoints,
                              const KvGeVector2d& startTangent, const KvGeVector2d& endTangent,
                              const KvGeTolerance& fitTolerance);
  KvGeNurbCurve2d& setFitData(const KvArray<KvGePoint2d>& fitPoints,
                              const KvGeVector2d& startTangent, const KvGeVector2d& endTangent,
                              KvGe::KvGeKnotParameterization parameterization,
                              const KvGeTolerance& fitTolerance);
  KvGeNurbCurve2d& setFitData(const KvGeKnotSequence& knots, const KvArray<KvGePoint2d>& fitPoints,
                              const KvGeVector2d& startTangent, const KvGeVector2d& endTangent,
                              const KvGeTolerance& fitTolerance, bool periodic);
  // The degree of fit curves is always 3: the first argument is not used.
  KvGeNurbCurve2d& setFitData(int32_t degree, const KvArray<KvGePoint2d>& fitPoints,
                              const KvGeTolerance& fitTolerance);
  // Not recorded; true when there was fit data.
  bool purgeFitData();

  // --- not recorded
  // -------------------------------------------------------------------------------
  bool getParamsOfC1Discontinuity(KvArray<double>& params,
                                  const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  bool getParamsOfG1Discontinuity(KvArray<double>& params,
                                  const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  KvGeNurbCurve2d& makeClosed();
  KvGeNurbCurve2d& makeOpen();
  KvGeNurbCurve2d& makePeriodic();
  KvGeNurbCurve2d& makeNonPeriodic();

 private:
  friend KvGeNurbCurve2d& kvgeNurbCurve2dSetDefinitionAndFit(
      KvGeNurbCurve2d& curve, int32_t degree, const KvGeKnotSequence& knots,
      const KvArray<KvGePoint2d>& controlPoints, const KvArray<double>& weights, bool periodic,
      const KvArray<KvGePoint2d>& fitPoints, const KvGeVector2d& startTangent,
      const KvGeVector2d& endTangent);
  KvGeNurbCurve2dImpl& nurb() const;
};

// set, then the fit points and end tangents stored as given, neither interpolated nor checked: a
// stored boundary edge comes back with both forms exactly as they were written. A tangent counts
// as defined when it is longer than the default tolerance.
KvGeNurbCurve2d& kvgeNurbCurve2dSetDefinitionAndFit(
    KvGeNurbCurve2d& curve, int32_t degree, const KvGeKnotSequence& knots,
    const KvArray<KvGePoint2d>& controlPoints, const KvArray<double>& weights, bool periodic,
    const KvArray<KvGePoint2d>& fitPoints, const KvGeVector2d& startTangent,
    const KvGeVector2d& endTangent);

// Reverses the curve in place onto negated parameters: control points and weights in reverse
// order, the knots in reverse order and negated, so the point at t before is the point at -t
// after (the periodic flag is kept, fit data dropped). KvError eGeneralModelingFailure for a curve
// without a definition to reverse (no knots, or a knot count that does not fit its points).
void kvgeReverseNurbCurve2d(KvGeNurbCurve2d& curve);

// target takes source: when both hold 2D NURBS curves only the NURBS data is copied into the
// implementation target already has; otherwise target's implementation is replaced by a copy of
// source's. Returns target.
KvGeCurve2d& kvgeAssignCurve2d(KvGeCurve2d& target, const KvGeCurve2d& source);

#endif  // KV_GE_NURB_CURVE2D_H
