#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvArray.h"
#include "KvGiFastExtCalc.h"
#include "KvGiTransientDrawableContainer.h"
#include "KvGsBaseModel.h"
#include "KvGsBaseVectorizeDevice.h"
#include "KvGsNode.h"
#include "KvGsTransientManagerImpl.h"
#include "KvGsViewWrapperMinimalImpl.h"

namespace {

// Every receiver writes what it was told into one log, so tests check the order of effects.
struct TmEventLog {
  std::vector<std::string> events;
  int count(const std::string& event) const {
    int n = 0;
    for (const auto& e : events)
      n += e == event;
    return n;
  }
};

std::string tmName(const void* p, const TmEventLog* names);

class TmDrawable : public KvGiDrawable {
 public:
  static KvSmartPtr<TmDrawable> make(std::string name, TmEventLog* log) {
    auto d = KvRxObjectImpl<TmDrawable>::createObject();
    d->name_ = std::move(name);
    d->log_ = log;
    return d;
  }
  bool isStored() const override { return false; }
  KvGiObjectId storedId() const override { return nullptr; }
  void attachGsNode(KvGsCache* node) override { node_ = node; }
  KvGsCache* attachedGsNode() const override { return node_; }
  const std::string& name() const { return name_; }

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 0; }
  bool onDrawWorld(KvGiWorldDraw*) const override {
    log_->events.push_back("draw " + name_);
    return true;
  }
  void onDrawViewport(KvGiViewportDraw*) const override {}

 private:
  std::string name_;
  TmEventLog* log_ = nullptr;
  KvGsCache* node_ = nullptr;
};

class TmModel : public KvGsBaseModel {
 public:
  static KvSmartPtr<TmModel> make(TmEventLog* log) {
    auto m = KvRxObjectImpl<TmModel>::createObject();
    m->log_ = log;
    return m;
  }
  void notifyModified(KvGiDrawable* modified, KvGiDrawable* parent) override {
    log_->events.push_back("modified " + label(modified) + (parent ? " in " + label(parent) : ""));
  }
  void notifyErased(KvGiDrawable* erased, KvGiDrawable* parent) override {
    log_->events.push_back("erased " + label(erased) + (parent ? " in " + label(parent) : ""));
  }
  static std::string label(KvGiDrawable* d) {
    if (auto* t = dynamic_cast<TmDrawable*>(d)) return t->name();
    return dynamic_cast<KvGiTransientDrawableContainer*>(d) ? "container" : "?";
  }

 private:
  TmEventLog* log_ = nullptr;
};

class TmView : public KvGsViewWrapperMinimalImpl {
 public:
  static KvSmartPtr<TmView> make(std::string name, int32_t viewportId, TmEventLog* log) {
    auto v = KvRxObjectImpl<TmView>::createObject(nullptr);
    v->name_ = std::move(name);
    v->log_ = log;
    KvGsClientViewInfo info;
    info.viewportId = viewportId;
    v->assignClientViewInfo(info);
    return v;
  }
  bool addDrawable(KvGiDrawable* drawable, KvGsModel* model) override {
    roots.push_back(drawable);
    log_->events.push_back("add " + name_ + (model ? " with model" : " no model"));
    return true;
  }
  bool eraseDrawable(KvGiDrawable* drawable, KvGsModel*) override {
    std::erase(roots, drawable);
    log_->events.push_back("erase " + name_);
    return true;
  }
  void invalidateAll() override { log_->events.push_back("invalidate " + name_); }
  std::vector<KvGiDrawable*> roots;

 protected:
  using KvGsViewWrapperMinimalImpl::KvGsViewWrapperMinimalImpl;
  template <class T>
  friend class KvRxObjectImpl;

 private:
  std::string name_;
  TmEventLog* log_ = nullptr;
};

class TmDevice : public KvGsBaseVectorizeDevice {
 public:
  static KvSmartPtr<TmDevice> make(TmEventLog* log, bool givesModels = true) {
    auto d = KvRxObjectImpl<TmDevice>::createObject();
    d->log_ = log;
    d->givesModels_ = givesModels;
    return d;
  }
  KvSmartPtr<KvGsModel> makeModel() override {
    log_->events.push_back("makeModel");
    if (!givesModels_) return nullptr;
    auto model = TmModel::make(log_);
    models.push_back(model);
    return model;
  }
  std::vector<KvSmartPtr<TmModel>> models;

 private:
  TmEventLog* log_ = nullptr;
  bool givesModels_ = true;
};

// Installs the manager factory for the devices a test makes.
class TransientManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KvGsBaseVectorizeDevice::assignTransientManagerFactory(&KvGsTransientManagerImpl::createFor);
  }
  void TearDown() override {
    views.clear();
    device = nullptr;
    KvGsBaseVectorizeDevice::assignTransientManagerFactory(nullptr);
  }
  // Views named v0, v1, ... with the given viewport ids.
  void makeDevice(std::vector<int32_t> viewportIds, bool givesModels = true) {
    device = TmDevice::make(&log, givesModels);
    for (size_t i = 0; i < viewportIds.size(); ++i) {
      views.push_back(TmView::make("v" + std::to_string(i), viewportIds[i], &log));
      device->appendView(views.back().get());
    }
  }
  KvGsTransientManagerImpl& manager() {
    auto* m = dynamic_cast<KvGsTransientManagerImpl*>(device->transientManager());
    EXPECT_NE(m, nullptr);
    return *m;
  }
  static KvArray<uint32_t> ids(std::initializer_list<uint32_t> list) {
    KvArray<uint32_t> a;
    for (uint32_t v : list)
      a.pushBack(v);
    return a;
  }
  // The names of the drawables a container holds, group by group in drawing order.
  static std::vector<std::string> held(const KvGiTransientDrawableContainer* c) {
    std::vector<std::string> out;
    if (!c) return out;
    for (const auto& [key, members] : c->groups())
      for (const auto& d : members)
        out.push_back(std::to_string(static_cast<int32_t>(key)) + ":" + TmModel::label(d.get()));
    return out;
  }

  TmEventLog log;
  KvSmartPtr<TmDevice> device;
  std::vector<KvSmartPtr<TmView>> views;
};

TEST_F(TransientManagerTest, RejectsNullDrawableAndModesOutOfRange) {
  makeDevice({1});
  auto d = TmDrawable::make("a", &log);
  int32_t order = 3;
  struct Row {
    int32_t mode;
    bool accepted;
  };
  for (const Row& row : {Row{-1, false}, Row{6, false}, Row{0, true}, Row{5, true}}) {
    SCOPED_TRACE(row.mode);
    EXPECT_EQ(manager().placeTransient(d.get(), row.mode, 0, ids({1})), row.accepted);
    EXPECT_EQ(manager().removeTransientGroup(row.mode, 0, ids({1})), row.accepted);
    EXPECT_EQ(manager().findFreeOrder(row.mode, order, ids({1})), row.accepted ? 1 : 0);
  }
  EXPECT_FALSE(manager().placeTransient(nullptr, 0, 0, ids({1})));
  EXPECT_FALSE(manager().removeTransient(nullptr, ids({1})));
  EXPECT_EQ(order, 3);
}

TEST_F(TransientManagerTest, RenderTypeOfEachMode) {
  const int32_t expected[] = {0, 1, 2, 3, 5, 6};
  for (int32_t mode = 0; mode < 6; ++mode) {
    SCOPED_TRACE(mode);
    log.events.clear();
    makeDevice({1});
    auto d = TmDrawable::make("a", &log);
    ASSERT_TRUE(manager().placeTransient(d.get(), mode, 0, ids({1})));
    ASSERT_EQ(device->models.size(), 1u);
    EXPECT_EQ(device->models[0]->renderType(), expected[mode]);
    EXPECT_EQ(manager().modelOfMode(mode), device->models[0].get());
    views.clear();
  }
}

TEST_F(TransientManagerTest, EmptyListPlacesIntoEveryViewportOnceAndTheLastViewWithTheId) {
  makeDevice({1, 2, -1, 2});
  auto d = TmDrawable::make("a", &log);
  ASSERT_TRUE(manager().placeTransient(d.get(), 0, 0, KvArray<uint32_t>()));
  EXPECT_EQ(log.count("makeModel"), 1);
  EXPECT_EQ(views[0]->roots.size(), 1u);
  EXPECT_TRUE(views[1]->roots.empty());
  EXPECT_TRUE(views[2]->roots.empty());
  ASSERT_EQ(views[3]->roots.size(), 1u);
  EXPECT_EQ(views[3]->roots[0], manager().containerOf(0, 2));
  EXPECT_EQ(held(manager().containerOf(0, 1)), std::vector<std::string>{"0:a"});
  EXPECT_EQ(held(manager().containerOf(0, 2)), std::vector<std::string>{"0:a"});
  EXPECT_EQ(manager().containerOf(0, 0xFFFFFFFFu), nullptr);
}

TEST_F(TransientManagerTest, SamePlacementTwiceAddsNothingAnotherOrderDrawsTwice) {
  makeDevice({1});
  auto d = TmDrawable::make("a", &log);
  ASSERT_TRUE(manager().placeTransient(d.get(), 0, 0, ids({1})));
  ASSERT_TRUE(manager().placeTransient(d.get(), 0, 0, ids({1, 1})));
  EXPECT_EQ(held(manager().containerOf(0, 1)), std::vector<std::string>{"0:a"});
  ASSERT_TRUE(manager().placeTransient(d.get(), 0, 4, ids({1})));
  EXPECT_EQ(held(manager().containerOf(0, 1)), (std::vector<std::string>{"0:a", "4:a"}));
  EXPECT_EQ(views[0]->roots.size(), 1u);
  log.events.clear();
  KvGiFastExtCalc calc;
  calc.drawDrawable(manager().containerOf(0, 1));
  EXPECT_EQ(log.count("draw a"), 2);
}

TEST_F(TransientManagerTest, UnknownViewportKeepsAnEmptyRecordAndMakesNoModel) {
  makeDevice({1});
  auto d = TmDrawable::make("a", &log);
  const int32_t before = d->referenceCount();
  EXPECT_TRUE(manager().placeTransient(d.get(), 2, 0, ids({9})));
  EXPECT_EQ(log.count("makeModel"), 0);
  EXPECT_EQ(manager().transientCount(), 1);
  EXPECT_EQ(d->referenceCount(), before + 1);
  EXPECT_TRUE(manager().removeTransient(d.get(), ids({9})));
  EXPECT_EQ(manager().transientCount(), 0);
  EXPECT_EQ(d->referenceCount(), before);
}

TEST_F(TransientManagerTest, LastRemovalInAModeReleasesModelAndErasesContainers) {
  makeDevice({1, 2});
  auto d = TmDrawable::make("a", &log);
  ASSERT_TRUE(manager().placeTransient(d.get(), 4, 0, ids({1, 2})));
  ASSERT_EQ(device->models.size(), 1u);
  KvGsModel* model = device->models[0].get();
  EXPECT_EQ(model->renderType(), 5);
  // The model caches the containers as container nodes, as a real one would.
  auto* base = dynamic_cast<KvGsBaseModel*>(model);
  std::vector<KvSmartPtr<KvGsNode>> nodes;
  for (uint32_t id : {1u, 2u}) {
    KvGiTransientDrawableContainer* c = manager().containerOf(4, id);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->applyTraits(nullptr), 2u);
    nodes.push_back(base->createNodeOfKind(KvGsBaseModel::kContainerNode, c, false));
    c->attachGsNode(nodes.back().get());
  }
  device->models.clear();  // only the manager holds the model now
  const int32_t held = model->referenceCount();
  EXPECT_EQ(held, 1);
  log.events.clear();
  model->addReference();  // kept to read after release
  ASSERT_TRUE(manager().removeTransient(d.get(), KvArray<uint32_t>()));
  EXPECT_EQ(log.events, (std::vector<std::string>{"erase v1", "erased container", "erase v0",
                                                  "erased container"}));
  EXPECT_EQ(manager().modelOfMode(4), nullptr);
  EXPECT_EQ(model->referenceCount(), 1);
  model->release();
  EXPECT_TRUE(views[0]->roots.empty());
  EXPECT_TRUE(views[1]->roots.empty());
  EXPECT_EQ(manager().transientCount(), 0);
}

TEST_F(TransientManagerTest, RemovingFromOneViewportKeepsTheOtherAndTheModel) {
  makeDevice({1, 2});
  auto d = TmDrawable::make("a", &log);
  ASSERT_TRUE(manager().placeTransient(d.get(), 1, 0, ids({1, 2})));
  ASSERT_TRUE(manager().removeTransient(d.get(), ids({1})));
  EXPECT_EQ(manager().containerOf(1, 1), nullptr);
  EXPECT_TRUE(views[0]->roots.empty());
  EXPECT_EQ(held(manager().containerOf(1, 2)), std::vector<std::string>{"0:a"});
  EXPECT_NE(manager().modelOfMode(1), nullptr);
  EXPECT_EQ(manager().transientCount(), 1);
  // The placement left is the one in viewport 2: removing it from 1 again changes nothing.
  ASSERT_TRUE(manager().removeTransient(d.get(), ids({1})));
  EXPECT_EQ(manager().transientCount(), 1);
  ASSERT_TRUE(manager().removeTransient(d.get(), ids({2})));
  EXPECT_EQ(manager().transientCount(), 0);
  EXPECT_EQ(manager().modelOfMode(1), nullptr);
}

TEST_F(TransientManagerTest, ContainerDrawsGroupsInUnsignedOrder) {
  makeDevice({1});
  struct Row {
    const char* name;
    int32_t order;
  };
  std::vector<KvSmartPtr<TmDrawable>> drawables;
  for (const Row& row :
       {Row{"minus1", -1}, Row{"seven", 7}, Row{"zero", 0}, Row{"one", 1}, Row{"zero2", 0}}) {
    drawables.push_back(TmDrawable::make(row.name, &log));
    ASSERT_TRUE(manager().placeTransient(drawables.back().get(), 3, row.order, ids({1})));
  }
  log.events.clear();
  KvGiFastExtCalc calc;
  calc.drawDrawable(manager().containerOf(3, 1));
  EXPECT_EQ(log.events, (std::vector<std::string>{"draw zero", "draw zero2", "draw one",
                                                  "draw seven", "draw minus1"}));
}

TEST_F(TransientManagerTest, FindFreeOrderAcrossViewports) {
  makeDevice({10, 20, 30});
  std::vector<KvSmartPtr<TmDrawable>> drawables;
  auto place = [&](uint32_t viewport, int32_t order) {
    drawables.push_back(TmDrawable::make("d", &log));
    ASSERT_TRUE(manager().placeTransient(drawables.back().get(), 0, order, ids({viewport})));
  };
  for (int32_t o : {0, 1, 3})
    place(10, o);
  place(20, 2);
  place(30, 0);
  place(30, 4);
  struct Row {
    int32_t order;
    std::vector<uint32_t> viewports;
    int32_t result;
    int32_t orderAfter;
  };
  const Row rows[] = {
      {3, {10, 20}, 2, 4},      // 0, 1, 3 and 2 used: 4 is the first free
      {5, {10, 20}, 1, 5},      // free as it is
      {3, {10}, 2, 2},          // viewport 20 not listed: 2 is free
      {0, {10, 20, 30}, 2, 5},  // 4 used in 30 too
      {0, {40}, 1, 0},          // a viewport without records uses nothing
      {2, {}, 2, 5},            // every viewport of the device
  };
  for (const Row& row : rows) {
    KvArray<uint32_t> list;
    for (uint32_t v : row.viewports)
      list.pushBack(v);
    int32_t order = row.order;
    SCOPED_TRACE(row.order);
    EXPECT_EQ(manager().findFreeOrder(0, order, list), row.result);
    EXPECT_EQ(order, row.orderAfter);
    // Another mode has no groups at all.
    order = row.order;
    EXPECT_EQ(manager().findFreeOrder(1, order, list), 1);
  }
}

TEST_F(TransientManagerTest, RemoveGroupOnlyInListedViewports) {
  makeDevice({1, 2});
  auto a = TmDrawable::make("a", &log);
  auto b = TmDrawable::make("b", &log);
  ASSERT_TRUE(manager().placeTransient(a.get(), 0, 5, ids({1, 2})));
  ASSERT_TRUE(manager().placeTransient(b.get(), 0, 5, ids({1})));
  ASSERT_TRUE(manager().placeTransient(b.get(), 0, 6, ids({1})));
  ASSERT_TRUE(manager().removeTransientGroup(0, 5, ids({1})));
  EXPECT_EQ(held(manager().containerOf(0, 1)), (std::vector<std::string>{"6:b"}));
  EXPECT_EQ(held(manager().containerOf(0, 2)), (std::vector<std::string>{"5:a"}));
  EXPECT_EQ(manager().transientCount(), 2);
  // b's group 6 in viewport 1 is its last placement; a still lives in viewport 2.
  ASSERT_TRUE(manager().removeTransientGroup(0, 6, ids({1})));
  EXPECT_EQ(manager().containerOf(0, 1), nullptr);
  EXPECT_TRUE(views[0]->roots.empty());
  EXPECT_EQ(manager().transientCount(), 1);
  EXPECT_NE(manager().modelOfMode(0), nullptr);
  ASSERT_TRUE(manager().removeTransient(a.get(), ids({2})));
  EXPECT_EQ(manager().modelOfMode(0), nullptr);
}

TEST_F(TransientManagerTest, RefreshWithoutModelInvalidatesEachViewOnce) {
  makeDevice({1, 2, 3}, /*givesModels=*/false);
  auto d = TmDrawable::make("a", &log);
  ASSERT_TRUE(manager().placeTransient(d.get(), 0, 0, ids({2, 1})));
  ASSERT_TRUE(manager().placeTransient(d.get(), 0, 1, ids({2, 1})));
  ASSERT_TRUE(manager().placeTransient(d.get(), 2, 0, ids({1})));
  // Each placement asked again, since the device gave none.
  EXPECT_EQ(log.count("makeModel"), 5);
  EXPECT_EQ(log.count("add v0 no model"), 2);
  log.events.clear();
  manager().refreshTransient(d.get(), KvArray<uint32_t>());
  EXPECT_EQ(log.events, (std::vector<std::string>{"invalidate v0", "invalidate v1"}));
  log.events.clear();
  manager().refreshTransient(d.get(), ids({2, 3}));
  EXPECT_EQ(log.events, (std::vector<std::string>{"invalidate v1"}));
}

TEST_F(TransientManagerTest, RefreshWithModelNotifiesThroughTheContainerNode) {
  makeDevice({1});
  auto parent = TmDrawable::make("parent", &log);
  ASSERT_TRUE(manager().placeTransient(parent.get(), 0, 0, ids({1})));
  KvGiTransientDrawableContainer* c = manager().containerOf(0, 1);
  auto node = device->models[0]->createNodeOfKind(KvGsBaseModel::kContainerNode, c, false);
  c->attachGsNode(node.get());
  log.events.clear();
  auto child = TmDrawable::make("child", &log);
  EXPECT_TRUE(manager().placeChildTransient(child.get(), parent.get()));
  EXPECT_TRUE(manager().removeChildTransient(child.get(), parent.get()));
  EXPECT_EQ(log.events, (std::vector<std::string>{"modified parent in container",
                                                  "modified parent in container"}));
  c->attachGsNode(nullptr);
}

TEST_F(TransientManagerTest, ContainerTellsItsNodeOfChildren) {
  makeDevice({1});
  auto a = TmDrawable::make("a", &log);
  auto b = TmDrawable::make("b", &log);
  ASSERT_TRUE(manager().placeTransient(a.get(), 0, 0, ids({1})));
  KvGiTransientDrawableContainer* c = manager().containerOf(0, 1);
  auto* model = device->models[0].get();
  auto node = model->createNodeOfKind(KvGsBaseModel::kContainerNode, c, false);
  c->attachGsNode(node.get());
  auto* containerNode = dynamic_cast<KvGsContainerNode*>(node.get());
  ASSERT_NE(containerNode, nullptr);
  ASSERT_TRUE(manager().placeTransient(b.get(), 0, 2, ids({1})));
  ASSERT_TRUE(manager().placeTransient(a.get(), 0, 2, ids({1})));
  EXPECT_EQ(containerNode->childDrawables(), (std::vector<KvGiDrawable*>{b.get(), a.get()}));
  auto bNode = model->createNodeOfKind(KvGsBaseModel::kEntityNode, b.get(), false);
  b->attachGsNode(bNode.get());
  log.events.clear();
  ASSERT_TRUE(manager().removeTransient(b.get(), ids({1})));
  EXPECT_EQ(containerNode->childDrawables(), (std::vector<KvGiDrawable*>{a.get()}));
  EXPECT_EQ(log.events, (std::vector<std::string>{"modified container"}));
  // Clearing a group detaches the nodes of its drawables and notifies once.
  auto aNode = model->createNodeOfKind(KvGsBaseModel::kEntityNode, a.get(), false);
  a->attachGsNode(aNode.get());
  log.events.clear();
  ASSERT_TRUE(manager().removeTransientGroup(0, 2, ids({1})));
  EXPECT_TRUE(containerNode->childDrawables().empty());
  EXPECT_EQ(log.events, (std::vector<std::string>{"modified container"}));
  a->attachGsNode(nullptr);
  b->attachGsNode(nullptr);
  c->attachGsNode(nullptr);
}

TEST_F(TransientManagerTest, ManagerGoingAwayTakesItsContainersOutOfTheViews) {
  struct Row {
    const char* how;
  };
  for (const Row& row : {Row{"replaced"}, Row{"device destroyed"}, Row{"client kept it"}}) {
    SCOPED_TRACE(row.how);
    views.clear();
    log.events.clear();
    makeDevice({1, 2});
    auto d = TmDrawable::make("a", &log);
    ASSERT_TRUE(manager().placeTransient(d.get(), 0, 0, ids({1, 2})));
    ASSERT_TRUE(manager().placeTransient(d.get(), 5, 0, ids({2})));
    const std::string how = row.how;
    KvSmartPtr<KvGiTransientManager> kept;
    if (how == "replaced") {
      device->assignTransientManager(KvGsTransientManagerImpl::createFor(device.get()).get());
    } else {
      if (how == "client kept it") kept = device->transientManager();
      device = nullptr;
    }
    EXPECT_EQ(log.count("erase v0"), 1);
    EXPECT_EQ(log.count("erase v1"), 2);
    for (const auto& view : views)
      EXPECT_TRUE(view->roots.empty());
    if (kept) {
      // Without its device the manager shows nothing new.
      EXPECT_TRUE(kept->placeTransient(d.get(), 0, 0, KvArray<uint32_t>()));
      EXPECT_EQ(dynamic_cast<KvGsTransientManagerImpl*>(kept.get())->containerOf(0, 1), nullptr);
    }
  }
}

TEST_F(TransientManagerTest, ExtensionReachesOnlyVectorizingDevices) {
  makeDevice({1});
  const KvGiTransientManagerPE& pe = KvGsTransientManagerPEImpl::instance();
  EXPECT_EQ(pe.transientManagerOf(device.get()), device->transientManager());
  EXPECT_NE(pe.transientManagerOf(device.get()), nullptr);
  auto other = KvGsDeviceWrapperMinimalImpl::createNew();
  EXPECT_EQ(pe.transientManagerOf(other.get()), nullptr);
  EXPECT_EQ(pe.transientManagerOf(nullptr), nullptr);
  auto replacement = KvGsTransientManagerImpl::createFor(device.get());
  const int32_t before = replacement->referenceCount();
  pe.assignTransientManager(device.get(), replacement.get());
  EXPECT_EQ(device->transientManager(), replacement.get());
  EXPECT_EQ(replacement->referenceCount(), before + 1);
  pe.assignTransientManager(other.get(), nullptr);  // nothing to replace there
  EXPECT_EQ(device->transientManager(), replacement.get());
}

}  // namespace
