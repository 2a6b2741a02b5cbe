#ifndef KV_GE_SIN_COS_H
#define KV_GE_SIN_COS_H

#include <cmath>

// The sine and cosine of one angle with its argument reduced once. glibc's sincos returns the
// same bits as its sin and cos taken apart, so results do not move with the choice; other
// libraries take the two calls.
inline void kvgeSinCos(double angle, double& sine, double& cosine) {
#if defined(__GLIBC__)
  ::sincos(angle, &sine, &cosine);
#else
  sine = std::sin(angle);
  cosine = std::cos(angle);
#endif
}

#endif  // KV_GE_SIN_COS_H
