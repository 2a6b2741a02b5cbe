// A container's cache updated for a view through the multithreaded regeneration context: the
// same list and the same regenerated nodes on 1, 2 and 4 threads, whether thread 0 rebuilds the
// list or finds it valid; single-thread-only nodes on thread 0 only; the fallbacks to one
// thread; the runtime left as it was; a thread that throws reported in the end text.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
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
#include "KvGsBaseVectorizeDevice.h"
#include "KvGsBaseVectorizer.h"
#include "KvGsEntityChain.h"
#include "KvGsMtContextImpl.h"
#include "KvGsMtServices.h"
#include "KvGsNode.h"
#include "KvGsNodeUpdateContext.h"
#include "KvGsViewImpl.h"
#include "KvRuntimeInterfaces.h"
#include "KvRxObject.h"
#include "KvThreadPool.h"
#include "KvThreadRegistry.h"

namespace {

KvDbStub* mtcStub(uintptr_t id) { return reinterpret_cast<KvDbStub*>(id * 16); }
uintptr_t mtcIdOf(KvDbStub* stub) { return reinterpret_cast<uintptr_t>(stub) / 16; }

// An entity of the container: stored under its id, cacheable, regenerated on any thread unless
// it is single-thread-only.
class MtcEntity : public KvGiDrawable {
 public:
  bool isStored() const override { return true; }
  KvGiObjectId storedId() const override { return mtcStub(id); }
  void attachGsNode(KvGsCache* node) override { node_ = node; }
  KvGsCache* attachedGsNode() const override { return node_; }
  uint32_t supportFlags(uintptr_t) const override { return singleThread ? 0x21 : 0x23; }

  uintptr_t id = 0;
  bool singleThread = false;

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 1; }
  bool onDrawWorld(KvGiWorldDraw*) const override { return true; }
  void onDrawViewport(KvGiViewportDraw*) const override {}

 private:
  KvGsCache* node_ = nullptr;
};

// A model space: draws each of its entities as a nested drawable; a hidden entity (applyTraits
// 0) gets no node.
class MtcSpace : public KvGiDrawable {
 public:
  bool isStored() const override { return true; }
  KvGiObjectId storedId() const override { return mtcStub(1000000); }
  KvRxObject* storedDatabase() const override { return database; }
  void attachGsNode(KvGsCache* node) override { node_ = node; }
  KvGsCache* attachedGsNode() const override { return node_; }

  std::vector<KvSmartPtr<MtcEntity>> entities;
  std::atomic<int32_t> drawn{0};
  KvRxObject* database = nullptr;

 protected:
  uint32_t onApplyTraits(KvGiDrawableTraits*) const override { return 4; }
  bool onDrawWorld(KvGiWorldDraw* draw) const override {
    const_cast<MtcSpace*>(this)->drawn.fetch_add(1);
    for (const auto& e : entities)
      draw->worldGeometry().drawNested(e.get());
    return true;
  }
  void onDrawViewport(KvGiViewportDraw*) const override {}

 private:
  KvGsCache* node_ = nullptr;
};

class MtcGeometry : public KvRxObject {
 public:
  uintptr_t id = 0;
};

// What every vectorizer of a view regenerated, by entity id: the thread index the vectorizer
// was working for and how often.
struct MtcLog {
  std::mutex lock;
  std::map<uintptr_t, std::vector<int32_t>> byEntity;
  std::vector<std::string> diagnostics;
  uintptr_t throwAt = 0;
  // Entities whose regeneration hands a call to the main thread, and the threads those calls
  // ran on.
  std::set<uintptr_t> callMainAt;
  std::vector<uint32_t> mainCallThreads;
};

void mtcRecordThread(void* log) {
  auto* l = static_cast<MtcLog*>(log);
  const std::lock_guard<std::mutex> hold(l->lock);
  l->mainCallThreads.push_back(kvrxCurrentThreadId());
}

class MtcVectorizer : public KvGsBaseVectorizer {
 public:
  explicit MtcVectorizer(MtcLog& log) : log_(log) {}
  KvRxObjectPtr regenerateDrawable(const KvGiDrawable* drawable, KvGeExtents3d& extents) override {
    const uintptr_t id = mtcIdOf(drawable->storedId());
    {
      const std::lock_guard<std::mutex> hold(log_.lock);
      log_.byEntity[id].push_back(regenThreadIndex());
    }
    if (id == log_.throwAt) throw KvError(eInvalidInput);
    if (log_.callMainAt.count(id)) kvrxRunOnMainThread(&mtcRecordThread, &log_, true);
    // Entity i covers the unit square at x = i.
    extents = KvGeExtents3d(KvGePoint3d(double(id), 0, 0), KvGePoint3d(double(id) + 1, 1, 0));
    const KvSmartPtr<MtcGeometry> geometry = KvRxObjectImpl<MtcGeometry>::createObject();
    geometry->id = id;
    return KvRxObjectPtr(geometry.get());
  }
  bool regenAborted() const override { return false; }
  void onRegenDiagnostic(KvRxObject* source, const KvError& error) override {
    EXPECT_EQ(source, nullptr);
    const std::lock_guard<std::mutex> hold(log_.lock);
    const char* text = error.description().toAnsi();
    log_.diagnostics.push_back(text ? text : "");
  }

 private:
  MtcLog& log_;
};

// Lends vectorizers of its own to the regeneration threads, up to a number.
class MtcView : public KvGsViewImpl {
 public:
  KvGsBaseVectorizer* acquireVectorizer() const override {
    if (lent.size() >= spare) return nullptr;
    lent.push_back(std::make_unique<MtcVectorizer>(*log));
    lent.back()->attachView(const_cast<MtcView*>(this));
    ++acquired;
    return lent.back().get();
  }
  void releaseVectorizer(KvGsBaseVectorizer*) const override { ++released; }
  uint32_t regenThreadLimit() const override { return limit; }

  MtcLog* log = nullptr;
  uint32_t limit = 1;
  size_t spare = 8;
  mutable std::vector<std::unique_ptr<MtcVectorizer>> lent;
  mutable int32_t acquired = 0;
  mutable int32_t released = 0;

 protected:
  MtcView() = default;
  template <class T>
  friend class KvRxObjectImpl;
};

class MtcDevice : public KvGsBaseVectorizeDevice {
 public:
  void adopt(KvGsViewImpl* view) {
    view->assignDevice(deviceCell());
    appendView(view);
  }
};

// What the database side was asked while the update ran: switches into drawing on several
// threads (answered with accepts) and the ids marked for opening without a lock, each with how
// often the space had been drawn when it was marked.
struct MtcDatabaseLog {
  std::mutex lock;
  bool accepts = true;
  const MtcSpace* space = nullptr;
  std::vector<std::pair<KvRxObject*, bool>> switches;
  struct Mark {
    KvRxObject* database;
    KvDbStub* id;
    bool on;
    int32_t drawnBefore;
  };
  std::vector<Mark> marks;
};

MtcDatabaseLog& mtcDatabaseLog() {
  static MtcDatabaseLog log;
  return log;
}

bool mtcRecordSwitch(KvRxObject* database, bool on) {
  MtcDatabaseLog& log = mtcDatabaseLog();
  const std::lock_guard<std::mutex> hold(log.lock);
  log.switches.emplace_back(database, on);
  return log.accepts;
}

void mtcRecordMark(KvRxObject* database, KvDbStub* id, bool on) {
  MtcDatabaseLog& log = mtcDatabaseLog();
  const std::lock_guard<std::mutex> hold(log.lock);
  log.marks.push_back({database, id, on, log.space ? log.space->drawn.load() : -1});
}

// One drawing and its cache: a model space of entities, a device with one view, the update's
// own vectorizer, and the pool the device's multithreaded services take threads from.
class GsMtContext : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    kvgsEnableMtRegeneration(true);
  }
  void TearDown() override {
    kvgsEnableMtRegeneration(false);
    kvgsThreadPoolObject(0) = nullptr;
    kvgsThreadPoolObject(1) = nullptr;
    kvgsAssignThreadPoolService(nullptr);
    if (poolModule_) poolModule_->destroyModule();
    poolModule_ = nullptr;
    kvrxSetThreadPoolSize(0);
  }
  void usePool(int32_t threads) {
    kvrxSetThreadPoolSize(threads);
    if (!poolModule_) poolModule_ = kvrxThreadPoolModuleEntry(KvString(kvrxThreadPoolModuleName));
    kvgsAssignThreadPoolService(dynamic_cast<KvRxThreadPoolService*>(poolModule_));
  }

  struct Scene {
    KvSmartPtr<MtcSpace> space;
    KvSmartPtr<KvGsBaseModel> model;
    KvSmartPtr<MtcDevice> device;
    KvSmartPtr<MtcView> view;
    std::unique_ptr<MtcVectorizer> vectorizer;
    KvGsContainerNode* container = nullptr;
    MtcLog log;
  };
  // count entities with ids 1..count; those in singleThread are single-thread-only.
  std::unique_ptr<Scene> makeScene(size_t count, const std::set<size_t>& singleThread,
                                   uint32_t limit, uint32_t mtFlags) {
    auto scene = std::make_unique<Scene>();
    scene->space = KvRxObjectImpl<MtcSpace>::createObject();
    for (size_t i = 1; i <= count; ++i) {
      const KvSmartPtr<MtcEntity> e = KvRxObjectImpl<MtcEntity>::createObject();
      e->id = i;
      e->singleThread = singleThread.count(i) != 0;
      scene->space->entities.push_back(e);
    }
    scene->model = KvGsBaseModel::createNew();
    scene->device = KvRxObjectImpl<MtcDevice>::createObject();
    scene->view = KvRxObjectImpl<MtcView>::createObject();
    scene->view->log = &scene->log;
    scene->view->limit = limit;
    scene->device->adopt(scene->view.get());
    scene->device->assignMtFlags(mtFlags);
    scene->device->prepareMtServices();
    scene->vectorizer = std::make_unique<MtcVectorizer>(scene->log);
    scene->vectorizer->attachView(scene->view.get());
    const KvSmartPtr<KvGsNode> node =
        scene->model->createNodeOfKind(KvGsBaseModel::kContainerNode, scene->space.get(), true);
    scene->model->addNode(node);
    scene->container = static_cast<KvGsContainerNode*>(node.get());
    return scene;
  }
  static void updateOnce(Scene& scene) {
    KvGsUpdateSharedData shared(scene.container, scene.vectorizer.get());
    KvGsNodeUpdateContext context(scene.vectorizer.get(), shared);
    scene.container->update(context, nullptr, nullptr);
  }

  // The ids of the container's list in order, each with the id its node's geometry carries.
  static std::vector<std::pair<uintptr_t, uintptr_t>> listOf(Scene& scene) {
    std::vector<std::pair<uintptr_t, uintptr_t>> list;
    const KvGsContainerNode::VpData& data = scene.container->viewportDataFor(0);
    KvGsNode* node = data.firstEntity;
    for (int32_t i = 0; i < data.entityCount && node; ++i) {
      const auto* entity = static_cast<KvGsEntityNode*>(node);
      const auto* geometry =
          entity->metafile()
              ? dynamic_cast<const MtcGeometry*>(entity->metafile()->first.geometry.get())
              : nullptr;
      list.emplace_back(mtcIdOf(node->drawableId()), geometry ? geometry->id : 0);
      node = kvgsNextEntityNode(node, 0);
    }
    EXPECT_EQ(node, nullptr) << "the list goes on past its count";
    return list;
  }

  kvgi_pipeline_test::Runtime runtime_;
  KvRxModule* poolModule_ = nullptr;
};

TEST_F(GsMtContext, OneTwoAndFourThreadsGiveTheSameNodes) {
  struct Case {
    size_t entities;
    std::set<size_t> singleThread;
  };
  const Case cases[] = {
      {100, {}},
      {100, {5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85, 90, 95, 100}},
      {7, {2}},
      {250, {1, 2, 3, 250}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.entities << " entities, " << c.singleThread.size() << " single-thread-only");
    std::vector<std::pair<uintptr_t, uintptr_t>> expected;
    for (uintptr_t i = 1; i <= c.entities; ++i)
      expected.emplace_back(i, i);
    for (uint32_t threads : {1u, 2u, 4u}) {
      SCOPED_TRACE(testing::Message() << threads << " threads");
      usePool(4);
      auto scene =
          makeScene(c.entities, c.singleThread, threads, KvGsBaseVectorizeDevice::kMtRegeneration);
      // First update: thread 0 rebuilds the list while the others take what it publishes;
      // second: the valid list is dealt to the threads.
      for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(testing::Message() << "pass " << pass);
        scene->log.byEntity.clear();
        updateOnce(*scene);
        EXPECT_EQ(listOf(*scene), expected);
        const KvGsContainerNode::VpData& data = scene->container->viewportDataFor(0);
        EXPECT_TRUE(data.flags & KvGsContainerNode::kEntityListValid);
        EXPECT_EQ(data.entityCount, int32_t(c.entities));
        EXPECT_EQ(data.stCount, int32_t(c.singleThread.size()));
        ASSERT_EQ(scene->log.byEntity.size(), c.entities);
        for (const auto& [id, byThread] : scene->log.byEntity) {
          ASSERT_EQ(byThread.size(), 1u) << "entity " << id << " regenerated more than once";
          const int32_t t = byThread.front();
          if (threads == 1)
            EXPECT_EQ(t, -1) << "entity " << id << ": no regeneration thread on one thread";
          else if (c.singleThread.count(id))
            EXPECT_EQ(t, 0) << "single-thread-only entity " << id;
          else
            EXPECT_TRUE(t >= 0 && t < int32_t(threads)) << "entity " << id;
        }
        // The union of the unit squares at x = 1 .. count.
        const KvGeExtents3d box = data.extents;
        EXPECT_EQ(box.minPoint, KvGePoint3d(1, 0, 0));
        EXPECT_EQ(box.maxPoint, KvGePoint3d(double(c.entities) + 1, 1, 0));
        EXPECT_TRUE(scene->log.diagnostics.empty())
            << (scene->log.diagnostics.empty() ? "" : scene->log.diagnostics.front());
      }
      EXPECT_EQ(scene->space->drawn.load(), 1) << "a valid list is not rebuilt";
      EXPECT_EQ(scene->device->regenThreadCount(), threads);
      EXPECT_EQ(scene->view->acquired, 2 * int32_t(threads - 1));
      EXPECT_EQ(scene->view->released, scene->view->acquired);
      EXPECT_EQ(scene->vectorizer->regenThreadIndex(), -1);
    }
  }
}

TEST_F(GsMtContext, UpdatesRunOnTheCallingThreadWithoutWhatThreadsNeed) {
  struct Case {
    const char* what;
    bool pool;
    uint32_t limit;
    uint32_t flags;
    size_t spare;
  };
  const Case cases[] = {
      {"no thread pool", false, 4, KvGsBaseVectorizeDevice::kMtRegeneration, 8},
      {"a thread limit of 1", true, 1, KvGsBaseVectorizeDevice::kMtRegeneration, 8},
      {"no multithreaded regeneration flag", true, 4, KvGsBaseVectorizeDevice::kMtDisplay, 8},
      {"no vectorizer to lend", true, 4, KvGsBaseVectorizeDevice::kMtRegeneration, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.pool) usePool(4);
    auto scene = makeScene(30, {3}, c.limit, c.flags);
    scene->view->spare = c.spare;
    updateOnce(*scene);
    ASSERT_EQ(scene->log.byEntity.size(), 30u);
    for (const auto& [id, byThread] : scene->log.byEntity)
      EXPECT_EQ(byThread, std::vector<int32_t>{-1}) << "entity " << id;
    EXPECT_EQ(scene->device->regenThreadCount(), 1u);
    EXPECT_EQ(scene->view->released, scene->view->acquired);
    TearDown();
  }
}

TEST_F(GsMtContext, TheRuntimeIsLeftAsItWas) {
  usePool(4);
  KvThreadRegistry& registry = kvrxActiveThreads();
  const int32_t active = registry.activeCount.load();
  const KvMainThreadCallback hook = registry.mainThreadCallback.load();
  auto scene = makeScene(40, {}, 4, KvGsBaseVectorizeDevice::kMtRegeneration);
  updateOnce(*scene);
  EXPECT_EQ(scene->log.byEntity.size(), 40u);
  EXPECT_EQ(registry.activeCount.load(), active);
  EXPECT_EQ(registry.mainThreadCallback.load(), hook);
  // The two events the update waited on were taken from the pool once, for the process.
  EXPECT_NE(kvgsThreadPoolObject(0), nullptr);
  EXPECT_NE(kvgsThreadPoolObject(1), nullptr);
}

TEST_F(GsMtContext, CallsForTheMainThreadRunOnTheUpdatingThread) {
  usePool(4);
  auto scene = makeScene(80, {}, 4, KvGsBaseVectorizeDevice::kMtRegeneration);
  for (uintptr_t id = 1; id <= 80; id += 7)
    scene->log.callMainAt.insert(id);
  updateOnce(*scene);
  ASSERT_EQ(scene->log.mainCallThreads.size(), scene->log.callMainAt.size());
  for (uint32_t thread : scene->log.mainCallThreads)
    EXPECT_EQ(thread, kvrxCurrentThreadId());
  // Every one of them was asked on a pool thread (thread 0 runs on one as well): the hook carried
  // them over to the thread that waits for the update.
  for (uintptr_t id : scene->log.callMainAt)
    EXPECT_GE(scene->log.byEntity[id].front(), 0) << "entity " << id;
}

TEST_F(GsMtContext, ThreadsThatNeverGotWorkLeaveQuietly) {
  usePool(4);
  auto scene = makeScene(2, {}, 4, KvGsBaseVectorizeDevice::kMtRegeneration);
  updateOnce(*scene);  // builds the list of two entities
  scene->log.byEntity.clear();
  KvGsUpdateSharedData shared(scene->container, scene->vectorizer.get());
  KvGsNodeUpdateContext context(scene->vectorizer.get(), shared);
  const KvSmartPtr<KvGsMtContext> made =
      KvGsMtContextImpl::createMtContext(context, *scene->container);
  ASSERT_NE(made, nullptr);
  auto* mt = static_cast<KvGsMtContextImpl*>(made.get());
  ASSERT_EQ(mt->numThreads(), 4u);
  // One node for each of threads 0 and 1; threads 2 and 3 start waiting.
  EXPECT_TRUE(mt->scheduler().record(2).waitFirst);
  EXPECT_TRUE(mt->run());
  EXPECT_EQ(mt->scheduler().record(0).endFlags, 8u);
  EXPECT_EQ(mt->scheduler().record(1).endFlags, 8u);
  EXPECT_EQ(mt->scheduler().record(2).endFlags, 0u) << "never entered its body";
  EXPECT_EQ(mt->scheduler().record(3).endFlags, 0u);
  EXPECT_TRUE(mt->diagnostics().isEmpty());
  EXPECT_TRUE(scene->log.diagnostics.empty());
  EXPECT_EQ(scene->log.byEntity.size(), 2u);
  EXPECT_EQ(shared.mtContext(), mt) << "the shared data points at the context while it lives";
}

TEST_F(GsMtContext, AThreadThatThrowsIsNamedInTheEndText) {
  usePool(4);
  // Entity 4 is single-thread-only: thread 0 is the one that meets it.
  auto scene = makeScene(60, {4}, 2, KvGsBaseVectorizeDevice::kMtRegeneration);
  updateOnce(*scene);  // builds the list
  scene->log.throwAt = 4;
  scene->log.byEntity.clear();
  updateOnce(*scene);
  ASSERT_EQ(scene->log.diagnostics.size(), 1u);
  const std::string& text = scene->log.diagnostics.front();
  EXPECT_EQ(text.rfind("NUMVECT=2", 0), 0u) << text;
  const std::string line = "Thread 0 ended up with excepion. \n";
  const size_t at = text.find(line);
  EXPECT_NE(at, std::string::npos) << text;
  EXPECT_EQ(text.find(line, at + 1), std::string::npos) << "reported once: " << text;
  EXPECT_EQ(text.find("Thread 1 ended up with excepion"), std::string::npos) << text;
  // The node that threw and whatever the other thread did not take from thread 0 are missing.
  int32_t processed = 0;
  for (const auto& [id, byThread] : scene->log.byEntity)
    if (id != 4) processed += int32_t(byThread.size());
  ASSERT_LE(processed, 59);
  const std::string incomplete =
      "priority={0} Incomplete MT update: " + std::to_string(60 - processed) +
      " entities are not processed. Top level nodes: 60, processed: " + std::to_string(processed) +
      ". \n";
  EXPECT_NE(text.find(incomplete), std::string::npos) << text;
}

// Thread 0 marks the space's id for opening without a per-object lock before it rebuilds the
// list, and only while the database was switched into drawing on several threads: not with one
// thread, not when the database refused, and not once the list is valid.
TEST_F(GsMtContext, TheRebuildingThreadMarksTheSpaceForOpeningWithoutALock) {
  struct Case {
    const char* what;
    uint32_t limit;
    bool accepts;
    size_t marksFirstPass;
  };
  const Case cases[] = {
      {"four threads, database switched", 4, true, 1},
      {"two threads, database switched", 2, true, 1},
      {"four threads, database refused", 4, false, 0},
      {"one thread", 1, true, 0},
  };
  const KvGsDatabaseMtRendering savedSwitch = kvgsDatabaseMtRendering();
  const KvGsNoOpenLockMark savedMark = kvgsNoOpenLockMark();
  kvgsAssignDatabaseMtRendering(&mtcRecordSwitch);
  kvgsAssignNoOpenLockMark(&mtcRecordMark);
  const KvSmartPtr<MtcGeometry> database = KvRxObjectImpl<MtcGeometry>::createObject();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    usePool(4);
    auto scene = makeScene(50, {7}, c.limit, KvGsBaseVectorizeDevice::kMtRegeneration);
    scene->space->database = database.get();
    MtcDatabaseLog& log = mtcDatabaseLog();
    log.accepts = c.accepts;
    log.space = scene->space.get();
    log.switches.clear();
    log.marks.clear();
    updateOnce(*scene);
    EXPECT_EQ(scene->log.byEntity.size(), 50u);
    ASSERT_EQ(log.marks.size(), c.marksFirstPass);
    for (const MtcDatabaseLog::Mark& m : log.marks) {
      EXPECT_EQ(m.database, database.get());
      EXPECT_EQ(m.id, scene->space->storedId());
      EXPECT_TRUE(m.on);
      EXPECT_EQ(m.drawnBefore, 0) << "marked before the space is opened and drawn";
    }
    // Asked once on; taken back at the end only when it was taken.
    KvRxObject* const db = database.get();
    using Switches = std::vector<std::pair<KvRxObject*, bool>>;
    const Switches expected = c.limit == 1 ? Switches{}
                              : c.accepts  ? Switches{{db, true}, {db, false}}
                                           : Switches{{db, true}};
    EXPECT_EQ(log.switches, expected);
    // With the list valid there is nothing to rebuild and nothing to mark.
    log.marks.clear();
    updateOnce(*scene);
    EXPECT_TRUE(log.marks.empty());
    EXPECT_EQ(scene->space->drawn.load(), 1);
    log.space = nullptr;
  }
  kvgsAssignNoOpenLockMark(savedMark);
  kvgsAssignDatabaseMtRendering(savedSwitch);
}

}  // namespace
