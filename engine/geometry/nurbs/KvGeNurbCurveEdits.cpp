// The NURBS curve edits that change the representation or the extent of a curve: degree
// elevation, control point insertion and removal, joins, closing and opening, and the search
// for derivative jumps.

#include <algorithm>
#include <optional>
#include <cmath>
#include <vector>

#include "KvGeBsplineKernels.h"
#include "KvGeDegreeElevation.h"
#include "KvGeNurbCollocation.h"
#include "KvGeNurbCurve3dImpl.h"
#include "KvGeNurbsTrimming.h"
#include "KvRaise.h"

namespace {

// The same limit as the definition setter.
constexpr int32_t kMaxDegree = 100;

bool hasFullDefinition(const KvGeNurbCurve3dImpl& c) {
  const int32_t n = c.controlPoints_.length();
  return n > 0 && c.degree_ >= 1 && c.knots_.length() == n + c.degree_ + 1;
}

// How far the closing bridge's inner points lie along the end derivatives: from the parameters
// a and b at which the line from the start (along -d0) and the line from the end (along d1)
// pass nearest to each other.
double closingBridgeFactor(const KvGePoint3d& start, const KvGeVector3d& out,
                           const KvGePoint3d& end, const KvGeVector3d& in) {
  const KvGeVector3d w = start - end;
  const double uu = out.dotProduct(out), uv = out.dotProduct(in), vv = in.dotProduct(in);
  const double uw = out.dotProduct(w), vw = in.dotProduct(w);
  const double denominator = uu * vv - uv * uv;
  double a = 0.0, b = 0.0;
  if (std::fabs(denominator) > 1e-20 * std::max(1.0, uu * vv)) {
    a = (uv * vw - vv * uw) / denominator;
    b = (uu * vw - uv * uw) / denominator;
  } else if (vv > 0.0) {
    // Parallel lines: the start's own point and the end line's point nearest to it.
    b = vw / vv;
  }
  if (a == 0.0 && b == 0.0) return 0.0;
  if (a >= 0.0 && b >= 0.0) {
    const double m = std::min(a, b);
    return m > 0.0 ? 0.64 * m : 4.0;
  }
  if (a >= 0.0) return a >= 1.0 ? 0.64 : (a > 0.0 ? 0.64 * a : 4.0);
  return b > 0.0 ? 0.64 * b : 4.0;
}

// x followed by y, y's knots moved by shift (first == false) or x's by -shift (first == true)
// so the two domains meet. Both must be clamped, of one degree, and both rational or neither,
// with x's end point at y's start point.
void appendClamped(KvGeNurbCurve3dImpl& x, const KvGeNurbCurve3dImpl& y, bool moveFirst) {
  const int32_t p = x.degree_;
  const int32_t nx = x.controlPoints_.length();
  const int32_t ny = y.controlPoints_.length();
  const double shift = x.endParam() - y.startParam();
  const double dx = moveFirst ? -shift : 0.0;
  const double dy = moveFirst ? 0.0 : shift;
  const bool rational = !x.weights_.isEmpty();
  // Scaling all of y's weights by one factor leaves y unchanged and makes the shared point's
  // weights agree.
  const double scale = rational ? x.weights_.last() / y.weights_[0] : 1.0;
  KvArray<double> knots;
  knots.reserve(nx + ny + p);
  for (int32_t i = 0; i < nx + p; ++i)
    knots.append(x.knots_[i] + dx);
  for (int32_t i = p + 1; i < ny + p + 1; ++i)
    knots.append(y.knots_[i] + dy);
  KvArray<KvGePoint3d> points = x.controlPoints_;
  KvArray<double> weights = x.weights_;
  for (int32_t i = 1; i < ny; ++i) {
    points.append(y.controlPoints_[i]);
    if (rational) weights.append(y.weights_[i] * scale);
  }
  x.knots_.values() = knots;
  x.controlPoints_ = points;
  x.weights_ = weights;
  x.interval_ = KvGeParamInterval(knots[p], knots[points.length()]);
}

// appendClamped(x, y, false) for x and y without weights, done to x in place: x keeps its control
// points and all its knots but the last, and gains y's from the second on. The copy made there
// would cost the length of x at every piece a chain is joined from.
void appendClampedInPlace(KvGeNurbCurve3dImpl& x, const KvGeNurbCurve3dImpl& y) {
  const int32_t p = x.degree_;
  const int32_t nx = x.controlPoints_.length();
  const int32_t ny = y.controlPoints_.length();
  const double shift = x.endParam() - y.startParam();
  KvArray<double>& knots = x.knots_.values();
  knots.removeLast();
  // The copy adds 0 to each of x's knots, which changes a negative zero alone; the zeros of a
  // knot vector, which never decreases, stand together.
  const auto zeros = std::equal_range(knots.beginWritable(), knots.endWritable(), 0.0);
  for (auto k = zeros.first; k != zeros.second; ++k) *k = *k + 0.0;
  const auto grow = [](auto& array, int32_t wanted) {
    if (wanted > array.physicalLength()) array.reserve(std::max(wanted, array.length() * 2));
  };
  grow(knots, nx + ny + p);
  for (int32_t i = p + 1; i < ny + p + 1; ++i) knots.append(y.knots_[i] + shift);
  grow(x.controlPoints_, nx + ny - 1);
  for (int32_t i = 1; i < ny; ++i) x.controlPoints_.append(y.controlPoints_[i]);
  x.interval_ = KvGeParamInterval(knots[p], knots[x.controlPoints_.length()]);
}

}  // namespace

void KvGeNurbCurve3dImpl::homogeneousAt(double t, double* out) const {
  const int32_t n = controlPoints_.length();
  const int32_t p = degree_;
  const double* u = knots_.asArray().data();
  const int32_t span = kvgeFindSpan(t, p, u, n + p + 1, 0.0, false);
  std::vector<double> basis(size_t(p) + 1, 0.0);
  kvgeBasisFunctionsAndDerivatives(t, p, 0, span, u, basis.data(), 1, p + 1);
  out[0] = out[1] = out[2] = out[3] = 0.0;
  for (int32_t j = 0; j <= p; ++j) {
    const int32_t i = span - p + j;
    const double w = weights_.isEmpty() ? 1.0 : weights_[i];
    const double b = basis[size_t(j)] * w;
    out[0] += controlPoints_[i].x * b;
    out[1] += controlPoints_[i].y * b;
    out[2] += controlPoints_[i].z * b;
    out[3] += b;
  }
}

void KvGeNurbCurve3dImpl::clampToDomain() {
  makeCurrent();
  if (!hasFullDefinition(*this)) return;
  const int32_t p = degree_;
  const int32_t n = controlPoints_.length();
  if (knots_[0] == knots_[p] && knots_[n] == knots_[n + p]) return;
  const bool periodic = periodic_;
  // Cut directly: a trim to the whole domain would only reset the interval.
  runPendingChecks();
  const double start = knots_[p], end = knots_[n];
  KvGeKnotSequence knots = knots_;
  KvArray<KvGePoint3d> points = controlPoints_;
  KvArray<double> weights = weights_;
  if (!(start < end) || !kvgeTrimCurveData(p, knots, points, weights, start, end)) return;
  dropFitDataDerivable();
  knots_ = knots;
  controlPoints_ = points;
  weights_ = weights;
  interval_ = KvGeParamInterval(start, end);
  periodic_ = periodic && isClosed(KvGeTolerance{1e-10, 1e-10});
}

bool KvGeNurbCurve3dImpl::elevateDegree(int32_t increment) {
  makeCurrent();
  runPendingChecks();
  // A negative increment is refused as bad input rather than ignored: lowering the degree this
  // way is a caller's mistake it should hear of.
  if (increment < 0 || degree_ + int64_t(increment) > kMaxDegree) {
    kvgeErrorHandler(eInvalidInput);
    return false;
  }
  if (!hasFullDefinition(*this)) return false;
  if (increment == 0) return true;
  // The shape stays, so the fit data still describes the curve and is kept.
  clampToDomain();
  // A break (an interior group beyond the degree) is elevated as the curve it joins up to.
  kvgeReduceInteriorMultiplicity(degree_, knots_, controlPoints_, weights_, false);
  int32_t degree = degree_;
  KvArray<double> knots = knots_.asArray();
  KvArray<KvGePoint3d> points = controlPoints_;
  KvArray<double> weights = weights_;
  if (!kvgeElevateCurveDegree(degree, knots, points, weights, increment)) {
    kvgeErrorHandler(eInvalidInput);
    return false;
  }
  degree_ = degree;
  knots_.values() = knots;
  controlPoints_ = points;
  weights_ = weights;
  interval_ = KvGeParamInterval(knots[degree], knots[controlPoints_.length()]);
  return true;
}

bool KvGeNurbCurve3dImpl::addControlPointAt(double newKnot, const KvGePoint3d& point,
                                            double weight) {
  makeCurrent();
  if (!hasFullDefinition(*this)) return false;
  const int32_t p = degree_;
  const int32_t n = controlPoints_.length();
  const int32_t k = knots_.length();
  if (!(newKnot > knots_[0] && newKnot < knots_[k - 1])) return false;
  const int32_t span = kvgeFindSpan(newKnot, p, knots_.asArray().data(), k, 0.0, false);
  const double third = (knots_[span + 1] - knots_[span]) / 3.0;
  // The point goes in beside the span's own points, nearer the end the knot lies closer to.
  int32_t index = span - p + 1;
  if (span == p && newKnot - knots_[p] > third)
    index = 2;
  else if (k - p == span + 2 && third > knots_[k - p - 1] - newKnot)
    ++index;
  index = std::clamp(index, 0, n);
  dropFitDataDerivable();
  KvArray<KvGePoint3d> points = controlPoints_;
  points.insertAtIndex(index, point);
  KvArray<double> weights = weights_;
  if (!weights.isEmpty()) weights.insertAtIndex(index, weight);
  KvArray<double> knots = knots_.asArray();
  int32_t at = 0;
  while (at < knots.length() && knots[at] <= newKnot)
    ++at;
  knots.insertAtIndex(at, newKnot);
  set(p, KvGeKnotSequence(knots, knots_.tolerance()), points, weights, periodic_, false);
  return true;
}

bool KvGeNurbCurve3dImpl::deleteControlPointAt(int32_t index) {
  makeCurrent();
  if (!hasFullDefinition(*this)) return false;
  const int32_t p = degree_;
  const int32_t n = controlPoints_.length();
  const int32_t k = knots_.length();
  // Refused rather than redefined: degree + 1 points are the fewest a curve of its degree can
  // have, and a definition with fewer would be stored broken when the error routine returns.
  if (index < 0 || index >= n || n <= p + 1) return false;
  const int32_t knot = std::min(index <= 1 ? p + 1 : p + 1 + index, k - p - 2);
  dropFitDataDerivable();
  KvArray<KvGePoint3d> points = controlPoints_;
  points.removeAt(index);
  KvArray<double> weights = weights_;
  if (!weights.isEmpty()) weights.removeAt(index);
  KvArray<double> knots = knots_.asArray();
  knots.removeAt(knot);
  set(p, KvGeKnotSequence(knots, knots_.tolerance()), points, weights, periodic_, false);
  return true;
}

bool KvGeNurbCurve3dImpl::joinWith(const KvGeNurbCurve3dImpl* other, const KvGeTolerance& tol) {
  makeCurrent();
  if (!other || !hasFullDefinition(*this)) {
    kvgeErrorHandler(eInvalidInput);
    return false;
  }
  KvGeNurbCurve3dImpl next(*other);
  next.makeCurrent();
  if (!hasFullDefinition(next)) {
    kvgeErrorHandler(eInvalidInput);
    return false;
  }
  // A clamped curve is its own clamped copy, so the copy waits until the join needs one.
  const int32_t p = degree_;
  const int32_t n = controlPoints_.length();
  const bool clamped = knots_[0] == knots_[p] && knots_[n] == knots_[n + p];
  std::optional<KvGeNurbCurve3dImpl> copy;
  if (!clamped) {
    copy.emplace(*this);
    copy->clampToDomain();
  }
  const KvGeNurbCurve3dImpl& current = copy ? *copy : *this;
  next.clampToDomain();
  const KvGePoint3d start = current.startPoint();
  const KvGePoint3d end = current.endPoint();
  // Beyond other's start at this end, the pieces also join the other way round or in front, and
  // closed pieces join too: the modeler's edge merge and the B-rep filler hand pieces over in
  // either orientation, and surface extension joins lines of control values whose ends may meet.
  bool appendAfter = true;
  if (end.isEqualTo(next.startPoint(), tol)) {
  } else if (end.isEqualTo(next.endPoint(), tol)) {
    next.reverseParam();
  } else if (start.isEqualTo(next.endPoint(), tol)) {
    appendAfter = false;
  } else if (start.isEqualTo(next.startPoint(), tol)) {
    next.reverseParam();
    appendAfter = false;
  } else {
    kvgeErrorHandler(eInvalidInput);
    return false;
  }
  // Appended after a clamped curve without weights of at least its degree, the piece changes
  // only the curve's tail: the curve grows in place.
  if (clamped && appendAfter && pendingChecks_ == 0 && next.degree_ <= degree_ &&
      weights_.isEmpty() && next.weights_.isEmpty()) {
    if (next.degree_ < degree_) next.elevateDegree(degree_ - next.degree_);
    appendClampedInPlace(*this, next);
    dropFitDataDerivable();
    periodic_ = false;
    return true;
  }
  KvGeNurbCurve3dImpl self(copy ? std::move(*copy) : *this);
  if (self.degree_ < next.degree_) self.elevateDegree(next.degree_ - self.degree_);
  if (next.degree_ < self.degree_) next.elevateDegree(self.degree_ - next.degree_);
  if (self.weights_.isEmpty() != next.weights_.isEmpty()) {
    self.makeRational(1.0);
    next.makeRational(1.0);
  }
  if (appendAfter) {
    appendClamped(self, next, false);
  } else {
    // other goes in front and moves so this curve keeps its parameters.
    appendClamped(next, self, true);
    self.knots_ = next.knots_;
    self.controlPoints_ = next.controlPoints_;
    self.weights_ = next.weights_;
    self.interval_ = next.interval_;
  }
  self.dropFitDataDerivable();
  self.periodic_ = false;
  *this = self;
  return true;
}

// Answered rather than raising not-implemented: replayed operations ask for the kinks, and a
// NURBS curve can tell them from its knots.
bool KvGeNurbCurve3dImpl::paramsOfDiscontinuity(bool tangentOnly, KvArray<double>& params,
                                                const KvGeTolerance& tol) const {
  params.clear();
  makeCurrent();
  if (!hasFullDefinition(*this)) return false;
  const int32_t p = degree_;
  const double a = startParam();
  const double b = endParam();
  const KvArray<double>& u = knots_.asArray();
  // Only a knot of multiplicity p or more can break the first derivative (continuity C^(p-m)).
  for (int32_t i = 0; i < u.length();) {
    int32_t j = i;
    while (j < u.length() && u[j] == u[i])
      ++j;
    const double t = u[i];
    if (j - i >= p && t > a && t < b) {
      const KvArray<KvGeVector3d> left = evaluateAt(t, 1, true);
      const KvArray<KvGeVector3d> right = evaluateAt(t, 1, false);
      const KvGeVector3d& l = left[1];
      const KvGeVector3d& r = right[1];
      bool jump = false;
      if (tangentOnly) {
        KvGe::ErrorCondition status = KvGe::kOk;
        jump = !l.sameDirectionWithin(r, tol, status) || status != KvGe::kOk;
      } else {
        const double scale = std::max({1.0, l.length(), r.length()});
        jump = (l - r).length() > tol.equalVector * scale;
      }
      if (jump) params.append(t);
    }
    i = j;
  }
  return !params.isEmpty();
}

// Done rather than raising not-implemented: a clamped copy of the domain is all a caller needs.
void KvGeNurbCurve3dImpl::makeNonPeriodic() {
  makeCurrent();
  clampToDomain();
  periodic_ = false;
}

void KvGeNurbCurve3dImpl::makeOpen() {
  makeCurrent();
  periodic_ = false;
  // Each pass removes one point, so the loop ends with the points.
  while (isClosed(kvgeDefaultTolerance) &&
         (fitPoints_.length() >= 3 || (fitPoints_.isEmpty() && controlPoints_.length() > 2))) {
    if (!fitPoints_.isEmpty()) {
      // The closing fit point goes; the definition follows from the rest on first need.
      segmentFits_.clear();
      fitPoints_.removeAt(fitPoints_.length() - 1);
      clearDefinition();
      makeCurrent();
      if (controlPoints_.isEmpty()) return;
      continue;
    }
    const int32_t n = controlPoints_.length();
    if (!hasFullDefinition(*this) || n - 1 < degree_ + 1) return;
    fitDataDerivable_ = false;
    controlPoints_.removeAt(n - 1);
    if (!weights_.isEmpty()) weights_.removeAt(n - 1);
    knots_.values().removeAt(n - 1);
    interval_ = KvGeParamInterval(knots_[degree_], knots_[n - 1]);
  }
}

void KvGeNurbCurve3dImpl::makePeriodic() {
  makeCurrent();
  if (!isClosed(KvGeTolerance{1e-10, 1e-10})) makeClosed();
  if (isClosed(KvGeTolerance{1e-10, 1e-10})) periodic_ = true;
}

void KvGeNurbCurve3dImpl::makeClosed() {
  makeCurrent();
  if (isClosed(KvGeTolerance{1e-10, 1e-10})) {
    periodic_ = true;
    return;
  }
  if (fitPoints_.length() >= 2) {
    segmentFits_.clear();
    const int32_t m = fitPoints_.length();
    // Given knots need one more for the closing point: midway into the last span, so the old
    // last point keeps its own parameter and the closing point takes the old end.
    const int32_t k = knots_.length();
    const int32_t p = degree_ > 0 ? degree_ : 3;
    if (knotParameterization_ == KvGe::kCustomParameterization && k > p + 1) {
      const double middle = 0.5 * (knots_[k - p - 2] + knots_[k - p - 1]);
      knots_.values().insertAtIndex(k - p - 1, middle);
    }
    const KvGeVector3d seam =
        startDefined_ ? startTangent_ : (fitPoints_[1] - fitPoints_[m - 1]).unitCopy();
    startTangent_ = endTangent_ = seam;
    startDefined_ = endDefined_ = true;
    fitPoints_.append(fitPoints_[0]);
    clearDefinition();
    dropFitDataDerivable();
    periodic_ = true;
    return;
  }
  if (!hasFullDefinition(*this)) return;
  // One cubic span bridges the end back to the start, tangent to the curve at both. Clamped
  // first, so that the end control points are the curve's end points the bridge joins.
  clampToDomain();
  if (degree_ < 3) elevateDegree(3 - degree_);
  const int32_t p = degree_;
  const int32_t n = controlPoints_.length();
  const KvGeVector3d d0 = evaluateAt(startParam(), 1)[1];
  const KvGeVector3d d1 = evaluateAt(endParam(), 1)[1];
  const KvGePoint3d first = controlPoints_[0];
  const KvGePoint3d last = controlPoints_[n - 1];
  // Ends a millionth of the end derivatives apart or nearer leave the tangent lines' meeting
  // parameters as rounding about 0, where the rule's factor jumps from 0 to 4 and a tiny gap
  // would be bridged by a loop thousands of times its size: such a gap is bridged by a straight
  // span at even pace, which also keeps the bridge's derivative from vanishing.
  const double gap = first.distanceTo(last);
  const bool straight = gap <= 1e-6 * std::max(d0.length(), d1.length());
  const double factor = straight ? 0.0 : closingBridgeFactor(first, -d0, last, d1);
  KvArray<KvGePoint3d> points = controlPoints_;
  points.append(straight ? last + (first - last) * (1.0 / 3.0) : last + d1 * factor);
  points.append(straight ? last + (first - last) * (2.0 / 3.0) : first - d0 * factor);
  points.append(first);
  KvArray<double> weights = weights_;
  if (!weights.isEmpty()) {
    const double w = weights.last();
    for (int32_t i = 0; i < 3; ++i)
      weights.append(w);
    weights.writableAt(0) = w;
  }
  const double end = knots_[n];
  const double bridged = end + first.distanceTo(last);
  KvArray<double> knots;
  for (int32_t i = 0; i < n; ++i)
    knots.append(knots_[i]);
  for (int32_t i = 0; i < 3; ++i)
    knots.append(end);
  for (int32_t i = 0; i <= p; ++i)
    knots.append(bridged);
  set(p, KvGeKnotSequence(knots, knots_.tolerance()), points, weights, false, false);
  periodic_ = true;
}
