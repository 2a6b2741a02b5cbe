// Thread 0's list-collecting world draw: batches of as many regular nodes as there are threads
// published into one growing run, the run offered to the idle threads, and at the end a long
// run's tail cut into equal parts for the threads while a short one goes to thread 0 whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "KvGiDrawable.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGsBaseModel.h"
#include "KvGsBaseVectorizer.h"
#include "KvGsMtQueue.h"
#include "KvGsMtQueueItem.h"
#include "KvGsMtScheduler.h"
#include "KvGsNode.h"
#include "KvGsUpdateState.h"
#include "KvGsWorldDrawContListMT.h"
#include "KvRuntimeInterfaces.h"
#include "KvThreadPool.h"

namespace {

class WdcEntity : public KvGiDrawable {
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

class WdcHost : public KvGsMtSchedulerHost {
 public:
  bool acquireVectorizer(uint32_t) override { return true; }
  void releaseVectorizer(uint32_t) override {}
  void updateNode(uint32_t, KvGsUpdateState*, KvGsNode*) override {}
};

// The regular runs of a thread's queue by size, in queue order.
std::vector<uint32_t> wdcRunSizes(const KvGsMtQueue& queue) {
  std::vector<uint32_t> sizes;
  for (const auto& item : queue.snapshot())
    if (item->isNodes() && !item->isSingleThread()) sizes.push_back(item->size());
  return sizes;
}

class GsWorldDrawContListMT : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    kvrxSetThreadPoolSize(8);
    poolModule_ = kvrxThreadPoolModuleEntry(KvString(kvrxThreadPoolModuleName));
    freshContainer();
  }
  void freshContainer() {
    model_ = KvGsBaseModel::createNew();
    const KvSmartPtr<KvGsNode> node =
        model_->createNodeOfKind(KvGsBaseModel::kContainerNode, nullptr, false);
    model_->addNode(node);
    container_ = static_cast<KvGsContainerNode*>(node.get());
  }
  void TearDown() override {
    poolModule_->destroyModule();
    kvrxSetThreadPoolSize(0);
  }
  KvRxThreadPoolService* pool() const { return dynamic_cast<KvRxThreadPoolService*>(poolModule_); }
  // A scheduler of threads threads waiting for the list thread 0 rebuilds.
  std::unique_ptr<KvGsMtScheduler> rebuilding(uint32_t threads) {
    auto sched = std::make_unique<KvGsMtScheduler>(pool(), &host_);
    EXPECT_TRUE(
        sched->init(int32_t(threads), false, KvGsUpdateState::createNew(0), nullptr, 0, 0, false));
    EXPECT_EQ(sched->threadCount(), threads);
    return sched;
  }
  std::vector<KvSmartPtr<WdcEntity>> entities(size_t count, const std::set<size_t>& st = {}) {
    std::vector<KvSmartPtr<WdcEntity>> made;
    for (size_t i = 0; i < count; ++i) {
      made.push_back(KvRxObjectImpl<WdcEntity>::createObject());
      made.back()->singleThread = st.count(i) != 0;
    }
    return made;
  }

  kvgi_pipeline_test::Runtime runtime_;
  KvRxModule* poolModule_ = nullptr;
  WdcHost host_;
  KvGsBaseVectorizer vectorizer_;
  KvSmartPtr<KvGsBaseModel> model_;
  KvGsContainerNode* container_ = nullptr;
};

TEST_F(GsWorldDrawContListMT, ShortListPublishesBatchesIntoOneRunForThreadZero) {
  auto sched = rebuilding(4);
  const auto drawn = entities(8);
  KvSmartPtr<KvGsMtQueueNodesDyn> run;
  {
    WorldDrawContListMT draw(vectorizer_, *container_, 0, *sched);
    for (size_t i = 0; i < drawn.size(); ++i) {
      EXPECT_TRUE(draw.drawNestedDrawable(drawn[i].get()));
      // Nothing is published before a whole batch of four regular nodes.
      if (i < 3) EXPECT_EQ(draw.run(), nullptr) << i;
      if (i == 3) {
        ASSERT_NE(draw.run(), nullptr);
        EXPECT_EQ(draw.run()->size(), 4u);
        EXPECT_TRUE(draw.run()->isGrowing());
        // Offered to the three idle threads.
        for (uint32_t t = 1; t < 4; ++t)
          EXPECT_EQ(sched->queueOf(t).snapshot().back().get(), draw.run()) << t;
      }
    }
    ASSERT_NE(draw.run(), nullptr);
    EXPECT_EQ(draw.run()->size(), 8u);
    run = draw.run();
  }
  // 6 + 4 * 10 >= 8: too short to cut; complete, and at the end of thread 0's queue.
  EXPECT_FALSE(run->isGrowing());
  EXPECT_EQ(run->size(), 8u);
  EXPECT_EQ(sched->queueOf(0).snapshot().back().get(), run.get());
  EXPECT_EQ(sched->expected(), 8);
}

TEST_F(GsWorldDrawContListMT, LongListEndsInEqualPartsForEveryThread) {
  auto sched = rebuilding(4);
  const auto drawn = entities(200);
  KvSmartPtr<KvGsMtQueueNodesDyn> run;
  {
    WorldDrawContListMT draw(vectorizer_, *container_, 0, *sched);
    for (const auto& e : drawn)
      draw.drawNestedDrawable(e.get());
    run = draw.run();
  }
  ASSERT_NE(run, nullptr);
  // (200 - 6) / 4 = 48 per part, the first 194 mod 4 = 2 with 49, to threads 1, 2, 3 and 0;
  // thread 0 also gets the run with its first 6 nodes, after its part.
  EXPECT_EQ(run->size(), 6u);
  EXPECT_FALSE(run->isGrowing());
  EXPECT_EQ(wdcRunSizes(sched->queueOf(0)), (std::vector<uint32_t>{48, 6}));
  EXPECT_EQ(sched->queueOf(1).snapshot().back()->size(), 49u);
  EXPECT_EQ(sched->queueOf(2).snapshot().back()->size(), 49u);
  EXPECT_EQ(sched->queueOf(3).snapshot().back()->size(), 48u);
}

TEST_F(GsWorldDrawContListMT, SingleThreadOnlyNodesAreNeverBatched) {
  struct Case {
    size_t count;
    std::set<size_t> singleThread;
    bool runMade;
    uint32_t runSize;
  };
  const Case cases[] = {
      // Every node single-thread-only: no run, the nodes go to thread 0 alone.
      {5, {0, 1, 2, 3, 4}, false, 0},
      // Two regular nodes after three single-thread-only ones: one run that skips them.
      {5, {0, 1, 2}, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " nodes, " << c.singleThread.size() << " ST");
    freshContainer();
    auto sched = rebuilding(2);
    const auto drawn = entities(c.count, c.singleThread);
    KvSmartPtr<KvGsMtQueueNodesDyn> run;
    {
      WorldDrawContListMT draw(vectorizer_, *container_, 0, *sched);
      for (const auto& e : drawn)
        draw.drawNestedDrawable(e.get());
      run = draw.run();
    }
    EXPECT_EQ(run != nullptr, c.runMade);
    if (run) EXPECT_EQ(run->size(), c.runSize);
    bool st = false;
    for (const auto& item : sched->queueOf(0).snapshot())
      st = st || item->isSingleThread();
    EXPECT_TRUE(st) << "thread 0 holds the single-thread-only nodes";
    EXPECT_EQ(container_->viewportDataFor(0).stCount, int32_t(c.singleThread.size()));
  }
}

}  // namespace
