#include "KvGePoint3d.h"

#include <cmath>

#include "KvGeMatrix3d.h"

KvGePoint3d& KvGePoint3d::assignProduct(const KvGeMatrix3d& m, const KvGePoint3d& q) {
  const auto& e = m.entry;
  const double w = e[3][0] * q.x + e[3][1] * q.y + e[3][2] * q.z + e[3][3];
  // A vanishing weight would turn the point into inf or NaN, which then poisons every box and
  // comparison downstream.
  if (!(std::fabs(w) >= 1e-300)) {
    kvgeErrorHandler(eDegenerateGeometry);
    return *this;
  }
  const double px = e[0][0] * q.x + e[0][1] * q.y + e[0][2] * q.z + e[0][3];
  const double py = e[1][0] * q.x + e[1][1] * q.y + e[1][2] * q.z + e[1][3];
  const double pz = e[2][0] * q.x + e[2][1] * q.y + e[2][2] * q.z + e[2][3];
  if (w == 1.0) {
    *this = {px, py, pz};
  } else {
    *this = {px / w, py / w, pz / w};
  }
  return *this;
}

KvGePoint3d& KvGePoint3d::rotateAbout(double angle, const KvGeVector3d& axis,
                                      const KvGePoint3d& centre) {
  return applyMatrix(KvGeMatrix3d::rotationMatrix(angle, axis, centre));
}

KvGePoint3d operator*(const KvGeMatrix3d& m, const KvGePoint3d& p) {
  return KvGePoint3d(p).applyMatrix(m);
}

void kvgeTransformPoints(KvGePoint3d* first, KvGePoint3d* last, const KvGeMatrix3d& m) {
  for (; first != last; ++first)
    first->applyMatrix(m);
}
