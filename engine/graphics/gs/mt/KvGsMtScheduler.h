// Decides which regeneration thread updates which entity node of a container update. Every
// thread has a record with its own queue; the scheduler keeps a stack of global queues, splits
// the work that arises among the threads, lets idle threads sleep on their own event, moves
// work from busy threads to searching ones and decides when the update has ended.
//
// Lock order: schedLock, then globalLock, then one queue lock at a time; a record's reserved
// unit has its own lock, taken before its queue's. Item locks belong to the item operations.
#ifndef KV_GS_MT_SCHEDULER_H
#define KV_GS_MT_SCHEDULER_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "KvGsMtQueue.h"
#include "KvGsMtQueueItem.h"
#include "KvGsUpdateState.h"
#include "KvRuntimeInterfaces.h"
#include "KvRxObject.h"

class KvGsNode;

// What the regeneration context does for the scheduler: the per-thread vectorizers of the view
// and the node updates themselves. Called from the regeneration threads.
class KvGsMtSchedulerHost {
 public:
  virtual ~KvGsMtSchedulerHost() = default;
  // Gives thread t (1 and up) a vectorizer of its own; false when the view has none to give.
  virtual bool acquireVectorizer(uint32_t t) = 0;
  // Takes back the vectorizer of thread t (1 and up).
  virtual void releaseVectorizer(uint32_t t) = 0;
  // Updates node under state with thread t's vectorizer.
  virtual void updateNode(uint32_t t, KvGsUpdateState* state, KvGsNode* node) = 0;
  // Whether thread t's vectorizer reports the regeneration aborted.
  virtual bool isAborted(uint32_t t) {
    (void)t;
    return false;
  }
  // Runs the continuation kept in state.
  virtual void runContinuation(uint32_t t, KvGsUpdateState* state) {
    (void)t;
    (void)state;
  }
  // Thread t has dropped the state of a unit it handled.
  virtual void unitDone(uint32_t t) { (void)t; }
  // Thread t has run out of units for now.
  virtual void passDone(uint32_t t) { (void)t; }
};

struct KvGsMtThreadRecord {
  KvSmartPtr<KvGsMtQueue> queue;
  std::mutex reservedLock;
  KvSmartPtr<KvGsUpdateState> reservedState;
  KvGsNode* reservedNode = nullptr;
  bool reservedStateOnly = false;
  // Read by the other threads, under the scheduler's lock or not, while the thread changes them.
  std::atomic<uint8_t> idle{0};
  std::atomic<uint8_t> running{1};
  std::atomic<uint8_t> waitFirst{0};
  // The thread told the runtime that it works; it says it has finished when it leaves.
  uint8_t registered = 0;
  std::atomic<int32_t> searching{0};
  // 1 ended by an exception, 2 ended with reserved work, 4 ended with items in its queue,
  // 8 entered its body.
  uint32_t endFlags = 0;
  KvSmartPtr<KvRxPoolEvent> wakeEvent;

  bool hasReserved();
  // Hands out and clears the reserved unit; without one, the next unit of the queue.
  bool takeReserved(KvSmartPtr<KvGsUpdateState>& state, KvGsNode*& node, bool& stateOnly);
  // When nothing is reserved, reserves the next unit of the queue.
  void reserveWork();
};

class KvGsMtScheduler {
 public:
  // The pool makes the threads' events; neither may go before the scheduler.
  KvGsMtScheduler(KvRxThreadPoolService* pool, KvGsMtSchedulerHost* host);
  ~KvGsMtScheduler();
  KvGsMtScheduler(const KvGsMtScheduler&) = delete;
  KvGsMtScheduler& operator=(const KvGsMtScheduler&) = delete;

  // Prepares an update of a container whose chain starts at first with entityCount top-level
  // nodes, stCount of them single-thread-only, under root. listValid false means thread 0
  // first rebuilds the list while the others wait for what it publishes. threadLimit is the
  // view's regeneration thread limit; oversubscribe asks the pool for the machine's hardware
  // threads instead of its offered ones. False: the container updates on one thread.
  bool init(int32_t threadLimit, bool oversubscribe, const KvSmartPtr<KvGsUpdateState>& root,
            KvGsNode* first, int32_t entityCount, int32_t stCount, bool listValid);
  // The records reached: a thread whose vectorizer the view cannot give ends the count there.
  uint32_t setThreadCount(uint32_t n);
  uint32_t distributeChain();
  // The container's list as thread 0 rebuilds it: the first node and the counts the single-
  // thread-only nodes are queued from and the end of the update is measured against.
  void assignContainerList(KvGsNode* first, int32_t entityCount, int32_t stCount);
  int32_t containerStCount() const { return stCount_; }
  int32_t containerEntityCount() const { return entityCount_; }
  bool pushContainerStNodes();
  // Queues the single-thread-only nodes of the chain from first for thread 0; false when the
  // chain holds none.
  bool pushStNodes(const KvSmartPtr<KvGsUpdateState>& state, KvGsNode* first);

  bool nextWork(uint32_t t, KvSmartPtr<KvGsUpdateState>& state, KvGsNode*& node, bool& stateOnly);
  // True to keep working, false to leave.
  bool waitForWork(uint32_t t);
  // True for the last thread out.
  bool threadExit(uint32_t t);
  void threadFinished(uint32_t t, bool exception);
  void processQueue(uint32_t t);
  // A regeneration thread's whole body: work until the update ends, then leave.
  void runThread(uint32_t t);
  // Set when the last thread has left. The scheduler makes one at init unless it was given one.
  KvRxPoolEvent* mainEvent() const { return mainEvent_.get(); }
  void assignMainEvent(KvRxPoolEvent* event) { mainEvent_ = event; }

  // state is the one the item's units run under (null: none known); an item of a state with a
  // multithreaded shared definition also enters the definition's queue and those of the
  // definitions of the state's ancestors.
  void pushItemToThread(uint32_t t, KvGsMtQueueItem* item, bool offer,
                        const KvGsUpdateState* state = nullptr);
  // A negative count runs to the end of the chain.
  void pushNodesForThread(uint32_t t, const KvSmartPtr<KvGsUpdateState>& state, KvGsNode* first,
                          int32_t count);
  void pushStatesForThread(uint32_t t, const KvGsUpdateStateList& states);
  // The producing thread works through the front run of the current state itself.
  void processOwnNodes(uint32_t t, const KvSmartPtr<KvGsUpdateState>& state);
  void appendToThread(uint32_t t, KvGsMtQueueItem* item);
  bool offerToIdleThreads(KvGsMtQueueItem* item);

  void pushQueue(const KvSmartPtr<KvGsMtQueue>& queue);
  // Removes the topmost occurrence of the queue; entry 0 belongs to the update and stays.
  void popQueue(const KvGsMtQueue* queue);

  uint32_t threadCount() const { return uint32_t(threads_.size()); }
  KvGsMtQueue& queueOf(uint32_t t) const { return *threads_[t]->queue; }
  KvGsMtThreadRecord& record(uint32_t t) const { return *threads_[t]; }
  int32_t processed() const { return processed_.load(); }
  int32_t expected() const { return expected_; }
  bool isFinished() const { return finished_.load() != 0; }
  uint32_t idleThreads() const { return idleThreads_; }
  const KvSmartPtr<KvGsUpdateState>& rootState() const { return root_; }

  // The text handed to thread 0's diagnostic hook at the end of an update, empty when there is
  // nothing to say: threadText (what the threads reported) and, unless the update was aborted,
  // the incomplete-update line when fewer top-level nodes were processed than expected.
  static std::string diagnosticsText(uint32_t threads, const std::string& threadText, bool aborted,
                                     int32_t expected, int32_t entityCount, int32_t processed);

 private:
  bool takeFromGlobalQueues(uint32_t t, KvSmartPtr<KvGsUpdateState>& state, KvGsNode*& node,
                            bool& stateOnly);
  bool redistribute(uint32_t t);
  bool distributeNodes(uint32_t t, const KvSmartPtr<KvGsUpdateState>& state, KvGsNode* first,
                       int32_t count);
  bool distributeStates(uint32_t t, const KvGsMtQueueItemList& definitionItems,
                        const KvSmartPtr<KvGsMtQueueStates>& u);
  void updateUnit(uint32_t t, KvGsUpdateState* state, KvGsNode* node, bool count);
  std::vector<uint32_t> idleIndicesLocked() const;

 public:
  // The work queue of the state's shared definition when several threads work on it; null
  // otherwise.
  static KvGsMtQueue* definitionQueue(const KvGsUpdateState* state);
  // Appends the item to the queues of the definitions of the state's ancestors.
  static void registerWithAncestors(const KvGsUpdateState* state, KvGsMtQueueItem* item);

 private:

  KvRxThreadPoolService* pool_;
  KvGsMtSchedulerHost* host_;
  int32_t runningThreads_ = 0;
  std::vector<KvSmartPtr<KvGsMtQueue>> globalQueues_;
  std::mutex globalLock_;
  std::atomic<int32_t> processed_{-1};
  KvSmartPtr<KvGsUpdateState> root_;
  KvGsNode* first_ = nullptr;
  int32_t entityCount_ = 0;
  int32_t stCount_ = 0;
  std::vector<std::unique_ptr<KvGsMtThreadRecord>> threads_;
  std::mutex schedLock_;
  uint32_t idleThreads_ = 0;
  std::atomic<int32_t> finished_{0};
  int32_t expected_ = 0;
  KvSmartPtr<KvRxPoolEvent> mainEvent_;
};

#endif  // KV_GS_MT_SCHEDULER_H
