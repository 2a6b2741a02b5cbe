#include "KvGsCullingPlaneMath.h"

#include <cmath>

KvGsCullingPlane KvGsCullingPlane::of(const KvGePlane& plane) {
  KvGsCullingPlane p;
  plane.getCoefficients(p.a, p.b, p.c, p.d);
  return p;
}

KvGsCullingPlane KvGsCullingPlane::through(const KvGePoint3d& point, const KvGeVector3d& normal) {
  return {normal.x, normal.y, normal.z,
          -(normal.x * point.x + normal.y * point.y + normal.z * point.z)};
}

KvGsBoxAgainstPlane kvgsBoxAgainstPlane(const KvGePoint3d& min, const KvGePoint3d& max,
                                        const KvGsCullingPlane& plane) {
  const double k[3] = {plane.a, plane.b, plane.c};
  const double lo[3] = {min.x, min.y, min.z};
  const double hi[3] = {max.x, max.y, max.z};
  double positive[3], negative[3];
  for (int i = 0; i < 3; ++i) {
    positive[i] = k[i] > 0.0 ? hi[i] : lo[i];
    negative[i] = k[i] > 0.0 ? lo[i] : hi[i];
  }
  KvGsBoxAgainstPlane r;
  r.outside = !(plane.valueAt({positive[0], positive[1], positive[2]}) >= 0.0);
  r.inside = plane.valueAt({negative[0], negative[1], negative[2]}) >= 0.0;
  return r;
}

KvGsCullingBlockFrame::KvGsCullingBlockFrame(const KvGeBoundBlock3d& block) {
  KvGePoint3d base;
  block.getBaseAndSides(base, unit[0], unit[1], unit[2]);
  centre = base;
  for (int i = 0; i < 3; ++i) {
    const double length = unit[i].length();
    if (length > 1e-300) {
      unit[i] = unit[i] * (1.0 / length);
      half[i] = length / 2;
    }
    centre = centre + unit[i] * half[i];
  }
}

int32_t KvGsCullingBlockFrame::against(const KvGsCullingPlane& plane) const {
  const KvGeVector3d n = plane.normal();
  double reach = 0.0;
  for (int i = 0; i < 3; ++i)
    reach += std::fabs(n.dotProduct(unit[i])) * half[i];
  const double s = plane.valueAt(centre);
  if (s >= reach) return 2;
  if (s >= -reach) return 1;
  return 0;
}
