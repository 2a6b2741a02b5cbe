#ifndef KV_GE_LOOP_ORIENTATION_H
#define KV_GE_LOOP_ORIENTATION_H

// Which way edges and loops of a face run on its surface, judged from their parameter-space
// curves.

#include <cstdint>
#include <vector>

#include "KvGeTolerance.h"
#include "KvResult.h"

class KvGeCurve2d;
class KvGeCurve3d;
class KvGeSurface;

// One edge of a loop: its parameter-space curve (null: made from the matching 3D curve when
// needed) and whether the loop runs along it backwards.
struct KvGeLoopEntry {
  const KvGeCurve2d* paramCurve = nullptr;
  bool reversed = false;
};

// A loop of a face: its entries, the 3D curve of each entry at the same index (may be null where
// the entry has a parameter-space curve), the orientation the caller expects of an outer loop
// and the face's surface. Everything is referred to, not owned.
struct KvGeLoopOnSurface {
  std::vector<KvGeLoopEntry> entries;
  std::vector<const KvGeCurve3d*> curves;
  bool expectedOrientation = false;
  const KvGeSurface* surface = nullptr;
};

// Whether the edge curve and its parameter-space curve on the surface run the same way:
// sameDirection (false first) is set when the unit tangents at two inner points of the edge
// agree (cosine above 0.5 at both), left false when they disagree (below -0.5 at both). eNullPtr
// for a missing argument; eInvalidInput when the edge is not bounded on both sides, no pair of
// inner points with usable tangents is found, or the tangents neither agree nor disagree.
KvResult kvgeEdgeMatchesParamCurve(const KvGeSurface* surface, const KvGeCurve3d* edge,
                                   const KvGeCurve2d* paramCurve, bool& sameDirection,
                                   const KvGeTolerance& tol = kvgeDefaultTolerance);

// 1 when the loop runs around its inside the way the expected orientation and the surface's
// parameter orientation make an outer loop, 0 when the other way or when the surface is closed
// in u or v (where a parameter-space polygon says nothing), 2 when no entry gives sample points.
// tol is a length: the polygon's doubled area must exceed tol * tol.
int32_t kvgeLoopIsOuter(const KvGeLoopOnSurface& loop, double tol);

#endif  // KV_GE_LOOP_ORIENTATION_H
