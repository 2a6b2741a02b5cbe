#include "KvGsMtScheduler.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "KvGsBlockNodes.h"
#include "KvGsEntityChain.h"
#include "KvGsNode.h"
#include "KvThreadRegistry.h"

// ---- thread records

bool KvGsMtThreadRecord::hasReserved() {
  const std::lock_guard<std::mutex> hold(reservedLock);
  return reservedState || reservedNode;
}

bool KvGsMtThreadRecord::takeReserved(KvSmartPtr<KvGsUpdateState>& state, KvGsNode*& node,
                                      bool& stateOnly) {
  {
    const std::lock_guard<std::mutex> hold(reservedLock);
    if (reservedState || reservedNode) {
      state = std::move(reservedState);
      reservedState = nullptr;
      node = reservedNode;
      reservedNode = nullptr;
      stateOnly = reservedStateOnly;
      reservedStateOnly = false;
      return true;
    }
  }
  return queue->takeNext(state, node, stateOnly);
}

void KvGsMtThreadRecord::reserveWork() {
  const std::lock_guard<std::mutex> hold(reservedLock);
  if (reservedState || reservedNode) return;
  KvSmartPtr<KvGsUpdateState> state;
  KvGsNode* node = nullptr;
  bool stateOnly = false;
  if (queue->takeNext(state, node, stateOnly)) {
    reservedState = std::move(state);
    reservedNode = node;
    reservedStateOnly = stateOnly;
  }
}

// ---- set-up

KvGsMtScheduler::KvGsMtScheduler(KvRxThreadPoolService* pool, KvGsMtSchedulerHost* host)
    : pool_(pool), host_(host) {}

KvGsMtScheduler::~KvGsMtScheduler() { setThreadCount(0); }

bool KvGsMtScheduler::init(int32_t threadLimit, bool oversubscribe,
                           const KvSmartPtr<KvGsUpdateState>& root, KvGsNode* first,
                           int32_t entityCount, int32_t stCount, bool listValid) {
  if (listValid && entityCount <= 0) return false;
  if (!pool_ || !host_) return false;
  int32_t n = threadLimit;
  if (n <= 1) return false;
  processed_.store(0);
  n = std::min(n, oversubscribe ? pool_->hardwareThreadCount() : pool_->threadCount());
  if (n < 2) return false;
  n = int32_t(setThreadCount(uint32_t(n)));
  if (n <= 1) return false;
  root_ = root;
  first_ = first;
  entityCount_ = std::max(entityCount, 0);
  stCount_ = std::max(stCount, 0);
  finished_.store(0);
  runningThreads_ = n;
  if (!mainEvent_) mainEvent_ = pool_->newEvent();
  if (mainEvent_) mainEvent_->reset();
  {
    const std::lock_guard<std::mutex> hold(globalLock_);
    globalQueues_.clear();
    globalQueues_.push_back(KvGsMtQueue::createNew());
  }
  uint32_t c = 1;
  if (listValid) {
    c = distributeChain();
    if (c == 0) return true;
    if (c < uint32_t(n) && !threads_[c]->queue->isEmpty()) ++c;
  }
  for (uint32_t i = c; i < uint32_t(n); ++i) {
    threads_[i]->waitFirst = 1;
    threads_[i]->idle = 1;
  }
  idleThreads_ = c < uint32_t(n) ? uint32_t(n) - c : 0;
  return true;
}

uint32_t KvGsMtScheduler::setThreadCount(uint32_t n) {
  for (auto& r : threads_) {
    const KvGsMtQueueItemList items = r->queue->snapshot();
    for (size_t i = items.size(); i-- > 0;)
      r->queue->removeAt(i);
    r->queue->resetHasWork();
    if (r->wakeEvent) r->wakeEvent->reset();
  }
  for (size_t i = std::max<uint32_t>(n, 1); i < threads_.size(); ++i)
    host_->releaseVectorizer(uint32_t(i));
  if (n == 0) {
    threads_.clear();
    return 0;
  }
  if (threads_.empty()) {
    threads_.push_back(std::make_unique<KvGsMtThreadRecord>());
    threads_[0]->queue = KvGsMtQueue::createNew();
  }
  if (threads_.size() > n) threads_.resize(n);
  while (threads_.size() < n && host_->acquireVectorizer(uint32_t(threads_.size()))) {
    threads_.push_back(std::make_unique<KvGsMtThreadRecord>());
    threads_.back()->queue = KvGsMtQueue::createNew();
  }
  for (auto& r : threads_) {
    {
      const std::lock_guard<std::mutex> hold(r->reservedLock);
      r->reservedState = nullptr;
      r->reservedNode = nullptr;
      r->reservedStateOnly = false;
    }
    r->idle = 0;
    r->running = 1;
    r->waitFirst = 0;
    r->searching.store(0);
    r->endFlags = 0;
    if (!r->wakeEvent && pool_) r->wakeEvent = pool_->newEvent();
    if (r->wakeEvent) r->wakeEvent->reset();
  }
  return uint32_t(threads_.size());
}

uint32_t KvGsMtScheduler::distributeChain() {
  uint32_t k = threadCount();
  expected_ = entityCount_;
  uint32_t firstThread = 0;
  if (pushContainerStNodes() && uint32_t(stCount_) >= (uint32_t(entityCount_) / k) / 2) {
    --k;
    firstThread = 1;
  }
  if (k == 0) return 0;
  // Split without the container's lock: the caller read the chain under it, and no thread that
  // could change the chain runs before init returns.
  KvGsMtQueueItemList items;
  const uint32_t made =
      KvGsMtQueueNodes::splitChain(items, root_, first_, uint32_t(entityCount_), k, false);
  for (uint32_t i = 0; i < made; ++i)
    threads_[i + firstThread]->queue->insertItem(items[i].get(), false);
  return made;
}

void KvGsMtScheduler::assignContainerList(KvGsNode* first, int32_t entityCount,
                                          int32_t stCount) {
  first_ = first;
  entityCount_ = std::max(entityCount, 0);
  stCount_ = std::max(stCount, 0);
  expected_ = entityCount_;
}

bool KvGsMtScheduler::pushContainerStNodes() {
  if (stCount_ <= 0) return false;
  return pushStNodes(root_, first_);
}

bool KvGsMtScheduler::pushStNodes(const KvSmartPtr<KvGsUpdateState>& state, KvGsNode* first) {
  const KvSmartPtr<KvGsStNodes> item = KvGsStNodes::createNew(state, first);
  if (!item) return false;
  threads_[0]->queue->insertAfterStItems(item.get());
  const std::lock_guard<std::mutex> hold(schedLock_);
  if (threads_[0]->idle) {
    threads_[0]->reserveWork();
    if (threads_[0]->wakeEvent) threads_[0]->wakeEvent->set();
  }
  return true;
}

// ---- taking work

bool KvGsMtScheduler::nextWork(uint32_t t, KvSmartPtr<KvGsUpdateState>& state, KvGsNode*& node,
                               bool& stateOnly) {
  KvGsMtThreadRecord& r = *threads_[t];
  if (r.takeReserved(state, node, stateOnly)) return true;
  if (takeFromGlobalQueues(t, state, node, stateOnly)) return true;
  r.searching.store(1);
  {
    const std::lock_guard<std::mutex> hold(schedLock_);
    try {
      redistribute(t);
    } catch (...) {
      r.searching.store(0);
      throw;
    }
    // Cleared under the lock: no other thread serves this one after it has looked.
    r.searching.store(0);
  }
  if (r.takeReserved(state, node, stateOnly)) return true;
  return takeFromGlobalQueues(t, state, node, stateOnly);
}

bool KvGsMtScheduler::takeFromGlobalQueues(uint32_t t, KvSmartPtr<KvGsUpdateState>& state,
                                           KvGsNode*& node, bool& stateOnly) {
  std::vector<KvSmartPtr<KvGsMtQueue>> queues;
  {
    const std::lock_guard<std::mutex> hold(globalLock_);
    size_t top = globalQueues_.size();
    while (top > 0 && !globalQueues_[top - 1]->hasWork())
      --top;
    queues.assign(globalQueues_.begin(), globalQueues_.begin() + std::ptrdiff_t(top));
  }
  KvGsMtThreadRecord& r = *threads_[t];
  for (size_t i = queues.size(); i-- > 0;) {
    if (!queues[i]->hasWork()) continue;
    if (!r.queue->copyFrom(*queues[i], true)) continue;
    if (r.takeReserved(state, node, stateOnly)) return true;
  }
  return false;
}

bool KvGsMtScheduler::redistribute(uint32_t t) {
  if (threads_[t]->hasReserved()) return true;
  KvGsMtQueueItemList list;
  for (uint32_t j = 0; j < threadCount(); ++j)
    if (j != t && threads_[j]->running) threads_[j]->queue->collectSplittable(list);
  if (list.empty()) {
    for (auto& r : threads_)
      if (!r->hasReserved()) r->searching.store(0);
    return false;
  }
  for (auto& item : list)
    item->markShared();
  {
    const std::lock_guard<std::mutex> hold(globalLock_);
    for (auto& item : list)
      globalQueues_[0]->insertItem(item.get(), false);
  }
  size_t b = 0;
  for (auto& r : threads_) {
    if (!r->searching.load()) continue;
    r->searching.store(0);
    for (size_t i = 0; i < list.size(); ++i)
      r->queue->insertItem(list[(b + i) % list.size()].get(), false);
    r->reserveWork();
    b = (b + 1) % list.size();
  }
  return true;
}

bool KvGsMtScheduler::waitForWork(uint32_t t) {
  KvGsMtThreadRecord& r = *threads_[t];
  bool counted = false;
  if (r.waitFirst) {
    r.waitFirst = 0;
    counted = true;
  }
  if (finished_.load() && !r.idle) return r.hasReserved();
  std::unique_lock<std::mutex> hold(schedLock_);
  const uint32_t m = idleThreads_ + (counted ? 0 : 1);
  if (int32_t(m) == runningThreads_) {
    bool pending = false;
    for (uint32_t j = 0; j < threadCount() && !pending; ++j)
      if (j != t && threads_[j]->idle && (threads_[j]->waitFirst || threads_[j]->hasReserved()))
        pending = true;
    if (!pending && !r.hasReserved()) {
      finished_.store(1);
      for (uint32_t j = 0; j < threadCount(); ++j)
        if (j != t && threads_[j]->idle && threads_[j]->wakeEvent) threads_[j]->wakeEvent->set();
      if (counted) {
        --idleThreads_;
        r.idle = 0;
      }
      return false;
    }
  }
  const bool reserved = r.hasReserved();
  if (!reserved && finished_.load()) {
    if (counted) {
      --idleThreads_;
      r.idle = 0;
    }
    return false;
  }
  if (reserved && !counted) return true;
  if (!r.idle) {
    r.idle = 1;
    ++idleThreads_;
  }
  hold.unlock();
  if (!reserved && r.wakeEvent) {
    r.wakeEvent->wait();
    r.wakeEvent->reset();
  }
  hold.lock();
  --idleThreads_;
  r.idle = 0;
  if (r.hasReserved()) return true;
  return finished_.load() == 0;
}

bool KvGsMtScheduler::threadExit(uint32_t t) {
  const std::lock_guard<std::mutex> hold(schedLock_);
  KvGsMtThreadRecord& r = *threads_[t];
  --runningThreads_;
  if (r.idle) {
    --idleThreads_;
    r.idle = 0;
  }
  r.running = 0;
  // A thread that leaves early (its body threw) must not leave the others asleep: when every
  // thread still running is idle with nothing reserved, the update has ended, and what the
  // leaver held is reported as not processed.
  if (runningThreads_ > 0 && !finished_.load() && int32_t(idleThreads_) == runningThreads_) {
    bool pending = false;
    for (const auto& other : threads_)
      if (other->running && other->idle && other->hasReserved()) pending = true;
    if (!pending) {
      finished_.store(1);
      for (const auto& other : threads_)
        if (other->running && other->idle && other->wakeEvent) other->wakeEvent->set();
    }
  }
  return runningThreads_ == 0;
}

void KvGsMtScheduler::threadFinished(uint32_t t, bool exception) {
  KvGsMtThreadRecord& r = *threads_[t];
  uint32_t flags = r.endFlags & 8;
  if (exception) flags |= 1;
  if (r.hasReserved()) flags |= 2;
  if (!r.queue->isEmpty()) flags |= 4;
  r.endFlags = flags;
  if (r.registered) {
    r.registered = 0;
    kvrxActiveThreads().notifyThreadFinished();
  }
  if (threadExit(t) && mainEvent_) mainEvent_->set();
}

void KvGsMtScheduler::updateUnit(uint32_t t, KvGsUpdateState* state, KvGsNode* node, bool count) {
  host_->updateNode(t, state, node);
  if (count && state && state->depth() == 0) processed_.fetch_add(1);
}

void KvGsMtScheduler::processQueue(uint32_t t) {
  KvGsMtThreadRecord& r = *threads_[t];
  do {
    KvSmartPtr<KvGsUpdateState> state;
    KvGsNode* node = nullptr;
    bool stateOnly = false;
    while (nextWork(t, state, node, stateOnly)) {
      if (host_->isAborted(t)) {
        // The node taken is dropped with the rest of its run, so it counts as handled too.
        const uint32_t left = r.queue->discardFrontOfState(state.get()) + (node ? 1 : 0);
        if (state && state->depth() == 0) processed_.fetch_add(int32_t(left));
      } else if (node) {
        updateUnit(t, state.get(), node, true);
      } else if (stateOnly && state) {
        host_->runContinuation(t, state.get());
      }
      state = nullptr;
      node = nullptr;
      stateOnly = false;
      host_->unitDone(t);
    }
    host_->passDone(t);
    r.reserveWork();
  } while (r.hasReserved());
}

void KvGsMtScheduler::runThread(uint32_t t) {
  KvGsMtThreadRecord& r = *threads_[t];
  r.endFlags |= 8;
  bool exception = false;
  try {
    // A thread that starts idle waits before its first pass: until then it is counted among
    // the idle ones and must not be working.
    bool go = !r.waitFirst || waitForWork(t);
    while (go) {
      processQueue(t);
      go = waitForWork(t);
    }
  } catch (...) {
    exception = true;
  }
  threadFinished(t, exception);
}

// ---- pushing work

void KvGsMtScheduler::appendToThread(uint32_t t, KvGsMtQueueItem* item) {
  threads_[t]->queue->insertItem(item, false);
}

KvGsMtQueue* KvGsMtScheduler::definitionQueue(const KvGsUpdateState* state) {
  const KvGsSharedRefDefinition* definition = state ? state->sharedDefinition() : nullptr;
  if (!definition || !definition->isMultithreaded()) return nullptr;
  return static_cast<KvGsMtQueue*>(definition->mtQueue());
}

void KvGsMtScheduler::registerWithAncestors(const KvGsUpdateState* state, KvGsMtQueueItem* item) {
  // States nest by creation, so the walk to the top ends.
  for (const KvGsUpdateState* s = state ? state->parent() : nullptr; s; s = s->parent())
    if (KvGsMtQueue* queue = definitionQueue(s)) queue->insertItem(item, false);
}

void KvGsMtScheduler::pushItemToThread(uint32_t t, KvGsMtQueueItem* item, bool offer,
                                       const KvGsUpdateState* state) {
  threads_[t]->queue->insertItem(item, true);
  if (KvGsMtQueue* queue = definitionQueue(state)) {
    queue->insertItem(item, true);
    registerWithAncestors(state, item);
  }
  if (offer && item->size() > 0) offerToIdleThreads(item);
}

std::vector<uint32_t> KvGsMtScheduler::idleIndicesLocked() const {
  std::vector<uint32_t> idle;
  for (uint32_t j = 0; j < threadCount(); ++j)
    if (threads_[j]->idle) idle.push_back(j);
  return idle;
}

bool KvGsMtScheduler::offerToIdleThreads(KvGsMtQueueItem* item) {
  const std::lock_guard<std::mutex> hold(schedLock_);
  const std::vector<uint32_t> idle = idleIndicesLocked();
  if (idle.empty()) return false;
  const uint32_t s = item->size();
  uint32_t given = 0;
  for (uint32_t j : idle) {
    if (given >= s) break;
    threads_[j]->queue->insertItem(item, false);
    if (threads_[j]->wakeEvent) threads_[j]->wakeEvent->set();
    ++given;
  }
  return true;
}

void KvGsMtScheduler::pushNodesForThread(uint32_t t, const KvSmartPtr<KvGsUpdateState>& state,
                                         KvGsNode* first, int32_t count) {
  if (distributeNodes(t, state, first, count)) return;
  KvGsMtQueue* definition = definitionQueue(state.get());
  const KvSmartPtr<KvGsMtQueueNodes> item =
      KvGsMtQueueNodes::createNew(state, first, count, definition != nullptr);
  threads_[t]->queue->insertItem(item.get(), true);
  if (definition) {
    definition->insertItem(item.get(), true);
    registerWithAncestors(state.get(), item.get());
  }
}

bool KvGsMtScheduler::distributeNodes(uint32_t t, const KvSmartPtr<KvGsUpdateState>& state,
                                      KvGsNode* first, int32_t count) {
  if (!first) return false;
  const uint32_t viewport = state ? state->viewportIndex() : 0;
  uint32_t total = 0;
  if (count < 0) {
    // Counted with the same walk the run uses, so a chain that loops back ends where it meets
    // a node again.
    const KvSmartPtr<KvGsMtQueueNodes> probe = KvGsMtQueueNodes::createNew(state, first, -1, false);
    total = probe->size();
  } else {
    total = uint32_t(count);
  }
  if (total <= 1) return false;
  const std::lock_guard<std::mutex> hold(schedLock_);
  std::vector<uint32_t> recipients = idleIndicesLocked();
  if (recipients.empty()) return false;
  recipients.erase(std::remove(recipients.begin(), recipients.end(), t), recipients.end());
  recipients.push_back(t);
  std::sort(recipients.begin(), recipients.end());
  const uint32_t k = uint32_t(recipients.size());
  KvGsMtQueue* definition = definitionQueue(state.get());
  KvGsMtQueueItemList registered;
  KvGsNode* node = first;
  for (uint32_t i = 0; i < k && node; ++i) {
    const uint32_t share = total / k + (i < total % k ? 1 : 0);
    if (share == 0) break;
    const KvSmartPtr<KvGsMtQueueNodes> part =
        KvGsMtQueueNodes::createNew(state, node, int32_t(share), definition != nullptr);
    KvGsMtThreadRecord& r = *threads_[recipients[i]];
    r.queue->insertItem(part.get(), true);
    if (definition) {
      definition->insertItem(part.get(), true);
      registered.push_back(part);
    }
    r.reserveWork();
    if (recipients[i] != t && r.wakeEvent) r.wakeEvent->set();
    for (uint32_t s = 0; s < share && node; ++s)
      node = kvgsNextEntityNode(node, viewport);
  }
  for (const auto& part : registered)
    registerWithAncestors(state.get(), part.get());
  return true;
}

void KvGsMtScheduler::pushStatesForThread(uint32_t t, const KvGsUpdateStateList& states) {
  if (states.empty()) return;
  // Runs of one shared definition become one item each: a definition's item is shared, enters
  // the definition's queue and those of its ancestors; the states of no such definition make
  // the one unshared item u.
  KvGsUpdateStateList sorted = states;
  if (sorted.size() > 1)
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
      const auto key = [](const KvGsUpdateState* s) {
        return uintptr_t(definitionQueue(s) ? s->sharedDefinition() : nullptr);
      };
      return key(a.get()) < key(b.get());
    });
  KvGsMtQueueItemList definitionItems;
  KvGsUpdateStateList plain;
  for (size_t i = 0; i < sorted.size();) {
    KvGsMtQueue* queue = definitionQueue(sorted[i].get());
    if (!queue) {
      plain.push_back(sorted[i++]);
      continue;
    }
    const KvGsSharedRefDefinition* definition = sorted[i]->sharedDefinition();
    KvGsUpdateStateList run;
    while (i < sorted.size() && definitionQueue(sorted[i].get()) &&
           sorted[i]->sharedDefinition() == definition)
      run.push_back(sorted[i++]);
    const KvSmartPtr<KvGsMtQueueStates> item = KvGsMtQueueStates::createNew(run, true);
    queue->insertItem(item.get(), false);
    registerWithAncestors(run.front().get(), item.get());
    definitionItems.push_back(item);
  }
  KvSmartPtr<KvGsMtQueueStates> u;
  if (!plain.empty()) u = KvGsMtQueueStates::createNew(plain, false);
  if (distributeStates(t, definitionItems, u)) return;
  if (u) definitionItems.push_back(u);
  for (const auto& item : definitionItems)
    threads_[t]->queue->insertItem(item.get(), false);
}

bool KvGsMtScheduler::distributeStates(uint32_t t, const KvGsMtQueueItemList& definitionItems,
                                       const KvSmartPtr<KvGsMtQueueStates>& u) {
  const std::lock_guard<std::mutex> hold(schedLock_);
  std::vector<uint32_t> recipients = idleIndicesLocked();
  if (recipients.empty()) return false;
  if (threads_[t]->queue->isEmpty() &&
      std::find(recipients.begin(), recipients.end(), t) == recipients.end()) {
    recipients.push_back(t);
    std::sort(recipients.begin(), recipients.end());
  }
  const uint32_t k = uint32_t(recipients.size());
  const uint32_t total = u ? u->size() : 0;
  std::vector<bool> gotDefinition(k, false);
  // The definitions' items go round the recipients until every one is given.
  for (size_t d = 0; d < definitionItems.size(); ++d) {
    threads_[recipients[d % k]]->queue->insertItem(definitionItems[d].get(), true);
    gotDefinition[d % k] = true;
  }
  for (uint32_t i = 0; i < k; ++i) {
    KvGsMtThreadRecord& r = *threads_[recipients[i]];
    bool given = gotDefinition[i];
    const uint32_t share = total / k + (i < total % k ? 1 : 0);
    if (u && share > 0) {
      KvSmartPtr<KvGsMtQueueItem> part;
      if (i + 1 == k) {
        part = u;
      } else {
        uint32_t quota = share;
        if (!u->split(quota, part)) part = nullptr;
      }
      if (part) {
        r.queue->insertItem(part.get(), true);
        given = true;
      }
    }
    if (!given) continue;
    r.reserveWork();
    if (recipients[i] != t && r.wakeEvent) r.wakeEvent->set();
  }
  return true;
}

void KvGsMtScheduler::processOwnNodes(uint32_t t, const KvSmartPtr<KvGsUpdateState>& state) {
  KvGsMtQueue& queue = *threads_[t]->queue;
  for (;;) {
    if (host_->isAborted(t)) {
      queue.discardFrontOfState(state.get());
      return;
    }
    KvGsNode* node = queue.takeNodeOfState(state.get());
    if (!node) return;
    updateUnit(t, state.get(), node, false);
  }
}

void KvGsMtScheduler::pushQueue(const KvSmartPtr<KvGsMtQueue>& queue) {
  const std::lock_guard<std::mutex> hold(globalLock_);
  globalQueues_.push_back(queue);
}

void KvGsMtScheduler::popQueue(const KvGsMtQueue* queue) {
  const std::lock_guard<std::mutex> hold(globalLock_);
  // Entry 0 belongs to the update itself.
  for (size_t i = globalQueues_.size(); i-- > 1;) {
    if (globalQueues_[i].get() == queue) {
      globalQueues_.erase(globalQueues_.begin() + std::ptrdiff_t(i));
      return;
    }
  }
}

// ---- diagnostics

std::string KvGsMtScheduler::diagnosticsText(uint32_t threads, const std::string& threadText,
                                             bool aborted, int32_t expected, int32_t entityCount,
                                             int32_t processed) {
  std::string text = threadText;
  if (!aborted && expected != processed) {
    char line[200];
    std::snprintf(line, sizeof line,
                  "Incomplete MT update: %d entities are not processed. Top level nodes: %d, "
                  "processed: %d. \n",
                  expected - processed, entityCount, processed);
    text += "priority={0} ";
    text += line;
  }
  if (text.empty()) return text;
  char head[32];
  std::snprintf(head, sizeof head, "NUMVECT=%u", threads);
  return head + text;
}
