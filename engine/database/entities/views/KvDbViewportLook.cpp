// The look that a paper-space viewport hands to the graphics system: its tone operator
// parameters and its viewport traits.
#include "KvDbToneOperatorXrecords.h"
#include "KvDbViewLookTraits.h"
#include "KvDbViewport.h"
#include "KvGiViewportTraits.h"
#include "KvRxClass.h"
#include "KvString.h"

void KvDbViewport::fetchToneOperatorParameters(KvGiToneOperatorParameters& parameters) const {
  kvdbFetchToneOperatorParameters(this, parameters);
}

void KvDbViewport::putToneOperatorParameters(const KvGiToneOperatorParameters& parameters) {
  kvdbPutToneOperatorParameters(this, parameters);
}

uint32_t KvDbViewport::onApplyTraits(KvGiDrawableTraits* traits) const {
  const uint32_t flags = KvDbEntity::onApplyTraits(traits);
  const KvSmartPtr<KvGiViewportTraits> viewportTraits = KvGiViewportTraits::query(traits);
  if (!viewportTraits) return flags;
  KvDbViewLook look;
  look.visualStyle = fetchVisualStyleId();
  look.sun = fetchSun();
  look.background = fetchBackgroundId();
  look.defaultLightingOn = fetchDefaultLightingOn();
  look.defaultLightingType = fetchDefaultLightingType();
  look.ambientLightColor = fetchAmbientLightColor().entityColor();
  look.brightness = fetchBrightness();
  look.contrast = fetchContrast();
  // A shade-plot object that is render settings (rather than a visual style) renders the view.
  const KvDbObjectId shadePlot = fetchShadePlotId();
  KvDbObjectPtr object;
  if (!shadePlot.isNull() && shadePlot.openCore(object, KvDb::openForReading) == eOk && object &&
      kvrxCastToNamedClass(object.get(), KvString(u"AcDbRenderSettings")))
    look.renderSettings = shadePlot;
  kvdbApplyViewLookToTraits(this, look, *viewportTraits);
  return flags;
}
