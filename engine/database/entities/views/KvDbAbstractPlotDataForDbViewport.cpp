#include "KvDbAbstractPlotDataForDbViewport.h"

#include "KvDbLayout.h"
#include "KvDbViewport.h"
#include "KvError.h"

KV_RX_DEFINE_MEMBERS(KvDbAbstractPlotDataForDbViewport, KvDbAbstractPlotData, nullptr)

namespace {

KvStaticRxObject<KvDbAbstractPlotDataForDbViewport> gViewportPlotData;

constexpr int32_t kOneToOneType = 16;
constexpr int32_t kThousandToOneType = 33;
constexpr int32_t kLastType = 34;
constexpr int16_t kNoCode = -1;

// The viewport's standard scale code of each plot-settings type (index); 1000:1 has none.
constexpr int16_t kCodeOfType[kLastType + 1] = {
    0,  19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 32, 33, 34, 2, 3,
    4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, kNoCode, 31,
};

const KvDbViewport* viewportOf(const KvRxObject* object) {
  const auto* viewport = dynamic_cast<const KvDbViewport*>(object);
  if (!viewport)
    throw KvError_NotThatKindOfClass(object ? object->dynamicClass() : nullptr,
                                     KvDbViewport::staticClass());
  return viewport;
}

KvDbViewport* viewportOf(KvRxObject* object) {
  return const_cast<KvDbViewport*>(viewportOf(static_cast<const KvRxObject*>(object)));
}

KvDbLayoutPtr layoutOf(const KvDbViewport* viewport, KvDb::OpenMode mode) {
  const KvDbObjectId id = viewport->layoutId();
  KvDbObjectPtr object;
  if (id.isNull() || id.openCore(object, mode) != eOk || !object) return nullptr;
  return KvDbLayout::query(object.get());
}

}  // namespace

bool KvDbAbstractPlotDataForDbViewport::fetchUseStandardScale(const KvRxObject* o) const {
  return viewportOf(o)->fetchStandardScale() != KvDbViewport::kCustomScale;
}

double KvDbAbstractPlotDataForDbViewport::fetchCustomScale(const KvRxObject* o) const {
  return viewportOf(o)->fetchCustomScale();
}

void KvDbAbstractPlotDataForDbViewport::putCustomScale(KvRxObject* o, double scale) const {
  viewportOf(o)->putCustomScale(scale);
}

int32_t KvDbAbstractPlotDataForDbViewport::fetchStandardScaleType(const KvRxObject* o) const {
  const int16_t code = viewportOf(o)->fetchStandardScale();
  if (code == KvDbViewport::kCustomScale) return kOneToOneType;
  for (int32_t type = 0; type <= kLastType; ++type)
    if (kCodeOfType[type] == code) return type;
  return kOneToOneType;
}

void KvDbAbstractPlotDataForDbViewport::putStandardScaleType(KvRxObject* o, int32_t type) const {
  KvDbViewport* viewport = viewportOf(o);
  if (type < 0 || type > kLastType) type = kOneToOneType;
  if (type == kThousandToOneType) {
    viewport->putCustomScale(1000.0);
    return;
  }
  viewport->putStandardScale(kCodeOfType[type]);
}

KvString KvDbAbstractPlotDataForDbViewport::fetchStyleSheetName(const KvRxObject* o) const {
  return viewportOf(o)->fetchPlotStyleSheet();
}

void KvDbAbstractPlotDataForDbViewport::putStyleSheetName(KvRxObject* o,
                                                          const KvString& name) const {
  viewportOf(o)->putPlotStyleSheet(name);
}

int32_t KvDbAbstractPlotDataForDbViewport::fetchShadePlotMode(const KvRxObject* o) const {
  return viewportOf(o)->fetchShadePlotMode();
}

void KvDbAbstractPlotDataForDbViewport::putShadePlot(KvRxObject* o, int32_t mode,
                                                     KvDbObjectId id) const {
  viewportOf(o)->putShadePlot(int16_t(mode), id);
}

void KvDbAbstractPlotDataForDbViewport::putShadePlotMode(KvRxObject* o, int32_t mode) const {
  viewportOf(o)->putShadePlotMode(int16_t(mode));
}

KvDbObjectId KvDbAbstractPlotDataForDbViewport::fetchShadePlotId(const KvRxObject* o) const {
  return viewportOf(o)->fetchShadePlotId();
}

bool KvDbAbstractPlotDataForDbViewport::fetchPlotHidden(const KvRxObject* o) const {
  return viewportOf(o)->fetchHiddenLinePlot();
}

void KvDbAbstractPlotDataForDbViewport::putPlotHidden(KvRxObject* o, bool on) const {
  if (on)
    viewportOf(o)->enableHiddenLinePlot();
  else
    viewportOf(o)->disableHiddenLinePlot();
}

bool KvDbAbstractPlotDataForDbViewport::fetchPlotWireframe(const KvRxObject* o) const {
  return viewportOf(o)->plotsAsWireframe();
}

bool KvDbAbstractPlotDataForDbViewport::fetchPlotTransparency(const KvRxObject* o) const {
  const KvDbLayoutPtr layout = layoutOf(viewportOf(o), KvDb::openForReading);
  return layout && layout->fetchPlotTransparency();
}

void KvDbAbstractPlotDataForDbViewport::putPlotTransparency(KvRxObject* o, bool on) const {
  if (const KvDbLayoutPtr layout = layoutOf(viewportOf(o), KvDb::openForWriting))
    layout->putPlotTransparency(on);
}

bool KvDbAbstractPlotDataForDbViewport::fetchModelType(const KvRxObject* o) const {
  viewportOf(o);
  return true;
}

void KvDbAbstractPlotDataForDbViewport::putModelType(KvRxObject* o, bool) const { viewportOf(o); }

void kvdbRegisterViewportPlotData() {
  // The protocol is the objects module's; where that module is not loaded there is nothing to
  // implement.
  if (!KvDbAbstractPlotData::staticClass()) return;
  KvDbAbstractPlotDataForDbViewport::registerClass();
  KvDbViewport::staticClass()->addExtension(KvDbAbstractPlotData::staticClass(),
                                            &gViewportPlotData);
}

void kvdbUnregisterViewportPlotData() {
  if (!KvDbAbstractPlotDataForDbViewport::staticClass()) return;
  if (KvRxClass* c = KvDbViewport::staticClass())
    c->removeExtension(KvDbAbstractPlotData::staticClass());
  KvDbAbstractPlotDataForDbViewport::unregisterClass();
}
