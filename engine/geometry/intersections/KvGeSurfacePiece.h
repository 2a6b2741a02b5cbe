#ifndef KV_GE_SURFACE_PIECE_H
#define KV_GE_SURFACE_PIECE_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeExtents3d.h"
#include "KvGeLightNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeUvBox.h"
#include "KvGeVector3d.h"

class KvGeAllocator;
class KvGeSurface;
struct KvGeDirectionCone;

// A surface restricted to a uv box, the surface counterpart of KvGeCurvePiece and under the same
// rules: a piece of a kNurbSurface holds a cut copy of its net (clamped at the box's sides, the
// surface's own parameters) whose control points enclose it; a piece of any other surface is
// exact, the box alone, every question going to the surface the caller passes along. The cut net
// is a light surface whose arrays come from the caller's allocator (null there: borrowed, never
// freed by the piece); copies are views of the same arrays, moves hand them over.
class KvGeSurfacePiece {
 public:
  // uKnots null: an exact piece.
  KvGeLightNurbSurface nurbs;
  KvGeRange uInterval{1e100, -1e100};
  KvGeRange vInterval{1e100, -1e100};

  // The allocator stays null rather than naming the default one: an exact piece has no arrays,
  // and whatever it splits or cuts later falls back to the heap (the default) for null.
  KvGeSurfacePiece() = default;
  // Cuts a kNurbSurface to the box through allocator (null: the heap); with borrow, a box covering
  // a surface clamped in both directions shares its arrays. KvError eInvalidInput "Failed to cut
  // NURBS surface on uvbox [..; ..] x [..; ..]" when the box does not usefully overlap the
  // domain in either direction.
  KvGeSurfacePiece(const KvGeSurface& surface, const KvGeRange& uRange, const KvGeRange& vRange,
                   KvGeAllocator* allocator, bool borrow);
  KvGeSurfacePiece(const KvGeSurface& surface, const KvGeUvBox& box, KvGeAllocator* allocator,
                   bool borrow);
  // The part of a NURBS net (which need not be clamped: a window of one patch's control points
  // with their knots will do) over the box, cut through allocator; the same failure.
  KvGeSurfacePiece(const KvGeLightNurbSurface& source, const KvGeRange& uRange,
                   const KvGeRange& vRange, double uTolerance, double vTolerance,
                   KvGeAllocator* allocator);
  KvGeSurfacePiece(const KvGeSurfacePiece& other) { *this = other; }
  KvGeSurfacePiece& operator=(const KvGeSurfacePiece& other);
  KvGeSurfacePiece(KvGeSurfacePiece&& other) noexcept = default;
  KvGeSurfacePiece& operator=(KvGeSurfacePiece&& other) noexcept = default;

  bool isExact() const { return nurbs.uKnots == nullptr; }
  const KvGeRange& interval(int32_t direction) const {
    return direction == 0 ? uInterval : vInterval;
  }

  // Split across direction (0 u, 1 v) at t, as the curve piece splits; the other interval goes to
  // both halves. KvError eGeneralModelingFailure "Failed to split NURBS surface by U (V) at
  // internal param: ..." when the cut net cannot be split there.
  int32_t split(int32_t direction, double t, KvGeSurfacePiece& lowerPiece,
                KvGeSurfacePiece& upperPiece, KvGeAllocator* allocator, double tol) const;
  // The longest polyline of the net running in direction (for a cut piece its control net, for an
  // exact one a 5 x 5 grid of surface points over the box).
  double netLength(int32_t direction, const KvGeSurface& surface) const;
  double snapToKnot(int32_t direction, double t) const;
  // The point and, for n = 2, the first derivatives: out[0] the point, out[1] Su, out[2] Sv;
  // false outside the box widened by the tolerances.
  bool evaluate(const KvGeSurface& surface, const KvGePoint2d& uv, KvGeVector3d* out, int32_t n,
                double uTolerance, double vTolerance) const;
  // The parameters of the piece's point nearest to point, starting from uv (written back); true
  // when that point lies within tol.equalPoint.
  bool closestParam(const KvGeSurface& surface, const KvGePoint3d& point, const KvGeTolerance& tol,
                    KvGePoint2d& uv, int32_t mode) const;
  KvGeExtents3d boundingBox(const KvGeSurface& surface) const;
  // The enclosing net: the cut piece's own (borrowed), or an exact piece's 2 x 2, 2 x 3 or 3 x 3
  // net from allocator; false when an exact piece has none.
  bool getControlNet(const KvGeSurface& surface, const KvGePoint3d*& points, int32_t& count,
                     KvGeAllocator& allocator, int32_t* uCount, int32_t* vCount) const;
  // The cone of the net's legs between neighbours in direction (0 u, 1 v), row after row
  // (KvGeDirectionCone::setFromGridDirection); cleared for a net of one point in that direction.
  // False, the cone cleared, for another direction or when the net cannot be built.
  bool getDirectionCone(const KvGeSurface& surface, int32_t direction, KvGeDirectionCone& cone,
                        KvGeAllocator& allocator, double tolerance) const;
  // The normals' cone from the u and the v cone (KvGeDirectionCone::normalCone): the invalid
  // cone (zeros, cosine -1) unless both are narrower than 90 degrees and apart as lines. False
  // when the net cannot be built.
  bool getNormalCone(const KvGeSurface& surface, KvGeDirectionCone& cone,
                     KvGeAllocator& allocator, double tolerance) const;
};

struct KvGeSurfaceSpanBox {
  KvGeRange uRange;
  KvGeRange vRange;
  KvGeExtents3d box;
};

// The patches of the surface over the box (u spans outer, v spans inner) whose spans are longer
// than the tolerances (at least the knot tolerances), with the boxes of their control points; any
// other surface gives one record with its extents over the box.
void kvgeSurfaceSpanBoxes(const KvGeSurface& surface, const KvGeRange& uRange,
                          const KvGeRange& vRange, KvArray<KvGeSurfaceSpanBox>& spans,
                          double uTolerance, double vTolerance);

#endif  // KV_GE_SURFACE_PIECE_H
