#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "KvArray.h"
#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeExtents3d.h"
#include "KvGeLine3d.h"
#include "KvGeParamInterval.h"
#include "KvGePoint2d.h"
#include "KvGePoint3d.h"
#include "KvGeTolerance.h"
#include "KvGeVector3d.h"

// The public curve methods under the names callers use: sampling, output-reference evaluation,
// extents and the 2D area, checked on circles whose points and areas are known in closed form.
namespace kvgecurvepublicformstest {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kRadius = 2.0;

KvGeCircArc3d circleAroundOrigin() {
  return KvGeCircArc3d(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), kRadius);
}

// Every sample lies on the circle, and every chord's sagitta r(1 - cos(dθ/2)) stays within eps.
void expectOnCircleWithinChords(const KvArray<KvGePoint3d>& points, double eps) {
  for (int32_t i = 0; i < points.length(); ++i) {
    EXPECT_NEAR(std::hypot(points[i].x, points[i].y), kRadius, 1e-9);
    EXPECT_NEAR(points[i].z, 0.0, 1e-12);
    if (i == 0) continue;
    const double chord = points[i].distanceTo(points[i - 1]);
    const double halfAngle = std::asin(std::min(1.0, chord / (2 * kRadius)));
    EXPECT_LE(kRadius * (1 - std::cos(halfAngle)), eps * 1.0001);
  }
}

}  // namespace

TEST(KvGeCurvePublicForms, SamplingFormsOfTheCurveClass) {
  const KvGeCircArc3d circle = circleAroundOrigin();
  const KvGePoint3d marker(99, 99, 99);
  struct Case {
    const char* form;
    double from, to;  // the parameters the samples must start and end at
  };
  const Case cases[] = {{"samplePointsOver own", 0.0, 2 * kPi},
                        {"samplePointsOver range", kPi / 2, kPi},
                        {"samplePointsBetween", kPi / 4, 3 * kPi / 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    KvArray<KvGePoint3d> points;
    KvArray<double> params;
    points.append(marker);
    params.append(-1.0);
    const KvGeParamInterval range(c.from, c.to);
    if (std::string(c.form) == "samplePointsOver own")
      circle.samplePointsOver(nullptr, 1e-3, points, &params);
    else if (std::string(c.form) == "samplePointsOver range")
      circle.samplePointsOver(&range, 1e-3, points, &params);
    else
      circle.samplePointsBetween(c.from, c.to, 1e-3, points, &params);
    ASSERT_GT(points.length(), 3);
    ASSERT_EQ(params.length(), points.length());
    // The marker is gone: these forms start afresh.
    EXPECT_NEAR(params.first(), c.from, 1e-12);
    EXPECT_NEAR(params.last(), c.to, 1e-12);
    for (int32_t i = 0; i < points.length(); ++i) {
      EXPECT_NEAR(points[i].x, kRadius * std::cos(params[i]), 1e-9);
      EXPECT_NEAR(points[i].y, kRadius * std::sin(params[i]), 1e-9);
    }
    expectOnCircleWithinChords(points, 1e-3);
  }
  // A range open on one side gives no samples.
  KvArray<KvGePoint3d> none;
  none.append(marker);
  const KvGeParamInterval openAbove(true, 0.0);
  KvGeLine3d(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0)).samplePointsOver(&openAbove, 1e-3, none);
  EXPECT_EQ(none.length(), 0);
}

TEST(KvGeCurvePublicForms, UniformSamplesClearOrAppend) {
  const KvGeCircArc3d arc(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          kRadius, 0.0, kPi);
  const KvGePoint3d marker(99, 99, 99);
  KvArray<KvGePoint3d> cleared;
  cleared.append(marker);
  arc.samplePoints(5, cleared);
  ASSERT_EQ(cleared.length(), 5);
  KvArray<KvGePoint3d> appended;
  KvArray<double> params;
  appended.append(marker);
  arc.sampleUniform(5, appended, &params);
  ASSERT_EQ(appended.length(), 6);
  EXPECT_EQ(appended[0].x, marker.x);
  ASSERT_EQ(params.length(), 5);
  // Five even steps over the half circle: angles 0, π/4, π/2, 3π/4, π.
  for (int32_t i = 0; i < 5; ++i) {
    const double angle = kPi * i / 4;
    EXPECT_NEAR(cleared[i].x, kRadius * std::cos(angle), 1e-9);
    EXPECT_NEAR(cleared[i].y, kRadius * std::sin(angle), 1e-9);
    EXPECT_NEAR(appended[i + 1].distanceTo(cleared[i]), 0.0, 1e-12);
    EXPECT_NEAR(params[i], angle, 1e-12);
  }
}

TEST(KvGeCurvePublicForms, OutputReferenceEvaluationAndExtents) {
  const KvGeCircArc3d circle = circleAroundOrigin();
  struct Case {
    double angle;
  };
  for (const Case c : {Case{0.0}, Case{kPi / 3}, Case{5 * kPi / 4}}) {
    KvGePoint3d point(7, 7, 7);
    KvArray<KvGeVector3d> derivatives;
    KvGePoint3d& result = circle.evaluate(point, c.angle, 1, derivatives);
    EXPECT_EQ(&result, &point);
    EXPECT_NEAR(point.x, kRadius * std::cos(c.angle), 1e-12);
    EXPECT_NEAR(point.y, kRadius * std::sin(c.angle), 1e-12);
    ASSERT_GE(derivatives.length(), 1);
    EXPECT_NEAR(derivatives[0].x, -kRadius * std::sin(c.angle), 1e-9);
    EXPECT_NEAR(derivatives[0].y, kRadius * std::cos(c.angle), 1e-9);
  }
  // The quarter from 0 to π/2 spans [0, r] on both axes.
  const KvGeParamInterval quarter(0.0, kPi / 2);
  KvGeExtents3d extents;
  KvGeExtents3d& filled = circle.calcExtents(extents, &quarter);
  EXPECT_EQ(&filled, &extents);
  EXPECT_NEAR(extents.minPoint.x, 0.0, 1e-6);
  EXPECT_NEAR(extents.minPoint.y, 0.0, 1e-6);
  EXPECT_NEAR(extents.maxPoint.x, kRadius, 1e-6);
  EXPECT_NEAR(extents.maxPoint.y, kRadius, 1e-6);
}

TEST(KvGeCurvePublicForms, AreaOfATwoDimensionalArcAgainstItsChord) {
  const KvGeCircArc2d circle(KvGePoint2d(1, 1), kRadius);
  struct Case {
    double from, to;
  };
  // The circular segment of angle θ has area r²(θ - sin θ)/2.
  for (const Case c : {Case{0.0, kPi}, Case{0.0, kPi / 2}, Case{kPi / 3, 3 * kPi / 2}}) {
    double value = -1.0;
    ASSERT_TRUE(circle.area(c.from, c.to, value, KvGeTolerance{1e-10, 1e-6}));
    const double theta = c.to - c.from;
    EXPECT_NEAR(value, kRadius * kRadius * (theta - std::sin(theta)) / 2, 1e-4);
    double viaLongName = -2.0;
    circle.areaBetween(c.from, c.to, viaLongName, KvGeTolerance{1e-10, 1e-6});
    EXPECT_EQ(value, viaLongName);
  }
}

TEST(KvGeCurvePublicForms, IntervalQueryReturnsTheIntervalItFilled) {
  const KvGeCircArc3d arc(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                          kRadius, kPi / 6, kPi / 2);
  const KvGeCurve3d& curve = arc;
  KvGeParamInterval interval;
  KvGeParamInterval& filled = curve.getInterval(interval);
  EXPECT_EQ(&filled, &interval);
  EXPECT_TRUE(filled.isBounded());
  EXPECT_NEAR(filled.lowerBound, kPi / 6, 1e-12);
  EXPECT_NEAR(filled.upperBound, kPi / 2, 1e-12);
}

}  // namespace kvgecurvepublicformstest
