#include "KvGeNurbCurve3dImpl.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "KvError.h"
#include "KvGeAllocator.h"
#include "KvGeAngle.h"
#include "KvGeBsplineKernels.h"
#include "KvGeLightNurbCurve.h"
#include "KvGeMatrix3d.h"
#include "KvGeKnotRefinement.h"
#include "KvGeNotImplemented.h"
#include "KvGeNurbCollocation.h"
#include "KvGeNurbsTrimming.h"
#include "KvGeNurbsValidation.h"
#include "KvGeScratchArray.h"
#include "KvRaise.h"

namespace {

// Degrees beyond this are refused: they make no sense in a drawing and would size the basis
// tables from file data.
constexpr int32_t kMaxDegree = 100;

}  // namespace

// --- definition ---------------------------------------------------------------------------------

void KvGeNurbCurve3dImpl::makeCurrent() const {
  if (!fitPoints_.isEmpty() && controlPoints_.isEmpty())
    const_cast<KvGeNurbCurve3dImpl*>(this)->buildFromFitData();
}

void KvGeNurbCurve3dImpl::deriveFitDataIfNeeded() const {
  if (fitPoints_.isEmpty() && fitDataDerivable_ && !knots_.isEmpty())
    const_cast<KvGeNurbCurve3dImpl*>(this)->buildFitData(knotParameterization_);
}

void KvGeNurbCurve3dImpl::set(int32_t degree, const KvGeKnotSequence& knots,
                              const KvArray<KvGePoint3d>& points, const KvArray<double>& weights,
                              bool periodic, bool purgeFit, bool normalise) {
  const int32_t k = knots.length();
  const int32_t n = points.length();
  if (degree < 1 || degree > kMaxDegree) return kvgeErrorHandler(eInvalidInput);
  if (n > 0 && k != n + degree + 1 && k != n && !(k == n + 1 && periodic))
    return kvgeErrorHandler(eInvalidInput);
  if (!weights.isEmpty() && weights.length() != n) return kvgeErrorHandler(eInvalidInput);
  setRaw(degree, knots.asArray(), knots.tolerance(), points, weights, periodic, purgeFit,
         normalise);
}

bool kvgeIsAcceptableNurbsDefinition(int32_t degree, const KvArray<double>& knots,
                                     const KvArray<KvGePoint3d>& points,
                                     const KvArray<double>& weights, bool periodic) {
  const int32_t p = degree, n = points.length(), k = knots.length();
  if (p < 1 || p > kMaxDegree) return false;
  if (n == 0) return k == 0;
  const bool periodicForm = periodic && k == n + 1 && n >= p;
  const bool shortForm = k == n && n >= p + 1;
  const bool fullForm = int64_t(k) == int64_t(n) + p + 1 && n >= p + 1;
  if (!periodicForm && !shortForm && !fullForm) return false;
  if (!weights.isEmpty() && weights.length() != n) return false;
  for (int32_t i = 0; i < k; ++i)
    if (!std::isfinite(knots[i]) || (i > 0 && knots[i] < knots[i - 1])) return false;
  // A zero or negative weight puts the curve at infinity or on the wrong side of its points.
  for (int32_t i = 0; i < weights.length(); ++i)
    if (!(weights[i] > 0.0) || !std::isfinite(weights[i])) return false;
  for (int32_t i = 0; i < n; ++i)
    if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y) ||
        !std::isfinite(points[i].z))
      return false;
  return true;
}

namespace {

// Knots repeated beyond what the degree allows go with the control points they carry, and an
// unclamped vector is cut to its domain [u(p), u(n)]. A break between control points that
// differ is reported (eDiscontinuousCurve) before anything changes; a handler that returns gets
// the curve with the break closed at the later point.
void normaliseDefinition(int32_t p, double tol, KvArray<double>& u, KvArray<KvGePoint3d>& points,
                         KvArray<double>& weights) {
  KvGeKnotSequence knots(u, tol);
  kvgeNormalizeCurveKnotEnds(p, knots, points, weights, true);
  const int32_t k = knots.length();
  // A vector clamped to within this is kept as it was written.
  const double t = std::max(tol, 1e-8);
  const bool clamped =
      std::fabs(knots[0] - knots[p]) <= t && std::fabs(knots[k - p - 1] - knots[k - 1]) <= t;
  if (!clamped) kvgeClampCurveData(p, knots, points, weights);
  u = knots.asArray();
}

}  // namespace

void KvGeNurbCurve3dImpl::setRaw(int32_t degree, const KvArray<double>& knots, double tolerance,
                                 const KvArray<KvGePoint3d>& points, const KvArray<double>& weights,
                                 bool periodic, bool purgeFit, bool normalise) {
  // Definitions come from files: everything is checked before anything is stored, so a refused
  // one leaves the curve as it was.
  if (!kvgeIsAcceptableNurbsDefinition(degree, knots, points, weights, periodic) ||
      !(tolerance >= 0.0) || !std::isfinite(tolerance))
    return kvgeErrorHandler(eInvalidInput);
  const int32_t p = degree;
  const int32_t n = points.length();
  const int32_t k = knots.length();
  KvArray<double> u;
  KvArray<KvGePoint3d> cps;
  KvArray<double> ws;
  if (n == 0) {
    // Nothing to arrange.
  } else if (periodic && k == n + 1 && n >= p) {
    // One period: the last p points repeated in front, the knot spacing continued both ways.
    for (int32_t i = n - p; i < n; ++i) {
      cps.append(points[i]);
      if (!weights.isEmpty()) ws.append(weights[i]);
    }
    cps.appendArray(points);
    if (!weights.isEmpty()) ws.appendArray(weights);
    std::vector<double> v(size_t(n + 2 * p + 1), 0.0);
    for (int32_t i = 0; i < k; ++i)
      v[size_t(p + i)] = knots[i];
    for (int32_t i = 0; i < p; ++i)
      v[size_t(p + k + i)] = v[size_t(p + k + i - 1)] + (knots[i + 1] - knots[i]);
    for (int32_t i = 0; i < p; ++i)
      v[size_t(p - 1 - i)] = v[size_t(p - i)] - (knots[k - 1 - i] - knots[k - 2 - i]);
    for (double x : v)
      u.append(x);
  } else if (k == n) {
    for (int32_t i = 0; i <= p; ++i)
      u.append(knots[0]);
    for (int32_t i = p; i <= n - 2; ++i)
      u.append(knots[i]);
    for (int32_t i = 0; i <= p; ++i)
      u.append(knots[n - 1]);
    cps = points;
    ws = weights;
  } else {
    u = knots;
    cps = points;
    ws = weights;
  }
  if (n > 0 && normalise) normaliseDefinition(p, tolerance, u, cps, ws);
  knots_.setTolerance(tolerance);
  fitDataDerivable_ = !purgeFit && (fitDataDerivable_ || !fitPoints_.isEmpty());
  if (purgeFit) purgeFitData();
  pendingChecks_ = 0;
  degree_ = degree;
  interval_ = KvGeParamInterval();
  if (n == 0) {
    clearDefinition();
    return;
  }
  controlPoints_ = cps;
  weights_ = ws;
  knots_.values() = u;
  interval_ = KvGeParamInterval(u[p], u[controlPoints_.length()]);
  periodic_ = periodic;
  if (!periodic_ || isClosed(KvGeTolerance{1e-10, 1e-10})) return;
  // A periodic definition whose ends do not meet is closed. A stored definition is kept as it
  // was written and loses the flag instead, and so does an interpolation's result, whose fit
  // data would be closed rather than the definition.
  if (normalise && fitPoints_.isEmpty())
    makeClosed();
  else
    periodic_ = false;
}

void KvGeNurbCurve3dImpl::runPendingChecks() const {
  if (pendingChecks_ == 0) return;
  runPendingChecks(pendingChecks_);
}

void KvGeNurbCurve3dImpl::runPendingChecks(uint32_t checks) const {
  kvgeValidateNurbsData(controlPoints_.data(), controlPoints_.length(), weights_.data(),
                        weights_.length(), knots_.asArray().data(), knots_.length(),
                        knots_.tolerance(), checks);
  pendingChecks_ = 0;
}

void KvGeNurbCurve3dImpl::clearDefinition() {
  if (knotParameterization_ != KvGe::kCustomParameterization) {
    knots_.clear();
    interval_ = KvGeParamInterval();
  }
  controlPoints_.clear();
  weights_.clear();
  periodic_ = false;
}

void KvGeNurbCurve3dImpl::setFitPointsUnique(const KvArray<KvGePoint3d>& points) {
  KvArray<KvGePoint3d> kept;
  kept.reserve(points.length());
  for (int32_t i = 0; i < points.length(); ++i) {
    if (!kept.isEmpty() && kept.last().isEqualTo(points[i])) {
      if (knotParameterization_ == KvGe::kCustomParameterization && i + 3 < knots_.length())
        knots_.values().removeAt(i + 3);
      continue;
    }
    kept.append(points[i]);
  }
  fitPoints_ = kept;
  segmentFits_.clear();
}

void KvGeNurbCurve3dImpl::setFitDataCore(const KvArray<KvGePoint3d>& points,
                                         const KvGeVector3d& start, const KvGeVector3d& end,
                                         const KvGeTolerance& tol) {
  clearDefinition();
  setFitPointsUnique(points);
  startTangent_ = start;
  endTangent_ = end;
  fitTolerance_ = tol;
  startDefined_ = start.length() > kvgeDefaultTolerance.equalPoint;
  endDefined_ = end.length() > kvgeDefaultTolerance.equalPoint;
}

void KvGeNurbCurve3dImpl::purgeFitData() {
  fitDataDerivable_ = false;
  fitPoints_.clear();
  segmentFits_.clear();
  startTangent_ = endTangent_ = KvGeVector3d();
  startDefined_ = endDefined_ = false;
}

void KvGeNurbCurve3dImpl::dropFitDataDerivable() {
  fitDataDerivable_ = fitDataDerivable_ || !fitPoints_.isEmpty();
  if (fitPoints_.isEmpty()) return;
  makeCurrent();
  fitPoints_.clear();
  segmentFits_.clear();
  startTangent_ = endTangent_ = KvGeVector3d();
  startDefined_ = endDefined_ = false;
}

// The cubic through the fit points at their knot parameters: m + 2 control points from a
// tridiagonal system (an end tangent or a vanishing second derivative closes each end).
void KvGeNurbCurve3dImpl::buildFromFitData() {
  const int32_t m = fitPoints_.length();
  if (m < 2 || knotParameterization_ == KvGe::kNotDefinedKnotParam) return;
  if (knotParameterization_ == KvGe::kCustomParameterization && !segmentFits_.empty()) {
    if (!buildFromSegmentFits()) kvgeErrorHandler(eGeneralModelingFailure);
    return;
  }
  const size_t size = size_t(m) + 6;
  std::vector<double> u(size, 0.0);
  KvGe::KvGeKnotParameterization param = knotParameterization_;
  if (param == KvGe::kCustomParameterization) {
    if (knots_.length() == m + 6) {
      for (int32_t i = 0; i < m + 6; ++i)
        u[size_t(i)] = knots_[i];
    } else {
      param = KvGe::kChord;
      knots_.clear();
    }
  }
  if (param != KvGe::kCustomParameterization) {
    for (int32_t i = 1; i < m; ++i) {
      const double chord = fitPoints_[i].distanceTo(fitPoints_[i - 1]);
      const double d = param == KvGe::kUniform     ? 1.0
                       : param == KvGe::kSqrtChord ? std::sqrt(chord)
                                                   : chord;
      u[size_t(3 + i)] = u[size_t(2 + i)] + d;
    }
    for (int32_t i = m + 3; i < m + 6; ++i)
      u[size_t(i)] = u[size_t(m + 2)];
  }
  for (size_t i = 1; i < size; ++i)
    if (u[i] < u[i - 1]) return kvgeErrorHandler(eGeneralModelingFailure);
  const int32_t n = m + 2;
  std::vector<double> lower(size_t(n), 0.0), diag(size_t(n), 0.0), upper(size_t(n), 0.0);
  std::vector<KvGeVector3d> rhs(static_cast<size_t>(n));
  double ders[3 * 4];
  diag[0] = 1.0;
  rhs[0] = fitPoints_[0].asVector();
  if (startDefined_) {
    lower[1] = -1.0;
    diag[1] = 1.0;
    rhs[1] = startTangent_ * ((u[4] - u[3]) / 3.0);
  } else {
    kvgeBasisFunctionsAndDerivatives(u[3], 3, 2, 3, u.data(), ders, 3, 4);
    lower[1] = ders[8];
    diag[1] = ders[9];
    upper[1] = ders[10];
  }
  for (int32_t i = 1; i <= m - 2; ++i) {
    const int32_t span = kvgeFindSpan(u[size_t(3 + i)], 3, u.data(), n + 3 + 1, 0.0, false);
    kvgeBasisFunctionsAndDerivatives(u[size_t(3 + i)], 3, 0, span, u.data(), ders, 1, 4);
    // span - 3 is the first column of the row's basis functions (the fourth vanishes there).
    const int32_t row = i + 1;
    const int32_t first = span - 3;
    const double values[4] = {ders[0], ders[1], ders[2], ders[3]};
    for (int32_t j = 0; j < 4; ++j) {
      const int32_t col = first + j;
      if (col == row - 1)
        lower[size_t(row)] = values[j];
      else if (col == row)
        diag[size_t(row)] = values[j];
      else if (col == row + 1)
        upper[size_t(row)] = values[j];
    }
    rhs[size_t(row)] = fitPoints_[i].asVector();
  }
  if (endDefined_) {
    diag[size_t(m)] = -1.0;
    upper[size_t(m)] = 1.0;
    rhs[size_t(m)] = endTangent_ * ((u[size_t(m + 2)] - u[size_t(m + 1)]) / 3.0);
  } else {
    const int32_t span = kvgeFindSpan(u[size_t(m + 2)], 3, u.data(), n + 3 + 1, 0.0, false);
    kvgeBasisFunctionsAndDerivatives(u[size_t(m + 2)], 3, 2, span, u.data(), ders, 3, 4);
    lower[size_t(m)] = ders[9];
    diag[size_t(m)] = ders[10];
    upper[size_t(m)] = ders[11];
  }
  diag[size_t(m + 1)] = 1.0;
  rhs[size_t(m + 1)] = fitPoints_[m - 1].asVector();
  // Thomas algorithm.
  for (int32_t i = 1; i < n; ++i) {
    const double pivot = diag[size_t(i - 1)];
    if (std::fabs(pivot) < 1e-300) return kvgeErrorHandler(eGeneralModelingFailure);
    const double f = lower[size_t(i)] / pivot;
    diag[size_t(i)] -= f * upper[size_t(i - 1)];
    rhs[size_t(i)] -= rhs[size_t(i - 1)] * f;
  }
  if (std::fabs(diag[size_t(n - 1)]) < 1e-300) return kvgeErrorHandler(eGeneralModelingFailure);
  std::vector<KvGeVector3d> x(static_cast<size_t>(n));
  x[size_t(n - 1)] = rhs[size_t(n - 1)] * (1.0 / diag[size_t(n - 1)]);
  for (int32_t i = n - 2; i >= 0; --i)
    x[size_t(i)] = (rhs[size_t(i)] - x[size_t(i + 1)] * upper[size_t(i)]) * (1.0 / diag[size_t(i)]);
  KvArray<double> knots;
  knots.reserve(int32_t(u.size()));
  for (double v : u)
    knots.append(v);
  KvArray<KvGePoint3d> points;
  points.reserve(n);
  for (const KvGeVector3d& v : x)
    points.append(KvGePoint3d(v.x, v.y, v.z));
  const bool periodic = periodic_;
  setRaw(3, knots, knots_.tolerance(), points, KvArray<double>(), false, false);
  if (periodic && isClosed(kvgeDefaultTolerance)) periodic_ = true;
  if (fitTolerance_.equalPoint > kvgeDefaultTolerance.equalPoint && m > 2)
    fitWithinTolerance(u, periodic);
}

// A fit tolerance lets the curve miss its fit points by that much: each inner point moves
// towards one cubic between the end points with the end tangents, by at most the tolerance, and
// the moved points are interpolated. The fit points themselves stay as they are.
void KvGeNurbCurve3dImpl::fitWithinTolerance(const std::vector<double>& u, bool periodic) {
  const int32_t m = fitPoints_.length();
  const double a = startParam(), b = endParam();
  const double eps = kvgeDefaultTolerance.equalPoint;
  KvGeVector3d at[2];
  KvGeVector3d t0 = startTangent_, t1 = endTangent_;
  if (!startDefined_) {
    if (!evaluateInto(a + eps, 1, at)) return;
    t0 = at[1];
  }
  if (!endDefined_) {
    if (!evaluateInto(b - eps, 1, at)) return;
    t1 = at[1];
  }
  const double length = b - a;
  if (!(length > 0.0)) return;
  const KvGePoint3d q0 = fitPoints_[0], q1 = fitPoints_[m - 1];
  const KvGePoint3d c1 = q0 + t0 * (length / 3.0), c2 = q1 - t1 * (length / 3.0);
  const bool loop = q0.isEqualTo(q1);
  double allowed = fitTolerance_.equalPoint;
  if (loop) {
    double farthest = 0.0;
    for (int32_t i = 0; i < m; ++i)
      farthest = std::max(farthest, q0.distanceTo(fitPoints_[i]));
    allowed = std::min(allowed, 0.9 * farthest);
  }
  KvArray<KvGePoint3d> moved;
  moved.reserve(m);
  moved.append(q0);
  for (int32_t i = 1; i + 1 < m; ++i) {
    double t = (u[size_t(3 + i)] - a) / length;
    if (!loop) t = std::clamp(t, 0.0, 1.0);
    const double s = 1.0 - t;
    const KvGeVector3d bezier = q0.asVector() * (s * s * s) + c1.asVector() * (3.0 * s * s * t) +
                                c2.asVector() * (3.0 * s * t * t) + q1.asVector() * (t * t * t);
    const KvGePoint3d target(bezier.x, bezier.y, bezier.z);
    const KvGeVector3d v = target - fitPoints_[i];
    const double d = v.length();
    moved.append(d <= allowed ? target : fitPoints_[i] + v * (allowed / d));
  }
  moved.append(q1);
  KvGeNurbCurve3dImpl pulled;
  pulled.knotParameterization_ = knotParameterization_;
  pulled.setFitDataCore(moved, t0, t1, kvgeDefaultTolerance);
  if (knotParameterization_ == KvGe::kCustomParameterization) pulled.knots_ = knots_;
  pulled.buildFromFitData();
  if (pulled.controlPoints_.isEmpty()) return;
  setRaw(3, pulled.knots_.asArray(), knots_.tolerance(), pulled.controlPoints_, KvArray<double>(),
         periodic, false);
}

bool KvGeNurbCurve3dImpl::replaceByCubicPieces() {
  const double a = startParam(), b = endParam(), e = knots_.tolerance();
  KvArray<double> distinct;
  knots_.getDistinctKnots(distinct);
  std::vector<double> breaks{a};
  for (double k : distinct)
    if (k > a + e && k < b - e) breaks.push_back(k);
  breaks.push_back(b);
  KvGeLightNurbCurve whole;
  whole.setView(knots_.asArray().data(), knots_.length(), controlPoints_.data(),
                controlPoints_.length(), weights_.data(), weights_.length());
  KvArray<double> knots;
  KvArray<KvGePoint3d> points;
  for (size_t piece = 0; piece + 1 < breaks.size(); ++piece) {
    KvGeLightNurbCurve part;
    part.allocator = &kvgeTheMallocAllocator;
    if (!whole.getSubCurve(breaks[piece], breaks[piece + 1], part, true, e)) return false;
    const std::function<void(double, double*)> f = [&part](double t, double* out) {
      KvGeVector3d at[1];
      part.evaluate(t, 0, at);
      out[0] = at[0].x;
      out[1] = at[0].y;
      out[2] = at[0].z;
    };
    // Each span of the curve becomes a clamped cubic within 1e-6 of it, with as few equal spans
    // of its own as that takes; the pieces meet at knots of multiplicity 3.
    std::vector<double> pieceKnots, values;
    bool found = false;
    for (int32_t spans = 1; spans <= 4096 && !found; spans *= 2) {
      pieceKnots = kvgeUniformClampedKnots(3, spans, breaks[piece], breaks[piece + 1]);
      found = kvgeCollocate(3, pieceKnots, 3, f, values) &&
              kvgeSplineDeviation(3, pieceKnots, values, f) <= 1e-6;
    }
    if (!found) return false;
    if (piece == 0) {
      for (int k = 0; k < 4; ++k)
        knots.append(pieceKnots.front());
      points.append(KvGePoint3d(values[0], values[1], values[2]));
    }
    for (size_t k = 4; k + 4 < pieceKnots.size(); ++k)
      knots.append(pieceKnots[k]);
    const bool last = piece + 2 == breaks.size();
    for (int k = 0; k < (last ? 4 : 3); ++k)
      knots.append(pieceKnots.back());
    for (size_t i = 3; i + 2 < values.size(); i += 3)
      points.append(KvGePoint3d(values[i], values[i + 1], values[i + 2]));
  }
  setRaw(3, knots, e, points, KvArray<double>(), false, false);
  return degree_ == 3 && !controlPoints_.isEmpty();
}

bool KvGeNurbCurve3dImpl::buildFitData(KvGe::KvGeKnotParameterization value) {
  makeCurrent();
  const int32_t n = controlPoints_.length();
  if (knots_.isEmpty() || n == 0) return false;
  runPendingChecks();
  if (degree_ > 3) {
    // The fit data of a cubic approximation, the definition itself kept as it is.
    const int32_t degree = degree_;
    const KvGeKnotSequence knots = knots_;
    const KvArray<KvGePoint3d> points = controlPoints_;
    const KvArray<double> weights = weights_;
    const KvGeParamInterval interval = interval_;
    const bool periodic = periodic_, derivable = fitDataDerivable_;
    const bool derived = replaceByCubicPieces() && buildFitData(value);
    degree_ = degree;
    knots_ = knots;
    controlPoints_ = points;
    weights_ = weights;
    interval_ = interval;
    periodic_ = periodic;
    fitDataDerivable_ = derivable;
    pendingChecks_ = 0;
    return derived;
  }
  const double a = startParam();
  const double b = endParam();
  KvArray<double> distinct;
  knots_.getDistinctKnots(distinct);
  KvArray<KvGePoint3d> fit;
  fit.append(startPoint());
  for (double k : distinct)
    if (k > a + knots_.tolerance() && k < b - knots_.tolerance()) fit.append(evalPoint(k));
  fit.append(endPoint());
  const KvArray<KvGeVector3d> atStart = evaluateAt(a, 1);
  const KvArray<KvGeVector3d> atEnd = evaluateAt(b, 1);
  fitPoints_ = fit;
  startDefined_ = n > 1 && !controlPoints_[0].isEqualTo(controlPoints_[1]);
  endDefined_ = n > 1 && !controlPoints_[n - 1].isEqualTo(controlPoints_[n - 2]);
  startTangent_ = startDefined_ && atStart.length() > 1 ? atStart[1] : KvGeVector3d();
  endTangent_ = endDefined_ && atEnd.length() > 1 ? atEnd[1] : KvGeVector3d();
  knotParameterization_ = value;
  buildSegmentFits();
  return true;
}

void KvGeNurbCurve3dImpl::buildSegmentFits() {
  segmentFits_.clear();
  // Only a polynomial cubic's pieces are cubics through their own fit data again. A lower
  // degree is raised first, which leaves its kinks as kinks of the cubic.
  if (degree_ < 1 || degree_ > 3 || !weights_.isEmpty()) return;
  if (degree_ < 3) {
    KvGeNurbCurve3dImpl cubic;
    cubic.setRaw(degree_, knots_.asArray(), knots_.tolerance(), controlPoints_, KvArray<double>(),
                 false, true);
    if (!cubic.elevateDegree(3 - degree_) || cubic.degree_ != 3) return;
    cubic.buildSegmentFits();
    segmentFits_ = cubic.segmentFits_;
    return;
  }
  const double a = startParam(), b = endParam(), e = knots_.tolerance();
  KvArray<double> distinct;
  KvArray<int32_t> multiplicities;
  knots_.getDistinctKnots(distinct, &multiplicities);
  std::vector<double> ends;
  for (int32_t i = 0; i < distinct.length(); ++i)
    if (distinct[i] > a + e && distinct[i] < b - e && multiplicities[i] >= 3)
      ends.push_back(distinct[i]);
  if (ends.empty()) return;
  // Every piece up to the curve's end gets its record, the last one too: the rebuild joins the
  // control points of all of them.
  ends.push_back(b);
  KvGeLightNurbCurve whole;
  whole.setView(knots_.asArray().data(), knots_.length(), controlPoints_.data(),
                controlPoints_.length(), nullptr, 0);
  double from = a;
  for (const double to : ends) {
    KvGeLightNurbCurve part;
    part.allocator = &kvgeTheArrayBufferAllocator;
    if (!whole.getSubCurve(from, to, part, false, e)) {
      segmentFits_.clear();
      return;
    }
    KvArray<double> knots, weights;
    KvArray<KvGePoint3d> points;
    part.releaseToArrays(knots, points, weights);
    KvGeNurbCurve3dImpl piece;
    piece.setRaw(3, knots, e, points, KvArray<double>(), false, true);
    if (!piece.buildFitData(KvGe::kCustomParameterization)) {
      segmentFits_.clear();
      return;
    }
    KvGeNurbCurve3dSegmentFit record;
    record.fitPoints = piece.fitPoints_;
    record.startTangent = piece.startTangent_;
    record.endTangent = piece.endTangent_;
    record.fitTolerance = piece.fitTolerance_;
    record.tangentsGiven = true;
    record.knots = piece.knots_;
    segmentFits_.push_back(record);
    from = to;
  }
}

bool KvGeNurbCurve3dImpl::buildFromSegmentFits() {
  KvArray<double> knots;
  KvArray<KvGePoint3d> points;
  const size_t count = segmentFits_.size();
  for (size_t r = 0; r < count; ++r) {
    const KvGeNurbCurve3dSegmentFit& record = segmentFits_[r];
    KvGeNurbCurve3dImpl piece;
    piece.knotParameterization_ = KvGe::kCustomParameterization;
    piece.knots_ = record.knots;
    piece.fitPoints_ = record.fitPoints;
    piece.startTangent_ = record.startTangent;
    piece.endTangent_ = record.endTangent;
    piece.startDefined_ = piece.endDefined_ = true;
    piece.buildFromFitData();
    if (piece.controlPoints_.isEmpty() || piece.degree_ != 3) return false;
    // Pieces meet at a knot of multiplicity 3 and share the control point there: each but the
    // last gives up its final knot and point, each but the first its four leading knots.
    const KvArray<double>& own = piece.knots_.asArray();
    const bool last = r + 1 == count;
    for (int32_t k = r == 0 ? 0 : 4; k < own.length() - (last ? 0 : 1); ++k)
      knots.append(own[k]);
    for (int32_t i = 0; i < piece.controlPoints_.length() - (last ? 0 : 1); ++i)
      points.append(piece.controlPoints_[i]);
  }
  setRaw(3, knots, knots_.tolerance(), points, KvArray<double>(), false, false);
  return !controlPoints_.isEmpty();
}

// --- queries ------------------------------------------------------------------------------------

double KvGeNurbCurve3dImpl::startParam() const {
  makeCurrent();
  if (interval_.boundedBelow) return interval_.lowerBound;
  return degree_ >= 0 && degree_ < knots_.length() ? knots_[degree_] : 0.0;
}

double KvGeNurbCurve3dImpl::endParam() const {
  makeCurrent();
  if (interval_.boundedAbove) return interval_.upperBound;
  const int32_t n = controlPoints_.length();
  return n < knots_.length() ? knots_[n] : 0.0;
}

KvGePoint3d KvGeNurbCurve3dImpl::startPoint() const {
  makeCurrent();
  if (controlPoints_.isEmpty()) return KvGePoint3d();
  // A clamped start is the first control point exactly.
  if (knots_.length() > degree_ && interval_.boundedBelow &&
      interval_.lowerBound == knots_[degree_] && knots_[0] == knots_[degree_])
    return controlPoints_[0];
  return evalPoint(startParam());
}

KvGePoint3d KvGeNurbCurve3dImpl::endPoint() const {
  makeCurrent();
  if (controlPoints_.isEmpty()) return KvGePoint3d();
  const int32_t n = controlPoints_.length();
  if (knots_.length() == n + degree_ + 1 && interval_.boundedAbove &&
      interval_.upperBound == knots_[n] && knots_.endParam() == knots_[n])
    return controlPoints_.last();
  return evalPoint(endParam());
}

bool KvGeNurbCurve3dImpl::isClosed(const KvGeTolerance& tol) const {
  makeCurrent();
  if (knots_.isEmpty() || controlPoints_.isEmpty()) return false;
  if (!fitPoints_.isEmpty() && fitPoints_[0].isEqualTo(fitPoints_.last(), tol) &&
      interval_.boundedBelow && interval_.boundedAbove && interval_.lowerBound == knots_[degree_] &&
      interval_.upperBound == knots_[controlPoints_.length()])
    return true;
  return startPoint().isEqualTo(endPoint(), tol);
}

bool KvGeNurbCurve3dImpl::endsCoincide() const {
  makeCurrent();
  if (controlPoints_.isEmpty()) return false;
  return controlPoints_[0].distanceTo(controlPoints_.last()) <= fitTolerance_.equalPoint;
}

double KvGeNurbCurve3dImpl::wrapParam(double t) const {
  const int32_t n = controlPoints_.length();
  if (knots_.length() <= n || degree_ < 0 || degree_ >= knots_.length()) return t;
  const double a = knots_[degree_];
  const double b = knots_[n];
  const double e = knots_.tolerance();
  if ((t < a - e || t > b + e) && b > a && endsCoincide())
    return t + std::ceil((a - t) / (b - a)) * (b - a);
  return t;
}

double KvGeNurbCurve3dImpl::clampParam(double t) const {
  const int32_t n = controlPoints_.length();
  if (knots_.length() <= n || degree_ < 0 || degree_ >= knots_.length()) return t;
  const double a = knots_[degree_];
  const double b = knots_[n];
  if (endsCoincide()) return t;
  return std::clamp(t, a, std::max(a, b));
}

KvGePoint3d KvGeNurbCurve3dImpl::evalPoint(double t) const {
  makeCurrent();
  KvGeVector3d v;
  if (!evaluateInto(clampParam(t), 0, &v)) return KvGePoint3d();
  return KvGePoint3d(v.x, v.y, v.z);
}

KvArray<KvGeVector3d> KvGeNurbCurve3dImpl::evaluateAt(double t, int32_t count,
                                                      bool fromLeft) const {
  KvArray<KvGeVector3d> result;
  if (count < 0) return result;
  std::vector<KvGeVector3d> values(size_t(count) + 1);
  if (!evaluateInto(t, count, values.data(), fromLeft)) return result;
  result.reserve(count + 1);
  for (const KvGeVector3d& v : values)
    result.append(v);
  return result;
}

bool KvGeNurbCurve3dImpl::evaluateInto(double t, int32_t count, KvGeVector3d* out,
                                       bool fromLeft) const {
  makeCurrent();
  if (knots_.isEmpty()) return false;
  runPendingChecks();
  const int32_t n = controlPoints_.length();
  const int32_t p = degree_;
  if (n == 0 || p < 1 || knots_.length() != n + p + 1 || count < 0) return false;
  KvGeLightNurbCurve light;
  light.setView(knots_.asArray().data(), knots_.length(), controlPoints_.data(), n,
                weights_.data(), weights_.length());
  return light.evaluate(wrapParam(t), count, out, fromLeft);
}

bool KvGeLightNurbCurve::evaluate(double t, int32_t count, KvGeVector3d* out, bool fromLeft,
                                  double spanTolerance) const {
  const int32_t n = numControlPoints;
  const int32_t p = degree();
  if (!isWellFormed() || count < 0) return false;
  for (int32_t k = 0; k <= count; ++k)
    out[k] = KvGeVector3d();
  const double* u = knots;
  int32_t span = kvgeFindSpan(t, p, u, numKnots, spanTolerance, false);
  if (fromLeft)
    while (span > p && !(u[span] < t))
      --span;
  // An interior knot as repeated as the end knots leaves an empty span at the end of the
  // domain; the basis is taken on the nearest span with length.
  while (span > p && !(u[span] < u[span + 1]))
    --span;
  while (span < n - 1 && !(u[span] < u[span + 1]))
    ++span;
  if (!(u[span] < u[span + 1])) {
    // Every knot the same: the curve is a point.
    out[0] = controlPoints[0].asVector();
    return true;
  }
  // Above the degree the homogeneous derivatives are zero; a polynomial curve's are then too,
  // a rational curve's are not. On the stack for the degrees drawings use.
  const bool rational = isRational();
  const int32_t known = rational ? count : std::min(count, p);
  double basisSpace[256], weightSpace[32];
  KvGeScratchArray basis(known + 1, p + 1, basisSpace, 256);
  KvGeScratchArray w(known + 1, 1, weightSpace, 32);
  kvgeBasisFunctionsAndDerivatives(t, p, known, span, u, basis.data(), known + 1, p + 1);
  for (int32_t k = 0; k <= known; ++k)
    kvgeCurveHomogeneousPoint(span, p, controlPoints, rational ? weights : nullptr, basis.row(k),
                              out[k], w(k, 0));
  if (rational) {
    // No finite point: a weight sum of zero comes only from weights that are not positive.
    if (w(0, 0) == 0.0) return false;
    kvgeRationalCurveDerivatives(out, known + 1, w.data());
  }
  return true;
}

// --- edits --------------------------------------------------------------------------------------

void KvGeNurbCurve3dImpl::reverseParam() {
  makeCurrent();
  // The pieces between the kinks keep the old direction; rebuilding from them would undo the
  // reversal.
  segmentFits_.clear();
  if (knots_.isEmpty()) return;
  std::swap(startTangent_, endTangent_);
  std::swap(startDefined_, endDefined_);
  auto reverse = [](auto& array) {
    if (array.length() > 1) std::reverse(array.beginWritable(), array.endWritable());
  };
  reverse(fitPoints_);
  reverse(controlPoints_);
  reverse(weights_);
  const int32_t p = degree_;
  const int32_t n = controlPoints_.length();
  const int32_t k = knots_.length();
  if (k != n + p + 1) return;
  const double a = interval_.lowerBound;
  const double b = interval_.upperBound;
  double* u = knots_.values().writableData();
  if (a == u[p] && b == u[n]) {
    for (int32_t i = p + 1; i <= k - p - 2; ++i)
      u[i] = a + b - u[i];
    std::reverse(u + p + 1, u + k - p - 1);
    return;
  }
  const bool endWasDomainEnd = b == u[n];
  const bool startWasDomainStart = a == u[p];
  for (int32_t i = 0; i < k; ++i)
    u[i] = a + b - u[i];
  std::reverse(u, u + k);
  if (endWasDomainEnd)
    for (int32_t i = 0; i <= p; ++i)
      u[i] = a;
  if (startWasDomainStart)
    for (int32_t i = k - p - 1; i < k; ++i)
      u[i] = b;
}

KvGeEntity3dImpl& KvGeNurbCurve3dImpl::transformBy(const KvGeMatrix3d& m) {
  makeCurrent();
  if (fitPoints_.isEmpty() || !m.isUniformOrthogonal() || m.isPerspective()) {
    dropFitDataDerivable();
  } else {
    for (KvGePoint3d* q = fitPoints_.beginWritable(); q != fitPoints_.endWritable(); ++q)
      q->applyMatrix(m);
    // Tangent lengths are kept: the interpolation uses them as they stand.
    const auto turn = [&m](KvGeVector3d& t) {
      const double length = t.length();
      t.applyMatrix(m);
      if (t.length() > 1e-10) t = t.unitCopy() * length;
    };
    turn(startTangent_);
    turn(endTangent_);
    // The pieces between the kinks rebuild the definition under the curve's own knots, so they
    // must move with the curve.
    for (KvGeNurbCurve3dSegmentFit& record : segmentFits_) {
      for (KvGePoint3d* q = record.fitPoints.beginWritable(); q != record.fitPoints.endWritable();
           ++q)
        q->applyMatrix(m);
      turn(record.startTangent);
      turn(record.endTangent);
    }
  }
  // A plain curve of the plane keeps its heights: only x and y follow the matrix, and they
  // follow it as if the point lay at z = 0.
  const bool planeOnly = !threeD_ && weights_.isEmpty();
  for (KvGePoint3d* q = controlPoints_.beginWritable(); q != controlPoints_.endWritable(); ++q) {
    if (!planeOnly) {
      q->applyMatrix(m);
      continue;
    }
    const double x = q->x, y = q->y;
    q->x = m.entry[0][0] * x + m.entry[0][1] * y + m.entry[0][3];
    q->y = m.entry[1][0] * x + m.entry[1][1] * y + m.entry[1][3];
  }
  return *this;
}

KvGeEntity3dImpl& KvGeNurbCurve3dImpl::moveBy(const KvGeVector3d& v) {
  return transformBy(KvGeMatrix3d::translationMatrix(v));
}

bool KvGeNurbCurve3dImpl::isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const {
  if (other.kind() != kind()) return false;
  const auto& o = static_cast<const KvGeNurbCurve3dImpl&>(other);
  makeCurrent();
  o.makeCurrent();
  if (threeD_ != o.threeD_ || periodic_ != o.periodic_ || evalMode_ != o.evalMode_) return false;
  const bool bounded = interval_.boundedAbove && interval_.boundedBelow;
  const bool otherBounded = o.interval_.boundedAbove && o.interval_.boundedBelow;
  if (bounded != otherBounded) return false;
  if (bounded) {
    const double t = std::max(interval_.tolerance, o.interval_.tolerance);
    if (std::fabs(interval_.lowerBound - o.interval_.lowerBound) > t ||
        std::fabs(interval_.upperBound - o.interval_.upperBound) > t)
      return false;
  }
  if (degree_ != o.degree_ || controlPoints_.length() != o.controlPoints_.length() ||
      weights_.length() != o.weights_.length() || knots_.length() != o.knots_.length())
    return false;
  for (int32_t i = 0; i < controlPoints_.length(); ++i)
    if (!controlPoints_[i].isEqualTo(o.controlPoints_[i])) return false;
  for (int32_t i = 0; i < weights_.length(); ++i)
    if (weights_[i] != o.weights_[i]) return false;
  for (int32_t i = 0; i < knots_.length(); ++i)
    if (std::fabs(knots_[i] - o.knots_[i]) > tol.equalPoint) return false;
  return true;
}

// --- curve operations ---------------------------------------------------------------------------

int32_t KvGeNurbCurve3dImpl::degree() const {
  makeCurrent();
  return degree_;
}

int32_t KvGeNurbCurve3dImpl::numKnots() const {
  makeCurrent();
  return knots_.length();
}

double KvGeNurbCurve3dImpl::knotAt(int32_t i) const {
  makeCurrent();
  return knots_.knotAt(i);
}

int32_t KvGeNurbCurve3dImpl::numControlPoints() const {
  makeCurrent();
  return controlPoints_.length();
}

KvGePoint3d KvGeNurbCurve3dImpl::controlPointAt(int32_t i) const {
  makeCurrent();
  return controlPoints_.checkedAt(i);
}

void KvGeNurbCurve3dImpl::getInterval(KvGeParamInterval& interval) const {
  interval = interval_;
  interval.set(startParam(), endParam());
}

bool KvGeNurbCurve3dImpl::setInterval() {
  makeCurrent();
  const int32_t n = controlPoints_.length();
  if (n == 0 || degree_ < 0 || knots_.length() <= n) return false;
  interval_ = KvGeParamInterval(knots_[degree_], knots_[n], interval_.tolerance);
  return true;
}

bool KvGeNurbCurve3dImpl::setInterval(const KvGeParamInterval& interval) {
  makeCurrent();
  if (!interval.isBounded()) return false;
  const double lower = interval.lowerBound, upper = interval.upperBound;
  if (!std::isfinite(lower) || !std::isfinite(upper) || upper < lower) return false;
  const int32_t n = controlPoints_.length();
  if (n == 0 || degree_ < 0 || knots_.length() <= n) return false;
  const double e = knots_.tolerance();
  const bool inside = lower >= knots_[degree_] - e && upper <= knots_[n] + e;
  if (!inside && !endsCoincide()) return false;
  interval_ = interval;
  return true;
}

void KvGeNurbCurve3dImpl::evaluate(double param, int32_t count, KvGeVector3d* results) const {
  makeCurrent();
  if (!evaluateInto(clampParam(param), count, results))
    for (int32_t i = 0; i <= count; ++i)
      results[i] = KvGeVector3d();
}

bool KvGeNurbCurve3dImpl::isPeriodic(double& period) const {
  period = 0.0;
  if (!periodic_ || !isClosed(kvgeDefaultTolerance)) return false;
  period = endParam() - startParam();
  return true;
}

// --- definition edits ---------------------------------------------------------------------------

namespace {

int32_t exactMultiplicity(const KvArray<double>& knots, double u) {
  int32_t m = 0;
  for (double k : knots)
    if (k == u) ++m;
  return m;
}

}  // namespace

bool KvGeNurbCurve3dImpl::insertKnot(double value) {
  makeCurrent();
  runPendingChecks();
  const int32_t n = controlPoints_.length();
  const int32_t p = degree_;
  if (n == 0 || knots_.length() != n + p + 1) return false;
  if (!(value > knots_[p] && value < knots_[n])) return false;
  // A value within the knot tolerance of a knot raises that knot's multiplicity.
  for (double k : knots_.asArray())
    if (std::fabs(k - value) <= knots_.tolerance()) value = k;
  if (exactMultiplicity(knots_.asArray(), value) + 1 > p) return false;
  // The shape stays, so the fit data still describes the curve and is kept.
  KvArray<double> values;
  values.append(value);
  KvArray<int32_t> once;
  once.append(1);
  kvgeRefineCurveKnots(p, knots_.values(), controlPoints_, weights_, values, once, 0.0);
  return true;
}

bool KvGeNurbCurve3dImpl::addKnot(double value) {
  makeCurrent();
  for (double k : knots_.asArray())
    if (std::fabs(k - value) <= knots_.tolerance()) return false;
  return insertKnot(value);
}

void KvGeNurbCurve3dImpl::setKnotAt(int32_t i, double value) {
  makeCurrent();
  if (i < 0 || i >= knots_.length()) kvrxThrowInvalidIndex();
  dropFitDataDerivable();
  knots_.setKnotAt(i, value);
  // The value is not checked against its neighbours here: the operations that depend on the
  // knots run the checks first.
  pendingChecks_ |= kNurbsChecksAfterKnotEdit;
  const int32_t n = controlPoints_.length();
  if (degree_ < knots_.length() && n < knots_.length())
    interval_ = KvGeParamInterval(knots_[degree_], knots_[n]);
}

void KvGeNurbCurve3dImpl::setControlPointAt(int32_t i, const KvGePoint3d& point) {
  makeCurrent();
  if (i < 0 || i >= controlPoints_.length()) kvrxThrowInvalidIndex();
  dropFitDataDerivable();
  controlPoints_.writableAt(i) = point;
}

void KvGeNurbCurve3dImpl::setWeightAt(int32_t i, double weight) {
  makeCurrent();
  if (i < 0 || i >= controlPoints_.length()) kvrxThrowInvalidIndex();
  // Fit curves are plain cubics: fit data derived from a reweighted curve could not give it
  // back, so it goes for good.
  purgeFitData();
  if (weights_.isEmpty()) weights_.resize(controlPoints_.length(), 1.0);
  weights_.writableAt(i) = weight;
}

void KvGeNurbCurve3dImpl::makeRational(double weight) {
  makeCurrent();
  if (!weights_.isEmpty() || controlPoints_.isEmpty()) return;
  dropFitDataDerivable();
  weights_.resize(controlPoints_.length(), weight);
}

void KvGeNurbCurve3dImpl::hardTrimByParams(double start, double end) {
  makeCurrent();
  runPendingChecks();
  const int32_t n = controlPoints_.length();
  const int32_t p = degree_;
  if (n == 0 || knots_.length() != n + p + 1) return kvgeErrorHandler(eInvalidInput);
  if (!std::isfinite(start) || !std::isfinite(end) || end < start)
    return kvgeErrorHandler(eInvalidInput);
  const double e = knots_.tolerance();
  double period = 0.0;
  if (isPeriodic(period) && period > 0.0) {
    // A range given a few turns away is the same range on this turn.
    const double middle = 0.5 * (start + end);
    const double shift = kvgeShiftIntoPeriod(knots_[p], knots_[n], middle, period) - middle;
    start += shift;
    end += shift;
  }
  const double from = startParam(), to = endParam();
  if (std::fabs(start - from) <= e && std::fabs(end - to) <= e) {
    // The whole curve: nothing is cut, so the definition and its fit data stay.
    interval_ = KvGeParamInterval(from, to, interval_.tolerance);
    return;
  }
  start = std::max(start, knots_[p]);
  end = std::min(end, knots_[n]);
  for (double k : knots_.asArray()) {
    if (std::fabs(k - start) <= e) start = k;
    if (std::fabs(k - end) <= e) end = k;
  }
  if (!(start < end)) return kvgeErrorHandler(eInvalidInput);
  const bool hadFitData = !fitPoints_.isEmpty();
  dropFitDataDerivable();
  KvGeKnotSequence knots = knots_;
  KvArray<KvGePoint3d> points = controlPoints_;
  KvArray<double> weights = weights_;
  if (!kvgeTrimCurveData(p, knots, points, weights, start, end))
    return kvgeErrorHandler(eInvalidInput);
  knots_ = knots;
  controlPoints_ = points;
  weights_ = weights;
  periodic_ = false;
  interval_ = KvGeParamInterval(start, end);
  // A trimmed fit curve goes on as a fit curve: its fit data is that of the piece kept.
  if (hadFitData) buildFitData(knotParameterization_);
}

bool KvGeNurbCurve3dImpl::fitEndTangents(KvGeVector3d& start, KvGeVector3d& end) const {
  deriveFitDataIfNeeded();
  start = startTangent_;
  end = endTangent_;
  return startDefined_ || endDefined_;
}

void KvGeNurbCurve3dImpl::nurbsDefinition(int32_t& degree, bool& rational, bool& periodic,
                                          KvGeKnotSequence& knots,
                                          KvArray<KvGePoint3d>& controlPoints,
                                          KvArray<double>& weights) const {
  makeCurrent();
  periodic = periodic_;
  if (knots_.isEmpty()) {
    degree = 0;
    rational = false;
    knots = KvGeKnotSequence(knots_.tolerance());
    controlPoints.clear();
    weights.clear();
    return;
  }
  degree = degree_;
  rational = !weights_.isEmpty();
  knots = knots_;
  controlPoints = controlPoints_;
  weights = weights_;
}

int32_t KvGeNurbCurve3dImpl::weightCount() const {
  makeCurrent();
  return weights_.length();
}

double KvGeNurbCurve3dImpl::pointWeight(int32_t i) const {
  makeCurrent();
  return weights_.checkedAt(i);
}
