#ifndef KV_MD_FACE_QUERIES_H
#define KV_MD_FACE_QUERIES_H

// Small geometric questions about one face or edge that the booleans and the repairs ask again
// and again: where a face is cut by a surface through a point, whether a point is inside a face,
// a point inside a face, the plane across an edge at its middle, and whether two edges run
// opposite ways. Every face query brings the face's region data up to date first.

#include "KvGeInnerPointGenerator.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"

class KvGeCurve3d;
class KvGePlane;
class KvGeSurface;
class KvMdEdge;
class KvMdFace;

// A curve where the surface (over its envelope) cuts the face that begins or ends at the point,
// from the cut restricted to the face; failing that, the unrestricted cut trimmed at the point
// to the side that enters the face. Null when the surfaces do not meet in a curve, for a null
// face and when the cut cannot be computed. The caller owns the curve.
KvGeCurve3d* kvmdFaceSectionThroughPoint(KvMdFace* face, const KvGeSurface& surface,
                                         const KvGePoint3d& point, const KvGeTolerance& tol);
// The point lies on the face's surface within tol and strictly inside the face; a point on the
// boundary is not inside.
bool kvmdPointInFace(const KvGePoint3d& point, double tol, KvMdFace* face);
// The inner-point generator's answer over the face's region, with tol and the default tolerance.
// eGeneralModelingFailure "NULL face" for a null face.
bool kvmdFaceInnerPoint(KvMdFace* face, KvGePoint2d& uv, KvGeInnerPointGenerator::AcceptFunc accept,
                        void* data, const KvGeTolerance& tol);
// Through the edge's middle, normal against its direction there. The caller owns the plane.
KvGePlane* kvmdEdgePlaneAtMidpoint(const KvMdEdge& edge);
// Open edges: their ends pair up better crossed than straight. Closed edges: their directions
// at the upper ends of their domains point against each other. False when a value is NaN.
bool kvmdEdgesRunOpposite(const KvMdEdge& edge, const KvMdEdge& other);

// Whether the face leaves the point at the middle of the other body's edge into that body: the
// direction in which the face runs away from its own edge through that point is placed among the
// other edge's faces ordered around the edge, and the face it follows tells which side is
// material. False, inside untouched, when the face has no edge through the point, the other
// edge has no face, a normal or tangent vanishes, or the face's direction runs along one of the
// other faces (a coincident face decides nothing).
bool kvmdClassifyFaceAtEdge(KvMdFace* face, const KvMdEdge* otherEdge, const KvGeTolerance& tol,
                            bool& inside);

#endif  // KV_MD_FACE_QUERIES_H
