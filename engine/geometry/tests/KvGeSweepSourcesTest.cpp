#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc3d.h"
#include "KvGeHermiteCurveInterpolation.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGePlane.h"
#include "KvGeSweepSources.h"
#include "KvGeSweptSurfaceSettings.h"

namespace {

using KvGeHermiteCurveInterpolation::Interpolator;
using V = KvGeVector3d;
using P = KvGePoint3d;
using Values = std::array<double, 18>;

constexpr double kSweepSourcePi = 3.14159265358979323846;

Values evaluateSource(KvGeHermiteCurveInterpolation::SourceCurve<9>& source, double t,
                      int32_t* code = nullptr) {
  Values out{};
  const int32_t c = source.evaluate(t, out.data(), nullptr);
  if (code) *code = c;
  return out;
}

V vec(const Values& v, int32_t at) { return V(v[at], v[at + 1], v[at + 2]); }

bool allFinite(const Values& v) {
  for (double x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

// X and Y unit, perpendicular to each other and to the tangent, X x Y along it.
void expectFrameAcross(const Values& v, const V& tangent, double tol) {
  const V x = vec(v, 3), y = vec(v, 6);
  EXPECT_NEAR(x.length(), 1.0, tol);
  EXPECT_NEAR(y.length(), 1.0, tol);
  EXPECT_NEAR(x.dotProduct(y), 0.0, tol);
  const V t = tangent.unitCopy();
  EXPECT_NEAR((x.cross(y) - t).length(), 0.0, tol);
}

// The cubic NURBS whose first two control points coincide: its speed vanishes at the start.
KvGeNurbCurve3d stoppingCubic() {
  const double knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
  const P points[] = {P(0, 0, 0), P(0, 0, 0), P(1, 1, 0), P(3, 1, 1)};
  return KvGeNurbCurve3d(3, 8, knots, 4, points, nullptr);
}

TEST(KvGeSweepSources, RotationMinimisingSubStepsFollowTheFourthRootOfTheTolerance) {
  const KvGeLineSeg3d path(P(0, 0, 0), P(1, 0, 0));
  struct Case {
    double tolerance, h0;
    int32_t n;
  };
  // n = floor(h0 / tol^(1/4) + 1).
  const Case cases[] = {{1e-10, 0.01, 4},  {1e-10, 0.0, 1},    {1e-10, 0.003, 1},
                        {1e-10, 0.0064, 3}, {1e-8, 0.01, 2},   {1e-12, 0.01, 11},
                        {1e-10, 1e12, 100000}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.h0);
    KvGeSweptSurfaceSettings settings;
    settings.tolerance = {k.tolerance, k.tolerance};
    const KvGeInterpSourceCurve_SweepRMF rmf(path, 1.0, 1.0, settings);
    EXPECT_EQ(rmf.subStepCount(k.h0), k.n);
  }
}

TEST(KvGeSweepSources, RotationMinimisingInitialAxisIsTheXAxisAcrossTheStartTangent) {
  struct Case {
    V direction, axis;
  };
  const double r = 1.0 / std::sqrt(2.0);
  // Along the x axis its part across vanishes: the y axis is taken.
  const Case cases[] = {{V(1, 0, 0), V(0, 1, 0)},
                        {V(0, 0, 2), V(1, 0, 0)},
                        {V(1, 1, 0), V(r, -r, 0)},
                        {V(-3, 0, 0), V(0, 1, 0)}};
  const KvGeSweptSurfaceSettings settings;
  for (const Case& k : cases) {
    const KvGeLineSeg3d path(P(1, 2, 3), k.direction);
    const KvGeInterpSourceCurve_SweepRMF rmf(path, 1.0, 1.0, settings);
    EXPECT_NEAR((rmf.initialAxis - k.axis).length(), 0.0, 1e-14);
  }
}

TEST(KvGeSweepSources, ReferenceVectorFrameOnAStraightPathTurnsOnceWithAFullTwist) {
  const KvGeLineSeg3d path(P(0, 0, 0), P(4, 0, 0));
  KvGeSweptSurfaceSettings settings;
  settings.referenceVector = V(0, 0, 2);
  settings.startTwist = 0.5;  // only the difference turns the frame
  settings.endTwist = 0.5 + 2 * kSweepSourcePi;
  KvGeInterpSourceCurve_SweepRefVec source(path, 1.0, 1.0, settings);
  const V n(0, 0, 1), b = V(1, 0, 0).cross(n);
  for (double t : {0.0, 0.1, 0.25, 0.5, 0.9, 1.0}) {
    SCOPED_TRACE(t);
    const Values v = evaluateSource(source, t);
    const double theta = 2 * kSweepSourcePi * t;
    EXPECT_NEAR((vec(v, 3) - (n * std::cos(theta) + b * std::sin(theta))).length(), 0.0, 1e-12);
    expectFrameAcross(v, V(1, 0, 0), 1e-12);
    // The twist rate along the path: dX/dt = 2 pi (B cos - N sin).
    EXPECT_NEAR((vec(v, 12) - (b * std::cos(theta) - n * std::sin(theta)) * (2 * kSweepSourcePi)).length(),
                0.0, 1e-9);
  }
}

// Without twist X is the reference direction's part across the tangent, Y = T x X: the
// reference vector as given, the surface's normal Su x Sv at the path point.
TEST(KvGeSweepSources, ReferenceFramesTakeTheReferenceAcrossTheTangent) {
  const KvGeLineSeg3d path(P(0, 0, 0), P(4, 0, 0));
  const KvGePlane flat(P(0, 0, -2), V(0, 0, 1));
  const KvGePlane tilted(P(0, 0, 0), V(1, 0, 1));
  const KvGePlane facingDown(P(0, 0, 0), V(0, -1, -1));
  struct Case {
    const char* name;
    V reference;
    const KvGePlane* surface;  // null: the reference vector
    V x;
  };
  const double r = std::sqrt(0.5);
  const Case cases[] = {
      {"vector across", V(0, 3, 0), nullptr, V(0, 1, 0)},
      {"vector leaning along the path", V(5, 0, 2), nullptr, V(0, 0, 1)},
      {"plane", V(), &flat, V(0, 0, 1)},
      {"tilted plane", V(), &tilted, V(0, 0, 1)},
      {"plane facing down", V(), &facingDown, V(0, -r, -r)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeSweptSurfaceSettings settings;
    settings.referenceVector = c.reference;
    settings.referenceSurface = c.surface;
    for (double t : {0.2, 0.7}) {
      Values v{};
      if (c.surface) {
        KvGeInterpSourceCurve_SweepRefSurf source(path, 1.0, 1.0, settings);
        v = evaluateSource(source, t);
      } else {
        KvGeInterpSourceCurve_SweepRefVec source(path, 1.0, 1.0, settings);
        v = evaluateSource(source, t);
      }
      EXPECT_NEAR((vec(v, 3) - c.x).length(), 0.0, 1e-12);
      EXPECT_NEAR((vec(v, 6) - V(1, 0, 0).cross(c.x)).length(), 0.0, 1e-12);
      EXPECT_NEAR((vec(v, 0) - V(4 * t, 0, 0)).length(), 0.0, 1e-12);
      EXPECT_NEAR((vec(v, 9) - V(4, 0, 0)).length(), 0.0, 1e-12);
    }
  }
}

// On a circle of radius 2 about z the principal normal points to the centre and the binormal is
// the circle's axis.
TEST(KvGeSweepSources, FrenetFrameIsThePrincipalNormalAndTheBinormal) {
  const KvGeCircArc3d circle(P(1, -1, 3), V(0, 0, 1), 2.0);
  KvGeSweptSurfaceSettings settings;
  KvGeInterpSourceCurve_SweepFrenet source(circle, 1.0, 1.0, settings);
  for (double t : {0.3, 1.7, 4.0}) {
    SCOPED_TRACE(t);
    int32_t code = -1;
    const Values v = evaluateSource(source, t, &code);
    EXPECT_EQ(code, 0);
    const P on = circle.evalPoint(t);
    EXPECT_NEAR((vec(v, 3) - (P(1, -1, 3) - on).unitCopy()).length(), 0.0, 1e-12);
    EXPECT_NEAR((vec(v, 6) - V(0, 0, 1)).length(), 0.0, 1e-12);
    // No torsion: B' = 0; N' = -s kappa T with speed 2 and curvature 1/2.
    EXPECT_NEAR(vec(v, 15).length(), 0.0, 1e-12);
    EXPECT_NEAR((vec(v, 12) + vec(v, 9).unitCopy()).length(), 0.0, 1e-12);
  }
}

// Derivatives of every source against central differences of its own values, on a curved path.
TEST(KvGeSweepSources, FrameDerivativesMatchDifferencesOfTheValues) {
  const KvGeCircArc3d arc(P(1, 2, 0), V(0.2, 0.3, 1.0), V(1, 0, -0.2), 3.0, 0.3, 2.5);
  // A helix-like space cubic, with torsion, for the Frenet frame.
  const double knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
  const P points[] = {P(0, 0, 0), P(1, 2, 0), P(3, 2, 2), P(4, 0, 5)};
  const KvGeNurbCurve3d cubic(3, 8, knots, 4, points, nullptr);
  const KvGePlane plane(P(0, 0, 0), V(0.1, 0.4, 1.0));
  KvGeSweptSurfaceSettings settings;
  settings.referenceVector = V(0.3, 0.2, 1.0);
  settings.endTwist = 1.3;
  settings.referenceSurface = &plane;
  KvGeInterpSourceCurve_SweepRefVec refVec(arc, 1, 1, settings);
  KvGeInterpSourceCurve_SweepRefSurf refSurf(arc, 1, 1, settings);
  KvGeInterpSourceCurve_SweepFrenet frenet(cubic, 1, 1, settings);
  struct Case {
    const char* name;
    KvGeHermiteCurveInterpolation::SourceCurve<9>* source;
    double lo, hi;
  };
  const Case cases[] = {{"refvec", &refVec, 0.3, 2.5},
                        {"refsurf", &refSurf, 0.3, 2.5},
                        {"frenet", &frenet, 0.0, 1.0}};
  const double h = 1e-6;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (int32_t i = 1; i < 10; ++i) {
      const double t = k.lo + (k.hi - k.lo) * i / 10.0;
      int32_t code = -1;
      const Values v = evaluateSource(*k.source, t, &code);
      EXPECT_EQ(code, 0);
      const Values a = evaluateSource(*k.source, t - h), b = evaluateSource(*k.source, t + h);
      for (int32_t c = 0; c < 9; ++c) EXPECT_NEAR(v[9 + c], (b[c] - a[c]) / (2 * h), 1e-6) << c;
    }
  }
}

TEST(KvGeSweepSources, RotationMinimisingFrameOnAPlanarCircleKeepsItsAngleToTheNormal) {
  const V normal = V(0.3, -0.2, 1.0).unitCopy();
  const KvGeCircArc3d circle(P(2, 1, 0), normal, 5.0);
  KvGeSweptSurfaceSettings settings;
  KvGeInterpSourceCurve_SweepRMF source(circle, 5.0, 5.0, settings);
  Interpolator<9> driver;
  driver.setSource(&source);
  ASSERT_EQ(driver.run(), 0);
  const auto& samples = driver.samples();
  ASSERT_GE(samples.length(), 3);
  const V x0(samples[0].values[3], samples[0].values[4], samples[0].values[5]);
  const double angle0 = x0.dotProduct(normal);
  for (int32_t i = 0; i < samples.length(); ++i) {
    const V x(samples[i].values[3], samples[i].values[4], samples[i].values[5]);
    EXPECT_NEAR(x.dotProduct(normal), angle0, 1e-9) << i;
    V d[1];
    circle.evaluate(samples[i].parameter, 1, d);
    Values v{};
    std::copy(samples[i].values, samples[i].values + 9, v.begin());
    expectFrameAcross(v, d[0], 1e-9);
  }
  // With no twist the frame comes back to where it started after the full turn.
  const auto& last = samples[samples.length() - 1];
  EXPECT_NEAR((V(last.values[3], last.values[4], last.values[5]) - x0).length(), 0.0, 1e-8);
}

TEST(KvGeSweepSources, RotationMinimisingTwistTurnsOnlyByTheTwistDifference) {
  // On a straight path the rotation-minimising frame does not turn by itself: all the turning is
  // the twist, carried from sample to sample (2 pi from start to end, a half turn midway).
  const KvGeLineSeg3d path(P(0, 0, 0), P(0, 0, 3));
  KvGeSweptSurfaceSettings settings;
  settings.startTwist = 1.0;
  settings.endTwist = 1.0 + 2 * kSweepSourcePi;
  KvGeInterpSourceCurve_SweepRMF source(path, 1.0, 1.0, settings);
  Interpolator<9> driver;
  driver.setSource(&source);
  ASSERT_EQ(driver.run(), 0);
  const auto& samples = driver.samples();
  ASSERT_GE(samples.length(), 2);
  const V x0(samples[0].values[3], samples[0].values[4], samples[0].values[5]);
  EXPECT_NEAR((x0 - source.initialAxis).length(), 0.0, 1e-15);
  const V y0 = V(0, 0, 1).cross(x0);
  for (int32_t i = 0; i < samples.length(); ++i) {
    const double theta = 2 * kSweepSourcePi * samples[i].parameter;
    const V x(samples[i].values[3], samples[i].values[4], samples[i].values[5]);
    EXPECT_NEAR((x - (x0 * std::cos(theta) + y0 * std::sin(theta))).length(), 0.0, 1e-9) << i;
  }
}

TEST(KvGeSweepSources, FrenetOnAStraightSegmentIsUndefinedAndCountsAsNoDeviation) {
  const KvGeLineSeg3d path(P(0, 0, 0), P(0, 3, 4));
  const KvGeSweptSurfaceSettings settings;
  KvGeInterpSourceCurve_SweepFrenet source(path, 1.0, 1.0, settings);
  int32_t code = 0;
  const Values v = evaluateSource(source, 0.5, &code);
  EXPECT_EQ(code, 3);
  EXPECT_TRUE(allFinite(v));
  Values prediction{};
  double error = -1;
  bool ready = false;
  Values buffer{};
  EXPECT_EQ(source.estimateError(0.5, error, prediction.data(), ready, buffer.data()), 0);
  EXPECT_EQ(error, 0.0);
  EXPECT_TRUE(ready);
}

TEST(KvGeSweepSources, DeviationWeighsTheAxesByTheScaledContourSize) {
  // Interval [5, 15], scale 1 to 3: sigma is 1 at t = 5 and 3 at t = 15.
  const double knots[] = {5, 5, 15, 15};
  const P points[] = {P(0, 0, 0), P(10, 0, 0)};
  const KvGeNurbCurve3d path(1, 4, knots, 2, points, nullptr);
  KvGeSweptSurfaceSettings settings;
  settings.startScale = 1.0;
  settings.endScale = 3.0;
  settings.referenceVector = V(0, 0, 1);
  KvGeInterpSourceCurve_SweepRefVec source(path, 2.0, 0.0, settings);
  struct Case {
    double t, sigma;
  };
  for (const Case& k : {Case{5.0, 1.0}, Case{10.0, 2.0}, Case{15.0, 3.0}}) {
    SCOPED_TRACE(k.t);
    Values exact = evaluateSource(source, k.t);
    Values prediction = exact;
    prediction[4] += 1e-10;  // X moved; size 2 across X, 0 across Y
    prediction[7] += 5.0;    // Y moved: weighs nothing
    double error = 0.0;
    bool ready = true;
    EXPECT_EQ(source.estimateError(k.t, error, prediction.data(), ready, exact.data()), 0);
    // 2 d / tol with d = sigma * 2 * 1e-10.
    EXPECT_NEAR(error, 2.0 * k.sigma * 2.0, 1e-5);
  }
}

TEST(KvGeSweepSources, DeviationMeasuresThePointAndBothAxesAndEvaluatesWhenAsked) {
  const KvGeLineSeg3d path(P(0, 0, 0), P(4, 0, 0));
  KvGeSweptSurfaceSettings settings;
  settings.referenceVector = V(0, 0, 1);
  KvGeInterpSourceCurve_SweepRefVec source(path, 2.0, 0.5, settings);
  const Values exact = evaluateSource(source, 0.4);
  Values prediction = exact;
  prediction[1] += 3e-10;  // the point
  prediction[5] += 4e-10;  // X, weighed by 2
  prediction[8] += 6e-10;  // Y, weighed by 0.5
  // Not evaluated yet: the exact values are filled in first.
  Values buffer{};
  bool ready = false;
  double error = 0.0;
  EXPECT_EQ(source.estimateError(0.4, error, prediction.data(), ready, buffer.data()), 0);
  EXPECT_TRUE(ready);
  for (int32_t c = 0; c < 9; ++c)
    EXPECT_EQ(buffer[size_t(c)], exact[size_t(c)]) << c;
  // d = sqrt(3^2 + (2 * 4)^2 + (0.5 * 6)^2) 1e-10, reported as 2 d / 1e-10.
  EXPECT_NEAR(error, 2.0 * std::sqrt(82.0), 1e-5);
}

TEST(KvGeSweepSources, DegenerateTangentsAndReferencesGiveAFiniteFrameFromTheFallbackAxis) {
  // A reference along the path's tangent, a reference surface whose normal is the tangent, and
  // a path whose speed vanishes at its start: each would divide by a zero length.
  const KvGeLineSeg3d alongX(P(0, 0, 0), P(5, 0, 0));
  const KvGeNurbCurve3d stopping = stoppingCubic();
  const KvGePlane facing(P(0, 0, 0), V(1, 0, 0));
  KvGeSweptSurfaceSettings parallel;
  parallel.referenceVector = V(-2, 0, 0);
  parallel.referenceSurface = &facing;
  KvGeSweptSurfaceSettings zero;
  zero.referenceVector = V(0, 0, 0);
  KvGeInterpSourceCurve_SweepRefVec refVecParallel(alongX, 1, 1, parallel);
  KvGeInterpSourceCurve_SweepRefVec refVecZero(alongX, 1, 1, zero);
  KvGeInterpSourceCurve_SweepRefSurf refSurfParallel(alongX, 1, 1, parallel);
  KvGeInterpSourceCurve_SweepRefVec refVecStopping(stopping, 1, 1, parallel);
  KvGeInterpSourceCurve_SweepRMF rmfStopping(stopping, 1, 1, parallel);
  struct Case {
    const char* name;
    KvGeHermiteCurveInterpolation::SourceCurve<9>* source;
    V tangent;
    V x;  // the fallback axis where it is known
  };
  // At the stop the tangent's direction is that of P'' = 6 (P2 - P1) - ... = (6, 6, 0) here.
  const V stopTangent = V(1, 1, 0);
  const Case cases[] = {
      {"refvec along the tangent", &refVecParallel, V(1, 0, 0), V(0, 1, 0)},
      {"refvec zero", &refVecZero, V(1, 0, 0), V(0, 1, 0)},
      {"refsurf normal along the tangent", &refSurfParallel, V(1, 0, 0), V(0, 1, 0)},
      {"refvec at a stop", &refVecStopping, stopTangent, V()},
      {"rmf at a stop", &rmfStopping, stopTangent, V()},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const Values v = evaluateSource(*k.source, 0.0);
    ASSERT_TRUE(allFinite(v));
    expectFrameAcross(v, k.tangent, 1e-12);
    if (k.x.length() > 0) EXPECT_NEAR((vec(v, 3) - k.x).length(), 0.0, 1e-12);
  }
  // The whole interpolation stays finite, through the stop and beyond.
  Interpolator<9> driver;
  driver.setSource(&rmfStopping);
  ASSERT_EQ(driver.run(), 0);
  for (int32_t i = 0; i < driver.samples().length(); ++i)
    for (int32_t c = 0; c < 9; ++c) {
      EXPECT_TRUE(std::isfinite(driver.samples()[i].values[c]));
      EXPECT_TRUE(std::isfinite(driver.samples()[i].derivatives[c]));
    }
}

TEST(KvGeSweepSources, HostileSettingsAndPathsAreRefused) {
  const KvGeLineSeg3d path(P(0, 0, 0), P(1, 0, 0));
  const KvGeLine3d unbounded(P(0, 0, 0), V(1, 0, 0));
  const double nan = std::nan("");
  KvGeSweptSurfaceSettings nanTolerance;
  nanTolerance.tolerance.equalPoint = nan;
  KvGeSweptSurfaceSettings zeroTolerance;
  zeroTolerance.tolerance.equalPoint = 0.0;
  KvGeSweptSurfaceSettings nanScale;
  nanScale.endScale = nan;
  const KvGeSweptSurfaceSettings plain;
  EXPECT_THROW(KvGeInterpSourceCurve_SweepRMF(path, 1, 1, nanTolerance), KvError);
  EXPECT_THROW(KvGeInterpSourceCurve_SweepRMF(path, 1, 1, zeroTolerance), KvError);
  EXPECT_THROW(KvGeInterpSourceCurve_SweepRefVec(path, 1, 1, nanScale), KvError);
  EXPECT_THROW(KvGeInterpSourceCurve_SweepRefVec(path, nan, 1, plain), KvError);
  EXPECT_THROW(KvGeInterpSourceCurve_SweepRMF(unbounded, 1, 1, plain), KvError);
  EXPECT_THROW(KvGeInterpSourceCurve_SweepRefSurf(path, 1, 1, plain), KvError);
}

}  // namespace

namespace {

// Only the rotation-minimising frame is carried from sample to sample: it alone asks the driver
// for the previous sample and keeps where it lies; the others are functions of t alone.
TEST(KvGeSweepSources, OnlyTheRotationMinimisingFrameDependsOnThePreviousSample) {
  const double knots[] = {2, 2, 7, 7};
  const P points[] = {P(0, 0, 0), P(0, 3, 4)};
  const KvGeNurbCurve3d path(1, 4, knots, 2, points, nullptr);
  const KvGePlane plane(P(0, 0, 0), V(1, 0, 0));
  KvGeSweptSurfaceSettings settings;
  settings.referenceSurface = &plane;
  KvGeInterpSourceCurve_SweepRefVec refVec(path, 1, 1, settings);
  KvGeInterpSourceCurve_SweepRefSurf refSurf(path, 1, 1, settings);
  KvGeInterpSourceCurve_SweepFrenet frenet(path, 1, 1, settings);
  KvGeInterpSourceCurve_SweepRMF rmf(path, 1, 1, settings);
  struct Case {
    const char* name;
    KvGeInterpSourceCurve_Sweep* source;
    bool depends;
  };
  const Case cases[] = {{"refvec", &refVec, false},
                        {"refsurf", &refSurf, false},
                        {"frenet", &frenet, false},
                        {"rmf", &rmf, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(k.source->dependsOnPrevious(), k.depends);
    // The path's interval.
    KvGeParamInterval interval(0.0, 1.0, 0.5);
    k.source->getInterval(interval);
    EXPECT_EQ(interval.lowerBound, 2.0);
    EXPECT_EQ(interval.upperBound, 7.0);
  }
  KvGeHermiteCurveInterpolation::Sample<9> previous{};
  previous.parameter = 3.0;
  const double values[9] = {0, 0.6, 0.8, 1, 0, 0, 0, 0.8, -0.6};
  rmf.setPrevious(&previous, values);
  EXPECT_EQ(rmf.previousParam, &previous.parameter);
  EXPECT_EQ(rmf.previousValues, values);
  rmf.setPrevious(nullptr, nullptr);
  EXPECT_EQ(rmf.previousParam, nullptr);
  EXPECT_EQ(rmf.previousValues, nullptr);
}

}  // namespace
