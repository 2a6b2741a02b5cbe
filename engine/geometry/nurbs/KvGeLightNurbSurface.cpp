#include "KvGeLightNurbSurface.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "KvGeAnalyticSurfaceSupport.h"
#include "KvGeBsplineKernels.h"
#include "KvGeKnotRefinement.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbCurve3dImpl.h"
#include "KvGeScratchArray.h"

namespace {

// The non-zero basis functions of one direction and their derivatives up to count at t (clamped
// to the natural range): values(k, j) is the k-th derivative of function span - p + j. On the
// stack for the degrees drawings use.
struct Basis {
  Basis(int32_t count, int32_t p) : values(count + 1, p + 1, space, kSpace) {}
  static constexpr size_t kSpace = 64;
  int32_t span = 0;
  double space[kSpace];
  KvGeScratchArray values;
};

void basisAt(Basis& b, const double* knots, int32_t n, int32_t p, double t, int32_t count) {
  t = std::clamp(t, knots[p], knots[n]);
  int32_t span = kvgeFindSpan(t, p, knots, n + p + 1, 0.0, false);
  // An interior knot as repeated as the end knots leaves an empty span at the domain's end.
  while (span > p && !(knots[span] < knots[span + 1])) --span;
  while (span < n - 1 && !(knots[span] < knots[span + 1])) ++span;
  b.span = span;
  if (!(knots[span] < knots[span + 1])) {
    // Every knot the same: the direction has one point.
    b.values(0, p) = 1.0;
    return;
  }
  kvgeBasisFunctionsAndDerivatives(t, p, count, span, knots, b.values.data(), count + 1, p + 1);
}

}  // namespace

void KvGeLightNurbSurface::init(const double* knotsU, int32_t numKnotsU, const double* knotsV,
                                int32_t numKnotsV, const KvGePoint3d* points, int32_t countU,
                                int32_t countV, const double* weights) {
  knotsU_ = knotsU;
  numKnotsU_ = numKnotsU;
  knotsV_ = knotsV;
  numKnotsV_ = numKnotsV;
  points_ = points;
  countU_ = countU;
  countV_ = countV;
  weights_ = weights;
}

void KvGeLightNurbSurface::release() { *this = KvGeLightNurbSurface(); }

bool KvGeLightNurbSurface::isValid() const {
  return knotsU_ && knotsV_ && points_ && degreeU() >= 1 && degreeV() >= 1 &&
         countU_ >= degreeU() + 1 && countV_ >= degreeV() + 1;
}

void KvGeLightNurbSurface::evaluateDerivatives(const KvGePoint2d& uv, KvGeVector3d* matrix,
                                               int32_t rows, int32_t columns) const {
  if (!matrix || rows < 1 || columns < 1) return;
  const int32_t order = std::min(rows, columns) - 1;
  for (int32_t k = 0; k <= order; ++k)
    for (int32_t l = 0; k + l <= order; ++l) matrix[size_t(k) * size_t(columns) + size_t(l)] = {};
  if (!isValid()) return;
  const int32_t p = degreeU(), q = degreeV();
  // Above a direction's degree the homogeneous derivatives vanish (the table stays zero
  // there); the quotient rule below still runs over every order.
  const int32_t du = std::min(order, p);
  const int32_t dv = std::min(order, q);
  const size_t side = size_t(order) + 1;
  Basis bu(du, p), bv(dv, q);
  basisAt(bu, knotsU_, countU_, p, uv.x, du);
  basisAt(bv, knotsV_, countV_, q, uv.y, dv);
  // Homogeneous partial derivatives A(k, l) = d^(k+l) (w S) / du^k dv^l and W(k, l) of the
  // weight, for k + l <= order; derivatives above a direction's degree stay zero.
  double weightSpace[16];
  KvGeScratchArray w(int32_t(side), int32_t(side), weightSpace, 16);
  for (int32_t k = 0; k <= du; ++k) {
    for (int32_t l = 0; l <= std::min(dv, order - k); ++l) {
      kvgeSurfaceHomogeneousPoint(bu.span, bv.span, p, q, points_, countV_, weights_, countV_,
                                  bu.values.row(k), bv.values.row(l),
                                  matrix[size_t(k) * size_t(columns) + size_t(l)],
                                  w(k, l));
    }
  }
  if (!weights_) return;
  // No finite point where the weights sum to zero (weights that are not positive).
  if (w(0, 0) == 0.0) {
    for (int32_t k = 0; k <= order; ++k)
      for (int32_t l = 0; k + l <= order; ++l) matrix[size_t(k) * size_t(columns) + size_t(l)] = {};
    return;
  }
  kvgeRationalSurfaceDerivatives(matrix, columns, order + 1, w.data(), int32_t(side));
}

bool KvGeLightNurbSurface::extractIsoCurve(bool constantV, double x, double lower, double upper,
                                           KvGeNurbCurve3d& result, double toleranceU,
                                           double toleranceV, bool periodic) const {
  if (!isValid() || !std::isfinite(x) || std::isnan(lower) || std::isnan(upper)) return false;
  const bool fixedU = !constantV;
  const double* fixedKnots = fixedU ? knotsU_ : knotsV_;
  const int32_t fixedCount = fixedU ? countU_ : countV_;
  const int32_t fixedDegree = fixedU ? degreeU() : degreeV();
  const double* freeKnots = fixedU ? knotsV_ : knotsU_;
  const int32_t freeCount = fixedU ? countV_ : countU_;
  const int32_t freeDegree = fixedU ? degreeV() : degreeU();
  const double freeTolerance = fixedU ? toleranceV : toleranceU;
  const double from = std::max(lower, freeKnots[freeDegree]);
  const double to = std::min(upper, freeKnots[freeCount]);
  if (!(to - from > freeTolerance)) return false;
  Basis basis(0, fixedDegree);
  basisAt(basis, fixedKnots, fixedCount, fixedDegree, x, 0);
  KvArray<KvGePoint3d> points;
  KvArray<double> weights;
  points.reserve(freeCount);
  for (int32_t k = 0; k < freeCount; ++k) {
    KvGeVector3d sum;
    double weightSum = 0.0;
    for (int32_t a = 0; a <= fixedDegree; ++a) {
      const int32_t f = basis.span - fixedDegree + a;
      const int32_t index = fixedU ? f * countV_ + k : k * countV_ + f;
      const double weight = weights_ ? weights_[index] : 1.0;
      const double n = basis.values(0, a);
      sum += points_[index].asVector() * (weight * n);
      weightSum += weight * n;
    }
    points.append(KvGePoint3d::kOrigin + sum * (1.0 / (weightSum != 0.0 ? weightSum : 1.0)));
    if (weights_) weights.append(weightSum);
  }
  // Only a range narrower than the natural one cuts the curve: the whole iso-line keeps its
  // knots as they are, and the periodic form of its direction.
  const bool cut =
      from > freeKnots[freeDegree] + freeTolerance || to < freeKnots[freeCount] - freeTolerance;
  KvGeNurbCurve3d curve(freeDegree, freeCount + freeDegree + 1, freeKnots, freeCount, points.data(),
                        weights_ ? weights.data() : nullptr, periodic && !cut);
  if (cut) curve.hardTrimByParams(from, to);
  result = curve;
  return true;
}

namespace {

// Inserts the bounds of [a, b] into every line of a net (line k holds points index(k, m)) up to
// multiplicity p and keeps the points whose basis functions are not zero on (a, b). lines is the
// number of lines, n their length; knots, points and weights are replaced, n updated.
template <class Index>
void cutNet(KvArray<double>& knots, int32_t p, int32_t& n, int32_t lines,
            std::vector<KvArray<KvGePoint3d>>& linePoints,
            std::vector<KvArray<double>>& lineWeights, double a, double b, double tolerance,
            const KvArray<KvGePoint3d>& points, const KvArray<double>& weights, Index index) {
  linePoints.assign(size_t(lines), KvArray<KvGePoint3d>());
  lineWeights.assign(size_t(lines), KvArray<double>());
  KvArray<double> cutKnots;
  for (int32_t k = 0; k < lines; ++k) {
    KvArray<double> lineKnots = knots;
    KvArray<KvGePoint3d>& pts = linePoints[size_t(k)];
    KvArray<double>& wts = lineWeights[size_t(k)];
    for (int32_t m = 0; m < n; ++m) {
      pts.append(points[index(k, m)]);
      if (!weights.isEmpty()) wts.append(weights[index(k, m)]);
    }
    for (const double bound : {a, b}) {
      int32_t multiplicity = 0;
      for (int32_t i = 0; i < lineKnots.length(); ++i)
        if (std::fabs(lineKnots[i] - bound) <= tolerance) ++multiplicity;
      if (multiplicity >= p) continue;
      KvArray<double> values;
      values.append(bound);
      KvArray<int32_t> copies;
      copies.append(p - multiplicity);
      kvgeRefineCurveKnots(p, lineKnots, pts, wts, values, copies, 0.0);
    }
    // Basis function i acts on [knots[i], knots[i + p + 1]).
    KvArray<KvGePoint3d> keptPoints;
    KvArray<double> keptWeights;
    for (int32_t i = 0; i < pts.length(); ++i) {
      if (lineKnots[i] < b - tolerance && lineKnots[i + p + 1] > a + tolerance) {
        keptPoints.append(pts[i]);
        if (!wts.isEmpty()) keptWeights.append(wts[i]);
      }
    }
    pts = keptPoints;
    wts = keptWeights;
    if (k == 0) cutKnots = lineKnots;
  }
  knots = cutKnots;
  n = linePoints.empty() ? 0 : linePoints[0].length();
}

}  // namespace

bool KvGeLightNurbSurface::extractSubNet(double uLower, double uUpper, double vLower, double vUpper,
                                         KvArray<KvGePoint3d>& points) const {
  if (!isValid()) return false;
  const int32_t p = degreeU(), q = degreeV();
  const double ua = std::max(uLower, knotsU_[p]), ub = std::min(uUpper, knotsU_[countU_]);
  const double va = std::max(vLower, knotsV_[q]), vb = std::min(vUpper, knotsV_[countV_]);
  if (!(ua < ub) || !(va < vb)) return false;
  // Knots closer than this count as one; the insertions need a margin below the spans' widths.
  const double tolerance =
      1e-12 * std::max({1.0, std::fabs(ua), std::fabs(ub), std::fabs(va), std::fabs(vb)});
  KvArray<KvGePoint3d> net;
  KvArray<double> netWeights;
  for (int32_t i = 0; i < countU_ * countV_; ++i) {
    net.append(points_[i]);
    if (weights_) netWeights.append(weights_[i]);
  }
  // Along u first (lines of constant j), then along v over the points that are left.
  KvArray<double> knotsU, knotsV;
  for (int32_t i = 0; i < numKnotsU_; ++i)
    knotsU.append(knotsU_[i]);
  for (int32_t i = 0; i < numKnotsV_; ++i)
    knotsV.append(knotsV_[i]);
  int32_t nu = countU_, nv = countV_;
  std::vector<KvArray<KvGePoint3d>> linePoints;
  std::vector<KvArray<double>> lineWeights;
  const int32_t columns = nv;
  cutNet(knotsU, p, nu, nv, linePoints, lineWeights, ua, ub, tolerance, net, netWeights,
         [columns](int32_t j, int32_t i) { return i * columns + j; });
  // Back to u-major order: point (i, j) at i * nv + j.
  net.clear();
  netWeights.clear();
  for (int32_t i = 0; i < nu; ++i)
    for (int32_t j = 0; j < nv; ++j) {
      net.append(linePoints[size_t(j)][i]);
      if (weights_) netWeights.append(lineWeights[size_t(j)][i]);
    }
  const int32_t rows = nv;
  cutNet(knotsV, q, nv, nu, linePoints, lineWeights, va, vb, tolerance, net, netWeights,
         [rows](int32_t i, int32_t j) { return i * rows + j; });
  KvArray<KvGePoint3d> result;
  for (int32_t i = 0; i < nu; ++i)
    for (int32_t j = 0; j < nv; ++j)
      result.append(linePoints[size_t(i)][j]);
  if (result.isEmpty()) return false;
  points = result;
  return true;
}
