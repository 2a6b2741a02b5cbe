#ifndef KV_GE_EXTERNAL_SURFACE_IMPL_H
#define KV_GE_EXTERNAL_SURFACE_IMPL_H

#include <cstdint>

#include "KvGeExternalSurface.h"
#include "KvGeHeapPool.h"
#include "KvGeSurfaceImpl.h"
#include "KvIGeExternalSurface.h"

// A surface answered by the object it wraps: an interface object (external kind 0), a public
// surface of this library (kind 2), nothing (kind 3) or an object of another system that is only
// stored. Queries go to the object; those the kind cannot answer throw KvError
// eNotImplementedYet. A kind-0 wrapper without an object reports its queries as not implemented.
class KvGeExternalSurfaceImpl : public KvGeSurfaceImpl,
                                public KvGePooledObject<KvGeExternalSurfaceImpl> {
 public:
  using KvGePooledObject<KvGeExternalSurfaceImpl>::operator new;
  using KvGePooledObject<KvGeExternalSurfaceImpl>::operator delete;

  KvGeExternalSurfaceImpl(void* entity, int32_t externalKind, bool makeCopy);
  KvGeExternalSurfaceImpl(const KvGeExternalSurfaceImpl&) = delete;
  KvGeExternalSurfaceImpl& operator=(const KvGeExternalSurfaceImpl&) = delete;
  ~KvGeExternalSurfaceImpl() override;

  bool isOfKind(int32_t kind) const override {
    return kind == kExternalSurface || KvGeSurfaceImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kExternalSurface; }
  // The copy owns a copy of an owned object and borrows a borrowed one.
  KvGeEntity3dImpl* copy() const override;

  using KvGeSurfaceImpl::closestPointTo;
  using KvGeSurfaceImpl::isOn;
  using KvGeSurfaceImpl::paramOf;
  KvGePoint2d paramOf(const KvGeSurface& owner, const KvGePoint3d& point,
                      const KvGeTolerance& tol) const override;
  bool isOn(const KvGeSurface& owner, const KvGePoint3d& point, KvGePoint2d* uv,
            const KvGeTolerance& tol) const override;
  KvGePoint3d closestPointTo(const KvGeSurface& owner, const KvGePoint3d& point,
                             const KvGeTolerance& tol) const override;
  void getClosestPointTo(const KvGeSurface& owner, const KvGePoint3d& point,
                         KvGePointOnSurface& result, const KvGeTolerance& tol) const override;
  double distanceTo(const KvGeSurface& owner, const KvGePoint3d& point,
                    const KvGeTolerance& tol) const override;
  bool isNormalFlipped() const override;
  KvGeSurfaceImpl& flipNormal() override;
  void getEnvelope(KvGeParamInterval& uRange, KvGeParamInterval& vRange) const override;
  bool isClosedInU(const KvGeTolerance& tol) const override;
  bool isClosedInV(const KvGeTolerance& tol) const override;
  KvGePoint3d evalPoint(const KvGePoint2d& uv, int32_t order, KvArray<KvGeVector3d>& derivatives,
                        KvGeVector3d* normal) const override;
  bool evaluatesThroughMatrix() const override { return false; }
  // Orders 0 to 2, built from the object's evalPoint.
  void evaluate(const KvGePoint2d& uv, int32_t order, KvGeVector3d* matrix,
                KvGeVector3d* normal) const override;

  void* getExternalSurface() const { return entity_; }
  int32_t externalSurfaceKind() const;
  // False unless the kind is 0; then the object's answer.
  bool isPlane() const;
  bool isSphere() const;
  bool isCylinder() const;
  bool isEllipCylinder() const;
  bool isCone() const;
  bool isEllipCone() const;
  bool isTorus() const;
  bool isNurbs() const;
  bool isDefined() const { return entity_ != nullptr; }
  bool getGeSurface(KvGeSurface*& surface) const;
  KvGeExternalSurfaceImpl& set(void* entity, int32_t externalKind, bool makeCopy);
  bool isOwnerOfSurface() const { return owner_; }
  KvGeExternalSurfaceImpl& setToOwnSurface();

 private:
  KvGeExternalSurfaceImpl() = default;
  // The interface object of a kind-0 wrapper; null for other kinds. A kind-0 wrapper without an
  // object reports the operation as not implemented and also answers null.
  const KvIGeExtSurface* object(const KvChar* operation) const;
  // The point alone, as the kind answers it.
  KvGePoint3d pointAt(const KvGePoint2d& uv) const;
  void release() noexcept;

  void* entity_ = nullptr;
  int32_t externalKind_ = kExternalNone;
  bool owner_ = false;
};

// The trimmed form. Most queries forward only when the kind is 0 and the object is an interface
// object of either external kind; queries the wrapper cannot answer are reported as not
// implemented, and the object's own not-implemented errors are reported under the wrapper's
// operation.
class KvGeExternalBoundedSurfaceImpl : public KvGeSurfaceImpl,
                                       public KvGePooledObject<KvGeExternalBoundedSurfaceImpl> {
 public:
  using KvGePooledObject<KvGeExternalBoundedSurfaceImpl>::operator new;
  using KvGePooledObject<KvGeExternalBoundedSurfaceImpl>::operator delete;

  KvGeExternalBoundedSurfaceImpl(void* entity, int32_t externalKind, bool makeCopy);
  KvGeExternalBoundedSurfaceImpl(const KvGeExternalBoundedSurfaceImpl&) = delete;
  KvGeExternalBoundedSurfaceImpl& operator=(const KvGeExternalBoundedSurfaceImpl&) = delete;
  ~KvGeExternalBoundedSurfaceImpl() override;

  bool isOfKind(int32_t kind) const override {
    return kind == kExternalBoundedSurface || KvGeSurfaceImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kExternalBoundedSurface; }
  KvGeEntity3dImpl* copy() const override;

  using KvGeSurfaceImpl::closestPointTo;
  using KvGeSurfaceImpl::isOn;
  using KvGeSurfaceImpl::paramOf;
  KvGePoint2d paramOf(const KvGeSurface& owner, const KvGePoint3d& point,
                      const KvGeTolerance& tol) const override;
  bool isOn(const KvGeSurface& owner, const KvGePoint3d& point, KvGePoint2d* uv,
            const KvGeTolerance& tol) const override;
  KvGePoint3d closestPointTo(const KvGeSurface& owner, const KvGePoint3d& point,
                             const KvGeTolerance& tol) const override;
  void getClosestPointTo(const KvGeSurface& owner, const KvGePoint3d& point,
                         KvGePointOnSurface& result, const KvGeTolerance& tol) const override;
  double distanceTo(const KvGeSurface& owner, const KvGePoint3d& point,
                    const KvGeTolerance& tol) const override;
  bool isNormalFlipped() const override;
  KvGeSurfaceImpl& flipNormal() override;
  void getEnvelope(KvGeParamInterval& uRange, KvGeParamInterval& vRange) const override;
  bool isClosedInU(const KvGeTolerance& tol) const override;
  bool isClosedInV(const KvGeTolerance& tol) const override;
  // Without an interface object to ask, KvError eNotImplementedYet: the generic answer is built
  // on evaluate, which is built on this.
  KvGePoint3d evalPoint(const KvGePoint2d& uv, int32_t order, KvArray<KvGeVector3d>& derivatives,
                        KvGeVector3d* normal) const override;
  bool evaluatesThroughMatrix() const override { return false; }
  void evaluate(const KvGePoint2d& uv, int32_t order, KvGeVector3d* matrix,
                KvGeVector3d* normal) const override;
  bool project(const KvGeSurface& owner, const KvGePoint3d& point, KvGePoint3d& result,
               const KvGeTolerance& tol) const override;

  int32_t externalSurfaceKind() const;
  bool isDefined() const;
  void* getExternalSurface() const;
  void getBaseSurface(KvGeExternalSurface& base) const;
  void getBaseSurface(KvGeSurface*& base) const;
  bool isPlane() const;
  bool isSphere() const;
  bool isCylinder() const;
  bool isEllipCylinder() const;
  bool isCone() const;
  bool isEllipCone() const;
  bool isTorus() const;
  bool isNurbs() const;
  bool isExternalSurface() const;
  int32_t numContours() const;
  void getContours(KvArray<int32_t>& curvesPerContour, KvArray<KvGeCurve2d*>& curves) const;
  KvGeExternalBoundedSurfaceImpl& set(void* entity, int32_t externalKind, bool makeCopy);
  bool isOwnerOfSurface() const;
  KvGeExternalBoundedSurfaceImpl& setToOwnSurface();

 private:
  KvGeExternalBoundedSurfaceImpl() = default;
  // The interface object when the kind is 0 and the object is of either external kind.
  const KvIGeExtSurface* object() const;
  // The object as a bounded interface object, or null.
  const KvIGeExtBoundedSurface* boundedObject() const;
  // The object as an unbounded interface object (not a bounded one), or null.
  const KvIGeExternalSurface* unboundedObject() const;
  bool askAnalytic(const KvChar* operation, bool (KvIGeExtSurface::*test)() const) const;
  void release() noexcept;

  void* entity_ = nullptr;
  int32_t externalKind_ = kExternalNone;
  bool owner_ = false;
};

#endif  // KV_GE_EXTERNAL_SURFACE_IMPL_H
