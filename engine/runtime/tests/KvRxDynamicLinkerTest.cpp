#include "KvRxDynamicLinker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvRxRuntime.h"
#include "KvTestSupport.h"

namespace kvrxdynamiclinkertest {

namespace {

std::vector<std::string> gEvents;

// A module that records its load and unload and can be told to fail.
class TestModule : public KvRxModule {
 public:
  static bool failLoad;
  static bool failUnload;
  void onLoad() override {
    gEvents.push_back("load " + std::string(loadName().toAnsi()));
    if (failLoad) throw KvError(eInvalidInput);
  }
  void onUnload() override {
    gEvents.push_back("unload " + std::string(loadName().toAnsi()));
    if (failUnload) throw KvError(eOutOfMemory);
  }
};
bool TestModule::failLoad = false;
bool TestModule::failUnload = false;

// Holds a reference to another module while loaded, as a module's own classes or services would.
class HoldingModule : public KvRxModule {
 public:
  void onLoad() override { held = kvrxDynamicLinker()->openModule(KvString(u"TestA"), false); }
  void onUnload() override { held = nullptr; }
  KvSmartPtr<KvRxModule> held;
};

// Opens a module that fails to load from its own onLoad, and notes which module the runtime
// takes as being loaded afterwards.
class NestingModule : public KvRxModule {
 public:
  static bool quietInner;
  static KvRxModule* seenAfterInner;
  void onLoad() override {
    TestModule::failLoad = true;
    try {
      kvrxDynamicLinker()->openModule(KvString(u"TestB"), quietInner);
    } catch (const KvError&) {
    }
    TestModule::failLoad = false;
    seenAfterInner = kvrxModuleBeingLoaded();
  }
  void onUnload() override {}
};
bool NestingModule::quietInner = false;
KvRxModule* NestingModule::seenAfterInner = nullptr;

const KvRxStaticModuleRecord kModules[] = {
    {u"Nesting", KvRxStaticModule<NestingModule>::entry},
    {u"TestA", KvRxStaticModule<TestModule>::entry},
    {u"TestB", KvRxStaticModule<TestModule>::entry},
    {u"Holder", KvRxStaticModule<HoldingModule>::entry},
    {u"WinBitmap.vxv", KvRxStaticModule<TestModule>::entry},
    {nullptr, nullptr},
};

class Recorder : public KvRxDLinkerReactor {
 public:
  void moduleWillLoad(const KvString& n) override {
    gEvents.push_back(name + " willLoad " + n.toAnsi());
  }
  void moduleLoaded(KvRxModule*) override {
    gEvents.push_back(name + " loaded");
    if (victim) kvrxDynamicLinker()->detachReactor(victim);
    if (refuseLoaded) throw KvError(eInvalidInput);
  }
  void moduleLoadAborted(const KvString& n) override {
    gEvents.push_back(name + " aborted " + n.toAnsi());
  }
  void moduleUnloadAborted(KvRxModule*) override { gEvents.push_back(name + " unloadAborted"); }
  std::string name;
  KvRxDLinkerReactor* victim = nullptr;
  bool refuseLoaded = false;
};

class KvRxDynamicLinkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gEvents.clear();
    TestModule::failLoad = TestModule::failUnload = false;
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&services));
  }
  void TearDown() override {
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  KvRxDynamicLinker& linker() { return *kvrxDynamicLinker(); }
  KvFakeSystemServices services;
};

}  // namespace

TEST(KvModulePath, KeysOfNames) {
  const struct {
    const char16_t* name;
    const char* key;
    const char* fullPath;
    bool hasDirectory;
  } cases[] = {
      {u"VZ_DbIO", "VZ_DbIO.vx", "VZ_DbIO.vx", false},
      {u"c:\\x\\vz_dbio", "vz_dbio.vx", "c:\\x\\vz_dbio.vx", true},
      {u"dir/name", "name.vx", "dir/name.vx", true},
      {u"VZ_Gs.dll", "VZ_Gs.dll", "VZ_Gs.dll", false},
      {u"WinBitmap.vxv", "WinBitmap.vxv", "WinBitmap.vxv", false},
  };
  for (const auto& c : cases) {
    const KvModulePath p = kvrxSplitModulePath(KvString(c.name));
    EXPECT_EQ(std::string(p.key.toAnsi()), c.key);
    EXPECT_EQ(std::string(p.fullPath.toAnsi()), c.fullPath);
    EXPECT_EQ(p.hasDirectory, c.hasDirectory);
  }
}

TEST(KvModuleFileName, AddsTheModuleExtensionUnlessPresent) {
  KvFakeSystemServices services;
  const std::pair<const char16_t*, const char*> cases[] = {
      {u"  VZ_DbIO  ", "VZ_DbIO.vx"}, {u"Name.VX", "Name.VX"},
      {u"lib.dll", "lib.dll.vx"},     {u".vx", ".vx.vx"},
      {u"a.b.vx", "a.b.vx"},
  };
  for (auto [name, expected] : cases)
    EXPECT_EQ(std::string(services.moduleFileName(KvString(name)).toAnsi()), expected);
}

TEST_F(KvRxDynamicLinkerTest, NamesWithTheSameKeyAreOneModule) {
  KvSmartPtr<KvRxModule> a = linker().openModule(KvString(u"TestA.vx"), false);
  ASSERT_TRUE(a);
  EXPECT_EQ(linker().openModule(KvString(u"testa"), false).get(), a.get());
  EXPECT_EQ(linker().openModule(KvString(u"c:\\mods\\TESTA"), false).get(), a.get());
  EXPECT_EQ(linker().moduleCount(), 1);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"load TestA.vx"}));
}

TEST_F(KvRxDynamicLinkerTest, ANameWithADirectoryIsOfferedAsGivenFirst) {
  services.asked.clear();
  // The static table knows no module named with a directory: the full path is not found.
  EXPECT_EQ(errorRaisedBy([&] { linker().openModule(KvString(u"dir/TestB"), false); }),
            eFileNotFound);
  EXPECT_EQ(services.asked, (std::vector<std::string>{"dir/TestB", "dir/TestB.vx"}));
  EXPECT_FALSE(linker().openModule(KvString(u"dir/TestB"), true));
  EXPECT_EQ(linker().moduleCount(), 0) << "a name found nowhere is not entered";
  EXPECT_FALSE(linker().openModule(KvString(), true));
  EXPECT_EQ(errorRaisedBy([&] { linker().openModule(KvString(), false); }), eFileNotFound);
}

TEST_F(KvRxDynamicLinkerTest, AFailedLoadIsNotTriedAgain) {
  TestModule::failLoad = true;
  EXPECT_FALSE(linker().openModule(KvString(u"TestA"), true));
  TestModule::failLoad = false;
  EXPECT_FALSE(linker().openModule(KvString(u"TestA"), true));
  EXPECT_FALSE(linker().openModule(KvString(u"TestA"), false));
  EXPECT_EQ(gEvents, (std::vector<std::string>{"load TestA.vx"}));
  EXPECT_EQ(linker().moduleCount(), 1) << "the key holds no module";
  EXPECT_TRUE(linker().closeModule(KvString(u"TestA")));
  EXPECT_TRUE(linker().openModule(KvString(u"TestA"), false));
}

TEST_F(KvRxDynamicLinkerTest, AFailedLoadRaisesUnlessQuiet) {
  KvStaticRxObject<Recorder>* reactor = new KvStaticRxObject<Recorder>();
  reactor->name = "r";
  linker().attachReactor(reactor);
  TestModule::failLoad = true;
  EXPECT_EQ(errorRaisedBy([&] { linker().openModule(KvString(u"TestB"), false); }), eInvalidInput);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"r willLoad TestB.vx", "load TestB.vx",
                                               "r aborted TestB.vx"}));
  EXPECT_EQ(linker().moduleCount(), 0) << "a raised error enters nothing";
  linker().detachReactor(reactor);
  delete reactor;
}

// A reactor that throws from moduleLoaded aborts a load whose module is already stored: the
// module is discarded, so the map must not keep it.
TEST_F(KvRxDynamicLinkerTest, ALoadRefusedByAReactorLeavesNoDiscardedModuleInTheMap) {
  struct Case {
    bool quiet;
    int32_t countAfter;  // a quiet failure enters the key without a module
  };
  for (const Case& c : {Case{false, 0}, Case{true, 1}}) {
    SCOPED_TRACE(c.quiet ? "quiet" : "not quiet");
    gEvents.clear();
    auto* reactor = new KvStaticRxObject<Recorder>();
    reactor->name = "r";
    reactor->refuseLoaded = true;
    linker().attachReactor(reactor);
    if (c.quiet)
      EXPECT_FALSE(linker().openModule(KvString(u"TestA"), true));
    else
      EXPECT_EQ(errorRaisedBy([&] { linker().openModule(KvString(u"TestA"), false); }),
                eInvalidInput);
    linker().detachReactor(reactor);
    delete reactor;
    EXPECT_EQ(gEvents, (std::vector<std::string>{"r willLoad TestA.vx", "load TestA.vx",
                                                 "r loaded", "r aborted TestA.vx"}));
    EXPECT_EQ(linker().moduleCount(), c.countAfter);
    EXPECT_FALSE(linker().findModule(KvString(u"TestA")));
    KvString key;
    EXPECT_FALSE(linker().moduleAt(0, key));
    EXPECT_TRUE(linker().closeUnusedModules());
    EXPECT_EQ(gEvents.size(), 4u) << "a discarded module is never unloaded";
  }
}

TEST_F(KvRxDynamicLinkerTest, AFailedNestedLoadLeavesTheOuterModuleBeingLoaded) {
  for (bool quiet : {true, false}) {
    SCOPED_TRACE(quiet ? "quiet inner load" : "raising inner load");
    NestingModule::quietInner = quiet;
    NestingModule::seenAfterInner = nullptr;
    KvSmartPtr<KvRxModule> outer = linker().openModule(KvString(u"Nesting"), false);
    ASSERT_TRUE(outer);
    EXPECT_EQ(NestingModule::seenAfterInner, outer.get());
    EXPECT_EQ(kvrxModuleBeingLoaded(), nullptr) << "restored once the outer load is done";
    outer = nullptr;
    EXPECT_TRUE(linker().closeUnusedModules());
  }
}

TEST_F(KvRxDynamicLinkerTest, AHeldModuleDoesNotClose) {
  KvSmartPtr<KvRxModule> a = linker().openModule(KvString(u"TestA"), false);
  EXPECT_FALSE(linker().closeModule(KvString(u"TestA")));
  a = nullptr;
  EXPECT_TRUE(linker().closeModule(KvString(u"TestA")));
  EXPECT_FALSE(linker().closeModule(KvString(u"TestA")));
  EXPECT_EQ(gEvents, (std::vector<std::string>{"load TestA.vx", "unload TestA.vx"}));
}

TEST_F(KvRxDynamicLinkerTest, CloseUnusedModulesFollowsReleasedReferences) {
  linker().openModule(KvString(u"Holder"), false);
  EXPECT_EQ(linker().moduleCount(), 2);
  EXPECT_TRUE(linker().closeUnusedModules());
  EXPECT_EQ(linker().moduleCount(), 0);
}

TEST_F(KvRxDynamicLinkerTest, AFailedUnloadIsReportedAndTheModuleStillGoes) {
  linker().openModule(KvString(u"TestA"), false);
  TestModule::failUnload = true;
  EXPECT_TRUE(linker().closeModule(KvString(u"TestA")));
  ASSERT_EQ(services.warnings.size(), 1u);
  EXPECT_EQ(services.warnings[0], "Error unloading module \"TestA.vx\"\nKvError: Out of memory");
  EXPECT_EQ(linker().moduleCount(), 0);
}

TEST_F(KvRxDynamicLinkerTest, AReactorDetachedDuringANotificationIsNotCalled) {
  auto* first = new KvStaticRxObject<Recorder>();
  auto* second = new KvStaticRxObject<Recorder>();
  first->name = "first";
  second->name = "second";
  first->victim = second;
  linker().attachReactor(first);
  linker().attachReactor(second);
  linker().attachReactor(first);  // already attached: listed once
  linker().openModule(KvString(u"TestA"), false);
  EXPECT_EQ(gEvents,
            (std::vector<std::string>{"first willLoad TestA.vx", "second willLoad TestA.vx",
                                      "load TestA.vx", "first loaded"}));
  linker().detachReactor(first);
  delete first;
  delete second;
}

TEST_F(KvRxDynamicLinkerTest, LoadedModulesText) {
  linker().openModule(KvString(u"TestA"), false);
  KvSmartPtr<KvRxModule> b1 = linker().openModule(KvString(u"TestB"), false);
  KvSmartPtr<KvRxModule> b2 = linker().openModule(KvString(u"TestB"), false);
  EXPECT_EQ(std::string(kvrxLoadedModulesText().toAnsi()), "TestA.vx:0\nTestB.vx:2\n");
  EXPECT_EQ(std::string(kvrxLockedModulesText().toAnsi()),
            "Locked modules:\nTestA.vx:0\nTestB.vx:2\n");
  KvString name;
  EXPECT_EQ(linker().moduleAt(1, name).get(), b1.get());
  EXPECT_EQ(std::string(name.toAnsi()), "TestB.vx");
  EXPECT_FALSE(linker().moduleAt(2, name));
  EXPECT_TRUE(name.isEmpty());
  EXPECT_EQ(linker().findModule(KvString(u"testb")).get(), b1.get());
  EXPECT_FALSE(linker().findModule(KvString(u"TestC")));
}

TEST_F(KvRxDynamicLinkerTest, LoadByEntryRegistersUnderTheTableName) {
  KvRxModule* m = kvrxLoadModuleOrEntry(KvString(u"Other"), KvRxStaticModule<HoldingModule>::entry);
  ASSERT_TRUE(m);
  EXPECT_TRUE(linker().findModule(KvString(u"Holder")));
  EXPECT_FALSE(linker().findModule(KvString(u"Other")));
  EXPECT_FALSE(kvrxLoadModuleOrEntry(KvString(u"Missing"), nullptr));
}

}  // namespace kvrxdynamiclinkertest
