#include "KvGiContext.h"

#include "KvString.h"

KV_RX_DEFINE_MEMBERS(KvGiContext, KvRxObject, nullptr)

KvGiContext& kvgiDummyContext() {
  // Holds no data, so one instance serves every thread.
  static KvStaticRxObject<KvGiDummyContext<KvGiContext>> context;
  return context;
}
