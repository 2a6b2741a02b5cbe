#ifndef KV_GE_MODERATE_H
#define KV_GE_MODERATE_H

#include <cmath>

#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

// Numbers a construction may build points from: finite and below 1e300 in magnitude, so that
// the sums and products of a few of them stay finite. NaN is not one.
inline bool kvgeIsModerate(double x) { return std::fabs(x) < 1e300; }
inline bool kvgeIsModerate(const KvGePoint3d& p) {
  return kvgeIsModerate(p.x) && kvgeIsModerate(p.y) && kvgeIsModerate(p.z);
}
inline bool kvgeIsModerate(const KvGeVector3d& v) {
  return kvgeIsModerate(v.x) && kvgeIsModerate(v.y) && kvgeIsModerate(v.z);
}

#endif  // KV_GE_MODERATE_H
