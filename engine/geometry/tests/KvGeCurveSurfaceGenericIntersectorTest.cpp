#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeCone.h"
#include "KvGeCylinder.h"
#include "KvGeCurvePiece.h"
#include "KvGeCurveSurfaceGenericIntersector.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGePlane.h"
#include "KvGeRegion.h"
#include "KvGeRegionTestSupport.h"
#include "KvGeRevolutionNurbs.h"
#include "KvGeSphere.h"
#include "KvGeSurfacePiece.h"
#include "KvGeSurfacePoleFinder.h"
#include "KvGeUvBox.h"

namespace kvgecurvesurfacegenericintersectortest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
constexpr KvGeTolerance kTol{1e-10, 1e-10};
constexpr double kParamTol = 1e-9;
// The height fields below live over [0, 3] x [0, 3].
constexpr double kSide = 3.0;

// The code a KvError carries: a message wraps it as the previous error.
KvResult codeOf(const KvError& e) {
  const auto& previous = e.context()->previous();
  return previous ? previous->resultCode() : e.resultCode();
}
std::string messageOf(const KvError& e) { return std::string(e.fullText().toAnsi()); }

KvGeRange domainOf(const KvGeCurve3d& curve) {
  KvGeParamInterval interval;
  curve.getInterval(interval);
  return {interval.lowerBound, interval.upperBound};
}

KvGeKnotSequence knotsOf(const std::vector<double>& list) {
  KvArray<double> a;
  for (double k : list)
    a.append(k);
  return KvGeKnotSequence(a, 1e-9);
}

// The bicubic height field z = h(x, y) over [0, 3]^2 whose control points stand at the Greville
// abscissae of the clamped knots 0 0 0 0 1 2 3 3 3 3: a B-spline reproduces linear functions
// there, so S(u, v) = (u, v, h(u, v)) exactly and the surface point over (x, y) needs no
// inversion.
KvGeNurbSurface heightField(const double (&z)[6][6]) {
  const double greville[6] = {0.0, 1.0 / 3, 1.0, 2.0, 8.0 / 3, 3.0};
  KvArray<P> points;
  for (int32_t i = 0; i < 6; ++i)
    for (int32_t j = 0; j < 6; ++j)
      points.append(P(greville[i], greville[j], z[i][j]));
  const KvGeKnotSequence k = knotsOf({0, 0, 0, 0, 1, 2, 3, 3, 3, 3});
  return KvGeNurbSurface(3, 3, 0, 0, 6, 6, points, KvArray<double>(), k, k);
}

KvGeNurbSurface randomHeightField(std::mt19937& rng) {
  std::uniform_real_distribution<double> height(-1.0, 1.0);
  double z[6][6];
  for (auto& row : z)
    for (double& value : row)
      value = height(rng);
  return heightField(z);
}

KvGeNurbCurve3d cubicThrough(const std::vector<P>& points) {
  const int32_t n = int32_t(points.size());
  std::vector<double> knots(4, 0.0);
  for (int32_t i = 1; i < n - 3; ++i)
    knots.push_back(double(i));
  for (int32_t i = 0; i < 4; ++i)
    knots.push_back(double(n - 3));
  return KvGeNurbCurve3d(3, int32_t(knots.size()), knots.data(), n, points.data(), nullptr);
}

// The height of the curve point above the surface: the surface is a graph over x and y.
double heightAbove(const KvGeCurve3d& curve, const KvGeSurface& surface, double t) {
  const P p = curve.evalPoint(t);
  return p.z - surface.evalPoint(KvGePoint2d(p.x, p.y)).z;
}

struct Found {
  std::vector<KvGeCurveSurfaceIntersection> points;
  std::vector<KvGeCurveSurfaceIntersection> overlaps;
  // The overlaps' uv curves, taken from the engine.
  std::vector<std::shared_ptr<KvGeCurve2d>> uvCurves;
};

struct Known {
  double param;
  int32_t id;
};

Found intersect(const KvGeCurve3d& curve, const KvGeRange& range, const KvGeSurface& surface,
                const KvGeParamInterval& u, const KvGeParamInterval& v,
                const KvGeRegion* region = nullptr, const std::vector<Known>& known = {}) {
  KvGeCurveSurfaceGenericIntersector engine;
  engine.setTolerance(kTol, kParamTol);
  engine.setCurve(&curve, range);
  engine.setSurface(&surface, u, v, region);
  for (const Known& k : known) {
    const P p = curve.evalPoint(k.param);
    engine.addKnownPoint(k.param, surface.paramOf(p), p, k.id);
  }
  engine.run();
  Found found;
  for (int32_t i = 0; i < engine.pointResultCount(); ++i) {
    KvGeCurveSurfaceIntersection r;
    engine.getPointResult(i, r);
    found.points.push_back(r);
  }
  for (int32_t i = 0; i < engine.overlapResultCount(); ++i) {
    KvGeCurveSurfaceIntersection r;
    int32_t a = 0, b = 0;
    engine.takeOverlapResult(i, r, a, b, true);
    found.overlaps.push_back(r);
    found.uvCurves.emplace_back(r.uvCurve);
  }
  return found;
}

// Every point on both operands and in the box; every sign change of the height over a dense
// sampling has a point between its samples; no two points closer than the sampling can tell.
// Answers the number of crossings the sampling saw.
int32_t checkAgainstSampling(const KvGeCurve3d& curve, const KvGeSurface& surface,
                             const std::string& what) {
  const KvGeRange range = domainOf(curve);
  const KvGeParamInterval box(0.0, kSide);
  const Found found = intersect(curve, range, surface, box, box);
  EXPECT_TRUE(found.overlaps.empty()) << what;
  for (const KvGeCurveSurfaceIntersection& r : found.points) {
    EXPECT_LE(curve.evalPoint(r.param).distanceTo(surface.evalPoint(r.uv)), 1e-9) << what;
    EXPECT_TRUE(r.uv.x >= 0 && r.uv.x <= kSide && r.uv.y >= 0 && r.uv.y <= kSide) << what;
    EXPECT_TRUE(r.param >= range.lowerBound && r.param <= range.upperBound) << what;
    EXPECT_LE(r.range.lowerBound, r.param) << what;
    EXPECT_GE(r.range.upperBound, r.param) << what;
  }
  constexpr int32_t kSamples = 4000;
  const double h = (range.upperBound - range.lowerBound) / kSamples;
  double previous = heightAbove(curve, surface, range.lowerBound);
  int32_t crossings = 0;
  for (int32_t k = 1; k <= kSamples; ++k) {
    const double t = range.lowerBound + k * h;
    const double height = heightAbove(curve, surface, t);
    // A change of sign between two clearly nonzero heights is a crossing inside the step.
    if (previous * height < 0 && std::fabs(previous) > 1e-7 && std::fabs(height) > 1e-7) {
      ++crossings;
      const bool reported = std::any_of(found.points.begin(), found.points.end(),
                                        [&](const KvGeCurveSurfaceIntersection& r) {
                                          return r.param >= t - 2 * h && r.param <= t + h;
                                        });
      EXPECT_TRUE(reported) << what << ": crossing in [" << t - h << ", " << t << "] missed";
    }
    previous = height;
  }
  EXPECT_GE(int32_t(found.points.size()), crossings) << what;
  return crossings;
}

}  // namespace

TEST(KvGeCurveSurfaceGenericIntersector, FindsEveryCrossingOfRandomCurvesWithBicubicSurfaces) {
  std::mt19937 rng(20261231);
  std::uniform_real_distribution<double> inside(0.2, kSide - 0.2);
  std::uniform_real_distribution<double> z(-1.5, 1.5);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  int32_t crossings[3] = {0, 0, 0};
  for (int32_t round = 0; round < 40; ++round) {
    const KvGeNurbSurface surface = randomHeightField(rng);
    const KvGeLineSeg3d line(P(inside(rng), inside(rng), z(rng)),
                             P(inside(rng), inside(rng), z(rng)));
    crossings[0] += checkAgainstSampling(line, surface, "line " + std::to_string(round));
    // A circle of radius below 1.2 about the middle stays over the box in any plane.
    V normal(unit(rng), unit(rng), unit(rng));
    if (normal.length() < 0.1) normal = V(0.3, 0.2, 1.0);
    const KvGeCircArc3d circle(P(1.5, 1.5, 0.3 * z(rng)), normal.unitCopy(),
                               0.4 + 0.7 * (1 + unit(rng)) / 2);
    crossings[1] += checkAgainstSampling(circle, surface, "circle " + std::to_string(round));
    std::vector<P> poles;
    for (int32_t k = 0; k < 7; ++k)
      poles.push_back(P(inside(rng), inside(rng), z(rng)));
    const KvGeNurbCurve3d cubic = cubicThrough(poles);
    crossings[2] += checkAgainstSampling(cubic, surface, "cubic " + std::to_string(round));
  }
  // The seeded shapes cross their surfaces often enough for the comparison to mean something.
  for (const int32_t n : crossings)
    EXPECT_GE(n, 15);
}

TEST(KvGeCurveSurfaceGenericIntersector, ATransversalCrossingIsFoundOnceWithANarrowWidth) {
  const KvGePlane plane(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0));
  // Through (0.5, 0.5, 0) at 45 degrees to the plane; length sqrt(2) per unit parameter.
  const KvGeLineSeg3d line(P(0, 0.5, -0.5), P(1, 0.5, 0.5));
  const Found found = intersect(line, {0.0, 1.0}, plane, KvGeParamInterval(-2.0, 2.0),
                                KvGeParamInterval(-2.0, 2.0));
  ASSERT_EQ(found.points.size(), 1u);
  const KvGeCurveSurfaceIntersection& r = found.points[0];
  EXPECT_NEAR(r.param, 0.5, 1e-12);
  EXPECT_NEAR(r.uv.x, 0.5, 1e-12);
  EXPECT_NEAR(r.uv.y, 0.5, 1e-12);
  // The height grows by sin 45 per unit length, sqrt 2 length per parameter: the curve leaves the
  // widened tolerance 1.1e-9 at 1.1e-9 parameter units on each side, found to 1/16 of it.
  for (const double side : {0.5 - r.range.lowerBound, r.range.upperBound - 0.5}) {
    EXPECT_GE(side, 1.1e-9 * (1 - 1e-6));
    EXPECT_LE(side, 1.1e-9 * (1 + 1.0 / 8));
  }
}

TEST(KvGeCurveSurfaceGenericIntersector, ATangentialTouchIsFoundWithAWideWidth) {
  // A bump whose top, by symmetry, is at (1.5, 1.5).
  double z[6][6] = {};
  z[2][2] = z[2][3] = z[3][2] = z[3][3] = 1.0;
  const KvGeNurbSurface bump = heightField(z);
  const double top = bump.evalPoint(KvGePoint2d(1.5, 1.5)).z;
  const KvGeLineSeg3d line(P(0.5, 1.5, top), P(2.5, 1.5, top));
  const KvGeParamInterval box(0.0, kSide);
  const Found found = intersect(line, {0.0, 1.0}, bump, box, box);
  ASSERT_EQ(found.points.size(), 1u);
  const KvGeCurveSurfaceIntersection& r = found.points[0];
  EXPECT_NEAR(r.param, 0.5, 1e-4);
  EXPECT_LE(line.evalPoint(r.param).distanceTo(bump.evalPoint(r.uv)), 1e-10);
  // The height falls off quadratically: the width reaches far beyond a crossing's 1e-9.
  EXPECT_GT(r.range.upperBound - r.range.lowerBound, 1e-6);
}

TEST(KvGeCurveSurfaceGenericIntersector, ACurveLyingOnThePlaneBetweenKnownPointsIsOneOverlap) {
  const KvGePlane plane(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0));
  const KvGeLineSeg3d line(P(0, 0, 0), P(2, 1, 0));
  KvGeCurveSurfaceGenericIntersector engine;
  engine.setTolerance(kTol, kParamTol);
  engine.setCurve(&line, {0.0, 1.0});
  engine.setSurface(&plane, KvGeParamInterval(-5.0, 5.0), KvGeParamInterval(-5.0, 5.0), nullptr);
  engine.addKnownPoint(0.0, KvGePoint2d(0, 0), P(0, 0, 0), 7);
  engine.addKnownPoint(1.0, KvGePoint2d(2, 1), P(2, 1, 0), 9);
  engine.run();
  EXPECT_EQ(engine.pointResultCount(), 0);
  EXPECT_TRUE(engine.searchRanges().isEmpty());
  ASSERT_EQ(engine.overlapResultCount(), 1);
  KvGeCurveSurfaceIntersection r;
  int32_t id0 = 0, id1 = 0;
  engine.takeOverlapResult(0, r, id0, id1, true);
  std::unique_ptr<KvGeCurve2d> owned(r.uvCurve);
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(id0, 7);
  EXPECT_EQ(id1, 9);
  EXPECT_EQ(r.range.lowerBound, 0.0);
  EXPECT_EQ(r.range.upperBound, 1.0);
  for (int32_t k = 0; k <= 10; ++k) {
    const double s =
        r.uvRange.lowerBound + k / 10.0 * (r.uvRange.upperBound - r.uvRange.lowerBound);
    const KvGePoint2d uv = owned->evalPoint(s);
    EXPECT_LE(line.distanceTo(plane.evalPoint(uv)), 1e-10);
  }
  // Taken with clear: the engine no longer holds the curve.
  engine.takeOverlapResult(0, r, id0, id1, false);
  EXPECT_EQ(r.uvCurve, nullptr);
  EXPECT_THROW(engine.takeOverlapResult(1, r, id0, id1, false), KvError);
}

TEST(KvGeCurveSurfaceGenericIntersector, KnownPointsGroupAndReplaceTheSyntheticEnds) {
  const KvGePlane plane(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0));
  const KvGeLineSeg3d line(P(0, 0, -1), P(0, 0, 1));
  struct Case {
    std::vector<double> known;
    int32_t synthetic;
    int32_t searched;
  };
  const Case cases[] = {
      {{}, 2, 1},          // the whole range is searched
      {{0.0}, 1, 1},       // a point at the lower end stands for it
      {{0.5, 0.5}, 2, 2},  // one group of two in the middle
      {{0.0, 1.0}, 0, 1},
  };
  for (const Case& c : cases) {
    KvGeCurveSurfaceGenericIntersector engine;
    engine.setTolerance(kTol, kParamTol);
    engine.setCurve(&line, {0.0, 1.0});
    engine.setSurface(&plane, KvGeParamInterval(-5.0, 5.0), KvGeParamInterval(-5.0, 5.0), nullptr);
    int32_t id = 1;
    for (const double t : c.known)
      engine.addKnownPoint(t, KvGePoint2d(0, 0), line.evalPoint(t), id++);
    engine.run();
    int32_t synthetic = 0;
    for (int32_t i = 0; i < engine.knownPoints().length(); ++i) {
      synthetic += engine.knownPoints()[i].synthetic ? 1 : 0;
      EXPECT_EQ(engine.knownPoints()[i].index, i);
      if (i > 0) EXPECT_LE(engine.knownPoints()[i - 1].param, engine.knownPoints()[i].param);
    }
    EXPECT_EQ(synthetic, c.synthetic) << c.known.size();
    EXPECT_EQ(engine.searchRanges().length(), c.searched) << c.known.size();
    // The crossing at 0.5 is found unless a known point there already explains it.
    const bool known = std::find(c.known.begin(), c.known.end(), 0.5) != c.known.end();
    EXPECT_EQ(engine.pointResultCount(), known ? 0 : 1) << c.known.size();
  }
}

TEST(KvGeCurveSurfaceGenericIntersector, AZeroLengthRangeSearchesNothing) {
  const KvGePlane plane(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0));
  const KvGeLineSeg3d line(P(0, 0, -1), P(0, 0, 1));
  const Found found = intersect(line, {0.5, 0.5}, plane, KvGeParamInterval(-5.0, 5.0),
                                KvGeParamInterval(-5.0, 5.0));
  EXPECT_TRUE(found.points.empty());
  EXPECT_TRUE(found.overlaps.empty());
}

TEST(KvGeCurveSurfaceGenericIntersector, NewtonFromARootIsExactAfterOneEvaluation) {
  const KvGePlane plane(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0));
  const KvGeLineSeg3d line(P(0.25, 0.5, -1), P(0.25, 0.5, 1));
  const KvGeCurvePiece c(line, {0.0, 1.0}, nullptr, true);
  const KvGeSurfacePiece s(plane, {-1.0, 1.0}, {-1.0, 1.0}, nullptr, true);
  KvGeCurveSurfaceNewtonSolver solver;
  solver.curve = &line;
  solver.surface = &plane;
  solver.curvePiece = &c;
  solver.surfacePiece = &s;
  solver.ranges[0] = c.interval;
  solver.ranges[1] = s.uInterval;
  solver.ranges[2] = s.vInterval;
  solver.tolerance = 1e-10;
  double x[3] = {0.5, 0.25, 0.5};
  double residual = -1;
  EXPECT_EQ(solver.solve(x, residual), 0x20000u);
  EXPECT_EQ(residual, 0.0);
  // From a far start the same root within the tolerance.
  double t = 0.9;
  KvGePoint2d uv(-0.7, 0.9);
  EXPECT_TRUE(kvgeCurveSurfaceNewton(line, plane, c, s, t, uv, 1e-10, 10, 20, residual));
  EXPECT_NEAR(t, 0.5, 1e-10);
  EXPECT_NEAR(uv.x, 0.25, 1e-10);
  EXPECT_NEAR(uv.y, 0.5, 1e-10);
}

TEST(KvGeCurveSurfaceGenericIntersector, ARootAtThePieceEndGetsAWidthEndingThere) {
  const KvGePlane plane(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0));
  const KvGeLineSeg3d line(P(0, 0, -1), P(0, 0, 1));
  const KvGeCurvePiece c(line, {0.2, 0.5}, nullptr, true);
  const KvGeSurfacePiece s(plane, {-1.0, 1.0}, {-1.0, 1.0}, nullptr, true);
  const KvGeRange w = kvgeEstimateRootWidth(line, plane, c, s, 0.5, KvGePoint2d(0, 0), nullptr, 0,
                                            2.0, true, kTol, kParamTol);
  EXPECT_EQ(w.upperBound, 0.5);
  EXPECT_LT(w.lowerBound, 0.5);
  EXPECT_GT(w.lowerBound, 0.5 - 1e-8);
}

TEST(KvGeCurveSurfaceGenericIntersector, RootsCloserThanTheParamToleranceMerge) {
  const KvGePlane plane(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0));
  const KvGeLineSeg3d line(P(0, 0, -1), P(0, 0, 1));
  KvGeCurveSurfaceGenericIntersector engine;
  engine.setTolerance(kTol, kParamTol);
  engine.setCurve(&line, {0.0, 1.0});
  engine.setSurface(&plane, KvGeParamInterval(-1.0, 1.0), KvGeParamInterval(-1.0, 1.0), nullptr);
  KvGeCurveSurfaceIntersection a, b, far, kept;
  a.param = 0.5 + 1e-10;
  a.uv = KvGePoint2d(0, 0);
  b.param = 0.5;
  b.uv = KvGePoint2d(0, 0);
  far.param = 0.6;
  far.uv = KvGePoint2d(0, 0);
  ASSERT_TRUE(engine.mergeTwoPoints(a, b, kept));
  EXPECT_EQ(kept.param, 0.5);  // the smaller residual
  ASSERT_TRUE(engine.mergeTwoPoints(b, a, kept));
  EXPECT_EQ(kept.param, 0.5);
  EXPECT_FALSE(engine.mergeTwoPoints(a, far, kept));
}

TEST(KvGeCurveSurfaceGenericIntersector, HostileInputRaisesInvalidInputBeforeAnyLoop) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const KvGePlane plane(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0));
  const KvGeLineSeg3d line(P(0, 0, -1), P(0, 0, 1));
  const P far[4] = {P(0, 0, 0), P(1e300, 0, 1), P(1, -1e300, 0), P(2, 0, 0)};
  const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  const KvGeNurbCurve3d wild(3, 8, knots, 4, far, nullptr);
  struct Case {
    const char* what;
    KvGeTolerance tol;
    double paramTol;
    const KvGeCurve3d* curve;
    KvGeRange range;
    KvGeParamInterval u;
    double knownParam;
  };
  const KvGeParamInterval box(-1.0, 1.0);
  const Case cases[] = {
      {"NaN tolerance", {1e-10, nan}, kParamTol, &line, {0, 1}, box, 0.5},
      {"unset tolerance", {-1, -1}, kParamTol, &line, {0, 1}, box, 0.5},
      {"infinite param tolerance", kTol, inf, &line, {0, 1}, box, 0.5},
      {"NaN range", kTol, kParamTol, &line, {nan, 1}, box, 0.5},
      {"1e300 range", kTol, kParamTol, &line, {0, 1e300}, box, 0.5},
      {"unbounded u", kTol, kParamTol, &line, {0, 1}, KvGeParamInterval(), 0.5},
      {"NaN known point", kTol, kParamTol, &line, {0, 1}, box, nan},
      {"no curve", kTol, kParamTol, nullptr, {0, 1}, box, 0.5},
      {"curve beyond 1e100", kTol, kParamTol, &wild, {0, 1}, box, 0.5},
  };
  for (const Case& c : cases) {
    KvGeCurveSurfaceGenericIntersector engine;
    engine.setTolerance(c.tol, c.paramTol);
    engine.setCurve(c.curve, c.range);
    engine.setSurface(&plane, c.u, box, nullptr);
    engine.addKnownPoint(c.knownParam, KvGePoint2d(0, 0), P(0, 0, 0), 1);
    try {
      engine.run();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const KvError& e) {
      EXPECT_EQ(codeOf(e), eInvalidInput) << c.what << ": " << messageOf(e);
    }
    EXPECT_EQ(engine.pointResultCount(), 0) << c.what;
  }
}

namespace {

constexpr double kPi = std::numbers::pi;

// The square [-2, 2]^2 with the unit disc cut out, on the plane z = 0 whose uv is (x, y).
void addRing(KvGeRegion& region) {
  kvgeregiontest::addBoxLoop(region, -2, -2, 2, 2);
  kvgeregiontest::addCircleLoop(region, KvGePoint2d(0, 0), 1.0, true);
}

// Where the curve's z changes sign over a dense sampling: the brackets [t - h, t] with the
// crossing point interpolated in them.
struct Crossing {
  double from;
  double to;
  P point;
};
std::vector<Crossing> zCrossings(const KvGeCurve3d& curve, const KvGeRange& range) {
  constexpr int32_t kSamples = 4000;
  const double h = (range.upperBound - range.lowerBound) / kSamples;
  std::vector<Crossing> list;
  P previous = curve.evalPoint(range.lowerBound);
  for (int32_t k = 1; k <= kSamples; ++k) {
    const double t = range.lowerBound + k * h;
    const P p = curve.evalPoint(t);
    if (previous.z * p.z < 0) {
      const double w = previous.z / (previous.z - p.z);
      list.push_back({t - h, t, previous + (p - previous) * w});
    }
    previous = p;
  }
  return list;
}

bool reportedIn(const Found& found, double from, double to) {
  return std::any_of(found.points.begin(), found.points.end(),
                     [&](const KvGeCurveSurfaceIntersection& r) {
                       return r.param >= from - 1e-9 && r.param <= to + 1e-9;
                     });
}

// Every uv curve of an overlap maps onto its stretch of the curve, point by point.
void expectOverlapsOnCurve(const Found& found, const KvGeCurve3d& curve,
                           const KvGeSurface& surface, const std::string& what) {
  for (size_t i = 0; i < found.overlaps.size(); ++i) {
    const KvGeCurveSurfaceIntersection& o = found.overlaps[i];
    ASSERT_NE(found.uvCurves[i], nullptr) << what;
    for (int32_t k = 0; k <= 200; ++k) {
      const double s = o.uvRange.lowerBound + k / 200.0 * (o.uvRange.upperBound - o.uvRange.lowerBound);
      const P onSurface = surface.evalPoint(found.uvCurves[i]->evalPoint(s));
      double t = 0;
      const P nearest = curve.closestPointTo(onSurface, t, nullptr);
      EXPECT_LE(nearest.distanceTo(onSurface), 2e-10) << what << " sample " << k;
      EXPECT_GE(t, o.range.lowerBound - 1e-9) << what;
      EXPECT_LE(t, o.range.upperBound + 1e-9) << what;
    }
    // The image runs over the whole stretch: both ends are reached.
    for (const double end : {o.uvRange.lowerBound, o.uvRange.upperBound}) {
      const P p = surface.evalPoint(found.uvCurves[i]->evalPoint(end));
      const bool atEnd = p.distanceTo(curve.evalPoint(o.range.lowerBound)) < 1e-8 ||
                         p.distanceTo(curve.evalPoint(o.range.upperBound)) < 1e-8;
      EXPECT_TRUE(atEnd) << what;
    }
  }
}

}  // namespace

TEST(KvGeCurveSurfaceGenericIntersector, RootsOfAPlanarFaceWithAHoleAreKeptOnlyInTheRing) {
  const KvGePlane plane(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0));
  KvGeRegion region;
  region.surface = &plane;
  addRing(region);
  std::mt19937 rng(119);
  std::uniform_real_distribution<double> offset(-1.8, 1.8);
  std::uniform_real_distribution<double> height(0.3, 1.0);
  int32_t kept = 0, dropped = 0;
  for (int32_t round = 0; round < 6; ++round) {
    // A zigzag across the plane at a random y: crossings left of, in and right of the square, in
    // the ring and in the hole.
    std::vector<P> points;
    const double y = round == 0 ? 0.3 : offset(rng);
    for (int32_t k = 0; k <= 14; ++k)
      points.push_back(P(-3.5 + 0.5 * k, y + 0.05 * (k % 3), (k % 2 ? 1 : -1) * height(rng)));
    const KvGeNurbCurve3d curve = cubicThrough(points);
    const KvGeRange range = domainOf(curve);
    const KvGeParamInterval box(-5.0, 5.0);
    const Found found = intersect(curve, range, plane, box, box, &region);
    const std::string what = "round " + std::to_string(round);
    for (const Crossing& c : zCrossings(curve, range)) {
      const double r = std::hypot(c.point.x, c.point.y);
      const double margin = std::min({std::fabs(r - 1.0), std::fabs(std::fabs(c.point.x) - 2.0),
                                      std::fabs(std::fabs(c.point.y) - 2.0)});
      if (margin < 1e-3) continue;
      const bool inside = std::fabs(c.point.x) < 2 && std::fabs(c.point.y) < 2 && r > 1;
      EXPECT_EQ(reportedIn(found, c.from, c.to), inside)
          << what << ": crossing at (" << c.point.x << ", " << c.point.y << ")";
      (inside ? kept : dropped) += 1;
    }
    for (const KvGeCurveSurfaceIntersection& p : found.points) {
      EXPECT_LE(curve.evalPoint(p.param).distanceTo(plane.evalPoint(p.uv)), 1e-9) << what;
      const double r = std::hypot(p.uv.x, p.uv.y);
      EXPECT_TRUE(std::fabs(p.uv.x) < 2 && std::fabs(p.uv.y) < 2 && r > 1) << what;
    }
  }
  EXPECT_GE(kept, 12);
  EXPECT_GE(dropped, 12);
}

TEST(KvGeCurveSurfaceGenericIntersector, RootsOfACylinderFaceAreKeptOnlyInsideItsLoop) {
  // u is the height (radius 1), v the angle; the face is the window 0..2 by 0.5..2.5 radians.
  const KvGeCylinder cylinder(1.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0),
                              KvGeParamInterval(-1.0, 3.0), -kPi, kPi);
  KvGeRegion region;
  region.surface = &cylinder;
  kvgeregiontest::addBoxLoop(region, 0.0, 0.5, 2.0, 2.5);
  std::mt19937 rng(1190);
  std::uniform_real_distribution<double> coordinate(-2.0, 2.0);
  std::uniform_real_distribution<double> z(-0.8, 2.8);
  int32_t kept = 0, dropped = 0;
  for (int32_t round = 0; round < 40; ++round) {
    const P a(coordinate(rng), coordinate(rng), z(rng));
    const P b(coordinate(rng), coordinate(rng), z(rng));
    const KvGeLineSeg3d line(a, b);
    const std::string what = "line " + std::to_string(round);
    const Found found = intersect(line, {0.0, 1.0}, cylinder, KvGeParamInterval(-1.0, 3.0),
                                  KvGeParamInterval(-kPi, kPi), &region);
    // x^2 + y^2 = 1 along a + t (b - a).
    const V d = b - a;
    const double qa = d.x * d.x + d.y * d.y;
    const double qb = 2 * (a.x * d.x + a.y * d.y);
    const double qc = a.x * a.x + a.y * a.y - 1;
    const double disc = qb * qb - 4 * qa * qc;
    std::vector<double> expected;
    if (disc > 1e-6) {
      for (const double sign : {-1.0, 1.0}) {
        const double t = (-qb + sign * std::sqrt(disc)) / (2 * qa);
        if (t < 1e-6 || t > 1 - 1e-6) continue;
        const P p = a + d * t;
        const double angle = std::atan2(p.y, p.x);
        const double margin = std::min({std::fabs(p.z), std::fabs(p.z - 2), std::fabs(angle - 0.5),
                                        std::fabs(angle - 2.5)});
        if (margin < 1e-3) continue;
        const bool inside = p.z > 0 && p.z < 2 && angle > 0.5 && angle < 2.5;
        EXPECT_EQ(reportedIn(found, t - 1e-7, t + 1e-7), inside) << what << " at t " << t;
        (inside ? kept : dropped) += 1;
      }
    }
    for (const KvGeCurveSurfaceIntersection& p : found.points) {
      EXPECT_LE(line.evalPoint(p.param).distanceTo(cylinder.evalPoint(p.uv)), 1e-9) << what;
      EXPECT_TRUE(p.uv.x > 0 && p.uv.x < 2 && p.uv.y > 0.5 && p.uv.y < 2.5) << what;
    }
  }
  EXPECT_GE(kept, 5);
  EXPECT_GE(dropped, 5);
}

TEST(KvGeCurveSurfaceGenericIntersector, AnOverlapIsClippedToTheLoopsAtTheKnownPoints) {
  const KvGePlane plane(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0));
  KvGeRegion region;
  region.surface = &plane;
  addRing(region);
  // Along y = 0.3 in the plane: the loops cross it at x = -2, -sqrt(0.91), sqrt(0.91), 2, which the
  // caller gives as known points; x runs as 6 t - 3.
  const KvGeLineSeg3d line(P(-3, 0.3, 0), P(3, 0.3, 0));
  const double c = std::sqrt(0.91);
  const std::vector<double> xs = {-2.0, -c, c, 2.0};
  std::vector<Known> known;
  for (size_t i = 0; i < xs.size(); ++i)
    known.push_back({(xs[i] + 3) / 6, int32_t(i + 1)});
  const KvGeParamInterval box(-5.0, 5.0);
  const Found found = intersect(line, {0.0, 1.0}, plane, box, box, &region, known);
  EXPECT_TRUE(found.points.empty());
  ASSERT_EQ(found.overlaps.size(), 2u);
  const double stretches[2][2] = {{known[0].param, known[1].param}, {known[2].param, known[3].param}};
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(found.overlaps[size_t(i)].range.lowerBound, stretches[i][0]);
    EXPECT_EQ(found.overlaps[size_t(i)].range.upperBound, stretches[i][1]);
  }
  expectOverlapsOnCurve(found, line, plane, "ring");
  // The same stretches without the region: the hole is an overlap as well, and so are the two
  // ends beyond the outer loop, which lie in the plane inside the box: five overlaps, split at
  // the known points, that cover the whole line.
  const Found whole = intersect(line, {0.0, 1.0}, plane, box, box, nullptr, known);
  ASSERT_EQ(whole.overlaps.size(), 5u);
  std::vector<KvGeRange> covered;
  for (const auto& o : whole.overlaps)
    covered.push_back(o.range);
  std::sort(covered.begin(), covered.end(),
            [](const KvGeRange& a, const KvGeRange& b) { return a.lowerBound < b.lowerBound; });
  const double cuts[6] = {0.0, known[0].param, known[1].param, known[2].param, known[3].param, 1.0};
  for (size_t i = 0; i < covered.size(); ++i) {
    EXPECT_NEAR(covered[i].lowerBound, cuts[i], 1e-9) << i;
    EXPECT_NEAR(covered[i].upperBound, cuts[i + 1], 1e-9) << i;
  }
  expectOverlapsOnCurve(whole, line, plane, "whole");
}

TEST(KvGeCurveSurfaceGenericIntersector, ACurveLyingInACurvedSurfaceIsOneOverlap) {
  const KvGeCylinder cylinder(1.5, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0),
                              KvGeParamInterval(-2.0, 2.0), -kPi, kPi);
  const KvGeCone cone(std::cos(0.4), std::sin(0.4), P(0, 0, 0), 2.0, V(0, 0, 1), V(1, 0, 0),
                      KvGeParamInterval(-1.0, 1.0), -kPi, kPi);
  const KvGeSphere sphere(2.0, P(1, 0, 0), V(0, 0, 1), V(1, 0, 0), -kPi / 2, kPi / 2, -kPi, kPi);
  double z[6][6];
  for (int32_t i = 0; i < 6; ++i)
    for (int32_t j = 0; j < 6; ++j)
      z[i][j] = 0.3 * std::sin(1.7 * i + 0.9 * j);
  const KvGeNurbSurface field = heightField(z);
  struct Case {
    const char* what;
    const KvGeSurface* surface;
    bool isoOfU;
    double value;
    KvGeParamInterval span;
  };
  const Case cases[] = {
      {"cylinder circle", &cylinder, true, 0.5, KvGeParamInterval(-2.5, 2.0)},
      {"cylinder ruling", &cylinder, false, 1.0, KvGeParamInterval(-1.5, 1.8)},
      {"cone circle", &cone, true, 0.3, KvGeParamInterval(-3.0, 1.0)},
      {"cone ruling", &cone, false, -2.0, KvGeParamInterval(-0.8, 0.9)},
      {"sphere latitude", &sphere, true, 0.6, KvGeParamInterval(-2.8, 2.9)},
      {"sphere meridian", &sphere, false, 0.7, KvGeParamInterval(-1.2, 1.3)},
      {"spline u line", &field, true, 1.3, KvGeParamInterval(0.2, 2.9)},
      {"spline v line", &field, false, 2.2, KvGeParamInterval(0.1, 2.6)},
  };
  for (const Case& c : cases) {
    std::unique_ptr<KvGeCurve3d> curve(c.surface->makeIsoCurve(c.isoOfU, c.value, c.span));
    ASSERT_NE(curve, nullptr) << c.what;
    const KvGeRange range = domainOf(*curve);
    KvGeParamInterval u, v;
    c.surface->getEnvelope(u, v);
    const Found found = intersect(*curve, range, *c.surface, u, v, nullptr,
                                  {{range.lowerBound, 1}, {range.upperBound, 2}});
    EXPECT_TRUE(found.points.empty()) << c.what;
    ASSERT_EQ(found.overlaps.size(), 1u) << c.what;
    EXPECT_EQ(found.overlaps[0].range.lowerBound, range.lowerBound) << c.what;
    EXPECT_EQ(found.overlaps[0].range.upperBound, range.upperBound) << c.what;
    expectOverlapsOnCurve(found, *curve, *c.surface, c.what);
  }
}

TEST(KvGeCurveSurfaceGenericIntersector, ATouchAtASpherePoleIsAsWideAsAnywhereElse) {
  constexpr double kRadius = 2.0;
  const KvGeSphere sphere(kRadius, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), -kPi / 2, kPi / 2, -kPi,
                          kPi);
  KvGeUvBox whole;
  sphere.getEnvelope(whole);
  const std::unique_ptr<KvGeNurbSurface> nurbs(kvgeSphereToNurbs(sphere, whole, kTol, false));
  ASSERT_NE(nurbs, nullptr);
  KvGeParamInterval u, v;
  nurbs->getEnvelope(u, v);
  const KvGeSurfacePiece piece(*nurbs, {u.lowerBound, u.upperBound}, {v.lowerBound, v.upperBound},
                               nullptr, true);
  ASSERT_FALSE(piece.isExact());
  // A line touching the sphere leaves it as h^2 / 2r: the widened tolerance 1.1e-9 is reached at
  // h = sqrt(2 r 1.1e-9), found by the bracket to 1/16.
  const double h = std::sqrt(2 * kRadius * 1.1e-9);
  for (const double pole : {1.0, -1.0}) {
    const P top(0, 0, pole * kRadius);
    // The pole's uv with the free coordinate wherever the inversion put it.
    const KvGePoint2d uv = nurbs->paramOf(top);
    KvGeSurfacePoles poles;
    KvGeSurfacePoleFinder finder;
    finder.attach(nurbs.get(), &poles);
    ASSERT_GE(kvgeClassifyPoleMask(finder.testPoles(uv, 1e-9, 3)), 0);
    for (const double longitude : {0.3, 2.0, -2.5, 3.0}) {
      const V d(std::cos(longitude), std::sin(longitude), 0);
      const KvGeLineSeg3d line(top - d, top + d);
      const KvGeCurvePiece c(line, {0.0, 1.0}, nullptr, true);
      // A unit of parameter is 2 units of length.
      const KvGeRange w = kvgeEstimateRootWidth(line, *nurbs, c, piece, 0.5, uv, nullptr, 0, 2.0,
                                                true, kTol, kParamTol);
      for (const double side : {0.5 - w.lowerBound, w.upperBound - 0.5}) {
        EXPECT_GE(2 * side, h * (1 - 1e-3)) << pole << " " << longitude;
        EXPECT_LE(2 * side, h * (1 + 1.0 / 8)) << pole << " " << longitude;
      }
    }
  }
}

TEST(KvGeCurveSurfaceGenericIntersector, ARootOnALineTheToleranceSwallowsIsAsWideAsTheCurveStaysOn) {
  // A flat ring, u around the axis and v along the radius, whose radial lines are shorter than
  // the widened tolerance: at that tolerance each is a pole, though its points lie apart. An arc
  // of the ring lies on it from end to end, so its root's width is the whole curve piece. Moving
  // off such a "pole" onto the meridian whose derivative matches the curve takes the start to
  // the other end of the radial line, where the free coordinate runs slower, and on by far more
  // than the curve goes: a probe from there misses the curve at once, and the root would have
  // no width on that side.
  constexpr double kInner = 0.3, kOuter = 2.5, kArcRadius = 2.4;
  constexpr KvGeTolerance kCoarse{1e-10, 1.0};
  const struct {
    bool outward;
    double at;
  } cases[] = {{true, -1.0}, {true, 1.0}, {true, 1.5}, {true, 2.0}, {false, 1.5}};
  for (const auto& c : cases) {
    KvArray<P> ends;
    ends.append(P(c.outward ? kInner : kOuter, 0, 0));
    ends.append(P(c.outward ? kOuter : kInner, 0, 0));
    const KvGeNurbCurve3d profile(1, knotsOf({0, 0, 1, 1}), ends, KvArray<double>());
    KvGeNurbSurface* made = nullptr;
    ASSERT_TRUE(kvgeRevolveNurbCurve(profile, P(0, 0, 0), V(0, 0, 1), -kPi, kPi, made, kTol));
    const std::unique_ptr<KvGeNurbSurface> ring(made);
    KvGeParamInterval u, v;
    ring->getEnvelope(u, v);
    const KvGeSurfacePiece piece(*ring, {u.lowerBound, u.upperBound}, {v.lowerBound, v.upperBound},
                                 nullptr, true);
    const KvGeCircArc3d arc(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), kArcRadius, -kPi, kPi);
    const KvGeCurvePiece curvePiece(arc, {c.at - 1.0, c.at + 1.0}, nullptr, true);
    const KvGePoint2d uv = ring->paramOf(arc.evalPoint(c.at));
    KvGeSurfacePoles poles;
    KvGeSurfacePoleFinder finder;
    finder.attach(ring.get(), &poles);
    ASSERT_EQ(kvgeClassifyPoleMask(finder.testPoles(uv, 1.5 * kCoarse.equalPoint, 3)), 0)
        << c.outward << " " << c.at;
    const KvGeRange w = kvgeEstimateRootWidth(arc, *ring, curvePiece, piece, c.at, uv, nullptr, 0,
                                              kArcRadius, true, kCoarse, kParamTol);
    EXPECT_EQ(w.lowerBound, c.at - 1.0) << c.outward << " " << c.at;
    EXPECT_EQ(w.upperBound, c.at + 1.0) << c.outward << " " << c.at;
  }
}

TEST(KvGeCurveSurfaceGenericIntersector, ACurveOnASurfaceFarFromTheOriginGivesNoMoreRootsThanNearIt) {
  // Far from the origin the coordinates round coarser than the tolerance, so no point of the
  // curve comes within it of the surface, though the curve lies on it to their last digit: the
  // search must not cut it into a root at every step.
  const auto rootsAt = [](double offset, size_t& overlaps) {
    const double greville[6] = {0.0, 1.0 / 3, 1.0, 2.0, 8.0 / 3, 3.0};
    KvArray<P> points;
    for (int32_t i = 0; i < 6; ++i)
      for (int32_t j = 0; j < 6; ++j)
        points.append(P(greville[i] + offset, 0.7 * greville[j] + offset,
                        0.3 * std::sin(1.7 * i + 0.9 * j) + 0.2 * greville[i] + offset));
    const KvGeKnotSequence k = knotsOf({0, 0, 0, 0, 1, 2, 3, 3, 3, 3});
    const KvGeNurbSurface field(3, 3, 0, 0, 6, 6, points, KvArray<double>(), k, k);
    std::unique_ptr<KvGeCurve3d> curve(field.makeIsoCurve(true, 1.3, KvGeParamInterval(0.2, 2.9)));
    EXPECT_NE(curve, nullptr);
    if (!curve) return size_t(0);
    const KvGeParamInterval box(0.0, kSide);
    const Found found = intersect(*curve, domainOf(*curve), field, box, box);
    overlaps = found.overlaps.size();
    return found.points.size();
  };
  size_t nearOverlaps = 0;
  const size_t nearRoots = rootsAt(0.0, nearOverlaps);
  ASSERT_GT(nearRoots + nearOverlaps, 0u);
  for (const double offset : {1e9, 1e12}) {
    size_t overlaps = 0;
    const size_t roots = rootsAt(offset, overlaps);
    EXPECT_GT(roots + overlaps, 0u) << offset;
    EXPECT_LE(roots, nearRoots) << offset;
  }
}

TEST(KvGeCurveSurfaceGenericIntersector, ACurvePassingACreaseAtTheBorderWithinTheToleranceIsOneTouch) {
  // A twisted bilinear net (the first row lies outside the box searched); a line passes its
  // border v = 6 nearer than the tolerance to the net's corner point (14.9287109375, 6), where
  // the projection onto the whole surface stops without converging: over that stretch the
  // nearest surface point is the corner. The piece beside it settles there, so the search finds
  // a root there; its width must cover where the line stays near the corner, not a rounding
  // step, else every piece left beside it is a root again until the search gives up.
  const P net[25] = {
      {0x1.71b8p+3, 0x1.7p+3, 7.0},           {-0x1p+4, 7.0, 7.0},
      {7.0, 7.0, 0x1.71b8p+3},                {0x1.7p+3, -0x1.2a7cp+3, -0x1.484p-2},
      {0x1.8dc6p+3, 0x1.adb4p+3, -0x1.48bp+1}, {-0x1.1604p+3, 0x1.8b54p+2, -0x1.c342p+3},
      {-0x1.1f8ap+3, 0x1.804p-1, -0x1.cfc8p+3}, {0x1.6416p+3, 0x1.08c2p+3, -0x1.5ap-2},
      {-0x1.66aep+3, -0x1.5792p+3, -0x1.4eecp+3}, {-0x1.4ecep+3, 0x1.1c96p+3, 0x1.0ddp+3},
      {-0x1.17fp+0, 0x1.19cp-2, 0x1.c106p+3}, {-0x1.c444p+2, 0x1.09fap+3, 0x1.801p+1},
      {-0x1.d7f4p+3, -0x1.eab6p+3, -0x1.cf66p+3}, {-0x1.9cdp+0, 0x1.02b8p+1, 0x1.43d4p+2},
      {0x1.b89p+2, -0x1.709p+0, -0x1.ceeep+3}, {0x1.a8bap+3, -0x1.83d6p+3, 0x1.c9c8p+3},
      {-0x1.a74cp+2, 0x1.2402p+3, 0x1.a1ecp+3}, {-0x1.a3c4p+3, -0x1.e736p+3, -0x1.51ap+0},
      {-0x1.0fb6p+3, 0x1.68e4p+3, 0x1.15f8p+3}, {-0x1.624p-1, -0x1.818p-3, 0x1.b8dcp+2},
      {-0x1.99ap+1, 0x1.fab8p+2, -0x1.2e0cp+3}, {-0x1.0a8ap+3, 0x1.ab58p+2, 0x1.e55ap+3},
      {-0x1.237cp+3, 0x1.98dap+3, -0x1.2bcap+3}, {-0x1.537cp+3, -0x1.9e5cp+3, 0x1.7d3cp+3},
      {0x1.8178p+3, -0x1.8ef8p+3, -0x1.b02p-1}};
  KvArray<P> points;
  for (const P& p : net)
    points.append(p);
  const KvGeNurbSurface surface(
      1, 1, 0, 0, 5, 5, points, KvArray<double>(),
      knotsOf({0, 0x1.9db8p+3, 0x1.bdb8p+3, 0x1.ddb8p+3, 0x1.fdb8p+3, 0x1.0edcp+4, 0x1.1edcp+4}),
      knotsOf({1, 2, 3, 4, 5, 6, 7}));
  const KvGeLineSeg3d line(P(-0x1.6328p+3, -0x1.3cap+1, -0x1.3cap+1),
                           P(0x1.b114p+2, 0x1.12e0cp-30, -0x1.ffbcp+3));
  constexpr double kCoarse = 0x1.6048p+1;
  KvGeCurveSurfaceGenericIntersector engine;
  engine.setTolerance(KvGeTolerance{kCoarse, kCoarse}, kParamTol);
  engine.setCurve(&line, {0.0, 1.0});
  engine.setSurface(&surface, KvGeParamInterval(0x1.9db8p+3, 0x1.0edcp+4), KvGeParamInterval(2.0, 6.0),
                    nullptr);
  try {
    engine.run();
  } catch (const KvError& e) {
    FAIL() << messageOf(e);
  }
  // The line crosses the net once inside, and leaves the corner's neighbourhood through the
  // curve's end; the stretch near the corner is shorter than ten tolerances, so it is a touch.
  EXPECT_EQ(engine.overlapResultCount(), 0);
  ASSERT_EQ(engine.pointResultCount(), 2);
  KvGeCurveSurfaceIntersection r[2];
  for (int32_t i = 0; i < 2; ++i) {
    engine.getPointResult(i, r[i]);
    EXPECT_LE(line.evalPoint(r[i].param).distanceTo(surface.evalPoint(r[i].uv)), kCoarse) << i;
    EXPECT_TRUE(r[i].param >= r[i].range.lowerBound && r[i].param <= r[i].range.upperBound) << i;
  }
  if (r[0].param > r[1].param) std::swap(r[0], r[1]);
  EXPECT_LT(line.evalPoint(r[0].param).distanceTo(surface.evalPoint(r[0].uv)), 1e-3 * kCoarse);
  EXPECT_LT(r[0].range.upperBound, r[1].range.lowerBound);
  EXPECT_EQ(r[1].uv.y, 6.0);
  EXPECT_EQ(r[1].range.upperBound, 1.0);
  // Where the search had cut thousands of roots of no width before.
  EXPECT_LT(r[1].range.lowerBound, 0.97);
}

// A bilinear patch over [0, 1]^2 with one corner raised out of the plane of the other three, offset
// along y from the origin.
KvGeNurbSurface twistedPatch(double offset) {
  KvArray<P> points;
  for (int32_t i = 0; i < 2; ++i)
    for (int32_t j = 0; j < 2; ++j)
      points.append(P(3.1 * i + 0.3 * j, offset + 0.7 * i + 2.9 * j,
                      0.37 * i + 0.21 * j + (i == j ? 0.4 : 0.0)));
  const KvGeKnotSequence k = knotsOf({0, 0, 1, 1});
  return KvGeNurbSurface(1, 1, 0, 0, 2, 2, points, KvArray<double>(), k, k);
}

TEST(KvGeCurveSurfaceGenericIntersector, ARootFarFromTheOriginIsRefinedWithoutSearchingTheWholeSurface) {
  // Far from the origin the coordinates round in steps coarser than the tolerance, so no
  // projection measured at the tolerance alone converges there. A line along a parameter line of
  // the patch (straight on a bilinear patch), lifted by half the tolerance, stays within it of
  // the patch over its whole length: one root as wide as the line, reached by the projection of
  // a piece's middle, which the refinement moves to the nearest point. Its minimiser projects at
  // each of its steps; a projection that fails its bounded Newton for rounding alone searched the
  // whole surface at nearly every step, fifty searches a root, minutes for a curve with many.
  const struct {
    bool alongV;
    double offset;
    double tolerance;
    double param;  // where the refinement settles
  } cases[] = {
      {true, 1e10, 1e-6, 0x1.0e498ce027847p-1},
      {false, 1e10, 1e-6, 0x1.aa66d2c7ddf74p-2},
      {true, 1e14, 1e-3, 0x1.7ecd247c96fb3p-2},
      {true, 1e15, 1e-3, 0x1.b2c7ab8f3b5e1p-2},
  };
  for (const auto& c : cases) {
    ASSERT_GT(c.offset * std::numeric_limits<double>::epsilon(), c.tolerance) << c.offset;
    const KvGeNurbSurface patch = twistedPatch(c.offset);
    const KvGePoint2d from = c.alongV ? KvGePoint2d(0.37, 0.1) : KvGePoint2d(0.1, 0.43);
    const KvGePoint2d to = c.alongV ? KvGePoint2d(0.37, 0.9) : KvGePoint2d(0.9, 0.43);
    const V lift(0, 0, 0.5 * c.tolerance);
    const KvGeLineSeg3d line(patch.evalPoint(from) + lift, patch.evalPoint(to) + lift);
    KvGeCurveSurfaceGenericIntersector engine;
    engine.setTolerance(KvGeTolerance{c.tolerance, c.tolerance}, kParamTol);
    engine.setCurve(&line, {0.0, 1.0});
    engine.setSurface(&patch, KvGeParamInterval(0.0, 1.0), KvGeParamInterval(0.0, 1.0), nullptr);
    try {
      engine.run();
    } catch (const KvError& e) {
      FAIL() << c.offset << " " << c.alongV << ": " << messageOf(e);
    }
    EXPECT_EQ(engine.refineSearchCount(), 0) << c.offset << " " << c.alongV;
    EXPECT_EQ(engine.overlapResultCount(), 0) << c.offset << " " << c.alongV;
    ASSERT_EQ(engine.pointResultCount(), 1) << c.offset << " " << c.alongV;
    KvGeCurveSurfaceIntersection r;
    engine.getPointResult(0, r);
    EXPECT_EQ(r.range.lowerBound, 0.0) << c.offset << " " << c.alongV;
    EXPECT_EQ(r.range.upperBound, 1.0) << c.offset << " " << c.alongV;
    EXPECT_EQ(r.param, c.param) << c.offset << " " << c.alongV;
    EXPECT_LT(line.evalPoint(r.param).distanceTo(patch.evalPoint(r.uv)), c.tolerance)
        << c.offset << " " << c.alongV;
  }
}

TEST(KvGeCurveSurfaceGenericIntersector, ARefinementOverARangeOffTheSurfaceSearchesTheWholeSurface) {
  // A line crossing the patch: over most of the range its points lie farther than the tolerance,
  // where no bounded projection converges, so the whole surface is searched for them; the count
  // sees those searches.
  const KvGeNurbSurface patch = twistedPatch(0.0);
  const KvGePoint2d at(0.37, 0.43);
  const P crossing = patch.evalPoint(at);
  const KvGeLineSeg3d line(crossing - V(0, 0, 1), crossing + V(0, 0, 1));
  KvGeCurveSurfaceGenericIntersector engine;
  engine.setTolerance(kTol, kParamTol);
  engine.setCurve(&line, {0.0, 1.0});
  engine.setSurface(&patch, KvGeParamInterval(0.0, 1.0), KvGeParamInterval(0.0, 1.0), nullptr);
  const KvGeCurvePiece curvePiece(line, {0.0, 1.0}, nullptr, true);
  const KvGeSurfacePiece surfacePiece(patch, {0.0, 1.0}, {0.0, 1.0}, nullptr, true);
  double t = 0.2;
  KvGePoint2d uv(0.5, 0.5);
  ASSERT_TRUE(engine.refineRoot(curvePiece, surfacePiece, t, uv, {0.0, 1.0}));
  EXPECT_GT(engine.refineSearchCount(), 0);
  EXPECT_NEAR(t, 0.5, 1e-9);
  EXPECT_LT(patch.evalPoint(uv).distanceTo(crossing), kTol.equalPoint);
}

TEST(KvGeCurveSurfaceGenericIntersector, ALinkedStretchIsKnownAndNeitherSearchedNorTested) {
  // The line lies on the plane between its two known points; the caller's link says it knows.
  const KvGePlane plane(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0));
  const KvGeLineSeg3d line(P(0, 0, 0), P(2, 1, 0));
  for (const bool reversed : {false, true}) {
    KvGeCurveSurfaceGenericIntersector engine;
    engine.setTolerance(kTol, kParamTol);
    engine.setCurve(&line, {0.0, 1.0});
    engine.setSurface(&plane, KvGeParamInterval(-5.0, 5.0), KvGeParamInterval(-5.0, 5.0), nullptr);
    engine.addKnownPoint(1.0, KvGePoint2d(2, 1), P(2, 1, 0), 9);
    engine.addKnownPoint(0.0, KvGePoint2d(0, 0), P(0, 0, 0), 7);
    if (reversed)
      engine.linkKnownPoints(9, 7);
    else
      engine.linkKnownPoints(7, 9);
    ASSERT_EQ(engine.links().length(), 1);
    EXPECT_EQ(engine.links()[0].pairIndex, -1);
    engine.run();
    EXPECT_EQ(engine.overlapResultCount(), 0) << reversed;
    EXPECT_TRUE(engine.searchRanges().isEmpty()) << reversed;
    EXPECT_EQ(engine.pointResultCount(), 0) << reversed;
    // The index of the stretch's earlier end after sorting.
    EXPECT_EQ(engine.links()[0].pairIndex, 0) << reversed;
    KvGeCurveSurfaceIntersection r;
    try {
      engine.getPointResult(0, r);
      ADD_FAILURE() << "no error";
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eInvalidIndex);
    }
  }
}

TEST(KvGeCurveSurfaceGenericIntersector, OverlapsLeftInTheEngineDieWithIt) {
  // Not taken: the engine deletes the uv curve (the leak checker fails the run otherwise).
  const KvGePlane plane(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0));
  const KvGeLineSeg3d line(P(0, 0, 0), P(2, 1, 0));
  KvGeCurveSurfaceGenericIntersector engine;
  engine.setTolerance(kTol, kParamTol);
  engine.setCurve(&line, {0.0, 1.0});
  engine.setSurface(&plane, KvGeParamInterval(-5.0, 5.0), KvGeParamInterval(-5.0, 5.0), nullptr);
  engine.addKnownPoint(0.0, KvGePoint2d(0, 0), P(0, 0, 0), 7);
  engine.addKnownPoint(1.0, KvGePoint2d(2, 1), P(2, 1, 0), 9);
  engine.run();
  ASSERT_EQ(engine.overlapResultCount(), 1);
  KvGeCurveSurfaceIntersection r;
  int32_t id0 = 0, id1 = 0;
  engine.takeOverlapResult(0, r, id0, id1, false);
  EXPECT_NE(r.uvCurve, nullptr);
}

TEST(KvGeCurveSurfaceGenericIntersector, NewtonStopsAtAPieceEndItCannotPass) {
  // The root (t = 0.5) lies beyond the piece [0, 0.4]: every step is clamped back to its end.
  const KvGePlane plane(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0));
  const KvGeLineSeg3d line(P(0.25, 0.5, -1), P(0.25, 0.5, 1));
  const KvGeCurvePiece c(line, {0.0, 0.4}, nullptr, true);
  const KvGeSurfacePiece s(plane, {-1.0, 1.0}, {-1.0, 1.0}, nullptr, true);
  KvGeCurveSurfaceNewtonSolver solver;
  EXPECT_EQ(solver.reduceFactor, 2.0);
  EXPECT_EQ(solver.maxIterations, 10);
  EXPECT_EQ(solver.convergeCount, 20);
  EXPECT_EQ(solver.divergenceFactor, 100000.0);
  EXPECT_EQ(solver.exactTolerance, 0.0);
  solver.curve = &line;
  solver.surface = &plane;
  solver.curvePiece = &c;
  solver.surfacePiece = &s;
  solver.ranges[0] = c.interval;
  solver.ranges[1] = s.uInterval;
  solver.ranges[2] = s.vInterval;
  solver.tolerance = 1e-10;
  // A start outside the ranges, at the root itself, is clamped into them first.
  double x[3] = {0.5, 0.25, 0.5};
  double residual = -1;
  EXPECT_EQ(solver.solve(x, residual), 0x210u);
  EXPECT_EQ(x[0], 0.4);
  EXPECT_NEAR(x[1], 0.25, 1e-12);
  EXPECT_NEAR(x[2], 0.5, 1e-12);
  EXPECT_NEAR(residual, 0.2, 1e-12);
  double t = 0.1;
  KvGePoint2d uv(0, 0);
  EXPECT_FALSE(kvgeCurveSurfaceNewton(line, plane, c, s, t, uv, 1e-10, 10, 20, residual));
  EXPECT_EQ(t, 0.4);
}

TEST(KvGeCurveSurfaceGenericIntersector, TwoRootsMergeByParameterOrByLengthAndATieKeepsTheFirst) {
  const KvGePlane plane(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0));
  // 2e-3 long over [0, 1]: parameters 2e-9 apart are 4e-12 apart in length.
  const KvGeLineSeg3d slow(P(0, 0, -1e-3), P(0, 0, 1e-3));
  KvGeCurveSurfaceGenericIntersector engine;
  engine.setTolerance(kTol, kParamTol);
  engine.setCurve(&slow, {0.0, 1.0});
  engine.setSurface(&plane, KvGeParamInterval(-1.0, 1.0), KvGeParamInterval(-1.0, 1.0), nullptr);
  KvGeCurveSurfaceIntersection a, b, kept;
  a.param = 0.5;
  a.uv = KvGePoint2d(0, 0);
  a.range = {0.1, 0.2};
  b = a;
  b.range = {0.3, 0.4};
  // The same residual: the first is kept.
  ASSERT_TRUE(engine.mergeTwoPoints(a, b, kept));
  EXPECT_EQ(kept.range.lowerBound, 0.1);
  ASSERT_TRUE(engine.mergeTwoPoints(b, a, kept));
  EXPECT_EQ(kept.range.lowerBound, 0.3);
  // Farther apart than the parametric tolerance, closer than tolP along the curve.
  b.param = 0.5 + 2e-9;
  ASSERT_TRUE(engine.mergeTwoPoints(b, a, kept));
  EXPECT_EQ(kept.param, 0.5);
  b.param = 0.5 + 1e-7;  // 2e-10 along the curve
  EXPECT_FALSE(engine.mergeTwoPoints(a, b, kept));
}

TEST(KvGeCurveSurfaceGenericIntersector, AWidthFollowsTheWidenedToleranceAndRunsThroughOverlaps) {
  const KvGePlane plane(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0));
  // At 45 degrees to the plane, sqrt 2 long per parameter unit: the height grows by 1 per unit.
  const KvGeLineSeg3d line(P(0, 0.5, -0.5), P(1, 0.5, 0.5));
  const KvGeCurvePiece c(line, {0.0, 1.0}, nullptr, true);
  const KvGeSurfacePiece s(plane, {-2.0, 2.0}, {-2.0, 2.0}, nullptr, true);
  KvGeCurveSurfaceIntersection along;
  along.range = {0.5, 0.7};  // the overlap's curve range is all the width looks at
  const struct {
    const char* what;
    double tolP;
    bool widen;
    const KvGeCurveSurfaceIntersection* overlap;
    double below, above;  // the expected sides, each found to within 1/8
  } cases[] = {
      {"plain", 1e-10, false, nullptr, 1e-10, 1e-10},
      {"widened to 1.1 partol", 1e-10, true, nullptr, 1.1e-9, 1.1e-9},
      {"widened to 1.5 tolP", 1e-8, true, nullptr, 1.5e-8, 1.5e-8},
      {"through an overlap above", 1e-10, false, &along, 1e-10, 0.2 + 1e-10},
  };
  for (const auto& k : cases) {
    const KvGeRange w =
        kvgeEstimateRootWidth(line, plane, c, s, 0.5, KvGePoint2d(0.5, 0.5), k.overlap,
                              k.overlap ? 1 : 0, std::sqrt(2.0), k.widen,
                              KvGeTolerance{1e-10, k.tolP}, kParamTol);
    const double sides[2] = {0.5 - w.lowerBound, w.upperBound - 0.5};
    const double expected[2] = {k.below, k.above};
    for (int32_t i = 0; i < 2; ++i) {
      EXPECT_GE(sides[i], expected[i] * (1 - 1e-6)) << k.what << " side " << i;
      EXPECT_LE(sides[i], expected[i] * (1 + 1.0 / 8)) << k.what << " side " << i;
    }
  }
}

}  // namespace kvgecurvesurfacegenericintersectortest
