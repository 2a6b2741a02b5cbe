#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCylinder.h"
#include "KvGeDirectionCone.h"
#include "KvGeIntersectionSettings.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbSurface.h"
#include "KvGePlane.h"
#include "KvGeRegion.h"
#include "KvGeRegionTestSupport.h"
#include "KvGeSphere.h"
#include "KvGeSurfacesSeedSearch.h"
#include "KvGeTolerance.h"
#include "KvGeTorus.h"

namespace kvgesurfacesseedsearchtest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
constexpr double kSeedPi = std::numbers::pi;
constexpr int32_t kSeedBoth = KvGeSurfacesSeedSearch::kTangency | KvGeSurfacesSeedSearch::kTurning;

// Heights of a bicubic Bezier net over [0, 1]^2 with control points at (i / 3, j / 3).
using SeedHeights = double[4][4];

KvGeNurbSurface seedBezier(const SeedHeights& h) {
  KvArray<P> net;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      net.append(P(i / 3.0, j / 3.0, h[i][j]));
  const double k[] = {0, 0, 0, 0, 1, 1, 1, 1};
  return KvGeNurbSurface(3, 3, 0, 0, 4, 4, net, KvArray<double>(), KvGeKnotSequence(8, k, 1e-9),
                         KvGeKnotSequence(8, k, 1e-9));
}

// The test's own evaluator of that net: the Bernstein form, and its u derivative by a central
// difference.
P seedBezierPoint(const SeedHeights& h, double u, double v) {
  auto b = [](int i, double t) {
    const double c[] = {1, 3, 3, 1};
    return c[i] * std::pow(t, i) * std::pow(1 - t, 3 - i);
  };
  double z = 0.0;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      z += h[i][j] * b(i, u) * b(j, v);
  return P(u, v, z);  // the x and y of a uniform net are linear in u and v
}

V seedBezierNormal(const SeedHeights& h, double u, double v) {
  const double e = 1e-6;
  const V su = (seedBezierPoint(h, u + e, v) - seedBezierPoint(h, u - e, v)).times(0.5 / e);
  const V sv = (seedBezierPoint(h, u, v + e) - seedBezierPoint(h, u, v - e)).times(0.5 / e);
  return su.cross(sv).unitCopy();
}

// A dome (0 on the border, 1 on the inner points) and a tilted sheet that cuts it in one closed
// loop away from every border.
constexpr SeedHeights kSeedDome = {{0, 0, 0, 0}, {0, 1, 1, 0}, {0, 1, 1, 0}, {0, 0, 0, 0}};
constexpr SeedHeights kSeedSheet = {{0.30, 0.31, 0.32, 0.33},
                                    {0.32, 0.33, 0.34, 0.35},
                                    {0.34, 0.35, 0.36, 0.37},
                                    {0.36, 0.37, 0.38, 0.39}};

KvGeSphere seedSphere(double r, const P& c, const V& north) {
  const V ref = std::fabs(north.z) < 0.9 ? V(0, 0, 1) : V(1, 0, 0);
  return KvGeSphere(r, c, north, ref.cross(north).cross(north).unitCopy(), -kSeedPi / 2,
                    kSeedPi / 2, -kSeedPi, kSeedPi);
}

KvGePlane seedGroundPlane() { return KvGePlane(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0)); }

const KvGeRange kSeedLat{-kSeedPi / 2, kSeedPi / 2};
const KvGeRange kSeedLon{-kSeedPi, kSeedPi};
const KvGeRange kSeedSquare{-2, 2};
const KvGeRange kSeedUnit{0, 1};

}  // namespace

TEST(KvGeSurfacesSeedSearch, SphereTouchingPlaneGivesOneTangencySeedAtTheContact) {
  struct Case {
    P centre;
    V north;
    int32_t flags;
    V ref = V(0, 0, 0);  // zero: the sphere's longitude 0 faces the plane
  };
  const Case cases[] = {
      {P(0.3, -0.2, 1.0), V(1, 0, 0), KvGeSurfacesSeedSearch::kTangency},
      {P(-0.7, 0.4, 1.0), V(0, 1, 0), KvGeSurfacesSeedSearch::kTangency},
      {P(0.5, 0.5, 1.0), V(1, 1, 0.3), kSeedBoth},
      // The contact on the sphere's seam (longitude pi).
      {P(0.3, -0.2, 1.0), V(1, 0, 0), KvGeSurfacesSeedSearch::kTangency, V(0, 0, 1)},
      {P(-0.6, 0.1, 1.0), V(0, 1, 0), kSeedBoth, V(0, 0, 1)},
  };
  for (const Case& c : cases) {
    const KvGePlane plane = seedGroundPlane();
    const KvGeSphere sphere = c.ref.length() > 0
                                  ? KvGeSphere(1.0, c.centre, c.north, c.ref, -kSeedPi / 2,
                                               kSeedPi / 2, -kSeedPi, kSeedPi)
                                  : seedSphere(1.0, c.centre, c.north);
    KvGeSurfacesSeedSearch search;
    search.setSurface(0, &plane, kSeedSquare, kSeedSquare, nullptr);
    search.setSurface(1, &sphere, kSeedLat, kSeedLon, nullptr);
    search.setFlags(c.flags);
    ASSERT_TRUE(search.run());
    EXPECT_FALSE(search.gaveUp());
    const KvArray<KvGeSurfacesSeedSearch::Seed> seeds = search.seeds(kSeedBoth);
    ASSERT_EQ(seeds.length(), 1) << c.centre.x;
    const KvGeSurfacesSeedSearch::Seed& s = seeds[0];
    EXPECT_TRUE(s.flags & KvGeSurfacesSeedSearch::kTangency);
    if (c.flags == KvGeSurfacesSeedSearch::kTangency) EXPECT_EQ(s.flags, 2);
    // The contact point of a unit sphere resting on z = 0, by the equations of both.
    EXPECT_NEAR(s.point.x, c.centre.x, 1e-6);
    EXPECT_NEAR(s.point.y, c.centre.y, 1e-6);
    EXPECT_NEAR(s.point.z, 0.0, 1e-9);
    EXPECT_NEAR((s.point - c.centre).length(), 1.0, 1e-9);
    // The parameters name that point on each surface.
    EXPECT_LT(plane.evalPoint(KvGePoint2d(s.u1, s.v1)).distanceTo(s.point), 1e-9);
    EXPECT_LT(sphere.evalPoint(KvGePoint2d(s.u2, s.v2)).distanceTo(s.point), 1e-9);
    EXPECT_EQ(search.seeds(KvGeSurfacesSeedSearch::kTurning).length(),
              (s.flags & KvGeSurfacesSeedSearch::kTurning) ? 1 : 0);
  }
}

TEST(KvGeSurfacesSeedSearch, SphereCuttingPlaneInsideTheFaceGivesTheTurningPointsOfTheCircle) {
  struct Case {
    P centre;
    double radius;
  };
  // Circles of radius sqrt(r^2 - z^2) well inside the plane's square.
  const Case cases[] = {{P(0.2, 0.1, 0.8), 1.0}, {P(-0.5, 0.3, -0.3), 0.5}, {P(1, -1, 0.1), 0.4}};
  for (const Case& c : cases) {
    const KvGeSphere sphere = seedSphere(c.radius, c.centre, V(0.3, 0.2, 1));
    const KvGePlane plane = seedGroundPlane();
    KvGeSurfacesSeedSearch search;
    // The plane second: its u tangent (x) lies in the sphere's tangent plane at the points of
    // the circle farthest in y.
    search.setSurface(0, &sphere, kSeedLat, kSeedLon, nullptr);
    search.setSurface(1, &plane, kSeedSquare, kSeedSquare, nullptr);
    ASSERT_TRUE(search.run());
    const double circleRadius = std::sqrt(c.radius * c.radius - c.centre.z * c.centre.z);
    const KvArray<KvGeSurfacesSeedSearch::Seed> seeds = search.seeds(kSeedBoth);
    ASSERT_EQ(seeds.length(), 2) << c.centre.x;
    std::vector<double> ys;
    for (int32_t i = 0; i < seeds.length(); ++i) {
      const KvGeSurfacesSeedSearch::Seed& s = seeds[i];
      EXPECT_EQ(s.flags, KvGeSurfacesSeedSearch::kTurning);
      EXPECT_NEAR((s.point - c.centre).length(), c.radius, 1e-9);
      EXPECT_NEAR(s.point.z, 0.0, 1e-9);
      EXPECT_NEAR(s.point.x, c.centre.x, 1e-6);
      ys.push_back(s.point.y - c.centre.y);
    }
    EXPECT_NEAR(std::fabs(ys[0]), circleRadius, 1e-6);
    EXPECT_NEAR(ys[0] + ys[1], 0.0, 1e-6);  // one at each extreme
  }
}

TEST(KvGeSurfacesSeedSearch, CylinderCutObliquelyByAPlaneGivesTheTurningPointsOfTheEllipse) {
  const P axisPoint(0.2, -0.1, 0.0);
  const KvGeCylinder cylinder(1.0, axisPoint, V(0, 0, 1), V(1, 0, 0), KvGeParamInterval(-3.0, 3.0),
                              -kSeedPi, kSeedPi);
  // z = 0.2 - 0.3 x: the ellipse lies well inside the cylinder's height and the plane's square.
  const KvGePlane plane(P(0, 0, 0.2), V(1, 0, -0.3), V(0, 1, 0));
  KvGeSurfacesSeedSearch search;
  search.setSurface(0, &cylinder, KvGeRange{-3, 3}, kSeedLon, nullptr);
  search.setSurface(1, &plane, KvGeRange{-3, 3}, KvGeRange{-3, 3}, nullptr);
  ASSERT_TRUE(search.run());
  const KvArray<KvGeSurfacesSeedSearch::Seed> seeds = search.seeds(kSeedBoth);
  ASSERT_EQ(seeds.length(), 2);
  // The plane's u tangent lies in the cylinder's tangent plane where the normal is along y: at
  // the two extremes of the plane's v (y) along the ellipse.
  double ys[2];
  for (int32_t i = 0; i < 2; ++i) {
    const KvGeSurfacesSeedSearch::Seed& s = seeds[i];
    EXPECT_EQ(s.flags, KvGeSurfacesSeedSearch::kTurning);
    EXPECT_NEAR(s.point.x, axisPoint.x, 1e-6);
    EXPECT_NEAR(s.point.z, 0.2 - 0.3 * s.point.x, 1e-9);
    EXPECT_LT(cylinder.evalPoint(KvGePoint2d(s.u1, s.v1)).distanceTo(s.point), 1e-9);
    EXPECT_LT(plane.evalPoint(KvGePoint2d(s.u2, s.v2)).distanceTo(s.point), 1e-9);
    EXPECT_NEAR(s.v2, s.point.y, 1e-9);
    ys[i] = s.point.y - axisPoint.y;
  }
  EXPECT_NEAR(std::fabs(ys[0]), 1.0, 1e-6);
  EXPECT_NEAR(ys[0] + ys[1], 0.0, 1e-6);
}

TEST(KvGeSurfacesSeedSearch, BicubicsCrossingInAClosedLoopGiveSeedsOnBoth) {
  const KvGeNurbSurface dome = seedBezier(kSeedDome);
  const KvGeNurbSurface sheet = seedBezier(kSeedSheet);
  for (const int32_t flags : {kSeedBoth, int32_t(KvGeSurfacesSeedSearch::kTurning)}) {
    KvGeSurfacesSeedSearch search;
    search.setSurface(0, &dome, kSeedUnit, kSeedUnit, nullptr);
    search.setSurface(1, &sheet, kSeedUnit, kSeedUnit, nullptr);
    search.setFlags(flags);
    ASSERT_TRUE(search.run());
    const KvArray<KvGeSurfacesSeedSearch::Seed> seeds = search.seeds(kSeedBoth);
    ASSERT_EQ(seeds.length(), 2);
    for (int32_t i = 0; i < seeds.length(); ++i) {
      const KvGeSurfacesSeedSearch::Seed& s = seeds[i];
      EXPECT_EQ(s.flags, KvGeSurfacesSeedSearch::kTurning);
      const P a = seedBezierPoint(kSeedDome, s.u1, s.v1);
      const P b = seedBezierPoint(kSeedSheet, s.u2, s.v2);
      EXPECT_LT(a.distanceTo(s.point), 1e-8);
      EXPECT_LT(b.distanceTo(s.point), 1e-8);
      // The sheet's u tangent lies in the dome's tangent plane there.
      const V su2 = (seedBezierPoint(kSeedSheet, s.u2 + 1e-6, s.v2) -
                     seedBezierPoint(kSeedSheet, s.u2 - 1e-6, s.v2))
                        .unitCopy();
      EXPECT_LT(std::fabs(su2.dotProduct(seedBezierNormal(kSeedDome, s.u1, s.v1))), 1e-6);
      // Inside both faces, away from the borders.
      EXPECT_GT(s.u1, 0.05);
      EXPECT_LT(s.u1, 0.95);
      EXPECT_GT(s.v1, 0.05);
      EXPECT_LT(s.v1, 0.95);
    }
    EXPECT_GT(seeds[0].point.distanceTo(seeds[1].point), 0.1);
  }
  // Tangency alone: the loop is a transversal crossing, no seed.
  KvGeSurfacesSeedSearch search;
  search.setSurface(0, &dome, kSeedUnit, kSeedUnit, nullptr);
  search.setSurface(1, &sheet, kSeedUnit, kSeedUnit, nullptr);
  search.setFlags(KvGeSurfacesSeedSearch::kTangency);
  ASSERT_TRUE(search.run());
  EXPECT_EQ(search.seeds(kSeedBoth).length(), 0);
}

TEST(KvGeSurfacesSeedSearch, DisjointSurfacesGiveNoSeedsAndAKnownPointIsNotReturned) {
  const KvGePlane plane = seedGroundPlane();
  const KvGeSphere far = seedSphere(1.0, P(0, 0, 3), V(1, 0, 0));
  KvGeSurfacesSeedSearch disjoint;
  disjoint.setSurface(0, &plane, kSeedSquare, kSeedSquare, nullptr);
  disjoint.setSurface(1, &far, kSeedLat, kSeedLon, nullptr);
  ASSERT_TRUE(disjoint.run());
  EXPECT_EQ(disjoint.seeds(kSeedBoth).length(), 0);

  const KvGeSphere touching = seedSphere(1.0, P(0.25, 0.5, 1), V(1, 0, 0));
  KvGeSurfacesSeedSearch first;
  first.setSurface(0, &plane, kSeedSquare, kSeedSquare, nullptr);
  first.setSurface(1, &touching, kSeedLat, kSeedLon, nullptr);
  ASSERT_TRUE(first.run());
  ASSERT_EQ(first.seeds(kSeedBoth).length(), 1);
  const KvArray<KvGeSurfacesSeedSearch::Seed> known = first.seeds(kSeedBoth);

  KvGeSurfacesSeedSearch second;
  second.setSurface(0, &plane, kSeedSquare, kSeedSquare, nullptr);
  second.setSurface(1, &touching, kSeedLat, kSeedLon, nullptr);
  second.setFlags(KvGeSurfacesSeedSearch::kTangency);
  second.setKnownPoints(&known);
  ASSERT_EQ(second.knownSeeds().length(), 1);
  ASSERT_TRUE(second.run());
  EXPECT_EQ(second.seeds(kSeedBoth).length(), 0);
  EXPECT_EQ(second.knownSeeds()[0].flags, KvGeSurfacesSeedSearch::kTangency);
  // A point that is on neither surface is not taken as known.
  KvArray<KvGeSurfacesSeedSearch::Seed> wrong = known;
  wrong.writableAt(0).v1 += 0.5;
  second.setKnownPoints(&wrong);
  EXPECT_EQ(second.knownSeeds().length(), 0);
}

TEST(KvGeSurfacesSeedSearch, GivesUpPastThePairBoundAndOnUnmappableOrHostileInput) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const KvGePlane plane = seedGroundPlane();
  const KvGePlane lifted(P(0, 0, 1), V(1, 0, 0), V(0, 1, 0));
  const KvGeSphere sphere = seedSphere(1.0, P(0.2, 0.1, 0.8), V(0.3, 0.2, 1));
  struct Case {
    const char* name;
    const KvGeSurface* second;
    KvGeRange u0, v0, u1, v1;
    KvGeTolerance tolerance;
    bool decided;
  };
  const KvGeTolerance tol;
  const Case cases[] = {
      // One plane twice: every pair of pieces touches with parallel normals, the pairs grow
      // fourfold per level past the bound.
      {"coincident planes", &plane, kSeedSquare, kSeedSquare, kSeedSquare, kSeedSquare, tol, false},
      // A plane has no envelope to bound an open range with.
      {"open plane range", &sphere, {-1e100, 1e100}, kSeedSquare, kSeedLat, kSeedLon, tol, false},
      {"huge plane bound", &sphere, {-1e300, 2}, kSeedSquare, kSeedLat, kSeedLon, tol, false},
      {"nan bound", &sphere, {nan, 2}, kSeedSquare, kSeedLat, kSeedLon, tol, false},
      {"infinite bound", &sphere, kSeedSquare, {-2, inf}, kSeedLat, kSeedLon, tol, false},
      {"empty range", &sphere, {2, -2}, kSeedSquare, kSeedLat, kSeedLon, tol, false},
      {"nan tolerance", &sphere, kSeedSquare, kSeedSquare, kSeedLat, kSeedLon, {nan, nan}, false},
      {"infinite tolerance",
       &sphere,
       kSeedSquare,
       kSeedSquare,
       kSeedLat,
       kSeedLon,
       {inf, inf},
       false},
      // A sphere's own envelope bounds its open ranges: decided, with the circle's two seeds.
      {"open sphere range",
       &sphere,
       kSeedSquare,
       kSeedSquare,
       {-1e100, 1e100},
       {-1e100, 1e100},
       tol,
       true},
      // Parallel planes apart: decided at once, nothing found.
      {"parallel planes", &lifted, kSeedSquare, kSeedSquare, kSeedSquare, kSeedSquare, tol, true},
  };
  for (const Case& c : cases) {
    KvGeSurfacesSeedSearch search;
    // The sphere first where it takes part, so that the plane's u tangent makes turning points.
    const bool sphereCase = c.second == &sphere;
    search.setSurface(0, sphereCase ? c.second : &plane, sphereCase ? c.u1 : c.u0,
                      sphereCase ? c.v1 : c.v0, nullptr);
    search.setSurface(1, sphereCase ? &plane : c.second, sphereCase ? c.u0 : c.u1,
                      sphereCase ? c.v0 : c.v1, nullptr);
    search.setTolerance(c.tolerance);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(search.run(), c.decided) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << c.name;
    EXPECT_EQ(search.gaveUp(), !c.decided) << c.name;
    if (!c.decided) EXPECT_EQ(search.seeds(kSeedBoth).length(), 0) << c.name;
    if (std::string(c.name) == "open sphere range") EXPECT_EQ(search.seeds(kSeedBoth).length(), 2);
  }
  KvGeSurfacesSeedSearch missing;
  missing.setSurface(0, &plane, kSeedSquare, kSeedSquare, nullptr);
  EXPECT_FALSE(missing.run());
  EXPECT_TRUE(missing.gaveUp());
  EXPECT_THROW(missing.setSurface(2, &plane, kSeedSquare, kSeedSquare, nullptr), KvError);
}

TEST(KvGeSurfacesSeedSearch, NewPatchesAndNewtonSettingsStartAsTheSearchExpects) {
  const KvGeSurfacesSeedSearch::Patch patch;
  EXPECT_TRUE(patch.piece.isExact());
  EXPECT_EQ(patch.piece.uInterval.lowerBound, 1e100);
  EXPECT_EQ(patch.piece.vInterval.upperBound, -1e100);
  for (const KvGeDirectionCone* cone : {&patch.normalCone, &patch.uCone}) {
    EXPECT_EQ(cone->axis.length(), 0.0);
    EXPECT_EQ(cone->sine, 0.0);
    EXPECT_EQ(cone->cosine, -1.0);
  }
  EXPECT_EQ(patch.box.minPoint, P(1e20, 1e20, 1e20));
  EXPECT_EQ(patch.box.maxPoint, P(-1e20, -1e20, -1e20));
  EXPECT_EQ(patch.surfaceIndex, -1);
  EXPECT_EQ(patch.children[0], -1);
  EXPECT_EQ(patch.children[1], -1);
  EXPECT_EQ(patch.split, 0);
  const KvGeSurfacesSeedSearch::NewtonSettings newton;
  EXPECT_EQ(newton.convergedResidual, 0.0);
  EXPECT_EQ(newton.smallResidual, 0.0);
  EXPECT_EQ(newton.decreaseRatio, 2.0);
  EXPECT_EQ(newton.freeIterations, 10);
  EXPECT_EQ(newton.smallResidualLimit, 2);
  EXPECT_EQ(newton.divergenceFactor, 100000.0);
}

TEST(KvGeSurfacesSeedSearch, ADefaultSearchLooksForBothKindsWithinTheDefaultTolerance) {
  const KvGePlane plane = seedGroundPlane();
  const KvGeSphere sphere = seedSphere(1.0, P(0.4, -0.3, 1.0), V(1, 0, 0));
  KvGeSurfacesSeedSearch search;
  search.setSurface(0, &plane, kSeedSquare, kSeedSquare, nullptr);
  search.setSurface(1, &sphere, kSeedLat, kSeedLon, nullptr);
  const KvGePoint2d onSphere = sphere.paramOf(P(0.4, -0.3, 0.0));
  const KvGePoint2d onPlane(0.4, -0.3), besidePlane(0.4 + 5e-10, -0.3);
  KvGePoint2d out1, out2;
  KvGePoint3d point;
  // At the contact the normals are parallel and the sphere's u tangent lies in the plane.
  EXPECT_EQ(search.checkPoint(&onPlane, &onSphere, out1, out2, point), kSeedBoth);
  EXPECT_EQ(search.checkPoint(&besidePlane, &onSphere, out1, out2, point), 0);
  search.setTolerance(KvGeTolerance{1e-9, 1e-9});
  EXPECT_EQ(search.checkPoint(&besidePlane, &onSphere, out1, out2, point), kSeedBoth);
  EXPECT_NEAR(point.x, 0.4 + 2.5e-10, 1e-13);  // the midpoint of the two surface points
  search.setFlags(KvGeSurfacesSeedSearch::kTangency);
  EXPECT_EQ(search.checkPoint(&onPlane, &onSphere, out1, out2, point),
            KvGeSurfacesSeedSearch::kTangency);
  search.setFlags(KvGeSurfacesSeedSearch::kTurning);
  EXPECT_EQ(search.checkPoint(&onPlane, &onSphere, out1, out2, point),
            KvGeSurfacesSeedSearch::kTurning);
}

TEST(KvGeSurfacesSeedSearch, NewtonStartsInTheBoxesAndReportsWhyItStopped) {
  // Two copies of one plane: in tangency mode the residual is zero wherever the parameters agree,
  // and the Jacobian has no rank to step with elsewhere.
  const KvGePlane plane = seedGroundPlane();
  KvGeSurfacesSeedSearch search;
  search.setSurface(0, &plane, kSeedSquare, kSeedSquare, nullptr);
  search.setSurface(1, &plane, kSeedSquare, kSeedSquare, nullptr);
  struct Case {
    double start[4];
    double expected[4];
    int32_t status;
    double residual;
  };
  const Case cases[] = {
      {{5, 0.5, 5, 0.5}, {2, 0.5, 2, 0.5}, 0x20000, 0.0},  // clamped onto a zero residual
      {{0.5, 0.5, 0.2, 0.2}, {0.5, 0.5, 0.2, 0.2}, 0x210, std::sqrt(0.18)},  // no step to take
  };
  for (const Case& c : cases) {
    double x[4] = {c.start[0], c.start[1], c.start[2], c.start[3]};
    int32_t status = 0;
    EXPECT_NEAR(search.solveNewton(1, x, &status), c.residual, 1e-12) << c.start[0];
    EXPECT_EQ(status, c.status) << c.start[0];
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(x[i], c.expected[i]) << i;
  }
}

TEST(KvGeSurfacesSeedSearch, SettingKnownPointsEmptiesTheSeeds) {
  const KvGePlane plane = seedGroundPlane();
  const KvGeSphere touching = seedSphere(1.0, P(0.25, 0.5, 1), V(1, 0, 0));
  KvGeSurfacesSeedSearch search;
  search.setSurface(0, &plane, kSeedSquare, kSeedSquare, nullptr);
  search.setSurface(1, &touching, kSeedLat, kSeedLon, nullptr);
  search.setFlags(KvGeSurfacesSeedSearch::kTangency);
  ASSERT_TRUE(search.run());
  const KvArray<KvGeSurfacesSeedSearch::Seed> found = search.seeds(kSeedBoth);
  ASSERT_EQ(found.length(), 1);
  search.setKnownPoints(&found);
  EXPECT_EQ(search.seeds(kSeedBoth).length(), 0);
  EXPECT_EQ(search.knownSeeds().length(), 1);
  search.setKnownPoints(nullptr);
  EXPECT_EQ(search.knownSeeds().length(), 0);
}

TEST(KvGeSurfacesSeedSearch, NewtonConvergesOnTheTangencyOfASphereAndAPlane) {
  const KvGePlane plane = seedGroundPlane();
  const P centre(0.4, -0.3, 1.0);
  const KvGeSphere sphere = seedSphere(1.0, centre, V(1, 0, 0));
  KvGeSurfacesSeedSearch search;
  search.setSurface(0, &plane, kSeedSquare, kSeedSquare, nullptr);
  search.setSurface(1, &sphere, kSeedLat, kSeedLon, nullptr);
  const KvGePoint2d contact = sphere.paramOf(P(0.4, -0.3, 0.0));
  // Seeded random starts near the contact.
  uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / double(1 << 24) - 0.5;
  };
  for (int trial = 0; trial < 20; ++trial) {
    double x[4] = {0.4 + 0.1 * next(), -0.3 + 0.1 * next(), contact.x + 0.1 * next(),
                   contact.y + 0.1 * next()};
    int32_t status = 0;
    const double residual = search.solveNewton(1, x, &status);
    EXPECT_LT(residual, 1e-12) << trial;
    EXPECT_NEAR(x[0], 0.4, 1e-7);
    EXPECT_NEAR(x[1], -0.3, 1e-7);
    EXPECT_LT(sphere.evalPoint(KvGePoint2d(x[2], x[3])).distanceTo(P(0.4, -0.3, 0)), 1e-7);
  }
}

TEST(KvGeSurfacesSeedSearch, SeedsOutsideOrOnTheRegionAreRefused) {
  const P centre(0.2, 0.1, 0.8);
  const KvGeSphere sphere = seedSphere(1.0, centre, V(0.3, 0.2, 1));
  const KvGePlane plane = seedGroundPlane();
  // The circle's turning points lie at y = 0.1 - 0.6 and y = 0.1 + 0.6 (x = 0.2).
  struct Case {
    double top;
    int32_t seeds;
  };
  const Case cases[] = {{1.5, 2}, {0.8, 2}, {0.7, 1}, {0.5, 1}, {-0.6, 0}};
  for (const Case& c : cases) {
    // A rectangle x in [-2, 2], y in [-2, top] drawn counter-clockwise in the plane's uv.
    KvGeRegion region;
    region.surface = &plane;
    kvgeregiontest::addChordLoop(region, plane, {{-2, -2}, {2, -2}, {2, c.top}, {-2, c.top}});
    KvGeSurfacesSeedSearch search;
    search.setSurface(0, &sphere, kSeedLat, kSeedLon, nullptr);
    search.setSurface(1, &plane, kSeedSquare, kSeedSquare, &region);
    ASSERT_TRUE(search.run());
    const KvArray<KvGeSurfacesSeedSearch::Seed> seeds = search.seeds(kSeedBoth);
    EXPECT_EQ(seeds.length(), c.seeds) << c.top;
    for (int32_t i = 0; i < seeds.length(); ++i)
      EXPECT_LT(seeds[i].v2, c.top) << c.top;
  }
}

TEST(KvGeSurfacesSeedSearch, CheckPointKeepsOnlyTrueTurningTangentAndNonPolarPoints) {
  const P centre(0.2, 0.1, 0.8);
  const KvGeSphere sphere = seedSphere(1.0, centre, V(0.3, 0.2, 1));
  const KvGePlane plane = seedGroundPlane();
  KvGeSurfacesSeedSearch search;
  search.setSurface(0, &sphere, kSeedLat, kSeedLon, nullptr);
  search.setSurface(1, &plane, kSeedSquare, kSeedSquare, nullptr);
  search.setFlags(KvGeSurfacesSeedSearch::kTurning);
  // Points around the circle z = 0: the plane's u tangent (x) lies in the sphere's tangent
  // plane only where the circle runs along x, at angles 90 and 270 degrees; elsewhere the dot
  // product of x with the sphere normal has either sign and the point is no turning point.
  const double radius = 0.6;
  struct Case {
    double degrees;
    int32_t bits;
  };
  const Case cases[] = {{90, 4}, {270, 4}, {0, 0}, {180, 0}, {30, 0}, {150, 0}, {210, 0}, {330, 0}};
  for (const Case& c : cases) {
    const double a = c.degrees * kSeedPi / 180.0;
    const P onCircle(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a), 0.0);
    const KvGePoint2d uv1 = sphere.paramOf(onCircle), uv2(onCircle.x, onCircle.y);
    KvGePoint2d out1, out2;
    P point;
    EXPECT_EQ(search.checkPoint(&uv1, &uv2, out1, out2, point), c.bits) << c.degrees;
    // The missing parameters come from the other surface's point.
    EXPECT_EQ(search.checkPoint(nullptr, &uv2, out1, out2, point), c.bits) << c.degrees;
    if (c.bits) {
      EXPECT_LT(point.distanceTo(onCircle), 1e-9);
      EXPECT_LT(sphere.evalPoint(out1).distanceTo(onCircle), 1e-9);
    }
  }
  // A point off the plane is no seed at all.
  const KvGePoint2d up = sphere.paramOf(P(centre.x, centre.y, centre.z + 1)), any(0.2, 0.1);
  KvGePoint2d out1, out2;
  P point;
  EXPECT_EQ(search.checkPoint(&up, &any, out1, out2, point), 0);

  // A sphere resting on its pole: the contact is on a collapsed boundary line and is refused
  // (negative bits), so the search reports nothing there.
  const KvGeSphere polar = seedSphere(1.0, P(0.1, 0.2, 1.0), V(0, 0, 1));
  KvGeSurfacesSeedSearch pole;
  pole.setSurface(0, &plane, kSeedSquare, kSeedSquare, nullptr);
  pole.setSurface(1, &polar, kSeedLat, kSeedLon, nullptr);
  pole.setFlags(KvGeSurfacesSeedSearch::kTangency);
  const KvGePoint2d contact1(0.1, 0.2), contact2(-kSeedPi / 2, 0.3);
  EXPECT_EQ(pole.checkPoint(&contact1, &contact2, out1, out2, point),
            -KvGeSurfacesSeedSearch::kTangency);
  ASSERT_TRUE(pole.run());
  EXPECT_EQ(pole.seeds(kSeedBoth).length(), 0);
  // Offered as a known point, that contact is refused like a found one: it is not kept.
  KvArray<KvGeSurfacesSeedSearch::Seed> atPole;
  atPole.append(KvGeSurfacesSeedSearch::Seed{contact1.x, contact1.y, contact2.x, contact2.y,
                                             P(0.1, 0.2, 0.0), 0});
  pole.setKnownPoints(&atPole);
  EXPECT_EQ(pole.knownSeeds().length(), 0);
}

TEST(KvGeSurfacesSeedSearch, ConeFilterKeepsEveryPairThatCanHoldATurningPoint) {
  // Cones by axis angle and half-angle (degrees); the oracle samples directions of both cones and
  // looks for a pair within a hair of perpendicular.
  auto cone = [](double axisDegrees, double halfDegrees) {
    const double a = axisDegrees * kSeedPi / 180.0, h = halfDegrees * kSeedPi / 180.0;
    return KvGeDirectionCone{V(std::cos(a), std::sin(a), 0), std::sin(h), std::cos(h)};
  };
  auto perpendicularPair = [](const KvGeDirectionCone& c1, const KvGeDirectionCone& c2) {
    auto directions = [](const KvGeDirectionCone& c) {
      std::vector<V> out;
      const V e1 = c.axis, e2 = V(-e1.y, e1.x, 0), e3(0, 0, 1);
      const double half = std::atan2(c.sine, c.cosine);
      for (int i = 0; i <= 24; ++i)
        for (int j = 0; j < 24; ++j) {
          const double t = half * i / 24, p = 2 * kSeedPi * j / 24;
          out.push_back(e1.times(std::cos(t)) + e2.times(std::sin(t) * std::cos(p)) +
                        e3.times(std::sin(t) * std::sin(p)));
        }
      return out;
    };
    for (const V& a : directions(c1))
      for (const V& b : directions(c2))
        if (std::fabs(a.dotProduct(b)) < 0.02) return true;
    return false;
  };
  struct Case {
    double axis1, half1, axis2, half2;
  };
  // Among them half-angles adding up past 90 degrees about parallel axes (80 + 30, 60 + 45),
  // which hold perpendicular pairs although the sine of their sum is below the axes' cosine.
  const Case cases[] = {{0, 80, 0, 30},   {0, 60, 0, 45}, {0, 10, 0, 20},   {0, 10, 90, 5},
                        {0, 30, 50, 5},   {0, 30, 70, 5}, {0, 45, 180, 43}, {0, 89, 10, 2},
                        {0, 20, 160, 10}, {0, 5, 30, 5}};
  for (const Case& c : cases) {
    const KvGeDirectionCone c1 = cone(c.axis1, c.half1), c2 = cone(c.axis2, c.half2);
    const bool possible = perpendicularPair(c1, c2);
    EXPECT_EQ(KvGeSurfacesSeedSearch::conesAllowTurning(c1, c2), possible)
        << c.half1 << " " << c.axis2 << " " << c.half2;
  }
  const KvGeDirectionCone unbounded{V(0, 0, 0), 0.0, -1.0};
  EXPECT_TRUE(KvGeSurfacesSeedSearch::conesAllowTurning(unbounded, cone(0, 1)));
}

namespace {

// Vertices of an outside graph: points, some of them removed.
class SeedVertices final : public KvGeVertexSource {
 public:
  std::vector<P> points;
  std::vector<bool> removed;
  bool isVertexRemoved(int32_t v) const override { return removed[size_t(v)]; }
  KvGePoint3d vertexPoint(int32_t v) const override { return points[size_t(v)]; }
  void vertexSideItem(int32_t, int32_t, void*& item, void*& data) const override {
    item = nullptr;
    data = nullptr;
  }
  void setItemValue(void*, int32_t, double) override {}
};

}  // namespace

TEST(KvGeSurfacesSeedSearch, KnownVerticesTurnAwayTheSeedsTheyStandFor) {
  // A unit sphere resting on z = 0 at (0.25, 0.5, 0): its one tangency seed, unless a listed,
  // not removed vertex stands at the contact. Vertices off either surface are no known points.
  const KvGePlane plane = seedGroundPlane();
  const P centre(0.25, 0.5, 1);
  const KvGeSphere sphere = seedSphere(1.0, centre, V(1, 0, 0));
  const P contact(centre.x, centre.y, 0);
  SeedVertices graph;
  graph.points = {contact, contact, P(0.25, 0.5, 0.5), P(1.5, 0.5, 0), P(0.25, 0.5, 2)};
  graph.removed = {false, true, false, false, false};
  struct {
    const char* name;
    std::vector<int32_t> listed;
    bool withSource;
    int32_t known;
  } const cases[] = {
      {"the contact", {0}, true, 1},
      {"the contact, removed", {1}, true, 0},
      {"between the surfaces", {2}, true, 0},
      {"on the plane only", {3}, true, 0},
      {"on the sphere only", {4}, true, 0},
      {"the contact among others", {2, 3, 0, 4}, true, 1},
      {"no list", {}, true, -1},
      {"no source", {0}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KvArray<int32_t> indices;
    for (const int32_t i : c.listed) indices.pushBack(i);
    const KvGeVertexList list(c.withSource ? &graph : nullptr, indices);
    KvGeSurfacesSeedSearch search;
    search.setSurface(0, &plane, kSeedSquare, kSeedSquare, nullptr);
    search.setSurface(1, &sphere, kSeedLat, kSeedLon, nullptr);
    search.setTolerance(KvGeTolerance{1e-10, 1e-10});
    search.setFlags(KvGeSurfacesSeedSearch::kTangency);
    search.setKnownVertices(c.known < 0 ? nullptr : &list);
    const int32_t known = std::max(c.known, 0);
    ASSERT_EQ(search.knownSeeds().length(), known);
    ASSERT_TRUE(search.run());
    EXPECT_EQ(search.seeds(kSeedBoth).length(), 1 - known);
    if (known == 0) continue;
    const KvGeSurfacesSeedSearch::Seed& k = search.knownSeeds()[0];
    EXPECT_EQ(k.flags, KvGeSurfacesSeedSearch::kTangency);
    EXPECT_LT(k.point.distanceTo(contact), 1e-10);
    EXPECT_LT(plane.evalPoint(KvGePoint2d(k.u1, k.v1)).distanceTo(contact), 1e-10);
    EXPECT_LT(sphere.evalPoint(KvGePoint2d(k.u2, k.v2)).distanceTo(contact), 1e-10);
  }
}

}  // namespace kvgesurfacesseedsearchtest

namespace kvgesurfacesseedsearchtest {

// An egg crate (a biquadratic net of heights +1 and -1 in a checkerboard) over a tilted plane:
// the two cross in many closed loops, each with its turning points, so that every new seed would
// be tested against a long list of stored ones. The tests stop at their limit, and the seeds
// found are still seeds of the two surfaces.
TEST(KvGeSurfacesSeedSearch, ManyLoopsBoundTheConnectionTestsAndKeepTheirSeeds) {
  constexpr int32_t n = 14;
  KvArray<P> net;
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j)
      net.append(P(i, j, (i + j) % 2 == 0 ? 1.0 : -1.0));
  KvArray<double> knots;
  for (int32_t k = 0; k < n + 3; ++k)
    knots.append(std::clamp(double(k - 2), 0.0, double(n - 2)));
  const KvGeNurbSurface crate(2, 2, 0, 0, n, n, net, KvArray<double>(),
                              KvGeKnotSequence(knots, 1e-9), KvGeKnotSequence(knots, 1e-9));
  const KvGePlane plane(P(0, 0, 0.05), V(1, 0, 0.01), V(0, 1, 0.02));
  KvGeSurfacesSeedSearch search;
  const KvGeRange span{0, double(n - 2)};
  search.setSurface(0, &crate, span, span, nullptr);
  search.setSurface(1, &plane, KvGeRange{-1, double(n + 1)}, KvGeRange{-1, double(n + 1)},
                    nullptr);
  search.setFlags(KvGeSurfacesSeedSearch::kTurning);
  ASSERT_TRUE(search.run());
  EXPECT_LE(search.connectionChecks(), KvGeSurfacesSeedSearch::kMaxConnectionChecks);
  const KvArray<KvGeSurfacesSeedSearch::Seed> seeds = search.seeds(kSeedBoth);
  EXPECT_GT(seeds.length(), 8);
  for (int32_t i = 0; i < seeds.length(); ++i) {
    const KvGeSurfacesSeedSearch::Seed& s = seeds[i];
    EXPECT_LT(crate.evalPoint(KvGePoint2d(s.u1, s.v1)).distanceTo(s.point), 1e-6);
    EXPECT_LT(plane.evalPoint(KvGePoint2d(s.u2, s.v2)).distanceTo(s.point), 1e-6);
  }
}

// A pipe lying against a ring torus along a tube circle touches it at every point of the circle:
// each pair of patches there holds a tangency, and each new seed is tested against a stored one.
// Along the circle the parameters of both surfaces run in step, so the walk between two seeds'
// parameters stays on the circle and shows the connection without a closest-point search, the
// costly part of a test (the chord between the seeds, projected, shows it too, at two searches a
// probe).
TEST(KvGeSurfacesSeedSearch, SeedsAlongATouchingCircleAreJoinedWithoutClosestPointSearches) {
  constexpr double kMajor = 3.0, kMinor = 1.0;
  const KvGeTorus torus(kMajor, kMinor, P(0, 0, 0), V(0, 0, 1));
  const P touch(kMajor, 0, 0);
  const KvGeCylinder pipe(kMinor, touch, V(0, 1, 0), V(1, 0, 0), KvGeParamInterval(-0.5, 0.5),
                          -kSeedPi, kSeedPi);
  KvGeSurfacesSeedSearch search;
  // An arc of the circle, a third of it: the tube angle of the torus over [-1, 1].
  search.setSurface(0, &torus, KvGeRange{-1.0, 1.0}, KvGeRange{-0.5, 0.5}, nullptr);
  search.setSurface(1, &pipe, KvGeRange{-0.5, 0.5}, KvGeRange{-kSeedPi, kSeedPi}, nullptr);
  search.setFlags(KvGeSurfacesSeedSearch::kTangency);
  ASSERT_TRUE(search.run());
  const KvArray<KvGeSurfacesSeedSearch::Seed> seeds = search.seeds(kSeedBoth);
  ASSERT_GT(seeds.length(), 0);
  for (int32_t i = 0; i < seeds.length(); ++i) {
    const P& p = seeds[i].point;
    EXPECT_NEAR(p.y, 0.0, 1e-9) << i;
    EXPECT_NEAR(p.distanceTo(touch), kMinor, 1e-9) << i;
  }
  EXPECT_GT(search.connectionChecks(), 0);
  EXPECT_EQ(search.connectionProjections(), 0);
}

}  // namespace kvgesurfacesseedsearchtest
