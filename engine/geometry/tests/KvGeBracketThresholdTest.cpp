#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "KvError.h"
#include "KvGeBracketThreshold.h"

namespace kvgebracketthresholdtest {

namespace {

// The code a KvError carries: a message wraps it as the previous error.
KvResult codeOf(const KvError& e) {
  const auto& previous = e.context()->previous();
  return previous ? previous->resultCode() : e.resultCode();
}

struct Case {
  double threshold;
  double start;
  int32_t bisections;
  int32_t limit;
};

}  // namespace

TEST(KvGeBracketThreshold, BracketsTheSwitchOfAMonotonePredicate) {
  const Case cases[] = {
      {3.0, 1.0, 10, 100},    // doubles once to 2, then bisects [2, 4] ten times
      {3.0, 100.0, 10, 100},  // halves down from above
      {1e-12, 1.0, 4, 100},   // far below the start
      {1e9, 1e-3, 4, 100},    // far above the start
      {0.75, 0.5, 0, 100},    // no bisection: the bracket [c, 2c] itself
  };
  for (const Case& c : cases) {
    int32_t probes = 0;
    auto atOrAbove = [&](double x) {
      ++probes;
      return x >= c.threshold;
    };
    double low = 0.0, high = 0.0;
    kvgeBracketThreshold(c.start, atOrAbove, c.bisections, low, high, c.limit);
    EXPECT_LT(low, c.threshold) << c.threshold << " from " << c.start;
    EXPECT_GE(high, c.threshold) << c.threshold << " from " << c.start;
    // The bracket [c, 2c] halved once per bisection, c at most low and at least high / 2.
    const double step = std::ldexp(1.0, -c.bisections);
    EXPECT_LE(high - low, low * step * (1 + 1e-12));
    EXPECT_GE(high - low, 0.5 * high * step * (1 - 1e-12));
    EXPECT_LT(probes, 2 * c.limit + c.bisections + 2);
  }
}

TEST(KvGeBracketThreshold, PredicateAtThreeFromOneDoublesOnceAndStopsHalvingAtOnce) {
  double probed[4] = {0, 0, 0, 0};
  int32_t n = 0;
  auto atOrAbove = [&](double x) {
    if (n < 4) probed[n] = x;
    ++n;
    return x >= 3.0;
  };
  double low = 0.0, high = 0.0;
  kvgeBracketThreshold(1.0, atOrAbove, 10, low, high, 100);
  // predicate(2) false, predicate(4) true; then predicate(2) false ends the halving.
  EXPECT_EQ(probed[0], 2.0);
  EXPECT_EQ(probed[1], 4.0);
  EXPECT_EQ(probed[2], 2.0);
  EXPECT_EQ(probed[3], 3.0);
  EXPECT_EQ(n, 13);
  EXPECT_DOUBLE_EQ(high - low, 2.0 / 1024);
  EXPECT_LT(low, 3.0);
  EXPECT_GE(high, 3.0);
}

TEST(KvGeBracketThreshold, LimitZeroBisectsTheStartBracket) {
  auto never = [](double) { return false; };
  double low = 0.0, high = 0.0;
  kvgeBracketThreshold(1.0, never, 3, low, high, 0);
  EXPECT_EQ(low, 1.875);
  EXPECT_EQ(high, 2.0);
}

TEST(KvGeBracketThreshold, AStepLimitCutsEitherSearchShortWithoutAnError) {
  struct Limited {
    bool always;  // the predicate's one answer
    int32_t limit;
    int32_t bisections;
    double low, high;
  };
  const Limited rows[] = {
      // Never true: doubled limit times from 1, then [8, 16] bisected towards 16.
      {false, 3, 2, 14.0, 16.0},
      {false, 1, 0, 2.0, 4.0},
      // Always true: the doubling stops at once, the halving after limit steps.
      {true, 3, 2, 0.125, 0.15625},
      {true, 1, 0, 0.5, 1.0},
  };
  for (const Limited& r : rows) {
    int32_t probes = 0;
    auto answer = [&](double) {
      ++probes;
      return r.always;
    };
    double low = 0.0, high = 0.0;
    kvgeBracketThreshold(1.0, answer, r.bisections, low, high, r.limit);
    EXPECT_EQ(low, r.low) << r.always << " " << r.limit;
    EXPECT_EQ(high, r.high) << r.always << " " << r.limit;
    // The cut-short loop probes limit times, the other stops at its first probe, then one
    // probe per bisection.
    EXPECT_EQ(probes, r.limit + 1 + r.bisections) << r.always << " " << r.limit;
  }
}

TEST(KvGeBracketThreshold, AnEstimateNotPositiveOrNotFiniteRaises144BeforeAnyProbe) {
  for (const double start : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::infinity()}) {
    int32_t probes = 0;
    auto count = [&](double) {
      ++probes;
      return true;
    };
    double low = 0.0, high = 0.0;
    try {
      kvgeBracketThreshold(start, count, 4, low, high, 100);
      ADD_FAILURE() << "no error for " << start;
    } catch (const KvError& e) {
      EXPECT_EQ(codeOf(e), eGeneralModelingFailure);
      EXPECT_NE(std::string(e.fullText().toAnsi()).find("Initial estimate should be positive"),
                std::string::npos);
    }
    EXPECT_EQ(probes, 0);
  }
}

TEST(KvGeBracketThreshold, AnErrorOfThePredicateLeavesTheSearch) {
  int32_t probes = 0;
  auto failsAtThird = [&](double x) {
    if (++probes == 3) throw KvError(eInvalidInput, "probe failed");
    return x >= 3.0;
  };
  double low = -1.0, high = -1.0;
  try {
    kvgeBracketThreshold(1.0, failsAtThird, 10, low, high, 100);
    ADD_FAILURE() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(codeOf(e), eInvalidInput);
  }
  // No probe after the failing one, and no bracket written.
  EXPECT_EQ(probes, 3);
  EXPECT_EQ(low, -1.0);
  EXPECT_EQ(high, -1.0);
}

}  // namespace kvgebracketthresholdtest
