#pragma once

// The graphics-interface classes that the runtime start-up registers. Each is an interface whose
// operations arrive with its own work; until then it has only its runtime-class members. None is
// creatable through its class object yet.

#include "KvRuntimeInterfaces.h"
#include "KvRxClass.h"

class KvGiContext : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiContext)
};
class KvGiMetafile : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiMetafile)
};
class KvGiRasterImage : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiRasterImage)
};
class KvGiRasterImageParam : public KvGiRasterImage {
  KV_RX_DECLARE_MEMBERS(KvGiRasterImageParam)
};
class KvRasterConvertPE : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvRasterConvertPE)
};
class KvRasterProcessingServices : public KvRxModule {
  KV_RX_DECLARE_MEMBERS(KvRasterProcessingServices)
};
class KvGiCommonDraw : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiCommonDraw)
};
class KvGiWorldDraw : public KvGiCommonDraw {
  KV_RX_DECLARE_MEMBERS(KvGiWorldDraw)
};
class KvGiViewportDraw : public KvGiCommonDraw {
  KV_RX_DECLARE_MEMBERS(KvGiViewportDraw)
};
class KvGiGeometry : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiGeometry)
};
class KvGiViewportGeometry : public KvGiGeometry {
  KV_RX_DECLARE_MEMBERS(KvGiViewportGeometry)
};
class KvGiWorldGeometry : public KvGiGeometry {
  KV_RX_DECLARE_MEMBERS(KvGiWorldGeometry)
};
// Registered under the name "AcGiDrawable".
class KvGiDrawable : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiDrawable)
};
class KvGiDrawableTraits : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiDrawableTraits)
};
class KvGiSubEntityTraits : public KvGiDrawableTraits {
  KV_RX_DECLARE_MEMBERS(KvGiSubEntityTraits)
};
class KvGiMaterialTraits : public KvGiDrawableTraits {
  KV_RX_DECLARE_MEMBERS(KvGiMaterialTraits)
};
class KvGiLayerTraits : public KvGiDrawableTraits {
  KV_RX_DECLARE_MEMBERS(KvGiLayerTraits)
};
class KvGiLinetypeTraits : public KvGiDrawableTraits {
  KV_RX_DECLARE_MEMBERS(KvGiLinetypeTraits)
};
class KvGiTextStyleTraits : public KvGiDrawableTraits {
  KV_RX_DECLARE_MEMBERS(KvGiTextStyleTraits)
};
class KvGiLightTraits : public KvGiDrawableTraits {
  KV_RX_DECLARE_MEMBERS(KvGiLightTraits)
};
class KvGiViewportTraits : public KvGiDrawableTraits {
  KV_RX_DECLARE_MEMBERS(KvGiViewportTraits)
};
class KvGiVisualStyleTraits : public KvGiDrawableTraits {
  KV_RX_DECLARE_MEMBERS(KvGiVisualStyleTraits)
};
class KvGiStandardLightTraits : public KvGiLightTraits {
  KV_RX_DECLARE_MEMBERS(KvGiStandardLightTraits)
};
class KvGiPointLightTraits : public KvGiStandardLightTraits {
  KV_RX_DECLARE_MEMBERS(KvGiPointLightTraits)
};
class KvGiSpotLightTraits : public KvGiStandardLightTraits {
  KV_RX_DECLARE_MEMBERS(KvGiSpotLightTraits)
};
class KvGiDistantLightTraits : public KvGiStandardLightTraits {
  KV_RX_DECLARE_MEMBERS(KvGiDistantLightTraits)
};
class KvGiWebLightTraits : public KvGiPointLightTraits {
  KV_RX_DECLARE_MEMBERS(KvGiWebLightTraits)
};
class KvGiRenderEnvironmentTraits : public KvGiDrawableTraits {
  KV_RX_DECLARE_MEMBERS(KvGiRenderEnvironmentTraits)
};
class KvGiRenderSettingsTraits : public KvGiDrawableTraits {
  KV_RX_DECLARE_MEMBERS(KvGiRenderSettingsTraits)
};
class KvGiMentalRayRenderSettingsTraits : public KvGiRenderSettingsTraits {
  KV_RX_DECLARE_MEMBERS(KvGiMentalRayRenderSettingsTraits)
};
class KvGiRapidRTRenderSettingsTraits : public KvGiRenderSettingsTraits {
  KV_RX_DECLARE_MEMBERS(KvGiRapidRTRenderSettingsTraits)
};
class KvGiSolidBackgroundTraits : public KvGiDrawableTraits {
  KV_RX_DECLARE_MEMBERS(KvGiSolidBackgroundTraits)
};
class KvGiGradientBackgroundTraits : public KvGiDrawableTraits {
  KV_RX_DECLARE_MEMBERS(KvGiGradientBackgroundTraits)
};
class KvGiImageBackgroundTraits : public KvGiDrawableTraits {
  KV_RX_DECLARE_MEMBERS(KvGiImageBackgroundTraits)
};
class KvGiGroundPlaneBackgroundTraits : public KvGiDrawableTraits {
  KV_RX_DECLARE_MEMBERS(KvGiGroundPlaneBackgroundTraits)
};
class KvGiSkyBackgroundTraits : public KvGiDrawableTraits {
  KV_RX_DECLARE_MEMBERS(KvGiSkyBackgroundTraits)
};
class KvGiIBLBackgroundTraits : public KvGiDrawableTraits {
  KV_RX_DECLARE_MEMBERS(KvGiIBLBackgroundTraits)
};
class KvGiViewport : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiViewport)
};
class KvGiSelfGdiDrawable : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiSelfGdiDrawable)
};
class KvGiMaterialTexture : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiMaterialTexture)
};
class KvGiImageTexture : public KvGiMaterialTexture {
  KV_RX_DECLARE_MEMBERS(KvGiImageTexture)
};
class KvGiImageFileTexture : public KvGiImageTexture {
  KV_RX_DECLARE_MEMBERS(KvGiImageFileTexture)
};
class KvGiRasterImageTexture : public KvGiImageTexture {
  KV_RX_DECLARE_MEMBERS(KvGiRasterImageTexture)
};
class KvGiRasterImageFileTexture : public KvGiImageFileTexture {
  KV_RX_DECLARE_MEMBERS(KvGiRasterImageFileTexture)
};
class KvGiProceduralTexture : public KvGiMaterialTexture {
  KV_RX_DECLARE_MEMBERS(KvGiProceduralTexture)
};
class KvGiWoodTexture : public KvGiProceduralTexture {
  KV_RX_DECLARE_MEMBERS(KvGiWoodTexture)
};
class KvGiMarbleTexture : public KvGiProceduralTexture {
  KV_RX_DECLARE_MEMBERS(KvGiMarbleTexture)
};
class KvGiVariant : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiVariant)
};
class KvGiGenericTexture : public KvGiProceduralTexture {
  KV_RX_DECLARE_MEMBERS(KvGiGenericTexture)
};
class KvGiFaceStyle : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiFaceStyle)
};
class KvGiEdgeStyle : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiEdgeStyle)
};
class KvGiDisplayStyle : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiDisplayStyle)
};
class KvGiVisualStyle : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiVisualStyle)
};
class KvGiToneOperatorParameters : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiToneOperatorParameters)
};
class KvGiPhotographicExposureParameters : public KvGiToneOperatorParameters {
  KV_RX_DECLARE_MEMBERS(KvGiPhotographicExposureParameters)
};
class KvGiFill : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiFill)
};
class KvGiHatchPattern : public KvGiFill {
  KV_RX_DECLARE_MEMBERS(KvGiHatchPattern)
};
class KvGiDrawableOverrule : public KvRxOverrule {
  KV_RX_DECLARE_MEMBERS(KvGiDrawableOverrule)
};
class KvGiLightTraitsVpDep : public KvGiDrawableTraits {
  KV_RX_DECLARE_MEMBERS(KvGiLightTraitsVpDep)
};
class KvGiPointCloudReceiver : public KvRxObject {
  KV_RX_DECLARE_MEMBERS(KvGiPointCloudReceiver)
};

// Registers every class above, parents first, in the runtime start-up's order. KvRxModule and
// KvRxOverrule must be registered before the call: KvRasterProcessingServices and
// KvGiDrawableOverrule take their parents' class objects when they register. Raises
// eExtendedError at the first class that is already registered; the classes before it stay
// registered.
void kvgiRegisterClasses();
// Unregisters every class above in the runtime shutdown's order. Raises eNotInitializedYet at the
// first class that is not registered; the classes before it stay unregistered.
void kvgiUnregisterClasses();

// Has the runtime start-up register these classes at their place, and its shutdown remove them;
// a host that links the graphics interface calls it before it starts the runtime.
void kvgiInstallClassRegistration();
