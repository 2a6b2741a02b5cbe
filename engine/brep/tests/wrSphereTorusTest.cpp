// The sphere and torus adapters: poles and the points where a tube meets its axis, isoline counts
// and grids, circles and arcs on the surface, steps (with the reversed torus), the torus vertex
// loop, and hostile radii and steps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "KvError.h"
#include "KvGeAngle.h"
#include "KvGeParamInterval.h"
#include "wrAnalyticSurfaces.h"
#include "wrDrawContext.h"
#include "wrIsolineRecorder.h"

namespace wrspheretorustest {

namespace {

constexpr double kRoundPi = std::numbers::pi;
constexpr double kRoundRoot2 = std::numbers::sqrt2;

KvGeSphere* roundSphere(double r, double uFrom = -kRoundPi / 2, double uTo = kRoundPi / 2) {
  return new KvGeSphere(r, KvGePoint3d(1, 2, 3), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                        uFrom, uTo, -kRoundPi, kRoundPi);
}
KvGeTorus* roundTorus(double major, double minor) {
  return new KvGeTorus(major, minor, KvGePoint3d(0, 0, 1), KvGeVector3d(0, 0, 1),
                       KvGeVector3d(1, 0, 0), -kRoundPi, kRoundPi, -kRoundPi, kRoundPi);
}

void roundShaded(wrSurfaceImpl& s, const wrDrawContext& context, double* u, double* v) {
  s.wireMode = 0;
  s.settings = &context;
  s.computeMaxSteps(u, v);
}

}  // namespace

// A full sphere collapses at both latitude bounds (masks 1 and 4); a zone does not. A torus whose
// tube touches the axis over the whole tube range collapses at both of its u bounds; a ring does
// nowhere.
TEST(WrSphereTorus, CollapsedSidesArePolesAndAxisPoints) {
  wrSphere full(roundSphere(2.0));
  const struct {
    uint32_t mask;
    bool full;
  } rows[] = {{1, true}, {4, true}, {5, true}, {2, false}, {8, false}};
  for (const auto& row : rows)
    EXPECT_EQ(full.isDegenerateSide(row.mask), row.full) << row.mask;
  wrSphere zone(roundSphere(2.0, -kRoundPi / 4, kRoundPi / 4));
  for (uint32_t mask : {1u, 2u, 4u, 8u, 15u})
    EXPECT_FALSE(zone.isDegenerateSide(mask)) << mask;

  wrTorus touching(roundTorus(2.0, 2.0));
  ASSERT_TRUE(touching.surface()->isTubeTouchingAxis());
  EXPECT_TRUE(touching.isDegenerateSide(wrSurface::kLowerU));
  EXPECT_TRUE(touching.isDegenerateSide(wrSurface::kUpperU));
  EXPECT_FALSE(touching.isDegenerateSide(wrSurface::kLowerV | wrSurface::kUpperV));
  wrTorus ring(roundTorus(10.0, 2.0));
  EXPECT_FALSE(ring.isDegenerateSide(15));
  // The tube of an apple torus (0 < R < r) reaches the axis where cos u = -R / r: the sides are
  // degenerate exactly when the kit's u range ends there.
  wrTorus apple(roundTorus(1.0, 2.0));
  double a = 0, b = 0;
  apple.surface()->getAnglesInU(a, b);
  const auto onAxis = [&](double u) {
    const KvGePoint3d p = apple.geSurface()->evalPoint(KvGePoint2d(u, 0.3));
    return std::hypot(p.x, p.y) < 1e-9;
  };
  EXPECT_EQ(apple.isDegenerateSide(wrSurface::kLowerU), onAxis(a));
  EXPECT_EQ(apple.isDegenerateSide(wrSurface::kUpperU), onAxis(b));
}

// The drawing's count 4 gives a sphere 3 latitudes (pi / 4 apart from -pi/2) and 4 longitudes
// (pi / 2 from -pi); given counts (3, 3) give 4 latitudes (u is open: pi / 5) and 3 longitudes.
// A torus takes the drawing's count both ways and divides whole turns from 0.
TEST(WrSphereTorus, IsolineCountsAndGrids) {
  wrIsolineSettings drawings{4, 4, 0, 0};
  wrIsolineSettings given{3, 3, 1, 0};
  wrIsolineSettings ten{10, 10, 0, 0};
  const struct {
    bool sphere;
    const wrIsolineSettings* settings;
    int32_t countU, countV;
    double uStart, uStep, vStart, vStep;
  } rows[] = {
      {true, &drawings, 3, 4, -kRoundPi / 2, kRoundPi / 4, -kRoundPi, kRoundPi / 2},
      {true, &given, 4, 3, -kRoundPi / 2, kRoundPi / 5, -kRoundPi, 2 * kRoundPi / 3},
      {true, &ten, 5, 10, -kRoundPi / 2, kRoundPi / 6, -kRoundPi, kRoundPi / 5},
      {false, &drawings, 4, 4, 0, kRoundPi / 2, 0, kRoundPi / 2},
      {false, &given, 3, 3, 0, 2 * kRoundPi / 3, 0, 2 * kRoundPi / 3},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.sphere << " " << row.settings->countV);
    std::unique_ptr<wrSurfaceImpl> s(row.sphere
                                         ? static_cast<wrSurfaceImpl*>(new wrSphere(roundSphere(1)))
                                         : new wrTorus(roundTorus(10, 2)));
    s->wireMode = 1;
    s->settings = row.settings;
    EXPECT_EQ(s->isolineCountU(row.settings), row.countU);
    EXPECT_EQ(s->isolineCountV(row.settings), row.countV);
    wrGridLines grid{9, 9, 9, 9};
    EXPECT_FALSE(s->isolineGrid(nullptr, &grid, row.settings)) << "no box is needed";
    EXPECT_NEAR(grid.uStart, row.uStart, 1e-15);
    EXPECT_NEAR(grid.uStep, row.uStep, 1e-15);
    EXPECT_NEAR(grid.vStart, row.vStart, 1e-15);
    EXPECT_NEAR(grid.vStep, row.vStep, 1e-15);
  }
  wrSphere sphere(roundSphere(1));
  wrTorus torus(roundTorus(10, 2));
  EXPECT_EQ(sphere.seamJumpU(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(sphere.seamJumpV(), 4.71238898038469);
  EXPECT_EQ(torus.seamJumpU(), 4.71238898038469);
  EXPECT_EQ(torus.seamJumpV(), 4.71238898038469);
}

// The steps from the chord angle of the radius (the tube's and the outer circle's for a torus)
// and the angle step; a torus with its normal reversed steps the same.
TEST(WrSphereTorus, ShadedStepsOfSphereAndTorus) {
  const double angle15 = 15.0 / 180 * kRoundPi;
  const struct {
    bool sphere;
    double major, minor;
    bool flipped;
    double length, angle, stepU, stepV;
  } rows[] = {
      {true, 0, 1, false, 0.1, 15, 2 * std::asin(0.05) / kRoundRoot2,
       2 * std::asin(0.05) / kRoundRoot2},
      {true, 0, 1, false, 3.0, 15, angle15, angle15},
      {false, 10, 2, false, 1.0, 0, 2 * std::asin(0.25) / kRoundRoot2,
       2 * std::asin(1.0 / 24) / kRoundRoot2},
      {false, 10, 2, true, 1.0, 0, 2 * std::asin(0.25) / kRoundRoot2,
       2 * std::asin(1.0 / 24) / kRoundRoot2},
      {false, 10, 2, false, 0.0, 0, 0.0, 0.0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.sphere << " " << row.flipped << " " << row.length);
    std::unique_ptr<wrSurfaceImpl> s(
        row.sphere ? static_cast<wrSurfaceImpl*>(new wrSphere(roundSphere(row.minor)))
                   : new wrTorus(roundTorus(row.major, row.minor)));
    if (row.flipped) {
      s->geSurface()->flipNormal();
      ASSERT_LT(static_cast<wrTorus&>(*s).surface()->minorRadius(), 0.0);
    }
    wrDrawContext context;
    context.maxEdgeLength = row.length;
    context.maxAngle = row.angle;
    double u = -1, v = -1;
    roundShaded(*s, context, &u, &v);
    EXPECT_NEAR(u, row.stepU, 1e-14);
    EXPECT_NEAR(v, row.stepV, 1e-14);
  }
}

// Every isoline point of both kinds lies on the surface at the isoline's parameter; a full
// latitude at a pole draws nothing, and a torus isoline over less than 1e-6 of v neither.
TEST(WrSphereTorus, EveryIsolinePointLiesOnItsSurface) {
  kvgi_pipeline_test::Runtime runtime;
  ASSERT_TRUE(runtime.started());
  const double p = kRoundPi;
  const wrtest::IsolineCase sphereLines[] = {
      {true, 0.4, -p, p},          {true, -0.3, -1.0, 2.0},  {true, 1.2, 2.0, -2.5},
      {false, 0.5, -p / 2, p / 2}, {false, -2.0, -0.5, 1.0},
  };
  const wrtest::IsolineCase torusLines[] = {
      {true, 0.4, -p, p},  {true, -2.0, -1.0, 2.0},  {true, 3.0, 2.5, -0.5},
      {false, 0.5, -p, p}, {false, -2.0, -0.5, 1.0}, {false, 1.0, 2.0, 3.0},
  };
  for (const auto& iso : sphereLines) {
    SCOPED_TRACE(testing::Message() << "sphere " << iso.constantU << " " << iso.fixed);
    wrSphere s(roundSphere(3.0));
    const auto drawn = wrtest::drawIsolines([&](KvGiWorldDraw* d) {
      iso.constantU ? s.drawIsolineAtU(iso.fixed, iso.from, iso.to, d)
                    : s.drawIsolineAtV(iso.fixed, iso.from, iso.to, d);
    });
    wrtest::expectIsolineOnSurface(*s.geSurface(), iso, drawn);
  }
  for (double minor : {2.0, -2.0}) {
    for (const auto& iso : torusLines) {
      SCOPED_TRACE(testing::Message()
                   << "torus " << minor << " " << iso.constantU << " " << iso.fixed);
      wrTorus s(roundTorus(10.0, minor));
      const auto drawn = wrtest::drawIsolines([&](KvGiWorldDraw* d) {
        iso.constantU ? s.drawIsolineAtU(iso.fixed, iso.from, iso.to, d)
                      : s.drawIsolineAtV(iso.fixed, iso.from, iso.to, d);
      });
      wrtest::expectIsolineOnSurface(*s.geSurface(), iso, drawn);
    }
  }
  wrSphere sphere(roundSphere(3.0));
  EXPECT_TRUE(wrtest::drawIsolines([&](KvGiWorldDraw* d) {
                sphere.drawIsolineAtU(p / 2, -p, p, d);
              }).empty());
  wrTorus torus(roundTorus(10.0, 2.0));
  EXPECT_TRUE(wrtest::drawIsolines([&](KvGiWorldDraw* d) {
                torus.drawIsolineAtU(0.5, 1.0, 1.0 + 5e-7, d);
              }).empty());
  EXPECT_EQ(wrtest::drawIsolines([&](KvGiWorldDraw* d) {
              torus.drawIsolineAtU(0.5, 1.0, 1.0 + 2e-6, d);
            }).size(),
            1u);
}

// The shift by whole periods towards a range that the torus uses, on the cases of its rule.
TEST(WrSphereTorus, ShiftIntoPeriodMovesByWholeTurns) {
  const double turn = 2 * kRoundPi;
  const struct {
    double low, high, value, expected;
  } rows[] = {{0, turn, 7.0, 7.0 - turn},
              {0, turn, -1.0, turn - 1.0},
              {0, turn, kRoundPi, kRoundPi},
              {-kRoundPi, kRoundPi, 3 * kRoundPi + 0.5, -kRoundPi + 0.5},
              {-kRoundPi, kRoundPi, -2 * kRoundPi - 0.5, -0.5}};
  for (const auto& row : rows)
    EXPECT_NEAR(kvgeShiftIntoPeriod(row.low, row.high, row.value, turn), row.expected, 1e-12)
        << row.value;
}

// The vertex loop of a point where the tube meets the axis: the whole turn of v at its u, upward
// unless v is reversed, closed by its first point; a step that is no usable number falls back to
// a fixed one and the loop ends.
TEST(WrSphereTorus, TheTorusVertexLoopRunsTheTurn) {
  const double nan = std::nan("");
  const double fallback = 0.9 * kRoundPi / 2;
  const struct {
    double angle;  // maxAngle of the context
    bool reversed;
    double step;
  } rows[] = {{90.0, false, kRoundPi / 2},
              {90.0, true, kRoundPi / 2},
              {0.0, false, fallback},
              {nan, true, fallback},
              {-30.0, false, fallback}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.angle << " " << row.reversed);
    wrTorus torus(roundTorus(2.0, 2.0));
    torus.surface()->setReverseV(row.reversed);
    ASSERT_EQ(torus.surface()->hasReversedV(), row.reversed);
    wrDrawContext context;
    context.maxEdgeLength = 0.0;
    context.maxAngle = row.angle;
    torus.settings = &context;
    const KvGePoint3d axisPoint = torus.geSurface()->evalPoint(KvGePoint2d(kRoundPi, 0.0));
    KvArray<KvGePoint2d> out;
    torus.sampleVertexLoop(axisPoint, &out, &context);
    // -pi (or pi), 0.1 step in, whole steps while short of 0.1 step before the far end, then
    // that point, the far end and the first point again.
    std::vector<double> expected = {-kRoundPi, -kRoundPi + 0.1 * row.step};
    double v = -kRoundPi + row.step;
    do {
      expected.push_back(v);
      v += row.step;
    } while (v < kRoundPi - 0.1 * row.step);
    expected.push_back(kRoundPi - 0.1 * row.step);
    expected.push_back(kRoundPi);
    expected.push_back(-kRoundPi);
    ASSERT_EQ(out.length(), int32_t(expected.size()));
    const double u = torus.geSurface()->parameterOf(axisPoint).x;
    for (int32_t k = 0; k < out.length(); ++k) {
      EXPECT_NEAR(out[k].y, row.reversed ? -expected[k] : expected[k], 1e-12) << k;
      EXPECT_EQ(out[k].x, u);
    }
  }
}

// Hostile radii give steps of at least 0 that are finite; drawing refuses what the kit cannot
// evaluate with KvError only.
TEST(WrSphereTorus, HostileRadiiNeverHang) {
  kvgi_pipeline_test::Runtime runtime;
  ASSERT_TRUE(runtime.started());
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  const double radii[] = {nan, inf, -inf, 1e300, 0.0, -2.0, 1e-300};
  for (double a : radii) {
    for (double b : {2.0, a}) {
      SCOPED_TRACE(testing::Message() << a << " " << b);
      std::vector<std::unique_ptr<wrSurfaceImpl>> kinds;
      try {
        kinds.emplace_back(new wrTorus(roundTorus(a, b)));
      } catch (const KvError&) {
      }
      try {
        kinds.emplace_back(new wrSphere(roundSphere(a)));
      } catch (const KvError&) {
      }
      for (auto& s : kinds) {
        wrDrawContext context;
        context.maxEdgeLength = 1.0;
        double u = -1, v = -1;
        roundShaded(*s, context, &u, &v);
        EXPECT_TRUE(std::isfinite(u) && u >= 0.0) << u;
        EXPECT_TRUE(std::isfinite(v) && v >= 0.0) << v;
        s->isDegenerateSide(15);
        for (double x : {nan, inf, 0.5}) {
          try {
            wrtest::drawIsolines([&](KvGiWorldDraw* d) {
              s->drawIsolineAtU(x, -kRoundPi, kRoundPi, d);
              s->drawIsolineAtV(x, -kRoundPi / 2, x, d);
            });
          } catch (const KvError&) {
          }
        }
      }
    }
  }
}

}  // namespace wrspheretorustest
