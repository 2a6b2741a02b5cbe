#ifndef KV_GE_CURVE_PIECE_H
#define KV_GE_CURVE_PIECE_H

#include <cstdint>

#include "KvArray.h"
#include "KvGeExtents2d.h"
#include "KvGeExtents3d.h"
#include "KvGeLightNurbCurve.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeVector2d.h"
#include "KvGeVector3d.h"

class KvGeAllocator;
class KvGeCurve2d;
class KvGeCurve3d;
class KvGeMatrix3d;
struct KvGeDirectionCone;

// A curve restricted to a parameter interval, the unit the subdivision searches work on. A piece
// of a NURBS curve holds a cut copy (clamped at the interval's ends, the curve's own parameters)
// whose control polygon encloses it and splits cheaply; a piece of any other curve is exact: the
// interval alone, every question going to the curve, which the caller passes along each time and
// which must be the one the piece was made from. One type serves 3D and 2D curves (a 2D piece's
// points lie at z = 0).
//
// Memory: the cut arrays come from the allocator the caller passes and go back to it when the
// piece is dropped; with a stack allocator (as the searches use) that is a no-op, the arena being
// released at the end of the run. An allocator of null means the arrays are borrowed (the whole
// of the source curve, or another piece's) and never freed by this piece. Copies are views of the
// same arrays and must not outlive their source; moves hand the arrays over.
class KvGeCurvePiece {
 public:
  // Knots null: an exact piece.
  KvGeLightNurbCurve nurbs;
  // Empty {1e100, -1e100} until a curve is given.
  KvGeRange interval{1e100, -1e100};

  // The allocator stays null rather than naming the default one: an exact piece has no arrays,
  // and whatever it splits or cuts later falls back to the heap (the default) for null.
  KvGeCurvePiece() = default;
  // Cuts a kNurbCurve3d (kNurbCurve2d) to the interval through allocator (null: the heap); with
  // borrow, an interval covering a clamped curve shares the curve's arrays. Other kinds give an
  // exact piece. KvError eInvalidInput "Failed to cut NURBS curve on interval [lo; hi]" when the
  // interval does not usefully overlap the NURBS domain (narrower than the knot tolerance, or
  // outside it).
  KvGeCurvePiece(const KvGeCurve3d& curve, const KvGeRange& range, KvGeAllocator* allocator,
                 bool borrow);
  KvGeCurvePiece(const KvGeCurve2d& curve, const KvGeRange& range, KvGeAllocator* allocator,
                 bool borrow);
  KvGeCurvePiece(const KvGeCurvePiece& other) { *this = other; }
  KvGeCurvePiece& operator=(const KvGeCurvePiece& other);
  KvGeCurvePiece(KvGeCurvePiece&& other) noexcept = default;
  KvGeCurvePiece& operator=(KvGeCurvePiece&& other) noexcept = default;

  bool isExact() const { return nurbs.knots == nullptr; }
  double lower() const { return interval.lowerBound; }
  double upper() const { return interval.upperBound; }
  bool isLongerThan(double tolerance) const {
    return interval.upperBound - interval.lowerBound > tolerance;
  }

  // The halves [lower, c] and [c, upper], c = t clamped into the interval; bit 1 when the lower
  // half is longer than tol (and, for a cut piece, holds a curve), bit 2 the same for the upper.
  // The NURBS is split at t itself, through allocator (null: this piece's own, else the heap).
  // KvError eGeneralModelingFailure "Failed to split NURBS curve at internal param: ..." when the
  // cut curve cannot be split there.
  int32_t split(double t, KvGeCurvePiece& lowerPiece, KvGeCurvePiece& upperPiece,
                KvGeAllocator* allocator, double tol) const;
  // The piece without [t1, t2]: before [lower, t1], after [t2, upper] (t1 <= t2, both clamped);
  // bit 1 when the part before is not empty (longer than tol), bit 2 the part after.
  int32_t cutOut(double t1, double t2, KvGeCurvePiece& before, KvGeCurvePiece& after,
                 KvGeAllocator* allocator, double tol) const;
  // t moved onto the start or end knot of its span when within 0.001 of the knot range; an exact
  // piece returns t.
  double snapToKnot(double t) const;

  // out[0] the point, out[1 .. n - 1] the derivatives at t; false when t lies outside
  // [lower - tol, upper + tol].
  bool evaluate(const KvGeCurve3d& curve, double t, KvGeVector3d* out, int32_t n,
                double tol) const;
  bool evaluate(const KvGeCurve2d& curve, double t, KvGeVector2d* out, int32_t n,
                double tol) const;
  KvGePoint3d endPoint(const KvGeCurve3d& curve, bool atEnd) const;
  KvGePoint2d endPoint(const KvGeCurve2d& curve, bool atEnd) const;
  // The control polygon's length (cut piece); the curve's own length for exact arcs, lines and
  // segments; else the sum of three chords.
  double length(const KvGeCurve3d& curve) const;
  double length(const KvGeCurve2d& curve) const;
  // The parameter of the piece's point nearest to point, starting from param (written back);
  // true when that point lies within tol.equalPoint. A negative mode searches the whole piece.
  bool closestParam(const KvGeCurve3d& curve, const KvGePoint3d& point, const KvGeTolerance& tol,
                    double& param, int32_t mode) const;
  bool closestParam(const KvGeCurve2d& curve, const KvGePoint2d& point, const KvGeTolerance& tol,
                    double& param, int32_t mode) const;
  // The control points' box (cut piece) or the curve's extents over the interval; the framed form
  // in the coordinate system that matrix describes.
  KvGeExtents3d boundingBox(const KvGeCurve3d& curve) const;
  KvGeExtents3d boundingBox(const KvGeCurve3d& curve, const KvGeMatrix3d& frame) const;
  KvGeExtents2d boundingBox(const KvGeCurve2d& curve) const;
  // The enclosing polygon: the cut piece's control points (borrowed), or an exact piece's from
  // allocator; false when an exact piece has none.
  bool getPolygon(const KvGeCurve3d& curve, const KvGePoint3d*& points, int32_t& count,
                  KvGeAllocator& allocator) const;
  // The cone of the polygon's legs (KvGeDirectionCone::setFromPolyline): it holds every tangent
  // direction of the piece. False, the cone cleared, when the polygon cannot be built; a polygon
  // made for an exact piece goes back to allocator.
  bool getTangentCone(const KvGeCurve3d& curve, KvGeDirectionCone& cone, KvGeAllocator& allocator,
                      double tolerance) const;
};

// One knot span's part of a curve with the box of the control points that govern it.
struct KvGeCurveSpanBox {
  KvGeRange range;
  KvGeExtents3d box;
};

// The knot spans of the curve over interval longer than tolerance (at least the knot tolerance)
// with their boxes, appended in order; any curve but a 3D NURBS gives one record over the
// interval with its extents.
void kvgeCurveSpanBoxes(const KvGeCurve3d& curve, const KvGeRange& interval,
                        KvArray<KvGeCurveSpanBox>& spans, double tolerance);

// The interval of a {lower, upper} range; a side beyond 1e99 is open.
KvGeParamInterval kvgeRangeInterval(const KvGeRange& range);

#endif  // KV_GE_CURVE_PIECE_H
