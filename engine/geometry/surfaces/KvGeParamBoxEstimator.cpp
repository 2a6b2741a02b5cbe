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

// A cylinder's or cone's u runs along its axis at a fixed rate: the rulings at v = 0 and v = pi
// move outward oppositely, so half their sum is the axial step per unit of u, and the centre of
// the section at u = 0 lies midway between their feet. The u of a point is then that of its
// height. Corners of the extents stand off a cone, and their nearest cone points lie far from the
// boundary's heights, so they are measured by height instead. False where the surface gives no
// such step.
bool axialRange(const KvGeSurface& surface, const KvGeExtents3d& box, double pad,
                KvGeParamInterval& u) {
  constexpr double pi = 3.141592653589793;
  const KvGePoint3d foot0 = surface.evalPoint(KvGePoint2d(0, 0));
  const KvGePoint3d footPi = surface.evalPoint(KvGePoint2d(0, pi));
  const KvGeVector3d step = ((surface.evalPoint(KvGePoint2d(1, 0)) - foot0) +
                             (surface.evalPoint(KvGePoint2d(1, pi)) - footPi)) * 0.5;
  const double step2 = step.dotProduct(step);
  if (!(step2 > 1e-20) || !std::isfinite(step2) || !finitePoint(foot0) || !finitePoint(footPi))
    return false;
  const KvGePoint3d centre = foot0 + (footPi - foot0) * 0.5;
  double low = HUGE_VAL, high = -HUGE_VAL;
  for (int corner = 0; corner < 8; ++corner) {
    const KvGePoint3d p((corner & 1) ? box.maxPoint.x : box.minPoint.x,
                        (corner & 2) ? box.maxPoint.y : box.minPoint.y,
                        (corner & 4) ? box.maxPoint.z : box.minPoint.z);
    const double at = (p - centre).dotProduct(step) / step2;
    if (!std::isfinite(at)) return false;
    low = std::min(low, at);
    high = std::max(high, at);
  }
  u = KvGeParamInterval(low - pad, high + pad, 1e-12);
  return true;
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
  if (!failed_ && extents_.isValidExtents() &&
      axialRange(*used, extents_, std::isfinite(tolerance) && tolerance > 0 ? tolerance : 0.0,
                 range))
    return true;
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
