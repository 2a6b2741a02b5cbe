#include "KvGeExternalSurface.h"

#include "KvGeExternalSurfaceImpl.h"

KvGeExternalHolder& KvGeExternalHolder::operator=(const KvGeExternalHolder& other) {
  if (this == &other) return *this;
  std::unique_ptr<KvGeExternalEntity> owned(other.owned_ ? other.owned_->clone() : nullptr);
  owned_ = std::move(owned);
  entity_ = owned_ ? owned_.get() : other.entity_;
  externalKind_ = other.externalKind_;
  return *this;
}

void KvGeExternalHolder::set(const KvGeExternalEntity* entity, int32_t externalKind,
                             bool makeCopy) {
  if (entity && entity == owned_.get() && !makeCopy) {
    // Referring to the object it already owns: keep owning it rather than leave it dangling.
    externalKind_ = externalKind;
    return;
  }
  // Cloned before the old object goes: entity may be the one held.
  std::unique_ptr<KvGeExternalEntity> owned(makeCopy && entity ? entity->clone() : nullptr);
  owned_ = std::move(owned);
  entity_ = owned_ ? owned_.get() : entity;
  externalKind_ = externalKind;
}

KvGeExternalSurface::KvGeExternalSurface(const KvGeExternalEntity* surface, int32_t externalKind,
                                         bool makeCopy)
    : KvGeSurface(new KvGeExternalSurfaceImpl(surface, externalKind, makeCopy)) {}

KvGeExternalSurface::KvGeExternalSurface(const KvGeExternalSurface& other)
    : KvGeSurface(
          new KvGeExternalSurfaceImpl(implAs<KvGeExternalSurfaceImpl>(other, kExternalSurface))) {}

KvGeExternalSurface& KvGeExternalSurface::operator=(const KvGeExternalSurface& other) {
  KvGeEntity3d::operator=(other);
  return *this;
}

KvGeExternalSurface& KvGeExternalSurface::setExternal(const KvGeExternalEntity* surface,
                                                      int32_t externalKind, bool makeCopy) {
  implAs<KvGeExternalSurfaceImpl>(*this, kExternalSurface)
      .holder.set(surface, externalKind, makeCopy);
  return *this;
}

const KvGeExternalEntity* KvGeExternalSurface::externalSurface() const {
  return implAs<KvGeExternalSurfaceImpl>(*this, kExternalSurface).holder.entity();
}

int32_t KvGeExternalSurface::externalKind() const {
  return implAs<KvGeExternalSurfaceImpl>(*this, kExternalSurface).holder.externalKind();
}

bool KvGeExternalSurface::ownsExternal() const {
  return implAs<KvGeExternalSurfaceImpl>(*this, kExternalSurface).holder.owns();
}

KvGeExternalBoundedSurface::KvGeExternalBoundedSurface(const KvGeExternalEntity* surface,
                                                       int32_t externalKind, bool makeCopy)
    : KvGeSurface(new KvGeExternalBoundedSurfaceImpl(surface, externalKind, makeCopy)) {}

KvGeExternalBoundedSurface::KvGeExternalBoundedSurface(const KvGeExternalBoundedSurface& other)
    : KvGeSurface(new KvGeExternalBoundedSurfaceImpl(
          implAs<KvGeExternalBoundedSurfaceImpl>(other, kExternalBoundedSurface))) {}

KvGeExternalBoundedSurface& KvGeExternalBoundedSurface::operator=(
    const KvGeExternalBoundedSurface& other) {
  KvGeEntity3d::operator=(other);
  return *this;
}

const KvGeExternalEntity* KvGeExternalBoundedSurface::externalSurface() const {
  return implAs<KvGeExternalBoundedSurfaceImpl>(*this, kExternalBoundedSurface).holder.entity();
}

int32_t KvGeExternalBoundedSurface::externalKind() const {
  return implAs<KvGeExternalBoundedSurfaceImpl>(*this, kExternalBoundedSurface)
      .holder.externalKind();
}

bool KvGeExternalBoundedSurface::ownsExternal() const {
  return implAs<KvGeExternalBoundedSurfaceImpl>(*this, kExternalBoundedSurface).holder.owns();
}
