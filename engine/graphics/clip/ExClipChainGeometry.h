// Geometry over the engine's chains: the cached properties of a contour (normal, area, extents,
// convexity, orientation, an interior point), line and segment crossings with a plane, segment
// distances, containment in a contour's plane, and the splitting of contours by a plane. The
// shapes and the polygon-set routines all rest on these. A plane keeps the side s(p) >= 0.
#ifndef EX_CLIP_CHAIN_GEOMETRY_H
#define EX_CLIP_CHAIN_GEOMETRY_H

#include <cstdint>
#include <vector>

#include "ExClipContext.h"
#include "KvGePoint3d.h"
#include "KvGeVector3d.h"

namespace ExClip {

struct OrientedBox;
struct Sphere;

// A plane record: s(p) = normal·p + offset; the inner side is s(p) >= 0. The normal is not
// normalised.
struct ShapePlane {
  KvGePoint3d origin;
  KvGeVector3d normal;
  double offset = 0.0;
  double value(const KvGePoint3d& p) const {
    return normal.x * p.x + normal.y * p.y + normal.z * p.z + offset;
  }
  double value(const ClipVertex& v) const {
    return normal.x * v.x + normal.y * v.y + normal.z * v.z + offset;
  }
  // Whether the corner of the box (a, b) farthest along the normal is inside: per axis b's
  // coordinate where the normal component is positive, else a's. With (min, max) that is the
  // corner that maximises s; with (max, min) the one that minimises it.
  bool maxCornerInside(const KvGePoint3d& a, const KvGePoint3d& b, double tolerance) const;
  // Whether the plane comes within the tolerance of the box: its reach along the normal from
  // its centre against |s(centre)|; true as well when either is not finite. The signed value at
  // the centre goes to distance when given.
  bool orientedBoxTouches(const OrientedBox& box, double* distance, double tolerance) const;
  // Whether the plane comes within the tolerance of the sphere (s(centre) to distance when
  // given); when it does, circleRadius receives the radius of the circle the plane cuts from the
  // sphere, 0 for a plane that only grazes it or lies within the tolerance beyond it.
  bool sphereTouches(const Sphere& sphere, double* distance, double* circleRadius,
                     double tolerance) const;
};

// A box of any orientation: a corner and its three edges.
struct OrientedBox {
  KvGePoint3d corner;
  KvGeVector3d edges[3];
};
struct Sphere {
  KvGePoint3d centre;
  double radius = 0.0;
};
// Corners 0 to 7: c, c+a, c+a+b, c+b, then the same four plus h.
void boxCorners(const OrientedBox& box, KvGePoint3d corners[8]);
// A frame points are moved into: p - origin, and unless translation only, projected on the
// three axes.
struct BoxFrame {
  KvGePoint3d origin;
  KvGeVector3d axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  bool translationOnly = true;
};
// The outline of the box seen along the frame's third axis, as a closed chain of corners in
// frame coordinates appended to output: the box edges that leave every other corner on one side
// (beyond the tolerance), walked from corner to corner. False, with what was appended left for
// the caller to release, when the walk does not close (a box seen edge-on may not).
bool boxOutline(ClipContext& ctx, const OrientedBox& box, const BoxFrame& frame,
                ClipChain& output, double tolerance);

// The neighbours of a vertex in a closed contour.
template <class V>
V* cyclicNext(const ChainBody& chain, V* v) {
  return v->next ? v->next : chain.first;
}
template <class V>
V* cyclicPrev(const ChainBody& chain, V* v) {
  return v->prev ? v->prev : chain.last;
}

// Cached chain properties: each is computed only when its flag is clear, and sets it.
void computeNormal(ChainBody& chain);
void computeArea(ChainBody& chain);
void computeExtents(ChainBody& chain);
void computeConvexity(ChainBody& chain);
// With no direction, the axis of the normal's largest component is the reference.
void computeOrientation(ChainBody& chain, const KvGeVector3d* direction = nullptr);
void computeInteriorPoint(ChainBody& chain);
void reverseChain(ChainBody& chain);
void markClosed(ChainBody& chain);

// The line P + t D against the plane; false when it runs parallel within e. side: s(P) >= -e.
bool intersectLine(const ShapePlane& plane, const KvGePoint3d& p, const KvGeVector3d& d, double e,
                   double* t = nullptr, KvGePoint3d* point = nullptr, bool* side = nullptr);
// The segment A-B: also false when the crossing lies beyond either end by more than e.
bool intersectSegment(const ShapePlane& plane, const KvGePoint3d& a, const KvGePoint3d& b,
                      double e, double* t = nullptr, KvGePoint3d* point = nullptr,
                      bool* side = nullptr);

// The smallest squared distance between the segments P0-P1 and Q0-Q1; below the tolerance the
// determinant of the closest-point system counts as zero and the segments as parallel.
double segmentDistanceSquared(const KvGePoint3d& p0, const KvGePoint3d& p1, const KvGePoint3d& q0,
                              const KvGePoint3d& q1, double tolerance);

// -1 before the interval's start, 1 after its end, 0 within (ends inclusive, missing ends
// unbounded).
int compareToInterval(const ClipInterval& interval, const ClipParam& position);

// A 2D frame in which containment is decided: p maps to (u·p, v·p).
struct PlaneFrame {
  KvGeVector3d u;
  KvGeVector3d v;
};
// Even-odd containment of the point in the contour, in the contour's plane (or the given frame).
bool containsPointInPlane(ChainBody& contour, const KvGePoint3d& point,
                          const PlaneFrame* frame = nullptr);

// The kinds of curve clipped in parameter space (the geometry kernel's kind numbers), or -1.
constexpr int32_t kCurveLinear = 21;
constexpr int32_t kCurveCircArc = 11;
constexpr int32_t kCurveEllipArc = 17;
constexpr int32_t kCurveNurb = 42;
int32_t curveKind(const KvGeCurve3d& curve);
// Fills the curve reference for a clip run: kind, parameter range and, for arcs, the frame read
// from the curve's own evaluation. False for a curve that cannot be clipped analytically (a
// spline only with a bounded range, a finite definition and positive weights).
bool prepareCurveRef(ClipCurveRef& ref, const KvGeCurve3d& curve);
// The crossings of the curve with the plane through origin with the normal, within the curve's
// range: each a position from the context's position pool (segment 0, the curve's parameter,
// not entering; the caller sets the entering flag from the tangent) inserted into the list in
// order, the list taking a reference. A curve that only touches the plane does not cross it.
// The reference's plane is set to the origin and normal. True when the list is not empty;
// otherwise whether a sample point of the curve lies on the kept side (within e).
bool curveCrossings(ClipContext& ctx, const ClipCurveRef& ref, const KvGePoint3d& origin,
                    const KvGeVector3d& normal, double e, ClipParamList& crossings);
// The point and, when wanted, the first derivative at a parameter.
KvGePoint3d curvePointAt(const ClipCurveRef& ref, double parameter,
                         KvGeVector3d* tangent = nullptr);

// Links the record into the ordered doubly linked list, scanning from both ends at once (front
// first): before the first record from the front it comes before, or after the first from the
// back that comes before it, else where the two scans met. Where the scans meet, what lies
// before is at or before the record and what lies after at or after it; appended at the end
// instead, a record between the two middle ones would leave the list out of order.
template <class Record, class List, class Before>
void insertOrdered(List& list, Record* c, Before before) {
  Record* front = list.first;
  Record* back = list.last;
  while (front) {
    if (before(*c, *front)) {
      c->next = front;
      c->prev = front->prev;
      if (front->prev)
        front->prev->next = c;
      else
        list.first = c;
      front->prev = c;
      return;
    }
    if (before(*back, *c)) {
      c->prev = back;
      c->next = back->next;
      if (back->next)
        back->next->prev = c;
      else
        list.last = c;
      back->next = c;
      return;
    }
    if (front == back || front->next == back) break;
    front = front->next;
    back = back->prev;
  }
  Record* after = front && before(*c, *list.last) ? front : list.last;
  c->prev = after;
  c->next = after ? after->next : nullptr;
  if (c->next)
    c->next->prev = c;
  else
    list.last = c;
  if (after)
    after->next = c;
  else
    list.first = c;
}

// Crossing records kept in increasing order of their key.
struct ClipCrossingList : ClipRecordList<ClipCrossing> {};
// Inserts the record by its key, scanning from both ends at once (front first): before the first
// record from the front with a greater key, or after the first from the back with a smaller
// one, else where the two scans met. The list takes a reference.
void insertCrossingByKey(ClipCrossingList& list, ClipCrossing* crossing);

// Links a vertex, interpolated in position, height and data, into every edge of the contours
// first to last (inclusive, in list order) whose ends lie on different sides of the plane, each
// with a record (made on the plane, key valid) that names it and its contour (further[0]); the
// records go into the list keyed along the direction, or without one along the unit vector from
// the plane's origin to the first new vertex, and are paired in key order. 0 when crossings were
// made, else 1 or -1 by the side of the last vertex examined. removePlaneCrossings takes the
// vertices out of their contours again and empties the list.
int markPlaneCrossings(ClipContext& ctx, const ShapePlane& plane, ClipChain& first,
                       ClipChain& last, ClipCrossingList& list,
                       const KvGeVector3d* direction = nullptr);
void removePlaneCrossings(ClipCrossingList& list);

// Results of the splits: 1 all kept, -1 all removed, 0 cut (pieces made).
int splitConvex(ClipContext& ctx, const ShapePlane& plane, ClipChain& contour, ClipChain& output);
int splitClosed(ClipContext& ctx, const ShapePlane& plane, ClipChain& contour,
                ClipChainList& output);

// A run is an outer contour and the hole contours after it (continuation flag set), first to
// last inclusive. The kept pieces of the whole run are appended to the output, outers each
// followed by their holes; a run wholly kept is copied there too.
int splitRun(ClipContext& ctx, const ShapePlane& plane, ClipChain& first, ClipChain& last,
             ClipChainList& output, double tolerance);
// Moves every hole contour of the list behind an outer contour that contains it; a hole that no
// outer contains becomes an outer itself, taking the attributes of the contour of the run (first
// to last) that contains it.
void attachHoles(ClipChain* runFirst, ClipChain* runLast, ClipChainList& list, double tolerance);

// Planar polygon sets. bridgeHoles joins each hole (continuation chain) to the nearest vertex of
// another contour that a segment reaches without crossing an edge, leaving one contour; false
// when some hole finds no such bridge (what was joined stays joined). splitAtBridges takes such
// bridges (and spikes) apart again, points equal within the tolerance, and sorts what results
// into outers each followed by its holes; false when the sort finds no outer. A contour holds
// another in the sort only when its area is larger by more than the area tolerance (negative:
// the point tolerance).
bool bridgeHoles(ClipContext& ctx, ClipChainList& list, double tolerance);
bool splitAtBridges(ClipContext& ctx, ClipChainList& list, double tolerance,
                    double areaTolerance = -1.0);
// Containment in x and y with the tolerance e: 1 inside, 0 outside, -1 on the boundary (within
// e of a vertex, or of an edge by its cross product).
int containsPoint(const ChainBody& contour, double x, double y, double e);
// Over the contours from first up to end (exclusive; null: the end of the list): inside when
// more outers (continuation clear) than holes hold the point, on their boundary or within.
bool isInsidePolygon(const ClipChain* first, const ClipChain* end, double x, double y, double e);
// The same for the contour's interior point, counting only contours larger than the contour by
// more than e.
bool isContourInsidePolygon(ClipChain* first, const ClipChain* end, ChainBody& contour, double e,
                            bool recomputeInterior);
// Orders the contours as outers, each followed by the holes directly inside it (continuation
// set); a contour counts as inside another that holds its interior point and is larger by more
// than the area tolerance. False when no contour is left uncontained (those left follow as
// outers).
bool sortOutersAndHoles(ClipContext& ctx, ClipChainList& list, double areaTolerance);

}  // namespace ExClip

#endif  // EX_CLIP_CHAIN_GEOMETRY_H
