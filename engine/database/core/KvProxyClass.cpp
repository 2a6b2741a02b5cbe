#include "KvProxyClass.h"

#include "KvError.h"
#include "KvRxObject.h"

namespace {
KvRxObjectPtr newProxyClass() {
  return KvRxObjectPtr(KvRxObjectImpl<KvProxyClass>::createObject().get());
}
}  // namespace

KV_RX_DEFINE_MEMBERS(KvProxyClass, KvRxClass, newProxyClass)

KvSmartPtr<KvProxyClass> KvProxyClass::createInstance() {
  KvRxClass* c = staticClass();
  if (!c) kvThrowError(eNotInitializedYet);
  return KvProxyClass::cast(c->newInstance().get());
}

void KvProxyClass::describe(const KvRxClassDescription& description) {
  kvrxInitializeClass(*this, description);
}
