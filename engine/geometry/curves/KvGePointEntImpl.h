#ifndef KV_GE_POINT_ENT_IMPL_H
#define KV_GE_POINT_ENT_IMPL_H

#include "KvGeEntityImpl.h"
#include "KvGeHeapPool.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"

// The bases of the point entities (positions, points on curves and surfaces). The point such an
// entity stands for is its point2d / point3d; the bases themselves stand for no point, so they
// report the answers they cannot give as not implemented.
class KvGePointEnt2dImpl : public KvGeEntity2dImpl, public KvGePooledObject<KvGePointEnt2dImpl> {
 public:
  using KvGePooledObject<KvGePointEnt2dImpl>::operator new;
  using KvGePooledObject<KvGePointEnt2dImpl>::operator delete;

  bool isOfKind(int32_t kind) const override {
    return kind == kPointEnt2d || KvGeEntity2dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kPointEnt2d; }
  // Not implemented; null when the error handler returns.
  KvGeEntity2dImpl* copy() const override;
  // False, even against itself: a bare point entity has nothing to compare.
  bool isEqualTo(const KvGeEntity2dImpl&, const KvGeTolerance&) const override { return false; }
  // Not implemented; the origin when the error handler returns.
  virtual KvGePoint2d point2d() const;

 protected:
  KvGePointEnt2dImpl() = default;
  KvGePointEnt2dImpl(const KvGePointEnt2dImpl&) = default;
  KvGePointEnt2dImpl& operator=(const KvGePointEnt2dImpl&) = default;
};

class KvGePointEnt3dImpl : public KvGeEntity3dImpl, public KvGePooledObject<KvGePointEnt3dImpl> {
 public:
  using KvGePooledObject<KvGePointEnt3dImpl>::operator new;
  using KvGePooledObject<KvGePointEnt3dImpl>::operator delete;

  bool isOfKind(int32_t kind) const override {
    return kind == kPointEnt3d || KvGeEntity3dImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kPointEnt3d; }
  // Not implemented; null when the error handler returns.
  KvGeEntity3dImpl* copy() const override;
  // Not implemented; the origin when the error handler returns.
  virtual KvGePoint3d point3d() const;
  // The point of the entity whatever its class.
  KvGePoint3d asPoint3d() const { return point3d(); }

 protected:
  KvGePointEnt3dImpl() = default;
  KvGePointEnt3dImpl(const KvGePointEnt3dImpl&) = default;
  KvGePointEnt3dImpl& operator=(const KvGePointEnt3dImpl&) = default;
};

#endif  // KV_GE_POINT_ENT_IMPL_H
