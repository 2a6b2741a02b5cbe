// A block reference regenerated while several threads run: the entities from one that needs a
// node of its own become the reference's chain, published for the other threads under a state of
// the reference's nested nodes instead of being updated by the thread that rebuilds it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "KvGiDrawable.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGsBaseModel.h"
#include "KvGsBaseVectorizer.h"
#include "KvGsBlockNodes.h"
#include "KvGsMtContext.h"
#include "KvGsMtQueueItem.h"
#include "KvGsNode.h"
#include "KvGsNodeUpdateContext.h"
#include "KvGsVectorizerBlockRefRecorder.h"
#include "KvGsWorldDrawRegenMT.h"

namespace {

KvDbStub* bmtStub(uintptr_t id) { return reinterpret_cast<KvDbStub*>(id * 16); }

class BmtEntity : public KvGiDrawable {
 public:
  bool isStored() const override { return true; }
  KvGiObjectId storedId() const override { return bmtStub(id); }
  void attachGsNode(KvGsCache* node) override { node_ = node; }
  KvGsCache* attachedGsNode() const override { return node_; }
  uint32_t supportFlags(uintptr_t) const override { return 0x23; }
  uintptr_t id = 0;
  bool ownNode = false;

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 1; }
  // One that needs a node of its own says so from its viewport drawing.
  bool onDrawWorld(KvGiWorldDraw*) const override { return !ownNode; }
  void onDrawViewport(KvGiViewportDraw*) const override {}

 private:
  KvGsCache* node_ = nullptr;
};

bool bmtNeedsOwnNode(const KvGiDrawable* drawable) {
  const auto* e = dynamic_cast<const BmtEntity*>(drawable);
  return e && e->ownNode;
}

class BmtReference : public KvGiDrawable {
 public:
  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache* node) override { node_ = node; }
  KvGsCache* attachedGsNode() const override { return node_; }
  uint32_t supportFlags(uintptr_t) const override { return 0x23; }
  std::vector<BmtEntity*> block;

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 0x5; }
  bool onDrawWorld(KvGiWorldDraw* draw) const override {
    for (BmtEntity* e : block)
      draw->worldGeometry().drawNested(e);
    return true;
  }
  void onDrawViewport(KvGiViewportDraw*) const override {}

 private:
  KvGsCache* node_ = nullptr;
};

// The regeneration's side: the work handed over is kept, and chains rebuilt on a regeneration
// thread publish their nodes as the regeneration library's context has them do.
class BmtContext : public KvGsMtContext {
 public:
  uint32_t numThreads() const override { return 2; }
  void pushStates(const KvGsUpdateStateList&) override {}
  void pushItem(KvGsNodeUpdateContext& context, KvGsMtQueueItem* item) override {
    items.push_back(KvSmartPtr<KvGsMtQueueItem>(item));
    states.push_back(context.currentState());
  }
  bool pushNodes(KvGsNodeUpdateContext&, KvGsNode*, int32_t count) override {
    handed += count;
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
  std::unique_ptr<WorldDrawRegen> createChainRebuild(KvGsNodeUpdateContext& context,
                                                     KvGsBaseModel& model,
                                                     KvGsNode** head) override {
    return std::make_unique<WorldDrawRegenMT>(context, model, head);
  }

  std::vector<KvSmartPtr<KvGsMtQueueItem>> items;
  std::vector<KvGsUpdateState*> states;
  int32_t handed = 0;
};

class BmtVectorizer : public KvGsBaseVectorizer {
 public:
  bool regenAborted() const override { return false; }
};

class GsBlockRefMT : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    kvgsAssignOwnNodeQuery(&bmtNeedsOwnNode);
    // As a view's drawing sets it up: drawables whose world drawing is not complete draw for the
    // viewport too.
    vectorizer_.setVectorizerFlags(vectorizer_.vectorizerFlags() &
                                   ~KvGiBaseVectorizer::kSkipViewportDraw);
  }
  void TearDown() override { kvgsAssignOwnNodeQuery(nullptr); }

  kvgi_pipeline_test::Runtime runtime_;
  BmtVectorizer vectorizer_;
};

TEST_F(GsBlockRefMT, TheRestOfTheBlockIsPublishedUnderTheNestedNodesState) {
  const KvSmartPtr<KvGsBaseModel> model = KvGsBaseModel::createNew();
  std::vector<KvSmartPtr<BmtEntity>> entities;
  const KvSmartPtr<BmtReference> drawable = KvRxObjectImpl<BmtReference>::createObject();
  for (uintptr_t id = 1; id <= 5; ++id) {
    entities.push_back(KvRxObjectImpl<BmtEntity>::createObject());
    entities.back()->id = id;
    drawable->block.push_back(entities.back().get());
  }
  entities[1]->ownNode = true;
  const KvSmartPtr<KvGsNode> made =
      model->createNodeOfKind(KvGsBaseModel::kBlockReferenceNode, drawable.get(), false);
  auto* node = dynamic_cast<KvGsBlockReferenceNode*>(made.get());
  ASSERT_NE(node, nullptr);
  KvSmartPtr<BmtContext> mt(new BmtContext(), kvAdopt);
  KvGsUpdateSharedData shared(nullptr, &vectorizer_);
  shared.assignMtContext(mt.get());
  KvGsNodeUpdateContext context(&vectorizer_, shared);
  node->update(context, nullptr, nullptr);
  // Entities 2 to 5 are the chain: two batches of two into one growing run, completed at the
  // end; nothing handed out otherwise.
  std::vector<uintptr_t> chain;
  for (KvGsNode* n = node->firstOwnNode(); n && chain.size() < 10;
       n = static_cast<KvGsEntityNode*>(n)->nextEntity())
    chain.push_back(reinterpret_cast<uintptr_t>(n->drawableId()) / 16);
  EXPECT_EQ(chain, (std::vector<uintptr_t>{2, 3, 4, 5}));
  ASSERT_EQ(mt->items.size(), 1u);
  auto* run = dynamic_cast<KvGsMtQueueNodesDyn*>(mt->items.front().get());
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->size(), 4u);
  EXPECT_FALSE(run->isGrowing());
  EXPECT_EQ(mt->handed, 0);
  // Published under a state of their own, whose parent is the state the reference was
  // updated under; the context is back at that one.
  ASSERT_EQ(mt->states.size(), 1u);
  ASSERT_NE(mt->states.front(), nullptr);
  EXPECT_NE(mt->states.front(), shared.rootState());
  EXPECT_TRUE(run->hasState(mt->states.front()));
  EXPECT_EQ(context.currentState(), shared.rootState());
  // The rebuilding thread left them to the others: none of them was regenerated yet.
  for (KvGsNode* n = node->firstOwnNode(); n; n = static_cast<KvGsEntityNode*>(n)->nextEntity())
    EXPECT_FALSE(static_cast<KvGsEntityNode*>(n)->metafile()) << "node updated on the way";
}

}  // namespace
