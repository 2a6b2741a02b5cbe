#include "KvPointerMemo.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace kvpointermemotest {

namespace {

struct Kind {
  int answer;
};

// A memo asked about more kinds than it keeps, in several rounds and in an order that mixes them:
// every answer is the computed one; each kept kind is computed once, the others every time.
TEST(PointerMemo, EveryAnswerIsTheComputedOneAndKeptKindsAreComputedOnce) {
  struct Case {
    size_t kinds;
    size_t rounds;
  };
  for (const Case& c : {Case{1, 5}, Case{31, 4}, Case{32, 4}, Case{33, 4}, Case{100, 3}}) {
    SCOPED_TRACE(testing::Message() << c.kinds << " kinds");
    std::vector<Kind> kinds(c.kinds);
    for (size_t k = 0; k < kinds.size(); ++k)
      kinds[k].answer = int(k * 7 + 3);
    KvPointerMemo<Kind, int> memo;
    std::map<const Kind*, int> computed;
    for (size_t round = 0; round < c.rounds; ++round)
      for (size_t step = 0; step < kinds.size(); ++step) {
        const Kind* kind = &kinds[(step * 13 + round) % kinds.size()];
        const int answer = memo.get(kind, [&] {
          ++computed[kind];
          return kind->answer;
        });
        ASSERT_EQ(answer, kind->answer);
      }
    size_t once = 0;
    for (const auto& [kind, times] : computed) {
      if (times == 1)
        ++once;
      else
        EXPECT_EQ(size_t(times), c.rounds);
    }
    EXPECT_EQ(computed.size(), c.kinds);
    EXPECT_EQ(once, std::min<size_t>(c.kinds, 32));
  }
}

TEST(PointerMemo, TheNullKeyIsAKeyOfItsOwn) {
  Kind kind{5};
  KvPointerMemo<Kind, int, 4> memo;
  int calls = 0;
  EXPECT_EQ(memo.get(nullptr, [&] { return ++calls, -1; }), -1);
  EXPECT_EQ(memo.get(&kind, [&] { return ++calls, kind.answer; }), 5);
  EXPECT_EQ(memo.get(nullptr, [&] { return ++calls, -2; }), -1);
  EXPECT_EQ(calls, 2);
}

}  // namespace

}  // namespace kvpointermemotest
