#include "KvGeExternalSurface.h"

#include <algorithm>
#include <memory>
#include <new>

#include "KvError.h"
#include "KvGeExternalSurfaceImpl.h"
#include "KvGeNotImplemented.h"
#include "KvGePointOnSurface.h"

// Defaults of the interface: answered by its implementations or not at all.
bool KvIGeExtSurface::isNurbs() const { throw eNotImplementedYet; }

bool KvIGeExtSurface::project(const KvGePoint3d&, KvGePoint3d&, const KvGeTolerance&) const {
  return false;
}

namespace {

struct ImplAccess : KvGeEntity3d {
  static KvGeEntity3dImpl* of(const KvGeEntity3d& e) { return implOf(e); }
  static KvGeEntity3dImpl* ofFamily(const KvGeEntity3d& e, int32_t family) {
    return implOfFamily(e, family);
  }
};


KvIGeExtSurface* asInterface(void* entity) { return static_cast<KvIGeExtSurface*>(entity); }
KvGeSurface* asSurface(void* entity) { return static_cast<KvGeSurface*>(entity); }

// A copy of an interface object of either external kind, owned by the caller; null for any
// other object.
KvIGeExtSurface* copyInterface(void* entity) {
  if (!entity) return nullptr;
  const KvIGeExtSurface* object = asInterface(entity);
  if (object->isOfKind(kExternalBoundedSurface) || object->isOfKind(kExternalSurface))
    return object->copy();
  return nullptr;
}

// Runs ask; an eNotImplementedYet raised inside it is reported as this wrapper's operation. When
// the error handler returns, the answer is neutral.
template <class Result, class Ask>
Result reportingAs(const KvChar* operation, int32_t kind, Result neutral, Ask ask) {
  try {
    return ask();
  } catch (const KvError& e) {
    if (e.resultCode() != eNotImplementedYet) throw;
  }
  kvgeRaiseNotImplemented(operation, kind);
  return neutral;
}

// The derivative matrix from the arrays of evalPoint ([Su, Sv] or [Su, Suu, Sv, Svv, Suv]):
// entry (i, j) at i * (order + 1) + j. Entries (1, 2), (2, 1) and (2, 2) of order 2 are left as
// they are. False when the array does not have the order's length.
bool fillMatrix(int32_t order, const KvGePoint3d& point, const KvArray<KvGeVector3d>& d,
                KvGeVector3d* matrix) {
  matrix[0] = point - KvGePoint3d::kOrigin;
  if (order == 0) return true;
  if (order == 1) {
    if (d.length() != 2) return false;
    matrix[2] = d[0];
    matrix[1] = d[1];
    return true;
  }
  if (order == 2) {
    if (d.length() != 5) return false;
    matrix[3] = d[0];
    matrix[6] = d[1];
    matrix[1] = d[2];
    matrix[2] = d[3];
    matrix[4] = d[4];
    return true;
  }
  return false;
}

void zeroMatrix(int32_t order, KvGeVector3d* matrix) {
  if (matrix && order >= 0 && order <= 2)
    std::fill(matrix, matrix + (order + 1) * (order + 1), KvGeVector3d());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// KvGeExternalSurfaceImpl

KvGeExternalSurfaceImpl::KvGeExternalSurfaceImpl(void* entity, int32_t externalKind,
                                                 bool makeCopy) {
  set(entity, externalKind, makeCopy);
}

KvGeExternalSurfaceImpl::~KvGeExternalSurfaceImpl() { release(); }

void KvGeExternalSurfaceImpl::release() noexcept {
  if (owner_ && entity_) {
    if (externalKind_ == kExternalInterface)
      delete asInterface(entity_);
    else if (externalKind_ == kExternalGeSurface)
      delete asSurface(entity_);
  }
  entity_ = nullptr;
}

KvGeExternalSurfaceImpl& KvGeExternalSurfaceImpl::set(void* entity, int32_t externalKind,
                                                      bool makeCopy) {
  if (owner_ && entity && entity == entity_ && !makeCopy) {
    // Borrowing the object it owns would leave it pointing at freed memory: keep owning it.
    externalKind_ = externalKind;
    return *this;
  }
  // The copy is made before the old object goes, since entity may be that object.
  void* made = nullptr;
  if (makeCopy && externalKind == kExternalGeSurface && entity)
    made = kvgeCopySurface(*asSurface(entity));
  else if (makeCopy && externalKind == kExternalInterface)
    made = copyInterface(entity);
  release();
  externalKind_ = externalKind;
  owner_ = makeCopy;
  if (externalKind == kExternalNone) {
    owner_ = false;
    return *this;
  }
  if (!makeCopy) {
    entity_ = entity;
    return *this;
  }
  if (externalKind != kExternalInterface && externalKind != kExternalGeSurface)
    throw KvError(eNotImplementedYet);
  entity_ = made;
  return *this;
}

KvGeExternalSurfaceImpl& KvGeExternalSurfaceImpl::setToOwnSurface() {
  if (!owner_) set(entity_, externalKind_, true);
  return *this;
}

KvGeEntity3dImpl* KvGeExternalSurfaceImpl::copy() const {
  std::unique_ptr<KvGeExternalSurfaceImpl> result(new KvGeExternalSurfaceImpl());
  result->KvGeSurfaceImpl::operator=(*this);
  result->set(entity_, externalKind_, owner_);
  return result.release();
}

const KvIGeExtSurface* KvGeExternalSurfaceImpl::object(const KvChar* operation) const {
  if (externalKind_ != kExternalInterface) return nullptr;
  if (!entity_) kvgeRaiseNotImplemented(operation, kind());
  return asInterface(entity_);
}

KvGePoint2d KvGeExternalSurfaceImpl::paramOf(const KvGeSurface& owner, const KvGePoint3d& point,
                                             const KvGeTolerance& tol) const {
  switch (externalKind_) {
    case kExternalInterface: {
      const KvIGeExtSurface* s = object(u"KvGeExternalSurfaceImpl::paramOf");
      return s ? s->paramOf(point, tol) : KvGePoint2d(0.0, 0.0);
    }
    case kExternalGeSurface:
      return entity_ ? asSurface(entity_)->parameterOf(point, tol)
                     : KvGeSurfaceImpl::paramOf(owner, point, tol);
    default:
      throw KvError(eNotImplementedYet);
  }
}

bool KvGeExternalSurfaceImpl::isOn(const KvGeSurface& owner, const KvGePoint3d& point,
                                   KvGePoint2d* uv, const KvGeTolerance& tol) const {
  if (externalKind_ != kExternalInterface) return KvGeSurfaceImpl::isOn(owner, point, uv, tol);
  const KvIGeExtSurface* s = object(u"KvGeExternalSurfaceImpl::isOn");
  if (!s) return false;
  KvGePoint2d scratch(0.0, 0.0);
  return s->isOn(point, uv ? *uv : scratch, tol);
}

KvGePoint3d KvGeExternalSurfaceImpl::closestPointTo(const KvGeSurface& owner,
                                                    const KvGePoint3d& point,
                                                    const KvGeTolerance& tol) const {
  if (externalKind_ != kExternalInterface)
    return KvGeSurfaceImpl::closestPointTo(owner, point, tol);
  const KvIGeExtSurface* s = object(u"KvGeExternalSurfaceImpl::closestPointTo");
  return s ? s->closestPointTo(point, tol) : KvGePoint3d();
}

void KvGeExternalSurfaceImpl::getClosestPointTo(const KvGeSurface& owner,
                                                const KvGePoint3d& point,
                                                KvGePointOnSurface& result,
                                                const KvGeTolerance& tol) const {
  if (externalKind_ != kExternalInterface)
    return KvGeSurfaceImpl::getClosestPointTo(owner, point, result, tol);
  if (const KvIGeExtSurface* s = object(u"KvGeExternalSurfaceImpl::getClosestPointTo"))
    s->getClosestPointTo(point, result, tol);
}

double KvGeExternalSurfaceImpl::distanceTo(const KvGeSurface& owner, const KvGePoint3d& point,
                                           const KvGeTolerance& tol) const {
  if (externalKind_ != kExternalInterface) return KvGeSurfaceImpl::distanceTo(owner, point, tol);
  const KvIGeExtSurface* s = object(u"KvGeExternalSurfaceImpl::distanceTo");
  return s ? s->distanceTo(point, tol) : 0.0;
}

bool KvGeExternalSurfaceImpl::isNormalFlipped() const {
  if (externalKind_ == kExternalInterface && entity_) return asInterface(entity_)->isNormalFlipped();
  return KvGeSurfaceImpl::isNormalFlipped();
}

KvGeSurfaceImpl& KvGeExternalSurfaceImpl::flipNormal() {
  if (externalKind_ != kExternalInterface) return KvGeSurfaceImpl::flipNormal();
  if (object(u"KvGeExternalSurfaceImpl::flipNormal")) asInterface(entity_)->flipNormal();
  return *this;
}

void KvGeExternalSurfaceImpl::getEnvelope(KvGeParamInterval& uRange,
                                          KvGeParamInterval& vRange) const {
  switch (externalKind_) {
    case kExternalInterface:
      if (const KvIGeExtSurface* s = object(u"KvGeExternalSurfaceImpl::getEnvelope"))
        s->getEnvelope(uRange, vRange);
      return;
    case kExternalGeSurface:
      if (entity_) asSurface(entity_)->getEnvelope(uRange, vRange);
      return;
    default:
      throw KvError(eNotImplementedYet);
  }
}

bool KvGeExternalSurfaceImpl::isClosedInU(const KvGeTolerance& tol) const {
  switch (externalKind_) {
    case kExternalInterface: {
      const KvIGeExtSurface* s = object(u"KvGeExternalSurfaceImpl::isClosedInU");
      return s && s->isClosedInU(tol);
    }
    case kExternalGeSurface:
      return entity_ && asSurface(entity_)->isClosedInU(tol);
    default:
      throw KvError(eNotImplementedYet);
  }
}

bool KvGeExternalSurfaceImpl::isClosedInV(const KvGeTolerance& tol) const {
  switch (externalKind_) {
    case kExternalInterface: {
      const KvIGeExtSurface* s = object(u"KvGeExternalSurfaceImpl::isClosedInV");
      return s && s->isClosedInV(tol);
    }
    case kExternalGeSurface:
      return entity_ && asSurface(entity_)->isClosedInV(tol);
    default:
      throw KvError(eNotImplementedYet);
  }
}

KvGePoint3d KvGeExternalSurfaceImpl::evalPoint(const KvGePoint2d& uv, int32_t order,
                                               KvArray<KvGeVector3d>& derivatives,
                                               KvGeVector3d* normal) const {
  switch (externalKind_) {
    case kExternalInterface: {
      const KvIGeExtSurface* s = object(u"KvGeExternalSurfaceImpl::evalPoint");
      if (!s) {
        derivatives.clear();
        return KvGePoint3d();
      }
      return normal ? s->evalPoint(uv, order, derivatives, *normal)
                    : s->evalPoint(uv, order, derivatives);
    }
    case kExternalGeSurface: {
      // Without a surface the generic answer would come back here through evaluate.
      if (!entity_) throw KvError(eNotImplementedYet);
      const KvGeSurface& s = *asSurface(entity_);
      if (normal) return s.evalPoint(uv, order, derivatives, *normal);
      KvGePoint3d point;
      s.evalPointDerivs(point, uv, order, derivatives);
      return point;
    }
    default:
      throw KvError(eNotImplementedYet);
  }
}

KvGePoint3d KvGeExternalSurfaceImpl::pointAt(const KvGePoint2d& uv) const {
  switch (externalKind_) {
    case kExternalInterface: {
      const KvIGeExtSurface* s = object(u"KvGeExternalSurfaceImpl::evalPoint");
      return s ? s->evalPoint(uv) : KvGePoint3d();
    }
    case kExternalGeSurface:
      return entity_ ? asSurface(entity_)->evalPoint(uv) : KvGePoint3d();
    default:
      throw KvError(eNotImplementedYet);
  }
}

void KvGeExternalSurfaceImpl::evaluate(const KvGePoint2d& uv, int32_t order,
                                       KvGeVector3d* matrix, KvGeVector3d* normal) const {
  constexpr const KvChar* kName = u"KvGeExternalSurfaceImpl::evaluate";
  if (order < 0 || order > 2) {
    kvgeRaiseNotImplemented(kName, kind());
    return;
  }
  try {
    if (order == 0 && !normal) {
      matrix[0] = pointAt(uv) - KvGePoint3d::kOrigin;
      return;
    }
    KvArray<KvGeVector3d> d;
    const KvGePoint3d point = evalPoint(uv, order, d, normal);
    if (fillMatrix(order, point, d, matrix)) return;
  } catch (const KvError& e) {
    if (e.resultCode() != eNotImplementedYet) throw;
  }
  // Not implemented below, or the wrong number of derivatives: nothing stale is left behind
  // when the handler returns.
  zeroMatrix(order, matrix);
  kvgeRaiseNotImplemented(kName, kind());
}

int32_t KvGeExternalSurfaceImpl::externalSurfaceKind() const {
  if (externalKind_ != kExternalInterface) return externalKind_;
  const KvIGeExtSurface* s = object(u"KvGeExternalSurfaceImpl::externalSurfaceKind");
  return s ? s->externalSurfaceKind() : kExternalInterface;
}

#define KV_EXTERNAL_ANALYTIC_TEST(Name)                                              \
  bool KvGeExternalSurfaceImpl::Name() const {                                       \
    if (externalKind_ != kExternalInterface) return false;                           \
    const KvIGeExtSurface* s = object(u"KvGeExternalSurfaceImpl::" #Name);            \
    return s && s->Name();                                                           \
  }
KV_EXTERNAL_ANALYTIC_TEST(isPlane)
KV_EXTERNAL_ANALYTIC_TEST(isSphere)
KV_EXTERNAL_ANALYTIC_TEST(isCylinder)
KV_EXTERNAL_ANALYTIC_TEST(isEllipCylinder)
KV_EXTERNAL_ANALYTIC_TEST(isCone)
KV_EXTERNAL_ANALYTIC_TEST(isEllipCone)
KV_EXTERNAL_ANALYTIC_TEST(isTorus)
KV_EXTERNAL_ANALYTIC_TEST(isNurbs)
#undef KV_EXTERNAL_ANALYTIC_TEST

bool KvGeExternalSurfaceImpl::getGeSurface(KvGeSurface*& surface) const {
  switch (externalKind_) {
    case kExternalInterface: {
      const KvIGeExtSurface* s = object(u"KvGeExternalSurfaceImpl::getGeSurface");
      // Only the unbounded interface has a library surface to give.
      if (!s || s->isOfKind(kExternalBoundedSurface) || !s->isOfKind(kExternalSurface))
        return false;
      return static_cast<const KvIGeExternalSurface*>(s)->getGeSurface(surface);
    }
    case kExternalGeSurface:
      surface = asSurface(entity_);
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------------------------
// KvGeExternalBoundedSurfaceImpl

KvGeExternalBoundedSurfaceImpl::KvGeExternalBoundedSurfaceImpl(void* entity,
                                                               int32_t externalKind,
                                                               bool makeCopy) {
  set(entity, externalKind, makeCopy);
}

KvGeExternalBoundedSurfaceImpl::~KvGeExternalBoundedSurfaceImpl() { release(); }

void KvGeExternalBoundedSurfaceImpl::release() noexcept {
  if (owner_ && entity_ && externalKind_ == kExternalInterface) delete asInterface(entity_);
  entity_ = nullptr;
}

KvGeExternalBoundedSurfaceImpl& KvGeExternalBoundedSurfaceImpl::set(void* entity,
                                                                    int32_t externalKind,
                                                                    bool makeCopy) {
  if (owner_ && entity && entity == entity_ && !makeCopy && externalKind_ == kExternalInterface) {
    // Borrowing the object it owns would leave it pointing at freed memory: keep owning it.
    externalKind_ = externalKind;
    return *this;
  }
  void* made = makeCopy && externalKind == kExternalInterface ? copyInterface(entity) : nullptr;
  release();
  externalKind_ = externalKind;
  owner_ = makeCopy;
  if (externalKind == kExternalNone) {
    owner_ = false;
    return *this;
  }
  if (!makeCopy) {
    entity_ = entity;
    return *this;
  }
  if (externalKind != kExternalInterface) {
    kvgeRaiseNotImplemented(u"KvGeExternalBoundedSurfaceImpl::set", kind());
    return *this;
  }
  entity_ = made;
  return *this;
}

KvGeExternalBoundedSurfaceImpl& KvGeExternalBoundedSurfaceImpl::setToOwnSurface() {
  if (!owner_) set(entity_, externalKind_, true);
  return *this;
}

KvGeEntity3dImpl* KvGeExternalBoundedSurfaceImpl::copy() const {
  std::unique_ptr<KvGeExternalBoundedSurfaceImpl> result(new KvGeExternalBoundedSurfaceImpl());
  result->KvGeSurfaceImpl::operator=(*this);
  result->set(entity_, externalKind_, owner_);
  return result.release();
}

const KvIGeExtSurface* KvGeExternalBoundedSurfaceImpl::object() const {
  if (externalKind_ != kExternalInterface || !entity_) return nullptr;
  const KvIGeExtSurface* s = asInterface(entity_);
  return s->isOfKind(kExternalBoundedSurface) || s->isOfKind(kExternalSurface) ? s : nullptr;
}

const KvIGeExtBoundedSurface* KvGeExternalBoundedSurfaceImpl::boundedObject() const {
  const KvIGeExtSurface* s = object();
  return s && s->isOfKind(kExternalBoundedSurface) ? static_cast<const KvIGeExtBoundedSurface*>(s)
                                                   : nullptr;
}

const KvIGeExternalSurface* KvGeExternalBoundedSurfaceImpl::unboundedObject() const {
  const KvIGeExtSurface* s = object();
  return s && !s->isOfKind(kExternalBoundedSurface) ? static_cast<const KvIGeExternalSurface*>(s)
                                                    : nullptr;
}

KvGePoint2d KvGeExternalBoundedSurfaceImpl::paramOf(const KvGeSurface& owner,
                                                    const KvGePoint3d& point,
                                                    const KvGeTolerance& tol) const {
  if (const KvIGeExtSurface* s = object()) return s->paramOf(point, tol);
  return KvGeSurfaceImpl::paramOf(owner, point, tol);
}

bool KvGeExternalBoundedSurfaceImpl::isOn(const KvGeSurface& owner, const KvGePoint3d& point,
                                          KvGePoint2d* uv, const KvGeTolerance& tol) const {
  const KvIGeExtSurface* s = object();
  if (!s) return KvGeSurfaceImpl::isOn(owner, point, uv, tol);
  KvGePoint2d scratch(0.0, 0.0);
  return s->isOn(point, uv ? *uv : scratch, tol);
}

KvGePoint3d KvGeExternalBoundedSurfaceImpl::closestPointTo(const KvGeSurface& owner,
                                                           const KvGePoint3d& point,
                                                           const KvGeTolerance& tol) const {
  if (const KvIGeExtSurface* s = object()) return s->closestPointTo(point, tol);
  return KvGeSurfaceImpl::closestPointTo(owner, point, tol);
}

void KvGeExternalBoundedSurfaceImpl::getClosestPointTo(const KvGeSurface& owner,
                                                       const KvGePoint3d& point,
                                                       KvGePointOnSurface& result,
                                                       const KvGeTolerance& tol) const {
  if (externalKind_ != kExternalInterface)
    return KvGeSurfaceImpl::getClosestPointTo(owner, point, result, tol);
  if (const KvIGeExtSurface* s = object()) s->getClosestPointTo(point, result, tol);
}

double KvGeExternalBoundedSurfaceImpl::distanceTo(const KvGeSurface& owner,
                                                  const KvGePoint3d& point,
                                                  const KvGeTolerance& tol) const {
  if (const KvIGeExtSurface* s = object()) return s->distanceTo(point, tol);
  return KvGeSurfaceImpl::distanceTo(owner, point, tol);
}

bool KvGeExternalBoundedSurfaceImpl::isNormalFlipped() const {
  if (const KvIGeExtSurface* s = object()) return s->isNormalFlipped();
  return KvGeSurfaceImpl::isNormalFlipped();
}

KvGeSurfaceImpl& KvGeExternalBoundedSurfaceImpl::flipNormal() {
  if (externalKind_ != kExternalInterface) return KvGeSurfaceImpl::flipNormal();
  if (object()) asInterface(entity_)->flipNormal();
  return *this;
}

void KvGeExternalBoundedSurfaceImpl::getEnvelope(KvGeParamInterval& uRange,
                                                 KvGeParamInterval& vRange) const {
  constexpr const KvChar* kName = u"KvGeExternalBoundedSurfaceImpl::getEnvelope";
  if (externalKind_ != kExternalInterface) {
    kvgeRaiseNotImplemented(kName, kind());
    return;
  }
  if (const KvIGeExtSurface* s = object())
    reportingAs(kName, kind(), 0, [&] {
      s->getEnvelope(uRange, vRange);
      return 0;
    });
}

bool KvGeExternalBoundedSurfaceImpl::isClosedInU(const KvGeTolerance& tol) const {
  constexpr const KvChar* kName = u"KvGeExternalBoundedSurfaceImpl::isClosedInU";
  const KvIGeExtSurface* s = object();
  if (!s) {
    kvgeRaiseNotImplemented(kName, kind());
    return false;
  }
  return reportingAs(kName, kind(), false, [&] { return s->isClosedInU(tol); });
}

bool KvGeExternalBoundedSurfaceImpl::isClosedInV(const KvGeTolerance& tol) const {
  constexpr const KvChar* kName = u"KvGeExternalBoundedSurfaceImpl::isClosedInV";
  const KvIGeExtSurface* s = object();
  if (!s) {
    kvgeRaiseNotImplemented(kName, kind());
    return false;
  }
  return reportingAs(kName, kind(), false, [&] { return s->isClosedInV(tol); });
}

KvGePoint3d KvGeExternalBoundedSurfaceImpl::evalPoint(const KvGePoint2d& uv, int32_t order,
                                                      KvArray<KvGeVector3d>& derivatives,
                                                      KvGeVector3d* normal) const {
  const KvIGeExtSurface* s = object();
  if (!s) throw KvError(eNotImplementedYet);
  return normal ? s->evalPoint(uv, order, derivatives, *normal)
                : s->evalPoint(uv, order, derivatives);
}

void KvGeExternalBoundedSurfaceImpl::evaluate(const KvGePoint2d& uv, int32_t order,
                                              KvGeVector3d* matrix, KvGeVector3d* normal) const {
  constexpr const KvChar* kName = u"KvGeExternalBoundedSurfaceImpl::evaluate";
  if (order < 0 || order > 2) {
    kvgeRaiseNotImplemented(kName, kind());
    return;
  }
  try {
    if (order == 0 && !normal) {
      KvGePoint3d point;
      if (const KvIGeExtSurface* s = object())
        point = s->evalPoint(uv);
      else if (externalKind_ == kExternalGeSurface && entity_)
        point = asSurface(entity_)->evalPoint(uv);
      else if (externalKind_ != kExternalGeSurface)
        throw KvError(eNotImplementedYet);
      matrix[0] = point - KvGePoint3d::kOrigin;
      return;
    }
    KvArray<KvGeVector3d> d;
    const KvGePoint3d point = evalPoint(uv, order, d, normal);
    if (fillMatrix(order, point, d, matrix)) return;
  } catch (const KvError& e) {
    if (e.resultCode() != eNotImplementedYet) throw;
  }
  zeroMatrix(order, matrix);
  kvgeRaiseNotImplemented(kName, kind());
}

bool KvGeExternalBoundedSurfaceImpl::project(const KvGeSurface&, const KvGePoint3d& point,
                                             KvGePoint3d& result, const KvGeTolerance& tol) const {
  if (const KvIGeExtSurface* s = object()) return s->project(point, result, tol);
  if (externalKind_ == kExternalGeSurface)
    return entity_ && asSurface(entity_)->project(point, result, tol);
  throw KvError(eNotImplementedYet);
}

int32_t KvGeExternalBoundedSurfaceImpl::externalSurfaceKind() const {
  if (externalKind_ != kExternalInterface) return externalKind_;
  const KvIGeExtSurface* s = object();
  return s ? s->externalSurfaceKind() : 0;
}

bool KvGeExternalBoundedSurfaceImpl::isDefined() const {
  const KvIGeExtSurface* s = object();
  return s && s->isDefined();
}

void* KvGeExternalBoundedSurfaceImpl::getExternalSurface() const {
  if (externalKind_ != kExternalInterface)
    kvgeRaiseNotImplemented(u"KvGeExternalBoundedSurfaceImpl::getExternalSurface", kind());
  return entity_;
}

bool KvGeExternalBoundedSurfaceImpl::askAnalytic(const KvChar* operation,
                                                 bool (KvIGeExtSurface::*test)() const) const {
  if (externalKind_ != kExternalInterface) return false;
  const KvIGeExtSurface* s = object();
  if (!s) {
    kvgeRaiseNotImplemented(operation, kind());
    return false;
  }
  return reportingAs(operation, kind(), false, [&] { return (s->*test)(); });
}

#define KV_BOUNDED_ANALYTIC_TEST(Name)                                                   \
  bool KvGeExternalBoundedSurfaceImpl::Name() const {                                    \
    return askAnalytic(u"KvGeExternalBoundedSurfaceImpl::" #Name, &KvIGeExtSurface::Name); \
  }
KV_BOUNDED_ANALYTIC_TEST(isPlane)
KV_BOUNDED_ANALYTIC_TEST(isSphere)
KV_BOUNDED_ANALYTIC_TEST(isCylinder)
KV_BOUNDED_ANALYTIC_TEST(isEllipCylinder)
KV_BOUNDED_ANALYTIC_TEST(isCone)
KV_BOUNDED_ANALYTIC_TEST(isEllipCone)
KV_BOUNDED_ANALYTIC_TEST(isTorus)
KV_BOUNDED_ANALYTIC_TEST(isNurbs)
#undef KV_BOUNDED_ANALYTIC_TEST

bool KvGeExternalBoundedSurfaceImpl::isExternalSurface() const {
  constexpr const KvChar* kName = u"KvGeExternalBoundedSurfaceImpl::isExternalSurface";
  if (externalKind_ != kExternalInterface) return false;
  if (const KvIGeExtBoundedSurface* b = boundedObject())
    return reportingAs(kName, kind(), false, [&] { return b->isExternalSurface(); });
  const KvIGeExtSurface* s = unboundedObject();
  if (!s) {
    kvgeRaiseNotImplemented(kName, kind());
    return false;
  }
  return reportingAs(kName, kind(), false, [&] {
    return !(s->isNurbs() || s->isTorus() || s->isSphere() || s->isCone() || s->isEllipCone() ||
             s->isPlane() || s->isCylinder() || s->isEllipCylinder());
  });
}

void KvGeExternalBoundedSurfaceImpl::getBaseSurface(KvGeExternalSurface& base) const {
  constexpr const KvChar* kName = u"KvGeExternalBoundedSurfaceImpl::getBaseSurface";
  if (externalKind_ != kExternalInterface) {
    kvgeRaiseNotImplemented(kName, kind());
    return;
  }
  if (const KvIGeExtBoundedSurface* b = boundedObject()) {
    b->getBaseSurface(base);
    return;
  }
  // An unbounded interface object is its own base surface.
  if (unboundedObject()) base.set(entity_, kExternalInterface, true);
}

void KvGeExternalBoundedSurfaceImpl::getBaseSurface(KvGeSurface*& base) const {
  constexpr const KvChar* kName = u"KvGeExternalBoundedSurfaceImpl::getBaseSurface";
  if (externalKind_ != kExternalInterface) {
    kvgeRaiseNotImplemented(kName, kind());
    return;
  }
  if (const KvIGeExtBoundedSurface* b = boundedObject()) {
    b->getBaseSurface(base);
    return;
  }
  const KvIGeExternalSurface* s = unboundedObject();
  if (!s) return;
  KvGeSurface* found = nullptr;
  if (s->getGeSurface(found) && found) {
    base = found;
    return;
  }
  base = new KvGeExternalSurface(static_cast<KvIGeExtSurface*>(asInterface(entity_)),
                                 kExternalInterface, true);
}

int32_t KvGeExternalBoundedSurfaceImpl::numContours() const {
  if (externalKind_ != kExternalInterface) return 0;
  if (const KvIGeExtBoundedSurface* b = boundedObject()) return b->numContours();
  kvgeRaiseNotImplemented(u"KvGeExternalBoundedSurfaceImpl::numContours", kind());
  return 0;
}

void KvGeExternalBoundedSurfaceImpl::getContours(KvArray<int32_t>& curvesPerContour,
                                                 KvArray<KvGeCurve2d*>& curves) const {
  constexpr const KvChar* kName = u"KvGeExternalBoundedSurfaceImpl::getContours";
  if (externalKind_ != kExternalInterface) {
    kvgeRaiseNotImplemented(kName, kind());
    return;
  }
  if (const KvIGeExtBoundedSurface* b = boundedObject()) {
    b->getContours(curvesPerContour, curves);
    return;
  }
  if (unboundedObject()) kvgeRaiseNotImplemented(kName, kind());
}

bool KvGeExternalBoundedSurfaceImpl::isOwnerOfSurface() const {
  constexpr const KvChar* kName = u"KvGeExternalBoundedSurfaceImpl::isOwnerOfSurface";
  if (externalKind_ != kExternalInterface) return owner_;
  const KvIGeExtSurface* s = object();
  if (!s) {
    kvgeRaiseNotImplemented(kName, kind());
    return false;
  }
  return reportingAs(kName, kind(), false, [&] { return s->isOwnerOfSurface(); });
}

// ---------------------------------------------------------------------------------------------
// Public classes

namespace {

KvGeExternalSurfaceImpl& externalImpl(const KvGeSurface& s) {
  return *static_cast<KvGeExternalSurfaceImpl*>(ImplAccess::ofFamily(s, kExternalSurface));
}

KvGeExternalBoundedSurfaceImpl& boundedImpl(const KvGeSurface& s) {
  return *static_cast<KvGeExternalBoundedSurfaceImpl*>(
      ImplAccess::ofFamily(s, kExternalBoundedSurface));
}

}  // namespace

KvGeExternalSurface::KvGeExternalSurface()
    : KvGeSurface(new KvGeExternalSurfaceImpl(nullptr, kExternalNone, false)) {}

KvGeExternalSurface::KvGeExternalSurface(KvIGeExtSurface* surface, int32_t externalKind,
                                         bool makeCopy)
    : KvGeSurface(new KvGeExternalSurfaceImpl(surface, externalKind, makeCopy)) {}

KvGeExternalSurface::KvGeExternalSurface(KvGeSurface* surface, int32_t externalKind,
                                         bool makeCopy)
    : KvGeSurface(new KvGeExternalSurfaceImpl(surface, externalKind, makeCopy)) {}

KvGeExternalSurface::KvGeExternalSurface(void* surface, int32_t externalKind, bool makeCopy)
    : KvGeSurface(new KvGeExternalSurfaceImpl(surface, externalKind, makeCopy)) {}

KvGeExternalSurface::KvGeExternalSurface(std::nullptr_t, int32_t externalKind, bool makeCopy)
    : KvGeSurface(new KvGeExternalSurfaceImpl(nullptr, externalKind, makeCopy)) {}

KvGeExternalSurface::KvGeExternalSurface(const KvGeExternalSurface& other)
    : KvGeSurface(externalImpl(other).copy()) {}

KvGeExternalSurface& KvGeExternalSurface::operator=(const KvGeExternalSurface& other) {
  KvGeEntity3d::operator=(other);
  return *this;
}

KvGeExternalSurface& KvGeExternalSurface::set(void* surface, int32_t externalKind, bool makeCopy) {
  externalImpl(*this).set(surface, externalKind, makeCopy);
  return *this;
}

KvGeExternalSurface& KvGeExternalSurface::setExternal(void* surface, int32_t externalKind,
                                                      bool makeCopy) {
  return set(surface, externalKind, makeCopy);
}

void* KvGeExternalSurface::getExternalSurface() const {
  return externalImpl(*this).getExternalSurface();
}
int32_t KvGeExternalSurface::externalSurfaceKind() const {
  return externalImpl(*this).externalSurfaceKind();
}
bool KvGeExternalSurface::isPlane() const { return externalImpl(*this).isPlane(); }
bool KvGeExternalSurface::isSphere() const { return externalImpl(*this).isSphere(); }
bool KvGeExternalSurface::isCylinder() const { return externalImpl(*this).isCylinder(); }
bool KvGeExternalSurface::isCone() const { return externalImpl(*this).isCone(); }
bool KvGeExternalSurface::isEllipCylinder() const { return externalImpl(*this).isEllipCylinder(); }
bool KvGeExternalSurface::isEllipCone() const { return externalImpl(*this).isEllipCone(); }
bool KvGeExternalSurface::isTorus() const { return externalImpl(*this).isTorus(); }
bool KvGeExternalSurface::isNurbs() const { return externalImpl(*this).isNurbs(); }
bool KvGeExternalSurface::isDefined() const { return externalImpl(*this).isDefined(); }
bool KvGeExternalSurface::getGeSurface(KvGeSurface*& surface) const {
  return externalImpl(*this).getGeSurface(surface);
}
bool KvGeExternalSurface::isOwnerOfSurface() const {
  return externalImpl(*this).isOwnerOfSurface();
}
KvGeExternalSurface& KvGeExternalSurface::setToOwnSurface() {
  externalImpl(*this).setToOwnSurface();
  return *this;
}

KvGeExternalBoundedSurface::KvGeExternalBoundedSurface()
    : KvGeSurface(new KvGeExternalBoundedSurfaceImpl(nullptr, kExternalNone, false)) {}

KvGeExternalBoundedSurface::KvGeExternalBoundedSurface(KvIGeExtSurface* surface,
                                                       int32_t externalKind, bool makeCopy)
    : KvGeSurface(new KvGeExternalBoundedSurfaceImpl(surface, externalKind, makeCopy)) {}

KvGeExternalBoundedSurface::KvGeExternalBoundedSurface(KvGeSurface* surface,
                                                       int32_t externalKind, bool makeCopy)
    : KvGeSurface(new KvGeExternalBoundedSurfaceImpl(surface, externalKind, makeCopy)) {}

KvGeExternalBoundedSurface::KvGeExternalBoundedSurface(void* surface, int32_t externalKind,
                                                       bool makeCopy)
    : KvGeSurface(new KvGeExternalBoundedSurfaceImpl(surface, externalKind, makeCopy)) {}

KvGeExternalBoundedSurface::KvGeExternalBoundedSurface(std::nullptr_t, int32_t externalKind,
                                                       bool makeCopy)
    : KvGeSurface(new KvGeExternalBoundedSurfaceImpl(nullptr, externalKind, makeCopy)) {}

KvGeExternalBoundedSurface::KvGeExternalBoundedSurface(const KvGeExternalBoundedSurface& other)
    : KvGeSurface(boundedImpl(other).copy()) {}

KvGeExternalBoundedSurface& KvGeExternalBoundedSurface::operator=(
    const KvGeExternalBoundedSurface& other) {
  KvGeEntity3d::operator=(other);
  return *this;
}

KvGeExternalBoundedSurface& KvGeExternalBoundedSurface::set(void* surface, int32_t externalKind,
                                                            bool makeCopy) {
  boundedImpl(*this).set(surface, externalKind, makeCopy);
  return *this;
}
void* KvGeExternalBoundedSurface::getExternalSurface() const {
  return boundedImpl(*this).getExternalSurface();
}
int32_t KvGeExternalBoundedSurface::externalSurfaceKind() const {
  return boundedImpl(*this).externalSurfaceKind();
}
bool KvGeExternalBoundedSurface::isPlane() const { return boundedImpl(*this).isPlane(); }
bool KvGeExternalBoundedSurface::isSphere() const { return boundedImpl(*this).isSphere(); }
bool KvGeExternalBoundedSurface::isCylinder() const { return boundedImpl(*this).isCylinder(); }
bool KvGeExternalBoundedSurface::isEllipCylinder() const {
  return boundedImpl(*this).isEllipCylinder();
}
bool KvGeExternalBoundedSurface::isCone() const { return boundedImpl(*this).isCone(); }
bool KvGeExternalBoundedSurface::isEllipCone() const { return boundedImpl(*this).isEllipCone(); }
bool KvGeExternalBoundedSurface::isTorus() const { return boundedImpl(*this).isTorus(); }
bool KvGeExternalBoundedSurface::isNurbs() const { return boundedImpl(*this).isNurbs(); }
bool KvGeExternalBoundedSurface::isDefined() const { return boundedImpl(*this).isDefined(); }
bool KvGeExternalBoundedSurface::isExternalSurface() const {
  return boundedImpl(*this).isExternalSurface();
}
void KvGeExternalBoundedSurface::getBaseSurface(KvGeExternalSurface& base) const {
  boundedImpl(*this).getBaseSurface(base);
}
void KvGeExternalBoundedSurface::getBaseSurface(KvGeSurface*& base) const {
  boundedImpl(*this).getBaseSurface(base);
}
int32_t KvGeExternalBoundedSurface::numContours() const {
  return boundedImpl(*this).numContours();
}
void KvGeExternalBoundedSurface::getContours(KvArray<int32_t>& curvesPerContour,
                                             KvArray<KvGeCurve2d*>& curves) const {
  boundedImpl(*this).getContours(curvesPerContour, curves);
}
bool KvGeExternalBoundedSurface::isOwnerOfSurface() const {
  return boundedImpl(*this).isOwnerOfSurface();
}
KvGeExternalBoundedSurface& KvGeExternalBoundedSurface::setToOwnSurface() {
  boundedImpl(*this).setToOwnSurface();
  return *this;
}
