#include "KvGsWorldDrawContListMT.h"

#include <mutex>

#include "KvGsMtScheduler.h"
#include "KvGsNode.h"

WorldDrawContListMT::WorldDrawContListMT(KvGsBaseVectorizer& vectorizer,
                                         KvGsContainerNode& container, uint32_t viewport,
                                         KvGsMtScheduler& scheduler)
    : WorldDrawContList(vectorizer, container, viewport),
      scheduler_(scheduler),
      threads_(scheduler.threadCount()) {
  const std::lock_guard<std::mutex> hold(container.lock());
  lastSeen_ = container.viewportDataFor(viewport).lastEntity;
}

WorldDrawContListMT::~WorldDrawContListMT() {
  // A destructor must not throw; what the final publication raises leaves the run as it is, and
  // clearing it lets every consumer end.
  try {
    flush(true);
  } catch (...) {
    if (run_) run_->clear();
  }
  run_ = nullptr;
}

void WorldDrawContListMT::resetBatch() {
  batchHead_ = nullptr;
  sinceFlush_ = 0;
  batchMt_ = 0;
  batchStart_ = 0;
}

bool WorldDrawContListMT::drawNestedDrawable(const KvGiDrawable* drawable) {
  KvGsNode* node = container().appendChildNode(drawable, viewport());
  KvGsNode* last = nullptr;
  {
    const std::lock_guard<std::mutex> hold(container().lock());
    last = container().viewportDataFor(viewport()).lastEntity;
  }
  // A drawable without a node, or one listed already.
  if (last == lastSeen_) return node != nullptr;
  lastSeen_ = last;
  seenAny_ = true;
  ++sinceFlush_;
  if (last->flags() & KvGsNode::kSingleThreadOnly) return true;
  ++batchMt_;
  if (!batchHead_) {
    batchHead_ = last;
    batchStart_ = sinceFlush_ - 1;
  }
  if (batchMt_ >= threads_) flush(false);
  return true;
}

void WorldDrawContListMT::flush(bool final) {
  KvGsContainerNode::VpData& data = container().viewportDataFor(viewport());
  if (final) {
    // The end of the update is measured against the list as it now stands.
    const std::lock_guard<std::mutex> hold(container().lock());
    scheduler_.assignContainerList(data.firstEntity, data.entityCount, data.stCount);
  }
  const KvSmartPtr<KvGsUpdateState> root = scheduler_.rootState();
  if (run_) {
    run_->extend(batchHead_, sinceFlush_ - batchStart_, sinceFlush_, false);
    resetBatch();
    if (!final) return;
    uint32_t parts = threads_;
    if (scheduler_.pushContainerStNodes() && threads_ > 0 &&
        uint32_t(scheduler_.containerStCount()) >=
            (uint32_t(scheduler_.containerEntityCount()) / threads_) / 2)
      parts = threads_ - 1;
    KvGsMtQueueItemList cuts;
    const uint32_t keep = threads_ >= 1 ? 2 * threads_ - 2 : 0;
    if (parts > 0 && run_->splitForThreads(parts, keep, kMinimumPart, cuts))
      for (size_t i = 0; i < cuts.size(); ++i)
        scheduler_.appendToThread(uint32_t((i + 1) % threads_), cuts[i].get());
    scheduler_.appendToThread(0, run_.get());
    run_->extend(nullptr, 0, 0, true);
    return;
  }
  if (batchHead_) {
    run_ = KvGsMtQueueNodesDyn::createNew(root, batchHead_, int32_t(sinceFlush_ - batchStart_),
                                          !final);
    resetBatch();
    if (final) {
      scheduler_.pushContainerStNodes();
      scheduler_.appendToThread(0, run_.get());
    }
    scheduler_.offerToIdleThreads(run_.get());
    return;
  }
  if (final && seenAny_) {
    // Every node seen was single-thread-only.
    resetBatch();
    scheduler_.pushContainerStNodes();
  }
}
