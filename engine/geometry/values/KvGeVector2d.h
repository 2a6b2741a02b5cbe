#ifndef KV_GE_VECTOR2D_H
#define KV_GE_VECTOR2D_H

#include "KvGeTolerance.h"

class KvGeMatrix2d;

class KvGeVector2d {
 public:
  double x = 0.0;
  double y = 0.0;

  constexpr KvGeVector2d() = default;
  constexpr KvGeVector2d(double xx, double yy) : x(xx), y(yy) {}

  static const KvGeVector2d kXAxis;
  static const KvGeVector2d kYAxis;

  KvGeVector2d operator+(const KvGeVector2d& v) const { return {x + v.x, y + v.y}; }
  KvGeVector2d operator-(const KvGeVector2d& v) const { return {x - v.x, y - v.y}; }
  KvGeVector2d operator-() const { return {-x, -y}; }
  KvGeVector2d operator*(double f) const { return {x * f, y * f}; }
  KvGeVector2d& operator+=(const KvGeVector2d& v) {
    x += v.x;
    y += v.y;
    return *this;
  }
  KvGeVector2d& operator-=(const KvGeVector2d& v) {
    x -= v.x;
    y -= v.y;
    return *this;
  }
  KvGeVector2d& operator*=(double f) {
    x *= f;
    y *= f;
    return *this;
  }

  double dotProduct(const KvGeVector2d& v) const { return x * v.x + y * v.y; }
  double crossProduct(const KvGeVector2d& v) const { return x * v.y - y * v.x; }
  double lengthSqrd() const { return x * x + y * y; }
  double length() const { return kvgeLength(x, y, 0.0); }
  double lengthOverflowSafe() const { return kvgeScaledLength(x, y, 0.0); }
  // atan2(y, x) in [0, 2pi).
  double polarAngle() const;
  KvGeVector2d& turnBy(double angle);

  KvGeVector2d& normalizeChecked(double t, KvGe::ErrorCondition& status);
  double normalizeReturnLength(double t);
  // A zero vector reports eInvalidInput and stays unchanged.
  KvGeVector2d& normalize(double t = kvgeDefaultTolerance.equalVector);
  KvGeVector2d unitCopy(double t = kvgeDefaultTolerance.equalVector) const;
  bool isZeroLength(double t = kvgeDefaultTolerance.equalVector) const {
    return t * t >= lengthSqrd();
  }

  bool dotWithin(const KvGeVector2d& w, const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  double angleBetween(const KvGeVector2d& w) const;
  bool sameDirectionWithin(const KvGeVector2d& w, double t) const;
  bool parallelWithin(const KvGeVector2d& w, double t) const;
  bool parallelWithinStatus(const KvGeVector2d& w, const KvGeTolerance& tol,
                            KvGe::ErrorCondition& status) const;

  KvGeVector2d& applyMatrix(const KvGeMatrix2d& m);
  KvGeVector2d& assignProduct(const KvGeMatrix2d& m, const KvGeVector2d& w);
};

inline constexpr KvGeVector2d KvGeVector2d::kXAxis{1.0, 0.0};
inline constexpr KvGeVector2d KvGeVector2d::kYAxis{0.0, 1.0};

#endif  // KV_GE_VECTOR2D_H
