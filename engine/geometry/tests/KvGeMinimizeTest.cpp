#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "KvGeMinimize.h"

namespace kvgeminimizetest {

namespace {

struct Recorder {
  std::vector<double> arguments;
  double (*shape)(double) = nullptr;
};

double recorded(void* context, double x) {
  Recorder& r = *static_cast<Recorder*>(context);
  r.arguments.push_back(x);
  return r.shape(x);
}

}  // namespace

TEST(KvGeGoldenSectionMinimize, FirstProbeSitsAtTheGoldenRatio) {
  Recorder r{{}, [](double x) { return x; }};
  double best = -1, a = -1, b = -1;
  const double value = kvgeGoldenSectionMinimize(0.0, 1.0, recorded, &r, 0, &best, &a, &b);
  ASSERT_EQ(r.arguments.size(), 1u);
  EXPECT_DOUBLE_EQ(1.0 - r.arguments[0], 0.6180339887498949);
  EXPECT_EQ(best, r.arguments[0]);
  EXPECT_EQ(value, r.arguments[0]);
  EXPECT_EQ(a, 0.0);
  EXPECT_EQ(b, 1.0);
}

TEST(KvGeGoldenSectionMinimize, EqualValuesMoveTheProbedEnd) {
  Recorder r{{}, [](double) { return 3.0; }};
  double best = -1, a = -1, b = -1;
  kvgeGoldenSectionMinimize(0.0, 1.0, recorded, &r, 1, &best, &a, &b);
  ASSERT_EQ(r.arguments.size(), 2u);
  // The first probe went to the b side, was no better, and became the new b.
  EXPECT_EQ(a, 0.0);
  EXPECT_EQ(b, r.arguments[1]);
  EXPECT_NEAR(r.arguments[1], 0.6180339887498949, 1e-15);
  EXPECT_EQ(best, r.arguments[0]);
}

TEST(KvGeGoldenSectionMinimize, FindsMinimaWithTheGivenNumberOfEvaluations) {
  struct Case {
    double (*shape)(double);
    double a, b, where;
  };
  const Case cases[] = {
      {[](double x) { return (x - 0.3) * (x - 0.3); }, 0.0, 1.0, 0.3},
      {[](double x) { return std::fabs(x + 2.0); }, -5.0, 4.0, -2.0},
      // Monotone: the best argument runs to the lower-valued end, from either order of ends.
      {[](double x) { return x; }, 2.0, 7.0, 2.0},
      {[](double x) { return -x; }, 7.0, 2.0, 7.0},
      {[](double x) { return std::cos(x); }, 2.0, 5.0, 3.141592653589793},
  };
  for (const Case& c : cases) {
    Recorder r{{}, c.shape};
    double best = 0, a = 0, b = 0;
    const double value = kvgeGoldenSectionMinimize(c.a, c.b, recorded, &r, 50, &best, &a, &b);
    EXPECT_EQ(r.arguments.size(), 51u);
    // Near a smooth minimum the values agree to the square root of the rounding unit.
    EXPECT_NEAR(best, c.where, 1e-7) << c.a;
    EXPECT_EQ(value, c.shape(best));
    EXPECT_LE(std::fabs(b - a), std::fabs(c.b - c.a) * 1e-9);
    for (double x : r.arguments) EXPECT_GE(c.shape(x), value);
  }
}

TEST(KvGeGoldenSectionMinimize, ABetterProbeMovesTheOtherEndAndKeepsTheSide) {
  Recorder r{{}, [](double x) { return -x; }};
  double best = -1, a = -1, b = -1;
  const double value = kvgeGoldenSectionMinimize(0.0, 1.0, recorded, &r, 2, &best, &a, &b);
  ASSERT_EQ(r.arguments.size(), 3u);
  const double g = 0.6180339887498949;
  // Each probe improved: a moved to the previous best and the next probe went towards b again.
  EXPECT_NEAR(r.arguments[1], (1.0 - g) + g * r.arguments[0], 1e-15);
  EXPECT_NEAR(r.arguments[2], (1.0 - g) + g * r.arguments[1], 1e-15);
  EXPECT_EQ(a, r.arguments[1]);
  EXPECT_EQ(b, 1.0);
  EXPECT_EQ(best, r.arguments[2]);
  EXPECT_EQ(value, -r.arguments[2]);
}

TEST(KvGeGoldenSectionMinimize, NegativeStepsAndAbsentOutputs) {
  Recorder r{{}, [](double x) { return x * x; }};
  const double value = kvgeGoldenSectionMinimize(-1.0, 3.0, recorded, &r, -4, nullptr, nullptr,
                                                 nullptr);
  ASSERT_EQ(r.arguments.size(), 1u);
  EXPECT_EQ(value, r.arguments[0] * r.arguments[0]);
  EXPECT_NEAR(r.arguments[0], 0.6180339887498949 * -1.0 + (1.0 - 0.6180339887498949) * 3.0,
              1e-15);
}

TEST(KvGeGoldenSectionMinimize, CallableFormPassesItsLambda) {
  int calls = 0;
  auto f = [&](double x) {
    ++calls;
    return (x - 1.5) * (x - 1.5) + 2.0;
  };
  double best = 0;
  EXPECT_NEAR(kvgeGoldenSectionMinimize(0.0, 4.0, f, 60, &best), 2.0, 1e-12);
  EXPECT_NEAR(best, 1.5, 1e-8);
  EXPECT_EQ(calls, 61);
}

}  // namespace kvgeminimizetest
