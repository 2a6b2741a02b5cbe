// The look that VIEW and VPORT records hand to the graphics system: their tone operator
// parameters and their viewport traits.
#include "KvDbAbstractViewTableRecord.h"
#include "KvDbToneOperatorXrecords.h"
#include "KvDbViewLookTraits.h"
#include "KvGiViewportTraits.h"

void KvDbAbstractViewTableRecord::fetchToneOperatorParameters(
    KvGiToneOperatorParameters& parameters) const {
  kvdbFetchToneOperatorParameters(this, parameters);
}

void KvDbAbstractViewTableRecord::putToneOperatorParameters(
    const KvGiToneOperatorParameters& parameters) {
  kvdbPutToneOperatorParameters(this, parameters);
}

uint32_t KvDbAbstractViewTableRecord::onApplyTraits(KvGiDrawableTraits* traits) const {
  const KvSmartPtr<KvGiViewportTraits> viewportTraits = KvGiViewportTraits::query(traits);
  if (!viewportTraits) return 0;
  KvDbViewLook look;
  look.visualStyle = fetchVisualStyleId();
  look.sun = fetchSunId();
  look.background = fetchBackgroundId();
  look.defaultLightingOn = fetchDefaultLightingOn();
  look.defaultLightingType = fetchDefaultLightingType();
  look.ambientLightColor = fetchAmbientColor().entityColor();
  look.brightness = fetchBrightness();
  look.contrast = fetchContrast();
  kvdbApplyViewLookToTraits(this, look, *viewportTraits);
  return 0;
}
