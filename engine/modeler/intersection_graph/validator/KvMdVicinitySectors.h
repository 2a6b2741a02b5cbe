#ifndef KV_MD_VICINITY_SECTORS_H
#define KV_MD_VICINITY_SECTORS_H

// A side's topology near one point of an intersection graph, linearised: the angular sectors
// that the faces meeting at the point cover in their tangent planes there, and where two
// sectors of the two sides cross. The graph validator's vicinity check predicts from them the
// directions in which intersection curves must leave the point.

#include <cstdint>

#include "KvArray.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"

class KvMdCoedge;
class KvMdFace;
class KvMdIntersectionCurve;
class KvMdIntersectionPoint;
class KvMdTopology;

// One angular sector of a face at the apex: sweep radians counter-clockwise about normal from
// start (a unit vector in the tangent plane; zero for a full disc made without one). A sweep of
// about 0 is a single ray.
struct KvMdVicinitySector {
  KvMdFace* face = nullptr;
  KvGePoint3d apex;
  KvGeVector3d normal;
  bool fullCircle = false;
  KvGeVector3d start;
  double sweep = 0.0;

  // Whether v, perpendicular to the normal within tol, lies in the sector (tol.equalVector is the
  // angle tolerance); onBoundary tells that it lies on one of the two bounding rays.
  bool contains(const KvGeVector3d& v, const KvGeTolerance& tol, bool& onBoundary) const;
};

// A coedge at a vertex, while a face's sectors there are built.
struct KvMdVertexRay {
  KvMdCoedge* coedge = nullptr;
  KvGeVector3d direction;
  bool incoming = false;
  double angle = 0.0;
};

// The unit vector of v less its part along the unit n.
KvGeVector3d kvmdProjectOntoPlane(const KvGeVector3d& v, const KvGeVector3d& n);
// The surface normal at the point's parameters on the face's surface, negated for a reversed
// face.
KvGeVector3d kvmdFaceNormalAtPoint(const KvMdFace& face, const KvGePoint3d& point,
                                   const KvGeTolerance& tol);
// The direction in which the coedge leaves (atStart) or reaches its vertex, pointing away from
// the vertex, projected into the plane of n.
KvGeVector3d kvmdCoedgeDirectionAtVertex(const KvMdCoedge& coedge, bool atStart,
                                         const KvGeVector3d& n);

// The directions along the line where the two sectors' planes meet that both sectors contain
// (or the ray one sector's ray shares with the other), with whether each lies on a sector's
// boundary. tangent is set, with the answer false, when the two normals are parallel.
bool kvmdIntersectSectors(const KvMdVicinitySector& a, const KvMdVicinitySector& b,
                          const KvGeTolerance& tol, KvArray<KvGeVector3d>& directions,
                          KvArray<bool>& onBoundary, bool& tangent);

// The sectors of side 0 and side 1 at the point, from each side's generator: a face gives a
// full disc, an edge a half disc on each of its faces per coedge, a vertex the sectors between
// the coedges of each face around it. False (the point cannot be linearised) for an edge or a
// vertex without faces, a vertex at a singular point of a face's surface, rays that do not
// alternate between leaving and reaching the vertex, a face around the vertex that no coedge
// leaves it in, an edge without a curve or a face without a surface, and generators of other
// kinds.
bool collectVicinitySectors(const KvMdIntersectionPoint& point,
                            KvArray<KvMdVicinitySector>& sectors0,
                            KvArray<KvMdVicinitySector>& sectors1, const KvGeTolerance& tol);

// The unit directions in which the curve leaves the point: at its start, at its end, or both
// (start first) for a curve closed at the point. None for a curve without a 3D curve.
KvArray<KvGeVector3d> curveDirectionsAtPoint(const KvMdIntersectionCurve& curve,
                                             const KvMdIntersectionPoint& point);

// Whether the element's generators lie on the faces: a face generator is the face, an edge
// generator has it among its faces (an edge without faces only a null face), a vertex always.
bool kvmdElementOnFacePair(const KvMdIntersectionCurve& curve, const KvMdFace* f0,
                           const KvMdFace* f1);
// The faces of a side's generator: itself for a face, the edge's faces, none for a vertex.
KvArray<KvMdFace*> kvmdGeneratorFaces(const KvMdIntersectionCurve& curve, int32_t side);

#endif  // KV_MD_VICINITY_SECTORS_H
