#include "KvGeKnotRefinement.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "KvGeKnotUtilities.h"
#include "KvGePoint3d.h"
#include "KvRaise.h"

namespace {

// The knots to insert, sorted, and the refined knot vector.
struct Insertion {
  std::vector<double> values;
  KvArray<double> refined;
};

int32_t checkedIndex(int64_t i, int64_t length) {
  if (i < 0 || i >= length) kvrxThrowInvalidIndex();
  return int32_t(i);
}

// Knots that do not fit the degree and the points are a bounds fault of the caller's arrays.
void checkKnotCount(int32_t p, const KvArray<double>& knots, int32_t count) {
  if (p < 0 || count < 0 || int64_t(knots.length()) != int64_t(count) + p + 1)
    kvrxThrowInvalidIndex();
}

// How many copies of each requested value really go in; false when none does.
bool prepareInsertion(int32_t p, const KvArray<double>& knots, int32_t count,
                      const KvArray<double>& values, const KvArray<int32_t>& multiplicities,
                      double tol, Insertion& insertion) {
  checkKnotCount(p, knots, count);
  const double start = knots.checkedAt(p);
  const double end = knots.checkedAt(count);
  for (int32_t k = 0; k < values.length(); ++k) {
    const double x = values[k];
    // Written so that a value that is not a number is skipped too.
    if (!(x >= start && x <= end)) continue;
    int32_t span = 0, existing = 0;
    kvgeKnotSpanAndMultiplicity(x, p, knots.data(), knots.length(), span, existing, tol);
    if (existing >= p + 1) continue;
    // A value asked for twice counts the copies already queued: the target is never exceeded.
    for (double queued : insertion.values)
      if (std::fabs(queued - x) <= tol) ++existing;
    if (existing >= p + 1) continue;
    const int32_t target = std::fabs(x - start) < tol || std::fabs(x - end) < tol ? p + 1 : p;
    const int32_t copies = std::min(target - existing, multiplicities[k]);
    for (int32_t c = 0; c < copies; ++c)
      insertion.values.push_back(x);
  }
  if (insertion.values.empty()) return false;
  std::sort(insertion.values.begin(), insertion.values.end());
  kvgeMergeSortedKnots(knots.data(), knots.data() + knots.length(), insertion.values.data(),
                       insertion.values.data() + insertion.values.size(), insertion.refined);
  return true;
}

// The index of the last knot not above x among knots[p + 1 .. length - p - 2], counted from p.
int32_t lastKnotNotAbove(int32_t p, const KvArray<double>& knots, double x) {
  const int32_t from = p + 1, to = knots.length() - p - 1;
  if (from >= to) return p;
  return p +
         int32_t(kvgeUpperBound(knots.data() + from, knots.data() + to, x) - (knots.data() + from));
}

// One line of control points refined from the back (Boehm's recurrence for all new knots at
// once). p and q hold count and count + r + 1 points, pw and qw their weights or null.
class LineRefiner {
 public:
  LineRefiner(int32_t p, const KvArray<double>& knots, const Insertion& insertion, double tol)
      : p_(p), u_(knots), ubar_(insertion.refined), x_(insertion.values), tol_(tol) {
    const int32_t r = int32_t(x_.size()) - 1;
    a_ = lastKnotNotAbove(p, knots, x_.front() + tol);
    b_ = lastKnotNotAbove(p, knots, x_[size_t(r)] + tol) + 1;
  }

  void run(const KvGePoint3d* pts, const double* pw, int32_t count, KvGePoint3d* q,
           double* qw) const {
    const int32_t p = p_;
    const int32_t r = int32_t(x_.size()) - 1;
    const int64_t qCount = int64_t(count) + r + 1;
    auto P = [&](int64_t i) { return checkedIndex(i, count); };
    auto Q = [&](int64_t i) { return checkedIndex(i, qCount); };
    auto U = [&](int64_t i) { return u_.checkedAt(checkedIndex(i, u_.length())); };
    auto Ubar = [&](int64_t i) { return ubar_.checkedAt(checkedIndex(i, ubar_.length())); };
    auto copy = [&](int64_t to, int64_t from) {
      q[Q(to)] = pts[P(from)];
      if (qw) qw[Q(to)] = pw[P(from)];
    };
    for (int64_t j = 0; j <= a_ - p; ++j)
      copy(j, j);
    for (int64_t j = b_ - 1; j <= count - 1; ++j)
      copy(j + r + 1, j);
    int64_t i = b_ + p - 1;
    int64_t k = b_ + p + r;
    for (int32_t j = r; j >= 0; --j) {
      const double x = x_[size_t(j)];
      // Down to p rather than to the first span: a value equal to a knot goes in beside it.
      while (U(i) >= x && i > p) {
        copy(k - p - 1, i - p - 1);
        --k;
        --i;
      }
      q[Q(k - p - 1)] = q[Q(k - p)];
      if (qw) qw[Q(k - p - 1)] = qw[Q(k - p)];
      for (int32_t l = 1; l <= p; ++l) {
        const int64_t ind = k - p + l;
        double alpha = Ubar(k + l) - x;
        const double span = Ubar(k + l) - U(i - p + l);
        const int32_t lo = Q(ind - 1), hi = Q(ind);
        // A span of no width would divide by zero; its point is taken over as for alpha 0.
        if (std::fabs(alpha) < tol_ || span == 0.0) {
          q[lo] = q[hi];
          if (qw) qw[lo] = qw[hi];
          continue;
        }
        alpha /= span;
        if (!qw) {
          q[lo] =
              KvGePoint3d::kOrigin + q[lo].asVector() * alpha + q[hi].asVector() * (1.0 - alpha);
          continue;
        }
        const double v = alpha * qw[lo] + (1.0 - alpha) * qw[hi];
        q[lo] = KvGePoint3d::kOrigin + (q[lo].asVector() * (alpha * qw[lo]) +
                                        q[hi].asVector() * ((1.0 - alpha) * qw[hi])) *
                                           (1.0 / v);
        qw[lo] = v;
      }
      --k;
    }
  }

  int32_t insertedCount() const { return int32_t(x_.size()); }

 private:
  int32_t p_;
  const KvArray<double>& u_;
  const KvArray<double>& ubar_;
  const std::vector<double>& x_;
  double tol_;
  int32_t a_ = 0;
  int32_t b_ = 0;
};

}  // namespace

bool kvgeRefineCurveKnots(int32_t degree, KvArray<double>& knots,
                          KvArray<KvGePoint3d>& controlPoints, KvArray<double>& weights,
                          const KvArray<double>& values, const KvArray<int32_t>& multiplicities,
                          double tol) {
  if (values.length() != multiplicities.length()) return false;
  const int32_t count = controlPoints.length();
  if (!weights.isEmpty() && weights.length() != count) kvrxThrowInvalidIndex();
  Insertion insertion;
  if (!prepareInsertion(degree, knots, count, values, multiplicities, tol, insertion)) return true;
  const LineRefiner refiner(degree, knots, insertion, tol);
  const bool rational = !weights.isEmpty();
  std::vector<KvGePoint3d> q(size_t(count) + size_t(refiner.insertedCount()));
  std::vector<double> qw(rational ? q.size() : 0);
  refiner.run(controlPoints.data(), rational ? weights.data() : nullptr, count, q.data(),
              rational ? qw.data() : nullptr);
  KvArray<KvGePoint3d> points;
  points.reserve(int32_t(q.size()));
  for (const KvGePoint3d& point : q)
    points.append(point);
  KvArray<double> newWeights;
  newWeights.reserve(int32_t(qw.size()));
  for (double w : qw)
    newWeights.append(w);
  knots = insertion.refined;
  controlPoints = points;
  weights = newWeights;
  return true;
}

bool kvgeRefineSurfaceKnots(int32_t degreeU, int32_t degreeV, KvArray<double>& knotsU,
                            KvArray<double>& knotsV, KvArray<KvGePoint3d>& controlPoints,
                            KvArray<double>& weights, const KvArray<double>& values,
                            const KvArray<int32_t>& multiplicities, int32_t& numU, int32_t& numV,
                            bool inU, double tol) {
  if (values.length() != multiplicities.length()) return false;
  if (numU < 0 || numV < 0 || int64_t(numU) * numV != controlPoints.length())
    kvrxThrowInvalidIndex();
  if (!weights.isEmpty() && weights.length() != controlPoints.length()) kvrxThrowInvalidIndex();
  const int32_t p = inU ? degreeU : degreeV;
  KvArray<double>& knots = inU ? knotsU : knotsV;
  const int32_t count = inU ? numU : numV;
  const int32_t lines = inU ? numV : numU;
  Insertion insertion;
  if (!prepareInsertion(p, knots, count, values, multiplicities, tol, insertion)) return true;
  const LineRefiner refiner(p, knots, insertion, tol);
  const int32_t newCount = count + refiner.insertedCount();
  const bool rational = !weights.isEmpty();
  // Point k of line l of the net before and after, for the direction refined.
  auto indexOf = [&](int32_t line, int32_t k, int32_t along) {
    return inU ? size_t(k) * size_t(lines) + size_t(line)
               : size_t(line) * size_t(along) + size_t(k);
  };
  std::vector<KvGePoint3d> net(size_t(newCount) * size_t(lines));
  std::vector<double> netWeights(rational ? net.size() : 0);
  std::vector<KvGePoint3d> line(static_cast<size_t>(count)), q(static_cast<size_t>(newCount));
  std::vector<double> lineWeights(rational ? line.size() : 0), qw(rational ? q.size() : 0);
  for (int32_t l = 0; l < lines; ++l) {
    for (int32_t k = 0; k < count; ++k) {
      line[size_t(k)] = controlPoints[int32_t(indexOf(l, k, count))];
      if (rational) lineWeights[size_t(k)] = weights[int32_t(indexOf(l, k, count))];
    }
    refiner.run(line.data(), rational ? lineWeights.data() : nullptr, count, q.data(),
                rational ? qw.data() : nullptr);
    for (int32_t k = 0; k < newCount; ++k) {
      net[indexOf(l, k, newCount)] = q[size_t(k)];
      if (rational) netWeights[indexOf(l, k, newCount)] = qw[size_t(k)];
    }
  }
  KvArray<KvGePoint3d> points;
  points.reserve(int32_t(net.size()));
  for (const KvGePoint3d& point : net)
    points.append(point);
  KvArray<double> newWeights;
  newWeights.reserve(int32_t(netWeights.size()));
  for (double w : netWeights)
    newWeights.append(w);
  knots = insertion.refined;
  controlPoints = points;
  weights = newWeights;
  (inU ? numU : numV) = newCount;
  return true;
}
