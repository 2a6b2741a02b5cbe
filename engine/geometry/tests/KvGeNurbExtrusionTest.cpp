#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "KvGeCircArc3d.h"
#include "KvGeExactCurveNurbs.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbExtrusion.h"
#include "KvGeNurbSurface.h"
#include "KvGeSplineOracleViews.h"

namespace {

using namespace kvgesplineoracle;
using P = KvGePoint3d;
using V = KvGeVector3d;

// The cubic Bezier polynomial evaluated anywhere, inside [0, 1] or not.
P bernstein(const std::vector<P>& b, double t) {
  const double s = 1 - t;
  const double c[4] = {s * s * s, 3 * s * s * t, 3 * s * t * t, t * t * t};
  V sum;
  for (int32_t i = 0; i < 4; ++i)
    sum += (b[size_t(i)] - P::kOrigin) * c[i];
  return P::kOrigin + sum;
}

TEST(KvGeNurbExtrusion, AnExtrudedFullCircleIsClosedAndRationalAlongV) {
  const KvGeCircArc3d circle(P(1, 1, 0), V::kZAxis, 2.0);
  std::unique_ptr<KvGeNurbCurve3d> nurbs(
      kvgeExactCurveToNurbs(circle, 0.0, 2 * std::numbers::pi, KvGeTolerance()));
  ASSERT_TRUE(nurbs);
  KvGeNurbSurface s;
  const V d(0.5, 0, 3);
  ASSERT_TRUE(kvgeExtrudeNurbCurve(nurbs.get(), d, s, KvGeTolerance()));
  int32_t pv = 0;
  const Surface o = oracleOf(s, nullptr, &pv);
  EXPECT_TRUE(pv == 26 || pv == 30) << pv;
  EXPECT_EQ(o.knotsU, (std::vector<double>{0, 0, 1, 1}));
  const Curve c = oracleOf(*nurbs);
  for (int32_t k = 0; k <= 200; ++k) {
    const double u = (k % 7) / 6.0, v = c.start() + (c.end() - c.start()) * k / 200.0;
    EXPECT_LT(o.at(u, v).distanceTo(c.at(v) + d * u), 1e-12);
  }
  EXPECT_FALSE(kvgeExtrudeNurbCurve(nullptr, d, s, KvGeTolerance()));
}

TEST(KvGeNurbExtrusion, TranslationalSurfacesAddThePathToTheProfile) {
  std::mt19937 random(109);
  for (const bool rational : {false, true}) {
    SCOPED_TRACE(rational);
    const Curve profile = randomCurve(random, 3, 6, true, rational);
    const Curve path = randomCurve(random, 2, 5, true, rational);
    const KvGeNurbCurve3d a = nurbsOf(profile), b = nurbsOf(path);
    KvGeNurbSurface s;
    ASSERT_TRUE(kvgeTranslationalNurbSurface(&a, &b, s, KvGeTolerance()));
    const Surface o = oracleOf(s);
    EXPECT_EQ(o.degreeU, 2);
    EXPECT_EQ(o.degreeV, 3);
    const P origin = path.at(path.start());
    ASSERT_EQ(o.knotsU, path.knots);
    ASSERT_EQ(o.knotsV, profile.knots);
    for (int32_t i = 0; i <= 20; ++i)
      for (int32_t j = 0; j <= 20; ++j) {
        const double u =
            std::min(path.end(), path.start() + (path.end() - path.start()) * i / 20.0);
        const double v =
            std::min(profile.end(), profile.start() + (profile.end() - profile.start()) * j / 20.0);
        EXPECT_LT(o.at(u, v).distanceTo(profile.at(v) + (path.at(u) - origin)), 1e-11);
      }
  }
}

TEST(KvGeNurbExtrusion, ACubicIsExtendedByItsOwnPolynomialBeyondATolerance) {
  const std::vector<P> b{P(0, 0, 0), P(1, 2, 0), P(2, -1, 1), P(3, 0, 0)};
  const Curve cubic{3, {0, 0, 0, 0, 1, 1, 1, 1}, b, {}};
  const KvGeKnotSequence knots(toArray(cubic.knots), 1e-9);
  struct Case {
    const char* name;
    double lo, hi;
    double start, end;
  };
  const Case cases[] = {
      {"half a unit before the start", -0.5, 1.0, -0.5, 1.0},
      {"beyond the end", 0.0, 1.75, 0.0, 1.75},
      {"both ends", -1.0, 2.0, -1.0, 2.0},
      {"within the knot tolerance", -1e-11, 1.0, 0.0, 1.0},
      {"within 1e-10 of the end", 0.0, 1.0 + 5e-11, 0.0, 1.0},
      {"inside the knots", 0.25, 0.5, 0.25, 0.5},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::unique_ptr<KvGeNurbCurve3d> c(kvgeExtendedNurbCurve(
        3, knots, toArray(b), KvArray<double>(), KvGeParamInterval(k.lo, k.hi)));
    ASSERT_TRUE(c);
    EXPECT_NEAR(c->startParam(), k.start, 1e-15);
    EXPECT_NEAR(c->endParam(), k.end, 1e-15);
    EXPECT_EQ(c->degree(), 3);
    for (int32_t s = 0; s <= 100; ++s) {
      const double t = k.start + (k.end - k.start) * s / 100.0;
      EXPECT_LT(c->evalPoint(t).distanceTo(bernstein(b, t)), 1e-12) << t;
    }
  }
}

TEST(KvGeNurbExtrusion, TaylorSegmentsAreTheEndPolynomialOfEveryDegree) {
  // Degree p: the segment is the polynomial with the given derivatives at its joining end.
  std::mt19937 random(1090);
  std::uniform_real_distribution<double> x(-2.0, 2.0);
  for (int32_t p = 1; p <= 9; ++p)
    for (const bool atStart : {false, true}) {
      SCOPED_TRACE(p);
      std::vector<V> d;
      for (int32_t i = 0; i <= p; ++i)
        d.emplace_back(x(random), x(random), x(random));
      const KvGeParamInterval range(1.0, 1.5);
      std::unique_ptr<KvGeNurbCurve3d> segment(
          kvgeTaylorExtensionCurve(p, range, d.data(), p + 1, atStart));
      ASSERT_TRUE(segment);
      // The segment is the Taylor polynomial about its joining end, evaluated directly.
      const double end = atStart ? 1.5 : 1.0;
      for (int32_t k = 0; k <= 50; ++k) {
        const double t = 1.0 + 0.5 * k / 50.0;
        V sum;
        double term = 1.0;
        for (int32_t i = 0; i <= p; ++i) {
          sum += d[size_t(i)] * term;
          term *= (t - end) / double(i + 1);
        }
        EXPECT_LT(segment->evalPoint(t).distanceTo(P::kOrigin + sum), 1e-12) << t;
      }
      EXPECT_EQ(segment->startParam(), 1.0);
      EXPECT_EQ(segment->endParam(), 1.5);
    }
  std::vector<V> d(11);
  EXPECT_FALSE(std::unique_ptr<KvGeNurbCurve3d>(
      kvgeTaylorExtensionCurve(10, KvGeParamInterval(0.0, 1.0), d.data(), 11, false)));
}

TEST(KvGeNurbExtrusion, BoundsThatAreNoNumbersOrUnboundedAskForNoExtension) {
  const std::vector<P> b{P(0, 0, 0), P(1, 2, 0), P(2, -1, 1), P(3, 0, 0)};
  const KvGeKnotSequence knots(KvArray<double>{0, 0, 0, 0, 1, 1, 1, 1}, 1e-9);
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  struct Case {
    const char* name;
    KvGeParamInterval range;
  };
  const Case cases[] = {
      {"NaN below", KvGeParamInterval(nan, 1.0)}, {"NaN above", KvGeParamInterval(0.0, nan)},
      {"infinite", KvGeParamInterval(-inf, inf)}, {"1e300", KvGeParamInterval(-1e300, 1e300)},
      {"unbounded", KvGeParamInterval()},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::unique_ptr<KvGeNurbCurve3d> c(
        kvgeExtendedNurbCurve(3, knots, toArray(b), KvArray<double>(), k.range));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->startParam(), 0.0);
    EXPECT_EQ(c->endParam(), 1.0);
    EXPECT_EQ(c->numControlPoints(), 4);
  }
  const V d[4];
  EXPECT_FALSE(std::unique_ptr<KvGeNurbCurve3d>(
      kvgeTaylorExtensionCurve(3, KvGeParamInterval(0.0, inf), d, 4, false)));
  EXPECT_FALSE(std::unique_ptr<KvGeNurbCurve3d>(
      kvgeTaylorExtensionCurve(3, KvGeParamInterval(nan, 1.0), d, 4, true)));
}

TEST(KvGeNurbExtrusion, DegreesAboveNineKeepTheirKnotRange) {
  std::mt19937 random(19);
  const Curve c = randomCurve(random, 10, 11, true, false);
  std::unique_ptr<KvGeNurbCurve3d> e(
      kvgeExtendedNurbCurve(10, KvGeKnotSequence(toArray(c.knots), 1e-9), toArray(c.points),
                            KvArray<double>(), KvGeParamInterval(c.start() - 1.0, c.end() + 1.0)));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->startParam(), c.start());
  EXPECT_EQ(e->endParam(), c.end());
}

TEST(KvGeNurbExtrusion, TwoBicubicPatchesJoinAlongVWithATripleSeamKnot) {
  const KvArray<double> bezier{0, 0, 0, 0, 1, 1, 1, 1};
  KvArray<P> a, b;
  for (int32_t i = 0; i < 4; ++i)
    for (int32_t j = 0; j < 4; ++j) {
      a.append(P(i, j, 0.1 * i * j));
      b.append(P(i, 3 + j, 0.3 * i + (j == 0 ? 0.9 * i - 0.3 * i : 0.2 * j)));
    }
  // b's first column is a's last one.
  for (int32_t i = 0; i < 4; ++i)
    b.writableAt(i * 4) = a[i * 4 + 3];
  const KvGeKnotSequence knots(bezier, 1e-9);
  const KvGeNurbSurface sa(3, 3, 17, 17, 4, 4, a, KvArray<double>(), knots, knots);
  const KvGeNurbSurface sb(3, 3, 17, 17, 4, 4, b, KvArray<double>(), knots, knots);
  std::unique_ptr<KvGeNurbSurface> joined(
      kvgeJoinNurbSurfaces(sa, sb, true, true, false, KvGeTolerance()));
  ASSERT_TRUE(joined);
  const Surface o = oracleOf(*joined);
  EXPECT_EQ(o.numU, 4);
  EXPECT_EQ(o.numV, 7);
  EXPECT_EQ(o.knotsV, (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2}));
  const Surface oa = oracleOf(sa), ob = oracleOf(sb);
  for (int32_t k = 0; k <= 10; ++k) {
    const double u = k / 10.0;
    EXPECT_LT(o.at(u, 0.5 * u).distanceTo(oa.at(u, 0.5 * u)), 1e-12);
    EXPECT_LT(o.at(u, 1.0 + 0.5 * u).distanceTo(ob.at(u, 0.5 * u)), 1e-12);
  }
}

}  // namespace

namespace {

// Numbers no construction should build points from: not finite, or so large that a sum or a
// product of two of them leaves the doubles.
const double kUnusable[] = {std::numeric_limits<double>::quiet_NaN(), HUGE_VAL, -HUGE_VAL, 1e300,
                            -1e300};

TEST(KvGeNurbExtrusion, UnusableNumbersBuildNeitherExtrusionNorTaylorSegment) {
  const KvGeNurbCurve3d line(1, KvGeKnotSequence(KvArray<double>{0, 0, 1, 1}, 1e-9),
                             KvArray<KvGePoint3d>{KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0)},
                             KvArray<double>());
  for (const double x : kUnusable)
    for (int32_t axis = 0; axis < 3; ++axis) {
      SCOPED_TRACE(testing::Message() << x << " in coordinate " << axis);
      KvGeVector3d d(0, 0, 1);
      (axis == 0 ? d.x : axis == 1 ? d.y : d.z) = x;
      KvGeNurbSurface s;
      EXPECT_FALSE(kvgeExtrudeNurbCurve(&line, d, s, KvGeTolerance()));
      EXPECT_EQ(s.numControlPointsInU(), 0);
      // The same number as a derivative at the joining end or as a bound of the segment.
      std::vector<KvGeVector3d> derivatives{KvGeVector3d(1, 0, 0), KvGeVector3d(1, 1, 0), d};
      EXPECT_FALSE(std::unique_ptr<KvGeNurbCurve3d>(kvgeTaylorExtensionCurve(
          2, KvGeParamInterval(0.0, 1.0), derivatives.data(), 3, axis == 1)));
      derivatives.back() = KvGeVector3d(0, 0, 1);
      if (x > 0)
        EXPECT_FALSE(std::unique_ptr<KvGeNurbCurve3d>(kvgeTaylorExtensionCurve(
            2, KvGeParamInterval(0.0, x), derivatives.data(), 3, false)));
    }
  // The sound numbers next to them still build.
  KvGeNurbSurface s;
  EXPECT_TRUE(kvgeExtrudeNurbCurve(&line, KvGeVector3d(0, 1e299, 0), s, KvGeTolerance()));
}

}  // namespace
