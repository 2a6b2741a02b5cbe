#include "KvGePoint3d.h"

#include <cmath>

#include "KvGeMatrix3d.h"

KvGePoint3d& KvGePoint3d::rotateAbout(double angle, const KvGeVector3d& axis,
                                      const KvGePoint3d& centre) {
  return applyMatrix(KvGeMatrix3d::rotationMatrix(angle, axis, centre));
}

KvGePoint3d operator*(const KvGeMatrix3d& m, const KvGePoint3d& p) {
  return KvGePoint3d(p).applyMatrix(m);
}

void kvgeTransformPoints(KvGePoint3d* first, KvGePoint3d* last, const KvGeMatrix3d& m) {
  for (; first != last; ++first)
    first->applyMatrix(m);
}
