// Whether the module "ModelerGeometry" was loaded through the database's own loader, the tools
// service it publishes, and the worker threads reported while it was not there yet: those are
// kept, and handed to the tools once the module comes, so that the tools learn of every worker.
#ifndef KV_MODELER_MODULE_STATE_H
#define KV_MODELER_MODULE_STATE_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "KvModelerGeometry.h"
#include "KvMutex.h"
#include "KvRxDynamicLinker.h"
#include "KvThreadRegistry.h"

// The process-wide module state. While it holds the module it watches the linker, so that an
// unload of that module returns it to the start state and the next use loads the module again.
class KvModelerInitInfo : public KvStaticRxObject<KvRxDLinkerReactor> {
 public:
  KvModelerInitInfo() = default;
  ~KvModelerInitInfo() override;
  KvModelerInitInfo(const KvModelerInitInfo&) = delete;
  KvModelerInitInfo& operator=(const KvModelerInitInfo&) = delete;

  // Opens the module "ModelerGeometry" quietly (null when the program has none) and counts it as
  // looked for either way; a module opened is held, without a reference of its own, while the
  // linker keeps it.
  KvSmartPtr<KvRxModule> loadModule();
  // The held module going away: back to the start state. Any other module changes nothing.
  void moduleWillUnload(KvRxModule* module) override;

  // Serialises loading and the reset of a stale state; taken before the thread registry's lock.
  KvMutex lock;
  std::atomic<int32_t> loadedFlag{0};
  // Not owned: the linker owns its modules, and a reference here would keep the module locked.
  std::atomic<KvRxModule*> module{nullptr};
};
KvModelerInitInfo& kvdbModelerInitInfo();

// One thread of a reported set, and whether the modeller was made ready on it.
struct KvModelerThreadEntry {
  uint32_t threadId = 0;
  bool initialized = false;
};

// The worker threads of one report, in the order they were given.
struct KvModelerThreadSet {
  std::vector<KvModelerThreadEntry> entries;
  uint32_t count() const { return uint32_t(entries.size()); }
};

// The thread sets reported while the creator service was absent, in report order, with the
// number of their entries not yet made ready.
class KvModelerThreadRegistry {
 public:
  // Keeps a set of the ids, none of them ready; a count of 0 or no ids changes nothing.
  void addThreads(uint32_t count, const uint32_t* threadIds);
  // Removes every set with that count whose first id is the first given; those of their entries
  // not yet ready no longer wait.
  void removeThreads(uint32_t count, const uint32_t* threadIds);
  void clear();
  // Hands every kept set, in order, to the tools as started threads; the sets stay.
  void replayToTools();

  // Read without the lock: a quick test that no entry waits.
  int32_t pendingThreads() const { return pending_.load(); }
  // The kept sets as they are now.
  std::vector<KvModelerThreadSet> sets() const;
  // Marks the first entry of the thread that is not ready as ready when ready() says so; false
  // when there is none or it stays as it was. ready runs under the registry's lock.
  template <class Ready>
  bool markReady(uint32_t threadId, Ready&& ready);

  ~KvModelerThreadRegistry() { clear(); }

 private:
  KvModelerThreadEntry* firstWaiting(uint32_t threadId);

  mutable KvMutex lock_;
  std::vector<std::unique_ptr<KvModelerThreadSet>> sets_;
  std::atomic<int32_t> pending_{0};
};
KvModelerThreadRegistry& kvdbModelerThreadRegistry();
// Forgets every kept set (the entities module unloading).
void kvdbClearModelerThreadRegistry();

// The class lookUp finds, loading the module when it is not there and looking again; null when
// the module provides none. Makes the calling thread ready when it waits, through the class found
// when toolsClassFound says it is the tools class, else through the tools service.
KvRxClass* kvdbLoadedServiceClass(KvRxClass* (*lookUp)(), bool toolsClassFound);
// The tools service's class, loading the module when it is not there; null when the module
// provides none. Makes the calling thread ready when it waits.
KvRxClass* kvdbGetModelerTools();
// Worker threads announced: to the tools when the creator service is there, else kept. True
// unless a present creator comes without tools.
bool kvdbModelerThreadsStarted(uint32_t count, const uint32_t* threadIds);
// Worker threads withdrawn: no longer kept, and told to the tools; false without tools.
bool kvdbModelerThreadsStopped(uint32_t count, const uint32_t* threadIds);
// The calling worker takes up or gives up its work: the tools' answer, false before the module
// was loaded or without tools.
bool kvdbModelerThreadRunBegins();
bool kvdbModelerThreadRunEnds();
// Tells the tools of started threads; false without tools.
bool kvdbNotifyModelerToolsThreadsStarted(uint32_t count, const uint32_t* threadIds);
// Makes the modeller ready on the calling thread when the registry has it waiting: through the
// given tools class, or the service's when null.
void kvdbInitModelerForThread(KvRxClass* toolsClass);

// The entities module's listener of the runtime's worker threads: hands them to the modeller.
// Acts only on notifications whose flags carry one of the bits of kModelerFlags.
class KvDbThreadsCounterReactor : public ThreadsCounterReactor {
 public:
  static constexpr uint32_t kModelerFlags = 0x17;

  void threadsRegistered(uint32_t count, const uint32_t* threadIds, uint32_t flags) override;
  void threadsUnregistered(uint32_t count, const uint32_t* threadIds, uint32_t flags) override;
  void threadStarted(uint32_t threadId, uint32_t flags) override;
  void threadFinished(uint32_t threadId, uint32_t flags) override;
};
KvDbThreadsCounterReactor* kvdbThreadsCounterReactor();

template <class Ready>
bool KvModelerThreadRegistry::markReady(uint32_t threadId, Ready&& ready) {
  const KvMutexGuard hold(lock_);
  KvModelerThreadEntry* entry = firstWaiting(threadId);
  if (!entry || !ready()) return false;
  // The set may have gone while ready() ran (a stop on this thread): find it again.
  entry = firstWaiting(threadId);
  if (!entry) return false;
  entry->initialized = true;
  pending_.fetch_sub(1);
  return true;
}

#endif  // KV_MODELER_MODULE_STATE_H
