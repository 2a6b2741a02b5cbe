// Entity node chains for the work item and queue tests: nodes of a model linked in order, with
// chosen nodes single-thread-only, a chain that loops back, and nodes with per-viewport links.
#ifndef KV_GS_MT_CHAIN_FIXTURE_H
#define KV_GS_MT_CHAIN_FIXTURE_H

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "KvGsBaseModel.h"
#include "KvGsMtQueueItem.h"
#include "KvGsNode.h"
#include "KvGsUpdateState.h"

class KvGsMtChainFixture {
 public:
  // count entity nodes linked 0 -> 1 -> ... -> count - 1; those whose index is in singleThread
  // carry the single-thread-only flag.
  explicit KvGsMtChainFixture(size_t count, const std::set<size_t>& singleThread = {})
      : model_(KvGsBaseModel::createNew()) {
    for (size_t i = 0; i < count; ++i) {
      KvSmartPtr<KvGsNode> node = model_->createNodeOfKind(3, nullptr, false);
      model_->addNode(node);
      if (singleThread.count(i)) node->assignFlags(node->flags() | KvGsNode::kSingleThreadOnly);
      nodes_.push_back(static_cast<KvGsEntityNode*>(node.get()));
    }
    for (size_t i = 0; i + 1 < count; ++i)
      nodes_[i]->assignNextEntity(nodes_[i + 1]);
  }

  KvGsNode* operator[](size_t i) const { return nodes_[i]; }
  KvGsEntityNode* entity(size_t i) const { return nodes_[i]; }
  size_t size() const { return nodes_.size(); }
  KvGsNode* first() const { return nodes_.empty() ? nullptr : nodes_.front(); }
  // The index of node in the chain, or size() when it is none of its nodes.
  size_t indexOf(const KvGsNode* node) const {
    for (size_t i = 0; i < nodes_.size(); ++i)
      if (nodes_[i] == node) return i;
    return nodes_.size();
  }
  // The last node links back to node at.
  void loopBackTo(size_t at) { nodes_.back()->assignNextEntity(nodes_[at]); }

  // Pops item until it reports itself finished (at most limit pops); the indices of the nodes
  // it gave, in order.
  std::vector<size_t> drain(KvGsMtQueueItem& item, size_t limit = 1000) const {
    std::vector<size_t> given;
    for (size_t pops = 0; pops < limit; ++pops) {
      KvGsNode* node = nullptr;
      KvSmartPtr<KvGsUpdateState> state;
      const bool finished = item.pop(node, state);
      if (node) given.push_back(indexOf(node));
      if (finished) break;
    }
    return given;
  }

 private:
  KvSmartPtr<KvGsBaseModel> model_;
  std::vector<KvGsEntityNode*> nodes_;
};

// The indices first, first + 1, ... first + count - 1 of a chain without the excluded ones.
inline std::vector<size_t> kvgsMtIndexRun(size_t first, size_t count,
                                          const std::set<size_t>& excluded = {}) {
  std::vector<size_t> run;
  for (size_t i = first; i < first + count; ++i)
    if (!excluded.count(i)) run.push_back(i);
  return run;
}

#endif  // KV_GS_MT_CHAIN_FIXTURE_H
