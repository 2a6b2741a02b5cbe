#include "KvGsCullingVolume.h"

#include <gtest/gtest.h>

#include "KvError.h"
#include "KvFakeSystemServices.h"
#include "KvGiModule.h"
#include "KvGiModuleClasses.h"
#include "KvGsFrustumCullingVolumeImpl.h"
#include "KvGsModule.h"
#include "KvGsOrthoCullingVolumeImpl.h"
#include "KvResult.h"
#include "KvRxClass.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"

namespace kvgs_culling_classes_test {
namespace {

const KvRxStaticModuleRecord kCullingTestModules[] = {{kKvGiModuleName, &kvgiModuleEntry},
                                                      {kKvGsModuleName, &kvgsCreateGsModuleObject},
                                                      {nullptr, nullptr}};

class CullingClassesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kvgiInstallClassRegistration(); }
  void SetUp() override {
    kvrxSetStaticModuleTable(kCullingTestModules);
    ASSERT_TRUE(kvrxStartRuntime(&system_));
  }
  void TearDown() override {
    while (kvgsGsModule())
      kvgsReleaseGsModule();
    kvrxStopRuntime();
    kvrxSetStaticModuleTable(nullptr);
  }
  KvFakeSystemServices system_;
};

int32_t resultOf(void (*call)()) {
  try {
    call();
  } catch (const KvError& e) {
    return int32_t(e.resultCode());
  }
  return 0;
}

TEST_F(CullingClassesTest, TheModuleMakesBothVolumesAndTheBaseClassMakesNone) {
  kvgsAcquireGsModule();
  ASSERT_NE(KvGsCullingVolume::staticClass(), nullptr);
  struct Row {
    KvRxClass* cls;
    int32_t type;
  };
  for (const Row& row : {Row{KvGsOrthoCullingVolume::staticClass(), 0},
                         Row{KvGsFrustumCullingVolume::staticClass(), 1}}) {
    ASSERT_NE(row.cls, nullptr);
    EXPECT_EQ(row.cls->parentClass(), KvGsCullingVolume::staticClass());
    const KvRxObjectPtr made = row.cls->newInstance();
    const auto volume = KvGsCullingVolume::cast(made.get());
    ASSERT_TRUE(volume);
    EXPECT_EQ(made->dynamicClass(), row.cls);
    EXPECT_EQ(made->referenceCount(), 2);
    EXPECT_EQ(volume->volumeType(), row.type);
  }
  EXPECT_EQ(resultOf([] { (void)KvGsCullingVolume::staticClass()->newInstance(); }),
            int32_t(eNotApplicable));

  kvgsReleaseGsModule();
  EXPECT_EQ(KvGsOrthoCullingVolume::staticClass(), nullptr) << "the unload removes them";
  EXPECT_EQ(KvGsCullingVolume::staticClass(), nullptr);
}

TEST_F(CullingClassesTest, RegisteringTwiceOrRemovingAnUnregisteredClassRaises) {
  struct Row {
    void (*call)();
    int32_t wanted;
  };
  KvGsCullingVolume::registerClass();
  KvGsOrthoCullingVolume::registerClass();
  const Row rows[] = {
      {&KvGsCullingVolume::registerClass, 313},
      {&KvGsOrthoCullingVolume::registerClass, 313},
      {&KvGsFrustumCullingVolume::unregisterClass, 255},
  };
  for (const Row& row : rows)
    EXPECT_EQ(resultOf(row.call), row.wanted);
  KvGsOrthoCullingVolume::unregisterClass();
  KvGsCullingVolume::unregisterClass();
  EXPECT_EQ(resultOf(&KvGsCullingVolume::unregisterClass), 255);
}

}  // namespace
}  // namespace kvgs_culling_classes_test
