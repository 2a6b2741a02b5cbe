#include "KvGeEntityImpl.h"

#include "KvGeNotImplemented.h"

KvGeEntity3dImpl* KvGeEntity3dImpl::copy() const {
  kvgeRaiseNotImplemented(u"KvGeEntity3dImpl::copy", kind());
  return nullptr;
}
bool KvGeEntity3dImpl::isEqualTo(const KvGeEntity3dImpl&, const KvGeTolerance&) const {
  kvgeRaiseNotImplemented(u"KvGeEntity3dImpl::isEqualTo", kind());
  return false;
}
KvGeEntity3dImpl& KvGeEntity3dImpl::transformBy(const KvGeMatrix3d&) {
  kvgeRaiseNotImplemented(u"KvGeEntity3dImpl::transformBy", kind());
  return *this;
}
KvGeEntity3dImpl& KvGeEntity3dImpl::moveBy(const KvGeVector3d&) {
  kvgeRaiseNotImplemented(u"KvGeEntity3dImpl::moveBy", kind());
  return *this;
}
KvGeEntity3dImpl& KvGeEntity3dImpl::rotateAbout(double, const KvGeVector3d&, const KvGePoint3d&) {
  kvgeRaiseNotImplemented(u"KvGeEntity3dImpl::rotateAbout", kind());
  return *this;
}
KvGeEntity3dImpl& KvGeEntity3dImpl::reflectIn(const KvGePlane&) {
  kvgeRaiseNotImplemented(u"KvGeEntity3dImpl::reflectIn", kind());
  return *this;
}
KvGeEntity3dImpl& KvGeEntity3dImpl::scaleAbout(double, const KvGePoint3d&) {
  kvgeRaiseNotImplemented(u"KvGeEntity3dImpl::scaleAbout", kind());
  return *this;
}
bool KvGeEntity3dImpl::isOn(const KvGeEntity3d&, const KvGePoint3d&, const KvGeTolerance&) const {
  kvgeRaiseNotImplemented(u"KvGeEntity3dImpl::isOn", kind());
  return false;
}

KvGeEntity2dImpl* KvGeEntity2dImpl::copy() const {
  kvgeRaiseNotImplemented(u"KvGeEntity2dImpl::copy", kind());
  return nullptr;
}
bool KvGeEntity2dImpl::isEqualTo(const KvGeEntity2dImpl&, const KvGeTolerance&) const {
  kvgeRaiseNotImplemented(u"KvGeEntity2dImpl::isEqualTo", kind());
  return false;
}
KvGeEntity2dImpl& KvGeEntity2dImpl::transformBy(const KvGeMatrix2d&) {
  kvgeRaiseNotImplemented(u"KvGeEntity2dImpl::transformBy", kind());
  return *this;
}
KvGeEntity2dImpl& KvGeEntity2dImpl::moveBy(const KvGeVector2d&) {
  kvgeRaiseNotImplemented(u"KvGeEntity2dImpl::moveBy", kind());
  return *this;
}
KvGeEntity2dImpl& KvGeEntity2dImpl::rotateAbout(double, const KvGePoint2d&) {
  kvgeRaiseNotImplemented(u"KvGeEntity2dImpl::rotateAbout", kind());
  return *this;
}
KvGeEntity2dImpl& KvGeEntity2dImpl::reflectIn(const KvGeLine2d&) {
  kvgeRaiseNotImplemented(u"KvGeEntity2dImpl::reflectIn", kind());
  return *this;
}
KvGeEntity2dImpl& KvGeEntity2dImpl::scaleAbout(double, const KvGePoint2d&) {
  kvgeRaiseNotImplemented(u"KvGeEntity2dImpl::scaleAbout", kind());
  return *this;
}
bool KvGeEntity2dImpl::isOn(const KvGeEntity2d&, const KvGePoint2d&, const KvGeTolerance&) const {
  kvgeRaiseNotImplemented(u"KvGeEntity2dImpl::isOn", kind());
  return false;
}
