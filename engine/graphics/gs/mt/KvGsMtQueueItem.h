// Units of regeneration work and the items that hold them. A unit is an entity node with the
// update state it is updated under, or a state alone whose continuation must run. Items are
// counted and routinely sit in several threads' queues at once: every thread that finds one pops
// units from it under the item's own lock. A walk along a chain follows the per-viewport links
// of the viewport index of the item's state.
#ifndef KV_GS_MT_QUEUE_ITEM_H
#define KV_GS_MT_QUEUE_ITEM_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "KvGsUpdateState.h"
#include "KvRxObject.h"
#include "RefCountImp.h"

class KvGsNode;
class KvGsMtQueueItem;

using KvGsMtQueueItemList = std::vector<KvSmartPtr<KvGsMtQueueItem>>;

class KvGsMtQueueItem : public RefCountImp {
 public:
  virtual bool isEmpty() const = 0;
  // True for every item that yields nodes, false for a states item.
  virtual bool isNodes() const = 0;
  // Gives up to quota units to another thread: the whole item (out is this item) when quota
  // covers it, else its last quota units in a new unshared item; quota drops by what was given.
  // False, with nothing given, for a shared item or when there is nothing to give.
  virtual bool split(uint32_t& quota, KvSmartPtr<KvGsMtQueueItem>& out) = 0;
  // The units the item still holds.
  virtual uint32_t size() const = 0;
  virtual void clear() = 0;
  // Clears the item and answers the units it held, in one step: of several threads dropping
  // the same shared item, only one counts its units.
  virtual uint32_t takeAll() {
    const uint32_t held = size();
    clear();
    return held;
  }
  // Takes the next unit: node is null for a state alone. The result is true when the item is
  // finished; the item then gives its state up to the caller and keeps none.
  virtual bool pop(KvGsNode*& node, KvSmartPtr<KvGsUpdateState>& state) = 0;
  // True only for the items of nodes that thread 0 alone may update.
  virtual bool isSingleThread() const = 0;

  // A shared item is never split; redistribution marks an item shared once it is given out.
  bool isShared() const { return shared_.load() != 0; }
  void markShared() { shared_.store(1); }

 protected:
  explicit KvGsMtQueueItem(bool shared) : shared_(shared ? 1 : 0) {}

 private:
  std::atomic<uint8_t> shared_;
};

// An item over a chain of entity nodes, all updated under one state.
class KvGsMtQueueNodesBase : public KvGsMtQueueItem {
 public:
  bool isEmpty() const override { return size() == 0; }
  bool isNodes() const override { return true; }
  bool isSingleThread() const override { return false; }
  // Whether the item's nodes are updated under state (false once it gave its state up).
  virtual bool hasState(const KvGsUpdateState* state) const;

 protected:
  KvGsMtQueueNodesBase(const KvSmartPtr<KvGsUpdateState>& state, KvGsNode* head, bool shared);
  // The node after node in the chain of the state's viewport.
  KvGsNode* nextOf(const KvGsNode* node) const;

  KvGsNode* head_;
  KvSmartPtr<KvGsUpdateState> state_;
  // Taken from the state when the item is made: the state goes to the last caller of pop.
  uint32_t viewport_;
};

// A counted run of a chain; its count includes the single-thread-only nodes of the run, which
// it skips (they are thread 0's, through a KvGsStNodes item).
class KvGsMtQueueNodes : public KvGsMtQueueNodesBase {
 public:
  // A negative count runs to the end of the chain.
  static KvSmartPtr<KvGsMtQueueNodes> createNew(const KvSmartPtr<KvGsUpdateState>& state,
                                                KvGsNode* first, int32_t count, bool shared);

  bool split(uint32_t& quota, KvSmartPtr<KvGsMtQueueItem>& out) override;
  uint32_t size() const override;
  void clear() override;
  uint32_t takeAll() override;
  bool pop(KvGsNode*& node, KvSmartPtr<KvGsUpdateState>& state) override;
  bool hasState(const KvGsUpdateState* state) const override;

  // Cuts the run for more threads: keeps the first keep nodes and appends the rest to list in
  // parts consecutive unshared runs, the first (count - keep) mod parts one node longer. False,
  // with nothing cut, when keep + parts * minimum is not below the count, or parts is 0.
  bool splitForThreads(uint32_t parts, uint32_t keep, uint32_t minimum, KvGsMtQueueItemList& list);

  // Cuts total nodes of the chain from first into at most parts consecutive runs of
  // total / parts nodes, the first total mod parts one node longer, stopping where the chain
  // ends; returns the number of runs appended to list.
  static uint32_t splitChain(KvGsMtQueueItemList& list, const KvSmartPtr<KvGsUpdateState>& state,
                             KvGsNode* first, uint32_t total, uint32_t parts, bool shared);

 protected:
  KvGsMtQueueNodes(const KvSmartPtr<KvGsUpdateState>& state, KvGsNode* first, int32_t count,
                   bool shared);
  // The counted pop under the lock, the state left alone; true when the run is now empty.
  bool popCounted(KvGsNode*& node);
  void skipSingleThreadNodes();
  void clearLocked();

  mutable std::mutex lock_;
  uint32_t count_;
};

// A run its producer is still extending: a consumer that finds it drained waits, yielding,
// until more is published or the run is complete.
class KvGsMtQueueNodesDyn : public KvGsMtQueueNodes {
 public:
  // Always shared; growing is 1 for a run in progress, 0 for a complete one.
  static KvSmartPtr<KvGsMtQueueNodesDyn> createNew(const KvSmartPtr<KvGsUpdateState>& state,
                                                   KvGsNode* first, int32_t count, bool growing);

  bool isEmpty() const override;
  void clear() override;
  uint32_t takeAll() override;
  bool pop(KvGsNode*& node, KvSmartPtr<KvGsUpdateState>& state) override;

  // Publishes a batch: the run continues through sinceLast more nodes when it still holds some
  // (leading single-thread-only nodes counted), else it restarts at first with batchCount nodes.
  // Nothing changes once the run is complete; final completes it.
  void extend(KvGsNode* first, uint32_t batchCount, uint32_t sinceLast, bool final);
  bool isGrowing() const { return growing_.load() != 0; }

 protected:
  KvGsMtQueueNodesDyn(const KvSmartPtr<KvGsUpdateState>& state, KvGsNode* first, int32_t count,
                      bool growing);

 private:
  std::atomic<int32_t> growing_;
  std::atomic<int32_t> dataReady_{0};
};

// The single-thread-only nodes of a chain, for thread 0's queue alone (so no lock).
class KvGsStNodes : public KvGsMtQueueNodesBase {
 public:
  // Null when the chain from first holds no single-thread-only node; else the item starts at
  // the first such node.
  static KvSmartPtr<KvGsStNodes> createNew(const KvSmartPtr<KvGsUpdateState>& state,
                                           KvGsNode* first);

  bool isEmpty() const override { return head_ == nullptr; }
  bool isSingleThread() const override { return true; }
  bool split(uint32_t&, KvSmartPtr<KvGsMtQueueItem>&) override { return false; }
  uint32_t size() const override { return 0; }
  void clear() override;
  bool pop(KvGsNode*& node, KvSmartPtr<KvGsUpdateState>& state) override;
  // The single-thread-only nodes still ahead in the chain.
  uint32_t singleThreadNodesLeft() const;

 protected:
  KvGsStNodes(const KvSmartPtr<KvGsUpdateState>& state, KvGsNode* head);

 private:
  // The first single-thread-only node from node on; null when none.
  KvGsNode* findSingleThreadNode(KvGsNode* node);

  // Every node the item walked past or handed out: a chain that loops back ends where it meets
  // one, so the item walks each node once.
  std::unordered_set<const KvGsNode*> walked_;
};

// States whose continuations must run, last one first.
class KvGsMtQueueStates : public KvGsMtQueueItem {
 public:
  static KvSmartPtr<KvGsMtQueueStates> createNew(const KvGsUpdateStateList& states, bool shared);

  bool isEmpty() const override;
  bool isNodes() const override { return false; }
  bool split(uint32_t& quota, KvSmartPtr<KvGsMtQueueItem>& out) override;
  uint32_t size() const override;
  void clear() override {}
  // Unlike clear, lets the states go.
  uint32_t takeAll() override;
  bool pop(KvGsNode*& node, KvSmartPtr<KvGsUpdateState>& state) override;
  bool isSingleThread() const override { return false; }

 protected:
  KvGsMtQueueStates(const KvGsUpdateStateList& states, bool shared);

 private:
  mutable std::mutex lock_;
  KvGsUpdateStateList states_;
};

// Whether node carries the single-thread-only flag (KvGsNode::kSingleThreadOnly).
bool kvgsIsSingleThreadNode(const KvGsNode* node);

#endif  // KV_GS_MT_QUEUE_ITEM_H
