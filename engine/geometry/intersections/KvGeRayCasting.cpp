#include "KvGeRayCasting.h"

#include <algorithm>
#include <cmath>

#include "KvRandomGen.h"

bool kvgeLineMeetsBox(const KvGePoint3d& point, const KvGeVector3d& direction,
                      const KvGePoint3d& minimum, const KvGePoint3d& maximum, double* range,
                      const KvGeTolerance& tol) {
  double lower = -HUGE_VAL, upper = HUGE_VAL;
  bool tested = false;
  for (int32_t axis = 0; axis < 3; ++axis) {
    const double d = direction[axis];
    if (!(std::fabs(d) >= tol.equalVector)) continue;
    tested = true;
    double a = (minimum[axis] - point[axis]) / d;
    double b = (maximum[axis] - point[axis]) / d;
    if (a > b) std::swap(a, b);
    lower = std::max(lower, a);
    upper = std::min(upper, b);
  }
  if (!tested || !(lower <= upper)) return false;
  if (range) {
    range[0] = lower;
    range[1] = upper;
  }
  return true;
}

bool kvgeBoxContainsPoint(const KvGeExtents3d& box, const KvGePoint3d& point,
                          const KvGeTolerance& tol) {
  if (!box.isValidExtents()) return false;
  const double t = tol.equalPoint;
  for (int32_t axis = 0; axis < 3; ++axis)
    if (!(point[axis] >= box.minPoint[axis] - t && point[axis] <= box.maxPoint[axis] + t))
      return false;
  return true;
}

KvGeVector3d kvgeRandomVector(KvRandomSource& source, double length) {
  for (int draw = 0; draw < kvgeRandomVectorDrawLimit; ++draw) {
    const double x = source.uniformReal(0.0, 1.0);
    const double y = source.uniformReal(0.0, 1.0);
    const double z = source.uniformReal(0.0, 1.0);
    const KvGeVector3d v(x, y, z);
    const double norm = v.length();
    if (norm >= 0.1 && norm <= 1.0) return v * (length / norm);
  }
  return KvGeVector3d(1.0, 1.0, 1.0) * (length / std::sqrt(3.0));
}
