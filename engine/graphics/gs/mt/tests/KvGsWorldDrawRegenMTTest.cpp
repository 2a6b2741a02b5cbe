// A block's chain rebuilt while a multithreaded regeneration runs: nodes published in batches of
// as many regular nodes as there are threads into one growing run, single-thread-only nodes left
// out of the batches, a chain shorter than one batch handed to the node distribution at the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "KvGiDrawable.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGsBaseModel.h"
#include "KvGsBaseVectorizer.h"
#include "KvGsMtContext.h"
#include "KvGsMtQueueItem.h"
#include "KvGsNode.h"
#include "KvGsNodeUpdateContext.h"
#include "KvGsWorldDrawRegenMT.h"

namespace {

class WrmEntity : public KvGiDrawable {
 public:
  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache* node) override { node_ = node; }
  KvGsCache* attachedGsNode() const override { return node_; }
  uint32_t supportFlags(uintptr_t) const override { return singleThread ? 0x21 : 0x23; }
  bool singleThread = false;

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 1; }
  bool onDrawWorld(KvGiWorldDraw*) const override { return true; }
  void onDrawViewport(KvGiViewportDraw*) const override {}

 private:
  KvGsCache* node_ = nullptr;
};

// Records what the world draw hands it.
class WrmContext : public KvGsMtContext {
 public:
  explicit WrmContext(uint32_t threads) : threads_(threads) {}
  uint32_t numThreads() const override { return threads_; }
  void pushStates(const KvGsUpdateStateList&) override {}
  void pushItem(KvGsNodeUpdateContext&, KvGsMtQueueItem* item) override {
    items.push_back(KvSmartPtr<KvGsMtQueueItem>(item));
  }
  bool pushNodes(KvGsNodeUpdateContext&, KvGsNode* first, int32_t count) override {
    nodes.push_back({first, count});
    return true;
  }
  void processOwnNodes(KvGsNodeUpdateContext&) override {}
  void runThread(uint32_t) override {}
  KvGsBaseModel* model() const override { return nullptr; }
  bool run() override { return true; }
  void pushQueue(KvGsMtQueue*) override {}
  void popQueue(KvGsMtQueue*) override {}
  bool adoptQueue(KvGsNodeUpdateContext&, KvGsMtQueue*) override { return false; }
  void pushStNodes(KvGsUpdateState*, KvGsNode*, int32_t) override {}
  void storeThreadContext(uint32_t, KvGsNodeUpdateContext*) override {}

  std::vector<KvSmartPtr<KvGsMtQueueItem>> items;
  std::vector<std::pair<KvGsNode*, int32_t>> nodes;

 private:
  uint32_t threads_;
};

class GsWorldDrawRegenMT : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(runtime_.started()); }

  kvgi_pipeline_test::Runtime runtime_;
  KvGsBaseVectorizer vectorizer_;
};

TEST_F(GsWorldDrawRegenMT, PublishesBatchesOfTheThreadCount) {
  struct Case {
    uint32_t threads;  // 0: no multithreaded context runs
    size_t entities;
    std::set<size_t> singleThread;
    // What the context got: a growing run of that size (0: none), or nodes handed at the end.
    uint32_t runSize;
    int32_t handedNodes;
    size_t firstHanded;
  };
  const Case cases[] = {
      {4, 10, {}, 10, 0, 0},
      {4, 3, {}, 0, 3, 0},
      // The run starts at the first regular node and keeps the single-thread-only one between.
      {2, 5, {0, 3}, 4, 0, 0},
      {4, 3, {0}, 0, 2, 1},
      {0, 6, {}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.entities << " entities on " << c.threads << " threads");
    std::vector<KvSmartPtr<WrmEntity>> entities;
    for (size_t i = 0; i < c.entities; ++i) {
      entities.push_back(KvRxObjectImpl<WrmEntity>::createObject());
      entities.back()->singleThread = c.singleThread.count(i) != 0;
    }
    const KvSmartPtr<KvGsBaseModel> model = KvGsBaseModel::createNew();
    KvSmartPtr<WrmContext> mt(new WrmContext(c.threads), kvAdopt);
    KvGsUpdateSharedData shared(nullptr, &vectorizer_);
    if (c.threads) shared.assignMtContext(mt.get());
    KvGsNodeUpdateContext context(&vectorizer_, shared);
    KvGsNode* head = nullptr;
    uint32_t sizeAfterFirstBatch = 0;
    {
      WorldDrawRegenMT draw(context, *model, &head);
      for (size_t i = 0; i < entities.size(); ++i) {
        EXPECT_TRUE(draw.draw(entities[i].get()));
        if (draw.run() && !sizeAfterFirstBatch) sizeAfterFirstBatch = draw.run()->size();
      }
      if (draw.run()) EXPECT_TRUE(draw.run()->isGrowing()) << "complete only at the end";
    }
    if (c.runSize) {
      ASSERT_EQ(mt->items.size(), 1u);
      auto* run = dynamic_cast<KvGsMtQueueNodesDyn*>(mt->items.front().get());
      ASSERT_NE(run, nullptr);
      EXPECT_EQ(run->size(), c.runSize);
      EXPECT_FALSE(run->isGrowing());
      // The first batch: as many nodes as threads, counted from the first regular one.
      const size_t firstRegular = c.singleThread.count(0) ? 1 : 0;
      EXPECT_EQ(sizeAfterFirstBatch, c.threads + uint32_t(c.singleThread.count(firstRegular + 1)));
    } else {
      EXPECT_TRUE(mt->items.empty());
    }
    if (c.handedNodes) {
      ASSERT_EQ(mt->nodes.size(), 1u);
      EXPECT_EQ(mt->nodes.front().second, c.handedNodes);
      EXPECT_EQ(mt->nodes.front().first, model->nodeOfDrawable(entities[c.firstHanded].get()));
    } else {
      EXPECT_TRUE(mt->nodes.empty());
    }
    // The chain is whole either way.
    size_t length = 0;
    for (KvGsNode* n = head; n && length <= c.entities;
         n = static_cast<KvGsEntityNode*>(n)->nextEntity())
      ++length;
    EXPECT_EQ(length, c.entities);
  }
}

}  // namespace
