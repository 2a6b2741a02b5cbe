#include "KvGiContext.h"

#include "KvPsPlotStyleData.h"
#include "KvString.h"

KV_RX_DEFINE_MEMBERS(KvGiContext, KvRxObject, nullptr)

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
