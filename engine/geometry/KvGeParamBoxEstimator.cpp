#include "KvGeParamBoxEstimator.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "KvGeCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeSurface.h"

namespace {

bool finitePoint(const KvGePoint3d& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

bool coneKind(int32_t kind) {
  return kind == kCylinder || kind == kCone || kind == kEllipCone || kind == kEllipCylinder;
}

}  // namespace

void KvGeParamBoxEstimator::init(const KvGeSurface& surface) {
  surface_ = &surface;
  extents_ = KvGeExtents3d();
  failed_ = false;
}

void KvGeParamBoxEstimator::addCurve(const KvGeCurve3d& curve) {
  KvGeParamInterval range;
  curve.getInterval(range);
  if (!range.isBounded()) {
    failed_ = true;
    return;
  }
  const KvGeExtents3d box = curve.calcExtents(&range);
  if (!box.isValidExtents() || !finitePoint(box.minPoint) || !finitePoint(box.maxPoint)) {
    failed_ = true;
    return;
  }
  const KvGePoint3d both[2] = {box.minPoint, box.maxPoint};
  extents_.addPoints(std::span<const KvGePoint3d>(both, 2));
}

void KvGeParamBoxEstimator::addPoints(const KvGePoint3d* points, int32_t count) {
  for (int32_t i = 0; points && i < count; ++i)
    addPoint(points[i]);
}

void KvGeParamBoxEstimator::addPoint(const KvGePoint3d& point) {
  if (!finitePoint(point)) {
    failed_ = true;
    return;
  }
  extents_.addPoints(std::span<const KvGePoint3d>(&point, 1));
}

bool KvGeParamBoxEstimator::corners(const KvGeSurface* surface, double tolerance,
                                    KvGeParamInterval& u, KvGeParamInterval& v) const {
  if (!surface) surface = surface_;
  if (!surface || failed_ || !extents_.isValidExtents()) return false;
  double uLow = HUGE_VAL, uHigh = -HUGE_VAL, vLow = HUGE_VAL, vHigh = -HUGE_VAL;
  const KvGePoint3d& lo = extents_.minPoint;
  const KvGePoint3d& hi = extents_.maxPoint;
  for (int corner = 0; corner < 8; ++corner) {
    const KvGePoint3d p((corner & 1) ? hi.x : lo.x, (corner & 2) ? hi.y : lo.y,
                        (corner & 4) ? hi.z : lo.z);
    const KvGePoint2d uv = surface->paramOf(p);
    if (!std::isfinite(uv.x) || !std::isfinite(uv.y)) return false;
    uLow = std::min(uLow, uv.x), uHigh = std::max(uHigh, uv.x);
    vLow = std::min(vLow, uv.y), vHigh = std::max(vHigh, uv.y);
  }
  const double pad = std::isfinite(tolerance) && tolerance > 0 ? tolerance : 0.0;
  u = KvGeParamInterval(uLow - pad, uHigh + pad, 1e-12);
  v = KvGeParamInterval(vLow - pad, vHigh + pad, 1e-12);
  return true;
}

bool KvGeParamBoxEstimator::computeRanges(KvGeParamInterval& u, KvGeParamInterval& v,
                                          const KvGeSurface* surface, double tolerance) const {
  // The corners are given only once every one is known, so a failure leaves the box untouched.
  return corners(surface, tolerance, u, v);
}

bool KvGeParamBoxEstimator::computeConeRange(KvGeParamInterval& range, const KvGeSurface* surface,
                                             double tolerance) const {
  const KvGeSurface* used = surface ? surface : surface_;
  if (!used || !coneKind(used->kind())) return false;
  KvGeParamInterval u, v;
  if (!corners(used, tolerance, u, v)) return false;
  range = u;
  return true;
}

void KvGeParamBoxEstimator::applyConeRange(KvGeSurface& surface, const KvGeParamInterval& range) {
  if (!coneKind(surface.kind())) return;
  // The range is in u parameters (the axial scale applied), as the envelope takes them.
  KvGeParamInterval u, v;
  surface.getEnvelope(u, v);
  surface.setEnvelope(range, v);
}
