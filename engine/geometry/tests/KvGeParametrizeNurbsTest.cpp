#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "KvError.h"
#include "KvGeAllocator.h"
#include "KvGeCurveTestSupport.h"
#include "KvGeLightNurbCurve.h"
#include "KvGeLightNurbSurface.h"
#include "KvGeNurbSurface.h"
#include "KvGePoint2d.h"
#include "KvGeParametrizeNurbs.h"

namespace kvgeparametrizenurbstest {

namespace {

using kvgecurvetest::codeBehindMessage;
using kvgecurvetest::messageOf;
using P = KvGePoint3d;

P pointAt(const KvGeLightNurbCurve& c, double u) {
  P p;
  c.evaluate(u, &p, 1, 0.0);
  return p;
}

// A cubic over [0, 8] whose polygon doubles back on itself: a loop and a long return, so that
// the control point nearest to a point of the curve often belongs to another stretch of it.
struct Wiggly {
  std::vector<double> knots{0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 8, 8, 8};
  std::vector<P> points{P(0, 0, 0),  P(4, 3, 0),  P(8, 0, 0),   P(4, -3, 0),
                        P(0, 0, 0.5), P(4, 3, 1), P(8, 0, 1),   P(4, -2, 1.5),
                        P(1, 1, 0),  P(6, 1, 0.2), P(2, -1, 0.3)};
  KvGeLightNurbCurve curve;
  Wiggly() { curve.setView(knots.data(), 15, points.data(), 11, nullptr, 0); }
};

TEST(KvGeParametrizeNurbsCurve, FindsEveryPointOfTheCurve) {
  const Wiggly w;
  std::mt19937_64 random(42143);
  std::uniform_real_distribution<double> param(0.0, 8.0);
  int32_t subdivided = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const double u = param(random);
    const P target = pointAt(w.curve, u);
    KvGeParametrizeNurbsCurve solver;
    solver.set(w.curve, target, 1e-9, 0.0, 8.0, false);
    // Half the runs start from a guess outside the interval, which is ignored.
    solver.setStartParam(trial % 2 ? 9.5 : 1e100);
    ASSERT_TRUE(solver.solve()) << u;
    EXPECT_LE(solver.bestDistance, 1e-9);
    EXPECT_LE(pointAt(w.curve, solver.bestParam).distanceTo(target), 1e-9);
    EXPECT_GE(solver.bestParam, 0.0);
    EXPECT_LE(solver.bestParam, 8.0);
    if (solver.numVisits > 0) ++subdivided;
  }
  // The loop makes the first two stages miss some points, which the subdivision finds.
  EXPECT_GT(subdivided, 0);
}

TEST(KvGeParametrizeNurbsCurve, GuessesAreTakenOnlyInsideTheInterval) {
  // Points that the control-point estimate misses, so that the solve goes on to subdivide: a
  // guess beside the point inside the interval finds it in the first stage, and a guess just
  // beyond the interval (which Newton would clamp onto the interval's end, beside the point) is
  // passed over, leaving the solve as it was without a guess.
  const Wiggly w;
  int32_t checked = 0;
  for (double u = 7.0; u < 8.0; u += 0.01) {
    const P target = pointAt(w.curve, u);
    KvGeParametrizeNurbsCurve plain;
    plain.set(w.curve, target, 1e-9, 0.0, u, false);
    ASSERT_TRUE(plain.solve());
    if (plain.numVisits == 0) continue;
    ++checked;
    SCOPED_TRACE(u);
    KvGeParametrizeNurbsCurve inside;
    inside.set(w.curve, target, 1e-9, 0.0, u, false);
    inside.setStartParam(u - 0.01);
    ASSERT_TRUE(inside.solve());
    EXPECT_EQ(inside.numVisits, 0);
    KvGeParametrizeNurbsCurve beyond;
    beyond.set(w.curve, target, 1e-9, 0.0, u, false);
    beyond.setStartParam(u + 1e-6);
    ASSERT_TRUE(beyond.solve());
    EXPECT_EQ(beyond.numVisits, plain.numVisits);
    EXPECT_EQ(beyond.numNewtonRuns, plain.numNewtonRuns);
    EXPECT_EQ(beyond.bestParam, plain.bestParam);
  }
  EXPECT_GT(checked, 0);
}

TEST(KvGeParametrizeNurbsCurve, ErrorsAndLimits) {
  const Wiggly w;
  KvGeParametrizeNurbsCurve far;
  far.set(w.curve, P(40, 40, 40), 1e-6, 0.0, 8.0, false);
  EXPECT_FALSE(far.solve());
  EXPECT_LE(far.numVisits, 10001);
  EXPECT_LT(far.bestDistance, 1e100);
  // A second solve raises, even after a first that found nothing.
  EXPECT_EQ(messageOf([&] { far.solve(); }), "solve can't be called twice");
  EXPECT_EQ(codeBehindMessage([&] { far.solve(); }), eGeneralModelingFailure);
  // A tolerance that is not positive raises before anything is evaluated: the empty curve
  // would raise otherwise.
  for (double tol : {0.0, -1.0, std::nan("")}) {
    KvGeParametrizeNurbsCurve solver;
    solver.set(KvGeLightNurbCurve(), P(1, 2, 3), tol, 0.0, 1.0, false);
    EXPECT_EQ(messageOf([&] { solver.solve(); }),
              "KvGeParametrizeNurbsCurve needs positive tolerance");
    EXPECT_EQ(codeBehindMessage([&] { solver.solve(); }), eInvalidInput);
  }
}

TEST(KvGeParametrizeNurbsCurve, TriedParametersWrapOnlyOnAPeriodicCurve) {
  const Wiggly w;
  for (bool periodic : {false, true}) {
    KvGeParametrizeNurbsCurve solver;
    solver.set(w.curve, P(40, 40, 40), 1e-9, 0.0, 8.0, periodic);
    const P at = solver.tryParam(9.5);
    EXPECT_EQ(solver.bestParam, periodic ? 1.5 : 9.5);
    EXPECT_EQ(solver.bestPoint, at);
    EXPECT_FALSE(solver.found);
    if (periodic) EXPECT_LT(at.distanceTo(pointAt(w.curve, 1.5)), 1e-12);
  }
}

TEST(KvGeParametrizeNurbsCurve, StartsUnsolvedWithNothingSet) {
  const KvGeParametrizeNurbsCurve curve;
  EXPECT_EQ(curve.tolerance, -1.0);
  EXPECT_EQ(curve.startParam, 1e100);
  EXPECT_EQ(curve.pieceAllocator, nullptr);
  EXPECT_FALSE(curve.found);
  EXPECT_EQ(curve.bestDistance, 1e100);
  EXPECT_EQ(curve.bestParam, 1e100);
  EXPECT_EQ(curve.bestPoint, P(0, 0, 0));
  EXPECT_EQ(curve.numVisits + curve.numNewtonRuns + curve.numSplits, 0);
  EXPECT_EQ(curve.problem.curve.allocator, &kvgeTheMallocAllocator);
  EXPECT_EQ(curve.problem.curve.numKnots, 0);
  EXPECT_FALSE(curve.problem.periodic);
  const KvGeParametrizeNurbsSurface surface;
  EXPECT_EQ(surface.tolerance, -1.0);
  EXPECT_EQ(surface.startParam, KvGePoint2d(1e100, 1e100));
  EXPECT_EQ(surface.bestParam, KvGePoint2d(1e100, 1e100));
  EXPECT_EQ(surface.bestDistance, 1e100);
  EXPECT_FALSE(surface.found);
  EXPECT_EQ(surface.splitBias, 0);
  EXPECT_EQ(surface.numVisits + surface.numNewtonRuns + surface.numSplits, 0);
}

TEST(KvGeParametrizeNurbsCurve, TriedParametersAsNearAsTheBestReplaceIt) {
  // A segment from (-1, 0, 0) to (1, 0, 0) seen from (0, 1, 0): 0.25 and 0.75 lie as far.
  const double knots[] = {0, 0, 1, 1};
  const P points[] = {P(-1, 0, 0), P(1, 0, 0)};
  KvGeLightNurbCurve segment;
  segment.setView(knots, 4, points, 2, nullptr, 0);
  KvGeParametrizeNurbsCurve solver;
  solver.set(segment, P(0, 1, 0), 1e-9, 0.0, 1.0, false);
  solver.tryParam(0.25);
  EXPECT_EQ(solver.bestParam, 0.25);
  solver.tryParam(0.9);
  EXPECT_EQ(solver.bestParam, 0.25) << "farther: not kept";
  solver.tryParam(0.75);
  EXPECT_EQ(solver.bestParam, 0.75) << "as near: kept";
  EXPECT_EQ(solver.bestPoint, P(0.5, 0, 0));
  EXPECT_EQ(solver.bestDistance, std::sqrt(1.25));
  EXPECT_FALSE(solver.found);
}

TEST(KvGeParametrizeNurbsCurve, APieceWithinTheToleranceIsTriedAtItsMiddleWithoutNewton) {
  const double knots[] = {0, 0, 1, 1};
  const P points[] = {P(0, 0, 0), P(1e-7, 0, 0)};
  KvGeLightNurbCurve tiny;
  tiny.setView(knots, 4, points, 2, nullptr, 0);
  KvGeParametrizeNurbsCurve solver;
  solver.set(tiny, P(5e-8, 8e-7, 0), 1e-6, 0.0, 1.0, false);
  KvGeStackAllocator allocator;
  solver.pieceAllocator = &allocator;
  solver.subdivide(tiny, 0);
  solver.pieceAllocator = nullptr;
  EXPECT_TRUE(solver.found);
  EXPECT_EQ(solver.bestParam, 0.5);
  EXPECT_EQ(solver.numVisits, 1);
  EXPECT_EQ(solver.numNewtonRuns, 0);
  EXPECT_EQ(solver.numSplits, 0);
}

TEST(KvGeParametrizeNurbsCurve, HalvesOnOneSideOfThePointAreDropped) {
  // The point lies in the box of the cap's polygon but beyond the polygon along the direction
  // from the Newton foot: after the first split neither half can reach it.
  const double knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
  const P points[] = {P(0, 0, 0), P(1, 1, 0), P(2, 1, 0), P(3, 0, 0)};
  KvGeLightNurbCurve cap;
  cap.setView(knots, 8, points, 4, nullptr, 0);
  KvGeParametrizeNurbsCurve solver;
  solver.set(cap, P(0.2, 0.9, 0), 1e-6, 0.0, 1.0, false);
  EXPECT_FALSE(solver.solve());
  EXPECT_EQ(solver.numVisits, 1);
  EXPECT_EQ(solver.numSplits, 1);
}

}  // namespace

namespace {

// A rational bicubic by biquadratic net over [0, 4] x [0, 2], folded in z so that the nearest
// control point often sits on another fold; the net runs about 17 times longer along u.
struct Folded {
  std::vector<double> ku{0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4};
  std::vector<double> kv{0, 0, 0, 1, 2, 2, 2};
  std::vector<P> points;
  std::vector<double> weights;
  KvGeLightNurbSurface surface;
  Folded() {
    std::mt19937 random(143);
    std::uniform_real_distribution<double> w(0.6, 1.6);
    for (int i = 0; i < 7; ++i)
      for (int j = 0; j < 4; ++j) {
        points.emplace_back(8.0 * i, 1.0 * j, (i % 2 ? 3.0 : -3.0) + 0.2 * j * j);
        weights.push_back(w(random));
      }
    surface.setView(ku.data(), 11, kv.data(), 7, points.data(), 7, 4, weights.data(), 7, 4);
  }
};

}  // namespace

// Points of the surface are found within the tolerance, the parameter giving the point on the
// public surface's own evaluation; a guess outside the box is ignored.
TEST(KvGeParametrizeNurbsSurface, FindsPointsOfTheSurface) {
  const Folded f;
  std::unique_ptr<KvGeNurbSurface> oracle(f.surface.makeNurbSurface());
  std::mt19937_64 random(42143);
  std::uniform_real_distribution<double> u(0.0, 4.0), v(0.0, 2.0);
  const double tol = 1e-9;
  for (int k = 0; k < 60; ++k) {
    const KvGePoint2d at(u(random), v(random));
    const P target = oracle->evalPoint(at);
    KvGeParametrizeNurbsSurface solver;
    solver.set(f.surface, target, tol, 0, 4, 0, 2, false, false);
    if (k % 3 == 0) solver.setStartParam(KvGePoint2d(9.0, 1.0));
    ASSERT_TRUE(solver.solve()) << at.x << ", " << at.y;
    EXPECT_LE(solver.bestDistance, tol);
    EXPECT_LE(oracle->evalPoint(solver.bestParam).distanceTo(target), 2 * tol);
  }
}

// The subdivision alone, from the whole net, finds points anywhere on the surface: the Newton
// runs from piece middles far from the point fail, and the pieces are split until one leads to
// it.
TEST(KvGeParametrizeNurbsSurface, SubdivisionFindsPointsFarFromTheMiddle) {
  // The looping curve swept along y: a surface that passes near itself.
  const Wiggly w;
  const std::vector<double> kv{0, 0, 1, 1};
  std::vector<P> net;
  for (const P& p : w.points)
    for (int j = 0; j < 2; ++j) net.push_back(p + KvGeVector3d(0, 0.5 * j, 0));
  KvGeLightNurbSurface surface;
  surface.setView(w.knots.data(), 15, kv.data(), 4, net.data(), 11, 2, nullptr, 0, 0);
  std::unique_ptr<KvGeNurbSurface> oracle(surface.makeNurbSurface());
  int32_t splits = 0;
  for (int k = 0; k <= 40; ++k) {
    const KvGePoint2d at(0.2 * k, 0.3);
    KvGeParametrizeNurbsSurface solver;
    const P target = oracle->evalPoint(at);
    solver.set(surface, target, 1e-9, 0, 8, 0, 1, false, false);
    KvGeStackAllocator allocator;
    solver.pieceAllocator = &allocator;
    solver.subdivide(surface, 0, 0);
    solver.pieceAllocator = nullptr;
    EXPECT_TRUE(solver.found) << at.x << ", " << at.y;
    EXPECT_LE(oracle->evalPoint(solver.bestParam).distanceTo(target), 2e-9);
    splits += solver.numSplits;
  }
  // Not every point is found by the first Newton run.
  EXPECT_GT(splits, 0);
}

// The split bias is log2 of how much longer the net's lines run along u than along v, rounded
// to the nearest whole number and kept within [-10, 10].
TEST(KvGeParametrizeNurbsSurface, SplitBiasRoundsTheLengthRatioIntoItsLimits) {
  struct Case {
    double alongU, alongV;
    int32_t bias;
  } cases[] = {{6.06, 1.0, 3}, {5.2, 1.0, 2},    {1.0, 6.06, -3},
               {1.0, 1.0, 0},  {1e-6, 1.0, -10}, {1e9, 1.0, 10}};
  const double knots[] = {0, 0, 1, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alongU);
    const P net[4] = {P(0, 0, 0), P(0, c.alongV, 0), P(c.alongU, 0, 0), P(c.alongU, c.alongV, 0)};
    KvGeLightNurbSurface plane;
    plane.setView(knots, 4, knots, 4, net, 2, 2, nullptr, 0, 0);
    KvGeParametrizeNurbsSurface solver;
    // Far off the plane: every stage runs, none finds it.
    solver.set(plane, P(0, 0, 100), 1e-9, 0, 1, 0, 1, false, false);
    EXPECT_FALSE(solver.solve());
    EXPECT_EQ(solver.splitBias, c.bias);
  }
}

// The errors of solve, a point off the surface ends with the nearest candidate within the
// visit bound, and a periodic direction wraps what it tries.
TEST(KvGeParametrizeNurbsSurface, ErrorsLimitsAndWrapping) {
  const Folded f;
  KvGeParametrizeNurbsSurface zero;
  zero.set(f.surface, P(0, 0, 0), 0.0, 0, 4, 0, 2, false, false);
  EXPECT_EQ(messageOf([&] { zero.solve(); }),
            "KvGeParametrizeNurbsSurface needs positive tolerance");
  EXPECT_EQ(zero.bestDistance, 1e100);
  // Just above a fold, inside the control box: subdivided, never within the tolerance.
  std::unique_ptr<KvGeNurbSurface> oracle(f.surface.makeNurbSurface());
  const P above = oracle->evalPoint(KvGePoint2d(1.5, 0.7)) + KvGeVector3d(0, 0, 0.05);
  KvGeParametrizeNurbsSurface off;
  off.set(f.surface, above, 1e-6, 0, 4, 0, 2, false, false);
  EXPECT_FALSE(off.solve());
  EXPECT_LE(off.numVisits, 10001);
  EXPECT_GT(off.numSplits, 0);
  // Lines along u are 60 long, along v about 3.6: log2 of 16.7, rounded.
  EXPECT_EQ(off.splitBias, 4);
  EXPECT_LT(off.bestDistance, 0.0501);
  EXPECT_EQ(codeBehindMessage([&] { off.solve(); }), eGeneralModelingFailure);
  EXPECT_EQ(messageOf([&] { off.solve(); }), "solve can't be called twice");
  KvGeParametrizeNurbsSurface wrapped;
  wrapped.set(f.surface, P(0, 0, 0), 1e-6, 0, 4, 0, 2, true, false);
  wrapped.tryParam(KvGePoint2d(5.0, 1.0));
  EXPECT_NEAR(wrapped.bestParam.x, 1.0, 1e-15);
  EXPECT_EQ(wrapped.bestParam.y, 1.0);
}

}  // namespace kvgeparametrizenurbstest
