#ifndef KV_GE_POSITION3D_H
#define KV_GE_POSITION3D_H

#include "KvGeEntity3d.h"

// A free 3D point as an entity: what a projection answers when a curve collapses to a point.
class KvGePosition3d : public KvGeEntity3d {
 public:
  // At the origin.
  KvGePosition3d();
  explicit KvGePosition3d(const KvGePoint3d& point);
  KvGePosition3d(double x, double y, double z);
  KvGePosition3d(const KvGePosition3d& other);
  KvGePosition3d& operator=(const KvGePosition3d& other);

  KvGePoint3d point3d() const;
  KvGePosition3d& set(const KvGePoint3d& point);
  KvGePosition3d& set(double x, double y, double z) { return set(KvGePoint3d(x, y, z)); }
};

#endif  // KV_GE_POSITION3D_H
