// Node updates on the calling thread: a container's list rebuilt from its drawable in drawing
// order, each entity regenerated once through the vectorizer; the update states and contexts
// that carry the results; the device's multithreaded services and their pool events.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeExtents3d.h"
#include "KvGePoint3d.h"
#include "KvGiCommonDraw.h"
#include "KvGiDrawable.h"
#include "KvGiGeometry.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGsBaseModel.h"
#include "KvGsBaseVectorizer.h"
#include "KvGsEntityChain.h"
#include "KvGsMtServices.h"
#include "KvGsNode.h"
#include "KvGsNodeUpdateContext.h"
#include "KvGsUpdateState.h"
#include "KvResult.h"
#include "KvRuntimeInterfaces.h"
#include "KvThreadPool.h"

namespace {

// An entity known by a number; hidden ones answer no cacheable attribute.
class CuEntity : public KvGiDrawable {
 public:
  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache* node) override { node_ = node; }
  KvGsCache* attachedGsNode() const override { return node_; }
  uint32_t supportFlags(uintptr_t) const override { return anyThread ? 0x23 : 0x21; }
  int32_t number = 0;
  bool hidden = false;
  bool anyThread = true;

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return hidden ? 0 : 1; }
  bool onDrawWorld(KvGiWorldDraw*) const override { return true; }
  void onDrawViewport(KvGiViewportDraw*) const override {}

 private:
  KvGsCache* node_ = nullptr;
};

// Draws its entities in order, as nested drawables; can be told to fail part way.
class CuSpace : public KvGiDrawable {
 public:
  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache* node) override { node_ = node; }
  KvGsCache* attachedGsNode() const override { return node_; }
  std::vector<const CuEntity*> order;
  size_t failAfter = SIZE_MAX;
  // Draws its entities only in its viewport drawing.
  bool viewportOnly = false;
  mutable int32_t drawn = 0;

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 4; }
  bool onDrawWorld(KvGiWorldDraw* draw) const override {
    ++drawn;
    if (viewportOnly) return false;
    drawAll(draw->worldGeometry());
    return true;
  }
  void onDrawViewport(KvGiViewportDraw* draw) const override {
    if (viewportOnly) drawAll(draw->viewportGeometry());
  }
  void drawAll(KvGiGeometry& geometry) const {
    for (size_t i = 0; i < order.size(); ++i) {
      if (i == failAfter) throw KvError(eInvalidInput);
      geometry.drawNested(order[i]);
    }
  }

 private:
  KvGsCache* node_ = nullptr;
};

// Regenerates entity n as the box from (n, 0, 0) to (n + 1, 2, 0), recording the order.
class CuVectorizer : public KvGsBaseVectorizer {
 public:
  KvRxObjectPtr regenerateDrawable(const KvGiDrawable* drawable, KvGeExtents3d& extents) override {
    const auto* entity = dynamic_cast<const CuEntity*>(drawable);
    regenerated.push_back(entity ? entity->number : -1);
    const double n = entity ? entity->number : 0;
    extents = KvGeExtents3d(KvGePoint3d(n, 0, 0), KvGePoint3d(n + 1, 2, 0));
    return nullptr;
  }
  bool regenAborted() const override { return false; }
  std::vector<int32_t> regenerated;
};

class GsContainerUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    model_ = KvGsBaseModel::createNew();
    space_ = KvRxObjectImpl<CuSpace>::createObject();
    const KvSmartPtr<KvGsNode> node =
        model_->createNodeOfKind(KvGsBaseModel::kContainerNode, space_.get(), false);
    model_->addNode(node);
    container_ = static_cast<KvGsContainerNode*>(node.get());
  }
  CuEntity* entity(int32_t number) {
    kept_.push_back(KvRxObjectImpl<CuEntity>::createObject());
    kept_.back()->number = number;
    return kept_.back().get();
  }
  void update() {
    KvGsUpdateSharedData shared(container_, &vectorizer_);
    KvGsNodeUpdateContext context(&vectorizer_, shared);
    container_->update(context, nullptr, nullptr);
  }
  // The numbers of the list's drawables in order.
  std::vector<int32_t> list() {
    std::vector<int32_t> numbers;
    const KvGsContainerNode::VpData& data = container_->viewportDataFor(0);
    KvGsNode* node = data.firstEntity;
    for (int32_t i = 0; i < data.entityCount && node; ++i) {
      numbers.push_back(static_cast<const CuEntity*>(node->drawable())->number);
      node = kvgsNextEntityNode(node, 0);
    }
    EXPECT_EQ(node, nullptr);
    return numbers;
  }

  kvgi_pipeline_test::Runtime runtime_;
  CuVectorizer vectorizer_;
  KvSmartPtr<KvGsBaseModel> model_;
  KvSmartPtr<CuSpace> space_;
  KvGsContainerNode* container_ = nullptr;
  std::vector<KvSmartPtr<CuEntity>> kept_;
};

TEST_F(GsContainerUpdate, RebuildsTheListInDrawingOrderAndRegeneratesEachEntityOnce) {
  CuEntity* a = entity(3);
  CuEntity* b = entity(1);
  CuEntity* hidden = entity(7);
  hidden->hidden = true;
  CuEntity* st = entity(5);
  st->anyThread = false;
  // b is drawn twice: it keeps its first place.
  space_->order = {a, b, hidden, st, b};
  update();
  EXPECT_EQ(list(), (std::vector<int32_t>{3, 1, 5}));
  EXPECT_EQ(vectorizer_.regenerated, (std::vector<int32_t>{3, 1, 5}));
  const KvGsContainerNode::VpData& data = container_->viewportDataFor(0);
  EXPECT_TRUE(data.flags & KvGsContainerNode::kEntityListValid);
  EXPECT_EQ(data.entityCount, 3);
  EXPECT_EQ(data.stCount, 1);
  EXPECT_EQ(model_->nodeOfDrawable(hidden), nullptr);
  auto* stNode = dynamic_cast<KvGsNode*>(model_->nodeOfDrawable(st));
  ASSERT_NE(stNode, nullptr);
  EXPECT_TRUE(stNode->flags() & KvGsNode::kSingleThreadOnly);
  EXPECT_FALSE(dynamic_cast<KvGsNode*>(model_->nodeOfDrawable(a))->flags() &
               KvGsNode::kSingleThreadOnly);
  // Boxes at x = 1, 3 and 5, each one wide and two high.
  EXPECT_EQ(data.extents.minPoint, KvGePoint3d(1, 0, 0));
  EXPECT_EQ(data.extents.maxPoint, KvGePoint3d(6, 2, 0));
  EXPECT_EQ(dynamic_cast<KvGsNode*>(model_->nodeOfDrawable(a))->extents().minPoint,
            KvGePoint3d(3, 0, 0));
  // A valid list is updated again without drawing the container.
  vectorizer_.regenerated.clear();
  update();
  EXPECT_EQ(space_->drawn, 1);
  EXPECT_EQ(vectorizer_.regenerated, (std::vector<int32_t>{3, 1, 5}));
  // A list made invalid is taken again from the drawing: the nodes listed by the last rebuild
  // are listed anew, each once.
  container_->viewportDataFor(0).flags &= ~KvGsContainerNode::kEntityListValid;
  vectorizer_.regenerated.clear();
  update();
  EXPECT_EQ(space_->drawn, 2);
  EXPECT_EQ(list(), (std::vector<int32_t>{3, 1, 5}));
  EXPECT_EQ(container_->viewportDataFor(0).entityCount, 3);
  EXPECT_EQ(vectorizer_.regenerated, (std::vector<int32_t>{3, 1, 5}));
}

TEST_F(GsContainerUpdate, AListTheDrawableDidNotFinishStaysInvalid) {
  space_->order = {entity(1), entity(2), entity(3)};
  space_->failAfter = 2;
  EXPECT_THROW(update(), KvError);
  EXPECT_FALSE(container_->viewportDataFor(0).flags & KvGsContainerNode::kEntityListValid);
  space_->failAfter = SIZE_MAX;
  update();
  EXPECT_EQ(space_->drawn, 2);
  EXPECT_EQ(list(), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(GsContainerUpdate, AContainerDrawnOnlyForItsViewportIsListedFromThatDrawing) {
  space_->order = {entity(4), entity(2)};
  space_->viewportOnly = true;
  update();
  EXPECT_EQ(list(), (std::vector<int32_t>{4, 2}));
  EXPECT_EQ(vectorizer_.regenerated, (std::vector<int32_t>{4, 2}));
}

TEST(GsUpdateState, CompletionsRunOnceWhenTheLastReferenceGoes) {
  std::vector<std::string> ran;
  KvSmartPtr<KvGsUpdateState> root = KvGsUpdateState::createNew(2);
  KvSmartPtr<KvGsUpdateState> nested = root->createForNested(nullptr);
  nested->addCompletion(
      [&](KvGsUpdateState& s) { ran.push_back("a" + std::to_string(s.depth())); });
  nested->addCompletion([&](KvGsUpdateState&) { ran.push_back("b"); });
  KvSmartPtr<KvGsUpdateState> other = nested;
  nested = nullptr;
  EXPECT_TRUE(ran.empty()) << "still held";
  other = nullptr;
  EXPECT_EQ(ran, (std::vector<std::string>{"a1", "b"}));
}

TEST(GsUpdateState, NestedStatesTakeTheirParentsListsAndDrawing) {
  KvSmartPtr<KvGsUpdateState> root = KvGsUpdateState::createNew(5);
  root->assignDrawing(false);
  int marker = 0;
  root->assignArgument(&marker);
  KvSmartPtr<KvGsUpdateState> nested = root->createForNested(nullptr);
  EXPECT_EQ(nested->parent(), root.get());
  EXPECT_EQ(nested->depth(), 1);
  EXPECT_EQ(nested->viewportIndex(), 5u);
  EXPECT_FALSE(nested->isDrawing());
  EXPECT_EQ(nested->argument(), nullptr) << "its argument is the node it was made for";
  EXPECT_EQ(root->createForNested(nullptr)->createForNested(nullptr)->depth(), 2);
}

TEST(GsUpdateState, ResumingRunsTheContinuationWithTheContext) {
  KvGsUpdateSharedData shared(nullptr, nullptr);
  KvGsNodeUpdateContext context(nullptr, shared);
  KvSmartPtr<KvGsUpdateState> state = KvGsUpdateState::createNew(0);
  struct Seen {
    KvGsNodeUpdateContext* context = nullptr;
    KvGsUpdateState* state = nullptr;
    int calls = 0;
  } seen;
  state->resume(context);
  EXPECT_TRUE(state->isResumed()) << "resumed even without a continuation";
  state->assignContinuation(
      [](KvGsNodeUpdateContext& c, KvGsUpdateState& s, void* data) {
        auto* out = static_cast<Seen*>(data);
        out->context = &c;
        out->state = &s;
        ++out->calls;
      },
      &seen);
  state->resume(context);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.context, &context);
  EXPECT_EQ(seen.state, state.get());
}

TEST(GsUpdateState, AContextMergesWhatItFoundIntoTheStateItWasFoundUnder) {
  KvGsUpdateSharedData shared(nullptr, nullptr);
  KvGsNodeUpdateContext context(nullptr, shared);
  KvGsUpdateState* root = shared.rootState();
  ASSERT_EQ(context.currentState(), root);
  KvSmartPtr<KvGsUpdateState> nested = root->createForNested(nullptr);
  context.accumulated().awareness = 0x2;
  context.accumulated().lineweight = 9;
  context.accumulated().extents = KvGeExtents3d(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 1, 1));
  context.makeStateCurrent(nested.get());
  context.accumulated().awareness = 0x10;
  context.accumulated().lineweight = 4;
  context.makeStateCurrent(root);
  context.accumulated().extents = KvGeExtents3d(KvGePoint3d(-1, 0, 0), KvGePoint3d(0, 3, 0));
  context.mergeResultsInto(root, true);
  const KvGsUpdateState::Results atRoot = root->results();
  EXPECT_EQ(atRoot.awareness, 0x2u);
  EXPECT_EQ(atRoot.lineweight, 9);
  EXPECT_EQ(atRoot.extents.minPoint, KvGePoint3d(-1, 0, 0));
  EXPECT_EQ(atRoot.extents.maxPoint, KvGePoint3d(1, 3, 1));
  const KvGsUpdateState::Results atNested = nested->results();
  EXPECT_EQ(atNested.awareness, 0x10u);
  EXPECT_EQ(atNested.lineweight, 4);
  EXPECT_FALSE(atNested.extents.isValidExtents());
  EXPECT_FALSE(shared.isMultithreaded());
}

TEST(GsMtServices, MadeOnlyWithAPoolWhoseTwoEventsLastForTheProcess) {
  EXPECT_EQ(KvGsMtServices::createFor(nullptr), nullptr);
  kvrxSetThreadPoolSize(3);
  KvRxModule* module = kvrxThreadPoolModuleEntry(KvString(kvrxThreadPoolModuleName));
  auto* pool = dynamic_cast<KvRxThreadPoolService*>(module);
  ASSERT_NE(pool, nullptr);
  const auto first = KvGsMtServices::createFor(pool);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->processorCount(), 3);
  EXPECT_EQ(first->hardwareProcessorCount(), pool->hardwareThreadCount());
  ASSERT_NE(first->mainThreadEvent(), nullptr);
  ASSERT_NE(first->hookDoneEvent(), nullptr);
  EXPECT_NE(first->mainThreadEvent(), first->hookDoneEvent());
  EXPECT_EQ(kvgsThreadPoolObject(0).get(), first->mainThreadEvent());
  EXPECT_EQ(kvgsThreadPoolObject(1).get(), first->hookDoneEvent());
  const auto second = KvGsMtServices::createFor(pool);
  EXPECT_EQ(second->mainThreadEvent(), first->mainThreadEvent());
  EXPECT_EQ(second->hookDoneEvent(), first->hookDoneEvent());
  EXPECT_THROW(kvgsThreadPoolObject(2), KvError);
  kvgsThreadPoolObject(0) = nullptr;
  kvgsThreadPoolObject(1) = nullptr;
  module->destroyModule();
  kvrxSetThreadPoolSize(0);
}

}  // namespace
