// Small numeric helpers of the dimension recompute, with the exact rules its formatting and
// geometry rely on.
#ifndef KV_DIM_RECOMPUTE_UTILS_H
#define KV_DIM_RECOMPUTE_UTILS_H

#include <cmath>

#include "KvGeVector3d.h"

// floor(x) + 1 when the fraction is at least one half, else floor(x): 2.5 gives 3, -2.5 gives -2.
inline double kvRoundHalfUp(double x) {
  const double f = std::floor(x);
  return x - f >= 0.5 ? f + 1.0 : f;
}

inline bool kvgeAboveTol(double x, double tol = 1e-10) { return x > tol; }
inline bool kvgeBelowNegTol(double x, double tol = 1e-10) { return x < -tol; }
inline bool kvgeOutsideTol(double x, double tol = 1e-10) { return x > tol || x < -tol; }
inline bool kvgeZero(double x, double tol = 1e-10) { return !kvgeOutsideTol(x, tol); }
// Each of the three components lies outside +-1e-10 (scale factors that can be inverted).
inline bool kvAllComponentsOutsideTol(const KvGeVector3d& v) {
  return kvgeOutsideTol(v.x) && kvgeOutsideTol(v.y) && kvgeOutsideTol(v.z);
}

#endif  // KV_DIM_RECOMPUTE_UTILS_H
