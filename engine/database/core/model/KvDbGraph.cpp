#include "KvDbGraph.h"

#include <utility>

#include "KvError.h"

namespace {

// The search's work list grows by this many slots past its first allocation.
constexpr int32_t kWorkListGrowth = 8;

// Removes the first occurrence of node, if any.
void removeFirst(KvArray<KvDbGraphNode*>& list, KvDbGraphNode* node) { list.remove(node); }

template <class T>
KvSmartPtr<T> createThroughClass(KvRxClass* registered) {
  if (!registered) kvThrowError(eNotInitializedYet);
  const KvRxObjectPtr object = registered->newInstance();
  if (!object || !object->isKindOf(T::staticClass()))
    throw KvError_NotThatKindOfClass(object ? object->dynamicClass() : nullptr, T::staticClass());
  return KvSmartPtr<T>(static_cast<T*>(object.get()));
}

}  // namespace

// --- nodes -----------------------------------------------------------------------------------

KV_RX_DEFINE_MEMBERS(KvDbGraphNode, KvRxObject, kvrxConstructPlain<KvDbGraphNode>)
KV_RX_DEFINE_MEMBERS(KvDbObjectIdGraphNode, KvDbGraphNode,
                     kvrxConstructPlain<KvDbObjectIdGraphNode>)

KvDbGraphNode::~KvDbGraphNode() = default;

KvSmartPtr<KvDbGraphNode> KvDbGraphNode::createInstance() {
  return createThroughClass<KvDbGraphNode>(staticClass());
}

KvSmartPtr<KvDbObjectIdGraphNode> KvDbObjectIdGraphNode::createInstance() {
  return createThroughClass<KvDbObjectIdGraphNode>(staticClass());
}

void KvDbGraphNode::linkTo(KvDbGraphNode* other) {
  if (!owner_) kvThrowError(eInvalidOwnerObject);
  KvDbGraph* graph = owner_;
  graph->connect(this, other);
  // Unlike connect, an edge that existed also makes the answer stale.
  graph->stale_ = true;
}

void KvDbGraphNode::unlinkAll() {
  if (!owner_) kvThrowError(eInvalidOwnerObject);
  if (!owner_->stale_ && (!cycleOutgoing_.isEmpty() || !cycleIncoming_.isEmpty()))
    owner_->stale_ = true;
  for (int32_t i = incoming_.length(); i-- > 0;) {
    KvDbGraphNode* from = incoming_[i];
    removeFirst(from->outgoing_, this);
    incoming_.removeLast();
  }
  for (int32_t i = outgoing_.length(); i-- > 0;) {
    KvDbGraphNode* to = outgoing_[i];
    removeFirst(to->incoming_, this);
    outgoing_.removeLast();
  }
}

// --- the graph -------------------------------------------------------------------------------

KvDbGraph::~KvDbGraph() { releaseAllNodes(); }

void KvDbGraph::detach(KvDbGraphNode* node) {
  node->owner_ = nullptr;
  node->detached_ = true;
  node->outgoing_.clear();
  node->incoming_.clear();
  node->cycleOutgoing_.clear();
  node->cycleIncoming_.clear();
}

void KvDbGraph::insertNode(KvDbGraphNode* node) {
  if (!node) kvThrowError(eNullObjectPointer);
  if (node->owner_ || node->detached_) kvThrowError(eInvalidOwnerObject);
  nodes_.pushBack(node);
  node->owner_ = this;
  node->addReference();
  ++acyclicCount_;
}

void KvDbGraph::connect(KvDbGraphNode* from, KvDbGraphNode* to) {
  if (!from || !to) kvThrowError(eNullObjectPointer);
  if (!contains(from) || !contains(to)) kvThrowError(eInvalidOwnerObject);
  if (from->outgoing_.contains(to)) return;
  from->outgoing_.pushBack(to);
  if (!nodes_.isEmpty() && from == nodes_[0]) to->flags_ |= KvDbGraphNode::kFirstLevel;
  to->incoming_.pushBack(from);
  stale_ = true;
}

void KvDbGraph::removeNode(KvDbGraphNode* node) {
  if (!node) kvThrowError(eNullObjectPointer);
  int32_t index = 0;
  if (!contains(node) || !nodes_.containsFrom(node, index)) kvThrowError(eInvalidOwnerObject);
  nodes_.removeAt(index);
  node->unlinkAll();
  // A user may hold the node longer than this graph and its nodes live.
  detach(node);
  node->release();
  if (!stale_) --acyclicCount_;
}

void KvDbGraph::releaseAllNodes() {
  KvArray<KvDbGraphNode*> nodes;
  std::swap(nodes, nodes_);
  // Every pointer between them goes before any of them dies.
  for (KvDbGraphNode* node : nodes)
    detach(node);
  for (KvDbGraphNode* node : nodes)
    node->release();
}

KvDbGraphNode* KvDbGraph::firstNode() const { return nodes_.isEmpty() ? nullptr : nodes_[0]; }

bool KvDbGraph::hasCycles(KvDbGraphNode* start) {
  // Checked first, so that a bad argument leaves the graph and its answer as they were.
  if (start && !contains(start)) kvThrowError(eInvalidOwnerObject);
  const int32_t count = nodes_.length();
  if (!stale_) return acyclicCount_ < count;

  KvArray<KvDbGraphNode*> work =
      KvArray<KvDbGraphNode*>::constructWithCapacity(count, kWorkListGrowth);
  acyclicCount_ = 0;
  // Preparing a node replaces both of its working arrays.
  auto prepare = [&work](KvDbGraphNode* node) {
    node->cycleOutgoing_ = node->outgoing_;
    node->cycleIncoming_ = node->incoming_;
    if (!(node->flags_ & KvDbGraphNode::kQueued) &&
        (node->cycleOutgoing_.isEmpty() || node->cycleIncoming_.isEmpty())) {
      work.pushBack(node);
      node->flags_ |= KvDbGraphNode::kQueued;
    }
  };
  // Prepared first, a queued start node sits at the bottom of the work list: trimmed last.
  if (start) prepare(start);
  for (KvDbGraphNode* node : nodes_)
    prepare(node);

  // A node with no incoming or no outgoing edge left lies on no cycle: trimming it may expose
  // its neighbours in turn. What is never trimmed lies on a cycle or between cycles.
  auto enqueueIfExposed = [&work](KvDbGraphNode* g) {
    if (!(g->flags_ & KvDbGraphNode::kQueued) &&
        (g->cycleOutgoing_.isEmpty() || g->cycleIncoming_.isEmpty())) {
      work.pushBack(g);
      g->flags_ |= KvDbGraphNode::kQueued;
    }
  };
  while (!work.isEmpty()) {
    ++acyclicCount_;
    KvDbGraphNode* node = work.last();
    work.removeLast();
    node->flags_ &= ~KvDbGraphNode::kQueued;
    while (!node->cycleIncoming_.isEmpty()) {
      KvDbGraphNode* g = node->cycleIncoming_.last();
      removeFirst(g->cycleOutgoing_, node);
      enqueueIfExposed(g);
      node->cycleIncoming_.removeLast();
    }
    while (!node->cycleOutgoing_.isEmpty()) {
      KvDbGraphNode* g = node->cycleOutgoing_.last();
      removeFirst(g->cycleIncoming_, node);
      enqueueIfExposed(g);
      node->cycleOutgoing_.removeLast();
    }
  }
  stale_ = false;
  return acyclicCount_ < count;
}
