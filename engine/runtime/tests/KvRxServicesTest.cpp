#include "KvRxServices.h"

#include <gtest/gtest.h>

#include "KvFakeSystemServices.h"
#include "KvRxDictionary.h"
#include "KvRxDynamicLinker.h"
#include "KvRxRuntime.h"
#include "KvTestSupport.h"

namespace kvrxservicestest {

namespace {

constexpr const KvChar* kName = u"KvTestDoubling";

using Doubling = int (*)(int);
int twice(int value) { return 2 * value; }

class Greeter : public KvRxObject {
 public:
  int answer = 42;
};

class KvRxServicesOfARunningRuntime : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(kvrxStartRuntime(&services_)); }
  void TearDown() override {
    kvrxServiceDictionary()->removeByKey(KvString(kName));
    kvrxStopRuntime();
  }

 private:
  KvFakeSystemServices services_;
};

}  // namespace

TEST_F(KvRxServicesOfARunningRuntime, AProvidedFunctionIsFoundUntilItIsWithdrawn) {
  EXPECT_EQ(kvrxFindFunctionService<Doubling>(kName), nullptr);
  kvrxProvideFunctionService<Doubling>(kName, twice);
  const Doubling found = kvrxFindFunctionService<Doubling>(kName);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found(21), 42);
  kvrxWithdrawService(kName);
  EXPECT_EQ(kvrxFindFunctionService<Doubling>(kName), nullptr);
  EXPECT_FALSE(kvrxFindServiceObject(kName));
}

TEST_F(KvRxServicesOfARunningRuntime, AnObjectOfAnotherKindUnderTheNameReadsAsNoProvider) {
  const KvSmartPtr<Greeter> greeter = KvRxObjectImpl<Greeter>::createObject();
  kvrxProvideService(kName, greeter.get());
  EXPECT_EQ(kvrxFindFunctionService<Doubling>(kName), nullptr);
  EXPECT_EQ(kvrxFindService<Greeter>(kName).get(), greeter.get());

  // A function of the same type stored under the name is found; an object is not a function.
  kvrxProvideFunctionService<Doubling>(kName, twice);
  EXPECT_FALSE(kvrxFindService<Greeter>(kName));
}

TEST_F(KvRxServicesOfARunningRuntime, ANullFunctionIsRefusedAndLeavesTheServiceAlone) {
  kvrxProvideFunctionService<Doubling>(kName, twice);
  EXPECT_EQ(errorRaisedBy([] { kvrxProvideFunctionService<Doubling>(kName, nullptr); }),
            eNullObjectPointer);
  EXPECT_EQ(kvrxFindFunctionService<Doubling>(kName), &twice);
}

TEST(KvRxServices, WithoutARuntimeNothingIsFoundAndNothingCanBeProvided) {
  ASSERT_EQ(kvrxDynamicLinker(), nullptr);
  EXPECT_FALSE(kvrxFindServiceObject(kName));
  EXPECT_EQ(kvrxFindFunctionService<Doubling>(kName), nullptr);
  EXPECT_EQ(errorRaisedBy([] { kvrxProvideFunctionService<Doubling>(kName, twice); }),
            eNotInitializedYet);
  EXPECT_EQ(errorRaisedBy([] { kvrxWithdrawService(kName); }), eNotInitializedYet);
}

}  // namespace kvrxservicestest
