#ifndef KV_GI_COMBINED_RENDER_SETTINGS_TRAITS_IMPL_H
#define KV_GI_COMBINED_RENDER_SETTINGS_TRAITS_IMPL_H

#include <cstdint>

#include "KvGiBackgroundTraitsImpl.h"
#include "KvGiRenderSettingsTraitsImpl.h"
#include "KvGiRenderTraits.h"
#include "KvRxObject.h"

// Bits of the renderer mask: which family's interface a render-settings drawable asked for.
inline constexpr uint32_t kKvGiMentalRayRenderer = 0x1;
inline constexpr uint32_t kKvGiRapidRTRenderer = 0x2;

// Both renderer records over one shared render-settings part.
class KvGiCombinedRenderSettingsTraitsData : public KvGiMentalRayRenderSettingsTraitsData,
                                             public KvGiRapidRTRenderSettingsTraitsData {
 public:
  // 0 when the plain render-settings interface was asked for last.
  uint32_t rendererMask = 0;
};

void kvgiInitTraitsData(KvGiCombinedRenderSettingsTraitsData& data);

// The holder's interface slot: the combined record sits behind no interface of its own.
class KvGiCombinedRenderSettingsTraitsDataImplBase {
 protected:
  ~KvGiCombinedRenderSettingsTraitsDataImplBase() = default;
};

using KvGiCombinedRenderSettingsHolder =
    KvGiBackgroundTraitsImpl<KvGiCombinedRenderSettingsTraitsDataImplBase,
                             KvGiCombinedRenderSettingsTraitsData>;

// One face of the combined traits: a family's interface over the shared holder.
template <class Interface>
class KvGiCombinedRenderSettingsPart : public Interface,
                                       public virtual KvGiCombinedRenderSettingsHolder {};

using KvGiCombinedMentalRayFace =
    KvGiMentalRayRenderSettingsTraitsImplBase<KvGiRenderSettingsTraitsImplBase<
        KvGiCombinedRenderSettingsPart<KvGiMentalRayRenderSettingsTraits>>>;
using KvGiCombinedRapidRTFace =
    KvGiRapidRTRenderSettingsTraitsImplBase<KvGiRenderSettingsTraitsImplBase<
        KvGiCombinedRenderSettingsPart<KvGiRapidRTRenderSettingsTraits>>>;

// The traits a render-settings drawable of either family fills when the caller does not know
// the family: it answers both families' interfaces over one record and remembers in the record's
// renderer mask which was asked for. It lives for one traits pass, on the caller's stack, as
// KvStaticRxObject<KvGiCombinedRenderSettingsTraitsImpl>; it has no registered class.
class KvGiCombinedRenderSettingsTraitsImpl : public KvGiCombinedMentalRayFace,
                                             public KvGiCombinedRapidRTFace {
 public:
  // The plain render-settings interface clears the mask and is answered by the mental-ray face;
  // a class the mental-ray face answers sets bit 0x1, one only the RapidRT face answers 0x2.
  KvRxObject* extensionFor(const KvRxClass* requested) const override;
  KvRxClass* dynamicClass() const override;

  using KvGiCombinedRenderSettingsHolder::data;
  KvGiMentalRayRenderSettingsTraits& mentalRay() { return *this; }
  KvGiRapidRTRenderSettingsTraits& rapidRT() { return *this; }
};

#endif  // KV_GI_COMBINED_RENDER_SETTINGS_TRAITS_IMPL_H
