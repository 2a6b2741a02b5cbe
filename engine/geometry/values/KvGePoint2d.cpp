#include "KvGePoint2d.h"

#include <cmath>

#include "KvGeMatrix2d.h"

bool KvGePoint2d::isEqualTo(const KvGePoint2d& p, const KvGeTolerance& tol) const {
  return std::sqrt((*this - p).lengthSqrd()) <= tol.equalPoint;
}

KvGePoint2d& KvGePoint2d::assignProduct(const KvGeMatrix2d& m, const KvGePoint2d& q) {
  const auto& e = m.entry;
  *this = {e[0][0] * q.x + e[0][1] * q.y + e[0][2], e[1][0] * q.x + e[1][1] * q.y + e[1][2]};
  return *this;
}

KvGePoint2d& KvGePoint2d::rotateAround(double angle, const KvGePoint2d& centre) {
  const double c = std::cos(angle), s = std::sin(angle);
  const KvGeVector2d d = *this - centre;
  *this = centre + KvGeVector2d(d.x * c - d.y * s, d.x * s + d.y * c);
  return *this;
}
