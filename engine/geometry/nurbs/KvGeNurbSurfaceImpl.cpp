#include "KvGeNurbSurfaceImpl.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "KvError.h"
#include "KvGeAnalyticSurfaceSupport.h"
#include "KvGeDegreeElevation.h"
#include "KvGeGenericClosestPoint.h"
#include "KvGeKnotRefinement.h"
#include "KvGeLightNurbSurface.h"
#include "KvGeMatrix3d.h"
#include "KvGeNewtonIteration.h"
#include "KvGeNotImplemented.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbCurve3dImpl.h"
#include "KvGeNurbSurface.h"
#include "KvGeNurbsTrimming.h"
#include "KvGePeriodicParams.h"
#include "KvGeSurface.h"
#include "KvGeSurfaceCurve2dTo3d.h"
#include "KvGeSurfaceForm.h"

namespace {

// An error with the surface's own text under a given code.
class KvGeSurfaceErrorContext : public KvErrorContext {
 public:
  KvGeSurfaceErrorContext(KvResult code, const char* text) : code_(code), text_(text) {}
  KvString messageText() const override {
    KvString text;
    text = text_;
    return text;
  }
  KvResult resultCode() const override { return code_; }

 private:
  KvResult code_;
  const char* text_;
};

[[noreturn]] void raiseWithText(KvResult code, const char* text) {
  throw KvError(KvRxObjectImpl<KvGeSurfaceErrorContext>::createObject(code, text));
}

bool validDirection(int32_t degree, int32_t count, const KvGeKnotSequence& knots) {
  if (degree < 1 || count < degree + 1 || knots.length() != count + degree + 1) return false;
  // A NaN knot would pass the order test below and then defeat the span search.
  for (int32_t i = 0; i < knots.length(); ++i)
    if (!std::isfinite(knots[i]) || (i > 0 && knots[i] < knots[i - 1])) return false;
  return knots[degree] < knots[count];
}

}  // namespace

void KvGeNurbSurfaceImpl::set(int32_t degreeU, int32_t degreeV, int32_t propsU, int32_t propsV,
                              int32_t numU, int32_t numV, const KvArray<KvGePoint3d>& points,
                              const KvArray<double>& weights, const KvGeKnotSequence& knotsU,
                              const KvGeKnotSequence& knotsV) {
  if (!validDirection(degreeU, numU, knotsU) || !validDirection(degreeV, numV, knotsV) ||
      int64_t(numU) * numV != points.length() ||
      (!weights.isEmpty() && weights.length() != points.length()))
    return kvgeErrorHandler(eInvalidInput);
  for (double w : weights)
    if (!(w > 0.0)) return kvgeErrorHandler(eInvalidInput);
  // Surplus end knots go with their rows and columns before anything is stored.
  KvArray<KvGePoint3d> cleanPoints = points;
  KvArray<double> cleanWeights = weights;
  KvGeKnotSequence cleanU = knotsU, cleanV = knotsV;
  kvgeNormalizeSurfaceKnotEnds(degreeU, degreeV, numU, numV, cleanU, cleanV, cleanPoints,
                               cleanWeights);
  // A new definition starts with the normal of its own parameterisation.
  if (isNormalFlipped()) flipNormal();
  degreeU_ = degreeU;
  degreeV_ = degreeV;
  propsU_ = propsU;
  propsV_ = propsV;
  numU_ = numU;
  numV_ = numV;
  controlPoints_ = cleanPoints;
  weights_ = cleanWeights;
  knotsU_ = cleanU;
  knotsV_ = cleanV;
  hasEnvelope_ = false;
  updateProperties();
}

KvGeEntity3dImpl& KvGeNurbSurfaceImpl::transformBy(const KvGeMatrix3d& m) {
  for (const auto& row : m.entry)
    for (double x : row)
      if (!std::isfinite(x)) return *this;
  if (m.isPerspective()) return *this;
  // Every affine map is applied, non-uniform scaling and shear included: the net follows them
  // exactly, and refusing them would leave a scaled entity unscaled without a word.
  for (KvGePoint3d* q = controlPoints_.beginWritable(); q != controlPoints_.endWritable(); ++q)
    q->applyMatrix(m);
  if (m.determinant3x3() < 0.0) flipNormal();
  return *this;
}

namespace {

// The smallest diagonal above 1e-10 of the boxes of count lines of the net; line k holds the
// points index(k, 0 .. length - 1).
template <class Index>
double minLineDiagonal(const KvArray<KvGePoint3d>& points, int32_t count, int32_t length,
                       Index index) {
  constexpr double kSmallest = 1e-10;
  double best = std::numeric_limits<double>::infinity();
  for (int32_t k = 0; k < count; ++k) {
    KvGePoint3d lo(1e20, 1e20, 1e20), hi(-1e20, -1e20, -1e20);
    for (int32_t m = 0; m < length; ++m) {
      const KvGePoint3d& p = points[index(k, m)];
      lo = KvGePoint3d(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
      hi = KvGePoint3d(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    const double diagonal = length > 0 ? lo.distanceTo(hi) : 0.0;
    if (diagonal > kSmallest && diagonal < best) best = diagonal;
  }
  return std::isfinite(best) ? best : kSmallest;
}

}  // namespace

double KvGeNurbSurfaceImpl::minRowDiagonal() const {
  return minLineDiagonal(controlPoints_, numU_, numV_,
                         [this](int32_t i, int32_t j) { return i * numV_ + j; });
}

double KvGeNurbSurfaceImpl::minColumnDiagonal() const {
  return minLineDiagonal(controlPoints_, numV_, numU_,
                         [this](int32_t j, int32_t i) { return i * numV_ + j; });
}

void KvGeNurbSurfaceImpl::updateProperties() {
  // Sized by the net's rows and columns, not by the parameter range lengths: a distance
  // between points must scale with the geometry, whatever the parametrisation.
  KvGeTolerance detection;
  detection.equalPoint = detection.equalVector =
      0.0015 * std::min(minRowDiagonal(), minColumnDiagonal());
  // Judged over the natural ranges; the envelope in use comes back afterwards.
  const bool hadEnvelope = hasEnvelope_;
  hasEnvelope_ = false;
  int32_t u = 0, v = 0;
  const bool classified = isSet() && kvgeClassifySurfaceForm(*this, u, v, detection.equalPoint);
  hasEnvelope_ = hadEnvelope;
  propsU_ = classified ? u : 0;
  propsV_ = classified ? v : 0;
  if (!classified) kvgeErrorHandler(eInvalidInput);
}

bool KvGeNurbSurfaceImpl::isClosedInU(const KvGeTolerance&) const {
  if (!isSet() || (propsU_ & KvGe::kClosed) == 0) return false;
  KvGeParamInterval u, v;
  getEnvelope(u, v);
  const double length = u.isBounded() ? u.upperBound - u.lowerBound : -1.0;
  return std::fabs(length - (knotsU_[numU_] - knotsU_[degreeU_])) <= knotsU_.tolerance();
}

bool KvGeNurbSurfaceImpl::isClosedInV(const KvGeTolerance&) const {
  if (!isSet() || (propsV_ & KvGe::kClosed) == 0) return false;
  KvGeParamInterval u, v;
  getEnvelope(u, v);
  const double length = v.isBounded() ? v.upperBound - v.lowerBound : -1.0;
  return std::fabs(length - (knotsV_[numV_] - knotsV_[degreeV_])) <= knotsV_.tolerance();
}

bool KvGeNurbSurfaceImpl::isPeriodicInU(double& period) const {
  if (!isSet()) return false;
  period = knotsU_[degreeU_ + numU_] - knotsU_[0];
  if ((propsU_ & KvGe::kPeriodic) == 0) return false;
  KvGeParamInterval u, v;
  getEnvelope(u, v);
  const double length = u.isBounded() ? u.upperBound - u.lowerBound : -1.0;
  return std::fabs(length - (knotsU_[numU_] - knotsU_[degreeU_])) <= knotsU_.tolerance();
}

bool KvGeNurbSurfaceImpl::isPeriodicInV(double& period) const {
  if (!isSet()) return false;
  period = knotsV_[degreeV_ + numV_] - knotsV_[0];
  if ((propsV_ & KvGe::kPeriodic) == 0) return false;
  KvGeParamInterval u, v;
  getEnvelope(u, v);
  const double length = v.isBounded() ? v.upperBound - v.lowerBound : -1.0;
  return std::fabs(length - (knotsV_[numV_] - knotsV_[degreeV_])) <= knotsV_.tolerance();
}

KvGePoint2d KvGeNurbSurfaceImpl::wrapParam(const KvGePoint2d& uv) const {
  if (!isSet()) return uv;
  // One step of whole periods: no loop, so a far parameter costs no more than a near one.
  const auto wrap = [](double x, const KvGeKnotSequence& knots) {
    const double f = knots[0];
    const double l = knots[knots.length() - 1];
    const double t = knots.tolerance();
    const double period = l - f;
    if (!(period > 0.0) || !std::isfinite(x) || (x >= f - t && x <= l + t)) return x;
    return x + std::ceil((f - x) / period) * period;
  };
  return KvGePoint2d((propsU_ & KvGe::kClosed) ? wrap(uv.x, knotsU_) : uv.x,
                     (propsV_ & KvGe::kClosed) ? wrap(uv.y, knotsV_) : uv.y);
}

bool KvGeNurbSurfaceImpl::isEqualTo(const KvGeEntity3dImpl& other, const KvGeTolerance& tol) const {
  if (other.kind() != kind()) return false;
  const auto& o = static_cast<const KvGeNurbSurfaceImpl&>(other);
  if (degreeU_ != o.degreeU_ || degreeV_ != o.degreeV_ || numU_ != o.numU_ || numV_ != o.numV_ ||
      propsU_ != o.propsU_ || propsV_ != o.propsV_ ||
      controlPoints_.length() != o.controlPoints_.length() ||
      weights_.length() != o.weights_.length() || knotsU_.length() != o.knotsU_.length() ||
      knotsV_.length() != o.knotsV_.length())
    return false;
  // The ranges in use: a narrowed surface is not the whole one.
  KvGeParamInterval u, v, ou, ov;
  getEnvelope(u, v);
  o.getEnvelope(ou, ov);
  const auto sameRange = [](const KvGeParamInterval& a, const KvGeParamInterval& b) {
    const double t = std::max(a.tolerance, b.tolerance);
    return a.boundedBelow == b.boundedBelow && a.boundedAbove == b.boundedAbove &&
           (!a.boundedBelow || std::fabs(a.lowerBound - b.lowerBound) <= t) &&
           (!a.boundedAbove || std::fabs(a.upperBound - b.upperBound) <= t);
  };
  if (!sameRange(u, ou) || !sameRange(v, ov)) return false;
  for (int32_t i = 0; i < controlPoints_.length(); ++i)
    if (!controlPoints_[i].isEqualTo(o.controlPoints_[i], tol)) return false;
  for (int32_t i = 0; i < weights_.length(); ++i)
    if (std::fabs(weights_[i] - o.weights_[i]) > tol.equalPoint) return false;
  // The knots are compared too: the same net over other inner knots is another surface.
  for (int32_t i = 0; i < knotsU_.length(); ++i)
    if (std::fabs(knotsU_[i] - o.knotsU_[i]) > tol.equalPoint) return false;
  for (int32_t i = 0; i < knotsV_.length(); ++i)
    if (std::fabs(knotsV_[i] - o.knotsV_[i]) > tol.equalPoint) return false;
  return true;
}

void KvGeNurbSurfaceImpl::getEnvelope(KvGeParamInterval& uRange, KvGeParamInterval& vRange) const {
  uRange = KvGeParamInterval();
  vRange = KvGeParamInterval();
  if (!isSet()) return;
  if (hasEnvelope_) {
    uRange = envelopeU_;
    vRange = envelopeV_;
    return;
  }
  uRange.set(knotsU_[degreeU_], knotsU_[numU_]);
  vRange.set(knotsV_[degreeV_], knotsV_[numV_]);
}

bool KvGeNurbSurfaceImpl::setEnvelope(const KvGeParamInterval& uRange,
                                      const KvGeParamInterval& vRange) {
  if (!isSet() || !uRange.isBounded() || !vRange.isBounded()) return false;
  // The new ranges are checked, not the stored ones: an open direction cannot reach past its
  // knots.
  const auto fits = [](const KvGeParamInterval& r, const KvGeKnotSequence& knots, int32_t p,
                       int32_t n, bool closed) {
    if (!(r.lowerBound <= r.upperBound)) return false;
    if (closed) return true;
    const double t = knots.tolerance();
    return r.lowerBound >= knots[p] - t && r.upperBound <= knots[n] + t;
  };
  if (!fits(uRange, knotsU_, degreeU_, numU_, (propsU_ & KvGe::kClosed) != 0) ||
      !fits(vRange, knotsV_, degreeV_, numV_, (propsV_ & KvGe::kClosed) != 0))
    return false;
  envelopeU_ = uRange;
  envelopeV_ = vRange;
  hasEnvelope_ = true;
  return true;
}

void KvGeNurbSurfaceImpl::evaluate(const KvGePoint2d& uv, int32_t order, KvGeVector3d* matrix,
                                   KvGeVector3d* normal) const {
  if (order < 0 || !matrix) return;
  for (size_t i = 0; i < size_t(order + 1) * size_t(order + 1); ++i)
    matrix[i] = KvGeVector3d();
  if (normal) *normal = KvGeVector3d();
  if (!isSet() || !kvgeCheckSurfaceParams(uv)) return;
  const KvGePoint2d at = clampParam(wrapParam(uv));
  const KvGeLightNurbSurface view = lightView();
  // The normal needs the first derivatives even for a point alone.
  const int32_t side = normal && order == 0 ? 2 : order + 1;
  KvGePoint3d local[16];
  std::vector<KvGePoint3d> heap;
  KvGePoint3d* table = local;
  if (size_t(side) * size_t(side) > 16) {
    heap.resize(size_t(side) * size_t(side));
    table = heap.data();
  }
  view.evaluate(at.x, at.y, table, side, side, 0.0, 0.0);
  KvGeVector3d first[4];
  KvGeVector3d* m = normal && order == 0 ? first : matrix;
  for (int32_t i = 0; i < side; ++i)
    for (int32_t j = 0; i + j < side; ++j)
      m[size_t(i) * size_t(side) + size_t(j)] = table[size_t(i) * size_t(side) + size_t(j)].asVector();
  if (m != matrix) matrix[0] = m[0];
  if (normal) {
    KvGeVector3d n = m[size_t(side)].cross(m[1]);
    const double length = n.length();
    if (length > 0.0) n = n * (1.0 / length);
    *normal = isNormalFlipped() ? -n : n;
  }
}

bool KvGeNurbSurfaceImpl::project(const KvGeSurface& owner, const KvGePoint3d& point,
                                  KvGePoint3d& result, const KvGeTolerance& tol) const {
  if (!isSet()) raiseWithText(eInvalidInput, "Invalid nurbs surface");
  const double t = tol.equalPoint;
  const KvGeTolerance inner{t, t};
  const KvGePoint2d start = paramOf(owner, point, inner);
  if (t < 1e-5) {
    result = evalPoint(start);
    return true;
  }
  KvGeParamInterval u, v;
  getEnvelope(u, v);
  // One bounded Newton search of the squared distance stands in for the separate Newton and
  // tangent-frame foot iterations, and its outcome is returned: answering true for a point with
  // no foot on the surface would report a failed projection as a success.
  KvGeSurfacePointProblem problem;
  problem.set(*this, point, u.lowerBound, u.upperBound, v.lowerBound, v.upperBound, false, false);
  KvGePoint2d param = start, foot = start;
  double objective = 0.0;
  const uint32_t status = kvgeNewtonObjectiveLoop(problem, param, foot, objective, 0.0, 20, 2);
  KvGeVector3d m[4], normal;
  evaluate(foot, 1, m, &normal);
  result = KvGePoint3d::kOrigin + m[0];
  // A foot is where the surface's normal runs through the point; without a normal there is none.
  return !(status & (kNewtonEvalFailed | kNewtonStopped)) && normal.lengthSqrd() > 0.5 &&
         (point - result).cross(normal).length() < 1e-10;
}

void KvGeNurbSurfaceImpl::insertKnot(bool isU, double value, int32_t times) {
  if (times < 0) return kvgeErrorHandler(eInvalidInput);
  if (!isSet() || !kvgeCheckSurfaceParams(KvGePoint2d(value, 0.0))) return;
  KvGeKnotSequence& knots = isU ? knotsU_ : knotsV_;
  const int32_t p = isU ? degreeU_ : degreeV_;
  const int32_t n = isU ? numU_ : numV_;
  const int32_t rows = isU ? numV_ : numU_;
  const double t = knots.tolerance();
  if (!(knots[p] - t <= value && value <= knots[n] + t)) return;
  int32_t multiplicity = 0;
  double existing = value;
  for (int32_t i = 0; i < knots.length(); ++i) {
    if (std::fabs(knots[i] - value) <= t) {
      if (multiplicity == 0) existing = knots[i];
      ++multiplicity;
    }
  }
  if (multiplicity >= p) return;
  value = std::clamp(existing, knots[p], knots[n]);
  const int32_t r = std::min(times, p - multiplicity);
  if (r == 0) {
    // Asked for no copy: the definition stays, and the ranges go back to the natural ones as
    // after any insertion.
    hasEnvelope_ = false;
    return;
  }
  KvArray<double> knotsU = knotsU_.asArray(), knotsV = knotsV_.asArray();
  KvArray<double> values;
  values.append(value);
  KvArray<int32_t> copies;
  copies.append(r);
  // The value sits on its existing knot already: no tolerance is left to apply.
  kvgeRefineSurfaceKnots(degreeU_, degreeV_, knotsU, knotsV, controlPoints_, weights_, values,
                         copies, numU_, numV_, isU, 0.0);
  knots = KvGeKnotSequence(isU ? knotsU : knotsV, t);
  hasEnvelope_ = false;
}

void KvGeNurbSurfaceImpl::elevateDegree(bool isU, int32_t times) {
  if (times <= 0 || !isSet()) return;
  KvArray<KvGePoint3d> points = controlPoints_;
  KvArray<double> weights = weights_;
  KvGeKnotSequence knotsU = knotsU_, knotsV = knotsV_;
  int32_t numU = numU_, numV = numV_;
  // The segments are elevated one by one between clamped ends: an unclamped net is clamped to its
  // domain first, which keeps the surface.
  if (!kvgeTrimSurfaceData(degreeU_, degreeV_, numU, numV, knotsU, knotsV, points, weights,
                           knotsU[degreeU_], knotsU[numU_], knotsV[degreeV_], knotsV[numV_]))
    return kvgeErrorHandler(eInvalidInput);
  KvGeKnotSequence& knots = isU ? knotsU : knotsV;
  KvArray<double> values = knots.asArray();
  int32_t degree = isU ? degreeU_ : degreeV_;
  const int32_t lines = isU ? numV : numU;
  if (!kvgeElevateSurfaceDegree(isU, times, degree, lines, points, weights, values))
    return kvgeErrorHandler(eInvalidInput);
  knots = KvGeKnotSequence(values, knots.tolerance());
  (isU ? numU : numV) = points.length() / lines;
  controlPoints_ = points;
  weights_ = weights;
  knotsU_ = knotsU;
  knotsV_ = knotsV;
  numU_ = numU;
  numV_ = numV;
  (isU ? degreeU_ : degreeV_) = degree;
}

bool KvGeNurbSurfaceImpl::paramOfInBox(const KvGeSurface& owner, const KvGePoint3d& point,
                                       KvGePoint2d& uv, const KvGeUvBox* box,
                                       const KvGeTolerance& tol) const {
  const KvGePoint2d lo(knotsU_[degreeU_], knotsV_[degreeV_]);
  const KvGePoint2d hi(knotsU_[numU_], knotsV_[numV_]);
  const double lengthU = hi.x - lo.x, lengthV = hi.y - lo.y;
  KvGeUvBox search{KvGeParamInterval(lo.x, hi.x), KvGeParamInterval(lo.y, hi.y)};
  if (box) {
    if (!box->u.isBounded() || !box->v.isBounded()) {
      kvgeErrorHandler(eInvalidInput);
      return false;
    }
    KvGePoint2d a(box->u.lowerBound, box->v.lowerBound);
    KvGePoint2d b(box->u.upperBound, box->v.upperBound);
    if (b.x - a.x >= lengthU - 1e-10) {
      a.x = lo.x;
      b.x = hi.x;
    }
    if (b.y - a.y >= lengthV - 1e-10) {
      a.y = lo.y;
      b.y = hi.y;
    }
    a = wrapParam(a);
    b = wrapParam(b);
    // Kept within the natural ranges, so that the halves of a box across the seam cannot cross
    // it again (the knots of a closed direction may reach beyond its natural range).
    a = KvGePoint2d(std::clamp(a.x, lo.x, hi.x), std::clamp(a.y, lo.y, hi.y));
    b = KvGePoint2d(std::clamp(b.x, lo.x, hi.x), std::clamp(b.y, lo.y, hi.y));
    const bool crossU = b.x < a.x;
    if (crossU || b.y < a.y) {
      // Across the seam: the stretch from the natural start first, the stretch up to the natural
      // end only when that fails; failing both, the nearer answer.
      KvGeUvBox first{KvGeParamInterval(a.x, b.x), KvGeParamInterval(a.y, b.y)};
      KvGeUvBox second = first;
      if (crossU) {
        first.u = KvGeParamInterval(lo.x, b.x);
        second.u = KvGeParamInterval(a.x, hi.x);
      } else {
        first.v = KvGeParamInterval(lo.y, b.y);
        second.v = KvGeParamInterval(a.y, hi.y);
      }
      bool found = paramOfInBox(owner, point, uv, &first, tol);
      if (!found) {
        KvGePoint2d other = uv;
        found = paramOfInBox(owner, point, other, &second, tol);
        if (found || evalPoint(other).distanceTo(point) < evalPoint(uv).distanceTo(point))
          uv = other;
      }
      if (propsU_ & KvGe::kClosed)
        uv.x =
            kvgeWrapPeriodic(uv.x, 0.5 * (box->u.lowerBound + box->u.upperBound), lengthU);
      if (propsV_ & KvGe::kClosed)
        uv.y =
            kvgeWrapPeriodic(uv.y, 0.5 * (box->v.lowerBound + box->v.upperBound), lengthV);
      return found;
    }
    search = KvGeUvBox{KvGeParamInterval(a.x, b.x), KvGeParamInterval(a.y, b.y)};
  }
  // The best-first search over the patches, whose control nets bound them: the nearest point,
  // not the best of a grid's basins. A point tolerance of 0 would ask for more than rounding
  // allows.
  const KvGeTolerance searchTolerance{tol.equalVector, std::max(std::fabs(tol.equalPoint), 1e-12)};
  const KvGePoint3d found =
      kvgeSurfaceClosestPoint(owner, point, &search, false, searchTolerance, uv);
  const KvGeVector3d gap = found - point;
  const bool result = gap.dotProduct(gap) < tol.equalPoint * tol.equalPoint;
  // In a closed direction the answer goes to the copy of the seam nearest the middle of the
  // range asked for.
  KvGeParamInterval u, v;
  if (box) {
    u = box->u;
    v = box->v;
  } else {
    getEnvelope(u, v);
  }
  const auto wrapInto = [](double x, const KvGeParamInterval& range, double low, double length,
                           double t) {
    if (!range.isBounded() || !(low - t > range.lowerBound || low + t < range.upperBound)) return x;
    return kvgeWrapPeriodic(x, 0.5 * (range.lowerBound + range.upperBound), length);
  };
  if ((propsU_ & KvGe::kClosed) && lengthU > 0.0)
    uv.x = wrapInto(uv.x, u, lo.x, lengthU, knotsU_.tolerance());
  if ((propsV_ & KvGe::kClosed) && lengthV > 0.0)
    uv.y = wrapInto(uv.y, v, lo.y, lengthV, knotsV_.tolerance());
  return result;
}

KvGePoint2d KvGeNurbSurfaceImpl::paramOf(const KvGeSurface& owner, const KvGePoint3d& point,
                                         const KvGeUvBox* box, const KvGeTolerance& tol) const {
  if (!isSet()) raiseWithText(eInvalidInput, "Invalid nurbs surface");
  KvGePoint2d uv(0.0, 0.0);
  if (!kvgeCheckQueryPoint(point)) return uv;
  KvGeUvBox envelope;
  if (!box) getEnvelope(envelope.u, envelope.v);
  (void)paramOfInBox(owner, point, uv, box ? box : &envelope, tol);
  return uv;
}

KvGePoint2d KvGeNurbSurfaceImpl::paramOf(const KvGeSurface& owner, const KvGePoint3d& point,
                                         const KvGeTolerance& tol) const {
  KvGePoint2d uv(0.0, 0.0);
  if (!isSet() || !kvgeCheckQueryPoint(point)) return uv;
  (void)paramOfInBox(owner, point, uv, nullptr, tol);
  return uv;
}

bool KvGeNurbSurfaceImpl::isOn(const KvGeSurface& owner, const KvGePoint3d& point, KvGePoint2d* uv,
                               const KvGeTolerance& tol) const {
  if (!isSet() || !kvgeCheckQueryPoint(point)) return false;
  KvGeUvBox envelope;
  getEnvelope(envelope.u, envelope.v);
  KvGePoint2d found(0.0, 0.0);
  const bool on = paramOfInBox(owner, point, found, &envelope, tol);
  if (uv) *uv = found;
  return on;
}

KvGePoint3d KvGeNurbSurfaceImpl::closestPointTo(const KvGeSurface& owner, const KvGePoint3d& point,
                                                KvGePoint2d* uv, const KvGeUvBox* box,
                                                const KvGeTolerance& tol) const {
  const KvGePoint2d found = paramOf(owner, point, box, tol);
  if (uv) *uv = found;
  return evalPoint(found);
}

KvGeLightNurbSurface KvGeNurbSurfaceImpl::lightView() const {
  KvGeLightNurbSurface view;
  view.init(knotsU_.asArray().data(), knotsU_.length(), knotsV_.asArray().data(), knotsV_.length(),
            controlPoints_.isEmpty() ? nullptr : controlPoints_.data(), numU_, numV_,
            weights_.isEmpty() ? nullptr : weights_.data());
  return view;
}

KvGeCurve3d* KvGeNurbSurfaceImpl::makeIsoCurve(bool isU, double value,
                                               const KvGeParamInterval& range) const {
  if (!isSet() || !range.isBounded()) return nullptr;
  double lower = range.lowerBound, upper = range.upperBound;
  // A closed direction's range may lie periods away from the knots (an envelope set there):
  // brought back by whole periods so that its start falls in the natural range.
  const bool closed = (isU ? propsV_ : propsU_) & KvGe::kClosed;
  const KvGeKnotSequence& along = isU ? knotsV_ : knotsU_;
  const double start = along[isU ? degreeV_ : degreeU_], end = along[isU ? numV_ : numU_];
  if (closed && end > start && std::isfinite(lower) && std::isfinite(upper) &&
      (lower < start - along.tolerance() || lower >= end)) {
    const double shift = std::floor((lower - start) / (end - start)) * (end - start);
    lower -= shift;
    upper -= shift;
  }
  // Boundary lines take the same extraction as inner ones rather than copying the boundary row:
  // on a clamped net it yields that row, on an unclamped one the line that lies on the surface,
  // and a range inside the natural one cuts the curve instead of only bounding its interval.
  auto curve = std::make_unique<KvGeNurbCurve3d>();
  const bool periodic = (isU ? propsV_ : propsU_) & KvGe::kPeriodic;
  if (!lightView().extractIsoCurve(!isU, value, lower, upper, *curve, knotsU_.tolerance(),
                                   knotsV_.tolerance(), periodic))
    return nullptr;
  return curve.release();
}

void KvGeNurbSurfaceImpl::isoLine(bool isU, double value, KvGeNurbCurve3d& curve) const {
  if (!isSet()) raiseWithText(eInvalidInput, "Invalid nurbs surface");
  KvGeParamInterval u, v;
  getEnvelope(u, v);
  std::unique_ptr<KvGeCurve3d> made(makeIsoCurve(isU, value, isU ? v : u));
  if (!made || !made->isOfKind(kNurbCurve3d))
    raiseWithText(eGeneralModelingFailure, "Nurbs surface isoline is not nurbs curve");
  curve = static_cast<const KvGeNurbCurve3d&>(*made);
}

bool KvGeNurbSurfaceImpl::curveOnSurfaceToNurbs(const KvGeNurbCurve2d& curve,
                                                KvGeNurbCurve3d& result, double tolerance) const {
  if (!isSet() || curve.numKnots() == 0) return false;
  // A tolerance of nothing would ask the conversion for a curve it can never reach.
  if (!(tolerance > 1e-10) || !std::isfinite(tolerance)) tolerance = 1e-6;
  // The surface curve evaluates through a public surface; both objects are only referred to.
  KvGeNurbSurface surface(degreeU_, degreeV_, propsU_, propsV_, numU_, numV_, controlPoints_,
                          weights_, knotsU_, knotsV_);
  KvGeSurfaceCurve2dTo3d onSurface(
      const_cast<KvGeNurbCurve2d*>(&curve), &surface,
      KvGeSurfaceCurve2dTo3d::kReferCurve | KvGeSurfaceCurve2dTo3d::kReferSurface);
  KvGeParamInterval range;
  curve.getInterval(range);
  std::unique_ptr<KvGeNurbCurve3d> converted(
      kvgeCurveRangeToNurbs(&onSurface, range, KvGeTolerance{tolerance, tolerance}, true));
  if (!converted || converted->degree() < 1) return false;
  result = *converted;
  return true;
}

KvGePoint2d KvGeNurbSurfaceImpl::clampParam(const KvGePoint2d& uv) const {
  if (!isSet()) return uv;
  const auto clamp = [](double x, const KvGeKnotSequence& knots) {
    return std::clamp(x, knots[0], knots[knots.length() - 1]);
  };
  return KvGePoint2d((propsU_ & KvGe::kClosed) ? uv.x : clamp(uv.x, knotsU_),
                     (propsV_ & KvGe::kClosed) ? uv.y : clamp(uv.y, knotsV_));
}

KvGeExtents3d KvGeNurbSurfaceImpl::calcExtents(const KvGeUvBox& box,
                                               const KvGeMatrix3d* matrix) const {
  KvGeExtents3d extents;
  if (!isSet()) return extents;
  KvGeParamInterval uEnvelope, vEnvelope;
  getEnvelope(uEnvelope, vEnvelope);
  // An unbounded side takes the envelope's; a range narrower than a few knot tolerances is
  // widened so that the knot insertions below stay apart.
  const auto clip = [](const KvGeParamInterval& range, const KvGeParamInterval& envelope,
                       double width) {
    double lower =
        range.boundedBelow ? std::max(range.lowerBound, envelope.lowerBound) : envelope.lowerBound;
    double upper =
        range.boundedAbove ? std::min(range.upperBound, envelope.upperBound) : envelope.upperBound;
    if (upper - lower < width) {
      const double middle = 0.5 * (lower + upper);
      lower = std::max(envelope.lowerBound, middle - 0.5 * width);
      upper = std::min(envelope.upperBound, lower + width);
      lower = std::max(envelope.lowerBound, upper - width);
    }
    return std::pair<double, double>(lower, upper);
  };
  const auto u = clip(box.u, uEnvelope, 5.0 * knotsU_.tolerance());
  const auto v = clip(box.v, vEnvelope, 5.0 * knotsV_.tolerance());
  KvArray<KvGePoint3d> net;
  // The convex hull of a region's control net holds that region: its box is an upper bound of
  // the surface's, never smaller.
  if (!lightView().extractSubNet(u.first, u.second, v.first, v.second, net)) net = controlPoints_;
  KvGeMatrix3d inverse;
  if (matrix) inverse = matrix->inverted();
  for (KvGePoint3d p : net) {
    if (matrix) p.applyMatrix(inverse);
    extents.include(p);
  }
  return extents;
}
