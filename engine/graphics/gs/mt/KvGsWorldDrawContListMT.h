// The world draw thread 0 rebuilds a container's entity list with while other threads regenerate
// what it has listed: every regular node joins a batch, and each batch of as many nodes as there
// are threads is published into one growing run that the other threads take nodes from. At the
// end the run is completed, its tail cut into equal parts for the threads when it is long, and
// the single-thread-only nodes are queued for thread 0.
#ifndef KV_GS_WORLD_DRAW_CONT_LIST_MT_H
#define KV_GS_WORLD_DRAW_CONT_LIST_MT_H

#include <cstdint>

#include "KvGsMtQueueItem.h"
#include "KvGsWorldDrawContList.h"

class KvGsMtScheduler;
class KvGsNode;

class WorldDrawContListMT : public WorldDrawContList {
 public:
  // The vectorizer is thread 0's; the scheduler, the container and the vectorizer outlive the
  // world draw.
  WorldDrawContListMT(KvGsBaseVectorizer& vectorizer, KvGsContainerNode& container,
                      uint32_t viewport, KvGsMtScheduler& scheduler);
  // Publishes the last batch as final and lets the run go.
  ~WorldDrawContListMT() override;

  bool drawNestedDrawable(const KvGiDrawable* drawable) override;
  void flush(bool final);

  // The growing run once the first batch was published; null before.
  KvGsMtQueueNodesDyn* run() const { return run_.get(); }

  // The end of a long run is cut into parts of at least this many nodes, and a run keeps the
  // nodes the cutting would leave too few for the others (2 * threads - 2).
  static constexpr uint32_t kMinimumPart = 10;

 private:
  void resetBatch();

  KvGsMtScheduler& scheduler_;
  uint32_t threads_;
  KvGsNode* batchHead_ = nullptr;
  uint32_t sinceFlush_ = 0;
  uint32_t batchMt_ = 0;
  uint32_t batchStart_ = 0;
  KvGsNode* lastSeen_ = nullptr;
  bool seenAny_ = false;
  KvSmartPtr<KvGsMtQueueNodesDyn> run_;
};

#endif  // KV_GS_WORLD_DRAW_CONT_LIST_MT_H
