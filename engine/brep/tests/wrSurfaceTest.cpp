// The shared operations of the renderer's surface adapters: point inversion tolerances, maximal
// steps in wire and shaded mode, the subdivision and isoline grids, isoline drawing and the
// mapping of edge points through parameter curves.
#include "wrSurface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "KvGeCylinder.h"
#include "KvGeExtents2d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGiBaseVectorizer.h"
#include "KvGiPipelineTestSupport.h"
#include "wrDrawContext.h"
#include "wrTestAdapters.h"

namespace wrsurfacetest {

namespace {

constexpr double kSurfacePi = std::numbers::pi;

using PlaneAdapter = wrtest::SharedAdapter<KvGePlane>;
using CylinderAdapter = wrtest::SharedAdapter<KvGeCylinder>;

// A unit cylinder with its whole turn and a height from 0 to 5.
CylinderAdapter* newCylinder() {
  return new CylinderAdapter(new KvGeCylinder(1.0, KvGePoint3d(), KvGeVector3d(0, 0, 1),
                                              KvGeVector3d(1, 0, 0), KvGeParamInterval(0.0, 5.0),
                                              -kSurfacePi, kSurfacePi));
}

}  // namespace

// The loop's tolerance wins, then a positive given one, each negated; otherwise 1e-8.
TEST(WrSurface, InversionTolerancesComeFromTheLoopOrTheCaller) {
  PlaneAdapter plane(new KvGePlane(KvGePoint3d(), KvGeVector3d(0, 0, 1)));
  const struct {
    double loop, given, handed;
  } rows[] = {{1e-8, 0.0, -1e-8}, {1e-8, 0.5, -1e-8}, {0.0, 0.0, 1e-8}, {0.0, 0.25, -0.25},
              {0.0, -3.0, 1e-8}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.loop << " " << row.given);
    plane.loopTolerance = row.loop;
    plane.tolerances.clear();
    KvGePoint2d out;
    plane.paramOf(out, KvGePoint3d(2, 3, 0), row.given);
    ASSERT_EQ(plane.tolerances.size(), 1u);
    EXPECT_EQ(plane.tolerances[0].equalPoint, row.handed);
    EXPECT_EQ(plane.tolerances[0].equalVector, row.handed);
    EXPECT_NEAR(plane.geSurface()->evalPoint(out).distanceTo(KvGePoint3d(2, 3, 0)), 0.0, 1e-9);
  }
}

// In wire mode a closed direction steps 0.9 of the period less the seam jump; with shrink 0.9 of
// that less 1e-9. An open direction steps the range over a given count, or is unlimited for the
// drawing's counts. Shaded mode asks the kind once.
TEST(WrSurface, MaximalStepsFollowTheModeAndAreComputedOnce) {
  std::unique_ptr<CylinderAdapter> cylinder(newCylinder());
  const bool turnIsU = cylinder->geSurface()->isClosedInU();
  ASSERT_NE(turnIsU, cylinder->geSurface()->isClosedInV()) << "one closed direction";
  (turnIsU ? cylinder->jumpU : cylinder->jumpV) = 1.5 * kSurfacePi;
  wrIsolineSettings given{4, 4, 1, 0};
  cylinder->countU = cylinder->countV = 4;
  cylinder->wireMode = 1;
  cylinder->settings = &given;
  const double turnStep = 0.9 * (2 * kSurfacePi - 1.5 * kSurfacePi);
  auto turn = [&](bool shrink) {
    return turnIsU ? cylinder->maxStepU(shrink, &given) : cylinder->maxStepV(shrink, &given);
  };
  auto height = [&](bool shrink) {
    return turnIsU ? cylinder->maxStepV(shrink, &given) : cylinder->maxStepU(shrink, &given);
  };
  EXPECT_NEAR(turn(false), turnStep, 1e-12);
  EXPECT_NEAR(turn(true), 0.9 * turnStep - 1e-9, 1e-12);
  EXPECT_NEAR(height(false), 5.0 / 4, 1e-12);

  std::unique_ptr<CylinderAdapter> drawn(newCylinder());
  wrIsolineSettings drawings{4, 4, 0, 0};
  drawn->wireMode = 1;
  drawn->settings = &drawings;
  (turnIsU ? drawn->jumpU : drawn->jumpV) = 1.5 * kSurfacePi;
  const double open = turnIsU ? drawn->maxStepV(false, &drawings) : drawn->maxStepU(false, &drawings);
  EXPECT_EQ(open, -std::numeric_limits<double>::infinity());

  PlaneAdapter shaded(new KvGePlane(KvGePoint3d(), KvGeVector3d(0, 0, 1)));
  wrDrawContext context;
  shaded.settings = &context;
  shaded.shadedU = 0.5;
  shaded.shadedV = 0.0;
  EXPECT_EQ(shaded.maxStepU(false, &context), 0.5);
  EXPECT_EQ(shaded.maxStepV(true, &context), 0.0) << "no limit stays no limit";
  EXPECT_NEAR(shaded.maxStepU(true, &context), 0.45 - 1e-9, 1e-15);
  EXPECT_EQ(shaded.shadedComputations, 1);
}

// The widened box divides into whole cells none wider than the maximal step by more than 1e-8.
TEST(WrSurface, TheSubdivisionGridDividesTheWidenedBoxIntoWholeCells) {
  PlaneAdapter plane(new KvGePlane(KvGePoint3d(), KvGeVector3d(0, 0, 1)));
  wrDrawContext context;
  plane.settings = &context;
  wrGridLines grid;
  EXPECT_TRUE(plane.subdivisionGrid(nullptr, &grid, &context)) << "a box is needed";
  const struct {
    double width, height, stepU, stepV, gridU, gridV;
  } rows[] = {
      {1.0, 2.0, 0.3, 0.0, 1.000000002 / 4, 2.000000002},
      {1.0, 1.0, 0.5, 0.25, 1.000000002 / 2, 1.000000002 / 4},
      // A step above the width keeps its value: one cell.
      {3.0, 1.0, 5.0, 1e-11, 5.0, 1.000000002},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.width << " " << row.stepU);
    PlaneAdapter fresh(new KvGePlane(KvGePoint3d(), KvGeVector3d(0, 0, 1)));
    fresh.settings = &context;
    fresh.shadedU = row.stepU;
    fresh.shadedV = row.stepV;
    const KvGeExtents2d box(KvGePoint2d(-1, 2), KvGePoint2d(-1 + row.width, 2 + row.height));
    ASSERT_FALSE(fresh.subdivisionGrid(&box, &grid, &context));
    EXPECT_EQ(grid.uStart, -1 - 1e-9);
    EXPECT_EQ(grid.vStart, 2 - 1e-9);
    EXPECT_NEAR(grid.uStep, row.gridU, 1e-15);
    EXPECT_NEAR(grid.vStep, row.gridV, 1e-15);
    EXPECT_LE(grid.uStep, row.stepU + 1e-8);
  }
}

TEST(WrSurface, TheSharedIsolineGridDividesTheBoxByTheCounts) {
  PlaneAdapter plane(new KvGePlane(KvGePoint3d(), KvGeVector3d(0, 0, 1)));
  plane.countU = 4;
  plane.countV = 0;
  wrGridLines grid{9, 9, 9, 9};
  EXPECT_TRUE(plane.isolineGrid(nullptr, &grid, nullptr));
  const KvGeExtents2d box(KvGePoint2d(1, 2), KvGePoint2d(3, 7));
  ASSERT_FALSE(plane.isolineGrid(&box, &grid, nullptr));
  EXPECT_EQ(grid.uStart, 1.0);
  EXPECT_EQ(grid.uStep, 0.5);
  EXPECT_EQ(grid.vStart, 0.0);
  EXPECT_EQ(grid.vStep, 0.0);
  plane.countU = 0;
  grid = {9, 9, 9, 9};
  EXPECT_FALSE(plane.isolineGrid(nullptr, &grid, nullptr)) << "no counts: nothing is needed";
  EXPECT_EQ(grid.uStep, 0.0);
  EXPECT_EQ(grid.vStart, 0.0);
}

// One polyline of 16 surface points at equal steps, either way.
TEST(WrSurface, AnIsolineIsSixteenSurfacePoints) {
  kvgi_pipeline_test::Runtime runtime;
  ASSERT_TRUE(runtime.started());
  std::unique_ptr<CylinderAdapter> cylinder(newCylinder());
  KvGiBaseVectorizer v;
  kvgi_pipeline_test::Sink sink;
  v.outputFace().attachDestination(sink);
  v.beginDrawing();
  cylinder->drawIsolineAtV(0.5, 0.0, 1.0, &v.worldDraw());
  cylinder->drawIsolineAtU(-1.0, 2.0, 3.5, &v.worldDraw());
  v.endDrawing();
  ASSERT_EQ(sink.out.size(), 2u);
  for (int which = 0; which < 2; ++which) {
    ASSERT_EQ(sink.out[which].points.size(), 16u);
    for (int k = 0; k < 16; ++k) {
      const KvGePoint2d uv = which == 0 ? KvGePoint2d(k / 15.0, 0.5)
                                        : KvGePoint2d(-1.0, 2.0 + 1.5 * k / 15.0);
      EXPECT_NEAR(sink.out[which].points[k].distanceTo(cylinder->geSurface()->evalPoint(uv)),
                  0.0, 1e-12)
          << which << " " << k;
    }
  }
}

// Through a parameter curve: a coordinate within 1e-10 of a bound goes onto it, and a closed
// direction wraps into its range in one step however far out; non-finite values stay as they are.
TEST(WrSurface, EdgePointsThroughParameterCurvesSnapAndWrap) {
  std::unique_ptr<CylinderAdapter> cylinder(newCylinder());
  const KvGeSurface& surface = *cylinder->geSurface();
  const bool turnIsU = surface.isClosedInU();
  KvGeParamInterval u, v;
  surface.getEnvelope(u, v);
  const KvGeParamInterval& turn = turnIsU ? u : v;
  const KvGeParamInterval& along = turnIsU ? v : u;
  auto at = [&](double t, double a) { return turnIsU ? KvGePoint2d(t, a) : KvGePoint2d(a, t); };
  auto turnOf = [&](const KvGePoint2d& p) { return turnIsU ? p.x : p.y; };
  auto alongOf = [&](const KvGePoint2d& p) { return turnIsU ? p.y : p.x; };
  const double period = turn.upperBound - turn.lowerBound;
  const struct {
    double turnIn, alongIn, turnOut, alongOut;
  } rows[] = {
      {turn.lowerBound - 0.1, 1.0, turn.upperBound - 0.1, 1.0},
      {turn.upperBound + 0.1, 1.0, turn.lowerBound + 0.1, 1.0},
      {turn.lowerBound - 7 * period - 0.3, 2.0, turn.upperBound - 0.3, 2.0},
      {turn.lowerBound + 5e-11, along.upperBound - 5e-11, turn.lowerBound, along.upperBound},
      {0.5, along.upperBound + 0.5, 0.5, along.upperBound + 0.5},
      {1e300, 1.0, std::nan(""), 1.0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.turnIn << " " << row.alongIn);
    const KvGePoint2d p = at(row.turnIn, row.alongIn);
    KvGeLineSeg2d curve(p, KvGePoint2d(p.x + 1, p.y + 1));
    KvGePoint2d out;
    cylinder->edgePointParam(out, &curve, 0.0, KvGePoint3d(), 0.0);
    if (std::isnan(row.turnOut)) {
      EXPECT_TRUE(std::isfinite(turnOf(out)) ? turnOf(out) >= turn.lowerBound - 1e-6 : true);
    } else {
      EXPECT_NEAR(turnOf(out), row.turnOut, 1e-9);
    }
    EXPECT_NEAR(alongOf(out), row.alongOut, 1e-12);
  }
  KvGePoint2d out;
  const KvGeLineSeg2d infinite(at(std::numeric_limits<double>::infinity(), 1.0), at(0, 0));
  cylinder->edgePointParam(out, &infinite, 0.0, KvGePoint3d(), 0.0);
  EXPECT_FALSE(std::isfinite(turnOf(out))) << "not wrapped";
}

TEST(WrSurface, TheExactParameterFlagIsThatOfTheSettingsInForce) {
  PlaneAdapter plane(new KvGePlane(KvGePoint3d(), KvGeVector3d(0, 0, 1)));
  EXPECT_FALSE(plane.exactParamsFlag());
  wrIsolineSettings wire{1, 1, 0, 1};
  wrDrawContext context;
  plane.wireMode = 1;
  plane.settings = &wire;
  EXPECT_TRUE(plane.exactParamsFlag());
  plane.wireMode = 0;
  plane.settings = &context;
  EXPECT_FALSE(plane.exactParamsFlag());
  context.exactParams = 1;
  EXPECT_TRUE(plane.exactParamsFlag());
}

}  // namespace wrsurfacetest
