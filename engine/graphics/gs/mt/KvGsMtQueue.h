// A regeneration thread's queue of work items (each thread owns one; the scheduler keeps a
// stack of global ones). The queue's lock covers its array only: items are popped outside it,
// under their own locks, since the same item may sit in other queues.
#ifndef KV_GS_MT_QUEUE_H
#define KV_GS_MT_QUEUE_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "KvGsMtQueueItem.h"
#include "KvRxObject.h"
#include "RefCountImp.h"

class KvGsNode;
class KvString;

class KvGsMtQueue : public RefCountImp {
 public:
  static KvSmartPtr<KvGsMtQueue> createNew();

  // The first item, false when the queue is empty.
  bool front(KvSmartPtr<KvGsMtQueueItem>& item) const;
  void insertItem(KvGsMtQueueItem* item, bool atFront);
  // Inserts after the leading run of single-thread items, which thread 0 takes first.
  void insertAfterStItems(KvGsMtQueueItem* item);
  // Inserts the non-empty items of source (the items themselves), in source order, at the front
  // or at the end; false when source holds none. Takes source's lock, then this queue's.
  bool copyFrom(KvGsMtQueue& source, bool atFront);
  // Clears the item, then removes its first occurrence.
  void remove(KvGsMtQueueItem* item);
  // Clears and removes the item at index; an index past the end raises eInvalidIndex.
  void removeAt(size_t index);
  // The next unit of the front items: a node with its state, or a state alone (stateOnly) from
  // a states item. Drained items met on the way are removed, finished ones once popped. False
  // when the queue has no unit now.
  bool takeNext(KvSmartPtr<KvGsUpdateState>& state, KvGsNode*& node, bool& stateOnly);
  // When the front item is a nodes item of state: removes it and answers the size it still had;
  // else 0.
  uint32_t discardFrontOfState(const KvGsUpdateState* state);
  // When the front item is a nodes item of state: one node popped from it (the item removed
  // once finished); else null.
  KvGsNode* takeNodeOfState(const KvGsUpdateState* state);
  // Appends every unshared item with units; true when it appended any.
  bool collectSplittable(KvGsMtQueueItemList& list) const;
  bool isEmpty() const;
  size_t itemCount() const;
  // The items as they stand, in order.
  KvGsMtQueueItemList snapshot() const;
  // One line per item with units, and one per single-thread item by its single-thread-only
  // nodes left; nothing for an empty queue.
  void dump(KvString& text) const;

  // Set whenever items are added; cleared only when the scheduler resets a thread's queue.
  bool hasWork() const { return hasWork_.load() != 0; }
  void resetHasWork() { hasWork_.store(0); }

 protected:
  KvGsMtQueue() = default;

 private:
  void insertLocked(size_t at, KvGsMtQueueItem* item);

  mutable std::mutex lock_;
  std::vector<KvSmartPtr<KvGsMtQueueItem>> items_;
  std::atomic<uint8_t> hasWork_{0};
};

#endif  // KV_GS_MT_QUEUE_H
