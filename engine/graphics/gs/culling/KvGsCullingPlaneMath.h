// The plane tests both culling volumes share: a plane is kept as the coefficients of its unit
// normal, and a point is inside it when its value is at least 0.
#ifndef KV_GS_CULLING_PLANE_MATH_H
#define KV_GS_CULLING_PLANE_MATH_H

#include <cstdint>

#include "KvGeBoundBlock3d.h"
#include "KvGePlane.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

struct KvGsCullingPlane {
  double a = 0.0, b = 0.0, c = 0.0, d = 0.0;

  static KvGsCullingPlane of(const KvGePlane& plane);
  // Through the point with the (unit) normal.
  static KvGsCullingPlane through(const KvGePoint3d& point, const KvGeVector3d& normal);
  double valueAt(const KvGePoint3d& p) const { return a * p.x + b * p.y + c * p.z + d; }
  KvGeVector3d normal() const { return {a, b, c}; }
};

// An axis-aligned box against a plane: whether it is wholly outside, and whether wholly inside.
struct KvGsBoxAgainstPlane {
  bool outside = false;
  bool inside = false;
};
KvGsBoxAgainstPlane kvgsBoxAgainstPlane(const KvGePoint3d& min, const KvGePoint3d& max,
                                        const KvGsCullingPlane& plane);

// An oriented box as centre, unit edges and half lengths, worked out once per test.
struct KvGsCullingBlockFrame {
  KvGePoint3d centre;
  KvGeVector3d unit[3];
  double half[3] = {0.0, 0.0, 0.0};

  explicit KvGsCullingBlockFrame(const KvGeBoundBlock3d& block);
  // 0 wholly outside the plane, 1 crossing it, 2 wholly inside.
  int32_t against(const KvGsCullingPlane& plane) const;
};

#endif  // KV_GS_CULLING_PLANE_MATH_H
