#include "KvGeNurbExtrusion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "KvGeLightNurbCurve.h"
#include "KvGeModerate.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"

namespace {

constexpr double kBuiltKnotTolerance = 1e-9;
constexpr double kEndExtensionTolerance = 1e-10;
constexpr int32_t kMaxTaylorDegree = 9;

struct CurveDefinition {
  int32_t degree = 0;
  bool rational = false, periodic = false;
  KvGeKnotSequence knots;
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
};

CurveDefinition definitionOf(const KvGeNurbCurve3d& c) {
  CurveDefinition d;
  c.getDefinition(d.degree, d.rational, d.periodic, d.knots, d.points, d.weights);
  return d;
}

double binomial(int32_t n, int32_t k) {
  double r = 1.0;
  for (int32_t i = 1; i <= k; ++i)
    r = r * double(n - k + i) / double(i);
  return r;
}

// T[p][k][i] = C(k, i) / (C(p, i) i!) for i <= k: the Bezier points of a polynomial of degree p
// over an interval of length L are Q_k = sum over i of T[p][k][i] L^i D_i, D_i its i-th
// derivative at the start.
using TaylorTable = std::array<std::array<std::array<double, 10>, 10>, 10>;

const TaylorTable& taylorTable() {
  static const TaylorTable table = [] {
    TaylorTable t{};
    for (int32_t p = 0; p <= kMaxTaylorDegree; ++p)
      for (int32_t k = 0; k <= kMaxTaylorDegree; ++k) {
        double factorial = 1.0;
        for (int32_t i = 0; i <= k; ++i) {
          if (i > 0) factorial *= i;
          t[size_t(p)][size_t(k)][size_t(i)] =
              i <= p ? binomial(k, i) / (binomial(p, i) * factorial) : 0.0;
        }
      }
    return t;
  }();
  return table;
}

int32_t closedOpen(bool closed) { return closed ? KvGe::kClosed : KvGe::kOpen; }

}  // namespace

bool kvgeExtrudeNurbCurve(const KvGeNurbCurve3d* curve, const KvGeVector3d& d, KvGeNurbSurface& out,
                          const KvGeTolerance& tol) {
  if (!curve || !kvgeIsModerate(d)) return false;
  const CurveDefinition c = definitionOf(*curve);
  const int32_t n = c.points.length();
  if (n == 0) return false;
  KvArray<KvGePoint3d> net;
  net.reserve(2 * n);
  for (int32_t j = 0; j < n; ++j)
    net.append(c.points[j]);
  for (int32_t j = 0; j < n; ++j)
    net.append(c.points[j] + d);
  KvArray<double> weights;
  if (!c.weights.isEmpty()) {
    weights.reserve(2 * n);
    for (int32_t r = 0; r < 2; ++r)
      for (int32_t j = 0; j < n; ++j)
        weights.append(c.weights[j]);
  }
  const int32_t propsV = KvGe::kNoPoles | (c.rational ? KvGe::kRational : 0) |
                         (c.periodic ? KvGe::kPeriodic : 0) | closedOpen(curve->isClosed(tol));
  out.set(1, c.degree, 17, propsV, 2, n, net, weights,
          KvGeKnotSequence(KvArray<double>{0.0, 0.0, 1.0, 1.0}, kBuiltKnotTolerance), c.knots);
  return true;
}

bool kvgeTranslationalNurbSurface(const KvGeNurbCurve3d* profile, const KvGeNurbCurve3d* path,
                                  KvGeNurbSurface& out, const KvGeTolerance& tol) {
  if (!profile || !path) return false;
  const CurveDefinition c = definitionOf(*profile), p = definitionOf(*path);
  const int32_t m = p.points.length(), n = c.points.length();
  if (m == 0 || n == 0) return false;
  const bool rational = !c.weights.isEmpty() || !p.weights.isEmpty();
  KvArray<KvGePoint3d> net;
  net.reserve(m * n);
  KvArray<double> weights;
  if (rational) weights.reserve(m * n);
  for (int32_t i = 0; i < m; ++i) {
    const KvGeVector3d move = p.points[i] - p.points[0];
    const double a = p.weights.isEmpty() ? 1.0 : p.weights[i];
    for (int32_t j = 0; j < n; ++j) {
      net.append(c.points[j] + move);
      if (rational) weights.append(a * (c.weights.isEmpty() ? 1.0 : c.weights[j]));
    }
  }
  const int32_t propsU = KvGe::kNoPoles | closedOpen(path->isClosed(tol));
  const int32_t propsV = KvGe::kNoPoles | closedOpen(profile->isClosed(tol));
  out.set(p.degree, c.degree, propsU, propsV, m, n, net, weights, p.knots, c.knots);
  return true;
}

KvGeNurbCurve3d* kvgeTaylorExtensionCurve(int32_t p, const KvGeParamInterval& interval,
                                          const KvGeVector3d* d, int32_t count, bool atStart) {
  if (p < 0 || p > kMaxTaylorDegree || count < p + 1 || !d || !interval.isBounded()) return nullptr;
  const double lo = interval.lowerBound, hi = interval.upperBound;
  if (!kvgeIsModerate(lo) || !kvgeIsModerate(hi) || !(lo < hi)) return nullptr;
  for (int32_t i = 0; i <= p; ++i)
    if (!kvgeIsModerate(d[i])) return nullptr;
  KvArray<double> knots;
  for (int32_t k = 0; k <= p; ++k)
    knots.append(lo);
  for (int32_t k = 0; k <= p; ++k)
    knots.append(hi);
  const double length = atStart ? -(hi - lo) : hi - lo;
  const TaylorTable& t = taylorTable();
  KvArray<KvGePoint3d> points;
  for (int32_t k = 0; k <= p; ++k) {
    KvGeVector3d q;
    double power = 1.0;
    for (int32_t i = 0; i <= k; ++i) {
      q += d[i] * (t[size_t(p)][size_t(k)][size_t(i)] * power);
      power *= length;
    }
    points.append(KvGePoint3d::kOrigin + q);
  }
  if (atStart)
    for (int32_t k = 0; k < (p + 1) / 2; ++k) {
      const KvGePoint3d first = points[k];
      points.writableAt(k) = points[p - k];
      points.writableAt(p - k) = first;
    }
  return new KvGeNurbCurve3d(p, KvGeKnotSequence(knots, kBuiltKnotTolerance), points,
                             KvArray<double>());
}

KvGeNurbCurve3d* kvgeExtendedNurbCurve(int32_t degree, const KvGeKnotSequence& knots,
                                       const KvArray<KvGePoint3d>& controlPoints,
                                       const KvArray<double>& weights,
                                       const KvGeParamInterval& requested) {
  auto curve = std::make_unique<KvGeNurbCurve3d>(degree, knots, controlPoints, weights, false);
  if (knots.isEmpty()) return curve.release();
  const double first = knots[0], last = knots[knots.length() - 1];
  // An unbounded side, one beyond the 1e99 sentinel or one that is no number asks for no
  // extension: a Taylor extension that long would have no finite control points.
  const auto usable = [](double x) { return std::isfinite(x) && std::fabs(x) <= 1e99; };
  double lo = requested.boundedBelow && usable(requested.lowerBound) ? requested.lowerBound : first;
  double hi = requested.boundedAbove && usable(requested.upperBound) ? requested.upperBound : last;
  const bool extendable = degree <= kMaxTaylorDegree;
  bool atStart = false, atEnd = false;
  if (lo < first - knots.tolerance())
    atStart = extendable;
  if (!atStart && lo < first) lo = first;
  if (hi > last + kEndExtensionTolerance)
    atEnd = extendable;
  if (!atEnd && hi > last) hi = last;
  if (atStart || atEnd) {
    KvGeLightNurbCurve view;
    view.setViewOf(*curve);
    std::array<KvGeVector3d, kMaxTaylorDegree + 1> d{};
    if (atStart && view.evaluate(first, degree, d.data(), false)) {
      std::unique_ptr<KvGeNurbCurve3d> segment(
          kvgeTaylorExtensionCurve(degree, KvGeParamInterval(lo, first), d.data(), degree + 1, true));
      if (segment) {
        segment->joinWith(curve.get(), kvgeDefaultTolerance);
        curve = std::move(segment);
      }
    }
    if (atEnd) {
      KvGeLightNurbCurve joined;
      joined.setViewOf(*curve);
      if (joined.evaluate(last, degree, d.data(), true)) {
        std::unique_ptr<KvGeNurbCurve3d> segment(
            kvgeTaylorExtensionCurve(degree, KvGeParamInterval(last, hi), d.data(), degree + 1, false));
        if (segment) curve->joinWith(segment.get(), kvgeDefaultTolerance);
      }
    }
  }
  // The NURBS curve's interval is its domain: a bound inside it cuts the curve there.
  if (lo > curve->startParam() || hi < curve->endParam())
    if (lo < hi) curve->hardTrimByParams(std::max(lo, curve->startParam()), std::min(hi, curve->endParam()));
  return curve.release();
}
