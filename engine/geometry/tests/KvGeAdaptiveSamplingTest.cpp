#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

#include "KvError.h"
#include "KvGeArcLengthContext.h"
#include "KvGeCurve3dImpl.h"
#include "KvGeCurveSampling.h"
#include "KvGeEllipArc3d.h"
#include "KvTestSupport.h"

namespace kvgeadaptivesamplingtest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
constexpr double kPi = std::numbers::pi;

// A curve given by a point function and its first derivative, over [0, 1].
class FunctionCurve : public KvGeCurve3dImpl {
 public:
  FunctionCurve(std::function<P(double)> point, std::function<V(double)> tangent = {})
      : point_(std::move(point)), tangent_(std::move(tangent)) {}
  using KvGeCurve3dImpl::evaluate;
  using KvGeCurve3dImpl::getInterval;
  void getInterval(KvGeParamInterval& interval) const override {
    interval = KvGeParamInterval(0.0, 1.0);
  }
  void evaluate(double t, int32_t count, V* r) const override {
    r[0] = point_(t) - P::kOrigin;
    for (int32_t k = 1; k <= count; ++k)
      r[k] = k == 1 && tangent_ ? tangent_(t) : V();
  }

 private:
  std::function<P(double)> point_;
  std::function<V(double)> tangent_;
};

double distanceToSegment(const P& p, const P& a, const P& b) {
  const V ab = b - a;
  const double len2 = ab.lengthSqrd();
  const double s = len2 > 0 ? std::clamp((p - a).dotProduct(ab) / len2, 0.0, 1.0) : 0.0;
  return p.distanceTo(a + ab * s);
}

// The complete elliptic integral of the second kind E(m), m = k^2, by the arithmetic-geometric
// mean: E = K (1 - sum 2^(n-1) c_n^2), K = pi / (2 AGM(1, sqrt(1 - m))).
double ellipticE(double m) {
  double a = 1.0, b = std::sqrt(1.0 - m), c = std::sqrt(m);
  double sum = 0.5 * c * c, power = 0.5;
  for (int i = 0; i < 40 && c > 1e-17; ++i) {
    const double an = 0.5 * (a + b);
    c = 0.5 * (a - b);
    b = std::sqrt(a * b);
    a = an;
    power *= 2.0;
    sum += power * c * c;
  }
  return kPi / (2.0 * a) * (1.0 - sum);
}

TEST(KvGeAdaptiveSampling, StraightPieceGivesItsEndsOnly) {
  const FunctionCurve segment([](double t) { return P(t, 0, 0); });
  for (double tol : {1.0, 1e-6, 0.0}) {
    KvArray<P> points;
    KvArray<double> params;
    kvgeAdaptiveSamples3d(points, segment, &params, 0.0, 1.0, tol);
    ASSERT_EQ(points.length(), 2) << tol;
    EXPECT_EQ(points[0], P(0, 0, 0));
    EXPECT_EQ(points[1], P(1, 0, 0));
    EXPECT_EQ(params[0], 0.0);
    EXPECT_EQ(params[1], 1.0);
  }
  KvArray<P> same;
  kvgeAdaptiveSamples3d(same, segment, nullptr, 0.25, 0.25, 1e-3);
  ASSERT_EQ(same.length(), 2);
  EXPECT_EQ(same[0], same[1]);
}

TEST(KvGeAdaptiveSampling, AWaveThroughTheChordMiddleIsStillRefined) {
  // y vanishes at 0, 1/2 and 1: the middle point lies on the chord, the curve does not.
  const FunctionCurve wave([](double t) { return P(t, 4 * t * (t - 0.5) * (t - 1), 0); });
  for (double tol : {1e-2, 1e-4, 1e-7}) {
    KvArray<P> points;
    KvArray<double> params;
    kvgeAdaptiveSamples3d(points, wave, &params, 0.0, 1.0, tol);
    ASSERT_GT(points.length(), 3) << tol;
    ASSERT_EQ(points.length(), params.length());
    for (int32_t i = 1; i < params.length(); ++i) {
      ASSERT_LT(params[i - 1], params[i]);
      for (int k = 1; k < 100; ++k) {
        const double t = params[i - 1] + (params[i] - params[i - 1]) * k / 100;
        EXPECT_LE(distanceToSegment(wave.evalPoint(t), points[i - 1], points[i]), tol)
            << tol << " " << t;
      }
    }
  }
  // A tolerance of 0 is 1e-15: on a barely bent curve the two agree and differ from 1e-13.
  const FunctionCurve bent([](double t) { return P(t, 1e-12 * t * t, 0); });
  KvArray<P> zero, tiny, coarser;
  kvgeAdaptiveSamples3d(zero, bent, nullptr, 0.0, 1.0, 0.0);
  kvgeAdaptiveSamples3d(tiny, bent, nullptr, 0.0, 1.0, 1e-15);
  kvgeAdaptiveSamples3d(coarser, bent, nullptr, 0.0, 1.0, 1e-13);
  EXPECT_EQ(zero.length(), tiny.length());
  EXPECT_GT(zero.length(), coarser.length());
  // A curve that never flattens within the tolerance stops at the last whole level its tests
  // allow, 2^16 + 2^15 + ... + 1 of them.
  const FunctionCurve rough([](double t) { return P(t, 1e-3 * std::sin(1e7 * t), 0); });
  KvArray<P> capped;
  kvgeAdaptiveSamples3d(capped, rough, nullptr, 0.0, 1e-3, 1e-12);
  EXPECT_EQ(capped.length(), (1 << 17) + 1);
  // One that never flattens at one place stops there at the depth limit: one piece a level is
  // halved, the last 2^-21 of the range long.
  const FunctionCurve jump([](double t) { return P(t, t < 1.0 / 3.0 ? 0.0 : 1.0, 0); });
  KvArray<P> deep;
  KvArray<double> deepParams;
  kvgeAdaptiveSamples3d(deep, jump, &deepParams, 0.0, 1.0, 1e-12);
  ASSERT_EQ(deep.length(), 2 + 21);
  double shortest = 1.0;
  for (int32_t i = 1; i < deepParams.length(); ++i)
    shortest = std::min(shortest, deepParams[i] - deepParams[i - 1]);
  EXPECT_EQ(shortest, std::ldexp(1.0, -21));
}

TEST(KvGeAdaptiveSampling, HalvingEndsAtTheLastWholeLevelItsTestCountAllows) {
  // 500 waves too sharp to flatten within 1e-10 above the depth limit: every query that samples
  // the curve stops at the same whole level, so its pieces are even and its answers symmetric.
  int64_t evaluations = 0;
  const FunctionCurve waves(
      [&evaluations](double t) {
        ++evaluations;
        return P(t, 0.02 * std::sin(2 * kPi * 500 * t), 0);
      },
      [](double t) { return V(1, 0.02 * 2 * kPi * 500 * std::cos(2 * kPi * 500 * t), 0); });
  constexpr int64_t kTests = kvge_detail::kMaxSampleTests;
  // The whole levels whose tests add up to no more than the bound: 2^(L + 1) - 1 tests for L + 1.
  int32_t levels = 0;
  while ((int64_t(2) << levels) - 1 <= kTests)
    ++levels;
  const int32_t pieces = 1 << levels;
  // The tests of a depth first halving that runs out of them, then those of the halving by
  // levels, each of three evaluations at most, and the two ends.
  const int64_t mostEvaluations = 2 * 3 * kTests + 2;
  KvArray<P> points;
  KvArray<double> params;
  kvgeAdaptiveSamples3d(points, waves, &params, 0.0, 1.0, 1e-10);
  EXPECT_LE(evaluations, mostEvaluations);
  ASSERT_EQ(points.length(), pieces + 1);
  for (int32_t i = 0; i <= pieces; ++i)
    ASSERT_EQ(params[i], double(i) / pieces) << i;

  const KvGeTolerance fine{1e-10, 1e-10};
  struct Case {
    const char* what;
    std::function<double()> query;
    double expected, within;
  };
  double half = 0.0;
  const Case cases[] = {
      {"length", [&] { return half = 0.5 * waves.length(0.0, 1.0, fine); }, 0.0, -1.0},
      {"forward walk", [&] { return waves.paramAtLength(0.0, half, true, fine); }, 0.5, 1e-9},
      {"backward walk", [&] { return waves.paramAtLength(1.0, half, false, fine); }, 0.5, 1e-9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    evaluations = 0;
    const double answer = c.query();
    EXPECT_LE(evaluations, mostEvaluations);
    if (c.within >= 0.0) EXPECT_NEAR(answer, c.expected, c.within);
  }
  // 262 chords a wave still measure the curve to a ten-thousandth.
  const double chords = 2.0 * half;
  EXPECT_NEAR(chords, kvgeIntegrateArcLength(waves, 0.0, 1.0, 1e-9), 1e-4 * chords);
}

TEST(KvGeAdaptiveSampling, PointsThatRoundCoarserThanTheToleranceAreFlatWithinTheirRounding) {
  // Far out, rounding moves every point by more than the tolerance: a piece that lies on its
  // chord within that rounding is flat, as it would be near the origin.
  struct Case {
    const char* what;
    std::function<P(double)> point;
    double tolerance;
    int32_t atMost;
  };
  const Case cases[] = {
      {"segment, tolerance 0", [](double t) { return P(1e8 + 0.3 * t, 2e8 + 0.7 * t, 5e7); }, 0.0,
       2},
      {"segment, 1e-12", [](double t) { return P(-3e9 + 0.7 * t, 1e9, 2e9 - 0.1 * t); }, 1e-12, 2},
      // A parabola's chord over h misses it by h^2 / 4, within 8 ulps of 1e8 (1.8e-7) for h up
      // to 8.4e-4: the halving ends at 2^-11, a level or two deeper where rounding tips a test.
      {"parabola, tolerance 0", [](double t) { return P(1e8 + t, 1e8 + t * t, 0); }, 0.0,
       (1 << 13) + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FunctionCurve curve(c.point);
    KvArray<P> points;
    KvArray<double> params;
    kvgeAdaptiveSamples3d(points, curve, &params, 0.0, 1.0, c.tolerance);
    EXPECT_GE(points.length(), 2);
    EXPECT_LE(points.length(), c.atMost);
    ASSERT_EQ(points.length(), params.length());
    EXPECT_EQ(points[0], c.point(0.0));
    EXPECT_EQ(points.last(), c.point(1.0));
  }
}

TEST(KvGeAdaptiveSampling, NonFinitePointsStopWithInvalidInput) {
  struct Case {
    const char* what;
    std::function<P(double)> point;
    double from, to;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"NaN inside", [](double t) { return P(t, std::sqrt(0.3 - t), 0); }, 0.0, 1.0},
      {"overflow at an end", [](double t) { return P(t, 1e308 * 4.0 * t * t, 0); }, 0.0, 1.0},
      {"chord beyond the largest double",
       [](double t) { return P(1e308 * 3.0 * (t - 0.5), 1e307 * std::sin(kPi * t), 0); }, 0.0, 1.0},
      {"NaN parameter", [](double t) { return P(t, t, 0); }, 0.0, nan},
      {"infinite parameter", [](double t) { return P(t, t, 0); },
       -std::numeric_limits<double>::infinity(), 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FunctionCurve curve(c.point);
    KvArray<P> points;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(errorRaisedBy([&] { kvgeAdaptiveSamples3d(points, curve, nullptr, c.from, c.to, 1e-6); }),
              eInvalidInput);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  }
}

TEST(KvGeArcLength, EllipseLengthMatchesTheArithmeticGeometricMean) {
  struct Case {
    double major, minor;
  };
  for (const Case& c : {Case{2, 1}, Case{5, 0.2}, Case{1, 0.999}, Case{3, 2.5}}) {
    const KvGeEllipArc3d ellipse(P(1, 2, 3), V(1, 1, 0), V(-1, 1, 0), c.major, c.minor);
    const double expected = 4 * c.major * ellipticE(1 - (c.minor * c.minor) / (c.major * c.major));
    EXPECT_NEAR(ellipse.length(), expected, 1e-9 * expected) << c.major << " " << c.minor;
  }
  const KvGeEllipArc3d ellipse(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 2, 1);
  EXPECT_NEAR(ellipse.length(), 9.688448220547675, 1e-9);
}

TEST(KvGeArcLength, TheTopLevelIsNeverTheAnswer) {
  // Speed 5 everywhere: every level's estimate is exact, so any extrapolation from the top level
  // would show as the 256th part of the length.
  const FunctionCurve line([](double t) { return P(3 * t, 4 * t, 0); },
                           [](double) { return V(3, 4, 0); });
  for (double tol : {0.5, 1e-2, 1e-10}) {
    KvGeArcLengthContext context;
    context.tolerance = tol;
    context.range = 1.0;
    kvgeEllipArcLengthIntegrate(line, 0.0, 0.5, 1.0, 0.0, context);
    EXPECT_NEAR(context.runningTotal + context.correctionSum, 5.0, 1e-14) << tol;
    EXPECT_EQ(context.depth, 0);
    EXPECT_EQ(context.cells, 1u);
    EXPECT_GE(context.evaluations, 16u);
  }
  EXPECT_NEAR(kvgeIntegrateArcLength(line, 1.0, 0.0, 0.5), 5.0, 1e-14);
  EXPECT_EQ(kvgeIntegrateArcLength(line, 0.25, 0.25, 1e-6), 0.0);
}

TEST(KvGeArcLength, RightHalvesAreRefinedFirstAndLimitsEndTheWork) {
  // A speed that changes everywhere keeps the integration refining.
  std::vector<double> asked;
  FunctionCurve curve([](double t) { return P(t, t * t * t, 0); },
                      [&asked](double t) {
                        asked.push_back(t);
                        return V(1, 3 * t * t, 0);
                      });
  KvGeArcLengthContext context;
  context.tolerance = 1e-3;
  context.range = 1.0;
  kvgeEllipArcLengthIntegrate(curve, 0.0, 0.5, 1.0, 0.0, context);
  // The arc length of y = x^3 over [0, 1] by dense chords.
  double dense = 0;
  for (int i = 1; i <= 200000; ++i) {
    const double a = (i - 1) / 200000.0, b = i / 200000.0;
    dense += std::hypot(b - a, b * b * b - a * a * a);
  }
  EXPECT_NEAR(context.runningTotal + context.correctionSum, dense, 1e-3 * dense);
  // The top level asks both halves; the level below starts with the right half.
  ASSERT_GE(asked.size(), 16u);
  for (size_t i = 8; i < 16; ++i)
    EXPECT_GT(asked[i], 0.5) << i;

  // With tolerance 0 no cell is ever accepted: the evaluation limit or the depth ends it.
  const KvGeEllipArc3d ellipse(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 2, 1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(errorRaisedBy([&] { ellipse.length(0.0, 2 * kPi, KvGeTolerance{0.0, 0.0}); }),
            eNotImplementedYet);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

}  // namespace

}  // namespace kvgeadaptivesamplingtest
