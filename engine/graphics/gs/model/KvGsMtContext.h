// What the node cache asks of a running multithreaded regeneration of a container: the work it
// hands to the other threads while it regenerates nested content. The regeneration library
// implements it; the cache reaches it through the update's shared data, and its operations are
// called from every regeneration thread.
#ifndef KV_GS_MT_CONTEXT_H
#define KV_GS_MT_CONTEXT_H

#include <cstdint>
#include <memory>

#include "KvGsUpdateState.h"
#include "RefCountImp.h"

class KvGsBaseModel;
class KvGsContainerNode;
class KvGsMtQueue;
class KvGsMtQueueItem;
class KvGsNode;
class KvGsNodeUpdateContext;
class WorldDrawRegen;

class KvGsMtContext : public RefCountImp {
 public:
  virtual uint32_t numThreads() const = 0;
  // States to continue; the calling thread is found through its system thread id.
  virtual void pushStates(const KvGsUpdateStateList& states) = 0;
  // For the operations that take an update context, the thread is the one recorded in that
  // context's vectorizer.
  virtual void pushItem(KvGsNodeUpdateContext& context, KvGsMtQueueItem* item) = 0;
  // A negative count runs to the end of the chain.
  virtual bool pushNodes(KvGsNodeUpdateContext& context, KvGsNode* first, int32_t count) = 0;
  virtual void processOwnNodes(KvGsNodeUpdateContext& context) = 0;
  // The body of the regeneration thread of that index.
  virtual void runThread(uint32_t index) = 0;
  virtual KvGsBaseModel* model() const = 0;
  // Runs the update on the threads and returns when it has ended.
  virtual bool run() = 0;
  // The stack of global queues other threads help from while nested content is regenerated.
  virtual void pushQueue(KvGsMtQueue* queue) = 0;
  virtual void popQueue(KvGsMtQueue* queue) = 0;
  // Copies the queue's items with work to the front of the calling thread's queue.
  virtual bool adoptQueue(KvGsNodeUpdateContext& context, KvGsMtQueue* queue) = 0;
  virtual void pushStNodes(KvGsUpdateState* state, KvGsNode* first, int32_t count) = 0;

  // An update context built on a regeneration thread tells the context it works there, and
  // that it is gone (null) before it is destroyed.
  virtual void storeThreadContext(uint32_t threadId, KvGsNodeUpdateContext* context) = 0;

  // The rebuild of a nested chain (a block reference's nodes) made on a regeneration thread:
  // one that hands its nodes to the other threads. Null (here) lets the caller rebuild and
  // update the chain itself.
  virtual std::unique_ptr<WorldDrawRegen> createChainRebuild(KvGsNodeUpdateContext& context,
                                                             KvGsBaseModel& model,
                                                             KvGsNode** head);
};

// Makes the multithreaded context of a container update, or null when the update is to run on
// the calling thread; installed by the regeneration library (none: always null).
using KvGsMtContextFactory = KvSmartPtr<KvGsMtContext> (*)(KvGsNodeUpdateContext& context,
                                                           KvGsContainerNode& container);
void kvgsAssignMtContextFactory(KvGsMtContextFactory factory);
KvGsMtContextFactory kvgsMtContextFactory();

#endif  // KV_GS_MT_CONTEXT_H
