#include "KvGeSurfaceSingularities.h"

#include <cmath>

#include "KvGeParamInterval.h"
#include "KvGeSurface.h"

void KvGeSurfaceSingularities::compute(const KvGeSurface* surface,
                                       KvGeSurfaceSingularities& data, double tolerance) {
  data.finder_.attach(surface, &data.poles_);
  data.none_ = true;
  if (!surface) return;
  if (!data.poles_.complete) {
    KvGeParamInterval u, v;
    surface->getEnvelope(u, v);
    // Poles of a spline surface are the sides its control net draws together.
    if (u.isBounded() && v.isBounded() && std::fabs(u.lowerBound) <= 1e99 &&
        std::fabs(u.upperBound) <= 1e99 && std::fabs(v.lowerBound) <= 1e99 &&
        std::fabs(v.upperBound) <= 1e99) {
      const double um = 0.5 * (u.lowerBound + u.upperBound);
      const double vm = 0.5 * (v.lowerBound + v.upperBound);
      data.finder_.testPoles(KvGePoint2d(u.lowerBound, vm), tolerance, kU);
      data.finder_.testPoles(KvGePoint2d(u.upperBound, vm), tolerance, kU);
      data.finder_.testPoles(KvGePoint2d(um, v.lowerBound), tolerance, kV);
      data.finder_.testPoles(KvGePoint2d(um, v.upperBound), tolerance, kV);
    }
  }
  data.none_ = data.poles_.uCount == 0 && data.poles_.vCount == 0;
}

KvGeSurfaceSingularities::DirectionData KvGeSurfaceSingularities::directionData(
    int32_t direction) const {
  if (direction == kU) return {poles_.uCount, poles_.uPoles};
  if (direction == kV) return {poles_.vCount, poles_.vPoles};
  return {};
}

int32_t KvGeSurfaceSingularities::hitMask(const KvGePoint2d& uv, double tolerance, int32_t mask) {
  if (!(std::fabs(uv.x) <= 1e99 && std::fabs(uv.y) <= 1e99) || !(tolerance >= 0.0)) return 0;
  return finder_.testPoles(uv, tolerance, mask & (kU | kV));
}
