#include "KvGsMtQueueItem.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "KvGsEntityChain.h"
#include "KvGsNode.h"
#include "KvThreadRegistry.h"

bool kvgsIsSingleThreadNode(const KvGsNode* node) {
  return node && (node->flags() & KvGsNode::kSingleThreadOnly);
}

KvGsMtQueueNodesBase::KvGsMtQueueNodesBase(const KvSmartPtr<KvGsUpdateState>& state, KvGsNode* head,
                                           bool shared)
    : KvGsMtQueueItem(shared),
      head_(head),
      state_(state),
      viewport_(state ? state->viewportIndex() : 0) {}

bool KvGsMtQueueNodesBase::hasState(const KvGsUpdateState* state) const {
  return state_.get() == state;
}

KvGsNode* KvGsMtQueueNodesBase::nextOf(const KvGsNode* node) const {
  return kvgsNextEntityNode(node, viewport_);
}

// ---- counted runs

namespace {

// The length of the chain from first to its end; a chain that loops back ends before the node
// it meets again.
uint32_t chainLength(const KvGsNode* first, uint32_t viewport) {
  std::unordered_set<const KvGsNode*> seen;
  uint32_t length = 0;
  for (const KvGsNode* node = first; node && length < UINT32_MAX && seen.insert(node).second;
       node = kvgsNextEntityNode(node, viewport))
    ++length;
  return length;
}

}  // namespace

KvGsMtQueueNodes::KvGsMtQueueNodes(const KvSmartPtr<KvGsUpdateState>& state, KvGsNode* first,
                                   int32_t count, bool shared)
    : KvGsMtQueueNodesBase(state, first, shared),
      count_(first ? (count < 0 ? chainLength(first, viewport_) : uint32_t(count)) : 0) {
  if (!count_) head_ = nullptr;
}

KvSmartPtr<KvGsMtQueueNodes> KvGsMtQueueNodes::createNew(const KvSmartPtr<KvGsUpdateState>& state,
                                                         KvGsNode* first, int32_t count,
                                                         bool shared) {
  return KvSmartPtr<KvGsMtQueueNodes>(new KvGsMtQueueNodes(state, first, count, shared), kvAdopt);
}

uint32_t KvGsMtQueueNodes::size() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return count_;
}

bool KvGsMtQueueNodes::hasState(const KvGsUpdateState* state) const {
  const std::lock_guard<std::mutex> hold(lock_);
  return state_.get() == state;
}

void KvGsMtQueueNodes::clearLocked() {
  state_ = nullptr;
  count_ = 0;
  head_ = nullptr;
}

void KvGsMtQueueNodes::clear() {
  const std::lock_guard<std::mutex> hold(lock_);
  clearLocked();
}

uint32_t KvGsMtQueueNodes::takeAll() {
  const std::lock_guard<std::mutex> hold(lock_);
  const uint32_t held = count_;
  clearLocked();
  return held;
}

void KvGsMtQueueNodes::skipSingleThreadNodes() {
  while (count_ && kvgsIsSingleThreadNode(head_)) {
    head_ = nextOf(head_);
    --count_;
  }
  // A chain shorter than its count ends the run where it ends.
  if (!head_) count_ = 0;
  if (!count_) head_ = nullptr;
}

bool KvGsMtQueueNodes::popCounted(KvGsNode*& node) {
  node = nullptr;
  if (!count_) return true;
  skipSingleThreadNodes();
  if (count_) {
    node = head_;
    --count_;
    head_ = count_ ? nextOf(head_) : nullptr;
    skipSingleThreadNodes();
  }
  return count_ == 0;
}

bool KvGsMtQueueNodes::pop(KvGsNode*& node, KvSmartPtr<KvGsUpdateState>& state) {
  const std::lock_guard<std::mutex> hold(lock_);
  if (popCounted(node)) {
    state = std::move(state_);
    state_ = nullptr;
    head_ = nullptr;
    return true;
  }
  state = state_;
  return false;
}

bool KvGsMtQueueNodes::split(uint32_t& quota, KvSmartPtr<KvGsMtQueueItem>& out) {
  if (isShared()) return false;
  const std::lock_guard<std::mutex> hold(lock_);
  const uint32_t n = std::min(quota, count_);
  if (!n) return false;
  if (quota >= count_) {
    out = KvSmartPtr<KvGsMtQueueItem>(this);
    quota -= count_;
    return true;
  }
  const uint32_t keep = count_ - n;
  KvGsNode* tail = head_;
  for (uint32_t i = 0; i < keep && tail; ++i)
    tail = nextOf(tail);
  if (!tail) {
    // The chain ends inside the part that stays: nothing is left to give.
    return false;
  }
  out = KvSmartPtr<KvGsMtQueueItem>(new KvGsMtQueueNodes(state_, tail, int32_t(n), false), kvAdopt);
  count_ = keep;
  quota -= n;
  return true;
}

bool KvGsMtQueueNodes::splitForThreads(uint32_t parts, uint32_t keep, uint32_t minimum,
                                       KvGsMtQueueItemList& list) {
  const std::lock_guard<std::mutex> hold(lock_);
  // No parts would divide by zero.
  if (!parts || uint64_t(keep) + uint64_t(parts) * minimum >= count_) return false;
  const uint32_t rest = count_ - keep;
  const uint32_t each = rest / parts;
  const uint32_t longer = rest % parts;
  KvGsNode* node = head_;
  for (uint32_t i = 0; i < keep && node; ++i)
    node = nextOf(node);
  count_ = keep;
  if (!count_) head_ = nullptr;
  for (uint32_t p = 0; p < parts && node; ++p) {
    const uint32_t length = each + (p < longer ? 1 : 0);
    if (!length) break;
    list.push_back(KvSmartPtr<KvGsMtQueueItem>(
        new KvGsMtQueueNodes(state_, node, int32_t(length), false), kvAdopt));
    for (uint32_t i = 0; i < length && node; ++i)
      node = nextOf(node);
  }
  return true;
}

uint32_t KvGsMtQueueNodes::splitChain(KvGsMtQueueItemList& list,
                                      const KvSmartPtr<KvGsUpdateState>& state, KvGsNode* first,
                                      uint32_t total, uint32_t parts, bool shared) {
  if (!parts || !total) return 0;
  const uint32_t viewport = state ? state->viewportIndex() : 0;
  const uint32_t each = total / parts;
  const uint32_t longer = total % parts;
  uint32_t appended = 0;
  KvGsNode* node = first;
  for (uint32_t p = 0; p < parts && node; ++p) {
    const uint32_t length = each + (p < longer ? 1 : 0);
    if (!length) break;
    KvGsNode* start = node;
    uint32_t walked = 0;
    while (walked < length && node) {
      node = kvgsNextEntityNode(node, viewport);
      ++walked;
    }
    list.push_back(KvSmartPtr<KvGsMtQueueItem>(
        new KvGsMtQueueNodes(state, start, int32_t(walked), shared), kvAdopt));
    ++appended;
  }
  return appended;
}

// ---- runs still growing

KvGsMtQueueNodesDyn::KvGsMtQueueNodesDyn(const KvSmartPtr<KvGsUpdateState>& state, KvGsNode* first,
                                         int32_t count, bool growing)
    : KvGsMtQueueNodes(state, first, count, true), growing_(growing ? 1 : 0) {}

KvSmartPtr<KvGsMtQueueNodesDyn> KvGsMtQueueNodesDyn::createNew(
    const KvSmartPtr<KvGsUpdateState>& state, KvGsNode* first, int32_t count, bool growing) {
  return KvSmartPtr<KvGsMtQueueNodesDyn>(new KvGsMtQueueNodesDyn(state, first, count, growing),
                                         kvAdopt);
}

bool KvGsMtQueueNodesDyn::isEmpty() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return !growing_.load() && count_ == 0;
}

void KvGsMtQueueNodesDyn::clear() {
  const std::lock_guard<std::mutex> hold(lock_);
  growing_.store(0);
  dataReady_.store(1);
  clearLocked();
}

uint32_t KvGsMtQueueNodesDyn::takeAll() {
  const std::lock_guard<std::mutex> hold(lock_);
  growing_.store(0);
  dataReady_.store(1);
  const uint32_t held = count_;
  clearLocked();
  return held;
}

void KvGsMtQueueNodesDyn::extend(KvGsNode* first, uint32_t batchCount, uint32_t sinceLast,
                                 bool final) {
  const std::lock_guard<std::mutex> hold(lock_);
  if (growing_.load()) {
    if (count_) {
      count_ += sinceLast;
    } else {
      head_ = first;
      count_ = first ? batchCount : 0;
    }
    if (final) growing_.store(0);
  }
  dataReady_.store(1);
}

bool KvGsMtQueueNodesDyn::pop(KvGsNode*& node, KvSmartPtr<KvGsUpdateState>& state) {
  for (;;) {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      const bool drained = popCounted(node);
      const bool growing = growing_.load() != 0;
      if (node) {
        // A drained run that may still grow stays: the consumer finds it again.
        if (drained && !growing) {
          state = std::move(state_);
          state_ = nullptr;
          return true;
        }
        state = state_;
        return false;
      }
      if (!growing) {
        state = std::move(state_);
        state_ = nullptr;
        return true;
      }
      dataReady_.store(0);
    }
    // The producer publishes without waking anyone: give it the processor until it has.
    while (!dataReady_.load() && growing_.load())
      kvrxYieldThread();
  }
}

// ---- single-thread-only nodes

KvGsStNodes::KvGsStNodes(const KvSmartPtr<KvGsUpdateState>& state, KvGsNode* head)
    : KvGsMtQueueNodesBase(state, head, false) {}

KvSmartPtr<KvGsStNodes> KvGsStNodes::createNew(const KvSmartPtr<KvGsUpdateState>& state,
                                               KvGsNode* first) {
  KvSmartPtr<KvGsStNodes> item(new KvGsStNodes(state, nullptr), kvAdopt);
  item->head_ = item->findSingleThreadNode(first);
  if (!item->head_) return {};
  return item;
}

KvGsNode* KvGsStNodes::findSingleThreadNode(KvGsNode* node) {
  while (node && !walked_.count(node)) {
    if (kvgsIsSingleThreadNode(node)) return node;
    walked_.insert(node);
    node = nextOf(node);
  }
  return nullptr;
}

void KvGsStNodes::clear() {
  state_ = nullptr;
  head_ = nullptr;
}

bool KvGsStNodes::pop(KvGsNode*& node, KvSmartPtr<KvGsUpdateState>& state) {
  node = findSingleThreadNode(head_);
  if (!node) {
    head_ = nullptr;
    state = std::move(state_);
    state_ = nullptr;
    return true;
  }
  walked_.insert(node);
  head_ = findSingleThreadNode(nextOf(node));
  if (head_) {
    state = state_;
    return false;
  }
  state = std::move(state_);
  state_ = nullptr;
  return true;
}

uint32_t KvGsStNodes::singleThreadNodesLeft() const {
  std::unordered_set<const KvGsNode*> seen;
  uint32_t left = 0;
  for (const KvGsNode* node = head_; node && !walked_.count(node) && seen.insert(node).second;
       node = nextOf(node))
    if (kvgsIsSingleThreadNode(node)) ++left;
  return left;
}

// ---- states

KvGsMtQueueStates::KvGsMtQueueStates(const KvGsUpdateStateList& states, bool shared)
    : KvGsMtQueueItem(shared), states_(states) {}

KvSmartPtr<KvGsMtQueueStates> KvGsMtQueueStates::createNew(const KvGsUpdateStateList& states,
                                                           bool shared) {
  return KvSmartPtr<KvGsMtQueueStates>(new KvGsMtQueueStates(states, shared), kvAdopt);
}

bool KvGsMtQueueStates::isEmpty() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return states_.empty();
}

uint32_t KvGsMtQueueStates::size() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return uint32_t(std::min<size_t>(states_.size(), UINT32_MAX));
}

bool KvGsMtQueueStates::pop(KvGsNode*& node, KvSmartPtr<KvGsUpdateState>& state) {
  const std::lock_guard<std::mutex> hold(lock_);
  node = nullptr;
  if (states_.empty()) {
    state = nullptr;
    return true;
  }
  state = std::move(states_.back());
  states_.pop_back();
  return states_.empty();
}

bool KvGsMtQueueStates::split(uint32_t& quota, KvSmartPtr<KvGsMtQueueItem>& out) {
  if (isShared()) return false;
  const std::lock_guard<std::mutex> hold(lock_);
  const uint32_t count = uint32_t(std::min<size_t>(states_.size(), UINT32_MAX));
  const uint32_t n = std::min(quota, count);
  if (!n) return false;
  if (quota >= count) {
    out = KvSmartPtr<KvGsMtQueueItem>(this);
    quota -= count;
    return true;
  }
  const auto from = states_.end() - n;
  const KvGsUpdateStateList moved(std::make_move_iterator(from),
                                  std::make_move_iterator(states_.end()));
  states_.erase(from, states_.end());
  out = KvSmartPtr<KvGsMtQueueItem>(new KvGsMtQueueStates(moved, false), kvAdopt);
  quota -= n;
  return true;
}

uint32_t KvGsMtQueueStates::takeAll() {
  const std::lock_guard<std::mutex> hold(lock_);
  const uint32_t held = uint32_t(states_.size());
  states_.clear();
  return held;
}
