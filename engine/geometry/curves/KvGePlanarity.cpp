#include "KvGePlanarity.h"

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCircArc3dImpl.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEllipArc3dImpl.h"
#include "KvGeEntityKind.h"
#include "KvGeLine3d.h"
#include "KvGeLine3dImpl.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbCurve3dImpl.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"
#include "KvRaise.h"

KvGe::ErrorCondition kvgeFitPlane(const KvGePoint3d* points, int32_t count, KvGePlane& plane,
                                  const KvGeTolerance& tol, bool checkAll) {
  if (points == nullptr || count <= 0) return KvGe::kDegenerateGeometry;
  // The first point to reach an extreme keeps it.
  int32_t lowest[3] = {0, 0, 0}, highest[3] = {0, 0, 0};
  for (int32_t i = 1; i < count; ++i)
    for (int axis = 0; axis < 3; ++axis) {
      if (points[i][axis] < points[lowest[axis]][axis]) lowest[axis] = i;
      if (points[i][axis] > points[highest[axis]][axis]) highest[axis] = i;
    }
  double extent[3];
  for (int axis = 0; axis < 3; ++axis)
    extent[axis] = points[highest[axis]][axis] - points[lowest[axis]][axis];
  // Ties go to the later axis.
  const int axis = extent[0] > extent[1] && extent[0] > extent[2] ? 0
                   : extent[1] > extent[2]                        ? 1
                                                                  : 2;
  const KvGePoint3d& a = points[lowest[axis]];
  const KvGePoint3d& b = points[highest[axis]];
  if (a.isEqualTo(b)) return KvGe::kSingularPoint;
  const KvGeVector3d d = b - a;
  KvGeVector3d farthest;
  double largest = -1.0;
  for (int32_t i = 0; i < count; ++i) {
    const KvGeVector3d c = d.cross(points[i] - a);
    if (c.lengthSqrd() > largest) {
      largest = c.lengthSqrd();
      farthest = c;
    }
  }
  // Every point within tol.equalPoint of the line AB.
  if (largest <= d.lengthSqrd() * tol.equalPoint * tol.equalPoint) return KvGe::kDegenerateGeometry;
  const double t = d.length() * tol.equalPoint;
  const KvGeVector3d normal = farthest.unitCopy(KvGeTolerance{t, t});
  plane.set(a + (b - a) * 0.5, normal);
  if (checkAll)
    for (int32_t i = 0; i < count; ++i)
      if (!plane.isOnPlane(points[i], tol)) return KvGe::kNonCoplanarGeometry;
  return KvGe::kOk;
}

KvGe::ErrorCondition kvgeFitPlaneToArray(const KvArray<KvGePoint3d>& points, KvGePlane& plane,
                                         const KvGeTolerance& tol, bool checkAll) {
  return kvgeFitPlane(points.data(), points.length(), plane, tol, checkAll);
}

KvGe::ErrorCondition kvgeNormalOfPoints(const KvGePoint3d* points, int32_t count,
                                        KvGeVector3d* normal, const KvGeTolerance& tol) {
  KvGePlane plane;
  const KvGe::ErrorCondition status = kvgeFitPlane(points, count, plane, tol, true);
  if (status != KvGe::kOk) return status;
  KvGeVector3d unit = plane.unitNormal();
  const KvGeVector3d zAxis(0.0, 0.0, 1.0);
  if (unit.equalsComponentwise(zAxis, tol.equalVector)) unit = zAxis;
  if (normal != nullptr) *normal = unit;
  return KvGe::kOk;
}

KvGe::ErrorCondition kvgeNormalOfPointArray(const KvArray<KvGePoint3d>& points,
                                            KvGeVector3d& normal, const KvGeTolerance& tol) {
  return kvgeNormalOfPoints(points.data(), points.length(), &normal, tol);
}

KvGeVector3d kvgeNewellSum(const KvGePoint3d* points, int32_t count) {
  KvGeVector3d sum(0.0, 0.0, 0.0);
  for (int32_t i = 0; i < count; ++i) {
    const KvGePoint3d& a = points[i];
    const KvGePoint3d& b = points[(i + 1) % count];
    sum.x += (a.y - b.y) * (a.z + b.z);
    sum.y += (a.z - b.z) * (a.x + b.x);
    sum.z += (a.x - b.x) * (a.y + b.y);
  }
  return sum;
}

KvGe::ErrorCondition kvgeCurvesLieInPlane(const KvGeCurve3d* const* curves, int32_t count,
                                          const KvGePlane& plane, const KvGeTolerance& tol) {
  const KvGeVector3d planeNormal = plane.unitNormal();
  for (int32_t i = 0; i < count; ++i) {
    const KvGeCurve3d* curve = curves[i];
    if (curve == nullptr) continue;
    KvGe::ErrorCondition status = KvGe::kOk;
    bool lies = true;
    switch (curve->kind()) {
      // The curve may be a plain KvGeCurve3d holding one of these implementations, so the data
      // are read from the implementation, never by casting the public object.
      case kCircArc3d: {
        const auto* arc = curve->implOfKind<KvGeCircArc3dImpl>(kCircArc3d);
        lies = plane.isOnPlane(arc->center(), tol) &&
               arc->normal().parallelWithin(planeNormal, tol, status);
        break;
      }
      case kEllipArc3d: {
        const auto* arc = curve->implOfKind<KvGeEllipArc3dImpl>(kEllipArc3d);
        lies = plane.isOnPlane(arc->center(), tol) &&
               arc->normal().parallelWithin(planeNormal, tol, status);
        break;
      }
      case kLineSeg3d: {
        const auto* segment = curve->implOfKind<KvGeLineSeg3dImpl>(kLineSeg3d);
        lies = plane.isOnPlane(segment->pointAtStart(), tol) &&
               plane.isOnPlane(segment->pointAtEnd(), tol);
        break;
      }
      case kNurbCurve3d: {
        const auto* nurb = curve->implOfKind<KvGeNurbCurve3dImpl>(kNurbCurve3d);
        nurb->makeCurrent();
        for (int32_t k = 0; lies && k < nurb->controlPoints_.length(); ++k)
          lies = plane.isOnPlane(nurb->controlPoints_[k], tol);
        break;
      }
      default:
        break;
    }
    if (!lies) return KvGe::kNonCoplanarGeometry;
  }
  return KvGe::kOk;
}

KvGe::ErrorCondition kvgePlaneOfCurves(const KvGeCurve3d* const* curves, int32_t count,
                                       KvGePlane& plane, const KvGeTolerance& tol, bool check) {
  KvArray<KvGePoint3d> samples = KvArray<KvGePoint3d>::constructWithCapacity(count > 0 ? count : 0);
  for (int32_t i = 0; i < count; ++i) {
    const KvGeCurve3d* curve = curves[i];
    if (curve == nullptr) continue;
    KvArray<KvGePoint3d> points;
    switch (curve->kind()) {
      case kCircArc3d:
      case kEllipArc3d:
        curve->getSamplePoints(4, points);
        break;
      case kNurbCurve3d:
        curve->getSamplePoints(10, points);
        break;
      default: {
        KvGeParamInterval interval;
        KvGePoint3d start, end;
        curve->getInterval(interval, start, end);
        if (interval.boundedBelow) points.append(start);
        // The end is the next curve's start in a closed chain; where the chain is open it is a
        // point of its own, without which two segments would give two points and no plane.
        if (interval.boundedAbove && count > 1) {
          const KvGeCurve3d* next = curves[(i + 1) % count];
          KvGePoint3d nextStart;
          if (!next || !next->hasStartPoint(nextStart) || !nextStart.isEqualTo(end, tol))
            points.append(end);
        }
        break;
      }
    }
    for (int32_t k = 0; k < points.length(); ++k)
      samples.append(points[k]);
  }
  const KvGe::ErrorCondition status = kvgeFitPlaneToArray(samples, plane, tol, check);
  if (status != KvGe::kOk) return status;
  // The samples measured in the plane's own coordinates: the plane is turned over when they run
  // clockwise there.
  KvGePoint3d origin;
  KvGeVector3d u, v;
  plane.getUnitAxes(origin, u, v);
  KvArray<KvGePoint3d> inPlane = KvArray<KvGePoint3d>::constructWithCapacity(samples.length());
  for (int32_t k = 0; k < samples.length(); ++k) {
    const KvGeVector3d offset = samples[k] - origin;
    inPlane.append(KvGePoint3d(offset.dotProduct(u), offset.dotProduct(v), 0.0));
  }
  if (kvgePolygonCrossSum(inPlane) < 0.0) plane.set(origin, u, -v);
  return KvGe::kOk;
}

KvGe::ErrorCondition kvgeCurvesArePlanar(const KvGeCurve3d* const* curves, int32_t count,
                                         KvGePlane& plane, const KvGeTolerance& tol, bool check) {
  if (curves == nullptr) return KvGe::kDegenerateGeometry;
  const KvGe::ErrorCondition status = kvgePlaneOfCurves(curves, count, plane, tol, check);
  if (status != KvGe::kOk || !check) return status;
  return kvgeCurvesLieInPlane(curves, count, plane, tol);
}

double kvgeTetrahedronVolume(const KvGePoint3d& p0, const KvGePoint3d& p1, const KvGePoint3d& p2,
                             const KvGePoint3d* origin) {
  const KvGePoint3d o = origin != nullptr ? *origin : KvGePoint3d();
  const KvGeVector3d a = p0 - o, b = p1 - o, c = p2 - o;
  return a.dotProduct(b.cross(c)) / 6.0;
}

KvGe::ErrorCondition kvgeMeshVolume(const KvArray<KvGePoint3d>& triangles, double& volume,
                                    const KvGePoint3d* origin) {
  volume = 0.0;
  const int32_t n = triangles.length();
  if (n == 0 || n % 3 != 0) return KvGe::kDegenerateGeometry;
  for (int32_t i = 0; i < n; i += 3)
    volume += kvgeTetrahedronVolume(triangles[i], triangles[i + 1], triangles[i + 2], origin);
  return KvGe::kOk;
}

namespace {

template <class Point>
double crossSum(const KvArray<Point>& points, bool close) {
  const int32_t n = points.length();
  if (n == 0) kvrxThrowInvalidIndex();
  double sum = 0.0;
  for (int32_t i = 0; i + 1 < n; ++i)
    sum += points[i].x * points[i + 1].y - points[i + 1].x * points[i].y;
  if (close) sum += points[n - 1].x * points[0].y - points[0].x * points[n - 1].y;
  return sum;
}

}  // namespace

double kvgeClosedPolygonCrossSum(const KvArray<KvGePoint2d>& points) {
  return crossSum(points, true);
}

double kvgePolygonCrossSum(const KvArray<KvGePoint3d>& points) {
  const int32_t n = points.length();
  return crossSum(points, n == 0 || !points[0].isEqualTo(points[n - 1]));
}
