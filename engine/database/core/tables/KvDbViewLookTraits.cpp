#include "KvDbViewLookTraits.h"

#include "KvDbObject.h"
#include "KvDbRenderObjects.h"
#include "KvDbToneOperatorXrecords.h"
#include "KvGiViewportTraits.h"

namespace {

bool loads(KvDbObjectId id) {
  if (id.isNull()) return false;
  KvDbObjectPtr object;
  return id.openCore(object, KvDb::openForReading) == eOk && object;
}

}  // namespace

void kvdbApplyViewLookToTraits(const KvDbObject* view, const KvDbViewLook& look,
                               KvGiViewportTraits& traits) {
  if (!look.visualStyle.isNull()) traits.setVisualStyle(look.visualStyle.stub());
  if (!look.sun.isNull()) traits.setSun(look.sun.stub());
  if (!look.background.isNull()) traits.setBackground(look.background.stub());
  traits.setDefaultLightingOn(look.defaultLightingOn);
  if (look.defaultLightingOn)
    traits.setDefaultLightingType(
        KvGiViewportTraits::DefaultLightingType(look.defaultLightingType));
  traits.setAmbientLightColor(look.ambientLightColor);
  traits.setBrightness(look.brightness);
  traits.setContrast(look.contrast);

  KvDbDatabase* database = view->owningDatabase();
  KvDbObjectId environment;
  kvdbCreateRenderEnvironment(environment, database, false);
  if (loads(environment)) traits.setRenderEnvironment(environment.stub());

  KvDbObjectId settings = look.renderSettings;
  if (settings.isNull()) {
    kvdbCreateRapidRTRenderSettings(settings, database, false);
    if (!loads(settings)) kvdbCreateMentalRayRenderSettings(settings, database, false);
  }
  if (loads(settings)) traits.setRenderSettings(settings.stub());

  kvdbApplyToneOperatorToTraits(view, &traits);
}
