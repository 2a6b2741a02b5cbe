#include "KvDbMLeaderRecomputePE.h"

#include "KvDbObject.h"
#include "KvError.h"

KV_RX_DEFINE_MEMBERS(KvDbMLeaderRecomputePE, KvRxObject, nullptr)

KvSmartPtr<KvDbMLeaderRecomputePE> KvDbMLeaderRecomputePE::extensionOf(const KvDbObject* object) {
  if (!object || !staticClass()) return KvSmartPtr<KvDbMLeaderRecomputePE>();
  KvRxObject* found = object->extensionFor(staticClass());
  if (!found) return KvSmartPtr<KvDbMLeaderRecomputePE>();
  auto* typed = dynamic_cast<KvDbMLeaderRecomputePE*>(found);
  if (!typed) throw KvError_NotThatKindOfClass(found->dynamicClass(), staticClass());
  return KvSmartPtr<KvDbMLeaderRecomputePE>(typed);
}
