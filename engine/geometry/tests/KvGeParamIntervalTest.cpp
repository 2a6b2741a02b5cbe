#include <gtest/gtest.h>

#include <vector>

#include "KvGeParamInterval.h"

namespace kvgeparamintervaltest {

namespace {

KvGeParamInterval iv(double lower, double upper, double tol = 1e-12) {
  return KvGeParamInterval(lower, upper, tol);
}
KvGeParamInterval below(double b) { return KvGeParamInterval(true, b); }
KvGeParamInterval above(double b) { return KvGeParamInterval(false, b); }

struct Piece {
  bool hasLower;
  double lower;
  bool hasUpper;
  double upper;
};

void expectPiece(const KvGeParamInterval& got, const Piece& want) {
  EXPECT_EQ(got.boundedBelow, want.hasLower);
  EXPECT_EQ(got.boundedAbove, want.hasUpper);
  if (want.hasLower) {
    EXPECT_EQ(got.lowerBound, want.lower);
  }
  if (want.hasUpper) {
    EXPECT_EQ(got.upperBound, want.upper);
  }
}

TEST(KvGeParamInterval, OneSidedConstructionStoresBoundInUpperField) {
  const KvGeParamInterval b = below(3), a = above(4);
  EXPECT_TRUE(b.boundedBelow);
  EXPECT_FALSE(b.boundedAbove);
  EXPECT_EQ(b.upperBound, 3.0);
  EXPECT_EQ(b.boundValue(), 3.0);
  EXPECT_TRUE(a.boundedAbove);
  EXPECT_FALSE(a.boundedBelow);
  EXPECT_EQ(a.boundValue(), 4.0);
  EXPECT_EQ(KvGeParamInterval().boundValue(), 0.0);
  EXPECT_TRUE(KvGeParamInterval().isUnbounded());
  EXPECT_EQ(KvGeParamInterval().tolerance, 1e-12);
}

TEST(KvGeParamInterval, SubtractCutsPieces) {
  struct Case {
    KvGeParamInterval other;
    std::vector<Piece> pieces;
  };
  const Case cases[] = {
      {iv(2, 3), {{true, 0, true, 2}, {true, 3, true, 10}}},
      {iv(0, 10), {}},
      {iv(0, 3), {{true, 3, true, 10}}},
      {iv(5, 10), {{true, 0, true, 5}}},
      {iv(-1e-13, 10 + 1e-13), {}},  // within this interval's tolerance at both ends
      {iv(-5, 3), {{true, 3, true, 10}}},
      {iv(11, 12), {{true, 0, true, 10}}},
      {below(4), {{true, 0, true, 4}}},
      {above(4), {{true, 4, true, 10}}},
      {KvGeParamInterval(), {}},
  };
  const KvGeParamInterval whole = iv(0, 10);
  for (const Case& c : cases) {
    KvGeParamInterval first, second;
    ASSERT_EQ(whole.subtract(c.other, first, second), int32_t(c.pieces.size()))
        << c.other.lowerBound << ".." << c.other.upperBound;
    if (c.pieces.size() > 0) expectPiece(first, c.pieces[0]);
    if (c.pieces.size() > 1) expectPiece(second, c.pieces[1]);
  }
  KvGeParamInterval first, second;
  ASSERT_EQ(below(0).subtract(iv(2, 3), first, second), 2);
  expectPiece(first, {true, 0, true, 2});
  expectPiece(second, {true, 3, false, 0});
}

TEST(KvGeParamInterval, OverlapWith) {
  KvGeParamInterval result = iv(0.5, 0.5, 1e-3);
  EXPECT_FALSE(iv(0, 1).overlapWith(iv(2, 3), result));
  EXPECT_TRUE(iv(0, 2).overlapWith(iv(1, 3), result));
  expectPiece(result, {true, 1, true, 2});
  EXPECT_EQ(result.tolerance, 1e-3);
  EXPECT_TRUE(below(1).overlapWith(above(4), result));
  expectPiece(result, {true, 1, true, 4});
  EXPECT_FALSE(below(1).overlapWith(below(2), result));
  EXPECT_FALSE(above(1).overlapWith(above(2), result));
  EXPECT_FALSE(below(5).overlapWith(above(4), result));
  EXPECT_TRUE(iv(0, 1).overlapWith(iv(1, 2), result));
  expectPiece(result, {true, 1, true, 1});
}

TEST(KvGeParamInterval, EqualsUsesFixedToleranceOnStoredBounds) {
  struct Case {
    KvGeParamInterval a, b;
    bool equal;
  };
  const Case cases[] = {
      {iv(0, 1, 1e-12), iv(1e-10, 1 - 0.5e-10, 0.5), true},
      {iv(0, 1), iv(0, 1 + 1.1e-10), false},
      {iv(0, 1, 0.5), iv(0, 1.1, 0.5), false},
      {below(2), below(2 + 5e-11), true},
      {below(2), above(2), false},
      {below(2), iv(2, 2), false},
      {KvGeParamInterval(), KvGeParamInterval(), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a.equals(c.b), c.equal) << c.a.lowerBound << ".." << c.a.upperBound;
    EXPECT_EQ(c.a.notEquals(c.b), !c.equal);
  }
  // The stored bounds are compared whatever the flags say.
  KvGeParamInterval x = below(2), y = below(2);
  y.lowerBound = 2;
  x.lowerBound = 7;
  EXPECT_FALSE(x.equals(y));
}

TEST(KvGeParamInterval, ClipHullAndContains) {
  KvGeParamInterval r;
  EXPECT_TRUE(iv(0, 2).clipTo(below(1), r));
  expectPiece(r, {true, 1, true, 2});
  EXPECT_FALSE(iv(0, 2).clipTo(below(3), r));
  EXPECT_TRUE(below(0).clipTo(below(1), r));
  expectPiece(r, {true, 1, false, 0});
  KvGeParamInterval h = iv(5, 6);
  iv(0, 1).hullWith(below(0.5), h);
  expectPiece(h, {true, 0, false, 0});
  EXPECT_TRUE(iv(0, 1).contains(1 + 1e-12));
  EXPECT_FALSE(iv(0, 1).contains(1 + 1e-11));
  EXPECT_TRUE(iv(0, 10).contains(iv(2, 3)));
  EXPECT_FALSE(iv(0, 10).contains(below(2)));
  EXPECT_TRUE(below(0).contains(below(-1e-13)));
  EXPECT_FALSE(above(0).contains(below(-1)));
  EXPECT_TRUE(KvGeParamInterval().contains(below(-1)));
  EXPECT_TRUE(iv(3, 3 + 1e-13).isSingleton());
  EXPECT_TRUE(iv(0, 1).isEqualAtUpper(iv(0, 1 + 1e-3, 1e-3)));
  EXPECT_FALSE(iv(0, 1).isEqualAtUpper(below(0)));
  EXPECT_TRUE(below(0).isEqualAtUpper(below(5)));
  EXPECT_TRUE(kvgeIsSaneRange({-1e99, 1e99}));
  EXPECT_FALSE(kvgeIsSaneRange({-1e100, 0}));
}

}  // namespace

}  // namespace kvgeparamintervaltest
