#include "ExClipChainGeometry.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "KvGeCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"

namespace ExClip {

namespace {

KvGePoint3d pointOf(const ClipVertex& v) { return KvGePoint3d(v.x, v.y, v.z); }

KvGeVector3d normalOf(const ChainBody& chain) {
  return KvGeVector3d(chain.normal[0], chain.normal[1], chain.normal[2]);
}

PlaneFrame frameOf(ChainBody& chain) {
  computeNormal(chain);
  const KvGeVector3d n = normalOf(chain);
  PlaneFrame f;
  f.u = n.anyPerpendicular();
  f.v = n.cross(f.u);
  return f;
}

// A copy of the vertex's position and attributes (not its crossing bookkeeping).
ClipVertex* copyVertex(ClipContext& ctx, const ClipVertex& v) {
  ClipVertex* c = ctx.newVertex(v.x, v.y, v.z);
  assignRef(c->data, v.data);
  return c;
}

// The vertex where the edge p -> q meets the plane, interpolated in position, height and data.
ClipVertex* crossingVertex(ClipContext& ctx, const ClipVertex& p, const ClipVertex& q, double sp,
                           double sq) {
  ClipVertex* x = ctx.newVertex(0, 0, 0);
  ctx.interpolateVertex(*x, p, q, -sp / (sq - sp), true, true, true);
  return x;
}

// Marks a vertex of a finished piece as made where the contour met the plane, so that the edges
// along the cut can be told from the contour's own.
void markMadeAtCrossing(ClipContext& ctx, ClipVertex& v) {
  ClipCrossing* rec = ctx.crossingPool().acquire();
  rec->flags = ClipCrossing::kMadeAtCrossing;
  assignRef(v.crossing, rec);
}

}  // namespace

bool ShapePlane::maxCornerInside(const KvGePoint3d& a, const KvGePoint3d& b,
                                 double tolerance) const {
  const KvGePoint3d corner(normal.x > 0 ? b.x : a.x, normal.y > 0 ? b.y : a.y,
                           normal.z > 0 ? b.z : a.z);
  return value(corner) >= -tolerance;
}

bool ShapePlane::orientedBoxTouches(const OrientedBox& box, double* distance,
                                    double tolerance) const {
  const KvGePoint3d centre = box.corner + (box.edges[0] + box.edges[1] + box.edges[2]) * 0.5;
  const double reach = (std::fabs(box.edges[0].dotProduct(normal)) +
                        std::fabs(box.edges[1].dotProduct(normal)) +
                        std::fabs(box.edges[2].dotProduct(normal))) /
                       2;
  const double s = value(centre);
  if (distance) *distance = s;
  // A box or plane too large to measure cannot be placed on one side.
  if (!std::isfinite(s) || !std::isfinite(reach)) return true;
  return reach + tolerance >= std::fabs(s);
}

bool ShapePlane::sphereTouches(const Sphere& sphere, double* distance, double* circleRadius,
                               double tolerance) const {
  const double s = value(sphere.centre);
  if (distance) *distance = s;
  const bool touches = sphere.radius + tolerance >= std::fabs(s);
  if (touches && circleRadius) {
    // Within the tolerance the plane may pass just beyond the sphere (or the sphere be a point):
    // the cosine is held to 1 there, giving no circle rather than the root of a negative.
    const double r = sphere.radius;
    const double c = r > 0.0 ? std::fmin(std::fabs(s) / r, 1.0) : 1.0;
    *circleRadius = r > 0.0 ? r * std::sin(std::acos(c)) : 0.0;
  }
  return touches;
}

void boxCorners(const OrientedBox& box, KvGePoint3d corners[8]) {
  const KvGeVector3d& a = box.edges[0];
  const KvGeVector3d& b = box.edges[1];
  const KvGeVector3d& h = box.edges[2];
  const KvGePoint3d& c = box.corner;
  corners[0] = c;
  corners[1] = c + a;
  corners[2] = c + a + b;
  corners[3] = c + b;
  for (int i = 0; i < 4; ++i)
    corners[4 + i] = corners[i] + h;
}

bool boxOutline(ClipContext& ctx, const OrientedBox& box, const BoxFrame& frame,
                ClipChain& output, double tolerance) {
  KvGePoint3d corners[8];
  boxCorners(box, corners);
  for (KvGePoint3d& c : corners) {
    const KvGeVector3d d = c - frame.origin;
    c = frame.translationOnly ? KvGePoint3d(d.x, d.y, d.z)
                              : KvGePoint3d(d.dotProduct(frame.axes[0]),
                                            d.dotProduct(frame.axes[1]),
                                            d.dotProduct(frame.axes[2]));
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z)) return false;
  }
  static constexpr int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                        {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  bool outline[12] = {};
  for (int e = 0; e < 12; ++e) {
    const KvGePoint3d& a = corners[kEdges[e][0]];
    const KvGePoint3d& b = corners[kEdges[e][1]];
    if (std::fabs(b.x - a.x) + std::fabs(b.y - a.y) < tolerance) continue;  // seen end-on
    bool left = false, right = false;
    for (int k = 0; k < 8; ++k) {
      if (k == kEdges[e][0] || k == kEdges[e][1]) continue;
      const double cross =
          (b.x - a.x) * (corners[k].y - a.y) - (b.y - a.y) * (corners[k].x - a.x);
      left = left || cross > tolerance;
      right = right || cross < -tolerance;
    }
    outline[e] = !(left && right);
  }
  int first = 0;
  while (first < 12 && !outline[first]) ++first;
  if (first == 12) return false;
  bool used[12] = {};
  used[first] = true;
  const int start = kEdges[first][0];
  int at = kEdges[first][1];
  auto append = [&](int corner) {
    const KvGePoint3d& p = corners[corner];
    output.appendVertex(ctx.newVertex(p.x, p.y, p.z));
  };
  append(start);
  // Each step uses up an edge, so the walk ends within twelve steps.
  while (at != start) {
    append(at);
    int next = -1;
    for (int e = 0; e < 12 && next < 0; ++e)
      if (outline[e] && !used[e] && (kEdges[e][0] == at || kEdges[e][1] == at)) next = e;
    if (next < 0) return false;
    used[next] = true;
    at = kEdges[next][0] == at ? kEdges[next][1] : kEdges[next][0];
  }
  return true;
}

void computeNormal(ChainBody& chain) {
  if (chain.flags & ChainBody::kNormalKnown) return;
  const int32_t count = chain.vertexCount();
  KvGeVector3d n(0, 0, 0);
  if (count < 3) {
    chain.normal[0] = chain.normal[1] = 0.0;
    chain.normal[2] = 1.0;
    chain.flags |= ChainBody::kNormalKnown;
    return;
  }
  const KvGePoint3d p1 = pointOf(*chain.first);
  const KvGePoint3d p2 = pointOf(*chain.first->next);
  const KvGePoint3d p3 = pointOf(*chain.first->next->next);
  if (count == 3) {
    n = (p2 - p1).cross(p3 - p1);
  } else if (count == 4) {
    const KvGePoint3d p4 = pointOf(*chain.first->next->next->next);
    n = (p1 - p3).cross(p2 - p4);
  } else {
    // Every vertex once round, starting at the last; each term uses its two neighbours.
    ClipVertex* q = chain.last;
    for (int32_t i = 0; i < count; ++i) {
      const ClipVertex* r = cyclicPrev(chain, q);
      const ClipVertex* s = cyclicNext(chain, q);
      n.x += q->y * (s->z - r->z);
      n.y += q->z * (s->x - r->x);
      n.z += q->x * (s->y - r->y);
      q = cyclicNext(chain, q);
    }
  }
  const double length = n.length();
  if (!(length > 1e-300) || !std::isfinite(length)) {
    chain.normal[0] = chain.normal[1] = 0.0;
    chain.normal[2] = 1.0;
  } else {
    chain.normal[0] = n.x / length;
    chain.normal[1] = n.y / length;
    chain.normal[2] = n.z / length;
  }
  chain.flags |= ChainBody::kNormalKnown;
  if (!(chain.flags & ChainBody::kAreaKnown)) {
    chain.area = std::isfinite(length) ? length / 2.0 : 0.0;
    chain.flags |= ChainBody::kAreaKnown;
  }
}

void computeArea(ChainBody& chain) {
  if (chain.flags & ChainBody::kAreaKnown) return;
  computeNormal(chain);
  if (chain.flags & ChainBody::kAreaKnown) return;
  // The normal was known before the area: measure in its plane.
  const PlaneFrame f = frameOf(chain);
  double sum = 0.0;
  for (ClipVertex* p = chain.first; p; p = p->next) {
    const ClipVertex* q = cyclicNext(chain, p);
    const KvGeVector3d a(p->x, p->y, p->z), b(q->x, q->y, q->z);
    sum += f.u.dotProduct(a) * f.v.dotProduct(b) - f.u.dotProduct(b) * f.v.dotProduct(a);
  }
  chain.area = std::fabs(sum) / 2.0;
  chain.flags |= ChainBody::kAreaKnown;
}

void computeExtents(ChainBody& chain) {
  if (chain.flags & ChainBody::kExtentsKnown) return;
  chain.flags |= ChainBody::kExtentsKnown;
  if (!chain.first) return;
  chain.extentsMin[0] = chain.extentsMax[0] = chain.first->x;
  chain.extentsMin[1] = chain.extentsMax[1] = chain.first->y;
  chain.extentsMin[2] = chain.extentsMax[2] = chain.first->z;
  for (const ClipVertex* v = chain.first->next; v; v = v->next) {
    const double c[3] = {v->x, v->y, v->z};
    for (int k = 0; k < 3; ++k) {
      chain.extentsMin[k] = std::min(chain.extentsMin[k], c[k]);
      chain.extentsMax[k] = std::max(chain.extentsMax[k], c[k]);
    }
  }
}

void computeConvexity(ChainBody& chain) {
  if (chain.flags & ChainBody::kConvexityKnown) return;
  chain.flags |= ChainBody::kConvexityKnown;
  chain.flags &= ~ChainBody::kConvex;
  const int32_t count = chain.vertexCount();
  if (count < 3) return;
  if (count == 3) {
    chain.flags |= ChainBody::kConvex;
    return;
  }
  // The turn at every vertex must agree with the turn at the one before it.
  ClipVertex* a = chain.first;
  KvGeVector3d previous(0, 0, 0);
  bool havePrevious = false;
  for (int32_t i = 0; i < count; ++i) {
    const ClipVertex* b = cyclicNext(chain, a);
    const ClipVertex* c = cyclicNext(chain, b);
    const KvGeVector3d turn = (pointOf(*b) - pointOf(*a)).cross(pointOf(*c) - pointOf(*b));
    if (havePrevious && turn.dotProduct(previous) < 0) return;
    previous = turn;
    havePrevious = true;
    a = cyclicNext(chain, a);
  }
  chain.flags |= ChainBody::kConvex;
}

void computeOrientation(ChainBody& chain, const KvGeVector3d* direction) {
  computeNormal(chain);
  const KvGeVector3d n = normalOf(chain);
  KvGeVector3d axis(0, 0, 1);
  if (direction)
    axis = *direction;
  else if (std::fabs(n.y) > std::fabs(n.x) && std::fabs(n.y) > std::fabs(n.z))
    axis = KvGeVector3d(0, 1, 0);
  else if (std::fabs(n.x) > std::fabs(n.z))
    axis = KvGeVector3d(1, 0, 0);
  chain.flags |= ChainBody::kOrientationKnown;
  if (n.dotProduct(axis) < 0)
    chain.flags |= ChainBody::kAgainstAxis;
  else
    chain.flags &= ~ChainBody::kAgainstAxis;
}

void computeInteriorPoint(ChainBody& chain) {
  if (chain.flags & ChainBody::kInteriorKnown) return;
  chain.flags |= ChainBody::kInteriorKnown;
  if (!chain.first) return;
  chain.interior[0] = chain.first->x;
  chain.interior[1] = chain.first->y;
  chain.interior[2] = chain.first->z;
  const PlaneFrame f = frameOf(chain);
  for (ClipVertex* p = chain.first; p; p = p->next) {
    const ClipVertex* r = cyclicNext(chain, cyclicNext(chain, p));
    const KvGePoint3d mid((p->x + r->x) / 2, (p->y + r->y) / 2, (p->z + r->z) / 2);
    if (containsPointInPlane(chain, mid, &f)) {
      chain.interior[0] = mid.x;
      chain.interior[1] = mid.y;
      chain.interior[2] = mid.z;
      return;
    }
  }
}

void reverseChain(ChainBody& chain) {
  for (ClipVertex* v = chain.first; v;) {
    ClipVertex* next = v->next;
    std::swap(v->next, v->prev);
    v = next;
  }
  std::swap(chain.first, chain.last);
  if (chain.flags & ChainBody::kOrientationKnown) chain.flags ^= ChainBody::kAgainstAxis;
  if (chain.flags & ChainBody::kNormalKnown)
    for (double& c : chain.normal)
      c = -c;
  chain.flags ^= ChainBody::kReversed;
}

void markClosed(ChainBody& chain) { chain.flags |= ChainBody::kClosednessKnown | ChainBody::kClosed; }

bool intersectLine(const ShapePlane& plane, const KvGePoint3d& p, const KvGeVector3d& d, double e,
                   double* t, KvGePoint3d* point, bool* side) {
  const double s0 = plane.value(p);
  const double s1 = plane.value(p + d);
  if (side) *side = s0 >= -e;
  if (!(std::fabs(s0 - s1) > e)) return false;
  const double u = -s0 / (s1 - s0);
  if (t) *t = u;
  if (point) *point = p + d * u;
  return true;
}

bool intersectSegment(const ShapePlane& plane, const KvGePoint3d& a, const KvGePoint3d& b,
                      double e, double* t, KvGePoint3d* point, bool* side) {
  double u = 0.0;
  if (!intersectLine(plane, a, b - a, e, &u, nullptr, side)) return false;
  if (u < -e || u > 1.0 + e) return false;
  if (t) *t = u;
  if (point) *point = a + (b - a) * u;
  return true;
}

double segmentDistanceSquared(const KvGePoint3d& p0, const KvGePoint3d& p1, const KvGePoint3d& q0,
                              const KvGePoint3d& q1, double tolerance) {
  const KvGeVector3d d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
  const double a = d1.dotProduct(d1), b = d1.dotProduct(d2), c = d2.dotProduct(d2);
  const double d = d1.dotProduct(r), f = d2.dotProduct(r);
  auto at = [&](double s, double u) {
    const KvGeVector3d w = (p0 + d1 * s) - (q0 + d2 * u);
    return w.dotProduct(w);
  };
  // The closest point of the other segment to a point of one, clamped to it.
  auto clampTo = [](double x) { return x < 0 ? 0.0 : (x > 1 ? 1.0 : x); };
  const double det = a * c - b * b;
  if (std::fabs(det) >= tolerance && det > 0) {
    const double s = (b * f - c * d) / det;
    const double u = (a * f - b * d) / det;
    if (s >= 0 && s <= 1 && u >= 0 && u <= 1) return at(s, u);
  }
  // The minimum lies on an edge of the parameter square: try all four.
  double best = HUGE_VAL;
  auto onS = [&](double s) {  // s fixed, best u
    const double u = c > 0 ? clampTo((b * s + f) / c) : 0.0;
    best = std::min(best, at(s, u));
  };
  auto onU = [&](double u) {  // u fixed, best s
    const double s = a > 0 ? clampTo((b * u - d) / a) : 0.0;
    best = std::min(best, at(s, u));
  };
  onS(0.0);
  onS(1.0);
  onU(0.0);
  onU(1.0);
  return best;
}

int compareToInterval(const ClipInterval& interval, const ClipParam& position) {
  if (interval.start && clipParamLess(position, *interval.start)) return -1;
  if (interval.end && clipParamLess(*interval.end, position)) return 1;
  return 0;
}

bool containsPointInPlane(ChainBody& contour, const KvGePoint3d& point, const PlaneFrame* frame) {
  const PlaneFrame f = frame ? *frame : frameOf(contour);
  const KvGeVector3d pv(point.x, point.y, point.z);
  const double pu = f.u.dotProduct(pv), pw = f.v.dotProduct(pv);
  bool inside = false;
  for (const ClipVertex* a = contour.first; a; a = a->next) {
    const ClipVertex* b = a->next ? a->next : contour.first;
    const KvGeVector3d av(a->x, a->y, a->z), bv(b->x, b->y, b->z);
    const double au = f.u.dotProduct(av), aw = f.v.dotProduct(av);
    const double bu = f.u.dotProduct(bv), bw = f.v.dotProduct(bv);
    if ((au <= pu && pu < bu) || (bu <= pu && pu < au)) {
      if (aw + (bw - aw) * (pu - au) / (bu - au) > pw) inside = !inside;
    }
  }
  return inside;
}

int32_t curveKind(const KvGeCurve3d& curve) {
  if (curve.isOfKind(kLinearEnt3d)) return kCurveLinear;
  if (curve.isOfKind(kCircArc3d)) return kCurveCircArc;
  if (curve.isOfKind(kEllipArc3d)) return kCurveEllipArc;
  if (curve.isOfKind(kNurbCurve3d)) return kCurveNurb;
  return -1;
}

namespace {

// A spline is clipped only when all of its definition is finite and its weights positive (the
// crossings rely on the curve staying in the hull of its control points).
bool nurbUsable(const KvGeNurbCurve3d& c) {
  const int32_t n = c.numControlPoints(), k = c.numKnots();
  if (n < 2 || c.degree() < 1 || k < n + 1) return false;
  for (int32_t i = 0; i < k; ++i)
    if (!std::isfinite(c.knotAt(i))) return false;
  const bool rational = c.isRational();
  for (int32_t i = 0; i < n; ++i) {
    const KvGePoint3d p = c.controlPointAt(i);
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    if (rational && !(c.weightAt(i) > 0.0 && std::isfinite(c.weightAt(i)))) return false;
  }
  return true;
}

// Where a spline crosses the plane: the signed distance is sampled span by span, densely enough
// for the degree, and every change of sign is narrowed by bisection. A touch without a change of
// side is no crossing, as for the arcs.
void nurbCrossings(const ClipCurveRef& ref, const KvGePoint3d& origin, const KvGeVector3d& normal,
                   std::vector<double>& out) {
  const KvGeNurbCurve3d& c = static_cast<const KvGeNurbCurve3d&>(*ref.curve);
  // The curve lies in the hull of its control points: all strictly on one side, no crossing.
  bool above = false, below = false;
  for (int32_t i = 0; i < c.numControlPoints(); ++i) {
    const double s = (c.controlPointAt(i) - origin).dotProduct(normal);
    above = above || s >= 0.0;
    below = below || s <= 0.0;
  }
  if (!above || !below) return;
  const double a = ref.lower, b = ref.upper;
  std::vector<double> breaks{a};
  for (int32_t i = 0; i < c.numKnots(); ++i) {
    const double k = c.knotAt(i);
    if (k > breaks.back() && k < b) breaks.push_back(k);
  }
  breaks.push_back(b);
  auto f = [&](double t) { return (c.evalPoint(t) - origin).dotProduct(normal); };
  const int perSpan = 4 * (c.degree() + 1);
  double lastT = a, lastS = f(a);
  for (size_t j = 0; j + 1 < breaks.size(); ++j) {
    const double t0 = breaks[j], t1 = breaks[j + 1];
    for (int k = 1; k <= perSpan; ++k) {
      const double t = k == perSpan ? t1 : t0 + (t1 - t0) * k / perSpan;
      const double s = f(t);
      if (s == 0.0) continue;
      if (lastS != 0.0 && (s > 0.0) != (lastS > 0.0)) {
        double lo = lastT, hi = t;
        const bool loPositive = lastS > 0.0;
        for (int it = 0; it < 80 && hi - lo > 1e-15 * (1.0 + std::fabs(hi)); ++it) {
          const double mid = lo + (hi - lo) / 2;
          const double sm = f(mid);
          if (sm == 0.0) {
            lo = hi = mid;
            break;
          }
          if ((sm > 0.0) == loPositive)
            lo = mid;
          else
            hi = mid;
        }
        out.push_back(lo + (hi - lo) / 2);
      }
      lastT = t;
      lastS = s;
    }
  }
}

}  // namespace

bool prepareCurveRef(ClipCurveRef& ref, const KvGeCurve3d& curve) {
  ref.curve = &curve;
  ref.kind = curveKind(curve);
  if (ref.kind < 0) return false;
  KvGeParamInterval range;
  range.tolerance = 1e-12;
  curve.getInterval(range);
  ref.boundedBelow = range.boundedBelow;
  ref.boundedAbove = range.boundedAbove;
  ref.lower = range.lowerBound;
  ref.upper = range.upperBound;
  if (ref.kind == kCurveNurb) {
    if (!range.boundedBelow || !range.boundedAbove || !std::isfinite(ref.lower) ||
        !std::isfinite(ref.upper) || !(ref.upper > ref.lower) ||
        !nurbUsable(static_cast<const KvGeNurbCurve3d&>(curve))) {
      ref.kind = -1;
      return false;
    }
    return true;
  }
  KvGeVector3d d[2];
  const KvGePoint3d p = curve.evaluate(0.0, ref.kind == kCurveLinear ? 1 : 2, d);
  if (ref.kind == kCurveLinear) {
    ref.centre = p;
    ref.major = d[0];
    ref.minor = KvGeVector3d(0, 0, 0);
  } else {
    // p'' = -(p - centre) on a conic arc, so the frame follows from the point at 0 and its
    // derivatives: major = p(0) - centre, minor = p'(0).
    ref.centre = p + d[1];
    ref.major = d[1] * -1.0;
    ref.minor = d[0];
  }
  const double size = ref.major.length() + ref.minor.length();
  if (!std::isfinite(size) || !std::isfinite(ref.centre.x) || !std::isfinite(ref.centre.y) ||
      !std::isfinite(ref.centre.z) || !(size > 0.0) ||
      (ref.kind != kCurveLinear && (!ref.boundedBelow || !ref.boundedAbove ||
                                     !std::isfinite(ref.upper - ref.lower)))) {
    ref.kind = -1;
    return false;
  }
  return true;
}

KvGePoint3d curvePointAt(const ClipCurveRef& ref, double t, KvGeVector3d* tangent) {
  if (ref.kind == kCurveNurb) {
    if (!tangent) return ref.curve->evalPoint(t);
    KvGeVector3d d[1];
    const KvGePoint3d p = ref.curve->evaluate(t, 1, d);
    *tangent = d[0];
    return p;
  }
  if (ref.kind == kCurveLinear) {
    if (tangent) *tangent = ref.major;
    return ref.centre + ref.major * t;
  }
  const double c = std::cos(t), s = std::sin(t);
  if (tangent) *tangent = ref.major * -s + ref.minor * c;
  return ref.centre + ref.major * c + ref.minor * s;
}

namespace {

// The parameters of curveCrossings in increasing order, and its answer.
bool crossingParameters(const ClipCurveRef& ref, const KvGePoint3d& origin,
                        const KvGeVector3d& normal, double e, std::vector<double>& out) {
  out.clear();
  if (ref.kind == kCurveNurb) {
    nurbCrossings(ref, origin, normal, out);
    if (!out.empty()) return true;
    return (curvePointAt(ref, ref.lower + (ref.upper - ref.lower) / 2) - origin).dotProduct(normal) >
           -e;
  }
  const double base = (ref.centre - origin).dotProduct(normal);
  const double a = ref.major.dotProduct(normal);
  auto within = [&ref](double t) {
    return (!ref.boundedBelow || t >= ref.lower) && (!ref.boundedAbove || t <= ref.upper);
  };
  if (ref.kind == kCurveLinear) {
    if (std::fabs(a) > 1e-300) {
      const double t = -base / a;
      if (within(t)) out.push_back(t);
    }
    if (!out.empty()) return true;
    const double sample = ref.boundedBelow ? ref.lower : (ref.boundedAbove ? ref.upper : 0.0);
    return (curvePointAt(ref, sample) - origin).dotProduct(normal) > -e;
  }
  // base + a cos t + b sin t = 0, that is R cos(t - phi) = -base.
  const double b = ref.minor.dotProduct(normal);
  const double r = std::hypot(a, b);
  if (r > e && std::fabs(base) < r) {
    const double phi = std::atan2(b, a);
    const double delta = std::acos(-base / r);
    // Two distinct crossings only; a tangent point leaves the side unchanged.
    if (delta > 1e-12 && delta < M_PI - 1e-12) {
      const double turn = 2.0 * M_PI;
      for (double t : {phi - delta, phi + delta}) {
        // Into [lower, lower + 2π).
        t = ref.lower + std::fmod(std::fmod(t - ref.lower, turn) + turn, turn);
        if (t - ref.lower >= turn) t -= turn;
        if (within(t)) out.push_back(t);
      }
      std::sort(out.begin(), out.end());
    }
  }
  if (!out.empty()) return true;
  return (curvePointAt(ref, ref.lower) - origin).dotProduct(normal) > -e;
}

}  // namespace

bool curveCrossings(ClipContext& ctx, const ClipCurveRef& ref, const KvGePoint3d& origin,
                    const KvGeVector3d& normal, double e, ClipParamList& crossings) {
  if (ref.plane)
    ref.plane->set(origin, normal);
  else
    ref.plane = std::make_unique<KvGePlane>(origin, normal);
  std::vector<double> at;
  const bool answer = crossingParameters(ref, origin, normal, e, at);
  for (double t : at) {
    ClipParam* c = ctx.paramPool().acquire();
    c->parameter = t;
    c->segment = 0;
    c->entering = false;
    addRef(c);
    insertOrdered(crossings, c, [](const ClipParam& a, const ClipParam& b) {
      return clipParamLess(a, b);
    });
  }
  return crossings.isEmpty() ? answer : true;
}

int splitConvex(ClipContext& ctx, const ShapePlane& plane, ClipChain& contour, ClipChain& output) {
  if (!contour.first) return -1;
  const bool firstKept = plane.value(*contour.first) >= 0;
  bool started = false;
  for (ClipVertex* p = contour.first; p; p = p->next) {
    ClipVertex* q = cyclicNext(contour, p);
    const double sp = plane.value(*p), sq = plane.value(*q);
    const bool pKept = sp >= 0, qKept = sq >= 0;
    if (pKept != qKept) {
      if (!started && firstKept)
        for (ClipVertex* v = contour.first; v != p; v = v->next)
          output.appendVertex(copyVertex(ctx, *v));
      started = true;
      if (pKept) output.appendVertex(copyVertex(ctx, *p));
      ClipVertex* x = crossingVertex(ctx, *p, *q, sp, sq);
      markMadeAtCrossing(ctx, *x);
      output.appendVertex(x);
    } else if (pKept && started) {
      output.appendVertex(copyVertex(ctx, *p));
    }
  }
  if (!started) return firstKept ? 1 : -1;
  output.copyAttributes(contour, ChainBody::kLinkedVertices);
  // The cached values describe the whole contour, not the piece.
  output.flags &= ~(ChainBody::kAreaKnown | ChainBody::kExtentsKnown | ChainBody::kInteriorKnown |
                    ChainBody::kConvexityKnown);
  return 0;
}

namespace {

// The crossing bookkeeping of one split: records of the vertices on the kept side, and of the
// vertices made on the plane in order along the line of intersection, paired as they follow.
struct SplitMarks {
  std::vector<ClipCrossing*> onPlane;
  std::vector<ClipVertex*> inserted;
  std::vector<ClipChain*> insertedIn;
};

// Gives every kept vertex of the contour a record and links a new vertex into every edge that
// changes side; the new vertices are collected with their records in `marks`.
void markContour(ClipContext& ctx, const ShapePlane& plane, ClipChain& contour, SplitMarks& marks) {
  ClipVertex* p = contour.first;
  while (p) {
    ClipVertex* q = cyclicNext(contour, p);
    const double sp = plane.value(*p), sq = plane.value(*q);
    ClipVertex* following = p->next;
    if (sp >= 0) {
      ClipCrossing* rec = ctx.crossingPool().acquire();
      rec->flags = ClipCrossing::kKeptSide;
      rec->vertex = p;
      rec->further[0] = &contour;
      assignRef(p->crossing, rec);
    }
    if ((sp >= 0) != (sq >= 0)) {
      ClipVertex* x = crossingVertex(ctx, *p, *q, sp, sq);
      ClipCrossing* rec = ctx.crossingPool().acquire();
      rec->flags = ClipCrossing::kKeptSide | ClipCrossing::kMadeAtCrossing;
      rec->vertex = x;
      rec->further[0] = &contour;
      assignRef(x->crossing, rec);
      // Linked in after p; the contour takes the reference.
      addRef(x);
      x->prev = p;
      x->next = p->next;
      if (p->next)
        p->next->prev = x;
      else
        contour.last = x;
      p->next = x;
      marks.onPlane.push_back(rec);
      marks.inserted.push_back(x);
      marks.insertedIn.push_back(&contour);
    }
    p = following;
  }
}

// Orders the vertices made on the plane along the line of intersection and pairs them. The key
// direction runs between two of those vertices, so it lies along that line whatever the plane's
// origin; a direction from the origin could stand across the line and give every vertex the same
// key.
void orderAndPair(SplitMarks& marks) {
  auto& recs = marks.onPlane;
  if (recs.empty()) return;
  const KvGePoint3d base = pointOf(*recs.front()->vertex);
  KvGeVector3d k(0, 0, 0);
  double farthest = 0.0;
  for (ClipCrossing* r : recs) {
    const KvGeVector3d d = pointOf(*r->vertex) - base;
    if (d.length() > farthest) {
      farthest = d.length();
      k = d;
    }
  }
  if (farthest > 1e-300) k = k * (1.0 / farthest);
  for (ClipCrossing* r : recs) {
    r->orderKey = (pointOf(*r->vertex) - base).dotProduct(k);
    r->flags |= ClipCrossing::kOrderKeyValid;
  }
  std::stable_sort(recs.begin(), recs.end(),
                   [](const ClipCrossing* a, const ClipCrossing* b) { return a->orderKey < b->orderKey; });
  for (size_t i = 0; i + 1 < recs.size(); i += 2) {
    recs[i]->partner = recs[i + 1]->vertex;
    recs[i + 1]->partner = recs[i]->vertex;
  }
}

// Appends a copy of the vertex to the piece and consumes its record.
void takeVertex(ClipContext& ctx, ClipChain& piece, ClipVertex& v) {
  const bool made = v.crossing && (v.crossing->flags & ClipCrossing::kMadeAtCrossing);
  ClipVertex* c = copyVertex(ctx, v);
  if (made) markMadeAtCrossing(ctx, *c);
  piece.appendVertex(c);
  ClipCrossing* rec = v.crossing;
  v.crossing = nullptr;
  releaseRef(rec);
}

// Removes the vertices linked in by markContour and any records left, so that the contour is as
// it came.
void unmarkContour(ClipChain& contour, const SplitMarks& marks) {
  for (ClipVertex* v = contour.first; v; v = v->next) {
    ClipCrossing* rec = v->crossing;
    if (rec && (rec->flags & ClipCrossing::kKeptSide)) {
      v->crossing = nullptr;
      releaseRef(rec);
    }
  }
  for (ClipVertex* v : marks.inserted) {
    if (v->prev)
      v->prev->next = v->next;
    else
      contour.first = v->next;
    if (v->next)
      v->next->prev = v->prev;
    else
      contour.last = v->prev;
    v->next = v->prev = nullptr;
    releaseRef(v);
  }
}

// Traces the kept pieces of marked contours, searching start vertices contour by contour; after
// a jump to a partner the walk goes on in the partner's contour. Every record is consumed once,
// so the walk is bounded by the vertices the contours hold. Each piece takes the attributes of
// the contour it started in; all of them are outer boundaries, since each runs along the plane
// and so borders the removed side: one that starts in a hole takes the attributes of the run's
// outer contour.
void tracePieces(ClipContext& ctx, const std::vector<ClipChain*>& contours, const ClipChain& outer,
                 ClipChainList& output) {
  int64_t budget = 2;
  for (const ClipChain* c : contours)
    budget += 2 * static_cast<int64_t>(c->vertexCount());
  for (ClipChain* contour : contours) {
    for (;;) {
      ClipVertex* start = nullptr;
      for (ClipVertex* v = contour->first; v; v = v->next)
        if (v->crossing && (v->crossing->flags & ClipCrossing::kKeptSide) &&
            !(v->crossing->flags & ClipCrossing::kMadeAtCrossing)) {
          start = v;
          break;
        }
      if (!start) break;
      ClipChain* piece = ctx.newChain();
      ClipVertex* cur = start;
      const ClipChain* in = contour;
      for (;;) {
        if (--budget < 0) break;
        ClipVertex* partner = cur->crossing ? cur->crossing->partner : nullptr;
        if (cur->crossing) takeVertex(ctx, *piece, *cur);
        if (partner && partner->crossing) {
          in = static_cast<const ClipChain*>(partner->crossing->further[0]);
          takeVertex(ctx, *piece, *partner);
          cur = partner;
        }
        // Forward while the contour stays on the kept side, else back the other way.
        ClipVertex* n = cyclicNext(*in, cur);
        if (n == start) break;
        if (n->crossing) {
          cur = n;
          continue;
        }
        ClipVertex* p = cyclicPrev(*in, cur);
        if (p == start || !p->crossing) break;
        cur = p;
      }
      const bool inHole = contour != &outer && (contour->flags & ChainBody::kContinuation);
      piece->copyAttributes(inHole ? outer : *contour, ChainBody::kLinkedVertices);
      piece->flags &= ~(ChainBody::kContinuation | ChainBody::kAreaKnown |
                        ChainBody::kExtentsKnown | ChainBody::kInteriorKnown |
                        ChainBody::kConvexityKnown);
      if (piece->vertexCount() >= 3)
        output.append(piece);
      else {
        addRef(piece);
        releaseRef(piece);
      }
      if (budget < 0) return;
    }
  }
}

// Whether any vertex of the contour lies on the other side from its first.
bool changesSide(const ShapePlane& plane, const ClipChain& contour, bool* firstKept) {
  if (!contour.first) return false;
  const bool kept = plane.value(*contour.first) >= 0;
  if (firstKept) *firstKept = kept;
  for (const ClipVertex* v = contour.first->next; v; v = v->next)
    if ((plane.value(*v) >= 0) != kept) return true;
  return false;
}

void insertAfter(ClipChainList& list, ClipChain* after, ClipChain* chain) {
  addRef(chain);
  chain->prev = after;
  chain->next = after ? after->next : list.first;
  if (chain->next)
    chain->next->prev = chain;
  else
    list.last = chain;
  if (after)
    after->next = chain;
  else
    list.first = chain;
}

// Clears the cached values that describe a contour's extent rather than its plane.
void forgetMeasures(ChainBody& c) {
  c.flags &= ~(ChainBody::kAreaKnown | ChainBody::kExtentsKnown | ChainBody::kInteriorKnown |
               ChainBody::kConvexityKnown);
}

}  // namespace

int splitClosed(ClipContext& ctx, const ShapePlane& plane, ClipChain& contour,
                ClipChainList& output) {
  if (!contour.first) return -1;
  bool firstKept = false;
  if (!changesSide(plane, contour, &firstKept)) return firstKept ? 1 : -1;
  SplitMarks marks;
  markContour(ctx, plane, contour, marks);
  orderAndPair(marks);
  tracePieces(ctx, {&contour}, contour, output);
  unmarkContour(contour, marks);
  return 0;
}

int splitRun(ClipContext& ctx, const ShapePlane& plane, ClipChain& first, ClipChain& last,
             ClipChainList& output, double tolerance) {
  ClipChainList local;
  std::vector<ClipChain*> crossing;
  bool holesKeptWhole = false;
  for (ClipChain* c = &first;; c = c->next) {
    bool kept = false;
    if (changesSide(plane, *c, &kept))
      crossing.push_back(c);
    else if (kept && c->first) {
      // Copied, not moved: the input run stays the caller's.
      ClipChain* whole = ctx.copyChain(*c, ChainBody::kLinkedVertices);
      local.append(whole);
      if (c != &first && (c->flags & ChainBody::kContinuation)) holesKeptWhole = true;
    }
    if (c == &last || !c->next) break;
  }
  if (crossing.empty()) {
    const int result = local.isEmpty() ? -1 : 1;
    local.transferAll(output);
    return result;
  }
  SplitMarks marks;
  for (ClipChain* c : crossing)
    markContour(ctx, plane, *c, marks);
  orderAndPair(marks);
  ClipChainList pieces;
  tracePieces(ctx, crossing, first, pieces);
  // Undo the marks contour by contour: an inserted vertex is unlinked from the contour that
  // holds it.
  for (ClipChain* c : crossing) {
    SplitMarks own;
    for (size_t i = 0; i < marks.inserted.size(); ++i)
      if (marks.insertedIn[i] == c) own.inserted.push_back(marks.inserted[i]);
    unmarkContour(*c, own);
  }
  // Outers before holes: the pieces go in front of holes that were kept whole.
  if (!local.isEmpty() && (local.first->flags & ChainBody::kContinuation)) {
    ClipChain* after = nullptr;
    while (pieces.first) {
      ClipChain* p = pieces.detach(pieces.first);
      insertAfter(local, after, p);
      releaseRef(p);
      after = p;
    }
  } else {
    pieces.transferAll(local);
  }
  if (holesKeptWhole) attachHoles(&first, &last, local, tolerance);
  local.transferAll(output);
  return 0;
}

void insertCrossingByKey(ClipCrossingList& list, ClipCrossing* c) {
  addRef(c);
  insertOrdered(list, c, [](const ClipCrossing& a, const ClipCrossing& b) {
    return a.orderKey < b.orderKey;
  });
}

int markPlaneCrossings(ClipContext& ctx, const ShapePlane& plane, ClipChain& first,
                       ClipChain& last, ClipCrossingList& list, const KvGeVector3d* direction) {
  std::vector<ClipCrossing*> made;
  bool lastKept = false;
  for (ClipChain* contour = &first; contour; contour = contour->next) {
    for (ClipVertex* p = contour->first; p;) {
      ClipVertex* q = cyclicNext(*contour, p);
      ClipVertex* following = p->next;
      const double sp = plane.value(*p), sq = plane.value(*q);
      lastKept = sp >= 0;
      if ((sp >= 0) != (sq >= 0)) {
        ClipVertex* x = crossingVertex(ctx, *p, *q, sp, sq);
        ClipCrossing* rec = ctx.crossingPool().acquire();
        rec->flags = ClipCrossing::kMadeAtCrossing | ClipCrossing::kOrderKeyValid;
        rec->vertex = x;
        rec->further[0] = contour;
        assignRef(x->crossing, rec);
        addRef(x);  // the contour's reference
        x->prev = p;
        x->next = p->next;
        if (p->next)
          p->next->prev = x;
        else
          contour->last = x;
        p->next = x;
        made.push_back(rec);
      }
      p = following;
    }
    if (contour == &last) break;
  }
  if (made.empty()) return lastKept ? 1 : -1;
  KvGeVector3d k(0, 0, 0);
  if (direction) {
    k = *direction;
  } else {
    // Along the line the new vertices lie on: a direction from the plane's origin to one of them
    // can stand across that line when the origin lies off the contours' plane, and would give
    // every vertex the same key. Only vertices that all coincide fall back on the origin.
    const KvGePoint3d base = pointOf(*made.front()->vertex);
    double farthest = 0.0;
    for (ClipCrossing* r : made) {
      const KvGeVector3d d = pointOf(*r->vertex) - base;
      if (d.length() > farthest) {
        farthest = d.length();
        k = d;
      }
    }
    if (farthest > 1e-300 && std::isfinite(farthest)) {
      k = k * (1.0 / farthest);
    } else {
      for (ClipCrossing* r : made) {
        const KvGeVector3d d = pointOf(*r->vertex) - plane.origin;
        const double l = d.length();
        if (l > 1e-300 && std::isfinite(l)) {
          k = d * (1.0 / l);
          break;
        }
      }
    }
  }
  for (ClipCrossing* r : made) {
    r->orderKey = (pointOf(*r->vertex) - plane.origin).dotProduct(k);
    insertCrossingByKey(list, r);
  }
  for (ClipCrossing* r = list.first; r && r->next; r = r->next->next) {
    r->partner = r->next->vertex;
    r->next->partner = r->vertex;
  }
  return 0;
}

void removePlaneCrossings(ClipCrossingList& list) {
  for (ClipCrossing* r = list.first; r; r = r->next) {
    ClipVertex* v = r->vertex;
    ClipChain* contour = static_cast<ClipChain*>(r->further[0]);
    if (!v || !contour) continue;
    if (v->prev)
      v->prev->next = v->next;
    else
      contour->first = v->next;
    if (v->next)
      v->next->prev = v->prev;
    else
      contour->last = v->prev;
    v->next = v->prev = nullptr;
    r->vertex = r->partner = nullptr;
    releaseRef(v);
  }
  list.clear();
}

void attachHoles(ClipChain* runFirst, ClipChain* runLast, ClipChainList& list, double tolerance) {
  (void)tolerance;
  std::vector<ClipChain*> holes;
  for (ClipChain* c = list.first; c; c = c->next)
    if (c->flags & ChainBody::kContinuation) holes.push_back(c);
  for (ClipChain* q : holes) {
    computeInteriorPoint(*q);
    const KvGePoint3d inside(q->interior[0], q->interior[1], q->interior[2]);
    ClipChain* owner = q->prev;
    while (owner && (owner->flags & ChainBody::kContinuation))
      owner = owner->prev;
    if (owner && containsPointInPlane(*owner, inside)) continue;
    ClipChain* other = nullptr;
    for (ClipChain* r = list.first; r; r = r->next)
      if (r != owner && !(r->flags & ChainBody::kContinuation) && containsPointInPlane(*r, inside)) {
        other = r;
        break;
      }
    if (other) {
      list.detach(q);
      insertAfter(list, other, q);
      releaseRef(q);
      continue;
    }
    // No outer holds it: it stands alone, turned to run as an outer does.
    q->flags &= ~ChainBody::kContinuation;
    reverseChain(*q);
    q->flags &= ~ChainBody::kReversed;
    for (ClipChain* r = runFirst; r; r = r->next) {
      if (!(r->flags & ChainBody::kContinuation) && containsPointInPlane(*r, inside)) {
        q->copyAttributes(*r, ChainBody::kLinkedVertices | ChainBody::kContinuation);
        forgetMeasures(*q);
        break;
      }
      if (r == runLast) break;
    }
  }
}

namespace {

std::vector<ClipVertex*> verticesOf(const ClipChain& c) {
  std::vector<ClipVertex*> v;
  for (ClipVertex* p = c.first; p; p = p->next) v.push_back(p);
  return v;
}

KvGeVector3d unitOf(const KvGeVector3d& v) {
  const double l = v.length();
  return l > 1e-300 ? v * (1.0 / l) : KvGeVector3d(0, 0, 0);
}

// Whether the segment h-c crosses the edge a-b of a contour of the normal, by the plane through
// the edge that holds the normal.
bool segmentCrossesEdge(const KvGePoint3d& h, const KvGePoint3d& c, const ClipVertex& a,
                        const ClipVertex& b, const KvGeVector3d& normal, double tol) {
  const KvGePoint3d pa = pointOf(a), pb = pointOf(b);
  const KvGeVector3d edge = pb - pa;
  const double length = edge.length();
  if (!(length > tol)) return false;
  const KvGeVector3d dir = edge * (1.0 / length);
  const KvGeVector3d n = unitOf(dir.cross(normal));
  if (n.length() < 0.5) return false;
  const double sh = (h - pa).dotProduct(n), sc = (c - pa).dotProduct(n);
  if (std::fabs(sh - sc) <= tol) return false;
  const double t = sh / (sh - sc);
  if (t < -tol || t > 1 + tol) return false;
  const KvGePoint3d m = h + (c - h) * t;
  const double along = (m - pa).dotProduct(dir) / length;
  return along >= -tol && along <= 1 + tol;
}

}  // namespace

bool bridgeHoles(ClipContext& ctx, ClipChainList& list, double tolerance) {
  if (!list.first || !list.first->next) return true;
  while (list.first && list.first->next) {
    ClipChain* hole = list.first->next;
    computeNormal(*hole);
    const std::vector<ClipVertex*> hv = verticesOf(*hole);
    ClipChain* bestChain = nullptr;
    size_t bestH = 0, bestC = 0;
    double best = HUGE_VAL;
    for (ClipChain* other = list.first; other; other = other->next) {
      if (other == hole) continue;
      const std::vector<ClipVertex*> cv = verticesOf(*other);
      for (size_t i = 0; i < hv.size(); ++i)
        for (size_t j = 0; j < cv.size(); ++j) {
          const KvGePoint3d h = pointOf(*hv[i]), c = pointOf(*cv[j]);
          const double d = h.distanceTo(c);
          if (d >= best) continue;
          // The segment may cross no edge: of the hole and of the other contour, those away
          // from its ends; of any third contour, all.
          bool crosses = false;
          for (const ClipChain* k = list.first; k && !crosses; k = k->next) {
            computeNormal(const_cast<ClipChain&>(*k));
            const std::vector<ClipVertex*> kv = verticesOf(*k);
            for (size_t e = 0; e < kv.size() && !crosses; ++e) {
              const size_t f = (e + 1) % kv.size();
              if (k == hole && (e == i || f == i)) continue;
              if (k == other && (e == j || f == j)) continue;
              crosses = segmentCrossesEdge(h, c, *kv[e], *kv[f], normalOf(*k), tolerance);
            }
          }
          if (crosses) continue;
          best = d;
          bestChain = other;
          bestH = i;
          bestC = j;
        }
    }
    if (!bestChain) return false;
    // Splice the hole in after c: h round the hole back to the vertex before h, h again, c again.
    const std::vector<ClipVertex*> cv = verticesOf(*bestChain);
    ClipVertex* after = cv[bestC];
    auto insertAfter = [&](ClipVertex* at, ClipVertex* v) {
      addRef(v);
      v->prev = at;
      v->next = at->next;
      if (at->next)
        at->next->prev = v;
      else
        bestChain->last = v;
      at->next = v;
      return v;
    };
    ClipVertex* at = after;
    for (size_t k = 0; k < hv.size(); ++k) {
      ClipVertex* copy = copyVertex(ctx, *hv[(bestH + k) % hv.size()]);
      assignRef(copy->crossing, hv[(bestH + k) % hv.size()]->crossing);
      at = insertAfter(at, copy);
    }
    ClipVertex* hAgain = copyVertex(ctx, *hv[bestH]);
    assignRef(hAgain->crossing, hv[bestH]->crossing);
    at = insertAfter(at, hAgain);
    ClipVertex* cAgain = copyVertex(ctx, *after);
    assignRef(cAgain->crossing, after->crossing);
    insertAfter(at, cAgain);
    bestChain->flags &= ~(ChainBody::kAreaKnown | ChainBody::kConvexityKnown |
                          ChainBody::kExtentsKnown | ChainBody::kInteriorKnown);
    releaseRef(list.detach(hole));
  }
  return true;
}

bool splitAtBridges(ClipContext& ctx, ClipChainList& list, double tolerance,
                    double areaTolerance) {
  if (list.isEmpty()) return true;
  auto same = [tolerance](const ClipVertex& a, const ClipVertex& b) {
    return pointOf(a).isEqualTo(pointOf(b), KvGeTolerance{tolerance, tolerance});
  };
  auto unlinkVertex = [](ClipChain& c, ClipVertex* v) {
    if (v->prev)
      v->prev->next = v->next;
    else
      c.first = v->next;
    if (v->next)
      v->next->prev = v->prev;
    else
      c.last = v->prev;
    v->next = v->prev = nullptr;
    releaseRef(v);
  };
  bool found = false;
  for (ClipChain* p = list.first; p; p = p->next) {
    bool again = true;
    // Each bridge taken away shortens the contour, so the search ends.
    while (again) {
      again = false;
      const std::vector<ClipVertex*> v = verticesOf(*p);
      const size_t n = v.size();
      for (size_t si = 0; si < n && !again && n >= 3; ++si) {
        ClipVertex* sNext = v[(si + 1) % n];
        for (size_t k = 1; k < n && !again; ++k) {
          const size_t ti = (si + k) % n;
          const size_t tn = (ti + 1) % n;
          if (tn == si || ti == si) break;
          if (!same(*v[tn], *v[si]) || !same(*v[ti], *sNext)) continue;
          again = found = true;
          if (v[ti] == sNext) {
            // A spike s, s', back to s.
            unlinkVertex(*p, v[ti]);
            unlinkVertex(*p, v[tn]);
          } else {
            ClipChain* piece = ctx.newChain();
            piece->copyAttributes(*p, 0);
            for (size_t m = (si + 1) % n; m != ti; m = (m + 1) % n) {
              piece->appendVertex(copyVertex(ctx, *v[m]));
              unlinkVertex(*p, v[m]);
            }
            unlinkVertex(*p, v[ti]);
            unlinkVertex(*p, v[tn]);
            piece->flags &= ~(ChainBody::kAreaKnown | ChainBody::kNormalKnown |
                              ChainBody::kInteriorKnown | ChainBody::kExtentsKnown);
            list.append(piece);
          }
          p->flags &= ~(ChainBody::kAreaKnown | ChainBody::kNormalKnown |
                        ChainBody::kInteriorKnown | ChainBody::kExtentsKnown);
        }
      }
    }
  }
  if (!found) return true;
  for (ClipChain* c = list.first; c;) {
    ClipChain* next = c->next;
    if (c->vertexCount() < 3) releaseRef(list.detach(c));
    c = next;
  }
  return sortOutersAndHoles(ctx, list, areaTolerance < 0.0 ? tolerance : areaTolerance);
}

bool sortOutersAndHoles(ClipContext&, ClipChainList& list, double areaTolerance) {
  if (list.isEmpty()) return true;
  if (!list.first->next) {
    list.first->flags &= ~ChainBody::kContinuation;
    return true;
  }
  std::vector<ClipChain*> records;
  while (list.first) records.push_back(list.detach(list.first));  // references move here
  const size_t n = records.size();
  std::vector<std::vector<size_t>> containers(n);
  for (size_t a = 0; a < n; ++a) {
    computeArea(*records[a]);
    computeInteriorPoint(*records[a]);
  }
  for (size_t a = 0; a < n; ++a) {
    const KvGePoint3d inner(records[a]->interior[0], records[a]->interior[1],
                            records[a]->interior[2]);
    for (size_t k = 1; k < n; ++k) {
      const size_t b = (a + k) % n;
      if (records[b]->area > records[a]->area + areaTolerance &&
          containsPointInPlane(*records[b], inner))
        containers[a].push_back(b);
    }
  }
  std::vector<bool> done(n, false);
  size_t left = n;
  bool ok = true;
  while (left > 0) {
    size_t r = n;
    for (size_t i = 0; i < n && r == n; ++i)
      if (!done[i] && containers[i].empty()) r = i;
    if (r == n) {
      ok = false;
      break;
    }
    records[r]->flags &= ~ChainBody::kContinuation;
    list.append(records[r]);
    done[r] = true;
    --left;
    for (size_t x = 0; x < n; ++x) {
      if (done[x]) continue;
      auto& c = containers[x];
      if (c.size() == 1 && c[0] == r) {
        records[x]->flags |= ChainBody::kContinuation;
        list.append(records[x]);
        done[x] = true;
        --left;
        for (size_t y = 0; y < n; ++y) {
          auto& cy = containers[y];
          cy.erase(std::remove(cy.begin(), cy.end(), x), cy.end());
        }
        c.clear();
      } else {
        c.erase(std::remove(c.begin(), c.end(), r), c.end());
      }
    }
  }
  // What could not be sorted stays in the list, as outers, rather than being lost.
  for (size_t i = 0; i < n; ++i)
    if (!done[i]) {
      records[i]->flags &= ~ChainBody::kContinuation;
      list.append(records[i]);
    }
  // The list took its own references; the records' go now.
  for (size_t i = 0; i < n; ++i) releaseRef(records[i]);
  return ok;
}

}  // namespace ExClip
