#include "KvGeSurfacesCommonPoint.h"

#include "KvGeSurfacesIntersectionTracer.h"

bool kvgeSurfacesCommonPoint(const KvGeSurface& surface0, const KvGeSurface& surface1,
                             const KvGePoint2d& uv0, const KvGePoint2d& uv1, KvGePoint3d& point,
                             const KvGeTolerance& tol) {
  // The corrector moves the seeds too; the caller's stay as given.
  KvGePoint2d at0 = uv0, at1 = uv1;
  return KvGeZeroCurveTracerNamespace::SurfacesIntersectionTracer::refinePoint(
      surface0, surface1, at0, at1, point, tol.equalPoint);
}
