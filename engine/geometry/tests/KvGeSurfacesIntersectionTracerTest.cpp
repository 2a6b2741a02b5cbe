// The intersection tracer of two surfaces against independent answers: the closed forms of
// Viviani's curve and the Villarceau circles, and for random bicubic pairs a dense grid search
// of the crossings written here. Seeds are placed by the tests themselves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeAngle.h"
#include "KvGeCircArc3d.h"
#include "KvGeCylinder.h"
#include "KvGeKnotSequence.h"
#include "KvGeLightNurbCurve.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbConversion.h"
#include "KvGeNurbSurface.h"
#include "KvGePlane.h"
#include "KvGeRegion.h"
#include "KvGeRegionIndicator.h"
#include "KvGeSphere.h"
#include "KvGeSurfacesIntersectionTracer.h"
#include "KvGeTorus.h"
#include "KvGeUvBox.h"

namespace {

using namespace KvGeZeroCurveTracerNamespace;

constexpr double kSitPi = 3.14159265358979323846;
int sitOwners[16];

std::string sitText(const KvError& e) {
  const KvString text = e.fullText();
  std::string out;
  for (int32_t i = 0; i < text.length(); ++i)
    out.push_back(char(text[i]));
  return out;
}

// Dense samples of a traced curve's spatial spline.
std::vector<KvGeVector3d> sitSamples(const KvGeLightNurbCurve& spline, int32_t perSpan) {
  std::vector<KvGeVector3d> out;
  for (int32_t k = 3; k + 4 < spline.numKnots; k += 2) {
    const double a = spline.knots[k], b = spline.knots[k + 2];
    for (int32_t i = 0; i <= perSpan; ++i) {
      KvGeVector3d p[1];
      if (spline.evaluate(a + (b - a) * i / perSpan, 0, p, i == perSpan)) out.push_back(p[0]);
    }
  }
  return out;
}

double sitSegmentDistance(const KvGeVector3d& p, const KvGeVector3d& a, const KvGeVector3d& b) {
  const KvGeVector3d ab = b - a;
  const double l2 = ab.dotProduct(ab);
  double t = l2 > 0 ? (p - a).dotProduct(ab) / l2 : 0.0;
  t = std::fmin(1.0, std::fmax(0.0, t));
  return (p - (a + ab * t)).length();
}

double sitDistanceToCurves(const KvGeVector3d& p,
                           const std::vector<std::vector<KvGeVector3d>>& curves) {
  double best = 1e300;
  for (const auto& c : curves)
    for (size_t i = 1; i < c.size(); ++i)
      best = std::fmin(best, sitSegmentDistance(p, c[i - 1], c[i]));
  return best;
}

KvGeVector3d sitV(const KvGePoint3d& p) { return KvGeVector3d(p.x, p.y, p.z); }

// Every traced point on both surfaces (by their closest points), every spline sampled densely.
std::vector<std::vector<KvGeVector3d>> sitCheckCurves(const SurfacesIntersectionTracer& tracer,
                                                      const KvGeSurface& a, const KvGeSurface& b,
                                                      double tol) {
  std::vector<std::vector<KvGeVector3d>> curves;
  for (int32_t i = 0; i < tracer.curveCount(); ++i) {
    const TraceCurve& c = tracer.curveAt(i);
    for (int32_t k = 0; k < c.pointCount; ++k) {
      const double* x = c.points[k]->coordinates;
      const KvGePoint3d p(x[0], x[1], x[2]);
      EXPECT_LE(p.distanceTo(a.closestPointTo(p)), tol) << i << " " << k;
      EXPECT_LE(p.distanceTo(b.closestPointTo(p)), tol) << i << " " << k;
      EXPECT_LE(p.distanceTo(a.evalPoint(KvGePoint2d(x[3], x[4]))), tol);
      EXPECT_LE(p.distanceTo(b.evalPoint(KvGePoint2d(x[5], x[6]))), tol);
    }
    KvGeLightNurbCurve spatial, uv1, uv2;
    EXPECT_TRUE(tracer.getCurve(i, &spatial, &uv1, &uv2));
    EXPECT_EQ(spatial.numKnots, 2 * c.pointCount + 4);
    EXPECT_EQ(uv1.numControlPoints, 2 * c.pointCount);
    curves.push_back(sitSamples(spatial, 16));
  }
  return curves;
}

// A clamped uniform bicubic surface over [0, 1]^2 whose control points stand at the Greville
// abscissae, so that x = u and y = v exactly; z from the height function.
template <class Height>
std::unique_ptr<KvGeNurbSurface> sitGraph(int32_t n, Height height) {
  std::vector<double> knots;
  for (int32_t i = 0; i < 4; ++i)
    knots.push_back(0.0);
  for (int32_t i = 1; i < n - 3; ++i)
    knots.push_back(double(i) / (n - 3));
  for (int32_t i = 0; i < 4; ++i)
    knots.push_back(1.0);
  std::vector<double> greville;
  for (int32_t i = 0; i < n; ++i)
    greville.push_back((knots[size_t(i) + 1] + knots[size_t(i) + 2] + knots[size_t(i) + 3]) / 3.0);
  KvArray<KvGePoint3d> points;
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = 0; j < n; ++j)
      points.append(KvGePoint3d(greville[size_t(i)], greville[size_t(j)],
                                height(i, j, greville[size_t(i)], greville[size_t(j)])));
  const KvGeKnotSequence k(int32_t(knots.size()), knots.data(), 1e-9);
  return std::make_unique<KvGeNurbSurface>(3, 3, 0, 0, n, n, points, KvArray<double>(), k, k);
}

TEST(KvGeSurfacesIntersectionTracer, ReportsMissingSurfacesAndUnmatchedKnownCurves) {
  SurfacesIntersectionTracer tracer;
  tracer.setTolerance(1e-6);
  try {
    tracer.prepare();
    FAIL() << "prepared without surfaces";
  } catch (const KvError& e) {
    EXPECT_NE(sitText(e).find("Surfaces are not set"), std::string::npos) << sitText(e);
  }
  const KvGePlane a(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  const KvGePlane b(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 0, 1));
  tracer.setSurface(0, &a, nullptr, nullptr);
  EXPECT_THROW(tracer.setSurface(2, &b, nullptr, nullptr), KvError);
  EXPECT_THROW(tracer.prepare(), KvError);
  tracer.setSurface(1, &b, nullptr, nullptr);
  tracer.prepare();
  tracer.addSeed(1, KvGePoint2d(0, 0), KvGePoint2d(0, 0), KvGePoint3d(0, 0, 0), &sitOwners[0]);
  tracer.addSeed(1, KvGePoint2d(4, 0), KvGePoint2d(4, 0), KvGePoint3d(4, 0, 0), &sitOwners[1]);
  // The known curve: the x axis from 0 to 4, the same line in both parameter planes.
  const KvGeLineSeg3d line(KvGePoint3d(0, 0, 0), KvGePoint3d(4, 0, 0));
  const KvGeLineSeg2d param(KvGePoint2d(0, 0), KvGePoint2d(4, 0));
  KnownIntersectionCurve known;
  known.startOwner = &sitOwners[0];
  known.endOwner = &sitOwners[2];
  known.curve3d = &line;
  known.interval3d[1] = 1.0;
  for (int32_t i = 0; i < 2; ++i) {
    known.curve2d[i] = &param;
    known.interval2d[i][1] = 1.0;
  }
  try {
    tracer.addKnownCurve(known);
    FAIL() << "an end without a seed of its owner";
  } catch (const KvError& e) {
    EXPECT_NE(sitText(e).find("no matching endpoint for preexisting intersection curve"),
              std::string::npos)
        << sitText(e);
  }
  // With both owners present, the known curve blocks the way along it: nothing is traced.
  known.endOwner = &sitOwners[1];
  SurfacesIntersectionTracer second;
  second.setTolerance(1e-6);
  second.setSurface(0, &a, nullptr, nullptr);
  second.setSurface(1, &b, nullptr, nullptr);
  second.prepare();
  second.addSeed(1, KvGePoint2d(0, 0), KvGePoint2d(0, 0), KvGePoint3d(0, 0, 0), &sitOwners[0]);
  second.addSeed(1, KvGePoint2d(4, 0), KvGePoint2d(4, 0), KvGePoint3d(4, 0, 0), &sitOwners[1]);
  second.addKnownCurve(known);
  ASSERT_EQ(second.seedAt(0)->directionCount, 1);
  EXPECT_TRUE(second.seedAt(0)->directions[0].blocked);
  EXPECT_GT(second.seedAt(0)->directions[0].direction[0], 0.999);
  EXPECT_LT(second.seedAt(1)->directions[0].direction[0], -0.999);
  second.markFixedDirections(0);
  second.markFixedDirections(1);
  second.run();
  EXPECT_EQ(second.curveCount(), 0);
}

TEST(KvGeSurfacesIntersectionTracer, RefusesInputThatIsNotFinite) {
  const double bad[] = {std::nan(""), INFINITY, -INFINITY, 1e300, -1e300};
  SurfacesIntersectionTracer tracer;
  const KvGePlane a(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  const KvGePlane b(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 0, 1));
  tracer.setSurface(0, &a, nullptr, nullptr);
  tracer.setSurface(1, &b, nullptr, nullptr);
  tracer.prepare();
  for (double v : bad) {
    EXPECT_THROW(tracer.setTolerance(v), KvError) << v;
    EXPECT_THROW(
        tracer.addSeed(2, KvGePoint2d(v, 0), KvGePoint2d(0, 0), KvGePoint3d(0, 0, 0), nullptr),
        KvError);
    EXPECT_THROW(
        tracer.addSeed(2, KvGePoint2d(0, 0), KvGePoint2d(0, 0), KvGePoint3d(0, 0, v), nullptr),
        KvError);
    KvGePoint2d uv1(v, 0), uv2(0, 0);
    KvGePoint3d p(0, 0, 0);
    EXPECT_FALSE(SurfacesIntersectionTracer::refinePoint(a, b, uv1, uv2, p, 1e-9));
    EXPECT_TRUE(std::isnan(uv1.x) || uv1.x == v);
    KvGePoint2d good(0, 0);
    EXPECT_FALSE(SurfacesIntersectionTracer::refinePoint(a, b, good, uv2, p, v));
  }
  EXPECT_THROW(tracer.setTolerance(0.0), KvError);
  EXPECT_THROW(tracer.setTolerance(-1e-6), KvError);
  const int32_t seed =
      tracer.addSeed(2, KvGePoint2d(0, 0), KvGePoint2d(0, 0), KvGePoint3d(0, 0, 0), nullptr);
  EXPECT_THROW(tracer.addSeedDirection(seed, true, KvGeVector2d(1, 0), KvGeVector2d(1, 0),
                                       KvGeVector3d(0, 0, 0)),
               KvError);
  EXPECT_THROW(tracer.addSeedDirection(seed + 1, true, KvGeVector2d(1, 0), KvGeVector2d(1, 0),
                                       KvGeVector3d(1, 0, 0)),
               KvError);
}

TEST(KvGeSurfacesIntersectionTracer,
     TheCorrectorOfAnUnboundedParameterStopsBeyondThreeTimesTenToTheTen) {
  // z = 0 against the vertical plane x = d: from the origin the corrector must move u1 by d in
  // one step. Unbounded parameters allow moves up to 3e10.
  struct Case {
    double d;
    bool converges;
  } cases[] = {{10.0, true}, {1e9, true}, {2.9e10, true}, {3.1e10, false}, {1e11, false}};
  for (const Case& c : cases) {
    const KvGePlane ground(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
    const KvGePlane wall(KvGePoint3d(c.d, 0, 0), KvGeVector3d(0, 1, 0), KvGeVector3d(0, 0, 1));
    KvGePoint2d uv1(0, 0), uv2(0, 0);
    KvGePoint3d p(0, 0, 0);
    const bool ok = SurfacesIntersectionTracer::refinePoint(ground, wall, uv1, uv2, p,
                                                            1e-9 * std::fmax(1.0, c.d));
    EXPECT_EQ(ok, c.converges) << c.d;
    if (ok) {
      EXPECT_NEAR(uv1.x, c.d, 1e-6 * c.d);
      EXPECT_NEAR(p.x, c.d, 1e-6 * c.d);
    } else {
      EXPECT_EQ(uv1.x, 0.0);
    }
  }
  // A point already on the intersection stays there.
  const KvGePlane ground(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  const KvGePlane wall(KvGePoint3d(2, 0, 0), KvGeVector3d(0, 1, 0), KvGeVector3d(0, 0, 1));
  KvGePoint2d uv1(2, 3), uv2(3, 0);
  KvGePoint3d p(2, 3, 0);
  EXPECT_TRUE(SurfacesIntersectionTracer::refinePoint(ground, wall, uv1, uv2, p, 1e-9));
  EXPECT_EQ(uv1.x, 2.0);
  EXPECT_EQ(uv1.y, 3.0);
  EXPECT_EQ(uv2.x, 3.0);
  EXPECT_EQ(p.y, 3.0);
}

TEST(KvGeSurfacesIntersectionTracer, TwoPlanesInBoxesGiveOneStraightCurveBetweenBoundarySeeds) {
  const KvGePlane a(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  const KvGePlane b(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 1));
  KvGeUvBox box;
  box.u.set(-1.0, 5.0);
  box.v.set(-1.0, 1.0);
  SurfacesIntersectionTracer tracer;
  tracer.setTolerance(1e-7);
  tracer.setSurface(0, &a, &box, nullptr);
  tracer.setSurface(1, &b, &box, nullptr);
  tracer.prepare();
  tracer.addSeed(1, KvGePoint2d(-1, 0), KvGePoint2d(-1, 0), KvGePoint3d(-1, 0, 0), &sitOwners[0]);
  tracer.addSeed(1, KvGePoint2d(5, 0), KvGePoint2d(5, 0), KvGePoint3d(5, 0, 0), &sitOwners[1]);
  tracer.run();
  ASSERT_EQ(tracer.curveCount(), 1);
  const void* s = nullptr;
  const void* e = nullptr;
  tracer.getCurveEndOwners(0, s, e);
  EXPECT_EQ(s, &sitOwners[0]);
  EXPECT_EQ(e, &sitOwners[1]);
  KvGeLightNurbCurve spatial, uv2;
  ASSERT_TRUE(tracer.getCurve(0, &spatial, nullptr, &uv2));
  for (int32_t i = 0; i < spatial.numControlPoints; ++i) {
    EXPECT_NEAR(spatial.controlPoints[i].y, 0.0, 1e-9);
    EXPECT_NEAR(spatial.controlPoints[i].z, 0.0, 1e-9);
    EXPECT_EQ(uv2.controlPoints[i].z, 0.0);
  }
  EXPECT_NEAR(spatial.controlPoints[0].x, -1.0, 1e-12);
  EXPECT_NEAR(spatial.controlPoints[spatial.numControlPoints - 1].x, 5.0, 1e-12);
  EXPECT_THROW(tracer.getCurve(1, &spatial, nullptr, nullptr), KvError);
}

// Two planes crossing along the x axis (u = x on both, v = 0), both boxed to u in [0, 4]; a seed
// at the far side closes what a seed near u = 0 starts. Both planes have unit speed in u, so a
// parameter beyond a side by d puts the surface point d beyond it. Tolerance 1e-4: ten of them
// is the reach of a seed without a radius.
TEST(KvGeSurfacesIntersectionTracer, SeedsBeyondABoxSideAreSettledOntoItOrRemoved) {
  struct Case {
    const char* name;
    double u1, u2, radius;
    bool kept;
    double settled1, settled2;
  };
  const Case cases[] = {
      {"inside", 1.0, 1.0, 0.0, true, 1.0, 1.0},
      {"on the side", 0.0, 0.0, 0.0, true, 0.0, 0.0},
      {"just beyond on both", -5e-4, -5e-4, 0.0, true, 0.0, 0.0},
      {"just beyond on the second", 0.0, -9e-4, 0.0, true, 0.0, 0.0},
      {"beyond the reach", -2e-3, -2e-3, 0.0, false, 0.0, 0.0},
      {"beyond on the second only", 0.0, -2e-3, 0.0, false, 0.0, 0.0},
      {"beyond the reach within the radius", -2e-3, -2e-3, 5e-3, true, 0.0, 0.0},
  };
  const KvGePlane a(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  const KvGePlane b(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 1));
  KvGeUvBox box;
  box.u.set(0.0, 4.0);
  box.v.set(-1.0, 1.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SurfacesIntersectionTracer tracer;
    tracer.setTolerance(1e-4);
    tracer.setSurface(0, &a, &box, nullptr);
    tracer.setSurface(1, &b, &box, nullptr);
    tracer.prepare();
    const int32_t near = tracer.addSeed(1, KvGePoint2d(c.u1, 0), KvGePoint2d(c.u2, 0),
                                        KvGePoint3d(c.u1, 0, 0), c.radius, &sitOwners[0]);
    tracer.addSeed(1, KvGePoint2d(4, 0), KvGePoint2d(4, 0), KvGePoint3d(4, 0, 0), &sitOwners[1]);
    ASSERT_EQ(near, 0);
    const TracerSeed* seed = tracer.seedAt(near);
    if (!c.kept) {
      EXPECT_EQ(seed, nullptr);
      // The caller may go on giving the removed seed its ways out.
      EXPECT_NO_THROW(tracer.addSeedDirection(near, true, KvGeVector2d(1, 0), KvGeVector2d(1, 0),
                                              KvGeVector3d(1, 0, 0)));
      tracer.run();
      // Nothing starts at the far seed's side of the box either: its curve runs out at u = 0.
      EXPECT_EQ(tracer.curveCount(), 0);
      continue;
    }
    ASSERT_NE(seed, nullptr);
    EXPECT_EQ(seed->coordinates[3], c.settled1);
    EXPECT_EQ(seed->coordinates[5], c.settled2);
    // The point stays the caller's; only the parameters are held to the box.
    EXPECT_EQ(seed->coordinates[0], c.u1);
    tracer.run();
    ASSERT_EQ(tracer.curveCount(), 1);
    const void* s = nullptr;
    const void* e = nullptr;
    tracer.getCurveEndOwners(0, s, e);
    EXPECT_EQ(s, &sitOwners[0]);
    EXPECT_EQ(e, &sitOwners[1]);
    const TraceCurve& curve = tracer.curveAt(0);
    for (int32_t k = 0; k < curve.pointCount; ++k)
      for (int32_t i : {3, 5}) {
        const double u = curve.points[k]->coordinates[i];
        EXPECT_GE(u, 0.0) << k;
        EXPECT_LE(u, 4.0) << k;
      }
    EXPECT_NEAR(curve.points[0]->coordinates[0], std::fmax(c.u1, 0.0), 1e-3 + c.radius);
  }
}

TEST(KvGeSurfacesIntersectionTracer, ARegionLimitsTheDomainAndNearbyPassSeedsAreDropped) {
  // z = 0 against the plane through the x axis rising at 45 degrees: the x axis. Boundary
  // seeds at x = -1 and x = 3, the ends of the boxes; the first surface's region is the square
  // [-1, 1]^2 or missing.
  const KvGePlane a(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  const KvGePlane b(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 1));
  for (bool withRegion : {false, true}) {
    KvGeRegion region;
    const KvGePoint2d corners[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    KvArray<const KvGeCurve2d*> loop;
    for (int32_t i = 0; i < 4; ++i) {
      auto edge = std::make_unique<KvGeLineSeg2d>(corners[i], corners[(i + 1) % 4]);
      loop.pushBack(edge.get());
      region.ownedCurves2d.push_back(std::move(edge));
    }
    region.curves2d.pushBack(loop);
    region.loopReversed.pushBack(false);
    region.surface = &a;
    SurfacesIntersectionTracer tracer;
    tracer.setTolerance(1e-7);
    // The boxes end the ways out of the boundary seeds.
    KvGeUvBox box;
    box.u.set(-1.0, 3.0);
    box.v.set(-1.0, 1.0);
    tracer.setSurface(0, &a, &box, withRegion ? &region : nullptr);
    tracer.setSurface(1, &b, &box, nullptr);
    tracer.prepare();
    tracer.addSeed(1, KvGePoint2d(-1, 0), KvGePoint2d(-1, 0), KvGePoint3d(-1, 0, 0), &sitOwners[0]);
    tracer.addSeed(1, KvGePoint2d(3, 0), KvGePoint2d(3, 0), KvGePoint3d(3, 0, 0), &sitOwners[1]);
    // A pass-through seed next to a boundary seed is dropped; one further in is kept.
    tracer.addSeed(3, KvGePoint2d(-1 + 5e-7, 0), KvGePoint2d(-1 + 5e-7, 0),
                   KvGePoint3d(-1 + 5e-7, 0, 0), &sitOwners[2]);
    tracer.addSeed(3, KvGePoint2d(0.5, 0), KvGePoint2d(0.5, 0), KvGePoint3d(0.5, 0, 0),
                   &sitOwners[3]);
    tracer.run();
    EXPECT_EQ(tracer.seedAt(2), nullptr);
    ASSERT_NE(tracer.seedAt(3), nullptr);
    if (withRegion) {
      // The way from 0.5 to 3 leaves the square: only -1 to 0.5 remains.
      ASSERT_EQ(tracer.curveCount(), 1);
      const TraceCurve& c = tracer.curveAt(0);
      for (int32_t k = 0; k < c.pointCount; ++k)
        EXPECT_LE(std::fabs(c.points[k]->coordinates[3]), 1.0 + 1e-9);
      const void* s = nullptr;
      const void* e = nullptr;
      tracer.getCurveEndOwners(0, s, e);
      EXPECT_TRUE((s == &sitOwners[0] && e == &sitOwners[3]) ||
                  (s == &sitOwners[3] && e == &sitOwners[0]));
    } else {
      // Both halves meet head to head at the pass-through seed and join: -1 to 3.
      ASSERT_EQ(tracer.curveCount(), 1);
      const TraceCurve& c = tracer.curveAt(0);
      EXPECT_NEAR(c.points[c.pointCount - 1]->parameter, 4.0, 1e-9);
      const void* s = nullptr;
      const void* e = nullptr;
      tracer.getCurveEndOwners(0, s, e);
      EXPECT_EQ(s, &sitOwners[0]);
      EXPECT_EQ(e, &sitOwners[1]);
    }
  }
}

// The domain regions' classifiers as the tracer prepared them.
class SitPreparedTracer : public SurfacesIntersectionTracer {
 public:
  int32_t regionCount() const { return regions_.length(); }
  const KvGeRegionIndicator& indicatorAt(int32_t i) const { return *regions_[i].indicator; }
};

// A region classified in model space (not by the winding of its parameter loops) measures
// distances to its edges: its classifier needs the tracer's tolerance, or a face that wraps a
// closed direction without a seam edge is taken by its winding alone and found empty.
TEST(KvGeSurfacesIntersectionTracer, ARegionClassifiedInModelSpaceMeasuresWithTheTolerance) {
  const KvGePlane plane;
  for (const bool modelSpace : {false, true}) {
    SCOPED_TRACE(modelSpace);
    KvGeRegion region;
    const KvGePoint2d corners[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    KvArray<const KvGeCurve2d*> loop;
    for (int32_t i = 0; i < 4; ++i) {
      auto edge = std::make_unique<KvGeLineSeg2d>(corners[i], corners[(i + 1) % 4]);
      loop.pushBack(edge.get());
      region.ownedCurves2d.push_back(std::move(edge));
    }
    region.curves2d.pushBack(loop);
    region.loopReversed.pushBack(false);
    region.surface = &plane;
    region.pointInRegion3d = modelSpace;
    SitPreparedTracer tracer;
    tracer.setTolerance(1e-7);
    tracer.setSurface(0, &plane, nullptr, nullptr);
    tracer.setSurface(1, &plane, nullptr, &region);
    tracer.prepare();
    ASSERT_EQ(tracer.regionCount(), 1);
    const KvGeTolerance& used = tracer.indicatorAt(0).tolerance();
    EXPECT_EQ(used.equalVector, modelSpace ? 1e-7 : 0.0);
    EXPECT_EQ(used.equalPoint, modelSpace ? 1e-7 : 0.0);
  }
}

TEST(KvGeSurfacesIntersectionTracer, LeavesTheSpherePolesAlongThePlane) {
  // The sphere's poles lie on the plane x = 0: the great circle through them. A seed on each
  // pole; the rings there run along the whole meridian range, and the start point of each way
  // out takes the meridian of the plane.
  const KvGeSphere sphere(1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          -kSitPi / 2, kSitPi / 2, -kSitPi, kSitPi);
  const KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 1, 0), KvGeVector3d(0, 0, 1));
  SurfacesIntersectionTracer tracer;
  tracer.setTolerance(1e-6);
  tracer.setSurface(0, &sphere, nullptr, nullptr);
  tracer.setSurface(1, &plane, nullptr, nullptr);
  tracer.prepare();
  for (int32_t i = 0; i < 2; ++i) {
    const KvGePoint3d pole(0, 0, i == 0 ? 1.0 : -1.0);
    tracer.addSeed(2, sphere.paramOf(pole), plane.paramOf(pole), pole, &sitOwners[i]);
  }
  tracer.run();
  for (int32_t i = 0; i < 2; ++i) {
    const TracerSeed* seed = tracer.seedAt(i);
    ASSERT_EQ(seed->directionCount, 2) << i;
    for (int32_t k = 0; k < 2; ++k) {
      EXPECT_NEAR(std::fabs(seed->directions[k].direction[1]), 1.0, 1e-3);
      ASSERT_NE(seed->directions[k].startCoordinates, nullptr);
    }
  }
  ASSERT_EQ(tracer.curveCount(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    const TraceCurve& c = tracer.curveAt(i);
    EXPECT_EQ(c.end->state, ZeroCurveTracer::kClosed);
    EXPECT_NEAR(c.points[c.pointCount - 1]->parameter, kSitPi, 1e-4);
    for (int32_t k = 0; k < c.pointCount; ++k) {
      const double* x = c.points[k]->coordinates;
      EXPECT_NEAR(x[0], 0.0, 1e-6);
      EXPECT_NEAR(std::hypot(x[1], x[2]), 1.0, 1e-6);
    }
  }
}

TEST(KvGeSurfacesIntersectionTracer, TracesVivianisCurveOnNurbsFormsOfASphereAndACylinder) {
  // Sphere of radius 2 about the origin, cylinder of radius 1 about the line x = 1, y = 0:
  // Viviani's curve (1 + cos t, sin t, 2 sin(t / 2)), t in [0, 4 pi). The cylinder keeps the
  // angles [a, 2 pi - a] about +x, so it leaves out the curve's double point at (2, 0, 0); what
  // remains are two arcs, each between two boundary seeds.
  const double a = 0.3;
  const KvGeSphere sphere(2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 1, 0), KvGeVector3d(1, 0, 0),
                          -kSitPi / 2, kSitPi / 2, -kSitPi, kSitPi);
  const KvGeCylinder cylinder(1.0, KvGePoint3d(1, 0, 0), KvGeVector3d(0, 0, 1),
                              KvGeVector3d(1, 0, 0), KvGeParamInterval(-3.0, 3.0), a,
                              2 * kSitPi - a);
  const KvGeTolerance conversion{1e-10, 1e-10};
  std::unique_ptr<KvGeNurbSurface> s1(kvgeConvertSurfaceToNurbs(sphere, conversion, false));
  std::unique_ptr<KvGeNurbSurface> s2(kvgeConvertSurfaceToNurbs(cylinder, conversion, false));
  ASSERT_TRUE(s1 && s2);
  const double tol = 1e-6;
  SurfacesIntersectionTracer tracer;
  tracer.setTolerance(tol);
  tracer.setSurface(0, s1.get(), nullptr, nullptr);
  tracer.setSurface(1, s2.get(), nullptr, nullptr);
  tracer.prepare();
  const double ends[] = {a, 2 * kSitPi - a, 2 * kSitPi + a, 4 * kSitPi - a};
  for (int32_t i = 0; i < 4; ++i) {
    const double t = ends[i];
    const KvGePoint3d p(1 + std::cos(t), std::sin(t), 2 * std::sin(t / 2));
    tracer.addSeed(1, s1->paramOf(p), s2->paramOf(p), p, &sitOwners[i]);
  }
  tracer.run();
  ASSERT_EQ(tracer.curveCount(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    const TraceCurve& c = tracer.curveAt(i);
    EXPECT_EQ(c.end->state, ZeroCurveTracer::kClosed);
    for (int32_t k = 0; k < c.pointCount; ++k) {
      const double* x = c.points[k]->coordinates;
      EXPECT_NEAR(std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]), 2.0, 1e-6);
      EXPECT_NEAR(std::hypot(x[0] - 1, x[1]), 1.0, 1e-6);
      // On Viviani's curve: z^2 = 2 (2 - x), from x = 1 + cos t and z = 2 sin(t / 2).
      EXPECT_NEAR(x[2] * x[2], 2 * (2 - x[0]), 1e-5);
    }
  }
  const void* s = nullptr;
  const void* e = nullptr;
  tracer.getCurveEndOwners(0, s, e);
  EXPECT_EQ(s, &sitOwners[0]);
  EXPECT_EQ(e, &sitOwners[1]);
  const auto curves = sitCheckCurves(tracer, *s1, *s2, 10 * tol);
  // The grid search: on a 240 x 240 grid of the cylinder's parameters, the sign changes of the
  // distance to the sphere's centre minus its radius, bisected along the grid line.
  KvGeUvBox box;
  s2->getEnvelope(box);
  auto g = [&](double u, double v) {
    const KvGePoint3d p = s2->evalPoint(KvGePoint2d(u, v));
    return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z) - 2.0;
  };
  const int32_t n = 240;
  int32_t crossings = 0;
  for (int32_t dir = 0; dir < 2; ++dir) {
    for (int32_t i = 0; i <= n; ++i) {
      for (int32_t j = 0; j < n; ++j) {
        auto at = [&](int32_t k) {
          const double fu = dir == 0 ? double(i) / n : double(k) / n;
          const double fv = dir == 0 ? double(k) / n : double(i) / n;
          return KvGePoint2d(box.u.lowerBound + fu * (box.u.upperBound - box.u.lowerBound),
                             box.v.lowerBound + fv * (box.v.upperBound - box.v.lowerBound));
        };
        KvGePoint2d p = at(j), q = at(j + 1);
        double gp = g(p.x, p.y), gq = g(q.x, q.y);
        if ((gp < 0) == (gq < 0)) continue;
        for (int32_t it = 0; it < 60; ++it) {
          const KvGePoint2d m((p.x + q.x) / 2, (p.y + q.y) / 2);
          const double gm = g(m.x, m.y);
          if ((gm < 0) == (gp < 0)) {
            p = m;
            gp = gm;
          } else {
            q = m;
          }
        }
        ++crossings;
        const KvGeVector3d x = sitV(s2->evalPoint(p));
        EXPECT_LE(sitDistanceToCurves(x, curves), 1e-4) << x.x << " " << x.y << " " << x.z;
      }
    }
  }
  EXPECT_GT(crossings, 400);
}

TEST(KvGeSurfacesIntersectionTracer, TracesTheVillarceauCirclesOfATorusAndABitangentPlane) {
  // Torus of radii 2 and 1 about z; the plane through the centre that contains the y axis and
  // rises at 30 degrees touches it at (+-1.5, 0, +-sqrt(0.75)) and cuts it in two circles of
  // radius 2 about (0, +-1, 0) that cross at the points of contact. The torus's seams are
  // boundaries of its parameter box, so each circle is cut at its two seam crossings and at the
  // two points of contact: eight arcs, each between two seeds.
  const KvGeVector3d ref = KvGeVector3d(1, 1, 0) * (1 / std::sqrt(2.0));
  const KvGeTorus torus(2.0, 1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), ref, -kSitPi, kSitPi,
                        -kSitPi, kSitPi);
  const double c30 = std::cos(kSitPi / 6), s30 = std::sin(kSitPi / 6);
  const KvGeVector3d e1(c30, 0, s30), e2(0, 1, 0), normal = e1.cross(e2);
  const KvGePlane plane(KvGePoint3d(0, 0, 0), e1, e2);
  const double tol = 1e-6;
  SurfacesIntersectionTracer tracer;
  tracer.setTolerance(tol);
  tracer.setSurface(0, &torus, nullptr, nullptr);
  tracer.setSurface(1, &plane, nullptr, nullptr);
  tracer.prepare();
  KvGeUvBox box;
  torus.getEnvelope(box);
  int32_t owner = 0;
  // The points of contact: the two circles cross there.
  for (int32_t i = 0; i < 2; ++i) {
    const double sign = i == 0 ? 1.0 : -1.0;
    const KvGePoint3d t(sign * 1.5, 0, sign * std::sqrt(0.75));
    tracer.addSeed(3, torus.paramOf(t), plane.paramOf(t), t, &sitOwners[owner++]);
  }
  auto circlePoint = [&](int32_t c, double w) {
    const KvGeVector3d centre(0, c == 0 ? 1.0 : -1.0, 0);
    return centre + e1 * (2 * std::cos(w)) + e2 * (2 * std::sin(w));
  };
  // Seam crossings, found on each circle by bisection of an angle condition: the inner equator
  // (distance 1 from the axis, z = 0) and the half-plane at azimuth 225 degrees (-ref).
  for (int32_t c = 0; c < 2; ++c) {
    auto innerEquator = [&](double w) { return circlePoint(c, w).z; };
    auto azimuth = [&](double w) {
      const KvGeVector3d x = circlePoint(c, w);
      return x.x - x.y;  // zero on the plane through the axis and ref
    };
    for (int32_t kind = 0; kind < 2; ++kind) {
      for (int32_t k = 0; k < 720; ++k) {
        double lo = 2 * kSitPi * k / 720, hi = 2 * kSitPi * (k + 1) / 720;
        auto f = [&](double w) { return kind == 0 ? innerEquator(w) : azimuth(w); };
        if ((f(lo) < 0) == (f(hi) < 0)) continue;
        for (int32_t it = 0; it < 60; ++it) {
          const double m = (lo + hi) / 2;
          ((f(m) < 0) == (f(lo) < 0) ? lo : hi) = m;
        }
        const KvGeVector3d x = circlePoint(c, lo);
        const double distance = std::hypot(x.x, x.y);
        if (kind == 0 && distance > 1.5) continue;         // the outer equator is no seam
        if (kind == 1 && x.dotProduct(ref) > 0) continue;  // the wrong half-plane
        const KvGePoint3d p(x.x, x.y, x.z);
        const KvGePoint2d uv = torus.paramOf(p);
        for (int32_t side = 0; side < 2; ++side) {
          KvGePoint2d at = uv;
          // The seam parameter takes each end of its range.
          const bool onU = std::fabs(std::fabs(uv.x) - kSitPi) < 1e-6;
          ASSERT_TRUE(onU || std::fabs(std::fabs(uv.y) - kSitPi) < 1e-6);
          const KvGeParamInterval& range = onU ? box.u : box.v;
          double& seam = &range == &box.u ? at.x : at.y;
          seam = side == 0 ? range.lowerBound : range.upperBound;
          // Both sides belong to one crossing of the seam edge.
          tracer.addSeed(1, at, plane.paramOf(p), p, &sitOwners[owner]);
        }
        ++owner;
      }
    }
  }
  ASSERT_EQ(owner, 6);
  tracer.run();
  EXPECT_EQ(tracer.seedAt(0)->directionCount, 4);
  EXPECT_EQ(tracer.seedAt(1)->directionCount, 4);
  ASSERT_EQ(tracer.curveCount(), 8);
  double total = 0.0;
  for (int32_t i = 0; i < 8; ++i) {
    const TraceCurve& c = tracer.curveAt(i);
    EXPECT_EQ(c.end->state, ZeroCurveTracer::kClosed) << i;
    total += c.points[c.pointCount - 1]->parameter;
    for (int32_t k = 0; k < c.pointCount; ++k) {
      const double* x = c.points[k]->coordinates;
      const KvGeVector3d q(x[0], x[1], x[2]);
      EXPECT_NEAR(q.dotProduct(normal), 0.0, 1e-6);
      const double r1 = (q - KvGeVector3d(0, 1, 0)).length();
      const double r2 = (q - KvGeVector3d(0, -1, 0)).length();
      EXPECT_NEAR(std::fmin(std::fabs(r1 - 2), std::fabs(r2 - 2)), 0.0, 1e-5);
    }
  }
  EXPECT_NEAR(total, 8 * kSitPi, 1e-4);
  const auto curves = sitCheckCurves(tracer, torus, plane, 10 * tol);
  // Both circles are covered all round.
  for (int32_t c = 0; c < 2; ++c)
    for (int32_t k = 0; k < 400; ++k)
      EXPECT_LE(sitDistanceToCurves(circlePoint(c, 2 * kSitPi * k / 400), curves), 1e-4)
          << c << " " << k;
}

TEST(KvGeSurfacesIntersectionTracer, SeededRandomBicubicPairsAgreeWithAGridSearch) {
  std::mt19937 random(20261231);
  std::uniform_real_distribution<double> jitter(-0.02, 0.02);
  for (int32_t trial = 0; trial < 6; ++trial) {
    // A dome cut by a wavy sheet: one closed loop around the top.
    const double cx = 0.4 + 0.2 * (random() % 1000) / 1000.0;
    const double cy = 0.4 + 0.2 * (random() % 1000) / 1000.0;
    std::vector<double> ja(100), jb(100);
    for (double& v : ja)
      v = jitter(random);
    for (double& v : jb)
      v = jitter(random);
    auto dome = sitGraph(10, [&](int32_t i, int32_t j, double x, double y) {
      return 0.6 - 2.0 * ((x - cx) * (x - cx) + (y - cy) * (y - cy)) + ja[size_t(i * 10 + j)];
    });
    auto sheet = sitGraph(10, [&](int32_t i, int32_t j, double x, double) {
      return 0.3 + 0.05 * x + jb[size_t(i * 10 + j)];
    });
    auto diff = [&](double u, double v) {
      return dome->evalPoint(KvGePoint2d(u, v)).z - sheet->evalPoint(KvGePoint2d(u, v)).z;
    };
    // The seed: the first crossing along v = cy, refined onto both surfaces.
    double lo = 0.0, hi = cx;
    ASSERT_LT(diff(lo, cy), 0.0);
    ASSERT_GT(diff(hi, cy), 0.0);
    for (int32_t it = 0; it < 60; ++it) {
      const double m = (lo + hi) / 2;
      (diff(m, cy) < 0 ? lo : hi) = m;
    }
    KvGePoint2d uv1(lo, cy), uv2(lo, cy);
    KvGePoint3d p = dome->evalPoint(uv1);
    ASSERT_TRUE(SurfacesIntersectionTracer::refinePoint(*dome, *sheet, uv1, uv2, p, 1e-12));
    const double tol = 1e-6;
    SurfacesIntersectionTracer tracer;
    tracer.setTolerance(tol);
    tracer.setSurface(0, dome.get(), nullptr, nullptr);
    tracer.setSurface(1, sheet.get(), nullptr, nullptr);
    tracer.prepare();
    tracer.addSeed(2, uv1, uv2, p, &sitOwners[trial]);
    tracer.run();
    ASSERT_EQ(tracer.curveCount(), 1) << trial;
    const TraceCurve& c = tracer.curveAt(0);
    EXPECT_EQ(c.end->state, ZeroCurveTracer::kClosed) << trial;
    for (int32_t k = 0; k < 7; ++k)
      EXPECT_EQ(c.points[0]->coordinates[k], c.points[c.pointCount - 1]->coordinates[k]);
    const auto curves = sitCheckCurves(tracer, *dome, *sheet, 10 * tol);
    const int32_t n = 150;
    int32_t crossings = 0;
    for (int32_t dir = 0; dir < 2; ++dir) {
      for (int32_t i = 0; i <= n; ++i) {
        for (int32_t j = 0; j < n; ++j) {
          auto at = [&](int32_t k) {
            return dir == 0 ? KvGePoint2d(double(i) / n, double(k) / n)
                            : KvGePoint2d(double(k) / n, double(i) / n);
          };
          KvGePoint2d a = at(j), b = at(j + 1);
          double da = diff(a.x, a.y);
          if ((da < 0) == (diff(b.x, b.y) < 0)) continue;
          for (int32_t it = 0; it < 50; ++it) {
            const KvGePoint2d m((a.x + b.x) / 2, (a.y + b.y) / 2);
            const double dm = diff(m.x, m.y);
            if ((dm < 0) == (da < 0)) {
              a = m;
              da = dm;
            } else {
              b = m;
            }
          }
          ++crossings;
          EXPECT_LE(sitDistanceToCurves(sitV(dome->evalPoint(a)), curves), 1e-4) << trial;
        }
      }
    }
    EXPECT_GT(crossings, 100) << trial;
  }
}

}  // namespace

namespace {

// The parameter box of a surface with every two-sided range widened by its width each way, as
// the edge fitting gives it, so that a trace may run on past a seam.
KvGeUvBox sitWidenedBox(const KvGeSurface& surface) {
  KvGeUvBox box;
  surface.getEnvelope(box);
  for (KvGeParamInterval* range : {&box.u, &box.v}) {
    if (!range->isBounded()) continue;
    const double width = range->upperBound - range->lowerBound;
    range->set(range->lowerBound - width, range->upperBound + width);
  }
  return box;
}

TEST(KvGeSurfacesIntersectionTracer, IndexAndPreparationErrorsNameTheirKind) {
  const KvGePlane a(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  SurfacesIntersectionTracer tracer;
  EXPECT_THROW(tracer.setSurface(2, &a, nullptr, nullptr), KvError_InvalidIndex);
  EXPECT_THROW(tracer.setSurface(-1, &a, nullptr, nullptr), KvError_InvalidIndex);
  tracer.setSurface(0, &a, nullptr, nullptr);
  try {
    tracer.prepare();
    FAIL() << "prepared with one surface";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eInvalidInput);
  }
  tracer.setSurface(1, &a, nullptr, nullptr);
  tracer.prepare();
  EXPECT_EQ(tracer.dimension(), SurfacesIntersectionTracer::kCoordinates);
  EXPECT_THROW(tracer.addSeedDirection(0, true, KvGeVector2d(1, 0), KvGeVector2d(1, 0),
                                       KvGeVector3d(1, 0, 0)),
               KvError_InvalidIndex);
}

// The xy plane against the xz plane: they cross along the x axis, u = x on both.
TEST(KvGeSurfacesIntersectionTracer, SeedDirectionsAreUnitInSpaceAndInParameterSpeed) {
  const KvGePlane a(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  const KvGePlane b(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 0, 1));
  SurfacesIntersectionTracer tracer;
  tracer.setTolerance(1e-7);
  tracer.setSurface(0, &a, nullptr, nullptr);
  tracer.setSurface(1, &b, nullptr, nullptr);
  tracer.prepare();
  const int32_t given =
      tracer.addSeed(0, KvGePoint2d(0, 0), KvGePoint2d(0, 0), KvGePoint3d(0, 0, 0), &sitOwners[0]);
  tracer.addSeedDirection(given, true, KvGeVector2d(1, 0), KvGeVector2d(3, 0),
                          KvGeVector3d(5, 0, 0));
  tracer.addSeedDirection(given, false, KvGeVector2d(-2, 0), KvGeVector2d(-1, 0),
                          KvGeVector3d(-1, 0, 0));
  const TracerSeed* seed = tracer.seedAt(given);
  ASSERT_EQ(seed->directionCount, 2);
  const double expected[2][7] = {{1, 0, 0, 1, 0, 1, 0}, {-1, 0, 0, -1, 0, -1, 0}};
  for (int32_t k = 0; k < 2; ++k) {
    const SeedDirection& d = seed->directions[k];
    for (int32_t i = 0; i < 7; ++i)
      EXPECT_DOUBLE_EQ(d.direction[i], expected[k][i]) << k << " " << i;
    EXPECT_EQ(d.blocked, k == 1);
    EXPECT_EQ(d.isExplicit, k == 0);
    EXPECT_EQ(d.startCoordinates, nullptr);
    EXPECT_EQ(d.usedBy, nullptr);
  }
  // A regular seed leaves along -T first, then +T, T = N1 x N2 = +x, with no start point.
  tracer.addSeed(0, KvGePoint2d(2, 0), KvGePoint2d(2, 0), KvGePoint3d(2, 0, 0), &sitOwners[1]);
  tracer.run();
  const TracerSeed* computed = tracer.seedAt(1);
  ASSERT_EQ(computed->directionCount, 2);
  for (int32_t k = 0; k < 2; ++k) {
    const double sign = k == 0 ? -1.0 : 1.0;
    const SeedDirection& d = computed->directions[k];
    EXPECT_NEAR(d.direction[0], sign, 1e-12) << k;
    EXPECT_NEAR(d.direction[3], sign, 1e-12) << k;
    EXPECT_NEAR(d.direction[5], sign, 1e-12) << k;
    EXPECT_EQ(d.startCoordinates, nullptr);
    EXPECT_FALSE(d.blocked || d.isExplicit);
  }
}

TEST(KvGeSurfacesIntersectionTracer, AKnownCurveBlocksTheNearestSeedOfEachEndsOwner) {
  const KvGePlane a(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  const KvGePlane b(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 0, 1));
  const KvGeLineSeg3d line(KvGePoint3d(0, 0, 0), KvGePoint3d(4, 0, 0));
  const KvGeLineSeg2d param(KvGePoint2d(0, 0), KvGePoint2d(4, 0));
  struct Case {
    const char* what;
    bool reversed;
    double offset;
    // The seed of each owner that takes the blocked direction, and the sign of its x.
    int32_t startSeed, endSeed;
    double startX, endX;
  } cases[] = {
      {"as given", false, 0.0, 0, 3, 1, -1},
      {"reversed", true, 0.0, 1, 2, -1, 1},
      // The parameter curves moved by 4: the start lies at u = 4 on both surfaces.
      {"moved", false, 4.0, 1, 3, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SurfacesIntersectionTracer tracer;
    tracer.setTolerance(1e-7);
    tracer.setSurface(0, &a, nullptr, nullptr);
    tracer.setSurface(1, &b, nullptr, nullptr);
    tracer.prepare();
    // Owner 0 at x = 0 and 4, owner 1 at x = 0 and 4, and a second owner-0 seed at x = 0 that
    // loses the tie to the first.
    for (const int32_t owner : {0, 1})
      for (const double x : {0.0, 4.0})
        tracer.addSeed(1, KvGePoint2d(x, 0), KvGePoint2d(x, 0), KvGePoint3d(x, 0, 0),
                       &sitOwners[owner]);
    tracer.addSeed(1, KvGePoint2d(0, 0), KvGePoint2d(0, 0), KvGePoint3d(0, 0, 0), &sitOwners[0]);
    KnownIntersectionCurve known;
    known.startOwner = &sitOwners[0];
    known.endOwner = &sitOwners[1];
    known.curve3d = &line;
    known.interval3d[1] = 1.0;
    known.reversed3d = c.reversed;
    for (int32_t i = 0; i < 2; ++i) {
      known.curve2d[i] = &param;
      known.interval2d[i][1] = 1.0;
      known.reversed2d[i] = c.reversed;
      known.offset2d[i] = KvGeVector2d(c.offset, 0);
    }
    tracer.addKnownCurve(known);
    for (int32_t s = 0; s < tracer.seedCount(); ++s) {
      const TracerSeed* seed = tracer.seedAt(s);
      const bool takes = s == c.startSeed || s == c.endSeed;
      ASSERT_EQ(seed->directionCount, takes ? 1 : 0) << s;
      if (!takes) continue;
      const SeedDirection& d = seed->directions[0];
      EXPECT_TRUE(d.blocked);
      const double sign = s == c.startSeed ? c.startX : c.endX;
      EXPECT_NEAR(d.direction[0], sign, 1e-12) << s;
      EXPECT_NEAR(d.direction[3], sign, 1e-12) << s;
    }
  }
}

// Before tracing, a pass-through seed goes when another seed lies within ten tolerances or
// three times their two radii; seeds of other kinds stay wherever they lie.
TEST(KvGeSurfacesIntersectionTracer, APassSeedOnAnotherSeedIsDroppedBeforeTracing) {
  const KvGePlane a(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  const KvGePlane b(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 1));
  const struct {
    const char* what;
    int32_t kind;
    double gap, radius;
    bool dropped;
  } cases[] = {
      {"within ten tolerances", 3, 9e-7, 0.0, true},
      {"beyond ten tolerances", 3, 2e-6, 0.0, false},
      {"within three times the radii", 3, 2e-6, 4e-7, true},
      {"beyond three times the radii", 3, 2e-6, 3e-7, false},
      {"not a pass seed", 2, 5e-7, 0.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SurfacesIntersectionTracer tracer;
    tracer.setTolerance(1e-7);
    KvGeUvBox box;
    box.u.set(-1.0, 1.0);
    box.v.set(-1.0, 1.0);
    tracer.setSurface(0, &a, &box, nullptr);
    tracer.setSurface(1, &b, &box, nullptr);
    tracer.prepare();
    tracer.addSeed(1, KvGePoint2d(-1, 0), KvGePoint2d(-1, 0), KvGePoint3d(-1, 0, 0), c.radius,
                   &sitOwners[0]);
    const double x = -1 + c.gap;
    tracer.addSeed(c.kind, KvGePoint2d(x, 0), KvGePoint2d(x, 0), KvGePoint3d(x, 0, 0), c.radius,
                   &sitOwners[1]);
    tracer.run();
    EXPECT_EQ(tracer.seedAt(1) == nullptr, c.dropped);
    ASSERT_NE(tracer.seedAt(0), nullptr);
  }
}

// Exposes the step control's measure on points made by hand.
class SitErrorProbe : public SurfacesIntersectionTracer {
 public:
  TracePoint* point(const double (&coordinates)[kCoordinates],
                    const double (&tangent)[kCoordinates]) {
    TracePoint* p = newPoint(false);
    copyVector(p->coordinates, coordinates);
    copyVector(p->tangent, tangent);
    return p;
  }
  double ratio(const TracePoint& p, const TracePoint& q) { return errorRatio(p, q); }
};

// The step error: the largest of the spatial gap and each surface's image of the parameter gap
// over half the tolerance, or the same of the tangents over one half.
TEST(KvGeSurfacesIntersectionTracer, TheStepErrorMeasuresEveryCoordinateInSpace) {
  const KvGePlane a(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  const KvGePlane b(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 0, 1));
  SitErrorProbe tracer;
  tracer.setTolerance(1e-6);
  tracer.setSurface(0, &a, nullptr, nullptr);
  tracer.setSurface(1, &b, nullptr, nullptr);
  tracer.prepare();
  const double origin[7] = {0, 0, 0, 0, 0, 0, 0};
  const double along[7] = {1, 0, 0, 1, 0, 1, 0};
  const TracePoint& p = *tracer.point(origin, along);
  const struct {
    const char* what;
    double coordinates[7];
    double tangent[7];
    double ratio;
  } cases[] = {
      {"the same point", {0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 1, 0, 1, 0}, 0.0},
      {"apart in space", {0, 1e-6, 0, 0, 0, 0, 0}, {1, 0, 0, 1, 0, 1, 0}, 2.0},
      {"apart on the first surface", {0, 0, 0, 1e-6, 0, 0, 0}, {1, 0, 0, 1, 0, 1, 0}, 2.0},
      {"apart on the second surface", {0, 0, 0, 0, 0, 0, 1e-6}, {1, 0, 0, 1, 0, 1, 0}, 2.0},
      {"turned in space", {0, 0, 0, 0, 0, 0, 0}, {1, 0.1, 0, 1, 0, 1, 0}, 0.2},
      {"turned on the second surface", {0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 1, 0, 1, 0.3}, 0.6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(tracer.ratio(p, *tracer.point(c.coordinates, c.tangent)), c.ratio, 1e-6);
  }
}

}  // namespace

// A loop round a closed direction, seeded at one point: the trace crosses the seam with its
// parameter running on, and closes into the seed's other direction one period on; where the box
// holds one period only, the loop is handed out cut at the seam. The length of the loop comes
// from its closed form, integrated here.
TEST(KvGeSurfacesIntersectionTracer, ALoopRoundAClosedDirectionClosesOnItsSeed) {
  // Radius 2 about z; the plane z = -x / 2 cuts it in an ellipse through the seam at angle 0.
  const KvGeCylinder cylinder(2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                              KvGeVector3d(1, 0, 0), KvGeParamInterval(-3.0, 3.0), 0.0, 2 * kSitPi);
  const KvGePlane oblique(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 1, 0), KvGeVector3d(2, 0, -1));
  // Major radius 2, minor radius 1 about z; the plane z = 0.5 cuts it in two circles of radii
  // 2 +- sqrt(0.75).
  const KvGeTorus torus(2.0, 1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  const KvGePlane level(KvGePoint3d(0, 0, 0.5), KvGeVector3d(1, 0, 0), KvGeVector3d(0, 1, 0));
  struct Case {
    const char* name;
    const KvGeSurface* closed;
    const KvGeSurface* plane;
    // The loop by its angle about z, a in [0, 2 pi).
    KvGeVector3d (*loop)(double a);
    double seedAngle;
  } cases[] = {
      {"ellipse on a cylinder", &cylinder, &oblique,
       [](double a) { return KvGeVector3d(2 * std::cos(a), 2 * std::sin(a), -std::cos(a)); }, 1.9},
      {"ellipse seeded next to the seam", &cylinder, &oblique,
       [](double a) { return KvGeVector3d(2 * std::cos(a), 2 * std::sin(a), -std::cos(a)); },
       6.2},
      {"outer circle on a torus", &torus, &level,
       [](double a) {
         const double rho = 2.0 + std::sqrt(0.75);
         return KvGeVector3d(rho * std::cos(a), rho * std::sin(a), 0.5);
       },
       0.7},
      {"inner circle on a torus", &torus, &level,
       [](double a) {
         const double rho = 2.0 - std::sqrt(0.75);
         return KvGeVector3d(rho * std::cos(a), rho * std::sin(a), 0.5);
       },
       4.0},
  };
  const double tol = 1e-6;
  // The boxes: widened by a period each way as the edge fitting gives them, exactly the closed
  // surface's envelope as a face over the whole surface gives it (the trace then runs on past
  // the seam, taken back by its period, and is cut there), or none (the envelope too).
  enum class Boxes { kWidened, kEnvelope, kNone };
  for (const Boxes kind : {Boxes::kWidened, Boxes::kEnvelope, Boxes::kNone})
  for (const Case& c : cases) {
    SCOPED_TRACE(kind == Boxes::kWidened ? "widened boxes"
                 : kind == Boxes::kEnvelope ? "envelope boxes" : "no boxes");
    SurfacesIntersectionTracer tracer;
    tracer.setTolerance(tol);
    KvGeUvBox boxes[2] = {sitWidenedBox(*c.closed), sitWidenedBox(*c.plane)};
    if (kind == Boxes::kEnvelope) c.closed->getEnvelope(boxes[0]);
    const bool given = kind != Boxes::kNone;
    tracer.setSurface(0, c.closed, given ? &boxes[0] : nullptr, nullptr);
    tracer.setSurface(1, c.plane, &boxes[1], nullptr);
    tracer.prepare();
    const KvGeVector3d s = c.loop(c.seedAngle);
    const KvGePoint3d seed(s.x, s.y, s.z);
    tracer.addSeed(2, c.closed->paramOf(seed), c.plane->paramOf(seed), seed, &sitOwners[0]);
    tracer.run();
    // Within the face's own box the loop comes out cut where it crosses the seam: two pieces
    // meeting there, the first leaving the seed and the second closing on it.
    const bool cut = kind != Boxes::kWidened;
    ASSERT_EQ(tracer.curveCount(), cut ? 2 : 1) << c.name;
    const TraceCurve& first = tracer.curveAt(0);
    const TraceCurve& last = tracer.curveAt(tracer.curveCount() - 1);
    EXPECT_EQ(first.start->seed, tracer.seedAt(0)) << c.name;
    EXPECT_EQ(last.end->state, ZeroCurveTracer::kClosed) << c.name;
    EXPECT_EQ(last.end->seed, tracer.seedAt(0)) << c.name;
    KvGeUvBox closedBox;
    c.closed->getEnvelope(closedBox);
    const KvGeParamInterval* ranges[2] = {&closedBox.u, &closedBox.v};
    if (cut) {
      EXPECT_EQ(first.end->state, ZeroCurveTracer::kSeamCut) << c.name;
      EXPECT_EQ(last.start->state, ZeroCurveTracer::kSeamCut) << c.name;
      const double* a = first.points[first.pointCount - 1]->coordinates;
      const double* b = last.points[0]->coordinates;
      EXPECT_LT((sitV(KvGePoint3d(a[0], a[1], a[2])) - sitV(KvGePoint3d(b[0], b[1], b[2])))
                    .length(),
                10 * tol)
          << c.name;
      // One parameter of the closed surface takes its two bounds at the cut, the other agrees.
      int32_t onSeam = 0;
      for (int k = 0; k < 2; ++k) {
        const KvGeParamInterval& r = *ranges[k];
        if ((a[3 + k] == r.upperBound && b[3 + k] == r.lowerBound) ||
            (a[3 + k] == r.lowerBound && b[3 + k] == r.upperBound))
          ++onSeam;
        else
          EXPECT_NEAR(a[3 + k], b[3 + k], 1e-6) << c.name << " coordinate " << 3 + k;
      }
      EXPECT_EQ(onSeam, 1) << c.name;
    }
    // The length of the loop by Simpson's rule on its closed form.
    double perimeter = 0.0;
    constexpr int kPieces = 20000;
    for (int i = 0; i <= kPieces; ++i) {
      const double a = 2 * kSitPi * i / kPieces, h = 1e-6;
      const double speed = (c.loop(a + h) - c.loop(a - h)).length() / (2 * h);
      perimeter += speed * (i == 0 || i == kPieces ? 1 : (i % 2 == 1 ? 4 : 2));
    }
    perimeter *= 2 * kSitPi / kPieces / 3;
    double traced = 0.0;
    for (int32_t i = 0; i < tracer.curveCount(); ++i) {
      const TraceCurve& curve = tracer.curveAt(i);
      EXPECT_EQ(curve.points[0]->parameter, 0.0) << c.name << " curve " << i;
      traced += curve.points[curve.pointCount - 1]->parameter;
    }
    EXPECT_NEAR(traced, perimeter, 1e-4) << c.name;
    // The parameters run on continuously: no step jumps by a period. Along a widened box the
    // periodic one ends a whole period from where it began; within the face's box every point
    // lies inside it and the pieces cover that period between them.
    int periodsOff = 0;
    for (int k = 3; k < 5; ++k) {
      double run = 0.0;
      for (int32_t i = 0; i < tracer.curveCount(); ++i) {
        const TraceCurve& curve = tracer.curveAt(i);
        for (int32_t j = 1; j < curve.pointCount; ++j)
          EXPECT_LT(std::fabs(curve.points[j]->coordinates[k] -
                              curve.points[j - 1]->coordinates[k]),
                    1.0)
              << c.name << " coordinate " << k << " point " << j;
        if (cut)
          for (int32_t j = 0; j < curve.pointCount; ++j) {
            EXPECT_GE(curve.points[j]->coordinates[k], ranges[k - 3]->lowerBound) << c.name;
            EXPECT_LE(curve.points[j]->coordinates[k], ranges[k - 3]->upperBound) << c.name;
          }
        run += curve.points[curve.pointCount - 1]->coordinates[k] - curve.points[0]->coordinates[k];
      }
      if (std::fabs(std::fabs(run) - 2 * kSitPi) < 1e-6) ++periodsOff;
      else EXPECT_NEAR(run, 0.0, 1e-6) << c.name << " coordinate " << k;
    }
    EXPECT_EQ(periodsOff, 1) << c.name;
    // Every traced point on both surfaces, and the loop covered all round.
    const auto curves = sitCheckCurves(tracer, *c.closed, *c.plane, 10 * tol);
    for (int k = 0; k < 200; ++k)
      EXPECT_LE(sitDistanceToCurves(c.loop(2 * kSitPi * k / 200), curves), 1e-4) << c.name << k;
  }
}

// A loop round a closed direction that holds several seeds is traced once: the two positions of
// its seam crossing (one at each end of the closed direction, one owner) are one point, so a
// curve that closes into one of them one period on leaves nothing for the other to trace again.
// The oracle is the loop's closed form: its length, and every point of it covered by exactly one
// traced curve.
TEST(KvGeSurfacesIntersectionTracer, ALoopRoundAClosedDirectionWithSeveralSeedsIsTracedOnce) {
  // Radius 2 about z, the angle v in [0, 2 pi]; the plane z = -x / 2 cuts it in an ellipse
  // through the seam at (2, 0, -1).
  const KvGeCylinder cylinder(2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                              KvGeVector3d(1, 0, 0), KvGeParamInterval(-3.0, 3.0), 0.0, 2 * kSitPi);
  const KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 1, 0), KvGeVector3d(2, 0, -1));
  const auto loop = [](double a) {
    return KvGeVector3d(2 * std::cos(a), 2 * std::sin(a), -std::cos(a));
  };
  double perimeter = 0.0;
  {
    constexpr int kPieces = 20000;
    for (int i = 0; i <= kPieces; ++i) {
      const double a = 2 * kSitPi * i / kPieces, h = 1e-6;
      const double speed = (loop(a + h) - loop(a - h)).length() / (2 * h);
      perimeter += speed * (i == 0 || i == kPieces ? 1 : (i % 2 == 1 ? 4 : 2));
    }
    perimeter *= 2 * kSitPi / kPieces / 3;
  }
  struct Seed {
    int32_t kind;
    // Angle about z of the seed on the loop; the seam seeds give the cylinder's angle as is.
    double angle;
    int32_t owner;
  };
  struct Case {
    const char* name;
    bool widened;
    std::vector<Seed> seeds;
    int32_t curves;
  } const cases[] = {
      {"both sides of the seam in the face's box", false, {{1, 0.0, 0}, {1, 2 * kSitPi, 0}}, 1},
      {"both sides of the seam, the box wider than a period", true,
       {{1, 0.0, 0}, {1, 2 * kSitPi, 0}}, 1},
      {"the seam's far side first", true, {{1, 2 * kSitPi, 0}, {1, 0.0, 0}}, 1},
      {"the seam and a seed inside", true, {{1, 0.0, 0}, {1, 2 * kSitPi, 0}, {2, 1.9, 1}}, 2},
      {"the seam and a pass-through seed", false,
       {{1, 0.0, 0}, {1, 2 * kSitPi, 0}, {3, kSitPi, 1}}, 1},
  };
  const double tol = 1e-6;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SurfacesIntersectionTracer tracer;
    tracer.setTolerance(tol);
    KvGeUvBox boxes[2];
    if (c.widened) {
      boxes[0] = sitWidenedBox(cylinder);
      boxes[1] = sitWidenedBox(plane);
    } else {
      cylinder.getEnvelope(boxes[0]);
      plane.getEnvelope(boxes[1]);
    }
    tracer.setSurface(0, &cylinder, &boxes[0], nullptr);
    tracer.setSurface(1, &plane, &boxes[1], nullptr);
    tracer.prepare();
    for (const Seed& s : c.seeds) {
      const KvGeVector3d at = loop(s.angle);
      const KvGePoint3d point(at.x, at.y, at.z);
      const KvGePoint2d uv(cylinder.paramOf(point).x, s.angle);
      ASSERT_LT(cylinder.evalPoint(uv).distanceTo(point), 1e-12);
      tracer.addSeed(s.kind, uv, plane.paramOf(point), point, &sitOwners[s.owner]);
    }
    tracer.run();
    EXPECT_EQ(tracer.curveCount(), c.curves);
    double traced = 0.0;
    for (int32_t i = 0; i < tracer.curveCount(); ++i) {
      const TraceCurve& curve = tracer.curveAt(i);
      traced += curve.points[curve.pointCount - 1]->parameter - curve.points[0]->parameter;
    }
    EXPECT_NEAR(traced, perimeter, 1e-4);
    const auto curves = sitCheckCurves(tracer, cylinder, plane, 10 * tol);
    // Away from the seeds, where curves end, each point of the loop lies on one curve alone.
    for (int k = 0; k < 200; ++k) {
      const double a = 2 * kSitPi * (k + 0.5) / 200;
      const KvGeVector3d p = loop(a);
      int32_t covering = 0;
      for (const auto& samples : curves)
        covering += sitDistanceToCurves(p, {samples}) <= 1e-4 ? 1 : 0;
      EXPECT_EQ(covering, 1) << "angle " << a;
    }
  }
}

// A known loop through the seam, both of whose ways out are blocked at the seam's near side,
// is not traced again from the far side: there the same ways lead one period on into the same
// loop.
TEST(KvGeSurfacesIntersectionTracer, AWayOutBlockedOnOneSideOfTheSeamIsBlockedOnTheOther) {
  const KvGeCylinder cylinder(2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                              KvGeVector3d(1, 0, 0), KvGeParamInterval(-3.0, 3.0), 0.0, 2 * kSitPi);
  const KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 1, 0), KvGeVector3d(2, 0, -1));
  const auto loop = [](double a) {
    return KvGePoint3d(2 * std::cos(a), 2 * std::sin(a), -std::cos(a));
  };
  const KvGePoint3d seam = loop(0.0);
  const double h = 1e-6;
  // The loop's way out at the seam with growing angle, in both parameter planes.
  const KvGeVector3d along = (loop(h) - loop(-h)) * (0.5 / h);
  const KvGeVector2d onPlane = (plane.paramOf(loop(h)) - plane.paramOf(loop(-h))) * (0.5 / h);
  const KvGeVector2d onCylinder(0.0, 1.0);
  for (const bool widened : {false, true}) {
    SCOPED_TRACE(widened ? "the box wider than a period" : "the face's box");
    SurfacesIntersectionTracer tracer;
    tracer.setTolerance(1e-6);
    KvGeUvBox boxes[2];
    if (widened) {
      boxes[0] = sitWidenedBox(cylinder);
      boxes[1] = sitWidenedBox(plane);
    } else {
      cylinder.getEnvelope(boxes[0]);
      plane.getEnvelope(boxes[1]);
    }
    tracer.setSurface(0, &cylinder, &boxes[0], nullptr);
    tracer.setSurface(1, &plane, &boxes[1], nullptr);
    tracer.prepare();
    const double u = cylinder.paramOf(seam).x;
    const int32_t near =
        tracer.addSeed(1, KvGePoint2d(u, 0.0), plane.paramOf(seam), seam, &sitOwners[0]);
    tracer.addSeed(1, KvGePoint2d(u, 2 * kSitPi), plane.paramOf(seam), seam, &sitOwners[0]);
    for (const double sign : {1.0, -1.0})
      tracer.addSeedDirection(near, false, onCylinder * sign, onPlane * sign, along * sign);
    tracer.run();
    EXPECT_EQ(tracer.curveCount(), 0);
    // The far side's own ways out are the blocked ones one period on.
    const TracerSeed* far = tracer.seedAt(1);
    ASSERT_NE(far, nullptr);
    ASSERT_EQ(far->directionCount, 2);
    for (int32_t k = 0; k < far->directionCount; ++k) {
      EXPECT_TRUE(far->directions[k].blocked) << k;
      EXPECT_EQ(far->directions[k].usedBy, nullptr) << k;
    }
  }
}

// Two spheres over their whole parameter ranges (latitude in [-pi/2, pi/2], longitude in
// [-pi, pi], the seam where the longitude meets itself) cross in a circle through the seam of
// one or both. The circle comes from the spheres' centres and radii; where it crosses a seam
// comes from sampling it against the seam's half-plane (from the north axis towards minus the
// reference axis). Each seam crossing cuts the loop: it comes out as one piece more than the
// crossings, every point on both spheres and inside both ranges, the pieces together as long
// as the circle.
TEST(KvGeSurfacesIntersectionTracer, ACircleOfTwoSpheresThroughTheirSeamsStaysInTheirRanges) {
  struct Ball {
    double radius;
    KvGePoint3d centre;
    KvGeVector3d north, reference;
  };
  struct Case {
    const char* name;
    Ball a, b;
    bool boxed;
  } const cases[] = {
      {"both seams crossed at one point", {2.0, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}},
       {2.0, {0, 0, 2}, {0, 0, 1}, {1, 0, 0}}, false},
      {"the first seam crossed twice", {2.0, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}},
       {1.5, {-1.2, 0.3, 0.8}, {0, 0, 1}, {1, 0, 0}}, false},
      {"seams crossed apart, envelope boxes", {2.0, {0.1, 0, 0}, {0, 0, 1}, {1, 0, 0}},
       {1.8, {0.5, -0.4, 1.7}, {0, 1, 0}, {0, 0, -1}}, true},
      {"tilted axes", {1.0, {0, 0, 0}, {0.3, 0.2, 1}, {1, 0, -0.3}},
       {1.2, {-0.9, 0.4, -0.5}, {1, 1, 0}, {0, 0, 1}}, true},
  };
  const double tol = 1e-6;
  const auto unit = [](const KvGeVector3d& v) { return v * (1.0 / v.length()); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Ball* balls[2] = {&c.a, &c.b};
    std::unique_ptr<KvGeSphere> spheres[2];
    for (int k = 0; k < 2; ++k) {
      const Ball& ball = *balls[k];
      spheres[k] = std::make_unique<KvGeSphere>(ball.radius, ball.centre, unit(ball.north),
                                                unit(ball.reference), -kSitPi / 2, kSitPi / 2,
                                                -kSitPi, kSitPi);
    }
    // The circle: centre, unit axis and radius from the two spheres; two unit vectors span it.
    const KvGeVector3d join = c.b.centre - c.a.centre;
    const double d = join.length();
    const KvGeVector3d axis = join * (1.0 / d);
    const double offset = (d * d + c.a.radius * c.a.radius - c.b.radius * c.b.radius) / (2 * d);
    const double radius = std::sqrt(c.a.radius * c.a.radius - offset * offset);
    const KvGeVector3d centre = sitV(c.a.centre) + axis * offset;
    const KvGeVector3d e1 =
        unit(axis.cross(std::fabs(axis.x) < 0.6 ? KvGeVector3d(1, 0, 0) : KvGeVector3d(0, 1, 0)));
    const KvGeVector3d e2 = axis.cross(e1);
    auto circle = [&](double t) {
      return centre + e1 * (radius * std::cos(t)) + e2 * (radius * std::sin(t));
    };
    // Seam crossings by angle on the circle, those of the two spheres at one place counted once.
    std::vector<double> crossings;
    constexpr int kSamples = 20000;
    for (int k = 0; k < 2; ++k) {
      const Ball& ball = *balls[k];
      const KvGeVector3d n = unit(ball.north);
      const KvGeVector3d r = unit(ball.reference - n * ball.reference.dotProduct(n));
      const KvGeVector3d side = n.cross(r);
      for (int i = 0; i < kSamples; ++i) {
        const double t0 = 2 * kSitPi * i / kSamples, t1 = 2 * kSitPi * (i + 1) / kSamples;
        const KvGeVector3d p0 = circle(t0) - sitV(ball.centre), p1 = circle(t1) - sitV(ball.centre);
        if ((p0.dotProduct(side) < 0) == (p1.dotProduct(side) < 0)) continue;
        if (p0.dotProduct(r) >= 0) continue;
        bool known = false;
        for (double t : crossings)
          known = known || std::fabs(t - t0) < 1e-3;
        if (!known) crossings.push_back(t0);
      }
    }
    ASSERT_FALSE(crossings.empty());
    // The seed halfway between the first crossing and the next one.
    double seedAngle = crossings[0] + kSitPi / 7;
    for (double t : crossings)
      if (std::fabs(t - seedAngle) < 0.05) seedAngle += 0.1;
    const KvGeVector3d s = circle(seedAngle);
    const KvGePoint3d seed(s.x, s.y, s.z);
    SurfacesIntersectionTracer tracer;
    tracer.setTolerance(tol);
    KvGeUvBox boxes[2];
    for (int k = 0; k < 2; ++k) {
      spheres[k]->getEnvelope(boxes[k]);
      tracer.setSurface(k, spheres[k].get(), c.boxed ? &boxes[k] : nullptr, nullptr);
    }
    tracer.prepare();
    tracer.addSeed(2, spheres[0]->paramOf(seed), spheres[1]->paramOf(seed), seed, &sitOwners[0]);
    tracer.run();
    EXPECT_EQ(tracer.curveCount(), int32_t(crossings.size()) + 1);
    double traced = 0.0;
    for (int32_t i = 0; i < tracer.curveCount(); ++i) {
      const TraceCurve& curve = tracer.curveAt(i);
      traced += curve.points[curve.pointCount - 1]->parameter - curve.points[0]->parameter;
      for (int32_t j = 0; j < curve.pointCount; ++j) {
        const double* x = curve.points[j]->coordinates;
        const KvGeVector3d p(x[0], x[1], x[2]);
        for (int k = 0; k < 2; ++k) {
          EXPECT_NEAR((p - sitV(balls[k]->centre)).length(), balls[k]->radius, 10 * tol);
          const double u = x[3 + 2 * k], v = x[4 + 2 * k];
          EXPECT_GE(u, -kSitPi / 2) << i << " " << j;
          EXPECT_LE(u, kSitPi / 2) << i << " " << j;
          EXPECT_GE(v, -kSitPi) << i << " " << j;
          EXPECT_LE(v, kSitPi) << i << " " << j;
          if (j > 0)
            EXPECT_LT(std::fabs(v - curve.points[j - 1]->coordinates[4 + 2 * k]), 1.0)
                << "curve " << i << " point " << j;
        }
      }
    }
    EXPECT_NEAR(traced, 2 * kSitPi * radius, 1e-4);
    // The loop is closed on the seed, and the pieces cover the circle all round.
    const TraceCurve& last = tracer.curveAt(tracer.curveCount() - 1);
    EXPECT_EQ(tracer.curveAt(0).start->seed, tracer.seedAt(0));
    EXPECT_EQ(last.end->state, ZeroCurveTracer::kClosed);
    const auto curves = sitCheckCurves(tracer, *spheres[0], *spheres[1], 10 * tol);
    for (int k = 0; k < 200; ++k)
      EXPECT_LE(sitDistanceToCurves(circle(2 * kSitPi * k / 200), curves), 1e-4) << k;
  }
}

// Gives the test the seam settling a curve's cut runs through.
class SeamSettlingTracer : public SurfacesIntersectionTracer {
 public:
  using SurfacesIntersectionTracer::settleOnSeam;
};

TEST(KvGeSurfacesIntersectionTracer, APointSettledOnASeamStaysInTheOtherSurfacesBox) {
  // A point interpolated on the second sphere's seam (v = pi) inside the first sphere's box,
  // from which Newton reaches the intersection 0.86 beyond that box's upper u: a box wide enough
  // takes that point; the box the point came from must keep the seam point or refuse it.
  const KvGeSphere first(-15.375, KvGePoint3d(-8.494873046875, -3.59619140625, -5.593994140625),
                         KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), -kSitPi / 2, kSitPi / 2,
                         -kSitPi, kSitPi);
  const KvGeSphere second(14.29345703125, KvGePoint3d(-6.1953125, -6.5947265625, -9.990234375),
                          KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), -kSitPi / 2, kSitPi / 2,
                          -kSitPi, kSitPi);
  KvGeUvBox box, wide;
  box.u.set(12.3779296875, 17.20068359375);
  box.v.set(12.260009765625, 18.095458984375);
  wide.u.set(12.3779296875, 19.0);
  wide.v = box.v;
  const double interpolated[7] = {-11.724823332548542, -6.8486161788198396, -20.128108905209874,
                                  16.9709437205569,    13.157425259942201,  -1.1315078434913826,
                                  kSitPi};
  for (const bool boxed : {false, true}) {
    SCOPED_TRACE(boxed ? "the point's own box" : "a wider box");
    SeamSettlingTracer tracer;
    tracer.setTolerance(1e-6);
    tracer.setSurface(0, &first, boxed ? &box : &wide, nullptr);
    tracer.setSurface(1, &second, nullptr, nullptr);
    tracer.prepare();
    double coordinates[7], tangent[7] = {1, 0, 0, 0, 0, 0, 0};
    std::copy(interpolated, interpolated + 7, coordinates);
    TracePoint point{0.0, coordinates, tangent};
    const bool settled = tracer.settleOnSeam(point, 6);
    if (!boxed) {
      // The far point Newton reaches: on both spheres, on the seam, beyond the narrow box's u.
      ASSERT_TRUE(settled);
      EXPECT_EQ(coordinates[6], kSitPi);
      EXPECT_GT(coordinates[3], box.u.upperBound + 0.5);
      const KvGePoint3d p(coordinates[0], coordinates[1], coordinates[2]);
      EXPECT_NEAR(first.evalPoint(KvGePoint2d(coordinates[3], coordinates[4])).distanceTo(p), 0.0,
                  1e-5);
      EXPECT_NEAR(second.evalPoint(KvGePoint2d(coordinates[5], coordinates[6])).distanceTo(p), 0.0,
                  1e-5);
      continue;
    }
    if (!settled) {
      // Refused: the interpolated point is left to the caller as it was.
      EXPECT_TRUE(std::equal(coordinates, coordinates + 7, interpolated));
      continue;
    }
    EXPECT_EQ(coordinates[6], kSitPi);
    EXPECT_GE(coordinates[3], box.u.lowerBound);
    EXPECT_LE(coordinates[3], box.u.upperBound);
    // The longitude is periodic: its representative within the box is what must be inside.
    const double v = kvgeShiftIntoPeriod(box.v.lowerBound, box.v.upperBound, coordinates[4],
                                         2 * kSitPi);
    EXPECT_GE(v, box.v.lowerBound);
    EXPECT_LE(v, box.v.upperBound);
  }
}
