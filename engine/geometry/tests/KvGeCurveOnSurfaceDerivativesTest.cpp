#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "KvAnsiString.h"
#include "KvError.h"
#include "KvGeCurveOnSurfaceDerivatives.h"
#include "KvGeCurveTestSupport.h"
#include "KvGePlane.h"

namespace kvgecurveonsurfacederivativestest {

namespace {

using V = KvGeVector3d;
using V2 = KvGeVector2d;

// S(u, v) = (u^2 v, sin(u) + v^3, u v^2 - 2 u^3) with every partial derivative to order 3, and
// the curve u(t) = t^2 - t, v(t) = cos(t): C(t) = S(u(t), v(t)) written out by hand, its
// derivatives by central differences of the composed formula.
V surfacePoint(double u, double v) {
  return V(u * u * v, std::sin(u) + v * v * v, u * v * v - 2 * u * u * u);
}

void fillMatrix(double u, double v, KvGeDerivativeMatrix& m) {
  m.at(0, 0) = surfacePoint(u, v);
  m.at(1, 0) = V(2 * u * v, std::cos(u), v * v - 6 * u * u);
  m.at(0, 1) = V(u * u, 3 * v * v, 2 * u * v);
  m.at(2, 0) = V(2 * v, -std::sin(u), -12 * u);
  m.at(1, 1) = V(2 * u, 0, 2 * v);
  m.at(0, 2) = V(0, 6 * v, 2 * u);
  m.at(3, 0) = V(0, -std::cos(u), -12);
  m.at(2, 1) = V(2, 0, 0);
  m.at(1, 2) = V(0, 0, 2);
  m.at(0, 3) = V(0, 6, 0);
}

V curvePoint(double t) { return surfacePoint(t * t - t, std::cos(t)); }

}  // namespace

// The composed derivatives of orders 1 to 3 agree with central differences of C(t).
TEST(KvGeCurveOnSurfaceDerivatives, MatchesDifferencesOfTheComposedCurve) {
  std::mt19937 random(3);
  std::uniform_real_distribution<double> parameter(-1.5, 1.5);
  for (int k = 0; k < 20; ++k) {
    const double t = parameter(random);
    const double u = t * t - t, v = std::cos(t);
    KvGeDerivativeMatrix m(4, 4);
    fillMatrix(u, v, m);
    const V2 uv[4] = {V2(u, v), V2(2 * t - 1, -std::sin(t)), V2(2, -std::cos(t)),
                      V2(0, std::sin(t))};
    V out[4];
    kvgeComposeCurveOnSurfaceDerivatives(3, m, uv, out);
    const double h = 1e-3;
    const V c0 = curvePoint(t), cp = curvePoint(t + h), cm = curvePoint(t - h);
    const V cpp = curvePoint(t + 2 * h), cmm = curvePoint(t - 2 * h);
    const V d1 = (cp - cm) * (0.5 / h);
    const V d2 = (cp - c0 * 2.0 + cm) * (1 / (h * h));
    const V d3 = (cpp - cp * 2.0 + cm * 2.0 - cmm) * (0.5 / (h * h * h));
    EXPECT_LE((out[0] - c0).length(), 1e-15);
    EXPECT_LE((out[1] - d1).length(), 1e-5 * (1 + d1.length()));
    EXPECT_LE((out[2] - d2).length(), 1e-5 * (1 + d2.length()));
    EXPECT_LE((out[3] - d3).length(), 1e-4 * (1 + d3.length()));
  }
}

// Order 0 copies the point only; an order above 3 writes the first three derivatives, then
// raises "Derivative order too high"; a matrix too small for the order is refused.
TEST(KvGeCurveOnSurfaceDerivatives, OrdersAndTheirLimits) {
  KvGeDerivativeMatrix m(5, 5);
  EXPECT_TRUE(m.isOnHeap());
  fillMatrix(0.3, 0.8, m);
  const V2 uv[5] = {V2(0.3, 0.8), V2(1, 2), V2(-1, 0.5), V2(0.25, 3), V2(9, 9)};
  const V untouched(7, 7, 7);
  V out[5] = {untouched, untouched, untouched, untouched, untouched};
  kvgeComposeCurveOnSurfaceDerivatives(0, m, uv, out);
  EXPECT_EQ(out[0].x, surfacePoint(0.3, 0.8).x);
  EXPECT_EQ(out[1].x, untouched.x);
  std::string message;
  try {
    kvgeComposeCurveOnSurfaceDerivatives(4, m, uv, out);
  } catch (const KvError& e) {
    message = std::string(e.description().toAnsi());
    EXPECT_EQ(e.resultCode(), eNotImplementedYet);
  }
  EXPECT_EQ(message, "Derivative order too high");
  V third[4];
  kvgeComposeCurveOnSurfaceDerivatives(3, m, uv, third);
  EXPECT_EQ(out[3].x, third[3].x);
  EXPECT_EQ(out[4].x, untouched.x);
  KvGeDerivativeMatrix small(2, 2);
  EXPECT_FALSE(small.isOnHeap());
  // Sixteen entries, the matrix of three derivatives, still fit inside; seventeen do not.
  EXPECT_FALSE(KvGeDerivativeMatrix(4, 4).isOnHeap());
  EXPECT_FALSE(KvGeDerivativeMatrix(2, 8).isOnHeap());
  EXPECT_TRUE(KvGeDerivativeMatrix(1, 17).isOnHeap());
  EXPECT_EQ(kvgecurvetest::errorRaisedBy(
                [&] { kvgeComposeCurveOnSurfaceDerivatives(2, small, uv, out); }),
            eInvalidIndex);
}

// On a plane the 2D line (t, c) has C' = Su, and every higher derivative vanishes.
TEST(KvGeCurveOnSurfaceDerivatives, StraightLineOnAPlane) {
  const KvGePlane plane(KvGePoint3d(1, 2, 3), V(2, 0, 1), V(0, 1, -1));
  KvGeDerivativeMatrix m(3, 3);
  kvgeSurfaceDerivativeMatrix(plane, KvGePoint2d(0.4, 0.7), 2, m);
  const V2 uv[3] = {V2(0.4, 0.7), V2(1, 0), V2(0, 0)};
  V out[3];
  kvgeComposeCurveOnSurfaceDerivatives(2, m, uv, out);
  kvgecurvetest::expectNear(out[1], m.at(1, 0));
  EXPECT_LE(out[2].length(), 1e-15);
  kvgecurvetest::expectNear(KvGePoint3d::kOrigin + out[0], plane.evalPoint(KvGePoint2d(0.4, 0.7)));
}

}  // namespace kvgecurveonsurfacederivativestest
