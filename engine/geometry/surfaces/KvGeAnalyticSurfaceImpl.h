#ifndef KV_GE_ANALYTIC_SURFACE_IMPL_H
#define KV_GE_ANALYTIC_SURFACE_IMPL_H

#include "KvGeSurfaceImpl.h"

class KvGeMatrix3d;

// The base of the analytic surfaces whose moves are matrices: each move builds its matrix and
// applies it through the surface's own transformBy (so a matrix the surface cannot represent is
// ignored the same way). A surface with a cheaper exact move overrides it.
class KvGeAnalyticSurfaceImpl : public KvGeSurfaceImpl {
 public:
  KvGeEntity3dImpl& moveBy(const KvGeVector3d& v) override;
  KvGeEntity3dImpl& rotateAbout(double angle, const KvGeVector3d& axis,
                                const KvGePoint3d& center) override;
  KvGeEntity3dImpl& reflectIn(const KvGePlane& plane) override;
  KvGeEntity3dImpl& scaleAbout(double factor, const KvGePoint3d& center) override;

 protected:
  KvGeAnalyticSurfaceImpl() = default;
  KvGeAnalyticSurfaceImpl(const KvGeAnalyticSurfaceImpl&) = default;
  KvGeAnalyticSurfaceImpl& operator=(const KvGeAnalyticSurfaceImpl&) = default;
};

#endif  // KV_GE_ANALYTIC_SURFACE_IMPL_H
