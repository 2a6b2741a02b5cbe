#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbTestSupport.h"
#include "KvTestSupport.h"

namespace kvgenurbcurve3dtest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;

KvArray<P> points(std::initializer_list<P> list) {
  KvArray<P> a;
  for (const P& p : list)
    a.append(p);
  return a;
}

using kvgenurbtest::knots;

void expectNear(const P& actual, const P& expected, double tol = 1e-12) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
  EXPECT_NEAR(actual.z, expected.z, tol);
}

void expectNear(const V& actual, const V& expected, double tol = 1e-12) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
  EXPECT_NEAR(actual.z, expected.z, tol);
}

// A cubic Bezier by de Casteljau: an oracle independent of the basis functions.
P bezier(const std::vector<P>& c, double t) {
  std::vector<P> q = c;
  for (size_t r = 1; r < q.size(); ++r)
    for (size_t i = 0; i + r < q.size() + 0 && i < q.size() - r; ++i)
      q[i] = P(q[i].x + t * (q[i + 1].x - q[i].x), q[i].y + t * (q[i + 1].y - q[i].y),
               q[i].z + t * (q[i + 1].z - q[i].z));
  return q[0];
}

TEST(KvGeNurbCurve3d, CubicBezierEvaluatesAsDeCasteljau) {
  const std::vector<P> c = {{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, 0, -1}};
  const KvGeNurbCurve3d curve(3, knots({0, 0, 0, 0, 1, 1, 1, 1}), points({c[0], c[1], c[2], c[3]}),
                              KvArray<double>());
  for (double t : {0.0, 0.1, 0.25, 0.5, 0.8, 1.0}) {
    SCOPED_TRACE(t);
    expectNear(curve.evalPoint(t), bezier(c, t));
  }
  // Derivative against a central difference of the oracle.
  const double h = 1e-6;
  const P a = bezier(c, 0.4 - h);
  const P b = bezier(c, 0.4 + h);
  expectNear(curve.evaluate(0.4, 1)[1], (b - a) * (1.0 / (2 * h)), 1e-6);
  EXPECT_DOUBLE_EQ(curve.startParam(), 0.0);
  EXPECT_DOUBLE_EQ(curve.endParam(), 1.0);
  EXPECT_EQ(curve.startPoint(), c[0]);
  EXPECT_EQ(curve.endPoint(), c[3]);
  // Outside the domain an open curve answers its ends.
  expectNear(curve.evalPoint(-1.0), c[0]);
  expectNear(curve.evalPoint(2.0), c[3]);
}

TEST(KvGeNurbCurve3d, RationalQuarterCircleStaysOnTheCircle) {
  KvArray<double> w;
  w.append(1.0);
  w.append(std::sqrt(0.5));
  w.append(1.0);
  const KvGeNurbCurve3d arc(2, knots({0, 0, 0, 1, 1, 1}), points({{1, 0, 0}, {1, 1, 0}, {0, 1, 0}}),
                            w);
  EXPECT_TRUE(arc.isRational());
  for (int i = 0; i <= 10; ++i) {
    const KvArray<V> d = arc.evaluate(i / 10.0, 2);
    const V p = d[0];
    EXPECT_NEAR(p.length(), 1.0, 1e-14);
    // The tangent stays perpendicular to the radius.
    EXPECT_NEAR(p.dotProduct(d[1]), 0.0, 1e-12);
  }
  EXPECT_NEAR(arc.weightAt(1), std::sqrt(0.5), 0.0);
}

TEST(KvGeNurbCurve3d, ShortAndPeriodicKnotFormsAreExpanded) {
  // n knots for n points: clamped ends, inner knots knots[p]..knots[n-2].
  const KvGeNurbCurve3d shortForm(2, knots({0, 0.5, 1, 2, 3}),
                                  points({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 0}}),
                                  KvArray<double>());
  const std::vector<double> expected = {0, 0, 0, 1, 2, 3, 3, 3};
  ASSERT_EQ(shortForm.numKnots(), int32_t(expected.size()));
  for (int i = 0; i < shortForm.numKnots(); ++i)
    EXPECT_EQ(shortForm.knotAt(i), expected[size_t(i)]);

  // One period of n + 1 knots: the last three points repeated in front and n + 7 knots from -3
  // to n + 3, then clamped to [0, n].
  const KvArray<P> square = points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 2, 0}});
  const KvGeNurbCurve3d periodic(3, knots({0, 1, 2, 3, 4, 5}), square, KvArray<double>(), true);
  EXPECT_EQ(periodic.numControlPoints(), 8);
  ASSERT_EQ(periodic.numKnots(), 12);
  const std::vector<double> clamped = {0, 0, 0, 0, 1, 2, 3, 4, 5, 5, 5, 5};
  for (int i = 0; i < 12; ++i)
    EXPECT_NEAR(periodic.knotAt(i), clamped[size_t(i)], 1e-12);
  double period = 0.0;
  EXPECT_TRUE(periodic.isPeriodic(period));
  EXPECT_DOUBLE_EQ(period, 5.0);
  expectNear(periodic.startPoint(), periodic.endPoint());
}

TEST(KvGeNurbCurve3d, InvalidDefinitionsAreRefused) {
  const KvArray<P> four = points({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
  KvArray<double> twoWeights;
  twoWeights.append(1.0);
  twoWeights.append(1.0);
  struct Case {
    const char* name;
    int32_t degree;
    KvGeKnotSequence knots;
    KvArray<double> weights;
  };
  const Case cases[] = {
      {"decreasing knots", 3, knots({0, 0, 0, 0, 1, 0.5, 1, 1}), {}},
      {"knot count", 3, knots({0, 0, 0, 1, 1, 1}), {}},
      {"weight count", 3, knots({0, 0, 0, 0, 1, 1, 1, 1}), twoWeights},
      {"degree 0", 0, knots({0, 1, 2, 3}), {}},
      {"degree beyond 100", 101, knots({0, 0, 0, 0, 1, 1, 1, 1}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeNurbCurve3d curve;
    EXPECT_EQ(errorRaisedBy([&] { curve.set(c.degree, four, c.knots, c.weights); }), eInvalidInput);
  }
  const KvGeNurbCurve3d plain(3, knots({0, 0, 0, 0, 1, 1, 1, 1}), four, KvArray<double>());
  EXPECT_EQ(errorRaisedBy([&] { plain.weightAt(0); }), eInvalidIndex);
  EXPECT_EQ(errorRaisedBy([&] { plain.knotAt(8); }), eInvalidIndex);
  EXPECT_EQ(errorRaisedBy([&] { plain.controlPointAt(-1); }), eInvalidIndex);
}

TEST(KvGeNurbCurve3d, FitCurvePassesThroughItsPointsAtChordParameters) {
  KvGeNurbCurve3d curve;
  curve.setFitData(points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}), V(), V(), kvgeDefaultTolerance);
  EXPECT_TRUE(curve.hasFitData());
  const std::vector<double> expected = {0, 0, 0, 0, 1, 2, 2, 2, 2};
  ASSERT_EQ(curve.numKnots(), int32_t(expected.size()));
  for (int i = 0; i < curve.numKnots(); ++i)
    EXPECT_DOUBLE_EQ(curve.knotAt(i), expected[size_t(i)]);
  EXPECT_EQ(curve.numControlPoints(), 5);
  expectNear(curve.evalPoint(0), P(0, 0, 0));
  expectNear(curve.evalPoint(1), P(1, 0, 0));
  expectNear(curve.evalPoint(2), P(1, 1, 0));
  // Free ends: the second derivative vanishes there.
  expectNear(curve.evaluate(0, 2)[2], V(), 1e-12);
  expectNear(curve.evaluate(2, 2)[2], V(), 1e-12);
  // The fit points stay as given.
  EXPECT_EQ(curve.numFitPoints(), 3);
}

TEST(KvGeNurbCurve3d, TwoFitPointsWithoutTangentsGiveAStraightCubic) {
  KvGeNurbCurve3d curve;
  curve.setFitData(points({{1, 1, 1}, {4, 5, 1}}), V(), V(), kvgeDefaultTolerance);
  ASSERT_EQ(curve.numControlPoints(), 4);
  for (int i = 0; i < 4; ++i) {
    const V d = curve.controlPointAt(i) - P(1, 1, 1);
    EXPECT_NEAR(d.x * 4 - d.y * 3, 0.0, 1e-12);
    EXPECT_NEAR(d.z, 0.0, 1e-12);
  }
}

TEST(KvGeNurbCurve3d, FitTangentsGiveTheEndDerivatives) {
  KvGeNurbCurve3d curve;
  curve.setFitData(points({{0, 0, 0}, {2, 1, 0}, {4, 0, 1}, {5, 3, 2}}), V(1, 0, 0), V(0, 2, 0),
                   kvgeDefaultTolerance);
  const KvArray<V> atStart = curve.evaluate(curve.startParam(), 1);
  const KvArray<V> atEnd = curve.evaluate(curve.endParam(), 1);
  expectNear(atStart[1], V(1, 0, 0), 1e-12);
  expectNear(atEnd[1], V(0, 2, 0), 1e-12);
  KvGeVector3d s, e;
  bool sd = false, ed = false;
  EXPECT_TRUE(curve.getFitTangents(s, e, sd, ed));
  EXPECT_TRUE(sd && ed);
}

TEST(KvGeNurbCurve3d, ConsecutiveDuplicateFitPointsAreStoredOnce) {
  KvGeNurbCurve3d curve;
  curve.setFitData(points({{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 1e-11}}), V(), V(),
                   kvgeDefaultTolerance);
  EXPECT_EQ(curve.numFitPoints(), 2);
}

TEST(KvGeNurbCurve3d, FitDataBuiltFromAnInterpolatedCurveReproducesIt) {
  const KvArray<P> q = points({{0, 0, 0}, {3, 1, 0}, {4, 4, 1}, {1, 6, 1}, {-2, 5, 0}});
  KvGeNurbCurve3d fitted;
  fitted.setFitData(q, V(1, 1, 0), V(-1, 0, 0), kvgeDefaultTolerance);
  int32_t degree = 0;
  bool rational = false, periodic = false;
  KvGeKnotSequence k;
  KvArray<P> cps;
  KvArray<double> w;
  fitted.getDefinition(degree, rational, periodic, k, cps, w);

  KvGeNurbCurve3d control(degree, k, cps, w);
  EXPECT_FALSE(control.hasFitData());
  ASSERT_TRUE(control.buildFitData(KvGe::kChord));
  ASSERT_EQ(control.numFitPoints(), q.length());
  for (int i = 0; i < q.length(); ++i)
    expectNear(control.fitPoints()[i], q[i], 1e-12);
  KvGeVector3d s, e;
  bool sd = false, ed = false;
  control.getFitTangents(s, e, sd, ed);
  expectNear(s, V(1, 1, 0), 1e-12);
  expectNear(e, V(-1, 0, 0), 1e-12);
  // The definition is left as it was.
  EXPECT_TRUE(control.isEqualTo(fitted));
}

TEST(KvGeNurbCurve3d, ReversalTraversesTheSamePointsBackwards) {
  const KvArray<P> c = points({{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, 0, -1}, {6, 1, 0}});
  const KvGeNurbCurve3d original(3, knots({0, 0, 0, 0, 0.4, 2, 2, 2, 2}), c, KvArray<double>());
  KvGeNurbCurve3d reversed(original);
  reversed.reverseParam();
  for (double t : {0.0, 0.3, 0.4, 1.1, 2.0})
    expectNear(reversed.evalPoint(2.0 - t), original.evalPoint(t));
  reversed.reverseParam();
  EXPECT_TRUE(reversed.isEqualTo(original));
}

TEST(KvGeNurbCurve3d, RotationKeepsFitDataAndNonUniformScalingDropsIt) {
  KvGeNurbCurve3d curve;
  curve.setFitData(points({{1, 0, 0}, {2, 1, 0}, {3, 0, 0}}), V(1, 0, 0), V(2, 0, 0),
                   kvgeDefaultTolerance);
  curve.transformBy(KvGeMatrix3d::rotationMatrix(std::numbers::pi / 2, KvGeVector3d::kZAxis));
  ASSERT_EQ(curve.numFitPoints(), 3);
  expectNear(curve.fitPoints()[1], P(-1, 2, 0));
  KvGeVector3d s, e;
  bool sd = false, ed = false;
  curve.getFitTangents(s, e, sd, ed);
  expectNear(e, V(0, 2, 0));
  expectNear(curve.evalPoint(curve.endParam()), P(0, 3, 0));

  KvGeMatrix3d stretch;
  stretch.entry[0][0] = 2.0;
  const P before = curve.evalPoint(0.7);
  curve.transformBy(stretch);
  EXPECT_FALSE(curve.hasFitData());
  expectNear(curve.evalPoint(0.7), P(before.x * 2, before.y, before.z));
  // Dropped by an edit, the fit data can be derived again.
  EXPECT_EQ(curve.numFitPoints(), 3);
}

TEST(KvGeNurbCurve3d, FitEditsNeedFitPoints) {
  KvGeNurbCurve3d curve(3, knots({0, 0, 0, 0, 1, 1, 1, 1}),
                        points({{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}}), KvArray<double>());
  EXPECT_FALSE(curve.setFitKnotParameterization(KvGe::kUniform));
  KvGe::KvGeKnotParameterization value = KvGe::kNotDefinedKnotParam;
  curve.getFitKnotParameterization(value);
  EXPECT_EQ(value, KvGe::kChord);
  EXPECT_FALSE(curve.setFitTangents(V(1, 0, 0), V(1, 0, 0)));
}

TEST(KvGeNurbCurve3d, ClosingAFitCurveRepeatsItsFirstPoint) {
  KvGeNurbCurve3d curve;
  curve.setFitData(points({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}), V(), V(),
                   kvgeDefaultTolerance);
  curve.makeClosed();
  expectNear(curve.startPoint(), curve.endPoint());
  double period = 0.0;
  EXPECT_TRUE(curve.isPeriodic(period));
}

TEST(KvGeNurbCurve3d, ClosingAFitCurveWithItsOwnKnotsGivesTheClosingPointAKnot) {
  // The new knot goes midway into the last span, so the old last point keeps a parameter of its
  // own and the closing point takes the old end parameter.
  KvGeNurbCurve3d curve;
  curve.setFitData(knots({0, 0, 0, 0, 1, 3, 4, 4, 4, 4}),
                   points({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}), V(), V(),
                   kvgeDefaultTolerance, false);
  curve.makeClosed();
  double period = 0.0;
  EXPECT_TRUE(curve.isPeriodic(period));
  EXPECT_NEAR(curve.startParam(), 0.0, 1e-12);
  EXPECT_NEAR(curve.endParam(), 4.0, 1e-12);
  expectNear(curve.evalPoint(1.0), P(2, 0, 0), 1e-9);
  expectNear(curve.evalPoint(3.0), P(2, 2, 0), 1e-9);
  expectNear(curve.evalPoint(3.5), P(0, 2, 0), 1e-9);
  expectNear(curve.evalPoint(4.0), P(0, 0, 0), 1e-9);
}

// Ends a rounding apart (as a drawing written elsewhere may leave them) are joined across their
// gap: the tangent lines then meet at the ends up to rounding, and the bridge must not loop out.
TEST(KvGeNurbCurve3d, ClosingACurveWhoseEndsNearlyMeetBridgesOnlyTheGap) {
  const double gap = 5e-7;
  const KvGeNurbCurve3d open(3, knots({0, 0, 0, 0, 1, 1, 1, 1}),
                             points({{1, 2, 0}, {5, 2, 0}, {5, 6, 0}, {1 + gap, 2, 0}}),
                             KvArray<double>());
  KvGeNurbCurve3d closed = open;
  closed.makeClosed();
  ASSERT_EQ(closed.numControlPoints(), 7);
  for (int32_t i = 4; i < 7; ++i)
    EXPECT_LE(closed.controlPointAt(i).distanceTo(P(1, 2, 0)), gap * (1 + 1e-9)) << i;
  for (double t = 1.0; t <= closed.endParam(); t += (closed.endParam() - 1.0) / 8)
    EXPECT_LE(closed.evalPoint(t).distanceTo(P(1, 2, 0)), gap * (1 + 1e-9)) << t;
}

TEST(KvGeNurbCurve3d, ClosingAControlPointCurveBridgesItsEndsWithOneCubicSpan) {
  // The bridge leaves the end along the end derivative and arrives at the start along the start
  // derivative; how far out its inner points lie follows from where the two tangent lines pass
  // each other.
  struct Case {
    const char* name;
    KvArray<P> open;
    P towardsEnd, towardsStart;
  } cases[] = {
      {"tangent lines meet behind the ends", points({{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 0}}),
       P(15, -12, 0), P(-12, -12, 0)},
      {"tangent lines meet ahead of the ends",
       points({{0, 0, 0}, {-1, 1, 0}, {4, 1, 0}, {3, 0, 0}}), P(2.04, -0.96, 0),
       P(0.96, -0.96, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvGeNurbCurve3d open(3, knots({0, 0, 0, 0, 1, 1, 1, 1}), c.open, KvArray<double>());
    KvGeNurbCurve3d closed = open;
    closed.makeClosed();
    double period = 0.0;
    EXPECT_TRUE(closed.isPeriodic(period));
    ASSERT_EQ(closed.numControlPoints(), 7);
    for (int32_t i = 0; i < 4; ++i)
      expectNear(closed.controlPointAt(i), c.open[i]);
    expectNear(closed.controlPointAt(4), c.towardsEnd);
    expectNear(closed.controlPointAt(5), c.towardsStart);
    expectNear(closed.controlPointAt(6), c.open[0]);
    // The old end stays a knot of multiplicity 3 and the bridge spans the ends' distance.
    const double expected[] = {0, 0, 0, 0, 1, 1, 1, 4, 4, 4, 4};
    ASSERT_EQ(closed.numKnots(), 11);
    for (int32_t i = 0; i < 11; ++i)
      EXPECT_NEAR(closed.knotAt(i), expected[i], 1e-12) << i;
    for (double t : {0.0, 0.3, 0.7, 1.0})
      expectNear(closed.evalPoint(t), open.evalPoint(t));
  }
  // A stored curve with unclamped knots is bridged from its own end back to its own start.
  KvGeNurbCurve3d stored;
  stored.setDefinitionAndFitData(
      3, points({{0, 0, 0}, {1, 2, 0}, {3, 3, 1}, {5, 1, -1}, {6, 0, 0}, {7, 2, 1}}),
      knots({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), KvArray<double>(), KvArray<P>(), V(), V(), false,
      false, false, KvGeTolerance{1e-10, 1e-10});
  const KvGeNurbCurve3d unclamped(stored);
  stored.makeClosed();
  EXPECT_TRUE(stored.isClosed());
  expectNear(stored.startPoint(), unclamped.startPoint(), 1e-9);
  for (double t : {3.0, 4.5, 6.0})
    expectNear(stored.evalPoint(t), unclamped.evalPoint(t), 1e-9);
  // A quadratic is raised to a cubic first, so the bridge is one cubic span as well.
  KvGeNurbCurve3d quadratic(2, knots({0, 0, 0, 1, 1, 1}), points({{0, 0, 0}, {1, 2, 0}, {2, 0, 0}}),
                            KvArray<double>());
  quadratic.makeClosed();
  EXPECT_EQ(quadratic.degree(), 3);
  EXPECT_EQ(quadratic.numControlPoints(), 7);
  expectNear(quadratic.endPoint(), P(0, 0, 0));
}

// The cubic Hermite interpolant of two points and tangents over [t0, t1] in closed form.
P hermite(const P& p0, const V& m0, const P& p1, const V& m1, double t0, double t1, double t) {
  const double h = t1 - t0, s = (t - t0) / h, s2 = s * s, s3 = s2 * s;
  const double h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2,
               h11 = s3 - s2;
  return P(h00 * p0.x + h10 * h * m0.x + h01 * p1.x + h11 * h * m1.x,
           h00 * p0.y + h10 * h * m0.y + h01 * p1.y + h11 * h * m1.y,
           h00 * p0.z + h10 * h * m0.z + h01 * p1.z + h11 * h * m1.z);
}

TEST(KvGeNurbCurve3d, PointsWithTangentsGiveTheHermiteCubicOfEachSpan) {
  const KvArray<P> at = points({P(0, 0, 0), P(1, 2, 0), P(3, 1, 1), P(4, 4, -2)});
  KvArray<V> tangents;
  for (const V& v : {V(1, 0, 0), V(0, 3, 1), V(2, -1, 0.5), V(-1, 1, 1)})
    tangents.append(v);
  KvArray<double> params;
  for (double t : {0.0, 1.0, 2.5, 3.0})
    params.append(t);
  KvGeNurbCurve3d curve;
  ASSERT_TRUE(curve.setFromPoints(at, tangents, params));
  EXPECT_EQ(curve.degree(), 3);
  EXPECT_FALSE(curve.hasFitData());
  KvGeParamInterval interval;
  curve.getInterval(interval);
  EXPECT_EQ(interval.lowerBound, 0.0);
  EXPECT_EQ(interval.upperBound, 3.0);
  for (int32_t i = 0; i + 1 < at.length(); ++i) {
    SCOPED_TRACE(i);
    expectNear(curve.evalPoint(params[i]), at[i], 1e-12);
    for (int j = 0; j <= 20; ++j) {
      const double t = params[i] + (params[i + 1] - params[i]) * j / 20;
      expectNear(
          curve.evalPoint(t),
          hermite(at[i], tangents[i], at[i + 1], tangents[i + 1], params[i], params[i + 1], t),
          1e-11);
    }
    // The tangent at each join, seen from either side by one-sided second-order differences
    // (the second derivative jumps there, so a central difference would not do).
    const double h = 1e-5;
    const double t = params[i + 1];
    if (i + 2 < at.length()) {
      const auto f = [&](double u) { return curve.evalPoint(u).asVector(); };
      const V right = (f(t + h) * 4 - f(t + 2 * h) - f(t) * 3) * (1 / (2 * h));
      const V left = (f(t) * 3 - f(t - h) * 4 + f(t - 2 * h)) * (1 / (2 * h));
      expectNear(right, tangents[i + 1], 1e-6);
      expectNear(left, tangents[i + 1], 1e-6);
    }
  }
  expectNear(curve.evalPoint(3.0), at[3], 1e-12);
}

TEST(KvGeNurbCurve3d, PointsWithTangentsThatCannotMakeACurveChangeNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<P> points;
    std::vector<V> tangents;
    std::vector<double> params;
  };
  const Case cases[] = {
      {"one point", {P(0, 0, 0)}, {V(1, 0, 0)}, {0}},
      {"a tangent missing", {P(0, 0, 0), P(1, 0, 0)}, {V(1, 0, 0)}, {0, 1}},
      {"a parameter missing", {P(0, 0, 0), P(1, 0, 0)}, {V(1, 0, 0), V(1, 0, 0)}, {0}},
      {"parameters repeated", {P(0, 0, 0), P(1, 0, 0)}, {V(1, 0, 0), V(1, 0, 0)}, {1, 1}},
      {"parameters decreasing", {P(0, 0, 0), P(1, 0, 0)}, {V(1, 0, 0), V(1, 0, 0)}, {1, 0}},
      {"a parameter not a number", {P(0, 0, 0), P(1, 0, 0)}, {V(1, 0, 0), V(1, 0, 0)}, {0, nan}},
      {"a point at infinity",
       {P(0, 0, 0), P(std::numeric_limits<double>::infinity(), 0, 0)},
       {V(1, 0, 0), V(1, 0, 0)},
       {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A quadratic defined before, which must stay as it is.
    KvGeNurbCurve3d curve(2, knots({0, 0, 0, 1, 1, 1}),
                          points({P(0, 0, 0), P(1, 1, 0), P(2, 0, 0)}), false);
    KvArray<P> ps;
    KvArray<V> ts;
    KvArray<double> us;
    for (const P& p : c.points)
      ps.append(p);
    for (const V& v : c.tangents)
      ts.append(v);
    for (double u : c.params)
      us.append(u);
    EXPECT_FALSE(curve.setFromPoints(ps, ts, us));
    EXPECT_EQ(curve.degree(), 2);
    EXPECT_EQ(curve.numControlPoints(), 3);
    expectNear(curve.evalPoint(0.5), P(1, 0.5, 0));
  }
}

// First and second derivatives at t from four samples on one side (step h > 0 looks forward,
// h < 0 backward): exact for a cubic, so within one span of a cubic spline only rounding is left.
void oneSidedDerivatives(const KvGeNurbCurve3d& curve, double t, double h, V& first, V& second) {
  const V f0 = curve.evalPoint(t).asVector(), f1 = curve.evalPoint(t + h).asVector(),
          f2 = curve.evalPoint(t + 2 * h).asVector(), f3 = curve.evalPoint(t + 3 * h).asVector();
  first = (f0 * -11 + f1 * 18 - f2 * 9 + f3 * 2) * (1 / (6 * h));
  second = (f0 * 2 - f1 * 5 + f2 * 4 - f3) * (1 / (h * h));
}

TEST(KvGeNurbCurve3d, PeriodicInterpolationClosesTheFitPointsSmoothly) {
  const KvArray<P> fit =
      points({P(0, 0, 0), P(2, 0, 0.5), P(3, 2, 0), P(1.5, 3.5, 1), P(-1, 2, 0), P(-1, 0.5, -0.5)});
  KvGeNurbCurve3d curve;
  curve.setFitData(fit, V(1, 0, 0), V(0, 1, 0), KvGeTolerance{0.0, 0.0});
  curve.interpolatePeriodic();
  ASSERT_EQ(curve.numFitPoints(), 7);
  EXPECT_TRUE(curve.isClosed());
  double period = 0.0;
  EXPECT_TRUE(curve.isPeriodic(period));
  // Chord parameters: each fit point at the length of the polygon up to it.
  std::vector<double> at{0.0};
  for (int32_t i = 1; i <= fit.length(); ++i)
    at.push_back(at.back() + fit[i % fit.length()].distanceTo(fit[i - 1]));
  KvGeParamInterval interval;
  curve.getInterval(interval);
  EXPECT_NEAR(interval.lowerBound, 0.0, 1e-12);
  EXPECT_NEAR(interval.upperBound, at.back(), 1e-12);
  for (int32_t i = 0; i < fit.length(); ++i) {
    SCOPED_TRACE(i);
    expectNear(curve.evalPoint(at[size_t(i)]), fit[i], 1e-9);
  }
  expectNear(curve.evalPoint(at.back()), fit[0], 1e-9);
  // The given end tangents are given up for a seam as smooth as the rest of the curve.
  V startFirst, startSecond, endFirst, endSecond;
  oneSidedDerivatives(curve, at.front(), 1e-2, startFirst, startSecond);
  oneSidedDerivatives(curve, at.back(), -1e-2, endFirst, endSecond);
  expectNear(startFirst, endFirst, 1e-7);
  expectNear(startSecond, endSecond, 1e-5);
  EXPECT_GT((startFirst - V(1, 0, 0)).length(), 1e-3);
  KvGeVector3d start, end;
  bool startDefined = true, endDefined = true;
  curve.getFitTangents(start, end, startDefined, endDefined);
  EXPECT_FALSE(startDefined);
  EXPECT_FALSE(endDefined);
}

TEST(KvGeNurbCurve3d, PeriodicDefinitionOfAnOpenControlPolygonWrapsIt) {
  KvGeNurbCurve3d curve(
      3, knots({0, 0, 0, 0, 1, 2, 3, 3, 3, 3}),
      points({P(0, 0, 0), P(4, 0, 0), P(5, 3, 1), P(2, 5, 0), P(-1, 4, 2), P(-2, 1, 0)}), false);
  ASSERT_FALSE(curve.isClosed());
  curve.makePeriodicDefinition();
  EXPECT_TRUE(curve.isClosed());
  KvGeParamInterval interval;
  curve.getInterval(interval);
  V startFirst, startSecond, endFirst, endSecond;
  oneSidedDerivatives(curve, interval.lowerBound, 1e-2, startFirst, startSecond);
  oneSidedDerivatives(curve, interval.upperBound, -1e-2, endFirst, endSecond);
  expectNear(startFirst, endFirst, 1e-7);
  expectNear(startSecond, endSecond, 1e-5);
  // A uniform cubic B-spline segment starts at (P(i) + 4 P(i+1) + P(i+2)) / 6; the wrapped
  // control polygon is P3, P4, P5, P0, ..., P5, so the curve starts on the segment of P3, P4, P5.
  const P p3(2, 5, 0), p4(-1, 4, 2), p5(-2, 1, 0);
  expectNear(
      curve.evalPoint(interval.lowerBound),
      P((p3.x + 4 * p4.x + p5.x) / 6, (p3.y + 4 * p4.y + p5.y) / 6, (p3.z + 4 * p4.z + p5.z) / 6),
      1e-12);
  // Already closed: nothing more happens.
  const P before = curve.evalPoint(interval.lowerBound + 0.5);
  curve.makePeriodicDefinition();
  expectNear(curve.evalPoint(interval.lowerBound + 0.5), before, 0.0);
}

TEST(KvGeNurbCurve3d, PeriodicInterpolationNeedsTwoDistinctFitPoints) {
  KvGeNurbCurve3d single;
  single.setFitData(points({P(1, 1, 1)}), V(0, 0, 0), V(0, 0, 0), KvGeTolerance{});
  single.interpolatePeriodic();
  EXPECT_EQ(single.numFitPoints(), 1);
  // Two points closed on themselves leave a zero span: a modelling failure, the curve kept.
  KvGeNurbCurve3d twice;
  twice.setFitData(points({P(0, 0, 0), P(0, 0, 0)}), V(0, 0, 0), V(0, 0, 0), KvGeTolerance{});
  EXPECT_EQ(twice.numFitPoints(), 1);
}

TEST(KvGeNurbCurve3d, FitDataDerivedFromAKinkedCubicRebuildsTheKinks) {
  // Two cubic Bezier pieces meeting at (3, 0, 0) at an angle, then a third after a second kink.
  const KvGeNurbCurve3d original(
      3, knots({0, 0, 0, 0, 1, 1, 1, 2.5, 2.5, 2.5, 3, 3, 3, 3}),
      points({P(0, 0, 0), P(1, 2, 0), P(2, 2, 1), P(3, 0, 0), P(4, -1, 2), P(5, 3, 0), P(6, 3, 1),
              P(7, 2, 0), P(8, 4, 0), P(9, 0, 0)}),
      false);
  const auto maxGap = [&](const KvGeNurbCurve3d& curve) {
    double worst = 0.0;
    for (int i = 0; i <= 1000; ++i) {
      const double t = 3.0 * i / 1000;
      worst = std::max(worst, curve.evalPoint(t).distanceTo(original.evalPoint(t)));
    }
    return worst;
  };
  // With the curve's own knots the fit data rebuilds every piece, kinks included.
  KvGeNurbCurve3d custom(original);
  ASSERT_TRUE(custom.buildFitData(KvGe::kCustomParameterization));
  ASSERT_TRUE(custom.setFitTolerance(KvGeTolerance{1e-10, 1e-10}));  // the definition goes
  EXPECT_LT(maxGap(custom), 1e-9);
  EXPECT_EQ(custom.numControlPoints(), original.numControlPoints());
  for (const double joint : {1.0, 2.5}) {
    SCOPED_TRACE(joint);
    V before, after, unused;
    oneSidedDerivatives(custom, joint, -1e-3, before, unused);
    oneSidedDerivatives(custom, joint, 1e-3, after, unused);
    EXPECT_GT((before - after).length(), 0.1);
  }
  // One smooth interpolation through the same fit points rounds the kinks off.
  KvGeNurbCurve3d chord(original);
  ASSERT_TRUE(chord.buildFitData(KvGe::kChord));
  ASSERT_TRUE(chord.setFitTolerance(KvGeTolerance{1e-10, 1e-10}));
  EXPECT_GT(maxGap(chord), 1e-3);
  // A quadratic's kink (a double knot) is a kink of its cubic form: rebuilt exactly, as a cubic.
  const KvGeNurbCurve3d quadratic(
      2, knots({0, 0, 0, 1, 1, 2, 2, 2}),
      points({P(0, 0, 0), P(1, 2, 0), P(2, 0, 1), P(3, 2, 0), P(4, 0, 0)}), false);
  KvGeNurbCurve3d raised(quadratic);
  ASSERT_TRUE(raised.buildFitData(KvGe::kCustomParameterization));
  EXPECT_EQ(raised.degree(), 2);  // deriving fit data leaves the definition as it was
  ASSERT_TRUE(raised.setFitTolerance(KvGeTolerance{1e-10, 1e-10}));
  EXPECT_EQ(raised.degree(), 3);
  for (int i = 0; i <= 200; ++i) {
    const double t = 2.0 * i / 200;
    EXPECT_LT(raised.evalPoint(t).distanceTo(quadratic.evalPoint(t)), 1e-9) << t;
  }
  // Above degree 3 the fit data comes from cubics within 1e-6 of each span: rebuilt from it under
  // the curve's own knots, the curve keeps its shape to that accuracy.
  const KvGeNurbCurve3d quintic(
      5, knots({0, 0, 0, 0, 0, 0, 1, 2, 2, 2, 2, 2, 2}),
      points({P(0, 0, 0), P(1, 3, 0), P(2, -1, 1), P(3, 2, 0), P(4, 0, 2), P(5, 3, 0), P(6, 0, 0)}),
      false);
  KvGeNurbCurve3d lowered(quintic);
  ASSERT_TRUE(lowered.buildFitData(KvGe::kCustomParameterization));
  EXPECT_EQ(lowered.degree(), 5);
  EXPECT_EQ(lowered.numControlPoints(), 7);
  ASSERT_TRUE(lowered.setFitTolerance(KvGeTolerance{1e-10, 1e-10}));
  EXPECT_EQ(lowered.degree(), 3);
  for (int i = 0; i <= 1000; ++i) {
    const double t = 2.0 * i / 1000;
    EXPECT_LT(lowered.evalPoint(t).distanceTo(quintic.evalPoint(t)), 2e-6) << t;
  }
  // An edit of the fit points gives the pieces up: the curve becomes one smooth interpolation.
  KvGeNurbCurve3d edited(original);
  ASSERT_TRUE(edited.buildFitData(KvGe::kCustomParameterization));
  KvGePoint3d first;
  edited.getFitPointAt(0, first);
  ASSERT_TRUE(edited.setFitPointAt(0, P(first.x, first.y, first.z + 0.5)));
  V before, after, unused;
  oneSidedDerivatives(edited, 1.0, -1e-3, before, unused);
  oneSidedDerivatives(edited, 1.0, 1e-3, after, unused);
  EXPECT_LT((before - after).length(), 1e-3);
}

// Cox-de Boor in homogeneous coordinates, straight from the definition: the oracle for what a
// normalised definition must still trace.
P deBoorPoint(int p, const std::vector<double>& u, const std::vector<P>& c,
              const std::vector<double>& w, double t) {
  const size_t n = c.size();
  std::vector<double> basis(u.size() - 1, 0.0);
  // The last non-empty span takes the domain's end.
  const double end = u[n];
  for (size_t i = 0; i + 1 < u.size(); ++i)
    if ((u[i] <= t && t < u[i + 1]) || (t == end && u[i] < end && u[i + 1] == end)) basis[i] = 1.0;
  for (int d = 1; d <= p; ++d)
    for (size_t i = 0; i + size_t(d) + 1 < u.size(); ++i) {
      const double l = u[i + size_t(d)] - u[i], r = u[i + size_t(d) + 1] - u[i + 1];
      basis[i] = (l > 0 ? (t - u[i]) / l * basis[i] : 0.0) +
                 (r > 0 ? (u[i + size_t(d) + 1] - t) / r * basis[i + 1] : 0.0);
    }
  double x = 0, y = 0, z = 0, h = 0;
  for (size_t i = 0; i < n; ++i) {
    const double b = basis[i] * (w.empty() ? 1.0 : w[i]);
    x += b * c[i].x;
    y += b * c[i].y;
    z += b * c[i].z;
    h += b;
  }
  return P(x / h, y / h, z / h);
}

KvArray<double> doubles(const std::vector<double>& v) {
  KvArray<double> a;
  for (double x : v)
    a.append(x);
  return a;
}

KvArray<P> pointArray(const std::vector<P>& v) {
  KvArray<P> a;
  for (const P& x : v)
    a.append(x);
  return a;
}

TEST(KvGeNurbCurve3d, DefinitionsAreNormalisedKeepingTheirShape) {
  struct Case {
    const char* name;
    int degree;
    std::vector<double> knots;
    std::vector<P> points;
    std::vector<double> weights;
    int expectedPoints;
    std::vector<double> expectedKnots;
  };
  const std::vector<P> five = {{0, 0, 0}, {1, 2, 0}, {2, -1, 1}, {3, 2, 0}, {4, 0, 2}};
  // Knot 1 repeats four times in a quadratic: point 3 shapes nothing, points 2 and 4 meet there.
  const std::vector<P> seven = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {9, 9, 9},
                                {2, 0, 0}, {3, 2, 1}, {4, 0, 0}};
  const std::vector<P> six = {{0, 0, 0}, {1, 3, 0}, {2, -1, 0}, {4, 2, 1}, {5, 0, 0}, {7, 1, 2}};
  const Case cases[] = {
      {"surplus front knot", 2, {0, 0, 0, 0, 1, 2, 2, 2}, five, {}, 4, {0, 0, 0, 1, 2, 2, 2}},
      {"surplus back knot", 2, {0, 0, 0, 1, 2, 2, 2, 2}, five, {}, 4, {0, 0, 0, 1, 2, 2, 2}},
      {"rational surplus ends",
       2,
       {-1, 0, 0, 0, 0, 1, 1, 1},
       five,
       {1, 2, 0.5, 3, 1},
       3,
       {0, 0, 0, 1, 1, 1}},
      {"surplus interior knot",
       2,
       {0, 0, 0, 1, 1, 1, 1, 2, 2, 2},
       seven,
       {},
       5,
       {0, 0, 0, 1, 1, 2, 2, 2}},
      {"unclamped uniform",
       3,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
       six,
       {},
       6,
       {3, 3, 3, 3, 4, 5, 6, 6, 6, 6}},
      {"unclamped rational",
       2,
       {0, 1, 2, 3, 4, 5, 6, 7},
       five,
       {1, 0.5, 2, 1, 1.5},
       5,
       {2, 2, 2, 3, 4, 5, 5, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KvGeNurbCurve3d curve(c.degree, KvGeKnotSequence(doubles(c.knots), 1e-9),
                                pointArray(c.points), doubles(c.weights), false);
    ASSERT_EQ(curve.numControlPoints(), c.expectedPoints);
    ASSERT_EQ(curve.numKnots(), int32_t(c.expectedKnots.size()));
    for (int i = 0; i < curve.numKnots(); ++i)
      EXPECT_NEAR(curve.knotAt(i), c.expectedKnots[size_t(i)], 1e-12) << i;
    const double a = c.knots[size_t(c.degree)], b = c.knots[c.points.size()];
    EXPECT_NEAR(curve.startParam(), a, 1e-12);
    EXPECT_NEAR(curve.endParam(), b, 1e-12);
    for (int i = 0; i <= 1000; ++i) {
      const double t = a + (b - a) * i / 1000.0;
      expectNear(curve.evalPoint(t), deBoorPoint(c.degree, c.knots, c.points, c.weights, t), 1e-9);
    }
  }
}

TEST(KvGeNurbCurve3d, ABreakBetweenDifferentPointsIsADiscontinuousCurve) {
  const std::vector<double> knots = {0, 0, 0, 1, 1, 1, 2, 2, 2};
  const std::vector<P> pts = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}, {3, 2, 0}, {4, 0, 0}};
  KvGeNurbCurve3d curve(2, KvGeKnotSequence(doubles({0, 0, 0, 1, 1, 1}), 1e-9),
                        pointArray({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}), KvArray<double>(), false);
  try {
    curve.set(2, pointArray(pts), KvGeKnotSequence(doubles(knots), 1e-9), KvArray<double>(), false);
    ADD_FAILURE() << "accepted";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eDiscontinuousCurve);
  }
  EXPECT_EQ(curve.numControlPoints(), 3);
  EXPECT_EQ(curve.numKnots(), 6);
  // Meeting there, the two pieces become one curve with a kink: one point and one knot fewer.
  std::vector<P> meeting = pts;
  meeting[3] = meeting[2];
  curve.set(2, pointArray(meeting), KvGeKnotSequence(doubles(knots), 1e-9), KvArray<double>(),
            false);
  EXPECT_EQ(curve.numControlPoints(), 5);
  EXPECT_EQ(curve.numKnots(), 8);
  for (int i = 0; i <= 1000; ++i) {
    const double t = 2.0 * i / 1000.0;
    expectNear(curve.evalPoint(t), deBoorPoint(2, knots, meeting, {}, t), 1e-9);
  }
}

TEST(KvGeNurbCurve3d, APeriodicDefinitionWhoseEndsDoNotMeetIsClosed) {
  const std::vector<double> knots = {0, 0, 0, 0, 1, 2, 2, 2, 2};
  const std::vector<P> pts = {{0, 0, 0}, {1, 2, 0}, {3, 3, 0}, {5, 1, 0}, {6, 0, 0}};
  const KvGeNurbCurve3d curve(3, KvGeKnotSequence(doubles(knots), 1e-9), pointArray(pts),
                              KvArray<double>(), true);
  double period = 0.0;
  EXPECT_TRUE(curve.isPeriodic(period));
  expectNear(curve.startPoint(), P(0, 0, 0));
  expectNear(curve.endPoint(), P(0, 0, 0), 1e-9);
  // The part given stays where it was; the closing part runs back to the start.
  EXPECT_NEAR(curve.startParam(), 0.0, 1e-12);
  EXPECT_GT(curve.endParam(), 2.0);
  for (int i = 0; i <= 1000; ++i) {
    const double t = 2.0 * i / 1000.0;
    expectNear(curve.evalPoint(t), deBoorPoint(3, knots, pts, {}, t), 1e-9);
  }
  // One cubic span as long as the distance between the ends leads back to the start.
  EXPECT_EQ(curve.numControlPoints(), 8);
  expectNear(curve.controlPointAt(7), P(0, 0, 0));
  EXPECT_NEAR(curve.endParam(), 8.0, 1e-12);
}

TEST(KvGeNurbCurve3d, AStoredDefinitionIsKeptAsWritten) {
  // Restoring a spline recomputes nothing, unclamped knots and a surplus knot included.
  const std::vector<double> knots = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  const std::vector<P> pts = {{0, 0, 0}, {1, 3, 0}, {2, -1, 0}, {4, 2, 1}, {5, 0, 0}, {7, 1, 2}};
  KvGeNurbCurve3d curve;
  curve.setDefinitionAndFitData(3, pointArray(pts), KvGeKnotSequence(doubles(knots), 1e-9),
                                KvArray<double>(), KvArray<P>(), V(), V(), false, false, false,
                                KvGeTolerance{1e-10, 1e-10});
  ASSERT_EQ(curve.numKnots(), int32_t(knots.size()));
  for (int i = 0; i < curve.numKnots(); ++i)
    EXPECT_EQ(curve.knotAt(i), knots[size_t(i)]);
  ASSERT_EQ(curve.numControlPoints(), int32_t(pts.size()));
  for (int i = 0; i < curve.numControlPoints(); ++i)
    expectNear(curve.controlPointAt(i), pts[size_t(i)], 0.0);
  for (int i = 0; i <= 100; ++i) {
    const double t = 3.0 + 3.0 * i / 100.0;
    expectNear(curve.evalPoint(t), deBoorPoint(3, knots, pts, {}, t), 1e-9);
  }
}

double distanceToCurve(const KvGeNurbCurve3d& curve, const P& q) {
  const double a = curve.startParam(), b = curve.endParam();
  double best = 1e300, bestT = a;
  for (int i = 0; i <= 4000; ++i) {
    const double t = a + (b - a) * i / 4000.0;
    const double d = curve.evalPoint(t).distanceTo(q);
    if (d < best) best = d, bestT = t;
  }
  // Golden-section refinement around the best sample.
  double lo = std::max(a, bestT - (b - a) / 4000.0), hi = std::min(b, bestT + (b - a) / 4000.0);
  for (int i = 0; i < 100; ++i) {
    const double m1 = lo + (hi - lo) * 0.382, m2 = lo + (hi - lo) * 0.618;
    if (curve.evalPoint(m1).distanceTo(q) < curve.evalPoint(m2).distanceTo(q))
      hi = m2;
    else
      lo = m1;
  }
  return std::min(best, curve.evalPoint(0.5 * (lo + hi)).distanceTo(q));
}

TEST(KvGeNurbCurve3d, AFitToleranceLetsTheCurveMissItsPointsByThatMuchAtMost) {
  const KvArray<P> zigzag =
      points({{0, 0, 0}, {1, 1, 0}, {2, -1, 0}, {3, 1, 0.5}, {4, -1, 0}, {5, 1, 0}, {6, 0, 0}});
  for (const double tolerance : {0.0, 0.05, 0.3, 5.0}) {
    SCOPED_TRACE(tolerance);
    KvGeNurbCurve3d curve;
    curve.setFitData(zigzag, V(), V(), KvGeTolerance{tolerance, tolerance});
    double farthest = 0.0;
    for (int i = 0; i < zigzag.length(); ++i) {
      const double d = distanceToCurve(curve, zigzag[i]);
      EXPECT_LE(d, tolerance + 1e-9) << i;
      farthest = std::max(farthest, d);
    }
    if (tolerance == 0.0)
      EXPECT_LT(farthest, 1e-9);
    else
      // Every inner point lies far from one cubic between the ends, so the curve gives way.
      EXPECT_GT(farthest, 0.5 * std::min(tolerance, 1.0));
    expectNear(curve.startPoint(), zigzag.first());
    expectNear(curve.endPoint(), zigzag.last());
    // The fit points themselves are kept as given.
    ASSERT_EQ(curve.numFitPoints(), zigzag.length());
    for (int i = 0; i < zigzag.length(); ++i) {
      P q;
      ASSERT_TRUE(curve.getFitPointAt(i, q));
      expectNear(q, zigzag[i], 0.0);
    }
  }
}

}  // namespace

}  // namespace kvgenurbcurve3dtest
