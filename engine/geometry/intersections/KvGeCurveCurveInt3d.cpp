#include "KvGeCurveCurveInt3d.h"

#include <cmath>

#include "KvGeCurve3d.h"
#include "KvGeCurveCurveInt3dImpl.h"
#include "KvGeCurvePairIntersector.h"
#include "KvGeNotImplemented.h"
#include "KvGePointOnCurve3d.h"
#include "KvGeReplayCurveCurveInt.h"
#include "KvGeReplayHooks.h"

namespace {

// Two curves of two entities: the same object, or equal public curves at tol.
bool sameCurve3d(const KvGeCurve3d* a, const KvGeCurve3d* b, const KvGeTolerance& tol) {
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

KvGeCurveCurveInt3dImpl::KvGeCurveCurveInt3dImpl(const KvGeCurveCurveInt3dImpl& source)
    : KvGeEntity3dImpl(source) {
  cache_.copyFrom(source.cache_);
  planeNormal_ = source.planeNormal_;
}

KvGeCurveCurveInt3dImpl::KvGeCurveCurveInt3dImpl(
    const KvGeCurve3d* curve1, const KvGeCurve3d* curve2, const KvGeParamInterval& range1,
    const KvGeParamInterval& range2, const KvGeVector3d& planeNormal, const KvGeTolerance& tol) {
  set(curve1, curve2, range1, range2, planeNormal, tol);
}

KvGeCurveCurveInt3dImpl::KvGeCurveCurveInt3dImpl(const KvGeCurve3d* curve1,
                                                 const KvGeCurve3d* curve2,
                                                 const KvGeVector3d& planeNormal,
                                                 const KvGeTolerance& tol) {
  set(curve1, curve2, planeNormal, tol);
}

bool KvGeCurveCurveInt3dImpl::isEqualTo(const KvGeEntity3dImpl& other,
                                        const KvGeTolerance& tol) const {
  if (other.kind() != kind()) return false;
  const auto& that = static_cast<const KvGeCurveCurveInt3dImpl&>(other);
  if (!sameCurve3d(cache_.curve1, that.cache_.curve1, tol) ||
      !sameCurve3d(cache_.curve2, that.cache_.curve2, tol))
    return false;
  // Both ranges count: two entities over different stretches of curve 2 answer differently.
  if (!sameBounds(cache_.range1, that.cache_.range1) ||
      !sameBounds(cache_.range2, that.cache_.range2))
    return false;
  const KvGeVector3d& a = planeNormal_;
  const KvGeVector3d& b = that.planeNormal_;
  return std::fabs(a.x - b.x) <= tol.equalVector && std::fabs(a.y - b.y) <= tol.equalVector &&
         std::fabs(a.z - b.z) <= tol.equalVector;
}

void KvGeCurveCurveInt3dImpl::getRanges(KvGeParamInterval& range1,
                                        KvGeParamInterval& range2) const {
  range1 = cache_.range1;
  range2 = cache_.range2;
}

void KvGeCurveCurveInt3dImpl::computeResults() const {
  cache_.compute<KvGeCurvePairIntersector, KvGeReplayScope<KvGeReplayCurveCurveInt3d>>(
      "CurveCurveInt3d", [&] {
        return KvGeReplayCurveCurveInt3d::create(cache_.curve1, cache_.curve2, cache_.range1,
                                                 cache_.range2, planeNormal_, cache_.tolerance);
      });
}

int32_t KvGeCurveCurveInt3dImpl::pointCount() const {
  computeResults();
  return cache_.pointCount();
}

KvGePoint3d KvGeCurveCurveInt3dImpl::pointAt(int32_t index) const {
  computeResults();
  const Cache::PointRecord* record = cache_.pointRecord(index);
  return record ? record->point : KvGePoint3d(0.0, 0.0, 0.0);
}

void KvGeCurveCurveInt3dImpl::paramsAt(int32_t index, double& param1, double& param2) const {
  computeResults();
  if (const Cache::PointRecord* record = cache_.pointRecord(index)) {
    param1 = record->param1;
    param2 = record->param2;
  }
}

void KvGeCurveCurveInt3dImpl::pointOnCurve1At(int32_t index, KvGePointOnCurve3d& point) const {
  computeResults();
  if (const Cache::PointRecord* record = cache_.pointRecord(index)) {
    point.attachCurve(*cache_.curve1);
    point.setCurveParameter(record->param1);
  }
}

void KvGeCurveCurveInt3dImpl::pointOnCurve2At(int32_t index, KvGePointOnCurve3d& point) const {
  computeResults();
  if (const Cache::PointRecord* record = cache_.pointRecord(index)) {
    point.attachCurve(*cache_.curve2);
    point.setCurveParameter(record->param2);
  }
}

bool KvGeCurveCurveInt3dImpl::getIntConfigs(int32_t, int32_t&, int32_t&) const {
  kvgeRaiseNotImplemented(u"KvGeCurveCurveInt3dImpl::getIntConfigs", kind());
  return false;
}

bool KvGeCurveCurveInt3dImpl::isTangential(int32_t) const {
  kvgeRaiseNotImplemented(u"KvGeCurveCurveInt3dImpl::isTangential", kind());
  return false;
}

bool KvGeCurveCurveInt3dImpl::isTransversal(int32_t) const {
  kvgeRaiseNotImplemented(u"KvGeCurveCurveInt3dImpl::isTransversal", kind());
  return false;
}

double KvGeCurveCurveInt3dImpl::pointTolerance(int32_t) const {
  return cache_.tolerance.equalPoint;
}

int32_t KvGeCurveCurveInt3dImpl::overlapRangeCount() const {
  computeResults();
  return cache_.overlapCount();
}

bool KvGeCurveCurveInt3dImpl::overlapDirection(int32_t) const {
  kvgeRaiseNotImplemented(u"KvGeCurveCurveInt3dImpl::overlapDirection", kind());
  return false;
}

void KvGeCurveCurveInt3dImpl::overlapRangesAt(int32_t index, KvGeParamInterval& range1,
                                              KvGeParamInterval& range2) const {
  computeResults();
  if (!cache_.validIndex(index, cache_.overlapCount())) return;
  range1 = cache_.overlapCurve1Interval[index];
  range2 = cache_.overlapCurve2Interval[index];
}

void KvGeCurveCurveInt3dImpl::set(const KvGeCurve3d* curve1, const KvGeCurve3d* curve2,
                                  const KvGeParamInterval& range1, const KvGeParamInterval& range2,
                                  const KvGeVector3d& planeNormal, const KvGeTolerance& tol) {
  cache_.set(curve1, curve2, range1, range2, tol);
  planeNormal_ = planeNormal;
}

void KvGeCurveCurveInt3dImpl::set(const KvGeCurve3d* curve1, const KvGeCurve3d* curve2,
                                  const KvGeVector3d& planeNormal, const KvGeTolerance& tol) {
  cache_.setWholeCurves(curve1, curve2, tol);
  planeNormal_ = planeNormal;
}

// --- the public entity --------------------------------------------------------------------------

KvGeCurveCurveInt3d::KvGeCurveCurveInt3d(const KvGeCurve3d& curve1, const KvGeCurve3d& curve2,
                                         const KvGeVector3d& planeNormal, const KvGeTolerance& tol)
    : KvGeEntity3d(new KvGeCurveCurveInt3dImpl(&curve1, &curve2, planeNormal, tol)) {}

KvGeCurveCurveInt3d::KvGeCurveCurveInt3d(const KvGeCurve3d& curve1, const KvGeCurve3d& curve2,
                                         const KvGeParamInterval& range1,
                                         const KvGeParamInterval& range2,
                                         const KvGeVector3d& planeNormal, const KvGeTolerance& tol)
    : KvGeEntity3d(
          new KvGeCurveCurveInt3dImpl(&curve1, &curve2, range1, range2, planeNormal, tol)) {}

KvGeCurveCurveInt3d::KvGeCurveCurveInt3d(const KvGeCurveCurveInt3d& other)
    : KvGeEntity3d(
          new KvGeCurveCurveInt3dImpl(implAs<KvGeCurveCurveInt3dImpl>(other, kCurveCurveInt3d))) {}

KvGeCurveCurveInt3d& KvGeCurveCurveInt3d::operator=(const KvGeCurveCurveInt3d& other) {
  KvGeEntity3d::operator=(other);
  return *this;
}

const KvGeCurve3d* KvGeCurveCurveInt3d::curve1() const {
  return implAs<KvGeCurveCurveInt3dImpl>(*this, kCurveCurveInt3d).curve1();
}

const KvGeCurve3d* KvGeCurveCurveInt3d::curve2() const {
  return implAs<KvGeCurveCurveInt3dImpl>(*this, kCurveCurveInt3d).curve2();
}

void KvGeCurveCurveInt3d::getRanges(KvGeParamInterval& range1, KvGeParamInterval& range2) const {
  implAs<KvGeCurveCurveInt3dImpl>(*this, kCurveCurveInt3d).getRanges(range1, range2);
}

KvGeVector3d KvGeCurveCurveInt3d::planeNormal() const {
  return implAs<KvGeCurveCurveInt3dImpl>(*this, kCurveCurveInt3d).planeNormal();
}

KvGeTolerance KvGeCurveCurveInt3d::tolerance() const {
  return implAs<KvGeCurveCurveInt3dImpl>(*this, kCurveCurveInt3d).tolerance();
}

int32_t KvGeCurveCurveInt3d::pointCount() const {
  return implAs<KvGeCurveCurveInt3dImpl>(*this, kCurveCurveInt3d).pointCount();
}

KvGePoint3d KvGeCurveCurveInt3d::pointAt(int32_t index) const {
  return implAs<KvGeCurveCurveInt3dImpl>(*this, kCurveCurveInt3d).pointAt(index);
}

void KvGeCurveCurveInt3d::paramsAt(int32_t index, double& param1, double& param2) const {
  implAs<KvGeCurveCurveInt3dImpl>(*this, kCurveCurveInt3d).paramsAt(index, param1, param2);
}

void KvGeCurveCurveInt3d::pointOnCurve1At(int32_t index, KvGePointOnCurve3d& point) const {
  implAs<KvGeCurveCurveInt3dImpl>(*this, kCurveCurveInt3d).pointOnCurve1At(index, point);
}

void KvGeCurveCurveInt3d::pointOnCurve2At(int32_t index, KvGePointOnCurve3d& point) const {
  implAs<KvGeCurveCurveInt3dImpl>(*this, kCurveCurveInt3d).pointOnCurve2At(index, point);
}

double KvGeCurveCurveInt3d::pointTolerance(int32_t index) const {
  return implAs<KvGeCurveCurveInt3dImpl>(*this, kCurveCurveInt3d).pointTolerance(index);
}

int32_t KvGeCurveCurveInt3d::overlapRangeCount() const {
  return implAs<KvGeCurveCurveInt3dImpl>(*this, kCurveCurveInt3d).overlapRangeCount();
}

void KvGeCurveCurveInt3d::overlapRangesAt(int32_t index, KvGeParamInterval& range1,
                                          KvGeParamInterval& range2) const {
  implAs<KvGeCurveCurveInt3dImpl>(*this, kCurveCurveInt3d).overlapRangesAt(index, range1, range2);
}

KvGeCurveCurveInt3d& KvGeCurveCurveInt3d::swapCurves() {
  implAs<KvGeCurveCurveInt3dImpl>(*this, kCurveCurveInt3d).swapCurves();
  return *this;
}

KvGeCurveCurveInt3d& KvGeCurveCurveInt3d::sortPointsByParam1() {
  implAs<KvGeCurveCurveInt3dImpl>(*this, kCurveCurveInt3d).sortPointsByParam1();
  return *this;
}

KvGeCurveCurveInt3d& KvGeCurveCurveInt3d::sortPointsByParam2() {
  implAs<KvGeCurveCurveInt3dImpl>(*this, kCurveCurveInt3d).sortPointsByParam2();
  return *this;
}

KvGeCurveCurveInt3d& KvGeCurveCurveInt3d::set(const KvGeCurve3d& curve1, const KvGeCurve3d& curve2,
                                              const KvGeVector3d& planeNormal,
                                              const KvGeTolerance& tol) {
  implAs<KvGeCurveCurveInt3dImpl>(*this, kCurveCurveInt3d).set(&curve1, &curve2, planeNormal, tol);
  return *this;
}

KvGeCurveCurveInt3d& KvGeCurveCurveInt3d::set(const KvGeCurve3d& curve1, const KvGeCurve3d& curve2,
                                              const KvGeParamInterval& range1,
                                              const KvGeParamInterval& range2,
                                              const KvGeVector3d& planeNormal,
                                              const KvGeTolerance& tol) {
  implAs<KvGeCurveCurveInt3dImpl>(*this, kCurveCurveInt3d)
      .set(&curve1, &curve2, range1, range2, planeNormal, tol);
  return *this;
}
