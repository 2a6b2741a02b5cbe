// Rebuilding a block's node chain from its nested drawables: an unchanged block reuses every
// node, an inserted entity brings one new node before the first old node not matched, moved and
// removed entities never close the chain into a loop, and the updating form drops the nodes that
// recorded nothing worth keeping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGiDrawable.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGsBaseModel.h"
#include "KvGsBaseVectorizeDevice.h"
#include "KvGsBaseVectorizer.h"
#include "KvGsNode.h"
#include "KvGsNodeUpdateContext.h"
#include "KvGsViewImpl.h"
#include "KvGsWorldDrawRegen.h"
#include "KvResult.h"

namespace {

KvDbStub* wdrStub(uintptr_t id) { return reinterpret_cast<KvDbStub*>(id * 16); }

class WdrEntity : public KvGiDrawable {
 public:
  bool isStored() const override { return id != 0; }
  KvGiObjectId storedId() const override { return id ? wdrStub(id) : nullptr; }
  void attachGsNode(KvGsCache* node) override { node_ = node; }
  KvGsCache* attachedGsNode() const override { return node_; }
  uint32_t supportFlags(uintptr_t) const override { return singleThread ? 0x21 : 0x23; }
  uintptr_t id = 0;
  bool singleThread = false;
  // What its regeneration records: nothing, or geometry; and whether it reads the view's extents.
  bool empty = false;
  bool readsExtents = false;
  // Its attribute flags: cacheable, and maybe a block reference (0x4).
  uint32_t attributes = 1;

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return attributes; }
  bool onDrawWorld(KvGiWorldDraw*) const override { return true; }
  void onDrawViewport(KvGiViewportDraw*) const override {}

 private:
  KvGsCache* node_ = nullptr;
};

class WdrGeometry : public KvRxObject {};

// Records geometry unless the entity is empty; every regeneration reads the render mode, and
// some the view's extents as well.
class WdrVectorizer : public KvGsBaseVectorizer {
 public:
  KvRxObjectPtr regenerateDrawable(const KvGiDrawable* drawable, KvGeExtents3d& extents) override {
    const auto* e = dynamic_cast<const WdrEntity*>(drawable);
    readRenderMode();
    if (e && e->readsExtents) {
      KvGePoint2d a, b;
      fieldCorners(a, b);
    }
    const double x = e ? double(e->id) : 0.0;
    extents = KvGeExtents3d(KvGePoint3d(x, 0, 0), KvGePoint3d(x + 1, 1, 0));
    level_ = e ? uint8_t(e->id * 3 % 11) : 0;
    if (e && e->empty) return nullptr;
    return KvRxObjectPtr(KvRxObjectImpl<WdrGeometry>::createObject().get());
  }
  bool regenAborted() const override { return false; }
  uint8_t regenLineweightLevel() const override { return level_; }

 private:
  uint8_t level_ = 0;
};

class WdrDevice : public KvGsBaseVectorizeDevice {};

// The block-reference extension as the test's drawing answers it: ids from 100 are block
// references, from 200 multiple inserts.
bool wdrBlockRefQuery(const KvRxObject* object, uint8_t* isMInsert) {
  const auto* e = dynamic_cast<const WdrEntity*>(object);
  if (!e || e->id < 100) return false;
  if (isMInsert) *isMInsert = e->id >= 200 ? 1 : 0;
  return true;
}

class GsWorldDrawRegen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    model_ = KvGsBaseModel::createNew();
  }
  WdrEntity* entity(uintptr_t id) {
    kept_.push_back(KvRxObjectImpl<WdrEntity>::createObject());
    kept_.back()->id = id;
    return kept_.back().get();
  }
  // Draws the entities in order into a chain rebuild; the rebuild's count and stCount.
  std::pair<int32_t, int32_t> rebuild(const std::vector<WdrEntity*>& order) {
    KvGsUpdateSharedData shared(nullptr, &vectorizer_);
    KvGsNodeUpdateContext context(&vectorizer_, shared);
    WorldDrawRegen draw(context, *model_, &head_);
    for (WdrEntity* e : order)
      draw.drawNestedDrawable(e);
    return {draw.count(), draw.stCount()};
  }
  // The chain from the head, at most limit nodes (a loop shows as a chain of limit).
  std::vector<KvGsNode*> chain(size_t limit = 100) const {
    std::vector<KvGsNode*> nodes;
    for (KvGsNode* n = head_; n && nodes.size() < limit;
         n = static_cast<KvGsEntityNode*>(n)->nextEntity())
      nodes.push_back(n);
    return nodes;
  }
  KvGsNode* nodeOf(const WdrEntity* e) const {
    return dynamic_cast<KvGsNode*>(model_->nodeOfDrawable(e));
  }
  std::vector<KvGsNode*> nodesOf(const std::vector<WdrEntity*>& entities) const {
    std::vector<KvGsNode*> nodes;
    for (const WdrEntity* e : entities)
      nodes.push_back(nodeOf(e));
    return nodes;
  }

  kvgi_pipeline_test::Runtime runtime_;
  WdrVectorizer vectorizer_;
  KvSmartPtr<KvGsBaseModel> model_;
  std::vector<KvSmartPtr<WdrEntity>> kept_;
  KvGsNode* head_ = nullptr;
};

TEST_F(GsWorldDrawRegen, AnUnchangedBlockReusesEveryNode) {
  const std::vector<WdrEntity*> block = {entity(1), entity(2), entity(3), entity(4), entity(5)};
  EXPECT_EQ(rebuild(block), std::make_pair(5, 0));
  const std::vector<KvGsNode*> first = chain();
  EXPECT_EQ(first, nodesOf(block));
  const int64_t made = model_->adoptedNodeCount();
  EXPECT_EQ(made, 5);
  EXPECT_EQ(rebuild(block), std::make_pair(5, 0));
  EXPECT_EQ(model_->adoptedNodeCount(), made) << "no node is made";
  EXPECT_EQ(chain(), first);
}

TEST_F(GsWorldDrawRegen, ChangesOfTheBlockGiveTheChainInTheNewOrder) {
  struct Case {
    const char* what;
    std::vector<uintptr_t> before, after;
    // The chain after the rebuild by entity id (the old nodes not matched at its end), the
    // rebuild's count and the nodes made by it.
    std::vector<uintptr_t> chain;
    int32_t count;
    int64_t made;
  };
  const Case cases[] = {
      {"one entity inserted in the middle",
       {1, 2, 3, 4, 5},
       {1, 2, 9, 3, 4, 5},
       {1, 2, 9, 3, 4, 5},
       6,
       1},
      {"entities moved", {1, 2, 3}, {3, 1, 2}, {3, 1, 2}, 3, 0},
      {"the order reversed", {1, 2, 3, 4}, {4, 3, 2, 1}, {4, 3, 2, 1}, 4, 0},
      {"one entity removed", {1, 2, 3}, {1, 3}, {1, 3, 2}, 2, 0},
      {"one entity drawn twice", {1, 2}, {1, 2, 1}, {1, 2}, 2, 0},
      {"a new block", {}, {7, 8}, {7, 8}, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    head_ = nullptr;
    std::map<uintptr_t, WdrEntity*> byId;
    const auto entitiesOf = [&](const std::vector<uintptr_t>& ids) {
      std::vector<WdrEntity*> order;
      for (uintptr_t id : ids) {
        if (!byId.count(id)) byId[id] = entity(id);
        order.push_back(byId[id]);
      }
      return order;
    };
    rebuild(entitiesOf(c.before));
    const int64_t before = model_->adoptedNodeCount();
    const std::vector<WdrEntity*> after = entitiesOf(c.after);
    EXPECT_EQ(rebuild(after).first, c.count);
    EXPECT_EQ(model_->adoptedNodeCount() - before, c.made);
    EXPECT_EQ(chain(), nodesOf(entitiesOf(c.chain)));
  }
}

TEST_F(GsWorldDrawRegen, UnstoredDrawablesAreToldApartByThemselves) {
  WdrEntity* one = entity(0);
  WdrEntity* other = entity(0);
  rebuild({one});
  // Neither has an id: the old node of one does not stand for the other.
  EXPECT_EQ(rebuild({other, one}).first, 2);
  EXPECT_EQ(chain(), (std::vector<KvGsNode*>{nodeOf(other), nodeOf(one)}));
  EXPECT_NE(nodeOf(other), nodeOf(one));
}

TEST_F(GsWorldDrawRegen, SingleThreadOnlyNodesAreCounted) {
  WdrEntity* a = entity(1);
  WdrEntity* b = entity(2);
  b->singleThread = true;
  EXPECT_EQ(rebuild({a, b}), std::make_pair(2, 1));
  EXPECT_TRUE(nodeOf(b)->flags() & KvGsNode::kSingleThreadOnly);
  EXPECT_FALSE(nodeOf(a)->flags() & KvGsNode::kSingleThreadOnly);
  EXPECT_TRUE(nodeOf(a)->flags() & KvGsNode::kVisited);
  // A reused node keeps its flag: the plain rebuild does not ask the drawable again.
  b->singleThread = false;
  rebuild({a, b});
  WdrEntity* c = entity(3);
  c->singleThread = true;
  EXPECT_EQ(rebuild({a, b, c}).second, 2) << "b kept its flag through the plain rebuild";
}

TEST_F(GsWorldDrawRegen, ANodeWithPerViewportLinksCannotBeLinked) {
  WdrEntity* a = entity(1);
  rebuild({a});
  nodeOf(a)->assignFlags(nodeOf(a)->flags() | KvGsNode::kPerViewportNext);
  try {
    rebuild({a});
    FAIL() << "linked";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidIndex);
  }
}

TEST_F(GsWorldDrawRegen, TheUpdatingFormDropsNodesThatRecordedNothing) {
  WdrEntity* kept = entity(1);
  WdrEntity* empty = entity(2);
  empty->empty = true;
  WdrEntity* emptyButAware = entity(3);
  emptyButAware->empty = true;
  emptyButAware->readsExtents = true;
  std::vector<KvGsNode*> index;
  KvGsUpdateSharedData shared(nullptr, &vectorizer_);
  KvGsNodeUpdateContext context(&vectorizer_, shared);
  {
    WorldDrawRegenUpdate draw(context, *model_, &head_, &index);
    EXPECT_TRUE(draw.draw(kept));
    EXPECT_FALSE(draw.draw(empty));
    EXPECT_TRUE(draw.dropped());
    EXPECT_EQ(draw.droppedAwareness(), KvGsBaseVectorizer::kDependsOnRenderMode);
    // Its regeneration read the view's extents too: it may record something in another view.
    EXPECT_TRUE(draw.draw(emptyButAware));
    EXPECT_EQ(draw.count(), 2);
    EXPECT_EQ(draw.awareness(),
              KvGsBaseVectorizer::kDependsOnRenderMode | KvGsBaseVectorizer::kDependsOnViewExtents);
    // The boxes at x = 1 and x = 3.
    EXPECT_EQ(draw.extents().minPoint, KvGePoint3d(1, 0, 0));
    EXPECT_EQ(draw.extents().maxPoint, KvGePoint3d(4, 1, 0));
  }
  EXPECT_EQ(model_->nodeOfDrawable(empty), nullptr);
  EXPECT_EQ(chain(), (std::vector<KvGsNode*>{nodeOf(kept), nodeOf(emptyButAware)}));
  EXPECT_EQ(model_->adoptedNodeCount(), 2);
}

TEST_F(GsWorldDrawRegen, TheUpdatingFormTakesTheHighestLineweightLevelOfItsNodes) {
  const std::vector<WdrEntity*> block = {entity(1), entity(5), entity(2), entity(6)};
  std::vector<KvGsNode*> index;
  KvGsUpdateSharedData shared(nullptr, &vectorizer_);
  KvGsNodeUpdateContext context(&vectorizer_, shared);
  WorldDrawRegenUpdate draw(context, *model_, &head_, &index);
  uint8_t highest = 0;
  for (WdrEntity* e : block) {
    ASSERT_TRUE(draw.draw(e));
    // The level the vectorizer gives the entity: 3, 4, 6, 7 for ids 1, 5, 2, 6.
    const uint8_t level = uint8_t(e->id * 3 % 11);
    EXPECT_EQ(nodeOf(e)->lineweightLevel(), level);
    highest = std::max(highest, level);
    EXPECT_EQ(draw.lineweight(), highest);
  }
  EXPECT_EQ(highest, 7);
  EXPECT_EQ(context.accumulated().lineweight, 7) << "the node updates report it as well";
}

TEST_F(GsWorldDrawRegen, BlockReferencesGetNodesOfTheirOwnKindWhileTheDeviceCachesBlocks) {
  const KvSmartPtr<WdrDevice> device = KvRxObjectImpl<WdrDevice>::createObject();
  const KvSmartPtr<KvGsView> view = device->makeView(nullptr);
  auto* impl = dynamic_cast<KvGsViewImpl*>(view.get());
  ASSERT_NE(impl, nullptr);
  struct Case {
    const char* what;
    bool attached, caches, query;
    uintptr_t id;
    uint32_t attributes;
    int32_t kind;
  };
  const Case cases[] = {
      {"a block reference", true, true, true, 101, 0x5, KvGsBlockReferenceNode::kType},
      {"a multiple insert", true, true, true, 201, 0x5, KvGsMInsertBlockNode::kType},
      {"a plain entity", true, true, true, 1, 0x5, KvGsEntityNode::kType},
      {"a reference not marked as one", true, true, true, 102, 0x1, KvGsEntityNode::kType},
      {"a device that does not cache blocks", true, false, true, 103, 0x5,
       KvGsEntityNode::kType},
      {"a model without a view", false, true, true, 104, 0x5, KvGsEntityNode::kType},
      {"no block-reference extension", true, true, false, 105, 0x5, KvGsEntityNode::kType},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model_ = KvGsBaseModel::createNew();
    head_ = nullptr;
    if (c.attached) model_->attachView(impl);
    device->assignCachesBlocks(c.caches);
    kvgsAssignBlockRefQuery(c.query ? &wdrBlockRefQuery : nullptr);
    WdrEntity* e = entity(c.id);
    e->attributes = c.attributes;
    EXPECT_EQ(rebuild({e}).first, 1);
    ASSERT_NE(nodeOf(e), nullptr);
    EXPECT_EQ(nodeOf(e)->nodeType(), c.kind);
    EXPECT_EQ(chain(), (std::vector<KvGsNode*>{nodeOf(e)}));
  }
  kvgsAssignBlockRefQuery(nullptr);
}

TEST_F(GsWorldDrawRegen, AReferenceNodeTheDrawableNoLongerCallsForIsReplacedByAnEntityNode) {
  const KvSmartPtr<WdrDevice> device = KvRxObjectImpl<WdrDevice>::createObject();
  const KvSmartPtr<KvGsView> view = device->makeView(nullptr);
  model_->attachView(dynamic_cast<KvGsViewImpl*>(view.get()));
  kvgsAssignBlockRefQuery(&wdrBlockRefQuery);
  WdrEntity* reference = entity(101);
  reference->attributes = 0x5;
  WdrEntity* plain = entity(1);
  device->assignCachesBlocks(true);
  rebuild({plain, reference});
  ASSERT_NE(nodeOf(reference), nullptr);
  EXPECT_EQ(nodeOf(reference)->nodeType(), KvGsBlockReferenceNode::kType);
  const int64_t nodes = model_->adoptedNodeCount();
  // Another owner's chain while blocks are no longer cached: the model's node of the reference
  // is of a kind it does not call for any more.
  device->assignCachesBlocks(false);
  KvGsNode* ownHead = nullptr;
  {
    KvGsUpdateSharedData shared(nullptr, &vectorizer_);
    KvGsNodeUpdateContext context(&vectorizer_, shared);
    WorldDrawRegen draw(context, *model_, &ownHead);
    EXPECT_TRUE(draw.draw(reference));
    EXPECT_EQ(draw.count(), 1);
  }
  ASSERT_NE(nodeOf(reference), nullptr);
  EXPECT_EQ(nodeOf(reference)->nodeType(), KvGsEntityNode::kType);
  EXPECT_EQ(ownHead, nodeOf(reference));
  EXPECT_EQ(model_->adoptedNodeCount(), nodes) << "the old node was handed back";
  EXPECT_TRUE(nodeOf(reference)->flags() & KvGsNode::kVisited);
  // A plain entity's node is never replaced, whatever the device does.
  KvGsNode* plainNode = nodeOf(plain);
  device->assignCachesBlocks(true);
  ownHead = nullptr;
  {
    KvGsUpdateSharedData shared(nullptr, &vectorizer_);
    KvGsNodeUpdateContext context(&vectorizer_, shared);
    WorldDrawRegen draw(context, *model_, &ownHead);
    draw.draw(plain);
  }
  EXPECT_EQ(nodeOf(plain), plainNode);
  kvgsAssignBlockRefQuery(nullptr);
}

// The database extension as the test's drawing answers it: by the entity's own flag.
bool wdrDependsOnDatabase(const KvGiDrawable* drawable) {
  const auto* e = dynamic_cast<const WdrEntity*>(drawable);
  return e && e->readsExtents;
}

TEST_F(GsWorldDrawRegen, TheUpdatingFormTakesADatabaseDependenceFromTheDatabaseExtension) {
  struct Case {
    const char* what;
    uintptr_t id;
    bool answer, installed, flagged;
  };
  // Each case is a new chain, so that the node goes through its making again.
  const Case cases[] = {
      {"a stored entity its database answers for", 5, true, true, true},
      {"the same entity no longer answered for", 5, false, true, false},
      {"answered for again", 5, true, true, true},
      {"no database extension", 5, true, false, false},
      {"an entity held by pointer", 0, true, true, false},
  };
  WdrEntity* stored = entity(5);
  WdrEntity* unstored = entity(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WdrEntity* e = c.id ? stored : unstored;
    e->readsExtents = c.answer;
    kvgsAssignDatabaseDependenceQuery(c.installed ? &wdrDependsOnDatabase : nullptr);
    KvGsNode* head = nullptr;
    {
      KvGsUpdateSharedData shared(nullptr, &vectorizer_);
      KvGsNodeUpdateContext context(&vectorizer_, shared);
      WorldDrawRegenUpdate draw(context, *model_, &head, nullptr);
      EXPECT_TRUE(draw.draw(e));
    }
    ASSERT_NE(nodeOf(e), nullptr);
    EXPECT_EQ((nodeOf(e)->flags() & KvGsNode::kDatabaseDependent) != 0, c.flagged);
  }
  kvgsAssignDatabaseDependenceQuery(nullptr);
}

}  // namespace
