#include "KvGiRenderSettingsTraitsImpl.h"

#include "KvError.h"

KV_RX_DEFINE_MEMBERS(KvGiRenderSettingsTraitsImpl, KvGiRenderSettingsTraits,
                     &kvrxConstructPlain<KvGiRenderSettingsTraitsImpl>)
KV_RX_DEFINE_MEMBERS(KvGiMentalRayRenderSettingsTraitsImpl, KvGiMentalRayRenderSettingsTraits,
                     &kvrxConstructPlain<KvGiMentalRayRenderSettingsTraitsImpl>)
KV_RX_DEFINE_MEMBERS(KvGiRapidRTRenderSettingsTraitsImpl, KvGiRapidRTRenderSettingsTraits,
                     &kvrxConstructPlain<KvGiRapidRTRenderSettingsTraitsImpl>)
KV_RX_DEFINE_MEMBERS(KvGiRenderEnvironmentTraitsImpl, KvGiRenderEnvironmentTraits,
                     &kvrxConstructPlain<KvGiRenderEnvironmentTraitsImpl>)

void kvgiInitTraitsData(KvGiRenderSettingsTraitsData& data) {
  data = KvGiRenderSettingsTraitsData();
}
void kvgiInitTraitsData(KvGiMentalRayRenderSettingsTraitsData& data) {
  data = KvGiMentalRayRenderSettingsTraitsData();
}
void kvgiInitTraitsData(KvGiRapidRTRenderSettingsTraitsData& data) {
  data = KvGiRapidRTRenderSettingsTraitsData();
}
void kvgiInitTraitsData(KvGiRenderEnvironmentTraitsData& data) {
  data = KvGiRenderEnvironmentTraitsData();
}

void KvGiRenderEnvironmentTraitsImpl::assignEnvironmentMap(const KvGiMaterialTexture* map) {
  data_.environmentMap = nullptr;
  if (!map) return;
  // A texture that cannot be copied is as good as none to the renderer: the traits pass goes on.
  try {
    const KvRxObjectPtr copy = map->duplicate();
    data_.environmentMap = KvGiMaterialTexture::query(copy.get());
  } catch (const KvError&) {
    data_.environmentMap = nullptr;
  }
}
