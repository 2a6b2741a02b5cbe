#ifndef KV_GE_ARC_INTERSECTIONS_H
#define KV_GE_ARC_INTERSECTIONS_H

// The points where a space arc meets another curve or a plane, through the general intersection
// objects; shared by the circular and the elliptical arc.

#include <cstdint>

#include "KvGeCurveCurveInt3d.h"
#include "KvGeCurveSurfInt.h"
#include "KvGePlane.h"

// count is the number of points found; p1 is the first, p2 the second when there are exactly
// two (both untouched otherwise). False when there are none.
inline bool kvgeArcMeetsCurve(const KvGeCurve3d& arc, const KvGeCurve3d& other, int32_t& count,
                              KvGePoint3d& p1, KvGePoint3d& p2, const KvGeTolerance& tol) {
  const KvGeCurveCurveInt3d meeting(arc, other, KvGeVector3d(), tol);
  count = meeting.pointCount();
  if (count <= 0) {
    count = 0;
    return false;
  }
  p1 = meeting.pointAt(0);
  if (count == 2) p2 = meeting.pointAt(1);
  return true;
}

inline bool kvgeArcMeetsPlane(const KvGeCurve3d& arc, const KvGePlanarEnt& plane, int32_t& count,
                              KvGePoint3d& p1, KvGePoint3d& p2, const KvGeTolerance& tol) {
  const KvGeCurveSurfInt meeting(arc, plane, tol);
  int32_t status = KvGeCurveSurfInt::kOk;
  count = meeting.pointCount(status);
  if (status != KvGeCurveSurfInt::kOk || count <= 0) {
    count = 0;
    return false;
  }
  p1 = meeting.pointAt(0, status);
  if (count == 2) p2 = meeting.pointAt(1, status);
  return true;
}

#endif  // KV_GE_ARC_INTERSECTIONS_H
