#ifndef KV_GE_CURVE_PIECE_H
#define KV_GE_CURVE_PIECE_H

#include <vector>

#include "KvGeExtents2d.h"
#include "KvGeLightNurbCurve.h"
#include "KvGePoint3d.h"

class KvGeCurve2d;

// A piece of a 2D curve over the parameter range [lower, upper], as the region classifier cuts
// its boundary curves. A NURBS curve's piece carries its own geometry (the clamped part of its
// definition over the range, with z = 0), so its box comes from that part's control points
// without touching the curve again; other curves' pieces hold the range only.
// The curve is referred to, not owned, and must outlive the piece.
class KvGeCurvePiece {
 public:
  // Throws KvError eInvalidInput "Failed to cut NURBS curve on interval [lo; hi]" when a NURBS
  // curve has no part over the range (the range misses its domain or is narrower than its knot
  // tolerance).
  KvGeCurvePiece(const KvGeCurve2d& curve, double lower, double upper);
  KvGeCurvePiece(const KvGeCurvePiece&) = delete;
  KvGeCurvePiece& operator=(const KvGeCurvePiece&) = delete;

  const KvGeCurve2d& curve() const { return *curve_; }
  double lower() const { return lower_; }
  double upper() const { return upper_; }
  bool hasOwnGeometry() const { return part_.isWellFormed(); }
  // Empty unless hasOwnGeometry.
  const KvGeLightNurbCurve& part() const { return part_; }

  // The box of the part's control polygon (it holds the part, which lies in the hull of its
  // control points), or else the curve's extents over the range (a bound below -1e99 or above
  // 1e99 is open).
  KvGeExtents2d extents() const;

 private:
  const KvGeCurve2d* curve_;
  double lower_;
  double upper_;
  KvGeLightNurbCurve part_;
};

#endif  // KV_GE_CURVE_PIECE_H
