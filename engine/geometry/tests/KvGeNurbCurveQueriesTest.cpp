#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <string>

#include "KvError.h"
#include "KvGeBoundBlock3d.h"
#include "KvGeCurveSampling.h"
#include "KvGeEllipArc3d.h"
#include "KvGeExtents2d.h"
#include "KvGeExtents3d.h"
#include "KvGeKnotSequence.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbCurve3dImpl.h"
#include "KvGeNurbTestSupport.h"
#include "KvGeParamBoxRoutines.h"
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

// A closed cubic in Hermite form (every inner knot double), as interpolated parameter curves
// come: n spans around an ellipse with a ripple on it, lifted by lift * sin along z.
KvGeNurbCurve3d hermiteLoop(int32_t n, double lift) {
  const auto at = [lift](double t, V* d) {
    const double a = 2.0 * std::numbers::pi * t, r = 1.0 + 0.1 * std::sin(7.0 * a);
    const double dr = 0.7 * std::numbers::pi * 2.0 * std::cos(7.0 * a);
    const double w = 2.0 * std::numbers::pi;
    if (d)
      *d = V(dr * 3.0 * std::cos(a) - r * 3.0 * w * std::sin(a),
             dr * std::sin(a) + r * w * std::cos(a), lift * w * std::cos(a));
    return P(0.5 + r * 3.0 * std::cos(a), -0.25 + r * std::sin(a), lift * std::sin(a));
  };
  // The interpolator's form: the samples' points and tangents give the control points beside
  // each double knot, the knots themselves no control point.
  KvArray<P> onLoop;
  KvArray<V> tangents;
  for (int32_t i = 0; i <= n; ++i) {
    V d;
    onLoop.append(at(double(i) / n, &d));
    tangents.append(d);
  }
  const double third = 1.0 / (3.0 * n);
  KvArray<double> values{0, 0, 0, 0};
  KvArray<P> points{onLoop[0]};
  for (int32_t j = 1; j <= n; ++j) {
    if (j < n) {
      values.append(double(j) / n);
      values.append(double(j) / n);
    }
    points.append(onLoop[j - 1] + tangents[j - 1] * third);
    points.append(onLoop[j] - tangents[j] * third);
  }
  points.append(onLoop[n]);
  for (int k = 0; k < 4; ++k) values.append(1);
  return KvGeNurbCurve3d(3, KvGeKnotSequence(values.length(), values.data(), 1e-9), points, {});
}

bool sameBits(const KvGeExtents3d& a, const KvGeExtents3d& b) {
  const double x[6] = {a.minPoint.x, a.minPoint.y, a.minPoint.z,
                       a.maxPoint.x, a.maxPoint.y, a.maxPoint.z};
  const double y[6] = {b.minPoint.x, b.minPoint.y, b.minPoint.z,
                       b.maxPoint.x, b.maxPoint.y, b.maxPoint.z};
  return std::memcmp(x, y, sizeof x) == 0;
}

// The box of the control points.
KvGeExtents3d boxOf(const KvGeNurbCurve3d& curve) {
  KvGeExtents3d box;
  for (int32_t i = 0; i < curve.numControlPoints(); ++i) box.include(curve.controlPointAt(i));
  return box;
}

TEST(KvGeNurbCurveQueries, ExtentsAreTheControlBoxOfThePartOverTheRange) {
  // The control polygon encloses the curve: its box, not the curve's own, over the part the
  // range names, cut out at the range's ends. The split pieces give the expected control points
  // by another route.
  for (const KvGeNurbCurve3d& curve : {wave(), rationalWave()}) {
    KvGeCurve3d *before = nullptr, *after = nullptr;
    curve.getSplitCurves(1.0, before, after);
    ASSERT_TRUE(before && after);
    const KvGeExtents3d first = boxOf(static_cast<const KvGeNurbCurve3d&>(*before));
    const KvGeExtents3d second = boxOf(static_cast<const KvGeNurbCurve3d&>(*after));
    delete before;
    delete after;
    const KvGeMatrix3d shifted = KvGeMatrix3d::translationMatrix(V(10, -1, 2));
    KvGeExtents3d inFrame = boxOf(curve);
    inFrame.minPoint = inFrame.minPoint - V(10, -1, 2);
    inFrame.maxPoint = inFrame.maxPoint - V(10, -1, 2);
    const struct {
      const char* what;
      const KvGeParamInterval* range;
      const KvGeMatrix3d* matrix;
      KvGeExtents3d expected;
    } cases[] = {
        {"no range", nullptr, nullptr, boxOf(curve)},
        {"an unbounded range", new KvGeParamInterval(), nullptr, boxOf(curve)},
        {"a range beyond both ends", new KvGeParamInterval(-5.0, 7.0), nullptr, boxOf(curve)},
        {"the first span", new KvGeParamInterval(0.0, 1.0), nullptr, first},
        {"the second span, reaching past the end", new KvGeParamInterval(1.0, 2.5), nullptr,
         second},
        {"in a frame", nullptr, &shifted, inFrame},
    };
    for (const auto& c : cases) {
      const KvGeExtents3d box = curve.calcExtents(c.range, c.matrix);
      SCOPED_TRACE(c.what);
      expectNear(box.minPoint, c.expected.minPoint);
      expectNear(box.maxPoint, c.expected.maxPoint);
      delete c.range;
    }
    // Not the curve's own box: the wave stays below its control points' top.
    EXPECT_EQ(curve.calcExtents().maxPoint.y, 3.0);
    EXPECT_LT(curve.evalPoint(1.5).y, 3.0);
    // A range narrower than five knot tolerances is widened to that length round its middle.
    const double e = curve.knots().tolerance();
    const KvGeParamInterval narrow(0.5, 0.5 + 0.1 * e);
    const KvGeExtents3d tiny = curve.calcExtents(&narrow);
    const P at = curve.evalPoint(0.5 + 0.05 * e);
    for (int32_t k = 0; k < 3; ++k) {
      EXPECT_LE(tiny.minPoint[k], at[k] + 1e-15);
      EXPECT_GE(tiny.maxPoint[k], at[k] - 1e-15);
    }
    EXPECT_LT((tiny.maxPoint - tiny.minPoint).length(), 1e3 * e);
    EXPECT_GT((tiny.maxPoint - tiny.minPoint).length(), 0.0);
  }
  // A plane curve answers its carrier's box, dropped into the plane.
  KvArray<KvGePoint2d> flat;
  for (const P& p : kWave) flat.append(KvGePoint2d(p.x, p.y));
  const KvGeNurbCurve2d image(3, knots({0, 0, 0, 0, 1, 2, 2, 2, 2}), flat);
  KvGeExtents2d box;
  image.calcExtents(box);
  EXPECT_EQ(box.minPoint, KvGePoint2d(0, -1));
  EXPECT_EQ(box.maxPoint, KvGePoint2d(6, 3));
}

TEST(KvGeNurbCurveQueries, TightExtentsAreTheBoxOfTheSamplesBitForBit) {
  // The curve's own box, which a caller that measures by it asks for beside the control box,
  // leaves out stretches well inside the box of the samples; the samples' own box over the same
  // range, at the same deviation, is what it must come to.
  const KvArray<P> throughOrigin{P(0, 0, 0), P(-1, 2, 0), P(2, 3, -1), P(3, -2, 0), P(0, 0, 0)};
  const struct {
    const char* what;
    KvGeNurbCurve3d curve;
  } curves[] = {
      {"flat loop of 300 spans", hermiteLoop(300, 0.0)},
      {"lifted loop of 40 spans", hermiteLoop(40, 0.3)},
      {"wave", wave()},
      {"loop with corners at the origin",
       KvGeNurbCurve3d(3, knots({0, 0, 0, 0, 1, 2, 2, 2, 2}), throughOrigin, {})},
  };
  for (const auto& c : curves) {
    KvGeParamInterval own;
    c.curve.getInterval(own);
    const double a = own.lowerBound, b = own.upperBound;
    for (const KvGeParamInterval& range :
         {own, KvGeParamInterval(a + 0.1 * (b - a), a + 0.8 * (b - a)),
          KvGeParamInterval(a + 0.5 * (b - a), b), KvGeParamInterval(a - 0.2, b + 0.2)}) {
      KvArray<P> samples;
      KvGeParamInterval over;
      ASSERT_TRUE(range.overlapWith(own, over));
      c.curve.getSamplePoints(over.lowerBound, over.upperBound, 1e-5, samples);
      KvGeExtents3d expected;
      for (const P& p : samples) expected.include(p);
      EXPECT_TRUE(sameBits(kvgeCurve3dTightExtents(c.curve, &range), expected))
          << c.what << " over " << range.lowerBound << " .. " << range.upperBound;
    }
  }
  // A parameter curve's own box comes through the same sampling, and lies within its control box.
  const KvGeNurbCurve3d loop = hermiteLoop(300, 0.0);
  KvArray<KvGePoint2d> flat;
  for (int32_t i = 0; i < loop.numControlPoints(); ++i)
    flat.append(KvGePoint2d(loop.controlPointAt(i).x, loop.controlPointAt(i).y));
  const KvGeNurbCurve2d image(3, loop.knots(), flat);
  KvArray<KvGePoint2d> samples;
  image.samplePointsBetween(0.0, 1.0, 1e-5, samples, nullptr);
  KvGeExtents2d expected;
  for (const KvGePoint2d& p : samples) expected.include(p);
  const KvGeExtents2d own = kvgeCurve2dTightExtents(image, nullptr);
  EXPECT_EQ(std::memcmp(&own, &expected, sizeof own), 0);
  KvGeExtents2d control;
  image.calcExtents(control);
  EXPECT_LT(control.minPoint.x, own.minPoint.x);
  EXPECT_GT(control.maxPoint.y, own.maxPoint.y);
  // Other kinds answer their extents.
  const KvGeEllipArc3d ellipse(P(1, 2, 3), V(1, 0, 0), V(0, 1, 0), 2.0, 1.0, 0.3, 2.0);
  const KvGeExtents3d exact = ellipse.calcExtents();
  EXPECT_TRUE(sameBits(kvgeCurve3dTightExtents(ellipse, nullptr), exact));
}

TEST(KvGeNurbCurveQueries, FinestSamplingKeepsOrdinaryCurvesAndBoundsHairpins) {
  // A chord walk asks for the point tolerance, 1e-10, which the curve raises to a hundred
  // millionth of its control box. Curves that flatten there keep every chord within it; a fit
  // through a hundred and fifty hairpins, as a leader's path may be, needs more pieces than the
  // sampler's tests allow and stops at that count.
  KvArray<P> around;
  for (int i = 0; i <= 12; ++i)
    around.append(
        P(100 * std::cos(i * std::numbers::pi / 6), 100 * std::sin(i * std::numbers::pi / 6), 0));
  KvGeNurbCurve3d circle;
  circle.setFitData(around, V(0, 1, 0), V(0, 1, 0), kvgeDefaultTolerance);
  KvArray<P> corners;
  for (int i = 0; i < 153; ++i)
    corners.append(i % 2 ? P(1, 0, 1) : P(0, 1, 0));
  const V along = V(1, -1, 1) * (1.0 / std::sqrt(3.0));
  KvGeNurbCurve3d hairpins;
  hairpins.setFitData(corners, along, along, kvgeDefaultTolerance);
  const struct {
    const char* what;
    KvGeNurbCurve3d curve;
    bool flattens;
  } cases[] = {
      {"circle through 13 points", circle, true},
      {"loop of 300 spans", hermiteLoop(300, 0.0), true},
      {"wave", wave(), true},
      {"153 hairpins", hairpins, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvArray<P> points;
    KvArray<double> params;
    c.curve.getSamplePoints(c.curve.startParam(), c.curve.endParam(), 1e-10, points, &params);
    ASSERT_EQ(points.length(), params.length());
    EXPECT_LE(points.length(), kvge_detail::kMaxSampleTests + 2);
    for (int32_t i = 1; i < params.length(); ++i)
      ASSERT_LT(params[i - 1], params[i]);
    if (!c.flattens) continue;
    const KvGeExtents3d box = boxOf(c.curve);
    const V side = box.maxPoint - box.minPoint;
    const double deviation = std::max({side.x, side.y, side.z}) * 1e-8;
    double worst = 0.0;
    for (int32_t i = 1; i < points.length(); ++i)
      for (int k = 1; k < 8; ++k) {
        const double t = params[i - 1] + (params[i] - params[i - 1]) * k / 8;
        worst = std::max(worst, distanceToSegment(c.curve.evalPoint(t), points[i - 1], points[i]));
      }
    EXPECT_LE(worst, deviation);
  }
}

}  // namespace

}  // namespace kvgenurbcurvequeriestest
