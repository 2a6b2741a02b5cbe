#include "KvGsCacheRedirection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeExtents3d.h"
#include "KvGiDrawable.h"
#include "KvGsBaseModel.h"
#include "KvGsNode.h"
#include "KvResult.h"

namespace kvgsredirectiontest {

namespace {

class RedirectionTestDrawable : public KvGiDrawable {
 public:
  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache* node) override { node_ = node; }
  KvGsCache* attachedGsNode() const override { return node_; }

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 0; }
  bool onDrawWorld(KvGiWorldDraw*) const override { return true; }
  void onDrawViewport(KvGiViewportDraw*) const override {}

 private:
  KvGsCache* node_ = nullptr;
};
using RedirectionDrawable = KvStaticRxObject<RedirectionTestDrawable>;

// A model that records the calls a group forwards to it, and answers with values the test sets.
std::vector<std::string> gRedirectionCalls;
class RedirectionRecordingModel : public KvGsBaseModel {
 public:
  std::string label;
  bool lights = false;
  int32_t type = 0;
  void invalidateHint(int32_t hint) override {
    gRedirectionCalls.push_back(label + ":hint" + std::to_string(hint));
  }
  void onModified(KvGiDrawable*, KvDbStub*) override {
    gRedirectionCalls.push_back(label + ":mod");
  }
  void notifyModified(KvGiDrawable*, KvGiDrawable* parent) override {
    gRedirectionCalls.push_back(label + (parent ? ":notifyModUnder" : ":notifyMod"));
  }
  void notifyErased(KvGiDrawable*, KvGiDrawable* parent) override {
    gRedirectionCalls.push_back(label + (parent ? ":notifyEraseUnder" : ":notifyErase"));
  }
  bool lightsInBlocksEnabled() const override { return lights; }
  int32_t renderType() const override { return type; }
  void assignRenderType(int32_t t) override {
    gRedirectionCalls.push_back(label + ":type" + std::to_string(t));
  }
};

class KvGsCacheRedirectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gRedirectionCalls.clear();
    for (auto& m : made_)
      m = KvRxObjectImpl<RedirectionRecordingModel>::createObject();
    // The three models by ascending address: A < B < C.
    std::array<RedirectionRecordingModel*, 3> sorted = {made_[0].get(), made_[1].get(),
                                                        made_[2].get()};
    std::sort(sorted.begin(), sorted.end(), [](auto* x, auto* y) {
      return reinterpret_cast<uintptr_t>(x) < reinterpret_cast<uintptr_t>(y);
    });
    a_ = sorted[0];
    b_ = sorted[1];
    c_ = sorted[2];
    a_->label = "A";
    b_->label = "B";
    c_->label = "C";
    manager_ = KvGsCacheRedirectionManager::createNew();
  }
  KvSmartPtr<KvGsNode> node(RedirectionRecordingModel* m, KvGiDrawable* d = nullptr) {
    KvSmartPtr<KvGsNode> n = m->createNodeOfKind(KvGsBaseModel::kEntityNode, d, false);
    nodes_.push_back(n);
    return n;
  }
  static const KvGsCacheRedirectionNode* redirection(const KvGiDrawable& d) {
    return dynamic_cast<const KvGsCacheRedirectionNode*>(d.attachedGsNode());
  }
  static std::vector<KvGsModel*> groupModels(const KvGsModelRedirectionHandler* g) {
    std::vector<KvGsModel*> models;
    for (int32_t i = 0; g && i < g->modelCount(); ++i)
      models.push_back(g->modelAt(i));
    return models;
  }
  std::vector<KvGsModel*> models(std::initializer_list<RedirectionRecordingModel*> list) {
    return std::vector<KvGsModel*>(list.begin(), list.end());
  }

  std::array<KvSmartPtr<RedirectionRecordingModel>, 3> made_;
  RedirectionRecordingModel* a_ = nullptr;
  RedirectionRecordingModel* b_ = nullptr;
  RedirectionRecordingModel* c_ = nullptr;
  std::vector<KvSmartPtr<KvGsNode>> nodes_;
  KvSmartPtr<KvGsCacheRedirectionManager> manager_;
};

TEST_F(KvGsCacheRedirectionTest, GroupsAreFormedReplacedSharedAndDissolved) {
  RedirectionDrawable d1, d2;
  KvGsCacheRedirectionManager& m = *manager_;
  const auto nA = node(a_), nB = node(b_), nC = node(c_), nA2 = node(a_);

  m.attachCache(&d1, nB.get());
  EXPECT_EQ(d1.attachedGsNode(), nB.get()) << "one model: its node itself";
  EXPECT_EQ(m.groupCount(), 0);

  m.attachCache(&d1, nA.get());
  const KvGsCacheRedirectionNode* r1 = redirection(d1);
  ASSERT_NE(r1, nullptr);
  EXPECT_EQ(groupModels(r1->owningModel()), models({a_, b_})) << "models by address";
  EXPECT_EQ(r1->cacheAt(0), nB.get()) << "caches in the order they came";
  EXPECT_EQ(r1->cacheAt(1), nA.get());
  EXPECT_EQ(kvgsCacheOwningModel(r1), r1->owningModel());
  EXPECT_EQ(m.cacheForModel(&d1, a_), nA.get());
  EXPECT_EQ(m.cacheForModel(&d1, b_), nB.get());
  EXPECT_EQ(m.cacheForModel(&d1, c_), nullptr);
  EXPECT_EQ(m.groupCount(), 1);

  m.attachCache(&d1, nA2.get());
  EXPECT_EQ(redirection(d1), r1) << "a second node of A replaces A's entry in place";
  EXPECT_EQ(m.cacheForModel(&d1, a_), nA2.get());

  m.attachCache(&d1, nC.get());
  const KvGsModelRedirectionHandler* abc = redirection(d1)->owningModel();
  EXPECT_EQ(groupModels(abc), models({a_, b_, c_}));
  EXPECT_EQ(m.groupCount(), 1) << "A, B left the set with its last node";
  EXPECT_EQ(abc->useCount(), 1);

  // Another drawable of the same three models, attached in another order, shares the group.
  const auto mC = node(c_), mA = node(a_), mB = node(b_);
  m.attachCache(&d2, mC.get());
  m.attachCache(&d2, mA.get());
  m.attachCache(&d2, mB.get());
  EXPECT_EQ(redirection(d2)->owningModel(), abc);
  EXPECT_EQ(abc->useCount(), 2);
  EXPECT_EQ(m.groupCount(), 1) << "A, C, formed on the way, went when B joined";

  m.detachModelCache(&d1, b_);
  EXPECT_EQ(groupModels(redirection(d1)->owningModel()), models({a_, c_}));
  EXPECT_EQ(m.cacheForModel(&d1, a_), nA2.get());
  EXPECT_EQ(m.cacheForModel(&d1, c_), nC.get());
  EXPECT_EQ(m.cacheForModel(&d1, b_), nullptr);
  EXPECT_EQ(abc->useCount(), 1);

  m.detachModelCache(&d1, b_);  // not a model of the drawable: nothing changes
  EXPECT_EQ(groupModels(redirection(d1)->owningModel()), models({a_, c_}));

  m.detachModelCache(&d1, c_);
  EXPECT_EQ(d1.attachedGsNode(), nA2.get()) << "two entries: the other model's node itself";
  m.detachModelCache(&d1, a_);
  EXPECT_EQ(d1.attachedGsNode(), nullptr);

  for (RedirectionRecordingModel* model : {b_, a_, c_})
    m.detachModelCache(&d2, model);
  EXPECT_EQ(d2.attachedGsNode(), nullptr);
  EXPECT_EQ(m.groupCount(), 0) << "every group dissolved with its last node";
}

TEST_F(KvGsCacheRedirectionTest, GroupOrderIsByModelCountThenAddress) {
  RedirectionDrawable dAB, dBC, dABC;
  KvGsCacheRedirectionManager& m = *manager_;
  for (auto* model : {c_, b_})
    m.attachCache(&dBC, node(model).get());
  for (auto* model : {b_, c_, a_})
    m.attachCache(&dABC, node(model).get());
  for (auto* model : {b_, a_})
    m.attachCache(&dAB, node(model).get());
  ASSERT_EQ(m.groupCount(), 3);
  EXPECT_EQ(groupModels(m.groupAt(0)), models({a_, b_}));
  EXPECT_EQ(groupModels(m.groupAt(1)), models({b_, c_}));
  EXPECT_EQ(groupModels(m.groupAt(2)), models({a_, b_, c_}));
  EXPECT_EQ(m.groupAt(3), nullptr);
  for (auto* d : {&dAB, &dBC, &dABC})
    for (auto* model : {a_, b_, c_})
      m.detachModelCache(d, model);
  EXPECT_EQ(m.groupCount(), 0);
}

TEST_F(KvGsCacheRedirectionTest, TheGroupForwardsToEveryModelByAddressAndORsSwitches) {
  RedirectionDrawable d;
  for (auto* model : {c_, a_, b_})
    manager_->attachCache(&d, node(model).get());
  KvGsModel* group = redirection(d)->owningModel();

  group->invalidateHint(3);
  group->onModified(&d, nullptr);
  group->assignRenderType(4);
  EXPECT_EQ(gRedirectionCalls,
            (std::vector<std::string>{"A:hint3", "B:hint3", "C:hint3", "A:mod", "B:mod", "C:mod",
                                      "A:type4", "B:type4", "C:type4"}));

  // A parent drawable (a transient container, say) reaches every model as it was given.
  gRedirectionCalls.clear();
  RedirectionDrawable parent;
  group->notifyModified(&d, &parent);
  group->notifyErased(&d, &parent);
  EXPECT_EQ(gRedirectionCalls,
            (std::vector<std::string>{"A:notifyModUnder", "B:notifyModUnder", "C:notifyModUnder",
                                      "A:notifyEraseUnder", "B:notifyEraseUnder",
                                      "C:notifyEraseUnder"}));

  a_->type = 2;
  b_->type = 5;
  c_->type = 7;
  EXPECT_EQ(group->renderType(), 2) << "the lowest-addressed model answers";

  struct Row {
    bool a, b, c, any;
  };
  for (const Row& row : {Row{false, false, false, false}, Row{true, false, false, true},
                         Row{false, false, true, true}, Row{true, true, true, true}}) {
    a_->lights = row.a;
    b_->lights = row.b;
    c_->lights = row.c;
    EXPECT_EQ(group->lightsInBlocksEnabled(), row.any) << row.a << row.b << row.c;
  }
  for (auto* model : {a_, b_, c_})
    manager_->detachModelCache(&d, model);
}

TEST_F(KvGsCacheRedirectionTest, ExtentsAreTheUnionOfTheWellFormedBoxes) {
  RedirectionDrawable d;
  const auto nA = node(a_), nB = node(b_), nC = node(c_);
  for (const auto& n : {nA, nB, nC})
    manager_->attachCache(&d, n.get());
  const KvGsCacheRedirectionNode* r = redirection(d);
  ASSERT_NE(r, nullptr);

  const KvGeExtents3d untouched({7, 7, 7}, {8, 8, 8});
  KvGeExtents3d out = untouched;
  EXPECT_FALSE(r->cachedExtents(out)) << "no cache has extents";
  EXPECT_TRUE(out.isEqualTo(untouched));

  nA->assignExtents(KvGeExtents3d({0, 0, 0}, {1, 2, 3}));
  nB->assignExtents(KvGeExtents3d({5, 5, 5}, {4, 6, 6}));  // x reversed: not well formed
  nC->assignExtents(KvGeExtents3d({-1, 1, 1}, {0.5, 1.5, 4}));
  out = KvGeExtents3d();
  EXPECT_TRUE(r->cachedExtents(out));
  // Each axis of the union: the smaller minimum and the larger maximum of A and C alone.
  EXPECT_TRUE(
      out.isEqualTo(KvGeExtents3d({std::min(0.0, -1.0), std::min(0.0, 1.0), std::min(0.0, 1.0)},
                                  {std::max(1.0, 0.5), std::max(2.0, 1.5), 4.0})));
  for (auto* model : {a_, b_, c_})
    manager_->detachModelCache(&d, model);
}

TEST_F(KvGsCacheRedirectionTest, ADrawableGoneTellsEveryCacheAndDissolvesItsGroup) {
  RedirectionDrawable d;
  const auto nA = node(a_, &d), nB = node(b_, &d);
  manager_->attachCache(&d, nA.get());
  manager_->attachCache(&d, nB.get());
  KvGsCache* held = d.attachedGsNode();
  ASSERT_NE(redirection(d), nullptr);
  kvgsCacheDrawableGone(held);
  EXPECT_EQ(nA->drawable(), nullptr);
  EXPECT_EQ(nB->drawable(), nullptr);
  EXPECT_EQ(manager_->groupCount(), 0);
}

TEST_F(KvGsCacheRedirectionTest, ModelsStoreAndFindTheirNodesThroughTheProcessManager) {
  RedirectionDrawable d;
  const auto nA = node(a_), nB = node(b_);
  // Without a manager the drawable holds the last node stored.
  ASSERT_EQ(redirectionManager(), nullptr);
  a_->storeNodeInDrawable(&d, nA.get());
  EXPECT_EQ(b_->nodeOfDrawable(&d), nullptr);
  EXPECT_EQ(a_->nodeOfDrawable(&d), nA.get());
  b_->storeNodeInDrawable(&d, nullptr);
  EXPECT_EQ(d.attachedGsNode(), nA.get()) << "B removes only its own node";
  a_->storeNodeInDrawable(&d, nullptr);
  EXPECT_EQ(d.attachedGsNode(), nullptr);

  try {
    acquireRedirectionManager();
    FAIL() << "made without its class";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotInitializedYet);
  }
  KvGsCacheRedirectionManager::registerClass();
  KvGsCacheRedirectionManager* shared = acquireRedirectionManager();
  EXPECT_EQ(acquireRedirectionManager(), shared);
  EXPECT_EQ(shared->userCount(), 2);
  releaseRedirectionManager();
  EXPECT_EQ(redirectionManager(), shared);

  a_->storeNodeInDrawable(&d, nA.get());
  b_->storeNodeInDrawable(&d, nB.get());
  EXPECT_EQ(a_->nodeOfDrawable(&d), nA.get());
  EXPECT_EQ(b_->nodeOfDrawable(&d), nB.get());
  EXPECT_EQ(c_->nodeOfDrawable(&d), nullptr);
  a_->storeNodeInDrawable(&d, nullptr);
  EXPECT_EQ(d.attachedGsNode(), nB.get());
  b_->storeNodeInDrawable(&d, nullptr);

  releaseRedirectionManager();
  EXPECT_EQ(redirectionManager(), nullptr);
  KvGsCacheRedirectionManager::unregisterClass();
}

}  // namespace

}  // namespace kvgsredirectiontest
