#include "KvGeReplayIntersectionRequest.h"

#include <memory>

#include "KvError.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurvePairIntersector.h"
#include "KvGeEntityKind.h"
#include "KvGeNotImplemented.h"
#include "KvGePlane.h"
#include "KvGeSurface.h"
#include "KvGeSurfaceCurve2dTo3d.h"

KvGeReplayIntersectionRequest::~KvGeReplayIntersectionRequest() {
  for (KvGeEntity3d* e : ownedCurves_) delete e;
  for (KvGeEntity3d* e : ownedParamCurves_) delete e;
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
                                               int32_t region) {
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
  try {
    return intersect();
  } catch (...) {
    // Whatever went wrong while choosing, building or running an intersector: no intersection.
    return false;
  }
}

bool KvGeReplayIntersectionRequest::intersectCurves(const KvGeCurve3d* first,
                                                    const KvGeCurve3d* second) {
  const KvGeCurve3d* curves[2] = {first, second};
  KvGeCurvePairIntersector intersector;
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
    record.point = first->evalPoint(record.params[0][0]);
    results_.append(record);
  }
  analytic_ = 0;
  return ok;
}

bool KvGeReplayIntersectionRequest::intersectCurves2d() {
  // Each 2D curve is embedded in the plane z = 0 with its own parameters, so the 3D curve-pair
  // intersector answers for the 2D pair, in closed form where the embedded kinds have one.
  const std::unique_ptr<KvGeCurve3d> embedded0(sides_[0].curve2d->makeEmbedded3dCurve());
  const std::unique_ptr<KvGeCurve3d> embedded1(sides_[1].curve2d->makeEmbedded3dCurve());
  if (embedded0 && embedded1) return intersectCurves(embedded0.get(), embedded1.get());
  // A kind that cannot embed itself is lifted onto the XY plane, whose (u, v) is (x, y): the
  // same points at the same parameters. Both objects are only referred to.
  KvGePlane plane;
  KvGeCurve2d* curve0 = const_cast<KvGeCurve2d*>(sides_[0].curve2d);
  KvGeCurve2d* curve1 = const_cast<KvGeCurve2d*>(sides_[1].curve2d);
  constexpr int32_t kReferBoth =
      KvGeSurfaceCurve2dTo3d::kReferCurve | KvGeSurfaceCurve2dTo3d::kReferSurface;
  const KvGeSurfaceCurve2dTo3d lifted0(curve0, &plane, kReferBoth);
  const KvGeSurfaceCurve2dTo3d lifted1(curve1, &plane, kReferBoth);
  return intersectCurves(&lifted0, &lifted1);
}

bool KvGeReplayIntersectionRequest::intersect() {
  const Side& a = sides_[0];
  const Side& b = sides_[1];
  if (a.curve2d && b.curve2d) return intersectCurves2d();
  if (a.curve3d && b.curve3d) return intersectCurves(a.curve3d, b.curve3d);
  if (a.surface && b.surface) {
    kvgeRaiseNotImplemented(u"KvGeSurfacePairIntersector::run", kSurface);
    return false;
  }
  if ((a.curve3d && b.surface) || (a.surface && b.curve3d)) {
    kvgeRaiseNotImplemented(u"KvGeGeometryIntersector::run", kSurface);
    return false;
  }
  return false;
}

void KvGeReplayIntersectionRequest::collectOwnedGeometry() {
  for (const KvGeIntersectionResultRecord& r : results_) {
    if (r.owned[0]) ownedCurves_.push_back(r.owned[0]);
    for (int32_t k = 1; k < 3; ++k)
      if (r.owned[k]) ownedParamCurves_.push_back(r.owned[k]);
  }
}

void KvGeReplayIntersectionRequest::releaseOwnedGeometry() {
  ownedCurves_.clear();
  ownedParamCurves_.clear();
}
