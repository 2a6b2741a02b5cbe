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


KvGeNurbSurface nurbsOf(const Surface& o) {
  const int32_t props = 16 | 1 | (o.weights.empty() ? 0 : 8);
  return KvGeNurbSurface(o.degreeU, o.degreeV, props, 17, o.numU, o.numV, toArray(o.points),
                         toArray(o.weights), KvGeKnotSequence(toArray(o.knotsU), 1e-9),
                         KvGeKnotSequence(toArray(o.knotsV), 1e-9));
}

// A quadratic-by-linear patch of 3 x 3 points over [u0, u0 + 1] x [0, 1], its rows at the given x
// offsets; rows[0] is its low u edge and rows[2] its high one.
Surface patch(double u0, const double (&rows)[3], std::vector<double> knotsV = {0, 0, 0.5, 1, 1}) {
  Surface o;
  o.degreeU = 2, o.degreeV = 1, o.numU = 3, o.numV = 3;
  o.knotsU = {u0, u0, u0, u0 + 1, u0 + 1, u0 + 1};
  o.knotsV = knotsV;
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t j = 0; j < 3; ++j)
      o.points.emplace_back(rows[i], j, 0.2 * rows[i] * rows[i] + 0.3 * j);
  return o;
}

// The join's four sides against its definition: which surface keeps its parameters, which one
// is reversed, and how the reversed one's knots run.
TEST(KvGeNurbExtrusion, JoinedSurfacesKeepOrShiftTheirParametersBySide) {
  // A over [2, 3] with its low edge at x = 0; B over [5, 6] meeting it there, or at A's high edge.
  const Surface a = patch(2, {0, 1, 2});
  const struct {
    const char* name;
    bool aEnd, bEnd;
    double bRows[3];
    std::vector<double> knotsU;
    // The joined surface at u = from + s is A's point at aAt + aStep s for s in [0, 1] and B's
    // at bAt + bStep s for s in [0, 1] from bFrom on.
    double aFrom, aAt, aStep, bFrom, bAt, bStep;
  } cases[] = {
      {"A's end onto B's start", true, false, {2, 3, 5}, {2, 2, 2, 3, 3, 4, 4, 4}, 2, 2, 1, 3, 5, 1},
      {"both ends: B reversed", true, true, {5, 3, 2}, {2, 2, 2, 3, 3, 4, 4, 4}, 2, 2, 1, 3, 6, -1},
      {"A's start onto B's end: B keeps its parameters, A follows", false, true, {-3, -1, 0},
       {5, 5, 5, 6, 6, 7, 7, 7}, 6, 2, 1, 5, 5, 1},
      {"both starts: A reversed, its knots t taken to 3 - t", false, false, {0, -1, -3},
       {0, 0, 0, 1, 1, 2, 2, 2}, 0, 3, -1, 1, 5, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Surface b = patch(5, c.bRows);
    std::unique_ptr<KvGeNurbSurface> joined(
        kvgeJoinNurbSurfaces(nurbsOf(a), nurbsOf(b), false, c.aEnd, c.bEnd, KvGeTolerance()));
    ASSERT_TRUE(joined);
    const Surface o = oracleOf(*joined);
    EXPECT_EQ(o.numU, 5);
    EXPECT_EQ(o.knotsU, c.knotsU);
    EXPECT_EQ(o.knotsV, a.knotsV);
    for (double s : {0.0, 0.3, 0.7, 1.0})
      for (double v : {0.0, 0.4, 1.0}) {
        EXPECT_LT(o.at(c.aFrom + s, v).distanceTo(a.at(c.aAt + c.aStep * s, v)), 1e-12) << s;
        EXPECT_LT(o.at(c.bFrom + s, v).distanceTo(b.at(c.bAt + c.bStep * s, v)), 1e-12) << s;
      }
  }
}

// No join where the edges do not meet within the point tolerance, the degrees differ or a
// surface is empty.
TEST(KvGeNurbExtrusion, SurfacesThatDoNotFitTogetherJoinToNothing) {
  const Surface a = patch(2, {0, 1, 2});
  Surface apart = patch(5, {2.0 + 1e-6, 3, 5});
  Surface linear;
  linear.degreeU = 1, linear.degreeV = 1, linear.numU = 2, linear.numV = 3;
  linear.knotsU = {5, 5, 6, 6};
  linear.knotsV = a.knotsV;
  for (int32_t i = 0; i < 2; ++i)
    for (int32_t j = 0; j < 3; ++j) linear.points.push_back(a.points[size_t(6 + j)] + V(i, 0, 0));
  const KvGeNurbSurface empty;
  const struct {
    const char* name;
    KvGeNurbSurface b;
  } cases[] = {
      {"edges apart", nurbsOf(apart)}, {"another degree", nurbsOf(linear)}, {"empty", empty}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(std::unique_ptr<KvGeNurbSurface>(
        kvgeJoinNurbSurfaces(nurbsOf(a), c.b, false, true, false, KvGeTolerance{1e-9, 1e-9})));
  }
  // Within the point tolerance the same edges join.
  EXPECT_TRUE(std::unique_ptr<KvGeNurbSurface>(
      kvgeJoinNurbSurfaces(nurbsOf(a), nurbsOf(apart), false, true, false,
                           KvGeTolerance{1e-5, 1e-5})));
}

// Two departures from joining on the number of seam knots alone with the weights as they stand,
// each shown by the surface that form would build: the joined half of B must still be B.
TEST(KvGeNurbExtrusion, JoinNeedsTheSeamKnotsAndScalesTheWeightsThatKeepB) {
  const Surface a = patch(2, {0, 1, 2});
  // The same number of v knots at other values: B's net on A's v knots is another surface, so
  // the join refuses.
  const Surface b = patch(5, {2, 3, 5}, {0, 0, 0.25, 1, 1});
  Surface onAKnots = b;
  onAKnots.knotsV = a.knotsV;
  EXPECT_GT(onAKnots.at(5.5, 0.375).distanceTo(b.at(5.5, 0.375)), 1e-3);
  EXPECT_FALSE(std::unique_ptr<KvGeNurbSurface>(
      kvgeJoinNurbSurfaces(nurbsOf(a), nurbsOf(b), false, true, false, KvGeTolerance())));
  // Knots in proportion over another range are the same surface, and join.
  Surface wider = patch(5, {2, 3, 5}, {0, 0, 1, 2, 2});
  EXPECT_TRUE(std::unique_ptr<KvGeNurbSurface>(
      kvgeJoinNurbSurfaces(nurbsOf(a), nurbsOf(wider), false, true, false, KvGeTolerance())));
  // B with weights 2 everywhere is B, and joins to the non-rational A as B; the seam row keeps
  // A's weights 1, so B's other weights as they stand would pull B's half off B.
  Surface heavy = patch(5, {2, 3, 5});
  heavy.weights.assign(9, 2.0);
  Surface unscaled = heavy;
  for (int32_t j = 0; j < 3; ++j) unscaled.weights[size_t(j)] = 1.0;
  EXPECT_GT(unscaled.at(5.5, 0.5).distanceTo(heavy.at(5.5, 0.5)), 1e-3);
  std::unique_ptr<KvGeNurbSurface> joined(
      kvgeJoinNurbSurfaces(nurbsOf(a), nurbsOf(heavy), false, true, false, KvGeTolerance()));
  ASSERT_TRUE(joined);
  const Surface o = oracleOf(*joined);
  for (double s : {0.0, 0.3, 0.7, 1.0})
    for (double v : {0.0, 0.4, 1.0}) {
      EXPECT_LT(o.at(2 + s, v).distanceTo(a.at(2 + s, v)), 1e-12) << s;
      EXPECT_LT(o.at(3 + s, v).distanceTo(heavy.at(5 + s, v)), 1e-12) << s;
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
