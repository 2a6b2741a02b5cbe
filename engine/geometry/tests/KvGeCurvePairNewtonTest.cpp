#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurvePairNewton.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve3d.h"

namespace kvgecurvepairnewtontest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
constexpr double kPi = std::numbers::pi;
constexpr KvGeRange kTurn{0.0, 2.0 * kPi};
constexpr KvGeRange kOpen{-1e100, 1e100};

KvGeCurvePairNewton contextOf(const KvGeCurve3d& c0, const KvGeRange& r0, const KvGeCurve3d& c1,
                              const KvGeRange& r1) {
  KvGeCurvePairNewton context;
  context.setCurve(0, &c0, r0, false);
  context.setCurve(1, &c1, r1, false);
  return context;
}

double gap(const KvGeCurvePairNewton& context, double t, double s) {
  return context.curves[0]->evalPoint(t).distanceTo(context.curves[1]->evalPoint(s));
}

// The residual norm after exactly k steps: every residual counts as near and the run ends once k
// steps have been taken.
double normAfterSteps(const KvGeCurvePairNewton& context, double t, double s, int32_t k) {
  double bt = 0, bs = 0, norm = 0;
  context.iteratePoint(t, s, KvGeCurvePairNewton::settings(1e10, 0, k), bt, bs, norm);
  return norm;
}

}  // namespace

TEST(KvGeCurvePairNewton, ClampsAndWrapsIntoTheRanges) {
  const KvGeLine3d line(P(0, 0, 0), V(1, 0, 0));
  KvGeCurvePairNewton context;
  context.setCurve(0, &line, {0.0, 2.0 * kPi}, true);
  context.setCurve(1, &line, {-1.0, 1.0}, false);
  struct Case {
    double t, s, expectedT, expectedS;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {2.0 * kPi + 1.0, 0.5, 1.0, 0.5},         // a whole turn back into the range
      {-1.0, 7.0, 2.0 * kPi - 1.0, 1.0},         // a turn forward; no wrap on the second: clamped
      {13.0 * kPi + 0.25, -3.0, kPi + 0.25, -1.0},
      {nan, nan, 0.0, -1.0},                     // NaN ends on the lower end
  };
  for (const Case& c : cases) {
    double t = c.t, s = c.s;
    context.clampParams(t, s);
    EXPECT_NEAR(t, c.expectedT, 1e-12) << c.t;
    EXPECT_EQ(s, c.expectedS) << c.s;
  }
  EXPECT_THROW(context.setCurve(2, &line, {0, 1}, false), KvError);
}

TEST(KvGeCurvePairNewton, JacobiansMatchCentralDifferences) {
  // Circles and a helix-like NURBS: the residual's derivatives against central differences of
  // the residual itself (the tangency rows of circles, whose speed is constant, in full).
  const KvGeCircArc3d a(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 2.0);
  const KvGeCircArc3d b(P(1, 1, 0.5), V(0, 1, 1), V(1, 0, 0), 1.5);
  KvGeCurvePairNewton context = contextOf(a, kTurn, b, kTurn);
  context.weight = 3.0;
  std::mt19937 random(44115);
  std::uniform_real_distribution<double> angle(0.5, 5.5);
  for (int trial = 0; trial < 20; ++trial) {
    const double t = angle(random), s = angle(random), h = 1e-6;
    double f[6], j[12], fp[6], fm[6], unused[12];
    ASSERT_EQ(context.tangentResidual(t, s, f, j), 0u);
    double pf[3], pj[6];
    ASSERT_EQ(context.pointResidual(t, s, pf, pj), 0u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(pf[i], f[i]);
      EXPECT_EQ(pj[2 * i], j[2 * i]);
      EXPECT_EQ(pj[2 * i + 1], j[2 * i + 1]);
    }
    const V d = a.evalPoint(t) - b.evalPoint(s);
    EXPECT_NEAR(f[0], d.x, 1e-14);
    EXPECT_NEAR(f[1], d.y, 1e-14);
    EXPECT_NEAR(f[2], d.z, 1e-14);
    for (int column = 0; column < 2; ++column) {
      context.tangentResidual(t + (column == 0 ? h : 0), s + (column == 1 ? h : 0), fp, unused);
      context.tangentResidual(t - (column == 0 ? h : 0), s - (column == 1 ? h : 0), fm, unused);
      for (int row = 0; row < 6; ++row)
        EXPECT_NEAR(j[2 * row + column], (fp[row] - fm[row]) / (2 * h), 1e-7)
            << "row " << row << " column " << column;
    }
  }
}

TEST(KvGeCurvePairNewton, CrossingLinesConvergeOntoTheirCommonPoint) {
  // Right-angle crossing at (1, 2, 0) from far starts, unbounded and bounded ranges.
  const KvGeLine3d x(P(-3, 2, 0), V(2, 0, 0));
  const KvGeLine3d y(P(1, 7, 0), V(0, -0.5, 0));
  for (const KvGeRange& range : {kOpen, KvGeRange{-100.0, 100.0}}) {
    const KvGeCurvePairNewton context = contextOf(x, range, y, range);
    double bt = 0, bs = 0, norm = 1;
    const uint32_t status =
        context.iteratePoint(40.0, -30.0, KvGeCurvePairNewton::settings(1e-10, 10, 2), bt, bs,
                             norm);
    EXPECT_TRUE(status & (kNewtonConverged | kNewtonExact)) << std::hex << status;
    EXPECT_FALSE(status & (kNewtonEvalFailed | kNewtonStopped)) << std::hex << status;
    EXPECT_NEAR(bt, 2.0, 1e-12);
    EXPECT_NEAR(bs, 10.0, 1e-12);
    EXPECT_LE(norm, 1e-10);
    double t = 40.0, s = -30.0;
    EXPECT_TRUE(context.solvePoint(t, s, 1e-10, 10, 2));
    EXPECT_NEAR(t, 2.0, 1e-12);
    EXPECT_NEAR(s, 10.0, 1e-12);
  }
}

TEST(KvGeCurvePairNewton, CrossingCirclesConvergeQuadraticallyToTheClosedFormPoint) {
  // Radii 1 and 1.5 with centres 2 apart: the crossing point from the law of cosines.
  const double r0 = 1.0, r1 = 1.5, d = 2.0;
  const KvGeCircArc3d a(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), r0);
  const KvGeCircArc3d b(P(d, 0, 0), V(0, 0, 1), V(1, 0, 0), r1);
  const double x = (d * d + r0 * r0 - r1 * r1) / (2 * d), y = std::sqrt(r0 * r0 - x * x);
  const double expectedT = std::atan2(y, x), expectedS = std::atan2(y, x - d);
  const KvGeCurvePairNewton context = contextOf(a, kTurn, b, kTurn);
  const double startT = expectedT + 0.1, startS = expectedS - 0.15;
  std::vector<double> norms;
  for (int32_t k = 0; k <= 5; ++k) norms.push_back(normAfterSteps(context, startT, startS, k));
  int quadraticSteps = 0;
  for (size_t k = 1; k < norms.size() && norms[k - 1] > 1e-7; ++k) {
    EXPECT_LE(norms[k], 2.0 * norms[k - 1] * norms[k - 1]) << "step " << k;
    ++quadraticSteps;
  }
  EXPECT_GE(quadraticSteps, 2);
  EXPECT_LT(norms.back(), 1e-14);
  double t = startT, s = startS;
  ASSERT_TRUE(context.solvePoint(t, s, 1e-10, 10, 2));
  EXPECT_NEAR(t, expectedT, 1e-12);
  EXPECT_NEAR(s, expectedS, 1e-12);
  EXPECT_LT(gap(context, t, s), 1e-12);
}

TEST(KvGeCurvePairNewton, RandomLinesThroughCirclesConvergeOntoTheBuiltCrossing) {
  // Each line is built through a chosen point of a random circle, in the circle's plane and at
  // least 30 degrees off its tangent there: the crossing's parameters are known beforehand.
  std::mt19937 random(115);
  std::uniform_real_distribution<double> unitValue(-1.0, 1.0), angle(0.0, 2.0 * kPi);
  std::uniform_real_distribution<double> offTangent(kPi / 6, 5 * kPi / 6), nudge(-0.05, 0.05);
  for (int trial = 0; trial < 100; ++trial) {
    const P centre(5 * unitValue(random), 5 * unitValue(random), 5 * unitValue(random));
    V normal(unitValue(random), unitValue(random), unitValue(random) + 2.0);
    normal.normalizeGetLength(1e-300);
    V ref = normal.cross(std::fabs(normal.x) < 0.9 ? V(1, 0, 0) : V(0, 1, 0));
    ref.normalizeGetLength(1e-300);
    const V side = normal.cross(ref);
    const double radius = 0.5 + 2.0 * (unitValue(random) + 1.0);
    const KvGeCircArc3d circle(centre, normal, ref, radius);
    const double theta = angle(random), turn = offTangent(random);
    const P onCircle = centre + (ref * std::cos(theta) + side * std::sin(theta)) * radius;
    const V tangent = side * std::cos(theta) - ref * std::sin(theta);
    const V radial = ref * std::cos(theta) + side * std::sin(theta);
    const double lineParam = 3.0 * unitValue(random);
    const V direction = (tangent * std::cos(turn) + radial * std::sin(turn)) * 1.7;
    const KvGeLine3d line(onCircle - direction * lineParam, direction);
    const KvGeCurvePairNewton context = contextOf(circle, kTurn, line, kOpen);
    double t = theta + nudge(random), s = lineParam + nudge(random);
    ASSERT_TRUE(context.solvePoint(t, s, 1e-10, 10, 2)) << trial;
    EXPECT_NEAR(std::remainder(t - theta, 2.0 * kPi), 0.0, 1e-9) << trial;
    EXPECT_NEAR(s, lineParam, 1e-9) << trial;
    EXPECT_LT(gap(context, t, s), 1e-10) << trial;
  }
}

TEST(KvGeCurvePairNewton, TangentSystemReachesTheTouchingPointOfCircles) {
  // Unit circles touching at (1, 0, 0): t = 0 on the first, s = pi on the second.
  const KvGeCircArc3d a(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 1.0, -kPi, kPi);
  const KvGeCircArc3d b(P(2, 0, 0), V(0, 0, 1), V(1, 0, 0), 1.0);
  KvGeCurvePairNewton context = contextOf(a, {-kPi, kPi}, b, kTurn);
  double t = 0.05, s = kPi - 0.04;
  context.solvePoint(t, s, 1e-10, 10, 2);
  // The point system stalls at a tangency: its Jacobian's columns are parallel there.
  const double pointError = std::fabs(t) + std::fabs(s - kPi);
  EXPECT_GT(pointError, 1e-7);
  context.weight = 2.0;
  double bt = 0, bs = 0, norm = 1;
  const uint32_t status =
      context.iterateTangent(t, s, KvGeCurvePairNewton::settings(0.0, 10, 2), bt, bs, norm);
  // With a residual tolerance of 0 the run ends on an exact zero or on parameters that rounding
  // no longer moves; either way at the touching point.
  EXPECT_TRUE(status & (kNewtonExact | kNewtonParamUnchanged)) << std::hex << status;
  EXPECT_FALSE(status & kNewtonEvalFailed) << std::hex << status;
  EXPECT_NEAR(bt, 0.0, 1e-12);
  EXPECT_NEAR(bs, kPi, 1e-12);
  EXPECT_LT(gap(context, bt, bs), 1e-15);
  double tt = t, ts = s;
  EXPECT_TRUE(context.solveTangent(tt, ts, 1e-12, 10, 2));
  EXPECT_NEAR(tt, 0.0, 1e-12);
}

TEST(KvGeCurvePairNewton, TangencyWithAGapStopsAtTheClosestApproachAndFails) {
  // Centres 2.001 apart: the tangent system finds parallel tangents where the gap is 0.001.
  const KvGeCircArc3d a(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 1.0, -kPi, kPi);
  const KvGeCircArc3d b(P(2.001, 0, 0), V(0, 0, 1), V(1, 0, 0), 1.0);
  KvGeCurvePairNewton context = contextOf(a, {-kPi, kPi}, b, kTurn);
  double t = 0.1, s = kPi + 0.1;
  EXPECT_FALSE(context.solveTangent(t, s, 1e-10, 10, 2));
  EXPECT_NEAR(t, 0.0, 1e-6);
  EXPECT_NEAR(s, kPi, 1e-6);
  EXPECT_NEAR(gap(context, t, s), 0.001, 1e-9);
  double pt = 0.1, ps = kPi + 0.1;
  EXPECT_FALSE(context.solvePoint(pt, ps, 1e-10, 10, 2));
}

TEST(KvGeCurvePairNewton, VanishingTangentStopsTheTangentSystem) {
  // A cubic whose first two control points coincide has no tangent at its start.
  const double knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
  const P points[] = {P(0, 0, 0), P(0, 0, 0), P(1, 1, 0), P(2, 0, 0)};
  const KvGeNurbCurve3d cusp(3, 8, knots, 4, points, nullptr);
  const KvGeLine3d line(P(0, -1, 0), V(0, 1, 0));
  const KvGeCurvePairNewton context = contextOf(cusp, {0.0, 1.0}, line, kOpen);
  double f[6], j[12];
  EXPECT_EQ(context.tangentResidual(0.0, 1.0, f, j), uint32_t(kNewtonEvalError));
  double bt = 0, bs = 0, norm = 0;
  const uint32_t status =
      context.iterateTangent(-0.5, 1.0, KvGeCurvePairNewton::settings(1e-10, 10, 2), bt, bs,
                             norm);
  EXPECT_TRUE(status & kNewtonEvalFailed) << std::hex << status;
  EXPECT_EQ(bt, 0.0);  // the start, clamped onto the range
  double t = 0.0, s = 1.0;
  EXPECT_FALSE(context.solveTangent(t, s, 1e-10, 10, 2));
  // The point system has no such singularity: it meets the line at the start point.
  t = 0.2;
  s = 0.5;
  EXPECT_TRUE(context.solvePoint(t, s, 1e-10, 10, 2));
  EXPECT_LT(gap(context, t, s), 1e-10);
}

TEST(KvGeCurvePairNewton, ANearlyParallelStartDiverges) {
  // The line y = 4.5 crosses the circle of radius 1 about (0, 5). Started at the circle's lowest
  // point, where its tangent is nearly parallel to the line, the first step throws the line
  // parameter millions of units away: that is a divergence, even though the steps after it would
  // come back and converge.
  const KvGeLine3d line(P(0, 4.5, 0), V(1, 0, 0));
  const KvGeCircArc3d circle(P(0, 5, 0), V(0, 0, 1), V(1, 0, 0), 1.0);
  const KvGeCurvePairNewton context = contextOf(line, kOpen, circle, kTurn);
  double bt = 0, bs = 0, norm = 0;
  const double nearlyParallel = 1.5 * kPi + 1e-7;
  const uint32_t status = context.iteratePoint(
      0.0, nearlyParallel, KvGeCurvePairNewton::settings(1e-10, 10, 2), bt, bs, norm);
  EXPECT_EQ(status, uint32_t(kNewtonStopped)) << std::hex << status;
  // The best parameters are the start's.
  EXPECT_EQ(bt, 0.0);
  EXPECT_EQ(bs, nearlyParallel);
  EXPECT_NEAR(norm, 0.5, 1e-9);
  double t = 0.0, s = nearlyParallel;
  EXPECT_FALSE(context.solvePoint(t, s, 1e-10, 10, 2));
  // A start away from the parallel tangent converges onto the crossing at x = sqrt(0.75).
  t = 0.5;
  s = 1.5 * kPi + 0.5;
  ASSERT_TRUE(context.solvePoint(t, s, 1e-10, 10, 2));
  EXPECT_NEAR(t, std::sqrt(0.75), 1e-12);
}

TEST(KvGeCurvePairNewton, HostileInputEndsQuickly) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const KvGeLine3d x(P(0, 0, 0), V(1, 0, 0));
  const KvGeLine3d y(P(0, 0, 0), V(0, 1, 0));
  const KvGeCircArc3d circle(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 1e300);
  // NaN and infinite starts are clamped into the ranges before anything is evaluated.
  for (double bad : {nan, inf, -inf, 1e300}) {
    const KvGeCurvePairNewton context = contextOf(x, {-10, 10}, y, {-10, 10});
    double t = bad, s = bad;
    EXPECT_TRUE(context.solvePoint(t, s, 1e-10, 10, 2)) << bad;
    EXPECT_NEAR(t, 0.0, 1e-12);
    EXPECT_NEAR(s, 0.0, 1e-12);
  }
  // Geometry whose residual overflows stops without a hang and never calls it converged.
  const KvGeCurvePairNewton huge = contextOf(circle, kTurn, x, kOpen);
  double t = 1.0, s = 2.0;
  EXPECT_FALSE(huge.solveTangent(t, s, 1e-10, 10, 2));
  EXPECT_TRUE(std::isfinite(t) && std::isfinite(s));
  t = 1.0;
  s = 2.0;
  EXPECT_FALSE(huge.solvePoint(t, s, 1e-10, 10, 2));
  // A curve of NaN coordinates gives a NaN residual, which ends the run as a divergence.
  const KvGeLine3d broken(P(nan, 0, 0), V(1, 0, 0));
  const KvGeCurvePairNewton poisoned = contextOf(broken, kOpen, y, kOpen);
  double bt0 = 0, bs0 = 0, norm0 = 0;
  EXPECT_EQ(poisoned.iteratePoint(1, 1, KvGeCurvePairNewton::settings(1e-10, 10, 2), bt0, bs0,
                                  norm0),
            uint32_t(kNewtonStopped));
  EXPECT_EQ(poisoned.iterateTangent(1, 1, KvGeCurvePairNewton::settings(1e-10, 10, 2), bt0, bs0,
                                    norm0) &
                kNewtonConverged,
            0u);
  // Curves not set are refused.
  KvGeCurvePairNewton empty;
  double bt = 0, bs = 0, norm = 0;
  EXPECT_THROW(empty.iteratePoint(0, 0, KvGeCurvePairNewton::settings(1e-10, 10, 2), bt, bs,
                                  norm),
               KvError);
}

}  // namespace kvgecurvepairnewtontest

namespace kvgecurvepairnewtontest {

// Circles 0.001 apart: the residual cannot fall below the gap. Outside the residual tolerance a
// run ends once its free steps are used up and a step no longer halves the residual (status
// 0x200 alone, before rounding freezes the parameters); inside it the run ends after the
// converged count of near evaluations is exceeded (0x10000).
TEST(KvGeCurvePairNewton, StallsEndAfterTheFreeStepsAndNearRunsAfterTheConvergedCount) {
  const KvGeCircArc3d a(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 1.0, -kPi, kPi);
  const KvGeCircArc3d b(P(2.001, 0, 0), V(0, 0, 1), V(1, 0, 0), 1.0);
  const KvGeCurvePairNewton context = contextOf(a, {-kPi, kPi}, b, kTurn);
  const struct {
    double epsilon;
    int32_t maxFree, converged;
    uint32_t status;
    double tAbove, tBelow;  // bounds on |best t|: how far the run got towards the touching point
  } cases[] = {
      {1e-10, 0, 2, kNewtonStopped, 1e-8, 1e-6},
      {1e-10, 10, 2, kNewtonStopped, 0.0, 1e-12},
      {0.5, 10, 0, kNewtonConverged, 0.0999, 0.1001},  // the start itself is near: no step
      {0.5, 10, 2, kNewtonConverged, 0.0, 1e-3},
      // Counts too large to end the run: it ends when rounding no longer moves the parameters,
      // converged when that happens within the tolerance.
      {1e-10, 1000, 2, kNewtonParamUnchanged | kNewtonStopped, 0.0, 1e-12},
      {0.5, 10, 1000, kNewtonParamUnchanged | kNewtonConverged, 0.0, 1e-12},
  };
  for (const auto& c : cases) {
    double bt = 0, bs = 0, norm = 0;
    const uint32_t status = context.iteratePoint(
        0.1, kPi + 0.1, KvGeCurvePairNewton::settings(c.epsilon, c.maxFree, c.converged), bt, bs,
        norm);
    SCOPED_TRACE(testing::Message() << c.epsilon << " " << c.maxFree << " " << c.converged);
    EXPECT_EQ(status, c.status) << std::hex << status;
    EXPECT_GE(std::fabs(bt), c.tAbove);
    EXPECT_LE(std::fabs(bt), c.tBelow);
    // The best residual: the start's when no step was taken, else about the gap.
    EXPECT_NEAR(norm, c.converged == 0 ? gap(context, 0.1, kPi + 0.1) : 0.001, 1e-8);
  }
}

}  // namespace kvgecurvepairnewtontest
