#include "KvGeFaceOverlapTest.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <utility>

#include "KvError.h"
#include "KvGeClipCurveByFace.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurveOnSurface.h"
#include "KvGeCurvePairIntersector.h"
#include "KvGeCurvesIntersection.h"
#include "KvGeEntityKind.h"
#include "KvGeInnerPointGenerator.h"
#include "KvGePieceGraph.h"
#include "KvGeRegion.h"
#include "KvGeRegionIndicator.h"
#include "KvGeSurface.h"
#include "KvGeUvBox.h"
#include "KvGeUvChain.h"

namespace {

constexpr double kOverlapPi = std::numbers::pi;
constexpr double kParamMerge = 1e-10;
// Edges a run may hold: every split adds one, and the crossings of n by m edges give at most a
// few splits each; a boundary that needs more is not a face this test can answer for.
constexpr size_t kMaxGraphEdges = 20000;

bool overlapFinite(const KvGePoint2d& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

bool rangeUsable(const KvGeRange& r) {
  return std::isfinite(r.lowerBound) && std::isfinite(r.upperBound) &&
         std::fabs(r.lowerBound) < 1e99 && std::fabs(r.upperBound) < 1e99 &&
         r.lowerBound <= r.upperBound;
}

bool isPlanarKind(const KvGeSurface& s) {
  return s.kind() == kPlane || s.kind() == kBoundedPlane || s.kind() == kPlanarEnt;
}

KvGePoint3d edgeStartPoint(const KvGePieceGraphEdge& e) {
  return e.curve->evalPoint(e.reversed ? e.upper : e.lower);
}

// The start of a loop's first 2d curve, its displacement added.
bool loopFirstPoint(const KvGeRegionInterface& region, const KvGeLoopHandle& loop,
                    KvGePoint2d& point) {
  bool reversed = false;
  int32_t count = 0;
  region.getLoopProps(loop, reversed, count);
  if (count <= 0) return false;
  const KvGeCurve2d* curve = nullptr;
  KvGeRange range;
  bool edgeReversed = false;
  KvGeVector2d displacement;
  region.getCurveProps2d(loop, 0, curve, range, edgeReversed, displacement);
  if (!curve) return false;
  point = curve->evalPoint(edgeReversed ? range.upperBound : range.lowerBound) + displacement;
  return overlapFinite(point);
}

// A region of one loop of another region, the curves borrowed.
std::unique_ptr<KvGeRegion> regionOfLoop(const KvGeRegionInterface& region,
                                         const KvGeLoopHandle& loop) {
  auto out = std::make_unique<KvGeRegion>();
  int32_t loops = 0;
  out->surface = region.getSurface(loops);
  bool reversed = false;
  int32_t count = 0;
  region.getLoopProps(loop, reversed, count);
  KvArray<const KvGeCurve2d*> curves;
  KvArray<KvGeRange> ranges;
  KvArray<bool> flags;
  KvArray<KvGeVector2d> displacements;
  KvArray<const KvGeCurve3d*> curves3d;
  KvArray<KvGeRange> ranges3d;
  KvArray<bool> flags3d;
  for (int32_t e = 0; e < count; ++e) {
    const KvGeCurve2d* curve = nullptr;
    KvGeRange range;
    bool edgeReversed = false;
    KvGeVector2d displacement;
    region.getCurveProps2d(loop, e, curve, range, edgeReversed, displacement);
    curves.append(curve);
    ranges.append(range);
    flags.append(edgeReversed);
    displacements.append(displacement);
    // The classifier's 3d tests read the edges' 3d curves.
    const KvGeCurve3d* curve3d = nullptr;
    KvGeRange range3d;
    bool reversed3d = false;
    region.getCurveProps3d(loop, e, curve3d, range3d, reversed3d, nullptr);
    curves3d.append(curve3d);
    ranges3d.append(range3d);
    flags3d.append(reversed3d);
  }
  out->curves3d.append(curves3d);
  out->ranges3d.append(ranges3d);
  out->reversed3d.append(flags3d);
  out->loopReversed.append(reversed);
  out->curves2d.append(curves);
  out->ranges2d.append(ranges);
  out->reversed2d.append(flags);
  out->displacements2d.append(displacements);
  return out;
}

}  // namespace

bool kvgeQuadsOverlap2d(const KvGePoint2d (&a)[4], const KvGePoint2d (&b)[4], double tol) {
  for (int32_t i = 0; i < 4; ++i)
    if (!overlapFinite(a[i]) || !overlapFinite(b[i])) return false;
  const KvGePoint2d* quads[2] = {a, b};
  for (int32_t q = 0; q < 2; ++q)
    for (int32_t k = 0; k < 4; ++k) {
      const KvGePoint2d& p = quads[q][k];
      const KvGePoint2d& r = quads[q][(k + 1) % 4];
      const double nx = r.y - p.y, ny = -(r.x - p.x);
      double minA = 1e300, maxA = -1e300, minB = 1e300, maxB = -1e300;
      for (int32_t i = 0; i < 4; ++i) {
        const double da = std::clamp(a[i].x * nx + a[i].y * ny, -1e300, 1e300);
        const double db = std::clamp(b[i].x * nx + b[i].y * ny, -1e300, 1e300);
        minA = std::min(minA, da);
        maxA = std::max(maxA, da);
        minB = std::min(minB, db);
        maxB = std::max(maxB, db);
      }
      // The tolerance is taken off the overlap, so boxes that only touch, at a corner too, share
      // no area and are apart: two faces meeting at one point do not overlap.
      if (maxA - tol < minB || minA > maxB - tol) return false;
    }
  return true;
}

// The faces' regions a traced loop must respect: the holes of either face that lie inside it.
class KvGeFaceOverlapTest::LoopChecker {
 public:
  LoopChecker(const KvGeFaceOverlapTest& test, const KvGeRegionInterface& loopRegion)
      : test_(test) {
    KvGeRegionIndicator loopIndicator;
    loopIndicator.setRegion(&loopRegion);
    for (int32_t face = 0; face < 2; ++face) {
      const KvGeRegionInterface* region = test.regions_[face];
      if (!region) continue;
      int32_t loops = 0;
      region->getSurface(loops);
      for (int32_t l = 1; l < loops; ++l) {
        const KvGeLoopHandle loop = region->getLoop(l);
        KvGePoint2d start;
        if (!loopFirstPoint(*region, loop, start)) continue;
        KvGePoint2d onFirst = start;
        if (face == 1)
          onFirst = test.surfaces_[0]->parameterOf(test.surfaces_[1]->evalPoint(start));
        if (!overlapFinite(onFirst) ||
            loopIndicator.classifyPoint(onFirst) != KvGeRegionIndicator::kInside)
          continue;
        holes_[face].push_back(regionOfLoop(*region, loop));
        starts_[face].push_back(start);
        auto indicator = std::make_unique<KvGeRegionIndicator>();
        indicator->setRegion(holes_[face].back().get());
        indicator->setTolerance(test.tolerance_);
        indicators_[face].push_back(std::move(indicator));
      }
    }
  }

  bool accepts(const KvGePoint2d& uv0) {
    const KvGePoint2d uv1 = test_.surfaces_[1]->parameterOf(test_.surfaces_[0]->evalPoint(uv0));
    const KvGePoint2d uv[2] = {uv0, uv1};
    for (int32_t face = 0; face < 2; ++face) {
      if (!overlapFinite(uv[face])) return false;
      if (!test_.regions_[face]) {
        if (!test_.insideBox(face, uv[face])) return false;
        continue;
      }
      for (const auto& indicator : indicators_[face])
        if (indicator->classifyPoint(uv[face]) != KvGeRegionIndicator::kOutside) return false;
    }
    return true;
  }

  static bool accept(const KvGePoint2d& point, void* self) {
    return static_cast<LoopChecker*>(self)->accepts(point);
  }

 private:
  const KvGeFaceOverlapTest& test_;
  std::vector<std::unique_ptr<KvGeRegion>> holes_[2];
  std::vector<KvGePoint2d> starts_[2];
  std::vector<std::unique_ptr<KvGeRegionIndicator>> indicators_[2];
};

KvGeFaceOverlapTest::KvGeFaceOverlapTest() = default;

KvGeFaceOverlapTest::~KvGeFaceOverlapTest() { clearWork(); }

void KvGeFaceOverlapTest::setSide(int32_t index, const KvGeSurface* surface,
                                  const KvGeRange& uRange, const KvGeRange& vRange,
                                  const KvGeRegionInterface* region) {
  if (index != 0 && index != 1) throw KvError(eInvalidIndex);
  surfaces_[index] = surface;
  uRanges_[index] = uRange;
  vRanges_[index] = vRange;
  regions_[index] = region;
}

void KvGeFaceOverlapTest::setTolerance(const KvGeTolerance& tolerance) { tolerance_ = tolerance; }

void KvGeFaceOverlapTest::clearWork() {
  for (auto& e : edges_)
    e->detach();
  edges_.clear();
  vertices_.clear();
  boxCurves_.clear();
  faceVertices_[0].clear();
  faceVertices_[1].clear();
  touchPoints_.clear();
  crossings_.clear();
  overlappingCurves_ = false;
}

bool KvGeFaceOverlapTest::validInput() const {
  if (!surfaces_[0] || !surfaces_[1]) return false;
  if (!std::isfinite(tolerance_.equalPoint) || !std::isfinite(tolerance_.equalVector) ||
      tolerance_.equalPoint < 0.0 || tolerance_.equalVector < 0.0 || tolerance_.equalPoint > 1e99)
    return false;
  for (int32_t i = 0; i < 2; ++i)
    if (!rangeUsable(uRanges_[i]) || !rangeUsable(vRanges_[i])) return false;
  return true;
}

bool KvGeFaceOverlapTest::run() {
  answer_ = false;
  scanSteps_ = 0;
  scanBudgetSpent_ = false;
  clearWork();
  if (!validInput()) return false;
  struct Release {
    KvGeFaceOverlapTest* test;
    ~Release() { test->clearWork(); }
  } release{this};

  bool planar = false;
  if (planarShortcut(planar)) {
    answer_ = planar;
    return true;
  }
  if (sphereShortcut()) {
    answer_ = true;
    return true;
  }
  answer_ = false;
  buildBoundaryGraph();
  if (intersectBoundaries() && splitBoundaries()) {
    answer_ = traceLoops();
    // Loops left without an inner point for want of steps may hold the overlap.
    if (scanBudgetSpent_) {
      answer_ = false;
      return false;
    }
    return true;
  }
  answer_ = containment();
  return true;
}

bool KvGeFaceOverlapTest::planarShortcut(bool& answer) const {
  if (regions_[0] || regions_[1] || !isPlanarKind(*surfaces_[0]) || !isPlanarKind(*surfaces_[1]))
    return false;
  const KvGeRange &u0 = uRanges_[0], &v0 = vRanges_[0], &u1 = uRanges_[1], &v1 = vRanges_[1];
  const KvGePoint2d a[4] = {{u0.lowerBound, v0.lowerBound},
                            {u0.upperBound, v0.lowerBound},
                            {u0.upperBound, v0.upperBound},
                            {u0.lowerBound, v0.upperBound}};
  const KvGePoint2d corners1[4] = {{u1.lowerBound, v1.lowerBound},
                                   {u1.upperBound, v1.lowerBound},
                                   {u1.upperBound, v1.upperBound},
                                   {u1.lowerBound, v1.upperBound}};
  KvGePoint2d b[4];
  for (int32_t i = 0; i < 4; ++i)
    b[i] = surfaces_[0]->parameterOf(surfaces_[1]->evalPoint(corners1[i]));
  answer = kvgeQuadsOverlap2d(a, b, 1e-10);
  return true;
}

bool KvGeFaceOverlapTest::sphereShortcut() const {
  for (int32_t face = 0; face < 2; ++face) {
    if (surfaces_[face]->kind() != kSphere) continue;
    const KvGeRegionInterface* region = regions_[face];
    if (!region) {
      const double du = uRanges_[face].upperBound - uRanges_[face].lowerBound;
      const double dv = vRanges_[face].upperBound - vRanges_[face].lowerBound;
      if (std::fabs(du - kOverlapPi) <= 1e-10 && std::fabs(dv - 2 * kOverlapPi) <= 1e-10)
        return true;
      continue;
    }
    int32_t loops = 0;
    region->getSurface(loops);
    int64_t uses = 0;
    std::set<const KvGeCurve3d*> distinct;
    for (int32_t l = 0; l < loops; ++l) {
      const KvGeLoopHandle loop = region->getLoop(l);
      bool reversed = false;
      int32_t count = 0;
      region->getLoopProps(loop, reversed, count);
      for (int32_t e = 0; e < count; ++e) {
        const KvGeCurve3d* curve = nullptr;
        KvGeRange range;
        bool edgeReversed = false;
        region->getCurveProps3d(loop, e, curve, range, edgeReversed, nullptr);
        ++uses;
        distinct.insert(curve);
      }
    }
    if (uses > 0 && uses == 2 * int64_t(distinct.size())) return true;
  }
  return false;
}

void KvGeFaceOverlapTest::addFaceEdges(int32_t face) {
  std::vector<KvGePieceGraphEdge*> loopEdges;
  auto link = [&] {
    for (size_t i = 0; i < loopEdges.size(); ++i) {
      loopEdges[i]->previous = loopEdges[(i + loopEdges.size() - 1) % loopEdges.size()];
      loopEdges[i]->next = loopEdges[(i + 1) % loopEdges.size()];
    }
    loopEdges.clear();
  };
  auto add = [&](const KvGeCurve3d* curve, const KvGeRange& range, bool reversed, int32_t tag) {
    if (!curve || !(range.lowerBound < range.upperBound)) return;
    edges_.push_back(std::make_unique<KvGePieceGraphEdge>(int32_t(edges_.size()), tag, face, curve,
                                                          range, reversed, false));
    loopEdges.push_back(edges_.back().get());
  };
  const KvGeRegionInterface* region = regions_[face];
  if (region) {
    int32_t loops = 0;
    region->getSurface(loops);
    for (int32_t l = 0; l < loops; ++l) {
      const KvGeLoopHandle loop = region->getLoop(l);
      bool reversed = false;
      int32_t count = 0;
      region->getLoopProps(loop, reversed, count);
      for (int32_t e = 0; e < count; ++e) {
        const KvGeCurve3d* curve = nullptr;
        KvGeRange range;
        bool edgeReversed = false;
        region->getCurveProps3d(loop, e, curve, range, edgeReversed, nullptr);
        add(curve, range, edgeReversed, l);
      }
      link();
    }
    return;
  }
  const KvGeUvBox box{KvGeParamInterval(uRanges_[face].lowerBound, uRanges_[face].upperBound),
                      KvGeParamInterval(vRanges_[face].lowerBound, vRanges_[face].upperBound)};
  std::vector<std::unique_ptr<KvGeCurve3d>> curves;
  KvArray<KvGeRange> ranges;
  kvgeSurfacePatchBoundary(*surfaces_[face], box, curves, ranges, tolerance_);
  // A box making a whole turn of a closed surface has its two sides across that direction on one
  // seam line: no boundary at all, and two coincident edges the walk could not tell apart. They
  // are left out, and each remaining side closes on itself.
  const KvGeSurface& surface = *surfaces_[face];
  KvGeParamInterval envelope[2];
  surface.getEnvelope(envelope[0], envelope[1]);
  const KvGeRange* sides[2] = {&uRanges_[face], &vRanges_[face]};
  bool wholeTurn[2] = {false, false};
  for (int32_t d = 0; d < 2; ++d) {
    const bool closed = d == 0 ? surface.isClosedInU() : surface.isClosedInV();
    const double length = sides[d]->upperBound - sides[d]->lowerBound;
    wholeTurn[d] = closed && envelope[d].isBounded() &&
                   std::fabs(length - (envelope[d].upperBound - envelope[d].lowerBound)) <= 1e-10;
  }
  bool dropped = false;
  for (size_t i = 0; i < curves.size() && int32_t(i) < ranges.length(); ++i) {
    const KvGeRange& r = ranges[int32_t(i)];
    const KvGePoint2d a = surface.parameterOf(curves[i]->evalPoint(r.lowerBound));
    const KvGePoint2d b = surface.parameterOf(curves[i]->evalPoint(r.upperBound));
    bool seam = false;
    for (int32_t d = 0; d < 2 && !seam; ++d) {
      if (!wholeTurn[d]) continue;
      // A side across direction d keeps the d parameter fixed at a bound (or, wrapped, at the
      // other bound); the sides along d run from one bound of the other direction to the other.
      const double x = d == 0 ? a.x : a.y, y = d == 0 ? b.x : b.y;
      auto atBound = [&](double t) {
        return std::fabs(t - sides[d]->lowerBound) <= 1e-8 ||
               std::fabs(t - sides[d]->upperBound) <= 1e-8;
      };
      const double xo = d == 0 ? a.y : a.x, yo = d == 0 ? b.y : b.x;
      seam = atBound(x) && atBound(y) && std::fabs(xo - yo) > 1e-8;
    }
    if (seam) {
      dropped = true;
      boxCurves_.push_back(std::move(curves[i]));
      continue;
    }
    add(curves[i].get(), r, false, 0);
    boxCurves_.push_back(std::move(curves[i]));
  }
  if (!dropped) {
    link();
    return;
  }
  std::vector<KvGePieceGraphEdge*> kept = loopEdges;
  for (KvGePieceGraphEdge* e : kept) {
    loopEdges.assign(1, e);
    link();
  }
}

KvGePieceGraphVertex* KvGeFaceOverlapTest::vertexNear(const KvGePoint3d& point, bool recordTouch) {
  for (auto& v : vertices_)
    if ((v->point - point).length() <= tolerance_.equalPoint) {
      if (recordTouch &&
          std::none_of(touchPoints_.begin(), touchPoints_.end(), [&](const KvGePoint3d& t) {
            return (t - point).length() <= tolerance_.equalPoint;
          }))
        touchPoints_.push_back(point);
      return v.get();
    }
  vertices_.push_back(std::make_unique<KvGePieceGraphVertex>(int32_t(vertices_.size()), point));
  return vertices_.back().get();
}

void KvGeFaceOverlapTest::buildBoundaryGraph() {
  addFaceEdges(0);
  addFaceEdges(1);
  for (auto& owned : edges_) {
    KvGePieceGraphEdge* e = owned.get();
    const int32_t face = int32_t(e->owner);
    KvGePieceGraphVertex* v = vertexNear(edgeStartPoint(*e), true);
    e->start = v;
    KvGePieceGraphEdge* previous = e->previous ? e->previous : e;
    previous->end = v;
    if (!v->edges.contains(e)) v->edges.append(e);
    if (!v->edges.contains(previous)) v->edges.append(previous);
    if (std::find(faceVertices_[face].begin(), faceVertices_[face].end(), v->index) ==
        faceVertices_[face].end())
      faceVertices_[face].push_back(v->index);
  }
  splitOnOtherFace(0);
  splitOnOtherFace(1);
}

void KvGeFaceOverlapTest::replaceEdge(KvGePieceGraphEdge* edge,
                                      std::unique_ptr<KvGePieceGraphEdge> first,
                                      std::unique_ptr<KvGePieceGraphEdge> second) {
  // The neighbours in the loop still point at the edge being replaced.
  if (edge->previous == edge) {
    first->previous = second.get();
    second->next = first.get();
  } else {
    if (edge->previous) edge->previous->next = first.get();
    if (edge->next) edge->next->previous = second.get();
  }
  const auto at = std::find_if(edges_.begin(), edges_.end(),
                               [&](const auto& owned) { return owned.get() == edge; });
  const size_t index = size_t(at - edges_.begin());
  edges_[index] = std::move(first);
  edges_.insert(edges_.begin() + std::ptrdiff_t(index) + 1, std::move(second));
}

void KvGeFaceOverlapTest::splitOnOtherFace(int32_t face) {
  const int32_t other = 1 - face;
  for (const int32_t vi : faceVertices_[face]) {
    KvGePieceGraphVertex* v = vertices_[size_t(vi)].get();
    for (size_t i = 0; i < edges_.size() && edges_.size() < kMaxGraphEdges; ++i) {
      KvGePieceGraphEdge* e = edges_[i].get();
      if (e->owner != other || e->start == v || e->end == v) continue;
      double t = 0.0;
      if (!e->curve->isOn(v->point, t, tolerance_)) continue;
      // A point at an end of the range (but farther than the tolerance from its vertex) would
      // leave a piece of no length.
      if (!(t > e->lower && t < e->upper)) continue;
      KvGePieceGraphEdge::Split split = e->splitAt(t, e->index, int32_t(edges_.size()) + 1, v);
      replaceEdge(e, std::move(split.first), std::move(split.second));
      // Both pieces now end at v, so neither is split by it again: the next edge is tested.
    }
  }
}

bool KvGeFaceOverlapTest::intersectBoundaries() {
  bool any = false;
  for (auto& a : edges_) {
    if (a->owner != 0) continue;
    for (auto& b : edges_) {
      if (b->owner != 1) continue;
      any = true;
      KvGeCurvePairIntersector intersector;
      intersector.setTolerance(tolerance_);
      intersector.setCurve(0, a->curve, KvGeRange{a->lower, a->upper}, false);
      intersector.setCurve(1, b->curve, KvGeRange{b->lower, b->upper}, false);
      intersector.run();
      Crossing crossing{a.get(), b.get(), {}};
      const KvArray<KvGeCurvesIntersection>& results = intersector.results();
      for (int32_t k = 0; k < results.length(); ++k) {
        crossing.results.push_back(results[k]);
        if (results[k].isOverlap) overlappingCurves_ = true;
      }
      crossings_.push_back(std::move(crossing));
    }
  }
  return any;
}

bool KvGeFaceOverlapTest::splitBoundaries() {
  struct Plan {
    KvGePieceGraphEdge* edge;
    std::vector<double> params;
    std::vector<KvGePieceGraphVertex*> vertices;
    std::vector<KvGeRange> overlapRanges;
  };
  std::vector<Plan> plans;
  bool anySplit = false, anyOverlap = false;
  for (int32_t face = 0; face < 2; ++face)
    for (auto& owned : edges_) {
      KvGePieceGraphEdge* e = owned.get();
      if (e->owner != face) continue;
      Plan plan{e, {e->lower, e->upper}, {}, {}};
      for (const Crossing& c : crossings_) {
        if ((face == 0 ? c.edge0 : c.edge1) != e) continue;
        for (const KvGeCurvesIntersection& r : c.results) {
          if (!r.isOverlap) {
            plan.params.push_back(face == 0 ? r.param0 : r.param1);
            continue;
          }
          anyOverlap = true;
          const KvGeRange& range = face == 0 ? r.range0 : r.range1;
          plan.params.push_back(range.lowerBound);
          plan.params.push_back(range.upperBound);
          if (face == 1) plan.overlapRanges.push_back(range);
        }
      }
      std::sort(plan.params.begin(), plan.params.end());
      std::vector<double> merged;
      for (const double t : plan.params)
        if (std::isfinite(t) && (merged.empty() || t - merged.back() > kParamMerge))
          merged.push_back(t);
      // The range ends are dropped, and what lies beyond them with them.
      std::vector<double> inner;
      for (const double t : merged)
        if (t > e->lower + kParamMerge && t < e->upper - kParamMerge) inner.push_back(t);
      if (e->reversed) std::reverse(inner.begin(), inner.end());
      plan.params = inner;
      // Any vertex within the tolerance is reused, not only those of the crossing edges: a second
      // vertex at the same point would split the loops there into ones the walk cannot close.
      for (const double t : plan.params) {
        plan.vertices.push_back(vertexNear(e->curve->evalPoint(t), false));
        anySplit = true;
      }
      plans.push_back(std::move(plan));
    }
  if (!anySplit && !anyOverlap) return false;

  auto matchesOverlap = [](const KvGePieceGraphEdge& e, const std::vector<KvGeRange>& ranges) {
    return std::any_of(ranges.begin(), ranges.end(),
                       [&](const KvGeRange& r) { return e.hasRange(r, kParamMerge); });
  };
  auto removeEdge = [&](KvGePieceGraphEdge* e) {
    e->detach();
    if (e->previous && e->previous != e && e->previous->next == e) e->previous->next = e->next;
    if (e->next && e->next != e && e->next->previous == e) e->next->previous = e->previous;
    edges_.erase(std::find_if(edges_.begin(), edges_.end(),
                              [&](const auto& owned) { return owned.get() == e; }));
  };
  for (Plan& plan : plans) {
    KvGePieceGraphEdge* current = plan.edge;
    // Face 0's edge already stands for a shared stretch.
    if (current->owner == 1 && matchesOverlap(*current, plan.overlapRanges)) {
      removeEdge(current);
      continue;
    }
    for (size_t k = 0; k < plan.params.size() && edges_.size() < kMaxGraphEdges; ++k) {
      const double t = plan.params[k];
      if (!(t > current->lower && t < current->upper) || plan.vertices[k] == current->start ||
          plan.vertices[k] == current->end)
        continue;
      KvGePieceGraphEdge::Split split =
          current->splitAt(t, current->index, int32_t(edges_.size()) + 1, plan.vertices[k]);
      KvGePieceGraphEdge* first = split.first.get();
      KvGePieceGraphEdge* second = split.second.get();
      replaceEdge(current, std::move(split.first), std::move(split.second));
      if (first->owner == 1 && matchesOverlap(*first, plan.overlapRanges)) removeEdge(first);
      current = second;
    }
    if (current->owner == 1 && matchesOverlap(*current, plan.overlapRanges)) removeEdge(current);
  }
  return true;
}

bool KvGeFaceOverlapTest::traceLoops() {
  std::vector<KvGePieceGraphVertex*> vertices;
  for (auto& v : vertices_)
    vertices.push_back(v.get());
  bool reverseNormal = false;
  if (regions_[0]) {
    int32_t loops = 0;
    regions_[0]->getSurface(loops);
    if (loops > 0) {
      int32_t count = 0;
      regions_[0]->getLoopProps(regions_[0]->getLoop(0), reverseNormal, count);
    }
  }
  std::vector<KvGePieceGraphLoop> loops;
  kvgeTraceGraphLoops(tolerance_, vertices, *surfaces_[0], loops, reverseNormal);
  const bool leftHanded = surfaces_[0]->isLeftHanded();
  const KvGeTolerance projection{1e-12, 1e-12};
  for (const KvGePieceGraphLoop& loop : loops) {
    if (loop.empty()) continue;
    KvGeRegion region;
    region.surface = surfaces_[0];
    KvArray<const KvGeCurve2d*> curves2d;
    KvArray<KvGeRange> ranges2d;
    KvArray<bool> reversed2d;
    KvArray<KvGeVector2d> displacements;
    KvArray<const KvGeCurve3d*> curves3d;
    KvArray<KvGeRange> ranges3d;
    KvArray<bool> reversed3d;
    bool complete = true;
    for (const KvGePieceGraphLoopElement& element : loop) {
      const KvGePieceGraphEdge* edge = element.edge;
      if (!edge || !edge->curve) {
        complete = false;
        break;
      }
      const bool direction = edge->reversed != element.backwards;
      std::unique_ptr<KvGeCurve2d> curve2d;
      KvGeParamInterval interval2d;
      if (!kvgeProjectCurveOnSurface(*edge->curve,
                                     KvGeParamInterval(edge->lower, edge->upper, 1e-12),
                                     *surfaces_[0], curve2d, interval2d, projection, 0) ||
          !curve2d) {
        complete = false;
        break;
      }
      curves2d.append(curve2d.get());
      ranges2d.append(KvGeRange{interval2d.boundedBelow ? interval2d.lowerBound : -1e100,
                                interval2d.boundedAbove ? interval2d.upperBound : 1e100});
      reversed2d.append(direction);
      displacements.append(KvGeVector2d(0, 0));
      region.ownedCurves2d.push_back(std::move(curve2d));
      curves3d.append(edge->curve);
      ranges3d.append(KvGeRange{edge->lower, edge->upper});
      reversed3d.append(direction);
    }
    if (!complete) continue;
    // The walk keeps the region on its left about the surface normal; where Su x Sv points the
    // other way (or the walk ran about the reversed normal) the loop runs clockwise in uv and
    // counts as reversed.
    region.loopReversed.append(leftHanded != reverseNormal);
    region.curves2d.append(curves2d);
    region.ranges2d.append(ranges2d);
    region.reversed2d.append(reversed2d);
    region.displacements2d.append(displacements);
    region.curves3d.append(curves3d);
    region.ranges3d.append(ranges3d);
    region.reversed3d.append(reversed3d);
    // Pieces projected on a closed surface may land a period apart; the chain shifts each to
    // continue the one before it.
    KvGeUvChain chain;
    chain.attachSurface(surfaces_[0], tolerance_);
    if (chain.isPeriodic(0) || chain.isPeriodic(1)) {
      for (int32_t k = 0; k < curves2d.length(); ++k) {
        const KvGeRange& r = ranges2d[k];
        const double a = reversed2d[k] ? r.upperBound : r.lowerBound;
        const double b = reversed2d[k] ? r.lowerBound : r.upperBound;
        chain.append(curves2d[k]->evalPoint(a), curves2d[k]->evalPoint(0.5 * (a + b)),
                     curves2d[k]->evalPoint(b));
      }
      for (int32_t k = 0; k + 1 < chain.count(); ++k)
        chain.alignWithPrevious(k);
      KvArray<KvGeVector2d>& shifted = region.displacements2d.writableAt(0);
      // A shift is whole periods: the face's own interval may be shorter than one.
      for (int32_t k = 0; k < chain.count() && k < shifted.length(); ++k)
        shifted.writableAt(k) =
            KvGeVector2d(chain.shift(k).u * chain.period(0), chain.shift(k).v * chain.period(1));
    }

    LoopChecker checker(*this, region);
    KvGeInnerPointGenerator generator;
    generator.setRegion(&region).setTolerances(tolerance_, kvgeDefaultTolerance);
    generator.setStepBudget(KvGeInnerPointGenerator::kMaxScanSteps - scanSteps_);
    KvGePoint2d uv0;
    bool found = false;
    try {
      found = generator.generateInnerPoint(uv0, &LoopChecker::accept, &checker);
    } catch (const KvError&) {
      found = false;  // a loop without an inner point is passed over
    }
    scanSteps_ += generator.stepCount();
    if (generator.budgetSpent()) {
      scanBudgetSpent_ = true;
      return false;
    }
    if (!found || !overlapFinite(uv0)) continue;
    KvGeRegionIndicator loopIndicator;
    loopIndicator.setRegion(&region);
    if (loopIndicator.classifyPoint(uv0) != KvGeRegionIndicator::kInside) continue;
    const KvGePoint2d uv1 = surfaces_[1]->parameterOf(surfaces_[0]->evalPoint(uv0));
    const KvGePoint2d uv[2] = {uv0, uv1};
    bool both = true;
    for (int32_t face = 0; face < 2 && both; ++face) {
      if (!overlapFinite(uv[face])) {
        both = false;
      } else if (!regions_[face]) {
        both = insideBox(face, uv[face]);
      } else {
        KvGeRegionIndicator indicator;
        indicator.setRegion(regions_[face]);
        indicator.setTolerance(tolerance_);
        both = indicator.classifyPoint(uv[face]) == KvGeRegionIndicator::kInside;
      }
    }
    if (both) return true;
  }
  return false;
}

// The start of the face's first edge that is no touch point. A face whose every start is a
// touch point has no point of its own to offer: it touches the other boundary wherever it
// starts, and any stand-in (such as the origin) could land inside the other face by chance.
bool KvGeFaceOverlapTest::testPoint(int32_t face, KvGePoint3d& point) const {
  for (const auto& e : edges_) {
    if (e->owner != face || !e->start) continue;
    const KvGePoint3d p = e->start->point;
    const bool touch =
        std::any_of(touchPoints_.begin(), touchPoints_.end(), [&](const KvGePoint3d& t) {
          return (t - p).length() < tolerance_.equalPoint || (t - p).length() == 0.0;
        });
    if (!touch) {
      point = p;
      return true;
    }
  }
  return false;
}

// Bounds inclusive, without tolerance; on a closed surface a parameter a whole period away from
// the box counts as inside (the loops and the surface's own parameters need not share a period).
bool KvGeFaceOverlapTest::insideBox(int32_t face, const KvGePoint2d& uv) const {
  return kvgeIsUvInsideFace(uv, *surfaces_[face], uRanges_[face], vRanges_[face], nullptr, nullptr,
                            kvgeExactTolerance);
}

bool KvGeFaceOverlapTest::containment() const {
  for (int32_t face = 0; face < 2; ++face) {
    KvGePoint3d point;
    if (!testPoint(face, point)) continue;
    const int32_t other = 1 - face;
    const KvGePoint2d uv = surfaces_[other]->parameterOf(point);
    if (!overlapFinite(uv)) continue;
    KvGeRegionIndicator indicator;
    if (regions_[other]) {
      indicator.setRegion(regions_[other]);
      indicator.setTolerance(tolerance_);
    }
    if (kvgeIsUvInsideFace(uv, *surfaces_[other], uRanges_[other], vRanges_[other],
                           regions_[other] ? &indicator : nullptr, regions_[other], tolerance_))
      return true;
  }
  return false;
}
