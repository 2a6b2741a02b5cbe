#include <algorithm>
#include <utility>

#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeRegion.h"
#include "KvGeReplayIntersectionRequest.h"
#include "KvGeReplayOperators.h"
#include "KvGeSurface.h"

namespace {

// A {lower, upper} pair of the intervals: an open end as -1e100 / 1e100.
void geReplayPairOf(const KvGeParamInterval& interval, double pair[2]) {
  pair[0] = interval.boundedBelow ? interval.lowerBound : -1e100;
  pair[1] = interval.boundedAbove ? interval.upperBound : 1e100;
}

}  // namespace

KvGeReplayGeometryIntersector::KvGeReplayGeometryIntersector(
    const KvGeIntersectorSettings& settings)
    : settings(settings) {}

KvGeReplayGeometryIntersector::~KvGeReplayGeometryIntersector() = default;

KvGeReplayGeometryIntersector* KvGeReplayGeometryIntersector::create(
    const KvGeIntersectorSettings& settings) {
  return new KvGeReplayGeometryIntersector(settings);
}

KvString KvGeReplayGeometryIntersector::name() const { return KvString(u"Intersections"); }

KvReplay::Verdict KvGeReplayGeometryIntersector::validate() { return {true, KvString()}; }

bool KvGeReplayGeometryIntersector::isCurveSide(int32_t side) const {
  return curve2d[side & 1].get() || curve3d[side & 1].get();
}

bool KvGeReplayGeometryIntersector::isSurfaceSide(int32_t side) const {
  return surface[side & 1].get() != nullptr;
}

void KvGeReplayGeometryIntersector::clearSide(int32_t side) {
  const int32_t i = side & 1;
  curve2d[i].reset(nullptr, false);
  curve3d[i].reset(nullptr, false);
  surface[i].reset(nullptr, false);
  region[i] = nullptr;
  ownedRegions[i].reset();
  ignoreDomain[i] = false;
  domain[i] = KvGeUvBox();
}

void KvGeReplayGeometryIntersector::setResults(const KvArray<KvGeIntersectionRecord>& records,
                                               bool takeOwnership) {
  results = records;
  if (!takeOwnership) return;
  const auto take = [](auto& owned, auto* curve) {
    if (!curve) return;
    for (const auto& held : owned)
      if (held.get() == curve) return;
    owned.emplace_back(curve);
  };
  for (const KvGeIntersectionRecord& r : records) {
    take(ownedCurves3d, r.curve);
    take(ownedCurves2d, r.curve1);
    take(ownedCurves2d, r.curve2);
  }
}

void KvGeReplayGeometryIntersector::run() {
  KvGeReplayIntersectionRequest request;
  request.setSettings(settings);
  for (int32_t i = 0; i < 2; ++i) {
    double u[2], v[2];
    geReplayPairOf(domain[i].u, u);
    geReplayPairOf(domain[i].v, v);
    if (curve2d[i].get())
      request.setCurve2d(i, curve2d[i].get(), u, ignoreDomain[i]);
    else if (curve3d[i].get())
      request.setCurve3d(i, curve3d[i].get(), u, ignoreDomain[i]);
    else if (surface[i].get())
      request.setSurface(i, surface[i].get(), u, v, region[i]);
  }
  success = request.run();
  isAnalytic = request.analytic() != 0;
  // The curves of the earlier results go with them.
  ownedCurves3d.clear();
  ownedCurves2d.clear();
  setResults(request.records(), true);
  request.releaseCurves();
}
