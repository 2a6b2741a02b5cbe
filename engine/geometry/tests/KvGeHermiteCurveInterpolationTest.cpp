#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvAnsiString.h"
#include "KvError.h"
#include "KvGeAllocator.h"
#include "KvGeCurveTestSupport.h"
#include "KvGeHermiteCurveInterpolation.h"
#include "KvGeLightNurbCurve.h"
#include "KvGeNurbCurve3d.h"

namespace kvgehermitecurveinterpolationtest {

namespace {

using namespace KvGeHermiteCurveInterpolation;
using kvgecurvetest::errorRaisedBy;
using kvgecurvetest::expectNear;
using P = KvGePoint3d;
using V = KvGeVector3d;

constexpr double kPi = std::numbers::pi;

// Values and derivatives of three components at t.
using Function = std::function<void(double t, double* values, double* derivatives)>;

// A source over [lower, upper] whose values come from a function, its error the plain distance
// of the first three values over the tolerance, unless an error rule replaces it. Counts the
// evaluations the driver asks for.
class FunctionSource final : public SourceCurve<3> {
 public:
  FunctionSource(double lower, double upper, Function f, double tolerance)
      : lower_(lower), upper_(upper), f_(std::move(f)), tolerance_(tolerance) {}

  void getInterval(KvGeParamInterval& interval) const override {
    interval = KvGeParamInterval(lower_, upper_);
  }
  bool getComponentPeriod(int32_t component, KvGeParamInterval& range,
                          bool& periodic) const override {
    if (component != periodicComponent)
      return SourceCurve<3>::getComponentPeriod(component, range, periodic);
    range = periodUnboundedAbove ? KvGeParamInterval(true, 0.0)
                                 : KvGeParamInterval(0.0, period, 1e-12);
    periodic = true;
    return true;
  }
  int32_t evaluate(double t, double* out, const double*) override {
    ++evaluations;
    evaluated.push_back(t);
    if (failAt == t) return failCode;
    f_(t, out, out + 3);
    return 0;
  }
  int32_t estimateError(double t, double& error, const double* prediction, bool& ready,
                        double* buffer) override {
    if (!ready) {
      if (const int32_t r = evaluate(t, buffer, prediction)) return r;
      ready = true;
    }
    if (leavesErrorUnset) return 0;
    if (errorRule) {
      error = errorRule(t);
      return 0;
    }
    const double dx = buffer[0] - prediction[0], dy = buffer[1] - prediction[1],
                 dz = buffer[2] - prediction[2];
    error = std::sqrt(dx * dx + dy * dy + dz * dz) / tolerance_;
    return 0;
  }

  int evaluations = 0;
  std::vector<double> evaluated;
  double failAt = std::nan("");
  int32_t failCode = 0;
  int32_t periodicComponent = -1;
  double period = 2.0 * kPi;
  bool periodUnboundedAbove = false;
  bool leavesErrorUnset = false;
  std::function<double(double)> errorRule;

 private:
  double lower_, upper_;
  Function f_;
  double tolerance_;
};

void line(double t, double* v, double* d) {
  v[0] = 1 + 2 * t, v[1] = -3 * t, v[2] = 0.5;
  d[0] = 2, d[1] = -3, d[2] = 0;
}

void cubic(double t, double* v, double* d) {
  v[0] = t * t * t - t, v[1] = 2 * t * t, v[2] = 1 - t;
  d[0] = 3 * t * t - 1, d[1] = 4 * t, d[2] = -1;
}

void wave(double t, double* v, double* d) {
  v[0] = std::cos(t), v[1] = std::sin(3 * t), v[2] = 0.1 * t;
  d[0] = -std::sin(t), d[1] = 3 * std::cos(3 * t), d[2] = 0.1;
}

std::vector<double> knotParameters(const Interpolator<3>& driver) {
  std::vector<double> params;
  for (int32_t i = 0; i < driver.samples().length(); ++i)
    params.push_back(driver.samples()[i].parameter);
  return params;
}

}  // namespace

// The error a check hands the source starts at 1e20: a source that does not set it rejects
// every segment, which is halved until the step gives out.
TEST(KvGeHermiteCurveInterpolation, AnUnsetErrorRejects) {
  FunctionSource source(0.0, 1.0, line, 1e-10);
  source.leavesErrorUnset = true;
  Interpolator<3> driver;
  driver.setSource(&source);
  EXPECT_EQ(driver.run(), kHermiteStepTooSmall);
}

// Straight and cubic sources are reproduced exactly by one Hermite segment: every check, quarter
// points and grid points alike, sees error 0, so the knots are the two ends.
TEST(KvGeHermiteCurveInterpolation, ExactSourcesKeepOnlyTheEnds) {
  for (const Function& f : {Function(line), Function(cubic)}) {
    FunctionSource source(-1.0, 2.0, f, 1e-10);
    Interpolator<3> driver;
    driver.setSource(&source);
    ASSERT_EQ(driver.run(), kHermiteOk);
    EXPECT_EQ(knotParameters(driver), (std::vector<double>{-1.0, 2.0}));
  }
}

// Every source evaluation is kept: the three quarter points and the 31 inner grid points of one
// segment cost one evaluation each, except the grid points 8, 16 and 24 of 32, which are the
// quarter points themselves. With grid size 1 only the quarter points are probed.
TEST(KvGeHermiteCurveInterpolation, EvaluatesEachParameterOnce) {
  struct Case {
    int32_t grid;
    int evaluations;
  };
  for (const Case& c : {Case{32, 2 + 3 + 28}, Case{1, 2 + 3}}) {
    FunctionSource source(0.0, 1.0, cubic, 1e-10);
    Interpolator<3> driver;
    driver.setSource(&source);
    driver.setCheckGridSize(c.grid);
    ASSERT_EQ(driver.run(), kHermiteOk);
    EXPECT_EQ(source.evaluations, c.evaluations) << c.grid;
  }
}

// The tolerance is inclusive: an error of exactly 1.0 at every check passes, while the next
// double above it fails every segment, which is then halved until the step gives out. An error
// that is not a number fails too: no comparison would reject it, yet nothing shows the segment
// is close.
TEST(KvGeHermiteCurveInterpolation, AnErrorOfExactlyOnePasses) {
  struct Case {
    double error;
    int32_t status;
  };
  for (const Case& c : {Case{1.0, kHermiteOk}, Case{std::nextafter(1.0, 2.0), kHermiteStepTooSmall},
                        Case{std::nan(""), kHermiteStepTooSmall}}) {
    FunctionSource source(0.0, 8.0, line, 1e-10);
    source.errorRule = [&](double) { return c.error; };
    Interpolator<3> driver;
    driver.setSource(&source);
    ASSERT_EQ(driver.run(), c.status) << c.error;
    if (c.status == kHermiteOk) EXPECT_EQ(knotParameters(driver), (std::vector<double>{0.0, 8.0}));
  }
}

// getResult writes 2n + 4 knots (ends four times, inner knots twice) and 2n control points, and
// the cubic passes through every knot sample with its derivative.
TEST(KvGeHermiteCurveInterpolation, ResultInterpolatesTheKnotSamples) {
  FunctionSource source(0.0, 2.0 * kPi, wave, 1e-6);
  Interpolator<3> driver;
  driver.setSource(&source);
  ASSERT_EQ(driver.run(), kHermiteOk);
  const int32_t n = driver.samples().length();
  ASSERT_GT(n, 4);
  KvGeLightNurbCurve curve;
  ASSERT_EQ(driver.getResult(curve, 0, 1, 2), 0);
  ASSERT_EQ(curve.numKnots, 2 * n + 4);
  ASSERT_EQ(curve.numControlPoints, 2 * n);
  EXPECT_EQ(curve.numWeights, 0);
  EXPECT_EQ(curve.degree(), 3);
  EXPECT_EQ(curve.knots[3], 0.0);
  EXPECT_EQ(curve.knots[4], driver.samples()[1].parameter);
  EXPECT_EQ(curve.knots[5], driver.samples()[1].parameter);
  EXPECT_EQ(curve.knots[2 * n + 3], 2.0 * kPi);
  for (int32_t j = 0; j < n; ++j) {
    const Sample<3>& s = driver.samples()[j];
    P at[2];
    curve.evaluate(s.parameter, at, 2, 0.0);
    double v[3], d[3];
    wave(s.parameter, v, d);
    expectNear(at[0], P(v[0], v[1], v[2]), 1e-12);
    expectNear(at[1] - P::kOrigin, V(d[0], d[1], d[2]), 1e-9);
  }
  // Between the knots the cubic stays near the tolerance: the checks hold at the quarter points
  // and the grid, and the error of a cubic piece peaks close to its middle, but not exactly
  // there, so a point between the checks may pass the tolerance by a few percent.
  double worst = 0.0;
  for (int i = 0; i <= 20000; ++i) {
    const double t = 2.0 * kPi * i / 20000;
    P at[1];
    curve.evaluate(t, at, 1, 0.0);
    double v[3], d[3];
    wave(t, v, d);
    worst = std::max(worst, at[0].distanceTo(P(v[0], v[1], v[2])));
  }
  EXPECT_LE(worst, 1.05e-6) << worst;
  // A negative component index gives 0 in that coordinate.
  KvGeLightNurbCurve flat;
  ASSERT_EQ(driver.getResult(flat, 0, 1, -1), 0);
  for (int32_t i = 0; i < flat.numControlPoints; ++i)
    EXPECT_EQ(flat.controlPoints[i].z, 0.0);
}

// The result is the Hermite form of the knot samples to the bit, written into blocks of the
// curve's allocator (kvgeTheArrayBufferAllocator when it has none), whose arrays it replaces:
// releasing it hands those very blocks to the public curve.
TEST(KvGeHermiteCurveInterpolation, ResultIsWrittenInPlaceAsTheHermiteFormOfTheKnots) {
  FunctionSource source(0.0, 2.0 * kPi, wave, 1e-6);
  Interpolator<3> driver;
  driver.setSource(&source);
  ASSERT_EQ(driver.run(), kHermiteOk);
  const KvVector<Sample<3>>& knots = driver.samples();
  const int32_t n = knots.length();
  std::vector<double> expectedKnots;
  std::vector<P> expectedPoints;
  for (int32_t j = 0; j < n; ++j) {
    const Sample<3>& s = knots[j];
    expectedKnots.insert(expectedKnots.end(), j == 0 || j == n - 1 ? 4 : 2, s.parameter);
    const P at(s.values[0], s.values[1], s.values[2]);
    const V d(s.derivatives[0], s.derivatives[1], s.derivatives[2]);
    if (j > 0) expectedPoints.push_back(at - d * ((s.parameter - knots[j - 1].parameter) / 3.0));
    // An inner knot's own point is no control point: the double knot makes the curve pass it.
    if (j == 0 || j == n - 1) expectedPoints.push_back(at);
    if (j + 1 < n) expectedPoints.push_back(at + d * ((knots[j + 1].parameter - s.parameter) / 3.0));
  }
  for (KvGeAllocator* allocator :
       {static_cast<KvGeAllocator*>(nullptr), static_cast<KvGeAllocator*>(&kvgeTheMallocAllocator)}) {
    KvGeLightNurbCurve curve;
    curve.allocator = allocator;
    if (allocator) {
      // Arrays held before are let go of.
      const double old[4] = {0, 0, 1, 1};
      const P oldPoints[2] = {P(0, 0, 0), P(1, 0, 0)};
      curve.set(old, 4, oldPoints, 2, nullptr, 0);
    }
    ASSERT_EQ(driver.getResult(curve, 0, 1, 2), 0);
    EXPECT_EQ(curve.allocator, allocator ? allocator : &kvgeTheArrayBufferAllocator);
    ASSERT_EQ(curve.numKnots, int32_t(expectedKnots.size()));
    ASSERT_EQ(curve.numControlPoints, int32_t(expectedPoints.size()));
    EXPECT_EQ(curve.numWeights, 0);
    for (int32_t i = 0; i < curve.numKnots; ++i) EXPECT_EQ(curve.knots[i], expectedKnots[size_t(i)]);
    for (int32_t i = 0; i < curve.numControlPoints; ++i) {
      EXPECT_EQ(curve.controlPoints[i].x, expectedPoints[size_t(i)].x) << i;
      EXPECT_EQ(curve.controlPoints[i].y, expectedPoints[size_t(i)].y) << i;
      EXPECT_EQ(curve.controlPoints[i].z, expectedPoints[size_t(i)].z) << i;
    }
    if (allocator) continue;
    const KvGePoint3d* block = curve.controlPoints;
    const double* knotBlock = curve.knots;
    const std::unique_ptr<KvGeNurbCurve3d> nurbs(curve.releaseToNurbCurve3d(1e-9));
    ASSERT_NE(nurbs, nullptr);
    EXPECT_EQ(curve.controlPoints, nullptr);
    KvGeLightNurbCurve view;
    view.setViewOf(*nurbs);
    EXPECT_EQ(view.controlPoints, block);
    EXPECT_EQ(view.knots, knotBlock);
  }
  // Without a successful run there is nothing to write: -1 and an empty curve.
  Interpolator<3> idle;
  KvGeLightNurbCurve empty;
  EXPECT_EQ(idle.getResult(empty, 0, 1, 2), -1);
  EXPECT_EQ(empty.numKnots, 0);
  EXPECT_EQ(empty.controlPoints, nullptr);
}

// Statuses: a source that never meets its tolerance within 30000 samples gives 4 with both lists
// emptied; one that never meets it at all halves until the step falls to 1e-12 of the width (5);
// a failure code of the source is passed on unchanged.
TEST(KvGeHermiteCurveInterpolation, StatusesOfFailedRuns) {
  {
    // sin(1000 t) within 1e-12 needs some 10^5 cubic pieces.
    FunctionSource source(
        0.0, 1.0,
        [](double t, double* v, double* d) {
          v[0] = std::sin(1000 * t), v[1] = 0, v[2] = 0;
          d[0] = 1000 * std::cos(1000 * t), d[1] = 0, d[2] = 0;
        },
        1e-12);
    Interpolator<3> driver;
    driver.setSource(&source);
    EXPECT_EQ(driver.run(), kHermiteTooManySamples);
    EXPECT_EQ(driver.samples().length(), 0);
    EXPECT_LE(source.evaluations, 30000 + 40);
  }
  {
    FunctionSource source(0.0, 1000.0, line, 1e-10);
    source.errorRule = [](double) { return 2.0; };
    Interpolator<3> driver;
    driver.setSource(&source);
    EXPECT_EQ(driver.run(), kHermiteStepTooSmall);
    // Depth first from the lower end: about 40 halvings, each probing the mid point once.
    EXPECT_LT(source.evaluations, 200);
    // The ends, then one mid point for each of the 40 steps above 1e-12 of the width: the step
    // at or below it is refused before any of its checks.
    EXPECT_EQ(source.evaluations, 2 + 40);
  }
  for (const double where : {0.0, 1.0}) {
    FunctionSource source(0.0, 1.0, wave, 1e-6);
    source.failAt = where;
    source.failCode = 2;
    Interpolator<3> driver;
    driver.setSource(&source);
    EXPECT_EQ(driver.run(), 2) << where;
  }
}

// A periodic component that crosses its seam: the source gives the angle wrapped into [0, 2 pi),
// the knots carry it unwrapped (consecutive knots less than half a period apart), and the whole
// set is moved by whole periods so that min + 0.4798... x extent lies in the range.
TEST(KvGeHermiteCurveInterpolation, PeriodicComponentsStayContinuous) {
  FunctionSource source(
      5.0, 8.0,
      [](double t, double* v, double* d) {
        v[0] = std::fmod(t, 2.0 * kPi), v[1] = std::cos(t), v[2] = 0;
        d[0] = 1, d[1] = -std::sin(t), d[2] = 0;
      },
      1e-8);
  source.periodicComponent = 0;
  Interpolator<3> driver;
  driver.setSource(&source);
  ASSERT_EQ(driver.run(), kHermiteOk);
  const KvVector<Sample<3>>& knots = driver.samples();
  ASSERT_GT(knots.length(), 2);
  double least = 1e100, most = -1e100;
  for (int32_t i = 0; i < knots.length(); ++i) {
    least = std::min(least, knots[i].values[0]);
    most = std::max(most, knots[i].values[0]);
    if (i > 0) EXPECT_LT(std::fabs(knots[i].values[0] - knots[i - 1].values[0]), kPi);
    // One whole-period shift for the whole set.
    EXPECT_NEAR(knots[i].values[0] - knots[i].parameter, knots[0].values[0] - knots[0].parameter,
                1e-12);
  }
  const double reference = least + std::min(2.0 * kPi, most - least) * 0.4798462645147567;
  EXPECT_GE(reference, 0.0);
  EXPECT_LE(reference, 2.0 * kPi);
}

// The checks of a segment run at its middle, its three-quarter point, its quarter point, then the
// grid points in increasing order, and the first that fails rejects the segment at once.
TEST(KvGeHermiteCurveInterpolation, ChecksRunInTheirOrderAndStopAtTheFirstFailure) {
  struct Case {
    int32_t grid;
    double failing;
    std::vector<double> evaluated;
  };
  const Case cases[] = {
      {8, -1.0, {0, 1, 0.5, 0.75, 0.25, 0.125, 0.375, 0.625, 0.875}},
      {1, 0.5, {0, 1, 0.5, 0.25, 0.375, 0.125, 0.75, 0.875, 0.625}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "grid " << c.grid);
    FunctionSource source(0.0, 1.0, cubic, 1e-10);
    source.errorRule = [&](double t) { return t == c.failing ? 2.0 : 0.0; };
    Interpolator<3> driver;
    driver.setSource(&source);
    driver.setCheckGridSize(c.grid);
    ASSERT_EQ(driver.run(), kHermiteOk);
    EXPECT_EQ(source.evaluated, c.evaluated);
  }
}

// An interval without bounds is interpolated over [-1e100, 1e100]; an interval bounded on one
// side only keeps that bound. A constant source is exact on one segment, so the knots are the
// ends as the driver took them.
TEST(KvGeHermiteCurveInterpolation, UnboundedEndsBecomeTheSentinels) {
  class Constant final : public SourceCurve<3> {
   public:
    explicit Constant(const KvGeParamInterval& interval) : interval_(interval) {}
    void getInterval(KvGeParamInterval& interval) const override { interval = interval_; }
    int32_t evaluate(double, double* out, const double*) override {
      for (int k = 0; k < 3; ++k) out[k] = k + 1.0, out[3 + k] = 0.0;
      return 0;
    }
    int32_t estimateError(double t, double& error, const double* prediction, bool& ready,
                          double* buffer) override {
      if (!ready) evaluate(t, buffer, prediction), ready = true;
      error = std::fabs(buffer[0] - prediction[0]);
      return 0;
    }

   private:
    KvGeParamInterval interval_;
  };
  struct Case {
    KvGeParamInterval interval;
    std::vector<double> knots;
  };
  const Case cases[] = {{KvGeParamInterval(), {-1e100, 1e100}},
                        {KvGeParamInterval(true, 2.0), {2.0, 1e100}},
                        {KvGeParamInterval(false, 2.0), {-1e100, 2.0}}};
  for (const Case& c : cases) {
    Constant source(c.interval);
    Interpolator<3> driver;
    driver.setSource(&source);
    ASSERT_EQ(driver.run(), kHermiteOk);
    EXPECT_EQ(knotParameters(driver), c.knots);
  }
}

// A rejected segment whose ends are adjacent doubles has no midpoint strictly between them: 5,
// and the stored status is left as it was. The interval is so short that its steps never fall to
// 1e-12 of its width first.
TEST(KvGeHermiteCurveInterpolation, ASegmentThatCannotBeHalvedGivesFive) {
  const double lower = 1.0, upper = 1.0 + 64 * std::numeric_limits<double>::epsilon();
  FunctionSource source(lower, upper, line, 1e-10);
  source.errorRule = [](double) { return 2.0; };
  Interpolator<3> driver;
  driver.setSource(&source);
  EXPECT_EQ(driver.run(), kHermiteStepTooSmall);
  EXPECT_EQ(driver.status(), kHermiteOk);
}

// A source written directly on the sample interface hands its values over with setEvaluated,
// which marks the record evaluated. One that leaves an end unevaluated, while reporting
// success, has given no sample to interpolate: refused, not a success without knots.
TEST(KvGeHermiteCurveInterpolation, DirectSourcesHandOverTheirSamples) {
  class Direct final : public SourceCurve2<3> {
   public:
    explicit Direct(bool lazy) : lazy_(lazy) {}
    void getInterval(KvGeParamInterval& interval) const override {
      interval = KvGeParamInterval(0.0, 2.0);
    }
    int32_t evaluateSample(Sample<3>& sample, const double*, const Sample<3>*,
                           const Sample<3>*) override {
      if (sample.needsEvaluation && !lazy_) {
        double v[3], d[3];
        line(sample.parameter, v, d);
        sample.setEvaluated(v, d);
        EXPECT_FALSE(sample.needsEvaluation);
        EXPECT_TRUE(sample.justEvaluated);
      }
      return 0;
    }
    int32_t estimateSampleError(Sample<3>& sample, double& error, const double* prediction,
                                const Sample<3>* previous, const Sample<3>* next) override {
      evaluateSample(sample, prediction, previous, next);
      error = std::fabs(sample.values[0] - prediction[0]) / 1e-10;
      return 0;
    }

   private:
    bool lazy_;
  };
  Direct source(false);
  Interpolator<3> driver;
  driver.setSource(&source);
  ASSERT_EQ(driver.run(), kHermiteOk);
  ASSERT_EQ(knotParameters(driver), (std::vector<double>{0.0, 2.0}));
  EXPECT_EQ(driver.samples()[1].values[0], 5.0);
  EXPECT_EQ(driver.samples()[1].derivatives[1], -3.0);
  Direct lazy(true);
  Interpolator<3> idle;
  idle.setSource(&lazy);
  EXPECT_EQ(errorRaisedBy([&] { idle.run(); }), eInvalidInput);
}

// The driver asks each component for its period with a preset range {tolerance 1e-12, 0, 0,
// unbounded at both ends}; a source that keeps the default answers with that same range, not
// periodic.
TEST(KvGeHermiteCurveInterpolation, ComponentPeriodsAreAskedWithTheUnboundedPreset) {
  class Recording final : public SourceCurve<3> {
   public:
    void getInterval(KvGeParamInterval& interval) const override {
      interval = KvGeParamInterval(0.0, 1.0);
    }
    bool getComponentPeriod(int32_t component, KvGeParamInterval& range,
                            bool& periodic) const override {
      asked.push_back(component);
      EXPECT_FALSE(range.boundedBelow);
      EXPECT_FALSE(range.boundedAbove);
      EXPECT_EQ(range.lowerBound, 0.0);
      EXPECT_EQ(range.upperBound, 0.0);
      EXPECT_EQ(range.tolerance, 1e-12);
      periodic = true;
      range = KvGeParamInterval(5.0, 6.0);
      const bool answer = SourceCurve<3>::getComponentPeriod(component, range, periodic);
      EXPECT_FALSE(answer);
      EXPECT_FALSE(periodic);
      EXPECT_FALSE(range.boundedBelow || range.boundedAbove);
      EXPECT_EQ(range.lowerBound, 0.0);
      EXPECT_EQ(range.upperBound, 0.0);
      EXPECT_EQ(range.tolerance, 1e-12);
      return answer;
    }
    int32_t evaluate(double t, double* out, const double*) override {
      line(t, out, out + 3);
      return 0;
    }
    int32_t estimateError(double, double& error, const double*, bool& ready,
                          double*) override {
      ready = true;
      error = 0.0;
      return 0;
    }
    mutable std::vector<int32_t> asked;
  } source;
  Interpolator<3> driver;
  driver.setSource(&source);
  EXPECT_EQ(source.asked, (std::vector<int32_t>{0, 1, 2}));
}

// A component range without an upper bound reaches to 1e100: values far inside it stay as
// the source gave them.
TEST(KvGeHermiteCurveInterpolation, AnUnboundedComponentRangeReachesTheSentinel) {
  FunctionSource source(0.0, 1.0, cubic, 1e-10);
  source.periodicComponent = 2;
  source.periodUnboundedAbove = true;
  Interpolator<3> driver;
  driver.setSource(&source);
  ASSERT_EQ(driver.run(), kHermiteOk);
  ASSERT_EQ(knotParameters(driver), (std::vector<double>{0.0, 1.0}));
  EXPECT_EQ(driver.samples()[0].values[2], 1.0);
  EXPECT_EQ(driver.samples()[1].values[2], 0.0);
}

// A periodic component whose range is 1e-50 wide or less has no period to wrap by.
TEST(KvGeHermiteCurveInterpolation, RefusesPeriodsThatAreNotPositive) {
  for (double period : {0.0, 1e-50, -1.0}) {
    FunctionSource source(0.0, 1.0, wave, 1e-6);
    source.periodicComponent = 1;
    source.period = period;
    Interpolator<3> driver;
    driver.setSource(&source);
    std::string message;
    try {
      driver.run();
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eGeneralModelingFailure);
      message = std::string(e.description().toAnsi());
    }
    EXPECT_NE(message.find("Period must be positive"), std::string::npos) << period;
  }
}

// A source whose values depend on the sample before them (as a sweep's rotation-minimising frame
// does): every accepted knot was last evaluated from the knot before it, so a cached record
// computed from another previous sample is computed again. Nine components, as the sweep has.
TEST(KvGeHermiteCurveInterpolation, RecomputesKnotsFromTheirPreviousSample) {
  class Chained final : public SourceCurve<9> {
   public:
    void getInterval(KvGeParamInterval& interval) const override {
      interval = KvGeParamInterval(0.0, 3.0, 1e-12);
    }
    bool dependsOnPrevious() const override { return true; }
    void setPrevious(const Sample<9>* previous, const double* values) override {
      EXPECT_EQ(previous != nullptr, values != nullptr);
      previous_ = previous ? previous->parameter : -1e100;
    }
    int32_t evaluate(double t, double* out, const double*) override {
      ++evaluations;
      for (int k = 0; k < 9; ++k) {
        out[k] = std::sin((k + 1) * 0.4 * t);
        out[9 + k] = (k + 1) * 0.4 * std::cos((k + 1) * 0.4 * t);
      }
      // The last component remembers which sample this one was computed from.
      out[8] = previous_;
      out[17] = 0.0;
      return 0;
    }
    int32_t estimateError(double t, double& error, const double* prediction, bool& ready,
                          double* buffer) override {
      if (!ready) {
        evaluate(t, buffer, prediction);
        ready = true;
      }
      double sum = 0.0;
      for (int k = 0; k < 8; ++k)
        sum += (buffer[k] - prediction[k]) * (buffer[k] - prediction[k]);
      error = std::sqrt(sum) / 1e-6;
      return 0;
    }
    int evaluations = 0;

   private:
    double previous_ = -1e100;
  } source;
  Interpolator<9> driver;
  driver.setSource(&source);
  ASSERT_EQ(driver.run(), kHermiteOk);
  const KvVector<Sample<9>>& knots = driver.samples();
  ASSERT_GT(knots.length(), 3);
  EXPECT_EQ(knots[0].values[8], -1e100);
  for (int32_t j = 1; j < knots.length(); ++j) {
    EXPECT_EQ(knots[j].previousParameter, knots[j - 1].parameter) << j;
    EXPECT_EQ(knots[j].values[8], knots[j - 1].parameter) << j;
  }
}

// Bad set-ups are refused before any loop: no source, interval ends that are no numbers or lie
// beyond the unbounded sentinel, an empty interval, end samples that are not finite.
TEST(KvGeHermiteCurveInterpolation, RefusesHostileInput) {
  {
    Interpolator<3> driver;
    EXPECT_EQ(errorRaisedBy([&] { driver.run(); }), eInvalidInput);
  }
  const double nan = std::nan(""), inf = HUGE_VAL;
  struct Case {
    double lower, upper;
    bool nanValues;
  };
  for (const Case& c : {Case{nan, 1.0, false}, Case{0.0, inf, false}, Case{-1e300, 0.0, false},
                        Case{1.0, 1.0, false}, Case{2.0, 1.0, false}, Case{0.0, 1.0, true}}) {
    FunctionSource source(c.lower, c.upper,
                          c.nanValues ? Function([&](double, double* v, double* d) {
                            v[0] = v[1] = v[2] = nan;
                            d[0] = d[1] = d[2] = 0;
                          })
                                      : Function(line),
                          1e-10);
    Interpolator<3> driver;
    driver.setSource(&source);
    EXPECT_EQ(errorRaisedBy([&] { driver.run(); }), eInvalidInput) << c.lower << " " << c.upper;
    EXPECT_LE(source.evaluations, 2);
  }
}

}  // namespace kvgehermitecurveinterpolationtest

namespace kvgehermitecurveinterpolationtest {

namespace {

// A C2 bump of height 0.01 over [0.335, 0.415], zero elsewhere: the ends and the quarter points
// of [0, 1] see nothing of it.
void hiddenBump(double t, double* v, double* d) {
  const double centre = 0.375, halfWidth = 0.04, height = 0.01;
  const double s = (t - centre) / halfWidth;
  v[1] = v[2] = d[1] = d[2] = 0.0;
  if (std::fabs(s) >= 1.0) {
    v[0] = d[0] = 0.0;
    return;
  }
  const double q = 1.0 - s * s;
  v[0] = height * q * q * q;
  d[0] = height * 3.0 * q * q * (-2.0 * s / halfWidth);
}

// The C1 cubic Hermite interpolant of the knots, component 0, written out here independently of
// the driver's Bezier form.
double hermiteAt(const Interpolator<3>& driver, double t) {
  const auto& knots = driver.samples();
  for (int32_t i = 0; i + 1 < knots.length(); ++i) {
    const auto& a = knots[i];
    const auto& b = knots[i + 1];
    if (t > b.parameter && i + 2 < knots.length()) continue;
    const double h = b.parameter - a.parameter, u = (t - a.parameter) / h;
    const double h00 = 2 * u * u * u - 3 * u * u + 1, h10 = u * u * u - 2 * u * u + u;
    const double h01 = -2 * u * u * u + 3 * u * u, h11 = u * u * u - u * u;
    return h00 * a.values[0] + h10 * h * a.derivatives[0] + h01 * b.values[0] +
           h11 * h * b.derivatives[0];
  }
  return std::nan("");
}

}  // namespace

// A feature that falls between the quarter points passes every check of the plain driver; with
// segment probes it is found, and the result then follows the source everywhere, not only at
// the check points.
TEST(KvGeHermiteCurveInterpolation, SegmentProbesFindWhatTheQuarterPointsMiss) {
  const double tolerance = 1e-3;
  for (const int32_t probes : {0, 16}) {
    FunctionSource source(0.0, 1.0, hiddenBump, tolerance);
    Interpolator<3> driver;
    driver.setSource(&source);
    driver.setCheckGridSize(1);
    driver.setSegmentProbeCount(probes);
    ASSERT_EQ(driver.run(), kHermiteOk) << probes;
    double worst = 0.0;
    for (int i = 0; i <= 4000; ++i) {
      const double t = i / 4000.0;
      double v[3], d[3];
      hiddenBump(t, v, d);
      worst = std::fmax(worst, std::fabs(hermiteAt(driver, t) - v[0]));
    }
    if (probes == 0) {
      EXPECT_EQ(knotParameters(driver), (std::vector<double>{0.0, 1.0}));
      EXPECT_NEAR(worst, 0.01, 1e-12);
    } else {
      EXPECT_GT(driver.samples().length(), 2);
      EXPECT_LE(worst, 1.05 * tolerance);
    }
  }
}

}  // namespace kvgehermitecurveinterpolationtest
