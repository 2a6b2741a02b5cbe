#include "KvGsViewImpl.h"

KV_RX_DEFINE_MEMBERS(KvGsViewImpl, KvGsView, KvGsViewImpl::pseudoConstructor)

KvRxObjectPtr KvGsViewImpl::pseudoConstructor() { return createNew(); }

KvSmartPtr<KvGsViewImpl> KvGsViewImpl::createNew() {
  return KvRxObjectImpl<KvGsViewImpl>::createObject();
}
