// Small geometric routines the sweep's input checks, sections and joints and the side-face
// builders share. None keeps state. Tolerances are {equal-vector, equal-point} pairs; an
// unbounded end of a curve's interval has the origin as its point.
#ifndef KV_MD_SWEEP_UTILITIES_H
#define KV_MD_SWEEP_UTILITIES_H

#include <memory>
#include <vector>

#include "KvArray.h"
#include "KvGeMatrix3d.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"

class KvGeCurve3d;
class KvGePlane;
class KvGeSurface;

// The point at the lower (atEnd false) or upper (atEnd true) end of the curve's interval.
KvGePoint3d kvmdCurveEndPoint(const KvGeCurve3d& curve, bool atEnd);
// The unit first derivative at that end; a zero derivative raises the kernel's error for a
// vector that cannot be made unit.
KvGeVector3d kvmdCurveEndTangent(const KvGeCurve3d& curve, bool atEnd);

// The plane through the joint point that halves the angle between the end tangent t0 of one
// curve and the start tangent t1 of the next: its normal is t0 + t1, or t0 when the two are
// opposite; the default plane when either tangent is no longer than tol's vector value. The
// caller bounds the plane's parameter box.
std::unique_ptr<KvGePlane> kvmdBisectorPlane(const KvGeVector3d& t0, const KvGeVector3d& t1,
                                             const KvGePoint3d& point, const KvGeTolerance& tol);

// Both interval ends agree within tol's point value; an unbounded end counts as -1e100 below or
// 1e100 above.
bool kvmdSameParamRange(const KvGeCurve3d& c1, const KvGeCurve3d& c2, const KvGeTolerance& tol);

// The unit sum of the surface's unit normals at the parameters of each curve's mid-interval
// point, over every curve of every list.
KvGeVector3d kvmdAverageSurfaceNormal(const KvArray<KvArray<KvGeCurve3d*>>& lists,
                                      const KvGeSurface& surface, const KvGeTolerance& tol);

// Transforms every curve in place.
void kvmdTransformCurves(const KvGeMatrix3d& matrix, const KvArray<KvGeCurve3d*>& curves);

// The path cut at the origin point into the part behind it (curves reversed, nearest first)
// and the part ahead of it; every curve is a new copy the caller owns.
struct KvMdSplitPath {
  std::vector<std::unique_ptr<KvGeCurve3d>> backward;
  std::vector<std::unique_ptr<KvGeCurve3d>> forward;
};
// The first curve that starts or ends at the origin (distance strictly below tol's point value)
// or passes through it decides the cut; both parts are empty when none does. KvError
// eInvalidInput "Not correct reverseParam for Curve", "split curves return NULL" or "not correct
// split curves" when the curve kernel's reversal or split does not give what it must.
KvMdSplitPath kvmdSplitPathAtOrigin(const KvArray<KvGeCurve3d*>& path, const KvGePoint3d& origin,
                                    const KvGeTolerance& tol);

// The transform that carries the sweep frame from the start of the first path curve to the end
// of the last: the frame transport along each curve, with the rotation about the tangents'
// common normal at every joint whose tangents differ in direction.
KvGeMatrix3d kvmdPathTransport(const KvArray<KvGeCurve3d*>& path, const KvGeTolerance& tol);

#endif  // KV_MD_SWEEP_UTILITIES_H
