// Loop editing, the crossing checks, directions, area and perimeter, nesting and the point
// queries of the MPolygon, over the 2D chains of its loops.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <set>
#include <utility>

#include "KvDbDatabase.h"
#include "KvDbHostAppServices.h"
#include "KvDbMPolygon.h"
#include "KvDbMPolygonImpl.h"
#include "KvError.h"

namespace {

constexpr double kBulgeThreshold = 1e-10;
constexpr double kEqualPoint = 1e-10;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// The tolerance of the reorganising operations' crossing tests.
constexpr double kReorganiseTolerance = 1e-6;

struct Seg {
  KvGePoint2d a, b;
  bool arc = false;
  KvGePoint2d center;
  double radius = 0.0;
  double start = 0.0;  // angle of a about the centre
  double sweep = 0.0;  // signed, counter-clockwise positive
};

double bulgeAt(const KvArray<double>& bulges, int32_t i) {
  return i < bulges.length() ? bulges[i] : 0.0;
}

Seg segmentOf(const KvArray<KvGePoint2d>& v, const KvArray<double>& bulges, int32_t i,
              double threshold = kBulgeThreshold) {
  Seg s;
  const int32_t n = v.length();
  s.a = v[i];
  s.b = v[(i + 1) % n];
  const double bulge = bulgeAt(bulges, i);
  const double dx = s.b.x - s.a.x;
  const double dy = s.b.y - s.a.y;
  const double c = std::hypot(dx, dy);
  if (std::fabs(bulge) <= threshold || c <= kEqualPoint || !std::isfinite(bulge)) return s;
  s.arc = true;
  const double h = c * (1.0 - bulge * bulge) / (4.0 * bulge);
  s.center = KvGePoint2d((s.a.x + s.b.x) / 2.0 - dy / c * h, (s.a.y + s.b.y) / 2.0 + dx / c * h);
  s.radius = std::hypot(s.a.x - s.center.x, s.a.y - s.center.y);
  s.start = std::atan2(s.a.y - s.center.y, s.a.x - s.center.x);
  s.sweep = 4.0 * std::atan(bulge);
  return s;
}

double dist(const KvGePoint2d& p, const KvGePoint2d& q) { return std::hypot(p.x - q.x, p.y - q.y); }

// Whether the angle lies on the arc, within tol (a length) of its span.
bool angleOnArc(const Seg& s, double angle, double tol) {
  double d = s.sweep >= 0 ? angle - s.start : s.start - angle;
  d = std::fmod(d, kTwoPi);
  if (d < 0) d += kTwoPi;
  const double slack = s.radius > 0 ? tol / s.radius : 0.0;
  return d <= std::fabs(s.sweep) + slack || d >= kTwoPi - slack;
}

bool pointOnSeg(const Seg& s, const KvGePoint2d& p, double tol) {
  if (s.arc) {
    if (std::fabs(dist(p, s.center) - s.radius) > tol) return false;
    return angleOnArc(s, std::atan2(p.y - s.center.y, p.x - s.center.x), tol);
  }
  const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
  const double len2 = dx * dx + dy * dy;
  if (len2 <= 0) return dist(p, s.a) <= tol;
  const double t = std::clamp(((p.x - s.a.x) * dx + (p.y - s.a.y) * dy) / len2, 0.0, 1.0);
  return dist(p, KvGePoint2d(s.a.x + t * dx, s.a.y + t * dy)) <= tol;
}

KvGePoint2d closestOnSeg(const Seg& s, const KvGePoint2d& p) {
  if (s.arc) {
    const double angle = std::atan2(p.y - s.center.y, p.x - s.center.x);
    if (angleOnArc(s, angle, 0.0) && dist(p, s.center) > 0.0)
      return KvGePoint2d(s.center.x + s.radius * std::cos(angle),
                         s.center.y + s.radius * std::sin(angle));
    return dist(p, s.a) <= dist(p, s.b) ? s.a : s.b;
  }
  const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
  const double len2 = dx * dx + dy * dy;
  const double t = len2 > 0 ? std::clamp(((p.x - s.a.x) * dx + (p.y - s.a.y) * dy) / len2, 0.0, 1.0)
                            : 0.0;
  return KvGePoint2d(s.a.x + t * dx, s.a.y + t * dy);
}

double distanceToSeg(const Seg& s, const KvGePoint2d& p) { return dist(p, closestOnSeg(s, p)); }

// The intersection points of the two segments' carriers restricted to both segments; overlap
// of more than one point sets overlap.
void intersect(const Seg& s, const Seg& t, double tol, std::vector<KvGePoint2d>& points,
               bool& overlap) {
  overlap = false;
  points.clear();
  if (!s.arc && !t.arc) {
    const double rx = s.b.x - s.a.x, ry = s.b.y - s.a.y;
    const double qx = t.b.x - t.a.x, qy = t.b.y - t.a.y;
    const double denom = rx * qy - ry * qx;
    const double lenS = std::hypot(rx, ry), lenT = std::hypot(qx, qy);
    if (std::fabs(denom) <= tol * std::max(lenS, lenT) * 1e-3 + 1e-300) {
      // Parallel: overlapping when collinear and the projections share more than a point.
      if (lenS <= 0) return;
      const double off = std::fabs((t.a.x - s.a.x) * ry - (t.a.y - s.a.y) * rx) / lenS;
      if (off > tol) return;
      const double t0 = ((t.a.x - s.a.x) * rx + (t.a.y - s.a.y) * ry) / lenS;
      const double t1 = ((t.b.x - s.a.x) * rx + (t.b.y - s.a.y) * ry) / lenS;
      const double low = std::max(0.0, std::min(t0, t1));
      const double high = std::min(lenS, std::max(t0, t1));
      if (high - low > tol) {
        overlap = true;
      } else if (high - low >= -tol) {
        const double at = (low + high) / 2.0;
        points.push_back(KvGePoint2d(s.a.x + rx / lenS * at, s.a.y + ry / lenS * at));
      }
      return;
    }
    const double u = ((t.a.x - s.a.x) * qy - (t.a.y - s.a.y) * qx) / denom;
    const double v = ((t.a.x - s.a.x) * ry - (t.a.y - s.a.y) * rx) / denom;
    const double us = lenS > 0 ? tol / lenS : 0.0, vs = lenT > 0 ? tol / lenT : 0.0;
    if (u < -us || u > 1 + us || v < -vs || v > 1 + vs) return;
    points.push_back(KvGePoint2d(s.a.x + u * rx, s.a.y + u * ry));
    return;
  }
  if (s.arc && t.arc) {
    const double d = dist(s.center, t.center);
    if (d <= tol && std::fabs(s.radius - t.radius) <= tol) {
      // One circle: overlapping when one arc holds an inner point of the other.
      const auto inner = [&](const Seg& arc, const Seg& other) {
        const double mid = arc.start + arc.sweep / 2.0;
        const KvGePoint2d m(arc.center.x + arc.radius * std::cos(mid),
                            arc.center.y + arc.radius * std::sin(mid));
        return pointOnSeg(other, m, tol);
      };
      if (inner(s, t) || inner(t, s)) {
        overlap = true;
        return;
      }
      for (const KvGePoint2d& p : {t.a, t.b})
        if (pointOnSeg(s, p, tol)) points.push_back(p);
      return;
    }
    if (d > s.radius + t.radius + tol || d < std::fabs(s.radius - t.radius) - tol || d <= 0)
      return;
    const double a = (s.radius * s.radius - t.radius * t.radius + d * d) / (2 * d);
    const double h2 = s.radius * s.radius - a * a;
    const double h = h2 > 0 ? std::sqrt(h2) : 0.0;
    const double ex = (t.center.x - s.center.x) / d, ey = (t.center.y - s.center.y) / d;
    const KvGePoint2d base(s.center.x + a * ex, s.center.y + a * ey);
    for (double sign : {1.0, -1.0}) {
      const KvGePoint2d p(base.x - sign * h * ey, base.y + sign * h * ex);
      if (pointOnSeg(s, p, tol) && pointOnSeg(t, p, tol)) points.push_back(p);
      if (h == 0.0) break;
    }
    return;
  }
  const Seg& arc = s.arc ? s : t;
  const Seg& line = s.arc ? t : s;
  const double dx = line.b.x - line.a.x, dy = line.b.y - line.a.y;
  const double fx = line.a.x - arc.center.x, fy = line.a.y - arc.center.y;
  const double A = dx * dx + dy * dy;
  if (A <= 0) return;
  const double B = 2 * (fx * dx + fy * dy);
  const double C = fx * fx + fy * fy - arc.radius * arc.radius;
  double disc = B * B - 4 * A * C;
  // A line that touches the circle within the tolerance meets it once.
  const double closest = std::fabs(fx * dy - fy * dx) / std::sqrt(A);
  if (disc < 0) {
    if (closest - arc.radius > tol) return;
    disc = 0;
  }
  const double root = std::sqrt(disc);
  for (double sign : {1.0, -1.0}) {
    const double u = (-B + sign * root) / (2 * A);
    const KvGePoint2d p(line.a.x + u * dx, line.a.y + u * dy);
    if (pointOnSeg(line, p, tol) && pointOnSeg(arc, p, tol)) points.push_back(p);
    if (root == 0.0) break;
  }
}

struct Box {
  double minX = 1e20, minY = 1e20, maxX = -1e20, maxY = -1e20;
  void add(const KvGePoint2d& p) {
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
    maxX = std::max(maxX, p.x);
    maxY = std::max(maxY, p.y);
  }
  bool valid() const { return minX <= maxX && minY <= maxY; }
  bool overlaps(const Box& o, double tol) const {
    return valid() && o.valid() && minX - tol <= o.maxX && o.minX - tol <= maxX &&
           minY - tol <= o.maxY && o.minY - tol <= maxY;
  }
};

Box boxOf(const Seg& s) {
  Box b;
  b.add(s.a);
  b.add(s.b);
  if (s.arc) {
    // The circle's extreme points that lie on the arc.
    for (int k = 0; k < 4; ++k) {
      const double angle = k * std::numbers::pi / 2.0;
      if (angleOnArc(s, angle, 0.0))
        b.add(KvGePoint2d(s.center.x + s.radius * std::cos(angle),
                          s.center.y + s.radius * std::sin(angle)));
    }
  }
  return b;
}

std::vector<Seg> segmentsOf(const KvArray<KvGePoint2d>& v, const KvArray<double>& bulges,
                            double threshold = kBulgeThreshold) {
  std::vector<Seg> out;
  const int32_t n = v.length();
  out.reserve(size_t(n));
  for (int32_t i = 0; i < n; ++i)
    out.push_back(segmentOf(v, bulges, i, threshold));
  return out;
}

bool hitsOnlyAtEnds(const std::vector<KvGePoint2d>& points, const Seg& s, const Seg& t,
                    double tol) {
  for (const KvGePoint2d& p : points) {
    if (dist(p, s.a) > tol && dist(p, s.b) > tol && dist(p, t.a) > tol && dist(p, t.b) > tol)
      return false;
  }
  return true;
}

// Whether any pair (i of a, j of b) crosses; self skips a segment against itself.
bool chainsCross(const std::vector<Seg>& a, const std::vector<Seg>& b, double tol, bool self) {
  std::vector<Box> boxesB;
  boxesB.reserve(b.size());
  for (const Seg& s : b)
    boxesB.push_back(boxOf(s));
  std::vector<KvGePoint2d> points;
  for (size_t i = 0; i < a.size(); ++i) {
    const Box boxA = boxOf(a[i]);
    for (size_t j = 0; j < b.size(); ++j) {
      if (self && i == j) continue;
      if (!boxA.overlaps(boxesB[j], tol)) continue;
      bool overlap = false;
      intersect(a[i], b[j], tol, points, overlap);
      if (overlap) return true;
      if (!points.empty() && !hitsOnlyAtEnds(points, a[i], b[j], tol)) return true;
    }
  }
  return false;
}

}  // namespace

// --- chain geometry -----------------------------------------------------------------------------

bool mpolygonChainCrossesLoop(const KvArray<KvGePoint2d>& vertices, const KvArray<double>& bulges,
                              const KvDbHatchLoop& loop, double tolerance) {
  if (vertices.isEmpty() || loop.vertices.isEmpty()) return false;
  return chainsCross(segmentsOf(vertices, bulges, tolerance),
                     segmentsOf(loop.vertices, loop.bulges, tolerance), tolerance, false);
}

bool mpolygonChainSelfCrosses(const KvArray<KvGePoint2d>& vertices, const KvArray<double>& bulges,
                              double tolerance) {
  if (vertices.isEmpty()) return false;
  KvArray<KvGePoint2d> v = vertices;
  KvArray<double> b = bulges;
  const int32_t n = v.length();
  if (n > 1 && dist(v[0], v[n - 1]) <= kEqualPoint) {
    v.removeLast();
    if (b.length() > v.length()) b.removeLast();
  }
  const std::vector<Seg> segs = segmentsOf(v, b, tolerance);
  return chainsCross(segs, segs, tolerance, true);
}

double mpolygonSignedArea(const KvArray<KvGePoint2d>& vertices, const KvArray<double>& bulges) {
  const int32_t n = vertices.length();
  double area = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const Seg s = segmentOf(vertices, bulges, i);
    area += (s.a.x * s.b.y - s.b.x * s.a.y) / 2.0;
    if (s.arc) area += s.radius * s.radius / 2.0 * (s.sweep - std::sin(s.sweep));
  }
  return area;
}

double mpolygonChainLength(const KvArray<KvGePoint2d>& vertices, const KvArray<double>& bulges) {
  const int32_t n = vertices.length();
  double length = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const Seg s = segmentOf(vertices, bulges, i);
    length += s.arc ? s.radius * std::fabs(s.sweep) : dist(s.a, s.b);
  }
  return length;
}

bool mpolygonLoopIsClockwise(const KvDbHatchLoop& loop) {
  return mpolygonSignedArea(loop.vertices, loop.bulges) <= 0.0;
}

void mpolygonReverseChain(KvArray<KvGePoint2d>& vertices, KvArray<double>& bulges) {
  const int32_t n = vertices.length();
  // Vertex 0 stays where it is; segment i of the reversed chain is segment n-1-i of the old one,
  // run backwards.
  KvArray<KvGePoint2d> v;
  v.reserve(n);
  for (int32_t i = 0; i < n; ++i)
    v.pushBack(vertices[(n - i) % n]);
  // Stored loops carry one bulge per vertex or none, so the bulges are rebuilt at the vertex
  // count: a shorter list reads as zeros, a longer one has nothing past the closing segment.
  if (!bulges.isEmpty()) {
    KvArray<double> b;
    b.reserve(n);
    for (int32_t i = 0; i < n; ++i)
      b.pushBack(-bulgeAt(bulges, n - 1 - i));
    bulges = b;
  }
  vertices = v;
}

bool mpolygonPointOnChain(const KvGePoint2d& point, const KvDbHatchLoop& loop, double tolerance) {
  const int32_t n = loop.vertices.length();
  for (int32_t i = 0; i < n; ++i)
    if (pointOnSeg(segmentOf(loop.vertices, loop.bulges, i), point, tolerance)) return true;
  return false;
}

namespace {

// The crossings of the ray from point towards +x with one segment, each half-open in y as the
// polygon test takes its edges, so that a vertex on the ray counts once (counted on both
// segments that share it, a crossing there would count twice and put an inner point outside;
// a ray that only touches the chain there counts 0 or 2 times). An arc is split where
// it turns in y; each piece then meets the ray at most once, on its own side of the centre.
void countRayCrossings(const Seg& s, const KvGePoint2d& point, bool& inside, double& nearest) {
  const auto cross = [&](const KvGePoint2d& a, const KvGePoint2d& b, double x) {
    if ((a.y > point.y) == (b.y > point.y) || !(point.x < x)) return;
    inside = !inside;
    nearest = std::min(nearest, x);
  };
  if (!s.arc) {
    if ((s.a.y > point.y) == (s.b.y > point.y)) return;
    cross(s.a, s.b, s.a.x + (point.y - s.a.y) * (s.b.x - s.a.x) / (s.b.y - s.a.y));
    return;
  }
  const double half = std::numbers::pi / 2.0;
  const double from = std::min(s.start, s.start + s.sweep);
  const double to = std::max(s.start, s.start + s.sweep);
  std::vector<double> angles = {s.start};
  std::vector<double> turns;
  for (double t = std::ceil((from - half) / std::numbers::pi) * std::numbers::pi + half; t < to;
       t += std::numbers::pi)
    if (t > from) turns.push_back(t);
  if (s.sweep < 0) std::reverse(turns.begin(), turns.end());
  angles.insert(angles.end(), turns.begin(), turns.end());
  angles.push_back(s.start + s.sweep);
  const auto pointAt = [&](size_t i) {
    // The ends are the chain's own vertices, so that neighbouring segments agree about them.
    if (i == 0) return s.a;
    if (i + 1 == angles.size()) return s.b;
    return KvGePoint2d(s.center.x + s.radius * std::cos(angles[i]),
                       s.center.y + s.radius * std::sin(angles[i]));
  };
  for (size_t i = 0; i + 1 < angles.size(); ++i) {
    const KvGePoint2d a = pointAt(i), b = pointAt(i + 1);
    if ((a.y > point.y) == (b.y > point.y)) continue;
    const double dy = point.y - s.center.y;
    const double reach = std::sqrt(std::max(0.0, s.radius * s.radius - dy * dy));
    const double side = std::cos((angles[i] + angles[i + 1]) / 2.0) >= 0.0 ? 1.0 : -1.0;
    cross(a, b, s.center.x + side * reach);
  }
}

}  // namespace

bool mpolygonPointInside(const KvGePoint2d& point, const KvDbHatchLoop& loop, double& nearest) {
  bool inside = false;
  const int32_t n = loop.vertices.length();
  for (int32_t i = 0; i < n; ++i)
    countRayCrossings(segmentOf(loop.vertices, loop.bulges, i), point, inside, nearest);
  return inside;
}

double mpolygonDistanceToChain(const KvGePoint2d& point, const KvDbHatchLoop& loop) {
  double best = std::numeric_limits<double>::max();
  const int32_t n = loop.vertices.length();
  for (int32_t i = 0; i < n; ++i)
    best = std::min(best, distanceToSeg(segmentOf(loop.vertices, loop.bulges, i), point));
  return best;
}

double mpolygonDistanceInBox(const KvGePoint2d& point, const KvDbHatchLoop& loop, double halfSide) {
  double best = std::numeric_limits<double>::max();
  const int32_t n = loop.vertices.length();
  for (int32_t i = 0; i < n; ++i) {
    const KvGePoint2d near = closestOnSeg(segmentOf(loop.vertices, loop.bulges, i), point);
    if (std::fabs(near.x - point.x) > halfSide || std::fabs(near.y - point.y) > halfSide) continue;
    best = std::min(best, dist(near, point));
  }
  return best;
}

// --- loop records -------------------------------------------------------------------------------

KvDbMPolygonImpl::Loop KvDbMPolygonImpl::makeLoop(const KvArray<KvGePoint2d>& vertices,
                                                  const KvArray<double>& bulges) {
  if (vertices.isEmpty()) kvrxThrowInvalidIndex();
  Loop loop;
  loop.typeFlags = kvdbMPolygonLoopType;
  loop.closed = true;
  loop.vertices = vertices;
  if (!bulges.isEmpty()) {
    loop.bulges = bulges;
    loop.bulges.resize(vertices.length(), 0.0);
  }
  kvdbDropClosingVertex(loop);
  return loop;
}

void KvDbMPolygonImpl::addPolylineLoop(const KvArray<KvGePoint2d>& vertices,
                                       const KvArray<double>& bulges, LoopList* target) {
  Loop loop = makeLoop(vertices, bulges);
  if (!target) target = crossingLoops.empty() ? &hatchLoops() : &crossingLoops;
  target->push_back(std::move(loop));
}

bool KvDbMPolygonImpl::crossesAny(const KvArray<KvGePoint2d>& vertices,
                                  const KvArray<double>& bulges, double tolerance,
                                  int32_t leftOut) const {
  if (mpolygonChainSelfCrosses(vertices, bulges, tolerance)) return true;
  const int32_t total = totalLoopCount();
  for (int32_t i = 0; i < total; ++i) {
    if (i == leftOut) continue;
    if (mpolygonChainCrossesLoop(vertices, bulges, loopAt(i), tolerance)) return true;
  }
  return false;
}

KvResult KvDbMPolygonImpl::insertPolylineLoop(int32_t index, const KvArray<KvGePoint2d>& vertices,
                                              const KvArray<double>& bulges, bool hatchSide,
                                              bool refuseCrossing, double tolerance,
                                              int32_t leftOut) {
  if (refuseCrossing && crossesAny(vertices, bulges, tolerance, leftOut)) return eAmbiguousInput;
  discardCaches();
  const int32_t h = hatchLoopCount();
  Loop loop = makeLoop(vertices, bulges);
  if (!hatchSide || (!crossingLoops.empty() && index > h)) {
    const int32_t at = index - h;
    if (at < 0 || at > int32_t(crossingLoops.size())) return eInvalidIndex;
    crossingLoops.insert(crossingLoops.begin() + at, std::move(loop));
    return eOk;
  }
  if (index < 0 || index > h) return eInvalidIndex;
  hatchLoops().insert(hatchLoops().begin() + index, std::move(loop));
  return eOk;
}

KvResult KvDbMPolygonImpl::removeLoopAt(int32_t index) {
  discardCaches();
  const int32_t h = hatchLoopCount();
  if (index < 0 || index >= totalLoopCount()) return eInvalidIndex;
  if (index < h)
    hatchLoops().erase(hatchLoops().begin() + index);
  else
    crossingLoops.erase(crossingLoops.begin() + (index - h));
  return eOk;
}

void KvDbMPolygonImpl::reverseLoop(int32_t index) {
  Loop& loop = loopAtForWrite(index);
  mpolygonReverseChain(loop.vertices, loop.bulges);
}

// --- editing ------------------------------------------------------------------------------------

int32_t KvDbMPolygon::loopCount() const {
  requireOpenForRead();
  return KvDbMPolygonImpl::of(this)->totalLoopCount();
}

KvResult KvDbMPolygon::fetchLoop(int32_t index, KvArray<KvGePoint2d>& vertices,
                                 KvArray<double>& bulges) const {
  requireOpenForRead();
  const KvDbMPolygonImpl* impl = KvDbMPolygonImpl::of(this);
  if (index < 0 || index >= impl->totalLoopCount()) return eInvalidInput;
  const KvDbHatchLoop& loop = impl->loopAt(index);
  if (loop.vertices.isEmpty()) kvrxThrowInvalidIndex();
  vertices.clear();
  vertices.reserve(loop.vertices.length() + 1);
  for (const KvGePoint2d& p : loop.vertices)
    vertices.pushBack(KvGePoint2d(p.x + impl->offsetVector.x, p.y + impl->offsetVector.y));
  bulges = loop.bulges;
  if (dist(loop.vertices[0], loop.vertices[loop.vertices.length() - 1]) > kEqualPoint) {
    vertices.pushBack(vertices[0]);
    if (!bulges.isEmpty() && bulges.length() < vertices.length()) bulges.pushBack(bulges[0]);
  }
  return eOk;
}

KvResult KvDbMPolygon::appendLoop(const KvArray<KvGePoint2d>& vertices,
                                  const KvArray<double>& bulges, bool refuseCrossing,
                                  double tolerance) {
  requireOpenForWrite();
  KvDbMPolygonImpl* impl = KvDbMPolygonImpl::of(this);
  impl->discardCaches();
  if (refuseCrossing && impl->crossesAny(vertices, bulges, tolerance, -1)) return eAmbiguousInput;
  impl->addPolylineLoop(vertices, bulges);
  return eOk;
}

KvResult KvDbMPolygon::insertLoop(int32_t index, const KvArray<KvGePoint2d>& vertices,
                                  const KvArray<double>& bulges, bool refuseCrossing,
                                  double tolerance) {
  requireOpenForWrite();
  KvDbMPolygonImpl* impl = KvDbMPolygonImpl::of(this);
  if (index < 0 || index > impl->totalLoopCount()) return eInvalidIndex;
  return impl->insertPolylineLoop(index, vertices, bulges, true, refuseCrossing, tolerance, -1);
}

KvResult KvDbMPolygon::replaceLoop(int32_t index, const KvArray<KvGePoint2d>& vertices,
                                   const KvArray<double>& bulges, bool refuseCrossing,
                                   double tolerance) {
  requireOpenForWrite();
  KvDbMPolygonImpl* impl = KvDbMPolygonImpl::of(this);
  if (index < 0 || index >= impl->totalLoopCount()) return eInvalidIndex;
  // The replaced loop stays where it is while the new one joins the same list in front of it:
  // the list follows the index, so a replaced first crossing loop is not filled by its
  // replacement.
  const bool hatchSide = index < impl->hatchLoopCount();
  const KvResult inserted = impl->insertPolylineLoop(index, vertices, bulges, hatchSide,
                                                     refuseCrossing, tolerance, index);
  if (inserted != eOk) return inserted;
  return impl->removeLoopAt(index + 1);
}

KvResult KvDbMPolygon::removeLoop(int32_t index) {
  requireOpenForWrite();
  return KvDbMPolygonImpl::of(this)->removeLoopAt(index);
}

KvResult KvDbMPolygon::replaceLoops(const KvArray<int32_t>& indices,
                                    const std::vector<KvArray<KvGePoint2d>>& vertexLists,
                                    const std::vector<KvArray<double>>& bulgeLists,
                                    KvArray<int32_t>& refused, bool refuseCrossing,
                                    double tolerance) {
  requireOpenForWrite();
  KvDbMPolygonImpl* impl = KvDbMPolygonImpl::of(this);
  if (indices.isEmpty() || size_t(indices.length()) != vertexLists.size() ||
      size_t(indices.length()) != bulgeLists.size())
    return eInvalidInput;
  refused.clear();
  std::set<std::pair<int32_t, size_t>> entries;
  std::set<int32_t> seen;
  for (int32_t k = 0; k < indices.length(); ++k) {
    const int32_t index = indices[k];
    if (index < 0 || index >= impl->totalLoopCount()) return eInvalidIndex;
    if (seen.insert(index).second) entries.insert({index, size_t(k)});
  }
  const int32_t h = impl->hatchLoopCount();
  const KvDbMPolygonImpl::LoopList hatchBackup = impl->hatchLoops();
  const KvDbMPolygonImpl::LoopList crossingBackup = impl->crossingLoops;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    impl->removeLoopAt(it->first);
  for (const auto& [index, k] : entries) {
    KvResult r = eOk;
    try {
      r = impl->insertPolylineLoop(index, vertexLists[k], bulgeLists[k], index < h,
                                   refuseCrossing, tolerance, -1);
    } catch (const KvError&) {
      // A loop that cannot be made (no vertices) is refused like a crossing one.
      r = eInvalidIndex;
    }
    if (r != eOk) {
      refused.pushBack(index);
      impl->hatchLoops() = hatchBackup;
      impl->crossingLoops = crossingBackup;
      impl->discardCaches();
      return eAmbiguousInput;
    }
  }
  return eOk;
}

KvResult KvDbMPolygon::createLoops(const std::vector<KvArray<KvGePoint2d>>& vertexLists,
                                   const std::vector<KvArray<double>>& bulgeLists,
                                   KvArray<int32_t>& refused, bool refuseCrossing,
                                   double tolerance) {
  if (vertexLists.empty() || vertexLists.size() != bulgeLists.size()) return eInvalidInput;
  if (loopCount() != 0) return eAmbiguousInput;
  requireOpenForWrite();
  KvDbMPolygonImpl* impl = KvDbMPolygonImpl::of(this);
  impl->discardCaches();
  refused.clear();
  KvDbMPolygonImpl::LoopList accepted;
  for (size_t i = 0; i < vertexLists.size(); ++i) {
    const KvArray<KvGePoint2d>& v = vertexLists[i];
    const KvArray<double>& b = bulgeLists[i];
    bool refuse = v.isEmpty() || b.length() != v.length();
    if (!refuse && refuseCrossing) {
      refuse = mpolygonChainSelfCrosses(v, b, tolerance);
      for (size_t j = 0; !refuse && j < accepted.size(); ++j)
        refuse = mpolygonChainCrossesLoop(v, b, accepted[j], tolerance);
    }
    if (refuse) {
      refused.pushBack(int32_t(i));
      continue;
    }
    impl->addPolylineLoop(v, b, &accepted);
  }
  if (!refused.isEmpty()) return refuseCrossing ? eAmbiguousInput : eInvalidInput;
  impl->hatchLoops() = std::move(accepted);
  return eOk;
}

KvResult KvDbMPolygon::fetchLoopDirection(int32_t index, MPolygonLoopDirection& direction) const {
  if (index < 0) return eInvalidInput;
  requireOpenForRead();
  const KvDbMPolygonImpl* impl = KvDbMPolygonImpl::of(this);
  if (index >= impl->totalLoopCount()) return eInvalidInput;
  const KvDbHatchLoop& loop = impl->loopAt(index);
  if (loop.flagByte & kvdbMPolygonLoopUnoriented)
    direction = kMPolygonUnoriented;
  else
    direction = mpolygonLoopIsClockwise(loop) ? kMPolygonClockwise : kMPolygonCounterClockwise;
  return eOk;
}

KvResult KvDbMPolygon::putLoopDirection(int32_t index, MPolygonLoopDirection direction) {
  if (index < 0) return eInvalidInput;
  requireOpenForWrite();
  KvDbMPolygonImpl* impl = KvDbMPolygonImpl::of(this);
  if (index >= impl->totalLoopCount()) return eInvalidInput;
  KvDbHatchLoop& loop = impl->loopAtForWrite(index);
  switch (direction) {
    case kMPolygonUnoriented:
      loop.flagByte |= kvdbMPolygonLoopUnoriented;
      return eOk;
    case kMPolygonCounterClockwise:
    case kMPolygonClockwise:
      loop.flagByte &= uint8_t(~kvdbMPolygonLoopUnoriented);
      if (mpolygonLoopIsClockwise(loop) != (direction == kMPolygonClockwise))
        impl->reverseLoop(index);
      return eOk;
  }
  return eInvalidInput;
}

KvResult KvDbMPolygon::computeArea(double& area, bool useHatch) const {
  requireOpenForRead();
  const KvDbMPolygonImpl* impl = KvDbMPolygonImpl::of(this);
  if (useHatch) return impl->hatch ? impl->hatch->computeArea(area) : eNullObjectPointer;
  area = 0.0;
  for (int32_t i = 0; i < impl->totalLoopCount(); ++i) {
    const KvDbHatchLoop& loop = impl->loopAt(i);
    if (loop.flagByte & kvdbMPolygonLoopUnoriented) continue;
    area += mpolygonSignedArea(loop.vertices, loop.bulges);
  }
  return eOk;
}

// Every loop of an MPolygon is a polyline loop (reading sets the bit), so no loop of edge
// curves is measured here.
double KvDbMPolygon::computePerimeter() const {
  requireOpenForRead();
  const KvDbMPolygonImpl* impl = KvDbMPolygonImpl::of(this);
  double perimeter = 0.0;
  for (int32_t i = 0; i < impl->totalLoopCount(); ++i) {
    const KvDbHatchLoop& loop = impl->loopAt(i);
    if (loop.flagByte & kvdbMPolygonLoopUnoriented) continue;
    perimeter += mpolygonChainLength(loop.vertices, loop.bulges);
  }
  return std::isfinite(perimeter) ? perimeter : 0.0;
}

bool KvDbMPolygon::allLoopsFilled() const {
  requireOpenForRead();
  return KvDbMPolygonImpl::of(this)->crossingLoops.empty();
}

// --- nesting ------------------------------------------------------------------------------------

namespace {

// A point of loop i that does not lie on loop j: a vertex or a segment midpoint.
bool probePoint(const KvDbHatchLoop& inner, const KvDbHatchLoop& outer, KvGePoint2d& probe) {
  const int32_t n = inner.vertices.length();
  for (int32_t i = 0; i < n; ++i) {
    const Seg s = segmentOf(inner.vertices, inner.bulges, i);
    KvGePoint2d mid((s.a.x + s.b.x) / 2.0, (s.a.y + s.b.y) / 2.0);
    if (s.arc) {
      const double angle = s.start + s.sweep / 2.0;
      mid = KvGePoint2d(s.center.x + s.radius * std::cos(angle),
                        s.center.y + s.radius * std::sin(angle));
    }
    for (const KvGePoint2d& p : {s.a, mid}) {
      if (!mpolygonPointOnChain(p, outer, kReorganiseTolerance)) {
        probe = p;
        return true;
      }
    }
  }
  return false;
}

bool contains(const KvDbHatchLoop& outer, const KvDbHatchLoop& inner) {
  KvGePoint2d probe;
  if (!probePoint(inner, outer, probe)) return false;
  double nearest = std::numeric_limits<double>::max();
  return mpolygonPointInside(probe, outer, nearest);
}

}  // namespace

// Containment is decided per pair by a point of the inner loop off the outer one, so every loop
// gets a parent or -1: no analysis of crossings is left undecided (-3).
std::vector<int32_t> KvDbMPolygonImpl::parentLoops() const {
  const int32_t n = totalLoopCount();
  std::vector<std::vector<int32_t>> containers(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j)
      if (i != j && contains(loopAt(j), loopAt(i))) containers[size_t(i)].push_back(j);
  std::vector<int32_t> parents(static_cast<size_t>(n), -1);
  for (int32_t i = 0; i < n; ++i) {
    size_t most = 0;
    for (int32_t j : containers[size_t(i)]) {
      // The innermost container is the one that has the most containers itself.
      if (parents[size_t(i)] < 0 || containers[size_t(j)].size() > most) {
        parents[size_t(i)] = j;
        most = containers[size_t(j)].size();
      }
    }
  }
  return parents;
}

namespace {

void freeTree(MPolygonLoopTreeNode* node) {
  if (!node) return;
  for (MPolygonLoopTreeNode* child : node->children)
    freeTree(child);
  delete node;
}

const MPolygonLoopTreeNode* findNode(const MPolygonLoopTreeNode* node, int32_t index) {
  if (node->loopIndex == index) return node;
  for (const MPolygonLoopTreeNode* child : node->children)
    if (const MPolygonLoopTreeNode* found = findNode(child, index)) return found;
  return nullptr;
}

void collectDescendants(const MPolygonLoopTreeNode* node, KvArray<int32_t>& out) {
  for (const MPolygonLoopTreeNode* child : node->children) {
    out.pushBack(child->loopIndex);
    collectDescendants(child, out);
  }
}

int32_t depthOf(const MPolygonLoopTreeNode* node) {
  int32_t depth = -1;
  for (; node && node->parent; node = node->parent)
    ++depth;
  return depth;
}

// A tree whose root owns it; freed however the caller leaves.
struct TreeHolder {
  MPolygonLoopTreeNode* root = nullptr;
  ~TreeHolder() { freeTree(root); }
};

}  // namespace

KvResult KvDbMPolygon::buildLoopTree(MPolygonLoopTreeNode*& root) const {
  requireOpenForRead();
  root = nullptr;
  const KvDbMPolygonImpl* impl = KvDbMPolygonImpl::of(this);
  const std::vector<int32_t> parents = impl->parentLoops();
  const int32_t n = int32_t(parents.size());
  auto* top = new MPolygonLoopTreeNode();
  std::vector<MPolygonLoopTreeNode*> nodes(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    nodes[size_t(i)] = new MPolygonLoopTreeNode();
    nodes[size_t(i)]->loopIndex = i;
  }
  for (int32_t i = 0; i < n; ++i) {
    MPolygonLoopTreeNode* parent = parents[size_t(i)] < 0 ? top : nodes[size_t(parents[size_t(i)])];
    nodes[size_t(i)]->parent = parent;
    parent->children.push_back(nodes[size_t(i)]);
  }
  if (top->children.empty()) {
    for (MPolygonLoopTreeNode* node : nodes)
      delete node;
    delete top;
    return eInvalidInput;
  }
  root = top;
  return eOk;
}

void KvDbMPolygon::deleteLoopTree(MPolygonLoopTreeNode* root) {
  try {
    freeTree(root);
  } catch (...) {
  }
}

int32_t KvDbMPolygon::fetchParentLoop(int32_t index) const {
  requireOpenForRead();
  const KvDbMPolygonImpl* impl = KvDbMPolygonImpl::of(this);
  if (index < 0 || index >= impl->totalLoopCount()) return -2;
  return impl->parentLoops()[size_t(index)];
}

KvResult KvDbMPolygon::fetchNestedLoops(int32_t index, KvArray<int32_t>& nested) const {
  requireOpenForRead();
  if (index < 0 || index >= KvDbMPolygonImpl::of(this)->totalLoopCount()) return eInvalidInput;
  TreeHolder tree;
  if (buildLoopTree(tree.root) != eOk) return eAmbiguousOutput;
  const MPolygonLoopTreeNode* node = findNode(tree.root, index);
  if (!node) return eAmbiguousOutput;
  collectDescendants(node, nested);
  return eOk;
}

namespace {

void orientTree(KvDbMPolygonImpl* impl, const MPolygonLoopTreeNode* node, bool wantClockwise) {
  if (node->loopIndex >= 0 && mpolygonLoopIsClockwise(impl->loopAt(node->loopIndex)) != wantClockwise)
    impl->reverseLoop(node->loopIndex);
  for (const MPolygonLoopTreeNode* child : node->children)
    orientTree(impl, child, !wantClockwise);
}

bool crossesOtherHatchLoop(const KvDbMPolygonImpl* impl, const KvDbHatchLoop& loop,
                           int32_t leftOut) {
  for (int32_t j = 0; j < impl->hatchLoopCount(); ++j) {
    if (j == leftOut) continue;
    if (mpolygonChainCrossesLoop(loop.vertices, loop.bulges, impl->hatchLoops()[size_t(j)],
                                 kReorganiseTolerance))
      return true;
  }
  return false;
}

// Hatch loops (not the first) that cross another hatch loop move to the crossing loops.
bool extractCrossingLoops(KvDbMPolygonImpl* impl) {
  bool moved = false;
  for (int32_t i = impl->hatchLoopCount() - 1; i >= 1; --i) {
    if (!crossesOtherHatchLoop(impl, impl->hatchLoops()[size_t(i)], i)) continue;
    impl->crossingLoops.push_back(impl->hatchLoops()[size_t(i)]);
    impl->hatchLoops().erase(impl->hatchLoops().begin() + i);
    moved = true;
  }
  return moved;
}

// Crossing loops that cross no hatch loop move back, at the position of their depth.
bool returnCrossingLoops(KvDbMPolygon* self, KvDbMPolygonImpl* impl) {
  bool moved = false;
  size_t k = 0;
  while (k < impl->crossingLoops.size()) {
    const KvDbHatchLoop loop = impl->crossingLoops[k];
    if (crossesOtherHatchLoop(impl, loop, -1)) {
      ++k;
      continue;
    }
    TreeHolder tree;
    if (self->buildLoopTree(tree.root) != eOk) throw KvError(eInvalidInput);
    const int32_t index = impl->hatchLoopCount() + int32_t(k);
    const int32_t depth = depthOf(findNode(tree.root, index));
    KvDbHatchLoop back = loop;
    back.typeFlags = kvdbMPolygonLoopType;
    impl->crossingLoops.erase(impl->crossingLoops.begin() + ptrdiff_t(k));
    auto& hatchLoops = impl->hatchLoops();
    if (depth < 0 || depth >= int32_t(hatchLoops.size()))
      hatchLoops.push_back(std::move(back));
    else
      hatchLoops.insert(hatchLoops.begin() + depth, std::move(back));
    moved = true;
  }
  return moved;
}

void collectMisoriented(const KvDbMPolygonImpl* impl, const MPolygonLoopTreeNode* node,
                        bool expectClockwise, std::vector<int32_t>& out) {
  for (const MPolygonLoopTreeNode* child : node->children) {
    const int32_t index = child->loopIndex;
    if (index >= impl->hatchLoopCount()) {
      collectMisoriented(impl, child, expectClockwise, out);
    } else if (mpolygonLoopIsClockwise(impl->loopAt(index)) != expectClockwise) {
      out.push_back(index);
      collectMisoriented(impl, child, expectClockwise, out);
    } else {
      collectMisoriented(impl, child, !expectClockwise, out);
    }
  }
}

}  // namespace

KvResult KvDbMPolygon::orientLoops() {
  requireOpenForWrite();
  KvDbMPolygonImpl* impl = KvDbMPolygonImpl::of(this);
  TreeHolder tree;
  if (buildLoopTree(tree.root) != eOk) return eInvalidInput;
  const KvDbMPolygonImpl::LoopList hatchCopy = impl->hatchLoops();
  const KvDbMPolygonImpl::LoopList crossingCopy = impl->crossingLoops;
  try {
    orientTree(impl, tree.root, true);
    extractCrossingLoops(impl);
    returnCrossingLoops(this, impl);
  } catch (const KvError&) {
    impl->hatchLoops() = hatchCopy;
    impl->crossingLoops = crossingCopy;
    return eInvalidInput;
  }
  impl->discardCaches();
  return eOk;
}

KvResult KvDbMPolygon::separateMisorientedLoops() {
  requireOpenForWrite();
  KvDbMPolygonImpl* impl = KvDbMPolygonImpl::of(this);
  const KvDbMPolygonImpl::LoopList hatchCopy = impl->hatchLoops();
  const KvDbMPolygonImpl::LoopList crossingCopy = impl->crossingLoops;
  try {
    extractCrossingLoops(impl);
    returnCrossingLoops(this, impl);
    TreeHolder tree;
    if (buildLoopTree(tree.root) != eOk) throw KvError(eInvalidInput);
    std::vector<int32_t> misoriented;
    collectMisoriented(impl, tree.root, false, misoriented);
    for (int32_t index : misoriented)
      impl->crossingLoops.push_back(impl->hatchLoops()[size_t(index)]);
    std::sort(misoriented.rbegin(), misoriented.rend());
    for (int32_t index : misoriented)
      impl->hatchLoops().erase(impl->hatchLoops().begin() + index);
  } catch (const KvError&) {
    impl->hatchLoops() = hatchCopy;
    impl->crossingLoops = crossingCopy;
    return eInvalidInput;
  }
  impl->discardCaches();
  return eOk;
}

// --- point queries ------------------------------------------------------------------------------

KvGeMatrix3d KvDbMPolygonImpl::planeToWorld() const {
  const KvDbHatchImpl* h = hatchData();
  return KvGeMatrix3d::ocsToWcsMatrix(h->normal_) *
         KvGeMatrix3d::translationMatrix(KvGeVector3d(0.0, 0.0, h->elevation_));
}

KvGePoint2d KvDbMPolygonImpl::pointToLoopSpace(const KvGePoint3d& world) const {
  const KvGePoint3d p = worldToPlane() * world;
  return KvGePoint2d(p.x - offsetVector.x, p.y - offsetVector.y);
}

bool KvDbMPolygon::isPointOnLoop(const KvGePoint3d& point, int32_t index, double tolerance) const {
  const KvDbMPolygonImpl* impl = KvDbMPolygonImpl::of(this);
  if (index < 0 || index >= impl->totalLoopCount()) return false;
  return mpolygonPointOnChain(impl->pointToLoopSpace(point), impl->loopAt(index), tolerance);
}

int32_t KvDbMPolygon::loopsAtPoint(const KvGePoint3d& point, KvArray<int32_t>& indices,
                                   double tolerance) const {
  const KvDbMPolygonImpl* impl = KvDbMPolygonImpl::of(this);
  indices.clear();
  const KvGePoint2d p = impl->pointToLoopSpace(point);
  const int32_t n = impl->totalLoopCount();
  for (int32_t i = 0; i < n; ++i)
    if (mpolygonPointOnChain(p, impl->loopAt(i), tolerance)) indices.pushBack(i);
  if (!indices.isEmpty()) return indices.length();
  // The innermost loop holding the point is the one whose boundary the ray meets first.
  double best = std::numeric_limits<double>::max();
  int32_t found = -1;
  for (int32_t i = 0; i < n; ++i) {
    double nearest = std::numeric_limits<double>::max();
    if (mpolygonPointInside(p, impl->loopAt(i), nearest) && nearest < best) {
      best = nearest;
      found = i;
    }
  }
  if (found >= 0) indices.pushBack(found);
  return indices.length();
}

int32_t KvDbMPolygon::loopNearPoint(const KvGePoint3d& point) const {
  requireOpenForRead();
  const KvDbMPolygonImpl* impl = KvDbMPolygonImpl::of(this);
  // The host's pick box, 3 units without a host to ask; a square, not a circle, about the point.
  // Each segment's closest point is found exactly, arcs included, rather than on samples of the
  // chain, so that the answer does not depend on an approximation distance.
  const KvDbHostAppServices* host = impl->database_ ? impl->database_->hostServices() : nullptr;
  const double halfSide = (host ? double(host->fetchPICKBOX()) : 3.0) + 1e-10;
  const KvGePoint2d p(point.x, point.y);
  double best = std::numeric_limits<double>::max();
  int32_t answer = -1;
  for (int32_t i = 0; i < impl->totalLoopCount(); ++i) {
    const double d = mpolygonDistanceInBox(p, impl->loopAt(i), halfSide);
    if (d < best - 1e-10) {
      best = d;
      answer = i;
    }
  }
  return answer;
}
