#include "KvRandomGen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace kvrandomgentest {

namespace {

// A generator of 32-bit draws that replays a fixed list, to check how the source combines them.
class ListGen : public KvRandomGen {
 public:
  ListGen(std::vector<uint32_t> draws, uint32_t largest)
      : draws_(std::move(draws)), max_(largest) {}
  std::unique_ptr<KvRandomGen> clone() const override { return std::make_unique<ListGen>(*this); }
  void seed(uint32_t) override { at_ = 0; }
  uint32_t state() const override { return uint32_t(at_); }
  void maxValue(uint32_t& largest) const override { largest = max_; }
  uint32_t next() override { return draws_[at_++ % draws_.size()]; }

 private:
  std::vector<uint32_t> draws_;
  uint32_t max_;
  size_t at_ = 0;
};

TEST(KvRandomGen, MinimalStandardSequenceAndSeeds) {
  KvRandomGenMinstd g;
  g.seed(1);
  EXPECT_EQ(g.next(), 48271u);
  EXPECT_EQ(g.next(), uint32_t(uint64_t(48271) * 48271 % 2147483647));
  // The ten-thousandth draw from state 1 is the generator's published check value.
  g.seed(1);
  uint32_t v = 0;
  for (int i = 0; i < 10000; ++i)
    v = g.next();
  EXPECT_EQ(v, 399268537u);

  struct Case {
    uint32_t seed, state;
  } const seeds[] = {{0, 1000000000u},
                     {2147483647u, 1000000000u},
                     {2147483648u, 1u},
                     {5, 5},
                     {0xFFFFFFFFu, 0xFFFFFFFFu % 2147483647u}};
  for (const Case& c : seeds) {
    g.seed(c.seed);
    EXPECT_EQ(g.state(), c.state) << c.seed;
  }
  uint32_t largest = 0;
  g.maxValue(largest);
  EXPECT_EQ(largest, 0x7FFFFFFFu);

  g.seed(77);
  g.next();
  std::unique_ptr<KvRandomGen> copy = g.clone();
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->state(), g.state());
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(copy->next(), g.next());
}

TEST(KvRandomSource, CombinesDrawsInto64Bits) {
  KvRandomSource minstd;
  EXPECT_EQ(minstd.drawsPer64(), 3u);
  EXPECT_EQ(minstd.maxDraw(), 0x7FFFFFFFu);
  {
    // Built without a generator: state 1, so the draws are 48271, 48271^2 mod m, ...
    KvRandomGenMinstd ref(1);
    const uint64_t a = ref.next(), b = ref.next(), c = ref.next();
    EXPECT_EQ(minstd.next64(), (a * 0x80000000u + b) * 0x80000000u + c);
  }

  struct Case {
    uint32_t largest;
    uint32_t draws;
  } const cases[] = {{0xFFFFFFFFu, 2}, {0x7FFFFFFFu, 3}, {0xFFFFu, 4}, {1, 64}, {0, 1}};
  for (const Case& c : cases) {
    KvRandomSource s(std::make_unique<ListGen>(std::vector<uint32_t>{c.largest}, c.largest));
    EXPECT_EQ(s.drawsPer64(), c.draws) << c.largest;
    // Every draw at its maximum fills all 64 bits, for the generators whose base divides 2^64;
    // a generator that only draws 0 gives 0.
    if (c.largest == 0) {
      EXPECT_EQ(s.next64(), 0u);
      EXPECT_EQ(s.uniformInt(-3, 9), -3);
    } else if (c.largest != 0x7FFFFFFFu) {
      EXPECT_EQ(s.next64(), UINT64_MAX) << c.largest;
    }
  }
  KvRandomSource twoDraws(std::make_unique<ListGen>(std::vector<uint32_t>{1, 2}, 0xFFFFFFFFu));
  EXPECT_EQ(twoDraws.next64(), 0x0000000100000002u);
}

TEST(KvRandomSource, RangesAndReproducibleSequences) {
  KvRandomSource a, b;
  for (int i = 0; i < 100; ++i)
    ASSERT_EQ(a.uniformInt(-1000, 1000), b.uniformInt(-1000, 1000));

  KvRandomSource s;
  bool sawLo = false, sawHi = false;
  for (int i = 0; i < 2000; ++i) {
    EXPECT_EQ(s.uniformInt(7, 7), 7);
    const int32_t v = s.uniformInt(-2, 2);
    ASSERT_GE(v, -2);
    ASSERT_LE(v, 2);
    sawLo |= v == -2;
    sawHi |= v == 2;
    EXPECT_EQ(s.uniformReal(3.5, 3.5), 3.5);
    const double r = s.uniformReal(0.0, 1.0);
    ASSERT_GE(r, 0.0);
    ASSERT_LT(r, 1.0);
  }
  EXPECT_TRUE(sawLo && sawHi) << "both ends of the range are reachable";
  // The full 32-bit range computes its width in 64 bits.
  KvRandomSource first;
  const uint64_t v = first.next64();
  KvRandomSource again;
  EXPECT_EQ(again.uniformInt(INT32_MIN, INT32_MAX),
            int32_t(int64_t(INT32_MIN) + int64_t(v % 0x100000000u)));

  // A draw whose top bits are all set lands just below hi, not on it.
  KvRandomSource top(std::make_unique<ListGen>(std::vector<uint32_t>{0xFFFFFFFFu}, 0xFFFFFFFFu));
  EXPECT_LT(top.uniformReal(0.0, 1.0), 1.0);
  EXPECT_LT(top.uniformReal(10.0, 11.0), 11.0);
  KvRandomSource zero(std::make_unique<ListGen>(std::vector<uint32_t>{0}, 0xFFFFFFFFu));
  EXPECT_EQ(zero.uniformReal(-4.0, 4.0), -4.0);
  EXPECT_EQ(zero.uniformInt(5, 9), 5);
}

}  // namespace

}  // namespace kvrandomgentest
