#ifndef KV_GE_SCALE3D_H
#define KV_GE_SCALE3D_H

#include "KvGeTolerance.h"

class KvGeMatrix3d;

class KvGeScale3d {
 public:
  double sx = 1.0;
  double sy = 1.0;
  double sz = 1.0;

  constexpr KvGeScale3d() = default;
  constexpr KvGeScale3d(double x, double y, double z) : sx(x), sy(y), sz(z) {}
  explicit constexpr KvGeScale3d(double f) : sx(f), sy(f), sz(f) {}

  // Reciprocals without a zero test: the caller passes non-zero factors.
  KvGeScale3d inverse() const { return {1.0 / sx, 1.0 / sy, 1.0 / sz}; }
  KvGeScale3d& invert() { return *this = inverse(); }
  KvGeMatrix3d toMatrix() const;
  KvGeMatrix3d& getMatrix(KvGeMatrix3d& m) const;
  bool isProportional(const KvGeTolerance& tol = kvgeDefaultTolerance) const;
  // Lengths of the axis columns; sz negated when the 3x3 determinant is not positive.
  KvGeScale3d& extractFrom(const KvGeMatrix3d& m);
  // As extractFrom (negating sx instead of sz when mirrorX), then divides the axis columns by
  // the factors.
  KvGeScale3d& removeFrom(KvGeMatrix3d& m, bool mirrorX = false);
};

#endif  // KV_GE_SCALE3D_H
