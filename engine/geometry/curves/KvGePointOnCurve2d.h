#ifndef KV_GE_POINT_ON_CURVE2D_H
#define KV_GE_POINT_ON_CURVE2D_H

#include "KvGeEntity2d.h"

class KvGeCurve2d;
class KvGePointOnCurve2dImpl;

// A parameter on a 2D curve. The curve is referred to, not owned: it must outlive the point or be
// replaced by setCurve before the point is evaluated again.
class KvGePointOnCurve2d : public KvGeEntity2d {
 public:
  // No curve yet, parameter 0.
  KvGePointOnCurve2d();
  KvGePointOnCurve2d(const KvGeCurve2d& curve, double param = 0.0);
  KvGePointOnCurve2d(const KvGePointOnCurve2d& other);

  // Null while the point is not bound.
  const KvGeCurve2d* curve() const;
  double parameter() const;
  // The parameter stays.
  KvGePointOnCurve2d& setCurve(const KvGeCurve2d& curve);
  KvGePointOnCurve2d& setParameter(double param);
  // The curve's point at the parameter; an unbound point reports eNotInitializedYet to the
  // error handler and gives the origin when the handler returns.
  KvGePoint2d point() const;

  KvGePointOnCurve2d& operator=(const KvGePointOnCurve2d& other);

 private:
  KvGePointOnCurve2dImpl& pointImpl() const;
};

#endif  // KV_GE_POINT_ON_CURVE2D_H
