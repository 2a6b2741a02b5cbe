#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "KvGeCircArc3d.h"
#include "KvGeCurveTestSupport.h"
#include "KvGeEllipArc3d.h"
#include "KvGeLine3d.h"
#include "KvGePointOnCurve3d.h"

namespace kvgearcclosestpairtest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;

std::vector<P> samples(const KvGeCurve3d& curve, int n) {
  const KvGeParamInterval r = kvgecurvetest::rangeOf(curve);
  std::vector<P> points;
  for (int i = 0; i <= n; ++i)
    points.push_back(curve.evalPoint(r.lowerBound + (r.upperBound - r.lowerBound) * i / n));
  return points;
}

// No pair of a 2000 x 2000 grid over both curves beats the answer, and the answer beats the
// grid by no more than the grid's spacing allows; both points lie on their curves at the
// parameters the points-on-curve report.
void expectNearestPair(const KvGeCurve3d& arc, const KvGeCurve3d& other, double spacing) {
  KvGePointOnCurve3d onArc, onOther;
  arc.getClosestPointTo(other, onArc, onOther);
  ASSERT_EQ(onArc.curve(), &arc);
  ASSERT_EQ(onOther.curve(), &other);
  EXPECT_TRUE(arc.isOn(onArc.curveParameter()));
  EXPECT_TRUE(other.isOn(onOther.curveParameter()));
  const double answer = onArc.position().distanceTo(onOther.position());
  const std::vector<P> a = samples(arc, 2000), b = samples(other, 2000);
  double best = std::numeric_limits<double>::max();
  for (const P& p : a)
    for (const P& q : b)
      best = std::min(best, p.distanceTo(q));
  EXPECT_LE(answer, best + 1e-9);
  EXPECT_GE(answer, best - spacing);
}

}  // namespace

TEST(KvGeArcClosestPairTable, LinesParallelToTheArcsPlane) {
  const KvGeEllipArc3d ellipse(P(1, 2, 3), V(1, 1, 0), V(-1, 1, 0), 4.0, 1.5);
  const KvGeEllipArc3d halfEllipse(P(1, 2, 3), V(1, 1, 0), V(-1, 1, 0), 4.0, 1.5, 0.0, M_PI);
  const KvGeCircArc3d quarter(P(0, 0, 0), V(0, 0, 1), V(1, 0, 0), 2.0, 0.0, M_PI / 2);
  struct Case {
    const KvGeCurve3d* arc;
    P from, to;
  };
  const Case cases[] = {
      {&ellipse, P(-10, 9, 5), P(10, 8, 5)},      // misses, above the plane
      {&ellipse, P(-10, 2, 4), P(10, 3, 4)},      // crosses seen from above
      {&halfEllipse, P(-10, 2, 4), P(10, 3, 4)},  // crosses, one crossing off the arc
      {&quarter, P(-5, -3, 1), P(5, -3, 1)},      // misses on the side the arc is not
      {&quarter, P(1, 1, -2), P(1.2, 1.1, -2)},   // a short segment inside the circle
  };
  for (const Case& c : cases) {
    const KvGeLineSeg3d segment(c.from, c.to);
    SCOPED_TRACE(c.from.x + 100 * c.from.y);
    expectNearestPair(*c.arc, segment, 1e-2);
  }
}

TEST(KvGeArcClosestPairTable, CoplanarCircles) {
  const V z(0, 0, 1);
  struct Case {
    P c1;
    double r1, s1, e1;
    P c2;
    double r2, s2, e2;
  };
  const Case cases[] = {
      {P(0, 0, 0), 2.0, 0.0, 2 * M_PI, P(3, 0, 0), 2.0, 0.0, 2 * M_PI},     // crossing
      {P(0, 0, 0), 2.0, 0.0, M_PI / 4, P(3, 0, 0), 2.0, 0.0, 2 * M_PI},     // crossing off one arc
      {P(0, 0, 0), 1.0, 0.0, 2 * M_PI, P(5, 1, 0), 1.5, 0.0, 2 * M_PI},     // apart
      {P(0, 0, 0), 5.0, 0.0, 2 * M_PI, P(1, 1, 0), 1.0, 0.0, 2 * M_PI},     // nested
      {P(1, 1, 0), 1.0, 0.0, 2 * M_PI, P(0, 0, 0), 5.0, 0.0, 2 * M_PI},     // nested, other way
      {P(0, 0, 0), 1.0, M_PI, 1.5 * M_PI, P(5, 1, 0), 1.5, 0.0, 2 * M_PI},  // apart, far side
  };
  for (const Case& c : cases) {
    const KvGeCircArc3d first(c.c1, z, V(1, 0, 0), c.r1, c.s1, c.e1);
    const KvGeCircArc3d second(c.c2, z, V(1, 0, 0), c.r2, c.s2, c.e2);
    SCOPED_TRACE(c.c2.x + 100 * c.e1);
    expectNearestPair(first, second, 1e-2);
    // A circle given as an elliptical arc goes the same way.
    expectNearestPair(KvGeEllipArc3d(first), second, 1e-2);
  }
}

}  // namespace kvgearcclosestpairtest
