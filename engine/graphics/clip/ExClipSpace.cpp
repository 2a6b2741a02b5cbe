#include "ExClipSpace.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <span>

#include "ExClipCutBuilder.h"
#include "ExClipPolyClip.h"
#include "KvGeCircArc3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve3d.h"

namespace ExClip {

namespace {

using LF = ClipLogFormat::Opcode;

bool finite(const KvGePoint3d& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

KvGeVector3d cross(const KvGeVector3d& a, const KvGeVector3d& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Newell's sum of a contour, each corner taken through toLocal first: the vertices form a
// linked list in the clipper's own coordinates, so the plane fit's array form cannot serve.
template <class ToLocal>
KvGeVector3d contourNewellSum(const ClipVertex* first, const ToLocal& toLocal) {
  KvGeVector3d n(0, 0, 0);
  for (const ClipVertex* v = first; v; v = v->next) {
    const ClipVertex* w = v->next ? v->next : first;
    const KvGePoint3d a = toLocal({v->x, v->y, v->z}), b = toLocal({w->x, w->y, w->z});
    n.x += (a.y - b.y) * (a.z + b.z);
    n.y += (a.z - b.z) * (a.x + b.x);
    n.z += (a.x - b.x) * (a.y + b.y);
  }
  return n;
}

KvGeVector3d unit(const KvGeVector3d& v) {
  const double l = v.length();
  return l > 1e-300 ? v * (1.0 / l) : v;
}

// Positions compare by segment index, then parameter, exactly; null bounds are unbounded.
bool before(const ClipParam& a, const ClipParam& b) { return clipParamLess(a, b); }
bool samePosition(const ClipParam* a, const ClipParam* b) {
  return a && b && a->segment == b->segment && a->parameter == b->parameter;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shapes

void ClipShape::setTolerance(const ToleranceSetting* setting, const ToleranceSetting*) {
  if (setting) toleranceSetting_ = *setting;
}

void ClipShape::setCollecting(bool on, const ToleranceSetting* setting) {
  flags_ = on ? (flags_ | kSectioning) : (flags_ & ~kSectioning);
  sectionToleranceSetting_ = setting ? *setting : ToleranceSetting{1e-10, 0};
  section_.setToleranceSetting(sectionToleranceSetting_);
}

void ClipShape::emitSectionPolygons(ClipChainList& output) {
  if (isSectioning()) section_.emitSectionPolygons(output, *owner_);
}

void ClipShape::emitSectionPolylines(ClipSectionChainList& output) {
  if (isSectioning()) section_.emitSectionPolylines(output, *owner_);
}

void ClipShape::insertCrossing(ClipParamList& list, ClipParam* c) {
  addRef(c);
  insertOrdered(list, c, [](const ClipParam& a, const ClipParam& b) { return before(a, b); });
}

void ClipPlane::setPlane(const ShapePlane& plane) {
  plane_ = plane;
  updateTolerance();
}

void ClipPlane::updateTolerance() {
  if (toleranceSetting_.mode == 1) {
    tolerance_ = toleranceSetting_.value;
    return;
  }
  const double m = std::max(
      {std::fabs(plane_.origin.x), std::fabs(plane_.origin.y), std::fabs(plane_.origin.z)});
  tolerance_ = epsilonOf(m);
  if (toleranceSetting_.mode == 2) tolerance_ *= toleranceSetting_.value;
  if (toleranceSetting_.mode == 3) tolerance_ += toleranceSetting_.value;
}

bool ClipPlane::checkPoint(const KvGePoint3d& p) const { return plane_.value(p) >= -tolerance_; }

uint8_t ClipPlane::checkPoints(int32_t count, const KvGePoint3d* points, uint8_t* states,
                               uint8_t mark) const {
  uint8_t present = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (states[i] != 0 && states[i] != mark) {
      const double s = plane_.value(points[i]);
      if (s < -tolerance_ || std::isnan(s)) states[i] = mark;
    }
    present |= static_cast<uint8_t>(1u << states[i]);
  }
  return present;
}

int ClipPlane::checkExtents(const KvGeExtents3d& e, bool) const {
  if (!plane_.maxCornerInside(e.minPoint, e.maxPoint, tolerance_)) return 0;
  return plane_.maxCornerInside(e.maxPoint, e.minPoint, tolerance_) ? 1 : -1;
}

int ClipPlane::checkSphere(const Sphere& sphere, bool) const {
  double s = 0.0;
  if (plane_.sphereTouches(sphere, &s, nullptr, tolerance_)) return -1;
  return s < 0 ? 0 : 1;
}

int ClipPlane::checkOrientedBox(const OrientedBox& box, bool) const {
  double s = 0.0;
  if (plane_.orientedBoxTouches(box, &s, tolerance_)) return -1;
  return s < 0 ? 0 : 1;
}

void rectangleCorners(const SweptRectangle& r, KvGePoint3d corners[4]) {
  corners[0] = r.centre - r.halfAxisU - r.halfAxisV;
  corners[1] = r.centre - r.halfAxisU + r.halfAxisV;
  corners[2] = r.centre + r.halfAxisU + r.halfAxisV;
  corners[3] = r.centre + r.halfAxisU - r.halfAxisV;
}

bool ClipPlane::checkPrism(SweptRectangle& r) const {
  const double t = tolerance_;
  const double k = plane_.normal.dotProduct(r.direction);
  KvGePoint3d corners[4];
  rectangleCorners(r, corners);
  if (!(std::fabs(k) > t)) {
    // Along the plane: the sweep stays on the side its corners are on.
    bool some = false;
    for (const KvGePoint3d& c : corners) some = some || plane_.value(c) >= -t;
    r.visible = some;
    return some;
  }
  bool any = false;
  double dmin = HUGE_VAL, dmax = -HUGE_VAL;
  for (const KvGePoint3d& c : corners) {
    const double s0 = plane_.value(c), s1 = plane_.value(c + r.direction);
    if (!(std::fabs(s0 - s1) > 1e-10)) continue;
    const KvGePoint3d meet = c + r.direction * (-s0 / (s1 - s0));
    const double depth = (meet - r.centre).dotProduct(r.direction);
    if (!std::isfinite(depth)) continue;
    any = true;
    dmin = std::min(dmin, depth);
    dmax = std::max(dmax, depth);
  }
  if (any && k > 0 && (!r.hasNear || dmin > r.nearDepth)) {
    r.nearDepth = dmin;
    r.hasNear = true;
  }
  if (any && k < 0 && (!r.hasFar || dmax < r.farDepth)) {
    r.farDepth = dmax;
    r.hasFar = true;
  }
  if (r.hasNear && r.hasFar) {
    r.visible = r.farDepth > r.nearDepth;
    return r.visible;
  }
  return true;
}

bool ClipPlane::clipXline(const KvGePoint3d& origin, const KvGeVector3d& direction,
                          ClipParamList& crossings, const ClipInterval* interval) {
  const double l = plane_.value(origin);
  const double h = plane_.value(origin + direction);
  if (std::fabs(l - h) <= tolerance_) return l >= 0;
  const double u = -l / (h - l);
  const bool startInside = (l >= 0) == (u >= 0);
  ClipParam probe;
  probe.parameter = u;
  probe.segment = 0;
  if (interval) {
    if (interval->start && before(probe, *interval->start)) return !startInside;
    if (interval->end && before(*interval->end, probe)) return startInside;
  }
  ClipParam* c = owner_->paramPool().acquire();
  c->parameter = u;
  c->segment = 0;
  c->entering = !startInside;
  insertCrossing(crossings, c);
  return startInside;
}

bool ClipPlane::clipRay(const KvGePoint3d& origin, const KvGeVector3d& direction,
                        ClipParamList& crossings, const ClipInterval* interval) {
  const double l = plane_.value(origin);
  const double h = plane_.value(origin + direction);
  if (std::fabs(l - h) <= tolerance_) return l >= 0;
  const double u = -l / (h - l);
  if (u <= 0) return l >= 0;
  ClipParam probe;
  probe.parameter = u;
  if (interval) {
    if (interval->start && before(probe, *interval->start)) return l < 0;
    if (interval->end && before(*interval->end, probe)) return l >= 0;
  }
  ClipParam* c = owner_->paramPool().acquire();
  c->parameter = u;
  c->segment = 0;
  c->entering = l < 0;
  insertCrossing(crossings, c);
  return l >= 0;
}

bool ClipPlane::clipPolyline(int32_t segments, const KvGePoint3d* points, ClipParamList& crossings,
                             const ClipInterval* range) {
  const int32_t first = range && range->start ? range->start->segment : 0;
  const int32_t last = range && range->end ? range->end->segment : segments - 1;
  bool state = false;
  for (int32_t i = std::max(first, 0); i <= last && i < segments; ++i) {
    const double s0 = plane_.value(points[i]);
    const double s1 = plane_.value(points[i + 1]);
    state = s1 >= 0;
    if ((s0 >= 0) == (s1 >= 0)) continue;
    ClipParam* c = owner_->paramPool().acquire();
    c->parameter = -s0 / (s1 - s0);
    c->segment = i;
    c->entering = s0 < 0;
    insertCrossing(crossings, c);
  }
  if (crossings.first) return !crossings.first->entering;
  return state;
}

// The range of a curve interval, from its positions or the curve's own bounds.
namespace {
double intervalLower(const ClipCurveRef& c, const ClipInterval* i) {
  if (i && i->start) return i->start->parameter;
  return c.boundedBelow ? c.lower : (c.boundedAbove ? c.upper - 1.0 : -1.0);
}
double intervalUpper(const ClipCurveRef& c, const ClipInterval* i) {
  if (i && i->end) return i->end->parameter;
  return c.boundedAbove ? c.upper : intervalLower(c, i) + 2.0;
}
}  // namespace

bool ClipPlane::clipCurve(const ClipCurveRef& curve, ClipParamList& crossings,
                          const ClipInterval* interval) {
  const KvGeVector3d n = plane_.normal;
  // The plane's origin as the point where s vanishes, whatever origin the record holds.
  const double nn = n.dotProduct(n);
  const KvGePoint3d onPlane = nn > 0 ? KvGePoint3d(0, 0, 0) + n * (-plane_.offset / nn) : plane_.origin;
  ClipParamList found;
  curveCrossings(*owner_, curve, onPlane, n, tolerance_, found);
  const double lo = intervalLower(curve, interval), hi = intervalUpper(curve, interval);
  // Those inside the interval move to the shape's list with their entering flag; the others
  // go back to the pool with the found list's reference.
  ClipParam* c = found.first;
  found.first = found.last = nullptr;
  while (c) {
    ClipParam* next = c->next;
    c->next = c->prev = nullptr;
    const double t = c->parameter;
    if (!((interval && interval->start && t < lo) || (interval && interval->end && t > hi))) {
      KvGeVector3d tangent;
      curvePointAt(curve, t, &tangent);
      c->entering = n.dotProduct(tangent) > -tolerance_;
      insertCrossing(crossings, c);
    }
    releaseRef(c);
    c = next;
  }
  if (crossings.first) return !crossings.first->entering;
  // No crossing within the interval: its own start tells the side, not the curve's end, which
  // an earlier shape may have cut away.
  return checkPoint(curvePointAt(curve, interval && interval->start ? lo : (interval && interval->end ? hi : lo)));
}

namespace {

// What the half-space of the plane keeps of the input chains, run by run: chains kept whole move
// to the output as they are, pieces are appended; what stays in the input is the caller's.
void clipChainsByPlane(ClipContext& ctx, const ShapePlane& plane_, double tolerance_,
                       ClipChainList& input, ClipChainList& output, ClipCounters& counters) {
  ClipChain* c = input.first;
  while (c) {
    // A run: a chain and the holes that follow it.
    ClipChain* runEnd = c->next;
    while (runEnd && (runEnd->flags & ClipChain::kContinuation))
      runEnd = runEnd->next;
    ClipChain* const next = runEnd;
    const bool isRun = c->next && (c->next->flags & ClipChain::kContinuation);
    auto count = [&counters](int result) {
      ++(result < 0 ? counters.outside : (result > 0 ? counters.inside : counters.split));
    };
    if (!isRun) computeConvexity(*c);
    if (!isRun && (c->flags & ClipChain::kConvex)) {
      ClipChain piece;
      const int result = splitConvex(ctx, plane_, *c, piece);
      count(result);
      if (result > 0) {
        input.transfer(c, output);
      } else if (result == 0) {
        ClipChain* kept = ctx.newChain();
        kept->copyAttributes(piece, 0);
        kept->first = piece.first;
        kept->last = piece.last;
        piece.first = piece.last = nullptr;
        output.append(kept);
      }
      piece.resetBody();
    } else {
      if (!isRun && !(c->flags & ClipChain::kClosednessKnown)) markClosed(*c);
      ClipChainList pieces;
      int result;
      if (!isRun && (c->flags & ClipChain::kClosed)) {
        result = splitClosed(ctx, plane_, *c, pieces);
        if (result > 0) input.transfer(c, output);
      } else {
        ClipChain* last = runEnd ? runEnd->prev : input.last;
        result = splitRun(ctx, plane_, *c, *last, pieces, tolerance_);
      }
      count(result);
      pieces.transferAll(output);
    }
    c = next;
  }
}

}  // namespace

void ClipPlane::clipPolygons(ClipChainList& input, ClipChainList& output, ClipCounters& counters) {
  clipChainsByPlane(*owner_, plane_, tolerance_, input, output, counters);
}

void ClipPlane::prepareSections() {
  if (isSectioning()) section_.prepareSections(plane_);
}

// ---------------------------------------------------------------------------------------------
// The polygon prism

KvGePoint3d ClipPoly::toLocal(const KvGePoint3d& p) const {
  const KvGeVector3d d = p - origin_;
  return {d.dotProduct(xAxis_), d.dotProduct(yAxis_), d.dotProduct(zAxis_)};
}

KvGePoint3d ClipPoly::toWorld(double x, double y, double z) const {
  return origin_ + xAxis_ * x + yAxis_ * y + zAxis_ * z;
}

void ClipPoly::contourPoints(int32_t contour, std::vector<KvGePoint2d>& points) const {
  points.clear();
  if (contour < 0 || contour >= contourCount()) return;
  for (const Point2& p : contours_[size_t(contour)]) points.emplace_back(p.x, p.y);
}

bool ClipPoly::setPolygon(const PolygonDefinition& def, int32_t mode) {
  if (def.count < 3 || !def.points || !std::isfinite(def.extrusion.length())) return false;
  for (int32_t i = 0; i < def.count; ++i)
    if (!finite(def.points[i])) return false;
  if (contours_.empty()) {
    const KvGeVector3d ext = unit(def.extrusion);
    if (ext.length() < 0.5) return false;
    KvGeExtents3d box;
    box.addPoints(std::span<const KvGePoint3d>(def.points, static_cast<size_t>(def.count)));
    origin_ =
        KvGePoint3d((box.minPoint.x + box.maxPoint.x) / 2, (box.minPoint.y + box.maxPoint.y) / 2,
                    (box.minPoint.z + box.maxPoint.z) / 2);
    // World axes only for a polygon flat in z that is also swept along z: a tilted sweep of a
    // flat polygon measured in world x and y would take the wrong side planes.
    const bool flatInZ = std::fabs(box.maxPoint.z - box.minPoint.z) <= 1e-10;
    if (flatInZ && std::fabs(ext.x) <= 1e-10 && std::fabs(ext.y) <= 1e-10) {
      flags_ |= kWorldAligned;
      xAxis_ = {1, 0, 0};
      yAxis_ = {0, 1, 0};
      zAxis_ = {0, 0, ext.z > 0 ? 1.0 : -1.0};
      if (ext.z < 0) yAxis_ = {0, -1, 0};
    } else {
      flags_ &= ~kWorldAligned;
      // The arbitrary-axis rule gives a direction perpendicular to the extrusion.
      const bool nearZ = std::fabs(ext.x) < 1.0 / 64 && std::fabs(ext.y) < 1.0 / 64;
      xAxis_ = unit(cross(nearZ ? KvGeVector3d(0, 1, 0) : KvGeVector3d(0, 0, 1), ext));
      yAxis_ = unit(cross(ext, xAxis_));
      zAxis_ = ext;
    }
    if (mode == 1)
      flags_ |= kInverted;
    else
      flags_ &= ~kInverted;
  }
  std::vector<Point2> contour;
  double magnitude = 0.0;
  for (int32_t i = 0; i < def.count; ++i) {
    const KvGePoint3d l = toLocal(def.points[i]);
    magnitude = std::max({magnitude, std::fabs(def.points[i].x), std::fabs(def.points[i].y),
                          std::fabs(def.points[i].z)});
    if (!contour.empty() && std::fabs(contour.back().x - l.x) <= 1e-10 &&
        std::fabs(contour.back().y - l.y) <= 1e-10)
      continue;
    contour.push_back({l.x, l.y});
  }
  while (contour.size() > 1 && std::fabs(contour.back().x - contour.front().x) <= 1e-10 &&
         std::fabs(contour.back().y - contour.front().y) <= 1e-10)
    contour.pop_back();
  if (contour.size() < 3) return false;
  for (const Point2& p : contour) {
    minX_ = std::min(minX_, p.x);
    minY_ = std::min(minY_, p.y);
    maxX_ = std::max(maxX_, p.x);
    maxY_ = std::max(maxY_, p.y);
  }
  // A further contour may turn an earlier one into a hole: the work chains and the clip paths
  // are made again.
  releaseWorkChains();
  dropClipPaths();
  contours_.push_back(std::move(contour));
  convexOutline_ = convexContours();
  convex_ = convexOutline_ && !isInverted();
  // One contour turning one way throughout neither crosses nor touches itself.
  simple_ = convexOutline_ || simpleContours();
  toleranceBlock_.target = &tolerance_;
  computeToleranceBlock(toleranceBlock_, magnitude, &toleranceSetting_, 10.0);
  const double planar =
      std::max({std::fabs(minX_), std::fabs(minY_), std::fabs(maxX_), std::fabs(maxY_)});
  computeToleranceBlock(planarToleranceBlock_, planar, &polygonToleranceSetting_, 10.0);
  return true;
}

void ClipPoly::setTolerance(const ToleranceSetting* setting, const ToleranceSetting* polygon) {
  ClipShape::setTolerance(setting, polygon);
  polygonToleranceSetting_ = polygon ? *polygon : ToleranceSetting{1e-10, 0};
}

bool ClipPoly::convexContours() const {
  if (contours_.size() != 1) return false;
  const std::vector<Point2>& c = contours_.front();
  const size_t n = c.size();
  int turn = 0;
  double turning = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const Point2& a = c[i];
    const Point2& b = c[(i + 1) % n];
    const Point2& d = c[(i + 2) % n];
    const double z = (b.x - a.x) * (d.y - b.y) - (b.y - a.y) * (d.x - b.x);
    const double ahead = (b.x - a.x) * (d.x - b.x) + (b.y - a.y) * (d.y - b.y);
    turning += std::atan2(z, ahead);
    // A spike turns back on itself: the planes of its two sides would cut away either side.
    if (std::fabs(z) <= 1e-20 && ahead < 0) return false;
    if (std::fabs(z) <= 1e-20) continue;
    const int side = z > 0 ? 1 : -1;
    if (turn != 0 && side != turn) return false;
    turn = side;
  }
  // Turning one way throughout is not enough: a star drawn in one stroke does so too, but goes
  // round more than once and crosses itself.
  return std::fabs(turning) < 3.0 * std::acos(-1.0);
}

int ClipPoly::pointInContours(double x, double y) const {
  // Local coordinates are measured from the contours' centre: the planar tolerance follows their
  // size, not the distance of the drawing from the world origin.
  const double e = planarToleranceBlock_.base;
  if (x < minX_ - e || x > maxX_ + e || y < minY_ - e || y > maxY_ + e) return 0;
  // Squared distances spare a square root per side; where the square of the tolerance or of a
  // distance leaves the normal range the distance itself is compared.
  const double e2 = e * e;
  const bool squares = e2 >= DBL_MIN && std::isfinite(e2);
  bool inside = false;
  for (const auto& c : contours_) {
    const size_t n = c.size();
    for (size_t i = 0; i < n; ++i) {
      const Point2& a = c[i];
      const Point2& b = c[(i + 1) % n];
      // On the edge within the tolerance: the boundary.
      const double dx = b.x - a.x, dy = b.y - a.y;
      const double len2 = dx * dx + dy * dy;
      double t = len2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / len2 : 0.0;
      t = std::clamp(t, 0.0, 1.0);
      const double ox = x - (a.x + t * dx), oy = y - (a.y + t * dy);
      const double d2 = ox * ox + oy * oy;
      if (squares && std::isfinite(d2) ? d2 <= e2 : std::hypot(ox, oy) <= e) return -1;
      if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) * dx / dy) inside = !inside;
    }
  }
  return inside ? 1 : 0;
}

bool ClipPoly::insideLocal(double x, double y) const {
  const int r = pointInContours(x, y);
  // The boundary belongs to what is kept on either side, for an inverted shape and on the edge
  // of a hole too: a prism and its inverse together then drop no point of the line between.
  if (r < 0) return true;
  return (r == 1) != isInverted();
}

void ClipPoly::edgeParameters(const Point2& a, const Point2& b, double lo, double hi,
                              std::vector<double>& out) const {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double e = planarToleranceBlock_.base;
  const double dlen = std::hypot(dx, dy);
  // A side whose box misses the piece's box, widened by twice the tolerance, neither crosses
  // the piece nor lies along it within the tolerance (the tests below allow e at most).
  const bool bounded = std::isfinite(lo) && std::isfinite(hi);
  const double margin = 2 * e;
  const double bx0 = std::min(a.x + lo * dx, a.x + hi * dx) - margin;
  const double bx1 = std::max(a.x + lo * dx, a.x + hi * dx) + margin;
  const double by0 = std::min(a.y + lo * dy, a.y + hi * dy) - margin;
  const double by1 = std::max(a.y + lo * dy, a.y + hi * dy) + margin;
  for (const auto& c : contours_) {
    const size_t n = c.size();
    for (size_t i = 0; i < n; ++i) {
      const Point2& p = c[i];
      const Point2& q = c[(i + 1) % n];
      if (bounded && (std::max(p.x, q.x) < bx0 || std::min(p.x, q.x) > bx1 ||
                      std::max(p.y, q.y) < by0 || std::min(p.y, q.y) > by1))
        continue;
      const double ex = q.x - p.x, ey = q.y - p.y;
      const double denom = dx * ey - dy * ex;
      const double elen = std::hypot(ex, ey);
      const double wx = p.x - a.x, wy = p.y - a.y;
      if (std::fabs(denom) <= e * dlen * elen) {
        // Parallel: an edge lying on the line bounds pieces where it begins and ends.
        if (std::fabs(wx * dy - wy * dx) <= e * dlen && dlen > 0) {
          for (const Point2& v : {p, q}) {
            const double t = ((v.x - a.x) * dx + (v.y - a.y) * dy) / (dlen * dlen);
            if (t >= lo && t <= hi) out.push_back(t);
          }
        }
        continue;
      }
      const double t = (wx * ey - wy * ex) / denom;
      const double s = (wx * dy - wy * dx) / denom;
      const double slack = elen > 0 ? e / elen : 0.0;
      if (s >= -slack && s <= 1 + slack && t >= lo && t <= hi) out.push_back(t);
    }
  }
}

bool ClipPoly::lineCrossings(const Point2& a, const Point2& b, double lo, double hi,
                             std::vector<std::pair<double, bool>>& out) const {
  const double dx = b.x - a.x, dy = b.y - a.y;
  auto stateAt = [&](double p) { return insideLocal(a.x + p * dx, a.y + p * dy); };
  // Quick rejection: a bounded piece whose box misses the polygon's box has one state.
  const double e = planarToleranceBlock_.base;
  if (std::isfinite(lo) && std::isfinite(hi)) {
    const double x0 = a.x + lo * dx, x1 = a.x + hi * dx, y0 = a.y + lo * dy, y1 = a.y + hi * dy;
    if (std::max(x0, x1) < minX_ - e || std::min(x0, x1) > maxX_ + e ||
        std::max(y0, y1) < minY_ - e || std::min(y0, y1) > maxY_ + e)
      return isInverted();
  }
  std::vector<double> ps;
  edgeParameters(a, b, lo, hi, ps);
  std::sort(ps.begin(), ps.end());
  ps.erase(std::unique(ps.begin(), ps.end()), ps.end());
  const double start = std::isfinite(lo) ? lo : (ps.empty() ? 0.0 : ps.front() - 1.0);
  const double end = std::isfinite(hi) ? hi : (ps.empty() ? 0.0 : ps.back() + 1.0);
  // The state between consecutive parameters is that of the midpoint; a crossing is where it
  // changes. Passing through a vertex or along an edge then needs no case of its own.
  std::vector<double> bounds;
  bounds.push_back(start);
  for (double p : ps)
    if (p > start && p < end) bounds.push_back(p);
  bounds.push_back(end);
  bool first = true, startState = false, state = false;
  for (size_t k = 0; k + 1 < bounds.size(); ++k) {
    if (!(bounds[k + 1] > bounds[k])) continue;
    const bool s = stateAt((bounds[k] + bounds[k + 1]) / 2);
    if (first) {
      startState = state = s;
      first = false;
    } else if (s != state) {
      out.push_back({bounds[k], s});
      state = s;
    }
  }
  if (first) startState = stateAt(start);
  return startState;
}

bool ClipPoly::checkPoint(const KvGePoint3d& p) const {
  const KvGePoint3d l = toLocal(p);
  return insideLocal(l.x, l.y);
}

uint8_t ClipPoly::checkPoints(int32_t count, const KvGePoint3d* points, uint8_t* states,
                              uint8_t mark) const {
  uint8_t present = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (states[i] != 0 && states[i] != mark && (!finite(points[i]) || !checkPoint(points[i])))
      states[i] = mark;
    present |= static_cast<uint8_t>(1u << states[i]);
  }
  return present;
}

int ClipPoly::convexExtentsTest(const KvGePoint3d (&corners)[8]) const {
  // The side planes contain the axis, so a plane's value at a corner is the side line's value
  // at the corner's foot in the contour's plane. Measured there with the planar tolerance, as
  // checkPoint measures, a box around a point is never answered otherwise than the point; the
  // world tolerance of a polygon far from the origin would take a box just outside for inside.
  // The lines keep the inside whichever way the contour runs; for an inverted shape that is
  // what the shape drops, so the answers swap.
  const std::vector<Point2>& c = contours_.front();
  const size_t n = c.size();
  double twice = 0.0;
  for (size_t i = 0; i < n; ++i) twice += c[i].x * c[(i + 1) % n].y - c[(i + 1) % n].x * c[i].y;
  const double turn = twice > 0 ? 1.0 : -1.0;
  const double e = planarToleranceBlock_.base;
  const int inside = isInverted() ? 0 : 1;
  bool crossing = false;
  for (size_t i = 0; i < n; ++i) {
    const Point2& a = c[i];
    const Point2& b = c[(i + 1) % n];
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    if (!(length > 0.0)) continue;
    const double nx = -(b.y - a.y) * turn / length, ny = (b.x - a.x) * turn / length;
    double most = -HUGE_VAL, least = HUGE_VAL;
    for (const KvGePoint3d& p : corners) {
      const double s = nx * (p.x - a.x) + ny * (p.y - a.y);
      most = std::max(most, s);
      least = std::min(least, s);
    }
    if (most < -e) return 1 - inside;
    if (least < -e) crossing = true;
  }
  return crossing ? -1 : inside;
}

int ClipPoly::convexSolidTest(std::span<const KvGePoint3d> corners, double radius) const {
  // A side the solid does not reach tells at once when the solid lies beyond it; a side whose
  // line the solid meets only beyond the side's ends is passed over (near a vertex of a convex
  // outline that is outside); meeting the side itself is crossing. Inside is every side seen
  // from within. A sphere is its centre with its radius; a box is its eight corners, whose
  // twelve edges cross a side's line where they meet it.
  static constexpr int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                        {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  const std::vector<Point2>& c = contours_.front();
  const size_t n = c.size();
  double twice = 0.0;
  for (size_t i = 0; i < n; ++i) twice += c[i].x * c[(i + 1) % n].y - c[(i + 1) % n].x * c[i].y;
  const double turn = twice > 0 ? 1.0 : -1.0;
  const double e = planarToleranceBlock_.base;
  const int inside = isInverted() ? 0 : 1;
  const bool sphere = corners.size() == 1;
  bool everySide = true;
  for (size_t i = 0; i < n; ++i) {
    const Point2& a = c[i];
    const Point2& b = c[(i + 1) % n];
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    if (!(length > 0.0)) continue;
    const double dx = (b.x - a.x) / length, dy = (b.y - a.y) / length;
    const double nx = -dy * turn, ny = dx * turn;
    const auto value = [&](const KvGePoint3d& p) { return nx * (p.x - a.x) + ny * (p.y - a.y); };
    const auto along = [&](double x, double y) { return dx * (x - a.x) + dy * (y - a.y); };
    double least = HUGE_VAL, greatest = -HUGE_VAL;
    bool touches = false;
    if (sphere) {
      const double s = value(corners[0]);
      if (std::fabs(s) <= e + radius) {
        touches = true;
        const double reach = e + radius;
        const double cut = std::sqrt(std::max(0.0, reach * reach - s * s));
        const double at = along(corners[0].x, corners[0].y);
        least = at - cut;
        greatest = at + cut;
      } else if (s < 0.0) {
        return 1 - inside;
      }
    } else {
      double most = -HUGE_VAL, fewest = HUGE_VAL;
      for (const KvGePoint3d& p : corners) {
        most = std::max(most, value(p));
        fewest = std::min(fewest, value(p));
      }
      if (most < -e) return 1 - inside;
      if (fewest < -e) {
        touches = true;
        for (const auto& edge : kEdges) {
          const KvGePoint3d& p = corners[size_t(edge[0])];
          const KvGePoint3d& q = corners[size_t(edge[1])];
          const double sp = value(p), sq = value(q);
          if (std::fabs(sp - sq) <= 1e-10 || (sp > 0.0) == (sq > 0.0)) continue;
          const double t = sp / (sp - sq);
          const double at = along(p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t);
          least = std::min(least, at);
          greatest = std::max(greatest, at);
        }
      }
    }
    if (!touches) continue;
    if (least <= greatest && greatest >= -e && least <= length + e) return -1;
    everySide = false;
  }
  return everySide ? inside : 1 - inside;
}

int ClipPoly::checkExtents(const KvGeExtents3d& ext, bool precise) const {
  if (contours_.empty()) return isInverted() ? 1 : 0;
  // A box that is not finite cannot be placed: crossing lets the clipper decide piece by piece.
  if (!finite(ext.minPoint) || !finite(ext.maxPoint)) return -1;
  KvGePoint3d corners[8];
  double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
  for (int k = 0; k < 8; ++k) {
    corners[k] = toLocal(KvGePoint3d((k & 1) ? ext.maxPoint.x : ext.minPoint.x,
                                     (k & 2) ? ext.maxPoint.y : ext.minPoint.y,
                                     (k & 4) ? ext.maxPoint.z : ext.minPoint.z));
    x0 = std::min(x0, corners[k].x);
    y0 = std::min(y0, corners[k].y);
    x1 = std::max(x1, corners[k].x);
    y1 = std::max(y1, corners[k].y);
  }
  const bool single = contours_.size() == 1;
  // Up to eight sides the side planes are cheaper than the bounding rectangle and tell more.
  if (single && convexOutline_ && contours_.front().size() <= 8)
    return convexExtentsTest(corners);
  // The bounding rectangle swept along the axis, each side tested at the box corner farthest
  // inside it.
  const double e = tolerance_;
  if (x1 < minX_ - e || y1 < minY_ - e || x0 > maxX_ + e || y0 > maxY_ + e)
    return isInverted() ? 1 : 0;
  if (single && convexOutline_) return convexExtentsTest(corners);
  if (!precise) return -1;
  if (!isWorldAligned()) {
    // Seen along a tilted axis the box is a hexagon, not its bounding rectangle: a contour that
    // meets only the rectangle's corners would make the box crossing when it is outside.
    OrientedBox box;
    box.corner = ext.minPoint;
    box.edges[0] = KvGeVector3d(ext.maxPoint.x - ext.minPoint.x, 0.0, 0.0);
    box.edges[1] = KvGeVector3d(0.0, ext.maxPoint.y - ext.minPoint.y, 0.0);
    box.edges[2] = KvGeVector3d(0.0, 0.0, ext.maxPoint.z - ext.minPoint.z);
    return checkOrientedBox(box, precise);
  }
  // The projected box is on one side when no edge meets it and its corners agree.
  const Point2 rectangle[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  std::vector<double> ps;
  for (int k = 0; k < 4; ++k) {
    edgeParameters(rectangle[k], rectangle[(k + 1) % 4], 0.0, 1.0, ps);
    if (!ps.empty()) return -1;
  }
  const int r = pointInContours(x0, y0);
  if (r < 0) return -1;
  for (const auto& c : contours_)
    for (const Point2& p : c)
      if (p.x > x0 && p.x < x1 && p.y > y0 && p.y < y1) return -1;
  return (r == 1) != isInverted() ? 1 : 0;
}

int ClipPoly::checkSphere(const Sphere& sphere, bool precise) const {
  if (contours_.empty()) return isInverted() ? 1 : 0;
  // Seen along the sweep the sphere is a disc of its own radius (the frame is orthonormal). The
  // disc meets a side exactly when the chord the side's line cuts from it overlaps the side; a
  // disc that meets no side lies wholly on one side of the boundary, which its centre tells.
  const KvGePoint3d c = toLocal(sphere.centre);
  const double r = sphere.radius;
  if (!finite(c) || !std::isfinite(r) || r < 0.0) return -1;
  const bool single = contours_.size() == 1;
  const KvGePoint3d centre[1] = {c};
  if (single && convexOutline_ && contours_.front().size() <= 8) return convexSolidTest(centre, r);
  const double e = toleranceBlock_.base;
  const int outside = isInverted() ? 1 : 0;
  if (c.x + r < minX_ - e || c.x - r > maxX_ + e || c.y + r < minY_ - e || c.y - r > maxY_ + e)
    return outside;
  if (single && convexOutline_) return convexSolidTest(centre, r);
  if (!precise) return -1;
  const Sphere disc{KvGePoint3d(c.x, c.y, 0.0), r};
  for (const auto& contour : contours_) {
    const size_t n = contour.size();
    for (size_t i = 0; i < n; ++i) {
      const Point2& a = contour[i];
      const Point2& b = contour[(i + 1) % n];
      const double length = std::hypot(b.x - a.x, b.y - a.y);
      if (!(length > 0.0)) continue;
      const double dx = (b.x - a.x) / length, dy = (b.y - a.y) / length;
      ShapePlane side;
      side.origin = KvGePoint3d(a.x, a.y, 0.0);
      side.normal = KvGeVector3d(-dy, dx, 0.0);
      side.offset = -(side.normal.x * a.x + side.normal.y * a.y);
      double chord = 0.0;
      if (!side.sphereTouches(disc, nullptr, &chord, tolerance_)) continue;
      const double along = (c.x - a.x) * dx + (c.y - a.y) * dy;
      if (along - chord <= length && along + chord >= 0.0) return -1;
    }
  }
  const int in = pointInContours(c.x, c.y);
  if (in < 0) return -1;
  return (in == 1) != isInverted() ? 1 : 0;
}

SweptRectangle ClipPoly::sweptRectangle() const {
  SweptRectangle r;
  r.centre = toWorld((minX_ + maxX_) / 2, (minY_ + maxY_) / 2, 0.0);
  r.halfAxisU = xAxis_ * ((maxX_ - minX_) / 2);
  r.halfAxisV = yAxis_ * ((maxY_ - minY_) / 2);
  r.direction = zAxis_;
  return r;
}

bool ClipPoly::checkPrism(SweptRectangle& r) const {
  if (isInverted() || contours_.empty()) return true;
  const double length = r.direction.length();
  if (!(length > 0) || !std::isfinite(length)) return true;
  const bool alongAxis = cross(r.direction, zAxis_).length() <= 1e-10 * length;
  auto boxBetween = [&](double from, double to) {
    // The part of the sweep between two depths (depth is measured along the unscaled direction).
    OrientedBox box;
    const double scale = 1.0 / (length * length);
    box.corner = r.centre - r.halfAxisU - r.halfAxisV + r.direction * (from * scale);
    box.edges[0] = r.halfAxisU * 2.0;
    box.edges[1] = r.halfAxisV * 2.0;
    box.edges[2] = r.direction * ((to - from) * scale);
    return box;
  };
  if (!alongAxis) {
    // The slab between the bounding rectangle's extreme corners across the sweep's drift.
    double dx = r.direction.dotProduct(xAxis_), dy = r.direction.dotProduct(yAxis_);
    const double drift = std::hypot(dx, dy);
    if (drift > 1e-300) {
      dx /= drift;
      dy /= drift;
      const Point2 corners[4] = {{minX_, maxY_}, {minX_, minY_}, {maxX_, maxY_}, {maxX_, minY_}};
      int least = 0, greatest = 0;
      for (int i = 1; i < 4; ++i) {
        const double v = dx * corners[i].x + dy * corners[i].y;
        if (v < dx * corners[least].x + dy * corners[least].y) least = i;
        if (v > dx * corners[greatest].x + dy * corners[greatest].y) greatest = i;
      }
      const KvGeVector3d across = xAxis_ * dx + yAxis_ * dy;
      const KvGePoint3d lowPoint = toWorld(corners[least].x, corners[least].y, 0.0);
      const KvGePoint3d highPoint = toWorld(corners[greatest].x, corners[greatest].y, 0.0);
      KvGePoint3d sweep[4];
      rectangleCorners(r, sweep);
      bool hasNear = false, hasFar = false;
      double nearCandidate = HUGE_VAL, farCandidate = -HUGE_VAL;
      const double k = across.dotProduct(r.direction);
      if (std::fabs(k) > 1e-10)
        for (const KvGePoint3d& c : sweep) {
          const double atLow = (lowPoint - c).dotProduct(across) / k;
          const double atHigh = (highPoint - c).dotProduct(across) / k;
          const double dLow = (c + r.direction * atLow - r.centre).dotProduct(r.direction);
          const double dHigh = (c + r.direction * atHigh - r.centre).dotProduct(r.direction);
          if (std::isfinite(dLow)) {
            nearCandidate = std::min(nearCandidate, dLow);
            hasNear = true;
          }
          if (std::isfinite(dHigh)) {
            farCandidate = std::max(farCandidate, dHigh);
            hasFar = true;
          }
        }
      if (hasNear && hasFar) {
        // Only the part of the sweep inside the slab can meet the prism: that part is what is
        // tested against the contours (a box of one unit from the centre would miss a prism met
        // further along, and report a sweep that reaches it as lost).
        if (farCandidate > nearCandidate &&
            checkOrientedBox(boxBetween(nearCandidate, farCandidate), false) == 0) {
          r.visible = false;
          return false;
        }
        if (!r.hasNear || nearCandidate > r.nearDepth) r.nearDepth = nearCandidate;
        if (!r.hasFar || farCandidate < r.farDepth) r.farDepth = farCandidate;
        r.hasNear = r.hasFar = true;
        r.visible = r.farDepth > r.nearDepth;
        return r.visible;
      }
    }
  }
  // Along the axis the depth does not matter: the rectangle's outline seen along the axis
  // against the contours.
  if (checkOrientedBox(boxBetween(0.0, length * length), false) == 0) {
    r.visible = false;
    return false;
  }
  return true;
}

int ClipPoly::checkOrientedBox(const OrientedBox& box, bool precise) const {
  if (contours_.empty()) return isInverted() ? 1 : 0;
  KvGePoint3d corners[8];
  boxCorners(box, corners);
  double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
  for (KvGePoint3d& c : corners) {
    if (!finite(c)) return -1;
    c = toLocal(c);
    x0 = std::min(x0, c.x);
    y0 = std::min(y0, c.y);
    x1 = std::max(x1, c.x);
    y1 = std::max(y1, c.y);
  }
  const bool single = contours_.size() == 1;
  if (single && convexOutline_ && contours_.front().size() <= 8)
    return convexSolidTest(corners, 0.0);
  const double e = tolerance_;
  if (x1 < minX_ - e || y1 < minY_ - e || x0 > maxX_ + e || y0 > maxY_ + e)
    return isInverted() ? 1 : 0;
  if (single && convexOutline_) return convexSolidTest(corners, 0.0);
  if (!precise) return -1;
  // The box seen along the sweep is the convex hull of its corners' projections: inside or
  // outside as a whole when no contour vertex lies in it and no contour edge crosses it.
  std::vector<Point2> pts;
  for (const KvGePoint3d& l : corners)
    pts.push_back({l.x, l.y});
  std::sort(pts.begin(), pts.end(),
            [](const Point2& a, const Point2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  auto cross = [](const Point2& o, const Point2& a, const Point2& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
  };
  std::vector<Point2> hull;
  for (int pass = 0; pass < 2; ++pass) {
    const size_t base = hull.size();
    for (size_t k = 0; k < pts.size(); ++k) {
      const Point2& p = pass == 0 ? pts[k] : pts[pts.size() - 1 - k];
      while (hull.size() >= base + 2 && cross(hull[hull.size() - 2], hull.back(), p) <= 0)
        hull.pop_back();
      hull.push_back(p);
    }
    hull.pop_back();
  }
  const double t = std::max(planarToleranceBlock_.base,
                            1e-12 * (1.0 + std::fabs(maxX_ - minX_) + std::fabs(maxY_ - minY_)));
  auto inHull = [&](const Point2& q) {
    if (hull.size() < 3) return false;
    for (size_t i = 0; i < hull.size(); ++i)
      if (cross(hull[i], hull[(i + 1) % hull.size()], q) < -t) return false;
    return true;
  };
  auto segmentsMeet = [&](const Point2& a, const Point2& b, const Point2& c, const Point2& d) {
    const double d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
    if (((d1 > t && d2 < -t) || (d1 < -t && d2 > t)) && ((d3 > t && d4 < -t) || (d3 < -t && d4 > t)))
      return true;
    // Touching or collinear within the tolerance counts as meeting.
    auto near = [&](const Point2& p, const Point2& q0, const Point2& q1) {
      const double dx = q1.x - q0.x, dy = q1.y - q0.y, l2 = dx * dx + dy * dy;
      double u = l2 > 0 ? ((p.x - q0.x) * dx + (p.y - q0.y) * dy) / l2 : 0;
      u = u < 0 ? 0 : (u > 1 ? 1 : u);
      return std::hypot(q0.x + u * dx - p.x, q0.y + u * dy - p.y) <= t;
    };
    return near(a, c, d) || near(b, c, d) || near(c, a, b) || near(d, a, b);
  };
  for (const auto& contour : contours_) {
    for (size_t i = 0; i < contour.size(); ++i) {
      const Point2& a = contour[i];
      const Point2& b = contour[(i + 1) % contour.size()];
      if (inHull(a)) return -1;
      for (size_t k = 0; k < hull.size(); ++k)
        if (segmentsMeet(a, b, hull[k], hull[(k + 1) % hull.size()])) return -1;
    }
  }
  return insideLocal(hull.empty() ? pts[0].x : hull[0].x, hull.empty() ? pts[0].y : hull[0].y) ? 1 : 0;
}

// Lines, rays and polylines are crossed by reading the side between consecutive edge meetings
// at their midpoint (lineCrossings) instead of deciding each vertex passage from the side
// normals; the answers and crossings are the same, touching a vertex or running along a side
// gives no crossing of its own. Nor is a line first rejected by the four bounding planes: a
// line parallel to the axis always takes the side of its origin, with one contour or several.
bool ClipPoly::clipXline(const KvGePoint3d& origin, const KvGeVector3d& direction,
                         ClipParamList& crossings, const ClipInterval*) {
  const KvGePoint3d a = toLocal(origin), b = toLocal(origin + direction);
  if ((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) <= tolerance_)
    return checkPoint(origin);
  std::vector<std::pair<double, bool>> cr;
  const double inf = std::numeric_limits<double>::infinity();
  const bool s = lineCrossings({a.x, a.y}, {b.x, b.y}, -inf, inf, cr);
  for (const auto& [p, st] : cr) {
    ClipParam* c = owner_->paramPool().acquire();
    c->parameter = p;
    c->segment = 0;
    c->entering = st;
    insertCrossing(crossings, c);
  }
  return s;
}

bool ClipPoly::clipRay(const KvGePoint3d& origin, const KvGeVector3d& direction,
                       ClipParamList& crossings, const ClipInterval*) {
  const KvGePoint3d a = toLocal(origin), b = toLocal(origin + direction);
  if ((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) <= tolerance_)
    return checkPoint(origin);
  std::vector<std::pair<double, bool>> cr;
  const bool s =
      lineCrossings({a.x, a.y}, {b.x, b.y}, 0.0, std::numeric_limits<double>::infinity(), cr);
  for (const auto& [p, st] : cr) {
    ClipParam* c = owner_->paramPool().acquire();
    c->parameter = p;
    c->segment = 0;
    c->entering = st;
    insertCrossing(crossings, c);
  }
  return s;
}

bool ClipPoly::clipPolyline(int32_t segments, const KvGePoint3d* points, ClipParamList& crossings,
                            const ClipInterval* range) {
  const int32_t first = std::max(range && range->start ? range->start->segment : 0, 0);
  const int32_t last =
      std::min(range && range->end ? range->end->segment : segments - 1, segments - 1);
  int carried = -1;  // unknown until the first segment that is not degenerate
  bool answer = false;
  std::vector<std::pair<double, bool>> cr;
  auto add = [&](int32_t segment, double p, bool entering) {
    ClipParam* c = owner_->paramPool().acquire();
    c->parameter = p;
    c->segment = segment;
    c->entering = entering;
    insertCrossing(crossings, c);
  };
  KvGePoint3d la = toLocal(points[first]);
  for (int32_t i = first; i <= last; ++i) {
    const KvGePoint3d lb = toLocal(points[i + 1]);
    const Point2 a{la.x, la.y}, b{lb.x, lb.y};
    la = lb;
    if ((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) <= tolerance_ || !finite(lb))
      continue;  // degenerate: the state carries over
    cr.clear();
    const bool s0 = lineCrossings(a, b, 0.0, 1.0, cr);
    if (carried < 0) {
      answer = s0;
    } else if (s0 != (carried == 1)) {
      // Leaving is reported at the end of the segment before, so the kept piece ends on it.
      if (carried == 1)
        add(i - 1, 1.0, false);
      else
        add(i, 0.0, true);
    }
    bool state = s0;
    for (const auto& [p, st] : cr) {
      add(i, p, st);
      state = st;
    }
    carried = state ? 1 : 0;
  }
  if (carried < 0) return checkPoint(points[last + 1]);
  return answer;
}

bool ClipPoly::clipCurve(const ClipCurveRef& curve, ClipParamList& crossings,
                         const ClipInterval* interval) {
  const double lo = intervalLower(curve, interval), hi = intervalUpper(curve, interval);
  // Where the curve meets each side (the plane through an edge along the sweep), kept when the
  // point lies on the edge itself, start vertex included and end vertex excluded.
  std::vector<double> at;
  ClipParamList found;
  for (const auto& contour : contours_) {
    const size_t n = contour.size();
    for (size_t i = 0; i < n; ++i) {
      const Point2& a = contour[i];
      const Point2& b = contour[(i + 1) % n];
      const double dx = b.x - a.x, dy = b.y - a.y;
      const double length = std::hypot(dx, dy);
      if (!(length > 0)) continue;
      const KvGePoint3d origin = toWorld(a.x, a.y, 0);
      const KvGeVector3d normal = xAxis_ * (-dy / length) + yAxis_ * (dx / length);
      curveCrossings(*owner_, curve, origin, normal, tolerance_, found);
      for (const ClipParam* f = found.first; f; f = f->next) {
        const double t = f->parameter;
        if (t < lo || t > hi) continue;
        const KvGePoint3d l = toLocal(curvePointAt(curve, t));
        const double r = ((l.x - a.x) * dx + (l.y - a.y) * dy) / (length * length);
        // A crossing at a vertex computes to a hair either side of it: within the tolerance it
        // belongs to the side starting there, or it would be lost to both sides.
        const double slack = tolerance_ / length;
        if (r >= -slack && r < 1 - slack) at.push_back(t);
      }
      found.clear();
    }
  }
  std::sort(at.begin(), at.end());
  // The side between two crossings is read at their middle: even-odd contours, inversion and
  // a curve that only touches an edge or passes a vertex all come out right so.
  auto insideAt = [&](double t) { return checkPoint(curvePointAt(curve, t)); };
  const double firstEnd = at.empty() ? hi : at.front();
  const bool start = insideAt(lo + (firstEnd - lo) / 2);
  bool state = start;
  for (size_t i = 0; i < at.size(); ++i) {
    if (i > 0 && at[i] - at[i - 1] <= 1e-12 * (1.0 + std::fabs(at[i]))) continue;
    const double next = i + 1 < at.size() ? at[i + 1] : hi;
    const bool after = insideAt(at[i] + (next - at[i]) / 2);
    if (after == state) continue;
    ClipParam* c = owner_->paramPool().acquire();
    c->parameter = at[i];
    c->segment = 0;
    c->entering = after;
    insertCrossing(crossings, c);
    state = after;
  }
  return start;
}

bool ClipPoly::clipUprightRun(ClipChain* c, ClipChain* runEnd, ClipChainList& input,
                              ClipChainList& output, ClipCounters& counters,
                              const KvGeVector3d& n, const KvGePoint3d& p0) {
  // The run lies in a plane along the sweep: seen along it, the run is a segment of the line
  // through p0 across the plane's normal, and the prism keeps the strips of the run over the
  // pieces of that line it keeps. Positions along the line are s, heights along the sweep h.
  const double across = std::hypot(n.x, n.y);
  const Point2 d{-n.y / across, n.x / across};
  const Point2 a{p0.x, p0.y}, b{p0.x + d.x, p0.y + d.y};
  double s0 = 1e300, s1 = -1e300, h0 = 1e300, h1 = -1e300;
  for (ClipChain* k = c; k != runEnd; k = k->next)
    for (ClipVertex* v = k->first; v; v = v->next) {
      const KvGePoint3d l = toLocal({v->x, v->y, v->z});
      const double s = (l.x - p0.x) * d.x + (l.y - p0.y) * d.y;
      s0 = std::min(s0, s), s1 = std::max(s1, s);
      h0 = std::min(h0, l.z), h1 = std::max(h1, l.z);
    }
  const double e = toleranceBlock_.base * std::max(1.0, std::max(std::fabs(s0), std::fabs(s1)));
  if (!(s1 - s0 > e) || !(h1 - h0 > e) || !std::isfinite(s1 - s0) || !std::isfinite(h1 - h0))
    return false;  // no extent of its own: the caller decides by a vertex
  std::vector<std::pair<double, bool>> crossings;
  bool in = lineCrossings(a, b, s0, s1, crossings);
  std::vector<std::pair<double, double>> kept;
  double from = s0;
  for (const auto& cross : crossings) {
    if (cross.second) {
      from = cross.first;
    } else if (in) {
      kept.push_back({from, cross.first});
    }
    in = cross.second;
  }
  if (in) kept.push_back({from, s1});
  if (kept.empty()) {
    ++counters.outside;
    return true;
  }
  if (kept.size() == 1 && kept[0].first <= s0 + e && kept[0].second >= s1 - e) {
    ++counters.inside;
    for (ClipChain* k = c; k != runEnd;) {
      ClipChain* nk = k->next;
      input.transfer(k, output);
      k = nk;
    }
    return true;
  }
  PolyClip& clip = *owner_->polyClip();
  ClipContext& ctx = *owner_;
  clip.clear();
  clip.setTolerances(toleranceBlock_);
  ClipChainList local, strips;
  double firstTwice = 0.0;
  for (ClipChain* k = c; k != runEnd; k = k->next) {
    ClipChain* lk = ctx.newChain();
    for (ClipVertex* v = k->first; v; v = v->next) {
      const KvGePoint3d l = toLocal({v->x, v->y, v->z});
      ClipVertex* lv = ctx.newVertex((l.x - p0.x) * d.x + (l.y - p0.y) * d.y, l.z, 0.0);
      assignRef(lv->data, v->data);
      lk->appendVertex(lv);
    }
    if (k == c)
      for (const ClipVertex* v = lk->first; v; v = v->next) {
        const ClipVertex* w = v->next ? v->next : lk->first;
        firstTwice += v->x * w->y - w->x * v->y;
      }
    local.append(lk);
  }
  const double below = h0 - (h1 - h0) - 1.0, above = h1 + (h1 - h0) + 1.0;
  for (const auto& piece : kept) {
    ClipChain* strip = ctx.newChain();
    strip->appendVertex(ctx.newVertex(piece.first, below, 0.0));
    strip->appendVertex(ctx.newVertex(piece.second, below, 0.0));
    strip->appendVertex(ctx.newVertex(piece.second, above, 0.0));
    strip->appendVertex(ctx.newVertex(piece.first, above, 0.0));
    strips.append(strip);
  }
  clip.loadChains(local, kRoleSubject, true);
  clip.loadChains(strips, kRoleClip, true);
  PolyTree tree;
  const bool ok = clip.clipToTree(kOpIntersection, tree, kFillEvenOdd, kFillEvenOdd);
  std::vector<PolyNode*> flat;
  if (ok) PolyClipBase::flattenTree(&tree, flat);
  ClipChainList result;
  std::vector<ClipVertex*> made;
  for (PolyNode* node : flat) {
    ClipChain* piece = ctx.newChain();
    piece->tag = c->tag;
    piece->flags = (c->flags & ~(ClipChain::kContinuation | ClipChain::kConvexityKnown |
                                 ClipChain::kConvex | ClipChain::kReversed)) |
                   ClipChain::kClosednessKnown | ClipChain::kClosed;
    if (node->holeByDepth()) piece->flags |= ClipChain::kContinuation;
    made.clear();
    double twice = 0.0;
    for (const ClipVertex* v = node->contour().first; v; v = v->next) {
      const KvGePoint3d world = toWorld(p0.x + v->x * d.x, p0.y + v->x * d.y, v->y);
      ClipVertex* w = ctx.newVertex(world.x, world.y, world.z);
      assignRef(w->data, v->data);
      assignRef(w->crossing, v->crossing);
      made.push_back(w);
      const ClipVertex* u = v->next ? v->next : node->contour().first;
      twice += v->x * u->y - u->x * v->y;
    }
    // Pieces turn the way the run's first contour does (holes the other way), so a face keeps
    // the side it faces.
    const bool outer = !node->holeByDepth();
    const bool reverse = ((twice > 0) == (firstTwice > 0)) != outer;
    if (reverse) std::reverse(made.begin(), made.end());
    for (ClipVertex* w : made) piece->appendVertex(w);
    result.append(piece);
  }
  tree.clear();
  local.clear();
  strips.clear();
  clip.clear();
  if (result.isEmpty()) {
    ++counters.outside;
  } else {
    ++counters.split;
    result.transferAll(output);
  }
  return true;
}

void ClipPoly::sidePlanes(std::vector<ShapePlane>& planes) const {
  planes.clear();
  if (contours_.empty()) return;
  const std::vector<Point2>& c = contours_.front();
  const size_t n = c.size();
  double twice = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const Point2& a = c[i];
    const Point2& b = c[(i + 1) % n];
    twice += a.x * b.y - b.x * a.y;
  }
  // The inside lies to the left of a counter-clockwise side and to the right of a clockwise one.
  const double turn = twice > 0 ? 1.0 : -1.0;
  for (size_t i = 0; i < n; ++i) {
    const Point2& a = c[i];
    const Point2& b = c[(i + 1) % n];
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length = std::hypot(dx, dy);
    if (!(length > 0) || !std::isfinite(length)) continue;
    ShapePlane side;
    side.origin = toWorld(a.x, a.y, 0.0);
    side.normal = xAxis_ * (-dy * turn / length) + yAxis_ * (dx * turn / length);
    side.offset = -side.normal.dotProduct(side.origin.asVector());
    planes.push_back(side);
  }
}

bool ClipPoly::simpleContours() const {
  // Every pair of sides is tested: beyond this many sides the shape is left to the scanline
  // clipper, whose cost does not grow with the square of the outline.
  constexpr size_t kMostSides = 256;
  size_t sides = 0;
  for (const auto& c : contours_) sides += c.size();
  if (sides > kMostSides || contours_.empty()) return false;
  const double e = simpleTolerance();
  struct Side {
    Point2 a, b;
    size_t contour, index, count;
  };
  std::vector<Side> all;
  for (size_t k = 0; k < contours_.size(); ++k)
    for (size_t i = 0; i < contours_[k].size(); ++i)
      all.push_back({contours_[k][i], contours_[k][(i + 1) % contours_[k].size()], k, i,
                     contours_[k].size()});
  for (size_t i = 0; i < all.size(); ++i)
    for (size_t j = i + 1; j < all.size(); ++j) {
      const Side& s = all[i];
      const Side& t = all[j];
      const bool neighbours = s.contour == t.contour &&
                              ((s.index + 1) % s.count == t.index || (t.index + 1) % t.count == s.index);
      if (neighbours) {
        // Neighbours share one vertex; they must not fold back onto each other.
        const Point2& far = (s.index + 1) % s.count == t.index ? t.b : t.a;
        const Point2& own = (s.index + 1) % s.count == t.index ? s.a : s.b;
        if (pointSegmentDistance(far, s.a, s.b) <= e || pointSegmentDistance(own, t.a, t.b) <= e)
          return false;
        continue;
      }
      if (segmentsClose(s.a, s.b, t.a, t.b, e)) return false;
    }
  return true;
}

double ClipPoly::simpleTolerance() const {
  const double extent = std::max({std::fabs(minX_), std::fabs(minY_), std::fabs(maxX_),
                                  std::fabs(maxY_), maxX_ - minX_, maxY_ - minY_});
  return std::max(toleranceBlock_.base, 1e-9 * (1.0 + extent));
}

double ClipPoly::pointSegmentDistance(const Point2& p, const Point2& a, const Point2& b) {
  const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
  const double t = l2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0) : 0.0;
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

bool ClipPoly::runCrossesItself(const ClipChainList& run, double e) {
  struct Edge {
    Point2 a, b;
    double lo, hi;
    const ClipChain* chain;
    size_t index, count;
  };
  std::vector<Edge> edges;
  for (const ClipChain* k = run.first; k; k = k->next) {
    const size_t count = static_cast<size_t>(k->vertexCount());
    size_t i = 0;
    for (const ClipVertex* v = k->first; v; v = v->next, ++i) {
      const ClipVertex* w = v->next ? v->next : k->first;
      edges.push_back({{v->x, v->y}, {w->x, w->y}, std::min(v->x, w->x), std::max(v->x, w->x),
                       k, i, count});
    }
  }
  // A sweep across x: only edges whose x ranges overlap are compared.
  std::sort(edges.begin(), edges.end(), [](const Edge& p, const Edge& q) { return p.lo < q.lo; });
  auto cross = [](const Point2& o, const Point2& p, const Point2& q) {
    return (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x);
  };
  // Pairs that overlap in x grow with the square of the run for some outlines; past this many
  // the run counts as crossing, and the scanline clipper takes it.
  constexpr int64_t kMostPairs = 4000000;
  int64_t pairs = 0;
  for (size_t i = 0; i < edges.size(); ++i) {
    const Edge& s = edges[i];
    for (size_t j = i + 1; j < edges.size() && edges[j].lo <= s.hi + e; ++j) {
      if (++pairs > kMostPairs) return true;
      const Edge& t = edges[j];
      if (std::min(s.a.y, s.b.y) > std::max(t.a.y, t.b.y) + e ||
          std::min(t.a.y, t.b.y) > std::max(s.a.y, s.b.y) + e)
        continue;
      if (s.chain == t.chain &&
          ((s.index + 1) % s.count == t.index || (t.index + 1) % t.count == s.index))
        continue;
      const double d1 = cross(t.a, t.b, s.a), d2 = cross(t.a, t.b, s.b);
      const double d3 = cross(s.a, s.b, t.a), d4 = cross(s.a, s.b, t.b);
      if (!(((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))))
        continue;
      // Ends within the tolerance of the other edge make a touch, not a crossing.
      if (pointSegmentDistance(s.a, t.a, t.b) <= e || pointSegmentDistance(s.b, t.a, t.b) <= e ||
          pointSegmentDistance(t.a, s.a, s.b) <= e || pointSegmentDistance(t.b, s.a, s.b) <= e)
        continue;
      return true;
    }
  }
  return false;
}

bool ClipPoly::segmentsClose(const Point2& a, const Point2& b, const Point2& c, const Point2& d,
                             double e) {
  auto cross = [](const Point2& o, const Point2& p, const Point2& q) {
    return (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x);
  };
  const double d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
    return true;
  return pointSegmentDistance(a, c, d) <= e || pointSegmentDistance(b, c, d) <= e ||
         pointSegmentDistance(c, a, b) <= e || pointSegmentDistance(d, a, b) <= e;
}

void ClipPoly::clipConvex(ClipChainList& input, ClipChainList& output, ClipCounters& counters) {
  std::vector<ShapePlane> sides;
  sidePlanes(sides);
  ClipContext& ctx = *owner_;
  ClipChain* c = input.first;
  while (c) {
    ClipChain* runEnd = c->next;
    while (runEnd && (runEnd->flags & ClipChain::kContinuation))
      runEnd = runEnd->next;
    // The run moves into a holder that each side plane in turn replaces by what it keeps.
    ClipChainList held;
    for (ClipChain* k = c; k != runEnd;) {
      ClipChain* nk = k->next;
      input.transfer(k, held);
      k = nk;
    }
    bool cut = false;
    for (const ShapePlane& side : sides) {
      ClipChainList kept;
      ClipCounters one;
      clipChainsByPlane(ctx, side, tolerance_, held, kept, one);
      held.clear();
      kept.transferAll(held);
      if (one.split != 0 || one.outside != 0) cut = true;
      if (held.isEmpty()) break;
    }
    if (held.isEmpty()) {
      ++counters.outside;
    } else {
      ++(cut ? counters.split : counters.inside);
      held.transferAll(output);
    }
    c = runEnd;
  }
}

namespace {

// Marks of the records of one simple-path clip run (run chains and contour work chains).
constexpr uint32_t kMarkAttached = 0x02;  // a contour kept whole
constexpr uint32_t kMarkOnPlane = ClipCrossing::kMadeAtCrossing;
constexpr uint32_t kMarkPolygonEdge = ClipCrossing::kPolygonEdge;
constexpr uint32_t kMarkKept = ClipCrossing::kKeptSide;
constexpr uint32_t kMarkVisited = 0x20;
constexpr uint32_t kMarkKeyValid = ClipCrossing::kOrderKeyValid;
constexpr uint32_t kMarkEntering = 0x80;
constexpr uint32_t kMarkPaired = 0x100;
constexpr uint32_t kMarkFlipped = 0x200;
// What removeInsertedVertices takes off the contour corners again.
constexpr uint32_t kRunMarks = kMarkAttached | kMarkKept | kMarkVisited | kMarkEntering |
                               kMarkPaired | kMarkFlipped;

ClipCrossing* recordOf(ClipContext& ctx, ClipVertex& v) {
  if (!v.crossing) assignRef(v.crossing, ctx.crossingPool().acquire());
  return v.crossing;
}
bool isInserted(const ClipVertex* v) {
  return v && v->crossing && (v->crossing->flags & kMarkOnPlane);
}
uint32_t marksOf(const ClipVertex* v) { return v && v->crossing ? v->crossing->flags : 0; }
void linkAfter(ChainBody& chain, ClipVertex* after, ClipVertex* v) {
  addRef(v);
  v->prev = after;
  v->next = after->next;
  if (after->next)
    after->next->prev = v;
  else
    chain.last = v;
  after->next = v;
}
void linkBefore(ChainBody& chain, ClipVertex* before, ClipVertex* v) {
  addRef(v);
  v->next = before;
  v->prev = before->prev;
  if (before->prev)
    before->prev->next = v;
  else
    chain.first = v;
  before->prev = v;
}
void unlinkVertex(ChainBody& chain, ClipVertex* v) {
  if (v->prev)
    v->prev->next = v->next;
  else
    chain.first = v->next;
  if (v->next)
    v->next->prev = v->prev;
  else
    chain.last = v->prev;
  v->next = v->prev = nullptr;
  releaseRef(v);
}
double twiceArea(const std::vector<ClipVertex*>& ring) {
  double twice = 0.0;
  for (size_t k = 0; k < ring.size(); ++k) {
    const ClipVertex* a = ring[k];
    const ClipVertex* b = ring[(k + 1) % ring.size()];
    twice += a->x * b->y - b->x * a->y;
  }
  return twice;
}

}  // namespace

// Kept clip paths are not given back here: the space may be gone. They hold only the space's
// own records, which its next reset or its end frees.
ClipPoly::ClipPoly(ClipSpace* owner) : ClipShape(owner) {}

ClipPoly::~ClipPoly() { releaseWorkChains(); }

void ClipPoly::dropClipPaths() {
  if (!clipPathCache_) return;
  PolyClip* clip = owner_ ? owner_->polyClip() : nullptr;
  // After a reset of the pools the records are gone already and only the holder is forgotten.
  if (clip && owner_->poolGeneration() == clipPathGeneration_) {
    clip->clear();
    clip->attachInput(*clipPathCache_);
    clip->clear();
  }
  clipPathCache_.reset();
}

void ClipPoly::loadClipPaths(PolyClip& clip) {
  clip.clear();
  if (clipPathCache_ && owner_->poolGeneration() == clipPathGeneration_) {
    clip.attachInput(*clipPathCache_);
    clipPathCache_.reset();
    return;
  }
  clipPathCache_.reset();
  ++clipPathBuilds_;
  clip.setTolerances(planarToleranceBlock_);
  ClipContext& ctx = *owner_;
  // Each contour from records of the space, its corners carrying edge records marked as polygon
  // edges: a corner of the contour in the result is told from the run's own vertices by them.
  for (size_t k = 0; k < contours_.size(); ++k) {
    ClipChain* path = ctx.newChain();
    addRef(path);
    for (const ClipVertex* v = contourChain(k)->first; v; v = v->next) {
      ClipVertex* corner = ctx.newVertex(v->x, v->y, 0.0);
      ClipCrossing* edge = ctx.crossingPool().acquire();
      edge->flags = kMarkPolygonEdge;
      assignRef(corner->crossing, edge);
      path->appendVertex(corner);
    }
    path->flags = contourChain(k)->flags;
    clip.loadChain(*path, kRoleClip, true);
    releaseRef(path);
  }
}

void ClipPoly::keepClipPaths(PolyClip& clip) {
  clip.removeRole(kRoleSubject);
  // One holder per shape, kept with it: a pool of holders would save nothing.
  if (!clipPathCache_) clipPathCache_ = std::make_unique<PolyClipInput>();
  clip.detachInput(*clipPathCache_);
  clip.clear();
  clipPathGeneration_ = owner_->poolGeneration();
}

ClipChain* ClipPoly::contourChain(size_t contour) {
  if (workChains_.size() != contours_.size()) {
    releaseWorkChains();
    workChains_.assign(contours_.size(), nullptr);
  }
  if (contour >= workChains_.size()) return nullptr;
  ClipChain*& work = workChains_[contour];
  if (work) return work;
  work = workChainPool_.acquire();
  addRef(work);
  const std::vector<Point2>& points = contours_[contour];
  for (const Point2& p : points) {
    ClipVertex* v = workVertexPool_.acquire();
    v->x = p.x;
    v->y = p.y;
    ClipCrossing* edge = workEdgePool_.acquire();
    edge->flags = kMarkPolygonEdge;
    assignRef(v->crossing, edge);
    work->appendVertex(v);
  }
  // A contour is a hole of what the shape keeps when the shape is inverted or the contour lies
  // inside an odd number of the others (even-odd over the contours, which do not touch in a
  // simple shape): the walk needs it turning the other way.
  int depth = 0;
  for (size_t k = 0; k < contours_.size(); ++k) {
    if (k == contour) continue;
    const std::vector<Point2>& c = contours_[k];
    bool in = false;
    const Point2& q = points.front();
    for (size_t i = 0; i < c.size(); ++i) {
      const Point2& a = c[i];
      const Point2& b = c[(i + 1) % c.size()];
      if ((a.y > q.y) != (b.y > q.y) && q.x < a.x + (q.y - a.y) * (b.x - a.x) / (b.y - a.y))
        in = !in;
    }
    if (in) ++depth;
  }
  const bool hole = isInverted() != (depth % 2 == 1);
  if (hole) work->flags |= ChainBody::kContinuation;
  markClosed(*work);
  const KvGeVector3d axis(0, 0, 1);
  computeOrientation(*work, &axis);
  if (((work->flags & ChainBody::kAgainstAxis) != 0) != hole) reverseChain(*work);
  return work;
}

void ClipPoly::releaseWorkChains() {
  for (ClipChain*& w : workChains_) {
    releaseRef(w);
    w = nullptr;
  }
  workChains_.clear();
}

void ClipPoly::restWorkChains() {
  for (ClipChain* w : workChains_)
    if (w) removeInsertedVertices(*w);
}

bool ClipPoly::workChainsAtRest() const {
  for (const ClipChain* w : workChains_) {
    if (!w) continue;
    for (const ClipVertex* v = w->first; v; v = v->next)
      if (v->loader != &workVertexPool_ || !v->crossing ||
          v->crossing->flags != kMarkPolygonEdge || v->data || v->z != 0.0)
        return false;
  }
  return true;
}

void ClipPoly::removeInsertedVertices(ClipChain& work) {
  for (ClipVertex* v = work.first; v;) {
    ClipVertex* n = v->next;
    if (isInserted(v)) {
      unlinkVertex(work, v);
    } else {
      if (v->crossing) v->crossing->flags &= ~kRunMarks;
      // The run's height and data at a corner belong to that run, and the data to the space's
      // pools, which a reset may clear while the shape keeps its work chains.
      v->z = 0.0;
      ClipVertexData* data = v->data;
      v->data = nullptr;
      releaseRef(data);
    }
    v = n;
  }
}

ClipPoly::NearestEdge ClipPoly::nearestContourEdge(const KvGePoint3d& point) {
  NearestEdge best;
  double bestValue = HUGE_VAL;
  const double c = toleranceBlock_.clamped;
  for (size_t k = 0; k < contours_.size(); ++k) {
    ClipChain* work = contourChain(k);
    for (ClipVertex* v = work->first; v; v = v->next) {
      if (isInserted(v)) continue;
      ClipVertex* q = v->next;
      while (isInserted(q)) q = q->next;
      if (!q) q = work->first;
      const double dx = q->x - v->x, dy = q->y - v->y;
      const double length = std::hypot(dx, dy);
      if (!(length > 0) || !std::isfinite(length)) continue;
      const double ux = dx / length, uy = dy / length;
      const double value = std::fabs(ux * (point.y - v->y) - uy * (point.x - v->x));
      double r = ((point.x - v->x) * ux + (point.y - v->y) * uy) / length;
      if (std::fabs(r) <= c)
        r = 0.0;
      else if (std::fabs(r - 1.0) <= c)
        r = 1.0;
      else if (!(r >= 0.0 && r <= 1.0))
        continue;
      if (value < bestValue) {
        bestValue = value;
        best = {static_cast<int32_t>(k), v, r};
      }
    }
  }
  if (best.side) return best;
  double nearest = HUGE_VAL;
  for (size_t k = 0; k < contours_.size(); ++k)
    for (ClipVertex* v = contourChain(k)->first; v; v = v->next) {
      const double d = std::hypot(point.x - v->x, point.y - v->y);
      if (d < nearest) {
        nearest = d;
        best = {static_cast<int32_t>(k), v, 0.0};
      }
    }
  return best;
}

void ClipPoly::collectCrossings(ClipChain& chain, int32_t firstEdge,
                                ClipRunCrossingList& crossings) {
  std::vector<ClipVertex*> starts;
  for (ClipVertex* v = chain.first; v; v = v->next) starts.push_back(v);
  const size_t n = starts.size();
  ChainLoader<ClipRunCrossing>& pool = owner_->runCrossingPool();
  int carried = -1, firstState = -1;
  bool anyOutside = false;
  std::vector<std::pair<double, bool>> cr;
  auto add = [&](size_t edge, double p, bool entering) {
    ClipVertex* a = starts[edge];
    ClipVertex* b = starts[(edge + 1) % n];
    const KvGePoint3d at(a->x + p * (b->x - a->x), a->y + p * (b->y - a->y), 0.0);
    const NearestEdge side = nearestContourEdge(at);
    ClipRunCrossing* x = pool.acquire();
    x->chain = &chain;
    x->edgeStart = a;
    x->parameter = p;
    x->contour = side.contour;
    x->side = side.side;
    x->position = side.position;
    x->edgeIndex = firstEdge + static_cast<int32_t>(edge);
    x->entering = entering;
    crossings.insertSorted(x);
  };
  for (size_t i = 0; i < n; ++i) {
    const ClipVertex* va = starts[i];
    const ClipVertex* vb = starts[(i + 1) % n];
    const Point2 a{va->x, va->y}, b{vb->x, vb->y};
    if ((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) <= tolerance_) continue;
    cr.clear();
    const bool s0 = lineCrossings(a, b, 0.0, 1.0, cr);
    bool boundary = false;
    if (carried < 0) {
      firstState = s0 ? 1 : 0;
    } else if (s0 != (carried == 1)) {
      // The state changes at the vertex between two edges: on the edge before when leaving,
      // on this one when entering.
      if (carried == 1)
        add(i - 1, 1.0, false);
      else
        add(i, 0.0, true);
      boundary = true;
    }
    bool state = s0;
    for (const auto& [p, st] : cr) {
      add(i, p, st);
      state = st;
    }
    if (cr.empty() && !boundary && !s0) anyOutside = true;
    carried = state ? 1 : 0;
  }
  if (carried >= 0 && carried != firstState) {
    if (carried == 1)
      add(0, 0.0, false);
    else
      add(n - 1, 1.0, true);
  }
  if (anyOutside)
    chain.flags &= ~ChainBody::kLinkedVertices;
  else
    chain.flags |= ChainBody::kLinkedVertices;
}

void ClipPoly::localRunCopy(ClipChain* first, ClipChain* runEnd, ClipChainList& copy) const {
  ClipContext& ctx = *owner_;
  for (ClipChain* k = first; k != runEnd; k = k->next) {
    ClipChain* lk = ctx.newChain();
    lk->copyAttributes(*k, ChainBody::kLinkedVertices | ChainBody::kNormalKnown |
                               ChainBody::kAreaKnown | ChainBody::kExtentsKnown |
                               ChainBody::kInteriorKnown | ChainBody::kOrientationKnown |
                               ChainBody::kConvexityKnown);
    for (ClipVertex* v = k->first; v; v = v->next) {
      if (isInserted(v)) continue;
      const KvGePoint3d l = toLocal({v->x, v->y, v->z});
      ClipVertex* lv = ctx.newVertex(l.x, l.y, l.z);
      assignRef(lv->data, v->data);
      lk->appendVertex(lv);
    }
    copy.append(lk);
  }
}

ClipVertex* ClipPoly::mergeCoincident(double bound, ClipVertex* first, ClipChain& work) {
  std::vector<ClipVertex*> group{first};
  ClipVertex* at = first->next;
  const double key = first->crossing->orderKey;
  double b = bound;
  for (int bounds = 1;; ++bounds) {
    while (isInserted(at) && std::fabs(at->crossing->orderKey - key) <= b) {
      group.push_back(at);
      at = at->next;
    }
    if (group.size() % 2 == 0) break;
    if (bounds == 4) {
      at = group.back();
      group.pop_back();
      break;
    }
    b *= 2;
  }
  if (group.size() < 2) return at;
  // Members ordered along the line through them; members at one point keep their order.
  KvGeVector3d d(0, 0, 0);
  const KvGePoint3d p0(first->x, first->y, first->z);
  for (size_t i = 1; i < group.size(); ++i) {
    const KvGeVector3d v(group[i]->x - p0.x, group[i]->y - p0.y, group[i]->z - p0.z);
    const double l = v.length();
    if (l > 1e-300 && std::isfinite(l)) {
      d = v * (1.0 / l);
      break;
    }
  }
  std::vector<std::pair<double, ClipVertex*>> keyed;
  for (ClipVertex* m : group)
    keyed.push_back({KvGeVector3d(m->x - p0.x, m->y - p0.y, m->z - p0.z).dotProduct(d), m});
  keyed.front().first = 0.0;
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  for (size_t i = 0; i + 1 < keyed.size(); i += 2) {
    ClipVertex* wa = keyed[i].second;
    ClipVertex* wb = keyed[i + 1].second;
    ClipVertex* ca = wa->crossing->partner;
    ClipVertex* cb = wb->crossing->partner;
    if (ca && cb && ca->crossing && cb->crossing) {
      ca->crossing->partner = cb;
      cb->crossing->partner = ca;
      ca->crossing->flags |= kMarkPaired;
      cb->crossing->flags |= kMarkPaired;
    }
    unlinkVertex(work, wa);
    unlinkVertex(work, wb);
  }
  return at;
}

void ClipPoly::clipSimpleRuns(ClipChainList& input, ClipChainList& output,
                              ClipCounters& counters) {
  ClipChain* c = input.first;
  while (c) {
    ClipChain* runEnd = c->next;
    while (runEnd && (runEnd->flags & ClipChain::kContinuation)) runEnd = runEnd->next;
    ClipChainList pieces;
    ClipChainList runInput;
    // The run goes alone, so a piece of it cannot be mistaken for the next run.
    for (ClipChain* k = c; k != runEnd;) {
      ClipChain* nk = k->next;
      input.transfer(k, runInput);
      k = nk;
    }
    if (!clipRunSimple(runInput.first, nullptr, runInput, pieces, counters))
      clipGeneral(runInput, pieces, counters);
    pieces.transferAll(output);
    runInput.clear();
    c = runEnd;
  }
}

bool ClipPoly::clipRunSimple(ClipChain* first, ClipChain* runEnd, ClipChainList& input,
                             ClipChainList& output, ClipCounters& counters) {
  ClipContext& ctx = *owner_;
  const double e = simpleTolerance();
  if (!first) return true;
  {
    // A run seen edge-on along the sweep has no area to walk round: the strips of the general
    // path take it.
    const KvGeVector3d n =
        contourNewellSum(first->first, [&](const KvGePoint3d& p) { return toLocal(p); });
    const double nl = n.length();
    if (!(nl > 0.0) || !std::isfinite(nl) || std::fabs(n.z) <= tolerance_ * nl) return false;
  }
  // The run in local coordinates: the working copy takes the crossing vertices, the plain copy
  // answers the containment and height questions.
  ClipChainList run, plain;
  localRunCopy(first, runEnd, run);
  size_t runVertices = 0;
  for (ClipChain* k = run.first; k; k = k->next) {
    const int32_t n = k->vertexCount();
    runVertices += static_cast<size_t>(n);
    bool finiteRun = n >= 3;
    for (const ClipVertex* v = k->first; finiteRun && v; v = v->next)
      finiteRun = std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z);
    if (!finiteRun) {
      run.clear();
      return false;
    }
  }
  size_t sides = 0;
  for (const auto& contour : contours_) sides += contour.size();
  // The walk meets every run edge with every side; past this the scanline clipper, whose cost
  // does not grow with the product, is the cheaper way to the same result.
  if (runVertices * sides > 1000000) {
    run.clear();
    return false;
  }
  // A run may touch itself (a vertex or an edge met twice): the walk joins what meets there.
  // One that properly crosses itself or another of its chains has no inside that alternates at
  // its crossings with the contours, which the walk's marks rest on: the scanline clipper,
  // which fills by the even-odd rule, takes it.
  if (runCrossesItself(run, e)) {
    run.clear();
    return false;
  }
  localRunCopy(first, runEnd, plain);

  // 1. Orientation: outers turn about the local axis, holes against it.
  const KvGeVector3d axis(0, 0, 1);
  for (ClipChain* k = run.first; k; k = k->next) {
    markClosed(*k);
    computeOrientation(*k, &axis);
    const bool hole = (k->flags & ChainBody::kContinuation) != 0;
    if (((k->flags & ChainBody::kAgainstAxis) != 0) != hole) reverseChain(*k);
  }
  // 2. Crossings of every chain with the contours, in the order of the run's edges.
  ClipRunCrossingList crossings;
  // However the run ends, its crossing records go back to the pool.
  struct ReleaseCrossings {
    ClipRunCrossingList& list;
    ~ReleaseCrossings() { list.clear(); }
  } releaseCrossings{crossings};
  int32_t edgeBase = 0;
  for (ClipChain* k = run.first; k; k = k->next) {
    collectCrossings(*k, edgeBase, crossings);
    edgeBase += k->vertexCount();
  }
  // 3. Insertion. Crossings at one contour corner, met at the end of one side and the start of
  // the next, go onto the side of the first of them, so they are inserted together.
  constexpr double kAtCorner = 1e-10;
  for (ClipRunCrossing* xr = crossings.first; xr; xr = xr->next) {
    ClipRunCrossing& x = *xr;
    if (!x.side) continue;
    ClipChain* work = contourChain(static_cast<size_t>(x.contour));
    auto sideAfter = [&](ClipVertex* s) {
      ClipVertex* q = s->next;
      while (isInserted(q)) q = q->next;
      return q ? q : work->first;
    };
    for (ClipRunCrossing* yr = x.next; yr; yr = yr->next) {
      ClipRunCrossing& y = *yr;
      if (y.contour != x.contour || !y.side) continue;
      if (x.position <= kAtCorner && sideAfter(y.side) == x.side && y.position >= 1 - kAtCorner) {
        y.side = x.side;
        y.position = x.position;
      } else if (x.position >= 1 - kAtCorner && sideAfter(x.side) == y.side &&
                 y.position <= kAtCorner) {
        y.side = x.side;
        y.position = x.position;
      }
    }
  }
  for (const ClipRunCrossing* xr = crossings.first; xr; xr = xr->next) {
    const ClipRunCrossing& x = *xr;
    if (!x.side) continue;
    ClipChain& chain = *x.chain;
    ClipVertex* end = x.edgeStart->next;
    while (isInserted(end)) end = end->next;
    ClipVertex* edgeEnd = end ? end : chain.first;
    ClipVertex* cv = ctx.newVertex(0, 0, 0);
    ctx.interpolateVertex(*cv, *x.edgeStart, *edgeEnd, x.parameter, true, true, true);
    if (end)
      linkBefore(chain, end, cv);
    else
      linkAfter(chain, chain.last, cv);
    ClipChain& work = *contourChain(static_cast<size_t>(x.contour));
    // The contour's vertex carries the chain's height and data too: the walk may copy either.
    ClipVertex* wv = ctx.newVertex(cv->x, cv->y, cv->z);
    assignRef(wv->data, cv->data);
    ClipVertex* after = x.side;
    while (isInserted(after->next) && after->next->crossing->orderKey < x.position)
      after = after->next;
    linkAfter(work, after, wv);
    ClipCrossing* cr = recordOf(ctx, *cv);
    cr->flags = kMarkOnPlane | (x.entering ? kMarkEntering : 0);
    cr->vertex = cv;
    cr->partner = wv;
    cr->further[0] = &chain;
    ClipCrossing* wr = ctx.crossingPool().acquire();
    assignRef(wv->crossing, wr);
    wr->flags = kMarkOnPlane | kMarkKeyValid | (x.entering ? 0 : kMarkEntering);
    wr->orderKey = x.position;
    wr->vertex = wv;
    wr->partner = cv;
    wr->further[0] = &work;
  }
  // 4. Crossings at one place of a contour side are joined to each other.
  for (size_t k = 0; k < contours_.size(); ++k) {
    ClipChain& work = *contourChain(k);
    for (ClipVertex* v = work.first; v;) {
      if (isInserted(v) && isInserted(v->next) &&
          std::fabs(v->next->crossing->orderKey - v->crossing->orderKey) <= kAtCorner) {
        ClipVertex* next = mergeCoincident(kAtCorner, v, work);
        v = next == v ? v->next : next;
      } else {
        v = v->next;
      }
    }
  }
  // 5. Kept vertices of the chains.
  for (ClipChain* k = run.first; k; k = k->next) {
    const ClipVertex* firstCrossing = nullptr;
    for (const ClipVertex* v = k->first; v && !firstCrossing; v = v->next)
      if (isInserted(v)) firstCrossing = v;
    if (!firstCrossing) continue;
    bool in = !(marksOf(firstCrossing) & kMarkEntering);
    for (ClipVertex* v = k->first; v; v = v->next) {
      ClipCrossing* r = recordOf(ctx, *v);
      if (r->flags & kMarkOnPlane) {
        r->flags |= kMarkKept;
        in = (r->flags & kMarkEntering) != 0;
      } else if (in) {
        r->flags |= kMarkKept;
      } else {
        r->flags &= ~kMarkKept;
      }
    }
  }
  // 6. Kept vertices of the contours, with the run's height and data where they lie over it.
  const double pe = planarToleranceBlock_.base;
  struct {
    KvGeVector3d n{0, 0, 0};
    KvGePoint3d p0;
  } runPlane;
  for (const ClipVertex* v = plain.first->first; v; v = v->next) {
    const ClipVertex* w = v->next ? v->next : plain.first->first;
    runPlane.n.x += (v->y - w->y) * (v->z + w->z);
    runPlane.n.y += (v->z - w->z) * (v->x + w->x);
    runPlane.n.z += (v->x - w->x) * (v->y + w->y);
  }
  runPlane.p0 = KvGePoint3d(plain.first->first->x, plain.first->first->y, plain.first->first->z);
  bool simplify = false;
  for (size_t k = 0; k < contours_.size(); ++k) {
    ClipChain& work = *contourChain(k);
    const bool holeContour = (work.flags & ChainBody::kContinuation) != 0;
    const ClipVertex* firstCrossing = nullptr;
    for (const ClipVertex* v = work.first; v && !firstCrossing; v = v->next)
      if (isInserted(v)) firstCrossing = v;
    auto lift = [&](ClipVertex* v) {
      ClipVertex* toward = v->next ? v->next : work.first;
      // From the run's plane first: the nearest run edge is measured in 3D.
      v->z = runPlane.p0.z - (runPlane.n.x * (v->x - runPlane.p0.x) +
                              runPlane.n.y * (v->y - runPlane.p0.y)) / runPlane.n.z;
      return interpolateFromRun(*v, {toward->x, toward->y, 0.0}, plain);
    };
    if (!firstCrossing) {
      if (!isContourInsidePolygon(plain.first, nullptr, work, pe, true)) continue;
      for (ClipVertex* v = work.first; v; v = v->next) {
        recordOf(ctx, *v)->flags |= kMarkKept | kMarkAttached;
        lift(v);
      }
      if (holeContour && !simplify) {
        for (const ClipVertex* a = work.last, *b = work.first; b && !simplify; a = b, b = b->next)
          for (const ClipChain* r = plain.first; r && !simplify; r = r->next)
            for (const ClipVertex* p = r->last, *q = r->first; q && !simplify; p = q, q = q->next)
              simplify = segmentDistanceSquared({a->x, a->y, 0}, {b->x, b->y, 0}, {p->x, p->y, 0},
                                                {q->x, q->y, 0}, pe) <= planarToleranceBlock_.twice;
      }
      continue;
    }
    bool corrected = false;
    {
      const ClipVertex* previous = nullptr;
      for (const ClipVertex* v = work.first; v && !corrected; v = v->next) {
        if (!isInserted(v)) continue;
        if (previous && ((marksOf(previous) ^ marksOf(v)) & kMarkEntering) == 0) corrected = true;
        previous = v;
      }
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
      bool in = corrected ? isInsidePolygon(plain.first, nullptr, work.first->x, work.first->y, pe)
                          : !(marksOf(firstCrossing) & kMarkEntering);
      bool restart = false;
      for (ClipVertex* v = work.first; v; v = v->next) {
        ClipCrossing* r = recordOf(ctx, *v);
        if (r->flags & kMarkOnPlane) {
          r->flags |= kMarkKept;
          if (corrected) {
            in = !in;
            if (((r->flags & kMarkEntering) != 0) != in) {
              r->flags ^= kMarkEntering | kMarkFlipped;
            }
          } else {
            in = (r->flags & kMarkEntering) != 0;
          }
        } else if (!in) {
          r->flags &= ~kMarkKept;
        } else {
          r->flags |= kMarkKept;
          if (!lift(v) && !corrected && !isInsidePolygon(plain.first, nullptr, v->x, v->y, pe)) {
            restart = true;
            break;
          }
        }
      }
      if (!restart) break;
      corrected = true;
    }
  }
  // 7. Traversal: from every kept vertex of the run not yet visited, along the run and the
  // contours between their crossings.
  std::vector<std::vector<ClipVertex*>> made;
  // The two chain crossings of each joined pair, both copied where the output passes between them.
  std::vector<const ClipVertex*> twins;
  bool anyCut = false, keptWhole = true;
  int64_t budget = 4;
  for (ClipChain* k = run.first; k; k = k->next) budget += 2 * k->vertexCount();
  for (size_t k = 0; k < contours_.size(); ++k) budget += 2 * contourChain(k)->vertexCount();
  for (ClipChain* k = run.first; k; k = k->next) {
    bool crossed = false;
    for (const ClipVertex* v = k->first; v && !crossed; v = v->next) crossed = isInserted(v);
    if (!crossed) {
      if (k->flags & ChainBody::kLinkedVertices) {
        made.emplace_back();
        for (ClipVertex* v = k->first; v; v = v->next) {
          ClipVertex* copy = ctx.newVertex(v->x, v->y, v->z);
          assignRef(copy->data, v->data);
          made.back().push_back(copy);
        }
      } else {
        keptWhole = false;
      }
      continue;
    }
    anyCut = true;
    for (ClipVertex* start = k->first; start; start = start->next) {
      if (!(marksOf(start) & kMarkKept) || (marksOf(start) & kMarkVisited)) continue;
      std::vector<ClipVertex*> ring;
      ChainBody* walked = k;
      bool forward = true;
      ClipVertex* cur = start;
      while (--budget > 0) {
        ClipVertex* copy = ctx.newVertex(cur->x, cur->y, cur->z);
        assignRef(copy->data, cur->data);
        ring.push_back(copy);
        ClipCrossing* r = recordOf(ctx, *cur);
        r->flags |= kMarkVisited;
        const bool leaving = (r->flags & kMarkOnPlane) &&
                             (((r->flags & kMarkEntering) == 0) == forward) && r->partner;
        if (leaving) {
          if (r->flags & kMarkFlipped) forward = !forward;
          ClipVertex* partner = r->partner;
          ClipCrossing* pr = recordOf(ctx, *partner);
          if (pr->flags & kMarkVisited) {
            if (!(pr->flags & kMarkPaired)) {
              releaseRef(ring.back());
              ring.pop_back();
            }
            break;
          }
          pr->flags |= kMarkVisited;
          if (pr->flags & kMarkPaired) {
            ClipVertex* twin = ctx.newVertex(partner->x, partner->y, partner->z);
            assignRef(twin->data, partner->data);
            twins.push_back(ring.back());
            twins.push_back(twin);
            ring.push_back(twin);
          }
          if (pr->flags & kMarkFlipped) forward = !forward;
          walked = static_cast<ChainBody*>(static_cast<ClipChain*>(pr->further[0]));
          cur = partner;
        }
        ClipVertex* next = forward ? cyclicNext(*walked, cur) : cyclicPrev(*walked, cur);
        if (marksOf(next) & kMarkVisited) break;
        cur = next;
      }
      made.push_back(std::move(ring));
    }
  }
  // 8. Contours kept whole.
  for (size_t k = 0; k < contours_.size(); ++k) {
    ClipChain& work = *contourChain(k);
    if (!work.first || !(marksOf(work.first) & kMarkAttached)) continue;
    anyCut = true;
    made.emplace_back();
    for (ClipVertex* v = work.first; v; v = v->next) {
      ClipVertex* copy = ctx.newVertex(v->x, v->y, v->z);
      assignRef(copy->data, v->data);
      made.back().push_back(copy);
    }
  }
  for (size_t k = 0; k < contours_.size(); ++k) removeInsertedVertices(*contourChain(k));
  run.clear();
  plain.clear();
  // A crossing at a contour corner and the corner itself come out at one point: one stays. The
  // two crossings of a joined pair both stay.
  auto isTwin = [&twins](const ClipVertex* v) {
    return std::find(twins.begin(), twins.end(), v) != twins.end();
  };
  for (auto& ring : made) {
    std::vector<ClipVertex*> kept;
    for (ClipVertex* v : ring) {
      const ClipVertex* last = kept.empty() ? nullptr : kept.back();
      if (last && std::fabs(last->x - v->x) <= e && std::fabs(last->y - v->y) <= e &&
          !(isTwin(last) && isTwin(v)))
        releaseRef(v);
      else
        kept.push_back(v);
    }
    while (kept.size() > 1 && std::fabs(kept.back()->x - kept.front()->x) <= e &&
           std::fabs(kept.back()->y - kept.front()->y) <= e) {
      releaseRef(kept.back());
      kept.pop_back();
    }
    ring = std::move(kept);
  }
  // A ring of fewer than three vertices or without area keeps nothing.
  for (size_t i = made.size(); i-- > 0;)
    if (made[i].size() < 3 || !(std::fabs(twiceArea(made[i])) > e * e)) {
      for (ClipVertex* v : made[i]) releaseRef(v);
      made.erase(made.begin() + static_cast<std::ptrdiff_t>(i));
    }
  if (made.empty()) {
    ++counters.outside;
    return true;
  }
  if (!anyCut && keptWhole) {
    // Nothing was cut away: the run passes in the form it came in.
    for (auto& r : made)
      for (ClipVertex* v : r) releaseRef(v);
    ++counters.inside;
    for (ClipChain* k = first; k != runEnd;) {
      ClipChain* nk = k->next;
      input.transfer(k, output);
      k = nk;
    }
    return true;
  }
  // A hole contour kept whole that comes near the run's boundary may touch a piece: the scanline
  // clipper settles such contacts, in the shape's plane where the rings are flat. Its rings come
  // without headers: they are sorted into outers and holes below like the walk's own.
  if (simplify && ctx.polyClip()) {
    ClipChainList rings;
    for (auto& ring : made) {
      ClipChain* k = ctx.newChain();
      for (ClipVertex* v : ring) k->appendVertex(v);
      rings.append(k);
    }
    made.clear();
    ctx.polyClip()->simplifyChains(rings, kFillEvenOdd);
    ctx.polyClip()->clear();
    for (const ClipChain* k = rings.first; k; k = k->next) {
      std::vector<ClipVertex*> ring;
      for (const ClipVertex* v = k->first; v; v = v->next) {
        ClipVertex* copy = ctx.newVertex(v->x, v->y, v->z);
        assignRef(copy->data, v->data);
        ring.push_back(copy);
      }
      if (ring.size() >= 3 && std::fabs(twiceArea(ring)) > e * e)
        made.push_back(std::move(ring));
      else
        for (ClipVertex* v : ring) releaseRef(v);
    }
    rings.clear();
    if (made.empty()) {
      ++counters.outside;
      return true;
    }
  }
  // 9. Outers and holes by depth (a ring inside an odd number of the others is a hole); each
  // outer turns the way the run's first chain does and each hole the other way.
  double firstTwice = 0.0;
  for (const ClipVertex* v = first->first; v; v = v->next) {
    const ClipVertex* w = v->next ? v->next : first->first;
    const KvGePoint3d a = toLocal({v->x, v->y, v->z}), b = toLocal({w->x, w->y, w->z});
    firstTwice += a.x * b.y - b.x * a.y;
  }
  auto ringContains = [](const std::vector<ClipVertex*>& ring, double x, double y) {
    bool in = false;
    for (size_t i = 0; i < ring.size(); ++i) {
      const ClipVertex* a = ring[i];
      const ClipVertex* b = ring[(i + 1) % ring.size()];
      if ((a->y > y) != (b->y > y) && x < a->x + (y - a->y) * (b->x - a->x) / (b->y - a->y))
        in = !in;
    }
    return in;
  };
  std::vector<bool> holes(made.size(), false);
  for (size_t i = 0; i < made.size(); ++i) {
    // A point just inside the ring's first edge stands for it: a corner may lie on another ring.
    const std::vector<ClipVertex*>& ring = made[i];
    const ClipVertex* a = ring[0];
    const ClipVertex* b = ring[1];
    const double twice = twiceArea(ring);
    const double dx = b->x - a->x, dy = b->y - a->y, l = std::hypot(dx, dy);
    const double step = std::max(e, 1e-7 * l);
    const double side = twice > 0 ? 1.0 : -1.0;
    const double px = (a->x + b->x) / 2 - side * dy / l * step;
    const double py = (a->y + b->y) / 2 + side * dx / l * step;
    int depth = 0;
    for (size_t j = 0; j < made.size(); ++j)
      if (j != i && ringContains(made[j], px, py)) ++depth;
    holes[i] = (depth % 2) == 1;
  }
  ClipChainList result;
  for (size_t i = 0; i < made.size(); ++i) {
    std::vector<ClipVertex*>& ring = made[i];
    const bool hole = holes[i];
    if (((twiceArea(ring) > 0) == (firstTwice > 0)) == hole) std::reverse(ring.begin(), ring.end());
    ClipChain* piece = ctx.newChain();
    piece->tag = first->tag;
    assignRef(piece->sourceChain, first->sourceChain);
    piece->flags = (first->flags & ~(ClipChain::kContinuation | ClipChain::kConvexityKnown |
                                     ClipChain::kConvex | ClipChain::kReversed |
                                     ClipChain::kNormalKnown | ClipChain::kAreaKnown |
                                     ClipChain::kExtentsKnown | ClipChain::kInteriorKnown |
                                     ClipChain::kOrientationKnown | ClipChain::kLinkedVertices)) |
                   ClipChain::kClosednessKnown | ClipChain::kClosed;
    if (hole) piece->flags |= ClipChain::kContinuation;
    for (ClipVertex* v : ring) piece->appendVertex(v);
    result.append(piece);
  }
  // Outers first in the order made, each hole behind the outer that holds it.
  ClipChainList ordered;
  for (ClipChain* k = result.first; k;) {
    ClipChain* nk = k->next;
    if (!(k->flags & ClipChain::kContinuation)) result.transfer(k, ordered);
    k = nk;
  }
  while (result.first) result.transfer(result.first, ordered);
  for (ClipChain* k = ordered.first; k; k = k->next)
    for (ClipVertex* v = k->first; v; v = v->next) {
      const KvGePoint3d w = toWorld(v->x, v->y, v->z);
      v->x = w.x;
      v->y = w.y;
      v->z = w.z;
    }
  ClipChain* lastOfRun = runEnd ? runEnd->prev : input.last;
  attachHoles(first, lastOfRun, ordered, tolerance_);
  // A run counts once, not each of its chains: the space and the cut builder ask only whether a
  // count is zero, and for a run that was cut the answer is the same.
  ++counters.split;
  ordered.transferAll(output);
  return true;
}

bool ClipPoly::interpolateFromRun(ClipVertex& vertex, const KvGePoint3d& toward,
                                  ClipChainList& run) {
  ClipContext& ctx = *owner_;
  KvGeVector3d d(toward.x - vertex.x, toward.y - vertex.y, 0.0);
  KvGe::ErrorCondition status = KvGe::kOk;
  d.normalizeChecked(KvGeTolerance{1e-300, 1e-300}, status);
  if (status == KvGe::kOk && run.first) {
    // The plane through the vertex across d: its crossings with the run, keyed along d, bound
    // the run's inside along the line in even-odd pairs.
    ShapePlane plane;
    plane.origin = KvGePoint3d(vertex.x, vertex.y, vertex.z);
    plane.normal = KvGeVector3d(-d.y, d.x, 0.0);
    plane.offset = -plane.normal.dotProduct(plane.origin.asVector());
    ClipCrossingList crossings;
    markPlaneCrossings(ctx, plane, *run.first, *run.last, crossings, &d);
    bool found = false;
    for (ClipCrossing* a = crossings.first; a && a->next; a = a->next->next) {
      ClipCrossing* b = a->next;
      if (!(a->orderKey < 0 && b->orderKey > 0)) continue;
      ctx.interpolateVertex(vertex, *a->vertex, *b->vertex, -a->orderKey / (b->orderKey - a->orderKey),
                            false, true, true);
      found = true;
      break;
    }
    removePlaneCrossings(crossings);
    if (found) return true;
  }
  // Otherwise the nearest point of the run's edges.
  const ClipVertex* bestP = nullptr;
  const ClipVertex* bestQ = nullptr;
  double best = HUGE_VAL, bestT = 0.0;
  for (const ClipChain* k = run.first; k; k = k->next)
    for (const ClipVertex* p = k->first; p; p = p->next) {
      const ClipVertex* q = p->next ? p->next : k->first;
      const KvGeVector3d edge(q->x - p->x, q->y - p->y, q->z - p->z);
      const double l2 = edge.dotProduct(edge);
      if (!(l2 >= tolerance_) || !std::isfinite(l2)) continue;
      const KvGeVector3d to(vertex.x - p->x, vertex.y - p->y, vertex.z - p->z);
      const double t = std::clamp(to.dotProduct(edge) / l2, 0.0, 1.0);
      const KvGeVector3d off = to - edge * t;
      const double d2 = off.dotProduct(off);
      if (d2 < best) {
        best = d2;
        bestT = t;
        bestP = p;
        bestQ = q;
      }
    }
  if (!bestP) return false;
  if (bestT <= toleranceBlock_.clamped) bestT = 0.0;
  if (bestT >= 1.0 - toleranceBlock_.clamped) bestT = 1.0;
  ctx.interpolateVertex(vertex, *bestP, *bestQ, bestT, false, true, true);
  return best <= toleranceBlock_.twice;
}

void ClipPoly::clipPolygons(ClipChainList& input, ClipChainList& output, ClipCounters& counters) {
  // The work chains are kept with the shape; what a run put into them goes again, whichever
  // way the call ends, since those records belong to the space's pools.
  struct Rest {
    ClipPoly& poly;
    ~Rest() { poly.restWorkChains(); }
  } rest{*this};
  // Cutting by every side in turn pays for a few sides; past sixteen the walk is cheaper.
  constexpr size_t kMostConvexSides = 16;
  if (pathChoice_ == PathChoice::kAutomatic && convex_ &&
      contours_.front().size() <= kMostConvexSides) {
    clipConvex(input, output, counters);
  } else if (pathChoice_ == PathChoice::kAutomatic && simple_) {
    clipSimpleRuns(input, output, counters);
  } else {
    clipGeneral(input, output, counters);
  }
}

void ClipPoly::clipGeneral(ClipChainList& input, ClipChainList& output, ClipCounters& counters) {
  PolyClip& clip = *owner_->polyClip();
  ClipContext& ctx = *owner_;
  // The contours stay in the clipper as clip paths from run to run and are kept with the shape
  // from call to call; whatever else uses the clipper in between (the strips of an upright run)
  // finds them set aside.
  bool pathsLoaded = false;
  // Ended by an error, the run's paths and the clip paths leave the clipper; the records go
  // back to the pools and the paths are loaded anew next time.
  struct Cleanup {
    PolyClip& clip;
    bool& loaded;
    ~Cleanup() {
      if (loaded) clip.clear();
    }
  } cleanup{clip, pathsLoaded};
  auto setPathsAside = [&] {
    if (!pathsLoaded) return;
    keepClipPaths(clip);
    pathsLoaded = false;
  };
  ClipChain* c = input.first;
  while (c) {
    ClipChain* runEnd = c->next;
    while (runEnd && (runEnd->flags & ClipChain::kContinuation))
      runEnd = runEnd->next;
    // The run's plane in local coordinates (Newell's normal of its first contour).
    KvGeVector3d n =
        contourNewellSum(c->first, [&](const KvGePoint3d& p) { return toLocal(p); });
    const KvGePoint3d p0 =
        c->first ? toLocal({c->first->x, c->first->y, c->first->z}) : KvGePoint3d();
    {
      // The lobes of a contour crossing itself can cancel in Newell's sum (a bow-tie of equal
      // halves sums to nothing): the largest fan triangle from the first vertex then gives the
      // plane, and only a contour without one is taken as having no extent.
      KvGeVector3d widest(0, 0, 0);
      for (ClipVertex* v = c->first; v && v->next; v = v->next) {
        const KvGePoint3d a = toLocal({v->x, v->y, v->z});
        const KvGePoint3d b = toLocal({v->next->x, v->next->y, v->next->z});
        const KvGeVector3d t = (a - p0).cross(b - p0);
        if (t.length() > widest.length()) widest = t;
      }
      if (!(n.length() > 1e-9 * widest.length())) n = widest;
    }
    ClipChain* next = runEnd;
    const double nl = n.length();
    if (nl > 0.0 && std::isfinite(nl) && std::fabs(n.z) <= tolerance_ * nl) setPathsAside();
    // An upright run is cut into strips of its own, never through the walk, which needs an
    // area across the sweep to walk round.
    if (nl > 0.0 && std::isfinite(nl) && std::fabs(n.z) <= tolerance_ * nl &&
        clipUprightRun(c, runEnd, input, output, counters, n, p0)) {
      c = next;
      continue;
    }
    if (nl == 0.0 || std::fabs(n.z) <= tolerance_ * nl || !std::isfinite(nl)) {
      // A run with no extent across the sweep covers no area of the prism's cross-section: it
      // is kept or dropped by where its first vertex lies.
      const bool keep = c->first && checkPoint({c->first->x, c->first->y, c->first->z});
      if (keep) {
        ++counters.inside;
        for (ClipChain* k = c; k != runEnd;) {
          ClipChain* nk = k->next;
          input.transfer(k, output);
          k = nk;
        }
      } else {
        ++counters.outside;
      }
      c = next;
      continue;
    }
    if (!pathsLoaded) {
      loadClipPaths(clip);
      pathsLoaded = true;
    }
    ClipChainList local, result;
    double inputArea = 0.0;
    int32_t inputChains = 0;
    for (ClipChain* k = c; k != runEnd; k = k->next) {
      ClipChain* lk = ctx.newChain();
      double twice = 0.0;
      for (ClipVertex* v = k->first; v; v = v->next) {
        const KvGePoint3d l = toLocal({v->x, v->y, v->z});
        ClipVertex* lv = ctx.newVertex(l.x, l.y, l.z);
        assignRef(lv->data, v->data);
        lk->appendVertex(lv);
        ClipVertex* w = v->next ? v->next : k->first;
        const KvGePoint3d lw = toLocal({w->x, w->y, w->z});
        twice += l.x * lw.y - lw.x * l.y;
      }
      inputArea += std::fabs(twice) / 2;
      ++inputChains;
      local.append(lk);
    }
    ++scanlineRuns_;
    clip.loadChains(local, kRoleSubject, true);
    PolyTree tree;
    const bool ok = clip.clipToTree(isInverted() ? kOpDifference : kOpIntersection, tree,
                                    kFillEvenOdd, kFillEvenOdd);
    std::vector<PolyNode*> flat;
    if (ok) PolyClipBase::flattenTree(&tree, flat);
    double outArea = 0.0;
    for (PolyNode* node : flat) {
      ClipChain* piece = ctx.newChain();
      piece->tag = c->tag;
      // The piece names the polygon it came from, for the cut output.
      assignRef(piece->sourceChain, c->sourceChain);
      piece->flags = (c->flags & ~(ClipChain::kContinuation | ClipChain::kConvexityKnown |
                                   ClipChain::kConvex | ClipChain::kReversed)) |
                     ClipChain::kClosednessKnown | ClipChain::kClosed;
      if (node->holeByDepth()) piece->flags |= ClipChain::kContinuation;
      double twice = 0.0;
      for (const ClipVertex* v = node->contour().first; v; v = v->next) {
        // Heights come from the run's plane, so points of the prism's boundary lie on it too.
        double z = p0.z - (n.x * (v->x - p0.x) + n.y * (v->y - p0.y)) / n.z;
        ClipVertex* w = ctx.newVertex(0, 0, 0);
        if (v->crossing && (v->crossing->flags & ClipCrossing::kPolygonEdge)) {
          // A corner of the contour inside the run has no data of its own: it takes the run's
          // at that place, or a shaded face would turn dark there.
          const ClipVertex* toward = v->next ? v->next : node->contour().first;
          w->x = v->x;
          w->y = v->y;
          w->z = z;
          if (interpolateFromRun(*w, {toward->x, toward->y, 0.0}, local) &&
              std::isfinite(w->z))
            z = w->z;
        } else {
          assignRef(w->data, v->data);
          assignRef(w->crossing, v->crossing);
        }
        const KvGePoint3d world = toWorld(v->x, v->y, z);
        w->x = world.x;
        w->y = world.y;
        w->z = world.z;
        piece->appendVertex(w);
        const ClipVertex* u = v->next ? v->next : node->contour().first;
        twice += v->x * u->y - u->x * v->y;
      }
      outArea += std::fabs(twice) / 2;
      result.append(piece);
    }
    tree.clear();
    local.clear();
    clip.removeRole(kRoleSubject);
    const double areaTolerance = 1e-9 * std::max(1.0, inputArea);
    if (result.isEmpty()) {
      ++counters.outside;
    } else if (static_cast<int32_t>(flat.size()) == inputChains &&
               std::fabs(outArea - inputArea) <= areaTolerance) {
      // Nothing was cut away: the run passes in the form it came in. Told by the area, not by a
      // contour corner in the result: a band cut by two sides takes no corner and is cut.
      ++counters.inside;
      result.clear();
      for (ClipChain* k = c; k != runEnd;) {
        ClipChain* nk = k->next;
        input.transfer(k, output);
        k = nk;
      }
    } else {
      ++counters.split;
      result.transferAll(output);
    }
    c = next;
  }
  setPathsAside();
}

// ---------------------------------------------------------------------------------------------
// The space

ClipSpace::ClipSpace() : polyClip_(std::make_unique<PolyClip>(this, kKeepCollinear)) {}

ClipSpace::~ClipSpace() {
  try {
    if (logger_.isAttached()) {
      logger_.opcode(LF::kReset);
      logger_.boolean(false);
    }
    stopLogging();
  } catch (const KvError&) {
  }
  for (ClipShape* s = first_; s; s = s->next_) {
    s->releaseKeptRecords();
    s->flags_ &= ~ClipShape::kAttached;
  }
  first_ = last_ = nullptr;
  polyClip_->clear();
  polyClip_.reset();
}

void ClipSpace::startLogging(KvStreamBuf* stream) {
  if (logger_.isAttached() || !stream) return;
  logger_.attachStream(stream);
  setActiveLogger(&logger_);
}

void ClipSpace::stopLogging() {
  if (!logger_.isAttached()) return;
  logger_.detachStream();
  setActiveLogger(nullptr);
}

void ClipSpace::recomputeActive() {
  flags_ &= ~kActiveShapes;
  if (!(flags_ & kEnabledSpace)) return;
  for (ClipShape* s = first_; s; s = s->next_)
    if (s->isEnabled()) {
      flags_ |= kActiveShapes;
      return;
    }
}

void ClipSpace::reset(bool deleteShapes) {
  if (ClipLogger* l = activeLogger()) {
    l->opcode(LF::kReset);
    l->boolean(deleteShapes);
  }
  for (ClipShape* s = first_; s;) {
    ClipShape* n = s->next_;
    s->releaseKeptRecords();
    s->next_ = s->prev_ = nullptr;
    s->flags_ &= ~ClipShape::kAttached;
    if (deleteShapes) delete s;
    s = n;
  }
  first_ = last_ = nullptr;
  shapeCount_ = 0;
  flags_ &= ~kActiveShapes;
  polyClip_->clear();
  resetPools();
}

void ClipSpace::attachShape(ClipShape* shape) {
  if (ClipLogger* l = activeLogger()) {
    l->opcode(LF::kAttachShape);
    l->identity(shape);
  }
  if (!shape || (shape->flags_ & ClipShape::kAttached)) return;
  shape->prev_ = last_;
  shape->next_ = nullptr;
  if (last_)
    last_->next_ = shape;
  else
    first_ = shape;
  last_ = shape;
  ++shapeCount_;
  shape->flags_ |= ClipShape::kAttached;
  if (shape->isEnabled() && (flags_ & kEnabledSpace)) flags_ |= kActiveShapes;
  shape->ordinal_ = std::max(shapeCount_ + 1, 2);
  shape->section_.setOrdinal(shape->ordinal_);
}

void ClipSpace::detachShape(ClipShape* shape, bool deleteShape) {
  if (ClipLogger* l = activeLogger()) {
    l->opcode(LF::kDetachShape);
    l->identity(shape);
    l->boolean(deleteShape);
  }
  if (!shape) return;
  if (shape->owner_ == this) shape->releaseKeptRecords();
  if (shape->flags_ & ClipShape::kAttached) {
    if (shape->prev_)
      shape->prev_->next_ = shape->next_;
    else
      first_ = shape->next_;
    if (shape->next_)
      shape->next_->prev_ = shape->prev_;
    else
      last_ = shape->prev_;
    shape->next_ = shape->prev_ = nullptr;
    --shapeCount_;
    shape->flags_ &= ~ClipShape::kAttached;
    if (shape->isEnabled() && (flags_ & kActiveShapes)) recomputeActive();
  }
  if (deleteShape) delete shape;
}

void ClipSpace::enableShape(ClipShape* shape) {
  if (ClipLogger* l = activeLogger()) {
    l->opcode(LF::kEnableShape);
    l->identity(shape);
  }
  if (!shape) return;
  shape->flags_ |= ClipShape::kEnabled;
  if ((shape->flags_ & ClipShape::kAttached) && (flags_ & kEnabledSpace)) flags_ |= kActiveShapes;
}

void ClipSpace::disableShape(ClipShape* shape) {
  if (ClipLogger* l = activeLogger()) {
    l->opcode(LF::kDisableShape);
    l->identity(shape);
  }
  if (!shape) return;
  shape->flags_ &= ~ClipShape::kEnabled;
  if ((shape->flags_ & ClipShape::kAttached) && (flags_ & kActiveShapes)) recomputeActive();
}

void ClipSpace::setShapeTolerance(ClipShape* shape, const ToleranceSetting& setting,
                                  const ToleranceSetting* second) {
  if (ClipLogger* l = activeLogger()) {
    l->opcode(LF::kSetShapeTolerance);
    l->identity(shape);
    l->tolerance(&setting);
    l->tolerance(second);
  }
  if (shape) shape->setTolerance(&setting, second);
}

void ClipSpace::setShapeCutting(ClipShape* shape, bool cutting) {
  if (ClipLogger* l = activeLogger()) {
    l->opcode(LF::kSetShapeCutting);
    l->identity(shape);
    l->boolean(cutting);
  }
  if (!shape) return;
  if (cutting)
    shape->flags_ |= ClipShape::kCutting;
  else
    shape->flags_ &= ~ClipShape::kCutting;
}

ClipPlane* ClipSpace::createPlane() {
  auto* plane = new ClipPlane(this);
  if (ClipLogger* l = activeLogger()) {
    l->opcode(LF::kCreatePlane);
    l->identity(plane);
  }
  return plane;
}

void ClipSpace::setPlane(ClipPlane* plane, const ShapePlane& record,
                         const ToleranceSetting* setting) {
  if (setting && setting->mode != 0) setShapeTolerance(plane, *setting, nullptr);
  if (ClipLogger* l = activeLogger()) {
    l->opcode(LF::kSetPlane);
    l->identity(plane);
    l->point(record.origin);
    l->vector(record.normal);
    l->real(record.offset);
  }
  if (plane) plane->setPlane(record);
}

ClipPoly* ClipSpace::createPoly() {
  auto* poly = new ClipPoly(this);
  if (ClipLogger* l = activeLogger()) {
    l->opcode(LF::kCreatePoly);
    l->identity(poly);
  }
  return poly;
}

bool ClipSpace::setPoly(ClipPoly* poly, const PolygonDefinition& def, int32_t mode) {
  if (ClipLogger* l = activeLogger()) {
    l->opcode(LF::kSetPoly);
    l->identity(poly);
    l->int32(def.count);
    for (int32_t i = 0; def.points && i < def.count; ++i)
      l->point(def.points[i]);
    l->vector(def.extrusion);
    l->real(0.0);
    l->int32(mode);
  }
  return poly && poly->setPolygon(def, mode);
}

void ClipSpace::setSectioning(bool on) {
  if (ClipLogger* l = activeLogger()) {
    l->opcode(LF::kSetSectioning);
    l->boolean(on);
  }
  flags_ = on ? (flags_ | kSectioningOn) : (flags_ & ~kSectioningOn);
}

void ClipSpace::setCutting(bool on) {
  if (ClipLogger* l = activeLogger()) {
    l->opcode(LF::kSetCutting);
    l->boolean(on);
  }
  flags_ = on ? (flags_ | kCuttingOn) : (flags_ & ~kCuttingOn);
}

void ClipSpace::setShapeSectioning(ClipShape* shape, bool on, const ToleranceSetting* setting) {
  if (ClipLogger* l = activeLogger()) {
    const ToleranceSetting given = setting ? *setting : ToleranceSetting{};
    l->opcode(LF::kSetShapeSectioning);
    l->identity(shape);
    l->boolean(on);
    l->tolerance(&given);
  }
  if (shape) shape->setCollecting(on, setting);
}

void ClipSpace::collectSections(bool rebuild, ClipChainList& polygons,
                                ClipSectionChainList& chains, bool closedWanted, bool openWanted,
                                bool keepCollecting) {
  if (ClipLogger* l = activeLogger()) {
    l->opcode(LF::kCollectSections);
    l->boolean(rebuild);
    l->boolean(closedWanted);
    l->boolean(openWanted);
    l->boolean(keepCollecting);
  }
  if (rebuild && (closedWanted || openWanted)) {
    if (first_ && (flags_ & kActiveShapes)) {
      polygons.clear();
      for (ClipShape* s = first_; s; s = s->next_) {
        if (!s->isEnabled()) continue;
        s->prepareSections();
        ClipChainList scratch;
        s->emitSectionPolygons(scratch);
        ClipChainList work;
        ClipChainList* input = &scratch;
        ClipChainList* output = &work;
        ClipCounters counters;
        for (ClipShape* t = s->next_; t && !input->isEmpty(); t = t->next_) {
          if (!t->isEnabled()) continue;
          t->clipPolygons(*input, *output, counters);
          if (flags_ & kSectioningOn) t->collectSectionChains(*output);
          input->clear();
          std::swap(input, output);
        }
        if (closedWanted) input->transferAll(polygons);
        scratch.clear();
        work.clear();
      }
    }
    if (openWanted && first_) {
      chains.clear();
      for (ClipShape* s = first_; s; s = s->next_) {
        if (!s->isEnabled()) continue;
        ClipSectionChainList found;
        s->emitSectionPolylines(found);
        for (ClipSectionChain* c = found.first; c; c = c->next) {
          std::vector<KvGePoint3d> points;
          for (const ClipVertex* v = c->first; v; v = v->next)
            points.emplace_back(v->x, v->y, v->z);
          const int32_t segments = static_cast<int32_t>(points.size()) - 1;
          if (segments < 1) continue;
          ClipIntervalList& in = c->intervals;
          in.clear();
          ClipInterval* whole = intervalPool().acquire();
          ClipParam* from = paramPool().acquire();
          ClipParam* to = paramPool().acquire();
          to->segment = segments - 1;
          to->parameter = 1.0;
          to->entering = false;
          assignRef(whole->start, from);
          assignRef(whole->end, to);
          insertIntervalAfter(in, nullptr, whole);
          ClipParamList crossings;
          for (ClipShape* t = s->next_; t && !in.isEmpty(); t = t->next_) {
            if (!t->isEnabled()) continue;
            for (ClipInterval* i = in.first; i;) {
              clearCrossings(crossings);
              const bool inside = t->clipPolyline(segments, points.data(), crossings, i);
              if (crossings.first) {
                i = replaceByPieces(in, i, crossings, true);
              } else if (inside) {
                i = i->next;
              } else {
                ClipInterval* n = i->next;
                unlinkInterval(in, i);
                releaseRef(i);
                i = n;
              }
            }
            clearCrossings(crossings);
          }
          if (!in.isEmpty()) chains.append(c);
        }
        found.clear();
      }
    }
  }
  const bool goOn = !(rebuild && !keepCollecting);
  for (ClipShape* s = first_; s; s = s->next_)
    if (s->isEnabled()) s->setKeepCollecting(goOn);
}

KvGePoint3d ClipSpace::polylinePoint(const KvGePoint3d* points, const ClipParam& at) {
  const KvGePoint3d& a = points[at.segment];
  const KvGePoint3d& b = points[at.segment + 1];
  return a + (b - a) * at.parameter;
}

void ClipSpace::releaseIntervals(ClipIntervalList& list) { list.clear(); }

void ClipSpace::clearCrossings(ClipParamList& list) {
  for (ClipParam* p = list.first; p;) {
    ClipParam* n = p->next;
    p->next = p->prev = nullptr;
    releaseRef(p);
    p = n;
  }
  list.first = list.last = nullptr;
}

ClipParam* ClipSpace::copyParam(const ClipParam* p) {
  if (!p) return nullptr;
  ClipParam* c = paramPool().acquire();
  c->parameter = p->parameter;
  c->segment = p->segment;
  c->entering = p->entering;
  return c;
}

void ClipSpace::unlinkInterval(ClipIntervalList& list, ClipInterval* i) {
  if (i->prev)
    i->prev->next = i->next;
  else
    list.first = i->next;
  if (i->next)
    i->next->prev = i->prev;
  else
    list.last = i->prev;
  i->next = i->prev = nullptr;
}

void ClipSpace::insertIntervalAfter(ClipIntervalList& list, ClipInterval* after, ClipInterval* i) {
  addRef(i);
  i->prev = after;
  i->next = after ? after->next : list.first;
  if (i->next)
    i->next->prev = i;
  else
    list.last = i;
  if (after)
    after->next = i;
  else
    list.first = i;
}

ClipInterval* ClipSpace::replaceByPieces(ClipIntervalList& list, ClipInterval* interval,
                                         const ClipParamList& crossings, bool visible) {
  ClipInterval* after = interval;
  ClipInterval* following = interval->next;
  const ClipParam* lower = interval->start;
  const ClipParam* upper = interval->end;
  auto emit = [&](const ClipParam* ps, const ClipParam* pe) {
    // Clamped to the interval's own range; pieces wholly outside it are skipped.
    if (pe && lower && before(*pe, *lower)) return;
    if (ps && upper && before(*upper, *ps)) return;
    const ClipParam* s = !ps ? lower : (!lower ? ps : (before(*ps, *lower) ? lower : ps));
    const ClipParam* e = !pe ? upper : (!upper ? pe : (before(*upper, *pe) ? upper : pe));
    ClipInterval* piece = intervalPool().acquire();
    assignRef(piece->start, const_cast<ClipParam*>(s));
    assignRef(piece->end, const_cast<ClipParam*>(e));
    insertIntervalAfter(list, after, piece);
    after = piece;
  };
  if (crossings.first) {
    const ClipParam* start = lower;
    auto step = [&](const ClipParam* c) { return (c->entering == visible) ? 1 : -1; };
    int depth = step(crossings.first) > 0 ? 0 : 1;
    for (const ClipParam* c = crossings.first; c; c = c->next) {
      const int old = depth;
      depth += step(c);
      if (old <= 0 && depth > 0) start = c;
      if (old > 0 && depth <= 0) emit(start, c);
    }
    if (depth > 0) emit(start, upper);
  }
  unlinkInterval(list, interval);
  releaseRef(interval);
  return following;
}

void ClipSpace::addToCut(ClipIntervalList& cut, const ClipParam* start, const ClipParam* end) {
  // Pieces never overlap what the cut list holds (they come from what was still visible), but
  // they may touch a neighbour: then they merge with it, so the list stays in position order.
  ClipInterval* after = nullptr;
  if (start) {
    for (ClipInterval* i = cut.first; i; i = i->next) {
      if (!i->start || !before(*start, *i->start))
        after = i;
      else
        break;
    }
  }
  ClipInterval* following = after ? after->next : cut.first;
  ClipInterval* piece;
  if (after && samePosition(after->end, start)) {
    piece = after;
    assignRef(piece->end, copyParam(end));
  } else {
    piece = intervalPool().acquire();
    assignRef(piece->start, copyParam(start));
    assignRef(piece->end, copyParam(end));
    insertIntervalAfter(cut, after, piece);
  }
  if (following && samePosition(following->start, piece->end)) {
    assignRef(piece->end, following->end);
    unlinkInterval(cut, following);
    releaseRef(following);
  }
}

bool ClipSpace::shapeClips(ClipShape* shape, Source kind, const KvGePoint3d& origin,
                           const KvGeVector3d& direction, int32_t segments,
                           const KvGePoint3d* points, ClipParamList& crossings,
                           const ClipInterval* interval) {
  switch (kind) {
    case Source::kXline:
      return shape->clipXline(origin, direction, crossings, interval);
    case Source::kRay:
      return shape->clipRay(origin, direction, crossings, interval);
    case Source::kPolyline:
      return shape->clipPolyline(segments, points, crossings, interval);
    case Source::kCurve:
      return shape->clipCurve(*curve_, crossings, interval);
  }
  return false;
}

bool ClipSpace::clipLineLike(Source kind, const KvGePoint3d& origin, const KvGeVector3d& direction,
                             int32_t segments, const KvGePoint3d* points, ClipIntervalList& in,
                             ClipIntervalList* cut) {
  if (in.isEmpty() && kind == Source::kCurve) {
    ClipInterval* whole = intervalPool().acquire();
    if (curve_->boundedBelow) {
      ClipParam* s = paramPool().acquire();
      s->parameter = curve_->lower;
      assignRef(whole->start, s);
    }
    if (curve_->boundedAbove) {
      ClipParam* e = paramPool().acquire();
      e->parameter = curve_->upper;
      e->entering = false;
      assignRef(whole->end, e);
    }
    insertIntervalAfter(in, nullptr, whole);
  }
  if (in.isEmpty()) {
    ClipInterval* whole = intervalPool().acquire();
    if (kind != Source::kXline) {
      ClipParam* s = paramPool().acquire();
      assignRef(whole->start, s);
    }
    if (kind == Source::kPolyline) {
      ClipParam* e = paramPool().acquire();
      e->segment = segments - 1;
      e->parameter = 1.0;
      e->entering = false;
      assignRef(whole->end, e);
    }
    insertIntervalAfter(in, nullptr, whole);
  }
  if (!(flags_ & kActiveShapes)) return false;
  const bool twoLists = cut && (flags_ & kCuttingOn);
  bool pieces = false;
  ClipParamList crossings;
  auto pass = [&](ClipShape* shape, ClipIntervalList& list, bool toCut) {
    for (ClipInterval* i = list.first; i;) {
      clearCrossings(crossings);
      const bool inside =
          shapeClips(shape, kind, origin, direction, segments, points, crossings, i);
      if (crossings.first) {
        if (toCut) {
          // The removed pieces of this interval, clamped like the visible ones.
          ClipIntervalList removed;
          ClipInterval* holder = intervalPool().acquire();
          assignRef(holder->start, i->start);
          assignRef(holder->end, i->end);
          insertIntervalAfter(removed, nullptr, holder);
          replaceByPieces(removed, holder, crossings, false);
          for (ClipInterval* r = removed.first; r; r = r->next)
            addToCut(*cut, r->start, r->end);
          releaseIntervals(removed);
        }
        i = replaceByPieces(list, i, crossings, true);
        pieces = true;
      } else if (inside) {
        i = i->next;
      } else {
        ClipInterval* n = i->next;
        unlinkInterval(list, i);
        if (toCut) {
          if (cut->isEmpty()) {
            insertIntervalAfter(*cut, nullptr, i);  // the whole interval, positions shared
          } else {
            addToCut(*cut, i->start, i->end);
          }
        }
        releaseRef(i);
        i = n;
      }
    }
    clearCrossings(crossings);
  };
  for (ClipShape* shape = first_; shape; shape = shape->next_) {
    if (!shape->isEnabled()) continue;
    if (!twoLists) {
      pass(shape, in, false);
      if (in.isEmpty()) return false;
      continue;
    }
    if (shape->isCutting()) {
      pass(shape, in, true);
    } else {
      pass(shape, in, false);
      if (in.isEmpty() && (cut->isEmpty() || shape == last_)) return false;
      pass(shape, *cut, false);
    }
    if (in.isEmpty() && (cut->isEmpty() || shape == last_)) return false;
  }
  return pieces;
}

bool ClipSpace::clipXline(const KvGePoint3d& origin, const KvGeVector3d& direction,
                          ClipIntervalList& in, ClipIntervalList* cut) {
  if (ClipLogger* l = activeLogger()) {
    l->opcode(cut ? LF::kClipXline + 1 : LF::kClipXline);
    l->point(origin);
    l->vector(direction);
    l->intervals(in);
  }
  return clipLineLike(Source::kXline, origin, direction, 0, nullptr, in, cut);
}

bool ClipSpace::clipRay(const KvGePoint3d& origin, const KvGeVector3d& direction,
                        ClipIntervalList& in, ClipIntervalList* cut) {
  if (ClipLogger* l = activeLogger()) {
    l->opcode(cut ? LF::kClipRay + 1 : LF::kClipRay);
    l->point(origin);
    l->vector(direction);
    l->intervals(in);
  }
  return clipLineLike(Source::kRay, origin, direction, 0, nullptr, in, cut);
}

bool ClipSpace::clipPolyline(int32_t segments, const KvGePoint3d* points, ClipIntervalList& in,
                             ClipIntervalList* cut) {
  if (ClipLogger* l = activeLogger()) {
    l->opcode(cut ? LF::kClipPolyline + 1 : LF::kClipPolyline);
    l->int32(segments);
    for (int32_t i = 0; points && i <= segments; ++i)
      l->point(points[i]);
    l->intervals(in);
  }
  if (segments < 1 || !points) return false;
  return clipLineLike(Source::kPolyline, KvGePoint3d(), KvGeVector3d(), segments, points, in, cut);
}

bool ClipSpace::clipCurve(const KvGeCurve3d& curve, ClipIntervalList& in, ClipIntervalList* cut,
                          bool joinSeam) {
  if (ClipLogger* l = activeLogger()) {
    l->opcode(cut ? LF::kClipCurve + 1 : LF::kClipCurve);
    l->curve(curve);
    l->boolean(joinSeam);
    l->intervals(in);
  }
  ClipCurveRef* ref = curveRefPool().acquire();
  addRef(ref);
  bool pieces = false;
  if (prepareCurveRef(*ref, curve)) {
    curve_ = ref;
    pieces = clipLineLike(Source::kCurve, KvGePoint3d(), KvGeVector3d(), 0, nullptr, in, cut);
    curve_ = nullptr;
    if (joinSeam) {
      this->joinSeam(in, *ref);
      if (cut && !cut->isEmpty()) this->joinSeam(*cut, *ref);
    }
  }
  releaseRef(ref);
  return pieces;
}

void ClipSpace::joinSeam(ClipIntervalList& list, const ClipCurveRef& ref) {
  ClipInterval* first = list.first;
  ClipInterval* last = list.last;
  if (!first || first == last || ref.kind == kCurveLinear) return;
  if (!first->start || !last->end || !first->end) return;
  double period = ref.upper - ref.lower;
  if (ref.kind == kCurveNurb) {
    // A spline joins across its seam only when it is periodic (and so closed).
    double own = 0.0;
    if (!ref.curve->isPeriodic(own) || std::fabs(own - period) > 1e-10 * (1.0 + std::fabs(own)))
      return;
  } else if (std::fabs(period - 2.0 * M_PI) > 1e-10) {
    // Closed: a whole turn; the pieces must reach both ends of the range.
    return;
  }
  const double t = 1e-10 * (1.0 + std::fabs(ref.upper));
  if (std::fabs(first->start->parameter - ref.lower) > t ||
      std::fabs(last->end->parameter - ref.upper) > t)
    return;
  ClipParam* end = paramPool().acquire();
  end->parameter = first->end->parameter + period;
  end->segment = first->end->segment;
  end->entering = first->end->entering;
  assignRef(last->end, end);
  unlinkInterval(list, first);
  releaseRef(first);
}

namespace {

// The part of a spline over [t0, t1] of its range [a, b]; a piece joined across the seam of a
// periodic spline ends past b, at the first piece's end plus the period b - a. Its head on the
// far side of the seam runs from a to t1 - (b - a): splitting at t1 - b, as if the range started
// at 0, cuts a spline whose range does not start at 0 in the wrong place. Null for a piece too
// short to trim.
KvGeCurve3d* makeNurbPiece(const KvGeNurbCurve3d& curve, double a, double b, double t0,
                           double t1) {
  const double slack = 1e-10 * (1.0 + std::fabs(b));
  t0 = std::max(t0, a);
  if (t1 > b + slack) {
    const double headEnd = t1 - (b - a);
    if (!(headEnd > a + slack) || !(t0 < b - slack) || headEnd >= t0) return nullptr;
    auto tail = std::make_unique<KvGeNurbCurve3d>(curve);
    tail->hardTrimByParams(t0, b);
    KvGeNurbCurve3d head(curve);
    head.hardTrimByParams(a, headEnd);
    tail->joinWith(&head);
    return tail.release();
  }
  t1 = std::min(t1, b);
  if (!(t1 - t0 > slack)) return nullptr;
  auto piece = std::make_unique<KvGeNurbCurve3d>(curve);
  if (t0 > a + slack || t1 < b - slack) piece->hardTrimByParams(t0, t1);
  return piece.release();
}

}  // namespace

// Here, where the curve classes are whole: a delete that sees only the forward declaration frees
// the object without running its destructor, and the implementation it holds is lost.
void ClipSpace::deleteCurvePiece(KvGeCurve3d* piece) { delete piece; }

KvGeCurve3d* ClipSpace::makeCurvePiece(const KvGeCurve3d& curve, const ClipInterval& piece) {
  ClipCurveRef ref;
  if (!prepareCurveRef(ref, curve)) return nullptr;
  if (ref.kind == kCurveLinear) {
    if (piece.start && piece.end)
      return new KvGeLineSeg3d(curvePointAt(ref, piece.start->parameter),
                               curvePointAt(ref, piece.end->parameter));
    const double length = ref.major.length();
    if (!(length > 0.0) || !std::isfinite(length)) return nullptr;
    const KvGeVector3d along = ref.major * (1.0 / length);
    if (piece.end) return new KvGeRay3d(curvePointAt(ref, piece.end->parameter), along * -1.0);
    if (piece.start) return new KvGeRay3d(curvePointAt(ref, piece.start->parameter), along);
    return new KvGeLine3d(ref.centre, along);
  }
  if (!piece.start || !piece.end) return nullptr;
  const double t0 = piece.start->parameter, t1 = piece.end->parameter;
  if (ref.kind == kCurveNurb) return makeNurbPiece(static_cast<const KvGeNurbCurve3d&>(curve),
                                                   ref.lower, ref.upper, t0, t1);
  const double a = ref.major.length(), b = ref.minor.length();
  if (ref.kind == kCurveCircArc) {
    const KvGeVector3d u = ref.major * (1.0 / a);
    const KvGeVector3d n = unit(ref.major.cross(ref.minor));
    return new KvGeCircArc3d(ref.centre, n, u, a, t0, t1);
  }
  return new KvGeEllipArc3d(ref.centre, ref.major * (1.0 / a), ref.minor * (1.0 / b), a, b, t0, t1);
}

bool ClipSpace::bridgeHoles(ClipChainList& list, const KvGeTolerance& tolerance) {
  if (ClipLogger* l = activeLogger()) {
    l->opcode(LF::kBridgeHoles);
    l->chains(list);
    l->real(tolerance.equalVector);
    l->real(tolerance.equalPoint);
  }
  return ExClip::bridgeHoles(*this, list, tolerance.equalPoint);
}

bool ClipSpace::splitAtBridges(ClipChainList& list, const KvGeTolerance& tolerance) {
  if (ClipLogger* l = activeLogger()) {
    l->opcode(LF::kSplitAtBridges);
    l->chains(list);
    l->real(tolerance.equalVector);
    l->real(tolerance.equalPoint);
  }
  return ExClip::splitAtBridges(*this, list, tolerance.equalPoint, tolerance.equalVector);
}

bool ClipSpace::clipPolygons(ClipChainList& list, ClipChainList* cut) {
  if (ClipLogger* l = activeLogger()) {
    l->opcode(cut ? LF::kClipPolygons + 1 : LF::kClipPolygons);
    l->chains(list);
  }
  if (!first_ || !(flags_ & kActiveShapes)) return false;
  const bool cutting = cut && (flags_ & kCuttingOn);
  ClipCounters totals;
  ClipChainList work;
  ClipChainList* input = &list;
  ClipChainList* output = &work;
  for (ClipShape* shape = first_; shape; shape = shape->next_) {
    if (!shape->isEnabled()) continue;
    if (!cutting) {
      shape->clipPolygons(*input, *output, totals);
    } else if (!shape->isCutting()) {
      if (!input->isEmpty()) shape->clipPolygons(*input, *output, totals);
      if (!cut->isEmpty()) {
        // What an earlier cutting shape removed is still clipped by the shapes after it.
        input->clear();
        cut->transferAll(*input);
        ClipCounters ignored;
        shape->clipPolygons(*input, *cut, ignored);
      }
    } else if (!input->isEmpty()) {
      ClipCutBuilder builder(*this, shape->tolerance());
      builder.snapshotInput(*input);
      ClipCounters own;
      shape->clipPolygons(*input, *output, own);
      totals.inside += own.inside;
      totals.outside += own.outside;
      totals.split += own.split;
      const uint32_t flags = (own.split ? ClipCutBuilder::kSplit : 0) |
                             (own.inside ? ClipCutBuilder::kInside : 0) |
                             (own.outside ? ClipCutBuilder::kOutside : 0) | ClipCutBuilder::kMerge;
      builder.cutFromClip(*output, *cut, flags);
    }
    if (flags_ & kSectioningOn) shape->collectSectionChains(*output);
    input->clear();
    std::swap(input, output);
    if (input->isEmpty() && (!cutting || cut->isEmpty() || shape == last_)) break;
  }
  if (input != &list) {
    list.clear();
    input->transferAll(list);
  }
  return totals.split != 0 || (totals.inside != 0 && totals.outside != 0);
}

int ClipSpace::checkPoint(const KvGePoint3d& p, bool allowCut) {
  if (ClipLogger* l = activeLogger()) {
    l->opcode(LF::kCheckPoint);
    l->point(p);
    l->boolean(allowCut);
  }
  if (!first_ || !(flags_ & kActiveShapes)) return 1;
  int result = 1;
  for (ClipShape* s = first_; s; s = s->next_) {
    if (!s->isEnabled()) continue;
    if (s->isCutting() && allowCut && result == 2) continue;
    if (!s->checkPoint(p)) {
      if (allowCut && s->isCutting())
        result = 2;
      else
        return 0;
    }
  }
  return result;
}

bool ClipSpace::keepsConvexRegion() const {
  if (!first_ || !(flags_ & kActiveShapes)) return true;
  for (const ClipShape* s = first_; s; s = s->next_) {
    if (!s->isEnabled()) continue;
    if (const auto* poly = dynamic_cast<const ClipPoly*>(s))
      if (!poly->keepsConvexRegion()) return false;
  }
  return true;
}

int ClipSpace::checkPoints(int32_t count, const KvGePoint3d* points, uint8_t* results,
                           bool allowCut) {
  if (ClipLogger* l = activeLogger()) {
    l->opcode(LF::kCheckPoints);
    l->int32(count);
    for (int32_t i = 0; points && i < count; ++i)
      l->point(points[i]);
    for (int32_t i = 0; results && i < count; ++i)
      l->boolean(results[i] != 0);
    l->boolean(allowCut);
  }
  // Points that are not there are not visible; nothing is written through a null array.
  if (count > 0 && (!points || !results)) return 0;
  if (count <= 0) return 1;
  if (!first_ || !(flags_ & kActiveShapes)) return 1;
  std::fill(results, results + count, static_cast<uint8_t>(1));
  uint8_t state = 2;
  for (ClipShape* s = first_; s; s = s->next_) {
    if (!s->isEnabled()) continue;
    const bool cutting = allowCut && s->isCutting();
    if (cutting && !(state & 0x6)) continue;
    state = s->checkPoints(count, points, results, cutting ? 2 : 0);
    if (!(state & 0x6)) return 0;
  }
  // Bits: 1 some point clipped, 2 some visible, 4 some in the cut part.
  switch (state) {
    case 2:
      return 1;
    case 4:
      return 2;
    case 3:
    case 5:
    case 6:
    case 7:
      return -1;
    default:
      return 0;
  }
}

// The answers of the enabled shapes combined: 0 (hidden) as soon as a shape hides it, unless
// flag 4 lets a cutting shape answer 2 instead; else the last negative answer, or 1. Once a
// cutting shape has answered 2 and cutting is on, the other cutting shapes are not asked.
template <class Check>
int ClipSpace::combineShapeChecks(uint32_t flags, Check&& check, int result, bool skipSectioning) {
  if (!first_ || !(flags_ & kActiveShapes)) return 1;
  for (ClipShape* s = first_; s; s = s->next_) {
    if (!s->isEnabled() || (skipSectioning && s->isSectioning())) continue;
    if (s->isCutting() && (flags_ & kCuttingOn) && (result & 2)) continue;
    const int r = check(s, (flags & 1) != 0);
    if (r == 0) {
      if ((flags & 4) && s->isCutting()) {
        if (!(result & 2)) result = 2;
      } else {
        return 0;
      }
    } else if (r < 0) {
      result = r;
    }
  }
  return result;
}

int ClipSpace::checkExtents(const KvGeExtents3d& extents, uint32_t flags) {
  if (ClipLogger* l = activeLogger()) {
    l->opcode(LF::kCheckExtents);
    l->point(extents.minPoint);
    l->point(extents.maxPoint);
    l->int16(static_cast<int16_t>(flags));
  }
  auto check = [&](ClipShape* s, bool exact) { return s->checkExtents(extents, exact); };
  if (!(flags & kCheckSectionsFirst) || !first_ || !(flags_ & kActiveShapes))
    return combineShapeChecks(flags, check);
  // The sectioning shapes decide first: a box that crosses a section boundary has to be cut
  // there whatever the other shapes say of it.
  int result = 1;
  for (ClipShape* s = first_; s; s = s->next_) {
    if (!s->isEnabled() || !s->isSectioning()) continue;
    const int r = check(s, (flags & kCheckPrecise) != 0);
    if (r < 0) return r;
    if (r == 0) {
      if (!((flags & kCheckAllowCut) && s->isCutting())) return 0;
      result = 2;
    }
  }
  return combineShapeChecks(flags, check, result, /*skipSectioning=*/true);
}

int ClipSpace::checkSphere(const Sphere& sphere, uint32_t flags) {
  if (ClipLogger* l = activeLogger()) {
    l->opcode(LF::kCheckSphere);
    l->point(sphere.centre);
    l->real(sphere.radius);
    l->int16(static_cast<int16_t>(flags));
  }
  return combineShapeChecks(flags, [&](ClipShape* s, bool exact) {
    return s->checkSphere(sphere, exact);
  });
}


bool ClipSpace::checkPrism(const ClipPoly* poly) {
  if (ClipLogger* l = activeLogger()) {
    l->opcode(LF::kCheckPrism);
    l->identity(poly);
  }
  if (!poly || poly->contourCount() == 0) return true;
  SweptRectangle r = poly->sweptRectangle();
  for (ClipShape* shape = first_; shape; shape = shape->next_) {
    if (shape == poly || !shape->isEnabled()) continue;
    if (!shape->checkPrism(r)) return false;
  }
  return r.visible;
}

int ClipSpace::checkOrientedBox(const OrientedBox& box, uint32_t flags) {
  if (ClipLogger* l = activeLogger()) {
    l->opcode(LF::kCheckOrientedBox);
    l->point(box.corner);
    for (const KvGeVector3d& e : box.edges)
      l->vector(e);
    l->int16(static_cast<int16_t>(flags));
  }
  return combineShapeChecks(flags, [&](ClipShape* s, bool exact) {
    return s->checkOrientedBox(box, exact);
  });
}

}  // namespace ExClip
