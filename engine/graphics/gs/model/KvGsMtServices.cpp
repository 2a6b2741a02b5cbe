#include "KvGsMtServices.h"

#include <algorithm>

#include "KvError.h"
#include "KvResult.h"

namespace {

// Written only while the graphics-system module loads and unloads, as its other globals.
KvSmartPtr<KvRxThreadPoolService> gPool;
KvRxObjectPtr gPoolObjects[2];

KvRxPoolEvent* poolEvent(int32_t index) {
  return dynamic_cast<KvRxPoolEvent*>(gPoolObjects[index].get());
}

}  // namespace

KvRxThreadPoolService* kvgsThreadPoolService() { return gPool.get(); }

void kvgsAssignThreadPoolService(KvRxThreadPoolService* service) { gPool = service; }

KvRxObjectPtr& kvgsThreadPoolObject(int32_t index) {
  if (index < 0 || index > 1) throw KvError(eInvalidIndex);
  return gPoolObjects[index];
}

std::unique_ptr<KvGsMtServices> KvGsMtServices::createFor(KvRxThreadPoolService* pool) {
  if (!pool) return nullptr;
  return std::unique_ptr<KvGsMtServices>(new KvGsMtServices(pool));
}

KvGsMtServices::KvGsMtServices(KvRxThreadPoolService* pool)
    : pool_(pool),
      processors_(std::max(pool->threadCount(), 1)),
      hardware_(std::max(pool->hardwareThreadCount(), 1)) {
  // The events are made once per process and live until the module unloads.
  for (int32_t i = 0; i < 2; ++i) {
    if (!poolEvent(i)) gPoolObjects[i] = pool->newEvent();
    if (KvRxPoolEvent* event = poolEvent(i)) event->reset();
  }
}

KvRxPoolEvent* KvGsMtServices::mainThreadEvent() const { return poolEvent(0); }
KvRxPoolEvent* KvGsMtServices::hookDoneEvent() const { return poolEvent(1); }
