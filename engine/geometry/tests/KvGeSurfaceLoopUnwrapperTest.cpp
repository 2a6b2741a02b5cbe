#include "KvGeSurfaceLoopUnwrapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "KvArray.h"
#include "KvError.h"
#include "KvGeCylinder.h"
#include "KvGeLineSeg2d.h"
#include "KvGePlane.h"
#include "KvGeRegion.h"
#include "KvGeRegionTestSupport.h"
#include "KvGeSphere.h"
#include "KvGeTorus.h"

namespace {

using kvgeregiontest::addCurveLoop;

constexpr double kLoopPi = std::numbers::pi;
constexpr double kLoopTwoPi = 2 * std::numbers::pi;

// The whole periods that bring value into [-pi, pi).
int periodsInto(double value) { return int(std::floor((value + kLoopPi) / kLoopTwoPi)); }

// A loop through the points whose edges are stored each in the period where its start lies,
// (in the directions given), so that the loop jumps by whole periods at the seams.
void addWrappedPolygon(KvGeRegion& region, const std::vector<KvGePoint2d>& points, bool wrapU,
                       bool wrapV, std::mt19937& rng, bool loopReversed = false) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<std::unique_ptr<KvGeCurve2d>> curves;
  std::vector<bool> reversed;
  for (size_t i = 0; i < points.size(); ++i) {
    const KvGePoint2d a = points[i], b = points[(i + 1) % points.size()];
    const KvGeVector2d shift(wrapU ? -periodsInto(a.x) * kLoopTwoPi : 0.0,
                             wrapV ? -periodsInto(a.y) * kLoopTwoPi : 0.0);
    const bool back = unit(rng) < 0.3;
    curves.push_back(back ? std::make_unique<KvGeLineSeg2d>(b + shift, a + shift)
                          : std::make_unique<KvGeLineSeg2d>(a + shift, b + shift));
    reversed.push_back(back);
  }
  addCurveLoop(region, std::move(curves), loopReversed, reversed);
}

KvGePoint2d loopEdgePoint(const KvGeRegion& region, int32_t loop, int32_t edge, bool atStart) {
  const KvGeCurve2d* c = region.curves2d[loop][edge];
  KvGeParamInterval interval;
  c->getInterval(interval);
  const bool lower = atStart != region.reversed2d[loop][edge];
  return c->evalPoint(lower ? interval.lowerBound : interval.upperBound) +
         region.displacements2d[loop][edge];
}

TEST(KvGeSurfaceLoopUnwrapperTest, LoopsAcrossTheSeamsBecomeContinuousAndCentred) {
  const KvGeCylinder cylinder(1.5, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                              KvGeVector3d(1, 0, 0), KvGeParamInterval(-10.0, 10.0), -kLoopPi,
                              kLoopPi);
  const KvGeTorus torus(3.0, 1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  std::mt19937 rng(119144);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int round = 0; round < 60; ++round) {
    const bool onTorus = round % 2 == 1;
    const KvGeSurface& surface = onTorus ? static_cast<const KvGeSurface&>(torus) : cylinder;
    // Centres near a seam (both seams on the torus), loops of up to 30 edges.
    const KvGePoint2d centre(onTorus ? kLoopPi - 0.3 + 0.6 * unit(rng) : 4 * unit(rng) - 2,
                             kLoopPi - 0.3 + 0.6 * unit(rng));
    const int edges = 3 + int(28 * unit(rng));
    const auto points = kvgeregiontest::randomStarPolygon(centre, 0.4, 1.0, edges, rng);
    KvGeRegion region;
    region.surface = &surface;
    addWrappedPolygon(region, points, onTorus, true, rng);
    region.adjustDisplacements(kvgeDefaultTolerance);
    ASSERT_TRUE(region.displacementsAdjusted);
    KvGeExtents2d box;
    for (int32_t e = 0; e < edges; ++e) {
      const KvGePoint2d end = loopEdgePoint(region, 0, e, false);
      const KvGePoint2d next = loopEdgePoint(region, 0, (e + 1) % edges, true);
      EXPECT_LT(end.distanceTo(next), 1e-9) << round << " joint " << e;
      box.include(loopEdgePoint(region, 0, e, true));
      // The loop is the polygon moved by whole periods.
      const KvGePoint2d start = loopEdgePoint(region, 0, e, true);
      const double ku = (start.x - points[size_t(e)].x) / kLoopTwoPi;
      const double kv = (start.y - points[size_t(e)].y) / kLoopTwoPi;
      EXPECT_NEAR(ku, std::round(ku), 1e-9);
      EXPECT_NEAR(kv, std::round(kv), 1e-9);
    }
    const double cv = 0.5 * (box.minPoint.y + box.maxPoint.y);
    EXPECT_TRUE(cv >= -kLoopPi - 1e-9 && cv <= kLoopPi + 1e-9) << round << " " << cv;
    if (onTorus) {
      const double cu = 0.5 * (box.minPoint.x + box.maxPoint.x);
      EXPECT_TRUE(cu >= -kLoopPi - 1e-9 && cu <= kLoopPi + 1e-9) << round << " " << cu;
    }
    EXPECT_NEAR(region.measureLoops(false, 1e-12), kvgeregiontest::shoelaceArea(points), 1e-9)
        << round;
  }
}

TEST(KvGeSurfaceLoopUnwrapperTest, OneSeamCrossingShiftsOneSideByAPeriod) {
  const KvGeCylinder cylinder(1.5, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                              KvGeVector3d(1, 0, 0), KvGeParamInterval(-10.0, 10.0), -kLoopPi,
                              kLoopPi);
  // The patch [1, 2] x [2.5, 3.5] drawn with its part beyond pi one period down.
  const double w = 3.5 - kLoopTwoPi;
  const KvGePoint2d corners[6][2] = {{{1, 2.5}, {2, 2.5}},  {{2, 2.5}, {2, kLoopPi}},
                                     {{2, -kLoopPi}, {2, w}}, {{2, w}, {1, w}},
                                     {{1, w}, {1, -kLoopPi}}, {{1, kLoopPi}, {1, 2.5}}};
  std::vector<std::unique_ptr<KvGeCurve2d>> curves;
  for (const auto& c : corners) curves.push_back(std::make_unique<KvGeLineSeg2d>(c[0], c[1]));
  KvGeRegion region;
  region.surface = &cylinder;
  addCurveLoop(region, std::move(curves));
  // A copy taken before shares the arrays; it keeps the displacements it had.
  const KvArray<KvArray<KvGeVector2d>> before = region.displacements2d;
  const KvArray<KvGeVector2d> beforeLoop = region.displacements2d[0];
  region.adjustDisplacements(kvgeDefaultTolerance);
  const double expected[6] = {0, 0, kLoopTwoPi, kLoopTwoPi, kLoopTwoPi, 0};
  for (int e = 0; e < 6; ++e) {
    EXPECT_NEAR(region.displacements2d[0][e].x, 0.0, 1e-12) << e;
    EXPECT_NEAR(region.displacements2d[0][e].y, expected[e], 1e-12) << e;
    EXPECT_EQ(before[0][e].y, 0.0) << e;
    EXPECT_EQ(beforeLoop[e].y, 0.0) << e;
  }
}

TEST(KvGeSurfaceLoopUnwrapperTest, MeridianOnTheSeamTakesTheSideItsDirectionNames) {
  const KvGeSphere sphere(2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          -kLoopPi / 2, kLoopPi / 2, -kLoopPi, kLoopPi);
  const double s = -kLoopPi / 2, n = kLoopPi / 2;
  struct Case {
    const char* what;
    double meridian;    // the lune's other side
    double drawnSeam;   // where the seam side is drawn
    bool seamFirst;     // the seam meridian is the loop's first edge
    double expectedSeam;
    bool withPoleEdges;
  };
  const Case cases[] = {
      {"lune below the seam, drawn at -pi", 2.5, -kLoopPi, false, kLoopPi, false},
      {"lune below the seam, drawn at pi", 2.5, kLoopPi, false, kLoopPi, false},
      {"lune above the seam, drawn at pi", -2.5, kLoopPi, true, -kLoopPi, false},
      {"lune above the seam, drawn at -pi", -2.5, -kLoopPi, true, -kLoopPi, false},
      {"lune below the seam with its pole edges", 2.5, -kLoopPi, false, kLoopPi, true},
  };
  for (const Case& c : cases) {
    // Counter-clockwise in (u, v): up the meridian of smaller longitude, down the other.
    const double lowV = c.seamFirst ? c.drawnSeam : c.meridian;
    const double highV = c.seamFirst ? c.meridian : c.drawnSeam;
    std::vector<std::unique_ptr<KvGeCurve2d>> curves;
    curves.push_back(std::make_unique<KvGeLineSeg2d>(KvGePoint2d(s, lowV), KvGePoint2d(n, lowV)));
    if (c.withPoleEdges)
      curves.push_back(std::make_unique<KvGeLineSeg2d>(KvGePoint2d(n, lowV), KvGePoint2d(n, highV)));
    curves.push_back(std::make_unique<KvGeLineSeg2d>(KvGePoint2d(n, highV), KvGePoint2d(s, highV)));
    if (c.withPoleEdges)
      curves.push_back(std::make_unique<KvGeLineSeg2d>(KvGePoint2d(s, highV), KvGePoint2d(s, lowV)));
    KvGeRegion region;
    region.surface = &sphere;
    addCurveLoop(region, std::move(curves));
    region.adjustDisplacements(kvgeDefaultTolerance);
    const int32_t seamEdge = c.seamFirst ? 0 : (c.withPoleEdges ? 2 : 1);
    const int32_t otherEdge = c.seamFirst ? (c.withPoleEdges ? 2 : 1) : 0;
    EXPECT_NEAR(loopEdgePoint(region, 0, seamEdge, true).y, c.expectedSeam, 1e-12) << c.what;
    EXPECT_NEAR(loopEdgePoint(region, 0, otherEdge, true).y, c.meridian, 1e-12) << c.what;
  }
}

TEST(KvGeSurfaceLoopUnwrapperTest, StretchesOnAPoleLineAreNotMoved) {
  // A lune between the meridians 3.0 and 3.5 with its two collapsed edges on the poles. The
  // second meridian and the south pole edge are drawn one period down. Chained, the meridians
  // are centred into [-pi, pi] each on its own; the pole edges run along the poles' own
  // parameter lines and keep the periods the chaining gave them.
  const KvGeSphere sphere(2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          -kLoopPi / 2, kLoopPi / 2, -kLoopPi, kLoopPi);
  const double s = -kLoopPi / 2, n = kLoopPi / 2, a = 3.0, b = 3.5, down = b - kLoopTwoPi;
  std::vector<std::unique_ptr<KvGeCurve2d>> curves;
  curves.push_back(std::make_unique<KvGeLineSeg2d>(KvGePoint2d(s, a), KvGePoint2d(n, a)));
  curves.push_back(std::make_unique<KvGeLineSeg2d>(KvGePoint2d(n, a), KvGePoint2d(n, b)));
  curves.push_back(std::make_unique<KvGeLineSeg2d>(KvGePoint2d(n, down), KvGePoint2d(s, down)));
  curves.push_back(
      std::make_unique<KvGeLineSeg2d>(KvGePoint2d(s, down), KvGePoint2d(s, a - kLoopTwoPi)));
  KvGeRegion region;
  region.surface = &sphere;
  addCurveLoop(region, std::move(curves));
  region.adjustDisplacements(kvgeDefaultTolerance);
  const double expected[4] = {0.0, 0.0, 0.0, kLoopTwoPi};
  for (int e = 0; e < 4; ++e) {
    EXPECT_EQ(region.displacements2d[0][e].x, 0.0) << e;
    EXPECT_NEAR(region.displacements2d[0][e].y, expected[e], 1e-12) << e;
  }
}

TEST(KvGeSurfaceLoopUnwrapperTest, PlanesAndSingleCurveLoops) {
  std::mt19937 rng(3);
  KvGeRegion plane;
  plane.surface = &KvGePlane::worldXYPlane;
  addWrappedPolygon(plane, {{0, 0}, {1, 0}, {1, 1}}, false, false, rng);
  plane.displacements2d.writableAt(0).writableAt(1) = KvGeVector2d(5, 6);
  plane.adjustDisplacements(kvgeDefaultTolerance);
  for (int e = 0; e < 3; ++e) {
    EXPECT_EQ(plane.displacements2d[0][e].x, 0.0);
    EXPECT_EQ(plane.displacements2d[0][e].y, 0.0);
  }
  // A loop of one curve keeps what its maker gave it.
  const KvGeTorus torus(3.0, 1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  KvGeRegion single;
  single.surface = &torus;
  std::vector<std::unique_ptr<KvGeCurve2d>> curves;
  curves.push_back(std::make_unique<KvGeLineSeg2d>(KvGePoint2d(0, -kLoopPi), KvGePoint2d(0, kLoopPi)));
  addCurveLoop(single, std::move(curves), false, {}, {KvGeVector2d(kLoopTwoPi, 0)});
  single.adjustDisplacements(kvgeDefaultTolerance);
  EXPECT_EQ(single.displacements2d[0][0].x, kLoopTwoPi);
}

TEST(KvGeSurfaceLoopUnwrapperTest, BadLoopsAreNamed) {
  const KvGeTorus torus(3.0, 1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  KvGeSurfaceLoopUnwrapper unwrapper;
  unwrapper.init(&torus, kvgeDefaultTolerance);
  const KvGeLineSeg2d a(KvGePoint2d(0, 0), KvGePoint2d(1, 0));
  const KvGeParamInterval unit(0.0, 1.0);
  auto expectError = [](const std::function<void()>& call, KvResult code, const char* text) {
    try {
      call();
      ADD_FAILURE() << text;
    } catch (const KvError& e) {
      const std::string full(e.fullText().toAnsi());
      EXPECT_NE(full.find(text), std::string::npos) << full;
      const KvResult got =
          e.context()->previous() ? e.context()->previous()->resultCode() : e.resultCode();
      EXPECT_EQ(got, code) << text;
    }
  };
  expectError([&] {
    unwrapper.buildLoop({&a, &a}, {unit}, {false, false}, false);
  }, eInvalidInput, "sizes of input arrays must be equal");
  expectError([&] {
    unwrapper.buildLoop({&a, nullptr}, {unit, unit}, {false, false}, false);
  }, eNullPtr, "coedge curve is null");
  expectError([&] {
    unwrapper.buildLoop({&a, &a}, {unit, KvGeParamInterval(true, 0.0)}, {false, false}, false);
  }, eInfinite, "coedge domain interval is infinite");
  expectError([&] {
    KvGeRegion region;
    kvgeComputeRegionDisplacements(unwrapper, region);
  }, eNullPtr, "surface of region is null");
}

TEST(KvGeSurfaceLoopUnwrapperTest, JointRepairAndCentringCountWholePeriods) {
  const KvGeTorus torus(3.0, 1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  KvGeSurfaceLoopUnwrapper unwrapper;
  unwrapper.init(&torus, kvgeDefaultTolerance);
  ASSERT_TRUE(unwrapper.isPeriodic(0) && unwrapper.isPeriodic(1));
  // The second curve drawn 7 periods up in u and 2 down in v; the whole loop 40 periods away.
  const double p = kLoopTwoPi;
  const KvGeLineSeg2d c0(KvGePoint2d(0.1 + 40 * p, 0.2), KvGePoint2d(0.5 + 40 * p, 0.2));
  const KvGeLineSeg2d c1(KvGePoint2d(0.5 + 47 * p, 0.2 - 2 * p), KvGePoint2d(0.1 + 47 * p, 0.6 - 2 * p));
  const KvGeLineSeg2d c2(KvGePoint2d(0.1 + 40 * p, 0.6), KvGePoint2d(0.1 + 40 * p, 0.2));
  KvGeParamInterval i0, i1, i2;
  c0.getInterval(i0);
  c1.getInterval(i1);
  c2.getInterval(i2);
  const int32_t bits =
      unwrapper.buildAndCenterLoop({&c0, &c1, &c2}, {i0, i1, i2}, {false, false, false}, false);
  EXPECT_EQ(bits, 0);
  EXPECT_EQ(unwrapper.periodCount(0, 0), -40);
  EXPECT_EQ(unwrapper.periodCount(1, 0), -47);
  EXPECT_EQ(unwrapper.periodCount(1, 1), 2);
  EXPECT_EQ(unwrapper.periodCount(2, 0), -40);
  EXPECT_NEAR(unwrapper.point(1, 0).x, 0.5, 1e-9);
  EXPECT_NEAR(unwrapper.point(1, 2).y, 0.6, 1e-9);
}

}  // namespace
