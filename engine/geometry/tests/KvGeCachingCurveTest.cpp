#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "KvError.h"
#include "KvGeCachingCurve3d.h"
#include "KvGeCircArc3d.h"
#include "KvGeLengthScaledCurve3d.h"
#include "KvGeLine3d.h"
#include "KvGeMatrix3d.h"
#include "KvGePolyline3d.h"
#include "KvGeCurveTestSupport.h"

namespace kvgecachingcurvetest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
using kvgecurvetest::expectNear;
using kvgecurvetest::errorRaisedBy;

}  // namespace

TEST(KvGeCachingCurve3d, ChordQueriesTable) {
  // A segment of length 10 over [0, 1] (ten units per parameter) and a polyline whose
  // parameters are its lengths 0, 1, 4.
  const KvGeLineSeg3d segment(P(0, 0, 0), P(10, 0, 0));
  const P corner[] = {P(0, 0, 0), P(1, 0, 0), P(1, 3, 0)};
  const KvGePolyline3d polyline(3, corner);
  const KvGeCachingCurve3d straight(segment, 1e-6), bent(polyline, 1e-6);
  KvGeParamInterval range;
  straight.getInterval(range);
  EXPECT_EQ(range.lowerBound, 0.0);
  EXPECT_EQ(range.upperBound, 1.0);
  EXPECT_TRUE(range.boundedBelow && range.boundedAbove);

  struct Length {
    const KvGeCurve3d* curve;
    double from, to, expected;
  };
  const Length lengths[] = {{&straight, 0, 1, 10},
                            {&straight, 0.2, 0.7, 5},
                            {&bent, 0.5, 2.5, 2},
                            {&bent, 0, 4, 4},
                            {&bent, 1.0, 1.0, 0}};
  for (const Length& c : lengths)
    EXPECT_NEAR(c.curve->length(c.from, c.to), c.expected, 1e-12) << c.from << " " << c.to;

  struct AtLength {
    const KvGeCurve3d* curve;
    double datum, length;
    bool forward;
    double expected;
  };
  const AtLength atLengths[] = {
      {&straight, 0, 4, true, 0.4}, {&straight, 0.9, 3, false, 0.6}, {&bent, 0.5, 2, true, 2.5},
      {&bent, 2.5, 2, false, 0.5},  {&bent, 0.5, 100, true, 4.0},    {&bent, 3.0, 100, false, 0.0},
      {&bent, 2.0, 0.0, true, 2.0},
  };
  for (const AtLength& c : atLengths)
    EXPECT_NEAR(c.curve->paramAtLength(c.datum, c.length, c.forward), c.expected, 1e-12)
        << c.datum << " " << c.length;

  expectNear(straight.evalPoint(0.25), P(2.5, 0, 0));
  expectNear(bent.evalPoint(2.5), P(1, 1.5, 0));
  V d[2];
  expectNear(straight.evaluate(0.5, 2, d), P(5, 0, 0));
  expectNear(P(0, 0, 0) + d[0], P(10, 0, 0));
  expectNear(P(0, 0, 0) + d[1], P(0, 0, 0));
}

TEST(KvGeCachingCurve3d, LimitsAndRefusals) {
  const P corner[] = {P(0, 0, 0), P(1, 0, 0), P(1, 3, 0)};
  const KvGeCachingCurve3d bent(KvGePolyline3d(3, corner), 1e-6);
  // With three or more vertices, a parameter beyond the samples is an error; with two the end
  // chord runs on.
  EXPECT_EQ(errorRaisedBy([&] { bent.evalPoint(4.1); }), eDegenerateGeometry);
  EXPECT_EQ(errorRaisedBy([&] { bent.evalPoint(4.0 + 1e-11); }), eOk);
  const KvGeCachingCurve3d straight(KvGeLineSeg3d(P(0, 0, 0), P(10, 0, 0)), 1e-6);
  expectNear(straight.evalPoint(1.5), P(15, 0, 0));
  KvGeCachingCurve3d fixed(straight);
  EXPECT_EQ(errorRaisedBy([&] { fixed.transformBy(KvGeMatrix3d::kIdentity); }), eNotImplementedYet);
  // It is its own curve, not an external one.
  EXPECT_FALSE(straight.isOfKind(kExternalCurve3d));
  EXPECT_TRUE(fixed.isEqualTo(straight));
  EXPECT_FALSE(fixed.isEqualTo(bent));
  // A curve with no ends cannot be sampled.
  EXPECT_EQ(errorRaisedBy([] { KvGeCachingCurve3d(KvGeLine3d(P(0, 0, 0), V(1, 0, 0)), 1e-6); }),
            eInvalidInput);
}

TEST(KvGeLengthScaledCurve3d, LengthsAreScaled) {
  const KvGeLineSeg3d segment(P(0, 0, 0), P(5, 0, 0));
  const KvGeLengthScaledCurve3d scaled(segment, 2.0);
  EXPECT_NEAR(scaled.length(), 10.0, 1e-12);
  EXPECT_NEAR(scaled.paramAtLength(0.1, 4.0), segment.paramAtLength(0.1, 2.0), 1e-15);
  const KvGeCircArc3d arc(P(0, 0, 0), V(0, 0, 1), 3.0);
  const KvGeLengthScaledCurve3d half(arc, 0.5);
  EXPECT_NEAR(half.length(0.0, 1.0), 1.5, 1e-9);
  KvGeLengthScaledCurve3d fixed(scaled);
  EXPECT_TRUE(fixed.isEqualTo(scaled));
  EXPECT_FALSE(fixed.isEqualTo(half));
  EXPECT_EQ(errorRaisedBy([&] { fixed.transformBy(KvGeMatrix3d::kIdentity); }), eNotImplementedYet);
}

}  // namespace kvgecachingcurvetest
