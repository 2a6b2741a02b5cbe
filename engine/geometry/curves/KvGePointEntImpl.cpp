#include "KvGePointEntImpl.h"

#include "KvGeNotImplemented.h"

KvGeEntity2dImpl* KvGePointEnt2dImpl::copy() const {
  kvgeRaiseNotImplemented(u"KvGePointEnt2dImpl::copy", kind());
  return nullptr;
}

KvGePoint2d KvGePointEnt2dImpl::point2d() const {
  kvgeRaiseNotImplemented(u"KvGePointEnt2dImpl::point2d", kind());
  return KvGePoint2d::kOrigin;
}

KvGeEntity3dImpl* KvGePointEnt3dImpl::copy() const {
  kvgeRaiseNotImplemented(u"KvGePointEnt3dImpl::copy", kind());
  return nullptr;
}

KvGePoint3d KvGePointEnt3dImpl::point3d() const {
  kvgeRaiseNotImplemented(u"KvGePointEnt3dImpl::point3d", kind());
  return KvGePoint3d::kOrigin;
}
