// The fit-data edits, shared by the 3D curve and the planar one (which keeps its fit points in
// the plane z = 0). Each edit that changes the fit data drops the definition; the lazy rule
// interpolates it again on first need.

#include "KvGeNurbCurve3dImpl.h"

bool KvGeNurbCurve3dImpl::setFitPointAt(int32_t i, const KvGePoint3d& point) {
  deriveFitDataIfNeeded();
  if (i < 0 || i >= fitPoints_.length()) return false;
  clearDefinition();
  fitPoints_.writableAt(i) = point;
  fitDataDerivable_ = false;
  return true;
}

bool KvGeNurbCurve3dImpl::addFitPointAt(int32_t i, const KvGePoint3d& point) {
  deriveFitDataIfNeeded();
  if (fitPoints_.isEmpty() || i < 0 || i > fitPoints_.length()) return false;
  clearDefinition();
  fitPoints_.insertAtIndex(i, point);
  fitDataDerivable_ = false;
  return true;
}

bool KvGeNurbCurve3dImpl::deleteFitPointAt(int32_t i) {
  deriveFitDataIfNeeded();
  if (i < 0 || i >= fitPoints_.length()) return false;
  clearDefinition();
  fitPoints_.removeAt(i);
  fitDataDerivable_ = false;
  return true;
}

bool KvGeNurbCurve3dImpl::setFitTolerance(const KvGeTolerance& tol) {
  deriveFitDataIfNeeded();
  if (fitPoints_.isEmpty()) return false;
  clearDefinition();
  fitTolerance_ = tol;
  return true;
}

bool KvGeNurbCurve3dImpl::setFitTangents(const KvGeVector3d& start, const KvGeVector3d& end,
                                         bool startDefined, bool endDefined) {
  deriveFitDataIfNeeded();
  if (fitPoints_.isEmpty()) return false;
  clearDefinition();
  startTangent_ = start;
  endTangent_ = end;
  startDefined_ = startDefined;
  endDefined_ = endDefined;
  return true;
}

bool KvGeNurbCurve3dImpl::setFitKnotParameterization(KvGe::KvGeKnotParameterization value) {
  deriveFitDataIfNeeded();
  if (fitPoints_.isEmpty()) return false;
  knotParameterization_ = value;
  clearDefinition();
  return true;
}

void KvGeNurbCurve3dImpl::setFitData(const KvArray<KvGePoint3d>& points, const KvGeVector3d& start,
                                     const KvGeVector3d& end, const KvGeTolerance& tol) {
  setFitDataCore(points, start, end, tol);
  fitDataDerivable_ = false;
}

void KvGeNurbCurve3dImpl::setFitData(const KvGeKnotSequence& knots,
                                     const KvArray<KvGePoint3d>& points, const KvGeVector3d& start,
                                     const KvGeVector3d& end, const KvGeTolerance& tol,
                                     bool periodic) {
  // Only a full cubic knot vector for these points can parameterise them.
  const bool custom = knots.length() == points.length() + 6;
  if (custom)
    knotParameterization_ = KvGe::kCustomParameterization;
  else if (knotParameterization_ == KvGe::kCustomParameterization)
    knotParameterization_ = KvGe::kChord;
  clearDefinition();
  if (custom) {
    knots_ = knots;
    degree_ = 3;
  }
  setFitDataCore(points, start, end, tol);
  fitDataDerivable_ = false;
  periodic_ = periodic;
}

void KvGeNurbCurve3dImpl::setFitPoints(const KvArray<KvGePoint3d>& points,
                                       const KvGeTolerance& tol) {
  clearDefinition();
  setFitPointsUnique(points);
  fitTolerance_ = tol;
  fitDataDerivable_ = false;
}
