#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "KvError.h"
#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeCone.h"
#include "KvGeCylinder.h"
#include "KvGeEllipArc2d.h"
#include "KvGeEllipArc3d.h"
#include "KvGeEllipCone.h"
#include "KvGeEllipCylinder.h"
#include "KvGeKnotSequence.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeNurbCurve3d.h"
#include "KvGeNurbSurface.h"
#include "KvGeOffsetSurface.h"
#include "KvGePeriodicParams.h"
#include "KvGePlane.h"
#include "KvGeRuled.h"
#include "KvGeSphere.h"
#include "KvGeSurfaceImpl.h"
#include "KvGeTorus.h"
#include "KvTestDeadline.h"

namespace kvgeperiodicparamstest {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * kPi;

KvGeParamInterval iv(double lower, double upper) { return KvGeParamInterval(lower, upper); }

struct PeriodicImplPeek : KvGeEntity3d {
  static const KvGeSurfaceImpl& of(const KvGeEntity3d& e) {
    return *static_cast<const KvGeSurfaceImpl*>(implOf(e));
  }
};

// The text of the eGeneralModelingFailure error raised by f, empty when none was.
template <class F>
std::string modelingFailure(F&& f) {
  try {
    f();
  } catch (const KvError& e) {
    EXPECT_EQ(e.resultCode(), eGeneralModelingFailure);
    return std::string(e.description().toAnsi());
  }
  return {};
}

}  // namespace

TEST(KvGePeriodicParams, WrapsIntoTheHalfOpenWindow) {
  struct Case {
    double value, centre, period;
  };
  const Case cases[] = {{kPi, 0, kTwoPi},        {-kPi, 0, kTwoPi},      {0.5, 0, kTwoPi},
                        {7.0, 0, kTwoPi},        {-7.0, 0, kTwoPi},      {1e6, 0, kTwoPi},
                        {-1e6, 3, kTwoPi},       {3 * kPi + 0.25, kPi, kTwoPi},
                        {2.5, 1.0, 1.0},         {1.5, 1.0, 1.0},        {0.5, 1.0, 1.0},
                        {1e300, 0, kTwoPi},      {-40.0, 100.0, 0.75}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " about " << c.centre << " by " << c.period);
    const double w = kvgeWrapPeriodic(c.value, c.centre, c.period);
    // In the window, lower end included and upper end excluded.
    EXPECT_GE(w, c.centre - c.period / 2.0);
    EXPECT_LT(w, c.centre + c.period / 2.0);
    // A whole number of periods away from the value (checked in long double where the value
    // is small enough for the count to mean anything).
    if (std::fabs(c.value) < 1e12) {
      const long double turns = ((long double)c.value - w) / c.period;
      EXPECT_NEAR(double(turns - std::round(turns)), 0.0, 1e-9);
    }
  }
  // The upper end of the window goes to the lower end; the lower end stays.
  EXPECT_EQ(kvgeWrapPeriodic(kPi, 0, kTwoPi), -kPi);
  EXPECT_EQ(kvgeWrapPeriodic(-kPi, 0, kTwoPi), -kPi);
  EXPECT_EQ(kvgeWrapPeriodic(1.5, 1.0, 1.0), 0.5);
  EXPECT_EQ(kvgeWrapIntoPeriodRange(2.5, 0.0, 2.0), 0.5);
  EXPECT_EQ(kvgeWrapIntoRange(2.5, 0.0, 2.0, 4.0), 2.5);
  EXPECT_EQ(kvgeWrapIntoRange(3.5, 0.0, 2.0, 4.0), -0.5);
  // Values and centres that are not finite come back as they are.
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(kvgeWrapPeriodic(inf, 0, kTwoPi), inf);
  EXPECT_TRUE(std::isnan(kvgeWrapPeriodic(std::nan(""), 0, kTwoPi)));
  EXPECT_EQ(kvgeWrapPeriodic(1.0, inf, kTwoPi), 1.0);
}

TEST(KvGePeriodicParams, RefusesPeriodsThatAreNotPositive) {
  for (const double period : {0.0, -1.0, 1e-50, 1e-60, std::nan("")}) {
    SCOPED_TRACE(period);
    const std::string text = modelingFailure([&] { (void)kvgeWrapPeriodic(1.0, 0.0, period); });
    EXPECT_NE(text.find("Period must be positive"), std::string::npos) << text;
  }
  EXPECT_FALSE(modelingFailure([] { (void)kvgeWrapIntoPeriodRange(0.0, 2.0, 1.0); }).empty());
}

TEST(KvGePeriodicParams, APeriodBelowTheSpacingOfDoublesEnds) {
  // Near 1e20 a period of 1e-3 moves nothing: the wrap must still end.
  KvTestDeadline deadline("periodic wrap with a period below the spacing of doubles",
                          std::chrono::milliseconds(10000));
  const double w = kvgeWrapPeriodic(1e20 + 4e6, 1e20, 1e-3);
  EXPECT_TRUE(std::isfinite(w));
  EXPECT_NEAR(w, 1e20, 1e6);
}

TEST(KvGePeriodicParams, PeriodicityOfCurves) {
  const KvGeCircArc3d circle(KvGePoint3d(1, 2, 3), KvGeVector3d(0, 0, 1), 2.0);
  const KvGeCircArc3d arc(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0), 1.0,
                          0.0, 1.0);
  const KvGeLineSeg3d segment(KvGePoint3d(0, 0, 0), KvGePoint3d(1, 1, 1));
  const KvGeLine3d line(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0));
  const KvGeCircArc2d arc2d(KvGePoint2d(0, 0), 3.0, 0.5, 1.0);
  const KvGeLineSeg2d segment2d(KvGePoint2d(0, 0), KvGePoint2d(2, 1));
  // Open elliptical arcs are periodic by their kind, as circular arcs are.
  const KvGeEllipArc3d ellipticArc(KvGePoint3d(0, 0, 0), KvGeVector3d(1, 0, 0),
                                   KvGeVector3d(0, 1, 0), 3.0, 1.0, 0.5, 2.0);
  const KvGeEllipArc2d ellipticArc2d(KvGePoint2d(0, 0), KvGeVector2d(1, 0), KvGeVector2d(0, 1),
                                     3.0, 1.0, 0.5, 2.0);
  struct Case {
    const KvGeCurve3d* curve;
    bool periodic;
  };
  for (const Case& c : {Case{&circle, true}, Case{&arc, true}, Case{&ellipticArc, true},
                        Case{&segment, false},
                        Case{&line, false}, Case{nullptr, false}}) {
    double period = -5.0;
    EXPECT_EQ(kvgeIsCurve3dPeriodic(c.curve, &period), c.periodic);
    EXPECT_EQ(period, c.periodic ? kTwoPi : 0.0);
    EXPECT_EQ(kvgeIsCurve3dPeriodic(c.curve, nullptr), c.periodic);
  }
  double period = 0.0;
  EXPECT_TRUE(kvgeIsCurve2dPeriodic(&arc2d, &period));
  EXPECT_EQ(period, kTwoPi);
  period = 0.0;
  EXPECT_TRUE(kvgeIsCurve2dPeriodic(&ellipticArc2d, &period));
  EXPECT_EQ(period, kTwoPi);
  EXPECT_FALSE(kvgeIsCurve2dPeriodic(&segment2d, &period));
  EXPECT_FALSE(kvgeIsCurve2dPeriodic(nullptr, &period));
}

// Kinds other than arcs and lines answer by their own periodicity: a periodic spline with its
// knot period.
TEST(KvGePeriodicParams, OtherCurvesAnswerByTheirOwnPeriodicity) {
  KvArray<KvGePoint3d> square;
  for (const KvGePoint3d& p : {KvGePoint3d(1, 0, 0), KvGePoint3d(0, 1, 0), KvGePoint3d(-1, 0, 0),
                               KvGePoint3d(0, -1, 0)})
    square.pushBack(p);
  KvGeKnotSequence knots(1e-9);
  for (double k : {0.0, 1.0, 2.0, 3.0, 4.0}) knots.append(k);
  const KvGeNurbCurve3d loop(1, knots, square, true);
  double own = 0.0;
  ASSERT_TRUE(loop.isPeriodic(own));
  double period = -5.0;
  EXPECT_TRUE(kvgeIsCurve3dPeriodic(&loop, &period));
  EXPECT_EQ(period, own);
  KvGeKnotSequence clamped(1e-9);
  for (double k : {0.0, 0.0, 1.0, 2.0, 3.0, 3.0}) clamped.append(k);
  const KvGeNurbCurve3d open(1, clamped, square, false);
  EXPECT_FALSE(kvgeIsCurve3dPeriodic(&open, &period));
}

TEST(KvGePeriodicParams, PeriodicityOfSurfaces) {
  const KvGePoint3d o(0, 0, 0);
  const KvGeVector3d z(0, 0, 1);
  const KvGePlane plane(o, z);
  const KvGeCylinder cylinder;
  const KvGeSphere sphere;
  const KvGeCone cone;
  const KvGeTorus ring(3.0, 1.0, o, z), apple(1.0, 2.0, o, z), touching(2.0, 2.0, o, z),
      inner(3.0, -1.0, o, z), nearly(1.5, 2.0, o, z);
  // Offsets of a ring: outwards by 1 keeps the tube off the axis, by 2.5 it reaches it.
  const KvGeOffsetSurface grown(&ring, 1.0), swollen(&ring, 2.5), shrunk(&inner, 1.5),
      offsetCylinder(&cylinder, 0.5), empty;
  // Surfaces of revolution over part of a turn are periodic in v all the same.
  const KvGeCylinder halfCylinder(1.0, o, z, KvGeVector3d(1, 0, 0), iv(0, 4), 0.0,
                                  kPi);
  const KvGeCone halfCone(0.8, 0.6, o, 1.0, z, KvGeVector3d(1, 0, 0), iv(0, 1),
                          0.0, kPi);
  const KvGeEllipCylinder halfEllipCylinder(1.0, 2.0, o, z, KvGeVector3d(1, 0, 0),
                                            iv(-1, 1), 0.0, kPi);
  const KvGeEllipCone halfEllipCone(0.8, 0.6, o, 1.0, 2.0, z, KvGeVector3d(1, 0, 0),
                                    iv(0, 1), 0.0, kPi);
  struct Case {
    const char* name;
    const KvGeSurface* surface;
    bool u, v;
  };
  const Case cases[] = {
      {"plane", &plane, false, false},
      {"cylinder", &cylinder, false, true},
      {"sphere", &sphere, false, true},
      {"cone", &cone, false, true},
      {"ring torus", &ring, true, true},
      {"torus through its axis", &apple, false, true},
      {"torus touching its axis", &touching, true, true},
      {"torus past its axis", &nearly, false, true},
      {"torus with an inner normal", &inner, true, true},
      {"offset ring", &grown, true, true},
      {"offset ring reaching the axis", &swollen, false, true},
      // An inner normal moves the tube inwards: 1 - 1.5 leaves a tube of radius 0.5.
      {"offset ring with an inner normal", &shrunk, true, true},
      {"offset cylinder", &offsetCylinder, false, true},
      {"offset without a base", &empty, false, false},
      {"half cylinder", &halfCylinder, false, true},
      {"half cone", &halfCone, false, true},
      {"half elliptic cylinder", &halfEllipCylinder, false, true},
      {"half elliptic cone", &halfEllipCone, false, true},
      {"no surface", nullptr, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double period = -5.0;
    EXPECT_EQ(kvgeIsSurfacePeriodic(true, c.surface, 1e-9, &period), c.u);
    if (c.u) EXPECT_EQ(period, kTwoPi);
    EXPECT_EQ(kvgeIsSurfacePeriodic(false, c.surface, 1e-9, &period), c.v);
    if (c.v) EXPECT_EQ(period, kTwoPi);
    EXPECT_EQ(kvgeIsSurfacePeriodic(false, c.surface, 1e-9, nullptr), c.v);
  }
  EXPECT_TRUE(kvgeIsSurfaceClosed(false, &cylinder, 1e-9));
  EXPECT_FALSE(kvgeIsSurfaceClosed(true, &cylinder, 1e-9));
  EXPECT_FALSE(kvgeIsSurfaceClosed(true, nullptr, 1e-9));
}

// A ruled surface is periodic in u alone, with period 1 when it closes there; other kinds answer
// by their closure, with the length of their envelope as the period.
TEST(KvGePeriodicParams, PeriodicityOfRuledAndOtherSurfacesFollowsTheirClosure) {
  const KvGeCircArc3d low(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), 1.0);
  const KvGeCircArc3d high(KvGePoint3d(0, 0, 2), KvGeVector3d(0, 0, 1), 1.5);
  const KvGeRuled band(low, high);
  const KvGeCircArc3d lowArc(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                             1.0, 0.0, 1.0);
  const KvGeCircArc3d highArc(KvGePoint3d(0, 0, 2), KvGeVector3d(0, 0, 1), KvGeVector3d(1, 0, 0),
                              1.5, 0.0, 1.0);
  const KvGeRuled strip(lowArc, highArc);
  // A degree-1 square tube: its control rows close up in u over [0, 4].
  KvArray<KvGePoint3d> net;
  for (const KvGePoint3d& p : {KvGePoint3d(1, 0, 0), KvGePoint3d(0, 1, 0), KvGePoint3d(-1, 0, 0),
                               KvGePoint3d(0, -1, 0), KvGePoint3d(1, 0, 0)}) {
    net.pushBack(p);
    net.pushBack(p + KvGeVector3d(0, 0, 3));
  }
  KvGeKnotSequence ku(1e-9), kv(1e-9);
  for (double k : {0.0, 0.0, 1.0, 2.0, 3.0, 4.0, 4.0}) ku.append(k);
  for (double k : {0.0, 0.0, 1.0, 1.0}) kv.append(k);
  const KvGeNurbSurface tube(1, 1, 18, 17, 5, 2, net, KvArray<double>(), ku, kv);
  struct Case {
    const char* name;
    const KvGeSurface* surface;
    bool u, v;
    double uPeriod;
  };
  const Case cases[] = {{"closed ruled band", &band, true, false, 1.0},
                        {"open ruled strip", &strip, false, false, 0.0},
                        {"closed NURBS tube", &tube, true, false, 4.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double period = -5.0;
    EXPECT_EQ(kvgeIsSurfacePeriodic(true, c.surface, 1e-9, &period), c.u);
    if (c.u) EXPECT_EQ(period, c.uPeriod);
    EXPECT_EQ(kvgeIsSurfacePeriodic(false, c.surface, 1e-9, &period), c.v);
  }
}

TEST(KvGePeriodicParams, PeriodShiftsThatMakeRangesMeet) {
  struct Case {
    KvGeRange a, b;
    double period, tol;
    bool meets;
    int32_t first, last;
  };
  const Case cases[] = {
      {{0, 1}, {6, 7}, kTwoPi, 1e-9, true, 1, 1},
      {{0, 1}, {2, 3}, kTwoPi, 1e-9, false, 1, 0},
      {{0, 10}, {0, 1}, 2.0, 1e-9, true, -5, 0},
      {{0, 1}, {1 + 2.0, 2 + 2.0}, 2.0, 1e-9, true, 1, 2},
      {{0, 1}, {0.5, 2}, 0.0, 1e-9, true, 0, 0},
      {{0, 1}, {1.5, 2}, 0.0, 1e-9, false, 0, 0},
      {{0, 1}, {1 + 1e-10, 2}, -1.0, 1e-9, true, 0, 0},
      {{0, 1}, {1e300, 1e300}, 1.0, 1e-9, false, 0, 0},
      {{0, 1}, {std::nan(""), 1}, 1.0, 1e-9, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "[" << c.b.lowerBound << ", " << c.b.upperBound << "] by "
                                    << c.period);
    int32_t first = 99, last = 99;
    EXPECT_EQ(kvgePeriodShiftRange(c.a, c.b, c.period, c.tol, first, last), c.meets);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
    // Every shift in the answer makes the ranges meet, and the next ones outside do not.
    if (c.meets && c.period > 0.0) {
      const auto meets = [&](int32_t k) {
        return std::max(c.a.lowerBound, c.b.lowerBound - k * c.period) -
                   std::min(c.a.upperBound, c.b.upperBound - k * c.period) <=
               c.tol;
      };
      for (int32_t k = first; k <= last; ++k) EXPECT_TRUE(meets(k)) << k;
      EXPECT_FALSE(meets(first - 1));
      EXPECT_FALSE(meets(last + 1));
    }
  }
}

TEST(KvGePeriodicParams, OverlapOfIntervalsOnAPeriodicParameter) {
  using I = KvGeParamInterval;
  struct Case {
    const char* name;
    I a;
    I b;
    bool meets;
    double lower, upper;
  };
  const Case cases[] = {
      {"b one period up", iv(0, 1), iv(6, 7), true, 0, 7 - kTwoPi},
      {"a covers a period", iv(0, 7), iv(2, 3), true, 2, 3},
      {"a covers a period, b longer", iv(0, 7), iv(1, 9), true, 1, 1 + kTwoPi},
      {"b covers a period", iv(1, 2), iv(-3, 4), true, 1, 2},
      {"apart", iv(0, 1), iv(2, 3), false, 0, 0},
      {"b below by two periods", iv(0, 3), iv(2 - 2 * kTwoPi, 2.5 - 2 * kTwoPi), true, 2, 2.5},
      // b's copy meets a on both sides of the seam: the whole of a.
      {"across the seam", iv(0, 6), iv(5, 7.5), true, 0, 6},
      {"b unbounded", iv(0, 1), I(false, 5.0), true, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    I result = iv(-9, -9);
    EXPECT_EQ(kvgePeriodicIntervalOverlap(c.a, kTwoPi, c.b, result), c.meets);
    if (!c.meets) continue;
    EXPECT_TRUE(result.isBounded());
    EXPECT_NEAR(result.lowerBound, c.lower, 1e-12);
    EXPECT_NEAR(result.upperBound, c.upper, 1e-12);
  }
  // A reference without both ends is met by a plain clip.
  I result;
  EXPECT_TRUE(kvgePeriodicIntervalOverlap(I(true, 2.0), kTwoPi, iv(0, 5), result));
  EXPECT_NEAR(result.lowerBound, 2.0, 1e-15);
  EXPECT_NEAR(result.upperBound, 5.0, 1e-15);
}

TEST(KvGePeriodicParams, BoxesClippedToTheEnvelope) {
  using I = KvGeParamInterval;
  // A cylinder of height [0, 4] over the angles [0, pi]; a torus over its full angles.
  const KvGeCylinder cylinder(1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                              KvGeVector3d(1, 0, 0), iv(0, 4), 0.0, kPi);
  KvGeUvBox envelope;
  cylinder.getEnvelope(envelope);
  ASSERT_TRUE(envelope.v.isBounded());
  const auto impl = [](const KvGeSurface& s) -> const KvGeSurfaceImpl& {
    return PeriodicImplPeek::of(s);
  };
  struct Case {
    const char* name;
    KvGeUvBox requested;
    double uLower, uUpper, vLower, vUpper;
  };
  const Case cases[] = {
      {"default box", KvGeUvBox{}, envelope.u.lowerBound, envelope.u.upperBound,
       envelope.v.lowerBound, envelope.v.upperBound},
      {"inside", KvGeUvBox{iv(1, 2), iv(0.5, 1)}, 1, 2, 0.5, 1},
      {"u cut, v one turn up", KvGeUvBox{iv(-1, 2), iv(0.5 + kTwoPi, 1 + kTwoPi)}, 0, 2, 0.5, 1},
      {"v across the envelope's end", KvGeUvBox{iv(1, 2), iv(3, 4)}, 1, 2, 3, kPi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvGeUvBox result;
    kvgeClipUvBoxPeriodicV(result, impl(cylinder), c.requested, kTwoPi);
    EXPECT_NEAR(result.u.lowerBound, c.uLower, 1e-12);
    EXPECT_NEAR(result.u.upperBound, c.uUpper, 1e-12);
    EXPECT_NEAR(result.v.lowerBound, c.vLower, 1e-12);
    EXPECT_NEAR(result.v.upperBound, c.vUpper, 1e-12);
  }
  // Boxes that miss the envelope: eInvalidInput.
  for (const KvGeUvBox& miss : {KvGeUvBox{iv(5, 6), iv(0, 1)}, KvGeUvBox{iv(1, 2), iv(4, 5)}}) {
    KvGeUvBox result;
    try {
      kvgeClipUvBoxPeriodicV(result, impl(cylinder), miss, kTwoPi);
      ADD_FAILURE() << "accepted";
    } catch (const KvError& e) {
      EXPECT_EQ(e.resultCode(), eInvalidInput);
    }
  }
  // The torus clips both directions across their seams.
  const KvGeTorus torus(3.0, 1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1),
                        KvGeVector3d(1, 0, 0), 0.0, 1.0, 0.0, 2.0);
  KvGeUvBox result;
  kvgeClipUvBoxPeriodicUV(result, impl(torus), KvGeUvBox{iv(0.5 - kTwoPi, 0.8 - kTwoPi),
                                                         iv(1.5 + kTwoPi, 3 + kTwoPi)},
                          kTwoPi, kTwoPi);
  KvGeUvBox torusEnvelope;
  torus.getEnvelope(torusEnvelope);
  EXPECT_NEAR(result.u.lowerBound, std::max(0.5, torusEnvelope.u.lowerBound), 1e-12);
  EXPECT_NEAR(result.u.upperBound, std::min(0.8, torusEnvelope.u.upperBound), 1e-12);
  EXPECT_NEAR(result.v.lowerBound, std::max(1.5, torusEnvelope.v.lowerBound), 1e-12);
  EXPECT_NEAR(result.v.upperBound, std::min(3.0, torusEnvelope.v.upperBound), 1e-12);
}

TEST(KvGePeriodicParams, ParametersWrappedNearAReference) {
  const KvGeTorus torus(3.0, 1.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  const KvGeTorus apple(1.0, 2.0, KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  const KvGePlane plane(KvGePoint3d(0, 0, 0), KvGeVector3d(0, 0, 1));
  KvGePoint2d result;
  kvgeWrapUvNear(result, KvGePoint2d(7.0, -7.0), KvGePoint2d(0, 0), &torus, 1e-9);
  EXPECT_NEAR(result.x, 7.0 - kTwoPi, 1e-15);
  EXPECT_NEAR(result.y, -7.0 + kTwoPi, 1e-15);
  // Only the periodic direction moves.
  kvgeWrapUvNear(result, KvGePoint2d(7.0, -7.0), KvGePoint2d(0, 0), &apple, 1e-9);
  EXPECT_EQ(result.x, 7.0);
  EXPECT_NEAR(result.y, -7.0 + kTwoPi, 1e-15);
  kvgeWrapUvNear(result, KvGePoint2d(7.0, -7.0), KvGePoint2d(0, 0), &plane, 1e-9);
  EXPECT_EQ(result.x, 7.0);
  EXPECT_EQ(result.y, -7.0);
  // Into the envelope: the middle of the torus's angles is the reference; an unbounded
  // envelope (the plane's) leaves the point.
  KvGeUvBox envelope;
  torus.getEnvelope(envelope);
  kvgeWrapUvIntoEnvelope(result, KvGePoint2d(20.0, -20.0), &torus, 1e-9);
  const double mu = (envelope.u.lowerBound + envelope.u.upperBound) / 2;
  const double mv = (envelope.v.lowerBound + envelope.v.upperBound) / 2;
  EXPECT_GE(result.x, mu - kPi);
  EXPECT_LT(result.x, mu + kPi);
  EXPECT_GE(result.y, mv - kPi);
  EXPECT_LT(result.y, mv + kPi);
  kvgeWrapUvIntoEnvelope(result, KvGePoint2d(20.0, -20.0), &plane, 1e-9);
  EXPECT_EQ(result.x, 20.0);
  kvgeWrapUvIntoEnvelope(result, KvGePoint2d(20.0, -20.0), nullptr, 1e-9);
  EXPECT_EQ(result.y, -20.0);
}

}  // namespace kvgeperiodicparamstest
