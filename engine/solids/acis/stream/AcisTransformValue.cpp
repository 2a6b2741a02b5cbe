#include "AcisTransformValue.h"

#include <algorithm>
#include <cmath>

namespace ACIS {

namespace {

constexpr double kTransformTolerance = 1e-10;

double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double length(const double a[3]) { return std::sqrt(dot(a, a)); }

double determinant(const double (&c)[4][3]) {
  // Columns x, y, z: det = x . (y x z).
  const double cross[3] = {c[1][1] * c[2][2] - c[1][2] * c[2][1],
                           c[1][2] * c[2][0] - c[1][0] * c[2][2],
                           c[1][0] * c[2][1] - c[1][1] * c[2][0]};
  return dot(c[0], cross);
}

void normalizeIfNeeded(double v[3], double size) {
  if (std::fabs(size - 1) > kTransformTolerance)
    for (int i = 0; i < 3; ++i)
      v[i] /= size;
}

}  // namespace

void normalizeScale(TransformData& t) {
  double s = 0;
  for (int i = 0; i < 3; ++i)
    s = std::max(s, length(t.axes[i]));
  t.scale = s;
  if (std::fabs(s) > kTransformTolerance)
    for (int i = 0; i < 3; ++i)
      for (double& v : t.axes[i])
        v /= s;
  t.reflect = determinant(t.axes) < 0;
}

void deriveRotateShear(TransformData& t) {
  if (std::fabs(determinant(t.axes)) <= kTransformTolerance) return;
  double x[3], y[3], z[3];
  for (int i = 0; i < 3; ++i) {
    x[i] = t.axes[0][i];
    y[i] = t.axes[1][i];
    z[i] = t.axes[2][i];
  }
  const double lx = length(x);
  if (lx <= kTransformTolerance) return;
  normalizeIfNeeded(x, lx);
  const double a = dot(y, x);
  for (int i = 0; i < 3; ++i)
    y[i] -= a * x[i];
  const double ly = length(y);
  if (ly <= kTransformTolerance) return;
  normalizeIfNeeded(y, ly);
  const double k1 = a / ly;
  const double b = dot(z, x);
  double zx[3];
  for (int i = 0; i < 3; ++i)
    zx[i] = z[i] - b * x[i];
  const double c = dot(zx, y);
  for (int i = 0; i < 3; ++i)
    z[i] = zx[i] - c * y[i];
  const double f = length(z);
  if (f <= kTransformTolerance) return;
  normalizeIfNeeded(z, f);
  const double k2 = b / f, k3 = c / f;
  t.shear = !(std::fabs(k1) <= kTransformTolerance && std::fabs(k2) <= kTransformTolerance &&
              std::fabs(k3) <= kTransformTolerance);
  // The orthonormalised axes: a rotation when they are orthonormal with determinant 1 in size
  // and differ from the identity. A sheared matrix rotates as its orthonormalised axes do.
  double m[4][3] = {};
  for (int i = 0; i < 3; ++i) {
    m[0][i] = x[i];
    m[1][i] = y[i];
    m[2][i] = z[i];
  }
  bool orthonormal = true, identity = true;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const double d = dot(m[i], m[j]) - (i == j ? 1.0 : 0.0);
      if (std::fabs(d) > 1e-10) orthonormal = false;
      if (std::fabs(m[i][j] - (i == j ? 1.0 : 0.0)) > kTransformTolerance) identity = false;
    }
  t.rotate = std::fabs(std::fabs(determinant(m)) - 1) <= kTransformTolerance && orthonormal &&
             !identity;
}

}  // namespace ACIS
