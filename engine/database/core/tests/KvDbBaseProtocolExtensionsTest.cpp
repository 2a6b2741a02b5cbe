#include <gtest/gtest.h>

#include <vector>

#include "KvDbBaseProtocolExtensions.h"
#include "KvDbTestEntity.h"
#include "KvTestSupport.h"

namespace kvdbbaseprotocolextensionstest {

TEST(LayoutIterator, AnswersNextAsTheLayoutArrayRunsOut) {
  const struct {
    size_t count;
    std::vector<bool> answers;
  } kCases[] = {{0, {true, true}}, {1, {false, true}}, {2, {false, false, true}}};
  for (const auto& c : kCases) {
    std::vector<KvDbObjectPtr> layouts;
    for (size_t i = 0; i < c.count; ++i)
      layouts.push_back(KvDbTestEntity::create());
    const std::vector<KvDbObjectPtr> expected = layouts;
    const KvSmartPtr<KvDbLayoutIterator> it = KvDbLayoutIterator::create(std::move(layouts));
    EXPECT_EQ(it->done(), c.count == 0);
    for (size_t step = 0; step < c.answers.size(); ++step) {
      const KvRxObjectPtr current = it->object();
      EXPECT_EQ(current.get(), step < c.count ? expected[step].get() : nullptr) << c.count;
      EXPECT_EQ(it->next(), c.answers[step]) << c.count << " step " << step;
    }
    EXPECT_TRUE(it->done());
    EXPECT_EQ(errorRaisedBy([&] { it->currentObject(); }), eInvalidIndex);
  }
}

}  // namespace kvdbbaseprotocolextensionstest
