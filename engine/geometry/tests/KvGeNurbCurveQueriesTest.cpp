#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>

#include "KvError.h"
#include "KvGeBoundBlock3d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbCurve3dImpl.h"
#include "KvGeNurbTestSupport.h"
#include "KvGePlane.h"
#include "KvGePosition3d.h"
#include "KvTestSupport.h"

namespace kvgenurbcurvequeriestest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using kvgenurbtest::knots;

// A planar cubic with two spans and a rational version of it.
const KvArray<P> kWave{P(0, 0, 0), P(1, 2, 0), P(3, -1, 1), P(4, 3, 0), P(6, 0, 0)};
KvGeNurbCurve3d wave() { return KvGeNurbCurve3d(3, knots({0, 0, 0, 0, 1, 2, 2, 2, 2}), kWave, {}); }
KvGeNurbCurve3d rationalWave() {
  return KvGeNurbCurve3d(3, knots({0, 0, 0, 0, 1, 2, 2, 2, 2}), kWave, {1, 3, 0.5, 2, 1});
}

void expectNear(const P& a, const P& b, double tol = 1e-12) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// The polyline length of n + 1 even samples: an oracle from points only.
double denseLength(const KvGeCurve3d& curve, double from, double to, int n = 200000) {
  double sum = 0.0;
  P previous = curve.evalPoint(from);
  for (int i = 1; i <= n; ++i) {
    const P p = curve.evalPoint(from + (to - from) * i / n);
    sum += p.distanceTo(previous);
    previous = p;
  }
  return sum;
}

// Distance of p from the segment a-b.
double distanceToSegment(const P& p, const P& a, const P& b) {
  const V ab = b - a;
  const double len2 = ab.lengthSqrd();
  double s = len2 > 0 ? (p - a).dotProduct(ab) / len2 : 0.0;
  s = std::clamp(s, 0.0, 1.0);
  return p.distanceTo(a + ab * s);
}

// The largest distance of the curve from the chords of its samples, by 200 points per chord.
double worstChordDeviation(const KvGeCurve3d& curve, const KvArray<P>& points,
                           const KvArray<double>& params) {
  double worst = 0.0;
  for (int32_t i = 1; i < points.length(); ++i)
    for (int k = 1; k < 200; ++k) {
      const double t = params[i - 1] + (params[i] - params[i - 1]) * k / 200;
      worst = std::max(worst, distanceToSegment(curve.evalPoint(t), points[i - 1], points[i]));
    }
  return worst;
}

TEST(KvGeNurbCurveQueries, RefusedDefinitionsLeaveTheCurveAsItWas) {
  struct Case {
    const char* what;
    int32_t degree;
    KvGeKnotSequence knots;
    KvArray<P> points;
    KvArray<double> weights;
    bool periodic;
  };
  const KvArray<P> four{P(0, 0, 0), P(1, 1, 0), P(2, 0, 0), P(3, 1, 0)};
  const KvGeKnotSequence good = knots({0, 0, 0, 0, 1, 1, 1, 1});
  const Case cases[] = {
      {"degree -1", -1, good, four, {}, false},
      {"degree 0", 0, knots({0, 1, 2, 3}), four, {}, false},
      {"degree 101", 101, good, four, {}, false},
      {"too few points for the degree", 4, knots({0, 0, 0, 0, 0, 1, 1, 1, 1}), four, {}, false},
      {"knot count", 3, knots({0, 0, 0, 1, 1, 1}), four, {}, false},
      {"decreasing knots", 3, knots({0, 0, 0, 0, 1, 0.5, 1, 1}), four, {}, false},
      {"NaN knot", 3, knots({0, 0, 0, 0, kNaN, 1, 1, 1}), four, {}, false},
      {"infinite knot", 3, knots({0, 0, 0, 0, 1, 1, 1, kInf}), four, {}, false},
      {"weight count", 3, good, four, {1, 1}, false},
      {"zero weight", 3, good, four, {1, 0, 1, 1}, false},
      {"negative weight", 3, good, four, {1, -2, 1, 1}, false},
      {"NaN weight", 3, good, four, {1, kNaN, 1, 1}, false},
      {"infinite point", 3, good, {P(0, 0, 0), P(kInf, 1, 0), P(2, 0, 0), P(3, 1, 0)}, {}, false},
      {"knots without points", 3, good, {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvGeNurbCurve3d curve = rationalWave();
    const KvGeNurbCurve3d before = rationalWave();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(errorRaisedBy([&] { curve.set(c.degree, c.points, c.knots, c.weights, c.periodic); }),
              eInvalidInput);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_TRUE(curve.isEqualTo(before));
    EXPECT_EQ(curve.degree(), 3);
    EXPECT_EQ(curve.numControlPoints(), 5);
    EXPECT_EQ(curve.evalPoint(0.7), before.evalPoint(0.7));
  }
}

TEST(KvGeNurbCurveQueries, BadParametersAreRefusedQuickly) {
  const KvGeNurbCurve3d curve = wave();
  for (double t : {kNaN, kInf, -kInf}) {
    const auto start = std::chrono::steady_clock::now();
    KvArray<P> points;
    EXPECT_EQ(errorRaisedBy([&] { curve.getSamplePoints(0.0, t, 1e-3, points); }), eInvalidInput)
        << t;
    EXPECT_EQ(errorRaisedBy([&] { curve.length(t, 1.0); }), eInvalidInput) << t;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  }
  // A parameter far outside an open curve is clamped to its end.
  const P end = curve.evalPoint(2.0);
  EXPECT_EQ(curve.evalPoint(1e300), end);
  EXPECT_EQ(curve.evalPoint(-1e300), curve.evalPoint(0.0));
  KvArray<P> points;
  curve.getSamplePoints(0.0, 1e300, 1e-3, points);
  EXPECT_LT(points.length(), 100000);
  EXPECT_EQ(points.last(), end);
}

TEST(KvGeNurbCurveQueries, DeferredChecksRunAtTheNextEvaluation) {
  KvGeNurbCurve3d curve = wave();
  // The knot is stored as given; the curve refuses to evaluate until it is put right.
  curve.setKnotAt(4, 5.0);
  EXPECT_EQ(curve.knotAt(4), 5.0);
  EXPECT_NE(errorRaisedBy([&] { curve.evalPoint(0.5); }), eOk);
  curve.setKnotAt(4, 1.0);
  EXPECT_EQ(errorRaisedBy([&] { curve.evalPoint(0.5); }), eOk);
  EXPECT_EQ(curve.evalPoint(0.5), wave().evalPoint(0.5));
}

TEST(KvGeNurbCurveQueries, LengthAgreesWithDenseSampling) {
  for (const KvGeNurbCurve3d& curve : {wave(), rationalWave()}) {
    for (auto [from, to] : {std::pair{0.0, 2.0}, std::pair{0.3, 1.7}, std::pair{1.2, 0.1}}) {
      const double expected = denseLength(curve, std::min(from, to), std::max(from, to));
      // The integration promises a relative error of 1e-6, its finest tolerance.
      EXPECT_NEAR(curve.length(from, to), expected, 1e-6 * expected) << from << " " << to;
    }
  }
  // A straight cubic has constant length at any tolerance: the first level of the integration
  // has no estimate to compare with and must not be taken as the answer.
  const KvGeNurbCurve3d line(3, knots({0, 0, 0, 0, 1, 1, 1, 1}),
                             {P(0, 0, 0), P(1, 0, 0), P(2, 0, 0), P(3, 0, 0)}, {});
  for (double tol : {1e-10, 1e-3, 0.1}) {
    EXPECT_NEAR(line.length(0.0, 1.0, KvGeTolerance{tol, tol}), 3.0, 1e-12) << tol;
  }
}

TEST(KvGeNurbCurveQueries, SampleChordsStayWithinTheirTolerance) {
  for (const KvGeNurbCurve3d& curve : {wave(), rationalWave()}) {
    for (double eps : {0.1, 1e-2, 1e-4}) {
      KvArray<P> points;
      KvArray<double> params;
      curve.getSamplePoints(0.0, 2.0, eps, points, &params);
      ASSERT_EQ(points.length(), params.length());
      EXPECT_EQ(params.first(), 0.0);
      EXPECT_EQ(params.last(), 2.0);
      for (int32_t i = 1; i < params.length(); ++i)
        EXPECT_LT(params[i - 1], params[i]);
      EXPECT_LE(worstChordDeviation(curve, points, params), eps) << eps;
    }
  }
  // approxEps 0 reads as a thousandth of the control polygon: the wave's is 6 wide.
  KvArray<P> coarse, fine;
  KvArray<double> params;
  wave().getSamplePoints(0.0, 2.0, 0.0, coarse, &params);
  EXPECT_LE(worstChordDeviation(wave(), coarse, params), 6e-3);
  wave().getSamplePoints(0.0, 2.0, 1e-6, fine);
  EXPECT_LT(coarse.length(), fine.length());
  // A negative value is taken as it stands.
  KvArray<P> given;
  KvArray<double> givenParams;
  wave().getSamplePoints(0.0, 2.0, -0.5, given, &givenParams);
  EXPECT_LE(worstChordDeviation(wave(), given, givenParams), 0.5);
  EXPECT_LT(given.length(), coarse.length());

  // Control points that all coincide give the two ends.
  const KvGeNurbCurve3d dot(2, knots({0, 0, 0, 1, 1, 1}), {P(1, 2, 3), P(1, 2, 3), P(1, 2, 3)}, {});
  KvArray<P> two;
  dot.getSamplePoints(0.0, 1.0, 0.0, two);
  ASSERT_EQ(two.length(), 2);
  EXPECT_EQ(two[0], P(1, 2, 3));
}

TEST(KvGeNurbCurveQueries, FarFromTheOriginSamplesAsNearIt) {
  const V far(3e6, -4e6, 1e6);
  KvArray<P> moved;
  for (const P& p : kWave)
    moved.append(p + far);
  const KvGeNurbCurve3d there(3, knots({0, 0, 0, 0, 1, 2, 2, 2, 2}), moved, {});
  KvArray<P> near, away;
  KvArray<double> nearParams, awayParams;
  wave().getSamplePoints(0.0, 2.0, 1e-3, near, &nearParams);
  there.getSamplePoints(0.0, 2.0, 1e-3, away, &awayParams);
  ASSERT_EQ(near.length(), away.length());
  for (int32_t i = 0; i < near.length(); ++i) {
    EXPECT_EQ(nearParams[i], awayParams[i]);
    EXPECT_NEAR(away[i].distanceTo(near[i] + far), 0.0, 1e-8);
  }
}

TEST(KvGeNurbCurveQueries, BoundingBlockNeedsABoundedRange) {
  const KvGeNurbCurve3d curve = wave();
  KvGeBoundBlock3d block;
  KvGeParamInterval halfOpen(0.0, 1.0);
  halfOpen.boundedAbove = false;
  try {
    curve.boundingBlock(block, halfOpen);
    ADD_FAILURE() << "accepted";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInfinite);
  }
  curve.boundingBlock(block, KvGeParamInterval(0.5, 1.5));
  // The block holds the piece and is no larger than its sampled box by more than the tolerance.
  KvGeExtents3d box;
  for (int i = 0; i <= 20000; ++i) {
    const P p = curve.evalPoint(0.5 + i / 20000.0);
    box.include(p);
    EXPECT_TRUE(block.containsPoint(p, KvGeTolerance{1e-10, 1e-6})) << i;
  }
  EXPECT_NEAR(block.lowerCorner().x, box.minPoint.x, 1e-6);
  EXPECT_NEAR(block.upperCorner().y, box.maxPoint.y, 1e-6);
}

TEST(KvGeNurbCurveQueries, EllipseFormLiesOnTheEllipse) {
  struct Case {
    double major, minor, start, end;
  };
  const double pi = std::numbers::pi;
  for (const Case& c : {Case{3, 1, 0, 2 * pi}, Case{2, 2, 0.3, 2.0}, Case{5, 0.5, -1, 3.5}}) {
    SCOPED_TRACE(c.start);
    const P centre(1, -2, 0.5);
    const KvGeEllipArc3d ellipse(centre, V(1, 0, 0), V(0, 1, 0), c.major, c.minor, c.start, c.end);
    KvGeNurbCurve3d curve = wave();
    curve.setFromEllipse(ellipse);
    EXPECT_TRUE(curve.isRational());
    EXPECT_EQ(curve.startParam(), c.start);
    EXPECT_EQ(curve.endParam(), c.end);
    expectNear(curve.evalPoint(c.start), ellipse.evalPoint(c.start));
    expectNear(curve.evalPoint(c.end), ellipse.evalPoint(c.end));
    for (int i = 0; i <= 400; ++i) {
      const P p = curve.evalPoint(c.start + (c.end - c.start) * i / 400);
      const double x = (p.x - centre.x) / c.major, y = (p.y - centre.y) / c.minor;
      EXPECT_NEAR(x * x + y * y, 1.0, 1e-12) << i;
      EXPECT_NEAR(p.z, centre.z, 1e-12);
    }
  }
  KvGeNurbCurve3d curve = wave();
  const KvGeEllipArc3d empty(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 2, 1, 1.0, 1.0);
  EXPECT_EQ(errorRaisedBy([&] { curve.setFromEllipse(empty); }), eInvalidInput);
  EXPECT_TRUE(curve.isEqualTo(wave()));
}

TEST(KvGeNurbCurveQueries, ACollapsedControlPolygonIsAPositionAtItsFirstPoint) {
  const double knotValues[] = {0, 0, 0, 1, 1, 1};
  struct Case {
    double spread;  // how far the second and third control points lie from the first
    bool degenerate;
  };
  for (const Case& c : {Case{0.0, true}, Case{4e-11, true}, Case{2e-10, false}, Case{1.0, false}}) {
    SCOPED_TRACE(c.spread);
    const P first(1, -2, 3);
    const P points[] = {first, first + V(c.spread, 0, 0), first + V(0, 0, c.spread)};
    const KvGeNurbCurve3d curve(2, 6, knotValues, 3, points, nullptr, false);
    KvGeEntity3d* entity = reinterpret_cast<KvGeEntity3d*>(uintptr_t(1));
    EXPECT_EQ(curve.isDegenerate(entity, KvGeTolerance{1e-10, 1e-10}), c.degenerate);
    std::unique_ptr<KvGeEntity3d> owned(entity);
    if (!c.degenerate) {
      EXPECT_EQ(entity, nullptr);
      continue;
    }
    ASSERT_NE(entity, nullptr);
    ASSERT_EQ(entity->kind(), kPosition3d);
    const P at = static_cast<const KvGePosition3d*>(entity)->point3d();
    EXPECT_EQ(at.x, first.x);
    EXPECT_EQ(at.y, first.y);
    EXPECT_EQ(at.z, first.z);
  }
  const KvGeNurbCurve3d empty;
  KvGeEntity3d* none = reinterpret_cast<KvGeEntity3d*>(uintptr_t(1));
  EXPECT_TRUE(empty.isDegenerate(none));
  EXPECT_EQ(none, nullptr);
}

TEST(KvGeNurbCurveQueries, PlanarWhenTheControlPointsShareAPlane) {
  const double knotValues[] = {0, 0, 0, 0, 1, 1, 1, 1};
  // Four points on the plane x + y + z = 3, then one lifted off it by 1e-3.
  const P onPlane[] = {P(3, 0, 0), P(0, 3, 0), P(0, 0, 3), P(1, 1, 1)};
  const KvGeNurbCurve3d flat(3, 8, knotValues, 4, onPlane, nullptr, false);
  KvGePlane plane;
  ASSERT_TRUE(flat.isPlanar(plane));
  for (const P& p : onPlane)
    EXPECT_TRUE(plane.isOn(p));
  EXPECT_NEAR(std::fabs(plane.unitNormal().dotProduct(V(1, 1, 1).unitCopy())), 1.0, 1e-12);
  const P twisted[] = {P(3, 0, 0), P(0, 3, 0), P(0, 0, 3), P(1, 1, 1.001)};
  const KvGeNurbCurve3d bent(3, 8, knotValues, 4, twisted, nullptr, false);
  EXPECT_FALSE(bent.isPlanar(plane));
  EXPECT_TRUE(bent.isPlanar(plane, KvGeTolerance{1e-2, 1e-2}));
  // The curve a 2D curve carries is planar whatever its points say.
  KvGeNurbCurve3dImpl carried(2);
  carried.set(3, KvGeKnotSequence(KvArray<double>({0, 0, 0, 0, 1, 1, 1, 1}), 1e-9),
              KvArray<P>({twisted[0], twisted[1], twisted[2], twisted[3]}), KvArray<double>(),
              false, true);
  EXPECT_TRUE(carried.isPlanar(plane, kvgeDefaultTolerance));
  KvGeNurbCurve3dImpl spatial(carried);
  spatial.setDimension(3);
  EXPECT_FALSE(spatial.isPlanar(plane, kvgeDefaultTolerance));
}

}  // namespace

}  // namespace kvgenurbcurvequeriestest
