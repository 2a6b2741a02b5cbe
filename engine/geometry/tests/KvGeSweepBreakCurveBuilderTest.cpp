#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeKnotSequence.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeSweepBreakCurveBuilder.h"
#include "KvGeVector3d.h"

namespace {

using P = KvGePoint3d;

// Degree (du, dv) Bezier patch over [0, 1] x [0, 1] from a net of (du + 1) x (dv + 1) points,
// v fastest.
KvGeNurbSurface bezierPatch(int32_t du, int32_t dv, const std::vector<P>& net) {
  KvArray<P> points;
  for (const P& p : net) points.pushBack(p);
  KvGeKnotSequence ku(1e-9), kv(1e-9);
  for (int32_t i = 0; i <= du; ++i) ku.append(0.0);
  for (int32_t i = 0; i <= du; ++i) ku.append(1.0);
  for (int32_t i = 0; i <= dv; ++i) kv.append(0.0);
  for (int32_t i = 0; i <= dv; ++i) kv.append(1.0);
  return KvGeNurbSurface(du, dv, 17, 17, du + 1, dv + 1, points, KvArray<double>(), ku, kv);
}

// z = 0, u along x over [0, 10], v along y over [-2, 2].
KvGeNurbSurface floorPlane() {
  return bezierPatch(1, 1, {P(0, -2, 0), P(0, 2, 0), P(10, -2, 0), P(10, 2, 0)});
}

// The code a failure was raised with, under the message's own error.
KvResult breakCode(const KvError& e) {
  const KvErrorContext* context = e.context().get();
  while (context->resultCode() == eExtendedError && context->previous())
    context = context->previous().get();
  return context->resultCode();
}

std::string textOf(const KvError& e) { return e.fullText().toAnsi(); }

std::unique_ptr<KvGeNurbCurve3d> trace(const KvGeSurface& a, const KvGeSurface& b, const P& start,
                                       const P& end, bool prediction = true) {
  KvGeSweepBreakCurveBuilder builder;
  builder.setSurface(0, &a);
  builder.setSurface(1, &b);
  builder.setEndPoint(0, start);
  builder.setEndPoint(1, end);
  builder.setUsePrediction(prediction);
  if (!builder.run()) return nullptr;
  return std::unique_ptr<KvGeNurbCurve3d>(builder.takeCurve());
}

TEST(KvGeSweepBreakCurveBuilder, TwoCrossingPlanesMeetAlongTheirLine) {
  const KvGeNurbSurface floor = floorPlane();
  // Rising at 45 degrees across y: it meets the floor on y = 0.
  const KvGeNurbSurface ramp =
      bezierPatch(1, 1, {P(0, -2, -2), P(0, 2, 2), P(10, -2, -2), P(10, 2, 2)});
  for (bool prediction : {true, false}) {
    SCOPED_TRACE(prediction);
    const auto curve = trace(floor, ramp, P(0, 0, 0), P(10, 0, 0), prediction);
    ASSERT_TRUE(curve);
    EXPECT_LT(curve->startPoint().distanceTo(P(0, 0, 0)), 1e-12);
    EXPECT_LT(curve->endPoint().distanceTo(P(10, 0, 0)), 1e-12);
    const double lo = curve->startParam(), hi = curve->endParam();
    EXPECT_DOUBLE_EQ(lo, 0.0);
    EXPECT_DOUBLE_EQ(hi, 1.0);
    for (int32_t i = 0; i <= 100; ++i) {
      const double u = lo + (hi - lo) * i / 100.0;
      const P p = curve->evalPoint(u);
      EXPECT_LT(std::hypot(p.y, p.z), 1e-10) << u;
      EXPECT_NEAR(p.x, 10.0 * u, 1e-9) << u;
    }
  }
}

TEST(KvGeSweepBreakCurveBuilder, SamplesOfCrossingPlanesMoveAtConstantIsolineParameters) {
  const KvGeNurbSurface floor = floorPlane();
  const KvGeNurbSurface ramp =
      bezierPatch(1, 1, {P(0, -2, -2), P(0, 2, 2), P(10, -2, -2), P(10, 2, 2)});
  KvGeSweepBreakCurveBuilder builder;
  builder.setSurface(0, &floor);
  builder.setSurface(1, &ramp);
  builder.setEndPoint(0, P(0, 0, 0));
  builder.setEndPoint(1, P(10, 0, 0));
  ASSERT_TRUE(builder.run());
  EXPECT_LT((builder.breakDirection() - KvGeVector3d(1, 0, 0)).length(), 1e-15);
  KvGeInterpSourceCurve_SweepBreak source(builder);
  for (double u : {0.0, 0.3, 0.77, 1.0}) {
    SCOPED_TRACE(u);
    KvGeHermiteCurveInterpolation::Sample<5> sample{};
    sample.parameter = u;
    sample.needsEvaluation = true;
    ASSERT_EQ(source.evaluateSample(sample, nullptr, nullptr, nullptr), 0);
    EXPECT_FALSE(sample.needsEvaluation);
    const double expected[5] = {10 * u, 0, 0, 0.5, 0.5};
    const double rates[5] = {10, 0, 0, 0, 0};
    for (int32_t c = 0; c < 5; ++c) {
      EXPECT_NEAR(sample.values[c], expected[c], 1e-12) << c;
      EXPECT_NEAR(sample.derivatives[c], rates[c], 1e-12) << c;
    }
  }
}

TEST(KvGeSweepBreakCurveBuilder, OfTwoCrossingsTheOneNearTheStartIsTraced) {
  const KvGeNurbSurface floor = floorPlane();
  // z = y^2 - 1 across y in [-2, 2]: the floor is met on y = -1 and on y = 1.
  const KvGeNurbSurface trough = bezierPatch(
      1, 2, {P(0, -2, 3), P(0, 0, -5), P(0, 2, 3), P(10, -2, 3), P(10, 0, -5), P(10, 2, 3)});
  for (double side : {1.0, -1.0}) {
    SCOPED_TRACE(side);
    const auto curve = trace(floor, trough, P(0, side, 0), P(10, side, 0));
    ASSERT_TRUE(curve);
    for (int32_t i = 0; i <= 50; ++i) {
      const P p = curve->evalPoint(i / 50.0);
      EXPECT_LT(std::hypot(p.y - side, p.z), 1e-9) << i;
    }
  }
}

TEST(KvGeSweepBreakCurveBuilder, IsolinesThatNeverMeetFailTheRun) {
  const KvGeNurbSurface floor = floorPlane();
  // A wall standing at y = 5, beside the floor's y range: at no u do the isolines meet.
  const KvGeNurbSurface wall =
      bezierPatch(1, 1, {P(0, 5, -1), P(0, 5, 1), P(10, 5, -1), P(10, 5, 1)});
  KvGeSweepBreakCurveBuilder builder;
  builder.setSurface(0, &floor);
  builder.setSurface(1, &wall);
  builder.setEndPoint(0, P(0, 5, 0));
  builder.setEndPoint(1, P(10, 5, 0));
  EXPECT_FALSE(builder.run());
  EXPECT_EQ(builder.takeCurve(), nullptr);
  KvGeInterpSourceCurve_SweepBreak source(builder);
  KvGeHermiteCurveInterpolation::Sample<5> sample{};
  sample.parameter = 0.5;
  sample.needsEvaluation = true;
  EXPECT_EQ(source.evaluateSample(sample, nullptr, nullptr, nullptr), 2);
}

// Next to an end of the trace the error may be the prediction's distance from the surfaces; in
// the interior, or with that check off, it is the distance from the traced point.
TEST(KvGeSweepBreakCurveBuilder, ErrorNextToAnEndCountsTheDistanceFromBothSurfaces) {
  const KvGeNurbSurface floor = floorPlane();
  const KvGeNurbSurface ramp =
      bezierPatch(1, 1, {P(0, -2, -2), P(0, 2, 2), P(10, -2, -2), P(10, 2, 2)});
  struct Case {
    const char* name;
    bool check;
    double previous, next;
    double error;
  };
  // The prediction (7, 0, 0) lies on both planes, 2 away from the point traced at u = 0.5.
  const Case cases[] = {{"after the start", true, 0.0, 0.75, 0.0},
                        {"before the end", true, 0.25, 1.0, 0.0},
                        {"interior", true, 0.25, 0.75, 2e10},
                        {"check off", false, 0.0, 1.0, 2e10}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    KvGeSweepBreakCurveBuilder builder;
    builder.setSurface(0, &floor);
    builder.setSurface(1, &ramp);
    builder.setEndPoint(0, P(0, 0, 0));
    builder.setEndPoint(1, P(10, 0, 0));
    builder.setCheckSurfaceDistance(k.check);
    ASSERT_TRUE(builder.run());
    KvGeInterpSourceCurve_SweepBreak source(builder);
    KvGeHermiteCurveInterpolation::Sample<5> previous{}, next{}, sample{};
    previous.parameter = k.previous;
    next.parameter = k.next;
    sample.parameter = 0.5;
    sample.needsEvaluation = true;
    const double prediction[10] = {7, 0, 0, 0.5, 0.5, 10, 0, 0, 0, 0};
    double error = -1.0;
    ASSERT_EQ(source.estimateSampleError(sample, error, prediction, &previous, &next), 0);
    EXPECT_NEAR(error, k.error, 1e-3);
  }
}

// The sweep velocities Sv are nearly parallel at the start, (0, 4, 0) and (0, 4, 0.4), and far
// from it at the end, (0, 4, 0) and (3, 0, 4): the end fixes the break direction, their unit
// vectors' cross product (0.8, 0, -0.6). The traced curve is y = z = 0 and starts and ends at
// the end points given, even a hair off it.
TEST(KvGeSweepBreakCurveBuilder, TheEndWhereTheSweepsPartMostFixesTheBreakDirection) {
  const KvGeNurbSurface floor = floorPlane();
  const KvGeNurbSurface wall =
      bezierPatch(1, 1, {P(0, -2, -0.2), P(0, 2, 0.2), P(8.5, 0, -2), P(11.5, 0, 2)});
  const P start(0, 1e-11, 0), end(10, 0, -1e-11);
  KvGeSweepBreakCurveBuilder builder;
  builder.setSurface(0, &floor);
  builder.setSurface(1, &wall);
  builder.setEndPoint(0, start);
  builder.setEndPoint(1, end);
  ASSERT_TRUE(builder.run());
  EXPECT_NEAR((builder.breakDirection() - KvGeVector3d(0.8, 0, -0.6)).length(), 0.0, 1e-12);
  std::unique_ptr<KvGeNurbCurve3d> curve(builder.takeCurve());
  ASSERT_NE(curve, nullptr);
  EXPECT_EQ(builder.takeCurve(), nullptr) << "taken once";
  const P first = curve->controlPointAt(0),
          last = curve->controlPointAt(curve->numControlPoints() - 1);
  EXPECT_EQ(first.x, start.x);
  EXPECT_EQ(first.y, start.y);
  EXPECT_EQ(first.z, start.z);
  EXPECT_EQ(last.x, end.x);
  EXPECT_EQ(last.y, end.y);
  EXPECT_EQ(last.z, end.z);
  for (int32_t i = 0; i <= 20; ++i) {
    const P p = curve->evalPoint(i / 20.0);
    EXPECT_NEAR(p.y, 0.0, 1e-8);
    EXPECT_NEAR(p.z, 0.0, 1e-8);
  }
}

TEST(KvGeSweepBreakCurveBuilder, DegenerateEndsAreRefusedWithTheirMessages) {
  const KvGeNurbSurface floor = floorPlane();
  // The v direction collapses at both u ends: Sv vanishes at both end points.
  const KvGeNurbSurface lens = bezierPatch(
      2, 1, {P(0, 0, 0), P(0, 0, 0), P(5, -2, 1), P(5, 2, -1), P(10, 0, 0), P(10, 0, 0)});
  // Parallel to the floor's v direction everywhere.
  const KvGeNurbSurface shelf =
      bezierPatch(1, 1, {P(0, -2, 0), P(0, 2, 0), P(10, -2, 0), P(10, 2, 0)});
  struct Case {
    const char* name;
    const KvGeSurface* other;
    const char* message;
  };
  const Case cases[] = {{"lens", &lens, "zero sweep velocity at endpoint"},
                        {"shelf", &shelf, "sweep directions collinear at endpoint"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    try {
      trace(floor, *k.other, P(0, 0, 0), P(10, 0, 0));
      ADD_FAILURE() << "traced";
    } catch (const KvError& e) {
      EXPECT_EQ(breakCode(e), eInvalidInput);
      EXPECT_NE(textOf(e).find(k.message), std::string::npos) << textOf(e);
    }
  }
}

TEST(KvGeSweepBreakCurveBuilder, HostileInputIsRefusedBeforeTracing) {
  const KvGeNurbSurface floor = floorPlane();
  const KvGeNurbSurface ramp =
      bezierPatch(1, 1, {P(0, -2, -2), P(0, 2, 2), P(10, -2, -2), P(10, 2, 2)});
  const double nan = std::nan("");
  struct Case {
    const char* name;
    const KvGeSurface* second;
    P start;
    double tolerance;
  };
  const Case cases[] = {{"missing surface", nullptr, P(0, 0, 0), 1e-10},
                        {"nan end point", &ramp, P(nan, 0, 0), 1e-10},
                        {"huge end point", &ramp, P(1e300, 0, 0), 1e-10},
                        {"nan tolerance", &ramp, P(0, 0, 0), nan},
                        {"zero tolerance", &ramp, P(0, 0, 0), 0.0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    KvGeSweepBreakCurveBuilder builder;
    builder.setSurface(0, &floor);
    builder.setSurface(1, k.second);
    builder.setEndPoint(0, k.start);
    builder.setEndPoint(1, P(10, 0, 0));
    builder.setTolerance(k.tolerance);
    try {
      builder.run();
      ADD_FAILURE() << "ran";
    } catch (const KvError& e) {
      EXPECT_EQ(breakCode(e), eInvalidInput) << textOf(e);
    }
    EXPECT_EQ(builder.takeCurve(), nullptr);
  }
  KvGeSweepBreakCurveBuilder builder;
  EXPECT_THROW(builder.setSurface(2, &floor), KvError);
}

}  // namespace
