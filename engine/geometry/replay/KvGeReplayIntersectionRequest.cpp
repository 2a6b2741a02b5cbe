#include "KvGeReplayIntersectionRequest.h"

#include <algorithm>
#include <memory>

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurvePairIntersector.h"
#include "KvGeCurvePairIntersector2d.h"
#include "KvGeEntityKind.h"
#include "KvGeGeometryIntersector.h"
#include "KvGeRegion.h"
#include "KvGeSurface.h"
#include "KvGeSurfacesIntersector.h"

KvGeReplayIntersectionRequest::~KvGeReplayIntersectionRequest() {
  for (KvGeEntity3d* e : ownedCurves_)
    delete e;
  for (KvGeEntity3d* e : ownedParamCurves_)
    delete e;
  for (KvGeEntity2d* e : ownedCurves2d_)
    delete e;
}

void KvGeReplayIntersectionRequest::setCurve2d(int32_t side, const KvGeCurve2d* curve,
                                               const double range[2], bool ignoreDomain) {
  Side& s = sides_[side & 1];
  s = Side();
  s.curve2d = curve;
  s.domain[0] = range[0];
  s.domain[1] = range[1];
  s.ignoreDomain = ignoreDomain;
}

void KvGeReplayIntersectionRequest::setCurve3d(int32_t side, const KvGeCurve3d* curve,
                                               const double range[2], bool ignoreDomain) {
  Side& s = sides_[side & 1];
  s = Side();
  s.curve3d = curve;
  s.domain[0] = range[0];
  s.domain[1] = range[1];
  s.ignoreDomain = ignoreDomain;
}

void KvGeReplayIntersectionRequest::setSurface(int32_t side, const KvGeSurface* surface,
                                               const double uRange[2], const double vRange[2],
                                               const KvGeRegionInterface* region) {
  Side& s = sides_[side & 1];
  s = Side();
  s.surface = surface;
  s.domain[0] = uRange[0];
  s.domain[1] = uRange[1];
  s.domain[2] = vRange[0];
  s.domain[3] = vRange[1];
  s.region = region;
}

bool KvGeReplayIntersectionRequest::run() {
  records_.clear();
  try {
    return intersect();
  } catch (...) {
    // Whatever went wrong while choosing, building or running an intersector: no intersection.
    return false;
  }
}

namespace {

KvGePoint3d inSpace(const KvGePoint3d& point) { return point; }
KvGePoint3d inSpace(const KvGePoint2d& point) { return KvGePoint3d(point.x, point.y, 0.0); }

}  // namespace

template <class Intersector, class Curve>
bool KvGeReplayIntersectionRequest::runCurvePair(Intersector& intersector, const Curve* first,
                                                 const Curve* second) {
  const Curve* curves[2] = {first, second};
  intersector.setSettings(settings_);
  for (int32_t i = 0; i < 2; ++i) {
    const Side& s = sides_[i];
    // Ignoring the domain lets the curve's own interval bound the search.
    const KvGeRange range =
        s.ignoreDomain ? KvGeRange{-1e100, 1e100} : KvGeRange{s.domain[0], s.domain[1]};
    intersector.setCurve(i, curves[i], range, false);
  }
  const bool ok = intersector.run();
  results_.clear();
  for (const KvGeCurvesIntersection& r : intersector.results()) {
    KvGeIntersectionResultRecord record;
    record.overlap = r.isOverlap;
    // An overlap is told by its start on the first curve and the matching end on the second.
    record.params[0][0] = r.isOverlap ? r.range0.lowerBound : r.param0;
    record.params[1][0] = !r.isOverlap   ? r.param1
                          : r.isReversed ? r.range1.upperBound
                                         : r.range1.lowerBound;
    record.point = inSpace(first->evalPoint(record.params[0][0]));
    results_.append(record);
  }
  records_ = kvgeIntersectionsFromCurvePairResults(intersector.results(), false);
  analytic_ = intersector.solvedAnalytically() ? 1 : 0;
  return ok;
}

bool KvGeReplayIntersectionRequest::intersectCurves(const KvGeCurve3d* first,
                                                    const KvGeCurve3d* second) {
  KvGeCurvePairIntersector intersector;
  return runCurvePair(intersector, first, second);
}

bool KvGeReplayIntersectionRequest::intersectCurves2d() {
  KvGeCurvePairIntersector2d intersector;
  return runCurvePair(intersector, sides_[0].curve2d, sides_[1].curve2d);
}

bool KvGeReplayIntersectionRequest::intersectSurfaces() {
  KvGeSurfacesIntersector intersector;
  intersector.applySettings(settings_);
  intersector.setZeroCurveLength(settings_.zeroCurveLength);
  for (int32_t i = 0; i < 2; ++i) {
    const Side& s = sides_[i];
    intersector.setSurface(i, s.surface, KvGeRange{s.domain[0], s.domain[1]},
                           KvGeRange{s.domain[2], s.domain[3]}, s.region);
  }
  const bool ok = intersector.run();
  results_.clear();
  for (const KvGeSurfacesIntersection& r : intersector.results()) {
    KvGeIntersectionResultRecord record;
    record.overlap = r.isOverlap();
    if (r.isCurve()) {
      // A curve is told by its range and its start; the record owns the curve from here on.
      record.params[0][0] = r.curveRange.lowerBound;
      record.params[0][1] = r.curveRange.upperBound;
      record.point = r.curve->evalPoint(r.curveRange.lowerBound);
      intersector.releaseCurve3d(r.curve);
      bool taken = false;
      for (const KvGeIntersectionResultRecord& earlier : results_)
        taken = taken || earlier.owned[0] == r.curve;
      if (!taken) record.owned[0] = r.curve;
    } else if (r.isPoint()) {
      record.params[0][0] = r.uv0.x;
      record.params[0][1] = r.uv0.y;
      record.params[1][0] = r.uv1.x;
      record.params[1][1] = r.uv1.y;
      record.point = sides_[0].surface->evalPoint(r.uv0);
    }
    results_.append(record);
  }
  records_ = kvgeIntersectionsFromSurfacePairResults(intersector.results(), false);
  // The records' parameter-space curves are taken from the intersector as well, each once.
  for (const KvGeIntersectionRecord& r : records_) {
    for (KvGeCurve2d* c : {r.curve1, r.curve2}) {
      if (!c || std::find(ownedCurves2d_.begin(), ownedCurves2d_.end(), c) != ownedCurves2d_.end())
        continue;
      intersector.releaseCurve2d(c);
      ownedCurves2d_.push_back(c);
    }
  }
  // The curves were taken from the intersector above; from here the request owns them until
  // they are handed on.
  collectOwnedGeometry();
  analytic_ = intersector.solvedAnalytically() ? 1 : 0;
  return ok;
}

bool KvGeReplayIntersectionRequest::intersect() {
  const Side& a = sides_[0];
  const Side& b = sides_[1];
  if (a.curve2d && b.curve2d) return intersectCurves2d();
  if (a.curve3d && b.curve3d) return intersectCurves(a.curve3d, b.curve3d);
  if (a.surface && b.surface) return intersectSurfaces();
  if (a.curve3d && b.surface) return intersectCurveSurface(0);
  if (a.surface && b.curve3d) return intersectCurveSurface(1);
  return false;
}

bool KvGeReplayIntersectionRequest::intersectCurveSurface(int32_t curveSide) {
  const Side& c = sides_[curveSide];
  const Side& s = sides_[1 - curveSide];
  KvGeGeometryIntersector intersector;
  intersector.applySettings(settings_);
  const KvGeRange range =
      c.ignoreDomain ? KvGeRange{-1e100, 1e100} : KvGeRange{c.domain[0], c.domain[1]};
  intersector.setCurve(c.curve3d, range, false);
  // The curve/surface intersector bounds a face by a region of the kernel's own kind only.
  intersector.setSurface(s.surface, KvGeRange{s.domain[0], s.domain[1]},
                         KvGeRange{s.domain[2], s.domain[3]},
                         dynamic_cast<const KvGeRegion*>(s.region));
  const bool ok = intersector.run();
  results_.clear();
  for (const KvGeCurveSurfaceIntersection& r : intersector.results()) {
    KvGeIntersectionResultRecord record;
    record.overlap = r.isOverlap();
    const double t = r.isOverlap() ? r.range.lowerBound : r.param;
    KvGePoint2d uv = r.uv;
    if (r.isOverlap()) uv = r.uvCurve->evalPoint(r.uvRange.lowerBound);
    // The curve's side holds its parameter, the surface's side its uv.
    record.params[curveSide][0] = t;
    record.params[1 - curveSide][0] = uv.x;
    record.params[1 - curveSide][1] = uv.y;
    record.point = c.curve3d->evalPoint(t);
    results_.append(record);
  }
  records_ = kvgeIntersectionsFromCurveSurfaceResults(intersector.results(), curveSide == 1);
  // Overlaps' uv curves stay with the records, owned here.
  for (const KvGeIntersectionRecord& r : records_) {
    for (KvGeCurve2d* c : {r.curve1, r.curve2}) {
      if (!c || std::find(ownedCurves2d_.begin(), ownedCurves2d_.end(), c) != ownedCurves2d_.end())
        continue;
      intersector.releaseUvCurve(c);
      ownedCurves2d_.push_back(c);
    }
  }
  analytic_ = intersector.solvedAnalytically() ? 1 : 0;
  return ok;
}

void KvGeReplayIntersectionRequest::collectOwnedGeometry() {
  // An object already held is not taken again: collecting twice must not delete it twice.
  const auto take = [](std::vector<KvGeEntity3d*>& list, KvGeEntity3d* object) {
    if (object && std::find(list.begin(), list.end(), object) == list.end())
      list.push_back(object);
  };
  for (const KvGeIntersectionResultRecord& r : results_) {
    take(ownedCurves_, r.owned[0]);
    for (int32_t k = 1; k < 3; ++k)
      take(ownedParamCurves_, r.owned[k]);
  }
}

void KvGeReplayIntersectionRequest::releaseOwnedGeometry() {
  ownedCurves_.clear();
  ownedParamCurves_.clear();
}

void KvGeReplayIntersectionRequest::releaseCurves() {
  releaseOwnedGeometry();
  ownedCurves2d_.clear();
}
