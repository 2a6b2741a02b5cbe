#include "KvGeLinearCurves.h"

#include <memory>

#include "KvArray.h"
#include "KvGeEdgeCurve.h"
#include "KvGeLine2d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeRay2d.h"
#include "KvGeSurface.h"

namespace {

// Ray3d or Ray2d and their point and vector types; the four cases read the same in both.
template <class Segment, class Ray, class Line, class Curve, class Point, class Vector>
Curve* makeLinear(const Point& origin, const Vector& direction, const KvGeParamInterval& interval) {
  if (interval.boundedBelow && interval.boundedAbove) {
    auto segment = std::make_unique<Segment>(origin, direction);
    segment->setInterval(interval);
    return segment.release();
  }
  if (interval.boundedBelow)
    return new Ray(origin + direction * interval.lowerBound, direction);
  if (interval.boundedAbove) {
    // Runs from its start at the upper end back along the direction; reversed, it runs in the
    // given direction towards that start.
    auto ray = std::make_unique<Ray>(origin + direction * interval.upperBound, -direction);
    ray->reverseParam();
    return ray.release();
  }
  return new Line(origin, direction);
}

// The surface point at the iso-line's base and the derivative along the running parameter.
void isoLineFrame(const KvGeSurface& surface, bool alongV, double value, KvGePoint3d& origin,
                  KvGeVector3d& direction) {
  KvArray<KvGeVector3d> derivatives;
  const KvGePoint2d uv = alongV ? KvGePoint2d(value, 0.0) : KvGePoint2d(0.0, value);
  surface.evalPointDerivs(origin, uv, 1, derivatives);
  direction = alongV ? derivatives[1] : derivatives[0];
}

}  // namespace

KvGeCurve3d* kvgeMakeLinearCurve3d(const KvGePoint3d& origin, const KvGeVector3d& direction,
                                   const KvGeParamInterval& interval) {
  return makeLinear<KvGeLineSeg3d, KvGeRay3d, KvGeLine3d, KvGeCurve3d>(origin, direction,
                                                                        interval);
}

KvGeCurve2d* kvgeMakeLinearCurve2d(const KvGePoint2d& origin, const KvGeVector2d& direction,
                                   const KvGeParamInterval& interval) {
  return makeLinear<KvGeLineSeg2d, KvGeRay2d, KvGeLine2d, KvGeCurve2d>(origin, direction,
                                                                        interval);
}

KvGeLineSeg3d* kvgeMakeLinearCurveThroughPoints3d(const KvGePoint3d& p0, const KvGePoint3d& p1,
                                                  double t0, double t1) {
  const KvGeVector3d direction = (p1 - p0) * (1.0 / (t1 - t0));
  auto segment = std::make_unique<KvGeLineSeg3d>(p0 - direction * t0, direction);
  const double bounds[2] = {t0, t1};
  segment->setInterval(kvgeIntervalFromBounds(bounds));
  return segment.release();
}

KvGeLineSeg2d* kvgeMakeLinearCurveThroughPoints2d(const KvGePoint2d& p0, const KvGePoint2d& p1,
                                                  double t0, double t1) {
  const KvGeVector2d direction = (p1 - p0) * (1.0 / (t1 - t0));
  auto segment = std::make_unique<KvGeLineSeg2d>(p0 - direction * t0, direction);
  const double bounds[2] = {t0, t1};
  segment->setInterval(kvgeIntervalFromBounds(bounds));
  return segment.release();
}

KvGeLineSeg3d* kvgeMakeSurfaceIsoLineSegment(const KvGeSurface& surface, bool alongV, double value,
                                             const KvGeParamInterval& interval) {
  KvGePoint3d origin;
  KvGeVector3d direction;
  isoLineFrame(surface, alongV, value, origin, direction);
  auto segment = std::make_unique<KvGeLineSeg3d>(origin, direction);
  segment->setInterval(interval);
  return segment.release();
}

KvGeLine3d* kvgeMakeSurfaceIsoLine(const KvGeSurface& surface, bool alongV, double value) {
  KvGePoint3d origin;
  KvGeVector3d direction;
  isoLineFrame(surface, alongV, value, origin, direction);
  return new KvGeLine3d(origin, direction);
}
