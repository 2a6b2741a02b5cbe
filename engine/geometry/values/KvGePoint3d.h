#ifndef KV_GE_POINT3D_H
#define KV_GE_POINT3D_H

#include "KvGePoint2d.h"
#include "KvGeVector3d.h"

class KvGeMatrix3d;
class KvGePlanarEnt;

class KvGePoint3d {
 public:
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  constexpr KvGePoint3d() = default;
  constexpr KvGePoint3d(double xx, double yy, double zz) : x(xx), y(yy), z(zz) {}
  constexpr KvGePoint3d(const KvGePoint2d& p, double zz) : x(p.x), y(p.y), z(zz) {}

  static const KvGePoint3d kOrigin;

  KvGePoint3d operator+(const KvGeVector3d& v) const { return {x + v.x, y + v.y, z + v.z}; }
  KvGePoint3d operator-(const KvGeVector3d& v) const { return {x - v.x, y - v.y, z - v.z}; }
  KvGeVector3d operator-(const KvGePoint3d& p) const { return {x - p.x, y - p.y, z - p.z}; }
  KvGePoint3d& operator+=(const KvGeVector3d& v) {
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
  }
  KvGeVector3d asVector() const { return {x, y, z}; }
  double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

  double distanceTo(const KvGePoint3d& p) const { return (*this - p).length(); }
  // Squared distance against equalPoint squared: no square root on this hot path.
  bool isEqualTo(const KvGePoint3d& p, const KvGeTolerance& tol = kvgeDefaultTolerance) const {
    return (*this - p).lengthSqrd() <= tol.equalPoint * tol.equalPoint;
  }
  // Component-wise at the default equalVector.
  bool operator!=(const KvGePoint3d& p) const {
    return !(*this - p).equalsComponentwiseByDefault(KvGeVector3d::kIdentity);
  }
  bool operator==(const KvGePoint3d& p) const { return !(*this != p); }

  // Full projective product with the perspective weight w. A weight below 1e-300 in magnitude
  // reports eDegenerateGeometry and leaves the point unchanged instead of producing inf or NaN.
  KvGePoint3d& assignProduct(const KvGeMatrix3d& m, const KvGePoint3d& q);
  KvGePoint3d& applyMatrix(const KvGeMatrix3d& m) { return assignProduct(m, *this); }
  KvGePoint3d& rotateAbout(double angle, const KvGeVector3d& axis,
                           const KvGePoint3d& centre = kOrigin);
  // Where the line through this point along direction meets the plane. A direction parallel to
  // the plane reports eInvalidAxis; the result is then (0, 0, 0).
  KvGePoint3d projectOnPlane(const KvGePlanarEnt& plane, const KvGeVector3d& direction) const;
  // ((p - o) . u, (p - o) . v) with the plane's origin and axes as stored.
  KvGePoint2d convertTo2d(const KvGePlanarEnt& plane) const;
};

inline constexpr KvGePoint3d KvGePoint3d::kOrigin{0.0, 0.0, 0.0};

KvGePoint3d operator*(const KvGeMatrix3d& m, const KvGePoint3d& p);
void kvgeTransformPoints(KvGePoint3d* first, KvGePoint3d* last, const KvGeMatrix3d& m);

#endif  // KV_GE_POINT3D_H
