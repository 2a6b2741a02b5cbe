// The adapters of planes, cylinders and cones: their shaded steps, isoline counts and grids,
// isolines drawn as segments, circles and arcs that lie on the surface, apex sides and apex
// loops, and hostile radii, parameters and steps.
#include "wrAnalyticSurfaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeExtents2d.h"
#include "KvGeParamInterval.h"
#include "KvGiBaseVectorizer.h"
#include "KvGiPipelineTestSupport.h"
#include "wrDrawContext.h"
#include "wrIsolineRecorder.h"

namespace wranalytictest {

namespace {

constexpr double kAnalyticPi = std::numbers::pi;
constexpr double kAnalyticRoot2 = std::numbers::sqrt2;
constexpr double kAnalyticInf = std::numeric_limits<double>::infinity();

KvGePlane* analyticPlane() { return new KvGePlane(KvGePoint3d(1, 2, 3), KvGeVector3d(0, 0, 1)); }
KvGeCylinder* analyticCylinder(double r, double from = -kAnalyticPi, double to = kAnalyticPi) {
  return new KvGeCylinder(r, KvGePoint3d(1, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          KvGeParamInterval(-2.0, 5.0), from, to);
}
KvGeEllipCylinder* analyticEllipCylinder() {
  return new KvGeEllipCylinder(5.0, 10.0, KvGePoint3d(), KvGeVector3d(0, 0, 1),
                               KvGeVector3d(1, 0, 0), KvGeParamInterval(0.0, 3.0), -kAnalyticPi,
                               kAnalyticPi);
}
// Half angle 30 degrees, base radius 4 at the origin about Z; the height reaches the apex when
// toApex.
KvGeCone* analyticCone(bool toApex, double from = -kAnalyticPi, double to = kAnalyticPi) {
  const double c = std::cos(kAnalyticPi / 6), s = std::sin(kAnalyticPi / 6);
  const double apexHeight = 4.0 * c / s;
  return new KvGeCone(c, s, KvGePoint3d(), 4.0, KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                      toApex ? KvGeParamInterval() : KvGeParamInterval(0.0, apexHeight / 2), from,
                      to);
}
KvGeEllipCone* analyticEllipCone() {
  const double c = std::cos(kAnalyticPi / 5), s = std::sin(kAnalyticPi / 5);
  return new KvGeEllipCone(c, s, KvGePoint3d(), 2.0, 3.0, KvGeVector3d(0, 0, 1),
                           KvGeVector3d(1, 0, 0), KvGeParamInterval(0.0, 1.0), -kAnalyticPi,
                           kAnalyticPi);
}

std::vector<std::unique_ptr<wrSurfaceImpl>> analyticKinds() {
  std::vector<std::unique_ptr<wrSurfaceImpl>> kinds;
  kinds.emplace_back(new wrPlane(analyticPlane()));
  kinds.emplace_back(new wrCylinder(analyticCylinder(3.0)));
  kinds.emplace_back(new wrEllipCylinder(analyticEllipCylinder()));
  kinds.emplace_back(new wrCone(analyticCone(true)));
  kinds.emplace_back(new wrEllipCone(analyticEllipCone()));
  return kinds;
}

void analyticShaded(wrSurfaceImpl& surface, const wrDrawContext& context, double* u, double* v) {
  surface.wireMode = 0;
  surface.settings = &context;
  surface.computeMaxSteps(u, v);
}

}  // namespace

// The shaded steps by the plane, cylinder and cone rules, the expected values written from the
// rules' formulas.
TEST(WrAnalyticSurfaces, ShadedStepsFollowTheKindsRules) {
  const double chord10 = 2 * std::asin(0.05) / kAnalyticRoot2;
  const double c30 = std::cos(kAnalyticPi / 6);
  const struct {
    const char* name;
    std::function<wrSurfaceImpl*()> make;
    double length, angle, stepU, stepV;
  } rows[] = {
      {"plane L0", [] { return new wrPlane(analyticPlane()); }, 0.0, 15.0, 0.0, 0.0},
      {"plane L1", [] { return new wrPlane(analyticPlane()); }, 1.0, 77.0, 1 / kAnalyticRoot2,
       1 / kAnalyticRoot2},
      {"cylinder r10", [] { return new wrCylinder(analyticCylinder(10)); }, 1.0, 15.0,
       0.1 / kAnalyticRoot2, chord10},
      // A chord longer than the diameter leaves the angle, clamped to one turn.
      {"cylinder 720", [] { return new wrCylinder(analyticCylinder(10)); }, 30.0, 720.0,
       3.0 / kAnalyticRoot2, 2 * kAnalyticPi},
      // A negative angle is an angle step of 0, which no chord beats: no limit.
      {"cylinder -5", [] { return new wrCylinder(analyticCylinder(10)); }, 1.0, -5.0,
       0.1 / kAnalyticRoot2, 0.0},
      {"cylinder no length", [] { return new wrCylinder(analyticCylinder(10)); }, 0.0, 15.0, 0.0,
       15.0 / 180 * kAnalyticPi},
      {"ellip cylinder 10 5", [] { return new wrEllipCylinder(analyticEllipCylinder()); }, 1.0, 0.0,
       1.0 / 0.5 / kAnalyticRoot2, 2 * std::asin(1.0) / kAnalyticRoot2},
      {"cone r4", [] { return new wrCone(analyticCone(false)); }, 1.0, 15.0,
       1.0 / 4 / c30 / kAnalyticRoot2, 2 * std::asin(0.125) / kAnalyticRoot2},
      {"ellip cone", [] { return new wrEllipCone(analyticEllipCone()); }, 0.5, 360.0,
       0.5 / (2.0 / 3.0) / std::cos(kAnalyticPi / 5) / kAnalyticRoot2,
       2 * std::asin(0.25 / (2.0 / 3.0)) / kAnalyticRoot2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<wrSurfaceImpl> surface(row.make());
    wrDrawContext context;
    context.maxEdgeLength = row.length;
    context.maxAngle = row.angle;
    double u = -1, v = -1;
    analyticShaded(*surface, context, &u, &v);
    EXPECT_NEAR(u, row.stepU, 1e-14);
    EXPECT_NEAR(v, row.stepV, 1e-14);
    // The shared step reads the same values, computed once.
    EXPECT_EQ(surface->maxStepU(false, &context), u);
    EXPECT_EQ(surface->maxStepV(false, &context), v);
  }
}

// Given counts (3, 4) on a full cylinder: u is open (4 lines), v closed (4 lines at quarter
// turns from 0); without given counts a plane draws nothing and the axial kinds only their
// drawing's v count.
TEST(WrAnalyticSurfaces, IsolineCountsAndGridsFollowTheClosedDirections) {
  wrIsolineSettings given{3, 4, 1, 0};
  wrIsolineSettings drawings{6, 6, 0, 0};
  const KvGeExtents2d box(KvGePoint2d(-2, -kAnalyticPi), KvGePoint2d(5, kAnalyticPi));
  const struct {
    int kind;  // index into analyticKinds
    const wrIsolineSettings* settings;
    int32_t countU, countV;
    double uStep, vStep;
  } rows[] = {
      {0, &given, 4, 5, -1, -1},
      {0, &drawings, 0, 0, -1, -1},
      {1, &given, 4, 4, 7.0 / 4, kAnalyticPi / 2},
      {1, &drawings, 0, 6, 0.0, kAnalyticPi / 3},
      {2, &given, 4, 4, 7.0 / 4, kAnalyticPi / 2},
      {2, &drawings, 0, 6, 0.0, kAnalyticPi / 3},
      {3, &given, 4, 4, 7.0 / 4, kAnalyticPi / 2},
      {3, &drawings, 0, 6, 0.0, kAnalyticPi / 3},
      {4, &given, 4, 4, 7.0 / 4, kAnalyticPi / 2},
      {4, &drawings, 0, 6, 0.0, kAnalyticPi / 3},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.kind << " " << int(row.settings->explicitCounts));
    auto kinds = analyticKinds();
    wrSurfaceImpl& s = *kinds[row.kind];
    s.wireMode = 1;
    s.settings = row.settings;
    EXPECT_EQ(s.isolineCountU(row.settings), row.countU);
    EXPECT_EQ(s.isolineCountV(row.settings), row.countV);
    EXPECT_EQ(s.noIsolinesU(row.settings), row.countU == 0);
    if (row.uStep < 0) continue;  // the plane's grid is the shared one
    wrGridLines grid{9, 9, 9, 9};
    EXPECT_EQ(s.isolineGrid(nullptr, &grid, row.settings), row.countU != 0) << "box needed";
    ASSERT_FALSE(s.isolineGrid(&box, &grid, row.settings));
    EXPECT_EQ(grid.uStart, 0.0);
    EXPECT_EQ(grid.vStart, 0.0);
    EXPECT_NEAR(grid.uStep, row.uStep, 1e-15);
    EXPECT_NEAR(grid.vStep, row.vStep, 1e-15);
  }
  // The seam jump is 3 pi / 2 only around a closed turn.
  std::unique_ptr<wrCylinder> full(new wrCylinder(analyticCylinder(3.0)));
  std::unique_ptr<wrCylinder> part(new wrCylinder(analyticCylinder(3.0, 0.0, 2.0)));
  EXPECT_EQ(full->seamJumpV(), 4.71238898038469);
  EXPECT_EQ(part->seamJumpV(), kAnalyticInf);
  EXPECT_EQ(full->seamJumpU(), kAnalyticInf);
}

// Only a closed turn has a seam: 3 pi / 2 around it for every kind with one, none along the
// axis; only the cones have a side that collapses.
TEST(WrAnalyticSurfaces, SeamJumpsAndCollapsedSidesByKind) {
  const struct {
    const char* name;
    std::function<wrSurfaceImpl*()> make;
    double jumpV;
    bool collapses;
  } rows[] = {
      {"plane", [] { return new wrPlane(analyticPlane()); }, kAnalyticInf, false},
      {"cylinder", [] { return new wrCylinder(analyticCylinder(3.0)); }, 4.71238898038469, false},
      {"part cylinder", [] { return new wrCylinder(analyticCylinder(3.0, 0.0, 2.0)); },
       kAnalyticInf, false},
      {"ellip cylinder", [] { return new wrEllipCylinder(analyticEllipCylinder()); },
       4.71238898038469, false},
      {"cone", [] { return new wrCone(analyticCone(true)); }, 4.71238898038469, true},
      {"part cone", [] { return new wrCone(analyticCone(true, 0.0, 2.0)); }, kAnalyticInf, true},
      {"ellip cone", [] { return new wrEllipCone(analyticEllipCone()); }, 4.71238898038469, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<wrSurfaceImpl> surface(row.make());
    EXPECT_EQ(surface->seamJumpU(), kAnalyticInf);
    EXPECT_EQ(surface->seamJumpV(), row.jumpV);
    EXPECT_EQ(surface->isDegenerateSide(15), row.collapses);
  }
}

// Every isoline of every kind lies on its surface: segments, circles, arcs and 16-point
// polylines, each point where the kit surface is at the isoline's parameter.
TEST(WrAnalyticSurfaces, EveryIsolinePointLiesOnItsSurface) {
  kvgi_pipeline_test::Runtime runtime;
  ASSERT_TRUE(runtime.started());
  const wrtest::IsolineCase isolines[] = {
      {true, 0.5, -kAnalyticPi, kAnalyticPi},
      {true, 0.25, -1.0, 2.5},
      {true, 0.75, 0.5, -2.0},
      {false, 1.0, 0.0, 0.9},
      {false, -0.5, 0.9, 0.1},
      {true, 0.1, -kAnalyticPi, kAnalyticPi - 0.5},
  };
  for (size_t kind = 0; kind < 5; ++kind) {
    for (const wrtest::IsolineCase& iso : isolines) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << " u? " << iso.constantU << " "
                                      << iso.fixed << " [" << iso.from << ", " << iso.to << "]");
      auto kinds = analyticKinds();
      wrSurfaceImpl& s = *kinds[kind];
      const auto drawn = wrtest::drawIsolines([&](KvGiWorldDraw* d) {
        if (iso.constantU)
          s.drawIsolineAtU(iso.fixed, iso.from, iso.to, d);
        else
          s.drawIsolineAtV(iso.fixed, iso.from, iso.to, d);
      });
      wrtest::expectIsolineOnSurface(*s.geSurface(), iso, drawn);
    }
  }
}

// Over [-pi, pi] a cylinder's constant-u isoline is one circle about the axis; a hair shorter it
// is the arc through three points, sweeping the range.
TEST(WrAnalyticSurfaces, AWholeTurnIsACircleAndLessIsAnArc) {
  kvgi_pipeline_test::Runtime runtime;
  ASSERT_TRUE(runtime.started());
  wrCylinder cylinder(analyticCylinder(10.0));
  const auto circle = wrtest::drawIsolines(
      [&](KvGiWorldDraw* d) { cylinder.drawIsolineAtU(1.0, -kAnalyticPi, kAnalyticPi, d); });
  ASSERT_EQ(circle.size(), 1u);
  EXPECT_EQ(circle[0].kind, "circle");
  EXPECT_NEAR(circle[0].radius, 10.0, 1e-12);
  EXPECT_NEAR(std::fabs(wrtest::isolineUnit(circle[0].normal).z), 1.0, 1e-12);
  const auto arc = wrtest::drawIsolines(
      [&](KvGiWorldDraw* d) { cylinder.drawIsolineAtU(1.0, -kAnalyticPi, kAnalyticPi - 1e-9, d); });
  ASSERT_EQ(arc.size(), 1u);
  EXPECT_EQ(arc[0].kind, "arc");
  EXPECT_NEAR(std::fabs(arc[0].sweep), 2 * kAnalyticPi - 1e-9, 1e-8);
  EXPECT_NEAR(arc[0].radius, 10.0, 1e-9);
  // At the apex height a cone's isoline collapses: a circle of radius 0, or three equal points.
  wrCone cone(analyticCone(true));
  KvGeParamInterval u, v;
  cone.geSurface()->getEnvelope(u, v);
  const double apexU = cone.isDegenerateSide(wrSurface::kLowerU) ? u.lowerBound : u.upperBound;
  const auto apexCircle = wrtest::drawIsolines(
      [&](KvGiWorldDraw* d) { cone.drawIsolineAtU(apexU, -kAnalyticPi, kAnalyticPi, d); });
  ASSERT_EQ(apexCircle.size(), 1u);
  EXPECT_EQ(apexCircle[0].kind, "circle");
  EXPECT_NEAR(apexCircle[0].radius, 0.0, 1e-9);
  const auto apexArc =
      wrtest::drawIsolines([&](KvGiWorldDraw* d) { cone.drawIsolineAtU(apexU, 0.0, 1.0, d); });
  ASSERT_EQ(apexArc.size(), 1u);
  EXPECT_EQ(apexArc[0].kind, "polyline");
  EXPECT_EQ(apexArc[0].points.size(), 3u);
}

// The apex side is the bound of u the apex inverts to; a cone cut below its apex has none.
TEST(WrAnalyticSurfaces, TheApexSideIsWhereTheApexLies) {
  wrCone apexed(analyticCone(true));
  KvGeParamInterval u, v;
  apexed.geSurface()->getEnvelope(u, v);
  const KvGePoint3d apex = apexed.surface()->apex();
  const bool atLower =
      apex.distanceTo(apexed.geSurface()->evalPoint(KvGePoint2d(u.lowerBound, 0))) < 1e-9;
  const bool atUpper =
      apex.distanceTo(apexed.geSurface()->evalPoint(KvGePoint2d(u.upperBound, 0))) < 1e-9;
  ASSERT_NE(atLower, atUpper) << "the apex closes one side of the range";
  EXPECT_EQ(apexed.isDegenerateSide(wrSurface::kLowerU), atLower);
  EXPECT_EQ(apexed.isDegenerateSide(wrSurface::kUpperU), atUpper);
  EXPECT_FALSE(apexed.isDegenerateSide(wrSurface::kLowerV | wrSurface::kUpperV));
  EXPECT_NE(apexed.degenerateSides, -1);
  wrCone cut(analyticCone(false));
  for (uint32_t mask : {1u, 2u, 4u, 8u, 15u})
    EXPECT_FALSE(cut.isDegenerateSide(mask)) << mask;
  wrCylinder cylinder(analyticCylinder(2.0));
  EXPECT_FALSE(cylinder.isDegenerateSide(15));
}

// The apex loop with a step of pi / 2, drawn upward: -pi, 0.1 step in, the interior steps, 0.1
// step before pi, pi, and the first point again. The other face sense runs the mirror image.
TEST(WrAnalyticSurfaces, TheApexLoopRunsTheTurnAtTheApex) {
  wrDrawContext context;
  context.maxEdgeLength = 0.0;
  context.maxAngle = 90.0;
  const double p = kAnalyticPi;
  const std::vector<double> upward = {-p, -0.95 * p, -p / 2, 0, p / 2, 0.95 * p, p, -p};
  for (uint8_t sense : {0, 1}) {
    SCOPED_TRACE(int(sense));
    wrCone cone(analyticCone(true));
    cone.settings = &context;
    cone.faceSameSense = sense;
    ASSERT_EQ(cone.maxStepV(false, &context), p / 2);
    const KvGePoint3d apex = cone.surface()->apex();
    KvArray<KvGePoint2d> out;
    cone.sampleVertexLoop(apex, &out, &context);
    ASSERT_EQ(out.length(), int32_t(upward.size()));
    // Downward when exactly one holds: the face runs against its surface; the half angle,
    // negated when the axis pointing at the apex agrees with the outward normal, is negative.
    const KvGeCone& g = *cone.surface();
    const bool towardApex = g.axisOfSymmetry().dotProduct(g.apex() - g.baseCenter()) > 0.0;
    const bool negative = towardApex == g.hasOuterNormal() && g.halfAngle() > 0.0;
    const bool down = (sense == 0) != negative;
    const double apexU = cone.geSurface()->parameterOf(apex).x;
    for (int32_t k = 0; k < out.length(); ++k) {
      const double expected = down ? -upward[k] : upward[k];
      EXPECT_NEAR(out[k].y, expected, 1e-12) << k;
      EXPECT_EQ(out[k].x, apexU);
    }
    cone.sampleVertexLoop(apex, nullptr, &context);  // nowhere to write: nothing happens
  }
  // A step of a whole turn: the circular cone tests before its first interior point, the
  // elliptic one always takes it.
  context.maxAngle = 360.0;
  wrCone cone(analyticCone(true));
  wrEllipCone ellip(analyticEllipCone());
  for (wrSurfaceImpl* s :
       {static_cast<wrSurfaceImpl*>(&cone), static_cast<wrSurfaceImpl*>(&ellip)}) {
    s->settings = &context;
    s->faceSameSense = 1;
  }
  ellip.faceSameSense = ellip.surface()->halfAngle() < 0 ? 0 : 1;  // upward
  {
    const KvGeCone& g = *cone.surface();
    const bool negative =
        (g.axisOfSymmetry().dotProduct(g.apex() - g.baseCenter()) > 0.0) == g.hasOuterNormal();
    cone.faceSameSense = negative ? 0 : 1;  // upward
  }
  KvArray<KvGePoint2d> a, b;
  cone.sampleVertexLoop(cone.surface()->apex(), &a, &context);
  KvGePoint3d ellipApex;
  ellip.sampleVertexLoop(ellip.surface()->apexPoint(ellipApex), &b, &context);
  ASSERT_EQ(a.length(), 5);
  ASSERT_EQ(b.length(), 6);
  EXPECT_NEAR(b[2].y, p, 1e-12) << "the first interior point at -pi + 2 pi";
}

// The cone inverts with 1e-10 whatever the caller or the loop asks.
TEST(WrAnalyticSurfaces, TheConeInvertsWithAFixedTolerance) {
  struct Probe : wrCone {
    using wrCone::wrCone;
    KvGePoint2d& paramOfWithTol(KvGePoint2d& out, const KvGePoint3d& point,
                                const KvGeTolerance& tolerance) override {
      handed.push_back(tolerance);
      return wrCone::paramOfWithTol(out, point, tolerance);
    }
    std::vector<KvGeTolerance> handed;
  } cone(analyticCone(false));
  cone.loopTolerance = 1e-8;
  const KvGePoint3d point = cone.geSurface()->evalPoint(KvGePoint2d(0.3, 1.0));
  KvGePoint2d out;
  cone.paramOf(out, point, 0.5);
  ASSERT_EQ(cone.handed.size(), 1u);
  EXPECT_EQ(cone.handed[0].equalPoint, 1e-10);
  EXPECT_EQ(cone.handed[0].equalVector, 1e-10);
  EXPECT_NEAR(cone.geSurface()->evalPoint(out).distanceTo(point), 0.0, 1e-9);
}

// Hostile radii and parameters give finite steps of at least 0 and draw without hanging; an
// apex loop with a zero, negative or infinite step falls back to a fixed step and ends.
TEST(WrAnalyticSurfaces, HostileValuesNeverHang) {
  kvgi_pipeline_test::Runtime runtime;
  ASSERT_TRUE(runtime.started());
  const double nan = std::nan("");
  for (double r : {nan, kAnalyticInf, -kAnalyticInf, 1e300, 0.0, -3.0, 1e-300}) {
    SCOPED_TRACE(r);
    std::unique_ptr<wrCylinder> cylinder;
    try {
      cylinder.reset(new wrCylinder(analyticCylinder(r)));
    } catch (const KvError&) {
      continue;  // the kit refused the radius: nothing to draw
    }
    wrDrawContext context;
    context.maxEdgeLength = 1.0;
    double u = -1, v = -1;
    analyticShaded(*cylinder, context, &u, &v);
    EXPECT_TRUE(std::isfinite(u) && u >= 0.0) << u;
    EXPECT_TRUE(std::isfinite(v) && v >= 0.0) << v;
    // The kit refuses parameters it cannot evaluate with KvError, which skips the face; any
    // other outcome but drawing is a fault.
    for (double a : {nan, kAnalyticInf, 1e300, -1e300}) {
      for (int which = 0; which < 3; ++which) {
        try {
          wrtest::drawIsolines([&](KvGiWorldDraw* d) {
            if (which == 0) cylinder->drawIsolineAtU(a, -kAnalyticPi, kAnalyticPi, d);
            if (which == 1) cylinder->drawIsolineAtU(0.5, -kAnalyticPi, a, d);
            if (which == 2) cylinder->drawIsolineAtV(a, a, 1.0, d);
          });
        } catch (const KvError&) {
        }
      }
    }
  }
  // Steps of 0 (no angle and no length), -infinity (wire mode, drawing's counts, open v) and
  // NaN-producing contexts: the loop takes 0.9 pi / 2 and stays within its cap.
  const double fallback = 0.9 * kAnalyticPi / 2;
  wrDrawContext none;
  none.maxEdgeLength = 0.0;
  none.maxAngle = 0.0;
  wrDrawContext hostile;
  hostile.maxEdgeLength = nan;
  hostile.maxAngle = nan;
  wrIsolineSettings drawings{4, 4, 0, 0};
  struct {
    const void* settings;
    uint8_t wire;
    bool fullTurn;
  } cases[] = {{&none, 0, true}, {&hostile, 0, true}, {&drawings, 1, false}};
  for (const auto& c : cases) {
    // A part of the turn: wire mode with the drawing's counts has no limit (-infinity) on v.
    wrCone cone(c.fullTurn ? analyticCone(true) : analyticCone(true, 0.0, 2.0));
    cone.wireMode = c.wire;
    cone.settings = c.settings;
    KvArray<KvGePoint2d> out;
    const double step = cone.maxStepV(false, c.settings);
    EXPECT_FALSE(std::isfinite(step) && step > 1e-10) << step;
    cone.sampleVertexLoop(cone.surface()->apex(), &out, c.settings);
    ASSERT_GE(out.length(), 5);
    ASSERT_LE(out.length(), 4 + int32_t(2 * kAnalyticPi / fallback) + 2);
    for (int32_t k = 1; k + 1 < out.length(); ++k) {
      EXPECT_LE(std::fabs(out[k].y - out[k - 1].y), fallback + 1e-12) << k;
      EXPECT_TRUE(std::isfinite(out[k].y));
    }
    EXPECT_EQ(out[0], out[out.length() - 1]);
  }
}

}  // namespace wranalytictest
