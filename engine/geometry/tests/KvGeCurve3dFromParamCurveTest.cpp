#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurve2d.h"
#include "KvGeCurve3d.h"
#include "KvGeCurve3dFromParamCurve.h"
#include "KvGeCylinder.h"
#include "KvGeEntityKind.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbSurface.h"
#include "KvGeNurbTestSupport.h"
#include "KvGePlane.h"
#include "KvGeUvBox.h"

namespace kvgecurve3dfromparamcurvetest {

namespace {

using P = KvGePoint3d;
using P2 = KvGePoint2d;
using V = KvGeVector3d;
constexpr double kPi = std::numbers::pi;

using kvgenurbtest::knots;

KvGeNurbSurface wavy() {
  KvArray<P> net;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) net.append(P(i, j, std::sin(i + 2.0 * j)));
  return KvGeNurbSurface(3, 3, 0, 0, 4, 4, net, KvArray<double>(), knots({0, 0, 0, 0, 1, 1, 1, 1}),
                         knots({0, 0, 0, 0, 1, 1, 1, 1}));
}

// The largest distance between the result and the surface at the 2D curve's points over
// [t0, t1]: at the same parameters, or else to the nearest point of the result.
double deviation(const KvGeSurface& surface, const KvGeCurve2d& curve, double t0, double t1,
                 const KvGeCurve3d& result, bool sameParams) {
  double worst = 0.0;
  for (int i = 0; i <= 20; ++i) {
    const double f = i / 20.0;
    const P expected = surface.evalPoint(curve.evalPoint(t0 + (t1 - t0) * f));
    if (sameParams) {
      worst = std::max(worst, expected.distanceTo(result.evalPoint(t0 + (t1 - t0) * f)));
    } else {
      worst = std::max(worst, expected.distanceTo(result.closestPointTo(expected)));
    }
  }
  return worst;
}

TEST(KvGeCurve3dFromParamCurve, IsoCurveUnderAnAxisParallelLine) {
  const KvGeNurbSurface surface = wavy();
  for (const bool backwards : {false, true}) {
    SCOPED_TRACE(backwards);
    const KvGeLineSeg2d segment(backwards ? P2(0.8, 0.4) : P2(0.2, 0.4),
                                backwards ? P2(0.2, 0.4) : P2(0.8, 0.4));
    std::unique_ptr<KvGeCurve3d> out;
    double range[2] = {0, 0};
    ASSERT_TRUE(kvgeCurve3dFromParamCurve(surface, segment, nullptr, nullptr, out, range, 0));
    ASSERT_NE(out, nullptr);
    EXPECT_NE(out->kind(), kSurfaceCurve2dTo3d);
    // The iso-curve runs over the segment's u range, from the segment's start.
    const P start = surface.evalPoint(segment.evalPoint(0.0));
    const P end = surface.evalPoint(segment.evalPoint(1.0));
    EXPECT_NEAR(range[1] - range[0], 0.6, 1e-12);
    EXPECT_LT(out->evalPoint(range[0]).distanceTo(start), 1e-9);
    EXPECT_LT(out->evalPoint(range[1]).distanceTo(end), 1e-9);
    EXPECT_LT(deviation(surface, segment, 0.0, 1.0, *out, false), 1e-9);
  }
  // The same line with the iso stage skipped: the exact composed curve.
  const KvGeLineSeg2d segment(P2(0.2, 0.4), P2(0.8, 0.4));
  std::unique_ptr<KvGeCurve3d> out;
  double range[2];
  ASSERT_TRUE(kvgeCurve3dFromParamCurve(surface, segment, nullptr, nullptr, out, range,
                                        kvgeSkipIso));
  EXPECT_EQ(out->kind(), kSurfaceCurve2dTo3d);
  EXPECT_LT(deviation(surface, segment, 0.0, 1.0, *out, true), 1e-9);
}

// An approximator that remembers it was asked and answers with the chord.
class ChordApproximation : public KvGeParamCurveApproximation {
 public:
  mutable int32_t calls = 0;
  KvGeCurve3d* approximate(const KvGeSurface& surface, const KvGeCurve2d& curve,
                           const KvGeRange& range) const override {
    ++calls;
    return new KvGeLineSeg3d(surface.evalPoint(curve.evalPoint(range.lowerBound)),
                             surface.evalPoint(curve.evalPoint(range.upperBound)));
  }
};

TEST(KvGeCurve3dFromParamCurve, DiagonalLineOnACylinderIsNoIsoCurve) {
  const KvGeCylinder cylinder(2.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0),
                              KvGeParamInterval(0.0, 5.0), 0.0, 2 * kPi);
  const KvGeLineSeg2d diagonal(P2(0.0, 0.0), P2(1.0, 1.0));
  std::unique_ptr<KvGeCurve3d> out;
  double range[2];
  ASSERT_TRUE(kvgeCurve3dFromParamCurve(cylinder, diagonal, nullptr, nullptr, out, range, 0));
  EXPECT_EQ(out->kind(), kSurfaceCurve2dTo3d);
  EXPECT_EQ(range[0], 0.0);
  EXPECT_EQ(range[1], 1.0);
  EXPECT_LT(deviation(cylinder, diagonal, 0.0, 1.0, *out, true), 1e-9);
  const ChordApproximation approximation;
  ASSERT_TRUE(
      kvgeCurve3dFromParamCurve(cylinder, diagonal, nullptr, &approximation, out, range, 0));
  EXPECT_EQ(approximation.calls, 1);
  EXPECT_EQ(out->kind(), kLineSeg3d);
  ASSERT_TRUE(kvgeCurve3dFromParamCurve(cylinder, diagonal, nullptr, &approximation, out, range,
                                        kvgeSkipApproximation));
  EXPECT_EQ(approximation.calls, 1);
  EXPECT_EQ(out->kind(), kSurfaceCurve2dTo3d);
}

TEST(KvGeCurve3dFromParamCurve, InterpolatingApproximationStaysWithinItsTolerance) {
  const KvGeCylinder cylinder(2.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0),
                              KvGeParamInterval(0.0, 5.0), 0.0, 2 * kPi);
  const KvGeLineSeg2d diagonal(P2(0.0, 0.0), P2(3.0, 2.0));
  for (const double tolerance : {1e-4, 1e-8}) {
    const KvGeInterpolatingParamCurveApproximation approximation(tolerance);
    std::unique_ptr<KvGeCurve3d> out;
    double range[2];
    ASSERT_TRUE(
        kvgeCurve3dFromParamCurve(cylinder, diagonal, nullptr, &approximation, out, range, 0));
    ASSERT_EQ(out->kind(), kNurbCurve3d) << tolerance;
    double worst = 0.0;
    for (int32_t i = 0; i <= 2000; ++i) {
      const double t = i / 2000.0;
      const P expected = cylinder.evalPoint(diagonal.evalPoint(t));
      worst = std::max(worst, expected.distanceTo(out->evalPoint(t)));
    }
    EXPECT_LT(worst, tolerance) << tolerance;
  }
}

TEST(KvGeCurve3dFromParamCurve, CircleOnAPlaneKeepsItsRange) {
  const KvGePlane plane(P(1, 2, 3), V(0, 2, 0), V(0, 0, 3));
  const KvGeCircArc2d circle(P2(1, 1), 0.5);
  const KvGeRange part{0.5, 2.0};
  std::unique_ptr<KvGeCurve3d> out;
  double range[2];
  ASSERT_TRUE(kvgeCurve3dFromParamCurve(plane, circle, &part, nullptr, out, range, 0));
  EXPECT_EQ(out->kind(), kCircArc3d);
  EXPECT_EQ(range[0], 0.5);
  EXPECT_EQ(range[1], 2.0);
  KvGeParamInterval interval;
  out->getInterval(interval);
  EXPECT_NEAR(interval.lowerBound, 0.5, 1e-12);
  EXPECT_NEAR(interval.upperBound, 2.0, 1e-12);
  EXPECT_LT(deviation(plane, circle, 0.5, 2.0, *out, true), 1e-9);
}

TEST(KvGeCurve3dFromParamCurve, AllStagesSkippedMakesNothing) {
  const KvGePlane plane;
  const KvGeLineSeg2d segment(P2(0, 0), P2(1, 0));
  std::unique_ptr<KvGeCurve3d> out = std::make_unique<KvGeLineSeg3d>();
  double range[2];
  EXPECT_FALSE(kvgeCurve3dFromParamCurve(plane, segment, nullptr, nullptr, out, range, 15));
  EXPECT_EQ(out, nullptr);
  // An unbounded range is written open.
  const KvGeRange open{-1e100, 1e100};
  EXPECT_FALSE(kvgeCurve3dFromParamCurve(plane, segment, &open, nullptr, out, range, 15));
  EXPECT_EQ(range[0], -1e100);
  EXPECT_EQ(range[1], 1e100);
}

TEST(KvGeCurve3dFromParamCurve, IsoCurveOfConstantUOverTheGivenRange) {
  const KvGeNurbSurface surface = wavy();
  const KvGeLineSeg2d segment(P2(0.3, 0.1), P2(0.3, 0.9));
  const KvGeRange part{0.25, 0.75};
  std::unique_ptr<KvGeCurve3d> out;
  double range[2] = {0, 0};
  ASSERT_TRUE(kvgeCurve3dFromParamCurve(surface, segment, &part, nullptr, out, range, 0));
  EXPECT_NE(out->kind(), kSurfaceCurve2dTo3d);
  // Only the given stretch of the segment: v from 0.3 to 0.7 at u = 0.3.
  EXPECT_NEAR(range[1] - range[0], 0.4, 1e-12);
  EXPECT_LT(out->evalPoint(range[0]).distanceTo(surface.evalPoint(P2(0.3, 0.3))), 1e-9);
  EXPECT_LT(out->evalPoint(range[1]).distanceTo(surface.evalPoint(P2(0.3, 0.7))), 1e-9);
}

TEST(KvGeCurve3dFromParamCurve, FlagsSkipTheirStages) {
  const KvGePlane plane(P(1, 2, 3), V(0, 2, 0), V(0, 0, 3));
  const KvGeCircArc2d circle(P2(1, 1), 0.5);
  struct Case {
    int32_t flags;
    int32_t kind;
  };
  // Skipping the iso stage alone leaves the plane stage; the plane bit skips both.
  const Case cases[] = {{0, kCircArc3d},
                        {kvgeSkipIso, kCircArc3d},
                        {kvgeSkipPlaneAndIso, kSurfaceCurve2dTo3d},
                        {kvgeSkipPlaneAndIso | kvgeSkipApproximation, kSurfaceCurve2dTo3d}};
  for (const Case& c : cases) {
    std::unique_ptr<KvGeCurve3d> out;
    double range[2];
    ASSERT_TRUE(kvgeCurve3dFromParamCurve(plane, circle, nullptr, nullptr, out, range, c.flags))
        << c.flags;
    EXPECT_EQ(out->kind(), c.kind) << c.flags;
  }
}

}  // namespace

}  // namespace kvgecurve3dfromparamcurvetest
