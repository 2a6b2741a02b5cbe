// The curve pair cases that split curve 1 into simpler curves and run a nested intersector on
// each: a polyline segment by segment, a composite component by component, and a curve on a
// surface in the surface's parameter plane or along the surface's iso-curve.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "KvError.h"
#include "KvGeBoxTree.h"
#include "KvGeCompositeCurve3d.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurvePairInternal.h"
#include "KvGeCurveOnSurface.h"
#include "KvGeCurvePairIntersector.h"
#include "KvGeEntityKind.h"
#include "KvGeExtents3d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeParamOf.h"
#include "KvGePeriodicParams.h"
#include "KvGePolyline3dImpl.h"
#include "KvGeSurface.h"
#include "KvGeSurfaceCurve2dTo3d.h"

namespace {

// Interior samples that confirm a stretch common to two curves in the parameter plane is
// common to them in space.
constexpr int32_t kOverlapSamples = 10;

// The point results accepted so far by one decomposition, hashed by position so that the
// duplicate test of each new point looks at its neighbourhood only and the case stays linear in
// the number of pieces.
class AcceptedPoints {
 public:
  AcceptedPoints(double tolerance, const bool selfIntersecting[2], bool detect,
                 const KvGeRange ranges[2])
      : tolerance_(tolerance), detect_(detect) {
    cell_ = std::max(2.0 * tolerance, 1e-300);
    for (int32_t i = 0; i < 2; ++i) {
      selfIntersecting_[i] = selfIntersecting[i];
      eps_[i] = std::max(1e-8 * (ranges[i].upperBound - ranges[i].lowerBound), 1e-8);
    }
  }

  // A new point (p0, p1) at point is a duplicate of an accepted one at the same place, unless
  // self-intersections are looked for and a self-intersecting curve's parameters differ.
  bool isDuplicate(double p0, double p1, const KvGePoint3d& point) const {
    const Key key = keyOf(point);
    for (int64_t dx = -1; dx <= 1; ++dx) {
      for (int64_t dy = -1; dy <= 1; ++dy) {
        for (int64_t dz = -1; dz <= 1; ++dz) {
          const auto found = cells_.find(Key{key[0] + dx, key[1] + dy, key[2] + dz});
          if (found == cells_.end()) continue;
          for (const int32_t k : found->second) {
            const Entry& e = entries_[k];
            // The accepted point of curve 1 stands for curve 0 at its param0: both lie within
            // the tolerance of that meeting, and the hash needs a stored position anyway.
            if (e.point.distanceTo(point) > tolerance_) continue;
            if (detect_ && selfIntersecting_[0] && std::fabs(e.p0 - p0) > eps_[0]) continue;
            if (detect_ && selfIntersecting_[1] && std::fabs(e.p1 - p1) > eps_[1]) continue;
            return true;
          }
        }
      }
    }
    return false;
  }

  void add(double p0, double p1, const KvGePoint3d& point) {
    cells_[keyOf(point)].push_back(static_cast<int32_t>(entries_.size()));
    entries_.push_back({p0, p1, point});
  }

 private:
  using Key = std::array<int64_t, 3>;
  struct KeyHash {
    size_t operator()(const Key& k) const {
      uint64_t h = 1469598103934665603ull;
      for (const int64_t v : k)
        h = (h ^ static_cast<uint64_t>(v)) * 1099511628211ull;
      return static_cast<size_t>(h);
    }
  };
  struct Entry {
    double p0;
    double p1;
    KvGePoint3d point;
  };

  Key keyOf(const KvGePoint3d& p) const {
    const auto coordinate = [&](double x) {
      const double c = std::floor(x / cell_);
      // Far coordinates share the outermost cells; the distance test still decides.
      return static_cast<int64_t>(std::clamp(std::isfinite(c) ? c : 0.0, -1e17, 1e17));
    };
    return {coordinate(p.x), coordinate(p.y), coordinate(p.z)};
  }

  double tolerance_;
  bool detect_;
  double cell_;
  bool selfIntersecting_[2] = {false, false};
  double eps_[2] = {1e-8, 1e-8};
  std::vector<Entry> entries_;
  std::unordered_map<Key, std::vector<int32_t>, KeyHash> cells_;
};

bool finiteBox(const KvGeExtents3d& box) {
  for (int axis = 0; axis < 3; ++axis)
    if (!std::isfinite(box.minPoint[axis]) || !std::isfinite(box.maxPoint[axis])) return false;
  return box.isValidExtents();
}

// The box grown by margin plus grow times its own diagonal on every side.
KvGeExtents3d grownBox(KvGeExtents3d box, double margin, double grow) {
  const double d = margin + grow * box.minPoint.distanceTo(box.maxPoint);
  box.minPoint = {box.minPoint.x - d, box.minPoint.y - d, box.minPoint.z - d};
  box.maxPoint = {box.maxPoint.x + d, box.maxPoint.y + d, box.maxPoint.z + d};
  return box;
}

// The boxes of the pieces a decomposition splits the curve into, each holding its piece with
// room for what the cases accept as a meeting: a polyline segment's end within ten tolerances
// of a crossing just beyond it, parameters a little outside a range, sampled extents of a
// component. False when the curve is not one that splits, or a box is not finite (an unbounded
// component), which leaves every pair to be tried.
bool pieceBoxes(const KvGeCurve3d& curve, const std::vector<int32_t>& pieces, double tolerance,
                KvArray<KvGeExtents3d>& boxes) {
  boxes.clear();
  boxes.setCapacity(static_cast<int32_t>(pieces.size()));
  const double margin = 10.0 * tolerance;
  if (const auto* polyline = curve.implOfKind<KvGePolyline3dImpl>(kPolyline3d)) {
    for (const int32_t d : pieces) {
      KvGeExtents3d box;
      box.include(polyline->vertexAtIndex(d));
      box.include(polyline->vertexAtIndex(d + 1));
      box = grownBox(box, margin, 1e-9);
      if (!finiteBox(box)) return false;
      boxes.append(box);
    }
    return true;
  }
  if (curve.kind() != kCompositeCrv3d) return false;
  const KvGeCurve3dList& components = static_cast<const KvGeCompositeCurve3d&>(curve).curveList();
  for (const int32_t f : pieces) {
    const KvGeCurve3d* component = components[f].get();
    if (!component) return false;
    KvGeParamInterval own;
    component->getInterval(own);
    if (!own.isBounded()) return false;
    const KvGeExtents3d box = grownBox(component->calcExtents(&own), margin, 1e-5);
    if (!finiteBox(box)) return false;
    boxes.append(box);
  }
  return true;
}

// The pieces of the curve in order: segments (by first vertex) or components, from first to
// end, or only the listed ones.
void piecesOf(int32_t first, int32_t end, const std::vector<int32_t>* only,
              std::vector<int32_t>& pieces) {
  pieces.clear();
  if (only) {
    for (const int32_t p : *only)
      if (p >= first && p < end) pieces.push_back(p);
    return;
  }
  for (int32_t p = first; p < end; ++p) pieces.push_back(p);
}

int32_t pieceCount(const KvGeCurve3d& curve) {
  if (const auto* polyline = curve.implOfKind<KvGePolyline3dImpl>(kPolyline3d))
    return std::max(polyline->vertexCount() - 1, 0);
  if (curve.kind() == kCompositeCrv3d)
    return static_cast<int32_t>(
        static_cast<const KvGeCompositeCurve3d&>(curve).curveList().size());
  return 0;
}

}  // namespace

bool KvGeCurvePairIntersector::pairPieces(int32_t first, int32_t end,
                                          std::vector<int32_t>& pieces1,
                                          std::vector<std::vector<int32_t>>& near0) const {
  piecesOf(first, end, candidateCurve_ == curves_[1] ? candidatePieces_ : nullptr, pieces1);
  near0.clear();
  if (!pieceBoxPruning_ || pieces1.empty()) return false;
  const int32_t count0 = pieceCount(*curves_[0]);
  if (count0 == 0) return false;
  std::vector<int32_t> pieces0;
  piecesOf(0, count0, candidateCurve_ == curves_[0] ? candidatePieces_ : nullptr, pieces0);
  KvArray<KvGeExtents3d> boxes0;
  KvArray<KvGeExtents3d> boxes1;
  if (!pieceBoxes(*curves_[0], pieces0, tolerance_.equalPoint, boxes0) ||
      !pieceBoxes(*curves_[1], pieces1, tolerance_.equalPoint, boxes1))
    return false;
  near0.resize(pieces1.size());
  KvArray<KvGeBoxPair> pairs;
  if (!pieces0.empty()) kvgeFindOverlappingBoxPairs(boxes1, boxes0, pairs, 0.0);
  for (const KvGeBoxPair& pair : pairs) near0[pair.first].push_back(pieces0[pair.second]);
  // In the order of the pieces, as the nested decomposition would take them all.
  for (std::vector<int32_t>& list : near0) std::sort(list.begin(), list.end());
  return true;
}

void KvGeCurvePairIntersector::passCandidates(KvGeCurvePairIntersector& nested, bool paired,
                                              const std::vector<std::vector<int32_t>>& near0,
                                              size_t k) const {
  if (paired) {
    nested.candidateCurve_ = curves_[0];
    nested.candidatePieces_ = &near0[k];
  } else if (candidateCurve_ == curves_[0]) {
    nested.candidateCurve_ = candidateCurve_;
    nested.candidatePieces_ = candidatePieces_;
  }
}

bool KvGeCurvePairIntersector::intersectPolyline() {
  const auto* polyline = curves_[1]->implOfKind<KvGePolyline3dImpl>(kPolyline3d);
  if (!polyline) return false;
  const int32_t n = polyline->vertexCount();
  if (n < 2) return true;
  const KvGeParamInterval range1 = kvgeCurvePairInterval(ranges_[1]);
  const KvGeParamInterval range0 = kvgeCurvePairInterval(ranges_[0]);
  AcceptedPoints accepted(tolerance_.equalPoint, selfIntersecting_, detectSelfIntersections_,
                          ranges_);
  std::vector<int32_t> segments;
  std::vector<std::vector<int32_t>> near0;
  const bool paired = pairPieces(0, n - 1, segments, near0);
  for (size_t k = 0; k < segments.size(); ++k) {
    // A segment no piece of curve 0 comes near meets nothing.
    if (paired && near0[k].empty()) continue;
    const int32_t d = segments[k];
    const double td = polyline->knotAt(d);
    const double te = polyline->knotAt(d + 1);
    KvGeParamInterval clipped;
    if (!KvGeParamInterval(td, te).overlapWith(range1, clipped)) continue;
    const KvGePoint3d pd = polyline->vertexAtIndex(d);
    const KvGePoint3d pe = polyline->vertexAtIndex(d + 1);
    const double length = pd.distanceTo(pe);
    if (!(length > 0.0) || !(te > td)) {
      // A segment of no length has no parameter scale; its one point is a vertex, which the
      // neighbouring segments test, except where the whole polyline is that point.
      const KvGeParamOfOptions options{0, &range0};
      const double q0 = kvgeCurveParamOf(*curves_[0], pd, tolerance_, &options);
      if (curves_[0]->evalPoint(q0).isEqualTo(pd, tolerance_) &&
          !accepted.isDuplicate(q0, td, pd)) {
        accepted.add(q0, td, pd);
        results_.pushBack(KvGeCurvesIntersection::makePoint(q0, td));
        if (stopAtFirstIntersection_) return true;
      }
      continue;
    }
    const double scale = (te - td) / length;
    const KvGePoint3d a = clipped.lowerBound > td ? curves_[1]->evalPoint(clipped.lowerBound) : pd;
    const KvGePoint3d b = clipped.upperBound < te ? curves_[1]->evalPoint(clipped.upperBound) : pe;
    const KvGeLineSeg3d segment(a, b);
    KvGeParamInterval own;
    segment.getInterval(own);

    KvGeCurvePairIntersector nested;
    configureNested(nested);
    nested.polylineSegment_ = true;
    passCandidates(nested, paired, near0, k);
    nested.setCurve(0, curves_[0], ranges_[0], false);
    nested.setCurve(1, &segment, {own.lowerBound, own.upperBound}, false);
    if (!nested.run()) return false;
    for (const KvGeCurvesIntersection& r : nested.results()) {
      if (r.isOverlap) {
        const KvGePoint3d from = segment.evalPoint(r.range1.lowerBound);
        const KvGePoint3d to = segment.evalPoint(r.range1.upperBound);
        const KvGeRange along = {td + pd.distanceTo(from) * scale, td + pd.distanceTo(to) * scale};
        results_.pushBack(KvGeCurvesIntersection::makeOverlap(r.range0, along, r.isReversed));
      } else {
        const KvGePoint3d s = segment.evalPoint(r.param1);
        const double p1 = td + pd.distanceTo(s) * scale;
        if (accepted.isDuplicate(r.param0, p1, s)) continue;
        accepted.add(r.param0, p1, s);
        results_.pushBack(KvGeCurvesIntersection::makePoint(r.param0, p1));
      }
      if (stopAtFirstIntersection_) return true;
    }
  }
  return true;
}

bool KvGeCurvePairIntersector::intersectComposite() {
  const auto& composite = static_cast<const KvGeCompositeCurve3d&>(*curves_[1]);
  const KvGeCurve3dList& components = composite.curveList();
  if (components.empty()) return true;
  AcceptedPoints accepted(tolerance_.equalPoint, selfIntersecting_, detectSelfIntersections_,
                          ranges_);
  // The requested range of curve 1 in the components' own parameters: a component before the
  // range's lower end or after its upper end is not searched, the ones holding an end are cut
  // there, so that no result falls outside the range.
  const KvGeRange& wanted = ranges_[1];
  int32_t lowerIndex = -1;
  int32_t upperIndex = static_cast<int32_t>(components.size());
  double lowerLocal = 0.0;
  double upperLocal = 0.0;
  if (wanted.lowerBound > -1e99)
    lowerLocal = composite.globalToLocalParam(wanted.lowerBound, lowerIndex);
  if (wanted.upperBound < 1e99)
    upperLocal = composite.globalToLocalParam(wanted.upperBound, upperIndex);

  std::vector<int32_t> pieces;
  std::vector<std::vector<int32_t>> near0;
  const int32_t count = static_cast<int32_t>(components.size());
  const bool paired = pairPieces(std::max(lowerIndex, 0), std::min(upperIndex + 1, count), pieces,
                                 near0);
  for (size_t k = 0; k < pieces.size(); ++k) {
    if (paired && near0[k].empty()) continue;
    const int32_t f = pieces[k];
    const KvGeCurve3d* component = components[f].get();
    if (!component) continue;
    KvGeParamInterval own;
    component->getInterval(own);
    KvGeRange local = {own.boundedBelow ? own.lowerBound : -1e100,
                       own.boundedAbove ? own.upperBound : 1e100};
    if (f == lowerIndex) local.lowerBound = std::max(local.lowerBound, lowerLocal);
    if (f == upperIndex) local.upperBound = std::min(local.upperBound, upperLocal);
    if (local.upperBound < local.lowerBound) continue;

    KvGeCurvePairIntersector nested;
    configureNested(nested);
    nested.skipEndPointsFromResult_ = skipEndPointsFromResult_;
    passCandidates(nested, paired, near0, k);
    nested.setCurve(0, curves_[0], ranges_[0], false);
    nested.setCurve(1, component, local, true);
    // A component that cannot be decided leaves the whole composite undecided: the general
    // path then takes the pair, instead of an answer with that component's points missing.
    if (!nested.run()) return false;
    for (const KvGeCurvesIntersection& r : nested.results()) {
      if (r.isOverlap) {
        KvGeRange mapped = {composite.localToGlobalParam(r.range1.lowerBound, f),
                            composite.localToGlobalParam(r.range1.upperBound, f)};
        if (mapped.upperBound < mapped.lowerBound) std::swap(mapped.lowerBound, mapped.upperBound);
        KvGeCurvesIntersection overlap =
            KvGeCurvesIntersection::makeOverlap(r.range0, mapped, r.isReversed);
        overlap.param0 = r.param0;
        results_.pushBack(overlap);
      } else {
        const KvGePoint3d s = component->evalPoint(r.param1);
        const double p1 = composite.localToGlobalParam(r.param1, f);
        if (accepted.isDuplicate(r.param0, p1, s)) continue;
        accepted.add(r.param0, p1, s);
        results_.pushBack(KvGeCurvesIntersection::makePoint(r.param0, p1));
      }
    }
  }
  return true;
}

bool KvGeCurvePairIntersector::intersectSurfaceCurve() {
  const auto& onSurface = static_cast<const KvGeSurfaceCurve2dTo3d&>(*curves_[1]);
  const KvGeEntity2d* paramCurve = onSurface.paramCurve();
  const KvGeEntity3d* base = onSurface.baseSurface();
  if (!paramCurve || !base) return false;
  const int32_t surfaceKind = base->kind();
  if (paramCurve->kind() == kNurbCurve2d)
    return intersectInParameterPlane(static_cast<const KvGeCurve2d&>(*paramCurve),
                                     static_cast<const KvGeSurface&>(*base));
  if (paramCurve->kind() != kLineSeg2d || (surfaceKind != kSphere && surfaceKind != kCylinder))
    return false;
  const auto& segment = static_cast<const KvGeLineSeg2d&>(*paramCurve);
  KvGePoint2d start;
  KvGePoint2d end;
  segment.pointAtStart(start);
  segment.pointAtEnd(end);
  bool constantU;
  if (start.x == end.x)
    constantU = true;
  else if (start.y == end.y)
    constantU = false;
  else
    return false;
  const double value = constantU ? start.x : start.y;
  const double a = constantU ? start.y : start.x;
  const double b = constantU ? end.y : end.x;
  const KvGeParamInterval span(std::min(a, b), std::max(a, b));
  std::unique_ptr<KvGeCurve3d> iso(
      static_cast<const KvGeSurface&>(*base).makeIsoCurve(constantU, value, span));
  if (!iso) return false;
  KvGeParamInterval own;
  iso->getInterval(own);

  KvGeCurvePairIntersector nested;
  configureNested(nested);
  nested.setCurve(0, curves_[0], ranges_[0], false);
  nested.setCurve(
      1, iso.get(),
      {own.boundedBelow ? own.lowerBound : -1e100, own.boundedAbove ? own.upperBound : 1e100},
      false);
  // As for a composite: an undecided iso-curve leaves the pair to the general path.
  if (!nested.run()) return false;
  // The iso-curve runs along the other surface parameter; the answer speaks of the surface
  // curve, whose parameter is that of its segment in the parameter plane. The segment is
  // straight, so the map is monotone: a decreasing one turns an overlap's direction round.
  const auto onSegment = [&](double w) {
    const KvGePoint2d uv = constantU ? KvGePoint2d(value, w) : KvGePoint2d(w, value);
    return segment.paramOf(uv, tolerance_);
  };
  const auto mapRange = [&](const KvGeRange& range) {
    KvGeRange mapped = {onSegment(range.lowerBound), onSegment(range.upperBound)};
    if (mapped.upperBound < mapped.lowerBound) std::swap(mapped.lowerBound, mapped.upperBound);
    return mapped;
  };
  const bool decreasing = b < a;
  for (const KvGeCurvesIntersection& r : nested.results()) {
    KvGeCurvesIntersection mapped = r;
    mapped.range1 = mapRange(r.range1);
    mapped.param1 = r.isOverlap ? 0.5 * (mapped.range1.lowerBound + mapped.range1.upperBound)
                                : onSegment(r.param1);
    if (r.isOverlap && decreasing) mapped.isReversed = !r.isReversed;
    results_.pushBack(mapped);
  }
  return true;
}

bool KvGeCurvePairIntersector::intersectInParameterPlane(const KvGeCurve2d& paramCurve,
                                                         const KvGeSurface& surface) {
  // The plane form answers for a curve 0 that lies in the surface; any other pair is left to the
  // general path rather than answered with no intersection.
  const KvGeParamInterval range0 = kvgeCurvePairInterval(ranges_[0]);
  std::unique_ptr<KvGeCurve2d> image;
  KvGeParamInterval imageInterval;
  if (!kvgeProjectCurveOnSurface(*curves_[0], range0, surface, image, imageInterval, tolerance_,
                                 kParametrize) &&
      !kvgeProjectCurveOnSurface(*curves_[0], range0, surface, image, imageInterval, tolerance_,
                                 0))
    return false;
  if (!image) return false;
  // The projection images the nearest surface points of a curve that is off the surface, where
  // a crossing of the two in the plane need not be a point of both, and a curve that pierces the
  // surface, even at a point of the surface curve, may image little more than that point.
  if (!range0.isBounded()) return false;
  for (int32_t k = 0; k <= kOverlapSamples; ++k) {
    const double w = double(k) / kOverlapSamples;
    const KvGePoint3d p =
        curves_[0]->evalPoint((1.0 - w) * range0.lowerBound + w * range0.upperBound);
    if (!surface.evalPoint(surface.paramOf(p)).isEqualTo(p, tolerance_)) return false;
  }
  const std::unique_ptr<KvGeCurve3d> embeddedCurve(paramCurve.makeEmbedded3dCurve());
  if (!embeddedCurve) return false;

  // On a periodic surface the image may meet the surface curve one period away in either
  // direction: v shifts outermost, the u shifts within each, from -1 period to +1.
  std::vector<KvGeVector2d> shifts = {KvGeVector2d(0.0, 0.0)};
  double period[2] = {0.0, 0.0};
  for (const int32_t d : {1, 0}) {
    if (!kvgeIsSurfacePeriodic(d == 0, &surface, tolerance_.equalPoint, &period[d]) ||
        !(period[d] > 0.0))
      continue;
    std::vector<KvGeVector2d> next;
    for (const KvGeVector2d& shift : shifts) {
      for (const double k : {-1.0, 0.0, 1.0}) {
        KvGeVector2d moved = shift;
        (d == 0 ? moved.x : moved.y) = k * period[d];
        next.push_back(moved);
      }
    }
    shifts = std::move(next);
  }

  const KvGeTolerance planeTolerance{tolerance_.equalPoint, tolerance_.equalPoint};
  const KvGeRange imageRange = {imageInterval.boundedBelow ? imageInterval.lowerBound : -1e100,
                                imageInterval.boundedAbove ? imageInterval.upperBound : 1e100};
  KvArray<KvGeCurvesIntersection> found;
  for (const KvGeVector2d& shift : shifts) {
    image->moveBy(shift);
    const std::unique_ptr<KvGeCurve3d> embeddedImage(image->makeEmbedded3dCurve());
    image->moveBy(-shift);
    if (!embeddedImage) return false;
    KvGeCurvePairIntersector nested;
    nested.nestingLevel_ = nestingLevel_ + 1;
    nested.tolerance_ = planeTolerance;
    // An overlap's ends are the overlap's, not points of their own.
    nested.skipEndPointsFromResult_ = true;
    // The surface curve over the requested range, not its whole interval: no result falls
    // outside the range, as for a composite.
    nested.setCurve(0, embeddedCurve.get(), ranges_[1], false);
    nested.setCurve(1, embeddedImage.get(), imageRange, false);
    // An undecided plane pair leaves the pair to the general path, as an undecided piece of a
    // composite does.
    if (!nested.run()) return false;
    if (!nested.results().isEmpty()) {
      found = nested.results();
      break;
    }
  }
  const KvGeParamOfOptions options{0, &range0};
  for (const KvGeCurvesIntersection& r : found) {
    if (!r.isOverlap) {
      addPoint(surface.evalPoint(paramCurve.evalPoint(r.param0)));
      continue;
    }
    // The two run together over a stretch of the surface curve; its samples confirm it in space
    // (curve 0 was sampled on the surface, not everywhere), else only its ends can be points of
    // both.
    const KvGePoint3d from = surface.evalPoint(paramCurve.evalPoint(r.range0.lowerBound));
    const KvGePoint3d to = surface.evalPoint(paramCurve.evalPoint(r.range0.upperBound));
    bool common = true;
    for (int32_t k = 1; k <= kOverlapSamples && common; ++k) {
      const double w = double(k) / (kOverlapSamples + 1);
      const KvGePoint3d p = surface.evalPoint(paramCurve.evalPoint(
          (1.0 - w) * r.range0.lowerBound + w * r.range0.upperBound));
      const double t = kvgeCurveParamOf(*curves_[0], p, tolerance_, &options);
      common = curves_[0]->evalPoint(t).isEqualTo(p, tolerance_);
    }
    if (!common) {
      addPoint(from);
      addPoint(to);
      continue;
    }
    const double a = kvgeCurveParamOf(*curves_[0], from, tolerance_, &options);
    const double b = kvgeCurveParamOf(*curves_[0], to, tolerance_, &options);
    results_.pushBack(KvGeCurvesIntersection::makeOverlap({std::min(a, b), std::max(a, b)},
                                                          r.range0, b < a));
  }
  return true;
}
