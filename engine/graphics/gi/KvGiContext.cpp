#include "KvGiContext.h"

#include "KvGeVector3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiGeometry.h"
#include "KvGiSelectionStyle.h"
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

int32_t KvGiContext::fadingPercent(int32_t kind) const { return kind == 2 ? 70 : 50; }

void kvgiDefaultSelectionStyle(KvGiSelectionStyle& style) {
  const KvCmEntityColor black(0xC2000000);
  const auto fill = [&black](KvGiSelectionStyleEntry& entry, uint32_t flags) {
    entry.first = {flags, black, 255};
    entry.middle = 0;
    entry.second = {flags, black, 255};
  };
  KvGiSelectionStyleEntry* e = style.entries;
  fill(e[0], 3);
  fill(e[1], 0);
  e[2] = e[0];
  // Bit 0x8 belongs to the entry itself and survives the copy.
  const uint32_t ownFirst = e[3].first.flags & 0x8;
  const uint32_t ownSecond = e[3].second.flags & 0x8;
  e[3] = e[1];
  e[3].first.flags = (e[3].first.flags & ~0x8u) | ownFirst;
  e[3].second.flags = (e[3].second.flags & ~0x8u) | ownSecond;
}

bool KvGiContext::fillSelectionStyle(int32_t, KvGiSelectionStyle& style) const {
  kvgiDefaultSelectionStyle(style);
  return true;
}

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

KvRxObjectPtr KvGiContext::createSectionGeometryManager() const { return KvRxObjectPtr(); }

KvGiContext& kvgiDummyContext() {
  // Holds no data, so one instance serves every thread.
  static KvStaticRxObject<KvGiDummyContext<KvGiContext>> context;
  return context;
}
