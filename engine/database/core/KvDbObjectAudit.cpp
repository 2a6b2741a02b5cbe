#include "KvAuditInfo.h"
#include "KvDbObject.h"
#include "KvDbObjectImpl.h"

void KvDbObjectImpl::audit(KvDbObject*, KvAuditInfo&) {}

void KvDbObject::auditObject(KvAuditInfo& info) {
  if (!info.isFixing()) {
    requireOpenForRead();
    impl_->audit(this, info);
    return;
  }
  requireOpenForWrite(true, true);
  const int32_t before = info.numErrors();
  impl_->audit(this, info);
  // Opening for write marked the object changed; a clean audit must not make it one.
  if (info.numErrors() == before) impl_->setModified(false);
}
