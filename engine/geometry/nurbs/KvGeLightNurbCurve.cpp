#include "KvGeLightNurbCurve.h"

#include <algorithm>
#include <cmath>

#include "KvArray.h"
#include "KvGeNurbCurve3d.h"

KvGeLightNurbCurve::KvGeLightNurbCurve(const KvGeLightNurbCurve& other) { *this = other; }

KvGeLightNurbCurve& KvGeLightNurbCurve::operator=(const KvGeLightNurbCurve& other) {
  if (this == &other) return *this;
  if (!other.owns()) {
    set(other.knots_, other.numKnots_, other.points_, other.numPoints_, other.weights_);
    return *this;
  }
  // An owning curve's copy owns copies: the source's arrays die with it.
  adopt(std::vector<double>(other.ownKnots_), std::vector<KvGePoint3d>(other.ownPoints_),
        std::vector<double>(other.ownWeights_), other.weights_ != nullptr);
  return *this;
}

void KvGeLightNurbCurve::set(const double* knots, int32_t numKnots, const KvGePoint3d* points,
                             int32_t numPoints, const double* weights) {
  release();
  knots_ = knots;
  numKnots_ = knots ? std::max(numKnots, 0) : 0;
  points_ = points;
  numPoints_ = points ? std::max(numPoints, 0) : 0;
  weights_ = weights;
}

void KvGeLightNurbCurve::release() {
  knots_ = nullptr;
  points_ = nullptr;
  weights_ = nullptr;
  numKnots_ = numPoints_ = 0;
  // A borrowing curve (the evaluation path) owns nothing to free.
  if (ownKnots_.empty() && ownPoints_.empty() && ownWeights_.empty()) return;
  std::vector<double>().swap(ownKnots_);
  std::vector<KvGePoint3d>().swap(ownPoints_);
  std::vector<double>().swap(ownWeights_);
}

void KvGeLightNurbCurve::adopt(std::vector<double>&& knots, std::vector<KvGePoint3d>&& points,
                               std::vector<double>&& weights, bool rational) {
  release();
  ownKnots_ = std::move(knots);
  ownPoints_ = std::move(points);
  ownWeights_ = std::move(weights);
  knots_ = ownKnots_.data();
  numKnots_ = int32_t(ownKnots_.size());
  points_ = ownPoints_.data();
  numPoints_ = int32_t(ownPoints_.size());
  weights_ = rational ? ownWeights_.data() : nullptr;
}

bool KvGeLightNurbCurve::isValid() const {
  if (!knots_ || !points_ || numPoints_ < 2 || degree() < 1) return false;
  for (int32_t i = 1; i < numKnots_; ++i)
    if (!(knots_[i] >= knots_[i - 1])) return false;
  return true;
}

namespace {

// A control point in homogeneous form: the point times its weight, and the weight.
struct Homogeneous {
  double x, y, z, w;
};

Homogeneous blend(const Homogeneous& a, const Homogeneous& b, double alpha) {
  return {alpha * a.x + (1.0 - alpha) * b.x, alpha * a.y + (1.0 - alpha) * b.y,
          alpha * a.z + (1.0 - alpha) * b.z, alpha * a.w + (1.0 - alpha) * b.w};
}

// Inserts t until its multiplicity reaches the degree (Boehm's algorithm, one knot at a time). A
// knot within tol of t counts as t.
void insertToDegree(std::vector<double>& u, std::vector<Homogeneous>& q, int32_t p, double t,
                    double tol) {
  for (;;) {
    int32_t s = 0;
    for (double knot : u)
      if (std::fabs(knot - t) <= tol) {
        t = knot;
        ++s;
      }
    if (s >= p) return;
    // The span [u[k], u[k + 1]) that holds t.
    const int32_t m = int32_t(u.size());
    int32_t k = 0;
    for (int32_t j = 0; j < m - 1; ++j)
      if (u[size_t(j)] <= t) k = j;
    const int32_t n = int32_t(q.size());
    std::vector<Homogeneous> next;
    next.reserve(q.size() + 1);
    for (int32_t i = 0; i <= n; ++i) {
      if (i <= k - p) {
        next.push_back(q[size_t(i)]);
      } else if (i <= k - s) {
        const double span = u[size_t(i + p)] - u[size_t(i)];
        const double alpha = span > 0.0 ? (t - u[size_t(i)]) / span : 0.0;
        next.push_back(blend(q[size_t(i)], q[size_t(i - 1)], alpha));
      } else {
        next.push_back(q[size_t(i - 1)]);
      }
    }
    u.insert(u.begin() + k + 1, t);
    q.swap(next);
  }
}

}  // namespace

bool KvGeLightNurbCurve::extractSubCurve(double from, double to, KvGeLightNurbCurve& result,
                                         double knotTolerance) const {
  if (!isValid() || std::isnan(from) || std::isnan(to)) return false;
  const int32_t p = degree();
  const double lower = startParam(), upper = endParam();
  const double a = std::clamp(std::min(from, to), lower, upper);
  const double b = std::clamp(std::max(from, to), lower, upper);
  if (!(b - a > knotTolerance)) return false;
  std::vector<double> u(knots_, knots_ + numKnots_);
  std::vector<Homogeneous> q;
  q.reserve(size_t(numPoints_));
  for (int32_t i = 0; i < numPoints_; ++i) {
    const double w = weights_ ? weights_[i] : 1.0;
    q.push_back({points_[i].x * w, points_[i].y * w, points_[i].z * w, w});
  }
  insertToDegree(u, q, p, a, knotTolerance);
  insertToDegree(u, q, p, b, knotTolerance);
  // The last copy of a and the first copy of b bound the piece's spans.
  int32_t last = -1, first = -1;
  for (int32_t i = 0; i < int32_t(u.size()); ++i) {
    if (std::fabs(u[size_t(i)] - a) <= knotTolerance) last = i;
    if (first < 0 && std::fabs(u[size_t(i)] - b) <= knotTolerance) first = i;
  }
  if (last < p || first < 0 || first <= last) return false;
  std::vector<double> knots(u.begin() + (last - p), u.begin() + (first + p + 1));
  // Clamped at both ends: the outer knots touch no span of the piece.
  std::fill_n(knots.begin(), p + 1, a);
  std::fill_n(knots.end() - (p + 1), p + 1, b);
  std::vector<KvGePoint3d> points;
  std::vector<double> weights;
  for (int32_t i = last - p; i <= first - 1; ++i) {
    const Homogeneous& h = q[size_t(i)];
    const double w = h.w != 0.0 ? h.w : 1.0;
    points.emplace_back(h.x / w, h.y / w, h.z / w);
    weights.push_back(h.w);
  }
  result.adopt(std::move(knots), std::move(points), std::move(weights), weights_ != nullptr);
  return true;
}

bool KvGeLightNurbCurve::split(double t, KvGeLightNurbCurve& before, KvGeLightNurbCurve& after,
                               double knotTolerance) const {
  if (!isValid() || !std::isfinite(t)) return false;
  if (!(t > startParam() + knotTolerance) || !(t < endParam() - knotTolerance)) return false;
  KvGeLightNurbCurve first, second;
  if (!extractSubCurve(startParam(), t, first, knotTolerance) ||
      !extractSubCurve(t, endParam(), second, knotTolerance))
    return false;
  before = first;
  after = second;
  return true;
}

KvGeNurbCurve3d* KvGeLightNurbCurve::toNurbCurve3d(double knotTolerance) const {
  if (!isValid()) return nullptr;
  KvArray<double> knots;
  knots.reserve(numKnots_);
  for (int32_t i = 0; i < numKnots_; ++i)
    knots.append(knots_[i]);
  KvArray<KvGePoint3d> points;
  points.reserve(numPoints_);
  for (int32_t i = 0; i < numPoints_; ++i)
    points.append(points_[i]);
  KvArray<double> weights;
  if (weights_)
    for (int32_t i = 0; i < numPoints_; ++i)
      weights.append(weights_[i]);
  return new KvGeNurbCurve3d(degree(), KvGeKnotSequence(knots, knotTolerance), points, weights,
                             false);
}
