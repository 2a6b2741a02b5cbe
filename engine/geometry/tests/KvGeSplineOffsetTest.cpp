#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "KvGeKnotSequence.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbCurve2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGePlane.h"
#include "KvGeSplineOffset.h"

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;

KvGeNurbSurface netSurface(const std::vector<P>& net, int32_t nu, int32_t nv) {
  const auto clamped = [](int32_t n, int32_t p) {
    KvArray<double> k;
    for (int32_t i = 0; i <= p; ++i) k.append(0.0);
    for (int32_t i = 1; i < n - p; ++i) k.append(double(i));
    for (int32_t i = 0; i <= p; ++i) k.append(double(n - p));
    return KvGeKnotSequence(k, 1e-9);
  };
  KvArray<P> points;
  for (const P& p : net) points.append(p);
  return KvGeNurbSurface(2, 2, 17, 17, nu, nv, points, KvArray<double>(), clamped(nu, 2), clamped(nv, 2));
}

KvArray<P> pointsOf(const KvGeNurbSurface& s) {
  KvArray<P> p;
  s.getControlPointArray(p);
  return p;
}

TEST(KvGeSplineOffset, AFlatNetMovesAlongItsNormalInEveryOrientation) {
  struct Case {
    const char* name;
    P origin;
    V u, v;  // steps along u and v; the normal is u x v
    double d;
  };
  const Case cases[] = {
      {"xy plane", P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 0.5},
      {"reversed in v", P(1, 2, 3), V(1, 0, 0), V(0, -2, 0), 2.0},
      {"tilted, uneven", P(-3, 1, 4), V(0.3, 0.4, 1.2), V(-1, 0.5, 0.1), -0.75},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<P> net;
    for (int32_t i = 0; i < 3; ++i)
      for (int32_t j = 0; j < 3; ++j)
        net.push_back(k.origin + k.u * (i * (1.0 + 0.2 * j)) + k.v * j);
    KvGeNurbSurface s = netSurface(net, 3, 3);
    ASSERT_TRUE(kvgeOffsetNurbSurfaceNet(s, k.d));
    const V n = k.u.cross(k.v) * (1.0 / k.u.cross(k.v).length());
    const KvArray<P> moved = pointsOf(s);
    ASSERT_EQ(moved.length(), 9);
    for (int32_t i = 0; i < 9; ++i)
      EXPECT_LT(moved[i].distanceTo(net[size_t(i)] + n * k.d), 1e-12) << i;
  }
}

TEST(KvGeSplineOffset, APoleRowMovesRigidlyWithItsNeighboursNormal) {
  std::vector<P> net;
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t j = 0; j < 4; ++j)
      net.push_back(i == 0 ? P(0, 0, 1) : P(i * std::cos(j * 0.5), i * std::sin(j * 0.5), 1.0 - 0.2 * i));
  KvGeNurbSurface s = netSurface(net, 3, 4);
  ASSERT_TRUE(kvgeOffsetNurbSurfaceNet(s, 0.25));
  const KvArray<P> moved = pointsOf(s);
  for (int32_t j = 1; j < 4; ++j)
    EXPECT_EQ(moved[j], moved[0]);
  EXPECT_NEAR(moved[0].distanceTo(net[0]), 0.25, 1e-12);
  // Every other point moved by exactly d.
  for (int32_t k = 4; k < 12; ++k)
    EXPECT_NEAR(moved[k].distanceTo(net[size_t(k)]), 0.25, 1e-12) << k;
}

TEST(KvGeSplineOffset, ANetOfOnePointHasNoNormal) {
  const std::vector<P> net(9, P(1, 2, 3));
  KvGeNurbSurface s = netSurface(net, 3, 3);
  EXPECT_FALSE(kvgeOffsetNurbSurfaceNet(s, 1.0));
  const KvArray<P> after = pointsOf(s);
  for (int32_t k = 0; k < 9; ++k)
    EXPECT_EQ(after[k], P(1, 2, 3));
  KvGeNurbSurface unset;
  EXPECT_FALSE(kvgeOffsetNurbSurfaceNet(unset, 1.0));
  std::vector<P> flat;
  for (int32_t k = 0; k < 9; ++k)
    flat.push_back(P(k / 3, k % 3, 0));
  KvGeNurbSurface f = netSurface(flat, 3, 3);
  EXPECT_FALSE(kvgeOffsetNurbSurfaceNet(f, std::nan("")));
  EXPECT_EQ(pointsOf(f)[4], flat[4]);
}

TEST(KvGeSplineOffset, CurvesOnSurfacesExactlyAndByFitting) {
  std::vector<P> net;
  for (int32_t i = 0; i < 4; ++i)
    for (int32_t j = 0; j < 4; ++j)
      net.push_back(P(i, j, 0.3 * std::sin(i + 2.0 * j)));
  const KvGeNurbSurface s = netSurface(net, 4, 4);
  const KvArray<KvGePoint2d> uv{KvGePoint2d(0.1, 0.2), KvGePoint2d(0.8, 1.9), KvGePoint2d(1.7, 0.4)};
  const KvGeNurbCurve2d c2(2, KvGeKnotSequence(KvArray<double>{0, 0, 0, 1, 1, 1}, 1e-9), uv, KvArray<double>());
  for (const int32_t fit : {0, 1}) {
    SCOPED_TRACE(fit);
    KvGeNurbCurve3d result;
    ASSERT_TRUE(kvgeCurve3dOnSurface(s, c2, result, fit == 0 ? 0.0 : 1e-7, fit));
    const double allowed = fit == 0 ? 1e-6 : 1e-6;
    for (int32_t k = 0; k <= 100; ++k) {
      const double t = k / 100.0;
      const P onSurface = s.evalPoint(c2.evalPoint(t));
      const double to = result.startParam() + (result.endParam() - result.startParam()) * t;
      EXPECT_LT(result.evalPoint(to).distanceTo(onSurface), allowed) << t;
    }
  }
  // The exact path serves NURBS on NURBS only.
  const KvGePlane plane(P(0, 0, 0), V::kZAxis);
  const KvGeLineSeg2d line(KvGePoint2d(0, 0), KvGePoint2d(1, 1));
  KvGeNurbCurve3d result;
  EXPECT_FALSE(kvgeCurve3dOnSurface(plane, c2, result, 0.0, 0));
  EXPECT_FALSE(kvgeCurve3dOnSurface(s, line, result, 0.0, 0));
  ASSERT_TRUE(kvgeCurve3dOnSurface(plane, line, result, 1e-9, 1));
  EXPECT_LT(result.evalPoint(result.endParam()).distanceTo(plane.evalPoint(KvGePoint2d(1, 1))), 1e-9);
}

}  // namespace

namespace {

TEST(KvGeSplineOffset, ADistanceThatIsNoModerateNumberMovesNothing) {
  std::vector<KvGePoint3d> flat;
  for (int32_t k = 0; k < 9; ++k)
    flat.push_back(KvGePoint3d(k / 3, k % 3, 0));
  for (const double d : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, -1e300}) {
    SCOPED_TRACE(d);
    KvGeNurbSurface s = netSurface(flat, 3, 3);
    EXPECT_FALSE(kvgeOffsetNurbSurfaceNet(s, d));
    const KvArray<KvGePoint3d> after = pointsOf(s);
    for (int32_t k = 0; k < 9; ++k)
      EXPECT_EQ(after[k], flat[size_t(k)]);
  }
  KvGeNurbSurface s = netSurface(flat, 3, 3);
  ASSERT_TRUE(kvgeOffsetNurbSurfaceNet(s, 1e299));
  EXPECT_EQ(pointsOf(s)[4].z, 1e299);
}

}  // namespace
