#include "KvGiOrthoPrismIntersectorImpl.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "ExClipPolyClip.h"
#include "KvError.h"
#include "KvGeBoundBlock3d.h"
#include "KvGePlanarity.h"
#include "KvGePlane.h"
#include "KvGiContext.h"
#include "KvGiConveyorContext.h"
#include "KvGiGeometryRecorder.h"
#include "KvGiPolygonRoutines.h"
#include "KvGiShellDataCarry.h"
#include "KvGiSubEntityTraits.h"
#include "KvGiTextStyle.h"
#include "KvRaise.h"
#include "KvResult.h"

namespace {

constexpr KvGeTolerance kT8{1e-8, 1e-8};
constexpr KvGeTolerance kT10{1e-10, 1e-10};
// The base tolerance the node always gives its environment.
constexpr double kBoundaryTolerance = 1e-9;

using Piece = KvArray<KvGePoint3d>;

bool finitePoint(const KvGePoint3d& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

enum class PlaneFound {
  kPlane,
  // Fewer than three distinct points, collinear, or not flat within 1e-8: there is no area.
  kNone,
  // A corner not finite, or corners so far out that the normal overflows: a face may be there,
  // but it cannot be cut, so leaving it out loses geometry.
  kOutOfRange,
};

// The polygon's normal with the check that every point lies on its plane within 1e-8; a normal
// within 1e-8 of the z axis becomes exactly the z axis.
PlaneFound planarNormal(int32_t count, const KvGePoint3d* points, KvGeVector3d& normal) {
  if (count < 3) return PlaneFound::kNone;
  for (int32_t i = 0; i < count; ++i)
    if (!finitePoint(points[i])) return PlaneFound::kOutOfRange;
  KvGeVector3d n = kvgeNewellSum(points, count);
  // Overflowing products can meet as infinities of both signs, and their sum is not a number.
  const double length = n.length();
  if (!finitePoint(KvGePoint3d(n.x, n.y, n.z)) || !std::isfinite(length))
    return PlaneFound::kOutOfRange;
  if (!(length > kT8.equalVector)) return PlaneFound::kNone;
  n = n * (1.0 / length);
  for (int32_t i = 1; i < count; ++i)
    if (std::fabs((points[i] - points[0]).dotProduct(n)) > kT8.equalPoint) return PlaneFound::kNone;
  if (n.equalsComponentwise(KvGeVector3d::kZAxis, kT8.equalVector)) n = KvGeVector3d::kZAxis;
  normal = n;
  return PlaneFound::kPlane;
}

// Plane coordinates: the plane's own frame through its first point.
KvGeMatrix3d planeToWorld(const KvGePoint3d& origin, const KvGeVector3d& normal) {
  const KvGeVector3d x =
      normal.x == 0 && normal.y == 0 ? KvGeVector3d(1, 0, 0) : normal.anyPerpendicular();
  KvGeMatrix3d m;
  m.makeFromOriginAndAxes(origin, x, normal.cross(x), normal);
  return m;
}

// Start vertex: the one whose x and y are both smallest so far, walking from vertex 0.
int32_t startVertex(const KvGiLoop2d& q) {
  int32_t s = 0;
  for (int32_t i = 1; i < q.length(); ++i)
    if (q[i].x < q[s].x && q[i].y < q[s].y) s = i;
  return s;
}

// True when the contour runs clockwise at its start vertex.
bool clockwiseAtStart(const KvGiLoop2d& q) {
  const int32_t n = q.length();
  if (n < 3) return false;
  const int32_t s = startVertex(q);
  KvGePoint2d next = q[s], previous = q[s];
  for (int32_t k = 1; k <= n; ++k) {
    next = q[(s + k) % n];
    if (!next.isEqualTo(q[s], kT10)) break;
  }
  for (int32_t k = 1; k <= n; ++k) {
    previous = q[(s - k % n + n) % n];
    if (!previous.isEqualTo(q[s], kT10)) break;
  }
  const KvGePoint2d& o = q[s];
  return (next.x - o.x) * (previous.y - o.y) - (next.y - o.y) * (previous.x - o.x) < 0;
}

void reversePiece(KvGiLoop2d& loop) {
  KvGiLoop2d r;
  for (int32_t i = loop.length() - 1; i >= 0; --i)
    r.pushBack(loop[i]);
  loop = r;
}

// Turns the cut contour to run the input's way round and to start at the first input vertex it
// kept, so that a caller pairing output with input vertices finds them in the same order.
void alignToInput(KvGiLoop2d& contour, const KvGiLoop2d& input, bool inputClockwise) {
  const int32_t m = contour.length();
  for (const KvGePoint2d& v : input) {
    int32_t k = -1;
    for (int32_t i = 0; i < m && k < 0; ++i)
      if (contour[i].isEqualTo(v, kT10)) k = i;
    if (k < 0) continue;
    double area = 0;
    for (int32_t i = 0; i < m; ++i) {
      const KvGePoint2d& a = contour[i];
      const KvGePoint2d& b = contour[(i + 1) % m];
      area += a.x * b.y - b.x * a.y;
    }
    if ((area < 0) != inputClockwise) {
      reversePiece(contour);
      k = m - 1 - k;
    }
    KvGiLoop2d rotated;
    for (int32_t i = 0; i < m; ++i)
      rotated.pushBack(contour[(k + i) % m]);
    contour = rotated;
    return;
  }
}

// The intersection of the region and the polygon (even-odd) as contours; sameAsPolygon when the
// result is exactly the polygon's one contour.
void intersectRegions(const KvGiLoop2d& region, const KvGiLoop2d& polygon,
                      KvArray<KvGiLoop2d>& contours, bool& sameAsPolygon) {
  sameAsPolygon = false;
  // Most faces lie wholly inside or wholly outside the region: settle those without the sweep.
  double rlo[2] = {HUGE_VAL, HUGE_VAL}, rhi[2] = {-HUGE_VAL, -HUGE_VAL};
  double plo[2] = {HUGE_VAL, HUGE_VAL}, phi[2] = {-HUGE_VAL, -HUGE_VAL};
  for (const KvGePoint2d& p : region) {
    rlo[0] = std::min(rlo[0], p.x), rhi[0] = std::max(rhi[0], p.x);
    rlo[1] = std::min(rlo[1], p.y), rhi[1] = std::max(rhi[1], p.y);
  }
  for (const KvGePoint2d& p : polygon) {
    plo[0] = std::min(plo[0], p.x), phi[0] = std::max(phi[0], p.x);
    plo[1] = std::min(plo[1], p.y), phi[1] = std::max(phi[1], p.y);
  }
  if (plo[0] > rhi[0] || phi[0] < rlo[0] || plo[1] > rhi[1] || phi[1] < rlo[1]) return;
  bool inside = true;
  for (int32_t i = 0; i < polygon.length() && inside; ++i)
    inside = kvgiClassifyPointInPolygon2d(polygon[i], region.data(), region.length(), kT10) == 1;
  for (int32_t i = 0; i < polygon.length() && inside; ++i)
    for (int32_t j = 0; j < region.length() && inside; ++j)
      inside = !kvgiIntersectSegments2d(polygon[i], polygon[(i + 1) % polygon.length()], region[j],
                                        region[(j + 1) % region.length()], kT10);
  if (inside && !kvgiPolygonSelfIntersects2d(polygon.data(), polygon.length(), kT10)) {
    contours.pushBack(polygon);
    sameAsPolygon = true;
    return;
  }
  ExClip::ClipContext ctx;
  ExClip::PolyClip clip(&ctx, ExClip::kKeepCollinear);
  ExClip::ClipChainList subject, window, result;
  const auto load = [&](ExClip::ClipChainList& list, const KvGiLoop2d& loop) {
    std::vector<double> xy;
    for (const KvGePoint2d& p : loop) {
      xy.push_back(p.x);
      xy.push_back(p.y);
    }
    ctx.appendChain(list, xy.data(), loop.length(), 2);
  };
  load(subject, region);
  load(window, polygon);
  try {
    if (clip.loadChains(subject, ExClip::kRoleSubject, true) &&
        clip.loadChains(window, ExClip::kRoleClip, true) &&
        clip.clipToChains(ExClip::kOpIntersection, result, ExClip::kFillEvenOdd,
                          ExClip::kFillEvenOdd)) {
      for (const ExClip::ClipChain* c = result.first; c; c = c->next) {
        KvGiLoop2d contour;
        for (const ExClip::ClipVertex* v = c->first; v; v = v->next)
          contour.pushBack(KvGePoint2d(v->x, v->y));
        if (contour.length() > 2) contours.pushBack(contour);
      }
    }
  } catch (const KvError&) {
    contours.clear();
  }
  clip.clear();
  result.clear();
  window.clear();
  subject.clear();
  if (contours.length() == 1) {
    KvGiLoop2d q = polygon;
    // A repeated closing vertex of the polygon still counts as the same contour.
    if (q.length() > 1 && q.first().isEqualTo(q.last(), kT10)) q.removeLast();
    sameAsPolygon = kvgiSameCyclicContour2d(contours[0].data(), contours[0].length(), q.data(),
                                            q.length(), kT10);
  }
}

// The intersection of two sets of contours (each even-odd) as shell faces in the world: each
// outer contour a face, its holes as negative entries after it, islands in holes faces of their
// own; the vertices are appended (mapped from the plane by toWorld) and the face list indexes
// them. False when the clipper failed.
bool intersectAsShellFaces(const std::vector<KvGiLoop2d>& subjects,
                           const std::vector<KvGiLoop2d>& windows, const KvGeMatrix3d& toWorld,
                           std::vector<KvGePoint3d>& outVertices, std::vector<int32_t>& outFaces) {
  ExClip::ClipContext ctx;
  ExClip::PolyClip clip(&ctx, ExClip::kKeepCollinear);
  ExClip::ClipChainList subject, window;
  const auto load = [&](ExClip::ClipChainList& list, const KvGiLoop2d& loop) {
    std::vector<double> xy;
    for (const KvGePoint2d& p : loop) {
      xy.push_back(p.x);
      xy.push_back(p.y);
    }
    ctx.appendChain(list, xy.data(), loop.length(), 2);
  };
  for (const KvGiLoop2d& loop : subjects) load(subject, loop);
  for (const KvGiLoop2d& loop : windows) load(window, loop);
  ExClip::PolyTree tree;
  bool done = true;
  try {
    if (clip.loadChains(subject, ExClip::kRoleSubject, true) &&
        clip.loadChains(window, ExClip::kRoleClip, true) &&
        clip.clipToTree(ExClip::kOpIntersection, tree, ExClip::kFillEvenOdd,
                        ExClip::kFillEvenOdd)) {
      const auto emit = [&](const ExClip::PolyNode& node, bool hole) {
        if (node.contour().first == nullptr) return false;
        std::vector<int32_t> loop;
        for (const ExClip::ClipVertex* v = node.contour().first; v; v = v->next) {
          loop.push_back(int32_t(outVertices.size()));
          outVertices.push_back(toWorld * KvGePoint3d(v->x, v->y, 0));
        }
        if (loop.size() < 3) return false;
        outFaces.push_back(hole ? -int32_t(loop.size()) : int32_t(loop.size()));
        outFaces.insert(outFaces.end(), loop.begin(), loop.end());
        return true;
      };
      std::vector<const ExClip::PolyNode*> outers(tree.childNodes().begin(),
                                                  tree.childNodes().end());
      for (size_t i = 0; i < outers.size(); ++i) {
        if (outers[i]->isOpen()) continue;
        const bool placed = emit(*outers[i], false);
        for (const ExClip::PolyNode* hole : outers[i]->childNodes()) {
          if (placed) emit(*hole, true);
          outers.insert(outers.end(), hole->childNodes().begin(), hole->childNodes().end());
        }
      }
    }
  } catch (const KvError&) {
    done = false;
  }
  tree.clear();
  clip.clear();
  window.clear();
  subject.clear();
  return done;
}

double signedArea(const KvGiLoop2d& loop) {
  double area = 0;
  for (int32_t i = 0; i < loop.length(); ++i) {
    const KvGePoint2d& a = loop[i];
    const KvGePoint2d& b = loop[(i + 1) % loop.length()];
    area += a.x * b.y - b.x * a.y;
  }
  return area / 2;
}

}  // namespace

KvGiOrthoPrismIntersectorImpl::KvGiOrthoPrismIntersectorImpl()
    : recorder_(std::make_unique<KvGiGeometryRecorder>()) {}
KvGiOrthoPrismIntersectorImpl::~KvGiOrthoPrismIntersectorImpl() = default;

void KvGiOrthoPrismIntersectorImpl::setDrawContext(KvGiConveyorContext* context) {
  KvGiConveyorNodeImpl<KvGiOrthoPrismIntersector>::setDrawContext(context);
  attachDrawContext(context);
}

void KvGiOrthoPrismIntersectorImpl::setBoundary(const KvArray<KvGePoint2d>& points) {
  env_.setBoundary(points, lower_, upper_, kBoundaryTolerance);
  if (points.length() == 2) {
    const KvGePoint2d a = points[0], b = points[1];
    boundary_ = KvArray<KvGePoint2d>{{a.x, a.y}, {a.x, b.y}, {b.x, b.y}, {b.x, a.y}};
  } else {
    boundary_ = points;
  }
  relink();
}

void KvGiOrthoPrismIntersectorImpl::setLimits(double lower, double upper) {
  lower_ = lower;
  upper_ = upper;
  env_.setBoundary(env_.points(), lower_, upper_, kBoundaryTolerance);
  relink();
}

void KvGiOrthoPrismIntersectorImpl::setBoundary(const KvArray<KvGePoint2d>& points, bool clipLower,
                                                double lower, bool clipUpper, double upper) {
  if (points.length() == 1) kvThrowError(eInvalidInput);
  lower_ = clipLower ? lower : kNoLower;
  upper_ = clipUpper ? upper : kNoUpper;
  setBoundary(points);
}

void KvGiOrthoPrismIntersectorImpl::setBoundary(uint32_t count, const KvGePoint2d* points,
                                                bool clipLower, double lower, bool clipUpper,
                                                double upper) {
  KvArray<KvGePoint2d> list;
  if (points && count > 0) list.insertRange(0, points, points + count);
  setBoundary(list, clipLower, lower, clipUpper, upper);
}

void KvGiOrthoPrismIntersectorImpl::boundary(KvArray<KvGePoint2d>& points, bool& clipLower,
                                             double& lower, bool& clipUpper,
                                             double& upper) const {
  points = env_.points();
  clipLower = hasLower();
  clipUpper = hasUpper();
  lower = lower_;
  upper = upper_;
}

KvGiConveyorGeometry& KvGiOrthoPrismIntersectorImpl::target() {
  if (isActive()) return *this;
  return *destination_;
}

void KvGiOrthoPrismIntersectorImpl::resetClipState() {
  clipped_ = false;
  polylineClipped_ = false;
  resultFlags_ = 0;
}

void KvGiOrthoPrismIntersectorImpl::noteClipped(bool clipped) {
  polylineClipped_ = clipped;
  if (!clipped) return;
  markClipped();
  resultFlags_ |= kSomeClipped;
}

void KvGiOrthoPrismIntersectorImpl::polylineProc(int32_t count, const KvGePoint3d* points,
                                                 const KvGeVector3d* normal,
                                                 const KvGeVector3d* extrusion,
                                                 intptr_t baseMarker) {
  reached_ = true;
  if (count <= 0 || !points) return;
  const bool extruded = extrusion && extrusion->length() > 1e-10;
  if (!env_.hasBoundary() && !extruded) {
    switch (env_.classifyPointsByZ(count, points, env_.zTolerance())) {
      case 0:
        noteClipped(true);
        return;
      case 1:
        noteClipped(false);
        destination().polylineProc(count, points, normal, extrusion, baseMarker);
        return;
      default:
        break;
    }
  }
  const KvGeVector3d* usedExtrusion = extrusion;
  KvGeVector3d shortened;
  double fixedZ = 0.0;
  bool moveZ = false;
  if (extruded) {
    double lo = points[0].z, hi = points[0].z;
    for (int32_t i = 1; i < count; ++i) {
      lo = std::min(lo, points[i].z);
      hi = std::max(hi, points[i].z);
    }
    if (hi - lo > env_.xyTolerance()) {
      // Not flat: the simplifier builds the extruded faces, which come back clipped.
      KvGiGeometrySimplifier::polylineProc(count, points, normal, extrusion, baseMarker);
      return;
    }
    double t0 = 0.0, t1 = 1.0;
    if (!env_.clipRangeByZ(points[0], *extrusion, t0, t1)) {
      noteClipped(true);
      return;
    }
    if (t0 > 0.0 || t1 < 1.0) {
      shortened = KvGeVector3d(extrusion->x, extrusion->y, extrusion->z * (t1 - t0));
      usedExtrusion = &shortened;
    }
    if (t0 > 0.0) {
      moveZ = true;
      fixedZ = points[0].z + t0 * extrusion->z;
    }
  }
  runBuffer_.clear();
  KvGiClip::PolylineClipReactor reactor(destination(), runBuffer_, normal, usedExtrusion,
                                        baseMarker);
  int result = 0;
  if (moveZ) {
    // The points lie below the slab (or above it, extruded downwards): they are moved to where
    // the kept extrusion starts before clipping, or the z limits would drop them whole.
    std::vector<KvGePoint3d> moved(points, points + count);
    for (KvGePoint3d& p : moved) p.z = fixedZ;
    result = env_.clipPolyline(count, moved.data(), reactor);
  } else {
    result = env_.clipPolyline(count, points, reactor);
  }
  // A shortened extrusion lost part of the primitive too: a curve whose tessellation only loses
  // thickness must not be passed on whole.
  noteClipped(result != 1 || usedExtrusion != extrusion);
}

template <class Tessellate, class Pass>
void KvGiOrthoPrismIntersectorImpl::recorded(Tessellate&& tessellate, Pass&& pass) {
  if (!isActive()) {
    pass(destination());
    return;
  }
  KvGiGeometryRecorder* recorder = recorder_.get();
  if (destination_ == recorder) {
    // Nested inside a recording: straight into it.
    clipped_ = polylineClipped_ = false;
    tessellate();
    return;
  }
  recorder->toStart();
  KvGiConveyorGeometry* saved = destination_;
  destination_ = recorder;
  clipped_ = polylineClipped_ = false;
  try {
    tessellate();
  } catch (...) {
    destination_ = saved;
    throw;
  }
  destination_ = saved;
  if (!clipped_ && !polylineClipped_) {
    recorder->toStart();
    pass(*saved);
    return;
  }
  const uint64_t end = recorder->position();
  recorder->toStart();
  if (end == 0) return;
  KvGiGeometryRecorderReader reader(recorder, saved);
  reader.replay(uint32_t(end));
  recorder->toStart();
}

#define KVGI_PRISM_RECORDED_CURVE(name, params, args)                               \
  void KvGiOrthoPrismIntersectorImpl::name params {                                 \
    recorded([&] { KvGiGeometrySimplifier::name args; },                           \
             [&](KvGiConveyorGeometry& out) { out.name args; });                    \
  }
KVGI_PRISM_RECORDED_CURVES(KVGI_PRISM_RECORDED_CURVE)
#undef KVGI_PRISM_RECORDED_CURVE

void KvGiOrthoPrismIntersectorImpl::xlineProc(const KvGePoint3d& p1, const KvGePoint3d& p2) {
  clipLine(p1, p2 - p1, KvGiClip::kNoLowerZ);
}

void KvGiOrthoPrismIntersectorImpl::rayProc(const KvGePoint3d& base, const KvGePoint3d& through) {
  clipLine(base, through - base, 0.0);
}

void KvGiOrthoPrismIntersectorImpl::xlineProc2(const KvGePoint3d& base,
                                               const KvGeVector3d& direction) {
  clipLine(base, direction, KvGiClip::kNoLowerZ);
}

void KvGiOrthoPrismIntersectorImpl::rayProc2(const KvGePoint3d& base,
                                             const KvGeVector3d& direction) {
  clipLine(base, direction, 0.0);
}

void KvGiOrthoPrismIntersectorImpl::clipLine(const KvGePoint3d& base, const KvGeVector3d& direction,
                                             double start) {
  reached_ = true;
  constexpr double kOpen = 1e300;
  KvGeVector3d d = direction;
  const double length = d.length();
  const double reach = env_.size().length();
  if (length > 1e-10 && length < reach) d *= reach / length;
  // A line without a direction has no extent that could be drawn: it is dropped as clipped.
  if (!(length > 1e-10)) {
    noteClipped(true);
    return;
  }
  double t0 = start, t1 = KvGiClip::kNoUpperZ;
  const int found = env_.clipLine(base, d, t0, t1);
  // Lines set the clip status as every other primitive does when they lose a part.
  if (found == -1) {
    noteClipped(true);
    return;
  }
  // The crossings of the whole line decide whether its start lies inside: a search that began at
  // the start would take every ray for one starting outside.
  std::vector<double> crossings;
  bool inside = true;
  if (found >= 0) {
    struct Collect : KvGiClip::Intersections {
      std::vector<double>& out;
      explicit Collect(std::vector<double>& o) : out(o) {}
      void addIntersection(double t, double, const KvGiClip::RingNode*) override {
        out.insert(std::lower_bound(out.begin(), out.end(), t), t);
      }
    } collect(crossings);
    const bool alongZ = std::hypot(d.x, d.y) <= 1e-10;
    // A line along z crosses no side of the prism: it is inside or outside whole, as its base is.
    if (alongZ) {
      inside = env_.isInside2d(KvGePoint2d(base.x, base.y));
      crossings.clear();
    } else {
      env_.collectCrossings(base, d, KvGiClip::kNoLowerZ, t1, env_.clockwiseRing(), collect);
      size_t k = 0;
      while (k < crossings.size() && crossings[k] < t0) ++k;
      inside = k % 2 == 1;
      crossings.erase(crossings.begin(), crossings.begin() + ptrdiff_t(k));
    }
  }
  const auto point = [&](double t) { return base + d * t; };
  bool cut = !crossings.empty() || t0 != start || t1 != KvGiClip::kNoUpperZ || !inside;
  bool drawn = false;
  const auto emit = [&](double a, double b) {
    const bool openStart = a <= -kOpen, openEnd = b >= kOpen;
    drawn = true;
    if (!openStart && !openEnd) {
      const KvGePoint3d piece[2] = {point(a), point(b)};
      destination().polylineProc(2, piece, nullptr, nullptr, -1);
    } else if (openStart && openEnd) {
      destination().xlineProc2(base, direction);
    } else if (openStart) {
      destination().rayProc2(point(b), -d);
    } else {
      destination().rayProc2(point(a), d);
    }
  };
  // A piece still open after the last crossing runs on to the end parameter (a ray when that is
  // open), not to the start plus the given direction, which would cut the line short.
  double from = t0;
  for (double c : crossings) {
    if (inside) emit(from, c);
    inside = !inside;
    from = c;
  }
  if (inside) emit(from, t1);
  noteClipped(cut || !drawn);
}

void KvGiOrthoPrismIntersectorImpl::clipPolygon(int32_t count, const KvGePoint3d* points,
                                                KvArray<Piece>& pieces,
                                                std::vector<KvGePoint3d>* holeVertices,
                                                std::vector<int32_t>* holeFaces) {
  KvGeVector3d normal;
  const PlaneFound outcome = planarNormal(count, points, normal);
  if (outcome == PlaneFound::kOutOfRange) markClipped();
  if (outcome != PlaneFound::kPlane) return;
  const KvGeMatrix3d toWorld = planeToWorld(points[0], normal);
  const KvGeMatrix3d toPlane = toWorld.inverted();
  const KvGePlane plane(points[0], normal);
  Piece input;
  for (int32_t i = 0; i < count; ++i)
    input.pushBack(points[i]);
  KvArray<Piece> found;
  const bool acrossAxis = std::fabs(normal.z) > 1e-8;
  if (acrossAxis) {
    KvGiLoop2d q;
    for (int32_t i = 0; i < count; ++i) {
      const KvGePoint3d p = toPlane * points[i];
      q.pushBack(KvGePoint2d(p.x, p.y));
    }
    const bool inputClockwise = clockwiseAtStart(q);
    KvGiLoop2d region;
    if (!boundary_.isEmpty())
      kvgiProjectBoundaryOntoPlane(boundary_.data(), boundary_.length(), region, plane, toPlane);
    if (boundary_.isEmpty()) {
      found.pushBack(input);
    } else {
      KvArray<KvGiLoop2d> contours;
      bool same = false;
      intersectRegions(region, q, contours, same);
      if (!same) markClipped();
      if (clipped_) resultFlags_ |= kSomeClipped;
      // A self-crossing polygon keeps its even-odd holes: asked for them, the caller gets the
      // whole cut as one shell with hole entries. Only where no z limit cuts it: the shell is not
      // cut by the limits afterwards, and a polygon reaching beyond them keeps its pieces.
      const bool holes = std::any_of(contours.begin(), contours.end(),
                                     [](const KvGiLoop2d& c) { return signedArea(c) < 0; });
      if (!same && holes && holeVertices && holeFaces &&
          env_.classifyPointsByZ(count, points, 1e-10) == 1) {
        const size_t vertexMark = holeVertices->size(), faceMark = holeFaces->size();
        if (intersectAsShellFaces({region}, {q}, toWorld, *holeVertices, *holeFaces)) return;
        holeVertices->resize(vertexMark);
        holeFaces->resize(faceMark);
      }
      if (same) {
        // The cut is the polygon itself: its own points, not their round trip through the plane.
        found.pushBack(input);
      } else {
        const KvGiConveyorContext* context = drawContext();
        if (contours.length() == 1 && context && (context->drawContextFlags() & 0x400))
          alignToInput(contours.writableAt(0), q, inputClockwise);
        for (int32_t k = 0; k < contours.length(); ++k) {
          KvGiLoop2d contour = contours[k];
          if (clockwiseAtStart(contour) != inputClockwise) reversePiece(contour);
          Piece piece;
          for (const KvGePoint2d& p : contour)
            piece.pushBack(toWorld * KvGePoint3d(p.x, p.y, 0));
          found.pushBack(piece);
        }
      }
    }
  } else if (boundary_.isEmpty()) {
    found.pushBack(input);
  } else {
    // The polygon stands parallel to z: it meets the prism where its trace on z = 0 runs inside
    // the boundary, between the vertical planes through the ends of each inside stretch.
    const KvGePoint2d b0 = boundary_[0];
    double reach = 0;
    for (const KvGePoint2d& p : boundary_)
      reach = std::max(reach, (p - b0).length());
    reach *= 3;
    const KvGeVector2d n2(normal.x, normal.y);
    const double c = normal.x * points[0].x + normal.y * points[0].y;
    KvGePoint2d s0, s1;
    if (std::fabs(n2.x) <= kT8.equalVector * n2.length()) {
      // The trace runs along x: where it meets x = b0.x -+ reach.
      s0 = KvGePoint2d(b0.x - reach, c / n2.y);
      s1 = KvGePoint2d(b0.x + reach, c / n2.y);
    } else {
      s0 = KvGePoint2d((c - n2.y * (b0.y - reach)) / n2.x, b0.y - reach);
      s1 = KvGePoint2d((c - n2.y * (b0.y + reach)) / n2.x, b0.y + reach);
    }
    KvArray<KvGeLineSeg2d> traces;
    kvgiClipSegmentByPolygon2d(KvGeLineSeg2d(s0, s1), boundary_, traces, kT8);
    // Dropped whole, the polygon counts as clipped like any other geometry the prism removes.
    if (traces.isEmpty()) markClipped();
    for (int32_t t = 0; t < traces.length(); ++t) {
      KvGePoint2d a2, b2;
      traces[t].pointAtStart(a2);
      traces[t].pointAtEnd(b2);
      const KvGePoint3d a(a2.x, a2.y, 0), b(b2.x, b2.y, 0);
      KvArray<Piece> first{input}, second, third;
      if (kvgiClipLoopsByPlane(first, second, a, b - a, kT8)) markClipped();
      if (kvgiClipLoopsByPlane(second, third, b, a - b, kT8)) markClipped();
      for (int32_t k = 0; k < third.length(); ++k)
        found.pushBack(third[k]);
    }
  }
  if (hasUpper()) {
    KvArray<Piece> cut;
    if (kvgiClipLoopsByPlane(found, cut, KvGePoint3d(0, 0, upper_), KvGeVector3d(0, 0, -1), kT8))
      markClipped();
    found = cut;
  }
  if (hasLower()) {
    KvArray<Piece> cut;
    if (kvgiClipLoopsByPlane(found, cut, KvGePoint3d(0, 0, lower_), KvGeVector3d(0, 0, 1), kT8))
      markClipped();
    found = cut;
  }
  if (acrossAxis && clipped_) resultFlags_ |= kSomeClipped;
  for (int32_t k = 0; k < found.length(); ++k)
    pieces.pushBack(found[k]);
}

bool KvGiOrthoPrismIntersectorImpl::clipShellByZRange(
    int32_t vertexCount, const KvGePoint3d* vertices, int32_t faceListSize, const int32_t* faceList,
    const KvGiEdgeData* edgeData, const KvGiFaceData* faceData, const KvGiVertexData* vertexData) {
  KvGiConveyorGeometry& out = destination();
  if (!hasLower() && !hasUpper()) {
    out.shellProc(vertexCount, vertices, faceListSize, faceList, edgeData, faceData, vertexData);
    return true;
  }
  // -1 below, 1 above, 0 inside; a vertex exactly on a limit is inside.
  const auto status = [&](int32_t i) {
    if (hasLower() && vertices[i].z < lower_) return -1;
    if (hasUpper() && vertices[i].z > upper_) return 1;
    return 0;
  };
  const int first = status(0);
  bool mixed = false;
  for (int32_t i = 1; i < vertexCount && !mixed; ++i)
    mixed = status(i) != first;
  if (!mixed) {
    if (first != 0) {
      // Dropped or cut by the slab, a shell sets the clipped flag as every other cut of the node
      // does, so the result flags never report lost geometry as untouched.
      markClipped();
      return true;
    }
    out.shellProc(vertexCount, vertices, faceListSize, faceList, edgeData, faceData, vertexData);
    return true;
  }
  for (int32_t at = 0; at < faceListSize;) {
    if (faceList[at] < 0) return false;
    at += faceList[at] + 1;
  }
  markClipped();

  std::vector<KvGePoint3d> outVertices;
  outVertices.reserve(size_t(vertexCount));
  std::vector<int32_t> outFaces;
  outFaces.reserve(size_t(faceListSize));
  KvGiShellDataOut data;
  std::vector<int32_t> vertexMap(size_t(vertexCount), -1);
  std::map<std::pair<int32_t, int32_t>, std::pair<int32_t, int32_t>> cutPoints;
  std::vector<int32_t> face;
  face.reserve(10);
  int32_t f = 0, d = 0;
  for (int32_t at = 0; at < faceListSize; ++f) {
    const int32_t n = faceList[at];
    const int32_t* idx = faceList + at + 1;
    face.clear();
    int32_t pending = -2;
    // Adds a point of the face; the edge that ends there gets its data unless it is the first.
    const auto addPoint = [&](int32_t index, int32_t edge) {
      if (face.empty())
        pending = edge;
      else if (edge < 0)
        kvgiAppendDefaultEdgeData(edgeData, data);
      else
        kvgiAppendEdgeDataEntry(edgeData, edge, data);
      face.push_back(index);
    };
    for (int32_t k = 0; k < n; ++k, ++d) {
      const int32_t i = idx[k], j = idx[(k + 1) % n];
      const int si = status(i), sj = status(j);
      const bool crosses = (si == -1) != (sj == -1) || (si == 1) != (sj == 1);
      if (crosses) {
        const std::pair<int32_t, int32_t> key(std::min(i, j), std::max(i, j));
        auto it = cutPoints.find(key);
        if (it == cutPoints.end()) {
          const KvGePoint3d& p = vertices[key.first];
          const KvGePoint3d& q = vertices[key.second];
          std::pair<int32_t, int32_t> made(-1, -1);
          const auto cutAt = [&](double level) {
            const KvGePoint3d x = p + (q - p) * ((level - p.z) / (q.z - p.z));
            outVertices.push_back(x);
            kvgiInterpolateVertexData(n, idx, data, vertexData, vertices, x);
            return int32_t(outVertices.size() - 1);
          };
          if (hasLower()) made.first = cutAt(lower_);
          if (hasUpper()) made.second = cutAt(upper_);
          it = cutPoints.emplace(key, made).first;
        }
        if (si == -1) addPoint(it->second.first, -1);
        if (si == 1) addPoint(it->second.second, -1);
        if (sj == -1) addPoint(it->second.first, d);
        if (sj == 1) addPoint(it->second.second, d);
      }
      if (sj == 0) {
        if (vertexMap[size_t(j)] < 0) {
          vertexMap[size_t(j)] = int32_t(outVertices.size());
          outVertices.push_back(vertices[j]);
          data.appendVertexEntry(vertexData, j);
        }
        addPoint(vertexMap[size_t(j)], d);
      }
    }
    if (pending == -1)
      kvgiAppendDefaultEdgeData(edgeData, data);
    else if (pending >= 0)
      kvgiAppendEdgeDataEntry(edgeData, pending, data);
    if (!face.empty()) {
      outFaces.push_back(int32_t(face.size()));
      outFaces.insert(outFaces.end(), face.begin(), face.end());
      kvgiAppendFaceDataEntry(faceData, f, data);
    }
    at += n + 1;
  }
  if (outFaces.empty()) return true;
  KvGiEdgeData edgeView;
  KvGiFaceData faceView;
  KvGiVertexData vertexView;
  out.shellProc(int32_t(outVertices.size()), outVertices.data(), int32_t(outFaces.size()),
                outFaces.data(), data.edgeData(edgeData, edgeView),
                data.faceData(faceData, faceView), data.vertexData(vertexData, vertexView));
  return true;
}

void KvGiOrthoPrismIntersectorImpl::shellProc(int32_t vertexCount, const KvGePoint3d* vertices,
                                              int32_t faceListSize, const int32_t* faceList,
                                              const KvGiEdgeData* edgeData,
                                              const KvGiFaceData* faceData,
                                              const KvGiVertexData* vertexData) {
  reached_ = true;
  shellMarker_ = 1;
  if (vertexCount <= 0 || faceListSize <= 0) return;
  // Face lists come from drawing files: one whose counts run past its end, that starts with a
  // hole or names a vertex that is not there is dropped whole.
  if (!kvgiShellFaceListIsValid(vertexCount, faceListSize, faceList) || faceList[0] < 0) {
    markClipped();
    return;
  }
  if (boundary_.isEmpty() && clipShellByZRange(vertexCount, vertices, faceListSize, faceList,
                                               edgeData, faceData, vertexData))
    return;

  std::vector<KvGePoint3d> outVertices(vertices, vertices + vertexCount);
  std::vector<int32_t> outFaces;
  KvGiShellDataOut data;
  if (vertexData) {
    for (int32_t i = 0; i < vertexCount; ++i)
      data.appendVertexEntry(vertexData, i);
  }
  bool complexSeen = false;
  int32_t f = 0, e = 0;
  for (int32_t at = 0; at < faceListSize; ++f) {
    const int32_t n = faceList[at];
    const int32_t* idx = faceList + at + 1;
    int32_t next = at + n + 1;
    const bool holeFollows = next < faceListSize && faceList[next] < 1;
    int32_t afterHoles = next;
    while (afterHoles < faceListSize && faceList[afterHoles] < 0)
      afterHoles += -faceList[afterHoles] + 1;
    if (n <= 4 && !holeFollows) {
      std::vector<KvGePoint3d> corners(static_cast<size_t>(n));
      for (int32_t k = 0; k < n; ++k)
        corners[size_t(k)] = vertices[idx[k]];
      KvArray<Piece> pieces;
      clipPolygon(n, corners.data(), pieces);
      for (int32_t pc = 0; pc < pieces.length(); ++pc) {
        const Piece& piece = pieces[pc];
        const int32_t m = piece.length();
        outFaces.push_back(m);
        kvgiAppendFaceDataEntry(faceData, f, data);
        for (int32_t k = 0; k < m; ++k) {
          const KvGePoint3d& a = piece[k];
          const KvGePoint3d& b = piece[(k + 1) % m];
          int32_t match = -1;
          for (int32_t j = 0; j < n; ++j)
            if (kvgiEdgeLiesOnLine(corners[size_t(j)], corners[size_t((j + 1) % n)], a, b))
              match = j;
          if (match < 0)
            kvgiAppendDefaultEdgeData(edgeData, data);
          else
            kvgiAppendEdgeDataEntry(edgeData, e + match, data);
          int32_t index = -1;
          for (int32_t j = 0; j < n; ++j)
            if (a.isEqualTo(corners[size_t(j)], kT8)) index = idx[j];
          if (index < 0) {
            index = int32_t(outVertices.size());
            outVertices.push_back(a);
            kvgiInterpolateVertexData(n, idx, data, vertexData, vertices, a);
          }
          outFaces.push_back(index);
        }
      }
      e += n;
    } else {
      complexSeen = true;
      const KvGeVector3d* faceNormal =
          faceData && faceData->normals ? &faceData->normals[f] : nullptr;
      clipComplexFace(vertices, faceList, at, afterHoles, faceNormal, outVertices, outFaces);
    }
    at = afterHoles;
  }
  if (!outFaces.empty()) {
    if (clipped_) resultFlags_ |= kSomeClipped;
    KvGiEdgeData edgeView;
    KvGiFaceData faceView;
    KvGiVertexData vertexView;
    const KvGiEdgeData* edges = complexSeen ? nullptr : data.edgeData(edgeData, edgeView);
    const KvGiFaceData* faces = complexSeen ? nullptr : data.faceData(faceData, faceView);
    const KvGiVertexData* verts = complexSeen ? nullptr : data.vertexData(vertexData, vertexView);
    destination().shellProc(int32_t(outVertices.size()), outVertices.data(),
                            int32_t(outFaces.size()), outFaces.data(), edges, faces, verts);
  } else if (clipped_) {
    resultFlags_ |= kSomeClipped;
  }
}

void KvGiOrthoPrismIntersectorImpl::meshProc(int32_t rows, int32_t columns,
                                             const KvGePoint3d* vertices,
                                             const KvGiEdgeData* edgeData,
                                             const KvGiFaceData* faceData,
                                             const KvGiVertexData* vertexData) {
  reached_ = true;
  if (!kvgiMeshSizeIsValid(rows, columns)) return;
  // The node's other primitives keep no per-call state words here, so a mesh clears none first.
  KvGiGeometrySimplifier::meshProc(rows, columns, vertices, edgeData, faceData, vertexData);
}

void KvGiOrthoPrismIntersectorImpl::triangleOutByIndex(const int32_t indices[3],
                                                       const KvGeVector3d* normal) {
  reached_ = true;
  for (int k = 0; k < 3; ++k) {
    if (indices[k] < 0 || indices[k] >= vertexCount_ || !vertices_) {
      // A triangle naming a vertex that is not there is dropped.
      markClipped();
      return;
    }
  }
  const KvGePoint3d corners[3] = {vertices_[indices[0]], vertices_[indices[1]],
                                  vertices_[indices[2]]};
  KvArray<Piece> pieces;
  clipPolygon(3, corners, pieces);
  const KvGiVertexData* vd = vertexData_;
  for (int32_t pc = 0; pc < pieces.length(); ++pc) {
    const Piece& piece = pieces[pc];
    const int32_t n = piece.length();
    std::vector<int32_t> faceList(size_t(n) + 1);
    faceList[0] = n;
    for (int32_t k = 0; k < n; ++k)
      faceList[size_t(k) + 1] = k;
    std::vector<uint8_t> hidden(size_t(n), kvgiEdgeInvisible);
    KvGiEdgeData edges;
    edges.setVisibility(hidden.data());
    KvGiFaceData faceView;
    if (normal) faceView.normals = normal;
    KvGiShellDataOut data;
    for (int32_t k = 0; vd && k < n; ++k) {
      int32_t same = -1;
      for (int c = 0; c < 3 && same < 0; ++c)
        if (piece[k].isEqualTo(corners[c], kT10)) same = indices[c];
      if (same >= 0) {
        data.appendVertexEntry(vd, same);
        continue;
      }
      if (vd->normals)
        data.vertexNormals.push_back(InterpolateVertData::interpolateOnTriangle(
            vd->normals, vertices_, indices[0], indices[1], indices[2], piece[k]));
      if (vd->trueColors)
        data.vertexTrueColors.push_back(InterpolateVertData::interpolateOnTriangle(
            vd->trueColors, vertices_, indices[0], indices[1], indices[2], piece[k]));
      if (vd->mappingCoords)
        data.vertexMappingCoords.push_back(InterpolateVertData::interpolateOnTriangle(
            vd->mappingCoords, vertices_, indices[0], indices[1], indices[2], piece[k]));
    }
    KvGiVertexData vertexView;
    destination().shellProc(n, piece.data(), n + 1, faceList.data(), &edges,
                            normal ? &faceView : nullptr, data.vertexData(vd, vertexView));
  }
}

void KvGiOrthoPrismIntersectorImpl::facePolygonOut(int32_t count, const KvGePoint3d* points,
                                                   const KvGeVector3d* normal) {
  reached_ = true;
  KvArray<Piece> pieces;
  clipPolygon(count, points, pieces);
  for (int32_t pc = 0; pc < pieces.length(); ++pc)
    destination().polygonProc(pieces[pc].length(), pieces[pc].data(), normal, nullptr);
}

void KvGiOrthoPrismIntersectorImpl::polylineOut(int32_t count, const KvGePoint3d* points) {
  reached_ = true;
  if (count <= 0 || !points) return;
  runBuffer_.clear();
  KvGiClip::PolylineClipReactor reactor(destination(), runBuffer_, nullptr, nullptr, -1);
  noteClipped(env_.clipPolyline(count, points, reactor) != 1);
}

void KvGiOrthoPrismIntersectorImpl::clipComplexFace(const KvGePoint3d* vertices,
                                                    const int32_t* faceList, int32_t at,
                                                    int32_t end, const KvGeVector3d* faceNormal,
                                                    std::vector<KvGePoint3d>& outVertices,
                                                    std::vector<int32_t>& outFaces) {
  const int32_t n = faceList[at];
  const int32_t* outer = faceList + at + 1;
  const auto copyUnchanged = [&] {
    outFaces.insert(outFaces.end(), faceList + at, faceList + end);
  };
  // A corner that is not finite, of the outline or of a hole, leaves the face without a plane to
  // be cut in (nor a place in one): the face is left out, as if cut away.
  for (int32_t k = at; k < end; k += std::abs(faceList[k]) + 1)
    for (int32_t c = 1; c <= std::abs(faceList[k]); ++c)
      if (!finitePoint(vertices[faceList[k + c]])) {
        markClipped();
        return;
      }
  // The face's plane: its own normal when it has one, else the plane of its outer corners.
  KvGeVector3d normal;
  if (faceNormal && faceNormal->length() > kT10.equalVector) {
    normal = *faceNormal * (1.0 / faceNormal->length());
  } else {
    std::vector<KvGePoint3d> corners(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k)
      corners[size_t(k)] = vertices[outer[k]];
    const PlaneFound outcome = planarNormal(n, corners.data(), normal);
    if (outcome == PlaneFound::kOutOfRange) markClipped();
    if (outcome != PlaneFound::kPlane) return;
  }
  const KvGePoint3d origin = vertices[outer[0]];
  const KvGeMatrix3d toWorld = planeToWorld(origin, normal);
  const KvGeMatrix3d toPlane = toWorld.inverted();
  const auto flat = [&](int32_t count, const int32_t* idx) {
    KvGiLoop2d loop;
    for (int32_t k = 0; k < count; ++k) {
      const KvGePoint3d p = toPlane * vertices[idx[k]];
      loop.pushBack(KvGePoint2d(p.x, p.y));
    }
    return loop;
  };
  KvGiLoop2d region;
  if (!boundary_.isEmpty()) {
    kvgiProjectBoundaryOntoPlane(boundary_.data(), boundary_.length(), region,
                                 KvGePlane(origin, normal), toPlane);
    markClipped();
  } else {
    region = flat(n, outer);
  }
  KvArray<KvGiLoop2d> regions;
  const KvGeVector3d horizontalPart(normal.x, normal.y, 0);
  if (horizontalPart.length() <= kT8.equalVector) {
    const double z = origin.z;
    if ((hasUpper() && upper_ < z) || (hasLower() && lower_ > z)) {
      markClipped();
      return;
    }
    if (boundary_.isEmpty()) {
      copyUnchanged();
      return;
    }
    regions.pushBack(region);
  } else {
    // The level line z = c of the face plane, in plane coordinates: through o2 + (c / gz) g2
    // along the trace of the plane on z = 0; g points up the slope.
    KvGeVector3d d = normal.cross(KvGeVector3d::kZAxis);
    d = d * (1.0 / d.length());
    KvGeVector3d g = d.cross(normal);
    if (g.z < 0) g = -g;
    g = g * (1.0 / g.length());
    // A point of the trace: the origin moved down the slope to z = 0.
    const KvGePoint3d trace = origin - g * (origin.z / g.z);
    const KvGePoint3d t2 = toPlane * trace;
    KvGeVector3d g2 = g;
    g2.applyMatrix(toPlane);
    const auto level = [&](double c) {
      return KvGePoint2d(t2.x + g2.x * c / g.z, t2.y + g2.y * c / g.z);
    };
    bool removed = false;
    KvArray<KvGiLoop2d> list;
    if (hasUpper()) {
      removed = kvgiClipLoopByLine2d(region, list, level(upper_), KvGeVector2d(-g2.x, -g2.y), kT8);
    } else {
      list.pushBack(region);
    }
    if (hasLower()) {
      KvArray<KvGiLoop2d> cut;
      removed =
          kvgiClipLoopsByLine2d(list, cut, level(lower_), KvGeVector2d(g2.x, g2.y), kT8) || removed;
      list = cut;
    }
    if (removed) markClipped();
    if (!removed && boundary_.isEmpty()) {
      copyUnchanged();
      return;
    }
    regions = list;
  }
  if (regions.isEmpty()) return;
  // The face (outer contour and holes, even-odd) intersected with the regions.
  std::vector<KvGiLoop2d> subjects{flat(n, outer)};
  for (int32_t h = at + n + 1; h < end; h += -faceList[h] + 1)
    subjects.push_back(flat(-faceList[h], faceList + h + 1));
  if (!intersectAsShellFaces(subjects, std::vector<KvGiLoop2d>(regions.begin(), regions.end()),
                             toWorld, outVertices, outFaces))
    markClipped();
}

namespace {

// Whether p lies on the segment a-b within the tolerance.
bool onSegment(const KvGePoint3d& p, const KvGePoint3d& a, const KvGePoint3d& b, double tol) {
  const KvGeVector3d ab = b - a;
  const double len2 = ab.dotProduct(ab);
  if (len2 <= tol * tol) return p.distanceTo(a) <= tol;
  const double t = std::clamp((p - a).dotProduct(ab) / len2, 0.0, 1.0);
  return p.distanceTo(a + ab * t) <= tol;
}

// Per edge of the piece (from vertex k to k + 1): whether it runs along an edge of the input.
std::vector<bool> edgesAlongInput(const Piece& piece, int32_t count, const KvGePoint3d* input) {
  const int32_t n = piece.length();
  std::vector<bool> along(size_t(n), false);
  for (int32_t k = 0; k < n; ++k) {
    const KvGePoint3d& a = piece[k];
    const KvGePoint3d& b = piece[(k + 1) % n];
    for (int32_t e = 0; e < count && !along[size_t(k)]; ++e) {
      const KvGePoint3d& p = input[e];
      const KvGePoint3d& q = input[(e + 1) % count];
      along[size_t(k)] = onSegment(a, p, q, 1e-8) && onSegment(b, p, q, 1e-8);
    }
  }
  return along;
}

}  // namespace

void KvGiOrthoPrismIntersectorImpl::polygonProc(int32_t count, const KvGePoint3d* points,
                                                const KvGeVector3d* normal,
                                                const KvGeVector3d* extrusion) {
  reached_ = true;
  if (count <= 0 || !points) return;
  const bool extruded = extrusion && extrusion->length() > 1e-10;
  if (extruded) {
    // The sides and caps the simplifier builds come back through the face output: pieces cut in
    // plan and sent on with the whole extrusion would reach beyond the z limits.
    KvGiGeometrySimplifier::polygonProc(count, points, normal, extrusion);
    return;
  }
  if (!env_.hasBoundary()) {
    switch (env_.classifyPointsByZ(count, points, 1e-10)) {
      case 0:
        markClipped();
        resultFlags_ |= kSomeClipped;
        return;
      case 1:
        destination().polygonProc(count, points, normal, nullptr);
        return;
      default:
        break;
    }
  }
  KvArray<Piece> pieces;
  std::vector<KvGePoint3d> shellVertices;
  std::vector<int32_t> shellFaces;
  const bool wasClipped = clipped_;
  clipped_ = false;
  clipPolygon(count, points, pieces, &shellVertices, &shellFaces);
  if (clipped_) resultFlags_ |= kSomeClipped;
  clipped_ = clipped_ || wasClipped;
  if (!shellFaces.empty()) {
    KvGiFaceData faces;
    if (normal) faces.normals = normal;
    destination().shellProc(int32_t(shellVertices.size()), shellVertices.data(),
                            int32_t(shellFaces.size()), shellFaces.data(), nullptr,
                            normal ? &faces : nullptr, nullptr);
    return;
  }
  for (int32_t pc = 0; pc < pieces.length(); ++pc) {
    const Piece& piece = pieces[pc];
    const int32_t n = piece.length();
    if (n < 3) continue;
    const std::vector<bool> along = edgesAlongInput(piece, count, points);
    if (std::all_of(along.begin(), along.end(), [](bool b) { return b; })) {
      destination().polygonProc(n, piece.data(), normal, nullptr);
      continue;
    }
    std::vector<int32_t> faceList(size_t(n) + 1);
    faceList[0] = n;
    for (int32_t k = 0; k < n; ++k)
      faceList[size_t(k) + 1] = k;
    std::vector<uint8_t> visibility(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k)
      visibility[size_t(k)] = along[size_t(k)] ? kvgiEdgeVisible : kvgiEdgeInvisible;
    KvGiEdgeData edges;
    edges.setVisibility(visibility.data());
    KvGiFaceData faces;
    if (normal) faces.normals = normal;
    destination().shellProc(n, piece.data(), n + 1, faceList.data(), &edges,
                            normal ? &faces : nullptr, nullptr);
  }
}

void KvGiOrthoPrismIntersectorImpl::rasterImageProc(
    const KvGePoint3d& origin, const KvGeVector3d& u, const KvGeVector3d& v,
    const KvGiRasterImage* image, int32_t boundaryCount, const KvGePoint2d* boundary,
    bool transparency, double brightness, double contrast, double fade) {
  if (!image) return;
  const double width = image->widthPixels(), height = image->heightPixels();
  // Pixel (x, y) counts from the top left pixel's centre, y downwards.
  const KvGePoint3d corner = origin + v * (height - 0.5) + u * 0.5;
  std::vector<KvGePoint2d> outline;
  if (boundaryCount <= 0 || !boundary) {
    outline = {{0, 0}, {width, 0}, {width, height}, {0, height}};
  } else if (boundaryCount == 2) {
    const KvGePoint2d p0 = boundary[0], p1 = boundary[1];
    outline = {p0, {p0.x, p1.y}, p1, {p1.x, p0.y}};
  } else {
    outline.assign(boundary, boundary + boundaryCount);
  }
  std::vector<KvGePoint3d> world;
  world.reserve(outline.size());
  for (const KvGePoint2d& p : outline)
    world.push_back(corner + u * p.x - v * p.y);
  KvArray<Piece> pieces;
  const bool wasClipped = clipped_;
  clipped_ = false;
  clipPolygon(static_cast<int32_t>(world.size()), world.data(), pieces);
  if (clipped_) resultFlags_ |= kSomeClipped;
  clipped_ = clipped_ || wasClipped;
  // Back to pixels: d = x u - y v, solved in the image's plane.
  const double uu = u.dotProduct(u), uv = u.dotProduct(v), vv = v.dotProduct(v);
  const double det = -uu * vv + uv * uv;
  if (std::fabs(det) <= 1e-300) return;
  for (int32_t pc = 0; pc < pieces.length(); ++pc) {
    const Piece& piece = pieces[pc];
    std::vector<KvGePoint2d> pixels;
    pixels.reserve(size_t(piece.length()));
    for (const KvGePoint3d& p : piece) {
      const KvGeVector3d d = p - corner;
      const double du = d.dotProduct(u), dv = d.dotProduct(v);
      const double x = (du * -vv + uv * dv) / det;
      const double y = (uu * dv - uv * du) / det;
      pixels.emplace_back(x, y);
    }
    destination().rasterImageProc(origin, u, v, image, static_cast<int32_t>(pixels.size()),
                                  pixels.data(), transparency, brightness, contrast, fade);
  }
}

void KvGiOrthoPrismIntersectorImpl::metafileProc(const KvGePoint3d& origin, const KvGeVector3d& u,
                                                 const KvGeVector3d& v,
                                                 const KvGiMetafile* metafile,
                                                 bool dependsOnViewport, bool dependsOnLayers) {
  destination().metafileProc(origin, u, v, metafile, dependsOnViewport, dependsOnLayers);
}

void KvGiOrthoPrismIntersectorImpl::extentsProc(const KvGePoint3d* corners, bool transformable) {
  destination().extentsProc(corners, transformable);
}

void KvGiOrthoPrismIntersectorImpl::boundaryBlockProc(KvGeBoundBlock3d& block, uint32_t& flags) {
  // The classification clips faces of the block: none of that is the node's own clipping.
  const bool savedClipped = clipped_;
  const uint32_t savedFlags = resultFlags_;
  KvGePoint3d base;
  KvGeVector3d sides[3];
  block.getBaseAndSides(base, sides[0], sides[1], sides[2]);
  std::vector<int> live;
  for (int k = 0; k < 3; ++k)
    if (sides[k].length() > 1e-10) live.push_back(k);
  bool cut = false, anyInside = false, anyOutside = false;
  const auto clipSegment = [&](const KvGePoint3d& a, const KvGePoint3d& b) {
    KvGiClip::EmptyClipReactor reactor;
    const KvGePoint3d ends[2] = {a, b};
    const int r = env_.clipPolyline(2, ends, reactor);
    if (r == 0) cut = anyInside = true;
    if (r == 1) anyInside = true;
  };
  if (live.size() <= 1) {
    clipSegment(base, live.empty() ? base : base + sides[live[0]]);
  } else {
    const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto& pr : pairs) {
      const KvGeVector3d& a = sides[pr[0]];
      const KvGeVector3d& b = sides[pr[1]];
      if (a.length() <= 1e-10 || b.length() <= 1e-10) continue;
      const int other = 3 - pr[0] - pr[1];
      const bool shifted = sides[other].length() > 1e-10;
      for (int copy = 0; copy < (shifted ? 2 : 1); ++copy) {
        const KvGeVector3d shift = copy ? sides[other] : KvGeVector3d(0, 0, 0);
        const KvGePoint3d o = base + shift;
        const KvGePoint3d face[4] = {o, o + b, o + a + b, o + a};
        KvArray<Piece> pieces;
        clipPolygon(4, face, pieces);
        if (pieces.isEmpty()) {
          anyOutside = true;
          continue;
        }
        anyInside = true;
        bool whole = pieces.length() == 1 && pieces[0].length() == 4;
        for (int c = 0; whole && c < 4; ++c) {
          bool met = false;
          for (const KvGePoint3d& p : pieces[0])
            met = met || p.isEqualTo(face[c], KvGeTolerance{1e-8, 1e-8});
          whole = met;
        }
        if (!whole) cut = true;
      }
    }
    // Faces all outside may still enclose part of the prism.
    if (!anyInside && env_.hasBoundary()) {
      KvGePoint3d lo, hi;
      block.minMaxCorners(lo, hi);
      double z = (lo.z + hi.z) / 2;
      if (hasLower()) z = std::max(z, lower_);
      if (hasUpper()) z = std::min(z, upper_);
      const KvGePoint3d probe(boundary_[0].x, boundary_[0].y, z);
      if (block.containsPoint(probe)) anyInside = true;
    }
    // A face outside beside one that is not: the block meets the prism only in part.
    if (anyInside && anyOutside) cut = true;
  }
  clipped_ = savedClipped;
  resultFlags_ = savedFlags;
  if (!anyInside)
    flags |= kSomeClipped | kBlockOutside;
  else if (cut)
    flags |= kSomeClipped;
}

void KvGiOrthoPrismIntersectorImpl::textProc(const KvGePoint3d& position, const KvGeVector3d& u,
                                             const KvGeVector3d& v, const KvChar* characters,
                                             int32_t length, bool raw,
                                             const KvGiTextStyle* style,
                                             const KvGeVector3d* extrusion) {
  const auto pass = [&](KvGiConveyorGeometry& g) {
    g.textProc(position, u, v, characters, length, raw, style, extrusion);
  };
  if (!isActive()) {
    pass(destination());
    return;
  }
  KvGiGeometryRecorder* recorder = recorder_.get();
  if (destination_ == recorder) {
    // Inside a recording already: a fresh one would overwrite it.
    clipped_ = polylineClipped_ = false;
    KvGiGeometrySimplifier::textProc(position, u, v, characters, length, raw, style, extrusion);
    return;
  }
  reached_ = false;
  recorder->toStart();
  KvGiConveyorGeometry* saved = destination_;
  destination_ = recorder;
  clipped_ = polylineClipped_ = false;
  try {
    KvGiGeometrySimplifier::textProc(position, u, v, characters, length, raw, style, extrusion);
  } catch (...) {
    destination_ = saved;
    throw;
  }
  destination_ = saved;
  if (!clipped_ && !polylineClipped_) {
    recorder->toStart();
    // Text that made no geometry draws nothing.
    if (reached_) pass(*saved);
    return;
  }
  const uint64_t end = recorder->position();
  recorder->toStart();
  if (end == 0) return;
  // What is left of the text is geometry now: its fill follows the text's own rule.
  KvGiSubEntityTraits* traits = simplifierTraits();
  KvGiConveyorContext* context = drawContext();
  // The text style's flag that picks the first rule is taken as its stroke (SHX) font.
  const bool strokeFont = style && style->isShxFont();
  int32_t fill = 2;
  uint32_t extraFlags = 0;
  if (strokeFont) {
    fill = renderMode() <= 2 ? 2 : 1;
  } else {
    fill = context && context->drawContext().textFillMode() ? 1 : 2;
    extraFlags = kDrawFillByType;
  }
  const int32_t oldFill = traits ? traits->getFillType() : fill;
  const uint32_t oldFlags = traits ? traits->getDrawFlags() : 0;
  const bool changeFill = traits && oldFill != fill;
  const auto restore = [&] {
    if (!traits) return;
    traits->assignFillType(oldFill);
    traits->assignDrawFlags(oldFlags);
    if (changeFill && context) context->flushTraits();
  };
  if (traits) {
    traits->assignFillType(fill);
    traits->assignDrawFlags(oldFlags | extraFlags);
    if (changeFill && context) context->flushTraits();
  }
  try {
    KvGiGeometryRecorderReader reader(recorder, saved);
    reader.replay(uint32_t(end));
  } catch (...) {
    restore();
    recorder->toStart();
    throw;
  }
  restore();
  recorder->toStart();
}

void KvGiOrthoPrismIntersectorImpl::shapeProc(const KvGePoint3d& position, const KvGeVector3d& u,
                                              const KvGeVector3d& v, int32_t shapeNumber,
                                              const KvGiTextStyle* style,
                                              const KvGeVector3d* extrusion) {
  recorded([&] { KvGiGeometrySimplifier::shapeProc(position, u, v, shapeNumber, style, extrusion); },
           [&](KvGiConveyorGeometry& g) {
             g.shapeProc(position, u, v, shapeNumber, style, extrusion);
           });
}
