#include "KvDbAbstractPlotData.h"

#include "KvDbPlotSettings.h"
#include "KvError.h"
#include "KvRaise.h"

KV_RX_DEFINE_MEMBERS(KvDbAbstractPlotData, KvRxObject, nullptr)
KV_RX_DEFINE_MEMBERS(KvDbAbstractPlotDataForDbPlotSettings, KvDbAbstractPlotData, nullptr)

namespace {

KvStaticRxObject<KvDbAbstractPlotDataForDbPlotSettings> gPlotSettingsData;

const KvDbPlotSettings* settingsOf(const KvRxObject* object) {
  const auto* settings = dynamic_cast<const KvDbPlotSettings*>(object);
  if (!settings)
    throw KvError_NotThatKindOfClass(object ? object->dynamicClass() : nullptr,
                                     KvDbPlotSettings::staticClass());
  return settings;
}

KvDbPlotSettings* settingsOf(KvRxObject* object) {
  return const_cast<KvDbPlotSettings*>(settingsOf(static_cast<const KvRxObject*>(object)));
}

}  // namespace

void KvDbAbstractPlotData::putPlotDataFrom(KvRxObject* target, const KvRxObject* source) const {
  const KvRxObject* extension =
      source ? source->extensionFor(KvDbAbstractPlotData::staticClass()) : nullptr;
  const auto* from = dynamic_cast<const KvDbAbstractPlotData*>(extension);
  if (!from)
    throw KvError_NotThatKindOfClass(source ? source->dynamicClass() : nullptr, staticClass());
  if (from->fetchUseStandardScale(source))
    putStandardScaleType(target, from->fetchStandardScaleType(source));
  else
    putCustomScale(target, from->fetchCustomScale(source));
  putStyleSheetName(target, from->fetchStyleSheetName(source));
  putShadePlot(target, from->fetchShadePlotMode(source), from->fetchShadePlotId(source));
  putPlotHidden(target, from->fetchPlotHidden(source));
  putPlotTransparency(target, from->fetchPlotTransparency(source));
}

bool KvDbAbstractPlotDataForDbPlotSettings::fetchUseStandardScale(const KvRxObject* o) const {
  return settingsOf(o)->fetchStandardScaleUsed();
}

double KvDbAbstractPlotDataForDbPlotSettings::fetchCustomScale(const KvRxObject* o) const {
  double numerator = 0, denominator = 0;
  settingsOf(o)->fetchCustomScale(numerator, denominator);
  return numerator / denominator;
}

void KvDbAbstractPlotDataForDbPlotSettings::putCustomScale(KvRxObject* o, double) const {
  settingsOf(o);
}

int32_t KvDbAbstractPlotDataForDbPlotSettings::fetchStandardScaleType(const KvRxObject* o) const {
  return settingsOf(o)->fetchStandardScaleType();
}

void KvDbAbstractPlotDataForDbPlotSettings::putStandardScaleType(KvRxObject* o, int32_t) const {
  settingsOf(o);
}

KvString KvDbAbstractPlotDataForDbPlotSettings::fetchStyleSheetName(const KvRxObject* o) const {
  return settingsOf(o)->fetchStyleSheetName();
}

void KvDbAbstractPlotDataForDbPlotSettings::putStyleSheetName(KvRxObject* o,
                                                              const KvString&) const {
  settingsOf(o);
}

int32_t KvDbAbstractPlotDataForDbPlotSettings::fetchShadePlotMode(const KvRxObject* o) const {
  const KvDbPlotSettings* settings = settingsOf(o);
  return settings->fetchModelLayout() ? int32_t(settings->fetchShadePlotMode())
                                      : int32_t(KvDbPlotSettings::kWireframe);
}

void KvDbAbstractPlotDataForDbPlotSettings::putShadePlot(KvRxObject* o, int32_t mode,
                                                         KvDbObjectId id) const {
  if (const KvResult result = settingsOf(o)->putShadePlot(int16_t(mode), id)) kvThrowError(result);
}

void KvDbAbstractPlotDataForDbPlotSettings::putShadePlotMode(KvRxObject* o, int32_t mode) const {
  if (const KvResult result = settingsOf(o)->putShadePlotMode(int16_t(mode))) kvThrowError(result);
}

KvDbObjectId KvDbAbstractPlotDataForDbPlotSettings::fetchShadePlotId(const KvRxObject* o) const {
  return settingsOf(o)->fetchShadePlotId();
}

bool KvDbAbstractPlotDataForDbPlotSettings::fetchPlotHidden(const KvRxObject* o) const {
  const KvDbPlotSettings* settings = settingsOf(o);
  return !settings->fetchModelLayout() && settings->fetchHiddenLinesRemoved();
}

void KvDbAbstractPlotDataForDbPlotSettings::putPlotHidden(KvRxObject* o, bool on) const {
  settingsOf(o)->putHiddenLinesRemoved(on);
}

bool KvDbAbstractPlotDataForDbPlotSettings::fetchPlotWireframe(const KvRxObject* o) const {
  return settingsOf(o)->isShadePlotWireframe();
}

bool KvDbAbstractPlotDataForDbPlotSettings::fetchPlotTransparency(const KvRxObject* o) const {
  return settingsOf(o)->fetchPlotTransparency();
}

void KvDbAbstractPlotDataForDbPlotSettings::putPlotTransparency(KvRxObject* o, bool on) const {
  settingsOf(o)->putPlotTransparency(on);
}

bool KvDbAbstractPlotDataForDbPlotSettings::fetchModelType(const KvRxObject* o) const {
  return settingsOf(o)->fetchModelLayout();
}

void KvDbAbstractPlotDataForDbPlotSettings::putModelType(KvRxObject* o, bool on) const {
  settingsOf(o)->putModelLayout(on);
}

void kvdbRegisterPlotSettingsPlotData() {
  KvDbAbstractPlotData::registerClass();
  KvDbAbstractPlotDataForDbPlotSettings::registerClass();
  KvDbPlotSettings::staticClass()->addExtension(KvDbAbstractPlotData::staticClass(),
                                                &gPlotSettingsData);
}

void kvdbUnregisterPlotSettingsPlotData() {
  if (KvRxClass* c = KvDbPlotSettings::staticClass())
    c->removeExtension(KvDbAbstractPlotData::staticClass());
  KvDbAbstractPlotDataForDbPlotSettings::unregisterClass();
  KvDbAbstractPlotData::unregisterClass();
}
