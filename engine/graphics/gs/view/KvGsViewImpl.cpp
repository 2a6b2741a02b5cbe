#include "KvGsViewImpl.h"

#include "KvGsBaseModelLocalIds.h"

KV_RX_DEFINE_MEMBERS(KvGsViewImpl, KvGsView, KvGsViewImpl::pseudoConstructor)

KvRxObjectPtr KvGsViewImpl::pseudoConstructor() { return createNew(); }

KvSmartPtr<KvGsViewImpl> KvGsViewImpl::createNew() {
  return KvRxObjectImpl<KvGsViewImpl>::createObject();
}

KvGsViewImpl::KvGsViewImpl() : KvGsViewWrapperMinimalImpl(nullptr) {}

KvGsViewImpl::~KvGsViewImpl() {
  // Each numbering is held here, so it is still alive to forget this view.
  for (const KvRxObjectPtr& held : localIds_)
    if (auto* ids = dynamic_cast<KvGsBaseModelLocalIds*>(held.get())) ids->removeView(this);
}

bool KvGsViewImpl::isCompatibleWith(const KvGsViewImpl* other) const {
  if (!other) return false;
  if (other == this) return true;
  return sharedViewData_ && device() == other->device() &&
         sharedViewData_ == other->sharedViewData_;
}

void KvGsViewImpl::keepLocalIds(KvGsBaseModelLocalIds* ids) {
  if (!ids) return;
  for (const KvRxObjectPtr& held : localIds_)
    if (held.get() == ids) return;
  localIds_.push_back(KvRxObjectPtr(ids));
}
