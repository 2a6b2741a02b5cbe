#include "KvGeBsplineKernels.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "KvError.h"
#include "KvGeAnalyticSurfaceSupport.h"
#include "KvGeKnotUtilities.h"
#include "KvGePeriodicParams.h"
#include "KvGeScratchArray.h"

int32_t kvgeFindSpan(double x, int32_t p, const double* knots, int32_t count, double bias,
                     bool periodic) {
  const int32_t last = count - p - 1;
  if (periodic) x = kvgeWrapIntoPeriodRange(x, knots[p], knots[last]);
  x += bias;
  const double* interior = knots + p + 1;
  return p + int32_t(kvgeUpperBound(interior, knots + last, x) - interior);
}

void kvgeBasisFunctionsAndDerivatives(double x, int32_t p, int32_t k, int32_t s,
                                      const double* knots, double* matrix, int32_t rows,
                                      int32_t columns) {
  if (p < 0 || rows < 1 || columns < p + 1) return;
  const int32_t used = std::max(0, std::min(k, rows - 1));
  const auto M = [&](int32_t r, int32_t j) -> double& {
    return matrix[size_t(r) * size_t(columns) + size_t(j)];
  };
  for (int32_t r = 0; r <= used; ++r)
    for (int32_t j = 0; j <= p; ++j) M(r, j) = 0.0;
  M(0, p) = 1.0;
  // Row r holds Taylor coefficients (the r-th derivative over r!) while the degree rises: the
  // product rule of alpha * N then needs only the previous row, alpha' being d.
  const int32_t top = std::min(used, p);
  for (int32_t i = 0; i < p; ++i) {
    const int32_t b = p - i;
    for (int32_t j = b; j <= p; ++j) {
      const double left = knots[s + j - p];
      const double right = knots[s + 1 + j - b];
      const double d = 1.0 / (right - left);
      const double alpha = d * (x - left);
      // Rows from the top down, so that row r - 1 still holds its value from before this step.
      for (int32_t r = top; r >= 1; --r) {
        const double prev = M(r - 1, j);
        M(r, j - 1) += (1.0 - alpha) * M(r, j) - d * prev;
        M(r, j) = alpha * M(r, j) + d * prev;
      }
      M(0, j - 1) += (1.0 - alpha) * M(0, j);
      M(0, j) = alpha * M(0, j);
    }
  }
  double factorial = 1.0;
  for (int32_t r = 2; r <= top; ++r) {
    factorial *= r;
    for (int32_t j = 0; j <= p; ++j) M(r, j) *= factorial;
  }
}

void kvgeCurveHomogeneousPoint(int32_t s, int32_t p, const KvGePoint3d* points,
                               const double* weights, const double* basis, KvGeVector3d& point,
                               double& weight) {
  double x = 0.0, y = 0.0, z = 0.0, w = 0.0;
  for (int32_t j = 0; j <= p; ++j) {
    const int32_t i = s - p + j;
    const double n = weights ? basis[j] * weights[i] : basis[j];
    x += n * points[i].x;
    y += n * points[i].y;
    z += n * points[i].z;
    if (weights) w += n;
  }
  point = KvGeVector3d(x, y, z);
  weight = w;
}

void kvgeSurfaceHomogeneousPoint(int32_t su, int32_t sv, int32_t pu, int32_t pv,
                                 const KvGePoint3d* points, int32_t numV, const double* weights,
                                 int32_t weightStride, const double* basisU, const double* basisV,
                                 KvGeVector3d& point, double& weight) {
  double x = 0.0, y = 0.0, z = 0.0, w = 0.0;
  for (int32_t i = 0; i <= pu; ++i) {
    const int32_t row = su - pu + i;
    for (int32_t j = 0; j <= pv; ++j) {
      const int32_t column = sv - pv + j;
      const KvGePoint3d& q = points[size_t(row) * size_t(numV) + size_t(column)];
      double n = basisU[i] * basisV[j];
      if (weights) n *= weights[size_t(row) * size_t(weightStride) + size_t(column)];
      x += n * q.x;
      y += n * q.y;
      z += n * q.z;
      if (weights) w += n;
    }
  }
  point = KvGeVector3d(x, y, z);
  weight = w;
}

void kvgeRationalCurveDerivatives(KvGeVector3d* derivatives, int32_t count,
                                  const double* weightDerivatives) {
  const double* W = weightDerivatives;
  if (count < 1) return;
  if (W[0] == 0.0) kvgeRaiseWithText(eGeneralModelingFailure, "Zero weight");
  for (int32_t k = 0; k < count; ++k) {
    KvGeVector3d v = derivatives[k];
    for (int32_t j = 1; j <= k; ++j) v -= derivatives[k - j] * (kvgeBinomial(k, j) * W[j]);
    derivatives[k] = KvGeVector3d(v.x / W[0], v.y / W[0], v.z / W[0]);
  }
}

void kvgeRationalSurfaceDerivatives(KvGeVector3d* table, int32_t stride, int32_t order,
                                    const double* weightTable, int32_t weightStride) {
  if (order < 1) return;
  const auto S = [&](int32_t k, int32_t l) -> KvGeVector3d& {
    return table[size_t(k) * size_t(stride) + size_t(l)];
  };
  const auto W = [&](int32_t k, int32_t l) {
    return weightTable[size_t(k) * size_t(weightStride) + size_t(l)];
  };
  const double w00 = W(0, 0);
  if (w00 == 0.0) kvgeRaiseWithText(eGeneralModelingFailure, "Zero weight");
  // Ascending k, then l: every S(k - i, l - j) on the right is already rational.
  for (int32_t k = 0; k < order; ++k) {
    for (int32_t l = 0; k + l < order; ++l) {
      KvGeVector3d v = S(k, l);
      for (int32_t i = 0; i <= k; ++i)
        for (int32_t j = 0; j <= l; ++j)
          if (i != 0 || j != 0)
            v -= S(k - i, l - j) * (kvgeBinomial(k, i) * kvgeBinomial(l, j) * W(i, j));
      S(k, l) = KvGeVector3d(v.x / w00, v.y / w00, v.z / w00);
    }
  }
}

namespace {

// One level's blend of point i with point i - 1, in homogeneous form when weighted.
inline void blendPoints(KvGePoint3d* q, double* w, int32_t i, double alpha) {
  if (!w) {
    q[i] = KvGePoint3d((1.0 - alpha) * q[i - 1].x + alpha * q[i].x,
                       (1.0 - alpha) * q[i - 1].y + alpha * q[i].y,
                       (1.0 - alpha) * q[i - 1].z + alpha * q[i].z);
    return;
  }
  const double a = (1.0 - alpha) * w[i - 1], b = alpha * w[i];
  const double merged = a + b;
  q[i] = KvGePoint3d((a * q[i - 1].x + b * q[i].x) / merged,
                     (a * q[i - 1].y + b * q[i].y) / merged,
                     (a * q[i - 1].z + b * q[i].z) / merged);
  w[i] = merged;
}

}  // namespace

void kvgeSplitSpanAtParameter(int32_t a, int32_t r, double x, const double* knots,
                              KvGePoint3d* points, double* weights, KvGePoint3d* right,
                              double* rightWeights) {
  if (r < 0) return;
  right[r] = points[r];
  if (weights && rightWeights) rightWeights[r] = weights[r];
  for (int32_t l = 1; l <= r; ++l) {
    for (int32_t i = r; i >= l; --i) {
      const double alpha = (x - knots[i]) / (knots[a - l + i] - knots[i]);
      blendPoints(points, weights, i, alpha);
    }
    right[r - l] = points[r];
    if (weights && rightWeights) rightWeights[r - l] = weights[r];
  }
}

void kvgeSplitSpansAtParameter(int32_t a, int32_t r, double x, const double* knots, int32_t lines,
                               const KvGePoint3d* source, const double* sourceWeights,
                               int32_t sourcePointStride, int32_t sourceLineStride,
                               KvGePoint3d* left, double* leftWeights, int32_t leftPointStride,
                               int32_t leftLineStride, KvGePoint3d* right, double* rightWeights,
                               int32_t rightPointStride, int32_t rightLineStride) {
  if (r < 0 || lines < 1) return;
  // alpha(l, i) for levels 1 .. r, the same on every line.
  KvGeScratchArray alpha(r + 1, r + 1);
  for (int32_t l = 1; l <= r; ++l)
    for (int32_t i = l; i <= r; ++i)
      alpha(l, i) = (x - knots[i]) / (knots[a - l + i] - knots[i]);
  std::vector<KvGePoint3d> work(size_t(r) + 1);
  std::vector<double> workWeights(sourceWeights ? size_t(r) + 1 : 0);
  const bool rational = sourceWeights != nullptr;
  for (int32_t line = 0; line < lines; ++line) {
    const size_t from = size_t(line) * size_t(sourceLineStride);
    for (int32_t i = 0; i <= r; ++i) {
      work[size_t(i)] = source[from + size_t(i) * size_t(sourcePointStride)];
      if (rational) workWeights[size_t(i)] = sourceWeights[from + size_t(i) * size_t(sourcePointStride)];
    }
    const size_t leftBase = size_t(line) * size_t(leftLineStride);
    const size_t rightBase = size_t(line) * size_t(rightLineStride);
    const auto put = [&](KvGePoint3d* out, double* outWeights, size_t base, int32_t stride,
                         int32_t index, int32_t from) {
      out[base + size_t(index) * size_t(stride)] = work[size_t(from)];
      if (rational && outWeights)
        outWeights[base + size_t(index) * size_t(stride)] = workWeights[size_t(from)];
    };
    put(left, leftWeights, leftBase, leftPointStride, 0, 0);
    put(right, rightWeights, rightBase, rightPointStride, r, r);
    for (int32_t l = 1; l <= r; ++l) {
      for (int32_t i = r; i >= l; --i)
        blendPoints(work.data(), rational ? workWeights.data() : nullptr, i, alpha(l, i));
      put(left, leftWeights, leftBase, leftPointStride, l, l);
      put(right, rightWeights, rightBase, rightPointStride, r - l, r);
    }
  }
}
