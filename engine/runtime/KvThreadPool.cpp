#include "KvThreadPool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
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

// The machine's hardware threads, at most 64: the most threads a pool ever runs at once.
int32_t hardwareThreads() {
  return std::clamp(int32_t(std::thread::hardware_concurrency()), 1, kMaxThreads);
}

// What the pool offers while no size is set. Not the set size of the moment the module is made:
// clearing the size must bring this back.
int32_t defaultPoolSize() { return std::clamp(kvrxOfferedProcessors(), 1, kMaxThreads); }

// One system thread that runs the calls it is handed, one at a time, until it is stopped.
class Worker {
 public:
  Worker() : thread_([this] { loop(); }) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return id_ != 0; });
  }
  ~Worker() {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  bool start(KvRxPoolThread::Function function, void* data) {
    if (!function) return false;
    {
      const std::lock_guard<std::mutex> hold(lock_);
      if (busy_) return false;
      function_ = function;
      data_ = data;
      busy_ = true;
    }
    changed_.notify_all();
    return true;
  }
  void wait() {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return !busy_; });
  }
  uint32_t id() const { return id_; }

 private:
  void loop() {
    std::unique_lock<std::mutex> hold(lock_);
    id_ = kvrxCurrentThreadId();
    changed_.notify_all();
    for (;;) {
      changed_.wait(hold, [this] { return stopping_ || busy_; });
      if (!busy_) return;
      hold.unlock();
      {
        // A lent thread regenerates or reads beside others that make objects of the same few
        // classes at once: for the length of its call it keeps blocks of its own, as the
        // workers of a group do.
        KvSizeClassPool* blocks = kvrxClassPool();
        if (blocks) blocks->beginThreadCache();
        try {
          function_(data_);
        } catch (...) {
        }
        if (blocks) blocks->endThreadCache();
      }
      hold.lock();
      busy_ = false;
      changed_.notify_all();
    }
  }

  std::mutex lock_;
  std::condition_variable changed_;
  KvRxPoolThread::Function function_ = nullptr;
  void* data_ = nullptr;
  bool busy_ = false;
  bool stopping_ = false;
  // Written once by the thread before the constructor returns.
  uint32_t id_ = 0;
  std::thread thread_;
};

// The threads of one pool module: each made the first time more are lent at once than were
// before, kept idle between lendings and joined when the module unloads or goes. A thread lent
// at that moment is joined when it comes back.
class WorkerSet {
 public:
  explicit WorkerSet(int32_t limit) : limit_(limit) {}
  // An idle thread, else a new one; null when limit threads are lent.
  std::unique_ptr<Worker> borrow() {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      if (!idle_.empty()) {
        std::unique_ptr<Worker> worker = std::move(idle_.back());
        idle_.pop_back();
        ++lent_;
        return worker;
      }
      if (lent_ >= limit_) return nullptr;
      ++lent_;
      ++made_;
    }
    try {
      return std::make_unique<Worker>();
    } catch (...) {
      const std::lock_guard<std::mutex> hold(lock_);
      --lent_;
      --made_;
      throw;
    }
  }
  // The thread must have ended its call.
  void giveBack(std::unique_ptr<Worker> worker) {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      --lent_;
      if (!closed_) {
        idle_.push_back(std::move(worker));
        return;
      }
      --made_;
    }
    worker.reset();
  }
  void close() {
    std::vector<std::unique_ptr<Worker>> idle;
    {
      const std::lock_guard<std::mutex> hold(lock_);
      closed_ = true;
      idle.swap(idle_);
      made_ -= int32_t(idle.size());
    }
    idle.clear();
  }
  void open() {
    const std::lock_guard<std::mutex> hold(lock_);
    closed_ = false;
  }
  int32_t threadsMade() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return made_;
  }

 private:
  mutable std::mutex lock_;
  std::vector<std::unique_ptr<Worker>> idle_;
  const int32_t limit_;
  int32_t lent_ = 0;
  int32_t made_ = 0;
  bool closed_ = false;
};

// A lent worker; the last reference waits for its call and gives it back. That reference must
// not go on the worker itself, which cannot wait for its own call.
class PoolThread : public KvRxPoolThread {
 public:
  PoolThread(std::shared_ptr<WorkerSet> set, std::unique_ptr<Worker> worker)
      : set_(std::move(set)), worker_(std::move(worker)) {}
  ~PoolThread() override {
    worker_->wait();
    set_->giveBack(std::move(worker_));
  }
  bool runAsync(Function function, void* data) override { return worker_->start(function, data); }
  void wait() override { worker_->wait(); }
  uint32_t threadId() const override { return worker_->id(); }

 private:
  std::shared_ptr<WorkerSet> set_;
  std::unique_ptr<Worker> worker_;
};

KvSmartPtr<KvRxPoolThread> lendThread(const std::shared_ptr<WorkerSet>& set) {
  std::unique_ptr<Worker> worker = set->borrow();
  if (!worker) return {};
  return KvSmartPtr<KvRxPoolThread>(new KvRxObjectImpl<PoolThread>(set, std::move(worker)), kvAdopt);
}

class PoolEvent : public KvRxPoolEvent {
 public:
  void set() override {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      set_ = true;
    }
    changed_.notify_all();
  }
  void reset() override {
    const std::lock_guard<std::mutex> hold(lock_);
    set_ = false;
  }
  void wait() override {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return set_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool set_ = false;
};

// Atoms run on threads lent by the pool for the queue's life; the active-thread count of the
// runtime is raised for as long, so that the lazily made locks of shared objects are taken
// meanwhile. A queue the pool could lend no thread runs its atoms on the thread that waits.
class ThreadQueue : public KvApcQueue {
 public:
  ThreadQueue(const std::shared_ptr<WorkerSet>& set, int32_t threads) {
    kvrxActiveThreads().activeCount.fetch_add(1);
    try {
      for (int32_t i = 0; i < threads; ++i) {
        KvSmartPtr<KvRxPoolThread> thread = lendThread(set);
        if (!thread) break;
        thread->runAsync(&ThreadQueue::serveEntry, this);
        threads_.push_back(std::move(thread));
      }
    } catch (...) {
      stop();
      throw;
    }
  }
  ~ThreadQueue() override { stop(); }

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
    if (threads_.empty()) {
      std::pair<KvApcAtom*, intptr_t> next;
      while (takeNext(next, false))
        runOne(next);
    }
    std::unique_lock<std::mutex> hold(lock_);
    allDone_.wait(hold, [this] { return pending_ == 0; });
  }

  size_t threadsLent() const { return threads_.size(); }

 private:
  static void serveEntry(void* queue) { static_cast<ThreadQueue*>(queue)->serve(); }

  void stop() {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      stopping_ = true;
    }
    workReady_.notify_all();
    for (KvSmartPtr<KvRxPoolThread>& t : threads_)
      t->wait();
    threads_.clear();
    // Atoms queued but never waited for are dropped with their references.
    for (auto& item : work_)
      item.first->release();
    work_.clear();
    kvrxActiveThreads().activeCount.fetch_sub(1);
  }

  // The next atom; blocks while none is queued when block is set.
  bool takeNext(std::pair<KvApcAtom*, intptr_t>& next, bool block) {
    std::unique_lock<std::mutex> hold(lock_);
    if (block) workReady_.wait(hold, [this] { return stopping_ || !work_.empty(); });
    if (work_.empty()) return false;
    next = work_.front();
    work_.pop_front();
    return true;
  }

  void runOne(const std::pair<KvApcAtom*, intptr_t>& next) {
    // An atom's failure is its own to record: the queue only keeps running.
    try {
      next.first->run(next.second);
    } catch (...) {
    }
    next.first->release();
    const std::lock_guard<std::mutex> hold(lock_);
    if (--pending_ == 0) allDone_.notify_all();
  }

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
    std::pair<KvApcAtom*, intptr_t> next;
    while (takeNext(next, true))
      runOne(next);
  }

  std::mutex lock_;
  std::condition_variable workReady_;
  std::condition_variable allDone_;
  std::deque<std::pair<KvApcAtom*, intptr_t>> work_;
  int64_t pending_ = 0;
  bool stopping_ = false;
  std::vector<KvSmartPtr<KvRxPoolThread>> threads_;
};

class ThreadGroup : public KvRxPoolThreadGroup {
 public:
  ThreadGroup(const std::shared_ptr<WorkerSet>& set, int32_t threads)
      : queue_(new KvRxObjectImpl<ThreadQueue>(set, threads), kvAdopt) {}
  bool isUsable() const override { return queue_->threadsLent() > 0; }
  bool runRange(KvApcAtom* atom, intptr_t first, int32_t count) override {
    if (!atom || count < 0 || !isUsable()) return false;
    for (int32_t i = 0; i < count; ++i)
      queue_->queueRun(atom, first + i);
    return true;
  }
  void wait() override { queue_->wait(); }

 private:
  KvSmartPtr<ThreadQueue> queue_;
};

class ThreadPoolModule : public KvRxThreadPoolService {
 public:
  ThreadPoolModule()
      : threads_(defaultPoolSize()),
        mainThread_(kvrxCurrentThreadId()),
        workers_(std::make_shared<WorkerSet>(hardwareThreads())) {}
  ~ThreadPoolModule() override { workers_->close(); }
  void onLoad() override { workers_->open(); }
  void onUnload() override { workers_->close(); }
  int32_t threadCount() const override {
    const int32_t set = gPoolSize.load();
    return set > 0 ? set : threads_;
  }
  int32_t hardwareThreadCount() const override { return hardwareThreads(); }
  KvSmartPtr<KvApcQueue> newQueue(int32_t threads) override {
    const int32_t n = std::clamp(threads, 1, kMaxThreads);
    return KvSmartPtr<KvApcQueue>(new KvRxObjectImpl<ThreadQueue>(workers_, n), kvAdopt);
  }
  KvSmartPtr<KvRxPoolThread> newThread() override { return lendThread(workers_); }
  KvSmartPtr<KvRxPoolEvent> newEvent() override {
    return KvSmartPtr<KvRxPoolEvent>(new KvRxObjectImpl<PoolEvent>(), kvAdopt);
  }
  KvSmartPtr<KvRxPoolThreadGroup> newThreadGroup(int32_t threads) override {
    const int32_t n = std::clamp(threads, 1, kMaxThreads);
    return KvSmartPtr<KvRxPoolThreadGroup>(new KvRxObjectImpl<ThreadGroup>(workers_, n), kvAdopt);
  }
  uint32_t mainThreadId() const override { return mainThread_; }
  uint32_t currentThreadId() const override { return kvrxCurrentThreadId(); }

  int32_t threadsMade() const { return workers_->threadsMade(); }

 private:
  int32_t threads_;
  uint32_t mainThread_;
  std::shared_ptr<WorkerSet> workers_;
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

int32_t kvrxThreadPoolThreadsMade(KvRxModule* module) {
  const auto* pool = dynamic_cast<const ThreadPoolModule*>(module);
  return pool ? pool->threadsMade() : 0;
}
