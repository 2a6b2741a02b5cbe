#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>

#include "KvArray.h"
#include "KvGeAnalyticSurfaceSupport.h"
#include "KvGeCone.h"
#include "KvGeCylinder.h"
#include "KvGeEllipCone.h"
#include "KvGeEllipCylinder.h"
#include "KvGeExtents2d.h"
#include "KvGeExtents3d.h"
#include "KvGeMatrix2d.h"
#include "KvGeMatrix3d.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbSurface.h"
#include "KvGePlane.h"
#include "KvGeSphere.h"
#include "KvGeTorus.h"
#include "KvGeUvBox.h"

namespace {

using P3 = KvGePoint3d;
using V3 = KvGeVector3d;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

V3 randomUnit(std::mt19937& random) {
  std::normal_distribution<double> g;
  V3 v(g(random), g(random), g(random));
  return v * (1.0 / v.length());
}

// The box of n + 1 evenly spaced points of the arc: a sampled oracle that can only fall short.
KvGeExtents3d sampledArcBox(const P3& c, const V3& m, const V3& n, double r1, double r2, double a,
                            double b, int count) {
  KvGeExtents3d box;
  for (int i = 0; i <= count; ++i) {
    const double t = a + (b - a) * i / count;
    box.include(c + m * (r1 * std::cos(t)) + n * (r2 * std::sin(t)));
  }
  return box;
}

// The exact box holds every sample and reaches each sampled extreme to within the sampling's
// chord error.
void expectTightAround(const KvGeExtents3d& exact, const KvGeExtents3d& sampled, double slack) {
  for (int k = 0; k < 3; ++k) {
    EXPECT_LE(exact.minPoint[k], sampled.minPoint[k] + 1e-12);
    EXPECT_GE(exact.maxPoint[k], sampled.maxPoint[k] - 1e-12);
    EXPECT_GE(exact.minPoint[k], sampled.minPoint[k] - slack);
    EXPECT_LE(exact.maxPoint[k], sampled.maxPoint[k] + slack);
  }
}

TEST(KvGeExtremePoints, EllipticalArcBoxesAgreeWithDenseSampling) {
  std::mt19937 random(146);
  std::uniform_real_distribution<double> angle(-7.0, 7.0), sweep(0.0, 7.0), radius(0.1, 5.0);
  for (int trial = 0; trial < 200; ++trial) {
    const V3 m = randomUnit(random);
    const V3 n = m.cross(randomUnit(random)).unitCopy();
    const double r1 = radius(random), r2 = radius(random);
    const double a = angle(random), b = a + sweep(random);
    const P3 c(angle(random), angle(random), angle(random));
    const KvGeExtents3d exact = kvgeEllipticalArcExtents3d(c, m, n, r1, r2, a, b, nullptr);
    expectTightAround(exact, sampledArcBox(c, m, n, r1, r2, a, b, 20000), 1e-6);
    // A matrix maps the arc first: the box of the mapped arc.
    KvGeMatrix3d rotation;
    rotation.makeRotation(0.7, V3(1, 2, 3).unitCopy(), P3(1, 0, -1));
    KvGePoint3d mc = c;
    KvGeVector3d mm = m, mn = n;
    mc.applyMatrix(rotation);
    mm.applyMatrix(rotation);
    mn.applyMatrix(rotation);
    expectTightAround(kvgeEllipticalArcExtents3d(c, m, n, r1, r2, a, b, &rotation),
                      sampledArcBox(mc, mm, mn, r1, r2, a, b, 20000), 1e-6);
  }
}

TEST(KvGeExtremePoints, CircleBoxesFromTheirEdgeCases) {
  const P3 c(1, 2, 3);
  const V3 x(1, 0, 0), y(0, 1, 0);
  // A full circle: [c - r, c + r] in x and y, the centre's z alone.
  const KvGeExtents3d full = kvgeEllipticalArcExtents3d(c, x, y, 2.0, 2.0, 0.0, kTwoPi, nullptr);
  EXPECT_NEAR(full.minPoint.x, -1.0, 1e-15);
  EXPECT_NEAR(full.maxPoint.x, 3.0, 1e-15);
  EXPECT_NEAR(full.minPoint.y, 0.0, 1e-15);
  EXPECT_NEAR(full.maxPoint.y, 4.0, 1e-15);
  EXPECT_EQ(full.minPoint.z, 3.0);
  EXPECT_EQ(full.maxPoint.z, 3.0);
  // A quarter arc from 0 to pi / 2: its two end points span the box.
  const KvGeExtents3d quarter =
      kvgeEllipticalArcExtents3d(c, x, y, 2.0, 2.0, 0.0, std::numbers::pi / 2, nullptr);
  EXPECT_NEAR(quarter.minPoint.x, 1.0, 1e-15);
  EXPECT_NEAR(quarter.maxPoint.x, 3.0, 1e-15);
  EXPECT_NEAR(quarter.minPoint.y, 2.0, 1e-15);
  EXPECT_NEAR(quarter.maxPoint.y, 4.0, 1e-15);
  // The 2D form is the embedded one, a 2D matrix included.
  KvGeMatrix2d shift;
  shift.makeTranslation(KvGeVector2d(10, -10));
  const KvGeExtents2d flat = kvgeEllipticalArcExtents2d(KvGePoint2d(1, 2), KvGeVector2d(1, 0),
                                                        KvGeVector2d(0, 1), 2.0, 1.0, 0.0, kTwoPi,
                                                        &shift);
  EXPECT_NEAR(flat.minPoint.x, 9.0, 1e-14);
  EXPECT_NEAR(flat.maxPoint.x, 13.0, 1e-14);
  EXPECT_NEAR(flat.minPoint.y, -9.0, 1e-14);
  EXPECT_NEAR(flat.maxPoint.y, -7.0, 1e-14);
}

TEST(KvGeExtremePoints, ArcExtremeAnglesAreListedOnce) {
  // x and y of cos t (1, 1, 0) + sin t (0, 0, 1) turn at the same angles.
  double angles[8];
  const int32_t count = kvgeArcExtremeAngles(V3(1, 1, 0), V3(0, 0, 1), 0.0, kTwoPi, angles, 8,
                                             nullptr);
  for (int32_t i = 0; i < count; ++i)
    for (int32_t j = i + 1; j < count; ++j) EXPECT_NE(angles[i], angles[j]);
  // 0 and 2 pi, then x/y at 0 (already there) and pi, z at pi / 2 and 3 pi / 2.
  EXPECT_EQ(count, 5);
  // A list with room for fewer than eight angles stays empty.
  EXPECT_EQ(kvgeArcExtremeAngles(V3(1, 1, 0), V3(0, 0, 1), 0.0, kTwoPi, angles, 7, nullptr), 0);
}

// The box of the surface at the candidates against a dense grid of the patch.
void expectPatchCandidatesBound(const KvGeSurface& surface, const KvGeUvBox& box,
                                const KvGeMatrix3d* matrix) {
  KvGePoint2d params[64];
  int32_t count = 0;
  ASSERT_TRUE(kvgeSurfacePatchExtremeParams(&surface, box, params, 64, count, matrix));
  ASSERT_GT(count, 0);
  auto mapped = [&](const KvGePoint2d& uv) {
    KvGePoint3d p = surface.evalPoint(uv);
    if (matrix) p.applyMatrix(*matrix);
    return p;
  };
  KvGeExtents3d fromCandidates, sampled;
  for (int32_t i = 0; i < count; ++i) fromCandidates.include(mapped(params[i]));
  const int n = 300;
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j)
      sampled.include(mapped(KvGePoint2d(
          box.u.lowerBound + (box.u.upperBound - box.u.lowerBound) * i / n,
          box.v.lowerBound + (box.v.upperBound - box.v.lowerBound) * j / n)));
  expectTightAround(fromCandidates, sampled, 1e-3);
}

TEST(KvGeExtremePoints, SphereAndTorusPatchCandidatesHoldTheirExtremes) {
  const KvGeSphere sphere(2.0, P3(1, -1, 2), V3(0.2, 0.1, 1).unitCopy(), V3(1, 0, -0.2).unitCopy(),
                          -std::numbers::pi / 2, std::numbers::pi / 2, 0.0, kTwoPi);
  const KvGeTorus torus(4.0, 1.0, P3(0, 2, 0), V3(0, 1, 1).unitCopy());
  KvGeMatrix3d rotation;
  rotation.makeRotation(1.1, V3(1, -1, 2).unitCopy(), P3(0, 0, 0));
  std::mt19937 random(64);
  std::uniform_real_distribution<double> lat(-1.5, 1.5), lon(-4.0, 4.0), width(0.1, 3.0);
  for (int trial = 0; trial < 10; ++trial) {
    const double u0 = lat(random), u1 = std::fmin(u0 + width(random), 1.57);
    const double v0 = lon(random), v1 = v0 + 2.0 * width(random);
    KvGeUvBox box;
    box.u = KvGeParamInterval(u0, u1);
    box.v = KvGeParamInterval(v0, v1);
    expectPatchCandidatesBound(sphere, box, nullptr);
    expectPatchCandidatesBound(sphere, box, &rotation);
    KvGeUvBox tube;
    tube.u = KvGeParamInterval(2.0 * u0, 2.0 * u0 + 2.0 * width(random));
    tube.v = box.v;
    expectPatchCandidatesBound(torus, tube, nullptr);
    expectPatchCandidatesBound(torus, tube, &rotation);
  }
}

TEST(KvGeExtremePoints, PatchCandidatesOfOtherSurfacesAndSmallLists) {
  KvGePoint2d params[64];
  int32_t count = -1;
  KvGeUvBox box;
  box.u = KvGeParamInterval(-1.0, 1.0);
  box.v = KvGeParamInterval(0.0, 1.0);
  // A cylinder's extremes lie on the boundary: nothing listed, true.
  const KvGeCylinder cylinder;
  EXPECT_TRUE(kvgeSurfacePatchExtremeParams(&cylinder, box, params, 64, count, nullptr));
  EXPECT_EQ(count, 0);
  // So for every kind whose extremes lie on the boundary, whatever room the list has.
  const KvGePlane plane;
  const KvGeCone cone;
  const KvGeEllipCone ellipCone;
  const KvGeEllipCylinder ellipCylinder;
  for (const KvGeSurface* ruled : {static_cast<const KvGeSurface*>(&plane),
                                   static_cast<const KvGeSurface*>(&cone),
                                   static_cast<const KvGeSurface*>(&ellipCone),
                                   static_cast<const KvGeSurface*>(&ellipCylinder),
                                   static_cast<const KvGeSurface*>(&cylinder)}) {
    count = -1;
    EXPECT_TRUE(kvgeSurfacePatchExtremeParams(ruled, box, params, 10, count, nullptr))
        << ruled->kind();
    EXPECT_EQ(count, 0) << ruled->kind();
  }
  // Other kinds list nothing and say so.
  KvArray<P3> net;
  for (const P3& p : {P3(0, 0, 0), P3(0, 1, 0), P3(1, 0, 0), P3(1, 1, 1)}) net.append(p);
  KvArray<double> k;
  for (double d : {0.0, 0.0, 1.0, 1.0}) k.append(d);
  const KvGeKnotSequence knots(k, 1e-9);
  const KvGeNurbSurface patch(1, 1, 0, 0, 2, 2, net, KvArray<double>(), knots, knots);
  EXPECT_FALSE(kvgeSurfacePatchExtremeParams(&patch, box, params, 64, count, nullptr));
  EXPECT_EQ(count, 0);
  const KvGeSphere sphere;
  EXPECT_FALSE(kvgeSurfacePatchExtremeParams(&sphere, box, params, 63, count, nullptr));
  EXPECT_FALSE(kvgeSurfacePatchExtremeParams(nullptr, box, params, 64, count, nullptr));
}

}  // namespace
