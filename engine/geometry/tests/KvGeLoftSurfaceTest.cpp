#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "KvGeCircArc3d.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeLoftSurface.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeSplineOracleViews.h"

namespace {

using namespace kvgesplineoracle;
using P = KvGePoint3d;
using V = KvGeVector3d;

TEST(KvGeLoftSurface, SplineTangentsReproduceAQuadraticAtUnevenParameters) {
  // The parabola end conditions and the C2 spline are exact for a quadratic, so the tangents are
  // its derivative wherever the parameters fall; a straight line at even spacing has the
  // spacing per unit parameter as tangent.
  struct Case {
    const char* name;
    std::vector<double> t;
    V a, b, c;  // f(t) = a + b t + c t^2
  };
  const Case cases[] = {
      {"line", {0, 1, 2, 3, 4}, V(1, 2, 3), V(0.5, -1, 2), V(0, 0, 0)},
      {"parabola", {-1, 0.2, 0.5, 2, 2.1, 4}, V(0, 1, 0), V(1, 0, -2), V(0.5, 3, 1)},
      {"three points", {0, 0.3, 1}, V(1, 1, 1), V(2, 0, 0), V(0, -1, 4)},
      {"two points", {1, 3}, V(0, 0, 0), V(1, 1, 0), V(0, 0, 0)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    KvArray<double> t = toArray(k.t);
    KvArray<P> q;
    for (double x : k.t)
      q.append(P::kOrigin + k.a + k.b * x + k.c * (x * x));
    KvArray<V> d;
    ASSERT_EQ(kvgeSplineTangents(t, q, d), eOk);
    ASSERT_EQ(d.length(), t.length());
    for (int32_t i = 0; i < t.length(); ++i) {
      const V expected = k.b + k.c * (2.0 * t[i]);
      EXPECT_LT((d[i] - expected).length(), 1e-12) << i;
    }
  }
}

TEST(KvGeLoftSurface, SplineTangentsRefuseBadCounts) {
  KvArray<V> d;
  EXPECT_EQ(kvgeSplineTangents(KvArray<double>{0, 1, 2}, KvArray<P>{P(), P()}, d),
            eGeneralModelingFailure);
  EXPECT_EQ(kvgeSplineTangents(KvArray<double>{0}, KvArray<P>{P()}, d), eGeneralModelingFailure);
  EXPECT_EQ(
      kvgeSplineTangents(KvArray<double>{0, 1, 1}, KvArray<P>{P(), P(1, 0, 0), P(2, 0, 0)}, d),
      eGeneralModelingFailure);
  EXPECT_EQ(
      kvgeSplineTangents(KvArray<double>{0, NAN, 2}, KvArray<P>{P(), P(1, 0, 0), P(2, 0, 0)}, d),
      eGeneralModelingFailure);
}

TEST(KvGeLoftSurface, HermiteDataPassesThroughEveryPointWithItsDerivative) {
  const KvArray<double> t{0.0, 0.5, 2.0, 2.5};
  const KvArray<P> p{P(0, 0, 0), P(1, 2, 0), P(3, -1, 1), P(4, 0, 0)};
  const KvArray<V> d{V(1, 0, 0), V(0, 1, 1), V(2, 0, -1), V(1, 1, 1)};
  KvArray<double> knots{99.0};
  KvArray<P> points{P(9, 9, 9)};
  ASSERT_TRUE(kvgeHermiteNurbsData(t, p, d, knots, points));
  EXPECT_EQ(knots, (KvArray<double>{0, 0, 0, 0, 0.5, 0.5, 2, 2, 2.5, 2.5, 2.5, 2.5}));
  ASSERT_EQ(points.length(), 8);
  const Curve c{3, toVector(knots), toVector(points), {}};
  const double h = 1e-6;
  for (int32_t i = 0; i < t.length(); ++i) {
    EXPECT_LT(c.at(t[i]).distanceTo(p[i]), 1e-12) << i;
    const double lo = i == 0 ? t[i] : t[i] - h, hi = i == t.length() - 1 ? t[i] : t[i] + h;
    const V slope = (c.at(hi) - c.at(lo)) * (1.0 / (hi - lo));
    EXPECT_LT((slope - d[i]).length(), 1e-4) << i;
  }
  EXPECT_FALSE(kvgeHermiteNurbsData(t, p, KvArray<V>{V()}, knots, points));
  EXPECT_TRUE(knots.isEmpty());
}

TEST(KvGeLoftSurface, ThreeStraightSectionsGiveTheDoubleInnerKnots) {
  const KvGeLineSeg3d a(P(0, 0, 0), P(1, 0, 0)), b(P(0, 1, 1), P(1, 1, 1)),
      c(P(0, 2, 0), P(1, 2, 0));
  KvGeNurbSurface surface;
  ASSERT_TRUE(
      kvgeLoftNurbSurface({&a, &b, &c}, KvArray<double>{0, 1, 2}, surface, KvGeTolerance()));
  KvGeKnotSequence kv;
  surface.getKnotsInV(kv);
  EXPECT_EQ(kv.asArray(), (KvArray<double>{0, 0, 0, 0, 1, 1, 2, 2, 2, 2}));
  EXPECT_EQ(kv.tolerance(), 1e-9);
  EXPECT_EQ(surface.numControlPointsInV(), 6);
  EXPECT_EQ(surface.degreeInV(), 3);
  EXPECT_EQ(surface.numControlPointsInU(), 2);
  const Surface o = oracleOf(surface);
  for (int32_t i = 0; i < 3; ++i)
    for (double u : {0.0, 0.3, 1.0})
      EXPECT_LT(o.at(u, i).distanceTo(P(u, i, i == 1 ? 1 : 0)), 1e-12);
}

TEST(KvGeLoftSurface, RandomLoftsInterpolateEverySectionWithContinuousCurvature) {
  std::mt19937 random(108);
  std::uniform_real_distribution<double> step(0.3, 2.0);
  for (int32_t trial = 0; trial < 10; ++trial) {
    SCOPED_TRACE(trial);
    const int32_t count = 3 + trial % 4;
    Curve base = randomCurve(random, 3, 6, true, false);
    std::vector<Curve> sections;
    std::vector<KvGeNurbCurve3d> nurbs;
    KvArray<double> t;
    double at = step(random);
    for (int32_t i = 0; i < count; ++i) {
      Curve s = randomCurve(random, 3, 6, true, false);
      s.knots = base.knots;
      sections.push_back(s);
      nurbs.push_back(nurbsOf(s));
      t.append(at);
      at += step(random);
    }
    std::vector<const KvGeCurve3d*> in;
    for (const auto& n : nurbs)
      in.push_back(&n);
    KvGeNurbSurface surface;
    ASSERT_TRUE(kvgeLoftNurbSurface(in, t, surface, KvGeTolerance()));
    const Surface o = oracleOf(surface);
    const double u0 = o.knotsU[3], u1 = o.knotsU[size_t(o.numU)];
    const double s0 = base.start(), s1 = base.end();
    for (int32_t i = 0; i < count; ++i)
      for (int32_t k = 0; k <= 20; ++k) {
        const double f = k / 20.0;
        EXPECT_LT(
            o.at(u0 + f * (u1 - u0), t[i]).distanceTo(sections[size_t(i)].at(s0 + f * (s1 - s0))),
            1e-9);
      }
    // Second differences from both sides of an inner section agree: the loft is C2 across.
    const double h = 1e-4;
    for (int32_t i = 1; i + 1 < count; ++i)
      for (double f : {0.2, 0.7}) {
        const double u = u0 + f * (u1 - u0);
        const auto second = [&](double v, double dir) {
          return (o.at(u, v + 2 * dir * h) - o.at(u, v + dir * h)) -
                 (o.at(u, v + dir * h) - o.at(u, v));
        };
        const V left = second(t[i], -1.0) * (1.0 / (h * h)),
                right = second(t[i], 1.0) * (1.0 / (h * h));
        EXPECT_LT((left - right).length(), 1e-2 * (1.0 + left.length())) << i;
      }
  }
}

TEST(KvGeLoftSurface, UniformWeightsAreDroppedProportionalOnesKept) {
  const Curve a{2, {0, 0, 0, 1, 1, 1}, {P(0, 0, 0), P(1, 1, 0), P(2, 0, 0)}, {2, 2, 2}};
  Curve b = a, c = a;
  for (auto& p : b.points)
    p.z = 1;
  for (auto& p : c.points)
    p.z = 2;
  const KvGeNurbCurve3d na = nurbsOf(a), nb = nurbsOf(b), nc = nurbsOf(c);
  KvGeNurbSurface flat;
  ASSERT_TRUE(
      kvgeLoftNurbSurface({&na, &nb, &nc}, KvArray<double>{0, 1, 2}, flat, KvGeTolerance()));
  KvArray<double> w;
  EXPECT_TRUE(flat.getWeights(w).isEmpty());

  Curve r = a;
  r.weights = {1, 0.5, 1};
  Curve r2 = r, r3 = r;
  for (auto& p : r2.points)
    p.z = 1;
  for (auto& p : r3.points)
    p.z = 3;
  for (double& x : r3.weights)
    x *= 4;  // proportional: the same curve
  const KvGeNurbCurve3d n1 = nurbsOf(r), n2 = nurbsOf(r2), n3 = nurbsOf(r3);
  KvGeNurbSurface rational;
  ASSERT_TRUE(
      kvgeLoftNurbSurface({&n1, &n2, &n3}, KvArray<double>{0, 1, 2}, rational, KvGeTolerance()));
  const Surface o = oracleOf(rational);
  ASSERT_EQ(o.weights.size(), 3u * 6u);
  for (int32_t k = 0; k <= 10; ++k) {
    const double u = k / 10.0;
    EXPECT_LT(o.at(u, 2.0).distanceTo(Curve(r3).at(u)), 1e-12);
  }
}

// Weights match when one row is a multiple of the other; a weight near 0 matches only one near
// 0; an empty row stands for uniform weights.
TEST(KvGeLoftSurface, WeightRowsMatchWhenProportional) {
  const double e = 1e-10;
  struct Case {
    const char* name;
    KvArray<double> a, b;
    bool uniformA, proportional;
  };
  const Case cases[] = {
      {"a multiple", {1, 0.5, 2}, {3, 1.5, 6}, false, true},
      {"within the tolerance", {1, 0.5, 2}, {3, 1.5, 6 + 1e-11}, false, true},
      {"beyond the tolerance", {1, 0.5, 2}, {3, 1.5, 6 + 1e-8}, false, false},
      {"zero against zero", {1, 0, 2}, {2, 0, 4}, false, true},
      {"zero against a weight", {1, 0, 2}, {2, 1e-9, 4}, false, false},
      {"lengths differ", {1, 1}, {1, 1, 1}, true, false},
      {"A empty, B uniform", {}, {2, 2, 2}, true, true},
      {"A empty, B not uniform", {}, {2, 1, 2}, true, false},
      {"B empty, A uniform", {5, 5 + 1e-11}, {}, true, true},
      {"B empty, A not uniform", {5, 4}, {}, false, false},
      {"one weight", {7}, {3}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kvgeWeightsUniform(c.a, e), c.uniformA);
    EXPECT_EQ(kvgeWeightsProportional(e, c.a, c.b), c.proportional);
  }
}

TEST(KvGeLoftSurface, BadSectionSetsGiveFalseAndLeaveTheSurface) {
  const KvGeLineSeg3d a(P(0, 0, 0), P(1, 0, 0)), b(P(0, 1, 0), P(1, 1, 0));
  // A circle too large for the interpolation to follow within the tolerance in the samples it
  // may take: its conversion gives nothing once the mixed sections send every one there.
  const KvGeCircArc3d unreachable(P(0, 2, 0), V::kZAxis, 1e9);
  struct Case {
    const char* name;
    std::vector<const KvGeCurve3d*> sections;
    KvArray<double> t;
  };
  const Case cases[] = {
      {"two sections", {&a, &b}, {0, 1}},
      {"parameters not one per section", {&a, &b, &a}, {0, 1}},
      {"a section without NURBS form", {&a, &b, &unreachable}, {0, 1, 2}},
      {"a null section", {&a, nullptr, &b}, {0, 1, 2}},
      {"parameters not increasing", {&a, &b, &a}, {0, 1, 1}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    KvGeNurbSurface surface;
    EXPECT_FALSE(kvgeLoftNurbSurface(k.sections, k.t, surface, KvGeTolerance()));
    EXPECT_EQ(surface.numControlPointsInU(), 0);
  }
}

}  // namespace
