// The loops of one face made ready for the shaded render's triangulation, in the order both
// tessellation modes depend on: built from the sampled topology, cleaned of empty and point loops,
// oriented with holes after the outer loop holding them, and on closed surfaces of the standard
// mode cut and rebuilt along the seams. The shaded-render driver runs this per face and passes
// over a face it refuses.
#ifndef WR_SHADED_FACE_LOOPS_H
#define WR_SHADED_FACE_LOOPS_H

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "KvArray.h"
#include "KvGeExtents2d.h"
#include "stGraph.h"
#include "wrParamDomain.h"

class KvBrFace;
class wrBrepTopology;
class wrFaceTessellator;

// The part of the render object the preparation reads.
struct wrShadedFaceLoops {
  // The view-dependent (cell-tree) mode instead of the standard (graph) mode.
  bool viewDependent = false;
  // The render's option; 1 makes a hole that no outer polygon holds an outer loop of its own.
  int32_t option = 0;

  // False when the face is to be skipped: its loops could not be built, its seams could not be
  // cut and rebuilt, no loop is left, or a KvError was raised on the way (the loops are then
  // dropped). True leaves the prepared loops in the tessellator, possibly none. loopsFlipped: the
  // loops' orientation was reversed. extents: the (u, v) box of the loops, written in the
  // view-dependent mode only. faceEmpty: no loop bounds the face, which covers its whole domain
  // (view-dependent mode).
  bool prepareFaceLoops(wrFaceTessellator& tessellator, const KvBrFace& face,
                        const wrBrepTopology& topology, wrEdgePool* edgePool, wrNodePool* nodePool,
                        bool& loopsFlipped, KvGeExtents2d& extents, bool& faceEmpty) const;

  // Loops of the cell-tree path that are degenerate (flag 0x4) and run along one copy of a seam
  // in the direction that would leave them outside the domain are moved onto the other copy of
  // the seam, their orientation bits swapped. Vertex is any record with doubles u and v; flags
  // run parallel to loops (loops without a flag are left alone).
  template <class Vertex>
  static void moveSeamLoops(const wrParamDomain& domain, KvArray<KvArray<Vertex>>& loops,
                            KvArray<int32_t>& loopFlags, double tolerance);
};

namespace wrshadedloops {

inline bool near(double a, double b, double tol) { return std::fabs(a - b) <= tol; }

// How many segments of a loop run along each of the four seam copies in the direction that
// puts the loop's inside outside the domain.
struct SeamRuns {
  int32_t alongULower = 0;
  int32_t alongUUpper = 0;
  int32_t alongVLower = 0;
  int32_t alongVUpper = 0;
};

// The orientation bits swapped; a loop with neither becomes counter-clockwise.
inline int32_t swappedOrientation(int32_t flags) {
  const int32_t ccw = flags & 0x1, cw = flags & 0x2;
  if (ccw == 0 && cw == 0) return flags | 0x1;
  return (flags & ~0x3) | (ccw != 0 ? 0x2 : 0) | (cw != 0 ? 0x1 : 0);
}

}  // namespace wrshadedloops

template <class Vertex>
void wrShadedFaceLoops::moveSeamLoops(const wrParamDomain& d, KvArray<KvArray<Vertex>>& loops,
                                      KvArray<int32_t>& loopFlags, double tol) {
  using wrshadedloops::near;
  if (!d.closedU && !d.closedV) return;
  const int32_t count = std::min(loops.length(), loopFlags.length());
  for (int32_t l = 0; l < count; ++l) {
    if ((loopFlags[l] & 0x4) == 0) continue;
    KvArray<Vertex>& loop = loops.writableAt(l);
    const int32_t n = loop.length();
    if (n == 0) continue;
    const auto onVSeam = [&](const Vertex& p) {
      return d.closedV && (near(p.v, d.vLower, tol) || near(p.v, d.vUpper, tol));
    };
    const auto onUSeam = [&](const Vertex& p) {
      return d.closedU && (near(p.u, d.uLower, tol) || near(p.u, d.uUpper, tol));
    };
    wrshadedloops::SeamRuns runs;
    for (int32_t i = 0; i + 1 < n; ++i) {
      const Vertex& p = loop[i];
      const Vertex& q = loop[i + 1];
      if (d.closedU && near(p.u, q.u, tol)) {
        const bool bothOnSeam = onVSeam(p) && onVSeam(q);
        if (near(p.u, d.uLower, tol) && (q.v > p.v || bothOnSeam)) ++runs.alongULower;
        if (near(p.u, d.uUpper, tol) && (q.v < p.v || bothOnSeam)) ++runs.alongUUpper;
      }
      if (d.closedV && near(p.v, q.v, tol)) {
        const bool bothOnSeam = onUSeam(p) && onUSeam(q);
        if (near(p.v, d.vLower, tol) && (q.u < p.u || bothOnSeam)) ++runs.alongVLower;
        if (near(p.v, d.vUpper, tol) && (q.u > p.u || bothOnSeam)) ++runs.alongVUpper;
      }
    }
    // Only a closed direction has a second copy of its seam to move to: a loop of one point
    // on a surface closed in v alone stays where it is in u.
    bool moved = true;
    if (d.closedU && n == runs.alongULower + 1) {
      for (int32_t i = 0; i < n; ++i)
        loop.writableAt(i).u = d.uUpper;
    } else if (d.closedU && n == runs.alongUUpper + 1) {
      for (int32_t i = 0; i < n; ++i)
        loop.writableAt(i).u = d.uLower;
    } else if (d.closedV && n == runs.alongVLower + 1) {
      for (int32_t i = 0; i < n; ++i)
        loop.writableAt(i).v = d.vUpper;
    } else if (d.closedV && n == runs.alongVUpper + 1) {
      for (int32_t i = 0; i < n; ++i)
        loop.writableAt(i).v = d.vLower;
    } else {
      moved = false;
    }
    if (moved) loopFlags.writableAt(l) = wrshadedloops::swappedOrientation(loopFlags[l]);
  }
}

#endif  // WR_SHADED_FACE_LOOPS_H
