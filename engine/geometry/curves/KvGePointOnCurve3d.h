#ifndef KV_GE_POINT_ON_CURVE3D_H
#define KV_GE_POINT_ON_CURVE3D_H

#include "KvGeEntity3d.h"

class KvGeCurve3d;

// A parameter point on a 3D curve. The curve is referred to, not owned: it must outlive the
// attachment.
class KvGePointOnCurve3d : public KvGeEntity3d {
 public:
  // Attached to no curve, at parameter 0.
  KvGePointOnCurve3d();
  KvGePointOnCurve3d(const KvGePointOnCurve3d& other);
  KvGePointOnCurve3d& operator=(const KvGePointOnCurve3d& other);

  double curveParameter() const;
  // The curve's point at the parameter; when not attached, eNotInitializedYet to the error
  // handler and the origin when the handler returns.
  KvGePoint3d position() const;
  KvGePointOnCurve3d& attachCurve(const KvGeCurve3d& curve);
  KvGePointOnCurve3d& setCurveParameter(double param);
  // Null when not attached.
  const KvGeCurve3d* curve() const;
};

#endif  // KV_GE_POINT_ON_CURVE3D_H
