// What a device's multithreaded regeneration and display take from the runtime's thread pool:
// the pool service found when the graphics-system module loaded, its processor counts, and the
// two process-wide pool events that the thread of the device update waits on while regeneration
// threads run (the main-thread event and the hook-done event).
#ifndef KV_GS_MT_SERVICES_H
#define KV_GS_MT_SERVICES_H

#include <cstdint>
#include <memory>

#include "KvRuntimeInterfaces.h"
#include "KvRxObject.h"

// The thread-pool service the graphics-system module found at load ("ThreadPool"), or null:
// the module sets it at load and clears it at unload.
KvRxThreadPoolService* kvgsThreadPoolService();
void kvgsAssignThreadPoolService(KvRxThreadPoolService* service);
// The two objects the graphics system takes from the pool service on first use (index 0 the
// main-thread event, 1 the hook-done event; another index raises eInvalidIndex); the module's
// unload releases them before the service.
KvRxObjectPtr& kvgsThreadPoolObject(int32_t index);

class KvGsMtServices {
 public:
  // Null without a pool service: every multithreaded path then runs on the calling thread.
  static std::unique_ptr<KvGsMtServices> createFor(KvRxThreadPoolService* pool);
  KvGsMtServices(const KvGsMtServices&) = delete;
  KvGsMtServices& operator=(const KvGsMtServices&) = delete;

  // Not held: the module keeps the service while any device lives.
  KvRxThreadPoolService* pool() const { return pool_; }
  // The threads the pool offers, and the machine's hardware threads (the count a device that
  // oversubscribes asks for).
  int32_t processorCount() const { return processors_; }
  int32_t hardwareProcessorCount() const { return hardware_; }
  KvRxPoolEvent* mainThreadEvent() const;
  KvRxPoolEvent* hookDoneEvent() const;

 private:
  explicit KvGsMtServices(KvRxThreadPoolService* pool);

  KvRxThreadPoolService* pool_;
  int32_t processors_;
  int32_t hardware_;
};

#endif  // KV_GS_MT_SERVICES_H
