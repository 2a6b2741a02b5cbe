#include "KvDbDimensionRecomputePE.h"

#include "KvDbObject.h"
#include "KvError.h"

KV_RX_DEFINE_MEMBERS(KvDbDimensionRecomputePE, KvRxObject, nullptr)

KvSmartPtr<KvDbDimensionRecomputePE> KvDbDimensionRecomputePE::extensionOf(
    const KvDbObject* object) {
  if (!object || !staticClass()) return KvSmartPtr<KvDbDimensionRecomputePE>();
  KvRxObject* found = object->extensionFor(staticClass());
  if (!found) return KvSmartPtr<KvDbDimensionRecomputePE>();
  auto* typed = dynamic_cast<KvDbDimensionRecomputePE*>(found);
  if (!typed) throw KvError_NotThatKindOfClass(found->dynamicClass(), staticClass());
  return KvSmartPtr<KvDbDimensionRecomputePE>(typed);
}
