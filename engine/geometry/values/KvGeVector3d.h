#ifndef KV_GE_VECTOR3D_H
#define KV_GE_VECTOR3D_H

#include "KvGeTolerance.h"
#include "KvGeVector2d.h"

class KvGeMatrix3d;
class KvGePlanarEnt;

class KvGeVector3d {
 public:
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  constexpr KvGeVector3d() = default;
  constexpr KvGeVector3d(double xx, double yy, double zz) : x(xx), y(yy), z(zz) {}

  static const KvGeVector3d kIdentity;
  static const KvGeVector3d kXAxis;
  static const KvGeVector3d kYAxis;
  static const KvGeVector3d kZAxis;

  KvGeVector3d operator+(const KvGeVector3d& v) const { return {x + v.x, y + v.y, z + v.z}; }
  KvGeVector3d operator-(const KvGeVector3d& v) const { return {x - v.x, y - v.y, z - v.z}; }
  KvGeVector3d operator-() const { return {-x, -y, -z}; }
  KvGeVector3d operator*(double f) const { return times(f); }
  KvGeVector3d& operator+=(const KvGeVector3d& v) {
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
  }
  KvGeVector3d& operator-=(const KvGeVector3d& v) {
    x -= v.x;
    y -= v.y;
    z -= v.z;
    return *this;
  }
  KvGeVector3d& operator*=(double f) { return scaleBy(f); }
  double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

  KvGeVector3d times(double f) const { return {x * f, y * f, z * f}; }
  KvGeVector3d& scaleBy(double f) {
    x *= f;
    y *= f;
    z *= f;
    return *this;
  }
  double dotProduct(const KvGeVector3d& w) const { return x * w.x + y * w.y + z * w.z; }
  KvGeVector3d cross(const KvGeVector3d& w) const {
    return {y * w.z - z * w.y, z * w.x - x * w.z, x * w.y - y * w.x};
  }
  double lengthSqrd() const { return x * x + y * y + z * z; }
  double length() const { return kvgeLength(x, y, z); }
  double lengthOverflowSafe() const { return kvgeScaledLength(x, y, z); }
  bool isNotLongerThan(double t) const { return t * t >= lengthSqrd(); }

  // Leaves the vector unchanged with status k0This when it is no longer than tol.equalVector.
  KvGeVector3d& normalizeChecked(const KvGeTolerance& tol, KvGe::ErrorCondition& status);
  // The length before normalising, or 0 (vector unchanged) when it is no longer than t.
  double normalizeGetLength(double t);
  // A zero vector reports eInvalidInput and stays unchanged.
  KvGeVector3d& makeUnit(const KvGeTolerance& tol = kvgeDefaultTolerance);
  KvGeVector3d unitCopy(const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  KvGeVector3d& setLength(double len);

  bool equalsComponentwise(const KvGeVector3d& w, double t) const {
    return kvgeEqualWithinTol(x, w.x, t) && kvgeEqualWithinTol(y, w.y, t) &&
           kvgeEqualWithinTol(z, w.z, t);
  }
  bool equalsComponentwiseByDefault(const KvGeVector3d& w) const {
    return equalsComponentwise(w, 1e-10);
  }
  bool parallelWithin(const KvGeVector3d& w, const KvGeTolerance& tol,
                      KvGe::ErrorCondition& status) const;
  bool sameDirectionWithin(const KvGeVector3d& w, const KvGeTolerance& tol,
                           KvGe::ErrorCondition& status) const;
  bool perpendicularWithin(const KvGeVector3d& w, const KvGeTolerance& tol,
                           KvGe::ErrorCondition& status) const;
  // Unsigned, in [0, pi].
  double angleBetween(const KvGeVector3d& w) const;
  // In [0, 2pi), counter-clockwise seen from the side the reference points to.
  double angleAroundReference(const KvGeVector3d& w, const KvGeVector3d& ref) const;
  KvGeVector3d& turnBy(double angle, const KvGeVector3d& axis);
  KvGeVector3d perpendicularPart(const KvGeVector3d& normal) const;
  // The vector as a point, moved along direction onto the plane through the origin with that
  // normal. A direction perpendicular to the normal reports eInvalidAxis; the result is then 0.
  KvGeVector3d projectOnPlane(const KvGeVector3d& normal, const KvGeVector3d& direction) const;
  KvGeVector3d anyPerpendicular() const;
  // (v . u, v . v) with the plane's axes as stored, and the polar angle of that pair.
  KvGeVector2d convertTo2d(const KvGePlanarEnt& plane) const;
  double angleInPlane(const KvGePlanarEnt& plane) const { return convertTo2d(plane).polarAngle(); }
  int largestElement() const;

  // The upper-left 3x3 part only: directions ignore translation and perspective.
  KvGeVector3d& applyMatrix(const KvGeMatrix3d& m) { return assignProduct(m, *this); }
  KvGeVector3d& assignProduct(const KvGeMatrix3d& m, const KvGeVector3d& w);
};

inline constexpr KvGeVector3d KvGeVector3d::kIdentity{0.0, 0.0, 0.0};
inline constexpr KvGeVector3d KvGeVector3d::kXAxis{1.0, 0.0, 0.0};
inline constexpr KvGeVector3d KvGeVector3d::kYAxis{0.0, 1.0, 0.0};
inline constexpr KvGeVector3d KvGeVector3d::kZAxis{0.0, 0.0, 1.0};

inline KvGeVector3d operator*(double f, const KvGeVector3d& v) { return v.times(f); }

using KvGePerpendicularFunc = void (*)(const KvGeVector3d& v, KvGeVector3d& result);
// The 1/64 arbitrary-axis rule on the unit copy of v.
void kvgeDefaultPerpendicular(const KvGeVector3d& v, KvGeVector3d& result);
// The function behind KvGeVector3d::anyPerpendicular; null restores the default. Returns the
// previous one.
KvGePerpendicularFunc kvgeSetPerpendicularFunction(KvGePerpendicularFunc f);

#endif  // KV_GE_VECTOR3D_H
