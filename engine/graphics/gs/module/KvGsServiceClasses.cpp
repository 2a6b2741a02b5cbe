#include "KvGsServiceClasses.h"

KV_RX_DEFINE_MEMBERS(KvGsExtAccum, KvGiExtAccum, KvGsExtAccum::pseudoConstructor)

KvRxObjectPtr KvGsExtAccum::pseudoConstructor() {
  return KvRxObjectImpl<KvGsExtAccum>::createObject();
}

// Abstract: what keeps a device's cache up to date derives from it.
KV_RX_DEFINE_MEMBERS(KvGsUpdateManager, KvRxObject, nullptr)
