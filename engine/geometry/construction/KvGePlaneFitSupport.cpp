#include "KvGePlaneFitSupport.h"

#include <cmath>

bool kvgeCentroidAndCovariance(const KvGePoint3d* points, int32_t count, KvGePoint3d& centroid,
                               double covariance[3][3]) {
  if (!points || count <= 0) return false;
  KvGeVector3d sum;
  for (int32_t i = 0; i < count; ++i) sum = sum + points[i].asVector();
  const KvGeVector3d mean = sum * (1.0 / count);
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 3; ++k) covariance[j][k] = 0.0;
  for (int32_t i = 0; i < count; ++i) {
    const KvGeVector3d d = points[i].asVector() - mean;
    const double c[3] = {d.x, d.y, d.z};
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) covariance[j][k] += c[j] * c[k];
  }
  centroid = KvGePoint3d(mean.x, mean.y, mean.z);
  return true;
}

void kvgeSymmetricEigen3(double a[3][3], double values[3], KvGeVector3d vectors[3]) {
  double v[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // Each sweep at least squares the off-diagonal part once it is small; 50 is never reached by
  // finite input and bounds the loop for the rest.
  for (int sweep = 0; sweep < 50; ++sweep) {
    const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
    const double diagonal = a[0][0] * a[0][0] + a[1][1] * a[1][1] + a[2][2] * a[2][2];
    if (off <= 1e-30 * diagonal || off == 0.0) break;
    for (int p = 0; p < 2; ++p)
      for (int q = p + 1; q < 3; ++q) {
        if (a[p][q] == 0.0) continue;
        const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
        const double t =
            (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (int k = 0; k < 3; ++k) {
          const double akp = a[k][p], akq = a[k][q];
          a[k][p] = c * akp - s * akq;
          a[k][q] = s * akp + c * akq;
        }
        for (int k = 0; k < 3; ++k) {
          const double apk = a[p][k], aqk = a[q][k];
          a[p][k] = c * apk - s * aqk;
          a[q][k] = s * apk + c * aqk;
        }
        for (int k = 0; k < 3; ++k) {
          const double vkp = v[k][p], vkq = v[k][q];
          v[k][p] = c * vkp - s * vkq;
          v[k][q] = s * vkp + c * vkq;
        }
      }
  }
  for (int i = 0; i < 3; ++i) {
    values[i] = a[i][i];
    vectors[i] = KvGeVector3d(v[0][i], v[1][i], v[2][i]);
  }
}
