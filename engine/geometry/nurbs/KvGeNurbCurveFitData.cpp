// The fit-data edits, shared by the 3D curve and the planar one (which keeps its fit points in
// the plane z = 0). Each edit that changes the fit data drops the definition; the lazy rule
// interpolates it again on first need.

#include "KvGeNurbCurve3dImpl.h"

#include <cmath>
#include <vector>

#include "KvGeBsplineKernels.h"
#include "KvGeMatrix.h"

bool KvGeNurbCurve3dImpl::setFitPointAt(int32_t i, const KvGePoint3d& point) {
  deriveFitDataIfNeeded();
  if (i < 0 || i >= fitPoints_.length()) return false;
  segmentFits_.clear();
  if (fitPoints_[i].isEqualTo(point)) return true;
  clearDefinition();
  // A point moved onto its neighbour is stored once: two fit points at one place have no
  // parameter span between them to interpolate over.
  KvArray<KvGePoint3d> moved = fitPoints_;
  moved.writableAt(i) = point;
  setFitPointsUnique(moved);
  fitDataDerivable_ = false;
  return true;
}

bool KvGeNurbCurve3dImpl::addFitPointAt(int32_t i, const KvGePoint3d& point) {
  deriveFitDataIfNeeded();
  if (fitPoints_.isEmpty() || i < 0 || i > fitPoints_.length()) return false;
  segmentFits_.clear();
  // The curve already passes within the fit tolerance of a point that close to its neighbour.
  const KvGePoint3d& neighbour = i == fitPoints_.length() ? fitPoints_.last() : fitPoints_[i];
  if (neighbour.isEqualTo(point, fitTolerance_)) return true;
  clearDefinition();
  fitPoints_.insertAtIndex(i, point);
  fitDataDerivable_ = false;
  return true;
}

bool KvGeNurbCurve3dImpl::deleteFitPointAt(int32_t i) {
  deriveFitDataIfNeeded();
  if (i < 0 || i >= fitPoints_.length()) return false;
  segmentFits_.clear();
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
  segmentFits_.clear();
  clearDefinition();
  startTangent_ = start;
  endTangent_ = end;
  startDefined_ = startDefined;
  endDefined_ = endDefined;
  return true;
}

// Derives the fit data first, as the other fit-data edits do, so that a fit curve whose
// definition was edited can still take a new parameterisation instead of refusing it.
bool KvGeNurbCurve3dImpl::setFitKnotParameterization(KvGe::KvGeKnotParameterization value) {
  deriveFitDataIfNeeded();
  segmentFits_.clear();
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
  // Only a full cubic knot vector for these points can parameterise them; any other is refused
  // before anything changes.
  if (int64_t(knots.length()) != int64_t(points.length()) + 6)
    return kvgeErrorHandler(eInvalidInput);
  knotParameterization_ = KvGe::kCustomParameterization;
  clearDefinition();
  knots_ = knots;
  degree_ = 3;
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

void KvGeNurbCurve3dImpl::interpolatePeriodic() {
  deriveFitDataIfNeeded();
  segmentFits_.clear();
  if (fitPoints_.length() < 2) return;
  const KvGeTolerance& tol = kvgeDefaultTolerance;
  if (!fitPoints_[0].isEqualTo(fitPoints_.last(), tol)) {
    fitPoints_.append(fitPoints_[0]);
  } else if (startTangent_.length() > tol.equalPoint && endTangent_.length() > tol.equalPoint &&
             std::fabs(startTangent_.x - endTangent_.x) <= tol.equalPoint &&
             std::fabs(startTangent_.y - endTangent_.y) <= tol.equalPoint &&
             std::fabs(startTangent_.z - endTangent_.z) <= tol.equalPoint) {
    // Closed already, with one tangent at the seam.
    return;
  }
  startDefined_ = endDefined_ = false;
  startTangent_ = endTangent_ = KvGeVector3d(0.0, 0.0, 0.0);
  fitTolerance_ = KvGeTolerance{0.0, 0.0};
  if (knotParameterization_ == KvGe::kNotDefinedKnotParam) return;
  const int32_t e = fitPoints_.length();
  std::vector<double> u(size_t(e) + 6, 0.0);
  if (knotParameterization_ == KvGe::kCustomParameterization && knots_.length() == e + 6) {
    for (int32_t i = 0; i < e + 6; ++i)
      u[size_t(i)] = knots_[i];
  } else {
    for (int32_t i = 1; i < e; ++i) {
      const double chord = fitPoints_[i].distanceTo(fitPoints_[i - 1]);
      const double d = knotParameterization_ == KvGe::kUniform     ? 1.0
                       : knotParameterization_ == KvGe::kSqrtChord ? std::sqrt(chord)
                                                                   : chord;
      u[size_t(3 + i)] = u[size_t(2 + i)] + d;
    }
  }
  // The spacing continues periodically beyond both ends of the domain [u3, u(e+2)].
  for (int32_t j = 0; j < 3; ++j) {
    u[size_t(e + 3 + j)] = u[size_t(e + 2 + j)] + (u[size_t(4 + j)] - u[size_t(3 + j)]);
    u[size_t(2 - j)] = u[size_t(3 - j)] - (u[size_t(e + 2 - j)] - u[size_t(e + 1 - j)]);
  }
  bool increasing = u[size_t(e + 2)] > u[3];
  for (size_t i = 1; i < u.size(); ++i)
    increasing = increasing && std::isfinite(u[i]) && u[i] >= u[i - 1];
  // Repeated fit points give a zero span, and no system to solve.
  for (int32_t i = 3; i < e + 2; ++i)
    increasing = increasing && u[size_t(i + 1)] > u[size_t(i)];
  if (!increasing) return kvgeErrorHandler(eGeneralModelingFailure);
  // Rows 0 .. e-2: through fit point i at u(3+i); rows e-1 .. e+1: the first three control
  // points repeat as the last three, so the curve wraps with its second derivative.
  const int32_t n = e + 2;
  KvGeMatrix a(n);
  KvArray<KvGePoint3d> rhs;
  rhs.resize(n, KvGePoint3d(0.0, 0.0, 0.0));
  double ders[4];
  for (int32_t i = 0; i <= e - 2; ++i) {
    const double t = u[size_t(3 + i)];
    const int32_t span = kvgeFindSpan(t, 3, u.data(), n + 3 + 1, 0.0, false);
    kvgeBasisFunctionsAndDerivatives(t, 3, 0, span, u.data(), ders, 1, 4);
    for (int32_t j = 0; j < 4; ++j)
      a.entry(span - 3 + j, i) += ders[j];
    rhs.writableAt(i) = fitPoints_[i];
  }
  for (int32_t k = 0; k < 3; ++k) {
    a.entry(k, e - 1 + k) = 1.0;
    a.entry(e - 1 + k, e - 1 + k) = -1.0;
  }
  KvArray<KvGePoint3d> points;
  points.resize(n, KvGePoint3d(0.0, 0.0, 0.0));
  if (!a.invert() || !a.multiplyPoints(rhs, points))
    return kvgeErrorHandler(eGeneralModelingFailure);
  KvArray<double> knots;
  knots.reserve(int32_t(u.size()));
  for (double v : u)
    knots.append(v);
  setRaw(3, knots, 1e-10, points, KvArray<double>(), true, false);
}

void KvGeNurbCurve3dImpl::makePeriodicDefinition() {
  if (!fitPoints_.isEmpty()) return interpolatePeriodic();
  makeCurrent();
  if (knots_.isEmpty() || isClosed(kvgeDefaultTolerance)) return;
  const int32_t n = controlPoints_.length();
  KvArray<double> knots;
  knots.reserve(n + 1);
  for (int32_t i = 0; i <= n; ++i)
    knots.append(double(i));
  const KvArray<KvGePoint3d> points = controlPoints_;
  const KvArray<double> weights = weights_;
  set(degree_, KvGeKnotSequence(knots, knots_.tolerance()), points, weights, true, true);
}
