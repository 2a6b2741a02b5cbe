#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "KvGeCircArc3d.h"
#include "KvGeCylinder.h"
#include "KvGeLine2d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGeLinearPrimitives.h"
#include "KvGePlane.h"
#include "KvGeRangeCorrespondence.h"

namespace kvgerangecorrespondencetest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
constexpr double kPi = std::numbers::pi;

TEST(KvGeRangeCorrespondence, PointOnLineTakesAnyDirectionLength) {
  struct Case {
    P p;
    V d;
    double t;
    bool on;
  };
  const P q(1, 1, 0);
  const Case cases[] = {
      {P(5, 1.05, 0), V(10, 0, 0), 0.1, true},    // a long direction is not a unit
      {P(5, 1.1, 0), V(0.5, 0, 0), 0.1, false},   // 1.1 - 1 is a rounding above t
      {P(5, 1.2, 0), V(1, 0, 0), 0.1, false},
      {P(1.05, 1, 0), V(0, 0, 0), 0.1, true},     // a zero direction tests the distance to q
      {P(1.2, 1, 0), V(0, 0, 0), 0.1, false},
      {P(1.2, 1, 0), V(0.05, 0, 0), 0.1, false},  // shorter than t: still the point q
  };
  for (const Case& c : cases)
    EXPECT_EQ(kvgeIsPointOnLine(c.p, q, c.d, c.t), c.on) << c.p.x << " " << c.p.y;
}

TEST(KvGeRangeCorrespondence, PointOnPlaneMeasuresTheTrueDistance) {
  EXPECT_TRUE(kvgeIsPointOnPlane(P(3, 4, 0.05), P(0, 0, 0), V(0, 0, 1), 0.1));
  EXPECT_TRUE(kvgeIsPointOnPlane(P(3, 4, 0.1), P(0, 0, 0), V(0, 0, 1), 0.1));
  EXPECT_FALSE(kvgeIsPointOnPlane(P(3, 4, 0.11), P(0, 0, 0), V(0, 0, 1), 0.1));
  // The normal's length does not scale the distance.
  EXPECT_TRUE(kvgeIsPointOnPlane(P(3, 4, 0.05), P(0, 0, 0), V(0, 0, 3), 0.1));
}

TEST(KvGeRangeCorrespondence, IntervalsCompareOnlyTheirBoundedEnds) {
  KvGeParamInterval lowOpenA(false, 5.0), lowOpenB(false, 5.0 + 1e-7);
  lowOpenA.lowerBound = -3.0;
  lowOpenB.lowerBound = 99.0;  // unbounded below: not compared
  EXPECT_TRUE(kvgeIntervalsEqual(lowOpenA, lowOpenB, 1e-6));
  EXPECT_FALSE(kvgeIntervalsEqual(lowOpenA, lowOpenB, 1e-8));
  EXPECT_TRUE(kvgeIntervalsEqual(KvGeParamInterval(0.0, 1.0), KvGeParamInterval(1e-6, 1), 1e-6));
  EXPECT_FALSE(kvgeIntervalsEqual(KvGeParamInterval(0.0, 1.0), KvGeParamInterval(true, 0.0), 1.0));
  EXPECT_TRUE(kvgeIntervalsEqual(KvGeParamInterval(), KvGeParamInterval(), 0.0));
  const KvGeUvBox a{KvGeParamInterval(0.0, 1.0), KvGeParamInterval(2.0, 3.0)};
  KvGeUvBox b = a;
  EXPECT_TRUE(kvgeUvBoxesEqual(a, b, 0.0));
  b.v.upperBound = 3.01;
  EXPECT_FALSE(kvgeUvBoxesEqual(a, b, 0.001));
}

TEST(KvGeRangeCorrespondence, ParameterCurveRunningAgainstTheCurveIsReversed) {
  const KvGePlane plane(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0));
  const KvGeLineSeg3d curve(P(0, 0, 0), P(4, 0, 0));
  const KvGeLineSeg2d along(KvGePoint2d(0, 0), KvGePoint2d(4, 0));
  const KvGeLineSeg2d against(KvGePoint2d(4, 0), KvGePoint2d(0, 0));
  const KvGeParamInterval unit(0.0, 1.0);
  EXPECT_FALSE(kvgeIsCurveOnSurfaceReversed(curve, unit, plane, along, unit));
  EXPECT_TRUE(kvgeIsCurveOnSurfaceReversed(curve, unit, plane, against, unit));
  // A parameter curve at the middle, equally near both quarter points: a tie is not reversed.
  const KvGeLineSeg2d still(KvGePoint2d(2, 0), KvGePoint2d(2, 0.0));
  EXPECT_FALSE(kvgeIsCurveOnSurfaceReversed(curve, unit, plane, still, unit));
}

TEST(KvGeRangeCorrespondence, FullCircleMapsToAFullPeriodOfACircleStartingElsewhere) {
  const KvGeCircArc3d a(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 2.0);
  const KvGeCircArc3d b(P(0, 0, 0), V(0, 0, 1), V(0, 1, 0), 2.0);
  const KvGeParamInterval r = kvgeCorrespondingRange(a, KvGeParamInterval(0.0, 2 * kPi), b, {});
  ASSERT_TRUE(r.isBounded());
  EXPECT_NEAR(r.upperBound - r.lowerBound, 2 * kPi, 1e-9);
  EXPECT_NEAR(r.tolerance, 1e-12, 0.0);
  // A quarter of a maps to the same quarter's parameters on b, a quarter turn earlier.
  const KvGeParamInterval q = kvgeCorrespondingRange(a, KvGeParamInterval(kPi / 2, kPi), b, {});
  EXPECT_NEAR(q.lowerBound, 0.0, 1e-9);
  EXPECT_NEAR(q.upperBound, kPi / 2, 1e-9);
  // The ends are ordered whatever the run of b.
  const KvGeLineSeg3d forward(P(0, 0, 0), P(10, 0, 0)), backward(P(10, 0, 0), P(0, 0, 0));
  const KvGeParamInterval s = kvgeCorrespondingRange(forward, KvGeParamInterval(0.2, 0.3),
                                                     backward, {});
  EXPECT_NEAR(s.lowerBound, 0.7, 1e-12);
  EXPECT_NEAR(s.upperBound, 0.8, 1e-12);
}

TEST(KvGeRangeCorrespondence, WholeCylinderBoxMapsToOnePeriodOnAnotherParametrisation) {
  const KvGeCylinder a(1.0, P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), KvGeParamInterval(0.0, 5.0), -kPi,
                       kPi);
  const KvGeCylinder b(1.0, P(0, 0, 0), V(0, 0, 1), V(0, 1, 0), KvGeParamInterval(0.0, 5.0), -kPi,
                       kPi);
  KvGeParamInterval uA, vA;
  a.getEnvelope(uA, vA);
  const KvGeUvBox box{KvGeParamInterval(1.0, 2.0), KvGeParamInterval(-kPi, kPi)};
  const KvGeUvBox mapped = kvgeCorrespondingUvBox(a, box, b, {});
  EXPECT_NEAR(mapped.u.lowerBound, 1.0, 1e-9);
  EXPECT_NEAR(mapped.u.upperBound, 2.0, 1e-9);
  EXPECT_NEAR(mapped.v.upperBound - mapped.v.lowerBound, 2 * kPi, 1e-9);
  // A part of the turn keeps its width and its points.
  const KvGeUvBox part{KvGeParamInterval(1.0, 2.0), KvGeParamInterval(0.0, 1.0)};
  const KvGeUvBox partMapped = kvgeCorrespondingUvBox(a, part, b, {});
  EXPECT_NEAR(partMapped.v.upperBound - partMapped.v.lowerBound, 1.0, 1e-9);
  EXPECT_NEAR(b.evalPoint(KvGePoint2d(partMapped.u.lowerBound, partMapped.v.lowerBound))
                  .distanceTo(a.evalPoint(KvGePoint2d(1, 0))),
              0.0, 1e-9);
}

}  // namespace

}  // namespace kvgerangecorrespondencetest
