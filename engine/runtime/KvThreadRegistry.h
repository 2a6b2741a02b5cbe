#ifndef KV_THREAD_REGISTRY_H
#define KV_THREAD_REGISTRY_H

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

// Learns about worker threads. Modules attach one in onLoad and detach it in onUnload; the
// notifications run outside the registry's lock.
class ThreadsCounterReactor {
 public:
  virtual void addReference() {}
  virtual void release() {}
  virtual void threadsRegistered(uint32_t count, const uint32_t* threadIds, uint32_t flags);
  virtual void threadsUnregistered(uint32_t count, const uint32_t* threadIds, uint32_t flags);
  virtual void threadStarted(uint32_t threadId, uint32_t flags);
  virtual void threadFinished(uint32_t threadId, uint32_t flags);
  virtual ~ThreadsCounterReactor() = default;
};

using KvMainThreadFunction = void (*)(void* argument);
using KvMainThreadCallback = void (*)(KvMainThreadFunction function, void* argument);

// Runs functions on the main thread for a subsystem that runs workers.
class KvMainThreadExecutor {
 public:
  virtual ~KvMainThreadExecutor() = default;
  virtual void execute(KvMainThreadFunction function, void* argument) = 0;
};

// The process-wide registry of worker threads. activeCount is the switch of every lazy lock: a
// subsystem that starts workers raises it before they touch shared objects and lowers it after
// the last has stopped.
class KvThreadRegistry {
 public:
  std::atomic<int32_t> activeCount{1};
  std::atomic<KvMainThreadCallback> mainThreadCallback{nullptr};
  std::atomic<KvMainThreadExecutor*> mainThreadExecutor{nullptr};

  void registerThreads(uint32_t count, const uint32_t* threadIds, uint32_t flags);
  // Returns the flags of the last id found (0 when none); raises eNullPtr before any
  // registration when count is not 0.
  uint32_t unregisterThreads(uint32_t count, const uint32_t* threadIds);
  void notifyThreadStarted();
  void notifyThreadFinished();
  // False when the reactor is already attached.
  bool attachReactor(ThreadsCounterReactor* reactor);
  bool detachReactor(ThreadsCounterReactor* reactor);
  // Frees the thread map (runtime shutdown); a later registration creates it again.
  void freeThreadMap();

  bool hasThreadMap() const;
  uint32_t flagsOf(uint32_t threadId) const;

 private:
  struct Node {
    ThreadsCounterReactor* reactor;
    Node* next;
  };
  template <class Notify>
  void notifyAll(Notify&& notify);
  template <class Notify>
  void notifyCurrentThread(Notify&& notify);

  mutable std::recursive_mutex lock_;
  Node* reactors_ = nullptr;
  std::unique_ptr<std::map<uint32_t, uint32_t>> threadFlags_;
};

KvThreadRegistry& kvrxActiveThreads();

// A small number for the calling thread, the same for its whole life and never reused.
uint32_t kvrxCurrentThreadId();

// Hands function(argument) to the main thread. onlyWhenMultithreaded: while one thread is
// active the function runs here at once. Returns true when the call was handed over.
bool kvrxRunOnMainThread(KvMainThreadFunction function, void* argument, bool onlyWhenMultithreaded);

void kvrxYieldThread();

#endif  // KV_THREAD_REGISTRY_H
