#include "KvGeEntityImpl.h"

#include "KvGeLine2d.h"
#include "KvGeMatrix2d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNotImplemented.h"
#include "KvGePlane.h"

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
// The movers are one matrix each, so every class that transforms moves; a class overrides a mover
// only where it can do better than a general matrix (an arc moves its centre).
KvGeEntity3dImpl& KvGeEntity3dImpl::moveBy(const KvGeVector3d& v) {
  KvGeMatrix3d m;
  transformBy(m.makeTranslation(v));
  return *this;
}
KvGeEntity3dImpl& KvGeEntity3dImpl::rotateAbout(double angle, const KvGeVector3d& axis,
                                                const KvGePoint3d& point) {
  // The rotation builder itself refuses an absurd angle and reads a tiny one as the identity.
  KvGeMatrix3d m;
  transformBy(m.makeRotation(angle, axis, point));
  return *this;
}
KvGeEntity3dImpl& KvGeEntity3dImpl::reflectIn(const KvGePlane& plane) {
  KvGeMatrix3d m;
  transformBy(m.makeMirror(plane));
  return *this;
}
KvGeEntity3dImpl& KvGeEntity3dImpl::scaleAbout(double factor, const KvGePoint3d& point) {
  KvGeMatrix3d m;
  transformBy(m.makeScale(factor, point));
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
// A 2D class that does not compare is never equal to anything, not even to its own copy.
bool KvGeEntity2dImpl::isEqualTo(const KvGeEntity2dImpl&, const KvGeTolerance&) const {
  return false;
}
KvGeEntity2dImpl& KvGeEntity2dImpl::transformBy(const KvGeMatrix2d&) {
  kvgeRaiseNotImplemented(u"KvGeEntity2dImpl::transformBy", kind());
  return *this;
}
KvGeEntity2dImpl& KvGeEntity2dImpl::moveBy(const KvGeVector2d& v) {
  return transformBy(KvGeMatrix2d::translationMatrix(v));
}
KvGeEntity2dImpl& KvGeEntity2dImpl::rotateAbout(double angle, const KvGePoint2d& point) {
  return transformBy(KvGeMatrix2d::rotationMatrix(angle, point));
}
KvGeEntity2dImpl& KvGeEntity2dImpl::reflectIn(const KvGeLine2d& line) {
  return transformBy(KvGeMatrix2d::mirrorMatrix(line));
}
KvGeEntity2dImpl& KvGeEntity2dImpl::scaleAbout(double factor, const KvGePoint2d& point) {
  return transformBy(KvGeMatrix2d::uniformScaleMatrix(factor, point));
}
bool KvGeEntity2dImpl::isOn(const KvGeEntity2d&, const KvGePoint2d&, const KvGeTolerance&) const {
  kvgeRaiseNotImplemented(u"KvGeEntity2dImpl::isOn", kind());
  return false;
}
