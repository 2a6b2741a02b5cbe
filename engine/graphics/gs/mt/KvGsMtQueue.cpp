#include "KvGsMtQueue.h"

#include <algorithm>
#include <iterator>

#include "KvError.h"
#include "KvResult.h"
#include "KvString.h"

KvSmartPtr<KvGsMtQueue> KvGsMtQueue::createNew() {
  return KvSmartPtr<KvGsMtQueue>(new KvGsMtQueue(), kvAdopt);
}

bool KvGsMtQueue::front(KvSmartPtr<KvGsMtQueueItem>& item) const {
  const std::lock_guard<std::mutex> hold(lock_);
  if (items_.empty()) {
    item = nullptr;
    return false;
  }
  item = items_.front();
  return true;
}

void KvGsMtQueue::insertLocked(size_t at, KvGsMtQueueItem* item) {
  // A full array grows by twice its size.
  if (items_.size() == items_.capacity()) items_.reserve(std::max<size_t>(items_.size() * 3, 4));
  items_.insert(items_.begin() + ptrdiff_t(at), KvSmartPtr<KvGsMtQueueItem>(item));
  hasWork_.store(1);
}

void KvGsMtQueue::insertItem(KvGsMtQueueItem* item, bool atFront) {
  if (!item) return;
  const std::lock_guard<std::mutex> hold(lock_);
  insertLocked(atFront ? 0 : items_.size(), item);
}

void KvGsMtQueue::insertAfterStItems(KvGsMtQueueItem* item) {
  if (!item) return;
  const std::lock_guard<std::mutex> hold(lock_);
  size_t at = 0;
  while (at < items_.size() && items_[at]->isNodes() && items_[at]->isSingleThread())
    ++at;
  insertLocked(at, item);
}

bool KvGsMtQueue::copyFrom(KvGsMtQueue& source, bool atFront) {
  // Copying a queue into itself would hold its lock twice.
  if (&source == this) return false;
  const std::lock_guard<std::mutex> holdSource(source.lock_);
  const std::lock_guard<std::mutex> hold(lock_);
  std::vector<KvSmartPtr<KvGsMtQueueItem>> copied;
  copied.reserve(source.items_.size());
  for (const KvSmartPtr<KvGsMtQueueItem>& item : source.items_)
    if (!item->isEmpty()) copied.push_back(item);
  if (copied.empty()) return false;
  const size_t needed = items_.size() + copied.size();
  if (needed > items_.capacity()) items_.reserve(std::max(needed, items_.size() * 3));
  items_.insert(atFront ? items_.begin() : items_.end(), std::make_move_iterator(copied.begin()),
                std::make_move_iterator(copied.end()));
  hasWork_.store(1);
  return true;
}

void KvGsMtQueue::remove(KvGsMtQueueItem* item) {
  if (!item) return;
  // The item's lock is never taken inside the queue's.
  item->clear();
  const std::lock_guard<std::mutex> hold(lock_);
  const auto at =
      std::find_if(items_.begin(), items_.end(),
                   [item](const KvSmartPtr<KvGsMtQueueItem>& i) { return i.get() == item; });
  if (at != items_.end()) items_.erase(at);
}

void KvGsMtQueue::removeAt(size_t index) {
  KvSmartPtr<KvGsMtQueueItem> item;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    if (index >= items_.size()) throw KvError(eInvalidIndex);
    item = std::move(items_[index]);
    items_.erase(items_.begin() + ptrdiff_t(index));
  }
  item->clear();
}

bool KvGsMtQueue::takeNext(KvSmartPtr<KvGsUpdateState>& state, KvGsNode*& node, bool& stateOnly) {
  stateOnly = false;
  node = nullptr;
  state = nullptr;
  KvSmartPtr<KvGsMtQueueItem> item;
  // Each turn removes a drained item or returns: the turns are bounded by the queue's items
  // (and those other threads add meanwhile).
  for (;;) {
    if (!front(item)) return false;
    const bool finished = item->pop(node, state);
    if (!node && !state) {
      if (!item->isEmpty()) return false;
      remove(item.get());
      continue;
    }
    if (!node && !item->isNodes()) stateOnly = true;
    if (finished) remove(item.get());
    return true;
  }
}

uint32_t KvGsMtQueue::discardFrontOfState(const KvGsUpdateState* state) {
  KvSmartPtr<KvGsMtQueueItem> item;
  if (!front(item) || !item->isNodes()) return 0;
  if (!static_cast<KvGsMtQueueNodesBase*>(item.get())->hasState(state)) return 0;
  const uint32_t left = item->takeAll();
  remove(item.get());
  return left;
}

KvGsNode* KvGsMtQueue::takeNodeOfState(const KvGsUpdateState* state) {
  KvSmartPtr<KvGsMtQueueItem> item;
  if (!front(item) || !item->isNodes()) return nullptr;
  if (!static_cast<KvGsMtQueueNodesBase*>(item.get())->hasState(state)) return nullptr;
  KvGsNode* node = nullptr;
  KvSmartPtr<KvGsUpdateState> held;
  if (item->pop(node, held)) remove(item.get());
  return node;
}

bool KvGsMtQueue::collectSplittable(KvGsMtQueueItemList& list) const {
  const std::lock_guard<std::mutex> hold(lock_);
  bool any = false;
  for (const KvSmartPtr<KvGsMtQueueItem>& item : items_) {
    if (item->isShared() || !item->size()) continue;
    list.push_back(item);
    any = true;
  }
  return any;
}

bool KvGsMtQueue::isEmpty() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return items_.empty();
}

size_t KvGsMtQueue::itemCount() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return items_.size();
}

KvGsMtQueueItemList KvGsMtQueue::snapshot() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return items_;
}

void KvGsMtQueue::dump(KvString& text) const {
  const std::lock_guard<std::mutex> hold(lock_);
  KvString line;
  for (size_t i = 0; i < items_.size(); ++i) {
    const KvGsMtQueueItem* item = items_[i].get();
    const uint32_t size = item->size();
    if (size) {
      line.setFormatted(u"Item %u: isNodes=%d, size=%u, shared=%d\n", unsigned(i),
                        int(item->isNodes()), unsigned(size), int(item->isShared()));
      text += line;
    } else if (item->isNodes() && item->isSingleThread()) {
      const auto* st = dynamic_cast<const KvGsStNodes*>(item);
      line.setFormatted(u"\nItem %u: ST nodes, size=%u\n", unsigned(i),
                        unsigned(st ? st->singleThreadNodesLeft() : 0));
      text += line;
    }
  }
}
