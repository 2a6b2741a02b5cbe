// The multithreaded regeneration of a container for a view: the context makes the scheduler's
// threads on the runtime's thread pool, runs one thread body per thread while the calling thread
// serves what the workers must run on the main thread, and reports at the end what went wrong.
// Each thread updates nodes with its own vectorizer and its own update context.
#ifndef KV_GS_MT_CONTEXT_IMPL_H
#define KV_GS_MT_CONTEXT_IMPL_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "KvGsMtContext.h"
#include "KvGsMtScheduler.h"
#include "KvRuntimeInterfaces.h"
#include "KvString.h"
#include "KvThreadRegistry.h"

class KvGsBaseVectorizeDevice;
class KvGsBaseVectorizer;
class KvGsMtServices;
class KvGsUpdateSharedData;
class KvGsViewImpl;

class KvGsMtContextImpl : public KvGsMtContext, public KvGsMtSchedulerHost {
 public:
  // The context of the container's update for the update context's view (reference count 1),
  // its scheduler prepared; null when the update is to run on the calling thread: no pool, a
  // thread limit of 1, an empty valid list, too few vectorizers or pool threads.
  static KvSmartPtr<KvGsMtContext> createMtContext(KvGsNodeUpdateContext& context,
                                                   KvGsContainerNode& container);
  ~KvGsMtContextImpl() override;

  uint32_t numThreads() const override;
  void pushStates(const KvGsUpdateStateList& states) override;
  void pushItem(KvGsNodeUpdateContext& context, KvGsMtQueueItem* item) override;
  bool pushNodes(KvGsNodeUpdateContext& context, KvGsNode* first, int32_t count) override;
  void processOwnNodes(KvGsNodeUpdateContext& context) override;
  void runThread(uint32_t index) override;
  KvGsBaseModel* model() const override;
  // Starts the threads, waits for them and hands the end text, when there is one, to thread 0's
  // vectorizer. What starting the threads throws goes on to the caller.
  bool run() override;
  void pushQueue(KvGsMtQueue* queue) override;
  void popQueue(KvGsMtQueue* queue) override;
  bool adoptQueue(KvGsNodeUpdateContext& context, KvGsMtQueue* queue) override;
  void pushStNodes(KvGsUpdateState* state, KvGsNode* first, int32_t count) override;
  void storeThreadContext(uint32_t threadId, KvGsNodeUpdateContext* context) override;
  // A rebuild that publishes the chain's nodes in batches for the threads.
  std::unique_ptr<WorldDrawRegen> createChainRebuild(KvGsNodeUpdateContext& context,
                                                     KvGsBaseModel& model,
                                                     KvGsNode** head) override;

  KvGsMtScheduler& scheduler() const { return *scheduler_; }
  // The end text of the last run; empty when there was nothing to say.
  const KvString& diagnostics() const { return diagnostics_; }
  // Appends what thread record i reports of its end.
  void describe(uint32_t i, KvString& text) const;

  // The scheduler's side.
  bool acquireVectorizer(uint32_t t) override;
  void releaseVectorizer(uint32_t t) override;
  void updateNode(uint32_t t, KvGsUpdateState* state, KvGsNode* node) override;
  bool isAborted(uint32_t t) override;
  void runContinuation(uint32_t t, KvGsUpdateState* state) override;
  void unitDone(uint32_t t) override;
  void passDone(uint32_t t) override;

 private:
  KvGsMtContextImpl(KvGsNodeUpdateContext& context, KvGsContainerNode& container,
                    KvGsMtServices& services);
  struct ThreadStart {
    KvGsMtContextImpl* context;
    uint32_t index;
  };
  static void mtThreadEntry(void* start);
  void mtThreadBody(uint32_t index);
  void prepareThreads();
  void startPoolThreads();
  void mainThreadWait();
  void finishThreads();
  // The thread the update context works for; 0 for one of no thread.
  uint32_t threadOf(const KvGsNodeUpdateContext& context) const;
  KvGsNodeUpdateContext* contextOf(uint32_t t) const;
  void rebuildContainerList();

  KvGsNodeUpdateContext& caller_;
  KvGsUpdateSharedData& shared_;
  KvGsContainerNode& container_;
  KvGsMtServices& services_;
  KvGsViewImpl* view_;
  KvGsBaseVectorizeDevice* device_;
  uint32_t viewport_;
  std::map<uint32_t, KvGsNodeUpdateContext*> threadContexts_;
  // Each thread's update context by thread index, written by that thread only.
  std::vector<KvGsNodeUpdateContext*> byIndex_;
  std::vector<KvGsBaseVectorizer*> vectorizers_;
  std::unique_ptr<KvGsMtScheduler> scheduler_;
  std::vector<uint32_t> threadIds_;
  std::vector<KvSmartPtr<KvRxPoolThread>> poolThreads_;
  std::vector<ThreadStart> starts_;
  bool hookInstalled_ = false;
  KvMainThreadCallback savedHook_ = nullptr;
  bool registered_ = false;
  bool modeOn_ = false;
  KvString diagnostics_;
};

// Lets container updates that may run on several threads do so (the factory of
// KvGsMtContext.h), or takes that back.
void kvgsEnableMtRegeneration(bool on);

#endif  // KV_GS_MT_CONTEXT_IMPL_H
