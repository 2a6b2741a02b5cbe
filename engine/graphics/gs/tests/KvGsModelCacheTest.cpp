#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGsDeviceWrapperMinimalImpl.h"
#include "KvGsModelCache.h"
#include "KvRxRuntime.h"
#include "KvTestSupport.h"

namespace kvgsmodelcachetest {

namespace {

// A model that writes down what reaches it.
class RecordingModel : public KvGsModel {
 public:
  explicit RecordingModel(int32_t kind) : kind(kind) {}
  void bindOpenDrawableFn(OpenDrawableFn f) override { open = f; }
  void onAdded(KvGiDrawable*, KvGiObjectId parent) override { note("added", parent); }
  void onModified(KvGiDrawable*, KvGiObjectId parent) override { note("modified", parent); }
  void onErased(KvGiDrawable*, KvGiObjectId parent) override { note("erased", parent); }
  void onUnerased(KvGiDrawable*, KvGiObjectId parent) override { note("unerased", parent); }
  void invalidateHint(int32_t) override { calls.push_back("invalidate"); }
  void assignRenderType(int32_t type) override { renderType_ = type; }
  int32_t renderType() const override { return renderType_; }
  void enableLightsInBlocks(bool on) override { lights = on; }
  bool lightsInBlocksEnabled() const override { return lights; }
  void note(const char* what, KvGiObjectId parent) {
    calls.push_back(std::string(what) + (parent ? " under parent" : ""));
  }

  int32_t kind;
  OpenDrawableFn open = nullptr;
  std::vector<std::string> calls;
  int32_t renderType_ = 0;
  bool lights = false;
};

// A device that makes models of its kind and accepts only those; kind 0 makes none.
class ModelDevice : public KvGsDeviceWrapperMinimalImpl {
 public:
  explicit ModelDevice(int32_t kind) : KvGsDeviceWrapperMinimalImpl(nullptr), kind_(kind) {}
  KvSmartPtr<KvGsModel> makeModel() override {
    if (kind_ == 0) return KvSmartPtr<KvGsModel>();
    ++made;
    return KvRxObjectImpl<RecordingModel>::createObject(kind_);
  }
  bool acceptsModel(const KvGsModel* model) const override {
    const auto* recording = dynamic_cast<const RecordingModel*>(model);
    return recording && recording->kind == kind_;
  }
  int made = 0;

 private:
  int32_t kind_;
};

// Stands for the database the cache hangs on.
class FakeDatabase : public KvGiDrawable {
 public:
  bool isStored() const override { return true; }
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

KvSmartPtr<KvGiDrawable> openNothing(KvGiObjectId) { return KvSmartPtr<KvGiDrawable>(); }

RecordingModel* recording(const KvSmartPtr<KvGsModel>& model) {
  return dynamic_cast<RecordingModel*>(model.get());
}

class ModelCache : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(kvrxStartRuntime(&system_)); }
  void TearDown() override { kvrxStopRuntime(); }

  KvSmartPtr<ModelDevice> device(int32_t kind) {
    return KvRxObjectImpl<ModelDevice>::createObject(kind);
  }
  KvSmartPtr<KvGsModel> acquire(ModelDevice* d, bool plotting) {
    return KvGsLayoutHelperIntCache::acquireModel(&database, d, plotting, &openNothing);
  }

  KvStaticRxObject<FakeDatabase> database;

 private:
  KvFakeSystemServices system_;
};

TEST_F(ModelCache, TwoHelpersOfOneKindShareOneEntry) {
  const auto first = device(1);
  const auto second = device(1);
  const KvSmartPtr<KvGsModel> a = acquire(first.get(), false);
  const KvSmartPtr<KvGsModel> b = acquire(second.get(), false);
  ASSERT_TRUE(a);
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(first->made + second->made, 1);
  EXPECT_EQ(recording(a)->open, &openNothing);
  KvGsLayoutHelperIntCache* cache = KvGsLayoutHelperIntCache::of(&database);
  ASSERT_NE(cache, nullptr);
  ASSERT_EQ(cache->entries().size(), 1u);
  EXPECT_EQ(cache->entries()[0].useCount->load(), 2);
  // One model: the database's changes go to it directly.
  EXPECT_EQ(cache->model(), a.get());

  KvGsLayoutHelperIntCache::releaseModel(&database, a.get());
  ASSERT_EQ(KvGsLayoutHelperIntCache::of(&database), cache);
  EXPECT_EQ(cache->entries()[0].useCount->load(), 1);
  KvGsLayoutHelperIntCache::releaseModel(&database, b.get());
  EXPECT_EQ(database.attachedGsNode(), nullptr);
  // A later helper starts a fresh cache.
  const KvSmartPtr<KvGsModel> c = acquire(first.get(), false);
  EXPECT_NE(KvGsLayoutHelperIntCache::of(&database), nullptr);
  KvGsLayoutHelperIntCache::releaseModel(&database, c.get());
}

TEST_F(ModelCache, PlotGenerationKindAndThreadEachKeepTheirOwnModel) {
  const auto screen = device(1);
  const auto other = device(2);
  const KvSmartPtr<KvGsModel> shown = acquire(screen.get(), false);
  const KvSmartPtr<KvGsModel> plotted = acquire(screen.get(), true);
  const KvSmartPtr<KvGsModel> otherKind = acquire(other.get(), false);
  KvSmartPtr<KvGsModel> otherThread;
  std::thread([&] { otherThread = acquire(screen.get(), false); }).join();
  EXPECT_NE(shown.get(), plotted.get());
  EXPECT_NE(shown.get(), otherKind.get());
  EXPECT_NE(shown.get(), otherThread.get());
  KvGsLayoutHelperIntCache* cache = KvGsLayoutHelperIntCache::of(&database);
  ASSERT_EQ(cache->entries().size(), 4u);

  // Several models: the wrapper passes every change on to all of them.
  KvGsModel* all = cache->model();
  ASSERT_NE(all, nullptr);
  int marker = 0;
  all->onAdded(nullptr, reinterpret_cast<KvGiObjectId>(&marker));
  all->onModified(nullptr, reinterpret_cast<KvGiObjectId>(&marker));
  all->onErased(nullptr, nullptr);
  all->onUnerased(nullptr, reinterpret_cast<KvGiObjectId>(&marker));
  all->invalidateHint(1);
  all->bindOpenDrawableFn(nullptr);
  all->assignRenderType(2);
  all->enableLightsInBlocks(true);
  for (const auto& model : {shown, plotted, otherKind, otherThread}) {
    EXPECT_EQ(recording(model)->calls,
              (std::vector<std::string>{"added under parent", "modified under parent", "erased",
                                        "unerased under parent", "invalidate"}));
    EXPECT_EQ(recording(model)->renderType(), 2);
    EXPECT_EQ(recording(model)->open, nullptr);
  }
  // A value is the first model's.
  recording(plotted)->renderType_ = 5;
  recording(otherThread)->renderType_ = 6;
  EXPECT_EQ(all->renderType(), 2);
  recording(shown)->renderType_ = 7;
  EXPECT_EQ(all->renderType(), 7);
  recording(shown)->lights = false;
  EXPECT_TRUE(all->lightsInBlocksEnabled());  // any of them

  for (const auto& model : {shown, plotted, otherKind, otherThread})
    KvGsLayoutHelperIntCache::releaseModel(&database, model.get());
  EXPECT_EQ(database.attachedGsNode(), nullptr);
}

TEST_F(ModelCache, ADeviceWithoutModelsLeavesNoCacheBehind) {
  const auto none = device(0);
  EXPECT_FALSE(acquire(none.get(), false));
  EXPECT_EQ(database.attachedGsNode(), nullptr);
  // With an entry there, the cache stays.
  const auto one = device(1);
  const KvSmartPtr<KvGsModel> model = acquire(one.get(), false);
  EXPECT_FALSE(acquire(none.get(), false));
  ASSERT_NE(KvGsLayoutHelperIntCache::of(&database), nullptr);
  KvGsLayoutHelperIntCache::releaseModel(&database, model.get());
  EXPECT_EQ(errorRaisedBy([&] { KvGsLayoutHelperIntCache::releaseModel(&database, model.get()); }),
            eNullPtr);
}

// A model that hears notifications under a parent drawable in their own right.
class DrawableParentModel : public RecordingModel {
 public:
  DrawableParentModel() : RecordingModel(3) {}
  void notifyModified(KvGiDrawable*, KvGiDrawable* parent) override {
    calls.push_back(parent ? "modified under a drawable" : "modified under none");
  }
  void notifyErased(KvGiDrawable*, KvGiDrawable* parent) override {
    calls.push_back(parent ? "erased under a drawable" : "erased under none");
  }
};

class DrawableParentDevice : public ModelDevice {
 public:
  DrawableParentDevice() : ModelDevice(3) {}
  KvSmartPtr<KvGsModel> makeModel() override {
    return KvRxObjectImpl<DrawableParentModel>::createObject();
  }
  bool acceptsModel(const KvGsModel* model) const override {
    return dynamic_cast<const DrawableParentModel*>(model) != nullptr;
  }
};

TEST_F(ModelCache, TheWrapperPassesNotificationsUnderAParentDrawableOnAsThey) {
  const auto d = KvRxObjectImpl<DrawableParentDevice>::createObject();
  const KvSmartPtr<KvGsModel> shown = acquire(d.get(), false);
  const KvSmartPtr<KvGsModel> plotted = acquire(d.get(), true);
  KvGsLayoutHelperIntCache* cache = KvGsLayoutHelperIntCache::of(&database);
  ASSERT_EQ(cache->entries().size(), 2u);
  KvGsModel* all = cache->model();
  KvStaticRxObject<FakeDatabase> parent;
  all->notifyModified(nullptr, &parent);
  all->notifyErased(nullptr, &parent);
  for (const auto& model : {shown, plotted})
    EXPECT_EQ(recording(model)->calls,
              (std::vector<std::string>{"modified under a drawable", "erased under a drawable"}));
  for (const auto& model : {shown, plotted})
    KvGsLayoutHelperIntCache::releaseModel(&database, model.get());
}

TEST_F(ModelCache, AnEmptyWrapperHasNoValueToGive) {
  KvStaticRxObject<KvGsLayoutHelperIntCache> cache;
  KvGsModel* all = cache.model();
  ASSERT_NE(all, nullptr);
  all->onModified(nullptr, nullptr);  // reaches nobody
  EXPECT_FALSE(all->lightsInBlocksEnabled());
  EXPECT_EQ(errorRaisedBy([&] { all->renderType(); }), eInvalidIndex);
}

}  // namespace

}  // namespace kvgsmodelcachetest
