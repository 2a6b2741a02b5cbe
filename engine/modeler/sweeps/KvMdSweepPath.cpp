#include "KvMdSweepPath.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "KvError.h"
#include "KvGeCurve3d.h"
#include "KvGeExtents3d.h"
#include "KvGeParamInterval.h"
#include "KvGePlanarity.h"
#include "KvGePlane.h"
#include "KvMdSweepUtilities.h"

KvMdSweepPath::KvMdSweepPath(const KvArray<KvGeCurve3d*>& curves, double contourRadius,
                             double jointRadius, const KvGeTolerance& tol)
    : KvMdCurveChain(curves, tol, true, true),
      m_pathTol(tol),
      m_contourRadius(contourRadius),
      m_jointRadius(jointRadius) {
  m_joints.resize(curvesCount(), KvMdSweepJoint{});
  computeJoints();
  m_pathClosed = kvmdCurveEndPoint(*m_curves[0], false)
                     .distanceTo(kvmdCurveEndPoint(*m_curves[curvesCount() - 1], true)) <=
                 m_pathTol.equalPoint;
}

void KvMdSweepPath::computeJoints() {
  const int32_t n = curvesCount();
  if (m_joints.length() != n) m_joints.resize(n, KvMdSweepJoint{});
  for (int32_t i = 0; i < n; ++i) {
    const KvGeVector3d t0 = kvmdCurveEndTangent(*m_curves[i], true);
    const KvGeVector3d t1 = kvmdCurveEndTangent(*m_curves[(i + 1) % n], false);
    const double theta = t0.angleBetween(t1);
    const double gap =
        std::sqrt((1.0 - std::fabs(std::cos(theta))) * 2.0 * m_jointRadius * m_jointRadius);
    if (m_pathTol.equalPoint < gap && gap < 1e-7) m_pathTol.equalPoint = 1e-7;
    KvMdSweepJoint& joint = m_joints.writableAt(i);
    joint.gap = gap;
    joint.isGap = !(gap < m_pathTol.equalPoint);
    joint.hasCaps = false;
  }
}

bool KvMdSweepPath::isJointConnected(int32_t i) const {
  const int32_t n = curvesCount();
  const KvGeCurve3d* curve = getCurve(i);
  return kvmdCurveEndPoint(*curve, true)
             .distanceTo(kvmdCurveEndPoint(*getCurve((i + 1) % n), false)) < m_pathTol.equalPoint;
}

KvGePlane KvMdSweepPath::bisectorPlane(int32_t i) const {
  const int32_t n = curvesCount();
  const KvGeCurve3d& curve = *getCurve(i);
  const KvGeCurve3d& next = *getCurve((i + 1) % n);
  const std::unique_ptr<KvGePlane> made =
      kvmdBisectorPlane(kvmdCurveEndTangent(curve, true), kvmdCurveEndTangent(next, false),
                        kvmdCurveEndPoint(curve, true), m_pathTol);
  KvGePlane plane(*made);
  const double r = 20.0 * m_contourRadius;
  plane.setEnvelope(KvGeParamInterval(-r, r, 1e-10), KvGeParamInterval(-r, r, 1e-10));
  return plane;
}

double kvmdContourRadius(const KvArray<KvArray<KvGeCurve3d*>>& lists, const KvGePoint3d& origin) {
  double radius = 0.0;
  for (const KvArray<KvGeCurve3d*>& list : lists) {
    for (const KvGeCurve3d* curve : list) {
      // A hole in the caller's contours is bad input, refused like the chains refuse it.
      if (!curve) throw KvError(eInvalidInput);
      const KvGeExtents3d box = curve->calcExtents();
      const KvGePoint3d centre((box.minPoint.x + box.maxPoint.x) * 0.5,
                               (box.minPoint.y + box.maxPoint.y) * 0.5,
                               (box.minPoint.z + box.maxPoint.z) * 0.5);
      const double diagonal = box.minPoint.distanceTo(box.maxPoint);
      radius = std::max(radius, centre.distanceTo(origin) + diagonal * 0.5);
    }
  }
  return radius;
}

double kvmdJointRadius(const KvArray<KvArray<KvGeCurve3d*>>& lists, const KvGePoint3d& origin,
                       const KvGePlane* plane) {
  const double radius = kvmdContourRadius(lists, origin);
  if (!plane) return radius;
  double nearest = std::numeric_limits<double>::infinity();
  for (const KvArray<KvGeCurve3d*>& list : lists) {
    for (const KvGeCurve3d* curve : list) {
      for (const bool atEnd : {false, true}) {
        const KvGePoint3d point = kvmdCurveEndPoint(*curve, atEnd);
        nearest = std::min(nearest, point.distanceTo(plane->closestPointTo(point)));
      }
    }
  }
  return std::isinf(nearest) ? radius : radius - nearest;
}

std::unique_ptr<KvGePlane> kvmdPathPlane(const KvArray<KvGeCurve3d*>& curves,
                                         const KvGeTolerance& tol) {
  if (curves.isEmpty()) throw KvError_InvalidIndex();
  for (const KvGeCurve3d* curve : curves)
    if (!curve) throw KvError(eInvalidInput);
  auto plane = std::make_unique<KvGePlane>();
  // A plane fitted through sample points of the curves says nothing of the rest of each curve,
  // and a path may start flat and leave the plane later: every curve is checked against it.
  if (kvgeCurvesArePlanar(curves.data(), curves.length(), *plane, tol, true) != KvGe::kOk)
    return nullptr;
  return plane;
}
