#pragma once

#include <memory>

#include "KvGeExternalSurface.h"
#include "KvGeHeapPool.h"
#include "KvGeSurfaceImpl.h"

// What both external surfaces hold: the object, owned (a clone) or referred to, and its kind
// code in the other system. Copies clone an owned object and share a referred one. The surface
// operations are not implemented yet.
class KvGeExternalHolder {
 public:
  KvGeExternalHolder(const KvGeExternalEntity* entity, int32_t externalKind, bool makeCopy) {
    set(entity, externalKind, makeCopy);
  }
  KvGeExternalHolder(const KvGeExternalHolder& other) { *this = other; }
  KvGeExternalHolder& operator=(const KvGeExternalHolder& other);

  void set(const KvGeExternalEntity* entity, int32_t externalKind, bool makeCopy);
  const KvGeExternalEntity* entity() const { return entity_; }
  int32_t externalKind() const { return externalKind_; }
  bool owns() const { return owned_ != nullptr; }

 private:
  std::unique_ptr<KvGeExternalEntity> owned_;
  const KvGeExternalEntity* entity_ = nullptr;
  int32_t externalKind_ = 0;
};

class KvGeExternalSurfaceImpl : public KvGeSurfaceImpl,
                                public KvGePooledObject<KvGeExternalSurfaceImpl> {
 public:
  using KvGePooledObject<KvGeExternalSurfaceImpl>::operator new;
  using KvGePooledObject<KvGeExternalSurfaceImpl>::operator delete;

  KvGeExternalSurfaceImpl(const KvGeExternalEntity* entity, int32_t externalKind, bool makeCopy)
      : holder(entity, externalKind, makeCopy) {}
  KvGeExternalSurfaceImpl(const KvGeExternalSurfaceImpl&) = default;

  bool isOfKind(int32_t kind) const override {
    return kind == kExternalSurface || KvGeSurfaceImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kExternalSurface; }
  KvGeEntity3dImpl* copy() const override { return new KvGeExternalSurfaceImpl(*this); }

  KvGeExternalHolder holder;
};

class KvGeExternalBoundedSurfaceImpl : public KvGeSurfaceImpl,
                                       public KvGePooledObject<KvGeExternalBoundedSurfaceImpl> {
 public:
  using KvGePooledObject<KvGeExternalBoundedSurfaceImpl>::operator new;
  using KvGePooledObject<KvGeExternalBoundedSurfaceImpl>::operator delete;

  KvGeExternalBoundedSurfaceImpl(const KvGeExternalEntity* entity, int32_t externalKind,
                                 bool makeCopy)
      : holder(entity, externalKind, makeCopy) {}
  KvGeExternalBoundedSurfaceImpl(const KvGeExternalBoundedSurfaceImpl&) = default;

  bool isOfKind(int32_t kind) const override {
    return kind == kExternalBoundedSurface || KvGeSurfaceImpl::isOfKind(kind);
  }
  int32_t kind() const override { return kExternalBoundedSurface; }
  KvGeEntity3dImpl* copy() const override { return new KvGeExternalBoundedSurfaceImpl(*this); }

  KvGeExternalHolder holder;
};
