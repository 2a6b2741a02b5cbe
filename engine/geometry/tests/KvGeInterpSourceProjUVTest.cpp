#include <gtest/gtest.h>

#include <cmath>

#include "KvArray.h"
#include "KvGeCylinder.h"
#include "KvGeHermiteCurveInterpolation.h"
#include "KvGeInterpSourceProjUV.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeParamInterval.h"
#include "KvGePlane.h"
#include "KvGePoint2d.h"
#include "KvGeTolerance.h"

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
using Sample = KvGeInterpSourceCurve_ProjUV::Sample;

constexpr double kProjUvPi = 3.14159265358979323846;

// The plane z = h with u along x and v along y.
KvGePlane flatAt(double h) { return KvGePlane(P(0, 0, h), V(1, 0, 0), V(0, 1, 0)); }

Sample freshSample(double t) {
  Sample s{};
  s.parameter = t;
  s.needsEvaluation = true;
  s.previousParameter = -1e100;
  return s;
}

TEST(KvGeInterpSourceProjUV, ALineOnAPlaneIsFollowedExactlyWhenParametrized) {
  const KvGePlane plane = flatAt(0.0);
  const KvGeLineSeg3d line(P(1, 2, 0), P(4, 6, 0));
  KvGeInterpSourceCurve_ProjUV source(line, KvGeParamInterval(0.0, 1.0), plane, KvGeTolerance(),
                                      true, false);
  for (double t : {0.0, 0.3, 0.7, 1.0}) {
    SCOPED_TRACE(t);
    Sample s = freshSample(t);
    ASSERT_EQ(source.evaluateSample(s, nullptr, nullptr, nullptr), 0);
    EXPECT_NEAR(s.values[0], 1 + 3 * t, 1e-12);
    EXPECT_NEAR(s.values[1], 2 + 4 * t, 1e-12);
    EXPECT_EQ(s.values[2], 0.0);
    EXPECT_NEAR(s.derivatives[0], 3.0, 1e-12);
    EXPECT_NEAR(s.derivatives[1], 4.0, 1e-12);
    EXPECT_EQ(s.derivatives[2], 0.0);
    EXPECT_FALSE(s.needsEvaluation);
    EXPECT_TRUE(s.justEvaluated);
    EXPECT_LT(source.residual(t, KvGePoint2d(s.values[0], s.values[1])), 1.0);
  }
}

// A curve 1.0 above the plane: its image is its orthogonal projection, whose residual counts
// only the offset in the tangent plane; held point for point, the curve leaves the surface.
TEST(KvGeInterpSourceProjUV, ACurveAboveAPlaneProjectsOrthogonallyOrLeavesTheSurface) {
  const KvGePlane plane = flatAt(0.0);
  const KvGeLineSeg3d line(P(1, 2, 1), P(4, 6, 1));
  KvGeInterpSourceCurve_ProjUV nearest(line, KvGeParamInterval(0.0, 1.0), plane, KvGeTolerance(),
                                       false, false);
  KvGeInterpSourceCurve_ProjUV held(line, KvGeParamInterval(0.0, 1.0), plane, KvGeTolerance(),
                                    true, false);
  for (double t : {0.0, 0.5, 1.0}) {
    SCOPED_TRACE(t);
    Sample s = freshSample(t);
    ASSERT_EQ(nearest.evaluateSample(s, nullptr, nullptr, nullptr), 0);
    EXPECT_NEAR(s.values[0], 1 + 3 * t, 1e-12);
    EXPECT_NEAR(s.values[1], 2 + 4 * t, 1e-12);
    const KvGePoint2d uv(s.values[0], s.values[1]);
    EXPECT_LT(nearest.residual(t, uv), 1.0);
    // Held, the same pair is 1.0 away: 1e10 point tolerances.
    EXPECT_NEAR(held.residual(t, uv), 1e10, 1.0);
    Sample h = freshSample(t);
    EXPECT_EQ(held.evaluateSample(h, nullptr, nullptr, nullptr), 1);
  }
}

// The square [0, 10]^2 of z = 0 as a bilinear patch: its range is bounded. Within 10 % of an
// open side the residual is the whole distance, since the nearest point may be on the side; and
// inside the curve a foot held at a side does not move across it.
TEST(KvGeInterpSourceProjUV, NearAnOpenSideTheWholeDistanceCountsAndTheFootStaysOnTheSide) {
  KvArray<P> net;
  for (const P& p : {P(0, 0, 0), P(0, 10, 0), P(10, 0, 0), P(10, 10, 0)})
    net.append(p);
  KvArray<double> k;
  for (double d : {0.0, 0.0, 1.0, 1.0})
    k.append(d);
  const KvGeKnotSequence knots(k, 1e-9);
  const KvGeNurbSurface square(1, 1, 0, 0, 2, 2, net, KvArray<double>(), knots, knots);
  // From (-2, 2, 1) to (2, 6, 1): x = -2 + 4t, y = 2 + 4t, one above the square.
  const KvGeLineSeg3d line(P(-2, 2, 1), P(2, 6, 1));
  KvGeInterpSourceCurve_ProjUV source(line, KvGeParamInterval(0.0, 1.0), square, KvGeTolerance(),
                                      false, false);
  struct Case {
    double t;
    KvGePoint2d uv;
    double residual;
  };
  // The square's parameters are tenths of x and y.
  const Case cases[] = {
      {0.75, KvGePoint2d(0.1, 0.5), 0.0},    // 10 %: the tangential part only
      {0.7, KvGePoint2d(0.08, 0.48), 1e10},  // 8 % across u: the whole distance
      {0.75, KvGePoint2d(0.1, 0.95), std::hypot(4.5, 1.0) * 1e10},  // 95 % across v
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_NEAR(source.residual(c.t, c.uv), c.residual, 1e-6 * std::fmax(1.0, c.residual));
  }
  // At t = 0.25 the curve is beyond the side u = 0: the foot is on it and its u stays.
  Sample s = freshSample(0.25);
  ASSERT_EQ(source.evaluateSample(s, nullptr, nullptr, nullptr), 0);
  EXPECT_NEAR(s.values[0], 0.0, 1e-12);
  EXPECT_NEAR(s.values[1], 0.3, 1e-12);
  EXPECT_EQ(s.derivatives[0], 0.0);
  EXPECT_NEAR(s.derivatives[1], 0.4, 1e-12);
}

TEST(KvGeInterpSourceProjUV, ReversedTheSampleAtTIsTheCurvePointAtLowerPlusUpperMinusT) {
  const KvGePlane plane = flatAt(0.0);
  const KvGeLineSeg3d line(P(1, 2, 0), P(4, 6, 0));
  KvGeInterpSourceCurve_ProjUV source(line, KvGeParamInterval(0.0, 1.0), plane, KvGeTolerance(),
                                      true, true);
  for (double t : {0.0, 0.3, 1.0}) {
    SCOPED_TRACE(t);
    Sample s = freshSample(t);
    ASSERT_EQ(source.evaluateSample(s, nullptr, nullptr, nullptr), 0);
    EXPECT_NEAR(s.values[0], 1 + 3 * (1 - t), 1e-12);
    EXPECT_NEAR(s.values[1], 2 + 4 * (1 - t), 1e-12);
    EXPECT_NEAR(s.derivatives[0], -3.0, 1e-12);
    EXPECT_NEAR(s.derivatives[1], -4.0, 1e-12);
  }
}

// A record already evaluated with the same previous sample (or any record of a parametrised
// image) is kept; at the upper end a prediction that lands on the curve is taken as it stands.
TEST(KvGeInterpSourceProjUV, KeptRecordsAndPredictionsThatLandAtTheEndAreNotEvaluatedAgain) {
  const KvGePlane plane = flatAt(0.0);
  const KvGeLineSeg3d line(P(1, 2, 0), P(4, 6, 0));
  struct Case {
    const char* name;
    bool parametrize, samePrevious;
    double t;
    bool kept;
  };
  const Case cases[] = {{"same previous", false, true, 0.5, true},
                        {"parametrized", true, false, 0.5, true},
                        {"another previous", false, false, 0.5, false},
                        {"at the upper end", false, true, 1.0, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    KvGeInterpSourceCurve_ProjUV source(line, KvGeParamInterval(0.0, 1.0), plane,
                                        KvGeTolerance(), k.parametrize, false);
    Sample s = freshSample(k.t);
    s.needsEvaluation = false;
    s.samePrevious = k.samePrevious;
    s.values[0] = 9.0;
    ASSERT_EQ(source.evaluateSample(s, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(s.values[0] == 9.0, k.kept);
  }
  KvGeInterpSourceCurve_ProjUV source(line, KvGeParamInterval(0.0, 1.0), plane, KvGeTolerance(),
                                      false, false);
  Sample end = freshSample(1.0);
  // Within the tolerance of (4, 6), with rates of its own: taken, rates and all.
  const double landing[6] = {4.0 + 5e-11, 6.0, 0.0, 7.0, 8.0, 0.0};
  ASSERT_EQ(source.evaluateSample(end, landing, nullptr, nullptr), 0);
  EXPECT_EQ(end.values[0], 4.0 + 5e-11);
  EXPECT_EQ(end.derivatives[0], 7.0);
  EXPECT_EQ(end.derivatives[1], 8.0);
  // Off the curve: evaluated.
  Sample off = freshSample(1.0);
  const double missing[6] = {4.5, 6.0, 0.0, 7.0, 8.0, 0.0};
  ASSERT_EQ(source.evaluateSample(off, missing, nullptr, nullptr), 0);
  EXPECT_NEAR(off.values[0], 4.0, 1e-12);
  EXPECT_NEAR(off.derivatives[0], 3.0, 1e-12);
}

TEST(KvGeInterpSourceProjUV, IntervalAndComponentRangesComeFromTheCurveAndTheSurface) {
  const KvGeCylinder cylinder(1.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0),
                              KvGeParamInterval(-5.0, 5.0), -kProjUvPi, kProjUvPi);
  const KvGeLineSeg3d line(P(1, 0, -1), P(1, 0, 1));
  KvGeParamInterval uRange, vRange;
  cylinder.getEnvelope(uRange, vRange);
  KvGeInterpSourceCurve_ProjUV source(line, KvGeParamInterval(0.25, 0.75), cylinder,
                                      KvGeTolerance(), false, false);
  KvGeParamInterval interval;
  source.getInterval(interval);
  EXPECT_TRUE(interval.isBounded());
  EXPECT_EQ(interval.lowerBound, 0.25);
  EXPECT_EQ(interval.upperBound, 0.75);
  EXPECT_EQ(interval.tolerance, 1e-12);
  // An interval without bounds stays without them.
  KvGeInterpSourceCurve_ProjUV open(line, KvGeParamInterval(), cylinder, KvGeTolerance(), false,
                                    false);
  open.getInterval(interval);
  EXPECT_FALSE(interval.boundedBelow);
  EXPECT_FALSE(interval.boundedAbove);
  struct Case {
    int32_t component;
    const KvGeParamInterval* range;  // null: unbounded
    bool periodic;
  };
  const Case cases[] = {{0, &uRange, cylinder.isClosedInU()},
                        {1, &vRange, cylinder.isClosedInV()},
                        {2, nullptr, false}};
  ASSERT_NE(cylinder.isClosedInU(), cylinder.isClosedInV());
  for (const Case& k : cases) {
    SCOPED_TRACE(k.component);
    KvGeParamInterval range(0.0, 1.0);
    bool periodic = !k.periodic;
    source.getComponentPeriod(k.component, range, periodic);
    EXPECT_EQ(periodic, k.periodic);
    if (k.range) {
      EXPECT_EQ(range.lowerBound, k.range->lowerBound);
      EXPECT_EQ(range.upperBound, k.range->upperBound);
    } else {
      EXPECT_FALSE(range.boundedBelow);
      EXPECT_FALSE(range.boundedAbove);
    }
  }
}

// On a closed direction a prediction a whole period away from the evaluated parameter is
// measured from its copy next to it.
TEST(KvGeInterpSourceProjUV, APredictionAPeriodAwayOnAClosedDirectionCountsAsNear) {
  const KvGeCylinder cylinder(1.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0),
                              KvGeParamInterval(-5.0, 5.0), -kProjUvPi, kProjUvPi);
  const KvGeLineSeg3d line(P(0, 1, -1), P(0, 1, 1));
  KvGeInterpSourceCurve_ProjUV source(line, KvGeParamInterval(0.0, 1.0), cylinder,
                                      KvGeTolerance(), false, false);
  Sample s = freshSample(0.5);
  ASSERT_EQ(source.evaluateSample(s, nullptr, nullptr, nullptr), 0);
  const bool closedU = cylinder.isClosedInU();
  KvGeParamInterval uRange, vRange;
  cylinder.getEnvelope(uRange, vRange);
  const double period =
      closedU ? uRange.upperBound - uRange.lowerBound : vRange.upperBound - vRange.lowerBound;
  // 2e-9 off along the closed direction (radius 1): 20 point tolerances.
  double prediction[6] = {s.values[0], s.values[1], 0, 0, 0, 0};
  prediction[closedU ? 0 : 1] += period + 2e-9;
  double error = -1.0;
  ASSERT_EQ(source.estimateSampleError(s, error, prediction, nullptr, nullptr), 0);
  EXPECT_NEAR(error, 20.0, 1e-3);
}

}  // namespace
