#include "AcisBlendSupportAdapter.h"

#include "AcisBlendSupports.h"
#include "KvGeEntityKind.h"
#include "KvGeNotImplemented.h"

namespace ACIS {

namespace {

void notImplemented(const KvChar* method) { kvgeRaiseNotImplemented(method, kExternalSurface); }

}  // namespace

// When the library's error handler returns instead of throwing, each question goes on with its
// neutral answer.
bool blendSupportExternalImpl::isPlane() const {
  notImplemented(u"ACIS::blendSupportExternalImpl::isPlane");
  return false;
}
bool blendSupportExternalImpl::isSphere() const {
  notImplemented(u"ACIS::blendSupportExternalImpl::isSphere");
  return false;
}
bool blendSupportExternalImpl::isCylinder() const {
  notImplemented(u"ACIS::blendSupportExternalImpl::isCylinder");
  return false;
}
bool blendSupportExternalImpl::isCone() const {
  notImplemented(u"ACIS::blendSupportExternalImpl::isCone");
  return false;
}
bool blendSupportExternalImpl::isEllipCylinder() const {
  notImplemented(u"ACIS::blendSupportExternalImpl::isEllipCylinder");
  return false;
}
bool blendSupportExternalImpl::isEllipCone() const {
  notImplemented(u"ACIS::blendSupportExternalImpl::isEllipCone");
  return false;
}
bool blendSupportExternalImpl::isTorus() const {
  notImplemented(u"ACIS::blendSupportExternalImpl::isTorus");
  return false;
}
bool blendSupportExternalImpl::isOwnerOfSurface() const {
  notImplemented(u"ACIS::blendSupportExternalImpl::isOwnerOfSurface");
  return false;
}
void blendSupportExternalImpl::getEnvelope(KvGeParamInterval&, KvGeParamInterval&) const {
  notImplemented(u"ACIS::blendSupportExternalImpl::getEnvelope");
}
bool blendSupportExternalImpl::isClosedInU(const KvGeTolerance&) const {
  notImplemented(u"ACIS::blendSupportExternalImpl::isClosedInU");
  return false;
}
bool blendSupportExternalImpl::isClosedInV(const KvGeTolerance&) const {
  notImplemented(u"ACIS::blendSupportExternalImpl::isClosedInV");
  return false;
}
KvGePoint3d blendSupportExternalImpl::evalPoint(const KvGePoint2d&, int32_t, KvArray<KvGeVector3d>&,
                                                KvGeVector3d&) const {
  notImplemented(u"ACIS::blendSupportExternalImpl::evalPoint");
  return KvGePoint3d();
}
KvGePoint3d blendSupportExternalImpl::evalPoint(const KvGePoint2d&, int32_t,
                                                KvArray<KvGeVector3d>&) const {
  notImplemented(u"ACIS::blendSupportExternalImpl::evalPoint");
  return KvGePoint3d();
}
KvGePoint3d blendSupportExternalImpl::evalPoint(const KvGePoint2d&) const {
  notImplemented(u"ACIS::blendSupportExternalImpl::evalPoint");
  return KvGePoint3d();
}
KvGePoint2d blendSupportExternalImpl::paramOf(const KvGePoint3d&, const KvGeTolerance&) const {
  notImplemented(u"ACIS::blendSupportExternalImpl::paramOf");
  return KvGePoint2d();
}
bool blendSupportExternalImpl::isOn(const KvGePoint3d&, KvGePoint2d&, const KvGeTolerance&) const {
  notImplemented(u"ACIS::blendSupportExternalImpl::isOn");
  return false;
}
KvGePoint3d blendSupportExternalImpl::closestPointTo(const KvGePoint3d&,
                                                     const KvGeTolerance&) const {
  notImplemented(u"ACIS::blendSupportExternalImpl::closestPointTo");
  return KvGePoint3d();
}
double blendSupportExternalImpl::distanceTo(const KvGePoint3d&, const KvGeTolerance&) const {
  notImplemented(u"ACIS::blendSupportExternalImpl::distanceTo");
  return -1.0;
}
void blendSupportExternalImpl::getClosestPointTo(const KvGePoint3d&, KvGePointOnSurface&,
                                                 const KvGeTolerance&) const {
  notImplemented(u"ACIS::blendSupportExternalImpl::getClosestPointTo");
}

int32_t blendSupportExternalImpl::kind() const { return kExternalSurface; }
bool blendSupportExternalImpl::isOfKind(int32_t kind) const { return kind == kExternalSurface; }

bool blendSupportExternalImpl::project(const KvGePoint3d& point, KvGePoint3d& projection,
                                       const KvGeTolerance&) const {
  return support_ && support_->project(point, 0.0, projection);
}

KvIGeExtSurface* blendSupportExternalImpl::copy() const {
  auto* made = new blendSupportExternalImpl(support_);
  made->ownsCopy_ = ownsCopy_;
  made->normalReversed_ = normalReversed_;
  return made;
}

KvIGeExternalSurface& blendSupportExternalImpl::operator=(const KvIGeExternalSurface& other) {
  const auto* adapter = dynamic_cast<const blendSupportExternalImpl*>(&other);
  if (!adapter) {
    notImplemented(u"ACIS::blendSupportExternalImpl::operator =");
    return *this;
  }
  support_ = adapter->support_;
  ownsCopy_ = adapter->ownsCopy_;
  normalReversed_ = adapter->normalReversed_;
  return *this;
}

void blendSupportExternalImpl::set(void* support, void*, bool makeCopy) {
  if (makeCopy) notImplemented(u"ACIS::blendSupportExternalImpl::set");
  support_ = static_cast<const BlendSupport*>(support);
  ownsCopy_ = makeCopy;
}

void blendSupportExternalImpl::setToOwnSurface() {
  if (!ownsCopy_) set(const_cast<BlendSupport*>(support_), nullptr, true);
}

}  // namespace ACIS
