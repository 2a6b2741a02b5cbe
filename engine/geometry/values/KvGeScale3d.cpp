#include "KvGeScale3d.h"

#include <cmath>

#include "KvGeMatrix3d.h"

KvGeMatrix3d KvGeScale3d::toMatrix() const { return KvGeMatrix3d::scaleMatrix(*this); }

KvGeMatrix3d& KvGeScale3d::getMatrix(KvGeMatrix3d& m) const { return m.makeScale3d(*this); }

bool KvGeScale3d::isProportional(const KvGeTolerance& tol) const {
  return std::fabs(std::fabs(sx) - std::fabs(sy)) <= tol.equalVector &&
         std::fabs(std::fabs(sy) - std::fabs(sz)) <= tol.equalVector;
}

KvGeScale3d& KvGeScale3d::extractFrom(const KvGeMatrix3d& m) {
  sx = m.axisX().length();
  sy = m.axisY().length();
  sz = m.axisZ().length();
  if (m.determinant3x3() <= 0.0) sz = -sz;
  return *this;
}

KvGeScale3d& KvGeScale3d::removeFrom(KvGeMatrix3d& m, bool mirrorX) {
  sx = m.axisX().length();
  sy = m.axisY().length();
  sz = m.axisZ().length();
  if (m.determinant3x3() <= 0.0) {
    if (mirrorX) {
      sx = -sx;
    } else {
      sz = -sz;
    }
  }
  const double f[3] = {sx, sy, sz};
  for (int c = 0; c < 3; ++c) {
    // A zero column stays zero rather than turning into NaN.
    if (f[c] == 0.0) continue;
    for (int r = 0; r < 3; ++r)
      m.entry[r][c] /= f[c];
  }
  return *this;
}
