// The sweep's path: the chain of path curves with what the sweep derives from it once, the
// path tolerance, the radii of the contours about their origin and one record per joint.
#ifndef KV_MD_SWEEP_PATH_H
#define KV_MD_SWEEP_PATH_H

#include <cstdint>
#include <memory>

#include "KvArray.h"
#include "KvGeTolerance.h"
#include "KvMdCurveChain.h"

class KvGeCurve3d;
class KvGePlane;
class KvGePoint3d;

// The joint between path curve i and curve (i + 1) mod n.
struct KvMdSweepJoint {
  // How far the contour's corners move apart at the joint.
  double gap = 0.0;
  // gap is not below the path's equal-point value.
  bool isGap = false;
  // The two sections at the joint get caps of their own instead of sharing their boundary.
  bool hasCaps = false;
};

struct KvMdSweepPath : KvMdCurveChain {
  // Starts as the operation's tolerance; computeJoints may raise its equal-point value, while
  // the chain's own tolerance keeps the value it was built with.
  KvGeTolerance m_pathTol{1e-10, 1e-10};
  double m_contourRadius = 0.0;
  // The contour radius less the contours' distance from the path plane.
  double m_jointRadius = 0.0;
  // The path ends where it starts (distance not above m_pathTol's point value).
  bool m_pathClosed = false;
  KvArray<KvMdSweepJoint> m_joints;

  KvMdSweepPath() = default;
  // The path holds its own copies of the curves, composites and 3D polylines split.
  // KvError_InvalidIndex for an empty path.
  KvMdSweepPath(const KvArray<KvGeCurve3d*>& curves, double contourRadius, double jointRadius,
                const KvGeTolerance& tol);

  // The gap at every joint from the angle between the tangents there. A gap between the
  // equal-point value and 1e-7 raises that value to 1e-7: such a gap is noise of the path's
  // construction, not a corner, and later joints are judged with the raised value.
  void computeJoints();
  // Curve i ends strictly within m_pathTol's point value of the start of curve (i + 1) mod n.
  bool isJointConnected(int32_t i) const;
  // The plane halving the joint after curve i, its box bounded to [-20 R, 20 R] in u and v
  // (R the contour radius).
  KvGePlane bisectorPlane(int32_t i) const;
};

// The largest |c - origin| + d / 2 over every curve of the lists, c the centre and d the
// diagonal of the curve's box; 0 without curves. KvError eInvalidInput for a null curve.
double kvmdContourRadius(const KvArray<KvArray<KvGeCurve3d*>>& lists, const KvGePoint3d& origin);
// kvmdContourRadius less the smallest distance of a contour curve's end point from the plane;
// the contour radius itself without a plane or without curves.
double kvmdJointRadius(const KvArray<KvArray<KvGeCurve3d*>>& lists, const KvGePoint3d& origin,
                       const KvGePlane* plane);
// The plane of all path curves when they are coplanar, else null. KvError_InvalidIndex for no
// curves, eInvalidInput for a null one.
std::unique_ptr<KvGePlane> kvmdPathPlane(const KvArray<KvGeCurve3d*>& curves,
                                         const KvGeTolerance& tol);

#endif  // KV_MD_SWEEP_PATH_H
