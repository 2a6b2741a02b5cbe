#include "KvGiCombinedRenderSettingsTraitsImpl.h"

#include "KvRxClass.h"

void kvgiInitTraitsData(KvGiCombinedRenderSettingsTraitsData& data) {
  data = KvGiCombinedRenderSettingsTraitsData();
}

KvRxObject* KvGiCombinedRenderSettingsTraitsImpl::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  // The query is how the drawable names its family; the object itself stays the caller's.
  auto& record = const_cast<KvGiCombinedRenderSettingsTraitsImpl*>(this)->data_;
  if (requested == KvGiRenderSettingsTraits::staticClass()) {
    record.rendererMask = 0;
    return KvGiMentalRayRenderSettingsTraits::extensionFor(requested);
  }
  if (KvRxObject* answer = KvGiMentalRayRenderSettingsTraits::extensionFor(requested)) {
    record.rendererMask |= kKvGiMentalRayRenderer;
    return answer;
  }
  if (KvRxObject* answer = KvGiRapidRTRenderSettingsTraits::extensionFor(requested)) {
    record.rendererMask |= kKvGiRapidRTRenderer;
    return answer;
  }
  return nullptr;
}

KvRxClass* KvGiCombinedRenderSettingsTraitsImpl::dynamicClass() const {
  return KvRxObject::staticClass();
}
