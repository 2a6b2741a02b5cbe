#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeCone.h"
#include "KvGeCurve3dImpl.h"
#include "KvGeCurveOnSurfaceDerivatives.h"
#include "KvGeCylinder.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEllipCone.h"
#include "KvGeEllipCylinder.h"
#include "KvGeErrorRecorder.h"
#include "KvGeKnotSequence.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbSurface.h"
#include "KvGeOffsetSurface.h"
#include "KvGePlane.h"
#include "KvGeRevolvedSurface.h"
#include "KvGeRuled.h"
#include "KvGeSphere.h"
#include "KvGeSurfaceCurve2dTo3d.h"
#include "KvGeSurfaceImpl.h"
#include "KvGeTorus.h"

// Third-order partials of every surface kind and the third derivative of a curve on a surface,
// each checked against central differences of the second order, which the evaluators have
// given correctly for long.
namespace kvgesurfacethirdderivtest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
constexpr double kThirdPi = std::numbers::pi;
// Central differences with this step: truncation ~ h^2 times the fifth derivative, rounding ~
// 1e-16 |S| / h; both far below the tolerance below for surfaces of unit to ten size.
constexpr double kThirdStep = 1e-4;

struct ThirdImplPeek : KvGeEntity3d {
  static const KvGeSurfaceImpl& of(const KvGeEntity3d& e) {
    return *static_cast<const KvGeSurfaceImpl*>(implOf(e));
  }
};

// The point and count derivatives of a 3D curve, straight from its implementation (the public
// form clamps the count).
struct ThirdCurvePeek : KvGeEntity3d {
  static std::vector<V> of(const KvGeCurve3d& c, double t, int count) {
    std::vector<V> out(size_t(count + 1), V(7.0, 7.0, 7.0));
    static_cast<const KvGeCurve3dImpl*>(implOf(c))->evaluate(t, count, out.data());
    return out;
  }
};

std::vector<V> thirdGrid(const KvGeSurface& s, const KvGePoint2d& uv, int order) {
  std::vector<V> m(size_t((order + 1) * (order + 1)), V(7.0, 7.0, 7.0));
  ThirdImplPeek::of(s).evaluate(uv, order, m.data(), nullptr);
  return m;
}

KvGeNurbSurface thirdWavyNurbs(bool rational) {
  KvArray<P> net;
  KvArray<double> weights;
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) {
      net.append(P(i, j, 0.5 * std::cos(0.9 * i) * std::sin(0.8 * j)));
      weights.append(1.0 + 0.4 * std::sin(1.3 * i + 0.7 * j));
    }
  KvArray<double> k;
  for (double x : {0, 0, 0, 0, 1, 2, 3, 3, 3, 3})
    k.append(x);
  const KvGeKnotSequence knots(k, 1e-9);
  if (!rational) return KvGeNurbSurface(3, 3, 0, 0, 6, 6, net, KvArray<double>(), knots, knots);
  return KvGeNurbSurface(3, 3, KvGe::kOpen | KvGe::kRational, KvGe::kOpen | KvGe::kRational, 6, 6,
                         net, weights, knots, knots);
}

struct ThirdSurfaceCase {
  std::string name;
  std::function<std::unique_ptr<KvGeSurface>()> make;
  // Parameter points well inside the envelope and off the knots of spline surfaces.
  std::vector<KvGePoint2d> at;
};

std::vector<ThirdSurfaceCase> thirdSurfaces() {
  const std::vector<KvGePoint2d> angles = {{0.3, 0.4}, {-0.7, 2.1}, {1.1, -2.6}};
  const std::vector<KvGePoint2d> splines = {{0.45, 0.6}, {1.5, 1.65}, {2.55, 2.7}};
  const std::vector<KvGePoint2d> unit = {{0.2, 0.3}, {0.55, 0.8}, {0.85, 0.45}};
  return {
      {"plane", [] { return std::make_unique<KvGePlane>(P(0, 0, 1), V(0.2, 0.3, 1)); }, angles},
      {"sphere",
       [] {
         return std::make_unique<KvGeSphere>(5.0, P(1, 2, 3), V(0, 0, 1), V(1, 0, 0), -1.2, 1.2,
                                             -kThirdPi, kThirdPi);
       },
       angles},
      {"cylinder",
       [] {
         return std::make_unique<KvGeCylinder>(2.0, P(0, 0, 0), V(1, 0, 0), V(0, 1, 0),
                                               KvGeParamInterval(-2.0, 2.0), -kThirdPi, kThirdPi);
       },
       angles},
      {"cone",
       [] {
         return std::make_unique<KvGeCone>(0.8, 0.6, P(0, 0, 0), 2.0, V(0, 0, 1), V(1, 0, 0),
                                           KvGeParamInterval(-2.0, 2.0), -kThirdPi, kThirdPi);
       },
       angles},
      {"torus",
       [] {
         return std::make_unique<KvGeTorus>(3.0, 1.0, P(0, 0, 1), V(0, 1, 0), V(1, 0, 0), -kThirdPi,
                                            kThirdPi, -kThirdPi, kThirdPi);
       },
       angles},
      {"elliptical cylinder",
       [] {
         return std::make_unique<KvGeEllipCylinder>(1.0, 2.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0),
                                                    KvGeParamInterval(-2.0, 2.0), -kThirdPi,
                                                    kThirdPi);
       },
       angles},
      {"elliptical cone",
       [] {
         return std::make_unique<KvGeEllipCone>(0.8, 0.6, P(0, 0, 0), 1.0, 2.0, V(0, 0, 1),
                                                V(1, 0, 0), KvGeParamInterval(-2.0, 2.0), -kThirdPi,
                                                kThirdPi);
       },
       angles},
      {"nurbs", [] { return std::make_unique<KvGeNurbSurface>(thirdWavyNurbs(false)); }, splines},
      {"rational nurbs", [] { return std::make_unique<KvGeNurbSurface>(thirdWavyNurbs(true)); },
       splines},
      {"revolved ellipse",
       [] {
         const KvGeEllipArc3d profile(P(3, 0, 0), V(1, 0, 0.3), V(-0.3, 0, 1), 1.5, 0.7, 0.0,
                                      2 * kThirdPi);
         return std::make_unique<KvGeRevolvedSurface>(profile, P(0.5, -1, 2), V(0, 0, 1),
                                                      V(1, 0, 0));
       },
       unit},
      {"spun ellipse",
       [] {
         const KvGeEllipArc3d profile(P(3, 0, 0), V(1, 0, 0.3), V(-0.3, 0, 1), 1.5, 0.7, 0.0,
                                      2 * kThirdPi);
         return std::make_unique<KvGeSpunSurf>(profile, P(0, 0, 0), V(0, 0, 1));
       },
       unit},
      {"ruled arc to ellipse",
       [] {
         const KvGeCircArc3d arc(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 2.0, 0.0, kThirdPi / 2);
         const KvGeEllipArc3d ellipse(P(0, 0, 3), V(1, 0, 0), V(0, 1, 0.2), 3.0, 1.0, 0.2, 1.9);
         return std::make_unique<KvGeRuled>(arc, ellipse);
       },
       unit},
      {"offset sphere",
       [] {
         const KvGeSphere base(5.0, P(1, 2, 3), V(0, 0, 1), V(1, 0, 0), -1.2, 1.2, -kThirdPi,
                               kThirdPi);
         return std::make_unique<KvGeOffsetSurface>(&base, 0.7);
       },
       angles},
      {"offset nurbs",
       [] {
         const KvGeNurbSurface base = thirdWavyNurbs(false);
         return std::make_unique<KvGeOffsetSurface>(&base, -0.3);
       },
       splines},
  };
}

double thirdScale(const std::vector<V>& m, int order) {
  double scale = 1.0;
  for (int i = 0; i <= order; ++i)
    for (int j = 0; i + j <= order; ++j)
      scale = std::max(scale, m[size_t(i * (order + 1) + j)].length());
  return scale;
}

TEST(KvGeSurfaceThirdDerivatives, EverySurfaceKindGivesThirdPartialsOfItsSecondOnes) {
  for (const ThirdSurfaceCase& c : thirdSurfaces()) {
    const auto s = c.make();
    for (const KvGePoint2d& uv : c.at) {
      SCOPED_TRACE(testing::Message() << c.name << " at " << uv.x << ", " << uv.y);
      const std::vector<V> m3 = thirdGrid(*s, uv, 3);
      const std::vector<V> m2 = thirdGrid(*s, uv, 2);
      const auto at3 = [&](int i, int j) { return m3[size_t(i * 4 + j)]; };
      // The lower orders of an order-3 evaluation are those of an order-2 one.
      for (int i = 0; i <= 2; ++i)
        for (int j = 0; i + j <= 2; ++j)
          EXPECT_LT((at3(i, j) - m2[size_t(i * 3 + j)]).length(), 1e-9 * thirdScale(m2, 2))
              << "(" << i << ", " << j << ")";
      const double h = kThirdStep;
      const auto up = thirdGrid(*s, KvGePoint2d(uv.x + h, uv.y), 2);
      const auto um = thirdGrid(*s, KvGePoint2d(uv.x - h, uv.y), 2);
      const auto vp = thirdGrid(*s, KvGePoint2d(uv.x, uv.y + h), 2);
      const auto vm = thirdGrid(*s, KvGePoint2d(uv.x, uv.y - h), 2);
      const auto du = [&](int i, int j) {
        return (up[size_t(i * 3 + j)] - um[size_t(i * 3 + j)]) * (1.0 / (2 * h));
      };
      const auto dv = [&](int i, int j) {
        return (vp[size_t(i * 3 + j)] - vm[size_t(i * 3 + j)]) * (1.0 / (2 * h));
      };
      const double tol = 1e-6 * thirdScale(m3, 3);
      struct Check {
        int i, j;
        V fd;
        const char* how;
      };
      const Check checks[] = {
          {3, 0, du(2, 0), "Suuu from Suu"}, {2, 1, dv(2, 0), "Suuv from Suu"},
          {2, 1, du(1, 1), "Suuv from Suv"}, {1, 2, du(0, 2), "Suvv from Svv"},
          {1, 2, dv(1, 1), "Suvv from Suv"}, {0, 3, dv(0, 2), "Svvv from Svv"},
      };
      for (const Check& k : checks)
        EXPECT_LT((at3(k.i, k.j) - k.fd).length(), tol) << k.how;
    }
  }
}

TEST(KvGeSurfaceThirdDerivatives, DerivativeMatrixTakesTheThirdOrderAndRefusesTheFourth) {
  const KvGeTorus torus(3.0, 1.0, P(0, 0, 1), V(0, 1, 0), V(1, 0, 0), -kThirdPi, kThirdPi,
                        -kThirdPi, kThirdPi);
  const KvGePoint2d uv(0.4, -1.3);
  KvGeDerivativeMatrix matrix(4, 4);
  kvgeSurfaceDerivativeMatrix(torus, uv, 3, matrix);
  const std::vector<V> grid = thirdGrid(torus, uv, 3);
  for (int i = 0; i <= 3; ++i)
    for (int j = 0; i + j <= 3; ++j)
      EXPECT_LT((matrix.at(i, j) - grid[size_t(i * 4 + j)]).length(), 1e-14);
  KvGeDerivativeMatrix wide(5, 5);
  EXPECT_THROW(kvgeSurfaceDerivativeMatrix(torus, uv, 4, wide), KvError);
  KvGeDerivativeMatrix narrow(3, 3);
  EXPECT_THROW(kvgeSurfaceDerivativeMatrix(torus, uv, 3, narrow), KvError);
}

TEST(KvGeSurfaceThirdDerivatives, RuledSurfaceGivesSecondOrderCurveDerivativesThroughTheGrid) {
  // The ruled surface's public derivative list stops at the first order; the curve on it still
  // gets its second and third derivatives.
  const KvGeCircArc3d arc(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 2.0, 0.0, kThirdPi / 2);
  const KvGeEllipArc3d ellipse(P(0, 0, 3), V(1, 0, 0), V(0, 1, 0.2), 3.0, 1.0, 0.2, 1.9);
  const KvGeRuled ruled(arc, ellipse);
  const KvGeLineSeg2d line(KvGePoint2d(0.1, 0.2), KvGePoint2d(0.9, 0.7));
  const KvGeSurfaceCurve2dTo3d curve(line, ruled);
  KvGeErrorRecorder recorder;
  const std::vector<V> d = ThirdCurvePeek::of(curve, 0.4, 3);
  EXPECT_TRUE(KvGeErrorRecorder::codes().empty());
  // Brute force: second differences of points along the line.
  const double h = 1e-4;
  const auto at = [&](double t) { return ruled.evalPoint(line.evalPoint(t)).asVector(); };
  const V second = (at(0.4 + h) - at(0.4) * 2.0 + at(0.4 - h)) * (1.0 / (h * h));
  EXPECT_LT((d[2] - second).length(), 1e-5);
}

struct ThirdCurveCase {
  std::string name;
  std::function<std::unique_ptr<KvGeCurve2d>()> make;
  double from, to;
};

std::vector<ThirdCurveCase> thirdParamCurves() {
  return {
      {"segment",
       [] { return std::make_unique<KvGeLineSeg2d>(KvGePoint2d(0.2, 0.3), KvGePoint2d(0.8, 0.7)); },
       0.1, 0.9},
      {"arc", [] { return std::make_unique<KvGeCircArc2d>(KvGePoint2d(0.5, 0.5), 0.3, 0.2, 2.5); },
       0.4, 2.3},
      {"spline",
       [] {
         KvArray<double> k;
         for (double x : {0, 0, 0, 0, 1, 1, 1, 1})
           k.append(x);
         KvArray<KvGePoint2d> points;
         for (const KvGePoint2d p : {KvGePoint2d(0.15, 0.2), KvGePoint2d(0.4, 0.9),
                                     KvGePoint2d(0.7, 0.1), KvGePoint2d(0.85, 0.75)})
           points.append(p);
         return std::make_unique<KvGeNurbCurve2d>(3, KvGeKnotSequence(k, 1e-9), points);
       },
       0.1, 0.9},
  };
}

// A parameter curve over the unit square, taken onto a surface's stretch [u0, u1] x [v0, v1].
std::unique_ptr<KvGeSurface> thirdSurfaceOverUnitSquare(const std::string& name) {
  for (const ThirdSurfaceCase& c : thirdSurfaces())
    if (c.name == name) return c.make();
  return nullptr;
}

TEST(KvGeSurfaceThirdDerivatives, CurveOnSurfaceThirdDerivativeFollowsItsSecond) {
  // The surfaces whose parameters over the unit square stay inside their envelope and off
  // spline knots, so the curves' derivatives are smooth there.
  const char* surfaces[] = {"plane",
                            "sphere",
                            "cylinder",
                            "cone",
                            "torus",
                            "elliptical cone",
                            "revolved ellipse",
                            "spun ellipse",
                            "ruled arc to ellipse",
                            "offset sphere"};
  std::mt19937 rng(1217);
  for (const char* surfaceName : surfaces) {
    const auto surface = thirdSurfaceOverUnitSquare(surfaceName);
    ASSERT_NE(surface, nullptr) << surfaceName;
    for (const ThirdCurveCase& c : thirdParamCurves()) {
      const auto param = c.make();
      const KvGeSurfaceCurve2dTo3d curve(*param, *surface);
      std::uniform_real_distribution<double> pick(c.from, c.to);
      for (int n = 0; n < 4; ++n) {
        const double t = pick(rng);
        SCOPED_TRACE(testing::Message() << surfaceName << " / " << c.name << " at " << t);
        const std::vector<V> d = ThirdCurvePeek::of(curve, t, 3);
        const double h = kThirdStep;
        const std::vector<V> p = ThirdCurvePeek::of(curve, t + h, 2);
        const std::vector<V> m = ThirdCurvePeek::of(curve, t - h, 2);
        double scale = 1.0;
        for (const V& v : d)
          scale = std::max(scale, v.length());
        EXPECT_LT((d[3] - (p[2] - m[2]) * (1.0 / (2 * h))).length(), 1e-6 * scale);
        // And the lower orders agree with a plain evaluation of two.
        const std::vector<V> two = ThirdCurvePeek::of(curve, t, 2);
        for (int k = 0; k < 3; ++k)
          EXPECT_LT((d[k] - two[k]).length(), 1e-10 * scale);
      }
    }
  }
}

TEST(KvGeSurfaceThirdDerivatives, CircleOnAPlaneHasTheClosedFormThirdDerivative) {
  // On a plane with parameter axes X = Su and Y = Sv, c(t) = centre + r (cos t, sin t) gives
  // C''' = r (sin t X - cos t Y).
  const KvGePlane plane(P(1, -2, 0.5), V(1, 0, 0), V(0, 1, 1));
  const std::vector<V> axes = thirdGrid(plane, KvGePoint2d(0, 0), 1);
  const V x = axes[2], y = axes[1];
  const double r = 0.75;
  const KvGeCircArc2d circle(KvGePoint2d(0.3, -0.4), r);
  const KvGeSurfaceCurve2dTo3d curve(circle, plane);
  for (const double t : {0.0, 0.9, 2.2, 4.0, 5.9}) {
    const std::vector<V> d = ThirdCurvePeek::of(curve, t, 3);
    const V expected = x * (r * std::sin(t)) - y * (r * std::cos(t));
    EXPECT_LT((d[3] - expected).length(), 1e-12) << t;
  }
}

TEST(KvGeSurfaceThirdDerivatives, FourOrMoreDerivativesReportAndZeroTheOrdersAboveThree) {
  const KvGeSphere sphere(2.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), -1.2, 1.2, -kThirdPi, kThirdPi);
  const KvGeLineSeg2d line(KvGePoint2d(0.1, 0.2), KvGePoint2d(0.9, 0.7));
  const KvGeSurfaceCurve2dTo3d curve(line, sphere);
  const std::vector<V> three = ThirdCurvePeek::of(curve, 0.3, 3);
  KvGeErrorRecorder recorder;
  const std::vector<V> five = ThirdCurvePeek::of(curve, 0.3, 5);
  EXPECT_EQ(KvGeErrorRecorder::codes(), std::vector<KvResult>{eNotImplementedYet});
  for (int k = 0; k < 4; ++k)
    EXPECT_LT((five[k] - three[k]).length(), 1e-14) << k;
  for (int k = 4; k <= 5; ++k) {
    EXPECT_EQ(five[size_t(k)].x, 0.0) << k;
    EXPECT_EQ(five[size_t(k)].y, 0.0) << k;
    EXPECT_EQ(five[size_t(k)].z, 0.0) << k;
  }
}

}  // namespace

}  // namespace kvgesurfacethirdderivtest
