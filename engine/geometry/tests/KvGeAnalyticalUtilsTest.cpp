#include "KvGeAnalyticalUtils.h"
#include "KvGeCone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCircArc2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCylinder.h"
#include "KvGeEntity3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeLine3d.h"
#include "KvGeKnotSequence.h"
#include "KvGeMatrix3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGePeriodicParams.h"
#include "KvGePlane.h"
#include "KvGeRegion.h"
#include "KvGeRegionTestSupport.h"
#include "KvGeSphere.h"
#include "KvGeTorus.h"

namespace {

using kvgeregiontest::addBoxLoop;
using kvgeregiontest::addCircleLoop;
using kvgeregiontest::addCurveLoop;
using kvgeregiontest::addPolygonLoop;

constexpr double kAreaPi = std::numbers::pi;

KvResult utilsErrorCode(const KvError& e) {
  return e.context()->previous() ? e.context()->previous()->resultCode() : e.resultCode();
}

std::string utilsErrorText(const KvError& e) { return std::string(e.fullText().toAnsi()); }

// The error code and text of a call that must raise.
void expectUtilsError(const std::function<void()>& call, KvResult code, const char* text) {
  try {
    call();
    ADD_FAILURE() << "no error, expected " << text;
  } catch (const KvError& e) {
    EXPECT_EQ(utilsErrorCode(e), code) << text;
    EXPECT_NE(utilsErrorText(e).find(text), std::string::npos) << utilsErrorText(e);
  }
}

// --- area --------------------------------------------------------------------------------------

TEST(KvGeAnalyticalUtilsTest, AreasOfSquaresCirclesAndRings) {
  struct Case {
    const char* what;
    std::function<void(KvGeRegion&)> build;
    bool sign;
    double area;
  };
  const Case cases[] = {
      {"unit square", [](KvGeRegion& r) { addBoxLoop(r, 0, 0, 1, 1); }, false, 1.0},
      {"unit square, loop reversed", [](KvGeRegion& r) { addBoxLoop(r, 0, 0, 1, 1, true); },
       false, -1.0},
      {"unit square, loop reversed, sign set",
       [](KvGeRegion& r) { addBoxLoop(r, 0, 0, 1, 1, true); }, true, 1.0},
      {"unit circle", [](KvGeRegion& r) { addCircleLoop(r, {0, 0}, 1.0); }, false, kAreaPi},
      {"clockwise circle of radius 2 off the origin",
       [](KvGeRegion& r) { addCircleLoop(r, {3, -1}, 2.0, true); }, false, -4 * kAreaPi},
      {"square with a round hole",
       [](KvGeRegion& r) {
         addBoxLoop(r, -2, -2, 2, 2);
         addCircleLoop(r, {0.5, 0}, 1.0, false, true);
       },
       false, 16 - kAreaPi},
  };
  for (const Case& c : cases) {
    KvGeRegion region;
    c.build(region);
    EXPECT_NEAR(KvGeAnalyticalUtils::measureLoops(region, c.sign, 1e-12), c.area, 1e-10) << c.what;
    EXPECT_NEAR(region.measureLoops(c.sign, 1e-12), c.area, 1e-10) << c.what;
  }
}

// Bands of a cylinder (v the angle, periodic) and of a torus between loops that run round the
// closed direction: each loop ends a period away from its start, and the band's area is that of
// the strip between them, as though the seam closed it.
TEST(KvGeAnalyticalUtilsTest, ABandBetweenLoopsRoundAClosedDirectionHasTheStripsArea) {
  const KvGeCylinder cylinder(1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                              KvGeVector3d(1, 0, 0), KvGeParamInterval(-5.0, 5.0), 0.0,
                              2 * kAreaPi);
  const KvGeTorus torus(3.0, 1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  double uPeriod = 0.0;
  ASSERT_TRUE(kvgeIsSurfacePeriodic(true, &torus, 1e-10, &uPeriod));
  const auto segment = [](KvGePoint2d a, KvGePoint2d b) {
    std::vector<std::unique_ptr<KvGeCurve2d>> curves;
    curves.push_back(std::make_unique<KvGeLineSeg2d>(a, b));
    return curves;
  };
  struct Case {
    const char* what;
    const KvGeSurface* surface;
    KvGePoint2d a0, b0, a1, b1;  // each loop one segment
    bool reversed;
    double area;
  } cases[] = {
      {"cylinder band 0 < u < 2", &cylinder, {2, -kAreaPi}, {2, kAreaPi}, {0, kAreaPi},
       {0, -kAreaPi}, false, 4 * kAreaPi},
      {"the same, loops reversed", &cylinder, {2, -kAreaPi}, {2, kAreaPi}, {0, kAreaPi},
       {0, -kAreaPi}, true, -4 * kAreaPi},
      {"cylinder band -3 < u < -1, angles shifted", &cylinder, {-1, 1}, {-1, 1 + 2 * kAreaPi},
       {-3, 1 + 2 * kAreaPi}, {-3, 1}, false, 4 * kAreaPi},
      {"torus band 0.5 < v < 1.5 round u", &torus, {0, 0.5}, {uPeriod, 0.5}, {uPeriod, 1.5},
       {0, 1.5}, false, uPeriod},
  };
  for (const Case& c : cases) {
    KvGeRegion region;
    region.surface = c.surface;
    addCurveLoop(region, segment(c.a0, c.b0), c.reversed);
    addCurveLoop(region, segment(c.a1, c.b1), c.reversed);
    EXPECT_NEAR(region.measureLoops(false, 1e-12), c.area, 1e-10) << c.what;
  }
}

// The signed area between the chord a-b and the circular arc of the given bulge (the tangent of
// a quarter of its angle, positive counter-clockwise): on a counter-clockwise loop an arc of
// positive bulge swings out to the right of its chord.
double bulgeSegmentArea(const KvGePoint2d& a, const KvGePoint2d& b, double bulge) {
  const double theta = 4 * std::atan(std::fabs(bulge));
  const double chord = a.distanceTo(b);
  const double r = chord / (2 * std::sin(theta / 2));
  const double segment = 0.5 * r * r * (theta - std::sin(theta));
  return bulge > 0 ? segment : -segment;
}

TEST(KvGeAnalyticalUtilsTest, RandomRegionsAgreeWithTheShoelaceFormula) {
  std::mt19937 rng(119126);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int round = 0; round < 60; ++round) {
    KvGeRegion region;
    double expected = 0.0;
    for (int loop = 0; loop < 1 + round % 3; ++loop) {
      const KvGePoint2d centre(10 * unit(rng) - 5, 10 * unit(rng) - 5);
      const auto points =
          kvgeregiontest::randomStarPolygon(centre, 0.5, 2.0, 3 + int(12 * unit(rng)), rng);
      const bool loopReversed = unit(rng) < 0.5;
      std::vector<std::unique_ptr<KvGeCurve2d>> curves;
      std::vector<bool> reversed;
      std::vector<KvGeVector2d> displacements;
      double area = kvgeregiontest::shoelaceArea(points);
      for (size_t i = 0; i < points.size(); ++i) {
        const KvGePoint2d a = points[i], b = points[(i + 1) % points.size()];
        // Some edges are stored backwards, some one period away with a displacement bringing
        // them back, some as shallow arcs.
        const bool back = unit(rng) < 0.3;
        const KvGeVector2d d = unit(rng) < 0.3 ? KvGeVector2d(2 * kAreaPi, -1.5) : KvGeVector2d();
        const KvGePoint2d s = (back ? b : a) - d, e = (back ? a : b) - d;
        if (unit(rng) < 0.4) {
          const double bulge = (unit(rng) < 0.5 ? -1 : 1) * (0.05 + 0.1 * unit(rng));
          curves.push_back(std::make_unique<KvGeCircArc2d>(s, e, bulge));
          area += bulgeSegmentArea(s, e, back ? -bulge : bulge);
        } else {
          curves.push_back(std::make_unique<KvGeLineSeg2d>(s, e));
        }
        reversed.push_back(back);
        displacements.push_back(d);
      }
      addCurveLoop(region, std::move(curves), loopReversed, reversed, displacements);
      expected += loopReversed ? -area : area;
    }
    EXPECT_NEAR(region.measureLoops(false, 1e-12), expected, 1e-9 * (1 + std::fabs(expected)))
        << round;
  }
}

TEST(KvGeAnalyticalUtilsTest, GapsBetweenEdgesAreClosedByChords) {
  // Each side of a pentagon shortened at both ends: the area is that of the decagon through the
  // shortened ends.
  std::mt19937 rng(5);
  const auto points = kvgeregiontest::randomStarPolygon({1, 2}, 1.0, 3.0, 5, rng);
  std::vector<KvGePoint2d> ends;
  std::vector<std::unique_ptr<KvGeCurve2d>> curves;
  for (size_t i = 0; i < points.size(); ++i) {
    const KvGePoint2d a = points[i], b = points[(i + 1) % points.size()];
    const KvGePoint2d s = a + (b - a) * 0.05, e = a + (b - a) * 0.9;
    ends.push_back(s);
    ends.push_back(e);
    curves.push_back(std::make_unique<KvGeLineSeg2d>(s, e));
  }
  KvGeRegion region;
  addCurveLoop(region, std::move(curves));
  EXPECT_NEAR(region.measureLoops(false, 1e-12), kvgeregiontest::shoelaceArea(ends), 1e-12);
}

TEST(KvGeAnalyticalUtilsTest, QuadratureHalvesAtMostTenTimes) {
  // With a tolerance of zero the two rules never agree: the depth limit ends the recursion with
  // 1024 pieces, whose Kronrod sums still give the circle's area.
  const KvGeCircArc2d circle(KvGePoint2d(0, 0), 1.0);
  const double area =
      kvgeCurveAreaIntegral(circle, KvGeVector2d(), 0.0, 2 * kAreaPi, 0.0, 0, 10);
  EXPECT_NEAR(area, kAreaPi, 1e-12);
  // An offset in v adds nothing over a closed curve; an arc alone picks it up times its du.
  const double half = kvgeEdgeAreaIntegral(circle, KvGeVector2d(0, 1), 0.0, kAreaPi, 1e-12, 10);
  EXPECT_NEAR(half, kAreaPi / 2 + 2.0, 1e-10);
}

TEST(KvGeAnalyticalUtilsTest, QuadratureStopsWhereTheGaussAndKronrodSumsAgree) {
  // Twenty turns of the unit circle: one 15-point rule over them all is far off the area 20 pi.
  // A tolerance the two sums meet returns that one rule; a fine one halves until it holds.
  const KvGeCircArc2d circle(KvGePoint2d(0, 0), 1.0);
  const double b = 40 * kAreaPi;
  const double single = kvgeCurveAreaIntegral(circle, KvGeVector2d(), 0.0, b, 0.0, 0, 0);
  ASSERT_GT(std::fabs(single - 20 * kAreaPi), 1.0);
  EXPECT_EQ(kvgeCurveAreaIntegral(circle, KvGeVector2d(), 0.0, b, 1e300, 0, 10), single);
  EXPECT_EQ(kvgeEdgeAreaIntegral(circle, KvGeVector2d(), 0.0, b, 1e300, 10), single);
  EXPECT_NEAR(kvgeEdgeAreaIntegral(circle, KvGeVector2d(), 0.0, b, 1e-12, 10), 20 * kAreaPi,
              1e-10);
}

TEST(KvGeAnalyticalUtilsTest, AreaOfALoopHalvesEachEdgeAtMostTenTimes) {
  // Twenty thousand turns as one edge: even 1024 pieces leave each rule a span of many turns,
  // so the loop's area shows in its last digits the depth it stopped at.
  const double b = 40000 * kAreaPi;
  KvGeRegion region;
  std::vector<std::unique_ptr<KvGeCurve2d>> curves;
  curves.push_back(std::make_unique<KvGeCircArc2d>(KvGePoint2d(0, 0), 1.0));
  const KvGeCurve2d* circle = curves[0].get();
  addCurveLoop(region, std::move(curves));
  region.ranges2d.pushBack(KvArray<KvGeRange>{{0, b}});
  const double tenHalvings = kvgeCurveAreaIntegral(*circle, KvGeVector2d(), 0.0, b, 0.0, 0, 10);
  ASSERT_NE(tenHalvings, kvgeCurveAreaIntegral(*circle, KvGeVector2d(), 0.0, b, 0.0, 0, 9));
  ASSERT_NE(tenHalvings, kvgeCurveAreaIntegral(*circle, KvGeVector2d(), 0.0, b, 0.0, 0, 11));
  const KvGePoint2d end = circle->evalPoint(b);
  const double chord = (end.x - 1.0) * (end.y + 0.0) / 2;
  EXPECT_NEAR(region.measureLoops(false, 0.0), tenHalvings + chord, 1e-10);
}

TEST(KvGeAnalyticalUtilsTest, HostileAreaInputIsRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  KvGeRegion square;
  addBoxLoop(square, 0, 0, 1, 1);
  expectUtilsError([&] { square.measureLoops(false, nan); }, eInvalidInput, "tolerance");
  expectUtilsError([&] { square.measureLoops(false, -1.0); }, eInvalidInput, "tolerance");
  KvGeRegion far;
  addBoxLoop(far, 0, 0, 1, 1);
  far.ranges2d.pushBack(KvArray<KvGeRange>{{0, 1}, {0, 1e300}, {0, 1}, {0, 1}});
  expectUtilsError([&] { far.measureLoops(false, 1e-10); }, eInvalidInput, "not finite");
  KvGeRegion missing;
  addBoxLoop(missing, 0, 0, 1, 1);
  missing.curves2d.writableAt(0).writableAt(1) = nullptr;
  expectUtilsError([&] { missing.measureLoops(false, 1e-10); }, eInvalidInput, "2d curve is NULL");
}

// --- parameter extents -------------------------------------------------------------------------

TEST(KvGeAnalyticalUtilsTest, ParameterExtentsOfTheOuterLoopOrOfAll) {
  KvGeRegion region;
  region.surface = &KvGePlane::worldXYPlane;
  addBoxLoop(region, 0, 0, 2, 1);
  addCircleLoop(region, {3, 0.5}, 2.0, false, true);
  KvGeExtents2d outer;
  region.getParamExtents(outer);
  EXPECT_NEAR(outer.minPoint.x, 0, 1e-12);
  EXPECT_NEAR(outer.maxPoint.x, 2, 1e-12);
  EXPECT_NEAR(outer.maxPoint.y, 1, 1e-12);
  KvGeExtents2d all;
  KvGeAnalyticalUtils::getExtents(all, region, false);
  EXPECT_NEAR(all.minPoint.x, 0, 1e-12);
  EXPECT_NEAR(all.maxPoint.x, 5, 1e-9);
  EXPECT_NEAR(all.minPoint.y, -1.5, 1e-9);
  EXPECT_NEAR(all.maxPoint.y, 2.5, 1e-9);
}

TEST(KvGeAnalyticalUtilsTest, MissingLoopsCurvesAndSurfaceAreNamed) {
  expectUtilsError([] {
    KvGeRegion empty;
    KvGeExtents2d e;
    empty.getParamExtents(e);
  }, eEmptySet, "Empty loops");
  expectUtilsError([] {
    KvGeRegion empty;
    KvGeExtents3d e;
    empty.getEdgeExtents(e, nullptr);
  }, eEmptySet, "Empty loops");
  expectUtilsError([] {
    KvGeRegion r;
    addBoxLoop(r, 0, 0, 1, 1);
    r.curves2d.writableAt(0).writableAt(0) = nullptr;
    KvGeExtents2d e;
    r.getParamExtents(e);
  }, eInvalidInput, "UV-curve is missing in KvGeAnalyticalUtils::getExtents");
  expectUtilsError([] {
    // With the 3d algorithm an edge may lack its parameter curve only where its 3d curve
    // collapses to a point.
    KvGeRegion r;
    r.surface = &KvGePlane::worldXYPlane;
    addBoxLoop(r, 0, 0, 1, 1);
    const KvGeLineSeg3d side(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
    r.curves3d.pushBack(KvArray<const KvGeCurve3d*>{&side, &side, &side, &side});
    r.curves2d.writableAt(0).writableAt(0) = nullptr;
    r.pointInRegion3d = true;
    KvGeExtents2d e;
    r.getParamExtents(e);
  }, eInvalidInput, "3D-curve is missing in KvGeAnalyticalUtils::getExtents");
  expectUtilsError([] {
    KvGeRegion r;
    addBoxLoop(r, 0, 0, 1, 1);
    KvGeExtents3d e;
    r.getEdgeExtents(e, nullptr);
  }, eInvalidInput, "3D-curve is missing in KvGeAnalyticalUtils::getExtents");
  expectUtilsError([] {
    KvGeRegion r;
    kvgeregiontest::addCurveLoop(r, {}, false);
    std::vector<std::unique_ptr<KvGeCurve2d>> curves;
    curves.push_back(std::make_unique<KvGeLineSeg2d>(KvGePoint2d(0, 0), KvGePoint2d(1, 0)));
    r.curves2d.clear();
    r.reversed2d.clear();
    r.displacements2d.clear();
    r.loopReversed.clear();
    addCurveLoop(r, std::move(curves), false, {}, {KvGeVector2d(1, 0)});
    KvGeExtents2d e;
    r.getParamExtents(e);
  }, eInvalidInput, "null surface of region");
  expectUtilsError([] {
    KvGeRegion r;
    addBoxLoop(r, 0, 0, 1, 1);
    KvGeUvBox box;
    r.getUvBox(box, nullptr);
  }, eInvalidInput, "null surface of region");
}

TEST(KvGeAnalyticalUtilsTest, CollapsedEdgeWithoutParameterCurveAddsNothing) {
  KvGeRegion r;
  r.surface = &KvGePlane::worldXYPlane;
  addPolygonLoop(r, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  const KvGeLineSeg3d a(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  const KvGeLineSeg3d point(KvGePoint3d(1, 1, 0), KvGePoint3d(1, 1, 0));
  r.curves3d.pushBack(KvArray<const KvGeCurve3d*>{&a, &a, &point, &a});
  r.curves2d.writableAt(0).writableAt(2) = nullptr;
  r.pointInRegion3d = true;
  KvGeExtents2d e;
  r.getParamExtents(e);
  EXPECT_NEAR(e.maxPoint.y, 1.0, 1e-12);
  EXPECT_NEAR(e.minPoint.x, 0.0, 1e-12);
}

// --- edge extents ------------------------------------------------------------------------------

TEST(KvGeAnalyticalUtilsTest, EdgeExtentsGrowByEachEdgesTolerance) {
  KvGeRegion r;
  r.surface = &KvGePlane::worldXYPlane;
  addBoxLoop(r, 0, 0, 1, 2);
  const KvGeLineSeg3d s0(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 0, 0));
  const KvGeLineSeg3d s1(KvGePoint3d(1, 0, 0), KvGePoint3d(1, 2, 0));
  const KvGeLineSeg3d s2(KvGePoint3d(1, 2, 0), KvGePoint3d(0, 2, 0));
  const KvGeLineSeg3d s3(KvGePoint3d(0, 2, 0), KvGePoint3d(0, 0, 0));
  r.curves3d.pushBack(KvArray<const KvGeCurve3d*>{&s0, &s1, &s2, &s3});
  r.curveTolerances.pushBack(KvArray<double>{0.01, 0.25, 0.01, 0.01});
  KvGeExtents3d e;
  r.getEdgeExtents(e, nullptr);
  EXPECT_NEAR(e.minPoint.x, -0.01, 1e-12);
  EXPECT_NEAR(e.maxPoint.x, 1.25, 1e-12);
  EXPECT_NEAR(e.minPoint.y, -0.25, 1e-12);
  EXPECT_NEAR(e.maxPoint.y, 2.25, 1e-12);
  EXPECT_NEAR(e.minPoint.z, -0.25, 1e-12);
  EXPECT_NEAR(e.maxPoint.z, 0.25, 1e-12);
}

// --- boxes on surfaces -------------------------------------------------------------------------

using kvgeregiontest::IsoLoopRegion;

// The box of the surface points over the parameter rectangle on a dense grid, in the frame the
// matrix describes (points mapped by its inverse).
KvGeExtents3d sampledBox(const KvGeSurface& surface, double u0, double v0, double u1, double v1,
                         const KvGeMatrix3d* frame, int n = 400) {
  KvGeMatrix3d inverse;
  if (frame) inverse = frame->inverted();
  KvGeExtents3d box;
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j) {
      const KvGePoint3d p = surface.evalPoint(
          KvGePoint2d(u0 + (u1 - u0) * i / n, v0 + (v1 - v0) * j / n));
      box.include(frame ? inverse * p : p);
    }
  return box;
}

void expectBoxNear(const KvGeExtents3d& a, const KvGeExtents3d& b, double tol, const char* what) {
  EXPECT_NEAR(a.minPoint.x, b.minPoint.x, tol) << what;
  EXPECT_NEAR(a.minPoint.y, b.minPoint.y, tol) << what;
  EXPECT_NEAR(a.minPoint.z, b.minPoint.z, tol) << what;
  EXPECT_NEAR(a.maxPoint.x, b.maxPoint.x, tol) << what;
  EXPECT_NEAR(a.maxPoint.y, b.maxPoint.y, tol) << what;
  EXPECT_NEAR(a.maxPoint.z, b.maxPoint.z, tol) << what;
}

TEST(KvGeAnalyticalUtilsTest, SphereFaceExtentsReachTheExtremePointInside) {
  const KvGeSphere sphere(2.0, KvGePoint3d(1, -1, 0.5), KvGeVector3d(0, 0, 1),
                          KvGeVector3d(1, 0, 0), -kAreaPi / 2, kAreaPi / 2, -kAreaPi, kAreaPi);
  const double u0 = -0.3, v0 = -0.5, u1 = 0.4, v1 = 0.6;
  const KvGeMatrix3d frame = KvGeMatrix3d::rotationMatrix(0.25, KvGeVector3d(0.3, 0.2, 1).unitCopy(),
                                                          KvGePoint3d(0.5, 0, -1));
  // The frame turns the patch a little, so its extremes in the frame stay inside the patch.
  for (const KvGeMatrix3d* transform : {static_cast<const KvGeMatrix3d*>(nullptr),
                                        static_cast<const KvGeMatrix3d*>(&frame)}) {
    IsoLoopRegion face(sphere);
    face.addBox(u0, v0, u1, v1);
    KvGeExtents3d extents;
    face.region.getExtents3d(extents, transform);
    const KvGeExtents3d sampled = sampledBox(sphere, u0, v0, u1, v1, transform);
    expectBoxNear(extents, sampled, 1e-4, transform ? "framed" : "plain");
    // Never smaller than any sample.
    EXPECT_LE(extents.minPoint.x, sampled.minPoint.x + 1e-12);
    EXPECT_GE(extents.maxPoint.x, sampled.maxPoint.x - 1e-12);
    EXPECT_GE(extents.maxPoint.y, sampled.maxPoint.y - 1e-12);
    EXPECT_GE(extents.maxPoint.z, sampled.maxPoint.z - 1e-12);
  }
  // Without the candidates the edges alone stop short of the sphere's x extreme (3, -1, 0.5).
  IsoLoopRegion face(sphere);
  face.addBox(u0, v0, u1, v1);
  KvGeExtents3d edges;
  face.region.getEdgeExtents(edges, nullptr);
  EXPECT_LT(edges.maxPoint.x, 3.0 - 1e-3);
  KvGeExtents3d extents;
  face.region.getExtents3d(extents, nullptr);
  EXPECT_NEAR(extents.maxPoint.x, 3.0, 1e-12);
}

TEST(KvGeAnalyticalUtilsTest, CylinderBandBoxSpansTheClosedDirection) {
  // The band between heights 1 and 3 bounded by two full circles, drawn one radian past the
  // seam: with the 3d algorithm the box takes the envelope's angle range, the tight box keeps
  // the drawn one.
  const KvGeCylinder cylinder(1.5, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                              KvGeVector3d(1, 0, 0), KvGeParamInterval(-10.0, 10.0), -kAreaPi,
                              kAreaPi);
  KvGeRegion band;
  band.surface = &cylinder;
  addPolygonLoop(band, {{1, -kAreaPi + 1}, {1, kAreaPi + 1}});
  addPolygonLoop(band, {{3, kAreaPi + 1}, {3, -kAreaPi + 1}});
  // Each loop is one segment: drop the closing one.
  for (int i = 0; i < 2; ++i) {
    KvArray<const KvGeCurve2d*>& loop = band.curves2d.writableAt(i);
    loop.removeAt(1);
    band.reversed2d.writableAt(i).removeAt(1);
    band.displacements2d.writableAt(i).removeAt(1);
  }
  band.pointInRegion3d = true;
  KvGeUvBox box, tight;
  KvGeAnalyticalUtils::getUvBox(box, band, &tight);
  KvGeUvBox env;
  cylinder.getEnvelope(env);
  EXPECT_NEAR(box.v.lowerBound, env.v.lowerBound, 1e-12);
  EXPECT_NEAR(box.v.upperBound, env.v.upperBound, 1e-12);
  EXPECT_NEAR(box.u.lowerBound, 1, 1e-12);
  EXPECT_NEAR(box.u.upperBound, 3, 1e-12);
  EXPECT_NEAR(tight.v.lowerBound, -kAreaPi + 1, 1e-12);
  EXPECT_NEAR(tight.v.upperBound, kAreaPi + 1, 1e-12);
  // Loops drawn over more than a turn: the tight box keeps no more than the envelope's range.
  KvGeRegion overlong;
  overlong.surface = &cylinder;
  addPolygonLoop(overlong, {{1, -kAreaPi + 1}, {1, kAreaPi + 1.5}});
  addPolygonLoop(overlong, {{3, kAreaPi + 1.5}, {3, -kAreaPi + 1}});
  for (int i = 0; i < 2; ++i) {
    overlong.curves2d.writableAt(i).removeAt(1);
    overlong.reversed2d.writableAt(i).removeAt(1);
    overlong.displacements2d.writableAt(i).removeAt(1);
  }
  overlong.pointInRegion3d = true;
  KvGeAnalyticalUtils::getUvBox(box, overlong, &tight);
  EXPECT_NEAR(tight.v.lowerBound, env.v.lowerBound, 1e-12);
  EXPECT_NEAR(tight.v.upperBound, env.v.upperBound, 1e-12);
  EXPECT_NEAR(tight.u.lowerBound, 1, 1e-12);
  EXPECT_NEAR(tight.u.upperBound, 3, 1e-12);
  // A region without edges has empty extents: its box is the envelope.
  KvGeRegion bare;
  bare.surface = &cylinder;
  bare.pointInRegion3d = true;
  KvGeAnalyticalUtils::getUvBox(box, bare, nullptr);
  EXPECT_TRUE(box.isEqualTo(env));
  // Without the 3d algorithm the box is the parameter extents.
  band.pointInRegion3d = false;
  KvGeAnalyticalUtils::getUvBox(box, band, nullptr);
  EXPECT_NEAR(box.v.upperBound, kAreaPi + 1, 1e-12);
}

// A single-edge loop along a parameter line: the segment closing it back is dropped.
void dropClosingEdges(IsoLoopRegion& r) {
  for (int32_t i = 0; i < r.region.curves2d.length(); ++i) {
    r.region.curves2d.writableAt(i).removeAt(1);
    r.region.reversed2d.writableAt(i).removeAt(1);
    r.region.displacements2d.writableAt(i).removeAt(1);
    r.region.curves3d.writableAt(i).removeAt(1);
    r.region.ranges3d.writableAt(i).removeAt(1);
    r.region.reversed3d.writableAt(i).removeAt(1);
  }
}

TEST(KvGeAnalyticalUtilsTest, CapAroundAPoleReachesItAcrossTheWholeLongitude) {
  const KvGeSphere sphere(2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          -kAreaPi / 2, kAreaPi / 2, -kAreaPi, kAreaPi);
  // The circle at latitude 1 running down in longitude bounds the cap around the north pole.
  IsoLoopRegion cap(sphere);
  cap.addLoop({{1.0, 2.0}, {1.0, -2.5}});
  dropClosingEdges(cap);
  cap.region.pointInRegion3d = true;
  KvGeUvBox box, tight;
  KvGeAnalyticalUtils::getUvBox(box, cap.region, &tight);
  EXPECT_NEAR(box.u.lowerBound, 1.0, 1e-12);
  EXPECT_NEAR(box.u.upperBound, kAreaPi / 2, 1e-12);
  EXPECT_NEAR(box.v.lowerBound, -kAreaPi, 1e-12);
  EXPECT_NEAR(box.v.upperBound, kAreaPi, 1e-12);
  EXPECT_NEAR(tight.u.upperBound, kAreaPi / 2, 1e-12);
}

TEST(KvGeAnalyticalUtilsTest, PoleEdgeWithoutParameterCurveOnASphere) {
  // A spherical triangle with its corner at the north pole: the edge along the pole line has no
  // parameter curve, only its collapsed 3d curve. The box still comes out of the other edges.
  const KvGeSphere sphere(2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          -kAreaPi / 2, kAreaPi / 2, -kAreaPi, kAreaPi);
  IsoLoopRegion r(sphere);
  r.addBox(0.5, 0.2, kAreaPi / 2, 0.9);
  r.region.curves2d.writableAt(0).writableAt(1) = nullptr;
  r.region.pointInRegion3d = true;
  KvGeExtents2d e;
  r.region.getParamExtents(e);
  EXPECT_NEAR(e.minPoint.x, 0.5, 1e-12);
  EXPECT_NEAR(e.maxPoint.x, kAreaPi / 2, 1e-12);
  EXPECT_NEAR(e.minPoint.y, 0.2, 1e-12);
  EXPECT_NEAR(e.maxPoint.y, 0.9, 1e-12);
}

TEST(KvGeAnalyticalUtilsTest, TorusWithASmallHoleWrapsItsWholeEnvelope) {
  const KvGeTorus torus(3.0, 1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  IsoLoopRegion holed(torus);
  holed.addLoop({{0.1, 0.2}, {0.1, 0.4}, {0.3, 0.4}, {0.3, 0.2}});
  holed.region.pointInRegion3d = true;
  KvGeUvBox box, tight;
  tight.set(KvGePoint2d(7, 7), KvGePoint2d(8, 8));
  KvGeAnalyticalUtils::getUvBox(box, holed.region, &tight);
  KvGeUvBox env;
  torus.getEnvelope(env);
  EXPECT_TRUE(box.isEqualTo(env));
  EXPECT_FALSE(tight.u.isBounded());
  EXPECT_FALSE(tight.v.isBounded());
  // The patch alone stays its own box.
  IsoLoopRegion patch(torus);
  patch.addBox(0.1, 0.2, 0.3, 0.4);
  patch.region.pointInRegion3d = true;
  KvGeAnalyticalUtils::getUvBox(box, patch.region, nullptr);
  EXPECT_NEAR(box.u.lowerBound, 0.1, 1e-12);
  EXPECT_NEAR(box.v.upperBound, 0.4, 1e-12);
}

// A cap of a cone around its apex: its edge, a circle, stays short of the apex, which the 3D
// extents take in as the cone's singular point (a cone lists no extreme points of its own).
TEST(KvGeAnalyticalUtilsTest, ConeCapAroundItsApexReachesTheApex) {
  const KvGeCone cone(std::sqrt(0.5), -std::sqrt(0.5), KvGePoint3d(0, 0, 0), 2.0,
                      KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), KvGeParamInterval(),
                      -kAreaPi, kAreaPi);
  const double apexU = cone.apexParam();
  const KvGePoint3d apex = cone.evalPoint(KvGePoint2d(apexU, 0.0));
  ASSERT_LT(apex.distanceTo(cone.apex()), 1e-9);
  KvGeUvBox env;
  cone.getEnvelope(env);
  // The circle half-way down from the apex.
  const double circleU = 0.5 * (apexU + (env.u.lowerBound == apexU ? env.u.upperBound
                                                                   : env.u.lowerBound));
  IsoLoopRegion cap(cone);
  cap.addLoop({{circleU, 2.0}, {circleU, -2.5}});
  dropClosingEdges(cap);
  cap.region.pointInRegion3d = true;
  KvGeExtents3d edges;
  cap.region.getEdgeExtents(edges, nullptr);
  ASSERT_GT(apex.z, edges.maxPoint.z + 1e-3);
  KvGeExtents3d extents;
  cap.region.getExtents3d(extents, nullptr);
  EXPECT_NEAR(extents.maxPoint.z, apex.z, 1e-9);
}

// A cap of a spindle torus around the point where its tube meets the axis: the circle bounding
// it stays above that point, which the 3D extents take in as the torus's singular point.
TEST(KvGeAnalyticalUtilsTest, SpindleTorusCapReachesItsAxisPoint) {
  const KvGeTorus apple(1.0, 2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  const double axisU = 2.0 * kAreaPi / 3.0;  // where 1 + 2 cos u = 0
  const KvGePoint3d axisPoint = apple.evalPoint(KvGePoint2d(axisU, 0.0));
  ASSERT_LT(std::hypot(axisPoint.x, axisPoint.y), 1e-9);
  IsoLoopRegion cap(apple);
  cap.addLoop({{2.0, 2.0}, {2.0, -2.5}});
  dropClosingEdges(cap);
  cap.region.pointInRegion3d = true;
  KvGeExtents3d edges, extents;
  cap.region.getEdgeExtents(edges, nullptr);
  ASSERT_GT(edges.minPoint.z, axisPoint.z + 1e-3);
  cap.region.getExtents3d(extents, nullptr);
  EXPECT_NEAR(extents.minPoint.z, axisPoint.z, 1e-9);
  EXPECT_NEAR(extents.maxPoint.z, edges.maxPoint.z, 1e-9);
}

// A surface without listed extreme points, in a region without the 3d algorithm: the 3D
// extents are the surface's own over the region's box, which take in a bump the edges miss.
TEST(KvGeAnalyticalUtilsTest, ExtentsOfASplinePatchAreTheSurfacesOwnOverTheBox) {
  KvArray<KvGePoint3d> net;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      net.append(KvGePoint3d(i, j, (i == 1 || i == 2) && (j == 1 || j == 2) ? 2.0 : 0.0));
  KvArray<double> k;
  for (double d : {0, 0, 0, 0, 1, 1, 1, 1}) k.append(d);
  const KvGeKnotSequence knots(k, 1e-9);
  const KvGeNurbSurface patch(3, 3, 0, 0, 4, 4, net, KvArray<double>(), knots, knots);
  IsoLoopRegion square(patch);
  square.addBox(0.2, 0.2, 0.8, 0.8);
  KvGeExtents3d edges, extents, own;
  square.region.getEdgeExtents(edges, nullptr);
  square.region.getExtents3d(extents, nullptr);
  KvGeUvBox box;
  square.region.getUvBox(box, nullptr);
  patch.calcExtents(own, box, nullptr);
  ASSERT_GT(own.maxPoint.z, edges.maxPoint.z + 0.1);
  expectBoxNear(extents, own, 1e-12, "spline patch");
}

TEST(KvGeAnalyticalUtilsTest, UvBoxOperations) {
  KvGeUvBox box;
  box.set(KvGePoint2d(0, 1), KvGePoint2d(2, 3));
  EXPECT_TRUE(box.isBounded());
  EXPECT_TRUE(box.contains(2 + 1e-13, 1));
  EXPECT_FALSE(box.contains(KvGePoint2d(2.1, 1)));
  KvGeUvBox other;
  other.set(KvGePoint2d(1, 2.5), KvGePoint2d(5, 9));
  KvGeUvBox overlap;
  ASSERT_TRUE(box.overlapWith(other, overlap));
  EXPECT_EQ(overlap.u.lowerBound, 1);
  EXPECT_EQ(overlap.u.upperBound, 2);
  EXPECT_EQ(overlap.v.lowerBound, 2.5);
  EXPECT_EQ(overlap.v.upperBound, 3);
  KvGeUvBox far;
  far.set(KvGePoint2d(3, 0), KvGePoint2d(4, 1));
  EXPECT_FALSE(box.overlapWith(far, overlap));
  KvGeUvBox near = box;
  near.u.upperBound += 1e-13;
  EXPECT_TRUE(box.isEqualTo(near));
  near.u.upperBound += 1e-9;
  EXPECT_FALSE(box.isEqualTo(near));
  const KvGeUvBox open;
  EXPECT_FALSE(open.isEqualTo(box));
  const KvGeExtents2d e = open.toExtents();
  EXPECT_EQ(e.minPoint.x, -1e100);
  EXPECT_EQ(e.maxPoint.y, 1e100);
  EXPECT_EQ(box.toExtents().maxPoint.y, 3);
}

}  // namespace
