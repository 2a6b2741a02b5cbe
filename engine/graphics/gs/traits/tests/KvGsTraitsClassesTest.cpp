#include "KvGsTraitsClasses.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "KvError.h"
#include "KvGiBackgroundTraitsImpl.h"
#include "KvGiLightTraitsImpl.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiRenderSettingsTraitsImpl.h"
#include "KvGiViewportTraitsImpl.h"
#include "KvResult.h"
#include "KvRxClass.h"
#include "KvString.h"

namespace kvgstraitsclassestest {
namespace {

struct ClassRow {
  const char16_t* name;
  KvRxClass* (*staticClass)();
  KvRxClass* (*parent)();
};

template <class C, class Parent>
ClassRow classRow(const char16_t* name) {
  return {name, &C::staticClass, &Parent::staticClass};
}

// The module's load order, each class under the interface it implements.
const std::vector<ClassRow>& expectedClasses() {
  static const std::vector<ClassRow> rows = {
      classRow<KvGiPointLightTraitsImpl, KvGiPointLightTraits>(u"KvGiPointLightTraitsImpl"),
      classRow<KvGiSpotLightTraitsImpl, KvGiSpotLightTraits>(u"KvGiSpotLightTraitsImpl"),
      classRow<KvGiDistantLightTraitsImpl, KvGiDistantLightTraits>(u"KvGiDistantLightTraitsImpl"),
      classRow<KvGiWebLightTraitsImpl, KvGiWebLightTraits>(u"KvGiWebLightTraitsImpl"),
      classRow<KvGiLightTraitsVpDepImpl, KvGiLightTraitsVpDep>(u"KvGiLightTraitsVpDepImpl"),
      classRow<KvGiSolidBackgroundTraitsImpl, KvGiSolidBackgroundTraits>(
          u"KvGiSolidBackgroundTraitsImpl"),
      classRow<KvGiGradientBackgroundTraitsImpl, KvGiGradientBackgroundTraits>(
          u"KvGiGradientBackgroundTraitsImpl"),
      classRow<KvGiImageBackgroundTraitsImpl, KvGiImageBackgroundTraits>(
          u"KvGiImageBackgroundTraitsImpl"),
      classRow<KvGiGroundPlaneBackgroundTraitsImpl, KvGiGroundPlaneBackgroundTraits>(
          u"KvGiGroundPlaneBackgroundTraitsImpl"),
      classRow<KvGiSkyBackgroundTraitsImpl, KvGiSkyBackgroundTraits>(
          u"KvGiSkyBackgroundTraitsImpl"),
      classRow<KvGiIBLBackgroundTraitsImpl, KvGiIBLBackgroundTraits>(
          u"KvGiIBLBackgroundTraitsImpl"),
      classRow<KvGiViewportTraitsImpl, KvGiViewportTraits>(u"KvGiViewportTraitsImpl"),
      classRow<KvGiVisualStyleTraitsImpl, KvGiVisualStyleTraits>(u"KvGiVisualStyleTraitsImpl"),
      classRow<KvGiRenderEnvironmentTraitsImpl, KvGiRenderEnvironmentTraits>(
          u"KvGiRenderEnvironmentTraitsImpl"),
      classRow<KvGiRenderSettingsTraitsImpl, KvGiRenderSettingsTraits>(
          u"KvGiRenderSettingsTraitsImpl"),
      classRow<KvGiMentalRayRenderSettingsTraitsImpl, KvGiMentalRayRenderSettingsTraits>(
          u"KvGiMentalRayRenderSettingsTraitsImpl"),
      classRow<KvGiRapidRTRenderSettingsTraitsImpl, KvGiRapidRTRenderSettingsTraits>(
          u"KvGiRapidRTRenderSettingsTraitsImpl"),
  };
  return rows;
}

size_t registeredCount() {
  size_t n = 0;
  for (const ClassRow& row : expectedClasses())
    n += row.staticClass() != nullptr;
  return n;
}

class TraitsClassesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(runtime_.started()); }
  void TearDown() override { kvgsUnregisterTraitsClasses(); }
  kvgi_pipeline_test::Runtime runtime_;
};

TEST_F(TraitsClassesTest, RegistersEveryHolderUnderItsInterfaceInLoadOrder) {
  ASSERT_EQ(registeredCount(), 0u);
  kvgsRegisterTraitsClasses();
  const std::span<const KvGsClassGetter> order = kvgsTraitsClassesInOrder();
  ASSERT_EQ(order.size(), expectedClasses().size());
  for (size_t i = 0; i < order.size(); ++i) {
    const ClassRow& row = expectedClasses()[i];
    KvRxClass* c = row.staticClass();
    ASSERT_NE(c, nullptr) << i;
    EXPECT_EQ(order[i](), c) << i;
    EXPECT_EQ(c->className(), KvString(row.name)) << i;
    EXPECT_EQ(c->parentClass(), row.parent()) << i;
    const KvRxObjectPtr made = kvrxCreateInstanceByName(KvString(row.name));
    ASSERT_TRUE(made) << i;
    EXPECT_EQ(made->dynamicClass(), c) << i;
    EXPECT_EQ(made->referenceCount(), 1) << i;
    const KvSmartPtr<KvRxObject> self(made->extensionFor(c), kvAdopt);
    EXPECT_EQ(self.get(), made.get()) << "asked for its own class, a holder answers itself";
  }
}

TEST_F(TraitsClassesTest, UnregisteringPassesOverClassesThatAreNotRegistered) {
  kvgsRegisterTraitsClasses();
  KvGiImageBackgroundTraitsImpl::unregisterClass();
  KvGiRapidRTRenderSettingsTraitsImpl::unregisterClass();
  EXPECT_NO_THROW(kvgsUnregisterTraitsClasses());
  EXPECT_EQ(registeredCount(), 0u);
  EXPECT_NO_THROW(kvgsUnregisterTraitsClasses());
  kvgsRegisterTraitsClasses();
  EXPECT_EQ(registeredCount(), expectedClasses().size()) << "registers again after an unload";
}

TEST_F(TraitsClassesTest, AFailureMidwayLeavesOnlyWhatWasRegisteredBefore) {
  KvGiViewportTraitsImpl::registerClass();
  try {
    kvgsRegisterTraitsClasses();
    ADD_FAILURE() << "registering a class twice must fail";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eExtendedError);
  }
  for (const ClassRow& row : expectedClasses()) {
    const bool viewport = row.staticClass == &KvGiViewportTraitsImpl::staticClass;
    EXPECT_EQ(row.staticClass() != nullptr, viewport) << KvString(row.name).toAnsi();
  }
}

TEST_F(TraitsClassesTest, RegisteringTwiceFailsAndKeepsTheFirstRegistration) {
  kvgsRegisterTraitsClasses();
  KvRxClass* before = KvGiPointLightTraitsImpl::staticClass();
  EXPECT_THROW(kvgsRegisterTraitsClasses(), KvError);
  EXPECT_EQ(KvGiPointLightTraitsImpl::staticClass(), before);
  EXPECT_EQ(registeredCount(), expectedClasses().size());
}

}  // namespace
}  // namespace kvgstraitsclassestest
