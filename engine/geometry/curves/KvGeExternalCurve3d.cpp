#include "KvGeExternalCurve3d.h"

#include <memory>

#include "KvError.h"
#include "KvGeBoundBlock3d.h"
#include "KvGeExternalCurve3dImpl.h"
#include "KvGePointOnCurve3d.h"
#include "KvIGeExternalCurve3d.h"

// --- implementation --------------------------------------------------------------------------

KvGeExternalCurve3dImpl::KvGeExternalCurve3dImpl(void* curve, int32_t externalKind, bool makeCopy) {
  set(curve, externalKind, makeCopy);
}

KvGeExternalCurve3dImpl::~KvGeExternalCurve3dImpl() { release(); }

void KvGeExternalCurve3dImpl::release() noexcept {
  if (owner_ && curve_) {
    if (externalKind_ == kExternalCurveInterface || externalKind_ == kExternalCurveTransformable)
      delete static_cast<KvIGeExternalCurve3d*>(curve_);
    else if (externalKind_ == kExternalCurveGeCurve)
      delete static_cast<KvGeCurve3d*>(curve_);
  }
  curve_ = nullptr;
  owner_ = false;
}

KvIGeExternalCurve3d* KvGeExternalCurve3dImpl::object() const {
  if (externalKind_ != kExternalCurveInterface && externalKind_ != kExternalCurveTransformable)
    return nullptr;
  return static_cast<KvIGeExternalCurve3d*>(curve_);
}

KvGeCurve3d* KvGeExternalCurve3dImpl::geCurve() const {
  return externalKind_ == kExternalCurveGeCurve ? static_cast<KvGeCurve3d*>(curve_) : nullptr;
}

void KvGeExternalCurve3dImpl::unsupported() { throw KvError(eNotImplementedYet); }

KvGeExternalCurve3dImpl& KvGeExternalCurve3dImpl::set(void* curve, int32_t externalKind,
                                                      bool makeCopy) {
  // The new object is settled before the old one goes, so a failed copy changes nothing and an
  // object handed back to the curve that holds it is never deleted under it.
  void* held = nullptr;
  bool owns = false;
  if (externalKind == kExternalCurveNone) {
  } else if (!makeCopy) {
    held = curve;
    // An owned object passed back without a copy stays owned: no one else may delete it.
    owns = curve && curve == curve_ && owner_ && externalKind == externalKind_;
  } else if (curve) {
    if (externalKind == kExternalCurveInterface || externalKind == kExternalCurveTransformable) {
      held = static_cast<const KvIGeExternalCurve3d*>(curve)->copy();
    } else if (externalKind == kExternalCurveGeCurve) {
      std::unique_ptr<KvGeCurve3d> copied = static_cast<const KvGeCurve3d*>(curve)->copyCurve();
      if (!copied) throw KvError(eNotImplementedYet);
      held = copied.release();
    } else {
      throw KvError(eInvalidInput);
    }
    owns = held != nullptr;
  }
  if (held != curve_) release();
  curve_ = held;
  externalKind_ = externalKind;
  owner_ = owns;
  return *this;
}

KvGeExternalCurve3dImpl& KvGeExternalCurve3dImpl::setToOwnCurve() {
  if (!owner_) set(curve_, externalKind_, true);
  return *this;
}

KvGeEntity3dImpl* KvGeExternalCurve3dImpl::copy() const {
  std::unique_ptr<KvGeExternalCurve3dImpl> copied(
      new KvGeExternalCurve3dImpl(nullptr, kExternalCurveNone, false));
  copied->set(curve_, externalKind_, owner_);
  return copied.release();
}

KvGeEntity3dImpl& KvGeExternalCurve3dImpl::transformBy(const KvGeMatrix3d& m) {
  if (externalKind_ == kExternalCurveTransformable && curve_) {
    object()->transformBy(m);
    return *this;
  }
  return KvGeEntity3dImpl::transformBy(m);
}

void KvGeExternalCurve3dImpl::getInterval(KvGeParamInterval& interval) const {
  if (KvIGeExternalCurve3d* o = object()) return o->getInterval(interval);
  if (KvGeCurve3d* c = geCurve()) {
    c->getInterval(interval);
    return;
  }
  unsupported();
}

void KvGeExternalCurve3dImpl::getInterval(KvGeParamInterval& interval, KvGePoint3d& start,
                                          KvGePoint3d& end) const {
  getInterval(interval);
  startPointIfBounded(start);
  endPointIfBounded(end);
}

void KvGeExternalCurve3dImpl::reverseParam() {
  if (KvIGeExternalCurve3d* o = object()) return o->reverseParam();
  if (KvGeCurve3d* c = geCurve()) {
    c->reverseParam();
    return;
  }
  unsupported();
}

bool KvGeExternalCurve3dImpl::setInterval(const KvGeParamInterval& interval) {
  if (KvIGeExternalCurve3d* o = object()) return o->setInterval(interval);
  if (KvGeCurve3d* c = geCurve()) return c->setInterval(interval);
  unsupported();
}

KvGePoint3d KvGeExternalCurve3dImpl::closestPointTo(const KvGeCurve3d& owner,
                                                    const KvGePoint3d& point, double& param,
                                                    const KvGeParamInterval* range,
                                                    const KvGeTolerance& tol) const {
  // The interface answers the whole curve only; a range is searched by the generic algorithm.
  if (KvIGeExternalCurve3d* o = object(); o && !range) {
    const KvGePoint3d nearest = o->closestPointTo(point, tol);
    param = o->paramOf(nearest, tol);
    return nearest;
  }
  return KvGeCurve3dImpl::closestPointTo(owner, point, param, range, tol);
}

double KvGeExternalCurve3dImpl::paramOf(const KvGeCurve3d&, const KvGePoint3d& point,
                                        const KvGeTolerance& tol) const {
  if (KvIGeExternalCurve3d* o = object()) return o->paramOf(point, tol);
  if (KvGeCurve3d* c = geCurve()) return c->parameterOf(point, tol);
  unsupported();
}

KvGePoint3d KvGeExternalCurve3dImpl::closestPointTo(const KvGeCurve3d& owner,
                                                    const KvGeCurve3d& other,
                                                    KvGePoint3d& pointOnOther, double& param,
                                                    double& otherParam,
                                                    const KvGeTolerance& tol) const {
  if (KvIGeExternalCurve3d* o = object()) {
    const KvGePoint3d nearest = o->closestPointTo(other, pointOnOther, tol);
    param = o->paramOf(nearest, tol);
    otherParam = other.parameterOf(pointOnOther, tol);
    return nearest;
  }
  return KvGeCurve3dImpl::closestPointTo(owner, other, pointOnOther, param, otherParam, tol);
}

double KvGeExternalCurve3dImpl::distanceTo(const KvGeCurve3d& owner, const KvGeCurve3d& other,
                                           const KvGeTolerance& tol) const {
  if (KvIGeExternalCurve3d* o = object()) return o->distanceTo(other, tol);
  return KvGeCurve3dImpl::distanceTo(owner, other, tol);
}

KvGePoint3d KvGeExternalCurve3dImpl::closestPointTo(const KvGeCurve3d& owner,
                                                    const KvGePoint3d& point,
                                                    const KvGeTolerance& tol) const {
  if (KvIGeExternalCurve3d* o = object()) return o->closestPointTo(point, tol);
  return KvGeCurve3dImpl::closestPointTo(owner, point, tol);
}

void KvGeExternalCurve3dImpl::getClosestPointTo(const KvGeCurve3d& owner, const KvGePoint3d& point,
                                                KvGePointOnCurve3d& result,
                                                const KvGeTolerance& tol) const {
  if (KvIGeExternalCurve3d* o = object()) return o->getClosestPointTo(point, result, tol);
  KvGeCurve3dImpl::getClosestPointTo(owner, point, result, tol);
}

void KvGeExternalCurve3dImpl::getProjClosestPointTo(const KvGeCurve3d& owner,
                                                    const KvGePoint3d& point,
                                                    const KvGeVector3d& direction,
                                                    KvGePointOnCurve3d& result,
                                                    const KvGeTolerance& tol) const {
  if (KvIGeExternalCurve3d* o = object())
    return o->getProjClosestPointTo(point, direction, result, tol);
  KvGeCurve3dImpl::getProjClosestPointTo(owner, point, direction, result, tol);
}

void KvGeExternalCurve3dImpl::getProjClosestPointTo(
    const KvGeCurve3d& owner, const KvGeCurve3d& other, const KvGeVector3d& direction,
    KvGePointOnCurve3d& onThis, KvGePointOnCurve3d& onOther, const KvGeTolerance& tol) const {
  if (KvIGeExternalCurve3d* o = object())
    return o->getProjClosestPointTo(other, direction, onThis, onOther, tol);
  KvGeCurve3dImpl::getProjClosestPointTo(owner, other, direction, onThis, onOther, tol);
}

KvGeEntity3d* KvGeExternalCurve3dImpl::projectOnPlaneAlongNormal(const KvGeCurve3d& owner,
                                                                 const KvGePlane& plane,
                                                                 const KvGeTolerance& tol) const {
  if (KvIGeExternalCurve3d* o = object()) return o->projectOnPlaneAlongNormal(plane, tol);
  return KvGeCurve3dImpl::projectOnPlaneAlongNormal(owner, plane, tol);
}

bool KvGeExternalCurve3dImpl::getNormalPoint(const KvGePoint3d& point,
                                             KvGePointOnCurve3d& pntOnCurve,
                                             const KvGeTolerance& tol) const {
  if (KvIGeExternalCurve3d* o = object()) return o->getNormalPoint(point, pntOnCurve, tol);
  return KvGeCurve3dImpl::getNormalPoint(point, pntOnCurve, tol);
}

void KvGeExternalCurve3dImpl::getTrimmedOffset(
    double distance, const KvGeVector3d& planeNormal,
    std::vector<std::shared_ptr<KvGeCurve3d>>& offsetCurves, int32_t extensionType,
    const KvGeTolerance& tol) const {
  if (KvIGeExternalCurve3d* o = object())
    return o->getTrimmedOffset(distance, planeNormal, offsetCurves, extensionType, tol);
  KvGeCurve3dImpl::getTrimmedOffset(distance, planeNormal, offsetCurves, extensionType, tol);
}

bool KvGeExternalCurve3dImpl::isDegenerate(KvGeEntity3d*& entity, const KvGeTolerance& tol) const {
  if (KvIGeExternalCurve3d* o = object()) return o->isDegenerate(entity, tol);
  return KvGeCurve3dImpl::isDegenerate(entity, tol);
}

KvGePoint3d KvGeExternalCurve3dImpl::projClosestPointTo(const KvGeCurve3d& owner,
                                                        const KvGePoint3d& point,
                                                        const KvGeVector3d& direction,
                                                        double& param,
                                                        const KvGeTolerance& tol) const {
  if (KvIGeExternalCurve3d* o = object()) {
    KvGePointOnCurve3d result;
    result.attachCurve(owner);
    o->getProjClosestPointTo(point, direction, result, tol);
    param = result.curveParameter();
    return o->evalPoint(param);
  }
  return KvGeCurve3dImpl::projClosestPointTo(owner, point, direction, param, tol);
}

void KvGeExternalCurve3dImpl::getClosestPointTo(const KvGeCurve3d& owner, const KvGeCurve3d& other,
                                                KvGePointOnCurve3d& onThis,
                                                KvGePointOnCurve3d& onOther,
                                                const KvGeTolerance& tol) const {
  if (KvIGeExternalCurve3d* o = object()) return o->getClosestPointTo(other, onThis, onOther, tol);
  KvGeCurve3dImpl::getClosestPointTo(owner, other, onThis, onOther, tol);
}

KvGeEntity3d* KvGeExternalCurve3dImpl::projectOnPlane(const KvGeCurve3d& owner,
                                                      const KvGePlane& plane,
                                                      const KvGeVector3d& direction,
                                                      const KvGeTolerance& tol) const {
  if (KvIGeExternalCurve3d* o = object()) return o->projectOnPlane(plane, direction, tol);
  return KvGeCurve3dImpl::projectOnPlane(owner, plane, direction, tol);
}

KvGeBoundBlock3d& KvGeExternalCurve3dImpl::axisAlignedBlock(KvGeBoundBlock3d& result,
                                                            const KvGeParamInterval* range) const {
  if (KvIGeExternalCurve3d* o = object())
    return range ? o->axisAlignedBlock(result, *range) : o->axisAlignedBlock(result);
  return KvGeCurve3dImpl::axisAlignedBlock(result, range);
}

KvGeBoundBlock3d& KvGeExternalCurve3dImpl::orientedBoundBlock(
    KvGeBoundBlock3d& result, const KvGeParamInterval* range) const {
  if (KvIGeExternalCurve3d* o = object())
    return range ? o->orientedBoundBlock(result, *range) : o->orientedBoundBlock(result);
  return KvGeCurve3dImpl::orientedBoundBlock(result, range);
}

bool KvGeExternalCurve3dImpl::isOn(double param, const KvGeTolerance& tol) const {
  if (KvIGeExternalCurve3d* o = object()) return o->isOn(param, tol);
  return KvGeCurve3dImpl::isOn(param, tol);
}

bool KvGeExternalCurve3dImpl::isPeriodic(double& period) const {
  if (KvIGeExternalCurve3d* o = object()) return o->isPeriodic(period);
  // The base has no answer, and every generic search over a held library curve asks this first.
  if (KvGeCurve3d* c = geCurve()) return c->isPeriodic(period);
  return KvGeCurve3dImpl::isPeriodic(period);
}

double KvGeExternalCurve3dImpl::length(double from, double to, const KvGeTolerance& tol) const {
  if (KvIGeExternalCurve3d* o = object()) return o->length(from, to, tol);
  if (KvGeCurve3d* c = geCurve()) return c->length(from, to, tol);
  unsupported();
}

double KvGeExternalCurve3dImpl::paramAtLength(double datum, double length, bool forward,
                                              const KvGeTolerance& tol) const {
  if (KvIGeExternalCurve3d* o = object()) return o->paramAtLength(datum, length, forward, tol);
  if (KvGeCurve3d* c = geCurve()) return c->paramAtLength(datum, length, forward, tol);
  unsupported();
}

bool KvGeExternalCurve3dImpl::isDegenerate(int32_t& type, const KvGeTolerance& tol) const {
  if (KvIGeExternalCurve3d* o = object()) return o->isDegenerate(type, tol);
  return KvGeCurve3dImpl::isDegenerate(type, tol);
}

void KvGeExternalCurve3dImpl::getSplitCurves(double param, KvGeCurve3d*& piece1,
                                             KvGeCurve3d*& piece2) const {
  if (KvIGeExternalCurve3d* o = object()) return o->getSplitCurves(param, piece1, piece2);
  KvGeCurve3dImpl::getSplitCurves(param, piece1, piece2);
}

bool KvGeExternalCurve3dImpl::startPointIfBounded(KvGePoint3d& point) const {
  if (KvIGeExternalCurve3d* o = object()) return o->startPointIfBounded(point);
  if (KvGeCurve3d* c = geCurve()) return c->hasStartPoint(point);
  unsupported();
}

bool KvGeExternalCurve3dImpl::endPointIfBounded(KvGePoint3d& point) const {
  if (KvIGeExternalCurve3d* o = object()) return o->endPointIfBounded(point);
  if (KvGeCurve3d* c = geCurve()) return c->hasEndPoint(point);
  unsupported();
}

void KvGeExternalCurve3dImpl::evaluate(double param, int32_t count, KvGeVector3d* results) const {
  if (KvIGeExternalCurve3d* o = object()) return o->evaluate(param, count, results);
  if (KvGeCurve3d* c = geCurve()) return implOfCurve(*c).evaluate(param, count, results);
  unsupported();
}

void KvGeExternalCurve3dImpl::appendSamplePoints(double from, double to, double approxEps,
                                                 KvArray<KvGePoint3d>& points,
                                                 KvArray<double>* params) const {
  if (KvIGeExternalCurve3d* o = object())
    return o->appendSamplePoints(from, to, approxEps, points, params);
  if (KvGeCurve3d* c = geCurve())
    return implOfCurve(*c).appendSamplePoints(from, to, approxEps, points, params);
  unsupported();
}

bool KvGeExternalCurve3dImpl::externalTest(int32_t which) const {
  const KvIGeExternalCurve3d* o = object();
  if (!o) return false;
  switch (which) {
    case 1:
      return o->externalTest1();
    case 2:
      return o->externalTest2();
    case 3:
      return o->externalTest3();
    case 4:
      return o->externalTest4();
    case 5:
      return o->externalTest5();
    case 6:
      return o->externalTest6();
    default:
      return false;
  }
}

bool KvGeExternalCurve3dImpl::isDefined() const {
  if (const KvIGeExternalCurve3d* o = object()) return o->isDefined();
  return curve_ != nullptr;
}

bool KvGeExternalCurve3dImpl::getNativeCurve(KvGeCurve3d*& curve) const {
  if (const KvIGeExternalCurve3d* o = object()) return o->getNativeCurve(curve);
  if (const KvGeCurve3d* c = geCurve()) {
    curve = c->copyCurve().release();
    return true;
  }
  return false;
}

int32_t KvGeExternalCurve3dImpl::externalCurveKind() const {
  if (const KvIGeExternalCurve3d* o = object()) return o->externalKind();
  return externalKind_;
}

bool KvGeExternalCurve3dImpl::isOwnerOfCurve() const {
  if (const KvIGeExternalCurve3d* o = object()) return o->isOwnerOfCurve();
  return owner_;
}

// --- public curve ----------------------------------------------------------------------------

namespace {

// An assignment through the base class can leave another family's object here.
KvGeExternalCurve3dImpl& externalImpl(KvGeEntity3dImpl* impl) {
  if (!impl || !impl->isOfKind(kExternalCurve3d)) throw KvError(eNotThatKindOfClass);
  return *static_cast<KvGeExternalCurve3dImpl*>(impl);
}

}  // namespace

KvGeExternalCurve3d::KvGeExternalCurve3d()
    : KvGeCurve3d(new KvGeExternalCurve3dImpl(nullptr, kExternalCurveNone, false)) {}

KvGeExternalCurve3d::KvGeExternalCurve3d(KvIGeExternalCurve3d* curve, int32_t externalKind,
                                         bool makeCopy)
    : KvGeCurve3d(new KvGeExternalCurve3dImpl(curve, externalKind, makeCopy)) {}

KvGeExternalCurve3d::KvGeExternalCurve3d(KvGeCurve3d* curve, bool makeCopy)
    : KvGeCurve3d(new KvGeExternalCurve3dImpl(curve, kExternalCurveGeCurve, makeCopy)) {}

KvGeExternalCurve3d::KvGeExternalCurve3d(void* curve, int32_t externalKind, bool makeCopy)
    : KvGeCurve3d(new KvGeExternalCurve3dImpl(curve, externalKind, makeCopy)) {}

KvGeExternalCurve3d::KvGeExternalCurve3d(std::nullptr_t, int32_t externalKind, bool makeCopy)
    : KvGeCurve3d(new KvGeExternalCurve3dImpl(nullptr, externalKind, makeCopy)) {}

KvGeExternalCurve3d::KvGeExternalCurve3d(const KvGeExternalCurve3d& other)
    : KvGeCurve3d(externalImpl(implOf(other)).copy()) {}

KvGeExternalCurve3d& KvGeExternalCurve3d::operator=(const KvGeExternalCurve3d& other) {
  KvGeEntity3d::operator=(other);
  return *this;
}

bool KvGeExternalCurve3d::externalTest1() const { return externalImpl(impl()).externalTest(1); }

bool KvGeExternalCurve3d::externalTest2() const { return externalImpl(impl()).externalTest(2); }

bool KvGeExternalCurve3d::externalTest3() const { return externalImpl(impl()).externalTest(3); }

bool KvGeExternalCurve3d::externalTest4() const { return externalImpl(impl()).externalTest(4); }

bool KvGeExternalCurve3d::externalTest5() const { return externalImpl(impl()).externalTest(5); }

bool KvGeExternalCurve3d::externalTest6() const { return externalImpl(impl()).externalTest(6); }

bool KvGeExternalCurve3d::isDefined() const { return externalImpl(impl()).isDefined(); }

bool KvGeExternalCurve3d::getNativeCurve(KvGeCurve3d*& curve) const {
  return externalImpl(impl()).getNativeCurve(curve);
}

void KvGeExternalCurve3d::getExternalCurve(void*& curve) const {
  curve = externalImpl(impl()).getExternalCurve();
}

int32_t KvGeExternalCurve3d::externalCurveKind() const {
  return externalImpl(impl()).externalCurveKind();
}

KvGeExternalCurve3d& KvGeExternalCurve3d::set(void* curve, int32_t externalKind, bool makeCopy) {
  externalImpl(impl()).set(curve, externalKind, makeCopy);
  return *this;
}

bool KvGeExternalCurve3d::isOwnerOfCurve() const { return externalImpl(impl()).isOwnerOfCurve(); }

KvGeExternalCurve3d& KvGeExternalCurve3d::setToOwnCurve() {
  externalImpl(impl()).setToOwnCurve();
  return *this;
}
