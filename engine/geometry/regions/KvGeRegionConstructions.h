#ifndef KV_GE_REGION_CONSTRUCTIONS_H
#define KV_GE_REGION_CONSTRUCTIONS_H

// Regions made from other regions or from a surface. Each returns a new region owned by the
// caller, or null when nothing applies (null inputs, bad indices, unbounded boxes); errors the
// source region raises pass through, the partly built region released.

#include <cstdint>

#include "KvArray.h"
#include "KvGeTolerance.h"
#include "KvGeUvBox.h"

class KvGeRegion;
class KvGeRegionInterface;
class KvGeSurface;

// A full copy of any region (KvGeRegion::setFrom); null for a null source.
KvGeRegion* kvgeCopyRegion(const KvGeRegionInterface* source, bool copyGeometry);

// Loop `loop` of the source alone; reverse inverts its loop flag (the edges keep their order).
// Null for a null source or a loop index outside the source's loops.
KvGeRegion* kvgeRegionFromLoop(const KvGeRegionInterface* source, int32_t loop, bool reverse,
                               bool copyGeometry);

// The region of the surface's parameter box (its envelope when box is null) bounded by the four
// iso-lines, counter-clockwise in the parameter plane, clockwise and flagged reversed on a
// surface whose normal is flipped. An iso-line no longer than the point tolerance (a pole) is
// left out of the loop. Null for a null surface, a box not bounded on all four sides, or a
// surface that gives no iso-curve. The surface is borrowed; the curves are owned.
KvGeRegion* kvgeRegionFromSurfaceBox(const KvGeSurface* surface, const KvGeTolerance& tol,
                                     const KvGeUvBox* box);

// A copy of the source moved onto the surface: every edge's 3d curve projected into the
// surface's parameter plane, within tol or within the edge's own tolerance where the source
// gives a larger one. An edge without a 3d curve is first drawn on the source's surface from its
// parameter-space curve (the copy owns that curve). Null when the surface is null, the source is
// null, an edge has neither curve (or no 3d curve and the source no surface) or a projection
// fails. With takeOwnership the surface belongs to the result, and is
// deleted (once) whenever no result is returned.
KvGeRegion* kvgeRegionOnSurface(const KvGeRegionInterface* source, KvGeSurface* surface,
                                bool takeOwnership, const KvGeTolerance& tol);

// Whether every element of every inner array equals value (true for no elements).
template <class T>
bool kvgeAllNestedEqual(const KvArray<KvArray<T>>& nested, const T& value) {
  for (const KvArray<T>& inner : nested)
    for (const T& element : inner)
      if (!(element == value)) return false;
  return true;
}

#endif  // KV_GE_REGION_CONSTRUCTIONS_H
