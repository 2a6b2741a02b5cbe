#include "KvGeEntity3d.h"

#include "KvError.h"
#include "KvGeEntityImpl.h"

KvGeEntity3d::KvGeEntity3d(KvGeEntity3dImpl* adopted) : impl_(adopted) {}
KvGeEntity3d::~KvGeEntity3d() = default;

bool KvGeEntity3d::isOfKind(int32_t kind) const { return impl_->isOfKind(kind); }

int32_t KvGeEntity3d::kind() const { return impl_->kind(); }

bool KvGeEntity3d::isEqualTo(const KvGeEntity3d& other, const KvGeTolerance& tol) const {
  if (impl_->kind() != other.impl_->kind()) return false;
  return impl_->isEqualTo(*other.impl_.get(), tol);
}

KvGeEntity3d& KvGeEntity3d::transformBy(const KvGeMatrix3d& m) {
  impl_->transformBy(m);
  return *this;
}

KvGeEntity3d& KvGeEntity3d::moveBy(const KvGeVector3d& v) {
  impl_->moveBy(v);
  return *this;
}

KvGeEntity3d& KvGeEntity3d::rotateAbout(double angle, const KvGeVector3d& axis,
                                        const KvGePoint3d& point) {
  impl_->rotateAbout(angle, axis, point);
  return *this;
}

KvGeEntity3d& KvGeEntity3d::reflect(const KvGePlane& plane) {
  impl_->reflectIn(plane);
  return *this;
}

KvGeEntity3d& KvGeEntity3d::scaleAroundPoint(double factor, const KvGePoint3d& point) {
  impl_->scaleAbout(factor, point);
  return *this;
}

bool KvGeEntity3d::isOn(const KvGePoint3d& point, const KvGeTolerance& tol) const {
  return impl_->isOn(*this, point, tol);
}

std::unique_ptr<KvGeEntity3d> KvGeEntity3d::copy() const {
  KvGeEntity3dImpl* duplicate = impl_->copy();
  if (!duplicate) return nullptr;
  return std::unique_ptr<KvGeEntity3d>(new KvGeEntity3d(duplicate));
}

std::unique_ptr<KvGeEntity3d> KvGeEntity3d::takeImplementation(KvGeEntity3d& from) {
  // Allocated before anything moves, so that a failed allocation leaves from as it was.
  std::unique_ptr<KvGeEntity3d> taken(new KvGeEntity3d(from.impl_.get()));
  from.impl_.release();
  return taken;
}

KvGeEntity3d& KvGeEntity3d::operator=(const KvGeEntity3d& other) {
  // Copied before the old implementation goes, so that self-assignment copies a live object.
  if (KvGeEntity3dImpl* duplicate = other.impl_->copy()) impl_.reset(duplicate);
  return *this;
}

KvGeEntity3dImpl* KvGeEntity3d::implOfFamily(const KvGeEntity3d& entity, int32_t family) {
  KvGeEntity3dImpl* impl = entity.impl_.get();
  if (!impl || !impl->isOfKind(family)) throw KvError(eNotThatKindOfClass);
  return impl;
}

bool KvGeEntity3d::bothOfKind(const KvGeEntity3d& other, int32_t kind) const {
  return impl_->kind() == kind && other.impl_->kind() == kind;
}
