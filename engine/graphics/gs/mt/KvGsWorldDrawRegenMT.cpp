#include "KvGsWorldDrawRegenMT.h"

#include "KvGsMtContext.h"
#include "KvGsNode.h"
#include "KvGsNodeUpdateContext.h"

WorldDrawRegenMT::WorldDrawRegenMT(KvGsNodeUpdateContext& context, KvGsBaseModel& model,
                                   KvGsNode** head)
    : WorldDrawRegen(context, model, head),
      mt_(context.sharedData().mtContext()),
      threads_(mt_ ? mt_->numThreads() : 0) {}

WorldDrawRegenMT::~WorldDrawRegenMT() {
  // The chain is complete before its last nodes are published.
  try {
    finish();
    flush(true);
  } catch (...) {
    if (run_) run_->clear();
  }
}

void WorldDrawRegenMT::resetBatch() {
  batchHead_ = nullptr;
  sinceFlush_ = 0;
  batchMt_ = 0;
  batchStart_ = 0;
}

bool WorldDrawRegenMT::draw(const KvGiDrawable* drawable) {
  const int32_t before = count();
  const bool linked = WorldDrawRegen::draw(drawable);
  // A drawable drawn again keeps its first place and is not published twice.
  if (!linked || threads_ == 0 || count() == before) return linked;
  ++sinceFlush_;
  KvGsNode* node = tail();
  if (node->flags() & KvGsNode::kSingleThreadOnly) return true;
  ++batchMt_;
  if (!batchHead_) {
    batchHead_ = node;
    batchStart_ = sinceFlush_ - 1;
  }
  if (batchMt_ >= threads_) flush(false);
  return true;
}

void WorldDrawRegenMT::flush(bool final) {
  if (!mt_) return;
  if (run_) {
    run_->extend(batchHead_, sinceFlush_ - batchStart_, sinceFlush_, final);
    resetBatch();
    return;
  }
  if (!batchHead_) return;
  KvGsNodeUpdateContext& ctx = context();
  if (final) {
    // The whole chain fitted in less than one batch.
    mt_->pushNodes(ctx, batchHead_, int32_t(sinceFlush_ - batchStart_));
    resetBatch();
    return;
  }
  run_ = KvGsMtQueueNodesDyn::createNew(KvSmartPtr<KvGsUpdateState>(ctx.currentState()), batchHead_,
                                        int32_t(sinceFlush_ - batchStart_), true);
  resetBatch();
  mt_->pushItem(ctx, run_.get());
}
