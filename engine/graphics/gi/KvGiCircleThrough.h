#ifndef KV_GI_CIRCLE_THROUGH_H
#define KV_GI_CIRCLE_THROUGH_H

#include <algorithm>

#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

// Whether three points span a circle, measured against their spread so that a tiny but true
// triangle still counts and a long nearly straight one does not: every node that draws a circle or
// an arc through three points decides the same way whether it falls back to a polyline.
inline bool kvgiPointsSpanCircle(const KvGePoint3d& p1, const KvGePoint3d& p2,
                                 const KvGePoint3d& p3) {
  const KvGeVector3d n = (p2 - p1).cross(p3 - p1);
  return n.length() > 1e-10 * std::max(1.0, (p2 - p1).length() * (p3 - p1).length());
}

#endif  // KV_GI_CIRCLE_THROUGH_H
