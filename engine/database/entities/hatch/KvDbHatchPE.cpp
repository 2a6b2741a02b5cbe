#include "KvDbHatchPE.h"

#include "KvDbObject.h"
#include "KvError.h"

// Abstract: only an application's own derived class makes objects.
KV_RX_DEFINE_MEMBERS(KvDbHatchPE, KvRxObject, nullptr)

KvResult KvDbHatchPE::computeArea(const KvDbHatch*, double&) { return eNotImplementedYet; }

void KvDbHatchPE::updateAssociativity(KvDbHatch*) {}

KvSmartPtr<KvDbHatchPE> KvDbHatchPE::queryFrom(const KvDbObject* object) {
  if (!object || !staticClass()) return KvSmartPtr<KvDbHatchPE>();
  KvRxObject* found = object->extensionFor(staticClass());
  if (!found) return KvSmartPtr<KvDbHatchPE>();
  auto* typed = dynamic_cast<KvDbHatchPE*>(found);
  if (!typed) throw KvError_NotThatKindOfClass(found->dynamicClass(), staticClass());
  return KvSmartPtr<KvDbHatchPE>(typed);
}
