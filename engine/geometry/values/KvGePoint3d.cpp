#include "KvGePoint3d.h"

#include <cmath>

#include "KvGeMatrix3d.h"
#include "KvGePlane.h"

KvGePoint3d& KvGePoint3d::rotateAbout(double angle, const KvGeVector3d& axis,
                                      const KvGePoint3d& centre) {
  return applyMatrix(KvGeMatrix3d::rotationMatrix(angle, axis, centre));
}

KvGePoint3d KvGePoint3d::projectOnPlane(const KvGePlanarEnt& plane,
                                        const KvGeVector3d& direction) const {
  const KvGeVector3d normal = plane.unitNormal();
  KvGe::ErrorCondition status;
  if (direction.perpendicularWithin(normal, kvgeDefaultTolerance, status)) {
    kvgeErrorHandler(eInvalidAxis);
    return KvGePoint3d();
  }
  const double t = (plane.originPoint() - *this).dotProduct(normal) / direction.dotProduct(normal);
  return *this + direction * t;
}

KvGePoint2d KvGePoint3d::convertTo2d(const KvGePlanarEnt& plane) const {
  KvGePoint3d origin;
  KvGeVector3d uAxis, vAxis;
  plane.getOriginAndAxes(origin, uAxis, vAxis);
  const KvGeVector3d w = *this - origin;
  return {w.dotProduct(uAxis), w.dotProduct(vAxis)};
}

KvGePoint3d operator*(const KvGeMatrix3d& m, const KvGePoint3d& p) {
  return KvGePoint3d(p).applyMatrix(m);
}

void kvgeTransformPoints(KvGePoint3d* first, KvGePoint3d* last, const KvGeMatrix3d& m) {
  for (; first != last; ++first)
    first->applyMatrix(m);
}
