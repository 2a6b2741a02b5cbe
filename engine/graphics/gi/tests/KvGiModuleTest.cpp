#include "KvGiModule.h"

#include <gtest/gtest.h>

#include "KvFakeSystemServices.h"
#include "KvResult.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestSupport.h"

namespace {

const KvRxStaticModuleRecord kModules[] = {{kKvGiModuleName, &kvgiModuleEntry}, {nullptr, nullptr}};

class KvGiModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvrxSetStaticModuleTable(kModules);
    ASSERT_TRUE(kvrxStartRuntime(&system_));
  }
  void TearDown() override {
    while (kvgiModule())
      kvgiReleaseModule();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  static bool linkerHasModule() {
    return bool(kvrxDynamicLinker()->findModule(KvString(kKvGiModuleName)));
  }
  static void expectOneDefaultDash() {
    const KvArray<KvGiLinetypeDash>* dashes = kvgiDefaultDashes();
    ASSERT_NE(dashes, nullptr);
    ASSERT_EQ(dashes->length(), 1);
    const KvGiLinetypeDash& d = (*dashes)[0];
    EXPECT_EQ(d.value1 + d.value2 + d.value3 + d.value6 + d.value7, 0.0);
    EXPECT_EQ(d.value4 + d.value5 + d.value8, 0u);
    EXPECT_TRUE(d.text.isEmpty());
  }

  KvFakeSystemServices system_;
};

TEST_F(KvGiModuleTest, StaysLoadedUntilTheLastReferenceIsGivenBack) {
  EXPECT_EQ(kvgiModule(), nullptr);
  EXPECT_EQ(kvgiDefaultDashes(), nullptr);

  kvgiAcquireModule();
  KvGiModuleObject* module = kvgiModule();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->moduleName(), KvString(u"VZ_Gi.dll"));
  EXPECT_EQ(module->referenceCount(), 1);
  EXPECT_FALSE(module->rasterProcessor()) << "no raster module is linked";
  expectOneDefaultDash();
  EXPECT_TRUE(linkerHasModule());

  kvgiAcquireModule();
  EXPECT_EQ(kvgiModule(), module);
  EXPECT_EQ(module->referenceCount(), 2);

  kvgiReleaseModule();
  EXPECT_EQ(kvgiModule(), module);
  EXPECT_EQ(module->referenceCount(), 1);
  EXPECT_TRUE(linkerHasModule());

  kvgiReleaseModule();
  EXPECT_EQ(kvgiModule(), nullptr);
  EXPECT_EQ(kvgiDefaultDashes(), nullptr);
  EXPECT_FALSE(linkerHasModule());
  EXPECT_EQ(errorRaisedBy(kvgiReleaseModule), eNotInitializedYet);
}

TEST_F(KvGiModuleTest, LoadsAgainAfterAnUnloadAndByName) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    kvgiAcquireModule();
    expectOneDefaultDash();
    kvgiReleaseModule();
    EXPECT_EQ(kvgiDefaultDashes(), nullptr);
  }

  // Loaded by name as any linked module.
  KvSmartPtr<KvRxModule> byName = kvrxDynamicLinker()->openModule(KvString(kKvGiModuleName), false);
  ASSERT_TRUE(byName);
  EXPECT_EQ(byName.get(), kvgiModule());
  expectOneDefaultDash();
  kvgiAcquireModule();
  EXPECT_EQ(byName->referenceCount(), 2);
  byName = nullptr;
  kvgiReleaseModule();
  EXPECT_EQ(kvgiModule(), nullptr);
}

TEST(KvGiModule, ReleasingWithoutAModuleRaises) {
  EXPECT_EQ(kvgiModule(), nullptr);
  EXPECT_EQ(errorRaisedBy(kvgiReleaseModule), eNotInitializedYet);
  EXPECT_EQ(errorRaisedBy(kvgiAcquireModule), eNotInitializedYet) << "no runtime is running";
}

}  // namespace
