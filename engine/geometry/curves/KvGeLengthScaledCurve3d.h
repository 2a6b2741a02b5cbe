#ifndef KV_GE_LENGTH_SCALED_CURVE3D_H
#define KV_GE_LENGTH_SCALED_CURVE3D_H

#include "KvGeCurve3d.h"

// Its own copy of a curve, parametrised by arc length times a scale.
class KvGeLengthScaledCurve3d : public KvGeCurve3d {
 public:
  KvGeLengthScaledCurve3d(const KvGeCurve3d& curve, double scale);
  KvGeLengthScaledCurve3d(const KvGeLengthScaledCurve3d& other);
  KvGeLengthScaledCurve3d& operator=(const KvGeLengthScaledCurve3d& other);

  const KvGeEntity3d& wrappedCurve() const;
  double lengthScale() const;
};

#endif  // KV_GE_LENGTH_SCALED_CURVE3D_H
