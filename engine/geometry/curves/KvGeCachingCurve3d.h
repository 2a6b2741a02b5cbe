#ifndef KV_GE_CACHING_CURVE3D_H
#define KV_GE_CACHING_CURVE3D_H

#include "KvGeCurve3d.h"

// A curve that keeps samples of its own copy of another curve within an approximation
// tolerance.
class KvGeCachingCurve3d : public KvGeCurve3d {
 public:
  KvGeCachingCurve3d(const KvGeCurve3d& curve, double approxTolerance);
  KvGeCachingCurve3d(const KvGeCachingCurve3d& other);
  KvGeCachingCurve3d& operator=(const KvGeCachingCurve3d& other);

  const KvGeEntity3d& wrappedCurve() const;
  double approxTolerance() const;
};

#endif  // KV_GE_CACHING_CURVE3D_H
