#include "KvGeCurveSurfInt.h"

#include <utility>

#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurveSurfIntImpl.h"
#include "KvGeEntityKind.h"
#include "KvGeGeometryIntersector.h"
#include "KvGeIntersectionEntitySupport.h"
#include "KvGeReplayHooks.h"
#include "KvGeReplaySurfaceInt.h"
#include "KvGeSurface.h"

KvGeCurveSurfIntImpl::KvGeCurveSurfIntImpl(const KvGeCurveSurfIntImpl& source)
    : KvGeEntity3dImpl(source) {
  set(source.curve_, source.surface_, source.tolerance_);
  if (!source.computed_) return;
  computed_ = true;
  points_ = source.points_;
  curveParams_ = source.curveParams_;
  surfaceParams_ = source.surfaceParams_;
  overlapCurveInterval_ = source.overlapCurveInterval_;
  for (const auto& c : source.overlapCurve2d_)
    overlapCurve2d_.push_back(kvgeCopyIntersectionCurve(c.get()));
}

KvGeCurveSurfIntImpl::KvGeCurveSurfIntImpl(const KvGeCurve3d* curve, const KvGeSurface* surface,
                                           const KvGeTolerance& tol) {
  set(curve, surface, tol);
}

KvGeCurveSurfIntImpl::~KvGeCurveSurfIntImpl() = default;

bool KvGeCurveSurfIntImpl::isEqualTo(const KvGeEntity3dImpl& other,
                                     const KvGeTolerance& tol) const {
  if (other.kind() != kind()) return false;
  const auto& that = static_cast<const KvGeCurveSurfIntImpl&>(other);
  return kvgeSameIntersectionInput(curve_, that.curve_, tol) &&
         kvgeSameIntersectionInput(surface_, that.surface_, tol);
}

void KvGeCurveSurfIntImpl::dropResults() {
  points_.clear();
  curveParams_.clear();
  surfaceParams_.clear();
  overlapCurveInterval_.clear();
  overlapCurve2d_.clear();
  computed_ = false;
}

void KvGeCurveSurfIntImpl::set(const KvGeCurve3d* curve, const KvGeSurface* surface,
                               const KvGeTolerance& tol) {
  curve_ = curve;
  surface_ = surface;
  tolerance_ = tol;
  if (computed_) dropResults();
}

void KvGeCurveSurfIntImpl::computeResults() const {
  if (computed_ || !curve_ || !surface_) return;
  KvGeReplayScope<KvGeReplayCurveSurfInt> scope("CurveSurfInt", nullptr, [&] {
    return KvGeReplayCurveSurfInt::create(curve_, surface_, tolerance_);
  });
  KvArray<KvGePoint3d> points;
  KvArray<double> params;
  KvArray<KvGePoint2d> uvs;
  KvArray<KvGeParamInterval> overlaps;
  std::vector<std::unique_ptr<KvGeCurve2d>> uvCurves;
  {
    KvGeGeometryIntersector intersector;
    intersector.setTolerance(tolerance_);
    KvGeParamInterval u, v, t;
    surface_->getEnvelope(u, v);
    intersector.setSurface(surface_, kvgeIntersectorRange(u), kvgeIntersectorRange(v), nullptr);
    curve_->getInterval(t);
    intersector.setCurve(curve_, kvgeIntersectorRange(t), false);
    // A point where an overlap ends belongs to the overlap.
    intersector.setSkipEndPointsFromResult(true);
    if (!runIntersector(intersector)) kvgeErrorHandler(eGeneralModelingFailure);
    for (const KvGeCurveSurfaceIntersection& r : intersector.results()) {
      if (r.isOverlap()) {
        overlaps.append(kvgeIntervalFromRange(r.range));
        // Held at once, so nothing leaks if a later step throws.
        intersector.releaseUvCurve(r.uvCurve);
        uvCurves.emplace_back(r.uvCurve);
        if (r.uvCurve->kind() != kLine2d) kvgeNarrowResultCurve(*r.uvCurve, r.uvRange);
      } else {
        params.append(r.param);
        uvs.append(r.uv);
        points.append(curve_->evalPoint(r.param));
      }
    }
  }
  points_ = std::move(points);
  curveParams_ = std::move(params);
  surfaceParams_ = std::move(uvs);
  overlapCurveInterval_ = std::move(overlaps);
  overlapCurve2d_ = std::move(uvCurves);
  computed_ = true;
  if (auto* op = scope.op()) {
    op->points.assign(points_.begin(), points_.end());
    op->curveParams.assign(curveParams_.begin(), curveParams_.end());
    op->surfaceParams.assign(surfaceParams_.begin(), surfaceParams_.end());
    op->overlapCurveInterval.assign(overlapCurveInterval_.begin(), overlapCurveInterval_.end());
    for (const auto& c : overlapCurve2d_) op->addOverlapCurve2d(c.get());
  }
  scope.end();
}

bool KvGeCurveSurfIntImpl::runIntersector(KvGeGeometryIntersector& intersector) const {
  return intersector.run();
}

KvGeIntStatus KvGeCurveSurfIntImpl::indexStatus(int32_t index, bool wantOverlap) const {
  if (!computed_) return kIntStatusNone;
  const int32_t points = points_.length();
  if (index < 0 || index >= points + overlapCurveInterval_.length()) return kIntStatusBadIndex;
  if ((index >= points) != wantOverlap) return kIntStatusOtherDimension;
  return kIntStatusOk;
}

int32_t KvGeCurveSurfIntImpl::pointCount(KvGeIntStatus& status) const {
  computeResults();
  status = computed_ ? kIntStatusOk : kIntStatusNone;
  return computed_ ? points_.length() : 0;
}

int32_t KvGeCurveSurfIntImpl::overlapRangeCount(KvGeIntStatus& status) const {
  computeResults();
  status = computed_ ? kIntStatusOk : kIntStatusNone;
  return computed_ ? overlapCurveInterval_.length() : 0;
}

KvGePoint3d KvGeCurveSurfIntImpl::pointAt(int32_t index, KvGeIntStatus& status) const {
  computeResults();
  status = indexStatus(index, false);
  return status == kIntStatusOk ? points_[index] : KvGePoint3d(0.0, 0.0, 0.0);
}

void KvGeCurveSurfIntImpl::paramsAt(int32_t index, double& curveParam, KvGePoint2d& uv,
                                    KvGeIntStatus& status) const {
  computeResults();
  status = indexStatus(index, false);
  if (status != kIntStatusOk) return;
  curveParam = curveParams_[index];
  uv = surfaceParams_[index];
}

void KvGeCurveSurfIntImpl::overlapRangeAt(int32_t index, KvGeParamInterval& range,
                                          KvGeIntStatus& status) const {
  computeResults();
  status = indexStatus(index, true);
  if (status == kIntStatusOk) range = overlapCurveInterval_[index - points_.length()];
}

KvGeCurve2d* KvGeCurveSurfIntImpl::takeOverlapCurve2d(int32_t index, bool,
                                                      KvGeIntStatus& status) {
  computeResults();
  status = indexStatus(index, true);
  if (status != kIntStatusOk) return nullptr;
  auto& held = overlapCurve2d_[static_cast<size_t>(index - points_.length())];
  if (!held) status = kIntStatusNone;
  return held.release();
}

// The public class.

KvGeCurveSurfInt::KvGeCurveSurfInt(const KvGeCurve3d& curve, const KvGeSurface& surface,
                                   const KvGeTolerance& tol)
    : KvGeEntity3d(new KvGeCurveSurfIntImpl(&curve, &surface, tol)) {}

KvGeCurveSurfInt::KvGeCurveSurfInt(const KvGeCurveSurfInt& other)
    : KvGeEntity3d(
          new KvGeCurveSurfIntImpl(implAs<KvGeCurveSurfIntImpl>(other, kCurveSurfaceInt))) {}

KvGeCurveSurfInt& KvGeCurveSurfInt::operator=(const KvGeCurveSurfInt& other) {
  KvGeEntity3d::operator=(other);
  return *this;
}

KvGeCurveSurfIntImpl& KvGeCurveSurfInt::impl() const {
  return implAs<KvGeCurveSurfIntImpl>(*this, kCurveSurfaceInt);
}

void KvGeCurveSurfInt::set(const KvGeCurve3d& curve, const KvGeSurface& surface,
                           const KvGeTolerance& tol) {
  impl().set(&curve, &surface, tol);
}

const KvGeCurve3d* KvGeCurveSurfInt::curve() const { return impl().curve(); }
const KvGeSurface* KvGeCurveSurfInt::surface() const { return impl().surface(); }
KvGeTolerance KvGeCurveSurfInt::tolerance() const { return impl().tolerance(); }

int32_t KvGeCurveSurfInt::pointCount(int32_t& status) const {
  KvGeIntStatus s = kIntStatusNone;
  const int32_t n = impl().pointCount(s);
  status = s;
  return n;
}

KvGePoint3d KvGeCurveSurfInt::pointAt(int32_t index, int32_t& status) const {
  KvGeIntStatus s = kIntStatusNone;
  const KvGePoint3d p = impl().pointAt(index, s);
  status = s;
  return p;
}

void KvGeCurveSurfInt::paramsAt(int32_t index, double& curveParam, KvGePoint2d& surfaceParams,
                                int32_t& status) const {
  KvGeIntStatus s = kIntStatusNone;
  impl().paramsAt(index, curveParam, surfaceParams, s);
  status = s;
}

int32_t KvGeCurveSurfInt::overlapCount(int32_t& status) const {
  KvGeIntStatus s = kIntStatusNone;
  const int32_t n = impl().overlapRangeCount(s);
  status = s;
  return n;
}

KvGeParamInterval KvGeCurveSurfInt::overlapRangeAt(int32_t index, int32_t& status) const {
  KvGeIntStatus s = kIntStatusNone;
  KvGeParamInterval range;
  impl().overlapRangeAt(index, range, s);
  status = s;
  return range;
}

KvGeCurve3d* KvGeCurveSurfInt::overlapCurveAt(int32_t index, int32_t& status) const {
  const KvGeParamInterval range = overlapRangeAt(index, status);
  if (status != kOk) return nullptr;
  // The piece of the curve over the overlap: its own copy, cut to the range.
  std::unique_ptr<KvGeCurve3d> piece = impl().curve()->copyCurve();
  if (!piece || !piece->setInterval(range)) {
    status = kNotComputed;
    return nullptr;
  }
  return piece.release();
}

KvGeCurve2d* KvGeCurveSurfInt::takeOverlapCurve2d(int32_t index, int32_t& status) {
  KvGeIntStatus s = kIntStatusNone;
  KvGeCurve2d* curve = impl().takeOverlapCurve2d(index, false, s);
  status = s;
  return curve;
}
