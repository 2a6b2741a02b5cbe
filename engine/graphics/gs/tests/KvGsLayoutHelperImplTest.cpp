#include <gtest/gtest.h>

#include "KvFakeSystemServices.h"
#include "KvGsLayoutHelperImpl.h"
#include "KvRxRuntime.h"

namespace kvgslayouthelperimpltest {

namespace {

class LayoutHelper : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(kvrxStartRuntime(&system_)); }
  void TearDown() override { kvrxStopRuntime(); }

 private:
  KvFakeSystemServices system_;
};

TEST_F(LayoutHelper, TheActiveViewIsOneOfTheDevicesViews) {
  const auto helper = KvGsModelLayoutHelperImpl::createNew();
  EXPECT_EQ(helper->activeView(), nullptr);
  const KvSmartPtr<KvGsView> first = helper->makeView(nullptr);
  const KvSmartPtr<KvGsView> second = helper->makeView(nullptr);
  // Not shown by the device yet.
  helper->assignActiveView(second.get());
  EXPECT_EQ(helper->activeView(), nullptr);
  helper->appendView(first.get());
  helper->appendView(second.get());
  EXPECT_EQ(helper->activeView(), second.get());
  EXPECT_TRUE(helper->dropView(second.get()));
  EXPECT_EQ(helper->activeView(), nullptr);
  helper->assignActiveView(nullptr);
  EXPECT_EQ(helper->activeView(), nullptr);
}

TEST_F(LayoutHelper, TheOverallViewOutlivesNoDrop) {
  const auto helper = KvGsPaperLayoutHelperImpl::createNew();
  const KvSmartPtr<KvGsView> sheet = helper->makeView(nullptr);
  helper->appendView(sheet.get());
  helper->assignOverallView(sheet.get());
  EXPECT_EQ(helper->overallView(), sheet.get());
  EXPECT_EQ(sheet->device(), helper.get());
  helper->dropAllViews();
  EXPECT_EQ(helper->overallView(), nullptr);
}

}  // namespace

}  // namespace kvgslayouthelperimpltest
