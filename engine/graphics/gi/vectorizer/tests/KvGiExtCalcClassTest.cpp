// How the extents calculator gets its accumulator from the class factory, and what it raises
// when the factory cannot give one.
#include "KvGiExtCalc.h"

#include <gtest/gtest.h>

#include "KvError.h"
#include "KvGiConveyorClasses.h"
#include "KvGiConveyorEmbranchmentImpl.h"
#include "KvGiConveyorNodes.h"
#include "KvGiExtAccumImpl.h"
#include "KvGiModelToViewProcImpl.h"
#include "KvGiPipelineTestSupport.h"
#include "KvGiXformImpl.h"
#include "KvResult.h"
#include "KvRxClass.h"
#include "KvTestSupport.h"

namespace kvgiextcalcclasstest {
namespace {

KvRxObjectPtr extCalcMakesNothing() { return KvRxObjectPtr(); }

class ExtCalcClassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.started());
    kvgiInstallConveyorClasses();
    kvgiInstallModelToViewProc();
  }
  // Every case leaves the accumulator's class as the runtime installs it.
  void TearDown() override {
    if (!KvGiExtAccum::staticClass()) KvGiExtAccum::registerClass();
    kvgiInstallConstructor<KvGiExtAccum, KvGiExtAccumImpl>();
  }
  kvgi_pipeline_test::Runtime runtime_;
};

TEST_F(ExtCalcClassTest, AFactoryOfAnotherKindRaisesNotThatKindOfClass) {
  struct Row {
    const char* what;
    KvPseudoConstructor constructor;
    KvResult raised;
  };
  const Row rows[] = {
      {"a branch node", &kvrxConstructPlain<KvGiConveyorEmbranchmentImpl>, eNotThatKindOfClass},
      {"a transform node", &kvrxConstructPlain<KvGiXformImpl>, eNotThatKindOfClass},
      {"nothing", &extCalcMakesNothing, eNotInitializedYet},
  };
  // Making the calculator installs the library's constructors where a class has none: the one
  // assigned here must survive that.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    KvGiExtAccum::staticClass()->assignConstructor(row.constructor);
    EXPECT_EQ(errorRaisedBy([] { KvGiExtCalc calc; }), row.raised);
  }
  kvgiInstallConstructor<KvGiExtAccum, KvGiExtAccumImpl>();
  EXPECT_EQ(errorRaisedBy([] { KvGiExtCalc calc; }), eOk);
}

TEST_F(ExtCalcClassTest, AMissingClassRaisesNotInitializedYet) {
  KvGiExtAccum::unregisterClass();
  ASSERT_EQ(KvGiExtAccum::staticClass(), nullptr);
  EXPECT_EQ(errorRaisedBy([] { KvGiExtCalc calc; }), eNotInitializedYet);
}

}  // namespace
}  // namespace kvgiextcalcclasstest
