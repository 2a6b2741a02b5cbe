#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

#include "KvError.h"
#include "KvGeKnotSequence.h"

namespace kvgeknotsequencetest {

namespace {

KvGeKnotSequence seq(std::vector<double> values, double tol = 1e-9) {
  return KvGeKnotSequence(values.data(), int32_t(values.size()), tol);
}

std::vector<double> valuesOf(const KvGeKnotSequence& k) {
  return std::vector<double>(k.asArray().begin(), k.asArray().end());
}

template <class T>
std::vector<T> vec(const KvArray<T>& a) {
  return std::vector<T>(a.begin(), a.end());
}

int32_t codeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const KvError& e) {
    return e.resultCode();
  }
  return eOk;
}

TEST(KvGeKnotSequence, DistinctKnotsGroupRunsWithinTolerance) {
  struct Case {
    std::vector<double> knots;
    double tol;
    std::vector<double> distinct;
    std::vector<int32_t> multiplicities;
  } cases[] = {
      {{0, 0, 0, 1, 1, 2, 2, 2}, 1e-9, {0, 1, 2}, {3, 2, 3}},
      {{0, 1e-12, 1, 1 + 5e-10, 2}, 1e-9, {0, 1, 2}, {2, 2, 1}},
      // A slow drift: each knot is compared with the value kept, not with its neighbour.
      {{0, 0.6e-9, 1.2e-9, 1.8e-9}, 1e-9, {0, 1.2e-9}, {2, 2}},
      {{5}, 1e-9, {5}, {1}},
      {{}, 1e-9, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.knots.size());
    KvArray<double> distinct;
    KvArray<int32_t> multiplicities;
    distinct.append(99);  // outputs are cleared first
    seq(c.knots, c.tol).getDistinctKnots(distinct, &multiplicities);
    EXPECT_EQ(vec(distinct), c.distinct);
    EXPECT_EQ(vec(multiplicities), c.multiplicities);
    seq(c.knots, c.tol).getDistinctKnots(distinct, nullptr);
    EXPECT_EQ(vec(distinct), c.distinct);
  }
}

TEST(KvGeKnotSequence, UpperIndexAndIsAtKnot) {
  struct Case {
    std::vector<double> knots;
    double value;
    double tol;
    int32_t upper;
    bool atKnot;
  } cases[] = {
      {{0, 1}, 0.5, 0, 1, false},
      {{0, 0.5, 1}, 0.5, 0, 1, true},
      {{0, 0.5, 1}, 0.5 + 1e-12, 0, 2, true},
      {{0, 0.5, 1}, 0.75, 0, 2, false},
      {{0, 0, 0, 1, 2, 2, 2}, 1.5, 0, 4, false},
      {{0, 0, 0, 1, 2, 2, 2}, 1.0, 0, 3, true},
      // A tolerance moves the span down onto a knot just below the value.
      {{0, 1, 2, 3}, 2.05, 0.1, 2, false},
      {{7}, 3, 0, 1, false},
      // Far below the first knot: in the first span, but not at a knot.
      {{0, 1, 2}, -5, 0, 1, false},
      {{}, 3, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const KvGeKnotSequence k = seq(c.knots);
    EXPECT_EQ(k.upperIndex(c.value, c.tol), c.upper);
    EXPECT_EQ(k.isAtKnot(c.value), c.atKnot);
  }
}

TEST(KvGeKnotSequence, Multiplicities) {
  const KvGeKnotSequence k = seq({0, 0, 0, 1, 1, 2, 2, 2});
  const std::pair<int32_t, int32_t> at[] = {{-1, 0}, {0, 3}, {2, 3}, {3, 2},
                                            {4, 2},  {5, 3}, {7, 3}, {8, 0}};
  for (auto [index, expected] : at)
    EXPECT_EQ(k.multiplicityAt(index), expected) << index;
  const std::pair<double, int32_t> of[] = {{-1e-6, 0}, {0, 3}, {1, 2},       {1 + 1e-10, 2},
                                           {0.5, 0},   {2, 3}, {2 + 1e-6, 0}};
  for (auto [value, expected] : of)
    EXPECT_EQ(k.multiplicityOf(value), expected) << value;
  EXPECT_EQ(seq({4}).multiplicityOf(4), 1);
  EXPECT_EQ(codeOf([] { seq({}).multiplicityOf(0); }), eInvalidIndex);
}

TEST(KvGeKnotSequence, InsertingKeepsOrder) {
  KvGeKnotSequence k = seq({0, 1, 2});
  k.insert(1.5).insert(-1).insert(3).insert(1);
  EXPECT_EQ(valuesOf(k), (std::vector<double>{-1, 0, 1, 1, 1.5, 2, 3}));
  k.insertAt(2, 0.5, 2).insertAt(k.length(), 9, 1).insertAt(0, 8, 0);
  EXPECT_EQ(valuesOf(k), (std::vector<double>{-1, 0, 0.5, 0.5, 1, 1, 1.5, 2, 3, 9}));
  EXPECT_EQ(codeOf([&] { k.insertAt(k.length() + 1, 1, 1); }), eInvalidIndex);
  EXPECT_EQ(codeOf([&] { k.insertAt(-1, 1, 1); }), eInvalidIndex);
  k.removeAt(0).removeAt(-1).removeAt(k.length());
  EXPECT_EQ(valuesOf(k), (std::vector<double>{0, 0.5, 0.5, 1, 1, 1.5, 2, 3, 9}));
  EXPECT_EQ(k.append(10), 10);
  k.resize(3);
  EXPECT_EQ(valuesOf(k), (std::vector<double>{0, 0.5, 0.5}));
}

TEST(KvGeKnotSequence, ReverseAndSetRange) {
  struct Case {
    std::vector<double> knots;
    double lower, upper;
    std::vector<double> reversed, ranged;
  } cases[] = {
      {{0, 1, 3}, 10, 16, {-3, -1, 0}, {10, 12, 16}},
      {{0, 0, 2, 4, 4}, -1, 1, {-4, -4, -2, 0, 0}, {-1, -1, 0, 1, 1}},
      // upper not above lower: unchanged.
      {{0, 1, 3}, 1, 0, {-3, -1, 0}, {0, 1, 3}},
      {{0, 1, 3}, 2, 2, {-3, -1, 0}, {0, 1, 3}},
      // All knots equal cannot be stretched: unchanged rather than divided by zero.
      {{2, 2, 2}, 0, 1, {-2, -2, -2}, {2, 2, 2}},
      {{}, 0, 1, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.knots.size());
    KvGeKnotSequence r = seq(c.knots);
    EXPECT_EQ(valuesOf(r.reverse()), c.reversed);
    EXPECT_EQ(valuesOf(r.reverse()), c.knots) << "reversing twice restores";
    KvGeKnotSequence s = seq(c.knots);
    s.setRange(c.lower, c.upper);
    EXPECT_EQ(valuesOf(s), c.ranged);
  }
}

TEST(KvGeKnotSequence, CopiesShareUntilWritten) {
  KvGeKnotSequence a = seq({0, 1, 2}, 1e-6);
  KvGeKnotSequence b(a);
  EXPECT_EQ(b.asArray().data(), a.asArray().data());
  EXPECT_EQ(b.tolerance(), 1e-6);
  b.setKnotAt(1, 1.5);
  EXPECT_EQ(a.knotAt(1), 1.0);
  EXPECT_FALSE(a.isEqualTo(b));
  b = a;
  EXPECT_TRUE(a.isEqualTo(b));
  {
    // Through an alias, as self-assignment happens in real code.
    const auto& self = b;
    b = self;
  }
  EXPECT_TRUE(a.isEqualTo(b));
  // Equality is exact; the tolerance is only for grouping.
  EXPECT_FALSE(seq({0, 1}, 1).isEqualTo(seq({0, 1 + 1e-15}, 1)));
}

TEST(KvGeKnotSequence, ConstructionAndBounds) {
  const double raw[] = {1, 2, 3};
  EXPECT_EQ(valuesOf(KvGeKnotSequence(3, raw, 0)), valuesOf(KvGeKnotSequence(raw, 3, 0)));
  const KvGeKnotSequence sized(16, 8, 1e-7);
  EXPECT_TRUE(sized.isEmpty());
  EXPECT_GE(sized.physicalLength(), 16);
  EXPECT_EQ(sized.tolerance(), 1e-7);
  const KvGeKnotSequence k = seq({1, 2, 3});
  EXPECT_EQ(k.firstKnot(), 1);
  EXPECT_EQ(k.lastKnot(), 3);
  EXPECT_EQ(codeOf([&] { k.knotAt(3); }), eInvalidIndex);
  EXPECT_EQ(codeOf([&] { k.knotAt(-1); }), eInvalidIndex);
  EXPECT_EQ(codeOf([] { seq({}).firstKnot(); }), eInvalidIndex);
  EXPECT_EQ(codeOf([] { seq({}).lastKnot(); }), eInvalidIndex);
}

}  // namespace

}  // namespace kvgeknotsequencetest
