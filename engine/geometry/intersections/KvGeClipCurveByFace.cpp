#include "KvGeClipCurveByFace.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "KvGeCurve3d.h"
#include "KvGeCurvePairIntersector.h"
#include "KvGeEdgeCurve.h"
#include "KvGeEntityKind.h"
#include "KvGeLine3d.h"
#include "KvGePeriodicParams.h"
#include "KvGeRegion.h"
#include "KvGeRegionIndicator.h"
#include "KvGeSurface.h"
#include "KvGeSurfacePoleFinder.h"

namespace {

bool isOpenBound(double bound) { return bound < -1e99 || bound > 1e99; }

// The parameter at which a span is tested: its middle, or for a span with an open end a point a
// finite way in from its other end (the middle of an open span lies out at 1e99, where no
// surface answers a query).
double spanProbe(double a, double b) {
  const bool openA = isOpenBound(a), openB = isOpenBound(b);
  if (!openA && !openB) return 0.5 * (a + b);
  if (openA && openB) return 0.0;
  return openA ? b - (1.0 + std::fabs(b)) : a + (1.0 + std::fabs(a));
}

KvGeParamInterval boxSide(const KvGeRange& r) {
  const double bounds[2] = {r.lowerBound, r.upperBound};
  return kvgeIntervalFromBounds(bounds);
}

// A coordinate of a periodic direction moved by whole periods next to the middle of the range.
double wrapped(double value, bool inU, const KvGeSurface& surface, const KvGeRange& range,
               double tol) {
  if (isOpenBound(range.lowerBound) || isOpenBound(range.upperBound)) return value;
  double period = 0.0;
  if (!kvgeIsSurfacePeriodic(inU, &surface, tol, &period) || !(period > 0.0)) return value;
  return kvgeWrapIntoRange(value, range.lowerBound, range.upperBound, period);
}

}  // namespace

bool kvgeIsUvInsideFace(const KvGePoint2d& uv, const KvGeSurface& surface,
                        const KvGeRange& uRange, const KvGeRange& vRange,
                        KvGeRegionIndicator* indicator, const KvGeRegionInterface* region,
                        const KvGeTolerance& tol) {
  const double eps = kvgeDefaultTolerance.equalPoint;
  const double u = wrapped(uv.x, true, surface, uRange, tol.equalPoint);
  const double v = wrapped(uv.y, false, surface, vRange, tol.equalPoint);
  if (u < uRange.lowerBound - eps || u > uRange.upperBound + eps) return false;
  if (v < vRange.lowerBound - eps || v > vRange.upperBound + eps) return false;
  if (!region) return true;
  std::optional<KvGeRegionIndicator> own;
  if (!indicator) {
    own.emplace();
    own->setRegion(region);
    own->setTolerance2d(tol.equalPoint);
    indicator = &*own;
  }
  // The point as given: the region's loops carry their own period shifts.
  return indicator->classifyPoint(uv) != KvGeRegionIndicator::kOutside;
}

bool KvGeCurveOnFaceTest::isOnFace(double t) const {
  const KvGePoint3d p = curve->evalPoint(t);
  const KvGePoint2d uv = surface->paramOf(p);
  if (!surface->evalPoint(uv).isEqualTo(p, tolerance)) return false;
  return kvgeIsUvInsideFace(uv, *surface, uRange, vRange, indicator, region, tolerance);
}

bool kvgeCurveOnFaceCallback(const void* test, double t) {
  return static_cast<const KvGeCurveOnFaceTest*>(test)->isOnFace(t);
}

void kvgeSurfacePatchBoundary(const KvGeSurface& surface, const KvGeUvBox& box,
                              std::vector<std::unique_ptr<KvGeCurve3d>>& curves,
                              KvArray<KvGeRange>& ranges, const KvGeTolerance& tol) {
  curves.reserve(curves.size() + 4);
  ranges.reserve(ranges.length() + 4);
  const KvGeParamInterval& u = box.u;
  const KvGeParamInterval& v = box.v;
  const KvGePoint2d corners[4] = {{u.lowerBound, v.lowerBound},
                                  {u.lowerBound, v.upperBound},
                                  {u.upperBound, v.upperBound},
                                  {u.upperBound, v.lowerBound}};
  const int32_t kind = surface.kind();
  if (kind == kPlane || kind == kBoundedPlane) {
    // An open side has no end to run a segment to, and no boundary to cross.
    if (!u.isBounded() || !v.isBounded()) return;
    for (int32_t i = 0; i < 4; ++i) {
      auto side = std::make_unique<KvGeLineSeg3d>(surface.evalPoint(corners[i]),
                                                  surface.evalPoint(corners[(i + 1) % 4]));
      KvGeParamInterval own;
      side->getInterval(own);
      ranges.pushBack(KvGeRange{own.lowerBound, own.upperBound});
      curves.push_back(std::move(side));
    }
    return;
  }
  KvGeSurfacePoles poles;
  KvGeSurfacePoleFinder finder;
  finder.attach(&surface, &poles);
  for (int32_t i = 0; i < 4; ++i) {
    // Sides 0 and 2 are the curves of constant u, 1 and 3 those of constant v.
    const bool constantU = i % 2 == 0;
    const KvGeParamInterval& along = constantU ? v : u;
    // A side at an open bound, or running along one, lies at infinity: there is none to cross.
    if (!along.isBounded() || !(constantU ? u : v).isBounded()) continue;
    if (finder.testPoles(corners[i], tol.equalPoint, constantU ? 1 : 2) != 0) continue;
    std::unique_ptr<KvGeCurve3d> side(
        surface.makeIsoCurve(constantU, constantU ? corners[i].x : corners[i].y, along));
    if (!side) continue;
    KvGeRange range{along.lowerBound, along.upperBound};
    // The last two sides run back, so that the four go around the box.
    if (i >= 2) {
      side->reverseParam();
      if (side->kind() == kEllipArc3d) {
        KvGeParamInterval own;
        side->getInterval(own);
        range = {own.lowerBound, own.upperBound};
      }
    }
    ranges.pushBack(range);
    curves.push_back(std::move(side));
  }
}

void kvgeCollectBoundaryCurves(const KvGeRegionInterface& region,
                               std::vector<const KvGeCurve3d*>& curves, KvArray<KvGeRange>& ranges,
                               KvArray<double>* tolerances) {
  int32_t loopCount = 0;
  region.getSurface(loopCount);
  for (int32_t l = 0; l < loopCount; ++l) {
    const KvGeLoopHandle loop = region.getLoop(l);
    bool loopReversed = false;
    int32_t edgeCount = 0;
    region.getLoopProps(loop, loopReversed, edgeCount);
    for (int32_t e = 0; e < edgeCount; ++e) {
      const KvGeCurve3d* curve = nullptr;
      KvGeRange range{1e100, -1e100};
      bool reversed = false;
      double tolerance = 0.0;
      region.getCurveProps3d(loop, e, curve, range, reversed, &tolerance);
      if (!curve) continue;
      curves.push_back(curve);
      ranges.pushBack(range);
      if (tolerances) tolerances->pushBack(tolerance);
    }
  }
}

void kvgeClipCurveByFace(const KvGeCurve3d& curve, const KvGeRange& range,
                         KvArray<KvGeRange>& spans, KvArray<KvGePoint3d>& points,
                         const KvGeSurface& surface, const KvGeRange& uRange,
                         const KvGeRange& vRange, KvGeRegionIndicator* indicator,
                         const KvGeRegionInterface* region, const KvGeTolerance& tol) {
  if (surface.kind() == kPlane && !region &&
      (isOpenBound(uRange.lowerBound) || isOpenBound(uRange.upperBound))) {
    spans.pushBack(range);
    return;
  }
  std::vector<std::unique_ptr<KvGeCurve3d>> ownSides;
  std::vector<const KvGeCurve3d*> boundary;
  KvArray<KvGeRange> boundaryRanges;
  KvArray<double> boundaryTolerances;
  if (region) {
    kvgeCollectBoundaryCurves(*region, boundary, boundaryRanges, &boundaryTolerances);
  } else {
    kvgeSurfacePatchBoundary(surface, KvGeUvBox{boxSide(uRange), boxSide(vRange)}, ownSides,
                             boundaryRanges, tol);
    for (const auto& side : ownSides) boundary.push_back(side.get());
  }

  std::vector<double> cuts{range.lowerBound, range.upperBound};
  for (size_t i = 0; i < boundary.size(); ++i) {
    KvGeTolerance pairTol = tol;
    if (i < size_t(boundaryTolerances.length()))
      pairTol.equalPoint += boundaryTolerances[int32_t(i)];
    KvGeCurvePairIntersector pair;
    pair.setCurve(0, &curve, range, false);
    pair.setCurve(1, boundary[i], boundaryRanges[int32_t(i)], false);
    pair.setTolerance(pairTol);
    if (!pair.run()) continue;
    for (const KvGeCurvesIntersection& r : pair.results()) {
      if (r.isOverlap) {
        cuts.push_back(r.range0.lowerBound);
        cuts.push_back(r.range0.upperBound);
      } else {
        cuts.push_back(r.param0);
      }
    }
  }
  std::sort(cuts.begin(), cuts.end());
  std::vector<double> params;
  for (const double t : cuts)
    if (params.empty() || !(t - params.back() < 1e-11)) params.push_back(t);

  KvGeCurveOnFaceTest test;
  test.curve = &curve;
  test.surface = &surface;
  test.uRange = uRange;
  test.vRange = vRange;
  test.indicator = indicator;
  test.region = region;
  test.tolerance = tol;
  // One flag per span, and a final false one after the last.
  std::vector<char> onFace;
  for (size_t k = 0; k + 1 < params.size(); ++k)
    onFace.push_back(test.isOnFace(spanProbe(params[k], params[k + 1])) ? 1 : 0);
  onFace.push_back(0);
  for (size_t k = 0; k + 1 < params.size();) {
    if (!onFace[k]) {
      ++k;
      continue;
    }
    size_t last = k;
    while (last + 1 < onFace.size() && onFace[last + 1]) ++last;
    spans.pushBack(KvGeRange{params[k], params[last + 1]});
    k = last + 1;
  }
  for (size_t k = 0; k < params.size(); ++k) {
    const bool before = k > 0 && onFace[k - 1];
    const bool after = onFace[k] != 0;
    if (!before && !after) points.pushBack(curve.evalPoint(params[k]));
  }
}
