#ifndef KV_GE_PIECE_HULL_TESTS_H
#define KV_GE_PIECE_HULL_TESTS_H

// The tests by which the subdivision searches drop a pair of pieces early: a plane that
// separates their control polygons (nets), whose convex hulls enclose the pieces, proves they
// cannot meet; and the test that two curve pieces lie on each other. None of them raises on
// geometry: a polygon or net that cannot be built answers "may meet" (false), a failed
// projection "not coincident" (0). Polygons and nets sampled for exact pieces come from the
// allocator and go back to it; a cut piece's own control points are used in place.

#include <cstdint>

#include "KvGeTolerance.h"

class KvGeAllocator;
class KvGeCurve3d;
class KvGeCurvePiece;
class KvGeSurface;
class KvGeSurfacePiece;

// True when one of at most four axes (the chords' cross product, unless the ends of both lie in
// z = 0; each chord's normal towards the other's start; the shortest connection of their ends)
// separates the two polygons by more than tol.equalPoint.
bool kvgeCurveHullsSeparated(const KvGeCurvePiece& pieceA, const KvGeCurvePiece& pieceB,
                             const KvGeCurve3d& curveA, const KvGeCurve3d& curveB,
                             const KvGeTolerance& tol, KvGeAllocator& allocator);
// The same for two control nets along ten axes made of their normals and their mean u and v
// sides.
bool kvgeSurfaceHullsSeparated(const KvGeSurfacePiece& pieceA, const KvGeSurfacePiece& pieceB,
                               const KvGeSurface& surfaceA, const KvGeSurface& surfaceB,
                               const KvGeTolerance& tol, KvGeAllocator& allocator);
// True when an axis separates the curve piece's polygon from the surface piece's net by more
// than the tolerance: the net's mean normal, its sides across that normal, and the chord of the
// polygon crossed with the net's sides. A curve that runs beside a surface closer than the
// bounding boxes can tell (along a tangent contact) is dropped once the pieces are flat at the
// scale of the gap, instead of being subdivided to the boxes' scale. False when the polygon or the
// net cannot be built.
bool kvgeSurfaceCurveHullsSeparated(const KvGeSurfacePiece& surfacePiece,
                                    const KvGeCurvePiece& curvePiece, const KvGeCurve3d& curve,
                                    const KvGeSurface& surface, const KvGeTolerance& tol,
                                    KvGeAllocator& allocator);

// Whether the pieces lie on each other: 1 running the same way, -1 opposite ways, 0 not. With
// endTest the ends must match within tol.equalPoint in one of the two pairings first. Then n - 1
// (n at least 2) evenly spaced inner points of each piece must project onto the other within
// tol.equalPoint; the direction is the sign of the tangents' dot product of largest magnitude
// among projections that land within the other's interval widened by paramTolerance.
int32_t kvgeCurvePiecesCoincide(const KvGeCurvePiece& pieceA, const KvGeCurve3d& curveA,
                                const KvGeCurvePiece& pieceB, const KvGeCurve3d& curveB,
                                const KvGeTolerance& tol, double paramTolerance, int32_t n,
                                bool endTest);

#endif  // KV_GE_PIECE_HULL_TESTS_H
