#ifndef KV_GI_DG_CURVE_OPS_H
#define KV_GI_DG_CURVE_OPS_H

#include <memory>

#include "KvArray.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

class KvGeCurve3d;

// The geometric helpers of complex linetypes: sideways offsets in the linetype's plane, chord
// distances along curves and the ends of clipped dashes. Lengths compare with 1e-10.

// The unit direction p0 -> p1 turned a quarter turn about n (the left side seen along n).
KvGeVector3d kvgiDgSidePerpendicular(const KvGePoint3d& p0, const KvGePoint3d& p1,
                                     const KvGeVector3d& n);
// The offset direction at a joint, scaled so that both sides keep their distance; the zero
// vector where the joint is too sharp (sine below 0.05) or the incoming segment has no length.
KvGeVector3d kvgiDgMiterVector(const KvGeVector3d& u1, const KvGeVector3d& u2,
                               const KvGeVector3d& n, const KvGeVector3d& d);
KvGeVector3d kvgiDgUnitDirection(const KvGeVector3d& direction, const KvGeVector3d& fallback,
                                 const KvGeVector3d& n);
bool kvgiDgBisector(const KvGeVector3d& u, const KvGeVector3d& v, KvGeVector3d& out);
// The bisector at the vertex after the segment holding param, the point being on that segment.
bool kvgiDgVertexBisector(const KvGeCurve3d& polyline, KvGeVector3d& out, const KvGePoint3d& point,
                          double param);
KvGeVector3d kvgiDgScaledDirection(const KvGeVector3d& direction, double length);

bool kvgiDgSphereLineRoots(const KvGePoint3d& c, double r, const KvGePoint3d& p0,
                           const KvGePoint3d& p1, KvGeVector3d& d, double& t1, double& t2);
bool kvgiDgSphereSegmentHit(const KvGePoint3d& c, double r, const KvGePoint3d& p0,
                            const KvGePoint3d& p1, KvGePoint3d& point, double& distance);

// The first parameter after u0 whose point is the straight distance chord away from the point
// at u0. A result beyond the curve's interval means past its end. lengthTol is the sampling
// deviation for curves that are searched through samples.
double kvgiDgParamAtChord(const KvGeCurve3d& curve, double u0, double chord, double lengthTol);

void kvgiDgOffsetPolylineVertices(const KvArray<KvGePoint3d>& vertices, KvArray<KvGePoint3d>& out,
                                  const KvGeVector3d& n, double distance);
void kvgiDgOffsetPolylineVertices(const KvGeCurve3d& polyline, KvArray<KvGePoint3d>& out,
                                  const KvGeVector3d& n, double distance);
// A copy of a circular or elliptical arc with its radii moved by distance to the side that n
// names (positive: the left of the direction of travel). Other curves leave out unchanged and
// return false.
bool kvgiDgOffsetArc(const KvGeCurve3d& arc, std::shared_ptr<KvGeCurve3d>& out,
                     const KvGeVector3d& n, double distance);

// Normalises the clips of a dash from fromParam to toParam visible only after *startClip and
// before *endClip: a clip at the dash's own end is merged and cleared (set to null); false when
// nothing visible remains.
bool kvgiDgTrimToPending(const double*& startClip, double& fromParam, double& toParam,
                         const KvGeCurve3d& curve, const double*& endClip);

// The clip-end step of a clipped dash: points and params cover the visible range (from
// *startClip, else fromParam, to *endClip, else toParam); they are extended straight along the
// curve's tangents at the clips to the full dash range. A rigid stroke's clip points give way to
// the extended ends. The tangents at the clips are left in endTangent and startTangent, the
// curve's points at the clips in endPoint and startPoint (each optional).
void kvgiDgExtendDashEnds(bool rigid, KvArray<KvGeVector3d>& endTangent,
                          KvArray<KvGeVector3d>& startTangent, const double* endClip,
                          const double* startClip, double fromParam, double toParam,
                          const KvGeCurve3d& curve, KvArray<KvGePoint3d>& points,
                          KvArray<double>& params, KvGePoint3d* endPoint = nullptr,
                          KvGePoint3d* startPoint = nullptr);

void kvgiDgRemoveDuplicatePoints(KvArray<KvGePoint3d>& points, KvArray<double>& params);
// Parameters rewritten as chord-length positions from 0, unless curveKind is a polyline's.
void kvgiDgChordParameters(int32_t curveKind, const KvArray<KvGePoint3d>& points,
                           KvArray<double>& params);

#endif  // KV_GI_DG_CURVE_OPS_H
