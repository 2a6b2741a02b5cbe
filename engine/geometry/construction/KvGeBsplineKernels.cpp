#include "KvGeBsplineKernels.h"

namespace {

// points[i] (and weights[i]) moved to the blend of i - 1 and i: (1 - alpha) of the one before
// and alpha of itself, in homogeneous form when weighted.
void blendPoints(KvGePoint3d* points, double* weights, int32_t i, double alpha) {
  const KvGePoint3d& a = points[i - 1];
  KvGePoint3d& b = points[i];
  if (weights == nullptr) {
    b.x = (1.0 - alpha) * a.x + alpha * b.x;
    b.y = (1.0 - alpha) * a.y + alpha * b.y;
    b.z = (1.0 - alpha) * a.z + alpha * b.z;
    return;
  }
  const double wa = (1.0 - alpha) * weights[i - 1], wb = alpha * weights[i];
  const double w = wa + wb;
  b.x = (wa * a.x + wb * b.x) / w;
  b.y = (wa * a.y + wb * b.y) / w;
  b.z = (wa * a.z + wb * b.z) / w;
  weights[i] = w;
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
