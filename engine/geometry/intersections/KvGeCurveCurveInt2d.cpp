#include "KvGeCurveCurveInt2d.h"

#include <cmath>

#include "KvGeCurve2d.h"
#include "KvGeCurveCurveInt2dImpl.h"
#include "KvGeCurvePairIntersector2d.h"
#include "KvGeNotImplemented.h"
#include "KvGePointOnCurve2d.h"
#include "KvGeReplayCurveCurveInt.h"
#include "KvGeReplayHooks.h"

namespace {

// Two curves of two entities: the same object, or equal public curves at tol.
bool sameCurve2d(const KvGeCurve2d* a, const KvGeCurve2d* b, const KvGeTolerance& tol) {
  if (a == b) return true;
  if (!a || !b) return false;
  return a->isEqualTo(*b, tol);
}

// Bounds compared as stored, whatever the bounded flags say.
bool sameBounds(const KvGeParamInterval& a, const KvGeParamInterval& b) {
  return std::fabs(a.lowerBound - b.lowerBound) <= 1e-10 &&
         std::fabs(a.upperBound - b.upperBound) <= 1e-10;
}

}  // namespace

KvGeCurveCurveInt2dImpl::KvGeCurveCurveInt2dImpl(const KvGeCurveCurveInt2dImpl& source)
    : KvGeEntity2dImpl(source) {
  cache_.copyFrom(source.cache_);
}

KvGeCurveCurveInt2dImpl::KvGeCurveCurveInt2dImpl(const KvGeCurve2d* curve1,
                                                 const KvGeCurve2d* curve2,
                                                 const KvGeParamInterval& range1,
                                                 const KvGeParamInterval& range2,
                                                 const KvGeTolerance& tol) {
  set(curve1, curve2, range1, range2, tol);
}

KvGeCurveCurveInt2dImpl::KvGeCurveCurveInt2dImpl(const KvGeCurve2d* curve1,
                                                 const KvGeCurve2d* curve2,
                                                 const KvGeTolerance& tol) {
  set(curve1, curve2, tol);
}

bool KvGeCurveCurveInt2dImpl::isEqualTo(const KvGeEntity2dImpl& other,
                                        const KvGeTolerance& tol) const {
  if (other.kind() != kind()) return false;
  const auto& that = static_cast<const KvGeCurveCurveInt2dImpl&>(other);
  if (!sameCurve2d(cache_.curve1, that.cache_.curve1, tol) ||
      !sameCurve2d(cache_.curve2, that.cache_.curve2, tol))
    return false;
  return sameBounds(cache_.range1, that.cache_.range1) &&
         sameBounds(cache_.range2, that.cache_.range2);
}

void KvGeCurveCurveInt2dImpl::getRanges(KvGeParamInterval& range1,
                                        KvGeParamInterval& range2) const {
  range1 = cache_.range1;
  range2 = cache_.range2;
}

void KvGeCurveCurveInt2dImpl::computeResults() const {
  cache_.compute<KvGeCurvePairIntersector2d, KvGeReplayScope<KvGeReplayCurveCurveInt2d>>(
      "CurveCurveInt2d", [&] {
        return KvGeReplayCurveCurveInt2d::create(cache_.curve1, cache_.curve2, cache_.range1,
                                                 cache_.range2, cache_.tolerance);
      });
}

int32_t KvGeCurveCurveInt2dImpl::pointCount() const {
  computeResults();
  return cache_.pointCount();
}

KvGePoint2d KvGeCurveCurveInt2dImpl::pointAt(int32_t index) const {
  computeResults();
  const Cache::PointRecord* record = cache_.pointRecord(index);
  return record ? record->point : KvGePoint2d(0.0, 0.0);
}

void KvGeCurveCurveInt2dImpl::paramsAt(int32_t index, double& param1, double& param2) const {
  computeResults();
  if (const Cache::PointRecord* record = cache_.pointRecord(index)) {
    param1 = record->param1;
    param2 = record->param2;
  }
}

void KvGeCurveCurveInt2dImpl::pointOnCurve1At(int32_t index, KvGePointOnCurve2d& point) const {
  computeResults();
  if (const Cache::PointRecord* record = cache_.pointRecord(index)) {
    point.setCurve(*cache_.curve1);
    point.setParameter(record->param1);
  }
}

void KvGeCurveCurveInt2dImpl::pointOnCurve2At(int32_t index, KvGePointOnCurve2d& point) const {
  computeResults();
  if (const Cache::PointRecord* record = cache_.pointRecord(index)) {
    point.setCurve(*cache_.curve2);
    point.setParameter(record->param2);
  }
}

bool KvGeCurveCurveInt2dImpl::getIntConfigs(int32_t, int32_t&, int32_t&) const {
  kvgeRaiseNotImplemented(u"KvGeCurveCurveInt2dImpl::getIntConfigs", kind());
  return false;
}

bool KvGeCurveCurveInt2dImpl::isTangential(int32_t) const {
  kvgeRaiseNotImplemented(u"KvGeCurveCurveInt2dImpl::isTangential", kind());
  return false;
}

bool KvGeCurveCurveInt2dImpl::isTransversal(int32_t) const {
  kvgeRaiseNotImplemented(u"KvGeCurveCurveInt2dImpl::isTransversal", kind());
  return false;
}

double KvGeCurveCurveInt2dImpl::pointTolerance(int32_t) const {
  return cache_.tolerance.equalPoint;
}

int32_t KvGeCurveCurveInt2dImpl::overlapRangeCount() const {
  computeResults();
  return cache_.overlapCount();
}

bool KvGeCurveCurveInt2dImpl::overlapDirection(int32_t) const {
  kvgeRaiseNotImplemented(u"KvGeCurveCurveInt2dImpl::overlapDirection", kind());
  return false;
}

void KvGeCurveCurveInt2dImpl::overlapRangesAt(int32_t index, KvGeParamInterval& range1,
                                              KvGeParamInterval& range2) const {
  computeResults();
  if (!cache_.validIndex(index, cache_.overlapCount())) return;
  range1 = cache_.overlapCurve1Interval[index];
  range2 = cache_.overlapCurve2Interval[index];
}

void KvGeCurveCurveInt2dImpl::set(const KvGeCurve2d* curve1, const KvGeCurve2d* curve2,
                                  const KvGeParamInterval& range1, const KvGeParamInterval& range2,
                                  const KvGeTolerance& tol) {
  cache_.set(curve1, curve2, range1, range2, tol);
}

void KvGeCurveCurveInt2dImpl::set(const KvGeCurve2d* curve1, const KvGeCurve2d* curve2,
                                  const KvGeTolerance& tol) {
  cache_.setWholeCurves(curve1, curve2, tol);
}

// --- the public entity --------------------------------------------------------------------------

KvGeCurveCurveInt2d::KvGeCurveCurveInt2d(const KvGeCurve2d& curve1, const KvGeCurve2d& curve2,
                                         const KvGeTolerance& tol)
    : KvGeEntity2d(new KvGeCurveCurveInt2dImpl(&curve1, &curve2, tol)) {}

KvGeCurveCurveInt2d::KvGeCurveCurveInt2d(const KvGeCurve2d& curve1, const KvGeCurve2d& curve2,
                                         const KvGeParamInterval& range1,
                                         const KvGeParamInterval& range2, const KvGeTolerance& tol)
    : KvGeEntity2d(new KvGeCurveCurveInt2dImpl(&curve1, &curve2, range1, range2, tol)) {}

KvGeCurveCurveInt2d::KvGeCurveCurveInt2d(const KvGeCurveCurveInt2d& other)
    : KvGeEntity2d(
          new KvGeCurveCurveInt2dImpl(implAs<KvGeCurveCurveInt2dImpl>(other, kCurveCurveInt2d))) {}

KvGeCurveCurveInt2d& KvGeCurveCurveInt2d::operator=(const KvGeCurveCurveInt2d& other) {
  KvGeEntity2d::operator=(other);
  return *this;
}

const KvGeCurve2d* KvGeCurveCurveInt2d::curve1() const {
  return implAs<KvGeCurveCurveInt2dImpl>(*this, kCurveCurveInt2d).curve1();
}

const KvGeCurve2d* KvGeCurveCurveInt2d::curve2() const {
  return implAs<KvGeCurveCurveInt2dImpl>(*this, kCurveCurveInt2d).curve2();
}

void KvGeCurveCurveInt2d::getRanges(KvGeParamInterval& range1, KvGeParamInterval& range2) const {
  implAs<KvGeCurveCurveInt2dImpl>(*this, kCurveCurveInt2d).getRanges(range1, range2);
}

KvGeTolerance KvGeCurveCurveInt2d::tolerance() const {
  return implAs<KvGeCurveCurveInt2dImpl>(*this, kCurveCurveInt2d).tolerance();
}

int32_t KvGeCurveCurveInt2d::pointCount() const {
  return implAs<KvGeCurveCurveInt2dImpl>(*this, kCurveCurveInt2d).pointCount();
}

KvGePoint2d KvGeCurveCurveInt2d::pointAt(int32_t index) const {
  return implAs<KvGeCurveCurveInt2dImpl>(*this, kCurveCurveInt2d).pointAt(index);
}

void KvGeCurveCurveInt2d::paramsAt(int32_t index, double& param1, double& param2) const {
  implAs<KvGeCurveCurveInt2dImpl>(*this, kCurveCurveInt2d).paramsAt(index, param1, param2);
}

void KvGeCurveCurveInt2d::pointOnCurve1At(int32_t index, KvGePointOnCurve2d& point) const {
  implAs<KvGeCurveCurveInt2dImpl>(*this, kCurveCurveInt2d).pointOnCurve1At(index, point);
}

void KvGeCurveCurveInt2d::pointOnCurve2At(int32_t index, KvGePointOnCurve2d& point) const {
  implAs<KvGeCurveCurveInt2dImpl>(*this, kCurveCurveInt2d).pointOnCurve2At(index, point);
}

double KvGeCurveCurveInt2d::pointTolerance(int32_t index) const {
  return implAs<KvGeCurveCurveInt2dImpl>(*this, kCurveCurveInt2d).pointTolerance(index);
}

int32_t KvGeCurveCurveInt2d::overlapRangeCount() const {
  return implAs<KvGeCurveCurveInt2dImpl>(*this, kCurveCurveInt2d).overlapRangeCount();
}

void KvGeCurveCurveInt2d::overlapRangesAt(int32_t index, KvGeParamInterval& range1,
                                          KvGeParamInterval& range2) const {
  implAs<KvGeCurveCurveInt2dImpl>(*this, kCurveCurveInt2d).overlapRangesAt(index, range1, range2);
}

KvGeCurveCurveInt2d& KvGeCurveCurveInt2d::swapCurves() {
  implAs<KvGeCurveCurveInt2dImpl>(*this, kCurveCurveInt2d).swapCurves();
  return *this;
}

KvGeCurveCurveInt2d& KvGeCurveCurveInt2d::sortPointsByParam1() {
  implAs<KvGeCurveCurveInt2dImpl>(*this, kCurveCurveInt2d).sortPointsByParam1();
  return *this;
}

KvGeCurveCurveInt2d& KvGeCurveCurveInt2d::sortPointsByParam2() {
  implAs<KvGeCurveCurveInt2dImpl>(*this, kCurveCurveInt2d).sortPointsByParam2();
  return *this;
}

KvGeCurveCurveInt2d& KvGeCurveCurveInt2d::set(const KvGeCurve2d& curve1, const KvGeCurve2d& curve2,
                                              const KvGeTolerance& tol) {
  implAs<KvGeCurveCurveInt2dImpl>(*this, kCurveCurveInt2d).set(&curve1, &curve2, tol);
  return *this;
}

KvGeCurveCurveInt2d& KvGeCurveCurveInt2d::set(const KvGeCurve2d& curve1, const KvGeCurve2d& curve2,
                                              const KvGeParamInterval& range1,
                                              const KvGeParamInterval& range2,
                                              const KvGeTolerance& tol) {
  implAs<KvGeCurveCurveInt2dImpl>(*this, kCurveCurveInt2d)
      .set(&curve1, &curve2, range1, range2, tol);
  return *this;
}
