#include "KvGeLoftSurface.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "KvGeCompatibleCurves.h"
#include "KvGeCurve3d.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"

namespace {

constexpr double kWeightTolerance = 1e-10;
constexpr double kLoftKnotTolerance = 1e-9;

KvGeVector3d vec(const KvGePoint3d& p) { return p - KvGePoint3d::kOrigin; }

}  // namespace

KvGeTridiagonalMatrix kvgeSplineTangentMatrix(const KvArray<double>& steps,
                                              KvArray<double>& values) {
  const int32_t n = steps.length() + 1;
  values.clear();
  values.reserve(3 * n - 2);
  values.append(1.0);
  values.append(0.0);
  for (int32_t i = 1; i + 1 < n; ++i) {
    values.append(steps[i]);
    values.append(2.0 * (steps[i - 1] + steps[i]));
    values.append(steps[i - 1]);
  }
  values.append(0.0);
  values.append(1.0);
  return KvGeTridiagonalMatrix{values.data(), n};
}

KvResult kvgeSplineTangents(const KvArray<double>& t, const KvArray<KvGePoint3d>& q,
                            KvArray<KvGeVector3d>& d) {
  const int32_t n = t.length();
  if (q.length() != n || n < 2) return eGeneralModelingFailure;
  KvArray<double> h;
  h.reserve(n - 1);
  for (int32_t i = 0; i + 1 < n; ++i) {
    const double step = t[i + 1] - t[i];
    if (!std::isfinite(step) || !(step > 0.0)) return eGeneralModelingFailure;
    h.append(step);
  }
  d.clear();
  d.resize(n);
  if (n == 2) {
    const KvGeVector3d chord = (q[1] - q[0]) * (1.0 / h[0]);
    d.writableAt(0) = chord;
    d.writableAt(1) = chord;
    return eOk;
  }
  KvArray<KvGePoint3d> rhs;
  rhs.resize(n);
  {
    const double a = h[0], b = h[1];
    rhs.writableAt(0) = KvGePoint3d::kOrigin + vec(q[0]) * (-(2.0 * a + b) / (a * (a + b))) +
                        vec(q[1]) * ((a + b) / (a * b)) + vec(q[2]) * (-a / (b * (a + b)));
  }
  {
    const double a = h[n - 3], b = h[n - 2];
    rhs.writableAt(n - 1) = KvGePoint3d::kOrigin + vec(q[n - 3]) * (b / (a * (a + b))) -
                            vec(q[n - 2]) * ((a + b) / (a * b)) +
                            vec(q[n - 1]) * ((2.0 * b + a) / (b * (a + b)));
  }
  for (int32_t i = 1; i + 1 < n; ++i)
    rhs.writableAt(i) = KvGePoint3d::kOrigin + (q[i] - q[i - 1]) * (3.0 * h[i] / h[i - 1]) +
                        (q[i + 1] - q[i]) * (3.0 * h[i - 1] / h[i]);
  KvArray<double> band;
  const KvGeTridiagonalMatrix matrix = kvgeSplineTangentMatrix(h, band);
  KvArray<KvGePoint3d> solution;
  solution.resize(n);
  if (!kvgeSolveTridiagonal(matrix, rhs, solution)) return eGeneralModelingFailure;
  for (int32_t i = 0; i < n; ++i)
    d.writableAt(i) = vec(solution[i]);
  return eOk;
}

bool kvgeHermiteNurbsData(const KvArray<double>& t, const KvArray<KvGePoint3d>& p,
                          const KvArray<KvGeVector3d>& d, KvArray<double>& knots,
                          KvArray<KvGePoint3d>& points) {
  knots.clear();
  points.clear();
  const int32_t n = t.length();
  if (p.length() != n || d.length() != n || n < 2) return false;
  knots.reserve(2 * n + 4);
  points.reserve(2 * n);
  for (int32_t k = 0; k < 4; ++k)
    knots.append(t[0]);
  for (int32_t i = 1; i + 1 < n; ++i) {
    knots.append(t[i]);
    knots.append(t[i]);
  }
  for (int32_t k = 0; k < 4; ++k)
    knots.append(t[n - 1]);
  points.append(p[0]);
  for (int32_t i = 1; i < n; ++i) {
    const double third = (t[i] - t[i - 1]) / 3.0;
    points.append(p[i - 1] + d[i - 1] * third);
    points.append(p[i] - d[i] * third);
  }
  points.append(p[n - 1]);
  return true;
}

bool kvgeWeightsUniform(const KvArray<double>& weights, double tol) {
  for (int32_t i = 1; i < weights.length(); ++i)
    if (!(std::fabs(weights[i] - weights[0]) <= tol)) return false;
  return true;
}

bool kvgeWeightsProportional(double tol, const KvArray<double>& a, const KvArray<double>& b) {
  if (a.isEmpty()) return kvgeWeightsUniform(b, tol);
  if (b.isEmpty()) return kvgeWeightsUniform(a, tol);
  if (a.length() != b.length()) return false;
  bool haveRatio = false;
  double first = 0.0;
  for (int32_t j = 0; j < a.length(); ++j) {
    if (std::fabs(a[j]) <= tol) {
      if (!(std::fabs(b[j]) <= tol)) return false;
      continue;
    }
    const double ratio = b[j] / a[j];
    if (!haveRatio) {
      first = ratio;
      haveRatio = true;
    } else if (!(std::fabs(ratio - first) <= tol * std::max(std::fabs(ratio), std::fabs(first)))) {
      return false;
    }
  }
  return true;
}

bool kvgeLoftNurbSurface(const std::vector<const KvGeCurve3d*>& sections,
                         const KvArray<double>& params, KvGeNurbSurface& out,
                         const KvGeTolerance& tol) {
  const int32_t count = int32_t(sections.size());
  if (count <= 2 || params.length() != count) return false;
  std::vector<std::unique_ptr<KvGeNurbCurve3d>> compatible;
  kvgeMakeCurvesCompatible(sections, compatible, tol, true, nullptr);
  // A section the compatibility step could not convert leaves no surface to build.
  for (const auto& section : compatible)
    if (!section) return false;
  int32_t p = 0;
  bool rational = false, periodic = false;
  KvGeKnotSequence knotsU;
  KvArray<KvGePoint3d> first;
  KvArray<double> weights;
  compatible[0]->getDefinition(p, rational, periodic, knotsU, first, weights);
  if (kvgeWeightsUniform(weights, kWeightTolerance)) weights.clear();
  const int32_t n = first.length();
  const bool closed = compatible[0]->startPoint().isEqualTo(compatible[0]->endPoint(), tol);
  // Only a seed: the surface classifies its form from its net and replaces these words.
  int32_t propsU = periodic ? (closed ? 22 : 21) : (closed ? 18 : 17);
  if (rational) propsU |= 8;
  std::vector<KvArray<KvGePoint3d>> rows(static_cast<size_t>(count));
  rows[0] = first;
  for (int32_t i = 0; i < count; ++i) {
    int32_t degree = 0;
    bool r = false, per = false;
    KvGeKnotSequence knots;
    KvArray<double> w;
    compatible[size_t(i)]->getDefinition(degree, r, per, knots, rows[size_t(i)], w);
    if (rows[size_t(i)].length() != n || r != rational || per != periodic ||
        !kvgeWeightsProportional(kWeightTolerance, weights, w))
      return false;
  }
  KvArray<double> knotsV;
  for (int32_t k = 0; k < 4; ++k)
    knotsV.append(params[0]);
  for (int32_t i = 1; i + 1 < count; ++i) {
    knotsV.append(params[i]);
    knotsV.append(params[i]);
  }
  for (int32_t k = 0; k < 4; ++k)
    knotsV.append(params[count - 1]);
  const int32_t numV = 2 * count;
  KvArray<KvGePoint3d> net;
  net.reserve(n * numV);
  KvArray<KvGePoint3d> column;
  column.resize(count);
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t i = 0; i < count; ++i)
      column.writableAt(i) = rows[size_t(i)][j];
    KvArray<KvGeVector3d> tangents;
    if (kvgeSplineTangents(params, column, tangents) != eOk) return false;
    KvArray<double> unusedKnots;
    KvArray<KvGePoint3d> points;
    kvgeHermiteNurbsData(params, column, tangents, unusedKnots, points);
    for (int32_t k = 0; k < numV; ++k)
      net.append(points[k]);
  }
  KvArray<double> netWeights;
  if (!weights.isEmpty()) {
    netWeights.reserve(n * numV);
    for (int32_t j = 0; j < n; ++j)
      for (int32_t k = 0; k < numV; ++k)
        netWeights.append(weights[j]);
  }
  out.set(p, 3, propsU, 17, n, numV, net, netWeights, knotsU,
          KvGeKnotSequence(knotsV, kLoftKnotTolerance));
  return true;
}
