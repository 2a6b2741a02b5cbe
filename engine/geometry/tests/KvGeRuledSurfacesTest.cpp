#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "KvGeCircArc3d.h"
#include "KvGeCone.h"
#include "KvGeCylinder.h"
#include "KvGeEllipCone.h"
#include "KvGeEllipCylinder.h"
#include "KvGeExactCurveNurbs.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeOffsetCurve3d.h"
#include "KvGeRuled.h"
#include "KvGeRuledSurfaces.h"
#include "KvGeSplineOracleViews.h"
#include "KvGeUvBox.h"

namespace {

using namespace kvgesplineoracle;
using P = KvGePoint3d;
using V = KvGeVector3d;

// Distance of p from the axis through the origin along z.
double radial(const P& p) { return std::hypot(p.x, p.y); }

TEST(KvGeRuledSurfaces, AFullCylinderIsTwoRowsOfNineRationalPoints) {
  const KvGeCylinder cylinder(2.0, P(0, 0, 0), V::kZAxis, V::kXAxis, KvGeParamInterval(0.0, 3.0),
                              0.0, 2 * std::numbers::pi);
  const KvGeUvBox box{KvGeParamInterval(-1e100, 1e100), KvGeParamInterval(-1e100, 1e100)};
  std::unique_ptr<KvGeNurbSurface> s(kvgeCylinderToNurbs(cylinder, box, KvGeTolerance(), false));
  ASSERT_TRUE(s);
  int32_t pu = 0, pv = 0;
  const Surface o = oracleOf(*s, &pu, &pv);
  EXPECT_EQ(o.numU, 2);
  EXPECT_EQ(o.numV, 9);
  EXPECT_EQ(o.degreeU, 1);
  EXPECT_EQ(o.degreeV, 2);
  EXPECT_EQ(pu, 17);
  // Closed and rational; the surface adds the periodic bit where its knots allow it.
  EXPECT_TRUE(pv == 26 || pv == 30) << pv;
  KvGeParamInterval height, angle;
  cylinder.getEnvelope(height, angle);
  EXPECT_EQ(o.knotsU, (std::vector<double>{height.lowerBound, height.lowerBound, height.upperBound,
                                           height.upperBound}));
  std::mt19937 random(106);
  std::uniform_real_distribution<double> f(0.0, 1.0);
  for (int32_t k = 0; k < 10000; ++k) {
    const double u = height.upperBound * f(random),
                 v = o.knotsV.front() + f(random) * (o.knotsV.back() - o.knotsV.front());
    const P p = o.at(u, v);
    ASSERT_NEAR(radial(p), 2.0, 1e-12);
    ASSERT_NEAR(p.z, cylinder.evalPoint(KvGePoint2d(u, 0.0)).z, 1e-12);
  }
}

TEST(KvGeRuledSurfaces, WithTheSurfacesOwnParametersEveryPointMatchesTheCylinder) {
  const KvGeCylinder cylinder(1.5, P(1, 2, 3), V::kZAxis, V::kYAxis, KvGeParamInterval(-1.0, 2.0),
                              0.3, 2.5);
  const KvGeUvBox box{KvGeParamInterval(0.0, 1.0), KvGeParamInterval(0.0, 10.0)};
  const double tol = 1e-7;
  std::unique_ptr<KvGeNurbSurface> s(
      kvgeCylinderToNurbs(cylinder, box, KvGeTolerance{tol, tol}, true));
  ASSERT_TRUE(s);
  const Surface o = oracleOf(*s);
  EXPECT_EQ(o.knotsU.front(), 0.0);
  EXPECT_EQ(o.knotsU.back(), 1.0);
  EXPECT_EQ(o.knotsV.front(), 0.3);
  EXPECT_EQ(o.knotsV.back(), 2.5);
  for (int32_t i = 0; i <= 20; ++i)
    for (int32_t j = 0; j <= 50; ++j) {
      const double u = i / 20.0, v = 0.3 + 2.2 * j / 50.0;
      EXPECT_LT(o.at(u, v).distanceTo(cylinder.evalPoint(KvGePoint2d(u, v))), 2 * tol);
    }
}

TEST(KvGeRuledSurfaces, AConeUpToItsApexEndsInARowOfCoincidentPoints) {
  const double c = std::cos(std::numbers::pi / 4), s = std::sin(std::numbers::pi / 4);
  const KvGeCone cone(c, s, P(0, 0, 0), 1.0, V::kZAxis, V::kXAxis, KvGeParamInterval(), 0.0,
                      2 * std::numbers::pi);
  const KvGeUvBox box{KvGeParamInterval(-1e100, 1e100), KvGeParamInterval(-1e100, 1e100)};
  std::unique_ptr<KvGeNurbSurface> nurbs(kvgeConeToNurbs(cone, box, KvGeTolerance(), false));
  ASSERT_TRUE(nurbs);
  const Surface o = oracleOf(*nurbs);
  ASSERT_EQ(o.numU, 2);
  const P apex = cone.apex();
  int32_t atApex = 0;
  for (int32_t i = 0; i < 2; ++i) {
    bool all = true;
    for (int32_t j = 0; j < o.numV; ++j)
      all = all && o.points[size_t(i * o.numV + j)].distanceTo(apex) < 1e-12;
    atApex += all ? 1 : 0;
  }
  EXPECT_EQ(atApex, 1);
  // Every point lies on the cone z = 1 - r.
  for (int32_t k = 0; k <= 100; ++k) {
    const P p =
        o.at(o.knotsU.front() + (o.knotsU.back() - o.knotsU.front()) * k / 100.0,
             o.knotsV.front() + (o.knotsV.back() - o.knotsV.front()) * ((k * 37) % 101) / 100.0);
    EXPECT_NEAR(p.z, apex.z - radial(p) * (apex.z - 0.0) / 1.0, 1e-12);
  }
}

TEST(KvGeRuledSurfaces, DegreesTwoAndThreeAreRuledAtDegreeThree) {
  const Curve quad{2, {0, 0, 0, 1, 1, 1}, {P(0, 0, 0), P(1, 2, 0), P(2, 0, 0)}, {}};
  const Curve cubic{3,
                    {0, 0, 0, 0, 0.4, 1, 1, 1, 1},
                    {P(0, 0, 1), P(0.5, 1, 1), P(1, -1, 1), P(1.5, 1, 1), P(2, 0, 1)},
                    {}};
  const KvGeNurbCurve3d a = nurbsOf(quad), b = nurbsOf(cubic);
  KvGeNurbSurface s;
  ASSERT_TRUE(kvgeRuledSurfaceOfCurves(&a, &b, s, KvGeTolerance(), 2.0, 5.0));
  const Surface o = oracleOf(s);
  EXPECT_EQ(o.degreeU, 1);
  EXPECT_EQ(o.degreeV, 3);
  EXPECT_EQ(o.knotsU, (std::vector<double>{2, 2, 5, 5}));
  for (int32_t k = 0; k <= 50; ++k) {
    const double t = k / 50.0;
    EXPECT_LT(o.at(2.0, t).distanceTo(quad.at(t)), 1e-12);
    EXPECT_LT(o.at(5.0, t).distanceTo(cubic.at(t)), 1e-12);
    const P mid = o.at(3.5, t), lo = quad.at(t), hi = cubic.at(t);
    EXPECT_LT(mid.distanceTo(P((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2)), 1e-12);
  }
  // The curves are taken as they are, compatible or not.
  EXPECT_FALSE(kvgeRuledSurfaceOfCompatibleCurves(&a, &b, s, KvGeTolerance(), 0, 1));
  EXPECT_FALSE(kvgeRuledSurfaceOfCurves(&a, nullptr, s, KvGeTolerance(), 0, 1));
}

TEST(KvGeRuledSurfaces, ReparametrisingOntoAReversedRangeReversesKnotsAndRows) {
  const Curve a{1, {0, 0, 1, 1}, {P(0, 0, 0), P(1, 0, 0)}, {}};
  const Curve b{1, {0, 0, 1, 1}, {P(0, 1, 0), P(1, 1, 0)}, {}};
  const KvGeNurbCurve3d na = nurbsOf(a), nb = nurbsOf(b);
  KvGeNurbSurface s;
  ASSERT_TRUE(kvgeRuledSurfaceOfCompatibleCurves(&na, &nb, s, KvGeTolerance(), 0.0, 0.5));
  std::unique_ptr<KvGeNurbSurface> r(kvgeReparametrizeNurbSurface(s, true, 1.0, 0.0));
  ASSERT_TRUE(r);
  const Surface o = oracleOf(*r), before = oracleOf(s);
  EXPECT_EQ(o.knotsU, (std::vector<double>{0, 0, 1, 1}));
  for (int32_t j = 0; j < 2; ++j) {
    EXPECT_EQ(o.points[size_t(j)], before.points[size_t(2 + j)]);
    EXPECT_EQ(o.points[size_t(2 + j)], before.points[size_t(j)]);
  }
  // The reversed surface at u is the original at 0.5 (1 - u).
  for (double u : {0.0, 0.25, 1.0})
    EXPECT_LT(o.at(u, 0.3).distanceTo(before.at(0.5 * (1 - u), 0.3)), 1e-15);
}

// Curves over different domains are both mapped onto [0, 1] before their knots are merged:
// the rows meet at the same fraction of each curve, and every knot of either is in the v knots.
// Reversing v reverses the v knots and each row's points.
TEST(KvGeRuledSurfaces, CurvesOverDifferentDomainsMeetAtTheSameFraction) {
  const Curve a{2, {0, 0, 0, 0.5, 1, 1, 1}, {P(0, 0, 0), P(1, 2, 0), P(2, -1, 0), P(3, 0, 0)}, {}};
  const Curve b{2, {2, 2, 2, 2.6, 5, 5, 5}, {P(0, 0, 1), P(1, -2, 1), P(2, 1, 1), P(3, 0, 1)}, {}};
  const KvGeNurbCurve3d na = nurbsOf(a), nb = nurbsOf(b);
  KvGeNurbSurface s;
  ASSERT_TRUE(kvgeRuledSurfaceOfCurves(&na, &nb, s, KvGeTolerance(), 0.0, 1.0));
  const Surface o = oracleOf(s);
  EXPECT_EQ(o.knotsV.front(), 0.0);
  EXPECT_EQ(o.knotsV.back(), 1.0);
  // The first's 0.5 and the second's 2.6, mapped to 0.2, are knots of both: seven plus one.
  EXPECT_EQ(o.knotsV.size(), 8u);
  for (int32_t k = 0; k <= 20; ++k) {
    const double f = k / 20.0;
    EXPECT_LT(o.at(0.0, f).distanceTo(a.at(f)), 1e-12) << f;
    EXPECT_LT(o.at(1.0, f).distanceTo(b.at(2.0 + 3.0 * f)), 1e-12) << f;
  }
  std::unique_ptr<KvGeNurbSurface> r(kvgeReparametrizeNurbSurface(s, false, 1.0, 0.0));
  ASSERT_TRUE(r);
  const Surface reversed = oracleOf(*r);
  for (size_t k = 0; k < o.knotsV.size(); ++k)
    EXPECT_NEAR(reversed.knotsV[k], 1.0 - o.knotsV[o.knotsV.size() - 1 - k], 1e-15) << k;
  for (int32_t i = 0; i < o.numU; ++i)
    for (int32_t j = 0; j < o.numV; ++j)
      EXPECT_EQ(reversed.points[size_t(i * o.numV + j)], o.points[size_t(i * o.numV + o.numV - 1 - j)]);
  for (double f : {0.0, 0.3, 1.0})
    EXPECT_LT(reversed.at(0.5, f).distanceTo(o.at(0.5, 1.0 - f)), 1e-14) << f;
}

TEST(KvGeRuledSurfaces, FromCurvesPutsUAlongTheCurvesOverTheGivenRanges) {
  const KvGeCircArc3d arc(P(0, 0, 0), V::kZAxis, V::kXAxis, 1.0, 0.0, std::numbers::pi);
  const KvGeLineSeg3d seg(P(1, 0, 2), P(-1, 0, 2));
  const KvGeParamInterval ur(0.0, 1.0), vr(10.0, 20.0);
  KvGeNurbSurface s;
  ASSERT_TRUE(kvgeRuledSurfaceFromCurves(&arc, &seg, s, KvGeTolerance{1e-9, 1e-9}, &ur, &vr,
                                         nullptr, 0, 1));
  const Surface o = oracleOf(s);
  EXPECT_EQ(o.degreeV, 1);
  EXPECT_EQ(o.knotsV.front(), 10.0);
  EXPECT_EQ(o.knotsV.back(), 20.0);
  for (int32_t k = 0; k <= 40; ++k) {
    const double u = k / 40.0;
    EXPECT_LT(o.at(u, 10.0).distanceTo(arc.evalPoint(std::numbers::pi * u)), 1e-8);
    EXPECT_LT(o.at(u, 20.0).distanceTo(P(1 - 2 * u, 0, 2)), 1e-8);
  }
  // One curve and an apex give a cone; the apex row first when the first curve is missing.
  const P apex(0, 0, 5);
  ASSERT_TRUE(kvgeRuledSurfaceFromCurves(nullptr, &arc, s, KvGeTolerance{1e-9, 1e-9}, nullptr,
                                         nullptr, &apex, 0, 1));
  const Surface cone = oracleOf(s);
  EXPECT_LT(cone.at(0.5, 0.0).distanceTo(apex), 1e-12);
  EXPECT_LT(cone.at(0.5, 1.0).distanceTo(arc.evalPoint(std::numbers::pi * 0.5)), 1e-8);
}

// A curve and an apex: the apex row first or second as asked, weight 1 on the apex row and the
// curve's own weights on its row.
TEST(KvGeRuledSurfaces, ACurveAndItsApexAreTwoRowsInTheAskedOrder) {
  const KvGeTolerance tol;
  const P apex(0, 0, 4);
  struct Case {
    const char* name;
    double a1;
    bool pointFirst;
    int32_t nv;
  } cases[] = {
      {"quarter, apex second", std::numbers::pi / 2, false, 3},
      {"quarter, apex first", std::numbers::pi / 2, true, 3},
      {"whole turn, apex first", 2 * std::numbers::pi, true, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeNurbCurve3d* arc = nullptr;
    ASSERT_TRUE(kvgeEllipticArcToNurbs(P(0, 0, 0), V(2, 0, 0), V(0, 2, 0), 0.0, c.a1, arc, tol,
                                       false));
    const std::unique_ptr<KvGeNurbCurve3d> curve(arc);
    KvGeNurbSurface out;
    ASSERT_TRUE(kvgeRuledSurfaceOfCurveAndPoint(curve.get(), apex, out, tol, 0.5, 1.5,
                                                c.pointFirst));
    int32_t du = 0, dv = 0, pu = 0, pv = 0, nu = 0, nv = 0;
    KvArray<P> points;
    KvArray<double> weights;
    KvGeKnotSequence ku, kv;
    out.getDefinition(du, dv, pu, pv, nu, nv, points, weights, ku, kv);
    EXPECT_EQ(du, 1);
    EXPECT_EQ(dv, 2);
    ASSERT_EQ(nu, 2);
    ASSERT_EQ(nv, c.nv);
    ASSERT_EQ(ku.length(), 4);
    EXPECT_EQ(ku[0], 0.5);
    EXPECT_EQ(ku[3], 1.5);
    ASSERT_EQ(weights.length(), 2 * nv);
    const int32_t apexRow = c.pointFirst ? 0 : 1, curveRow = 1 - apexRow;
    for (int32_t j = 0; j < nv; ++j) {
      EXPECT_EQ(points[apexRow * nv + j], apex) << j;
      EXPECT_EQ(weights[apexRow * nv + j], 1.0) << j;
      EXPECT_EQ(points[curveRow * nv + j], curve->controlPointAt(j)) << j;
      EXPECT_EQ(weights[curveRow * nv + j], curve->weightAt(j)) << j;
    }
  }
}

TEST(KvGeRuledSurfaces, ACurveWithoutNurbsFormOrNothingToRuleGivesFalse) {
  const KvGeLineSeg3d seg(P(0, 0, 0), P(1, 0, 0));
  // Neither exact nor within reach of the interpolation: a curve without NURBS form.
  const KvGeCircArc3d huge(P(0, 1, 0), V::kZAxis, 1e9);
  const KvGeOffsetCurve3d unreachable(huge, V::kZAxis, 1.0);
  const P apex(0, 0, 1);
  struct Case {
    const char* name;
    const KvGeCurve3d* k0;
    const KvGeCurve3d* k1;
    const P* apex;
  };
  const Case cases[] = {
      {"second curve without NURBS form", &seg, &unreachable, nullptr},
      {"curve without NURBS form with an apex", &unreachable, nullptr, &apex},
      {"one curve without apex", &seg, nullptr, nullptr},
      {"nothing", nullptr, nullptr, &apex},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    KvGeNurbSurface s;
    EXPECT_FALSE(
        kvgeRuledSurfaceFromCurves(k.k0, k.k1, s, KvGeTolerance(), nullptr, nullptr, k.apex, 0, 1));
    EXPECT_EQ(s.numControlPointsInU(), 0);
  }
  KvGeNurbSurface s;
  EXPECT_FALSE(kvgeEllipseFrustumToNurbs(P(), P(0, 0, 1), V::kXAxis, V::kYAxis, 0, 0, 1e-12, 0, s,
                                         KvGeTolerance(), 0, 1, 0, std::numbers::pi, false));
  EXPECT_FALSE(kvgeEllipseFrustumToNurbs(P(), P(0, 0, 1), V::kXAxis, V::kYAxis, 1, 1, std::nan(""),
                                         1, s, KvGeTolerance(), 0, 1, 0, std::numbers::pi, false));
  EXPECT_FALSE(kvgeEllipseFrustumToNurbs(P(), P(0, 0, 1), V::kXAxis, V::kYAxis, 1, 1, 1, 1, s,
                                         KvGeTolerance(), 0, 1, 0, HUGE_VAL, false));
  EXPECT_EQ(s.numControlPointsInU(), 0);
  const KvGeCylinder cylinder(2.0, P(0, 0, 0), V::kZAxis, V::kXAxis, KvGeParamInterval(0.0, 3.0),
                              0.0, std::numbers::pi);
  const KvGeUvBox outside{KvGeParamInterval(5.0, 6.0), KvGeParamInterval(0.0, 1.0)};
  EXPECT_FALSE(std::unique_ptr<KvGeNurbSurface>(
      kvgeCylinderToNurbs(cylinder, outside, KvGeTolerance(), false)));
}

}  // namespace

namespace {

TEST(KvGeRuledSurfaces, TheRuledSurfacesOwnFormOverABoxMatchesItPointForPoint) {
  const KvGeCircArc3d arc(P(0, 0, 0), V::kZAxis, V::kXAxis, 1.0, 0.0, std::numbers::pi);
  const KvGeLineSeg3d seg(P(1, 0, 2), P(-1, 1, 2));
  const KvGeRuled ruled(arc, seg);
  const double tol = 1e-8;
  struct Case {
    const char* name;
    double u0, u1, v0, v1;
  };
  const Case cases[] = {
      {"whole", 0, 1, 0, 1}, {"part", 0.2, 0.7, 0.25, 0.5}, {"clipped", -1, 0.5, 0.5, 3}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const KvGeUvBox box{KvGeParamInterval(k.u0, k.u1), KvGeParamInterval(k.v0, k.v1)};
    std::unique_ptr<KvGeNurbSurface> s(kvgeRuledToNurbs(ruled, box, KvGeTolerance{tol, tol}, true));
    ASSERT_TRUE(s);
    const Surface o = oracleOf(*s);
    const double u0 = std::max(k.u0, 0.0), u1 = std::min(k.u1, 1.0);
    const double v0 = std::max(k.v0, 0.0), v1 = std::min(k.v1, 1.0);
    EXPECT_NEAR(o.knotsU.front(), u0, 1e-15);
    EXPECT_NEAR(o.knotsU.back(), u1, 1e-15);
    EXPECT_NEAR(o.knotsV.front(), v0, 1e-15);
    EXPECT_NEAR(o.knotsV.back(), v1, 1e-15);
    for (int32_t i = 0; i <= 20; ++i)
      for (int32_t j = 0; j <= 4; ++j) {
        const double u = std::min(u1, u0 + (u1 - u0) * i / 20.0),
                     v = std::min(v1, v0 + (v1 - v0) * j / 4.0);
        EXPECT_LT(o.at(u, v).distanceTo(ruled.evalPoint(KvGePoint2d(u, v))), 2 * tol);
      }
  }
  const KvGeUvBox outside{KvGeParamInterval(2.0, 3.0), KvGeParamInterval(0.0, 1.0)};
  EXPECT_FALSE(
      std::unique_ptr<KvGeNurbSurface>(kvgeRuledToNurbs(ruled, outside, KvGeTolerance(), true)));
  const KvGeRuled unset;
  const KvGeUvBox unit{KvGeParamInterval(0.0, 1.0), KvGeParamInterval(0.0, 1.0)};
  EXPECT_FALSE(
      std::unique_ptr<KvGeNurbSurface>(kvgeRuledToNurbs(unset, unit, KvGeTolerance(), true)));
}

}  // namespace

namespace {

// The angle in [lo, hi] whose point of the section at height u is nearest to p: a dense search,
// then golden sections around the best sample.
double nearestAngle(const KvGeSurface& s, double u, const P& p, double lo, double hi) {
  const auto gap = [&](double v) { return s.evalPoint(KvGePoint2d(u, v)).distanceTo(p); };
  const int32_t n = 720;
  double best = lo;
  for (int32_t k = 0; k <= n; ++k) {
    const double v = lo + (hi - lo) * k / n;
    if (gap(v) < gap(best)) best = v;
  }
  double a = std::max(lo, best - (hi - lo) / n), b = std::min(hi, best + (hi - lo) / n);
  const double g = (std::sqrt(5.0) - 1.0) / 2.0;
  for (int32_t k = 0; k < 100; ++k) {
    const double x = b - g * (b - a), y = a + g * (b - a);
    if (gap(x) < gap(y))
      b = y;
    else
      a = x;
  }
  return 0.5 * (a + b);
}

TEST(KvGeRuledSurfaces, EveryConeAndCylinderKindLiesOnItsSurface) {
  const double c = std::cos(0.4), s = std::sin(0.4);
  const V axis = V(0.2, -0.3, 1.0).unitCopy();
  const V ref = V(1.0, 0.5, 0.1).perpendicularPart(axis).unitCopy();
  const KvGeCone cone(c, s, P(1, 2, 3), 2.0, axis, ref, KvGeParamInterval(-0.5, 1.0), 0.2, 4.0);
  const KvGeCylinder cylinder(1.5, P(-1, 0, 2), axis, ref, KvGeParamInterval(-1.0, 2.0), -1.0, 2.0);
  const KvGeEllipCone ellipCone(c, s, P(0, 1, 0), 1.0, 2.5, axis, ref, KvGeParamInterval(0.0, 1.5),
                                0.0, 2 * std::numbers::pi);
  const KvGeEllipCylinder ellipCylinder(0.5, 1.25, P(3, 3, 3), axis, ref,
                                        KvGeParamInterval(-2.0, 0.5), 1.0, 5.5);
  struct Case {
    const char* name;
    const KvGeSurface* surface;
    std::function<KvGeNurbSurface*(const KvGeUvBox&, const KvGeTolerance&, bool)> convert;
  };
  const Case cases[] = {
      {"cone", &cone, [&](auto& b, auto& t, bool p) { return kvgeConeToNurbs(cone, b, t, p); }},
      {"cylinder", &cylinder,
       [&](auto& b, auto& t, bool p) { return kvgeCylinderToNurbs(cylinder, b, t, p); }},
      {"elliptic cone", &ellipCone,
       [&](auto& b, auto& t, bool p) { return kvgeEllipConeToNurbs(ellipCone, b, t, p); }},
      {"elliptic cylinder", &ellipCylinder,
       [&](auto& b, auto& t, bool p) { return kvgeEllipCylinderToNurbs(ellipCylinder, b, t, p); }},
  };
  const double tol = 1e-8;
  for (const Case& k : cases)
    for (const bool same : {false, true}) {
      SCOPED_TRACE(std::string(k.name) + (same ? " with its parameters" : " exact"));
      KvGeUvBox env;
      k.surface->getEnvelope(env.u, env.v);
      std::unique_ptr<KvGeNurbSurface> n(k.convert(env, KvGeTolerance{tol, tol}, same));
      ASSERT_TRUE(n);
      const Surface o = oracleOf(*n);
      EXPECT_NEAR(o.knotsU.front(), env.u.lowerBound, 1e-15);
      EXPECT_NEAR(o.knotsU.back(), env.u.upperBound, 1e-15);
      for (int32_t i = 0; i <= 10; ++i)
        for (int32_t j = 0; j <= 30; ++j) {
          const double u =
              std::min(env.u.upperBound,
                       env.u.lowerBound + (env.u.upperBound - env.u.lowerBound) * i / 10.0);
          const double v = std::min(
              o.knotsV.back(), o.knotsV.front() + (o.knotsV.back() - o.knotsV.front()) * j / 30.0);
          const P p = o.at(u, v);
          if (same) {
            EXPECT_LT(p.distanceTo(k.surface->evalPoint(KvGePoint2d(u, v))), 2 * tol);
          } else {
            // The exact arcs run at their own pace across v while the rulings keep u: the
            // angle of the surface's own ruling through p is that of its foot on the lowest
            // section, found by a search of that section alone.
            const P foot = o.at(env.u.lowerBound, v);
            const double angle =
                nearestAngle(*k.surface, env.u.lowerBound, foot, o.knotsV.front(), o.knotsV.back());
            EXPECT_LT(p.distanceTo(k.surface->evalPoint(KvGePoint2d(u, angle))), 1e-9);
          }
        }
    }
}

}  // namespace

namespace {

TEST(KvGeRuledSurfaces, UnusableNumbersBuildNoRuledSurface) {
  const KvGeNurbCurve3d line(1, KvGeKnotSequence(KvArray<double>{0, 0, 1, 1}, 1e-9),
                             KvArray<KvGePoint3d>{KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0)},
                             KvArray<double>());
  const double pi = std::numbers::pi;
  for (const double x : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300,
                         -1e300}) {
    SCOPED_TRACE(x);
    const KvGePoint3d apex(0, x, 1);
    KvGeNurbSurface s;
    EXPECT_FALSE(kvgeRuledSurfaceOfCurveAndPoint(&line, apex, s, KvGeTolerance(), 0, 1, false));
    EXPECT_FALSE(kvgeRuledSurfaceFromCurves(&line, nullptr, s, KvGeTolerance(), nullptr, nullptr,
                                            &apex, 0, 1));
    // A radius, a centre or a height of the frustum.
    EXPECT_FALSE(kvgeEllipseFrustumToNurbs(KvGePoint3d(), KvGePoint3d(0, 0, 1), KvGeVector3d::kXAxis,
                                           KvGeVector3d::kYAxis, 1, x, 1, 1, s, KvGeTolerance(),
                                           0, 1, 0, pi, false));
    EXPECT_FALSE(kvgeEllipseFrustumToNurbs(KvGePoint3d(x, 0, 0), KvGePoint3d(0, 0, 1),
                                           KvGeVector3d::kXAxis, KvGeVector3d::kYAxis, 1, 1, 1, 1,
                                           s, KvGeTolerance(), 0, 1, 0, pi, false));
    EXPECT_FALSE(kvgeEllipseFrustumToNurbs(KvGePoint3d(), KvGePoint3d(0, 0, 1), KvGeVector3d::kXAxis,
                                           KvGeVector3d::kYAxis, 1, 1, 1, 1, s, KvGeTolerance(),
                                           0, x, 0, pi, false));
    EXPECT_EQ(s.numControlPointsInU(), 0);
  }
  KvGeNurbSurface s;
  ASSERT_TRUE(kvgeRuledSurfaceOfCurveAndPoint(&line, KvGePoint3d(0, 1, 1), s, KvGeTolerance(), 0, 1,
                                              false));
  for (const double x : {1e300, -HUGE_VAL})
    EXPECT_FALSE(std::unique_ptr<KvGeNurbSurface>(kvgeReparametrizeNurbSurface(s, true, 0.0, x)));
}

}  // namespace

namespace {

TEST(KvGeRuledSurfaces, ReparametrisedSurfacesCarryTheDefaultKnotTolerance) {
  // Side curves whose knots carry a coarse tolerance of their own.
  const KvGeNurbCurve3d a(1, KvGeKnotSequence(KvArray<double>{0, 0, 0.5, 1, 1}, 1e-6),
                          KvArray<KvGePoint3d>{KvGePoint3d(0, 0, 0), KvGePoint3d(1, 1, 0),
                                               KvGePoint3d(2, 0, 0)},
                          KvArray<double>());
  const KvGeNurbCurve3d b(1, KvGeKnotSequence(KvArray<double>{0, 0, 0.5, 1, 1}, 1e-6),
                          KvArray<KvGePoint3d>{KvGePoint3d(0, 0, 1), KvGePoint3d(1, 2, 1),
                                               KvGePoint3d(2, 0, 1)},
                          KvArray<double>());
  KvGeNurbSurface s;
  ASSERT_TRUE(kvgeRuledSurfaceOfCompatibleCurves(&a, &b, s, KvGeTolerance(), 0.0, 1.0));
  const auto tolerances = [](const KvGeNurbSurface& surface, double& tu, double& tv) {
    int32_t du = 0, dv = 0, pu = 0, pv = 0, nu = 0, nv = 0;
    KvArray<KvGePoint3d> points;
    KvArray<double> weights;
    KvGeKnotSequence ku, kv;
    surface.getDefinition(du, dv, pu, pv, nu, nv, points, weights, ku, kv);
    tu = ku.tolerance();
    tv = kv.tolerance();
  };
  for (const bool inU : {true, false})
    for (const double hi : {3.0, -3.0}) {
      SCOPED_TRACE(testing::Message() << (inU ? "u" : "v") << " onto [0, " << hi << "]");
      std::unique_ptr<KvGeNurbSurface> r(kvgeReparametrizeNurbSurface(s, inU, 0.0, hi));
      ASSERT_TRUE(r);
      double tu = 0, tv = 0;
      tolerances(*r, tu, tv);
      EXPECT_EQ(tu, 1e-9);
      EXPECT_EQ(tv, 1e-9);
    }
  // The ruled surface between two curves ends in that reparametrisation.
  KvGeNurbSurface ruled;
  ASSERT_TRUE(kvgeRuledSurfaceFromCurves(&a, &b, ruled, KvGeTolerance(), nullptr, nullptr, nullptr,
                                         0.0, 1.0));
  double tu = 0, tv = 0;
  tolerances(ruled, tu, tv);
  EXPECT_EQ(tu, 1e-9);
  EXPECT_EQ(tv, 1e-9);
}

}  // namespace
