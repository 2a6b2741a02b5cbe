#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "KvError.h"
#include "KvGeCone.h"
#include "KvGeNurbSurface.h"
#include "KvGeNurbTestSupport.h"
#include "KvGePlane.h"
#include "KvGeSphere.h"
#include "KvGeSurfacePoleFinder.h"
#include "KvGeTorus.h"

namespace kvgesurfacepolefindertest {

namespace {

using P = KvGePoint3d;
using P2 = KvGePoint2d;
using V = KvGeVector3d;
constexpr double kPi = std::numbers::pi;

using kvgenurbtest::biquadraticPatch;
using kvgenurbtest::knots;

TEST(KvGeSurfacePoleFinder, ClassifyPoleMask) {
  const struct {
    int32_t mask, expected;
  } cases[] = {{0x01, 0}, {0x0f, 0}, {0x10, 1}, {0xf0, 1}, {0x11, -1}, {0, -2}};
  for (const auto& c : cases) EXPECT_EQ(kvgeClassifyPoleMask(c.mask), c.expected) << c.mask;
}

TEST(KvGeSurfacePoleFinder, ConeApexIsInTheCache) {
  const KvGeCone cone(std::cos(kPi / 6), std::sin(kPi / 6), P(0, 0, 0), 2.0, V(0, 0, 1),
                      V(1, 0, 0), KvGeParamInterval(), 0.0, 2 * kPi);
  KvGeSurfacePoles poles;
  KvGeSurfacePoleFinder finder;
  finder.attach(&cone, &poles);
  EXPECT_TRUE(poles.complete);
  ASSERT_EQ(poles.uCount, 1);
  EXPECT_EQ(poles.vCount, 0);
  EXPECT_EQ(poles.uPoles[0].radius, 0.0);
  EXPECT_LT(poles.uPoles[0].centre.distanceTo(cone.apex()), 1e-12);
  const double apex = poles.uPoles[0].param;
  EXPECT_LT(cone.evalPoint(P2(apex, 1.0)).distanceTo(cone.apex()), 1e-9);
  EXPECT_EQ(finder.testPoles(P2(apex, 1.0), 1e-9, 3), 0x01);
  EXPECT_EQ(finder.testPoles(P2(apex, 4.0), 1e-9, 2), 0);  // v only: not asked
  KvGeParamInterval u, v;
  cone.getEnvelope(u, v);
  EXPECT_EQ(finder.testPoles(P2((u.lowerBound + u.upperBound) / 2, 1.0), 1e-9, 3), 0);
  // Nothing is searched on an analytic surface: the cache stays as it was.
  EXPECT_EQ(poles.uCount, 1);
}

TEST(KvGeSurfacePoleFinder, CollapsedNurbsSideIsFoundAndKept) {
  // The line u = 0 collapses to the origin.
  const P net[3][3] = {{P(0, 0, 0), P(0, 0, 0), P(0, 0, 0)},
                       {P(1, -1, 0), P(1, 0, 0.2), P(1, 1, 0)},
                       {P(2, -2, 0), P(2, 0, 0), P(2, 2, 0)}};
  const KvGeNurbSurface surface = biquadraticPatch(net);
  KvGeSurfacePoles poles;
  KvGeSurfacePoleFinder finder;
  finder.attach(&surface, &poles);
  EXPECT_FALSE(poles.complete);
  EXPECT_EQ(finder.testPoles(P2(0.5, 0.5), 1e-9, 3), 0);
  EXPECT_EQ(finder.testPoles(P2(0.0, 0.3), 1e-9, 3), 0x01);
  ASSERT_EQ(poles.uCount, 1);
  EXPECT_EQ(poles.vCount, 0);
  EXPECT_EQ(poles.uPoles[0].param, 0.0);
  EXPECT_LE(poles.uPoles[0].radius, 1e-9);
  EXPECT_LT(poles.uPoles[0].centre.distanceTo(P(0, 0, 0)), 1e-12);
  // The second call finds it in the cache, and adds nothing.
  EXPECT_EQ(finder.testPoles(P2(0.0, 0.9), 1e-9, 1), 0x01);
  EXPECT_EQ(poles.uCount, 1);
  // Mirrored across it lies the far side u = 1, which is no pole.
  P2 mirrored;
  EXPECT_FALSE(finder.mirrorAcrossPole(P2(0.0, 0.3), 1e-9, 0x01, &mirrored));
  EXPECT_EQ(mirrored, P2(1.0, 0.3));
  EXPECT_FALSE(finder.mirrorAcrossPole(P2(0.0, 0.3), 1e-9, 0, &mirrored));
  EXPECT_FALSE(finder.mirrorAcrossPole(P2(0.0, 0.3), 1e-9, 0x11, &mirrored));
  // Away from the pole, the ordinary normal; at it, a unit limit normal close to the normals
  // just beside it.
  int32_t mask = -1;
  const V plain = finder.normalAt(P2(0.5, 0.5), 1e-9, &mask);
  EXPECT_EQ(mask, 0);
  EXPECT_NEAR(plain.length(), 1.0, 1e-12);
  const V limit = finder.normalAt(P2(0.0, 0.5), 1e-9, &mask);
  EXPECT_EQ(mask, 0x01);
  EXPECT_NEAR(limit.length(), 1.0, 1e-12);
  KvArray<V> derivatives;
  V beside;
  surface.evalPoint(P2(1e-6, 0.5), 1, derivatives, beside);
  EXPECT_GT(limit.dotProduct(beside), 0.99);
}

TEST(KvGeSurfacePoleFinder, AVPoleIsMirroredAcrossV) {
  // The line v = 0 collapses to the origin; the mirror must move v, not u.
  const P net[3][3] = {{P(0, 0, 0), P(-1, 1, 0), P(-2, 2, 0)},
                       {P(0, 0, 0), P(0, 1, 0.2), P(0, 2, 0)},
                       {P(0, 0, 0), P(1, 1, 0), P(2, 2, 0)}};
  const KvGeNurbSurface surface = biquadraticPatch(net);
  KvGeSurfacePoles poles;
  KvGeSurfacePoleFinder finder;
  finder.attach(&surface, &poles);
  EXPECT_EQ(finder.testPoles(P2(0.3, 0.0), 1e-9, 3), 0x10);
  ASSERT_EQ(poles.vCount, 1);
  P2 mirrored;
  EXPECT_FALSE(finder.mirrorAcrossPole(P2(0.3, 0.0), 1e-9, 0x10, &mirrored));
  EXPECT_EQ(mirrored, P2(0.3, 1.0));
}

TEST(KvGeSurfacePoleFinder, SphereSouthPoleNormalIsTheOutwardAxis) {
  const KvGeSphere sphere(2.0, P(1, 1, 1), V(0, 0, 1), V(1, 0, 0), -kPi / 2, kPi / 2, 0.0, 2 * kPi);
  KvGeSurfacePoles poles;
  KvGeSurfacePoleFinder finder;
  finder.attach(&sphere, &poles);
  ASSERT_EQ(poles.uCount + poles.vCount, 2);
  for (const double latitude : {-kPi / 2, kPi / 2}) {
    int32_t mask = 0;
    const V normal = finder.normalAt(P2(latitude, 0.7), 1e-9, &mask);
    EXPECT_EQ(kvgeClassifyPoleMask(mask), 0);
    // The oracle: the sphere's own normal just off the pole.
    KvArray<V> derivatives;
    V beside;
    sphere.evalPoint(P2(latitude - std::copysign(1e-7, latitude), 0.7), 1, derivatives, beside);
    EXPECT_GT(normal.dotProduct(beside), 1.0 - 1e-9) << latitude;
  }
}

TEST(KvGeSurfacePoleFinder, TwoPolesAtOnePointRaise) {
  // The lines u = 0 and v = 0 both collapse to the origin.
  const P net[3][3] = {{P(0, 0, 0), P(0, 0, 0), P(0, 0, 0)},
                       {P(0, 0, 0), P(1, 1, 0.3), P(1, 2, 0)},
                       {P(0, 0, 0), P(2, 1, 0), P(2, 2, 0)}};
  const KvGeNurbSurface surface = biquadraticPatch(net);
  KvGeSurfacePoles poles;
  KvGeSurfacePoleFinder finder;
  finder.attach(&surface, &poles);
  EXPECT_EQ(finder.testPoles(P2(0.0, 0.0), 1e-9, 3), 0x11);
  try {
    finder.normalAt(P2(0.0, 0.0), 1e-9, nullptr);
    ADD_FAILURE() << "expected an error";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eGeneralModelingFailure);
    EXPECT_EQ(e.description(), KvString(u"surface with 2 poles"));
  }
}

TEST(KvGeSurfacePoleFinder, AHornTorusHasTheAxisForItsLimitNormals) {
  // The tube touches the axis at the centre: the tube angles -pi and pi both collapse there, so
  // a point there is on the first pole of the cache whichever angle names it.
  const KvGeTorus horn(1.0, 1.0, P(1, 2, 3), V(0, 0, 1));
  ASSERT_TRUE(horn.isTubeTouchingAxis());
  KvGeSurfacePoles poles;
  KvGeSurfacePoleFinder finder;
  finder.attach(&horn, &poles);
  ASSERT_EQ(poles.uCount, 2);
  const struct {
    double u;
    int32_t mask;
    double z;  // the limit normal along the axis
  } cases[] = {{kPi, 0x01, 1.0}, {-kPi, 0x01, -1.0}};
  for (const auto& c : cases) {
    int32_t mask = 0;
    const V normal = finder.normalAt(P2(c.u, 0.7), 1e-9, &mask);
    EXPECT_EQ(mask, c.mask) << c.u;
    EXPECT_EQ(normal.x, 0.0) << c.u;
    EXPECT_EQ(normal.y, 0.0) << c.u;
    EXPECT_EQ(normal.z, c.z) << c.u;
    // The normals just inside the range lean the same way along the axis.
    KvArray<V> derivatives;
    V beside;
    horn.evalPoint(P2(c.u - 1e-3 * c.z, 0.7), 1, derivatives, beside);
    EXPECT_GT(beside.z * c.z, 0.0) << c.u;
  }
  // Mirrored across the tube angle range, one pole lands on the other, the same point.
  P2 mirrored;
  EXPECT_TRUE(finder.mirrorAcrossPole(P2(kPi, 0.7), 1e-9, 0x01, &mirrored));
  EXPECT_EQ(mirrored, P2(-kPi, 0.7));
  EXPECT_FALSE(finder.mirrorAcrossPole(P2(kPi, 0.7), 1e-9, 0x02, &mirrored));
}

TEST(KvGeSurfacePoleFinder, PlanesAndHostilePointsHaveNoPoles) {
  const KvGePlane plane(P(0, 0, 0), V(0, 0, 1));
  KvGeSurfacePoles poles;
  KvGeSurfacePoleFinder finder;
  finder.attach(&plane, &poles);
  EXPECT_TRUE(poles.complete);
  EXPECT_EQ(finder.testPoles(P2(0, 0), 1e-9, 3), 0);
  const P net[3][3] = {{P(0, 0, 0), P(0, 0, 0), P(0, 0, 0)},
                       {P(1, -1, 0), P(1, 0, 0.2), P(1, 1, 0)},
                       {P(2, -2, 0), P(2, 0, 0), P(2, 2, 0)}};
  const KvGeNurbSurface surface = biquadraticPatch(net);
  finder.attach(&surface, &poles);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const P2 uv : {P2(nan, 0.5), P2(0.5, nan), P2(inf, 0.5), P2(1e300, -1e300)}) {
    try {
      EXPECT_EQ(finder.testPoles(uv, 1e-9, 3), 0);
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eInvalidInput);
    }
  }
  EXPECT_EQ(poles.uCount + poles.vCount, 0);
  // A finder without a surface answers nothing.
  KvGeSurfacePoleFinder unattached;
  EXPECT_EQ(unattached.testPoles(P2(0, 0), 1e-9, 3), 0);
}

}  // namespace

}  // namespace kvgesurfacepolefindertest
