#include "KvDbSetPlotSettingsPE.h"

#include "KvDbDatabase.h"
#include "KvDbPlotSettings.h"
#include "KvDbPlotSettingsImpl.h"

KV_RX_DEFINE_MEMBERS(KvDbSetPlotSettingsPE, KvRxObject, nullptr)

namespace {

KvStaticRxObject<KvDbSetPlotSettingsPE> gSetPlotSettings;

// The settings' fields, open for write; null for null settings.
template <class Store>
KvResult store(KvDbPlotSettings* settings, Store assign) {
  if (!settings) return eNullPtr;
  settings->requireOpenForWrite(true, true);
  assign(*KvDbPlotSettingsImpl::of(settings));
  return eOk;
}

}  // namespace

KvResult KvDbSetPlotSettingsPE::storeDeviceName(KvDbPlotSettings* s, const KvString& name) const {
  return store(s, [&](KvDbPlotSettingsImpl& p) {
    p.deviceName = name;
    if (KvDbDatabase* database = s->owningDatabase()) p.updateDeviceDependency(database);
  });
}

KvResult KvDbSetPlotSettingsPE::storeLayoutFlags(KvDbPlotSettings* s, uint16_t flags) const {
  return store(s, [&](KvDbPlotSettingsImpl& p) { p.layoutFlags = flags; });
}

KvResult KvDbSetPlotSettingsPE::storePaperMargins(KvDbPlotSettings* s, double left, double bottom,
                                                  double right, double top) const {
  return store(s, [&](KvDbPlotSettingsImpl& p) {
    p.leftMargin = left;
    p.bottomMargin = bottom;
    p.rightMargin = right;
    p.topMargin = top;
  });
}

KvResult KvDbSetPlotSettingsPE::storePaperSize(KvDbPlotSettings* s, double width,
                                               double height) const {
  return store(s, [&](KvDbPlotSettingsImpl& p) {
    p.paperWidth = width;
    p.paperHeight = height;
  });
}

KvResult KvDbSetPlotSettingsPE::storeMediaName(KvDbPlotSettings* s, const KvString& name) const {
  return store(s, [&](KvDbPlotSettingsImpl& p) { p.mediaName = name; });
}

KvResult KvDbSetPlotSettingsPE::storePlotOrigin(KvDbPlotSettings* s,
                                                const KvGePoint2d& origin) const {
  return store(s, [&](KvDbPlotSettingsImpl& p) { p.plotOrigin = origin; });
}

KvResult KvDbSetPlotSettingsPE::storePaperUnits(KvDbPlotSettings* s, int16_t units) const {
  return store(s, [&](KvDbPlotSettingsImpl& p) { p.paperUnits = units; });
}

KvResult KvDbSetPlotSettingsPE::storePlotRotation(KvDbPlotSettings* s, int16_t rotation) const {
  return store(s, [&](KvDbPlotSettingsImpl& p) { p.plotRotation = rotation; });
}

KvResult KvDbSetPlotSettingsPE::storePlotType(KvDbPlotSettings* s, int16_t type) const {
  return store(s, [&](KvDbPlotSettingsImpl& p) { p.plotType = type; });
}

KvResult KvDbSetPlotSettingsPE::storePlotWindow(KvDbPlotSettings* s, double xmin, double ymin,
                                                double xmax, double ymax) const {
  return store(s, [&](KvDbPlotSettingsImpl& p) {
    p.plotWindowMin = KvGePoint2d(xmin, ymin);
    p.plotWindowMax = KvGePoint2d(xmax, ymax);
  });
}

KvResult KvDbSetPlotSettingsPE::storePlotViewId(KvDbPlotSettings* s, KvDbObjectId id) const {
  return store(s, [&](KvDbPlotSettingsImpl& p) { p.plotViewId = id; });
}

KvResult KvDbSetPlotSettingsPE::storeCustomScale(KvDbPlotSettings* s, double numerator,
                                                 double denominator) const {
  return store(s, [&](KvDbPlotSettingsImpl& p) {
    p.customScaleNumerator = numerator;
    p.customScaleDenominator = denominator;
  });
}

KvResult KvDbSetPlotSettingsPE::storeStyleSheetName(KvDbPlotSettings* s,
                                                    const KvString& name) const {
  return store(s, [&](KvDbPlotSettingsImpl& p) {
    p.styleSheetName = name;
    if (KvDbDatabase* database = s->owningDatabase()) p.styleSheetLink.update(name, database);
  });
}

KvResult KvDbSetPlotSettingsPE::storeStandardScaleType(KvDbPlotSettings* s, int16_t type) const {
  return store(s, [&](KvDbPlotSettingsImpl& p) { p.standardScaleType = type; });
}

KvResult KvDbSetPlotSettingsPE::storeStandardScale(KvDbPlotSettings* s, double scale) const {
  return store(s, [&](KvDbPlotSettingsImpl& p) { p.standardScale = scale; });
}

void kvdbRegisterSetPlotSettingsPE() {
  KvDbSetPlotSettingsPE::registerClass();
  KvDbPlotSettings::staticClass()->addExtension(KvDbSetPlotSettingsPE::staticClass(),
                                                &gSetPlotSettings);
}

void kvdbUnregisterSetPlotSettingsPE() {
  if (KvRxClass* c = KvDbPlotSettings::staticClass())
    c->removeExtension(KvDbSetPlotSettingsPE::staticClass());
  KvDbSetPlotSettingsPE::unregisterClass();
}
