// The NURBS and general surface adapters: kept knots and steps, isoline counts, exact
// iso-curves on the surface, the translated copy for inversion far from the origin, side points
// of collapsed sides, and the general surface's poles and seam jumps.
#include "wrNurbSurface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "KvError.h"
#include "KvGeCylinder.h"
#include "KvGeParamInterval.h"
#include "KvGeSphere.h"
#include "wrDrawContext.h"
#include "wrIsolineRecorder.h"

namespace wrnurbsurfacetest {

namespace {

constexpr double kNurbPi = std::numbers::pi;

KvGeKnotSequence nurbKnots(std::vector<double> values) {
  return KvGeKnotSequence(values.data(), int32_t(values.size()), 1e-9);
}

// A non-rational surface of the degrees over the control grid (i along u, j along v).
KvGeNurbSurface* nurbSurface(int32_t degreeU, int32_t degreeV,
                             const std::vector<std::vector<KvGePoint3d>>& grid,
                             const std::vector<double>& knotsU, const std::vector<double>& knotsV) {
  KvArray<KvGePoint3d> points;
  for (const auto& row : grid)
    for (const KvGePoint3d& p : row)
      points.append(p);
  return new KvGeNurbSurface(degreeU, degreeV, 0, 0, int32_t(grid.size()), int32_t(grid[0].size()),
                             points, KvArray<double>(), nurbKnots(knotsU), nurbKnots(knotsV));
}

// A bicubic Bezier patch with a seeded, bumpy control grid offset by origin.
std::vector<std::vector<KvGePoint3d>> nurbBumpyGrid(const KvGePoint3d& origin, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> bump(-1.0, 1.0);
  std::vector<std::vector<KvGePoint3d>> grid(4, std::vector<KvGePoint3d>(4));
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      grid[i][j] = origin + KvGeVector3d(i * 2.0, j * 2.0, bump(random));
  return grid;
}

// The Bezier patch's point by de Casteljau's rule, independent of the kit.
KvGePoint3d nurbBezierPoint(const std::vector<std::vector<KvGePoint3d>>& grid, double u, double v) {
  auto curve = [](std::vector<KvGePoint3d> p, double t) {
    for (size_t level = 1; level < p.size(); ++level)
      for (size_t k = 0; k + level < p.size(); ++k)
        p[k] = p[k] + (p[k + 1] - p[k]) * t;
    return p[0];
  };
  std::vector<KvGePoint3d> column;
  for (const auto& row : grid)
    column.push_back(curve(row, v));
  return curve(column, u);
}

// The distance of q from the patch's line of constant u (or v): a dense scan, then a golden
// search around the best sample.
double nurbDistanceToIsoline(const std::vector<std::vector<KvGePoint3d>>& grid, bool constantU,
                             double fixed, const KvGePoint3d& q) {
  auto at = [&](double t) {
    return (constantU ? nurbBezierPoint(grid, fixed, t) : nurbBezierPoint(grid, t, fixed))
        .distanceTo(q);
  };
  const int n = 400;
  int best = 0;
  for (int k = 1; k <= n; ++k)
    if (at(double(k) / n) < at(double(best) / n)) best = k;
  double a = std::max(0.0, (best - 1.0) / n), b = std::min(1.0, (best + 1.0) / n);
  for (int step = 0; step < 200; ++step) {
    const double m1 = a + (b - a) * 0.382, m2 = a + (b - a) * 0.618;
    if (at(m1) < at(m2))
      b = m2;
    else
      a = m1;
  }
  return at((a + b) / 2);
}

const std::vector<double> kNurbBezierKnots = {0, 0, 0, 0, 1, 1, 1, 1};

}  // namespace

// Spans below the threshold merge into their right neighbour (the last into its left); a span
// of exactly the threshold stays. The results are the rule's, worked by hand.
TEST(WrNurbSurface, KeptKnotsMergeShortSpans) {
  const struct {
    std::vector<double> knots;
    double threshold;
    std::vector<double> kept;
    double span;
  } rows[] = {
      {{0, 0, 0.1, 1, 2, 2}, 0.5, {0, 1, 2}, 1.0},
      {{0, 1, 1.2, 3}, 0.5, {0, 1, 3}, 1.0},
      {{0, 1, 2, 2.1}, 0.5, {0, 1, 2.1}, 1.0},
      {{0, 0.5, 1}, 0.5, {0, 0.5, 1}, 0.5},
      {{0, 0.3, 0.5, 3}, 1.0, {0, 3}, 3.0},
      {{2, 2, 2}, 0.5, {2}, std::numeric_limits<double>::infinity()},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.knots.size() << " " << row.threshold);
    KvArray<double> kept;
    EXPECT_EQ(wrNurbSurface::minKnotSpan(nurbKnots(row.knots), row.threshold, &kept), row.span);
    ASSERT_EQ(kept.length(), int32_t(row.kept.size()));
    for (int32_t k = 0; k < kept.length(); ++k)
      EXPECT_EQ(kept[k], row.kept[k]) << k;
  }
}

// The steps: the whole knot ranges in the view-dependent mode, else the kept knots' smallest
// span (spacings: the distinct knots' range over their count) over the subdivisions + 1.
TEST(WrNurbSurface, StepsFollowTheKnots) {
  // Degree 1, u knots 0 0 0.1 1 2 2 (distinct spacing 2 / 4 = 0.5), v knots 0 0 3 3.
  std::vector<std::vector<KvGePoint3d>> grid;
  for (int i = 0; i < 4; ++i)
    grid.push_back({KvGePoint3d(i, 0, 0), KvGePoint3d(i, 1, 0)});
  const struct {
    uint8_t viewDependent;
    uint16_t subdivisions;
    double stepU, stepV;
  } rows[] = {{1, 0, 2.0, 3.0}, {0, 0, 1.0, 3.0}, {0, 1, 0.5, 1.5}, {0, 3, 0.25, 0.75}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << int(row.viewDependent) << " " << row.subdivisions);
    wrNurbSurface s(nurbSurface(1, 1, grid, {0, 0, 0.1, 1, 2, 2}, {0, 0, 3, 3}));
    wrDrawContext context;
    context.viewDependent = row.viewDependent;
    context.splineSubdivisions = row.subdivisions;
    s.settings = &context;
    EXPECT_NEAR(s.maxStepU(false, &context), row.stepU, 1e-15);
    EXPECT_NEAR(s.maxStepV(false, &context), row.stepV, 1e-15);
    if (!row.viewDependent) {
      EXPECT_NEAR(s.knotSpacingU, 0.5, 1e-15);
      EXPECT_NEAR(s.knotSpacingV, 1.5, 1e-15);
    }
  }
}

// On the standard path the steps also keep each cell within the draw context's edge length
// (over the square root of 2, for the diagonal) and its maximal turn of the normal: measured
// on the patch by de Casteljau's rule, a step moves no farther and turns no more than allowed,
// and somewhere comes close to the tighter of the two limits.
TEST(WrNurbSurface, StandardStepsKeepToTheEdgeLengthAndAngle) {
  const auto grid = nurbBumpyGrid(KvGePoint3d(0, 0, 0), 11);
  const auto normalAt = [&](double u, double v) {
    constexpr double h = 1e-5;
    const KvGeVector3d du = nurbBezierPoint(grid, std::min(1.0, u + h), v) -
                            nurbBezierPoint(grid, std::max(0.0, u - h), v);
    const KvGeVector3d dv = nurbBezierPoint(grid, u, std::min(1.0, v + h)) -
                            nurbBezierPoint(grid, u, std::max(0.0, v - h));
    const KvGeVector3d n = du.cross(dv);
    return n * (1.0 / n.length());
  };
  const struct {
    double length, angle;
  } rows[] = {{0.5, 0.0}, {0.0, 10.0}, {0.5, 10.0}, {2.0, 3.0}, {0.0, 0.0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.length << " " << row.angle);
    wrNurbSurface s(nurbSurface(3, 3, grid, kNurbBezierKnots, kNurbBezierKnots));
    wrDrawContext context;
    context.viewDependent = 0;
    context.splineSubdivisions = 0;
    context.maxEdgeLength = row.length;
    context.maxAngle = row.angle;
    s.settings = &context;
    const double steps[2] = {s.maxStepU(false, &context), s.maxStepV(false, &context)};
    if (row.length == 0.0 && row.angle == 0.0) {
      EXPECT_EQ(steps[0], 1.0) << "the knot span alone";
      EXPECT_EQ(steps[1], 1.0);
      continue;
    }
    const double reach = row.length / std::numbers::sqrt2;
    const double turn = row.angle * std::numbers::pi / 180.0;
    for (int direction = 0; direction < 2; ++direction) {
      const double step = steps[direction];
      ASSERT_GT(step, 0.0);
      ASSERT_LT(step, 1.0);
      double closest = 0.0;
      constexpr int kSamples = 40;
      for (int i = 0; i <= kSamples; ++i) {
        for (int j = 0; j <= kSamples; ++j) {
          const double a = (1.0 - step) * i / kSamples, b = double(j) / kSamples;
          const double u = direction == 0 ? a : b, v = direction == 0 ? b : a;
          const double u2 = direction == 0 ? u + step : u, v2 = direction == 0 ? v : v + step;
          const double moved =
              nurbBezierPoint(grid, u, v).distanceTo(nurbBezierPoint(grid, u2, v2));
          const double turned =
              std::acos(std::clamp(normalAt(u, v).dotProduct(normalAt(u2, v2)), -1.0, 1.0));
          if (row.length > 0.0) {
            EXPECT_LE(moved, reach * 1.02) << u << " " << v;
            closest = std::max(closest, moved / reach);
          }
          if (row.angle > 0.0) {
            EXPECT_LE(turned, turn * 1.05) << u << " " << v;
            closest = std::max(closest, turned / turn);
          }
        }
      }
      EXPECT_GT(closest, 0.5) << "direction " << direction << " is refined further than asked";
    }
  }
}

// Edge lengths and angles that are no usable number, or within 1e-10 of zero, limit nothing;
// tiny ones above that never split a direction into more than 2048 cells.
TEST(WrNurbSurface, HostileLimitsKeepTheStepsBounded) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double length, angle;
    bool limited;
  } rows[] = {{1e-9, 0.0, true},    {-1e-9, 0.0, true}, {0.0, 1e-9, true}, {1e-300, 0.0, false},
              {0.0, 1e-300, false}, {nan, 0.0, false},  {inf, 0.0, false}, {0.0, nan, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.length << " " << row.angle);
    const auto grid = nurbBumpyGrid(KvGePoint3d(), 5);
    wrNurbSurface s(nurbSurface(3, 3, grid, kNurbBezierKnots, kNurbBezierKnots));
    wrDrawContext context;
    context.viewDependent = 0;
    context.splineSubdivisions = 0;
    context.maxEdgeLength = row.length;
    context.maxAngle = row.angle;
    s.settings = &context;
    for (const double step : {s.maxStepU(false, &context), s.maxStepV(false, &context)}) {
      if (row.limited)
        EXPECT_NEAR(step, 1.0 / 2048, 1e-15);
      else
        EXPECT_EQ(step, 1.0) << "the knot span alone";
    }
  }
}

// Without given counts a direction of two control points gets no isolines; given counts on a
// surface open both ways get one more each.
TEST(WrNurbSurface, IsolineCountsFollowControlPointsAndClosure) {
  std::vector<std::vector<KvGePoint3d>> grid;
  for (int i = 0; i < 4; ++i)
    grid.push_back({KvGePoint3d(i, 0, 0), KvGePoint3d(i, 1, 1)});
  wrNurbSurface s(nurbSurface(3, 1, grid, kNurbBezierKnots, {0, 0, 1, 1}));
  s.wireMode = 1;
  wrIsolineSettings drawings{5, 5, 0, 0};
  wrIsolineSettings given{2, 2, 1, 0};
  EXPECT_EQ(s.isolineCountU(&drawings), 5);
  EXPECT_EQ(s.isolineCountV(&drawings), 0);
  EXPECT_EQ(s.isolineCountU(&given), 3);
  EXPECT_EQ(s.isolineCountV(&given), 3);
  EXPECT_EQ(s.seamJumpU(), std::numeric_limits<double>::infinity());
}

// Every point of an iso-curve lies on the patch's line of that parameter, measured against an
// evaluator of the patch written here; an isoline 1e-11 past the last knot is drawn at it, 1e-9
// past it nothing is drawn.
TEST(WrNurbSurface, IsoCurvesLieOnTheSurface) {
  kvgi_pipeline_test::Runtime runtime;
  ASSERT_TRUE(runtime.started());
  for (uint32_t seed : {1u, 2u, 3u}) {
    const auto grid = nurbBumpyGrid(KvGePoint3d(1, -2, 0.5), seed);
    wrNurbSurface s(nurbSurface(3, 3, grid, kNurbBezierKnots, kNurbBezierKnots));
    ASSERT_NEAR(
        s.geSurface()->evalPoint(KvGePoint2d(0.3, 0.7)).distanceTo(nurbBezierPoint(grid, 0.3, 0.7)),
        0.0, 1e-9)
        << "the patch's evaluator agrees with the kit";
    const struct {
      bool constantU;
      double fixed, from, to, drawnAt;
    } rows[] = {{true, 0.25, 0.0, 1.0, 0.25},       {true, 0.6, 0.2, 0.9, 0.6},
                {false, 0.4, 0.1, 0.8, 0.4},        {false, 1.0, 0.0, 1.0, 1.0},
                {true, 1.0 + 1e-11, 0.0, 1.0, 1.0}, {false, -1e-11, 0.3, 0.6, 0.0}};
    for (const auto& row : rows) {
      SCOPED_TRACE(testing::Message() << seed << " " << row.constantU << " " << row.fixed);
      const auto drawn = wrtest::drawIsolines([&](KvGiWorldDraw* d) {
        row.constantU ? s.drawIsolineAtU(row.fixed, row.from, row.to, d)
                      : s.drawIsolineAtV(row.fixed, row.from, row.to, d);
      });
      ASSERT_EQ(drawn.size(), 1u);
      ASSERT_GE(drawn[0].points.size(), 2u);
      for (const KvGePoint3d& q : drawn[0].points)
        EXPECT_LT(nurbDistanceToIsoline(grid, row.constantU, row.drawnAt, q), 1e-9);
      // The ends are the isoline's ends.
      const KvGePoint2d first =
          row.constantU ? KvGePoint2d(row.drawnAt, row.from) : KvGePoint2d(row.from, row.drawnAt);
      EXPECT_NEAR(drawn[0].points.front().distanceTo(nurbBezierPoint(grid, first.x, first.y)), 0.0,
                  1e-9);
    }
    for (double outside : {1.0 + 1e-9, -1e-9, std::nan(""), 5.0}) {
      EXPECT_TRUE(wrtest::drawIsolines([&](KvGiWorldDraw* d) {
                    s.drawIsolineAtU(outside, 0.0, 1.0, d);
                  }).empty())
          << outside;
    }
  }
}

// A surface whose first control point is (2000, 0, 0) is inverted on a copy moved by
// (-2000, 0, 0); at (1000, 0, 0) exactly it is inverted where it is; either way the parameters
// found give the point back. With exact parameters no copy is made.
TEST(WrNurbSurface, FarSurfacesAreInvertedOnAShiftedCopy) {
  const struct {
    double x;
    bool copied;
    uint8_t exact;
  } rows[] = {{2000.0, true, 0}, {1000.0, false, 0}, {-1500.0, true, 0}, {2000.0, false, 1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.x << " " << int(row.exact));
    const auto grid = nurbBumpyGrid(KvGePoint3d(row.x, 0, 0), 7);
    // The grid's first point is the origin given plus its bump in z; move it onto (x, 0, 0).
    auto shifted = grid;
    for (auto& line : shifted)
      for (auto& p : line)
        p = p - KvGeVector3d(0, 0, grid[0][0].z);
    wrNurbSurface s(nurbSurface(3, 3, shifted, kNurbBezierKnots, kNurbBezierKnots));
    wrDrawContext context;
    context.exactParams = row.exact;
    s.settings = &context;
    const KvGePoint3d point = nurbBezierPoint(shifted, 0.35, 0.6);
    KvGePoint2d uv;
    s.paramOfWithTol(uv, point, KvGeTolerance{1e-10, 1e-10});
    EXPECT_EQ(s.shiftedCopyBuilt, !row.exact);
    ASSERT_EQ(s.shiftedCopy != nullptr, row.copied);
    EXPECT_NEAR(uv.x, 0.35, 1e-7);
    EXPECT_NEAR(uv.y, 0.6, 1e-7);
    if (!row.copied) continue;
    EXPECT_EQ(s.shiftOrigin, KvGePoint3d(row.x, 0, 0));
    EXPECT_NEAR(s.shiftedCopy->controlPointAt(0, 0).distanceTo(KvGePoint3d()), 0.0, 1e-12);
    EXPECT_NEAR(
        s.shiftedCopy->controlPointAt(3, 3).distanceTo(shifted[3][3] - KvGeVector3d(row.x, 0, 0)),
        0.0, 1e-12);
  }
}

// A vertex on a collapsed u side stands for its two corners: at the lower side of a face running
// with its surface (vUpper, then vLower), reversed for the other sense; at the upper side the
// other way round.
TEST(WrNurbSurface, AVertexOnACollapsedSideGivesItsCorners) {
  for (bool atLower : {true, false}) {
    std::vector<std::vector<KvGePoint3d>> grid;
    for (int i = 0; i < 3; ++i) {
      std::vector<KvGePoint3d> row;
      for (int j = 0; j < 3; ++j) {
        const bool pole = atLower ? i == 0 : i == 2;
        row.push_back(pole ? KvGePoint3d(0, 0, 5) : KvGePoint3d(i * 2.0, j * 2.0 - 2.0, 0));
      }
      grid.push_back(row);
    }
    for (uint8_t sense : {1, 0}) {
      SCOPED_TRACE(testing::Message() << atLower << " " << int(sense));
      wrNurbSurface s(nurbSurface(2, 2, grid, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 2, 2, 2}));
      s.faceSameSense = sense;
      ASSERT_TRUE(s.isDegenerateSide(atLower ? wrSurface::kLowerU : wrSurface::kUpperU));
      EXPECT_FALSE(s.isDegenerateSide(atLower ? wrSurface::kUpperU : wrSurface::kLowerU));
      EXPECT_FALSE(s.isDegenerateSide(wrSurface::kLowerV | wrSurface::kUpperV));
      KvArray<KvGePoint2d> out;
      s.sampleVertexLoop(KvGePoint3d(0, 0, 5), &out, nullptr);
      ASSERT_EQ(out.length(), 2);
      const double side = atLower ? 0.0 : 1.0;
      const bool upperFirst = (sense == 1) == atLower;
      EXPECT_NEAR(out[0].x, side, 1e-10);
      EXPECT_NEAR(out[1].x, side, 1e-10);
      EXPECT_EQ(out[0].y, upperFirst ? 2.0 : 0.0);
      EXPECT_EQ(out[1].y, upperFirst ? 0.0 : 2.0);
      s.sampleVertexLoop(KvGePoint3d(3, 0, 0), &out, nullptr);
      EXPECT_EQ(out.length(), 2) << "a point on no collapsed side adds nothing";
    }
  }
}

// A general surface: the poles found on its sides (a sphere's latitude bounds, none on a
// cylinder), seam jumps of 0.75 period, counts and whole-envelope steps.
TEST(WrNurbSurface, GeneralSurfacesAnswerFromTheirSides) {
  KvGeSphere sphere(2.0, KvGePoint3d(), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), -kNurbPi / 2,
                    kNurbPi / 2, -kNurbPi, kNurbPi);
  wrUnkGeSurface round(kvgeCopySurface(sphere));
  EXPECT_TRUE(round.isDegenerateSide(wrSurface::kLowerU));
  EXPECT_TRUE(round.isDegenerateSide(wrSurface::kUpperU));
  EXPECT_FALSE(round.isDegenerateSide(wrSurface::kLowerV | wrSurface::kUpperV));
  EXPECT_NEAR(round.seamJumpV(), 1.5 * kNurbPi, 1e-12);
  EXPECT_EQ(round.seamJumpU(), std::numeric_limits<double>::infinity());
  KvGeCylinder cylinder(1.0, KvGePoint3d(), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                        KvGeParamInterval(0.0, 4.0), -kNurbPi, kNurbPi);
  wrUnkGeSurface tube(kvgeCopySurface(cylinder));
  EXPECT_FALSE(tube.isDegenerateSide(15));
  wrDrawContext context;
  tube.settings = &context;
  KvGeParamInterval u, v;
  cylinder.getEnvelope(u, v);
  EXPECT_EQ(tube.maxStepU(false, &context), u.upperBound - u.lowerBound);
  EXPECT_EQ(tube.maxStepV(false, &context), v.upperBound - v.lowerBound);
  wrIsolineSettings drawings{3, 4, 0, 0};
  wrIsolineSettings given{3, 4, 1, 0};
  tube.wireMode = 1;
  EXPECT_EQ(tube.isolineCountU(&drawings), 3);
  EXPECT_EQ(tube.isolineCountV(&drawings), 4);
  EXPECT_EQ(tube.isolineCountU(&given), 4) << "open";
  EXPECT_EQ(tube.isolineCountV(&given), 4) << "closed";
}

// Through a NURBS form the face's own surface is drawn, inverted and handed out, while the
// steps and counts follow the form's knots and control points.
TEST(WrNurbSurface, AnyOtherKindDrawsItsOwnSurface) {
  kvgi_pipeline_test::Runtime runtime;
  ASSERT_TRUE(runtime.started());
  auto* cylinder =
      new KvGeCylinder(1.0, KvGePoint3d(), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                       KvGeParamInterval(0.0, 4.0), -kNurbPi, kNurbPi);
  std::vector<std::vector<KvGePoint3d>> grid;
  for (int i = 0; i < 4; ++i)
    grid.push_back({KvGePoint3d(i, 0, 0), KvGePoint3d(i, 1, 0)});
  wrUnkSurface s(cylinder, nurbSurface(1, 1, grid, {0, 0, 0.1, 1, 2, 2}, {0, 0, 3, 3}));
  EXPECT_EQ(s.geSurface(), cylinder);
  wrDrawContext context;
  s.settings = &context;
  EXPECT_NEAR(s.maxStepU(false, &context), 1.0 / (context.splineSubdivisions + 1), 1e-15);
  const auto drawn =
      wrtest::drawIsolines([&](KvGiWorldDraw* d) { s.drawIsolineAtU(1.0, 0.0, 2.0, d); });
  wrtest::expectIsolineOnSurface(*cylinder, wrtest::IsolineCase{true, 1.0, 0.0, 2.0}, drawn);
  ASSERT_EQ(drawn[0].points.size(), 16u);
  const KvGePoint3d point = cylinder->evalPoint(KvGePoint2d(2.0, 0.5));
  KvGePoint2d uv;
  s.paramOf(uv, point, 0.0);
  EXPECT_NEAR(cylinder->evalPoint(uv).distanceTo(point), 0.0, 1e-9);
  EXPECT_FALSE(s.shiftedCopyBuilt) << "the face's own surface is inverted";
}

// Through a NURBS form the seam jumps, taken while the NURBS part is made, and the control-point
// rule of the counts are the form's; the closed tests of given counts ask the face's surface.
TEST(WrNurbSurface, AnyOtherKindTakesItsSeamsFromTheFormAndItsClosureFromItsSurface) {
  auto* cylinder =
      new KvGeCylinder(1.0, KvGePoint3d(), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                       KvGeParamInterval(0.0, 4.0), -kNurbPi, kNurbPi);
  ASSERT_TRUE(cylinder->isClosedInV());
  std::vector<std::vector<KvGePoint3d>> grid;
  for (int i = 0; i < 4; ++i)
    grid.push_back({KvGePoint3d(i, 0, 0), KvGePoint3d(i, 1, 0)});
  wrUnkSurface s(cylinder, nurbSurface(1, 1, grid, {0, 0, 0.1, 1, 2, 2}, {0, 0, 3, 3}));
  EXPECT_EQ(s.seamJumpU(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(s.seamJumpV(), std::numeric_limits<double>::infinity()) << "the open form's";
  s.wireMode = 1;
  wrIsolineSettings given{3, 4, 1, 0};
  wrIsolineSettings drawings{3, 4, 0, 0};
  EXPECT_EQ(s.isolineCountU(&given), 4) << "the cylinder is open along its axis";
  EXPECT_EQ(s.isolineCountV(&given), 4) << "and closed round it";
  EXPECT_EQ(s.isolineCountU(&drawings), 3);
  EXPECT_EQ(s.isolineCountV(&drawings), 0) << "two control points of the form across";
}

// Hostile knots and control points: the kept-knot walk ends, and steps, isolines and inversion
// either answer (steps finite and at least 0) or refuse with KvError.
TEST(WrNurbSurface, HostileKnotsAndPointsNeverHang) {
  kvgi_pipeline_test::Runtime runtime;
  ASSERT_TRUE(runtime.started());
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> knotRows[] = {{0, nan, 1, 2}, {0, 1, inf},       {-inf, 0, 1},
                                          {nan, nan},     {0, 1e300, 2e300}, {}};
  for (const auto& knots : knotRows) {
    for (double threshold : {0.5, nan, inf, -1.0, 0.0}) {
      KvArray<double> kept;
      const double span = wrNurbSurface::minKnotSpan(nurbKnots(knots), threshold, &kept);
      EXPECT_LE(kept.length(), int32_t(knots.size()));
      EXPECT_FALSE(span < 0.0) << "spans of sorted knots are never negative";
    }
  }
  for (const KvGePoint3d& bad :
       {KvGePoint3d(nan, 0, 0), KvGePoint3d(inf, 0, 0), KvGePoint3d(1e300, -1e300, 1e300)}) {
    SCOPED_TRACE(testing::Message() << bad.x);
    auto grid = nurbBumpyGrid(KvGePoint3d(), 3);
    grid[0][0] = bad;
    std::unique_ptr<wrNurbSurface> s;
    try {
      s.reset(new wrNurbSurface(nurbSurface(3, 3, grid, kNurbBezierKnots, kNurbBezierKnots)));
    } catch (const KvError&) {
      continue;  // the kit refused the definition
    }
    wrDrawContext context;
    s->settings = &context;
    try {
      const double u = s->maxStepU(false, &context), v = s->maxStepV(false, &context);
      EXPECT_TRUE(std::isfinite(u) && u >= 0.0) << u;
      EXPECT_TRUE(std::isfinite(v) && v >= 0.0) << v;
    } catch (const KvError&) {
    }
    try {
      KvGePoint2d uv;
      s->paramOfWithTol(uv, KvGePoint3d(1, 1, 0), KvGeTolerance{1e-10, 1e-10});
      s->paramOfWithTol(uv, bad, KvGeTolerance{1e-10, 1e-10});
    } catch (const KvError&) {
    }
    for (double at : {0.0, 0.5, 1.0}) {
      try {
        wrtest::drawIsolines([&](KvGiWorldDraw* d) {
          s->drawIsolineAtU(at, 0.0, 1.0, d);
          s->drawIsolineAtV(at, 0.0, 1.0, d);
        });
      } catch (const KvError&) {
      }
    }
    s->isDegenerateSide(15);
  }
}

}  // namespace wrnurbsurfacetest
