// The chain rebuild of a block's nodes while a multithreaded regeneration runs: instead of
// updating the nodes itself, the rebuilding thread publishes them in batches of as many regular
// nodes as there are threads, into one growing run the other threads take nodes from; a chain
// that ends before its first batch is complete is handed to the context's node distribution.
#ifndef KV_GS_WORLD_DRAW_REGEN_MT_H
#define KV_GS_WORLD_DRAW_REGEN_MT_H

#include <cstdint>

#include "KvGsMtQueueItem.h"
#include "KvGsWorldDrawRegen.h"

class KvGsMtContext;

class WorldDrawRegenMT : public WorldDrawRegen {
 public:
  // Without a running multithreaded context it only rebuilds the chain.
  WorldDrawRegenMT(KvGsNodeUpdateContext& context, KvGsBaseModel& model, KvGsNode** head);
  // Publishes the last batch as final.
  ~WorldDrawRegenMT() override;

  bool draw(const KvGiDrawable* drawable) override;
  void flush(bool final);

  // The growing run once a first batch was published.
  KvGsMtQueueNodesDyn* run() const { return run_.get(); }

 private:
  void resetBatch();

  KvGsMtContext* mt_;
  uint32_t threads_;
  KvGsNode* batchHead_ = nullptr;
  uint32_t sinceFlush_ = 0;
  uint32_t batchMt_ = 0;
  uint32_t batchStart_ = 0;
  KvSmartPtr<KvGsMtQueueNodesDyn> run_;
};

#endif  // KV_GS_WORLD_DRAW_REGEN_MT_H
