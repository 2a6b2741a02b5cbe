#ifndef KV_GE_RAY2D_H
#define KV_GE_RAY2D_H

#include "KvGeLine2d.h"

class KvGeRay2dImpl;

// The half line from its origin along its direction.
class KvGeRay2d : public KvGeLinearEnt2d {
 public:
  // From the origin along the x axis.
  KvGeRay2d();
  KvGeRay2d(const KvGeRay2d& other);
  KvGeRay2d(const KvGePoint2d& origin, const KvGeVector2d& direction);

  // Starts at the origin again (parameter 0), not reversed.
  KvGeRay2d& set(const KvGePoint2d& origin, const KvGeVector2d& direction);

  KvGeRay2d& operator=(const KvGeRay2d& other);

 private:
  KvGeRay2dImpl& rayImpl() const;
};

#endif  // KV_GE_RAY2D_H
