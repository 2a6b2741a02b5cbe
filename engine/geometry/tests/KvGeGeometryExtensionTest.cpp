#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <random>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurveTestSupport.h"
#include "KvGeCylinder.h"
#include "KvGeGeometryExtension.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeRevolvedSurface.h"
#include "KvGeNurbTestSupport.h"

namespace kvgegeometryextensiontest {

namespace {

using kvgecurvetest::errorRaisedBy;
using kvgenurbtest::knots;
using P = KvGePoint3d;
using P2 = KvGePoint2d;
using V = KvGeVector3d;

KvGeRange rangeOf(const KvGeParamInterval& i) {
  return KvGeRange{i.boundedBelow ? i.lowerBound : -1e100, i.boundedAbove ? i.upperBound : 1e100};
}

// The extended curve agrees with the original at every one of 200 parameters of the old range
// and covers the target.
void expectSameOnOldRange(const KvGeCurve3d& original, const KvGeCurve3d& extended,
                          const KvGeRange& target, double tol) {
  KvGeParamInterval oldRange, newRange;
  original.getInterval(oldRange);
  extended.getInterval(newRange);
  EXPECT_LE(newRange.lowerBound, target.lowerBound);
  EXPECT_GE(newRange.upperBound, target.upperBound);
  for (int32_t i = 0; i <= 200; ++i) {
    const double t = oldRange.lowerBound + (oldRange.upperBound - oldRange.lowerBound) * i / 200.0;
    EXPECT_LE(original.evalPoint(t).distanceTo(extended.evalPoint(t)), tol) << t;
  }
}

KvGeNurbCurve3d randomCubic(std::mt19937& rng) {
  std::uniform_real_distribution<double> coordinate(-5.0, 5.0);
  KvArray<P> points;
  for (int32_t i = 0; i < 6; ++i)
    points.append(P(coordinate(rng), coordinate(rng), coordinate(rng)));
  return KvGeNurbCurve3d(3, knots({0, 0, 0, 0, 0.3, 0.7, 1, 1, 1, 1}), points, KvArray<double>());
}

TEST(KvGeGeometryExtension, UnitedIntervalsGrowByTwiceTheMargin) {
  struct Case {
    KvGeRange current, target;
    double margin;
    KvGeRange expected;
  };
  const Case cases[] = {
      {{0, 1}, {0.2, 0.5}, 1e-9, {0, 1}},
      {{0, 1}, {-1e-12, 0.5}, 1e-9, {-2e-9, 1}},
      {{0, 1}, {0.5, 1 + 1e-12}, 1e-9, {0, 1 + 2e-9}},
      {{0, 1}, {-3, 4}, 1e-9, {-3, 4}},
      {{0, 1}, {-3, 4}, 0.0, {-3, 4}},
      {{0, 1}, {-1e100, 0.5}, 1e-9, {-1e100, 1}},
  };
  for (const Case& c : cases) {
    const KvGeRange r = kvgeUniteIntervals(c.margin, c.current, c.target);
    EXPECT_DOUBLE_EQ(r.lowerBound, c.expected.lowerBound);
    EXPECT_DOUBLE_EQ(r.upperBound, c.expected.upperBound);
  }
}

TEST(KvGeGeometryExtension, TargetsInsideTheRangeMakeNothing) {
  std::mt19937 rng(11);
  const KvGeNurbCurve3d nurbs = randomCubic(rng);
  const KvGeLineSeg3d segment(P(0, 0, 0), P(1, 2, 3));
  std::unique_ptr<KvGeCurve3d> out;
  EXPECT_EQ(kvgeExtendCurve3d(nurbs, KvGeRange{0.2, 0.9}, out), kExtensionNeeded);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(kvgeExtendCurve3d(segment, KvGeRange{0, 1}, out), kExtensionNeeded);
  EXPECT_EQ(out, nullptr);
  const KvGeCylinder cylinder(1.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), KvGeParamInterval(0.0, 2.0),
                              0.0, std::numbers::pi);
  std::unique_ptr<KvGeSurface> surface;
  KvGeParamInterval u, v;
  cylinder.getEnvelope(u, v);
  EXPECT_EQ(kvgeExtendSurface(cylinder, rangeOf(u), rangeOf(v), surface), kExtensionNeeded);
  EXPECT_EQ(surface, nullptr);
}

TEST(KvGeGeometryExtension, AnalyticCurvesAreCopiesWithTheLargerInterval) {
  const KvGeLineSeg3d segment(P(0, 0, 0), P(1, 2, 3));
  const KvGeCircArc3d arc(P(1, 1, 0), V(0, 0, 1), V(1, 0, 0), 2.0, 0.5, 1.5);
  struct Case {
    const KvGeCurve3d* curve;
    KvGeRange target;
  };
  for (const Case& c : {Case{&segment, {-0.5, 1.5}}, Case{&arc, {0.2, 3.0}}}) {
    KvGeParamInterval before;
    c.curve->getInterval(before);
    std::unique_ptr<KvGeCurve3d> out;
    ASSERT_EQ(kvgeExtendCurve3d(*c.curve, c.target, out), kExtensionMade);
    expectSameOnOldRange(*c.curve, *out, c.target, 1e-12);
    // The given curve keeps its own interval.
    KvGeParamInterval after;
    c.curve->getInterval(after);
    EXPECT_EQ(after.lowerBound, before.lowerBound);
    EXPECT_EQ(after.upperBound, before.upperBound);
    EXPECT_EQ(out->kind(), c.curve->kind());
  }
  const KvGeLineSeg2d flat(P2(0, 0), P2(2, 1));
  std::unique_ptr<KvGeCurve2d> out2d;
  ASSERT_EQ(kvgeExtendCurve2d(flat, KvGeRange{-1, 1}, out2d), kExtensionMade);
  kvgecurvetest::expectNear(out2d->evalPoint(-1.0), P2(-2, -1), 1e-12);
  kvgecurvetest::expectNear(out2d->evalPoint(0.5), P2(1, 0.5), 1e-12);
}

TEST(KvGeGeometryExtension, NurbsCurvesGoOnBeyondTheirEnds) {
  std::mt19937 rng(7);
  for (int32_t trial = 0; trial < 10; ++trial) {
    const KvGeNurbCurve3d nurbs = randomCubic(rng);
    const KvGeRange target{-0.4, 1.3};
    std::unique_ptr<KvGeCurve3d> out;
    ASSERT_EQ(kvgeExtendCurve3d(nurbs, target, out), kExtensionMade);
    ASSERT_TRUE(out->isOfKind(kNurbCurve3d));
    expectSameOnOldRange(nurbs, *out, target, 1e-9);
    // Beyond the end the curve continues the end span: position and tangent at the joint agree.
    KvGeVector3d d0[1], d1[1];
    nurbs.evaluate(1.0, 1, d0);
    out->evaluate(1.0, 1, d1);
    EXPECT_LE((d0[0] - d1[0]).length(), 1e-8 * (1.0 + d0[0].length()));
  }
  // A tiny extension below the start grows the curve by at least twice the knot tolerance.
  const KvGeNurbCurve3d nurbs = randomCubic(rng);
  std::unique_ptr<KvGeCurve3d> out;
  ASSERT_EQ(kvgeExtendCurve3d(nurbs, KvGeRange{-1e-13, 1.0}, out), kExtensionMade);
  KvGeParamInterval grown;
  out->getInterval(grown);
  EXPECT_LE(grown.lowerBound, -2e-9 * (1 - 1e-6));
  EXPECT_EQ(grown.upperBound, 1.0);

  // The 2D form, through the same extension in its plane.
  KvArray<P2> points;
  for (const P2 p : {P2(0, 0), P2(1, 2), P2(2, -1), P2(3, 1), P2(4, 0)}) points.append(p);
  const KvGeNurbCurve2d flat(3, knots({0, 0, 0, 0, 0.5, 1, 1, 1, 1}), points);
  std::unique_ptr<KvGeCurve2d> out2d;
  ASSERT_EQ(kvgeExtendCurve2d(flat, KvGeRange{-0.25, 1.25}, out2d), kExtensionMade);
  KvGeParamInterval range2d;
  out2d->getInterval(range2d);
  EXPECT_LE(range2d.lowerBound, -0.25);
  EXPECT_GE(range2d.upperBound, 1.25);
  for (int32_t i = 0; i <= 100; ++i) {
    const double t = i / 100.0;
    EXPECT_LE((flat.evalPoint(t) - out2d->evalPoint(t)).length(), 1e-9) << t;
  }
}

TEST(KvGeGeometryExtension, SurfacesCoverTheTargetAndKeepTheirPointsAndFlip) {
  KvArray<P> net;
  for (int32_t i = 0; i < 5; ++i)
    for (int32_t j = 0; j < 4; ++j) net.append(P(i, j, std::sin(i + 2.0 * j)));
  KvGeNurbSurface nurbs(3, 3, 0, 0, 5, 4, net, KvArray<double>(),
                        knots({0, 0, 0, 0, 0.5, 1, 1, 1, 1}), knots({0, 0, 0, 0, 1, 1, 1, 1}));
  nurbs.flipNormal();
  std::unique_ptr<KvGeSurface> out;
  ASSERT_EQ(kvgeExtendSurface(nurbs, KvGeRange{-0.2, 1.0}, KvGeRange{0.0, 1.5}, out),
            kExtensionMade);
  ASSERT_TRUE(out->isOfKind(kNurbSurface));
  EXPECT_TRUE(out->isNormalFlipped());
  KvGeParamInterval u, v;
  out->getEnvelope(u, v);
  EXPECT_LE(u.lowerBound, -0.2);
  EXPECT_GE(v.upperBound, 1.5);
  for (int32_t i = 0; i <= 20; ++i)
    for (int32_t j = 0; j <= 20; ++j) {
      const P2 uv(i / 20.0, j / 20.0);
      EXPECT_LE(nurbs.evalPoint(uv).distanceTo(out->evalPoint(uv)), 1e-9) << uv.x << " " << uv.y;
    }
  // An analytic surface is a copy with the larger envelope.
  const KvGeCylinder cylinder(1.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), KvGeParamInterval(0.0, 2.0),
                              0.0, std::numbers::pi);
  KvGeParamInterval cu, cv;
  cylinder.getEnvelope(cu, cv);
  const KvGeRange wider{rangeOf(cu).lowerBound - 1.0, rangeOf(cu).upperBound + 1.0};
  ASSERT_EQ(kvgeExtendSurface(cylinder, wider, rangeOf(cv), out), kExtensionMade);
  out->getEnvelope(u, v);
  EXPECT_DOUBLE_EQ(u.lowerBound, wider.lowerBound);
  EXPECT_DOUBLE_EQ(u.upperBound, wider.upperBound);
  const P2 inside(0.5 * (cu.lowerBound + cu.upperBound), 0.5 * (cv.lowerBound + cv.upperBound));
  EXPECT_LE(cylinder.evalPoint(inside).distanceTo(out->evalPoint(inside)), 1e-12);
}

// A surface of revolution grows along its profile and round its axis; a flipped normal stays
// flipped, and the given surface keeps its own ranges.
TEST(KvGeGeometryExtension, RevolvedSurfacesExtendTheirProfileAndAngles) {
  const KvGeLineSeg3d profile(P(2, 0, 0), P(2, 0, 1));
  KvGeRevolvedSurface band(profile, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0));
  band.setAngles(0.0, std::numbers::pi);
  band.flipNormal();
  KvGeParamInterval u0, v0;
  band.getEnvelope(u0, v0);
  std::unique_ptr<KvGeSurface> out;
  ASSERT_EQ(kvgeExtendSurface(band, KvGeRange{-0.5, 1.5}, KvGeRange{0.0, 1.5 * std::numbers::pi},
                              out),
            kExtensionMade);
  ASSERT_EQ(out->kind(), band.kind());
  EXPECT_TRUE(out->isNormalFlipped());
  KvGeParamInterval u, v;
  out->getEnvelope(u, v);
  EXPECT_LE(u.lowerBound, -0.5 + 1e-12);
  EXPECT_GE(u.upperBound, 1.5 - 1e-12);
  EXPECT_NEAR(v.lowerBound, 0.0, 1e-12);
  EXPECT_NEAR(v.upperBound, 1.5 * std::numbers::pi, 1e-12);
  for (const P2& uv : {P2(0.25, 0.5), P2(0.75, 2.5)})
    EXPECT_LE(band.evalPoint(uv).distanceTo(out->evalPoint(uv)), 1e-12);
  // Beyond the old profile the surface goes on along it.
  EXPECT_LE(out->evalPoint(P2(1.5, 0.0)).distanceTo(P(2, 0, 1.5)), 1e-12);
  KvGeParamInterval u1, v1;
  band.getEnvelope(u1, v1);
  EXPECT_EQ(u1.upperBound, u0.upperBound);
  EXPECT_EQ(v1.upperBound, v0.upperBound);
  // Covered already: nothing made.
  EXPECT_EQ(kvgeExtendSurface(band, KvGeRange{0.2, 0.8}, KvGeRange{0.5, 1.0}, out),
            kExtensionNeeded);
}

TEST(KvGeGeometryExtension, HostileTargetsAreRefusedBeforeAnythingIsMade) {
  const KvGeLineSeg3d segment(P(0, 0, 0), P(1, 2, 3));
  const KvGeLineSeg2d flat(P2(0, 0), P2(2, 1));
  const KvGeCylinder cylinder;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const KvGeRange& bad : {KvGeRange{nan, 1.0}, KvGeRange{0.0, nan}, KvGeRange{2.0, 1.0}}) {
    std::unique_ptr<KvGeCurve3d> out;
    std::unique_ptr<KvGeCurve2d> out2d;
    std::unique_ptr<KvGeSurface> surface;
    EXPECT_EQ(errorRaisedBy([&] { kvgeExtendCurve3d(segment, bad, out); }), eInvalidInput);
    EXPECT_EQ(errorRaisedBy([&] { kvgeExtendCurve2d(flat, bad, out2d); }), eInvalidInput);
    EXPECT_EQ(errorRaisedBy([&] { kvgeExtendSurface(cylinder, bad, KvGeRange{0, 1}, surface); }),
              eInvalidInput);
  }
  // A NURBS curve cannot go on to infinity.
  std::mt19937 rng(3);
  std::unique_ptr<KvGeCurve3d> out;
  EXPECT_EQ(kvgeExtendCurve3d(randomCubic(rng), KvGeRange{-1e100, 1.0}, out), kExtensionFailed);
  EXPECT_EQ(out, nullptr);
}

}  // namespace

}  // namespace kvgegeometryextensiontest

namespace kvgegeometryextensiontest {

namespace {

// The Taylor polynomial at parameter end of a curve whose point (as a vector) and derivatives to
// the degree are d, and its derivative of order k, written out here as the oracle.
P extensionTaylorAt(const KvArray<V>& d, double end, double t, int32_t k) {
  V sum;
  double power = 1.0, factorial = 1.0;
  for (int32_t i = k; i < d.length(); ++i) {
    sum += d[i] * (power / factorial);
    power *= t - end;
    factorial *= double(i - k + 1);
  }
  return P::kOrigin + sum;
}

// Quarter of the unit circle round the z axis as a rational quadratic.
KvGeNurbCurve3d extensionQuarterCircle() {
  KvArray<P> points;
  for (const P p : {P(1, 0, 0), P(1, 1, 0), P(0, 1, 0)}) points.append(p);
  KvArray<double> weights;
  for (const double w : {1.0, std::sqrt(0.5), 1.0}) weights.append(w);
  return KvGeNurbCurve3d(2, knots({0, 0, 0, 1, 1, 1}), points, weights);
}

}  // namespace

// Beyond each end the curve is the Taylor polynomial of that end to the degree, so it is C^p at
// the joint, and over the old range it is the given curve to 1e-12.
TEST(KvGeGeometryExtension, NurbsCurvesContinueAsTheTaylorPolynomialOfTheirEnds) {
  std::mt19937 rng(19);
  std::vector<KvGeNurbCurve3d> curves;
  for (int32_t i = 0; i < 4; ++i) curves.push_back(randomCubic(rng));
  curves.push_back(extensionQuarterCircle());
  for (size_t c = 0; c < curves.size(); ++c) {
    const KvGeNurbCurve3d& curve = curves[c];
    const int32_t p = curve.degree();
    const KvGeRange target{-0.3, 1.4};
    std::unique_ptr<KvGeCurve3d> out;
    ASSERT_EQ(kvgeExtendCurve3d(curve, target, out), kExtensionMade) << c;
    expectSameOnOldRange(curve, *out, target, 1e-12);
    for (const double end : {0.0, 1.0}) {
      const KvArray<V> d = curve.evaluate(end, p);
      ASSERT_EQ(d.length(), p + 1);
      double scale = 1.0;
      for (int32_t i = 1; i < d.length(); ++i) scale = std::fmax(scale, d[i].length());
      const double far = end == 0.0 ? target.lowerBound : target.upperBound;
      for (int32_t i = 1; i <= 20; ++i) {
        const double t = end + (far - end) * i / 20.0;
        EXPECT_LE(out->evalPoint(t).distanceTo(extensionTaylorAt(d, end, t, 0)),
                  1e-10 * scale)
            << c << " " << t;
      }
      // Every derivative to the degree agrees on both sides of the joint.
      const double step = 1e-6;
      KvGeVector3d inner[4], outer[4];
      const double sign = end == 0.0 ? -1.0 : 1.0;
      out->evaluate(end - sign * step, p, inner);
      out->evaluate(end + sign * step, p, outer);
      for (int32_t k = 1; k <= p; ++k)
        EXPECT_LE((inner[k - 1] - outer[k - 1]).length(), 1e-4 * scale) << c << " " << k;
    }
  }
}

// A rational surface goes on in homogeneous form: the Taylor polynomials of its weighted net,
// so that a cylinder patch extended along its arc stays on the cylinder.
TEST(KvGeGeometryExtension, RationalSurfacesStayOnTheirCarrier) {
  const double h = std::sqrt(0.5);
  KvArray<P> net;
  KvArray<double> weights;
  const P arc[3] = {P(2, 0, 0), P(2, 2, 0), P(0, 2, 0)};
  const double w[3] = {1.0, h, 1.0};
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t j = 0; j < 2; ++j) {
      net.append(arc[i] + V(0, 0, 3.0 * j));
      weights.append(w[i]);
    }
  const KvGeNurbSurface patch(2, 1, 0, 0, 3, 2, net, weights, knots({0, 0, 0, 1, 1, 1}),
                              knots({0, 0, 1, 1}));
  std::unique_ptr<KvGeSurface> out;
  ASSERT_EQ(kvgeExtendSurface(patch, KvGeRange{-0.4, 1.3}, KvGeRange{-0.5, 1.0}, out),
            kExtensionMade);
  ASSERT_TRUE(out->isOfKind(kNurbSurface));
  KvGeParamInterval u, v;
  out->getEnvelope(u, v);
  EXPECT_LE(u.lowerBound, -0.4);
  EXPECT_GE(u.upperBound, 1.3);
  EXPECT_LE(v.lowerBound, -0.5);
  for (int32_t i = 0; i <= 40; ++i)
    for (int32_t j = 0; j <= 10; ++j) {
      const P2 uv(-0.4 + 1.7 * i / 40.0, -0.5 + 1.5 * j / 10.0);
      const P s = out->evalPoint(uv);
      EXPECT_NEAR(std::hypot(s.x, s.y), 2.0, 1e-9) << uv.x << " " << uv.y;
      // The linear direction goes on linearly.
      EXPECT_NEAR(s.z, 3.0 * uv.y, 1e-9) << uv.x << " " << uv.y;
      if (uv.x >= 0.0 && uv.x <= 1.0 && uv.y >= 0.0)
        EXPECT_LE(s.distanceTo(patch.evalPoint(uv)), 1e-12) << uv.x << " " << uv.y;
    }
}

}  // namespace kvgegeometryextensiontest
