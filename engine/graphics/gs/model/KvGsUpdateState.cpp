#include "KvGsUpdateState.h"

#include <utility>

KvGsUpdateState::KvGsUpdateState(uint32_t viewportIndex, KvGsUpdateState* parent)
    : parent_(parent),
      depth_(parent ? parent->depth() + 1 : 0),
      viewportIndex_(parent ? parent->viewportIndex() : viewportIndex) {}

KvSmartPtr<KvGsUpdateState> KvGsUpdateState::createNew(uint32_t viewportIndex) {
  return KvSmartPtr<KvGsUpdateState>(new KvGsUpdateState(viewportIndex, nullptr), kvAdopt);
}

KvSmartPtr<KvGsUpdateState> KvGsUpdateState::createNested(KvGsUpdateState* parent) {
  return KvSmartPtr<KvGsUpdateState>(new KvGsUpdateState(0, parent), kvAdopt);
}

KvSmartPtr<KvGsUpdateState> KvGsUpdateState::createForNested(KvGsNode* node) {
  KvSmartPtr<KvGsUpdateState> nested = createNested(this);
  nested->argument_ = node;
  nested->drawing_ = drawing_;
  nested->definition_ = definition_;
  return nested;
}

void KvGsUpdateState::resume(KvGsNodeUpdateContext& context) {
  resumed_.store(1);
  if (continuation_) continuation_(context, *this, continuationData_);
}

void KvGsUpdateState::mergeResults(const Results& results, bool locked) {
  std::unique_lock<std::mutex> hold(lock_, std::defer_lock);
  if (locked) hold.lock();
  results_.awareness |= results.awareness;
  if (results.lineweight > results_.lineweight) results_.lineweight = results.lineweight;
  if (results.extents.isValidExtents()) results_.extents.includeExtents(results.extents);
  results_.nodes += results.nodes;
}

KvGsUpdateState::Results KvGsUpdateState::results() {
  const std::lock_guard<std::mutex> hold(lock_);
  return results_;
}

void KvGsUpdateState::addCompletion(std::function<void(KvGsUpdateState&)> callback) {
  if (!callback) return;
  const std::lock_guard<std::mutex> hold(lock_);
  completions_.push_back(std::move(callback));
}

void KvGsUpdateState::deleteThis() {
  // The last reference is gone: nobody else can add a completion now.
  std::vector<std::function<void(KvGsUpdateState&)>> completions = std::move(completions_);
  for (auto& callback : completions)
    callback(*this);
  delete this;
}

KvSmartPtr<KvGsRootState> KvGsRootState::createNew(uint32_t viewportIndex) {
  return KvSmartPtr<KvGsRootState>(new KvGsRootState(viewportIndex), kvAdopt);
}
