#include "KvGeSurfSurfInt.h"

#include <utility>

#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeEntityKind.h"
#include "KvGeIntersectionEntitySupport.h"
#include "KvGeNotImplemented.h"
#include "KvGeReplayHooks.h"
#include "KvGeReplaySurfaceInt.h"
#include "KvGeSurfSurfIntImpl.h"
#include "KvGeSurface.h"
#include "KvGeSurfacesIntersector.h"

KvGeSurfSurfIntImpl::KvGeSurfSurfIntImpl(const KvGeSurfSurfIntImpl& source)
    : KvGeEntity3dImpl(source) {
  set(source.surface1_, source.surface2_, source.tolerance_);
  if (!source.computed_) return;
  computed_ = true;
  points_ = source.points_;
  surface1Params_ = source.surface1Params_;
  surface2Params_ = source.surface2Params_;
  haveOverlap_ = source.haveOverlap_;
  for (const auto& c : source.intCurve3d_) intCurve3d_.push_back(kvgeCopyIntersectionCurve(c.get()));
  for (const auto& c : source.intCurve2d1_)
    intCurve2d1_.push_back(kvgeCopyIntersectionCurve(c.get()));
  for (const auto& c : source.intCurve2d2_)
    intCurve2d2_.push_back(kvgeCopyIntersectionCurve(c.get()));
}

KvGeSurfSurfIntImpl::KvGeSurfSurfIntImpl(const KvGeSurface* surface1, const KvGeSurface* surface2,
                                         const KvGeTolerance& tol) {
  set(surface1, surface2, tol);
}

KvGeSurfSurfIntImpl::~KvGeSurfSurfIntImpl() = default;

bool KvGeSurfSurfIntImpl::isEqualTo(const KvGeEntity3dImpl& other,
                                    const KvGeTolerance& tol) const {
  if (other.kind() != kind()) return false;
  const auto& that = static_cast<const KvGeSurfSurfIntImpl&>(other);
  return kvgeSameIntersectionInput(surface1_, that.surface1_, tol) &&
         kvgeSameIntersectionInput(surface2_, that.surface2_, tol);
}

void KvGeSurfSurfIntImpl::dropResults() {
  intCurve3d_.clear();
  intCurve2d1_.clear();
  intCurve2d2_.clear();
  points_.clear();
  surface1Params_.clear();
  surface2Params_.clear();
  computed_ = false;
}

void KvGeSurfSurfIntImpl::set(const KvGeSurface* surface1, const KvGeSurface* surface2,
                              const KvGeTolerance& tol) {
  surface1_ = surface1;
  surface2_ = surface2;
  tolerance_ = tol;
  haveOverlap_ = false;
  if (computed_) dropResults();
}

namespace {

bool surfIntKeepsOwnInterval3d(const KvGeCurve3d& curve) {
  const int32_t k = curve.kind();
  return k == kLine3d || k == kRay3d || k == kPolyline3d;
}

bool surfIntKeepsOwnInterval2d(const KvGeCurve2d& curve) {
  const int32_t k = curve.kind();
  return k == kLine2d || k == kRay2d || k == kPolyline2d;
}

}  // namespace

void KvGeSurfSurfIntImpl::computeResults() const {
  if (computed_ || !surface1_ || !surface2_) return;
  KvGeReplayScope<KvGeReplaySurfSurfInt> scope("SurfSurfInt", nullptr, [&] {
    return KvGeReplaySurfSurfInt::create(surface1_, surface2_, tolerance_);
  });
  std::vector<std::unique_ptr<KvGeCurve3d>> curves3d;
  std::vector<std::unique_ptr<KvGeCurve2d>> curves2d1, curves2d2;
  KvArray<KvGePoint3d> points;
  KvArray<KvGePoint2d> params1, params2;
  bool overlap = false;
  {
    KvGeSurfacesIntersector intersector;
    intersector.setTolerance(tolerance_);
    const KvGeSurface* surfaces[2] = {surface1_, surface2_};
    for (int32_t side = 0; side < 2; ++side) {
      KvGeParamInterval u, v;
      surfaces[side]->getEnvelope(u, v);
      intersector.setSurface(side, surfaces[side], kvgeIntersectorRange(u),
                             kvgeIntersectorRange(v));
    }
    // The closed forms answer first, the general path where they do not decide. Points where
    // curves end stay results of their own: a caller counting the isolated crossings of two
    // surfaces (two equal cylinders crossing at right angles meet in two points that end
    // their four curves) must see them.
    intersector.setAnalyticCases(true);
    intersector.setGenericAlgorithm(true);
    if (!intersector.run()) kvgeErrorHandler(eGeneralModelingFailure);
    for (const KvGeSurfacesIntersection& r : intersector.results()) {
      if (r.isOverlap()) {
        overlap = true;
      } else if (r.isCurve()) {
        // Each released curve is held at once, so nothing leaks if a later step throws.
        intersector.releaseCurve3d(r.curve);
        curves3d.emplace_back(r.curve);
        if (!surfIntKeepsOwnInterval3d(*r.curve)) kvgeNarrowResultCurve(*r.curve, r.curveRange);
        KvGeCurve2d* uv[2] = {r.uvCurve0, r.uvCurve1};
        const KvGeRange* uvRange[2] = {&r.uvRange0, &r.uvRange1};
        for (int32_t side = 0; side < 2; ++side) {
          if (uv[side]) intersector.releaseCurve2d(uv[side]);
          (side == 0 ? curves2d1 : curves2d2).emplace_back(uv[side]);
          if (uv[side] && !surfIntKeepsOwnInterval2d(*uv[side]))
            kvgeNarrowResultCurve(*uv[side], *uvRange[side]);
        }
      } else {
        params1.append(r.uv0);
        params2.append(r.uv1);
        points.append(surface1_->evalPoint(r.uv0));
      }
    }
  }
  intCurve3d_ = std::move(curves3d);
  intCurve2d1_ = std::move(curves2d1);
  intCurve2d2_ = std::move(curves2d2);
  points_ = std::move(points);
  surface1Params_ = std::move(params1);
  surface2Params_ = std::move(params2);
  haveOverlap_ = overlap;
  computed_ = true;
  if (auto* op = scope.op()) {
    op->points.assign(points_.begin(), points_.end());
    op->surface1Params.assign(surface1Params_.begin(), surface1Params_.end());
    op->surface2Params.assign(surface2Params_.begin(), surface2Params_.end());
    for (const auto& c : intCurve3d_) op->addIntCurve3d(c.get());
    for (const auto& c : intCurve2d1_) op->addIntCurve2d(true, c.get());
    for (const auto& c : intCurve2d2_) op->addIntCurve2d(false, c.get());
    op->haveOverlap = haveOverlap_;
  }
  scope.end();
}

KvGeIntStatus KvGeSurfSurfIntImpl::indexStatus(int32_t index, bool wantCurve) const {
  if (!computed_) return kIntStatusNone;
  const int32_t points = points_.length();
  const int32_t total = points + static_cast<int32_t>(intCurve3d_.size());
  if (index < 0 || index >= total) return kIntStatusBadIndex;
  if ((index >= points) != wantCurve) return kIntStatusOtherDimension;
  return kIntStatusOk;
}

int32_t KvGeSurfSurfIntImpl::resultCount(KvGeIntStatus& status) const {
  computeResults();
  status = computed_ ? kIntStatusOk : kIntStatusNone;
  return computed_ ? points_.length() + static_cast<int32_t>(intCurve3d_.size()) : 0;
}

int32_t KvGeSurfSurfIntImpl::pointCount(KvGeIntStatus& status) const {
  computeResults();
  status = computed_ ? kIntStatusOk : kIntStatusNone;
  return computed_ ? points_.length() : 0;
}

int32_t KvGeSurfSurfIntImpl::curveCount(KvGeIntStatus& status) const {
  computeResults();
  status = computed_ ? kIntStatusOk : kIntStatusNone;
  return computed_ ? static_cast<int32_t>(intCurve3d_.size()) : 0;
}

KvGeCurve3d* KvGeSurfSurfIntImpl::takeIntCurve3d(int32_t index, bool, KvGeIntStatus& status) {
  computeResults();
  status = indexStatus(index, true);
  if (status != kIntStatusOk) return nullptr;
  auto& held = intCurve3d_[static_cast<size_t>(index - points_.length())];
  if (!held) status = kIntStatusNone;
  return held.release();
}

KvGeCurve2d* KvGeSurfSurfIntImpl::takeIntCurve2d(int32_t index, bool, bool onSurface1,
                                                 KvGeIntStatus& status) {
  computeResults();
  status = indexStatus(index, true);
  if (status != kIntStatusOk) return nullptr;
  auto& list = onSurface1 ? intCurve2d1_ : intCurve2d2_;
  auto& held = list[static_cast<size_t>(index - points_.length())];
  if (!held) status = kIntStatusNone;
  return held.release();
}

const KvGeCurve3d* KvGeSurfSurfIntImpl::intCurve3dAt(int32_t index) const {
  computeResults();
  if (indexStatus(index, true) != kIntStatusOk) return nullptr;
  return intCurve3d_[static_cast<size_t>(index - points_.length())].get();
}

KvGePoint3d KvGeSurfSurfIntImpl::pointAt(int32_t index, KvGeIntStatus& status) const {
  computeResults();
  status = indexStatus(index, false);
  return status == kIntStatusOk ? points_[index] : KvGePoint3d(0.0, 0.0, 0.0);
}

void KvGeSurfSurfIntImpl::pointParamsAt(int32_t index, KvGePoint2d& uv1, KvGePoint2d& uv2,
                                        KvGeIntStatus& status) const {
  computeResults();
  status = indexStatus(index, false);
  if (status != kIntStatusOk) return;
  uv1 = surface1Params_[index];
  uv2 = surface2Params_[index];
}

bool KvGeSurfSurfIntImpl::getIntConfigs(int32_t, int32_t&, int32_t&) const {
  kvgeRaiseNotImplemented(u"KvGeSurfSurfIntImpl::getIntConfigs", kind());
  return false;
}

int32_t KvGeSurfSurfIntImpl::dimensionAt(int32_t index, KvGeIntStatus& status) const {
  computeResults();
  if (!computed_) {
    status = kIntStatusNone;
    return 0;
  }
  if (index < 0 || index >= points_.length() + static_cast<int32_t>(intCurve3d_.size())) {
    status = kIntStatusBadIndex;
    return 0;
  }
  status = kIntStatusOk;
  return index < points_.length() ? 0 : 1;
}

int32_t KvGeSurfSurfIntImpl::getType(int32_t) const {
  kvgeRaiseNotImplemented(u"KvGeSurfSurfIntImpl::getType", kind());
  return 0;
}

bool KvGeSurfSurfIntImpl::haveOverlap(KvGeIntStatus& status) const {
  computeResults();
  status = computed_ ? kIntStatusOk : kIntStatusNone;
  return computed_ && haveOverlap_;
}

// The public class.

KvGeSurfSurfInt::KvGeSurfSurfInt(const KvGeSurface& surface1, const KvGeSurface& surface2,
                                 const KvGeTolerance& tol)
    : KvGeEntity3d(new KvGeSurfSurfIntImpl(&surface1, &surface2, tol)) {}

KvGeSurfSurfInt::KvGeSurfSurfInt(const KvGeSurfSurfInt& other)
    : KvGeEntity3d(
          new KvGeSurfSurfIntImpl(implAs<KvGeSurfSurfIntImpl>(other, kSurfaceSurfaceInt))) {}

KvGeSurfSurfInt& KvGeSurfSurfInt::operator=(const KvGeSurfSurfInt& other) {
  KvGeEntity3d::operator=(other);
  return *this;
}

KvGeSurfSurfIntImpl& KvGeSurfSurfInt::impl() const {
  return implAs<KvGeSurfSurfIntImpl>(*this, kSurfaceSurfaceInt);
}

namespace {

template <class F>
auto withStatus(int32_t& status, F&& f) {
  KvGeIntStatus s = kIntStatusNone;
  auto result = f(s);
  status = s;
  return result;
}

}  // namespace

void KvGeSurfSurfInt::set(const KvGeSurface& surface1, const KvGeSurface& surface2,
                          const KvGeTolerance& tol) {
  impl().set(&surface1, &surface2, tol);
}

const KvGeSurface* KvGeSurfSurfInt::surface1() const { return impl().surface1(); }
const KvGeSurface* KvGeSurfSurfInt::surface2() const { return impl().surface2(); }
KvGeTolerance KvGeSurfSurfInt::tolerance() const { return impl().tolerance(); }

int32_t KvGeSurfSurfInt::numResults(int32_t& status) const {
  return withStatus(status, [&](KvGeIntStatus& s) { return impl().resultCount(s); });
}

int32_t KvGeSurfSurfInt::pointCount(int32_t& status) const {
  return withStatus(status, [&](KvGeIntStatus& s) { return impl().pointCount(s); });
}

int32_t KvGeSurfSurfInt::curveCount(int32_t& status) const {
  return withStatus(status, [&](KvGeIntStatus& s) { return impl().curveCount(s); });
}

int32_t KvGeSurfSurfInt::resultType(int32_t index, int32_t& status) const {
  return withStatus(status,
                    [&](KvGeIntStatus& s) { return impl().dimensionAt(index, s); });
}

KvGePoint3d KvGeSurfSurfInt::pointAt(int32_t index, int32_t& status) const {
  return withStatus(status,
                    [&](KvGeIntStatus& s) { return impl().pointAt(index, s); });
}

void KvGeSurfSurfInt::pointParamsAt(int32_t index, KvGePoint2d& uv1, KvGePoint2d& uv2,
                                    int32_t& status) const {
  KvGeIntStatus s = kIntStatusNone;
  impl().pointParamsAt(index, uv1, uv2, s);
  status = s;
}

bool KvGeSurfSurfInt::haveOverlap(int32_t& status) const {
  return withStatus(status, [&](KvGeIntStatus& s) { return impl().haveOverlap(s); });
}

KvGeCurve3d* KvGeSurfSurfInt::intersectCurve(int32_t index, int32_t& status) const {
  KvGeIntStatus s = kIntStatusNone;
  KvGeSurfSurfIntImpl& entity = impl();
  (void)entity.dimensionAt(index, s);
  status = s;
  if (s != kIntStatusOk) return nullptr;
  const KvGeCurve3d* held = entity.intCurve3dAt(index);
  if (!held) {
    // A point, or a curve handed over already.
    status = index < entity.pointCount(s) ? kOtherDimension : kNotComputed;
    return nullptr;
  }
  return held->copyCurve().release();
}

KvGeCurve3d* KvGeSurfSurfInt::takeIntCurve3d(int32_t index, int32_t& status) {
  return withStatus(status, [&](KvGeIntStatus& s) {
    return impl().takeIntCurve3d(index, false, s);
  });
}

KvGeCurve2d* KvGeSurfSurfInt::takeIntCurve2d(int32_t index, bool onSurface1, int32_t& status) {
  return withStatus(status, [&](KvGeIntStatus& s) {
    return impl().takeIntCurve2d(index, false, onSurface1, s);
  });
}
