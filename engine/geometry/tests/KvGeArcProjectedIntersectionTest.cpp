#include <gtest/gtest.h>

#include <cmath>

#include "KvGeCircArc3d.h"
#include "KvGeCurveTestSupport.h"
#include "KvGeEllipArc3d.h"
#include "KvGeLine3d.h"
#include "KvGePlane.h"

namespace kvgearcprojectedintersectiontest {

namespace {

using P = KvGePoint3d;
using V = KvGeVector3d;
using kvgecurvetest::expectNear;

// Checks a pair against what it must be, independently of how it was found: the arc point on the
// ellipse's implicit equation and in its plane, the line point on the line, their difference
// along the projection direction.
void expectProjectedPair(const KvGeEllipArc3d& arc, const KvGeLinearEnt3d& line, const V& projDir,
                         const P& onArc, const P& onLine) {
  const V y = onArc - arc.center();
  const V major = arc.majorAxis(), minor = arc.minorAxis();
  const double u = y.dotProduct(major) / arc.majorRadius(),
               v = y.dotProduct(minor) / arc.minorRadius();
  EXPECT_NEAR(u * u + v * v, 1.0, 1e-12);
  EXPECT_NEAR(y.dotProduct(major.cross(minor)), 0.0, 1e-12);
  EXPECT_LT(line.distanceTo(onLine), 1e-12);
  const V gap = onArc - onLine;
  EXPECT_LT(gap.cross(projDir).length(), 1e-10 * std::max(1.0, gap.length()));
}

}  // namespace

TEST(KvGeArcProjectedIntersection, CircleSeenFromAbove) {
  // Radius 2 at height 5; the line y = 1 at height 0 seen straight up crosses it at x = -+sqrt 3.
  const KvGeCircArc3d circle(P(0, 0, 5), V(0, 0, 1), 2.0);
  const KvGeLineSeg3d line(P(-5, 1, 0), P(5, 1, 0));
  int32_t count = -1;
  P a1, a2, l1, l2;
  ASSERT_TRUE(circle.projIntersectWith(line, V(0, 0, 1), count, a1, a2, l1, l2));
  EXPECT_EQ(count, 2);
  expectNear(a1, P(-std::sqrt(3.0), 1, 5), 1e-12);
  expectNear(a2, P(std::sqrt(3.0), 1, 5), 1e-12);
  expectNear(l1, P(-std::sqrt(3.0), 1, 0), 1e-12);
  expectNear(l2, P(std::sqrt(3.0), 1, 0), 1e-12);
  // Seen edge-on there is nothing to cross.
  ASSERT_FALSE(circle.projIntersectWith(line, V(1, 0, 0), count, a1, a2, l1, l2));
  EXPECT_EQ(count, 0);
  expectNear(a1, P(0, 0, 0));
  expectNear(l2, P(0, 0, 0));
}

TEST(KvGeArcProjectedIntersectionTable, TurnedEllipsesAndSlantedViews) {
  const V major = V(1, 1, 0.5) * (1.0 / std::sqrt(2.25));
  const V minor = V(-1, 1, 0) * (1.0 / std::sqrt(2.0));
  struct Case {
    double start, end;
    P from, to;
    V projDir;
    int32_t expected;
  };
  const Case cases[] = {
      {0.0, 2 * M_PI, P(-10, 0, -3), P(10, 0.5, -3), V(0, 0, 1), 2},
      {0.0, 2 * M_PI, P(-10, 0, -3), P(10, 0.5, -3), V(0.3, -0.2, 1), 2},
      // Half the ellipse: only the crossing on its side of the line remains.
      {0.0, M_PI, P(-10, 0, -3), P(10, 0.5, -3), V(0, 0, 1), 1},
      // The segment stops before the second crossing.
      {0.0, 2 * M_PI, P(-10, 0, -3), P(0.5, 0.05, -3), V(0, 0, 1), 1},
      // Far to the side: no crossing.
      {0.0, 2 * M_PI, P(-10, 20, -3), P(10, 20, -3), V(0, 0, 1), 0},
  };
  for (const Case& c : cases) {
    const KvGeEllipArc3d arc(P(1, 2, 3), major, minor, 4.0, 1.5, c.start, c.end);
    const KvGeLineSeg3d line(c.from, c.to);
    int32_t count = -1;
    P a1, a2, l1, l2;
    EXPECT_EQ(arc.projIntersectWith(line, c.projDir, count, a1, a2, l1, l2), c.expected > 0);
    ASSERT_EQ(count, c.expected) << c.start << " " << c.end << " " << c.to.x;
    if (count >= 1) expectProjectedPair(arc, line, c.projDir, a1, l1);
    if (count >= 2) {
      expectProjectedPair(arc, line, c.projDir, a2, l2);
      // In the order of the line's parameter.
      EXPECT_LT(line.parameterOf(l1), line.parameterOf(l2));
    }
  }
}

TEST(KvGeArcClosestToPlaneTable, AgainstDenseSampling) {
  const V major = V(1, 1, 0.5) * (1.0 / 1.5), minor = V(-1, 1, 0) * (1.0 / std::sqrt(2.0));
  struct Case {
    double start, end;
    P planePoint;
    V planeNormal;
  };
  const Case cases[] = {
      {0.0, 2 * M_PI, P(0, 0, 3.5), V(0, 0.2, 1)},  // crossing
      {0.5, 2.0, P(0, 0, 3.5), V(0, 0.2, 1)},       // crossing, maybe off the piece
      {0.0, 2 * M_PI, P(0, 0, 9), V(0, 0.2, 1)},    // clear above
      {0.0, 2 * M_PI, P(0, 0, -4), V(0.3, 0, 1)},   // clear below
      {2.0, 3.5, P(0, 0, -4), V(0.3, 0, 1)},        // clear, the turning point off the piece
      {4.0, 5.0, P(1, 2, 3), V(1, -1, 0.2)},
  };
  for (const Case& c : cases) {
    const KvGeEllipArc3d arc(P(1, 2, 3), major, minor, 4.0, 1.5, c.start, c.end);
    const KvGePlane plane(c.planePoint, c.planeNormal);
    P onPlane;
    const P nearest = arc.closestPointToPlane(plane, onPlane);
    EXPECT_TRUE(arc.isOn(nearest, KvGeTolerance{1e-9, 1e-9}));
    EXPECT_LT(std::fabs(plane.signedDistanceTo(onPlane)), 1e-12);
    EXPECT_LT((nearest - onPlane).cross(plane.unitNormal()).length(), 1e-12);
    double best = 1e300, firstCrossing = -1.0;
    double previous = plane.signedDistanceTo(arc.evalPoint(c.start));
    const int n = 20000;
    for (int i = 0; i <= n; ++i) {
      const double t = c.start + (c.end - c.start) * i / n;
      const double d = plane.signedDistanceTo(arc.evalPoint(t));
      best = std::min(best, std::fabs(d));
      if (firstCrossing < 0.0 && (d == 0.0 || (d > 0.0) != (previous > 0.0))) firstCrossing = t;
      previous = d;
    }
    const double answer = std::fabs(plane.signedDistanceTo(nearest));
    EXPECT_LE(answer, best + 1e-12);
    EXPECT_GE(answer, best - 5.0 * (c.end - c.start) / n);
    // Where the arc crosses, the answer is its first crossing.
    if (firstCrossing >= 0.0) {
      EXPECT_LT(answer, 1e-12);
      EXPECT_LT(nearest.distanceTo(arc.evalPoint(firstCrossing)), 5.0 * (c.end - c.start) / n);
    }
  }
  // Parallel to the plane: every point is as near; the start answers.
  const KvGeCircArc3d level(P(0, 0, 2), V(0, 0, 1), V(1, 0, 0), 3.0, 1.0, 2.0);
  P onPlane;
  const P nearest = level.closestPointToPlane(KvGePlane(P(0, 0, 0), V(0, 0, 1)), onPlane);
  expectNear(nearest, P(3 * std::cos(1.0), 3 * std::sin(1.0), 2), 1e-12);
  expectNear(onPlane, P(3 * std::cos(1.0), 3 * std::sin(1.0), 0), 1e-12);
}

}  // namespace kvgearcprojectedintersectiontest
