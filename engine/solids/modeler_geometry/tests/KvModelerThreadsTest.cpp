#include "KvGiModule.h"
#include "KvModelerModuleState.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AcisBrepBuilderVZ.h"
#include "KvAcisFixtures.h"
#include "KvDbCoreModule.h"
#include "KvDbEntitiesModule.h"
#include "KvDbEntitiesModuleImpl.h"
#include "KvDbObjectsModule.h"
#include "KvDummyModelerGeometry.h"
#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvModelerGeometry.h"
#include "KvModelerGeometryModule.h"
#include "KvModelerGeometryOnDemand.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestSupport.h"
#include "KvThreadRegistry.h"

namespace kvmodelerthreadstest {

using Ids = std::vector<std::vector<uint32_t>>;

Ids idsOf(const std::vector<KvModelerThreadSet>& sets) {
  Ids ids;
  for (const KvModelerThreadSet& set : sets) {
    ids.emplace_back();
    for (const KvModelerThreadEntry& e : set.entries)
      ids.back().push_back(e.threadId);
  }
  return ids;
}

Ids keptIds() { return idsOf(kvdbModelerThreadRegistry().sets()); }

// The registry on its own: which sets it keeps and how many of their threads still wait.
TEST(KvModelerThreadRegistry, KeepsRemovesAndCountsTheReportedSets) {
  struct Step {
    char op;  // 'a' add, 'r' remove, 'c' clear, 'm' make the thread ready, 'n' refuse to
    std::vector<uint32_t> ids;
    uint32_t count;  // for add and remove: the count given with the ids
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    Ids kept;
    int32_t pending;
  } cases[] = {
      {"one set", {{'a', {1, 2, 3}, 3}}, {{1, 2, 3}}, 3},
      {"sets keep their order", {{'a', {4}, 1}, {'a', {1, 2}, 2}}, {{4}, {1, 2}}, 3},
      {"a count of 0 keeps nothing", {{'a', {1, 2}, 0}}, {}, 0},
      {"only the given count of ids is kept", {{'a', {1, 2, 3}, 2}}, {{1, 2}}, 2},
      {"removal by count and first id takes every match",
       {{'a', {1, 2}, 2}, {'a', {3, 4}, 2}, {'a', {1, 5}, 2}, {'r', {1, 9}, 2}},
       {{3, 4}},
       2},
      {"another count removes nothing", {{'a', {1, 2, 3}, 3}, {'r', {1, 2}, 2}}, {{1, 2, 3}}, 3},
      {"another first id removes nothing", {{'a', {1, 2}, 2}, {'r', {2, 1}, 2}}, {{1, 2}}, 2},
      {"a removal of nothing removes nothing", {{'a', {1}, 1}, {'r', {1}, 0}}, {{1}}, 1},
      {"clear forgets everything", {{'a', {1, 2}, 2}, {'a', {3}, 1}, {'c', {}, 0}}, {}, 0},
      {"a ready thread no longer waits", {{'a', {7, 8}, 2}, {'m', {8}, 0}}, {{7, 8}}, 1},
      {"a refused thread still waits", {{'a', {7, 8}, 2}, {'n', {8}, 0}}, {{7, 8}}, 2},
      {"a thread of no set is never ready", {{'a', {7, 8}, 2}, {'m', {9}, 0}}, {{7, 8}}, 2},
      {"a thread is made ready once",
       {{'a', {7, 8}, 2}, {'m', {7}, 0}, {'m', {7}, 0}},
       {{7, 8}},
       1},
      {"a thread in two sets is made ready in each in turn",
       {{'a', {7}, 1}, {'a', {7, 2}, 2}, {'m', {7}, 0}, {'m', {7}, 0}},
       {{7}, {7, 2}},
       1},
      {"removing a set lowers the count by its waiting threads only",
       {{'a', {7, 8}, 2}, {'a', {9}, 1}, {'m', {7}, 0}, {'r', {7, 8}, 2}},
       {{9}},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvModelerThreadRegistry registry;
    for (const Step& s : c.steps) {
      switch (s.op) {
        case 'a':
          registry.addThreads(s.count, s.ids.data());
          break;
        case 'r':
          registry.removeThreads(s.count, s.ids.data());
          break;
        case 'c':
          registry.clear();
          break;
        default: {
          int asked = 0;
          const bool answer = s.op == 'm';
          const bool marked = registry.markReady(s.ids[0], [&] { return ++asked, answer; });
          EXPECT_EQ(marked, answer && asked == 1);
        }
      }
    }
    EXPECT_EQ(idsOf(registry.sets()), c.kept);
    EXPECT_EQ(registry.pendingThreads(), c.pending);
  }
  // No ids at all: nothing to keep, nothing to match.
  KvModelerThreadRegistry registry;
  registry.addThreads(3, nullptr);
  registry.removeThreads(3, nullptr);
  EXPECT_TRUE(registry.sets().empty());
  EXPECT_EQ(registry.pendingThreads(), 0);
}

// Threads report, make ready and withdraw their sets at once; the count of waiting threads
// follows every one of them.
TEST(KvModelerThreadRegistry, SetsReportedFromSeveralThreadsAtOnceAreCountedExactly) {
  KvModelerThreadRegistry registry;
  constexpr int kThreads = 4;
  constexpr int kRounds = 300;
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&registry, t] {
      for (int round = 0; round < kRounds; ++round) {
        const uint32_t ids[] = {uint32_t(1000 * (t + 1) + round), uint32_t(t)};
        registry.addThreads(2, ids);
        registry.markReady(ids[0], [] { return true; });
        if (round % 2 == 0) registry.removeThreads(2, ids);
      }
    });
  }
  for (std::thread& w : workers)
    w.join();
  // Each kept set waits for its second thread only.
  EXPECT_EQ(registry.sets().size(), size_t(kThreads * kRounds / 2));
  EXPECT_EQ(registry.pendingThreads(), kThreads * kRounds / 2);
  for (const KvModelerThreadSet& set : registry.sets()) {
    ASSERT_EQ(set.count(), 2u);
    EXPECT_TRUE(set.entries[0].initialized);
    EXPECT_FALSE(set.entries[1].initialized);
  }
}

// What the tools were told, and what they answer.
struct ToolsLog {
  Ids started;
  Ids stopped;
  int runBegins = 0;
  int runEnds = 0;
  int readyQueries = 0;
  int initializations = 0;
  bool initializes = true;  // the answer of the per-thread initialisation
  int loads = 0;
};
ToolsLog gLog;

// Tools that write down every call.
class CountingModelerTools : public KvDummyModelerTools {
  KV_RX_DECLARE_MEMBERS(CountingModelerTools)
 public:
  void threadsStarted(uint32_t count, const uint32_t* ids) override {
    gLog.started.emplace_back(ids, ids + count);
  }
  void threadsStopped(uint32_t count, const uint32_t* ids) override {
    gLog.stopped.emplace_back(ids, ids + count);
  }
  bool threadRunBegins() override { return ++gLog.runBegins, true; }
  bool threadRunEnds() override { return ++gLog.runEnds, true; }
  bool isInitializedForThread() override { return ++gLog.readyQueries, false; }
  bool initializeForThread() override { return ++gLog.initializations, gLog.initializes; }
};
KV_RX_DEFINE_MEMBERS(CountingModelerTools, KvDummyModelerTools,
                     kvrxConstructPlain<CountingModelerTools>)

// The module "ModelerGeometry" as the program has it, but publishing the counting tools.
class CountingToolsModule : public KvModelerGeometryModule {
 public:
  void onLoad() override {
    ++gLog.loads;
    KvModelerGeometryModule::onLoad();
    CountingModelerTools::registerClass();
    kvrxServiceDictionary()->store(KvString(kvModelerToolsService),
                                   CountingModelerTools::staticClass());
  }
  void onUnload() override {
    kvrxServiceDictionary()->removeByKey(KvString(kvModelerToolsService));
    CountingModelerTools::unregisterClass();
    KvModelerGeometryModule::onUnload();
  }
};

KvRxModule* countingToolsModuleEntry(const KvString& name) {
  return KvRxStaticModule<CountingToolsModule>::entry(name);
}

const KvRxStaticModuleRecord kModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
    {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
    {kvModelerGeometryModuleName, countingToolsModuleEntry},
    {nullptr, nullptr},
};

class CountingExecutor : public KvMainThreadExecutor {
 public:
  void execute(KvMainThreadFunction function, void* argument) override {
    ++calls;
    function(argument);
  }
  int calls = 0;
};

// The entities module loaded, the modeller module not yet.
class ModellerThreads : public testing::Test {
 protected:
  void SetUp() override {
    gLog = ToolsLog();
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&services_));
    ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbEntitiesModuleName)).get(), nullptr);
    ASSERT_TRUE(kvdbModelerThreadRegistry().sets().empty());
    ASSERT_EQ(kvdbModelerThreadRegistry().pendingThreads(), 0);
  }
  void TearDown() override {
    kvrxActiveThreads().activeCount.store(1);
    kvrxActiveThreads().mainThreadExecutor.store(nullptr);
    kvrxDynamicLinker()->closeUnusedModules();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }

 private:
  KvFakeSystemServices services_;
};

// Sets reported before the module is there are kept; a load on the main thread (workers running)
// hands them to the tools in order, a load on the calling thread does not. Either way the calling
// thread is made ready when one of the sets holds it and the tools can make it so.
TEST_F(ModellerThreads, KeptSetsReachTheToolsOnlyThroughAMainThreadLoad) {
  struct Case {
    bool workersRunning;
    bool initializes;
  } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "workers " << c.workersRunning << " initializes " << c.initializes);
    const uint32_t me = kvrxCurrentThreadId();
    const uint32_t first[] = {901, me};
    const uint32_t second[] = {902};
    EXPECT_TRUE(kvdbModelerThreadsStarted(2, first));
    EXPECT_TRUE(kvdbModelerThreadsStarted(1, second));
    EXPECT_EQ(keptIds(), (Ids{{901, me}, {902}}));
    EXPECT_EQ(kvdbModelerThreadRegistry().pendingThreads(), 3);
    EXPECT_FALSE(kvdbModelerThreadRunBegins()) << "before loading";
    EXPECT_FALSE(kvdbModelerThreadRunEnds()) << "before loading";
    EXPECT_TRUE(gLog.started.empty());
    EXPECT_EQ(gLog.loads, 0);

    gLog.initializes = c.initializes;
    CountingExecutor executor;
    if (c.workersRunning) {
      kvrxActiveThreads().activeCount.store(2);
      kvrxActiveThreads().mainThreadExecutor.store(&executor);
    }
    KvRxClass* tools = kvdbGetModelerTools();
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools, CountingModelerTools::staticClass());
    EXPECT_EQ(gLog.loads, 1);
    EXPECT_EQ(executor.calls, c.workersRunning ? 1 : 0);
    EXPECT_EQ(gLog.started, c.workersRunning ? (Ids{{901, me}, {902}}) : Ids{});
    EXPECT_EQ(keptIds(), (Ids{{901, me}, {902}})) << "the sets stay";
    EXPECT_EQ(gLog.initializations, 1);
    EXPECT_EQ(kvdbModelerThreadRegistry().pendingThreads(), c.initializes ? 2 : 3);

    // Loaded: the runs reach the tools, and a ready thread is not made ready again.
    EXPECT_TRUE(kvdbModelerThreadRunBegins());
    EXPECT_TRUE(kvdbModelerThreadRunEnds());
    EXPECT_EQ(gLog.runBegins, 1);
    EXPECT_EQ(gLog.runEnds, 1);
    EXPECT_EQ(kvdbGetModelerTools(), tools);
    EXPECT_NE(kvdbGetModelerGeometryCreatorClass(), nullptr);
    EXPECT_EQ(gLog.loads, 1);
    EXPECT_EQ(gLog.initializations, c.initializes ? 1 : 3);

    // Back to the start for the next case.
    EXPECT_TRUE(kvdbModelerThreadsStopped(2, first));
    EXPECT_TRUE(kvdbModelerThreadsStopped(1, second));
    EXPECT_TRUE(keptIds().empty());
    EXPECT_EQ(kvdbModelerThreadRegistry().pendingThreads(), 0);
    kvrxActiveThreads().activeCount.store(1);
    kvrxActiveThreads().mainThreadExecutor.store(nullptr);
    ASSERT_TRUE(kvrxDynamicLinker()->closeModule(KvString(kvModelerGeometryModuleName)));
    gLog = ToolsLog();
  }
}

// A worker thread that loads the module through the main-thread executor: the kept sets reach the
// tools, and the worker itself, being in one of them, is made ready; the main thread is not.
TEST_F(ModellerThreads, AWorkerLoadingTheModuleIsMadeReadyItself) {
  const uint32_t main = kvrxCurrentThreadId();
  const uint32_t mainSet[] = {main};
  ASSERT_TRUE(kvdbModelerThreadsStarted(1, mainSet));
  CountingExecutor executor;
  kvrxActiveThreads().activeCount.store(2);
  kvrxActiveThreads().mainThreadExecutor.store(&executor);
  uint32_t worker = 0;
  KvRxClass* tools = nullptr;
  std::thread run([&] {
    worker = kvrxCurrentThreadId();
    const uint32_t ids[] = {worker, 5};
    kvdbModelerThreadsStarted(2, ids);
    tools = kvdbGetModelerTools();
  });
  run.join();
  ASSERT_NE(worker, main);
  EXPECT_EQ(tools, CountingModelerTools::staticClass());
  EXPECT_EQ(executor.calls, 1);
  EXPECT_EQ(gLog.started, (Ids{{main}, {worker, 5}}));
  EXPECT_EQ(gLog.initializations, 1);
  const std::vector<KvModelerThreadSet> sets = kvdbModelerThreadRegistry().sets();
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_FALSE(sets[0].entries[0].initialized) << "the main thread";
  EXPECT_TRUE(sets[1].entries[0].initialized) << "the worker";
  EXPECT_FALSE(sets[1].entries[1].initialized);
  EXPECT_EQ(kvdbModelerThreadRegistry().pendingThreads(), 2);
}

// Once the creator service is there, sets go to the tools at once and nothing is kept; stopped
// sets are told to the tools too.
TEST_F(ModellerThreads, WithTheModuleThereSetsGoStraightToTheTools) {
  const uint32_t before[] = {31, 32};
  EXPECT_FALSE(kvdbModelerThreadsStopped(2, before)) << "no tools yet";
  EXPECT_TRUE(gLog.stopped.empty());
  ASSERT_NE(kvdbGetModelerTools(), nullptr);
  const uint32_t ids[] = {5, 6};
  EXPECT_TRUE(kvdbModelerThreadsStarted(2, ids));
  EXPECT_EQ(gLog.started, (Ids{{5, 6}}));
  EXPECT_TRUE(keptIds().empty());
  EXPECT_EQ(kvdbModelerThreadRegistry().pendingThreads(), 0);
  EXPECT_TRUE(kvdbModelerThreadsStopped(2, ids));
  EXPECT_EQ(gLog.stopped, (Ids{{5, 6}}));
}

// Unloading the module returns the state to the start, and the next use loads it again; the
// unload of any other module changes nothing.
TEST_F(ModellerThreads, UnloadingTheModuleReturnsTheStateToTheStart) {
  KvModelerInitInfo& info = kvdbModelerInitInfo();
  ASSERT_NE(kvdbGetModelerTools(), nullptr);
  EXPECT_EQ(info.loadedFlag.load(), 1);
  KvRxModule* loaded = info.module.load();
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded, kvrxDynamicLinker()->findModule(KvString(kvModelerGeometryModuleName)).get());

  const KvSmartPtr<KvRxModule> entities =
      kvrxDynamicLinker()->findModule(KvString(kvdbEntitiesModuleName));
  info.moduleWillUnload(entities.get());
  info.moduleWillUnload(nullptr);
  EXPECT_EQ(info.loadedFlag.load(), 1);
  EXPECT_EQ(info.module.load(), loaded);

  ASSERT_TRUE(kvrxDynamicLinker()->closeModule(KvString(kvModelerGeometryModuleName)));
  EXPECT_EQ(info.loadedFlag.load(), 0);
  EXPECT_EQ(info.module.load(), nullptr);
  EXPECT_FALSE(kvdbModelerThreadRunBegins());
  ASSERT_NE(kvdbGetModelerTools(), nullptr);
  EXPECT_EQ(gLog.loads, 2);
  EXPECT_NE(info.module.load(), nullptr);
}

// The entities module hands the runtime's worker threads to the modeller only for the flags that
// concern it, while it is loaded, and forgets what it kept when it unloads.
TEST_F(ModellerThreads, TheEntitiesModuleHandsOverWorkerThreadsOfItsFlags) {
  const uint32_t me = kvrxCurrentThreadId();
  struct Case {
    uint32_t flags;
    bool handed;
  } cases[] = {{0x1, true},  {0x2, true},  {0x4, true},   {0x10, true}, {0x13, true},
               {0x0, false}, {0x8, false}, {0x20, false}, {0x28, false}};
  // Before the module: kept, and forgotten when stopped.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    const uint32_t ids[] = {400 + c.flags, 401};
    kvrxActiveThreads().registerThreads(2, ids, c.flags);
    EXPECT_EQ(keptIds(), c.handed ? (Ids{{400 + c.flags, 401}}) : Ids{});
    kvrxActiveThreads().unregisterThreads(2, ids);
    EXPECT_TRUE(keptIds().empty());
  }
  // With the module: straight to the tools, and the worker's runs with them.
  ASSERT_NE(kvdbGetModelerTools(), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    gLog = ToolsLog();
    kvrxActiveThreads().registerThreads(1, &me, c.flags);
    kvrxActiveThreads().notifyThreadStarted();
    kvrxActiveThreads().notifyThreadFinished();
    kvrxActiveThreads().unregisterThreads(1, &me);
    const int told = c.handed ? 1 : 0;
    EXPECT_EQ(gLog.started.size(), size_t(told));
    EXPECT_EQ(gLog.runBegins, told);
    EXPECT_EQ(gLog.runEnds, told);
    EXPECT_EQ(gLog.stopped.size(), size_t(told));
  }
  EXPECT_TRUE(keptIds().empty());

  // Unloaded, the entities module has let go of the threads counter and of every kept set.
  const uint32_t kept[] = {77, 78};
  kvrxDynamicLinker()->closeModule(KvString(kvModelerGeometryModuleName));
  kvrxActiveThreads().registerThreads(2, kept, 0x2);
  EXPECT_EQ(keptIds(), (Ids{{77, 78}}));
  ASSERT_TRUE(kvrxDynamicLinker()->closeUnusedModules());
  EXPECT_TRUE(keptIds().empty());
  EXPECT_EQ(kvdbModelerThreadRegistry().pendingThreads(), 0);
  EXPECT_TRUE(kvrxActiveThreads().attachReactor(kvdbThreadsCounterReactor()))
      << "no longer attached";
  EXPECT_TRUE(kvrxActiveThreads().detachReactor(kvdbThreadsCounterReactor()));
  kvrxActiveThreads().unregisterThreads(2, kept);
}

// A tools service whose objects are no tools is refused at each call that needs the tools.
TEST_F(ModellerThreads, ToolsOfAnotherKindAreRefused) {
  kvrxServiceDictionary()->store(KvString(kvModelerToolsService),
                                 KvDummyModelerGeometry::staticClass());
  const uint32_t ids[] = {3};
  EXPECT_EQ(errorRaisedBy([&] { kvdbNotifyModelerToolsThreadsStarted(1, ids); }),
            eNotThatKindOfClass);
  EXPECT_EQ(errorRaisedBy([&] { kvdbModelerThreadsStopped(1, ids); }), eNotThatKindOfClass);
  EXPECT_EQ(errorRaisedBy([&] { kvdbModelerThreadRunBegins(); }), eNotThatKindOfClass);
  kvrxServiceDictionary()->removeByKey(KvString(kvModelerToolsService));
  EXPECT_FALSE(kvdbNotifyModelerToolsThreadsStarted(1, ids)) << "no tools at all";
}

// The program's own tools: every one of the nineteen operations answers by its place.
TEST(KvDummyModelerTools, EveryOperationAnswersByItsPlace) {
  KvStaticRxObject<KvDummyModelerTools> tools;
  const uint32_t ids[] = {1, 2};
  int ran = 0;
  auto task = [](void* record) { ++*static_cast<int*>(record); };
  // Each answer as text: "0", "false", "3" (eNotImplementedYet) or "-" for none.
  auto text = [](auto answer) { return std::to_string(int(answer)); };
  auto boolean = [](bool b) { return std::string(b ? "true" : "false"); };
  const std::vector<std::pair<std::string, std::function<std::string()>>> rows = {
      {"0", [&] { return text(tools.unprovidedOperationA()); }},
      {"-", [&] { return tools.threadsStarted(2, ids), std::string("-"); }},
      {"-", [&] { return tools.threadsStopped(2, ids), std::string("-"); }},
      {"false", [&] { return boolean(tools.threadRunBegins()); }},
      {"false", [&] { return boolean(tools.threadRunEnds()); }},
      {"false", [&] { return boolean(tools.unprovidedOperationB()); }},
      {"3", [&] { return text(tools.runTask(task, &ran)); }},
      {"-", [&] { return tools.unprovidedOperationC(), std::string("-"); }},
      {"3", [&] { return text(tools.unprovidedOperationD()); }},
      {"false", [&] { return boolean(tools.isInitializedForThread()); }},
      {"false", [&] { return boolean(tools.initializeForThread()); }},
      {"0", [&] { return text(tools.unprovidedOperationE()); }},
      {"3", [&] { return text(tools.unprovidedOperationF()); }},
      {"3", [&] { return text(tools.unprovidedOperationG()); }},
      {"3", [&] { return text(tools.unprovidedOperationH()); }},
      {"3", [&] { return text(tools.unprovidedOperationI()); }},
      {"3", [&] { return text(tools.unprovidedOperationJ()); }},
      {"3", [&] { return text(tools.unprovidedOperationK()); }},
      {"3", [&] { return text(tools.unprovidedOperationL()); }},
  };
  ASSERT_EQ(rows.size(), 19u);
  for (size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(rows[i].second(), rows[i].first) << "operation " << i + 1;
  EXPECT_EQ(ran, 0) << "runs no task";
  EXPECT_EQ(int(eNotImplementedYet), 3);
}

// The program's module: its inert tools take note of nothing, so a worker's runs answer false.
const KvRxStaticModuleRecord kProgramModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {kvdbObjectsModuleName, kvdbObjectsModuleEntry},
    {kvdbEntitiesModuleName, kvdbEntitiesModuleEntry},
    {kvModelerGeometryModuleName, kvModelerGeometryModuleEntry},
    {nullptr, nullptr},
};

TEST(KvDummyModelerTools, WorkersRunWithoutTheModellerTakingNote) {
  KvFakeSystemServices services;
  kvrxSetStaticModuleTable(kProgramModules);
  ASSERT_TRUE(kvrxStartRuntime(&services));
  ASSERT_NE(kvrxLoadModuleByName(KvString(kvdbEntitiesModuleName)).get(), nullptr);
  KvRxClass* tools = kvdbGetModelerTools();
  ASSERT_NE(tools, nullptr);
  EXPECT_EQ(tools->className(), KvString(u"KvDummyModelerTools"));
  EXPECT_FALSE(kvdbModelerThreadRunBegins());
  EXPECT_FALSE(kvdbModelerThreadRunEnds());
  const uint32_t ids[] = {12};
  EXPECT_TRUE(kvdbModelerThreadsStarted(1, ids));
  EXPECT_TRUE(kvdbModelerThreadsStopped(1, ids));
  kvrxDynamicLinker()->closeUnusedModules();
  kvrxStopRuntime();
  kvrxSetStaticModuleTable(nullptr);
}

// The common creator builds no B-rep builder and hands out nothing; the ACIS one hands out a
// builder with the construction flag asked for. The common creator makes no modeller, so it
// reads no data into one either.
TEST(KvModelerGeometryCreator, OnlyTheAcisCreatorBuildsABrepBuilder) {
  KvStaticRxObject<KvModelerGeometryCreatorImpl> common;
  KvStaticRxObject<KvModelerGeometryCreatorABImpl> acis;
  int placeholder = 0;
  for (int32_t flag : {0, 1}) {
    auto* builder = reinterpret_cast<AcisBrepBuilderVZ*>(&placeholder);
    EXPECT_EQ(common.createBrepBuilder(builder, flag), eNotImplementedYet);
    EXPECT_EQ(builder, nullptr);
    ASSERT_EQ(acis.createBrepBuilder(builder, flag), eOk);
    ASSERT_NE(builder, nullptr);
    std::unique_ptr<AcisBrepBuilderVZ> owned(builder);
    EXPECT_EQ(owned->constructionFlag(), flag);
  }
  EXPECT_TRUE(common.createGeometry().isNull());
  const std::string box = kvacisfixtures::boxesSat(1, true);
  std::vector<KvModelerGeometryPtr> built;
  EXPECT_EQ(common.createFromStream(built, reinterpret_cast<const uint8_t*>(box.data()), box.size(),
                                    nullptr, true, true, 0),
            0);
  EXPECT_TRUE(built.empty());
}

}  // namespace kvmodelerthreadstest
