#include "KvDbPlanView.h"

#include <numbers>

#include "KvGeVector3d.h"

double kvdbPlanViewTwist(const KvGeVector3d& xAxis, const KvGeVector3d& normal) {
  const KvGeVector3d screenX = normal.anyPerpendicular();
  const double angle = xAxis.angleBetween(screenX);
  // A cross product that points against the normal means the turn runs clockwise.
  if (xAxis.cross(screenX).dotProduct(normal) < -1e-10) return 2.0 * std::numbers::pi - angle;
  return angle;
}
