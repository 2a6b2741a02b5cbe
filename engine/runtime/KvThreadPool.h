// The thread pool of the optional module "ThreadPool" on std::thread. A host that wants its
// loads spread over threads lists the module in its table and sets bit 0 of MtMode (the
// converter does both).
#ifndef KV_THREAD_POOL_H
#define KV_THREAD_POOL_H

#include <cstdint>

#include "KvRuntimeInterfaces.h"
#include "KvString.h"

inline constexpr const KvChar* kvrxThreadPoolModuleName = u"ThreadPool";

// The module's entry for a static module table.
KvRxModule* kvrxThreadPoolModuleEntry(const KvString& name);

// The processors this process may run on (its affinity), at least 1; the hardware's threads
// where the system does not say.
int32_t kvrxOfferedProcessors();

// The pool's thread count: the processors offered to the process, at least 1, at most 64. A test or a host may
// set another count (1 to 64), which the pool offers from then on; 0 restores the default.
void kvrxSetThreadPoolSize(int32_t threads);

// The system threads a pool module made and still keeps, idle or lent (0 for another module): a
// pool makes a thread only when more are lent at once than ever before, never more than the
// machine's hardware threads (at most 64), and joins them when it unloads or goes. A queue or
// group it can lend fewer threads than asked runs on those it got.
int32_t kvrxThreadPoolThreadsMade(KvRxModule* module);

#endif  // KV_THREAD_POOL_H
