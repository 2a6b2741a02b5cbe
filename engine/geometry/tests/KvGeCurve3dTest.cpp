#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "KvGeCurve3d.h"
#include "KvGeCurve3dImpl.h"
#include "KvGeCurveTestSupport.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGeNotImplemented.h"
#include "KvTestSupport.h"

namespace kvgecurve3dtest {

using namespace kvgecurvetest;

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
constexpr double kPi = std::numbers::pi;

// A curve class that supplies only the core a class must give (interval, evaluation), so that
// every other query runs through the base's defaults.
enum class Shape {
  kStraight,     // (3t, 4t, 0): speed 5
  kParabola,     // (t, t^2, 0)
  kCircle,       // (cos t, sin t, 0); isPeriodic left to the base
  kCornerLoop,   // (t - t^2, (t - t^2)(t - 1/2), 0): closed at a corner between t = 0 and 1
  kPoint,        // (1, 2, 3) everywhere
};

class ShapeImpl : public KvGeCurve3dImpl {
 public:
  ShapeImpl(Shape shape, double lower, double upper)
      : shape_(shape), interval_(lower, upper) {}
  using KvGeCurve3dImpl::evaluate;
  using KvGeCurve3dImpl::getInterval;
  void getInterval(KvGeParamInterval& interval) const override { interval = interval_; }
  bool isPeriodic(double& period) const override {
    if (shape_ == Shape::kCircle) return KvGeCurve3dImpl::isPeriodic(period);
    return false;
  }
  void evaluate(double t, int32_t count, KvGeVector3d* r) const override {
    V d[3];
    switch (shape_) {
      case Shape::kStraight:
        d[0] = {3 * t, 4 * t, 0};
        d[1] = {3, 4, 0};
        break;
      case Shape::kParabola:
        d[0] = {t, t * t, 0};
        d[1] = {1, 2 * t, 0};
        d[2] = {0, 2, 0};
        break;
      case Shape::kCircle:
        d[0] = {std::cos(t), std::sin(t), 0};
        d[1] = {-std::sin(t), std::cos(t), 0};
        d[2] = {-std::cos(t), -std::sin(t), 0};
        break;
      case Shape::kCornerLoop: {
        const double f = t - t * t, g = f * (t - 0.5);
        d[0] = {f, g, 0};
        d[1] = {1 - 2 * t, (1 - 2 * t) * (t - 0.5) + f, 0};
        d[2] = {-2, -2 * (t - 0.5) + 2 * (1 - 2 * t), 0};
        break;
      }
      case Shape::kPoint:
        d[0] = {1, 2, 3};
        break;
    }
    for (int32_t k = 0; k <= count; ++k)
      r[k] = k < 3 ? d[k] : V();
  }

 private:
  Shape shape_;
  KvGeParamInterval interval_;
};

class ShapeCurve : public KvGeCurve3d {
 public:
  ShapeCurve(Shape shape, double lower, double upper)
      : KvGeCurve3d(new ShapeImpl(shape, lower, upper)) {}
};

// A curve class that overrides nothing at all.
class BareImpl : public KvGeCurve3dImpl {};
class BareCurve : public KvGeCurve3d {
 public:
  BareCurve() : KvGeCurve3d(new BareImpl) {}
};

}  // namespace

TEST(KvGeCurve3d, PointAtFractionOfTheInterval) {
  const ShapeCurve curve(Shape::kParabola, 2, 4);
  expectNear(curve.pointAtFraction(0.5), {3, 9, 0});
  expectNear(curve.pointAtFraction(1.0), {4, 16, 0});
  EXPECT_EQ(errorRaisedBy([&] { curve.pointAtFraction(1.5); }), eNotApplicable);
  EXPECT_EQ(errorRaisedBy([&] { curve.pointAtFraction(-0.1); }), eNotApplicable);
  const KvGeRay3d ray(P{0, 0, 0}, V{1, 0, 0});
  EXPECT_EQ(errorRaisedBy([&] { ray.pointAtFraction(0.5); }), eCurveEndsMissed);
}

TEST(KvGeCurve3d, UniformSamplesLeaveOutAnEndThatRepeatsSmoothly) {
  struct Case {
    Shape shape;
    double lower, upper;
    int32_t count;
    int32_t expected;
  };
  const Case cases[] = {
      {Shape::kParabola, 0, 1, 0, 0},
      {Shape::kParabola, 0, 1, 1, 1},
      {Shape::kParabola, 0, 1, 5, 5},
      // Closed and not known to be periodic: the end point repeats the start and is left out.
      {Shape::kCircle, 0, 2 * kPi, 5, 4},
      // Closed at a corner: the end point stays.
      {Shape::kCornerLoop, 0, 1, 5, 5},
  };
  for (const Case& c : cases) {
    const ShapeCurve curve(c.shape, c.lower, c.upper);
    KvArray<P> points;
    KvArray<double> params;
    curve.getSamplePoints(c.count, points, &params);
    ASSERT_EQ(points.length(), c.expected) << int(c.shape) << " " << c.count;
    ASSERT_EQ(params.length(), c.expected);
    for (int32_t i = 0; i < points.length(); ++i) {
      const double t = c.count == 1 ? c.lower : c.lower + (c.upper - c.lower) * i / (c.count - 1);
      EXPECT_NEAR(params[i], t, 1e-12);
      expectNear(points[i], curve.evalPoint(t));
    }
  }
}

TEST(KvGeCurve3d, SamplingFamilyClearsOrAppendsAsEachFormSays) {
  const ShapeImpl parabola(Shape::kParabola, 0, 2);
  const P marker(99, 99, 99);
  // Every chord of the samples stays within the tolerance of the parabola (checked at the
  // chord's middle against the curve's nearest point there).
  const auto expectChordsWithin = [&](const KvArray<P>& points, int32_t first, double eps) {
    for (int32_t i = first + 1; i < points.length(); ++i) {
      const P middle = points[i - 1] + (points[i] - points[i - 1]) * 0.5;
      double best = 1e300;
      for (int k = 0; k <= 4000; ++k) {
        const double t = points[i - 1].x + (points[i].x - points[i - 1].x) * k / 4000;
        best = std::min(best, middle.distanceTo(P(t, t * t, 0)));
      }
      EXPECT_LE(best, eps * 1.0001);
    }
  };
  KvArray<P> points;
  KvArray<double> params;
  points.append(marker);
  params.append(-1.0);
  // Appending over the own interval keeps what was there.
  parabola.appendSamplePointsOver(nullptr, 1e-3, points, &params);
  ASSERT_GT(points.length(), 3);
  expectNear(points[0], marker, 0.0);
  EXPECT_EQ(params[0], -1.0);
  expectNear(points[1], P(0, 0, 0));
  expectNear(points[points.length() - 1], P(2, 4, 0));
  ASSERT_EQ(params.length(), points.length());
  expectChordsWithin(points, 1, 1e-3);
  // Over an open range nothing is added.
  const int32_t before = points.length();
  KvGeParamInterval open;
  open.boundedAbove = true;
  open.upperBound = 1.0;
  parabola.appendSamplePointsOver(&open, 1e-3, points, &params);
  EXPECT_EQ(points.length(), before);
  const KvGeParamInterval tail(1.0, 2.0);
  parabola.appendSamplePointsOver(&tail, 1e-3, points, nullptr);
  expectNear(points[before], P(1, 1, 0));
  EXPECT_EQ(params.length(), before);
  // Resampling starts afresh between the two parameters.
  parabola.resamplePointsBetween(0.5, 1.5, 1e-4, points, params, nullptr);
  expectNear(points[0], P(0.5, 0.25, 0));
  expectNear(points[points.length() - 1], P(1.5, 2.25, 0));
  ASSERT_EQ(params.length(), points.length());
  for (int32_t i = 0; i < points.length(); ++i)
    EXPECT_NEAR(params[i], points[i].x, 1e-12);
  expectChordsWithin(points, 0, 1e-4);
}

TEST(KvGeCurve3d, ParamAtLengthWalksTheSampledChords) {
  const ShapeCurve curve(Shape::kStraight, 0, 2);  // speed 5
  EXPECT_NEAR(curve.paramAtLength(0.5, 2.0, true), 0.9, 1e-12);
  EXPECT_NEAR(curve.paramAtLength(1.5, 2.0, false), 1.1, 1e-12);
  // Beyond the end forward: the upper bound.
  EXPECT_EQ(curve.paramAtLength(1.5, 50.0, true), 2.0);
  // Beyond the start backward: within tol.equalPoint the lower bound, farther an error.
  EXPECT_EQ(curve.paramAtLength(1.0, 5.0 + 1e-11, false), 0.0);
  EXPECT_EQ(errorRaisedBy([&] { curve.paramAtLength(1.0, 5.5, false); }), eInvalidInput);
  EXPECT_NEAR(curve.length(), 10.0, 1e-12);
  EXPECT_NEAR(curve.length(0.5, 1.0), 2.5, 1e-12);
}

TEST(KvGeCurve3d, LengthOfACurvedPieceFromItsSamples) {
  const ShapeCurve curve(Shape::kParabola, 0, 1);
  // The arc length of y = x^2 over [0, 1].
  const double exact = 0.5 * std::sqrt(5.0) + 0.25 * std::asinh(2.0);
  EXPECT_NEAR(curve.length(), exact, 1e-6);
}

TEST(KvGeCurve3d, ParameterOnTestsTheIntervalWithItsToleranceAndTheEndPoints) {
  const ShapeCurve arc(Shape::kCircle, 0, kPi);
  struct Case {
    double param;
    bool on;
  };
  const Case cases[] = {
      {0.5, true},
      {kPi + 1e-13, true},    // within the interval's tolerance 1e-12
      {kPi + 1e-9, false},    // beyond it, and its point is no end point
      {-2 * kPi, true},       // a turn away: the point is the start point
      {3 * kPi, true},        // the end point a turn on
      {-1.0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(arc.isOn(c.param), c.on) << c.param;
}

TEST(KvGeCurve3d, GenericNearestPointIsTheNearestOfTheCurve) {
  const ShapeCurve curve(Shape::kParabola, -1, 2);
  const P points[] = {{0, 1, 0}, {1, 0, 0}, {-3, 0, 0}, {5, 1, 2}, {0.3, 0.09, 0}, {1, 1, 1}};
  for (const P& p : points) {
    double param = -99;
    const P nearest = curve.closestPointTo(p, param, nullptr);
    expectNear(nearest, curve.evalPoint(param), 0.0);
    expectNearest(curve, p, nearest, -1, 2, std::sqrt(17.0));
    EXPECT_NEAR(curve.parameterOf(p), param, 1e-12);
    EXPECT_TRUE(curve.isOn(nearest));
  }
  // A point of the curve is found exactly; one off it is not on the curve.
  double param = 0;
  EXPECT_TRUE(curve.isOn(P{1.5, 2.25, 0}, param));
  EXPECT_NEAR(param, 1.5, 1e-9);
  EXPECT_FALSE(curve.isOn(P{1.5, 2.26, 0}));
  // Within a range.
  const KvGeParamInterval range(0.5, 1.0);
  EXPECT_NEAR(curve.parameterOf(P{-1, 1, 0}, range), 0.5, 1e-12);
}

TEST(KvGeCurve3d, ExtentsFromTheSamplesInTheMatrixFrame) {
  const ShapeCurve curve(Shape::kParabola, -1, 2);
  const KvGeExtents3d box = curve.calcExtents();
  expectNear(box.minPoint, {-1, 0, 0}, 1e-4);
  expectNear(box.maxPoint, {2, 4, 0}, 1e-12);
  const KvGeParamInterval range(0.5, 1.0);
  const KvGeExtents3d part = curve.calcExtents(&range);
  expectNear(part.minPoint, {0.5, 0.25, 0}, 1e-12);
  expectNear(part.maxPoint, {1, 1, 0}, 1e-12);
  // Taken in a frame moved by (10, 0, 0): the box moves the other way.
  const KvGeMatrix3d frame = KvGeMatrix3d::translationMatrix(V{10, 0, 0});
  const KvGeExtents3d moved = curve.calcExtents(&range, &frame);
  expectNear(moved.minPoint, {-9.5, 0.25, 0}, 1e-12);
  const KvGeParamInterval outside(5.0, 6.0);
  EXPECT_EQ(errorRaisedBy([&] { curve.calcExtents(&outside); }), eInvalidInput);
}

TEST(KvGeCurve3d, DegenerateWhenStartMiddleAndEndCoincide) {
  int32_t type = -1;
  EXPECT_TRUE(ShapeCurve(Shape::kPoint, 0, 1).isDegenerate(type));
  EXPECT_EQ(type, kPosition3d);
  type = -1;
  // A closed loop whose middle lies elsewhere is not degenerate.
  EXPECT_FALSE(ShapeCurve(Shape::kCircle, 0, 2 * kPi).isDegenerate(type));
  EXPECT_EQ(type, -1);
  EXPECT_TRUE(ShapeCurve(Shape::kCircle, 0, 2 * kPi).isClosed());
  EXPECT_FALSE(ShapeCurve(Shape::kParabola, 0, 1).isClosed());
}

TEST(KvGeCurve3d, OperationsAClassLacksReportThemselves) {
  BareCurve bare;
  KvGeCurve3d* a = nullptr;
  KvGeCurve3d* b = nullptr;
  try {
    bare.getSplitCurves(0.5, a, b);
    FAIL() << "no error";
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eNotImplementedYet);
    EXPECT_EQ(KvString(e.description()),
              KvString(u"Not implemented yet method KvGeCurve3dImpl::getSplitCurves for Ge "
                       u"type kCurve3d"));
  }
  EXPECT_EQ(errorRaisedBy([&] { bare.evalPoint(0); }), eNotImplementedYet);
  EXPECT_EQ(errorRaisedBy([&] { bare.copy(); }), eNotImplementedYet);
  // Without a bounded interval there is no length.
  EXPECT_EQ(errorRaisedBy([&] { KvGeRay3d(P{}, V{1, 0, 0}).length(); }), eNotImplementedYet);
}

}  // namespace kvgecurve3dtest
