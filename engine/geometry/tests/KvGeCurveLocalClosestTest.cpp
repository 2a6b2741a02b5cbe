#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "KvGeCircArc2d.h"
#include "KvGeCircArc3d.h"
#include "KvGeCurve2d.h"
#include "KvGeCurveTestSupport.h"
#include "KvGeEllipArc3d.h"
#include "KvGeLine3d.h"
#include "KvGeLineSeg2d.h"
#include "KvGePointOnCurve2d.h"
#include "KvGePointOnCurve3d.h"

namespace kvgecurvelocalclosesttest {

using namespace kvgecurvetest;

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
constexpr double kPi = std::numbers::pi;

TEST(KvGeCurve3dLocalClosest, RefinesStartingParametersToTheNearbyPair) {
  struct Case {
    const char* what;
    std::unique_ptr<KvGeCurve3d> a, b;
    double startA, startB;
    P onA, onB;  // the expected pair (computed by hand)
  };
  Case cases[4];
  cases[0] = {"skew segments",
              std::make_unique<KvGeLineSeg3d>(P(-5, 0, 0), P(5, 0, 0)),
              std::make_unique<KvGeLineSeg3d>(P(1, -5, 3), P(1, 5, 3)),
              0.1,
              0.9,
              P(1, 0, 0),
              P(1, 0, 3)};
  cases[1] = {"circle and an unbounded line",
              std::make_unique<KvGeCircArc3d>(P(0, 0, 0), V(0, 0, 1), 2.0),
              std::make_unique<KvGeLine3d>(P(5, 0, 7), V(0, 0, 1)),
              0.3,
              -3.0,
              P(2, 0, 0),
              P(5, 0, 0)};
  // The nearest end of the segment lies outside the other one's reach: the step is pushed back
  // onto the end every time, and the search stops there.
  cases[2] = {"pushed against an end",
              std::make_unique<KvGeLineSeg3d>(P(0, 0, 0), P(1, 0, 0)),
              std::make_unique<KvGeLineSeg3d>(P(3, -1, 0), P(3, 1, 0)),
              0.5,
              0.2,
              P(1, 0, 0),
              P(3, 0, 0)};
  // Of the two local pairs of a circle and a line through its plane, the one near the start.
  cases[3] = {"the near one of two local pairs",
              std::make_unique<KvGeCircArc3d>(P(0, 0, 0), V(0, 0, 1), 1.0),
              std::make_unique<KvGeLine3d>(P(0, 0, 2), V(1, 0, 0)),
              2.8,
              -0.7,
              P(-1, 0, 0),
              P(-1, 0, 2)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KvGePointOnCurve3d onA, onB;
    onA.setCurveParameter(c.startA);
    onB.setCurveParameter(c.startB);
    c.a->getLocalClosestPoints(*c.b, onA, onB);
    EXPECT_EQ(onA.curve(), c.a.get());
    EXPECT_EQ(onB.curve(), c.b.get());
    expectNear(onA.position(), c.onA, 1e-9);
    expectNear(onB.position(), c.onB, 1e-9);
  }
}

TEST(KvGeCurve3dLocalClosest, EllipseAndSegmentMeetTheFirstOrderConditions) {
  // No closed form: the answer must be a stationary pair (the joining vector perpendicular to
  // both tangents, measured by difference quotients) no farther apart than any sampled pair
  // nearby.
  const KvGeEllipArc3d ellipse(P(0, 0, 0), V(1, 0, 0), V(0, 1, 0), 3, 1, 0, kPi);
  const KvGeLineSeg3d segment(P(-4, 4, 2), P(4, 2, -1));
  KvGePointOnCurve3d onEllipse, onSegment;
  onEllipse.setCurveParameter(1.2);
  onSegment.setCurveParameter(0.4);
  ellipse.getLocalClosestPoints(segment, onEllipse, onSegment);
  const double s = onEllipse.curveParameter(), t = onSegment.curveParameter();
  const V joining = onSegment.position() - onEllipse.position();
  EXPECT_NEAR(joining.dotProduct(differenceQuotient(ellipse, s)), 0.0, 1e-7);
  EXPECT_NEAR(joining.dotProduct(differenceQuotient(segment, t)), 0.0, 1e-7);
  double best = joining.length();
  for (int i = -200; i <= 200; ++i)
    for (int j = -200; j <= 200; ++j)
      best = std::min(best,
                      ellipse.evalPoint(s + i * 1e-3).distanceTo(segment.evalPoint(t + j * 1e-3)));
  EXPECT_LE(joining.length(), best + 1e-12);
}

// The point forms refine the start to the nearby foot: a segment's interior foot or the end a
// step is pushed against, the near side of a circle. The expected feet are worked by hand.
TEST(KvGeCurveLocalClosest, PointFormsRefineTheStartToTheNearbyFoot) {
  struct Case3d {
    const char* what;
    std::unique_ptr<KvGeCurve3d> curve;
    P point;
    double start;
    P foot;
  };
  Case3d cases3d[3];
  cases3d[0] = {"segment interior", std::make_unique<KvGeLineSeg3d>(P(0, 0, 0), P(4, 0, 0)),
                P(1.5, 1, 2), 0.9, P(1.5, 0, 0)};
  cases3d[1] = {"segment end", std::make_unique<KvGeLineSeg3d>(P(0, 0, 0), P(1, 0, 0)),
                P(3, 1, 0), 0.5, P(1, 0, 0)};
  cases3d[2] = {"circle", std::make_unique<KvGeCircArc3d>(P(0, 0, 0), V(0, 0, 1), 2.0),
                P(5, 5, 1), 0.2, P(std::sqrt(2.0), std::sqrt(2.0), 0)};
  for (const Case3d& c : cases3d) {
    SCOPED_TRACE(c.what);
    KvGePointOnCurve3d on;
    on.setCurveParameter(c.start);
    c.curve->getLocalClosestPoints(c.point, on);
    EXPECT_EQ(on.curve(), c.curve.get());
    expectNear(on.position(), c.foot, 1e-9);
  }

  struct Case2d {
    const char* what;
    std::unique_ptr<KvGeCurve2d> curve;
    KvGePoint2d point;
    double start;
    KvGePoint2d foot;
  };
  Case2d cases2d[3];
  cases2d[0] = {"2d segment interior",
                std::make_unique<KvGeLineSeg2d>(KvGePoint2d(0, 0), KvGePoint2d(1, 0)),
                KvGePoint2d(0.25, 1), 0.0, KvGePoint2d(0.25, 0)};
  cases2d[1] = {"2d segment end",
                std::make_unique<KvGeLineSeg2d>(KvGePoint2d(-1, 2), KvGePoint2d(1, 2)),
                KvGePoint2d(-3, 0), 0.7, KvGePoint2d(-1, 2)};
  cases2d[2] = {"2d circle", std::make_unique<KvGeCircArc2d>(KvGePoint2d(0, 3), 1.0),
                KvGePoint2d(0, 0), 4.0, KvGePoint2d(0, 2)};
  for (const Case2d& c : cases2d) {
    SCOPED_TRACE(c.what);
    KvGePointOnCurve2d on;
    on.setParameter(c.start);
    c.curve->getLocalClosestPoints(c.point, on);
    EXPECT_EQ(on.curve(), c.curve.get());
    expectNear(c.curve->evalPoint(on.parameter()), c.foot, 1e-9);
  }
}

TEST(KvGeCurveLocalClosest, TwoDimensionalCurvesRefineTheirPair) {
  const KvGeLineSeg2d segment(KvGePoint2d(-2, 0), KvGePoint2d(2, 0));
  const KvGeCircArc2d circle(KvGePoint2d(0, 3), 1.0);
  KvGePointOnCurve2d onSegment, onCircle;
  onSegment.setParameter(0.4);
  onCircle.setParameter(4.2);
  segment.getLocalClosestPoints(circle, onSegment, onCircle);
  EXPECT_EQ(onSegment.curve(), &segment);
  EXPECT_EQ(onCircle.curve(), &circle);
  expectNear(segment.evalPoint(onSegment.parameter()), KvGePoint2d(0, 0), 1e-9);
  expectNear(circle.evalPoint(onCircle.parameter()), KvGePoint2d(0, 2), 1e-9);
}

}  // namespace

}  // namespace kvgecurvelocalclosesttest
