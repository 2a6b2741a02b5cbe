#include "KvGeEntity2d.h"

#include "KvError.h"
#include "KvGeEntityImpl.h"

KvGeEntity2d::KvGeEntity2d(KvGeEntity2dImpl* adopted) : impl_(adopted) {}
KvGeEntity2d::~KvGeEntity2d() = default;

bool KvGeEntity2d::isOfKind(int32_t kind) const { return impl_->isOfKind(kind); }

int32_t KvGeEntity2d::kind() const { return impl_->kind(); }

bool KvGeEntity2d::isEqualTo(const KvGeEntity2d& other, const KvGeTolerance& tol) const {
  if (impl_->kind() != other.impl_->kind()) return false;
  return impl_->isEqualTo(*other.impl_.get(), tol);
}

KvGeEntity2d& KvGeEntity2d::transformBy(const KvGeMatrix2d& m) {
  impl_->transformBy(m);
  return *this;
}

KvGeEntity2d& KvGeEntity2d::moveBy(const KvGeVector2d& v) {
  impl_->moveBy(v);
  return *this;
}

KvGeEntity2d& KvGeEntity2d::rotateAroundPoint(double angle, const KvGePoint2d& point) {
  impl_->rotateAbout(angle, point);
  return *this;
}

KvGeEntity2d& KvGeEntity2d::reflect(const KvGeLine2d& line) {
  impl_->reflectIn(line);
  return *this;
}

KvGeEntity2d& KvGeEntity2d::scaleAroundPoint(double factor, const KvGePoint2d& point) {
  impl_->scaleAbout(factor, point);
  return *this;
}

bool KvGeEntity2d::isOn(const KvGePoint2d& point, const KvGeTolerance& tol) const {
  return impl_->isOn(*this, point, tol);
}

std::unique_ptr<KvGeEntity2d> KvGeEntity2d::copy() const {
  KvGeEntity2dImpl* duplicate = impl_->copy();
  if (!duplicate) return nullptr;
  return std::unique_ptr<KvGeEntity2d>(new KvGeEntity2d(duplicate));
}

std::unique_ptr<KvGeEntity2d> KvGeEntity2d::takeImplementation(KvGeEntity2d& from) {
  // Allocated before anything moves, so that a failed allocation leaves from as it was.
  std::unique_ptr<KvGeEntity2d> taken(new KvGeEntity2d(from.impl_.get()));
  from.impl_.release();
  return taken;
}

KvGeEntity2d& KvGeEntity2d::operator=(const KvGeEntity2d& other) {
  // Copied before the old implementation goes, so that self-assignment copies a live object.
  if (KvGeEntity2dImpl* duplicate = other.impl_->copy()) impl_.reset(duplicate);
  return *this;
}

KvGeEntity2dImpl* KvGeEntity2d::implOfFamily(const KvGeEntity2d& entity, int32_t family) {
  KvGeEntity2dImpl* impl = entity.impl_.get();
  if (!impl || !impl->isOfKind(family)) throw KvError(eNotThatKindOfClass);
  return impl;
}

bool KvGeEntity2d::bothOfKind(const KvGeEntity2d& other, int32_t kind) const {
  return impl_->kind() == kind && other.impl_->kind() == kind;
}
