#ifndef KV_GE_POSITION2D_H
#define KV_GE_POSITION2D_H

#include "KvGeEntity2d.h"
#include "KvGePoint2d.h"

// A free 2D point as an entity: what a curve of the plane answers when it collapses to a point.
class KvGePosition2d : public KvGeEntity2d {
 public:
  // At the origin.
  KvGePosition2d();
  explicit KvGePosition2d(const KvGePoint2d& point);
  KvGePosition2d(double x, double y);
  KvGePosition2d(const KvGePosition2d& other);
  KvGePosition2d& operator=(const KvGePosition2d& other);

  KvGePoint2d point2d() const;
  KvGePosition2d& set(const KvGePoint2d& point);
  KvGePosition2d& set(double x, double y);
};

#endif  // KV_GE_POSITION2D_H
