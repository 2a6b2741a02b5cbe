#include "KvGiKeptRoutines.h"

#include <gtest/gtest.h>

namespace kvgikeptroutinestest {

TEST(KvGsSharedRefKeyTest, OrdersByValuesThenLengthThenNumber) {
  struct Case {
    KvGsSharedRefKey a, b;
    bool less;
  };
  const Case cases[] = {
      {{{1, 2}, 5}, {{1, 3}, 0}, true},
      {{{1, 2}, 5}, {{1, 2, 0}, 0}, true},
      {{{1, 2, 0}, 0}, {{1, 2}, 5}, false},
      {{{1, 2}, 4}, {{1, 2}, 5}, true},
      {{{}, 3}, {{}, 3}, false},
      {{{0xFFFFFFFFu}, 0}, {{1}, 0}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.a < c.b, c.less);
}

}  // namespace kvgikeptroutinestest
