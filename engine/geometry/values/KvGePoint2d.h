#ifndef KV_GE_POINT2D_H
#define KV_GE_POINT2D_H

#include "KvGeVector2d.h"

class KvGeMatrix2d;

class KvGePoint2d {
 public:
  double x = 0.0;
  double y = 0.0;

  constexpr KvGePoint2d() = default;
  constexpr KvGePoint2d(double xx, double yy) : x(xx), y(yy) {}

  static const KvGePoint2d kOrigin;

  KvGePoint2d operator+(const KvGeVector2d& v) const { return {x + v.x, y + v.y}; }
  KvGePoint2d operator-(const KvGeVector2d& v) const { return {x - v.x, y - v.y}; }
  KvGeVector2d operator-(const KvGePoint2d& p) const { return {x - p.x, y - p.y}; }
  KvGePoint2d& operator+=(const KvGeVector2d& v) {
    x += v.x;
    y += v.y;
    return *this;
  }
  KvGeVector2d asVector() const { return {x, y}; }

  double distanceTo(const KvGePoint2d& p) const { return (*this - p).length(); }
  // Plain square root of the squared distance against equalPoint.
  bool isEqualTo(const KvGePoint2d& p, const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  bool operator==(const KvGePoint2d& p) const { return distanceTo(p) <= 1e-10; }
  bool operator!=(const KvGePoint2d& p) const { return !(*this == p); }
  bool isWithinDistance(const KvGePoint2d& p, double d) const { return distanceTo(p) <= d; }

  KvGePoint2d& assignProduct(const KvGeMatrix2d& m, const KvGePoint2d& q);
  KvGePoint2d& applyMatrix(const KvGeMatrix2d& m) { return assignProduct(m, *this); }
  KvGePoint2d& rotateAround(double angle, const KvGePoint2d& centre);
};

inline constexpr KvGePoint2d KvGePoint2d::kOrigin{0.0, 0.0};

#endif  // KV_GE_POINT2D_H
