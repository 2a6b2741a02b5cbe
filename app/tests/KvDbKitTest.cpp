#include "KvDbKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvAppTestSupport.h"
#include "KvDbCoreModule.h"
#include "KvFakeSystemServices.h"
#include "KvFdFieldEngine.h"
#include "KvGiClasses.h"
#include "KvGiModule.h"
#include "KvReplayManager.h"
#include "KvReplayRecordWriter.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

KvRxModule* kvdbEntitiesModuleEntry(const KvString& name);

namespace kvdbkittest {

namespace {

std::vector<std::string>& loadLog() {
  static std::vector<std::string> log;
  return log;
}

// A linked-in module that writes its loading and unloading into the log.
class RecordingModule : public KvRxModule {
 public:
  void onLoad() override { loadLog().push_back("load " + utf8Of(loadName())); }
  void onUnload() override { loadLog().push_back("unload " + utf8Of(loadName())); }
};

constexpr KvRxStaticModuleRecord kModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {u"VZ_DbEntities", KvRxStaticModule<RecordingModule>::entry},
    {u"SCENEOE", KvRxStaticModule<RecordingModule>::entry},
    {u"ACCAMERA", KvRxStaticModule<RecordingModule>::entry},
    {u"VZ_DbIO", KvRxStaticModule<RecordingModule>::entry},
    {u"ISM", KvRxStaticModule<RecordingModule>::entry},
    {u"WipeOut", KvRxStaticModule<RecordingModule>::entry},
    {u"RText", KvRxStaticModule<RecordingModule>::entry},
    {u"ATEXT", KvRxStaticModule<RecordingModule>::entry},
    {u"AcMPolygonObj15", KvRxStaticModule<RecordingModule>::entry},
    {nullptr, nullptr},
};

// Only two of the parts are linked.
constexpr KvRxStaticModuleRecord kFewModules[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {u"VZ_DbEntities", KvRxStaticModule<RecordingModule>::entry},
    {u"ATEXT", KvRxStaticModule<RecordingModule>::entry},
    {nullptr, nullptr},
};

// The real entities part, which brings the field engine; the other parts are missing.
constexpr KvRxStaticModuleRecord kRealEntities[] = {
    {kvdbCoreModuleName, kvdbCoreModuleEntry},
    {kKvGiModuleName, kvgiModuleEntry},
    {u"VZ_DbEntities", kvdbEntitiesModuleEntry},
    {nullptr, nullptr},
};

// The objects module beneath the entities brings the scene module with it (the viewports' sun),
// so the scene module is loaded first; the kit then holds it in its own place.
const std::vector<std::string> kLoadOrder = {
    "load SCENEOE.vx", "load VZ_DbEntities.vx", "load ACCAMERA.vx",
    "load VZ_DbIO.vx",       "load ISM.vx",     "load WipeOut.vx",
    "load RText.vx",         "load ATEXT.vx",   "load AcMPolygonObj15.vx",
};

class KvDbKitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loadLog().clear();
    kvrxSetStaticModuleTable(kModules);
  }
  void TearDown() override {
    while (kvdbKitStartCount() > 0)
      kvdbUninitializeKit();
    kvrxSetStaticModuleTable(nullptr);
  }
  KvFakeSystemServices services;
};

}  // namespace

TEST_F(KvDbKitTest, LoadsTheDrawingModulesInOrder) {
  kvdbInitializeKit(&services);
  EXPECT_EQ(loadLog(), kLoadOrder);
  KvRxDynamicLinker* linker = kvrxDynamicLinker();
  ASSERT_NE(linker, nullptr);
  EXPECT_NE(linker->findModule(KvString(kvdbDrawingModuleName)).get(), nullptr);
  EXPECT_NE(linker->findModule(KvString(kvdbCoreModuleName)).get(), nullptr);
  // Each part is held by the drawing module, and only by it.
  for (const KvChar* part : kvdbDrawingModuleParts) {
    KvSmartPtr<KvRxModule> module = linker->findModule(KvString(part));
    ASSERT_NE(module.get(), nullptr) << utf8Of(KvString(part));
    EXPECT_EQ(module->referenceCount(), 2) << utf8Of(KvString(part));
  }
}

// The kernel's recorder cannot reach the JSON library above it; the kit hands it the writer.
TEST_F(KvDbKitTest, TheRecorderWritesThroughTheReplayLibrary) {
  ReplayManager::instance().setListener(nullptr);
  kvdbInitializeKit(&services);
  EXPECT_EQ(ReplayManager::instance().listener(), &KvReplayRecordWriter::instance());
}

// The field engine the entities part registers gets the table formula evaluator, once.
TEST_F(KvDbKitTest, TheFieldEngineCanComputeTableFormulas) {
  kvrxSetStaticModuleTable(kRealEntities);
  kvdbInitializeKit(&services);
  kvdbInitializeKit(&services);
  const KvSmartPtr<KvFdFieldEngine> engine = kvFdFieldEngine();
  ASSERT_TRUE(engine);
  EXPECT_EQ(engine->evaluatorLoaderCount(), 1);
  EXPECT_NE(engine->getEvaluator(KvString(u"AcExpr")), nullptr);
  kvdbUninitializeKit();
  EXPECT_NE(engine->getEvaluator(KvString(u"AcExpr")), nullptr);
  kvdbUninitializeKit();
}

TEST_F(KvDbKitTest, FindsThePartsWithoutAskingTheFileSystem) {
  kvdbInitializeKit(&services);
  services.asked.clear();
  ASSERT_NE(kvrxLoadModuleByName(KvString(u"VZ_DbIO.vx")).get(), nullptr);
  EXPECT_TRUE(services.asked.empty());
}

TEST_F(KvDbKitTest, NestedStartsOnlyCount) {
  kvdbInitializeKit(&services);
  kvdbInitializeKit(&services);
  EXPECT_EQ(kvdbKitStartCount(), 2);
  EXPECT_EQ(loadLog().size(), kLoadOrder.size());

  kvdbUninitializeKit();
  EXPECT_EQ(kvdbKitStartCount(), 1);
  ASSERT_NE(kvrxDynamicLinker(), nullptr);
  EXPECT_NE(kvrxDynamicLinker()->findModule(KvString(u"VZ_DbIO")).get(), nullptr);
  EXPECT_EQ(loadLog().size(), kLoadOrder.size());

  kvdbUninitializeKit();
  EXPECT_EQ(kvdbKitStartCount(), 0);
  EXPECT_EQ(kvrxDynamicLinker(), nullptr);
  size_t unloads = 0;
  for (const std::string& line : loadLog())
    unloads += line.starts_with("unload ");
  EXPECT_EQ(unloads, kLoadOrder.size());
}

TEST_F(KvDbKitTest, AStopWithoutAStartRaises) {
  const KvRaised raised = raisedBy([] { kvdbUninitializeKit(); });
  EXPECT_TRUE(raised.raised);
  EXPECT_EQ(raised.code, eNotInitializedYet);
  EXPECT_EQ(kvdbKitStartCount(), 0);
}

TEST_F(KvDbKitTest, AMissingPartLeavesItsPlaceEmpty) {
  kvrxSetStaticModuleTable(kFewModules);
  kvdbInitializeKit(&services);
  EXPECT_EQ(loadLog(), (std::vector<std::string>{"load VZ_DbEntities.vx", "load ATEXT.vx"}));
  EXPECT_EQ(kvrxDynamicLinker()->findModule(KvString(u"WipeOut")).get(), nullptr);
  kvdbUninitializeKit();
  EXPECT_EQ(kvrxDynamicLinker(), nullptr);
}

TEST_F(KvDbKitTest, RefusesToStartWithoutServices) {
  const KvRaised raised = raisedBy([] { kvdbInitializeKit(nullptr); });
  EXPECT_EQ(raised.code, eNullObjectPointer);
  EXPECT_EQ(kvdbKitStartCount(), 0);
  EXPECT_EQ(kvrxDynamicLinker(), nullptr);
}

TEST_F(KvDbKitTest, ARuntimeStartedByTheHostKeepsRunning) {
  // A host that starts the runtime itself installs the graphics classes first, as the kit does.
  kvgiInstallClassRegistration();
  ASSERT_TRUE(kvrxStartRuntime(&services));
  kvdbInitializeKit(&services);
  kvdbUninitializeKit();
  ASSERT_NE(kvrxDynamicLinker(), nullptr);
  kvrxStopRuntime();
  EXPECT_EQ(kvrxDynamicLinker(), nullptr);
}

}  // namespace kvdbkittest
