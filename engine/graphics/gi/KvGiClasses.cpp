#include "KvGiClasses.h"

#include "KvRaise.h"
#include "KvRxRuntime.h"

#include "KvString.h"

KV_RX_DEFINE_MEMBERS(KvGiMetafile, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiRasterImage, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiRasterImageParam, KvGiRasterImage, nullptr)
KV_RX_DEFINE_MEMBERS(KvRasterConvertPE, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvRasterProcessingServices, KvRxModule, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiCommonDraw, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiWorldDraw, KvGiCommonDraw, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiViewportDraw, KvGiCommonDraw, nullptr)

namespace {
KvRxClass* KvGiDrawable_classSlot = nullptr;
}
KvRxClass* KvGiDrawable::staticClass() { return KvGiDrawable_classSlot; }
void KvGiDrawable::registerClass() {
  KvRxClassDescription d;
  // Drawings and the modules that extend drawables know the class by this name.
  d.name = KvString(u"AcGiDrawable");
  d.parent = KvRxObject::staticClass();
  kvrxRegisterClassInto(KvGiDrawable_classSlot, d);
}
void KvGiDrawable::unregisterClass() { kvrxUnregisterClassFrom(KvGiDrawable_classSlot); }
KvRxClass* KvGiDrawable::dynamicClass() const { return KvGiDrawable_classSlot; }
KvRxObject* KvGiDrawable::extensionFor(const KvRxClass* requested) const {
  if (!requested) return nullptr;
  if (KvRxObject* own = kvrxOwnExtension(this, requested, KvGiDrawable_classSlot)) return own;
  return KvRxObject::extensionFor(requested);
}

KV_RX_DEFINE_MEMBERS(KvGiMaterialTraits, KvGiDrawableTraits, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiLayerTraits, KvGiDrawableTraits, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiLinetypeTraits, KvGiDrawableTraits, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiTextStyleTraits, KvGiDrawableTraits, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiLightTraits, KvGiDrawableTraits, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiVisualStyleTraits, KvGiDrawableTraits, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiStandardLightTraits, KvGiLightTraits, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiPointLightTraits, KvGiStandardLightTraits, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiSpotLightTraits, KvGiStandardLightTraits, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiDistantLightTraits, KvGiStandardLightTraits, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiWebLightTraits, KvGiPointLightTraits, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiRenderEnvironmentTraits, KvGiDrawableTraits, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiRenderSettingsTraits, KvGiDrawableTraits, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiMentalRayRenderSettingsTraits, KvGiRenderSettingsTraits, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiRapidRTRenderSettingsTraits, KvGiRenderSettingsTraits, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiSolidBackgroundTraits, KvGiDrawableTraits, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiGradientBackgroundTraits, KvGiDrawableTraits, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiImageBackgroundTraits, KvGiDrawableTraits, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiGroundPlaneBackgroundTraits, KvGiDrawableTraits, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiSkyBackgroundTraits, KvGiDrawableTraits, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiIBLBackgroundTraits, KvGiDrawableTraits, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiViewport, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiSelfGdiDrawable, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiSelfGiDrawablePE, KvRxObject, nullptr)

bool KvGiSelfGdiDrawable::drawToDc(KvGiViewportDraw&, KvMemoryDC*, const KvGiDcRect&) const {
  return false;
}
KV_RX_DEFINE_MEMBERS(KvGiFaceStyle, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiEdgeStyle, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiDisplayStyle, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiVisualStyle, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiFill, KvRxObject, kvrxConstructPlain<KvGiFill>)
KV_RX_DEFINE_MEMBERS(KvGiHatchPattern, KvGiFill, kvrxConstructPlain<KvGiHatchPattern>)
KV_RX_DEFINE_MEMBERS(KvGiDrawableOverrule, KvRxOverrule, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiLightTraitsVpDep, KvGiDrawableTraits, nullptr)
KV_RX_DEFINE_MEMBERS(KvGiPointCloudReceiver, KvRxObject, nullptr)

namespace {

using ClassFunction = void (*)();

constexpr ClassFunction kRegistrations[] = {
    &KvGiContext::registerClass,
    &KvGiMetafile::registerClass,
    &KvGiRasterImage::registerClass,
    &KvGiRasterImageParam::registerClass,
    &KvRasterConvertPE::registerClass,
    &KvRasterProcessingServices::registerClass,
    &KvGiCommonDraw::registerClass,
    &KvGiWorldDraw::registerClass,
    &KvGiViewportDraw::registerClass,
    &KvGiGeometry::registerClass,
    &KvGiViewportGeometry::registerClass,
    &KvGiWorldGeometry::registerClass,
    &KvGiDrawable::registerClass,
    &KvGiDrawableTraits::registerClass,
    &KvGiSubEntityTraits::registerClass,
    &KvGiMaterialTraits::registerClass,
    &KvGiLayerTraits::registerClass,
    &KvGiLinetypeTraits::registerClass,
    &KvGiTextStyleTraits::registerClass,
    &KvGiLightTraits::registerClass,
    &KvGiViewportTraits::registerClass,
    &KvGiVisualStyleTraits::registerClass,
    &KvGiStandardLightTraits::registerClass,
    &KvGiPointLightTraits::registerClass,
    &KvGiSpotLightTraits::registerClass,
    &KvGiDistantLightTraits::registerClass,
    &KvGiWebLightTraits::registerClass,
    &KvGiRenderEnvironmentTraits::registerClass,
    &KvGiRenderSettingsTraits::registerClass,
    &KvGiMentalRayRenderSettingsTraits::registerClass,
    &KvGiRapidRTRenderSettingsTraits::registerClass,
    &KvGiSolidBackgroundTraits::registerClass,
    &KvGiGradientBackgroundTraits::registerClass,
    &KvGiImageBackgroundTraits::registerClass,
    &KvGiGroundPlaneBackgroundTraits::registerClass,
    &KvGiSkyBackgroundTraits::registerClass,
    &KvGiIBLBackgroundTraits::registerClass,
    &KvGiViewport::registerClass,
    &KvGiSelfGdiDrawable::registerClass,
    &KvGiMaterialTexture::registerClass,
    &KvGiImageTexture::registerClass,
    &KvGiImageFileTexture::registerClass,
    &KvGiRasterImageTexture::registerClass,
    &KvGiRasterImageFileTexture::registerClass,
    &KvGiProceduralTexture::registerClass,
    &KvGiWoodTexture::registerClass,
    &KvGiMarbleTexture::registerClass,
    &KvGiVariant::registerClass,
    &KvGiGenericTexture::registerClass,
    &KvGiFaceStyle::registerClass,
    &KvGiEdgeStyle::registerClass,
    &KvGiDisplayStyle::registerClass,
    &KvGiVisualStyle::registerClass,
    &KvGiToneOperatorParameters::registerClass,
    &KvGiPhotographicExposureParameters::registerClass,
    &KvGiFill::registerClass,
    &KvGiHatchPattern::registerClass,
    &KvGiDrawableOverrule::registerClass,
    &KvGiLightTraitsVpDep::registerClass,
    &KvGiPointCloudReceiver::registerClass,
};

// Not the reverse of the registrations: some children go after their parents, which is safe
// because nothing asks a class for its parent while the shutdown runs.
constexpr ClassFunction kUnregistrations[] = {
    &KvGiDrawableOverrule::unregisterClass,
    &KvGiContext::unregisterClass,
    &KvGiMetafile::unregisterClass,
    &KvGiRasterImageParam::unregisterClass,
    &KvGiRasterImage::unregisterClass,
    &KvRasterConvertPE::unregisterClass,
    &KvRasterProcessingServices::unregisterClass,
    &KvGiCommonDraw::unregisterClass,
    &KvGiWorldDraw::unregisterClass,
    &KvGiViewportDraw::unregisterClass,
    &KvGiGeometry::unregisterClass,
    &KvGiViewportGeometry::unregisterClass,
    &KvGiWorldGeometry::unregisterClass,
    &KvGiDrawable::unregisterClass,
    &KvGiMaterialTraits::unregisterClass,
    &KvGiLayerTraits::unregisterClass,
    &KvGiLinetypeTraits::unregisterClass,
    &KvGiTextStyleTraits::unregisterClass,
    &KvGiVisualStyleTraits::unregisterClass,
    &KvGiViewportTraits::unregisterClass,
    &KvGiWebLightTraits::unregisterClass,
    &KvGiPointLightTraits::unregisterClass,
    &KvGiSpotLightTraits::unregisterClass,
    &KvGiDistantLightTraits::unregisterClass,
    &KvGiStandardLightTraits::unregisterClass,
    &KvGiLightTraits::unregisterClass,
    &KvGiLightTraitsVpDep::unregisterClass,
    &KvGiPointCloudReceiver::unregisterClass,
    &KvGiRenderEnvironmentTraits::unregisterClass,
    &KvGiRenderSettingsTraits::unregisterClass,
    &KvGiMentalRayRenderSettingsTraits::unregisterClass,
    &KvGiRapidRTRenderSettingsTraits::unregisterClass,
    &KvGiSolidBackgroundTraits::unregisterClass,
    &KvGiGradientBackgroundTraits::unregisterClass,
    &KvGiImageBackgroundTraits::unregisterClass,
    &KvGiGroundPlaneBackgroundTraits::unregisterClass,
    &KvGiSkyBackgroundTraits::unregisterClass,
    &KvGiIBLBackgroundTraits::unregisterClass,
    &KvGiSubEntityTraits::unregisterClass,
    &KvGiDrawableTraits::unregisterClass,
    &KvGiViewport::unregisterClass,
    &KvGiSelfGdiDrawable::unregisterClass,
    &KvGiMaterialTexture::unregisterClass,
    &KvGiImageTexture::unregisterClass,
    &KvGiImageFileTexture::unregisterClass,
    &KvGiRasterImageTexture::unregisterClass,
    &KvGiRasterImageFileTexture::unregisterClass,
    &KvGiProceduralTexture::unregisterClass,
    &KvGiWoodTexture::unregisterClass,
    &KvGiMarbleTexture::unregisterClass,
    &KvGiVariant::unregisterClass,
    &KvGiGenericTexture::unregisterClass,
    &KvGiFaceStyle::unregisterClass,
    &KvGiEdgeStyle::unregisterClass,
    &KvGiDisplayStyle::unregisterClass,
    &KvGiVisualStyle::unregisterClass,
    &KvGiPhotographicExposureParameters::unregisterClass,
    &KvGiToneOperatorParameters::unregisterClass,
    &KvGiHatchPattern::unregisterClass,
    &KvGiFill::unregisterClass,
};

}  // namespace

void kvgiRegisterClasses() {
  for (ClassFunction registerClass : kRegistrations)
    registerClass();
}

void kvgiUnregisterClasses() {
  for (ClassFunction unregisterClass : kUnregistrations)
    unregisterClass();
}

void kvgiInstallClassRegistration() {
  kvrxSetGraphicsClassRegistration(kvgiRegisterClasses, kvgiUnregisterClasses);
}

