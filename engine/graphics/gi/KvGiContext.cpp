#include "KvGiContext.h"

#include "KvGeVector3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiGeometry.h"
#include "KvGiTextStyle.h"
#include "KvPsPlotStyleData.h"
#include "KvString.h"

KV_RX_DEFINE_MEMBERS(KvGiContext, KvRxObject, nullptr)

void KvGiContext::drawPlainText(KvGiCommonDraw* draw, const KvGePoint3d& position, double height,
                                double, double, const KvString& text) {
  if (draw == nullptr) return;
  KvGiTextStyle style;
  style.assignTextHeight(height);
  style.assignFontsLoaded(true);
  draw->anyGeometry().emitText(position, KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), text.c_str(),
                               -1, true, &style);
}

int32_t KvGiContext::fadingPercent(int32_t) const { return 0; }

bool KvGiContext::fillSelectionStyle(int32_t, KvGiSelectionStyle&) const { return false; }

void KvGiContext::plotStyleByNameId(KvGiObjectId, KvPsPlotStyleData& data) const {
  data = KvPsPlotStyleData();
}

void KvGiContext::plotStyleByColourIndex(int32_t, KvPsPlotStyleData& data) const {
  data = KvPsPlotStyleData();
}

int16_t KvGiContext::viewportCircleZoomPercent(KvGiObjectId) const { return 100; }

KvGiObjectId KvGiContext::materialIdByName(const KvDbDatabase*, const KvString&) const {
  return nullptr;
}

KvGiObjectId KvGiContext::materialIdByHandle(const KvDbDatabase*, uint64_t) const {
  return nullptr;
}

KvRxObjectPtr KvGiContext::createSectionGeometryManager() const {
  return kvrxCreateInstanceByName(KvString(u"KvGiSectionGeometryManagerImpl"));
}

KvGiContext& kvgiDummyContext() {
  // Holds no data, so one instance serves every thread.
  static KvStaticRxObject<KvGiDummyContext<KvGiContext>> context;
  return context;
}
