#include "KvDbPointRef.h"

#include "KvError.h"

KV_RX_DEFINE_MEMBERS(KvDbPointRef, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbOsnapPointRef, KvDbPointRef, &KvDbOsnapPointRef::createObject)

KvRxObjectPtr KvDbOsnapPointRef::createObject() {
  return KvRxObjectImpl<KvDbOsnapPointRef>::createObject();
}

KvSmartPtr<KvDbOsnapPointRef> KvDbOsnapPointRef::createInstance() {
  if (!staticClass()) throw KvError(eNotInitializedYet);
  return cast(staticClass()->newInstance().get());
}

void KvDbOsnapPointRef::setLastPointRef(KvDbOsnapPointRef* last) {
  // A chain leading back here would never be released and never end a walk.
  for (const KvDbOsnapPointRef* r = last; r; r = r->lastPointRef_.get())
    if (r == this) throw KvError(eInvalidInput);
  lastPointRef_ = KvSmartPtr<KvDbOsnapPointRef>(last);
}
