#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurvePiece.h"
#include "KvGeCurveTestSupport.h"
#include "KvGeLightNurbCurve.h"
#include "KvGeLightNurbSurface.h"
#include "KvGeNewtonIteration.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGeSphere.h"

namespace kvgenewtoniterationtest {

namespace {

using kvgecurvetest::codeBehindMessage;
using P = KvGePoint3d;
using V = KvGeVector3d;

// A planar cubic with two inner knots over [0, 3].
const double kCubicKnots[] = {0, 0, 0, 0, 1, 2, 3, 3, 3, 3};
const P kCubicPoints[] = {P(0, 0, 0), P(1, 2, 0), P(2, -1, 0), P(3, 3, 0), P(4, 0, 0),
                          P(5, 1, 0)};

KvGeLightNurbCurve cubic() {
  KvGeLightNurbCurve c;
  c.setView(kCubicKnots, 10, kCubicPoints, 6, nullptr, 0);
  return c;
}

P pointAt(const KvGeLightNurbCurve& c, double u, V* tangent = nullptr) {
  P out[2];
  c.evaluate(u, out, 2, 0.0);
  if (tangent) *tangent = out[1].asVector();
  return out[0];
}

// A target off the planar curve by offset along its normal in the plane at u.
P offCurve(const KvGeLightNurbCurve& c, double u, double offset) {
  V t;
  const P p = pointAt(c, u, &t);
  return p + V(-t.y, t.x, 0).unitCopy() * offset;
}

// Runs the residual loop with the standard settings and returns its status.
uint32_t run(const KvGeLightCurvePointProblem& problem, double start, double tolerance,
             int32_t steps, double& best) {
  double param = start, distance = 0.0;
  return kvgeNewtonResidualLoop(problem, param, best, distance,
                                KvGeNewtonSettings::standard(tolerance, steps));
}

TEST(KvGeNewtonIteration, ResidualLoopStatuses) {
  const KvGeLightNurbCurve c = cubic();
  // A quadratic whose first two control points coincide: C'(0) = 0, a cusp at the start.
  static const double cuspKnots[] = {0, 0, 0, 1, 1, 1};
  static const P cuspPoints[] = {P(0, 0, 0), P(0, 0, 0), P(2, 1, 0)};
  KvGeLightNurbCurve cusp;
  cusp.setView(cuspKnots, 6, cuspPoints, 3, nullptr, 0);
  struct Case {
    const char* name;
    const KvGeLightNurbCurve* curve;
    P target;
    double start, tolerance;
    int32_t steps;
    uint32_t status;
  };
  const Case cases[] = {
      // Three near evaluations while the steps still move u.
      {"converged", &c, offCurve(c, 1.3, 1e-10), 0.9, 1e-3, 20, 0x10000},
      // Near at once, and the step across the normal leaves u as it was.
      {"converged unchanged", &c, offCurve(c, 1.5, 1e-10), 1.5, 1e-9, 20, 0x10010},
      {"cusp, not near", &cusp, P(1, 5, 0), 0.0, 1e-9, 20, 0x210},
      {"cusp, near", &cusp, P(1e-12, 0, 0), 0.0, 1e-9, 20, 0x10010},
      // One step allowed towards a point a unit away: steps exhausted while not near.
      {"steps exhausted", &c, offCurve(c, 1.3, 1.0), 0.2, 1e-9, 1, 0x200},
      // The first control point from the start: a residual of exactly 0 is at the exact
      // tolerance 0 of the standard settings.
      {"exact", &c, P(0, 0, 0), 0.0, 1e-9, 20, 0x20000},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    KvGeLightCurvePointProblem problem;
    problem.set(*k.curve, k.target, 0.0, k.curve == &c ? 3.0 : 1.0, false);
    double best = 0.0;
    EXPECT_EQ(run(problem, k.start, k.tolerance, k.steps, best), k.status);
  }
}

TEST(KvGeNewtonIteration, StandardSettingsOfTheLightDrivers) {
  const KvGeNewtonSettings s = KvGeNewtonSettings::standard(3e-7, 17);
  EXPECT_EQ(s.tolerance, 3e-7);
  EXPECT_EQ(s.maxIterations, 17);
  EXPECT_EQ(s.exactTolerance, 0.0);
  EXPECT_EQ(s.improvementFactor, 1e100);
  EXPECT_EQ(s.maxNearSteps, 2);
  EXPECT_EQ(s.divergenceFactor, 1e5);
}

TEST(KvGeNewtonIteration, ObjectiveLoopStatuses) {
  const KvGeCircArc3d arc(P(1, 2, 0), V(0, 0, 1), 2.0);
  const P target(1 + 3 * std::cos(1.1), 2 + 3 * std::sin(1.1), 0.5);
  // The same point seen from the arc's foot: the gradient is zero there.
  struct Case {
    const char* name;
    double start, decreaseTolerance;
    int32_t maxSteps, maxNearSteps;
    uint32_t status;
  };
  const Case cases[] = {
      // Not near at the first evaluation (previous is 1e100) and no step allowed.
      {"steps exhausted", 0.6, 0.0, 0, 2, 0x200},
      // Every evaluation counts as near: the third one ends the run.
      {"stopped decreasing", 0.6, 1e200, 20, 2, 0x20000},
      {"stopped decreasing after one step", 0.6, 1e200, 20, 1, 0x20000},
      {"stopped decreasing at once", 0.6, 1e200, 20, 0, 0x20000},
      // At the foot the step is 0.
      {"unchanged", 1.1, 0.0, 20, 2, 0x10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeCurvePointProblem problem;
    problem.set(arc, target, 0.0, 2 * M_PI, false);
    double param = c.start, best = -1.0, objective = -1.0;
    EXPECT_EQ(kvgeNewtonObjectiveLoop(problem, param, best, objective, c.decreaseTolerance,
                                      c.maxSteps, c.maxNearSteps),
              c.status);
    // The reported value is the squared distance at the best parameter.
    EXPECT_NEAR(objective,
                arc.evalPoint(best).distanceTo(target) * arc.evalPoint(best).distanceTo(target),
                1e-12);
    if (c.maxSteps == 0) EXPECT_EQ(best, c.start);
    if (c.status == 0x20000) {
      // maxNearSteps + 1 evaluations, so as many steps as maxNearSteps: the run ends there.
      double manual = c.start;
      for (int32_t k = 0; k < c.maxNearSteps; ++k) {
        double f = 0.0, step = 0.0;
        problem.evaluate(manual, f, step);
        manual = problem.normalize(manual - step);
      }
      EXPECT_EQ(param, manual);
    }
  }
  // Through a piece that does not reach the start: the evaluation fails and the run stops.
  const KvGeCurvePiece piece(arc, KvGeRange{0.0, 0.3}, nullptr, false);
  KvGeCurvePointProblem problem;
  problem.set(arc, target, 0.0, 2 * M_PI, false);
  problem.piece = &piece;
  problem.unbounded = true;
  double param = 0.6, best = -1.0, objective = -1.0;
  EXPECT_EQ(kvgeNewtonObjectiveLoop(problem, param, best, objective, 0.0, 20, 2), 0x100u);
  EXPECT_EQ(best, 0.6);
  EXPECT_FALSE(kvgeNewtonCurve(problem, 0.6, best, 1e300 / 2, 20));
}

TEST(KvGeNewtonIteration, LightSurfaceStepsOfFlatParallelAndFreeTangents) {
  const double knots[4] = {0, 0, 1, 1};
  // S = (u + v, 0, 0): Su = Sv = (1, 0, 0); a single point: no tangents; S = (u, v, uv).
  const P parallel[4] = {P(0, 0, 0), P(1, 0, 0), P(1, 0, 0), P(2, 0, 0)};
  const P flat[4] = {P(3, 1, 2), P(3, 1, 2), P(3, 1, 2), P(3, 1, 2)};
  const P free[4] = {P(0, 0, 0), P(0, 1, 0), P(1, 0, 0), P(1, 1, 1)};
  struct Case {
    const char* name;
    const P* net;
    P target;
    KvGePoint2d step;
  };
  const Case cases[] = {
      // r = (-2, -1, 0), g = 2: (Su.r, Sv.r) / g.
      {"parallel", parallel, P(3, 1, 0), KvGePoint2d(-1, -1)},
      {"no tangents", flat, P(0, 0, 0), KvGePoint2d(0, 0)},
      // At (0.5, 0.5) S = (0.5, 0.5, 0.25), Su = (1, 0, 0.5), Sv = (0, 1, 0.5); the target moved
      // by Su and Sv from there is reached by the steps (-1, -1).
      {"independent", free, P(1.5, 1.5, 1.25), KvGePoint2d(-1, -1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeLightNurbSurface light;
    light.init(knots, 4, knots, 4, c.net, 2, 2, nullptr);
    KvGeLightSurfacePointProblem problem;
    problem.set(light, c.target, 0, 1, 0, 1, false, false);
    V residual;
    KvGePoint2d step(7, 7);
    EXPECT_EQ(problem.evaluate(KvGePoint2d(0.5, 0.5), residual, step), 0u);
    EXPECT_NEAR(step.x, c.step.x, 1e-14);
    EXPECT_NEAR(step.y, c.step.y, 1e-14);
  }
}

TEST(KvGeNewtonIteration, LightSurfaceStepsWrapInPeriodicDirectionsAndAreClampedOtherwise) {
  // S = (u, v, uv) on [0, 1]^2, with a target on its extension at (1.5, 0.5): the first step
  // goes to u = 1.5, which a periodic u brings back to 0.5 and a bounded u holds at 1 (v then
  // moved by the projection in the tangent metric).
  const double knots[4] = {0, 0, 1, 1};
  const P net[4] = {P(0, 0, 0), P(0, 1, 0), P(1, 0, 0), P(1, 1, 1)};
  KvGeLightNurbSurface light;
  light.init(knots, 4, knots, 4, net, 2, 2, nullptr);
  for (bool periodic : {false, true}) {
    SCOPED_TRACE(periodic ? "periodic" : "bounded");
    KvGeLightSurfacePointProblem problem;
    problem.set(light, P(1.5, 0.5, 0.75), 0, 1, 0, 1, periodic, false);
    KvGePoint2d param(0.5, 0.5), best;
    double distance = 0.0;
    kvgeNewtonResidualLoop(problem, param, best, distance, KvGeNewtonSettings::standard(1e-9, 1));
    EXPECT_NEAR(param.x, periodic ? 0.5 : 1.0, 1e-12);
    if (periodic) EXPECT_NEAR(param.y, 0.5, 1e-12);
  }
}

TEST(KvGeNewtonIteration, DivergenceStopsWithTheBestParameterSoFar) {
  // A divergence factor below 1 makes any second residual that is not far smaller a divergence:
  // the loop stops after one step and hands back the start, the best it saw.
  const KvGeLightNurbCurve c = cubic();
  KvGeLightCurvePointProblem problem;
  problem.set(c, offCurve(c, 1.3, 2.0), 0.0, 3.0, false);
  KvGeNewtonSettings settings = KvGeNewtonSettings::standard(1e-9, 20);
  settings.divergenceFactor = 1e-3;
  double param = 0.4, best = 0.0, distance = 0.0;
  EXPECT_EQ(kvgeNewtonResidualLoop(problem, param, best, distance, settings), 0x200u);
  EXPECT_EQ(best, 0.4);
  EXPECT_NE(param, 0.4);
  EXPECT_NEAR(distance, pointAt(c, 0.4).distanceTo(problem.target), 1e-12);
}

TEST(KvGeNewtonIteration, LightCurveConvergesClampsAndWraps) {
  const KvGeLightNurbCurve c = cubic();
  KvGeLightCurvePointProblem problem;
  problem.set(c, pointAt(c, 2.25), 0.0, 3.0, false);
  double u = 0.0;
  ASSERT_TRUE(kvgeNewtonLightCurve(problem, 2.0, u, 1e-9, 20));
  EXPECT_NEAR(u, 2.25, 1e-9);
  // A start beyond the interval is clamped before the first evaluation; the result stays inside
  // the interval [0, 1], whose nearest point to the target is its end.
  problem.set(c, pointAt(c, 2.25), 0.0, 1.0, false);
  EXPECT_FALSE(kvgeNewtonLightCurve(problem, 7.0, u, 1e-9, 20));
  EXPECT_GE(u, 0.0);
  EXPECT_LE(u, 1.0);
  EXPECT_NEAR(u, 1.0, 1e-12);

  // The unit circle as a rational quadratic with nine points over [0, 4]: periodic, so a step
  // from just above 0 towards a point just below the seam goes on over the other end.
  const double w = std::sqrt(0.5);
  static const double knots[] = {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4};
  const P points[] = {P(1, 0, 0),  P(1, 1, 0),   P(0, 1, 0),  P(-1, 1, 0), P(-1, 0, 0),
                      P(-1, -1, 0), P(0, -1, 0), P(1, -1, 0), P(1, 0, 0)};
  const double weights[] = {1, w, 1, w, 1, w, 1, w, 1};
  KvGeLightNurbCurve circle;
  circle.setView(knots, 12, points, 9, weights, 9);
  const P target(std::cos(-0.05), std::sin(-0.05), 0);
  problem.set(circle, target, 0.0, 4.0, true);
  ASSERT_TRUE(kvgeNewtonLightCurve(problem, 0.05, u, 1e-9, 20));
  EXPECT_GT(u, 3.9);
  EXPECT_LT(pointAt(circle, u).distanceTo(target), 1e-9);
  // Not periodic: the same run is held at 0.
  problem.set(circle, target, 0.0, 4.0, false);
  EXPECT_FALSE(kvgeNewtonLightCurve(problem, 0.05, u, 1e-9, 20));
  EXPECT_EQ(u, 0.0);
}

TEST(KvGeNewtonIteration, HostileInputRaisesBeforeAnyEvaluation) {
  const KvGeLightNurbCurve c = cubic();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    P target;
    double start, tolerance;
  };
  const Case cases[] = {{P(nan, 0, 0), 1.0, 1e-9}, {P(0, inf, 0), 1.0, 1e-9},
                        {P(0, 0, 1e300), 1.0, 1e-9}, {P(1, 1, 0), nan, 1e-9},
                        {P(1, 1, 0), -inf, 1e-9},    {P(1, 1, 0), 1e300, 1e-9},
                        {P(1, 1, 0), 1.0, nan},      {P(1, 1, 0), 1.0, inf}};
  for (const Case& k : cases) {
    KvGeLightCurvePointProblem problem;
    problem.set(c, k.target, 0.0, 3.0, false);
    double u = 0.0;
    EXPECT_EQ(codeBehindMessage([&] { kvgeNewtonLightCurve(problem, k.start, u, k.tolerance, 10); }),
              eInvalidInput);
    // An empty view would raise on evaluation: the check comes first.
    KvGeLightCurvePointProblem empty;
    empty.target = k.target;
    EXPECT_EQ(codeBehindMessage([&] { kvgeNewtonLightCurve(empty, k.start, u, k.tolerance, 10); }),
              eInvalidInput);
    KvGeCurvePointProblem generic;
    generic.target = k.target;
    EXPECT_EQ(codeBehindMessage([&] { kvgeNewtonCurve(generic, k.start, u, k.tolerance, 10); }),
              eInvalidInput);
  }
}

TEST(KvGeNewtonIteration, ProjectUvIntoBoxTakesTheMetricNearestEdgePoint) {
  // Sheared tangents: the nearest box point in the tangent metric, found by a dense walk around
  // the box's boundary, is what the projection gives (to the walk's spacing).
  std::mt19937_64 random(42142);
  std::uniform_real_distribution<double> coordinate(-2.0, 3.0), tilt(-0.9, 0.9);
  for (int trial = 0; trial < 200; ++trial) {
    const V su(1, 0, 0), sv(tilt(random), 1, 0.3);
    const KvGePoint2d uv(coordinate(random), coordinate(random));
    if (uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1) continue;
    const KvGePoint2d got = kvgeProjectUvIntoBox(uv, 0, 1, 0, 1, su, sv);
    const auto metric = [&](double u, double v) {
      return (su * (u - uv.x) + sv * (v - uv.y)).lengthSqrd();
    };
    double best = 1e300;
    for (int i = 0; i <= 4000; ++i) {
      const double s = i / 4000.0;
      best = std::min({best, metric(s, 0), metric(s, 1), metric(0, s), metric(1, s)});
    }
    EXPECT_GE(got.x, 0.0);
    EXPECT_LE(got.x, 1.0);
    EXPECT_GE(got.y, 0.0);
    EXPECT_LE(got.y, 1.0);
    EXPECT_LE(metric(got.x, got.y), best + 1e-6);
  }
  // Nearly orthogonal tangents: the plain clamp.
  const KvGePoint2d clamped =
      kvgeProjectUvIntoBox(KvGePoint2d(2, 3), 0, 1, 0, 1, V(1, 0, 0), V(1e-7, 1, 0));
  EXPECT_EQ(clamped.x, 1.0);
  EXPECT_EQ(clamped.y, 1.0);
}

TEST(KvGeNewtonIteration, SurfacesConvergeToTheFoot) {
  KvArray<P> net;
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) net.append(P(i, j, std::cos(0.7 * i) * std::sin(0.5 * j)));
  KvArray<double> k;
  for (double d : {0, 0, 0, 0, 1, 2, 3, 3, 3, 3}) k.append(d);
  const KvGeKnotSequence knots(k, 1e-9);
  const KvGeNurbSurface surface(3, 3, 0, 0, 6, 6, net, KvArray<double>(), knots, knots);
  KvGeLightNurbSurface light;
  light.init(k.data(), 10, k.data(), 10, net.data(), 6, 6, nullptr);
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> param(0.2, 2.8), offset(-0.2, 0.2);
  for (int trial = 0; trial < 50; ++trial) {
    const KvGePoint2d at(param(random), param(random));
    // On the surface: the residual loop finds the parameter.
    const P on = surface.evalPoint(at);
    KvGeLightSurfacePointProblem problem;
    problem.set(light, on, 0, 3, 0, 3, false, false);
    KvGePoint2d found;
    const KvGePoint2d start(at.x + offset(random), at.y + offset(random));
    ASSERT_TRUE(kvgeNewtonLightSurface(problem, start, found, 1e-9, 20));
    EXPECT_LT(surface.evalPoint(found).distanceTo(on), 1e-9);
    // Off the surface along the normal: the objective loop ends at the foot, where the distance
    // is the offset and the normal runs through the target.
    KvArray<V> d;
    V normal;
    (void)surface.evalPoint(at, 1, d, normal);
    const double h = offset(random);
    const P off = on + normal * h;
    KvGeSurfacePointProblem generic;
    generic.set(surface, off, 0, 3, 0, 3, false, false);
    ASSERT_TRUE(kvgeNewtonSurface(generic, start, found, h * h + 1e-12, 20));
    EXPECT_NEAR(surface.evalPoint(found).distanceTo(off), std::fabs(h), 1e-9);
  }
}

TEST(KvGeNewtonIteration, LightSurfaceStepsInTheSpanOfTheParameterJustBelowAKink) {
  // Linear in u with a kink at u = 1: S_u is (1, 0, 0) below it and (0, 0, 100) above it. A
  // target a hair below the kink is reached only by evaluating there in the span below.
  const double ku[5] = {0, 0, 1, 2, 2}, kv[4] = {0, 0, 1, 1};
  const P net[6] = {P(0, 0, 0), P(0, 1, 0), P(1, 0, 0), P(1, 1, 0), P(1, 0, 100), P(1, 1, 100)};
  KvGeLightNurbSurface light;
  light.init(ku, 5, kv, 4, net, 3, 2, nullptr);
  const KvGePoint2d at(1 - 1e-10, 0.5);
  KvGeLightSurfacePointProblem problem;
  problem.set(light, P(at.x, at.y, 0), 0, 2, 0, 1, false, false);
  for (const KvGePoint2d& start : {at, KvGePoint2d(0.7, 0.3)}) {
    KvGePoint2d found;
    EXPECT_TRUE(kvgeNewtonLightSurface(problem, start, found, 1e-12, 20)) << start.x;
    EXPECT_NEAR(found.x, at.x, 1e-14) << start.x;
    EXPECT_NEAR(found.y, at.y, 1e-14) << start.x;
  }
}

TEST(KvGeNewtonIteration, GenericCurveFindsTheFootOnAnArc) {
  const KvGeCircArc3d arc(P(1, 2, 0), V(0, 0, 1), 2.0);
  KvGeCurvePointProblem problem;
  const P target(1 + 3 * std::cos(1.1), 2 + 3 * std::sin(1.1), 0.5);
  problem.set(arc, target, 0.0, 2 * M_PI, true);
  double u = 0.0;
  ASSERT_TRUE(kvgeNewtonCurve(problem, 0.6, u, 1.25 + 1e-9, 10));
  EXPECT_NEAR(u, 1.1, 1e-12);
  // Unbounded: no clamp into the interval given, which here excludes the foot.
  problem.set(arc, target, 0.0, 0.5, false);
  kvgeNewtonCurve(problem, 0.6, u, 1.25 + 1e-9, 10);
  EXPECT_EQ(u, 0.5);
  problem.unbounded = true;
  EXPECT_TRUE(kvgeNewtonCurve(problem, 0.6, u, 1.25 + 1e-9, 10));
  EXPECT_NEAR(u, 1.1, 1e-12);
}

// Where the squared distance is concave the plain Newton step of its gradient climbs to the
// farthest point; the steps must go downhill to the nearest one instead.
TEST(KvGeNewtonIteration, GenericCurveNeverClimbsTowardsTheFarthestPoint) {
  const KvGeCircArc3d circle(P(0, 0, 0), V(0, 0, 1), 1.0);
  const P target(0.5, 0, 0);
  KvGeCurvePointProblem problem;
  problem.set(circle, target, 0.0, 2 * M_PI, true);
  // Every start lies where (C - P).C'' + C'.C' = 0.5 cos t is negative.
  for (double start : {2.0, 2.8, 3.4, 4.2}) {
    double u = 0.0;
    EXPECT_TRUE(kvgeNewtonCurve(problem, start, u, 0.25 + 1e-12, 40)) << start;
    EXPECT_NEAR(circle.evalPoint(u).distanceTo(target), 0.5, 1e-9) << start;
  }
}

// A target behind a sphere: over a box around the point facing it the distance is largest in
// the middle and smallest at a corner, so the Hessian is not positive anywhere in the box and
// the last steps run along two sides.
TEST(KvGeNewtonIteration, GenericSurfaceGoesDownhillAndAlongTheSidesOfTheBox) {
  const KvGeSphere sphere(1.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), -M_PI / 2, M_PI / 2, -M_PI,
                          M_PI);
  const double h = 0.4;
  const P front = sphere.evalPoint(KvGePoint2d(0, 0));
  struct Case {
    double cu, cv;  // the corner the target leans towards
  } cases[] = {{h, h}, {-h, h}, {h, -h}, {-h, -h}};
  for (const Case& c : cases) {
    const V lean = sphere.evalPoint(KvGePoint2d(c.cu, c.cv)) - front;
    const P target = P(0, 0, 0) - (front - P(0, 0, 0)) * 10.0 + lean * 2.0;
    double dense = 1e300;
    for (int i = 0; i <= 200; ++i)
      for (int j = 0; j <= 200; ++j)
        dense = std::min(dense, sphere.evalPoint(KvGePoint2d(-h + 2 * h * i / 200.0,
                                                             -h + 2 * h * j / 200.0))
                                    .distanceTo(target));
    KvGeSurfacePointProblem problem;
    problem.set(sphere, target, -h, h, -h, h, false, false);
    KvGePoint2d found;
    const KvGePoint2d start(0.05 * c.cu, 0.05 * c.cv);
    EXPECT_TRUE(kvgeNewtonSurface(problem, start, found, (dense + 1e-9) * (dense + 1e-9), 30))
        << c.cu << " " << c.cv;
    EXPECT_LE(sphere.evalPoint(found).distanceTo(target), dense + 1e-12) << c.cu << " " << c.cv;
    EXPECT_NEAR(found.x, c.cu, 1e-12);
    EXPECT_NEAR(found.y, c.cv, 1e-12);
  }
}

// Close to the foot the squared distance is flat to rounding, so it cannot choose among the
// last parameters; the answer is the one the steps converge to.
TEST(KvGeNewtonIteration, GenericLoopsEndOnTheRootOfTheGradient) {
  const KvGeCircArc3d circle(P(0, 0, 0), V(0, 0, 1), 1.0);
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> angle(0.5, 5.5), offset(-0.2, 0.2);
  double worst = 0.0;
  for (int trial = 0; trial < 200; ++trial) {
    const double foot = angle(random);
    const double radius = 1.0 + 0.3 + offset(random);
    const P target(radius * std::cos(foot), radius * std::sin(foot), 0.4);
    KvGeCurvePointProblem problem;
    problem.set(circle, target, 0.0, 2 * M_PI, false);
    double u = 0.0;
    kvgeNewtonCurve(problem, foot + offset(random), u, 1.0, 10);
    worst = std::max(worst, std::fabs(u - foot));
  }
  EXPECT_LT(worst, 1e-13);
}

}  // namespace

}  // namespace kvgenewtoniterationtest
