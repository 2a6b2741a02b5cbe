// The state one node update runs under: which view's lists it walks, the state it nests in, the
// work left to do when it is resumed, and what the updates under it found. Work items of a
// multithreaded regeneration hold states while other threads pop them, so a state is counted
// (RefCountImp) and its lock serialises what is merged into it.
#ifndef KV_GS_UPDATE_STATE_H
#define KV_GS_UPDATE_STATE_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "KvGeExtents3d.h"
#include "KvRxObject.h"
#include "RefCountImp.h"

class KvGsNode;
class KvGsNodeUpdateContext;
class KvGsSharedRefDefinition;

class KvGsUpdateState : public RefCountImp {
 public:
  // A top-level state when parent is null; a nested state walks the lists its parent walks.
  static KvSmartPtr<KvGsUpdateState> createNew(uint32_t viewportIndex);
  static KvSmartPtr<KvGsUpdateState> createNested(KvGsUpdateState* parent);
  // The state the nested content of node is updated under: nested in this one, handed node as
  // its argument, drawing as this one draws and of the same shared definition.
  KvSmartPtr<KvGsUpdateState> createForNested(KvGsNode* node);

  KvGsUpdateState* parent() const { return parent_.get(); }
  // 0 for a top-level state.
  int32_t depth() const { return depth_; }
  // The index of the view's per-viewport lists in the model: the entity lists that carry
  // per-viewport links are followed under it.
  uint32_t viewportIndex() const { return viewportIndex_; }
  std::mutex& lock() { return lock_; }

  // What the node updates under this state are handed (a spatial index or a node of the
  // owner); not held.
  void* argument() const { return argument_; }
  void assignArgument(void* argument) { argument_ = argument; }

  // The work to carry on with when the state comes back from a queue: a thread that pops the
  // state alone marks it resumed and runs the continuation with its own update context.
  using Continuation = void (*)(KvGsNodeUpdateContext& context, KvGsUpdateState& state,
                                void* data);
  void assignContinuation(Continuation function, void* data) {
    continuation_ = function;
    continuationData_ = data;
  }
  bool hasContinuation() const { return continuation_ != nullptr; }
  // Marks the state resumed and runs its continuation (nothing without one).
  void resume(KvGsNodeUpdateContext& context);
  bool isResumed() const { return resumed_.load() != 0; }

  // The shared block definition the state's nodes belong to; not held: the definition outlives
  // the updates of its nodes. Its lock counter is not 0 while another update works on it.
  KvGsSharedRefDefinition* sharedDefinition() const { return definition_; }
  void assignSharedDefinition(KvGsSharedRefDefinition* definition) { definition_ = definition; }
  std::atomic<int32_t>& definitionLocks() { return definitionLocks_; }

  // Whether the nodes under the state are drawn (not only measured).
  bool isDrawing() const { return drawing_; }
  void assignDrawing(bool on) { drawing_ = on; }

  // What the updates under the state found, merged by their update contexts.
  struct Results {
    uint32_t awareness = 0;
    uint8_t lineweight = 0;
    KvGeExtents3d extents;
    int32_t nodes = 0;
  };
  // Under the state's lock when locked.
  void mergeResults(const Results& results, bool locked);
  Results results();

  // Run once each, in the order they were added, when the last reference to the state goes: the
  // state's work, wherever it was shared, is then done.
  void addCompletion(std::function<void(KvGsUpdateState&)> callback);

 protected:
  KvGsUpdateState(uint32_t viewportIndex, KvGsUpdateState* parent);
  void deleteThis() override;

 private:
  KvSmartPtr<KvGsUpdateState> parent_;
  int32_t depth_;
  uint32_t viewportIndex_;
  std::mutex lock_;
  void* argument_ = nullptr;
  Continuation continuation_ = nullptr;
  void* continuationData_ = nullptr;
  std::atomic<int32_t> resumed_{0};
  KvGsSharedRefDefinition* definition_ = nullptr;
  std::atomic<int32_t> definitionLocks_{0};
  bool drawing_ = true;
  Results results_;
  std::vector<std::function<void(KvGsUpdateState&)>> completions_;
};

// The top-level state of a container update: the one every thread returns to between units.
class KvGsRootState : public KvGsUpdateState {
 public:
  static KvSmartPtr<KvGsRootState> createNew(uint32_t viewportIndex);

 protected:
  explicit KvGsRootState(uint32_t viewportIndex) : KvGsUpdateState(viewportIndex, nullptr) {}
};

using KvGsUpdateStateList = std::vector<KvSmartPtr<KvGsUpdateState>>;

#endif  // KV_GS_UPDATE_STATE_H
