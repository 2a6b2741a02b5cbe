#include "KvThreadPool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "KvRxDynamicLinker.h"
#include "KvSizeClassPool.h"
#include "KvThreadRegistry.h"

namespace {

constexpr int32_t kMaxThreads = 64;
std::atomic<int32_t> gPoolSize{0};

// What the pool offers while no size is set. Not the set size of the moment the module is made:
// clearing the size must bring this back.
int32_t defaultPoolSize() { return std::clamp(kvrxOfferedProcessors(), 1, kMaxThreads); }

// Threads start with the queue and stop when it goes; the active-thread count of the runtime is
// raised for as long, so that the lazily made locks of shared objects are taken meanwhile.
class ThreadQueue : public KvApcQueue {
 public:
  explicit ThreadQueue(int32_t threads) {
    kvrxActiveThreads().activeCount.fetch_add(1);
    threads_.reserve(size_t(threads));
    for (int32_t i = 0; i < threads; ++i)
      threads_.emplace_back([this] { serve(); });
  }
  ~ThreadQueue() override {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      stopping_ = true;
    }
    workReady_.notify_all();
    for (std::thread& t : threads_)
      t.join();
    kvrxActiveThreads().activeCount.fetch_sub(1);
  }

  void queueRun(KvApcAtom* atom, intptr_t argument) override {
    if (!atom) return;
    atom->addReference();
    {
      const std::lock_guard<std::mutex> hold(lock_);
      work_.emplace_back(atom, argument);
      ++pending_;
    }
    workReady_.notify_one();
  }

  void wait() override {
    std::unique_lock<std::mutex> hold(lock_);
    allDone_.wait(hold, [this] { return pending_ == 0; });
  }

 private:
  void serve() {
    // The workers make objects of the same few classes at once: each keeps blocks of its own.
    KvSizeClassPool* blocks = kvrxClassPool();
    if (blocks) blocks->beginThreadCache();
    struct CacheEnd {
      KvSizeClassPool* blocks;
      ~CacheEnd() {
        if (blocks) blocks->endThreadCache();
      }
    } cacheEnd{blocks};
    for (;;) {
      std::pair<KvApcAtom*, intptr_t> next;
      {
        std::unique_lock<std::mutex> hold(lock_);
        workReady_.wait(hold, [this] { return stopping_ || !work_.empty(); });
        if (work_.empty()) return;
        next = work_.front();
        work_.pop_front();
      }
      // An atom's failure is its own to record: the queue only keeps running.
      try {
        next.first->run(next.second);
      } catch (...) {
      }
      next.first->release();
      {
        const std::lock_guard<std::mutex> hold(lock_);
        if (--pending_ == 0) allDone_.notify_all();
      }
    }
  }

  std::mutex lock_;
  std::condition_variable workReady_;
  std::condition_variable allDone_;
  std::deque<std::pair<KvApcAtom*, intptr_t>> work_;
  int64_t pending_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

class ThreadPoolModule : public KvRxThreadPoolService {
 public:
  ThreadPoolModule() : threads_(defaultPoolSize()) {}
  void onLoad() override {}
  void onUnload() override {}
  int32_t threadCount() const override {
    const int32_t set = gPoolSize.load();
    return set > 0 ? set : threads_;
  }
  KvSmartPtr<KvApcQueue> newQueue(int32_t threads) override {
    const int32_t n = std::clamp(threads, 1, kMaxThreads);
    return KvSmartPtr<KvApcQueue>(new KvRxObjectImpl<ThreadQueue>(n), kvAdopt);
  }

 private:
  int32_t threads_;
};

}  // namespace

KvRxModule* kvrxThreadPoolModuleEntry(const KvString& name) {
  return KvRxStaticModule<ThreadPoolModule>::entry(name);
}

int32_t kvrxOfferedProcessors() {
  // A process confined to some processors (taskset, a container's cpuset) runs its threads on
  // those alone: more workers than that only take turns.
  cpu_set_t offered;
  CPU_ZERO(&offered);
  if (sched_getaffinity(0, sizeof offered, &offered) == 0) {
    const int count = CPU_COUNT(&offered);
    if (count > 0) return int32_t(count);
  }
  return std::max(int32_t(std::thread::hardware_concurrency()), 1);
}

void kvrxSetThreadPoolSize(int32_t threads) {
  gPoolSize.store(threads <= 0 ? 0 : std::min(threads, kMaxThreads));
}
