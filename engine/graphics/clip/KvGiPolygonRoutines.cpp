#include "KvGiPolygonRoutines.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "ExClipPolyClip.h"
#include "KvError.h"
#include "KvGeLineSeg2d.h"
#include "KvGePlanarity.h"
#include "KvGePlane.h"

namespace {

const KvGeTolerance& globalTolerance() { return kvgeDefaultTolerance; }

KvGePoint2d pointOf(const KvGeLineSeg2d& segment, bool atStart) {
  KvGePoint2d p;
  return atStart ? segment.pointAtStart(p) : segment.pointAtEnd(p);
}

// --- loop clipping shared by the plane and the line forms
// -----------------------------------------

struct PlaneSide3d {
  KvGePoint3d origin;
  KvGeVector3d normal;
  double distance(const KvGePoint3d& p) const { return (p - origin).dotProduct(normal); }
};

struct LineSide2d {
  KvGePoint2d origin;
  KvGeVector2d normal;
  double distance(const KvGePoint2d& p) const { return (p - origin).dotProduct(normal); }
};

// The edge's crossing of the plane or line: only where one end lies outside (below -t) and the
// other does not, so entering and leaving edges alternate around a loop.
template <class Point, class Side>
bool crossingOf(const Side& side, const Point& a, const Point& b, double t, Point& x) {
  const double sa = side.distance(a), sb = side.distance(b);
  if ((sa < -t) == (sb < -t)) return false;
  const double f = sa / (sa - sb);
  x = a + (b - a) * f;
  return true;
}

template <class Point, class Side>
bool clipLoop(const KvArray<Point>& loop, KvArray<KvArray<Point>>& output, const Side& side,
              const KvGeTolerance& tol) {
  const int32_t n = loop.length();
  const double t = tol.equalVector;
  if (n == 0) return false;
  const auto degenerate = [&](int32_t i) {
    return loop[i].isEqualTo(loop[(i + 1) % n], globalTolerance());
  };
  int32_t firstEdge = -1;
  Point x;
  for (int32_t i = 0; i < n && firstEdge < 0; ++i) {
    if (degenerate(i)) continue;
    if (side.distance(loop[i]) < -t && crossingOf(side, loop[i], loop[(i + 1) % n], t, x))
      firstEdge = i;
  }
  if (firstEdge < 0) {
    if (side.distance(loop[0]) >= -t) {
      output.clear();
      output.pushBack(loop);
      return false;
    }
    return true;
  }
  bool cut = false;
  bool open = false;
  const int32_t firstLoop = output.length();
  for (int32_t step = 0; step < n; ++step) {
    const int32_t i = (firstEdge + step) % n;
    if (degenerate(i)) continue;
    const Point& start = loop[i];
    const Point& end = loop[(i + 1) % n];
    const bool outside = side.distance(start) < -t;
    if (crossingOf(side, start, end, t, x)) {
      if (outside) {
        KvArray<Point> piece;
        if (!x.isEqualTo(end, tol)) piece.pushBack(x);
        output.pushBack(piece);
        open = true;
      } else if (open) {
        KvArray<Point>& last = output.lastWritable();
        last.pushBack(start);
        if (!x.isEqualTo(start, tol)) last.pushBack(x);
        open = false;
        cut = true;
        // A concave loop leaves pieces that belong together when the loop came back across the
        // line between them: join the new piece to an earlier one that it continues.
        const int32_t lastIndex = output.length() - 1;
        for (int32_t k = firstLoop; k < lastIndex; ++k) {
          const KvArray<Point>& earlier = output[k];
          const KvArray<Point>& piece = output[lastIndex];
          if (earlier.isEmpty() || piece.isEmpty()) continue;
          const double join =
              (earlier.first() - piece.first()).dotProduct(earlier.last() - piece.last());
          if (join < -t) {
            const KvArray<Point> moved = piece;
            output.writableAt(k).appendArray(moved);
            output.removeLast();
            break;
          }
        }
      }
    } else if (open) {
      output.lastWritable().pushBack(start);
    }
  }
  return cut;
}

template <class Point, class Side>
bool clipLoops(const KvArray<KvArray<Point>>& loops, KvArray<KvArray<Point>>& output,
               const Side& side, const KvGeTolerance& tol) {
  bool any = false;
  for (int32_t i = 0; i < loops.length(); ++i) {
    KvArray<KvArray<Point>> pieces;
    any = clipLoop(loops[i], pieces, side, tol) || any;
    for (int32_t k = 0; k < pieces.length(); ++k)
      output.pushBack(pieces[k]);
  }
  return any;
}

bool intersectLineWithPlaneAlongZ(const KvGePoint2d& p, const KvGePoint3d& origin,
                                  const KvGeVector3d& normal, KvGePoint3d& out) {
  if (std::fabs(normal.z) <= globalTolerance().equalVector * normal.length()) return false;
  const double z =
      origin.z - (normal.x * (p.x - origin.x) + normal.y * (p.y - origin.y)) / normal.z;
  out = KvGePoint3d(p.x, p.y, z);
  // A point that cannot be placed (not finite) is left out rather than poisoning the mapping.
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(z);
}

bool parallelToZ(const KvGeVector3d& v) {
  return std::hypot(v.x, v.y) <= globalTolerance().equalVector * v.length();
}

void appendChainOf(ExClip::ClipContext& ctx, ExClip::ClipChainList& list, const KvGePoint2d* p,
                   int32_t count) {
  std::vector<double> xy;
  xy.reserve(size_t(count) * 2);
  for (int32_t i = 0; i < count; ++i) {
    xy.push_back(p[i].x);
    xy.push_back(p[i].y);
  }
  ctx.appendChain(list, xy.data(), count, 2);
}

}  // namespace

// --- segment and point tests ---------------------------------------------------------------------

bool kvgiIntersectSegments2d(const KvGePoint2d& a0, const KvGePoint2d& a1, const KvGePoint2d& b0,
                             const KvGePoint2d& b1, const KvGeTolerance& tol, KvGePoint2d* point) {
  const double t = tol.equalPoint;
  const KvGeVector2d a = a1 - a0;
  const KvGeVector2d b = b0 - b1;
  const auto rejects = [t](double a0c, double a1c, double ac, double b0c, double b1c, double bc) {
    double lo = a0c, hi = a1c;
    if (ac < -t) std::swap(lo, hi);
    const double blo = bc > t ? b1c : b0c;
    const double bhi = bc > t ? b0c : b1c;
    return hi < blo - t || bhi < lo - t;
  };
  if (rejects(a0.x, a1.x, a.x, b0.x, b1.x, b.x)) return false;
  if (rejects(a0.y, a1.y, a.y, b0.y, b1.y, b.y)) return false;
  const KvGeVector2d c = a0 - b0;
  const double d = c.x * b.y - c.y * b.x;
  const double f = a.y * b.x - b.y * a.x;
  const double e = c.y * a.x - c.x * a.y;
  const auto within = [t, f](double v) {
    return f > t ? (v >= -t && v <= f + t) : (v >= f - t && v <= t);
  };
  if (!within(d) || !within(e)) return false;
  if (!point) return true;
  if (std::fabs(f) <= t) return false;
  *point = a0 + a * (d / f);
  return true;
}

bool kvgiRayCrossesEdge2d(const KvGePoint2d& lower, const KvGePoint2d& upper,
                          const KvGeTolerance& tol, const KvGePoint2d& point) {
  const double shifted = point.y + tol.equalPoint;
  if (!(lower.y < shifted && shifted < upper.y)) return false;
  const double dy = upper.y - lower.y, dx = upper.x - lower.x;
  if (!(dy * dy > (dy * dy + dx * dx) * tol.equalVector * tol.equalVector)) return false;
  return lower.x + dx * (point.y - lower.y) / dy < point.x;
}

bool kvgiPointNearSegment2d(const KvGePoint2d& end, const KvGePoint2d& start,
                            const KvGePoint2d& point, const KvGeTolerance& tol) {
  const KvGeVector2d d = end - start;
  const double lengthSquared = d.lengthSqrd();
  KvGePoint2d nearest = start;
  if (lengthSquared > tol.equalVector * tol.equalVector)
    nearest = start + d * std::clamp((point - start).dotProduct(d) / lengthSquared, 0.0, 1.0);
  return (point - nearest).lengthSqrd() <= tol.equalPoint * tol.equalPoint;
}

int kvgiClassifyPointInPolygon2d(const KvGePoint2d& point, const KvGePoint2d* vertices,
                                 int32_t count, const KvGeTolerance& tol) {
  int crossings = 0;
  for (int32_t i = 0; i < count; ++i) {
    KvGePoint2d lower = vertices[i];
    KvGePoint2d upper = vertices[(i + 1) % count];
    if (lower.isEqualTo(upper, globalTolerance())) continue;
    if (upper.y < lower.y) std::swap(lower, upper);
    if (kvgiPointNearSegment2d(upper, lower, point, tol)) return 2;
    if (upper.y - lower.y > 1e-10 && kvgiRayCrossesEdge2d(lower, upper, tol, point)) ++crossings;
  }
  return crossings % 2;
}

int kvgiClassifyPointInIndexedPolygon2d(const KvGePoint2d& point, const KvArray<int32_t>& indices,
                                        const KvArray<KvGePoint2d>& points,
                                        const KvGeTolerance& tol) {
  const int32_t n = indices.length();
  const double tp = tol.equalPoint;
  int crossings = 0;
  for (int32_t i = 0; i < n; ++i) {
    KvGePoint2d lower = points.checkedAt(indices[i]);
    KvGePoint2d upper = points.checkedAt(indices[(i + 1) % n]);
    if (lower.isEqualTo(upper, globalTolerance())) continue;
    if (upper.y < lower.y) std::swap(lower, upper);
    const double dx = upper.x - lower.x, dy = upper.y - lower.y;
    const double cross = (point - lower).crossProduct(upper - lower);
    if (cross * cross <= (dx * dx + dy * dy) * tp * tp) {
      if (point.isEqualTo(lower, tol) || point.isEqualTo(upper, tol) ||
          (point - lower).dotProduct(point - upper) < 0)
        return 2;
    }
    if (dy > 1e-10 && kvgiRayCrossesEdge2d(lower, upper, tol, point)) ++crossings;
  }
  return crossings % 2;
}

namespace {
template <class PointAt>
bool selfIntersects(int32_t count, PointAt&& at, const KvGeTolerance& tol) {
  if (count < 4) return false;
  for (int32_t i = 0; i + 2 < count; ++i) {
    const KvGePoint2d a0 = at(i), a1 = at(i + 1);
    for (int32_t j = i + 2; j < count; ++j) {
      if (i == 0 && j == count - 1) continue;  // the closing edge is the first edge's neighbour
      if (kvgiIntersectSegments2d(a0, a1, at(j), at((j + 1) % count), tol)) return true;
    }
  }
  return false;
}
}  // namespace

bool kvgiPolygonSelfIntersects2d(const KvGePoint2d* vertices, int32_t count,
                                 const KvGeTolerance& tol) {
  return selfIntersects(
      count, [vertices](int32_t i) { return vertices[i]; }, tol);
}

bool kvgiPolygonSelfIntersectsXY(const KvGePoint3d* vertices, int32_t count,
                                 const KvGeTolerance& tol) {
  return selfIntersects(
      count, [vertices](int32_t i) { return KvGePoint2d(vertices[i].x, vertices[i].y); }, tol);
}

// --- clipping ------------------------------------------------------------------------------------

bool kvgiClipSegmentByPlane(KvGePoint3d& start, KvGePoint3d& end, const KvGePoint3d& planePoint,
                            const KvGeVector3d& normal, const KvGeTolerance& tol, bool& dropped) {
  dropped = false;
  const double tv = tol.equalVector;
  const double s0 = (start - planePoint).dotProduct(normal);
  const double s1 = (end - planePoint).dotProduct(normal);
  if (s0 >= -tv && s1 >= -tv) return false;
  if (s0 <= tv && s1 <= tv) {
    dropped = true;
    return true;
  }
  const KvGePoint3d x = start + (end - start) * (s0 / (s0 - s1));
  if (s0 < -1e-10)
    start = x;
  else
    end = x;
  return true;
}

void kvgiClipPolygonByPlane(const KvGiLoop3d& polygon, KvGiLoop3d& output,
                            const KvGePoint3d& planePoint, const KvGeVector3d& normal,
                            const KvGeTolerance& tol) {
  KvGiLoop3d result;
  const int32_t n = polygon.length();
  const auto append = [&](const KvGePoint3d& p) {
    if (result.isEmpty() || !result.last().isEqualTo(p, tol)) result.pushBack(p);
  };
  for (int32_t i = 0; i < n; ++i) {
    KvGePoint3d a = polygon[i], b = polygon[(i + 1) % n];
    bool dropped = false;
    kvgiClipSegmentByPlane(a, b, planePoint, normal, tol, dropped);
    if (dropped) continue;
    append(a);
    append(b);
  }
  if (result.length() > 1 && result.last().isEqualTo(result.first(), tol)) result.removeLast();
  output = result;
}

bool kvgiClipLoopByPlane(const KvGiLoop3d& loop, KvArray<KvGiLoop3d>& output,
                         const KvGePoint3d& planePoint, const KvGeVector3d& normal,
                         const KvGeTolerance& tol) {
  return clipLoop(loop, output, PlaneSide3d{planePoint, normal}, tol);
}

bool kvgiClipLoopByLine2d(const KvGiLoop2d& loop, KvArray<KvGiLoop2d>& output,
                          const KvGePoint2d& linePoint, const KvGeVector2d& lineNormal,
                          const KvGeTolerance& tol) {
  return clipLoop(loop, output, LineSide2d{linePoint, lineNormal}, tol);
}

bool kvgiClipLoopsByPlane(const KvArray<KvGiLoop3d>& loops, KvArray<KvGiLoop3d>& output,
                          const KvGePoint3d& planePoint, const KvGeVector3d& normal,
                          const KvGeTolerance& tol) {
  return clipLoops(loops, output, PlaneSide3d{planePoint, normal}, tol);
}

bool kvgiClipLoopsByLine2d(const KvArray<KvGiLoop2d>& loops, KvArray<KvGiLoop2d>& output,
                           const KvGePoint2d& linePoint, const KvGeVector2d& lineNormal,
                           const KvGeTolerance& tol) {
  return clipLoops(loops, output, LineSide2d{linePoint, lineNormal}, tol);
}

bool kvgiClipSegmentByPolygon2d(const KvGeLineSeg2d& segment, const KvGiLoop2d& polygon,
                                KvArray<KvGeLineSeg2d>& output, const KvGeTolerance& tol) {
  const KvGePoint2d s0 = pointOf(segment, true), s1 = pointOf(segment, false);
  const int32_t n = polygon.length();
  bool met = false;
  std::vector<KvGePoint2d> points;
  for (int32_t i = 0; i < n; ++i) {
    const KvGePoint2d& e0 = polygon[i];
    const KvGePoint2d& e1 = polygon[(i + 1) % n];
    KvGePoint2d x;
    if (kvgiIntersectSegments2d(e0, e1, s0, s1, globalTolerance(), &x)) {
      points.push_back(x);
      met = true;
      continue;
    }
    const auto add = [&](const KvGePoint2d& p, bool near) {
      if (!near) return;
      points.push_back(p);
      met = true;
    };
    add(e0, kvgiPointNearSegment2d(s1, s0, e0, tol));
    add(e1, kvgiPointNearSegment2d(s1, s0, e1, tol));
    add(s0, kvgiPointNearSegment2d(e1, e0, s0, tol));
    add(s1, kvgiPointNearSegment2d(e1, e0, s1, tol));
  }
  points.push_back(s0);
  points.push_back(s1);
  std::sort(points.begin(), points.end(), [&](const KvGePoint2d& a, const KvGePoint2d& b) {
    return (a - s0).lengthSqrd() < (b - s0).lengthSqrd();
  });
  const size_t count = points.size();
  const double tp = tol.equalPoint;
  // clusterEnd[i]: the last point of the run of points each within tp of the next that holds i.
  std::vector<size_t> clusterEnd(count);
  for (size_t i = count; i-- > 0;)
    clusterEnd[i] = (i + 1 < count && (points[i + 1] - points[i]).lengthSqrd() <= tp * tp)
                        ? clusterEnd[i + 1]
                        : i;
  const auto classify = [&](const KvGePoint2d& p) {
    return kvgiClassifyPointInPolygon2d(p, polygon.data(), n, tol);
  };
  const auto midpoint = [&](size_t a, size_t b) {
    return KvGePoint2d((points[a].x + points[b].x) / 2, (points[a].y + points[b].y) / 2);
  };
  KvArray<KvGeLineSeg2d> pieces;
  const size_t i = clusterEnd[0];
  if (i + 1 < count) {
    size_t start = count;
    switch (classify(points[i])) {
      case 1:
        start = i;
        break;
      case 0:
        start = i + 1;
        if (count == 2) met = true;
        break;
      default:
        if (i + 1 < count) start = classify(midpoint(i, i + 1)) == 0 ? i + 1 : i;
        break;
    }
    size_t v = start;
    while (v < count) {
      v = clusterEnd[v];
      if (v + 1 >= count) break;
      size_t k = clusterEnd[v + 1];
      bool wide = k > v + 1;
      while (wide && k + 1 < count) {
        if (classify(midpoint(k, k + 1)) == 0) break;
        const size_t from = k + 1;
        k = clusterEnd[from];
        wide = k > from;
      }
      pieces.pushBack(KvGeLineSeg2d(points[v], points[k]));
      v = k + 1;
    }
  }
  output = pieces;
  return met;
}

void kvgiProjectBoundaryOntoPlane(const KvGePoint2d* points, int32_t count, KvGiLoop2d& output,
                                  const KvGePlane& plane, const KvGeMatrix3d& matrix) {
  KvGePoint2d corners[4];
  if (count == 2) {
    corners[0] = KvGePoint2d(points[0].x, points[0].y);
    corners[1] = KvGePoint2d(points[0].x, points[1].y);
    corners[2] = KvGePoint2d(points[1].x, points[1].y);
    corners[3] = KvGePoint2d(points[1].x, points[0].y);
    points = corners;
    count = 4;
  }
  const KvGePoint3d origin = plane.originPoint();
  const KvGeVector3d normal = plane.unitNormal();
  for (int32_t i = 0; i < count; ++i) {
    KvGePoint3d onPlane;
    if (!intersectLineWithPlaneAlongZ(points[i], origin, normal, onPlane)) continue;
    const KvGePoint3d mapped = matrix * onPlane;
    output.pushBack(KvGePoint2d(mapped.x, mapped.y));
  }
}

void kvgiClipBoundaryByPlane2d(const KvGePoint2d* points, int32_t count, KvGiLoop2d& output,
                               const KvGePoint2d& linePoint, const KvGeVector2d& lineNormal,
                               const KvGeTolerance& tol) {
  KvGiLoop2d result;
  const auto append = [&](const KvGePoint2d& p) {
    if (result.isEmpty() || !result.last().isEqualTo(p, tol)) result.pushBack(p);
  };
  const auto side = [&](const KvGePoint2d& p) { return (p - linePoint).dotProduct(lineNormal); };
  const auto cross = [&](const KvGePoint2d& a, const KvGePoint2d& b) {
    const double sa = side(a), sb = side(b);
    return a + (b - a) * (sa / (sa - sb));
  };
  for (int32_t i = 0; i < count; ++i) {
    KvGePoint2d a = points[i], b = points[(i + 1) % count];
    const double sa = side(a), sb = side(b);
    if (sa < 0 && sb < 0) continue;
    if (sb < 0)
      b = cross(a, b);
    else if (sa < 0)
      a = cross(a, b);
    append(a);
    append(b);
  }
  if (result.length() > 1 && result.first().isEqualTo(result.last(), tol)) result.removeLast();
  output = result;
}

void kvgiClipBoundaryFrontBack(const KvGePoint2d* points, int32_t count, KvGiLoop2d& output,
                               const KvGePlane& plane, const KvGeMatrix3d& matrix, bool front,
                               double frontZ, bool back, double backZ, const KvGeTolerance& tol) {
  if (!front && !back) {
    kvgiProjectBoundaryOntoPlane(points, count, output, plane, matrix);
    return;
  }
  const KvGePoint3d origin = plane.originPoint();
  const KvGeVector3d normal = plane.unitNormal();
  if (parallelToZ(normal)) {
    if ((front && frontZ > origin.z) || (back && backZ < origin.z)) return;
    kvgiProjectBoundaryOntoPlane(points, count, output, plane, matrix);
    return;
  }
  KvGiLoop2d mapped;
  kvgiProjectBoundaryOntoPlane(points, count, mapped, plane, matrix);
  KvGeVector3d up = KvGeVector3d::kZAxis;
  up.applyMatrix(matrix);
  const KvGeVector2d n(up.x, up.y);
  // A point of the line where the plane z = level meets the given plane, mapped.
  const auto levelPoint = [&](double level) {
    const double rhs = normal.dotProduct(origin.asVector()) - normal.z * level;
    KvGePoint3d p(0, 0, level);
    if (std::fabs(normal.x) >= std::fabs(normal.y))
      p.x = rhs / normal.x;
    else
      p.y = rhs / normal.y;
    const KvGePoint3d m = matrix * p;
    return KvGePoint2d(m.x, m.y);
  };
  if (front) {
    KvGiLoop2d clipped;
    kvgiClipBoundaryByPlane2d(mapped.data(), mapped.length(), clipped, levelPoint(frontZ), n, tol);
    mapped = clipped;
  }
  if (back) {
    KvGiLoop2d clipped;
    kvgiClipBoundaryByPlane2d(mapped.data(), mapped.length(), clipped, levelPoint(backZ), -n, tol);
    mapped = clipped;
  }
  output.appendArray(mapped);
}

// --- outline repair and tessellation -------------------------------------------------------------

int32_t kvgiSplitSelfIntersections(KvGiLoop3d& points, int32_t first, int32_t count,
                                   const KvGeTolerance& tol, KvGeVector3d& normal,
                                   bool computeNormal) {
  if (count < 4) return count;
  if (first < 0 || first + count > points.length()) throw KvError(eInvalidIndex);
  if (computeNormal) {
    const KvGeVector3d sum = kvgeNewellSum(points.data() + first, count);
    // Corners not finite, or so far out that the sum overflows, give no plane.
    const double length = sum.length();
    normal = length > globalTolerance().equalVector && std::isfinite(length) ? sum * (1.0 / length)
                                                                             : KvGeVector3d::kZAxis;
  }
  KvGeMatrix3d frame;
  bool framed = false;
  const double normalLength = normal.length();
  if (normalLength > 1e-300 && std::isfinite(normalLength) && !parallelToZ(normal)) {
    const KvGeVector3d z = normal * (1.0 / normalLength);
    const KvGeVector3d x = z.anyPerpendicular();
    frame.makeFromOriginAndAxes(KvGePoint3d::kOrigin, x, z.cross(x), z);
    const KvGeMatrix3d inverse = frame.inverted();
    for (int32_t i = 0; i < points.length(); ++i)
      points.writableAt(i).applyMatrix(inverse);
    framed = true;
  }
  // The crossings are those of the edges as given, each pair tested once; a crossing inserted is
  // never tested again, so the rounding of one cannot make another (splitting the split edges
  // anew after each insertion once went on until some thousands of points on a few near
  // crossings).
  struct Cut {
    int32_t edge;
    double along;
    KvGePoint3d point;
  };
  std::vector<Cut> cuts;
  const int32_t end = first + count;
  // Where a point of the edge lies along it, measured on the edge's longer axis: a squared
  // length would overflow for edges far out that still have a crossing to place.
  const auto alongEdge = [](const KvGePoint3d& from, const KvGePoint3d& to, const KvGePoint2d& x) {
    const double dx = to.x - from.x, dy = to.y - from.y;
    if (dx == 0 && dy == 0) return 0.0;
    return std::fabs(dx) >= std::fabs(dy) ? (x.x - from.x) / dx : (x.y - from.y) / dy;
  };
  const auto finiteXY = [](const KvGePoint3d& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
  };
  for (int32_t i = first; i + 2 < end; ++i) {
    for (int32_t j = i + 2; j < end; ++j) {
      if (i == first && j == end - 1) continue;
      const KvGePoint3d& a0 = points[i];
      const KvGePoint3d& a1 = points[i + 1];
      const KvGePoint3d& b0 = points[j];
      const KvGePoint3d& b1 = points[j + 1 < end ? j + 1 : first];
      // An edge with an end that is not finite has no crossing to place.
      if (!finiteXY(a0) || !finiteXY(a1) || !finiteXY(b0) || !finiteXY(b1)) continue;
      KvGePoint2d x;
      if (!kvgiIntersectSegments2d(KvGePoint2d(a0.x, a0.y), KvGePoint2d(a1.x, a1.y),
                                   KvGePoint2d(b0.x, b0.y), KvGePoint2d(b1.x, b1.y), tol, &x))
        continue;
      const auto same = [&](const KvGePoint3d& p) {
        return KvGePoint2d(p.x, p.y).isEqualTo(x, tol);
      };
      if (same(a0) || same(a1) || same(b0) || same(b1)) continue;
      const double f = alongEdge(a0, a1, x), g = alongEdge(b0, b1, x);
      if (!std::isfinite(f) || !std::isfinite(g)) continue;
      const KvGePoint3d crossing(x.x, x.y, a0.z + (a1.z - a0.z) * f);
      cuts.push_back({i, f, crossing});
      cuts.push_back({j, g, crossing});
    }
  }
  if (!cuts.empty()) {
    std::sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) {
      return a.edge != b.edge ? a.edge < b.edge : a.along < b.along;
    });
    KvGiLoop3d split;
    split.reserve(points.length() + int32_t(cuts.size()));
    for (int32_t i = 0; i < first; ++i)
      split.pushBack(points[i]);
    const auto samePlace = [&](const KvGePoint3d& p, const KvGePoint3d& q) {
      return KvGePoint2d(p.x, p.y).isEqualTo(KvGePoint2d(q.x, q.y), tol);
    };
    size_t c = 0;
    for (int32_t i = first; i < end; ++i) {
      split.pushBack(points[i]);
      const KvGePoint3d& next = points[i + 1 < end ? i + 1 : first];
      // Three or more edges through one point cross each of the others there: once is enough.
      for (; c < cuts.size() && cuts[c].edge == i; ++c)
        if (!samePlace(cuts[c].point, split.last()) && !samePlace(cuts[c].point, next))
          split.pushBack(cuts[c].point);
    }
    const int32_t added = split.length() - first - count;
    for (int32_t i = end; i < points.length(); ++i)
      split.pushBack(points[i]);
    points = split;
    count += added;
  }
  if (framed)
    for (int32_t i = 0; i < points.length(); ++i)
      points.writableAt(i).applyMatrix(frame);
  return count;
}

bool kvgiIntersectPolygons2d(const KvGePoint2d* p, int32_t pCount, const KvGePoint2d* q,
                             int32_t qCount, KvGiLoop2d& output) {
  if (pCount < 3 || qCount < 3) return false;
  ExClip::ClipContext ctx;
  ExClip::PolyClip clip(&ctx, ExClip::kKeepCollinear);
  ExClip::ClipChainList subject, window, result;
  appendChainOf(ctx, subject, p, pCount);
  appendChainOf(ctx, window, q, qCount);
  bool single = false;
  try {
    if (clip.loadChains(subject, ExClip::kRoleSubject, true) &&
        clip.loadChains(window, ExClip::kRoleClip, true) &&
        clip.clipToChains(ExClip::kOpIntersection, result, ExClip::kFillEvenOdd,
                          ExClip::kFillEvenOdd)) {
      single = result.first && result.first == result.last;
      if (single) {
        KvGiLoop2d contour;
        for (const ExClip::ClipVertex* v = result.first->first; v; v = v->next)
          contour.pushBack(KvGePoint2d(v->x, v->y));
        single = contour.length() > 2;
        if (single) output = contour;
      }
    }
  } catch (const KvError&) {
    // Coordinates the sweep refuses have no intersection to give.
    single = false;
  }
  clip.clear();
  result.clear();
  window.clear();
  subject.clear();
  return single;
}

bool kvgiSameCyclicContour2d(const KvGePoint2d* a, int32_t aCount, const KvGePoint2d* b,
                             int32_t bCount, const KvGeTolerance& tol) {
  if (aCount != bCount) return false;
  if (aCount == 0) return true;
  for (int32_t shift = 0; shift < bCount; ++shift) {
    if (!a[0].isEqualTo(b[shift], tol)) continue;
    bool forward = true, backward = true;
    for (int32_t i = 1; i < aCount && (forward || backward); ++i) {
      forward = forward && a[i].isEqualTo(b[(shift + i) % bCount], tol);
      backward = backward && a[i].isEqualTo(b[(shift - i + bCount) % bCount], tol);
    }
    if (forward || backward) return true;
  }
  return false;
}
