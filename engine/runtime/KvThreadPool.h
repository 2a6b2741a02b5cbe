// The thread pool of the optional module "ThreadPool" on std::thread. No module table of the
// converter names it, so the converter loads on one thread; a host that wants its loads spread
// over threads lists the module in its table and sets bit 0 of MtMode.
#ifndef KV_THREAD_POOL_H
#define KV_THREAD_POOL_H

#include <cstdint>

#include "KvRuntimeInterfaces.h"
#include "KvString.h"

inline constexpr const KvChar* kvrxThreadPoolModuleName = u"ThreadPool";

// The module's entry for a static module table.
KvRxModule* kvrxThreadPoolModuleEntry(const KvString& name);

// The pool's thread count: the hardware's threads, at least 1, at most 64. A test or a host may
// set another count (1 to 64), which the pool offers from then on; 0 restores the default.
void kvrxSetThreadPoolSize(int32_t threads);

#endif  // KV_THREAD_POOL_H
